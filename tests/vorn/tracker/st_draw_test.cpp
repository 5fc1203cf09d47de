// The draw callback: counts trimmed per primitive type, restart indices, validation on the
// first draw only, and draws skipped while the vertex set-up has failed.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_draw.h"
#include "vorn/vbo/draw.h"

namespace {

std::vector<pipe_draw_request> g_draws;
void record_draw(pipe_context *, const pipe_draw_request *r) { g_draws.push_back(*r); }

struct drawing : st_bound_context {
    void (*real_draw)(pipe_context *, const pipe_draw_request *);
    drawing() : st_bound_context(PIPE_FORMAT_Z24_UNORM_S8_UINT, 8) {
        // Record the requests instead of rasterizing: no vertex data is bound here.
        real_draw = c->pipe->draw;
        c->pipe->draw = record_draw;
        g_draws.clear();
    }
    ~drawing() { c->pipe->draw = real_draw; }
    void draw(uint32_t mode, uint32_t start, uint32_t count, const vbo_index_info *ib = nullptr) {
        const vbo_draw_prim p{mode, start, count, 0, 1, 0, 0};
        st_draw_prims(st->ctx, &p, 1, ib, true, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, 0, nullptr);
    }
};

TEST(DrawCallback, CountsAreTrimmedPerPrimitiveType) {
    struct row {
        GLenum mode;
        uint32_t count, drawn;  // 0: nothing drawn
    };
    const row rows[] = {
        {GL_TRIANGLES, 8, 6}, {GL_QUAD_STRIP, 7, 6}, {GL_LINES, 1, 0},     {GL_POINTS, 1, 1},
        {GL_QUADS, 9, 8},     {GL_TRIANGLE_FAN, 2, 0}, {GL_PATCHES, 5, 5}, {GL_TRIANGLES_ADJACENCY, 13, 12},
    };
    drawing t;
    for (const row &r : rows) {
        g_draws.clear();
        t.draw(r.mode, 3, r.count);
        if (r.drawn == 0) {
            EXPECT_TRUE(g_draws.empty()) << r.mode;
            continue;
        }
        ASSERT_EQ(g_draws.size(), 1u) << r.mode;
        EXPECT_EQ(g_draws[0].count, r.drawn) << r.mode;
        EXPECT_EQ(g_draws[0].min_index, 3u);
        EXPECT_EQ(g_draws[0].max_index, 3u + r.count - 1);
    }
    uint32_t n = 5;
    EXPECT_FALSE(st_trim_prim_count(15, &n));
    EXPECT_EQ(n, 0u);
}

TEST(DrawCallback, RestartIndicesAndUntrimmedRestartDraws) {
    drawing t;
    const uint8_t indices[7] = {0, 1, 2, 255, 3, 4, 5};
    const vbo_index_info ib{7, GL_UNSIGNED_BYTE, nullptr, indices};
    // Restart comes from the context's array state, as glEnable and glPrimitiveRestartIndex set it.
    gl_array_state &arrays = t.st->ctx->array;
    arrays.restart_in_effect = 1;
    arrays.fixed_index_restart = 1;
    arrays.restart_index = 7;
    t.draw(GL_TRIANGLES, 0, 7, &ib);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_TRUE(g_draws[0].indexed);
    EXPECT_EQ(g_draws[0].restart_index, 0xFFu);
    EXPECT_EQ(g_draws[0].count, 7u);  // restart draws are never trimmed
    g_draws.clear();
    arrays.fixed_index_restart = 0;
    t.draw(GL_TRIANGLES, 0, 7, &ib);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].restart_index, 7u);
}

TEST(DrawCallback, FirstDrawValidatesEverythingLaterDrawsNothingUnchanged) {
    drawing t;
    for (uint32_t &r : t.st->atom_runs) r = 0;
    t.st->dirty = ~uint64_t{0};
    t.st->dirty_core = ~0u;
    t.draw(GL_TRIANGLES, 0, 3);
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i) EXPECT_EQ(t.st->atom_runs[i], 1u) << st_atom_list[i].name;
    t.draw(GL_TRIANGLES, 0, 3);
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i) EXPECT_EQ(t.st->atom_runs[i], 1u) << st_atom_list[i].name;
    EXPECT_EQ(g_draws.size(), 2u);

    // A failed vertex set-up skips every draw while validation still runs.
    t.st->vertex_setup_failed = 1;
    t.st->ctx->new_state |= DIRTY_VIEWPORT;
    t.draw(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(t.st->atom_runs[st_atom_index("st_update_viewport")], 2u);
}

// A draw past the end of the buffers its vertices or indices come from is held to what they
// hold, at once: glDrawArrays(GL_TRIANGLES, 0, INT_MAX) over three vertices and
// glDrawElements(GL_TRIANGLES, INT_MAX, ...) over three indices each draw one triangle (they
// walked 2^31 elements before), and an index offset past the buffer draws nothing without
// an error (it was GL_OUT_OF_MEMORY).
TEST(DrawCallback, DrawsAreHeldToTheirBuffers) {
    drawing t;
    const float vertices[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    const GLuint indices[3] = {0, 1, 2};
    GLuint buffers[2] = {};
    _vorn_GenBuffers(2, buffers);
    _vorn_BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    _vorn_BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    _vorn_BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    _vorn_BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    _vorn_VertexPointer(3, GL_FLOAT, 0, nullptr);
    _vorn_EnableClientState(GL_VERTEX_ARRAY);
    const struct {
        const char *what;
        bool indexed;
        GLint first;
        uintptr_t offset;
        uint32_t drawn;  // 0: nothing drawn
    } cases[] = {
        {"arrays", false, 0, 0, 3},
        {"arrays from the last vertex", false, 2, 0, 0},  // one vertex: no triangle
        {"arrays past the end", false, 3, 0, 0},
        {"elements", true, 0, 0, 3},
        {"elements from the second index", true, 0, 4, 0},
        {"elements past the end", true, 0, 0x7ffffffffffffff0u, 0},
    };
    for (const auto &c : cases) {
        g_draws.clear();
        if (c.indexed)
            vbo_exec_DrawElements(GL_TRIANGLES, INT32_MAX, GL_UNSIGNED_INT, reinterpret_cast<const void *>(c.offset));
        else
            vbo_exec_DrawArrays(GL_TRIANGLES, c.first, INT32_MAX);
        EXPECT_EQ(_vorn_GetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        if (c.drawn == 0) {
            EXPECT_TRUE(g_draws.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(g_draws.size(), 1u) << c.what;
        EXPECT_EQ(g_draws[0].count, c.drawn) << c.what;
    }
    _vorn_DisableClientState(GL_VERTEX_ARRAY);
    _vorn_DeleteBuffers(2, buffers);
}

}  // namespace
