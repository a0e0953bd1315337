# cmake --install into a temporary prefix gives two programs that run.
# -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

foreach(file bin/relvanta bin/relvanta-extract share/applications/relvanta.desktop
             share/icons/hicolor/scalable/apps/relvanta.svg)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/relvanta-extract" --version
                RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^relvanta-extract ")
  message(FATAL_ERROR "installed relvanta-extract --version: ${status} ${version}")
endif()
execute_process(COMMAND "${PREFIX}/bin/relvanta-extract" --dsn ""
                RESULT_VARIABLE status ERROR_VARIABLE message)
if(NOT status EQUAL 1 OR NOT message STREQUAL "You must select a Database Type\n")
  message(FATAL_ERROR "installed relvanta-extract: ${status} ${message}")
endif()

# The window keeps running until it is closed: still running after a few
# seconds is what a working window does.
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{XDG_CONFIG_HOME} "${PREFIX}/config")
execute_process(COMMAND "${PREFIX}/bin/relvanta" TIMEOUT 3 RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status MATCHES "timeout")
  message(FATAL_ERROR "installed relvanta ended by itself: ${status} ${errors}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
