#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing slopster.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev libasound2-dev tmux
          clang libclang-rt-14-dev cups cups-client cups-bsd dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
