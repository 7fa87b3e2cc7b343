#!/usr/bin/env bash
# The first build a packager or a newcomer types, from a clean build folder with the
# warnings option left off:
#   cmake -S . -B DIR -DCMAKE_BUILD_TYPE=Release && cmake --build DIR
# once with GCC on a machine that has no optional library at all (the default
# generator), once with clang where only GoogleTest is missing (Ninja). The libraries
# are hidden, not removed: an empty PKG_CONFIG_LIBDIR hides the pkg-config modules,
# an empty CMAKE_FIND_ROOT_PATH every other package, header and library CMake looks
# for, CMAKE_DISABLE_FIND_PACKAGE_GTest GoogleTest alone. Both must configure with a
# one-line notice for what is left out, build the program and the benchmarks, and run
# the program.
#   tests/build/plain.sh [gcc|clang]...   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$(pwd)
. tests/package/common.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/no-modules"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

plain_build() {
  local name=$1 cc=$2 cxx=$3 build="$work/$1" out="$work/$1.log"; shift 3
  local envs=() hide=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  hide=("$@")
  echo "== plain Release build: $name"
  if ! env "${envs[@]}" CC="$cc" CXX="$cxx" cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
         "${hide[@]}" >"$out" 2>&1; then
    cat "$out" >&2
    fail "$name: the plain configure failed"
  fi
  local notices
  notices=$(grep -c 'slopster: without the tests' "$out" || true)
  [ "$notices" -eq 1 ] || { cat "$out" >&2; fail "$name: expected one notice that the tests are left out, saw $notices"; }
  ! grep -q -- '-Werror' "$build/compile_commands.json" || fail "$name: warnings are errors without SLOPSTER_WERROR"
  if ! cmake --build "$build" >>"$out" 2>&1; then
    tail -n 60 "$out" >&2
    fail "$name: the plain build failed"
  fi
  local f
  for f in slopster bench/timing_accuracy bench/counting_loop; do
    [ -x "$build/$f" ] || fail "$name: the plain build made no $f"
  done
  ! ls "$build"/tests/test_* >/dev/null 2>&1 || fail "$name: test programs were built without their libraries"
  # The live board needs Boost and nlohmann-json: left out with its notice where every
  # library is hidden, built where only GoogleTest is.
  if [ "$name" = gcc ]; then
    [ ! -e "$build/slopster-board" ] || fail "$name: slopster-board was built without its libraries"
    grep -q 'slopster: without the live board' "$out" || { cat "$out" >&2; fail "$name: no notice that the board is left out"; }
  else
    [ -x "$build/slopster-board" ] || fail "$name: the plain build made no slopster-board"
  fi
  check_program "$build/slopster" "$(project_version "$build")"
  # The standard library's headers are not ours to fix: an optimized build warns from
  # them only where the build's warning set is wrong.
  ! grep -E 'include/c\+\+/[0-9]+/.*warning:' "$out" >&2 || fail "$name: warnings from the standard library's headers"
  echo "$name: built; compiler warnings: $(grep -c "warning:" "$out" || true); optional parts left out: $(grep -c "slopster: without" "$out")"
}

compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(gcc clang)
for c in "${compilers[@]}"; do
  case $c in
    gcc) plain_build gcc gcc g++ -u CMAKE_GENERATOR PKG_CONFIG_LIBDIR="$work/no-modules" -- \
           -DCMAKE_FIND_ROOT_PATH="$work/no-modules" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
           -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY ;;
    clang) plain_build clang clang clang++ CMAKE_GENERATOR=Ninja -- -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ;;
    *) echo "usage: tests/build/plain.sh [gcc|clang]..." >&2; exit 2 ;;
  esac
done
echo "plain build test passed: ${compilers[*]}"
