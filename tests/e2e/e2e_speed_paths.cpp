// The shortcuts of the frame's hot paths give the values the GL rules give: a texture
// modulated by the current colour (set with glColor4f, no colour array) through nearest and
// bilinear filtering, trilinear filtering between two levels, and exp2, log2 and pow in a
// fragment shader within the precision GLSL gives them (exact where the result is a power of
// two or an integer), the trigonometric functions within a few units in the last place of their
// double-precision values (over large arguments too). Every expected value is worked
// out here from the texels, the colours and the rules, never read from the library. Loops over
// uniform arrays with calls, continues and uniform branches give their exact sums, and uniform
// records read through an index of the loop, of the fragment or outside the uniforms.
#include <math.h>
#include <stdint.h>

#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 16;

// Texel (x, y) channel ch of a W x W RGBA8 texture: multiples of 4, so that a quarter, half or
// three quarters of one is a whole byte value.
uint8_t texel(int x, int y, int ch) { return uint8_t((4 * (x * 7 + y * 3 + ch * 5 + 1)) % 256); }

// The texture mapped one texel to one pixel: at every pixel centre both filters read exactly
// that pixel's texel.
GLuint pixel_texture(const e2e::gl_api &gl, GLenum filter) {
    std::vector<uint8_t> texels(W * W * 4);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < 4; ++ch) texels[(y * W + x) * 4 + ch] = texel(x, y, ch);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, W, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return tex;
}

// A quad from x0 to x1 (window pixels) over the whole height, texture coordinates s = x / W and
// t = y / W, with no colour given inside glBegin: the current colour is a constant.
void quad(const e2e::gl_api &gl, float x0, float x1) {
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(x0 / W, 0.0f);
    gl.Vertex2f(x0, 0.0f);
    gl.TexCoord2f(x1 / W, 0.0f);
    gl.Vertex2f(x1, 0.0f);
    gl.TexCoord2f(x1 / W, 1.0f);
    gl.Vertex2f(x1, float(W));
    gl.TexCoord2f(x0 / W, 1.0f);
    gl.Vertex2f(x0, float(W));
    gl.End();
}

void window_projection(const e2e::gl_api &gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, W, 0, W, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

}  // namespace

// GL_MODULATE: each channel is the texel times the current colour. Texels and colours make
// every product a whole byte value, so the stored bytes are exactly texel x colour. The left
// and right halves are two draws of different colours: each must see its own. Blended
// (source alpha, one minus source alpha) over a frame cleared to 0, the colour is that product
// times its alpha, and the alpha its square, each within one step of the byte.
E2E_CASE(speed_paths_constant_colour_modulates_the_texture) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const e2e::gl_api &gl = c.gl;
    const float colours[2][4] = {{0.5f, 0.75f, 0.25f, 1.0f}, {0.25f, 1.0f, 0.5f, 0.75f}};
    window_projection(gl);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.ClearColor(0, 0, 0, 0);
    for (const GLenum filter : {GL_NEAREST, GL_LINEAR}) {
        const GLuint tex = pixel_texture(gl, filter);
        for (const bool blend : {false, true}) {
            gl.Clear(GL_COLOR_BUFFER_BIT);
            if (blend) gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            for (int half = 0; half < 2; ++half) {
                const float *k = colours[half];
                gl.Color4f(k[0], k[1], k[2], k[3]);
                quad(gl, half * W / 2.0f, (half + 1) * W / 2.0f);
            }
            gl.Disable(GL_BLEND);
            std::vector<uint8_t> px(W * W * 4);
            gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            int wrong = 0;
            for (int y = 0; y < W; ++y)
                for (int x = 0; x < W; ++x) {
                    const float *k = colours[x < W / 2 ? 0 : 1];
                    const double alpha = texel(x, y, 3) * double(k[3]) / 255.0;
                    for (int ch = 0; ch < 4; ++ch) {
                        const double product = texel(x, y, ch) * double(k[ch]);  // a whole number
                        const double want = blend ? product * alpha : product;
                        const int got = px[(y * W + x) * 4 + ch];
                        const bool ok = blend ? fabs(got - want) <= 1.0 : got == int(product);
                        if (!ok && wrong++ < 8) {
                            E2E_CHECK(ok) << "filter " << filter << " blend " << blend << " pixel (" << x << ", " << y
                                          << ") channel " << ch << ": " << got << ", want " << want;
                        }
                    }
                }
            E2E_CHECK_EQ(wrong, 0) << "filter " << filter << " blend " << blend;
        }
        gl.DeleteTextures(1, &tex);
    }
    gl.Disable(GL_TEXTURE_2D);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

constexpr int T = 32;  // 1,024 fragments, one argument each

constexpr const char *TRANSCENDENTAL_VERTEX =
    "#version 330\nlayout(location = 0) in vec2 v;\nvoid main() { gl_Position = vec4(v, 0.0, 1.0); }\n";
// Pass 0: (x, exp2 x, y, log2 y); pass 1: (a, b, pow(a, b), 0); pass 2: (k, exp2 k, log2 exp2 k,
// pow(2, k)) for integers k from -64 to 63, where the results are exact. The arguments come from the
// fragment's position and are written beside the results, so the check uses the very values
// the shader used.
constexpr const char *TRANSCENDENTAL_FRAGMENT =
    "#version 330\nuniform int pass;\nout vec4 o;\n"
    "void main() {\n"
    "  float i = floor(gl_FragCoord.y) * 32.0 + floor(gl_FragCoord.x);\n"
    "  if (pass == 0) {\n"
    "    float x = -40.0 + i * 0.0791;\n"
    "    float y = exp2(-20.0 + i * 0.0411);\n"
    "    o = vec4(x, exp2(x), y, log2(y));\n"
    "  } else if (pass == 1) {\n"
    "    float a = 0.05 + i * 0.0123;\n"
    "    float b = -3.0 + mod(i, 37.0) * 0.29;\n"
    "    o = vec4(a, b, pow(a, b), 0.0);\n"
    "  } else {\n"
    "    float k = floor(i / 8.0) - 64.0;\n"
    "    float p = exp2(k);\n"
    "    o = vec4(k, p, log2(p), pow(2.0, k));\n"
    "  }\n"
    "}\n";

double ulp_of(double v) {
    const float f = float(fabs(v));
    return double(nextafterf(f, __builtin_inff())) - double(f);
}

// GLSL's bounds: exp2 within 3 + 2|x| ULP; log2 within 3 ULP, or an absolute 2^-21 for
// arguments in [0.5, 2]; pow as exp2(b log2 a) with those errors carried through.
bool exp2_ok(float x, float r) { return fabs(double(r) - exp2(double(x))) <= (3.0 + 2.0 * fabs(double(x))) * ulp_of(exp2(double(x))); }
double log2_error(float y) {
    const double ref = log2(double(y));
    return (y >= 0.5f && y <= 2.0f) ? ldexp(1.0, -21) : 3.0 * ulp_of(ref);
}
bool log2_ok(float y, float r) { return fabs(double(r) - log2(double(y))) <= log2_error(y); }
bool pow_ok(float a, float b, float r) {
    const double z = double(b) * log2(double(a));
    const double dz = fabs(double(b)) * log2_error(a) + ulp_of(z);
    const double ref = exp2(z);
    return fabs(double(r) - ref) <= ref * (expm1(log(2.0) * dz) + (3.0 + 2.0 * fabs(z)) * ldexp(1.0, -23));
}

