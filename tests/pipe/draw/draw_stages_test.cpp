// Tests of the polygon stages (cull, twoside, offset, flatshade, unfilled) and the line and
// point stages (stipple, wide-line, wide-point), on window positions with clipping bypassed.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "draw_test_util.h"

namespace {

// Position, generic attribute and two colours per vertex.
const char *const k_colour_vs =
    "VERT\nDCL IN[0..3]\nDCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\nDCL OUT[2], COLOR\nDCL OUT[3], BCOLOR\n"
    "MOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nMOV OUT[2], IN[2]\nMOV OUT[3], IN[3]\nEND";

struct vtx {
    float x, y, z;
};

// A module drawing window positions straight into a recording stage.
struct stage_fixture : draw_fixture {
    recording_stage *rec = nullptr;
    explicit stage_fixture(uint32_t raster_flags, uint32_t slots = 4) {
        raster.flags |= raster_flags;
        draw_use_raster_state(draw, &raster, nullptr);
        draw_set_clip_bypass(draw, true, true, false, false);
        rec = use_recording_stage(slots);
        use_program(k_colour_vs);
    }
    // Vertex i: generic (i, 0, 0, 1), colour (i, 1, 0, 1), back colour (-i, 2, 0, 1).
    void draw_vertices(uint32_t prim, const std::vector<vtx> &v) {
        std::vector<float> data;
        for (size_t i = 0; i < v.size(); ++i) {
            const float fi = static_cast<float>(i);
            data.insert(data.end(), {v[i].x, v[i].y, v[i].z, 1, fi, 0, 0, 1, fi, 1, 0, 1, -fi, 2, 0, 1});
        }
        use_vertices(data, 16, 4);
        draw_use_raster_state(draw, &raster, nullptr);
        run(prim, 0, static_cast<uint32_t>(v.size()));
        flush();
    }
};

float x_of(const recorded_prim &p, int i) { return p.slots[i][0][0]; }
float y_of(const recorded_prim &p, int i) { return p.slots[i][0][1]; }
float z_of(const recorded_prim &p, int i) { return p.slots[i][0][2]; }
int id_of(const recorded_prim &p, int i) { return static_cast<int>(p.slots[i][1][0]); }

// Window winding: (0,0) (1,0) (0,1) has determinant +1, the reverse order -1.
const std::vector<vtx> k_positive = {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}};
const std::vector<vtx> k_negative = {{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0, 0.5f}};

TEST(DrawCull, DropsCulledFacesAndDegenerateTriangles) {
    constexpr uint32_t CCW = PIPE_RASTER_FRONT_CCW, FRONT = 1u << PIPE_RASTER_CULL_SHIFT,
                       BACK = 2u << PIPE_RASTER_CULL_SHIFT;
    const struct {
        uint32_t flags;
        const std::vector<vtx> *tri;
        bool drawn;
    } cases[] = {
        {CCW | BACK, &k_negative, true},  // determinant < 0 is counter-clockwise: front
        {CCW | BACK, &k_positive, false},
        {CCW | FRONT, &k_negative, false},
        {FRONT, &k_negative, true},  // fronts clockwise: the same triangle is back-facing
        {FRONT, &k_positive, false},
        {FRONT | BACK, &k_positive, false},
        {FRONT | BACK, &k_negative, false},
    };
    for (const auto &c : cases) {
        stage_fixture f(c.flags);
        f.draw_vertices(PIPE_PRIM_TRIANGLES, *c.tri);
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        EXPECT_EQ(f.rec->prims.size(), c.drawn ? 1u : 0u);
    }
    // A triangle whose corners lie on one line goes nowhere, whatever is culled.
    stage_fixture f(BACK);
    f.draw_vertices(PIPE_PRIM_TRIANGLES, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}});
    EXPECT_TRUE(f.rec->prims.empty());
}

