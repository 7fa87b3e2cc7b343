#!/usr/bin/env bash
# The checks that need more than CTest: a short bounded fuzz run of every reader of
# outside input, and the install and package tests. Called by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz every reader of outside input (short run)"
  scripts/fuzz.sh
fi
if [ -x tests/package/run.sh ]; then
  echo "== install into a prefix and as a Debian package"
  tests/package/run.sh build
fi
