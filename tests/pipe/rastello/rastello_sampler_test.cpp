// Tests of texture sampling through the stage sampler's zirc_sampler hooks: wrap modes,
// level of detail, mip and image filters, cube faces, shadow compare, texel fetch, size
// queries, swizzles and the texture tile cache.
#include "rastello_test_util.h"

#include "pipe/rastello/rastello_tex_wrap4.h"
#include "pipe/util/u_cpu_detect.h"
#include "pipe/util/cpu_test_util.h"

#include <array>
#include <vector>
#include <cmath>

namespace {

struct sampler_fixture : rastello_fixture {
    rastello_stage_sampler *ss = ctx->stage_samplers[PIPE_SHADER_FRAGMENT];
    std::vector<pipe_sampler_view *> views;

    ~sampler_fixture() {
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, 0, 4, nullptr);
        pipe->use_sampler_states(pipe, PIPE_SHADER_FRAGMENT, 0, 4, nullptr);
        for (pipe_sampler_view *&v : views) pipe_sampler_view_set_ref(&v, nullptr);
    }
    // A float texture whose texel (x, y) of level l, layer z holds value(x, y, z, l).
    template <typename F>
    pipe_resource *float_texture(pipe_texture_target target, uint32_t w, uint32_t h, uint32_t layers, uint8_t levels, F value) {
        pipe_resource *r = texture(PIPE_FORMAT_R32G32B32A32_FLOAT, w, h, PIPE_BIND_SAMPLER_VIEW, target, layers, uint8_t(levels - 1));
        write_levels(r, w, h, layers, levels - 1u, [&](uint32_t l, uint32_t z, uint8_t *p, uint32_t stride, uint32_t lw, uint32_t lh) {
            for (uint32_t y = 0; y < lh; ++y)
                for (uint32_t x = 0; x < lw; ++x) value(x, y, z, l, reinterpret_cast<float *>(p + y * stride + x * 16));
        });
        return r;
    }
    void view(uint32_t slot, pipe_resource *r, pipe_texture_target target, uint32_t swizzle = PIPE_SWIZZLE_IDENTITY,
              uint8_t first_level = 0, uint8_t last_level = 255) {
        pipe_sampler_view t{};
        t.target = target;
        t.format = r->format;
        t.u.tex.first_layer = 0;
        t.u.tex.last_layer = uint16_t(target == PIPE_TARGET_3D ? 0 : r->array_size - 1);
        t.u.tex.first_level = first_level;
        t.u.tex.last_level = last_level == 255 ? r->last_level : last_level;
        t.swizzle = swizzle;
        pipe_sampler_view *v = pipe->new_sampler_view(pipe, r, &t);
        views.push_back(v);
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, slot, 1, &v);
    }
    rastello_sampler *sampler(uint32_t slot, uint32_t word, float bias = 0, float min_lod = -1000, float max_lod = 1000) {
        pipe_sampler_desc d{};
        d.word = word;
        d.lod_bias = bias;
        d.min_lod = min_lod;
        d.max_lod = max_lod;
        auto *s = static_cast<rastello_sampler *>(pipe->new_sampler_state(pipe, &d));
        states.push_back(s);
        void *one = s;
        pipe->use_sampler_states(pipe, PIPE_SHADER_FRAGMENT, slot, 1, &one);
        ss->samplers[slot] = s;  // the derived-state update copies it later; tests sample at once
        return s;
    }
    void sample(uint32_t slot, const float s[4], const float t[4], const float p[4], zirc_sample_control control,
                float rgba[4][4], const float *c0 = nullptr, const float *c1 = nullptr) {
        static const float zero[4] = {};
        ss->base.sample_quad(&ss->base, slot, slot, s, t, p, c0 ? c0 : zero, c1 ? c1 : zero, nullptr, nullptr, control, rgba);
    }
};

uint32_t sampler_word(uint32_t wrap, uint32_t min, uint32_t mag, uint32_t mip, bool normalized = true) {
    uint32_t w = pipe_bits_set(0, PIPE_SAMPLER_WRAP_S, wrap);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_T, wrap);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_R, wrap);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIN_FILTER, min);
    w = pipe_bits_set(w, PIPE_SAMPLER_MAG_FILTER, mag);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIP_FILTER, mip);
    return pipe_bits_set(w, PIPE_SAMPLER_NORMALIZED_COORDS, normalized);
}

TEST(RastelloWrap, NearestAndLinearTables) {
    const struct {
        uint32_t wrap;
        bool normalized;
        float s;
        int32_t size, i;
    } nearest[] = {
        {PIPE_TEX_WRAP_REPEAT, true, -0.25f, 8, 6},          {PIPE_TEX_WRAP_REPEAT, true, 1.0f, 8, 0},
        {PIPE_TEX_WRAP_CLAMP_TO_BORDER, true, -0.1f, 4, -1}, {PIPE_TEX_WRAP_MIRROR_REPEAT, true, 1.25f, 4, 2},
        {PIPE_TEX_WRAP_CLAMP_TO_EDGE, true, 1.5f, 4, 3},     {PIPE_TEX_WRAP_MIRROR_CLAMP, true, -0.3f, 10, 3},
        {PIPE_TEX_WRAP_REPEAT, false, 9.5f, 4, 3},           {PIPE_TEX_WRAP_REPEAT, false, -2.0f, 4, 0},
        {PIPE_TEX_WRAP_CLAMP_TO_EDGE, false, 4.2f, 4, 3},
    };
    for (const auto &c : nearest)
        EXPECT_EQ(rastello_get_nearest_wrap(c.wrap, c.normalized)(c.s, c.size, 0), c.i) << c.wrap << " s " << c.s;
    int32_t i0, i1;
    float w;
    rastello_get_linear_wrap(PIPE_TEX_WRAP_CLAMP_TO_EDGE, true)(0.0f, 4, 0, &i0, &i1, &w);
    EXPECT_EQ(i0, 0);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(w, 0.5f);
    rastello_get_linear_wrap(PIPE_TEX_WRAP_CLAMP_TO_BORDER, true)(0.0f, 4, 0, &i0, &i1, &w);
    EXPECT_EQ(i0, -1);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(w, 0.5f);
    rastello_get_linear_wrap(PIPE_TEX_WRAP_REPEAT, true)(0.0f, 4, 0, &i0, &i1, &w);
    EXPECT_EQ(i0, 3);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(rastello_ifloor(-0.5f), -1);
    EXPECT_EQ(rastello_ifloor(2.0f), 2);
    // Negative values too small to move a sum with a large constant still floor to -1.
    EXPECT_EQ(rastello_ifloor(-1e-30f), -1);
    EXPECT_EQ(rastello_ifloor(-1e-9f), -1);
    EXPECT_EQ(rastello_ifloor(-0.0f), 0);
    EXPECT_EQ(rastello_ifloor(1e-30f), 0);
    EXPECT_EQ(rastello_ifloor(-3.0f), -3);
    EXPECT_EQ(rastello_ifloor(-2.9999998f), -3);
}

// Mirrored repeat, nearest: the whole texel floor(s size) + offset taken modulo 2 size, the
// period's second half mirrored. Exact texel edges inside a mirrored period (s size = -20 on
// 8 texels is texel 3, not its neighbour 4), inside texels, npot sizes and offsets; the scalar
// function and its four-lane form (the vector kernels' wraps) alike.
int32_t mirrored_texel(double u, int32_t size) {
    const int64_t period = 2 * int64_t(size);
    const int64_t r = ((int64_t(std::floor(u)) % period) + period) % period;
    return int32_t(r < size ? r : period - 1 - r);
}

TEST(RastelloWrap, MirroredRepeatNearestMirrorsTheWholeTexel) {
    const float texels[] = {-20.0f, -17.0f, -16.0f, -9.0f, -8.0f, -3.0f, -2.5f, -2.0f, -1.0f, -0.5f, 0.0f, 0.5f,
                            3.5f,   7.0f,   8.0f,   8.5f,  9.0f,  15.0f, 16.0f, 17.0f, 23.99f, 24.0f, 1000.0f, -999.0f};
    const int32_t sizes[] = {8, 5, 1, 3, 16, 500};
    const int32_t offsets[] = {0, -3, 2};
    EXPECT_EQ(rastello_get_nearest_wrap(PIPE_TEX_WRAP_MIRROR_REPEAT, true)(-2.5f, 8, 0), 3);
    const rastello_wrap_nearest_fn nearest = rastello_get_nearest_wrap(PIPE_TEX_WRAP_MIRROR_REPEAT, true);
    for (int32_t size : sizes) {
        for (int32_t off : offsets) {
            for (size_t k = 0; k + 4 <= std::size(texels); k += 4) {
                alignas(16) float s[4];
                int32_t want[4];
                for (int l = 0; l < 4; ++l) {
                    s[l] = texels[k + l] / float(size);
                    want[l] = mirrored_texel(std::floor(double(s[l] * float(size))) + off, size);
                    EXPECT_EQ(nearest(s[l], size, off), want[l]) << "u " << texels[k + l] << " size " << size << " off " << off;
                }
#if defined(__SSE2__)
                __m128i i0 = _mm_setzero_si128(), i1 = _mm_setzero_si128();
                __m128 w = _mm_setzero_ps();
                ASSERT_TRUE(rastello_wrap4::wrap_lanes<false>(PIPE_TEX_WRAP_MIRROR_REPEAT, _mm_load_ps(s), size, off, &i0, &i1, &w));
                alignas(16) int32_t got[4];
                _mm_store_si128(reinterpret_cast<__m128i *>(got), i0);
                for (int l = 0; l < 4; ++l) EXPECT_EQ(got[l], want[l]) << "lanes: u " << texels[k + l] << " size " << size << " off " << off;
#endif
            }
        }
    }
}

