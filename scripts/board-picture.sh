#!/usr/bin/env bash
# Draws the README's pictures of the live board again: the browser tests of the board's
# pages (Debian's Chromium through tests/browser/probe.js) save them as they check
# them: the phone page in the middle of a derby of 25 groups (board-phone.png, 390x844)
# and an entrant's page of it (board-entrant.png), a group's bracket (board-bracket.png,
# the whole page at 390 px) and the projector view (board-show.png, 1920x1080) of a
# derby of two groups, each written to disk; and the projector of a 25-group derby at a
# place page (board-show-award.png) and at a standings screen
# (board-show-standings.png). An optional argument names the build
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh test
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON >/dev/null
fi
ninja -C "$build" slopster-board tests/test_board >/dev/null
mkdir -p docs/pictures
BOARD_PICTURES="$(pwd)/docs/pictures" \
  "$build/tests/test_board" --gtest_filter='BoardInABrowser.*:HallInABrowser.*:ProjectorInABrowser.*' --gtest_brief=1
for p in board-phone board-entrant board-bracket board-show board-show-award board-show-standings; do
  echo "docs/pictures/$p.png: $(stat -c %s docs/pictures/$p.png) bytes"
done
