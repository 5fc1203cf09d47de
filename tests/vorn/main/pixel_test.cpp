// Pixel state, pixel maps, transfer operations, client image addressing and pixel-buffer checks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "ff_fixture.h"
#include "pixel_fixture.h"
#include "vorn/main/attrib.h"
#include "vorn/main/client_image.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/get_values.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel.h"
#include "vorn/main/pixel_transfer.h"
#include "vorn/main/state_update.h"

namespace {

using PixelMaps = FFTest;

TEST_F(PixelMaps, InitialState) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    for (GLenum map = GL_PIXEL_MAP_I_TO_I; map <= GL_PIXEL_MAP_A_TO_A; ++map) {
        GLfloat f[2] = {-1, -1};
        GLuint u[2] = {7, 7};
        _vorn_GetPixelMapfv(map, f);
        _vorn_GetPixelMapuiv(map, u);
        EXPECT_EQ(f[0], 0.0f);
        EXPECT_EQ(f[1], -1.0f);  // one entry only
        EXPECT_EQ(u[0], 0u);
    }
    EXPECT_EQ(c.ctx->pixel_transfer_ops, 0u);
    EXPECT_EQ(c.ctx->pixel.zoom_x, 1.0f);
    EXPECT_EQ(c.ctx->pixel.zoom_y, 1.0f);
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(PixelMaps, StoreConvertsEntriesByMap) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    const GLfloat rr[3] = {1.5f, -0.25f, 0.5f};
    _vorn_PixelMapfv(GL_PIXEL_MAP_R_TO_R, 3, rr);
    const gl_pixel_map &r = c.ctx->pixel_maps[VORN_PIXEL_MAP_R_TO_R];
    EXPECT_EQ(r.size, 3);
    EXPECT_EQ(r.entries[0], 1.0f);
    EXPECT_EQ(r.entries[1], 0.0f);
    EXPECT_EQ(r.entries[2], 0.5f);
    const GLfloat ss[4] = {2.5f, -2.5f, 2.49f, 7.0f};
    _vorn_PixelMapfv(GL_PIXEL_MAP_S_TO_S, 4, ss);
    const float *s = c.ctx->pixel_maps[VORN_PIXEL_MAP_S_TO_S].entries;
    EXPECT_EQ(s[0], 3.0f);
    EXPECT_EQ(s[1], -3.0f);
    EXPECT_EQ(s[2], 2.0f);
    EXPECT_EQ(s[3], 7.0f);
    const GLfloat ii[4] = {5.0f, -2.0f, 70000.0f, 1.0e10f};
    _vorn_PixelMapfv(GL_PIXEL_MAP_I_TO_I, 4, ii);
    GLushort us[4];
    GLuint ui[4];
    _vorn_GetPixelMapusv(GL_PIXEL_MAP_I_TO_I, us);
    _vorn_GetPixelMapuiv(GL_PIXEL_MAP_I_TO_I, ui);
    EXPECT_EQ(std::vector<GLushort>(us, us + 4), (std::vector<GLushort>{5, 0, 65535, 65535}));
    EXPECT_EQ(std::vector<GLuint>(ui, ui + 4), (std::vector<GLuint>{5, 0, 70000, 4294967295u}));
    // Integer sources: colour maps scale to 0..1, index maps keep the value.
    const GLuint umax = 4294967295u;
    _vorn_PixelMapuiv(GL_PIXEL_MAP_R_TO_R, 1, &umax);
    EXPECT_EQ(r.entries[0], 1.0f);
    const GLushort us_src[2] = {7, 65535};
    _vorn_PixelMapusv(GL_PIXEL_MAP_G_TO_G, 1, &us_src[1]);
    EXPECT_EQ(c.ctx->pixel_maps[VORN_PIXEL_MAP_G_TO_G].entries[0], 1.0f);
    _vorn_PixelMapusv(GL_PIXEL_MAP_I_TO_I, 2, us_src);
    EXPECT_EQ(c.ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_I].entries[1], 65535.0f);
    // A colour entry of 0.5 reads back rounded to even in 16 bits, truncated in 32 bits.
    const GLfloat half = 0.5f;
    _vorn_PixelMapfv(GL_PIXEL_MAP_B_TO_B, 1, &half);
    _vorn_GetPixelMapusv(GL_PIXEL_MAP_B_TO_B, us);
    _vorn_GetPixelMapuiv(GL_PIXEL_MAP_B_TO_B, ui);
    EXPECT_EQ(us[0], 32768);
    EXPECT_EQ(ui[0], 2147483647u);
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(PixelMaps, SizeAndEnumErrors) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    const GLfloat v[257] = {};
    struct C { GLenum map; GLsizei size; } bad[] = {
        {GL_PIXEL_MAP_I_TO_R, 3}, {GL_PIXEL_MAP_I_TO_I, 3}, {GL_PIXEL_MAP_R_TO_R, 0}, {GL_PIXEL_MAP_R_TO_R, 257}};
    for (const C &b : bad) {
        c.clear_marks();
        c.pend_flush();
        _vorn_PixelMapfv(b.map, b.size, v);
        EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_VALUE));
        EXPECT_FALSE(c.flushed());  // refused before any flush
        EXPECT_EQ(c.ctx->new_state & DIRTY_PIXEL, 0u);
    }
    _vorn_PixelMapusv(GL_PIXEL_MAP_I_TO_R, 3, reinterpret_cast<const GLushort *>(v));
    c.take_error();
    for (GLenum map = GL_PIXEL_MAP_I_TO_I; map <= GL_PIXEL_MAP_A_TO_A; ++map) {
        _vorn_PixelMapfv(map, 256, v);
        EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
    }
    c.clear_marks();
    c.pend_flush();
    _vorn_PixelMapfv(GL_PIXEL_MAP_I_TO_I - 1, 2, v);
    EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_ENUM));
    EXPECT_TRUE(c.flushed());
    EXPECT_NE(c.ctx->new_state & DIRTY_PIXEL, 0u);
    GLfloat out[1];
    _vorn_GetPixelMapfv(GL_RED_SCALE, out);
    EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_ENUM));
}

