// ETC1 and ETC2/EAC decoding. The individual and differential modes are the pipe's ETC1
// block decoder; T, H and planar modes, punch-through alpha and the EAC blocks are here.
#include "vorn/main/texcompress_etc.h"

#include <string.h>

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_etc1.h"
#include "vorn/main/format_conv.h"
#include "vorn/main/formats.h"

namespace {

// Decodes ETC blocks to single texels or whole images, and encodes images by trying candidate
// blocks. Decoding parses a block into a small state (etc_color_block_state or eac_block_state)
// and then reads texels from it, so a state must be parsed before any texel function sees it.
// fetch_etc does both steps for one texel, while decode_image parses once per block. The colour
// encoder runs its candidates through that same parser and keeps the one with the least squared
// error; the EAC encoder repeats the decoder's arithmetic in a lambda instead. Format switches at
// the end select the template instance or encoder path.
constexpr int etc2_distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// Rows are chosen by the low four bits of an EAC block's second byte. In each row entry 3 is the
// smallest and entry 7 the largest, which encode_eac_block relies on to centre a table.
constexpr int eac_modifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};
// Three-bit two's complement: 3 stays 3, 4 means -4 and 7 means -1.
constexpr int delta3[8] = {0, 1, 2, 3, -4, -3, -2, -1};

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

enum etc_mode { MODE_INDIVIDUAL, MODE_DIFFERENTIAL, MODE_T, MODE_H, MODE_PLANAR };

// Which members are filled depends on mode: base, colors or paint, while indices and opaque are
// set for each block. Reading a member of another mode gives uninitialized data.
struct etc_color_block_state {
    etc_mode mode;
    bool opaque;
    etc1_decoded_block base;  // individual and differential modes
    uint32_t indices;
    int colors[3][3];  // planar O, H, V
    int paint[4][3];   // T and H modes
};

// ETC1 reads only individual and differential modes; ETC2 selects T, H and planar from
// the differential sums; punch-through blocks have no individual mode.
void parse_color_block(etc_color_block_state *s, const uint8_t *b, bool etc2, bool punchthrough) {
    // Big-endian load: bits 16 to 31 hold the high index bits of the 16 texels and bits 0 to 15
    // the low ones.
    s->indices = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    s->opaque = !punchthrough || (b[3] & 2) != 0;
    const bool diff = punchthrough || (b[3] & 2) != 0;
    s->mode = diff ? MODE_DIFFERENTIAL : MODE_INDIVIDUAL;
    // A base plus delta outside 0 to 31 is no valid differential colour, so it marks another mode.
    // Red is tested before green and green before blue, and the first overflow wins: red 31 with
    // delta 1 gives 32 and selects T, whatever the other channels hold.
    if (etc2 && diff) {
        const int r = b[0] >> 3, g = b[1] >> 3, bl = b[2] >> 3;
        const int r2 = r + delta3[b[0] & 7], g2 = g + delta3[b[1] & 7], b2 = bl + delta3[b[2] & 7];
        if (r2 < 0 || r2 > 31) s->mode = MODE_T;
        else if (g2 < 0 || g2 > 31) s->mode = MODE_H;
        else if (b2 < 0 || b2 > 31) s->mode = MODE_PLANAR;
    }
    switch (s->mode) {
    case MODE_INDIVIDUAL: case MODE_DIFFERENTIAL: {
        uint8_t copy[8];
        memcpy(copy, b, 8);
        if (diff) copy[3] |= 2;  // the punch-through opaque bit stands where the diff bit is
        etc1_decode_block_header(&s->base, copy);
        break;
    }
    case MODE_T: {
        // Four-bit channels widen to eight by multiplying by 17, so 15 becomes 255. Red is split
        // in two because bit 2 of its byte, the delta's sign, serves to force the overflow.
        const int c1[3] = {(((b[0] >> 3) & 3) << 2 | (b[0] & 3)) * 17, (b[1] >> 4) * 17, (b[1] & 15) * 17};
        const int c2[3] = {(b[2] >> 4) * 17, (b[2] & 15) * 17, (b[3] >> 4) * 17};
        // The table index is three bits taken from either side of bit 1, which is the differential
        // flag.
        const int d = etc2_distances[((b[3] >> 2) & 3) << 1 | (b[3] & 1)];
        for (int c = 0; c < 3; ++c) {
            s->paint[0][c] = c1[c];
            s->paint[1][c] = clamp255(c2[c] + d);
            s->paint[2][c] = c2[c];
            s->paint[3][c] = clamp255(c2[c] - d);
        }
        break;
    }
    case MODE_H: {
        // The fields go around the bits that keep red in range and push green out of it, so green
        // and blue of the first colour are pieced together from two bytes each.
        const int c1[3] = {((b[0] >> 3) & 15) * 17, (((b[0] & 7) << 1) | ((b[1] >> 4) & 1)) * 17,
                           (((b[1] >> 3) & 1) << 3 | (b[1] & 3) << 1 | (b[2] >> 7)) * 17};
        const int c2[3] = {((b[2] >> 3) & 15) * 17, (((b[2] & 7) << 1) | (b[3] >> 7)) * 17, ((b[3] >> 3) & 15) * 17};
        const int v1 = c1[0] << 16 | c1[1] << 8 | c1[2], v2 = c2[0] << 16 | c2[1] << 8 | c2[2];
        // Only two distance bits are stored; the lowest comes from the order of the two colours.
        // Exchanging the colours therefore changes the distance as well as the meaning of the
        // indices.
        const int d = etc2_distances[((b[3] >> 2) & 1) << 2 | (b[3] & 1) << 1 | (v1 >= v2 ? 1 : 0)];
        for (int c = 0; c < 3; ++c) {
            s->paint[0][c] = clamp255(c1[c] + d);
            s->paint[1][c] = clamp255(c1[c] - d);
            s->paint[2][c] = clamp255(c2[c] + d);
            s->paint[3][c] = clamp255(c2[c] - d);
        }
        break;
    }
    case MODE_PLANAR: {
        // Widening repeats the top bits at the bottom, so full scale stays full scale: 63 becomes
        // 252 | 3 = 255, and in e7 127 becomes 254 | 1 = 255.
        auto e6 = [](int c) { return (c << 2) | (c >> 4); };
        auto e7 = [](int c) { return (c << 1) | (c >> 6); };
        // Origin bits are scattered around the ones that steer the mode choice; encode_planar
        // packs the same layout and has to change with it.
        const int o[3] = {e6((b[0] >> 1) & 63), e7(((b[0] & 1) << 6) | ((b[1] >> 1) & 63)),
                          e6(((b[1] & 1) << 5) | (((b[2] >> 3) & 3) << 3) | ((b[2] & 3) << 1) | (b[3] >> 7))};
        // From here on the fields run through bytes 4 to 7, the index bytes of the other modes, so
        // a planar block has no indices.
        const int h[3] = {e6((((b[3] >> 2) & 31) << 1) | (b[3] & 1)), e7(b[4] >> 1), e6(((b[4] & 1) << 5) | (b[5] >> 3))};
        const int v[3] = {e6(((b[5] & 7) << 3) | (b[6] >> 5)), e7(((b[6] & 31) << 2) | (b[7] >> 6)), e6(b[7] & 63)};
        for (int c = 0; c < 3; ++c) {
            s->colors[0][c] = o[c];
            s->colors[1][c] = h[c];
            s->colors[2][c] = v[c];
        }
        s->opaque = true;  // planar blocks are opaque in every format
        break;
    }
    }
}