// Pass 0: (x, sin x, cos x, tan x) over [-12, 12] and, from fragment 512 on, over arguments up to
// 3e6 and past it (where the reduction by pi/2 needs more than a double's bits of pi); pass 1:
// (a, asin a, acos a, atan 40a) for a over [-1, 1] with the ends exact; pass 2: (y, x,
// atan(y, x), 0) around circles of several radii and on the axes.
constexpr const char *TRIGONOMETRY_FRAGMENT =
    "#version 330\nuniform int pass;\nout vec4 o;\n"
    "void main() {\n"
    "  float i = floor(gl_FragCoord.y) * 32.0 + floor(gl_FragCoord.x);\n"
    "  if (pass == 0) {\n"
    "    float x = i < 512.0 ? -12.0 + i * 0.046875 : (i - 511.0) * (i - 511.0) * 11.713;\n"
    "    o = vec4(x, sin(x), cos(x), tan(x));\n"
    "  } else if (pass == 1) {\n"
    "    float a = clamp(-1.0 + i / 511.5, -1.0, 1.0);\n"
    "    o = vec4(a, asin(a), acos(a), atan(40.0 * a));\n"
    "  } else {\n"
    "    float angle = mod(i, 64.0) * 0.0981748, r = exp2(floor(i / 64.0) * 2.0 - 14.0);\n"
    "    vec2 p = i >= 960.0 ? vec2(mod(i, 3.0) - 1.0, mod(floor(i / 3.0), 3.0) - 1.0) : r * vec2(cos(angle), sin(angle));\n"
    "    o = vec4(p.y, p.x, atan(p.y, p.x), 0.0);\n"
    "  }\n"
    "}\n";

// Within n units in the last place of the float nearest to the double-precision value.
bool within_ulps(float r, double ref, double n) { return fabs(double(r) - ref) <= n * ulp_of(ref); }

// A T x T RGBA32F texture as the colour target of a bound framebuffer object, and one
// triangle over the whole viewport as attribute 0 of a bound vertex array.
struct float_target {
    const e2e::gl_api &gl;
    GLuint texture = 0, fbo = 0, vao = 0, buffer = 0;
    explicit float_target(const e2e::gl_api &api) : gl(api) {
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, T, T, 0, GL_RGBA, GL_FLOAT, nullptr);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const float triangle[6] = {-1, -1, 3, -1, -1, 3};
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
    }
    ~float_target() {
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteBuffers(1, &buffer);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &texture);
    }
    float_target(const float_target &) = delete;
    float_target &operator=(const float_target &) = delete;
};

// Draws pass `pass` of the bound program over the target and reads it back into out; checks the
// four values of every fragment with ok(values) and gives the number that fail (the first eight
// reported).
template <typename Ok>
int failing_fragments(const e2e::gl_api &gl, GLuint program, int pass, std::vector<float> &out, Ok ok) {
    gl.Uniform1i(gl.GetUniformLocation(program, "pass"), pass);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.ReadPixels(0, 0, T, T, GL_RGBA, GL_FLOAT, out.data());
    int wrong = 0;
    for (int n = 0; n < T * T; ++n) {
        const float *v = &out[n * 4];
        const bool good = ok(v);
        if (!good && wrong++ < 8) {
            E2E_CHECK(good) << "pass " << pass << " fragment " << n << ": " << v[0] << " " << v[1] << " " << v[2] << " "
                            << v[3];
        }
    }
    return wrong;
}

// A core context drawing a fragment program's passes into the float target, one argument each
// fragment.
struct float_passes {
    e2e::context c;
    const e2e::gl_api &gl;
    const GLuint program;
    const float_target target;
    std::vector<float> out;
    explicit float_passes(const char *fragment)
        : c(e2e::context_options{.kind = e2e::kind::core33, .width = T, .height = T}), gl(c.gl),
          program(c.program(TRANSCENDENTAL_VERTEX, fragment)), target(gl), out(T * T * 4) {
        gl.UseProgram(program);
        gl.Viewport(0, 0, T, T);
    }
    ~float_passes() { gl.DeleteProgram(program); }
    float_passes(const float_passes &) = delete;
    float_passes &operator=(const float_passes &) = delete;
    template <typename Ok> int failing(int pass, Ok ok) { return failing_fragments(gl, program, pass, out, ok); }
};

}  // namespace

E2E_CASE(speed_paths_exp2_log2_pow_within_glsl_precision) {
    float_passes f(TRANSCENDENTAL_FRAGMENT);
    for (int pass = 0; pass < 2; ++pass) {
        const int wrong = f.failing(pass, [&](const float *v) {
            return pass == 0 ? exp2_ok(v[0], v[1]) && log2_ok(v[2], v[3]) : pow_ok(v[0], v[1], v[2]);
        });
        E2E_CHECK_EQ(wrong, 0) << "pass " << pass;
    }
    const int inexact = f.failing(2, [&](const float *v) {
        const int n = int(v - f.out.data()) / 4;
        const float k = float(n / 8 - 64), p = ldexpf(1.0f, n / 8 - 64);
        return v[0] == k && v[1] == p && v[2] == k && v[3] == p;
    });
    E2E_CHECK_EQ(inexact, 0);
    E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR);
}