TEST(DrawTwoside, BackFacesTakeTheBackColour) {
    for (const bool back : {false, true}) {
        stage_fixture f(PIPE_RASTER_FRONT_CCW | PIPE_RASTER_LIGHT_TWOSIDE);
        f.draw_vertices(PIPE_PRIM_TRIANGLES, back ? k_positive : k_negative);
        ASSERT_EQ(f.rec->prims.size(), 1u);
        const recorded_prim &p = f.rec->prims[0];
        for (int i = 0; i < 3; ++i) {
            const float fi = static_cast<float>(i);
            EXPECT_EQ(p.slots[i][2], back ? (std::vector<float>{-fi, 2, 0, 1}) : (std::vector<float>{fi, 1, 0, 1}));
        }
    }
}

TEST(DrawOffset, MovesDepthByUnitsSlopeAndClamp) {
    const struct {
        const char *what;
        pipe_format depth;
        float scale, units, clamp;
        std::vector<vtx> tri;
        float want[3];
    } cases[] = {
        {"one unit of 16 bits", PIPE_FORMAT_Z16_UNORM, 0, 1, 0, {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}},
         {0.5f + 1.0f / 65535.0f, 0.5f + 1.0f / 65535.0f, 0.5f + 1.0f / 65535.0f}},
        {"one unit of float depth at 0.5", PIPE_FORMAT_Z32_FLOAT, 0, 1, 0, {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}},
         {0.5f + 0x1p-24f, 0.5f + 0x1p-24f, 0.5f + 0x1p-24f}},
        // dz/dy = 0.5, scale -1: offset -0.5, clamped to -0.01.
        {"negative clamp", PIPE_FORMAT_Z16_UNORM, -1, 0, -0.01f, {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.0f}},
         {0.49f, 0.49f, 0.0f}},
        // Clamp 0 leaves -0.5; the depth saturates at 0.
        {"no clamp", PIPE_FORMAT_Z16_UNORM, -1, 0, 0, {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.0f}}, {0.0f, 0.0f, 0.0f}},
        {"saturates at 1", PIPE_FORMAT_Z32_FLOAT, 4, 0, 0, {{0, 0, 0.9f}, {1, 0, 0.9f}, {0, 1, 0.5f}},
         {1.0f, 1.0f, 1.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        stage_fixture f(PIPE_RASTER_OFFSET_TRI);
        f.raster.offset_scale = c.scale;
        f.raster.offset_units = c.units;
        f.raster.offset_clamp = c.clamp;
        draw_set_depth_format_info(f.draw, c.depth);
        f.draw_vertices(PIPE_PRIM_TRIANGLES, c.tri);
        ASSERT_EQ(f.rec->prims.size(), 1u);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(z_of(f.rec->prims[0], i), c.want[i]) << "vertex " << i;
    }
    // Offset in fill mode only: a triangle drawn as lines keeps its depth.
    stage_fixture f(PIPE_RASTER_OFFSET_TRI | (1u << PIPE_RASTER_FILL_FRONT_SHIFT) | (1u << PIPE_RASTER_FILL_BACK_SHIFT));
    f.raster.offset_units = 1;
    draw_set_depth_format_info(f.draw, PIPE_FORMAT_Z16_UNORM);
    f.draw_vertices(PIPE_PRIM_TRIANGLES, k_positive);
    ASSERT_EQ(f.rec->prims.size(), 3u);
    for (const recorded_prim &p : f.rec->prims) EXPECT_EQ(z_of(p, 0), 0.5f);
}

TEST(DrawUnfilled, QuadOutlineWithoutTheDiagonal) {
    stage_fixture f((1u << PIPE_RASTER_FILL_FRONT_SHIFT) | (1u << PIPE_RASTER_FILL_BACK_SHIFT));
    f.draw_vertices(PIPE_PRIM_QUADS, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    std::multiset<std::pair<int, int>> edges;
    for (const recorded_prim &p : f.rec->prims) {
        ASSERT_EQ(p.kind, 2);
        edges.insert(std::minmax(id_of(p, 0), id_of(p, 1)));
    }
    EXPECT_EQ(edges, (std::multiset<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {0, 3}}));
}

