// Number conversions of the GL-side colour rows: normalized fields, sRGB, half floats, the
// shared-exponent and small-float encodings. Every float-to-integer conversion here has a
// fixed result for NaN and out-of-range values.
#pragma once
#include <stdint.h>

#include <bit>
#include <cmath>

#include "pipe/format/u_format_conv.h"
#include "util/half_float.h"
#include "util/numeric.h"

// The one rounding of floats to integers: nearest, ties to even; NaN, infinities and values
// outside the signed 32-bit range give 0.
// Inline and free of branches, since the row packers call it for every channel: floats of
// magnitude 2^23 or more are integers already; below that, adding and taking away 2^23 (with
// the sign of x) leaves the nearest integer, ties to even, in the default rounding mode.
[[gnu::always_inline]] inline int32_t round_to_nearest_even(float x) {
    constexpr float two23 = 8388608.0f;
    const bool in_range = x >= -2147483648.0f && x < 2147483648.0f;  // false for NaN
    const float big = std::copysign(two23, x);
    const float r = std::fabs(x) < two23 ? (x + big) - big : x;
    return static_cast<int32_t>(in_range ? r : 0.0f);
}

constexpr uint32_t bits_mask(unsigned b) { return b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1u; }

inline uint32_t float_to_unorm_bits(float x, unsigned b) {
    const uint32_t m = bits_mask(b);
    if (x > 1.0f) return m;
    x = x > 0.0f ? x : 0.0f;  // negative and NaN give 0
    return static_cast<uint32_t>(round_to_nearest_even(x * static_cast<float>(m)));
}

// Two's complement in the low b bits; never the most negative code.
inline uint32_t float_to_snorm_bits(float x, unsigned b) {
    const int32_t m = static_cast<int32_t>(bits_mask(b - 1));
    int32_t v;
    if (x < -1.0f) v = -m;
    else if (x > 1.0f) v = m;
    else v = round_to_nearest_even(x * static_cast<float>(m));
    return static_cast<uint32_t>(v) & bits_mask(b);
}

inline uint8_t linear_float_to_srgb_ubyte(float x) { return util_srgb_encode_float(x); }
inline uint8_t linear_ubyte_to_srgb_ubyte(uint8_t v) { return util_srgb_encode_unorm8(v); }
inline float srgb_ubyte_to_linear_float(uint8_t v) { return util_srgb_decode_float(v); }
inline uint8_t srgb_ubyte_to_linear_ubyte(uint8_t v) { return util_srgb_decode_unorm8(v); }

constexpr uint32_t ubyte_to_unorm_bits(uint32_t v, unsigned b) {
    if (b < 8) return (v * bits_mask(b) + 127) / 255;
    if (b == 8) return v;
    uint32_t r = v * (bits_mask(b) / 255);
    if (b % 8 != 0) r += v >> (8 - b % 8);
    return r;
}
constexpr uint32_t ubyte_to_snorm_bits(uint32_t v, unsigned b) { return ubyte_to_unorm_bits(v, b - 1); }

// v / 255 as a division: the value of the core's byte-to-float table, used by the fetches.
constexpr float ubyte_div_255(uint8_t v) { return static_cast<float>(v) / 255.0f; }
constexpr float ubyte_to_float(uint8_t v) { return static_cast<float>(v) * std::bit_cast<float>(0x3B808081u); }
constexpr uint16_t ubyte_to_half(uint8_t v) { return util_half_from_float(ubyte_to_float(v)); }

constexpr uint32_t unsigned_to_unsigned_bits(uint32_t v, unsigned b) {
    return b >= 32 ? v : (v > bits_mask(b) ? bits_mask(b) : v);
}
constexpr uint32_t unsigned_to_signed_bits(uint32_t v, unsigned b) {
    const uint32_t m = bits_mask(b - 1);
    return (v > m ? m : v) & bits_mask(b);
}
constexpr uint32_t signed_to_signed_bits(uint32_t v, unsigned b) {
    if (b >= 32) return v;
    const int32_t s = static_cast<int32_t>(v);
    const int32_t hi = static_cast<int32_t>(bits_mask(b - 1)), lo = -hi - 1;
    return static_cast<uint32_t>(s < lo ? lo : s > hi ? hi : s) & bits_mask(b);
}

// 1 / (2^b - 1) and 1 / (2^(b-1) - 1) rounded to single precision.
constexpr float unorm_scale(unsigned b) { return static_cast<float>(1.0 / static_cast<double>(bits_mask(b))); }
constexpr float snorm_scale(unsigned b) { return static_cast<float>(1.0 / static_cast<double>(bits_mask(b - 1))); }

constexpr float unorm_bits_to_float(uint32_t v, unsigned b) { return static_cast<float>(v) * unorm_scale(b); }
constexpr int32_t sign_extend(uint32_t v, unsigned b) {
    return b >= 32 ? static_cast<int32_t>(v)
                   : static_cast<int32_t>((v & bits_mask(b)) ^ (1u << (b - 1))) - static_cast<int32_t>(1u << (b - 1));
}
constexpr float snorm_bits_to_float(uint32_t v, unsigned b) {
    const int32_t s = sign_extend(v, b);
    const int32_t m = static_cast<int32_t>(bits_mask(b - 1));
    return s > -m ? static_cast<float>(s) * snorm_scale(b) : -1.0f;
}

