#!/usr/bin/env bash
# Draws the README's pictures again from the current code: builds the picture tool and
# writes docs/pictures/*.svg. An optional argument names the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" slopster-shots >/dev/null
mkdir -p docs/pictures
"$build/tools/slopster-shots" docs/pictures
echo "docs/pictures: $(cd docs/pictures && echo *.svg)"
