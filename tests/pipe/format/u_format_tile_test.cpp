// Tile reads and writes over mappings: clipping, conversions and exact round trips.
#include "pipe/format/u_format_tile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// map.resource points into the object itself, so a copy or move would leave the pointer on the old
// one; keep instances where they were built.
struct mapped {
    pipe_resource res{};
    pipe_mapping map{};
    std::vector<uint8_t> mem;
    mapped(pipe_format f, int w, int h) {
        res.format = f;
        res.width = static_cast<uint32_t>(w);
        res.height = static_cast<uint32_t>(h);
        map.resource = &res;
        map.box = {0, 0, 0, w, h, 1};
        // The 12 extra bytes per row expose code that derives the row pitch from the width. Block
        // formats get more room than they need: 8 pixels of a format with 8-byte blocks give 76
        // bytes, where two 4-pixel blocks take 16.
        map.stride = static_cast<uint32_t>(w) * util_format_get_blocksize(f) + 12;
        mem.assign(size_t(map.stride) * static_cast<size_t>(h), 0);
    }
};

TEST(FormatTile, WriteIsClippedToTheBox) {
    mapped m(PIPE_FORMAT_R8G8B8A8_UNORM, 100, 70);
    std::vector<float> tile(64 * 64 * 4, 1.0f);
    // The tile starts at (64, 64) in a 100x70 box, so 36 columns and 6 rows remain of its 64x64.
    util_tile_write_rgba(&m.map, m.mem.data(), 64, 64, tile.data());
    unsigned written = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool in = x >= 64 && y >= 64;
            const uint8_t *p = &m.mem[y * m.map.stride + x * 4];
            EXPECT_EQ(p[0], in ? 255 : 0) << x << "," << y;
            written += in;
        }
    EXPECT_EQ(written, 36u * 6u);
    // Reads past the box leave the destination alone; a 40-wide box fills 40 of 64 pixels.
    std::vector<float> dst(64 * 64 * 4, -3.0f);
    util_tile_read_rgba(&m.map, m.mem.data(), 100, 0, 64, 64, dst.data());
    util_tile_read_rgba(&m.map, m.mem.data(), 0, 70, 64, 64, dst.data());
    EXPECT_EQ(dst[0], -3.0f);
    mapped narrow(PIPE_FORMAT_R8G8B8A8_UNORM, 40, 64);
    util_tile_read_rgba(&narrow.map, narrow.mem.data(), 0, 0, 64, 64, dst.data());
    EXPECT_EQ(dst[39 * 4], 0.0f);
    EXPECT_EQ(dst[40 * 4], -3.0f);
    // The destination keeps its pitch of 64 pixels although 40 are read, so row 5 starts at 64 * 4
    // * 5.
    EXPECT_EQ(dst[64 * 4 * 5 + 39 * 4], 0.0f);
    EXPECT_EQ(dst[64 * 4 * 5 + 40 * 4], -3.0f);
}

