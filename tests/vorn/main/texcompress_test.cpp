// The compressed-format catalogue and the S3TC library hook-up.
#include "vorn/main/texcompress.h"

#include <gtest/gtest.h>
#include <string.h>

#include <thread>
#include <vector>

#include "format_rules_fixture.h"
#include "os/os_testing.h"
#include "os_fake_dxtn.h"
#include "pipe/format/u_format_s3tc.h"
#include "pipe/format/u_format_s3tc_testing.h"
#include "test_driver.h"
#include "vorn/main/extensions.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress_s3tc.h"

namespace {

// Several GL enums can name one format, but the reverse mapping gives a single enum: the ATI 3DC
// name goes in and the LATC2 name comes back. Lookup by enum returns VORN_FORMAT_NONE for an
// uncompressed enum such as GL_RGBA.
TEST(CompressedCatalogue, EnumsAndBases) {
    EXPECT_EQ(_vorn_format_from_compressed_enum(GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI), VORN_FORMAT_LA_LATC2_UNORM);
    EXPECT_EQ(_vorn_compressed_format_to_glenum(nullptr, VORN_FORMAT_LA_LATC2_UNORM),
              GLenum(GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT));
    EXPECT_EQ(_vorn_format_from_compressed_enum(GL_RGB4_S3TC), VORN_FORMAT_RGBA_DXT1);
    EXPECT_EQ(_vorn_format_from_compressed_enum(GL_RGBA), VORN_FORMAT_NONE);
    // The loop relies on the compressed formats being consecutive values from RGB_DXT1 to
    // BPTC_RGB_UNSIGNED_FLOAT, so a format added outside that range goes unchecked here. The enum
    // chosen for a format must lead back to the same format and carry the same base format as its
    // descriptor.
    for (int32_t f = VORN_FORMAT_RGB_DXT1; f <= VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT; ++f) {
        const GLenum e = _vorn_compressed_format_to_glenum(nullptr, f);
        EXPECT_EQ(_vorn_format_from_compressed_enum(e), f);
        EXPECT_EQ(_vorn_base_of_compressed_internal_format(e), _vorn_format_desc_of(f)->base_format) << f;
    }
    EXPECT_EQ(_vorn_base_of_compressed_internal_format(GL_RGB_S3TC), 0u);
    // Capture starts before the call because the report goes to stderr while the caller just gets
    // 0. GetCapturedStderr() also ends the capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(_vorn_compressed_format_to_glenum(nullptr, VORN_FORMAT_RGBA_UNORM16), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unexpected vorn texture format"), std::string::npos);
}

// Each row sets the three extension flags on a fresh context and expects a count and a first
// entry. The compatibility row gives 2 FXT1 + 3 S3TC = 5, without the RGBA DXT1 enum. The core row
// has the ETC1 flag on and still expects an empty list.
TEST(CompressedCatalogue, AdvertisedFormats) {
    struct C {
        uint32_t api, version;
        bool fxt1, s3tc, etc1;
        unsigned count;
        GLenum first;
    } const cases[] = {
        {API_OPENGL_COMPAT, 21, true, true, false, 5, GL_COMPRESSED_RGB_FXT1_3DFX},
        {API_OPENGLES, 11, false, true, true, 15, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {API_OPENGLES2, 30, false, false, false, 10, GL_COMPRESSED_RGB8_ETC2},
        {API_OPENGL_CORE, 33, false, false, true, 0, 0},
    };
    for (const C &c : cases) {
        auto ctx = format_rules_context(c.api, c.version);
        ctx->extensions._3DFX_texture_compression_FXT1 = c.fxt1;
        ctx->extensions.EXT_texture_compression_s3tc = c.s3tc;
        ctx->extensions.OES_compressed_ETC1_RGB8_texture = c.etc1;
        // Zero-filled so that the core row, where nothing is written, reads 0 as its first entry.
        GLenum list[32] = {};
        // A null list asks for the count alone, which must agree with the count returned when the
        // list is filled.
        EXPECT_EQ(_vorn_enumerate_compressed_formats(ctx.get(), nullptr), c.count);
        EXPECT_EQ(_vorn_enumerate_compressed_formats(ctx.get(), list), c.count);
        EXPECT_EQ(list[0], c.first);
        if (c.api == API_OPENGL_COMPAT) {
            EXPECT_EQ((std::vector<GLenum>(list, list + 5)),
                      (std::vector<GLenum>{GL_COMPRESSED_RGB_FXT1_3DFX, GL_COMPRESSED_RGBA_FXT1_3DFX,
                                           GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                           GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}));
        }
    }
}

TEST(CompressedCatalogue, BlockAddressAndDecompress) {
    // Addresses are computed from this array but not read. Offset 64 is its one-past-the-end
    // position, so a larger expected offset needs a larger array. The sum for (5, 6): blocks are 4
    // x 4 and 16 bytes, a row of 12 texels is 3 blocks or 48 bytes, and block (1, 1) is at 48 + 16
    // = 64.
    uint8_t image[64] = {};
    // Texel (5, 6) of a 12-texel-wide BPTC image lies in the block 64 bytes in.
    EXPECT_EQ(_vorn_compressed_image_address(5, 6, 0, VORN_FORMAT_BPTC_RGBA_UNORM, 12, image) - image, 64);
    // FXT1 blocks cover 8 x 4 texels in 16 bytes, so a 16-texel row takes 32 bytes and texel (13,
    // 6) falls in block (1, 1), at 32 + 16 = 48.
    EXPECT_EQ(_vorn_compressed_image_address(13, 6, 0, VORN_FORMAT_RGB_FXT1, 16, image) - image, 48);
    EXPECT_EQ(_vorn_compressed_fetch_func_for(VORN_FORMAT_RGBA_UNORM16), nullptr);
    // A 16 x 8 FXT1 image: the second block row starts at the third block. Its blocks are
    // zero (opaque black) except block 2, all index 7 (transparent).
    std::vector<uint8_t> fxt1(64, 0);
    // Block 2 starts at byte 32. Its first 12 bytes hold 32 indices of 3 bits each, so 0xFF makes
    // them all 7; the last 4 bytes stay zero.
    memset(fxt1.data() + 32, 0xFF, 12);
    // The output is tightly packed RGBA floats, with the alpha of (x, y) at 4 * (16 * y + x) + 3.
    // The fill of -1 is no valid result, so a texel that was skipped fails the checks below.
    std::vector<float> out(16 * 8 * 4, -1.0f);
    _vorn_decompress_image(VORN_FORMAT_RGBA_FXT1, 16, 8, fxt1.data(), 32, out.data());
    EXPECT_EQ(out[4 * (16 * 4 + 0) + 3], 0.0f);   // (0, 4): block 2, transparent
    EXPECT_EQ(out[4 * (16 * 3 + 0) + 3], 1.0f);   // (0, 3): block 0, opaque
    EXPECT_EQ(out[4 * (16 * 4 + 8) + 3], 1.0f);   // (8, 4): block 3, opaque
    // An unsupported format reports and writes nothing.
    testing::internal::CaptureStderr();
    _vorn_decompress_image(VORN_FORMAT_RGBA_UNORM16, 1, 1, fxt1.data(), 8, out.data());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unexpected format in _vorn_decompress_image()"), std::string::npos);
}

// ---- S3TC ----

std::vector<int> g_fetches;
// Ignores the block and answers with one fixed texel, whose four different values show which
// conversion each channel went through. The column is logged in g_fetches, which the fixture does
// not clear: a test that expects no fetches must empty it first.
void fake_fetch(int32_t, const uint8_t *, int32_t i, int32_t, void *texel) {
    g_fetches.push_back(i);
    const uint8_t t[4] = {255, 128, 0, 51};
    memcpy(texel, t, 4);
}
// Writes a single marker byte, enough to show that a compression call reached the library.
void fake_compress(int32_t, int32_t, int32_t, const uint8_t *, uint32_t, uint8_t *dst, int32_t) { dst[0] = 0xA5; }
const auto kFull = os_fake_dxtn_symbols(fake_fetch, fake_compress);
const char kSysPath[] = "C:\\Windows\\System32\\dxtn.dll";

// A context with the software extension set up, as the state tracker does it.
gl_context_record *sw_context() {
    // The software set is left off at creation so that the explicit call below is what looks for
    // the library; the tests can then count one load attempt per context.
    test_context_options o;
    o.sw_extensions = false;
    gl_context_record *ctx = test_create_context(o);
    _vorn_enable_sw_extensions(ctx);
    return ctx;
}

// The loaded library and the registered modules outlive a single context, so both are reset before
// each test and again after it. The system directory set here must match kSysPath, the path under
// which the tests register the module and count load attempts.
struct S3tcLibrary : ::testing::Test {
    void SetUp() override {
        os_test_unregister_all_modules();
        os_test_set_system_directory("C:\\Windows\\System32");
        util_format_s3tc_test_reset();
        test_driver_reset();
    }
    void TearDown() override {
        util_format_s3tc_test_reset();
        os_test_unregister_all_modules();
    }
};

// No module is registered, so each context's setup fails. Two attempts for two contexts show that
// a failure is not remembered, and a library that turns up later can still be found.
TEST_F(S3tcLibrary, MissingLibraryLeavesTheExtensionsOutAndIsRetried) {
    gl_context_record *a = sw_context();
    gl_context_record *b = sw_context();
    for (gl_context_record *ctx : {a, b}) {
        EXPECT_EQ(ctx->have_dxtn_library, 0);
        EXPECT_EQ(ctx->extensions.EXT_texture_compression_s3tc, 0);
        EXPECT_EQ(ctx->extensions.EXT_texture_compression_dxt1, 0);  // also S3_s3tc and the ANGLE names
    }
    EXPECT_EQ(os_test_load_attempts(kSysPath), 2);
    // Fetches read opaque black; the compression step writes zero blocks.
    float out[4] = {-1, -1, -1, -1};
    // The bytes are nonzero and the output starts at -1, so the black texel must come from the
    // fallback fetch.
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    _vorn_compressed_fetch_func_for(VORN_FORMAT_SRGBA_DXT5)(block, 4, 0, 0, out);
    EXPECT_EQ((std::vector<float>(out, out + 4)), (std::vector<float>{0, 0, 0, 1}));
    // A 5 x 5 image needs 2 x 2 blocks of 8 bytes, so each block row fills 16 bytes of the 24-byte
    // stride. Bytes 16 to 23 are the gap and must keep 0xEE; the second row fills 24 to 39.
    std::vector<uint8_t> dst(2 * 24, 0xEE);
    const uint8_t src[5 * 5 * 3] = {};
    _vorn_dxt_compress_image("texstore_rgb_dxt1", 3, 5, 5, src, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dst.data(), 24);
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 16, dst.begin() + 24), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 24, dst.begin() + 40), std::vector<uint8_t>(16, 0));
    _vorn_destroy_context(a);
    _vorn_destroy_context(b);
}

