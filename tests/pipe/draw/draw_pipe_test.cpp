// Tests of the post-transform path: viewport transform, vertex size, the stage chain and
// decomposition, the clipper against a double-precision reference, and the vbuf stage.
#include <array>
#include <cmath>

#include "draw_test_util.h"

namespace {

using vec4 = std::array<double, 4>;

const pipe_viewport_transform k_viewport{{100, 100, 0.5f}, {100, 100, 0.5f}};

TEST(DrawPipe, ViewportTransformOfUnclippedVertices) {
    draw_fixture f;
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 0}}));
    draw_set_viewports(f.draw, 0, 1, &k_viewport);
    f.use_program(k_passthrough_vs);
    f.use_vertices({0.5f, 0, 0, 1, 0, 0, 0, 1}, 8, 2);
    f.run(PIPE_PRIM_POINTS, 0, 1);
    f.flush();
    const auto drawn = be->drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (std::vector<float>{150.0f, 100.0f, 0.5f, 1.0f}));
}

TEST(DrawPipe, VertexSizeFollowsTheProgram) {
    draw_fixture f;
    recording_stage *rec = f.use_recording_stage(5);
    f.use_program("VERT\nDCL IN[0..2]\nDCL OUT[0], POSITION\nDCL OUT[1..4], GENERIC[0]\n"
                  "MOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nMOV OUT[2], IN[2]\nEND");
    std::vector<float> v;
    for (int i = 0; i < 3; ++i) v.insert(v.end(), {0.1f * i, 0.2f, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8});
    f.use_vertices(v, 12, 3);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    ASSERT_EQ(rec->prims.size(), 1u);
    const auto *base = reinterpret_cast<const uint8_t *>(rec->prims[0].ptr[0]);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(rec->prims[0].ptr[1]) - base, 36 + 16 * 5);
    EXPECT_EQ(rec->prims[0].slots[2][2], (std::vector<float>{9 - 4 + 0, 6, 7, 8}));
}

TEST(DrawPipe, ChainHoldsOnlyTheStagesTheStateNeeds) {
    draw_fixture f;
    recording_stage *rec = f.use_recording_stage(2);
    f.use_program(k_passthrough_vs);
    f.use_vertices(grid_vertices(3), 8, 2);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    ASSERT_NE(f.draw->first, nullptr);
    EXPECT_STREQ(f.draw->first->name, "clipper");
    EXPECT_EQ(f.draw->first->next, rec);
    // Without clipping the chain is the final stage alone.
    draw_set_clip_bypass(f.draw, true, true, false, false);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    EXPECT_EQ(f.draw->first, rec);
    EXPECT_EQ(rec->prims.size(), 2u);
}

// Vertex ids of the emitted primitives, read from the generic x.
std::vector<std::vector<int>> prim_ids(const recording_stage *rec) {
    std::vector<std::vector<int>> out;
    for (const recorded_prim &p : rec->prims) {
        std::vector<int> ids;
        for (int i = 0; i < p.kind; ++i) ids.push_back(static_cast<int>(p.slots[i][1][0]));
        out.push_back(ids);
    }
    return out;
}

TEST(DrawPipe, DecompositionFollowsTheProvokingVertex) {
    const struct {
        uint32_t prim, count, raster_flags;
        std::vector<std::vector<int>> prims;
        std::vector<uint16_t> flags;
    } cases[] = {
        {PIPE_PRIM_TRIANGLE_STRIP, 4, 0, {{0, 1, 2}, {2, 1, 3}}, {15, 15}},
        {PIPE_PRIM_TRIANGLE_STRIP, 4, PIPE_RASTER_FLATSHADE | PIPE_RASTER_FLATSHADE_FIRST, {{0, 1, 2}, {1, 3, 2}},
         {15, 15}},
        {PIPE_PRIM_QUADS, 6, 0, {{0, 1, 3}, {1, 2, 3}}, {8 | 1 | 4, 1 | 2}},
        {PIPE_PRIM_LINE_LOOP, 3, 0, {{0, 1}, {1, 2}, {2, 0}}, {8, 0, 0}},
        {PIPE_PRIM_TRIANGLE_FAN, 4, 0, {{0, 1, 2}, {0, 2, 3}}, {15, 15}},
        {PIPE_PRIM_POLYGON, 4, 0, {{1, 2, 0}, {2, 3, 0}}, {8 | 1 | 4, 1 | 2}},
    };
    for (const auto &c : cases) {
        draw_fixture f;
        f.raster.flags |= c.raster_flags;
        draw_use_raster_state(f.draw, &f.raster, nullptr);
        recording_stage *rec = f.use_recording_stage(2);
        f.use_program(k_passthrough_vs);
        f.use_vertices(grid_vertices(8), 8, 2);
        f.run(c.prim, 0, c.count);
        SCOPED_TRACE(testing::Message() << "prim " << c.prim);
        EXPECT_EQ(prim_ids(rec), c.prims);
        std::vector<uint16_t> flags;
        for (const recorded_prim &p : rec->prims) flags.push_back(p.flags);
        EXPECT_EQ(flags, c.flags);
    }
}

