#!/usr/bin/env bash
# Builds the Debian packages and checks them as a shop owner and an operator
# would meet them: lintian, desktop-file-validate, appstreamcli and
# systemd-analyze on what the packages hold; then, as root (sudo when not
# root), installs them with apt-get, starts the installed program offscreen
# for a throw-away user with an empty home, finds the database made in that
# user's data folder with the shipped rows, tries a read-only data folder and
# a first start that was killed while copying, removes the packages and finds
# the user's data untouched. Run by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != --installed ]; then
  debs=$(bash scripts/package.sh)
  program=$(grep '/tallyon_[^/]*_amd64\.deb$' <<<"$debs")
  relay=$(grep '/tallyon-relay_[^/]*_amd64\.deb$' <<<"$debs")
  echo "== lintian"
  if ! lintian --fail-on error --tag-display-limit 0 "$program" "$relay"; then
    echo "lintian reports errors" >&2
    exit 1
  fi
  # The libraries the program loads by name are in its dependencies too.
  depends=$(dpkg-deb -f "$program" Depends)
  for pkg in libsodium23 libnettle8 libzip4 libxlsxwriter; do
    grep -Eq "(^|[ ,])$pkg[a-z0-9]*( |,|$)" <<<"$depends" || { echo "Depends lacks $pkg: $depends" >&2; exit 1; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  dpkg-deb -x "$program" "$work/program"
  dpkg-deb -x "$relay" "$work/relay"
  echo "== desktop-file-validate, appstreamcli validate"
  desktop-file-validate "$work"/program/usr/share/applications/*.desktop
  appstreamcli validate --no-net "$work"/program/usr/share/metainfo/*.metainfo.xml
  for size in 16 24 32 48 64 128 256; do
    file "$work/program/usr/share/icons/hicolor/${size}x${size}/apps/org.tallyon.Tallyon.png" | grep -q "$size x $size" \
      || { echo "icon $size is not ${size}x${size}" >&2; exit 1; }
  done
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  exec "${sudo_cmd[@]}" bash "$0" --installed "$program" "$relay"
fi

program=$2 relay=$3
fail() { echo "package test: $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
user=tlytest$$
work=$(mktemp -d)
cleanup() {
  userdel "$user" 2>/dev/null || true
  dpkg -r tallyon tallyon-relay >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

echo "== apt-get install the packages"
dpkg -r tallyon tallyon-relay >/dev/null 2>&1 || true
apt-get install -y -qq "$program" "$relay" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
[ -x /usr/bin/tallyon ] || fail "no /usr/bin/tallyon"
[ -f /usr/lib/x86_64-linux-gnu/tallyon/libpagewell.so ] || fail "no report driver in the program's library folder"
for module in libtallyon-charts.so libtallyon-printpreview.so libtallyon-relaylink.so; do
  [ -f "/usr/lib/x86_64-linux-gnu/tallyon/$module" ] || fail "no $module in the program's library folder"
done
[ -f /usr/share/tallyon/def/allDATA.db ] || fail "no shipped database"

echo "== systemd-analyze verify and security"
systemd-analyze verify /usr/lib/systemd/system/tallyon-relay.service
# The hardening holds: systemd rates the unit's exposure 2 or less (of 10).
systemd-analyze security --offline=true --threshold=20 /usr/lib/systemd/system/tallyon-relay.service >"$work/security.log" \
  || { tail -3 "$work/security.log"; fail "the relay's unit is exposed more than expected"; }
# The relay the service starts accepts the shipped settings.
(set -a; . /etc/tallyon-relay/tallyon-relay.conf
 timeout 3 /usr/bin/tallyon-relay --listen "$LISTEN" --port 0 --http-listen "$HTTP_LISTEN" --http-port 0 \
   --tokens "$TOKENS" --call-timeout "$CALL_TIMEOUT" 2>"$work/relay.log") || true
grep -q "shops on" "$work/relay.log" || { cat "$work/relay.log"; fail "the relay does not start with the shipped settings"; }

# A user with an empty home and a private runtime folder.
home=$work/home
useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user"
install -d -o "$user" -m 700 "$home" "$work/runtime"
install -d -o "$user" -m 755 "$work/events"
data=$home/.local/share/tallyon

# Starts the installed program as the user; waits for "shown" or the end.
# Prints the events.
start() {
  local name=$1 scene=${2:-}
  local events=$work/events/$name
  : >"$events"; chown "$user" "$events"
  runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen TALLYON_TEST_EVENTS="$events" TALLYON_TEST_SCENE="$scene" \
    timeout 60 tallyon >"$work/$name.out" 2>&1 &
  local pid=$!
  for _ in $(seq 600); do
    grep -q '^shown' "$events" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  cat "$events"
}
# Row counts of every table, for comparing a database with the shipped one.
counts() {
  local db=$1
  for t in $(sqlite3 "file:$db?immutable=1" "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"); do
    echo "$t $(sqlite3 "file:$db?immutable=1" "SELECT count(*) FROM \"$t\"")"
  done
}
as_user() { runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin "$@"; }

echo "== first start of the installed program for a new user"
[ -z "$(ls -A "$home")" ] || fail "the home is not empty"
events=$(start first about)
grep -qx "shown" <<<"$events" || { echo "$events"; cat "$work/first.out"; fail "the window did not open"; }
grep -qx "about $data" <<<"$events" || { echo "$events"; fail "the About box does not name $data"; }
[ -f "$data/allDATA.db" ] || fail "no database in $data"
[ -f "$home/.config/tallyon/tallyon.ini" ] || fail "no tallyon.ini in ~/.config/tallyon"
[ -f "$data/template/小票.frf" ] || fail "no templates in $data/template"
[ "$(stat -c %U "$data/allDATA.db")" = "$user" ] || fail "the database is not the user's"
shipped=$(counts /usr/share/tallyon/def/allDATA.db)
[ "$(counts "$data/allDATA.db")" = "$shipped" ] || fail "the user's database lacks the shipped rows"
members=$(sqlite3 "file:/usr/share/tallyon/def/allDATA.db?immutable=1" "SELECT count(*) FROM wxVIPcard")
as_user tallyon-sql "SELECT count(*) AS n FROM wxVIPcard" | grep -qx "$members" \
  || fail "tallyon-sql does not find the user's database"
ls "$data" | grep -q '\.part$' && fail "a temporary copy was left behind"

echo "== a data folder that cannot be written"
before=$(sha256sum "$data/allDATA.db")
chmod 555 "$data"
events=$(start readonly)
chmod 700 "$data"
grep -q "^error: 无法使用数据文件夹 $data" <<<"$events" || { echo "$events"; fail "no clear message for a read-only folder"; }
grep -qx "shown" <<<"$events" && fail "the window opened on a read-only folder"
[ "$(sha256sum "$data/allDATA.db")" = "$before" ] || fail "the database changed"
mv "$home/.local" "$work/kept"
chmod 555 "$home"
events=$(start readonlyhome)
chmod 700 "$home"
grep -q "^error: 无法使用数据文件夹 $data" <<<"$events" || { echo "$events"; fail "no clear message for a read-only home"; }
[ -e "$home/.local" ] && fail "something was made in the read-only home"
mv "$work/kept" "$home/.local"

echo "== a first start killed while copying"
mv "$data/allDATA.db" "$work/shop.db"
head -c 20000 /usr/share/tallyon/def/allDATA.db >"$data/allDATA.db.999999999.part"
chown "$user" "$data/allDATA.db.999999999.part"
events=$(start resumed)
grep -qx "shown" <<<"$events" || { echo "$events"; fail "the start after a killed copy failed"; }
[ "$(counts "$data/allDATA.db")" = "$shipped" ] || fail "the copy was not completed"
[ -e "$data/allDATA.db.999999999.part" ] && fail "the cut copy was left behind"
mv "$work/shop.db" "$data/allDATA.db"

echo "== remove the packages"
sums=$(cd "$home" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
apt-get remove -y -qq tallyon tallyon-relay >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove failed"; }
[ -e /usr/bin/tallyon ] && fail "/usr/bin/tallyon is still there"
[ -e /usr/share/tallyon ] && fail "/usr/share/tallyon is still there"
[ "$(cd "$home" && find . -type f -print0 | sort -z | xargs -0 sha256sum)" = "$sums" ] || fail "the user's data changed"
echo "package test passed"
