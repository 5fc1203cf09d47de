// The window's depth and stencil buffers as programs use them: the depth functions and the
// depth write mask, the stencil functions, operations, masks and two-sided stencil, and depth,
// stencil and depth-stencil glReadPixels, glDrawPixels and glCopyPixels on the window and on a
// framebuffer object.
#include <math.h>
#include <stdint.h>

#include <string>

#include "e2e.h"

namespace {

constexpr int kSize = 16;

// A quad over the whole window at NDC depth z (window depth (z + 1) / 2), counter-clockwise
// (front-facing) unless clockwise is set, over the columns [x0, x1) of NDC.
void quad(const e2e::gl_api &gl, float z, float x0 = -1, float x1 = 1, bool clockwise = false) {
    gl.Begin(GL_QUADS);
    if (!clockwise) {
        gl.Vertex3f(x0, -1, z), gl.Vertex3f(x1, -1, z), gl.Vertex3f(x1, 1, z), gl.Vertex3f(x0, 1, z);
    } else {
        gl.Vertex3f(x0, -1, z), gl.Vertex3f(x0, 1, z), gl.Vertex3f(x1, 1, z), gl.Vertex3f(x1, -1, z);
    }
    gl.End();
}

float read_depth(const e2e::gl_api &gl, int x, int y) {
    float d = -1;
    gl.ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

int read_stencil(const e2e::gl_api &gl, int x, int y) {
    GLubyte s = 0x99;
    gl.ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    return s;
}

// One unit of a 24-bit depth buffer, with room for rounding.
constexpr float DEPTH_EPS = 2.0f / 16777215.0f;

// Black colour, the given depth and stencil everywhere.
void clear_all(const e2e::gl_api &gl, double depth, int stencil) {
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(depth);
    gl.ClearStencil(stencil);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

struct depth_row {
    GLenum func;
    bool passes[3];  // a fragment nearer than, as near as, farther than the stored 0.5
};
constexpr depth_row kDepthFuncs[] = {
    {GL_NEVER, {false, false, false}},  {GL_LESS, {true, false, false}},   {GL_EQUAL, {false, true, false}},
    {GL_LEQUAL, {true, true, false}},   {GL_GREATER, {false, false, true}}, {GL_NOTEQUAL, {true, false, true}},
    {GL_GEQUAL, {false, true, true}},   {GL_ALWAYS, {true, true, true}},
};
constexpr float kFragmentZ[3] = {-0.5f, 0.0f, 0.5f};  // window depths 0.25, 0.5, 0.75

}  // namespace

// Each depth function against a stored 0.5 with fragments nearer, equal and farther; with the
// depth write mask on a passing fragment stores its depth, with it off nothing changes.
E2E_CASE(depth_functions_and_mask_on_the_window) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint bits = 0;
    gl.GetIntegerv(GL_DEPTH_BITS, &bits);
    E2E_CHECK_EQ(bits, 24);
    gl.Enable(GL_DEPTH_TEST);
    for (bool mask : {true, false}) {
        for (const depth_row &r : kDepthFuncs) {
            for (int i = 0; i < 3; ++i) {
                // The stored 0.5 comes from a fragment, as in a second pass over the same
                // geometry (a cleared 0.5 rounds where a fragment's depth truncates).
                gl.DepthMask(GL_TRUE);
                clear_all(gl, 1.0, 0);
                gl.DepthFunc(GL_ALWAYS);
                gl.Color3f(0, 0, 0);
                quad(gl, 0.0f);
                gl.DepthFunc(r.func);
                gl.DepthMask(mask ? GL_TRUE : GL_FALSE);
                gl.Color3f(1, 0, 0);
                quad(gl, kFragmentZ[i]);
                const std::string what = "func " + e2e::hex(r.func) + " fragment " + std::to_string(i) +
                                         (mask ? " mask on" : " mask off");
                E2E_CHECK_PIXEL(c, 7, 7, r.passes[i] ? 255 : 0, 0, 0, 255) << what;
                const float expected = r.passes[i] && mask ? (kFragmentZ[i] + 1) / 2 : 0.5f;
                E2E_CHECK(fabsf(read_depth(gl, 7, 7) - expected) <= DEPTH_EPS) << what << ": " << read_depth(gl, 7, 7);
            }
        }
    }
    // glClear leaves the depth buffer alone while the mask is off.
    gl.DepthMask(GL_TRUE);
    clear_all(gl, 0.5, 0);
    gl.DepthMask(GL_FALSE);
    gl.ClearDepth(1.0);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    E2E_CHECK(fabsf(read_depth(gl, 0, 0) - 0.5f) <= DEPTH_EPS) << read_depth(gl, 0, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

struct stencil_func_row {
    GLenum func;
    bool passes[3];  // reference 0x20, 0x40, 0x60 against the stored 0x40
};
constexpr stencil_func_row kStencilFuncs[] = {
    {GL_NEVER, {false, false, false}},  {GL_LESS, {true, false, false}},   {GL_EQUAL, {false, true, false}},
    {GL_LEQUAL, {true, true, false}},   {GL_GREATER, {false, false, true}}, {GL_NOTEQUAL, {true, false, true}},
    {GL_GEQUAL, {false, true, true}},   {GL_ALWAYS, {true, true, true}},
};
constexpr int kStencilRefs[3] = {0x20, 0x40, 0x60};

struct stencil_op_row {
    GLenum op;
    int stored, ref, result;
};
// Saturating and wrapping at both ends.
constexpr stencil_op_row kStencilOps[] = {
    {GL_KEEP, 0x40, 0x07, 0x40},      {GL_ZERO, 0x40, 0x07, 0x00},      {GL_REPLACE, 0x40, 0x07, 0x07},
    {GL_INCR, 0x40, 0, 0x41},         {GL_INCR, 0xFF, 0, 0xFF},         {GL_DECR, 0x40, 0, 0x3F},
    {GL_DECR, 0x00, 0, 0x00},         {GL_INVERT, 0x40, 0, 0xBF},       {GL_INCR_WRAP, 0xFF, 0, 0x00},
    {GL_INCR_WRAP, 0x40, 0, 0x41},    {GL_DECR_WRAP, 0x00, 0, 0xFF},    {GL_DECR_WRAP, 0x40, 0, 0x3F},
};

// Where the operation applies: the stencil test fails, the depth test fails, both pass.
enum class stencil_path { sfail, dpfail, dppass };

}  // namespace

// Each stencil function with three references against a stored value, and the value mask
// that compares only some bits.
E2E_CASE(stencil_functions_on_the_window) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint bits = 0;
    gl.GetIntegerv(GL_STENCIL_BITS, &bits);
    E2E_CHECK_EQ(bits, 8);
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl.Color3f(1, 0, 0);
    for (const stencil_func_row &r : kStencilFuncs) {
        for (int i = 0; i < 3; ++i) {
            clear_all(gl, 1.0, 0x40);
            gl.StencilFunc(r.func, kStencilRefs[i], 0xFF);
            quad(gl, 0);
            E2E_CHECK_PIXEL(c, 3, 3, r.passes[i] ? 255 : 0, 0, 0, 255)
                << "func " << e2e::hex(r.func) << " ref " << e2e::hex(kStencilRefs[i]);
        }
    }
    // The value mask: only the low four bits take part.
    struct masked {
        int stored, ref;
        bool passes;
    };
    for (const masked m : {masked{0x43, 0x13, true}, masked{0x43, 0x14, false}}) {
        clear_all(gl, 1.0, m.stored);
        gl.StencilFunc(GL_EQUAL, m.ref, 0x0F);
        quad(gl, 0);
        E2E_CHECK_PIXEL(c, 3, 3, m.passes ? 255 : 0, 0, 0, 255) << "stored " << e2e::hex(m.stored) << " ref " << e2e::hex(m.ref);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Every operation on each of its three paths; the other two paths keep the value.
E2E_CASE(stencil_operations_saturate_and_wrap_on_the_window) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Enable(GL_STENCIL_TEST);
    gl.Enable(GL_DEPTH_TEST);
    for (stencil_path path : {stencil_path::sfail, stencil_path::dpfail, stencil_path::dppass}) {
        for (const stencil_op_row &r : kStencilOps) {
            clear_all(gl, 1.0, r.stored);
            gl.StencilFunc(path == stencil_path::sfail ? GL_NEVER : GL_ALWAYS, r.ref, 0xFF);
            gl.DepthFunc(path == stencil_path::dpfail ? GL_NEVER : GL_ALWAYS);
            gl.StencilOp(path == stencil_path::sfail ? r.op : GL_KEEP, path == stencil_path::dpfail ? r.op : GL_KEEP,
                         path == stencil_path::dppass ? r.op : GL_KEEP);
            quad(gl, 0);
            E2E_CHECK_EQ(read_stencil(gl, 5, 5), r.result)
                << "path " << static_cast<int>(path) << " op " << e2e::hex(r.op) << " on " << e2e::hex(r.stored);
        }
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The write mask limits drawn replacements and clears to its bits.
E2E_CASE(stencil_write_mask_on_the_window) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    clear_all(gl, 1.0, 0x30);
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFunc(GL_ALWAYS, 0xFF, 0xFF);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    gl.StencilMask(0x0F);
    quad(gl, 0);
    E2E_CHECK_EQ(read_stencil(gl, 1, 1), 0x3F);
    gl.ClearStencil(0x00);
    gl.StencilMask(0xF0);
    gl.Clear(GL_STENCIL_BUFFER_BIT);
    E2E_CHECK_EQ(read_stencil(gl, 1, 1), 0x0F);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Front faces (left half, counter-clockwise) and back faces (right half, clockwise) take their
// own function, operations and write mask.
E2E_CASE(two_sided_stencil_on_the_window) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    clear_all(gl, 1.0, 0x10);
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0, 0xFF);
    gl.StencilFuncSeparate(GL_BACK, GL_EQUAL, 0x10, 0xFF);
    gl.StencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR);
    gl.StencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR);
    gl.Color3f(0, 1, 0);
    quad(gl, 0, -1, 0, false);
    quad(gl, 0, 0, 1, true);
    E2E_CHECK_EQ(read_stencil(gl, 2, 8), 0x11);
    E2E_CHECK_EQ(read_stencil(gl, 13, 8), 0x0F);
    E2E_CHECK_PIXEL(c, 13, 8, 0, 255, 0, 255);
    // The back function now fails (the stored value is 0x0F) and the front write mask keeps
    // the low bit: the back half stays, the front half's 0x11 + 1 keeps its bit 0 (0x13).
    gl.StencilMaskSeparate(GL_FRONT, 0xFE);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color3f(0, 0, 1);
    quad(gl, 0, -1, 0, false);
    quad(gl, 0, 0, 1, true);
    E2E_CHECK_EQ(read_stencil(gl, 2, 8), 0x13);
    E2E_CHECK_EQ(read_stencil(gl, 13, 8), 0x0F);
    E2E_CHECK_PIXEL(c, 2, 8, 0, 0, 255, 255);
    E2E_CHECK_PIXEL(c, 13, 8, 0, 0, 0, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// The window itself, or a framebuffer object with RGBA8 colour and a DEPTH24_STENCIL8
// renderbuffer of the window's size, bound for drawing and reading.
struct fbo_target {
    GLuint fb = 0, rb[2] = {};
    fbo_target(const e2e::gl_api &gl, bool use_fbo) {
        if (!use_fbo) return;
        gl.GenRenderbuffers(2, rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    }
};

constexpr uint32_t depth24(float d) { return static_cast<uint32_t>(d * 16777215.0f + 0.5f); }

}  // namespace

// Depth, stencil and packed depth-stencil values read back in the client types programs use,
// on the window and on a framebuffer object.
E2E_CASE(depth_and_stencil_read_pixels_on_window_and_fbo) {
    for (bool use_fbo : {false, true}) {
        e2e::context c({.width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        fbo_target target(gl, use_fbo);
        const char *where = use_fbo ? "fbo" : "window";
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << where;
        clear_all(gl, 0.25, 0x5A);
        // The right half holds depth 0.75 and stencil 0xA5.
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_ALWAYS);
        gl.Enable(GL_STENCIL_TEST);
        gl.StencilFunc(GL_ALWAYS, 0xA5, 0xFF);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        quad(gl, 0.5f, 0, 1);
        gl.Disable(GL_STENCIL_TEST);
        gl.Disable(GL_DEPTH_TEST);

        float depth[2] = {-1, -1};
        gl.ReadPixels(7, 4, 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
        E2E_CHECK(fabsf(depth[0] - 0.25f) <= DEPTH_EPS && fabsf(depth[1] - 0.75f) <= DEPTH_EPS)
            << where << ": " << depth[0] << " " << depth[1];
        GLuint depth_uint[2] = {};
        gl.ReadPixels(7, 4, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth_uint);
        E2E_CHECK(depth_uint[0] >> 8 == depth24(0.25f) || depth_uint[0] >> 8 == depth24(0.25f) - 1)
            << where << ": " << e2e::hex(depth_uint[0]);
        GLushort depth_short[2] = {};
        gl.ReadPixels(7, 4, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depth_short);
        E2E_CHECK(depth_short[1] >= 0xBFFE && depth_short[1] <= 0xC000) << where << ": " << e2e::hex(depth_short[1]);
        GLubyte stencil[2] = {};
        gl.ReadPixels(7, 4, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
        E2E_CHECK_EQ(int{stencil[0]}, 0x5A) << where;
        E2E_CHECK_EQ(int{stencil[1]}, 0xA5) << where;
        GLuint packed[2] = {};
        gl.ReadPixels(7, 4, 2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed);
        E2E_CHECK_EQ(packed[0] & 0xFF, 0x5Au) << where;
        E2E_CHECK_EQ(packed[1] & 0xFF, 0xA5u) << where;
        E2E_CHECK(packed[0] >> 8 == depth24(0.25f) || packed[0] >> 8 == depth24(0.25f) - 1)
            << where << ": " << e2e::hex(packed[0]);
        E2E_CHECK(packed[1] >> 8 == depth24(0.75f) || packed[1] >> 8 == depth24(0.75f) - 1)
            << where << ": " << e2e::hex(packed[1]);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << where;
    }
}

// glDrawPixels writes depth (through the depth test), stencil and packed depth-stencil at the
// raster position; glCopyPixels copies each kind from one place to another.
E2E_CASE(depth_and_stencil_draw_and_copy_pixels_on_window_and_fbo) {
    for (bool use_fbo : {false, true}) {
        e2e::context c({.width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        fbo_target target(gl, use_fbo);
        const char *where = use_fbo ? "fbo" : "window";
        clear_all(gl, 1.0, 0);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_ALWAYS);

        float depth[4];
        for (float &d : depth) d = 0.375f;
        gl.Color3f(0, 0, 1);  // the raster colour of the depth fragments
        gl.WindowPos2i(2, 2);
        gl.DrawPixels(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
        E2E_CHECK(fabsf(read_depth(gl, 3, 3) - 0.375f) <= DEPTH_EPS) << where << ": " << read_depth(gl, 3, 3);
        E2E_CHECK(fabsf(read_depth(gl, 4, 4) - 1.0f) <= DEPTH_EPS) << where;

        const GLubyte stencil[4] = {0x11, 0x22, 0x33, 0x44};
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.WindowPos2i(6, 2);
        gl.DrawPixels(2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
        E2E_CHECK_EQ(read_stencil(gl, 6, 2), 0x11) << where;
        E2E_CHECK_EQ(read_stencil(gl, 7, 3), 0x44) << where;

        const GLuint packed[4] = {depth24(0.625f) << 8 | 0x77, depth24(0.625f) << 8 | 0x77, depth24(0.625f) << 8 | 0x77,
                                  depth24(0.625f) << 8 | 0x88};
        gl.WindowPos2i(10, 2);
        gl.DrawPixels(2, 2, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed);
        E2E_CHECK(fabsf(read_depth(gl, 10, 2) - 0.625f) <= DEPTH_EPS) << where << ": " << read_depth(gl, 10, 2);
        E2E_CHECK_EQ(read_stencil(gl, 10, 2), 0x77) << where;
        E2E_CHECK_EQ(read_stencil(gl, 11, 3), 0x88) << where;

        // Copies to the row above: (2, 2) -> (2, 8) and so on.
        gl.WindowPos2i(2, 8);
        gl.CopyPixels(2, 2, 2, 2, GL_DEPTH);
        E2E_CHECK(fabsf(read_depth(gl, 3, 9) - 0.375f) <= DEPTH_EPS) << where << ": " << read_depth(gl, 3, 9);
        gl.WindowPos2i(6, 8);
        gl.CopyPixels(6, 2, 2, 2, GL_STENCIL);
        E2E_CHECK_EQ(read_stencil(gl, 6, 8), 0x11) << where;
        E2E_CHECK_EQ(read_stencil(gl, 7, 9), 0x44) << where;
        gl.WindowPos2i(10, 8);
        gl.CopyPixels(10, 2, 2, 2, GL_DEPTH_STENCIL);
        E2E_CHECK(fabsf(read_depth(gl, 11, 9) - 0.625f) <= DEPTH_EPS) << where << ": " << read_depth(gl, 11, 9);
        E2E_CHECK_EQ(read_stencil(gl, 11, 9), 0x88) << where;
        // Depth scale and bias apply to copied depth once, clamped to [0, 1]: 0.375 x 2 - 0.25 =
        // 0.5, and 0.375 - 0.5 is clamped to 0. They apply to read depth too, so they are reset
        // before each read.
        const struct {
            float scale, bias, expected;
        } transfers[] = {{2.0f, -0.25f, 0.5f}, {1.0f, -0.5f, 0.0f}, {0.5f, 0.75f, 0.9375f}};
        for (int i = 0; i < 3; ++i) {
            gl.PixelTransferf(GL_DEPTH_SCALE, transfers[i].scale);
            gl.PixelTransferf(GL_DEPTH_BIAS, transfers[i].bias);
            gl.WindowPos2i(2 + 4 * i, 12);
            gl.CopyPixels(2, 2, 2, 2, GL_DEPTH);
            gl.PixelTransferf(GL_DEPTH_SCALE, 1.0f);
            gl.PixelTransferf(GL_DEPTH_BIAS, 0.0f);
            E2E_CHECK(fabsf(read_depth(gl, 3 + 4 * i, 13) - transfers[i].expected) <= DEPTH_EPS)
                << where << " scale " << transfers[i].scale << " bias " << transfers[i].bias << ": "
                << read_depth(gl, 3 + 4 * i, 13);
        }
        // Depth pixels are fragments of the raster colour; stencil pixels write no colour.
        E2E_CHECK_PIXEL(c, 3, 3, 0, 0, 255, 255) << where;
        E2E_CHECK_PIXEL(c, 6, 2, 0, 0, 0, 255) << where;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << where;
    }
}
