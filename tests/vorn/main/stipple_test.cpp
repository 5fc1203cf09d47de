// Polygon stipples, packed client-image copies and colour-index images.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ff_fixture.h"
#include "pixel_fixture.h"
#include "vorn/main/pixel.h"
#include "vorn/main/stipple.h"

namespace {

using Stipple = FFTest;

// Round-trips a 32 by 32 polygon stipple through client memory and through an unpack buffer, then
// checks one-row packed copies of client images and the conversion of colour-index images to RGBA.
// The stipple tests load the pattern built here and look for its first row in the context as
// 0x80000001. The client-memory test changes the context's pack state step by step and puts each
// setting back before the next step, so the order of its blocks matters. The image helpers return
// heap memory, which the tests release with free.
std::vector<GLubyte> stipple_rows() {
    std::vector<GLubyte> rows(128);
    for (int r = 0; r < 32; ++r) {
        rows[4 * r] = static_cast<GLubyte>(0x80 | r);
        rows[4 * r + 3] = static_cast<GLubyte>(r == 0 ? 0x01 : r * 3);
    }
    rows[1] = rows[2] = 0;
    return rows;
}

TEST_F(Stipple, RoundTripThroughClientMemory) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    const std::vector<GLubyte> rows = stipple_rows();
    // Has to come before the stipple call, because flushed() is asked afterwards whether that call
    // flushed the pending work.
    c.pend_flush();
    _vorn_PolygonStipple(rows.data());
    EXPECT_TRUE(c.flushed());
    EXPECT_NE(c.ctx->new_state & DIRTY_POLYGON_STIPPLE, 0u);
    // Row 0 is the bytes 80 00 00 01, and the first byte becomes the most significant one of the
    // word.
    EXPECT_EQ(c.ctx->polygon.polygon_stipple[0], 0x80000001u);
    // No byte of the pattern is 0xEE, so a byte that the query leaves unwritten fails the
    // comparison.
    std::vector<GLubyte> back(128, 0xEE);
    _vorn_GetPolygonStipple(back.data());
    EXPECT_EQ(back, rows);
    // LSB first: every byte comes back bit-reversed.
    c.ctx->pack.lsb_first = true;
    _vorn_GetPolygonStipple(back.data());
    EXPECT_EQ(back[0], 0x01);
    EXPECT_EQ(back[3], 0x80);
    c.ctx->pack.lsb_first = false;
    // Skip pixels 4 with a row length of 40: the row spreads over five bytes.
    c.ctx->pack.skip_pixels = 4;
    c.ctx->pack.row_length = 40;
    std::vector<GLubyte> wide(32 * 8, 0xEE);  // rows of 5 bytes padded to 8
    _vorn_GetPolygonStipple(wide.data());
    // Pixel 0 moves to position 4, which is 0x08 in byte 0, and pixel 31 to position 35, which is
    // 0x10 in byte 4. A result of 0x08 rather than 0xE8 also shows that the skipped bits are
    // cleared, not kept from the fill.
    EXPECT_EQ(std::vector<GLubyte>(wide.begin(), wide.begin() + 5), (std::vector<GLubyte>{0x08, 0x00, 0x00, 0x00, 0x10}));
    c.ctx->pack.lsb_first = true;
    _vorn_GetPolygonStipple(wide.data());
    // Counted from the low bit, position 4 is 0x10 in byte 0 and position 35 is bit 3 of byte 4,
    // 0x08.
    EXPECT_EQ(std::vector<GLubyte>(wide.begin(), wide.begin() + 5), (std::vector<GLubyte>{0x10, 0x00, 0x00, 0x00, 0x08}));
    c.ctx->pack.lsb_first = false;
    c.ctx->pack.skip_pixels = 0;
    c.ctx->pack.row_length = 0;
    // Robust query: bufSize 127 fails, 128 passes.
    _vorn_GetnPolygonStippleARB(127, back.data());
    EXPECT_EQ(c.last_message, "glGetPolygonStipple(out of bounds access: bufSize (127) is too small)");
    // Takes the error of the refused query, so the check after the next call sees only that call's
    // result.
    c.take_error();
    _vorn_GetnPolygonStippleARB(128, back.data());
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(Stipple, ThroughUnpackBuffers) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    test_buffer buf(c.ctx, 128);
    const std::vector<GLubyte> rows = stipple_rows();
    memcpy(buf.b->data, rows.data(), 128);
    buf.bind(&c.ctx->unpack);
    const GLubyte *seen = nullptr;
    // Static because the hook is a plain function pointer, and a lambda that captures locals does
    // not convert to one.
    static const GLubyte *hook_arg;
    c.ctx->driver.PolygonStipple = [](gl_context_record *, const GLubyte *mask) { hook_arg = mask; };
    // With an unpack buffer bound the pointer is an offset, so null means the start of the buffer.
    _vorn_PolygonStipple(nullptr);
    seen = hook_arg;
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(c.ctx->polygon.polygon_stipple[0], 0x80000001u);
    EXPECT_EQ(seen, reinterpret_cast<const GLubyte *>(c.ctx->polygon.polygon_stipple));  // not the closed mapping
    EXPECT_EQ(buf.b->mappings[VORN_MAP_INTERNAL].pointer, nullptr);
    // One byte less than the 32 rows of 4 bytes need. Only the recorded size shrinks.
    buf.b->size = 127;
    // Clears the word left by the first upload, so that a refused call which still wrote the
    // pattern would show.
    c.ctx->polygon.polygon_stipple[0] = 0;
    _vorn_PolygonStipple(nullptr);
    EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(c.last_message, "glPolygonStipple(out of bounds PBO access)");
    EXPECT_EQ(c.ctx->polygon.polygon_stipple[0], 0u);
    c.ctx->driver.PolygonStipple = nullptr;
}

