// glGenerateMipmap of 8-bit colour textures against the box rule worked out here: every texel of
// a level that halves the one above is the mean of the 2 x 2 (2 x 1, 1 x 2) texels above it,
// rounded half up, exact ties included; 2-D textures, a cube face and an array layer, read back
// with glGetTexImage on the core context and through textureLod draws on ES 3.0. A level that
// does not halve (an odd size) is made the general way and stays within one step of the mean.
// A level that generation makes is the render target of a framebuffer attached to it.
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// One level's RGBA8 texels, rows from the bottom.
struct level_image {
    int width = 0, height = 0;
    std::vector<uint8_t> texels;
    int at(int x, int y, int ch) const { return texels[(size_t(y) * width + x) * 4 + ch]; }
};

// Level 0: red holds 2 x 2 blocks of k, k, k + 1, k + 1 (sums of 4k + 2, the ties), the other
// channels a hash of the position; alpha is 255 for formats without it.
level_image base_image(int width, int height, int layer, bool alpha) {
    level_image im{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *t = &im.texels[(size_t(y) * width + x) * 4];
            const int k = (x / 2 * 37 + y / 2 * 11 + layer * 5) % 254;
            t[0] = uint8_t(k + (y % 2));
            uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(layer) * 83492791u;
            h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
            t[1] = uint8_t(h), t[2] = uint8_t(h >> 8), t[3] = alpha ? uint8_t(h >> 16) : 255;
        }
    return im;
}

// The next level by the box rule, rounded half up; a dimension of 1 stays 1.
level_image box_level(const level_image &a) {
    level_image b{a.width > 1 ? a.width / 2 : 1, a.height > 1 ? a.height / 2 : 1, {}};
    b.texels.resize(size_t(b.width) * b.height * 4);
    const int sx = a.width > 1 ? 2 : 1, sy = a.height > 1 ? 2 : 1;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < sy; ++dy)
                    for (int dx = 0; dx < sx; ++dx) sum += a.at(sx * x + dx, sy * y + dy, ch);
                const int n = sx * sy;
                b.texels[(size_t(y) * b.width + x) * 4 + ch] = uint8_t((sum + n / 2) / n);
            }
    return b;
}

enum class shape { plane, cube_face, array_layer };

struct mip_case {
    const char *name;
    shape kind;
    GLenum internal_format, format;
    int width, height;
};

// Widths past four output texels and not a multiple of four, single rows and columns, RGB stored
// with a padding channel and BGRA uploads.
constexpr mip_case kCases[] = {
    {"2-D RGBA8 20x12", shape::plane, GL_RGBA8, GL_RGBA, 20, 12},
    {"2-D RGBA8 64x16", shape::plane, GL_RGBA8, GL_RGBA, 64, 16},
    {"2-D RGBA8 16x1", shape::plane, GL_RGBA8, GL_RGBA, 16, 1},
    {"2-D RGBA8 1x8", shape::plane, GL_RGBA8, GL_RGBA, 1, 8},
    {"2-D RGBA8 from BGRA 24x8", shape::plane, GL_RGBA8, GL_BGRA, 24, 8},
    {"2-D RGB8 36x4", shape::plane, GL_RGB8, GL_RGB, 36, 4},
    {"cube face RGBA8 16x16", shape::cube_face, GL_RGBA8, GL_RGBA, 16, 16},
    {"array layer RGBA8 20x12", shape::array_layer, GL_RGBA8, GL_RGBA, 20, 12},
};
constexpr int kLayers = 3, kLayer = 1;
constexpr GLenum kFace = GL_TEXTURE_CUBE_MAP_NEGATIVE_Y;

// The levels from 0 on while each halves the one above in every dimension larger than 1 (the
// ones the box rule above gives exactly), then every level.
int halving_levels(int w, int h) {
    int n = 1;
    for (; (w > 1 || h > 1) && (w == 1 || w % 2 == 0) && (h == 1 || h % 2 == 0); ++n)
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    return n;
}
int level_count(int w, int h) {
    int n = 1;
    for (; w > 1 || h > 1; ++n) w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    return n;
}

// The upload data of a level-0 image in the case's format (RGB drops alpha, BGRA swaps).
std::vector<uint8_t> upload_of(const mip_case &m, const level_image &im) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < im.texels.size(); i += 4) {
        const uint8_t *t = &im.texels[i];
        if (m.format == GL_RGB) out.insert(out.end(), {t[0], t[1], t[2]});
        else if (m.format == GL_BGRA) out.insert(out.end(), {t[2], t[1], t[0], t[3]});
        else out.insert(out.end(), t, t + 4);
    }
    return out;
}