// ---- the clipper against a double-precision reference ----

struct ref_vertex {
    vec4 clip;
    vec4 attr;
};

std::vector<ref_vertex> reference_clip(std::vector<ref_vertex> poly, const std::vector<vec4> &planes) {
    for (const vec4 &p : planes) {
        auto dist = [&](const ref_vertex &v) {
            return v.clip[0] * p[0] + v.clip[1] * p[1] + v.clip[2] * p[2] + v.clip[3] * p[3];
        };
        std::vector<ref_vertex> out;
        const size_t n = poly.size();
        for (size_t j = 1; j <= n; ++j) {
            const ref_vertex &prev = poly[j - 1], &cur = poly[j % n];
            const double dp = dist(prev), dc = dist(cur);
            if (dp >= 0) out.push_back(prev);
            if (dp * dc <= 0 && dp != dc) {
                ref_vertex nv;
                const ref_vertex &a = dc < 0 ? cur : prev, &b = dc < 0 ? prev : cur;
                const double t = dc < 0 ? dc / (dc - dp) : dp / (dp - dc);
                for (int k = 0; k < 4; ++k) {
                    nv.clip[k] = a.clip[k] + t * (b.clip[k] - a.clip[k]);
                    nv.attr[k] = a.attr[k] + t * (b.attr[k] - a.attr[k]);
                }
                out.push_back(nv);
            }
        }
        poly = out;
    }
    return poly;
}

