// BPTC decoding: BC7 and BC6H texels, decoded one at a time from the block's header,
// endpoints and the texel's own index; nothing is cached between calls.
#include "vorn/main/texcompress_bptc.h"

#include <array>

#include "pipe/format/u_format_conv.h"
#include "util/half_float.h"
#include "vorn/main/format_conv.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"

namespace {

// Subset 1 texels of the two-subset partitions, bit t for texel t.
constexpr uint16_t partition2_masks[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};
// Subset of each texel of the three-subset partitions, texels 0-15 from the top left.
constexpr uint8_t partition3_texels[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

}  // namespace

// Spreads each one-bit mask to two bits per texel, the layout of the three-subset table, so a
// decoder reads either one with the same shift by 2 * t. Mask 0xCCCC sets texels 2 and 3 of each
// row, which gives 0x50 per row and 0x50505050 in all.
constexpr std::array<uint32_t, 64> bptc_partition_table2 = [] {
    std::array<uint32_t, 64> t{};
    for (int p = 0; p < 64; ++p)
        for (int i = 0; i < 16; ++i) t[p] |= static_cast<uint32_t>((partition2_masks[p] >> i) & 1) << (2 * i);
    return t;
}();
// Packs the subset numbers 0 to 2 with texel 0 in the lowest two bits. The first partition's rows
// pack to 0x50, 0x50, 0x68 and 0xAA, which makes 0xAA685050.
constexpr std::array<uint32_t, 64> bptc_partition_table3 = [] {
    std::array<uint32_t, 64> t{};
    for (int p = 0; p < 64; ++p)
        for (int i = 0; i < 16; ++i) t[p] |= static_cast<uint32_t>(partition3_texels[p][i]) << (2 * i);
    return t;
}();

// The anchor texel of subset 1 for each two-subset partition. An anchor's index is stored with one
// bit less, its top bit being zero, so a wrong entry would shift the index of the texels after it.
const uint8_t bptc_anchor_table2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2, 2, 8, 8, 15, 2, 8, 2,  2,
    8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6, 6, 2, 6, 8,  15, 15, 2, 2,
    15, 15, 15, 15, 15, 2,  2,  15,
};
// The anchor of subset 1 in the three-subset partitions; the next table holds that of subset 2.
// Neither is sure to come first: partition 2 has 15 here and 8 there.
const uint8_t bptc_anchor_table3_1[64] = {
    3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6,  6,  6, 5, 3,  3,  3,  3,  8,  15, 3,  3,  6,  10, 5, 8,  8,  6,
    8, 5, 15, 15, 8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5, 5, 8, 5, 10, 5, 10,
    8, 13, 15, 12, 3, 3,
};
const uint8_t bptc_anchor_table3_2[64] = {
    15, 8, 8, 3,  15, 15, 3, 8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3, 15, 8, 15, 8, 3, 15, 6, 10,
    15, 15, 10, 8, 15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8, 15, 3, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 3, 15, 15, 8,
};

