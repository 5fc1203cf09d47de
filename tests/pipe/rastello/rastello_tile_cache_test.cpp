// Tests of the colour and depth tile caches: lazy clears, write-back, eviction and clipping.
#include <algorithm>
#include <vector>

#include "pipe/rastello/rastello_unorm8.h"
#include "pipe/util/u_surface.h"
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
    uint32_t(*px)[RASTELLO_TILE_SIZE] = rastello_tile_pixels8(rastello_tile_cache_get(t.tc, 70, 5, 0));
    EXPECT_EQ(px[5][6], 0xFFFF0000u);  // filled with the clear value on first use
    px[5][6] |= 0xFFu;
    rastello_tile_cache_flush(t.tc);
    EXPECT_EQ(t.at(70, 5), 0xFFFF00FFu);
    EXPECT_EQ(t.at(71, 5), 0xFFFF0000u);
    EXPECT_EQ(t.at(3, 3), 0xFFFF0000u);
}

TEST(RastelloTileCache, EveryTileOfAWindowStaysCachedInAnyOrder) {
    // 1024 x 768: 192 tiles, each with its own entry. Drawn in a scattered order and visited
    // again, none goes back to the surface before the flush and each keeps what was drawn.
    tile_case t(1024, 768);
    memset(rastello_resource_of(t.tex)->storage, 0x11, 1024 * 768 * 4);
    std::vector<rastello_tile *> seen;
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < 192; ++i) {
            const uint32_t n = (i * 67) % 192, x = (n % 16) * 64, y = (n / 16) * 64;
            rastello_tile *tile = rastello_tile_cache_get(t.tc, x + 3, y + 5, 0);
            if (round == 0) {
                EXPECT_EQ(std::find(seen.begin(), seen.end(), tile), seen.end()) << n;
                seen.push_back(tile);
                rastello_tile_pixels8(tile)[5][3] = n % 2 ? 0xFFFF00FFu : 0xFFFF0000u;
            } else {
                EXPECT_EQ(rastello_tile_pixels8(tile)[5][3], n % 2 ? 0xFFFF00FFu : 0xFFFF0000u) << n;
            }
        }
    EXPECT_EQ(t.at(3, 5), 0x11111111u);  // nothing written before the flush
    rastello_tile_cache_flush(t.tc);
    EXPECT_EQ(t.at(3, 5), 0xFFFF0000u);
    EXPECT_EQ(t.at(64 + 3, 5), 0xFFFF00FFu);
    EXPECT_EQ(t.at(0, 0), 0x11111111u);  // read in and written back unchanged
}