TEST_F(PixelMaps, BufSizeLimitsClientMemory) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    const GLfloat v[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    _vorn_PixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, v);
    for (GLsizei buf : {15, -1, 0}) {
        GLfloat out[4] = {-1, -1, -1, -1};
        _vorn_GetnPixelMapfvARB(GL_PIXEL_MAP_I_TO_R, buf, out);
        EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_OPERATION)) << buf;
        EXPECT_EQ(c.last_message.find("bufSize (" + std::to_string(buf) + ") is too small") != std::string::npos, true)
            << c.last_message;
        EXPECT_EQ(out[0], -1.0f);
    }
    GLfloat out[4] = {};
    _vorn_GetnPixelMapfvARB(GL_PIXEL_MAP_I_TO_R, 16, out);
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(out[3], 1.0f);
    GLushort us[4] = {};
    _vorn_GetnPixelMapusvARB(GL_PIXEL_MAP_I_TO_R, 7, us);
    EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(PixelMaps, ThroughPixelBuffers) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    test_buffer unpack(c.ctx, 16);
    const GLfloat src[3] = {0.0f, 0.5f, 1.0f};
    memcpy(static_cast<uint8_t *>(unpack.b->data) + 4, src, sizeof src);
    unpack.bind(&c.ctx->unpack);
    _vorn_PixelMapfv(GL_PIXEL_MAP_A_TO_A, 3, reinterpret_cast<const GLfloat *>(uintptr_t(4)));
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(c.ctx->pixel_maps[VORN_PIXEL_MAP_A_TO_A].entries[1], 0.5f);
    EXPECT_EQ(unpack.b->mappings[VORN_MAP_INTERNAL].pointer, nullptr);  // released
    _vorn_PixelMapfv(GL_PIXEL_MAP_A_TO_A, 4, reinterpret_cast<const GLfloat *>(uintptr_t(4)));  // 4 + 16 > 16
    EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(c.last_message, "gl[Get]PixelMap*v(out of bounds PBO access)");
    test_driver.fail_buffer_maps = true;
    _vorn_PixelMapfv(GL_PIXEL_MAP_A_TO_A, 1, nullptr);
    EXPECT_EQ(c.last_message, "glPixelMapfv(PBO is mapped)");
    test_driver.fail_buffer_maps = false;
    c.take_error();

    test_buffer pack(c.ctx, 8);
    pack.bind(&c.ctx->pack);
    _vorn_GetPixelMapusv(GL_PIXEL_MAP_A_TO_A, reinterpret_cast<GLushort *>(uintptr_t(1)));  // odd offset
    EXPECT_EQ(c.last_message, "gl[Get]PixelMap*v(out of bounds PBO access)");
    c.take_error();
    _vorn_GetPixelMapusv(GL_PIXEL_MAP_A_TO_A, reinterpret_cast<GLushort *>(uintptr_t(2)));
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
    const uint16_t *got = reinterpret_cast<const uint16_t *>(static_cast<uint8_t *>(pack.b->data) + 2);
    EXPECT_EQ(got[1], 32768);
    EXPECT_EQ(got[2], 65535);
    // A negative size is refused with a pack buffer bound too, and nothing is written there.
    for (GLsizei buf : {-1, -2147483647 - 1}) {
        memset(pack.b->data, 0xAB, 8);
        _vorn_GetnPixelMapusvARB(GL_PIXEL_MAP_A_TO_A, buf, nullptr);
        EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_OPERATION)) << buf;
        EXPECT_NE(c.last_message.find("bufSize (" + std::to_string(buf) + ") is too small"), std::string::npos)
            << c.last_message;
        EXPECT_EQ(static_cast<const uint8_t *>(pack.b->data)[0], 0xAB) << buf;
    }
    // The context's own default packing is left alone by the checks.
    EXPECT_EQ(c.ctx->default_packing.buffer_obj, c.ctx->shared->null_buffer_obj);
}