namespace {

// Field widths of one BC7 mode, from which the decoder works out its bit positions. They must add
// up to the 128 bits of a block: mode 0 has 1 mode bit, 4 partition bits, 72 colour bits, 6 p-bits
// and 3 * 16 - 3 = 45 index bits.
struct bc7_mode_info {
    int subsets, partition_bits;
    bool has_rotation, has_index_selection;
    int color_bits, alpha_bits;
    // A p-bit is an extra lowest bit for an endpoint's components: one for each endpoint, or one
    // shared by the two endpoints of a subset.
    bool endpoint_pbits, shared_pbits;
    // A secondary width of 0 means that the mode has a single index set for colour and alpha.
    int index_bits, secondary_index_bits;
};
// Indexed by mode number, so the order of the rows matters.
constexpr bc7_mode_info bc7_modes[8] = {
    {3, 4, false, false, 4, 0, true, false, 3, 0}, {2, 6, false, false, 6, 0, false, true, 3, 0},
    {3, 6, false, false, 5, 0, false, false, 2, 0}, {2, 6, false, false, 7, 0, true, false, 2, 0},
    {1, 0, true, true, 5, 6, false, false, 2, 3},  {1, 0, true, false, 7, 8, false, false, 2, 2},
    {1, 0, false, false, 7, 7, true, false, 4, 0}, {2, 6, false, false, 5, 5, true, false, 2, 0},
};

// Weights in 64ths. Each table is symmetric, with entries at equal distance from the two ends
// adding up to 64, so swapping the endpoints and inverting the indices gives the same colours.
// That is how an encoder can keep an anchor's top bit zero.
constexpr int weights2[4] = {0, 21, 43, 64};
constexpr int weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr int weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Reads count bits starting at bit pos, lowest bit first, across byte boundaries. From pos 6, a
// count of 5 takes 2 bits of byte 0 and then 3 bits of byte 1, which land in result bits 2 to 4. A
// count of 0 returns 0 without touching the block; modes without a partition field rely on that.
// The caller must keep pos + count within the block.
uint32_t bptc_read_bits(const uint8_t *block, int pos, int count) {
    uint32_t v = 0;
    int got = 0;
    while (got < count) {
        const int byte = pos / 8, bit = pos % 8;
        const int take = 8 - bit < count - got ? 8 - bit : count - got;
        v |= static_cast<uint32_t>((block[byte] >> bit) & ((1 << take) - 1)) << got;
        got += take;
        pos += take;
    }
    return v;
}

// Texel 0 is the anchor of subset 0 in each partition, so the tables list only the other subsets.
// With one subset, partition is not used.
bool bptc_texel_is_anchor(int subsets, int partition, int t) {
    if (t == 0) return true;
    if (subsets == 2) return t == bptc_anchor_table2[partition];
    if (subsets == 3) return t == bptc_anchor_table3_1[partition] || t == bptc_anchor_table3_2[partition];
    return false;
}

// Counts the anchors at texels below t. Each made the index stream one bit shorter, so the count
// is what to subtract from t times the index width. For two-subset partition 17, whose second
// anchor is texel 2, t = 2 gives 1 and t = 3 gives 2.
int bptc_anchors_before(int subsets, int partition, int t) {
    if (t == 0) return 0;
    int n = 1;
    if (subsets == 2 && t > bptc_anchor_table2[partition]) ++n;
    // Two separate tests, because the two anchors come in either order.
    if (subsets == 3) {
        if (t > bptc_anchor_table3_1[partition]) ++n;
        if (t > bptc_anchor_table3_2[partition]) ++n;
    }
    return n;
}

// Adding 32 rounds to nearest before the division by 64. Between 0 and 255, the 2-bit index 1 has
// weight 21 and gives (5355 + 32) >> 6 = 84. The first and last index return a and b exactly. A
// width other than 2 or 3 is taken as 4.
int bptc_weighted_mix(int a, int b, int index, int index_bits) {
    const int w = index_bits == 2 ? weights2[index] : index_bits == 3 ? weights3[index] : weights4[index];
    return ((64 - w) * a + w * b + 32) >> 6;
}

}  // namespace

