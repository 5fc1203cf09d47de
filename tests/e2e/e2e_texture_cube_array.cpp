// Cube maps and 2-D arrays sampled by a fragment shader over a 16 x 16 RGBA32F target, every
// pixel checked against the GL rules worked out here: a direction's face by its major axis and
// its face coordinates (sc / |ma| + 1) / 2, (tc / |ma| + 1) / 2; an array's layer the nearest
// integer of r held to the layers; then the face's or layer's image filtered as a 2-D one.
#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 16;  // the target's size; a pixel's (s, t) is (x + 1/2, y + 1/2) / W
constexpr int S = 4;   // the textures' level-0 size (each face, each layer)
constexpr int LAYERS = 3;
constexpr const char *kVertex = "#version 330 core\nin vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";

// The stored value of channel ch of texel (x, y) of a face or layer and level, as a byte.
int texel_byte(int x, int y, int layer, int level, int ch) { return (x * 53 + y * 97 + layer * 31 + level * 17 + ch * 71 + 11) % 256; }

struct format_row {
    const char *name;
    GLenum internal, format, type;
    int channels;
};
constexpr format_row FORMATS[] = {{"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
                                  {"R8", GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1},
                                  {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_FLOAT, 4},
                                  {"RGB16F", GL_RGB16F, GL_RGB, GL_FLOAT, 3}};
// A stored byte's value: unorm (b / 255) or, in the half-float format, b / 64 (exact in a half).
double stored_value(const format_row &f, int b) { return f.type == GL_FLOAT ? b / 64.0 : b / 255.0; }

// The texel's RGBA as GL converts the format: the missing channels 0, alpha 1.
void texel_rgba(const format_row &f, int x, int y, int layer, int level, double out[4]) {
    for (int ch = 0; ch < 4; ++ch)
        out[ch] = ch < f.channels ? stored_value(f, texel_byte(x, y, layer, level, ch)) : (ch == 3 ? 1.0 : 0.0);
}

int wrap_index(GLenum wrap, int i, int n) {
    if (wrap == GL_REPEAT) return ((i % n) + n) % n;
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);  // clamp to edge
}

// The filtered value at (s, t) of one image of size n: nearest floor(u), linear the texels
// floor(u - 1/2) and the next weighted by the fraction, u = s n.
void filter_image(const format_row &f, GLenum wrap, GLenum filter, double s, double t, int layer, int level, double out[4]) {
    const int n = S >> level;
    for (int ch = 0; ch < 4; ++ch) out[ch] = 0;
    double v[4];
    if (filter == GL_NEAREST) {
        texel_rgba(f, wrap_index(wrap, int(floor(s * n)), n), wrap_index(wrap, int(floor(t * n)), n), layer, level, out);
        return;
    }
    const double a = s * n - 0.5, b = t * n - 0.5, fa = a - floor(a), fb = b - floor(b);
    const int i0 = int(floor(a)), j0 = int(floor(b));
    for (int dj = 0; dj < 2; ++dj)
        for (int di = 0; di < 2; ++di) {
            const double w = (di ? fa : 1 - fa) * (dj ? fb : 1 - fb);
            texel_rgba(f, wrap_index(wrap, i0 + di, n), wrap_index(wrap, j0 + dj, n), layer, level, v);
            for (int ch = 0; ch < 4; ++ch) out[ch] += w * v[ch];
        }
}

// Uploads every level of a cube map's faces or an array's layers.
GLuint make_texture(const e2e::gl_api &gl, GLenum target, const format_row &f, int levels) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(target, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int layers = target == GL_TEXTURE_CUBE_MAP ? 6 : LAYERS;
    for (int level = 0; level < levels; ++level) {
        const int n = S >> level;
        std::vector<uint8_t> bytes;
        std::vector<float> floats;
        for (int l = 0; l < layers; ++l)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    for (int ch = 0; ch < f.channels; ++ch) {
                        const int b = texel_byte(x, y, l, level, ch);
                        bytes.push_back(uint8_t(b));
                        floats.push_back(float(stored_value(f, b)));
                    }
        const size_t layer_elems = size_t(n * n * f.channels);
        auto data = [&](int l) -> const void * {
            return f.type == GL_FLOAT ? static_cast<const void *>(floats.data() + l * layer_elems) : bytes.data() + l * layer_elems;
        };
        if (target == GL_TEXTURE_CUBE_MAP) {
            for (int l = 0; l < 6; ++l)
                gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(l), level, GLint(f.internal), n, n, 0, f.format, f.type, data(l));
        } else {
            gl.TexImage3D(target, level, GLint(f.internal), n, n, LAYERS, 0, f.format, f.type, data(0));
        }
    }
    gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    return tex;
}

void set_sampling(const e2e::gl_api &gl, GLenum target, GLenum wrap, GLenum min, GLenum mag) {
    for (GLenum p : {GLenum(GL_TEXTURE_WRAP_S), GLenum(GL_TEXTURE_WRAP_T), GLenum(GL_TEXTURE_WRAP_R)}) gl.TexParameteri(target, p, GLint(wrap));
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(min));
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(mag));
}