// Coordinates come from the application unbounded: every wrap function takes any float
// (NaN and the infinities too) with any texel offset to an index inside the image or just
// beside it (the border, read as the border colour), without an overflow.
TEST(RastelloWrap, AnyFloatGivesAnIndexInRange) {
    const float hostile[] = {NAN, -NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 1e30f, -1e30f, 4194304.0f,
                             -4194304.0f, 3e9f, -3e9f, 8388609.0f, 0.0f, -0.0f, 0.999999f};
    const int32_t sizes[] = {1, 5, 64, 16384};
    const int32_t offsets[] = {-8, 0, 7};
    for (uint32_t wrap = PIPE_TEX_WRAP_REPEAT; wrap <= PIPE_TEX_WRAP_MIRROR_CLAMP_TO_BORDER; ++wrap) {
        for (bool normalized : {true, false}) {
            const rastello_wrap_nearest_fn nearest = rastello_get_nearest_wrap(wrap, normalized);
            const rastello_wrap_linear_fn linear = rastello_get_linear_wrap(wrap, normalized);
            for (float s : hostile) {
                for (int32_t size : sizes) {
                    for (int32_t off : offsets) {
                        const int32_t i = nearest(s, size, off);
                        EXPECT_TRUE(i >= -1 && i <= size) << wrap << " " << normalized << " s " << s << " i " << i;
                        int32_t i0 = 0, i1 = 0;
                        float w = 0.0f;
                        linear(s, size, off, &i0, &i1, &w);
                        EXPECT_TRUE(i0 >= -1 && i0 <= size && i1 >= -1 && i1 <= size + 1)
                            << wrap << " " << normalized << " s " << s << " i " << i0 << " " << i1;
                    }
                }
            }
        }
    }
    EXPECT_EQ(rastello_ifloor(NAN), -4194303);
    EXPECT_EQ(rastello_ifloor(INFINITY), 4194303);
    EXPECT_EQ(rastello_ifloor(-1e30f), -4194303);
    EXPECT_EQ(rastello_ifloor(-4194302.5f), -4194303);
}

TEST(RastelloLod, ControlCodes) {
    rastello_sampler s{};
    s.desc.lod_bias = 0.5f;
    s.lod_bias = 0.5f;
    s.desc.min_lod = 0.0f;
    s.desc.max_lod = 3.0f;
    const float c1[4] = {1.0f, 2.0f, 5.0f, -1.0f};
    const struct {
        zirc_sample_control control;
        float lambda;
        float lod[4];
    } cases[] = {
        {ZIRC_SAMPLE_IMPLICIT, 1.0f, {1.5f, 1.5f, 1.5f, 1.5f}},
        {ZIRC_SAMPLE_GRADIENTS, 1.0f, {1.5f, 1.5f, 1.5f, 1.5f}},
        {ZIRC_SAMPLE_BIAS, 1.0f, {2.5f, 3.0f, 3.0f, 0.5f}},
        {ZIRC_SAMPLE_LEVEL, 1.0f, {1.5f, 2.5f, 3.0f, 0.0f}},  // the level plus the texture's bias
        {ZIRC_SAMPLE_BASE_LEVEL, 2.0f, {0.5f, 0.5f, 0.5f, 0.5f}},
        {ZIRC_SAMPLE_IMPLICIT, -127.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto &c : cases) {
        float lod[4];
        rastello_compute_lod(&s, c.control, c.lambda, c1, lod);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(lod[i], c.lod[i]) << c.control << " lane " << i;
    }
    EXPECT_EQ(rastello_fast_log2(0.0f), -127.0f);
    EXPECT_NEAR(rastello_fast_log2(8.0f), 3.0f, 1e-6f);
}

TEST(RastelloSampling, UnboundSlotsReadZero) {
    sampler_fixture f;
    const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float rgba[4][4];
    memset(rgba, 0x7F, sizeof(rgba));
    f.sample(5, q, q, q, ZIRC_SAMPLE_IMPLICIT, rgba);
    for (auto &c : rgba)
        for (float v : c) EXPECT_EQ(v, 0.0f);
    int32_t dims[4] = {1, 1, 1, 1};
    f.ss->base.query_dimensions(&f.ss->base, 5, 0, dims);
    for (int32_t d : dims) EXPECT_EQ(d, 0);
}

TEST(RastelloSampling, BilinearAtTexelCentreAndMipLinear) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 16, 16, 1, 5, [](uint32_t x, uint32_t y, uint32_t, uint32_t l, float *t) {
        t[0] = float(l) * 0.1f, t[1] = float(x), t[2] = float(y), t[3] = 1.0f;
    });
    f.view(0, r, PIPE_TARGET_2D);
    f.sampler(0, sampler_word(PIPE_TEX_WRAP_REPEAT, 1, 1, PIPE_TEX_MIPFILTER_LINEAR));
    const float c1[4] = {1.25f, 1.25f, 1.25f, 1.25f};
    // The centre of texel (2, 3) of level 1 (8 x 8).
    const float s[4] = {2.5f / 8, 2.5f / 8, 2.5f / 8, 2.5f / 8}, t[4] = {3.5f / 8, 3.5f / 8, 3.5f / 8, 3.5f / 8};
    float rgba[4][4];
    f.sample(0, s, t, s, ZIRC_SAMPLE_LEVEL, rgba, nullptr, c1);
    EXPECT_NEAR(rgba[0][0], 0.1f + 0.25f * 0.1f, 1e-6f);  // levels 1 and 2 blended by 0.25
    // Level 2 (4 x 4) at this point blends two columns; level 1 alone reads texel (2, 3).
    f.view(0, r, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, 0, 1);
    f.sample(0, s, t, s, ZIRC_SAMPLE_LEVEL, rgba, nullptr, c1);
    EXPECT_NEAR(rgba[0][0], 0.1f, 1e-6f);
    EXPECT_EQ(rgba[1][0], 2.0f);
    EXPECT_EQ(rgba[2][0], 3.0f);
    // A negative level of detail samples the first level only.
    const float neg[4] = {-3, -3, -3, -3};
    f.sample(0, s, t, s, ZIRC_SAMPLE_LEVEL, rgba, nullptr, neg);
    EXPECT_EQ(rgba[0][0], 0.0f);
    pipe_resource_set_ref(&r, nullptr);
}

// A level-of-detail range of NaN (the application's sampler parameters) leaves the level
// of detail NaN: the mip filters still read a level of the view, the first one.
TEST(RastelloSampling, NanLevelOfDetailReadsTheFirstLevel) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 16, 16, 1, 5, [](uint32_t, uint32_t, uint32_t, uint32_t l, float *t) {
        t[0] = float(l + 1), t[1] = t[2] = 0.0f, t[3] = 1.0f;
    });
    f.view(0, r, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, 1, 3);
    const float s[4] = {0.5f, 0.5f, 0.5f, 0.5f}, c1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t mip : {PIPE_TEX_MIPFILTER_NEAREST, PIPE_TEX_MIPFILTER_LINEAR}) {
        f.sampler(0, sampler_word(PIPE_TEX_WRAP_REPEAT, 0, 0, mip), 0.0f, NAN, NAN);
        float rgba[4][4];
        f.sample(0, s, s, s, ZIRC_SAMPLE_LEVEL, rgba, nullptr, c1);
        for (int l = 0; l < 4; ++l) EXPECT_EQ(rgba[0][l], 2.0f) << "mip filter " << mip << " lane " << l;
    }
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloSampling, ClampToBorderBlendsTheBorderColour) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 4, 4, 1, 1, [](uint32_t, uint32_t, uint32_t, uint32_t, float *t) {
        t[0] = t[1] = t[2] = t[3] = 1.0f;
    });
    f.view(0, r, PIPE_TARGET_2D);
    rastello_sampler *s = f.sampler(0, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_BORDER, 1, 1, PIPE_TEX_MIPFILTER_NONE));
    s->desc.border_color[0] = clear_word(0.0f);
    const float x[4] = {0, 0, 0, 0}, y[4] = {0.375f, 0.375f, 0.375f, 0.375f};
    float rgba[4][4];
    f.sample(0, x, y, x, ZIRC_SAMPLE_IMPLICIT, rgba);
    EXPECT_EQ(rgba[0][0], 0.5f);
    EXPECT_EQ(rgba[1][0], 0.5f);  // border green is 0 too
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloSampling, CubeFaceSelection) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_CUBE, 4, 4, 6, 1, [](uint32_t x, uint32_t y, uint32_t z, uint32_t, float *t) {
        t[0] = float(z), t[1] = float(x), t[2] = float(y), t[3] = 1.0f;
    });
    f.view(0, r, PIPE_TARGET_CUBE);
    f.sampler(0, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, 0, 0, PIPE_TEX_MIPFILTER_NONE));
    const float s[4] = {1, 1, 1, 1}, t[4] = {0.5f, 0.5f, 0.5f, 0.5f}, p[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    float rgba[4][4];
    f.sample(0, s, t, p, ZIRC_SAMPLE_IMPLICIT, rgba);
    EXPECT_EQ(rgba[0][0], 0.0f);  // face 0
    EXPECT_EQ(rgba[1][0], 1.0f);  // s' 0.4 of 4 texels
    EXPECT_EQ(rgba[2][0], 1.0f);  // t' 0.25
    const float ny[4] = {-0.1f, -0.1f, -0.1f, -0.1f}, my[4] = {-2, -2, -2, -2};
    f.sample(0, ny, my, p, ZIRC_SAMPLE_IMPLICIT, rgba);
    EXPECT_EQ(rgba[0][0], 3.0f);  // -Y
    pipe_resource_set_ref(&r, nullptr);
}