// Decodes texel t, counted row by row from the top left, 0 to 15. p walks through the block in
// stream order, so the reads up to the p-bits cannot be reordered; after them it marks the start
// of the index data.
void bc7_decode_texel(const uint8_t *block, uint8_t out[4], int t) {
    // No mode bit is set, so the block has no mode and yields opaque black. Without this exit the
    // search below would not find a bit to stop at.
    if (block[0] == 0) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
        return;
    }
    // The mode is the number of zero bits below the lowest set bit: a first byte of 0x10 means
    // mode 4. The mode field takes mode + 1 bits, its set bit included.
    int mode = 0;
    while (!(block[0] & (1 << mode))) ++mode;
    const bc7_mode_info &m = bc7_modes[mode];
    int p = mode + 1;
    const int partition = static_cast<int>(bptc_read_bits(block, p, m.partition_bits));
    p += m.partition_bits;
    // One-subset modes use 0, which puts all sixteen texels in subset 0.
    const uint32_t subsets = m.subsets == 1 ? 0 : m.subsets == 2 ? bptc_partition_table2[partition] : bptc_partition_table3[partition];
    // Both stay 0 in modes without these fields, which means no swap of channels and colour taken
    // from the primary indices.
    int rotation = 0, selection = 0;
    if (m.has_rotation) {
        rotation = static_cast<int>(bptc_read_bits(block, p, 2));
        p += 2;
    }
    if (m.has_index_selection) {
        selection = static_cast<int>(bptc_read_bits(block, p, 1));
        p += 1;
    }
    // Room for three subsets of two endpoints; subset s uses rows 2 * s and 2 * s + 1.
    int ep[6][4];
    const int n_ep = 2 * m.subsets;
    // The stream holds the reds of all endpoints, then the greens, then the blues, so the
    // component loop has to be the outer one.
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < n_ep; ++e, p += m.color_bits) ep[e][c] = static_cast<int>(bptc_read_bits(block, p, m.color_bits));
    for (int e = 0; e < n_ep; ++e) {
        if (m.alpha_bits > 0) {
            ep[e][3] = static_cast<int>(bptc_read_bits(block, p, m.alpha_bits));
            p += m.alpha_bits;
        } else {
            // Already a full 8-bit value, so the p-bit and expansion steps below leave it alone.
            ep[e][3] = 255;
        }
    }
    // Keeps the p-bits away from the constant 255 alpha of modes that store none.
    const int channels = m.alpha_bits > 0 ? 4 : 3;
    if (m.endpoint_pbits) {
        for (int e = 0; e < n_ep; ++e, ++p) {
            const int bit = static_cast<int>(bptc_read_bits(block, p, 1));
            for (int c = 0; c < channels; ++c) ep[e][c] = ep[e][c] << 1 | bit;
        }
    } else if (m.shared_pbits) {
        // One bit for each subset, appended to both of its endpoints.
        for (int s = 0; s < m.subsets; ++s, ++p) {
            const int bit = static_cast<int>(bptc_read_bits(block, p, 1));
            for (int e = 2 * s; e < 2 * s + 2; ++e)
                for (int c = 0; c < channels; ++c) ep[e][c] = ep[e][c] << 1 | bit;
        }
    }
    const int pbit = m.endpoint_pbits || m.shared_pbits ? 1 : 0;
    // Widens n bits to 8 by repeating the top bits at the bottom, so 0 stays 0 and the maximum
    // becomes 255. The 5-bit value 22 becomes 176 | 5 = 181. n must be at least 4 or the right
    // shift would be negative; the narrowest width in the mode table, p-bit included, is 5.
    auto expand = [](int v, int n) { return ((v << (8 - n)) | (v >> (2 * n - 8))) & 0xFF; };
    for (int e = 0; e < n_ep; ++e) {
        for (int c = 0; c < 3; ++c) ep[e][c] = expand(ep[e][c], m.color_bits + pbit);
        if (m.alpha_bits > 0) ep[e][3] = expand(ep[e][3], m.alpha_bits + pbit);
    }
    const int anchors = bptc_anchors_before(m.subsets, partition, t);
    const bool anchor = bptc_texel_is_anchor(m.subsets, partition, t);
    const int primary_pos = p + m.index_bits * t - anchors;
    // The secondary indices follow the primary ones, which take 16 * index_bits less one bit per
    // subset. In mode 4, p is 50 here, the primary set fills 31 bits and the secondary one starts
    // at bit 81.
    const int secondary_pos = p + 16 * m.index_bits - m.subsets + m.secondary_index_bits * t - anchors;
    // anchor counts as 1 in the subtraction; the bit not read is the index's top bit, left at
    // zero.
    const int primary = static_cast<int>(bptc_read_bits(block, primary_pos, m.index_bits - anchor));
    const int secondary =
        m.secondary_index_bits ? static_cast<int>(bptc_read_bits(block, secondary_pos, m.secondary_index_bits - anchor)) : 0;
    const int s = static_cast<int>((subsets >> (2 * t)) & 3);
    // The selection bit exchanges the two index sets: with 1, colour takes the secondary indices
    // and alpha the primary ones. The widths have to move with the indices, since they choose the
    // weight table.
    const bool colour_from_secondary = selection == 1;
    const int ci = colour_from_secondary ? secondary : primary;
    const int cb = colour_from_secondary ? m.secondary_index_bits : m.index_bits;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(bptc_weighted_mix(ep[2 * s][c], ep[2 * s + 1][c], ci, cb));
    // With a single index set this is false and alpha shares the colour's index.
    const bool alpha_from_secondary = m.secondary_index_bits && selection == 0;
    const int ai = alpha_from_secondary ? secondary : primary;
    const int ab = alpha_from_secondary ? m.secondary_index_bits : m.index_bits;
    out[3] = static_cast<uint8_t>(bptc_weighted_mix(ep[2 * s][3], ep[2 * s + 1][3], ai, ab));
    // Swaps alpha with red, green or blue for rotation 1, 2 or 3. This has to follow the
    // interpolation, because alpha may have been mixed with an index of its own.
    if (rotation >= 1 && rotation <= 3) {
        const uint8_t tmp = out[rotation - 1];
        out[rotation - 1] = out[3];
        out[3] = tmp;
    }
}

