// Rounding, the text checksum and decimal text to number without the locale.
#include "util/numeric.h"

#include <math.h>
#include <string.h>

#include <charconv>
#include <limits>

int32_t util_round_nearest_even(float value) {
    float r = nearbyintf(value);  // the current rounding mode: always to nearest, ties to even
    if (r != r) return 0;
    if (r >= 2147483648.0f) return INT32_MAX;
    if (r < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(r);
}

uint32_t util_text_checksum(const char *text) {
    uint32_t sum = 1, i = 1;
    for (const char *p = text; *p != '\0'; ++p, ++i)
        sum += (i % 100u) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    return sum + i;
}

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a decimal text whose value fell outside the double range: whether its magnitude is at
// least 1 (an overflow) rather than below the smallest denormal (an underflow).
bool magnitude_at_least_one(const char *p, const char *end) {
    int64_t position = 0;  // power of ten of the leading significant digit
    bool found = false;
    int64_t int_digits = 0;
    const char *q = p;
    for (; q < end && is_digit(*q); ++q) {
        if (!found && *q != '0') {
            found = true;
            int_digits = 0;
        }
        if (found) ++int_digits;
    }
    if (found) position = int_digits - 1;
    if (q < end && *q == '.') {
        ++q;
        for (int64_t k = 1; q < end && is_digit(*q); ++q, ++k)
            if (!found && *q != '0') {
                found = true;
                position = -k;
            }
    }
    if (!found) return false;
    int64_t exponent = 0;
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        bool negative = false;
        if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
        for (; q < end && is_digit(*q); ++q)
            if (exponent < 1000000000) exponent = exponent * 10 + (*q - '0');
        if (negative) exponent = -exponent;
    }
    return position + exponent >= 0;
}

}  // namespace

double util_parse_double(const char *text) {
    // std::from_chars never consults the locale; the sign and leading white space are
    // handled here as strtod would.
    const char *p = text;
    while (is_c_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '+' || *p == '-') return 0.0;
    const char *end = p + strlen(p);
    double value = 0.0;
    std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        value = magnitude_at_least_one(p, r.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (r.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

float util_parse_float(const char *text) {
    double d = util_parse_double(text);
    // Beyond the midpoint between the largest float and 2^128 the nearest float is infinity.
    constexpr double limit = 0x1.ffffffp127;  // 2^128 - 2^103
    if (d >= limit) return std::numeric_limits<float>::infinity();
    if (d <= -limit) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}
