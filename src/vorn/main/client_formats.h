// Client format and type rules: element and pixel sizes, legality of a format and type pair
// per API (0 or the GL error to raise), the ES 3 internal-format table, the rebase table
// and the stored layout that describes client data.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;

int _vorn_gl_type_size(GLenum type);
int _vorn_gl_packed_type_size(GLenum type);
bool _vorn_gl_type_is_packed(GLenum type);
bool _vorn_gl_type_is_unsigned(GLenum type);
int _vorn_gl_format_component_count(GLenum format);
bool _vorn_gl_format_swizzle(GLenum format, uint8_t selectors[4]);
int _vorn_base_format_map_index(GLenum base);
int _vorn_gl_bytes_per_pixel(GLenum format, GLenum type);
int _vorn_vertex_attrib_byte_size(int size, GLenum type);

// One row of the rebase table: its index, then the selectors that build R, G, B, A (and two
// constant slots) from the format's components, then the RGBA channel feeding each component.
struct vorn_rebase_row {
    uint8_t index;
    uint8_t to_rgba[6];
    uint8_t from_rgba[6];
};
extern const vorn_rebase_row vorn_rebase_table[13];
void _vorn_compute_component_mapping(GLenum in_base, GLenum out_base, uint8_t map[6]);

GLenum _vorn_check_format_and_type(const gl_context_record *ctx, GLenum format, GLenum type);
GLenum _vorn_check_es_format_and_type(const gl_context_record *ctx, GLenum format, GLenum type,
                                      unsigned dimensions);
GLenum _vorn_es3_effective_internal_format(GLenum format, GLenum type);
GLenum _vorn_check_es3_format_type_internalformat(const gl_context_record *ctx, GLenum format,
                                                  GLenum type, GLenum internal_format);
// A vorn_format_id, or a vorn_packed_array_format (negative) for plain element types.
int32_t _vorn_format_for_gl_format_and_type(GLenum format, GLenum type);
