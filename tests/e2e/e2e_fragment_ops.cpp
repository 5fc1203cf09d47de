// Per-fragment operations on the window and on framebuffer objects, on each context kind:
// blend equations and factors, logic operations, the alpha test. Expected values follow the
// GL formulas, computed per case from the stored destination.
#include <math.h>

#include <algorithm>
#include <string>

#include "e2e.h"

namespace {

// Red, green, blue, alpha in that order; factor() and expected_component() rely on index 3 being
// alpha.
struct rgba_f {
    float v[4];
};

// Gives the weight that blend factor f applies to component i, for source s, destination d and
// constant colour k. The colour factors read component i itself, so with i = 3 they yield alpha,
// and one function serves both the RGB and the alpha factors.
float factor(GLenum f, int i, const rgba_f &s, const rgba_f &d, const rgba_f &k) {
    const bool alpha = i == 3;
    switch (f) {
    case GL_ZERO: return 0;
    case GL_ONE: return 1;
    case GL_SRC_COLOR: return s.v[i];
    case GL_ONE_MINUS_SRC_COLOR: return 1 - s.v[i];
    case GL_DST_COLOR: return d.v[i];
    case GL_ONE_MINUS_DST_COLOR: return 1 - d.v[i];
    case GL_SRC_ALPHA: return s.v[3];
    case GL_ONE_MINUS_SRC_ALPHA: return 1 - s.v[3];
    case GL_DST_ALPHA: return d.v[3];
    case GL_ONE_MINUS_DST_ALPHA: return 1 - d.v[3];
    case GL_CONSTANT_COLOR: return k.v[i];
    case GL_ONE_MINUS_CONSTANT_COLOR: return 1 - k.v[i];
    case GL_CONSTANT_ALPHA: return k.v[3];
    case GL_ONE_MINUS_CONSTANT_ALPHA: return 1 - k.v[3];
    // The one factor that treats alpha apart: it is 1 there, and min(As, 1 - Ad) for the colours.
    // Source alpha 0.75 over destination alpha 0.5 gives about 0.5.
    case GL_SRC_ALPHA_SATURATE: return alpha ? 1 : std::min(s.v[3], 1 - d.v[3]);
    }
    // A factor without a case above yields NaN instead of a plausible weight, so a new factor in
    // kBlends needs a case here too.
    return NAN;
}

// One blend state with the colours to run through it. RGB and alpha have their own equation and
// factors, as in the glBlend...Separate calls.
struct blend_case {
    GLenum equation, equation_alpha, src, dst, src_alpha, dst_alpha;
    rgba_f source, destination;
    bool es11;  // in ES 1.1 (glBlendFunc alone, ADD only)
};

// Passed to glBlendColor and to factor(), so both sides use the same constant. Its four values
// differ, so a mixed-up channel changes the result.
const rgba_f kConst = {{0.25f, 0.5f, 0.75f, 0.4f}};

// Rows marked for ES 1.1 must repeat the RGB factors for alpha and use GL_FUNC_ADD, because
// glBlendFunc sets both at once. First row, red: source alpha 0.5 is held as 128/255 = 0.502, so 1
// x 0.502 + 0.2 x 0.498 = 0.602, which is 153.
const blend_case kBlends[] = {
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
     {{1, 0, 0, 0.5f}}, {{0.2f, 0.4f, 0.6f, 1}}, true},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE, GL_ONE, GL_ONE, {{0.5f, 0.5f, 0.5f, 0.25f}}, {{0.2f, 0.4f, 0.6f, 0.5f}}, true},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO, {{0.5f, 1, 0.25f, 1}}, {{0.8f, 0.4f, 0.6f, 0.5f}}, true},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_SRC_COLOR, {{0.5f, 1, 0.25f, 0.5f}}, {{0.8f, 0.4f, 0.6f, 1}}, true},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,
     {{1, 1, 0, 1}}, {{0, 0.4f, 1, 0.25f}}, true},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_SRC_ALPHA_SATURATE, GL_ONE, {{0.6f, 0.6f, 0.6f, 0.75f}},
     {{0.1f, 0.2f, 0.3f, 0.5f}}, true},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR,
     GL_ONE_MINUS_DST_COLOR, {{0.25f, 0.5f, 0.75f, 0.5f}}, {{0.5f, 0.25f, 1, 0}}, true},
    {GL_FUNC_SUBTRACT, GL_FUNC_SUBTRACT, GL_ONE, GL_ONE, GL_ONE, GL_ONE, {{0.5f, 0.1f, 0.9f, 0.5f}}, {{0.2f, 0.4f, 0.6f, 0.25f}}, false},
    {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE, GL_ONE, GL_ONE, {{0.5f, 0.1f, 0.9f, 0.5f}},
     {{0.2f, 0.4f, 0.6f, 1}}, false},
    {GL_MIN, GL_MAX, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, {{0.5f, 0.1f, 0.9f, 0.5f}}, {{0.2f, 0.4f, 0.6f, 0.25f}}, false},
    {GL_MAX, GL_MIN, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, {{0.5f, 0.1f, 0.9f, 0.5f}}, {{0.2f, 0.4f, 0.6f, 0.25f}}, false},
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA,
     GL_ONE_MINUS_CONSTANT_ALPHA, {{1, 1, 1, 1}}, {{0, 0, 0, 0}}, false},
    {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO, {{0.8f, 0.6f, 0.4f, 0.5f}},
     {{0.2f, 0.2f, 0.2f, 0.75f}}, false},
};

