// Depth values to the unit: a 16-bit ramp along a long row, polygon offset units on fixed
// and float depth buffers.
#include <math.h>
#include <string.h>

#include <vector>

#include "e2e.h"
#include "exact_draw.h"

namespace {

const e2e::kind kDepthReadKinds[] = {e2e::kind::legacy30, e2e::kind::core33};
const float kWhite[4] = {1, 1, 1, 1};

// A framebuffer object of an RGBA8 and a depth renderbuffer of the given format.
struct depth_fbo {
    const e2e::gl_api &gl;
    GLuint rb[2] = {}, fbo = 0;
    depth_fbo(const e2e::gl_api &api, GLenum depth_format, int w, int h) : gl(api) {
        gl.GenRenderbuffers(2, rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, depth_format, w, h);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    }
    ~depth_fbo() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(2, rb);
    }
};

}  // namespace

// A quad whose depth runs from 0 at the left edge to 1 at the right over a 256 x 1 target of
// 16-bit depth: pixel x holds (x + 0.5) / 256 of 65535 to within one unit, all along the row.
E2E_CASE(depth16_ramp_along_one_row) {
    for (e2e::kind k : kDepthReadKinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        depth_fbo f(gl, GL_DEPTH_COMPONENT16, 256, 1);
        E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
        gl.Viewport(0, 0, 256, 1);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        for (GLenum func : {GLenum(GL_LESS), GLenum(GL_ALWAYS)}) {
            gl.DepthFunc(func);
            gl.Clear(GL_DEPTH_BUFFER_BIT);
            const float strip[] = {-1, -1, -1, 1, 1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
            e2e_exact::drawer d(c);
            d.draw(GL_TRIANGLE_STRIP, strip, 4, kWhite);
            std::vector<uint16_t> depth(256);
            gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.ReadPixels(0, 0, 256, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depth.data());
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
            int worst = 0, at = 0;
            for (int x = 0; x < 256; ++x) {
                const int want = static_cast<int>(floor((x + 0.5) / 256.0 * 65535.0 + 0.5));
                const int off = abs(int(depth[size_t(x)]) - want);
                if (off > worst) worst = off, at = x;
            }
            E2E_CHECK(worst <= 1) << e2e::kind_name(k) << " func " << func << ": " << worst << " units off at x " << at;
        }
    }
}

// glPolygonOffset(0, units) moves a flat quad's depth by units times the buffer's minimum
// resolvable difference: one step of the stored integer on fixed-point buffers (the window's
// 24 bits and a 24-bit object), one step of the float's exponent on a float buffer.
E2E_CASE(polygon_offset_units_move_one_resolvable_step) {
    for (e2e::kind k : kDepthReadKinds) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        e2e::for_window_and_depth_fbos(gl, 16, 16, [&](GLenum df) {
            gl.Enable(GL_DEPTH_TEST);
            gl.DepthFunc(GL_ALWAYS);
            // The depth at the quad's z for offsets 0, 1, -1 and 3 units.
            const float units[] = {0, 1, -1, 3};
            double got[4] = {};
            for (int i = 0; i < 4; ++i) {
                gl.Clear(GL_DEPTH_BUFFER_BIT);
                gl.PolygonOffset(0.0f, units[i]);
                if (units[i] != 0) gl.Enable(GL_POLYGON_OFFSET_FILL);
                else gl.Disable(GL_POLYGON_OFFSET_FILL);
                // Window depth 0.5 + 1/2^8 (an exponent of -1 on float buffers).
                const float z = 2.0f * (0.5f + 1.0f / 256.0f) - 1.0f;
                const float strip[] = {-1, -1, z, 1, 1, -1, z, 1, -1, 1, z, 1, 1, 1, z, 1};
                e2e_exact::drawer d(c);
                d.draw(GL_TRIANGLE_STRIP, strip, 4, kWhite);
                if (df == GL_DEPTH_COMPONENT32F) {
                    float v = 0;
                    gl.ReadPixels(7, 9, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &v);
                    got[i] = v;
                } else {
                    GLuint v = 0;
                    gl.ReadPixels(7, 9, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &v);
                    got[i] = floor(double(v) / 4294967295.0 * 16777215.0 + 0.5);
                }
            }
            gl.Disable(GL_POLYGON_OFFSET_FILL);
            const double step = df == GL_DEPTH_COMPONENT32F ? ldexp(1.0, -24) : 1.0;
            for (int i = 1; i < 4; ++i)
                E2E_CHECK_EQ(got[i] - got[0], units[i] * step)
                    << e2e::kind_name(k) << " depth format " << df << " units " << units[i];
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        });
    }
}