TEST_F(PixelMaps, TransferParametersAndMask) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    c.clear_marks();
    _vorn_PixelTransferf(GL_ZOOM_X, 2.0f);
    EXPECT_EQ(c.take_error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(c.last_message, "glPixelTransfer(pname)");
    EXPECT_EQ(c.ctx->pixel.zoom_x, 1.0f);
    _vorn_PixelTransferf(GL_RED_BIAS, -0.0f);
    EXPECT_EQ(c.ctx->new_state, 0u);  // unchanged: no bit
    _vorn_PixelTransferf(GL_INDEX_SHIFT, -1.7f);
    EXPECT_EQ(c.ctx->pixel.index_shift, -1);
    _vorn_PixelTransferi(GL_INDEX_OFFSET, 16777217);
    EXPECT_EQ(c.ctx->pixel.index_offset, 16777216);
    _vorn_PixelTransferf(GL_MAP_COLOR, 0.5f);
    EXPECT_TRUE(c.ctx->pixel.map_color);
    _vorn_update_state(c.ctx);
    EXPECT_EQ(c.ctx->pixel_transfer_ops, TRANSFER_OP_INDEX_SHIFT_OFFSET | TRANSFER_OP_MAP_COLOR);
    _vorn_PixelTransferf(GL_MAP_COLOR, -0.0f);
    _vorn_PixelTransferi(GL_INDEX_SHIFT, 0);
    _vorn_PixelTransferi(GL_INDEX_OFFSET, 0);
    _vorn_PixelTransferf(GL_DEPTH_SCALE, 2.0f);
    _vorn_PixelTransferf(GL_MAP_STENCIL, 1.0f);
    _vorn_update_state(c.ctx);
    EXPECT_EQ(c.ctx->pixel_transfer_ops, 0u);
    c.clear_marks();
    _vorn_PixelTransferf(GL_RED_SCALE, std::nanf(""));
    EXPECT_NE(c.ctx->new_state & DIRTY_PIXEL, 0u);
    c.clear_marks();
    _vorn_PixelTransferf(GL_RED_SCALE, std::nanf(""));  // a NaN never equals: marked again
    EXPECT_NE(c.ctx->new_state & DIRTY_PIXEL, 0u);
    _vorn_update_state(c.ctx);
    EXPECT_EQ(c.ctx->pixel_transfer_ops, TRANSFER_OP_SCALE_BIAS);
    c.clear_marks();
    c.pend_flush();
    _vorn_PixelZoom(1.0f, 1.0f);
    EXPECT_EQ(c.ctx->new_state, 0u);
    EXPECT_FALSE(c.flushed());
    _vorn_PixelZoom(-1.0f, 0.0f);
    EXPECT_TRUE(c.flushed());
    EXPECT_EQ(c.ctx->pixel.zoom_x, -1.0f);
    EXPECT_EQ(c.ctx->pixel.zoom_y, 0.0f);
}