// The four lanes of a quad are four fragments (or vertices): each samples the cube face its
// own direction selects, each takes the level its own explicit derivatives or fetch level
// give.
TEST(RastelloSampling, LanesKeepTheirOwnFaceAndLevel) {
    sampler_fixture f;
    pipe_resource *cube = f.float_texture(PIPE_TARGET_CUBE, 4, 4, 6, 1, [](uint32_t, uint32_t, uint32_t z, uint32_t, float *t) {
        t[0] = float(z), t[1] = t[2] = 0, t[3] = 1;
    });
    f.view(0, cube, PIPE_TARGET_CUBE);
    f.sampler(0, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, 0, 0, PIPE_TEX_MIPFILTER_NONE));
    // Lane directions +X, -Y, -Z, +Z: a mean on no lane's face.
    const float s[4] = {1, 0.2f, 0.1f, -0.3f}, t[4] = {0.3f, -1, 0.2f, 0.1f}, p[4] = {-0.2f, 0.4f, -1, 1};
    float rgba[4][4];
    f.sample(0, s, t, p, ZIRC_SAMPLE_IMPLICIT, rgba);
    const float faces[4] = {0, 3, 5, 4};
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(rgba[0][lane], faces[lane]) << lane;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 16, 16, 1, 5, [](uint32_t, uint32_t, uint32_t, uint32_t l, float *t) {
        t[0] = float(l), t[1] = t[2] = 0, t[3] = 1;
    });
    f.view(1, r, PIPE_TARGET_2D);
    f.sampler(1, sampler_word(PIPE_TEX_WRAP_REPEAT, 0, 0, PIPE_TEX_MIPFILTER_NEAREST));
    const float q[4] = {0.3f, 0.3f, 0.3f, 0.3f}, levels[4] = {2, 0, 3, 1};
    float d[3][2][4] = {};
    for (int lane = 0; lane < 4; ++lane) d[0][0][lane] = d[1][1][lane] = std::exp2(levels[lane]) / 16;
    f.ss->base.sample_quad(&f.ss->base, 1, 1, q, q, q, q, q, d, nullptr, ZIRC_SAMPLE_GRADIENTS, rgba);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(rgba[0][lane], levels[lane]) << lane;
    const int32_t zero[4] = {}, lod[4] = {2, 0, 3, 1};
    f.ss->base.fetch_texels(&f.ss->base, 1, zero, zero, zero, lod, nullptr, rgba);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(rgba[0][lane], levels[lane]) << lane;
    pipe_resource_set_ref(&r, nullptr);
    pipe_resource_set_ref(&cube, nullptr);
}

// The one and zero swizzles of integer views give integer 1 and 0.
TEST(RastelloSampling, IntegerSwizzleConstantsAreIntegers) {
    sampler_fixture f;
    pipe_resource *r = f.texture(PIPE_FORMAT_R8G8B8A8_UINT, 1, 1, PIPE_BIND_SAMPLER_VIEW);
    pipe_mapping *m = nullptr;
    const pipe_region box{0, 0, 0, 1, 1, 1};
    auto *texel = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, 0, PIPE_MAP_WRITE, &box, &m));
    texel[0] = 5, texel[1] = 6, texel[2] = 7, texel[3] = 8;
    f.pipe->unmap_resource(f.pipe, m);
    f.view(0, r, PIPE_TARGET_2D, pipe_swizzle_word(0, PIPE_SWIZZLE_1, 2, PIPE_SWIZZLE_0));
    f.sampler(0, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, 0, 0, PIPE_TEX_MIPFILTER_NONE));
    const float h[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float rgba[4][4];
    f.sample(0, h, h, h, ZIRC_SAMPLE_IMPLICIT, rgba);
    const uint32_t want[4] = {5, 1, 7, 0};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(std::bit_cast<uint32_t>(rgba[c][0]), want[c]) << c;
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloSampling, ShadowCompare) {
    const struct {
        pipe_format format;
        uint32_t func;
        float texel, ref, expected;
    } cases[] = {
        {PIPE_FORMAT_Z32_FLOAT, 3, 0.5f, 0.4f, 1.0f},
        {PIPE_FORMAT_Z32_FLOAT, 3, 0.5f, 0.6f, 0.0f},
        {PIPE_FORMAT_Z16_UNORM, 3, 1.0f, 1.5f, 1.0f},  // the reference is clamped to 1 first
        {PIPE_FORMAT_Z32_FLOAT, 3, 1.0f, 1.5f, 0.0f},  // not against a float format
        {PIPE_FORMAT_Z32_FLOAT, 7, 1.0f, 9.0f, 1.0f},
        {PIPE_FORMAT_Z32_FLOAT, 0, 1.0f, 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        sampler_fixture f;
        pipe_resource *r = f.texture(c.format, 4, 4, PIPE_BIND_SAMPLER_VIEW);
        pipe_mapping *m = nullptr;
        const pipe_region box{0, 0, 0, 4, 4, 1};
        auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, 0, PIPE_MAP_WRITE, &box, &m));
        for (uint32_t i = 0; i < 16; ++i) {
            if (c.format == PIPE_FORMAT_Z16_UNORM) {
                const uint16_t v = uint16_t(c.texel * 65535);
                memcpy(p + (i / 4) * m->stride + (i % 4) * 2, &v, 2);
            } else {
                memcpy(p + (i / 4) * m->stride + (i % 4) * 4, &c.texel, 4);
            }
        }
        f.pipe->unmap_resource(f.pipe, m);
        f.view(0, r, PIPE_TARGET_2D);
        uint32_t w = sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, 0, 0, PIPE_TEX_MIPFILTER_NONE);
        w = pipe_bits_set(pipe_bits_set(w, PIPE_SAMPLER_COMPARE_MODE, 1), PIPE_SAMPLER_COMPARE_FUNC, c.func);
        f.sampler(0, w);
        const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f}, ref[4] = {c.ref, c.ref, c.ref, c.ref};
        float rgba[4][4];
        f.sample(0, q, q, ref, ZIRC_SAMPLE_IMPLICIT, rgba);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rgba[ch][1], c.expected) << c.func << " ref " << c.ref;
        EXPECT_EQ(rgba[3][1], 1.0f);
        pipe_resource_set_ref(&r, nullptr);
    }
}

