// Rastello through the pipe interface at 1024 x 768: colour+depth clear against memset of the
// same bytes, a full-screen flat quad, a textured bilinear quad with blending, and 100,000
// small depth-tested triangles. Shaders are built with ureg_builder.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "pipe/display/display_memory.h"
#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/zirc/zirc_ureg.h"

namespace {

// Renders through the pipe interface into an offscreen colour and depth buffer and times clears,
// full-screen quads and many small triangles, with a memset as reference. One fixture creates the
// driver, context, shaders and state objects, binds them once, and unbinds and frees them at the
// end. Its two flags choose between a flat and a textured, blended fragment stage and switch the
// depth test on. Vertices are given in pixel coordinates and passed as plain memory. Each timed
// iteration ends with a flush, so the work it triggers belongs to the measured time.
constexpr uint32_t W = 1024, H = 768;

// Position at byte 0 and attribute at byte 16 must match the vertex layout set up in bench_pipe,
// and sizeof(vtx), 32 bytes, is the stride used by draw.
struct vtx {
    float pos[4];
    float attr[4];
};

// Undoes the viewport transform, so that callers can work in pixels: x = 1024 becomes 1.0 here,
// and the viewport turns that into 1.0 * 512 + 512 = 1024. With w = 1 the perspective division
// changes nothing.
vtx at(float x, float y, float z, float s, float t) {
    return vtx{{x / (W / 2.0f) - 1.0f, y / (H / 2.0f) - 1.0f, z, 1.0f}, {s, t, 0.0f, 0.6f}};
}

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000. Using memcpy avoids
// reading a float through a pointer of another type.
uint32_t fbits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The first three members are initialised in the order they are declared, each from the one before
// it, so that order must not change. The objects created in the constructor are owned by this
// struct and released in its destructor.
struct bench_pipe {
    display_memory_ops *ops = display_memory_create();
    pipe_driver *driver = rastello_create_driver(&ops->base);
    pipe_context *pipe = driver->new_context(driver, nullptr);
    pipe_resource *color = nullptr, *depth = nullptr, *tex = nullptr;
    pipe_surface *cbuf = nullptr, *zsbuf = nullptr;
    pipe_sampler_view *view = nullptr;
    std::vector<void *> objects;  // raster, blend, dsa, sampler: freed with their hooks below
    void *vs = nullptr, *fs = nullptr, *layout = nullptr, *raster = nullptr, *blend = nullptr, *dsa = nullptr,
         *sampler = nullptr;

    // Fields not set here stay zero through the {} initialiser, while depth and array_size must be
    // 1 for a plain 2-D image.
    pipe_resource *resource(pipe_format f, uint32_t w, uint32_t h, uint32_t bind, pipe_texture_target target) {
        pipe_resource t{};
        t.target = target;
        t.format = f;
        t.width = w;
        t.height = h;
        t.depth = t.array_size = 1;
        t.bind = bind;
        return driver->new_resource(driver, &t);
    }
    pipe_surface *surface(pipe_resource *r) {
        pipe_surface t{};
        t.format = r->format;
        return pipe->new_surface(pipe, r, &t);
    }