TEST_F(PixelMaps, EveryQueryFormAnswers) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    _vorn_PixelTransferf(GL_RED_SCALE, 3.0f);
    _vorn_PixelZoom(2.0f, 5.0f);
    _vorn_PixelTransferi(GL_INDEX_SHIFT, 4);
    const GLfloat v[3] = {0, 0, 0};
    _vorn_PixelMapfv(GL_PIXEL_MAP_R_TO_R, 3, v);
    struct C { GLenum pname; double want; } cases[] = {
        {GL_RED_SCALE, 3.0}, {GL_ZOOM_X, 2.0}, {GL_ZOOM_Y, 5.0}, {GL_INDEX_SHIFT, 4.0},
        {GL_PIXEL_MAP_R_TO_R_SIZE, 3.0}, {GL_PIXEL_MAP_S_TO_S_SIZE, 1.0}, {GL_MAP_COLOR, 0.0}, {GL_DEPTH_SCALE, 1.0}};
    for (const C &k : cases) {
        GLint i = -1;
        GLint64 i64 = -1;
        GLfloat f = -1;
        GLdouble d = -1;
        GLboolean b = 2;
        _vorn_GetIntegerv(k.pname, &i);
        _vorn_GetInteger64v(k.pname, &i64);
        _vorn_GetFloatv(k.pname, &f);
        _vorn_GetDoublev(k.pname, &d);
        _vorn_GetBooleanv(k.pname, &b);
        EXPECT_EQ(i, GLint(k.want)) << std::hex << k.pname;
        EXPECT_EQ(i64, GLint64(k.want)) << std::hex << k.pname;
        EXPECT_EQ(f, GLfloat(k.want)) << std::hex << k.pname;
        EXPECT_EQ(d, k.want) << std::hex << k.pname;
        EXPECT_EQ(b, k.want != 0.0 ? GL_TRUE : GL_FALSE) << std::hex << k.pname;
        EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR)) << std::hex << k.pname;
    }
}

TEST_F(PixelMaps, AttribStackRestoresTransferStateNotMaps) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    c.ctx->pixel.read_buffer = GL_BACK;
    _vorn_PushAttrib(GL_PIXEL_MODE_BIT);
    _vorn_PixelTransferf(GL_RED_SCALE, 2.0f);
    _vorn_PixelZoom(3.0f, 3.0f);
    c.ctx->pixel.read_buffer = GL_FRONT;
    const GLfloat v[2] = {0.5f, 1.0f};
    _vorn_PixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, v);
    _vorn_PopAttrib();
    EXPECT_EQ(c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(c.ctx->pixel.red_scale, 1.0f);
    EXPECT_EQ(c.ctx->pixel.zoom_x, 1.0f);
    EXPECT_EQ(c.ctx->pixel.read_buffer, GLenum(GL_BACK));
    EXPECT_EQ(c.ctx->pixel_maps[VORN_PIXEL_MAP_R_TO_R].size, 2);
    EXPECT_NE(c.ctx->new_state & DIRTY_PIXEL, 0u);
    // The saved read buffer is the read framebuffer's colour read buffer.
    gl_frame_buffer *fb = test_new_winsys_framebuffer(4, 4, test_visual());
    fb->color_read_buffer = GL_FRONT;
    c.ctx->read_buffer = fb;
    _vorn_PushAttrib(GL_PIXEL_MODE_BIT);
    c.ctx->pixel.read_buffer = GL_BACK;
    _vorn_PopAttrib();
    EXPECT_EQ(c.ctx->pixel.read_buffer, GLenum(GL_FRONT));
    c.ctx->read_buffer = nullptr;
    fb->delete_fn(fb);
}