// Trilinear filtering (GL_LINEAR_MIPMAP_LINEAR) of a texture whose every level is one grey:
// bilinear filtering within a level gives that grey wherever it samples, so each pixel is the
// blend of the two levels around the level of detail by its fraction. A 32 x 32 quad showing
// sqrt(2) or 2^1.25 texels of level 0 per pixel has the level of detail 0.5 or 1.25.
E2E_CASE(speed_paths_trilinear_blends_the_two_levels) {
    constexpr int S = 32;
    e2e::context c({.kind = e2e::kind::legacy30, .width = S, .height = S});
    const e2e::gl_api &gl = c.gl;
    const uint8_t greys[7] = {40, 200, 0, 90, 90, 90, 90};  // levels 64, 32, 16, ... 1
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    for (int l = 0, size = 64; size >= 1; ++l, size /= 2) {
        const std::vector<uint8_t> level(size_t(size) * size * 4, greys[l]);
        gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    const struct {
        double lod;
        int lower;
    } cases[] = {{0.5, 0}, {1.25, 1}};
    for (const auto &k : cases) {
        const float span = float(S * pow(2.0, k.lod) / 64.0);  // texture coordinates across the quad
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(0.0f, 0.0f);
        gl.Vertex2f(-1.0f, -1.0f);
        gl.TexCoord2f(span, 0.0f);
        gl.Vertex2f(1.0f, -1.0f);
        gl.TexCoord2f(span, span);
        gl.Vertex2f(1.0f, 1.0f);
        gl.TexCoord2f(0.0f, span);
        gl.Vertex2f(-1.0f, 1.0f);
        gl.End();
        std::vector<uint8_t> px(S * S * 4);
        gl.ReadPixels(0, 0, S, S, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        const double f = k.lod - floor(k.lod);
        const double want = greys[k.lower] + f * (greys[k.lower + 1] - greys[k.lower]);
        int wrong = 0;
        for (int n = 0; n < S * S * 4; ++n)
            if (fabs(px[n] - want) > 1.0 && wrong++ < 4) {
                E2E_CHECK(false) << "lod " << k.lod << " byte " << n << ": " << int(px[n]) << ", want " << want;
            }
        E2E_CHECK_EQ(wrong, 0) << "lod " << k.lod;
    }
    gl.Disable(GL_TEXTURE_2D);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// GL_REPEAT takes texel floor(u) mod the width, so a coordinate a hair below 0 reads the last
// texel of the row, however small the hair, through both filters' index rules.
E2E_CASE(speed_paths_repeat_reads_the_last_texel_just_below_zero) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    const e2e::gl_api &gl = c.gl;
    const uint8_t row[4][4] = {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {200, 150, 100, 255}};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, row);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    for (const float s : {-1e-30f, -1e-9f, -0.1f}) {
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(s, 0.5f);
        gl.Vertex2f(-1.0f, -1.0f);
        gl.Vertex2f(1.0f, -1.0f);
        gl.Vertex2f(1.0f, 1.0f);
        gl.Vertex2f(-1.0f, 1.0f);
        gl.End();
        std::vector<uint8_t> px(8 * 8 * 4);
        gl.ReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int wrong = 0;
        for (int n = 0; n < 8 * 8; ++n)
            for (int ch = 0; ch < 4; ++ch) wrong += px[n * 4 + ch] != row[3][ch];
        E2E_CHECK_EQ(wrong, 0) << "s " << s << ": pixel 0 is " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
    }
    gl.Disable(GL_TEXTURE_2D);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// A loop over a uniform count through a uniform array of records, a function per record with
// an early return, a continue that only some fragments take, a branch on a uniform bool, and
// a nearest texel clamped to the edge of a 5 x 3 texture: the shapes of a multiple-lights and a
// blur pass. Every value is a small integer or half, so each sum is exact.
constexpr const char *LOOP_FRAGMENT =
    "#version 330\nstruct record { vec4 a; vec4 b; };\nuniform record records[4];\nuniform int count;\n"
    "uniform bool add;\nuniform sampler2D image;\nout vec4 o;\n"
    "vec4 term(record r, float i) {\n"
    "  if (r.a.w < 0.0) return vec4(0.0);\n"
    "  return r.a * i + r.b;\n"
    "}\n"
    "void main() {\n"
    "  float i = floor(gl_FragCoord.y) * 32.0 + floor(gl_FragCoord.x);\n"
    "  vec4 c = vec4(0.0);\n"
    "  for (int k = 0; k < count; ++k) {\n"
    "    if (k == 2 && mod(i, 3.0) == 0.0) continue;\n"
    "    c += term(records[k], i);\n"
    "  }\n"
    "  vec4 t = texture(image, (gl_FragCoord.xy - vec2(8.0)) / vec2(textureSize(image, 0)));\n"
    "  o = add ? c + t : c - t;\n"
    "}\n";
constexpr int LOOP_TW = 5, LOOP_TH = 3;
// Record k: a then b; the last one's negative a.w makes term return zero.
constexpr float LOOP_RECORDS[4][2][4] = {{{1, 2, -1, 0.5f}, {3, 0, 1, -2}},
                                         {{0.5f, 1, 1, 1}, {-1, 4, 0, 0.5f}},
                                         {{2, -0.5f, 0, 3}, {1, 1, 1, 1}},
                                         {{9, 9, 9, -1}, {9, 9, 9, 9}}};
uint8_t loop_texel(int x, int y, int ch) { return ((x + 2 * y + ch) % 3) == 0 ? 255 : 0; }

}  // namespace

E2E_CASE(speed_paths_loops_over_uniform_arrays_and_branches) {
    e2e::context c({.kind = e2e::kind::core33, .width = T, .height = T});
    const e2e::gl_api &gl = c.gl;
    const GLuint program = c.program(TRANSCENDENTAL_VERTEX, LOOP_FRAGMENT);
    const float_target target(gl);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    std::vector<uint8_t> texels(LOOP_TW * LOOP_TH * 4);
    for (int y = 0; y < LOOP_TH; ++y)
        for (int x = 0; x < LOOP_TW; ++x)
            for (int ch = 0; ch < 4; ++ch) texels[(y * LOOP_TW + x) * 4 + ch] = loop_texel(x, y, ch);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, LOOP_TW, LOOP_TH, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.UseProgram(program);
    for (int k = 0; k < 4; ++k)
        for (int part = 0; part < 2; ++part) {
            char name[32];
            snprintf(name, sizeof(name), "records[%d].%c", k, part == 0 ? 'a' : 'b');
            gl.Uniform4fv(gl.GetUniformLocation(program, name), 1, LOOP_RECORDS[k][part]);
        }
    gl.Uniform1i(gl.GetUniformLocation(program, "image"), 0);
    gl.Viewport(0, 0, T, T);
    std::vector<float> out(T * T * 4);
    const struct {
        int count;
        bool add;
    } draws[] = {{4, true}, {2, false}, {0, true}, {3, false}};
    for (const auto &d : draws) {
        gl.Uniform1i(gl.GetUniformLocation(program, "count"), d.count);
        gl.Uniform1i(gl.GetUniformLocation(program, "add"), d.add);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.ReadPixels(0, 0, T, T, GL_RGBA, GL_FLOAT, out.data());
        int wrong = 0;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < T; ++x) {
                const float i = float(y * T + x);
                float want[4] = {0, 0, 0, 0};
                for (int k = 0; k < d.count; ++k) {
                    if (k == 2 && (y * T + x) % 3 == 0) continue;
                    if (LOOP_RECORDS[k][0][3] < 0.0f) continue;
                    for (int ch = 0; ch < 4; ++ch) want[ch] += LOOP_RECORDS[k][0][ch] * i + LOOP_RECORDS[k][1][ch];
                }
                // The nearest texel of pixel x is x - 8, clamped to the texture's edge.
                const int tx = x - 8 < 0 ? 0 : (x - 8 >= LOOP_TW ? LOOP_TW - 1 : x - 8);
                const int ty = y - 8 < 0 ? 0 : (y - 8 >= LOOP_TH ? LOOP_TH - 1 : y - 8);
                for (int ch = 0; ch < 4; ++ch) {
                    const float t = loop_texel(tx, ty, ch) ? 1.0f : 0.0f;
                    want[ch] = d.add ? want[ch] + t : want[ch] - t;
                }
                const float *v = &out[(y * T + x) * 4];
                const bool ok = v[0] == want[0] && v[1] == want[1] && v[2] == want[2] && v[3] == want[3];
                if (!ok && wrong++ < 8) {
                    E2E_CHECK(ok) << "count " << d.count << " pixel " << x << "," << y << ": " << v[0] << " " << v[1] << " "
                                  << v[2] << " " << v[3] << " for " << want[0] << " " << want[1] << " " << want[2] << " "
                                  << want[3];
                }
            }
        E2E_CHECK_EQ(wrong, 0) << "count " << d.count;
    }
    gl.DeleteTextures(1, &tex);
    gl.DeleteProgram(program);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// A uniform array of three-register records copied whole through one computed index (and one
// field read again through it),
// in a loop over a uniform count: the index is first + k, plus step on fragments whose x + y
// is odd (so the lanes of a quad read different records when step is not 0). An index outside
// every uniform of the program (far past the storage or below it) reads zeros, as robust
// access allows (values from within the storage or zero) and as this implementation gives.
constexpr const char *RECORD_INDEX_FRAGMENT =
    "#version 330\nstruct record { vec4 a; vec4 b; vec2 c; };\nuniform record records[4];\n"
    "uniform int count;\nuniform int first;\nuniform int step;\nout vec4 o;\n"
    "void main() {\n"
    "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "  vec4 s = vec4(0.0);\n"
    "  for (int k = 0; k < count; ++k) {\n"
    "    int i = first + k + step * ((p.x + p.y) % 2);\n"
    "    record r = records[i];\n"
    "    s += (r.a * float(k + 1) + r.b) * r.c.x - vec4(records[i].c.y);\n"
    "  }\n"
    "  o = s;\n"
    "}\n";
constexpr float RECORDS[4][3][4] = {{{1, 2, -1, 0.5f}, {3, 0, 1, -2}, {2, 1, 0, 0}},
                                    {{0.5f, 1, 1, 1}, {-1, 4, 0, 0.5f}, {-1, 0.5f, 0, 0}},
                                    {{2, -0.5f, 0, 3}, {1, 1, 1, 1}, {0.5f, -2, 0, 0}},
                                    {{-3, 0, 2, 1}, {0, 0.5f, -1, 4}, {4, 3, 0, 0}}};

}  // namespace

