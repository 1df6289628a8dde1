#!/usr/bin/env bash
# Bill saves per second on the file and on a throw-away PostgreSQL server
# (fsync on), with 1, 2 and 8 processes, every run checked for lost bills by
# tallyon-bill-load; then the server's own load generator, pgbench, calling
# the same bill function with 8 clients: the most any client program could
# get out of the server on this machine.
#
#   bash bench/dataservice/bill-load.sh [BUILD_DIR]    (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
load=$build/bench/tallyon-bill-load
bills=16000 # in all, shared among the processes of a run
for tool in "$load" psql pgbench; do
  command -v "$tool" >/dev/null || { echo "bill-load: $tool is missing (build the benchmarks; apt-get install postgresql)" >&2; exit 3; }
done

work=$(mktemp -d)
chmod 755 "$work"
conn=$(TALLYON_PG_FSYNC=on bash "$root/scripts/pgcluster.sh" start "$work/pg" $$ | tail -n 1)
trap 'bash "$root/scripts/pgcluster.sh" stop "$work/pg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

database=0
server() { # COMMIT_MODE PROCESSES
  database=$((database + 1))
  psql -q "$conn" -c "CREATE DATABASE load$database" >/dev/null
  PGOPTIONS="-c synchronous_commit=$1" "$load" "pg:$conn dbname=load$database" "$2" $((bills / $2))
}

for n in 1 2 8; do
  "$load" "$work/load.db" "$n" $((bills / n))
done
for mode in on off; do
  echo "synchronous_commit=$mode:"
  for n in 1 2 8; do server "$mode" "$n"; done
done

# pgbench on the last server database (1,000 cards, row_id 2 to 1001).
cat >"$work/bill.sql" <<'EOF'
\set card random(2, 1001)
SELECT tallyon_save_bill(:card, 'load-1', '会员1', '', '普通会员', '洗车(1次*30元);', 12.34, '2026-12-13 12:00:00', '');
EOF
for mode in on off; do
  rate=$(PGOPTIONS="-c synchronous_commit=$mode" pgbench -n -M prepared -c 8 -j 2 -T 10 -f "$work/bill.sql" \
    "$conn dbname=load$database" 2>&1 | sed -n 's/^tps = \([0-9]*\).*/\1/p')
  echo "pgbench, 8 clients, synchronous_commit=$mode: $rate bills/s"
done
