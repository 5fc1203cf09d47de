// Renderbuffer objects through the tracker: storage on Rastello, clears into a framebuffer
// object, a mirrored blit between two of them, and the rows read back, bottom row first; and
// the framebuffer check that asks the driver whether it can draw into attached textures.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/main/context.h"

namespace {

constexpr uint32_t kMask =
    (1u << ST_ATTACHMENT_FRONT_LEFT) | (1u << ST_ATTACHMENT_BACK_LEFT) | (1u << ST_ATTACHMENT_DEPTH_STENCIL);

TEST(Renderbuffers, FramebufferObjectClearsAndReadsBack) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    ASSERT_NE(c, nullptr);
    test_drawable d(f.driver, kMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 8);
    ASSERT_TRUE(st_get_entry_table()->bind_context(st_get_entry_table(), c, &d.base, &d.base));
    GLuint fbo = 0, rb = 0;
    _vorn_GenFramebuffers(1, &fbo);
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, fbo);
    _vorn_GenRenderbuffers(1, &rb);
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb);
    _vorn_RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 6, 4);
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    ASSERT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});

    _vorn_ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    _vorn_Scissor(0, 0, 6, 1);
    _vorn_Enable(GL_SCISSOR_TEST);
    _vorn_ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> out(6 * 4 * 4, 0xEE);
    _vorn_ReadPixels(0, 0, 6, 4, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(f.st(c)->ctx->error_value, GLenum{GL_NO_ERROR});
    for (size_t px = 0; px < 24; ++px) {
        const bool bottom = px < 6;
        EXPECT_EQ(out[px * 4 + 1], bottom ? 255 : 0) << px;
        EXPECT_EQ(out[px * 4 + 2], bottom ? 0 : 255) << px;
    }

    // A blit mirrored in y into a second framebuffer puts the green row on top.
    GLuint fbo2 = 0, rb2 = 0;
    _vorn_GenFramebuffers(1, &fbo2);
    _vorn_BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo2);
    _vorn_GenRenderbuffers(1, &rb2);
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb2);
    _vorn_RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 6, 4);
    _vorn_FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb2);
    _vorn_Disable(GL_SCISSOR_TEST);
    _vorn_BlitFramebuffer(0, 0, 6, 4, 0, 4, 6, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    _vorn_BindFramebuffer(GL_READ_FRAMEBUFFER, fbo2);
    _vorn_ReadPixels(0, 0, 6, 4, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(f.st(c)->ctx->error_value, GLenum{GL_NO_ERROR});
    for (size_t px = 0; px < 24; ++px) {
        const bool top = px >= 18;
        EXPECT_EQ(out[px * 4 + 1], top ? 255 : 0) << px;
        EXPECT_EQ(out[px * 4 + 2], top ? 0 : 255) << px;
    }
    const GLuint names[] = {fbo, fbo2};
    _vorn_DeleteFramebuffers(2, names);
    const GLuint rbs[] = {rb, rb2};
    _vorn_DeleteRenderbuffers(2, rbs);
}

// A driver that refuses one format as a render target or depth-stencil buffer, otherwise
// Rastello's answers.
pipe_format g_refused = PIPE_FORMAT_NONE;
bool (*g_rastello_supports)(pipe_driver *, pipe_format, pipe_texture_target, uint32_t, uint32_t) = nullptr;
bool refusing_supports(pipe_driver *d, pipe_format f, pipe_texture_target t, uint32_t samples, uint32_t bind) {
    if (f == g_refused && (bind & (PIPE_BIND_RENDER_TARGET | PIPE_BIND_DEPTH_STENCIL))) return false;
    return g_rastello_supports(d, f, t, samples, bind);
}

// A texture attachment whose format the driver cannot draw into makes the framebuffer
// GL_FRAMEBUFFER_UNSUPPORTED; a refused format that no attachment uses, and renderbuffer
// attachments, leave it complete.
TEST(Renderbuffers, AttachedTextureFormatsTheDriverCannotDrawAreUnsupported) {
    struct row {
        const char *what;
        GLenum attachment, internal, format, type;
        pipe_format refused;
        GLenum status;
    };
    const row rows[] = {
        {"RGBA16 colour, refused", GL_COLOR_ATTACHMENT0, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT,
         PIPE_FORMAT_R16G16B16A16_UNORM, GL_FRAMEBUFFER_UNSUPPORTED},
        {"RGBA16 colour, another format refused", GL_COLOR_ATTACHMENT0, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT,
         PIPE_FORMAT_R32G32B32A32_FLOAT, GL_FRAMEBUFFER_COMPLETE},
        {"float depth, refused", GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT,
         PIPE_FORMAT_Z32_FLOAT, GL_FRAMEBUFFER_UNSUPPORTED},
    };
    for (const row &r : rows) {
        st_fixture f;
        st_context_public *c = f.make(f.request());
        ASSERT_NE(c, nullptr);
        test_drawable d(f.driver, kMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 8);
        ASSERT_TRUE(st_get_entry_table()->bind_context(st_get_entry_table(), c, &d.base, &d.base));
        GLuint fbo = 0, tex = 0, rb = 0;
        _vorn_GenFramebuffers(1, &fbo);
        _vorn_BindFramebuffer(GL_FRAMEBUFFER, fbo);
        // The other buffer is a renderbuffer, which the check does not ask about.
        _vorn_GenRenderbuffers(1, &rb);
        _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb);
        const bool colour = r.attachment == GL_COLOR_ATTACHMENT0;
        _vorn_RenderbufferStorage(GL_RENDERBUFFER, colour ? GL_DEPTH_COMPONENT24 : GL_RGBA8, 4, 4);
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, colour ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                                      GL_RENDERBUFFER, rb);
        _vorn_GenTextures(1, &tex);
        _vorn_BindTexture(GL_TEXTURE_2D, tex);
        _vorn_TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(r.internal), 4, 4, 0, r.format, r.type, nullptr);
        _vorn_TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, r.attachment, GL_TEXTURE_2D, tex, 0);
        EXPECT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << r.what;
        // The same framebuffer tested again (the attachment made anew) on a driver that
        // refuses the format.
        g_rastello_supports = f.driver->supports_format;
        g_refused = r.refused;
        f.driver->supports_format = refusing_supports;
        _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, r.attachment, GL_TEXTURE_2D, tex, 0);
        EXPECT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), r.status) << r.what;
        f.driver->supports_format = g_rastello_supports;
        EXPECT_EQ(f.st(c)->ctx->error_value, GLenum{GL_NO_ERROR}) << r.what;
        _vorn_DeleteFramebuffers(1, &fbo);
        _vorn_DeleteTextures(1, &tex);
        _vorn_DeleteRenderbuffers(1, &rb);
    }
}

}  // namespace
