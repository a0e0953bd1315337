#!/usr/bin/env bash
# The Windows installer under Wine, both kinds of install: for the current
# user (the default: %LOCALAPPDATA%\Programs\Relvanta, everything under HKCU,
# relvanta-extract put on the user's PATH with /ADDTOPATH) and for everyone
# (/ALLUSERS: Program Files, HKLM). Each is installed silently, its files,
# uninstall entry, App Paths and Start-menu entry checked, the installed
# relvanta-extract.exe run (--version, /?) and the window started, then
# uninstalled silently (the per-user one waited for with _?=) and checked
# to leave nothing behind, the PATH as it was. The shipped texts are compared
# with their sources, README.txt's schtasks line is tried, the uninstaller
# keeps or (/REMOVEUSERDATA) removes the user's data, and a table of PATHs
# is installed over and uninstalled from. Runs in the Wine prefix of
# cmake/windows-tests.sh (WINEPREFIX, its Wine server already started).
# Usage: package-test.sh BUILD_DIR VERSION
set -euo pipefail

build_dir=$1
version=$2
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ -n "${WINEPREFIX:-}" ] || { echo "WINEPREFIX is not set: run through cmake/windows-tests.sh" >&2; exit 2; }
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)

cmake --build "$build_dir" --target relvanta_windows_package relvanta_windows_user_data relvanta_standin_importer >/dev/null
setup="$build_dir/package/relvanta-$version-win64-setup.exe"
[ -f "$setup" ] || { echo "FAIL: $setup was not built" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/relvanta-package.XXXXXX")
window_pid=
cleanup() {
    [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
    [ "$(type -t restore_machine_path)" != function ] || restore_machine_path
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# Wine's console programs write into a file or pipe in the OEM code page.
oem() { iconv -f CP437 -t UTF-8 | tr -d '\r'; }
# A folder of the prefix as Windows names it, and as a Linux path.
windows_folder() { "$wine" cmd /c echo "%$1%" </dev/null 2>/dev/null | oem; }
unix_path() { "$wine" winepath -u "$1" 2>/dev/null; }
reg_query() { "$wine" reg query "$@" /reg:64 2>/dev/null | oem; }
key_exists() { "$wine" reg query "$1" /reg:64 >/dev/null 2>&1; }
user_path() { reg_query 'HKCU\Environment' /v Path | sed -n 's/^ *Path  *REG_[A-Z_]*SZ  *//p'; }

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Relvanta'
app_paths='Software\Microsoft\Windows\CurrentVersion\App Paths'
local_app_data=$(windows_folder LOCALAPPDATA)
program_files=$(windows_folder ProgramW6432)
[ -n "$program_files" ] && [ "$program_files" != "%ProgramW6432%" ] || program_files=$(windows_folder ProgramFiles)
user_start_menu="$(unix_path "$(windows_folder APPDATA)")/Microsoft/Windows/Start Menu/Programs/Relvanta.lnk"
common_start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Relvanta.lnk"

# What an interrupted run left.
for dir in "$local_app_data\\Programs\\Relvanta" "$program_files\\Relvanta"; do
    unix_dir=$(unix_path "$dir")
    if [ -e "$unix_dir/uninstall.exe" ]; then
        "$wine" "$unix_dir/uninstall.exe" /S "_?=$dir" </dev/null >/dev/null 2>&1 || true
    fi
    rm -rf "$unix_dir"
done
rm -f "$user_start_menu" "$common_start_menu"
"$wine" reg delete 'HKCU\Software\QVR_CLFY2QVR' /f >/dev/null 2>&1 || true
rm -rf "$(unix_path "$local_app_data\\relvanta")"
for root in HKCU HKLM; do
    for key in "$uninstall_key" "$app_paths\\relvanta.exe" "$app_paths\\relvanta-extract.exe"; do
        "$wine" reg delete "$root\\$key" /reg:64 /f >/dev/null 2>&1 || true
    done
done

# A PATH of the user's own that the install and uninstall must keep.
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\Tools;%USERPROFILE%\bin' /f >/dev/null 2>&1 \
    || fail "the user's PATH could not be set up"
path_before=$(user_path)
[ "$path_before" = 'C:\Tools;%USERPROFILE%\bin' ] || fail "the user's PATH could not be set up: '$path_before'"

# check_install KIND DIR ROOT OTHER_ROOT SHORTCUT
check_install() {
    local kind=$1 dir=$2 root=$3 other=$4 shortcut=$5 unix_dir f value
    unix_dir=$(unix_path "$dir")
    for f in relvanta.exe relvanta-extract.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll \
             README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
        [ -f "$unix_dir/$f" ] || fail "$kind: not installed: $f"
    done
    # The texts for Windows users: CR LF, and the licences of what it ships.
    for f in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
        ! grep -qv $'\r$' "$unix_dir/$f" || fail "$kind: $f has lines without CR LF"
    done
    for value in 'GNU LESSER GENERAL PUBLIC LICENSE' 'GNU GENERAL PUBLIC LICENSE' 'GCC RUNTIME LIBRARY EXCEPTION' \
                 'winpthreads' 'libpng' 'harfbuzz' 'zlib' 'Viz.js' 'Eclipse Public License' 'Expat'; do
        grep -qi "$value" "$unix_dir/THIRD-PARTY-NOTICES.txt" || fail "$kind: THIRD-PARTY-NOTICES.txt lacks $value"
    done
    grep -q 'MIT License' "$unix_dir/LICENSE.txt" || fail "$kind: LICENSE.txt is not the MIT License"
    [ -f "$shortcut" ] || fail "$kind: no Start-menu entry $shortcut"
    local reg_out
    reg_out=$(reg_query "$root\\$uninstall_key") || fail "$kind: no uninstall key under $root"
    for value in DisplayName DisplayVersion UninstallString QuietUninstallString DisplayIcon Publisher InstallLocation; do
        grep -q "^ *$value " <<<"$reg_out" || fail "$kind: the uninstall key has no $value"
    done
    grep -q "^ *DisplayVersion  *REG_SZ  *$version\$" <<<"$reg_out" || fail "$kind: DisplayVersion is not $version"
    grep -qiF "InstallLocation    REG_SZ    $dir" <<<"$reg_out" || fail "$kind: InstallLocation is not $dir"
    ! key_exists "$other\\$uninstall_key" || fail "$kind: an uninstall key under $other too"
    for f in relvanta.exe relvanta-extract.exe; do
        reg_query "$root\\$app_paths\\$f" /ve | grep -qiF "$dir\\$f" || fail "$kind: App Paths has no $f"
        ! key_exists "$other\\$app_paths\\$f" || fail "$kind: App Paths for $f under $other too"
    done

    # The installed command line: its output into a file (not a pipe, which
    # Wine may leave empty).
    "$wine" "$unix_dir/relvanta-extract.exe" --version </dev/null >"$work/version.txt" 2>"$work/version.err" \
        || { cat "$work/version.err" >&2; fail "$kind: relvanta-extract.exe --version failed"; }
    [ "$(tr -d '\r' <"$work/version.txt")" = "relvanta-extract $version" ] \
        || fail "$kind: relvanta-extract.exe --version printed '$(cat "$work/version.txt")'"
    "$wine" "$unix_dir/relvanta-extract.exe" '/?' </dev/null >"$work/help.txt" 2>"$work/help.err" \
        || { cat "$work/help.err" >&2; fail "$kind: relvanta-extract.exe /? failed"; }
    grep -q -- '--output <FILE>' "$work/help.txt" || fail "$kind: relvanta-extract.exe /? printed no help"
}

# batch LINE: LINE run from a batch file, as cmd reads one typed (in the OEM
# code page, 437 here); its exit status. Its output in $work/batch.log.
batch() {
    local file="$WINEPREFIX/drive_c/relvanta-package-test.bat" status=0
    printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" | iconv -f UTF-8 -t CP437 >"$file"
    "$wine" cmd /c 'C:\relvanta-package-test.bat' </dev/null >"$work/batch.log" 2>&1 || status=$?
    rm -f "$file"
    return "$status"
}

# check_schedule DIR: README.txt's schtasks line, typed into cmd, gives the
# task (seen by a stand-in schtasks.exe) a command that appends what
# relvanta-extract prints, on both streams, to the log.
check_schedule() {
    local unix_dir stand_in=C:\\relvanta-schedule line command log
    unix_dir=$(unix_path "$1")
    line=$(tr -d '\r' <"$unix_dir/README.txt" | sed -n 's/^  \(schtasks \/Create .*\)$/\1/p')
    [ -n "$line" ] || fail "README.txt has no schtasks line"
    rm -rf "$(unix_path "$stand_in")"
    mkdir "$(unix_path "$stand_in")"
    cp "$build_dir/bin/relvanta_standin_importer.exe" "$(unix_path "$stand_in")/schtasks.exe"
    batch "cd /d $stand_in && $line" || { cat "$work/batch.log" >&2; fail "README.txt's schtasks line failed"; }
    [ -f "$(unix_path "$stand_in")/argv.txt" ] || fail "README.txt's schtasks line did not start schtasks"
    command=$(sed -n '/^\/TR$/{n;p}' "$(unix_path "$stand_in")/argv.txt")
    log=$(unix_path "$local_app_data\\relvanta-nightly.log")
    rm -rf "$(unix_path "$stand_in")" "$log"
    batch "$command" || true
    # No saved settings: the run fails, on standard error.
    "$wine" "$unix_dir/relvanta-extract.exe" --saved </dev/null >"$work/saved.txt" 2>&1 || true
    [ -s "$log" ] || fail "the task's command of README.txt kept no log: $command"
    cmp -s "$log" "$work/saved.txt" || { cat "$log" >&2; fail "the task's log differs from what relvanta-extract printed"; }
    rm -f "$log"
}

# check_texts DIR: the installed texts carry every character of their sources,
# only with CR LF line ends (and a BOM first): README.txt, LICENSE.txt and
# each licence block of THIRD-PARTY-NOTICES.txt, found by its title.
crlf() { perl -pe 's/\r?\n/\r\n/' "$1"; }
check_texts() {
    local unix_dir title source
    unix_dir=$(unix_path "$1")
    { printf '\357\273\277'; sed "s/@VERSION@/$version/g" "$source_dir/packaging/windows/README.txt" | crlf /dev/stdin; } \
        | cmp -s - "$unix_dir/README.txt" || fail "README.txt differs from packaging/windows/README.txt"
    { printf '\357\273\277'; crlf "$source_dir/LICENSE"; } | cmp -s - "$unix_dir/LICENSE.txt" \
        || fail "LICENSE.txt differs from LICENSE"
    while IFS='|' read -r title source; do
        perl -0777 -e '
            my ($title, $file) = @ARGV;
            open(my $in, "<:raw", $file) or die "$file: $!";
            my $text = <$in>;
            my $rule = "=" x 80;
            $text =~ /\r\n\Q$rule\E\r\n\Q$title\E\r\n  [^\r\n]*\r\n\Q$rule\E\r\n\r\n(.*?)(?=\r\n\Q$rule\E\r\n|\z)/s
                or exit 1;
            print $1;' "$title" "$unix_dir/THIRD-PARTY-NOTICES.txt" >"$work/block.txt" \
            || fail "THIRD-PARTY-NOTICES.txt has no block '$title'"
        crlf "$source" | cmp -s - "$work/block.txt" \
            || fail "THIRD-PARTY-NOTICES.txt: the block '$title' differs from $source"
    done <<'EOF'
GNU LESSER GENERAL PUBLIC LICENSE, version 3|/usr/share/common-licenses/LGPL-3
GNU GENERAL PUBLIC LICENSE, version 3|/usr/share/common-licenses/GPL-3
Qt 6: copyright and licences of Qt and the code it bundles|/usr/share/doc/libqt6core6/copyright
GCC runtime libraries, with the GCC Runtime Library Exception|/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
Graphviz: copyright and the Eclipse Public License 1.0|/usr/share/doc/libcdt5/copyright
Expat: copyright and licence|/usr/share/doc/libexpat1/copyright
MinGW-w64 runtime and winpthreads|/usr/share/doc/mingw-w64-x86-64-dev/copyright
EOF
}

# check_window DIR: the installed window on the windows platform (the one it
# ships) stays up, with its plugins from the install folder. On no X
# display (Wine's own null display), so that it takes no focus from the
# suites' desktop windows.
check_window() {
    local dir=$1 unix_dir plugin
    unix_dir=$(unix_path "$dir")
    DISPLAY= WINEDEBUG=-all,+loaddll \
        "$wine" "$unix_dir/relvanta.exe" </dev/null >/dev/null 2>"$work/window.log" &
    window_pid=$!
    sleep 3
    kill -0 "$window_pid" 2>/dev/null || { cat "$work/window.log" >&2; fail "the window did not stay up"; }
    kill "$window_pid"
    wait "$window_pid" 2>/dev/null || true
    window_pid=
    # Wine's log doubles the backslashes.
    local logged=${dir//\\/\\\\}\\\\
    for plugin in 'platforms\\qwindows.dll' 'styles\\qwindowsvistastyle.dll'; do
        grep -qiF "Loaded L\"$logged$plugin\"" "$work/window.log" \
            || { cat "$work/window.log" >&2; fail "the window did not load $plugin from the install folder"; }
    done
    # Every DLL that is not Wine's own comes from the install folder.
    if grep ': native$' "$work/window.log" | grep -viF "Loaded L\"$logged" >&2; then
        fail "the window loaded the DLLs above from outside the install folder"
    fi
}

# check_gone KIND DIR ROOT SHORTCUT
check_gone() {
    local kind=$1 unix_dir f
    unix_dir=$(unix_path "$2")
    [ ! -e "$unix_dir" ] || { find "$unix_dir" >&2; fail "$kind: the install folder is still there"; }
    [ ! -e "$4" ] || fail "$kind: the Start-menu entry is still there"
    ! key_exists "$3\\$uninstall_key" || fail "$kind: the uninstall key is still there"
    for f in relvanta.exe relvanta-extract.exe; do
        ! key_exists "$3\\$app_paths\\$f" || fail "$kind: App Paths of $f is still there"
    done
    [ "$(user_path)" = "$path_before" ] || fail "$kind: the user's PATH is '$(user_path)', not '$path_before'"
}

# --- For the current user, on the PATH --------------------------------------
dir="$local_app_data\\Programs\\Relvanta"
"$wine" "$setup" /S /ADDTOPATH </dev/null >"$work/setup.log" 2>&1 \
    || { cat "$work/setup.log" >&2; fail "per user: the silent install failed"; }
check_install "per user" "$dir" HKCU HKLM "$user_start_menu"
check_texts "$dir"
check_schedule "$dir"
[ "$(user_path)" = "$path_before;$dir" ] || fail "per user: the PATH is '$(user_path)', not '$path_before;$dir'"
# On the PATH: found by name from a new command prompt.
"$wine" cmd /c relvanta-extract --version </dev/null >"$work/on-path.txt" 2>&1 || true
grep -q "relvanta-extract $version" "$work/on-path.txt" || fail "per user: relvanta-extract is not found on the PATH"
check_window "$dir"

# _?= runs the uninstaller in place and waits for it; it leaves itself.
"$wine" "$(unix_path "$dir")/uninstall.exe" /S "_?=$dir" </dev/null >/dev/null 2>&1 \
    || fail "per user: the silent uninstall failed"
unix_dir=$(unix_path "$dir")
left=$(cd "$unix_dir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./uninstall.exe " ] || fail "per user: the uninstaller left '$left' (only itself expected)"
rm -f "$unix_dir/uninstall.exe"
rmdir "$unix_dir"
check_gone "per user" "$dir" HKCU "$user_start_menu"

# --- For everyone ------------------------------------------------------------
dir="$program_files\\Relvanta"
"$wine" "$setup" /S /ALLUSERS </dev/null >"$work/setup.log" 2>&1 \
    || { cat "$work/setup.log" >&2; fail "for everyone: the silent install failed"; }
check_install "for everyone" "$dir" HKLM HKCU "$common_start_menu"
[ "$(user_path)" = "$path_before" ] || fail "for everyone: the PATH changed without /ADDTOPATH"
[ ! -e "$(unix_path "$local_app_data\\Programs\\Relvanta")" ] || fail "for everyone: a per-user folder was made"

# Without _?= the silent uninstaller copies itself away and returns at once.
"$wine" "$(unix_path "$dir")/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "for everyone: the silent uninstall failed"
unix_dir=$(unix_path "$dir")
for _ in $(seq 1 150); do
    [ -e "$unix_dir" ] || [ -e "$common_start_menu" ] || key_exists "HKLM\\$uninstall_key" || break
    sleep 0.2
done
check_gone "for everyone" "$dir" HKLM "$common_start_menu"

# A folder of the user's choice (/D=, with spaces and non-ASCII letters),
# from a batch file as a deployment script gives it: /D= last and unquoted,
# which Wine's own argument quoting would not keep.
dir='C:\Temp\Relvanta Größe'
batch "\"$("$wine" winepath -w "$setup" 2>/dev/null)\" /S /D=$dir" \
    || { cat "$work/batch.log" >&2; fail "/D=: the silent install failed"; }
check_install "/D=" "$dir" HKCU HKLM "$user_start_menu"
batch "\"$dir\\uninstall.exe\" /S _?=$dir" || { cat "$work/batch.log" >&2; fail "/D=: the silent uninstall failed"; }
unix_dir=$(unix_path "$dir")
rm -f "$unix_dir/uninstall.exe"
rmdir "$unix_dir"
check_gone "/D=" "$dir" HKCU "$user_start_menu"

# --- The user's data ---------------------------------------------------------
# The uninstaller keeps the settings, the saved password and the window's
# reports unless /REMOVEUSERDATA asks, and then removes only those: not a
# key of another program beside the settings, nor a file of the user's among
# the reports. user_data prints what there is, as the programs find it.
user_data() {
    "$wine" "$build_dir/bin/relvanta_windows_user_data.exe" "$1" </dev/null >"$work/user-data.txt" 2>&1 \
        || { cat "$work/user-data.txt" >&2; fail "relvanta_windows_user_data $1 failed"; }
    tr -d '\r' <"$work/user-data.txt"
}
dir="$local_app_data\\Programs\\Relvanta"
reports=$(unix_path "$local_app_data\\relvanta\\reports")
"$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "user data: the install failed"
user_data save >/dev/null
"$wine" reg add 'HKCU\Software\QVR_CLFY2QVR\Another program' /v Kept /d yes /f >/dev/null 2>&1 \
    || fail "user data: a key beside the settings could not be made"
echo mine >"$reports/notes.txt"
[ "$(user_data show)" = "settings saved, password saved, reports 1" ] || fail "user data: not saved: $(user_data show)"

batch "\"$dir\\uninstall.exe\" /S _?=$dir" || { cat "$work/batch.log" >&2; fail "user data: the uninstall failed"; }
rm -f "$(unix_path "$dir")/uninstall.exe"
rmdir "$(unix_path "$dir")"
[ "$(user_data show)" = "settings saved, password saved, reports 1" ] \
    || fail "user data: an uninstall without /REMOVEUSERDATA left '$(user_data show)'"

# Without _?=, as README.txt gives it: the copy it starts keeps the switch.
"$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "user data: the second install failed"
"$wine" "$(unix_path "$dir")/uninstall.exe" /S /REMOVEUSERDATA </dev/null >/dev/null 2>&1 \
    || fail "user data: the uninstall with /REMOVEUSERDATA failed"
for _ in $(seq 1 60); do
    [ "$(user_data show)" != "settings none, password none, reports 0" ] || break
    sleep 0.5
done
[ "$(user_data show)" = "settings none, password none, reports 0" ] \
    || fail "user data: an uninstall with /REMOVEUSERDATA left '$(user_data show)'"
key_exists 'HKCU\Software\QVR_CLFY2QVR\Another program' || fail "user data: the key beside the settings was removed"
[ "$(cat "$reports/notes.txt")" = mine ] || fail "user data: the user's own file among the reports was removed"
"$wine" reg delete 'HKCU\Software\QVR_CLFY2QVR' /f >/dev/null 2>&1
rm -rf "$(dirname "$reports")"
check_gone "user data" "$dir" HKCU "$user_start_menu"

# --- The PATH, whatever its length ------------------------------------------
# Each row installs with /ADDTOPATH (the machine's PATH with /ALLUSERS) and
# uninstalls: while installed the PATH is the one before with the install
# folder added (or, when it was there already or the PATH cannot take it, the
# one before); after the uninstall the environment key is byte for byte as it
# was, every value's type included.
machine_environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
environment_key() { if [ "$1" = machine ]; then echo "$machine_environment"; else echo 'HKCU\Environment'; fi; }
# export_key SCOPE FILE: the key's values, types and bytes, as reg exports them.
export_key() {
    rm -f "$2"
    "$wine" reg export "$(environment_key "$1")" "$("$wine" winepath -w "$2" 2>/dev/null)" /y >"$work/reg.log" 2>&1 \
        || { oem <"$work/reg.log" >&2; fail "the environment key of the $1 could not be exported"; }
}
# path_value SCOPE: the type and text of the PATH ("" when it has none).
path_value() {
    { reg_query "$(environment_key "$1")" /v Path || true; } |
        sed -n 's/^ *[Pp][Aa][Tt][Hh]  *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p'
}
# long_path TEXT LENGTH: TEXT, then folders after it up to LENGTH characters
# (the last one cut to fit, never ending in a backslash).
long_path() {
    local text=$1 length=$2 n=0
    while [ ${#text} -lt "$length" ]; do
        n=$((n + 1))
        case $((n % 3)) in
            0) text="$text;C:\\Program Files\\Tool $n\\bin" ;;
            1) text="$text;%USERPROFILE%\\tools\\$n" ;;
            2) text="$text;D:\\Apps\\Suite-$n\\x64" ;;
        esac
    done
    text=${text:0:$length}
    case $text in *\\ | *\;) text="${text:0:$((length - 1))}x" ;; esac
    echo "$text"
}
# Bytes as reg export writes them: 25 to a line, continued with "\"; a text
# in UTF-16 with its terminator.
hex_bytes() { od -An -tx1 -v | tr -s ' \n' '\n\n' | sed '/^$/d' | paste -sd, | sed 's/\(\([0-9a-f][0-9a-f],\)\{25\}\)/\1\\\r\n  /g'; }
text_bytes() { { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; printf '\0\0'; } | hex_bytes; }
# set_path SCOPE TYPE TEXT: through a file for reg import (a command line
# holds less than the longest PATH); REG_BINARY takes TEXT's bytes. The
# machine's value is named as Wine names it, "PATH".
set_path() {
    local hive=HKEY_CURRENT_USER name=Path key data
    [ "$1" = user ] || hive=HKEY_LOCAL_MACHINE name=PATH
    key=$(environment_key "$1")
    case $2 in
        REG_SZ) data="hex(1):$(text_bytes "$3")" ;;
        REG_EXPAND_SZ) data="hex(2):$(text_bytes "$3")" ;;
        REG_BINARY) data="hex:$(printf '%s' "$3" | hex_bytes)" ;;
    esac
    # In UTF-16 with its BOM: reg import would widen the bytes of an ANSI file.
    { printf '\377\376'; printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s\\%s]\r\n"%s"=%s\r\n' \
        "$hive" "${key#*\\}" "$name" "$data" | iconv -f UTF-8 -t UTF-16LE; } >"$work/path.reg"
    "$wine" reg import "$("$wine" winepath -w "$work/path.reg" 2>/dev/null)" >"$work/reg.log" 2>&1 \
        || { oem <"$work/reg.log" >&2; fail "the $1 PATH could not be set"; }
}
export_key machine "$work/machine-environment.reg"
machine_path=$(path_value machine)
machine_path=${machine_path#* }
restore_machine_path() {
    "$wine" reg delete "$machine_environment" /v Path /f >/dev/null 2>&1 || true
    "$wine" reg import "$("$wine" winepath -w "$work/machine-environment.reg" 2>/dev/null)" >/dev/null 2>&1 || true
}

# path_row SCOPE LENGTH TYPE ENTRY OUTCOME
#   LENGTH  the PATH's length before (none: no PATH value; 0: an empty one;
#           a trailing ";": that many characters ending in one)
#   ENTRY   absent, or present (the folder on the PATH already; at 8,000
#           characters in other letter case and with a backslash after it)
#   OUTCOME added, kept (as it was) or refused (kept, and the installer's
#           exit status 6)
path_row() {
    local scope=$1 length=$2 type=$3 entry=$4 outcome=$5 dir switch= first text= status=0 expected row
    row="$scope PATH of $length ($type, the folder $entry)"
    if [ "$scope" = machine ]; then
        dir="$program_files\\Relvanta" switch=/ALLUSERS first=$machine_path
    else
        dir="$local_app_data\\Programs\\Relvanta" first='C:\Tools'
    fi
    if [ "$entry" = present ]; then
        if [ "${length%;}" -ge 8000 ]; then first="$first;${dir,,}\\"; else first="$first;$dir"; fi
    fi
    "$wine" reg delete "$(environment_key "$scope")" /v Path /f >/dev/null 2>&1 || true
    case $length in
        none) ;;
        0) set_path "$scope" "$type" '' ;;
        *)
            if [ "$type" = REG_BINARY ]; then
                text=0123456789abcdef
            else
                text=$(long_path "$first" "${length%;}")
                [ "$length" = "${length%;}" ] || text="${text:0:$((${#text} - 1))};"
            fi
            set_path "$scope" "$type" "$text"
            ;;
    esac
    [ "$length" = none ] || [ "$type" = REG_BINARY ] || [ "$(path_value "$scope")" = "$type $text" ] \
        || fail "$row: could not be set up"
    export_key "$scope" "$work/before.reg"
    local value_before
    value_before=$(path_value "$scope")

    # shellcheck disable=SC2086 # no /ALLUSERS for the user
    "$wine" "$setup" /S $switch /ADDTOPATH </dev/null >"$work/setup.log" 2>&1 || status=$?
    if [ "$outcome" = refused ]; then
        [ "$status" -eq 6 ] || fail "$row: the installer's exit status is $status, not 6"
    else
        [ "$status" -eq 0 ] || { cat "$work/setup.log" >&2; fail "$row: the install failed ($status)"; }
    fi
    [ -f "$(unix_path "$dir")/relvanta-extract.exe" ] || fail "$row: not installed"
    if [ "$outcome" = added ]; then
        if [ "$length" = none ]; then
            expected="REG_EXPAND_SZ $dir"
        elif [ -z "$text" ] || [ "${text: -1}" = ";" ]; then
            expected="$type $text$dir;"
        else
            expected="$type $text;$dir"
        fi
        [ "$(path_value "$scope")" = "$expected" ] || fail "$row: while installed the PATH is
