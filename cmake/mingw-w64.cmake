# Cross build for 64-bit Windows with MinGW-w64 (posix threads flavour).
# Programs load the MinGW runtime DLLs, which cmake/windows-runtime.cmake puts
# beside them (with Qt's, when Qt is found); Wine runs them for CTest and for
# GoogleTest's test discovery.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the MinGW sysroot (or CMAKE_PREFIX_PATH,
# the Windows Qt), never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Debian's wine64 package keeps its loader outside PATH.
find_program(RELVANTA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RELVANTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${RELVANTA_WINE}")
endif()
