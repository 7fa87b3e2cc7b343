#!/usr/bin/env bash
# Builds slopster and starts it (on the simulated track unless told otherwise).
# Any arguments go to the program: scripts/run.sh --track=script:demo.txt MYDERBY
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLOPSTER_TESTS=OFF >/dev/null
ninja -C build-run slopster >/dev/null
exec build-run/slopster "$@"