constexpr uint8_t unorm_bits_to_ubyte(uint32_t v, unsigned b) {
    if (b < 8) {
        uint32_t r = v * (255 / bits_mask(b));
        if (8 % b != 0) r += v >> (b - 8 % b);
        return static_cast<uint8_t>(r);
    }
    if (b == 8) return static_cast<uint8_t>(v);
    return static_cast<uint8_t>((v * 255 + (1u << (b - 1)) - 1) / bits_mask(b));
}
constexpr uint8_t snorm_bits_to_ubyte(uint32_t v, unsigned b) {
    const int32_t s = sign_extend(v, b);
    return s < 0 ? 0 : unorm_bits_to_ubyte(static_cast<uint32_t>(s), b - 1);
}
inline uint8_t float_to_ubyte_unorm(float x) { return static_cast<uint8_t>(float_to_unorm_bits(x, 8)); }

// Small unsigned floats of the R11G11B10 layout: 5-bit exponent, 6- or 5-bit mantissa.
template <unsigned mant_bits>
constexpr uint32_t encode_small_float(float x) {
    const uint32_t u = std::bit_cast<uint32_t>(x);
    const int32_t e = static_cast<int32_t>((u >> 23) & 0xFF) - 127;
    const uint32_t m = u & 0x7FFFFF;
    constexpr uint32_t inf = 31u << mant_bits;
    if (e == 128) return m != 0 ? inf | 1u : ((u >> 31) ? 0 : inf);
    if (u >> 31) return 0;
    constexpr float max = mant_bits == 6 ? 65024.0f : 64512.0f;
    if (x > max) return inf - 1;
    if (e > -15) return static_cast<uint32_t>(e + 15) << mant_bits | m >> (23 - mant_bits);
    return 0;
}
constexpr uint32_t encode_uf11(float x) { return encode_small_float<6>(x); }
constexpr uint32_t encode_uf10(float x) { return encode_small_float<5>(x); }
constexpr uint32_t encode_r11g11b10(float r, float g, float b) {
    return encode_uf11(r) | encode_uf11(g) << 11 | encode_uf10(b) << 22;
}

template <unsigned mant_bits>
constexpr float decode_small_float(uint32_t v) {
    const uint32_t e = (v >> mant_bits) & 31, m = v & bits_mask(mant_bits);
    if (e == 0) return m == 0 ? 0.0f : static_cast<float>(m) * (mant_bits == 6 ? 0x1p-20f : 0x1p-19f);
    if (e == 31) return std::bit_cast<float>(0x7F800000u | m);
    const float scale = e >= 15 ? static_cast<float>(1u << (e - 15)) : 1.0f / static_cast<float>(1u << (15 - e));
    return (static_cast<float>(m) * (mant_bits == 6 ? 0x1p-6f : 0x1p-5f) + 1.0f) * scale;
}
constexpr float decode_uf11(uint32_t v) { return decode_small_float<6>(v); }
constexpr float decode_uf10(uint32_t v) { return decode_small_float<5>(v); }

inline float clamp_rgb9e5_component(float x) {
    if (!(x > 0.0f)) return 0.0f;
    return x >= 65408.0f ? 65408.0f : x;
}
constexpr int float_floor_log2(float x) { return static_cast<int>((std::bit_cast<uint32_t>(x) >> 23) & 0xFF) - 127; }

inline uint32_t encode_rgb9e5(float r, float g, float b) {
    const float rc = clamp_rgb9e5_component(r), gc = clamp_rgb9e5_component(g), bc = clamp_rgb9e5_component(b);
    const float maxrgb = rc > gc ? (rc > bc ? rc : bc) : (gc > bc ? gc : bc);
    int exp_shared = (float_floor_log2(maxrgb) > -16 ? float_floor_log2(maxrgb) : -16) + 16;
    if (maxrgb == 0.0f) exp_shared = 0;
    double denom = std::exp2(static_cast<double>(exp_shared - 24));
    const int32_t maxm = util_trunc_to_i32(std::floor(maxrgb / denom + 0.5));
    if (maxm == 512) {
        denom *= 2;
        exp_shared += 1;
    }
    auto mant = [denom](float c) {
        return static_cast<uint32_t>(util_trunc_to_i32(std::floor(c / denom + 0.5))) & 0x1FFu;
    };
    return static_cast<uint32_t>(exp_shared) << 27 | mant(bc) << 18 | mant(gc) << 9 | mant(rc);
}

inline void decode_rgb9e5(uint32_t w, float out[3]) {
    const int e = static_cast<int>(w >> 27);
    const float scale = std::ldexp(1.0f, e - 24);
    out[0] = static_cast<float>(w & 0x1FF) * scale;
    out[1] = static_cast<float>((w >> 9) & 0x1FF) * scale;
    out[2] = static_cast<float>((w >> 18) & 0x1FF) * scale;
}
