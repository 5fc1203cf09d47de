// RGTC and LATC through the pipe's one-channel block codec: fetches spread the decoded
// channels over RGBA, and the block walks feed the encoder one 4x4 block at a time.
#include "vorn/main/texcompress_rgtc.h"

#include <stddef.h>

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_rgtc.h"
#include "vorn/main/format_conv.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"

namespace {

float U(uint8_t x) { return ubyte_div_255(x); }
// Both -128 and -127 decode to -1, and 0 stays exactly 0.
float S(int8_t x) { return x == -128 ? -1.0f : static_cast<float>(x) * 0.007874016f; }
// Maps the whole byte range evenly: -128 gives -255/255, 127 gives 255/255, and 0 gives 1/255
// instead of zero.
float W(int8_t x) { return (static_cast<float>(x) * 2.0f + 1.0f) * 0.003921569f; }

enum rgtc_kind { RGTC1, RGTC2, LATC1, LATC2 };

template <rgtc_kind K, bool is_signed>
void fetch_rgtc(const uint8_t *data, int row_length, int i, int j, float out[4]) {
    // The count also tells the block fetch how many 8-byte blocks each 4x4 tile holds; the second
    // channel's block follows the first, hence the data + 8 below.
    constexpr unsigned channels = K == RGTC2 || K == LATC2 ? 2 : 1;
    const unsigned rl = static_cast<unsigned>(row_length), x = static_cast<unsigned>(i), y = static_cast<unsigned>(j);
    float p, q = 0.0f;
    if constexpr (K == RGTC1 || K == RGTC2) {
        // Red and green are the decoded values unrounded: read back as 16-bit integers or
        // floats, the interpolated ones keep their fraction.
        const auto value = [&](const uint8_t *block) {
            const float v = util_rgtc_fetch_texel_exact(rl, block, x, y, is_signed, channels);
            // An interpolated value between -127 and -128 would fall below -1 after the division,
            // so it is pinned there.
            return is_signed ? (v <= -127.0f ? -1.0f : v / 127.0f) : v / 255.0f;
        };
        p = value(data);
        if constexpr (channels == 2) q = value(data + 8);
    } else if constexpr (is_signed) {
        int8_t a = 0, b = 0;
        util_rgtc_fetch_texel_s8(rl, data, x, y, &a, channels);
        if constexpr (channels == 2) util_rgtc_fetch_texel_s8(rl, data + 8, x, y, &b, channels);
        // Signed LATC1 uses the even mapping W, while LATC2 takes S for both luminance and alpha.
        // In the one-channel case b stays 0 and q is not read.
        p = K == LATC1 ? W(a) : S(a);
        q = S(b);
    } else {
        uint8_t a = 0, b = 0;
        util_rgtc_fetch_texel_u8(rl, data, x, y, &a, channels);
        if constexpr (channels == 2) util_rgtc_fetch_texel_u8(rl, data + 8, x, y, &b, channels);
        p = U(a);
        q = U(b);
    }
    // The second channel lands in green for RGTC2 but in alpha for LATC2; the channels a format
    // lacks read as 0, or as 1 for alpha.
    switch (K) {
    case RGTC1: out[0] = p; out[1] = out[2] = 0.0f; out[3] = 1.0f; break;
    case RGTC2: out[0] = p; out[1] = q; out[2] = 0.0f; out[3] = 1.0f; break;
    case LATC1: out[0] = out[1] = out[2] = p; out[3] = 1.0f; break;
    case LATC2: out[0] = out[1] = out[2] = p; out[3] = q; break;
    }
}

int8_t to_snorm8(float f) {
    const int32_t t = util_trunc_to_i32(static_cast<double>(f * 127.0f));
    if (f != f) return 0;
    return static_cast<int8_t>(t < -128 ? -128 : (t > 127 ? 127 : t));
}

// Walks the block grid; fill(buffer, x, y, cols, rows, channel) gathers one block.
template <typename T, typename Fill, typename Encode>
void walk(int channels, int width, int height, uint8_t *dst, int dst_row_stride, Fill fill, Encode encode) {
    // A partial block counts in full: width 5 with two channels needs 2 * 8 * 2 = 32 bytes.
    const int block_row = ((width + 3) / 4) * 8 * channels;
    // A stride below one block row would make block rows overlap: such rows are packed.
    const ptrdiff_t gap = dst_row_stride >= block_row ? dst_row_stride - block_row : 0;
    for (int y = 0; y < height; y += 4) {
        // Height 6 gives 4 rows at y = 0 and 2 at y = 4; the columns are cut at the right edge in
        // the same way.
        const int rows = y + 3 < height ? 4 : height - y;
        for (int x = 0; x < width; x += 4) {
            const int cols = x + 3 < width ? 4 : width - x;
            // The channels' blocks are written side by side for each tile, the layout that
            // fetch_rgtc reads.
            for (int c = 0; c < channels; ++c) {
                // Cells beyond the image edge stay zero, and the encoder gets cols and rows to
                // tell how many are real.
                T buffer[16] = {};
                fill(buffer, x, y, cols, rows, c);
                encode(dst, buffer, static_cast<unsigned>(cols), static_cast<unsigned>(rows));
                dst += 8;
            }
        }
        dst += gap;
    }
}

}  // namespace

