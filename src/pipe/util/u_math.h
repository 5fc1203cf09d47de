// The process-wide base-2 logarithm table read by texture sampling.
#pragma once
#include <stdint.h>
#include <string.h>

inline constexpr uint32_t util_log2_table_size = 65537;
// Entry i = log2(1 + i / 65536), computed in double precision.
extern float util_log2_table[util_log2_table_size];

// Fills the table once per process; later calls return at once.
void util_init_math_tables();
// The name the rasterizer and the interpreter know it by.
inline void util_fill_log2_table() {
    util_init_math_tables();
}

// log2(x) for a positive finite float: exponent plus the table entry of the mantissa.
inline float util_log2_lookup(float x) {
    uint32_t bits;
    memcpy(&bits, &x, 4);
    int32_t e = static_cast<int32_t>((bits >> 23) & 255u);
    uint32_t m = bits & 0x7FFFFFu;
    return static_cast<float>(e - 127) + util_log2_table[(m + 64) >> 7];
}

// floorf, inline: the largest integral float not above x, x itself for NaN, infinities and
// every magnitude from 2^23 on (all integral), zeros keeping their sign (floor(-0) is -0,
// floor(0.5) is +0, floor(-0.5) is -1). The C runtime's floorf is a call, and on the Windows
// build a widening to double and a bit-by-bit double floor, in scalar texture paths per lane.
// With denormals read as zero it gives the zero of x's sign, as the rounding instruction does.
inline float util_floorf(float x) {
    if (!(__builtin_fabsf(x) < 8388608.0f)) return x;
    const float t = static_cast<float>(static_cast<int32_t>(x));  // exact below 2^23
    return __builtin_copysignf(t > x ? t - 1.0f : t, x);
}

// The floating-point mode word: MXCSR, bit 15 flush-to-zero, bit 6 denormals-are-zero.
constexpr uint32_t UTIL_FP_MODE_FLUSH_TO_ZERO = 1u << 15;
constexpr uint32_t UTIL_FP_MODE_DENORMALS_ARE_ZERO = 1u << 6;
// The current mode when the processor description reports SSE, else 0.
uint32_t util_fp_mode_read();
// With SSE: sets flush-to-zero (and denormals-are-zero where supported), loads and returns
// the new mode; without SSE returns the mode unchanged and touches nothing.
uint32_t util_fp_mode_flush_denormals(uint32_t mode);
// Loads the mode when the processor reports SSE.
void util_fp_mode_write(uint32_t mode);

// Runs a scope with denormals flushed and puts the caller's mode back at its end.
class util_fp_flush_scope {
public:
    util_fp_flush_scope() : saved_(util_fp_mode_read()) { util_fp_mode_flush_denormals(saved_); }
    ~util_fp_flush_scope() { util_fp_mode_write(saved_); }
    util_fp_flush_scope(const util_fp_flush_scope &) = delete;
    util_fp_flush_scope &operator=(const util_fp_flush_scope &) = delete;

private:
    uint32_t saved_;
};
