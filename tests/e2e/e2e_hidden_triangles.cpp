// Triangles hidden behind depth already drawn, which the setup drops before scanning them under
// the early stage's fused pass: spheres drawn without face culling, their rings front to back
// (the back faces and the far sphere hidden when drawn) and back to front, show the pixels of
// the same scene drawn with an occlusion query active, which keeps every triangle; both show
// the pixels the rasterization rules give.
#include <math.h>
#include <stdint.h>

#include <vector>

#include "e2e.h"
#include "e2e_raster_model.h"

namespace {

constexpr int W = 96;
constexpr int RINGS = 14, SEGMENTS = 28;

// A sphere of radius r at (cx, cy, cz), rings from the pole facing the viewer to the far one
// (or the other way), coloured by its normal: triangles' vertices, position then colour.
struct sphere_vertex {
    float pos[3], rgb[3];
};

std::vector<sphere_vertex> sphere_triangles(float cx, float cy, float cz, float r, bool front_first) {
    const float pi = 3.14159265f;
    std::vector<sphere_vertex> out;
    auto vertex = [&](int ring, int seg) {
        const float t = pi * float(ring) / RINGS, p = 2 * pi * float(seg) / SEGMENTS;
        const float nx = sinf(t) * cosf(p), ny = sinf(t) * sinf(p), nz = cosf(t);
        out.push_back({{cx + r * nx, cy + r * ny, cz + r * nz}, {0.5f + 0.5f * nx, 0.5f + 0.5f * ny, 0.5f + 0.5f * nz}});
    };
    for (int k = 0; k < RINGS; ++k) {
        const int ring = front_first ? k : RINGS - 1 - k;
        for (int seg = 0; seg < SEGMENTS; ++seg) {
            vertex(ring, seg), vertex(ring + 1, seg), vertex(ring + 1, seg + 1);
            vertex(ring, seg), vertex(ring + 1, seg + 1), vertex(ring, seg + 1);
        }
    }
    return out;
}

void sphere(const e2e::gl_api &gl, float cx, float cy, float cz, float r, bool front_first) {
    gl.Begin(GL_TRIANGLES);
    for (const sphere_vertex &v : sphere_triangles(cx, cy, cz, r, front_first)) {
        gl.Color3f(v.rgb[0], v.rgb[1], v.rgb[2]);
        gl.Vertex3f(v.pos[0], v.pos[1], v.pos[2]);
    }
    gl.End();
}

// The spheres in the order draw() gives them: centre, radius, rings front first.
struct sphere_call {
    float cx, cy, cz, r;
    bool front_first;
};
std::vector<sphere_call> sphere_calls(bool front_first) {
    const sphere_call near_one{-0.15f, 0.1f, -2.0f, 0.6f, front_first}, far_one{0.35f, -0.2f, -2.6f, 0.7f, front_first};
    const sphere_call again{-0.15f, 0.1f, -2.0f, 0.6f, !front_first};
    if (front_first) return {near_one, far_one, again};
    return {far_one, near_one, again};
}

// The frame the rules give under glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 4).
e2e::model::frame modelled(GLenum func, bool front_first) {
    float projection[16];
    e2e::model::frustum(-0.5f, 0.5f, -0.5f, 0.5f, 1, 4, projection);
    e2e::model::frame m(W, W, 1.0f);
    int id = 0;
    for (const sphere_call &s : sphere_calls(front_first)) {
        const std::vector<sphere_vertex> tri = sphere_triangles(s.cx, s.cy, s.cz, s.r, s.front_first);
        for (size_t t = 0; t + 2 < tri.size(); t += 3, ++id) {
            e2e::model::vertex v[3];
            for (int k = 0; k < 3; ++k) {
                e2e::model::transform(projection, tri[t + k].pos[0], tri[t + k].pos[1], tri[t + k].pos[2], v[k].clip);
                std::copy(tri[t + k].rgb, tri[t + k].rgb + 3, v[k].attr);
                v[k].attr[3] = 1.0f;
            }
            m.triangle(v[0], v[1], v[2], id, func, false);
        }
    }
    return m;
}

std::vector<uint8_t> draw(const e2e::gl_api &gl, bool query, GLenum func, bool front_first) {
    gl.ClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(func);
    GLuint q = 0;
    if (query) {
        gl.GenQueries(1, &q);
        gl.BeginQuery(GL_SAMPLES_PASSED, q);
    }
    // The near sphere first when front to back; the far one overlaps it in part. The near
    // one again over itself: LESS fails where LEQUAL passes.
    for (const sphere_call &s : sphere_calls(front_first)) sphere(gl, s.cx, s.cy, s.cz, s.r, s.front_first);
    if (query) {
        GLuint samples = 0;
        gl.EndQuery(GL_SAMPLES_PASSED);
        gl.GetQueryObjectuiv(q, GL_QUERY_RESULT, &samples);
        gl.DeleteQueries(1, &q);
        E2E_CHECK(samples > 0);
    }
    std::vector<uint8_t> px(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

E2E_CASE(hidden_triangles_draw_what_every_triangle_draws) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const e2e::gl_api &gl = c.gl;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.5, 0.5, -0.5, 0.5, 1, 4);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // The window's own buffers (depth 24, stencil 8), then 8-bit colour with float and 24-bit depth.
    e2e::for_window_and_depth_fbos(gl, W, W, [&](GLenum df) {
        for (GLenum func : {GL_LESS, GL_LEQUAL})
            for (bool front_first : {true, false}) {
                const std::vector<uint8_t> fused = draw(gl, false, func, front_first);
                const std::vector<uint8_t> every = draw(gl, true, func, front_first);
                const e2e::frame_comparison d = e2e::compare_frames(fused, every, 26, 51);  // 26, 51: the clear colour
                E2E_CHECK(d.drawn > W * W / 4) << "depth format " << df << " func " << func << " front first " << front_first;
                E2E_CHECK_EQ(d.differ, 0) << "depth format " << df << " func " << func << " front first " << front_first;
                // 26, 51, 76, 102: the clear colour (0.1, 0.2, 0.3, 0.4) in eight bits (0.3 * 255 lies
                // halfway between 76 and 77; either is one of the two nearest).
                const int compared = e2e::model::check_frame(
                    __FILE__, __LINE__, modelled(func, front_first), fused, 1,
                    "depth format " + std::to_string(df) + " func " + std::to_string(func) + " front first " +
                        std::to_string(front_first),
                    [](const e2e::model::pixel &p, int out[4]) {
                        static const int clear[4] = {26, 51, 76, 102};
                        for (int k = 0; k < 4; ++k) out[k] = p.triangle < 0 ? clear[k] : e2e::model::unorm8(p.attr[k]);
                        return true;
                    });
                E2E_CHECK(compared > W * W / 2);
            }
    });
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// What happens to the depth buffer between a full-window quad (red) and a mesh of small
// triangles over the whole window (green, 4 x 4 pixel cells, two triangles each), both at
// constant depths. Under the quad's LESS with depth writes the mesh lies behind it, which the
// setup may find without scanning; each row changes the depth rules or the stored depths in
// between, and the mesh's pixels show green exactly where GL's depth test passes.
// The patch rows raise the stored depth inside the scissored clear's rectangle to 1 by another
// path than the fused pass, whatever a hidden-triangle test may have learnt of it before.
enum class between {
    nothing,
    func_greater,
    quad_mask_off,
    scissored_clear,
    clear_depth_below,
    clear_depth_above,
    read_depth,
    equal_lequal,
    equal_less,
    always_patch,
    stencil_patch,
    draw_pixels_patch,
    blit_patch,
    copy_pixels_patch,
    offset_in_front,
    depth_range_in_front,
    depth_clamp_in_front,
    frag_depth_in_front
};
struct depth_step {
    const char *name;
    between what;
    float quad_depth;  // window depths
    float mesh_depth;
    // The mesh drawn once before the step too, all hidden then: what the setup may have learnt
    // of the stored depths then must not outlive the step.
    bool hidden_first;
};
constexpr depth_step depth_steps[] = {
    {"behind, LESS", between::nothing, 0.25f, 0.5f, false},
    {"func GREATER for the mesh", between::func_greater, 0.25f, 0.5f, true},
    {"quad drawn with depth writes off", between::quad_mask_off, 0.25f, 0.5f, false},
    {"scissored depth clear to 1", between::scissored_clear, 0.25f, 0.5f, true},
    {"depth-only clear to 0.375", between::clear_depth_below, 0.25f, 0.5f, false},
    {"depth-only clear to 0.75", between::clear_depth_above, 0.25f, 0.5f, true},
    {"depth read back between", between::read_depth, 0.25f, 0.5f, false},
    {"same depth, LEQUAL", between::equal_lequal, 0.5f, 0.5f, true},
    {"same depth, LESS", between::equal_less, 0.5f, 0.5f, false},
    {"patch at depth 1 drawn with ALWAYS", between::always_patch, 0.25f, 0.5f, true},
    {"patch at depth 1 drawn with ALWAYS and the stencil test", between::stencil_patch, 0.25f, 0.5f, true},
    {"patch of depth 1 from glDrawPixels", between::draw_pixels_patch, 0.25f, 0.5f, true},
    {"patch of depth 1 blitted from a framebuffer object", between::blit_patch, 0.25f, 0.5f, true},
    {"patch of depth 1 copied by glCopyPixels from a framebuffer object", between::copy_pixels_patch, 0.25f, 0.5f, true},
    {"same depth, LESS, the mesh offset 4 units in front", between::offset_in_front, 0.25f, 0.25f, true},
    // The mesh's depth 0.5 through glDepthRange(0, 0.25) is 0.125: in front of the quad.
    {"glDepthRange(0, 0.25) for the mesh", between::depth_range_in_front, 0.25f, 0.5f, true},
    // Past the near plane (clip z -1.5), kept by depth clamping at window depth 0.
    {"the mesh before the near plane under GL_DEPTH_CLAMP", between::depth_clamp_in_front, 0.25f, -0.25f, false},
    // The mesh's plane lies behind the quad; its fragment shader puts every fragment at 0.
    {"gl_FragDepth 0 for the mesh", between::frag_depth_in_front, 0.25f, 0.5f, true},
};
constexpr int MW = 128;  // two tiles each way
constexpr int SX0 = 36, SY0 = 20, SX1 = 98, SY1 = 83;  // the scissored clear, not on cell edges

// Whether GL's depth test passes for the mesh at pixel (x, y) after the step.
bool mesh_passes(const depth_step &s, int x, int y) {
    float stored = s.quad_depth;
    switch (s.what) {
    case between::quad_mask_off: stored = 1.0f; break;
    case between::scissored_clear:
    case between::always_patch:
    case between::stencil_patch:
    case between::draw_pixels_patch:
    case between::blit_patch:
    case between::copy_pixels_patch:
        if (x >= SX0 && x < SX1 && y >= SY0 && y < SY1) stored = 1.0f;
        break;
    case between::clear_depth_below: stored = 0.375f; break;
    case between::clear_depth_above: stored = 0.75f; break;
    default: break;
    }
    if (s.what == between::func_greater) return s.mesh_depth > stored;
    if (s.what == between::equal_lequal) return s.mesh_depth <= stored;
    if (s.what == between::offset_in_front) return true;  // every depth format steps well below the stored one
    if (s.what == between::depth_range_in_front || s.what == between::depth_clamp_in_front || s.what == between::frag_depth_in_front)
        return true;
    return s.mesh_depth < stored;
}

// Triangles from a colour array, the same colour at every vertex (an interpolated input, as
// the setup's fast paths take it): window x, y in pixels and depth in [0, 1] as the identity
// transforms take them.
struct coloured_vertex {
    float pos[3], rgb[3];
};
void add_vertex(std::vector<coloured_vertex> &out, float x, float y, float depth, const float rgb[3]) {
    out.push_back({{2.0f * x / MW - 1.0f, 2.0f * y / MW - 1.0f, 2.0f * depth - 1.0f}, {rgb[0], rgb[1], rgb[2]}});
}
void draw_triangles(const e2e::gl_api &gl, const std::vector<coloured_vertex> &v) {
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, sizeof(coloured_vertex), v[0].pos);
    gl.ColorPointer(3, GL_FLOAT, sizeof(coloured_vertex), v[0].rgb);
    gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
}

// Raises the stored depth of the scissored clear's rectangle to 1 from a framebuffer object
// whose depth buffer (of the drawn one's format: df, or the window's 24-bit depth with stencil
// for 0) is cleared to 1, bound for reading: with glBlitFramebuffer, or (copy_pixels) with
// glCopyPixels of GL_DEPTH under GL_ALWAYS.
void copy_depth_patch(const e2e::gl_api &gl, GLenum df, bool copy_pixels) {
    GLint drawn = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    GLuint rb = 0, fb = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.GenFramebuffers(1, &fb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, df ? df : GLenum(GL_DEPTH24_STENCIL8), MW, MW);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, df ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    gl.DrawBuffer(GL_NONE);
    gl.ReadBuffer(GL_NONE);
    E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.Clear(GL_DEPTH_BUFFER_BIT);  // glClearDepth(1) holds
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawn));
    if (copy_pixels) {
        gl.DepthFunc(GL_ALWAYS);
        gl.WindowPos2i(SX0, SY0);
        gl.CopyPixels(SX0, SY0, SX1 - SX0, SY1 - SY0, GL_DEPTH);
        gl.DepthFunc(GL_LESS);
    } else {
        gl.BlitFramebuffer(SX0, SY0, SX1, SY1, SX0, SY0, SX1, SY1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(drawn));
    gl.DeleteFramebuffers(1, &fb);
    gl.DeleteRenderbuffers(1, &rb);
}

