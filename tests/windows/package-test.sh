#!/usr/bin/env bash
# The Windows installer under Wine: builds the package, installs it silently,
# starts the installed relvanta-extract.exe (--version) and the window, then
# uninstalls it silently and checks that the folder, the Start-menu entry and
# the uninstall key are gone. Runs in the Wine prefix of cmake/windows-tests.sh
# (WINEPREFIX, its Wine server already started).
# Usage: package-test.sh BUILD_DIR VERSION
set -euo pipefail

build_dir=$1
version=$2
[ -n "${WINEPREFIX:-}" ] || { echo "WINEPREFIX is not set: run through cmake/windows-tests.sh" >&2; exit 2; }
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)

cmake --build "$build_dir" --target relvanta_windows_package >/dev/null
setup="$build_dir/package/relvanta-$version-win64-setup.exe"
[ -f "$setup" ] || { echo "FAIL: $setup was not built" >&2; exit 1; }

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Relvanta'
install_dir="$WINEPREFIX/drive_c/Program Files/Relvanta"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Relvanta.lnk"
work=$(mktemp -d "${TMPDIR:-/tmp}/relvanta-package.XXXXXX")
window_pid=
cleanup() {
    [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
key_exists() { "$wine" reg query "$key" /reg:64 >/dev/null 2>&1; }
# The silent uninstaller copies itself away and returns at once: wait for it.
wait_gone() {
    for _ in $(seq 1 150); do
        if [ ! -e "$install_dir" ] && [ ! -e "$shortcut" ] && ! key_exists; then
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# What an interrupted run left.
if [ -e "$install_dir/uninstall.exe" ]; then
    "$wine" "$install_dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || true
    wait_gone || true
fi
rm -rf "$install_dir" "$shortcut"
"$wine" reg delete "$key" /reg:64 /f >/dev/null 2>&1 || true

"$wine" "$setup" /S </dev/null >"$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; fail "the silent install failed"; }
for f in relvanta.exe relvanta-extract.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll; do
    [ -f "$install_dir/$f" ] || fail "not installed: $f"
done
[ -f "$shortcut" ] || fail "no Start-menu entry"
reg_out=$("$wine" reg query "$key" /reg:64 2>/dev/null | tr -d '\r') || fail "no uninstall key $key"
for value in DisplayName DisplayVersion UninstallString DisplayIcon Publisher; do
    grep -q "^ *$value " <<<"$reg_out" || fail "the uninstall key has no $value"
done
grep -q "^ *DisplayVersion  *REG_SZ  *$version\$" <<<"$reg_out" || fail "DisplayVersion is not $version"

# The installed command line: its output into a file (not a pipe, which Wine
# may leave empty).
"$wine" "$install_dir/relvanta-extract.exe" --version </dev/null >"$work/version.txt" 2>"$work/version.err" \
    || { cat "$work/version.err" >&2; fail "relvanta-extract.exe --version failed"; }
[ "$(tr -d '\r' <"$work/version.txt")" = "relvanta-extract $version" ] \
    || fail "relvanta-extract.exe --version printed '$(cat "$work/version.txt")'"

# The installed window on the windows platform (the one it ships): it stays
# up, with its plugins from the install folder. On no X display (Wine's own
# null display), so that it takes no focus from the suites' desktop windows.
DISPLAY= WINEDEBUG=-all,+loaddll \
    "$wine" "$install_dir/relvanta.exe" </dev/null >/dev/null 2>"$work/window.log" &
window_pid=$!
sleep 3
kill -0 "$window_pid" 2>/dev/null || { cat "$work/window.log" >&2; fail "the window did not stay up"; }
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=
# Wine's log doubles the backslashes.
dir='C:\\Program Files\\Relvanta\\'
for plugin in 'platforms\\qwindows.dll' 'styles\\qwindowsvistastyle.dll'; do
    grep -qiF "Loaded L\"$dir$plugin\"" "$work/window.log" \
        || { cat "$work/window.log" >&2; fail "the window did not load $plugin from the install folder"; }
done
# Every DLL that is not Wine's own comes from the install folder.
if grep ': native$' "$work/window.log" | grep -viF "Loaded L\"$dir" >&2; then
    fail "the window loaded the DLLs above from outside the install folder"
fi

"$wine" "$install_dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the silent uninstall failed"
wait_gone || {
    [ ! -e "$install_dir" ] || { find "$install_dir" >&2; fail "the install folder is still there"; }
    [ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
    fail "the uninstall key is still there"
}
echo "installed, started and uninstalled relvanta-$version-win64-setup.exe"
