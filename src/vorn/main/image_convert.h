// The image converter: a rectangle from one pixel format to another, row by row, with a row
// stride per side and an optional rebase swizzle. A format argument is a vorn_format_id (0 and
// up) or a vorn_packed_array_format (negative: bit 31 set) describing plain channel arrays.
// Also the accessors of the array-format code, swizzle inversion and composition, and the
// rebase swizzle of a GL base format.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/main/formats.h"

constexpr int32_t _vorn_array_format_datatype(uint32_t code) { return static_cast<int32_t>(code & 0xF); }
constexpr int32_t _vorn_array_datatype_size(int32_t type) { return 1 << (static_cast<uint32_t>(type) & 3); }
constexpr int32_t _vorn_array_format_type_size(uint32_t code) { return _vorn_array_datatype_size(_vorn_array_format_datatype(code)); }
constexpr bool _vorn_array_format_is_signed(uint32_t code) { return (code & 0x4) != 0; }
constexpr bool _vorn_array_format_is_float(uint32_t code) { return (code & 0x8) != 0; }
constexpr bool _vorn_array_format_is_normalized(uint32_t code) { return (code & 0x10) != 0; }
constexpr bool _vorn_format_is_array_format(uint32_t code) { return _vorn_is_packed_array_format(code); }

// out[e] = the first of R, G, B, A whose selector names element e, or 6 when none does.
void _vorn_invert_swizzle(uint8_t out[4], const uint8_t in[4]);
// out[i] = first[second[i]] (through middle when given); selectors above 3 pass unchanged.
void _vorn_compose_swizzles(const uint8_t first[4], const uint8_t second[4], const uint8_t *middle, uint8_t out[4]);
// Which RGBA channel survives a round trip through the base format (4 zero, 5 one); true
// when that differs from 0 1 2 3.
bool _vorn_rebase_swizzle_for_base_format(GLenum base_format, uint8_t map[4]);
// Whether a stored format reads as a plain array of channels, and which.
bool _vorn_format_to_array_format(int32_t format, GLenum *datatype, int32_t *components, uint8_t swizzle[4],
                                  bool *normalized);

// Converts width x height pixels. rebase_swizzle is null or, per result channel, the RGBA
// channel of the source that supplies it (4 zero, 5 one). Returns false, having written
// nothing, only when the temporary image of the intermediate paths cannot be allocated.
bool _vorn_convert_image_format(void *dst, int32_t dst_format, int64_t dst_stride, const void *src,
                                int32_t src_format, int64_t src_stride, size_t width, size_t height,
                                const uint8_t *rebase_swizzle);
