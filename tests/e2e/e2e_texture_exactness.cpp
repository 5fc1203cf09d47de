// Texture sampling exact to the GL rules, worked out by small models here: cube faces chosen
// per fragment, texels written by draws, clears, blits and copies seen by the next sample,
// integer swizzles, border colours through the base format, depth textures per context kind
// and, under the alpha depth mode, per language version, explicit gradients and levels per
// lane (vertex and fragment stage), per-fragment textureSize and texelFetch levels, BGRA
// textures and renderbuffers in ES, ES half-float sub-images, depth storage refused on 3-D
// targets, and cube-map gradients projected onto the selected face.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Shader sources here are written without a version line, because #version has to come first and
// differs per context kind. A kind that is neither ES 3.0 nor core 3.3 falls through to 1.30. ES
// needs the precision statements since its fragment language has no default precision for float,
// and the shader bodies can then declare plain vec4 values in all three languages.
std::string head(e2e::kind k) {
    return k == e2e::kind::es30     ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
           : k == e2e::kind::core33 ? "#version 330 core\n"
                                    : "#version 130\n";
}

// Four vertices of a triangle strip over the viewport (or given points): position in
// attribute 0, a four-component value in attribute 1. Programs name them "pos" and "attr".
struct strip {
    // Held by reference and used again in the destructor, so the context that owns these entry
    // points must outlive the strip. The tests declare the strip after the context, and reverse
    // destruction order then deletes the GL objects while the context still exists.
    const e2e::gl_api &gl;
    GLuint vao = 0, vbo = 0;
    explicit strip(const e2e::gl_api &g) : gl(g) {
        gl.GenVertexArrays(1, &vao);
        gl.GenBuffers(1, &vbo);
    }
    // Binding vertex array 0 first means the buffer is deleted while no vertex array of this
    // object is current.
    ~strip() {
        gl.BindVertexArray(0);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteBuffers(1, &vbo);
    }
    // vertices: x, y, then four attribute values, n times.
    void draw(GLenum mode, const float *vertices, int n) {
        // The vertex array goes first because the pointer and enable calls below are recorded in
        // whichever one is bound. Each draw specifies the whole layout again, so it depends on no
        // earlier draw; the program, viewport and framebuffer are left to the caller.
        gl.BindVertexArray(vao);
        // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at the time of the
        // call, so this has to come before the two pointer calls.
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        // A vertex is six floats, 24 bytes, which is also the stride below; a quad of four uploads
        // 96 bytes. The store is replaced on each call, so n may differ from draw to draw.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * 6 * n), vertices, GL_STREAM_DRAW);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
        // The offset 8 skips the two position floats.
        gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void *>(8));
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.DrawArrays(mode, 0, n);
    }
    // The viewport's quad with the attribute given per corner (lower left, lower right, upper
    // left, upper right).
    void quad(const float attr[4][4]) {
        // Corner order matters: lower left, lower right, upper left, upper right is the zigzag a
        // triangle strip needs to cover the rectangle. The attribute rows passed in must use the
        // same order.
        const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        float v[24];
        for (int i = 0; i < 4; ++i) {
            v[6 * i] = xy[i][0], v[6 * i + 1] = xy[i][1];
            // 16 bytes are the four attribute floats, placed after the two position floats of
            // vertex i.
            memcpy(&v[6 * i + 2], attr[i], 16);
        }
        draw(GL_TRIANGLE_STRIP, v, 4);
    }
    // For programs that read no attribute, or whose result does not depend on it: the same
    // rectangle with attribute 1 all zero.
    void quad() {
        const float zero[4][4] = {};
        quad(zero);
    }
};

// The attribute locations have to be set before the program is linked, as glBindAttribLocation
// only takes effect at the next link; strip.draw relies on 0 and 1. Binding a name the shader does
// not use is no error, so one callback serves shaders that ignore "attr". Callers treat a result
// of 0 as failure.
GLuint make_program(e2e::context &c, const std::string &vs, const std::string &fs) {
    return c.program(vs.c_str(), nullptr, fs.c_str(), [&c](GLuint p) {
        c.gl.BindAttribLocation(p, 0, "pos");
        c.gl.BindAttribLocation(p, 1, "attr");
    });
}

// Has no version line of its own, so it must be appended to head(k). The w of 1 keeps the
// interpolation of v_attr linear across the window.
const char *kPassVertex = "in vec2 pos; in vec4 attr; out vec4 v_attr;\n"
                          "void main() { v_attr = attr; gl_Position = vec4(pos, 0.0, 1.0); }\n";

// Acts on the texture currently bound to target. Replacing the default mipmapped minification
// filter is what makes a texture with only level 0 complete, and integer textures cannot be
// sampled with a linear filter at all. The R wrap mode is left alone.
void nearest(const e2e::gl_api &gl, GLenum target) {
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

int round255(double v) { return int(floor(v * 255.0 + 0.5)); }

// A 1 x 1 GL_DEPTH_COMPONENT24 texture, bound to GL_TEXTURE_2D and sampled nearest, holding
// 0x40000000 of 32 bits: 24-bit depth 0x400000, a quarter.
GLuint quarter_depth_texture(const e2e::gl_api &gl) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    // GL reads a GL_UNSIGNED_INT depth as a fraction of 2^32 - 1. Scaled to 24 bits this one is
    // about 4194303.75, which rounds to 0x400000.
    const GLuint depth = 0x40000000u;
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, &depth);
    nearest(gl, GL_TEXTURE_2D);
    // The texture stays bound on return. Both callers go on to set parameters or draw without
    // binding it again, and both delete it themselves.
    return tex;
}

}  // namespace

namespace {

// ---- cube faces ------------------------------------------------------------------------------

constexpr int CUBE = 4;  // face size
// Faces 0 to 5 in the order of the GL face enums give 10, 20, up to 60. The steps of 10 are far
// wider than the tolerance of 1 in the pixel check, so a wrong face cannot pass for the right one.
int face_red(int f) { return 10 * (f + 1); }

// The direction whose face coordinates on face f are (sc, tc) in [-1, 1] (the inverse of the
// cube-map face table: +X (-z, -y), -X (z, -y), +Y (x, z), -Y (x, -z), +Z (x, -y), -Z (-x, -y)).
void face_direction(int f, double sc, double tc, double d[3]) {
    // The major component is fixed at 1 or -1 and the others are linear in sc and tc. The formulas
    // also hold beyond [-1, 1]: on face 0, sc = -1.25 gives z = 1.25, larger than x = 1, so the
    // direction has moved over to +Z. cube_model uses this to find the neighbour of an edge texel.
    switch (f) {
    case 0: d[0] = 1, d[1] = -tc, d[2] = -sc; break;
    case 1: d[0] = -1, d[1] = -tc, d[2] = sc; break;
    case 2: d[0] = sc, d[1] = 1, d[2] = tc; break;
    case 3: d[0] = sc, d[1] = -1, d[2] = -tc; break;
    case 4: d[0] = sc, d[1] = -tc, d[2] = 1; break;
    default: d[0] = -sc, d[1] = -tc, d[2] = -1; break;
    }
}
// The axis of greatest magnitude wins and its sign picks the face, numbered as in face_direction.
// Ties go to x, then y, and a zero component counts as positive. The directions the models pass in
// have one strictly largest axis, so the tie order does not influence an expected value.
int major_face(const double d[3]) {
    const double ax = fabs(d[0]), ay = fabs(d[1]), az = fabs(d[2]);
    if (ax >= ay && ax >= az) return d[0] >= 0 ? 0 : 1;
    if (ay >= az) return d[1] >= 0 ? 2 : 3;
    return d[2] >= 0 ? 4 : 5;
}

// The red value GL gives at face coordinates (s, t) of face f: NEAREST and non-seamless
// LINEAR (clamped to the face's edge) read face f only; seamless LINEAR takes a texel past an
// edge from the face that texel's direction points at. -1: a corner footprint, not modelled.
double cube_model(int f, double s, double t, bool linear, bool seamless) {
    // A lookup that stays on one face returns that face's colour whatever the coordinates, since
    // the faces are solid.
    if (!linear || !seamless) return face_red(f);
    // Moves to a scale where texel centres lie on whole numbers. With s = 0.5 / 32, u is 0.0625 -
    // 0.5 = -0.4375, so i0 is -1 and wi is 0.5625: the footprint takes one column from beyond the
    // face's edge.
    const double u = s * CUBE - 0.5, v = t * CUBE - 0.5;
    const int i0 = int(floor(u)), j0 = int(floor(v));
    const double wi = u - i0, wj = v - j0;
    double texel[2][2];
    for (int dj = 0; dj < 2; ++dj)
        for (int di = 0; di < 2; ++di) {
            const int i = i0 + di, j = j0 + dj;
            const bool out_i = i < 0 || i >= CUBE, out_j = j < 0 || j >= CUBE;
            // Outside in both directions means the cube's corner, where three faces meet and no
            // fourth texel exists. The caller skips such pixels.
            if (out_i && out_j) return -1;
            double d[3];
            // Maps the texel's centre to face coordinates: column -1 of 4 lands at -1.25 and
            // column 4 at 1.25, both past the edge.
            face_direction(f, (i + 0.5) / CUBE * 2 - 1, (j + 0.5) / CUBE * 2 - 1, d);
            texel[dj][di] = face_red(out_i || out_j ? major_face(d) : f);
        }
    // Bilinear weighting, first along each row, then between rows. On face 0 at the left edge
    // column, away from the corners, the outer texel is +Z (50) and the inner one is 10, so wi =
    // 0.5625 gives 50 - 0.5625 * 40 = 27.5.
    const double r0 = texel[0][0] + wi * (texel[0][1] - texel[0][0]);
    const double r1 = texel[1][0] + wi * (texel[1][1] - texel[1][0]);
    return r0 + wj * (r1 - r0);
}

}  // namespace