TEST(RastelloSampling, FetchSizeAndSwizzle) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 16, 16, 1, 1, [](uint32_t x, uint32_t y, uint32_t, uint32_t, float *t) {
        t[0] = float(x), t[1] = float(y), t[2] = 0.3f, t[3] = 0.7f;
    });
    f.view(0, r, PIPE_TARGET_2D, pipe_swizzle_word(2, 2, 2, PIPE_SWIZZLE_1));
    const int32_t i[4] = {-3, 15, 20, 4}, j[4] = {100, 0, 3, -1}, k[4] = {}, lod[4] = {};
    float rgba[4][4];
    f.ss->base.fetch_texels(&f.ss->base, 0, i, j, k, lod, nullptr, rgba);
    // Fetched texels are swizzled: (z, z, z, 1).
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(rgba[0][lane], 0.3f);
        EXPECT_EQ(rgba[3][lane], 1.0f);
    }
    f.view(1, r, PIPE_TARGET_2D);
    f.ss->base.fetch_texels(&f.ss->base, 1, i, j, k, lod, nullptr, rgba);
    const float wx[4] = {0, 15, 15, 4}, wy[4] = {15, 0, 3, 0};
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(rgba[0][lane], wx[lane]) << lane;
        EXPECT_EQ(rgba[1][lane], wy[lane]) << lane;
    }
    pipe_resource *big = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 64, 16, PIPE_BIND_SAMPLER_VIEW, PIPE_TARGET_2D, 1, 4);
    f.view(2, big, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, 1, 4);
    int32_t dims[4] = {-9, -9, -9, -9};
    f.ss->base.query_dimensions(&f.ss->base, 2, 2, dims);
    EXPECT_EQ(dims[0], 8);
    EXPECT_EQ(dims[1], 2);
    EXPECT_EQ(dims[2], -9);  // not written
    EXPECT_EQ(dims[3], 4);
    pipe_resource_set_ref(&big, nullptr);
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloTexCache, KeysSlotsAndStaleness) {
    EXPECT_EQ(rastello_tex_key_slot(rastello_tex_key(33, 5, 0, 0)), 1u);
    EXPECT_EQ(rastello_tex_key_slot(rastello_tex_key(0, 32, 0, 0)), 9u);
    sampler_fixture f;
    float value = 1.0f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 8, 8, 1, 1, [&](uint32_t, uint32_t, uint32_t, uint32_t, float *t) {
        t[0] = t[1] = t[2] = t[3] = value;
    });
    // The caches hold no tiles until one is loaded: binding and invalidating leave them so.
    rastello_texture_tile_cache *tc = f.ctx->tex_cache[PIPE_SHADER_FRAGMENT][0];
    for (const auto &stage : f.ctx->tex_cache)
        for (const rastello_texture_tile_cache *cache : stage) EXPECT_EQ(cache->entries, nullptr);
    f.view(0, r, PIPE_TARGET_2D);
    rastello_tex_cache_invalidate(tc);
    EXPECT_EQ(tc->entries, nullptr);
    EXPECT_EQ(tc->last_tile, &rastello_tex_no_tile);
    // GL_CLAMP: a wrap the vector path leaves to the per-lane filters, which read the cache.
    f.sampler(0, sampler_word(PIPE_TEX_WRAP_CLAMP, 0, 0, PIPE_TEX_MIPFILTER_NONE));
    const float q[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    float rgba[4][4];
    f.sample(0, q, q, q, ZIRC_SAMPLE_IMPLICIT, rgba);
    EXPECT_EQ(rgba[0][0], 1.0f);
    EXPECT_NE(tc->entries, nullptr);
    EXPECT_EQ(f.ctx->tex_cache[PIPE_SHADER_FRAGMENT][1]->entries, nullptr);
    // Rebinding the same view keeps the tiles; a new swizzle drops them.
    pipe_sampler_view *same = f.views.back();
    f.pipe->bind_sampler_views(f.pipe, PIPE_SHADER_FRAGMENT, 0, 1, &same);
    EXPECT_FALSE(tc->last_tile->key & RASTELLO_TEX_KEY_INVALID);
    // New contents through a write mapping are seen after the derived-state update.
    pipe_mapping *m = nullptr;
    const pipe_region box{0, 0, 0, 8, 8, 1};
    auto *p = static_cast<float *>(f.pipe->map_resource(f.pipe, r, 0, PIPE_MAP_WRITE, &box, &m));
    for (int n = 0; n < 64 * 4; ++n) p[n] = 2.0f;
    f.pipe->unmap_resource(f.pipe, m);
    f.fragment_shader("FRAG\nDCL OUT[0], COLOR\nDCL SAMP[0]\nDCL SVIEW[0], 2D, FLOAT\nDCL TEMP[0]\nIMM[0] FLT32 {0.1, 0.1, 0.0, 0.0}\n"
                      "TEX TEMP[0], IMM[0], SAMP[0], 2D\nMOV OUT[0], TEMP[0]\nEND");
    f.pipe->bind_sampler_views(f.pipe, PIPE_SHADER_FRAGMENT, 0, 1, &same);
    rastello_update_derived(f.ctx, PIPE_PRIM_TRIANGLES);
    f.sample(0, q, q, q, ZIRC_SAMPLE_IMPLICIT, rgba);
    EXPECT_EQ(rgba[0][0], 2.0f);
    f.view(0, r, PIPE_TARGET_2D, pipe_swizzle_word(1, 0, 2, 3));
    EXPECT_TRUE(tc->entries[rastello_tex_key_slot(rastello_tex_key(0, 0, 0, 0))].key & RASTELLO_TEX_KEY_INVALID);
    pipe_resource_set_ref(&r, nullptr);
}

}  // namespace

namespace {

TEST(RastelloSampling, ExplicitDerivativesAndArrayLayers) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D_ARRAY, 16, 16, 3, 3, [](uint32_t, uint32_t, uint32_t z, uint32_t l, float *t) {
        t[0] = float(l), t[1] = float(z), t[2] = 0, t[3] = 1;
    });
    f.sampler(0, sampler_word(PIPE_TEX_WRAP_REPEAT, 0, 0, PIPE_TEX_MIPFILTER_NEAREST));
    // A 2D view of layer 2 onwards reads layer 2.
    pipe_sampler_view t{};
    t.target = PIPE_TARGET_2D;
    t.format = r->format;
    t.u.tex.first_layer = 2;
    t.u.tex.last_layer = 2;
    t.u.tex.last_level = 2;
    t.swizzle = PIPE_SWIZZLE_IDENTITY;
    pipe_sampler_view *v = f.pipe->new_sampler_view(f.pipe, r, &t);
    f.views.push_back(v);
    f.pipe->bind_sampler_views(f.pipe, PIPE_SHADER_FRAGMENT, 0, 1, &v);
    const float q[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    float d[3][2][4] = {};
    for (int lane = 0; lane < 4; ++lane) d[0][0][lane] = d[1][1][lane] = 2.0f / 16;  // two texels per pixel: lod 1
    float rgba[4][4];
    f.ss->base.sample_quad(&f.ss->base, 0, 0, q, q, q, q, q, d, nullptr, ZIRC_SAMPLE_GRADIENTS, rgba);
    EXPECT_EQ(rgba[0][0], 1.0f);  // the level the derivatives give, not the coordinates' (lod < 0)
    EXPECT_EQ(rgba[1][0], 2.0f);
    f.sample(0, q, q, q, ZIRC_SAMPLE_IMPLICIT, rgba);
    EXPECT_EQ(rgba[0][0], 0.0f);
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloSampling, AnisotropicFootprintIsBounded) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 64, 64, 1, 7, [](uint32_t, uint32_t, uint32_t, uint32_t, float *t) {
        t[0] = t[1] = t[2] = t[3] = 0.5f;
    });
    f.view(0, r, PIPE_TARGET_2D);
    uint32_t w = sampler_word(PIPE_TEX_WRAP_REPEAT, 1, 1, PIPE_TEX_MIPFILTER_LINEAR);
    rastello_sampler *s = f.sampler(0, pipe_bits_set(w, PIPE_SAMPLER_MAX_ANISOTROPY, 16));
    EXPECT_EQ(s->mip_filter, rastello_mip_filter_linear_aniso);
    EXPECT_EQ(s->min_img_filter, uint32_t(PIPE_TEX_FILTER_NEAREST));
    // A degenerate footprint: huge along s, nothing along t.
    const float ss[4] = {0, 4000, 0, 4000}, tt[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float rgba[4][4];
    f.sample(0, ss, tt, tt, ZIRC_SAMPLE_IMPLICIT, rgba);
    for (int lane = 0; lane < 4; ++lane) EXPECT_NEAR(rgba[0][lane], 0.5f, 1e-5f);
    pipe_resource_set_ref(&r, nullptr);
}

}  // namespace

namespace {

TEST(RastelloSampling, GatherOrderAndSwizzle) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 4, 4, 1, 1, [](uint32_t x, uint32_t y, uint32_t, uint32_t, float *t) {
        t[0] = float(y * 4 + x), t[1] = 100.0f + float(y * 4 + x), t[2] = 0, t[3] = 1;
    });
    f.view(0, r, PIPE_TARGET_2D);
    f.view(1, r, PIPE_TARGET_2D, pipe_swizzle_word(0, PIPE_SWIZZLE_1, 2, 3));
    f.sampler(0, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, 0, 0, PIPE_TEX_MIPFILTER_NONE));
    f.sampler(1, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, 0, 0, PIPE_TEX_MIPFILTER_NONE));
    // Between texels (1, 1), (2, 1), (1, 2), (2, 2).
    const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float comp1[4] = {std::bit_cast<float>(1u), 0, 0, 0};
    float rgba[4][4];
    f.sample(0, q, q, q, ZIRC_SAMPLE_GATHER, rgba, nullptr, comp1);
    const float want[4] = {109, 110, 106, 105};  // (i0, j1), (i1, j1), (i1, j0), (i0, j0) of green
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rgba[c][0], want[c]) << c;
    f.sample(1, q, q, q, ZIRC_SAMPLE_GATHER, rgba, nullptr, comp1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rgba[c][0], 1.0f) << c;
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloSampling, SeamlessCubeLinearReadsTheNeighbouringFace) {
    for (bool seamless : {false, true}) {
        sampler_fixture f;
        pipe_resource *r = f.float_texture(PIPE_TARGET_CUBE, 4, 4, 6, 1, [](uint32_t, uint32_t, uint32_t z, uint32_t, float *t) {
            t[0] = z == 0 ? 1.0f : 0.0f, t[1] = t[2] = 0, t[3] = 1;
        });
        f.view(0, r, PIPE_TARGET_CUBE);
        uint32_t w = sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, 1, 1, PIPE_TEX_MIPFILTER_NONE);
        f.sampler(0, pipe_bits_set(w, PIPE_SAMPLER_SEAMLESS_CUBE_MAP, seamless));
        // +X at its left edge (s' = 0): half of the filter footprint lies on the +Z face.
        const float s[4] = {1, 1, 1, 1}, t[4] = {0, 0, 0, 0}, p[4] = {0.999f, 0.999f, 0.999f, 0.999f};
        float rgba[4][4];
        f.sample(0, s, t, p, ZIRC_SAMPLE_IMPLICIT, rgba);
        if (seamless) EXPECT_LT(rgba[0][0], 0.9f);
        else EXPECT_EQ(rgba[0][0], 1.0f);
        pipe_resource_set_ref(&r, nullptr);
    }
}

}  // namespace

