// The compressed-format catalogue: GL enums of the compressed rows, the formats a context
// advertises, block addressing, the texel-fetch selector and image decompression; and the
// signatures every codec implements.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_pixel_packing;

// Decodes texel (i, j) of a 2-D compressed image whose block rows span row_length texels.
using compressed_fetch_func = void (*)(const uint8_t *data, int row_length, int i, int j, float out[4]);

// Converts a client image into the destination format slice by slice; false when out of
// memory or when the format cannot be stored.
using texstore_func = bool (*)(gl_context_record *ctx, unsigned dims, GLenum base_internal_format,
                               int32_t dst_format, int32_t dst_row_stride, uint8_t **dst_slices,
                               int width, int height, int depth, GLenum src_format, GLenum src_type,
                               const void *src, const gl_pixel_packing *packing);

int32_t _vorn_format_from_compressed_enum(GLenum e);
GLenum _vorn_compressed_format_to_glenum(gl_context_record *ctx, int32_t format);
GLenum _vorn_base_of_compressed_internal_format(GLenum e);
// The advertised compressed formats in their fixed order; with a null array only the count.
unsigned _vorn_enumerate_compressed_formats(const gl_context_record *ctx, GLenum *formats);
// The block holding texel (column, row); the offset is computed in 64 bits.
const uint8_t *_vorn_compressed_image_address(int column, int row, int image, int32_t format,
                                              int row_length, const uint8_t *image_start);
compressed_fetch_func _vorn_compressed_fetch_func_for(int32_t format);
// Writes width x height RGBA float texels, tightly packed.
void _vorn_decompress_image(int32_t format, int width, int height, const uint8_t *src, int src_row_stride,
                            float *dst);

// Per-family selectors (null for formats outside the family).
compressed_fetch_func _vorn_dxt_fetch_func_for(int32_t format);
compressed_fetch_func _vorn_rgtc_fetch_func_for(int32_t format);
compressed_fetch_func _vorn_etc_fetch_func_for(int32_t format);
compressed_fetch_func _vorn_fxt1_fetch_func_for(int32_t format);
compressed_fetch_func _vorn_bptc_fetch_func_for(int32_t format);