// The stored destination: what an 8-bit buffer keeps of the cleared value.
float stored(float v) { return roundf(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }

// Works out the byte that component i should hold after the blend: both colours are first rounded
// to 8 bits, then weighted by factor(), combined by the equation for RGB or alpha, clamped and
// rounded again.
int expected_component(const blend_case &b, int i) {
    rgba_f d = b.destination, s = b.source;
    for (float &v : d.v) v = stored(v);
    for (float &v : s.v) v = stored(v);
    const GLenum eq = i == 3 ? b.equation_alpha : b.equation;
    // Both factors are taken from the rounded colours, since the destination that GL reads back
    // has already lost its extra precision.
    const float fs = factor(i == 3 ? b.src_alpha : b.src, i, s, d, kConst);
    const float fd = factor(i == 3 ? b.dst_alpha : b.dst, i, s, d, kConst);
    float r = 0;
    switch (eq) {
    case GL_FUNC_ADD: r = s.v[i] * fs + d.v[i] * fd; break;
    case GL_FUNC_SUBTRACT: r = s.v[i] * fs - d.v[i] * fd; break;
    case GL_FUNC_REVERSE_SUBTRACT: r = d.v[i] * fd - s.v[i] * fs; break;
    // GL_MIN and GL_MAX ignore the factors. Their table rows set GL_ZERO, so an implementation
    // that did apply the factors would give 0 and fail.
    case GL_MIN: r = std::min(s.v[i], d.v[i]); break;
    case GL_MAX: r = std::max(s.v[i], d.v[i]); break;
    }
    // Sums and differences can leave the range: 0.5 + 0.6 = 1.1 becomes 255, and 0.1 - 0.4 = -0.3
    // becomes 0.
    return static_cast<int>(lroundf(std::clamp(r, 0.0f, 1.0f) * 255.0f));
}

// Runs the table against whichever framebuffer is bound, so the caller binds the target first. It
// must keep 8 bits per channel, alpha included, for stored() to describe it and for the
// destination-alpha rows to hold. The argument where only labels failures.
void run_blends(e2e::context &c, const char *where) {
    const e2e::gl_api &gl = c.gl;
    const bool es11 = c.options().kind == e2e::kind::es11;
    for (const blend_case &b : kBlends) {
        if (es11 && !b.es11) continue;
        gl.Disable(GL_BLEND);
        gl.ClearColor(b.destination.v[0], b.destination.v[1], b.destination.v[2], b.destination.v[3]);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_BLEND);
        // ES 1.1 itself has only glBlendFunc, so the equation stays at its default, GL_FUNC_ADD;
        // the skip above leaves just the rows that fit.
        if (es11) {
            gl.BlendFunc(b.src, b.dst);
        } else {
            gl.BlendEquationSeparate(b.equation, b.equation_alpha);
            gl.BlendFuncSeparate(b.src, b.dst, b.src_alpha, b.dst_alpha);
            gl.BlendColor(kConst.v[0], kConst.v[1], kConst.v[2], kConst.v[3]);
        }
        c.fill(b.source.v[0], b.source.v[1], b.source.v[2], b.source.v[3]);
        const int e[4] = {expected_component(b, 0), expected_component(b, 1), expected_component(b, 2),
                          expected_component(b, 3)};
        // One step of tolerance allows for an implementation that rounds at a different point of
        // the calculation.
        E2E_CHECK_PIXEL_NEAR(c, 3, 3, e[0], e[1], e[2], e[3], 1)
            << where << " " << e2e::kind_name(c.options().kind) << " eq " << e2e::hex(b.equation) << " src "
            << e2e::hex(b.src) << " dst " << e2e::hex(b.dst);
    }
    gl.Disable(GL_BLEND);
    // GL keeps an error until it is queried, so this single check covers the state calls of every
    // row.
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << where << " " << e2e::kind_name(c.options().kind);
}

}  // namespace

E2E_CASE(blending_on_the_window) {
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (c.ok()) run_blends(c, "window");
    }
}

