// Tests of the vector sampling path of 8-bit unorm, half-float, float and depth views: the
// same bits as the per-lane filters for every wrap, filter, level choice, target and size,
// on this processor and on one without F16C, from rastello_sample_mip and from the quad
// fetches; the shadow compare of each texel before a linear filter; the layouts it takes.
#include "rastello_test_util.h"

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "pipe/rastello/rastello_tex_vector.h"
#include "pipe/util/cpu_test_util.h"
#include "pipe/util/u_cpu_detect.h"
#include "pipe/util/u_math.h"

namespace {

struct vector_fixture : rastello_fixture {
    rastello_stage_sampler *ss = ctx->stage_samplers[PIPE_SHADER_FRAGMENT];
    pipe_sampler_view *bound = nullptr;

    ~vector_fixture() {
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, 0, 1, nullptr);
        pipe_sampler_view_set_ref(&bound, nullptr);
    }
    // Every byte of every level and layer from the generator.
    pipe_resource *filled(pipe_format format, pipe_texture_target target, uint32_t w, uint32_t h, uint32_t layers,
                          uint8_t last_level, std::mt19937 &gen) {
        pipe_resource *r = texture(format, w, h, PIPE_BIND_SAMPLER_VIEW, target, layers, last_level);
        const uint32_t bytes = util_format_get_blocksize(format);
        write_levels(r, w, h, layers, last_level, [&](uint32_t, uint32_t, uint8_t *p, uint32_t stride, uint32_t lw, uint32_t lh) {
            for (uint32_t y = 0; y < lh; ++y)
                for (uint32_t x = 0; x < lw * bytes; ++x) p[y * stride + x] = uint8_t(gen());
        });
        return r;
    }
    rastello_sampler_view *view(pipe_resource *r, pipe_texture_target target, uint32_t swizzle = PIPE_SWIZZLE_IDENTITY,
                                uint8_t first_level = 0) {
        pipe_sampler_view t{};
        t.target = target;
        t.format = r->format;
        t.u.tex.first_level = first_level;
        t.u.tex.last_layer = uint16_t(r->array_size - 1);
        t.u.tex.last_level = r->last_level;
        t.swizzle = swizzle;
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, 0, 1, nullptr);
        pipe_sampler_view_set_ref(&bound, nullptr);
        bound = pipe->new_sampler_view(pipe, r, &t);
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, 0, 1, &bound);
        return &ss->views[0];
    }
    rastello_sampler *sampler(uint32_t word, const float border[4] = nullptr) {
        pipe_sampler_desc d{};
        d.word = word;
        d.min_lod = -1000;
        d.max_lod = 1000;
        if (border) memcpy(d.border_color, border, 16);
        auto *s = static_cast<rastello_sampler *>(pipe->new_sampler_state(pipe, &d));
        states.push_back(s);
        return s;
    }
};

uint32_t word_of(uint32_t ws, uint32_t wt, uint32_t min, uint32_t mag, uint32_t mip) {
    uint32_t w = pipe_bits_set(0, PIPE_SAMPLER_WRAP_S, ws);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_T, wt);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIN_FILTER, min);
    w = pipe_bits_set(w, PIPE_SAMPLER_MAG_FILTER, mag);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIP_FILTER, mip);
    return pipe_bits_set(w, PIPE_SAMPLER_NORMALIZED_COORDS, 1);
}

// Equal bits, or NaN in both (the two paths' blends may pass on either operand's payload).
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, 4) == 0; }

// Three quads' coordinates.
struct alignas(16) fetch_run {
    float s[3][4], t[3][4];
};

