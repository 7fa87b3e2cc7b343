#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program, its manual page and the
# README land where a Linux user looks for them, and the installed program runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$(cd "${1:?usage: install.sh BUILD_DIR}" && pwd)
version=$(project_version "$build")

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

[ -x "$prefix/bin/slopster" ] || fail "no program at $prefix/bin/slopster"
[ -f "$prefix/share/doc/slopster/README.md" ] || fail "no README at $prefix/share/doc/slopster"
cmp -s "$prefix/share/doc/slopster/README.md" "$(source_dir "$build")/README.md" || fail "the installed README is not the project's"
check_program "$prefix/bin/slopster" "$version"
check_manual "$prefix/share/man/man1/slopster.1.gz" "$prefix/bin/slopster" "$version"
doc=$prefix/share/doc/slopster
[ -s "$doc/copyright" ] || fail "no copyright file at $doc"
gzip -dc "$doc/changelog.gz" | head -n 1 | grep -qF "slopster ($version)" \
  || fail "the changelog's latest entry is not version $version: $(gzip -dc "$doc/changelog.gz" | head -n 1)"

board=()
if has_board "$build"; then
  [ -x "$prefix/bin/slopster-board" ] || fail "no board at $prefix/bin/slopster-board"
  check_board "$prefix/bin/slopster-board" "$version" "$prefix/share/man/man1/slopster-board.1.gz"
  board=(-e ./bin/slopster-board -e ./share/man/man1/slopster-board.1.gz)
fi

# Nothing else: a stray file in the prefix would also go into the package.
unexpected=$(cd "$prefix" && find . -type f | sort | grep -vxF "${board[@]}" -e ./bin/slopster \
  -e ./share/man/man1/slopster.1.gz -e ./share/doc/slopster/README.md \
  -e ./share/doc/slopster/copyright -e ./share/doc/slopster/changelog.gz || true)
[ -z "$unexpected" ] || fail "cmake --install also installed: $unexpected"
echo "install test passed: slopster $version in a temporary prefix"
