#!/usr/bin/env bash
# Checks every C and C++ file of the tree against .clang-format, and fails naming each
# file whose layout differs from what clang-format makes of it (`clang-format -i FILE`
# puts one right). The files are those git knows or would add (ignored ones left out);
# outside a git checkout, those under the source folders.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "format check: $format not found (scripts/deps.sh test installs it)" >&2
  exit 1
fi
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    [ -f "$f" ] && files+=("$f")
  done < <(git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
else
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find src tests bench tools -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0)
fi
[ ${#files[@]} -gt 0 ] || exit 0
# One run for all: clang-format names each place it would change, file first.
if report=$("$format" --dry-run --Werror "${files[@]}" 2>&1); then
  exit 0
fi
differ=$(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: \(error\|warning\): code should be clang-formatted.*/\1/p' |
  sort -u)
if [ -z "$differ" ]; then
  # A failure that names no place to change: clang-format itself could not run.
  printf '%s\n' "$report" >&2
  echo "format check: $format failed" >&2
  exit 1
fi
echo "format check: these files differ from .clang-format (clang-format -i fixes them):" >&2
printf '%s\n' "$differ" | sed 's/^/  /' >&2
exit 1