    // textured: the fragment shader samples a 256 x 256 texture bilinearly and blends.
    bench_pipe(bool textured, bool depth_test) {
        color = resource(PIPE_FORMAT_B8G8R8A8_UNORM, W, H, PIPE_BIND_RENDER_TARGET, PIPE_TARGET_2D);
        depth = resource(PIPE_FORMAT_Z24_UNORM_S8_UINT, W, H, PIPE_BIND_DEPTH_STENCIL, PIPE_TARGET_2D);
        cbuf = surface(color);
        zsbuf = surface(depth);
        pipe_framebuffer_desc fb{};
        fb.width = W;
        fb.height = H;
        fb.nr_cbufs = 1;
        fb.cbufs[0] = cbuf;
        fb.zsbuf = zsbuf;
        pipe->set_render_targets(pipe, &fb);
        // Scale first, then translation. For z the pair 0.5 and 0.5 maps -1..1 to 0..1, so a
        // vertex with z = -0.5 gets depth 0.25.
        pipe_viewport_transform vp{{W / 2.0f, H / 2.0f, 0.5f}, {W / 2.0f, H / 2.0f, 0.5f}};
        pipe->set_viewport_transforms(pipe, 0, 1, &vp);
        pipe_raster_desc rd{};
        rd.flags = PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_DEPTH_CLIP;
        rd.point_size = 1;
        raster = pipe->new_raster_state(pipe, &rd);
        pipe->use_raster_state(pipe, raster);

        ureg_builder *b = ureg_builder_new(ZIRC_PROCESSOR_VERTEX, driver);
        ureg_MOV(b, ureg_declare_output(b, ZIRC_SEMANTIC_POSITION, 0, 0, 1), ureg_declare_vs_input(b, 0));
        // Generic output 0 carries the second attribute to the fragment shader, whose textured
        // variant declares an input with the same semantic and index.
        ureg_MOV(b, ureg_declare_output(b, ZIRC_SEMANTIC_GENERIC, 0, 0, 1), ureg_declare_vs_input(b, 1));
        ureg_put_end(b);
        // The call also frees the builder, so b must not be used after it.
        vs = ureg_make_shader_and_free(b, pipe, nullptr);
        pipe->use_vertex_shader(pipe, vs);

        ureg_builder *f = ureg_builder_new(ZIRC_PROCESSOR_FRAGMENT, driver);
        const ureg_dst_ref out = ureg_declare_output(f, ZIRC_SEMANTIC_COLOR, 0, 0, 1);
        if (textured) {
            const ureg_src_ref coord = ureg_declare_fs_input_simple(f, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_PERSPECTIVE);
            // Sampler and sampler view both use slot 0, the slot at which the texture and the
            // sampler state are bound further down.
            const ureg_src_ref samp = ureg_declare_sampler(f, 0);
            ureg_declare_sampler_view(f, 0, ZIRC_TEXTURE_2D, 3, 3, 3, 3);
            ureg_TEX(f, out, ZIRC_TEXTURE_2D, coord, samp);
        } else {
            // The flat variant declares no input, so the generic output of the vertex shader goes
            // unread.
            ureg_MOV(f, out, ureg_imm4f(f, 0.25f, 0.5f, 0.75f, 1.0f));
        }
        ureg_put_end(f);
        fs = ureg_make_shader_and_free(f, pipe, nullptr);
        pipe->use_fragment_shader(pipe, fs);

        const pipe_vertex_attribute attrs[2] = {{0, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT},
                                                {16, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT}};
        layout = pipe->new_vertex_layout(pipe, 2, attrs);
        pipe->use_vertex_layout(pipe, layout);

        pipe_blend_desc bd{};
        // The colour mask is set without blending too, because a zero mask would keep all four
        // channels from being written.
        uint32_t rt = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0xF);
        if (textured) {
            rt = pipe_bits_set(rt, PIPE_BLEND_RT_ENABLE, 1);
            rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_SRC, 3), PIPE_BLEND_RT_ALPHA_SRC, 3);
            rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_DST, 19), PIPE_BLEND_RT_ALPHA_DST, 19);
        }
        bd.rt[0] = rt;
        blend = pipe->new_blend_state(pipe, &bd);
        pipe->use_blend_state(pipe, blend);

        pipe_depth_stencil_alpha_desc dd{};
        // Without the flag the description stays zero and the depth test is off. With it, a pixel
        // passes only if its depth is strictly less than the stored one, and then replaces it.
        if (depth_test)
            dd.depth = pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_WRITEMASK, 1),
                                     PIPE_DEPTH_FUNC, PIPE_FUNC_LESS);
        dsa = pipe->new_depth_stencil_alpha_state(pipe, &dd);
        pipe->use_depth_stencil_alpha_state(pipe, dsa);

        if (textured) {
            tex = resource(PIPE_FORMAT_R8G8B8A8_UNORM, 256, 256, PIPE_BIND_SAMPLER_VIEW, PIPE_TARGET_2D);
            std::vector<uint32_t> texels(256 * 256);
            // The shift leaves 24 bits of the product, so the top byte is 0x80 for all texels. On
            // a little-endian machine that byte is alpha, about one half, which gives the blending
            // something to do. Texel 1 is 0x80000000 | 0x9E3779 = 0x809E3779.
            for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0x80000000u | (i * 2654435761u >> 8);
            const pipe_region box{0, 0, 0, 256, 256, 1};
            // 1024 is the row stride in bytes, 256 texels of 4 bytes; the box covers the whole
            // image.
            pipe->write_resource(pipe, tex, 0, PIPE_MAP_WRITE, &box, texels.data(), 1024, 0);
            pipe_sampler_view vt{};
            vt.target = PIPE_TARGET_2D;
            vt.format = tex->format;
            vt.swizzle = PIPE_SWIZZLE_IDENTITY;
            view = pipe->new_sampler_view(pipe, tex, &vt);
            pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, 0, 1, &view);
            pipe_sampler_desc sd{};
            // Mipmapping is off, as only level 0 of the texture is filled.
            sd.word = pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_SAMPLER_MIN_FILTER, 1), PIPE_SAMPLER_MAG_FILTER, 1),
                                    PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_NONE);
            // With normalised coordinates, 1.0 spans all 256 texels whatever the texture's size.
            sd.word = pipe_bits_set(sd.word, PIPE_SAMPLER_NORMALIZED_COORDS, 1);
            sd.max_lod = 1000;
            sampler = pipe->new_sampler_state(pipe, &sd);
            pipe->use_sampler_states(pipe, PIPE_SHADER_FRAGMENT, 0, 1, &sampler);
        }
    }
    // Everything is unbound first, so that the context does not refer to an object being freed.
    // Then come the state objects, the references to view, surfaces and resources, and at last the
    // context and the driver that created it.
    ~bench_pipe() {
        pipe_framebuffer_desc none{};
        pipe->set_render_targets(pipe, &none);
        pipe->bind_vertex_buffers(pipe, 0, 1, nullptr);
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, 0, 1, nullptr);
        pipe->use_sampler_states(pipe, PIPE_SHADER_FRAGMENT, 0, 1, nullptr);
        pipe->use_vertex_shader(pipe, nullptr);
        pipe->use_fragment_shader(pipe, nullptr);
        pipe->use_vertex_layout(pipe, nullptr);
        pipe->use_blend_state(pipe, nullptr);
        pipe->use_depth_stencil_alpha_state(pipe, nullptr);
        pipe->use_raster_state(pipe, nullptr);
        pipe->free_vertex_shader(pipe, vs);
        pipe->free_fragment_shader(pipe, fs);
        pipe->free_vertex_layout(pipe, layout);
        pipe->free_blend_state(pipe, blend);
        pipe->free_depth_stencil_alpha_state(pipe, dsa);
        pipe->free_raster_state(pipe, raster);
        // The sampler exists only in the textured variant.
        if (sampler) pipe->free_sampler_state(pipe, sampler);
        pipe_sampler_view_set_ref(&view, nullptr);
        pipe_surface_set_ref(&cbuf, nullptr);
        pipe_surface_set_ref(&zsbuf, nullptr);
        for (pipe_resource **r : {&color, &depth, &tex}) pipe_resource_set_ref(r, nullptr);
        pipe->destroy_context(pipe);
        driver->destroy_driver(driver);
    }
    void clear() {
        // The colour is passed as the bit patterns of four floats. Depth is cleared to 1.0, the
        // far end, so the first triangle on a pixel passes the less-than test.
        const uint32_t c[4] = {fbits(0.1f), fbits(0.2f), fbits(0.3f), fbits(1.0f)};
        pipe->clear_buffers(pipe, PIPE_CLEAR_COLOR0 | PIPE_CLEAR_DEPTHSTENCIL, c, 1.0, 0);
    }
    void draw(const std::vector<vtx> &v, pipe_prim mode) {
        // The buffer pointer is null and the vertices are read from the caller's vector, which
        // therefore has to stay alive and unchanged while the draw uses it. The callers here keep
        // it beyond the flush.
        const pipe_vertex_buffer_binding vb{sizeof(vtx), 0, nullptr, v.data()};
        pipe->bind_vertex_buffers(pipe, 0, 1, &vb);
        pipe_draw_request r{};
        r.mode = mode;
        r.count = uint32_t(v.size());
        r.instance_count = 1;
        r.max_index = 0xFFFFFFFFu;
        pipe->draw(pipe, &r);
    }
    void flush() { pipe->flush_context(pipe, nullptr, 0); }
};

