// Throughput of the per-format routines on a 64x64 tile: the tile caches' inner loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "pipe/format/u_format.h"

namespace {

void unpack_float(benchmark::State &state, pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    // 16 bytes a pixel is enough for any format of up to 128 bits. Narrower formats use just the
    // front of the buffer.
    std::vector<uint8_t> stored(64 * 64 * 16, 0x5A);
    std::vector<float> rgba(64 * 64 * 4);
    for (auto _ : state) {
        // Strides are in bytes. The float side takes 64 x 16 = 1024 a row; the stored side follows
        // the format, 64 x 2 = 128 for b5g6r5 and 64 x 8 = 512 for r16g16b16a16.
        d->unpack_rgba_float(rgba.data(), 64 * 16, stored.data(), 64 * (d->block_bits / 8), 64, 64);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}

void pack_float(benchmark::State &state, pipe_format f) {
    const util_format_desc *d = util_format_get_desc(f);
    std::vector<uint8_t> stored(64 * 64 * 16);
    // 0.37 lies inside 0..1, so the normalized formats can represent it without clamping.
    std::vector<float> rgba(64 * 64 * 4, 0.37f);
    for (auto _ : state) {
        d->pack_rgba_float(stored.data(), 64 * (d->block_bits / 8), rgba.data(), 64 * 16, 64, 64);
        benchmark::DoNotOptimize(stored.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}

// The second argument just labels the run; the third is the format the function receives. The
// descriptor comes from that value, so the label has to be kept in step by hand.
BENCHMARK_CAPTURE(unpack_float, b8g8r8a8_unorm, PIPE_FORMAT_B8G8R8A8_UNORM);
BENCHMARK_CAPTURE(pack_float, b8g8r8a8_unorm, PIPE_FORMAT_B8G8R8A8_UNORM);
BENCHMARK_CAPTURE(unpack_float, b5g6r5_unorm, PIPE_FORMAT_B5G6R5_UNORM);
BENCHMARK_CAPTURE(pack_float, b5g6r5_unorm, PIPE_FORMAT_B5G6R5_UNORM);
BENCHMARK_CAPTURE(unpack_float, r16g16b16a16_float, PIPE_FORMAT_R16G16B16A16_FLOAT);
BENCHMARK_CAPTURE(pack_float, r8g8b8a8_srgb, PIPE_FORMAT_R8G8B8A8_SRGB);

}  // namespace

BENCHMARK_MAIN();
