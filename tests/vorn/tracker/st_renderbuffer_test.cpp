// Renderbuffer objects through the tracker: storage on Rastello, clears into a framebuffer
// object, a mirrored blit between two of them, and the rows read back, bottom row first.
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

}  // namespace
