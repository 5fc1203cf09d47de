// Matrix stack entry points, glMatrixMode and user clip planes.
#include <gtest/gtest.h>

#include "dispatch/dispatch_accessors.h"
#include "ff_fixture.h"

namespace {

using MatrixStack = FFTest;

// Drives the matrix and clip-plane entry points on fresh contexts and checks errors, messages,
// stack depth and dirty bits. Push, pop, rotate and the like act on the stack that glMatrixMode
// last chose, which is the modelview stack at the start. Derived results such as the combined
// matrix are refreshed by an explicit _vorn_refresh_matrices call before they are read. The final
// test looks at which entry points the dispatch table receives for an API.
TEST_F(MatrixStack, ModelviewOverflowAndUnderflow) {
    ff_context c;
    for (int i = 0; i < 31; i++) _vorn_PushMatrix();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(c.ctx->matrix.modelview.depth, 31u);
    // Depth counts pushes, so 31 of them fill a stack of 32 matrices. This further push must fail
    // and leave the depth as it was.
    _vorn_PushMatrix();
    EXPECT_EQ(c.take_error(), GL_STACK_OVERFLOW);
    EXPECT_EQ(c.last_message, "glPushMatrix(mode=GL_MODELVIEW)");
    EXPECT_EQ(c.ctx->matrix.modelview.depth, 31u);
    for (int i = 0; i < 31; i++) _vorn_PopMatrix();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    // The top is changed before the failing pop, so that m[12] still being 1 proves the pop
    // neither reset nor replaced it.
    _vorn_Translatef(1, 2, 3);
    _vorn_PopMatrix();
    EXPECT_EQ(c.take_error(), GL_STACK_UNDERFLOW);
    EXPECT_EQ(c.last_message, "glPopMatrix(mode=GL_MODELVIEW)");
    EXPECT_EQ(c.ctx->matrix.modelview.top->m[12], 1.0f);
}

// The texture stack holds ten matrices, so nine pushes fit and the tenth overflows. Its message
// names the texture unit as well, while the projection stack's message has only the mode.
TEST_F(MatrixStack, TextureStackOverflowNamesUnit) {
    ff_context c;
    _vorn_MatrixMode(GL_TEXTURE);
    for (int i = 0; i < 9; i++) _vorn_PushMatrix();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    _vorn_PushMatrix();
    EXPECT_EQ(c.take_error(), GL_STACK_OVERFLOW);
    EXPECT_EQ(c.last_message, "glPushMatrix(mode=GL_TEXTURE, unit=0)");
    _vorn_MatrixMode(GL_PROJECTION);
    _vorn_PopMatrix();
    EXPECT_EQ(c.last_message, "glPopMatrix(mode=GL_PROJECTION)");
}

TEST_F(MatrixStack, PushCopiesTopExactly) {
    ff_context c;
    _vorn_Rotatef(30, 0, 0, 1);
    gl_matrix *before = c.ctx->matrix.modelview.top;
    // The update computes type and inverse before the push, which lets the loop check that the
    // copy carries the finished inverse and not only the 16 entries.
    _vorn_matrix_update(before);
    _vorn_PushMatrix();
    gl_matrix *after = c.ctx->matrix.modelview.top;
    ASSERT_NE(before, after);
    EXPECT_EQ(after->type, before->type);
    EXPECT_EQ(after->flags, before->flags);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(after->m[i], before->m[i]);
        EXPECT_EQ(after->inv[i], before->inv[i]);
    }
}

// Choosing the mode that is already current returns before any flush or mark. GL_TEXTURE is the
// exception, as its stack belongs to the active texture unit, which may have changed since the
// last call. A refused mode leaves the previous one in place.
TEST_F(MatrixStack, MatrixModeEarlyReturnAndErrors) {
    ff_context c;
    c.pend_flush();
    _vorn_MatrixMode(GL_MODELVIEW);
    EXPECT_FALSE(c.flushed());
    EXPECT_EQ(c.ctx->new_state, 0u);
    _vorn_MatrixMode(GL_TEXTURE);
    c.clear_marks();
    _vorn_MatrixMode(GL_TEXTURE);
    EXPECT_TRUE(c.ctx->new_state & DIRTY_TRANSFORM);
    _vorn_MatrixMode(GL_COLOR);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glMatrixMode(mode)");
    EXPECT_EQ(c.ctx->transform.matrix_mode, static_cast<GLenum>(GL_TEXTURE));
    // The number in the enum selects the program matrix, so GL_MATRIX2_ARB makes program[2]
    // current.
    _vorn_MatrixMode(GL_MATRIX2_ARB);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(c.ctx->matrix.current, &c.ctx->matrix.program[2]);
}

