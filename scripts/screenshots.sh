#!/usr/bin/env bash
# Starts the program under Xvfb and saves pictures of the main window, a tip
# and a confirmation into docs/screens/. Needs a built program (build/bin).
# The program runs in a private runtime folder, so a copy the user has open
# is not disturbed; the scenes are opened through the program's test hooks.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=${TALLYON_BIN:-$root/build/bin/tallyon}
out=$root/docs/screens
[ -x "$bin" ] || { echo "no program at $bin; run scripts/build.sh first" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

# One scene: start the program, wait until the scene is up (its event, or
# "shown"), grab the screen. PROGRAM defaults to the built program.
shoot() {
  local scene=$1 file=$2 program=${3:-$bin} ready=${4:-shown} events="$work/$1.events"
  : >"$events"
  xvfb-run -a -s "-screen 0 980x640x24 -dpi 96" bash -c '
    XDG_RUNTIME_DIR="$1" TALLYON_TEST_EVENTS="$2" TALLYON_TEST_SCENE="$3" "$4" &
    pid=$!
    for _ in $(seq 150); do grep -q "^$6" "$2" && break; sleep 0.1; done
    sleep 0.7
    import -window root "$5"
    kill "$pid"; wait "$pid" 2>/dev/null || true
  ' _ "$work/runtime" "$events" "$scene" "$program" "$out/$file" "$ready"
  if grep -q '^error' "$events"; then cat "$events" >&2; exit 1; fi
  echo "saved $out/$file"
}

shoot main main-window.png
shoot tip tip.png
shoot confirm confirm.png

# The About box of an installed program (F1), naming the data folder it made
# in a fresh home from the shipped copies.
cmake --install build --prefix "$work/usr" >/dev/null
mkdir -p "$work/home"
(export HOME=$work/home XDG_CONFIG_DIRS=$work/etc; shoot about about.png "$work/usr/bin/tallyon" about)

# Pictures of the shipped report templates with sample data, drawn by
# tallyon-report (no screen needed).
report=$root/build/bin/tallyon-report
if [ -x "$report" ]; then
  "$root/build/tools/tallyon-makedb" "$work/sample.db" data/schema.sql data/seed.sql tests/reportdriver/sample/sample.sql
  vars=(--var "corpname='悦美发艺'" --var "corpaddr='杭州市幸福路 88 号'" --var "corptele='0571-88886666'"
        --var "memberlink='http://127.0.0.1:8080/?str=3F2A9C0B7D'" --now "2026-12-12 10:30:00" --db "$work/sample.db")
  picture() { # template statement name
    rm -rf "$work/png"
    "$report" "data/templates/$1" --sql "$2" "${vars[@]}" --png "$work/png" --dpi 110 >/dev/null
    cp "$work/png/page-001.png" "$out/$3"
    echo "saved $out/$3"
  }
  picture 小票.frf "SELECT * FROM wxconsumer WHERE row_id=7" report-receipt.png
  picture 消费明细表.frf "SELECT * FROM wxconsumer ORDER BY ywd_date" report-bill-list.png
  picture 会员汇总表.frf "SELECT * FROM wxVIPcard WHERE wxid<>'0000'" report-member-list.png
  picture default.frf "SELECT * FROM wxVIPcard WHERE wxid<>'0000'" report-default.png
fi

# The consumption page and the bill editor with sample data.
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$root/build/tests/bill_screenshots" "$out"
# The member page, card editor, recharge, history, statistics and picker.
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$root/build/tests/member_screenshots" "$out"

# The catalog tree and the consumption statistics (a picture program of the tests).
xvfb-run -a -s "-screen 0 980x640x24 -dpi 96" "$root/build/tests/catalog_screenshots" "$out"

# The administration hub and its screens.
xvfb-run -a -s "-screen 0 980x640x24 -dpi 96" "$root/build/tests/admin_screenshots" "$out"

# The network version: the setup dialog on a throw-away server, an unknown
# host, the error box of a server that is down, the header on a server.
xvfb-run -a -s "-screen 0 1100x720x24 -dpi 96" "$root/build/tests/netsetup_screenshots" "$out"

# The print screen with each shipped template, its zoom menu and page setup.
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$root/build/tests/print_screenshots" "$out"

# The report designer on the receipt: inspector, content editor, variables, preview.
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$root/build/tests/designer_screenshots" "$out"

# The member page of a program whose tallyon.ini names a PostgreSQL server:
# a throw-away server holding a copy of the sample data.
if [ -x /usr/lib/postgresql/15/bin/initdb ] && [ -f "$work/sample.db" ]; then
  # Beside, not inside, the private work folder: the server may run as
  # another user ("nobody" when this runs as root).
  pgdir=$(mktemp -u -d)
  conn=$(bash scripts/pgcluster.sh start "$pgdir" $$)
  psql -q "$conn dbname=postgres" -c "CREATE DATABASE shop TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"
  "$root/build/bin/tallyon-sql" --db "$work/sample.db" --copy-to "$conn dbname=shop" >/dev/null
  mkdir -p "$work/network"
  cp "$bin" "$work/network/tallyon"
  printf '[数据库]\n类型=PostgreSQL\n连接=%s\n' "$conn dbname=shop" >"$work/network/tallyon.ini"
  shoot members member-page-postgresql.png "$work/network/tallyon" "members rows="
  bash scripts/pgcluster.sh stop "$pgdir"
fi
