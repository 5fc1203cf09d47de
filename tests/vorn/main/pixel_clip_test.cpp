// Colour-array conversion and rectangle clipping.
#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "ff_fixture.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/pixel_clip.h"
#include "vorn/main/pixel_store.h"

namespace {

TEST(ConvertColors, TypesMasksAndInPlace) {
    const GLubyte ub[4] = {255, 0, 128, 1};
    GLushort us[4];
    GLfloat f[4];
    _vorn_convert_colors(GL_UNSIGNED_BYTE, ub, GL_UNSIGNED_SHORT, us, 1, nullptr);
    EXPECT_EQ(us[0], 65535);
    _vorn_convert_colors(GL_UNSIGNED_BYTE, ub, GL_FLOAT, f, 1, nullptr);
    EXPECT_EQ(f[0], 1.0f);
    const GLushort s[4] = {0x80FF, 0, 0, 0};
    GLubyte b[4];
    _vorn_convert_colors(GL_UNSIGNED_SHORT, s, GL_UNSIGNED_BYTE, b, 1, nullptr);
    EXPECT_EQ(b[0], 0x80);
    const GLfloat fl[4] = {0.5f, 1.5f, -0.0f, INFINITY};
    _vorn_convert_colors(GL_FLOAT, fl, GL_UNSIGNED_BYTE, b, 1, nullptr);
    EXPECT_EQ(std::vector<GLubyte>(b, b + 4), (std::vector<GLubyte>{128, 255, 0, 255}));
    _vorn_convert_colors(GL_FLOAT, fl, GL_UNSIGNED_SHORT, us, 1, nullptr);
    EXPECT_EQ(std::vector<GLushort>(us, us + 4), (std::vector<GLushort>{32768, 65535, 0, 65535}));
    // Equal types copy.
    GLfloat same[4] = {};
    _vorn_convert_colors(GL_FLOAT, fl, GL_FLOAT, same, 1, nullptr);
    EXPECT_EQ(same[0], 0.5f);
    // A mask leaves excluded destination elements alone.
    const GLubyte three[12] = {255, 255, 255, 255, 1, 1, 1, 1, 0, 0, 0, 0};
    const GLubyte mask[3] = {1, 0, 1};
    GLushort out[12];
    for (GLushort &v : out) v = 7;
    _vorn_convert_colors(GL_UNSIGNED_BYTE, three, GL_UNSIGNED_SHORT, out, 3, mask);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[4], 7);
    EXPECT_EQ(out[8], 0);
    // In place, byte to float rewrites 16 bytes per element.
    alignas(16) uint8_t arr[32] = {255, 0, 0, 255, 0, 255, 0, 0};
    _vorn_convert_colors(GL_UNSIGNED_BYTE, arr, GL_FLOAT, arr, 2, nullptr);
    GLfloat back[8];
    memcpy(back, arr, sizeof back);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[3], 1.0f);
    EXPECT_EQ(back[5], 1.0f);
    // An unknown source type writes nothing.
    GLubyte untouched[4] = {9, 9, 9, 9};
    const GLint ints[4] = {};
    _vorn_convert_colors(GL_INT, ints, GL_UNSIGNED_BYTE, untouched, 1, nullptr);
    EXPECT_EQ(untouched[0], 9);
}

using Clip = FFTest;

TEST_F(Clip, DrawReadCopyAndBlitRectangles) {
    ff_context c;
    gl_frame_buffer *fb = test_new_winsys_framebuffer(100, 80, test_visual());
    fb->xmin = 0, fb->xmax = 150, fb->ymin = 0, fb->ymax = 80;
    c.ctx->draw_buffer = fb;
    c.ctx->read_buffer = fb;
    gl_pixel_packing p{};
    GLint x = -5, y = 0;
    GLsizei w = 20, h = 10;
    ASSERT_TRUE(_vorn_clip_draw_pixels_rect(c.ctx, &x, &y, &w, &h, &p));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 15);
    EXPECT_EQ(p.skip_pixels, 5);
    EXPECT_EQ(p.row_length, 20);
    c.ctx->pixel.zoom_y = -1.0f;
    p = gl_pixel_packing{};
    x = 0, y = 100, w = 10, h = 50;
    ASSERT_TRUE(_vorn_clip_draw_pixels_rect(c.ctx, &x, &y, &w, &h, &p));
    EXPECT_EQ(p.skip_rows, 20);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(y, 79);
    p = gl_pixel_packing{};
    x = 120, y = 0, w = 5, h = 5;
    EXPECT_FALSE(_vorn_clip_read_pixels_rect(c.ctx, fb, &x, &y, &w, &h, &p));
    // Extents near the end of the range clip instead of wrapping.
    x = 2147483600, w = 1000;
    EXPECT_FALSE(_vorn_clip_read_pixels_rect(c.ctx, fb, &x, &y, &w, &h, &p));
    GLint dx = 10, dy = 10, sx = -3, sy = -2;
    w = 10, h = 10;
    ASSERT_TRUE(_vorn_clip_copy_source_rect(c.ctx, &dx, &dy, &sx, &sy, &w, &h));
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(dx, 13);
    EXPECT_EQ(dy, 12);
    GLint s0 = 0, s1 = 100, t0 = 0, t1 = 10, d0 = 0, d1 = 200, e0 = 0, e1 = 10;
    fb->width = 100;
    ASSERT_TRUE(_vorn_clip_blit_rects(c.ctx, fb, fb, &s0, &t0, &s1, &t1, &d0, &e0, &d1, &e1));
    EXPECT_EQ(d1, 150);
    EXPECT_EQ(s1, 75);
    GLint z0 = 5, z1 = 5;
    EXPECT_FALSE(_vorn_clip_blit_rects(c.ctx, fb, fb, &s0, &t0, &s1, &t1, &z0, &e0, &z1, &e1));
    c.ctx->draw_buffer = nullptr;
    c.ctx->read_buffer = nullptr;
    fb->delete_fn(fb);
}

}  // namespace
