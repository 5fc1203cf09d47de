#!/usr/bin/env bash
# Shows the library drawing: builds opengl32.dll and the demo (tools/demo) for Windows and runs
# the demo under Wine beside the DLL, in a private prefix on a private X server without GLX. It
# draws three scenes (fixed function, GLSL 3.30 in a core profile, OpenGL ES 3.0), prints each
# one's frames per second and leaves its last frame as a PNG file in the output folder.
#
#   tools/run_demo.sh [--out FOLDER] [--seconds S | --frames N] [--check]
#
# --out: the output folder (default demo-output/ in the repository root); the other arguments go
# to the demo. Installs the build tools, wine64 and xvfb where they are missing. Build folder:
# build/windows (or $VORN_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_BUILD_DIR:-$root/build/windows}
out=$root/demo-output
args=()
while (($#)); do
  if [[ $1 == --out ]]; then
    [[ $# -ge 2 && -n $2 ]] || { echo "run_demo.sh: --out wants a folder" >&2; exit 2; }
    out=$2
    shift 2
  else
    args+=("$1")
    shift
  fi
done
source "$root/tools/wine_session.sh"
wine_session_install
timeout 1800 "$root/tools/build_windows.sh"
timeout 900 cmake --build "$build" -j "${VORN_JOBS:-3}" --target vorn_demo
mkdir -p "$out"
out=$(cd "$out" && pwd)
wine_session_start
mkdir -p "$work/demo"
cp "$build/tarsine/targets/libgl-gdi/opengl32.dll" "$build/tools/vorn_demo.exe" "$work/demo/"
# The demo writes into the folder it runs in, which Wine sees as a drive path.
(cd "$out" && timeout "${VORN_DEMO_TIMEOUT:-900}" "$wine" "$work/demo/vorn_demo.exe" --out . "${args[@]}")
echo "The pictures are in $out:"
ls -1 "$out"/*.png
