#!/usr/bin/env bash
# Checks a Debian package with lintian, for the package tests:
#   tests/package/lintian.sh DEB
# An error fails the check; warnings and notes are shown, not fatal.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
deb=${1:?usage: lintian.sh DEB}
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh test installs it)"
# lintian exits non-zero on an error.
lintian_out=$(lintian --fail-on error --info "$deb" 2>&1) \
  || { echo "$lintian_out" >&2; fail "lintian reports errors in $(basename "$deb")"; }
lintian_out=$(grep -v "running with root privileges" <<<"$lintian_out" || true)
if [ -z "$lintian_out" ]; then echo "lintian: no errors or warnings"; else echo "lintian: $lintian_out"; fi