// A 2D quad fetch against the per-lane filters of lanes (the view without its vector layout),
// implicit sampling: the first quad alone, then, where the fetch has those forms, the other two
// as a pair, all three as a run and each channel of the three at once; a lane that differs
// fails with what(channel) naming the case.
template <typename What>
void expect_fetch_matches(const zirc_quad_fetch &fetch, rastello_sampler_view *lanes, const rastello_sampler *sm,
                          const fetch_run &c, What &&what) {
    static const float zeros[4] = {};
    const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, nullptr, nullptr};
    float want[3][4][4], got[3][4][4];
    for (int q = 0; q < 3; ++q) rastello_sample_mip(lanes, sm, c.s[q], c.t[q], zeros, zeros, zeros, &args, want[q]);
    auto check = [&](const char *how, int quads) {
        for (int q = 0; q < quads; ++q)
            for (int ch = 0; ch < 4; ++ch)
                for (int j = 0; j < 4; ++j)
                    ASSERT_TRUE(same(want[q][ch][j], got[q][ch][j]))
                        << how << " " << what(ch) << " s " << c.s[q][j] << " t " << c.t[q][j] << " channel " << ch << " lane " << j
                        << ": " << want[q][ch][j] << " against " << got[q][ch][j];
    };
    fetch.fetch(fetch.level, c.s[0], c.t[0], got[0]);
    check("one", 1);
    if (fetch.fetch_pair) {
        fetch.fetch_pair(fetch.level, c.s[1], c.t[1], got[1], c.s[2], c.t[2], got[2]);
        memcpy(got[0], want[0], sizeof want[0]);
        check("pair", 3);
    }
    if (fetch.fetch_many) {
        memset(got, 0, sizeof got);
        fetch.fetch_many(fetch.level, 3, c.s, c.t, got);
        check("run", 3);
    }
    if (fetch.fetch_channel4) {
        // Quads 0, 1, 2, then 0 again with its result stored over its own coordinates (a TEX
        // whose destination is its source).
        for (int ch = 0; ch < 4; ++ch) {
            alignas(16) float own[2][4];
            memcpy(own[0], c.s[0], sizeof own[0]);
            memcpy(own[1], c.t[0], sizeof own[1]);
            memset(got, 0, sizeof got);
            const float *const s4[4] = {c.s[0], c.s[1], c.s[2], own[0]};
            const float *const t4[4] = {c.t[0], c.t[1], c.t[2], own[1]};
            float *const out[4] = {got[0][ch], got[1][ch], got[2][ch], own[0]};
            fetch.fetch_channel4(fetch.level, s4, t4, uint32_t(ch), out);
            for (int q = 0; q < 3; ++q)
                for (int other = 0; other < 4; ++other)
                    if (other != ch) memcpy(got[q][other], want[q][other], sizeof got[q][other]);
            check("four of one channel", 3);
            memcpy(got[0][ch], own[0], sizeof own[0]);
            check("four of one channel over its coordinates", 1);
        }
    }
}

// Each vector wrap on both axes and mixed pairs.
constexpr uint32_t WRAPS[][2] = {{PIPE_TEX_WRAP_REPEAT, PIPE_TEX_WRAP_REPEAT},
                                 {PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_CLAMP_TO_EDGE},
                                 {PIPE_TEX_WRAP_CLAMP_TO_BORDER, PIPE_TEX_WRAP_CLAMP_TO_BORDER},
                                 {PIPE_TEX_WRAP_MIRROR_REPEAT, PIPE_TEX_WRAP_MIRROR_REPEAT},
                                 {PIPE_TEX_WRAP_REPEAT, PIPE_TEX_WRAP_CLAMP_TO_BORDER},
                                 {PIPE_TEX_WRAP_REPEAT, PIPE_TEX_WRAP_CLAMP_TO_EDGE},
                                 {PIPE_TEX_WRAP_MIRROR_REPEAT, PIPE_TEX_WRAP_CLAMP_TO_BORDER}};
// Both filters magnified and minified without mipmaps, and each mip filter.
constexpr struct {
    uint32_t min, mag, mip;
} FILTERS[] = {{PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE},
               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_NONE},
               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE},
               {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NEAREST},
               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_NEAREST},
               {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_LINEAR},
               {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_LINEAR}};

// Every layout the path reads.
constexpr pipe_format VECTOR_LAYOUTS[] = {
    PIPE_FORMAT_R8_UNORM,           PIPE_FORMAT_R8G8_UNORM,    PIPE_FORMAT_R16_FLOAT,          PIPE_FORMAT_R16G16_FLOAT,
    PIPE_FORMAT_R16G16B16_FLOAT,    PIPE_FORMAT_R16G16B16X16_FLOAT, PIPE_FORMAT_R16G16B16A16_FLOAT, PIPE_FORMAT_R32_FLOAT,     PIPE_FORMAT_R32G32_FLOAT,       PIPE_FORMAT_R32G32B32A32_FLOAT,
    PIPE_FORMAT_Z16_UNORM,          PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z24X8_UNORM,    PIPE_FORMAT_S8_UINT_Z24_UNORM,
    PIPE_FORMAT_X8Z24_UNORM,        PIPE_FORMAT_Z32_FLOAT,     PIPE_FORMAT_Z32_FLOAT_S8X24_UINT};

