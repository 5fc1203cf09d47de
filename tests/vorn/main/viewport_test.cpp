// Depth, scissor, viewport, depth range, clip control and the viewport transform.
#include <gtest/gtest.h>

#include "ff_fixture.h"

namespace {

// A context with 16 viewports and the usual viewport bounds, as the state tracker sets them.
struct vp_context : ff_context {
    // The limits go in before a test makes its first call, because the entry points clamp to them
    // and check indices against them; 16 is the first index that the indexed forms refuse.
    vp_context() {
        ctx->limits.max_viewports = 16;
        ctx->limits.viewport_bounds_min = -16384.0f;
        ctx->limits.viewport_bounds_max = 16383.0f;
    }
};

using Viewport = FFTest;

// Scale is half the size and translation is the origin plus that half: x gives 100 / 2 = 50 and 10
// + 50 = 60, y gives 25 and 20 + 25 = 45. Depth range 0 to 1 over clip depth -1 to 1 gives 0.5 for
// both.
TEST_F(Viewport, TransformOfDefaults) {
    vp_context c;
    _vorn_Viewport(10, 20, 100, 50);
    float s[3], t[3];
    _vorn_viewport_transform(c.ctx, 0, s, t);
    EXPECT_EQ(s[0], 50.0f);
    EXPECT_EQ(s[1], 25.0f);
    EXPECT_EQ(s[2], 0.5f);
    EXPECT_EQ(t[0], 60.0f);
    EXPECT_EQ(t[1], 45.0f);
    EXPECT_EQ(t[2], 0.5f);
}

TEST_F(Viewport, ClipControlTransform) {
    vp_context c;
    _vorn_Viewport(0, 0, 100, 50);
    _vorn_ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    // The change of origin must mark polygon state as well, since mirroring y turns the winding of
    // a triangle on screen.
    EXPECT_TRUE(c.ctx->new_state & DIRTY_POLYGON);
    float s[3], t[3];
    _vorn_viewport_transform(c.ctx, 0, s, t);
    EXPECT_EQ(s[0], 50.0f);
    // An upper-left origin negates the y scale but leaves the translation at 25. With clip depth
    // already 0 to 1, z needs scale 1 and translation 0 instead of 0.5 and 0.5.
    EXPECT_EQ(s[1], -25.0f);
    EXPECT_EQ(s[2], 1.0f);
    EXPECT_EQ(t[0], 50.0f);
    EXPECT_EQ(t[1], 25.0f);
    EXPECT_EQ(t[2], 0.0f);
    _vorn_ClipControl(GL_UPPER_LEFT, 0x1234);
    EXPECT_EQ(c.last_message, "glClipControl");
    // Storing a primitive in place of VORN_OUTSIDE_BEGIN_END imitates an open glBegin. The error
    // left from the bad depth mode is still pending here, yet the message is replaced.
    c.ctx->driver.exec_primitive[0] = 0;
    _vorn_ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    EXPECT_EQ(c.last_message, "Inside glBegin/glEnd");
    c.ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
}

TEST_F(Viewport, ViewportClampAndErrors) {
    vp_context c;
    const int32_t max_w = c.ctx->limits.max_viewport_width;
    _vorn_Viewport(0, 0, 100000, 100000);
    EXPECT_EQ(c.ctx->viewports[0].width, static_cast<float>(max_w));
    // glViewport writes every viewport of the context, so the last one must show the clamped width
    // too.
    EXPECT_EQ(c.ctx->viewports[c.ctx->limits.max_viewports - 1].width, static_cast<float>(max_w));
    // Queued vertices are flushed even though the call that follows is then refused for its
    // negative width.
    c.pend_flush();
    _vorn_Viewport(0, 0, -1, 10);
    EXPECT_TRUE(c.flushed());
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glViewport(0, 0, -1, 10)");
    // The second rectangle has height -1. The array is checked as a whole before anything is
    // stored, so viewport 1 must not take width 10 from the good first rectangle. The index
    // reported is the viewport's: first 1 + element 1 = 2.
    const float v[8] = {0, 0, 10, 10, 0, 0, 5, -1};
    _vorn_ViewportArrayv(1, 2, v);
    EXPECT_EQ(c.last_message, "glViewportArrayv: index (2) width or height < 0 (5.000000, -1.000000)");
    EXPECT_NE(c.ctx->viewports[1].width, 10.0f);
    _vorn_ViewportIndexedf(16, 0, 0, 1, 1);
    EXPECT_EQ(c.last_message, "glViewportIndexedf: index (16) >= MaxViewports (16)");
}

TEST_F(Viewport, ScissorArrays) {
    vp_context c;
    const GLint box[4] = {1, 2, 3, 4};
    test_driver.scissor_calls = 0;
    _vorn_Scissor(1, 2, 3, 4);
    c.clear_marks();
    _vorn_Scissor(1, 2, 3, 4);
    // Repeating the same box marks no state, but the driver hook still runs, hence two calls for
    // one change.
    EXPECT_EQ(c.ctx->new_state, 0u);
    EXPECT_EQ(test_driver.scissor_calls, 2);
    const GLint v[8] = {0, 0, 5, 5, 0, 0, -1, 5};
    _vorn_ScissorArrayv(2, 2, v);
    // The index here counts from the start of the array, so it is 1 and not viewport 3.
    EXPECT_EQ(c.last_message, "glScissorArrayv: index (1) width or height < 0 (-1, 5)");
    // Width 3 is left from glScissor, which set each viewport's box; the valid first element with
    // width 5 was not stored.
    EXPECT_EQ(c.ctx->scissor.scissor_rect[2].width, 3);
    c.ctx->limits.max_viewports = 4;
    // 2 + 3 = 5 passes the limit of 4. The array holds two boxes, so the range must be refused
    // before a third is read.
    _vorn_ScissorArrayv(2, 3, v);
    EXPECT_EQ(c.last_message, "glScissorArrayv: first (2) + count (3) >= MaxViewports (4)");
    _vorn_ScissorIndexedv(4, box);
    EXPECT_EQ(c.last_message, "glScissorIndexedv: index (4) >= MaxViewports (4)");
}

// A first index whose sum with count wraps past 2^32 is refused, not used as an index.
TEST_F(Viewport, ArrayFormsRefuseWrappingFirstAndNegativeCounts) {
    vp_context c;
    // The data is valid throughout, so a refusal can come from first and count alone.
    const GLint boxes[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const GLfloat views[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const GLdouble ranges[4] = {0, 1, 0, 1};
    struct row {
        void (*call)(const GLint *, const GLfloat *, const GLdouble *);
        const char *message;
    };
    // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, and 1 + -1 is 0; both sums look in range, so testing
    // the sum alone would let them through. The messages print first as a signed number, hence -1.
    const row rows[] = {
        {[](const GLint *b, const GLfloat *, const GLdouble *) { _vorn_ScissorArrayv(0xFFFFFFFFu, 2, b); },
         "glScissorArrayv: first (-1) + count (2) >= MaxViewports (16)"},
        {[](const GLint *, const GLfloat *v, const GLdouble *) { _vorn_ViewportArrayv(0xFFFFFFFFu, 2, v); },
         "glViewportArrayv: first (-1) + count (2) > MaxViewports (16)"},
        {[](const GLint *, const GLfloat *, const GLdouble *r) { _vorn_DepthRangeArrayv(0xFFFFFFFFu, 2, r); },
         "glDepthRangev: first (-1) + count (2) >= MaxViewports (16)"},
        {[](const GLint *b, const GLfloat *, const GLdouble *) { _vorn_ScissorArrayv(1, -1, b); },
         "glScissorArrayv: first (1) + count (-1) >= MaxViewports (16)"},
        {[](const GLint *, const GLfloat *v, const GLdouble *) { _vorn_ViewportArrayv(1, -1, v); },
         "glViewportArrayv: first (1) + count (-1) > MaxViewports (16)"},
        {[](const GLint *, const GLfloat *, const GLdouble *r) { _vorn_DepthRangeArrayv(1, -1, r); },
         "glDepthRangev: first (1) + count (-1) >= MaxViewports (16)"},
    };
    for (const row &r : rows) {
        r.call(boxes, views, ranges);
        EXPECT_EQ(c.take_error(), GL_INVALID_VALUE) << r.message;
        EXPECT_EQ(c.last_message, r.message);
    }
}

TEST_F(Viewport, DepthStateAndRanges) {
    vp_context c;
    _vorn_DepthRange(1.5, -0.5);
    // Near and far are clamped to 0..1 separately and may end up reversed; near greater than far
    // is no error here.
    EXPECT_EQ(c.ctx->viewports[0].near_val, 1.0);
    EXPECT_EQ(c.ctx->viewports[0].far_val, 0.0);
    c.clear_marks();
    _vorn_DepthRange(1.5, -0.5);  // compared unclamped: stored and marked again
    EXPECT_TRUE(c.ctx->new_state & DIRTY_VIEWPORT);
    _vorn_ClearDepth(2.0);
    EXPECT_EQ(c.ctx->depth.depth_clear, 1.0);
    // Order is checked on the values as given: 0.8 > 0.2 is an error, while -1 and 2 are in order
    // and are then clamped to 0 and 1.
    _vorn_DepthBoundsEXT(0.8, 0.2);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glDepthBoundsEXT(zmin > zmax)");
    _vorn_DepthBoundsEXT(-1, 2);
    EXPECT_EQ(c.ctx->depth.bounds_min, 0.0f);
    EXPECT_EQ(c.ctx->depth.bounds_max, 1.0f);
    _vorn_DepthFunc(GL_LINE);
    EXPECT_EQ(c.last_message, "glDepth.Func");
    _vorn_DepthFunc(GL_GEQUAL);
    EXPECT_EQ(c.ctx->depth.depth_func, static_cast<GLenum>(GL_GEQUAL));
    _vorn_DepthRangeIndexed(20, 0, 1);
    EXPECT_EQ(c.last_message, "glDepthRangeIndexed: index (20) >= MaxViewports (16)");
}

}  // namespace
