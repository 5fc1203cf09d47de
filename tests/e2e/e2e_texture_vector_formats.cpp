// Sampling of half-float, 8-bit single- and two-channel, float and depth textures exact to the
// GL rules, at sizes that are not powers of two: half floats (denormals and large values among
// them) filtered at texel centres and edges for each wrap mode, and depth textures compared
// texel by texel under linear filtering, the result the weighted share of the texels that pass;
// a half-float colour target drawn and then read back at scattered places by a full window;
// a separable blur's taps along rows and columns of a half-float texture clamped at its edges;
// mirrored repeat with nearest filtering at exact texel edges, in GLSL and fixed function;
// one channel of a half-float texture read nearest with each wrap, the border and a swizzle;
// mipmapped R8 and half-float textures choosing and blending levels by the level of detail.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// One sample per pixel of an N x 1 RGBA32F target: pixel x samples texture unit 0 at coord[x].
constexpr int N = 8;
constexpr const char *kVertex = "#version 330 core\nin vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";

// A w x h RGBA32F colour target, bound to GL_FRAMEBUFFER as it is made.
struct float_target {
    const e2e::gl_api &gl;
    GLuint rb = 0, fbo = 0;
    float_target(const e2e::gl_api &api, int w, int h) : gl(api) {
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, w, h);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    }
    ~float_target() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
    }
    float_target(const float_target &) = delete;
    float_target &operator=(const float_target &) = delete;
};

struct sample_rig {
    e2e::context &c;
    const e2e::gl_api &gl;
    float_target target;
    GLuint prog = 0;
    // sampler: the GLSL sampler type; the lookup is texture(t, coord[x]) of its coordinate width.
    sample_rig(e2e::context &ctx, const char *sampler, bool shadow) : c(ctx), gl(ctx.gl), target(ctx.gl, N, 1) {
        const std::string fs = std::string("#version 330 core\nuniform ") + sampler + " t;\nuniform vec3 coord[" +
                               std::to_string(N) + "];\nout vec4 o;\nvoid main() {\n    vec3 c = coord[int(gl_FragCoord.x)];\n" +
                               (shadow ? "    o = vec4(texture(t, c));\n" : "    o = texture(t, c.xy);\n") + "}\n";
        prog = c.program(kVertex, fs.c_str());
    }
    ~sample_rig() { gl.DeleteProgram(prog); }
    bool ok() const { return prog && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    // The RGBA results of the N coordinates (s, t, reference).
    std::vector<float> run(const float (*coords)[3]) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        gl.Viewport(0, 0, N, 1);
        gl.UseProgram(prog);
        gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
        gl.Uniform3fv(gl.GetUniformLocation(prog, "coord"), N, &coords[0][0]);
        const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "p")));
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.UseProgram(0);
        std::vector<float> out(size_t(4 * N));
        gl.ReadPixels(0, 0, N, 1, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
};

// A half float's value by its definition: sign, 5-bit exponent (bias 15), 10-bit fraction;
// exponent 0 for denormals (fraction x 2^-24).
double half_value(uint16_t h) {
    const int e = (h >> 10) & 31, f = h & 1023;
    const double m = e ? ldexp(1024 + f, e - 25) : ldexp(f, -24);
    return h & 0x8000 ? -m : m;
}

// An EXACT_HALVES x EXACT_HALVES RGBA16F texture whose channels need the exact half
// conversion: red 1 + k 2^-10, green the denormals (k + 1) 2^-24, blue 32768 + 256 k, alpha
// -(2 + k 2^-9), with k = x + EXACT_HALVES y; bound to GL_TEXTURE_2D, its halves in texels.
constexpr int EXACT_HALVES = 6;
GLuint exact_half_texture(const e2e::gl_api &gl, std::vector<uint16_t> *texels) {
    texels->assign(size_t(EXACT_HALVES * EXACT_HALVES * 4), 0);
    for (int k = 0; k < EXACT_HALVES * EXACT_HALVES; ++k) {
        uint16_t *t = &(*texels)[size_t(4 * k)];
        t[0] = uint16_t(0x3C00 + k), t[1] = uint16_t(0x0001 + k), t[2] = uint16_t(0x7800 + 8 * k), t[3] = uint16_t(0xC000 + k);
    }
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, EXACT_HALVES, EXACT_HALVES, 0, GL_RGBA, GL_HALF_FLOAT, texels->data());
    return tex;
}

// GL's wrap of an integer texel coordinate i for a size n; -1 for the border texel.
int wrap_index(GLenum wrap, int i, int n) {
    switch (wrap) {
    case GL_CLAMP_TO_BORDER: return i < 0 || i > n - 1 ? -1 : i;
    case GL_REPEAT: return ((i % n) + n) % n;
    case GL_MIRRORED_REPEAT: {
        const int k = ((i % (2 * n)) + 2 * n) % (2 * n) - n;  // (i mod 2n) - n
        return (n - 1) - (k >= 0 ? k : -(1 + k));
    }
    default: return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);  // clamp to edge
    }
}

// The texels and weights of one axis by GL's rules: nearest floor(u), linear floor(u - 1/2)
// and the next, weighted by the fraction of u - 1/2, with u = s n.
struct axis {
    int i[2];
    double w[2];
};
axis axis_of(GLenum wrap, GLenum filter, double s, int n) {
    const double u = s * n;
    if (filter == GL_NEAREST) return {{wrap_index(wrap, int(floor(u)), n), 0}, {1.0, 0.0}};
    const double a = u - 0.5, f = a - floor(a);
    const int i0 = int(floor(a));
    return {{wrap_index(wrap, i0, n), wrap_index(wrap, i0 + 1, n)}, {1.0 - f, f}};
}

// The bound 2D texture's wraps (both) and filters (both).
void set_sampling(const e2e::gl_api &gl, GLenum wrap, GLenum filter) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
}

// The window quad drawn by the bound program prog, then the w x h RGBA floats read back.
std::vector<float> draw_and_read(const e2e::gl_api &gl, GLuint prog, int w, int h) {
    {
        const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "p")));
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    std::vector<float> got(size_t(4 * w * h));
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, got.data());
    return got;
}

