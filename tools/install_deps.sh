#!/usr/bin/env bash
# Installs the build tools the project needs on Debian, where they are missing.
set -euo pipefail
packages=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev libbenchmark-dev khronos-api
          g++-mingw-w64-x86-64-posix ccache bison flex glslang-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