// ---- transfer operations

using TransferOps = FFTest;

TEST_F(TransferOps, RgbaScaleBiasMapsAndClamp) {
    ff_context c;
    gl_context_record *ctx = c.ctx;
    float px[2][4] = {{0.3f, 0.25f, 0.5f, 3.0f}, {-0.5f, 1.5f, 0.25f, std::nanf("")}};
    float copy[2][4];
    memcpy(copy, px, sizeof px);
    _vorn_rgba_transfer_ops_apply(ctx, 0, 2, px);
    _vorn_rgba_transfer_ops_apply(ctx, TRANSFER_OP_INDEX_SHIFT_OFFSET, 2, px);
    EXPECT_EQ(memcmp(px, copy, sizeof px), 0);
    ctx->pixel.green_scale = 2.0f;
    _vorn_rgba_transfer_ops_apply(ctx, TRANSFER_OP_SCALE_BIAS, 1, px);
    EXPECT_EQ(px[0][0], 0.3f);
    EXPECT_EQ(px[0][1], 0.5f);
    EXPECT_EQ(px[0][3], 3.0f);
    _vorn_rgba_transfer_ops_apply(ctx, TRANSFER_OP_CLAMP, 2, px);
    EXPECT_EQ(px[0][3], 1.0f);
    EXPECT_EQ(px[1][0], 0.0f);
    EXPECT_EQ(px[1][1], 1.0f);
    EXPECT_EQ(px[1][2], 0.25f);
    EXPECT_TRUE(std::isnan(px[1][3]));
    // Scale first, then the map: 0.3 x 2 = 0.6 selects entry 1 of {0, 1}.
    ctx->pixel.green_scale = 1.0f;
    ctx->pixel.red_scale = 2.0f;
    gl_pixel_map &r = ctx->pixel_maps[VORN_PIXEL_MAP_R_TO_R];
    r.size = 2;
    r.entries[0] = 0.0f;
    r.entries[1] = 1.0f;
    float one[1][4] = {{0.3f, 0.7f, 0.7f, 0.7f}};
    _vorn_rgba_transfer_ops_apply(ctx, TRANSFER_OP_SCALE_BIAS | TRANSFER_OP_MAP_COLOR, 1, one);
    EXPECT_EQ(one[0][0], 1.0f);
    EXPECT_EQ(one[0][1], 0.0f);  // the initial one-entry maps give 0
    // Index rounding: halves to even.
    r.size = 3;
    r.entries[0] = 10.0f, r.entries[1] = 11.0f, r.entries[2] = 12.0f;
    float idx[4][4] = {{0.25f}, {0.75f}, {-1.0f}, {std::nanf("")}};
    _vorn_rgba_map_lookup(ctx, 4, idx);
    EXPECT_EQ(idx[0][0], 10.0f);
    EXPECT_EQ(idx[1][0], 12.0f);
    EXPECT_EQ(idx[2][0], 10.0f);
    EXPECT_EQ(idx[3][0], 10.0f);
}

