// Tests of vertex shading: colour clamping, integer fetch, the fused and fetch-emit paths
// and the variant cache.
#include <bit>
#include <cmath>

#include "draw_test_util.h"

namespace {

TEST(DrawVs, ColourOutputsAreClampedWhenAsked) {
    draw_fixture f;
    f.raster.flags |= PIPE_RASTER_CLAMP_VERTEX_COLOR;
    draw_use_raster_state(f.draw, &f.raster, nullptr);
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 1}, {EMIT_4F, 2}}));
    f.use_program("VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], COLOR[0]\nDCL OUT[2], GENERIC[0]\n"
                  "MOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nMOV OUT[2], IN[1]\nEND");
    const float nan = std::bit_cast<float>(0x7FC00000u);
    f.use_vertices({0, 0, 0, 1, 1.5f, -0.5f, 0.25f, 2, 0, 0, 0, 1, nan, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 8, 2);
    f.run(PIPE_PRIM_POINTS, 0, 2);
    f.flush();
    const auto drawn = be->drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(std::vector<float>(drawn[0].begin(), drawn[0].begin() + 4), (std::vector<float>{1, 0, 0.25f, 1}));
    EXPECT_EQ(std::vector<float>(drawn[0].begin() + 4, drawn[0].end()), (std::vector<float>{1.5f, -0.5f, 0.25f, 2}));
    EXPECT_TRUE(std::isnan(drawn[1][0]));  // NaN passes unchanged
}

TEST(DrawVs, PureIntegerAttributesArriveAsIntegers) {
    draw_fixture f;
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 1}}));
    f.use_program(k_passthrough_vs);
    std::vector<float> data(8);
    data[0] = 0, data[1] = 0, data[2] = 0, data[3] = 1;
    const int16_t ints[2] = {-5, 7};
    memcpy(&data[4], ints, 4);
    f.use_vertices(data, 8, 2);
    f.draw->layout[1].src_format = PIPE_FORMAT_R16G16_SINT;
    f.run(PIPE_PRIM_POINTS, 0, 1);
    f.flush();
    const auto drawn = be->drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(std::bit_cast<int32_t>(drawn[0][0]), -5);
    EXPECT_EQ(std::bit_cast<int32_t>(drawn[0][1]), 7);
}

const char *const k_scale_vs =
    "VERT\nDCL IN[0..1]\nDCL CONST[0]\nDCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\n"
    "MUL OUT[0], IN[0], CONST[0]\nMOV OUT[1], IN[1]\nEND";

TEST(DrawVs, FusedPathShadesAndMapsWithoutClipping) {
    for (const bool integer_input : {false, true}) {
        draw_fixture f;
        draw_set_clip_bypass(f.draw, true, true, false, false);
        const pipe_viewport_transform vp{{100, 100, 0.5f}, {100, 100, 0.5f}};
        draw_set_viewports(f.draw, 0, 1, &vp);
        recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 0}, {EMIT_4UB, 1}}));
        f.use_program(k_scale_vs);
        static const float scale[4] = {2, 2, 1, 1};
        draw_bind_constant_data(f.draw, PIPE_SHADER_VERTEX, 0, scale, 16);
        f.use_vertices({0.5f, 0.25f, 0.5f, 1, 1, 0.5f, 0, 1, -0.5f, 0, 0, 1, 0, 0, 0, 0}, 8, 2);
        // A pure-integer attribute is served by the shade pipeline instead of not at all.
        if (integer_input) f.draw->layout[1].src_format = PIPE_FORMAT_R32G32B32A32_UINT;
        f.run(PIPE_PRIM_POINTS, 0, 2);
        EXPECT_EQ(f.draw->prepared_path, DRAW_PATH_SHADE);
        f.flush();
        const auto draws = be->draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0]->kind, vbuf_call::draw_sequential);
        const auto &v = draws[0]->vertices;
        EXPECT_EQ(std::vector<float>(v[0].begin(), v[0].begin() + 4), (std::vector<float>{200, 150, 0.75f, 1}));
        if (!integer_input) {
            EXPECT_EQ(std::bit_cast<uint32_t>(v[0][4]), 0xFF007FFFu);  // (1, 0.5, 0, 1) as bytes
        }
        EXPECT_EQ(std::vector<float>(v[1].begin(), v[1].begin() + 4), (std::vector<float>{0, 100, 0.5f, 1}));
    }
}

TEST(DrawVs, FetchEmitCopiesAttributesAndThePointSize) {
    draw_fixture f;
    draw_set_force_passthrough(f.draw, true);
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_2F, 1}, {EMIT_1F_PSIZE, 0}}));
    f.use_vertices({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 8, 2);
    f.raster.point_size = 3.0f;
    f.run(PIPE_PRIM_POINTS, 0, 2);
    f.raster.point_size = 6.0f;  // a raster change that keeps the converter
    draw_use_raster_state(f.draw, &f.raster, nullptr);
    f.run(PIPE_PRIM_POINTS, 1, 1);
    EXPECT_EQ(f.draw->prepared_path, 0u);
    const auto drawn = be->drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], (std::vector<float>{5, 6, 3}));
    EXPECT_EQ(drawn[1], (std::vector<float>{13, 14, 3}));
    EXPECT_EQ(drawn[2], (std::vector<float>{13, 14, 6}));
}

TEST(DrawVs, VariantCacheReplacesRoundRobin) {
    draw_fixture f;
    f.use_program(k_passthrough_vs);
    f.use_vertices(grid_vertices(2), 8, 2);
    std::vector<draw_vs_variant *> made;
    for (uint32_t i = 0; i < 17; ++i) {
        draw_vs_variant_key key{};
        key.output_stride = 16 + 4 * i;
        key.word = 2 | (2u << 8) | (1u << 16);
        key.element[0].input_format = PIPE_FORMAT_R32G32B32A32_FLOAT;
        key.element[1].input_format = PIPE_FORMAT_R32G32B32A32_FLOAT;
        key.element[1].input_offset = 16;
        key.element[0].emit_format = EMIT_4F;
        made.push_back(draw_vs_lookup_variant(f.vs, &key));
        ASSERT_NE(made.back(), nullptr);
        EXPECT_EQ(draw_vs_lookup_variant(f.vs, &key), made.back());
    }
    EXPECT_EQ(f.vs->variant_count, 16u);
    EXPECT_EQ(f.vs->variants[1], made[16]);  // the entry after the last replaced one
    EXPECT_EQ(f.vs->variants[0], made[0]);
}

}  // namespace