// Every record read lands where its field is, whichever of a uniform loop counter, a
// per-fragment value or an index outside the uniforms picks it.
E2E_CASE(speed_paths_uniform_records_indexed_by_counter_and_fragment) {
    e2e::context c({.kind = e2e::kind::core33, .width = T, .height = T});
    const e2e::gl_api &gl = c.gl;
    const GLuint program = c.program(TRANSCENDENTAL_VERTEX, RECORD_INDEX_FRAGMENT);
    const float_target target(gl);
    gl.UseProgram(program);
    for (int k = 0; k < 4; ++k)
        for (int part = 0; part < 3; ++part) {
            char name[32];
            snprintf(name, sizeof(name), "records[%d].%c", k, "abc"[part]);
            const GLint at = gl.GetUniformLocation(program, name);
            if (part < 2)
                gl.Uniform4fv(at, 1, RECORDS[k][part]);
            else
                gl.Uniform2fv(at, 1, RECORDS[k][part]);
        }
    gl.Viewport(0, 0, T, T);
    std::vector<float> out(T * T * 4);
    const struct {
        const char *what;
        int count, first, step;
    } draws[] = {
        {"a uniform counter over every record", 4, 0, 0},
        {"a uniform counter from record 1", 3, 1, 0},
        {"per-fragment records", 3, 0, 1},
        {"far past the uniforms", 2, 100000, 0},
        {"below the uniforms", 2, -50000, 0},
        {"record 3 or far past it by fragment", 1, 3, 100000},
        {"record 1 or below the uniforms by fragment", 1, 1, -70000},
    };
    for (const auto &d : draws) {
        gl.Uniform1i(gl.GetUniformLocation(program, "count"), d.count);
        gl.Uniform1i(gl.GetUniformLocation(program, "first"), d.first);
        gl.Uniform1i(gl.GetUniformLocation(program, "step"), d.step);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.ReadPixels(0, 0, T, T, GL_RGBA, GL_FLOAT, out.data());
        int wrong = 0;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < T; ++x) {
                float want[4] = {0, 0, 0, 0};
                for (int k = 0; k < d.count; ++k) {
                    const int i = d.first + k + d.step * ((x + y) % 2);
                    if (i < 0 || i >= 4) continue;  // zeros: every term is 0
                    const float(&r)[3][4] = RECORDS[i];
                    for (int ch = 0; ch < 4; ++ch) want[ch] += (r[0][ch] * float(k + 1) + r[1][ch]) * r[2][0] - r[2][1];
                }
                const float *v = &out[(y * T + x) * 4];
                const bool ok = v[0] == want[0] && v[1] == want[1] && v[2] == want[2] && v[3] == want[3];
                if (!ok && wrong++ < 4) {
                    E2E_CHECK(ok) << d.what << " pixel " << x << "," << y << ": " << v[0] << " " << v[1] << " " << v[2]
                                  << " " << v[3] << " for " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
                }
            }
        E2E_CHECK_EQ(wrong, 0) << d.what;
    }
    gl.DeleteProgram(program);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// Texture reads in loops whose trip count differs from fragment to fragment, with a discard
// inside the loop: texel k of the loop is the nearest one, clamped to the edge of an 8 x 4
// texture on unit 0, k - 3 texels to the right of the fragment and two below; then one read of
// a 5 x 3 texture repeated on unit 1. A second program reads both at the fragment and also
// fetches texel (0, 0) of unit 0 by texelFetch. Texels are 0 or 255, so every sum is exact.
constexpr const char *FETCH_LOOP_FRAGMENT =
    "#version 330\nuniform sampler2D a;\nuniform sampler2D b;\nuniform int n;\nout vec4 o;\n"
    "void main() {\n"
    "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "  int trips = (p.x + p.y) % n;\n"
    "  vec4 c = vec4(0.0);\n"
    "  for (int k = 0; k < trips; ++k) {\n"
    "    if (k == 3 && p.x % 2 == 1) discard;\n"
    "    c += texture(a, (gl_FragCoord.xy + vec2(float(k) - 3.0, -2.0)) / vec2(8.0, 4.0));\n"
    "  }\n"
    "  o = c + 8.0 * texture(b, gl_FragCoord.xy / vec2(5.0, 3.0));\n"
    "}\n";
constexpr const char *FETCH_PLUS_TEXEL_FRAGMENT =
    "#version 330\nuniform sampler2D a;\nuniform sampler2D b;\nout vec4 o;\n"
    "void main() {\n"
    "  o = texture(a, gl_FragCoord.xy / vec2(8.0, 4.0)) + 2.0 * texelFetch(a, ivec2(0, 0), 0) +\n"
    "      8.0 * texture(b, gl_FragCoord.xy / vec2(5.0, 3.0));\n"
    "}\n";