TEST_F(TransferOps, IndicesStencilAndDepth) {
    ff_context c;
    gl_context_record *ctx = c.ctx;
    struct S { int32_t shift, offset; uint32_t in, want; } idx[] = {
        {2, 1, 5, 21}, {-1, 0, 5, 2}, {0, -1, 0, 4294967295u}, {32, 7, 5, 7}, {-40, 3, 0xFFFFFFFFu, 3}};
    for (const S &s : idx) {
        ctx->pixel.index_shift = s.shift;
        ctx->pixel.index_offset = s.offset;
        uint32_t v = s.in;
        _vorn_index_transfer_ops_apply(ctx, TRANSFER_OP_INDEX_SHIFT_OFFSET, 1, &v);
        EXPECT_EQ(v, s.want) << s.shift << " " << s.offset;
    }
    gl_pixel_map &ii = ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_I];
    ii.size = 2;
    ii.entries[0] = 2.5f;
    ii.entries[1] = 3.5f;
    uint32_t lookups[2] = {2, 5};
    _vorn_index_transfer_ops_apply(ctx, TRANSFER_OP_MAP_COLOR, 2, lookups);
    EXPECT_EQ(lookups[0], 2u);
    EXPECT_EQ(lookups[1], 4u);
    gl_pixel_map &ir = ctx->pixel_maps[VORN_PIXEL_MAP_I_TO_R];
    ir.size = 4;
    ir.entries[2] = 0.75f;
    const uint32_t six = 6;
    float rgba[1][4];
    _vorn_index_to_rgba_lookup(ctx, 1, &six, rgba);
    EXPECT_EQ(rgba[0][0], 0.75f);

    struct T { int32_t shift, offset; uint8_t in, want; } st[] = {
        {4, 0, 0x1F, 0xF0}, {0, 300, 250, 38}, {9, 7, 0xAB, 7}, {1, 0, 200, 144}, {-33, 5, 200, 5}};
    for (const T &t : st) {
        ctx->pixel.index_shift = t.shift;
        ctx->pixel.index_offset = t.offset;
        uint8_t v = t.in;
        _vorn_stencil_transfer_ops_apply(ctx, 1, &v);
        EXPECT_EQ(v, t.want) << t.shift << " " << t.offset;
    }
    ctx->pixel.index_shift = 1;
    ctx->pixel.index_offset = 0;
    ctx->pixel.map_stencil = 1;
    gl_pixel_map &ss = ctx->pixel_maps[VORN_PIXEL_MAP_S_TO_S];
    ss.size = 4;
    ss.entries[2] = 300.0f;
    ss.entries[3] = -1.0f;
    uint8_t sv[2] = {1, 3};  // shifted to 2 and 6, then mapped through entries 2 and 2
    _vorn_stencil_transfer_ops_apply(ctx, 2, sv);
    EXPECT_EQ(sv[0], 44);
    EXPECT_EQ(sv[1], 44);

    ctx->pixel.depth_scale = 2.0f;
    float z[2] = {0.75f, 0.25f};
    _vorn_depth_scale_bias_float(ctx, 2, z);
    EXPECT_EQ(z[0], 1.0f);
    EXPECT_EQ(z[1], 0.5f);
    struct U { float scale, bias; uint32_t in, want; } ud[] = {
        {0.5f, 0.0f, 4294967295u, 2147483647u}, {1.0f, 1.0f, 5, 4294967295u}, {1.0f, -1.0f, 4294967295u, 0}};
    for (const U &u : ud) {
        ctx->pixel.depth_scale = u.scale;
        ctx->pixel.depth_bias = u.bias;
        uint32_t v = u.in;
        _vorn_depth_scale_bias_uint(ctx, 1, &v);
        EXPECT_EQ(v, u.want);
    }
}

// ---- client image addressing and pixel-buffer bounds

gl_pixel_packing packing(int32_t alignment) {
    gl_pixel_packing p{};
    p.alignment = alignment;
    return p;
}

