#!/usr/bin/env bash
# Builds the program and starts it on the program folder build/bin.
# The shipped default database is build/bin/def/allDATA.db; it is written
# once and never replaced by a rebuild, so the shop's data survive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bin=build/bin
if [ -x "$bin/tallyon" ]; then
  exec "$bin/tallyon" "$@"
fi
echo "The main window is not built yet; listing the members of the default database with tallyon-sql:"
exec "$bin/tallyon-sql" "SELECT row_id, wxid, cus_name, class_name, balances, score FROM wxVIPcard ORDER BY row_id"
