// Block codecs: RGTC and LATC, ETC1, and S3TC through the optional library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/os_testing.h"
#include "pipe/format/u_format.h"
#include "pipe/format/u_format_etc1.h"
#include "pipe/format/u_format_rgtc.h"
#include "pipe/format/u_format_s3tc.h"
#include "pipe/format/u_format_s3tc_testing.h"

namespace {

const util_format_desc *D(pipe_format f) { return util_format_get_desc(f); }

TEST(Rgtc, EncoderCandidatesAndShortcut) {
    uint8_t t[16], blk[8];
    for (int i = 0; i < 16; ++i) t[i] = static_cast<uint8_t>(10 * (i + 1));
    // Texels 10 to 160 in steps of 10 span the block, so the eight-value form stores 160 and 10
    // (0xA0, 0x0A) as its ends. With those ends 10 and 20 take index 1, while 30 passes the last
    // cut, (160 + 13 * 10) / 14 = 20, and takes index 7. Its three bits straddle the bytes 0xC9
    // and 0x6F.
    util_rgtc_encode_block_u8(blk, t, 4, 4);
    const uint8_t want[8] = {0xA0, 0x0A, 0xC9, 0x6F, 0xB7, 0xE4, 0x26, 0x01};
    EXPECT_EQ(memcmp(blk, want, 8), 0);

    // A block of one value takes the shortcut, which stores that value and sets every index to 0.
    // Byte 1 is not checked, because index 0 decodes to the first end whatever the second one
    // holds.
    memset(t, 77, 16);
    memset(blk, 0xEE, 8);
    util_rgtc_encode_block_u8(blk, t, 4, 4);
    EXPECT_EQ(blk[0], 77);
    for (int b = 2; b < 8; ++b) EXPECT_EQ(blk[b], 0);

    // Only the two range ends occur here, so there is no value between them, yet the shortcut must
    // not be taken. The ends 255 and 0 reproduce both values, hence the exact comparison.
    for (int i = 0; i < 16; ++i) t[i] = (i & 1) ? 255 : 0;
    util_rgtc_encode_block_u8(blk, t, 4, 4);
    EXPECT_EQ(blk[0], 255);
    EXPECT_EQ(blk[1], 0);
    for (int i = 0; i < 16; ++i) {
        uint8_t v;
        util_rgtc_fetch_texel_u8(0, blk, i % 4, i / 4, &v, 1);
        EXPECT_EQ(v, t[i]);
    }
}

TEST(Rgtc, SixValueModeConstantsAndLastTexel) {
    // e0 <= e1: indices 6 and 7 are the range ends; texel 15 lives in byte 7 only.
    uint8_t blk[8] = {10, 20, 0, 0, 0, 0, 0, 0};
    // Three bits per texel, lowest first: texel 0 gets index 6, texel 1 gets 7 and texel 15 gets 7
    // at bits 45 to 47. That makes blk[2] 0x3E and blk[7] 0xE0, so a reader that stops one byte
    // early returns the wrong last texel.
    const uint64_t idx = 6ull | 7ull << 3 | 7ull << 45;
    for (int b = 0; b < 6; ++b) blk[2 + b] = static_cast<uint8_t>(idx >> (8 * b));
    uint8_t u;
    int8_t s;
    util_rgtc_fetch_texel_u8(0, blk, 0, 0, &u, 1);
    EXPECT_EQ(u, 0);
    util_rgtc_fetch_texel_u8(0, blk, 1, 0, &u, 1);
    EXPECT_EQ(u, 255);
    util_rgtc_fetch_texel_u8(0, blk, 3, 3, &u, 1);
    EXPECT_EQ(u, 255);
    // The same bytes read as signed still have 10 <= 20, so the six-value form holds, but indices
    // 6 and 7 now mean -128 and 127.
    util_rgtc_fetch_texel_s8(0, blk, 0, 0, &s, 1);
    EXPECT_EQ(s, -128);
    util_rgtc_fetch_texel_s8(0, blk, 1, 0, &s, 1);
    EXPECT_EQ(s, 127);
}

// Gradients in both forms come back within the codec's error: an eight-value palette over
// the block's range is off by at most range / 14 plus rounding.
TEST(Rgtc, GradientRoundTripsWithinCodecError) {
    // The largest start is 185 and the longest ramp adds 45, so the unsigned texels stop at 230
    // and none wraps.
    for (int start = 0; start < 200; start += 37)
        for (int step = 1; step <= 3; ++step) {
            uint8_t t[16], blk[8];
            for (int i = 0; i < 16; ++i) t[i] = static_cast<uint8_t>(start + step * i);
            util_rgtc_encode_block_u8(blk, t, 4, 4);
            // Neighbouring palette values lie range / 7 apart, so the nearest is at most half of
            // that away. For step 3 the range is 45 and the bound is 45 / 14 + 1 = 4.
            const int bound = (15 * step) / 14 + 1;
            for (int i = 0; i < 16; ++i) {
                uint8_t v;
                util_rgtc_fetch_texel_u8(0, blk, i % 4, i / 4, &v, 1);
                EXPECT_LE(std::abs(int(v) - int(t[i])), bound) << start << " " << step << " " << i;
            }
            int8_t st[16];
            // The signed ramp starts between -100 and -8 and ends at 37 at most, so it crosses
            // zero in some rounds and reaches neither limit.
            for (int i = 0; i < 16; ++i) st[i] = static_cast<int8_t>(start / 2 - 100 + step * i);
            util_rgtc_encode_block_s8(blk, st, 4, 4);
            for (int i = 0; i < 16; ++i) {
                int8_t v;
                util_rgtc_fetch_texel_s8(0, blk, i % 4, i / 4, &v, 1);
                EXPECT_LE(std::abs(int(v) - int(st[i])), bound) << i;
            }
        }
}

TEST(Rgtc, FormatSlotsClipToTheRectangle) {
    // A 5x6 rectangle of RGTC2: two blocks across, two rows of blocks.
    std::vector<uint8_t> rgba(5 * 6 * 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t *p = &rgba[(y * 5 + x) * 4];
            p[0] = static_cast<uint8_t>(x * 40);
            p[1] = static_cast<uint8_t>(y * 40);
            // Blue and alpha have no place in a two-channel block. These odd values show that they
            // are dropped, since the unpack must give 0 and 255 instead.
            p[2] = 99;
            p[3] = 7;
        }
    // Two blocks of 16 bytes make a row of 32 bytes, which is the block stride passed below. The
    // second block column holds one column of texels and the second block row holds two rows.
    std::vector<uint8_t> blocks(2 * 2 * 16, 0);
    D(PIPE_FORMAT_RGTC2_UNORM)->pack_rgba_8unorm(blocks.data(), 32, rgba.data(), 20, 5, 6);
    // The rectangle takes 120 bytes; the 16 bytes after it are a guard that catches an unpack
    // writing whole blocks past the last row.
    std::vector<uint8_t> back(5 * 6 * 4 + 16, 0xEE);
    D(PIPE_FORMAT_RGTC2_UNORM)->unpack_rgba_8unorm(back.data(), 20, blocks.data(), 32, 5, 6);
    for (int i = 0; i < 30; ++i) {
        // The widest range inside one block is 0 to 120, so half a palette step is about 8.6 and
        // 12 leaves room for rounding.
        EXPECT_NEAR(back[i * 4], rgba[i * 4], 12) << i;
        EXPECT_NEAR(back[i * 4 + 1], rgba[i * 4 + 1], 12) << i;
        EXPECT_EQ(back[i * 4 + 2], 0);
        EXPECT_EQ(back[i * 4 + 3], 255);
    }
    for (size_t i = 120; i < back.size(); ++i) EXPECT_EQ(back[i], 0xEE);
    uint8_t texel[4];
    // Column 4 lies in the second block, yet the pointer is to the first, so the fetch has to find
    // the block from the coordinates. It must agree with what the unpack wrote for the same texel.
    D(PIPE_FORMAT_RGTC2_UNORM)->fetch_rgba_8unorm(texel, blocks.data(), 4, 1);
    EXPECT_EQ(texel[0], back[(1 * 5 + 4) * 4]);
    EXPECT_EQ(texel[1], back[(1 * 5 + 4) * 4 + 1]);
}

TEST(Rgtc, SignedFormatsAndLatc) {
    // -128 <= 127 selects the six-value form, and index 0 gives the first end in either form.
    const uint8_t blk[8] = {0x80, 0x7F, 0, 0, 0, 0, 0, 0};  // e0 = -128 at every index 0
    float f[4];
    D(PIPE_FORMAT_RGTC1_SNORM)->fetch_rgba_float(f, blk, 0, 0);
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[3], 1.0f);
    // The signed 8-bit slots only name themselves.
    testing::internal::CaptureStderr();
    uint8_t untouched[4] = {1, 2, 3, 4};
    D(PIPE_FORMAT_LATC2_SNORM)->fetch_rgba_8unorm(untouched, blk, 0, 0);
    // The whole of the captured text is compared, so a second message or another slot's name would
    // fail too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "util_format_latc2_snorm_fetch_rgba_8unorm\n");
    EXPECT_EQ(untouched[0], 1);
    // LATC1 and RGTC1 over the same bytes: same channel, placed differently.
    const uint8_t l[8] = {200, 100, 0, 0, 0, 0, 0, 0};
    uint8_t a[4], b[4];
    D(PIPE_FORMAT_LATC1_UNORM)->fetch_rgba_8unorm(a, l, 0, 0);
    D(PIPE_FORMAT_RGTC1_UNORM)->fetch_rgba_8unorm(b, l, 0, 0);
    EXPECT_EQ(a[0], 200);
    EXPECT_EQ(a[1], 200);
    EXPECT_EQ(a[2], 200);
    EXPECT_EQ(a[3], 255);
    EXPECT_EQ(b[0], 200);
    EXPECT_EQ(b[1], 0);
    // LATC2 takes alpha from A and round-trips a two-valued block exactly.
    uint8_t src[64];
    // Colour alternates 220 and 30 by column, alpha 250 and 10 by pairs of columns. Each channel
    // has just two values, which become the ends of its own block and cost no error; the different
    // patterns would expose the two halves being swapped.
    for (int i = 0; i < 16; ++i) {
        src[4 * i] = src[4 * i + 1] = src[4 * i + 2] = (i & 1) ? 30 : 220;
        src[4 * i + 3] = (i & 2) ? 10 : 250;
    }
    uint8_t blk2[16], out[64];
    D(PIPE_FORMAT_LATC2_UNORM)->pack_rgba_8unorm(blk2, 16, src, 16, 4, 4);
    D(PIPE_FORMAT_LATC2_UNORM)->unpack_rgba_8unorm(out, 16, blk2, 16, 4, 4);
    EXPECT_EQ(memcmp(out, src, 64), 0);
}

