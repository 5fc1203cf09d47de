// glBlitFramebuffer to the pixel: sRGB encoding and decoding of colour blits, against a model
// of the GL rules.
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
