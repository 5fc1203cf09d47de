#!/usr/bin/env bash
# Calls every GL entry point with random and hostile arguments on live compatibility, core and
# ES contexts under the address, leak and undefined-behaviour sanitizers, for a fixed time per
# context kind and seed. Not part of CI. A sanitizer finding, crash or hang fails the run; calls
# that accepted a negative size without an error are listed at the end of each run.
# Usage: tools/fuzz_gl.sh [seconds per context kind, default 60] [first seed, default 1] [seeds, default 1]
# Reproduce a failing run with: build/fuzz-gl/tools/fuzz_gl --seed S --seconds N --trace
set -euo pipefail
seconds=${1:-60}
seed=${2:-1}
runs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz-gl
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON \
  -DVORN_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j"${VORN_JOBS:-3}" --target fuzz_gl
# Huge requests must fail as GL_OUT_OF_MEMORY, not abort; the run's memory stays bounded.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:hard_rss_limit_mb=6000:max_allocation_size_mb=2048
export UBSAN_OPTIONS=print_stacktrace=1
limit=$(( seconds * 4 + 120 ))
for (( s = seed; s < seed + runs; ++s )); do
  timeout "$limit" "$build/tools/fuzz_gl" --seconds "$seconds" --seed "$s"
done
