#!/usr/bin/env bash
# Draws the README's picture of the live board again: runs the end-to-end test of the
# board beside a real derby, whose headless browser saves its screenshot (taken once the
# first group has its places) as docs/pictures/board.png. An optional argument names
# the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh test
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON >/dev/null
fi
ninja -C "$build" slopster slopster-board tests/e2e/test_e2e >/dev/null
mkdir -p docs/pictures
BOARD_SCREENSHOT="$(pwd)/docs/pictures/board.png" \
  "$build/tests/e2e/test_e2e" --gtest_filter='BoardEndToEnd.*' --gtest_brief=1
echo "docs/pictures/board.png: $(stat -c %s docs/pictures/board.png) bytes"
