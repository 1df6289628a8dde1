#!/usr/bin/env bash
# Builds the Debian packages from the build in build/ (building it first when
# needed): build/packages/tallyon_<version>_amd64.deb (the program, its tools
# and the report driver) and build/packages/tallyon-relay_<version>_amd64.deb
# (the reference relay as a systemd service). Prints the two file names.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
out=$PWD/build/packages
rm -rf "$out"
mkdir -p "$out"
(cd build && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
ls "$out"/tallyon_*_amd64.deb "$out"/tallyon-relay_*_amd64.deb