// A failure unless got is want within the tolerance: what was sampled, where, and both values.
void check_value(int line, const std::string &what, const float *coord, float got, double want, double tolerance = 0.0) {
    if (!(double(got) == want || fabs(double(got) - want) <= tolerance))  // equal: infinities too
        e2e::record_failure(__FILE__, line,
                            what + " at (" + std::to_string(coord[0]) + ", " + std::to_string(coord[1]) + ", " +
                                std::to_string(coord[2]) + "): " + std::to_string(got) + ", want " + std::to_string(want));
}

}  // namespace

// An RGBA16F texture of 6 x 6 texels whose channels need the exact half conversion: red
// 1 + k 2^-10, green the denormals (k + 1) 2^-24, blue 32768 + 256 k, alpha -(2 + k 2^-9), with
// k = x + 6 y. Sampled nearest and linear at texel centres and edges and at weights of 5/8,
// inside and past the edges, with each wrap mode: the result is the weighted sum of the texels
// GL's rules pick, computed here in double (exact for these values and weights) and read back
// exactly through an RGBA32F target.
E2E_CASE(half_float_filters_exactly_at_a_non_power_of_two_size) {
    e2e::context c({.kind = e2e::kind::core33, .width = N, .height = 1});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int S = EXACT_HALVES;
    std::vector<uint16_t> texels;
    const GLuint tex = exact_half_texture(gl, &texels);
    sample_rig rig(c, "sampler2D", false);
    E2E_REQUIRE(rig.ok());
    const float coords[N][3] = {{0.5f, 0.5f, 0},  {0.25f, 0.75f, 0},  {-0.3125f, 0.5f, 0},  {1.1875f, 1.0f, 0},
                                {0.0f, 0.0f, 0},  {0.6875f, 0.5f, 0}, {-0.25f, 0.25f, 0}, {1.25f, 0.9375f, 0}};
    for (GLenum wrap : {GLenum(GL_CLAMP_TO_EDGE), GLenum(GL_REPEAT), GLenum(GL_MIRRORED_REPEAT)})
        for (GLenum filter : {GLenum(GL_NEAREST), GLenum(GL_LINEAR)}) {
            gl.BindTexture(GL_TEXTURE_2D, tex);
            set_sampling(gl, wrap, filter);
            const std::vector<float> got = rig.run(coords);
            for (int x = 0; x < N; ++x) {
                const axis ax = axis_of(wrap, filter, coords[x][0], S), ay = axis_of(wrap, filter, coords[x][1], S);
                for (int ch = 0; ch < 4; ++ch) {
                    double want = 0;
                    for (int a = 0; a < 2; ++a)
                        for (int b = 0; b < 2; ++b)
                            if (ax.w[a] * ay.w[b] != 0)
                                want += ax.w[a] * ay.w[b] * half_value(texels[size_t(4 * (ay.i[b] * S + ax.i[a]) + ch)]);
                    check_value(__LINE__, "wrap " + std::to_string(wrap) + " filter " + std::to_string(filter) + " channel " +
                                              std::to_string(ch),
                                coords[x], got[size_t(4 * x + ch)], double(float(want)));
                }
            }
        }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// R8, RG8, R16F, RG16F and R32F textures of 5 x 3 texels, sampled linearly between texel
// centres with clamp to edge: the channels the format stores are the weighted sums, the others
// 0 (green, blue) and 1 (alpha), as GL's conversion to RGBA gives them.
E2E_CASE(small_formats_filter_their_channels_and_fill_the_rest) {
    e2e::context c({.kind = e2e::kind::core33, .width = N, .height = 1});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int W = 5, H = 3;
    const struct {
        GLenum internal, format, type;
        int channels;
    } rows[] = {{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1},
                {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2},
                {GL_R16F, GL_RED, GL_FLOAT, 1},
                {GL_RG16F, GL_RG, GL_FLOAT, 2},
                {GL_R32F, GL_RED, GL_FLOAT, 1}};
    // Texel values k = x + 5 y (and 40 - k for the second channel): as bytes k / 255, as floats
    // k / 4 (exact in halves).
    sample_rig rig(c, "sampler2D", false);
    E2E_REQUIRE(rig.ok());
    // Centres, the edge between columns 1 and 2 on row 1, the corner between four texels, a
    // quarter weight, and outside the image.
    const float coords[N][3] = {{0.1f, 0.5f, 0}, {0.4f, 0.5f, 0},   {0.4f, 0.3333333f, 0}, {0.35f, 0.5f, 0},
                                {-1.0f, 0.5f, 0}, {2.0f, 2.0f, 0}, {0.9f, 0.8333333f, 0},  {0.5f, 0.5f, 0}};
    for (const auto &r : rows) {
        std::vector<uint8_t> bytes(size_t(W * H * r.channels));
        std::vector<float> floats(size_t(W * H * r.channels));
        auto value = [&](int k, int ch) {
            const int v = ch ? 40 - k : k;
            return r.type == GL_UNSIGNED_BYTE ? v / 255.0 : v / 4.0;
        };
        for (int k = 0; k < W * H; ++k)
            for (int ch = 0; ch < r.channels; ++ch) {
                const int v = ch ? 40 - k : k;
                bytes[size_t(k * r.channels + ch)] = uint8_t(v);
                floats[size_t(k * r.channels + ch)] = float(v) / 4.0f;
            }
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(r.internal), W, H, 0, r.format, r.type,
                      r.type == GL_UNSIGNED_BYTE ? static_cast<const void *>(bytes.data()) : floats.data());
        set_sampling(gl, GL_CLAMP_TO_EDGE, GL_LINEAR);
        const std::vector<float> got = rig.run(coords);
        for (int x = 0; x < N; ++x) {
            const axis ax = axis_of(GL_CLAMP_TO_EDGE, GL_LINEAR, coords[x][0], W);
            const axis ay = axis_of(GL_CLAMP_TO_EDGE, GL_LINEAR, coords[x][1], H);
            for (int ch = 0; ch < 4; ++ch) {
                double want = ch == 3 ? 1.0 : 0.0;
                if (ch < r.channels) {
                    want = 0;
                    for (int a = 0; a < 2; ++a)
                        for (int b = 0; b < 2; ++b) want += ax.w[a] * ay.w[b] * value(ay.i[b] * W + ax.i[a], ch);
                }
                // Weights from coordinates like 0.35 are not exact binary fractions, and a byte's
                // value k / 255 is not a float: a few units in the last place either way.
                const double tolerance = ch < r.channels ? 1e-6 * (fabs(want) + 1.0) : 0.0;
                check_value(__LINE__, "internal format " + std::to_string(r.internal) + " channel " + std::to_string(ch), coords[x],
                            got[size_t(4 * x + ch)], want, tolerance);
            }
        }
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Depth textures of 6 x 2 texels compared with GL_LEQUAL under linear filtering and clamp to
// edge: each texel of the footprint is compared with the reference, and the result is the sum
// of the weights of those that pass (reference <= depth). Samples on the edges between texel
// columns and rows (weights 1/2, the four-texel corner 1/4 each), at texel centres, at a weight
// of 5/8, and past the edges; each depth storage format, the depths held away from every
// reference so that the conversion to fixed point cannot move them across.
E2E_CASE(depth_compare_filters_the_comparisons_at_texel_edges) {
    e2e::context c({.kind = e2e::kind::core33, .width = N, .height = 1});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int W = 6, H = 2;
    const float depths[H][W] = {{0.125f, 0.375f, 0.625f, 0.875f, 0.25f, 0.75f}, {0.5f, 0.0625f, 1.0f, 0.3125f, 0.5625f, 0.9375f}};
    const float coords[N][3] = {{0.5f, 0.5f, 0.5f},   {0.5f, 0.25f, 0.7f},  {0.0f, 0.5f, 0.3f},  {0.25f, 0.75f, 0.05f},
                                {0.75f, 0.5f, 0.4f},  {0.6875f, 0.5f, 0.6f}, {1.5f, 0.5f, 0.9f}, {0.5f, -1.0f, 0.6f}};
    sample_rig rig(c, "sampler2DShadow", true);
    E2E_REQUIRE(rig.ok());
    for (GLenum internal : {GLenum(GL_DEPTH_COMPONENT16), GLenum(GL_DEPTH_COMPONENT24), GLenum(GL_DEPTH_COMPONENT32F),
                            GLenum(GL_DEPTH24_STENCIL8)}) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        if (internal == GL_DEPTH24_STENCIL8) {
            uint32_t packed[H][W];
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) packed[y][x] = uint32_t(lround(double(depths[y][x]) * 16777215.0)) << 8 | 0x5Au;
            gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), W, H, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed);
        } else {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), W, H, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
        }
        set_sampling(gl, GL_CLAMP_TO_EDGE, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        const std::vector<float> got = rig.run(coords);
        for (int x = 0; x < N; ++x) {
            const axis ax = axis_of(GL_CLAMP_TO_EDGE, GL_LINEAR, coords[x][0], W);
            const axis ay = axis_of(GL_CLAMP_TO_EDGE, GL_LINEAR, coords[x][1], H);
            double want = 0;
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b)
                    if (coords[x][2] <= depths[ay.i[b]][ax.i[a]]) want += ax.w[a] * ay.w[b];
            check_value(__LINE__, "internal format " + std::to_string(internal), coords[x], got[size_t(4 * x)], double(float(want)));
        }
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// An RGBA16F colour target of 37 x 23 texels drawn by a fragment program with values every
// half float holds exactly (red 8 x, green y / 128, blue -(4 x + 128 y), alpha x - y at the
// pixel centre x, y), then read by a full-window pass whose every pixel takes three taps at
// scattered places (s and t multiples of 1/32 inside and outside the image, each tap 1/64 and
// 1/128 on from the last, weighted 1/2, 1/4, 1/8), nearest and linear with each wrap mode: the
// result is the weighted sum of the texels GL's rules pick from the written values (the border
// colour for the border texels), computed here in double (the interpreter's float sums round
// within the tolerance).
E2E_CASE(half_float_target_reads_back_at_scattered_places) {
    constexpr int W = 37, H = 23, RW = 64, RH = 32;
    e2e::context c({.kind = e2e::kind::core33, .width = RW, .height = RH});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0, fbo = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, W, H, 0, GL_RGBA, GL_FLOAT, nullptr);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    const GLuint write = c.program(kVertex, "#version 330 core\nout vec4 o;\nvoid main() {\n"
                                            "    vec2 f = gl_FragCoord.xy;\n"
                                            "    o = vec4(8.0 * f.x, f.y / 128.0, -(4.0 * f.x + 128.0 * f.y), f.x - f.y);\n}\n");
    const GLuint read = c.program(kVertex, "#version 330 core\nuniform sampler2D t;\nuniform float weight[3];\nout vec4 o;\n"
                                           "void main() {\n    ivec2 p = ivec2(gl_FragCoord.xy);\n"
                                           "    vec2 st = vec2(float((p.x * 7 + p.y * 3) % 53) - 8.0,\n"
                                           "                   float((p.x * 5 + p.y * 11) % 41) - 5.0) / 32.0;\n"
                                           "    vec4 sum = vec4(0.0);\n"
                                           "    for (int k = 0; k < 3; ++k)\n"
                                           "        sum += texture(t, st + vec2(1.0 / 64.0, 1.0 / 128.0) * float(k)) * weight[k];\n"
                                           "    o = sum;\n}\n");
    E2E_REQUIRE(write && read);
    gl.Viewport(0, 0, W, H);
    gl.UseProgram(write);
    {
        const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(write, "p")));
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // The written texels by the rule above.
    const float border[4] = {0.25f, -3.0f, 1024.0f, 0.5f};
    auto texel = [&](int x, int y, int ch) {
        if (x < 0 || y < 0) return double(border[ch]);
        const double fx = x + 0.5, fy = y + 0.5;
        const double v[4] = {8.0 * fx, fy / 128.0, -(4.0 * fx + 128.0 * fy), fx - fy};
        return v[ch];
    };
    const float_target target(gl, RW, RH);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.Viewport(0, 0, RW, RH);
    gl.UseProgram(read);
    gl.Uniform1i(gl.GetUniformLocation(read, "t"), 0);
    const float weights[3] = {0.5f, 0.25f, 0.125f};
    gl.Uniform1fv(gl.GetUniformLocation(read, "weight"), 3, weights);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    for (GLenum wrap : {GLenum(GL_CLAMP_TO_EDGE), GLenum(GL_REPEAT), GLenum(GL_MIRRORED_REPEAT), GLenum(GL_CLAMP_TO_BORDER)})
        for (GLenum filter : {GLenum(GL_NEAREST), GLenum(GL_LINEAR)}) {
            set_sampling(gl, wrap, filter);
            const std::vector<float> got = draw_and_read(gl, read, RW, RH);
            int failures = 0;
            for (int y = 0; y < RH && failures < 8; ++y)
                for (int x = 0; x < RW && failures < 8; ++x) {
                    const double s = ((x * 7 + y * 3) % 53 - 8) / 32.0, t = ((x * 5 + y * 11) % 41 - 5) / 32.0;
                    for (int ch = 0; ch < 4; ++ch) {
                        double want = 0, scale = 0;
                        for (int k = 0; k < 3; ++k) {
                            const axis ax = axis_of(wrap, filter, s + k / 64.0, W), ay = axis_of(wrap, filter, t + k / 128.0, H);
                            for (int a = 0; a < 2; ++a)
                                for (int b = 0; b < 2; ++b) {
                                    if (ax.w[a] * ay.w[b] == 0) continue;
                                    const double v = texel(ax.i[a], ay.i[b], ch);
                                    want += weights[k] * ax.w[a] * ay.w[b] * v;
                                    scale = fmax(scale, fabs(v));
                                }
                        }
                        const float coord[3] = {float(s), float(t), float(ch)};
                        const float value = got[size_t(4 * (y * RW + x) + ch)];
                        if (!(fabs(double(value) - want) <= scale * 0x1p-18)) ++failures;
                        check_value(__LINE__, "wrap " + std::to_string(wrap) + " filter " + std::to_string(filter) + " pixel " +
                                                  std::to_string(x) + "," + std::to_string(y),
                                    coord, value, want, scale * 0x1p-18);
                    }
                }
        }
    gl.UseProgram(0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteTextures(1, &tex);
    gl.DeleteProgram(write);
    gl.DeleteProgram(read);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// R8 and RGBA16F textures of 7 x 5 and 8 x 4 texels without mipmaps, read with mirrored
// repeat and clamp to the border, nearest and linear, by a 16 x 8 window of whole quads whose
// pixel (x, y) samples at (S[x], T[y]): mirrored periods' boundaries (1, 2, 3, -1), a 1/1024
// on either side of them, zeros of both signs, negative coordinates, far outside (1000.25),
// quads wholly and partly beyond the edges (texel edges inside mirrored periods have their own
// case below). Each coordinate times each size is exact in float, so the texels and weights are
// those GL's rules give in double here: the result is their weighted sum, with the border colour for the border texels, converted to the base
// format for R8 (red, 0, 0, 1); for RGBA16F a border of values past [0, 1] and, read nearest,
// infinities.
E2E_CASE(r8_and_half_float_mirror_and_border_follow_the_wrap_rules) {
    constexpr int RW = 16, RH = 8;
    e2e::context c({.kind = e2e::kind::core33, .width = RW, .height = RH});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float S[RW] = {1.0f, 2.0f, -1.0f, 3.0f, 0.9990234375f, 1.0009765625f, -0.0f, 0.0f,
                         -0.0009765625f, 2.5f, 1000.25f, -1000.3125f, 0.5f, 1.1875f, -0.1875f, -2.4375f};
    const float T[RH] = {0.5f, 1.0f, -1.0f, 2.0f, 1.125f, -0.125f, 1000.25f, -3.6875f};
    std::vector<float> coords(size_t(2 * RW * RH));
    for (int y = 0; y < RH; ++y)
        for (int x = 0; x < RW; ++x) coords[size_t(2 * (y * RW + x))] = S[x], coords[size_t(2 * (y * RW + x) + 1)] = T[y];
    const std::string fs = "#version 330 core\nuniform sampler2D t;\nuniform vec2 coord[" + std::to_string(RW * RH) +
                           "];\nout vec4 o;\nvoid main() {\n"
                           "    ivec2 p = ivec2(gl_FragCoord.xy);\n    o = texture(t, coord[p.y * " + std::to_string(RW) +
                           " + p.x]);\n}\n";
    const GLuint prog = c.program(kVertex, fs.c_str());
    E2E_REQUIRE(prog);
    const float_target target(gl, RW, RH);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.Viewport(0, 0, RW, RH);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
    gl.Uniform2fv(gl.GetUniformLocation(prog, "coord"), RW * RH, coords.data());
    const float inf = INFINITY;
    const struct {
        GLenum internal;
        int channels;
        float border[4];
        bool nearest_only;  // an infinite border blends to NaN where a linear filter weights it 0
    } formats[] = {{GL_R8, 1, {0.25f, 0.5f, 0.75f, 0.125f}, false},
                   {GL_RGBA16F, 4, {-3.0f, 1024.0f, 0.25f, -0.5f}, false},
                   {GL_RGBA16F, 4, {inf, -inf, 0.5f, 2.0f}, true}};
    for (const auto &f : formats)
        for (const int size : {7, 8}) {
            const int W = size, H = size - 3;
            // Texel k = x + W y: R8 byte 5 k + 3 (so k / 255 steps); half floats 1 + k / 64,
            // -k / 4, 2 + k / 128 and k - 16 (exact in halves).
            auto value = [&](int x, int y, int ch) {
                if (x < 0 || y < 0) return ch < f.channels ? double(f.border[ch]) : (ch == 3 ? 1.0 : 0.0);
                const int k = x + W * y;
                if (f.channels == 1) return ch == 0 ? (5 * k + 3) / 255.0 : (ch == 3 ? 1.0 : 0.0);
                const double v[4] = {1.0 + k / 64.0, -k / 4.0, 2.0 + k / 128.0, k - 16.0};
                return v[ch];
            };
            std::vector<uint8_t> bytes(size_t(W * H));
            std::vector<float> floats(size_t(4 * W * H));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    bytes[size_t(x + W * y)] = uint8_t(5 * (x + W * y) + 3);
                    for (int ch = 0; ch < 4; ++ch) floats[size_t(4 * (x + W * y) + ch)] = float(value(x, y, ch));
                }
            GLuint tex = 0;
            gl.GenTextures(1, &tex);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            if (f.channels == 1) gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, W, H, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
            else gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, W, H, 0, GL_RGBA, GL_FLOAT, floats.data());
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, f.border);
            for (GLenum wrap : {GLenum(GL_MIRRORED_REPEAT), GLenum(GL_CLAMP_TO_BORDER)})
                for (GLenum filter : {GLenum(GL_NEAREST), GLenum(GL_LINEAR)}) {
                    if (f.nearest_only && (filter != GL_NEAREST || wrap != GL_CLAMP_TO_BORDER)) continue;
                    set_sampling(gl, wrap, filter);
                    {
                        const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "p")));
                        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                    }
                    std::vector<float> got(size_t(4 * RW * RH));
                    gl.ReadPixels(0, 0, RW, RH, GL_RGBA, GL_FLOAT, got.data());
                    for (int y = 0; y < RH; ++y)
                        for (int x = 0; x < RW; ++x) {
                            const axis ax = axis_of(wrap, filter, S[x], W), ay = axis_of(wrap, filter, T[y], H);
                            for (int ch = 0; ch < 4; ++ch) {
                                double want = 0, scale = 0;
                                for (int a = 0; a < 2; ++a)
                                    for (int b = 0; b < 2; ++b) {
                                        if (ax.w[a] * ay.w[b] == 0) continue;
                                        const double v = value(ax.i[a], ay.i[b], ch);
                                        want += ax.w[a] * ay.w[b] * v;
                                        scale = fmax(scale, fabs(v));
                                    }
                                // Byte values k / 255 are not floats, and the blends round in float;
                                // an infinite border texel is read as it is.
                                const double tolerance = isinf(scale) ? 0.0 : (scale + 1.0) * 0x1p-20;
                                const float coord[3] = {S[x], T[y], float(ch)};
                                check_value(__LINE__,
                                            "internal format " + std::to_string(f.internal) + " " + std::to_string(W) + "x" +
                                                std::to_string(H) + " wrap " + std::to_string(wrap) + " filter " +
                                                std::to_string(filter) + " channel " + std::to_string(ch),
                                            coord, got[size_t(4 * (y * RW + x) + ch)], want, tolerance);
                            }
                        }
                }
            gl.DeleteTextures(1, &tex);
        }
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A bloom's separable Gaussian as programs write it: an RGBA16F texture of 24 x 12 texels read
// linearly with clamp to edge by a 24 x 12 window, each pixel the weighted sum of its texel and
// four on either side along the row or along the column (a uniform bool chooses; the weights a
// uniform float[5] with an initializer), at the texel centres and a quarter and three eighths
// of a texel past them (so that the blends weigh two texels). The taps past the edges read the
// edge texels. The result is the weighted sum of the texels GL's rules pick, computed here in
// double; the interpreter's float sums and coordinates round within the tolerance.
E2E_CASE(half_float_blur_taps_blend_and_clamp_at_the_edges) {
    constexpr int W = 24, H = 12;
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(kVertex,
                                  "#version 330 core\nuniform sampler2D image;\nuniform bool horizontal;\nuniform vec2 shift;\n"
                                  "uniform float weight[5] = float[] (0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);\n"
                                  "out vec4 colour;\n"
                                  "void main() {\n"
                                  "  vec2 tex_offset = 1.0 / textureSize(image, 0);\n"
                                  "  vec2 uv = (gl_FragCoord.xy + shift) * tex_offset;\n"
                                  "  vec3 result = texture(image, uv).rgb * weight[0];\n"
                                  "  if (horizontal) {\n"
                                  "    for (int i = 1; i < 5; ++i) {\n"
                                  "      result += texture(image, uv + vec2(tex_offset.x * i, 0.0)).rgb * weight[i];\n"
                                  "      result += texture(image, uv - vec2(tex_offset.x * i, 0.0)).rgb * weight[i];\n"
                                  "    }\n"
                                  "  } else {\n"
                                  "    for (int i = 1; i < 5; ++i) {\n"
                                  "      result += texture(image, uv + vec2(0.0, tex_offset.y * i)).rgb * weight[i];\n"
                                  "      result += texture(image, uv - vec2(0.0, tex_offset.y * i)).rgb * weight[i];\n"
                                  "    }\n"
                                  "  }\n"
                                  "  colour = vec4(result, 1.0);\n"
                                  "}\n");
    E2E_REQUIRE(prog);
    // Values halves hold exactly, each channel its own pattern across the texels.
    auto value = [](int x, int y, int ch) {
        const double v[3] = {(x % 7) * 0.25 + 0.125, ((3 * y + x / 5) % 5) * 0.5, ((x * y) % 11) / 8.0 - 0.5};
        return v[ch];
    };
    std::vector<float> texels(size_t(4 * W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < 4; ++ch) texels[size_t(4 * (x + W * y) + ch)] = ch < 3 ? float(value(x, y, ch)) : 1.0f;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, W, H, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    set_sampling(gl, GL_CLAMP_TO_EDGE, GL_LINEAR);
    const float_target target(gl, W, H);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.Viewport(0, 0, W, H);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "image"), 0);
    const float weight[5] = {0.227027f, 0.1945946f, 0.1216216f, 0.054054f, 0.016216f};
    const float shifts[][2] = {{0.0f, 0.0f}, {0.25f, 0.375f}};
    for (int horizontal = 0; horizontal < 2; ++horizontal)
        for (const auto &shift : shifts) {
            gl.Uniform1i(gl.GetUniformLocation(prog, "horizontal"), horizontal);
            gl.Uniform2f(gl.GetUniformLocation(prog, "shift"), shift[0], shift[1]);
            const std::vector<float> got = draw_and_read(gl, prog, W, H);
            int failures = 0;
            for (int y = 0; y < H && failures < 8; ++y)
                for (int x = 0; x < W && failures < 8; ++x) {
                    const double s = (x + 0.5 + shift[0]) / W, t = (y + 0.5 + shift[1]) / H;
                    for (int ch = 0; ch < 4; ++ch) {
                        double want = ch == 3 ? 1.0 : 0.0;
                        for (int k = -4; k <= 4 && ch < 3; ++k) {
                            const double ds = horizontal ? double(k) / W : 0.0, dt = horizontal ? 0.0 : double(k) / H;
                            const axis ax = axis_of(GL_CLAMP_TO_EDGE, GL_LINEAR, s + ds, W);
                            const axis ay = axis_of(GL_CLAMP_TO_EDGE, GL_LINEAR, t + dt, H);
                            for (int a = 0; a < 2; ++a)
                                for (int b = 0; b < 2; ++b)
                                    want += double(weight[k < 0 ? -k : k]) * ax.w[a] * ay.w[b] * value(ax.i[a], ay.i[b], ch);
                        }
                        const float coord[3] = {float(s), float(t), float(ch)};
                        const float v = got[size_t(4 * (y * W + x) + ch)];
                        if (!(fabs(double(v) - want) <= 0x1p-14)) ++failures;
                        check_value(__LINE__,
                                    std::string(horizontal ? "along the row" : "along the column") + " shift " +
                                        std::to_string(shift[0]) + "," + std::to_string(shift[1]) + " pixel " + std::to_string(x) +
                                        "," + std::to_string(y) + " channel " + std::to_string(ch),
                                    coord, v, want, 0x1p-14);
                    }
                }
        }
    gl.UseProgram(0);
    gl.DeleteTextures(1, &tex);
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// Mirrored repeat, nearest, on a texture 8 texels wide: s w at exact texel edges (inside
// mirrored periods too: -20 is texel 3 by the integer rule, its neighbour 4 by a mirrored
// fraction) and inside texels, one coordinate per pixel of an 8 x 3 target.
constexpr int MW = 8, MH = 3;
constexpr float kMirrorTexels[MW * MH] = {-20.0f, -3.0f, -2.0f, -1.0f, 0.0f,  8.0f,  9.0f,  16.0f,
                                          17.0f,  -2.5f, -0.5f, 3.5f,  12.5f, 7.5f,  -7.5f, 20.5f,
                                          11.0f,  -9.0f, 15.0f, -16.0f, 24.0f, -17.0f, 31.0f, 4.0f};

