#!/usr/bin/env bash
# The install and package tests on a build that is already configured:
#   tests/package/run.sh BUILD_DIR
# installs into a temporary prefix, then builds the Debian package from the same
# build, installs it with dpkg, runs it and removes it again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: tests/package/run.sh BUILD_DIR}" && pwd)
targets=(slopster slopster_docs)
# (The target list is read whole: grep -q stopping early would break cmake's pipe.)
help=$(cmake --build "$build" --target help)
grep -q 'slopster-board' <<<"$help" && targets+=(slopster-board)
cmake --build "$build" --target "${targets[@]}" >/dev/null
"$here/install.sh" "$build"
"$here/deb.sh" "$build"
