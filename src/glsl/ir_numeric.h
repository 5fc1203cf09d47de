// Defined conversions and integer arithmetic for constant values: what the processor's
// conversions give, without the language's undefined behaviour for out-of-range values.
#pragma once
#include <stdint.h>

// Truncation toward zero; NaN and values outside the int range give INT32_MIN.
inline int32_t ir_double_to_int_trunc(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(x);
}
inline int32_t ir_float_to_int_trunc(float x) { return ir_double_to_int_trunc(static_cast<double>(x)); }

// Truncation toward zero to a 64-bit integer (INT64_MIN for NaN and out-of-range values), of
// which the low 32 bits are kept: -1.0 gives 0xFFFFFFFF.
inline uint32_t ir_double_to_uint_via_int64(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}
inline uint32_t ir_float_to_uint_via_int64(float x) {
    return ir_double_to_uint_via_int64(static_cast<double>(x));
}

// 32-bit wrap-around arithmetic on the bit patterns.
inline int32_t ir_wrap_int(uint32_t bits) { return static_cast<int32_t>(bits); }
inline int32_t ir_add_wrap(int32_t a, int32_t b) { return ir_wrap_int(uint32_t(a) + uint32_t(b)); }
inline int32_t ir_sub_wrap(int32_t a, int32_t b) { return ir_wrap_int(uint32_t(a) - uint32_t(b)); }
inline int32_t ir_mul_wrap(int32_t a, int32_t b) { return ir_wrap_int(uint32_t(a) * uint32_t(b)); }
inline int32_t ir_neg_wrap(int32_t a) { return ir_wrap_int(0u - uint32_t(a)); }

// Division and remainder: 0 for a zero divisor; INT_MIN / -1 wraps to INT_MIN, remainder 0.
inline int32_t ir_div_int(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return ir_neg_wrap(a);
    return a / b;
}
inline int32_t ir_mod_int(int32_t a, int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}
inline uint32_t ir_div_uint(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }
inline uint32_t ir_mod_uint(uint32_t a, uint32_t b) { return b == 0 ? 0 : a % b; }

// Shifts by the count modulo 32; right shifts of int are arithmetic.
inline uint32_t ir_shl(uint32_t a, uint32_t count) { return a << (count & 31u); }
inline uint32_t ir_shr_uint(uint32_t a, uint32_t count) { return a >> (count & 31u); }
inline int32_t ir_shr_int(int32_t a, uint32_t count) {
    const uint32_t c = count & 31u;
    const uint32_t bits = uint32_t(a) >> c;
    // Fill the vacated high bits with the sign.
    return ir_wrap_int(a < 0 && c != 0 ? bits | ~(0xFFFFFFFFu >> c) : bits);
}