constexpr int FA_W = 8, FA_H = 4, FB_W = 5, FB_H = 3;
// Texels of the two unit-0 textures (pattern 0 and 1) and of the unit-1 texture (pattern 2).
bool fetch_texel(int pattern, int x, int y, int ch) {
    switch (pattern) {
    case 0: return (x * 3 + y + ch) % 4 == 0;
    case 1: return (x + 2 * y + ch) % 3 == 0;
    default: return (x + 2 * y + ch) % 2 == 1;
    }
}
int clamped(int i, int size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

GLuint fetch_texture(const e2e::gl_api &gl, int pattern, int w, int h, GLenum wrap) {
    std::vector<uint8_t> texels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) texels[(y * w + x) * 4 + ch] = fetch_texel(pattern, x, y, ch) ? 255 : 0;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return tex;
}

}  // namespace

// Draw after draw with other textures and programs: each reads the textures bound for it.
E2E_CASE(speed_paths_texture_reads_in_loops_with_discard) {
    e2e::context c({.kind = e2e::kind::core33, .width = T, .height = T});
    const e2e::gl_api &gl = c.gl;
    const GLuint loop = c.program(TRANSCENDENTAL_VERTEX, FETCH_LOOP_FRAGMENT);
    const GLuint plus = c.program(TRANSCENDENTAL_VERTEX, FETCH_PLUS_TEXEL_FRAGMENT);
    const float_target target(gl);
    const GLuint a[2] = {fetch_texture(gl, 0, FA_W, FA_H, GL_CLAMP_TO_EDGE), fetch_texture(gl, 1, FA_W, FA_H, GL_CLAMP_TO_EDGE)};
    const GLuint b = fetch_texture(gl, 2, FB_W, FB_H, GL_REPEAT);
    for (const GLuint p : {loop, plus}) {
        gl.UseProgram(p);
        gl.Uniform1i(gl.GetUniformLocation(p, "a"), 0);
        gl.Uniform1i(gl.GetUniformLocation(p, "b"), 1);
    }
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, b);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Viewport(0, 0, T, T);
    const float cleared = -1.0f;
    std::vector<float> out(T * T * 4);
    const struct {
        bool loop;
        int pattern;  // of the unit-0 texture
        int n;
    } draws[] = {{true, 0, 6}, {true, 1, 6}, {true, 0, 3}, {false, 1, 0}, {true, 1, 5}, {false, 0, 0}};
    for (const auto &d : draws) {
        gl.UseProgram(d.loop ? loop : plus);
        if (d.loop) gl.Uniform1i(gl.GetUniformLocation(loop, "n"), d.n);
        gl.BindTexture(GL_TEXTURE_2D, a[d.pattern]);
        gl.ClearColor(cleared, cleared, cleared, cleared);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.ReadPixels(0, 0, T, T, GL_RGBA, GL_FLOAT, out.data());
        int wrong = 0;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < T; ++x) {
                float want[4] = {0, 0, 0, 0};
                for (int ch = 0; ch < 4; ++ch) {
                    const float repeated = 8.0f * float(fetch_texel(2, x % FB_W, y % FB_H, ch));
                    if (!d.loop) {
                        want[ch] = float(fetch_texel(d.pattern, clamped(x, FA_W), clamped(y, FA_H), ch)) +
                                   2.0f * float(fetch_texel(d.pattern, 0, 0, ch)) + repeated;
                        continue;
                    }
                    const int trips = (x + y) % d.n;
                    if (trips > 3 && x % 2 == 1) {
                        want[ch] = cleared;  // discarded in the loop's fourth step
                        continue;
                    }
                    for (int k = 0; k < trips; ++k)
                        want[ch] += float(fetch_texel(d.pattern, clamped(x + k - 3, FA_W), clamped(y - 2, FA_H), ch));
                    want[ch] += repeated;
                }
                const float *v = &out[(y * T + x) * 4];
                const bool ok = v[0] == want[0] && v[1] == want[1] && v[2] == want[2] && v[3] == want[3];
                if (!ok && wrong++ < 8) {
                    E2E_CHECK(ok) << (d.loop ? "loop" : "texelFetch") << " pattern " << d.pattern << " n " << d.n << " pixel "
                                  << x << "," << y << ": " << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << " for "
                                  << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
                }
            }
        E2E_CHECK_EQ(wrong, 0) << (d.loop ? "loop" : "texelFetch") << " pattern " << d.pattern << " n " << d.n;
    }
    gl.DeleteTextures(2, a);
    gl.DeleteTextures(1, &b);
    gl.DeleteProgram(loop);
    gl.DeleteProgram(plus);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// Breaks out of a loop at a point that differs from fragment to fragment, a break out of a
// switch under a condition inside that loop, and an inner loop left by its own test: the sums
// are small integers, exact in floats.
constexpr const char *BREAK_FRAGMENT =
    "#version 330\nuniform int n;\nout vec4 o;\n"
    "void main() {\n"
    "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "  int stop = (p.x * 3 + p.y) % 7;\n"
    "  float a = 0.0, b = 0.0, s = 0.0;\n"
    "  for (int k = 0; k < n; ++k) {\n"
    "    if (k == stop) break;\n"
    "    a += float(k + 1);\n"
    "    switch (k % 3) {\n"
    "    case 0:\n"
    "      if (p.x % 2 == 0) break;\n"
    "      b += 1.0;\n"
    "      break;\n"
    "    default:\n"
    "      b += 10.0;\n"
    "      break;\n"
    "    }\n"
    "    for (int j = 0;; ++j) {\n"
    "      if (j >= k) break;\n"
    "      s += 1.0;\n"
    "    }\n"
    "  }\n"
    "  o = vec4(a, b, s, float(stop));\n"
    "}\n";

}  // namespace

E2E_CASE(speed_paths_breaks_out_of_loops_and_switches) {
    e2e::context c({.kind = e2e::kind::core33, .width = T, .height = T});
    const e2e::gl_api &gl = c.gl;
    const GLuint program = c.program(TRANSCENDENTAL_VERTEX, BREAK_FRAGMENT);
    const float_target target(gl);
    gl.UseProgram(program);
    gl.Viewport(0, 0, T, T);
    std::vector<float> out(T * T * 4);
    for (const int n : {0, 1, 4, 9}) {
        gl.Uniform1i(gl.GetUniformLocation(program, "n"), n);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.ReadPixels(0, 0, T, T, GL_RGBA, GL_FLOAT, out.data());
        int wrong = 0;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < T; ++x) {
                const int stop = (x * 3 + y) % 7;
                float want[4] = {0, 0, 0, float(stop)};
                for (int k = 0; k < n && k != stop; ++k) {
                    want[0] += float(k + 1);
                    if (k % 3 != 0) want[1] += 10.0f;
                    else if (x % 2 != 0) want[1] += 1.0f;
                    want[2] += float(k);
                }
                const float *v = &out[(y * T + x) * 4];
                const bool ok = v[0] == want[0] && v[1] == want[1] && v[2] == want[2] && v[3] == want[3];
                if (!ok && wrong++ < 8) {
                    E2E_CHECK(ok) << "n " << n << " pixel " << x << "," << y << ": " << v[0] << " " << v[1] << " " << v[2]
                                  << " " << v[3] << " for " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
                }
            }
        E2E_CHECK_EQ(wrong, 0) << "n " << n;
    }
    gl.DeleteProgram(program);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// A counted loop whose body has no branch, over a uniform array of two-register records passed