TEST(DrawClipper, TrianglesMatchADoublePrecisionReference) {
    const vec4 user_plane = {1, 1, 0, 0.25};
    const struct {
        const char *what;
        std::array<vec4, 3> pos;
        std::vector<vec4> planes;  // the planes crossed, lowest bit first
        bool user = false;
    } cases[] = {
        {"x > w", {{{2, 0, 0.5, 1}, {0, 0.5, 0.5, 1}, {0, -0.5, 0.5, 1}}}, {{-1, 0, 0, 1}}},
        {"x < -w", {{{-3, 0, 0.5, 2}, {0, 1, 0.5, 2}, {0.5, -1, 0.3, 1.5}}}, {{1, 0, 0, 1}}},
        {"y > w", {{{0, 2.5, 0.5, 1.5}, {0.5, 0, 0.5, 1}, {-0.5, 0, 0.5, 1}}}, {{0, -1, 0, 1}}},
        {"y < -w", {{{0.2, -4, 0.5, 2}, {0.5, 0.1, 0.5, 1}, {-0.5, 0.3, 0.4, 1}}}, {{0, 1, 0, 1}}},
        {"z < 0", {{{0, 0, -0.5, 1}, {0.5, 0.5, 0.5, 1}, {-0.5, 0.25, 0.75, 1}}}, {{0, 0, 1, 0}}},
        {"z > w", {{{0, 0, 3, 2}, {0.5, 0.5, 0.5, 1}, {-0.5, 0.25, 0.25, 1}}}, {{0, 0, -1, 1}}},
        {"x > w and y > w", {{{1.5, 1.5, 0.5, 1}, {-0.5, 0.2, 0.5, 1}, {0.2, -0.5, 0.5, 1}}},
         {{-1, 0, 0, 1}, {0, -1, 0, 1}}},
        {"user plane", {{{-0.5, -0.5, 0.5, 1}, {0.5, 0, 0.5, 1}, {0, 0.5, 0.5, 1}}}, {user_plane}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        draw_fixture f;
        if (c.user) {
            f.raster.clip_plane_enable = 1;
            draw_use_raster_state(f.draw, &f.raster, nullptr);
            float planes[8][4] = {};
            for (int k = 0; k < 4; ++k) planes[0][k] = static_cast<float>(user_plane[k]);
            draw_set_clip_planes(f.draw, planes);
        }
        draw_set_viewports(f.draw, 0, 1, &k_viewport);
        recording_stage *rec = f.use_recording_stage(2);
        f.use_program(k_passthrough_vs);
        std::vector<float> data;
        std::vector<ref_vertex> poly;
        for (int i = 0; i < 3; ++i) {
            const vec4 attr = {1.0 + i, 10.0 * i, -3.0 * i, 0.5};
            for (double x : c.pos[i]) data.push_back(static_cast<float>(x));
            for (double x : attr) data.push_back(static_cast<float>(x));
            poly.push_back({c.pos[i], attr});
        }
        f.use_vertices(data, 8, 2);
        f.run(PIPE_PRIM_TRIANGLES, 0, 3);
        const std::vector<ref_vertex> want = reference_clip(poly, c.planes);
        ASSERT_GE(want.size(), 3u);
        ASSERT_EQ(rec->prims.size(), want.size() - 2);
        // The fan (l[i-1], l[i], l[0]) gives the polygon back in order.
        std::vector<const recorded_prim *> tris;
        for (const recorded_prim &p : rec->prims) tris.push_back(&p);
        std::vector<std::pair<std::vector<float>, std::vector<float>>> got;
        got.push_back({tris[0]->slots[2][0], tris[0]->slots[2][1]});
        got.push_back({tris[0]->slots[0][0], tris[0]->slots[0][1]});
        for (const recorded_prim *t : tris) got.push_back({t->slots[1][0], t->slots[1][1]});
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const vec4 &cp = want[i].clip;
            const double win[4] = {cp[0] / cp[3] * 100 + 100, cp[1] / cp[3] * 100 + 100, cp[2] / cp[3] * 0.5 + 0.5,
                                   1 / cp[3]};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(got[i].first[k], win[k], 1e-4 * (1 + std::fabs(win[k]))) << "vertex " << i << " pos " << k;
                EXPECT_NEAR(got[i].second[k], want[i].attr[k], 1e-5 * (1 + std::fabs(want[i].attr[k])))
                    << "vertex " << i << " attr " << k;
            }
        }
    }
}

// A noperspective input is interpolated in screen space. The first and third vertices share
// NDC x (-1) with different clip x and w: the factor must come from y there, not 0/0.
TEST(DrawClipper, NoperspectiveInputsFollowScreenSpace) {
    draw_fixture f;
    draw_set_viewports(f.draw, 0, 1, &k_viewport);
    recording_stage *rec = f.use_recording_stage(2);
    f.use_program(k_passthrough_vs);
    bool ok = false;
    std::vector<zirc_token> tokens =
        zirc_test_assemble("FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND", &ok);
    ASSERT_TRUE(ok);
    pipe_shader_desc desc{};
    desc.tokens = tokens.data();
    draw_fragment_info *fs = draw_new_fragment_info(f.draw, &desc);
    draw_use_fragment_shader(f.draw, fs);
    f.use_vertices({-2, -2, 0, 2, 1, 0, 0, 1, 3, -1, 0, 1, 0, 1, 0, 1, -1, 3, 0, 1, 0, 0, 1, 1}, 8, 2);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    ASSERT_FALSE(rec->prims.empty());
    for (const recorded_prim &p : rec->prims)
        for (int v = 0; v < 3; ++v) {
            // NDC (-1,-1), (3,-1), (-1,3): the weights of a window point are linear in it.
            const float nx = (p.slots[v][0][0] - 100) / 100, ny = (p.slots[v][0][1] - 100) / 100;
            const float b1 = (nx + 1) / 4, b2 = (ny + 1) / 4;
            const std::vector<float> &c = p.slots[v][1];
            EXPECT_NEAR(c[0], 1 - b1 - b2, 1e-5f) << "vertex at " << nx << ", " << ny;
            EXPECT_NEAR(c[1], b1, 1e-5f) << "vertex at " << nx << ", " << ny;
            EXPECT_NEAR(c[2], b2, 1e-5f) << "vertex at " << nx << ", " << ny;
        }
    draw_use_fragment_shader(f.draw, nullptr);
    draw_delete_fragment_info(f.draw, fs);
}