namespace {

// One run of bits in a BC6H header: the next bit_count bits belong to the given component of the
// given endpoint, from first_bit upwards. A component can be scattered over several runs. A
// negative endpoint ends the list, hence the signed type.
struct bc6h_field_desc {
    int8_t endpoint;
    uint8_t component, first_bit, bit_count;
    // Set when the first bit in the stream is the highest of the run.
    bool reversed;
};
// When transformed is set, endpoints after the first are stored as signed offsets from endpoint 0,
// delta_bits wide for each of red, green and blue. partition_bits is 0 for one region and 5 for
// two.
struct bc6h_mode_info {
    bool reserved, transformed;
    int partition_bits, endpoint_bits, index_bits;
    int delta_bits[3];
    // Must hold the longest list together with its end marker.
    bc6h_field_desc fields[24];
};

// Field lists in stream order: {endpoint, component (0 R, 1 G, 2 B), first bit, count}.
#define F(e, c, first, count) {e, c, first, count, false}
#define REV(e, c, first, count) {e, c, first, count, true}
// The decoder stops at the -1; a list without it would run on into whatever follows.
#define END {-1, 0, 0, 0, false}
// Rows 0 and 1 belong to the 2-bit modes and rows 2 to 17 to the 5-bit ones. The reserved rows
// must stay, because the decoder computes the row number from the mode bits. A list's counts add
// up to the endpoint bits: mode 00 has 3 * 10 + 9 * 5 = 75.
constexpr bc6h_mode_info bc6h_modes[18] = {
    // 00: 10 bits, deltas 5/5/5
    {false, true, 5, 10, 3, {5, 5, 5},
     {F(2, 1, 4, 1), F(2, 2, 4, 1), F(3, 2, 4, 1), F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 5),
      F(3, 1, 4, 1), F(2, 1, 0, 4), F(1, 1, 0, 5), F(3, 2, 0, 1), F(3, 1, 0, 4), F(1, 2, 0, 5), F(3, 2, 1, 1),
      F(2, 2, 0, 4), F(2, 0, 0, 5), F(3, 2, 2, 1), F(3, 0, 0, 5), F(3, 2, 3, 1), END}},
    // 01: 7 bits, deltas 6/6/6
    {false, true, 5, 7, 3, {6, 6, 6},
     {F(2, 1, 5, 1), F(3, 1, 4, 2), F(0, 0, 0, 7), F(3, 2, 0, 2), F(2, 2, 4, 1), F(0, 1, 0, 7), F(2, 2, 5, 1),
      F(3, 2, 2, 1), F(2, 1, 4, 1), F(0, 2, 0, 7), F(3, 2, 3, 1), F(3, 2, 5, 1), F(3, 2, 4, 1), F(1, 0, 0, 6),
      F(2, 1, 0, 4), F(1, 1, 0, 6), F(3, 1, 0, 4), F(1, 2, 0, 6), F(2, 2, 0, 4), F(2, 0, 0, 6), F(3, 0, 0, 6), END}},
    // 00010: 11 bits, deltas 5/4/4
    {false, true, 5, 11, 3, {5, 4, 4},
     {F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 5), F(0, 0, 10, 1), F(2, 1, 0, 4), F(1, 1, 0, 4),
      F(0, 1, 10, 1), F(3, 2, 0, 1), F(3, 1, 0, 4), F(1, 2, 0, 4), F(0, 2, 10, 1), F(3, 2, 1, 1), F(2, 2, 0, 4),
      F(2, 0, 0, 5), F(3, 2, 2, 1), F(3, 0, 0, 5), F(3, 2, 3, 1), END}},
    // 00011: one region, 10 bits, untransformed
    {false, false, 0, 10, 4, {10, 10, 10},
     {F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 10), F(1, 1, 0, 10), F(1, 2, 0, 10), END}},
    // 00110: 11 bits, deltas 4/5/4
    {false, true, 5, 11, 3, {4, 5, 4},
     {F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 4), F(0, 0, 10, 1), F(3, 1, 4, 1), F(2, 1, 0, 4),
      F(1, 1, 0, 5), F(0, 1, 10, 1), F(3, 1, 0, 4), F(1, 2, 0, 4), F(0, 2, 10, 1), F(3, 2, 1, 1), F(2, 2, 0, 4),
      F(2, 0, 0, 4), F(3, 2, 0, 1), F(3, 2, 2, 1), F(3, 0, 0, 4), F(2, 1, 4, 1), F(3, 2, 3, 1), END}},
    // 00111: one region, 11 bits, deltas 9
    {false, true, 0, 11, 4, {9, 9, 9},
     {F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 9), F(0, 0, 10, 1), F(1, 1, 0, 9), F(0, 1, 10, 1),
      F(1, 2, 0, 9), F(0, 2, 10, 1), END}},
    // 01010: 11 bits, deltas 4/4/5
    {false, true, 5, 11, 3, {4, 4, 5},
     {F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 4), F(0, 0, 10, 1), F(2, 2, 4, 1), F(2, 1, 0, 4),
      F(1, 1, 0, 4), F(0, 1, 10, 1), F(3, 2, 0, 1), F(3, 1, 0, 4), F(1, 2, 0, 5), F(0, 2, 10, 1), F(2, 2, 0, 4),
      F(2, 0, 0, 4), F(3, 2, 1, 1), F(3, 2, 2, 1), F(3, 0, 0, 4), F(3, 2, 4, 1), F(3, 2, 3, 1), END}},
    // 01011: one region, 12 bits, deltas 8; bits 10-11 of endpoint 0 reversed
    {false, true, 0, 12, 4, {8, 8, 8},
     {F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 8), REV(0, 0, 10, 2), F(1, 1, 0, 8), REV(0, 1, 10, 2),
      F(1, 2, 0, 8), REV(0, 2, 10, 2), END}},
    // 01110: 9 bits, deltas 5/5/5
    {false, true, 5, 9, 3, {5, 5, 5},
     {F(0, 0, 0, 9), F(2, 2, 4, 1), F(0, 1, 0, 9), F(2, 1, 4, 1), F(0, 2, 0, 9), F(3, 2, 4, 1), F(1, 0, 0, 5),
      F(3, 1, 4, 1), F(2, 1, 0, 4), F(1, 1, 0, 5), F(3, 2, 0, 1), F(3, 1, 0, 4), F(1, 2, 0, 5), F(3, 2, 1, 1),
      F(2, 2, 0, 4), F(2, 0, 0, 5), F(3, 2, 2, 1), F(3, 0, 0, 5), F(3, 2, 3, 1), END}},
    // 01111: one region, 16 bits, deltas 4; bits 10-15 of endpoint 0 reversed
    {false, true, 0, 16, 4, {4, 4, 4},
     {F(0, 0, 0, 10), F(0, 1, 0, 10), F(0, 2, 0, 10), F(1, 0, 0, 4), REV(0, 0, 10, 6), F(1, 1, 0, 4), REV(0, 1, 10, 6),
      F(1, 2, 0, 4), REV(0, 2, 10, 6), END}},
    // 10010: 8 bits, deltas 6/5/5
    {false, true, 5, 8, 3, {6, 5, 5},
     {F(0, 0, 0, 8), F(3, 1, 4, 1), F(2, 2, 4, 1), F(0, 1, 0, 8), F(3, 2, 2, 1), F(2, 1, 4, 1), F(0, 2, 0, 8),
      F(3, 2, 3, 1), F(3, 2, 4, 1), F(1, 0, 0, 6), F(2, 1, 0, 4), F(1, 1, 0, 5), F(3, 2, 0, 1), F(3, 1, 0, 4),
      F(1, 2, 0, 5), F(3, 2, 1, 1), F(2, 2, 0, 4), F(2, 0, 0, 6), F(3, 0, 0, 6), END}},
    {true, false, 0, 0, 0, {0, 0, 0}, {END}},  // 10011
    // 10110: 8 bits, deltas 5/6/5
    {false, true, 5, 8, 3, {5, 6, 5},
     {F(0, 0, 0, 8), F(3, 2, 0, 1), F(2, 2, 4, 1), F(0, 1, 0, 8), F(2, 1, 5, 1), F(2, 1, 4, 1), F(0, 2, 0, 8),
      F(3, 1, 5, 1), F(3, 2, 4, 1), F(1, 0, 0, 5), F(3, 1, 4, 1), F(2, 1, 0, 4), F(1, 1, 0, 6), F(3, 1, 0, 4),
      F(1, 2, 0, 5), F(3, 2, 1, 1), F(2, 2, 0, 4), F(2, 0, 0, 5), F(3, 2, 2, 1), F(3, 0, 0, 5), F(3, 2, 3, 1), END}},
    {true, false, 0, 0, 0, {0, 0, 0}, {END}},  // 10111
    // 11010: 8 bits, deltas 5/5/6
    {false, true, 5, 8, 3, {5, 5, 6},
     {F(0, 0, 0, 8), F(3, 2, 1, 1), F(2, 2, 4, 1), F(0, 1, 0, 8), F(2, 2, 5, 1), F(2, 1, 4, 1), F(0, 2, 0, 8),
      F(3, 2, 5, 1), F(3, 2, 4, 1), F(1, 0, 0, 5), F(3, 1, 4, 1), F(2, 1, 0, 4), F(1, 1, 0, 5), F(3, 2, 0, 1),
      F(3, 1, 0, 4), F(1, 2, 0, 6), F(2, 2, 0, 4), F(2, 0, 0, 5), F(3, 2, 2, 1), F(3, 0, 0, 5), F(3, 2, 3, 1), END}},
    {true, false, 0, 0, 0, {0, 0, 0}, {END}},  // 11011
    // 11110: 6 bits, untransformed
    {false, false, 5, 6, 3, {6, 6, 6},
     {F(0, 0, 0, 6), F(3, 1, 4, 1), F(3, 2, 0, 2), F(2, 2, 4, 1), F(0, 1, 0, 6), F(2, 1, 5, 1), F(2, 2, 5, 1),
      F(3, 2, 2, 1), F(2, 1, 4, 1), F(0, 2, 0, 6), F(3, 1, 5, 1), F(3, 2, 3, 1), F(3, 2, 5, 1), F(3, 2, 4, 1),
      F(1, 0, 0, 6), F(2, 1, 0, 4), F(1, 1, 0, 6), F(3, 1, 0, 4), F(1, 2, 0, 6), F(2, 2, 0, 4), F(2, 0, 0, 6),
      F(3, 0, 0, 6), END}},
    {true, false, 0, 0, 0, {0, 0, 0}, {END}},  // 11111
};
#undef F
#undef REV
#undef END

