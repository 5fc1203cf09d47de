// Packed-float and special plain formats: R11G11B10_FLOAT, R9G9B9E5_FLOAT, R8G8Bx_SNORM.
#include <math.h>
#include <string.h>

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_rows.h"
#include "pipe/format/u_format_special.h"
#include "pipe/format/u_format_other.h"

namespace {

// Goes through memcpy because a pixel address need not be aligned for a 32-bit read; the word is
// in host byte order.
uint32_t load32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void store32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// Unsigned small float with e exponent bits (bias 15) and m mantissa bits.
template <unsigned mbits>
uint32_t ufloat_encode(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t exp = (bits >> 23) & 0xFFu;
    const uint32_t top = (0x1Fu << mbits);  // exponent field all ones
    if (exp == 255) {
        // NaN of either sign becomes exponent 31 with mantissa 1; negative infinity becomes 0, as
        // the format has no sign.
        if (bits & 0x7FFFFFu) return top | 1u;
        return (bits & 0x80000000u) ? 0u : top;
    }
    if (bits & 0x80000000u) return 0;
    // The largest finite values: 2^15 * (1 + 63/64) with 6 mantissa bits and 2^15 * (1 + 31/32)
    // with 5. Finite input above them gives code top - 1, not infinity.
    const float max = mbits == 6 ? 65024.0f : 64512.0f;
    if (x > max) return top - 1u;
    // 112 is the difference of the biases, 127 - 15. The mantissa is cut, not rounded: 1.0 has
    // exponent 127 and gives 15 << 6 = 0x3C0 in 11 bits. Values below 2^-14 fall through to 0.
    if (exp > 112) return ((exp - 112) << mbits) | ((bits & 0x7FFFFFu) >> (23 - mbits));
    return 0;
}

template <unsigned mbits>
float ufloat_decode(uint32_t v) {
    const uint32_t e = (v >> mbits) & 0x1Fu;
    const uint32_t m = v & ((1u << mbits) - 1u);
    // Exponent 0 has no implied leading one: the value is m / 2^(14 + mbits), so the 11-bit code 1
    // is 2^-20.
    if (e == 0) return m == 0 ? 0.0f : static_cast<float>(m) * (1.0f / static_cast<float>(1u << (14 + mbits)));
    // A zero mantissa gives infinity, any other a NaN that keeps m in its low bits.
    if (e == 31) return std::bit_cast<float>(0x7F800000u | m);
    // Split in two because a shift count cannot be negative. The 11-bit code 0x3E0 has e = 15 and
    // m = 32, which gives (0.5 + 1) * 1 = 1.5.
    const float scale = e >= 15 ? static_cast<float>(1u << (e - 15)) : 1.0f / static_cast<float>(1u << (15 - e));
    return (static_cast<float>(m) * (1.0f / static_cast<float>(1u << mbits)) + 1.0f) * scale;
}

float to_unit(uint8_t b) { return util_unorm8_to_float(b); }

}  // namespace

uint32_t ufloat11_encode(float x) { return ufloat_encode<6>(x); }
uint32_t ufloat10_encode(float x) { return ufloat_encode<5>(x); }
float ufloat11_decode(uint32_t v) { return ufloat_decode<6>(v); }
float ufloat10_decode(uint32_t v) { return ufloat_decode<5>(v); }

// Red lies in bits 0 to 10, green in 11 to 21, blue in 22 to 31. No masks are needed, since the
// encoders never return more than 11 and 10 bits.
uint32_t r11g11b10_encode(const float rgb[3]) {
    return ufloat11_encode(rgb[0]) | ufloat11_encode(rgb[1]) << 11 | ufloat10_encode(rgb[2]) << 22;
}
void r11g11b10_decode(uint32_t w, float rgb[3]) {
    rgb[0] = ufloat11_decode(w & 0x7FFu);
    rgb[1] = ufloat11_decode((w >> 11) & 0x7FFu);
    rgb[2] = ufloat10_decode(w >> 22);
}