// Texel (x, y) as R, G, B, A bytes.
void color_texel(const etc_color_block_state *s, int x, int y, uint8_t out[4]) {
    // Texels are numbered down the columns: (x, y) = (2, 1) is texel 9, with its index bits at 25
    // and 9.
    const int k = 4 * x + y;
    const int index = static_cast<int>(((s->indices >> (k + 16)) & 1) << 1 | ((s->indices >> k) & 1));
    out[3] = 255;
    if (s->mode == MODE_PLANAR) {
        for (int c = 0; c < 3; ++c) {
            const int o = s->colors[0][c], h = s->colors[1][c], v = s->colors[2][c];
            // O, H and V lie at (0, 0), (4, 0) and (0, 4), so the slopes are in quarters and 2
            // rounds. With o = 0, h = 255 and x = 2, y = 0, this gives 512 >> 2 = 128.
            // Extrapolation can leave the byte range, hence the clamp.
            out[c] = static_cast<uint8_t>(clamp255((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2));
        }
        return;
    }
    // This must come before the paint and modifier lookups, because index 2 means transparent
    // black in T and H blocks too when the opaque flag is off.
    if (!s->opaque && index == 2) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    if (s->mode == MODE_T || s->mode == MODE_H) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(s->paint[index][c]);
        return;
    }
    // A flipped block is split into top and bottom halves, an unflipped one into left and right.
    const int half = s->base.flipped ? (y >= 2) : (x >= 2);
    // Punch-through blocks without the opaque flag use 0 in place of the small modifier.
    const int m = !s->opaque && (index & 1) == 0 ? 0 : s->base.modifiers[half][index];
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(clamp255(s->base.base_color[half][c] + m));
}

// Holds one 8-byte EAC block. modifiers points into the constant table, so the state owns nothing
// and can be reused for another block.
struct eac_block_state {
    int base;
    int multiplier;
    const int *modifiers;
    uint64_t indices;
};

