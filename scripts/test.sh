#!/usr/bin/env bash
# Builds slopster and runs every test: the plain Release build a packager types, with
# GCC and with clang; a GCC build (warnings are errors) and its test suites; a clang build
# with AddressSanitizer and UndefinedBehaviorSanitizer (its objects also carry the fuzzer
# instrumentation, so the same build runs the test suites again and then fuzzes every
# reader of outside input for a bounded time); then the install and package tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

echo "== the plain build, warnings not fatal, test libraries hidden"
tests/build/plain.sh

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSLOPSTER_WERROR=ON -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the live board under load (200 clients, 30 s of soak derbies)"
scripts/board-load.sh build

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DSLOPSTER_WERROR=ON -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON -DSLOPSTER_SANITIZE=ON -DSLOPSTER_FUZZ=ON >/dev/null
ninja -C build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz every reader of outside input (short run)"
FUZZ_BUILD=build-asan scripts/fuzz.sh 10

echo "== install into a prefix and as a Debian package"
tests/package/run.sh build

echo "== all tests passed"
