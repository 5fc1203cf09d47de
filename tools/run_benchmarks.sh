#!/usr/bin/env bash
# Builds the benchmark programs of bench/ in Release and runs each one, printing its figures.
# Build folder: build/bench (or $VORN_BUILD_DIR). Extra arguments go to every program
# (for example --benchmark_filter=...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
build=${VORN_BUILD_DIR:-$root/build/bench}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# bench/CMakeLists.txt holds one vorn_bench(<name> ...) line per benchmark program.
mapfile -t programs < <(sed -n 's/^vorn_bench(\([A-Za-z0-9_]*\).*/\1/p' "$root/bench/CMakeLists.txt")
if ((${#programs[@]} == 0)); then
  echo "no benchmark programs in bench/CMakeLists.txt" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build" -j "${VORN_JOBS:-$(nproc)}" --target "${programs[@]}"
for p in "${programs[@]}"; do
  echo "== $p =="
  "$build/bench/$p" "$@"
done
