// The ETC, RGTC/LATC, FXT1 and BPTC codecs on arrays: fixed blocks with known texels, and
// encoders whose blocks decode close to random inputs.
#include <gtest/gtest.h>
#include <string.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "util/half_float.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texcompress_bptc.h"
#include "vorn/main/texcompress_etc.h"
#include "vorn/main/texcompress_fxt1.h"
#include "vorn/main/texcompress_rgtc.h"

namespace {

using floats = std::vector<float>;

floats fetch(int32_t format, const uint8_t *data, int row_length, int i, int j) {
    floats out(4, -9.0f);
    _vorn_compressed_fetch_func_for(format)(data, row_length, i, j, out.data());
    return out;
}

uint32_t read_bits(const uint8_t *b, int pos, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v |= static_cast<uint32_t>((b[(pos + i) / 8] >> ((pos + i) % 8)) & 1) << i;
    return v;
}

TEST(EtcCodec, Etc1DifferentialWrapsWhereEtc2SeesTMode) {
    // R = 0, dR = -1, differential, codewords 0, all indices 0 (+2).
    const uint8_t block[8] = {0x07, 0x00, 0x00, 0x02, 0, 0, 0, 0};
    EXPECT_EQ(fetch(VORN_FORMAT_ETC1_RGB8, block, 4, 2, 0)[0], 1.0f);  // second colour: red 255
    EXPECT_EQ(fetch(VORN_FORMAT_ETC1_RGB8, block, 4, 0, 0)[0], 2 / 255.0f);
    // ETC2 reads it as T mode: paint colour 0 is colour 1, whose red is b0[4:3], b0[1:0] = 3.
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_RGB8, block, 4, 0, 0), (floats{51 / 255.0f, 0, 0, 1}));
    uint8_t rgba[4] = {};
    _vorn_decode_etc1_rgb8_to_rgba8(rgba, 4, block, 8, 1, 1);  // a 1x1 image writes 4 bytes
    EXPECT_EQ(rgba[3], 255);
}

TEST(EtcCodec, PlanarAndPunchThrough) {
    // Planar (B + dB out of range): O = 0, H = V = the largest 6- and 7-bit values.
    const uint8_t planar[8] = {0x00, 0x00, 0x04, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_RGB8, planar, 4, 3, 3), (floats{1, 1, 1, 1}));
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_RGB8, planar, 4, 0, 0), (floats{0, 0, 0, 1}));
    // R = 31, dR = 0 and G = 0, dG = -4: H mode. Colour 1 is (255, 0, 0), colour 2 black;
    // colour 1 >= colour 2 makes the distance index odd (1: distance 6); index 0 is colour 1 + d.
    const uint8_t h_mode[8] = {0xF8, 0x04, 0x00, 0x02, 0, 0, 0, 0};
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_RGB8, h_mode, 4, 0, 0), (floats{1, 6 / 255.0f, 6 / 255.0f, 1}));
    // Punch-through, opaque flag 0, index 2 texels decode to four zeros.
    const uint8_t punch[8] = {0x80, 0x80, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00};  // every index 2
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1, punch, 4, 1, 1), (floats{0, 0, 0, 0}));
    uint8_t img[4 * 4 * 4];
    memset(img, 0x77, sizeof img);
    _vorn_decode_etc2_to_rgba8(img, 16, punch, 8, 4, 4, VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1);
    EXPECT_EQ(img[0] | img[1] | img[2] | img[3], 0);
    _vorn_decode_etc2_to_rgba8(img, 16, punch, 8, 4, 4, VORN_FORMAT_ETC1_RGB8);  // not an ETC2 format: untouched
    EXPECT_EQ(img[0], 0);
}

