#!/usr/bin/env bash
# Checks the tree's format against .clang-format first (failing with the names of the
# files that differ), then builds slopster and runs every test: the plain Release build
# a packager types, with GCC and with clang; a GCC build (warnings are errors) and its test suites; a clang build
# with AddressSanitizer and UndefinedBehaviorSanitizer (its objects also carry the fuzzer
# instrumentation, so the same build runs the test suites again and then fuzzes every
# reader of outside input for a bounded time); then the install and package tests. The
# GCC build's suites include the tests inside a real kernel under QEMU (tests/vm), whose
# guest kernel is fetched and built first, once per machine. Last, a cross build for
# 64-bit ARM boards runs its suites under qemu-aarch64 and makes its own package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
# Each step says when it began, in seconds since the command started.
step() { echo "== $* [at ${SECONDS} s]"; }

step "the format: every C and C++ file as .clang-format lays it out"
scripts/format-check.sh

step "the plain build, warnings not fatal, test libraries hidden"
# GCC only: clang builds everything again below (the sanitizer build, warnings as
# errors); `tests/build/plain.sh clang` makes its plain build by hand.
tests/build/plain.sh gcc

step "the guest kernel for the kernel tests (fetched through apt and built once per machine, then cached)"
tests/vm/prepare.sh >/dev/null || [ $? -eq 77 ]  # 77: none here, the kernel tests skip with the reason

step "build and test"
# Line tables only (-g1): a failure's backtrace names its lines, and the build is
# quicker than with full debugging information.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
      -DSLOPSTER_WERROR=ON -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON >/dev/null
ninja -C build
# The ARM cross build goes on meanwhile at the lowest priority: the suites below spend
# much of their time waiting (for terminals, the browser, heats timed by the clock),
# and the build takes only the processor time they leave.
scripts/deps.sh arm64
# Without debugging information: only its tests' answers are wanted.
cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE= \
      -DSLOPSTER_WERROR=ON -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON >/dev/null
# The end-to-end suites are left out: they need a terminal, tmux, the print spooler and
# a browser around the program.
nice -n 19 ninja -C build-arm64 slopster slopster-board slopster_docs slopster-shots \
  $(ninja -C build-arm64 -t targets all | sed -n 's/^\(test_[a-z]*\): phony$/\1/p' | grep -vx 'test_e2e\|test_guest') \
  >build-arm64/build.log 2>&1 &
arm_build=$!
ctest --test-dir build --output-on-failure -j "$jobs"

step "the live board under load (200 clients, 30 s of soak derbies)"
scripts/board-load.sh build

step "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
      -DSLOPSTER_WERROR=ON -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON -DSLOPSTER_SANITIZE=ON -DSLOPSTER_FUZZ=ON >/dev/null
# What its suites and the fuzzing run: the programs, the test and fuzz programs. The
# benchmarks (timing under a sanitizer measures the sanitizer), the board's load driver
# and the guest's tests (kept out of a sanitizer build) are left unbuilt.
ninja -C build-asan slopster slopster-board slopster-shots \
  $(ninja -C build-asan -t targets all | sed -n 's/^\(test_[a-z0-9]*\|fuzz_[a-z]*\): phony$/\1/p' | grep -vx 'test_guest')
# The board's page tests in the browser (its layout, its liveness) ran above; here the
# board's own code under the sanitizers is driven by its unit, hostile and end-to-end
# tests. Twice as many at a time as there are processors: most of these suites wait
# (for a terminal, a heat timed by the clock, a disk flush) far more than they compute,
# and one at a time per processor leaves them idle for over half the time.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$((2 * jobs))" -LE browser

step "fuzz every reader of outside input (short run)"
FUZZ_BUILD=build-asan scripts/fuzz.sh 6

step "install into a prefix and as a Debian package"
tests/package/run.sh build

step "cross build for 64-bit ARM boards: its suites under qemu-aarch64 (no terminal or spooler), its package"
if ! wait "$arm_build"; then
  tail -n 60 build-arm64/build.log >&2
  echo "the ARM cross build failed" >&2
  exit 1
fi
file build-arm64/slopster
# Left out too: the tests labelled `native`, which run only on this machine's own
# processor (tests/CMakeLists.txt says which and why; they ran natively above), and the
# page tests (`browser`), which drive this machine's browser. Twice as many at a time as
# processors, as above: the emulated suites too wait on flushes and clocks.
ctest --test-dir build-arm64 --output-on-failure -j "$((2 * jobs))" -LE 'e2e|native|browser'
tests/package/cross-deb.sh build-arm64

step "all tests passed"
