#!/usr/bin/env bash
# Fuzzes the shading-language front end with libFuzzer (clang, address and undefined-behaviour
# sanitizers), seeded with the test corpus: first the preprocessor and parser, then the whole
# compile, each for a fixed time. Not part of CI.
# Usage: tools/fuzz_glsl.sh [seconds per target, default 60]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORN_SANITIZE=ON -DVORN_FUZZ=ON \
  -DVORN_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -Wno-ignored-attributes" > /dev/null
cmake --build "$build" -j"${VORN_JOBS:-3}" --target glsl_fuzz_preprocess glsl_fuzz_compile
for target in glsl_fuzz_preprocess glsl_fuzz_compile; do
  work=$build/fuzz-corpus/$target
  mkdir -p "$work"
  cp "$root"/tests/glsl/corpus/* "$work"/
  "$build/tests/glsl/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work"
done