// Unlike a failure, a successful load is kept: the second context finds the library already there,
// which leaves one attempt and one module reference.
TEST_F(S3tcLibrary, LoadsOnceForTwoContexts) {
    os_test_register_module(kSysPath, kFull.data(), 5);
    gl_context_record *a = sw_context();
    gl_context_record *b = sw_context();
    EXPECT_EQ(os_test_load_attempts(kSysPath), 1);
    EXPECT_EQ(os_test_module_refs(kSysPath), 1);
    for (gl_context_record *ctx : {a, b}) {
        EXPECT_EQ(ctx->have_dxtn_library, 1);
        EXPECT_EQ(ctx->extensions.EXT_texture_compression_s3tc, 1);
    }
    // The sRGB fetch decodes colour, keeps alpha linear.
    float out[4];
    const uint8_t block[16] = {};
    _vorn_compressed_fetch_func_for(VORN_FORMAT_SRGBA_DXT5)(block, 8, 5, 0, out);
    EXPECT_EQ(out[0], 1.0f);
    // Green is 128 / 255 = 0.50196, and the sRGB curve gives ((0.50196 + 0.055) / 1.055)^2.4,
    // about 0.21586. Alpha 51 stays at 51 / 255 = 0.2.
    EXPECT_NEAR(out[1], 0.2158605f, 1e-6);
    EXPECT_EQ(out[3], 51 / 255.0f);
    // The library gets the column within the image, 5, not the column within its block, 1.
    EXPECT_EQ(g_fetches.back(), 5);
    uint8_t dst[8] = {};
    const uint8_t src[16 * 3] = {};
    _vorn_dxt_compress_image("texstore_rgb_dxt1", 3, 4, 4, src, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dst, 8);
    EXPECT_EQ(dst[0], 0xA5);
    _vorn_destroy_context(a);
    _vorn_destroy_context(b);
}

