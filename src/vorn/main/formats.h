// The GL-side format table (one vorn_format_desc row per vorn_format_id) and its queries,
// the self-describing array-format codes, image sizes and the array-format lookup.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/main/format_ids.h"

#ifndef GL_YCBCR_VORN
#define GL_YCBCR_VORN 0x8757
#endif

// Layout classes of the rows.
enum vorn_format_layout : uint32_t {
    VORN_FORMAT_LAYOUT_ARRAY = 0,
    VORN_FORMAT_LAYOUT_PACKED = 1,
    VORN_FORMAT_LAYOUT_S3TC = 2,
    VORN_FORMAT_LAYOUT_RGTC = 3,  // also the LATC rows
    VORN_FORMAT_LAYOUT_FXT1 = 4,
    VORN_FORMAT_LAYOUT_ETC1 = 5,
    VORN_FORMAT_LAYOUT_ETC2 = 6,  // also the EAC rows
    VORN_FORMAT_LAYOUT_BPTC = 7,
    VORN_FORMAT_LAYOUT_OTHER = 8,
};

// Swizzle selectors: 0-3 a stored component, then zero, one, and "no such channel".
enum : uint8_t { VORN_SWIZZLE_ZERO = 4, VORN_SWIZZLE_ONE = 5, VORN_SWIZZLE_NONE = 6 };

struct vorn_format_desc {
    int32_t code;
    const char *name;
    uint32_t layout;
    GLenum base_format;
    GLenum data_type;
    uint8_t red_bits, green_bits, blue_bits, alpha_bits;
    uint8_t luminance_bits, intensity_bits, depth_bits, stencil_bits;
    uint8_t block_width, block_height;
    uint8_t bytes_per_block;
    uint8_t swizzle[4];
    uint32_t array_format;
};

inline constexpr vorn_format_desc vorn_format_table[VORN_FORMAT_COUNT] = {
#include "vorn/main/format_table.inc"
};

// A code outside the table answers the NONE row: nothing reads past the table.
constexpr const vorn_format_desc *_vorn_format_desc_of(int32_t id) {
    return &vorn_format_table[static_cast<uint32_t>(id) < VORN_FORMAT_COUNT ? id : 0];
}
constexpr const char *_vorn_format_name_of(int32_t id) { return _vorn_format_desc_of(id)->name; }
constexpr uint32_t _vorn_format_layout_of(int32_t id) { return _vorn_format_desc_of(id)->layout; }
constexpr GLenum _vorn_format_datatype_of(int32_t id) { return _vorn_format_desc_of(id)->data_type; }
constexpr uint32_t _vorn_format_block_bytes(int32_t id) { return _vorn_format_desc_of(id)->bytes_per_block; }
constexpr void _vorn_format_block_size(int32_t id, int *width, int *height) {
    *width = _vorn_format_desc_of(id)->block_width;
    *height = _vorn_format_desc_of(id)->block_height;
}
constexpr void _vorn_format_swizzle_of(int32_t id, uint8_t selectors[4]) {
    for (int i = 0; i < 4; ++i) selectors[i] = _vorn_format_desc_of(id)->swizzle[i];
}
constexpr uint32_t _vorn_format_array_format_of(int32_t id) { return _vorn_format_desc_of(id)->array_format; }

constexpr bool _vorn_format_is_block_compressed(int32_t id) {
    return _vorn_format_desc_of(id)->block_width > 1 || _vorn_format_desc_of(id)->block_height > 1;
}
constexpr bool _vorn_format_is_combined_depth_stencil(int32_t id) {
    return _vorn_format_desc_of(id)->base_format == GL_DEPTH_STENCIL;
}
constexpr bool _vorn_format_is_color_base(int32_t id) {
    const GLenum b = _vorn_format_desc_of(id)->base_format;
    return b != GL_STENCIL_INDEX && b != GL_DEPTH_COMPONENT && b != GL_DEPTH_STENCIL;
}
constexpr bool _vorn_format_datatype_is_integer(int32_t id) {
    const GLenum t = _vorn_format_datatype_of(id);
    return t == GL_INT || t == GL_UNSIGNED_INT;
}
constexpr bool _vorn_format_is_integer_color(int32_t id) {
    return _vorn_format_datatype_is_integer(id) && _vorn_format_is_color_base(id);
}
constexpr bool _vorn_format_is_signed(int32_t id) {
    if (id == VORN_FORMAT_R9G9B9E5_FLOAT || id == VORN_FORMAT_R11G11B10_FLOAT) return false;
    const GLenum t = _vorn_format_datatype_of(id);
    return t == GL_SIGNED_NORMALIZED || t == GL_INT || t == GL_FLOAT;
}
// Among the table's data types only GL_UNSIGNED_INT is an unsigned GL type.
constexpr bool _vorn_format_datatype_is_unsigned(int32_t id) {
    return _vorn_format_datatype_of(id) == GL_UNSIGNED_INT;
}
constexpr bool _vorn_format_is_etc2_family(int32_t id) {
    return id >= VORN_FORMAT_ETC2_RGB8 && id <= VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1;
}

