// Index, stencil and depth spans.
#include <gtest/gtest.h>
#include <string.h>

#include <bit>
#include <vector>

#include "ff_fixture.h"
#include "pixel_fixture.h"
#include "vorn/main/span.h"

namespace {

using Spans = FFTest;

// Value-initialization zeroes every field, so alignment is then set to 1 to leave no padding rule
// in play. Called without arguments, it gives unswapped bytes, the top bit first and no skipped
// pixels.
gl_pixel_packing packing(bool swap = false, bool lsb = false, int32_t skip = 0) {
    gl_pixel_packing p{};
    p.alignment = 1;
    p.swap_bytes = swap;
    p.lsb_first = lsb;
    p.skip_pixels = skip;
    return p;
}

TEST_F(Spans, ExtractIndexes) {
    // A skip of 3 starts inside the byte: most significant bit first, pixel 3 is 0x80 >> 3 = 0x10;
    // least significant first, it is 1 << 3 = 0x08. Five pixels from there end exactly at the
    // byte's last bit.
    const gl_pixel_packing msb = packing(false, false, 3), lsb = packing(false, true, 3);
    const uint8_t bits[2] = {0x10, 0x08};
    uint32_t v[5];
    extract_uint_indexes(5, v, GL_COLOR_INDEX, GL_BITMAP, bits, &msb);
    EXPECT_EQ(std::vector<uint32_t>(v, v + 5), (std::vector<uint32_t>{1, 0, 0, 0, 0}));
    extract_uint_indexes(5, v, GL_COLOR_INDEX, GL_BITMAP, bits + 1, &lsb);  // starts at mask 0x08
    EXPECT_EQ(std::vector<uint32_t>(v, v + 5), (std::vector<uint32_t>{1, 0, 0, 0, 0}));
    const gl_pixel_packing p = packing();
    // A signed byte is sign-extended to 32 bits, so -1 comes out as 0xFFFFFFFF rather than 0xFF.
    const int8_t b = -1;
    extract_uint_indexes(1, v, GL_STENCIL_INDEX, GL_BYTE, &b, &p);
    EXPECT_EQ(v[0], 0xFFFFFFFFu);
    // Floats lose their fraction, 3.7 giving 3, and -1.0 must wrap to 0xFFFFFFFF. C++ leaves a
    // direct cast of a negative float to unsigned undefined, so the conversion has to pass through
    // a signed integer.
    const float f[2] = {3.7f, -1.0f};
    extract_uint_indexes(2, v, GL_STENCIL_INDEX, GL_FLOAT, f, &p);
    EXPECT_EQ(v[0], 3u);
    EXPECT_EQ(v[1], 0xFFFFFFFFu);
    const gl_pixel_packing swapped = packing(true);
    // Read on a little-endian host these bytes are 0x78563412; swapping restores 0x12345678.
    const uint8_t be[4] = {0x12, 0x34, 0x56, 0x78};
    extract_uint_indexes(1, v, GL_STENCIL_INDEX, GL_UNSIGNED_INT, be, &swapped);
    EXPECT_EQ(v[0], 0x12345678u);
}

TEST_F(Spans, StencilUnpackAndPack) {
    ff_context c;
    gl_pixel_packing p = packing();
    // Index shift 1: 200 becomes 144 (400 in 32 bits, then the low byte).
    c.ctx->pixel.index_shift = 1;
    const uint8_t src = 200;
    uint8_t out = 0;
    _vorn_unpack_stencil_span(c.ctx, 1, GL_UNSIGNED_BYTE, &out, GL_UNSIGNED_BYTE, &src, &p, 0x2);
    EXPECT_EQ(out, 144);
    c.ctx->pixel.index_shift = 0;
    c.ctx->pixel.map_stencil = 1;
    gl_pixel_map &m = c.ctx->pixel_maps[VORN_PIXEL_MAP_S_TO_S];
    // Index 6 lies past the four entries and wraps to 6 & 3 = 2, the one entry filled in here. The
    // map applies although the last argument of the call is 0.
    m.size = 4;
    m.entries[2] = 9.0f;
    const uint8_t six = 6;
    _vorn_unpack_stencil_span(c.ctx, 1, GL_UNSIGNED_BYTE, &out, GL_UNSIGNED_BYTE, &six, &p, 0);
    EXPECT_EQ(out, 9);
    // The context is reused below, so the map is switched off before the offset is tested alone.
    c.ctx->pixel.map_stencil = 0;
    // A long span crosses the work chunks; the float-plus-stencil destination keeps its depth.
    std::vector<uint8_t> many(1000);
    // The values wrap at 256, so neighbouring pixels differ and a chunk restarted at the wrong
    // source position would show at the end of the span.
    for (size_t i = 0; i < many.size(); ++i) many[i] = uint8_t(i * 7);
    // Each pixel takes two words, depth first and stencil second. The filler shows whether a word
    // was written.
    std::vector<uint32_t> pairs(2000, 0xDEADBEEF);
    c.ctx->pixel.index_offset = 1;
    _vorn_unpack_stencil_span(c.ctx, 1000, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, pairs.data(), GL_UNSIGNED_BYTE,
                              many.data(), &p, 0x2);
    EXPECT_EQ(pairs[0], 0xDEADBEEFu);
    // The last pixel is 999 * 7 = 6993, or 81 in a byte, plus the offset 1 = 82. The whole word is
    // compared, so the filler above the stencil byte must be gone too.
    EXPECT_EQ(pairs[2 * 999 + 1], uint32_t(uint8_t(999 * 7 + 1)));
    c.ctx->pixel.index_offset = 0;

    // Packing to GL_BYTE masks with 0x7F instead of clamping: 200 becomes 72, where a clamp would
    // give 127.
    const uint8_t st[4] = {200, 255, 0, 5};
    uint8_t bytes[4];
    _vorn_pack_index_span(c.ctx, 2, GL_BYTE, bytes, st, &p);
    EXPECT_EQ(bytes[0], 72);
    EXPECT_EQ(bytes[1], 127);
    // Any nonzero index sets its bit, so 0, 5, 0, 1 gives 0101, which is 0x50 from the top bit or
    // 0x0A from the bottom. The unused bits of the first byte are cleared and the second byte
    // stays untouched.
    const uint8_t bm[4] = {0, 5, 0, 1};
    uint8_t bitmap[2] = {0xFF, 0xEE};
    _vorn_pack_index_span(c.ctx, 4, GL_BITMAP, bitmap, bm, &p);
    EXPECT_EQ(bitmap[0], 0x50);
    EXPECT_EQ(bitmap[1], 0xEE);
    gl_pixel_packing l = packing(false, true);
    _vorn_pack_index_span(c.ctx, 4, GL_BITMAP, bitmap, bm, &l);
    EXPECT_EQ(bitmap[0], 0x0A);
    // Shift and offset act on a copy: the caller's values stay.
    c.ctx->pixel.index_shift = 1;
    // A short could hold 400, yet 144 is expected: the shifted index drops to eight bits before it
    // is widened.
    uint16_t shorts[2];
    _vorn_pack_index_span(c.ctx, 2, GL_UNSIGNED_SHORT, shorts, st, &p);
    EXPECT_EQ(shorts[0], 144);
    EXPECT_EQ(st[0], 200);
}

TEST_F(Spans, DepthUnpack) {
    ff_context c;
    gl_pixel_packing p = packing();
    // Widening repeats the 16 bits in both halves, which is an exact scale by 0x10001 and takes
    // 0xFFFF to 0xFFFFFFFF.
    const uint16_t us = 0xABCD;
    uint32_t z32 = 0;
    _vorn_unpack_depth_span(c.ctx, 1, GL_UNSIGNED_INT, &z32, 0xFFFFFFFFu, GL_UNSIGNED_SHORT, &us, &p);
    EXPECT_EQ(z32, 0xABCDABCDu);
    // Scaled to 16 bits this is about 65534.5, so truncation would give 65534; the expected 0xFFFF
    // equals its upper half. With a depth scale of 0.5 the result is about 32767.25, hence 32767.
    const uint32_t ui = 0xFFFF8000u;
    uint16_t z16 = 0;
    _vorn_unpack_depth_span(c.ctx, 1, GL_UNSIGNED_SHORT, &z16, 0xFFFF, GL_UNSIGNED_INT, &ui, &p);
    EXPECT_EQ(z16, 0xFFFF);
    c.ctx->pixel.depth_scale = 0.5f;
    _vorn_unpack_depth_span(c.ctx, 1, GL_UNSIGNED_SHORT, &z16, 0xFFFF, GL_UNSIGNED_INT, &ui, &p);
    EXPECT_EQ(z16, 32767);
    c.ctx->pixel.depth_scale = 1.0f;
    // Signed types differ here. Byte 0 gives exactly 0 and -128 is clamped to 0, while int 0 below
    // gives 2^-32, which is (2 * 0 + 1) / (2^32 - 1) rounded to float.
    const int8_t bytes[3] = {-128, 0, 127};
    float f[3];
    _vorn_unpack_depth_span(c.ctx, 3, GL_FLOAT, f, 0, GL_BYTE, bytes, &p);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 1.0f);
    const int32_t zero = 0;
    _vorn_unpack_depth_span(c.ctx, 1, GL_FLOAT, f, 0, GL_INT, &zero, &p);
    EXPECT_EQ(f[0], 0x1p-32f);
    // 2^-32 of the full range is just under 1, and the fraction is dropped.
    _vorn_unpack_depth_span(c.ctx, 1, GL_UNSIGNED_INT, &z32, 0xFFFFFFFFu, GL_INT, &zero, &p);
    EXPECT_EQ(z32, 0u);
    // Depth is clamped to 1 before scaling, and the maximum passed in, not the destination type,
    // sets the top value.
    const float above = 1.5f;
    _vorn_unpack_depth_span(c.ctx, 1, GL_UNSIGNED_INT, &z32, 0xFFFFFFFFu, GL_FLOAT, &above, &p);
    EXPECT_EQ(z32, 0xFFFFFFFFu);
    _vorn_unpack_depth_span(c.ctx, 1, GL_UNSIGNED_INT, &z32, 0xFFFFFF, GL_FLOAT, &above, &p);
    EXPECT_EQ(z32, 0xFFFFFFu);
}