// A W x W RGBA32F target and a program drawn over it; the RGBA of every pixel read back.
struct rig {
    e2e::context &c;
    const e2e::gl_api &gl;
    GLuint rb = 0, fbo = 0, prog = 0;
    rig(e2e::context &ctx, const std::string &fs) : c(ctx), gl(ctx.gl) {
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, W, W);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        prog = c.program(kVertex, fs.c_str());
    }
    ~rig() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
        gl.DeleteProgram(prog);
    }
    bool ok() const { return prog && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    GLint at(const char *name) const { return gl.GetUniformLocation(prog, name); }
    std::vector<float> draw() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.Viewport(0, 0, W, W);
        gl.UseProgram(prog);
        gl.Uniform1i(at("image"), 0);
        {
            const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "p")));
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl.UseProgram(0);
        std::vector<float> out(size_t(4 * W * W));
        gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
};

// Every pixel against want(x, y): the stored floats' conversion and the filter's float
// arithmetic stay far below one step of a stored byte.
template <class F>
void check_pixels(int line, const std::string &what, const std::vector<float> &got, F want) {
    int failures = 0;
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            double w[4];
            want(x, y, w);
            for (int ch = 0; ch < 4; ++ch) {
                const float g = got[size_t(4 * (y * W + x) + ch)];
                if (fabs(double(g) - w[ch]) <= 1e-4 || ++failures > 4) continue;
                e2e::record_failure(__FILE__, line,
                                    what + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                        std::to_string(ch) + " is " + std::to_string(g) + ", want " + std::to_string(w[ch]));
            }
        }
}

