// glReadPixels through a test driver whose renderbuffer mappings are heap memory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <vector>

#include "ff_fixture.h"
#include "pixel_fixture.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/readpix.h"

namespace {

// A renderbuffer whose storage is a heap block of rows, bottom row first.
struct heap_renderbuffer {
    gl_render_buffer rb{};
    std::vector<uint8_t> data;
    GLint stride = 0;
};

// Mapping log of the test driver: the call that fails (counting from 0) and the order of unmaps.
int map_calls = 0, fail_map_at = -1;
std::vector<gl_render_buffer *> unmapped;

void map_region(gl_context_record *, gl_render_buffer *rb, GLuint x, GLuint y, GLuint, GLuint, GLbitfield,
                GLubyte **out, GLint *stride) {
    if (map_calls++ == fail_map_at) {
        *out = nullptr;
        return;
    }
    auto *h = reinterpret_cast<heap_renderbuffer *>(rb);
    *out = h->data.data() + size_t(y) * size_t(h->stride) + size_t(x) * _vorn_format_block_bytes(int32_t(rb->format));
    *stride = h->stride;
}
void unmap_region(gl_context_record *, gl_render_buffer *rb) { unmapped.push_back(rb); }
void read_pixels(gl_context_record *ctx, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                 const gl_pixel_packing *pack, void *pixels) {
    _vorn_read_pixels_generic(ctx, x, y, w, h, format, type, pack, pixels);
}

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
        if (depth_format) {
            setup(depth, depth_format, GL_DEPTH_STENCIL, w, h);
            fb->attachment[BUFFER_INDEX_DEPTH] = {GL_RENDERBUFFER, 1, &depth.rb};
            fb->attachment[BUFFER_INDEX_STENCIL] = {GL_RENDERBUFFER, 1, &depth.rb};
        }
        c.ctx->read_buffer = fb;
        map_calls = 0;
        fail_map_at = -1;
        unmapped.clear();
    }
    ~read_fixture() {
        c.ctx->read_buffer = nullptr;
        fb->delete_fn(fb);
    }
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
    f.fb->status = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    uint8_t out[64];
    _vorn_ReadPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(f.c.last_message, "glReadPixels(width=-1 height=1)");
    _vorn_ReadPixels(0, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    f.fb->status = GL_FRAMEBUFFER_COMPLETE;
    _vorn_ReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, out);
    EXPECT_EQ(f.c.last_message, "glReadPixels(read buffer)");
    f.c.take_error();
    _vorn_ReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(f.c.last_message, "glReadPixels(integer / non-integer format mismatch");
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
    for (int x = 0; x < 5; ++x)
        for (int ch = 0; ch < 4; ++ch) f.color.data[size_t(x) * 4 + ch] = uint8_t(10 * x + ch + 1);
    std::vector<uint8_t> out(40, 0xEE);
    _vorn_ReadPixels(-3, 0, 10, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    for (int col = 0; col < 10; ++col) {
        const bool inside = col >= 3 && col <= 7;
        EXPECT_EQ(out[size_t(col) * 4], inside ? uint8_t(10 * (col - 3) + 1) : 0xEE) << col;
    }
    // BGRA swaps red and blue through the converter.
    std::vector<uint8_t> bgra(20, 0);
    _vorn_ReadPixels(0, 0, 5, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    EXPECT_EQ(bgra[4 * 4], 43);
    EXPECT_EQ(bgra[4 * 4 + 2], 41);
}

TEST_F(ReadPixels, LuminanceSumAndReadClamp) {
    read_fixture f(2, 1, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, 0);
    memset(f.color.data.data(), 255, f.color.data.size());
    float lum[2] = {};
    f.c.ctx->color.clamp_read = GL_FALSE;
    _vorn_ReadPixels(0, 0, 2, 1, GL_LUMINANCE, GL_FLOAT, lum);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(lum[0], 3.0f);
    f.c.ctx->color.clamp_read = GL_TRUE;
    _vorn_ReadPixels(0, 0, 2, 1, GL_LUMINANCE, GL_FLOAT, lum);
    EXPECT_EQ(lum[1], 1.0f);
    // The sum takes all three channels, alpha stays beside it.
    const uint8_t px[4] = {51, 102, 0, 255};
    memcpy(f.color.data.data(), px, 4);
    f.c.ctx->color.clamp_read = GL_FALSE;
    float la[4] = {};
    _vorn_ReadPixels(0, 0, 2, 1, GL_LUMINANCE_ALPHA, GL_FLOAT, la);
    EXPECT_FLOAT_EQ(la[0], 0.6f);
    EXPECT_EQ(la[1], 1.0f);
    EXPECT_EQ(la[2], 3.0f);
}

TEST_F(ReadPixels, DepthAndStencilPaths) {
    read_fixture f(2, 1, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, VORN_FORMAT_S8_UINT_Z24_UNORM);
    // Depth 0.5 of the 24-bit range (0x7FFFFF, rounded down) with stencil 200.
    const uint32_t words[2] = {0x7FFFFFu << 8 | 200u, 0xFFFFFFu << 8 | 7u};
    memcpy(f.depth.data.data(), words, sizeof words);
    uint8_t ub[2];
    _vorn_ReadPixels(0, 0, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, ub);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(ub[0], 127);
    EXPECT_EQ(ub[1], 255);
    uint8_t st[2];
    _vorn_ReadPixels(0, 0, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
    EXPECT_EQ(st[0], 200);
    f.c.ctx->pixel.index_shift = 1;
    _vorn_ReadPixels(0, 0, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st);
    EXPECT_EQ(st[0], 144);
    f.c.ctx->pixel.index_shift = 0;
    uint32_t ds[2];
    _vorn_ReadPixels(0, 0, 2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, ds);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(ds[1], 0xFFFFFF07u);
}

TEST_F(ReadPixels, IntoAPackBuffer) {
    read_fixture f(2, 2, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, 0);
    for (size_t i = 0; i < f.color.data.size(); ++i) f.color.data[i] = uint8_t(i);
    test_buffer buf(f.c.ctx, 16);
    buf.bind(&f.c.ctx->pack);
    _vorn_ReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(static_cast<uint8_t *>(buf.b->data)[15], 15);
    _vorn_ReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void *>(uintptr_t(4)));
    EXPECT_EQ(f.c.last_message, "glReadPixels(out of bounds PBO access)");
    f.c.take_error();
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

TEST_F(ReadPixels, IntegerLuminanceSaturates) {
    struct lum_case {
        int64_t sum;
        bool src_signed, dst_signed;
        uint32_t bits;
        int64_t want;
    };
    const lum_case lum[] = {
        {60000, true, true, 16, 32767},        {-60000, true, true, 16, -32768},
        {-5, true, false, 16, 0},              {60000, true, false, 16, 60000},
        {70000, true, false, 16, 65535},       {3ll * INT32_MAX, true, true, 32, INT32_MAX},
        {3ll * INT32_MIN, true, true, 32, INT32_MIN}, {3ll * INT32_MAX, true, false, 32, UINT32_MAX},
        {3ll * UINT32_MAX, false, true, 32, INT32_MAX}, {3ll * UINT32_MAX, false, false, 32, UINT32_MAX},
        {300, false, true, 8, 127},            {300, false, false, 8, 255},
        {200, false, false, 8, 200},           {-200, true, true, 8, -128},
    };
    for (const lum_case &c : lum)
        EXPECT_EQ(_vorn_saturate_luminance_int(c.sum, c.src_signed, c.dst_signed, c.bits), c.want)
            << c.sum << " " << c.src_signed << c.dst_signed << " " << c.bits;
    struct alpha_case {
        uint32_t alpha;
        bool src_signed, dst_signed;
        uint32_t bits;
        int64_t want;
    };
    const alpha_case alpha[] = {
        {uint32_t(-5), true, true, 16, -5},      {uint32_t(-40000), true, true, 16, -32768},
        {uint32_t(-5), true, false, 16, 0},      {70000, true, false, 16, 65535},
        {uint32_t(-5), false, true, 16, 32767},  {uint32_t(-5), false, false, 16, 65535},
        {uint32_t(-1), false, false, 32, UINT32_MAX}, {uint32_t(-1), false, true, 32, INT32_MAX},
        {uint32_t(INT32_MIN), true, true, 32, INT32_MIN}, {100, true, true, 8, 100},
    };
    for (const alpha_case &c : alpha)
        EXPECT_EQ(_vorn_saturate_alpha_int(c.alpha, c.src_signed, c.dst_signed, c.bits), c.want)
            << c.alpha << " " << c.src_signed << c.dst_signed << " " << c.bits;
}

TEST_F(ReadPixels, IntegerLuminanceSums) {
    read_fixture f(3, 2, VORN_FORMAT_RGBA_SINT32, GL_RGBA, 0);
    const int32_t px[4] = {20000, 20000, 20000, -5};
    for (size_t i = 0; i < 6; ++i) memcpy(f.color.data.data() + 16 * i, px, sizeof px);
    int16_t s[12] = {};
    _vorn_ReadPixels(0, 0, 3, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_SHORT, s);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(s[10], 32767);
    EXPECT_EQ(s[11], -5);
    uint16_t us[12] = {};
    _vorn_ReadPixels(0, 0, 3, 2, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_SHORT, us);
    EXPECT_EQ(us[10], 60000);
    EXPECT_EQ(us[11], 0);
    int32_t i32[6] = {};
    _vorn_ReadPixels(0, 0, 3, 2, GL_LUMINANCE_INTEGER_EXT, GL_INT, i32);
    for (int32_t v : i32) EXPECT_EQ(v, 60000);
    // Three bytes per row at a 4-byte row stride: the padding byte stays untouched.
    uint8_t ub[8];
    memset(ub, 0xEE, sizeof ub);
    _vorn_ReadPixels(0, 0, 3, 2, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_BYTE, ub);
    const uint8_t want[8] = {255, 255, 255, 0xEE, 255, 255, 255, 0xEE};
    EXPECT_EQ(memcmp(ub, want, sizeof ub), 0);
}

TEST_F(ReadPixels, UnsignedIntegerLuminanceSums) {
    read_fixture f(2, 1, VORN_FORMAT_RGBA_UINT8, GL_RGBA, 0);
    const uint8_t px[8] = {100, 100, 100, 7, 1, 2, 3, 250};
    memcpy(f.color.data.data(), px, sizeof px);
    int8_t sb[4] = {};
    _vorn_ReadPixels(0, 0, 2, 1, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_BYTE, sb);
    EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR));
    const int8_t want_sb[4] = {127, 7, 6, 127};
    EXPECT_EQ(memcmp(sb, want_sb, sizeof sb), 0);
    uint32_t ui[2] = {};
    _vorn_ReadPixels(0, 0, 2, 1, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_INT, ui);
    EXPECT_EQ(ui[0], 300u);
    EXPECT_EQ(ui[1], 6u);
}

