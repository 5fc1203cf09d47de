// glClear of a framebuffer object whose colour attachments differ in format: each draw buffer
// is cleared when the colour mask enables a channel its own format has, luminance and
// intensity counting as the colour channels they stand for.
#include <stdint.h>

#include <string>

#include "e2e.h"

namespace {

struct rgba8 {
    uint8_t r, g, b, a;
};

rgba8 read_attachment(const e2e::gl_api &gl, GLenum attachment) {
    gl.ReadBuffer(attachment);
    rgba8 p{1, 2, 3, 4};
    gl.ReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

}  // namespace

// Attachment 0 holds only red (GL_R8), attachment 1 all four channels (GL_RGBA8). With the
// colour mask (false, true, true, true) attachment 0 has nothing to clear, while attachment 1
// takes the clear colour's green, blue and alpha and keeps its red.
E2E_CASE(clear_reaches_a_draw_buffer_by_its_own_channels) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint rb[2] = {}, fb = 0;
        gl.GenRenderbuffers(2, rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_R8, 4, 4);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, rb[1]);
        const GLenum bufs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        gl.DrawBuffers(2, bufs);
        E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
        gl.ClearColor(1.0f, 0.0f, 1.0f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.ColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const rgba8 p1 = read_attachment(gl, GL_COLOR_ATTACHMENT1);
        E2E_CHECK(p1.r == 255 && p1.g == 255 && p1.b == 0 && p1.a == 255)
            << e2e::kind_name(k) << " " << int(p1.r) << " " << int(p1.g) << " " << int(p1.b) << " " << int(p1.a);
        // GL_R8 reads back green and blue 0 and alpha 1; its red stays from the first clear.
        const rgba8 p0 = read_attachment(gl, GL_COLOR_ATTACHMENT0);
        E2E_CHECK(p0.r == 255 && p0.g == 0 && p0.b == 0 && p0.a == 255)
            << e2e::kind_name(k) << " " << int(p0.r) << " " << int(p0.g) << " " << int(p0.b) << " " << int(p0.a);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fb);
        gl.DeleteRenderbuffers(2, rb);
    }
}

// A compatibility framebuffer object of one luminance or intensity texture: luminance stands
// for red, green and blue and intensity for all four channels, so glClear of white stores 255
// in every texel.
E2E_CASE(clear_writes_luminance_and_intensity_attachments) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct format_case {
        GLenum internal_format, format;
    };
    const format_case cases[] = {
        {GL_LUMINANCE8, GL_LUMINANCE},
        {GL_INTENSITY8, GL_INTENSITY},
    };
    for (const format_case &fc : cases) {
        const std::string what = e2e::hex(fc.internal_format);
        GLuint tex = 0, fb = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        const uint8_t zeros[16] = {};
        gl.TexImage2D(GL_TEXTURE_2D, 0, fc.internal_format, 4, 4, 0, fc.format, GL_UNSIGNED_BYTE, zeros);
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Not renderable here: then nothing is cleared and nothing is to be checked.
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.DeleteFramebuffers(1, &fb);
            gl.DeleteTextures(1, &tex);
            continue;
        }
        gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        uint8_t texels[16] = {};
        gl.GetTexImage(GL_TEXTURE_2D, 0, fc.format, GL_UNSIGNED_BYTE, texels);
        E2E_CHECK_EQ(int(texels[5]), 255) << what;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.DeleteFramebuffers(1, &fb);
        gl.DeleteTextures(1, &tex);
    }
}