TEST(ClientImage, OffsetsAndStrides) {
    gl_pixel_packing p = packing(4);
    EXPECT_EQ(_vorn_client_image_row_stride(&p, 3, GL_RGB, GL_UNSIGNED_BYTE), 12);
    EXPECT_EQ(_vorn_client_image_row_stride(&p, 33, GL_COLOR_INDEX, GL_BITMAP), 8);
    EXPECT_EQ(_vorn_client_image_row_stride(&p, 3, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4), -1);
    EXPECT_EQ(_vorn_client_image_slice_stride(&p, 3, 2, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4), -1);
    p = packing(1);
    EXPECT_EQ(_vorn_client_image_row_stride(&p, 3, GL_RGB, GL_UNSIGNED_BYTE), 9);
    EXPECT_EQ(_vorn_client_image_row_stride(&p, 33, GL_COLOR_INDEX, GL_BITMAP), 5);
    EXPECT_EQ(_vorn_client_image_address(2, &p, 33, 1, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 9), 1);
    p.row_length = 10;
    EXPECT_EQ(_vorn_client_image_address(2, &p, 5, 2, GL_RGBA, GL_UNSIGNED_BYTE, 0, 1, 0), 40);
    p.row_length = 0;
    p.skip_images = 2;
    EXPECT_EQ(_vorn_client_image_address(3, &p, 2, 2, GL_RED, GL_UNSIGNED_BYTE, 0, 0, 0), 8);
    EXPECT_EQ(_vorn_client_image_address(2, &p, 2, 2, GL_RED, GL_UNSIGNED_BYTE, 0, 0, 0), 0);
    p.skip_images = 0;
    // Inverted rows mirror within the image; skip rows still count from the start.
    p.invert = true;
    EXPECT_EQ(_vorn_client_image_address(2, &p, 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 0), 12);
    EXPECT_EQ(_vorn_client_image_address(2, &p, 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, 3, 0), 0);
    EXPECT_EQ(_vorn_client_image_row_stride(&p, 1, GL_RGBA, GL_UNSIGNED_BYTE), -4);
    p.skip_rows = 2;
    EXPECT_EQ(_vorn_client_image_address(2, &p, 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, 3, 0), 8);
    EXPECT_EQ(_vorn_client_image_address(2, &p, 8, 4, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0), 2);  // bitmaps ignore it
    EXPECT_EQ(_vorn_client_image_row_stride(&p, 8, GL_COLOR_INDEX, GL_BITMAP), -1);
    // Large skips do not wrap.
    gl_pixel_packing big = packing(1);
    big.skip_rows = 2000000000;
    big.row_length = 2000000000;
    EXPECT_GT(_vorn_client_image_address(2, &big, 1, 1, GL_RGBA, GL_FLOAT, 0, 0, 0), int64_t(1) << 32);
}

TEST(ClientImage, SwapsAndBitmapMasks) {
    gl_pixel_packing p = packing(1);
    const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dst[8];
    for (GLenum type : {GLenum(GL_UNSIGNED_BYTE), GLenum(GL_UNSIGNED_BYTE_3_3_2), GLenum(GL_FLOAT_32_UNSIGNED_INT_24_8_REV)}) {
        memset(dst, 0xEE, sizeof dst);
        _vorn_swap_image_rows(type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV ? GL_DEPTH_STENCIL : GL_RGB, type, &p, 1, 1, dst, src);
        EXPECT_EQ(dst[0], 0xEE);
    }
    _vorn_swap_image_rows(GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, &p, 2, 1, dst, src);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
    _vorn_swap_image_rows(GL_RGBA, GL_UNSIGNED_SHORT, &p, 1, 1, dst, src);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));

    struct M { uint8_t byte; bool lsb; int32_t skip; std::vector<int> cleared; } masks[] = {
        {0x81, false, 0, {0, 7}}, {0x81, true, 0, {0, 7}}, {0x01, true, 0, {0}}, {0x01, false, 0, {7}},
        {0x10, false, 3, {0}}};
    for (const M &m : masks) {
        gl_pixel_packing u = packing(1);
        u.lsb_first = m.lsb;
        u.skip_pixels = m.skip;
        uint8_t mask[8];
        memset(mask, 255, sizeof mask);
        const uint8_t bits[2] = {m.byte, 0};
        _vorn_bitmap_to_byte_mask(8 - m.skip, 1, &u, bits, mask, 8);
        std::vector<int> cleared;
        for (int i = 0; i < 8; ++i)
            if (mask[i] == 0) cleared.push_back(i);
        EXPECT_EQ(cleared, m.cleared) << int(m.byte) << m.lsb << m.skip;
    }
}

using PboChecks = FFTest;