// The texel formats read: texel x of the 8 x 1 texture holds value(x, channel), as uploaded
// (bytes, or floats exact in halves) and as GL's conversion to RGBA gives it back.
struct mirror_format {
    GLenum internal, format, type;
    const char *name;
};
constexpr mirror_format kMirrorFormats[] = {{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, "RGBA8"},
                                            {GL_R8, GL_RED, GL_UNSIGNED_BYTE, "R8"},
                                            {GL_RGBA16F, GL_RGBA, GL_FLOAT, "RGBA16F"}};
double mirror_texel_value(const mirror_format &f, int x, int ch) {
    if (f.type == GL_FLOAT) {
        const double v[4] = {(x + 1) / 16.0, 1.0 - x / 16.0, x / 32.0, 0.5 + x / 64.0};
        return v[ch];
    }
    const int b[4] = {20 + 25 * x, 230 - 25 * x, 3 + 9 * x, 255 - 10 * x};
    if (f.format == GL_RED && ch > 0) return ch == 3 ? 1.0 : 0.0;
    return b[ch] / 255.0;
}
GLuint mirror_texture(const e2e::gl_api &gl, const mirror_format &f) {
    std::vector<uint8_t> bytes;
    std::vector<float> floats;
    for (int x = 0; x < MW; ++x)
        for (int ch = 0; ch < (f.format == GL_RED ? 1 : 4); ++ch) {
            bytes.push_back(uint8_t(lround(mirror_texel_value(f, x, ch) * 255.0)));
            floats.push_back(float(mirror_texel_value(f, x, ch)));
        }
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(f.internal), MW, 1, 0, f.format, f.type,
                  f.type == GL_FLOAT ? static_cast<const void *>(floats.data()) : bytes.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    set_sampling(gl, GL_MIRRORED_REPEAT, GL_NEAREST);
    return tex;
}
// Each pixel of the 8 x 3 target against the texel GL's integer rule picks for its coordinate
// (alpha: the fragment's 1 where the base format has none and the texture environment keeps it).
void check_mirror_pixels(int line, const std::string &what, const mirror_format &f, const std::vector<float> &got) {
    for (int k = 0; k < MW * MH; ++k) {
        const int texel = wrap_index(GL_MIRRORED_REPEAT, int(floor(double(kMirrorTexels[k]))), MW);
        for (int ch = 0; ch < 4; ++ch) {
            const float coord[3] = {kMirrorTexels[k] / MW, 0.5f, float(ch)};
            check_value(line, what + " " + f.name + " texel " + std::to_string(texel) + " channel " + std::to_string(ch), coord,
                        got[size_t(4 * k + ch)], mirror_texel_value(f, texel, ch), 1e-6);
        }
    }
}

}  // namespace