GLenum bind_target(shape s) {
    return s == shape::cube_face ? GL_TEXTURE_CUBE_MAP : s == shape::array_layer ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

// Creates the case's texture with its level 0 (every face or layer; the one looked at holds
// the image of layer kLayer) and generates its mipmaps.
GLuint make_texture(const e2e::gl_api &gl, const mip_case &m) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(bind_target(m.kind), tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool alpha = m.format != GL_RGB;
    if (m.kind == shape::array_layer) {
        std::vector<uint8_t> all;
        for (int l = 0; l < kLayers; ++l) {
            const std::vector<uint8_t> one = upload_of(m, base_image(m.width, m.height, l, alpha));
            all.insert(all.end(), one.begin(), one.end());
        }
        gl.TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GLint(m.internal_format), m.width, m.height, kLayers, 0, m.format,
                      GL_UNSIGNED_BYTE, all.data());
    } else if (m.kind == shape::cube_face) {
        for (int f = 0; f < 6; ++f) {
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f);
            const std::vector<uint8_t> data = upload_of(m, base_image(m.width, m.height, face == kFace ? kLayer : f + 7, alpha));
            gl.TexImage2D(face, 0, GLint(m.internal_format), m.width, m.height, 0, m.format, GL_UNSIGNED_BYTE,
                          data.data());
        }
    } else {
        const std::vector<uint8_t> data = upload_of(m, base_image(m.width, m.height, kLayer, alpha));
        gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(m.internal_format), m.width, m.height, 0, m.format, GL_UNSIGNED_BYTE,
                      data.data());
    }
    gl.TexParameteri(bind_target(m.kind), GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexParameteri(bind_target(m.kind), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.GenerateMipmap(bind_target(m.kind));
    return tex;
}

// Every level through glGetTexImage against the box rule.
E2E_CASE(box_levels_read_back_on_core) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    for (const mip_case &m : kCases) {
        const GLuint tex = make_texture(gl, m);
        level_image want = base_image(m.width, m.height, kLayer, m.format != GL_RGB);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int level = 1; level < halving_levels(m.width, m.height); ++level) {
            want = box_level(want);
            const int layers = m.kind == shape::array_layer ? kLayers : 1;
            std::vector<uint8_t> got(want.texels.size() * size_t(layers));
            gl.GetTexImage(m.kind == shape::cube_face ? kFace : bind_target(m.kind), level, GL_RGBA, GL_UNSIGNED_BYTE,
                           got.data());
            const size_t offset = m.kind == shape::array_layer ? want.texels.size() * kLayer : 0;
            int wrong = 0;
            for (size_t i = 0; i < want.texels.size() && wrong < 4; ++i)
                if (got[offset + i] != want.texels[i]) {
                    ++wrong;
                    E2E_CHECK_EQ(int(got[offset + i]), int(want.texels[i]))
                        << m.name << " level " << level << " texel " << i / 4 % size_t(want.width) << ", "
                        << i / 4 / size_t(want.width) << " channel " << i % 4;
                }
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << m.name;
    }
}

