#!/usr/bin/env bash
# Runs the Windows build for real: the clear-and-swap program loads opengl32.dll from its
# own folder under Wine, with only this DLL as opengl32 and an X server without GLX.
# Builds with tools/build_windows.sh first (build/windows, or $VORN_BUILD_DIR).
# Needs Debian's wine64 and xvfb (installed here when missing). Every step has a timeout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$root/build/windows}
export PATH="$PATH:/usr/lib/wine"
if ! command -v wine64 >/dev/null || ! command -v Xvfb >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wine64 xvfb
fi
timeout 1800 "$root/tools/build_windows.sh"
timeout 600 cmake --build "$build" -j "${VORN_JOBS:-3}" --target wine_clear_test
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/tarsine/targets/libgl-gdi/opengl32.dll" "$build/tools/wine_clear_test.exe" "$work/"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x600x24 -extension GLX -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
wine=$(command -v wine64)
export DISPLAY=$display WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="opengl32=n;mscoree,mshtml="
timeout 180 "$wine" wineboot --init >/dev/null 2>&1 || true
timeout 120 "$wine" "$work/wine_clear_test.exe"
