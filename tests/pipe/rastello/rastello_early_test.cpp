// Tests of the early stage: batches run through its fused pass leave the depth and colour
// buffers and the quads' masks the three stages leave; states it does not repeat go to them.
#include <cmath>
#include <vector>

#include "pipe/util/cpu_test_util.h"
#include "pipe/util/u_cpu_detect.h"
#include "rastello_test_util.h"

namespace {

constexpr uint32_t W = 96, H = 64;  // two tiles side by side

uint32_t depth_word(uint32_t func) {
    return pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_WRITEMASK, 1), PIPE_DEPTH_FUNC, func);
}

struct early_fixture : rastello_fixture {
    early_fixture(pipe_format color, pipe_format depth, uint32_t func, const char *program, uint32_t raster_flags) {
        framebuffer(color, W, H, depth);
        raster(PIPE_RASTER_HALF_PIXEL_CENTER | raster_flags);
        fragment_shader(program);
        pipe_depth_stencil_alpha_desc d{};
        d.depth = depth_word(func);
        dsa(d);
        const uint32_t c[4] = {clear_word(0.25f), clear_word(0.5f), clear_word(0.75f), clear_word(1.0f)};
        pipe->clear_buffers(pipe, PIPE_CLEAR_DEPTHSTENCIL | PIPE_CLEAR_COLOR0, c, 0.5, 0x5A);
    }
    ~early_fixture() {
        if (!query) return;
        pipe->stop_query(pipe, query);
        pipe->free_query(pipe, query);
    }
    pipe_query *query = nullptr;
};

struct quad_at {
    int32_t x, y;
    uint32_t mask;
};
// Dead quads first and inside, part quads, whole quads; the last batch in the second tile.
const std::vector<quad_at> kTile0 = {{0, 0, 0x0}, {2, 0, 0xF}, {4, 0, 0x6}, {6, 0, 0xF}, {8, 2, 0x9},
                                     {10, 2, 0xF}, {0, 2, 0x0}, {12, 4, 0xF}, {30, 30, 0xF}, {62, 62, 0xE}};
const std::vector<quad_at> kWhole = {{16, 8, 0xF}, {18, 8, 0xF}, {20, 8, 0xF}, {22, 10, 0xF}};
const std::vector<quad_at> kTile1 = {{64, 0, 0xF}, {66, 0, 0x3}, {70, 8, 0xF}, {94, 62, 0xF}, {80, 40, 0x0}};
// One place twice in a batch: the second quad is tested against what the first wrote.
const std::vector<quad_at> kTwice = {{40, 20, 0xF}, {40, 20, 0xF}, {42, 20, 0x5}, {42, 20, 0xF}};
const std::vector<quad_at> kTwiceLast = {{50, 40, 0xF}, {50, 40, 0x9}};
// Three quads after four, in order; three whose last two share a place.
const std::vector<quad_at> kSeven = {{2, 44, 0xF}, {4, 44, 0xE}, {6, 44, 0xF}, {8, 44, 0x0},
                                     {2, 46, 0x7}, {4, 46, 0xF}, {6, 46, 0xF}};
const std::vector<quad_at> kThreeTwice = {{20, 50, 0xF}, {24, 50, 0x7}, {24, 50, 0xF}};
// The longest batch the setup makes: a row of sixteen quads in order.
const std::vector<quad_at> kFull = {{64, 20, 0xF}, {66, 20, 0x7}, {68, 20, 0xF}, {70, 20, 0x0}, {72, 20, 0xB}, {74, 20, 0xF},
                                    {76, 20, 0xD}, {78, 20, 0xF}, {80, 20, 0xF}, {82, 20, 0xE}, {84, 20, 0xF}, {86, 20, 0x1},
                                    {88, 20, 0xF}, {90, 20, 0xF}, {92, 20, 0x6}, {94, 20, 0xF}};

struct batch {
    const std::vector<quad_at> *quads;
    float z[3];   // depth plane: a0, dzdx, dzdy
    int colour;   // colour planes: 0 the test planes, 1 the same with NaN and infinity channels
};
// Depths that pass everywhere, then a crossing plane (passes and fails mixed), the first plane
// again (equal depths: LEQUAL passes, LESS fails), whole quads, planes below 0 and above 1; a
// full batch across what earlier batches wrote; seven quads, then three with one place twice.
const batch kBatches[] = {
    {&kTile0, {0.3f, 0.0011f, 0.0007f}, 0},    {&kTile0, {0.34f, -0.0013f, 0.0004f}, 1},
    {&kTile0, {0.3f, 0.0011f, 0.0007f}, 0},    {&kWhole, {0.1f, 0.0f, 0.0f}, 0},
    {&kWhole, {0.1f, 0.0003f, -0.0002f}, 1},   {&kTile1, {-0.4f, 0.021f, 0.011f}, 0},
    {&kTile1, {1.7f, -0.012f, -0.009f}, 1},    {&kTile1, {0.05f, 0.0f, 0.0f}, 0},
    {&kTwice, {0.2f, 0.001f, 0.0f}, 0},        {&kTwiceLast, {0.2f, 0.0f, 0.001f}, 1},
    {&kFull, {0.45f, -0.004f, 0.0f}, 0},       {&kFull, {0.3f, 0.0f, 0.0f}, 1},
    {&kSeven, {0.5f, -0.002f, -0.004f}, 0},    {&kSeven, {0.35f, 0.0f, 0.0f}, 1},
    {&kThreeTwice, {0.25f, 0.0f, 0.0f}, 0},
};