// The encoder's blocks decode to texels the formats hold exactly: white and black halves (one
// modifier moves every channel, so only colours that clamp alike are exact), alpha 0, 128 and
// 255, a transparent punch-through texel, and the 11-bit ends 0 and 2047.
TEST(EtcCodec, EncodedBlocksDecodeToExactTexels) {
    uint8_t rgba[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        const bool left = i % 4 < 2;
        rgba[4 * i + 0] = rgba[4 * i + 1] = rgba[4 * i + 2] = left ? 255 : 0;
        rgba[4 * i + 3] = i == 5 ? 0 : (left ? 255 : 128);
    }
    for (int32_t f : {VORN_FORMAT_ETC2_RGB8, VORN_FORMAT_ETC2_RGBA8_EAC, VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1}) {
        uint8_t block[16] = {}, out[4 * 4 * 4] = {};
        _vorn_etc2_encode_image(f, 4, 4, rgba, 16, block, 16);
        _vorn_decode_etc2_to_rgba8(out, 16, block, 16, 4, 4, f);
        for (int i = 0; i < 16; ++i) {
            const bool gone = f == VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1 && i == 5;
            // Punch-through alpha is one bit: 128 is opaque.
            uint8_t alpha = f == VORN_FORMAT_ETC2_RGB8 ? 255 : rgba[4 * i + 3];
            if (f == VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1 && alpha == 128) alpha = 255;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(out[4 * i + c], gone ? 0 : rgba[4 * i + c]) << f << " texel " << i;
            EXPECT_EQ(out[4 * i + 3], alpha) << f << " texel " << i;
        }
    }
    float red[16];
    for (int i = 0; i < 16; ++i) red[i] = i % 2 ? 1.0f : 0.0f;
    uint8_t block[8] = {};
    uint16_t out[16] = {};
    _vorn_etc2_encode_image(VORN_FORMAT_ETC2_R11_EAC, 4, 4, reinterpret_cast<const uint8_t *>(red), 16, block, 8);
    _vorn_decode_etc2_to_rgba8(reinterpret_cast<uint8_t *>(out), 8, block, 8, 4, 4, VORN_FORMAT_ETC2_R11_EAC);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i % 2 ? 65535 : 0) << "texel " << i;
}

TEST(EtcCodec, EacValues) {
    // Unsigned: base 255, multiplier 15, every index 7 (modifier 14): clamps to 2047 -> 1.0.
    const uint8_t high[8] = {255, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_R11_EAC, high, 4, 1, 2), (floats{1, 0, 0, 1}));
    // Base 0, multiplier 0, index 0 (modifier -3): v = 1.
    const uint8_t low[8] = {0, 0x00, 0, 0, 0, 0, 0, 0};
    uint16_t v = 0;
    _vorn_decode_etc2_to_rgba8(reinterpret_cast<uint8_t *>(&v), 2, low, 8, 1, 1, VORN_FORMAT_ETC2_R11_EAC);
    EXPECT_EQ(v, (1 << 5) | (1 >> 6));
    // Signed: base -128 reads as -127; with modifier -3 x 15 it clamps to -1023 -> -32767.
    const uint8_t neg[8] = {0x80, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    int16_t s = 0;
    _vorn_decode_etc2_to_rgba8(reinterpret_cast<uint8_t *>(&s), 2, neg, 8, 1, 1, VORN_FORMAT_ETC2_SIGNED_R11_EAC);
    EXPECT_EQ(s, -32767);
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_SIGNED_R11_EAC, neg, 4, 0, 0)[0], (-65534.0f + 1.0f) * 0.000015259022f);
    // A zero signed texel fetches as 1/65535, not 0.
    const uint8_t zero_mult_idx4[8] = {0, 0x0D, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24};  // table 13, index 4: 0
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_SIGNED_R11_EAC, zero_mult_idx4, 4, 0, 0)[0], 0.000015259022f);
    // RGBA8 EAC with multiplier 0: alpha equals the base.
    uint8_t rgba8[16] = {200, 0x00};
    EXPECT_EQ(fetch(VORN_FORMAT_ETC2_RGBA8_EAC, rgba8, 4, 3, 3)[3], 200 / 255.0f);
}

