// Pixel rectangles between the application and GL: the pack and unpack stores (alignment,
// row length, skips), read-back formats and types, blits between framebuffers with scaling
// and flipping, copies into textures.
#include <string.h>

#include <vector>

#include "e2e.h"

namespace {

// A 4 x 3 RGBA8 image whose texel (x, y) is (10x + 1, 10y + 2, 100 + x + y, 255).
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int v : {10 * x + 1, 10 * y + 2, 100 + x + y, 255}) p.push_back(static_cast<uint8_t>(v));
    return p;
}

}  // namespace

// glTexSubImage2D through unpack row length, skips and alignment; glReadPixels through the pack
// ones; each texel lands where the stores say.
E2E_CASE(pack_and_unpack_stores) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // The source: a 6 x 5 image of which a 4 x 3 block at (1, 2) is uploaded.
        const std::vector<uint8_t> src = pattern(6, 5);
        GLuint tex = 0, fbo = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 6);
        gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
        gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 2);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
        // Read it back into a wider buffer with a row length of 7 and skips of (2, 1).
        std::vector<uint8_t> out(7 * 5 * 4, 0xEE);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 7);
        gl.PixelStorei(GL_PACK_SKIP_PIXELS, 2);
        gl.PixelStorei(GL_PACK_SKIP_ROWS, 1);
        gl.ReadPixels(0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
        gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint8_t *got = &out[(y * 7 + x) * 4];
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                if (inside) {
                    const uint8_t *want = &src[((y - 1 + 2) * 6 + (x - 2 + 1)) * 4];
                    E2E_CHECK(memcmp(got, want, 4) == 0) << e2e::kind_name(k) << " texel " << x << "," << y;
                } else {
                    E2E_CHECK(got[0] == 0xEE && got[3] == 0xEE) << e2e::kind_name(k) << " outside " << x << "," << y;
                }
            }
        // RGB rows of 3 x 3 bytes with the default alignment of 4 are padded to 12 bytes.
        std::vector<uint8_t> rgb(12 * 3, 0xEE);
        gl.ReadPixels(0, 0, 3, 3, k == e2e::kind::es30 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                      k == e2e::kind::es30 ? std::vector<uint8_t>(48).data() : rgb.data());
        if (k != e2e::kind::es30) {
            for (int y = 0; y < 3; ++y) {
                E2E_CHECK_EQ(rgb[y * 12 + 0], src[((y + 2) * 6 + 1) * 4 + 0]) << e2e::kind_name(k) << " row " << y;
                E2E_CHECK_EQ(rgb[y * 12 + 8], src[((y + 2) * 6 + 3) * 4 + 2]) << e2e::kind_name(k) << " row " << y;
                E2E_CHECK_EQ(rgb[y * 12 + 9], 0xEE) << "padding, row " << y;
            }
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Read-back conversions from an RGBA8 buffer: float, BGRA, luminance sums (compatibility),
// packed 5-6-5, and ES's one extra implementation format.
E2E_CASE(read_back_formats_and_types) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        gl.ClearColor(1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        if (k != e2e::kind::es30) {
            float f[4] = {};
            gl.ReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, f);
            E2E_CHECK(f[0] == 1.0f && f[1] == 128 / 255.0f && f[2] == 0.0f && f[3] == 64 / 255.0f)
                << e2e::kind_name(k) << " " << f[0] << " " << f[1] << " " << f[2] << " " << f[3];
            uint8_t bgra[4] = {};
            gl.ReadPixels(1, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
            E2E_CHECK(bgra[0] == 0 && bgra[1] == 128 && bgra[2] == 255 && bgra[3] == 64) << e2e::kind_name(k);
            uint16_t rgb565 = 0;
            gl.ReadPixels(1, 1, 1, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, &rgb565);
            E2E_CHECK_EQ(rgb565, static_cast<uint16_t>(31 << 11 | 32 << 5 | 0)) << e2e::kind_name(k);
        }
        if (k == e2e::kind::legacy30) {
            float lum[2] = {};
            gl.ReadPixels(1, 1, 1, 1, GL_LUMINANCE_ALPHA, GL_FLOAT, lum);
            E2E_CHECK(lum[0] == 1.0f && lum[1] == 64 / 255.0f) << lum[0] << " " << lum[1];  // R+G+B clamped
        }
        if (k == e2e::kind::es30) {
            GLint format = 0, type = 0;
            gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
            gl.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
            E2E_CHECK(format != 0 && type != 0);
            gl.ReadPixels(0, 0, 1, 1, GL_RGB, GL_FLOAT, nullptr);  // neither RGBA/UNSIGNED_BYTE nor the extra pair
            if (!(format == GL_RGB && type == GL_FLOAT)) {
                E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
            }
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// glBlitFramebuffer from the window to a framebuffer object and back: a 2x nearest scale,
// a flip in y, a scissored blit, and the errors of mismatched filters and sizes.
E2E_CASE(blits_scale_flip_and_scissor) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // The window: red left half, blue right half; the top row green.
        gl.ClearColor(1, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(4, 0, 4, 8);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Scissor(0, 7, 8, 1);
        gl.ClearColor(0, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
        GLuint rb = 0, fbo = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // Scaled 2x, flipped in y.
        gl.BlitFramebuffer(0, 0, 8, 8, 0, 16, 16, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        E2E_CHECK_PIXEL(c, 0, 0, 0, 255, 0, 255) << e2e::kind_name(k) << " the top row lands at the bottom";
        E2E_CHECK_PIXEL(c, 1, 1, 0, 255, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 7, 2, 255, 0, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 8, 2, 0, 0, 255, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 15, 15, 0, 0, 255, 255) << e2e::kind_name(k);
        // Back onto the window, scissored to one pixel column.
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(2, 0, 1, 8);
        gl.BlitFramebuffer(0, 0, 16, 16, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.Disable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        E2E_CHECK_PIXEL(c, 2, 0, 0, 255, 0, 255) << e2e::kind_name(k) << " blitted column";
        E2E_CHECK_PIXEL(c, 3, 0, 255, 0, 0, 255) << e2e::kind_name(k) << " untouched column";
        // Depth with a linear filter, and an RGBA8 to the window... a depth blit must use NEAREST.
        gl.BlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_DEPTH_BUFFER_BIT, GL_LINEAR);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(k);
        gl.BlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_LINEAR + 1);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM) << e2e::kind_name(k);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
    }
}

// glCopyTexSubImage2D from the window into a texture region, read back through a framebuffer.
E2E_CASE(copies_into_textures) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(0, 0, 1, 1);
        gl.ClearColor(1, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        const std::vector<uint8_t> zero(4 * 4 * 4, 0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 0, 0, 2, 2);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
        if (k == e2e::kind::es11) continue;  // no framebuffer objects to read the texture back
        GLuint fbo = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        E2E_CHECK_PIXEL(c, 0, 0, 0, 0, 0, 0) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 1, 1, 255, 255, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 2, 2, 51, 102, 153, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 3, 3, 0, 0, 0, 0) << e2e::kind_name(k);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}