TEST(RastelloTileCache, CollidingTilesEvictWithWriteBack) {
    // 64 x 17 tiles: tile 1024 positions past tile (0, 0), at row 16, shares its entry.
    tile_case t(4096, 1088);
    rastello_tile *a = rastello_tile_cache_get(t.tc, 0, 0, 0);
    rastello_tile_pixels8(a)[0][0] = 0xFF0000FFu;
    EXPECT_NE(rastello_tile_cache_get(t.tc, 0, 64, 0), a);  // the next row has its own entry
    rastello_tile *b = rastello_tile_cache_get(t.tc, 0, 16 * 64, 0);
    EXPECT_EQ(a, b);  // one buffer: the first tile went back to the surface
    EXPECT_EQ(t.at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(rastello_tile_pixels8(rastello_tile_cache_get(t.tc, 0, 0, 0))[0][0], 0xFF0000FFu);  // and is read again
}

#if defined(__SSE2__)
// The four-lane conversion against the scalar one, on the values whose bit patterns it
// sorts (signs, NaNs, infinities, 1.0 and its neighbours, subnormals, rounding ties).
TEST(RastelloTileCache, UnormLanesMatchTheScalarConversion) {
    const float values[] = {0.0f, -0.0f, 1.0f, std::bit_cast<float>(0x3F7FFFFFu), std::bit_cast<float>(0x3F800001u),
                            0.5f / 255.0f, 1.5f / 255.0f, 254.5f / 255.0f, 1e-40f, -1e-40f, 2.0f, -2.0f,
                            std::bit_cast<float>(0x7F800000u), std::bit_cast<float>(0xFF800000u),
                            std::bit_cast<float>(0x7FC00000u), std::bit_cast<float>(0xFFC00000u)};
    for (size_t i = 0; i < std::size(values); i += 4) {
        alignas(16) uint32_t got[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(got), rastello_unorm8_lanes(_mm_loadu_ps(&values[i])));
        for (size_t l = 0; l < 4; ++l)
            EXPECT_EQ(got[l], util_float_to_unorm8(values[i + l])) << std::bit_cast<uint32_t>(values[i + l]);
    }
}
#endif

TEST(RastelloTileCache, EightBitTilesMatchTheFormatRoutines) {
    const float values[] = {0.0f, -0.0f, 0.5f, 1.0f, 1.5f, -3.0f, 0.999f, 0.0019608f, 0.25f, 1e-8f,
                            std::bit_cast<float>(0x7FC00000u), std::bit_cast<float>(0xFFC00000u)};
    // The first three hold the surface's pixels, the others float tiles converted byte by byte.
    // 70 pixels wide: the second tile is clipped.
    for (pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_B8G8R8X8_UNORM,
                               PIPE_FORMAT_A8R8G8B8_UNORM, PIPE_FORMAT_X8B8G8R8_UNORM}) {
        rastello_fixture f;
        pipe_resource *tex = f.texture(format, 70, 1);
        pipe_surface *surf = f.surface(tex);
        rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
        rastello_tile_cache_set_surface(tc, surf);
        const util_format_desc *d = util_format_get_desc(format);
        uint8_t *storage = rastello_resource_of(tex)->storage;
        for (uint32_t i = 0; i < 70 * 4; ++i) storage[i] = uint8_t(i * 37 + 11);
        const bool packed = tc->packed8.on;
        EXPECT_EQ(packed, format == PIPE_FORMAT_R8G8B8A8_UNORM || format == PIPE_FORMAT_B8G8R8A8_UNORM ||
                              format == PIPE_FORMAT_B8G8R8X8_UNORM)
            << d->name;
        for (uint32_t x0 : {0u, 64u}) {
            const uint32_t n = x0 == 0 ? 12 : 6;
            // Read in: the tile holds what the format's unpack gives.
            rastello_tile *t = rastello_tile_cache_get(tc, x0, 0, 0);
            for (uint32_t i = 0; i < n; ++i) {
                float want[4], got[4];
                d->unpack_rgba_float(want, 16, storage + 4 * (x0 + i), 4, 1, 1);
                if (packed) {
                    const uint32_t w = rastello_tile_pixels8(t)[0][i];
                    for (int c = 0; c < 4; ++c)
                        got[c] = tc->packed8.constant & (1u << c) ? tc->packed8.value[c]
                                                                   : util_unorm8_to_float(uint8_t(w >> tc->packed8.shift[c]));
                } else {
                    memcpy(got, t->color[0][i], 16);
                }
                EXPECT_EQ(memcmp(want, got, 16), 0) << d->name << " pixel " << x0 + i;
            }
            // Written: the bytes are what the format's pack gives.
            for (uint32_t i = 0; i < n; ++i) {
                float v[4];
                for (int c = 0; c < 4; ++c) v[c] = values[(i + c + x0) % 12];
                if (packed) rastello_tile_pixels8(t)[0][i] = rastello_packed8_pixel(tc->packed8, v);
                else memcpy(t->color[0][i], v, 16);
            }
            rastello_tile_cache_flush(tc);
            for (uint32_t i = 0; i < n; ++i) {
                float v[4];
                for (int c = 0; c < 4; ++c) v[c] = values[(i + c + x0) % 12];
                uint8_t want[4];
                d->pack_rgba_float(want, 4, v, 16, 1, 1);
                EXPECT_EQ(memcmp(want, storage + 4 * (x0 + i), 4), 0) << d->name << " pixel " << x0 + i;
            }
        }
        // A pixel read in and written back unchanged takes the format's own unused byte.
        if (format == PIPE_FORMAT_B8G8R8X8_UNORM) {
            storage[3] = 0x12;
            rastello_tile_cache_get(tc, 0, 0, 0);
            rastello_tile_cache_flush(tc);
            const float black[4] = {0, 0, 0, 0};
            uint8_t want[4];
            d->pack_rgba_float(want, 4, black, 16, 1, 1);
            EXPECT_EQ(storage[3], want[3]);
        }
        rastello_tile_cache_destroy(tc);
        pipe_surface_set_ref(&surf, nullptr);
        pipe_resource_set_ref(&tex, nullptr);
    }
}

TEST(RastelloTileCache, SameSurfaceKeepsTiles) {
    tile_case t(64, 64);
    rastello_tile *a = rastello_tile_cache_get(t.tc, 1, 1, 0);
    rastello_tile_pixels8(a)[1][1] = 0x12345678u;
    rastello_tile_cache_set_surface(t.tc, t.surf);
    EXPECT_EQ(rastello_tile_pixels8(rastello_tile_cache_get(t.tc, 1, 1, 0))[1][1], 0x12345678u);
}

