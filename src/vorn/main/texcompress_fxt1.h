// FXT1: block decoding and the block encoders of the stores, over staged arrays.
#pragma once
#include <stdint.h>

// Decodes texel (i, j) of an image whose block rows span row_length texels into R, G, B, A.
void fxt1_decode_texel(const uint8_t *data, int row_length, int i, int j, uint8_t out[4]);

// Encodes width x height texels of comps (3 or 4) bytes, source rows src_row_stride apart,
// into FXT1 blocks, padding a partial block by repeating the image; block rows start
// dst_row_stride apart. When the padded copy cannot be made it records GL_OUT_OF_MEMORY
// on the current context and returns false with nothing written.
bool fxt1_encode_image(int width, int height, int comps, const uint8_t *src, int src_row_stride, uint8_t *dst,
                       int dst_row_stride);
// Fills new_width x new_height texels (tightly packed) by repeating the source both ways.
void _vorn_tile_image_to_size(int width, int height, int new_width, int new_height, int comps, const uint8_t *src,
                              int src_row_stride, uint8_t *dst);
