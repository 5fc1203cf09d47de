// glBlitFramebuffer to the pixel: sRGB encoding and decoding of colour blits, and the source
// texel a nearest blit gives each destination pixel, against models of the GL rules.
#include <math.h>

#include <vector>

#include "e2e.h"

namespace {

// The GL conversions between linear and sRGB-encoded 8-bit values.
int srgb_encode(int linear) {
    const double c = linear / 255.0;
    const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<int>(floor(s * 255.0 + 0.5));
}
int srgb_decode(int encoded) {
    const double s = encoded / 255.0;
    const double c = s <= 0.04045 ? s / 12.92 : pow((s + 0.055) / 1.055, 2.4);
    return static_cast<int>(floor(c * 255.0 + 0.5));
}

// A framebuffer object with one colour texture of the given size and format.
struct colour_fbo {
    const e2e::gl_api &gl;
    GLuint tex = 0, fbo = 0;
    colour_fbo(const e2e::gl_api &api, GLenum internal, int w, int h, const void *pixels = nullptr) : gl(api) {
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    }
    ~colour_fbo() {
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &tex);
    }
    bool complete() const { return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
};

std::vector<uint8_t> read_all(const e2e::gl_api &gl, int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

const e2e::kind kBlitKinds[] = {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30};

}  // namespace

// RGBA8 -> SRGB8_ALPHA8 encodes and SRGB8_ALPHA8 -> RGBA8 decodes while sRGB conversion is on:
// always in ES 3.0, with GL_FRAMEBUFFER_SRGB in GL; with it off GL passes the bytes through.
E2E_CASE(srgb_blits_encode_and_decode) {
    const uint8_t linear[4] = {44, 125, 211, 255}, encoded[4] = {115, 186, 235, 255};
    for (e2e::kind k : kBlitKinds) {
        for (bool enable : {false, true}) {
            if (k == e2e::kind::es30 && !enable) continue;
            e2e::context c({.kind = k, .width = 8, .height = 8});
            E2E_REQUIRE(c.ok());
            const e2e::gl_api &gl = c.gl;
            if (k != e2e::kind::es30 && enable) gl.Enable(GL_FRAMEBUFFER_SRGB);
            const bool convert = enable;
            std::vector<uint8_t> lin_px(64 * 4), enc_px(64 * 4);
            for (int i = 0; i < 64; ++i)
                for (int j = 0; j < 4; ++j) {
                    lin_px[size_t(i) * 4 + j] = linear[j];
                    enc_px[size_t(i) * 4 + j] = encoded[j];
                }
            colour_fbo plain(gl, GL_RGBA8, 8, 8, lin_px.data());
            E2E_CHECK(plain.complete()) << e2e::kind_name(k);
            colour_fbo srgb(gl, GL_SRGB8_ALPHA8, 8, 8, enc_px.data());
            E2E_CHECK(srgb.complete()) << e2e::kind_name(k);
            colour_fbo out_plain(gl, GL_RGBA8, 8, 8);
            colour_fbo out_srgb(gl, GL_SRGB8_ALPHA8, 8, 8);
            struct step {
                GLuint from, to;
                const uint8_t *in;
                bool encode, decode;
            } steps[] = {{plain.fbo, out_srgb.fbo, linear, true, false},
                         {srgb.fbo, out_plain.fbo, encoded, false, true},
                         {srgb.fbo, out_srgb.fbo, encoded, true, true}};
            for (const step &s : steps) {
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s.from);
                gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s.to);
                gl.BlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s.to);
                for (int ch = 0; ch < 3; ++ch) {
                    int want = s.in[ch];
                    if (convert && s.decode) want = srgb_decode(want);
                    if (convert && s.encode) want = srgb_encode(want);
                    uint8_t got[4];
                    c.read_rgba(3, 5, got);
                    E2E_CHECK(abs(got[ch] - want) <= 1) << e2e::kind_name(k) << " srgb " << enable << " from "
                                                        << s.from << " channel " << ch << ": " << +got[ch]
                                                        << " want " << want;
                }
                uint8_t got[4];
                c.read_rgba(0, 0, got);
                E2E_CHECK_EQ(+got[3], 255);
            }
        }
    }
}

namespace {

// floor(s0 + (d + 0.5 - d0) * (s1 - s0) / (d1 - d0)) exactly, for the pixel d.
int nearest_texel(int d, int d0, int d1, int s0, int s1) {
    const int64_t num = (2 * int64_t{d} + 1 - 2 * int64_t{d0}) * (s1 - s0), den = 2 * int64_t{d1 - d0};
    const int64_t n = den < 0 ? -num : num, m = den < 0 ? -den : den;
    const int64_t q = n / m;
    return s0 + static_cast<int>((n % m != 0 && n < 0) ? q - 1 : q);
}

// The source: texel (x, y) holds (2x, 2y, 255, 255) on a checkerboard of alpha 255/128 cells
// two texels wide, so every texel is told apart.
std::vector<uint8_t> source_pattern(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(2 * x);
            p[1] = uint8_t(2 * y);
            p[2] = 255;
            p[3] = ((x / 2 + y / 2) % 2) ? 255 : 128;
        }
    return px;
}