void parse_eac(eac_block_state *s, const uint8_t *b, bool is_signed) {
    s->base = is_signed ? static_cast<int8_t>(b[0]) : b[0];
    // Folding -128 into -127 makes the signed range symmetric, matching the lowest base the
    // encoder tries.
    if (is_signed && s->base == -128) s->base = -127;
    s->multiplier = b[1] >> 4;
    s->modifiers = eac_modifiers[b[1] & 15];
    s->indices = 0;
    // The 48 index bits are read big-endian, which puts texel 0 in bits 45 to 47 and texel 15 in
    // bits 0 to 2.
    for (int i = 2; i < 8; ++i) s->indices = s->indices << 8 | b[i];
}
int eac_modifier(const eac_block_state *s, int x, int y) {
    return s->modifiers[(s->indices >> (45 - 3 * (4 * x + y))) & 7];
}
uint8_t eac_alpha(const eac_block_state *s, int x, int y) {
    return static_cast<uint8_t>(clamp255(s->base + eac_modifier(s, x, y) * s->multiplier));
}
uint16_t eac_unsigned11(const eac_block_state *s, int x, int y) {
    const int m = eac_modifier(s, x, y);
    // The base counts in steps of 8 and the 4 centres it within its step. Multiplier 0 does not
    // flatten the block: the modifier then counts in single units, the finest gradation available.
    int v = s->multiplier ? s->base * 8 + 4 + m * s->multiplier * 8 : s->base * 8 + 4 + m;
    v = v < 0 ? 0 : (v > 2047 ? 2047 : v);
    // Widens 11 bits to 16 by repeating the top bits: 2047 becomes 65504 | 31 = 65535 and 0 stays
    // 0.
    return static_cast<uint16_t>((v << 5) | (v >> 6));
}
int16_t eac_signed11(const eac_block_state *s, int x, int y) {
    const int m = eac_modifier(s, x, y);
    int v = s->multiplier ? s->base * 8 + m * s->multiplier * 8 : s->base * 8 + m;
    v = v < -1023 ? -1023 : (v > 1023 ? 1023 : v);
    // The bits are repeated on the magnitude and the sign is put back afterwards, so 1023 and
    // -1023 become 32767 and -32767.
    return static_cast<int16_t>(v >= 0 ? (v << 5) | (v >> 5) : -(((-v) << 5) | ((-v) >> 5)));
}

constexpr float N16 = 0.000015259022f;
float n16(uint16_t v) { return static_cast<float>(v) * N16; }
// Maps v to (2v + 1) / 65535. Thus 32767 gives about 1, while 0 gives 1 / 65535 rather than
// exactly zero.
float m16(int16_t v) { return (static_cast<float>(v) * 2.0f + 1.0f) * N16; }

// row_length is in texels and rounds up to whole blocks. With a row length of 10 there are 3
// blocks per row, so texel (5, 4) lies in block 1 + 1 * 3 = 4.
const uint8_t *block_at(const uint8_t *data, int row_length, int i, int j, int bytes) {
    return data + (static_cast<size_t>(i / 4) + static_cast<size_t>(j / 4) * static_cast<size_t>((row_length + 3) / 4)) * bytes;
}

// Compile-time selector for block size, parser and output layout. K_PUNCH is the RGB8 format with
// one-bit alpha.
enum etc_kind { K_ETC1, K_RGB8, K_RGBA8_EAC, K_R11, K_RG11, K_SR11, K_SRG11, K_PUNCH };

template <etc_kind K, bool srgb>
void fetch_etc(const uint8_t *data, int row_length, int i, int j, float out[4]) {
    const int x = i & 3, y = j & 3;
    constexpr int bytes = (K == K_RGBA8_EAC || K == K_RG11 || K == K_SRG11) ? 16 : 8;
    const uint8_t *b = block_at(data, row_length, i, j, bytes);
    // The sRGB curve applies to the three colour channels only; the callers' alpha is scaled
    // linearly.
    auto colour = [&](const uint8_t t[4]) {
        for (int c = 0; c < 3; ++c) out[c] = srgb ? util_srgb_decode_float(t[c]) : ubyte_div_255(t[c]);
    };
    if constexpr (K == K_R11 || K == K_RG11 || K == K_SR11 || K == K_SRG11) {
        constexpr bool sgn = K == K_SR11 || K == K_SRG11;
        eac_block_state e;
        parse_eac(&e, b, sgn);
        out[0] = sgn ? m16(eac_signed11(&e, x, y)) : n16(eac_unsigned11(&e, x, y));
        out[1] = 0.0f;
        if constexpr (K == K_RG11 || K == K_SRG11) {
            // The state can be reused because red has already been written to out. The second
            // channel is an independent block 8 bytes further on.
            parse_eac(&e, b + 8, sgn);
            out[1] = sgn ? m16(eac_signed11(&e, x, y)) : n16(eac_unsigned11(&e, x, y));
        }
        out[2] = 0.0f;
        out[3] = 1.0f;
    } else {
        etc_color_block_state s;
        uint8_t t[4];
        // In a 16-byte RGBA block the alpha half comes first, so colour starts at byte 8. For ETC1
        // the overflow test is turned off, so its blocks stay individual or differential.
        parse_color_block(&s, K == K_RGBA8_EAC ? b + 8 : b, K != K_ETC1, K == K_PUNCH);
        color_texel(&s, x, y, t);
        colour(t);
        if constexpr (K == K_RGBA8_EAC) {
            eac_block_state e;
            parse_eac(&e, b, false);
            out[3] = ubyte_div_255(eac_alpha(&e, x, y));
        } else if constexpr (K == K_PUNCH) {
            out[3] = ubyte_div_255(t[3]);
        } else {
            out[3] = 1.0f;
        }
    }
}