// A quad whose directions cover one face exactly, drawn at odd viewport offsets: the helper
// lanes of the quads along its edges point at the neighbouring faces, and each fragment must
// still sample the face its own direction selects.
E2E_CASE(texture_cube_face_per_fragment) {
    for (const e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 40, .height = 40});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint prog = make_program(c, head(k) + kPassVertex,
                                         head(k) + "in vec4 v_attr; out vec4 o; uniform samplerCube t;\n"
                                                   "void main() { o = texture(t, v_attr.xyz); }\n");
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex);
        for (int f = 0; f < 6; ++f) {
            std::vector<uint8_t> texels(CUBE * CUBE * 4);
            // Only red and alpha are set. Green and blue stay 0 from the vector's initialisation,
            // and the check further down demands exactly that.
            for (int i = 0; i < CUBE * CUBE; ++i) texels[4 * i] = uint8_t(face_red(f)), texels[4 * i + 3] = 255;
            gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, CUBE, CUBE, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels.data());
        }
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Seamless lookups: always in ES 3.0, enabled here on the core context, off on 3.0.
        const bool seamless = k != e2e::kind::legacy30;
        if (k == e2e::kind::core33) gl.Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        strip quad(gl);
        for (const GLenum filter : {GL_NEAREST, GL_LINEAR}) {
            // Neither filter uses mipmaps, so the cube map is complete with level 0 alone.
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, filter);
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, filter);
            // Fragments are shaded in 2 x 2 blocks aligned to the window. An odd offset makes the
            // quad's first and last columns or rows share a block with uncovered pixels; the three
            // pairs do so in both axes, in y only and in x only. At most 3 + 32 = 35 of the 40
            // pixels are used.
            for (const auto &vp : {std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}}) {
                for (int f = 0; f < 6; ++f) {
                    gl.Viewport(0, 0, 40, 40);
                    // Blue marks pixels the quad failed to cover, as the comparison requires blue
                    // to be 0.
                    gl.ClearColor(0, 0, 1, 1);
                    gl.Clear(GL_COLOR_BUFFER_BIT);
                    gl.Viewport(vp.first, vp.second, 32, 32);
                    float attr[4][4];
                    const float corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
                    for (int i = 0; i < 4; ++i) {
                        double d[3];
                        // The direction is linear in the face coordinates, so interpolating the
                        // four corner directions yields the exact direction at each pixel centre,
                        // without normalising.
                        face_direction(f, corner[i][0], corner[i][1], d);
                        for (int n = 0; n < 3; ++n) attr[i][n] = float(d[n]);
                        attr[i][3] = 0;
                    }
                    quad.quad(attr);
                    std::vector<uint8_t> got(32 * 32 * 4);
                    gl.ReadPixels(vp.first, vp.second, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
                    int wrong = 0;
                    std::string first;
                    for (int y = 0; y < 32; ++y)
                        for (int x = 0; x < 32; ++x) {
                            // Face coordinates of the pixel centre: sc, tc run with x, y.
                            const double s = (x + 0.5) / 32.0, t = (y + 0.5) / 32.0;
                            // The model works in double precision from the pixel position alone,
                            // so the expected value does not depend on what was interpolated by
                            // GL.
                            const double want = cube_model(f, s, t, filter == GL_LINEAR, seamless);
                            // Only seamless linear filtering gives negative values. That affects
                            // pixels 0 to 3 and 28 to 31 in both axes at once, 64 of the 1024.
                            if (want < 0) continue;
                            const uint8_t *p = &got[size_t(y * 32 + x) * 4];
                            if (abs(p[0] - int(floor(want + 0.5))) <= 1 && p[1] == 0 && p[2] == 0 && p[3] == 255)
                                continue;
                            // Mismatches are counted but only the first is described, so a broken
                            // face gives one failure message instead of up to a thousand.
                            if (wrong++ == 0) {
                                char text[160];
                                snprintf(text, sizeof text, "at (%d, %d): (%d, %d, %d, %d), want red %.2f", x, y, p[0],
                                         p[1], p[2], p[3], want);
                                first = text;
                            }
                        }
                    E2E_CHECK_EQ(wrong, 0) << e2e::kind_name(k) << " face " << f << " filter " << e2e::hex(filter)
                                           << " viewport (" << vp.first << ", " << vp.second << ") " << first;
                }
            }
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

namespace {

// ---- texels written into a texture -----------------------------------------------------------

struct written_format {
    const char *name;
    GLenum internal, format, type;
    // A value of -1 marks a floating-point channel, which is not rounded to a number of steps.
    int bits[4];  // per channel; 0: the channel is absent (reads 0, alpha 1)
    bool integer;
    bool es;  // colour-renderable in ES 3.0
};

// A row's format and type must be a legal upload combination for its internal format, even though
// the textures are created without data. The formats with few bits are those where
// expected_channel's rounding shows.
const written_format kWrittenFormats[] = {
    {"RGB8", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, {8, 8, 8, 0}, false, true},
    {"RGBA4", GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, {4, 4, 4, 4}, false, true},
    {"RGB565", GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {5, 6, 5, 0}, false, true},
    {"R8", GL_R8, GL_RED, GL_UNSIGNED_BYTE, {8, 0, 0, 0}, false, true},
    {"RG8", GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {8, 8, 0, 0}, false, true},
    {"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {8, 8, 8, 8}, false, true},
    {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {-1, -1, -1, -1}, false, false},
    {"R32F", GL_R32F, GL_RED, GL_FLOAT, {-1, 0, 0, 0}, false, false},
    {"RGBA8UI", GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, {8, 8, 8, 8}, true, true},
    {"RG16I", GL_RG16I, GL_RG_INTEGER, GL_SHORT, {16, 16, 0, 0}, true, true},
};

enum class writer { clear, draw, blit, copy };
const char *writer_name(writer w) {
    return w == writer::clear ? "clear" : w == writer::draw ? "draw" : w == writer::blit ? "blit" : "copy";
}

// What reading back the sampled texel gives: the value stored at the channel's precision
// (bits > 0: unsigned normalized; -1: float), then written to the 8-bit window. Integer
// texels (v their integer value) are divided by 255 on the way: an absent alpha, integer 1,
// reads 1.
int expected_channel(const written_format &f, int c, double v) {
    // For normalized channels the value is first rounded to the stored steps, then to the window's
    // 255. Red 0.2 in RGB565 is 6.2 of 31 steps, stored as 6, and 6 / 31 * 255 = 49.35 gives 49,
    // where an 8-bit channel would give 51.
    const int b = f.bits[c];
    if (b == 0) return c == 3 ? (f.integer ? 1 : 255) : 0;
    if (f.integer) return int(v);
    if (b < 0) return round255(v);
    const double m = double((1 << b) - 1);
    return round255(floor(v * m + 0.5) / m);
}

}  // namespace

// A texture written through a framebuffer, a blit or a copy, sampled, written again and
// sampled again with nothing else changed between: the second sample sees the second
// contents, for every format the texture tiles convert.
E2E_CASE(texture_cache_sees_every_writer) {
    // Each of the four channels differs between the two colours, by at least 0.2. Stale texels
    // from the first round are therefore visible even in a format that has only red.
    const double colours[2][4] = {{0.2, 0.4, 0.6, 0.8}, {0.8, 0.6, 0.4, 0.2}};
    for (const e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const std::string fs_float = "in vec4 v_attr; out vec4 o; uniform sampler2D t;\n"
                                     "void main() { o = texture(t, vec2(0.5)); }\n";
        // Integer texels need a sampler of matching signedness, hence three sampling programs.
        // Dividing by 255 lets an integer from 0 to 255 arrive unchanged in the 8-bit window.
        const std::string fs_uint = "in vec4 v_attr; out vec4 o; uniform highp usampler2D t;\n"
                                    "void main() { o = vec4(texture(t, vec2(0.5))) / 255.0; }\n";
        const std::string fs_int = "in vec4 v_attr; out vec4 o; uniform highp isampler2D t;\n"
                                   "void main() { o = vec4(texture(t, vec2(0.5))) / 255.0; }\n";
        const std::string fs_write = "in vec4 v_attr; out vec4 o; uniform vec4 v; void main() { o = v; }\n";
        // A fragment output has to match the attachment's component type, or the written values
        // are undefined, so the writers also come as float, unsigned and signed.
        const std::string fs_write_uint = "in vec4 v_attr; out uvec4 o; uniform uvec4 v; void main() { o = v; }\n";
        const std::string fs_write_int = "in vec4 v_attr; out ivec4 o; uniform ivec4 v; void main() { o = v; }\n";
        // This array and write_progs share one index: 0 for float or normalized, 1 for unsigned, 2
        // for signed, chosen by kind_index below.
        const GLuint sample_progs[3] = {make_program(c, head(k) + kPassVertex, head(k) + fs_float),
                                        make_program(c, head(k) + kPassVertex, head(k) + fs_uint),
                                        make_program(c, head(k) + kPassVertex, head(k) + fs_int)};
        const GLuint write_progs[3] = {make_program(c, head(k) + kPassVertex, head(k) + fs_write),
                                       make_program(c, head(k) + kPassVertex, head(k) + fs_write_uint),
                                       make_program(c, head(k) + kPassVertex, head(k) + fs_write_int)};
        E2E_REQUIRE(sample_progs[0] && sample_progs[1] && sample_progs[2]);
        E2E_REQUIRE(write_progs[0] && write_progs[1] && write_progs[2]);
        // Dithering is on by default and would let writes to the low-precision formats deviate
        // from plain rounding.
        gl.Disable(GL_DITHER);
        // Covers the 4 x 4 textures completely and also the corner of the 8 x 8 window that holds
        // the checked pixel, so one setting does for writing and sampling.
        gl.Viewport(0, 0, 4, 4);
        strip quad(gl);
        for (const written_format &f : kWrittenFormats) {
            if (k == e2e::kind::es30 && !f.es) continue;
            // Signedness is recognised by this one format. Another signed row in kWrittenFormats
            // has to be added here too, or it would be cleared, written and sampled as unsigned.
            const bool is_signed = f.internal == GL_RG16I;
            const int kind_index = !f.integer ? 0 : is_signed ? 2 : 1;
            for (const writer w : {writer::clear, writer::draw, writer::blit, writer::copy}) {
                GLuint tex = 0, rb = 0, fbos[2] = {};
                gl.GenTextures(1, &tex);
                gl.BindTexture(GL_TEXTURE_2D, tex);
                // The texture starts with undefined contents; each writer covers the full 4 x 4
                // area before the first sample.
                gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(f.internal), 4, 4, 0, f.format, f.type, nullptr);
                nearest(gl, GL_TEXTURE_2D);
                gl.GenFramebuffers(2, fbos);
                gl.BindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
                E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << f.name;
                // The source of blits and copies: a renderbuffer of the same format.
                gl.GenRenderbuffers(1, &rb);
                gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
                gl.RenderbufferStorage(GL_RENDERBUFFER, f.internal, 4, 4);
                gl.BindFramebuffer(GL_FRAMEBUFFER, fbos[1]);
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
                E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << f.name;
                // Back to the window. From here the texture stays bound to GL_TEXTURE_2D through
                // both rounds, which the sampling draw and glCopyTexSubImage2D rely on.
                gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
                gl.UseProgram(sample_progs[kind_index]);
                // Round 0 makes sure the texture has been sampled once; round 1 then changes its
                // texels without touching its binding or parameters. A converted copy kept from
                // round 0 would show up as the first colour.
                for (int round = 0; round < 2; ++round) {
                    const double *v = colours[round];
                    // Adding 0.5 before truncation rounds to nearest: the first colour becomes 51,
                    // 102, 153, 204, which fits even the 8-bit integer format.
                    const GLuint ui[4] = {GLuint(v[0] * 255 + 0.5), GLuint(v[1] * 255 + 0.5), GLuint(v[2] * 255 + 0.5),
                                          GLuint(v[3] * 255 + 0.5)};
                    const GLint si[4] = {GLint(ui[0]), GLint(ui[1]), GLint(ui[2]), GLint(ui[3])};
                    // Clears the draw framebuffer bound at the time of the call. glClear leaves an
                    // integer colour buffer undefined, so these formats go through glClearBuffer
                    // with values of their own signedness.
                    auto clear_bound = [&] {
                        if (!f.integer) {
                            gl.ClearColor(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
                            gl.Clear(GL_COLOR_BUFFER_BIT);
                        } else if (is_signed) {
                            gl.ClearBufferiv(GL_COLOR, 0, si);
                        } else {
                            gl.ClearBufferuiv(GL_COLOR, 0, ui);
                        }
                    };
                    switch (w) {
                    case writer::clear:
                        gl.BindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
                        clear_bound();
                        break;
                    case writer::draw: {
                        gl.BindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
                        const GLuint wp = write_progs[kind_index];
                        // glUniform acts on the current program, so the writer is made current
                        // first. It does not sample the texture, which therefore may stay bound
                        // while it is the render target. The sampling program is restored
                        // afterwards for the readback draw.
                        gl.UseProgram(wp);
                        const GLint loc = gl.GetUniformLocation(wp, "v");
                        if (!f.integer) gl.Uniform4f(loc, float(v[0]), float(v[1]), float(v[2]), float(v[3]));
                        else if (is_signed) gl.Uniform4iv(loc, 1, si);
                        else gl.Uniform4uiv(loc, 1, ui);
                        quad.quad();
                        gl.UseProgram(sample_progs[kind_index]);
                        break;
                    }
                    case writer::blit:
                        // Fills the renderbuffer with the new colour first, then transfers it.
                        // Integer formats may only be blitted with GL_NEAREST, and source and
                        // destination here share one format.
                        gl.BindFramebuffer(GL_FRAMEBUFFER, fbos[1]);
                        clear_bound();
                        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbos[1]);
                        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[0]);
                        gl.BlitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                        break;
                    case writer::copy:
                        // fbos[1] stays bound for reading as well as drawing, so the copy takes
                        // its pixels from the renderbuffer just cleared and stores them in the
                        // bound texture.
                        gl.BindFramebuffer(GL_FRAMEBUFFER, fbos[1]);
                        clear_bound();
                        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 4, 4);
                        break;
                    }
                    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
                    // Erases the previous round's result. Red is at least 51 in both colours, so a
                    // sampling draw that produced nothing cannot match the expected pixel.
                    gl.ClearColor(0, 0, 0, 0);
                    gl.Clear(GL_COLOR_BUFFER_BIT);
                    quad.quad();
                    int want[4];
                    // Integer formats are compared by the rounded integers that were written, the
                    // others by the original fractions, as expected_channel does its own rounding.
                    for (int ch = 0; ch < 4; ++ch) want[ch] = expected_channel(f, ch, f.integer ? double(ui[ch]) : v[ch]);
                    // Uses the check function directly so that the context, format, writer and
                    // round can be joined to its message. The tolerance is 1 per channel.
                    if (e2e::check_result r = e2e::check_pixel(c, 1, 1, want[0], want[1], want[2], want[3], 1); !r.ok)
                        e2e::record_failure(__FILE__, __LINE__,
                                            std::string(e2e::kind_name(k)) + " " + f.name + " " + writer_name(w) +
                                                " round " + std::to_string(round) + ": " + r.message);
                }
                gl.DeleteFramebuffers(2, fbos);
                gl.DeleteRenderbuffers(1, &rb);
                gl.DeleteTextures(1, &tex);
                E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k) << " " << f.name << " " << writer_name(w);
            }
        }
    }
}

