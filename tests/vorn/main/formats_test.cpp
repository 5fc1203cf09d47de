// The format table, its queries, image sizes and the array-format lookup.
#include "vorn/main/formats.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_driver.h"
#include "vorn/main/formats_testing.h"

namespace {

// Checks the format table and the queries built on it: sizes, channel bits, colour encoding,
// matching client formats and the lookup from array-format codes back to table formats. The table
// is indexed by format id, so each row must carry its own index as its code. Array-format codes
// pack a channel count and four channel selectors into one word with the top bit set. The lookup
// for those codes is built when needed, and a failed build must not block a later one. Its tests
// reset that shared state around themselves.
TEST(FormatTable, RowsAreTheirOwnCodesAndNamed) {
    for (int32_t id = 0; id < VORN_FORMAT_COUNT; ++id) EXPECT_EQ(vorn_format_table[id].code, id);
    EXPECT_STREQ(_vorn_format_name_of(VORN_FORMAT_A8B8G8R8_UNORM), "VORN_FORMAT_A8B8G8R8_UNORM");
    EXPECT_STREQ(_vorn_format_name_of(221), "VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT");
    // Codes outside the table read the NONE row, never past the table.
    EXPECT_EQ(_vorn_format_desc_of(222), _vorn_format_desc_of(0));
    EXPECT_EQ(_vorn_format_desc_of(-5), _vorn_format_desc_of(0));
}

// Holds a format, an image size in texels and the expected number of bytes.
struct SizeCase {
    int32_t id;
    int w, h, d;
    uint32_t bytes;
};
// Block formats round each side up to whole blocks. DXT5 at 5 by 5 needs 2 by 2 blocks of 16
// bytes, which makes 64, and FXT1 blocks are eight texels wide, so width 9 needs two of them.
// Depth counts slices, not blocks: three ETC1 slices of one block are 24 bytes. BGR_UNORM8 has no
// row padding, so 7 * 3 * 3 = 63.
TEST(FormatTable, ImageSizes) {
    const SizeCase cases[] = {
        {VORN_FORMAT_RGBA_DXT5, 5, 5, 1, 64},     {VORN_FORMAT_RGB_FXT1, 9, 1, 1, 32},
        {VORN_FORMAT_RGBA_FLOAT32, 3, 2, 2, 192}, {VORN_FORMAT_RGB_DXT1, 1, 1, 1, 8},
        {VORN_FORMAT_ETC1_RGB8, 1, 1, 3, 24},     {VORN_FORMAT_BGR_UNORM8, 7, 3, 1, 63},
    };
    for (const SizeCase &c : cases) {
        EXPECT_EQ(_vorn_image_byte_size(c.id, c.w, c.h, c.d), c.bytes) << c.id;
        EXPECT_EQ(_vorn_image_byte_size64(c.id, c.w, c.h, c.d), c.bytes) << c.id;
    }
    // A row one texel wide still takes a full block.
    EXPECT_EQ(_vorn_format_row_bytes(VORN_FORMAT_ETC1_RGB8, 1), 8u);
    // Sizes past 32 bits: the 64-bit form is exact, the 32-bit form saturates.
    EXPECT_EQ(_vorn_image_byte_size64(VORN_FORMAT_RGBA_FLOAT32, 65536, 65536, 2), uint64_t{1} << 37);
    EXPECT_EQ(_vorn_image_byte_size(VORN_FORMAT_RGBA_FLOAT32, 65536, 65536, 2), UINT32_MAX);
}

TEST(FormatTable, Classification) {
    EXPECT_EQ(_vorn_get_format_bits(VORN_FORMAT_S8_UINT_Z24_UNORM, GL_STENCIL_BITS), 8);
    EXPECT_EQ(_vorn_get_format_bits(VORN_FORMAT_S8_UINT_Z24_UNORM, GL_DEPTH_BITS), 24);
    for (int32_t id = 0; id < VORN_FORMAT_COUNT; ++id) EXPECT_EQ(_vorn_get_format_bits(id, GL_INDEX_BITS), 0);
    EXPECT_EQ(_vorn_format_color_encoding(VORN_FORMAT_X8R8G8B8_SRGB), GLenum(GL_SRGB));
    EXPECT_EQ(_vorn_format_color_encoding(VORN_FORMAT_X8B8G8R8_SRGB), GLenum(GL_SRGB));
    // The NONE row counts as linear, so a caller needs no special case for it.
    EXPECT_EQ(_vorn_format_color_encoding(VORN_FORMAT_NONE), GLenum(GL_LINEAR));
    EXPECT_EQ(_vorn_srgb_format_to_linear(VORN_FORMAT_SRGBA_DXT5), VORN_FORMAT_RGBA_DXT5);
    EXPECT_EQ(_vorn_compressed_format_to_plain(VORN_FORMAT_ETC2_SIGNED_RG11_EAC), VORN_FORMAT_R16G16_UNORM);
    EXPECT_EQ(_vorn_compressed_format_to_plain(VORN_FORMAT_BPTC_SRGB_ALPHA_UNORM), VORN_FORMAT_A8B8G8R8_UNORM);
    for (int32_t id = 96; id <= 114; ++id) EXPECT_TRUE(_vorn_format_is_signed(id)) << id;
    // Both formats store floats without a sign bit, so being a float format is not enough to count
    // as signed.
    EXPECT_FALSE(_vorn_format_is_signed(VORN_FORMAT_R9G9B9E5_FLOAT));
    EXPECT_FALSE(_vorn_format_is_signed(VORN_FORMAT_R11G11B10_FLOAT));
    // Stencil holds unsigned integers but is not colour.
    EXPECT_FALSE(_vorn_format_is_integer_color(VORN_FORMAT_S_UINT8));
    EXPECT_TRUE(_vorn_format_is_integer_color(VORN_FORMAT_RGBA_SINT8));
    EXPECT_EQ(_vorn_format_component_count(VORN_FORMAT_L8A8_UNORM), 2);
    EXPECT_EQ(_vorn_format_max_channel_bits(VORN_FORMAT_B10G10R10A2_UNORM), 10);
    // Channel 3 is alpha. Intensity supplies it, while luminance leaves it at a constant, so a
    // luminance format does not count as feeding it.
    EXPECT_TRUE(_vorn_format_feeds_color_channel(VORN_FORMAT_I_UNORM8, 3));
    EXPECT_FALSE(_vorn_format_feeds_color_channel(VORN_FORMAT_L_UNORM8, 3));
}

TEST(FormatTable, ClientViews) {
    // The odd starting values make sure that the checks see what the call wrote and not a leftover
    // default.
    GLenum type = 1;
    int comps = -2;
    _vorn_format_to_type_and_comps(VORN_FORMAT_L4A4_UNORM, &type, &comps);
    EXPECT_EQ(type, 0x2802u);
    EXPECT_EQ(comps, 2);
    _vorn_format_to_type_and_comps(VORN_FORMAT_ETC2_RGB8, &type, &comps);
    EXPECT_EQ(type, GLenum(GL_UNSIGNED_BYTE));
    // A compressed format has no separate components to hand to a client, so the count is 0.
    EXPECT_EQ(comps, 0);
    _vorn_format_to_type_and_comps(VORN_FORMAT_A1R5G5B5_UNORM, &type, &comps);
    EXPECT_EQ(type, GLenum(GL_UNSIGNED_SHORT_5_5_5_1));
    EXPECT_EQ(comps, 4);

    // `plain` is the expected answer without byte swapping and `swapped` the answer with it.
    // A8B8G8R8 lies in memory as A, B, G, R. Read as single bytes, it matches with or without
    // swapping. Read as one 32-bit word, it matches 8_8_8_8 directly and the _REV type only after
    // a swap. An X channel, a compressed format and an id outside the table do not match here.
    struct M {
        int32_t id;
        GLenum format, type;
        bool plain, swapped;
    } const m[] = {
        {VORN_FORMAT_A8B8G8R8_UNORM, GL_ABGR_EXT, GL_UNSIGNED_BYTE, true, true},
        {VORN_FORMAT_A8B8G8R8_UNORM, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, true, false},
        {VORN_FORMAT_A8B8G8R8_UNORM, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, false, true},
        {VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, GL_UNSIGNED_BYTE, true, true},
        {VORN_FORMAT_I_UNORM8, GL_INTENSITY, GL_UNSIGNED_BYTE, false, false},
        {VORN_FORMAT_X8B8G8R8_UNORM, GL_ABGR_EXT, GL_UNSIGNED_BYTE, false, false},
        {VORN_FORMAT_RGB_DXT1, GL_RGB, GL_UNSIGNED_BYTE, false, false},
        {VORN_FORMAT_YCBCR, GL_YCBCR_VORN, GL_UNSIGNED_SHORT_8_8_REV_APPLE, false, true},
        {300, GL_RGBA, GL_UNSIGNED_BYTE, false, false},
    };
    for (const M &c : m) {
        EXPECT_EQ(_vorn_format_matches_gl_format_type(c.id, c.format, c.type, false), c.plain) << c.id;
        EXPECT_EQ(_vorn_format_matches_gl_format_type(c.id, c.format, c.type, true), c.swapped) << c.id;
    }
}

TEST(ArrayFormat, CodesAndBaseFormats) {
    uint32_t code = 0x80000020;  // one channel, selectors to be set
    struct B {
        int x, y, z, w;
        // Selectors 0 to 3 name a stored channel, 4 stands for constant 0 and 5 for constant 1. A
        // single channel read only by alpha is therefore GL_ALPHA, and the same channel in all
        // four places is GL_INTENSITY.
        GLenum base;
    } const one[] = {{4, 4, 4, 0, GL_ALPHA}, {0, 0, 0, 5, GL_LUMINANCE}, {0, 0, 0, 0, GL_INTENSITY},
                     {4, 0, 4, 5, GL_GREEN}, {0, 4, 4, 5, GL_RED}};
    for (const B &b : one) {
        // Each call replaces all four selectors, so the same code word can be reused for the next
        // case.
        _vorn_array_format_set_swizzle(&code, b.x, b.y, b.z, b.w);
        EXPECT_EQ(_vorn_array_format_base_format(code), b.base);
    }
    code = 0x80000040;
    _vorn_array_format_set_swizzle(&code, 0, 0, 0, 1);
    EXPECT_EQ(_vorn_array_format_base_format(code), GLenum(GL_LUMINANCE_ALPHA));
    // Which of the two stored channels feeds red and which feeds green does not matter for the
    // base format.
    _vorn_array_format_set_swizzle(&code, 1, 0, 4, 5);
    EXPECT_EQ(_vorn_array_format_base_format(code), GLenum(GL_RG));
    // X8B8G8R8's selectors 3,2,1,5 read in reverse are 0,1,2,5.
    EXPECT_EQ(_vorn_array_format_reverse_channels(0x800A5390u), 0x800A8890u);
    // With one channel there is nothing to reverse, so the code comes back unchanged.
    EXPECT_EQ(_vorn_array_format_reverse_channels(0x800A0030u), 0x800A0030u);
    // The top bit makes an array code negative as an int32_t, yet the query accepts it alongside
    // the table ids.
    EXPECT_EQ(_vorn_format_base_format_of(static_cast<int32_t>(0x800A0030u)), GLenum(GL_LUMINANCE));
}

// The lookup outlives a single test. Resetting it before makes each test start with nothing built,
// and resetting it after drops what the test left behind.
struct ArrayLookup : ::testing::Test {
    void SetUp() override { _vorn_format_lookup_test_reset(); }
    void TearDown() override { _vorn_format_lookup_test_reset(); }
};

TEST_F(ArrayLookup, LowestRowWins) {
    EXPECT_EQ(_vorn_format_for_array_format(0x80068890u), VORN_FORMAT_R8G8B8A8_UNORM);  // never 86
    // This code lacks bit 4 of the one above, so the same four channels find an integer format and
    // not a normalized one.
    EXPECT_EQ(_vorn_format_for_array_format(0x80068880u), VORN_FORMAT_R8G8B8A8_UINT);   // not 177
    EXPECT_EQ(_vorn_format_for_array_format(0x800A0030u), VORN_FORMAT_L_UNORM8);        // not 91
    EXPECT_EQ(_vorn_format_for_array_format(0x8000FFFFu), VORN_FORMAT_NONE);
}

TEST_F(ArrayLookup, FailedBuildIsRecordedAndRetried) {
    test_driver_reset();
    gl_context_record *ctx = test_create_context();
    // The context must be current before the failing lookup, because the out-of-memory error is
    // recorded on it.
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    _vorn_format_lookup_test_fail_next_build();
    EXPECT_EQ(_vorn_format_for_array_format(0x80068890u), VORN_FORMAT_NONE);
    EXPECT_EQ(ctx->error_value, GLenum(GL_OUT_OF_MEMORY));
    // The failure is not remembered as an answer: the next call builds the lookup and finds the
    // format.
    EXPECT_EQ(_vorn_format_for_array_format(0x80068890u), VORN_FORMAT_R8G8B8A8_UNORM);
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(ctx);
}

TEST_F(ArrayLookup, EightThreadsRacingAfterAFailure) {
    _vorn_format_lookup_test_fail_next_build();
    EXPECT_EQ(_vorn_format_for_array_format(0x80068890u), VORN_FORMAT_NONE);
    // Each thread writes its own element, so no lock is needed. Starting from -1 exposes a thread
    // that never stored a result.
    std::vector<int32_t> got(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&got, t] { got[t] = _vorn_format_for_array_format(0x80068890u); });
    // All threads must finish before `got` is read.
    for (std::thread &t : threads) t.join();
    for (int32_t g : got) EXPECT_EQ(g, VORN_FORMAT_R8G8B8A8_UNORM);
}

}  // namespace