// Whole-image decoding: each block is parsed once, then its texels inside the image written.
template <etc_kind K, bool swap_rb>
void decode_image(uint8_t *dst, int dst_stride, const uint8_t *src, int src_stride, int width, int height) {
    constexpr int bytes = (K == K_RGBA8_EAC || K == K_RG11 || K == K_SRG11) ? 16 : 8;
    constexpr int texel = (K == K_R11 || K == K_SR11) ? 2 : 4;
    // src_stride spans a row of blocks, whereas dst_stride spans a row of texels.
    for (int y = 0; y < height; y += 4, src += src_stride) {
        const uint8_t *b = src;
        for (int x = 0; x < width; x += 4, b += bytes) {
            etc_color_block_state s;
            eac_block_state e0, e1;
            if constexpr (K == K_R11 || K == K_RG11 || K == K_SR11 || K == K_SRG11) {
                constexpr bool sgn = K == K_SR11 || K == K_SRG11;
                parse_eac(&e0, b, sgn);
                if constexpr (K == K_RG11 || K == K_SRG11) parse_eac(&e1, b + 8, sgn);
            } else {
                parse_color_block(&s, K == K_RGBA8_EAC ? b + 8 : b, true, K == K_PUNCH);
                if constexpr (K == K_RGBA8_EAC) parse_eac(&e0, b, false);
            }
            // Blocks at the right and bottom edges are decoded in part, so nothing is written past
            // width or height.
            for (int r = 0; r < 4 && y + r < height; ++r)
                for (int c = 0; c < 4 && x + c < width; ++c) {
                    uint8_t *o = dst + static_cast<ptrdiff_t>(y + r) * dst_stride + static_cast<ptrdiff_t>(x + c) * texel;
                    if constexpr (K == K_R11 || K == K_RG11) {
                        uint16_t v[2] = {eac_unsigned11(&e0, c, r), 0};
                        if constexpr (K == K_RG11) v[1] = eac_unsigned11(&e1, c, r);
                        // Copies 2 bytes for one channel or 4 for two, in the machine's byte
                        // order, so the unused second element is dropped for R11.
                        memcpy(o, v, texel);
                    } else if constexpr (K == K_SR11 || K == K_SRG11) {
                        int16_t v[2] = {eac_signed11(&e0, c, r), 0};
                        if constexpr (K == K_SRG11) v[1] = eac_signed11(&e1, c, r);
                        memcpy(o, v, texel);
                    } else {
                        uint8_t t[4];
                        color_texel(&s, c, r, t);
                        // color_texel has set alpha to 255, so the EAC value must be stored after
                        // it.
                        if constexpr (K == K_RGBA8_EAC) t[3] = eac_alpha(&e0, c, r);
                        o[0] = swap_rb ? t[2] : t[0];
                        o[1] = t[1];
                        o[2] = swap_rb ? t[0] : t[2];
                        o[3] = t[3];
                    }
                }
        }
    }
}

// ---- encoding ----
// Blocks are chosen by decoding candidates with the decoder above, so a block always decodes
// to the texels its error was measured on. Texels are numbered k = 4 * x + y as the decoder
// reads them; a block past the image edge repeats the edge texels.

int colour_error(const uint8_t a[4], const uint8_t b[4]) {
    // Alpha does not count here; the colour encoder deals with transparent texels apart.
    int e = 0;
    for (int c = 0; c < 3; ++c) e += (a[c] - b[c]) * (a[c] - b[c]);
    return e;
}

// Sets the two index bits of texel k in a colour block.
void put_colour_index(uint8_t block[8], int k, int index) {
    // Low bits lie in bytes 7 and 6, high bits in bytes 5 and 4. Texel 10 uses bit 2 of bytes 6
    // and 4. The old bits are cleared first, so an index can be set again.
    const int lsb_byte = 7 - k / 8, msb_byte = 5 - k / 8, bit = k % 8;
    block[lsb_byte] = static_cast<uint8_t>((block[lsb_byte] & ~(1 << bit)) | ((index & 1) << bit));
    block[msb_byte] = static_cast<uint8_t>((block[msb_byte] & ~(1 << bit)) | ((index >> 1) << bit));
}

// The colour of texel k of a parsed block when it takes `index`.
void texel_with_index(etc_color_block_state *s, int k, int index, uint8_t out[4]) {
    // Replaces the indices of the whole block, so only texel k is meaningful afterwards. The
    // parsed colours stay as they are, which saves parsing again for each trial.
    s->indices = static_cast<uint32_t>(index >> 1) << (k + 16) | static_cast<uint32_t>(index & 1) << k;
    color_texel(s, k / 4, k % 4, out);
}

// Rounds a byte to the nearest of levels + 1 steps: 128 with 31 levels gives 4095 / 255 = 16.
int quantize(int v, int levels) { return (v * levels + 127) / 255; }