namespace {

// A 16 x 16 depth (or depth-stencil) image: a renderbuffer, a 2-D texture or a rectangle
// texture, attached to the bound framebuffer at `point`.
struct depth_image {
    const e2e::gl_api &gl;
    GLenum kind;  // GL_RENDERBUFFER, GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE
    GLuint name = 0;
    depth_image(const e2e::gl_api &api, GLenum k, GLenum internal) : gl(api), kind(k) {
        const GLenum format = internal == GL_DEPTH24_STENCIL8 || internal == GL_DEPTH32F_STENCIL8 ? GL_DEPTH_STENCIL
                                                                                                 : GL_DEPTH_COMPONENT;
        const GLenum type = internal == GL_DEPTH24_STENCIL8    ? GL_UNSIGNED_INT_24_8
                            : internal == GL_DEPTH32F_STENCIL8 ? GL_FLOAT_32_UNSIGNED_INT_24_8_REV
                                                               : GL_UNSIGNED_INT;
        if (kind == GL_RENDERBUFFER) {
            gl.GenRenderbuffers(1, &name);
            gl.BindRenderbuffer(GL_RENDERBUFFER, name);
            gl.RenderbufferStorage(GL_RENDERBUFFER, internal, 16, 16);
        } else {
            gl.GenTextures(1, &name);
            gl.BindTexture(kind, name);
            gl.TexParameteri(kind, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexImage2D(kind, 0, GLint(internal), 16, 16, 0, format, type, nullptr);
        }
    }
    ~depth_image() {
        if (kind == GL_RENDERBUFFER) gl.DeleteRenderbuffers(1, &name);
        else gl.DeleteTextures(1, &name);
    }
    void attach(GLenum point) const {
        if (kind == GL_RENDERBUFFER) gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, name);
        else gl.FramebufferTexture2D(GL_FRAMEBUFFER, point, kind, name, 0);
    }
};

struct colour_target {
    const e2e::gl_api &gl;
    GLuint rb = 0, fbo = 0;
    explicit colour_target(const e2e::gl_api &api) : gl(api) {
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    }
    ~colour_target() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
    }
};

}  // namespace

