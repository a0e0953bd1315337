# Sourced by ./dev and cmake/windows-qt.sh: apt_get [COMMAND-PREFIX...] -- APT-GET-ARGUMENTS...
# runs apt-get (after the prefix, sudo -n say) waiting up to ten minutes for a
# package lock that another install (an unattended upgrade) holds.
# DPkg::Lock::Timeout makes an install wait for dpkg's lock; "update" takes the
# package lists' lock, which apt-get does not wait for, so it is tried again
# while that one is held.
apt_get() {
    local prefix=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        prefix+=("$1")
        shift
    done
    shift
    local errors deadline=$((SECONDS + 600)) status
    errors=$(mktemp)
    while :; do
        status=0
        "${prefix[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@" </dev/null 2>"$errors" || status=$?
        cat "$errors" >&2
        if [ "$status" -eq 0 ] || ! grep -q '^E: Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
            rm -f "$errors"
            return "$status"
        fi
        printf 'apt-get: waiting for the package lock another install holds\n' >&2
        sleep 2
    done
}