// Every layout the path reads gives the per-lane filters' bits: random texels (NaN, infinite
// and denormal halves and floats among them), power-of-two and other sizes, 2D, 2D array and
// cube views, each vector wrap and a mixed pair, both filters magnified and minified, the
// three mip filters with level choices shared by the quad and differing per lane, texel
// offsets, coordinates on seams, far outside and not finite, a border colour, a swizzle; and
// a nearest shadow compare of the depth layouts, where the two orders agree.
TEST(RastelloTexVector, MatchesThePerLaneFilters) {
    vector_fixture f;
    std::mt19937 gen(75);
    const struct {
        pipe_texture_target target;
        uint32_t w, h, layers;
    } shapes[] = {{PIPE_TARGET_2D, 16, 8, 1}, {PIPE_TARGET_2D, 13, 7, 1}, {PIPE_TARGET_2D_ARRAY, 12, 10, 3}, {PIPE_TARGET_CUBE, 8, 8, 6}};
    const float inf = INFINITY, nan = NAN;
    struct quad {
        float s[4], t[4];
    };
    const quad quads[] = {
        {{0.1f, 0.11f, 0.1f, 0.11f}, {0.2f, 0.2f, 0.21f, 0.21f}},
        {{0.5f, 0.5625f, 0.999f, 0.0f}, {0.5f, 0.5f, 1.0f, -0.001f}},
        {{-0.37f, -3.001f, 7.99f, 1e6f}, {-1e-30f, -0.0f, 2.5f, -1e7f}},
        {{nan, inf, -inf, 0.5f}, {0.5f, nan, inf, -inf}},
        {{0.3f, 0.7f, 0.3f, 0.7f}, {0.2f, 0.2f, 0.9f, 0.9f}},  // a minified quad
    };
    const float lods[][4] = {{0, 0, 0, 0},           {1.0f, 1.0f, 1.0f, 1.0f},     {0.5f, 0.5f, 0.5f, 0.5f},
                             {-1.0f, 0.25f, 2.0f, 9.0f}, {0.49999997f, 1.5f, 1.75f, -0.0f}, {nan, -inf, 3e7f, 0.75f}};
    const float layer_coords[4] = {0.4f, 1.6f, -3.0f, 2.2f}, refs[4] = {0.25f, 0.5f, 0.75f, 1.5f};
    const float border[4] = {0.25f, -2.0f, 3.5f, 0.75f};
    const int8_t offsets[3] = {-3, 2, 0};
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        for (pipe_format format : VECTOR_LAYOUTS) {
            const bool depth = util_format_test_depth_or_stencil(format);
            for (const auto &shape : shapes) {
                pipe_resource *r = f.filled(format, shape.target, shape.w, shape.h, shape.layers, 2, gen);
                rastello_sampler_view *v = f.view(r, shape.target, depth ? PIPE_SWIZZLE_IDENTITY : pipe_swizzle_word(2, 1, 0, 5));
                ASSERT_NE(v->vector_format, 0) << format;
                rastello_sampler_view lanes = *v;
                lanes.vector_format = 0;
                for (const auto &wrap : WRAPS)
                    for (const auto &fl : FILTERS)
                        for (bool compare : {false, true}) {
                            if (compare && (!depth || fl.min != PIPE_TEX_FILTER_NEAREST || fl.mag != PIPE_TEX_FILTER_NEAREST ||
                                            fl.mip == PIPE_TEX_MIPFILTER_LINEAR))
                                continue;
                            uint32_t word = word_of(wrap[0], wrap[1], fl.min, fl.mag, fl.mip);
                            word = pipe_bits_set(pipe_bits_set(word, PIPE_SAMPLER_COMPARE_MODE, compare), PIPE_SAMPLER_COMPARE_FUNC, 3);
                            const rastello_sampler *sm = f.sampler(word, border);
                            for (const quad &q : quads)
                                for (const auto &lod : lods)
                                    for (const int8_t *off : {static_cast<const int8_t *>(nullptr), offsets}) {
                                        for (int j = 0; j < 4; ++j) v->faces[j] = lanes.faces[j] = uint32_t(j + 1) % 6;
                                        const rastello_filter_args args{ZIRC_SAMPLE_LEVEL, off, nullptr};
                                        float want[4][4], got[4][4];
                                        rastello_sample_mip(&lanes, sm, q.s, q.t, layer_coords, refs, lod, &args, want);
                                        rastello_sample_mip(v, sm, q.s, q.t, layer_coords, refs, lod, &args, got);
                                        for (int c = 0; c < 4; ++c)
                                            for (int j = 0; j < 4; ++j)
                                                ASSERT_TRUE(same(want[c][j], got[c][j]))
                                                    << util_format_get_desc(format)->name << " target " << shape.target << " " << shape.w << "x"
                                                    << shape.h << " wrap " << wrap[0] << "," << wrap[1] << " min " << fl.min
                                                    << " mag " << fl.mag << " mip " << fl.mip << " compare " << compare << " s "
                                                    << q.s[j] << " t " << q.t[j] << " lod " << lod[j] << " offsets "
                                                    << (off != nullptr) << " channel " << c << " lane " << j << ": " << want[c][j]
                                                    << " against " << got[c][j];
                                    }
                        }
                pipe_resource_set_ref(&r, nullptr);
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// A unit's quad fetch (one quad, two, a run of three) gives the per-lane filters' bits: every
// layout, power-of-two and other sizes, a view from its second level, rows too long for the
// offsets' 16-bit arithmetic, each wrap and a mixed pair, nearest and linear filters without
// mipmaps (the one-level fetches, mirrored repeat and the border among them) and the filters it
// serves otherwise, a swizzle; coordinates on seams, on mirrored periods' boundaries and the
// texel edges beside them, negative, past the one-level mirror's short form (2^22), beyond the
// level's edges (quads wholly outside, partly outside, at the border's thresholds) and not
// finite; border colours out of range, infinite and NaN.
TEST(RastelloTexVector, QuadFetchesMatchThePerLaneFilters) {
    vector_fixture f;
    std::mt19937 gen(76);
    const struct {
        uint32_t w, h;
        uint8_t first_level;
    } shapes[] = {{16, 8, 0}, {13, 7, 0}, {32, 16, 1}, {2100, 2, 0}};
    const float inf = INFINITY, nan = NAN;
    using run = fetch_run;
    // 0.96875 and 1.03125 are a texel's half on either side of 1 in 16 texels, 0.0384615 about
    // one in 13; 4194304.5 is the first float past the short form's bound with a fraction.
    const run runs[] = {
        {{{0.1f, 0.11f, 0.1f, 0.11f}, {0.5f, 0.5625f, 0.999f, 0.0f}, {-0.37f, 1e6f, nan, -inf}},
         {{0.2f, 0.2f, 0.21f, 0.21f}, {0.5f, 0.5f, 1.0f, -0.001f}, {-1e-30f, -3.001f, inf, 7.99f}}},
        {{{1.0f, 2.0f, -1.0f, 3.0f}, {0.96875f, 1.03125f, -0.03125f, 1.9999999f}, {4194303.75f, -4194303.5f, 4194304.5f, -0.9999999f}},
         {{-0.0f, 0.5f, 2.5f, -2.5f}, {1.0f, -1.0f, 0.0384615f, 3.0f}, {-5e6f, 0.25f, 1e-45f, 7.0f}}},
        {{{-0.5f, -0.4f, -2.0f, -1e9f}, {1.5f, 1.2f, 7.0f, inf}, {-0.03125f, 1.03125f, 0.5f, -0.0625f}},
         {{0.5f, 0.5f, 0.5f, 0.5f}, {-0.01f, 1.01f, nan, 0.99f}, {1.0625f, -0.0714286f, 1.0f, 0.0f}}},
        // Every lane's footprint inside the level with its own weights, texels and rows, at the
        // first and last columns and rows but one (the linear fetches' adjacent columns).
        {{{0.1f, 0.17f, 0.23f, 0.31f}, {0.52f, 0.61f, 0.47f, 0.7f}, {0.04f, 0.9f, 0.35f, 0.66f}},
         {{0.2f, 0.27f, 0.33f, 0.41f}, {0.13f, 0.87f, 0.55f, 0.3f}, {0.9f, 0.08f, 0.62f, 0.45f}}},
    };
    const float borders[][4] = {{0.25f, -2.0f, 3.5f, 0.75f}, {nan, inf, -inf, 2.0f}, {-0.0f, 1e38f, -1e-40f, -nan}};
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        for (pipe_format format : VECTOR_LAYOUTS) {
            const bool depth = util_format_test_depth_or_stencil(format);
            for (const auto &shape : shapes) {
                pipe_resource *r = f.filled(format, PIPE_TARGET_2D, shape.w, shape.h, 1, 2, gen);
                rastello_sampler_view *v =
                    f.view(r, PIPE_TARGET_2D, depth ? PIPE_SWIZZLE_IDENTITY : pipe_swizzle_word(2, 1, 0, 5), shape.first_level);
                ASSERT_NE(v->vector_format, 0) << format;
                rastello_sampler_view lanes = *v;
                lanes.vector_format = 0;
                for (const auto &wrap : WRAPS)
                    for (const auto &fl : FILTERS)
                        for (const float *border : borders) {
                            // The border colour matters only where a wrap clamps to it.
                            if (border != borders[0] && wrap[0] != PIPE_TEX_WRAP_CLAMP_TO_BORDER &&
                                wrap[1] != PIPE_TEX_WRAP_CLAMP_TO_BORDER)
                                continue;
                            const rastello_sampler *sm = f.sampler(word_of(wrap[0], wrap[1], fl.min, fl.mag, fl.mip), border);
                            rastello_vector_fetch record;
                            zirc_quad_fetch fetch{};
                            ASSERT_TRUE(rastello_vector_quad_fetch(v, sm, &record, &fetch));
                            // The small views take the kernels (the one-level ones without mipmaps and
                            // with one filter), not the general quad.
                            if (shape.w < 2100) {
                                ASSERT_NE(fetch.fetch_many, nullptr);
                            }
                            // Only the nearest one-level fetches read one channel of four quads.
                            ASSERT_EQ(fetch.fetch_channel4 != nullptr, fetch.fetch_many != nullptr && fl.mip == PIPE_TEX_MIPFILTER_NONE &&
                                                                         fl.min == PIPE_TEX_FILTER_NEAREST &&
                                                                         fl.mag == PIPE_TEX_FILTER_NEAREST);
                            for (const run &c : runs)
                                expect_fetch_matches(fetch, &lanes, sm, c, [&](int ch) {
                                    std::ostringstream o;
                                    o << util_format_get_desc(format)->name << " " << shape.w << "x" << shape.h << " from level "
                                      << int(shape.first_level) << " wrap " << wrap[0] << "," << wrap[1] << " min " << fl.min
                                      << " mag " << fl.mag << " mip " << fl.mip << " border " << border[ch];
                                    return o.str();
                                });
                        }
                pipe_resource_set_ref(&r, nullptr);
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// The mipmapped quad fetches of 2D views (the mip kernels) give the per-lane filters' bits,
// R8 and RGBA16F and two more layouts, on this processor and on one without F16C: levels of
// detail from the quads' own derivatives at level fractions of 0 and near 1, just above 0,
// between levels, magnified and past the last level; the sampler's bias and level-of-detail
// clamps; views from level 0 and 1, to the last level and one before (base and max level);
// power-of-two and other sizes; every vector wrap and mixed pair with a border colour; the
// mip filters nearest and linear with either filter each side, and no mip filter with the
// filters differing; the quads one by one, in pairs and in runs.
TEST(RastelloTexVector, MipKernelsMatchThePerLaneFilters) {
    vector_fixture f;
    std::mt19937 gen(77);
    const struct {
        uint32_t w, h;
        uint8_t first_level, last_level, stored;  // the view's levels; the texture's last one
    } shapes[] = {{16, 8, 0, 3, 3}, {13, 7, 0, 3, 3}, {32, 16, 1, 4, 4}, {24, 20, 0, 2, 4}};
    // Levels of detail at the view's first level: the quad's step is 2^lod texels of it.
    const float lods[] = {0.0f, 0.9999f, 1.0f, 1e-4f, 1.5f, 2.0f, -1.0f, 7.0f, 0.5f};
    const float origins[][2] = {{0.3f, 0.6f}, {-0.02f, 1.01f}, {0.999f, -1.5f}, {2.5f, 0.0f}};
    const struct {
        float bias, min_lod, max_lod;
    } lod_states[] = {{0.0f, -1000.0f, 1000.0f}, {0.75f, -1000.0f, 1000.0f}, {-0.25f, 0.5f, 1.25f}, {0.0f, 2.0f, 2.0f}};
    const struct {
        uint32_t min, mag, mip;
    } filters[] = {{PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_LINEAR},
                   {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_LINEAR},
                   {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NEAREST},
                   {PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NEAREST},
                   {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE}};
    const float border[4] = {0.25f, -2.0f, 3.5f, 0.75f};
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        for (pipe_format format :
             {PIPE_FORMAT_R8_UNORM, PIPE_FORMAT_R16G16B16A16_FLOAT, PIPE_FORMAT_R8G8_UNORM, PIPE_FORMAT_R16G16B16_FLOAT})
            for (const auto &shape : shapes) {
                pipe_resource *r = f.filled(format, PIPE_TARGET_2D, shape.w, shape.h, 1, shape.stored, gen);
                rastello_sampler_view *v = f.view(r, PIPE_TARGET_2D, PIPE_SWIZZLE_IDENTITY, shape.first_level);
                v->base.u.tex.last_level = shape.last_level;
                ASSERT_NE(v->vector_format, 0);
                rastello_sampler_view lanes = *v;
                lanes.vector_format = 0;
                const float w = float(std::max(1u, shape.w >> shape.first_level)), h = float(std::max(1u, shape.h >> shape.first_level));
                std::vector<fetch_run> runs;
                for (const float lod : lods)
                    for (const auto &o : origins) {
                        fetch_run c;
                        for (int q = 0; q < 3; ++q) {
                            // Quads of one level of detail, the second and third shifted by a texel.
                            const float ds = std::exp2(lod) / w, dt = std::exp2(lod) / h * 0.75f;
                            const float s0 = o[0] + float(q) / w, t0 = o[1] + float(q) / h;
                            for (int j = 0; j < 4; ++j) c.s[q][j] = s0 + float(j & 1) * ds, c.t[q][j] = t0 + float(j >> 1) * dt;
                        }
                        runs.push_back(c);
                    }
                for (const auto &wrap : WRAPS)
                    for (const auto &fl : filters)
                        for (const auto &ls : lod_states) {
                            pipe_sampler_desc d{};
                            d.word = word_of(wrap[0], wrap[1], fl.min, fl.mag, fl.mip);
                            d.lod_bias = ls.bias, d.min_lod = ls.min_lod, d.max_lod = ls.max_lod;
                            memcpy(d.border_color, border, 16);
                            auto *sm = static_cast<rastello_sampler *>(f.pipe->new_sampler_state(f.pipe, &d));
                            f.states.push_back(sm);
                            rastello_vector_fetch record;
                            zirc_quad_fetch fetch{};
                            ASSERT_TRUE(rastello_vector_quad_fetch(v, sm, &record, &fetch));
                            ASSERT_NE(fetch.fetch_many, nullptr);  // a kernel, not the general quad
                            for (const fetch_run &c : runs)
                                expect_fetch_matches(fetch, &lanes, sm, c, [&](int) {
                                    std::ostringstream o;
                                    o << util_format_get_desc(format)->name << " " << shape.w << "x" << shape.h << " levels "
                                      << int(shape.first_level) << ".." << int(shape.last_level) << " wrap " << wrap[0] << ","
                                      << wrap[1] << " min " << fl.min << " mag " << fl.mag << " mip " << fl.mip << " bias "
                                      << ls.bias << " lod " << ls.min_lod << ".." << ls.max_lod;
                                    return o.str();
                                });
                        }
                pipe_resource_set_ref(&r, nullptr);
            }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// A cube map's and a 2-D array's fetch_dir gives the bits of the per-lane chain (the same view
// without its vector layout, through its sample function): quads on one face, across a face
// edge and past a corner; on one layer, outside the layers and across two; implicit levels of
// detail (magnified to minified past the last level) and explicit ones (per lane, 0, one
// fraction in every lane, past the last level, not finite); each wrap, filter and
// mip filter; a depth compare against the references in c0 (the comparisons filtered, as the
// sample hook's vector path does, where a filter is linear).
TEST(RastelloTexVector, CubeAndArrayFetchesMatchTheChain) {
    vector_fixture f;
    std::mt19937 gen(76);
    struct quad {
        float s[4], t[4], p[4];
    };
    const float refs[4] = {0.25f, 0.5f, 0.75f, 1.5f}, zero[4] = {};
    // Explicit levels: differing per lane, 0 in every lane, one fraction in every lane, past the
    // last level (4), and not finite.
    const float nan = std::nanf(""), inf = INFINITY;
    const float level_sets[][4] = {{0.5f, 1.5f, 1.5f, -0.25f}, {0, 0, 0, 0}, {2.25f, 2.25f, 2.25f, 2.25f},
                                   {4.0f, 6.5f, 9.0f, 4.0f}, {nan, 1.0f, inf, -inf}};
    const uint32_t wraps[] = {PIPE_TEX_WRAP_REPEAT, PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_CLAMP_TO_BORDER,
                              PIPE_TEX_WRAP_MIRROR_REPEAT};
    const struct {
        uint32_t min, mag, mip;
    } filters[] = {{PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE},
                   {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE},
                   {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_NEAREST},
                   {PIPE_TEX_FILTER_LINEAR, PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_LINEAR}};
    for (pipe_format format : {PIPE_FORMAT_R8_UNORM, PIPE_FORMAT_R16G16B16_FLOAT, PIPE_FORMAT_R16G16B16A16_FLOAT,
                                PIPE_FORMAT_Z24X8_UNORM, PIPE_FORMAT_Z32_FLOAT})
        for (pipe_texture_target target : {PIPE_TARGET_2D_ARRAY, PIPE_TARGET_CUBE}) {
            const bool cube = target == PIPE_TARGET_CUBE, depth = util_format_test_depth_or_stencil(format);
            pipe_resource *r = f.filled(format, target, 16, 16, cube ? 6 : 3, 4, gen);
            rastello_sampler_view *v = f.view(r, target);
            ASSERT_NE(v->vector_format, 0);
            rastello_sampler_view lanes = *v;
            lanes.vector_format = 0;
            for (const uint32_t wrap : wraps)
                for (const auto &fl : filters)
                    for (const bool compare : {false, true}) {
                        if (compare && !depth) continue;
                        uint32_t word = word_of(wrap, wrap, fl.min, fl.mag, fl.mip);
                        word = pipe_bits_set(pipe_bits_set(word, PIPE_SAMPLER_COMPARE_MODE, compare), PIPE_SAMPLER_COMPARE_FUNC, 3);
                        const rastello_sampler *sm = f.sampler(word);
                        rastello_vector_fetch record;
                        zirc_quad_fetch fetch{};
                        ASSERT_TRUE(rastello_vector_dir_fetch(v, sm, &record, &fetch));
                        for (const float d : {0.5f, 1.0f, 3.0f, 40.0f}) {
                            const float e = d / 16;
                            std::vector<quad> quads;
                            if (cube) {
                                quads.push_back({{1, 1, 1, 1}, {0.2f, 0.2f, 0.2f + e, 0.2f + e}, {-0.3f, -0.3f + e, -0.3f, -0.3f + e}});
                                quads.push_back({{0.1f, 0.1f + e, 0.1f, 0.1f + e}, {-1, -1, -1, -1}, {0.4f, 0.4f, 0.4f + e, 0.4f + e}});
                                quads.push_back({{1, 1, 1, 1}, {0.1f, 0.1f, 0.1f + e, 0.1f + e}, {0.999f, 1.001f, 0.999f, 1.001f}});
                                quads.push_back({{1, 1, 1, 1}, {1.3f, 1.3f, 1.3f + e, 1.3f + e}, {0.2f, 0.2f + e, 0.2f, 0.2f + e}});
                            } else {
                                for (const float layer : {1.0f, -2.0f, 9.0f})
                                    quads.push_back({{0.3f, 0.3f + e, 0.3f, 0.3f + e}, {0.6f, 0.6f, 0.6f + e, 0.6f + e}, {layer, layer, layer, layer}});
                                quads.push_back({{0.3f, 0.3f + e, 0.3f, 0.3f + e}, {0.6f, 0.6f, 0.6f + e, 0.6f + e}, {0.4f, 0.6f, 0.6f, 0.4f}});
                            }
                            for (const quad &q : quads)
                                for (uint32_t set = 0; set <= std::size(level_sets); ++set) {
                                    // The implicit level, then each set of explicit ones.
                                    const zirc_sample_control control = set ? ZIRC_SAMPLE_LEVEL : ZIRC_SAMPLE_IMPLICIT;
                                    const float *c1 = set ? level_sets[set - 1] : zero;
                                    const int8_t no_offsets[3] = {};
                                    const rastello_filter_args args{control, no_offsets, nullptr};
                                    float want[4][4], got[4][4];
                                    // A linear compare filters the comparisons (the per-lane filters compare the
                                    // filtered depth): the sample hook's way through the vector layout then.
                                    rastello_sampler_view *ref = compare && (fl.min || fl.mag) ? v : &lanes;
                                    ref->sample(ref, sm, q.s, q.t, q.p, refs, c1, &args, want);
                                    fetch.fetch_dir(fetch.level, q.s, q.t, q.p, refs, c1, control, got);
                                    for (int c = 0; c < 4; ++c)
                                        for (int j = 0; j < 4; ++j)
                                            ASSERT_TRUE(same(want[c][j], got[c][j]))
                                                << util_format_get_desc(format)->name << " target " << target << " wrap " << wrap << " min "
                                                << fl.min << " mag " << fl.mag << " mip " << fl.mip << " compare " << compare << " d " << d
                                                << " s " << q.s[j] << " t " << q.t[j] << " p " << q.p[j] << " control " << control
                                                << " channel " << c << " lane " << j;
                                }
                        }
                    }
            pipe_resource_set_ref(&r, nullptr);
        }
}

// With linear filtering each depth texel is compared before the filter: the result is the
// weighted share of the footprint's texels that pass (GL_LEQUAL). In a 2x2 texture of depths
// 0.2, 0.4 (bottom row), 0.6, 0.8, at the centre (weights 1/2) a reference of 0.5 passes for
// the top row alone (0.5) and one of 0.3 for three texels (0.75); at (3/8, 3/8) (weights 1/4
// towards the second column and row) 0.3 fails only at 0.2: 1/4 + 1/4 (1 - 1/4) = 0.4375; at
// (1/4, 1/4), the first texel alone, 0.1 passes (1).
TEST(RastelloTexVector, LinearShadowCompareFiltersTheComparisons) {
    vector_fixture f;
    for (pipe_format format : {PIPE_FORMAT_Z32_FLOAT, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z16_UNORM}) {
        pipe_resource *r = f.texture(format, 2, 2, PIPE_BIND_SAMPLER_VIEW);
        pipe_mapping *m = nullptr;
        const pipe_region box{0, 0, 0, 2, 2, 1};
        auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, 0, PIPE_MAP_WRITE, &box, &m));
        const double depths[4] = {0.2, 0.4, 0.6, 0.8};
        for (int i = 0; i < 4; ++i) {
            uint8_t *texel = p + (i / 2) * m->stride + (i % 2) * util_format_get_blocksize(format);
            if (format == PIPE_FORMAT_Z32_FLOAT) {
                const float d = float(depths[i]);
                memcpy(texel, &d, 4);
            } else if (format == PIPE_FORMAT_Z16_UNORM) {
                const uint16_t d = uint16_t(lround(depths[i] * 65535));
                memcpy(texel, &d, 2);
            } else {
                const uint32_t d = uint32_t(lround(depths[i] * 16777215));
                memcpy(texel, &d, 4);
            }
        }
        f.pipe->unmap_resource(f.pipe, m);
        rastello_sampler_view *v = f.view(r, PIPE_TARGET_2D);
        ASSERT_NE(v->vector_format, 0);
        uint32_t word = word_of(PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_FILTER_LINEAR,
                                PIPE_TEX_FILTER_LINEAR, PIPE_TEX_MIPFILTER_NONE);
        word = pipe_bits_set(pipe_bits_set(word, PIPE_SAMPLER_COMPARE_MODE, 1), PIPE_SAMPLER_COMPARE_FUNC, 3);
        const rastello_sampler *sm = f.sampler(word);
        const float s[4] = {0.5f, 0.5f, 0.375f, 0.25f}, t[4] = {0.5f, 0.5f, 0.375f, 0.25f};
        const float ref[4] = {0.5f, 0.3f, 0.3f, 0.1f}, expected[4] = {0.5f, 0.75f, 0.4375f, 1.0f};
        const float zero[4] = {};
        const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, nullptr, nullptr};
        float rgba[4][4];
        rastello_sample_mip(v, sm, s, t, ref, zero, zero, &args, rgba);
        for (int j = 0; j < 4; ++j) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[c][j], expected[j]) << util_format_get_desc(format)->name << " lane " << j;
            EXPECT_EQ(rgba[3][j], 1.0f);
        }
        pipe_resource_set_ref(&r, nullptr);
    }
}

// Half floats keep their exact values while the shading runs with denormals flushed (as the
// fragment stage does): the denormal halves 2^-24 and 1023 x 2^-24 and the smallest normal
// 2^-14, negative too, with F16C and with the exact SSE decode.
TEST(RastelloTexVector, DenormalHalvesStayExactWithDenormalsFlushed) {
    vector_fixture f;
    const uint16_t halves[4] = {0x0001, 0x03FF, 0x0400, 0x83FF};
    const float want[4] = {0x1p-24f, 1023 * 0x1p-24f, 0x1p-14f, -1023 * 0x1p-24f};
    pipe_resource *r = f.texture(PIPE_FORMAT_R16_FLOAT, 4, 1, PIPE_BIND_SAMPLER_VIEW);
    pipe_mapping *m = nullptr;
    const pipe_region box{0, 0, 0, 4, 1, 1};
    auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, 0, PIPE_MAP_WRITE, &box, &m));
    memcpy(p, halves, sizeof halves);
    f.pipe->unmap_resource(f.pipe, m);
    rastello_sampler_view *v = f.view(r, PIPE_TARGET_2D);
    const rastello_sampler *sm = f.sampler(word_of(PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_CLAMP_TO_EDGE,
                                                   PIPE_TEX_FILTER_NEAREST, PIPE_TEX_FILTER_NEAREST, PIPE_TEX_MIPFILTER_NONE));
    const float s[4] = {0.125f, 0.375f, 0.625f, 0.875f}, t[4] = {0.5f, 0.5f, 0.5f, 0.5f}, zero[4] = {};
    const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, nullptr, nullptr};
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        float rgba[4][4];
        {
            const util_fp_flush_scope flushed;
            ASSERT_TRUE(rastello_sample_vector(v, sm, s, t, zero, zero, zero, &args, rgba));
        }
        for (int j = 0; j < 4; ++j) EXPECT_EQ(rgba[0][j], want[j]) << "lane " << j;
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
    pipe_resource_set_ref(&r, nullptr);
}

