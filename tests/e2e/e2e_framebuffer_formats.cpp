// Render-target and texture formats at the edges of the GL rules: the BGRA and unsized RED/RG
// formats of the ES extensions, colour-renderability and stencil textures in ES, renderbuffers
// with a zero dimension, framebuffers re-validated after a texture they hold changes while they
// are not bound (in the same context and in another of the share group), float depth clamped to
// [0,1], cube maps sampled at their last level and with mixed face formats, depth uploads of
// either depth format, RGTC read back as 16-bit integers, queries of the default framebuffer,
// colour attachments of different formats in one framebuffer, and levels of textures that
// have no base image.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr e2e::kind kFboKinds[] = {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30};
constexpr e2e::kind kShaderKinds[] = {e2e::kind::core33, e2e::kind::es30};

std::string shader_head(e2e::kind k) {
    return k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                : "#version 330 core\n";
}

// A viewport-filling quad drawn with a fragment shader of the case's own (the head is added);
// the program is returned in use so that the case can set its uniforms before draw().
class quad_program {
public:
    quad_program(e2e::context &c, const std::string &fragment_body) : c_(c) {
        const std::string head = shader_head(c.options().kind);
        const std::string vs = head +
                               "void main() {\n"
                               "    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;\n"
                               "    gl_Position = vec4(p, 0.0, 1.0);\n"
                               "}\n";
        const std::string fs = head + fragment_body;
        prog_ = c.program(vs.c_str(), fs.c_str());
        c.gl.GenVertexArrays(1, &vao_);
        c.gl.UseProgram(prog_);
    }
    ~quad_program() {
        c_.gl.UseProgram(0);
        c_.gl.DeleteProgram(prog_);
        c_.gl.DeleteVertexArrays(1, &vao_);
    }
    quad_program(const quad_program &) = delete;
    quad_program &operator=(const quad_program &) = delete;
    bool ok() const { return prog_ != 0; }
    GLint uniform(const char *name) const { return c_.gl.GetUniformLocation(prog_, name); }
    void draw() const {
        c_.gl.UseProgram(prog_);
        c_.gl.BindVertexArray(vao_);
        c_.gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        c_.gl.BindVertexArray(0);
    }

private:
    e2e::context &c_;
    GLuint prog_ = 0, vao_ = 0;
};

// A framebuffer object of the calling context with one 2-D texture image as colour attachment 0.
struct texture_fbo {
    const e2e::gl_api &gl;
    GLuint tex = 0, fbo = 0;
    explicit texture_fbo(const e2e::gl_api &api) : gl(api) {
        gl.GenTextures(1, &tex);
        gl.GenFramebuffers(1, &fbo);
    }
    ~texture_fbo() {
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &tex);
    }
    texture_fbo(const texture_fbo &) = delete;
    texture_fbo &operator=(const texture_fbo &) = delete;
    void attach() const {
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    }
};

void rgba8_image(const e2e::gl_api &gl, GLuint tex, int size) {
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
}

// A 64x64 cube map, bound, whose level 0 alternates (200, 0) and (0, 100) in red and green
// column by column, with blue 40 times the face's index marking the face; glGenerateMipmap then
// gives every other level the mean (100, 50) with the face's blue.
GLuint mipmapped_cube(const e2e::gl_api &gl) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex);
    std::vector<uint8_t> face(64 * 64 * 4);
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 64 * 64; ++i) {
            const bool odd = (i % 64) % 2 == 1;
            face[4 * size_t(i) + 0] = odd ? 200 : 0;
            face[4 * size_t(i) + 1] = odd ? 0 : 100;
            face[4 * size_t(i) + 2] = static_cast<uint8_t>(40 * f);
            face[4 * size_t(i) + 3] = 255;
        }
        gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      face.data());
    }
    gl.GenerateMipmap(GL_TEXTURE_CUBE_MAP);
    return tex;
}

// The pixels of the size x size block at (x0, 0) hold the mean of mipmapped_cube's level 0,
// opaque, and (with check_blue) face f's blue. Bilinear filtering of the small levels reaches
// across the face's edges where cube maps are seamless (always in ES), so blue then mixes with
// the neighbours' and is checked for the nearest filters only.
void check_cube_mean(const e2e::context &c, int x0, int size, int f, bool check_blue, const std::string &what) {
    for (int y = 0; y < size; ++y) {
        for (int x = x0; x < x0 + size; ++x) {
            uint8_t px[4];
            c.read_rgba(x, y, px);
            const bool ok = abs(px[0] - 100) <= 1 && abs(px[1] - 50) <= 1 && px[3] == 255 &&
                            (!check_blue || abs(px[2] - 40 * f) <= 1);
            E2E_CHECK(ok) << what << " face " << f << " pixel (" << x << ", " << y << ") is (" << +px[0] << ", "
                          << +px[1] << ", " << +px[2] << ", " << +px[3] << ")";
        }
    }
}

}  // namespace

