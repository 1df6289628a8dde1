#!/usr/bin/env bash
# Builds everything and runs every test (widget tests run offscreen); then
# builds and tests the Qt-free core alone, which proves that the core
# needs no Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TALLYON_JOBS:-$(nproc)}
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== The Debian packages: built, checked, installed, started and removed"
bash scripts/package-test.sh

echo "== The Qt-free core alone (TALLYON_GUI=OFF)"
cmake -S . -B build-core -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYON_GUI=OFF -DTALLYON_BUILD_BENCH=OFF >/dev/null
cmake --build build-core -j "$jobs"
ctest --test-dir build-core --output-on-failure -j "$jobs"