TEST(RastelloTileCache, FloatSurfaceAfterAnEightBitOneGetsFullTiles) {
    // The packed tiles of the first surface are a quarter of a float tile: the cache must not
    // hand them to the second.
    tile_case t(64, 64);
    rastello_tile_cache_get(t.tc, 0, 0, 0);
    rastello_tile_cache_flush(t.tc);
    pipe_resource *tex = t.texture(PIPE_FORMAT_R32G32B32A32_FLOAT, 64, 64);
    pipe_surface *surf = t.surface(tex);
    rastello_tile_cache_set_surface(t.tc, surf);
    rastello_tile *f = rastello_tile_cache_get(t.tc, 63, 63, 0);
    f->color[63][63][3] = 0.25f;
    rastello_tile_cache_flush(t.tc);
    float a;
    memcpy(&a, rastello_resource_of(tex)->storage + (64 * 64 - 1) * 16 + 12, 4);
    EXPECT_EQ(a, 0.25f);
    rastello_tile_cache_set_surface(t.tc, nullptr);
    pipe_surface_set_ref(&surf, nullptr);
    pipe_resource_set_ref(&tex, nullptr);
}

TEST(RastelloTileCache, BuffersComeInOneBlockAtTheFirstLoadAndServeEverySurfaceBound) {
    // A cache takes its buffers at its first tile load, one block for every tile of the bound
    // surface; a surface of the same pixel size and no more tiles keeps the block, a larger
    // one or one of another pixel size takes a new one at its first load. Through each change
    // the pixels drawn go back to their own surface, and a surface bound again reads back
    // what was drawn into it before.
    rastello_fixture f;
    struct step {
        uint32_t surface;  // of the three below
        uint32_t tiles;    // of that surface
        bool same_block;   // as the step before's
    };
    const struct {
        pipe_format format;
        uint32_t w, h;
    } shapes[] = {{PIPE_FORMAT_R8G8B8A8_UNORM, 64, 64}, {PIPE_FORMAT_R8G8B8A8_UNORM, 1024, 768}, {PIPE_FORMAT_R32G32B32A32_FLOAT, 130, 70}};
    const step steps[] = {{0, 1, false}, {1, 192, false}, {0, 1, true}, {2, 6, false}, {1, 192, false}, {0, 1, true}};
    pipe_resource *tex[3];
    pipe_surface *surf[3];
    for (int i = 0; i < 3; ++i) {
        tex[i] = f.texture(shapes[i].format, shapes[i].w, shapes[i].h);
        surf[i] = f.surface(tex[i]);
    }
    rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
    uint32_t drawn[3] = {};  // the last value drawn at (1, 1) and the last pixel of each surface
    bool seen[3] = {};       // before its first visit a surface holds whatever its storage held
    const uint8_t *block = nullptr;
    for (size_t k = 0; k < std::size(steps); ++k) {
        const step &s = steps[k];
        const uint32_t w = shapes[s.surface].w, h = shapes[s.surface].h;
        const bool packed = shapes[s.surface].format == PIPE_FORMAT_R8G8B8A8_UNORM;
        rastello_tile_cache_set_surface(tc, surf[s.surface]);
        if (!s.same_block) { EXPECT_EQ(tc->slab, nullptr) << k; }  // nothing taken before a tile is used
        const uint32_t value = 0x10203040u * uint32_t(k + 1);
        for (const auto &[x, y] : {std::pair{1u, 1u}, std::pair{w - 1, h - 1}}) {
            rastello_tile *t = rastello_tile_cache_get(tc, x, y, 0);
            if (packed) {
                if (seen[s.surface]) { EXPECT_EQ(rastello_tile_pixels8(t)[y % 64][x % 64], drawn[s.surface]) << k; }
                rastello_tile_pixels8(t)[y % 64][x % 64] = value;
            } else {
                if (seen[s.surface]) { EXPECT_EQ(std::bit_cast<uint32_t>(t->color[y % 64][x % 64][1]), drawn[s.surface]) << k; }
                t->color[y % 64][x % 64][1] = std::bit_cast<float>(value);
            }
        }
        drawn[s.surface] = value;
        seen[s.surface] = true;
        EXPECT_NE(tc->slab, nullptr) << k;
        EXPECT_GE(tc->slab_entries, s.tiles) << k;
        if (s.same_block) { EXPECT_EQ(tc->slab, block) << k; }
        block = tc->slab;
        // Every tile its own buffer, all in the block.
        for (uint32_t i = 0; i < s.tiles; ++i) {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(rastello_tile_cache_get(tc, (i % ((w + 63) / 64)) * 64, (i / ((w + 63) / 64)) * 64, 0));
            EXPECT_EQ(b, tc->slab + size_t(i) * tc->buffer_bytes) << k << " tile " << i;
        }
        rastello_tile_cache_flush(tc);
        const uint8_t *storage = rastello_resource_of(tex[s.surface])->storage;
        const uint32_t pixel = packed ? 4 : 16, channel = packed ? 0 : 4;
        for (const auto &[x, y] : {std::pair{1u, 1u}, std::pair{w - 1, h - 1}}) {
            uint32_t got;
            memcpy(&got, storage + (size_t(y) * w + x) * pixel + channel, 4);
            EXPECT_EQ(got, value) << k << " at " << x << "," << y;
        }
    }
    rastello_tile_cache_destroy(tc);
    for (int i = 0; i < 3; ++i) {
        pipe_surface_set_ref(&surf[i], nullptr);
        pipe_resource_set_ref(&tex[i], nullptr);
    }
}