struct nearest_blit {
    int s[4], d[4];
};
// The rectangles of the rule's example, their mirrors, and sources that run out of the
// 96 x 96 source on each side.
const nearest_blit kNearestBlits[] = {
    {{21, 10, 73, 82}, {11, 43, 141, 151}},   {{73, 10, 21, 82}, {11, 43, 141, 151}},
    {{21, 82, 73, 10}, {11, 43, 141, 151}},   {{21, 10, 73, 82}, {141, 151, 11, 43}},
    {{73, 82, 21, 10}, {11, 43, 141, 151}},   {{60, 70, 110, 121}, {0, 0, 150, 155}},
    {{-20, -13, 40, 50}, {3, 5, 160, 150}},   {{5, 7, 95, 90}, {100, 2, 10, 158}},
    {{90, 3, -7, 100}, {0, 0, 64, 160}},
};

// Checks every pixel of a w x h read-back against the model: a pixel inside the destination
// rectangle whose texel lies inside the source takes it, every other pixel keeps the clear
// colour (0, 0, 0, 0).
void check_nearest(const std::vector<uint8_t> &got, int w, int h, const nearest_blit &b, const std::vector<uint8_t> &src,
                   int sw, int sh, const char *what) {
    const int dx0 = b.d[0] < b.d[2] ? b.d[0] : b.d[2], dx1 = b.d[0] < b.d[2] ? b.d[2] : b.d[0];
    const int dy0 = b.d[1] < b.d[3] ? b.d[1] : b.d[3], dy1 = b.d[1] < b.d[3] ? b.d[3] : b.d[1];
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t want[4] = {0, 0, 0, 0};
            if (x >= dx0 && x < dx1 && y >= dy0 && y < dy1) {
                const int tx = nearest_texel(x, b.d[0], b.d[2], b.s[0], b.s[2]);
                const int ty = nearest_texel(y, b.d[1], b.d[3], b.s[1], b.s[3]);
                if (tx >= 0 && tx < sw && ty >= 0 && ty < sh)
                    for (int k = 0; k < 4; ++k) want[k] = src[(size_t(ty) * size_t(sw) + size_t(tx)) * 4 + k];
            }
            const uint8_t *p = &got[(size_t(y) * size_t(w) + size_t(x)) * 4];
            if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2] || p[3] != want[3]) {
                if (++wrong <= 4)
                    e2e::failure(__FILE__, __LINE__, "nearest blit pixel")
                        << what << " rect " << b.s[0] << "," << b.s[1] << "," << b.s[2] << "," << b.s[3] << " -> "
                        << b.d[0] << "," << b.d[1] << "," << b.d[2] << "," << b.d[3] << " at (" << x << "," << y
                        << "): " << +p[0] << "," << +p[1] << "," << +p[2] << "," << +p[3] << " want " << +want[0]
                        << "," << +want[1] << "," << +want[2] << "," << +want[3];
            }
        }
    E2E_CHECK_EQ(wrong, 0) << what;
}

}  // namespace

// Scaled and mirrored nearest blits between framebuffer objects: each destination pixel takes
// the texel under its centre, the same along every row and column.
E2E_CASE(nearest_blits_take_the_texel_under_each_centre) {
    constexpr int kSrc = 96, kW = 160, kH = 160;
    const std::vector<uint8_t> pattern = source_pattern(kSrc, kSrc);
    for (e2e::kind k : kBlitKinds) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        colour_fbo src(gl, GL_RGBA8, kSrc, kSrc, pattern.data());
        colour_fbo dst(gl, GL_RGBA8, kW, kH);
        E2E_REQUIRE(dst.complete());
        for (const nearest_blit &b : kNearestBlits) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
            gl.BlitFramebuffer(b.s[0], b.s[1], b.s[2], b.s[3], b.d[0], b.d[1], b.d[2], b.d[3], GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, dst.fbo);
            check_nearest(read_all(gl, kW, kH), kW, kH, b, pattern, kSrc, kSrc, e2e::kind_name(k));
        }
    }
}

// The same rule with the window's buffer as the source, whose rows are kept top-down: texels
// on exact boundaries still go the way GL's bottom-up rows say.
E2E_CASE(nearest_blits_from_the_window_buffer) {
    constexpr int kSrc = 96, kW = 160, kH = 160;
    const std::vector<uint8_t> pattern = source_pattern(kSrc, kSrc);
    for (e2e::kind k : kBlitKinds) {
        e2e::context c({.kind = k, .width = kSrc, .height = kSrc});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        colour_fbo src(gl, GL_RGBA8, kSrc, kSrc, pattern.data());
        colour_fbo dst(gl, GL_RGBA8, kW, kH);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, kSrc, kSrc, 0, 0, kSrc, kSrc, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The window's alpha may be dropped: compare its copy, which the blits then read.
        const std::vector<uint8_t> window = read_all(gl, kSrc, kSrc);
        for (const nearest_blit &b : kNearestBlits) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            gl.BlitFramebuffer(b.s[0], b.s[1], b.s[2], b.s[3], b.d[0], b.d[1], b.d[2], b.d[3], GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, dst.fbo);
            check_nearest(read_all(gl, kW, kH), kW, kH, b, window, kSrc, kSrc, e2e::kind_name(k));
        }
    }
}

