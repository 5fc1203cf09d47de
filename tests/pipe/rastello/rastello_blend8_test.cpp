// Blending into 8-bit colour buffers, whose tiles hold the surface's own pixels: every blend
// variant (no blending, additive, alpha, the general path with a factor and equation of its
// own, a colour mask) over partly covered quads, against tiles still cached and tiles read
// back from the surface, gives the bytes of a per-pixel float model.
#include <array>

#include "pipe/format/u_format_conv.h"
#include "pipe/util/u_cpu_detect.h"
#include "rastello_test_util.h"
#include "pipe/util/cpu_test_util.h"

namespace {

constexpr uint32_t N = 8;

struct mode {
    const char *name;
    bool enable;
    uint32_t eq, src, dst, mask;
};

float model_factor(uint32_t code, int c, const float *s, const float *d) {
    switch (code) {
    case 1: return 1.0f;
    case 2: return s[c];
    case 3: return s[3];
    case 4: return d[3];
    case 19: return 1.0f - s[3];
    default: return 0.0f;
    }
}

// One pixel as the blend stage computes it for a normalized buffer, before storage.
void model_blend(const mode &m, const float s[4], const float d[4], float out[4]) {
    for (int c = 0; c < 4; ++c) {
        if (!(m.mask & (1u << c))) {
            out[c] = d[c];
            continue;
        }
        if (!m.enable) {
            out[c] = s[c];
            continue;
        }
        const float st = s[c] * model_factor(m.src, c, s, d), dt = d[c] * model_factor(m.dst, c, s, d);
        const float r = m.eq == 0 ? st + dt : m.eq == 2 ? dt - st : st - dt;
        out[c] = r < 0.0f ? 0.0f : r > 1.0f ? 1.0f : r;
    }
}

struct blend8_fixture : rastello_fixture {
    const util_format_desc *desc;
    std::array<std::array<uint8_t, 4>, N * N> want{};
    explicit blend8_fixture(pipe_format f) : desc(util_format_get_desc(f)) {
        framebuffer(f, N, N);
        raster(PIPE_RASTER_HALF_PIXEL_CENTER);
        color_shader();
    }
    void use(const mode &m) {
        pipe_blend_desc b{};
        uint32_t rt = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, m.enable);
        rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_FUNC, m.eq), PIPE_BLEND_RT_ALPHA_FUNC, m.eq);
        rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_SRC, m.src), PIPE_BLEND_RT_ALPHA_SRC, m.src);
        rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_DST, m.dst), PIPE_BLEND_RT_ALPHA_DST, m.dst);
        b.rt[0] = pipe_bits_set(rt, PIPE_BLEND_RT_COLORMASK, m.mask);
        blend(b);
    }
    void clear(const float c[4]) {
        const uint32_t w[4] = {clear_word(c[0]), clear_word(c[1]), clear_word(c[2]), clear_word(c[3])};
        pipe->clear_buffers(pipe, PIPE_CLEAR_COLOR0, w, 0, 0);
        for (auto &p : want) desc->pack_rgba_float(p.data(), 4, c, 16, 1, 1);
    }
    // A triangle of colour c, and the model's pixels after it.
    void tri(const mode &m, const float (&x)[3], const float (&y)[3], const float c[4]) {
        rastello_setup_context *s = begin(PIPE_PRIM_TRIANGLES);
        const test_vertex a(x[0], y[0], 0.5f, c[0], c[1], c[2], c[3]), b(x[1], y[1], 0.5f, c[0], c[1], c[2], c[3]),
            e(x[2], y[2], 0.5f, c[0], c[1], c[2], c[3]);
        rastello_setup_tri(s, a.v(), b.v(), e.v());
        for (uint32_t py = 0; py < N; ++py)
            for (uint32_t px = 0; px < N; ++px) {
                if (!rastello_reference_covers(x, y, float(px) + 0.5f, float(py) + 0.5f)) continue;
                auto &p = want[py * N + px];
                float d[4], out[4];
                desc->unpack_rgba_float(d, 16, p.data(), 4, 1, 1);
                model_blend(m, c, d, out);
                desc->pack_rgba_float(p.data(), 4, out, 16, 1, 1);
            }
    }
    void check(const char *what) {
        const auto px = read(cbuf->texture);
        const uint32_t bpp = desc->block_bits / 8;
        for (uint32_t i = 0; i < N * N; ++i)
            EXPECT_EQ(memcmp(&px[bpp * i], want[i].data(), bpp), 0)
                << desc->name << " " << what << " pixel " << i % N << "," << i / N << ": " << int(px[bpp * i]) << " "
                << int(px[bpp * i + 1]);
    }
};

