#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each one for a bounded
# time on its committed seed corpus (tests/fuzz/corpus/<target>). Fails on any crash,
# hang, leak or sanitizer report; the input that caused it is left in
# build-fuzz/artifacts/<target>/ (copy it into the committed corpus with the fix).
#
#   scripts/fuzz.sh            20 seconds per target (the test command runs 6)
#   scripts/fuzz.sh 600        ten minutes per target
#   scripts/fuzz.sh 60 namelist   one target only (any part of its name)
#
# FUZZ_BUILD=DIR uses an existing clang build configured with -DSLOPSTER_FUZZ=ON
# (the test command's sanitizer build) instead of configuring build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
only=${2:-}
case "$seconds" in ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET]" >&2; exit 2;; esac

build=${FUZZ_BUILD:-build-fuzz}
if [ -z "${FUZZ_BUILD:-}" ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DSLOPSTER_FUZZ=ON -DSLOPSTER_TESTS=OFF >/dev/null
fi
ninja -C "$build" $(cd tests/fuzz/corpus && ls -d fuzz_*) >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The targets run side by side, as many at a time as there are processors
# (FUZZ_JOBS=N sets another number); each still gets its whole time.
parallel=${FUZZ_JOBS:-$(nproc)}
run_one() {
  local target=$1 seeds=$2
  local work="$build"/corpus/$target artifacts="$build"/artifacts/$target
  mkdir -p "$work" "$artifacts"
  # The name list file is about 5 KB; the other formats are a few lines, and the key
  # decoder gets at most one terminal read (4 KB) at a time.
  local max_len=4096
  [ "$target" = fuzz_namelist ] && max_len=16384
  if "$build"/tests/fuzz/"$target" "$work" "$seeds" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
        -artifact_prefix="$artifacts/" -print_final_stats=1 >"$build/$target.log" 2>&1; then
    echo ok >"$build/$target.status"
  else
    echo failed >"$build/$target.status"
  fi
}
targets=()
for seeds in tests/fuzz/corpus/fuzz_*/; do
  target=$(basename "$seeds")
  [ -n "$only" ] && [[ "$target" != *"$only"* ]] && continue
  rm -f "$build/$target.status"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "== $target: ${seconds}s"
  run_one "$target" "$seeds" &
  targets+=("$target")
done
wait

failed=()
for target in "${targets[@]}"; do
  if [ "$(cat "$build/$target.status" 2>/dev/null)" != ok ]; then
    echo "== $target"
    tail -n 40 "$build/$target.log"
    echo "!! $target failed; inputs in $build/artifacts/$target/" >&2
    failed+=("$target")
  else
    echo "== $target"
    grep -E '^stat::number_of_executed_units|^Done ' "$build/$target.log" || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "== fuzzing found nothing"
