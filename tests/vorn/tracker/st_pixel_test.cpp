// The tracker's pixel paths drawn through GL on Rastello: the glBitmap cache and its flushes,
// glDrawPixels with zoom, pixel transfer and depth or stencil images, glCopyPixels by blit
// or through a texture, and drawing into a texture attachment.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/program/prog_cache.h"
#include "vorn/tracker/st_cb_drawpixels.h"

#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

// A window of the given size drawing the fragment colour through an assembly program, so
// that bitmaps and images reach the pixels as they are.
struct pixel_window : st_bound_context {
    explicit pixel_window(uint32_t size = 64, pipe_format zs = PIPE_FORMAT_Z24_UNORM_S8_UINT)
        : st_bound_context(zs, size) {
        const char *fp = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
        _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 1);
        _vorn_ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(strlen(fp)),
                               fp);
        _vorn_Enable(GL_FRAGMENT_PROGRAM_ARB);
        _vorn_ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        _vorn_Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    st_bitmap_cache &cache() { return st->pixel->cache; }
    GLenum error() { return st->ctx->error_value; }
    // RGBA bytes of the back buffer's pixel as stored, without read-back transfer operations.
    std::vector<uint8_t> stored(uint32_t x, uint32_t y) {
        _vorn_Finish();
        const uint32_t v = d.pixel(ST_ATTACHMENT_BACK_LEFT, x, y, c->pipe);  // B8G8R8A8
        return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)};
    }
    // RGBA bytes of one pixel, y from the bottom.
    std::vector<uint8_t> rgba(int32_t x, int32_t y, int32_t w = 1, int32_t h = 1) {
        std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
        _vorn_ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

// An 8 x 13 glyph: row r (bottom first) has bit 7 - (r % 8) set.
std::vector<GLubyte> glyph() {
    std::vector<GLubyte> g(13);
    for (int r = 0; r < 13; ++r) g[size_t(r)] = GLubyte(0x80 >> (r % 8));
    return g;
}

TEST(Bitmap, GlyphsCollectInTheCacheAndFlushOnChange) {
    pixel_window w(256);
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL(Color4f)(1.0f, 0.5f, 0.0f, 1.0f);
    _vorn_WindowPos2i(100, 50);
    const std::vector<GLubyte> g = glyph();
    _vorn_Bitmap(0, 13, 0, 0, 0, 0, g.data());  // width 0 draws nothing and starts no cache
    EXPECT_TRUE(w.cache().empty);
    _vorn_Bitmap(8, 13, 0, 0, 10, 0, g.data());
    ASSERT_FALSE(w.cache().empty);
    EXPECT_EQ(w.cache().x, 100);
    EXPECT_EQ(w.cache().y, 41);
    ASSERT_NE(w.cache().bytes, nullptr);
    auto cached = [&](int32_t row, int32_t col) { return w.cache().bytes[row * 512 + col]; };
    for (int r = 0; r < 13; ++r) {
        const int32_t bit = r % 8;
        EXPECT_EQ(cached(9 + r, bit), 0) << r;        // the set bit draws
        EXPECT_EQ(cached(9 + r, bit + 1), 0xff) << r;  // its neighbour does not
    }
    EXPECT_EQ(cached(8, 0), 0xff);
    EXPECT_EQ(cached(22, 5), 0xff);
    // The raster position moved by 10: the second glyph lands at column 10 of the same rows.
    _vorn_Bitmap(8, 13, 0, 0, 10, 0, g.data());
    EXPECT_EQ(w.cache().x, 100);
    EXPECT_EQ(cached(9, 10), 0);
    EXPECT_EQ(cached(9 + 3, 13), 0);

    // Nothing is on screen until a flush; glReadPixels flushes and sees the raster colour.
    EXPECT_EQ(w.rgba(100, 50), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_EQ(w.rgba(101, 50), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(w.rgba(110, 50), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_EQ(w.rgba(100 + 3, 53), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_TRUE(w.cache().empty);

    // A colour change flushes what was cached before adding the next glyph.
    _vorn_Bitmap(8, 13, 0, 0, 10, 0, g.data());
    EXPECT_EQ(w.cache().x, 120);
    w.st->ctx->raster.raster_color[1] = 1.0f;
    _vorn_Bitmap(8, 13, 0, 0, 10, 0, g.data());
    EXPECT_EQ(w.cache().x, 130);
    EXPECT_EQ(w.cache().color[1], 1.0f);
    // A glyph left of the cache origin starts a new cache too.
    _vorn_WindowPos2i(129, 50);
    _vorn_Bitmap(8, 13, 0, 0, 0, 0, g.data());
    EXPECT_EQ(w.cache().x, 129);
    EXPECT_EQ(w.rgba(120, 50), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_EQ(w.rgba(130, 50), (std::vector<uint8_t>{255, 255, 0, 255}));
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

TEST(Bitmap, WideBitmapIsDrawnAloneThroughItsOwnTexture) {
    pixel_window w(64);
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL(Color4f)(0.0f, 1.0f, 0.0f, 1.0f);
    _vorn_WindowPos2i(2, 3);
    std::vector<GLubyte> bits(75 * 10, 0);
    for (int r = 0; r < 10; ++r) bits[size_t(r) * 75] = 0xA0;  // columns 0 and 2 of every row
    _vorn_Bitmap(600, 10, 0, 0, 0, 0, bits.data());
    EXPECT_TRUE(w.cache().empty);
    _vorn_Finish();
    EXPECT_EQ(w.rgba(2, 3), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(w.rgba(3, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(w.rgba(4, 12), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(w.rgba(4, 13), (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace

namespace {

// A 4 x 2 RGBA image: bottom row red then green pixels, top row blue then white.
std::vector<uint8_t> small_image() {
    std::vector<uint8_t> img;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            const uint8_t bottom[4] = {uint8_t(c % 2 ? 0 : 255), uint8_t(c % 2 ? 255 : 0), 0, 255};
            const uint8_t top[4] = {uint8_t(c % 2 ? 255 : 0), uint8_t(c % 2 ? 255 : 0), 255, 255};
            img.insert(img.end(), r == 0 ? bottom : top, (r == 0 ? bottom : top) + 4);
        }
    return img;
}

const std::vector<uint8_t> kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kNone{0, 0, 0, 0};

TEST(DrawPixels, ZoomDoublesTheWidthAndNegativeZoomDrawsDownwards) {
    pixel_window w(32);
    const std::vector<uint8_t> img = small_image();
    _vorn_WindowPos2i(2, 10);
    _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    EXPECT_EQ(w.rgba(2, 10), kRed);
    EXPECT_EQ(w.rgba(3, 10), kGreen);
    EXPECT_EQ(w.rgba(3, 11), kWhite);
    EXPECT_EQ(w.rgba(6, 10), kNone);

    _vorn_PixelZoom(2.0f, -1.0f);
    _vorn_WindowPos2i(10, 20);
    _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    // The first row lies just below the start, the second below it; each pixel twice as wide.
    EXPECT_EQ(w.rgba(10, 19, 4, 1), (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(w.rgba(17, 19), kGreen);
    EXPECT_EQ(w.rgba(18, 19), kNone);
    EXPECT_EQ(w.rgba(10, 18), kBlue);
    EXPECT_EQ(w.rgba(12, 18), kWhite);
    EXPECT_EQ(w.rgba(10, 20), kNone);
    EXPECT_EQ(w.rgba(10, 17), kNone);
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

TEST(DrawPixels, ScaleBiasAndColourMapRunInTheShader) {
    pixel_window w(16);
    gl_program_lookup_cache *&cache = w.st->pixel->xfer_cache;
    const uint8_t white[4] = {255, 255, 255, 255};
    auto draw_white = [&] {
        _vorn_WindowPos2i(1, 1);
        _vorn_DrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
        return w.stored(1, 1);
    };
    EXPECT_EQ(draw_white(), kWhite);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->entry_count, 1u);
    gl_stage_program *identity = w.st->pixel->xfer_program;
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->num_instructions, 2u);

    _vorn_PixelTransferf(GL_RED_SCALE, 0.5f);
    _vorn_PixelTransferf(GL_BLUE_BIAS, -1.0f);
    EXPECT_EQ(draw_white(), (std::vector<uint8_t>{128, 255, 0, 255}));
    EXPECT_EQ(w.st->pixel->xfer_program->num_instructions, 3u);
    // Back to the identity: the cached program returns, none is generated.
    _vorn_PixelTransferf(GL_RED_SCALE, 1.0f);
    _vorn_PixelTransferf(GL_BLUE_BIAS, 0.0f);
    EXPECT_EQ(draw_white(), kWhite);
    EXPECT_EQ(w.st->pixel->xfer_program, identity);
    EXPECT_EQ(cache->entry_count, 2u);

    // A one-entry red map fills the whole red channel with its value; the other maps keep
    // their single entry 0.
    const GLfloat quarter = 0.25f;
    _vorn_PixelMapfv(GL_PIXEL_MAP_R_TO_R, 1, &quarter);
    _vorn_PixelTransferi(GL_MAP_COLOR, GL_TRUE);
    EXPECT_EQ(draw_white(), (std::vector<uint8_t>{64, 0, 0, 0}));
    EXPECT_EQ(w.st->pixel->xfer_program->num_instructions, 5u);
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

}  // namespace
