// FXT1 decoding: the four block modes on 8x4 texel blocks, and the two texel fetches.
#include "vorn/main/texcompress_fxt1.h"

#include <string.h>

#include "vorn/main/format_conv.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"

namespace {

// Decodes single texels from 16-byte FXT1 blocks. A fetch function chosen by format calls
// fxt1_decode_texel, which copies out one block, numbers the texel within it and uses the top
// three bits to pick a mode decoder. The mode decoders read selectors and colours through
// fxt1_block::bits and widen them to 8 bits with the compile-time scale tables. No state is kept
// between calls, so each fetch decodes its block again.
constexpr auto make_scale = [](int bits) {
    struct table {
        uint8_t v[64];
    } t{};
    const int max = (1 << bits) - 1;
    // Adding max / 2 rounds to nearest: with 5 bits, 16 gives (4080 + 15) / 31 = 132. Entries
    // above max stay zero, and the masks in S5 and S6 keep lookups below them.
    for (int i = 0; i <= max; ++i) t.v[i] = static_cast<uint8_t>((255 * i + max / 2) / max);
    return t;
};
// (255 v + 15) / 31 and (255 v + 31) / 63.
constexpr auto fxt1_scale5_table = make_scale(5);
constexpr auto fxt1_scale6_table = make_scale(6);
uint8_t S5(uint32_t v) { return fxt1_scale5_table.v[v & 31]; }
uint8_t S6(uint32_t v) { return fxt1_scale6_table.v[v & 63]; }

struct fxt1_block {
    uint32_t w[4];
    // Bit 0 is the low bit of w[0]. Two adjacent words are joined because a field may straddle
    // them, as the 5 bits at 94 do; beyond w[3] zeros are read.
    uint32_t bits(unsigned pos, unsigned count) const {
        const uint64_t lo = w[pos / 32], hi = pos / 32 + 1 < 4 ? w[pos / 32 + 1] : 0;
        return static_cast<uint32_t>(((hi << 32 | lo) >> (pos % 32)) & ((uint64_t{1} << count) - 1));
    }
};

// Colour field at pos, each channel through S5: out R, G, B.
void colour5(const fxt1_block &b, unsigned pos, int out[3]) {
    out[2] = S5(b.bits(pos, 5));
    out[1] = S5(b.bits(pos + 5, 5));
    out[0] = S5(b.bits(pos + 10, 5));
}

void texel_two_colour(const fxt1_block &b, unsigned t, uint8_t out[4]) {
    // The 32 three-bit selectors fill bits 0 to 95. Selector 7 is transparent black, and 0 to 6
    // step from c0 to c1 in sixths: between 0 and 255, k = 2 gives (510 + 3) / 6 = 85.
    const uint32_t k = b.bits(3 * t, 3);
    if (k == 7) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int c0[3], c1[3];
    colour5(b, 96, c0);
    colour5(b, 111, c1);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(k == 0 ? c0[c] : k == 6 ? c1[c] : ((6 - k) * c0[c] + k * c1[c] + 3) / 6);
    out[3] = 255;
}

void texel_four_colour(const fxt1_block &b, unsigned t, uint8_t out[4]) {
    int c[3];
    colour5(b, 64 + 15 * b.bits(2 * t, 2), c);
    for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(c[i]);
    out[3] = 255;
}

void texel_alpha(const fxt1_block &b, unsigned t, uint8_t out[4]) {
    const uint32_t k = b.bits(2 * t, 2);
    if (b.bits(124, 1) == 0) {
        if (k == 3) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        int c[3];
        colour5(b, 64 + 15 * k, c);
        for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(c[i]);
        out[3] = S5(b.bits(109 + 5 * k, 5));
        return;
    }
    // Each 4x4 half has its own first endpoint, colour 0 or colour 2, while both share colour 1 at
    // bit 79 as the second.
    const unsigned first = t < 16 ? 0 : 2;
    int e0[4], e1[4];
    colour5(b, 64 + 15 * first, e0);
    e0[3] = S5(b.bits(109 + 5 * first, 5));
    colour5(b, 79, e1);
    e1[3] = S5(b.bits(114, 5));
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<uint8_t>(k == 0 ? e0[c] : k == 3 ? e1[c] : ((3 - k) * e0[c] + k * e1[c] + 1) / 3);
}

void texel_mixed(const fxt1_block &b, unsigned t, uint8_t out[4]) {
    const unsigned half = t < 16 ? 0 : 1;
    const uint32_t k = b.bits(2 * t, 2);
    const unsigned pa = 64 + 30 * half, pb = pa + 15;
    // s is the high selector bit of the half's first texel, so that selector also carries part of
    // the first colour's green.
    const uint32_t g = b.bits(125 + half, 1), s = b.bits(32 * half + 1, 1);
    int a[3], c[3];
    colour5(b, pa, a);
    colour5(b, pb, c);
    // Green gains a sixth, lowest bit: field 16 with g = 1 becomes 33, which S6 widens to 134.
    c[1] = S6(2 * b.bits(pb + 5, 5) + g);
    if (b.bits(124, 1) == 0) {
        a[1] = S6(2 * b.bits(pa + 5, 5) + (g ^ s));
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint8_t>(k == 0 ? a[i] : k == 3 ? c[i] : ((3 - k) * a[i] + k * c[i] + 1) / 3);
        out[3] = 255;
        return;
    }
    if (k == 3) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(k == 0 ? a[i] : k == 2 ? c[i] : (a[i] + c[i]) / 2);
    out[3] = 255;
}

using texel_decoder = void (*)(const fxt1_block &, unsigned, uint8_t[4]);
// The two-colour and mixed modes appear repeatedly because bit 125, and for mixed also bit 126,
// holds colour data there.
constexpr texel_decoder fxt1_texel_decoders[8] = {texel_two_colour, texel_two_colour, texel_four_colour, texel_alpha,
                                                  texel_mixed,      texel_mixed,      texel_mixed,       texel_mixed};

template <bool rgba>
void fetch_fxt1(const uint8_t *data, int row_length, int i, int j, float out[4]) {
    uint8_t t[4];
    fxt1_decode_texel(data, row_length, i, j, t);
    for (int c = 0; c < 3; ++c) out[c] = ubyte_div_255(t[c]);
    // For the RGB format a transparent texel therefore comes back as opaque black.
    out[3] = rgba ? ubyte_div_255(t[3]) : 1.0f;
}

}  // namespace

void fxt1_decode_texel(const uint8_t *data, int row_length, int i, int j, uint8_t out[4]) {
    const size_t block = static_cast<size_t>(j / 4) * static_cast<size_t>(row_length / 8) + static_cast<size_t>(i / 8);
    fxt1_block b;
    memcpy(b.w, data + 16 * block, 16);
    const unsigned c = static_cast<unsigned>(i % 8), r = static_cast<unsigned>(j % 4);
    // Texels 0 to 15 cover the left 4x4 half and 16 to 31 the right: column 5, row 2 gives 16 + 1
    // + 8 = 25.
    const unsigned t = c < 4 ? c + 4 * r : 16 + (c - 4) + 4 * r;
    fxt1_texel_decoders[b.w[3] >> 29](b, t, out);
}

compressed_fetch_func _vorn_fxt1_fetch_func_for(int32_t format) {
    if (format == VORN_FORMAT_RGB_FXT1) return fetch_fxt1<false>;
    if (format == VORN_FORMAT_RGBA_FXT1) return fetch_fxt1<true>;
    return nullptr;
}
