#!/usr/bin/env bash
# Installs with apt-get what a fresh Debian machine lacks:
#   scripts/deps.sh run    what building and running the program and the live board
#                          need (scripts/run.sh builds both)
#   scripts/deps.sh test   that, and what the test command needs on top: clang and its
#                          sanitizer runtimes, GoogleTest, libvterm, tmux, the print
#                          server, make for the plain-build test, the package tools,
#                          setcap/getcap, and the headless browser that loads the live
#                          board, with Node.js and the browser driver (puppeteer-core,
#                          into tests/browser/)
set -euo pipefail
run=(cmake ninja-build g++ pkg-config libasound2-dev libgpiod-dev libboost-dev nlohmann-json3-dev zlib1g-dev
     libqrencode-dev)
test=(make clang libclang-rt-14-dev libgtest-dev libvterm-dev tmux
      cups cups-client cups-bsd dpkg-dev file lintian libcap2-bin chromium zbar-tools)
case ${1:-} in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/deps.sh run|test" >&2; exit 2 ;;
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
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The driver itself, at the version the lock file pins; it uses the installed Chromium
# and downloads no browser.
browser_dir="$(cd "$(dirname "$0")/../tests/browser" && pwd)"
if [ "$1" = test ] && [ ! -f "$browser_dir/node_modules/puppeteer-core/package.json" ]; then
  (cd "$browser_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
