#!/usr/bin/env bash
# Prints the install prefix of a small shared Qt 6 for 64-bit Windows, cross-built
# with MinGW-w64 (posix threads) from Debian's qt6-base source and cached per user.
# Usage: bash cmake/windows-qt.sh
# Stdout carries only the prefix; progress goes to stderr. The first run installs
# missing Debian packages (as root), fetches the source and builds for some minutes;
# later runs print the cached prefix at once.
#
# The prefix holds lib/cmake/Qt6/Qt6Config.cmake, the DLLs in bin/, the plugins in
# plugins/ and mingw-w64.cmake, the toolchain file it was built with, which the
# program's own cross build (cmake/windows-tests.sh) uses too:
#   cmake -DCMAKE_TOOLCHAIN_FILE=<prefix>/mingw-w64.cmake -DCMAKE_PREFIX_PATH=<prefix> ...
set -euo pipefail

# Everything else writes to stderr; the prefix is printed to the saved stdout.
exec 3>&1 1>&2

log() { printf 'windows-qt: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

export DEBIAN_FRONTEND=noninteractive
# apt_get: waits for a package lock another install holds.
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/apt.sh"

# --- Packages -----------------------------------------------------------------

packages=(
    g++-mingw-w64-x86-64-posix  # x86_64-w64-mingw32-gcc-posix, -g++-posix
    binutils-mingw-w64-x86-64   # windres, strip
    dpkg-dev                    # dpkg-source, for apt-get source
    xz-utils
    cmake
    ninja-build
    qt6-base-dev                # host Qt: its CMake packages for the tools
    qt6-base-dev-tools          # host Qt: moc, rcc, uic
)

missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || die "missing packages (install them as root): ${missing[*]}"
    log "installing ${missing[*]}"
    apt_get -- -q update
    apt_get -- -q install -y --no-install-recommends "${missing[@]}"
fi

# --- Host Qt and cache key ----------------------------------------------------

upstream() {
    local version=${1#*:}
    printf '%s\n' "${version%%[+~-]*}"
}

script=$(readlink -f "${BASH_SOURCE[0]}")
configuration=$(sed -n '/^# >>> Qt configuration/,/^# <<< Qt configuration/p' "$script")
[ -n "$configuration" ] || die "no Qt configuration section in $script"
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/relvanta

# The cross build runs the host's moc, rcc and uic, so it builds the host Qt's
# version: the installed one, and the prefix for it.
host_qt() {
    host_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
    qt_version=$(upstream "$host_version")
    host_config=$(dpkg-query -L qt6-base-dev | grep '/cmake/Qt6/Qt6Config\.cmake$') ||
        die "qt6-base-dev ships no Qt6Config.cmake"
    host_config=${host_config%%$'\n'*}
    host_cmake_dir=$(dirname "$(dirname "$host_config")")
    host_prefix=${host_cmake_dir%%/lib/*}
    key=$(printf '%s\n' "$configuration" "$host_version" "$host_cmake_dir" | sha256sum | cut -c1-12)
    prefix=$cache_root/qt-$qt_version-mingw64-$key
}
host_qt

# A prefix is moved into place only once complete, so its presence is the cache hit.
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    printf '%s\n' "$prefix" >&3
    exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
log "taking the build lock in $cache_root"
flock 9
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    printf '%s\n' "$prefix" >&3
    exit 0
fi

# Left behind by runs that were killed; no other run builds while the lock is held.
rm -rf "$cache_root"/.build-*
work=$(mktemp -d "$cache_root/.build-XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# --- Source -------------------------------------------------------------------

# deb-src entries derived from the system's deb entries, in a private apt setup
# that leaves the system's configuration and package lists alone.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
sources=$apt_dir/sources.list
: >"$sources"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >>"$sources"
done
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 paragraphs whose Types include "deb", as one-line deb-src entries.
    # An inline Signed-By key goes to a file of its own.
    awk -v keydir="$apt_dir" -v keyname="$(basename "$f" .sources)" '
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        function joined(s, sep) { s = trim(s); gsub(/[ \t\n]+/, sep, s); return s }
        function flush(   i, j, n, nt, nu, ns, line, t, u, st, opts, name, val, key, deb) {
            nt = split(f["types"], t, /[ \t\n]+/)
            deb = 0
            for (i = 1; i <= nt; i++) if (t[i] == "deb") deb = 1
            if (!deb || !("uris" in f) || tolower(trim(f["enabled"])) == "no") { split("", f); return }
            opts = ""
            for (name in f) {
                if (name ~ /^(types|uris|suites|components|enabled)$/) continue
                val = f[name]
                if (name == "signed-by" && val ~ /BEGIN PGP/) {
                    key = keydir "/" keyname "-" (++nkeys) ".asc"
                    n = split(val, line, "\n")
                    for (i = 1; i <= n; i++) {
                        val = trim(line[i])
                        if (val == ".") val = ""
                        if (i > 1 || val != "") print val > key
                    }
                    close(key)
                    val = key
                }
                if (name == "architectures") name = "arch"
                else if (name == "architectures-add") name = "arch+"
                else if (name == "architectures-remove") name = "arch-"
                else if (name ~ /^languages/) sub(/^languages/, "lang", name)
                else if (name ~ /^targets/) sub(/^targets/, "target", name)
                opts = opts (opts == "" ? "[" : " ") name "=" joined(val, ",")
            }
            if (opts != "") opts = opts "] "
            nu = split(trim(f["uris"]), u, /[ \t\n]+/)
            ns = split(trim(f["suites"]), st, /[ \t\n]+/)
            for (i = 1; i <= nu; i++)
                for (j = 1; j <= ns; j++)
                    print "deb-src " opts u[i] " " st[j] (st[j] ~ /\/$/ ? "" : " " joined(f["components"], " "))
            split("", f)
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); field = ""; next }
        /^[ \t]/ { if (field != "") f[field] = f[field] "\n" $0; next }
        {
            field = tolower(trim(substr($0, 1, index($0, ":") - 1)))
            f[field] = trim(substr($0, index($0, ":") + 1))
        }
        END { flush() }
    ' "$f" >>"$sources"
done
[ -s "$sources" ] || die "no deb entries in the system's apt sources"

apt_options=(
    -o Dir::Etc::SourceList="$sources"
    -o Dir::Etc::SourceParts=-
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
)
# The private folders are not readable by apt's download user.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)

log "fetching the qt6-base source"
apt-get -q "${apt_options[@]}" update </dev/null
mkdir "$work/src"
if ! (cd "$work/src" && apt-get -q "${apt_options[@]}" source --only-source "qt6-base=$host_version" </dev/null); then
    log "qt6-base $host_version is not served; trying the served version"
    rm -rf "${work:?}/src" && mkdir "$work/src"
    (cd "$work/src" && apt-get -q "${apt_options[@]}" source --only-source qt6-base </dev/null)
fi
source_dirs=("$work"/src/qt6-base-*/)
source_dir=${source_dirs[0]%/}
[ -d "$source_dir" ] || die "apt-get source left no qt6-base tree"
source_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
if [ "$(upstream "$source_version")" != "$qt_version" ]; then
    # The archive no longer serves the installed Qt's source (a point release
    # came out since it was installed): the host Qt follows the archive.
    [ "$(id -u)" -eq 0 ] ||
        die "the served qt6-base is $source_version but the host Qt is $host_version; upgrade qt6-base-dev and qt6-base-dev-tools"
    log "upgrading the host Qt $host_version to the archive's, whose source is $source_version"
    apt_get -- -q update
    apt_get -- -q install -y --no-install-recommends qt6-base-dev qt6-base-dev-tools
    host_qt
    [ "$(upstream "$source_version")" = "$qt_version" ] ||
        die "the served qt6-base is $source_version but the archive's qt6-base-dev is $host_version"
    if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
        printf '%s\n' "$prefix" >&3
        exit 0
    fi
fi

# --- Build --------------------------------------------------------------------

# >>> Qt configuration: the cache key hashes this section.
toolchain_text='# Cross build for 64-bit Windows with MinGW-w64 (posix threads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the MinGW sysroot only, never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
'

qt_options=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    # The host's moc, rcc and uic.
    -DQT_HOST_PATH="$host_prefix"
    -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir"
    # Modules: Core, Gui, Widgets, Test and Network.
    -DFEATURE_network=ON
    -DFEATURE_testlib=ON
    -DFEATURE_widgets=ON
    -DFEATURE_concurrent=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_xml=OFF
    -DINPUT_opengl=no
    -DFEATURE_vulkan=OFF
    -DFEATURE_tuiotouch=OFF
    # The source lacks wintab.
    -DFEATURE_tabletevent=OFF
    # Bundled third-party code; the host's libraries must not leak in.
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_openssl=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_jpeg=OFF
    # No target tools.
    -DFEATURE_androiddeployqt=OFF
    -DFEATURE_qmake=OFF
)
# <<< Qt configuration

toolchain=$work/mingw-w64.cmake
printf '%s' "$toolchain_text" >"$toolchain"

log "configuring Qt $source_version for Windows (build: $work/build)"
SECONDS=0
cmake -S "$source_dir" -B "$work/build" "${qt_options[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" </dev/null
log "configured in ${SECONDS}s; building on $(nproc) cores"
SECONDS=0
cmake --build "$work/build" --parallel "$(nproc)" </dev/null
log "built in ${SECONDS}s"

# Installed under a staging root, then renamed into place in one step.
stage=$work/stage
DESTDIR=$stage cmake --install "$work/build" --strip </dev/null >/dev/null
staged=$stage$prefix
cp "$toolchain" "$staged/mingw-w64.cmake"
# Qt's own toolchain file chain-loads the one it was configured with.
{ grep -rlF "$toolchain" "$staged/lib/cmake" || true; } | while read -r f; do
    sed -i "s|$toolchain|$prefix/mingw-w64.cmake|g" "$f"
done
# The CMake packages must not refer to anything that is about to be removed.
if grep -rlF "$work" "$staged/lib/cmake" "$staged/mingw-w64.cmake" >&2; then
    die "the files above name the build folder"
fi
mv -T "$staged" "$prefix"
log "Qt $qt_version for Windows: $prefix ($(du -sh "$prefix" | cut -f1))"
printf '%s\n' "$prefix" >&3