// A depth buffer and a separate stencil buffer, or one combined buffer for both.
struct depth_stencil_fixture : read_fixture {
    heap_renderbuffer stencil;
    depth_stencil_fixture(int32_t depth_format, int32_t stencil_format)
        : read_fixture(2, 1, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, depth_format) {
        if (!stencil_format) return;
        setup(stencil, stencil_format, GL_STENCIL_INDEX, 2, 1);
        fb->attachment[BUFFER_INDEX_STENCIL] = {GL_RENDERBUFFER, 2, &stencil.rb};
    }
};

TEST_F(ReadPixels, DepthStencil24_8Paths) {
    struct ds_case {
        const char *what;
        int32_t depth_format, stencil_format;
        uint32_t depth_word;  // first depth element as stored
        uint8_t stencil;      // separate stencil value
        bool swap;
        GLint index_offset;
        uint32_t want;
    };
    const ds_case cases[] = {
        // One combined buffer: the stored word, reordered to depth-high, stencil-low.
        {"packed S8_Z24", VORN_FORMAT_S8_UINT_Z24_UNORM, 0, 0x123456C8u, 0, false, 0, 0x123456C8u},
        {"packed Z24_S8", VORN_FORMAT_Z24_UNORM_S8_UINT, 0, 0xC8123456u, 0, false, 0, 0x123456C8u},
        // Separate buffers: the top 24 bits of the 32-bit depth with the stencil below.
        {"split", VORN_FORMAT_Z_UNORM32, VORN_FORMAT_S_UINT8, 0x12345678u, 5, false, 0, 0x12345605u},
        // A stencil transfer or byte swapping goes through floats.
        {"general, offset", VORN_FORMAT_Z_UNORM32, VORN_FORMAT_S_UINT8, 0x12345678u, 5, false, 1, 0x12345606u},
        {"general, swapped", VORN_FORMAT_Z_UNORM32, VORN_FORMAT_S_UINT8, 0x12345678u, 5, true, 0, 0x05563412u},
        {"general, float depth", VORN_FORMAT_Z_FLOAT32, VORN_FORMAT_S_UINT8, 0x3F800000u, 9, false, 0, 0xFFFFFF09u},
    };
    for (const ds_case &c : cases) {
        depth_stencil_fixture f(c.depth_format, c.stencil_format);
        memcpy(f.depth.data.data(), &c.depth_word, 4);
        if (c.stencil_format) f.stencil.data[0] = c.stencil;
        f.c.ctx->pack.swap_bytes = c.swap;
        f.c.ctx->pixel.index_offset = c.index_offset;
        uint32_t out[2] = {};
        _vorn_ReadPixels(0, 0, 2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, out);
        EXPECT_EQ(f.c.take_error(), GLenum(GL_NO_ERROR)) << c.what;
        EXPECT_EQ(out[0], c.want) << c.what << std::hex << " got " << out[0];
    }
}

