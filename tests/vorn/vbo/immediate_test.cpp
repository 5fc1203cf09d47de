// Immediate mode: Begin/End records, merging, short strips, layout growth, wrap and carry,
// attribute entries and their checks.
#include <algorithm>
#include <cmath>

#include "vbo_fixture.h"
#include "vorn/main/fbobject.h"
#include "vorn/vbo/exec_entries.h"
#include "dispatch/noop.h"

namespace {

// The primitives a record draws, as vertex ids (the positions' x).
std::vector<std::vector<int>> decompose(uint32_t mode, const std::vector<vec4> &v, bool main_only = false) {
    std::vector<std::vector<int>> out;
    auto id = [&](size_t i) { return static_cast<int>(v[i].front()); };
    const size_t n = v.size();
    switch (mode) {
    case GL_POINTS:
        for (size_t i = 0; i < n; ++i) out.push_back({id(i)});
        break;
    case GL_LINES:
        for (size_t i = 0; i + 1 < n; i += 2) out.push_back({id(i), id(i + 1)});
        break;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
        for (size_t i = 0; i + 1 < n; ++i) out.push_back({id(i), id(i + 1)});
        if (mode == GL_LINE_LOOP && n >= 2) out.push_back({id(n - 1), id(0)});
        break;
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3) out.push_back({id(i), id(i + 1), id(i + 2)});
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; ++i)
            out.push_back(i % 2 ? std::vector<int>{id(i + 1), id(i), id(i + 2)}
                                : std::vector<int>{id(i), id(i + 1), id(i + 2)});
        break;
    case GL_TRIANGLE_FAN:
        for (size_t i = 1; i + 1 < n; ++i) out.push_back({id(0), id(i), id(i + 1)});
        break;
    case GL_LINES_ADJACENCY:
        for (size_t i = 0; i + 3 < n; i += 4) out.push_back({id(i), id(i + 1), id(i + 2), id(i + 3)});
        break;
    case GL_LINE_STRIP_ADJACENCY:
        for (size_t i = 0; i + 3 < n; ++i) out.push_back({id(i), id(i + 1), id(i + 2), id(i + 3)});
        break;
    case GL_TRIANGLES_ADJACENCY:
        for (size_t i = 0; i + 5 < n; i += 6) {
            if (main_only) out.push_back({id(i), id(i + 2), id(i + 4)});
            else out.push_back({id(i), id(i + 1), id(i + 2), id(i + 3), id(i + 4), id(i + 5)});
        }
        break;
    case GL_TRIANGLE_STRIP_ADJACENCY:
        // Main vertices with the strip's alternating winding (adjacency vertices left out).
        for (size_t t = 0; 2 * t + 4 < n; ++t) {
            const size_t i = 2 * t;
            out.push_back(t % 2 ? std::vector<int>{id(i + 2), id(i), id(i + 4)}
                                : std::vector<int>{id(i), id(i + 2), id(i + 4)});
        }
        break;
    default: break;
    }
    return out;
}

std::vector<std::vector<int>> drawn(const vbo_context_fixture &f, bool main_only = false) {
    std::vector<std::vector<int>> all;
    for (const draw_call &d : f.draws)
        for (size_t r = 0; r < d.prims.size(); ++r) {
            auto part = decompose(vbo_prim_mode(d.prims[r]), d.pos[r], main_only);
            all.insert(all.end(), part.begin(), part.end());
        }
    return all;
}

void vertices(GLenum mode, int n) {
    GL(Begin)(mode);
    for (int i = 0; i < n; ++i) GL(Vertex3f)(static_cast<float>(i), 0, 0);
    GL(End)();
}

