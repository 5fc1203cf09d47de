// Blend factors and equations, blend colour, alpha test, logic op, masks and colour clamping.
#include <gtest/gtest.h>

#include "ff_fixture.h"

namespace {

using Blend = FFTest;

// Setting the same factors twice must not mark the state again. The marks are cleared in between,
// so new_state staying 0 shows that the second call returned early.
TEST_F(Blend, FuncEarlyReturn) {
    ff_context c;
    _vorn_BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(c.ctx->new_state & DIRTY_COLOR);
    c.clear_marks();
    _vorn_BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(c.ctx->new_state, 0u);
}

// One glBlendFuncSeparate call with the API and dual-source setting it runs under, and the message
// expected if it is refused.
struct factor_case {
    uint32_t api;
    bool func_extended;
    GLenum s_rgb, d_rgb, s_a, d_a;
    const char *message;  // null: accepted
};

class BlendFactors : public FFTest, public ::testing::WithParamInterface<factor_case> {};

// An accepted call is checked by its last argument, dst_a. A refused one must leave the record
// alone, so src_rgb still has its default GL_ONE.
TEST_P(BlendFactors, Validation) {
    const factor_case &f = GetParam();
    ff_context c(f.api);
    c.ctx->extensions.ARB_blend_func_extended = f.func_extended;
    _vorn_BlendFuncSeparate(f.s_rgb, f.d_rgb, f.s_a, f.d_a);
    if (f.message == nullptr) {
        EXPECT_EQ(c.take_error(), GL_NO_ERROR);
        EXPECT_EQ(c.ctx->color.blend[0].dst_a, f.d_a);
    } else {
        EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
        EXPECT_EQ(c.last_message, f.message);
        EXPECT_EQ(c.ctx->color.blend[0].src_rgb, static_cast<GLenum>(GL_ONE));
    }
}

// The first two rows make the same call and differ in func_extended: the saturate factor is a
// valid destination only with it. When both halves hold a bad factor, as in the first row, the
// message names the RGB one, so RGB is checked before alpha. The constant-colour factors are
// refused for API_OPENGLES and accepted for the compatibility API.
INSTANTIATE_TEST_SUITE_P(
    Table, BlendFactors,
    ::testing::Values(
        factor_case{API_OPENGL_CORE, false, GL_ONE, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_SRC_ALPHA_SATURATE,
                    "glBlendFuncSeparate(dfactorRGB = GL_SRC_ALPHA_SATURATE)"},
        factor_case{API_OPENGL_CORE, true, GL_ONE, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_SRC_ALPHA_SATURATE, nullptr},
        factor_case{API_OPENGL_COMPAT, false, GL_SRC1_COLOR, GL_ZERO, GL_ONE, GL_ZERO,
                    "glBlendFuncSeparate(sfactorRGB = GL_SRC1_COLOR)"},
        factor_case{API_OPENGL_COMPAT, false, GL_ONE, GL_ZERO, GL_LINE, GL_ZERO,
                    "glBlendFuncSeparate(sfactorA = GL_LINE)"},
        factor_case{API_OPENGL_COMPAT, false, GL_ONE, GL_ZERO, GL_ONE, GL_LINE,
                    "glBlendFuncSeparate(dfactorA = GL_LINE)"},
        factor_case{API_OPENGLES, false, GL_CONSTANT_COLOR, GL_ZERO, GL_CONSTANT_COLOR, GL_ZERO,
                    "glBlendFuncSeparate(sfactorRGB = GL_CONSTANT_COLOR)"},
        factor_case{API_OPENGL_COMPAT, false, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_COLOR, GL_ONE,
                    GL_ZERO, nullptr}));

TEST_F(Blend, PerBufferAndDualSource) {
    ff_context c;
    // Without per-buffer blending glBlendFunc writes just the first record, which is why buffer 1
    // still shows GL_ONE below, and the indexed call is refused.
    c.ctx->extensions.ARB_draw_buffers_blend = 0;
    _vorn_BlendFunc(GL_DST_COLOR, GL_ZERO);
    EXPECT_EQ(c.ctx->color.blend[0].src_rgb, static_cast<GLenum>(GL_DST_COLOR));
    EXPECT_EQ(c.ctx->color.blend[1].src_rgb, static_cast<GLenum>(GL_ONE));
    _vorn_BlendFunciARB(1, GL_ONE, GL_ONE);
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    EXPECT_EQ(c.last_message, "glBlendFunc[Separate]i()");
    c.ctx->extensions.ARB_draw_buffers_blend = 1;
    c.ctx->extensions.ARB_blend_func_extended = 1;
    _vorn_BlendFunciARB(3, GL_SRC1_ALPHA, GL_ONE);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    // GL_SRC1_ALPHA reads the second shader output, so the buffer is flagged as dual source. The
    // indexed call also records that the buffers may now differ.
    EXPECT_TRUE(c.ctx->color.blend[3].uses_dual_src);
    EXPECT_TRUE(c.ctx->color.blend_func_per_buffer);
    // Buffers run from 0 to 7, so 8 is the first index out of range.
    _vorn_BlendFunciARB(8, GL_ONE, GL_ONE);
    EXPECT_EQ(c.last_message, "glBlendFuncSeparatei(buffer=8)");
}

TEST_F(Blend, Equations) {
    ff_context c;
    // Makes GL_MIN an unknown equation. The same call is accepted once the flag is set below.
    c.ctx->extensions.EXT_blend_minmax = 0;
    _vorn_BlendEquation(GL_MIN);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glBlendEquation");
    c.ctx->extensions.EXT_blend_minmax = 1;
    _vorn_BlendEquation(GL_MIN);
    EXPECT_EQ(c.ctx->color.blend[0].equation_a, static_cast<GLenum>(GL_MIN));
    c.ctx->extensions.EXT_blend_equation_separate = 0;
    _vorn_BlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    // The errors from here on are not read, yet the message follows each new report, so the text
    // is what tells the refusals apart.
    EXPECT_EQ(c.last_message, "glBlendEquationSeparateEXT not supported by driver");
    c.ctx->extensions.EXT_blend_equation_separate = 1;
    // GL_FUNC_ADD passes as the RGB mode, so the refusal has to name the alpha mode.
    _vorn_BlendEquationSeparate(GL_FUNC_ADD, GL_LINE);
    EXPECT_EQ(c.last_message, "glBlendEquationSeparateEXT(modeA)");
    _vorn_BlendEquationSeparateiARB(9, GL_FUNC_ADD, GL_FUNC_ADD);
    EXPECT_EQ(c.last_message, "glBlendEquationSeparatei(buffer=9)");
}

TEST_F(Blend, ColorAlphaLogicAndMasks) {
    ff_context c;
    // Two copies are kept, one clamped to 0..1 and one as given: 2.0 is stored as 1.0 and 2.0, and
    // -1.0 becomes 0.0 in the clamped copy.
    _vorn_BlendColor(2.0f, -1.0f, 0.5f, 1.0f);
    EXPECT_EQ(c.ctx->color.blend_color[0], 1.0f);
    EXPECT_EQ(c.ctx->color.blend_color[1], 0.0f);
    EXPECT_EQ(c.ctx->color.blend_color_unclamped[0], 2.0f);
    _vorn_AlphaFunc(GL_LESS, 1.5f);
    EXPECT_EQ(c.ctx->color.alpha_ref, 1.0f);
    c.clear_marks();
    // The repeat has to be recognised although the stored reference is 1.0. Comparing the incoming
    // 1.5 with the clamped value would mark the state on every such call.
    _vorn_AlphaFunc(GL_LESS, 1.5f);
    EXPECT_EQ(c.ctx->new_state, 0u);
    _vorn_AlphaFunc(GL_LINE, 0);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glAlphaFunc(func)");
    _vorn_LogicOp(GL_XOR);
    EXPECT_EQ(c.ctx->color.logic_op, static_cast<GLenum>(GL_XOR));
    _vorn_LogicOp(0x1510);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glLogicOp");
    // Any nonzero argument counts as on, so 2 gives 0xFF and not 0x02. The call without an index
    // writes all eight buffers, which the loop below walks.
    _vorn_ColorMask(2, 0, 1, 0);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(c.ctx->color.color_mask[i][0], 0xFF);
        EXPECT_EQ(c.ctx->color.color_mask[i][1], 0x00);
    }
    _vorn_ColorMaski(8, 1, 1, 1, 1);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glColorMaskIndexed(buf=8)");
}