TEST(RastelloTileCache, DepthClearOfANewBufferFillsWholePixels) {
    // A combined depth-stencil buffer that nothing has written holds 0 in every bit, so a
    // clear of depth alone fills whole pixels (stencil 0) with no part clear pending and no
    // tile read; once written through a mapping, the clear keeps each pixel's stencil.
    struct depth_case {
        pipe_format format;
        uint32_t w, h;
        bool written;  // the stencil set through a mapping first
        uint64_t keep, value;
    };
    const depth_case cases[] = {
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, 512, 256, false, 0xFF000000u, 0x00400000u},
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, 512, 256, true, 0xFF000000u, 0x00400000u},
        {PIPE_FORMAT_Z32_FLOAT_S8X24_UINT, 256, 256, false, 0xFFFFFFFF00000000ull, 0x3E800000u},
        {PIPE_FORMAT_Z32_FLOAT_S8X24_UINT, 256, 256, true, 0xFFFFFFFF00000000ull, 0x3E800000u},
    };
    for (const depth_case &c : cases) {
        rastello_fixture f;
        pipe_resource *tex = f.texture(c.format, c.w, c.h, PIPE_BIND_DEPTH_STENCIL);
        const uint32_t bytes = util_format_get_desc(c.format)->block_bits / 8;
        const uint64_t stencil = bytes == 4 ? 0x5A000000ull : 0x5A00000000ull;
        if (c.written) {
            const pipe_region box{0, 0, 0, int32_t(c.w), int32_t(c.h), 1};
            pipe_mapping *m = nullptr;
            auto *map = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, tex, 0, PIPE_MAP_WRITE, &box, &m));
            ASSERT_NE(map, nullptr);
            for (size_t i = 0; i < size_t(c.w) * c.h; ++i) memcpy(map + i * bytes, &stencil, bytes);
            f.pipe->unmap_resource(f.pipe, m);
        }
        pipe_surface *surf = f.surface(tex);
        rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
        rastello_tile_cache_set_surface(tc, surf);
        ASSERT_EQ(rastello_zs_keep_bits(c.format, true), c.keep);
        ASSERT_TRUE(rastello_tile_cache_clear_part(tc, c.keep, c.value));
        EXPECT_EQ(tc->parts_pending, c.written ? 1 : 0) << c.written;
        rastello_tile_cache_flush(tc);
        const uint64_t want = c.value | (c.written ? stencil : 0);
        const uint8_t *storage = rastello_resource_of(tex)->storage;
        size_t wrong = 0;
        for (size_t i = 0; i < size_t(c.w) * c.h; ++i) {
            uint64_t got = 0;
            memcpy(&got, storage + i * bytes, bytes);
            wrong += got != want;
        }
        EXPECT_EQ(wrong, 0u) << util_format_get_desc(c.format)->name << " written " << c.written;
        rastello_tile_cache_destroy(tc);
        pipe_surface_set_ref(&surf, nullptr);
        pipe_resource_set_ref(&tex, nullptr);
    }
}

TEST(RastelloTileCache, DepthTilesTakeTheSizeOfEachSurfacesPixels) {
    // Depth-stencil tiles are 64 x 64 of the surface's pixels: a cache moving from 2-byte to
    // 8-byte pixels must not keep the smaller buffers, and back.
    rastello_fixture f;
    rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
    const uint32_t zero[4] = {};
    for (pipe_format format : {PIPE_FORMAT_Z16_UNORM, PIPE_FORMAT_Z32_FLOAT_S8X24_UINT, PIPE_FORMAT_S8_UINT,
                               PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z32_FLOAT_S8X24_UINT}) {
        pipe_resource *tex = f.texture(format, 64, 64, PIPE_BIND_DEPTH_STENCIL);
        pipe_surface *surf = f.surface(tex);
        rastello_tile_cache_set_surface(tc, surf);
        rastello_tile_cache_clear(tc, zero, 0x0102030405060708ull);
        rastello_tile *t = rastello_tile_cache_get(tc, 63, 63, 0);  // filled with the clear value
        const uint32_t bytes = util_format_get_desc(format)->block_bits / 8;
        memset(t->bytes + (64 * 64 - 1) * bytes, 0x5A, bytes);
        rastello_tile_cache_flush(tc);
        const uint8_t *last = rastello_resource_of(tex)->storage + (64 * 64 - 1) * bytes;
        EXPECT_EQ(last[0], 0x5A) << util_format_get_desc(format)->name;
        EXPECT_EQ(last[-int(bytes)], 0x08) << util_format_get_desc(format)->name;
        rastello_tile_cache_set_surface(tc, nullptr);
        pipe_surface_set_ref(&surf, nullptr);
        pipe_resource_set_ref(&tex, nullptr);
    }
    rastello_tile_cache_destroy(tc);
}

