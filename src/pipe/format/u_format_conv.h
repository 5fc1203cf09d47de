// Scalar conversions shared by the per-format routines: rounding, 8-bit normalized values,
// half floats, sRGB and the explicit float-to-integer conversions.
//
// The float-to-integer conversions of C++ are undefined for NaN and out-of-range values;
// every conversion here that may meet such values goes through a helper whose result is
// fixed: NaN and values outside the range give the most negative integer of the width,
// except where a saturating helper says otherwise.
#pragma once
#include <stdint.h>

#include <bit>

// Truncation toward zero. NaN and values outside the range give INT32_MIN / INT64_MIN.
constexpr int32_t util_trunc_to_i32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}
constexpr int64_t util_trunc_to_i64(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(x);
}
// Truncation toward zero saturated to the 32-bit range; NaN gives INT32_MIN.
constexpr int32_t util_trunc_to_i32_sat(double x) {
    if (x != x) return INT32_MIN;
    if (x >= 2147483648.0) return INT32_MAX;
    if (x < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Narrowing of a double to a float, to nearest; values past the float range give
// infinities of their sign (the plain conversion is undefined there).
constexpr float util_double_to_float(double d) {
    // FLT_MAX plus half a unit in its last place: from there on the rounding gives infinity.
    constexpr double limit = 3.4028235677973366e38;
    if (d >= limit) return std::bit_cast<float>(0x7F800000u);
    if (d <= -limit) return std::bit_cast<float>(0xFF800000u);
    return static_cast<float>(d);
}

// Round to nearest, halves away from zero: add or subtract 0.5 in single precision, then
// truncate. NaN and sums outside the 32-bit range give INT32_MIN.
constexpr int32_t util_round_to_int(float x) {
    const float s = x >= 0.0f ? x + 0.5f : x - 0.5f;
    return util_trunc_to_i32(s);
}

constexpr float util_unorm8_to_float(uint8_t b) {
    return static_cast<float>(b) * std::bit_cast<float>(0x3B808081u);
}

// Decided on the bit pattern: negative (and negative NaN) 0, 1.0 and above (and positive
// NaN) 255, else x * 255 rounded to nearest even through the bits of x * 255/256 + 32768.
constexpr uint8_t util_float_to_unorm8(float x) {
    const int32_t b = std::bit_cast<int32_t>(x);
    if (b < 0) return 0;
    if (b >= 0x3F800000) return 255;
    const float y = x * 0.99609375f + 32768.0f;
    return static_cast<uint8_t>(std::bit_cast<uint32_t>(y) & 0xFFu);
}

// A signed normalized integer c of `bits` bits (2 to 32) as a float: c / (2^(bits-1) - 1),
// the most negative value held at -1. The scale is the nearest float to the reciprocal (a
// double for 32 bits), as the vertex fetch and the immediate entries both convert.
constexpr float util_snorm_to_float(int64_t c, unsigned bits) {
    const int64_t m = (int64_t(1) << (bits - 1)) - 1;
    if (c <= -m) return -1.0f;
    if (bits == 32) return static_cast<float>(static_cast<double>(c) * (1.0 / 2147483647.0));
    return static_cast<float>(c) * static_cast<float>(1.0 / static_cast<double>(m));
}

// -1.0 for -128, else v / 127 as a single-precision division.
constexpr float util_snorm8_to_float(int8_t v) {
    return v == -128 ? -1.0f : static_cast<float>(v) / 127.0f;
}
// x * 127 truncated; only the low 8 bits are kept for values outside [-1, 1].
constexpr int8_t util_float_to_snorm8(float x) {
    return static_cast<int8_t>(static_cast<uint8_t>(util_trunc_to_i32(x * 127.0f) & 0xFF));
}

namespace util_half_detail {
template <bool strict_limit>
constexpr uint16_t encode(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t m = bits & 0x7FFFFFFFu;
    if (m == 0x7F800000u) return static_cast<uint16_t>(sign | 0x7C00u);
    if (m > 0x7F800000u) return static_cast<uint16_t>(sign | 0x7E00u);
    const float scaled = std::bit_cast<float>(m & ~0xFFFu) * std::bit_cast<float>(0x07800000u);
    uint32_t sum = std::bit_cast<uint32_t>(scaled) + 0x1000u;
    if (strict_limit ? sum > 0x0F800000u : sum >= 0x0F800000u) sum = 0x0F7FFFFFu;
    return static_cast<uint16_t>(sign | (sum >> 13));
}
}  // namespace util_half_detail

// Float to half: ties away from zero; every finite magnitude of 65520 or more gives 65504.
constexpr uint16_t util_half_encode(float x) { return util_half_detail::encode<false>(x); }
// The extended-channel family's variant: the limit applies only above 65536, so values
// from 65520 up to just below 65536 give infinity.
constexpr uint16_t util_half_encode_ext(float x) { return util_half_detail::encode<true>(x); }

// Half to float, exact for every half (denormals included).
constexpr float util_half_decode(uint16_t h) {
    float f = std::bit_cast<float>(static_cast<uint32_t>(h & 0x7FFFu) << 13) *
              std::bit_cast<float>(0x77800000u);
    uint32_t bits = std::bit_cast<uint32_t>(f);
    if (f >= 65536.0f) bits |= 0x7F800000u;
    bits |= static_cast<uint32_t>(h & 0x8000u) << 16;
    return std::bit_cast<float>(bits);
}

// sRGB tables (generated).
extern const uint32_t srgb_encode_float_table[104];
extern const float srgb_decode_float_table[256];
extern const uint8_t srgb_encode_unorm8_table[256];
extern const uint8_t srgb_decode_unorm8_table[256];

inline uint8_t util_srgb_encode_float(float x) {
    if (!(x > std::bit_cast<float>(0x39000000u))) x = std::bit_cast<float>(0x39000000u);
    if (x > std::bit_cast<float>(0x3F7FFFFFu)) x = std::bit_cast<float>(0x3F7FFFFFu);
    const uint32_t u = std::bit_cast<uint32_t>(x);
    const uint32_t e = srgb_encode_float_table[(u - 0x39000000u) >> 20];
    const uint32_t t = (u >> 12) & 0xFFu;
    return static_cast<uint8_t>(((e >> 16) * 512u + (e & 0xFFFFu) * t) >> 16);
}
inline float util_srgb_decode_float(uint8_t v) { return srgb_decode_float_table[v]; }
inline uint8_t util_srgb_encode_unorm8(uint8_t v) { return srgb_encode_unorm8_table[v]; }
inline uint8_t util_srgb_decode_unorm8(uint8_t v) { return srgb_decode_unorm8_table[v]; }
