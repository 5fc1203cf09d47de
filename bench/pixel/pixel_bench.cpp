// Throughput of the image converter on a 1024 x 768 image, in pixels per second, beside a
// memcpy of the same source bytes measured in the same run.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "../../tests/vorn/main/test_driver.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/image_convert.h"
#include "vorn/main/readpix.h"
#include "vorn/main/shared.h"

namespace {

// Times CPU image conversion at one fixed image size in three ways: a direct call of the format
// converter, a plain memcpy as reference, and a read through the generic read-pixels path. The
// buffers are filled before the timed loop and reused by all its iterations, so allocation is not
// measured. Rates count pixels as items and source bytes as bytes, which makes the results
// comparable with the memcpy. The read-pixels case reaches its heap memory through two driver
// hooks that have to be installed before the loop runs.
constexpr size_t W = 1024, H = 768;

// The array-format value is cast to int32_t so that it fits the same parameter as the named
// VORN_FORMAT values.
int32_t raw_rgba_float() { return static_cast<int32_t>(_vorn_format_array_format_of(VORN_FORMAT_RGBA_FLOAT32)); }

// The bytes per pixel must agree with the formats, because buffer sizes and strides are computed
// from them alone. For B5G6R5 with 2 bytes, a source row is 2048 bytes and the source 1572864.
void convert(benchmark::State &state, int32_t dst_format, uint32_t dst_bpp, int32_t src_format, uint32_t src_bpp) {
    std::vector<uint8_t> src(W * H * src_bpp);
    // The factor 37 is odd, so the truncated bytes 11, 48, 85 and so on run through all 256 values
    // before they repeat.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
    if (src_bpp == 16) {  // float sources hold values in 0..1
        float *f = reinterpret_cast<float *>(src.data());
        // The byte pattern is replaced here because read as floats it would give arbitrary values.
        // Index 0 gives 0.0 and index 250 gives 1.0.
        for (size_t i = 0; i < W * H * 4; ++i) f[i] = static_cast<float>(i % 251) / 250.0f;
    }
    std::vector<uint8_t> dst(W * H * dst_bpp);
    for (auto _ : state) {
        _vorn_convert_image_format(dst.data(), dst_format, W * dst_bpp, src.data(), src_format, W * src_bpp, W, H,
                                   nullptr);
        // This and the clobber make the written pixels count as observed, so the compiler cannot
        // drop the work.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    // Only the source side is counted: rgba8_to_float reports 4 bytes a pixel although it writes
    // 16.
    state.SetBytesProcessed(state.iterations() * W * H * src_bpp);
}

void memcpy_baseline(benchmark::State &state, size_t bpp) {
    std::vector<uint8_t> src(W * H * bpp, 0x5A), dst(W * H * bpp);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    state.SetBytesProcessed(state.iterations() * W * H * bpp);
}

BENCHMARK_CAPTURE(memcpy_baseline, rgba8_bytes, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(memcpy_baseline, rgba_float_bytes, 16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(convert, rgba8_to_bgra8, VORN_FORMAT_B8G8R8A8_UNORM, 4, VORN_FORMAT_R8G8B8A8_UNORM, 4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(convert, rgba8_to_float, raw_rgba_float(), 16, VORN_FORMAT_R8G8B8A8_UNORM, 4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(convert, float_to_rgba8, VORN_FORMAT_R8G8B8A8_UNORM, 4, raw_rgba_float(), 16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(convert, b5g6r5_to_rgba8, VORN_FORMAT_R8G8B8A8_UNORM, 4, VORN_FORMAT_B5G6R5_UNORM, 2)
    ->Unit(benchmark::kMicrosecond);

// A 1024 x 768 RGBA8 colour buffer in heap memory behind the renderbuffer mapping hooks.
struct heap_renderbuffer {
    // This must stay the first member, since map_region casts a pointer to it back to the whole
    // struct.
    gl_render_buffer rb{};
    std::vector<uint8_t> data;
};
// Ignores the region's size and access flags and points straight into the vector. With x = 2 and y
// = 1 the offset is 4096 + 8 = 4104 bytes.
void map_region(gl_context_record *, gl_render_buffer *rb, GLuint x, GLuint y, GLuint, GLuint, GLbitfield,
                GLubyte **out, GLint *stride) {
    auto *h = reinterpret_cast<heap_renderbuffer *>(rb);
    *stride = GLint(W * 4);
    *out = h->data.data() + size_t(y) * W * 4 + size_t(x) * 4;
}
// Mapping copies nothing, so there is nothing to write back or release.
void unmap_region(gl_context_record *, gl_render_buffer *) {}

void read_pixels(benchmark::State &state, GLenum format) {
    gl_context_record *ctx = test_create_context();
    ctx->driver.MapRenderbufferRegion = map_region;
    ctx->driver.UnmapRenderbufferRegion = unmap_region;
    // Rows of 4096 bytes are already a multiple of the alignment 4, so no padding is added and W *
    // H * 4 bytes hold the output. The references taken here are dropped after the loop, while the
    // context still exists.
    for (gl_pixel_packing *p : {&ctx->pack, &ctx->unpack, &ctx->default_packing}) {
        p->alignment = 4;
        _vorn_buffer_object_set_ref(ctx, &p->buffer_obj, ctx->shared->null_buffer_obj);
    }
    heap_renderbuffer color;
    color.rb.format = VORN_FORMAT_R8G8B8A8_UNORM;
    color.rb.base_format = GL_RGBA;
    color.data.assign(W * H * 4, 0x5A);
    gl_frame_buffer *fb = test_new_winsys_framebuffer(GLsizei(W), GLsizei(H), test_visual());
    fb->attachment[BUFFER_INDEX_BACK_LEFT] = {GL_RENDERBUFFER, 1, &color.rb};
    fb->color_read_renderbuffer = &color.rb;
    ctx->read_buffer = fb;
    std::vector<uint8_t> out(W * H * 4);
    for (auto _ : state) {
        _vorn_read_pixels_generic(ctx, 0, 0, GLsizei(W), GLsizei(H), format, GL_UNSIGNED_BYTE, &ctx->pack, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    state.SetBytesProcessed(state.iterations() * W * H * 4);
    // Cleared before the framebuffer is deleted, so that the context does not keep a pointer to
    // it.
    ctx->read_buffer = nullptr;
    fb->delete_fn(fb);
    for (gl_pixel_packing *p : {&ctx->pack, &ctx->unpack, &ctx->default_packing})
        _vorn_buffer_object_set_ref(ctx, &p->buffer_obj, nullptr);
    _vorn_destroy_context(ctx);
}

// GL_RGBA has the channel order of the stored buffer, while GL_BGRA needs red and blue exchanged
// for each pixel.
BENCHMARK_CAPTURE(read_pixels, plain_copy_rgba8, GLenum(GL_RGBA))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_pixels, rgba8_to_bgra, GLenum(GL_BGRA))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
