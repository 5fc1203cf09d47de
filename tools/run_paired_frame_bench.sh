#!/usr/bin/env bash
# Runs two builds of the frame benchmark side by side at the same moments, each build on one of two
# processors and then swapped, and prints the second's figures as ratios to the first's
# (tools/paired_frame_bench.py). A build is a host frame_bench program or an opengl32.dll (run by
# the frame_bench.exe beside it, else build/windows's) under Wine in a private session.
#   tools/run_paired_frame_bench.sh build/release/bench/frame/frame_bench \
#       build/windows/tarsine/targets/libgl-gdi/opengl32.dll [--cpus 8,9] [--rounds 3] [--scene ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export PATH="$PATH:/usr/lib/wine"
source "$root/tools/wine_session.sh"
wine_session_start
python3 "$root/tools/paired_frame_bench.py" --wine "$wine" --work "$work" "$@"