int _vorn_format_component_count(int32_t id);
int _vorn_format_max_channel_bits(int32_t id);
bool _vorn_format_feeds_color_channel(int32_t id, int channel);
int _vorn_get_format_bits(int32_t id, GLenum pname);
// A negative code is an array-format code; others are table rows.
GLenum _vorn_format_base_format_of(int32_t code);
GLenum _vorn_format_color_encoding(int32_t id);
int32_t _vorn_srgb_format_to_linear(int32_t id);
int32_t _vorn_compressed_format_to_plain(int32_t id);

// Image sizes; block-compressed rows count partial blocks as whole ones. The 32-bit form
// saturates at UINT32_MAX; allocations use the 64-bit form.
uint32_t _vorn_image_byte_size(int32_t id, int width, int height, int depth);
uint64_t _vorn_image_byte_size64(int32_t id, int width, int height, int depth);
uint32_t _vorn_format_row_bytes(int32_t id, int width);

void _vorn_format_to_type_and_comps(int32_t id, GLenum *type, int *components);
bool _vorn_format_matches_gl_format_type(int32_t id, GLenum format, GLenum type, bool swap_bytes);

// First row, in code order, whose array format is the code; VORN_FORMAT_NONE when none.
int32_t _vorn_format_for_array_format(uint32_t array_code);

// vorn_packed_array_format: element size code (bits 0-1), signed (2), float (3),
// normalized (4), channel count (5-7), R G B A selectors (3 bits each from bit 8), bit 31 set.
constexpr uint32_t VORN_ARRAY_FORMAT_BIT = 0x80000000u;
constexpr bool _vorn_is_packed_array_format(uint32_t code) { return (code & VORN_ARRAY_FORMAT_BIT) != 0; }
constexpr int _vorn_array_format_channel_count(uint32_t code) { return static_cast<int>((code >> 5) & 7); }
constexpr void _vorn_array_format_swizzle(uint32_t code, uint8_t selectors[4]) {
    for (int i = 0; i < 4; ++i) selectors[i] = static_cast<uint8_t>((code >> (8 + 3 * i)) & 7);
}
constexpr void _vorn_array_format_set_swizzle(uint32_t *code, int x, int y, int z, int w) {
    *code = (*code & ~0xFFF00u) | (uint32_t(x) & 7) << 8 | (uint32_t(y) & 7) << 11 |
            (uint32_t(z) & 7) << 14 | (uint32_t(w) & 7) << 17;
}
// Builds an array-format code: bytes 1, 2 or 4.
constexpr uint32_t vorn_array_format(int bytes, bool is_signed, bool is_float, bool normalized,
                                     int channels, const uint8_t swizzle[4]) {
    const uint32_t size = bytes == 1 ? 0u : bytes == 2 ? 1u : 2u;
    uint32_t code = VORN_ARRAY_FORMAT_BIT | size | (is_signed ? 4u : 0u) | (is_float ? 8u : 0u) |
                    (normalized ? 16u : 0u) | (uint32_t(channels) & 7) << 5;
    _vorn_array_format_set_swizzle(&code, swizzle[0], swizzle[1], swizzle[2], swizzle[3]);
    return code;
}
GLenum _vorn_array_format_base_format(uint32_t code);
uint32_t _vorn_array_format_reverse_channels(uint32_t code);