TEST(RgtcCodec, FetchConversions) {
    // Endpoints 255, 0 and every index 0 (texels 255) / index 1 (texels 0).
    const uint8_t u[16] = {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    EXPECT_EQ(fetch(VORN_FORMAT_LA_LATC2_UNORM, u, 4, 0, 0), (floats{1, 1, 1, 0}));
    EXPECT_EQ(fetch(VORN_FORMAT_RG_RGTC2_UNORM, u, 4, 0, 0), (floats{1, 0, 0, 1}));
    const uint8_t s[8] = {0x80, 0x00, 0, 0, 0, 0, 0, 0};  // every texel -128
    EXPECT_EQ(fetch(VORN_FORMAT_R_RGTC1_SNORM, s, 4, 1, 1)[0], -1.0f);
    const uint8_t z[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // every texel 0
    EXPECT_EQ(fetch(VORN_FORMAT_L_LATC1_SNORM, z, 4, 0, 0)[0], 0.003921569f);
    EXPECT_EQ(fetch(VORN_FORMAT_L_LATC1_SNORM, z, 4, 0, 0)[3], 1.0f);
    EXPECT_EQ(fetch(VORN_FORMAT_R_RGTC1_SNORM, z, 4, 0, 0)[0], 0.0f);
}

TEST(RgtcCodec, EncodersRoundTrip) {
    std::mt19937 rng(7);
    for (int channels = 1; channels <= 2; ++channels) {
        const int w = 6, h = 5;  // partial blocks on both edges
        std::vector<uint8_t> src(static_cast<size_t>(w) * h * channels);
        for (uint8_t &v : src) v = static_cast<uint8_t>(100 + rng() % 40);
        const int stride = 3 * 8 * channels;  // a gap of one block after each block row
        std::vector<uint8_t> dst(2 * stride, 0xEE);
        _vorn_rgtc_encode_unsigned(channels, w, h, src.data(), dst.data(), stride);
        EXPECT_EQ(dst[2 * 8 * channels], 0xEE);  // the gap stays untouched
        const int32_t f = channels == 1 ? VORN_FORMAT_R_RGTC1_UNORM : VORN_FORMAT_RG_RGTC2_UNORM;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const floats t = fetch(f, dst.data(), stride * 4 / (8 * channels), x, y);
                for (int c = 0; c < channels; ++c)
                    EXPECT_NEAR(t[c] * 255.0f, src[(y * w + x) * channels + c], 4.0f) << x << "," << y;
            }
        std::vector<float> fsrc(src.size());
        for (size_t i = 0; i < src.size(); ++i) fsrc[i] = (static_cast<float>(src[i]) - 128.0f) / 127.0f;
        _vorn_rgtc_encode_signed(channels, w, h, fsrc.data(), dst.data(), stride);
        const int32_t sf = channels == 1 ? VORN_FORMAT_R_RGTC1_SNORM : VORN_FORMAT_RG_RGTC2_SNORM;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_NEAR(fetch(sf, dst.data(), stride * 4 / (8 * channels), x, y)[0], fsrc[(y * w + x) * channels], 0.04f);
    }
    // Truncation of f x 127: 0.999 is 126, 2.5 is 127, -3 is -128 (uniform blocks keep their value).
    const struct {
        float f;
        int8_t stored;
    } cases[] = {{0.999f, 126}, {2.5f, 127}, {-3.0f, -128}, {-1.0f, -127}, {1.0f, 127}};
    for (const auto &c : cases) {
        const std::vector<float> uniform(16, c.f);
        uint8_t block[8];
        _vorn_rgtc_encode_signed(1, 4, 4, uniform.data(), block, 8);
        EXPECT_EQ(static_cast<int8_t>(block[0]), c.stored) << c.f;
    }
}

TEST(Fxt1Codec, FixedBlocks) {
    const uint8_t zero[16] = {};
    uint8_t t[4];
    fxt1_decode_texel(zero, 8, 3, 2, t);
    EXPECT_EQ((std::vector<uint8_t>(t, t + 4)), (std::vector<uint8_t>{0, 0, 0, 255}));
    uint8_t clear[16];
    memset(clear, 0xFF, 12);
    memset(clear + 12, 0, 4);
    EXPECT_EQ(fetch(VORN_FORMAT_RGB_FXT1, clear, 8, 5, 1), (floats{0, 0, 0, 1}));
    EXPECT_EQ(fetch(VORN_FORMAT_RGBA_FXT1, clear, 8, 5, 1), (floats{0, 0, 0, 0}));
    // Two-colour index 3 between red 255 and 0: (3 x 255 + 3) / 6 = 128.
    uint32_t w[4] = {3, 0, 0, 0};
    w[3] = 0x1Fu << 10;  // colour 0 red = 31 (bits 106-110), colour 1 black
    uint8_t block[16];
    memcpy(block, w, 16);
    fxt1_decode_texel(block, 8, 0, 0, t);
    EXPECT_EQ(t[0], 128);
}

// Random images made of two colours per block decode close to their input.
TEST(Fxt1Codec, EncoderRoundTrip) {
    std::mt19937 rng(11);
    for (int comps : {3, 4}) {
        const int w = 10, h = 5;  // padded to 16 x 8
        std::vector<uint8_t> src(static_cast<size_t>(w) * h * comps);
        uint8_t a[4], b[4];
        for (int c = 0; c < 4; ++c) {
            a[c] = static_cast<uint8_t>(rng() % 256);
            b[c] = static_cast<uint8_t>(rng() % 256);
        }
        a[3] = b[3] = 255;
        for (int i = 0; i < w * h; ++i) memcpy(&src[static_cast<size_t>(i) * comps], rng() % 2 ? a : b, comps);
        std::vector<uint8_t> dst(2 * 2 * 16);
        ASSERT_TRUE(fxt1_encode_image(w, h, comps, src.data(), w * comps, dst.data(), 32));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t t[4];
                fxt1_decode_texel(dst.data(), 16, x, y, t);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[c], src[(y * w + x) * comps + c], 8) << comps << ":" << x << "," << y;
                EXPECT_EQ(t[3], 255);
            }
    }
    // All transparent black: the two-colour block with every index 7.
    std::vector<uint8_t> clear(8 * 4 * 4, 0), out(16);
    ASSERT_TRUE(fxt1_encode_image(8, 4, 4, clear.data(), 32, out.data(), 16));
    uint32_t words[4];
    memcpy(words, out.data(), 16);
    EXPECT_EQ(words[0] & words[1] & words[2], 0xFFFFFFFFu);
    EXPECT_EQ(words[3], 0u);
}