// GLSL: texture() of the mirrored 8-texel texture at coord[pixel], through an RGBA32F target.
E2E_CASE(mirrored_repeat_nearest_picks_the_texel_by_its_whole_index_in_glsl) {
    e2e::context c({.kind = e2e::kind::core33, .width = MW, .height = MH});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string fs = "#version 330 core\nuniform sampler2D t;\nuniform vec2 coord[" + std::to_string(MW * MH) +
                           "];\nout vec4 o;\nvoid main() {\n    ivec2 p = ivec2(gl_FragCoord.xy);\n"
                           "    o = texture(t, coord[p.y * " + std::to_string(MW) + " + p.x]);\n}\n";
    const GLuint prog = c.program(kVertex, fs.c_str());
    E2E_REQUIRE(prog);
    const float_target target(gl, MW, MH);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    std::vector<float> coords;
    for (float u : kMirrorTexels) coords.push_back(u / MW), coords.push_back(0.5f);
    gl.Viewport(0, 0, MW, MH);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
    gl.Uniform2fv(gl.GetUniformLocation(prog, "coord"), MW * MH, coords.data());
    for (const mirror_format &f : kMirrorFormats) {
        const GLuint tex = mirror_texture(gl, f);
        {
            const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "p")));
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        std::vector<float> got(size_t(4 * MW * MH));
        gl.ReadPixels(0, 0, MW, MH, GL_RGBA, GL_FLOAT, got.data());
        check_mirror_pixels(__LINE__, "glsl", f, got);
        gl.DeleteTextures(1, &tex);
    }
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Fixed function: GL_REPLACE of the same texture on one point per pixel centre, each point's
// texture coordinate (u / 8, 0.5), through an RGBA32F target.
E2E_CASE(mirrored_repeat_nearest_picks_the_texel_by_its_whole_index_in_fixed_function) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = MW, .height = MH});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float_target target(gl, MW, MH);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    e2e::pixel_ortho(gl, MW, MH);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const mirror_format &f : kMirrorFormats) {
        const GLuint tex = mirror_texture(gl, f);
        gl.Begin(GL_POINTS);
        for (int k = 0; k < MW * MH; ++k) {
            gl.TexCoord2f(kMirrorTexels[k] / MW, 0.5f);
            gl.Vertex2f(float(k % MW) + 0.5f, float(k / MW) + 0.5f);
        }
        gl.End();
        std::vector<float> got(size_t(4 * MW * MH));
        gl.ReadPixels(0, 0, MW, MH, GL_RGBA, GL_FLOAT, got.data());
        check_mirror_pixels(__LINE__, "fixed function", f, got);
        gl.DeleteTextures(1, &tex);
    }
    gl.Disable(GL_TEXTURE_2D);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// One channel of an RGBA16F texture read nearest, one program for each channel (the read
