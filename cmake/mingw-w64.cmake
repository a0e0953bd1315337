# Cross build for 64-bit Windows with MinGW-w64 (posix threads flavour).
# Programs are linked statically so that they run under Wine without DLLs,
# and Wine runs them for CTest and for GoogleTest's test discovery.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine64 package keeps its loader outside PATH.
find_program(RELVANTA_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(RELVANTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${RELVANTA_WINE}")
endif()
