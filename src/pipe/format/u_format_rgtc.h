// The RGTC one-channel block codec, shared by the RGTC and LATC formats and the GL side.
#pragma once
#include <stdint.h>

// Decodes texel (x, y) of an image whose rows are row_width texels wide (0: one row of
// blocks); blocks_per_texel is 2 when two channel blocks interleave.
void util_rgtc_fetch_texel_u8(unsigned row_width, const uint8_t *data, unsigned x, unsigned y,
                              uint8_t *out, unsigned blocks_per_texel);
void util_rgtc_fetch_texel_s8(unsigned row_width, const uint8_t *data, unsigned x, unsigned y,
                              int8_t *out, unsigned blocks_per_texel);
// The value of texel (x, y) in the endpoints' units (0 to 255, or -128 to 127 when signed),
// its interpolation unrounded.
float util_rgtc_fetch_texel_exact(unsigned row_width, const uint8_t *data, unsigned x, unsigned y, bool is_signed,
                                  unsigned blocks_per_texel);
// Encodes the first h rows and w columns (1 to 4 each) of a 4x4 texel array into 8 bytes.
void util_rgtc_encode_block_u8(uint8_t *dst, const uint8_t texels[16], unsigned w, unsigned h);
void util_rgtc_encode_block_s8(uint8_t *dst, const int8_t texels[16], unsigned w, unsigned h);