TEST(RastelloTileCache, PendingClearsFillEveryPixelOfEachSize) {
    // 70 x 3: rows end in a part of 16 bytes; with the first tile drawn, the second is filled
    // from an offset into each row.
    const uint32_t half[4] = {clear_word(0.5f), clear_word(0.25f), clear_word(1.0f), clear_word(0.75f)};
    for (pipe_format format : {PIPE_FORMAT_B5G6R5_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_R16G16B16A16_UNORM,
                               PIPE_FORMAT_R32G32B32A32_FLOAT})
        for (bool drawn : {false, true}) {
            rastello_fixture f;
            pipe_resource *tex = f.texture(format, 70, 3);
            pipe_surface *surf = f.surface(tex);
            rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
            rastello_tile_cache_set_surface(tc, surf);
            const util_format_desc *d = util_format_get_desc(format);
            const uint32_t bpp = d->block_bits / 8;
            uint8_t *storage = rastello_resource_of(tex)->storage;
            memset(storage, 0x11, size_t(70) * 3 * bpp);
            rastello_tile_cache_clear(tc, half, 0);
            if (drawn) rastello_tile_cache_get(tc, 0, 0, 0);
            rastello_tile_cache_flush(tc);
            uint8_t want[16];
            float c[4];
            memcpy(c, half, 16);
            d->pack_rgba_float(want, 16, c, 16, 1, 1);
            for (uint32_t i = 0; i < 70 * 3; ++i)
                EXPECT_EQ(memcmp(storage + size_t(i) * bpp, want, bpp), 0) << d->name << " pixel " << i << " drawn " << drawn;
            rastello_tile_cache_destroy(tc);
            pipe_surface_set_ref(&surf, nullptr);
            pipe_resource_set_ref(&tex, nullptr);
        }
}