namespace {

// ---- integer swizzles ------------------------------------------------------------------------

struct swizzle_target {
    GLenum target;
    const char *sampler;  // after the u or i
    const char *coord;
};
// The textures hold a single repeated texel, so the coordinates only need to be legal for the
// sampler. The array coordinate's last component selects layer 0, and the cube direction falls on
// +X.
const swizzle_target kSwizzleTargets[] = {
    {GL_TEXTURE_2D, "sampler2D", "vec2(0.5)"},
    {GL_TEXTURE_3D, "sampler3D", "vec3(0.5)"},
    {GL_TEXTURE_2D_ARRAY, "sampler2DArray", "vec3(0.5, 0.5, 0.0)"},
    {GL_TEXTURE_CUBE_MAP, "samplerCube", "vec3(1.0, 0.2, -0.3)"},
};

// A 1 x 1 image (every face, every layer) of the texel.
void integer_texture(const e2e::gl_api &gl, GLenum target, GLenum internal, GLenum type, const void *texel) {
    // Works on the texture bound to target. A cube map is complete only with its six faces, hence
    // the loop; the default branch serves 3-D textures and 2-D arrays, both with a depth of one.
    switch (target) {
    case GL_TEXTURE_2D: gl.TexImage2D(target, 0, GLint(internal), 1, 1, 0, GL_RGBA_INTEGER, type, texel); break;
    case GL_TEXTURE_CUBE_MAP:
        for (int f = 0; f < 6; ++f)
            gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GLint(internal), 1, 1, 0, GL_RGBA_INTEGER, type, texel);
        break;
    default: gl.TexImage3D(target, 0, GLint(internal), 1, 1, 1, 0, GL_RGBA_INTEGER, type, texel); break;
    }
    // Required here: an integer texture with a linear or mipmapped-linear filter counts as
    // incomplete.
    nearest(gl, target);
}

}  // namespace