TEST(Etc1, DecodesBlocks) {
    etc1_decoded_block b;
    // Differential mode: red base 31 with offset +3, green base 0 with offset -4.
    const uint8_t diff[8] = {0xFB, 0x04, 0x00, 0x02, 0, 0, 0, 0};
    etc1_decode_block_header(&b, diff);
    EXPECT_EQ(b.base_color[0][0], 255);
    EXPECT_EQ(b.base_color[1][0], 24);
    EXPECT_EQ(b.base_color[1][1], 255);
    EXPECT_FALSE(b.flipped);
    // Individual mode, flip clear: columns 0-1 half 0, 2-3 half 1; modifier row 0 index 0 = +2.
    const uint8_t ind[8] = {0x12, 0x34, 0x56, 0x00, 0, 0, 0, 0};
    etc1_decode_block_header(&b, ind);
    uint8_t rgb[3];
    etc1_texel_rgb(&b, 1, 3, rgb);
    EXPECT_EQ(rgb[0], 0x11 + 2);
    EXPECT_EQ(rgb[1], 0x33 + 2);
    EXPECT_EQ(rgb[2], 0x55 + 2);
    etc1_texel_rgb(&b, 2, 0, rgb);
    EXPECT_EQ(rgb[0], 0x22 + 2);
    // Flip set: rows 2-3 use half 1.
    const uint8_t flip[8] = {0x12, 0x34, 0x56, 0x01, 0, 0, 0, 0};
    etc1_decode_block_header(&b, flip);
    etc1_texel_rgb(&b, 3, 1, rgb);
    EXPECT_EQ(rgb[0], 0x11 + 2);
    etc1_texel_rgb(&b, 0, 2, rgb);
    EXPECT_EQ(rgb[0], 0x22 + 2);
    // Index 3 with modifier row 7 subtracts 183 and clamps at 0.
    const uint8_t dark[8] = {0x88, 0x88, 0x88, 0xE0, 0x00, 0x01, 0x00, 0x01};
    etc1_decode_block_header(&b, dark);
    etc1_texel_rgb(&b, 0, 0, rgb);
    EXPECT_EQ(rgb[0], 0);
}