// Clears of one part of a combined depth-stencil buffer go through the depth cache (pending
// per tile, cleared in place in held tiles, and turned into fills of whole pixels where the
// kept part is known to be uniform). Each sequence runs through the bound buffer and, on a
// second surface, through the surface fill of the part that was the only path before; the
// two must hold the same bytes after every flush.
//   F clear both parts   D clear depth   S clear stencil   r scissored depth clear
//   w draw whole pixels  d draw depth only (stencil kept)  x write stencil through a mapping
//   f flush
TEST(RastelloTileCache, PartClearsMatchTheSurfaceFill) {
    const char *sequences[] = {"Dwf", "FfDdf", "FwfDf", "FfxDf", "SDdf", "FDdf", "dDdf", "DfDwf", "FfrDf", "wSfDdf", "FfDSdf"};
    const uint32_t W = 100, H = 70;  // four tiles, three of them clipped
    for (pipe_format format : {PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_S8_UINT_Z24_UNORM, PIPE_FORMAT_Z32_FLOAT_S8X24_UINT})
        for (const char *seq : sequences) {
            rastello_fixture f;
            f.framebuffer(PIPE_FORMAT_R8G8B8A8_UNORM, W, H, format);
            pipe_resource *ref_tex = f.texture(format, W, H, PIPE_BIND_DEPTH_STENCIL);
            pipe_surface *ref = f.surface(ref_tex);
            const uint32_t bytes = util_format_get_desc(format)->block_bits / 8;
            const size_t size = size_t(W) * H * bytes;
            uint8_t *got = rastello_resource_of(f.zsbuf->texture)->storage, *want = rastello_resource_of(ref_tex)->storage;
            for (size_t i = 0; i < size; ++i) got[i] = want[i] = uint8_t(i * 131 + 7);
            const uint64_t stencil_bits = rastello_zs_keep_bits(format, true);
            // A pixel of both surfaces: through the cache's tile, and in place.
            auto draw = [&](uint32_t x, uint32_t y, uint64_t v, uint64_t keep) {
                rastello_tile *t = rastello_tile_cache_get(f.ctx->zsbuf_cache, x, y, 0);
                const uint32_t i = (y % RASTELLO_TILE_SIZE) * RASTELLO_TILE_SIZE + x % RASTELLO_TILE_SIZE;
                uint8_t *r = want + (size_t(y) * W + x) * bytes;
                uint64_t old = 0;
                memcpy(&old, r, bytes);
                v = (old & keep) | (v & ~keep);
                memcpy(r, &v, bytes);
                if (bytes == 4) t->z32[i] = uint32_t((t->z32[i] & keep) | (v & ~keep));
                else t->z64[i] = (t->z64[i] & keep) | (v & ~keep);
                // As a draw that may write stencil tells the cache.
                if (~keep & stencil_bits) f.ctx->zsbuf_cache->held_uniform = 0;
            };
            for (uint32_t k = 0; seq[k]; ++k) {
                const double depth = 0.125 * (k + 1);
                const uint32_t stencil = 0x10 + k, zero[4] = {};
                const uint64_t v = 0x0123456789ABCDEFull * (k + 1);
                switch (seq[k]) {
                case 'F':
                case 'D':
                case 'S': {
                    const uint32_t part = seq[k] == 'F' ? PIPE_CLEAR_DEPTHSTENCIL : seq[k] == 'D' ? PIPE_CLEAR_DEPTH : PIPE_CLEAR_STENCIL;
                    f.pipe->clear_buffers(f.pipe, part, zero, depth, stencil);
                    util_fill_depth_stencil(f.pipe, ref, part, depth, stencil, 0, 0, W, H);
                    break;
                }
                case 'r':
                    f.pipe->clear_depth_stencil_surface(f.pipe, f.zsbuf, PIPE_CLEAR_DEPTH, depth, stencil, 30, 20, 50, 40);
                    util_fill_depth_stencil(f.pipe, ref, PIPE_CLEAR_DEPTH, depth, stencil, 30, 20, 50, 40);
                    break;
                case 'w':
                case 'd':
                    for (const auto &p : {std::pair{5u, 7u}, std::pair{70u, 65u}, std::pair{99u, 69u}})
                        draw(p.first, p.second, v + p.first, seq[k] == 'd' ? stencil_bits : 0);
                    break;
                case 'x': {
                    const pipe_region box{0, 0, 0, int32_t(W), int32_t(H), 1};
                    pipe_mapping *m = nullptr;
                    auto *map = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, f.zsbuf->texture, 0, PIPE_MAP_WRITE, &box, &m));
                    ASSERT_NE(map, nullptr);
                    const size_t at = (size_t(3) * W + 80) * bytes + (format == PIPE_FORMAT_S8_UINT_Z24_UNORM ? 0 : bytes == 4 ? 3 : 4);
                    map[at] ^= 0x5A;
                    want[at] ^= 0x5A;
                    f.pipe->unmap_resource(f.pipe, m);
                    break;
                }
                case 'f':
                    f.pipe->flush_context(f.pipe, nullptr, 0);
                    // Read as a program reads: through a mapping, which writes whatever the
                    // flush kept.
                    {
                        const pipe_region box{0, 0, 0, int32_t(W), int32_t(H), 1};
                        pipe_mapping *m = nullptr;
                        ASSERT_NE(f.pipe->map_resource(f.pipe, f.zsbuf->texture, 0, PIPE_MAP_READ, &box, &m), nullptr);
                        f.pipe->unmap_resource(f.pipe, m);
                    }
                    EXPECT_EQ(memcmp(got, want, size), 0) << util_format_get_desc(format)->name << " " << seq << " at " << k;
                    break;
                }
            }
            pipe_surface_set_ref(&ref, nullptr);
            pipe_resource_set_ref(&ref_tex, nullptr);
        }
}

