// Conversion between 32-bit floats and 16-bit half floats (IEEE binary16).
//
// Pure bit arithmetic, so the results do not depend on flush-to-zero or denormals-are-zero
// settings. Rounding is to nearest with ties to even, as the system's floating-point mode
// always is. NaNs come out with a fixed payload of 1 and the input's sign.
#pragma once
#include <stdint.h>

#include <bit>

namespace util_half_detail {
// v / 2^shift rounded to nearest, ties to even; shift in 1..63.
constexpr uint32_t shift_round_even(uint64_t v, uint32_t shift) {
    uint64_t q = v >> shift;
    uint64_t rest = v & ((uint64_t(1) << shift) - 1);
    uint64_t half = uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    return static_cast<uint32_t>(q);
}
}  // namespace util_half_detail

constexpr uint16_t util_half_from_float(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t biased = (bits >> 23) & 0xFFu;
    const uint32_t mant = bits & 0x7FFFFFu;
    if (biased == 0) return static_cast<uint16_t>(sign);  // zero or a float denormal
    if (biased == 255) return static_cast<uint16_t>(sign | (mant != 0 ? 0x7C01u : 0x7C00u));
    const int32_t e = static_cast<int32_t>(biased) - 127;
    uint32_t exponent, mantissa;
    if (e < -14) {
        // |x| x 2^24 = (1.m) x 2^(e + 24) = (2^23 + m) x 2^(e + 1), with e + 1 < -13.
        const uint32_t shift = static_cast<uint32_t>(-(e + 1));
        exponent = 0;
        mantissa = shift > 25 ? 0 : util_half_detail::shift_round_even(0x800000u | mant, shift);
    } else if (e > 15) {
        return static_cast<uint16_t>(sign | 0x7C00u);
    } else {
        exponent = static_cast<uint32_t>(e + 15);
        mantissa = util_half_detail::shift_round_even(mant, 13);
    }
    if (mantissa == 1024) {  // rounded up into the next binade (infinity from exponent 30)
        mantissa = 0;
        ++exponent;
    }
    return static_cast<uint16_t>(sign | (exponent << 10) | mantissa);
}

constexpr float util_float_from_half(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    const uint32_t e = (h >> 10) & 0x1Fu;
    const uint32_t m = h & 0x3FFu;
    uint32_t bits;
    if (e == 0) {
        if (m == 0) {
            bits = sign;
        } else {
            // m x 2^-24 = 1.f x 2^(p - 24), p being the position of m's top bit: exact, normal.
            const uint32_t p = static_cast<uint32_t>(std::bit_width(m)) - 1;
            bits = sign | ((p + 103) << 23) | ((m << (23 - p)) & 0x7FFFFFu);
        }
    } else if (e == 31) {
        bits = sign | 0x7F800000u | (m != 0 ? 1u : 0u);
    } else {
        bits = sign | ((e + 112) << 23) | (m << 13);
    }
    return std::bit_cast<float>(bits);
}
