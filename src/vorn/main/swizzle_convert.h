// Conversion of runs of pixels held as tightly packed channel arrays from one element type
// to another, reordering, dropping, duplicating or adding channels through a four-entry
// swizzle (0-3 a source channel, 4 zero, 5 one, 6 none), under the normalized or the integer
// rules of the channel conversions.
#pragma once
#include <stdint.h>

// Element type codes (the low four bits of an array-format code).
enum vorn_array_type : int32_t {
    VORN_ARRAY_UBYTE = 0,
    VORN_ARRAY_USHORT = 1,
    VORN_ARRAY_UINT = 2,
    VORN_ARRAY_BYTE = 4,
    VORN_ARRAY_SHORT = 5,
    VORN_ARRAY_INT = 6,
    VORN_ARRAY_HALF = 13,
    VORN_ARRAY_FLOAT = 14,
};

// Channel counts are 1 to 4; a count of 0 or less converts nothing. Works in place when both
// sides have the same element size and channel count.
void _vorn_convert_and_swizzle_channels(void *dst, int32_t dst_type, int32_t dst_channels, const void *src,
                                        int32_t src_type, int32_t src_channels, const uint8_t swizzle[4],
                                        bool normalized, int32_t count);
// Copies the bytes and answers true when the types and channel counts match and the swizzle
// keeps every channel in place (6 counts as in place); otherwise touches nothing.
bool _vorn_swizzle_copy_is_plain(void *dst, int32_t dst_type, int32_t dst_channels, const void *src,
                                 int32_t src_type, int32_t src_channels, const uint8_t swizzle[4],
                                 bool normalized, int32_t count);

// One routine per destination element type.
#define VORN_SWIZZLE_CONVERT_ARGS                                                                  \
    void *dst, int32_t dst_channels, const void *src, int32_t src_type, int32_t src_channels, \
        const uint8_t swizzle[4], bool normalized, int32_t count
void swizzle_convert_to_ubyte(VORN_SWIZZLE_CONVERT_ARGS);
void swizzle_convert_to_byte(VORN_SWIZZLE_CONVERT_ARGS);
void swizzle_convert_to_ushort(VORN_SWIZZLE_CONVERT_ARGS);
void swizzle_convert_to_short(VORN_SWIZZLE_CONVERT_ARGS);
void swizzle_convert_to_uint(VORN_SWIZZLE_CONVERT_ARGS);
void swizzle_convert_to_int(VORN_SWIZZLE_CONVERT_ARGS);
void swizzle_convert_to_half(VORN_SWIZZLE_CONVERT_ARGS);
void swizzle_convert_to_float(VORN_SWIZZLE_CONVERT_ARGS);
