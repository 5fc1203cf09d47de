// glGenerateMipmap of half-float, float, 16-bit unorm and one- and two-channel 8-bit textures
// against the box rule worked out here, every level that halves the one above read back with
// glGetTexImage in the texture's own type. Each element of such a level is the mean of the
// 2 x 2 (2 x 1, 1 x 2) elements above it: unorm codes rounded half up; floats in single
// precision, each tap a quarter and the four added as (A[j] + B[j]) + (A[k] + B[k]) (rows A, B,
// columns j, k), halves then stored to nearest with ties away from zero, finite magnitudes of
// 65520 and more as 65504. Level 0 opens with 2 x 2 blocks of exact ties, of denormal, infinite,
// NaN and largest values, the rest a hash of the position. A level that does not halve the one
// above (an odd dimension) is the mean of the texels its texels cover, each weighted by the
// area it covers, so that every texel above counts. sRGB colour is averaged in linear light.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

enum class elem { unorm8, unorm16, half, float32 };

// Elements held as their stored bits.
struct level_image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint32_t> bits;
    uint32_t at(int x, int y, int c) const { return bits[(size_t(y) * width + x) * channels + c]; }
};

float half_to_float(uint32_t h) {
    const int e = int(h >> 10 & 31), m = int(h & 1023);
    const float s = (h & 0x8000) ? -1.0f : 1.0f;
    if (e == 31) return m ? NAN : s * INFINITY;
    return s * (e == 0 ? ldexpf(float(m), -24) : ldexpf(float(1024 + m), e - 25));
}

// To nearest, ties away from zero; 65520 and more (finite) give 65504.
uint32_t float_to_half(float f) {
    const uint32_t sign = std::signbit(f) ? 0x8000u : 0;
    if (isnan(f)) return sign | 0x7e00;
    const double a = fabs(double(f));
    if (isinf(f)) return sign | 0x7c00;
    if (a >= 65520.0) return sign | 0x7bff;
    int e = -14;
    if (a > 0) {
        frexp(a, &e);  // a = m x 2^e with m in [0.5, 1)
        e = e - 1 < -14 ? -14 : e - 1;
    }
    double q = floor(a / ldexp(1.0, e - 10) + 0.5);  // the mantissa with its leading bit
    if (q >= 2048) q /= 2, ++e;
    if (q < 1024) return sign | uint32_t(q);  // denormal (or zero)
    return sign | uint32_t(e + 15) << 10 | (uint32_t(q) - 1024);
}

float bits_float(uint32_t b) { return std::bit_cast<float>(b); }

uint32_t mean_of(elem k, uint32_t aj, uint32_t ak, uint32_t bj, uint32_t bk) {
    switch (k) {
    case elem::unorm8:
    case elem::unorm16: return (aj + ak + bj + bk + 2) >> 2;
    case elem::half: {
        const float m = (half_to_float(aj) * 0.25f + half_to_float(bj) * 0.25f) +
                        (half_to_float(ak) * 0.25f + half_to_float(bk) * 0.25f);
        return float_to_half(m);
    }
    case elem::float32: {
        const float m = (bits_float(aj) * 0.25f + bits_float(bj) * 0.25f) + (bits_float(ak) * 0.25f + bits_float(bk) * 0.25f);
        return std::bit_cast<uint32_t>(m);
    }
    }
    return 0;
}

level_image box_level(elem k, const level_image &a) {
    level_image b{a.width > 1 ? a.width / 2 : 1, a.height > 1 ? a.height / 2 : 1, a.channels, {}};
    b.bits.resize(size_t(b.width) * b.height * b.channels);
    const int sx = a.width > 1 ? 2 : 1, sy = a.height > 1 ? 2 : 1;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < a.channels; ++c) {
                const int j = sx * x, kx = sx * x + sx - 1, r0 = sy * y, r1 = sy * y + sy - 1;
                b.bits[(size_t(y) * b.width + x) * b.channels + c] =
                    mean_of(k, a.at(j, r0, c), a.at(kx, r0, c), a.at(j, r1, c), a.at(kx, r1, c));
            }
    return b;
}