// The bytes of one colour and one depth buffer: the baseline the clear is measured against.
constexpr size_t CLEAR_BYTES = size_t(W) * H * 4 * 2;

// Writes two buffers of 3145728 bytes each, the size of the colour and the depth buffer. The fill
// value changes with each iteration and wraps from 255 to 0.
void BM_MemsetColorDepthBytes(benchmark::State &state) {
    std::vector<uint8_t> a(size_t(W) * H * 4), b(size_t(W) * H * 4);
    uint8_t v = 0;
    for (auto _ : state) {
        memset(a.data(), ++v, a.size());
        memset(b.data(), v, b.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CLEAR_BYTES));
}

void BM_ClearColorDepth(benchmark::State &state) {
    // Setup happens before the loop, so only the clear and its flush are timed.
    bench_pipe p(false, false);
    for (auto _ : state) {
        p.clear();
        p.flush();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CLEAR_BYTES));
}

void quad_pixels(benchmark::State &state, bool textured) {
    bench_pipe p(textured, false);
    // Four strip vertices give two triangles that cover the screen. Texture coordinates up to 4
    // and 3 span 4 * 256 = 1024 and 3 * 256 = 768 texels, so one texel falls on one pixel.
    const std::vector<vtx> quad = {at(0, 0, 0, 0, 0), at(W, 0, 0, 4, 0), at(0, H, 0, 0, 3), at(W, H, 0, 4, 3)};
    // Cleared once, outside the timing. In the blended variant each draw then blends over the
    // result of the one before.
    p.clear();
    p.flush();
    for (auto _ : state) {
        p.draw(quad, PIPE_PRIM_TRIANGLE_STRIP);
        p.flush();
    }
    // One iteration counts 786432 pixels, about 0.79 Mpixels, and kIsRate divides the total by the
    // elapsed time.
    state.counters["Mpixels/s"] = benchmark::Counter(double(state.iterations()) * W * H / 1e6, benchmark::Counter::kIsRate);
}
void BM_FlatFullScreenQuad(benchmark::State &state) { quad_pixels(state, false); }
void BM_TexturedBlendedQuad(benchmark::State &state) { quad_pixels(state, true); }