namespace {

TEST(RastelloSampling, PowerOfTwoRepeatBilinearWrapsAcrossTheEdge) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 8, 8, 1, 1, [](uint32_t x, uint32_t y, uint32_t, uint32_t, float *t) {
        t[0] = float(x), t[1] = float(y), t[2] = 0, t[3] = 1;
    });
    f.view(0, r, PIPE_TARGET_2D);
    rastello_sampler *s = f.sampler(0, sampler_word(PIPE_TEX_WRAP_REPEAT, 1, 1, PIPE_TEX_MIPFILTER_NONE));
    EXPECT_EQ(s->mip_filter, rastello_mip_filter_none_no_select);
    // Lane 0 at the centre of texel (2, 3); lane 1 on the seam between columns 7 and 0;
    // lane 2 a quarter of the way from texel (4, 4) to (5, 4); lane 3 in the next repeat.
    const float ss[4] = {2.5f / 8, 0.0f, 4.75f / 8, 1 + 2.5f / 8}, tt[4] = {3.5f / 8, 0.5f / 8, 4.5f / 8, 3.5f / 8};
    float rgba[4][4];
    f.sample(0, ss, tt, tt, ZIRC_SAMPLE_IMPLICIT, rgba);
    EXPECT_EQ(rgba[0][0], 2.0f);
    EXPECT_EQ(rgba[1][0], 3.0f);
    EXPECT_EQ(rgba[0][1], 3.5f);  // half of 7 and half of 0
    EXPECT_EQ(rgba[1][1], 0.0f);
    EXPECT_EQ(rgba[0][2], 4.25f);
    EXPECT_EQ(rgba[0][3], 2.0f);
    pipe_resource_set_ref(&r, nullptr);
}

// The quad filter of the mip-less pot-repeat bilinear case computes the four lanes together:
// it must give the per-lane image filter's bits for every coordinate, at tile seams, at the
// wrap, with offsets, and for coordinates outside any useful range (NaN, infinities).
TEST(RastelloSampling, PowerOfTwoRepeatBilinearQuadMatchesTheLaneFilter) {
    sampler_fixture f;
    pipe_resource *r = f.float_texture(PIPE_TARGET_2D, 64, 128, 1, 1, [](uint32_t x, uint32_t y, uint32_t, uint32_t, float *t) {
        for (uint32_t c = 0; c < 4; ++c) t[c] = float((x * 7 + y * 13 + c * 5) % 61) / 61.0f;
    });
    f.view(0, r, PIPE_TARGET_2D);
    rastello_sampler *s = f.sampler(0, sampler_word(PIPE_TEX_WRAP_REPEAT, 1, 1, PIPE_TEX_MIPFILTER_NONE));
    float rgba[4][4];
    const float centre[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    f.sample(0, centre, centre, centre, ZIRC_SAMPLE_IMPLICIT, rgba);  // binds the view and its tile cache
    rastello_sampler_view *v = &f.ss->views[0];
    const rastello_img_filter_fn lane = rastello_get_img_filter(v, s, PIPE_TEX_FILTER_LINEAR, false);
    ASSERT_TRUE(rastello_img_filter_is_pot_repeat_linear(lane));
    const float inf = INFINITY, nan = NAN;
    struct quad {
        float s[4], t[4];
    };
    const quad quads[] = {
        {{0.1f, 0.11f, 0.1f, 0.11f}, {0.2f, 0.2f, 0.21f, 0.21f}},
        {{31.5f / 64, 32.5f / 64, 31.9f / 64, 0.0f}, {31.5f / 128, 32.5f / 128, 63.7f / 128, 1.0f}},  // seams
        {{-0.37f, -3.001f, 7.99f, 1e6f}, {-1e-30f, -0.0f, 2.5f, -1e7f}},
        {{nan, inf, -inf, 0.5f}, {0.5f, nan, inf, -inf}},
    };
    const int8_t offsets[2] = {-3, 5};
    for (const int8_t *off : {static_cast<const int8_t *>(nullptr), offsets})
        for (const quad &q : quads) {
            const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, off, nullptr};
            const float zero[4] = {};
            float want[4][4], got[4][4];
            rastello_mip_filter_none_no_select(v, s, lane, lane, q.s, q.t, zero, zero, zero, &args, want);
            rastello_mip_filter_none_pot_linear(v, s, lane, lane, q.s, q.t, zero, zero, zero, &args, got);
            EXPECT_EQ(memcmp(want, got, sizeof(want)), 0) << "s " << q.s[0] << " t " << q.t[0] << " offsets " << (off != nullptr);
        }
    pipe_resource_set_ref(&r, nullptr);
}

}  // namespace