TEST(FormatTile, DepthAndStencilExpansion) {
    mapped z16(PIPE_FORMAT_Z16_UNORM, 2, 1);
    z16.mem[0] = z16.mem[1] = 0xFF;
    float f[8];
    util_tile_read_rgba(&z16.map, z16.mem.data(), 0, 0, 2, 1, f);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(f[4], 0.0f);
    mapped s8(PIPE_FORMAT_S8_UINT, 1, 1);
    s8.mem[0] = 200;
    util_tile_read_rgba(&s8.map, s8.mem.data(), 0, 0, 1, 1, f);
    uint32_t bits;
    // The stencil value is an integer placed in the float's bits; comparing f[2] as a number would
    // not give 200.
    memcpy(&bits, &f[2], 4);
    EXPECT_EQ(bits, 200u);

    uint32_t z[3];
    mapped zf(PIPE_FORMAT_Z32_FLOAT, 3, 1);
    const float vals[3] = {0.5f, 1.5f, -0.25f};
    memcpy(zf.mem.data(), vals, 12);
    util_tile_read_z(&zf.map, zf.mem.data(), 0, 3, z);
    // Scaled by 2^32 - 1, 0.5 is 2147483647.5 and rounds up to 0x80000000. The values outside 0 to
    // 1 must be clamped, since a float out of range has no defined conversion to an unsigned
    // integer.
    EXPECT_EQ(z[0], 0x80000000u);
    EXPECT_EQ(z[1], 4294967295u);
    EXPECT_EQ(z[2], 0u);
    mapped z24(PIPE_FORMAT_Z24_UNORM_S8_UINT, 1, 1);
    const uint32_t word = 0x5A123456u;
    memcpy(z24.mem.data(), &word, 4);
    util_tile_read_z(&z24.map, z24.mem.data(), 0, 1, z);
    // The top byte is repeated below the 24 bits, so that 0xFFFFFF widens to 0xFFFFFFFF and not to
    // 0xFFFFFF00.
    EXPECT_EQ(z[0], 0x12345612u);
    const uint32_t nz = 0xABCDEF00u;
    util_tile_write_z(&z24.map, z24.mem.data(), 0, 1, &nz);
    uint32_t stored;
    memcpy(&stored, z24.mem.data(), 4);
    // Writing depth must keep the 0x5A stencil already in the word; the depth loses its low 8
    // bits.
    EXPECT_EQ(stored, 0x5AABCDEFu);
    mapped zs8(PIPE_FORMAT_Z32_FLOAT_S8X24_UINT, 2, 1);
    const float d2[4] = {0.25f, 0, 1.0f, 0};
    memcpy(zs8.mem.data(), d2, 16);
    // A stencil byte beside the first depth, which must not change the value read from it. Pixels
    // are 8 bytes apart.
    zs8.mem[4] = 0x77;
    util_tile_read_z(&zs8.map, zs8.mem.data(), 0, 2, z);
    EXPECT_EQ(z[0], 0x40000000u);
    EXPECT_EQ(z[1], 4294967295u);
    mapped z16w(PIPE_FORMAT_Z16_UNORM, 1, 1);
    const uint32_t half = 0x8000FFFFu;
    // The write keeps the top 16 bits: 0x8000FFFF becomes 0x8000, where rounding to nearest would
    // store 0x8001.
    util_tile_write_z(&z16w.map, z16w.mem.data(), 0, 1, &half);
    EXPECT_EQ(z16w.mem[1], 0x80);
    EXPECT_EQ(z16w.mem[0], 0x00);
}

// Stored pixels made by the format's own pack come back byte for byte through a tile
// read and write of their working form (float, or integer for the pure-integer formats).
TEST(FormatTile, RoundTripsAreExactForEveryUncompressedFormat) {
    for (uint32_t v = 0; v < PIPE_FORMAT_COUNT; ++v) {
        const pipe_format f = static_cast<pipe_format>(v);
        const util_format_desc *d = util_format_get_desc(f);
        if (!d || d->block_width != 1 || d->block_height != 1) continue;
        if (d->colorspace == UTIL_FORMAT_COLORSPACE_ZS ||
            (d->layout == UTIL_FORMAT_LAYOUT_OTHER && d->colorspace == UTIL_FORMAT_COLORSPACE_YUV))
            continue;  // depth/stencil tiles move raw; planar YUV has empty routines
        // A float cannot hold every 32-bit normalized code, and R8G8Bx_SNORM's pack
        // truncates by definition: their float tiles are not expected to round-trip.
        const bool lossy = v == PIPE_FORMAT_R8G8Bx_SNORM ||
                           (d->channel[0].size == 32 && d->channel[0].normalized);
        if (lossy) continue;
        SCOPED_TRACE(d->name);
        mapped m(f, 64, 64);
        std::vector<uint8_t> original(m.mem.size());
        std::vector<float> work(64 * 64 * 4);
        std::vector<uint32_t> iwork(64 * 64 * 4);
        const bool integer = util_format_test_pure_integer(f);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < 4; ++c) {
                    const unsigned i = (y * 64 + x) * 4 + c;
                    // Gives 8-bit codes scaled to 0 to 1, so signed formats see no negative input
                    // here.
                    work[i] = static_cast<float>((x * 4 + y * 3 + c * 29) % 256) / 255.0f;
                    iwork[i] = static_cast<uint32_t>((x * 7 + y * 5 + c * 31) % 256);
                }
        if (integer) util_tile_write_uint_as(&m.map, m.mem.data(), 0, 0, f, iwork.data());
        else util_tile_write_rgba(&m.map, m.mem.data(), 0, 0, work.data());
        // The reference is what the first write stored, so the loss in that conversion does not
        // matter; the test is that unpacking and packing stored data again changes nothing.
        original = m.mem;
        if (integer) {
            util_tile_read_uint_as(&m.map, m.mem.data(), 0, 0, 64, 64, f, iwork.data());
            std::fill(m.mem.begin(), m.mem.end(), 0);
            util_tile_write_uint_as(&m.map, m.mem.data(), 0, 0, f, iwork.data());
        } else {
            util_tile_read_rgba(&m.map, m.mem.data(), 0, 0, 64, 64, work.data());
            // Clearing the memory keeps a write that does nothing from passing. The row padding
            // must be zero too, as the whole buffer is compared.
            std::fill(m.mem.begin(), m.mem.end(), 0);
            util_tile_write_rgba(&m.map, m.mem.data(), 0, 0, work.data());
        }
        EXPECT_EQ(m.mem, original);
    }
}

