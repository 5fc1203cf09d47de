// Channel conversions, the swizzle-and-convert routines and the image converter.
#include "vorn/main/image_convert.h"

#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "vorn/main/chan_convert.h"
#include "vorn/main/format_unpack.h"
#include "vorn/main/swizzle_convert.h"

namespace {

// Checks the conversions from the bottom up: single channels, then rows of pixels with a swizzle,
// then whole images with strides. The expected values are mostly written out by hand, so rounding,
// clamping and NaN results are pinned exactly, and tolerances appear only in image tests that
// compare floats. Row tests mostly go through the swz helper, which fills its output with a marker
// value so that a call that writes nothing can be seen. Image tests read packed results back with
// the unpack functions.
const float kNaN = std::nanf("");

TEST(ChanConvert, NormalizedValues) {
    for (unsigned n = 1; n <= 32; ++n) {
        EXPECT_EQ(chan_unorm_to_float(chan_maxu(n), n), 1.0f) << n;
        EXPECT_EQ(chan_unorm_to_float(0, n), 0.0f) << n;
    }
    // -128 / 127 lies below -1, so it is clamped and the two lowest codes give the same value.
    EXPECT_EQ(chan_snorm_to_float(-128, 8), -1.0f);
    EXPECT_EQ(chan_snorm_to_float(-127, 8), -1.0f);
    EXPECT_EQ(chan_snorm_to_float(127, 8), 1.0f);
    // Scaled values round to nearest: 0.5 * 255 = 127.5 gives 128 and 0.25 * 65535 = 16383.75
    // gives 16384. Input above 1 clamps, and NaN becomes 0.
    struct U { float x; unsigned n; uint32_t want; } unorm[] = {
        {0.5f, 8, 128}, {-0.0f, 8, 0}, {1.0f, 32, 4294967295u}, {2.0f, 8, 255}, {kNaN, 8, 0}, {0.25f, 16, 16384}};
    for (const U &c : unorm) EXPECT_EQ(chan_float_to_unorm(c.x, c.n), c.want) << c.x << " " << c.n;
    // -1.0 maps to -127 at 8 bits, leaving -128 unused, but to INT32_MIN at 32 bits. A float
    // cannot hold 2147483647; the nearest one is 2147483648.
    struct S { float x; unsigned n; int32_t want; } snorm[] = {
        {-1.0f, 8, -127}, {-3.0f, 8, -127}, {1.0f, 16, 32767}, {1.0f, 32, 2147483647}, {kNaN, 8, 0}, {-1.0f, 32, INT32_MIN}};
    for (const S &c : snorm) EXPECT_EQ(chan_float_to_snorm(c.x, c.n), c.want) << c.x << " " << c.n;
}

TEST(ChanConvert, BetweenWidths) {
    // Narrowing rounds instead of dropping bits: 128 * 31 / 255 = 15.56 gives 16, where a plain
    // shift by 3 would also give 16 but for 255 both ends must meet at 31. Widening 3 from 8 to 15
    // bits gives 385, from 3 * 32767 / 255 = 385.5 cut down, so full scale still reaches full
    // scale. Negative signed input becomes 0 in an unsigned channel.
    struct C { uint32_t got, want; } cases[] = {
        {chan_unorm_to_unorm(31, 5, 8), 255}, {chan_unorm_to_unorm(255, 8, 5), 31},
        {chan_unorm_to_unorm(128, 8, 5), 16}, {chan_unorm_to_unorm(65535, 16, 8), 255},
        {chan_unorm_to_unorm(255, 8, 16), 65535}, {chan_unorm_to_unorm(255, 8, 32), 0xFFFFFFFFu},
        {chan_unorm_to_unorm(0xFFFFFFFFu, 32, 8), 255}, {chan_unorm_to_unorm(3, 8, 15), 3 * 128 + 1},
        {uint32_t(chan_unorm_to_snorm(255, 8, 16)), 32767}, {uint32_t(chan_unorm_to_snorm(0, 8, 16)), 0},
        {chan_snorm_to_unorm(-5, 8, 8), 0}, {chan_snorm_to_unorm(127, 8, 8), 255},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
    // The two lowest 16-bit inputs differ on the way to 8 bits. -32768 gives -127, while -32767
    // gives -128, the value of -32767 / 256 = -127.996 rounded down. Widening the lowest 8-bit
    // code gives -32767, the same as for -127 scaled up.
    struct S { int32_t got, want; } snorm[] = {
        {chan_snorm_to_snorm(127, 8, 16), 32767}, {chan_snorm_to_snorm(-128, 8, 16), -32767},
        {chan_snorm_to_snorm(32767, 16, 32), 2147483647}, {chan_snorm_to_snorm(-32768, 16, 8), -127},
        {chan_snorm_to_snorm(-32767, 16, 8), -128}, {chan_snorm_to_snorm(127, 8, 32), 2147483647},
    };
    for (size_t i = 0; i < sizeof snorm / sizeof snorm[0]; ++i) EXPECT_EQ(snorm[i].got, snorm[i].want) << i;
}

TEST(ChanConvert, Integers) {
    EXPECT_EQ(chan_unsigned_to_signed(40000, 16), 32767);
    EXPECT_EQ(chan_signed_to_unsigned(-5, 8), 0u);
    EXPECT_EQ(chan_signed_to_unsigned(300, 8), 255u);
    EXPECT_EQ(chan_signed_to_signed(-40000, 16), -32768);
    // Integer conversion from float cuts toward zero, so 3.9 gives 3 and -2.7 below gives -2, with
    // no scaling by the channel maximum.
    EXPECT_EQ(chan_float_to_unsigned(3.9f, 8), 3u);
    EXPECT_EQ(chan_float_to_unsigned(300.0f, 8), 255u);
    EXPECT_EQ(chan_float_to_unsigned(-0.5f, 8), 0u);
    // 3.0e9 is above INT32_MAX, so a conversion that went through a signed 32-bit integer would
    // lose this value.
    EXPECT_EQ(chan_float_to_unsigned(3.0e9f, 32), 3000000000u);
    EXPECT_EQ(chan_float_to_unsigned(kNaN, 32), 0u);
    EXPECT_EQ(chan_float_to_signed(-2.7f, 16), -2);
    // The lower limit for float input is -32767 at 16 bits, although the integer conversion above
    // clamps -40000 to -32768. At 32 bits the limit is INT32_MIN.
    EXPECT_EQ(chan_float_to_signed(-32768.0f, 16), -32767);
    EXPECT_EQ(chan_float_to_signed(40000.0f, 16), 32767);
    // 2147483648.0f is one more than INT32_MAX, and casting it straight to int32_t is undefined in
    // C++, so the clamp has to come before the cast.
    EXPECT_EQ(chan_float_to_signed(2147483648.0f, 32), INT32_MAX);
    EXPECT_EQ(chan_float_to_signed(-2147483648.0f, 32), INT32_MIN);
    // NaN gives the lowest code here, unlike the 0 it gives in the unsigned and the normalized
    // conversions.
    EXPECT_EQ(chan_float_to_signed(kNaN, 8), -128);
    EXPECT_EQ(chan_half_to_unsigned(util_half_from_float(2.5f), 8), 2u);
    EXPECT_EQ(chan_half_to_unsigned(0x3C00, 8), 1u);
    EXPECT_EQ(chan_half_to_unsigned(util_half_from_float(-1.0f), 8), 0u);
    // 0x7C00 is positive infinity as a half float, which clamps to the channel maximum; 0x3C00
    // above is 1.0.
    EXPECT_EQ(chan_half_to_unsigned(0x7C00, 8), 255u);
}

// Converts a whole vector and returns the destination. The pixel count is src.size() / sc, so 8
// elements with sc = 4 make 2 pixels. For a dc outside 1 to 4 the buffer still gets 4 elements per
// pixel, all holding the fill value, so the caller can see that they were left alone. The vector s
// must hold four selectors.
template <typename D, typename S>
std::vector<D> swz(int32_t dt, int dc, const std::vector<S> &src, int32_t st, int sc, std::vector<uint8_t> s,
                   bool normalized, D fill = D(0x5A)) {
    const int32_t count = static_cast<int32_t>(src.size() / size_t(sc));
    std::vector<D> out(size_t(count) * size_t(dc > 0 && dc <= 4 ? dc : 4), fill);
    _vorn_convert_and_swizzle_channels(out.data(), dt, dc, src.data(), st, sc, s.data(), normalized, count);
    return out;
}
using ub = std::vector<uint8_t>;

TEST(SwizzleConvert, CopiesReordersAndAddsChannels) {
    const ub rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(swz<uint8_t>(0, 4, rgba, 0, 4, {0, 1, 2, 3}, true), rgba);
    // Selector 6 marks a channel whose content does not matter, so this swizzle still passes as a
    // plain copy and 4 and 8 survive. When a real conversion runs, as in the last case of this
    // test, the channel is zero instead.
    EXPECT_EQ(swz<uint8_t>(0, 4, rgba, 0, 4, {0, 1, 2, 6}, false), rgba);
    // Selector 5 supplies a one: 255 when normalized, and the integer 1 in the next case. Selector
    // 0 used three times spreads the single source channel.
    EXPECT_EQ(swz<uint8_t>(0, 4, ub{9, 20}, 0, 1, {0, 0, 0, 5}, true), (ub{9, 9, 9, 255, 20, 20, 20, 255}));
    EXPECT_EQ(swz<uint8_t>(0, 4, ub{9, 20}, 0, 1, {0, 0, 0, 5}, false), (ub{9, 9, 9, 1, 20, 20, 20, 1}));
    // In place: red and blue exchange in every pixel.
    ub inplace = rgba;
    const uint8_t bgra[4] = {2, 1, 0, 3};
    // Source and destination share one buffer, so all four channels of a pixel must be read before
    // the first is written; otherwise red would be overwritten before it reaches the blue
    // position.
    _vorn_convert_and_swizzle_channels(inplace.data(), 0, 4, inplace.data(), 0, 4, bgra, true, 2);
    EXPECT_EQ(inplace, (ub{3, 2, 1, 4, 7, 6, 5, 8}));
    // A padding element (selector 6) receives a defined zero.
    EXPECT_EQ(swz<uint8_t>(0, 4, std::vector<float>{1.0f, 0.0f, 0.5f}, 14, 3, {0, 1, 2, 6}, true), (ub{255, 0, 128, 0}));
}

TEST(SwizzleConvert, ConversionCells) {
    EXPECT_EQ(swz<uint8_t>(0, 3, std::vector<float>{-0.5f, 0.5f, 2.0f}, 14, 3, {0, 1, 2, 3}, true), (ub{0, 128, 255}));
    // Normalized, -128.0 clamps to -1 and becomes -127, and NaN becomes 0. Without normalization,
    // in the next case, NaN becomes -128 while -128.0 stops at -127, as in the single-channel
    // tests.
    EXPECT_EQ((swz<int8_t>(4, 2, std::vector<float>{kNaN, -128.0f}, 14, 2, {0, 1, 2, 3}, true)), (std::vector<int8_t>{0, -127}));
    EXPECT_EQ((swz<int8_t>(4, 2, std::vector<float>{kNaN, -128.0f}, 14, 2, {0, 1, 2, 3}, false)), (std::vector<int8_t>{-128, -127}));
    // These are the half floats 1.0, -1.0 and positive infinity, so each unsigned width must give
    // 1, 0 and its own maximum.
    const std::vector<uint16_t> halves = {0x3C00, 0xBC00, 0x7C00};
    EXPECT_EQ((swz<uint8_t>(0, 3, halves, 13, 3, {0, 1, 2, 3}, false)), (ub{1, 0, 255}));
    EXPECT_EQ((swz<uint16_t>(1, 3, halves, 13, 3, {0, 1, 2, 3}, false)), (std::vector<uint16_t>{1, 0, 65535}));
    EXPECT_EQ((swz<uint32_t>(2, 3, halves, 13, 3, {0, 1, 2, 3}, false)), (std::vector<uint32_t>{1, 0, 0xFFFFFFFFu}));
    EXPECT_EQ((swz<int8_t>(4, 2, std::vector<int16_t>{-32767, -32768}, 5, 2, {0, 1, 2, 3}, true)),
              (std::vector<int8_t>{-128, -127}));
    // Two source channels fill four: selector 4 supplies zero and selector 5 one, here 0.0 and
    // 1.0.
    EXPECT_EQ((swz<float>(14, 4, ub{255, 0}, 0, 2, {0, 1, 4, 5}, true)), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    // 0xFFFFFFFF needs 32 significant bits and a float has 24, so it rounds up to 4294967296.
    EXPECT_EQ((swz<float>(14, 2, std::vector<uint32_t>{0xFFFFFFFFu, 7}, 2, 2, {0, 1, 2, 3}, false)),
              (std::vector<float>{4294967296.0f, 7.0f}));
    EXPECT_EQ((swz<uint16_t>(13, 1, ub{255}, 0, 1, {0, 1, 2, 3}, true)), (std::vector<uint16_t>{0x3C00}));
    // Float to float keeps the bit pattern, negative zero included.
    EXPECT_EQ(std::bit_cast<uint32_t>(swz<float>(14, 2, std::vector<float>{-0.0f, 1.0f}, 14, 2, {1, 0, 2, 3}, true)[1]),
              0x80000000u);
}

TEST(SwizzleConvert, UnknownTypesAndCountsWriteNothing) {
    const ub src = {1, 2, 3, 4};
    // The reversed swizzle rules out the plain copy, so the source type has to be understood; as
    // it is not, every byte keeps the fill value.
    for (int32_t st : {3, 7, 15}) EXPECT_EQ(swz<uint8_t>(0, 4, src, st, 4, {3, 2, 1, 0}, true), ub(4, 0x5A)) << st;
    // Calls the byte routine directly with channel counts just outside 1 to 4. The 8-byte buffer
    // has room for five channels, so a stray write would land inside it and be seen.
    for (int dc : {0, 5}) {
        ub out(8, 0x5A);
        const uint8_t s[4] = {3, 2, 1, 0};
        swizzle_convert_to_ubyte(out.data(), dc, src.data(), 0, 4, s, true, 1);
        EXPECT_EQ(out, ub(8, 0x5A)) << dc;
    }
    EXPECT_EQ(swz<uint8_t>(7, 4, src, 0, 4, {3, 2, 1, 0}, true), ub(4, 0x5A));
    // Equal types with an identity swizzle need no knowledge of the element type beyond its size,
    // so type 8 gets through here although type 7 above, with a reversed swizzle, does not.
    EXPECT_EQ(swz<uint8_t>(8, 4, src, 8, 4, {0, 1, 2, 3}, true), src);  // the plain copy still applies
}

TEST(Swizzles, InvertComposeAndRebase) {
    uint8_t out[4];
    const uint8_t lum[4] = {0, 0, 0, 5}, rev[4] = {3, 2, 1, 0}, rgbx[4] = {0, 1, 2, 5};
    // Three channels read source 0, and the first of them, channel 0, is kept as the inverse.
    // Sources 1 to 3 are read by no channel, so their entries become 6.
    _vorn_invert_swizzle(out, lum);
    EXPECT_EQ(memcmp(out, std::array<uint8_t, 4>{0, 6, 6, 6}.data(), 4), 0);
    _vorn_invert_swizzle(out, rev);
    EXPECT_EQ(memcmp(out, rev, 4), 0);
    _vorn_invert_swizzle(out, rgbx);
    EXPECT_EQ(memcmp(out, std::array<uint8_t, 4>{0, 1, 2, 6}.data(), 4), 0);
    const uint8_t second[4] = {1, 4, 0, 5};
    // Each entry of the second swizzle looks up the first, and 4 and 5 pass through: entry 1 picks
    // rev[1] = 2, entry 0 picks rev[0] = 3.
    _vorn_compose_swizzles(rev, second, nullptr, out);
    EXPECT_EQ(memcmp(out, std::array<uint8_t, 4>{2, 4, 3, 5}.data(), 4), 0);
    // The optional third swizzle acts between the other two. For channel 0, second gives 1, lum[1]
    // gives 0 and rev[0] gives 3; applying lum last would give 2 there.
    _vorn_compose_swizzles(rev, second, lum, out);
    EXPECT_EQ(memcmp(out, std::array<uint8_t, 4>{3, 4, 3, 5}.data(), 4), 0);

    // The maps are in red, green, blue, alpha order whatever the component order of the base
    // format, so GL_BGRA is an identity and GL_BGR only forces alpha to one. The map is filled in
    // even when the result is false.
    struct C { GLenum base; uint8_t map[4]; bool changed; } cases[] = {
        {GL_RGBA, {0, 1, 2, 3}, false}, {GL_BGRA, {0, 1, 2, 3}, false}, {GL_ABGR_EXT, {0, 1, 2, 3}, false},
        {GL_RGBA_INTEGER, {0, 1, 2, 3}, false}, {GL_BGRA_INTEGER, {0, 1, 2, 3}, false},
        {GL_LUMINANCE, {0, 0, 0, 5}, true}, {GL_ALPHA, {4, 4, 4, 3}, true}, {GL_LUMINANCE_ALPHA, {0, 0, 0, 3}, true},
        {GL_INTENSITY, {0, 0, 0, 0}, true}, {GL_BGR, {0, 1, 2, 5}, true}, {GL_GREEN, {4, 1, 4, 5}, true},
        {GL_RG, {0, 1, 4, 5}, true},
    };
    for (const C &c : cases) {
        EXPECT_EQ(_vorn_rebase_swizzle_for_base_format(c.base, out), c.changed) << std::hex << c.base;
        EXPECT_EQ(memcmp(out, c.map, 4), 0) << std::hex << c.base;
    }
}

TEST(FormatToArrayFormat, ArraysPackedAndCompressed) {
    int arrays = 0;
    for (int32_t f = 1; f < VORN_FORMAT_COUNT; ++f) {
        GLenum type = 0;
        int32_t comps = 0;
        uint8_t s[4];
        bool norm = false;
        const bool ok = _vorn_format_to_array_format(f, &type, &comps, s, &norm);
        if (_vorn_format_is_block_compressed(f)) {
            EXPECT_FALSE(ok) << _vorn_format_name_of(f);
        }
        if (_vorn_format_layout_of(f) == VORN_FORMAT_LAYOUT_ARRAY) {
            EXPECT_TRUE(ok) << _vorn_format_name_of(f);
            ++arrays;
        }
    }
    // Keeps the loop from passing without having met a single array format.
    EXPECT_GT(arrays, 0);
    GLenum type;
    int32_t comps;
    uint8_t s[4];
    bool norm;
    ASSERT_TRUE(_vorn_format_to_array_format(VORN_FORMAT_B8G8R8A8_UNORM, &type, &comps, s, &norm));
    EXPECT_EQ(type, GLenum(GL_UNSIGNED_BYTE));
    EXPECT_EQ(comps, 4);
    EXPECT_TRUE(norm);
    // Fields of 5, 6 and 5 bits are not whole elements, so no array type can describe them.
    EXPECT_FALSE(_vorn_format_to_array_format(VORN_FORMAT_B5G6R5_UNORM, &type, &comps, s, &norm));
}

// 3 x 2 images with distinct values in every channel; rows padded to show the strides.
constexpr size_t W = 3, H = 2;

TEST(ImageConvert, B5G6R5ToRgbaFloatWithAndWithoutRebase) {
    const uint16_t px[H][W + 1] = {{0xF800, 0x07E0, 0x001F, 0}, {0x1234, 0xFFFF, 0x8410, 0}};
    // -7 cannot come from a normalized channel, so it marks elements that were not written.
    std::vector<float> out(H * (W + 1) * 4, -7.0f);
    const int32_t rgba_float = static_cast<int32_t>(_vorn_format_array_format_of(VORN_FORMAT_RGBA_FLOAT32));
    for (bool rebase : {false, true}) {
        const uint8_t lum[4] = {0, 0, 0, 5};
        ASSERT_TRUE(_vorn_convert_image_format(out.data(), rgba_float, (W + 1) * 16, px, VORN_FORMAT_B5G6R5_UNORM,
                                               (W + 1) * 2, W, H, rebase ? lum : nullptr));
        for (size_t y = 0; y < H; ++y)
            for (size_t x = 0; x < W; ++x) {
                const uint16_t v = px[y][x];
                // Decodes the pixel independently of the converter: 0x1234 has fields 2, 17 and
                // 20, giving 2/31, 17/63 and 20/31. With the luminance swizzle all three colour
                // channels become the red value 2/31.
                const float r = float(v >> 11) / 31.0f, g = float((v >> 5) & 63) / 63.0f, b = float(v & 31) / 31.0f;
                const float want[4] = {r, rebase ? r : g, rebase ? r : b, 1.0f};
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(out[(y * (W + 1) + x) * 4 + c], want[c], 1e-6f) << y << x << c << rebase;
            }
        EXPECT_EQ(out[(W) * 4], -7.0f);  // the padding of the first row is untouched
    }
}

TEST(ImageConvert, RawRgbUbyteToStoredFormats) {
    const uint8_t rgb[4] = {0, 1, 2, 5};
    const int32_t raw_rgb = static_cast<int32_t>(vorn_array_format(1, false, false, true, 3, rgb));
    // Each row has 9 bytes of pixels and 2 of padding, so the source stride passed below is 11,
    // not a multiple of the pixel size.
    const uint8_t src[H][W * 3 + 2] = {{0, 17, 34, 51, 68, 85, 102, 119, 255, 0, 0}, {200, 100, 50, 7, 8, 9, 128, 127, 129, 0, 0}};
    // Four bits have steps of 1/15, so rounding is off by at most half a step. Going from 8 to 16
    // bits multiplies by exactly 257, leaving only float noise. The small floats have as few as 5
    // mantissa bits, so their error grows with the value, which is why the check scales the
    // tolerance.
    struct C { int32_t dst; float tolerance; } cases[] = {
        {VORN_FORMAT_B4G4R4A4_UNORM, 0.5f / 15.0f + 1e-6f},  // through the 8-bit intermediate
        {VORN_FORMAT_RGBA_UNORM16, 1e-6f},                  // directly: both are arrays
        {VORN_FORMAT_R11G11B10_FLOAT, 1.0f / 32.0f},        // through the float intermediate
    };
    for (const C &c : cases) {
        const uint32_t bpp = _vorn_format_block_bytes(c.dst);
        // The 8 extra bytes sit past the last row, and the first of them shows an overrun.
        std::vector<uint8_t> out(H * W * bpp + 8, 0xEE);
        ASSERT_TRUE(_vorn_convert_image_format(out.data(), c.dst, W * bpp, src, raw_rgb, sizeof src[0], W, H, nullptr));
        EXPECT_EQ(out[H * W * bpp], 0xEE);
        for (size_t y = 0; y < H; ++y) {
            float back[W][4];
            _vorn_unpack_rgba_row(c.dst, W, out.data() + y * W * bpp, back);
            for (size_t x = 0; x < W; ++x) {
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(back[x][ch], src[y][x * 3 + ch] / 255.0f, c.tolerance * (1.0f + back[x][ch]))
                        << _vorn_format_name_of(c.dst) << " " << y << x << ch;
                EXPECT_EQ(back[x][3], 1.0f) << _vorn_format_name_of(c.dst);
            }
        }
    }
}

TEST(ImageConvert, ArrayToSameArrayAndIntegerIntermediate) {
    // Same layout, no rebase: each row byte for byte; height 0 writes nothing.
    const uint8_t src[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    uint8_t out[2][8] = {};
    const int32_t rgba8 = VORN_FORMAT_R8G8B8A8_UNORM;
    const int32_t bgra8 = VORN_FORMAT_B8G8R8A8_UNORM;
    ASSERT_TRUE(_vorn_convert_image_format(out, bgra8, 8, src, bgra8, 8, 2, 2, nullptr));
    EXPECT_EQ(memcmp(out, src, sizeof out), 0);
    uint8_t untouched[8] = {};
    ASSERT_TRUE(_vorn_convert_image_format(untouched, rgba8, 8, src, bgra8, 8, 2, 0, nullptr));
    for (uint8_t v : untouched) EXPECT_EQ(v, 0);
    // RGBA8 to BGRA8 exchanges red and blue.
    ASSERT_TRUE(_vorn_convert_image_format(out, bgra8, 8, src, rgba8, 8, 2, 2, nullptr));
    // The second pixel of the second row is 13, 14, 15, 16 and comes out as 15, 14, 13, 16.
    EXPECT_EQ(out[1][4], 15);
    EXPECT_EQ(out[1][6], 13);

    // Signed 16-bit RGBA integers to B10G10R10A2_UINT: negative values clamp to 0, large ones to
    // the field's maximum.
    const uint8_t id[4] = {0, 1, 2, 3};
    const int32_t raw_s16 = static_cast<int32_t>(vorn_array_format(2, true, false, false, 4, id));
    // 2000 is over the 10-bit maximum of 1023, and alpha 9 is over the 2-bit maximum of 3.
    const int16_t ints[2][4] = {{-5, 7, 2000, 1}, {100, 0, 1023, 9}};
    uint32_t packed[2] = {};
    ASSERT_TRUE(_vorn_convert_image_format(packed, VORN_FORMAT_B10G10R10A2_UINT, 4, ints, raw_s16, 8, 1, 2, nullptr));
    uint32_t back[2][4];
    // The image is 1 pixel wide and 2 high with a stride of 4 bytes, so its rows are adjacent and
    // can be unpacked as one row of 2 pixels.
    _vorn_unpack_uint_rgba_row(VORN_FORMAT_B10G10R10A2_UINT, 2, packed, back);
    EXPECT_EQ(back[0][0], 0u);
    EXPECT_EQ(back[0][1], 7u);
    EXPECT_EQ(back[0][2], 1023u);
    EXPECT_EQ(back[0][3], 1u);
    EXPECT_EQ(back[1][0], 100u);
    EXPECT_EQ(back[1][3], 3u);
}

}  // namespace
