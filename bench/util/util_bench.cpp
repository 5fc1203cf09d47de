// Costs of the foundation utilities on their hot paths: half floats and open hashing.
#include <benchmark/benchmark.h>

#include <vector>

#include "util/half_float.h"
#include "util/open_hash.h"

namespace {

void BM_HalfFromFloat(benchmark::State &state) {
    std::vector<float> in(4096);
    // Inputs run from -700 to about 815 and none comes nearer to zero than about 0.04, so all
    // convert to normal halves, with no overflow or subnormal results.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i) * 0.37f - 700.0f;
    std::vector<uint16_t> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) out[i] = util_half_from_float(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_HalfFromFloat);

void BM_FloatFromHalf(benchmark::State &state) {
    std::vector<uint16_t> in(4096);
    // The largest pattern is 4095 * 13 = 53235, which fits 16 bits. The steps cross zero,
    // subnormals, normals, NaNs (from 31746) and negative values, so the special cases are timed
    // too.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 13);
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) out[i] = util_float_from_half(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_FloatFromHalf);

// Keys are integers carried in pointers and never dereferenced; the cut to 32 bits loses nothing
// for the small keys used here.
uint32_t identity(const void *k) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k)); }
bool same(const void *a, const void *b) { return a == b; }

// An object-name table: small integer keys, identity hash, lookups of present names.
void BM_OpenHashNameLookup(benchmark::State &state) {
    const uintptr_t n = static_cast<uintptr_t>(state.range(0));
    open_hash_table *t = open_hash_table_create(nullptr, identity, same);
    for (uintptr_t k = 2; k < n + 2; ++k)
        open_hash_table_insert(t, reinterpret_cast<const void *>(k), nullptr);
    uintptr_t k = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(open_hash_table_search(t, reinterpret_cast<const void *>(k)));
        // Cycles through the inserted keys in order, so every search hits: with n = 100 the keys
        // are 2 to 101, and 102 wraps to 2.
        if (++k == n + 2) k = 2;
    }
    open_hash_table_destroy(t, nullptr);
}
BENCHMARK(BM_OpenHashNameLookup)->Arg(100)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
