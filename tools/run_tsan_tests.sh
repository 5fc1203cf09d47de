#!/usr/bin/env bash
# Builds the host tree with ThreadSanitizer and runs every test under CTest; any data race
# reported fails its test (TSan's exit code). Build folder: build/tsan (or $VORN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$root/build/tsan}
jobs=${VORN_JOBS:-$(nproc)}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DVORN_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build "$build" -j "$jobs"
cd "$build"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --output-on-failure -j "$jobs" --timeout 1800
