#!/usr/bin/env bash
# The Debian package of a cross build (64-bit ARM, cmake/aarch64-linux-gnu.cmake):
#   tests/package/cross-deb.sh BUILD_DIR
# built with CPack, named and marked for its architecture, holding programs for that
# processor that depend on the packages of the libraries they are linked with, checked
# by lintian (an error fails the test, warnings are shown), and its programs run in the
# emulator straight out of the package. It cannot be installed on this machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$(cd "${1:?usage: cross-deb.sh BUILD_DIR}" && pwd)
version=$(project_version "$build")
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$arch" ] || fail "$build is no cross build: its package has no architecture of its own"
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null) || fail "dpkg knows no architecture $arch"
emulator=$(sed -n 's/^SLOPSTER_QEMU_AARCH64:[A-Z]*=//p' "$build/CMakeCache.txt")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
targets=(slopster slopster_docs)
help=$(cmake --build "$build" --target help)
grep -q 'slopster-board' <<<"$help" && targets+=(slopster-board)
cmake --build "$build" --target "${targets[@]}" >/dev/null
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; fail "cpack could not build the package"; }
deb="$out/slopster_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack made no slopster_${version}_${arch}.deb: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
grep -q 'libgpiod2' <<<"$(field Recommends)" || fail "Recommends lacks libgpiod2: '$(field Recommends)'"
! grep -q 'libgpiod\|libasound' <<<"$(field Depends)" || fail "Depends names a library the program only loads: '$(field Depends)'"

mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
programs=("$out/root/usr/bin/slopster")
has_board "$build" && programs+=("$out/root/usr/bin/slopster-board")
depend_names=$(tr ',' '\n' <<<"$(field Depends)" | awk '{ print $1 }')
for p in "${programs[@]}"; do
  [ -f "$p" ] || fail "the package lacks ${p#"$out/root"}"
  what=$(file -b "$p")
  case $what in *"ARM aarch64"*) ;; *) fail "${p#"$out/root"} is not for 64-bit ARM: $what" ;; esac
  echo "${p#"$out/root"}: $what"
  # Every library it is linked with comes from a package it depends on.
  for lib in $(readelf -d "$p" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    path=""
    for d in "/lib/$triplet" "/usr/lib/$triplet"; do [ -e "$d/$lib" ] && path="$d/$lib" && break; done
    [ -n "$path" ] || fail "${p#"$out/root"} needs $lib, which no installed $arch package has"
    owner=$(dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p' || true)
    [ -n "$owner" ] || owner=$(dpkg -S "${path#/usr}" "/usr${path}" 2>/dev/null | sed -n '1s/:.*//p' || true)
    [ -n "$owner" ] || fail "no package owns $path"
    grep -qxF "$owner" <<<"$depend_names" || fail "${p#"$out/root"} needs $lib from $owner; Depends is '$(field Depends)'"
  done
done
for f in usr/share/man/man1/slopster.1.gz usr/share/doc/slopster/copyright usr/share/doc/slopster/changelog.gz; do
  [ -f "$out/root/$f" ] || fail "the package lacks /$f"
done

"$here/lintian.sh" "$deb"

# The packaged programs answer as the built ones do, in the emulator.
if [ -n "$emulator" ] && [ -x "$emulator" ]; then
  out_version=$("$emulator" "$out/root/usr/bin/slopster" --version) || fail "the packaged slopster does not run"
  [ "$out_version" = "slopster $version" ] || fail "the packaged slopster says '$out_version'"
  if has_board "$build"; then
    out_version=$("$emulator" "$out/root/usr/bin/slopster-board" --version) || fail "the packaged slopster-board does not run"
    [ "$out_version" = "slopster-board $version" ] || fail "the packaged slopster-board says '$out_version'"
  fi
fi
echo "package test passed: $(basename "$deb")"
