// Exact results of the shading language on the ES 3.0 and 3.3 core contexts: unsigned
// arithmetic, comparisons, shifts and conversions in both stages, folded by the compiler and
// run on uniforms, read back exactly from an unsigned-integer colour buffer; the names and
// indices of uniform-block instance arrays of one element; and the link rules of uniform and
// in/out blocks and of interpolation qualifiers across the stages.
#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Both kinds run the same shader bodies behind a different #version line, so a body has to be
// valid in both languages unless its row narrows the kinds, as link_row does with es and core.
constexpr e2e::kind kGlslKinds[] = {e2e::kind::es30, e2e::kind::core33};

// This text has to open each source, since GLSL allows nothing but comments and white space before
// #version. A kind other than es30 gets 330, so a further entry in kGlslKinds may need a branch
// here.
std::string version_of(e2e::kind k) { return k == e2e::kind::es30 ? "#version 300 es\n" : "#version 330\n"; }

// The values the shaders take, as uniforms or as constants: a has its top bit set (signed it
// is negative), c is the largest signed value, so every signed reading differs.
constexpr uint32_t kA = 0xcab9fc76u, kB = 0x1856u, kC = 0x7fffffffu, kS = 5u;
// Between 2^31 and 2^32 neighbouring floats lie 256 apart, and this value is a multiple of 256, so
// uint(f) has one exact answer. A conversion by way of a signed integer could not hold it.
constexpr float kF = 3.0e9f;  // exactly 0xB2D05E00, above every signed value

// The C++ counterpart of floatBitsToUint: memcpy takes the bits without breaking the aliasing
// rules. For float(c), 0x7fffffff rounds up to 2^31, whose bits are 0x4f000000.
uint32_t bits_of(float f) {
    uint32_t u = 0;
    memcpy(&u, &f, 4);
    return u;
}

// Four unsigned expressions of a, b, c, s and f, and their values by C++'s unsigned arithmetic,
// which is GLSL's for uint operands.
struct uint_row {
    const char *what;
    // uint_shader pastes these as the four arguments of one uvec4 constructor. The constructor
    // would quietly convert a float, int or bool, so rows with such results spell out uint() or
    // floatBitsToUint() to state the conversion under test.
    const char *expr[4];
    // want[i] belongs to expr[i] and is the same in all modes, so a row may not depend on where
    // its operands come from. uint(float(a)) is 0xcab9fc00 and not a, because float(a) keeps 24
    // significant bits.
    uint32_t want[4];
};

// In decimal a is 3401186422, or -893780874 when read as signed. So a / b is 545936 with remainder
// 5142, and a / c is 1 with remainder 0x4ab9fc77. a >> 31u is 1, where a sign-extending shift
// gives 0xffffffff. The four comparisons of a with c add up to 1 + 2 + 4 + 8 = 15, and to 0 under
// a signed reading. uint(-7) is 4294967289, so 12460 divided by it is 0, where signed division
// gives -1780.
const uint_row kUintRows[] = {
    {"division and modulo", {"a / b", "a % b", "a / c", "a % c"}, {kA / kB, kA % kB, kA / kC, kA % kC}},
    {"literals", {"0xcab9fc76u / 0x1856u", "0xcab9fc76u % 0x1856u", "0xcab9fc76u >> 5u", "uint(0xcab9fc76u > 0x7fffffffu)"},
     {0x00085490u, kA % kB, kA >> 5u, 1u}},
    {"by constants", {"a / 7u", "a % 7u", "0xffffffffu / a", "(a >> s) / b"},
     {kA / 7u, kA % 7u, 0xffffffffu / kA, (kA >> kS) / kB}},
    {"shifts", {"a >> s", "a << s", "a >> 31u", "c << s"}, {kA >> kS, kA << kS, kA >> 31u, kC << kS}},
    {"comparisons",
     {"(a > c ? 1u : 0u) + (a >= c ? 2u : 0u) + (c < a ? 4u : 0u) + (c <= a ? 8u : 0u)", "max(a, c)", "min(a, c)",
      "(a < b ? 1u : 0u) + (a == b ? 2u : 0u) + (a != b ? 4u : 0u)"},
     {15u, kA, kC, 4u}},
    {"vector operands",
     {"(uvec2(a, c) / b).x", "(uvec3(b, c, a) % uvec3(7u, b, c)).z", "(a / uvec2(b, 3u)).y",
      "uvec2(a, c).y / uvec2(b, a).x"},
     {kA / kB, kA % kC, kA / 3u, kC / kB}},
    {"operands through conversions and bit casts",
     {"uint(int(a)) / b", "floatBitsToUint(uintBitsToFloat(a)) / b", "uvec2(ivec2(int(a), 1)).x % b",
      "uint(float(b) * 2.0) / uint(-7)"},
     {kA / kB, kA / kB, kA % kB, (2u * kB) / (0u - 7u)}},
    {"signed operations after int(uint)",
     {"uint(int(a) / 7)", "uint(int(a) % 7)", "uint(int(a) >> 4)", "uint(int(a) < int(b))"},
     {static_cast<uint32_t>(static_cast<int32_t>(kA) / 7), static_cast<uint32_t>(static_cast<int32_t>(kA) % 7),
      static_cast<uint32_t>(static_cast<int32_t>(kA) >> 4), 1u}},
    {"conversions", {"floatBitsToUint(float(a))", "floatBitsToUint(float(c))", "uint(f)", "uint(float(a))"},
     {bits_of(static_cast<float>(kA)), bits_of(static_cast<float>(kC)), static_cast<uint32_t>(kF),
      static_cast<uint32_t>(static_cast<float>(kA))}},
};