// Along a dimension of s texels made into d: output i covers [i s / d, (i + 1) s / d). For an
// odd s = 2d + 1 that is the end of texel 2i, texel 2i + 1 and the start of texel 2i + 2, with
// weights (d - i) / s, d / s and (i + 1) / s; an even s gives 2i and 2i + 1 at a half each.
struct footprint {
    int first, count;
    float w[3];
};
footprint along(int s, int d, int i) {
    if (s == 1) return {0, 1, {1.0f, 0, 0}};
    if (s % 2 == 0) return {2 * i, 2, {0.5f, 0.5f, 0}};
    return {2 * i, 3, {float(d - i) / float(s), float(d) / float(s), float(i + 1) / float(s)}};
}

float decoded(elem k, uint32_t v) {
    return k == elem::half ? half_to_float(v) : k == elem::float32 ? bits_float(v) : float(v);
}
uint32_t encoded(elem k, float v) {
    switch (k) {
    case elem::unorm8: return uint32_t(std::min(v, 255.0f) + 0.5f);
    case elem::unorm16: return uint32_t(std::min(v, 65535.0f) + 0.5f);
    case elem::half: return float_to_half(v);
    case elem::float32: return std::bit_cast<uint32_t>(v);
    }
    return 0;
}

// The weighted level in single precision: down each column first, ((w0 a + w1 b) + w2 c), then
// across the row of those sums the same way.
level_image weighted_level(elem k, const level_image &a) {
    level_image b{a.width > 1 ? a.width / 2 : 1, a.height > 1 ? a.height / 2 : 1, a.channels, {}};
    b.bits.resize(size_t(b.width) * b.height * b.channels);
    std::vector<float> column(size_t(a.width) * a.channels);
    for (int y = 0; y < b.height; ++y) {
        const footprint fy = along(a.height, b.height, y);
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < a.channels; ++c) {
                float v = fy.w[0] * decoded(k, a.at(x, fy.first, c));
                for (int t = 1; t < fy.count; ++t) v = v + fy.w[t] * decoded(k, a.at(x, fy.first + t, c));
                column[size_t(x) * a.channels + c] = v;
            }
        for (int x = 0; x < b.width; ++x) {
            const footprint fx = along(a.width, b.width, x);
            for (int c = 0; c < a.channels; ++c) {
                float v = fx.w[0] * column[size_t(fx.first) * a.channels + c];
                for (int t = 1; t < fx.count; ++t) v = v + fx.w[t] * column[size_t(fx.first + t) * a.channels + c];
                b.bits[(size_t(y) * b.width + x) * b.channels + c] = encoded(k, v);
            }
        }
    }
    return b;
}

bool halves(int w, int h) { return (w > 1 || h > 1) && (w == 1 || w % 2 == 0) && (h == 1 || h % 2 == 0); }

// The next level by whichever rule its size calls for.
level_image next_level(elem k, const level_image &a) {
    return halves(a.width, a.height) ? box_level(k, a) : weighted_level(k, a);
}