TEST(BptcCodec, PartitionTablesAreConsistent) {
    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(bptc_partition_table2[p] & 3, 0u);
        EXPECT_EQ((bptc_partition_table2[p] >> (2 * bptc_anchor_table2[p])) & 3, 1u) << p;
        EXPECT_EQ((bptc_partition_table3[p] >> (2 * bptc_anchor_table3_1[p])) & 3, 1u) << p;
        EXPECT_EQ((bptc_partition_table3[p] >> (2 * bptc_anchor_table3_2[p])) & 3, 2u) << p;
    }
}

TEST(BptcCodec, Bc6hEndpointAndReservedModes) {
    // Header 00011 (one region, 10-bit untransformed), every endpoint component 1023.
    uint8_t block[16] = {};
    auto put = [&](int pos, int count, uint32_t v) {
        for (int i = 0; i < count; ++i)
            if (v >> i & 1) block[(pos + i) / 8] |= static_cast<uint8_t>(1 << ((pos + i) % 8));
    };
    put(0, 5, 3);
    for (int k = 0; k < 6; ++k) put(5 + 10 * k, 10, 1023);
    float out[4];
    bc6h_decode_texel(block, out, 7, false);
    EXPECT_EQ(util_half_from_float(out[0]), 0x7BFF);
    EXPECT_EQ(out[0], 65504.0f);
    EXPECT_EQ(out[3], 1.0f);
    const uint8_t reserved[16] = {0x13};
    bc6h_decode_texel(reserved, out, 0, true);
    EXPECT_EQ((floats(out, out + 4)), (floats{0, 0, 0, 1}));
    // BC7 block of zero first byte: opaque black.
    const uint8_t empty[16] = {};
    EXPECT_EQ(fetch(VORN_FORMAT_BPTC_RGBA_UNORM, empty, 4, 0, 0), (floats{0, 0, 0, 1}));
}

