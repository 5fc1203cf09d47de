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