// Levels 1 and 2 of the 2-D and array cases drawn texel for texel with textureLod on ES 3.0.
E2E_CASE(box_levels_sampled_on_es30) {
    e2e::context c({.kind = e2e::kind::es30});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *vs = "#version 300 es\nin vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    const std::string fs_head = "#version 300 es\nprecision highp float;\nuniform vec2 size; uniform float lod;\nout vec4 c;\n";
    const std::string fs2d = fs_head + "uniform highp sampler2D t;\nvoid main() { c = textureLod(t, gl_FragCoord.xy / size, lod); }\n";
    const std::string fsarr = fs_head + "uniform highp sampler2DArray t;\nvoid main() { c = textureLod(t, vec3(gl_FragCoord.xy / size, " +
                              std::to_string(kLayer) + ".0), lod); }\n";
    const auto at_zero = [&](GLuint p) { gl.BindAttribLocation(p, 0, "p"); };
    const GLuint prog2d = c.program(vs, nullptr, fs2d.c_str(), at_zero);
    const GLuint progarr = c.program(vs, nullptr, fsarr.c_str(), at_zero);
    E2E_REQUIRE(prog2d != 0 && progarr != 0);
    const e2e::window_quad quad(gl, 0);
    for (const mip_case &m : kCases) {
        if (m.kind == shape::cube_face || m.format == GL_BGRA) continue;
        const GLuint tex = make_texture(gl, m);
        const GLuint prog = m.kind == shape::array_layer ? progarr : prog2d;
        gl.UseProgram(prog);
        level_image want = base_image(m.width, m.height, kLayer, m.format != GL_RGB);
        for (int level = 1; level <= 2 && level < halving_levels(m.width, m.height); ++level) {
            want = box_level(want);
            gl.Uniform2f(gl.GetUniformLocation(prog, "size"), float(want.width), float(want.height));
            gl.Uniform1f(gl.GetUniformLocation(prog, "lod"), float(level));
            gl.Viewport(0, 0, want.width, want.height);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            for (int y = 0; y < want.height; ++y)
                for (int x = 0; x < want.width; ++x)
                    E2E_CHECK_PIXEL(c, x, y, want.at(x, y, 0), want.at(x, y, 1), want.at(x, y, 2), want.at(x, y, 3))
                        << m.name << " level " << level;
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << m.name;
    }
    gl.UseProgram(0);
    gl.DeleteProgram(prog2d);
    gl.DeleteProgram(progarr);
}

// Odd sizes: a level that does not halve the one above still averages it. Each texel of a
// level lies within one step of the range of the texels of the level above that it covers.
E2E_CASE(odd_levels_stay_within_their_footprint) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const mip_case m{"2-D RGBA8 13x7", shape::plane, GL_RGBA8, GL_RGBA, 13, 7};
    const GLuint tex = make_texture(gl, m);
    level_image above = base_image(m.width, m.height, kLayer, true);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int level = 1; level < level_count(m.width, m.height); ++level) {
        level_image got{above.width > 1 ? above.width / 2 : 1, above.height > 1 ? above.height / 2 : 1, {}};
        got.texels.resize(size_t(got.width) * got.height * 4);
        gl.GetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.texels.data());
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // The texel's footprint in the level above, in its texel units.
                    const double fx = double(above.width) / got.width, fy = double(above.height) / got.height;
                    int lo = 255, hi = 0;
                    for (int sy = int(y * fy); sy < above.height && sy < int((y + 1) * fy + 0.999); ++sy)
                        for (int sx = int(x * fx); sx < above.width && sx < int((x + 1) * fx + 0.999); ++sx)
                            lo = std::min(lo, above.at(sx, sy, ch)), hi = std::max(hi, above.at(sx, sy, ch));
                    const int v = got.at(x, y, ch);
                    E2E_CHECK(v >= lo - 1 && v <= hi + 1)
                        << "level " << level << " texel " << x << ", " << y << " channel " << ch << ": " << v
                        << " outside " << lo << ".." << hi;
                }
        above = got;
    }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

}  // namespace

// A framebuffer attached to level 1 before that level exists: once mipmap generation has made
// the level (glGenerateMipmap, or the automatic generation after a base-level upload), the
// framebuffer is complete and renders into the new level; the base level keeps its texels.
E2E_CASE(generated_level_is_the_attached_render_target) {
    enum class how { generate_mipmap, automatic };
    const struct {
        const char *name;
        e2e::kind kind;
        how way;
    } rows[] = {{"glGenerateMipmap", e2e::kind::core33, how::generate_mipmap},
                {"GL_GENERATE_MIPMAP with glTexSubImage2D", e2e::kind::legacy30, how::automatic}};
    for (const auto &row : rows) {
        e2e::context c({.kind = row.kind});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0, fbo = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        std::vector<uint8_t> red(8 * 8 * 4);
        for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 1);
        E2E_CHECK(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) << row.name;
        if (row.way == how::generate_mipmap) {
            gl.GenerateMipmap(GL_TEXTURE_2D);
        } else {
            gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
        }
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << row.name;
        gl.Viewport(0, 0, 4, 4);
        gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        uint8_t px[4] = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        const uint8_t green[4] = {0, 255, 0, 255};
        for (int ch = 0; ch < 4; ++ch) E2E_CHECK_EQ(int(px[ch]), int(green[ch])) << row.name << " read pixel " << ch;
        std::vector<uint8_t> level1(4 * 4 * 4, 7), level0(8 * 8 * 4, 7);
        gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
        for (size_t i = 0; i < level1.size(); ++i)
            if (level1[i] != green[i % 4]) {
                E2E_CHECK_EQ(int(level1[i]), int(green[i % 4])) << row.name << " level 1 byte " << i;
                break;
            }
        E2E_CHECK(level0 == red) << row.name << ": the base level changed";
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.name;
    }
}
