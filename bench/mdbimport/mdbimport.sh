#!/usr/bin/env bash
# Time and memory of bringing a large Access member database in:
#   bench/mdbimport/mdbimport.sh BUILD_DIR [MEMBERS] [BILLS]
# writes the file with the test writer of Jet files (100,000 members and
# 1,000,000 bills unless told otherwise), imports it with tallyon-sql and
# prints the elapsed time and the peak memory of the import.
set -euo pipefail
build=${1:?build folder}
members=${2:-100000}
bills=${3:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/tallyon-mdbbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
start=$(date +%s.%N)
nice -n 10 python3 "$here/../../tests/support/jetwriter.py" members "$work/allDATA.mdb" \
  --members "$members" --bills "$bills"
end=$(date +%s.%N)
printf 'file written: %s bytes in %.1f s\n' "$(stat -c %s "$work/allDATA.mdb")" "$(echo "$end - $start" | bc)"
nice -n 10 /usr/bin/time -f 'import: %e s elapsed, %U s user, %M KB peak memory' \
  "$build/bin/tallyon-sql" --import-mdb "$work/allDATA.mdb" --db "$work/new.db" >"$work/report.txt"
head -n 12 "$work/report.txt"
printf 'new database: %s bytes\n' "$(stat -c %s "$work/new.db")"
