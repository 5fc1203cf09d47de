// Texture upload, read-back and mipmap throughput at 1024 x 1024 through the heap-memory test
// driver, in bytes per second of the texels moved, beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "../../tests/vorn/main/test_driver.h"
#include "vorn/main/context.h"
#include "vorn/main/mipmap.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_object.h"

namespace {

constexpr GLsizei N = 1024;

// A current context with one bound 1024 x 1024 RGBA8 texture.
struct bench_context {
    gl_context_record *ctx;
    // The GL entry points below take no context argument and act on the current one, so the
    // context must be made current before the first of them runs.
    bench_context() {
        ctx = test_create_context();
        _vorn_make_current(ctx, nullptr, nullptr);
        _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        _vorn_BindTexture(GL_TEXTURE_2D, 1);
        // A null pixel pointer sizes the level but leaves its contents undefined; sub_image then
        // replaces texels in storage that already exists.
        _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, N, N, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    ~bench_context() {
        // Detached first, so that the thread is not left with a destroyed context as its current
        // one.
        _vorn_make_current(nullptr, nullptr, nullptr);
        _vorn_destroy_context(ctx);
    }
};

void memcpy_baseline(benchmark::State &state) {
    std::vector<uint8_t> src(size_t(N) * N * 4, 0x5A), dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * N * N * 4);
}

// bpp must agree with format (4 for GL_RGBA, 3 for GL_RGB), since it alone sizes the buffer the
// upload reads.
void sub_image(benchmark::State &state, GLenum format, int bpp) {
    bench_context b;
    std::vector<uint8_t> src(size_t(N) * N * bpp);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 31 + 7);
    for (auto _ : state) {
        _vorn_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, N, N, format, GL_UNSIGNED_BYTE, src.data());
        benchmark::ClobberMemory();
    }
    // Counts four stored bytes per texel whatever bpp is: a GL_RGB upload reads 3,145,728 client
    // bytes but reports 4,194,304, so equal rates mean equal texels per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * N * N * 4);
}

void get_image(benchmark::State &state) {
    bench_context b;
    // Rows of 4096 bytes are a multiple of every pack alignment GL allows (1, 2, 4, 8), so N * N *
    // 4 bytes suffice without setting the pack state.
    std::vector<uint8_t> dst(size_t(N) * N * 4);
    for (auto _ : state) {
        _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * N * N * 4);
}

void generate_mipmap(benchmark::State &state) {
    bench_context b;
    for (auto _ : state) {
        _vorn_GenerateMipmap(GL_TEXTURE_2D);
        benchmark::ClobberMemory();
    }
    // The base level is read once per call.
    state.SetBytesProcessed(int64_t(state.iterations()) * N * N * 4);
}

BENCHMARK(memcpy_baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sub_image, rgba8_copy, GL_RGBA, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(sub_image, rgb_to_rgba8, GL_RGB, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(get_image)->Unit(benchmark::kMicrosecond);
BENCHMARK(generate_mipmap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