// Where the operands come from and which stage computes: uniforms (nothing folds), vertex
// attributes of integer arrays (and, for the fragment stage, flat inputs they feed), or
// constants the compiler folds.
enum class uint_mode { vertex_uniforms, fragment_uniforms, vertex_attributes, fragment_inputs, fragment_constants };
// A new mode has to be entered here as well as in the enum, or the test does not run it. Nine rows
// under five modes make 45 programs in each context.
constexpr uint_mode kUintModes[] = {uint_mode::vertex_uniforms, uint_mode::fragment_uniforms, uint_mode::vertex_attributes,
                                    uint_mode::fragment_inputs, uint_mode::fragment_constants};

const char *mode_name(uint_mode m) {
    switch (m) {
    case uint_mode::vertex_uniforms: return "vertex stage, uniforms";
    case uint_mode::fragment_uniforms: return "fragment stage, uniforms";
    case uint_mode::vertex_attributes: return "vertex stage, attributes";
    case uint_mode::fragment_inputs: return "fragment stage, flat inputs";
    case uint_mode::fragment_constants: return "fragment stage, constants";
    }
    // Reached only by a value outside the enumerators; it gives the function a result on that path
    // too.
    return "";
}

// In the other three modes the fragment stage computes. The answer also decides whether the
// varying r exists: the vertex stage then writes it and the fragment stage copies it to the colour
// output.
bool vertex_computes(uint_mode m) { return m == uint_mode::vertex_uniforms || m == uint_mode::vertex_attributes; }
// Both modes make the vertex shader declare the attributes. Under vertex_attributes it computes
// with them, under fragment_inputs it merely passes them on.
bool from_attributes(uint_mode m) { return m == uint_mode::vertex_attributes || m == uint_mode::fragment_inputs; }

