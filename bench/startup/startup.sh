#!/bin/bash
# Start-up of the program against a minimal Qt program, on a private Xvfb
# display: time from process start to the main window mapped and resident
# memory 2 s later, as medians of alternating pairs, printed as ratios.
# Then the memory with both lists of the large scratch database shown.
#
#   bash bench/startup/startup.sh [PAIRS] [BUILD_DIR]
#
# PAIRS defaults to 20. TALLYON_STARTUP_PROGRAM names another build of the
# program to measure instead of BUILD_DIR/bin/tallyon (an earlier one, to
# compare). The large database is $TALLYON_BENCH_DB or
# /tmp/tallyon-bench.db (made by BUILD_DIR/bench/tallyon-gendb when
# missing). Build first:
#   cmake --build build --target tallyon tallyon-startup-bench tallyon-startup-baseline tallyon-gendb
set -euo pipefail

pairs=${1:-20}
build=$(cd "${2:-build}" && pwd)
bench=$build/bench
bigdb=${TALLYON_BENCH_DB:-/tmp/tallyon-bench.db}
program=${TALLYON_STARTUP_PROGRAM:-$build/bin/tallyon}
for f in "$program" "$bench/tallyon-startup-bench" "$bench/tallyon-startup-baseline"; do
  [ -x "$f" ] || { echo "missing $f: build it first" >&2; exit 1; }
done
[ -e "$bigdb" ] || "$bench/tallyon-gendb" "$bigdb"

work=$(mktemp -d /tmp/tallyon-startup.XXXXXX)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
  if [ "${runtime_parent:-$work}" != "$work" ]; then rm -rf "$runtime_parent"; fi
}
trap cleanup EXIT

# A display of our own, so no other window is mapped on it.
display=
for d in $(seq 91 140); do
  if [ ! -e "/tmp/.X11-unix/X$d" ] && [ ! -e "/tmp/.X$d-lock" ]; then display=$d; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# Own runtime and home folders: the program's single-instance lock and
# settings stay apart from any copy running for its user. A desktop's
# runtime folder (/run/user/UID) is in memory, so this one is too when
# /dev/shm is there: a lock written to a disk folder waits for the disk.
runtime_parent=$work
[ -d /dev/shm ] && [ -w /dev/shm ] && runtime_parent=$(mktemp -d /dev/shm/tallyon-startup.XXXXXX)
export XDG_RUNTIME_DIR=$runtime_parent/run HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"

# Program folders: one with the shipped default database, one with the
# large database (hard-linked when it is on the same file system).
for name in small large; do
  mkdir "$work/$name"
  cp "$program" "$work/$name/tallyon"
  for lib in libpagewell.so libtallyon-charts.so libtallyon-printpreview.so libtallyon-relaylink.so; do
    [ -e "$build/bin/$lib" ] && cp "$build/bin/$lib" "$work/$name/"
  done
done
cp -r "$build/bin/def" "$work/small/"
ln "$bigdb" "$work/large/allDATA.db" 2>/dev/null || cp "$bigdb" "$work/large/allDATA.db"

echo "== start-up with the shipped database, program / minimal Qt window"
nice -n 0 "$bench/tallyon-startup-bench" "$pairs" 2000 -- "$work/small/tallyon" -- "$bench/tallyon-startup-baseline" 2>/dev/null

# The lists take a slide and two searches after the window shows, so the
# memory is read 3 s after mapping; the events file shows they were filled.
lpairs=$(( pairs < 5 ? pairs : 5 ))
echo "== memory with both 500-row lists of the large database shown ($lpairs pairs)"
STARTUP_ENV_A="TALLYON_TEST_SCENE=lists TALLYON_TEST_EVENTS=$work/events" \
  "$bench/tallyon-startup-bench" "$lpairs" 3000 -- "$work/large/tallyon" -- "$bench/tallyon-startup-baseline" 2>/dev/null \
  | grep "memory\|libraries"
grep -q "bills rows=500" "$work/events" && grep -q "members rows=500" "$work/events" \
  || { echo "the lists were not filled:" >&2; cut -c1-80 "$work/events" >&2; exit 1; }