'$(path_value "$scope")', not
'$expected'"
    else
        [ "$(path_value "$scope")" = "$value_before" ] || fail "$row: the install changed the PATH"
    fi

    # _?= unquoted, from a batch file (as above).
    batch "\"$dir\\uninstall.exe\" /S _?=$dir" || { cat "$work/batch.log" >&2; fail "$row: the uninstall failed"; }
    rm -f "$(unix_path "$dir")/uninstall.exe"
    rmdir "$(unix_path "$dir")" || fail "$row: the uninstall left files"
    export_key "$scope" "$work/after.reg"
    cmp -s "$work/before.reg" "$work/after.reg" || {
        diff <(iconv -f UTF-16LE -t UTF-8 "$work/before.reg") <(iconv -f UTF-16LE -t UTF-8 "$work/after.reg") >&2
        fail "$row: after the uninstall the environment key differs from before"
    }
}
while read -r scope length type entry outcome; do
    path_row "$scope" "$length" "$type" "$entry" "$outcome"
done <<'EOF'
user     1500   REG_EXPAND_SZ absent  added
user     1500   REG_EXPAND_SZ present kept
user     8000   REG_EXPAND_SZ absent  added
user     8000   REG_EXPAND_SZ present kept
machine  1500   REG_EXPAND_SZ absent  added
machine  1500   REG_EXPAND_SZ present kept
machine  8000   REG_EXPAND_SZ absent  added
machine  8000   REG_EXPAND_SZ present kept
user     8000;  REG_SZ        absent  added
user     0      REG_EXPAND_SZ absent  added
user     none   -             absent  added
user     32760  REG_EXPAND_SZ absent  refused
user     1500   REG_BINARY    absent  refused
EOF
restore_machine_path
[ "$(path_value machine)" = "REG_EXPAND_SZ $machine_path" ] || fail "the machine's PATH could not be restored"

