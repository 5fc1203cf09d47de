// A Rastello driver and context over the in-memory display target, with helpers to make
// textures and surfaces, bind state, build fragment shaders from ZIRC text, feed the
// primitive setup with window-space vertices and read pixels back.
#pragma once
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "pipe/display/display_memory.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_setup.h"
#include "pipe/zirc/zirc_asm.h"

struct rastello_fixture {
    display_memory_ops *ops = display_memory_create();
    pipe_driver *driver = rastello_create_driver(&ops->base);
    pipe_context *pipe = driver->new_context(driver, nullptr);
    rastello_context *ctx = rastello_context_of(pipe);
    std::vector<void *> states;  // freed with the fixture
    std::vector<void *> shaders;
    pipe_surface *cbuf = nullptr;
    pipe_surface *zsbuf = nullptr;

    ~rastello_fixture() {
        pipe_framebuffer_desc none{};
        pipe->set_render_targets(pipe, &none);
        pipe->use_fragment_shader(pipe, nullptr);
        for (void *s : shaders) pipe->free_fragment_shader(pipe, s);
        pipe->use_blend_state(pipe, nullptr);
        pipe->use_depth_stencil_alpha_state(pipe, nullptr);
        pipe->use_raster_state(pipe, nullptr);
        for (void *s : states) free(s);
        pipe_surface_set_ref(&cbuf, nullptr);
        pipe_surface_set_ref(&zsbuf, nullptr);
        pipe->destroy_context(pipe);
        driver->destroy_driver(driver);  // destroys the ops too
    }