// In a core context without ARB_color_buffer_float the read clamp can still be set, while the
// fragment clamp is an unknown target.
TEST_F(Blend, ClampColor) {
    ff_context core(API_OPENGL_CORE);
    core.ctx->extensions.ARB_color_buffer_float = 0;
    _vorn_ClampColor(GL_CLAMP_READ_COLOR, GL_TRUE);
    EXPECT_EQ(core.take_error(), GL_NO_ERROR);
    _vorn_ClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_TRUE);
    EXPECT_EQ(core.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(core.last_message, "glClampColor(GL_CLAMP_FRAGMENT_COLOR)");
    _vorn_ClampColor(GL_CLAMP_READ_COLOR, 7);
    EXPECT_EQ(core.last_message, "glClampColorARB(clamp)");
    gl_clamp_fb_flags unorm{false, true, false}, flt{false, false, true};
    // Written directly, because glClampColor has just refused this target in this context.
    core.ctx->color.clamp_fragment = GL_FIXED_ONLY;
    // The effective value is derived from the setting and the draw framebuffer's flags. With
    // GL_FIXED_ONLY it comes out false for both sets of flags used here.
    _vorn_update_clamp_fragment_color(core.ctx, &unorm);
    EXPECT_FALSE(core.ctx->color.clamp_fragment_effective);
    _vorn_update_clamp_fragment_color(core.ctx, &flt);
    EXPECT_FALSE(core.ctx->color.clamp_fragment_effective);
    // With no framebuffer to ask, GL_FIXED_ONLY resolves to clamping.
    EXPECT_EQ(_vorn_resolve_clamp(GL_FIXED_ONLY, nullptr), GL_TRUE);
}

