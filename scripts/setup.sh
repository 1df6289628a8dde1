#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need,
# but only those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev nettle-dev zlib1g-dev libfontconfig-dev
  qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libzint-dev libxlsxwriter-dev libzip-dev python3-openpyxl
  googletest libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev
  libzbar-dev zbar-tools poppler-utils
  xvfb xauth fonts-wqy-microhei fonts-noto-cjk imagemagick
  qt6-translations-l10n
  unzip
  lintian desktop-file-utils appstream systemd dpkg-dev file sqlite3
  libpq-dev postgresql
  mdbtools mdbtools-dev
  libsodium-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