// A program for the fixed-function arrays of draw_triangles whose fragments all lie at depth 0.
constexpr const char *kFragDepthVertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; }\n";
constexpr const char *kFragDepthFragment = "#version 120\nvoid main() { gl_FragColor = gl_Color; gl_FragDepth = 0.0; }\n";

std::vector<uint8_t> draw_step(const e2e::gl_api &gl, const depth_step &s, GLenum df, GLuint frag_depth_program) {
    static const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
    gl.Disable(GL_SCISSOR_TEST);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    if (s.what == between::quad_mask_off) gl.DepthMask(GL_FALSE);
    std::vector<coloured_vertex> quad;
    constexpr float corners[6][2] = {{0, 0}, {MW, 0}, {MW, MW}, {0, 0}, {MW, MW}, {0, MW}};
    for (const auto &c : corners) add_vertex(quad, c[0], c[1], s.quad_depth, red);
    draw_triangles(gl, quad);
    gl.DepthMask(GL_TRUE);
    std::vector<coloured_vertex> mesh;
    for (int y = 0; y < MW; y += 4)
        for (int x = 0; x < MW; x += 4) {
            const float x0 = float(x), y0 = float(y), x1 = x0 + 4, y1 = y0 + 4, d = s.mesh_depth;
            add_vertex(mesh, x0, y0, d, green), add_vertex(mesh, x1, y0, d, green), add_vertex(mesh, x1, y1, d, green);
            add_vertex(mesh, x0, y0, d, green), add_vertex(mesh, x1, y1, d, green), add_vertex(mesh, x0, y1, d, green);
        }
    if (s.hidden_first) draw_triangles(gl, mesh);
    switch (s.what) {
    case between::func_greater: gl.DepthFunc(GL_GREATER); break;
    case between::scissored_clear:
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(SX0, SY0, SX1 - SX0, SY1 - SY0);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
        break;
    case between::clear_depth_below:
    case between::clear_depth_above:
        gl.ClearDepth(s.what == between::clear_depth_below ? 0.375 : 0.75);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        break;
    case between::read_depth: {
        std::vector<float> depths(MW * MW);
        gl.ReadPixels(0, 0, MW, MW, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        E2E_CHECK(fabsf(depths[MW * MW / 2 + 7] - s.quad_depth) < 1e-6f) << depths[MW * MW / 2 + 7];
        break;
    }
    case between::equal_lequal: gl.DepthFunc(GL_LEQUAL); break;
    case between::always_patch:
    case between::stencil_patch: {
        std::vector<coloured_vertex> patch;
        const float x0 = SX0, y0 = SY0, x1 = SX1, y1 = SY1;
        const float rect[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        for (const auto &c : rect) add_vertex(patch, c[0], c[1], 1.0f, red);
        gl.DepthFunc(GL_ALWAYS);
        if (s.what == between::stencil_patch) {
            gl.Enable(GL_STENCIL_TEST);
            gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
            gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        }
        draw_triangles(gl, patch);
        gl.Disable(GL_STENCIL_TEST);
        gl.DepthFunc(GL_LESS);
        break;
    }
    case between::draw_pixels_patch: {
        // The fragments take the raster colour: the mesh covers them all.
        const std::vector<float> ones(size_t(SX1 - SX0) * (SY1 - SY0), 1.0f);
        gl.DepthFunc(GL_ALWAYS);
        gl.WindowPos2i(SX0, SY0);
        gl.DrawPixels(SX1 - SX0, SY1 - SY0, GL_DEPTH_COMPONENT, GL_FLOAT, ones.data());
        gl.DepthFunc(GL_LESS);
        break;
    }
    case between::blit_patch:
    case between::copy_pixels_patch: copy_depth_patch(gl, df, s.what == between::copy_pixels_patch); break;
    case between::depth_clamp_in_front: gl.Enable(GL_DEPTH_CLAMP); break;
    case between::frag_depth_in_front: gl.UseProgram(frag_depth_program); break;
    case between::offset_in_front:
        gl.PolygonOffset(0.0f, -4.0f);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        break;
    case between::depth_range_in_front: gl.DepthRange(0.0, 0.25); break;
    default: break;
    }
    draw_triangles(gl, mesh);
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    gl.DepthRange(0.0, 1.0);
    gl.Disable(GL_DEPTH_CLAMP);
    gl.UseProgram(0);
    std::vector<uint8_t> px(MW * MW * 4);
    gl.ReadPixels(0, 0, MW, MW, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

E2E_CASE(hidden_triangles_follow_depth_changes_between_draws) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = MW, .height = MW});
    const e2e::gl_api &gl = c.gl;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    const GLuint frag_depth_program = c.program(kFragDepthVertex, kFragDepthFragment);
    E2E_REQUIRE(frag_depth_program != 0);
    e2e::for_window_and_depth_fbos(gl, MW, MW, [&](GLenum df) {
        for (const depth_step &s : depth_steps) {
            const std::vector<uint8_t> px = draw_step(gl, s, df, frag_depth_program);
            int wrong = 0, first = -1;
            for (int i = 0; i < MW * MW; ++i) {
                const bool green = mesh_passes(s, i % MW, i / MW);
                const uint8_t *p = &px[size_t(i) * 4];
                if (p[0] != (green ? 0 : 255) || p[1] != (green ? 255 : 0) || p[2] != 0) wrong += 1, first = first < 0 ? i : first;
            }
            E2E_CHECK_EQ(wrong, 0) << s.name << ", depth format " << df << ", first at " << first % MW << ", " << first / MW;
        }
    });
    gl.DeleteProgram(frag_depth_program);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// A strip of small cells (two triangles each, one list, drawn in order) behind a layer drawn
// first, which the setup may find hidden a run of consecutive triangles at a time: each row
// leaves one pixel of the layer out at an extreme pixel of a cell (a pixel no other cell
// covers), or draws one cell in front of the layer or at its depth. Whatever run the cell
// falls in, its pixels there show (green) and the layer (red) everywhere else.
enum class strip_change { hole_first_column, hole_last_column, hole_first_row, hole_last_row, cell_nearer, cell_level };
struct strip_step {
    const char *name;
    strip_change what;
    GLenum func;
};
constexpr strip_step strip_steps[] = {
    {"hole at a cell's first column", strip_change::hole_first_column, GL_LESS},
    {"hole at a cell's last column", strip_change::hole_last_column, GL_LESS},
    {"hole at a cell's first row", strip_change::hole_first_row, GL_LESS},
    {"hole at a cell's last row", strip_change::hole_last_row, GL_LEQUAL},
    {"one cell in front of the layer", strip_change::cell_nearer, GL_LESS},
    {"one cell at the layer's depth, LEQUAL", strip_change::cell_level, GL_LEQUAL},
};
// Cell c spans x from 16c + shift + 0.25 to 16c + shift + 4.75 and y from STRIP_Y + 0.25 to
// STRIP_Y + 4.75: the pixels whose centres lie inside, columns 16c + shift to 16c + shift + 4
// and rows STRIP_Y to STRIP_Y + 4, none on an edge, and no other cell within eight columns of
// them (the depths are read in groups of eight columns). The changed cell is one of the last
// four (eight triangles: a run, its first and last triangles among them); the shifts put the
// cells' first and last columns at every column of a group of eight.
constexpr int STRIP_CELLS = 8, STRIP_Y = 40, FIRST_CHANGED = 4, CHANGED = 4, PITCH = 16;
constexpr float LAYER_DEPTH = 0.25f, STRIP_DEPTH = 0.5f;

std::vector<uint8_t> draw_strip(const e2e::gl_api &gl, const strip_step &s, int shift, int cell, int &hx, int &hy) {
    static const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(s.func);
    hx = hy = -1;
    switch (s.what) {
    case strip_change::hole_first_column: hx = PITCH * cell + shift, hy = STRIP_Y + 2; break;
    case strip_change::hole_last_column: hx = PITCH * cell + shift + 4, hy = STRIP_Y + 2; break;
    case strip_change::hole_first_row: hx = PITCH * cell + shift + 2, hy = STRIP_Y; break;
    case strip_change::hole_last_row: hx = PITCH * cell + shift + 2, hy = STRIP_Y + 4; break;
    default: break;
    }
    // The layer: the window but the hole, in rectangles of two triangles.
    std::vector<coloured_vertex> layer;
    auto rect = [&](std::vector<coloured_vertex> &out, float x0, float y0, float x1, float y1, float d, const float rgb[3]) {
        add_vertex(out, x0, y0, d, rgb), add_vertex(out, x1, y0, d, rgb), add_vertex(out, x1, y1, d, rgb);
        add_vertex(out, x0, y0, d, rgb), add_vertex(out, x1, y1, d, rgb), add_vertex(out, x0, y1, d, rgb);
    };
    if (hx < 0) {
        rect(layer, 0, 0, MW, MW, LAYER_DEPTH, red);
    } else {
        const float x = float(hx), y = float(hy);
        rect(layer, 0, 0, MW, y, LAYER_DEPTH, red);
        rect(layer, 0, y + 1, MW, MW, LAYER_DEPTH, red);
        rect(layer, 0, y, x, y + 1, LAYER_DEPTH, red);
        rect(layer, x + 1, y, MW, y + 1, LAYER_DEPTH, red);
    }
    draw_triangles(gl, layer);
    std::vector<coloured_vertex> strip;
    for (int c = 0; c < STRIP_CELLS; ++c) {
        float d = STRIP_DEPTH;
        if (c == cell && s.what == strip_change::cell_nearer) d = LAYER_DEPTH / 2;
        if (c == cell && s.what == strip_change::cell_level) d = LAYER_DEPTH;
        const float x = float(PITCH * c + shift);
        rect(strip, x + 0.25f, STRIP_Y + 0.25f, x + 4.75f, STRIP_Y + 4.75f, d, green);
    }
    draw_triangles(gl, strip);
    std::vector<uint8_t> px(MW * MW * 4);
    gl.ReadPixels(0, 0, MW, MW, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

E2E_CASE(hidden_triangles_in_runs_keep_every_visible_pixel) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = MW, .height = MW});
    const e2e::gl_api &gl = c.gl;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    e2e::for_window_and_depth_fbos(gl, MW, MW, [&](GLenum df) {
        for (const strip_step &s : strip_steps)
            for (int shift = 0; shift < 8; ++shift)
                for (int cell = FIRST_CHANGED; cell < FIRST_CHANGED + CHANGED; ++cell) {
                    int hx, hy;
                    const std::vector<uint8_t> px = draw_strip(gl, s, shift, cell, hx, hy);
                    const bool whole_cell = s.what == strip_change::cell_nearer || s.what == strip_change::cell_level;
                    int wrong = 0, first = -1;
                    for (int i = 0; i < MW * MW; ++i) {
                        const int x = i % MW, y = i / MW;
                        const bool in_cell = x >= PITCH * cell + shift && x <= PITCH * cell + shift + 4 && y >= STRIP_Y && y <= STRIP_Y + 4;
                        const bool green = (x == hx && y == hy) || (whole_cell && in_cell);
                        const uint8_t *p = &px[size_t(i) * 4];
                        if (p[0] != (green ? 0 : 255) || p[1] != (green ? 255 : 0) || p[2] != 0) wrong += 1, first = first < 0 ? i : first;
                    }
                    E2E_CHECK_EQ(wrong, 0) << s.name << ", shift " << shift << ", cell " << cell << ", depth format " << df
                                           << ", first at " << first % MW << ", " << first / MW;
                }
    });
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