namespace {

// Quads of 2D RGBA8 and BGRA8 views through mip-less samplers read the stored bytes: the
// sample hook's texel8 kernels where they serve the sampler, else the sampling chain's
// stored-byte path, and the batch's bytes4 quad fetch (one quad and a pair). For every wrap
// pair, filter, size (power of two or not, smaller than a cache tile or not), first level and
// offset, the bits must be those of the per-lane path over the float tiles (the same view
// without its 8-bit marks), also for coordinates far outside the image, NaN and the infinities.
TEST(RastelloSampling, Texel8QuadsMatchTheGeneralPath) {
    sampler_fixture f;
    const float inf = INFINITY, nan = NAN;
    struct quad {
        float s[4], t[4];
    };
    const quad quads[] = {
        {{0.1f, 0.11f, 0.1f, 0.11f}, {0.2f, 0.2f, 0.21f, 0.21f}},
        {{31.5f / 64, 32.5f / 64, 0.999f, 0.0f}, {15.5f / 32, 16.5f / 32, 1.0f, -0.001f}},  // seams and edges
        {{-0.37f, -3.001f, 7.99f, 1e6f}, {-1e-30f, -0.0f, 2.5f, -1e7f}},
        {{nan, inf, -inf, 0.5f}, {0.5f, nan, inf, -inf}},
    };
    const uint32_t wraps[][2] = {{PIPE_TEX_WRAP_REPEAT, PIPE_TEX_WRAP_REPEAT},
                                 {PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_CLAMP_TO_EDGE},
                                 {PIPE_TEX_WRAP_MIRROR_REPEAT, PIPE_TEX_WRAP_MIRROR_REPEAT},
                                 {PIPE_TEX_WRAP_CLAMP_TO_BORDER, PIPE_TEX_WRAP_CLAMP_TO_BORDER},
                                 {PIPE_TEX_WRAP_REPEAT, PIPE_TEX_WRAP_CLAMP_TO_EDGE},
                                 {PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_REPEAT}};
    const struct {
        uint32_t w, h;
        uint8_t first_level;
    } sizes[] = {{64, 32, 0}, {20, 12, 0}, {8, 4, 0}, {64, 32, 1}, {1, 1, 0}};
    const int8_t offsets[3] = {-3, 5, 0};
    // This processor's kernels, and the portable ones of a processor reporting no feature.
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        for (pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM}) {
            for (const auto &size : sizes) {
                pipe_resource *r = f.texture(format, size.w, size.h, PIPE_BIND_SAMPLER_VIEW, PIPE_TARGET_2D, 1, 1);
                for (uint32_t l = 0; l < 2; ++l) {
                    const uint32_t lw = std::max(1u, size.w >> l), lh = std::max(1u, size.h >> l);
                    pipe_mapping *m = nullptr;
                    const pipe_region box{0, 0, 0, int32_t(lw), int32_t(lh), 1};
                    auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, l, PIPE_MAP_WRITE, &box, &m));
                    for (uint32_t y = 0; y < lh; ++y)
                        for (uint32_t x = 0; x < lw * 4; ++x) p[y * m->stride + x] = uint8_t((x * 37 + y * 101 + l * 59) % 251);
                    f.pipe->unmap_resource(f.pipe, m);
                }
                f.view(0, r, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, size.first_level, size.first_level);
                for (const auto &wrap : wraps)
                    for (uint32_t filter : {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_LINEAR}) {
                        uint32_t word = sampler_word(wrap[0], filter, filter, PIPE_TEX_MIPFILTER_NONE);
                        word = pipe_bits_set(word, PIPE_SAMPLER_WRAP_T, wrap[1]);
                        rastello_sampler *s = f.sampler(0, word);
                        rastello_sampler_view *v = &f.ss->views[0];
                        ASSERT_TRUE(v->texel8 && v->bytes4);
                        rastello_sampler_view plain = *v;
                        plain.texel8 = RASTELLO_TEXEL8_NONE;
                        plain.bytes4 = RASTELLO_BYTES4_NONE;
                        rastello_bytes4_fetch record;
                        zirc_quad_fetch fetch{};
                        const bool fetched = rastello_bytes4_quad_fetch(f.ss, 0, &record, &fetch);
                        for (const int8_t *off : {static_cast<const int8_t *>(nullptr), offsets})
                            for (const quad &q : quads) {
                                const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, off, nullptr};
                                const float zero[4] = {};
                                const int8_t no_offsets[3] = {};
                                float want[4][4], got[4][4], pair[4][4];
                                const auto what = [&](const char *path) {
                                    return ::testing::Message() << path << " " << format << " " << size.w << "x" << size.h << " level "
                                                                << int(size.first_level) << " wrap " << wrap[0] << "," << wrap[1]
                                                                << " filter " << filter << " s " << q.s[0] << " offsets " << (off != nullptr);
                                };
                                rastello_sample_mip(&plain, s, q.s, q.t, zero, zero, zero, &args, want);
                                rastello_stage_sample_quad(&f.ss->base, 0, 0, q.s, q.t, zero, zero, zero, nullptr,
                                                           off ? off : no_offsets, ZIRC_SAMPLE_IMPLICIT, got);
                                EXPECT_EQ(memcmp(want, got, sizeof(want)), 0) << what("hook");
                                if (rastello_sample_texel8(v, s, q.s, q.t, off, got)) {
                                    EXPECT_EQ(memcmp(want, got, sizeof(want)), 0) << what("texel8");
                                }
                                if (!fetched || off) continue;
                                fetch.fetch(fetch.level, q.s, q.t, got);
                                EXPECT_EQ(memcmp(want, got, sizeof(want)), 0) << what("fetch");
                                fetch.fetch_pair(fetch.level, q.s, q.t, got, q.s, q.t, pair);
                                EXPECT_EQ(memcmp(want, got, sizeof(want)), 0) << what("pair, first");
                                EXPECT_EQ(memcmp(want, pair, sizeof(want)), 0) << what("pair, second");
                            }
                    }
                pipe_resource_set_ref(&r, nullptr);
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// A cube quad's faces and face coordinates: four lanes on one face are done in vectors, a quad
// whose lanes' faces differ lane by lane. Each lane's face must be its direction's major axis
// by the GL table (ties to X, then Y; -0 as +0, a NaN axis never major) and its bits those of the same
// direction in a quad of four copies, with the GL coordinates (sc / |ma| + 1) / 2 to a rounding.
TEST(RastelloSampling, CubeQuadFacesFollowTheMajorAxisLaneByLane) {
    const float nan = NAN, inf = INFINITY;
    const struct {
        float x, y, z;
        uint32_t face;
    } lanes[] = {{1, 0.5f, -0.25f, 0}, {-2, 0.5f, 1.5f, 1}, {0.25f, 3, -1, 2}, {0.5f, -1, 0.75f, 3},
                 {0.1f, 0.2f, 0.3f, 4}, {-0.2f, 0.1f, -0.9f, 5}, {1, 1, 0.5f, 0}, {0.5f, -1, 1, 3},
                 {-1, 1, -1, 1}, {-0.0f, 0.0f, 0.0f, 0}, {0, 0, -0.0f, 0}, {nan, 1, 0.5f, 4},
                 {0.5f, nan, 1, 4}, {inf, 2, 3, 0}, {1e-30f, -3e-30f, 2e-30f, 3}, {0.7f, 0.2f, nan, 5}};
    // The GL table of faces: sc, tc and ma of each (x, y, z).
    auto gl_axes = [](uint32_t face, double x, double y, double z, double *sc, double *tc, double *ma) {
        const double v[6][3] = {{-z, -y, x}, {z, -y, x}, {x, z, y}, {x, -z, y}, {x, -y, z}, {-x, -y, z}};
        *sc = v[face][0], *tc = v[face][1], *ma = v[face][2];
    };
    constexpr size_t count = sizeof(lanes) / sizeof(lanes[0]);
    for (size_t a = 0; a < count; a += 4) {
        float s[4], t[4], p[4];
        for (int j = 0; j < 4; ++j) s[j] = lanes[a + j].x, t[j] = lanes[a + j].y, p[j] = lanes[a + j].z;
        uint32_t faces[4];
        float fs[4], ft[4], qs[4], qt[4];
        rastello_cube_quad(s, t, p, faces, fs, ft, qs, qt);
        for (int j = 0; j < 4; ++j) {
            const auto &l = lanes[a + j];
            EXPECT_EQ(faces[j], l.face) << l.x << " " << l.y << " " << l.z;
            const float cs[4] = {l.x, l.x, l.x, l.x}, ct[4] = {l.y, l.y, l.y, l.y}, cp[4] = {l.z, l.z, l.z, l.z};
            uint32_t one[4];
            float os[4], ot[4], oqs[4], oqt[4];
            rastello_cube_quad(cs, ct, cp, one, os, ot, oqs, oqt);
            EXPECT_EQ(one[0], l.face);
            EXPECT_EQ(memcmp(&os[0], &fs[j], sizeof(float)), 0) << l.x << " " << l.y << " " << l.z;
            EXPECT_EQ(memcmp(&ot[0], &ft[j], sizeof(float)), 0) << l.x << " " << l.y << " " << l.z;
            double sc, tc, ma;
            gl_axes(l.face, l.x, l.y, l.z, &sc, &tc, &ma);
            if (std::isfinite(sc / fabs(ma)) && std::isfinite(tc / fabs(ma))) {
                EXPECT_NEAR(fs[j], (sc / fabs(ma) + 1) / 2, 1e-6) << l.x << " " << l.y << " " << l.z;
                EXPECT_NEAR(ft[j], (tc / fabs(ma) + 1) / 2, 1e-6) << l.x << " " << l.y << " " << l.z;
            }
        }
    }
    // A quad on one face whose mean direction lies on it too takes its level of detail from its
    // own coordinates; one whose mean lies on another face from its directions on that face.
    const float s[4] = {1, 1, 1, 1}, t[4] = {0.1f, 0.2f, 0.1f, 0.2f}, p[4] = {0.3f, 0.3f, 0.4f, 0.4f};
    uint32_t faces[4];
    float fs[4], ft[4], qs[4], qt[4];
    rastello_cube_quad(s, t, p, faces, fs, ft, qs, qt);
    EXPECT_EQ(memcmp(fs, qs, sizeof(fs)), 0);
    EXPECT_EQ(memcmp(ft, qt, sizeof(ft)), 0);
    // Three lanes on +X and one on +Z, the mean on +X: the +Z lane reads +Z at (x / z + 1) / 2
    // and its level-of-detail coordinates are those of +X, (-z / x + 1) / 2.
    const float ms[4] = {1, 1, 1, 1}, mt[4] = {0, 0, 0, 0}, mp[4] = {0.5f, 0.5f, 0.5f, 1.2f};
    rastello_cube_quad(ms, mt, mp, faces, fs, ft, qs, qt);
    EXPECT_EQ(faces[0], 0u);
    EXPECT_EQ(faces[3], 4u);
    EXPECT_NEAR(fs[3], (1.0 / 1.2 + 1) / 2, 1e-6);
    EXPECT_NEAR(qs[3], (-1.2 / 1.0 + 1) / 2, 1e-6);
}

// The wraps and filter sets of the bytes4 fetches' tables: one filter, the minification and
// magnification filters apart, and both mip filters with either filter within the levels.
constexpr uint32_t k_bytes4_wraps[] = {PIPE_TEX_WRAP_REPEAT, PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_MIRROR_REPEAT,
                                       PIPE_TEX_WRAP_CLAMP_TO_BORDER};
struct bytes4_filters {
    uint32_t min, mag, mip;
};
constexpr bytes4_filters k_bytes4_filters[] = {{PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE},
                                               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_NONE},
                                               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE},
                                               {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_NONE},
                                               {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NEAREST},
                                               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_NEAREST},
                                               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_LINEAR},
                                               {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_LINEAR},
                                               {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_LINEAR}};
// Writes levels 0 to last of every layer of a four-byte texture w x h, each byte its own value.
void write_byte_levels(sampler_fixture &f, pipe_resource *r, uint32_t w, uint32_t h, uint32_t layers, uint32_t last) {
    for (uint32_t l = 0; l <= last; ++l) {
        const uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
        for (uint32_t z = 0; z < layers; ++z) {
            pipe_mapping *m = nullptr;
            const pipe_region box{0, 0, int32_t(z), int32_t(lw), int32_t(lh), 1};
            auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, l, PIPE_MAP_WRITE, &box, &m));
            for (uint32_t y = 0; y < lh; ++y)
                for (uint32_t x = 0; x < lw * 4; ++x) p[y * m->stride + x] = uint8_t((x * 37 + y * 101 + l * 59 + z * 83) % 251);
            f.pipe->unmap_resource(f.pipe, m);
        }
    }
}