int32_t sign_extend_bits(int32_t v, int bits) {
    return bits >= 32 ? v : sign_extend(static_cast<uint32_t>(v), static_cast<unsigned>(bits));
}

// Stretches a quantized endpoint to the 16-bit range used for interpolation. Zero stays exactly
// zero, and widths that already fill the range pass through.
int32_t unquantize(int32_t v, int bits, bool is_signed) {
    if (is_signed) {
        v = sign_extend_bits(v, bits);
        if (bits >= 16 || v == 0) return v;
        // Works on the magnitude so that v and -v give opposite results. With 10 bits, 511 gives
        // 0x7FFF, and both -511 and -512 give -0x7FFF.
        const int32_t m = v < 0 ? -v : v;
        const int32_t q = m >= (1 << (bits - 1)) - 1 ? 0x7FFF : (m * 32768 + 16384) >> (bits - 1);
        return v < 0 ? -q : q;
    }
    if (bits >= 15 || v == 0) return v;
    // The formula would fall short of the top: for 10 bits, 1023 would give 65504. A middle value
    // such as 512 gives (512 * 32768 + 16384) >> 9 = 32800.
    if (v == (1 << bits) - 1) return 0xFFFF;
    return (v * 32768 + 16384) >> (bits - 1);
}

}  // namespace