// The layouts the path takes: its formats on 2D, 2D array and cube views of one sample whose
// texels are stored in the view's size; nothing else.
TEST(RastelloTexVector, LayoutsOfViews) {
    const struct {
        pipe_format view, resource;
        pipe_texture_target target;
        uint32_t samples;
        bool taken;
    } cases[] = {
        {PIPE_FORMAT_R16G16B16A16_FLOAT, PIPE_FORMAT_R16G16B16A16_FLOAT, PIPE_TARGET_2D, 1, true},
        {PIPE_FORMAT_R8_UNORM, PIPE_FORMAT_R8_UNORM, PIPE_TARGET_CUBE, 1, true},
        {PIPE_FORMAT_R16G16B16_FLOAT, PIPE_FORMAT_R16G16B16_FLOAT, PIPE_TARGET_CUBE, 1, true},  // GL_RGB16F
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_TARGET_2D_ARRAY, 1, true},
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_TARGET_2D, 1, true},  // a view of another format, same size
        {PIPE_FORMAT_R32_FLOAT, PIPE_FORMAT_R16_FLOAT, PIPE_TARGET_2D, 1, false},
        {PIPE_FORMAT_R16_FLOAT, PIPE_FORMAT_R16_FLOAT, PIPE_TARGET_3D, 1, false},
        {PIPE_FORMAT_R16_FLOAT, PIPE_FORMAT_R16_FLOAT, PIPE_TARGET_1D, 1, false},
        {PIPE_FORMAT_R16_FLOAT, PIPE_FORMAT_R16_FLOAT, PIPE_TARGET_CUBE_ARRAY, 1, false},
        {PIPE_FORMAT_R16_FLOAT, PIPE_FORMAT_R16_FLOAT, PIPE_TARGET_2D, 4, false},
        {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_TARGET_2D, 1, false},
        {PIPE_FORMAT_X24S8_UINT, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_TARGET_2D, 1, false},  // stencil reads integers
    };
    for (const auto &c : cases) {
        pipe_resource r{};
        r.format = c.resource;
        r.target = c.target;
        r.nr_samples = c.samples;
        pipe_sampler_view t{};
        t.format = c.view;
        t.target = c.target;
        EXPECT_EQ(rastello_vector_format_of(&t, &r) != 0, c.taken) << util_format_get_desc(c.view)->name << " " << c.target;
    }
}

}  // namespace