    pipe_resource *texture(pipe_format format, uint32_t w, uint32_t h, uint32_t bind = PIPE_BIND_RENDER_TARGET,
                           pipe_texture_target target = PIPE_TARGET_2D, uint32_t layers = 1, uint8_t last_level = 0) {
        pipe_resource t{};
        t.target = target;
        t.format = format;
        t.width = w;
        t.height = h;
        t.depth = 1;
        t.array_size = layers;
        t.last_level = last_level;
        t.bind = bind;
        return driver->new_resource(driver, &t);
    }
    // Each level up to last_level and each of the layers of a 2D-shaped texture of w x h
    // mapped for writing: fill(level, layer, mapped bytes, row stride, level width, level height).
    template <typename F>
    void write_levels(pipe_resource *r, uint32_t w, uint32_t h, uint32_t layers, uint32_t last_level, F fill) {
        for (uint32_t l = 0; l <= last_level; ++l) {
            const uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
            for (uint32_t z = 0; z < layers; ++z) {
                pipe_mapping *m = nullptr;
                const pipe_region box{0, 0, int32_t(z), int32_t(lw), int32_t(lh), 1};
                auto *p = static_cast<uint8_t *>(pipe->map_resource(pipe, r, l, PIPE_MAP_WRITE, &box, &m));
                fill(l, z, p, m->stride, lw, lh);
                pipe->unmap_resource(pipe, m);
            }
        }
    }
    pipe_surface *surface(pipe_resource *r, uint32_t level = 0, uint16_t first = 0, uint16_t last = 0) {
        pipe_surface t{};
        t.format = r->format;
        t.u.tex.level = level;
        t.u.tex.first_layer = first;
        t.u.tex.last_layer = last;
        return pipe->new_surface(pipe, r, &t);
    }
    // Binds a colour buffer (and optionally a depth buffer) of w x h; the fixture keeps them.
    void framebuffer(pipe_format color, uint32_t w, uint32_t h, pipe_format depth = pipe_format(0)) {
        pipe_framebuffer_desc fb{};
        fb.width = w;
        fb.height = h;
        if (color) {
            pipe_resource *r = texture(color, w, h);
            pipe_surface_set_ref(&cbuf, nullptr);
            cbuf = surface(r);
            pipe_resource_set_ref(&r, nullptr);
            fb.nr_cbufs = 1;
            fb.cbufs[0] = cbuf;
        }
        if (depth) {
            pipe_resource *r = texture(depth, w, h, PIPE_BIND_DEPTH_STENCIL);
            pipe_surface_set_ref(&zsbuf, nullptr);
            zsbuf = surface(r);
            pipe_resource_set_ref(&r, nullptr);
            fb.zsbuf = zsbuf;
        }
        pipe->set_render_targets(pipe, &fb);
        pipe_viewport_transform vp{{float(w) / 2, float(h) / 2, 0.5f}, {float(w) / 2, float(h) / 2, 0.5f}};
        pipe->set_viewport_transforms(pipe, 0, 1, &vp);
    }
    void raster(uint32_t flags, float point_size = 1.0f) {
        pipe_raster_desc d{};
        d.flags = flags | PIPE_RASTER_DEPTH_CLIP;
        d.point_size = point_size;
        void *s = pipe->new_raster_state(pipe, &d);
        states.push_back(s);
        pipe->use_raster_state(pipe, s);
    }
    void blend(const pipe_blend_desc &d) {
        void *s = pipe->new_blend_state(pipe, &d);
        states.push_back(s);
        pipe->use_blend_state(pipe, s);
    }
    void dsa(const pipe_depth_stencil_alpha_desc &d) {
        void *s = pipe->new_depth_stencil_alpha_state(pipe, &d);
        states.push_back(s);
        pipe->use_depth_stencil_alpha_state(pipe, s);
    }
    void fragment_shader(const char *text) {
        std::vector<zirc_token> tokens(1024);
        ASSERT_TRUE(zirc_text_to_tokens(text, tokens.data(), uint32_t(tokens.size()))) << text;
        pipe_shader_desc d{};
        d.tokens = tokens.data();
        void *s = pipe->new_fragment_shader(pipe, &d);
        ASSERT_NE(s, nullptr);
        shaders.push_back(s);
        pipe->use_fragment_shader(pipe, s);
    }
    // A shader writing its interpolated GENERIC[0] input (vertex attribute 1) to colour 0.
    void color_shader() {
        fragment_shader("FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND");
    }
    // Prepares the setup for a batch of primitives of a type; inputs read vertex attributes
    // 1, 2, ... in order.
    rastello_setup_context *begin(pipe_prim prim) {
        ctx->reduced_api_prim = pipe_reduced_prim(prim);
        rastello_setup_prepare(ctx->setup);
        rastello_vertex_info &vi = ctx->setup_layout;
        vi = rastello_vertex_info{};
        vi.psize_slot = vi.layer_slot = -1;
        const zirc_shader_summary *fs = &ctx->fs_variant->summary;
        vi.count = fs->input_count;
        for (uint32_t i = 0; i < vi.count; ++i) {
            vi.interp[i] = fs->input_names[i] == ZIRC_SEMANTIC_POSITION ? RASTELLO_INTERP_POS
                           : fs->input_interp[i] == ZIRC_INTERPOLATE_CONSTANT ? RASTELLO_INTERP_CONSTANT
                           : fs->input_interp[i] == ZIRC_INTERPOLATE_LINEAR   ? RASTELLO_INTERP_LINEAR
                                                                              : RASTELLO_INTERP_PERSPECTIVE;
            // The face value comes from the setup, not from a vertex attribute.
            vi.src[i] = fs->input_names[i] == ZIRC_SEMANTIC_FACE ? 0 : uint8_t(i + 1);
        }
        ctx->setup_layout_stale = 0;
        return ctx->setup;
    }
    void flush() { pipe->flush_context(pipe, nullptr, 0); }
    // Two triangles over an n x n surface at depth z with colour c; clockwise when back.
    void cover(uint32_t n, float z, const float c[4], bool back = false);