// Depth (and depth-stencil) blits are nearest blits by rule: the same texel under each
// destination centre, with depth values copied exactly.
E2E_CASE(nearest_depth_blits_take_the_texel_under_each_centre) {
    constexpr int kSrc = 96, kW = 160, kH = 160;
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        for (GLenum internal : {GLenum(GL_DEPTH_COMPONENT24), GLenum(GL_DEPTH24_STENCIL8)}) {
            const bool packed = internal == GL_DEPTH24_STENCIL8;
            const GLenum format = packed ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
            const GLenum type = packed ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT;
            const GLenum point = packed ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            const GLbitfield bits = packed ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_DEPTH_BUFFER_BIT;
            // Texel (x, y) holds depth (x * 128 + y) * 256 + 7 of 2^24 - 1 (and stencil x ^ y).
            std::vector<GLuint> src(size_t(kSrc) * kSrc);
            for (int y = 0; y < kSrc; ++y)
                for (int x = 0; x < kSrc; ++x) {
                    const GLuint d = GLuint((x * 128 + y) * 256 + 7);
                    src[size_t(y) * kSrc + size_t(x)] = packed ? (d << 8) | GLuint((x ^ y) & 0xFF) : (d << 8) | (d >> 16);
                }
            GLuint tex[2] = {}, fbo[2] = {};
            gl.GenTextures(2, tex);
            gl.GenFramebuffers(2, fbo);
            for (int i = 0; i < 2; ++i) {
                gl.BindTexture(GL_TEXTURE_2D, tex[i]);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), i == 0 ? kSrc : kW, i == 0 ? kSrc : kH, 0, format,
                              type, i == 0 ? src.data() : nullptr);
                gl.BindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, tex[i], 0);
                gl.DrawBuffer(GL_NONE);
                gl.ReadBuffer(GL_NONE);
                E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
            }
            // The model reads the source as stored (the upload may round the low depth bits).
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
            gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
            gl.ReadPixels(0, 0, kSrc, kSrc, format, type, src.data());
            for (const nearest_blit &b : kNearestBlits) {
                gl.BindFramebuffer(GL_FRAMEBUFFER, fbo[1]);
                gl.ClearDepth(0.0);
                gl.ClearStencil(0);
                gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
                gl.BlitFramebuffer(b.s[0], b.s[1], b.s[2], b.s[3], b.d[0], b.d[1], b.d[2], b.d[3], bits, GL_NEAREST);
                E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
                gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo[1]);
                std::vector<GLuint> got(size_t(kW) * kH);
                gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
                gl.ReadPixels(0, 0, kW, kH, format, type, got.data());
                const int dx0 = b.d[0] < b.d[2] ? b.d[0] : b.d[2], dx1 = b.d[0] < b.d[2] ? b.d[2] : b.d[0];
                const int dy0 = b.d[1] < b.d[3] ? b.d[1] : b.d[3], dy1 = b.d[1] < b.d[3] ? b.d[3] : b.d[1];
                int wrong = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        GLuint want = 0;
                        if (x >= dx0 && x < dx1 && y >= dy0 && y < dy1) {
                            const int tx = nearest_texel(x, b.d[0], b.d[2], b.s[0], b.s[2]);
                            const int ty = nearest_texel(y, b.d[1], b.d[3], b.s[1], b.s[3]);
                            if (tx >= 0 && tx < kSrc && ty >= 0 && ty < kSrc) want = src[size_t(ty) * kSrc + size_t(tx)];
                        }
                        // The 24 depth bits (and the stencil byte of the packed format).
                        const GLuint mask = packed ? 0xFFFFFFFFu : 0xFFFFFF00u;
                        const GLuint g = got[size_t(y) * kW + size_t(x)];
                        if ((g & mask) != (want & mask) && ++wrong <= 3)
                            e2e::failure(__FILE__, __LINE__, "nearest depth blit pixel")
                                << e2e::kind_name(k) << " format " << internal << " rect " << b.s[0] << "," << b.s[1]
                                << "," << b.s[2] << "," << b.s[3] << " at (" << x << "," << y << "): " << e2e::hex(g)
                                << " want " << e2e::hex(want);
                    }
                E2E_CHECK_EQ(wrong, 0) << e2e::kind_name(k) << " format " << internal;
            }
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.DeleteFramebuffers(2, fbo);
            gl.DeleteTextures(2, tex);
        }
    }
}