E2E_CASE(blending_into_an_rgba8_framebuffer_object) {
    // ES 1.1 is left out because framebuffer objects are not part of its core.
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint rb = 0, fbo = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        // GL_RGBA8 matches the 8-bit rounding in stored(); another format would need other
        // expected values.
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        run_blends(c, "fbo");
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
    }
}

// Dual-source blending: the fragment shader's second colour for draw buffer 0 (index 1 at
// location 0, by layout qualifier or by glBindFragDataLocationIndexed) is the SRC1 factor.
// glBlendFunc(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR) over the cleared (0.2, 0.4, 0.6, 1.0)
// with s0 = (1, 0.5, 0.25, 1) and s1 = (0.5, 0.25, 1, 0.5):
//   red 1 x 0.5 + 0.2 x 0.5 = 0.6, green 0.5 x 0.25 + 0.4 x 0.75 = 0.425, blue 0.25 x 1 + 0.6 x 0 = 0.25,
//   alpha 1 x 0.5 + 1 x 0.5 = 1.
E2E_CASE(dual_source_blending_reads_the_second_colour_output) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint dual = 0;
    gl.GetIntegerv(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, &dual);
    // GL 3.3 guarantees at least one dual-source draw buffer, and the shader below writes its
    // second colour to buffer 0.
    E2E_REQUIRE(dual >= 1);
    const char *vs = "#version 330\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    // Shared by both rows: each row supplies its own declarations of c0 and c1, so only the way
    // the outputs get their index differs.
    const char *body = "void main() { c0 = vec4(1.0, 0.5, 0.25, 1.0); c1 = vec4(0.5, 0.25, 1.0, 0.5); }\n";
    struct row {
        const char *name, *outputs;
        bool bind;  // the locations come from glBindFragDataLocationIndexed
    };
    const row rows[] = {
        {"layout", "layout(location = 0, index = 0) out vec4 c0;\nlayout(location = 0, index = 1) out vec4 c1;\n", false},
        {"bound", "out vec4 c0;\nout vec4 c1;\n", true},
    };
    const e2e::window_quad quad(gl, 0);
    for (const row &r : rows) {
        const std::string fs = std::string("#version 330\n") + r.outputs + body;
        // Output bindings take effect when a program is linked, so they are made in this callback
        // and not after program() has returned.
        const GLuint prog = c.program(vs, nullptr, fs.c_str(), [&](GLuint p) {
            if (!r.bind) return;
            // The arguments are the program, the draw buffer and the index: both outputs go to
            // buffer 0, c0 as the first colour and c1 as the second.
            gl.BindFragDataLocationIndexed(p, 0, 0, "c0");
            gl.BindFragDataLocationIndexed(p, 0, 1, "c1");
        });
        E2E_CHECK(prog != 0) << r.name;
        if (prog == 0) continue;
        // Tests the link result separately from the drawing, so a wrong index can be told from a
        // wrong blend.
        E2E_CHECK_EQ(gl.GetFragDataIndex(prog, "c1"), 1) << r.name;
        gl.UseProgram(prog);
        gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.Disable(GL_BLEND);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.name;
        // 0.6 is 153, 0.425 is 108.4 and so 108, 0.25 is 63.75 and so 64, and alpha 1 is 255.
        E2E_CHECK_PIXEL_NEAR(c, 4, 4, 153, 108, 64, 255, 1) << r.name;
        // GL only marks a program for deletion while it is in use, so it is released first.
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
}

