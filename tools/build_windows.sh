#!/usr/bin/env bash
# Cross-compiles opengl32.dll with MinGW-w64 and checks that it is a 64-bit DLL exporting
# exactly the generated export list. Build folder: build/windows (or $VORN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
build=${VORN_BUILD_DIR:-$root/build/windows}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" "${launcher[@]}"
cmake --build "$build" -j "${VORN_JOBS:-$(nproc)}"
python3 "$root/tools/check_exports.py" --list "$build/generated/exports/exports.txt" \
        --dll "$build/tarsine/targets/libgl-gdi/opengl32.dll" \
        --objdump x86_64-w64-mingw32-objdump