// EXT_texture_format_BGRA8888: BGRA8_EXT and BGRA_EXT are colour-renderable renderbuffer
// formats of ES (storage without error, 8-bit channels, complete, a clear reads back), and an
// unsized BGRA_EXT texture is a complete colour attachment holding the texels given.
E2E_CASE(es_bgra8_renderbuffers_are_colour_renderable) {
    e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(e2e::has_extension(gl, "GL_EXT_texture_format_BGRA8888"));
    for (GLenum internal : {GLenum(GL_BGRA8_EXT), GLenum(GL_BGRA_EXT)}) {
        GLuint rb = 0, fbo = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, internal, 8, 8);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::hex(internal);
        GLint v = 0;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE, &v);
        E2E_CHECK_EQ(v, 8) << e2e::hex(internal);
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_ALPHA_SIZE, &v);
        E2E_CHECK_EQ(v, 8) << e2e::hex(internal);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << e2e::hex(internal);
        gl.ClearColor(1.0f, 0.0f, 0.2f, 0.6f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_PIXEL(c, 7, 7, 255, 0, 51, 153) << e2e::hex(internal);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
    }
    texture_fbo t(gl);
    gl.BindTexture(GL_TEXTURE_2D, t.tex);
    const uint8_t bgra[4 * 4] = {0x33, 0x66, 0x99, 0xcc, 0x33, 0x66, 0x99, 0xcc,
                                 0x33, 0x66, 0x99, 0xcc, 0x33, 0x66, 0x99, 0xcc};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, 2, 2, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    t.attach();
    E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    E2E_CHECK_PIXEL(c, 1, 1, 0x99, 0x66, 0x33, 0xcc);
    gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    E2E_CHECK_PIXEL(c, 0, 0, 0, 255, 0, 255);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// EXT_texture_rg: unsized RED_EXT and RG_EXT with UNSIGNED_BYTE are texture formats of ES; the
// image holds the bytes given (green 0 and alpha 1 where the format has none).
E2E_CASE(es_unsized_red_and_rg_bytes_are_texture_formats) {
    e2e::context c({.kind = e2e::kind::es30, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(e2e::has_extension(gl, "GL_EXT_texture_rg"));
    struct row {
        GLenum format;
        int channels;
    };
    for (const row &r : {row{GL_RED_EXT, 1}, row{GL_RG_EXT, 2}}) {
        texture_fbo t(gl);
        std::vector<uint8_t> texels(4 * 4 * static_cast<size_t>(r.channels));
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i % 2 ? 0x40 : 0xc8);
        gl.BindTexture(GL_TEXTURE_2D, t.tex);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(r.format), 4, 4, 0, r.format, GL_UNSIGNED_BYTE, texels.data());
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.channels;
        t.attach();
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << r.channels;
        // Texel 0 holds 0xc8 (then 0x40 for RG); texel 1 of RED holds 0x40.
        E2E_CHECK_PIXEL(c, 0, 0, 0xc8, r.channels == 2 ? 0x40 : 0, 0, 255) << r.channels;
        if (r.channels == 1) {
            E2E_CHECK_PIXEL(c, 1, 0, 0x40, 0, 0, 255);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// In ES an unsized RGB image of UNSIGNED_INT_2_10_10_10_REV texels is a texture format but not a
// colour-renderable one; ES 3.0 has no stencil textures, so STENCIL_INDEX8 is no texture format.
E2E_CASE(es_colour_renderable_and_stencil_texture_rules) {
    e2e::context c({.kind = e2e::kind::es30, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    if (e2e::has_extension(gl, "GL_EXT_texture_type_2_10_10_10_REV")) {
        texture_fbo t(gl);
        gl.BindTexture(GL_TEXTURE_2D, t.tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV, nullptr);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        t.attach();
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT});
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_FRAMEBUFFER_OPERATION);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_STENCIL_INDEX8, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    GLint immutable = -1;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    E2E_CHECK_EQ(immutable, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_STENCIL_INDEX8, 4, 4, 0, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, nullptr);
    E2E_CHECK(gl.GetError() != GL_NO_ERROR) << "glTexImage2D(GL_STENCIL_INDEX8) accepted";
    gl.DeleteTextures(1, &tex);
    // The renderbuffer format stays.
    GLuint rb = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteRenderbuffers(1, &rb);
}

// A renderbuffer may have one zero dimension: the other is kept and reported as given.
E2E_CASE(renderbuffer_with_one_zero_dimension_keeps_the_other) {
    for (e2e::kind k : kFboKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint rb = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        struct row {
            int w, h;
        };
        for (const row &r : {row{0, 29}, row{31, 0}, row{0, 0}, row{3, 5}}) {
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, r.w, r.h);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
            GLint w = -1, h = -1;
            gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
            gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
            E2E_CHECK_EQ(w, r.w) << e2e::kind_name(k) << " " << r.w << "x" << r.h;
            E2E_CHECK_EQ(h, r.h) << e2e::kind_name(k) << " " << r.w << "x" << r.h;
        }
        gl.DeleteRenderbuffers(1, &rb);
    }
}

// A texture attached to a framebuffer object that is not bound becomes a depth texture (through
// glTexImage2D, and through glTexStorage2D on a texture that was not yet immutable): bound again,
// the object is incomplete and clears are refused.
E2E_CASE(unbound_framebuffer_sees_its_texture_become_depth) {
    for (e2e::kind k : kFboKinds) {
        for (bool storage : {false, true}) {
            e2e::context c({.kind = k, .width = 4, .height = 4});
            E2E_REQUIRE(c.ok());
            const e2e::gl_api &gl = c.gl;
            const std::string what = std::string(e2e::kind_name(k)) + (storage ? " glTexStorage2D" : " glTexImage2D");
            texture_fbo t(gl);
            rgba8_image(gl, t.tex, 4);
            t.attach();
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.BindTexture(GL_TEXTURE_2D, t.tex);
            if (storage)
                gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, 4, 4);
            else
                gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 4, 4, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                              nullptr);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
            gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT})
                << what;
            gl.Clear(GL_COLOR_BUFFER_BIT);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_FRAMEBUFFER_OPERATION) << what;
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    }
}