// The layer is the primitive's: every triangle the clipper makes of a cut triangle carries the
// input's provoking-vertex layer on its own provoking vertex, never an interpolated value,
// under either convention (the fragment stage reads nothing here).
TEST(DrawClipper, CutTrianglesKeepTheProvokingLayer) {
    for (bool first : {false, true}) {
        draw_fixture f;
        draw_set_viewports(f.draw, 0, 1, &k_viewport);
        if (first) {
            f.raster.flags |= PIPE_RASTER_FLATSHADE_FIRST;
            draw_use_raster_state(f.draw, &f.raster, nullptr);
        }
        recording_stage *rec = f.use_recording_stage(2);
        f.use_program("VERT\nDCL IN[0]\nDCL IN[1]\nDCL OUT[0], POSITION\nDCL OUT[1], LAYER\n"
                      "MOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nEND");
        // The full-screen triangle (-1,-1) (3,-1) (-1,3); layers 1, 2, 3 as 32-bit words.
        std::vector<float> v = {-1, -1, 0, 1, 0, 0, 0, 0, 3, -1, 0, 1, 0, 0, 0, 0, -1, 3, 0, 1, 0, 0, 0, 0};
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t layer = i + 1;
            memcpy(&v[i * 8 + 4], &layer, 4);
        }
        f.use_vertices(v, 8, 2);
        f.run(PIPE_PRIM_TRIANGLES, 0, 3);
        ASSERT_FALSE(rec->prims.empty());
        const uint32_t want = first ? 1u : 3u;
        for (const recorded_prim &p : rec->prims) {
            uint32_t layer;
            memcpy(&layer, &p.slots[first ? 0 : 2][1][0], 4);
            EXPECT_EQ(layer, want) << (first ? "first" : "last");
        }
    }
}

TEST(DrawClipper, DropsWhatLiesWhollyOutside) {
    draw_fixture f;
    recording_stage *rec = f.use_recording_stage(2);
    f.use_program(k_passthrough_vs);
    // All three outside x > w; then a line whose ends leave through different planes so
    // that nothing is left between them.
    f.use_vertices({2, 0, 0.5f, 1, 0, 0, 0, 0, 3, 1, 0.5f, 1, 0, 0, 0, 0, 2, -1, 0.5f, 1, 0, 0, 0, 0,
                    1.5f, 3, 0.5f, 1, 0, 0, 0, 0, 3, 1.5f, 0.5f, 1, 0, 0, 0, 0},
                   8, 2);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    f.run(PIPE_PRIM_LINES, 3, 2);
    EXPECT_TRUE(rec->prims.empty());
}

TEST(DrawClipper, ScratchVerticesHoldTheLargestVertex) {
    // 80 outputs: every clipped vertex interpolates all of them into the stage's scratch.
    draw_fixture f;
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 0}, {EMIT_4F, 79}}));
    f.use_program("VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1..79], GENERIC[0]\n"
                  "MOV OUT[0], IN[0]\nMOV OUT[79], IN[1]\nEND");
    f.use_vertices({2, 0, 0.5f, 1, 1, 1, 1, 1, 0, 0.5f, 0.5f, 1, 3, 3, 3, 3, 0, -0.5f, 0.5f, 1, 5, 5, 5, 5}, 8, 2);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    f.flush();
    const auto drawn = be->drawn();
    ASSERT_EQ(drawn.size(), 6u);  // a quadrilateral: two triangles
    for (const auto &v : drawn) EXPECT_LE(v[0], 1.0f + 1e-6f);
}

// ---- the vbuf stage ----

