#!/usr/bin/env bash
# The board's connections under a crowd (bench/board_crowd, the figures of the README):
# 1000 live streams from 1000 addresses beside 30 phones behind one address for 60
# seconds, the same with room for only 36 more (a board started with 1100 descriptors), and
# 30 addresses with 32 connections each pipelining 200 requests they never read for 20
# seconds while a phone asks for its page every 100 ms.
#   scripts/board-crowd.sh [BUILD_DIR] [SECONDS]
# A build directory that does not exist yet is configured optimised (RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-load}
seconds=${2:-60}
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/deps.sh test
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON >/dev/null
fi
ninja -C "$build" slopster-board bench/board_crowd >/dev/null
crowd="$build/bench/board_crowd"
"$crowd" "$build/slopster-board" streams --seconds="$seconds"
"$crowd" "$build/slopster-board" streams --seconds="$seconds" --descriptors=1100
"$crowd" "$build/slopster-board" flood --seconds=$((seconds / 3 > 5 ? seconds / 3 : 5))
