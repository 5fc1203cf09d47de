// ETC1: the block decoder and the slots of PIPE_FORMAT_ETC1_RGB8 (read-only format).
#include "pipe/format/u_format_etc1.h"

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_special.h"

namespace {

// Rows in the order of the 2-bit texel index: small positive, large positive, small
// negative, large negative.
constexpr int etc1_intensity_modifiers[8][4] = {
    {2, 8, -2, -8}, {5, 17, -5, -17}, {9, 29, -9, -29}, {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};
// Indexed by the low three bits of a colour byte read as two's complement: 3 gives 3, 4 gives -4
// and 7 gives -1.
constexpr int etc1_color_delta[8] = {0, 1, 2, 3, -4, -3, -2, -1};

}  // namespace

// Reads all 8 bytes of src: one byte per colour channel for both halves, one byte of table numbers
// and flags, four of texel indices. The modifier pointers refer to the static table, so they
// outlive the block.
void etc1_decode_block_header(etc1_decoded_block *b, const uint8_t *src) {
    const bool diff = (src[3] & 2) != 0;
    for (int c = 0; c < 3; ++c) {
        const uint8_t v = src[c];
        if (diff) {
            // Five bits widen to eight by repeating their top three. With v = 0x85 the first base
            // is 16 -> 132; the delta field 5 means -3, so the second is 13 -> 107.
            b->base_color[0][c] = static_cast<uint8_t>((v & 0xF8) | (v >> 5));
            const uint8_t d = static_cast<uint8_t>((v >> 3) + etc1_color_delta[v & 7]);
            b->base_color[1][c] = static_cast<uint8_t>(((d << 3) & 0xFF) | (d >> 2));
        } else {
            // Each nibble is one base, doubled to fill the byte: 0x3C gives 0x33 and 0xCC.
            b->base_color[0][c] = static_cast<uint8_t>((v & 0xF0) | (v >> 4));
            b->base_color[1][c] = static_cast<uint8_t>(((v & 0x0F) << 4) | (v & 0x0F));
        }
    }
    b->modifiers[0] = etc1_intensity_modifiers[src[3] >> 5];
    b->modifiers[1] = etc1_intensity_modifiers[(src[3] >> 2) & 7];
    b->flipped = (src[3] & 1) != 0;
    // Assembled most significant byte first by shifts, so the result does not depend on the host's
    // byte order.
    b->pixel_indices = uint32_t(src[4]) << 24 | uint32_t(src[5]) << 16 | uint32_t(src[6]) << 8 | src[7];
}

// x and y are positions inside the block and must be 0 to 3; larger values would shift past the
// index word.
void etc1_texel_rgb(const etc1_decoded_block *b, unsigned x, unsigned y, uint8_t rgb[3]) {
    // A flipped block is split into top and bottom halves, any other into left and right.
    const unsigned half = b->flipped ? (y >= 2) : (x >= 2);
    // Texels are numbered down the columns. For x = 1, y = 2 the bit is 6, so the index takes its
    // high bit from bit 22 and its low bit from bit 6.
    const unsigned bit = 4 * x + y;
    const unsigned index = ((b->pixel_indices >> (bit + 16)) & 1) * 2 + ((b->pixel_indices >> bit) & 1);
    const int m = b->modifiers[half][index];
    for (int c = 0; c < 3; ++c) {
        const int v = b->base_color[half][c] + m;
        rgb[c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

namespace {

// Decodes each block once and writes the texels that lie inside the rectangle.
template <typename W, typename Store>
void etc1_walk(W *dst, unsigned ds, const uint8_t *src, unsigned ss, unsigned w, unsigned h, Store store) {
    // ss is the stride of a row of blocks, so src advances once for every four pixel rows.
    for (unsigned y = 0; y < h; y += 4, src += ss) {
        for (unsigned x = 0; x < w; x += 4) {
            etc1_decoded_block b;
            etc1_decode_block_header(&b, src + (x / 4) * 8);
            for (unsigned j = 0; j < 4 && y + j < h; ++j)
                for (unsigned i = 0; i < 4 && x + i < w; ++i) {
                    // ds counts bytes, so for float rows it is divided by 4 before it is added to
                    // a float pointer.
                    W *row = sizeof(W) == 1 ? dst + (y + j) * ds : dst + (y + j) * (ds / 4);
                    uint8_t rgb[3];
                    etc1_texel_rgb(&b, i, j, rgb);
                    store(row + 4 * (x + i), rgb);
                }
        }
    }
}

}  // namespace

void etc1_unpack_rgba8_rows(uint8_t *dst, unsigned ds, const uint8_t *src, unsigned ss,
                            unsigned w, unsigned h) {
    etc1_walk(dst, ds, src, ss, w, h, [](uint8_t *o, const uint8_t *rgb) {
        o[0] = rgb[0];
        o[1] = rgb[1];
        o[2] = rgb[2];
        o[3] = 255;
    });
}

void util_etc1_ops::unpack_rgba_8unorm(uint8_t *dst, unsigned ds, const uint8_t *src, unsigned ss,
                                       unsigned w, unsigned h) {
    etc1_unpack_rgba8_rows(dst, ds, src, ss, w, h);
}
void util_etc1_ops::pack_rgba_8unorm(uint8_t *, unsigned, const uint8_t *, unsigned, unsigned, unsigned) {}
void util_etc1_ops::fetch_rgba_8unorm(uint8_t *, const uint8_t *, unsigned, unsigned) {}
// Clipped to the rectangle like the 8-bit unpack, so that the caller's memory past the
// rectangle is never written.
void util_etc1_ops::unpack_rgba_float(float *dst, unsigned ds, const uint8_t *src, unsigned ss,
                                      unsigned w, unsigned h) {
    etc1_walk(dst, ds, src, ss, w, h, [](float *o, const uint8_t *rgb) {
        for (int c = 0; c < 3; ++c) o[c] = util_unorm8_to_float(rgb[c]);
        o[3] = 1.0f;
    });
}
void util_etc1_ops::pack_rgba_float(uint8_t *, unsigned, const float *, unsigned, unsigned, unsigned) {}
// src must point at the block that holds the texel; i and j then only choose the position in it,
// so image coordinates work as well as block ones.
void util_etc1_ops::fetch_rgba_float(float *dst, const uint8_t *src, unsigned i, unsigned j) {
    etc1_decoded_block b;
    etc1_decode_block_header(&b, src);
    uint8_t rgb[3];
    etc1_texel_rgb(&b, i & 3, j & 3, rgb);
    for (int c = 0; c < 3; ++c) dst[c] = util_unorm8_to_float(rgb[c]);
    dst[3] = 1.0f;
}
