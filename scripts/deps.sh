#!/usr/bin/env bash
# Installs with apt-get what a fresh Debian machine lacks:
#   scripts/deps.sh run    what building and running the program and the live board
#                          need (scripts/run.sh builds both)
#   scripts/deps.sh test   that, and what the test command needs on top: clang, its
#                          sanitizer runtimes and clang-format, GoogleTest, libvterm,
#                          tmux, the print server, make for the plain-build test, the
#                          package tools, setcap/getcap, the headless browser that
#                          loads the live board with Node.js and the browser driver
#                          (puppeteer-core, into tests/browser/), a QR code reader, and
#                          what the kernel tests boot: QEMU, a static busybox and cpio
#                          for the guest's initramfs (the guest kernel itself is
#                          fetched by tests/vm/prepare.sh, once per machine)
#   scripts/deps.sh arm64  the cross build for 64-bit ARM boards: the cross compiler,
#                          qemu-aarch64 for its tests, and through multiarch (the arm64
#                          architecture is added when missing) the arm64 libraries it
#                          builds against
set -euo pipefail
run=(cmake ninja-build g++ pkg-config libasound2-dev libgpiod-dev libboost-dev nlohmann-json3-dev zlib1g-dev
     libqrencode-dev)
test=(make clang clang-format libclang-rt-14-dev libgtest-dev libvterm-dev tmux
      cups cups-client cups-bsd dpkg-dev file lintian libcap2-bin chromium zbar-tools
      qemu-system-x86 busybox-static cpio)
arm64=(g++-aarch64-linux-gnu qemu-user-static nlohmann-json3-dev
       libasound2-dev:arm64 libgpiod-dev:arm64 libgtest-dev:arm64 libvterm-dev:arm64 libboost-dev:arm64
       zlib1g-dev:arm64 libqrencode-dev:arm64)
case ${1:-} in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  arm64) packages=("${arm64[@]}") ;;
  *) echo "usage: scripts/deps.sh run|test|arm64" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser driver runs on Node.js; one installed outside the package system will do.
if [ "$1" = test ] && ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if [ "$1" = arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The driver itself, at the version the lock file pins; it uses the installed Chromium
# and downloads no browser.
browser_dir="$(cd "$(dirname "$0")/../tests/browser" && pwd)"
if [ "$1" = test ] && [ ! -f "$browser_dir/node_modules/puppeteer-core/package.json" ]; then
  (cd "$browser_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