// whole to a function and read with their channels turned round: the trip count is uniform, or differs between neighbouring fragments
// (count plus extra on fragments whose x + y is odd) or between neighbouring quads (plus spread
// on every second quad), the counter steps by one or, on those fragments,
// also by bump inside the body, and the loop runs only on rows below limit (part of a quad's
// fragments when limit is odd). The lanes of a quad take every mix of leaving together,
// leaving at different steps and starting with some of them out. Indices outside every uniform
// of the program read zeros, as robust access allows and as this implementation gives. Every
// value is a small integer or half, so each sum is exact.
constexpr const char *COUNTED_LOOP_FRAGMENT =
    "#version 330\nstruct light { vec4 a; vec4 b; };\nuniform light lights[4];\n"
    "uniform int first;\nuniform int count;\nuniform int extra;\nuniform int spread;\nuniform int bump;\nuniform int limit;\n"
    "out vec4 o;\n"
    "vec4 term(light l, float w) { return l.a * w + l.b; }\n"
    "vec4 turned(int k) { return lights[k].a.wzyx * lights[k].b.yxwz; }\n"
    "void main() {\n"
    "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "  int odd = (p.x + p.y) % 2, quad = ((p.x >> 1) + (p.y >> 1)) % 2;\n"
    "  vec4 s = vec4(0.0);\n"
    "  if (p.y < limit) {\n"
    "    for (int k = first; k < count + extra * odd + spread * quad; ++k) {\n"
    "      s += term(lights[k], float(k + 1)) - turned(k);\n"
    "      k += bump * odd;\n"
    "    }\n"
    "  }\n"
    "  o = s;\n"
    "}\n";
constexpr float COUNTED_LIGHTS[4][2][4] = {{{1, 2, -1, 0.5f}, {3, 0, 1, -2}},
                                           {{0.5f, 1, 1, 1}, {-1, 4, 0, 0.5f}},
                                           {{2, -0.5f, 0, 3}, {1, 1, 1, 1}},
                                           {{-3, 0, 2, 1}, {0, 0.5f, -1, 4}}};

}  // namespace

E2E_CASE(speed_paths_counted_loops_leave_by_uniform_and_fragment_tests) {
    e2e::context c({.kind = e2e::kind::core33, .width = T, .height = T});
    const e2e::gl_api &gl = c.gl;
    const GLuint program = c.program(TRANSCENDENTAL_VERTEX, COUNTED_LOOP_FRAGMENT);
    const float_target target(gl);
    gl.UseProgram(program);
    for (int k = 0; k < 4; ++k)
        for (int part = 0; part < 2; ++part) {
            char name[32];
            snprintf(name, sizeof(name), "lights[%d].%c", k, part == 0 ? 'a' : 'b');
            gl.Uniform4fv(gl.GetUniformLocation(program, name), 1, COUNTED_LIGHTS[k][part]);
        }
    gl.Viewport(0, 0, T, T);
    std::vector<float> out(T * T * 4);
    const struct {
        const char *what;
        int first, count, extra, spread, bump, limit;
    } draws[] = {
        {"a uniform trip count", 0, 4, 0, 0, 0, T},
        {"a uniform trip count from record 1", 1, 3, 0, 0, 0, T},
        {"no trip", 2, 2, 0, 0, 0, T},
        {"trip counts by fragment", 0, 2, 2, 0, 0, T},
        {"one more trip by fragment", 1, 3, 1, 0, 0, T},
        {"trip counts by quad", 0, 1, 0, 3, 0, T},
        {"a counter stepped by fragment", 0, 4, 0, 0, 1, T},
        {"entered by part of a quad", 0, 4, 0, 0, 0, 5},
        {"far past the uniforms", 100000, 100003, 0, 0, 0, T},
        {"below the uniforms", -50000, -49998, 0, 0, 0, T},
    };
    for (const auto &d : draws) {
        const char *const names[] = {"first", "count", "extra", "spread", "bump", "limit"};
        const int values[] = {d.first, d.count, d.extra, d.spread, d.bump, d.limit};
        for (int u = 0; u < 6; ++u) gl.Uniform1i(gl.GetUniformLocation(program, names[u]), values[u]);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.ReadPixels(0, 0, T, T, GL_RGBA, GL_FLOAT, out.data());
        int wrong = 0;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < T; ++x) {
                const int odd = (x + y) % 2, quad = ((x >> 1) + (y >> 1)) % 2;
                float want[4] = {0, 0, 0, 0};
                for (int k = d.first; y < d.limit && k < d.count + d.extra * odd + d.spread * quad; ++k) {
                    if (k >= 0 && k < 4) {  // else zeros: the terms are 0
                        const float(&a)[4] = COUNTED_LIGHTS[k][0], (&b)[4] = COUNTED_LIGHTS[k][1];
                        const float turned[4] = {a[3] * b[1], a[2] * b[0], a[1] * b[3], a[0] * b[2]};
                        for (int ch = 0; ch < 4; ++ch) want[ch] += (a[ch] * float(k + 1) + b[ch]) - turned[ch];
                    }
                    k += d.bump * odd;
                }
                const float *v = &out[(y * T + x) * 4];
                const bool ok = v[0] == want[0] && v[1] == want[1] && v[2] == want[2] && v[3] == want[3];
                if (!ok && wrong++ < 4) {
                    E2E_CHECK(ok) << d.what << " pixel " << x << "," << y << ": " << v[0] << " " << v[1] << " " << v[2]
                                  << " " << v[3] << " for " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
                }
            }
        E2E_CHECK_EQ(wrong, 0) << d.what;
    }
    gl.DeleteProgram(program);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// Convolution taps, texture(image, uv +- offset) times a weight added to a sum, as a blur pass
// runs them: in a program without branches (every fragment all four channels, diagonal taps)
// and in the two arms of a branch on a uniform bool (horizontal taps summed in four channels,
// vertical ones in three), and a bloom's nine-tap pass (below). The 8 x 4 texture is clamped
// to its edge and read nearest; every coordinate is a multiple of an eighth, so each tap reads
// one known texel, and texels of 0 or 1 times the weights below give exact sums.
constexpr const char *TAPS_FRAGMENT =
    "#version 330\nuniform sampler2D image;\nuniform bool branch;\nuniform bool horizontal;\n"
    "uniform float weight[3];\nout vec4 o;\n"
    "void main() {\n"
    "  vec2 offset = 1.0 / vec2(textureSize(image, 0));\n"
    "  vec2 uv = (gl_FragCoord.xy - vec2(4.0)) * offset;\n"
    "  vec4 c = texture(image, uv) * weight[0];\n"
    "  if (!branch) {\n"
    "    c += texture(image, uv + offset) * weight[1];\n"
    "    c += texture(image, uv - offset * 2.0) * weight[2];\n"
    "  } else if (horizontal) {\n"
    "    for (int i = 1; i < 3; ++i) {\n"
    "      c += texture(image, uv + vec2(offset.x * float(i), 0.0)) * weight[i];\n"
    "      c += texture(image, uv - vec2(offset.x * float(i), 0.0)) * weight[i];\n"
    "    }\n"
    "  } else {\n"
    "    vec3 r = c.rgb;\n"
    "    for (int i = 1; i < 3; ++i) {\n"
    "      r += texture(image, uv + vec2(0.0, offset.y * float(i))).rgb * weight[i];\n"
    "      r += texture(image, uv - vec2(0.0, offset.y * float(i))).rgb * weight[i];\n"
    "    }\n"
    "    c = vec4(r, c.a);\n"
    "  }\n"
    "  o = c;\n"
    "}\n";