TEST_F(ReadPixels, DepthStencilMapFailures) {
    // {failing map call, separate stencil buffer, unmaps expected (d = depth, s = stencil)}
    struct fail_case {
        int fail_at;
        bool split, transfer;
        const char *unmaps;
    };
    const fail_case cases[] = {
        {0, false, false, ""}, {0, true, false, ""}, {1, true, false, "d"},
        {1, true, true, "d"},  {2, true, false, "ds"},
    };
    for (const fail_case &c : cases) {
        depth_stencil_fixture f(c.split ? VORN_FORMAT_Z_UNORM32 : VORN_FORMAT_Z24_UNORM_S8_UINT,
                                c.split ? VORN_FORMAT_S_UINT8 : 0);
        f.c.ctx->pixel.index_offset = c.transfer ? 1 : 0;
        fail_map_at = c.fail_at;
        uint32_t out[2] = {};
        _vorn_ReadPixels(0, 0, 2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, out);
        const GLenum want = c.fail_at < 2 ? GLenum(GL_OUT_OF_MEMORY) : GLenum(GL_NO_ERROR);
        EXPECT_EQ(f.c.take_error(), want) << c.fail_at << c.split;
        if (want == GL_OUT_OF_MEMORY) {
            EXPECT_EQ(f.c.last_message, "glReadPixels");
        }
        std::string order;
        for (gl_render_buffer *rb : unmapped) order += rb == &f.depth.rb ? 'd' : 's';
        EXPECT_EQ(order, c.unmaps) << c.fail_at << c.split;
    }
}

