#!/usr/bin/env bash
# Runs the Windows build for real: the clear-and-swap program, then the end-to-end suite
# (tests/e2e), each loading opengl32.dll from its own folder under Wine, with only this DLL as
# opengl32, in a private prefix on a private X server without GLX. Arguments go to the suite
# (--area NAME, --case TEXT, --list). Builds with tools/build_windows.sh first (build/windows,
# or $VORN_BUILD_DIR). Needs Debian's wine64 and xvfb (installed here when missing). Every step
# has a timeout; the suite's failures fail the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$root/build/windows}
source "$root/tools/wine_session.sh"
wine_session_install
timeout 1800 "$root/tools/build_windows.sh"
timeout 900 cmake --build "$build" -j "${VORN_JOBS:-3}" --target wine_clear_test e2e_suite
wine_session_start
# Each program in a folder of its own, beside its own copy of the DLL.
mkdir -p "$work/clear" "$work/e2e"
cp "$build/tarsine/targets/libgl-gdi/opengl32.dll" "$build/tools/wine_clear_test.exe" "$work/clear/"
cp "$build/tarsine/targets/libgl-gdi/opengl32.dll" "$build/tests/e2e/e2e_suite.exe" "$work/e2e/"
echo "== clear and swap =="
timeout 120 "$wine" "$work/clear/wine_clear_test.exe"
echo "== end-to-end suite =="
timeout "${VORN_E2E_TIMEOUT:-1200}" "$wine" "$work/e2e/e2e_suite.exe" "$@"