TEST_F(VboTest, OnePointPairsMergeIntoOneRecordWithoutAFlush) {
    vbo_context_fixture f;
    for (int i = 0; i < 64; ++i) vertices(GL_POINTS, 1);
    EXPECT_TRUE(f.draws.empty());
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 1u);
    ASSERT_EQ(f.draws[0].prims.size(), 1u);
    EXPECT_EQ(vbo_prim_mode(f.draws[0].prims[0]), GLenum(GL_POINTS));
    EXPECT_EQ(f.draws[0].prims[0].count, 64u);
    EXPECT_EQ(f.draws[0].max_index, 63u);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(VboTest, AFlushThatTestsAFramebufferDoesNotFlushAgain) {
    vbo_context_fixture f;
    GLuint fbo = 0;
    GL(GenFramebuffers)(1, &fbo);
    GL(BindFramebuffer)(GL_FRAMEBUFFER, fbo);
    GL(BindFramebuffer)(GL_FRAMEBUFFER, 0);
    vertices(GL_POINTS, 1);  // queued for the window framebuffer
    // As if the framebuffer object became the draw buffer with queued vertices: validation before
    // the draw tests its completeness, and the test flushes.
    gl_frame_buffer *window = f.ctx->draw_buffer;
    f.ctx->draw_buffer = _vorn_lookup_framebuffer(f.ctx, fbo);
    f.ctx->new_state |= DIRTY_BUFFERS;
    GL(Flush)();
    f.ctx->draw_buffer = window;
    EXPECT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(f.ctx->driver.pending_flush[0] & VORN_FLUSH_STORED_VERTICES, 0u);
}

// The same flush from inside an attribute's re-layout: the draw of the queued vertices clears
// the layout, and the new layout starts from there (the vertex size wrapped below zero, and
// the next position copied four billion words).
TEST_F(VboTest, AFlushInsideAReLayoutLeavesAConsistentLayout) {
    vbo_context_fixture f;
    GLuint fbo = 0;
    GL(GenFramebuffers)(1, &fbo);
    GL(BindFramebuffer)(GL_FRAMEBUFFER, fbo);
    GL(BindFramebuffer)(GL_FRAMEBUFFER, 0);
    vertices(GL_POINTS, 1);  // a three-word float position, queued
    gl_frame_buffer *window = f.ctx->draw_buffer;
    f.ctx->draw_buffer = _vorn_lookup_framebuffer(f.ctx, fbo);
    f.ctx->new_state |= DIRTY_BUFFERS;
    GL(VertexAttribI1iEXT)(0, 5);  // the position becomes one integer: a re-layout
    f.ctx->draw_buffer = window;
    EXPECT_FALSE(f.draws.empty());
    EXPECT_EQ(f.exec().vertex_size, 1u);
    EXPECT_EQ(f.exec().attr_size[VBO_ATTRIB_POS], 1u);
    GL(Flush)();
}

TEST_F(VboTest, SixtyFourUnmergeableRecordsFlushAtTheLastEnd) {
    vbo_context_fixture f;
    for (int i = 0; i < 64; ++i) vertices(i % 2 ? GL_LINE_STRIP : GL_POINTS, i % 2 ? 3 : 1);
    ASSERT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(f.draws[0].prims.size(), 64u);
}

TEST_F(VboTest, ShortStripsAndFansAreDrawnAsLists) {
    struct row {
        GLenum mode;
        int n;
        GLenum drawn;
    };
    const row rows[] = {{GL_LINE_STRIP, 2, GL_LINES},       {GL_LINE_STRIP, 3, GL_LINE_STRIP},
                        {GL_TRIANGLE_FAN, 3, GL_TRIANGLES}, {GL_TRIANGLE_STRIP, 3, GL_TRIANGLES},
                        {GL_TRIANGLE_STRIP, 4, GL_TRIANGLE_STRIP}};
    for (const row &r : rows) {
        vbo_context_fixture f;
        vertices(r.mode, r.n);
        GL(Flush)();
        ASSERT_EQ(f.draws.size(), 1u);
        EXPECT_EQ(vbo_prim_mode(f.draws[0].prims[0]), r.drawn) << r.mode << " " << r.n;
    }
}