namespace {
// Gathers one channel of each block from the tightly packed source, converted to T.
template <typename T, typename S, typename Convert, typename Encode>
void encode_image(int channels, int width, int height, const S *src, uint8_t *dst, int dst_row_stride,
                  Convert convert, Encode encode) {
    // The row pitch in buf is 4 even for a narrow edge block, so a texel keeps its place in the
    // tile. In src it is width texels of channels values each: with width 5 and two channels, the
    // second channel of texel (1, 2) is element (2 * 5 + 1) * 2 + 1 = 23.
    walk<T>(channels, width, height, dst, dst_row_stride,
            [&](T *buf, int x, int y, int cols, int rows, int c) {
                for (int r = 0; r < rows; ++r)
                    for (int k = 0; k < cols; ++k)
                        buf[4 * r + k] = convert(src[(static_cast<size_t>(y + r) * width + x + k) * channels + c]);
            },
            encode);
}
}  // namespace

void _vorn_rgtc_encode_unsigned(int channels, int width, int height, const uint8_t *src, uint8_t *dst,
                                int dst_row_stride) {
    encode_image<uint8_t>(channels, width, height, src, dst, dst_row_stride, [](uint8_t v) { return v; },
                          util_rgtc_encode_block_u8);
}

void _vorn_rgtc_encode_signed(int channels, int width, int height, const float *src, uint8_t *dst,
                              int dst_row_stride) {
    encode_image<int8_t>(channels, width, height, src, dst, dst_row_stride, to_snorm8, util_rgtc_encode_block_s8);
}

// Each format picks its own instantiation, so the kind and the sign are settled at compile time
// and not per texel. Formats outside the two families return null, which the caller has to check.
compressed_fetch_func _vorn_rgtc_fetch_func_for(int32_t format) {
    switch (format) {
    case VORN_FORMAT_R_RGTC1_UNORM: return fetch_rgtc<RGTC1, false>;
    case VORN_FORMAT_R_RGTC1_SNORM: return fetch_rgtc<RGTC1, true>;
    case VORN_FORMAT_RG_RGTC2_UNORM: return fetch_rgtc<RGTC2, false>;
    case VORN_FORMAT_RG_RGTC2_SNORM: return fetch_rgtc<RGTC2, true>;
    case VORN_FORMAT_L_LATC1_UNORM: return fetch_rgtc<LATC1, false>;
    case VORN_FORMAT_L_LATC1_SNORM: return fetch_rgtc<LATC1, true>;
    case VORN_FORMAT_LA_LATC2_UNORM: return fetch_rgtc<LATC2, false>;
    case VORN_FORMAT_LA_LATC2_SNORM: return fetch_rgtc<LATC2, true>;
    default: return nullptr;
    }
}