// 100,000 triangles of 8 x 8 pixels with the depth test: in mesh order (rows of cells, as a
// tessellated surface is drawn) or scattered at random over the screen.
void small_triangles(benchmark::State &state, bool scattered) {
    bench_pipe p(false, true);
    constexpr uint32_t COUNT = 100000;
    std::vector<vtx> tris;
    tris.reserve(COUNT * 3);
    // The fixed seed gives the same triangles in each run, which keeps results comparable.
    uint32_t seed = 12345;
    auto rnd = [&seed](uint32_t n) {
        // The unsigned arithmetic wraps at 32 bits, which serves as the generator's modulus. The
        // lowest 8 bits are dropped because in such a generator they repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (uint32_t i = 0; i < COUNT; ++i) {
        float x, y;
        if (scattered) {
            // The corner is at most 1015 across and 759 down, so adding 8 keeps the triangle
            // inside the screen.
            x = float(rnd(W - 8)), y = float(rnd(H - 8));
        } else {
            // Two successive triangles share a cell, and there are 128 * 96 = 12288 cells.
            // Triangle 260 gets cell 130, which is x = 16 and y = 8. The 50000 pairs go over the
            // screen about four times, so later passes meet depths already written.
            const uint32_t cell = (i / 2) % ((W / 8) * (H / 8));
            x = float(cell % (W / 8) * 8), y = float(cell / (W / 8) * 8);
        }
        // Ranges from -0.5 to 0.499, which the viewport maps to about 0.25 to 0.75: inside the
        // clip range and nearer than the cleared 1.0.
        const float z = float(rnd(1000)) / 1000.0f - 0.5f;
        // In mesh order the odd triangle is the other half of the cell, though with a depth of its
        // own. Both vertex orders turn the same way, so the two halves face the same side.
        if (i & 1) {
            tris.push_back(at(x + 8, y, z, 0, 0));
            tris.push_back(at(x + 8, y + 8, z, 0, 0));
            tris.push_back(at(x, y + 8, z, 0, 0));
        } else {
            tris.push_back(at(x, y, z, 0, 0));
            tris.push_back(at(x + 8, y, z, 0, 0));
            tris.push_back(at(x, y + 8, z, 0, 0));
        }
    }
    for (auto _ : state) {
        // The clear has to be inside the loop: the same triangles drawn again would have equal
        // depths at best, fail the less-than test and write nothing. Its cost is therefore part of
        // the triangle rate.
        p.clear();
        p.draw(tris, PIPE_PRIM_TRIANGLES);
        p.flush();
    }
    state.counters["triangles/s"] = benchmark::Counter(double(state.iterations()) * COUNT, benchmark::Counter::kIsRate);
}
void BM_SmallTrianglesDepthTest(benchmark::State &state) { small_triangles(state, false); }
void BM_SmallTrianglesScattered(benchmark::State &state) { small_triangles(state, true); }

BENCHMARK(BM_MemsetColorDepthBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearColorDepth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatFullScreenQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedBlendedQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallTrianglesDepthTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallTrianglesScattered)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