// The program of one row: the stage named by the mode computes the four values.
std::string uint_shader(e2e::kind k, const uint_row &r, uint_mode m, bool vertex) {
    // True when the stage being written is the one that computes. Under fragment_uniforms
    // vertex_computes is false, so the fragment text (vertex false) compares equal and computes,
    // while the vertex text declares no operands at all.
    const bool computes = vertex == vertex_computes(m);
    std::string s = version_of(k);
    // GLSL ES gives fragment shaders no default precision for float, and mediump for int, which
    // may be as narrow as 16 bits; both would spoil 32-bit results. GLSL 3.30 accepts the
    // statements without effect.
    if (!vertex) s += "precision highp float;\nprecision highp int;\n";
    // The names count: the test binds a, b, c, s and f to locations 0 to 4 by name, and these are
    // the slots its vertex pointers fill.
    if (vertex && from_attributes(m)) s += "in highp uint a, b, c, s;\nin highp float f;\n";
    if (!vertex && m == uint_mode::fragment_inputs) s += "flat in highp uint a, b, c, s;\nflat in highp float f;\n";
    // The outputs need names of their own because the attributes already hold a to f in the same
    // scope. Integer varyings must be flat, and flat also keeps f free of interpolation.
    if (vertex && m == uint_mode::fragment_inputs)
        s += "flat out highp uint ao, bo, co, so;\nflat out highp float fo;\n";
    // These literals repeat kA, kB, kC, kS and kF by hand. A change to one of those constants has
    // to be made here too, or this mode computes with other operands than the expected values do.
    if (computes && m == uint_mode::fragment_constants)
        s += "const highp uint a = 0xcab9fc76u, b = 0x1856u, c = 0x7fffffffu, s = 5u;\nconst highp float f = 3.0e9;\n";
    // The uniforms carry the plain names a to f, which the test looks up after linking; the stage
    // that does not compute leaves them undeclared.
    if (computes && (m == uint_mode::vertex_uniforms || m == uint_mode::fragment_uniforms))
        s += "uniform highp uint a, b, c, s;\nuniform highp float f;\n";
    const std::string values = std::string("uvec4(") + r.expr[0] + ", " + r.expr[1] + ", " + r.expr[2] + ", " +
                               r.expr[3] + ")";
    if (vertex) {
        // An integer varying has to be flat, so all fragments take r unchanged from one vertex.
        // The fragment text declares the same type and qualifier, as linking requires.
        if (vertex_computes(m)) s += "flat out highp uvec4 r;\n";
        s += "void main() {\n";
        if (vertex_computes(m)) s += "  r = " + values + ";\n";
        if (m == uint_mode::fragment_inputs) s += "  ao = a; bo = b; co = c; so = s; fo = f;\n";
        // Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3), a triangle that covers the
        // whole viewport. The position comes from gl_VertexID alone, so it works in the modes
        // without attributes.
        s += "  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);\n}\n";
    } else {
        // The inputs must bear the names the vertex stage writes, ao to fo, while the rows'
        // expressions say a to f. The macros bridge the two; they replace whole tokens, so the a
        // in max or the f in floatBitsToUint stays as it is.
        if (m == uint_mode::fragment_inputs)
            s = std::string(version_of(k)) +
                "precision highp float;\nprecision highp int;\n"
                "flat in highp uint ao, bo, co, so;\nflat in highp float fo;\n"
                "#define a ao\n#define b bo\n#define c co\n#define s so\n#define f fo\n";
        if (vertex_computes(m)) s += "flat in highp uvec4 r;\n";
        // The output is a uvec4 to match the unsigned-integer colour buffer; a floating-point
        // output would leave the stored value undefined.
        s += "out highp uvec4 o;\nvoid main() { o = " + (vertex_computes(m) ? std::string("r") : values) + "; }\n";
    }
    return s;
}

}  // namespace