// The compatibility context above accepts this same mode, so the refusal comes from the API alone.
TEST_F(MatrixStack, ProgramMatrixModeRefusedOutsideCompat) {
    ff_context c(API_OPENGL_CORE);
    _vorn_MatrixMode(GL_MATRIX2_ARB);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glMatrixMode(mode)");
}

// Pending vertices are flushed before the angle is looked at, but a turn by zero leaves the matrix
// and its dirty bits alone. A null matrix pointer is ignored without a GL error.
TEST_F(MatrixStack, RotateByZeroFlushesButMarksNothing) {
    ff_context c;
    c.pend_flush();
    _vorn_Rotatef(0, 1, 0, 0);
    EXPECT_TRUE(c.flushed());
    EXPECT_EQ(c.ctx->new_state, 0u);
    _vorn_LoadMatrixf(nullptr);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
}

// The six values stand in the argument order of glFrustum and glOrtho, and frustum picks which of
// the two is called.
struct bad_projection {
    bool frustum;
    double l, r, b, t, n, f;
};

class Projection : public FFTest, public ::testing::WithParamInterface<bad_projection> {};

TEST_P(Projection, InvalidValues) {
    ff_context c;
    const bad_projection &p = GetParam();
    if (p.frustum) _vorn_Frustum(p.l, p.r, p.b, p.t, p.n, p.f);
    else _vorn_Ortho(p.l, p.r, p.b, p.t, p.n, p.f);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, p.frustum ? "glFrustum" : "glOrtho");
    // The calls act on the modelview stack, as no mode was chosen, so its top must still be the
    // identity after the refusal.
    for (int i = 0; i < 16; i++) EXPECT_EQ(c.ctx->matrix.modelview.top->m[i], vorn_identity_matrix[i]);
}

// A frustum needs near and far above zero and different from each other, with left unlike right
// and bottom unlike top. The orthographic rows fail only on equal pairs, since a near value of -1
// is legal there.
INSTANTIATE_TEST_SUITE_P(Table, Projection,
                         ::testing::Values(bad_projection{true, -1, 1, -1, 1, 0, 10},
                                           bad_projection{true, -1, 1, -1, 1, 1, -1},
                                           bad_projection{true, -1, 1, -1, 1, 2, 2},
                                           bad_projection{true, 1, 1, -1, 1, 1, 10},
                                           bad_projection{true, -1, 1, 3, 3, 1, 10},
                                           bad_projection{false, 1, 1, -1, 1, -1, 1},
                                           bad_projection{false, -1, 1, 2, 2, -1, 1},
                                           bad_projection{false, -1, 1, -1, 1, 5, 5}));

// Only near equal to far is refused, because it would divide by zero. Here far - near is -10,
// which merely reverses the depth direction.
TEST_F(MatrixStack, OrthoNearBeyondFarAccepted) {
    ff_context c;
    _vorn_Ortho(0, 10, 0, 10, 5, -5);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_TRUE(c.ctx->new_state & DIRTY_MODELVIEW);
}