// The attached texture grows from 4x4 to 16x16 while its framebuffer object is not bound: bound
// again, drawing, glReadPixels and an 8x8 blit from it all see the 16x16 image.
E2E_CASE(unbound_framebuffer_sees_its_texture_grow) {
    for (e2e::kind k : kFboKinds) {
        for (bool storage : {false, true}) {
            e2e::context c({.kind = k, .width = 16, .height = 16});
            E2E_REQUIRE(c.ok());
            const e2e::gl_api &gl = c.gl;
            const std::string what = std::string(e2e::kind_name(k)) + (storage ? " glTexStorage2D" : " glTexImage2D");
            texture_fbo t(gl), dst(gl);
            rgba8_image(gl, t.tex, 4);
            rgba8_image(gl, dst.tex, 16);
            t.attach();
            gl.ClearColor(0, 0, 1, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.BindTexture(GL_TEXTURE_2D, t.tex);
            if (storage)
                gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 16, 16);
            else
                gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
            gl.Viewport(0, 0, 16, 16);
            gl.ClearColor(0, 0, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            c.fill(1, 0, 0, 1);
            E2E_CHECK_PIXEL(c, 0, 0, 255, 0, 0, 255) << what;
            E2E_CHECK_PIXEL(c, 15, 15, 255, 0, 0, 255) << what;
            E2E_CHECK_PIXEL(c, 7, 9, 255, 0, 0, 255) << what;
            dst.attach();
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
            gl.BlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, dst.fbo);
            E2E_CHECK_PIXEL(c, 7, 7, 255, 0, 0, 255) << what;
            E2E_CHECK_PIXEL(c, 4, 2, 255, 0, 0, 255) << what;
            E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 0, 255) << what;
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    }
}

// A framebuffer object of another context of the share group holds the texture that this
// context changes: made current again, that context sees the change too.
E2E_CASE(framebuffers_of_the_share_group_see_a_texture_change) {
    for (e2e::kind k : kFboKinds) {
        e2e::context a({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(a.ok());
        e2e::context b({.kind = k, .width = 16, .height = 16, .share = a.rc()});
        E2E_REQUIRE(b.ok());
        const e2e::gl_api &gl = b.gl;
        GLuint tex = 0, fbo = 0, depth_fbo = 0;
        gl.GenTextures(1, &tex);
        rgba8_image(gl, tex, 4);
        // Two objects of b hold the texture; one of them stays bound in b.
        gl.GenFramebuffers(1, &depth_fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, depth_fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << e2e::kind_name(k);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << e2e::kind_name(k);
        gl.Viewport(0, 0, 4, 4);
        b.fill(0, 0, 1, 1);
        gl.Finish();

        E2E_REQUIRE(a.make_current());
        a.gl.BindTexture(GL_TEXTURE_2D, tex);
        a.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        E2E_CHECK_GL_ERROR(a, GL_NO_ERROR) << e2e::kind_name(k);
        a.gl.Finish();

        E2E_REQUIRE(b.make_current());
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << e2e::kind_name(k);
        gl.Viewport(0, 0, 16, 16);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        b.fill(0, 1, 0, 1);
        E2E_CHECK_PIXEL(b, 15, 15, 0, 255, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(b, 0, 0, 0, 255, 0, 255) << e2e::kind_name(k);

        E2E_REQUIRE(a.make_current());
        a.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 16, 16, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                        nullptr);
        E2E_CHECK_GL_ERROR(a, GL_NO_ERROR) << e2e::kind_name(k);
        E2E_REQUIRE(b.make_current());
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT})
            << e2e::kind_name(k);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_GL_ERROR(b, GL_INVALID_FRAMEBUFFER_OPERATION) << e2e::kind_name(k);
        gl.BindFramebuffer(GL_FRAMEBUFFER, depth_fbo);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT})
            << e2e::kind_name(k);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteFramebuffers(1, &depth_fbo);
        gl.DeleteTextures(1, &tex);
    }
}

