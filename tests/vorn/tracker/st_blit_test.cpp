// glBlitFramebuffer in the tracker: the pipe blits it makes between window framebuffers.
#include <gtest/gtest.h>

#include <vector>

#include "st_fixture.h"
#include "vorn/main/framebuffer.h"

namespace {

std::vector<pipe_blit_desc> g_blits;
void record_blit(pipe_context *, const pipe_blit_desc *b) { g_blits.push_back(*b); }

struct blitting : st_bound_context {
    gl_context_record *ctx = st->ctx;
    void (*saved)(pipe_context *, const pipe_blit_desc *) = st->pipe->blit;
    blitting() {
        g_blits.clear();
        st->pipe->blit = record_blit;
    }
    ~blitting() { st->pipe->blit = saved; }
    void blit(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
              GLbitfield mask = GL_COLOR_BUFFER_BIT) {
        g_blits.clear();
        ctx->driver.BlitFramebuffer(ctx, ctx->read_buffer, ctx->draw_buffer, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1,
                                    mask, GL_NEAREST);
    }
};

TEST(BlitFramebuffer, ClippingSetsAScissorAndKeepsTheRectangles) {
    blitting t;  // 16 x 16 window framebuffers, read and draw
    struct row {
        GLint s[4], d[4];
        pipe_region src, dst;
        bool scissor;
        uint16_t sc[4];
    };
    const row rows[] = {
        // Equal rectangles between window framebuffers: both flips cancel.
        {{0, 0, 8, 4}, {0, 0, 8, 4}, {0, 16, 0, 8, -4, 1}, {0, 16, 0, 8, -4, 1}, false, {}},
        // Past the right edge: the scaled rectangles stay, a scissor stops at the edge.
        {{0, 0, 8, 8}, {12, 0, 20, 8}, {0, 16, 0, 8, -8, 1}, {12, 16, 0, 8, -8, 1}, true, {12, 8, 16, 16}},
        // Mirrored in x: the source width is negative.
        {{0, 0, 8, 8}, {8, 0, 0, 8}, {8, 16, 0, -8, -8, 1}, {0, 16, 0, 8, -8, 1}, false, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.d[0] * 100 + r.d[2]);
        t.blit(r.s[0], r.s[1], r.s[2], r.s[3], r.d[0], r.d[1], r.d[2], r.d[3]);
        ASSERT_EQ(g_blits.size(), 1u);
        const pipe_blit_desc &b = g_blits[0];
        EXPECT_EQ(b.mask, PIPE_MASK_RGBA);
        EXPECT_EQ(b.src.box.x, r.src.x);
        EXPECT_EQ(b.src.box.width, r.src.width);
        EXPECT_EQ(b.dst.box.x, r.dst.x);
        EXPECT_EQ(b.dst.box.width, r.dst.width);
        // Both y ranges came out inverted and were swapped: heights are positive.
        EXPECT_GT(b.src.box.height, 0);
        EXPECT_GT(b.dst.box.height, 0);
        EXPECT_EQ(b.scissor_enable, r.scissor);
        if (r.scissor) {
            EXPECT_EQ(b.scissor[0], r.sc[0]);
            EXPECT_EQ(b.scissor[2], r.sc[2]);
        }
    }
}

TEST(BlitFramebuffer, NoColourSourceMeansNoBlitAtAll) {
    blitting t;
    t.blit(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(g_blits.size(), 2u);  // colour, then depth and stencil's depth part
    gl_render_buffer *saved = t.ctx->read_buffer->color_read_renderbuffer;
    t.ctx->read_buffer->color_read_renderbuffer = nullptr;
    t.blit(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_TRUE(g_blits.empty());
    t.ctx->read_buffer->color_read_renderbuffer = saved;
    // A source far below the window moves the clipped destination to the end of the int range:
    // its flip must not overflow.
    t.blit(0, -1000000, 8, 17, 0, 1, 8, -1073741823);
    EXPECT_EQ(g_blits.size(), 1u);
    // Empty or wholly outside rectangles do nothing.
    t.blit(0, 0, 8, 8, 16, 0, 20, 8);
    EXPECT_TRUE(g_blits.empty());
    t.blit(0, 0, 0, 8, 0, 0, 8, 8);
    EXPECT_TRUE(g_blits.empty());
    // Combined depth-stencil on both sides: one blit of both.
    t.blit(0, 0, 8, 8, 0, 0, 8, 8, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ASSERT_EQ(g_blits.size(), 1u);
    EXPECT_EQ(g_blits[0].mask, PIPE_MASK_ZS);
}

}  // namespace
