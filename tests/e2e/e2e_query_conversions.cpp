// State queries as GL converts them: unsigned stencil masks through every glGet form,
// normalised colours and depths through glGetIntegerv and glGetInteger64v, the channel sizes
// of renderbuffers, and the error rules of framebuffer attachment queries on ES 3.0.
#include <stdint.h>

#include <string>

#include "e2e.h"

namespace {

// v x (2^31 - 1) for the colours and depths below, whose products lie less than half a unit
// above an integer (so truncating and rounding agree): 0.75 -> 1610612735.25,
// 0.875 -> 1879048191.125.
constexpr GLint64 k075 = 1610612735, k0875 = 1879048191, kOne = 2147483647;

}  // namespace

// A stencil mask is unsigned: all ones reads 4294967295 as a 64-bit integer and a double, the
// nearest float (2^32) as a float, and the nearest int (2^31 - 1) as an int.
E2E_CASE(stencil_masks_convert_as_unsigned_values) {
    // One row per state: pname picks both the setter and the value read back, and mask is the
    // value set.
    struct mask_case {
        GLenum pname;
        bool back;  // a back-face state (not on ES 1.1)
        GLuint mask;
    };
    // The large masks exceed a signed int, so a conversion through GLint would show up as a
    // negative number. The last row, 0x7F (127), fits every type and must come back unchanged,
    // scaled only in fixed point.
    const mask_case cases[] = {
        {GL_STENCIL_VALUE_MASK, false, 0xFFFFFFFFu},      {GL_STENCIL_WRITEMASK, false, 0xFFFFFFFFu},
        {GL_STENCIL_BACK_VALUE_MASK, true, 0x80000001u},  {GL_STENCIL_BACK_WRITEMASK, true, 0xFFFFFFFEu},
        {GL_STENCIL_VALUE_MASK, false, 0x7Fu},
    };
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        for (const mask_case &m : cases) {
            if (m.back && k == e2e::kind::es11) continue;
            // Tells the comparison mask, which is set through the stencil function, from the write
            // mask, which has a call of its own.
            const bool value = m.pname == GL_STENCIL_VALUE_MASK || m.pname == GL_STENCIL_BACK_VALUE_MASK;
            if (m.back) {
                if (value) gl.StencilFuncSeparate(GL_BACK, GL_ALWAYS, 0, m.mask);
                else gl.StencilMaskSeparate(GL_BACK, m.mask);
            } else {
                // The calls without a face set front and back together, while the separate ones
                // above touch only the back. Each row sets its state just before reading it, so
                // earlier rows do not affect it.
                if (value) gl.StencilFunc(GL_ALWAYS, 0, m.mask);
                else gl.StencilMask(m.mask);
            }
            const std::string what = std::string(e2e::kind_name(k)) + " " + e2e::hex(m.pname) + " " + e2e::hex(m.mask);
            GLfloat f = 0;
            GLint i = 0;
            GLboolean b = GL_FALSE;
            gl.GetFloatv(m.pname, &f);
            gl.GetIntegerv(m.pname, &i);
            gl.GetBooleanv(m.pname, &b);
            // The cast rounds to the nearest float: 0x80000001 (2147483649) becomes 2147483648,
            // and 0xFFFFFFFE becomes 4294967296.
            E2E_CHECK_EQ(f, static_cast<float>(m.mask)) << what;
            // Masks above 2^31 - 1 clamp instead of wrapping; reinterpreting the bits of
            // 0xFFFFFFFF would give -1.
            E2E_CHECK_EQ(i, m.mask > 0x7FFFFFFFu ? 2147483647 : static_cast<GLint>(m.mask)) << what;
            // Any non-zero mask reads as true, and every row has one.
            E2E_CHECK_EQ(b, GL_TRUE) << what;
            if (k == e2e::kind::es11) {
                // GLfixed has 16 fraction bits, so an integer is scaled by 65536: 127 reads
                // 8323072. From 32768 on, the product no longer fits in 31 bits.
                GLfixed x = 0;
                gl.GetFixedv(m.pname, &x);
                // An integer of 32768 or more is the largest fixed-point value.
                E2E_CHECK_EQ(x, m.mask >= 32768u ? 2147483647 : static_cast<GLfixed>(m.mask * 65536u)) << what;
            } else {
                // 64 signed bits hold every 32-bit unsigned value, so nothing is clamped here.
                GLint64 l = 0;
                gl.GetInteger64v(m.pname, &l);
                E2E_CHECK_EQ(l, static_cast<GLint64>(m.mask)) << what;
            }
            // Only desktop GL has glGetDoublev. A double holds any 32-bit integer exactly, so
            // equality is the right test.
            if (k == e2e::kind::legacy30 || k == e2e::kind::core33) {
                GLdouble d = 0;
                gl.GetDoublev(m.pname, &d);
                E2E_CHECK_EQ(d, static_cast<double>(m.mask)) << what;
            }
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// Colours, depth ranges and depth clear values become integers as v x (2^31 - 1), through
// glGetIntegerv and glGetInteger64v alike.
E2E_CASE(normalised_state_converts_to_integers_as_gl_scales_it) {
    struct normalised_case {
        GLenum pname;
        // Number of leading entries of expected that are compared; the rest are zero filler.
        int count;
        GLint64 expected[4];
    };
    // Each row lists its values in the order of the setter's arguments below. The two colours use
    // different orders, so swapped channels, or one colour returned for the other, would fail.
    const normalised_case cases[] = {
        {GL_BLEND_COLOR, 4, {k075, kOne, 0, k0875}},
        {GL_COLOR_CLEAR_VALUE, 4, {k0875, 0, kOne, k075}},
        {GL_DEPTH_CLEAR_VALUE, 1, {k075}},
        {GL_DEPTH_RANGE, 2, {k075, k0875}},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        // 0.75 and 0.875 are exact in binary floating point, so the expected integers carry no
        // error from the inputs.
        gl.BlendColor(0.75f, 1.0f, 0.0f, 0.875f);
        gl.ClearColor(0.875f, 0.0f, 1.0f, 0.75f);
        gl.ClearDepthf(0.75f);
        gl.DepthRangef(0.75f, 0.875f);
        for (const normalised_case &n : cases) {
            // Four entries, because a colour query writes four values; the depth queries write one
            // or two.
            GLint64 l[4] = {};
            GLint i[4] = {};
            gl.GetInteger64v(n.pname, l);
            // The largest expected value, 2147483647 for 1.0, is also the largest GLint, so the
            // 32-bit form can be held to the same numbers as the 64-bit one.
            gl.GetIntegerv(n.pname, i);
            for (int j = 0; j < n.count; ++j) {
                E2E_CHECK_EQ(l[j], n.expected[j]) << e2e::kind_name(k) << " " << e2e::hex(n.pname) << " [" << j << "]";
                E2E_CHECK_EQ(static_cast<GLint64>(i[j]), n.expected[j])
                    << e2e::kind_name(k) << " " << e2e::hex(n.pname) << " [" << j << "]";
            }
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// The channel sizes of a renderbuffer are those of its sized format (the formats a
// renderbuffer must store exactly), zero for the channels the format lacks.
E2E_CASE(renderbuffer_channel_sizes_are_those_of_its_format) {
    // The size fields follow the order of pnames below; want is built in that order too, and the
    // two arrays are compared index by index.
    struct size_case {
        GLenum format;
        GLint r, g, b, a, depth, stencil;
    };
    const size_case cases[] = {
        {GL_RGBA8, 8, 8, 8, 8, 0, 0},      {GL_RGB565, 5, 6, 5, 0, 0, 0},    {GL_RGBA4, 4, 4, 4, 4, 0, 0},
        {GL_RGB5_A1, 5, 5, 5, 1, 0, 0},    {GL_RGB10_A2, 10, 10, 10, 2, 0, 0}, {GL_R8, 8, 0, 0, 0, 0, 0},
        {GL_RG8, 8, 8, 0, 0, 0, 0},        {GL_RGB8, 8, 8, 8, 0, 0, 0},      {GL_R16UI, 16, 0, 0, 0, 0, 0},
        {GL_RG32I, 32, 32, 0, 0, 0, 0},    {GL_RGBA8UI, 8, 8, 8, 8, 0, 0},   {GL_SRGB8_ALPHA8, 8, 8, 8, 8, 0, 0},
        {GL_DEPTH_COMPONENT16, 0, 0, 0, 0, 16, 0}, {GL_DEPTH_COMPONENT24, 0, 0, 0, 0, 24, 0},
        {GL_DEPTH_COMPONENT32F, 0, 0, 0, 0, 32, 0}, {GL_DEPTH24_STENCIL8, 0, 0, 0, 0, 24, 8},
        {GL_DEPTH32F_STENCIL8, 0, 0, 0, 0, 32, 8}, {GL_STENCIL_INDEX8, 0, 0, 0, 0, 0, 8},
        // Colour-renderable on desktop GL only.
        {GL_R11F_G11F_B10F, 11, 11, 10, 0, 0, 0}, {GL_RGBA16F, 16, 16, 16, 16, 0, 0}, {GL_RG32F, 32, 32, 0, 0, 0, 0},
        {GL_RGBA16, 16, 16, 16, 16, 0, 0},
    };
    // Counts the leading rows of cases that ES 3.0 is asked for; the four after them are desktop
    // only. A new row for ES has to go before those four, and this number must grow with it.
    const size_t es_formats = 18;
    const GLenum pnames[6] = {GL_RENDERBUFFER_RED_SIZE,   GL_RENDERBUFFER_GREEN_SIZE, GL_RENDERBUFFER_BLUE_SIZE,
                              GL_RENDERBUFFER_ALPHA_SIZE, GL_RENDERBUFFER_DEPTH_SIZE, GL_RENDERBUFFER_STENCIL_SIZE};
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint rb = 0;
        gl.GenRenderbuffers(1, &rb);
        // Generating only reserves a name; the first bind creates the renderbuffer object that the
        // queries below read.
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        // Before any storage: no size, no channels, the initial internal format (GL_RGBA4 on ES).
        for (GLenum pname : {GLenum(GL_RENDERBUFFER_WIDTH), GLenum(GL_RENDERBUFFER_HEIGHT), GLenum(GL_RENDERBUFFER_SAMPLES),
                             pnames[0], pnames[1], pnames[2], pnames[3], pnames[4], pnames[5]}) {
            // -1 is no possible size, so a query that leaves its output alone fails instead of
            // passing as zero.
            GLint got = -1;
            gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, pname, &got);
            E2E_CHECK_EQ(got, 0) << e2e::kind_name(k) << " empty " << e2e::hex(pname);
        }
        GLint initial = 0;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &initial);
        E2E_CHECK_EQ(static_cast<GLenum>(initial), k == e2e::kind::es30 ? GLenum(GL_RGBA4) : GLenum(GL_RGBA));
        // ES stops after es_formats rows, while desktop kinds run through the whole table.
        for (size_t n = 0; n < (k == e2e::kind::es30 ? es_formats : sizeof cases / sizeof cases[0]); ++n) {
            const size_case &s = cases[n];
            // New storage replaces the old, so one renderbuffer goes through all formats. A size
            // left over from the previous format would show: GL_R8 after GL_RGB10_A2 must drop
            // green from 10 to 0.
            gl.RenderbufferStorage(GL_RENDERBUFFER, s.format, 4, 4);
            // Checked for each format, so that a refused one is named here before its sizes are
            // compared.
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k) << " " << e2e::hex(s.format);
            const GLint want[6] = {s.r, s.g, s.b, s.a, s.depth, s.stencil};
            for (int j = 0; j < 6; ++j) {
                GLint got = -1;
                gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, pnames[j], &got);
                E2E_CHECK_EQ(got, want[j]) << e2e::kind_name(k) << " " << e2e::hex(s.format) << " " << e2e::hex(pnames[j]);
            }
            // The width must match the 4 x 4 storage, and the internal format must be the very one
            // requested, not a wider one that might hold the data.
            GLint w = 0, format = 0;
            gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
            gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
            E2E_CHECK_EQ(w, 4);
            E2E_CHECK_EQ(static_cast<GLenum>(format), s.format);
        }
        gl.DeleteRenderbuffers(1, &rb);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// glGetFramebufferAttachmentParameteriv on ES 3.0: an empty attachment answers only its object
// name (0) and refuses the rest with GL_INVALID_OPERATION; a texture-only pname of a
// renderbuffer attachment is GL_INVALID_ENUM; depth-stencil needs one object at both points
// and has no component type; the window's framebuffer knows only GL_BACK, GL_DEPTH and
// GL_STENCIL.
E2E_CASE(es3_framebuffer_attachment_queries_follow_the_error_rules) {
    e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // rbs holds a colour, a depth-stencil and a stencil-only renderbuffer, in that order.
    GLuint fbo = 0, rbs[3] = {}, tex = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.GenRenderbuffers(3, rbs);
    gl.GenTextures(1, &tex);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rbs[0]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rbs[1]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 4, 4);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rbs[2]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, 4, 4);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbs[0]);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, tex, 0);
    // Depth and stencil get different objects on purpose, so that the GL_DEPTH_STENCIL_ATTACHMENT
    // row below is refused. Attachment queries do not need a complete framebuffer, so completeness
    // is never checked.
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rbs[1]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbs[2]);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    // One query and its outcome: either an error, or GL_NO_ERROR together with the value returned.
    struct query_case {
        bool window;  // on the window's framebuffer
        GLenum target, attachment, pname;
        GLenum error;
        GLint value;  // when no error
    };
    // On the framebuffer object, colour attachment 2 is empty, 0 is a renderbuffer and 1 a
    // texture, so the same pname can differ between them: TEXTURE_LEVEL gives
    // GL_INVALID_OPERATION, GL_INVALID_ENUM and 0 in turn. Later rows try names that are wrong for
    // the object, the target or the pname. The window rows expect 8 bits of red and 24 of depth
    // from the test context.
    const query_case cases[] = {
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_NO_ERROR, GL_NONE},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, GL_NO_ERROR, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_INVALID_OPERATION, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, GL_INVALID_OPERATION, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, GL_INVALID_OPERATION, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_INVALID_OPERATION, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, GL_INVALID_ENUM, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, GL_INVALID_ENUM, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_NO_ERROR, 8},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_NO_ERROR, GL_LINEAR},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, GL_NO_ERROR, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, GL_NO_ERROR, 8},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, GL_NO_ERROR, GL_LINEAR},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, GL_NO_ERROR,
         GL_UNSIGNED_NORMALIZED},
        {false, GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, GL_INVALID_OPERATION, 0},
        {false, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, GL_NO_ERROR, 24},
        {false, GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_INVALID_ENUM, 0},
        {false, GL_RENDERBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_INVALID_ENUM, 0},
        {false, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER_WIDTH, GL_INVALID_ENUM, 0},
        {true, GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_NO_ERROR, GL_FRAMEBUFFER_DEFAULT},
        {true, GL_FRAMEBUFFER, GL_BACK, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_NO_ERROR, 8},
        {true, GL_READ_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, GL_NO_ERROR, 24},
        {true, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, GL_INVALID_ENUM, 0},
    };
    for (const query_case &q : cases) {
        // GL_FRAMEBUFFER binds for drawing and reading together, so the row that asks through
        // GL_READ_FRAMEBUFFER sees the same framebuffer.
        gl.BindFramebuffer(GL_FRAMEBUFFER, q.window ? 0 : fbo);
        // No row expects this number. It shows that a failing query leaves its output untouched,
        // and that a successful one really writes it.
        GLint value = -12345;
        gl.GetFramebufferAttachmentParameteriv(q.target, q.attachment, q.pname, &value);
        const std::string what = e2e::hex(q.attachment) + " " + e2e::hex(q.pname) + (q.window ? " window" : "");
        // The error is consumed on every row, so a failure expected in one cannot leak into the
        // next.
        E2E_CHECK_GL_ERROR(c, q.error) << what;
        E2E_CHECK_EQ(value, q.error == GL_NO_ERROR ? q.value : -12345) << what;
    }
    // One object at both points: its depth-stencil attachment answers; COMPONENT_TYPE does not.
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Replaces the stencil-only renderbuffer with the one already at the depth point, so both
    // points now name rbs[1].
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rbs[1]);
    GLint value = 0;
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                           &value);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_EQ(value, static_cast<GLint>(rbs[1]));
    // The depth part is normalised and the stencil part an integer, so no single component type
    // could describe both. Only the error is checked; value still holds the name read before.
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                           GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &value);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The framebuffer goes first, so nothing is attached any more when the renderbuffers and the
    // texture are deleted.
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(3, rbs);
    gl.DeleteTextures(1, &tex);
}