// 2 x 2 blocks in the order A[j], A[k], B[j], B[k], each with its reason.
struct block {
    uint32_t taps[4];
};
constexpr uint32_t kInf = 0x7c00, kNan = 0x7e00;
// Half floats: 1 + 2^-11 (ties away to 0x3c01, to even would give 0x3c00) and its negative;
// 1 + 1.5 x 2^-10 (a tie to 0x3c02); 1 + 2^-12 (down to 1); 2^-25 (a denormal tie, up to
// 0x0001); 2^-26 (down to 0); 0.75 x 2^-24 (up to 0x0001); 65488 (a tie between 65472 and
// 65504, away to 65504); four of 65504; infinity with finite values; infinity with minus
// infinity (NaN); NaN with finite values; negative zero.
constexpr block kHalfBlocks[] = {
    {{0x3c00, 0x3c00, 0x3c00, 0x3c02}}, {{0xbc00, 0xbc00, 0xbc00, 0xbc02}}, {{0x3c01, 0x3c01, 0x3c01, 0x3c03}},
    {{0x3c00, 0x3c00, 0x3c00, 0x3c01}}, {{0x0001, 0x0001, 0x0000, 0x0000}}, {{0x0001, 0x0000, 0x0000, 0x0000}},
    {{0x0003, 0x0000, 0x0000, 0x0000}}, {{0x7bff, 0x7bff, 0x7bfe, 0x7bfe}}, {{0x7bff, 0x7bff, 0x7bff, 0x7bff}},
    {{kInf, 0x3c00, 0x4000, 0x3c00}},   {{kInf, 0xfc00, 0x0000, 0x0000}},   {{kNan, 0x3c00, 0x3c00, 0x3c00}},
    {{0x8000, 0x8000, 0x8000, 0x8000}},
};
// Floats: values near the largest (whose plain sum would overflow), 1.5 ties in the last place,
// infinity.
constexpr block kFloatBlocks[] = {
    {{0x7f7fffff, 0x7f7fffff, 0x7f7fffff, 0x7f7fffff}}, {{0xff000000, 0xff000000, 0xff7fffff, 0xff7fffff}},
    {{0x3f800000, 0x3f800001, 0x3f800000, 0x3f800000}}, {{0x3f800001, 0x3f800001, 0x3f800001, 0x3f800000}},
    {{0x7f800000, 0x3f800000, 0x3f800000, 0x3f800000}},
};
// Unorm codes: sums of 4n + 2 (halves, rounded up), 4n + 1 and 4n + 3, the extremes.
constexpr block kUnorm16Blocks[] = {
    {{1, 1, 2, 2}}, {{65535, 65535, 65534, 65534}}, {{0, 0, 0, 1}}, {{65535, 65535, 65535, 65534}}, {{0, 0, 0, 0}},
};
constexpr block kUnorm8Blocks[] = {
    {{1, 1, 2, 2}}, {{255, 255, 254, 254}}, {{0, 0, 0, 1}}, {{255, 255, 255, 254}}, {{100, 101, 100, 101}},
    {{0, 255, 255, 0}},
};

struct format_row {
    const char *name;
    GLenum internal_format, format, type;
    int channels;
    elem kind;
};
constexpr format_row kFormats[] = {
    {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, elem::half},
    {"RG16F", GL_RG16F, GL_RG, GL_HALF_FLOAT, 2, elem::half},
    {"R16F", GL_R16F, GL_RED, GL_HALF_FLOAT, 1, elem::half},
    {"RGBA32F", GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, elem::float32},
    {"RG32F", GL_RG32F, GL_RG, GL_FLOAT, 2, elem::float32},
    {"R32F", GL_R32F, GL_RED, GL_FLOAT, 1, elem::float32},
    {"RGBA16", GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4, elem::unorm16},
    {"R8", GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, elem::unorm8},
    {"RG8", GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, elem::unorm8},
};

enum class shape { plane, cube_face, array_layer };
struct size_row {
    shape kind;
    int width, height;
};
// Rows wide enough for several vector steps and widths that leave a tail, single rows and
// columns, a cube face and an array layer.
constexpr size_row kSizes[] = {
    {shape::plane, 64, 16}, {shape::plane, 40, 12}, {shape::plane, 32, 1},    {shape::plane, 1, 16},
    {shape::cube_face, 16, 16}, {shape::array_layer, 24, 8},
};
constexpr int kLayers = 3, kLayer = 1;
constexpr GLenum kFace = GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;

// A finite element from a hash: halves of magnitude 2^-6 .. 2^6 with either sign, floats of
// 2^-8 .. 2^8, any unorm code.
uint32_t hashed(elem k, uint32_t h) {
    h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
    switch (k) {
    case elem::unorm8: return h & 0xff;
    case elem::unorm16: return h & 0xffff;
    case elem::half: return (h & 0x8000) | (9 + (h >> 16) % 13) << 10 | (h & 0x3ff);
    case elem::float32: return (h & 0x80000000u) | (119 + (h >> 8) % 17) << 23 | (h & 0x7fffff);
    }
    return 0;
}

