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
