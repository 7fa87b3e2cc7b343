#!/usr/bin/env bash
# Runs GoogleTest programs inside a real Linux kernel booted under QEMU:
#   tests/vm/boot.sh RESULTS_DIR [--file PATH]... [--lib SONAME]... -- 'PROGRAM ARGS'...
# Each PROGRAM (and each --file, such as the program the tests start) goes into an
# initramfs at the same path as here, with the libraries it loads (ldd) and the
# --lib libraries that are opened at run time; the guest loads configfs, gpio-sim,
# parport_pc and ppdev, runs the programs one after the other as root, and powers off.
# The console is kept in RESULTS_DIR/console.log and every test's output and result
# in RESULTS_DIR/<Suite.Name>.log and .result (OK, SKIPPED, FAILED or CRASHED), which
# tests/vm/result.sh reports one by one.
#
# When the guest cannot be had here (no QEMU, no kernel from tests/vm/prepare.sh), it
# leaves the reason in RESULTS_DIR/skipped and exits 0, so every test reports a skip.
set -Eeuo pipefail
# A step that fails says where, rather than ending the script without a word.
trap 'echo "FAIL: tests/vm/boot.sh stopped at line $LINENO (status $?)" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
results=${1:?usage: boot.sh RESULTS_DIR [--file PATH]... [--lib SONAME]... -- 'PROGRAM ARGS'...}
shift
files=() libs=() runs=()
while [ $# -gt 0 ]; do
  case $1 in
    --file) files+=("$2"); shift 2 ;;
    --lib) libs+=("$2"); shift 2 ;;
    --) shift; runs=("$@"); break ;;
    *) echo "boot.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ ${#runs[@]} -gt 0 ] || { echo "boot.sh: no program to run" >&2; exit 2; }

rm -rf "$results"
mkdir -p "$results"
skipped() {
  echo "$*" >"$results/skipped"
  echo "SKIP: $*"
  exit 0
}

command -v qemu-system-x86_64 >/dev/null || skipped "qemu-system-x86_64 is not installed (scripts/deps.sh test installs qemu-system-x86)"
busybox=$(command -v busybox || true)
# (No reader here stops before the end of its input: under pipefail the writer's
# broken pipe would end the script without a word.)
[ -n "$busybox" ] && file -L "$busybox" | grep 'statically linked' >/dev/null ||
  skipped "no static busybox for the guest (scripts/deps.sh test installs busybox-static)"
set +e
kernel=$("$here/prepare.sh" 2>"$results/prepare.log" | tail -1)
status=$?
set -e
if [ $status -eq 77 ]; then skipped "$(sed -n 's/^SKIP: //p' "$results/prepare.log" | tail -1)"; fi
[ $status -eq 0 ] || { cat "$results/prepare.log" >&2; echo "FAIL: tests/vm/prepare.sh failed" >&2; exit 1; }

# The initramfs: busybox, the modules, the programs at their own paths and their libraries.
stage="$results/initramfs"
mkdir -p "$stage"/{bin,dev,proc,sys,tmp,root,etc,modules}
cp "$busybox" "$stage/bin/busybox"
for applet in $("$busybox" --list); do
  [ -e "$stage/bin/$applet" ] || ln -s busybox "$stage/bin/$applet"
done
cp "$kernel"/*.ko "$stage/modules/"
echo 'root:x:0:0:root:/root:/bin/sh' >"$stage/etc/passwd"
echo 'nobody:x:65534:65534:nobody:/nonexistent:/bin/sh' >>"$stage/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$stage/etc/group"

put() {  # put PATH: the file at the same path, debugging symbols left out
  local dest="$stage$1"
  [ -e "$dest" ] && return 0
  mkdir -p "$(dirname "$dest")"
  cp -L "$1" "$dest"
  case $(file -L "$1") in *ELF*) strip --strip-debug "$dest" 2>/dev/null || true ;; esac
}
binaries=("${files[@]}")
for run in "${runs[@]}"; do binaries+=("${run%% *}"); done
for lib in "${libs[@]}"; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l && $0 ~ /x86-64/ && !found { print $NF; found = 1 }')
  [ -n "$path" ] || { echo "FAIL: the guest needs $lib, which this machine lacks" >&2; exit 1; }
  binaries+=("$path")
done
for b in "${binaries[@]}"; do
  [ -x "$b" ] || [ -f "$b" ] || { echo "FAIL: $b is not built" >&2; exit 1; }
  put "$b"
  for lib in $(ldd "$b" 2>/dev/null | grep -o '/[^ ]*'); do put "$lib"; done
done

{
  cat <<'EOF'
#!/bin/sh
export PATH=/bin LD_LIBRARY_PATH=/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu HOME=/root TMPDIR=/tmp
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts
mount -t devpts -o ptmxmode=0666 devpts /dev/pts
# The initramfs is a writable root already: /tmp stays a plain folder of it, since the
# test programs may be packed at their build paths under /tmp.
mkdir -p /tmp
chmod 1777 /tmp
for m in configfs gpio-sim parport parport_pc ppdev; do
  insmod /modules/$m.ko || echo "@@guest: cannot load $m"
done
mount -t configfs configfs /sys/kernel/config
echo "@@guest: kernel $(uname -r), $(nproc) cpus"
EOF
  for run in "${runs[@]}"; do
    echo "echo '@@guest-run BEGIN $run'"
    echo "cd /tmp && $run --gtest_color=no 2>&1; echo \"@@guest-run END \$?\""
  done
  echo 'echo "@@guest-done"'
  echo 'poweroff -f'
} >"$stage/init"
chmod 755 "$stage/init"
(cd "$stage" && find . | cpio -o -H newc --quiet) >"$results/initramfs.cpio"

start=$(date +%s%N)
set +e
timeout 600 qemu-system-x86_64 -accel tcg -smp 2 -m 1024 -nographic -no-reboot \
  -parallel null -kernel "$kernel/vmlinuz" -initrd "$results/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 quiet" </dev/null >"$results/console.raw" 2>&1
qemu=$?
set -e
tr -d '\r' <"$results/console.raw" >"$results/console.log"
rm -f "$results/console.raw" "$results/initramfs.cpio"
rm -rf "$stage"
ms=$((($(date +%s%N) - start) / 1000000))
seconds=$((ms / 1000)).$(printf '%03d' $((ms % 1000)))
echo "guest kernel $(basename "$kernel"): booted and ran ${#runs[@]} test programs in $seconds s (QEMU exit $qemu)"

# Each test's lines, from its RUN line to its result, and its result.
awk -v dir="$results" '
  function finish(result) { print result > (dir "/" current ".result"); close(dir "/" current ".result"); close(dir "/" current ".log"); current = "" }
  /^\[ RUN      \] / { current = $4; next }
  current != "" && /^\[       OK \] / && $4 == current { finish("OK"); next }
  current != "" && /^\[  SKIPPED \] / && $4 == current { print > (dir "/" current ".log"); finish("SKIPPED"); next }
  current != "" && /^\[  FAILED  \] / && $4 == current { finish("FAILED"); next }
  current != "" && /^@@guest-run END / { print "the test program ended during this test (exit " $4 ")" > (dir "/" current ".log"); finish("CRASHED"); next }
  current != "" { print > (dir "/" current ".log") }
' "$results/console.log"
grep -q '^@@guest-done' "$results/console.log" || {
  tail -40 "$results/console.log" >&2
  echo "FAIL: the guest did not finish its tests (QEMU exit $qemu); the console is in $results/console.log" >&2
  exit 1
}