// A fragment depth written outside [0,1] is clamped to [0,1] before the depth test and the
// store, for float depth formats as for fixed-point ones.
E2E_CASE(fragment_depth_is_clamped_for_every_depth_format) {
    for (e2e::kind k : kShaderKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        quad_program p(c,
                       "uniform float depth;\nuniform vec4 colour;\nout vec4 frag;\n"
                       "void main() { gl_FragDepth = depth; frag = colour; }\n");
        E2E_REQUIRE(p.ok());
        for (GLenum df : {GLenum(GL_DEPTH_COMPONENT32F), GLenum(GL_DEPTH32F_STENCIL8), GLenum(GL_DEPTH_COMPONENT24),
                          GLenum(GL_DEPTH_COMPONENT16)}) {
            const std::string what = std::string(e2e::kind_name(k)) + " " + e2e::hex(df);
            GLuint rb[2] = {}, fbo = 0;
            gl.GenRenderbuffers(2, rb);
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
            gl.RenderbufferStorage(GL_RENDERBUFFER, df, 4, 4);
            gl.GenFramebuffers(1, &fbo);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
            gl.Enable(GL_DEPTH_TEST);
            struct step {
                float clear, depth;
                GLenum func;
                bool passes;  // by the clamped depth
            };
            // Each row starts from a clear; a second draw at the clamped depth with GL_EQUAL
            // shows what was stored.
            for (const step &s : {step{1.0f, 1.5f, GL_LEQUAL, true}, step{0.0f, -0.5f, GL_GEQUAL, true},
                                  step{0.5f, 1.5f, GL_GREATER, true}, step{0.5f, -0.5f, GL_LESS, true}}) {
                gl.ClearDepthf(s.clear);
                gl.ClearColor(0, 0, 0, 1);
                gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                gl.DepthFunc(s.func);
                gl.Uniform1f(p.uniform("depth"), s.depth);
                gl.Uniform4f(p.uniform("colour"), 1, 0, 0, 1);
                p.draw();
                E2E_CHECK_PIXEL(c, 2, 2, 255, 0, 0, 255) << what << " depth " << s.depth;
                const float clamped = s.depth < 0 ? 0.0f : 1.0f;
                gl.DepthFunc(GL_EQUAL);
                gl.Uniform1f(p.uniform("depth"), clamped);
                gl.Uniform4f(p.uniform("colour"), 0, 1, 0, 1);
                p.draw();
                E2E_CHECK_PIXEL(c, 2, 2, 0, 255, 0, 255) << what << " stored " << s.depth;
            }
            gl.Disable(GL_DEPTH_TEST);
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.DeleteFramebuffers(1, &fbo);
            gl.DeleteRenderbuffers(2, rb);
        }
    }
}

// A 64x64 cube map whose faces alternate two colours column by column, mipmapped with
// glGenerateMipmap: every level from 1 down to the 1x1 level holds the mean of the two colours,
// on each face, whichever way the level is chosen (an explicit level, or the base level moved
// to the last one).
E2E_CASE(cube_map_last_level_is_sampled_on_every_face) {
    for (e2e::kind k : kShaderKinds) {
        e2e::context c({.kind = k, .width = 6, .height = 1});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint tex = mipmapped_cube(gl);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Pixel x samples face x through its centre direction.
        quad_program p(c,
                       "uniform samplerCube cube;\nuniform float level;\nuniform int bias_mode;\nout vec4 frag;\n"
                       "void main() {\n"
                       "    int f = int(gl_FragCoord.x);\n"
                       "    vec3 d = f == 0 ? vec3(1, 0, 0) : f == 1 ? vec3(-1, 0, 0) : f == 2 ? vec3(0, 1, 0)\n"
                       "           : f == 3 ? vec3(0, -1, 0) : f == 4 ? vec3(0, 0, 1) : vec3(0, 0, -1);\n"
                       "    frag = bias_mode == 1 ? texture(cube, d, level) : textureLod(cube, d, level);\n"
                       "}\n");
        E2E_REQUIRE(p.ok());
        gl.Uniform1i(p.uniform("cube"), 0);
        gl.Viewport(0, 0, 6, 1);
        struct row {
            const char *what;
            int base;
            float level;
            int bias_mode;
        };
        for (const row &r : {row{"textureLod 5", 0, 5.0f, 0}, row{"textureLod 6", 0, 6.0f, 0},
                             row{"textureLod 9", 0, 9.0f, 0}, row{"base level 6", 6, 0.0f, 0},
                             row{"base level 6, bias 3", 6, 3.0f, 1}}) {
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BASE_LEVEL, r.base);
            gl.Uniform1f(p.uniform("level"), r.level);
            gl.Uniform1i(p.uniform("bias_mode"), r.bias_mode);
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            p.draw();
            for (int f = 0; f < 6; ++f) E2E_CHECK_PIXEL_NEAR(c, f, 0, 100, 50, 40 * f, 255, 1) << r.what << " face " << f;
        }
        gl.DeleteTextures(1, &tex);
    }
}