// A strip whose triangles all face the same way, so that the twoside stage passes them on:
// vertex i at (0.25 (i mod 2), 0.25 (i / 2)) with generic (i, 0, 0, 1).
std::vector<float> zigzag_vertices(uint32_t count) {
    std::vector<float> v;
    for (uint32_t i = 0; i < count; ++i)
        v.insert(v.end(), {0.25f * static_cast<float>(i % 2), 0.25f * static_cast<float>(i / 2), 0.0f, 1.0f,
                           static_cast<float>(i), 0.0f, 0.0f, 1.0f});
    return v;
}

TEST(DrawVbufStage, SharedVerticesAreConvertedOnce) {
    draw_fixture f;
    f.raster.flags |= PIPE_RASTER_LIGHT_TWOSIDE;  // the stages run, ending in the vbuf stage
    draw_use_raster_state(f.draw, &f.raster, nullptr);
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 1}}));
    f.use_program(k_passthrough_vs);
    f.use_vertices(zigzag_vertices(4), 8, 2);
    f.run(PIPE_PRIM_TRIANGLE_STRIP, 0, 4);
    f.flush();
    const auto draws = be->draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(be->converted, 4u);
    std::vector<float> ids;
    for (const auto &v : draws[0]->vertices) ids.push_back(v[0]);
    EXPECT_EQ(ids, (std::vector<float>{0, 1, 2, 2, 1, 3}));
    ASSERT_GE(be->calls.size(), 1u);
    EXPECT_EQ(be->calls[0].kind, vbuf_call::set_prim);
    EXPECT_EQ(be->calls[0].a, uint32_t{PIPE_PRIM_TRIANGLES});
}

TEST(DrawVbufStage, ClassChangesAndFullBuffersFlush) {
    draw_fixture f;
    f.raster.flags |= PIPE_RASTER_LIGHT_TWOSIDE;
    f.raster.sprite_coord_enable = 1;  // points take the stages too, and stay points
    draw_use_raster_state(f.draw, &f.raster, nullptr);
    // 16-byte vertices and a 64-byte buffer: four vertices per buffer.
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 1}}, 64));
    f.use_program(k_passthrough_vs);
    f.use_vertices(zigzag_vertices(8), 8, 2);
    f.run(PIPE_PRIM_TRIANGLE_STRIP, 0, 5);  // three triangles over five vertices
    f.run(PIPE_PRIM_POINTS, 0, 2);
    f.flush();
    std::vector<std::vector<uint16_t>> indices;
    std::vector<uint32_t> classes;
    for (const vbuf_call &c : be->calls) {
        if (c.kind == vbuf_call::draw_indexed) indices.push_back(c.indices);
        if (c.kind == vbuf_call::set_prim) classes.push_back(c.a);
    }
    // Each triangle after the first finds fewer than three places left: the buffer is drawn
    // and the shared vertices are converted again into the next one. A flushed buffer
    // starts its class again; points after triangles flush and start their own.
    EXPECT_EQ(indices, (std::vector<std::vector<uint16_t>>{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1}}));
    EXPECT_EQ(classes, (std::vector<uint32_t>{PIPE_PRIM_TRIANGLES, PIPE_PRIM_TRIANGLES, PIPE_PRIM_POINTS}));
}

TEST(DrawVbufStage, NoIndicesWithoutAMappedBuffer) {
    draw_fixture f;
    f.raster.flags |= PIPE_RASTER_LIGHT_TWOSIDE;
    draw_use_raster_state(f.draw, &f.raster, nullptr);
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 1}}));
    be->refuse_map = true;
    f.use_program(k_passthrough_vs);
    f.use_vertices(grid_vertices(4), 8, 2);
    f.run(PIPE_PRIM_TRIANGLE_STRIP, 0, 4);
    f.flush();
    EXPECT_TRUE(be->draws().empty());
    // The index limit of the stage is at most 65534 whatever the back end allows.
    draw_fixture g;
    bool destroyed = false;
    auto *big = new recording_backend({{EMIT_4F, 0}}, 4096, 100000);
    big->destroyed = &destroyed;
    draw_prim_stage *stage = draw_new_vbuf_stage(g.draw, big);
    ASSERT_NE(stage, nullptr);
    stage->destroy_stage(stage);
    EXPECT_TRUE(destroyed);
}

}  // namespace
