# Windows builds: every program in <build>/bin, beside the DLLs it loads (the
# MinGW runtime and, when Qt is found, Qt's DLLs and the plugins it uses), so
# that the folder runs as it is, under Wine and as a package.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Cross-built: Wine runs the programs for CTest and for GoogleTest's test
# discovery. Debian's wine64 package keeps its loader outside PATH.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(RELVANTA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(RELVANTA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${RELVANTA_WINE}")
  endif()
endif()
set(RELVANTA_RUNTIME_DIR ${PROJECT_BINARY_DIR}/bin)

set(RELVANTA_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "the MinGW runtime ${dll} was not found")
  endif()
  get_filename_component(found "${found}" REALPATH)
  list(APPEND RELVANTA_RUNTIME_DLLS "${found}")
endforeach()

# Plugins by folder: the platforms (the desktop, and the minimal one the tests
# use), the native style, and the image formats of the icons.
set(RELVANTA_QT_PLUGINS
  platforms/qwindows.dll
  platforms/qminimal.dll
  platforms/qoffscreen.dll
  styles/qwindowsvistastyle.dll
  imageformats/qico.dll
)
set(RELVANTA_QT_DLLS)
if(TARGET Qt6::Core)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
  if(NOT qt_core_dll)
    get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
  endif()
  get_filename_component(qt_bin "${qt_core_dll}" DIRECTORY)
  get_filename_component(RELVANTA_QT_PLUGIN_DIR "${qt_bin}/../plugins" ABSOLUTE)
  foreach(module Core Gui Widgets)
    list(APPEND RELVANTA_QT_DLLS "${qt_bin}/Qt6${module}.dll")
  endforeach()
  # Only the tests load these.
  set(RELVANTA_QT_TEST_DLLS "${qt_bin}/Qt6Test.dll" "${qt_bin}/Qt6Network.dll")
endif()

file(MAKE_DIRECTORY ${RELVANTA_RUNTIME_DIR})
file(COPY ${RELVANTA_RUNTIME_DLLS} ${RELVANTA_QT_DLLS} ${RELVANTA_QT_TEST_DLLS} DESTINATION ${RELVANTA_RUNTIME_DIR})
foreach(plugin IN LISTS RELVANTA_QT_PLUGINS)
  if(RELVANTA_QT_PLUGIN_DIR)
    get_filename_component(folder ${plugin} DIRECTORY)
    file(COPY ${RELVANTA_QT_PLUGIN_DIR}/${plugin} DESTINATION ${RELVANTA_RUNTIME_DIR}/${folder})
  endif()
endforeach()