// Every unsigned operation in both stages, on uniforms (nothing folds) and on constants (the
// compiler folds): GLSL's uint division, modulo, shifts, comparisons, min/max and conversions
// are unsigned; 0xcab9fc76u / 0x1856u is 0x00085490, not the signed 0xfffdcf98.
E2E_CASE(glsl_unsigned_operations_exact) {
    for (e2e::kind k : kGlslKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint fbo = 0, rb = 0, vao = 0, buffer = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        // GL_RGBA32UI keeps four 32-bit values per pixel with no scaling or rounding, so one pixel
        // carries all four results of a row.
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32UI, 1, 1);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << e2e::kind_name(k);
        // The core profile draws nothing without a vertex array object bound, even for programs
        // that read no attributes. It also records the attribute pointers set up below, so it has
        // to be bound before them.
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        // The attributes: a, b, c, s as unsigned integers and f as a float, alike at the three
        // vertices; their locations are bound to 0 to 4 before each link.
        struct vertex_values {
            // The members sit at offsets 0, 4, 8 and 12, with f at 16; the pointer offsets below
            // are written out from this layout and have to follow a change to it.
            uint32_t u[4];
            float f;
        };
        const vertex_values one{{kA, kB, kC, kS}, kF};
        const vertex_values vertices[3] = {one, one, one};
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        for (GLuint i = 0; i < 4; ++i) {
            gl.VertexAttribIPointer(i, 1, GL_UNSIGNED_INT, sizeof(vertex_values),
                                    reinterpret_cast<const void *>(uintptr_t{4} * i));
            gl.EnableVertexAttribArray(i);
        }
        gl.VertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, sizeof(vertex_values),
                               reinterpret_cast<const void *>(uintptr_t{16}));
        gl.EnableVertexAttribArray(4);
        gl.Viewport(0, 0, 1, 1);
        for (const uint_row &r : kUintRows) {
            for (uint_mode m : kUintModes) {
                const std::string vs = uint_shader(k, r, m, true), fs = uint_shader(k, r, m, false);
                const GLuint p = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint prog) {
                    const char *inputs[5] = {"a", "b", "c", "s", "f"};
                    // This takes effect at the next link, hence the callback. Names that a mode's
                    // vertex shader lacks do no harm, so the same five bindings serve all modes.
                    for (GLuint i = 0; i < 5; ++i) gl.BindAttribLocation(prog, i, inputs[i]);
                });
                E2E_CHECK(p != 0) << e2e::kind_name(k) << ": " << r.what << ", " << mode_name(m);
                if (p == 0) continue;
                gl.UseProgram(p);
                const char *names[4] = {"a", "b", "c", "s"};
                const uint32_t values[4] = {kA, kB, kC, kS};
                // Where a name is no active uniform, as in the modes without uniforms and in rows
                // that leave an operand out, the location is -1 and GL ignores the call without
                // raising an error.
                for (int i = 0; i < 4; ++i) gl.Uniform1ui(gl.GetUniformLocation(p, names[i]), values[i]);
                gl.Uniform1f(gl.GetUniformLocation(p, "f"), kF);
                // No row expects 0x11111111, so a draw that writes nothing shows up as this value
                // instead of passing on the previous row's result. An integer buffer needs the uiv
                // form of the clear.
                const GLuint clear[4] = {0x11111111u, 0x11111111u, 0x11111111u, 0x11111111u};
                gl.ClearBufferuiv(GL_COLOR, 0, clear);
                gl.DrawArrays(GL_TRIANGLES, 0, 3);
                GLuint got[4] = {};
                // Integer buffers have to be read with an _INTEGER format; the values arrive
                // unconverted, which is what allows an exact comparison.
                gl.ReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, got);
                for (int i = 0; i < 4; ++i)
                    E2E_CHECK_EQ(e2e::hex(got[i]), e2e::hex(r.want[i]))
                        << e2e::kind_name(k) << ": " << r.what << ", " << mode_name(m) << ": " << r.expr[i];
                // A program in use is merely marked by DeleteProgram; releasing it first lets the
                // deletion take effect at once.
                gl.UseProgram(0);
                gl.DeleteProgram(p);
            }
        }
        // One check covers all rows of the context, so an error reported here may stem from any
        // earlier call since the context was made.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
        gl.DeleteBuffers(1, &buffer);
        gl.DeleteVertexArrays(1, &vao);
    }
}

