#!/usr/bin/env bash
# The guest kernel for the kernel tests, made once per machine:
#   tests/vm/prepare.sh
# fetches Debian's kernel image, its headers and the kernel source through apt, builds
# the gpio-sim chip as a module against those headers (Debian's kernels lack it), and
# keeps the kernel, the modules the guest loads and the built module in a cache outside
# the source tree: $SLOPSTER_VM_CACHE, else /var/cache/slopster-vm where it may be
# written, else ~/.cache/slopster-vm. A cache made once is used again without the
# network, by every clone and build on the machine.
#
# Prints the directory holding the ready kernel on its last line. Exits 77 with the
# reason when the kernel cannot be had here (no archive, no headers for it, no build
# tools), so the kernel tests skip rather than fail; any other failure is an error.
set -euo pipefail

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

cache_root() {
  if [ -n "${SLOPSTER_VM_CACHE:-}" ]; then
    echo "$SLOPSTER_VM_CACHE"
  elif mkdir -p /var/cache/slopster-vm 2>/dev/null && [ -w /var/cache/slopster-vm ]; then
    echo /var/cache/slopster-vm
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/slopster-vm"
  fi
}

root=$(cache_root)
mkdir -p "$root"
# One preparation at a time: the test command and a ctest run may both ask.
exec 9>"$root/.lock"
flock 9

# A kernel made before is used as it is: no network needed.
if [ -f "$root/current" ]; then
  dir="$root/$(cat "$root/current")"
  if [ -f "$dir/ready" ]; then
    echo "$dir"
    exit 0
  fi
fi

for tool in apt-get apt-cache dpkg-deb tar xz make gcc; do
  command -v "$tool" >/dev/null || skip "$tool is not installed, so the guest kernel cannot be made"
done

# The kernel Debian's amd64 flavour points at now, e.g. 6.1.0-59-amd64.
image=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | sed -n 1p)
[ -n "$image" ] || skip "the package lists name no linux-image-amd64 kernel (apt-get update?)"
version=${image#linux-image-}
abi=${version%-amd64}
work="$root/$version.tmp"
dir="$root/$version"
rm -rf "$work"
mkdir -p "$work/debs"
echo "guest kernel: fetching $version and its sources through apt into $root" >&2

fetch() {
  (cd "$work/debs" && apt-get download -q "$@" >"$work/fetch.log" 2>&1)
}
source_package=$(apt-cache show "$image" 2>/dev/null | sed -n 's/^Source: \(linux\S*\).*/\1/p' | sed -n 1p)
upstream=$(apt-cache show "$image" 2>/dev/null | sed -n 's/^Version: //p' | sed -n 1p)
[ -n "$upstream" ] || skip "apt knows no version of $image"
series=$(sed 's/^\([0-9]*\.[0-9]*\).*/\1/' <<<"$abi")
packages=("$image" "linux-headers-$version" "linux-headers-$abi-common" "linux-kbuild-$series=$upstream"
          "linux-source-$series=$upstream")
if ! fetch "${packages[@]}"; then
  # Stale package lists name versions the archive no longer has: read them again once.
  if apt-get update -qq >/dev/null 2>&1 && fetch "${packages[@]}"; then
    :
  else
    tail -3 "$work/fetch.log" >&2
    rm -rf "$work"
    skip "the kernel packages for $version cannot be fetched from the package archive (${source_package:-linux} $upstream)"
  fi
fi

# The headers: the three packages extracted side by side, so their relative links
# (scripts, tools) hold; the one absolute include is pointed into the cache.
mkdir -p "$work/root"
for deb in "$work"/debs/linux-headers-*.deb "$work"/debs/linux-kbuild-*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done
headers="$work/root/usr/src/linux-headers-$version"
[ -f "$headers/Makefile" ] || { rm -rf "$work"; skip "the headers of $version have no Makefile"; }
sed -i "s|^include /usr/src/|include $work/root/usr/src/|" "$headers/Makefile"

# The kernel and the modules the guest loads from the image.
mkdir -p "$work/image" "$work/kernel"
dpkg-deb --fsys-tarfile "$work"/debs/linux-image-*.deb |
  tar -x -C "$work/image" --wildcards './boot/vmlinuz-*' '*/configfs.ko' '*/parport.ko' '*/parport_pc.ko' '*/ppdev.ko'
cp "$work/image/boot/vmlinuz-$version" "$work/kernel/vmlinuz"
find "$work/image" -name '*.ko' -exec cp {} "$work/kernel/" \;
for m in configfs parport parport_pc ppdev; do
  [ -f "$work/kernel/$m.ko" ] || { rm -rf "$work"; skip "the kernel image $version has no $m.ko"; }
done

# gpio-sim and the interrupt simulator it needs, both absent from Debian's kernels,
# from the kernel's own source, linked into one module. The interrupt simulator calls a
# function the kernel does not export to modules; the exported one does the same.
mkdir -p "$work/module"
dpkg-deb --fsys-tarfile "$work"/debs/linux-source-*.deb |
  tar -xO "./usr/src/linux-source-$series.tar.xz" |
  tar -xJ -C "$work/module" --strip-components=1 --wildcards \
    '*/drivers/gpio/gpio-sim.c' '*/drivers/gpio/gpiolib.h' '*/kernel/irq/irq_sim.c'
src="$work/module"
mv "$src/drivers/gpio/gpio-sim.c" "$src/sim.c"
mv "$src/drivers/gpio/gpiolib.h" "$src/kernel/irq/irq_sim.c" "$src/"
grep -q 'handle_simple_irq(irq_to_desc(irqnum))' "$src/irq_sim.c" ||
  { rm -rf "$work"; skip "irq_sim.c of $version is not the one this build knows"; }
sed -i 's/handle_simple_irq(irq_to_desc(irqnum))/generic_handle_irq_safe(irqnum)/' "$src/irq_sim.c"
printf 'obj-m := gpio-sim.o\ngpio-sim-y := sim.o irq_sim.o\n' >"$src/Kbuild"
if ! make -C "$headers" M="$src" modules >"$work/module.log" 2>&1; then
  tail -20 "$work/module.log" >&2
  echo "FAIL: the gpio-sim module does not build against the headers of $version" >&2
  exit 1
fi
cp "$src/gpio-sim.ko" "$work/kernel/"

# Only the kernel, the modules and a note of where they came from are kept.
rm -rf "$dir"
mv "$work/kernel" "$dir"
echo "$image $upstream; gpio-sim built from linux-source-$series $upstream" >"$dir/origin"
rm -rf "$work"
touch "$dir/ready"
echo "$version" >"$root/current"
echo "guest kernel: $(cat "$dir/origin")" >&2
echo "$dir"