// Gathers the scattered endpoint fields, undoes the offsets, stretches the endpoints to 16 bits,
// mixes the pair of the texel's region and turns the result into a half float. These steps depend
// on each other in this order.
void bc6h_decode_texel(const uint8_t *block, float out[4], int t, bool is_signed) {
    const uint8_t b = block[0];
    int entry, p;
    // A set bit 1 marks a 5-bit mode; otherwise the mode is the low two bits, 0 or 1. The 5-bit
    // modes drop that constant bit and close the gap: 01110 gives 6 | 0, hence row 8.
    if (b & 2) {
        entry = 2 + (((b >> 1) & 0xE) | (b & 1));
        p = 5;
    } else {
        entry = b & 3;
        p = 2;
    }
    const bc6h_mode_info &m = bc6h_modes[entry];
    out[3] = 1.0f;
    // A reserved mode has no fields to decode and yields black, with the alpha of 1 set above.
    if (m.reserved) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // Starts at zero because the fields below are combined with OR.
    int32_t ep[4][3] = {};
    for (const bc6h_field_desc *f = m.fields; f->endpoint >= 0; ++f) {
        const uint32_t v = bptc_read_bits(block, p, f->bit_count);
        p += f->bit_count;
        if (!f->reversed) {
            ep[f->endpoint][f->component] |= static_cast<int32_t>(v << f->first_bit);
        } else {
            // Mirrors the run: with first_bit 10 and 2 bits, stream bit 0 goes to bit 11 and
            // stream bit 1 to bit 10.
            for (int i = 0; i < f->bit_count; ++i)
                if (v & (1u << i)) ep[f->endpoint][f->component] |= 1 << (f->first_bit + f->bit_count - 1 - i);
        }
    }
    const int n_ep = m.partition_bits ? 4 : 2;
    const int32_t mask = (1 << m.endpoint_bits) - 1;
    // Offsets apply to the raw endpoint 0, so this comes before the unquantizing. The sum wraps at
    // the endpoint width: with 10 bits, 1020 + 5 becomes 1. A signed format gets its sign back in
    // unquantize, after the mask.
    if (m.transformed)
        for (int k = 1; k < n_ep; ++k)
            for (int c = 0; c < 3; ++c)
                ep[k][c] = (ep[0][c] + sign_extend_bits(ep[k][c], m.delta_bits[c])) & mask;
    for (int k = 0; k < n_ep; ++k)
        for (int c = 0; c < 3; ++c) ep[k][c] = unquantize(ep[k][c], m.endpoint_bits, is_signed);
    int partition = 0, subsets_count = 1;
    uint32_t subsets = 0;
    // The partition number follows the endpoint fields. Its 5 bits reach only the first 32 entries
    // of the two-subset tables shared with BC7.
    if (m.partition_bits == 5) {
        partition = static_cast<int>(bptc_read_bits(block, p, 5));
        p += 5;
        subsets = bptc_partition_table2[partition];
        subsets_count = 2;
    }
    const int anchors = bptc_anchors_before(subsets_count, partition, t);
    const int width = m.index_bits - (bptc_texel_is_anchor(subsets_count, partition, t) ? 1 : 0);
    // p now stands at the first index. Each texel takes index_bits, less one bit for each anchor
    // passed on the way.
    const int index = static_cast<int>(bptc_read_bits(block, p + m.index_bits * t - anchors, width));
    const int s = static_cast<int>((subsets >> (2 * t)) & 3);
    for (int c = 0; c < 3; ++c) {
        const int v = bptc_weighted_mix(ep[2 * s][c], ep[2 * s + 1][c], index, m.index_bits);
        int h;
        // Scales the 16-bit value so that its maximum becomes 0x7BFF, the largest finite half:
        // 0x7FFF * 31 / 32 when signed, 0xFFFF * 31 / 64 when not. Half floats store sign and
        // magnitude, so a negative value is negated first and bit 15 set.
        if (is_signed) h = v < 0 ? ((-v * 31) / 32) | 0x8000 : (v * 31) / 32;
        else h = (v * 31) / 64;
        // h is the bit pattern of a half float, not a number to be converted.
        out[c] = util_float_from_half(static_cast<uint16_t>(h & 0xFFFF));
    }
}

