#!/usr/bin/env bash
# The live board's load run: 200 clients, each from an address of its own, polling the
# board and holding an /events stream for 30 seconds of derbies while the soak derby
# races again and again in the board's data directory, in turns with derbies without the
# board; one more address opens a crowd of idle connections meanwhile. Prints the
# requests served, the latency percentiles, how soon each saved heat reached every
# stream, what the crowd kept and the soak's times (the figures of the README). Then a
# short turn of each crowd of scripts/board-crowd.sh: 1000 streams beside 30 phones
# behind one address, and a flood of pipelined requests nobody reads.
#   scripts/board-load.sh [BUILD_DIR] [board_load options]
# A build directory that does not exist yet is configured optimised (RelWithDebInfo);
# the test command passes its own Debug build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-load}
shift || true
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/deps.sh test
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOPSTER_TESTS=ON -DSLOPSTER_BOARD=ON >/dev/null
fi
ninja -C "$build" slopster-board tests/test_soak tests/board_load bench/board_crowd >/dev/null
"$build/tests/board_load" "$build/slopster-board" "$build/tests/test_soak" --clients=200 --seconds=30 "$@"
"$build/bench/board_crowd" "$build/slopster-board" streams --seconds=3
"$build/bench/board_crowd" "$build/slopster-board" flood --seconds=3
