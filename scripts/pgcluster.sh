#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests and benchmarks.
#
#   pgcluster.sh start DIR [PID]
#                            creates DIR, starts a server in it (listening on
#                            a Unix socket in DIR only; trust authentication
#                            except for the role tallyon_pw, which needs its
#                            password) and prints the libpq connection string
#                            of its "postgres" database;
#                            with PID, the server is stopped and DIR removed
#                            once that process has ended, even if it crashed
#   pgcluster.sh stop DIR    stops that server and removes DIR
#   pgcluster.sh halt DIR    stops it at once, as a crash would
#   pgcluster.sh resume DIR  starts it again after halt
#
# The server runs as the calling user, or as "nobody" when called as root
# (the server refuses to run as root). TALLYON_PG_BIN names the folder of
# initdb and pg_ctl (default: Debian's PostgreSQL 15). TALLYON_PG_FSYNC=on
# keeps fsync on (benchmarks); tests run without it.
set -euo pipefail

bin=${TALLYON_PG_BIN:-/usr/lib/postgresql/15/bin}
action=${1:-}
dir=${2:-}
if [[ -z "$action" || -z "$dir" ]]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

as_server=()
if [[ "$(id -u)" -eq 0 ]]; then
  as_server=(runuser -u nobody --)
fi

# The server's programs refuse (with a warning on stderr) a working folder
# the server's user cannot enter, such as a checkout in a private folder.
dir=$(realpath -m -- "$dir")
self=$(realpath -- "$0")
cd /

case "$action" in
start)
  if [[ ! -x "$bin/initdb" || ! -x "$bin/pg_ctl" ]]; then
    echo "pgcluster: no PostgreSQL server programs in $bin (install Debian's postgresql, or set TALLYON_PG_BIN)" >&2
    exit 3
  fi
  mkdir -p "$dir"
  if ((${#as_server[@]})); then chown nobody "$dir"; fi
  chmod 700 "$dir"
  # C collation: texts sort by code point, as SQLite sorts them.
  if ! "${as_server[@]}" "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C -N \
      >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    exit 1
  fi
  # One role must give its password over the socket, so that the tests can
  # try a wrong one; every other role is trusted. The first matching line
  # counts, so this one goes above initdb's trust lines.
  "${as_server[@]}" sed -i '1i local all tallyon_pw scram-sha-256' "$dir/data/pg_hba.conf"
  fsync=${TALLYON_PG_FSYNC:-off}
  # Only the socket in DIR is listened on, so the port number just names the
  # socket file and never clashes with another server.
  port=$((20000 + RANDOM % 30000))
  if ! "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -p $port -c listen_addresses= -c fsync=$fsync -c max_connections=40 -c shared_buffers=64MB" \
      start >/dev/null; then
    cat "$dir/server.log" >&2 || true
    exit 1
  fi
  echo "$port" >"$dir/port"
  chmod 755 "$dir"
  owner=${3:-}
  if [[ -n "$owner" ]]; then
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; bash "$2" stop "$3"' \
      watchdog "$owner" "$self" "$dir" </dev/null >/dev/null 2>&1 &
  fi
  echo "host=$dir port=$port user=postgres dbname=postgres"
  ;;
stop)
  if [[ -d "$dir/data" ]]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
halt)
  # For the tests that take the server away in the middle of an operation.
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  ;;
resume)
  port=$(cat "$dir/port")
  "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -p $port -c listen_addresses= -c fsync=${TALLYON_PG_FSYNC:-off} -c max_connections=40 -c shared_buffers=64MB" \
    start >/dev/null
  ;;
*)
  echo "usage: $0 start|stop|halt|resume DIR" >&2
  exit 2
  ;;
esac