TEST(FormatTile, RawRoundTripOfDepthStencil) {
    mapped m(PIPE_FORMAT_Z24_UNORM_S8_UINT, 10, 10);
    for (size_t i = 0; i < m.mem.size(); ++i) m.mem[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint8_t> raw(10 * 10 * 4), again(m.mem.size(), 0);
    util_tile_read_raw(&m.map, m.mem.data(), 0, 0, 10, 10, raw.data());
    util_tile_write_raw(&m.map, again.data(), 0, 0, 10, 10, raw.data());
    // Compares 40 bytes a row, the 10 pixels of 4 bytes. The padding differs by design: filled in
    // m, zero in again.
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(memcmp(&again[y * m.map.stride], &m.mem[y * m.map.stride], 40), 0) << y;
}

}  // namespace

namespace {

// A read of any window of a block-compressed image, down to one row or one pixel, gives the
// same texels as a read of the whole image.
TEST(FormatTile, CompressedWindowsMatchTheWholeImage) {
    for (pipe_format f : {PIPE_FORMAT_RGTC1_UNORM, PIPE_FORMAT_DXT1_RGBA, PIPE_FORMAT_ETC1_RGB8}) {
        SCOPED_TRACE(util_format_get_desc(f)->name);
        mapped m(f, 8, 8);
        uint32_t seed = 12345;
        // A fixed-seed generator, so the blocks get varied contents but a failure can be repeated.
        for (uint8_t &b : m.mem) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        std::vector<float> whole(8 * 8 * 4);
        util_tile_read_rgba(&m.map, m.mem.data(), 0, 0, 8, 8, whole.data());
        struct window { unsigned x, y, w, h; };
        std::vector<window> windows;
        for (unsigned y = 0; y < 8; ++y) windows.push_back({0, y, 8, 1});
        windows.push_back({1, 2, 3, 3});
        windows.push_back({5, 7, 1, 1});
        // Columns 3 to 7 and rows 1 to 6 cross the block edge in both directions.
        windows.push_back({3, 1, 5, 6});
        for (const window &w : windows) {
            // These formats decode to values from 0 to 1, so a texel left unwritten keeps -1 and
            // cannot match.
            std::vector<float> part(size_t(w.w) * w.h * 4, -1.0f);
            util_tile_read_rgba(&m.map, m.mem.data(), w.x, w.y, w.w, w.h, part.data());
            // part is packed at the window's width, whole at 8 * 4 = 32 floats a row.
            for (unsigned r = 0; r < w.h; ++r)
                for (unsigned c = 0; c < w.w * 4; ++c)
                    ASSERT_EQ(part[r * w.w * 4 + c], whole[(w.y + r) * 32 + w.x * 4 + c])
                        << "window " << w.x << "," << w.y << " " << w.w << "x" << w.h << " row " << r;
        }
    }
}

}  // namespace
