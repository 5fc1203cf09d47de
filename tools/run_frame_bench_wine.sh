#!/usr/bin/env bash
# Runs the frame benchmark through the DLL: frame_bench.exe beside opengl32.dll under Wine, in a
# private prefix on a private X server, as tools/run_e2e_wine.sh runs the suite. Arguments go
# to the benchmark (--scene TEXT, --target window|fbo, --seconds S, --frames N). Builds
# build/windows (or $VORN_BUILD_DIR) first. VORN_BENCH_CPU=N pins the run to processor N;
# VORN_BENCH_DLL=path runs another build's opengl32.dll beside the same program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$root/build/windows}
export PATH="$PATH:/usr/lib/wine"
timeout 1800 "$root/tools/build_windows.sh"
timeout 900 cmake --build "$build" -j "${VORN_JOBS:-3}" --target frame_bench
source "$root/tools/wine_session.sh"
wine_session_start
mkdir -p "$work/bench"
cp "${VORN_BENCH_DLL:-$build/tarsine/targets/libgl-gdi/opengl32.dll}" "$work/bench/opengl32.dll"
cp "$build/bench/frame/frame_bench.exe" "$work/bench/"
pin=()
[ -n "${VORN_BENCH_CPU:-}" ] && pin=(taskset -c "$VORN_BENCH_CPU")
timeout "${VORN_BENCH_TIMEOUT:-1800}" "${pin[@]}" "$wine" "$work/bench/frame_bench.exe" "$@"