TEST_F(S3tcLibrary, ContextsCreatedAtOnceLoadTheLibraryOnce) {
    os_test_register_module(kSysPath, kFull.data(), 5);
    gl_context_record *made[4] = {};
    std::vector<std::thread> threads;
    // The default options turn the software set on, so creation itself looks for the library on
    // all four threads. Each thread writes its own slot of made, which is read after the joins, so
    // the array needs no lock.
    for (int t = 0; t < 4; ++t) threads.emplace_back([&made, t] { made[t] = test_create_context(); });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(os_test_load_attempts(kSysPath), 1);
    for (gl_context_record *ctx : made) {
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->have_dxtn_library, 1);
        _vorn_destroy_context(ctx);
    }
}

TEST_F(S3tcLibrary, LibraryWithoutTheCompressorIsRefusedWhole) {
    // Registering 4 of the 5 symbols leaves out the compressor. Zero references afterwards mean
    // the module was released again once the symbol was found missing.
    os_test_register_module(kSysPath, kFull.data(), 4);
    gl_context_record *ctx = sw_context();
    EXPECT_EQ(ctx->have_dxtn_library, 0);
    EXPECT_EQ(os_test_module_refs(kSysPath), 0);
    EXPECT_EQ(ctx->extensions.EXT_texture_compression_s3tc, 0);
    // Entries from earlier tests may remain. After clearing, an empty log proves that the fake
    // fetch, though present in the module, was not hooked up.
    g_fetches.clear();
    float out[4];
    const uint8_t block[8] = {};
    _vorn_compressed_fetch_func_for(VORN_FORMAT_RGB_DXT1)(block, 4, 0, 0, out);
    EXPECT_TRUE(g_fetches.empty());
    _vorn_destroy_context(ctx);
}

}  // namespace
