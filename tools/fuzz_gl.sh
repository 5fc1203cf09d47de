#!/usr/bin/env bash
# Calls every GL entry point with random and hostile arguments on live compatibility, core and
# ES contexts under the address, leak and undefined-behaviour sanitizers, for a fixed time (or
# a fixed number of calls) per context kind and seed. A sanitizer finding, crash or hang fails
# the run; calls that accepted a negative size without an error are listed at the end of each run.
# Usage: tools/fuzz_gl.sh [seconds per context kind, default 60] [first seed, default 1] [seeds, default 1]
#                         [calls per context kind: replaces the time when given]
# Seeds run one after another, or $VORN_FUZZ_JOBS at a time.
# Reproduce a failing run with: build/fuzz-gl/tools/fuzz_gl (or $VORN_BUILD_DIR/tools/fuzz_gl) --seed S --seconds N --trace
# (or --calls N): swaps and fresh contexts follow the call count, so the trace repeats the run.
set -euo pipefail
seconds=${1:-60}
seed=${2:-1}
runs=${3:-1}
calls=${4:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
# A sanitizer build folder of its own, or $VORN_BUILD_DIR (the tests' build/asan has the same flags).
build=${VORN_BUILD_DIR:-$root/build/fuzz-gl}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=ON \
    -DVORN_BUILD_BENCH=OFF > /dev/null
fi
cmake --build "$build" -j"${VORN_JOBS:-3}" --target fuzz_gl
# Huge requests must fail as GL_OUT_OF_MEMORY, not abort; the run's memory stays bounded.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:hard_rss_limit_mb=6000:max_allocation_size_mb=2048
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The time and call budgets are per context kind and a run covers every kind one after another,
# so the hang limit scales with the fuzzer's own count of kinds: twice the run's length (a call
# under way at a kind's deadline still finishes, and the sanitizers slow set-up) plus start-up.
kinds=$("$build/tools/fuzz_gl" --kinds)
if (( calls > 0 )); then
  budget=(--calls "$calls")
  limit=$(( kinds * calls / 50 + 300 ))  # a generous bound: fuzzing makes thousands of calls a second
else
  budget=(--seconds "$seconds")
  limit=$(( kinds * seconds * 2 + 300 ))
fi
run_seed() {
  timeout "$limit" "$build/tools/fuzz_gl" "${budget[@]}" --seed "$1" || { echo "fuzz_gl: seed $1 failed" >&2; return 1; }
}
jobs=${VORN_FUZZ_JOBS:-1}
failed=0
pids=()
for (( s = seed; s < seed + runs; ++s )); do
  run_seed "$s" & pids+=($!)
  if (( ${#pids[@]} >= jobs )); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
exit "$failed"
