// Render modes, feedback tokens and selection hit records, including short buffers.
#include <gtest/gtest.h>

#include "ff_fixture.h"

namespace {

using Feedback = FFTest;

// A record for two names needs five words: the count, the minimum depth, the maximum depth and the
// names 7 and 9. With room for four, the last name is dropped and leaving select mode returns -1
// instead of a record count.
TEST_F(Feedback, ShortSelectionBuffer) {
    ff_context c;
    GLuint buf[4] = {};
    _vorn_SelectBuffer(4, buf);
    EXPECT_EQ(_vorn_RenderMode(GL_SELECT), 0);
    _vorn_InitNames();
    _vorn_PushName(7);
    _vorn_PushName(9);
    // Both hits fall under the same name stack, so they widen one record: minimum 0.5, maximum
    // 1.0.
    _vorn_select_hit_update(c.ctx, 0.5f);
    _vorn_select_hit_update(c.ctx, 1.0f);
    EXPECT_EQ(_vorn_RenderMode(GL_RENDER), -1);
    EXPECT_EQ(buf[0], 2u);
    // Depths are scaled to the full 32-bit range, so 0.5 becomes 2147483648 and 1.0 becomes
    // 4294967295.
    EXPECT_EQ(buf[1], 2147483648u);
    EXPECT_EQ(buf[2], 4294967295u);
    EXPECT_EQ(buf[3], 7u);
    // Overflow is told only by the -1 above; no GL error is recorded for it.
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
}

// A name change writes the pending record first; each written record starts a fresh depth
// range, so a later, shallower hit reports its own maximum, not the deeper one before it.
TEST_F(Feedback, HitRecordsPerNameChange) {
    struct hits_case {
        float first, second;
        GLuint want[8];
    };
    // Each row expects two records of four words: name count, minimum, maximum, name. One hit per
    // record makes minimum and maximum equal, for example 0.25 * 2^32 = 1073741824 and 0.75 * 2^32
    // = 3221225472. The second row reverses the order to catch a depth range carried over.
    const hits_case cases[] = {
        {0.25f, 0.75f, {1, 1073741824u, 1073741824u, 1, 1, 3221225472u, 3221225472u, 2}},
        {0.75f, 0.25f, {1, 3221225472u, 3221225472u, 1, 1, 1073741824u, 1073741824u, 2}},
    };
    for (const hits_case &h : cases) {
        ff_context c;
        GLuint buf[16] = {};
        _vorn_SelectBuffer(16, buf);
        _vorn_RenderMode(GL_SELECT);
        _vorn_PushName(1);
        _vorn_select_hit_update(c.ctx, h.first);
        _vorn_LoadName(2);  // writes the pending record first
        _vorn_select_hit_update(c.ctx, h.second);
        // Leaving select mode writes the record still pending for name 2, which brings the count
        // to 2. It also empties the name stack, as checked below.
        EXPECT_EQ(_vorn_RenderMode(GL_RENDER), 2);
        for (int i = 0; i < 8; i++) EXPECT_EQ(buf[i], h.want[i]) << h.first << " then " << h.second << ", word " << i;
        EXPECT_EQ(c.ctx->feedback.name_stack_depth, 0u);
    }
}

TEST_F(Feedback, NameStackRules) {
    ff_context c;
    _vorn_LoadName(3);  // render mode: nothing
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    GLuint buf[4];
    _vorn_SelectBuffer(4, buf);
    _vorn_RenderMode(GL_SELECT);
    // Loading replaces the top name, so an empty stack makes it an invalid operation. The same
    // call before select mode was ignored without an error.
    _vorn_LoadName(3);
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    EXPECT_EQ(c.last_message, "glLoadName");
    // The 64 pushes fill the stack exactly. The next one overflows and leaves the depth at 64.
    for (int i = 0; i < 64; i++) _vorn_PushName(i);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    _vorn_PushName(64);
    EXPECT_EQ(c.take_error(), GL_STACK_OVERFLOW);
    EXPECT_EQ(c.ctx->feedback.name_stack_depth, 64u);
    // This empties the full stack, so the very next pop underflows.
    _vorn_InitNames();
    _vorn_PopName();
    EXPECT_EQ(c.take_error(), GL_STACK_UNDERFLOW);
    EXPECT_EQ(c.last_message, "glPopName");
    // Select mode is still active, and the buffer may not be replaced while it is.
    _vorn_SelectBuffer(4, buf);
    EXPECT_EQ(c.last_message, "glSelectBuffer");
}

TEST_F(Feedback, RenderModeErrors) {
    ff_context c;
    // No selection buffer was given, so an error is recorded, yet the mode still changes to
    // GL_SELECT. The unknown mode further down is different: it leaves the mode as it was.
    EXPECT_EQ(_vorn_RenderMode(GL_SELECT), 0);
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    EXPECT_EQ(c.last_message, "glRenderMode");
    EXPECT_EQ(c.ctx->feedback.render_mode, static_cast<GLenum>(GL_SELECT));
    EXPECT_EQ(_vorn_RenderMode(0x1234), 0);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.ctx->feedback.render_mode, static_cast<GLenum>(GL_SELECT));
    // Any primitive value other than the outside marker makes the context look as if it were
    // between glBegin and glEnd. The marker is put back at the end so that the teardown does not
    // run in that state.
    c.ctx->driver.exec_primitive[0] = 4;
    EXPECT_EQ(_vorn_RenderMode(GL_RENDER), 0);
    EXPECT_EQ(c.last_message, "Inside glBegin/glEnd");
    c.ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
}