TEST(DrawUnfilled, PointModeAndPerFaceModes) {
    // Fronts counter-clockwise drawn as points, backs as lines.
    const uint32_t flags =
        PIPE_RASTER_FRONT_CCW | (2u << PIPE_RASTER_FILL_FRONT_SHIFT) | (1u << PIPE_RASTER_FILL_BACK_SHIFT);
    for (const bool front : {true, false}) {
        stage_fixture f(flags);
        f.draw_vertices(PIPE_PRIM_TRIANGLES, front ? k_negative : k_positive);
        ASSERT_EQ(f.rec->prims.size(), 3u);
        for (const recorded_prim &p : f.rec->prims) EXPECT_EQ(p.kind, front ? 1 : 2);
    }
}

TEST(DrawFlatshade, ProvokingVertexColourReachesTheWideLine) {
    for (const bool first : {false, true}) {
        stage_fixture f(PIPE_RASTER_FLATSHADE | (first ? PIPE_RASTER_FLATSHADE_FIRST : 0));
        f.raster.line_width = 3;
        f.draw_vertices(PIPE_PRIM_LINES, {{0, 10, 0}, {10, 10, 0}});
        ASSERT_EQ(f.rec->prims.size(), 2u);
        const float pv = first ? 0.0f : 1.0f;
        for (const recorded_prim &p : f.rec->prims)
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(p.slots[i][2], (std::vector<float>{pv, 1, 0, 1}));
                // Generic attributes without a constant fragment input keep their own values.
                EXPECT_EQ(p.slots[i][1][0], x_of(p, i) < 5 ? 0.0f : 1.0f);
            }
    }
}