// Individual (4-bit colours) or differential (5-bit colour and 3-bit delta) mode with sub-blocks
// side by side or (flip) above each other; punch-through blocks are always differential and
// carry the opaque flag in place of the mode bit. Returns the block's error.
int64_t encode_etc1_style(const uint8_t px[16][4], bool differential, bool flip, bool punchthrough,
                          bool transparent, uint8_t out[8]) {
    int sum[2][3] = {}, count[2] = {};
    for (int k = 0; k < 16; ++k) {
        // Transparent texels show no colour, so they must not pull the average of their half.
        if (transparent && px[k][3] < 128) continue;
        const int half = flip ? (k % 4 >= 2) : (k / 4 >= 2);
        for (int c = 0; c < 3; ++c) sum[half][c] += px[k][c];
        ++count[half];
    }
    uint8_t block[8] = {};
    for (int c = 0; c < 3; ++c) {
        const int avg0 = count[0] ? (sum[0][c] + count[0] / 2) / count[0] : 0;
        // A half with no visible texel borrows the other half's average, here and for q0 below, so
        // its delta is 0 and the half that matters is not limited by the delta range.
        const int avg1 = count[1] ? (sum[1][c] + count[1] / 2) / count[1] : avg0;
        if (differential) {
            const int q0 = quantize(count[0] ? avg0 : avg1, 31);
            int delta = quantize(avg1, 31) - q0;
            // Clamping moves the second colour towards q0, so base plus delta stays between two
            // values within 0 to 31. The block therefore cannot turn into a T, H or planar block.
            delta = delta < -4 ? -4 : (delta > 3 ? 3 : delta);
            block[c] = static_cast<uint8_t>(q0 << 3 | (delta & 7));
        } else {
            block[c] = static_cast<uint8_t>(quantize(avg0, 15) << 4 | quantize(avg1, 15));
        }
    }
    // A punch-through block sets this bit when it has no transparent texel; elsewhere the bit
    // tells differential from individual.
    const uint8_t mode_bit = punchthrough ? (transparent ? 0 : 2) : (differential ? 2 : 0);
    // The error of each half for each table, with each texel at its best index.
    int64_t half_error[2][8] = {};
    uint8_t best_index[8][16] = {};
    for (int t = 0; t < 8; ++t) {
        // Both halves get the same table in each trial. Their errors are kept apart, so 8 trials
        // are enough to choose among all 64 table pairs.
        block[3] = static_cast<uint8_t>(t << 5 | t << 2 | mode_bit | (flip ? 1 : 0));
        etc_color_block_state s;
        parse_color_block(&s, block, true, punchthrough);
        for (int k = 0; k < 16; ++k) {
            const int half = flip ? (k % 4 >= 2) : (k / 4 >= 2);
            if (transparent && px[k][3] < 128) {
                // Index 2 is the transparent one once the opaque flag is off. It adds no error
                // here, and opaque texels skip it below.
                best_index[t][k] = 2;
                continue;
            }
            int best = -1, best_error = 0;
            for (int index = 0; index < 4; ++index) {
                if (transparent && index == 2) continue;
                uint8_t texel[4];
                texel_with_index(&s, k, index, texel);
                const int e = colour_error(texel, px[k]);
                if (best < 0 || e < best_error) best = index, best_error = e;
            }
            best_index[t][k] = static_cast<uint8_t>(best);
            half_error[half][t] += best_error;
        }
    }
    int table[2] = {0, 0};
    for (int h = 0; h < 2; ++h)
        for (int t = 1; t < 8; ++t)
            if (half_error[h][t] < half_error[h][table[h]]) table[h] = t;
    // The block is put together again with each half's own best table; the indices must then come
    // from that table's row of best_index.
    block[3] = static_cast<uint8_t>(table[0] << 5 | table[1] << 2 | mode_bit | (flip ? 1 : 0));
    for (int k = 0; k < 16; ++k) {
        const int half = flip ? (k % 4 >= 2) : (k / 4 >= 2);
        put_colour_index(block, k, best_index[table[half]][k]);
    }
    memcpy(out, block, 8);
    return half_error[0][table[0]] + half_error[1][table[1]];
}

// Planar mode: the least-squares plane of each channel through the block, its corner values O,
// H (x = 4) and V (y = 4) in 6, 7 and 6 bits. The free bits keep red and green inside the
// differential range and push blue outside it, which is what selects the mode.
int64_t encode_planar(const uint8_t px[16][4], uint8_t out[8]) {
    int o[3], h[3], v[3];
    for (int c = 0; c < 3; ++c) {
        int total = 0, sx = 0, sy = 0;
        for (int k = 0; k < 16; ++k) {
            const int x = k / 4, y = k % 4;
            total += px[k][c];
            // The weights are -3, -1, 1 and 3, twice the distance from the centre. The sum of (x -
            // 1.5) squared over 16 texels is 20, which gives the divisor 2 * 20 = 40.
            sx += (2 * x - 3) * px[k][c];
            sy += (2 * y - 3) * px[k][c];
        }
        // Plane value(x, y) = mean + bx (x - 1.5) + by (y - 1.5), bx = sx / 40.
        const double mean = total / 16.0, bx = sx / 40.0, by = sy / 40.0;
        const int bits = c == 1 ? 127 : 63;
        const auto q = [bits](double value) {
            const double clamped = value < 0 ? 0 : (value > 255 ? 255 : value);
            return static_cast<int>(clamped * bits / 255.0 + 0.5);
        };
        // Corners are evaluated on the fitted plane, with H and V one step beyond the last texel.
        // A ramp of 0, 10, 20, 30 in x has mean 15 and bx 10, so O is 0 and H is 15 + 25 = 40
        // before quantizing. Clamping can bend steep planes.
        o[c] = q(mean - 1.5 * bx - 1.5 * by);
        h[c] = q(mean + 2.5 * bx - 1.5 * by);
        v[c] = q(mean - 1.5 * bx + 2.5 * by);
    }
    uint8_t b[8];
    const int dr = (o[0] & 3) << 1 | (o[1] >> 6);
    // The free bit adds 16 to the 5-bit red base. With o[0] = 2 and o[1] below 64 the base is 0
    // and the delta -4, so the bit is set and the sum becomes 12. Without it the block would be
    // read as T.
    const int free_r = (o[0] >> 2) + delta3[dr] < 0 ? 1 : 0;
    const int dg = (o[1] & 3) << 1 | (o[2] >> 5);
    // The same for green, whose underflow would select H before blue is looked at.
    const int free_g = ((o[1] & 63) >> 2) + delta3[dg] < 0 ? 1 : 0;
    const int b43 = (o[2] >> 3) & 3, b21 = (o[2] >> 1) & 3;
    // Blue base 28 + b43 with delta b21 overflows when the sum passes 31; else base b43 with
    // delta b21 - 4 underflows.
    const int blue_free = b43 + b21 >= 4 ? 0xE0 : 0x04;
    b[0] = static_cast<uint8_t>(free_r << 7 | o[0] << 1 | o[1] >> 6);
    b[1] = static_cast<uint8_t>(free_g << 7 | (o[1] & 63) << 1 | o[2] >> 5);
    b[2] = static_cast<uint8_t>(blue_free | b43 << 3 | b21);
    // The constant 2 is the differential flag, without which the overflow test is not made; in a
    // punch-through block it reads as the opaque flag. The red of H is split around it.
    b[3] = static_cast<uint8_t>((o[2] & 1) << 7 | (h[0] >> 1) << 2 | 2 | (h[0] & 1));
    b[4] = static_cast<uint8_t>(h[1] << 1 | h[2] >> 5);
    b[5] = static_cast<uint8_t>((h[2] & 31) << 3 | v[0] >> 3);
    b[6] = static_cast<uint8_t>((v[0] & 7) << 5 | v[1] >> 2);
    b[7] = static_cast<uint8_t>((v[1] & 3) << 6 | v[2]);
    etc_color_block_state s;
    // Decoding the packed bytes makes the error include quantizing and clamping, so it compares
    // directly with the errors of the other modes.
    parse_color_block(&s, b, true, false);
    int64_t error = 0;
    for (int k = 0; k < 16; ++k) {
        uint8_t texel[4];
        color_texel(&s, k / 4, k % 4, texel);
        error += colour_error(texel, px[k]);
    }
    memcpy(out, b, 8);
    return error;
}