const block *blocks_of(elem k, size_t *count) {
    switch (k) {
    case elem::unorm8: *count = std::size(kUnorm8Blocks); return kUnorm8Blocks;
    case elem::unorm16: *count = std::size(kUnorm16Blocks); return kUnorm16Blocks;
    case elem::half: *count = std::size(kHalfBlocks); return kHalfBlocks;
    case elem::float32: *count = std::size(kFloatBlocks); return kFloatBlocks;
    }
    *count = 0;
    return nullptr;
}

// Level 0 of one layer: the special blocks first (only where both dimensions pair up), shifted
// by the channel and the layer so that every channel meets each of them, the rest hashed.
level_image base_image(const format_row &f, int width, int height, int layer) {
    level_image im{width, height, f.channels, std::vector<uint32_t>(size_t(width) * height * f.channels)};
    size_t count = 0;
    const block *blocks = blocks_of(f.kind, &count);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < f.channels; ++c) {
                const size_t n = size_t(y / 2) * size_t(width / 2) + size_t(x / 2);
                uint32_t v = hashed(f.kind, uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^
                                                uint32_t(layer * 4 + c) * 83492791u);
                if (width > 1 && height > 1 && n < 2 * count) {
                    const block &b = blocks[(n + size_t(c) + size_t(layer)) % count];
                    v = b.taps[(y % 2) * 2 + x % 2];
                }
                im.bits[(size_t(y) * width + x) * f.channels + c] = v;
            }
    return im;
}

int elem_bytes(elem k) { return k == elem::unorm8 ? 1 : k == elem::float32 ? 4 : 2; }

std::vector<uint8_t> to_bytes(const format_row &f, const level_image &im) {
    const int n = elem_bytes(f.kind);
    std::vector<uint8_t> out(im.bits.size() * size_t(n));
    for (size_t i = 0; i < im.bits.size(); ++i) memcpy(&out[i * size_t(n)], &im.bits[i], size_t(n));
    return out;
}
uint32_t elem_at(const format_row &f, const std::vector<uint8_t> &bytes, size_t i) {
    uint32_t v = 0;
    memcpy(&v, &bytes[i * size_t(elem_bytes(f.kind))], size_t(elem_bytes(f.kind)));
    return v;
}

bool is_nan(elem k, uint32_t v) {
    return k == elem::half ? (v & 0x7c00) == 0x7c00 && (v & 0x3ff) != 0
                           : k == elem::float32 && (v & 0x7f800000u) == 0x7f800000u && (v & 0x7fffff) != 0;
}

GLenum bind_target(shape s) {
    return s == shape::cube_face ? GL_TEXTURE_CUBE_MAP : s == shape::array_layer ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

int halving_levels(int w, int h) {
    int n = 1;
    for (; (w > 1 || h > 1) && (w == 1 || w % 2 == 0) && (h == 1 || h % 2 == 0); ++n)
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    return n;
}

GLuint make_texture(const e2e::gl_api &gl, const format_row &f, const size_row &s) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(bind_target(s.kind), tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (s.kind == shape::array_layer) {
        std::vector<uint8_t> all;
        for (int l = 0; l < kLayers; ++l) {
            const std::vector<uint8_t> one = to_bytes(f, base_image(f, s.width, s.height, l));
            all.insert(all.end(), one.begin(), one.end());
        }
        gl.TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GLint(f.internal_format), s.width, s.height, kLayers, 0, f.format,
                      f.type, all.data());
    } else if (s.kind == shape::cube_face) {
        for (int i = 0; i < 6; ++i) {
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(i);
            const std::vector<uint8_t> data = to_bytes(f, base_image(f, s.width, s.height, face == kFace ? kLayer : i + 7));
            gl.TexImage2D(face, 0, GLint(f.internal_format), s.width, s.height, 0, f.format, f.type, data.data());
        }
    } else {
        const std::vector<uint8_t> data = to_bytes(f, base_image(f, s.width, s.height, kLayer));
        gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(f.internal_format), s.width, s.height, 0, f.format, f.type, data.data());
    }
    gl.TexParameteri(bind_target(s.kind), GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.GenerateMipmap(bind_target(s.kind));
    return tex;
}