struct case_result {
    std::vector<uint8_t> colour, depth;
    std::vector<uint32_t> masks;
    bool colours_untouched = true;
    uint32_t passed = 0, failed = 0;
};

// Runs the batches through the early stage (fused) or straight into the depth stage that
// heads the three stages behind it.
case_result run(pipe_format cf, pipe_format df, uint32_t func, const char *program, uint32_t flags, const float w[3],
                bool fused) {
    early_fixture f(cf, df, func, program, flags);
    case_result r;
    zirc_plane_coef pos{}, coefs[2][RASTELLO_SETUP_MAX_INPUTS]{};
    rastello_test_input_planes(coefs[0]);
    rastello_test_input_planes(coefs[1]);
    coefs[1][0].a0[1] = NAN, coefs[1][0].a0[2] = -NAN, coefs[1][0].a0[3] = INFINITY;
    pos.a0[3] = w[0], pos.dadx[3] = w[1], pos.dady[3] = w[2];
    f.begin(PIPE_PRIM_TRIANGLES);
    EXPECT_EQ(f.ctx->first_stage, f.ctx->early_stage);
    for (const batch &b : kBatches) {
        pos.a0[2] = b.z[0], pos.dadx[2] = b.z[1], pos.dady[2] = b.z[2];
        std::vector<rastello_quad> quads;
        for (const quad_at &a : *b.quads) {
            quads.push_back(rastello_test_quad(a.x, a.y, &pos, coefs[b.colour]));
            quads.back().mask = a.mask;
        }
        std::vector<rastello_quad *> ptrs;
        for (rastello_quad &q : quads) ptrs.push_back(&q);
        rastello_quad_stage *s = fused ? f.ctx->first_stage : f.ctx->depth_stage;
        s->run(s, ptrs.data(), uint32_t(ptrs.size()));
        for (size_t i = 0; i < quads.size(); ++i) {
            const rastello_quad untouched = rastello_test_quad(0, 0, &pos, coefs[0]);
            r.colours_untouched &= memcmp(quads[i].color, untouched.color, sizeof(untouched.color)) == 0;
            r.masks.push_back(quads[i].mask);
            r.passed += rastello_mask_count(quads[i].mask);
            r.failed += rastello_mask_count((*b.quads)[i].mask & ~quads[i].mask);
        }
    }
    r.colour = f.read(f.cbuf->texture);
    r.depth = f.read(f.zsbuf->texture);
    return r;
}

