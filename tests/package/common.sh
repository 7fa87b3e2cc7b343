# Shared by the package tests: failing with a reason, and the checks that the manual
# page agrees with the program it came with.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The project version the build was configured with.
project_version() {
  local v
  v=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
  [ -n "$v" ] || fail "no project version in $1/CMakeCache.txt"
  echo "$v"
}

# The source directory the build was configured from.
source_dir() {
  local d
  d=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt")
  [ -d "$d" ] || fail "no source directory in $1/CMakeCache.txt"
  echo "$d"
}

# check_program PROGRAM VERSION: it answers --version and --help as a user sees them.
check_program() {
  local program=$1 version=$2 out
  out=$("$program" --version) || fail "$program --version failed"
  [ "$out" = "slopster $version" ] || fail "$program --version printed '$out', not 'slopster $version'"
  out=$("$program" --help) || fail "$program --help failed"
  case $out in "Usage: slopster "*) ;; *) fail "$program --help printed no usage: $out" ;; esac
}

# manual_text PAGE TITLE VERSION: the page's source, once it is found compressed, titled
# for this version, and rendered by man without a warning.
manual_text() {
  local page=$1 title=$2 version=$3 text warnings
  [ -f "$page" ] || fail "no manual page at $page"
  text=$(gzip -dc "$page") || fail "$page is not compressed with gzip"
  grep -q "^\.TH $title 1 .*\"slopster $version\"" <<<"$text" || fail "$page is not the page of version $version"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show $page"
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  fi
  printf '%s\n' "$text"
}

# check_manual PAGE PROGRAM VERSION: the page (compressed) is the one for this version,
# renders without warnings, and documents exactly the options --help lists.
check_manual() {
  local page=$1 program=$2 version=$3 help opt text
  text=$(manual_text "$page" SLOPSTER "$version")
  help=$("$program" --help)
  for opt in $(grep -o -- '--[a-z]\+' <<<"$help" | sort -u); do
    grep -qF -- "\\-\\-${opt#--}" <<<"$text" || fail "--help lists $opt, the manual page does not"
  done
  for opt in $(grep -o -- '\\-\\-[a-z]\+' <<<"$text" | sed 's/\\-\\-/--/' | sort -u); do
    grep -q -- "$opt\b" <<<"$help" || fail "the manual page documents $opt, --help does not"
  done
  for word in DATADIR /M; do
    grep -qF -- "$word" <<<"$help" || fail "--help does not mention $word"
    grep -qF -- "$word" <<<"$text" || fail "the manual page does not mention $word"
  done
}

# True when the build made the live board (an optional part).
has_board() { [ -x "$1/slopster-board" ]; }

# check_board PROGRAM VERSION PAGE: the board answers --version and --help, and its
# compressed manual page is the one of this version and documents its options.
check_board() {
  local program=$1 version=$2 page=$3 out text opt
  out=$("$program" --version) || fail "$program --version failed"
  [ "$out" = "slopster-board $version" ] || fail "$program --version printed '$out'"
  out=$("$program" --help) || fail "$program --help failed"
  case $out in "Usage: slopster-board "*) ;; *) fail "$program --help printed no usage: $out" ;; esac
  text=$(manual_text "$page" SLOPSTER-BOARD "$version")
  for opt in $(grep -o -- '--[a-z]\+' <<<"$out" | sort -u); do
    grep -qF -- "\\-\\-${opt#--}" <<<"$text" || fail "slopster-board --help lists $opt, its manual page does not"
  done
  grep -qF "derby.json" <<<"$text" || fail "the board's manual page does not document derby.json"
}
