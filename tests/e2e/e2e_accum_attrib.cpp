// The accumulation buffer of a window whose pixel format has one (glClearAccum, glAccum with
// every operation, the colour mask on return) and glPushAttrib/glPopAttrib restoring the draw
// and read buffers, the program enables and the per-unit texture enables.
#include "e2e.h"

namespace {

struct accum_step {
    GLenum op;  // 0: clear the colour buffer to the colour; GL_NONE + 1: clear the accumulation buffer
    float value;
    float color[4];
};
constexpr GLenum CLEAR_COLOR = 0, CLEAR_ACCUM = 1;

struct accum_case {
    const char *name;
    accum_step steps[6];
    int steps_used;
    uint8_t expected[4];  // the colour buffer after the steps and a final GL_RETURN of 1
};

// Colours are exact in 8 bits and the accumulation buffer holds 15 fraction bits, so the
// results are within one step of the arithmetic.
const accum_case kAccumCases[] = {
    {"load", {{CLEAR_COLOR, 0, {0.5f, 0.25f, 1, 1}}, {GL_LOAD, 1.0f, {}}}, 2, {128, 64, 255, 255}},
    {"load scaled", {{CLEAR_COLOR, 0, {1, 1, 1, 1}}, {GL_LOAD, 0.5f, {}}}, 2, {127, 127, 127, 127}},
    {"accumulate two frames",
     {{CLEAR_ACCUM, 0, {0, 0, 0, 0}}, {CLEAR_COLOR, 0, {1, 0, 0, 1}}, {GL_ACCUM, 0.5f, {}},
      {CLEAR_COLOR, 0, {0, 0, 1, 1}}, {GL_ACCUM, 0.5f, {}}},
     5, {127, 0, 127, 255}},
    {"mult", {{CLEAR_COLOR, 0, {1, 0.5f, 0, 1}}, {GL_LOAD, 1.0f, {}}, {GL_MULT, 0.5f, {}}}, 3, {127, 64, 0, 127}},
    {"add", {{CLEAR_COLOR, 0, {0, 0.5f, 0, 0}}, {GL_LOAD, 1.0f, {}}, {GL_ADD, 0.25f, {}}}, 3, {64, 192, 64, 64}},
    {"clear value", {{CLEAR_ACCUM, 0, {0.5f, 0, 1, -1}}}, 1, {127, 0, 255, 0}},
};

void run_accum_step(const e2e::gl_api &gl, const accum_step &s) {
    if (s.op == CLEAR_COLOR) {
        gl.ClearColor(s.color[0], s.color[1], s.color[2], s.color[3]);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    } else if (s.op == CLEAR_ACCUM) {
        gl.ClearAccum(s.color[0], s.color[1], s.color[2], s.color[3]);
        gl.Clear(GL_ACCUM_BUFFER_BIT);
    } else {
        gl.Accum(s.op, s.value);
    }
}

}  // namespace