TEST(Etc1, SlotsWriteOnlyTheRectangleAndPacksDoNothing) {
    const uint8_t blocks[16] = {0x12, 0x34, 0x56, 0x00, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x00, 0, 0, 0, 0};
    std::vector<uint8_t> out(5 * 4 * 6 + 8, 0xEE);
    // The block stride of 0 makes the second row of blocks read the same 16 bytes as the first, so
    // two blocks are enough for a 5x6 rectangle.
    D(PIPE_FORMAT_ETC1_RGB8)->unpack_rgba_8unorm(out.data(), 20, blocks, 0, 5, 6);
    EXPECT_EQ(out[0], 0x13);
    EXPECT_EQ(out[3], 255);
    for (size_t i = 120; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
    float f[4];
    D(PIPE_FORMAT_ETC1_RGB8)->fetch_rgba_float(f, blocks, 3, 3);
    EXPECT_EQ(f[3], 1.0f);
    uint8_t same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t px[64] = {};
    D(PIPE_FORMAT_ETC1_RGB8)->pack_rgba_8unorm(same, 8, px, 16, 4, 4);
    EXPECT_EQ(same[0], 1);
}

// A fake codec library: each fetch writes a texel that names its block and position, and
// the compressor records the texels it was given.
std::vector<std::vector<uint8_t>> g_compressed;
// Byte offsets of the compressed blocks from g_base, in the order of the calls. A test must point
// g_base at its destination before it packs, or the offsets mean nothing.
std::vector<ptrdiff_t> g_destinations;
const uint8_t *g_base;
// Byte 0 of the block becomes red, so a test can tell which block was read, and the position
// becomes green and blue. Alpha is 200, neither 0 nor 255, so that an alpha forced to opaque by a
// slot can be told from a fetched one.
void fake_fetch(int32_t, const uint8_t *data, int32_t i, int32_t j, void *texel) {
    uint8_t *t = static_cast<uint8_t *>(texel);
    t[0] = data[0];
    t[1] = static_cast<uint8_t>(i);
    t[2] = static_cast<uint8_t>(j);
    t[3] = 200;
}
// The 64 bytes are sixteen RGBA texels. They are copied because the source pointer need not
// outlive the call. Nothing is written to dst, so tests look at the recorded inputs and offsets
// and not at the packed bytes.
void fake_compress(int32_t comps, int32_t w, int32_t h, const uint8_t *src, uint32_t, uint8_t *dst, int32_t) {
    EXPECT_EQ(comps, 4);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    g_compressed.emplace_back(src, src + 64);
    g_destinations.push_back(dst - g_base);
}

// The five entry points the loader asks for. The tests below pass this count as a literal 5, so a
// new entry has to be matched there.
const os_fake_symbol kFull[] = {
    {"fetch_2d_texel_rgb_dxt1", reinterpret_cast<FARPROC>(fake_fetch)},
    {"fetch_2d_texel_rgba_dxt1", reinterpret_cast<FARPROC>(fake_fetch)},
    {"fetch_2d_texel_rgba_dxt3", reinterpret_cast<FARPROC>(fake_fetch)},
    {"fetch_2d_texel_rgba_dxt5", reinterpret_cast<FARPROC>(fake_fetch)},
    {"tx_compress_dxtn", reinterpret_cast<FARPROC>(fake_compress)},
};

// The loader's state, the fake modules and the recordings above are shared by the whole process,
// so each test starts by clearing them all and leaves none behind.
struct S3tc : ::testing::Test {
    void SetUp() override {
        os_test_unregister_all_modules();
        os_test_set_system_directory("C:\\Windows\\System32");
        util_format_s3tc_test_reset();
        g_compressed.clear();
        g_destinations.clear();
    }
    void TearDown() override {
        // The codec state is reset while the fake module is still registered; unregistering comes
        // second.
        util_format_s3tc_test_reset();
        os_test_unregister_all_modules();
    }
    // Must lie in the directory that SetUp sets as the system directory, since that is where the
    // loader looks.
    const char *sys_path = "C:\\Windows\\System32\\dxtn.dll";
};

TEST_F(S3tc, UnsupportedWithoutTheLibrary) {
    util_format_s3tc_load_library();
    EXPECT_FALSE(util_format_s3tc_available.load());
    EXPECT_FALSE(util_format_test_supported(PIPE_FORMAT_DXT1_RGB, 8));
    EXPECT_FALSE(util_format_test_supported(PIPE_FORMAT_DXT5_SRGBA, 8));
    EXPECT_TRUE(util_format_test_supported(PIPE_FORMAT_RGTC1_UNORM, 8));
    // Without the library the slots write nothing and do not fail.
    uint8_t out[64];
    // The fill makes a write visible: out[1] turning from 0x5A to 0 shows that the unpack still
    // stores its temporary texels and that only the fetch adds nothing.
    memset(out, 0x5A, sizeof out);
    const uint8_t blk[8] = {};
    D(PIPE_FORMAT_DXT1_RGBA)->unpack_rgba_8unorm(out, 16, blk, 8, 4, 4);
    EXPECT_EQ(out[1], 0);  // the empty fetch left the zeroed temporary texel
}

// The probe runs inside context creation: a missing library leaves the caller's last error.
TEST_F(S3tc, MissingLibraryLeavesTheLastError) {
    // The value is set right before the call, so that nothing else can change it between here and
    // the check.
    SetLastError(0x2095);
    util_format_s3tc_load_library();
    EXPECT_FALSE(util_format_s3tc_available.load());
    EXPECT_EQ(GetLastError(), DWORD{0x2095});
}

TEST_F(S3tc, ModulePlantedOutsideTrustedFoldersIsNotLoaded) {
    // The module is registered under its bare file name, without a folder. The count of 0 says
    // more than the flag does: a lookup by bare name that failed for another reason would leave
    // the flag false as well.
    os_test_register_module("dxtn.dll", kFull, 5);
    util_format_s3tc_load_library();
    EXPECT_FALSE(util_format_s3tc_available.load());
    EXPECT_EQ(os_test_load_attempts("dxtn.dll"), 0);
}

TEST_F(S3tc, LibraryMissingAnEntryIsRefusedAndUnloaded) {
    // Each round leaves out a different one of the five entries, so no single entry can be
    // optional. The reset comes first because a load is attempted only once until the state is
    // reset.
    for (int missing = 0; missing < 5; ++missing) {
        util_format_s3tc_test_reset();
        os_fake_symbol four[4];
        // The index k closes the gap left by the missing entry, so the four slots are filled
        // without a hole.
        for (int i = 0, k = 0; i < 5; ++i)
            if (i != missing) four[k++] = kFull[i];
        os_test_register_module(sys_path, four, 4);
        util_format_s3tc_load_library();
        EXPECT_FALSE(util_format_s3tc_available.load()) << missing;
        // No reference may remain after a refusal; a loader that gave up without releasing the
        // module would leave 1 here.
        EXPECT_EQ(os_test_module_refs(sys_path), 0) << missing;
        EXPECT_FALSE(util_format_test_supported(PIPE_FORMAT_DXT3_RGBA, 8));
    }
}

TEST_F(S3tc, LoadsOnceFromTheSystemDirectoryAndConverts) {
    os_test_register_module(sys_path, kFull, 5);
    util_format_s3tc_load_library();
    // The second call must not load again: one attempt and one reference are expected after both.
    util_format_s3tc_load_library();
    EXPECT_TRUE(util_format_s3tc_available.load());
    EXPECT_EQ(os_test_load_attempts(sys_path), 1);
    EXPECT_EQ(os_test_module_refs(sys_path), 1);
    EXPECT_TRUE(util_format_test_supported(PIPE_FORMAT_DXT1_SRGB, 8));

    // 5x6 pack into DXT5: four blocks at offsets 0, 16, stride, stride + 16.
    std::vector<uint8_t> src(5 * 6 * 4, 1), dst(2 * 40);
    // A 5x6 rectangle needs two blocks of 16 bytes per row, 32 bytes in all, while the stride is
    // 40. A pack that ran on without the stride would put the second row at 32 and 48 instead of
    // 40 and 56.
    g_base = dst.data();
    D(PIPE_FORMAT_DXT5_RGBA)->pack_rgba_8unorm(dst.data(), 40, src.data(), 20, 5, 6);
    EXPECT_EQ(g_destinations, (std::vector<ptrdiff_t>{0, 16, 40, 56}));
    g_destinations.clear();
    std::vector<float> fsrc(5 * 6 * 4, 0.5f);
    // The source stride is in bytes here too: five texels of four floats are 80.
    D(PIPE_FORMAT_DXT5_RGBA)->pack_rgba_float(dst.data(), 40, fsrc.data(), 80, 5, 6);
    EXPECT_EQ(g_destinations, (std::vector<ptrdiff_t>{0, 16, 40, 56}));

    // sRGB 8-bit pack encodes colour, keeps alpha.
    g_compressed.clear();
    const uint8_t grey[4] = {128, 128, 128, 77};
    std::vector<uint8_t> one(16 * 4);
    for (int i = 0; i < 16; ++i) memcpy(&one[4 * i], grey, 4);
    D(PIPE_FORMAT_DXT5_SRGBA)->pack_rgba_8unorm(dst.data(), 40, one.data(), 16, 4, 4);
    ASSERT_EQ(g_compressed.size(), 1u);
    EXPECT_EQ(g_compressed[0][0], 188);
    EXPECT_EQ(g_compressed[0][3], 77);

    // Fetch forms: DXT1_RGB float fetch always gives alpha 1.0; sRGB decodes colour.
    const uint8_t blk[8] = {188, 0, 0, 0, 0, 0, 0, 0};
    float f[4];
    // The fake wrote alpha 200, so 1.0 can only come from the slot.
    D(PIPE_FORMAT_DXT1_RGB)->fetch_rgba_float(f, blk, 1, 2);
    EXPECT_EQ(f[3], 1.0f);
    uint8_t t[4];
    // The fake returns red 188 from byte 0, which decodes to 128. The plain DXT1_RGBA fetch below
    // gives back the same byte unchanged.
    D(PIPE_FORMAT_DXT1_SRGB)->fetch_rgba_8unorm(t, blk, 1, 2);
    EXPECT_EQ(t[0], 128);
    EXPECT_EQ(t[3], 255);
    D(PIPE_FORMAT_DXT1_RGBA)->fetch_rgba_8unorm(t, blk, 1, 2);
    EXPECT_EQ(t[0], 188);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 2);
    EXPECT_EQ(t[3], 200);
    // Unpack writes only the rectangle's texels.
    std::vector<uint8_t> out(5 * 4 * 5 + 8, 0xEE);
    const uint8_t two[16] = {11, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0, 0, 0, 0, 0};
    // Stride 0 makes the fifth row read the same two blocks again. Column 4 belongs to the second
    // block, and its green of 0 shows that the fetch was given the column within the block and not
    // 4.
    D(PIPE_FORMAT_DXT1_RGBA)->unpack_rgba_8unorm(out.data(), 20, two, 0, 5, 5);
    EXPECT_EQ(out[4 * 4], 22);
    EXPECT_EQ(out[4 * 4 + 1], 0);
    for (size_t i = 100; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);
}

}  // namespace