// The direction of each cube face's pixel (sc, tc) by the GL table of faces: r = sc a_s + tc
// a_t + a_m, whose major axis is a_m's and whose face coordinates (sc + 1) / 2, (tc + 1) / 2.
struct face_axes {
    float s[3], t[3], m[3];
};
constexpr face_axes FACES[6] = {{{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
                                {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
                                {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

// The rig's program in use with its face axes (uniforms as, at, am) those of `face`.
void aim_at_face(const rig &r, int face) {
    r.gl.UseProgram(r.prog);
    r.gl.Uniform3fv(r.at("as"), 1, FACES[face].s);
    r.gl.Uniform3fv(r.at("at"), 1, FACES[face].t);
    r.gl.Uniform3fv(r.at("am"), 1, FACES[face].m);
}

}  // namespace

// Each face of a cube map of RGBA8, R8, RGBA16F and RGB16F texels, nearest and linear (clamped to the
// face's edge), by texture() at the face's pixel directions, and by textureLod() at level 0.5
// of a two-level map with GL_LINEAR_MIPMAP_LINEAR (the mean of both levels' bilinear values).
E2E_CASE(cube_map_faces_sample_by_direction) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string head =
        "#version 330 core\nuniform samplerCube image;\nuniform vec3 as, at, am;\nout vec4 o;\nvoid main() {\n"
        "    vec2 q = gl_FragCoord.xy / 16.0 * 2.0 - 1.0;\n    vec3 r = q.x * as + q.y * at + am;\n";
    rig plain(c, head + "    o = texture(image, r);\n}\n"), lod(c, head + "    o = textureLod(image, r, 0.5);\n}\n");
    E2E_REQUIRE(plain.ok() && lod.ok());
    for (const format_row &f : FORMATS) {
        const GLuint tex = make_texture(gl, GL_TEXTURE_CUBE_MAP, f, 2);
        for (int face = 0; face < 6; ++face)
            for (rig *r : {&plain, &lod})
                for (GLenum filter : {GLenum(GL_NEAREST), GLenum(GL_LINEAR)}) {
                    if (r == &lod && filter == GL_NEAREST) continue;
                    const GLenum min = r == &lod ? GLenum(GL_LINEAR_MIPMAP_LINEAR) : filter;
                    set_sampling(gl, GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE, min, filter);
                    aim_at_face(*r, face);
                    const std::vector<float> got = r->draw();
                    check_pixels(__LINE__, std::string(f.name) + " face " + std::to_string(face) + (r == &lod ? " lod 0.5" : "") +
                                               " filter " + std::to_string(filter),
                                 got, [&](int x, int y, double out[4]) {
                                     const double s = (x + 0.5) / W, t = (y + 0.5) / W;
                                     filter_image(f, GL_CLAMP_TO_EDGE, filter, s, t, face, 0, out);
                                     if (r != &lod) return;
                                     double next[4];
                                     filter_image(f, GL_CLAMP_TO_EDGE, filter, s, t, face, 1, next);
                                     for (int ch = 0; ch < 4; ++ch) out[ch] = 0.5 * out[ch] + 0.5 * next[ch];
                                 });
                }
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// textureLod() of each face of a two-level cube map with GL_LINEAR_MIPMAP_LINEAR at explicit
// levels the quad's lanes share (0: the first level magnified, 0.25 between the levels, 1 and
// 3 the last level) and at levels of each pixel (0, 0.5 and 1 by column, so a quad's lanes lie
// on different levels): by the GL rules a level of 0 or less magnifies level 0, one at or past
// the last level reads that level alone, and one between blends floor(lod) and the next level
// by the fraction.
E2E_CASE(cube_map_explicit_levels_of_each_pixel) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    rig r(c,
          "#version 330 core\nuniform samplerCube image;\nuniform vec3 as, at, am;\nuniform float level, spread;\n"
          "out vec4 o;\nvoid main() {\n"
          "    vec2 q = gl_FragCoord.xy / 16.0 * 2.0 - 1.0;\n    vec3 r = q.x * as + q.y * at + am;\n"
          "    o = textureLod(image, r, level + spread * 0.5 * mod(floor(gl_FragCoord.x), 3.0));\n}\n");
    E2E_REQUIRE(r.ok());
    const struct {
        float level, spread;
    } levels[] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}, {3.0f, 0.0f}, {0.0f, 1.0f}};
    for (const format_row &f : FORMATS) {
        const GLuint tex = make_texture(gl, GL_TEXTURE_CUBE_MAP, f, 2);
        set_sampling(gl, GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        for (int face = 0; face < 6; ++face)
            for (const auto &l : levels) {
                aim_at_face(r, face);
                gl.Uniform1f(r.at("level"), l.level);
                gl.Uniform1f(r.at("spread"), l.spread);
                const std::vector<float> got = r.draw();
                check_pixels(__LINE__,
                             std::string(f.name) + " face " + std::to_string(face) + " level " + std::to_string(l.level) +
                                 " spread " + std::to_string(l.spread),
                             got, [&](int x, int y, double out[4]) {
                                 const double s = (x + 0.5) / W, t = (y + 0.5) / W;
                                 const double lod = l.level + l.spread * 0.5 * (x % 3);
                                 const double frac = lod <= 0.0 ? 0.0 : (lod >= 1.0 ? 1.0 : lod);
                                 double first[4], last[4];
                                 filter_image(f, GL_CLAMP_TO_EDGE, GL_LINEAR, s, t, face, 0, first);
                                 filter_image(f, GL_CLAMP_TO_EDGE, GL_LINEAR, s, t, face, 1, last);
                                 for (int ch = 0; ch < 4; ++ch) out[ch] = (1.0 - frac) * first[ch] + frac * last[ch];
                             });
            }
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A 2-D array of three layers of RGBA8, R8, RGBA16F and RGB16F texels at layer coordinates inside the
// layers, rounded (2.4 reads layer 2), and past them (held to layers 0 and 2), nearest and
// linear with repeat and clamp to edge; and minified by two with GL_LINEAR_MIPMAP_LINEAR, so
// that the level of detail is 1 exactly and level 1 alone is read (at its texel centres).
E2E_CASE(array_layers_sample_by_their_rounded_coordinate) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    rig r(c,
          "#version 330 core\nuniform sampler2DArray image;\nuniform float layer, scale;\nout vec4 o;\nvoid main() {\n"
          "    o = texture(image, vec3(gl_FragCoord.xy / 16.0 * scale, layer));\n}\n");
    E2E_REQUIRE(r.ok());
    const struct {
        float coordinate;
        int layer;
    } layers[] = {{1.0f, 1}, {2.4f, 2}, {0.3f, 0}, {-1.0f, 0}, {5.0f, 2}};
    for (const format_row &f : FORMATS) {
        const GLuint tex = make_texture(gl, GL_TEXTURE_2D_ARRAY, f, 2);
        for (const auto &l : layers)
            for (GLenum wrap : {GLenum(GL_REPEAT), GLenum(GL_CLAMP_TO_EDGE)})
                for (GLenum min : {GLenum(GL_NEAREST), GLenum(GL_LINEAR), GLenum(GL_LINEAR_MIPMAP_LINEAR)}) {
                    const bool mip = min == GL_LINEAR_MIPMAP_LINEAR;
                    const GLenum filter = mip ? GLenum(GL_LINEAR) : min;
                    set_sampling(gl, GL_TEXTURE_2D_ARRAY, wrap, min, filter);
                    gl.UseProgram(r.prog);
                    gl.Uniform1f(r.at("layer"), l.coordinate);
                    gl.Uniform1f(r.at("scale"), mip ? 8.0f : 1.0f);
                    const std::vector<float> got = r.draw();
                    check_pixels(__LINE__,
                                 std::string(f.name) + " layer " + std::to_string(l.coordinate) + " wrap " + std::to_string(wrap) +
                                     " min " + std::to_string(min),
                                 got, [&](int x, int y, double out[4]) {
                                     const double k = mip ? 8.0 : 1.0, s = (x + 0.5) / W * k, t = (y + 0.5) / W * k;
                                     filter_image(f, wrap, filter, s, t, l.layer, mip ? 1 : 0, out);
                                 });
                }
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
