// Bit scans and bit counts.
#pragma once
#include <stdint.h>

#include <bit>

// 1-based position of the lowest set bit (1 for bit 0, 32 for bit 31); 0 for 0.
constexpr int util_first_set_bit(uint32_t value) {
    return value == 0 ? 0 : std::countr_zero(value) + 1;
}
// The same over 64 bits (up to 64); 0 for 0.
constexpr int util_first_set_bit64(uint64_t value) {
    return value == 0 ? 0 : std::countr_zero(value) + 1;
}
constexpr uint32_t util_count_bits(uint32_t value) {
    return static_cast<uint32_t>(std::popcount(value));
}
constexpr uint32_t util_count_bits64(uint64_t value) {
    return static_cast<uint32_t>(std::popcount(value));
}