namespace {

// The RGTC encoder's steps written out on their own, plainly, to hold the codec to them:
// scan, shortcut, candidates A (eight values), B (six values) and C (refined six values),
// and the choice that gives ties to A, then to B.
struct rgtc_reference {
    // 0 and 255 for unsigned blocks, -128 and 127 for signed ones. The test fills the members by
    // position, so their order matters.
    int lo_limit, hi_limit;
    bool sgn;
    // Nothing sets this back to 0, so each block needs a fresh object.
    int tie_kind = 0;  // 1: E_A tied the best other candidate, 2: E_B tied E_C (A worse)

    // The value that index k decodes to. The order of the ends selects the form, and the divisions
    // drop the fraction toward zero, which matters for negative ends. For example, (160, 10, 7)
    // gives 220 / 7 = 31, and (10, 20, 2) gives 60 / 5 = 12.
    int palette(int e0, int e1, int k) const {
        if (k == 0) return e0;
        if (k == 1) return e1;
        if (e0 > e1) {
            if (k <= 5) return ((8 - k) * e0 + (k - 1) * e1) / 7;
            return k == 6 ? (2 * e0 + 5 * e1) / 7 : (e0 + 6 * e1) / 7;
        }
        if (k <= 5) return ((6 - k) * e0 + (k - 1) * e1) / 5;
        return k == 6 ? lo_limit : hi_limit;
    }
    static uint32_t sq(int e) { return static_cast<uint32_t>(e * e); }