// Clamps the channels, takes the exponent from the largest one, then stores each as a 9-bit
// multiple of the same step. {1, 0.5, 0} has E = 16 and step 1/256, so the mantissas are 256, 128
// and 0.
uint32_t shared_exp_encode(const float rgb[3]) {
    float c[3];
    for (int i = 0; i < 3; ++i) {
        const float v = rgb[i];
        // 65408 is 511 * 2^7, the largest value the format holds; with this limit E cannot pass
        // 31, even after the correction below.
        c[i] = v > 0.0f ? (v >= 65408.0f ? 65408.0f : v) : 0.0f;  // NaN fails v > 0
    }
    float m = c[0];
    if (c[1] > m) m = c[1];
    if (c[2] > m) m = c[2];
    // The float's exponent field gives floor(log2(m)) without a logarithm. For m = 0 it gives
    // -127, which the next line lifts to -16, so E starts at 0.
    int e = static_cast<int>((std::bit_cast<uint32_t>(m) >> 23) & 0xFFu) - 127;
    if (e < -16) e = -16;
    int E = e + 16;
    double denom = ldexp(1.0, E - 24);
    // Rounding can carry the largest channel to 512, which does not fit 9 bits. For m = 1.9999 the
    // step 1/256 gives 512, so the step doubles, E goes from 16 to 17 and the mantissa becomes
    // 256.
    if (floor(m / denom + 0.5) == 512.0) {
        denom *= 2.0;
        ++E;
    }
    uint32_t word = static_cast<uint32_t>(E) << 27;
    for (int i = 0; i < 3; ++i)
        word |= (static_cast<uint32_t>(floor(c[i] / denom + 0.5)) & 0x1FFu) << (9 * i);
    return word;
}
// The mantissas have no implied leading one, so each channel is just its 9 bits times 2^(E - 24).
void shared_exp_decode(uint32_t w, float rgb[3]) {
    const int E = static_cast<int>(w >> 27);
    const float scale = static_cast<float>(ldexp(1.0, E - 24));
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<float>((w >> (9 * i)) & 0x1FFu) * scale;
}

// Takes (r, g, blue) as a vector of length 127 and solves for blue, then scales 0..127 to 0..255.
// For r = 100, g = 50 the rest is 3629, its root is cut to 60 and the result is 120.
uint8_t r8g8bx_blue_from_rg(int8_t r, int8_t g) {
    const int32_t q = 16129 - int32_t(r) * r - int32_t(g) * g;
    if (q < 0) return 0;  // the root is not a number
    const float root = sqrtf(static_cast<float>(q));
    const uint32_t d = static_cast<uint32_t>(util_trunc_to_i32(root)) & 0xFFu;
    return static_cast<uint8_t>(d * 255 / 127);
}

namespace {

// The shared frame of the two packed-float formats: decode/encode three floats per word.
template <void (*decode)(uint32_t, float *), uint32_t (*encode)(const float *)>
struct packed_float {
    // The packed image goes first into each_pixel in both directions, so the lambda's first
    // argument is the stored pixel and the second the RGBA one.
    static void unpack_f(float *dst, unsigned ds, const uint8_t *src, unsigned ss, unsigned w, unsigned h) {
        util_rows::each_pixel<4>(src, ss, dst, ds, w, h, [](const uint8_t *p, float *o) {
            decode(load32(p), o);
            o[3] = 1.0f;
        });
    }
    static void pack_f(uint8_t *dst, unsigned ds, const float *src, unsigned ss, unsigned w, unsigned h) {
        util_rows::each_pixel<4>(dst, ds, src, ss, w, h,
                                 [](uint8_t *p, const float *i) { store32(p, encode(i)); });
    }
    // Goes through floats, so channels of 1.0 and above, which these formats can hold, end at 255.
    static void unpack_8(uint8_t *dst, unsigned ds, const uint8_t *src, unsigned ss, unsigned w, unsigned h) {
        util_rows::each_pixel<4>(src, ss, dst, ds, w, h, [](const uint8_t *p, uint8_t *o) {
            float f[3];
            decode(load32(p), f);
            for (int c = 0; c < 3; ++c) o[c] = util_float_to_unorm8(f[c]);
            o[3] = 255;
        });
    }
    // Alpha is dropped here and in pack_f, as the word has no room for it; unpacking sets it to
    // one.
    static void pack_8(uint8_t *dst, unsigned ds, const uint8_t *src, unsigned ss, unsigned w, unsigned h) {
        util_rows::each_pixel<4>(dst, ds, src, ss, w, h, [](uint8_t *p, const uint8_t *i) {
            const float f[3] = {to_unit(i[0]), to_unit(i[1]), to_unit(i[2])};
            store32(p, encode(f));
        });
    }
    static void fetch_f(float *dst, const uint8_t *src) {
        decode(load32(src), dst);
        dst[3] = 1.0f;
    }
};

using r11 = packed_float<r11g11b10_decode, r11g11b10_encode>;
using r9 = packed_float<shared_exp_decode, shared_exp_encode>;

}  // namespace

