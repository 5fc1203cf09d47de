// Framebuffer and renderbuffer records: window-system set-up, depth fields, bounds, resize,
// the derived read renderbuffer and the buffer-existence and read-format queries.
#include <new>
#include <stdlib.h>

#include "fbo_fixture.h"
#include "vorn/main/formats.h"
#include "vorn/main/readpix.h"

namespace {

// Checks the framebuffer records through the fixture's context: the buffers chosen for a window,
// the depth scale, the bounds, resizing and the queries on the read side. Several tests first
// attach renderbuffers and then call the update that derives the size or the read renderbuffer
// from them. Others change the driver's test flags or the current context to reach the failure and
// fallback paths.
TEST_F(FboTest, WindowFramebufferDrawsToBackWhenDoubleBuffered) {
    for (bool double_buffer : {false, true}) {
        gl_visual_config v = test_visual(24, 8, double_buffer);
        // The record is placed in calloc memory and handed to _vorn_framebuffer_delete_default at
        // the end of the pass, so it must not be a local variable.
        auto *fb = new (calloc(1, sizeof(gl_frame_buffer))) gl_frame_buffer{};
        _vorn_init_window_system_framebuffer(fb, &v);
        const GLenum e = double_buffer ? GL_BACK : GL_FRONT;
        // Index 0 is the front buffer and 1 the back buffer, and it must agree with the enum
        // stored beside it.
        const int32_t i = double_buffer ? 1 : 0;
        EXPECT_EQ(fb->color_draw_buffer[0], e);
        EXPECT_EQ(fb->color_read_buffer, e);
        EXPECT_EQ(fb->color_draw_buffer_index[0], i);
        EXPECT_EQ(fb->color_read_buffer_index, i);
        EXPECT_EQ(fb->status, GLenum{GL_FRAMEBUFFER_COMPLETE});
        _vorn_framebuffer_delete_default(fb);
    }
}

TEST_F(FboTest, DepthMaximumFollowsDepthBits) {
    struct row {
        int32_t bits;
        GLuint max;
    };
    // Without depth bits the maximum is that of a 16-bit buffer, not 0, so its reciprocal below
    // stays finite.
    for (const row &r : {row{0, 0xffffu}, row{16, 0xffffu}, row{24, 0xffffffu}, row{32, 0xffffffffu}}) {
        gl_frame_buffer fb{};
        fb.visual.depth_bits = r.bits;
        _vorn_framebuffer_depth_max(&fb);
        EXPECT_EQ(fb.max_depth_value, r.max) << r.bits;
        EXPECT_FLOAT_EQ(fb.mrd, 1.0f / static_cast<float>(r.max));
    }
}

TEST_F(FboTest, UserFramebufferIsAsLargeAsItsSmallestAttachment) {
    const GLuint name = bound_framebuffer();
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer(GL_RGBA8, 64, 32));
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, renderbuffer(GL_RGBA8, 16, 48));
    gl_frame_buffer *f = fb(name);
    _vorn_update_framebuffer_bounds(ctx, f);
    // Width and height are reduced separately: 16 comes from the second attachment and 32 from the
    // first.
    EXPECT_EQ(f->width, 16);
    EXPECT_EQ(f->height, 32);

    // A scissor box wholly left of the framebuffer gives an empty region, never an inverted one.
    _vorn_Enable(GL_SCISSOR_TEST);
    // The box ends at x = -30, so both edges have to clamp to the same column.
    _vorn_Scissor(-40, 0, 10, 10);
    _vorn_update_framebuffer_bounds(ctx, f);
    EXPECT_EQ(f->xmin, f->xmax);
}

TEST_F(FboTest, ResizeReallocatesOnlyChangedRenderbuffersAndReportsFailure) {
    gl_render_buffer *rb = ctx->driver.NewRenderbuffer(ctx, 0);
    // This count is the test's own reference, dropped by the last call of the test. It keeps `rb`
    // valid through both resizes.
    rb->ref_count = 1;
    ASSERT_TRUE(rb->alloc_storage(ctx, rb, GL_RGBA8, 64, 64));
    gl_frame_buffer *f = window;
    _vorn_framebuffer_attach_renderbuffer(f, BUFFER_INDEX_BACK_LEFT, rb);
    // The allocation above may have gone through the driver too, so the counter is cleared first.
    // The resize to the same 64 by 64 must then add nothing.
    test_driver.renderbuffer_storage_calls = 0;
    _vorn_resize_window_framebuffer(ctx, f, 64, 64);
    EXPECT_EQ(test_driver.renderbuffer_storage_calls, 0);

    test_driver.fail_renderbuffer_storage = true;
    _vorn_resize_window_framebuffer(ctx, f, 32, 16);
    EXPECT_EQ(error(), GLenum{GL_OUT_OF_MEMORY});
    EXPECT_EQ(last_message(), "Resizing framebuffer");
    EXPECT_EQ(f->width, 32);  // the framebuffer still takes the new size
    _vorn_renderbuffer_set_ref(&rb, nullptr);
}

TEST_F(FboTest, NewRenderbufferFormatFollowsCurrentContext) {
    gl_render_buffer rb{};
    _vorn_renderbuffer_init(&rb, 5);
    EXPECT_EQ(rb.internal_format, GLenum{GL_RGBA});
    // An ES context picks GL_RGBA4 as the initial format. Desktop GL, and having no current
    // context at all, both give GL_RGBA.
    make(API_OPENGLES2, 30);
    _vorn_renderbuffer_init(&rb, 5);
    EXPECT_EQ(rb.internal_format, GLenum{GL_RGBA4});
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_renderbuffer_init(&rb, 5);
    EXPECT_EQ(rb.internal_format, GLenum{GL_RGBA});
    // Puts the fixture's context and window back, as the check above needed no context to be
    // current.
    _vorn_make_current(ctx, window, window);
}

TEST_F(FboTest, ReadQueriesFollowTheReadFramebuffer) {
    const GLuint name = bound_framebuffer();
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer(GL_RGB565, 8, 8));
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffer(GL_DEPTH_COMPONENT24, 8, 8));
    GLint v = 0;
    _vorn_GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &v);
    // RGB565 reads back as GL_BGR with the reversed packed type, and the two answers only make
    // sense as a pair.
    EXPECT_EQ(v, GL_UNSIGNED_SHORT_5_6_5_REV);
    _vorn_GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &v);
    EXPECT_EQ(v, GL_BGR);
    gl_frame_buffer *f = fb(name);
    EXPECT_TRUE(renderbuffer_exists(ctx, f, GL_DEPTH_COMPONENT, true));
    // A depth attachment alone does not satisfy a combined request, which also needs stencil.
    EXPECT_FALSE(renderbuffer_exists(ctx, f, GL_DEPTH_STENCIL, true));
    EXPECT_TRUE(renderbuffer_exists(ctx, f, GL_RGBA, true));

    // Without a size there is nothing to read from, even with the slot attached.
    f->width = 0;
    _vorn_refresh_framebuffer(ctx, f);
    EXPECT_EQ(f->color_read_renderbuffer, nullptr);
}

}  // namespace