// The same cube drawn minified: each face fills a 2x2 block of pixels whose directions cross
// most of the face from one pixel to the next (about 51 texels a pixel, a level of detail near
// 5.7), so the mipmap filters read levels 5 and 6, which hold the mean on every face.
E2E_CASE(cube_map_minified_to_its_last_levels_reads_every_face) {
    for (e2e::kind k : kShaderKinds) {
        e2e::context c({.kind = k, .width = 12, .height = 2});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint tex = mipmapped_cube(gl);
        quad_program p(c,
                       "uniform samplerCube cube;\nout vec4 frag;\n"
                       "void main() {\n"
                       "    int f = int(gl_FragCoord.x) / 2;\n"
                       "    vec2 q = (fract(gl_FragCoord.xy * 0.5) - 0.5) * 3.2;\n"
                       "    vec3 d = f == 0 ? vec3(1, q) : f == 1 ? vec3(-1, q) : f == 2 ? vec3(q.x, 1, q.y)\n"
                       "           : f == 3 ? vec3(q.x, -1, q.y) : f == 4 ? vec3(q, 1) : vec3(q, -1);\n"
                       "    frag = texture(cube, d);\n"
                       "}\n");
        E2E_REQUIRE(p.ok());
        gl.Uniform1i(p.uniform("cube"), 0);
        gl.Viewport(0, 0, 12, 2);
        for (GLenum min : {GLenum(GL_NEAREST_MIPMAP_NEAREST), GLenum(GL_LINEAR_MIPMAP_NEAREST),
                           GLenum(GL_NEAREST_MIPMAP_LINEAR), GLenum(GL_LINEAR_MIPMAP_LINEAR)}) {
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GLint(min));
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            p.draw();
            const bool nearest = min == GL_NEAREST_MIPMAP_NEAREST || min == GL_NEAREST_MIPMAP_LINEAR;
            for (int f = 0; f < 6; ++f)
                check_cube_mean(c, 2 * f, 2, f, nearest, std::string(e2e::kind_name(k)) + " " + e2e::hex(min));
        }
        gl.DeleteTextures(1, &tex);
    }
}