TEST(PackedCopy, BitmapsSwapsAndEmptyImages) {
    gl_pixel_packing p{};
    p.alignment = 1;
    const GLubyte bits[3] = {0x10, 0x40, 0x00};
    // Zero width and null pixels both give a null result instead of an empty allocation.
    EXPECT_EQ(_vorn_client_image_to_packed_copy(2, 0, 1, 1, GL_COLOR_INDEX, GL_BITMAP, bits, &p), nullptr);
    EXPECT_EQ(_vorn_client_image_to_packed_copy(2, 8, 1, 1, GL_COLOR_INDEX, GL_BITMAP, nullptr, &p), nullptr);
    p.skip_pixels = 3;
    // Ten pixels from bit 3 run to bit 12, so both source bytes are read and the result needs two
    // bytes, shifted to start at its top bit.
    auto *copy = static_cast<GLubyte *>(_vorn_client_image_to_packed_copy(2, 10, 1, 1, GL_COLOR_INDEX, GL_BITMAP, bits, &p));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 0x82);  // source bit 4 of the first byte leads; bit 6 of the next is pixel 6
    EXPECT_EQ(copy[1], 0x00);
    free(copy);
    p.skip_pixels = 0;
    p.lsb_first = true;
    const GLubyte one = 0x01;
    copy = static_cast<GLubyte *>(_vorn_client_image_to_packed_copy(2, 8, 1, 1, GL_COLOR_INDEX, GL_BITMAP, &one, &p));
    // The copy is always expected with the high bit first, so pixel 0 moves from bit 0 of the
    // source to 0x80.
    EXPECT_EQ(copy[0], 0x80);
    free(copy);
    p.lsb_first = false;
    p.swap_bytes = true;
    const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    copy = static_cast<GLubyte *>(_vorn_client_image_to_packed_copy(2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT, px, &p));
    // The swap works on the element size: pairs for 16-bit components, groups of four for the
    // packed 32-bit type below.
    EXPECT_EQ(std::vector<GLubyte>(copy, copy + 8), (std::vector<GLubyte>{2, 1, 4, 3, 6, 5, 8, 7}));
    free(copy);
    copy = static_cast<GLubyte *>(_vorn_client_image_to_packed_copy(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, px, &p));
    EXPECT_EQ(std::vector<GLubyte>(copy, copy + 8), (std::vector<GLubyte>{4, 3, 2, 1, 8, 7, 6, 5}));
    free(copy);
    // swap_bytes is still on, yet this type is expected back byte for byte.
    copy = static_cast<GLubyte *>(
        _vorn_client_image_to_packed_copy(2, 1, 1, 1, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, px, &p));
    EXPECT_EQ(std::vector<GLubyte>(copy, copy + 8), std::vector<GLubyte>(px, px + 8));
    free(copy);
}

using ColorIndex = FFTest;

TEST_F(ColorIndex, IndexImagesBecomeRgbaRowByRow) {
    ff_context c;
    c.ctx->pixel.index_shift = 1;
    gl_pixel_map &ir = c.ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_R];
    // The index is ANDed with size - 1, so the two map sizes, 2 and 4, let the same index pick
    // different entries for red and alpha.
    ir.size = 2;
    ir.entries[0] = 0.0f;
    ir.entries[1] = 1.0f;
    gl_pixel_map &ia = c.ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_A];
    ia.size = 4;
    ia.entries[2] = 0.5f;
    ia.entries[3] = 127.0f / 255.0f;
    // Two rows of three indices at alignment 4: the row stride is 4 bytes, not 3.
    gl_pixel_packing p{};
    p.alignment = 4;
    // The 99s are padding. With a stride of 3, row 1 would start at the first 99: 99 << 1 = 198,
    // 198 AND 3 = 2, and its alpha would read 0.5 instead of 0.
    const GLubyte idx[8] = {1, 0, 0, 99, 0, 0, 0, 99};
    float *rgba = _vorn_color_index_image_to_rgba_float(c.ctx, 2, idx, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 3, 2, 1, &p,
                                                        TRANSFER_OP_INDEX_SHIFT_OFFSET);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba[0], 0.0f);       // 1 << 1 = 2, 2 AND 1 = 0
    EXPECT_EQ(rgba[3], 0.5f);       // alpha: 2 AND 3 = 2
    EXPECT_EQ(rgba[3 * 4 + 3], 0.0f);  // row 1 starts at byte 4, index 0
    free(rgba);
    c.ctx->pixel.index_shift = 0;
    const GLubyte three = 3;
    uint8_t *ub = _vorn_build_temp_ubyte_rgba_image(c.ctx, 2, &three, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 1, 1, 1, &p, 0);
    ASSERT_NE(ub, nullptr);
    // Index 3 AND 1 = 1 gives red 1.0, hence 255; 3 AND 3 = 3 gives alpha 127/255, hence 127.
    EXPECT_EQ(ub[0], 255);
    EXPECT_EQ(ub[3], 127);
    free(ub);
}

}  // namespace