// Three bad calls come first, each told apart by its message. Then tokens are counted through mode
// changes: leaving feedback mode returns the number of floats written, or -1 once more were
// written than fit.
TEST_F(Feedback, FeedbackBufferAndTokens) {
    ff_context c;
    GLfloat buf[6] = {};
    _vorn_FeedbackBuffer(10, GL_3D, nullptr);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glFeedbackBuffer(buffer==NULL)");
    _vorn_FeedbackBuffer(-1, GL_3D, buf);
    EXPECT_EQ(c.last_message, "glFeedbackBuffer(size<0)");
    _vorn_FeedbackBuffer(6, 0x1234, buf);
    EXPECT_EQ(c.last_message, "glFeedbackBuffer");
    c.take_error();
    _vorn_FeedbackBuffer(6, GL_3D_COLOR, buf);
    EXPECT_EQ(c.ctx->feedback.feedback_flags, 5u);
    _vorn_PassThrough(7.0f);  // render mode: nothing
    _vorn_RenderMode(GL_FEEDBACK);
    _vorn_PassThrough(7.0f);
    // 1792 is GL_PASS_THROUGH_TOKEN, followed by the value passed. With the point token added
    // next, the count is 3, which also shows that the call made in render mode stored nothing.
    EXPECT_EQ(buf[0], 1792.0f);
    EXPECT_EQ(buf[1], 7.0f);
    const float win[4] = {1, 2, 3, 4}, col[4] = {0.5f, 0.5f, 0.5f, 1}, tex[4] = {0, 0, 0, 1};
    _vorn_feedback_token(c.ctx, static_cast<float>(GL_POINT_TOKEN));
    EXPECT_EQ(_vorn_RenderMode(GL_RENDER), 3);
    // Entering the mode again starts writing at the front of the same buffer.
    _vorn_RenderMode(GL_FEEDBACK);
    _vorn_feedback_token(c.ctx, 1);
    _vorn_write_feedback_vertex(c.ctx, win, col, tex);  // 7 more floats into a buffer of 6
    // After the one token in buf[0], the window x, y and z fill buf[1] to buf[3], and two colour
    // components take the last two places. The other two components do not fit, hence the -1.
    EXPECT_EQ(buf[3], 3.0f);
    EXPECT_EQ(buf[5], 0.5f);
    EXPECT_EQ(_vorn_RenderMode(GL_RENDER), -1);
    _vorn_RenderMode(GL_FEEDBACK);
    for (int i = 0; i < 6; i++) _vorn_feedback_token(c.ctx, 0);
    EXPECT_EQ(_vorn_RenderMode(GL_RENDER), 6);  // exactly full is no overflow
}

}  // namespace
