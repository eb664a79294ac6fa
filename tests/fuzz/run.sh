#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, a few at once.
#   tests/fuzz/run.sh <build folder> <seconds per target> <targets at once>
# Each target starts from its seeds (seeds/<name>/) and a working corpus kept
# in the build folder, so later runs go on where earlier ones stopped. An
# input that crashes, leaks or hangs a target is copied to crashes/<name>/,
# where the ordinary build replays it as a test from then on, and the run
# fails.
set -euo pipefail
build=$1
seconds=$2
jobs=$3
src=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"
mkdir -p "$work"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$src/../lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

targets=()
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] && targets+=("$(basename "$bin")")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/tests/fuzz" >&2
  exit 1
fi

run_one() {
  local exe=$1 name=${1#fuzz_}
  local corpus="$work/corpus/$name" found="$work/found/$name"
  rm -rf "$found"
  mkdir -p "$corpus" "$found"
  # -timeout: one input may take at most 10 s; a loader that runs longer
  # on some bytes is a fault like a crash.
  if "$build/tests/fuzz/$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$found/" "$corpus" "$src/seeds/$name" \
       >"$work/$name.log" 2>&1; then
    echo "ok: $name ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs)"
    return 0
  fi
  echo "FAIL: $name" >&2
  tail -40 "$work/$name.log" >&2
  mkdir -p "$src/crashes/$name"
  for f in "$found"/*; do
    [ -f "$f" ] || continue
    cp "$f" "$src/crashes/$name/"
    echo "kept: tests/fuzz/crashes/$name/$(basename "$f") (commit it with the fix)" >&2
  done
  return 1
}

pids=()
names=()
failed=0
for exe in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_one "$exe" &
  pids+=($!)
  names+=("$exe")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done
exit $failed