    // Reads the pixels of level 0, layer 0 after a flush (bytes per pixel of the format).
    std::vector<uint8_t> read(pipe_resource *r) {
        flush();
        const uint32_t bpp = util_format_get_blocksize(r->format);
        std::vector<uint8_t> out(size_t(r->width) * r->height * bpp);
        pipe_mapping *m = nullptr;
        const pipe_region box{0, 0, 0, int32_t(r->width), int32_t(r->height), 1};
        auto *p = static_cast<const uint8_t *>(pipe->map_resource(pipe, r, 0, PIPE_MAP_READ, &box, &m));
        EXPECT_NE(p, nullptr);
        if (!p) return out;
        for (uint32_t y = 0; y < r->height; ++y) memcpy(&out[size_t(y) * r->width * bpp], p + size_t(y) * m->stride, r->width * bpp);
        pipe->unmap_resource(pipe, m);
        return out;
    }
    uint32_t pixel32(pipe_resource *r, uint32_t x, uint32_t y) {
        auto px = read(r);
        uint32_t v;
        memcpy(&v, &px[(size_t(y) * r->width + x) * 4], 4);
        return v;
    }
};

// A window-space vertex: position (x, y, z, 1) and one attribute.
struct test_vertex {
    float a[2][4];
    test_vertex(float x, float y, float z = 0.5f, float r = 1, float g = 1, float b = 1, float al = 1)
        : a{{x, y, z, 1.0f}, {r, g, b, al}} {}
    rastello_vertex v() const { return a; }
};

inline void rastello_fixture::cover(uint32_t n, float z, const float c[4], bool back) {
    rastello_setup_context *s = begin(PIPE_PRIM_TRIANGLES);
    const float w = float(n);
    test_vertex a(0, 0, z, c[0], c[1], c[2], c[3]), b(w, 0, z, c[0], c[1], c[2], c[3]), d(0, w, z, c[0], c[1], c[2], c[3]),
        e(w, w, z, c[0], c[1], c[2], c[3]);
    if (back) {
        rastello_setup_tri(s, a.v(), d.v(), b.v());
        rastello_setup_tri(s, b.v(), d.v(), e.v());
    } else {
        rastello_setup_tri(s, a.v(), b.v(), d.v());
        rastello_setup_tri(s, b.v(), e.v(), d.v());
    }
}

inline uint32_t clear_word(float f) { return std::bit_cast<uint32_t>(f); }

// Exact coverage of the fill rule: a pixel centre strictly inside, or on a right edge or on
// a top (smallest y) horizontal edge; never on a left or bottom edge. Coordinates are
// multiples of 1/16, so the arithmetic is exact in 64-bit integers.
inline bool rastello_reference_covers(const float (&x)[3], const float (&y)[3], float cx, float cy) {
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) X[i] = std::llround(x[i] * 16), Y[i] = std::llround(y[i] * 16);
    const int64_t px = std::llround(cx * 16), py = std::llround(cy * 16);
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return false;
    for (int e = 0; e < 3; ++e) {
        const int a = e, b = (e + 1) % 3;
        int64_t nx = -(Y[b] - Y[a]), ny = X[b] - X[a];
        if (area < 0) nx = -nx, ny = -ny;  // the normal points inside
        const int64_t E = nx * (px - X[a]) + ny * (py - Y[a]);
        if (E < 0 || (E == 0 && !(nx < 0 || (nx == 0 && ny > 0)))) return false;  // owned: right or top edge
    }
    return true;
}

// Planes of input registers 0-3 whose steps round differently along x and y, with values
// past [0, 1]: the inputs of the tests that compare fragment variants with the machine.
inline void rastello_test_input_planes(zirc_plane_coef *coefs) {
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            coefs[r].a0[c] = 0.1f * float(r + 1) - 0.3f * float(c) + 0.01f;
            coefs[r].dadx[c] = 0.0371f * float(c + 1) - 0.01f * float(r);
            coefs[r].dady[c] = -0.0293f * float(r + 1) + 0.007f * float(c);
        }
}

// A whole quad at (x0, y0) on the given planes; its colours hold 0x5A bytes, which stay
// wherever no run writes.
inline rastello_quad rastello_test_quad(int32_t x0, int32_t y0, const zirc_plane_coef *pos,
                                        const zirc_plane_coef *coefs) {
    rastello_quad q{};
    q.x0 = x0;
    q.y0 = y0;
    q.mask = 0xF;
    q.pos_coef = pos;
    q.coef = coefs;
    memset(q.color, 0x5A, sizeof(q.color));
    return q;
}
