// glReadPixels through a test driver whose renderbuffer mappings are heap memory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ff_fixture.h"
#include "pixel_fixture.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/readpix.h"

namespace {

// A renderbuffer whose storage is a heap block of rows, bottom row first.
struct heap_renderbuffer {
    // Must stay the first member: map_region gets a pointer to this record and casts it back to
    // the whole heap_renderbuffer, which works only while both share one address.
    gl_render_buffer rb{};
    std::vector<uint8_t> data;
    // Bytes from one row to the next, set by setup to the width times the size of a pixel.
    GLint stride = 0;
};

// Gives a pointer straight into the heap block, at y * stride + x * bytes per pixel. In a
// 5-pixel-wide RGBA8 buffer the stride is 20, so (3, 1) maps to byte 32. The region's size and the
// access flags are ignored, because the whole block can be read and written at any time.
void map_region(gl_context_record *, gl_render_buffer *rb, GLuint x, GLuint y, GLuint, GLuint, GLbitfield,
                GLubyte **out, GLint *stride) {
    auto *h = reinterpret_cast<heap_renderbuffer *>(rb);
    *out = h->data.data() + size_t(y) * size_t(h->stride) + size_t(x) * _vorn_format_block_bytes(int32_t(rb->format));
    *stride = h->stride;
}
// Nothing to undo, since map_region hands out the storage itself and not a copy.
void unmap_region(gl_context_record *, gl_render_buffer *) {}
// Passes the driver hook on to the generic reader, which reaches the pixels through the two
// mapping hooks above.
void read_pixels(gl_context_record *ctx, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                 const gl_pixel_packing *pack, void *pixels) {
    _vorn_read_pixels_generic(ctx, x, y, w, h, format, type, pack, pixels);
}

// Joins a context, a window-system framebuffer and its heap-backed buffers. The framebuffer points
// at the color and depth members, so a fixture must stay where it was built while it is in use.
struct read_fixture {
    ff_context c;
    gl_frame_buffer *fb;
    heap_renderbuffer color, depth;
    read_fixture(GLsizei w, GLsizei h, int32_t color_format, GLenum base, int32_t depth_format) {
        pixel_store_defaults(c.ctx);
        c.ctx->driver.MapRenderbufferRegion = map_region;
        c.ctx->driver.UnmapRenderbufferRegion = unmap_region;
        c.ctx->driver.ReadPixels = read_pixels;
        fb = test_new_winsys_framebuffer(w, h, test_visual());
        setup(color, color_format, base, w, h);
        fb->attachment[BUFFER_INDEX_BACK_LEFT] = {GL_RENDERBUFFER, 1, &color.rb};
        fb->color_read_renderbuffer = &color.rb;
        // A depth_format of 0 leaves the framebuffer without depth and stencil. Otherwise one
        // packed renderbuffer serves both attachments, so depth and stencil reads look at the same
        // words.
        if (depth_format) {
            setup(depth, depth_format, GL_DEPTH_STENCIL, w, h);
            fb->attachment[BUFFER_INDEX_DEPTH] = {GL_RENDERBUFFER, 1, &depth.rb};
            fb->attachment[BUFFER_INDEX_STENCIL] = {GL_RENDERBUFFER, 1, &depth.rb};
        }
        c.ctx->read_buffer = fb;
    }
    ~read_fixture() {
        // The context lets go of the framebuffer before it is deleted, so it holds no dangling
        // pointer when it is destroyed itself. The color and depth members are still alive here,
        // as members are destroyed after this body.
        c.ctx->read_buffer = nullptr;
        fb->delete_fn(fb);
    }
    // Rows are packed without padding and start out as zeros; a test writes its pixels into data
    // afterwards.
    static void setup(heap_renderbuffer &r, int32_t format, GLenum base, GLsizei w, GLsizei h) {
        r.rb.format = uint32_t(format);
        r.rb.base_format = base;
        r.rb.internal_format = base;
        r.stride = w * GLint(_vorn_format_block_bytes(format));
        r.data.assign(size_t(r.stride) * size_t(h), 0);
    }
};

using ReadPixels = FFTest;

TEST_F(ReadPixels, ValidationOrder) {
    read_fixture f(5, 2, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, 0);
    // The incomplete status is in place from the start, so the first call shows that a negative
    // size is reported ahead of it, and the second that an empty 0 x 0 read still reports it.
    f.fb->status = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    uint8_t out[64];
    _vorn_ReadPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(f.c.last_message, "glReadPixels(width=-1 height=1)");
    _vorn_ReadPixels(0, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    f.fb->status = GL_FRAMEBUFFER_COMPLETE;
    // The fixture was built with depth_format 0, so there is no depth buffer to read from.
    _vorn_ReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, out);
    EXPECT_EQ(f.c.last_message, "glReadPixels(read buffer)");
    f.c.take_error();
    // The color buffer is normalized, and an integer format cannot be read from it.
    _vorn_ReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(f.c.last_message, "glReadPixels(integer / non-integer format mismatch");
    // Four RGBA pixels of one byte per channel need 2 * 2 * 4 = 16 bytes: a bufSize of 15 is one
    // short, -1 is refused as well, and 16 fits exactly.
    _vorn_ReadnPixelsARB(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 15, out);
    EXPECT_EQ(f.c.last_message, "glReadnPixelsARB(out of bounds access: bufSize (15) is too small)");
    f.c.take_error();
    _vorn_ReadnPixelsARB(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, -1, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_INVALID_OPERATION));
    _vorn_ReadnPixelsARB(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(ReadPixels, ClipsToTheFramebuffer) {
    read_fixture f(5, 1, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, 0);
    // Pixel x holds the bytes 10x + 1 to 10x + 4, so a value tells both its column and its
    // channel.
    for (int x = 0; x < 5; ++x)
        for (int ch = 0; ch < 4; ++ch) f.color.data[size_t(x) * 4 + ch] = uint8_t(10 * x + ch + 1);
    std::vector<uint8_t> out(40, 0xEE);
    // The request covers window columns -3 to 6, of which 0 to 4 exist. They land in output
    // columns 3 to 7, and the bytes around them must keep the 0xEE fill.
    _vorn_ReadPixels(-3, 0, 10, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    for (int col = 0; col < 10; ++col) {
        const bool inside = col >= 3 && col <= 7;
        EXPECT_EQ(out[size_t(col) * 4], inside ? uint8_t(10 * (col - 3) + 1) : 0xEE) << col;
    }
    // BGRA swaps red and blue through the converter.
    std::vector<uint8_t> bgra(20, 0);
    _vorn_ReadPixels(0, 0, 5, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    // Pixel 4 holds red 41 and blue 43; in BGRA order blue comes first and red third.
    EXPECT_EQ(bgra[4 * 4], 43);
    EXPECT_EQ(bgra[4 * 4 + 2], 41);
}

TEST_F(ReadPixels, LuminanceSumAndReadClamp) {
    read_fixture f(2, 1, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, 0);
    memset(f.color.data.data(), 255, f.color.data.size());
    float lum[2] = {};
    // Luminance is the sum R + G + B, so a white pixel gives 3.0 with read clamping off and 1.0
    // with it on.
    f.c.ctx->color.clamp_read = GL_FALSE;
    _vorn_ReadPixels(0, 0, 2, 1, GL_LUMINANCE, GL_FLOAT, lum);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(lum[0], 3.0f);
    f.c.ctx->color.clamp_read = GL_TRUE;
    _vorn_ReadPixels(0, 0, 2, 1, GL_LUMINANCE, GL_FLOAT, lum);
    EXPECT_EQ(lum[1], 1.0f);
}

TEST_F(ReadPixels, DepthAndStencilPaths) {
    read_fixture f(2, 1, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, VORN_FORMAT_S8_UINT_Z24_UNORM);
    // Depth 0.5 of the 24-bit range (0x7FFFFF, rounded down) with stencil 200.
    const uint32_t words[2] = {0x7FFFFFu << 8 | 200u, 0xFFFFFFu << 8 | 7u};
    memcpy(f.depth.data.data(), words, sizeof words);
    uint8_t ub[2];
    _vorn_ReadPixels(0, 0, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, ub);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    // 0x7FFFFF / 0xFFFFFF is a little under 0.5, and times 255 a little under 127.5, which gives
    // 127.
    EXPECT_EQ(ub[0], 127);
    EXPECT_EQ(ub[1], 255);
    uint8_t st[2];
    _vorn_ReadPixels(0, 0, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
    EXPECT_EQ(st[0], 200);
    // The shift turns 200 into 400, and the low 8 bits of that are 144.
    f.c.ctx->pixel.index_shift = 1;
    _vorn_ReadPixels(0, 0, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
    EXPECT_EQ(st[0], 144);
    // Back to no shift, so the combined read below gets the stencil value as stored.
    f.c.ctx->pixel.index_shift = 0;
    uint32_t ds[2];
    _vorn_ReadPixels(0, 0, 2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, ds);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    // The packed type has depth in the upper 24 bits and stencil in the low 8, the same layout as
    // the stored word, so the word comes back unchanged.
    EXPECT_EQ(ds[1], 0xFFFFFF07u);
}

TEST_F(ReadPixels, IntoAPackBuffer) {
    read_fixture f(2, 2, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, 0);
    for (size_t i = 0; i < f.color.data.size(); ++i) f.color.data[i] = uint8_t(i);
    // Exactly the 2 * 2 * 4 bytes that one read fills, so any offset above 0 overruns the buffer.
    test_buffer buf(f.c.ctx, 16);
    buf.bind(&f.c.ctx->pack);
    _vorn_ReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(static_cast<uint8_t *>(buf.b->data)[15], 15);
    // With a pack buffer bound the pointer argument is a byte offset: 4 + 16 = 20 goes past the 16
    // bytes.
    _vorn_ReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void *>(uintptr_t(4)));
    EXPECT_EQ(f.c.last_message, "glReadPixels(out of bounds PBO access)");
    f.c.take_error();
    // Fakes a mapping made by the application over the whole buffer; a read into a buffer mapped
    // this way is refused. The entry is emptied afterwards so that the next read gets as far as
    // the driver's map call.
    buf.b->mappings[VORN_MAP_USER] = {GL_MAP_READ_BIT, buf.b->data, 0, 16};
    _vorn_ReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(f.c.last_message, "glReadPixels(PBO is mapped)");
    f.c.take_error();
    buf.b->mappings[VORN_MAP_USER] = {};
    test_driver.fail_buffer_maps = true;
    _vorn_ReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_OUT_OF_MEMORY));
    test_driver.fail_buffer_maps = false;
}

}  // namespace