TEST(BptcCodec, Bc7BlackAndWhiteBlock) {
    uint8_t src[4 * 4 * 4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) memset(src + 16 * y + 4 * x, x < 2 ? 0 : 255, 3), src[16 * y + 4 * x + 3] = 255;
    uint8_t block[16];
    bc7_encode_image(4, 4, src, 16, block, 16);
    EXPECT_EQ(read_bits(block, 0, 5), 16u);
    EXPECT_EQ(read_bits(block, 8, 5), 0u);    // R of endpoint 0
    EXPECT_EQ(read_bits(block, 13, 5), 31u);  // R of endpoint 1
    EXPECT_EQ(read_bits(block, 38, 6), 63u);
    EXPECT_EQ(read_bits(block, 44, 6), 63u);
    EXPECT_EQ(read_bits(block, 50, 1), 0u);       // texel 0
    EXPECT_EQ(read_bits(block, 51 + 2, 2), 3u);  // texel 2
    EXPECT_EQ(read_bits(block, 81, 32) | read_bits(block, 113, 15), 0u);
    uint8_t t[4];
    bc7_decode_texel(block, t, 3);
    EXPECT_EQ((std::vector<uint8_t>(t, t + 4)), (std::vector<uint8_t>{255, 255, 255, 255}));
}

// Random images of two colours per block decode close to their input.
TEST(BptcCodec, EncodersRoundTrip) {
    std::mt19937 rng(3);
    const int w = 6, h = 6;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4);
    std::vector<float> fsrc(static_cast<size_t>(w) * h * 3);
    uint8_t a[4], b[4];
    float fa[3], fb[3];
    for (int c = 0; c < 4; ++c) {
        a[c] = static_cast<uint8_t>(rng() % 256);
        b[c] = static_cast<uint8_t>(rng() % 256);
    }
    for (int c = 0; c < 3; ++c) {
        fa[c] = static_cast<float>(rng() % 1000) / 10.0f;
        fb[c] = static_cast<float>(rng() % 1000) / 10.0f;
    }
    for (int i = 0; i < w * h; ++i) {
        const bool pick = rng() % 2;
        memcpy(&src[4 * static_cast<size_t>(i)], pick ? a : b, 4);
        memcpy(&fsrc[3 * static_cast<size_t>(i)], pick ? fa : fb, 12);
    }
    std::vector<uint8_t> dst(2 * 48, 0xEE);  // block rows one block apart from the next
    bc7_encode_image(w, h, src.data(), 4 * w, dst.data(), 48);
    EXPECT_EQ(dst[32], 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const floats t = fetch(VORN_FORMAT_BPTC_RGBA_UNORM, dst.data(), 12, x, y);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(t[c] * 255.0f, src[4 * (y * w + x) + c], 12.0f) << x << "," << y;
        }
    for (bool is_signed : {false, true}) {
        bc6h_encode_image(w, h, fsrc.data(), 12 * w, dst.data(), 48, is_signed);
        const int32_t f = is_signed ? VORN_FORMAT_BPTC_RGB_SIGNED_FLOAT : VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const floats t = fetch(f, dst.data(), 12, x, y);
                for (int c = 0; c < 3; ++c) {
                    const float want = fsrc[3 * (y * w + x) + c];
                    EXPECT_NEAR(t[c], want, 0.08f * want + 0.5f) << is_signed << " " << x << "," << y;
                }
            }
    }
}

}  // namespace