E2E_CASE(accumulation_buffer_runs_every_operation) {
    for (const accum_case &k : kAccumCases) {
        e2e::context c({.width = 16, .height = 16, .accum = 64});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLint bits[4] = {};
        gl.GetIntegerv(GL_ACCUM_RED_BITS, &bits[0]);
        gl.GetIntegerv(GL_ACCUM_ALPHA_BITS, &bits[3]);
        E2E_CHECK_EQ(bits[0], 16) << k.name;
        E2E_CHECK_EQ(bits[3], 16) << k.name;
        for (int i = 0; i < k.steps_used; ++i) run_accum_step(gl, k.steps[i]);
        gl.ClearColor(0.2f, 0.2f, 0.2f, 0.2f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Accum(GL_RETURN, 1.0f);
        E2E_CHECK_PIXEL_NEAR(c, 3, 3, k.expected[0], k.expected[1], k.expected[2], k.expected[3], 1) << k.name;
        E2E_CHECK_PIXEL_NEAR(c, 15, 15, k.expected[0], k.expected[1], k.expected[2], k.expected[3], 1) << k.name;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.name;
    }
}

// GL_RETURN writes only the channels the colour mask lets through, scaled by its value, and
// only inside the scissor box.
E2E_CASE(accumulation_return_keeps_masked_channels_and_the_scissor) {
    e2e::context c({.width = 16, .height = 16, .accum = 64});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.ClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Accum(GL_LOAD, 1.0f);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, 8, 16);
    gl.Accum(GL_RETURN, 2.0f);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    E2E_CHECK_PIXEL_NEAR(c, 2, 2, 255, 0, 255, 0, 1);
    E2E_CHECK_PIXEL(c, 12, 2, 0, 0, 0, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Rows keep their place: a frame with a red bottom half and a blue top half comes back so,
// and an operation inside a scissor box leaves the rows outside it alone.
E2E_CASE(accumulation_keeps_rows_in_place) {
    e2e::context c({.width = 16, .height = 16, .accum = 64});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, 16, 8);
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Scissor(0, 8, 16, 8);
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Accum(GL_LOAD, 1.0f);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 12, 16, 4);
    gl.Accum(GL_MULT, 0.0f);  // clears the top four rows only
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0, 1, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Accum(GL_RETURN, 1.0f);
    // An empty scissor box leaves nothing to do.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(4, 4, 0, 0);
    for (GLenum op : {GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT, GL_ADD}) gl.Accum(op, 0.5f);
    gl.Clear(GL_ACCUM_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    E2E_CHECK_PIXEL(c, 3, 2, 255, 0, 0, 255);
    E2E_CHECK_PIXEL(c, 3, 9, 0, 0, 255, 255);
    E2E_CHECK_PIXEL(c, 3, 14, 0, 0, 0, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The accumulation buffer follows the window's size.
E2E_CASE(accumulation_buffer_grows_with_the_window) {
    e2e::context c({.width = 16, .height = 16, .accum = 64});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    c.win().resize(24, 20);
    gl.Viewport(0, 0, 24, 20);
    gl.Color4f(1, 0, 0, 1);
    gl.Rectf(-1, -1, 1, 1);  // drawn, not cleared: covers the new area
    gl.Accum(GL_LOAD, 0.5f);
    gl.Color4f(0, 0, 1, 1);
    gl.Rectf(-1, -1, 1, 1);
    gl.Accum(GL_RETURN, 1.0f);
    E2E_CHECK_PIXEL_NEAR(c, 23, 19, 127, 0, 0, 127, 1);
    E2E_CHECK_PIXEL_NEAR(c, 2, 2, 127, 0, 0, 127, 1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A format without accumulation bits: glAccum is an invalid operation and changes nothing;
// glClearAccum stores its clamped value all the same.
E2E_CASE(accumulation_without_a_buffer_and_bad_operations) {
    {
        e2e::context c({.width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLint bits = -1;
        gl.GetIntegerv(GL_ACCUM_RED_BITS, &bits);
        E2E_CHECK_EQ(bits, 0);
        gl.ClearColor(0, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Accum(GL_RETURN, 1.0f);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
        E2E_CHECK_PIXEL(c, 4, 4, 0, 255, 0, 255);
        gl.ClearAccum(2.0f, -3.0f, 0.5f, 0.0f);
        GLfloat v[4] = {};
        gl.GetFloatv(GL_ACCUM_CLEAR_VALUE, v);
        E2E_CHECK_EQ(v[0], 1.0f);
        E2E_CHECK_EQ(v[1], -1.0f);
        E2E_CHECK_EQ(v[2], 0.5f);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
    e2e::context c({.width = 16, .height = 16, .accum = 64});
    E2E_REQUIRE(c.ok());
    c.gl.Accum(GL_ADD + 1, 1.0f);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
}

// Accumulation needs the read and the draw framebuffer to be the window's.
E2E_CASE(accumulation_with_a_framebuffer_object_bound) {
    e2e::context c({.width = 16, .height = 16, .accum = 64});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint fbo = 0, rb = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    gl.Accum(GL_LOAD, 1.0f);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.Accum(GL_LOAD, 1.0f);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &rb);
}

// GL_COLOR_BUFFER_BIT brings back a single draw buffer and a list of them.
E2E_CASE(pop_attrib_restores_draw_buffers) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint value = 0;
    gl.DrawBuffer(GL_FRONT);
    gl.PushAttrib(GL_COLOR_BUFFER_BIT);
    gl.DrawBuffer(GL_BACK);
    gl.PopAttrib();
    gl.GetIntegerv(GL_DRAW_BUFFER, &value);
    E2E_CHECK_EQ(value, GL_FRONT);

    GLuint fbo = 0, rbs[2] = {};
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(2, rbs);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (int i = 0; i < 2; ++i) {
        gl.BindRenderbuffer(GL_RENDERBUFFER, rbs[i]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, rbs[i]);
    }
    const GLenum both[2] = {GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT0};
    gl.DrawBuffers(2, both);
    gl.PushAttrib(GL_COLOR_BUFFER_BIT);
    gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
    gl.GetIntegerv(GL_DRAW_BUFFER1, &value);
    E2E_CHECK_EQ(value, GL_NONE);
    gl.PopAttrib();
    gl.GetIntegerv(GL_DRAW_BUFFER0, &value);
    E2E_CHECK_EQ(value, GL_COLOR_ATTACHMENT1);
    gl.GetIntegerv(GL_DRAW_BUFFER1, &value);
    E2E_CHECK_EQ(value, GL_COLOR_ATTACHMENT0);
    // The restored list is drawn to: a clear reaches both attachments.
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    for (GLenum a : {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}) {
        gl.ReadBuffer(a);
        E2E_CHECK_PIXEL(c, 5, 5, 0, 0, 255, 255) << a;
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(2, rbs);
}

// GL_PIXEL_MODE_BIT carries the read buffer: after glReadBuffer(GL_FRONT) the pop selects the
// back buffer of the double-buffered window again, and glReadPixels reads it; on a framebuffer
// object the pop brings back the attachment read at the push.
E2E_CASE(pop_attrib_restores_the_read_buffer) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.DrawBuffer(GL_FRONT);
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawBuffer(GL_BACK);
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    GLint value = 0;
    gl.GetIntegerv(GL_READ_BUFFER, &value);
    E2E_CHECK_EQ(value, GL_BACK);
    const auto read_pixel = [&gl](uint8_t out[4]) { gl.ReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out); };
    uint8_t px[4] = {};
    gl.PushAttrib(GL_PIXEL_MODE_BIT);
    gl.ReadBuffer(GL_FRONT);
    read_pixel(px);
    E2E_CHECK(px[0] == 255 && px[2] == 0) << "front before the pop";
    gl.PopAttrib();
    gl.GetIntegerv(GL_READ_BUFFER, &value);
    E2E_CHECK_EQ(value, GL_BACK);
    read_pixel(px);
    E2E_CHECK(px[0] == 0 && px[2] == 255) << "back after the pop";

    GLuint fbo = 0, rbs[2] = {};
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(2, rbs);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (int i = 0; i < 2; ++i) {
        gl.BindRenderbuffer(GL_RENDERBUFFER, rbs[i]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, rbs[i]);
    }
    gl.ReadBuffer(GL_COLOR_ATTACHMENT1);
    gl.PushAttrib(GL_PIXEL_MODE_BIT);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.PopAttrib();
    gl.GetIntegerv(GL_READ_BUFFER, &value);
    E2E_CHECK_EQ(value, GL_COLOR_ATTACHMENT1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(2, rbs);
    // The window's read buffer stayed the back buffer throughout.
    gl.GetIntegerv(GL_READ_BUFFER, &value);
    E2E_CHECK_EQ(value, GL_BACK);
}

namespace {

struct enable_case {
    GLenum cap;
    GLuint unit;  // the unit active while it is switched
};
const enable_case kEnableCases[] = {
    {GL_TEXTURE_1D, 0},         {GL_TEXTURE_2D, 1},         {GL_TEXTURE_3D, 2},
    {GL_TEXTURE_CUBE_MAP, 3},   {GL_TEXTURE_RECTANGLE, 1},  {GL_TEXTURE_GEN_S, 2},
    {GL_TEXTURE_GEN_Q, 0},      {GL_VERTEX_PROGRAM_ARB, 0}, {GL_FRAGMENT_PROGRAM_ARB, 0},
    {GL_PROGRAM_POINT_SIZE, 0}, {GL_VERTEX_PROGRAM_TWO_SIDE, 0}, {GL_MAP1_VERTEX_3, 0},
    {GL_MAP2_TEXTURE_COORD_2, 0}, {GL_AUTO_NORMAL, 0},
};

}  // namespace

// GL_ENABLE_BIT brings back each enable both ways (set at push and cleared after, and the
// reverse) on its own unit, and leaves the active unit as it was.
E2E_CASE(pop_attrib_restores_program_evaluator_and_texture_unit_enables) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    for (const enable_case &k : kEnableCases) {
        for (bool on_at_push : {true, false}) {
            gl.ActiveTexture(GL_TEXTURE0 + k.unit);
            if (on_at_push) gl.Enable(k.cap);
            else gl.Disable(k.cap);
            gl.ActiveTexture(GL_TEXTURE0 + 5);
            gl.PushAttrib(GL_ENABLE_BIT);
            gl.ActiveTexture(GL_TEXTURE0 + k.unit);
            if (on_at_push) gl.Disable(k.cap);
            else gl.Enable(k.cap);
            gl.ActiveTexture(GL_TEXTURE0 + 6);
            gl.PopAttrib();
            GLint active = 0;
            gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
            E2E_CHECK_EQ(active, static_cast<GLint>(GL_TEXTURE0 + 6)) << k.cap;
            gl.ActiveTexture(GL_TEXTURE0 + k.unit);
            E2E_CHECK_EQ(gl.IsEnabled(k.cap) != GL_FALSE, on_at_push) << std::hex << k.cap << " unit " << k.unit;
            // The other units keep their own state.
            gl.ActiveTexture(GL_TEXTURE0 + (k.unit + 1) % 4);
            if (k.cap != GL_VERTEX_PROGRAM_ARB && k.cap != GL_FRAGMENT_PROGRAM_ARB && k.cap != GL_PROGRAM_POINT_SIZE &&
                k.cap != GL_VERTEX_PROGRAM_TWO_SIDE && k.cap != GL_MAP1_VERTEX_3 && k.cap != GL_MAP2_TEXTURE_COORD_2 &&
                k.cap != GL_AUTO_NORMAL) {
                E2E_CHECK(!gl.IsEnabled(k.cap)) << std::hex << k.cap;
            }
            gl.ActiveTexture(GL_TEXTURE0 + k.unit);
            gl.Disable(k.cap);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << std::hex << k.cap;
    }
}

// A texture enable brought back by glPopAttrib takes part in the next draw.
E2E_CASE(pop_attrib_texture_enable_reaches_drawing) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const uint8_t texel[4] = {0, 0, 255, 255};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.PushAttrib(GL_ENABLE_BIT);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.Disable(GL_TEXTURE_2D);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Color4f(1, 0, 0, 1);
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255);
    gl.PopAttrib();
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 255, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteTextures(1, &tex);
}
