// ETC1 block decoder.
#pragma once
#include <stdint.h>

// Holds one parsed 8-byte block: the header decoder fills it once, then the texel reader can pick
// out its 16 colours, as the row unpack does for whole images.
struct etc1_decoded_block {
    uint32_t pixel_indices;
    bool flipped;
    const int *modifiers[2];  // one row of etc1_intensity_modifiers per half
    uint8_t base_color[2][3];
};

void etc1_decode_block_header(etc1_decoded_block *block, const uint8_t *src);
void etc1_texel_rgb(const etc1_decoded_block *block, unsigned x, unsigned y, uint8_t rgb[3]);
void etc1_unpack_rgba8_rows(uint8_t *dst, unsigned dst_stride, const uint8_t *src,
                            unsigned src_stride, unsigned width, unsigned height);
