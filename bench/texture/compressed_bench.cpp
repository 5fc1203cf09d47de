// Compressed texture throughput at 1024 x 1024 through the heap-memory test driver: block
// uploads with glCompressedTexSubImage2D beside a memcpy of the same bytes, and uploads that
// the store encodes (DXT1, BC7), in bytes per second of the client data.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "../../tests/vorn/main/test_driver.h"
#include "vorn/main/compressed_teximage.h"
#include "vorn/main/context.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_object.h"

namespace {

constexpr GLsizei N = 1024;
constexpr size_t kDxt1Bytes = size_t(N / 4) * (N / 4) * 8;

// A current context with one bound 1024 x 1024 texture of the given compressed format. The
// S3TC formats are turned on as if the codec library were present, so that the DXT1 image is
// stored as DXT1; the compression step itself is that library's.
struct bench_context {
    gl_context_record *ctx;
    explicit bench_context(GLenum internal_format) {
        ctx = test_create_context();
        ctx->extensions.EXT_texture_compression_s3tc = 1;
        ctx->have_dxtn_library = 1;
        _vorn_make_current(ctx, nullptr, nullptr);
        _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        _vorn_BindTexture(GL_TEXTURE_2D, 1);
        _vorn_TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), N, N, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
    }
    ~bench_context() {
        _vorn_make_current(nullptr, nullptr, nullptr);
        _vorn_destroy_context(ctx);
    }
};

std::vector<uint8_t> filled(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + 7);
    return v;
}

void memcpy_dxt1_bytes(benchmark::State &state) {
    std::vector<uint8_t> src = filled(kDxt1Bytes), dst(kDxt1Bytes);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDxt1Bytes));
}

void compressed_sub_image_dxt1(benchmark::State &state) {
    bench_context b(GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    std::vector<uint8_t> blocks = filled(kDxt1Bytes);
    for (auto _ : state) {
        _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, N, N, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                      static_cast<GLsizei>(kDxt1Bytes), blocks.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDxt1Bytes));
}

// RGBA client rows into an encoded format: staging conversion plus the encoder.
void encoding_sub_image(benchmark::State &state, GLenum internal_format) {
    bench_context b(internal_format);
    std::vector<uint8_t> src = filled(size_t(N) * N * 4);
    for (auto _ : state) {
        _vorn_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, N, N, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * N * N * 4);
}

BENCHMARK(memcpy_dxt1_bytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(compressed_sub_image_dxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(encoding_sub_image, rgba_to_dxt1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(encoding_sub_image, rgba_to_bc7, GL_COMPRESSED_RGBA_BPTC_UNORM)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