// The colour part of an RGB8, RGBA8 or punch-through block: the best of planar mode (opaque
// blocks) and the individual and differential modes in both orientations. A punch-through
// block with a texel of alpha below one half is differential with its transparent index.
void encode_colour_block(const uint8_t px[16][4], bool punchthrough, uint8_t out[8]) {
    bool transparent = false;
    // Alpha is looked at only for punch-through formats; otherwise the block counts as opaque.
    for (int k = 0; k < 16 && punchthrough; ++k) transparent = transparent || px[k][3] < 128;
    int64_t best = -1;
    uint8_t candidate[8];
    const auto consider = [&](int64_t error) {
        // A strict comparison keeps the earlier candidate on a tie, and -1 marks that none has
        // been stored yet.
        if (best < 0 || error < best) {
            best = error;
            memcpy(out, candidate, 8);
        }
    };
    for (int flip = 0; flip < 2; ++flip) {
        consider(encode_etc1_style(px, true, flip != 0, punchthrough, transparent, candidate));
        if (!punchthrough) consider(encode_etc1_style(px, false, flip != 0, false, false, candidate));
    }
    // Planar blocks decode with full alpha, so they cannot hold a transparent texel.
    if (!transparent) consider(encode_planar(px, candidate));
}

// One EAC block of 16 values: 8-bit alpha, or unsigned or signed 11-bit channels given as
// floats. Every table and multiplier is tried with the base that centres the table's range on
// the values' range and the bases refined from it, each with its neighbours.
enum class eac_kind { alpha, unsigned11, signed11 };