// Swizzles of integer textures give the integer channels, integer 0 and integer 1, on signed
// and unsigned formats and every target.
E2E_CASE(texture_integer_swizzles) {
    // The constants appear in different channels beside moved and repeated ones. GL_ONE has to
    // yield the integer 1; the bit pattern of a float 1.0 would read back as 1065353216.
    const GLenum swizzles[][4] = {
        {GL_RED, GL_ONE, GL_BLUE, GL_ZERO},
        {GL_ONE, GL_ZERO, GL_ALPHA, GL_GREEN},
        {GL_ALPHA, GL_BLUE, GL_ONE, GL_ONE},
        {GL_ZERO, GL_RED, GL_ZERO, GL_ONE},
    };
    // The render target has 32 bits per channel and the signedness of the texture, so the sampled
    // integers come back without clamping or scaling. The negative texels make a lost sign
    // extension visible.
    const struct {
        GLenum internal, type, target_format;
        bool is_signed;
        int texel[4];
    } formats[] = {
        {GL_RGBA8UI, GL_UNSIGNED_BYTE, GL_RGBA32UI, false, {5, 6, 7, 8}},
        {GL_RGBA16UI, GL_UNSIGNED_SHORT, GL_RGBA32UI, false, {500, 600, 700, 800}},
        {GL_RGBA8I, GL_BYTE, GL_RGBA32I, true, {-5, 6, -7, 8}},
        {GL_RGBA32I, GL_INT, GL_RGBA32I, true, {-50000, 60000, -70000, 80000}},
    };
    for (const e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        strip quad(gl);
        for (const auto &f : formats) {
            GLuint rb = 0, fbo = 0;
            gl.GenRenderbuffers(1, &rb);
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
            gl.RenderbufferStorage(GL_RENDERBUFFER, f.target_format, 1, 1);
            gl.GenFramebuffers(1, &fbo);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            gl.Viewport(0, 0, 1, 1);
            // Room for the widest texel, four 32-bit channels. Only the first 4, 8 or 16 bytes are
            // filled, depending on the type.
            uint8_t bytes[16];
            for (int ch = 0; ch < 4; ++ch) {
                const int v = f.texel[ch];
                switch (f.type) {
                case GL_UNSIGNED_BYTE: case GL_BYTE: bytes[ch] = uint8_t(v); break;
                case GL_UNSIGNED_SHORT: {
                    const uint16_t h = uint16_t(v);
                    memcpy(bytes + 2 * ch, &h, 2);
                    break;
                }
                default: {
                    const int32_t w = v;
                    memcpy(bytes + 4 * ch, &w, 4);
                    break;
                }
                }
            }
            // The letter goes in front of both vec4 and the sampler name, giving for example uvec4
            // and usampler3D. The shader spells out highp because ES 3.0 has no default precision
            // for integer samplers.
            const char prefix = f.is_signed ? 'i' : 'u';
            for (const swizzle_target &t : kSwizzleTargets) {
                const std::string fs = head(k) + "out highp " + prefix + "vec4 o; uniform highp " + prefix + t.sampler +
                                       " tex;\nvoid main() { o = texture(tex, " + t.coord + "); }\n";
                const GLuint prog = make_program(c, head(k) + kPassVertex, fs);
                E2E_REQUIRE(prog != 0);
                gl.UseProgram(prog);
                GLuint tex = 0;
                gl.GenTextures(1, &tex);
                gl.BindTexture(t.target, tex);
                integer_texture(gl, t.target, f.internal, f.type, bytes);
                for (const auto &sw : swizzles) {
                    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                             GL_TEXTURE_SWIZZLE_A};
                    // Swizzles are texture parameters, so the same texture and program serve each
                    // row without a new upload.
                    for (int ch = 0; ch < 4; ++ch) gl.TexParameteri(t.target, names[ch], GLint(sw[ch]));
                    quad.quad();
                    int32_t got[4] = {};
                    // For unsigned formats the bits land in signed variables; the texel values
                    // used are small enough to be the same number either way.
                    gl.ReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, f.is_signed ? GL_INT : GL_UNSIGNED_INT, got);
                    for (int ch = 0; ch < 4; ++ch) {
                        const GLenum s = sw[ch];
                        // GL_RED, GL_GREEN, GL_BLUE and GL_ALPHA are consecutive enums, so the
                        // difference is a channel index from 0 to 3. The first swizzle on texel
                        // (5, 6, 7, 8) gives (5, 1, 7, 0).
                        const int32_t want = s == GL_ZERO ? 0 : s == GL_ONE ? 1 : f.texel[s - GL_RED];
                        E2E_CHECK_EQ(got[ch], want) << e2e::kind_name(k) << " " << e2e::hex(f.internal) << " target "
                                                    << e2e::hex(t.target) << " channel " << ch;
                    }
                }
                gl.DeleteTextures(1, &tex);
                gl.DeleteProgram(prog);
            }
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.DeleteFramebuffers(1, &fbo);
            gl.DeleteRenderbuffers(1, &rb);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// A depth texture read without comparison: (d, 0, 0, 1) where the context has no depth texture
// mode (core, ES 3.0), (d, d, d, 1) under the legacy mode's default, luminance.
E2E_CASE(texture_depth_reads_per_context_kind) {
    for (const e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint prog = make_program(c, head(k) + kPassVertex,
                                         head(k) + "out vec4 o; uniform highp sampler2D t;\n"
                                                   "void main() { o = texture(t, vec2(0.5)); }\n");
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        const GLuint tex = quarter_depth_texture(gl);
        strip quad(gl);
        gl.Viewport(0, 0, 4, 4);
        quad.quad();
        // 0x400000 / 0xFFFFFF is just above 0.25, which gives 64 in the 8-bit window.
        const int d = round255(double(0x400000) / double(0xFFFFFF));
        // Luminance repeats the depth in green and blue; without a depth texture mode those two
        // are 0. Alpha is 1 in both cases.
        const int gb = k == e2e::kind::legacy30 ? d : 0;
        E2E_CHECK_PIXEL(c, 1, 1, d, gb, gb, 255) << e2e::kind_name(k);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// GL_DEPTH_TEXTURE_MODE GL_ALPHA on the compatibility context: a depth texel d reads as
// (0, 0, 0, d) and a comparison result r as (0, 0, 0, r) in shading-language 1.20, where
// texture2D and shadow2D return four channels. A 1.30 shadow lookup returns one float, the
// comparison result whatever the mode: LEQUAL against d = 0.25 gives 1 for reference 0.1 and 0
// for 0.9.
E2E_CASE(texture_depth_alpha_mode_per_language_version) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // Version 1.20 has no in and out variables, so kPassVertex cannot be used. The unused "attr"
    // is declared only to mirror the other programs.
    const std::string v120 = "#version 120\nattribute vec2 pos; attribute vec4 attr;\n"
                             "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";
    const int d = round255(double(0x400000) / double(0xFFFFFF));
    struct row {
        const char *what;
        std::string vs, fs;
        // Has to agree with the shader's sampler type: a shadow sampler needs comparison on and a
        // plain sampler needs it off, as the other pairings give undefined results.
        bool compare;
        int r, g, b, a;
    };
    const row rows[] = {
        {"1.20 texture2D", v120,
         "#version 120\nuniform sampler2D t;\nvoid main() { gl_FragColor = texture2D(t, vec2(0.5)); }\n", false, 0,
         0, 0, d},
        {"1.20 shadow2D", v120,
         "#version 120\nuniform sampler2DShadow t;\n"
         "void main() { gl_FragColor = shadow2D(t, vec3(0.5, 0.5, 0.1)); }\n",
         true, 0, 0, 0, 255},
        {"1.30 texture, reference below", head(e2e::kind::legacy30) + kPassVertex,
         head(e2e::kind::legacy30) +
             "out vec4 o; uniform sampler2DShadow t;\nvoid main() { o = vec4(texture(t, vec3(0.5, 0.5, 0.1))); }\n",
         true, 255, 255, 255, 255},
        {"1.30 texture, reference above", head(e2e::kind::legacy30) + kPassVertex,
         head(e2e::kind::legacy30) +
             "out vec4 o; uniform sampler2DShadow t;\nvoid main() { o = vec4(texture(t, vec3(0.5, 0.5, 0.9))); }\n",
         true, 0, 0, 0, 0},
    };
    const GLuint tex = quarter_depth_texture(gl);
    // The mode belongs to the texture, so it is set once and applies to the four rows; only the
    // comparison mode changes between them.
    gl.TexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_ALPHA);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    strip quad(gl);
    gl.Viewport(0, 0, 4, 4);
    for (const row &r : rows) {
        const GLuint prog = make_program(c, r.vs, r.fs);
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, r.compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
        // Mid-grey matches no channel of any row, where 0, 64 and 255 occur. Rows that expect
        // zeros thus still fail if nothing was drawn.
        gl.ClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        quad.quad();
        E2E_CHECK_PIXEL(c, 1, 1, r.r, r.g, r.b, r.a) << r.what;
        // A program that is current is only marked for deletion, so it is released first.
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The border colour of a texture reads through its base format like a texel (GL: missing
// green and blue are 0, missing alpha is 1): integer textures get the integer 1 for alpha,
// normalized ones 1.0. Sampled nearest at s = 1.5 with GL_CLAMP_TO_BORDER, written out as
// value / 255 into the RGBA8 window.
E2E_CASE(texture_border_colour_through_the_base_format) {
    e2e::context c({.kind = e2e::kind::core33, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct row {
        const char *what;
        GLenum internal, format, type;
        // One string carries two pieces of shader text, divided by a semicolon: the declaration
        // after "uniform" and the type of the variable that takes the lookup's result.
        const char *sampler;  // the fragment shader's sampler and its value type
        int r, g, b, a;
    };
    const row rows[] = {
        {"RGB32UI", GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, "usampler2D t; uvec4", 5, 6, 7, 1},
        {"RG32I", GL_RG32I, GL_RG_INTEGER, GL_INT, "isampler2D t; ivec4", 5, 6, 0, 1},
        {"R8UI", GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, "usampler2D t; uvec4", 5, 0, 0, 1},
        {"RGB8", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, "sampler2D t; vec4", 51, 102, 153, 255},
    };
    strip quad(gl);
    gl.Viewport(0, 0, 4, 4);
    for (const row &r : rows) {
        std::string sampler = r.sampler;
        const size_t split = sampler.find(';');
        // Cuts "usampler2D t; uvec4" into "usampler2D t" and "uvec4"; the 2 skips the semicolon
        // and the space after it.
        const std::string decl = sampler.substr(0, split), value = sampler.substr(split + 2);
        // The type alone would not do, since R8UI is uploaded as unsigned bytes as well.
        const bool normalized = r.type == GL_UNSIGNED_BYTE && r.format == GL_RGB;
        // For the first row this builds "uvec4 v = texture(t, vec2(1.5, 0.5)); o = vec4(v) /
        // 255.0;". The normalized row writes v as it is.
        const std::string fs = head(e2e::kind::core33) + "out vec4 o; uniform " + decl + ";\nvoid main() { " +
                               value + " v = texture(t, vec2(1.5, 0.5)); o = " +
                               (normalized ? "v" : "vec4(v) / 255.0") + "; }\n";
        const GLuint prog = make_program(c, head(e2e::kind::core33) + kPassVertex, fs);
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        // Sixteen bytes, more than the widest row's three 32-bit channels need. No row expects
        // 200, so a lookup that hit the texel instead of the border would be noticed.
        const uint32_t texel[4] = {200, 200, 200, 200};
        gl.TexImage2D(GL_TEXTURE_2D, 0, r.internal, 1, 1, 0, r.format, r.type, texel);
        nearest(gl, GL_TEXTURE_2D);
        // Must follow nearest(), which sets the S wrap mode to the edge. T stays clamped to the
        // edge, which has no effect at t = 0.5.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        if (normalized) {
            // The alpha of 0.8 must not appear: RGB8 has no alpha channel, so the border reads 255
            // there.
            const float border[4] = {0.2f, 0.4f, 0.6f, 0.8f};
            gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        } else {
            const GLint border[4] = {5, 6, 7, 9};
            gl.TexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        }
        quad.quad();
        E2E_CHECK_PIXEL(c, 1, 1, r.r, r.g, r.b, r.a) << r.what;
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// ---- levels per lane -------------------------------------------------------------------------

// A 16 x 16 texture of five levels, level L all red 40 L + 20, sampled nearest from the nearest
// level: the level a lookup chose reads back as its red.
GLuint level_texture(const e2e::gl_api &gl, int size, int height, int levels) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    for (int l = 0; l < levels; ++l) {
        // Halves both sides per level but never below 1, as GL demands of a mipmap chain. For 16 x
        // 8, level 2 is 4 x 2.
        const int w = size >> l > 0 ? size >> l : 1, h = height >> l > 0 ? height >> l : 1;
        std::vector<uint8_t> texels(size_t(w * h * 4));
        // Levels 0 to 4 read 20, 60, 100, 140 and 180. The formula fits a byte up to level 5
        // (220).
        for (int i = 0; i < w * h; ++i) texels[4 * i] = uint8_t(40 * l + 20), texels[4 * i + 3] = 255;
        gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    // Declares the last level uploaded, so a chain that stops before 1 x 1 is still complete, as
    // with the 16 x 8 texture of three levels.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Returned still bound to GL_TEXTURE_2D; the callers set further parameters and draw on that
    // basis.
    return tex;
}

}  // namespace

// Explicit gradients and levels belong to each vertex (four unrelated vertices in one batch)
// and to each fragment: gradients of 2^L / 16 over a 16 x 16 texture select level L, through
// the nearest-level filter and the anisotropic one (isotropic gradients, whole levels).
E2E_CASE(texture_explicit_gradients_per_lane) {
    // The levels are solid colours, so the offsets and projections change the position only and
    // must not disturb the level. Both projective coordinates divide to 0.5: 1 / 2 and 1.5 / 3.
    // With lvl = 3, g is 0.5, the footprint is 16 * 0.5 = 8 texels, and log2(8) is 3 again.
    const struct {
        const char *name;
        const char *expr;  // of lvl (the lane's level) and g = exp2(lvl) / 16
    } lookups[] = {
        {"textureGrad", "textureGrad(t, vec2(0.5), vec2(g, 0.0), vec2(0.0, g))"},
        {"textureGradOffset", "textureGradOffset(t, vec2(0.5), vec2(g, 0.0), vec2(0.0, g), ivec2(1, -1))"},
        {"textureProjGrad", "textureProjGrad(t, vec3(1.0, 1.0, 2.0), vec2(g, 0.0), vec2(0.0, g))"},
        {"textureProjGradOffset",
         "textureProjGradOffset(t, vec4(1.5, 1.5, 0.0, 3.0), vec2(0.0, g), vec2(g, 0.0), ivec2(-1, 2))"},
        {"textureLod", "textureLod(t, vec2(0.5), lvl)"},
    };
    // Neither equal nor in sequence, so a level shared between vertices, or taken from a
    // neighbour, gives a wrong colour in some pixel.
    const int vertex_levels[4] = {2, 0, 3, 1};
    for (const e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint tex = level_texture(gl, 16, 16, 5);
        strip points(gl);
        for (const bool aniso : {false, true}) {
            // With a whole-number level the blend between two levels has weight 0 for the second,
            // so trilinear filtering must return the same colour as the nearest-level filter. The
            // two gradients have equal length, which leaves the anisotropic filter nothing to
            // stretch.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, aniso ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
            gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso ? 4.0f : 1.0f);
            for (const auto &l : lookups) {
                // Vertex stage: four points, one pixel each, their levels in attribute 1.
                const std::string vs = head(k) + "in vec2 pos; in vec4 attr; out vec4 v_color; uniform sampler2D t;\n"
                                                 "void main() { float lvl = attr.x; float g = exp2(lvl) / 16.0;\n"
                                                 "  v_color = " + l.expr + ";\n"
                                                 "  gl_Position = vec4(pos, 0.0, 1.0); gl_PointSize = 1.0; }\n";
                // Only passes on the colour found in the vertex stage, so the pixel shows what the
                // vertex's own lookup returned.
                const GLuint vprog = make_program(c, vs, head(k) + "in vec4 v_color; out vec4 o; void main() { o = v_color; }\n");
                // Fragment stage: the level from the fragment's column.
                const std::string fs = head(k) + "out vec4 o; uniform sampler2D t;\n"
                                                 "void main() { float lvl = mod(floor(gl_FragCoord.x) * 3.0 + 2.0, 4.0);\n"
                                                 "  float g = exp2(lvl) / 16.0; o = " + l.expr + "; }\n";
                // Columns 0 to 3 compute levels 2, 1, 0 and 3, so the two fragments of a
                // horizontal pair want different levels.
                const GLuint fprog = make_program(c, head(k) + kPassVertex, fs);
                E2E_REQUIRE(vprog != 0 && fprog != 0);
                gl.Viewport(0, 0, 4, 1);
                gl.ClearColor(0, 0, 1, 1);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                gl.UseProgram(vprog);
                float v[4 * 6] = {};
                for (int i = 0; i < 4; ++i) {
                    // Puts point i on the centre of pixel i: for i = 0, x is -0.75, which is 0.5
                    // in a viewport 4 pixels wide. The y of 0 is the middle of the single row.
                    v[6 * i] = (float(i) + 0.5f) / 2.0f - 1.0f;
                    v[6 * i + 2] = float(vertex_levels[i]);
                }
                // ES takes the point size from gl_PointSize; core 3.3 uses the default of 1 as
                // long as GL_PROGRAM_POINT_SIZE is off. Each point covers one pixel both ways.
                points.draw(GL_POINTS, v, 4);
                for (int i = 0; i < 4; ++i)
                    E2E_CHECK_PIXEL(c, i, 0, 40 * vertex_levels[i] + 20, 0, 0, 255)
                        << e2e::kind_name(k) << " vertex " << l.name << " point " << i << " aniso " << aniso;
                gl.UseProgram(fprog);
                // Drawn over the points without a clear. The vertex pass leaves levels 2, 0, 3, 1
                // and this one expects 2, 1, 0, 3, so leftover points would be caught in columns 1
                // to 3.
                points.quad();
                for (int x = 0; x < 4; ++x)
                    E2E_CHECK_PIXEL(c, x, 0, 40 * ((x * 3 + 2) % 4) + 20, 0, 0, 255)
                        << e2e::kind_name(k) << " fragment " << l.name << " x " << x << " aniso " << aniso;
                gl.DeleteProgram(vprog);
                gl.DeleteProgram(fprog);
            }
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// textureSize and texelFetch with a level that differs between the fragments of a quad.
E2E_CASE(texture_size_and_fetch_level_per_fragment) {
    for (const e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        // The sides differ so that width and height of textureSize cannot be confused.
        const GLuint tex = level_texture(gl, 16, 8, 3);
        const GLuint prog = make_program(c, head(k) + kPassVertex,
                                         head(k) + "out vec4 o; uniform sampler2D t;\n"
                                                   "void main() { int lvl = int(gl_FragCoord.x) % 3;\n"
                                                   "  ivec2 s = textureSize(t, lvl);\n"
                                                   "  o = vec4(vec2(s) / 255.0, texelFetch(t, ivec2(0), lvl).r, 1.0); }\n");
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        strip quad(gl);
        // Six columns run through the levels twice. The horizontal pairs hold levels (0, 1), (2,
        // 0) and (1, 2), so no pair agrees on one.
        gl.Viewport(0, 0, 6, 2);
        quad.quad();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x) {
                const int l = x % 3;
                // Size and texel travel in one pixel. Column 5 has level 2 and expects width 4,
                // height 2 and red 100, the last one moved to blue by the shader.
                E2E_CHECK_PIXEL(c, x, y, 16 >> l, 8 >> l, 40 * l + 20, 255) << e2e::kind_name(k);
            }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// BGRA8 as the ES contexts' GL_EXT_texture_format_BGRA8888 offers it: textures of the
// unsized and the sized format (image and storage) sampled, a renderbuffer and a texture
// rendered into and read back.
E2E_CASE(texture_bgra8_in_es) {
    e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = make_program(c, head(e2e::kind::es30) + kPassVertex,
                                     head(e2e::kind::es30) + "in vec4 v_attr; out vec4 o; uniform sampler2D t;\n"
                                                             "void main() { o = texture(t, v_attr.xy); }\n");
    E2E_REQUIRE(prog != 0);
    // Texels in B, G, R, A byte order: (10, 20, 30, 40) is red 30, green 20, blue 10.
    const uint8_t texels[4][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {130, 140, 150, 160}};
    strip quad(gl);
    // The bound 2 x 2 texture drawn over a 2 x 2 viewport, read back texel by texel.
    auto check_texels = [&](const char *what) {
        nearest(gl, GL_TEXTURE_2D);
        gl.UseProgram(prog);
        gl.Viewport(0, 0, 2, 2);
        // Coordinates from 0 to 1 over two pixels put the pixel centres at 0.25 and 0.75, the
        // centres of the texels.
        const float st[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}};
        quad.quad(st);
        for (int i = 0; i < 4; ++i) {
            const uint8_t *t = texels[i];
            // The indices 2, 1, 0, 3 turn the B, G, R, A bytes into red, green, blue, alpha. The
            // first row of the upload is the bottom row of the window.
            E2E_CHECK_PIXEL(c, i % 2, i / 2, t[2], t[1], t[0], t[3]) << what << " texel " << i;
        }
    };
    for (int form = 0; form < 3; ++form) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        if (form == 0) gl.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, 2, 2, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
        if (form == 1) gl.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA8_EXT, 2, 2, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
        if (form == 2) {
            // Storage allocates the level without data, so the texels follow through a sub-image
            // upload.
            gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_BGRA8_EXT, 2, 2);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "form " << form;
        check_texels(form == 0 ? "unsized image" : form == 1 ? "sized image" : "storage");
        if (form == 2) {
            // The storage texture as a colour attachment.
            GLuint fbo = 0;
            gl.GenFramebuffers(1, &fbo);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
            E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            // Clear colours are given as red, green, blue, alpha whatever the storage order. Red
            // and blue differ, so exchanged channels would show.
            gl.ClearColor(0.2f, 0.4f, 0.6f, 0.8f);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            E2E_CHECK_PIXEL(c, 1, 1, 51, 102, 153, 204);
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.DeleteFramebuffers(1, &fbo);
        }
        gl.DeleteTextures(1, &tex);
    }
    // A renderbuffer: cleared, drawn into with a texture, read back.
    GLuint rb = 0, fbo = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_BGRA8_EXT, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLint internal = 0, red = 0, alpha = 0;
    gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &internal);
    gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE, &red);
    gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_ALPHA_SIZE, &alpha);
    E2E_CHECK_EQ(internal, GLint(GL_BGRA8_EXT));
    E2E_CHECK_EQ(red, 8);
    E2E_CHECK_EQ(alpha, 8);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.Viewport(0, 0, 4, 4);
    gl.ClearColor(1.0f, 0.0f, 0.2f, 0.6f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    E2E_CHECK_PIXEL(c, 3, 3, 255, 0, 51, 153);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, 2, 2, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
    check_texels("drawn into the renderbuffer");
    // The draw's viewport covered only the lower left 2 x 2 pixels of the 4 x 4 renderbuffer, so
    // this pixel must still hold the clear colour.
    E2E_CHECK_PIXEL(c, 3, 3, 255, 0, 51, 153);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &rb);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The same extension in ES 1.1: a BGRA texture through fixed-function texturing and a BGRA8
// renderbuffer of GL_OES_framebuffer_object, drawn into and read back.
E2E_CASE(texture_bgra8_in_es11) {
    e2e::context c({.kind = e2e::kind::es11, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // These entry points come from an extension and may be absent, so they are tested before the
    // first call.
    E2E_REQUIRE(gl.GenRenderbuffersOES && gl.RenderbufferStorageOES && gl.FramebufferRenderbufferOES);
    GLuint rb = 0, fbo = 0;
    gl.GenRenderbuffersOES(1, &rb);
    gl.BindRenderbufferOES(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorageOES(GL_RENDERBUFFER, GL_BGRA8_EXT, 2, 2);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.GenFramebuffersOES(1, &fbo);
    // The core enums passed to the OES functions have the same values as the extension's own.
    gl.BindFramebufferOES(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    E2E_CHECK_EQ(gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const uint8_t texels[4][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {130, 140, 150, 160}};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, 2, 2, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Takes colour and alpha from the texel alone, so the current colour and lighting state have
    // no part in the result.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Viewport(0, 0, 2, 2);
    // Interleaved x, y, s, t, 16 bytes per vertex, ordered around the rectangle for a triangle fan
    // and not in the zigzag of a strip. The matrices are left at identity, so the positions are
    // clip coordinates.
    const float v[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With no array buffer bound these are plain client addresses, read when glDrawArrays runs;
    // the array has to stay alive until then.
    gl.VertexPointer(2, GL_FLOAT, 16, &v[0][0]);
    gl.TexCoordPointer(2, GL_FLOAT, 16, &v[0][2]);
    gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < 4; ++i) {
        const uint8_t *t = texels[i];
        E2E_CHECK_PIXEL(c, i % 2, i / 2, t[2], t[1], t[0], t[3]) << "texel " << i;
    }
    gl.BindFramebufferOES(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffersOES(1, &fbo);
    gl.DeleteRenderbuffersOES(1, &rb);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// ES images of the unsized formats with GL_HALF_FLOAT_OES (and GL_FLOAT) take sub-images of the
// format and type they were given.
E2E_CASE(texture_es_float_sub_images) {
    e2e::context c({.kind = e2e::kind::es30, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = make_program(c, head(e2e::kind::es30) + kPassVertex,
                                     head(e2e::kind::es30) + "out vec4 o; uniform sampler2D t;\n"
                                                             "void main() { o = texture(t, vec2(0.5)); }\n");
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    strip quad(gl);
    gl.Viewport(0, 0, 4, 4);
    // Channel values 0.25, 0.5, 0.75, 1.0 as halves and floats.
    const uint16_t halves[4] = {0x3400, 0x3800, 0x3A00, 0x3C00};
    const float floats[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Each format takes as many of the four values as it has channels, from the first on.
    // Luminance alpha gets 0.25 and 0.5 and so reads (64, 64, 64, 128), while alpha alone reads 0
    // in the colours.
    const struct {
        GLenum format;
        int channels;
        int want[4];  // read back from the channel values above
    } formats[] = {
        {GL_ALPHA, 1, {0, 0, 0, 64}},
        {GL_LUMINANCE, 1, {64, 64, 64, 255}},
        {GL_LUMINANCE_ALPHA, 2, {64, 64, 64, 128}},
        {GL_RGB, 3, {64, 128, 191, 255}},
        {GL_RGBA, 4, {64, 128, 191, 255}},
    };
    for (const GLenum type : {GLenum(GL_HALF_FLOAT_OES), GLenum(GL_FLOAT)}) {
        for (const auto &f : formats) {
            // 256 bytes hold the largest case, 4 x 4 texels of four floats; smaller formats use
            // only the front part. The image starts as zeros so that the values sampled later can
            // only have come from the sub-image.
            std::vector<uint8_t> zero(4 * 4 * 16), texel(16 * 16);
            for (int i = 0; i < 4 * 4; ++i)
                for (int ch = 0; ch < f.channels; ++ch) {
                    // Texels are packed without gaps at f.channels values each, with 4 or 2 bytes
                    // per value. The unpack alignment of 1 set below tells GL that rows have no
                    // padding.
                    if (type == GL_FLOAT) memcpy(&texel[size_t(i * f.channels + ch) * 4], &floats[ch], 4);
                    else memcpy(&texel[size_t(i * f.channels + ch) * 2], &halves[ch], 2);
                }
            GLuint tex = 0;
            gl.GenTextures(1, &tex);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(f.format), 4, 4, 0, f.format, type, zero.data());
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "image " << e2e::hex(f.format) << " " << e2e::hex(type);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, f.format, type, texel.data());
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "sub-image " << e2e::hex(f.format) << " " << e2e::hex(type);
            // Another unsized format with the same type is still refused.
            const GLenum other = f.format == GL_ALPHA ? GL_LUMINANCE : GL_ALPHA;
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, other, type, texel.data());
            E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << "mismatched sub-image " << e2e::hex(f.format);
            // With a single 4 x 4 level the default mipmapped filter would leave the texture
            // incomplete.
            nearest(gl, GL_TEXTURE_2D);
            quad.quad();
            E2E_CHECK_PIXEL_NEAR(c, 1, 1, f.want[0], f.want[1], f.want[2], f.want[3], 1)
                << e2e::hex(f.format) << " " << e2e::hex(type);
            gl.DeleteTextures(1, &tex);
        }
    }
}

// Depth and depth-stencil storage on a 3-D target is refused as the image is; on 2-D arrays
// and cube maps it is allowed.
E2E_CASE(texture_storage_depth_target_rules) {
    for (const e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        for (const GLenum internal : {GLenum(GL_DEPTH_COMPONENT24), GLenum(GL_DEPTH_COMPONENT32F),
                                      GLenum(GL_DEPTH24_STENCIL8), GLenum(GL_DEPTH_COMPONENT16)}) {
            // One name per target, since a texture keeps the target of its first binding.
            GLuint tex[4] = {};
            gl.GenTextures(4, tex);
            gl.BindTexture(GL_TEXTURE_3D, tex[0]);
            gl.TexStorage3D(GL_TEXTURE_3D, 1, internal, 4, 4, 4);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(k) << " storage " << e2e::hex(internal);
            // Starts at -1 so that a query which writes nothing does not pass as GL_FALSE.
            GLint immutable = -1;
            gl.GetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
            // Also needed for the next check: on an immutable texture glTexImage3D fails with the
            // same GL_INVALID_OPERATION, which would hide whether the depth format was refused.
            E2E_CHECK_EQ(immutable, GL_FALSE);
            // Format and type must suit the internal format, because a mismatch raises
            // GL_INVALID_OPERATION too and the target rule would then go untested.
            const GLenum format = internal == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
            const GLenum type = internal == GL_DEPTH24_STENCIL8    ? GL_UNSIGNED_INT_24_8
                                : internal == GL_DEPTH_COMPONENT32F ? GL_FLOAT
                                                                    : GL_UNSIGNED_INT;
            gl.TexImage3D(GL_TEXTURE_3D, 0, GLint(internal), 4, 4, 4, 0, format, type, nullptr);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(k) << " image " << e2e::hex(internal);
            gl.BindTexture(GL_TEXTURE_2D_ARRAY, tex[1]);
            gl.TexStorage3D(GL_TEXTURE_2D_ARRAY, 1, internal, 4, 4, 4);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k) << " array " << e2e::hex(internal);
            gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex[2]);
            gl.TexStorage2D(GL_TEXTURE_CUBE_MAP, 1, internal, 4, 4);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k) << " cube " << e2e::hex(internal);
            gl.BindTexture(GL_TEXTURE_2D, tex[3]);
            gl.TexStorage2D(GL_TEXTURE_2D, 1, internal, 4, 4);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k) << " 2d " << e2e::hex(internal);
            gl.DeleteTextures(4, tex);
        }
    }
}

namespace {

// ---- cube-map gradients ----------------------------------------------------------------------

constexpr int CUBE_MIP = 64;  // base size; levels 0 to 6
// Levels 0 to 6 give 20 to 200 in steps of 30, so each level is recognisable and fits a byte.
int cube_level_red(int level) { return 30 * level + 20; }

// The level of detail GL takes for textureGrad(samplerCube, p, dx, dy): the derivatives of the
// face coordinates s = (sc / |ma| + 1) / 2, t = (tc / |ma| + 1) / 2 of the face p selects,
// ds = (dsc |ma| - sc d|ma|) / (2 ma^2), scaled by the face's size.
double cube_grad_lambda(const double p[3], const double dx[3], const double dy[3]) {
    const int f = major_face(p);
    // Projects a vector onto the axes of the face chosen from p. The mapping is linear, so the
    // same function serves the direction and its derivatives; ma keeps its sign.
    auto axes = [f](const double *v, double *sc, double *tc, double *ma) {
        switch (f) {
        case 0: *sc = -v[2], *tc = -v[1], *ma = v[0]; break;
        case 1: *sc = v[2], *tc = -v[1], *ma = v[0]; break;
        case 2: *sc = v[0], *tc = v[2], *ma = v[1]; break;
        case 3: *sc = v[0], *tc = -v[2], *ma = v[1]; break;
        case 4: *sc = v[0], *tc = -v[1], *ma = v[2]; break;
        default: *sc = -v[0], *tc = -v[1], *ma = v[2]; break;
        }
    };
    double sc, tc, ma;
    axes(p, &sc, &tc, &ma);
    double rho = 0;
    for (const double *d : {dx, dy}) {
        double dsc, dtc, dma;
        axes(d, &dsc, &dtc, &dma);
        // The derivative of |ma|: on a negative face the magnitude shrinks when the signed
        // component grows.
        const double dam = ma < 0 ? -dma : dma;
        // For p = (2, 0, -1) and a derivative of 0.5 along x, sc is 1, |ma| is 2 and ds is -0.5 /
        // 8 = -0.0625. Times the size of 64 that is 4 texels, level 2.
        const double ds = (dsc * fabs(ma) - sc * dam) / (2 * ma * ma), dt = (dtc * fabs(ma) - tc * dam) / (2 * ma * ma);
        // The longer of the two footprint axes decides. A zero derivative contributes nothing, as
        // in the -Z case.
        rho = fmax(rho, sqrt(ds * ds + dt * dt) * CUBE_MIP);
    }
    // Two zero derivatives would give minus infinity; the range check in the test rejects such a
    // case.
    return log2(rho);
}

}  // namespace

// textureGrad on a cube map whose levels are solid colours, in the fragment and the vertex
// stage: the level comes from the gradients projected onto the selected face. The cases are
// chosen so that each derivative runs along one face axis (the footprint's length is the
// same by every allowed approximation) and the level is a whole number; the off-centre and
// major-axis cases differ from a level taken of the raw direction gradients.
E2E_CASE(texture_cube_gradients_projected) {
    struct grad_case {
        const char *name;
        double p[3], dx[3], dy[3];
    };
    std::vector<grad_case> cases;
    static const char *const centre_names[] = {"+X centre L0", "+X centre L1", "+X centre L2", "+X centre L3",
                                               "+X centre L4", "+X centre L5", "+X centre L6"};
    for (int l = 0; l <= 6; ++l) {
        const double g = ldexp(1.0, l) / 32;  // ds = g / 2, rho = 64 g / 2 = 2^l
        cases.push_back({centre_names[l], {1, 0, 0}, {0, 0, g}, {0, g, 0}});
    }
    cases.push_back({"-Y centre L3", {0, -1, 0}, {0.25, 0, 0}, {0, 0, 0.25}});
    cases.push_back({"+X off centre, along the major axis L2", {2, 0, -1}, {0.5, 0, 0}, {0.5, 0, 0}});
    cases.push_back({"+X off centre, along the face L3", {2, 0, -1}, {0, 0, 0.5}, {0, 0, 0.5}});
    cases.push_back({"-Z off centre, along the major axis L1", {0.5, 0, -2}, {0, 0, 0.5}, {0, 0, 0}});
    for (const e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex);
        // The chain runs down to 1 x 1, so the cube map is complete without a maximum level. The
        // six faces of a level are alike, which leaves the level as the only thing the colour can
        // reveal.
        for (int l = 0; l <= 6; ++l) {
            const int w = CUBE_MIP >> l;
            std::vector<uint8_t> texels(size_t(w * w * 4));
            for (int i = 0; i < w * w; ++i) texels[4 * i] = uint8_t(cube_level_red(l)), texels[4 * i + 3] = 255;
            for (int f = 0; f < 6; ++f)
                gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, l, GL_RGBA8, w, w, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              texels.data());
        }
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Both programs use the same lookup text and uniforms, so a difference between them comes
        // from the shader stage alone.
        const std::string lookup = "textureGrad(t, u_p, u_dx, u_dy)";
        const std::string uniforms = "uniform samplerCube t; uniform vec3 u_p, u_dx, u_dy;\n";
        const GLuint fprog = make_program(c, head(k) + kPassVertex,
                                          head(k) + "out vec4 o;\n" + uniforms + "void main() { o = " + lookup + "; }\n");
        const GLuint vprog = make_program(
            c,
            head(k) + "in vec2 pos; in vec4 attr; out vec4 v_color;\n" + uniforms +
                "void main() { v_color = " + lookup + "; gl_Position = vec4(pos, 0.0, 1.0); gl_PointSize = 1.0; }\n",
            head(k) + "in vec4 v_color; out vec4 o; void main() { o = v_color; }\n");
        E2E_REQUIRE(fprog != 0 && vprog != 0);
        strip quad(gl);
        for (const grad_case &g : cases) {
            const double lambda = cube_grad_lambda(g.p, g.dx, g.dy);
            const int level = int(floor(lambda + 0.5));
            // Guards the table of cases: a fractional level could round either way and an
            // out-of-range one would be clamped, so neither would give a dependable expected
            // colour.
            E2E_CHECK(fabs(lambda - level) < 1e-9 && level >= 0 && level <= 6) << g.name << " lambda " << lambda;
            for (const GLuint prog : {fprog, vprog}) {
                gl.UseProgram(prog);
                // Locations are looked up per program, since the two may number their uniforms
                // differently.
                gl.Uniform3f(gl.GetUniformLocation(prog, "u_p"), float(g.p[0]), float(g.p[1]), float(g.p[2]));
                gl.Uniform3f(gl.GetUniformLocation(prog, "u_dx"), float(g.dx[0]), float(g.dx[1]), float(g.dx[2]));
                gl.Uniform3f(gl.GetUniformLocation(prog, "u_dy"), float(g.dy[0]), float(g.dy[1]), float(g.dy[2]));
                gl.Viewport(0, 0, 4, 4);
                // Blue marks a draw that left the pixel untouched, as the expected colours have no
                // blue.
                gl.ClearColor(0, 0, 1, 1);
                gl.Clear(GL_COLOR_BUFFER_BIT);
                if (prog == fprog) {
                    quad.quad();
                } else {
                    const float point[6] = {-0.75f, -0.75f, 0, 0, 0, 0};  // pixel (0, 0)
                    quad.draw(GL_POINTS, point, 1);
                }
                E2E_CHECK_PIXEL(c, 0, 0, cube_level_red(level), 0, 0, 255)
                    << e2e::kind_name(k) << " " << (prog == fprog ? "fragment " : "vertex ") << g.name;
            }
        }
        gl.DeleteProgram(fprog);
        gl.DeleteProgram(vprog);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