// Each face of the mipmapped cube drawn as a quad whose corner directions are the face's
// corners, into a viewport of 1, 2 or 4 pixels square: 64 to 16 texels a pixel, so the level of
// detail is 4 or more and every filter reads levels that hold the mean. Pixels next to the edges
// interpolate directions that lie on other faces' borders, and their helper lanes leave the face.
E2E_CASE(cube_map_faces_drawn_small_read_their_last_levels) {
    for (e2e::kind k : kShaderKinds) {
        e2e::context c({.kind = k, .width = 24, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint tex = mipmapped_cube(gl);
        const std::string head = shader_head(k);
        const std::string vs = head +
                               "in vec2 position;\nin vec3 direction;\nout vec3 v_direction;\n"
                               "void main() { v_direction = direction; gl_Position = vec4(position, 0.0, 1.0); }\n";
        const std::string fs = head +
                               "uniform samplerCube cube;\nin vec3 v_direction;\nout vec4 frag;\n"
                               "void main() { frag = texture(cube, v_direction); }\n";
        const GLuint prog = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        gl.Uniform1i(gl.GetUniformLocation(prog, "cube"), 0);
        GLuint vao = 0, buf = 0;
        gl.GenVertexArrays(1, &vao);
        gl.GenBuffers(1, &buf);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        const GLint at_pos = gl.GetAttribLocation(prog, "position"), at_dir = gl.GetAttribLocation(prog, "direction");
        gl.EnableVertexAttribArray(GLuint(at_pos));
        gl.EnableVertexAttribArray(GLuint(at_dir));
        gl.VertexAttribPointer(GLuint(at_pos), 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        gl.VertexAttribPointer(GLuint(at_dir), 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                               reinterpret_cast<const void *>(2 * sizeof(float)));
        for (GLenum min : {GLenum(GL_NEAREST_MIPMAP_NEAREST), GLenum(GL_LINEAR_MIPMAP_LINEAR)}) {
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GLint(min));
            for (int size : {1, 2, 4}) {
                gl.Viewport(0, 0, 24, 4);
                gl.ClearColor(0, 0, 0, 0);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                for (int f = 0; f < 6; ++f) {
                    // Corners (u, v) of the quad and of the face: axis f / 2 is the major one.
                    float data[4 * 5];
                    const float sign = f % 2 == 0 ? 1.0f : -1.0f;
                    for (int corner = 0; corner < 4; ++corner) {
                        const float u = corner & 1 ? 1.0f : -1.0f, v = corner & 2 ? 1.0f : -1.0f;
                        float d[3];
                        d[f / 2] = sign;
                        d[(f / 2 + 1) % 3] = u;
                        d[(f / 2 + 2) % 3] = v;
                        const float row[5] = {u, v, d[0], d[1], d[2]};
                        for (int i = 0; i < 5; ++i) data[5 * corner + i] = row[i];
                    }
                    gl.BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STREAM_DRAW);
                    gl.Viewport(4 * f, 0, size, size);
                    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                }
                for (int f = 0; f < 6; ++f)
                    check_cube_mean(c, 4 * f, size, f, min == GL_NEAREST_MIPMAP_NEAREST,
                                    std::string(e2e::kind_name(k)) + " " + e2e::hex(min) + " size " +
                                        std::to_string(size));
            }
        }
        gl.BindVertexArray(0);
        gl.UseProgram(0);
        gl.DeleteBuffers(1, &buf);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteProgram(prog);
        gl.DeleteTextures(1, &tex);
    }
}

// Faces of different internal formats (RGB and RGBA) at level 0 make the cube incomplete: it
// samples as (0, 0, 0, 1).
E2E_CASE(cube_map_with_mixed_face_formats_is_incomplete) {
    for (e2e::kind k : kShaderKinds) {
        e2e::context c({.kind = k, .width = 2, .height = 1});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex);
        std::vector<uint8_t> white(4 * 4 * 4, 255);
        for (bool mixed : {false, true}) {
            for (int f = 0; f < 6; ++f) {
                const GLenum fmt = mixed && f == 3 ? GL_RGBA : GL_RGB;
                gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), 0, GLint(fmt), 4, 4, 0, fmt,
                              GL_UNSIGNED_BYTE, white.data());
            }
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            quad_program p(c,
                           "uniform samplerCube cube;\nout vec4 frag;\n"
                           "void main() { frag = texture(cube, gl_FragCoord.x < 1.0 ? vec3(1, 0, 0) : vec3(0, -1, 0)); }\n");
            E2E_REQUIRE(p.ok());
            gl.Viewport(0, 0, 2, 1);
            gl.ClearColor(0.5f, 0.5f, 0.5f, 0.5f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            p.draw();
            const int v = mixed ? 0 : 255;
            E2E_CHECK_PIXEL(c, 0, 0, v, v, v, 255) << e2e::kind_name(k) << (mixed ? " mixed" : " same");
            E2E_CHECK_PIXEL(c, 1, 0, v, v, v, 255) << e2e::kind_name(k) << (mixed ? " mixed" : " same");
        }
        gl.DeleteTextures(1, &tex);
    }
}

