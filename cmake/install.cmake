# Installation of the window and its desktop integration; relvanta-extract
# installs itself from cli/.
include(GNUInstallDirs)

install(TARGETS relvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/relvanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/app/resources/relvanta.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

if(NOT WIN32)
  # Built with their installed run path ($ORIGIN/../lib/relvanta, the
  # keyring module's folder in the build tree too): the build run path that
  # CMake pads for its rewriting at install ends in an empty entry, which the
  # loader takes for the working folder.
  set_target_properties(relvanta relvanta-extract PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
endif()