// Reading depth and stencil back from depth-stencil and depth-only images of each kind, into
// client memory and into a pixel-pack buffer: GL_DEPTH_COMPONENT gives the depth of either,
// GL_DEPTH_STENCIL and GL_STENCIL_INDEX need a stencil buffer (else GL_INVALID_OPERATION).
E2E_CASE(depth_and_stencil_read_backs_of_each_image) {
    for (e2e::kind k : kDepthReadKinds) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint pbo = 0;
        gl.GenBuffers(1, &pbo);
        for (GLenum kind : {GLenum(GL_RENDERBUFFER), GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE)}) {
            for (GLenum internal : {GLenum(GL_DEPTH24_STENCIL8), GLenum(GL_DEPTH_COMPONENT24),
                                    GLenum(GL_DEPTH32F_STENCIL8), GLenum(GL_DEPTH_COMPONENT32F)}) {
                const bool stencil = internal == GL_DEPTH24_STENCIL8 || internal == GL_DEPTH32F_STENCIL8;
                colour_target t(gl);
                depth_image img(gl, kind, internal);
                img.attach(stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
                const std::string what = std::string(e2e::kind_name(k)) + " image " + std::to_string(kind) +
                                         " format " + std::to_string(internal);
                if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                    e2e::failure(__FILE__, __LINE__, "framebuffer incomplete") << what;
                    continue;
                }
                gl.ClearDepth(0.25);
                gl.ClearStencil(0x5A);
                gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                for (bool through_pbo : {false, true}) {
                    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, through_pbo ? pbo : 0);
                    if (through_pbo) gl.BufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
                    // Each read of pixel (5, 6) into the buffer or the local word.
                    auto read = [&](GLenum format, GLenum type, void *out) {
                        gl.ReadPixels(5, 6, 1, 1, format, type, through_pbo ? nullptr : out);
                        if (through_pbo) gl.GetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, 4, out);
                    };
                    float depth = -1;
                    read(GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
                    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
                    E2E_CHECK(fabsf(depth - 0.25f) < 1e-6f) << what << " pbo " << through_pbo << ": " << depth;
                    GLuint packed = 0;
                    read(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &packed);
                    if (stencil) {
                        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
                        // 0.25 of 2^24 - 1 is 4194303.75: either integer beside it.
                        E2E_CHECK((packed >> 8) == 4194303u || (packed >> 8) == 4194304u) << what << " pbo "
                                                                                          << through_pbo << ": " << packed;
                        E2E_CHECK_EQ(packed & 0xFFu, 0x5Au) << what << " pbo " << through_pbo;
                    } else {
                        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
                    }
                    GLubyte s[4] = {};
                    read(GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s);
                    if (stencil) {
                        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
                        E2E_CHECK_EQ(+s[0], 0x5A) << what << " pbo " << through_pbo;
                    } else {
                        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
                    }
                }
                gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            }
        }
        gl.DeleteBuffers(1, &pbo);
    }
}

// Depth and stencil attached from two different images (two depth-stencil textures, each
// for one part, either way round) cannot be kept apart by the single depth-stencil buffer
// drawing uses: the framebuffer is GL_FRAMEBUFFER_UNSUPPORTED and draws and clears are
// refused. One image at both points is complete and keeps both parts.
E2E_CASE(mixed_depth_and_stencil_attachments) {
    for (e2e::kind k : kDepthReadKinds) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        for (GLenum kind : {GLenum(GL_RENDERBUFFER), GLenum(GL_TEXTURE_2D)}) {
            colour_target t(gl);
            depth_image a(gl, kind, GL_DEPTH24_STENCIL8), b(gl, kind, GL_DEPTH24_STENCIL8);
            for (int order = 0; order < 2; ++order) {
                (order == 0 ? a : b).attach(GL_DEPTH_ATTACHMENT);
                (order == 0 ? b : a).attach(GL_STENCIL_ATTACHMENT);
                E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_UNSUPPORTED})
                    << e2e::kind_name(k) << " image " << kind << " order " << order;
                gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                E2E_CHECK_GL_ERROR(c, GL_INVALID_FRAMEBUFFER_OPERATION);
            }
            a.attach(GL_DEPTH_ATTACHMENT);
            a.attach(GL_STENCIL_ATTACHMENT);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE})
                << e2e::kind_name(k) << " image " << kind;
            gl.ClearDepth(0.75);
            gl.ClearStencil(0x3C);
            gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            GLuint packed = 0;
            gl.ReadPixels(3, 4, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &packed);
            // 0.75 of 2^24 - 1 is 12582911.25: either integer beside it.
            E2E_CHECK((packed >> 8) == 12582911u || (packed >> 8) == 12582912u) << e2e::kind_name(k) << ": " << packed;
            E2E_CHECK_EQ(packed & 0xFFu, 0x3Cu) << e2e::kind_name(k);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        }
    }
}
