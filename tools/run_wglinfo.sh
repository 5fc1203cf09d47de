#!/usr/bin/env bash
# Installs what is needed, builds the host library and runs wglinfo on it.
# Build folder: build/host (or $VORN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
build=${VORN_BUILD_DIR:-$root/build/host}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build "$build" -j "${VORN_JOBS:-$(nproc)}" --target wglinfo
"$build/tools/wglinfo" "$@"