TEST_F(Spans, DepthPack) {
    ff_context c;
    gl_pixel_packing p = packing();
    // Half of an odd maximum ends in .5, which exposes the rounding: 127.5 becomes 127 for
    // unsigned bytes, but 32767.5 becomes 32768 for unsigned shorts, the only row that rounds up.
    // The 24-bit row holds depth above a zero stencil byte.
    struct C { GLenum type; uint32_t half, one; } cases[] = {
        {GL_UNSIGNED_BYTE, 127, 255}, {GL_BYTE, 63, 127}, {GL_UNSIGNED_SHORT, 32768, 65535}, {GL_SHORT, 16383, 32767},
        {GL_UNSIGNED_INT, 2147483647u, 4294967295u}, {GL_INT, 1073741823, 2147483647}, {GL_UNSIGNED_INT_24_8, 0x7FFFFF00u, 0xFFFFFF00u}};
    for (const C &k : cases) {
        const float src[2] = {0.5f, 1.0f};
        uint8_t out[8] = {};
        _vorn_pack_depth_span(c.ctx, 2, out, k.type, src, &p);
        const int size = k.type == GL_UNSIGNED_BYTE || k.type == GL_BYTE ? 1 : k.type == GL_UNSIGNED_SHORT || k.type == GL_SHORT ? 2 : 4;
        // Both start at zero because the copy fills only the low bytes of a little-endian word for
        // the narrow types.
        uint32_t a = 0, b = 0;
        memcpy(&a, out, size);
        memcpy(&b, out + size, size);
        EXPECT_EQ(a, k.half) << std::hex << k.type;
        EXPECT_EQ(b, k.one) << std::hex << k.type;
    }
    const float one = 1.0f;
    const uint8_t s = 0x5A;
    uint32_t w[2];
    _vorn_pack_depth_stencil_span(c.ctx, 1, GL_UNSIGNED_INT_24_8, w, &one, &s, &p);
    EXPECT_EQ(w[0], 0xFFFFFF5Au);
    // The swap works on each 32-bit word separately, so depth still comes first and the stencil
    // byte moves to the top of the second word.
    gl_pixel_packing sw = packing(true);
    _vorn_pack_depth_stencil_span(c.ctx, 1, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, w, &one, &s, &sw);
    EXPECT_EQ(w[0], 0x0000803Fu);  // 1.0f with its bytes reversed
    EXPECT_EQ(w[1], 0x5A000000u);
}

}  // namespace