std::string describe(const format_row &f, const size_row &s) {
    const char *kind = s.kind == shape::cube_face ? "cube face" : s.kind == shape::array_layer ? "array layer" : "2-D";
    return std::string(kind) + " " + f.name + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Reads one level of the case's texture (the layer or face looked at) and compares it with want.
void check_level(const e2e::gl_api &gl, const format_row &f, const size_row &s, int level, const level_image &want,
                 const std::string &name) {
    const int layers = s.kind == shape::array_layer ? kLayers : 1;
    std::vector<uint8_t> got(want.bits.size() * size_t(layers) * size_t(elem_bytes(f.kind)));
    gl.GetTexImage(s.kind == shape::cube_face ? kFace : bind_target(s.kind), level, f.format, f.type, got.data());
    const size_t offset = s.kind == shape::array_layer ? want.bits.size() * kLayer : 0;
    int wrong = 0;
    for (size_t i = 0; i < want.bits.size() && wrong < 4; ++i) {
        const uint32_t g = elem_at(f, got, offset + i), w = want.bits[i];
        if (g == w || (is_nan(f.kind, w) && is_nan(f.kind, g))) continue;
        ++wrong;
        E2E_CHECK_EQ(g, w) << name << " level " << level << " texel " << i / size_t(f.channels) % size_t(want.width)
                           << ", " << i / size_t(f.channels) / size_t(want.width) << " channel " << i % size_t(f.channels);
    }
}

int level_count(int w, int h) {
    int n = 1;
    for (; w > 1 || h > 1; ++n) w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    return n;
}

// For every format and size: the texture generated, then its levels 1 .. levels(size) - 1
// read back against the rules.
template <size_t F, size_t S>
void check_chains(const e2e::context &c, const format_row (&formats)[F], const size_row (&sizes)[S],
                  int (*levels)(int, int)) {
    const e2e::gl_api &gl = c.gl;
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const format_row &f : formats)
        for (const size_row &s : sizes) {
            const std::string name = describe(f, s);
            const GLuint tex = make_texture(gl, f, s);
            level_image want = base_image(f, s.width, s.height, kLayer);
            for (int level = 1; level < levels(s.width, s.height); ++level) {
                want = next_level(f.kind, want);
                check_level(gl, f, s, level, want, name);
            }
            gl.DeleteTextures(1, &tex);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << name;
        }
}

// Every halving level of every format and size through glGetTexImage against the box rule.
E2E_CASE(halving_levels_of_every_format_read_back) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    check_chains(c, kFormats, kSizes, halving_levels);
}

// RGB16F read back as RGBA: the missing alpha reads 1.0 at every level, the colour as above.
E2E_CASE(rgb16f_levels_keep_alpha_one) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const format_row rgb{"RGB16F", GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 3, elem::half};
    const size_row s{shape::plane, 32, 8};
    const GLuint tex = make_texture(gl, rgb, s);
    level_image want = base_image(rgb, s.width, s.height, kLayer);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int level = 1; level < halving_levels(s.width, s.height); ++level) {
        want = box_level(elem::half, want);
        std::vector<uint16_t> got(size_t(want.width) * want.height * 4, 0x1234);
        gl.GetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_HALF_FLOAT, got.data());
        int wrong = 0;
        for (size_t t = 0; t < size_t(want.width) * want.height && wrong < 4; ++t)
            for (int ch = 0; ch < 4; ++ch) {
                const uint32_t w = ch < 3 ? want.bits[t * 3 + size_t(ch)] : 0x3c00, g = got[t * 4 + size_t(ch)];
                if (g == w || (is_nan(elem::half, w) && is_nan(elem::half, g))) continue;
                ++wrong;
                E2E_CHECK_EQ(g, w) << "level " << level << " texel " << t << " channel " << ch;
            }
    }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Odd sizes: every level, halving or not, through glGetTexImage against the rules above.