// Cube maps and 2-D arrays of RGBA8 and BGRA8 texels: the batch's fetch_dir reads the quads
// whose lanes share a face or layer with the 2-D vector kernels, and hands the others to the
// sampling chain, one quad at a time and two (eight lanes where the two share an image and a
// choice of levels). For every wrap, filter and mip filter, at several levels of detail, and for
// quads on each face, across a face edge, on one layer, outside the layers and across two, the
// bits must be those of the per-lane path over the float tiles (the same view without its
// bytes4 mark); a seamless cube map's sampler gets no fetch, the chain reading across faces.
TEST(RastelloSampling, CubeAndArrayQuadFetchesMatchTheGeneralPath) {
    sampler_fixture f;
    struct quad {
        float s[4], t[4], p[4];
    };
    // d: the quads' extent in texels of level 0 (the level of detail log2 d).
    auto quads_of = [](pipe_texture_target target, float d, std::vector<quad> *out) {
        const float e = d / 32;
        out->clear();
        if (target == PIPE_TARGET_2D_ARRAY) {
            for (const float layer : {0.0f, 1.0f, 2.4f, -3.0f, 7.6f})  // in range, then held to the first and last
                out->push_back({{0.3f, 0.3f + e, 0.3f, 0.3f + e}, {0.6f, 0.6f, 0.6f + e, 0.6f + e}, {layer, layer, layer, layer}});
            out->push_back({{-1.2f, -1.2f + e, -1.2f, -1.2f + e}, {2.7f, 2.7f, 2.7f + e, 2.7f + e}, {1, 1, 1, 1}});  // wraps
            out->push_back({{0.3f, 0.3f + e, 0.3f, 0.3f + e}, {0.6f, 0.6f, 0.6f + e, 0.6f + e}, {0.4f, 0.6f, 0.6f, 0.4f}});  // two layers
            return;
        }
        // Each face's major axis, a quad straddling the +X and +Z faces' edge, one whose lanes
        // reach the edge of a face, and one of directions past the face's corner.
        const float m = 1.0f;
        for (int axis = 0; axis < 3; ++axis)
            for (const float sign : {1.0f, -1.0f}) {
                quad q{};
                for (int j = 0; j < 4; ++j) {
                    const float a = 0.21f + ((j & 1) ? e : 0.0f), b = -0.33f + ((j & 2) ? e : 0.0f);
                    float *c[3] = {&q.s[j], &q.t[j], &q.p[j]};
                    *c[axis] = sign * m, *c[(axis + 1) % 3] = a, *c[(axis + 2) % 3] = b;
                }
                out->push_back(q);
            }
        out->push_back({{1, 1, 1, 1}, {0.1f, 0.1f, 0.1f + e, 0.1f + e}, {0.999f, 1.001f, 0.999f, 1.001f}});
        out->push_back({{1, 1, 1, 1}, {0.9999f, 0.9999f, 1.0f, 1.0f}, {-0.9999f, -1.0f, -0.9999f, -1.0f}});
        out->push_back({{1, 1, 1, 1}, {1.3f, 1.3f, 1.3f + e, 1.3f + e}, {0.2f, 0.2f + e, 0.2f, 0.2f + e}});
    };
    std::vector<quad> quads;
    for (pipe_texture_target target : {PIPE_TARGET_2D_ARRAY, PIPE_TARGET_CUBE}) {
        const uint32_t w = target == PIPE_TARGET_CUBE ? 32 : 48, h = 32, layers = target == PIPE_TARGET_CUBE ? 6 : 3;
        for (pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM}) {
            pipe_resource *r = f.texture(format, w, h, PIPE_BIND_SAMPLER_VIEW, target, layers, 5);
            write_byte_levels(f, r, w, h, layers, 5);
            f.view(0, r, target, PIPE_SWIZZLE_IDENTITY, 0, 5);
            for (const bool seamless : {false, true}) {
                if (seamless && target != PIPE_TARGET_CUBE) continue;
                for (const uint32_t wrap : k_bytes4_wraps)
                    for (const auto &filter : k_bytes4_filters) {
                        uint32_t word = sampler_word(wrap, filter.min, filter.mag, filter.mip);
                        word = pipe_bits_set(word, PIPE_SAMPLER_SEAMLESS_CUBE_MAP, seamless);
                        rastello_sampler *sm = f.sampler(0, word);
                        rastello_sampler_view *v = &f.ss->views[0];
                        ASSERT_TRUE(v->bytes4);
                        rastello_sampler_view plain = *v;
                        plain.bytes4 = RASTELLO_BYTES4_NONE;
                        rastello_bytes4_fetch record;
                        zirc_quad_fetch fetch{};
                        const bool fetched = rastello_bytes4_dir_fetch(f.ss, 0, &record, &fetch);
                        EXPECT_EQ(fetched, !seamless) << "target " << target << " wrap " << wrap;
                        if (!fetched) continue;
                        ASSERT_TRUE(fetch.fetch_dir && fetch.fetch_dir_pair);
                        for (const float d : {0.4f, 1.0f, 1.6f, 3.0f, 9.0f, 100.0f}) {
                            quads_of(target, d, &quads);
                            for (const quad &q : quads)
                                for (const zirc_sample_control control : {ZIRC_SAMPLE_IMPLICIT, ZIRC_SAMPLE_LEVEL}) {
                                    const float zero[4] = {}, levels[4] = {0.5f, 1.5f, 1.5f, 2.25f};
                                    const float *c1 = control == ZIRC_SAMPLE_LEVEL ? levels : zero;
                                    const int8_t no_offsets[3] = {};
                                    const rastello_filter_args args{control, no_offsets, nullptr};
                                    float want[4][4], first[4][4], got[4][4], pair[2][4][4];
                                    const auto what = [&](const char *path) {
                                        return ::testing::Message()
                                               << path << " target " << target << " format " << format << " wrap " << wrap << " min "
                                               << filter.min << " mag " << filter.mag << " mip " << filter.mip << " d " << d << " s "
                                               << q.s[0] << " t " << q.t[0] << " p " << q.p[0] << " control " << control;
                                    };
                                    plain.sample(&plain, sm, q.s, q.t, q.p, zero, c1, &args, want);
                                    fetch.fetch_dir(fetch.level, q.s, q.t, q.p, zero, c1, control, got);
                                    EXPECT_EQ(memcmp(want, got, sizeof(want)), 0) << what("fetch");
                                    // Paired with itself (one image and choice) and with the first quad.
                                    const quad &o = quads[0];
                                    plain.sample(&plain, sm, o.s, o.t, o.p, zero, c1, &args, first);
                                    for (const quad *other : {&q, &o}) {
                                        const float *coords[2][5] = {{q.s, q.t, q.p, zero, c1}, {other->s, other->t, other->p, zero, c1}};
                                        fetch.fetch_dir_pair(fetch.level, coords, control, pair);
                                        EXPECT_EQ(memcmp(want, pair[0], sizeof(want)), 0) << what("pair, first");
                                        EXPECT_EQ(memcmp(other == &q ? want : first, pair[1], sizeof(want)), 0) << what("pair, second");
                                    }
                                }
                        }
                    }
            }
            pipe_resource_set_ref(&r, nullptr);
        }
    }
}

// The 2-D bytes4 quad fetch of mipmapped and unmipmapped views (one quad, a pair, and runs of
// taps of one to three quads) against the sampling chain over the same texels stored as floats:
// every wrap, both filters and mip filters (and the magnification and minification filters
// apart), power-of-two and other sizes, quads spanning d texels of level 0 so that the level of
// detail lies below 0 (magnification), at 0, at fractions 0.5 and near 1 between two levels, at a
// level exactly and past the last one, with coordinates inside, on and past the edges, negative,
// and across the mirrored repeat's turns. A pair also joins quads a quarter of a level of detail
// apart, which read the same levels with other fractions.
TEST(RastelloSampling, Bytes4QuadFetchesMatchTheGeneralPath) {
    sampler_fixture f;
    // Quad origins: inside, on the first and last texel edges, past both edges, negative, and
    // on the mirrored repeat's turns at 1 and -1.
    const float origins[][2] = {{0.3f, 0.6f}, {0.0f, 0.0f}, {0.999f, 1.0f}, {1.02f, -0.04f}, {-0.37f, -1.51f},
                                {-1.0f, 1.0f}, {2.0f, -2.0f}, {7.3f, -5.9f}};
    struct quad {
        float s[4], t[4];
    };
    for (const auto &size : {std::pair{64u, 32u}, std::pair{20u, 12u}}) {
        const uint32_t w = size.first, h = size.second, last = 5;
        pipe_resource *r = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, w, h, PIPE_BIND_SAMPLER_VIEW, PIPE_TARGET_2D, 1, last);
        write_byte_levels(f, r, w, h, 1, last);
        f.view(0, r, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, 0, uint8_t(last));
        for (const uint32_t wrap : k_bytes4_wraps)
            for (const auto &filter : k_bytes4_filters) {
                rastello_sampler *sm = f.sampler(0, sampler_word(wrap, filter.min, filter.mag, filter.mip));
                const float border[4] = {0.25f, 0.5f, 0.75f, 0.125f};
                memcpy(sm->desc.border_color, border, sizeof(border));
                rastello_sampler_view *v = &f.ss->views[0];
                ASSERT_TRUE(v->bytes4);
                rastello_sampler_view plain = *v;
                plain.texel8 = RASTELLO_TEXEL8_NONE;
                plain.bytes4 = RASTELLO_BYTES4_NONE;
                rastello_bytes4_fetch record;
                zirc_quad_fetch fetch{};
                // The kernels are set up on processors with AVX2 only.
                const bool avx2 = (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) != 0;
                ASSERT_EQ(rastello_bytes4_quad_fetch(f.ss, 0, &record, &fetch), avx2) << "wrap " << wrap;
                if (!avx2) continue;
                ASSERT_TRUE(fetch.fetch && fetch.fetch_pair && fetch.fetch_many);
                // Levels of detail log2 d: magnification, 0, 0.5, 1 - 2^-10, 1, 1.5, past the last level.
                for (const float d : {0.5f, 1.0f, 1.41421356f, 1.99861f, 2.0f, 2.828427f, 300.0f}) {
                    // quads at d, then the same origins at d 2^(1/4)
                    std::vector<quad> quads;
                    for (const float e : {d, d * 1.18920712f})
                        for (const auto &o : origins) {
                            const float ds = e / float(w), dt = e / float(h);
                            quads.push_back({{o[0], o[0] + ds, o[0], o[0] + ds}, {o[1], o[1], o[1] + dt, o[1] + dt}});
                        }
                    std::vector<std::array<std::array<float, 4>, 4>> want(quads.size());
                    const float zero[4] = {};
                    const int8_t no_offsets[3] = {};
                    const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, no_offsets, nullptr};
                    for (size_t n = 0; n < quads.size(); ++n)
                        plain.sample(&plain, sm, quads[n].s, quads[n].t, zero, zero, zero, &args,
                                     reinterpret_cast<float(*)[4]>(want[n].data()));
                    const auto what = [&](const char *path, size_t n) {
                        return ::testing::Message() << path << " " << w << "x" << h << " wrap " << wrap << " min " << filter.min
                                                    << " mag " << filter.mag << " mip " << filter.mip << " d " << d << " s "
                                                    << quads[n].s[0] << " t " << quads[n].t[0];
                    };
                    for (size_t n = 0; n < quads.size(); ++n) {
                        float got[4][4], pair[4][4];
                        fetch.fetch(fetch.level, quads[n].s, quads[n].t, got);
                        EXPECT_EQ(memcmp(want[n].data(), got, sizeof(got)), 0) << what("fetch", n);
                        // Paired with the next quad and with the quad of its origin at the other d.
                        for (const size_t o : {(n + 1) % quads.size(), (n + std::size(origins)) % quads.size()}) {
                            fetch.fetch_pair(fetch.level, quads[n].s, quads[n].t, got, quads[o].s, quads[o].t, pair);
                            EXPECT_EQ(memcmp(want[n].data(), got, sizeof(got)), 0) << what("pair, first", n);
                            EXPECT_EQ(memcmp(want[o].data(), pair, sizeof(pair)), 0) << what("pair, second", o);
                        }
                    }
                    // Runs of one, two and three taps' quads.
                    for (uint32_t count = 1; count <= 3; ++count) {
                        float s[3][4], t[3][4], rgba[3][4][4];
                        for (uint32_t k = 0; k < 3; ++k) {
                            memcpy(s[k], quads[k % quads.size()].s, sizeof(s[k]));
                            memcpy(t[k], quads[k % quads.size()].t, sizeof(t[k]));
                        }
                        fetch.fetch_many(fetch.level, count, s, t, rgba);
                        for (uint32_t k = 0; k < count; ++k) EXPECT_EQ(memcmp(want[k].data(), rgba[k], sizeof(rgba[k])), 0) << what("many", k);
                    }
                }
            }
        pipe_resource_set_ref(&r, nullptr);
    }
}

