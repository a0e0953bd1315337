# The Windows package: both programs with exactly the DLLs and plugins they
# load, as the install component "windows_package" (one flat folder), made
# into relvanta-VERSION-win64.zip and the NSIS installer
# relvanta-VERSION-win64-setup.exe in <build>/package by the target
# relvanta_windows_package.
set(RELVANTA_PACKAGE_NAME relvanta-${PROJECT_VERSION})
set(RELVANTA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
set(component COMPONENT windows_package EXCLUDE_FROM_ALL)

# The programs need neither the minimal nor the offscreen platform (only the
# tests do), nor Qt Test or Network.
set(RELVANTA_PACKAGE_PLUGINS
  platforms/qwindows.dll
  styles/qwindowsvistastyle.dll
  imageformats/qico.dll
)

install(TARGETS relvanta relvanta-extract RUNTIME DESTINATION . ${component})
install(FILES ${RELVANTA_RUNTIME_DLLS} ${RELVANTA_QT_DLLS} DESTINATION . ${component})
foreach(plugin IN LISTS RELVANTA_PACKAGE_PLUGINS)
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${RELVANTA_QT_PLUGIN_DIR}/${plugin} DESTINATION ${folder} ${component})
endforeach()
# Plugins from the program's folder only, never from a Qt found elsewhere.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/qt.conf DESTINATION . ${component})
# README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt: make-package.cmake.

# The installer's and uninstaller's PATH change (packaging/windows/PathEntry.cpp),
# in the installer only: run from its temporary folder, where none of the
# package's DLLs is, so linked statically; no console window.
add_executable(relvanta_path_entry WIN32 ${PROJECT_SOURCE_DIR}/packaging/windows/PathEntry.cpp)
set_target_properties(relvanta_path_entry PROPERTIES OUTPUT_NAME path-entry)
target_compile_definitions(relvanta_path_entry PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_options(relvanta_path_entry PRIVATE -municode -static)
target_link_libraries(relvanta_path_entry PRIVATE relvanta_platform shell32 user32)

find_program(RELVANTA_MAKENSIS makensis)
set(zip ${RELVANTA_PACKAGE_DIR}/${RELVANTA_PACKAGE_NAME}-win64.zip)
set(setup ${RELVANTA_PACKAGE_DIR}/${RELVANTA_PACKAGE_NAME}-win64-setup.exe)
list(TRANSFORM RELVANTA_PACKAGE_PLUGINS PREPEND ${RELVANTA_QT_PLUGIN_DIR}/ OUTPUT_VARIABLE plugin_files)
add_custom_command(
  OUTPUT ${zip} ${setup}
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DQT_VERSION=${Qt6_VERSION}
    -DPACKAGE_DIR=${RELVANTA_PACKAGE_DIR}
    -DNAME=${RELVANTA_PACKAGE_NAME}
    -DVERSION=${PROJECT_VERSION}
    -DSTRIP=${CMAKE_STRIP}
    -DMAKENSIS=${RELVANTA_MAKENSIS}
    -DNSI=${PROJECT_SOURCE_DIR}/packaging/windows/relvanta.nsi
    -DICON=${PROJECT_SOURCE_DIR}/app/resources/relvanta.ico
    -DPATH_ENTRY=$<TARGET_FILE:relvanta_path_entry>
    -P ${PROJECT_SOURCE_DIR}/packaging/windows/make-package.cmake
  DEPENDS relvanta relvanta-extract relvanta_path_entry
    ${RELVANTA_RUNTIME_DLLS} ${RELVANTA_QT_DLLS} ${plugin_files}
    ${PROJECT_SOURCE_DIR}/packaging/windows/relvanta.nsi
    ${PROJECT_SOURCE_DIR}/packaging/windows/make-package.cmake
    ${PROJECT_SOURCE_DIR}/packaging/windows/qt.conf
    ${PROJECT_SOURCE_DIR}/app/resources/relvanta.ico
    ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
    ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Packaging ${RELVANTA_PACKAGE_NAME} for Windows (zip and installer)"
  VERBATIM)
add_custom_target(relvanta_windows_package DEPENDS ${zip} ${setup})
unset(component)