// The plane is multiplied by the inverse of the modelview. The object plane z = 0 lies at z = -5
// in eye space, that is z + 5 = 0, hence (0, 0, 1, 5).
TEST_F(MatrixStack, ClipPlaneStoredInEyeSpace) {
    ff_context c;
    _vorn_Translatef(0, 0, -5);
    const GLdouble eq[4] = {0, 0, 1, 0};
    c.pend_flush();
    _vorn_ClipPlane(GL_CLIP_PLANE0, eq);
    EXPECT_TRUE(c.flushed());
    EXPECT_TRUE(c.ctx->new_state & DIRTY_TRANSFORM);
    GLdouble out[4];
    _vorn_GetClipPlane(GL_CLIP_PLANE0, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    EXPECT_EQ(out[3], 5.0);
    // The same plane under the same modelview changes nothing.
    c.clear_marks();
    c.pend_flush();
    _vorn_ClipPlane(GL_CLIP_PLANE0, eq);
    EXPECT_FALSE(c.flushed());
    EXPECT_EQ(c.ctx->new_state, 0u);
}

// The index equal to max_clip_planes is the first one past the end, and both the setter and the
// getter must refuse it.
TEST_F(MatrixStack, ClipPlaneIndexLimit) {
    ff_context c;
    const GLdouble eq[4] = {1, 0, 0, 0};
    _vorn_ClipPlane(GL_CLIP_PLANE0 + c.ctx->limits.max_clip_planes, eq);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glClipPlane");
    GLdouble out[4];
    _vorn_GetClipPlane(GL_CLIP_PLANE0 + c.ctx->limits.max_clip_planes, out);
    EXPECT_EQ(c.last_message, "glGetClipPlane");
}

// For an enabled plane, glClipPlane derives the clip-space value at once, equal to the eye plane
// while the projection is the identity. Scaling the projection by 2 multiplies the plane by the
// inverse, so 1 becomes 0.5 after the refresh.
TEST_F(MatrixStack, EnabledClipPlaneFollowsProjection) {
    ff_context c;
    c.ctx->transform.clip_planes_enabled = 1;
    const GLdouble eq[4] = {1, 0, 0, 0};
    _vorn_ClipPlane(GL_CLIP_PLANE0, eq);
    EXPECT_EQ(c.ctx->transform.clip_planes[0][0], 1.0f);
    _vorn_MatrixMode(GL_PROJECTION);
    _vorn_Scalef(2, 2, 2);
    _vorn_refresh_matrices(c.ctx, DIRTY_PROJECTION);
    EXPECT_FLOAT_EQ(c.ctx->transform.clip_planes[0][0], 0.5f);
    // A disabled plane keeps a stale clip-space value.
    const GLdouble eq1[4] = {0, 1, 0, 0};
    _vorn_ClipPlane(GL_CLIP_PLANE1, eq1);
    EXPECT_EQ(c.ctx->transform.clip_planes[1][1], 0.0f);
}

// The product is projection times modelview: the translation of 1 is scaled by 2, giving m[12] =
// 2. In the opposite order it would stay 1. The inverse is refreshed too, with 1/2 in its first
// entry.
TEST_F(MatrixStack, ModelviewProjectionProduct) {
    ff_context c;
    _vorn_Translatef(1, 0, 0);
    _vorn_MatrixMode(GL_PROJECTION);
    _vorn_Scalef(2, 3, 4);
    _vorn_refresh_matrices(c.ctx, DIRTY_MODELVIEW | DIRTY_PROJECTION);
    const gl_matrix &mvp = c.ctx->matrix.modelview_projection;
    EXPECT_EQ(mvp.m[0], 2.0f);
    EXPECT_EQ(mvp.m[12], 2.0f);
    EXPECT_EQ(mvp.inv[0], 0.5f);
}

}  // namespace

namespace {

// The execute table carries the fixed-function entries only where their API allows them.
TEST_F(MatrixStack, InstalledByApi) {
    {
        // The braces end this context's life before the next one is created.
        ff_context c(API_OPENGL_COMPAT);
        _vorn_install_dispatch_tables(c.ctx);
        EXPECT_EQ(dispatch_get_MatrixMode(c.ctx->exec_table), &_vorn_MatrixMode);
        EXPECT_EQ(dispatch_get_ClipPlane(c.ctx->exec_table), &_vorn_ClipPlane);
        EXPECT_EQ(dispatch_get_BlendFunc(c.ctx->exec_table), &_vorn_BlendFunc);
    }
    {
        ff_context c(API_OPENGL_CORE);
        _vorn_install_dispatch_tables(c.ctx);
        // The inequality only says that the slot does not hold this function, not what it holds
        // instead.
        EXPECT_NE(dispatch_get_MatrixMode(c.ctx->exec_table), &_vorn_MatrixMode);
        EXPECT_NE(dispatch_get_Lightfv(c.ctx->exec_table), &_vorn_Lightfv);
        EXPECT_EQ(dispatch_get_BlendFunc(c.ctx->exec_table), &_vorn_BlendFunc);
        EXPECT_EQ(dispatch_get_ClipControl(c.ctx->exec_table), &_vorn_ClipControl);
    }
    {
        ff_context c(API_OPENGLES);
        _vorn_install_dispatch_tables(c.ctx);
        EXPECT_EQ(dispatch_get_Rotatex(c.ctx->exec_table), &_vorn_Rotatex);
        EXPECT_EQ(dispatch_get_Lightfv(c.ctx->exec_table), &_vorn_Lightfv);
        // ES 1 has float and fixed-point forms of glClipPlane but not the double one, so this slot
        // must not carry it.
        EXPECT_NE(dispatch_get_ClipPlane(c.ctx->exec_table), &_vorn_ClipPlane);
    }
}

}  // namespace