// Surfaces whose tiles hold their own pixels go back a surface row at a time across the tiles
// held, the pending clears and the tiles left alone, and cleared tiles loaded for drawing are
// filled in their buffers. Every mix must leave the bytes a tile-by-tile model holds: surfaces
// whose size is no multiple of 64, tile rows whose tiles differ from the next's, surfaces over
// a range of a texture's layers, pixels of 4 and 8 bytes, and a surface large enough that the
// write-back after drawing many of its tiles (every tile, or every other one) stores past the
// caches, whose rows start on no 16-byte boundary.
TEST(RastelloTileCache, RowWriteBackMatchesATileByTileModel) {
    struct shape {
        uint32_t w, h, layers, first, last;
    };
    const shape shapes[] = {{200, 150, 1, 0, 0}, {64, 200, 1, 0, 0}, {130, 70, 3, 1, 2}, {1, 1, 1, 0, 0}, {300, 260, 1, 0, 0},
                            {723, 730, 1, 0, 0}};
    // Which tiles (column c, row r, layer l) a step draws into.
    using rule = bool (*)(uint32_t c, uint32_t r, uint32_t l);
    const rule rules[] = {
        [](uint32_t c, uint32_t r, uint32_t l) { return (c + r + l) % 2 == 0; },  // checker
        [](uint32_t c, uint32_t, uint32_t) { return c == 1; },                  // one column
        [](uint32_t, uint32_t r, uint32_t) { return r == 1; },                  // one whole tile row
        [](uint32_t c, uint32_t r, uint32_t) { return c == r; },                // diagonal
        [](uint32_t, uint32_t, uint32_t) { return true; },                      // every tile
        [](uint32_t, uint32_t, uint32_t) { return false; },                     // none
    };
    const float half[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    for (pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z32_FLOAT_S8X24_UINT})
        for (const shape &sh : shapes) {
            rastello_fixture f;
            const bool zs = format != PIPE_FORMAT_R8G8B8A8_UNORM;
            pipe_resource *tex = f.texture(format, sh.w, sh.h, zs ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET,
                                           sh.layers > 1 ? PIPE_TARGET_2D_ARRAY : PIPE_TARGET_2D, sh.layers);
            pipe_surface *surf = f.surface(tex, 0, uint16_t(sh.first), uint16_t(sh.last));
            rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
            rastello_tile_cache_set_surface(tc, surf);
            const util_format_desc *d = util_format_get_desc(format);
            const uint32_t bytes = d->block_bits / 8;
            const size_t image = size_t(sh.w) * sh.h * bytes, size = image * sh.layers;
            uint8_t *got = rastello_resource_of(tex)->storage;
            std::vector<uint8_t> want(size);
            for (size_t i = 0; i < size; ++i) got[i] = want[i] = uint8_t(i * 131 + 7);
            uint8_t clear_px[8] = {};
            uint32_t clear_color[4] = {};
            uint64_t clear_value = 0;
            if (zs) {
                clear_value = bytes == 4 ? 0x5A00ABCDu : 0x0000005A3F400000ull;
                memcpy(clear_px, &clear_value, bytes);
            } else {
                memcpy(clear_color, half, 16);
                d->pack_rgba_float(clear_px, 16, half, 16, 1, 1);
            }
            const uint32_t cols = (sh.w + 63) / 64, rows = (sh.h + 63) / 64, layers = sh.last - sh.first + 1;
            auto clear = [&] {
                rastello_tile_cache_clear(tc, clear_color, clear_value);
                for (uint32_t l = sh.first; l <= sh.last; ++l)
                    for (size_t i = 0; i < size_t(sh.w) * sh.h; ++i) memcpy(&want[l * image + i * bytes], clear_px, bytes);
            };
            uint64_t v = 0x0123456789ABCDEFull;
            auto draw = [&](rule drawn) {
                for (uint32_t l = 0; l < layers; ++l)
                    for (uint32_t r = 0; r < rows; ++r)
                        for (uint32_t c = 0; c < cols; ++c) {
                            if (!drawn(c, r, l)) continue;
                            const uint32_t x0 = c * 64, y0 = r * 64, x1 = std::min(x0 + 63, sh.w - 1), y1 = std::min(y0 + 63, sh.h - 1);
                            for (const auto &[x, y] : {std::pair{x0, y0}, std::pair{x1, y1}, std::pair{(x0 + x1) / 2, y1}}) {
                                rastello_tile *t = rastello_tile_cache_get(tc, x, y, l);
                                const uint32_t i = (y % 64) * 64 + x % 64;
                                v = v * 6364136223846793005ull + 1442695040888963407ull;
                                if (bytes == 4) memcpy(&t->z32[i], &v, 4);
                                else memcpy(&t->z64[i], &v, 8);
                                memcpy(&want[(sh.first + l) * image + (size_t(y) * sh.w + x) * bytes], &v, bytes);
                            }
                        }
            };
            for (size_t k = 0; k < std::size(rules); ++k) {
                clear();
                draw(rules[k]);
                rastello_tile_cache_flush(tc);
                EXPECT_EQ(memcmp(got, want.data(), size), 0) << d->name << " " << sh.w << "x" << sh.h << " cleared, rule " << k;
                // No clear pending: the tiles not drawn keep the surface's bytes.
                draw(rules[(k + 1) % std::size(rules)]);
                rastello_tile_cache_flush(tc);
                EXPECT_EQ(memcmp(got, want.data(), size), 0) << d->name << " " << sh.w << "x" << sh.h << " drawn, rule " << k;
            }
            rastello_tile_cache_destroy(tc);
            pipe_surface_set_ref(&surf, nullptr);
            pipe_resource_set_ref(&tex, nullptr);
        }
}