# A PATH the uninstaller cannot take the entry out of (no longer text) is left
# as it is, and its exit status says so.
dir="$local_app_data\\Programs\\Relvanta"
set_path user REG_EXPAND_SZ 'C:\Tools'
"$wine" "$setup" /S /ADDTOPATH </dev/null >/dev/null 2>&1 || fail "a PATH made binary: the install failed"
[ "$(path_value user)" = "REG_EXPAND_SZ C:\Tools;$dir" ] || fail "a PATH made binary: the install did not add $dir"
set_path user REG_BINARY "C:\\Tools;$dir"
export_key user "$work/before.reg"
status=0
batch "\"$dir\\uninstall.exe\" /S _?=$dir" || status=$?
[ "$status" -eq 6 ] || { cat "$work/batch.log" >&2; fail "a PATH made binary: the uninstall's exit status is $status, not 6"; }
export_key user "$work/after.reg"
cmp -s "$work/before.reg" "$work/after.reg" || fail "a PATH made binary: the uninstall changed it"
rm -f "$(unix_path "$dir")/uninstall.exe"
rmdir "$(unix_path "$dir")" || fail "a PATH made binary: the uninstall left files"

"$wine" reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1 || true
echo "installed, started and uninstalled relvanta-$version-win64-setup.exe for the current user and for everyone"