// takes that channel alone): a 6 x 6 texture of exact halves (denormals among them) over a
// 16 x 16 target whose pixel x, y reads at s = (3 x + 1.5) / 32 - 1/4 (t alike from y), texel
// u = (18 x - 39) / 32, never on a texel edge, from before the first texel to past the last;
// each wrap mode, the border a colour past [0, 1], the view's swizzle identity and (blue, one,
// red, zero). The result is the texel GL's rules pick (floor(u) wrapped), or the border colour,
// then the swizzle's channel, read back exactly through an RGBA32F target.
E2E_CASE(half_float_nearest_reads_of_one_channel_follow_wrap_border_and_swizzle) {
    constexpr int W = 16, S = EXACT_HALVES;
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    std::vector<uint16_t> texels;
    const GLuint tex = exact_half_texture(gl, &texels);
    const float border[4] = {1.5f, -2.0f, 3.25f, 0.75f};
    gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    const float_target target(gl, W, W);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.Viewport(0, 0, W, W);
    const char *const names = "xyzw";
    const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, turned[4] = {GL_BLUE, GL_ONE, GL_RED, GL_ZERO};
    const GLenum swizzle_names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int ch = 0; ch < 4; ++ch) {
        const std::string fs = std::string("#version 330 core\nuniform sampler2D t;\nout vec4 o;\nvoid main() {\n"
                                           "    vec2 c = gl_FragCoord.xy * 3.0 / 32.0 - 0.25;\n    o = vec4(texture(t, c).") +
                               names[ch] + ", 0.0, 0.0, 1.0);\n}\n";
        const GLuint prog = c.program(kVertex, fs.c_str());
        E2E_REQUIRE(prog);
        gl.UseProgram(prog);
        gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
        for (const GLint *swizzle : {identity, turned})
            for (GLenum wrap : {GLenum(GL_CLAMP_TO_EDGE), GLenum(GL_REPEAT), GLenum(GL_MIRRORED_REPEAT), GLenum(GL_CLAMP_TO_BORDER)}) {
                gl.BindTexture(GL_TEXTURE_2D, tex);
                set_sampling(gl, wrap, GL_NEAREST);
                for (int k = 0; k < 4; ++k) gl.TexParameteri(GL_TEXTURE_2D, swizzle_names[k], swizzle[k]);
                const std::vector<float> got = draw_and_read(gl, prog, W, W);
                for (int y = 0; y < W; ++y)
                    for (int x = 0; x < W; ++x) {
                        const int i = wrap_index(wrap, int(floor((18.0 * x - 39.0) / 32.0)), S);
                        const int j = wrap_index(wrap, int(floor((18.0 * y - 39.0) / 32.0)), S);
                        const GLint source = swizzle[ch];
                        double want = source == GL_ONE ? 1.0 : 0.0;
                        if (source != GL_ONE && source != GL_ZERO) {
                            const int from = source == GL_RED ? 0 : source == GL_GREEN ? 1 : source == GL_BLUE ? 2 : 3;
                            want = i < 0 || j < 0 ? double(border[from]) : half_value(texels[size_t(4 * (j * S + i) + from)]);
                        }
                        const float coord[3] = {(3.0f * float(x) + 1.5f) / 32.0f - 0.25f, (3.0f * float(y) + 1.5f) / 32.0f - 0.25f,
                                                0.0f};
                        check_value(__LINE__,
                                    std::string("channel ") + names[ch] + " wrap " + std::to_string(wrap) + " swizzle " +
                                        (swizzle == identity ? "identity" : "turned"),
                                    coord, got[size_t(4 * (y * W + x))], want);
                    }
            }
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Mipmapped R8 and RGBA16F textures of 64 x 64 texels, each level one value throughout (so its
// bilinear footprint gives that value wherever it lies), minified by a 16 x 16 window whose
// pixel at gl_FragCoord samples at gl_FragCoord k / 16: rho = 64 k / 16 on level 0, exact.
// The levels and the blend between them follow GL's rules for lambda = log2(rho) (of the base
// level's size), clamped to the minimum and maximum level of detail: GL_LINEAR_MIPMAP_LINEAR
// reads level base + floor(lambda) and the next (no further than the maximum level), blended
// by the fraction of lambda; GL_LINEAR_MIPMAP_NEAREST level base + ceil(lambda + 1/2) - 1 (the
// base level for lambda <= 1/2); a lambda <= 0 magnifies the base level. Each with repeat,
// clamp to edge and mirrored repeat.
E2E_CASE(mipmapped_r8_and_half_float_choose_and_blend_levels_by_the_level_of_detail) {
    constexpr int RW = 16, S = 64, LEVELS = 7;
    e2e::context c({.kind = e2e::kind::core33, .width = RW, .height = RW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *fs = "#version 330 core\nuniform sampler2D t;\nuniform float k;\nout vec4 o;\n"
                     "void main() { o = texture(t, gl_FragCoord.xy * k); }\n";
    const GLuint prog = c.program(kVertex, fs);
    E2E_REQUIRE(prog);
    const float_target target(gl, RW, RW);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.Viewport(0, 0, RW, RW);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
    // Level l's value: R8 byte 10 + 40 l (red; green, blue 0, alpha 1); half floats (l + 1) / 8,
    // -l, 1 - l / 16 and 2 l (exact in halves).
    auto value = [](bool half, int l, int ch) {
        if (!half) return ch == 0 ? (10 + 40 * l) / 255.0 : (ch == 3 ? 1.0 : 0.0);
        const double v[4] = {(l + 1) / 8.0, -double(l), 1.0 - l / 16.0, 2.0 * l};
        return v[ch];
    };
    const struct {
        double k;  // the coordinates' step per pixel, times 16
        int base, max_level;
        float min_lod, max_lod;
    } cases[] = {
        {1.0, 0, 1000, -1000, 1000},  {1.5, 0, 1000, -1000, 1000}, {0.125, 0, 1000, -1000, 1000},
        {1.5, 1, 1000, -1000, 1000},  {1.5, 0, 2, -1000, 1000},    {1.5, 0, 1000, 3, 1000},
        {1.5, 0, 1000, -1000, 1.25f}, {0.75, 0, 1000, -1000, 1000}, {3.0, 2, 3, -1000, 1000},
    };
    for (const bool half : {false, true}) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int l = 0; l < LEVELS; ++l) {
            const int n = S >> l;
            std::vector<uint8_t> bytes(size_t(n * n), uint8_t(10 + 40 * l));
            std::vector<float> floats;
            for (int i = 0; i < n * n; ++i)
                for (int ch = 0; ch < 4; ++ch) floats.push_back(float(value(true, l, ch)));
            if (half) gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA16F, n, n, 0, GL_RGBA, GL_FLOAT, floats.data());
            else gl.TexImage2D(GL_TEXTURE_2D, l, GL_R8, n, n, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
        }
        for (const auto &cs : cases)
            for (GLenum min : {GLenum(GL_LINEAR_MIPMAP_LINEAR), GLenum(GL_LINEAR_MIPMAP_NEAREST)})
                for (GLenum wrap : {GLenum(GL_REPEAT), GLenum(GL_CLAMP_TO_EDGE), GLenum(GL_MIRRORED_REPEAT)}) {
                    set_sampling(gl, wrap, GL_LINEAR);
                    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(min));
                    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, cs.base);
                    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, cs.max_level);
                    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, cs.min_lod);
                    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, cs.max_lod);
                    gl.Uniform1f(gl.GetUniformLocation(prog, "k"), float(cs.k / RW));
                    {
                        const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "p")));
                        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                    }
                    // GL's choice: q the last level the chain and the maximum level allow.
                    const int q = std::min(LEVELS - 1, cs.max_level);
                    const double rho = double(S >> cs.base) * cs.k / RW;
                    const double lambda = std::min(double(cs.max_lod), std::max(double(cs.min_lod), log2(rho)));
                    int d1 = cs.base, d2 = cs.base;
                    double f = 0.0;
                    if (lambda > 0.0 && min == GL_LINEAR_MIPMAP_LINEAR) {
                        d1 = std::min(q, cs.base + int(floor(lambda)));
                        d2 = std::min(q, d1 + 1);
                        f = lambda - floor(lambda);
                    } else if (lambda > 0.5) {
                        d1 = d2 = std::min(q, cs.base + int(ceil(lambda + 0.5)) - 1);
                    }
                    std::vector<float> got(size_t(4 * RW * RW));
                    gl.ReadPixels(0, 0, RW, RW, GL_RGBA, GL_FLOAT, got.data());
                    for (int p = 0; p < RW * RW; ++p)
                        for (int ch = 0; ch < 4; ++ch) {
                            const double a = value(half, d1, ch), b = value(half, d2, ch);
                            const double want = d1 == d2 ? a : (1 - f) * a + f * b;
                            // GL allows an approximate log2 in lambda; the blend rounds in float.
                            const float coord[3] = {float(p % RW), float(p / RW), float(ch)};
                            check_value(__LINE__,
                                        std::string(half ? "RGBA16F" : "R8") + " k " + std::to_string(cs.k) + " base " +
                                            std::to_string(cs.base) + " max level " + std::to_string(cs.max_level) + " lod " +
                                            std::to_string(cs.min_lod) + ".." + std::to_string(cs.max_lod) + " min " +
                                            std::to_string(min) + " wrap " + std::to_string(wrap) + " channel " + std::to_string(ch),
                                        coord, got[size_t(4 * p + ch)], want, 1e-3 * (fabs(a) + fabs(b)) + 1e-6);
                        }
                }
        gl.DeleteTextures(1, &tex);
    }
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