    // Rows of tex are four apart whatever w is. Only the w by h texels are gathered, in v, and at
    // keeps the slot of each, so that a partial block still puts its indices in the right places.
    void encode(uint8_t out[8], const int tex[16], int w, int h) {
        std::vector<int> v, at;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v.push_back(tex[4 * y + x]), at.push_back(4 * y + x);
        // 1. Scan.
        int mn = hi_limit, mx = lo_limit;
        bool has_lo = false, has_hi = false;
        // Texels at the limits are only flagged, because the six-value form has them as constants.
        // mn and mx cover the rest and stay crossed, mn > mx, when no other value occurs.
        for (int t : v) {
            if (t == lo_limit) has_lo = true;
            else if (t == hi_limit) has_hi = true;
            else mn = std::min(mn, t), mx = std::max(mx, t);
        }
        // 2. Shortcut.
        if ((mn > mx && !(has_lo && has_hi)) || (mn == mx && !has_lo && !has_hi)) {
            // Reached when the block holds a single value, either inside the range or one of the
            // limits. out[1] is left as the caller had it, and the random test relies on that.
            out[0] = static_cast<uint8_t>(tex[0]);
            for (int b = 2; b < 8; ++b) out[b] = 0;
            return;
        }
        // 3. Candidate A.
        const int lo = has_lo ? lo_limit : mn, hi = has_hi ? hi_limit : mx;
        // Slots outside the rectangle are never assigned, so their index stays 0 in the written
        // block.
        int ia[16] = {}, ib[16] = {}, ic[16] = {};
        // A candidate that is not tried keeps the largest error and so loses the choice.
        uint32_t ea = 0, eb = 0xFFFFFFFFu, ec = 0xFFFFFFFFu;
        for (size_t t = 0; t < v.size(); ++t) {
            int idx = 1;
            // The palette falls from the first end (index 0) through 2 to 7 to the second end
            // (index 1), so the cuts are met in this order and a texel above none of them keeps 1.
            // With ends 160 and 10 the first cut is 2090 / 14 = 149, so 150 takes index 0 and 140
            // takes index 2.
            const int a_order[7] = {0, 2, 3, 4, 5, 6, 7};
            for (int k = 0; k < 7; ++k)
                if (v[t] > ((13 - 2 * k) * hi + (2 * k + 1) * lo) / 14) {
                    idx = a_order[k];
                    break;
                }
            ia[at[t]] = idx;
            ea += sq(v[t] - palette(hi, lo, idx));
        }
        int t0 = 0, t1 = 0;
        // Below 32 the eight-value block is taken as it is, without trying the others.
        if (ea >= 32) {
            // 4. Candidate B.
            eb = 0;
            for (size_t t = 0; t < v.size(); ++t) {
                int idx = 1;
                uint32_t err = 0;
                // Limit texels use the constants and add no error, so the ends only have to serve
                // the values in between.
                if (v[t] == lo_limit) idx = 6;
                else if (v[t] == hi_limit) idx = 7;
                else {
                    const int b_order[5] = {0, 2, 3, 4, 5};
                    for (int k = 0; k < 5; ++k)
                        if (v[t] <= ((9 - 2 * k) * mn + (2 * k + 1) * mx) / 10) {
                            idx = b_order[k];
                            break;
                        }
                    err = sq(v[t] - palette(mn, mx, idx));
                }
                ib[at[t]] = idx;
                eb += err;
            }
            // 5. Candidate C.
            if (eb > 96 && ea > 96) {
                // The margin is a small part of the range: for unsigned values from 20 to 244 it
                // is 224 / 28 = 8. t0 then becomes the smallest value above 8 and t1 the largest
                // below 247, which leaves texels close to a limit to the constants.
                const int dist = (mx - mn) / 28;
                t0 = hi_limit;
                t1 = lo_limit;
                for (int x : v) {
                    if (x > t1 && x < hi_limit - dist) t1 = x;
                    if (x < t0 && x > dist) t0 = x;
                }
                // Too few values passed the margins to give two distinct ends, so start from
                // almost the full range. This also makes t0 < t1 certain for the steps that
                // follow.
                if (t1 <= t0) t0 = lo_limit + 1, t1 = hi_limit - 1;
                // t0 and t1 are captured by reference, so the same lambda gives the cuts of the
                // first ends here and those of the refined ends in the last loop. Capturing by
                // value would change the result.
                auto cut = [&](int k) { return ((9 - 2 * k) * t0 + (2 * k + 1) * t1) / 10; };
                int lsum = 0, hsum = 0, lcnt = 0, hcnt = 0;
                for (int x : v) {
                    // Texels nearer to a limit than to an end will use the constants, so they must
                    // not pull on the ends.
                    if (x <= t0 / 2 || x > (t1 + hi_limit) / 2) continue;
                    if (x <= cut(0)) lsum += x - t0, ++lcnt;
                    else if (x > cut(4)) hsum += x - t1, ++hcnt;
                    else {
                        const int r = x - (x <= cut(1)   ? (4 * t0 + t1) / 5
                                           : x <= cut(2) ? (3 * t0 + 2 * t1) / 5
                                           : x <= cut(3) ? (2 * t0 + 3 * t1) / 5
                                                         : (t0 + 4 * t1) / 5);
                        // A texel between the outer cuts moves both ends by its full error. With
                        // ends 10 and 160, the value 50 falls to palette value 40 and adds 10 to
                        // each sum.
                        lsum += r, hsum += r, ++lcnt, ++hcnt;
                    }
                }
                // Each end moves by the mean error of its texels. The count is replaced by 1 when
                // it is zero, where the sum is zero too, so the end stays put.
                t0 = std::max(lo_limit, t0 + lsum / (lcnt ? lcnt : 1));
                t1 = std::min(hi_limit, t1 + hsum / (hcnt ? hcnt : 1));
                ec = 0;
                for (size_t t = 0; t < v.size(); ++t) {
                    const int x = v[t];
                    int idx = 1;
                    if (x <= t0 / 2) idx = 6, ec += sq(x);
                    else if (x > (t1 + hi_limit) / 2) idx = 7, ec += sq(hi_limit - x);
                    else {
                        const int c_order[5] = {0, 2, 3, 4, 5};
                        for (int k = 0; k < 5; ++k)
                            if (x <= cut(k)) {
                                idx = c_order[k];
                                break;
                            }
                        ec += sq(x - palette(t0, t1, idx));
                    }
                    ic[at[t]] = idx;
                }
            }
        }
        // 6. Choice, 7. writing.
        const int *idx;
        // The comparisons include equality, and that is what gives ties to the earlier candidate.
        // An untried candidate has the largest error and cannot produce a tie here.
        if (ea <= eb && ea <= ec) {
            if (ea == eb || ea == ec) tie_kind = 1;
            // The larger end goes first, which is what tells a decoder to use eight values;
            // candidate B writes mn first for the opposite reason.
            out[0] = static_cast<uint8_t>(hi), out[1] = static_cast<uint8_t>(lo), idx = ia;
        } else if (eb <= ec) {
            if (eb == ec) tie_kind = 2;
            out[0] = static_cast<uint8_t>(mn), out[1] = static_cast<uint8_t>(mx), idx = ib;
        } else {
            out[0] = static_cast<uint8_t>(t0), out[1] = static_cast<uint8_t>(t1), idx = ic;
        }
        uint64_t bits = 0;
        // Sixteen indices of three bits fill 48 bits, written low byte first, so texel 2 has two
        // bits in out[2] and one in out[3].
        for (int i = 0; i < 16; ++i) bits |= uint64_t(idx[i]) << (3 * i);
        for (int b = 0; b < 6; ++b) out[2 + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
};

// Random blocks, whole and partial, over the full range and over narrow clusters (which
// reach the refined candidate and the equal-error ties), in both forms.
TEST(Rgtc, EncoderMatchesTheStepsOnRandomAndPartialBlocks) {
    uint32_t seed = 2024;
    // The low bits of such a generator repeat after short cycles, so the lowest eight are dropped
    // before the small remainders are taken. The fixed seed makes a failing round repeatable.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    bool saw_tie[3] = {};
    for (bool sgn : {false, true}) {
        for (int round = 0; round < 20000; ++round) {
            rgtc_reference ref{sgn ? -128 : 0, sgn ? 127 : 255, sgn};
            const int w = 1 + static_cast<int>(next() % 4), h = 1 + static_cast<int>(next() % 4);
            // Every third round covers the whole range; the others use a cluster at most 24 values
            // wide.
            const int spread = round % 3 == 0 ? 256 : 1 + static_cast<int>(next() % 24);
            const int base = static_cast<int>(next() % 256) - (sgn ? 128 : 0);
            int tex[16];
            for (int &t : tex) {
                // Every fifth round uses nothing but the two limits, which covers the shortcut for
                // one limit and the exact block for both.
                const int v = round % 5 == 4 ? (next() % 2 ? ref.lo_limit : ref.hi_limit)
                                             : base + static_cast<int>(next() % static_cast<uint32_t>(spread));
                // A cluster near an end of the range spills over it, and the clamp turns those
                // texels into limit values mixed with ordinary ones.
                t = std::clamp(v, ref.lo_limit, ref.hi_limit);
            }
            uint8_t want[8], got[8];
            // Both outputs start from the same bytes, since the shortcut does not write byte 1. An
            // encoder that stored something there would fail the comparison.
            std::memset(want, 0xA5, sizeof want);
            std::memset(got, 0xA5, sizeof got);
            ref.encode(want, tex, w, h);
            saw_tie[ref.tie_kind] = true;
            if (sgn) {
                int8_t in[16];
                for (int i = 0; i < 16; ++i) in[i] = static_cast<int8_t>(tex[i]);
                util_rgtc_encode_block_s8(got, in, static_cast<unsigned>(w), static_cast<unsigned>(h));
            } else {
                uint8_t in[16];
                for (int i = 0; i < 16; ++i) in[i] = static_cast<uint8_t>(tex[i]);
                util_rgtc_encode_block_u8(got, in, static_cast<unsigned>(w), static_cast<unsigned>(h));
            }
            ASSERT_EQ(std::memcmp(want, got, 8), 0) << (sgn ? "signed" : "unsigned") << " round " << round;
        }
    }
    // The blocks reached both kinds of tie, so the order of the choice was tested.
    EXPECT_TRUE(saw_tie[1]);
    EXPECT_TRUE(saw_tie[2]);
}

}  // namespace