// An instance array of one element is an array all the same: its block is listed as
// "BlockF[0]" and its member "BlockF.p" belongs to that block; blocks are found by their whole
// names, so "BlockC[0]" names nothing when BlockC is no array, and "BlockD" nothing when it is.
E2E_CASE(glsl_uniform_block_arrays_of_one) {
    for (e2e::kind k : kGlslKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // BlockF, BlockD and BlockE are arrays of one, BlockC is a plain block for contrast. main
        // reads three of them and leaves BlockE untouched.
        const std::string vs = version_of(k) +
                               "layout(std140) uniform BlockF { bvec2 p; } blockF[1];\n"
                               "layout(std140) uniform BlockC { float x; } blockC;\n"
                               "layout(std140) uniform BlockD { vec4 v; } blockD[1];\n"
                               "layout(std140) uniform BlockE { float e; } blockE[1];\n"  // declared only
                               "void main() {\n"
                               "  gl_Position = vec4(blockF[0].p.y ? 1.0 : 0.0, blockC.x, blockD[0].v.xy);\n"
                               "}\n";
        const std::string fs = version_of(k) + "precision mediump float;\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n";
        const GLuint p = c.program(vs.c_str(), fs.c_str());
        E2E_CHECK(p != 0) << e2e::kind_name(k);
        if (p == 0) continue;
        // A std140 block is active by its declaration alone: BlockE too.
        GLint blocks = 0;
        gl.GetProgramiv(p, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        E2E_CHECK_EQ(blocks, 4) << e2e::kind_name(k);
        const char *block_names[4] = {"BlockF[0]", "BlockC", "BlockD[0]", "BlockE[0]"};
        GLuint owners[4] = {};
        for (int i = 0; i < 4; ++i) {
            const char *name = block_names[i];
            // The index is kept even when the lookup fails. GL_INVALID_INDEX is 0xffffffff, so the
            // test against 4 catches it here and again in the loop over the members.
            const GLuint index = owners[i] = gl.GetUniformBlockIndex(p, name);
            E2E_CHECK(index < 4u) << e2e::kind_name(k) << ": " << name << " has index " << index;
            if (index >= 4u) continue;
            char got[64] = {};
            GLsizei length = 0;
            gl.GetActiveUniformBlockName(p, index, sizeof got, &length, got);
            E2E_CHECK_EQ(std::string(got), std::string(name)) << e2e::kind_name(k);
            // GL reports the length without the terminating null, so it equals strlen: 9 for
            // "BlockF[0]" and 6 for "BlockC".
            E2E_CHECK_EQ(length, GLsizei(strlen(name))) << e2e::kind_name(k) << ": " << name;
        }
        // Besides the bare and the wrongly subscripted names, the list tries an element past the
        // end, a member's name and an instance name; blocks are looked up by block name alone.
        for (const char *none : {"BlockF", "BlockC[0]", "BlockD", "BlockE", "BlockF[1]", "BlockF.p", "blockF[0]"})
            E2E_CHECK_EQ(gl.GetUniformBlockIndex(p, none), GLuint(GL_INVALID_INDEX)) << e2e::kind_name(k) << ": " << none;
        // The members: each belongs to its block, and each block lists its member.
        const char *members[4] = {"BlockF.p", "BlockC.x", "BlockD.v", "BlockE.e"};
        GLuint indices[4] = {};
        gl.GetUniformIndices(p, 4, members, indices);
        for (int i = 0; i < 4; ++i) {
            E2E_CHECK(indices[i] != GL_INVALID_INDEX) << e2e::kind_name(k) << ": " << members[i];
            if (indices[i] == GL_INVALID_INDEX || owners[i] >= 4u) continue;
            // GL answers -1 for a uniform outside any block, so -2 tells an unanswered query apart
            // from that answer.
            GLint block_of = -2;
            gl.GetActiveUniformsiv(p, 1, &indices[i], GL_UNIFORM_BLOCK_INDEX, &block_of);
            E2E_CHECK_EQ(block_of, GLint(owners[i])) << e2e::kind_name(k) << ": " << members[i];
            GLint count = 0, listed = -1;
            gl.GetActiveUniformBlockiv(p, owners[i], GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
            E2E_CHECK_EQ(count, 1) << e2e::kind_name(k) << ": " << members[i];
            // The query writes one index for each active member and listed has room for a single
            // one, so it may run only when count is 1. Otherwise listed stays -1 and the next
            // check fails.
            if (count == 1) gl.GetActiveUniformBlockiv(p, owners[i], GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, &listed);
            E2E_CHECK_EQ(listed, GLint(indices[i])) << e2e::kind_name(k) << ": " << members[i];
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
        gl.DeleteProgram(p);
    }
}

namespace {

struct link_row {
    // In/out block rows run on core33 alone, as GLSL ES 3.00 has no such blocks. The rows that
    // pair differing centroid qualifiers run on es30 alone.
    bool es, core;  // the context kinds the row runs on
    // The verdict expected from the linker; both shaders of a row have to compile whichever way it
    // goes.
    bool links;
    const char *what;
    const char *vertex, *fragment;  // the text after the #version line
};

// The rows pair a mismatch with a near twin that links, so the tested difference decides the
// verdict. Column_major is the default: it agrees with a block that has no qualifier, while
// row_major against none fails even without a matrix. Uniform block members are highp in both
// stages, so that the fragment default of mediump adds no second difference.
const link_row kLinkRows[] = {
    {true, true, false, "uniform block row_major against column_major",
     "layout(std140, row_major) uniform Block { highp float x; highp mat2 m; } b;\n"
     "void main() { gl_Position = vec4(b.x) + vec4(b.m[0], b.m[1]); }\n",
     "precision mediump float;\nlayout(std140, column_major) uniform Block { highp float x; highp mat2 m; } b;\n"
     "out vec4 o;\nvoid main() { o = vec4(b.x) + vec4(b.m[0], b.m[1]); }\n"},
    {true, true, false, "uniform block row_major against column_major, no matrix in it",
     "layout(std140, row_major) uniform Block { highp float x; } b;\nvoid main() { gl_Position = vec4(b.x); }\n",
     "precision mediump float;\nlayout(std140, column_major) uniform Block { highp float x; } b;\n"
     "out vec4 o;\nvoid main() { o = vec4(b.x); }\n"},
    {true, true, false, "uniform block row_major against no qualifier, no matrix in it",
     "layout(std140, row_major) uniform Block { highp vec4 v; } b;\nvoid main() { gl_Position = b.v; }\n",
     "precision mediump float;\nlayout(std140) uniform Block { highp vec4 v; } b;\n"
     "out vec4 o;\nvoid main() { o = b.v; }\n"},
    {true, true, true, "uniform block column_major against no qualifier, no matrix in it",
     "layout(std140, column_major) uniform Block { highp vec4 v; } b;\nvoid main() { gl_Position = b.v; }\n",
     "precision mediump float;\nlayout(std140) uniform Block { highp vec4 v; } b;\n"
     "out vec4 o;\nvoid main() { o = b.v; }\n"},
    {true, true, false, "uniform block member row_major against column_major",
     "layout(std140) uniform Block { layout(row_major) highp mat2 m; } b;\nvoid main() { gl_Position = vec4(b.m[0], b.m[1]); }\n",
     "precision mediump float;\nlayout(std140) uniform Block { layout(column_major) highp mat2 m; } b;\n"
     "out vec4 o;\nvoid main() { o = vec4(b.m[0], b.m[1]); }\n"},
    {true, true, false, "uniform block under a default row_major against one under column_major",
     "layout(row_major) uniform;\nlayout(std140) uniform Block { highp mat2 m; } b;\n"
     "void main() { gl_Position = vec4(b.m[0], b.m[1]); }\n",
     "precision mediump float;\nlayout(column_major) uniform;\nlayout(std140) uniform Block { highp mat2 m; } b;\n"
     "out vec4 o;\nvoid main() { o = vec4(b.m[0], b.m[1]); }\n"},
    {true, true, false, "uniform block of a structure with a matrix, row_major against column_major",
     "struct S { highp mat2 m; };\nlayout(std140, row_major) uniform Block { S s; } b;\n"
     "void main() { gl_Position = vec4(b.s.m[0], b.s.m[1]); }\n",
     "precision mediump float;\nstruct S { highp mat2 m; };\nlayout(std140, column_major) uniform Block { S s; } b;\n"
     "out vec4 o;\nvoid main() { o = vec4(b.s.m[0], b.s.m[1]); }\n"},
    {true, true, false, "anonymous uniform block row_major against column_major",
     "layout(std140, row_major) uniform Block { highp mat2 m; };\nvoid main() { gl_Position = vec4(m[0], m[1]); }\n",
     "precision mediump float;\nlayout(std140, column_major) uniform Block { highp mat2 m; };\n"
     "out vec4 o;\nvoid main() { o = vec4(m[0], m[1]); }\n"},
    {true, true, false, "uniform block row_major against column_major, the matrix unused in one stage",
     "layout(std140, row_major) uniform Block { highp vec4 v; highp mat2 m; } b;\nvoid main() { gl_Position = b.v; }\n",
     "precision mediump float;\nlayout(std140, column_major) uniform Block { highp vec4 v; highp mat2 m; } b;\n"
     "out vec4 o;\nvoid main() { o = b.v; }\n"},
    {true, true, true, "uniform block row_major in both stages",
     "layout(std140, row_major) uniform Block { highp float x; highp mat2 m; } b;\n"
     "void main() { gl_Position = vec4(b.x) + vec4(b.m[0], b.m[1]); }\n",
     "precision mediump float;\nlayout(std140, row_major) uniform Block { highp float x; highp mat2 m; } b;\n"
     "out vec4 o;\nvoid main() { o = vec4(b.x) + vec4(b.m[0], b.m[1]); }\n"},
    {true, true, true, "uniform block column_major against no qualifier",
     "layout(std140, column_major) uniform Block { highp mat2 m; } b;\nvoid main() { gl_Position = vec4(b.m[0], b.m[1]); }\n",
     "precision mediump float;\nlayout(std140) uniform Block { highp mat2 m; } b;\n"
     "out vec4 o;\nvoid main() { o = vec4(b.m[0], b.m[1]); }\n"},
    {true, true, false, "uniform block members of other names",
     "layout(std140) uniform Block { highp vec4 a; } b;\nvoid main() { gl_Position = b.a; }\n",
     "precision mediump float;\nlayout(std140) uniform Block { highp vec4 c; } b;\nout vec4 o;\nvoid main() { o = b.c; }\n"},
    {true, true, true, "uniform block instances of other names",
     "layout(std140) uniform Block { highp vec4 a; } x;\nvoid main() { gl_Position = x.a; }\n",
     "precision mediump float;\nlayout(std140) uniform Block { highp vec4 a; } y;\nout vec4 o;\nvoid main() { o = y.a; }\n"},
    {false, true, false, "output and input blocks whose members have other names",
     "out Block { vec4 a; } b;\nvoid main() { b.a = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "in Block { vec4 c; } b;\nout vec4 o;\nvoid main() { o = b.c; }\n"},
    {false, true, true, "output and input blocks of one layout, instances of other names",
     "out Block { vec4 a; } b;\nvoid main() { b.a = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "in Block { vec4 a; } inputs;\nout vec4 o;\nvoid main() { o = inputs.a; }\n"},
    {true, true, true, "smooth out, in",
     "smooth out vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "precision mediump float;\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n"},
    {true, false, true, "smooth out, centroid in",
     "smooth out vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "precision mediump float;\ncentroid in vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n"},
    {true, false, true, "centroid out, in",
     "centroid out vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "precision mediump float;\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n"},
    {true, false, true, "out, smooth centroid in",
     "out vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "precision mediump float;\nsmooth centroid in vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n"},
    {true, true, false, "flat out, in",
     "flat out vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "precision mediump float;\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n"},
    {true, true, false, "flat out, smooth in",
     "flat out vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = vec4(0.0); }\n",
     "precision mediump float;\nsmooth in vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n"},
};

}  // namespace

// Link verdicts across the stages: a uniform block's members must agree in name, type and
// matrix layout (row_major or column_major, from the member or the block, on every member);
// instance names need not match; in/out blocks (3.3 core) must have the same members; in
// GLSL ES 3.00 centroid need not match between an output and its input; the interpolation
// qualifier must, an absent one being smooth.
E2E_CASE(glsl_link_rules_across_stages) {
    for (e2e::kind k : kGlslKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        for (const link_row &r : kLinkRows) {
            // Picks the flag of the current kind; a row whose flag is false is passed over without
            // a check.
            if (!(k == e2e::kind::es30 ? r.es : r.core)) continue;
            const std::string texts[2] = {version_of(k) + r.vertex, version_of(k) + r.fragment};
            const GLenum stages[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
            // The program is put together step by step because a refused link is a valid outcome
            // here, and the test needs both its status and its log.
            const GLuint p = gl.CreateProgram();
            for (int i = 0; i < 2; ++i) {
                const GLuint s = c.shader(stages[i], texts[i].c_str());
                E2E_CHECK(s != 0) << e2e::kind_name(k) << ": " << r.what << ": a shader does not compile";
                // The link below still runs with a stage missing, and its failure could match a
                // row that expects one; the check above has by then recorded the compile failure.
                if (s == 0) continue;
                gl.AttachShader(p, s);
                // An attached shader is only marked for deletion, so it stays usable for the link
                // and goes away with the program.
                gl.DeleteShader(s);
            }
            gl.LinkProgram(p);
            GLint linked = 0;
            gl.GetProgramiv(p, GL_LINK_STATUS, &linked);
            char log[1024] = {};
            gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
            // The linker's log goes into the message, to show why a row was refused that should
            // link.
            E2E_CHECK_EQ(linked != 0, r.links) << e2e::kind_name(k) << ": " << r.what << "\n" << log;
            gl.DeleteProgram(p);
        }
        // A refused link shows in GL_LINK_STATUS and raises no GL error, so this holds even though
        // many rows are meant to fail.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}
