// glClear and glClearBuffer: validation, the buffer mask handed to the driver, clear values.
#include <gtest/gtest.h>

#include "ff_fixture.h"
#include "vorn/main/framebuffer.h"

namespace {

// What record_clear saw. Masks gathers one entry per driver call, so its size doubles as a call
// count, while the depth and color values are overwritten and describe the latest call alone.
struct clear_log {
    std::vector<uint32_t> masks;
    double depth_seen = 0;
    float color_seen = 0;
};
clear_log g_clear;

// Copies the clear values while the driver call is running. The glClearBuffer tests need this
// moment: the context's own values read back unchanged once the call returns, so a later look
// would miss the substituted ones.
void record_clear(gl_context_record *ctx, uint32_t mask) {
    g_clear.masks.push_back(mask);
    g_clear.depth_seen = ctx->depth.depth_clear;
    g_clear.color_seen = ctx->color.clear_color[0].f;
}

// A context drawing into a double-buffered window framebuffer with depth, stencil and accum.
struct clear_context : ff_context {
    gl_frame_buffer *fb = nullptr;
    // Builds the window framebuffer, then points both draw and read at it. With accum false the
    // four accumulation sizes are 0. Draw buffer 0 is GL_BACK, which is why color clears below
    // resolve to the back-left bit.
    clear_context(uint32_t api = API_OPENGL_COMPAT, bool accum = true) : ff_context(api) {
        gl_visual_config v{};
        _vorn_init_visual(&v, true, false, 8, 8, 8, 8, 24, 8, accum ? 16 : 0, accum ? 16 : 0, accum ? 16 : 0,
                          accum ? 16 : 0, 0);
        fb = test_new_winsys_framebuffer(64, 64, v);
        _vorn_framebuffer_set_ref(&ctx->draw_buffer, fb);
        _vorn_framebuffer_set_ref(&ctx->read_buffer, fb);
        ctx->driver.Clear = record_clear;
        ctx->color.draw_buffer[0] = GL_BACK;
        // The log is shared by the whole file, so it is reset here to keep one test's clears out
        // of the next. The take_error call after it drops an error left over from setup.
        g_clear = clear_log{};
        take_error();
    }
};

using Clear = FFTest;

TEST_F(Clear, MaskAndErrors) {
    clear_context c;
    // Queues pending work first: even a mask that is then refused must flush it.
    c.pend_flush();
    _vorn_Clear(0x1);
    EXPECT_TRUE(c.flushed());
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glClear(0x1)");
    _vorn_Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    // A size of 1 also shows that the refused 0x1 call never reached the driver.
    ASSERT_EQ(g_clear.masks.size(), 1u);
    EXPECT_EQ(g_clear.masks[0], 0x72u);  // back-left, depth, stencil, accumulation
    _vorn_DepthMask(GL_FALSE);
    _vorn_ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // With depth and color writes off the driver is still called, but with an empty mask. That
    // makes two calls in the log.
    _vorn_Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(g_clear.masks.back(), 0u);
    c.ctx->feedback.render_mode = GL_SELECT;
    // In select mode the call stops before the driver, so the count stays at 2.
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(g_clear.masks.size(), 2u);
}

TEST_F(Clear, RasterizerDiscardClearsNothing) {
    clear_context c;
    // Discard makes all four entry points return early without an error, and without a driver call
    // carrying an empty mask.
    c.ctx->rasterizer_discard = 1;
    const GLfloat depth[1] = {0.5f};
    const GLfloat color[4] = {1, 1, 1, 1};
    _vorn_Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    _vorn_ClearBufferfv(GL_DEPTH, 0, depth);
    _vorn_ClearBufferfv(GL_COLOR, 0, color);
    _vorn_ClearBufferfi(GL_DEPTH_STENCIL, 0, 0.5f, 1);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_TRUE(g_clear.masks.empty());
}

TEST_F(Clear, AccumBitRefusedOutsideCompat) {
    // The window keeps its accumulation bits here, since accum defaults to true, so the refusal
    // comes from the API and not from an absent buffer.
    clear_context c(API_OPENGL_CORE);
    _vorn_Clear(GL_ACCUM_BUFFER_BIT);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glClear(GL_ACCUM_BUFFER_BIT)");
}

TEST_F(Clear, ClearBufferSubstitutesValues) {
    clear_context c;
    _vorn_ClearDepth(0.25);
    const GLfloat d[1] = {2.5f};
    _vorn_ClearBufferfv(GL_DEPTH, 0, d);
    ASSERT_EQ(g_clear.masks.size(), 1u);
    EXPECT_EQ(g_clear.masks[0], 0x10u);
    // The value arrives unclamped: 2.5 is passed on as given, and the 0.25 set by glClearDepth is
    // back afterwards.
    EXPECT_EQ(g_clear.depth_seen, 2.5);
    EXPECT_EQ(c.ctx->depth.depth_clear, 0.25);
    const GLfloat col[4] = {0.5f, 0, 0, 1};
    _vorn_ClearBufferfv(GL_COLOR, 0, col);
    EXPECT_EQ(g_clear.masks.back(), 0x2u);
    EXPECT_EQ(g_clear.color_seen, 0.5f);
    EXPECT_EQ(c.ctx->color.clear_color[0].f, 0.0f);
    _vorn_ClearBufferfi(GL_DEPTH_STENCIL, 0, 0.5f, 3);
    // Depth 0x10 and stencil 0x20 go out together in a single mask.
    EXPECT_EQ(g_clear.masks.back(), 0x30u);
}

TEST_F(Clear, ClearBufferErrors) {
    clear_context c;
    const GLint iv[4] = {0, 0, 0, 0};
    const GLuint uv[4] = {0, 0, 0, 0};
    const GLfloat fv[4] = {0, 0, 0, 0};
    _vorn_ClearBufferiv(GL_DEPTH, 0, iv);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glClearBufferiv(buffer=GL_DEPTH || GL_DEPTH_STENCIL)");
    _vorn_ClearBufferuiv(GL_STENCIL, 0, uv);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    // Stencil has just draw buffer 0, so index 1 is a value error although the buffer name is
    // accepted.
    _vorn_ClearBufferuiv(GL_STENCIL, 1, uv);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    _vorn_ClearBufferfv(GL_COLOR, 8, fv);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glClearBufferfv(drawbuffer=8)");
    _vorn_ClearBufferfi(GL_COLOR, 0, 0, 0);
    EXPECT_EQ(c.last_message, "glClearBufferfi(buffer=GL_COLOR)");
    // Covers the accepted stencil call above as well: it raised no error and yet sent nothing to
    // the driver.
    EXPECT_TRUE(g_clear.masks.empty());
}

}  // namespace
