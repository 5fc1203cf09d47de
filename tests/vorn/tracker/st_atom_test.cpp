// The depth-stencil, rasterizer and blend atoms: what GL state becomes in the descriptions.
#include <gtest/gtest.h>

#include "dispatch/dispatch_protos.h"
#include "pipe/util/cso_binder.h"
#include "st_fixture.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_cb_clear.h"
#include "vorn/main/framebuffer.h"

namespace {

using bound = st_bound_context;

// The GL calls take no context and act on the current one, so the inner scope ends the first
// context before the second is bound. Stencil references are read from the CSO context, apart from
// the depth-stencil description.
TEST(DepthStencilAtom, DepthNeedsADepthBufferAndReferencesAreClamped) {
    {
        // With PIPE_FORMAT_NONE there is no depth buffer to test against, so the enabled bit stays
        // 0 although GL_DEPTH_TEST is on.
        bound b(PIPE_FORMAT_NONE);
        _vorn_Enable(GL_DEPTH_TEST);
        st_sync_pipe_state(b.st);
        EXPECT_EQ(pipe_bits_get(b.st->depth_stencil_alpha.depth, PIPE_DEPTH_ENABLED), 0u);
    }
    bound b;
    _vorn_Enable(GL_DEPTH_TEST);
    _vorn_DepthFunc(GL_LEQUAL);
    st_sync_pipe_state(b.st);
    EXPECT_EQ(pipe_bits_get(b.st->depth_stencil_alpha.depth, PIPE_DEPTH_ENABLED), 1u);
    // GL orders its comparisons never, less, equal, lequal and so on; counted from 0, GL_LEQUAL is
    // 3, and GL_EQUAL in the stencil check below is 2.
    EXPECT_EQ(pipe_bits_get(b.st->depth_stencil_alpha.depth, PIPE_DEPTH_FUNC), 3u);
    EXPECT_EQ(pipe_bits_get(b.st->depth_stencil_alpha.depth, PIPE_DEPTH_WRITEMASK), 1u);

    _vorn_Enable(GL_STENCIL_TEST);
    struct row {
        GLint ref;
        uint8_t sent;
    };
    // References are clamped to 0..255, not cut to their low byte: truncation would turn 300 into
    // 44 and -1 into 255. glStencilFunc sets both faces, so both references must follow.
    for (const row &r : {row{300, 255}, row{-1, 0}, row{7, 7}}) {
        _vorn_StencilFunc(GL_EQUAL, r.ref, 0xff);
        st_sync_pipe_state(b.st);
        EXPECT_EQ(b.st->cso->stencil_ref[0], r.sent) << r.ref;
        EXPECT_EQ(b.st->cso->stencil_ref[1], r.sent) << r.ref;
    }
    const uint32_t front = b.st->depth_stencil_alpha.stencil[0];
    EXPECT_EQ(pipe_bits_get(front, PIPE_STENCIL_ENABLED), 1u);
    EXPECT_EQ(pipe_bits_get(front, PIPE_STENCIL_FUNC), 2u);
    // Both faces have the same stencil state, so the second entry stays off and the first serves
    // for both, even though two references are sent.
    EXPECT_EQ(pipe_bits_get(b.st->depth_stencil_alpha.stencil[1], PIPE_STENCIL_ENABLED), 0u);
}

TEST(RasterizerAtom, CulledFacesTakeTheOtherFillModeAndWindowsFlipTheFront) {
    bound b;
    _vorn_Enable(GL_CULL_FACE);
    _vorn_CullFace(GL_FRONT);
    _vorn_PolygonMode(GL_FRONT, GL_POINT);
    _vorn_PolygonMode(GL_BACK, GL_LINE);
    st_sync_pipe_state(b.st);
    const uint32_t f = b.st->rasterizer.flags;
    EXPECT_EQ((f >> PIPE_RASTER_CULL_SHIFT) & 3u, 1u);
    // The culled front face asked for points but reads 1, the line mode of the back face, so both
    // fill fields agree.
    EXPECT_EQ((f >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u, 1u);
    EXPECT_EQ((f >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u, 1u);
    // The window's flipped rows are carried by the orientation bit, not the winding.
    EXPECT_NE(f & PIPE_RASTER_FRONT_CCW, 0u);
    EXPECT_NE(f & PIPE_RASTER_WINDOW_ORIENTATION, 0u);
    EXPECT_NE(f & PIPE_RASTER_HALF_PIXEL_CENTER, 0u);
    // GL_DEPTH_CLAMP is off by default, which leaves depth clipping on.
    EXPECT_NE(f & PIPE_RASTER_DEPTH_CLIP, 0u);
}

TEST(BlendAtom, MinMaxSendFactorsOneAndOneIndependenceOnlyWhenNeeded) {
    bound b;
    _vorn_Enable(GL_BLEND);
    _vorn_BlendEquation(GL_MAX);
    // GL ignores the factors under GL_MAX, so these zeros must not reach the description; its
    // factor fields read 1 instead.
    _vorn_BlendFunc(GL_ZERO, GL_ZERO);
    st_sync_pipe_state(b.st);
    const uint32_t w = b.st->blend.rt[0];
    EXPECT_EQ(pipe_bits_get(w, PIPE_BLEND_RT_ENABLE), 1u);
    EXPECT_EQ(pipe_bits_get(w, PIPE_BLEND_RT_RGB_FUNC), 4u);
    EXPECT_EQ(pipe_bits_get(w, PIPE_BLEND_RT_RGB_SRC), 1u);
    EXPECT_EQ(pipe_bits_get(w, PIPE_BLEND_RT_RGB_DST), 1u);
    EXPECT_EQ(pipe_bits_get(w, PIPE_BLEND_RT_ALPHA_DST), 1u);
    EXPECT_EQ(pipe_bits_get(w, PIPE_BLEND_RT_COLORMASK), 0xfu);
    // Blending on every buffer alike is not independent.
    EXPECT_EQ(pipe_bits_get(b.st->blend.header, PIPE_BLEND_INDEPENDENT), 0u);
    _vorn_BlendEquation(GL_FUNC_ADD);
    _vorn_BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    st_sync_pipe_state(b.st);
    // With GL_FUNC_ADD the factors count again. The destination's 19 is the source's 3 plus 16:
    // the same alpha factor, inverted.
    EXPECT_EQ(pipe_bits_get(b.st->blend.rt[0], PIPE_BLEND_RT_RGB_SRC), 3u);
    EXPECT_EQ(pipe_bits_get(b.st->blend.rt[0], PIPE_BLEND_RT_RGB_DST), 19u);
}

TEST(BlendAtom, EqualStateBindsTheSameDriverObject) {
    bound b;
    _vorn_Enable(GL_BLEND);
    st_sync_pipe_state(b.st);
    void *first = b.st->cso->blend;
    _vorn_Disable(GL_BLEND);
    st_sync_pipe_state(b.st);
    // The disabled state is a different description and gets its own object. The first one must
    // outlive being unbound, since enabling blending again has to find that very pointer.
    EXPECT_NE(b.st->cso->blend, first);
    _vorn_Enable(GL_BLEND);
    st_sync_pipe_state(b.st);
    EXPECT_EQ(b.st->cso->blend, first);
}

}  // namespace

namespace {

// Masked and scissored clears take the quad; whole buffers the driver's clear; the
// application's bound state survives either.
TEST(Clear, QuadPathHonoursColourAndStencilMasks) {
    bound b;
    _vorn_ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    _vorn_ColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Binds the objects for the red-only mask before their pointers are noted; otherwise they
    // could predate glColorMask and tell nothing about what the clear restores.
    st_sync_pipe_state(b.st);
    void *blend_before = b.st->cso->blend;
    void *fs_before = b.st->cso->fragment_shader;
    // Yellow over opaque blue under a red-only mask: red 1 is written, green 1 is refused, blue
    // and alpha keep their 1. The pixel becomes (1, 0, 1, 1), or 0xffff00ff.
    _vorn_ClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    // Only red was written: blue stays, green stays 0.
    EXPECT_EQ(b.d.pixel(ST_ATTACHMENT_BACK_LEFT, 5, 5, b.c->pipe), 0xffff00ffu);
    EXPECT_EQ(b.st->cso->blend, blend_before);  // restored
    EXPECT_EQ(b.st->cso->fragment_shader, fs_before);
    // All channels masked: nothing is cleared.
    _vorn_ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    _vorn_ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(b.d.pixel(ST_ATTACHMENT_BACK_LEFT, 5, 5, b.c->pipe), 0xffff00ffu);

    // Stencil: full clear to 0xff, then a 0x0f write mask clears only the low bits to 0.
    _vorn_ClearStencil(0xff);
    _vorn_Clear(GL_STENCIL_BUFFER_BIT);
    _vorn_StencilMask(0x0f);
    _vorn_ClearStencil(0x00);
    _vorn_Clear(GL_STENCIL_BUFFER_BIT);
    // A masked clear merges old and new bits: (0xff & ~0x0f) | (0x00 & 0x0f) = 0xf0.
    const uint32_t zs = b.d.pixel(ST_ATTACHMENT_DEPTH_STENCIL, 3, 3, b.c->pipe);
    EXPECT_EQ(zs >> 24, 0xf0u);  // Z24_UNORM_S8_UINT keeps stencil in the top byte
    // With no stencil bit writable, 0x33 must leave no trace and the earlier 0xf0 stays.
    _vorn_StencilMask(0);
    _vorn_ClearStencil(0x33);
    _vorn_Clear(GL_STENCIL_BUFFER_BIT);
    EXPECT_EQ(b.d.pixel(ST_ATTACHMENT_DEPTH_STENCIL, 3, 3, b.c->pipe) >> 24, 0xf0u);
}

// What counts is whether the box leaves out a pixel of the 16 x 16 buffer, not how large it is. A
// width of 15 misses the last column; the box from x = 1 reaches far past the right edge but still
// misses column 0.
TEST(Clear, ScissorCoveringTheWindowCountsAsNone) {
    bound b;
    gl_context_record *ctx = b.st->ctx;
    gl_render_buffer *rb = ctx->draw_buffer->color_draw_buffers[0];
    ASSERT_NE(rb, nullptr);
    _vorn_Enable(GL_SCISSOR_TEST);
    _vorn_Scissor(0, 0, 16, 16);
    EXPECT_FALSE(st_scissor_limits_buffer(ctx, rb));
    _vorn_Scissor(0, 0, 15, 16);
    EXPECT_TRUE(st_scissor_limits_buffer(ctx, rb));
    _vorn_Scissor(1, 0, 100, 100);
    EXPECT_TRUE(st_scissor_limits_buffer(ctx, rb));
}

}  // namespace
