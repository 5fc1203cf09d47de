// Stencil setters: the one-face scheme, separate faces, two-side stencil, derived flags.
#include <gtest/gtest.h>

#include "ff_fixture.h"

namespace {

using Stencil = FFTest;

TEST_F(Stencil, FuncEarlyReturnAndSeparateAlwaysMarks) {
    ff_context c;
    _vorn_StencilFunc(GL_EQUAL, 1, 0xFF);
    // The first call changes the default state and leaves marks, so they are cleared before the
    // repeat is measured. Repeating the same values must neither flush nor mark, whereas the
    // separate call with those same values still marks the state dirty.
    c.clear_marks();
    c.pend_flush();
    _vorn_StencilFunc(GL_EQUAL, 1, 0xFF);
    EXPECT_FALSE(c.flushed());
    EXPECT_EQ(c.ctx->new_state, 0u);
    _vorn_StencilFuncSeparate(GL_FRONT, GL_EQUAL, 1, 0xFF);
    EXPECT_TRUE(c.ctx->new_state & DIRTY_STENCIL);
    EXPECT_EQ(c.ctx->stencil.value_mask[0], 255u);
}

TEST_F(Stencil, TwoSideBackSlot) {
    ff_context c;
    // The extension's back face has its own slot 2, apart from slots 0 and 1. While it is active,
    // the plain setter writes slot 2 alone, as the unchanged entries show.
    _vorn_ActiveStencilFaceEXT(GL_BACK);
    EXPECT_EQ(c.ctx->stencil.active_face, 2);
    _vorn_StencilOp(GL_INCR, GL_KEEP, GL_KEEP);
    EXPECT_EQ(c.ctx->stencil.fail_op[2], static_cast<GLenum>(GL_INCR));
    EXPECT_EQ(c.ctx->stencil.fail_op[0], static_cast<GLenum>(GL_KEEP));
    EXPECT_EQ(c.ctx->stencil.fail_op[1], static_cast<GLenum>(GL_KEEP));
    EXPECT_TRUE(c.ctx->new_state & DIRTY_STENCIL);
    _vorn_ActiveStencilFaceEXT(GL_FRONT_AND_BACK);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glActiveStencilFaceEXT(face)");
    // With the extension off, even a valid face is refused, and with a different error and message
    // than a bad face gets.
    c.ctx->extensions.EXT_stencil_two_side = 0;
    _vorn_ActiveStencilFaceEXT(GL_FRONT);
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    EXPECT_EQ(c.last_message, "glActiveStencilFaceEXT");
}

// One rejected call. What a to d mean depends on the entry, and arguments a call does not take
// stay 0.
struct stencil_error_case {
    int entry;  // 0 func, 1 op, 2 mask separate, 3 op separate, 4 func separate, 5 ATI
    GLenum a, b, c, d;
    const char *message;
};

// The parameter interface is added to the fixture because TestWithParam would bring in a second
// testing::Test base.
class StencilErrors : public FFTest, public ::testing::WithParamInterface<stencil_error_case> {};

TEST_P(StencilErrors, Messages) {
    ff_context c;
    const stencil_error_case &e = GetParam();
    switch (e.entry) {
    case 0: _vorn_StencilFunc(e.a, 0, 0); break;
    case 1: _vorn_StencilOp(e.a, e.b, e.c); break;
    case 2: _vorn_StencilMaskSeparate(e.a, 0); break;
    case 3: _vorn_StencilOpSeparate(e.a, e.b, e.c, e.d); break;
    case 4: _vorn_StencilFuncSeparate(e.a, e.b, 0, 0); break;
    default: _vorn_StencilFuncSeparateATI(e.a, e.b, 0, 0); break;
    }
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, e.message);
    // A rejected call must leave the state at its defaults. The mask calls pass 0, so a setter
    // that wrote before checking would show here.
    EXPECT_EQ(c.ctx->stencil.func[0], static_cast<GLenum>(GL_ALWAYS));
    EXPECT_EQ(c.ctx->stencil.write_mask[0], 0xFFu);
}

// Some rows fix the order of checks: with both a bad face and a bad stencil-fail operation, the
// operation is reported. In the last row GL_LESS is a valid front function, so the error falls on
// the back one.
INSTANTIATE_TEST_SUITE_P(
    Table, StencilErrors,
    ::testing::Values(stencil_error_case{0, GL_KEEP, 0, 0, 0, "glStencilFunc(func)"},
                      stencil_error_case{1, GL_KEEP, GL_NEVER, GL_KEEP, 0, "glStencilOp(zfail)"},
                      stencil_error_case{1, GL_KEEP, GL_KEEP, GL_LESS, 0, "glStencilOp(zpass)"},
                      stencil_error_case{2, GL_FRONT_LEFT, 0, 0, 0, "glStencilaMaskSeparate(face)"},
                      stencil_error_case{3, GL_LEFT, GL_KEEP, GL_KEEP, GL_KEEP, "glStencilOpSeparate(face)"},
                      stencil_error_case{3, GL_LEFT, GL_LESS, GL_KEEP, GL_KEEP, "glStencilOpSeparate(sfail)"},
                      stencil_error_case{4, GL_LEFT, GL_LESS, 0, 0, "glStencilFuncSeparate(face)"},
                      stencil_error_case{4, GL_BACK, GL_KEEP, 0, 0, "glStencilFuncSeparate(func)"},
                      stencil_error_case{5, GL_LESS, GL_KEEP, 0, 0, "glStencilFuncSeparateATI(backfunc)"}));

TEST_F(Stencil, DerivedFlags) {
    ff_context c;
    c.ctx->stencil.enabled = 1;
    // The flags are read only after this update, so it is repeated after each change. With 0 as
    // the second argument, enabling stencil has no effect; with 8 it does.
    _vorn_update_stencil(c.ctx, 0);
    EXPECT_FALSE(c.ctx->stencil.effective_enabled);
    EXPECT_FALSE(c.ctx->stencil.write_enabled);
    _vorn_update_stencil(c.ctx, 8);
    EXPECT_TRUE(c.ctx->stencil.effective_enabled);
    EXPECT_TRUE(c.ctx->stencil.write_enabled);
    EXPECT_FALSE(c.ctx->stencil.effective_two_side);
    // The back mask 0x0F now differs from the front's 0xFF, and that difference turns on two-sided
    // stencil. While both faces matched, the flag stayed off.
    _vorn_StencilMaskSeparate(GL_BACK, 0x0F);
    _vorn_update_stencil(c.ctx, 8);
    EXPECT_TRUE(c.ctx->stencil.effective_two_side);
    _vorn_ClearStencil(9);
    EXPECT_EQ(c.ctx->stencil.clear, 9);
}

}  // namespace