namespace {

// Blocks are 4x4 texels in 16 bytes, and a partly used block at the end of a row counts as a whole
// one. With a row_length of 10 there are 3 blocks in a row, so texel (5, 6) is in block 4, at byte
// 64, as texel 1 + 4 * 2 = 9.
void block_and_texel(const uint8_t *data, int row_length, int i, int j, const uint8_t **block, int *t) {
    *block = data + 16 * (static_cast<size_t>(j / 4) * static_cast<size_t>((row_length + 3) / 4) + static_cast<size_t>(i / 4));
    *t = (i % 4) + 4 * (j % 4);
}

template <bool srgb>
void fetch_bc7(const uint8_t *data, int row_length, int i, int j, float out[4]) {
    const uint8_t *block;
    int t;
    block_and_texel(data, row_length, i, j, &block, &t);
    uint8_t texel[4];
    bc7_decode_texel(block, texel, t);
    // The sRGB curve applies to colour only; alpha is linear in both variants. Decoding happens
    // after interpolation, on the finished 8-bit texel.
    for (int c = 0; c < 3; ++c) out[c] = srgb ? util_srgb_decode_float(texel[c]) : ubyte_div_255(texel[c]);
    out[3] = ubyte_div_255(texel[3]);
}

// The decoder already produces floats and sets alpha, so it writes straight into out.
template <bool is_signed>
void fetch_bc6h(const uint8_t *data, int row_length, int i, int j, float out[4]) {
    const uint8_t *block;
    int t;
    block_and_texel(data, row_length, i, j, &block, &t);
    bc6h_decode_texel(block, out, t, is_signed);
}

}  // namespace

// The template argument selects sRGB decoding for BC7 and signed endpoints for BC6H. Null tells
// the caller that the format is not from this family.
compressed_fetch_func _vorn_bptc_fetch_func_for(int32_t format) {
    switch (format) {
    case VORN_FORMAT_BPTC_RGBA_UNORM: return fetch_bc7<false>;
    case VORN_FORMAT_BPTC_SRGB_ALPHA_UNORM: return fetch_bc7<true>;
    case VORN_FORMAT_BPTC_RGB_SIGNED_FLOAT: return fetch_bc6h<true>;
    case VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT: return fetch_bc6h<false>;
    default: return nullptr;
    }
}
