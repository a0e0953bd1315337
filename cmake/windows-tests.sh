#!/usr/bin/env bash
# Cross-builds the whole program and its Windows suites with MinGW-w64 against
# the Windows Qt of cmake/windows-qt.sh (built on the first run, then cached),
# and runs the tests labelled "windows" under Wine, in a Wine prefix of the
# build's own. With the test servers of ./dev (ODBCINI, RELVANTA_PG_*), the
# database suites reach them through Wine's ODBC.
# Usage: cmake/windows-tests.sh BUILD_DIR [--build-only]     Exit status: ctest's.
# RELVANTA_WINDOWS_TESTS=REGEX runs only the tests it matches.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# -eq 2 ] && [ "$2" != --build-only ]; }; then
    echo "usage: $0 BUILD_DIR [--build-only]" >&2
    exit 2
fi

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$1"
build_dir=$(cd "$1" && pwd)

# RELVANTA_WINDOWS_QT: a prefix found before (./dev finds it before it points
# HOME at the test folders, where the cache is not).
qt_prefix=${RELVANTA_WINDOWS_QT:-$(bash "$source_dir/cmake/windows-qt.sh")}

# The toolchain the Qt was built with, so that the two cannot drift apart.
toolchain=$qt_prefix/mingw-w64.cmake
# A folder configured before with another generator or toolchain starts afresh.
if [ -f "$build_dir/CMakeCache.txt" ] &&
    ! { grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build_dir/CMakeCache.txt" &&
        grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build_dir/CMakeCache.txt"; }; then
    rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
fi
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DRELVANTA_PLATFORM_ONLY=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$qt_prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRELVANTA_WERROR=ON \
    -DBUILD_TESTING=ON >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
[ "${2:-}" != --build-only ] || exit 0
# The zip and the installer, which the test relvanta_windows_package installs.
cmake --build "$build_dir" --target relvanta_windows_package

# Debian's wine64 package alone keeps its programs outside PATH.
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

export WINEPREFIX="$build_dir/wineprefix"
# Wine's code page follows the locale: C.UTF-8 gives 1252 (and OEM 437), as
# on a Western European Windows, which the suites that check names outside
# it expect.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
# No Mono or Gecko installers.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Beside the suites' prefix, two in which the window's test of its drawing
# runs again (tests/windows/CMakeLists.txt): one with only the fonts a plain
# prefix has (the host's, through fontconfig), one with Wine's own fonts but
# Tahoma (its bitmap MS Sans Serif among them).
font_prefixes=("$build_dir/wineprefix-hostfonts" "$build_dir/wineprefix-notahoma")
for prefix in "$WINEPREFIX" "${font_prefixes[@]}"; do
    if [ ! -f "$prefix/system.reg" ]; then
        echo "Creating the Wine prefix $prefix ..."
        WINEPREFIX=$prefix DISPLAY= "$wine" wineboot -i >/dev/null 2>&1
        WINEPREFIX=$prefix "$wineserver" -w
    fi
done

# Wine's own fonts (fonts-wine: Tahoma for "MS Shell Dlg 2", MS Sans Serif,
# ...), which this Wine takes only from the prefix's Fonts folder: the window
# tests measure its captions with the fonts a Windows user has.
wine_fonts=/usr/share/wine/fonts
[ -f "$wine_fonts/tahoma.ttf" ] || { echo "Wine's fonts are missing: install the Debian package fonts-wine" >&2; exit 1; }
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" "$build_dir/wineprefix-notahoma/drive_c/windows/Fonts"
cp -u "$wine_fonts"/* "$WINEPREFIX/drive_c/windows/Fonts/"
cp -u "$wine_fonts"/* "$build_dir/wineprefix-notahoma/drive_c/windows/Fonts/"
rm -f "$build_dir/wineprefix-notahoma/drive_c/windows/Fonts"/tahoma*

# The window's test on a real display: a private X server for the run.
xvfb_pid=
stop() {
    for prefix in "$WINEPREFIX" "${font_prefixes[@]}"; do
        WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
    done
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap stop EXIT
export DISPLAY=
if command -v Xvfb >/dev/null; then
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        export RELVANTA_TEST_DISPLAY=":$n"
        break
    done
fi

# One Wine server and one set of Wine's own background processes per prefix
# for the whole run. Started here, away from CTest's pipes, so that no test
# program waits for them to exit.
for prefix in "$WINEPREFIX" "${font_prefixes[@]}"; do
    WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true # one left by an interrupted run
    WINEPREFIX=$prefix "$wineserver" -p
    WINEPREFIX=$prefix "$wine" cmd /c exit </dev/null >/dev/null 2>&1
done
status=0
# RELVANTA_WINDOWS_TESTS: a regular expression of the tests to run (all by default).
(cd "$build_dir" && ctest -L windows -R "${RELVANTA_WINDOWS_TESTS:-.}" --output-on-failure --parallel "$(nproc)") || status=$?
exit "$status"
