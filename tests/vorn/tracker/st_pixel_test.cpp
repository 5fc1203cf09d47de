// The tracker's pixel paths drawn through GL on Rastello: the glBitmap cache and its flushes,
// glDrawPixels with zoom, pixel transfer and depth or stencil images, glCopyPixels by blit
// or through a texture, and drawing into a texture attachment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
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

    // A cache without a texture is bypassed: small bitmaps are drawn alone too.
    pipe_resource_set_ref(&w.cache().texture, nullptr);
    _vorn_WindowPos2i(20, 30);
    _vorn_Bitmap(8, 1, 0, 0, 0, 0, bits.data());
    EXPECT_TRUE(w.cache().empty);
    EXPECT_EQ(w.rgba(20, 30), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(w.rgba(21, 30), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(Bitmap, FarPositionsBypassTheCache) {
    pixel_window w(64);
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::vector<GLubyte> bits(8, 0xFF);
    _vorn_WindowPos2i(10, 10);
    _vorn_Bitmap(8, 8, 0, 0, 0, 0, bits.data());
    EXPECT_FALSE(w.cache().empty);
    // Offsets from the cached bitmap to one near the end of the int range would overflow.
    _vorn_WindowPos2i(INT32_MIN + 2, INT32_MIN + 2);
    _vorn_Bitmap(8, 8, 0, 0, 0, 0, bits.data());
    _vorn_Finish();
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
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

namespace {

std::vector<float> read_depth(int32_t x, int32_t y, int32_t w) {
    std::vector<float> out(static_cast<size_t>(w));
    _vorn_ReadPixels(x, y, w, 1, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
    return out;
}

std::vector<uint8_t> read_stencil(int32_t x, int32_t y, int32_t w, int32_t h = 1) {
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    _vorn_PixelStorei(GL_PACK_ALIGNMENT, 1);
    _vorn_ReadPixels(x, y, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out.data());
    return out;
}

TEST(DrawPixels, DepthAndStencilImagesWriteTheBuffers) {
    pixel_window w(16);
    _vorn_Enable(GL_DEPTH_TEST);
    _vorn_DepthFunc(GL_ALWAYS);
    const float depth[3] = {0.25f, 0.75f, 0.5f};
    _vorn_WindowPos2i(2, 3);
    _vorn_DrawPixels(3, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    const std::vector<float> got = read_depth(1, 3, 5);
    EXPECT_NEAR(got[0], 1.0f, 1e-6);  // cleared
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[size_t(i) + 1], depth[i], 1e-6) << i;
    EXPECT_NEAR(got[4], 1.0f, 1e-6);

    // Stencil goes out of the shader; the colour buffer is left alone.
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t stencil[4] = {3, 7, 9, 200};
    _vorn_WindowPos2i(5, 6);
    _vorn_DrawPixels(2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
    EXPECT_EQ(read_stencil(4, 6, 4, 2), (std::vector<uint8_t>{0, 3, 7, 0, 0, 9, 200, 0}));
    EXPECT_EQ(w.rgba(5, 6), kNone);
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

// The stencil export capability answered no: stencil is written on the CPU.
int32_t g_real_cap_calls;
int32_t (*g_real_query_cap)(pipe_driver *, pipe_cap);
int32_t no_stencil_export(pipe_driver *d, pipe_cap cap) {
    ++g_real_cap_calls;
    return cap == PIPE_CAP_SHADER_STENCIL_EXPORT ? 0 : g_real_query_cap(d, cap);
}

TEST(DrawPixels, CpuStencilStaysInsideTheStencilBuffer) {
    pixel_window w(16);
    g_real_query_cap = w.f.driver->query_cap;
    w.f.driver->query_cap = no_stencil_export;
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> img(40 * 40);
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(1 + i % 40);  // column + 1
    // Unzoomed: clipped to the framebuffer, the skips moved by what was cut.
    _vorn_WindowPos2i(12, 14);
    _vorn_DrawPixels(40, 40, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, img.data());
    EXPECT_EQ(read_stencil(11, 15, 5), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    // Zoomed: written unzoomed, still only inside the buffer (no write past its rows).
    _vorn_PixelZoom(2.0f, 2.0f);
    _vorn_WindowPos2i(0, 0);
    _vorn_DrawPixels(40, 40, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, img.data());
    EXPECT_EQ(read_stencil(0, 15, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(read_stencil(15, 0, 1), (std::vector<uint8_t>{16}));
    // Depth and stencil together keep both parts of the word.
    _vorn_PixelZoom(1.0f, 1.0f);
    const uint32_t zs[2] = {(0x800000u << 8) | 5u, (0xffffffu << 8) | 6u};
    _vorn_WindowPos2i(3, 3);
    _vorn_DrawPixels(2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs);
    EXPECT_EQ(read_stencil(3, 3, 2), (std::vector<uint8_t>{5, 6}));
    const std::vector<float> depth = read_depth(3, 3, 2);
    EXPECT_NEAR(depth[0], 0.5f, 1e-6);
    EXPECT_NEAR(depth[1], 1.0f, 1e-6);
    w.f.driver->query_cap = g_real_query_cap;
    EXPECT_GT(g_real_cap_calls, 0);
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

}  // namespace

namespace {

// Records the blits and draws of the pipe context in order, passing them on.
std::string g_events;
void (*g_real_blit)(pipe_context *, const pipe_blit_desc *);
void (*g_real_draw)(pipe_context *, const pipe_draw_request *);
void *(*g_real_map)(pipe_context *, pipe_resource *, uint32_t, uint32_t, const pipe_region *, pipe_mapping **);
pipe_resource *g_zs_texture;

struct recording_window : pixel_window {
    explicit recording_window(uint32_t size) : pixel_window(size) {
        g_events.clear();
        pipe_context *p = c->pipe;
        g_real_blit = p->blit;
        g_real_draw = p->draw;
        g_real_map = p->map_resource;
        p->blit = [](pipe_context *pc, const pipe_blit_desc *b) {
            g_events += 'B';
            g_real_blit(pc, b);
        };
        p->draw = [](pipe_context *pc, const pipe_draw_request *r) {
            g_events += 'D';
            g_real_draw(pc, r);
        };
        p->map_resource = [](pipe_context *pc, pipe_resource *r, uint32_t level, uint32_t usage, const pipe_region *box,
                             pipe_mapping **m) {
            if (r == g_zs_texture && (usage & PIPE_MAP_WRITE)) g_events += 'S';
            return g_real_map(pc, r, level, usage, box, m);
        };
    }
    ~recording_window() {
        c->pipe->blit = g_real_blit;
        c->pipe->draw = g_real_draw;
        c->pipe->map_resource = g_real_map;
    }
};

TEST(CopyPixels, PlainCopiesBlitOthersDrawThroughATexture) {
    struct row {
        const char *name;
        int32_t dx, dy;
        bool blend;
        float zoom;
        const char *events;
    };
    const row rows[] = {
        {"plain", 8, 4, false, 1.0f, "B"},
        {"overlapping", 2, 1, false, 1.0f, "BD"},
        {"blending", 8, 4, true, 1.0f, "BD"},
        {"zoomed", 8, 4, false, 2.0f, "BD"},
    };
    for (const row &r : rows) {
        recording_window w(32);
        const std::vector<uint8_t> img = small_image();
        // The choice of path without an assembly program; then the pixels with the
        // fragment-colour program on the texture path.
        for (const bool program : {false, true}) {
            if (program && r.events[1] == '\0') break;
            _vorn_PixelZoom(1.0f, 1.0f);
            _vorn_Disable(GL_BLEND);
            _vorn_Clear(GL_COLOR_BUFFER_BIT);
            _vorn_WindowPos2i(0, 0);
            _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
            if (program) {
                _vorn_Enable(GL_FRAGMENT_PROGRAM_ARB);
            } else {
                _vorn_Disable(GL_FRAGMENT_PROGRAM_ARB);
            }
            if (r.blend) {
                _vorn_Enable(GL_BLEND);
                _vorn_BlendFunc(GL_ONE, GL_ZERO);
            }
            _vorn_PixelZoom(r.zoom, r.zoom);
            _vorn_WindowPos2i(r.dx, r.dy);
            g_events.clear();
            _vorn_CopyPixels(0, 0, 4, 2, GL_COLOR);
            if (!program) {
                EXPECT_EQ(g_events, r.events) << r.name;
            }
        }
        _vorn_PixelZoom(1.0f, 1.0f);
        _vorn_Disable(GL_BLEND);
        const int32_t z = static_cast<int32_t>(r.zoom);
        EXPECT_EQ(w.rgba(r.dx, r.dy), kRed) << r.name;
        EXPECT_EQ(w.rgba(r.dx + z - 1, r.dy + z - 1), kRed) << r.name;
        EXPECT_EQ(w.rgba(r.dx + 1 * z, r.dy), kGreen) << r.name;
        EXPECT_EQ(w.rgba(r.dx + 3 * z, r.dy + 1 * z), kWhite) << r.name;
        EXPECT_EQ(w.rgba(r.dx + 4 * z, r.dy), kNone) << r.name;
        EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR}) << r.name;
    }
}

TEST(CopyPixels, OnlyTheSourceInsideTheFramebufferIsDrawn) {
    recording_window w(16);
    const std::vector<uint8_t> img = small_image();
    _vorn_WindowPos2i(0, 0);
    _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    _vorn_Enable(GL_BLEND);  // the texture path
    _vorn_BlendFunc(GL_ONE, GL_ZERO);
    _vorn_WindowPos2i(5, 8);
    _vorn_CopyPixels(-2, -1, 6, 3, GL_COLOR);
    _vorn_Disable(GL_BLEND);
    // Source columns -2 and -1 and row -1 lie outside: their destinations stay clear.
    EXPECT_EQ(w.rgba(5, 9, 2, 2), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(w.rgba(5, 8, 6, 1), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(w.rgba(7, 9), kRed);
    EXPECT_EQ(w.rgba(8, 9), kGreen);
    EXPECT_EQ(w.rgba(10, 10), kWhite);
}

// A raster position at the ends of the int range puts the whole copy outside the framebuffer,
// on the blit and on the texture path, zoomed or not: nothing changes (the destination cut and
// the quad's position overflowed before).
TEST(CopyPixels, FarDestinationsCopyNothing) {
    recording_window w(16);
    const std::vector<uint8_t> img = small_image();
    _vorn_WindowPos2i(0, 0);
    _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    const std::vector<uint8_t> before = w.rgba(0, 0, 16, 16);
    _vorn_Disable(GL_FRAGMENT_PROGRAM_ARB);
    for (bool textured : {false, true}) {
        if (textured) {
            _vorn_Enable(GL_BLEND);
            _vorn_BlendFunc(GL_ONE, GL_ZERO);
        }
        // A source partly outside the framebuffer moves the destination by the zoomed skips.
        for (float zoom : {1.0f, -2.0f})
            for (int32_t at : {INT32_MIN, INT32_MIN + 3, INT32_MAX - 2}) {
                _vorn_PixelZoom(zoom, zoom);
                _vorn_WindowPos2i(at, at);
                _vorn_CopyPixels(0, 0, 4, 2, GL_COLOR);
                _vorn_CopyPixels(-2, -1, 6, 3, GL_COLOR);
                EXPECT_EQ(w.rgba(0, 0, 16, 16), before) << at << " zoom " << zoom << (textured ? " textured" : " blit");
            }
    }
    _vorn_PixelZoom(1.0f, 1.0f);
    _vorn_Disable(GL_BLEND);
}

// The clip works in 64 bits: a source or destination at INT_MIN, and skips moved past the
// int range, are clipped without an overflow (0 - INT_MIN overflowed in 32 bits).
TEST(PixelClip, EndsOfTheIntRange) {
    const struct {
        int32_t x, width, skip;
        bool kept;
        int32_t clipped_x, clipped_width, clipped_skip;
    } cases[] = {
        {-2, 6, 0, true, 0, 4, 2},
        {INT32_MIN, 4, 0, false, 0, 0, 0},
        {INT32_MIN, INT32_MAX, 0, false, 0, 0, 0},
        {-1, INT32_MAX, INT32_MAX, false, 0, 0, 0},  // the skip leaves the int range
        {INT32_MAX, 4, 0, false, 0, 0, 0},
        {10, INT32_MAX, 3, true, 10, 6, 3},
    };
    for (const auto &c : cases) {
        int32_t x = c.x, y = 0, width = c.width, height = 1, skip = c.skip, skip_y = 0;
        ASSERT_EQ(st_pixel_clip_rect(&x, &y, &width, &height, 16, 16, &skip, &skip_y), c.kept) << c.x << " " << c.width;
        if (!c.kept) continue;
        EXPECT_EQ(x, c.clipped_x);
        EXPECT_EQ(width, c.clipped_width);
        EXPECT_EQ(skip, c.clipped_skip);
    }
    recording_window w(16);
    const std::vector<uint8_t> before = w.rgba(0, 0, 16, 16);
    _vorn_WindowPos2i(0, 0);
    _vorn_CopyPixels(INT32_MIN, 1, 4, 48, GL_COLOR);
    EXPECT_EQ(_vorn_GetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(w.rgba(0, 0, 16, 16), before);
}

TEST(CopyPixels, DepthStencilCopiesStencilThenDepth) {
    recording_window w(16);
    g_zs_texture = w.d.textures[ST_ATTACHMENT_DEPTH_STENCIL];
    _vorn_Enable(GL_DEPTH_TEST);
    _vorn_DepthFunc(GL_ALWAYS);
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint32_t zs[2] = {(0x400000u << 8) | 5u, (0xc00000u << 8) | 6u};
    _vorn_WindowPos2i(1, 1);
    _vorn_DrawPixels(2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs);
    _vorn_WindowPos2i(6, 7);
    g_events.clear();
    _vorn_CopyPixels(1, 1, 2, 1, GL_DEPTH_STENCIL);
    ASSERT_GE(g_events.size(), 2u);
    EXPECT_EQ(g_events.front(), 'S');
    EXPECT_EQ(g_events.back(), 'D');
    EXPECT_EQ(read_stencil(6, 7, 2), (std::vector<uint8_t>{5, 6}));
    const std::vector<float> depth = read_depth(6, 7, 2);
    EXPECT_NEAR(depth[0], 0.25f, 1e-6);
    EXPECT_NEAR(depth[1], 0.75f, 1e-6);
    g_zs_texture = nullptr;
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

}  // namespace

namespace {

TEST(RenderToTexture, DrawingIntoATextureAttachmentReachesTheTexture) {
    pixel_window w(16);
    GLuint tex = 0, fbo = 0;
    _vorn_GenTextures(1, &tex);
    _vorn_BindTexture(GL_TEXTURE_2D, tex);
    _vorn_TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    _vorn_GenFramebuffers(1, &fbo);
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, fbo);
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    _vorn_ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t> img = small_image();
    _vorn_WindowPos2i(1, 1);
    _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<uint8_t> texels(8 * 4 * 4);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    auto texel = [&](int x, int y) {
        const size_t i = (size_t(y) * 8 + size_t(x)) * 4;
        return std::vector<uint8_t>(texels.begin() + static_cast<std::ptrdiff_t>(i), texels.begin() + static_cast<std::ptrdiff_t>(i + 4));
    };
    EXPECT_EQ(texel(0, 0), kBlue);
    EXPECT_EQ(texel(1, 1), kRed);
    EXPECT_EQ(texel(2, 1), kGreen);
    EXPECT_EQ(texel(4, 2), kWhite);
    EXPECT_EQ(texel(5, 2), kBlue);
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

TEST(RenderToTexture, FramebufferDefaultsUpToTheTrackerLimits) {
    pixel_window w(16);
    const gl_limits &l = w.st->ctx->limits;
    EXPECT_EQ(l.max_framebuffer_width, l.max_renderbuffer_size);
    EXPECT_EQ(l.max_framebuffer_height, 16384);
    EXPECT_EQ(l.max_framebuffer_layers, l.max_array_texture_layers);
    EXPECT_EQ(l.max_framebuffer_samples, l.max_samples);
    // With the no-attachments flag on, defaults up to the limits are taken.
    w.st->ctx->extensions.ARB_framebuffer_no_attachments = 1;
    GLuint fbo = 0;
    _vorn_GenFramebuffers(1, &fbo);
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, fbo);
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 64);
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, l.max_framebuffer_height);
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_LAYERS, 2);
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_SAMPLES, l.max_framebuffer_samples);
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, l.max_framebuffer_width + 1);
    EXPECT_EQ(w.error(), GLenum{GL_INVALID_VALUE});
}

}  // namespace

namespace {

// Without any program the generated fixed-function shader is the one the pixel variants
// extend: glyphs in the raster colour, images through the transfer operations, copies.
TEST(PixelPaths, FixedFunctionFragmentsDrawBitmapsImagesAndCopies) {
    pixel_window w(64);
    _vorn_Disable(GL_FRAGMENT_PROGRAM_ARB);
    GL(Color4f)(1.0f, 0.0f, 1.0f, 1.0f);
    _vorn_WindowPos2i(3, 4);
    const std::vector<GLubyte> g = glyph();
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    _vorn_Bitmap(8, 13, 0, 0, 10, 0, g.data());
    EXPECT_EQ(w.rgba(3, 4), (std::vector<uint8_t>{255, 0, 255, 255}));
    EXPECT_EQ(w.rgba(4, 4), kNone);
    EXPECT_EQ(w.rgba(5, 6), (std::vector<uint8_t>{255, 0, 255, 255}));
    const std::vector<uint8_t> img = small_image();
    _vorn_WindowPos2i(20, 20);
    _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    EXPECT_EQ(w.rgba(20, 20), kRed);
    EXPECT_EQ(w.rgba(23, 21), kWhite);
    _vorn_PixelTransferf(GL_RED_SCALE, 0.5f);
    _vorn_WindowPos2i(30, 20);
    _vorn_DrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    _vorn_PixelTransferf(GL_RED_SCALE, 1.0f);
    EXPECT_EQ(w.stored(30, 20), (std::vector<uint8_t>{128, 0, 0, 255}));
    _vorn_Enable(GL_BLEND);  // the texture path
    _vorn_BlendFunc(GL_ONE, GL_ZERO);
    _vorn_WindowPos2i(40, 40);
    _vorn_CopyPixels(20, 20, 4, 2, GL_COLOR);
    EXPECT_EQ(w.rgba(40, 40), kRed);
    EXPECT_EQ(w.rgba(43, 41), kWhite);
    EXPECT_EQ(w.error(), GLenum{GL_NO_ERROR});
}

}  // namespace
