// Rounding, the text checksum and locale-independent decimal text to number.
#pragma once
#include <stdint.h>

// The nearest integer, ties to even (2.5 gives 2, 3.5 gives 4). NaN gives 0; values beyond
// the 32-bit range give the nearest end of it.
int32_t util_round_nearest_even(float value);

// sum = 1; for each byte c (as a signed 8-bit value) at 1-based position i: sum += (i mod
// 100) x c; the result is sum + i after the last byte. Wraps in 32 bits.
uint32_t util_text_checksum(const char *text);

// The decimal floating-point number at the start of the text; a suffix after the digits
// ("f", "lf") is ignored; 0 when there is no number. The decimal separator is always '.',
// whatever locale the application set. Overflow gives infinity.
double util_parse_double(const char *text);
// Parsed as a double, then rounded to the nearest float (infinity beyond the float range).
float util_parse_float(const char *text);