TEST(RastelloBlend8, EveryVariantGivesTheStoredBytes) {
    const mode modes[] = {
        {"replace", false, 0, 1, 0, 0xF},     {"additive", true, 0, 1, 1, 0xF},  {"alpha", true, 0, 3, 19, 0xF},
        {"general", true, 2, 2, 1, 0xF},      {"masked", false, 0, 1, 0, 0x5},   {"masked alpha", true, 0, 3, 19, 0xA},
    };
    const float clear[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    const float c1[4] = {0.3f, 0.55f, 0.8f, 0.45f}, c2[4] = {0.9f, 0.1f, 0.6f, 0.7f};
    const float ux[3] = {0, 8, 0}, uy[3] = {0, 0, 8}, lx[3] = {8, 8, 0}, ly[3] = {0, 8, 8};  // the halves
    const float sx[3] = {1, 7, 3}, sy[3] = {1, 2, 7};                                        // a slanted one
    // The blend variants of this processor, and the portable ones: a processor reporting no
    // feature (the vector variants for AVX2 are chosen only where it is reported).
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        for (pipe_format f : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_B8G8R8X8_UNORM})
            for (const mode &m : modes) {
                blend8_fixture t(f);
                t.use(m);
                t.clear(clear);
                t.tri(m, ux, uy, c1);  // partly covered quads along the diagonal
                t.tri(m, lx, ly, c2);  // and their other lanes, against the cached tile
                t.tri(m, sx, sy, c1);
                t.check(m.name);
                t.tri(m, sx, sy, c2);  // against the tile read back from the surface
                t.check(m.name);
            }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

TEST(RastelloBlend8, AlphaBlendsNearOneStoreTheClampedBytes) {
    // Sources and destinations at or next to 1 and alphas from tiny to 1, where
    // s * as + d * (1 - as) comes closest to passing 1: the bytes of the clamped model.
    const mode alpha{"alpha", true, 0, 3, 19, 0xF};
    const float near_one = 1.0f - 1.0f / 512.0f;
    const float alphas[] = {1e-9f, 3e-8f, 1.0f / 255.0f, 0.3f, 0.5f, 0.5000001f, 0.7f, 254.0f / 255.0f, 0.99999994f, 1.0f};
    const float clears[][4] = {{1, 1, 1, 1}, {near_one, 1, near_one, near_one}};
    const float ux[3] = {0, 8, 0}, uy[3] = {0, 0, 8}, lx[3] = {8, 8, 0}, ly[3] = {0, 8, 8};
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        for (pipe_format f : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM})
            for (const auto &clear : clears)
                for (float a : alphas) {
                    blend8_fixture t(f);
                    t.use(alpha);
                    t.clear(clear);
                    const float white[4] = {1, 1, 1, a}, grey[4] = {near_one, 1, 0.999f, a};
                    t.tri(alpha, ux, uy, white);
                    t.tri(alpha, lx, ly, grey);
                    t.check("alpha near one");
                }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

TEST(RastelloBlend8, LogicOpsOnTheStoredBytes) {
    // Bytes that hold no channel keep the format's value whatever the operation; masked
    // channels keep theirs.
    for (pipe_format f : {PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_B8G8R8X8_UNORM})
        for (uint32_t op : {0u, 6u, 15u})
            for (uint32_t mask : {0xFu, 0x6u}) {
                blend8_fixture t(f);
                pipe_blend_desc b{};
                b.header = pipe_bits_set(pipe_bits_set(0, PIPE_BLEND_LOGICOP_ENABLE, 1), PIPE_BLEND_LOGICOP_FUNC, op);
                b.rt[0] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, mask);
                t.blend(b);
                const float clear[4] = {0.2f, 0.4f, 0.6f, 0.5f}, c[4] = {0.3f, 0.55f, 0.8f, 0.45f};
                t.clear(clear);
                rastello_setup_context *s = t.begin(PIPE_PRIM_TRIANGLES);
                const test_vertex v0(0, 0, 0.5f, c[0], c[1], c[2], c[3]), v1(8, 0, 0.5f, c[0], c[1], c[2], c[3]),
                    v2(0, 8, 0.5f, c[0], c[1], c[2], c[3]);
                rastello_setup_tri(s, v0.v(), v1.v(), v2.v());
                for (uint32_t py = 0; py < N; ++py)
                    for (uint32_t px = 0; px < N; ++px) {
                        if (!rastello_reference_covers({0, 8, 0}, {0, 0, 8}, float(px) + 0.5f, float(py) + 0.5f)) continue;
                        auto &p = t.want[py * N + px];
                        float d[4], out[4];
                        t.desc->unpack_rgba_float(d, 16, p.data(), 4, 1, 1);
                        for (int k = 0; k < 4; ++k) {
                            const uint8_t sb = util_float_to_unorm8(c[k]), db = util_float_to_unorm8(d[k]);
                            const uint8_t r = op == 0 ? 0 : op == 6 ? uint8_t(sb ^ db) : 0xFF;
                            out[k] = mask & (1u << k) ? float(r) / 255.0f : d[k];
                        }
                        t.desc->pack_rgba_float(p.data(), 4, out, 16, 1, 1);
                    }
                t.check(op == 0 ? "clear" : op == 6 ? "xor" : "set");
            }
}

TEST(RastelloBlend8, ClearedBufferWithoutAlphaReadsAlphaOne) {
    // A buffer without alpha reads destination alpha as 1, also from a cleared tile that was
    // never written back: source x destination alpha + 0 is the source. Zero clears take the
    // shortcut of a zeroed tile.
    for (pipe_format f : {PIPE_FORMAT_B8G8R8X8_UNORM, PIPE_FORMAT_B5G6R5_UNORM, PIPE_FORMAT_X8R8G8B8_UNORM})
        for (float a : {0.0f, 0.5f}) {
            blend8_fixture t(f);
            const mode m{"destination alpha", true, 0, 4, 17, 0xF};
            t.use(m);
            const float clear[4] = {0, 0, 0, a}, white[4] = {1, 1, 1, 1};
            t.clear(clear);
            t.tri(m, {0, 8, 0}, {0, 0, 8}, white);
            t.check(a == 0 ? "zero clear" : "clear");
        }
}

}  // namespace
