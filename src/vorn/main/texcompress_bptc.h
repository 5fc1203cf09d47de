// BPTC (BC7 and BC6H): per-texel decoding and the fixed-mode block encoders of the stores.
#pragma once
#include <stdint.h>

#include <array>

// Texel t (x + 4y) of one 16-byte block.
void bc7_decode_texel(const uint8_t *block, uint8_t out[4], int t);
void bc6h_decode_texel(const uint8_t *block, float out[4], int t, bool is_signed);

// Encode a width x height image (BC7 from R, G, B, A bytes; BC6H from R, G, B floats) with
// source rows src_row_stride bytes apart into block rows dst_row_stride bytes apart.
void bc7_encode_image(int width, int height, const uint8_t *src, int src_row_stride, uint8_t *dst, int dst_row_stride);
void bc6h_encode_image(int width, int height, const float *src, int src_row_stride, uint8_t *dst, int dst_row_stride,
                       bool is_signed);

// The shared partition and anchor tables (exposed for their consistency test).
// Partition words hold the subset of texel t in bits 2t and 2t + 1.
extern const std::array<uint32_t, 64> bptc_partition_table2;
extern const std::array<uint32_t, 64> bptc_partition_table3;
extern const uint8_t bptc_anchor_table2[64];
extern const uint8_t bptc_anchor_table3_1[64];
extern const uint8_t bptc_anchor_table3_2[64];
