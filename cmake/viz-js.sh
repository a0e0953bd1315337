#!/usr/bin/env bash
# Prints the path of viz-global.js of the npm package @viz-js/viz at the
# version report/viz-js.pin names, cached per user under
# ${XDG_CACHE_HOME:-~/.cache}/relvanta/. The first run fetches the package
# with `npm pack` (installing Debian's npm first when there is none) and
# checks its tarball against the pinned integrity hash and the file against
# its pinned SHA-256; later runs print the cached path.
# Usage: bash cmake/viz-js.sh          Stdout carries only the path.
set -euo pipefail
exec 3>&1 1>&2

log() { printf 'viz-js: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
pin() { sed -n "s/^$1=//p" "$root/report/viz-js.pin"; }
version=$(pin version)
integrity=$(pin integrity)
file_sha256=$(pin file_sha256)
[ -n "$version" ] && [ -n "$integrity" ] && [ -n "$file_sha256" ] || die "report/viz-js.pin is incomplete"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/relvanta/viz-js-$version
file=$cache/viz-global.js
matches() { [ -f "$1" ] && [ "$(sha256sum "$1" | cut -c1-64)" = "$file_sha256" ]; }
if matches "$file"; then
    printf '%s\n' "$file" >&3
    exit 0
fi

# npm and openssl: Debian's, unless they are there (a NodeSource nodejs
# brings its own npm, which Debian's npm package conflicts with).
missing=()
command -v npm >/dev/null || missing+=(npm)
command -v openssl >/dev/null || missing+=(openssl)
if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || die "missing packages (install them as root): ${missing[*]}"
    log "installing ${missing[*]}"
    # apt_get: waits for a package lock another install holds.
    source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/apt.sh"
    export DEBIAN_FRONTEND=noninteractive
    apt_get -- -q update
    apt_get -- -q install -y --no-install-recommends "${missing[@]}"
fi
mkdir -p "$(dirname "$cache")"
work=$(mktemp -d "$(dirname "$cache")/.viz-js.XXXXXX")
trap 'rm -rf "$work"' EXIT
log "fetching @viz-js/viz@$version"
(cd "$work" && npm pack --silent "@viz-js/viz@$version" </dev/null >/dev/null) || die "npm pack @viz-js/viz@$version failed"
tarball=$(ls "$work"/*.tgz 2>/dev/null | head -n1)
[ -n "$tarball" ] || die "npm pack left no tarball"
got="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
[ "$got" = "$integrity" ] || die "the tarball's integrity is $got, not the pinned $integrity"
mkdir "$work/package"
tar -xzf "$tarball" -C "$work/package" --strip-components=1 package/dist/viz-global.js package/package.json
matches "$work/package/dist/viz-global.js" || die "viz-global.js in the package is not the pinned file"
mkdir -p "$work/cache"
cp "$work/package/dist/viz-global.js" "$work/package/package.json" "$work/cache/"
rm -rf "$cache"
mv "$work/cache" "$cache"
log "cached in $cache"
printf '%s\n' "$file" >&3
