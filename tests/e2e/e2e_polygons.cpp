// Polygon rasterization on each context kind: shared edges are filled exactly once, faces
// are culled by winding, polygon offset moves depth, polygon modes draw outlines and corners.
#include <memory>
#include <string>

#include "e2e.h"

namespace {

// A framebuffer object with an RGBA8 colour and a 24/8 depth-stencil renderbuffer, bound while
// it lives.
struct depth_fbo {
    const e2e::gl_api &gl;
    GLuint fbo = 0, rb[2] = {};
    depth_fbo(const e2e::gl_api &g, int w, int h) : gl(g) {
        gl.GenRenderbuffers(2, rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    }
    ~depth_fbo() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(2, rb);
    }
};

}  // namespace

// Rectangles split into triangles at every size and position: with additive blending of 0.5,
// a pixel covered twice would read 1.0 and a pixel missed 0; every pixel reads 0.5.
E2E_CASE(shared_edges_are_filled_once) {
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_ONE, GL_ONE);
        // A 4 x 4 grid of rectangles with edges at uneven clip coordinates.
        const float edges[5] = {-1.0f, -0.4375f, 0.03125f, 0.53f, 1.0f};
        const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) c.fill_rect(edges[i], edges[j], edges[i + 1], edges[j + 1], half);
        gl.Disable(GL_BLEND);
        uint8_t px[16 * 16 * 4];
        gl.ReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px);
        int wrong = 0;
        for (int p = 0; p < 16 * 16; ++p)
            if (px[p * 4] != 128) ++wrong;
        E2E_CHECK_EQ(wrong, 0) << e2e::kind_name(k) << " pixels not covered exactly once";
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Counter-clockwise and clockwise rectangles against each cull face and front face.
E2E_CASE(face_culling) {
    struct cull_case {
        GLenum front_face, cull;
        bool ccw_drawn, cw_drawn;
    };
    const cull_case cases[] = {
        {GL_CCW, GL_BACK, true, false},  {GL_CCW, GL_FRONT, false, true},
        {GL_CW, GL_BACK, false, true},   {GL_CW, GL_FRONT, true, false},
        {GL_CCW, GL_FRONT_AND_BACK, false, false},
    };
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const float white[4] = {1, 1, 1, 1};
        gl.Enable(GL_CULL_FACE);
        for (const cull_case &cc : cases) {
            gl.FrontFace(cc.front_face);
            gl.CullFace(cc.cull);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            c.fill_rect(-1, -1, 0, 1, white);  // left half, counter-clockwise
            c.fill_rect(1, -1, 0, 1, white);   // right half, clockwise
            const int l = cc.ccw_drawn ? 255 : 0, r = cc.cw_drawn ? 255 : 0;
            uint8_t left[4], right[4];
            c.read_rgba(1, 4, left);
            c.read_rgba(6, 4, right);
            E2E_CHECK(left[0] == l && right[0] == r)
                << e2e::kind_name(k) << " front " << e2e::hex(cc.front_face) << " cull " << e2e::hex(cc.cull) << ": "
                << +left[0] << " " << +right[0];
        }
        gl.Disable(GL_CULL_FACE);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// A second rectangle at the same depth passes GL_LESS only when polygon offset pulls it
// nearer; on the window's depth buffer and on a framebuffer object's.
E2E_CASE(polygon_offset_fill) {
    for (e2e::kind k : e2e::all_kinds) {
        for (bool fbo : {false, true}) {
            if (fbo && k == e2e::kind::es11) continue;
            e2e::context c({.kind = k, .width = 8, .height = 8});
            E2E_CHECK(c.ok()) << e2e::kind_name(k);
            if (!c.ok()) continue;
            const e2e::gl_api &gl = c.gl;
            std::unique_ptr<depth_fbo> target;
            if (fbo) target = std::make_unique<depth_fbo>(gl, 8, 8);
            gl.ClearColor(0, 0, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl.Enable(GL_DEPTH_TEST);
            gl.DepthFunc(GL_LESS);
            const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
            c.fill_rect(-1, -1, 1, 1, red, 0.25f);
            c.fill_rect(-1, -1, 1, 1, green, 0.25f);  // same depth: fails LESS
            E2E_CHECK_PIXEL(c, 4, 4, 255, 0, 0, 255) << e2e::kind_name(k) << (fbo ? " fbo" : " window");
            gl.Enable(GL_POLYGON_OFFSET_FILL);
            gl.PolygonOffset(0.0f, -4.0f);
            c.fill_rect(-1, -1, 0, 1, blue, 0.25f);  // pulled nearer: passes
            gl.PolygonOffset(0.0f, 4.0f);
            c.fill_rect(0, -1, 1, 1, blue, 0.25f);  // pushed away: fails
            gl.Disable(GL_POLYGON_OFFSET_FILL);
            E2E_CHECK_PIXEL(c, 1, 4, 0, 0, 255, 255) << e2e::kind_name(k) << (fbo ? " fbo" : " window");
            E2E_CHECK_PIXEL(c, 6, 4, 255, 0, 0, 255) << e2e::kind_name(k) << (fbo ? " fbo" : " window");
            gl.Disable(GL_DEPTH_TEST);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
        }
    }
}

// glPolygonMode (compatibility and core): an 8 x 8 pixel rectangle drawn as lines lights its
// border pixels and not its inside; as points, its corners.
E2E_CASE(polygon_modes_line_and_point) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const float white[4] = {1, 1, 1, 1};
        // Pixel centres 4.5 .. 11.5: the rectangle's corners at those centres.
        const float lo = -1 + 2 * 4.5f / 16, hi = -1 + 2 * 11.5f / 16;
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        c.fill_rect(lo, lo, hi, hi, white);
        uint8_t p[4];
        c.read_rgba(4, 8, p);
        E2E_CHECK_EQ(p[0], 255) << e2e::kind_name(k) << " left edge";
        c.read_rgba(8, 11, p);
        E2E_CHECK_EQ(p[0], 255) << e2e::kind_name(k) << " top edge";
        c.read_rgba(9, 6, p);  // off the diagonal that splits the rectangle into triangles
        E2E_CHECK_EQ(p[0], 0) << e2e::kind_name(k) << " inside";
        c.read_rgba(2, 8, p);
        E2E_CHECK_EQ(p[0], 0) << e2e::kind_name(k) << " outside";
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        c.fill_rect(lo, lo, hi, hi, white);
        c.read_rgba(4, 4, p);
        E2E_CHECK_EQ(p[0], 255) << e2e::kind_name(k) << " corner";
        c.read_rgba(11, 11, p);
        E2E_CHECK_EQ(p[0], 255) << e2e::kind_name(k) << " corner";
        c.read_rgba(8, 4, p);
        E2E_CHECK_EQ(p[0], 0) << e2e::kind_name(k) << " edge as points";
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}