TEST(DrawStipple, PatternsCutLinesIntoDashes) {
    using seg = std::pair<float, float>;
    const struct {
        const char *what;
        uint16_t pattern;
        uint8_t factor_field;
        uint32_t prim;
        std::vector<vtx> v;
        std::vector<seg> want;  // x ranges of the drawn dashes
    } cases[] = {
        {"solid", 0xFFFF, 0, PIPE_PRIM_LINES, {{0, 0, 0}, {32, 0, 0}}, {{0, 32}}},
        {"empty", 0x0000, 0, PIPE_PRIM_LINES, {{0, 0, 0}, {32, 0, 0}}, {}},
        {"half on", 0x00FF, 0, PIPE_PRIM_LINES, {{0, 0, 0}, {32, 0, 0}}, {{0, 8}, {16, 24}}},
        {"factor 256", 0x0001, 255, PIPE_PRIM_LINES, {{0, 0, 0}, {1024, 0, 0}}, {{0, 256}}},
        {"strip carries the counter", 0x00FF, 0, PIPE_PRIM_LINE_STRIP, {{0, 0, 0}, {4, 0, 0}, {12, 0, 0}},
         {{0, 4}, {4, 8}}},
        {"list restarts it", 0x00FF, 0, PIPE_PRIM_LINES, {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {12, 0, 0}},
         {{0, 4}, {4, 12}}},
        {"zero length draws nothing", 0xFFFF, 0, PIPE_PRIM_LINES, {{3, 3, 0}, {3, 3, 0}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        stage_fixture f(PIPE_RASTER_LINE_STIPPLE);
        f.raster.line_stipple_pattern = c.pattern;
        f.raster.line_stipple_factor = c.factor_field;
        f.draw_vertices(c.prim, c.v);
        std::vector<seg> got;
        for (const recorded_prim &p : f.rec->prims) got.push_back({x_of(p, 0), x_of(p, 1)});
        EXPECT_EQ(got, c.want);
    }
}

TEST(DrawWideLine, QuadFollowsTheMajorAxisAndPixelCentres) {
    const struct {
        const char *what;
        bool half_centre;
        std::vector<vtx> line;
        float c0[2], c1[2], c2[2], c3[2];
    } cases[] = {
        {"x-major, half-integer centres", true, {{0, 10, 0}, {10, 10, 0}},
         {-0.5f, 8.5f}, {-0.5f, 11.5f}, {9.5f, 8.5f}, {9.5f, 11.5f}},
        {"x-major, integer centres", false, {{0, 10, 0}, {10, 13, 0}},
         {0, 8.5f}, {0, 11.5f}, {10, 11.5f}, {10, 14.5f}},
        // A tie goes to y-major.
        {"y-major", false, {{0, 0, 0}, {3, 3, 0}}, {-1.5f, 0}, {1.5f, 0}, {1.5f, 3}, {4.5f, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        stage_fixture f(c.half_centre ? PIPE_RASTER_HALF_PIXEL_CENTER : 0);
        f.raster.line_width = 3;
        f.draw_vertices(PIPE_PRIM_LINES, c.line);
        ASSERT_EQ(f.rec->prims.size(), 2u);
        const recorded_prim &t0 = f.rec->prims[0], &t1 = f.rec->prims[1];
        // The triangles are (c0, c2, c3) and (c0, c3, c1).
        const float *want[4] = {c.c0, c.c2, c.c3, c.c1};
        const recorded_prim *src[4] = {&t0, &t0, &t0, &t1};
        const int vert[4] = {0, 1, 2, 2};
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(x_of(*src[k], vert[k]), want[k][0]) << "corner " << k;
            EXPECT_FLOAT_EQ(y_of(*src[k], vert[k]), want[k][1]) << "corner " << k;
        }
    }
}

const char *const k_sprite_fs =
    "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL IN[1], PCOORD, PERSPECTIVE\nDCL OUT[0], COLOR\n"
    "MOV OUT[0], IN[0]\nEND";

TEST(DrawWidePoint, SquareAndSpriteCoordinates) {
    for (const bool lower_left : {false, true}) {
        SCOPED_TRACE(lower_left ? "lower-left origin" : "upper-left origin");
        stage_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_POINT_QUAD |
                            (lower_left ? PIPE_RASTER_SPRITE_COORD_LOWER_LEFT : 0),
                        5);
        bool ok = false;
        std::vector<zirc_token> tokens = zirc_test_assemble(k_sprite_fs, &ok);
        ASSERT_TRUE(ok);
        pipe_shader_desc desc{};
        desc.tokens = tokens.data();
        draw_fragment_info *fs = draw_new_fragment_info(f.draw, &desc);
        draw_use_fragment_shader(f.draw, fs);
        draw_set_wide_point_sprites(f.draw);
        f.raster.point_size = 4;
        f.draw_vertices(PIPE_PRIM_POINTS, {{10, 10, 0}});
        ASSERT_EQ(f.rec->prims.size(), 2u);
        const recorded_prim &t0 = f.rec->prims[0], &t1 = f.rec->prims[1];
        // Corners c0 (left, top), c2 (right, top), c3 (right, bottom) of t0; c1 (left, bottom) of t1.
        const recorded_prim *src[4] = {&t0, &t1, &t0, &t0};
        const int vert[4] = {0, 2, 1, 2};
        // The square of side 4 centred on the point itself, and the coordinates of its corners.
        const float x[4] = {8, 8, 12, 12}, y[4] = {8, 12, 8, 12};
        const float s[4] = {0, 0, 1, 1}, t[4] = {0, 1, 0, 1};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "corner " << k);
            EXPECT_FLOAT_EQ(x_of(*src[k], vert[k]), x[k]);
            EXPECT_FLOAT_EQ(y_of(*src[k], vert[k]), y[k]);
            // PCOORD is an added output after the program's four; GENERIC[0] is not enabled.
            const float tt = lower_left ? 1 - t[k] : t[k];
            EXPECT_EQ(src[k]->slots[vert[k]][4], (std::vector<float>{s[k], tt, 0, 1}));
            EXPECT_EQ(src[k]->slots[vert[k]][1], (std::vector<float>{0, 0, 0, 1}));
        }
        draw_use_fragment_shader(f.draw, nullptr);
        draw_delete_fragment_info(f.draw, fs);
    }
}

TEST(DrawWidePoint, SmallPointsWithoutSpritesPassThrough) {
    stage_fixture f(0);
    f.raster.sprite_coord_enable = 1;  // sprites on: the stage is in the chain
    f.raster.point_size = 1;
    f.draw_vertices(PIPE_PRIM_POINTS, {{10, 10, 0}});
    ASSERT_EQ(f.rec->prims.size(), 1u);
    EXPECT_EQ(f.rec->prims[0].kind, 1);
}

}  // namespace