// Defines the six slots of one ops class by forwarding to a packed_float instance. The 8-bit fetch
// stays empty and writes nothing.
#define UTIL_PACKED_FLOAT_SLOTS(ops, impl)                                                         \
    void ops::unpack_rgba_8unorm(uint8_t *d, unsigned ds, const uint8_t *s, unsigned ss,           \
                                 unsigned w, unsigned h) { impl::unpack_8(d, ds, s, ss, w, h); }   \
    void ops::pack_rgba_8unorm(uint8_t *d, unsigned ds, const uint8_t *s, unsigned ss, unsigned w, \
                               unsigned h) { impl::pack_8(d, ds, s, ss, w, h); }                   \
    void ops::fetch_rgba_8unorm(uint8_t *, const uint8_t *, unsigned, unsigned) {}                 \
    void ops::unpack_rgba_float(float *d, unsigned ds, const uint8_t *s, unsigned ss, unsigned w,  \
                                unsigned h) { impl::unpack_f(d, ds, s, ss, w, h); }                \
    void ops::pack_rgba_float(uint8_t *d, unsigned ds, const float *s, unsigned ss, unsigned w,    \
                              unsigned h) { impl::pack_f(d, ds, s, ss, w, h); }                    \
    void ops::fetch_rgba_float(float *d, const uint8_t *s, unsigned, unsigned) { impl::fetch_f(d, s); }

UTIL_PACKED_FLOAT_SLOTS(util_r11g11b10_ops, r11)
UTIL_PACKED_FLOAT_SLOTS(util_r9g9b9e5_ops, r9)

// R8G8Bx_SNORM: two signed bytes; blue is derived from them.
namespace {
// Blue is first computed as an 8-bit value and only then scaled, so it matches the blue of the
// 8-bit unpack.
void r8g8bx_fetch(float *o, const uint8_t *p) {
    const int8_t r = static_cast<int8_t>(p[0]), g = static_cast<int8_t>(p[1]);
    const float c = static_cast<float>(1.0 / 127.0);
    o[0] = static_cast<float>(r) * c;
    o[1] = static_cast<float>(g) * c;
    o[2] = static_cast<float>(r8g8bx_blue_from_rg(r, g)) * std::bit_cast<float>(0x3B808081u);
    o[3] = 1.0f;
}
// Truncates toward zero, so 0.5 gives 63 and -1 gives -127 (0x81). NaN passes both comparisons,
// and the INT32_MIN it truncates to has a low byte of 0.
uint8_t r8g8bx_snorm_byte(float x) {
    if (x < -1.0f) x = -1.0f;
    else if (x > 1.0f) x = 1.0f;
    return static_cast<uint8_t>(util_trunc_to_i32(x * 127.0f) & 0xFF);
}
}  // namespace

void util_r8g8bx_ops::unpack_rgba_8unorm(uint8_t *dst, unsigned ds, const uint8_t *src,
                                         unsigned ss, unsigned w, unsigned h) {
    util_rows::each_pixel<2>(src, ss, dst, ds, w, h, [](const uint8_t *p, uint8_t *o) {
        const int8_t r = static_cast<int8_t>(p[0]), g = static_cast<int8_t>(p[1]);
        // Negative values have no 8-bit normalized form and become 0; positive ones are scaled and
        // cut, so 64 gives 128.
        o[0] = static_cast<uint8_t>((r > 0 ? r : 0) * 255 / 127);
        o[1] = static_cast<uint8_t>((g > 0 ? g : 0) * 255 / 127);
        o[2] = r8g8bx_blue_from_rg(r, g);
        o[3] = 255;
    });
}
void util_r8g8bx_ops::pack_rgba_8unorm(uint8_t *dst, unsigned ds, const uint8_t *src, unsigned ss,
                                       unsigned w, unsigned h) {
    // The shift maps 0..255 to 0..127, so the sign bit stays clear. Blue and alpha are not stored.
    util_rows::each_pixel<2>(dst, ds, src, ss, w, h, [](uint8_t *p, const uint8_t *i) {
        p[0] = static_cast<uint8_t>(i[0] >> 1);
        p[1] = static_cast<uint8_t>(i[1] >> 1);
    });
}
void util_r8g8bx_ops::fetch_rgba_8unorm(uint8_t *, const uint8_t *, unsigned, unsigned) {}
void util_r8g8bx_ops::unpack_rgba_float(float *dst, unsigned ds, const uint8_t *src, unsigned ss,
                                        unsigned w, unsigned h) {
    util_rows::each_pixel<2>(src, ss, dst, ds, w, h, [](const uint8_t *p, float *o) { r8g8bx_fetch(o, p); });
}
void util_r8g8bx_ops::pack_rgba_float(uint8_t *dst, unsigned ds, const float *src, unsigned ss,
                                      unsigned w, unsigned h) {
    util_rows::each_pixel<2>(dst, ds, src, ss, w, h, [](uint8_t *p, const float *i) {
        p[0] = r8g8bx_snorm_byte(i[0]);
        p[1] = r8g8bx_snorm_byte(i[1]);
    });
}
void util_r8g8bx_ops::fetch_rgba_float(float *dst, const uint8_t *src, unsigned, unsigned) {
    r8g8bx_fetch(dst, src);
}
