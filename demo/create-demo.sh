#!/usr/bin/env bash
# Usage: create-demo.sh OUTDIR
# Creates OUTDIR/relvanta-demo.db from the demo CRM dictionary (replacing an old
# one) and OUTDIR/odbc.ini with the data source RelvantaDemo on it. Callers point
# ODBCINI at that file; no other ODBC configuration is touched.
# Prints nothing but errors.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: create-demo.sh OUTDIR" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "create-demo.sh: sqlite3 not found (package sqlite3)" >&2; exit 1; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$1"
out="$(cd "$1" && pwd)"
db="$out/relvanta-demo.db"

# Built beside the old database and moved over it, so that a failure leaves no
# half-loaded dictionary behind.
rm -f "$db.new" "$db.new-journal"
if ! sqlite3 -bail "$db.new" <"$here/crm-dictionary.sql" >/dev/null; then
  rm -f "$db.new" "$db.new-journal"
  echo "create-demo.sh: loading crm-dictionary.sql failed" >&2
  exit 1
fi
rm -f "$db-journal"
mv -f "$db.new" "$db"

cat >"$out/odbc.ini.new" <<INI
[RelvantaDemo]
Description=Relvanta demo CRM dictionary
Driver=SQLite3
Database=$db
Timeout=2000
StepAPI=1
INI
mv -f "$out/odbc.ini.new" "$out/odbc.ini"