// Desktop GL takes depth texels in either depth format for any depth internal format; ES keeps
// its table (DEPTH_COMPONENT16 takes DEPTH_COMPONENT texels only).
E2E_CASE(depth_uploads_take_either_depth_format_on_desktop) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        // Two texels of depth 0.25 and 0.75 in each client layout.
        const uint32_t packed[2] = {(0x400000u << 8) | 0x11u, (0xc00000u << 8) | 0x22u};
        const float depths[2] = {0.25f, 0.75f};
        struct row {
            GLenum internal, format, type;
            const void *data;
        };
        const row rows[] = {
            {GL_DEPTH_COMPONENT16, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed},
            {GL_DEPTH_COMPONENT24, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed},
            {GL_DEPTH_COMPONENT32F, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed},
            {GL_DEPTH_COMPONENT, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed},
            {GL_DEPTH24_STENCIL8, GL_DEPTH_COMPONENT, GL_FLOAT, depths},
            {GL_DEPTH32F_STENCIL8, GL_DEPTH_COMPONENT, GL_FLOAT, depths},
            {GL_DEPTH_STENCIL, GL_DEPTH_COMPONENT, GL_FLOAT, depths},
        };
        for (const row &r : rows) {
            const std::string what = std::string(e2e::kind_name(k)) + " " + e2e::hex(r.internal) + "/" + e2e::hex(r.format);
            GLuint tex = 0;
            gl.GenTextures(1, &tex);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(r.internal), 2, 1, 0, r.format, r.type, r.data);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
            float back[2] = {-1, -1};
            gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, back);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
            for (int i = 0; i < 2; ++i) E2E_CHECK(fabsf(back[i] - depths[i]) < 1.0f / 4096) << what << " " << back[i];
            gl.DeleteTextures(1, &tex);
        }
    }
    e2e::context c({.kind = e2e::kind::es30, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 2, 1, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 2, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.DeleteTextures(1, &tex);
}

// RGTC images read back with glGetTexImage as 16-bit integers. An 8x4 image of two blocks per
// channel: the first in the six-value mode (endpoints e0 <= e1; indices 6 and 7 are the
// extremes), the second in the eight-value mode (e0 > e1; index i in 2..7 interpolates
// ((8 - i) e0 + (i - 1) e1) / 7). Texels 0..3 of a block use the indices listed, the others
// index 0. A decoded value v (the interpolation in floating point, then / 255, or / 127 and at
// least -1 for signed images) becomes round(v * 65535) for UNSIGNED_SHORT (negatives 0) and
// round(v * 32767) for SHORT.
E2E_CASE(rgtc_reads_back_as_16_bit_integers) {
    struct block_row {
        int e0, e1;
        int index[4];
    };
    auto encode = [](const block_row &b, uint8_t out[8]) {
        out[0] = static_cast<uint8_t>(b.e0 & 0xff);
        out[1] = static_cast<uint8_t>(b.e1 & 0xff);
        uint64_t bits = 0;
        for (int t = 0; t < 4; ++t) bits |= uint64_t(b.index[t]) << (3 * t);
        for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    };
    // The decoded value of index i of a block, as a fraction.
    auto decode = [](const block_row &b, int i, bool is_signed) {
        const double lo = is_signed ? -1.0 : 0.0, scale = is_signed ? 127.0 : 255.0;
        double v;
        if (i == 0) v = b.e0;
        else if (i == 1) v = b.e1;
        else if (b.e0 > b.e1) v = ((8 - i) * b.e0 + (i - 1) * b.e1) / 7.0;
        else if (i == 6) return lo;
        else if (i == 7) return 1.0;
        else v = ((6 - i) * b.e0 + (i - 1) * b.e1) / 5.0;
        const double f = v / scale;
        return f < -1.0 ? -1.0 : f;
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        struct row {
            GLenum internal;
            int channels;
            bool is_signed;
            block_row six, eight;
        };
        const row rows[] = {
            {GL_COMPRESSED_RED_RGTC1, 1, false, {50, 150, {0, 1, 6, 7}}, {200, 100, {2, 3, 5, 7}}},
            {GL_COMPRESSED_RG_RGTC2, 2, false, {50, 150, {0, 1, 6, 7}}, {200, 100, {2, 3, 5, 7}}},
            {GL_COMPRESSED_SIGNED_RED_RGTC1, 1, true, {-100, 90, {0, 1, 6, 7}}, {90, -100, {2, 3, 5, 7}}},
            {GL_COMPRESSED_SIGNED_RG_RGTC2, 2, true, {-100, 90, {0, 1, 6, 7}}, {90, -100, {2, 3, 5, 7}}},
        };
        for (const row &r : rows) {
            // Block by block, each of one 8-byte block per channel.
            uint8_t data[2 * 16];
            const size_t block_bytes = 8 * size_t(r.channels);
            for (int ch = 0; ch < r.channels; ++ch) {
                encode(r.six, data + 8 * ch);
                encode(r.eight, data + block_bytes + 8 * ch);
            }
            GLuint tex = 0;
            gl.GenTextures(1, &tex);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, r.internal, 8, 4, 0, GLsizei(2 * block_bytes), data);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
            const GLenum fmt = r.channels == 1 ? GL_RED : GL_RG;
            gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            for (GLenum type : {GLenum(GL_UNSIGNED_SHORT), GLenum(GL_SHORT)}) {
                uint16_t back[8 * 4 * 2] = {};
                gl.GetTexImage(GL_TEXTURE_2D, 0, fmt, type, back);
                E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
                for (int x = 0; x < 8; ++x) {
                    const block_row &b = x < 4 ? r.six : r.eight;
                    const double v = decode(b, b.index[x % 4], r.is_signed);
                    const double expect =
                        type == GL_UNSIGNED_SHORT ? floor((v < 0 ? 0 : v) * 65535 + 0.5) : floor(v * 32767 + 0.5);
                    for (int ch = 0; ch < r.channels; ++ch) {
                        const uint16_t raw = back[x * r.channels + ch];
                        const double got = type == GL_SHORT ? double(int16_t(raw)) : double(raw);
                        E2E_CHECK(fabs(got - expect) <= 1.0) << e2e::kind_name(k) << " " << e2e::hex(r.internal)
                                                              << (type == GL_SHORT ? " short" : " ushort") << " texel "
                                                              << x << " channel " << ch << ": " << got << " vs "
                                                              << expect;
                    }
                }
            }
            gl.DeleteTextures(1, &tex);
        }
    }
}

// ES: on the default framebuffer only the object type, the sizes, the component type and the
// colour encoding are queried; the object name is GL_INVALID_ENUM.
E2E_CASE(es_default_framebuffer_has_no_object_name) {
    e2e::context c({.kind = e2e::kind::es30, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint v = -1;
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &v);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_EQ(v, GLint(GL_FRAMEBUFFER_DEFAULT));
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &v);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_EQ(v, 8);
    for (GLenum attachment : {GLenum(GL_BACK), GLenum(GL_DEPTH), GLenum(GL_STENCIL)}) {
        v = -1;
        gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &v);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM) << e2e::hex(attachment);
        E2E_CHECK_EQ(v, -1) << e2e::hex(attachment);
    }
}

