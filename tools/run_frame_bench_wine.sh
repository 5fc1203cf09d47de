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
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bench"
cp "${VORN_BENCH_DLL:-$build/tarsine/targets/libgl-gdi/opengl32.dll}" "$work/bench/opengl32.dll"
cp "$build/bench/frame/frame_bench.exe" "$work/bench/"
for _ in $(seq 1 50); do
  display=$((100 + RANDOM % 800))
  [ -e "/tmp/.X${display}-lock" ] || break
done
Xvfb ":$display" -screen 0 1280x1024x24 -extension GLX -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
wine=$(command -v wine64)
export DISPLAY=:$display WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="opengl32=n;mscoree,mshtml="
timeout 180 "$wine" wineboot --init >/dev/null 2>&1 || true
pin=()
[ -n "${VORN_BENCH_CPU:-}" ] && pin=(taskset -c "$VORN_BENCH_CPU")
timeout "${VORN_BENCH_TIMEOUT:-1800}" "${pin[@]}" "$wine" "$work/bench/frame_bench.exe" "$@"