TEST_F(PboChecks, BoundsAlignmentAndMappedBuffers) {
    ff_context c;
    pixel_store_defaults(c.ctx);
    gl_pixel_packing p = packing(4);
    test_buffer buf(c.ctx, 32);
    p.buffer_obj = buf.b;
    auto in = [&](uintptr_t offset, GLenum type = GL_UNSIGNED_BYTE, GLsizei w = 4) {
        return _vorn_pbo_access_in_bounds(2, &p, w, 2, 1, GL_RGBA, type, 2147483647, reinterpret_cast<void *>(offset));
    };
    EXPECT_TRUE(in(0));
    EXPECT_FALSE(in(4));
    buf.b->size = 36;
    EXPECT_TRUE(in(4));
    EXPECT_FALSE(in(2, GL_FLOAT, 1));
    EXPECT_TRUE(in(2, GL_UNSIGNED_SHORT, 1));
    p.invert = true;
    buf.b->size = 32;
    EXPECT_TRUE(in(0));
    buf.b->size = 31;
    EXPECT_FALSE(in(0));
    buf.b->size = 0;
    EXPECT_FALSE(in(0, GL_UNSIGNED_BYTE, 0));
    p.invert = false;
    // A size or skip out of range fails instead of wrapping.
    buf.b->size = 1 << 20;
    p.skip_rows = 2000000000;
    EXPECT_FALSE(in(0));
    p.skip_rows = 0;
    // The widest bitmap's end is past any buffer (and computed without overflow).
    EXPECT_FALSE(_vorn_pbo_access_in_bounds(2, &p, INT32_MAX, 1, 1, GL_COLOR_INDEX, GL_BITMAP, 2147483647, nullptr));

    // Stipple: 32 x 32 bits at alignment 4 need 128 bytes.
    gl_pixel_packing s = packing(4);
    s.buffer_obj = buf.b;
    buf.b->size = 128;
    EXPECT_NE(_vorn_map_stipple_source(c.ctx, &s, nullptr), nullptr);
    _vorn_pbo_unmap_for_unpack(c.ctx, &s);
    buf.b->size = 127;
    EXPECT_EQ(_vorn_map_stipple_source(c.ctx, &s, nullptr), nullptr);
    EXPECT_EQ(c.last_message, "glPolygonStipple(out of bounds PBO access)");
    c.take_error();
    buf.b->size = 128;
    s.skip_pixels = 1;
    EXPECT_EQ(_vorn_map_stipple_source(c.ctx, &s, nullptr), nullptr);
    c.take_error();
    s.skip_pixels = 0;
    // Mapped by the application: refused unless persistent.
    buf.b->mappings[VORN_MAP_USER] = {GL_MAP_READ_BIT, buf.b->data, 0, 128};
    EXPECT_FALSE(_vorn_check_pbo_access(c.ctx, 2, &s, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, nullptr, "glTest"));
    EXPECT_EQ(c.last_message, "glTest(PBO is mapped)");
    c.take_error();
    buf.b->mappings[VORN_MAP_USER].access |= GL_MAP_PERSISTENT_BIT;
    EXPECT_TRUE(_vorn_check_pbo_access(c.ctx, 2, &s, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, nullptr, "glTest"));
    buf.b->mappings[VORN_MAP_USER] = {};
    // Compressed data: 100 bytes at 28 fit 128, not 127.
    EXPECT_TRUE(_vorn_check_compressed_pbo_access(c.ctx, &s, 100, reinterpret_cast<void *>(28), "glC"));
    buf.b->size = 127;
    EXPECT_FALSE(_vorn_check_compressed_pbo_access(c.ctx, &s, 100, reinterpret_cast<void *>(28), "glC"));
    EXPECT_EQ(c.last_message, "glC(invalid PBO access)");
    c.take_error();
    // Stipple destination in client memory: bufSize limits, a negative one to nothing.
    gl_pixel_packing d = packing(4);
    d.buffer_obj = c.ctx->shared->null_buffer_obj;
    GLubyte out[128];
    EXPECT_EQ(_vorn_map_stipple_destination(c.ctx, &d, 127, out), nullptr);
    EXPECT_EQ(c.last_message, "glGetPolygonStipple(out of bounds access: bufSize (127) is too small)");
    c.take_error();
    EXPECT_EQ(_vorn_map_stipple_destination(c.ctx, &d, -1, out), nullptr);
    c.take_error();
    EXPECT_EQ(_vorn_map_stipple_destination(c.ctx, &d, 128, out), out);
    EXPECT_EQ(_vorn_pbo_map_for_pack(c.ctx, &d, out), out);
}

}  // namespace