// Trilinear quads of 8-bit power-of-two repeating views read both levels' stored bytes in
// vectors where the four lanes share a level pair, and GL_LINEAR_MIPMAP_NEAREST quads the one
// level where they share it; the same view without its 8-bit marks takes the per-lane path. Both must give the same bits: minifications between every pair of levels,
// up to and past the last level, magnification, offsets, explicit levels that differ per lane,
// a bias, both byte orders and a view that starts at level 1.
TEST(RastelloSampling, MipmappedTexel8MatchesThePerLanePath) {
    sampler_fixture f;
    const int8_t offsets[3] = {2, -7, 0};
    for (pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM}) {
        pipe_resource *r = f.texture(format, 64, 32, PIPE_BIND_SAMPLER_VIEW, PIPE_TARGET_2D, 1, 6);
        for (uint32_t l = 0; l <= 6; ++l) {
            const uint32_t lw = std::max(1u, 64u >> l), lh = std::max(1u, 32u >> l);
            pipe_mapping *m = nullptr;
            const pipe_region box{0, 0, 0, int32_t(lw), int32_t(lh), 1};
            auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, l, PIPE_MAP_WRITE, &box, &m));
            for (uint32_t y = 0; y < lh; ++y)
                for (uint32_t x = 0; x < lw * 4; ++x) p[y * m->stride + x] = uint8_t((x * 29 + y * 83 + l * 71) % 253);
            f.pipe->unmap_resource(f.pipe, m);
        }
        for (uint8_t first : {uint8_t(0), uint8_t(1)}) {
            f.view(0, r, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, first, 6);
            for (const auto &[mip, bias] : {std::pair{PIPE_TEX_MIPFILTER_LINEAR, 0.0f}, std::pair{PIPE_TEX_MIPFILTER_LINEAR, 0.6f},
                                             std::pair{PIPE_TEX_MIPFILTER_NEAREST, 0.0f}, std::pair{PIPE_TEX_MIPFILTER_NEAREST, 0.6f}}) {
                rastello_sampler *sm =
                    f.sampler(0, sampler_word(PIPE_TEX_WRAP_REPEAT, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, mip), bias);
                rastello_sampler_view *v = &f.ss->views[0];
                ASSERT_TRUE(v->texel8 && v->pot2d);
                rastello_sampler_view lanes = *v;
                lanes.texel8 = RASTELLO_TEXEL8_NONE;
                lanes.bytes4 = RASTELLO_BYTES4_NONE;
                // Quads spanning d texels of level 0 across and down: level of detail log2 d.
                for (float d : {0.3f, 1.0f, 1.4f, 2.0f, 2.9f, 5.5f, 11.0f, 23.0f, 47.0f, 300.0f})
                    for (const float origin : {0.013f, 0.51f, -3.7f})
                        for (const int8_t *off : {static_cast<const int8_t *>(nullptr), offsets})
                            for (const zirc_sample_control control : {ZIRC_SAMPLE_IMPLICIT, ZIRC_SAMPLE_BIAS, ZIRC_SAMPLE_LEVEL}) {
                                const float ds = d / 64, dt = d / 32;
                                const float qs[4] = {origin, origin + ds, origin, origin + ds};
                                const float qt[4] = {origin * 0.7f, origin * 0.7f, origin * 0.7f + dt, origin * 0.7f + dt};
                                const float levels[4] = {1.25f, 1.25f, 2.5f, 1.75f};  // bias or level, per lane
                                const float zero[4] = {};
                                const rastello_filter_args args{control, off, nullptr};
                                float want[4][4], got[4][4];
                                rastello_sample_mip(&lanes, sm, qs, qt, zero, zero, levels, &args, want);
                                rastello_sample_mip(v, sm, qs, qt, zero, zero, levels, &args, got);
                                EXPECT_EQ(memcmp(want, got, sizeof(want)), 0)
                                    << format << " mip " << mip << " first " << int(first) << " bias " << bias << " d " << d << " origin "
                                    << origin << " offsets " << (off != nullptr) << " control " << control;
                            }
            }
        }
        pipe_resource_set_ref(&r, nullptr);
    }
}

// The direct path is chosen only where it gives the general path's result.
TEST(RastelloSampling, Texel8IsChosenOnlyForItsStates) {
    sampler_fixture f;
    const uint32_t linear = PIPE_TEX_FILTER_LINEAR, nearest = PIPE_TEX_FILTER_NEAREST;
    const struct {
        uint32_t word;
        bool direct;
    } samplers[] = {
        {sampler_word(PIPE_TEX_WRAP_REPEAT, linear, linear, PIPE_TEX_MIPFILTER_NONE), true},
        {sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, nearest, nearest, PIPE_TEX_MIPFILTER_NONE), true},
        {sampler_word(PIPE_TEX_WRAP_REPEAT, linear, nearest, PIPE_TEX_MIPFILTER_NONE), false},  // min/mag switch
        {sampler_word(PIPE_TEX_WRAP_REPEAT, linear, linear, PIPE_TEX_MIPFILTER_NEAREST), false},
        {sampler_word(PIPE_TEX_WRAP_CLAMP, linear, linear, PIPE_TEX_MIPFILTER_NONE), false},
        {sampler_word(PIPE_TEX_WRAP_CLAMP_TO_BORDER, linear, linear, PIPE_TEX_MIPFILTER_NONE), false},
        {sampler_word(PIPE_TEX_WRAP_MIRROR_REPEAT, linear, linear, PIPE_TEX_MIPFILTER_NONE), false},
        {sampler_word(PIPE_TEX_WRAP_REPEAT, linear, linear, PIPE_TEX_MIPFILTER_NONE, false), false},
        {pipe_bits_set(sampler_word(PIPE_TEX_WRAP_REPEAT, linear, linear, PIPE_TEX_MIPFILTER_NONE), PIPE_SAMPLER_COMPARE_MODE, 1),
         false},
    };
    for (const auto &c : samplers) EXPECT_EQ(f.sampler(0, c.word)->direct2d, c.direct) << std::hex << c.word;
    const struct {
        pipe_format format;
        pipe_texture_target target;
        uint32_t swizzle;
        rastello_texel8 texel8;
    } views[] = {
        {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, RASTELLO_TEXEL8_RGBA},
        {PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_TARGET_RECT, PIPE_SWIZZLE_IDENTITY, RASTELLO_TEXEL8_BGRA},
        {PIPE_FORMAT_R8G8B8A8_SRGB, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, RASTELLO_TEXEL8_NONE},
        {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_TARGET_2D, pipe_swizzle_word(0, 0, 0, PIPE_SWIZZLE_1), RASTELLO_TEXEL8_NONE},
        {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_TARGET_2D_ARRAY, PIPE_SWIZZLE_IDENTITY, RASTELLO_TEXEL8_NONE},
        {PIPE_FORMAT_R8G8B8A8_UINT, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, RASTELLO_TEXEL8_NONE},
    };
    for (const auto &c : views) {
        pipe_resource *r = f.texture(c.format, 16, 16, PIPE_BIND_SAMPLER_VIEW, c.target);
        f.view(0, r, c.target, c.swizzle);
        EXPECT_EQ(f.ss->views[0].texel8, c.texel8) << c.format << " target " << c.target;
        pipe_resource_set_ref(&r, nullptr);
    }
}

}  // namespace