// Every logic operation on one destination and source byte pattern, per component.
E2E_CASE(logic_operations) {
    struct logic_case {
        GLenum op;
        // The operation modelled on one byte. The operators work on int, and the conversion back
        // to uint8_t keeps the low 8 bits: ~0x5A ends as 0xA5.
        uint8_t (*f)(uint8_t s, uint8_t d);
    };
    // With s = 0x3C and d = 0x5A, for example, GL_AND gives 0x18, GL_XOR 0x66 and GL_NOR 0x81.
    const logic_case ops[] = {
        {GL_CLEAR, [](uint8_t, uint8_t) -> uint8_t { return 0; }},
        {GL_AND, [](uint8_t s, uint8_t d) -> uint8_t { return s & d; }},
        {GL_AND_REVERSE, [](uint8_t s, uint8_t d) -> uint8_t { return s & ~d; }},
        {GL_COPY, [](uint8_t s, uint8_t) -> uint8_t { return s; }},
        {GL_AND_INVERTED, [](uint8_t s, uint8_t d) -> uint8_t { return ~s & d; }},
        {GL_NOOP, [](uint8_t, uint8_t d) -> uint8_t { return d; }},
        {GL_XOR, [](uint8_t s, uint8_t d) -> uint8_t { return s ^ d; }},
        {GL_OR, [](uint8_t s, uint8_t d) -> uint8_t { return s | d; }},
        {GL_NOR, [](uint8_t s, uint8_t d) -> uint8_t { return ~(s | d); }},
        {GL_EQUIV, [](uint8_t s, uint8_t d) -> uint8_t { return ~(s ^ d); }},
        {GL_INVERT, [](uint8_t, uint8_t d) -> uint8_t { return ~d; }},
        {GL_OR_REVERSE, [](uint8_t s, uint8_t d) -> uint8_t { return s | ~d; }},
        {GL_COPY_INVERTED, [](uint8_t s, uint8_t) -> uint8_t { return ~s; }},
        {GL_OR_INVERTED, [](uint8_t s, uint8_t d) -> uint8_t { return ~s | d; }},
        {GL_NAND, [](uint8_t s, uint8_t d) -> uint8_t { return ~(s & d); }},
        {GL_SET, [](uint8_t, uint8_t) -> uint8_t { return 0xFF; }},
    };
    // The red pair 0x3C and 0x5A contains all four combinations of a source and a destination bit,
    // so red alone tells the 16 operations apart. Keep that property if the bytes change.
    const uint8_t dst[4] = {0x5A, 0x0F, 0xF0, 0xFF}, src[4] = {0x3C, 0xAA, 0x55, 0x00};
    // ES 3.0 has no logic operations.
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        for (const logic_case &l : ops) {
            gl.Disable(GL_COLOR_LOGIC_OP);
            // Dividing a byte by 255 gives a float that converts back to the same byte, so the
            // buffer holds exactly the pattern in dst.
            gl.ClearColor(dst[0] / 255.0f, dst[1] / 255.0f, dst[2] / 255.0f, dst[3] / 255.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Enable(GL_COLOR_LOGIC_OP);
            gl.LogicOp(l.op);
            c.fill(src[0] / 255.0f, src[1] / 255.0f, src[2] / 255.0f, src[3] / 255.0f);
            // Compared without tolerance: the operations work on bits, so an input one step off
            // could change the result by far more than one.
            E2E_CHECK_PIXEL(c, 4, 4, l.f(src[0], dst[0]), l.f(src[1], dst[1]), l.f(src[2], dst[2]), l.f(src[3], dst[3]))
                << e2e::kind_name(k) << " op " << e2e::hex(l.op);
        }
        gl.Disable(GL_COLOR_LOGIC_OP);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// The alpha test of the fixed-function contexts: a fragment of alpha 0.5 against references
// below, at and above it.
E2E_CASE(alpha_test_functions) {
    struct alpha_case {
        GLenum func;
        bool below, equal, above;  // passes for a reference below, equal to, above 0.5
    };
    // GL compares the fragment's alpha with the reference, in that order. GL_LESS therefore passes
    // only for the reference above (0.5 < 0.75), and GL_GREATER only for the one below.
    const alpha_case funcs[] = {
        {GL_NEVER, false, false, false}, {GL_LESS, false, false, true},   {GL_EQUAL, false, true, false},
        {GL_LEQUAL, false, true, true},  {GL_GREATER, true, false, false}, {GL_NOTEQUAL, true, false, true},
        {GL_GEQUAL, true, true, false},  {GL_ALWAYS, true, true, true},
    };
    // The middle reference is the same expression as the alpha drawn below, so GL_EQUAL compares
    // like with like; a plain 0.5 is not equal to 128/255 = 0.50196.
    const float refs[3] = {0.25f, 128 / 255.0f, 0.75f};
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        for (const alpha_case &a : funcs) {
            // In the order of refs, so that r indexes both arrays.
            const bool pass[3] = {a.below, a.equal, a.above};
            for (int r = 0; r < 3; ++r) {
                gl.Disable(GL_ALPHA_TEST);
                // Transparent black differs from the drawn colour in green and alpha, so a
                // rejected fragment shows as the untouched clear value.
                gl.ClearColor(0, 0, 0, 0);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                gl.Enable(GL_ALPHA_TEST);
                // Function and reference are set again for each of the 24 combinations, and each
                // starts from a fresh clear, so a pass cannot be left over from the one before.
                gl.AlphaFunc(a.func, refs[r]);
                c.fill(0, 1, 0, 128 / 255.0f);
                if (pass[r]) E2E_CHECK_PIXEL(c, 4, 4, 0, 255, 0, 128) << e2e::kind_name(k) << " " << e2e::hex(a.func) << " ref " << r;
                else E2E_CHECK_PIXEL(c, 4, 4, 0, 0, 0, 0) << e2e::kind_name(k) << " " << e2e::hex(a.func) << " ref " << r;
            }
        }
        gl.Disable(GL_ALPHA_TEST);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}
