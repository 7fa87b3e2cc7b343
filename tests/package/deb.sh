#!/usr/bin/env bash
# The Debian package: built with CPack from the same build, its fields checked,
# checked by lintian (an error fails the test, warnings are shown), installed with
# dpkg -i, run, and removed with dpkg -r leaving nothing behind.
# Needs root (or sudo) and a machine where slopster is not installed yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$(cd "${1:?usage: deb.sh BUILD_DIR}" && pwd)
version=$(project_version "$build")
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

before=$(dpkg-query -W -f='${Status}' slopster 2>/dev/null || true)
if [[ $before == *"ok installed"* ]]; then
  fail "slopster is already installed on this machine; remove it (dpkg -r slopster) to run this test"
fi

out=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 0 ] || "${as_root[@]}" dpkg -r slopster >/dev/null 2>&1 || true
  rm -rf "$out"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$out"/slopster_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single slopster_*.deb in $out"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "slopster_${version}_${arch}.deb" ] || fail "the package is called $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = slopster ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Section)" = misc ] || fail "Section is '$(field Section)', not misc"
depends=$(field Depends)
depend_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
# Every library the program is linked with comes from a package it depends on.
programs=("$build/slopster")
has_board "$build" && programs+=("$build/slopster-board")
for lib in $(for p in "${programs[@]}"; do readelf -d "$p"; done | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u); do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l && !found { print $NF; found = 1 }')
  [ -n "$path" ] || fail "the program needs $lib, which this machine lacks"
  owner=""
  for p in "$path" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$p" 2>/dev/null | sed -n '1s/:.*//p' || true)
    [ -z "$owner" ] || break
  done
  [ -n "$owner" ] || fail "no package owns $path"
  grep -qxF "$owner" <<<"$depend_names" || fail "the program needs $lib from $owner; Depends is '$depends'"
done
# Sound is loaded when there is a sound library: the package runs without it.
! grep -q 'libasound' <<<"$depends" || fail "Depends names ALSA, which is only recommended: '$depends'"
grep -q 'libasound2' <<<"$(field Recommends)" || fail "Recommends lacks libasound2: '$(field Recommends)'"
# So is the GPIO library, for the GPIO track only.
! grep -q 'libgpiod' <<<"$depends" || fail "Depends names libgpiod, which is only recommended: '$depends'"
grep -q 'libgpiod2' <<<"$(field Recommends)" || fail "Recommends lacks libgpiod2: '$(field Recommends)'"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/slopster ./usr/share/man/man1/slopster.1.gz ./usr/share/doc/slopster/README.md \
         ./usr/share/doc/slopster/copyright ./usr/share/doc/slopster/changelog.gz; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
if has_board "$build"; then
  for f in ./usr/bin/slopster-board ./usr/share/man/man1/slopster-board.1.gz; do
    grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
  done
fi
# Maintainer scripts keep the modes Debian requires, whatever their source files had.
mkdir "$out/control"
dpkg-deb -e "$deb" "$out/control"
for f in "$out"/control/*; do
  case $(basename "$f") in
    preinst | postinst | prerm | postrm | config) want=755 ;;
    *) want=644 ;;
  esac
  [ "$(stat -c %a "$f")" = "$want" ] || fail "control file $(basename "$f") has mode $(stat -c %a "$f"), not $want"
done

"$here/lintian.sh" "$deb"

"${as_root[@]}" dpkg -i "$deb" >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log" >&2; fail "dpkg -i failed"; }
installed=1
# The package's own files (its directories are shared with other packages).
files=$(dpkg -L slopster | while read -r f; do [ ! -f "$f" ] || echo "$f"; done)
[ -n "$files" ] || fail "dpkg -L lists no files"
program=$(command -v slopster) || fail "slopster is not on the PATH after dpkg -i"
[ "$program" = /usr/bin/slopster ] || fail "slopster runs from $program, not /usr/bin"
check_program slopster "$version"
if command -v man >/dev/null && man -w slopster >/dev/null 2>&1; then
  page=$(man -w slopster)
  [ "$page" = /usr/share/man/man1/slopster.1.gz ] || fail "man -w finds $page"
fi
check_manual /usr/share/man/man1/slopster.1.gz slopster "$version"
if has_board "$build"; then
  [ "$(command -v slopster-board)" = /usr/bin/slopster-board ] || fail "slopster-board is not in /usr/bin"
  check_board slopster-board "$version" /usr/share/man/man1/slopster-board.1.gz
fi

# The postinst grants the timing loops' capability, so an ordinary user's program runs
# them at nice -20. A file capability puts the program in the C library's secure-
# execution mode (TMPDIR and the like ignored): as an ordinary user, the installed
# program still reaches nice -20, plays its tunes, prints to a file printer and saves
# its lists and heats, through the end-to-end tests pointed at it.
command -v getcap >/dev/null || fail "getcap is not installed (scripts/deps.sh test installs libcap2-bin)"
caps=$(getcap /usr/bin/slopster)
grep -q 'cap_sys_nice[=+]ep' <<<"$caps" || fail "the installed program lacks cap_sys_nice: '$caps'"
cmake --build "$build" --target test_e2e >"$out/e2e-build.log" 2>&1 \
  || { cat "$out/e2e-build.log" >&2; fail "the end-to-end tests could not be built in $build"; }
chmod 755 "$out"
if ! "${as_root[@]}" setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$out" SLOPSTER_E2E_BINARY=/usr/bin/slopster SLOPSTER_E2E_RAISED=yes \
    "$build/tests/e2e/test_e2e" \
    --gtest_filter='PriorityEndToEnd.*:SoundEndToEnd.*:PrintEndToEnd.*:RaceEndToEnd.*:EditorOnTerminal.*' \
    >"$out/e2e.log" 2>&1; then
  cat "$out/e2e.log" >&2
  fail "the installed program with its capability failed the end-to-end tests as an ordinary user"
fi
for suite in PriorityEndToEnd SoundEndToEnd PrintEndToEnd RaceEndToEnd EditorOnTerminal; do
  grep -q "^\[       OK \] $suite\." "$out/e2e.log" || { cat "$out/e2e.log" >&2; fail "$suite did not run"; }
done
echo "installed program: $caps; plays, prints, saves and times raised as an ordinary user"

"${as_root[@]}" dpkg -r slopster >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log" >&2; fail "dpkg -r failed"; }
installed=0
status=$(dpkg-query -W -f='${Status}' slopster 2>/dev/null || true)
case $status in "" | *not-installed*) ;; *) fail "after dpkg -r the package is '$status'" ;; esac
while read -r f; do
  [ ! -e "$f" ] || fail "dpkg -r left $f"
done <<<"$files"
[ ! -e /usr/share/doc/slopster ] || fail "dpkg -r left /usr/share/doc/slopster"
! command -v slopster >/dev/null || fail "slopster still runs from $(command -v slopster)"
echo "package test passed: $(basename "$deb") installed, run and removed"