// Colour attachments of three formats in one framebuffer object: complete, and each written in
// its own format. Separate outputs: RGBA8 stores round(255 c) of the clamped value, RGBA32F and
// R32F the floats as written. gl_FragColor writes every draw buffer: with
// GL_CLAMP_FRAGMENT_COLOR at its default (GL_FIXED_ONLY) and a float buffer among them the
// colour is not clamped before it is stored, so RGBA8 converts 1.5 to 255 (and -2.0 to 0) while
// RGBA32F keeps them.
E2E_CASE(colour_attachments_of_mixed_formats) {
    for (bool broadcast : {false, true}) {
        e2e::context c({.kind = e2e::kind::legacy30, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLenum formats[3] = {GL_RGBA8, GL_RGBA32F, GL_R32F};
        GLuint tex[3] = {}, fbo = 0;
        gl.GenTextures(3, tex);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        for (int i = 0; i < 3; ++i) {
            gl.BindTexture(GL_TEXTURE_2D, tex[i]);
            gl.TexImage2D(GL_TEXTURE_2D, 0, formats[i], 4, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, tex[i], 0);
        }
        const GLenum bufs[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
        gl.DrawBuffers(3, bufs);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
        const char *fs = broadcast ? "#version 130\nvoid main() { gl_FragColor = vec4(1.5, 0.25, -2.0, 0.75); }\n"
                                   : "#version 130\nout vec4 a; out vec4 b; out vec4 r;\n"
                                     "void main() { a = vec4(0.25, 0.5, 0.75, 1.0); b = vec4(2.5, -1.0, 0.125, 7.0);\n"
                                     "              r = vec4(-3.5, 9.0, 9.0, 9.0); }\n";
        const GLuint prog = c.program(nullptr, nullptr, fs, [&gl, broadcast](GLuint p) {
            if (broadcast) return;
            gl.BindFragDataLocation(p, 0, "a");
            gl.BindFragDataLocation(p, 1, "b");
            gl.BindFragDataLocation(p, 2, "r");
        });
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        gl.Viewport(0, 0, 4, 4);
        const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl.VertexPointer(2, GL_FLOAT, 0, corners);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        const float expect[3][4] = {
            {broadcast ? 1.0f : 64 / 255.0f, broadcast ? 64 / 255.0f : 128 / 255.0f, broadcast ? 0.0f : 191 / 255.0f,
             broadcast ? 191 / 255.0f : 1.0f},
            {broadcast ? 1.5f : 2.5f, broadcast ? 0.25f : -1.0f, broadcast ? -2.0f : 0.125f, broadcast ? 0.75f : 7.0f},
            {broadcast ? 1.5f : -3.5f, 0.0f, 0.0f, 1.0f},
        };
        for (int i = 0; i < 3; ++i) {
            gl.ReadBuffer(GL_COLOR_ATTACHMENT0 + i);
            float px[4] = {};
            gl.ReadPixels(2, 1, 1, 1, GL_RGBA, GL_FLOAT, px);
            for (int ch = 0; ch < 4; ++ch)
                E2E_CHECK(fabsf(px[ch] - expect[i][ch]) < 1e-6f)
                    << (broadcast ? "broadcast" : "separate") << " attachment " << i << " channel " << ch << ": "
                    << px[ch] << " vs " << expect[i][ch];
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(3, tex);
    }
}

// A framebuffer may draw into any level that has an image, also of a texture whose base level
// was never given (the texture is incomplete, the attachment is not): a 4 x 4 image at level
// 1, and a 4 x 1 image at level 2 (whose level-0 size cannot be told from it). Each is
// complete, and a clear to green reads back green.
E2E_CASE(levels_of_textures_without_a_base_image_are_drawn) {
    for (const e2e::kind k : kFboKinds) {
        for (const int level : {1, 2}) {
            e2e::context c({.kind = k, .width = 4, .height = 4});
            E2E_REQUIRE(c.ok());
            const e2e::gl_api &gl = c.gl;
            const std::string what = std::string(e2e::kind_name(k)) + " level " + std::to_string(level);
            texture_fbo t(gl);
            gl.BindTexture(GL_TEXTURE_2D, t.tex);
            const int h = level == 1 ? 4 : 1;
            gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, 4, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, level);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
            gl.Viewport(0, 0, 4, h);
            gl.ClearColor(0, 1, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            E2E_CHECK_PIXEL(c, 3, h - 1, 0, 255, 0, 255) << what;
            E2E_CHECK_PIXEL(c, 0, 0, 0, 255, 0, 255) << what;
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    }
}
