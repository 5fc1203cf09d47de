// glBlitFramebuffer reads a texture attachment at its level: level 1 of a texture, scaled
// onto the window.
#include "e2e.h"

// Level 1 is cleared to green through the framebuffer object and the window to red, so green in
// both opposite corners means the blit read the attached level and filled the window.
E2E_CASE(blit_reads_a_texture_attachment_level) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0, fbo = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 1);
    E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    gl.ClearColor(0, 1, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Only the draw binding moves to the window; the framebuffer object stays bound for reading,
    // as the blit's source.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BlitFramebuffer(0, 0, 8, 8, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Pixels are now read from the window: (15, 15) would lie outside the 8 x 8 level.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    E2E_CHECK_PIXEL(c, 0, 0, 0, 255, 0, 255);
    E2E_CHECK_PIXEL(c, 15, 15, 0, 255, 0, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteTextures(1, &tex);
}