TEST_F(Blend, Defaults) {
    ff_context c;
    EXPECT_EQ(c.ctx->color.clamp_fragment, static_cast<GLenum>(GL_FIXED_ONLY));
    EXPECT_EQ(c.ctx->color.dither, 1);
    EXPECT_EQ(c.ctx->color.index_mask, 0xFFFFFFFFu);
    // A second context is made while the first is alive. The checks read through es.ctx and so do
    // not depend on which of the two is current.
    ff_context es(API_OPENGLES2);
    EXPECT_EQ(es.ctx->color.srgb_enabled, 1);
    EXPECT_EQ(es.ctx->color.draw_buffer[0], static_cast<GLenum>(GL_BACK));
}

TEST_F(Blend, ClearValues) {
    ff_context c;
    // The clear colour is kept unclamped, so 2 is read back as 2.0, unlike the clamped blend
    // colour.
    _vorn_ClearColor(2, -1, 0.5f, 0);
    EXPECT_EQ(c.ctx->color.clear_color[0].f, 2.0f);
    // The integer form stores through the .i member, which keeps -5 with its sign.
    _vorn_ClearColorIiEXT(-5, 1, 2, 3);
    EXPECT_EQ(c.ctx->color.clear_color[0].i, -5);
    // The index drops its fraction and keeps the low 32 bits: 3.9 gives 3, -1.5 gives -1 and so
    // 0xFFFFFFFF, and 4294967296 wraps to 0. 3000000000 does not fit a signed 32-bit value yet
    // must survive. C++ leaves a direct float to uint32_t cast undefined for the second and fourth
    // rows, so a wider integer is needed in between.
    const struct {
        float in;
        uint32_t stored;
    } indexes[] = {{3.9f, 3u}, {-1.5f, 0xFFFFFFFFu}, {3000000000.0f, 3000000000u}, {4294967296.0f, 0u}};
    for (const auto &r : indexes) {
        _vorn_ClearIndex(r.in);
        EXPECT_EQ(c.ctx->color.clear_index, r.stored) << r.in;
    }
}

}  // namespace