// Alpha values come as 0 to 255, the other kinds as floats that are clamped to 0 to 1 or -1 to 1.
// The search is exhaustive over tables and multipliers but not over bases.
void encode_eac_block(eac_kind kind, const float value[16], uint8_t out[8]) {
    // The values in the decoder's units: bytes, or 11-bit codes.
    double target[16];
    double lo = 0, hi = 0;
    for (int k = 0; k < 16; ++k) {
        const float f = value[k];
        double t = 0;
        switch (kind) {
        case eac_kind::alpha: t = f; break;
        case eac_kind::unsigned11: t = (f < 0 ? 0 : (f > 1 ? 1 : f)) * 2047.0; break;
        case eac_kind::signed11: t = (f < -1 ? -1 : (f > 1 ? 1 : f)) * 1023.0; break;
        }
        target[k] = t;
        lo = k == 0 || t < lo ? t : lo;
        hi = k == 0 || t > hi ? t : hi;
    }
    // Repeats the arithmetic of eac_alpha, eac_unsigned11 and eac_signed11 up to the clamp,
    // without the widening to 16 bits. A change there has to be made here too, or the search
    // minimizes the wrong error.
    const auto decoded = [kind](int base, int multiplier, int modifier) {
        switch (kind) {
        case eac_kind::alpha: return clamp255(base + modifier * multiplier);
        case eac_kind::unsigned11: {
            const int v = multiplier ? base * 8 + 4 + modifier * multiplier * 8 : base * 8 + 4 + modifier;
            return v < 0 ? 0 : (v > 2047 ? 2047 : v);
        }
        case eac_kind::signed11: {
            const int v = multiplier ? base * 8 + modifier * multiplier * 8 : base * 8 + modifier;
            return v < -1023 ? -1023 : (v > 1023 ? 1023 : v);
        }
        }
        return 0;
    };
    // Signed bases stop at -127 because parse_eac reads -128 as the same value.
    const int base_lo = kind == eac_kind::signed11 ? -127 : 0, base_hi = kind == eac_kind::signed11 ? 127 : 255;
    double best = -1;
    int best_base = 0, best_mult = 1, best_table = 0;
    uint8_t best_index[16] = {};
    const int raw_lo = kind == eac_kind::signed11 ? -1023 : 0;
    const int raw_hi = kind == eac_kind::alpha ? 255 : (kind == eac_kind::signed11 ? 1023 : 2047);
    for (int table = 0; table < 16; ++table) {
        const int *mods = eac_modifiers[table];
        // For alpha, multiplier 0 would reduce all eight modifiers to the base, so it is left out.
        // For the 11-bit kinds it selects the single-unit step.
        for (int mult = kind == eac_kind::alpha ? 1 : 0; mult < 16; ++mult) {
            // A value is offset + base * scale + modifier * step before clamping.
            const double step = kind == eac_kind::alpha ? mult : (mult ? 8.0 * mult : 1.0);
            const double offset = kind == eac_kind::unsigned11 ? 4.0 : 0.0;
            const double scale = kind == eac_kind::alpha ? 1.0 : 8.0;
            // The error of one base, its indices, and the base the unclamped values point to.
            const auto evaluate = [&](int base, uint8_t index[16], double *refined) {
                double error = 0, implied = 0;
                int unclamped = 0;
                for (int k = 0; k < 16; ++k) {
                    double e_best = -1;
                    for (int i = 0; i < 8; ++i) {
                        const double d = decoded(base, mult, mods[i]) - target[k];
                        if (e_best < 0 || d * d < e_best) e_best = d * d, index[k] = static_cast<uint8_t>(i);
                    }
                    error += e_best;
                    const double raw = offset + base * scale + mods[index[k]] * step;
                    // A value at or beyond the clamp limits says little about the base, so only
                    // values strictly inside contribute to the refined one.
                    if (raw > raw_lo && raw < raw_hi) {
                        implied += (target[k] - offset - mods[index[k]] * step) / scale;
                        ++unclamped;
                    }
                }
                // If all values clamp there is nothing to average, and the base stays where it
                // was.
                const double r = unclamped ? implied / unclamped : base;
                *refined = r < base_lo ? base_lo : (r > base_hi ? base_hi : r);
                return error;
            };
            const auto consider = [&](int base) {
                // Neighbours of a base at the end of the range may fall outside it and could not
                // be stored in the byte.
                if (base < base_lo || base > base_hi) return;
                uint8_t index[16] = {};
                double refined = 0;
                const double error = evaluate(base, index, &refined);
                if (best < 0 || error < best) {
                    best = error;
                    best_base = base, best_mult = mult, best_table = table;
                    memcpy(best_index, index, sizeof index);
                }
            };
            // From the base that centres the table on the values' range, a few refinements
            // towards the mean base of the values that do not clamp, each with its neighbours.
            double centre = ((lo + hi) / 2 - offset - (mods[3] + mods[7]) * step / 2) / scale;
            for (int round = 0; round < 3; ++round) {
                // The cast truncates towards zero, so half is added away from zero to round
                // negative bases correctly too.
                const int base = static_cast<int>(centre < 0 ? centre - 0.5 : centre + 0.5);
                for (int b = base - 1; b <= base + 1; ++b) consider(b);
                uint8_t index[16] = {};
                const int clamped = base < base_lo ? base_lo : (base > base_hi ? base_hi : base);
                (void)evaluate(clamped, index, &centre);
                // Leaves only the refinement loop. Later tables are still tried, but cannot
                // replace an error of zero under the strict comparison.
                if (best == 0) break;
            }
        }
    }
    out[0] = static_cast<uint8_t>(best_base);  // signed bases as two's complement
    out[1] = static_cast<uint8_t>(best_mult << 4 | best_table);
    uint64_t bits = 0;
    // Texel 0 goes to the top three bits, as eac_modifier reads them, and the bytes then go out
    // highest first.
    for (int k = 0; k < 16; ++k) bits |= uint64_t{best_index[k]} << (45 - 3 * k);
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<uint8_t>(bits >> (40 - 8 * i));
}

}  // namespace

// Returns a function that decodes one texel to floats, or null for a format not listed here. The
// sRGB variants differ only in converting colour to linear.
compressed_fetch_func _vorn_etc_fetch_func_for(int32_t format) {
    switch (format) {
    case VORN_FORMAT_ETC1_RGB8: return fetch_etc<K_ETC1, false>;
    case VORN_FORMAT_ETC2_RGB8: return fetch_etc<K_RGB8, false>;
    case VORN_FORMAT_ETC2_SRGB8: return fetch_etc<K_RGB8, true>;
    case VORN_FORMAT_ETC2_RGBA8_EAC: return fetch_etc<K_RGBA8_EAC, false>;
    case VORN_FORMAT_ETC2_SRGB8_ALPHA8_EAC: return fetch_etc<K_RGBA8_EAC, true>;
    case VORN_FORMAT_ETC2_R11_EAC: return fetch_etc<K_R11, false>;
    case VORN_FORMAT_ETC2_RG11_EAC: return fetch_etc<K_RG11, false>;
    case VORN_FORMAT_ETC2_SIGNED_R11_EAC: return fetch_etc<K_SR11, false>;
    case VORN_FORMAT_ETC2_SIGNED_RG11_EAC: return fetch_etc<K_SRG11, false>;
    case VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1: return fetch_etc<K_PUNCH, false>;
    case VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1: return fetch_etc<K_PUNCH, true>;
    default: return nullptr;
    }
}

