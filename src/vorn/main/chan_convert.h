// Conversions of one channel value between unsigned normalized (unorm), signed normalized
// (snorm), unsigned and signed integer, half float and float, for channel widths 1 to 32.
// Widths are plain arguments: the swizzle-and-convert loops call these with constants, so
// each call folds to the arithmetic of its widths. Every float-to-integer conversion has a
// fixed result for NaN and for values beyond the destination range.
#pragma once
#include <stdint.h>

#include "util/half_float.h"
#include "util/numeric.h"

// 2^b - 1 and 2^(b-1) - 1.
constexpr uint32_t chan_maxu(unsigned b) { return b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1u; }
constexpr int32_t chan_maxs(unsigned b) { return static_cast<int32_t>(chan_maxu(b - 1)); }

namespace chan_detail {
// Nearest integer, ties to even, of a finite float in [-2^32, 2^32]; floats of magnitude 2^23
// and above are integers already.
inline int64_t round_even(float x) {
    if (x >= 8388608.0f || x <= -8388608.0f) return static_cast<int64_t>(x);
    return util_round_nearest_even(x);
}
}  // namespace chan_detail

inline float chan_unorm_to_float(uint32_t x, unsigned n) {
    const float scale = 1.0f / static_cast<float>(chan_maxu(n));
    return scale * static_cast<float>(x);
}
inline float chan_snorm_to_float(int32_t x, unsigned n) {
    if (x <= -chan_maxs(n)) return -1.0f;
    const float scale = 1.0f / static_cast<float>(chan_maxs(n));
    return scale * static_cast<float>(x);
}
inline uint16_t chan_unorm_to_half(uint32_t x, unsigned n) { return util_half_from_float(chan_unorm_to_float(x, n)); }
inline uint16_t chan_snorm_to_half(int32_t x, unsigned n) { return util_half_from_float(chan_snorm_to_float(x, n)); }

inline uint32_t chan_float_to_unorm(float x, unsigned n) {
    if (x < 0.0f) return 0;
    if (x > 1.0f) return chan_maxu(n);
    if (!(x >= 0.0f)) return 0;  // NaN
    const int64_t r = chan_detail::round_even(static_cast<float>(chan_maxu(n)) * x);
    return r > static_cast<int64_t>(chan_maxu(n)) ? chan_maxu(n) : static_cast<uint32_t>(r);
}
inline uint32_t chan_half_to_unorm(uint16_t x, unsigned n) { return chan_float_to_unorm(util_float_from_half(x), n); }

inline int32_t chan_float_to_snorm(float x, unsigned n) {
    if (x < -1.0f) return -chan_maxs(n);
    if (x > 1.0f) return chan_maxs(n);
    if (!(x >= -1.0f)) return 0;  // NaN
    const int64_t r = chan_detail::round_even(static_cast<float>(chan_maxs(n)) * x);
    if (r > chan_maxs(n)) return chan_maxs(n);
    return r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}
inline int32_t chan_half_to_snorm(uint16_t x, unsigned n) { return chan_float_to_snorm(util_float_from_half(x), n); }

// Widening replicates the source bits; narrowing divides with rounding to nearest.
constexpr uint32_t chan_unorm_to_unorm(uint32_t x, unsigned m, unsigned n) {
    if (m == n) return x;
    if (m < n) {
        const uint32_t q = chan_maxu(n) / chan_maxu(m);
        if (n % m == 0) return x * q;
        return x * q + (x >> (m - n % m));
    }
    const uint64_t num = uint64_t(x) * chan_maxu(n) + (uint64_t(1) << (m - 1)) - 1;
    return static_cast<uint32_t>(num / chan_maxu(m));
}
constexpr uint32_t chan_snorm_to_unorm(int32_t x, unsigned m, unsigned n) {
    return x < 0 ? 0 : chan_unorm_to_unorm(static_cast<uint32_t>(x), m - 1, n);
}
constexpr int32_t chan_unorm_to_snorm(uint32_t x, unsigned m, unsigned n) {
    return static_cast<int32_t>(chan_unorm_to_unorm(x, m, n - 1));
}
// Narrowing shifts arithmetically (toward minus infinity); widening replicates the
// magnitude bits. The most negative source value gives -MAXS(n).
constexpr int32_t chan_snorm_to_snorm(int32_t x, unsigned m, unsigned n) {
    if (x < -chan_maxs(m)) return -chan_maxs(n);
    if (m >= n) return x >> (m - n);
    const int64_t q = static_cast<int64_t>(static_cast<uint32_t>(chan_maxs(n)) / static_cast<uint32_t>(chan_maxs(m)));
    int64_t r = int64_t(x) * q;
    if ((n - 1) % (m - 1) != 0) r += x >> ((m - 1) - (n - 1) % (m - 1));
    return static_cast<int32_t>(r);
}

constexpr uint32_t chan_unsigned_to_unsigned(uint32_t x, unsigned n) { return x > chan_maxu(n) ? chan_maxu(n) : x; }
constexpr int32_t chan_unsigned_to_signed(uint32_t x, unsigned n) {
    const uint32_t m = static_cast<uint32_t>(chan_maxs(n));
    return static_cast<int32_t>(x > m ? m : x);
}
constexpr int32_t chan_signed_to_signed(int32_t x, unsigned n) {
    if (n >= 32) return x;
    const int32_t hi = chan_maxs(n), lo = -hi - 1;
    return x < lo ? lo : x > hi ? hi : x;
}
constexpr uint32_t chan_signed_to_unsigned(int32_t x, unsigned n) {
    if (x < 0) return 0;
    return chan_unsigned_to_unsigned(static_cast<uint32_t>(x), n);
}

inline uint32_t chan_float_to_unsigned(float x, unsigned n) {
    if (x < 0.0f) return 0;
    if (x > static_cast<float>(chan_maxu(n))) return chan_maxu(n);
    if (!(x >= 0.0f)) return 0;  // NaN
    const uint64_t t = static_cast<uint64_t>(x);  // x <= 2^32 here
    return t > chan_maxu(n) ? chan_maxu(n) : static_cast<uint32_t>(t);
}
inline int32_t chan_float_to_signed(float x, unsigned n) {
    if (x != x) return n >= 32 ? INT32_MIN : -chan_maxs(n) - 1;
    const float hi = static_cast<float>(chan_maxs(n));
    if (x < -hi) return -chan_maxs(n);
    if (x > hi) return chan_maxs(n);
    int64_t t = static_cast<int64_t>(x);  // |x| <= 2^31 here
    if (t > INT32_MAX) t = INT32_MAX;
    return chan_signed_to_signed(static_cast<int32_t>(t), n);
}
inline uint32_t chan_half_to_unsigned(uint16_t x, unsigned n) {
    if (x & 0x8000u) return 0;
    return chan_float_to_unsigned(util_float_from_half(x), n);
}
inline int32_t chan_half_to_signed(uint16_t x, unsigned n) { return chan_float_to_signed(util_float_from_half(x), n); }
