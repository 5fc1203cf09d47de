#!/usr/bin/env bash
# Runs the shader-size benchmark through the DLL: glsl_sizes_bench.exe beside opengl32.dll under
# Wine, in a private prefix on a private X server, as tools/run_frame_bench_wine.sh runs the
# frame benchmark. Arguments go to the benchmark (--shape TEXT). Builds build/windows (or
# $VORN_BUILD_DIR) first; VORN_BENCH_DLL=path runs another build's opengl32.dll beside the
# same program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$root/build/windows}
export PATH="$PATH:/usr/lib/wine"
timeout 1800 "$root/tools/build_windows.sh"
timeout 900 cmake --build "$build" -j "${VORN_JOBS:-3}" --target glsl_sizes_bench
source "$root/tools/wine_session.sh"
wine_session_start
mkdir -p "$work/bench"
cp "${VORN_BENCH_DLL:-$build/tarsine/targets/libgl-gdi/opengl32.dll}" "$work/bench/opengl32.dll"
cp "$build/bench/glsl/glsl_sizes_bench.exe" "$work/bench/"
timeout "${VORN_BENCH_TIMEOUT:-3600}" "$wine" "$work/bench/glsl_sizes_bench.exe" "$@"
