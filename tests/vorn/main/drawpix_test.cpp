// Raster pixel operations and draw-texture rectangles, the GL side: validation, where the
// driver is asked to draw, feedback output and the glBitmap raster advance.
#include "fbo_fixture.h"

namespace {

// Replaces the driver's pixel, bitmap and draw-texture hooks with recorders, then checks which GL
// calls reach the driver and at what position. The hooks append to one shared vector, so an empty
// vector proves that a call was rejected, had nothing to draw or went to feedback instead. Each
// record also samples vertex_program_overridden during the hook; the tests compare that with the
// flag after the call returns. Raster positions are written straight into the context, so no
// transform takes part in the expected numbers.
struct raster_call {
    char kind;  // 'd' draw pixels, 'c' copy pixels, 'b' bitmap, 't' draw texture
    GLint x, y;
    bool override_set;
};
// At file level because the hook lambdas capture nothing; the tests share it, so SetUp must empty
// it.
std::vector<raster_call> calls;

class RasterOpsTest : public FboTest {
protected:
    void SetUp() override {
        // Comes first because the hooks live in the context. A test that calls make() again, as
        // DrawTexture does, has to install its hook again.
        make(API_OPENGL_COMPAT);
        calls.clear();
        ctx->driver.DrawPixels = [](gl_context_record *c, GLint x, GLint y, GLsizei, GLsizei, GLenum, GLenum,
                                    const gl_pixel_packing *, const void *) {
            calls.push_back({'d', x, y, c->vertex_program_overridden != 0});
        };
        // Records the destination, the second coordinate pair; the source pair is left unnamed.
        ctx->driver.CopyPixels = [](gl_context_record *c, GLint, GLint, GLsizei, GLsizei, GLint x, GLint y, GLenum) {
            calls.push_back({'c', x, y, c->vertex_program_overridden != 0});
        };
        ctx->driver.Bitmap = [](gl_context_record *c, GLint x, GLint y, GLsizei, GLsizei, const gl_pixel_packing *,
                                const GLubyte *) { calls.push_back({'b', x, y, c->vertex_program_overridden != 0}); };
        ctx->driver.DrawTex = [](gl_context_record *c, GLfloat x, GLfloat y, GLfloat, GLfloat, GLfloat) {
            calls.push_back({'t', static_cast<GLint>(x), static_cast<GLint>(y), c->vertex_program_overridden != 0});
        };
    }
    // Also marks the position valid, so a test that needs an invalid one must clear the flag after
    // this call.
    void raster_at(float x, float y) {
        ctx->raster.raster_pos[0] = x;
        ctx->raster.raster_pos[1] = y;
        ctx->raster.raster_pos_valid = 1;
    }
};

TEST_F(RasterOpsTest, DrawPixelsDrawsAtTheRoundedRasterPosition) {
    const GLubyte pixel[4] = {};
    raster_at(-0.5f, 2.5f);
    _vorn_DrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    ASSERT_EQ(calls.size(), 1u);
    // Halves round away from zero: -0.5 gives -1 and 2.5 gives 3. Rounding to even would give 0
    // and 2.
    EXPECT_EQ(calls[0].x, -1);
    EXPECT_EQ(calls[0].y, 3);
    EXPECT_TRUE(calls[0].override_set);
    // The override lasts only for the driver call; left on, it would affect later drawing.
    EXPECT_FALSE(ctx->vertex_program_overridden);
    _vorn_DrawPixels(0, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(calls.size(), 1u);  // nothing to draw
}

TEST_F(RasterOpsTest, DrawPixelsValidation) {
    struct row {
        GLsizei w;
        GLenum format, type;
        GLenum error;
        const char *message;
    };
    const GLubyte pixel[16] = {};
    for (const row &r : {row{-1, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, "glDrawPixels(width or height < 0)"},
                         row{1, GL_RGBA_INTEGER, GL_FLOAT, GL_INVALID_OPERATION, "glDrawPixels(integer format)"},
                         row{1, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, GL_INVALID_OPERATION,
                             "glDrawPixels(invalid format GL_RGBA and/or type GL_UNSIGNED_SHORT_5_6_5)"},
                         row{1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_OPERATION,
                             "glDrawPixels(missing dest buffer)"}}) {
        _vorn_DrawPixels(r.w, 1, r.format, r.type, pixel);
        EXPECT_EQ(error(), r.error) << r.message;
        EXPECT_EQ(last_message(), r.message);
        // The early error returns must leave the override off as well.
        EXPECT_FALSE(ctx->vertex_program_overridden);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(RasterOpsTest, FeedbackWritesTheTokenAndTheRasterVertexEvenForNothing) {
    bound_framebuffer();
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer(GL_RGBA8, 8, 8));
    GLfloat buffer[16] = {};
    // GL wants the feedback buffer set before the mode is entered; glRenderMode(GL_FEEDBACK)
    // without one is an error.
    _vorn_FeedbackBuffer(16, GL_2D, buffer);
    _vorn_RenderMode(GL_FEEDBACK);
    raster_at(3.0f, 4.0f);
    _vorn_DrawPixels(0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    _vorn_CopyPixels(0, 0, 2, 2, GL_COLOR);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    // Leaving feedback mode returns the number of floats: two calls, each writing a token, x and
    // y, make 6. The DrawPixels token 1797 is at 0 and the CopyPixels token 1798 at 3.
    EXPECT_EQ(_vorn_RenderMode(GL_RENDER), 6);
    EXPECT_EQ(buffer[0], 1797.0f);
    EXPECT_EQ(buffer[1], 3.0f);
    EXPECT_EQ(buffer[2], 4.0f);
    EXPECT_EQ(buffer[3], 1798.0f);
    EXPECT_TRUE(calls.empty());

    // A buffer of two floats: the count grows past it, nothing is written beyond.
    GLfloat small[4] = {-1, -1, -1, -1};
    // The call needs three floats: the token and x fit, y does not. The array is longer than the
    // size passed, so a write past the end would replace a -1.
    _vorn_FeedbackBuffer(2, GL_2D, small);
    _vorn_RenderMode(GL_FEEDBACK);
    _vorn_DrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    EXPECT_EQ(_vorn_RenderMode(GL_RENDER), -1);  // overflowed
    EXPECT_EQ(small[0], 1797.0f);
    EXPECT_EQ(small[2], -1.0f);
}

TEST_F(RasterOpsTest, BitmapAdvancesTheRasterPositionInEveryMode) {
    raster_at(10.0f, 0.0f);
    _vorn_Bitmap(1, 1, 0.5f, 0.0f, 0.0f, 0.0f, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, 9);  // floor(10.0 + 0.0001 - 0.5)
    // Unlike DrawPixels, the bitmap hook runs without the vertex program override.
    EXPECT_FALSE(calls[0].override_set);
    for (GLenum mode : {GLenum{GL_RENDER}, GLenum{GL_FEEDBACK}, GLenum{GL_SELECT}}) {
        GLfloat fb[8];
        GLuint sel[8];
        // Both buffers are set while still in GL_RENDER, since GL refuses to change them in the
        // mode that uses them.
        _vorn_FeedbackBuffer(8, GL_2D, fb);
        _vorn_SelectBuffer(8, sel);
        _vorn_RenderMode(mode);
        raster_at(1.0f, 1.0f);
        // A 0 by 0 bitmap draws nothing but still moves x from 1 to 1 + 8 = 9.
        _vorn_Bitmap(0, 0, 0.0f, 0.0f, 8.0f, 0.0f, nullptr);
        EXPECT_EQ(ctx->raster.raster_pos[0], 9.0f) << enum_name(mode);
        // Returns to render mode before fb and sel go out of scope and before the next pass sets
        // new buffers.
        _vorn_RenderMode(GL_RENDER);
    }
    // No advance after an invalid raster position or with rasterizer discard on.
    raster_at(1.0f, 1.0f);
    ctx->raster.raster_pos_valid = 0;
    _vorn_Bitmap(0, 0, 0.0f, 0.0f, 8.0f, 0.0f, nullptr);
    EXPECT_EQ(ctx->raster.raster_pos[0], 1.0f);
    // Makes the position valid again, so rasterizer discard alone accounts for the missing
    // advance.
    raster_at(1.0f, 1.0f);
    ctx->rasterizer_discard = 1;
    _vorn_Bitmap(0, 0, 0.0f, 0.0f, 8.0f, 0.0f, nullptr);
    EXPECT_EQ(ctx->raster.raster_pos[0], 1.0f);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
}

TEST_F(RasterOpsTest, CopyPixelsChecksTypeAndSource) {
    // The copy type for stencil is GL_STENCIL; GL_STENCIL_INDEX is a pixel format. GL_DEPTH is a
    // proper type, so it gets as far as the buffer check.
    _vorn_CopyPixels(0, 0, 1, 1, GL_STENCIL_INDEX);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
    EXPECT_EQ(last_message(), "glCopyPixels(type=GL_STENCIL_INDEX)");
    _vorn_CopyPixels(0, 0, 1, 1, GL_DEPTH);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glCopyPixels(missing source or dest buffer)");

    bound_framebuffer();
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer(GL_RGBA8, 8, 8, 4));
    _vorn_CopyPixels(0, 0, 1, 1, GL_COLOR);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glCopyPixels(multisample FBO)");
    EXPECT_FALSE(ctx->vertex_program_overridden);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RasterOpsTest, DrawTexture) {
    make(API_OPENGLES);
    ctx->driver.DrawTex = [](gl_context_record *c, GLfloat x, GLfloat y, GLfloat, GLfloat, GLfloat) {
        calls.push_back({'t', static_cast<GLint>(x), static_cast<GLint>(y), c->vertex_program_overridden != 0});
    };
    // A zero size is an error here, whereas glDrawPixels accepts it and draws nothing.
    _vorn_DrawTexiOES(0, 0, 0, 0, 10);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    EXPECT_EQ(last_message(), "glDrawTex(width or height <= 0)");
    _vorn_DrawTexsOES(0, 0, 0, -1, 10);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    // The x form takes 16.16 fixed point, so 2 << 16 is 2.0 and reaches the driver as 2.
    _vorn_DrawTexxOES(2 << 16, 3 << 16, 0, 4 << 16, 4 << 16);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, 2);
    EXPECT_EQ(calls[0].y, 3);
    EXPECT_TRUE(calls[0].override_set);
    EXPECT_FALSE(ctx->vertex_program_overridden);
    EXPECT_TRUE(ctx->new_state & DIRTY_PROGRAM);

    ctx->extensions.OES_draw_texture = 0;
    // The size is zero too, yet the message is "unsupported": the extension check comes before the
    // size check.
    _vorn_DrawTexfOES(0, 0, 0, 0, 0);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glDrawTex(unsupported)");
}

}  // namespace