// Strides and sizes are converted to unsigned, so they must not be negative.
void _vorn_decode_etc1_rgb8_to_rgba8(uint8_t *dst, int dst_row_stride, const uint8_t *src, int src_row_stride,
                                     int width, int height) {
    etc1_unpack_rgba8_rows(dst, static_cast<unsigned>(dst_row_stride), src, static_cast<unsigned>(src_row_stride),
                           static_cast<unsigned>(width), static_cast<unsigned>(height));
}

// The sRGB formats are written as B, G, R, A with their bytes still sRGB-encoded; the other colour
// formats as R, G, B, A. The R11 and RG11 formats give 16-bit channels instead, 2 or 4 bytes per
// texel. An unlisted format leaves dst untouched.
void _vorn_decode_etc2_to_rgba8(uint8_t *dst, int ds, const uint8_t *src, int ss, int w, int h, int32_t format) {
    switch (format) {
    case VORN_FORMAT_ETC2_RGB8: decode_image<K_RGB8, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SRGB8: decode_image<K_RGB8, true>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_RGBA8_EAC: decode_image<K_RGBA8_EAC, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SRGB8_ALPHA8_EAC: decode_image<K_RGBA8_EAC, true>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_R11_EAC: decode_image<K_R11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_RG11_EAC: decode_image<K_RG11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SIGNED_R11_EAC: decode_image<K_SR11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SIGNED_RG11_EAC: decode_image<K_SRG11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1: decode_image<K_PUNCH, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1: decode_image<K_PUNCH, true>(dst, ds, src, ss, w, h); break;
    default: break;
    }
}

void _vorn_etc2_encode_image(int32_t format, int width, int height, const uint8_t *src, int64_t src_stride,
                             uint8_t *dst, int32_t dst_stride) {
    // The range test needs the four R11 and RG11 format values to stay next to each other, with
    // these two at the ends.
    const bool eac_only = format >= VORN_FORMAT_ETC2_R11_EAC && format <= VORN_FORMAT_ETC2_SIGNED_RG11_EAC;
    const bool two = format == VORN_FORMAT_ETC2_RG11_EAC || format == VORN_FORMAT_ETC2_SIGNED_RG11_EAC;
    const bool is_signed = format == VORN_FORMAT_ETC2_SIGNED_R11_EAC || format == VORN_FORMAT_ETC2_SIGNED_RG11_EAC;
    const bool alpha = format == VORN_FORMAT_ETC2_RGBA8_EAC || format == VORN_FORMAT_ETC2_SRGB8_ALPHA8_EAC;
    const bool punchthrough = format == VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1 ||
                              format == VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1;
    const int block_bytes = alpha || two ? 16 : 8;
    // The source holds one or two floats per texel for the R11 and RG11 formats and four bytes R,
    // G, B, A for the rest.
    const size_t texel_bytes = eac_only ? (two ? 2 : 1) * sizeof(float) : 4;
    for (int by = 0; by < height; by += 4) {
        // dst_stride is the distance between rows of blocks, while src_stride is the distance
        // between rows of texels.
        uint8_t *out = dst + static_cast<ptrdiff_t>(by / 4) * dst_stride;
        for (int bx = 0; bx < width; bx += 4, out += block_bytes) {
            // The block's texels, k = 4 * x + y, the edge repeated past the image.
            const uint8_t *texel[16];
            for (int k = 0; k < 16; ++k) {
                // In an image 5 texels wide the second block has only column 4, which then stands
                // in for columns 5 to 7, so the padding brings no new colours into the fit.
                const int x = bx + k / 4 < width ? bx + k / 4 : width - 1;
                const int y = by + k % 4 < height ? by + k % 4 : height - 1;
                texel[k] = src + static_cast<ptrdiff_t>(y) * src_stride + static_cast<ptrdiff_t>(x) * texel_bytes;
            }
            if (eac_only) {
                for (int ch = 0; ch < (two ? 2 : 1); ++ch) {
                    float v[16];
                    // Copying bytes avoids any demand on the alignment of src. Each channel
                    // becomes its own 8-byte block, red first.
                    for (int k = 0; k < 16; ++k) memcpy(&v[k], texel[k] + ch * sizeof(float), sizeof(float));
                    encode_eac_block(is_signed ? eac_kind::signed11 : eac_kind::unsigned11, v, out + 8 * ch);
                }
                continue;
            }
            uint8_t px[16][4];
            for (int k = 0; k < 16; ++k) memcpy(px[k], texel[k], 4);
            if (alpha) {
                float a[16];
                for (int k = 0; k < 16; ++k) a[k] = px[k][3];
                encode_eac_block(eac_kind::alpha, a, out);
            }
            // Colour follows the alpha block, where the decoders look for it. sRGB bytes are
            // encoded as given, so the error is measured on the encoded values.
            encode_colour_block(px, punchthrough, alpha ? out + 8 : out);
        }
    }
}