// The fused pass for every depth format and function, byte order and colour program it
// takes, with and without the fragment colour clamp, on this processor and on one reporting
// no feature (the vector variant for AVX2 is chosen only where it is reported): the same
// buffers and masks as the stages, and no colour written into the quads.
TEST(RastelloEarly, FusedBatchesLeaveWhatTheStagesLeave) {
    // w planes (a0, dadx, dady): varying; 1 everywhere; varying but exactly 1 over the rows
    // up to y 59 (the stages divide only the quads with a w other than 1).
    const float w_varies[3] = {1.25f, 0.0173f, -0.0091f}, w_one[3] = {1.0f, 0.0f, 0.0f}, w_rounds[3] = {1.0f, 0.0f, 1e-9f};
    const char *perspective = "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND";
    const struct {
        const char *name, *program;
        uint32_t flags;
        const float *w;
    } programs[] = {
        {"smooth colour", "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND", 0, w_varies},
        {"flat colour", "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND", PIPE_RASTER_FLATSHADE, w_varies},
        {"linear", "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND", 0, w_varies},
        {"perspective, w 1", perspective, 0, w_one},
        {"perspective, w 1 in some quads", perspective, 0, w_rounds},
    };
    const pipe_format colours[] = {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_B8G8R8X8_UNORM};
    const pipe_format depths[] = {PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z24X8_UNORM, PIPE_FORMAT_Z32_FLOAT};
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        const std::string isa = cpu == featureless_cpuid_source() ? "featureless " : "";
        for (const auto &p : programs)
            for (pipe_format cf : colours)
                for (pipe_format df : depths)
                    for (uint32_t func : {PIPE_FUNC_LESS, PIPE_FUNC_LEQUAL})
                        for (uint32_t clamp : {0u, PIPE_RASTER_CLAMP_FRAGMENT_COLOR}) {
                            const uint32_t flags = p.flags | clamp;
                            const case_result fused = run(cf, df, func, p.program, flags, p.w, true);
                            const case_result stages = run(cf, df, func, p.program, flags, p.w, false);
                            const std::string what = isa + p.name + " " + util_format_get_desc(cf)->name + " " +
                                                     util_format_get_desc(df)->name + " func " + std::to_string(func) +
                                                     (clamp ? " clamped" : "");
                            EXPECT_TRUE(fused.colours_untouched) << what;
                            EXPECT_FALSE(stages.colours_untouched) << what;
                            EXPECT_TRUE(stages.passed && stages.failed) << what;
                            EXPECT_EQ(fused.masks, stages.masks) << what;
                            EXPECT_EQ(fused.depth, stages.depth) << what;
                            EXPECT_EQ(fused.colour, stages.colour) << what;
                        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// States the fused pass does not repeat run the stages: their shading writes the quads' colours.
TEST(RastelloEarly, OtherStatesRunTheStages) {
    const char *copy = "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND";
    const struct {
        const char *name;
        pipe_format colour, depth;
        uint32_t func;
        const char *program;
        void (*apply)(early_fixture &f);
    } cases[] = {
        {"fused", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS, copy, nullptr},
        {"greater", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_GREATER, copy, nullptr},
        {"z16", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z16_UNORM, PIPE_FUNC_LESS, copy, nullptr},
        {"float colour", PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS, copy, nullptr},
        {"two inputs", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS,
         "FRAG\nDCL IN[0], COLOR, COLOR\nDCL IN[1], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nMOV OUT[0].xy, IN[0]\n"
         "MOV OUT[0].zw, IN[1]\nEND",
         nullptr},
        {"query", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS, copy,
         [](early_fixture &f) {
             f.query = f.pipe->new_query(f.pipe, PIPE_QUERY_OCCLUSION_COUNTER);
             f.pipe->start_query(f.pipe, f.query);
         }},
        {"stencil", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS, copy,
         [](early_fixture &f) {
             pipe_depth_stencil_alpha_desc d{};
             d.depth = depth_word(PIPE_FUNC_LESS);
             d.stencil[0] = pipe_bits_set(pipe_bits_set(0, PIPE_STENCIL_ENABLED, 1), PIPE_STENCIL_FUNC, PIPE_FUNC_ALWAYS);
             f.dsa(d);
         }},
        {"colour mask", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS, copy,
         [](early_fixture &f) {
             pipe_blend_desc b{};
             b.rt[0] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0x7);
             f.blend(b);
         }},
        {"blending", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS, copy,
         [](early_fixture &f) {
             pipe_blend_desc b{};
             uint32_t rt = pipe_bits_set(pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, 1), PIPE_BLEND_RT_COLORMASK, 0xF);
             rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_SRC, 1), PIPE_BLEND_RT_ALPHA_SRC, 1);
             b.rt[0] = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_DST, 17), PIPE_BLEND_RT_ALPHA_DST, 17);  // one, zero
             f.blend(b);
         }},
        {"logic op", PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FUNC_LESS, copy,
         [](early_fixture &f) {
             pipe_blend_desc b{};
             b.header = pipe_bits_set(pipe_bits_set(0, PIPE_BLEND_LOGICOP_ENABLE, 1), PIPE_BLEND_LOGICOP_FUNC, 12);
             b.rt[0] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0xF);
             f.blend(b);
         }},
    };
    for (const auto &c : cases) {
        early_fixture f(c.colour, c.depth, c.func, c.program, 0);
        if (c.apply) c.apply(f);
        zirc_plane_coef pos{}, coefs[RASTELLO_SETUP_MAX_INPUTS]{};
        rastello_test_input_planes(coefs);
        pos.a0[2] = c.func == PIPE_FUNC_GREATER ? 0.75f : 0.25f;
        pos.a0[3] = 1.0f;
        f.begin(PIPE_PRIM_TRIANGLES);
        rastello_quad q = rastello_test_quad(2, 2, &pos, coefs), *ptr = &q;
        f.ctx->first_stage->run(f.ctx->first_stage, &ptr, 1);
        const rastello_quad untouched = rastello_test_quad(2, 2, &pos, coefs);
        EXPECT_EQ(q.mask, 0xFu) << c.name;
        EXPECT_EQ(memcmp(q.color, untouched.color, sizeof(q.color)) != 0, strcmp(c.name, "fused") != 0) << c.name;
    }
}

}  // namespace
