#!/usr/bin/env bash
# Cross-builds platform/ and its tests for Windows with MinGW-w64 and runs the
# tests labelled "windows" under Wine, in a Wine prefix of the build's own.
# Usage: cmake/windows-tests.sh BUILD_DIR     Exit status: ctest's.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)

# Debian's wine64 package alone keeps its programs outside PATH.
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installers, and no display: the tests are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX ..."
    "$wine" wineboot -i >/dev/null 2>&1
    "$wineserver" -w
fi

cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
    -DRELVANTA_PLATFORM_ONLY=ON \
    -DBUILD_TESTING=ON
cmake --build "$build_dir" --parallel

# One Wine server and one set of Wine's own background processes for the whole
# run. Started here, away from CTest's pipes, so that no test program waits
# for them to exit.
"$wineserver" -k 2>/dev/null || true # one left by an interrupted run
"$wineserver" -p
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
status=0
(cd "$build_dir" && ctest -L windows --output-on-failure --parallel "$(nproc)") || status=$?

# Stop this prefix's Wine server rather than leave it lingering.
"$wineserver" -k >/dev/null 2>&1 || true
exit "$status"
