// Tests of the colour and depth tile caches: lazy clears, write-back, eviction and clipping.
#include "rastello_test_util.h"

namespace {

struct tile_case : rastello_fixture {
    pipe_resource *tex = nullptr;
    pipe_surface *surf = nullptr;
    rastello_tile_cache *tc = nullptr;
    tile_case(uint32_t w, uint32_t h) {
        tex = texture(PIPE_FORMAT_R8G8B8A8_UNORM, w, h);
        surf = surface(tex);
        tc = rastello_tile_cache_create(ctx);
        rastello_tile_cache_set_surface(tc, surf);
    }
    ~tile_case() {
        rastello_tile_cache_destroy(tc);
        pipe_surface_set_ref(&surf, nullptr);
        pipe_resource_set_ref(&tex, nullptr);
    }
    uint32_t at(uint32_t x, uint32_t y) {
        const uint32_t *p = reinterpret_cast<const uint32_t *>(rastello_resource_of(tex)->storage);
        return p[y * tex->width + x];
    }
};

const uint32_t green[4] = {0, clear_word(1), 0, clear_word(1)};
const uint32_t blue[4] = {0, 0, clear_word(1), clear_word(1)};

TEST(RastelloTileCache, ClearWritesEveryTileClippedAtTheFlush) {
    tile_case t(100, 100);
    memset(rastello_resource_of(t.tex)->storage, 0x11, 100 * 100 * 4);
    rastello_tile_cache_clear(t.tc, green, 0);
    EXPECT_EQ(t.at(0, 0), 0x11111111u);  // nothing written before the flush
    rastello_tile_cache_flush(t.tc);
    for (uint32_t y : {0u, 63u, 64u, 99u})
        for (uint32_t x : {0u, 63u, 64u, 99u}) EXPECT_EQ(t.at(x, y), 0xFF00FF00u) << x << "," << y;
}

TEST(RastelloTileCache, DrawnTileAndClearedTilesAreBothWritten) {
    tile_case t(128, 64);
    rastello_tile_cache_clear(t.tc, green, 0);
    rastello_tile_cache_clear(t.tc, blue, 0);  // the second clear wins
    rastello_tile *tile = rastello_tile_cache_get(t.tc, 70, 5, 0);
    EXPECT_EQ(tile->color[5][6][2], 1.0f);  // filled with the clear value on first use
    tile->color[5][6][0] = 1.0f;
    rastello_tile_cache_flush(t.tc);
    EXPECT_EQ(t.at(70, 5), 0xFFFF00FFu);
    EXPECT_EQ(t.at(71, 5), 0xFFFF0000u);
    EXPECT_EQ(t.at(3, 3), 0xFFFF0000u);
}

TEST(RastelloTileCache, CollidingTilesEvictWithWriteBack) {
    tile_case t(4096, 64);
    // Columns 0 and 50 hash to the same entry.
    rastello_tile *a = rastello_tile_cache_get(t.tc, 0, 0, 0);
    a->color[0][0][0] = 1.0f, a->color[0][0][1] = 0.0f, a->color[0][0][2] = 0.0f, a->color[0][0][3] = 1.0f;
    rastello_tile *b = rastello_tile_cache_get(t.tc, 50 * 64, 0, 0);
    EXPECT_EQ(a, b);  // one buffer: the first tile went back to the surface
    EXPECT_EQ(t.at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(rastello_tile_cache_get(t.tc, 0, 0, 0)->color[0][0][0], 1.0f);  // and is read again
}

TEST(RastelloTileCache, EightBitConversionsMatchTheFormatRoutines) {
    const float values[] = {0.0f, -0.0f, 0.5f, 1.0f, 1.5f, -3.0f, 0.999f, 0.0019608f, 0.25f, 1e-8f,
                            std::bit_cast<float>(0x7FC00000u), std::bit_cast<float>(0xFFC00000u)};
    for (pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_B8G8R8X8_UNORM}) {
        rastello_fixture f;
        pipe_resource *tex = f.texture(format, 64, 1);
        pipe_surface *surf = f.surface(tex);
        rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
        rastello_tile_cache_set_surface(tc, surf);
        rastello_tile *t = rastello_tile_cache_get(tc, 0, 0, 0);
        for (uint32_t i = 0; i < 12; ++i)
            for (int c = 0; c < 4; ++c) t->color[0][i][c] = values[(i + c) % 12];
        rastello_tile_cache_flush(tc);
        const util_format_desc *d = util_format_get_desc(format);
        for (uint32_t i = 0; i < 12; ++i) {
            uint8_t want[4];
            d->pack_rgba_float(want, 4, t->color[0][i], 16, 1, 1);
            EXPECT_EQ(memcmp(want, rastello_resource_of(tex)->storage + 4 * i, 4), 0) << d->name << " pixel " << i;
        }
        // And back: the cache reads what the format's unpack gives.
        rastello_tile *r = rastello_tile_cache_get(tc, 0, 0, 0);
        for (uint32_t i = 0; i < 12; ++i) {
            float want[4];
            d->unpack_rgba_float(want, 16, rastello_resource_of(tex)->storage + 4 * i, 4, 1, 1);
            EXPECT_EQ(memcmp(want, r->color[0][i], 16), 0) << d->name << " pixel " << i;
        }
        rastello_tile_cache_destroy(tc);
        pipe_surface_set_ref(&surf, nullptr);
        pipe_resource_set_ref(&tex, nullptr);
    }
}

TEST(RastelloTileCache, SameSurfaceKeepsTiles) {
    tile_case t(64, 64);
    rastello_tile *a = rastello_tile_cache_get(t.tc, 1, 1, 0);
    a->color[1][1][1] = 0.5f;
    rastello_tile_cache_set_surface(t.tc, t.surf);
    EXPECT_EQ(rastello_tile_cache_get(t.tc, 1, 1, 0)->color[1][1][1], 0.5f);
}

}  // namespace
