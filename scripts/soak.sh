#!/usr/bin/env bash
# The soak run: a full derby of 25 groups of 16 entrants on the script track through
# the real race code and the results file, once in an optimised build and once with
# AddressSanitizer and UndefinedBehaviorSanitizer (leaks included). Prints the heats,
# the seconds and the peak memory of each run: the figures of the README's
# performance section.
set -euo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run() {
  local build=$1; shift
  cmake -S . -B "$build" -G Ninja -DSLOPSTER_TESTS=ON "$@" >/dev/null
  if [ ! -d "$build/tests/CMakeFiles/test_soak.dir" ]; then
    echo "test_soak is not built: tests/CMakeLists.txt lacks 'soak' in its list of test areas" >&2
    exit 1
  fi
  ninja -C "$build" tests/test_soak >/dev/null
  echo "== $build"
  "$build/tests/test_soak" --gtest_brief=1 | grep -E '^soak:|FAILED' || { echo "soak failed in $build" >&2; exit 1; }
}
run build-soak -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build-soak-asan -DCMAKE_BUILD_TYPE=Debug -DSLOPSTER_SANITIZE=ON
