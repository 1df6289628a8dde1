#!/usr/bin/env bash
# Builds every libFuzzer target with clang and the address and undefined
# behaviour sanitizers in build-fuzz/, then runs each for SECONDS seconds.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     (default: 60 seconds, all targets)
#
# Targets are the executables named fuzz_* in the build; a target's seeds are
# taken from fuzz/*/corpus/<target>/ and its dictionary from fuzz/*/<target>.dict.
# The growing corpus stays in build-fuzz/corpus/<target>/, crash inputs go to
# build-fuzz/artifacts/<target>/. Exit status 1 when any target failed.
# TALLYON_BUILD_LOCK=FILE makes the configure and build steps wait for that lock.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
build=build-fuzz

locked() {
  if [ -n "${TALLYON_BUILD_LOCK:-}" ]; then
    flock "$TALLYON_BUILD_LOCK" "$@"
  else
    "$@"
  fi
}

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
locked cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DTALLYON_FUZZ=ON -DTALLYON_GUI=OFF \
  -DTALLYON_BUILD_TESTS=OFF -DTALLYON_BUILD_BENCH=OFF >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  # Executables only: the link rule names the target (phony helper targets
  # such as fuzz_x_autogen have none).
  mapfile -t targets < <(ninja -C "$build" -t targets all |
    sed -n 's/.*: CXX_EXECUTABLE_LINKER__\(fuzz_[A-Za-z0-9_]*\)_RelWithDebInfo$/\1/p' | sort -u)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets" >&2
  exit 1
fi
locked cmake --build "$build" -j "${TALLYON_JOBS:-$(nproc)}" --target "${targets[@]}"

failed=()
for name in "${targets[@]}"; do
  exe=$(find "$build" -path "$build/CMakeFiles" -prune -o -type f -perm -u+x -name "$name" -print | head -n 1)
  if [ -z "$exe" ]; then
    echo "$name: executable not found" >&2
    failed+=("$name")
    continue
  fi
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts")
  dict=$(find fuzz -name "$name.dict" -print -quit)
  [ -n "$dict" ] && args+=(-dict="$dict")
  seeds=()
  while IFS= read -r dir; do seeds+=("$dir"); done < <(find fuzz -type d -path "*/corpus/$name")
  echo "== $name for ${seconds}s"
  if ! "$exe" "${args[@]}" "$work" "${seeds[@]}"; then
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "all fuzz targets ran clean: ${targets[*]}"