// A flush after a clear leaves every pixel at the clear value, whatever wrote the surface
// between two clears of the same value: a tile the surface held at that value before may have
// changed since. Cases: a write mapping, another cache's write-back of the same resource, a
// read mapping (nothing changed), a pixel drawn without a clear before its flush, a clear of
// another value in between, the cache bound to another surface while the first is written,
// a part clear of the depth buffer.
TEST(RastelloTileCache, ClearAfterOtherWritesOfTheSurfaceStoresEveryPixel) {
    enum event { MAPPED, OTHER_CACHE, READ_ONLY, DRAWN, OTHER_VALUE, REBOUND, PART_CLEAR };
    const event events[] = {MAPPED, OTHER_CACHE, READ_ONLY, DRAWN, OTHER_VALUE, REBOUND, PART_CLEAR};
    for (pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT})
        for (event e : events) {
            const bool zs = format == PIPE_FORMAT_Z24_UNORM_S8_UINT;
            if (e == PART_CLEAR && !zs) continue;
            rastello_fixture f;
            const uint32_t W = 130, H = 70;  // tiles cut at the right and bottom edges
            const uint32_t bind = zs ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET;
            pipe_resource *tex = f.texture(format, W, H, bind), *other = f.texture(format, W, H, bind);
            pipe_surface *surf = f.surface(tex), *other_surf = f.surface(other);
            rastello_tile_cache *tc = rastello_tile_cache_create(f.ctx);
            rastello_tile_cache_set_surface(tc, surf);
            // The clear values and the pixel words they store.
            const uint32_t colour_a[4] = {0, clear_word(1), 0, clear_word(1)}, colour_b[4] = {0, 0, clear_word(1), clear_word(1)};
            const uint64_t depth_a = 0x12345678u, depth_b = 0x00ABCDEFu;
            const uint32_t word_a = zs ? uint32_t(depth_a) : 0xFF00FF00u, word_b = zs ? uint32_t(depth_b) : 0xFFFF0000u;
            auto clear = [&](bool a) {
                if (zs) rastello_tile_cache_clear(tc, colour_a, a ? depth_a : depth_b);
                else rastello_tile_cache_clear(tc, a ? colour_a : colour_b, 0);
            };
            const uint32_t *got = reinterpret_cast<const uint32_t *>(rastello_resource_of(tex)->storage);
            auto expect_all = [&](uint32_t want, const char *when) {
                uint32_t wrong = 0;
                for (uint32_t i = 0; i < W * H; ++i) wrong += got[i] != want;
                EXPECT_EQ(wrong, 0u) << util_format_get_desc(format)->name << " event " << e << " " << when;
            };
            auto write_mapped = [&](uint32_t x, uint32_t y) {
                pipe_mapping *m = nullptr;
                const pipe_region box{int32_t(x), int32_t(y), 0, 3, 2, 1};
                auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, tex, 0, PIPE_MAP_WRITE, &box, &m));
                ASSERT_NE(p, nullptr);
                for (uint32_t r = 0; r < 2; ++r) memset(p + r * m->stride, 0x5A, 3 * 4);
                f.pipe->unmap_resource(f.pipe, m);
            };
            clear(true);
            rastello_tile_cache_flush(tc);
            expect_all(word_a, "first flush");
            switch (e) {
            case MAPPED: write_mapped(100, 65); break;
            case OTHER_CACHE: {
                rastello_tile_cache *second = rastello_tile_cache_create(f.ctx);
                rastello_tile_cache_set_surface(second, surf);
                rastello_tile *t = rastello_tile_cache_get(second, 70, 5, 0);
                t->z32[5 * RASTELLO_TILE_SIZE + 6] = 0x5A5A5A5Au;
                rastello_tile_cache_flush(second);
                rastello_tile_cache_destroy(second);
                break;
            }
            case READ_ONLY: {
                pipe_mapping *m = nullptr;
                const pipe_region box{0, 0, 0, int32_t(W), int32_t(H), 1};
                EXPECT_NE(f.pipe->map_resource(f.pipe, tex, 0, PIPE_MAP_READ, &box, &m), nullptr);
                f.pipe->unmap_resource(f.pipe, m);
                break;
            }
            case DRAWN:
                rastello_tile_cache_get(tc, 3, 66, 0)->z32[2 * RASTELLO_TILE_SIZE + 3] = 0x5A5A5A5Au;
                rastello_tile_cache_flush(tc);
                break;
            case OTHER_VALUE:
                clear(false);
                rastello_tile_cache_flush(tc);
                expect_all(word_b, "other value");
                break;
            case REBOUND:
                rastello_tile_cache_set_surface(tc, other_surf);
                write_mapped(1, 1);
                rastello_tile_cache_set_surface(tc, surf);
                break;
            case PART_CLEAR:  // the stencil bits alone
                ASSERT_TRUE(rastello_tile_cache_clear_part(tc, 0x00FFFFFFu, 0x7F000000u));
                rastello_tile_cache_flush(tc);
                expect_all(uint32_t(depth_a) | 0x7F000000u, "part clear");
                break;
            }
            clear(true);
            rastello_tile_cache_flush(tc);
            expect_all(word_a, "second clear");
            rastello_tile_cache_destroy(tc);
            pipe_surface_set_ref(&surf, nullptr);
            pipe_surface_set_ref(&other_surf, nullptr);
            pipe_resource_set_ref(&tex, nullptr);
            pipe_resource_set_ref(&other, nullptr);
        }
}

}  // namespace