// A bloom's blur pass: nine taps, four pairs in a loop over a uniform weight array,
// horizontally or vertically by a uniform bool, summed in three channels; the offsets are the
// same in every fragment, so the taps follow one another with nothing between them but what is
// computed once.
constexpr const char *TAPS_NINE_FRAGMENT =
    "#version 330\nuniform sampler2D image;\nuniform bool horizontal;\nuniform float weight[5];\nout vec4 o;\n"
    "void main() {\n"
    "  vec2 offset = 1.0 / vec2(textureSize(image, 0));\n"
    "  vec2 uv = (gl_FragCoord.xy - vec2(4.0)) * offset;\n"
    "  vec3 sum = texture(image, uv).rgb * weight[0];\n"
    "  if (horizontal) {\n"
    "    for (int i = 1; i < 5; ++i) {\n"
    "      vec2 d = vec2(offset.x * float(i), 0.0);\n"
    "      sum += texture(image, uv + d).rgb * weight[i];\n"
    "      sum += texture(image, uv - d).rgb * weight[i];\n"
    "    }\n"
    "  } else {\n"
    "    for (int i = 1; i < 5; ++i) {\n"
    "      vec2 d = vec2(0.0, offset.y * float(i));\n"
    "      sum += texture(image, uv + d).rgb * weight[i];\n"
    "      sum += texture(image, uv - d).rgb * weight[i];\n"
    "    }\n"
    "  }\n"
    "  o = vec4(sum, 1.0);\n"
    "}\n";
constexpr const char *TAPS_STRAIGHT_FRAGMENT =
    "#version 330\nuniform sampler2D image;\nuniform float weight[3];\nout vec4 o;\n"
    "void main() {\n"
    "  vec2 offset = 1.0 / vec2(textureSize(image, 0));\n"
    "  vec2 uv = (gl_FragCoord.xy - vec2(4.0)) * offset;\n"
    "  vec4 c = texture(image, uv) * weight[0];\n"
    "  c += texture(image, uv + offset) * weight[1];\n"
    "  c += texture(image, uv - offset * 2.0) * weight[2];\n"
    "  o = c;\n"
    "}\n";

}  // namespace

E2E_CASE(speed_paths_convolution_taps_sum_their_texels) {
    e2e::context c({.kind = e2e::kind::core33, .width = T, .height = T});
    const e2e::gl_api &gl = c.gl;
    const GLuint branched = c.program(TRANSCENDENTAL_VERTEX, TAPS_FRAGMENT);
    const GLuint straight = c.program(TRANSCENDENTAL_VERTEX, TAPS_STRAIGHT_FRAGMENT);
    const GLuint nine = c.program(TRANSCENDENTAL_VERTEX, TAPS_NINE_FRAGMENT);
    const float_target target(gl);
    const GLuint tex[2] = {fetch_texture(gl, 0, FA_W, FA_H, GL_CLAMP_TO_EDGE), fetch_texture(gl, 1, FA_W, FA_H, GL_CLAMP_TO_EDGE)};
    gl.Viewport(0, 0, T, T);
    std::vector<float> out(T * T * 4);
    enum shape { diagonal_straight, diagonal, horizontal, vertical, nine_horizontal, nine_vertical };
    const struct {
        const char *what;
        shape form;
        int pattern;
        float weight[5];
    } draws[] = {
        {"diagonal taps without branches", diagonal_straight, 0, {1, 2, 8}},
        {"diagonal taps without branches, other weights", diagonal_straight, 1, {0.5f, -4, 16}},
        {"diagonal taps in a branch", diagonal, 1, {1, 2, 8}},
        {"horizontal taps", horizontal, 0, {1, 2, 8}},
        {"horizontal taps, other texels", horizontal, 1, {0.5f, -4, 16}},
        {"vertical taps in three channels", vertical, 0, {1, 2, 8}},
        {"vertical taps, other texels", vertical, 1, {0.5f, -4, 16}},
        {"nine taps horizontally", nine_horizontal, 0, {1, 2, 4, 8, 16}},
        {"nine taps horizontally, other texels and weights", nine_horizontal, 1, {0.5f, -4, 16, 0.25f, 64}},
        {"nine taps vertically", nine_vertical, 0, {1, 2, 4, 8, 16}},
        {"nine taps vertically, other texels and weights", nine_vertical, 1, {0.5f, -4, 16, 0.25f, 64}},
    };
    for (const auto &d : draws) {
        const bool nine_taps = d.form == nine_horizontal || d.form == nine_vertical;
        const GLuint program = nine_taps ? nine : d.form == diagonal_straight ? straight : branched;
        gl.UseProgram(program);
        gl.Uniform1i(gl.GetUniformLocation(program, "image"), 0);
        gl.Uniform1fv(gl.GetUniformLocation(program, "weight"), nine_taps ? 5 : 3, d.weight);
        if (program == branched) gl.Uniform1i(gl.GetUniformLocation(program, "branch"), d.form != diagonal);
        if (program != straight)
            gl.Uniform1i(gl.GetUniformLocation(program, "horizontal"), d.form == horizontal || d.form == nine_horizontal);
        gl.BindTexture(GL_TEXTURE_2D, tex[d.pattern]);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        gl.ReadPixels(0, 0, T, T, GL_RGBA, GL_FLOAT, out.data());
        int wrong = 0;
        for (int y = 0; y < T; ++y)
            for (int x = 0; x < T; ++x) {
                // Fragment (x, y) reads texel (x - 4, y - 4) at its own coordinate; a tap offset
                // by (dx, dy) texels reads that texel moved by them, clamped to the edge.
                const auto t = [&](int dx, int dy, int ch) {
                    return fetch_texel(d.pattern, clamped(x - 4 + dx, FA_W), clamped(y - 4 + dy, FA_H), ch) ? 1.0f : 0.0f;
                };
                float want[4];
                for (int ch = 0; ch < 4; ++ch) {
                    want[ch] = t(0, 0, ch) * d.weight[0];
                    if (d.form == vertical && ch == 3) continue;  // the alpha of the first tap only
                    if (nine_taps && ch == 3) want[ch] = 1.0f;    // an alpha of its own
                    for (int i = 1; i < (nine_taps ? 5 : 3) && (!nine_taps || ch < 3); ++i) {
                        const int k = d.form == diagonal || d.form == diagonal_straight ? i : 0;
                        switch (d.form) {
                        case horizontal:
                        case nine_horizontal: want[ch] += (t(i, 0, ch) + t(-i, 0, ch)) * d.weight[i]; break;
                        case vertical:
                        case nine_vertical: want[ch] += (t(0, i, ch) + t(0, -i, ch)) * d.weight[i]; break;
                        default:  // one tap each: one texel up and right, two down and left
                            want[ch] += (i == 1 ? t(k, k, ch) : t(-k, -k, ch)) * d.weight[i];
                            break;
                        }
                    }
                }
                const float *v = &out[(y * T + x) * 4];
                const bool ok = v[0] == want[0] && v[1] == want[1] && v[2] == want[2] && v[3] == want[3];
                if (!ok && wrong++ < 4) {
                    E2E_CHECK(ok) << d.what << " pixel " << x << "," << y << ": " << v[0] << " " << v[1] << " " << v[2]
                                  << " " << v[3] << " for " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
                }
            }
        E2E_CHECK_EQ(wrong, 0) << d.what;
    }
    gl.DeleteTextures(2, tex);
    gl.DeleteProgram(branched);
    gl.DeleteProgram(straight);
    gl.DeleteProgram(nine);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// sin, cos, tan, asin, acos, atan and atan(y, x) give the double-precision
// values within a few units in the last place (GLSL leaves their precision open; the C
// library's float functions are as close), at arguments far from zero as well, and the values
// the rules fix exactly: asin(+-1), acos(1) and acos(-1), the angles on the axes.
E2E_CASE(speed_paths_trigonometry_within_a_few_ulps) {
    float_passes f(TRIGONOMETRY_FRAGMENT);
    const auto angles = [](const float *v) {
        const double x = v[0];
        return within_ulps(v[1], sin(x), 3) && within_ulps(v[2], cos(x), 3) && within_ulps(v[3], tan(x), 8);
    };
    const auto inverses = [](const float *v) {
        const double a = v[0];
        bool ok = within_ulps(v[1], asin(a), 3) && within_ulps(v[2], acos(a), 3) &&
                  within_ulps(v[3], atan(double(40.0f * v[0])), 3);
        if (v[0] == 1.0f) ok = ok && v[1] == 1.5707964f && v[2] == 0.0f;
        if (v[0] == -1.0f) ok = ok && v[1] == -1.5707964f && v[2] == 3.1415927f;
        return ok;
    };
    const auto points = [](const float *v) {
        bool ok = within_ulps(v[2], atan2(double(v[0]), double(v[1])), 3);
        if (v[0] == 0.0f && v[1] > 0.0f) ok = ok && v[2] == 0.0f;
        if (v[0] > 0.0f && v[1] == 0.0f) ok = ok && v[2] == 1.5707964f;
        return ok;
    };
    E2E_CHECK_EQ(f.failing(0, angles), 0);
    E2E_CHECK_EQ(f.failing(1, inverses), 0);
    E2E_CHECK_EQ(f.failing(2, points), 0);
    E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR);
}