TEST_F(ReadPixels, FailedMappingIsOutOfMemory) {
    struct fmt_case {
        GLenum format, type;
    };
    const fmt_case cases[] = {{GL_RGBA, GL_UNSIGNED_BYTE}, {GL_BGRA, GL_UNSIGNED_BYTE}, {GL_LUMINANCE, GL_FLOAT},
                              {GL_DEPTH_COMPONENT, GL_FLOAT}, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
                              {GL_STENCIL_INDEX, GL_UNSIGNED_BYTE}};
    for (const fmt_case &c : cases) {
        read_fixture f(2, 1, VORN_FORMAT_R8G8B8A8_UNORM, GL_RGBA, VORN_FORMAT_S8_UINT_Z24_UNORM);
        fail_map_at = 0;
        uint32_t out[2] = {0xEEEEEEEEu, 0xEEEEEEEEu};
        _vorn_ReadPixels(0, 0, 2, 1, c.format, c.type, out);
        EXPECT_EQ(f.c.take_error(), GLenum(GL_OUT_OF_MEMORY)) << std::hex << c.format << " " << c.type;
        EXPECT_EQ(f.c.last_message, "glReadPixels");
        EXPECT_EQ(out[0], 0xEEEEEEEEu);
        EXPECT_TRUE(unmapped.empty());
    }
}

}  // namespace