E2E_CASE(odd_levels_weigh_their_footprint) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const format_row formats[] = {
        {"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, elem::unorm8}, kFormats[0], kFormats[2], kFormats[3],
        kFormats[6], kFormats[7],
    };
    // Odd from level 0 and after halving levels, in one dimension and in both, single rows and
    // columns, a cube face and an array layer.
    const size_row sizes[] = {
        {shape::plane, 13, 7},  {shape::plane, 52, 28},     {shape::plane, 27, 10},          {shape::plane, 7, 1},
        {shape::plane, 1, 9},   {shape::cube_face, 9, 9},   {shape::array_layer, 22, 6},
    };
    check_chains(c, formats, sizes, level_count);
}

// A 5 x 5 R8 image black but for its centre at 255: level 1 (2 x 2) covers the centre with a
// fifth of each texel's width and height, 255 / 25 = 10.2, so every texel is 10, and level 2
// is 10 again. Sampling two texels per output at their centres would lose the centre.
E2E_CASE(odd_level_keeps_a_lone_centre_texel) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    uint8_t image[25] = {};
    image[12] = 255;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, 5, 5, 0, GL_RED, GL_UNSIGNED_BYTE, image);
    gl.GenerateMipmap(GL_TEXTURE_2D);
    uint8_t level1[4] = {1, 1, 1, 1}, level2 = 1;
    gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RED, GL_UNSIGNED_BYTE, level1);
    gl.GetTexImage(GL_TEXTURE_2D, 2, GL_RED, GL_UNSIGNED_BYTE, &level2);
    for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(int(level1[i]), 10) << "level 1 texel " << i;
    E2E_CHECK_EQ(int(level2), 10);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

double srgb_to_linear(int code) {
    const double c = code / 255.0;
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}
int linear_to_srgb(double l) {
    const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * pow(l, 1.0 / 2.4) - 0.055;
    return int(floor(std::clamp(s, 0.0, 1.0) * 255.0 + 0.5));
}

// SRGB8_ALPHA8: each level from the level above as read back. Red, green and blue are the mean
// of the linear values (the sRGB curve), by the box or area weights, encoded back, within one
// code (the curve is approximated); alpha is a unorm code and follows the unorm rules exactly.
// Blocks of 0 and 255 average to code 188 in linear light, 128 as codes.
E2E_CASE(srgb_levels_average_in_linear_light) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    const format_row srgb{"SRGB8_ALPHA8", GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, elem::unorm8};
    for (const size_row &s : {size_row{shape::plane, 24, 10}, size_row{shape::plane, 13, 7}}) {
        const std::string name = describe(srgb, s);
        const GLuint tex = make_texture(gl, srgb, s);
        level_image above = base_image(srgb, s.width, s.height, kLayer);
        for (int level = 1; level < level_count(s.width, s.height); ++level) {
            const level_image alpha = next_level(elem::unorm8, above);
            std::vector<uint8_t> got(alpha.bits.size());
            gl.GetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
            int wrong = 0;
            for (int y = 0; y < alpha.height; ++y)
                for (int x = 0; x < alpha.width && wrong < 4; ++x) {
                    const footprint fx = along(above.width, alpha.width, x), fy = along(above.height, alpha.height, y);
                    for (int ch = 0; ch < 4; ++ch) {
                        const int g = got[(size_t(y) * alpha.width + x) * 4 + ch];
                        int w = int(alpha.at(x, y, ch));
                        if (ch < 3) {
                            double l = 0;
                            for (int ty = 0; ty < fy.count; ++ty)
                                for (int tx = 0; tx < fx.count; ++tx)
                                    l += double(fy.w[ty]) * fx.w[tx] * srgb_to_linear(int(above.at(fx.first + tx, fy.first + ty, ch)));
                            w = linear_to_srgb(l);
                        }
                        if (ch < 3 ? abs(g - w) <= 1 : g == w) continue;
                        ++wrong;
                        E2E_CHECK_EQ(g, w) << name << " level " << level << " texel " << x << ", " << y << " channel " << ch;
                    }
                }
            above = alpha;
            for (size_t i = 0; i < got.size(); ++i) above.bits[i] = got[i];
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << name;
    }
}

}  // namespace
