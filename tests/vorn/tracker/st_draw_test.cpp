// The draw callback: counts trimmed per primitive type, restart indices, validation on the
// first draw only, and draws skipped while the vertex set-up has failed.
#include <gtest/gtest.h>

#include <vector>

#include "st_fixture.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_draw.h"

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
    void draw(uint32_t mode, uint32_t start, uint32_t count, const st_draw_indices *ib = nullptr,
              const st_draw_state *state = nullptr) {
        const st_draw_prim p{mode, start, count, 0, 1, 0, 0};
        st_draw_prims(st->ctx, &p, 1, ib, true, 0xFFFFFFFFu, 0xFFFFFFFFu, state, nullptr, 0, nullptr);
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
    const st_draw_indices ib{7, GL_UNSIGNED_BYTE, nullptr, indices};
    st_draw_state state{};
    state.primitive_restart = 1;
    state.fixed_index_restart = 1;
    state.restart_index = 7;
    t.draw(GL_TRIANGLES, 0, 7, &ib, &state);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_TRUE(g_draws[0].indexed);
    EXPECT_EQ(g_draws[0].restart_index, 0xFFu);
    EXPECT_EQ(g_draws[0].count, 7u);  // restart draws are never trimmed
    g_draws.clear();
    state.fixed_index_restart = 0;
    t.draw(GL_TRIANGLES, 0, 7, &ib, &state);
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

}  // namespace