TEST_F(VboTest, ColourGrowthRewritesTheCarriedVerticesWithAlphaOne) {
    vbo_context_fixture f;
    GL(Begin)(GL_TRIANGLES);
    GL(Color3f)(0.25f, 0.5f, 0.75f);
    GL(Vertex3f)(0, 0, 0);
    GL(Vertex3f)(1, 0, 0);
    GL(Color4f)(0.1f, 0.2f, 0.3f, 0.4f);
    GL(Vertex3f)(2, 0, 0);
    GL(End)();
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 1u);
    ASSERT_EQ(f.draws[0].color.size(), 1u);
    const auto &c = f.draws[0].color[0];
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], (vec4{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(c[1], (vec4{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(c[2], (vec4{0.1f, 0.2f, 0.3f, 0.4f}));
    // The last colour became current at the flush.
    EXPECT_EQ(f.ctx->current_attribs[VBO_ATTRIB_COLOR0][3], 0.4f);
}

TEST_F(VboTest, ShorterColourResetsTheFourthComponent) {
    vbo_context_fixture f;
    GL(Begin)(GL_POINTS);
    GL(Color4f)(0.1f, 0.2f, 0.3f, 0.4f);
    GL(Vertex3f)(0, 0, 0);
    GL(Color3f)(0.5f, 0.6f, 0.7f);
    GL(Vertex3f)(1, 0, 0);
    GL(End)();
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(f.draws[0].color[0][1], (vec4{0.5f, 0.6f, 0.7f, 1.0f}));
}

// A primitive larger than the store is drawn as if it were one primitive.
struct wrap_case {
    GLenum mode;
    int vertices;
    bool stream_buffer;
    bool main_only;  // compare the main vertices only (adjacency vertices at a seam may differ)
};

class Wrap : public ::testing::TestWithParam<wrap_case> {
protected:
    void SetUp() override { test_driver_reset(); }
};

TEST_P(Wrap, PrimitiveLargerThanTheStoreIsDrawnWhole) {
    const wrap_case c = GetParam();
    vbo_options o;
    o.version = 33;
    o.stream_buffer = c.stream_buffer;
    vbo_context_fixture f(o);
    GL(Begin)(c.mode);
    std::vector<vec4> all;
    for (int i = 0; i < c.vertices; ++i) {
        GL(Vertex3f)(static_cast<float>(i), 0, 0);
        all.push_back({static_cast<float>(i), 0, 0, 1});
    }
    GL(End)();
    GL(Flush)();
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_GT(f.draws.size(), 1u) << "the store did not wrap";
    auto got = drawn(f, c.main_only);
    auto want = decompose(c.mode, all, c.main_only);
    if (c.mode == GL_LINE_LOOP) {
        // Undirected edges: the closing edge comes at glEnd.
        for (auto *list : {&got, &want})
            for (auto &e : *list) std::sort(e.begin(), e.end());
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

constexpr int kOverStore = 12011;  // 65,536 / 12 = 5,461 three-float vertices per store

INSTANTIATE_TEST_SUITE_P(
    Modes, Wrap,
    ::testing::Values(wrap_case{GL_LINE_STRIP, kOverStore, false, false},
                      wrap_case{GL_LINE_STRIP, kOverStore, true, false},
                      wrap_case{GL_LINE_LOOP, kOverStore, false, false},
                      wrap_case{GL_LINE_LOOP, kOverStore, true, false},
                      wrap_case{GL_LINES, kOverStore, false, false},
                      wrap_case{GL_TRIANGLES, kOverStore, true, false},
                      wrap_case{GL_TRIANGLE_STRIP, kOverStore, false, false},
                      wrap_case{GL_TRIANGLE_STRIP, kOverStore + 1, true, false},
                      wrap_case{GL_TRIANGLE_FAN, kOverStore, false, false},
                      wrap_case{GL_LINES_ADJACENCY, kOverStore, false, false},
                      wrap_case{GL_LINE_STRIP_ADJACENCY, kOverStore, false, false},
                      wrap_case{GL_LINE_STRIP_ADJACENCY, kOverStore, true, false},
                      wrap_case{GL_TRIANGLES_ADJACENCY, kOverStore, false, false},
                      wrap_case{GL_TRIANGLE_STRIP_ADJACENCY, kOverStore, false, true},
                      wrap_case{GL_TRIANGLE_STRIP_ADJACENCY, kOverStore + 2, true, true}));

// Each vertex stored carries the position given to it and the other attributes' current
// values, whatever the vertex's size (whole runs of four words or not) and wherever the
// position lies in it: after the other attributes (they came first), or first (the colour
// joined after a vertex, which lays the vertex out again in attribute order).
struct layout_case {
    const char *name;
    bool normal;       // a glNormal3f before each colour
    int colour_size;   // 3 or 4 components
    int vertex_size;   // 2, 3 or 4 components
    bool vertex_first; // the first vertex before any other attribute of the primitive
};

class Layout : public ::testing::TestWithParam<layout_case> {
protected:
    void SetUp() override { test_driver_reset(); }
};

TEST_P(Layout, EveryVertexKeepsItsPositionAndTheCurrentValues) {
    const layout_case &c = GetParam();
    vbo_context_fixture f;
    constexpr int kVertices = 7;
    std::vector<vec4> want_pos, want_colour, want_normal;
    GL(Color4f)(0.125f, 0.25f, 0.375f, 0.5f);  // current before the primitive
    GL(Normal3f)(0, 0, 1);
    GL(Begin)(GL_POINTS);
    for (int i = 0; i < kVertices; ++i) {
        const float v = static_cast<float>(i);
        vec4 colour = {0.125f, 0.25f, 0.375f, 0.5f}, normal = {0, 0, 1, 1};
        if (!(c.vertex_first && i == 0)) {
            if (c.normal) {
                GL(Normal3f)(v + 0.5f, -v, 2 * v);
                normal = {v + 0.5f, -v, 2 * v, 1};
            }
            colour = {v / 8, v / 16, 1 - v / 8, c.colour_size == 4 ? v / 32 : 1.0f};
            if (c.colour_size == 4) GL(Color4f)(colour[0], colour[1], colour[2], colour[3]);
            else GL(Color3f)(colour[0], colour[1], colour[2]);
        }
        const vec4 pos = {v, v + 0.25f, c.vertex_size > 2 ? -v : 0.0f, c.vertex_size > 3 ? v + 2 : 1.0f};
        if (c.vertex_size == 2) GL(Vertex2f)(pos[0], pos[1]);
        else if (c.vertex_size == 3) GL(Vertex3f)(pos[0], pos[1], pos[2]);
        else GL(Vertex4f)(pos[0], pos[1], pos[2], pos[3]);
        want_pos.push_back(pos), want_colour.push_back(colour), want_normal.push_back(normal);
    }
    GL(End)();
    GL(Flush)();
    std::vector<vec4> pos, colour, normal;
    for (const draw_call &d : f.draws)
        for (size_t r = 0; r < d.pos.size(); ++r) {
            pos.insert(pos.end(), d.pos[r].begin(), d.pos[r].end());
            colour.insert(colour.end(), d.color[r].begin(), d.color[r].end());
            normal.insert(normal.end(), d.normal[r].begin(), d.normal[r].end());
        }
    EXPECT_EQ(pos, want_pos);
    EXPECT_EQ(colour, want_colour);
    if (c.normal) {
        EXPECT_EQ(normal, want_normal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, Layout,
    ::testing::Values(layout_case{"colour4_vertex3", false, 4, 3, false},
                      layout_case{"colour3_vertex2", false, 3, 2, false},
                      layout_case{"colour4_vertex4", false, 4, 4, false},
                      layout_case{"normal_colour4_vertex3", true, 4, 3, false},
                      layout_case{"normal_colour3_vertex4", true, 3, 4, false},
                      layout_case{"vertex3_then_colour4", false, 4, 3, true},
                      layout_case{"vertex2_then_normal_colour3", true, 3, 2, true}),
    [](const ::testing::TestParamInfo<layout_case> &info) { return std::string(info.param.name); });

TEST_F(VboTest, VerticesOutsideBeginEndAreNeverDrawn) {
    vbo_context_fixture f;
    GL(Vertex3f)(1, 2, 3);
    GL(Vertex3f)(4, 5, 6);
    GL(Flush)();
    EXPECT_TRUE(f.draws.empty());
}

TEST_F(VboTest, BeginEndMisuseRecordsTheCallName) {
    vbo_context_fixture f;
    GL(End)();
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(f.last_message, "glEnd");
    GL(Begin)(GL_POINTS);
    GL(Begin)(GL_POINTS);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(f.last_message, "glBegin");
    GL(End)();
    GL(PrimitiveRestartNV)();
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_OPERATION));
    GL(Begin)(0x20);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(f.last_message, "glBegin(mode=20)");
}

TEST_F(VboTest, GenericAttributeZeroIsThePositionOnlyInCompatibility) {
    vbo_context_fixture f;
    GL(Begin)(GL_POINTS);
    GL(VertexAttrib2fARB)(0, 7, 8);
    GL(End)();
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(f.draws[0].pos[0][0], (vec4{7, 8, 0, 1}));
    // Index 16 is refused with the entry's own name; an NV index past 44 is ignored.
    GL(VertexAttrib2fARB)(16, 1, 2);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(f.last_message, "vbo_VertexAttrib2fARB");
    GL(VertexAttrib2fNV)(45, 1, 2);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(VboTest, PackedAttributesDecode) {
    vbo_context_fixture f;
    GL(Begin)(GL_POINTS);
    GL(ColorP4ui)(GL_UNSIGNED_INT_2_10_10_10_REV, 0xFFFFFFFFu);
    GL(NormalP3ui)(GL_INT_2_10_10_10_REV, 0x3FF);
    GL(VertexAttribP1ui)(0, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 5);
    GL(End)();
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 1u);
    EXPECT_EQ(f.draws[0].pos[0][0][0], 5.0f);
    EXPECT_EQ(f.draws[0].color[0][0], (vec4{1, 1, 1, 1}));
    EXPECT_EQ(f.draws[0].normal[0][0][0], -1.0f / 511.0f);
    GL(ColorP4ui)(GL_FLOAT, 0);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(f.last_message, "glColorP4ui(type)");
}

TEST_F(VboTest, PackedDecodersFollowTheFetchRule) {
    // max(c / (2^(b-1) - 1), -1) in every context, as the array fetch converts.
    EXPECT_EQ(vbo_unpack_signed(0x3FF, 0, true), -1.0f / 511.0f);
    EXPECT_EQ(vbo_unpack_signed(0x200, 0, true), -1.0f);  // -512/511 clamps
    EXPECT_EQ(vbo_unpack_signed(0x201, 0, true), -1.0f);
    EXPECT_EQ(vbo_unpack_signed(0, 1, true), 0.0f);
    EXPECT_EQ(vbo_unpack_signed(0x1FFu << 20, 2, true), 1.0f);
    EXPECT_EQ(vbo_unpack_signed(2u << 30, 3, true), -1.0f);
    EXPECT_EQ(vbo_unpack_signed(1u << 30, 3, true), 1.0f);
    EXPECT_EQ(vbo_unpack_signed(0x3FF, 0, false), -1.0f);
    EXPECT_EQ(vbo_unpack_uf11(15u << 6), 1.0f);   // exponent 15, mantissa 0
    EXPECT_EQ(vbo_unpack_uf10(16u << 5), 2.0f);
    EXPECT_TRUE(std::isinf(vbo_unpack_uf11(31u << 6)));
    EXPECT_TRUE(std::isnan(vbo_unpack_uf11((31u << 6) | 1)));
}

TEST_F(VboTest, MaterialChecksFaceAndShininess) {
    vbo_context_fixture f;
    const float shininess = -1.0f;
    GL(Materialfv)(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(f.last_message, "glMaterial(invalid shininess: -1.000000 out range [0, 128.000000])");
    const float red[4] = {1, 0, 0, 1};
    GL(Materialfv)(GL_LEFT, GL_DIFFUSE, red);
    EXPECT_EQ(f.last_message, "glMaterial(invalid face)");
    GL(Materialfv)(GL_FRONT, GL_POSITION, red);
    EXPECT_EQ(f.last_message, "glMaterialfv(pname)");
    f.take_error();
    GL(Materialfv)(GL_BACK, GL_DIFFUSE, red);
    GL(Flush)();
    EXPECT_EQ(f.ctx->light.material.attrib[MAT_ATTRIB_BACK_DIFFUSE][0], 1.0f);
    EXPECT_NE(f.ctx->light.material.attrib[MAT_ATTRIB_FRONT_DIFFUSE][0], 1.0f);
}

TEST_F(VboTest, StreamBufferIsMappedAtTheUsedOffset) {
    vbo_options o;
    o.stream_buffer = true;
    vbo_context_fixture f(o);
    gl_buffer *b = f.exec().store_buffer;
    ASSERT_EQ(b->name, VBO_STREAM_BUFFER_NAME);
    vertices(GL_TRIANGLES, 3);
    EXPECT_EQ(b->mappings[VORN_MAP_INTERNAL].offset, 0);
    GL(Flush)();
    EXPECT_EQ(f.exec().used_bytes, 36u);
    EXPECT_EQ(b->mappings[VORN_MAP_INTERNAL].pointer, nullptr);
    vertices(GL_TRIANGLES, 3);
    EXPECT_EQ(b->mappings[VORN_MAP_INTERNAL].offset, 36);
    GL(Flush)();
    ASSERT_EQ(f.draws.size(), 2u);
    EXPECT_EQ(f.draws[1].pos[0][2], (vec4{2, 0, 0, 1}));
}

TEST_F(VboTest, EachApiReceivesItsImmediateEntries) {
    vbo_options o;
    o.api = API_OPENGLES;
    vbo_context_fixture es1(o);
    const dispatch_table *t = es1.ctx->exec_table;
    EXPECT_EQ(dispatch_get_Vertex3f(t), reinterpret_cast<dispatch_fn_Vertex3f>(dispatch_noop_entry(DISPATCH_SLOT_Vertex3f)));
    EXPECT_NE(dispatch_get_Color4f(t), reinterpret_cast<dispatch_fn_Color4f>(dispatch_noop_entry(DISPATCH_SLOT_Color4f)));
    // ES 2: generic index 0 never draws and a bad index has its own message.
    o.api = API_OPENGLES2;
    o.version = 30;
    vbo_context_fixture es2(o);
    GL(VertexAttrib4fARB)(0, 1, 2, 3, 4);
    EXPECT_EQ(es2.exec().vert_count, 0u);
    GL(VertexAttrib2fARB)(16, 1, 2);
    EXPECT_EQ(es2.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(es2.last_message, "VertexAttrib4f_nopos");
}

TEST_F(VboTest, GenericAttributesKeepTheirTypeAndPrecision) {
    vbo_options o;
    o.api = API_OPENGL_CORE;
    o.version = 45;
    vbo_context_fixture f(o);
    GL(VertexAttribL4d)(3, 1.0 / 3.0, 2.0, 3.0, 4.0);
    GL(VertexAttrib4fARB)(2, 1, 2, 3, 4);
    GL(VertexAttribI2iEXT)(2, -7, 9);  // another type: re-laid out as two integer words
    EXPECT_EQ(f.exec().attr_type[VBO_ATTRIB_GENERIC0 + 2], GLenum(GL_INT));
    EXPECT_EQ(f.exec().attr_size[VBO_ATTRIB_GENERIC0 + 2], 2u);
    GLdouble d[4] = {};
    GL(GetVertexAttribLdv)(3, GL_CURRENT_VERTEX_ATTRIB, d);
    EXPECT_EQ(d[0], 1.0 / 3.0);
    EXPECT_EQ(d[3], 4.0);
    GLint i[4] = {};
    GL(GetVertexAttribIiv)(2, GL_CURRENT_VERTEX_ATTRIB, i);
    EXPECT_EQ((std::vector<GLint>(i, i + 4)), (std::vector<GLint>{-7, 9, 0, 1}));
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(VboTest, AttributeAfterManyLooseVerticesStartsAFreshLayout) {
    vbo_context_fixture f;
    for (int k = 0; k < 9; ++k) GL(Vertex3f)(1, 2, 3);
    GL(Normal3f)(0, 1, 0);
    EXPECT_EQ(f.exec().vertex_size, 3u);  // the normal alone
    EXPECT_EQ(f.exec().attr_size[VBO_ATTRIB_POS], 0u);
}

}  // namespace