namespace {

// Straight programs (no branch) over full quads: each transcendental with a multiplication or
// an addition right after it, the argument of each fragment written beside the results.
// Program 0: (x, sin(x) * 0.5, tan(x) * 0.25, atan(x) + 0.5) with x over [-12, 12] and,
// from fragment 512 on, past 1.5e6; program 1: (a, asin(a) * 0.5, acos(a) + 0.25, cos(4a) * 2.0)
// with a over [-1, 1]; program 2: (a, atan(a, 0.75) * 0.5, exp2(8a) * 0.5, log2(a + 2.0) * 4.0).
constexpr const char *TRIGONOMETRY_STEPS[] = {
    "#version 330\nout vec4 o;\nvoid main() {\n"
    "  float i = floor(gl_FragCoord.y) * 32.0 + floor(gl_FragCoord.x);\n"
    "  float x = i < 512.0 ? -12.0 + i * 0.046875 : 1.5e6 + (i - 512.0) * 377.25;\n"
    "  o = vec4(x, sin(x) * 0.5, tan(x) * 0.25, atan(x) + 0.5);\n}\n",
    "#version 330\nout vec4 o;\nvoid main() {\n"
    "  float i = floor(gl_FragCoord.y) * 32.0 + floor(gl_FragCoord.x);\n"
    "  float a = clamp(-1.0 + i / 511.5, -1.0, 1.0);\n"
    "  o = vec4(a, asin(a) * 0.5, acos(a) + 0.25, cos(4.0 * a) * 2.0);\n}\n",
    "#version 330\nout vec4 o;\nvoid main() {\n"
    "  float i = floor(gl_FragCoord.y) * 32.0 + floor(gl_FragCoord.x);\n"
    "  float a = clamp(-1.0 + i / 511.5, -1.0, 1.0);\n"
    "  o = vec4(a, atan(a, 0.75) * 0.5, exp2(8.0 * a) * 0.5, log2(a + 2.0) * 4.0);\n}\n",
};

// A result r of f(x) + c: within n ULP of f(x), and the addition's rounding (half a ULP of the sum).
bool sum_within(float r, double f, double c, double n) {
    return fabs(double(r) - (f + c)) <= n * ulp_of(f) + 0.5 * ulp_of(f + c);
}

}  // namespace

// The transcendentals and the step after each give, in every fragment of full quads (which the
// library shades four quads at a time), the double-precision values within the bounds of the
// case above (exp2 and log2: GLSL's), scaled exactly by the powers of two or rounded once by
// the addition, each fragment for its own argument.
E2E_CASE(speed_paths_trigonometry_steps_on_full_quads) {
    const auto first = [](const float *v) {
        const double x = v[0];
        return within_ulps(v[1], 0.5 * sin(x), 3) && within_ulps(v[2], 0.25 * tan(x), 8) && sum_within(v[3], atan(x), 0.5, 3);
    };
    const auto second = [](const float *v) {
        const double a = v[0];
        return within_ulps(v[1], 0.5 * asin(a), 3) && sum_within(v[2], acos(a), 0.25, 3) &&
               within_ulps(v[3], 2.0 * cos(double(4.0f * v[0])), 3);
    };
    const auto third = [](const float *v) {
        const float e = 8.0f * v[0], l = v[0] + 2.0f;
        return within_ulps(v[1], 0.5 * atan2(double(v[0]), 0.75), 3) && exp2_ok(e, 2.0f * v[2]) && log2_ok(l, 0.25f * v[3]);
    };
    for (int program = 0; program < 3; ++program) {
        float_passes f(TRIGONOMETRY_STEPS[program]);
        const int wrong = program == 0 ? f.failing(0, first) : program == 1 ? f.failing(0, second) : f.failing(0, third);
        E2E_CHECK_EQ(wrong, 0) << "program " << program;
        E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR);
    }
}
