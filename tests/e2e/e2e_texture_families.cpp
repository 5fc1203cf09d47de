// Texture families and the pixel paths into them, each against values worked out from the GL
// rules: glCopyTexImage2D, a compressed family (RGTC) uploaded whole and in part, read back and
// sampled, mipmaps made by glGenerateMipmap and by GL_GENERATE_MIPMAP, the anisotropy
// parameter, 3-D, integer, buffer and rectangle textures, and texture views.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 16;

// Draws a program over the whole window (the core context's own vertex array and buffer).
void draw_program(const e2e::gl_api &gl, GLuint prog) {
    const e2e::window_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "p")));
    gl.UseProgram(prog);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.UseProgram(0);
}

constexpr const char *kVertex330 = "#version 330 core\nin vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";

// Draws window pixel (x, y) = (16 x, 16 y, 200, 100) over the whole W x W window with
// glDrawPixels and returns those pixels, row by row from the bottom.
std::vector<uint8_t> draw_pixel_ramp(const e2e::gl_api &gl) {
    std::vector<uint8_t> frame(W * W * 4);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t *p = &frame[(y * W + x) * 4];
            p[0] = uint8_t(16 * x), p[1] = uint8_t(16 * y), p[2] = 200, p[3] = 100;
        }
    gl.WindowPos2i(0, 0);
    gl.DrawPixels(W, W, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

}  // namespace

// glCopyTexImage2D makes a new image of the read buffer's pixels: the region's lower left
// corner becomes texel (0, 0); a base format without alpha reads back with alpha 1.
E2E_CASE(copy_tex_image_takes_the_read_buffer) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::vector<uint8_t> frame = draw_pixel_ramp(gl);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    const struct {
        const char *name;
        GLenum internal;
        GLint level, x, y;
        GLsizei w, h;
        bool alpha;
    } rows[] = {
        {"RGBA8 of (3, 5) 6x4", GL_RGBA8, 0, 3, 5, 6, 4, true},
        {"RGB of (0, 0) 4x4", GL_RGB, 0, 0, 0, 4, 4, false},
        {"RGBA level 2 of (10, 9) 3x7", GL_RGBA, 2, 10, 9, 3, 7, true},
    };
    for (const auto &row : rows) {
        gl.CopyTexImage2D(GL_TEXTURE_2D, row.level, row.internal, row.x, row.y, row.w, row.h, 0);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.name;
        GLint w = 0, h = 0;
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, row.level, GL_TEXTURE_WIDTH, &w);
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, row.level, GL_TEXTURE_HEIGHT, &h);
        E2E_CHECK(w == row.w && h == row.h) << row.name;
        std::vector<uint8_t> back(size_t(row.w) * row.h * 4);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, row.level, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        int bad = 0;
        for (int j = 0; j < row.h; ++j)
            for (int i = 0; i < row.w; ++i) {
                const uint8_t *want = &frame[((row.y + j) * W + row.x + i) * 4];
                const uint8_t *got = &back[(j * row.w + i) * 4];
                const bool ok = got[0] == want[0] && got[1] == want[1] && got[2] == want[2] &&
                                got[3] == (row.alpha ? want[3] : 255);
                if (!ok && bad++ < 3) {
                    E2E_CHECK(false) << row.name << " texel " << i << ", " << j << ": " << +got[0] << " " << +got[1]
                                     << " " << +got[2] << " " << +got[3];
                }
            }
    }
    gl.DeleteTextures(1, &tex);
}

// Copies are clipped to the read framebuffer: the pixels that lie inside it land at the
// texels they would without clipping, and the texels of pixels outside keep what they held
// (glCopyTexSubImage2D); GL leaves those of glCopyTexImage2D undefined, so only the inside is
// checked there. The window is 16x16 with pixel (x, y) = (16 x, 16 y, 200, 100).
E2E_CASE(copies_clip_to_the_read_framebuffer) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::vector<uint8_t> frame = draw_pixel_ramp(gl);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    constexpr int S = 8;
    const std::vector<uint8_t> grey(S * S * 4, 7);
    struct row {
        const char *name;
        bool sub;
        GLint xoffset, yoffset, x, y;
        GLsizei w, h;
    };
    const row rows[] = {
        {"image from (-4, -2)", false, 0, 0, -4, -2, 8, 8},
        {"image from (12, 13)", false, 0, 0, 12, 13, 8, 8},
        {"sub at (1, 2) from (-3, 11)", true, 1, 2, -3, 11, 6, 6},
        {"sub at (0, 0) from (14, -1)", true, 0, 0, 14, -1, 5, 4},
    };
    for (const row &r : rows) {
        if (r.sub) {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, S, S, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
            gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, r.xoffset, r.yoffset, r.x, r.y, r.w, r.h);
        } else {
            gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, r.x, r.y, r.w, r.h, 0);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.name;
        const int tw = r.sub ? S : r.w, th = r.sub ? S : r.h;
        std::vector<uint8_t> back(size_t(tw) * th * 4);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        int bad = 0;
        for (int j = 0; j < th; ++j)
            for (int i = 0; i < tw; ++i) {
                // The window pixel this texel copies, when the texel is in the copied region.
                const int sx = r.x + i - r.xoffset, sy = r.y + j - r.yoffset;
                const bool in_region = i >= r.xoffset && i < r.xoffset + r.w && j >= r.yoffset && j < r.yoffset + r.h;
                const bool inside = in_region && sx >= 0 && sx < W && sy >= 0 && sy < W;
                const uint8_t *got = &back[(j * tw + i) * 4];
                if (inside) {
                    const uint8_t *want = &frame[(sy * W + sx) * 4];
                    if (memcmp(got, want, 4) != 0 && bad++ < 3) {
                        E2E_CHECK(false) << r.name << " texel " << i << "," << j << " is " << +got[0] << " " << +got[1]
                                         << " " << +got[2] << " " << +got[3];
                    }
                } else if (r.sub && (got[0] != 7 || got[1] != 7 || got[2] != 7 || got[3] != 7) && bad++ < 3) {
                    E2E_CHECK(false) << r.name << " texel " << i << "," << j << " changed to " << +got[0];
                }
            }
    }
    gl.DeleteTextures(1, &tex);
}

namespace {

// An RGTC1 (BC4) block: two endpoints and sixteen 3-bit indices, texel 0 in the lowest bits.
// With red0 > red1, index 0 is red0 and index 1 is red1.
void rgtc1_block(uint8_t red0, uint8_t red1, const int index[16], uint8_t out[8]) {
    out[0] = red0, out[1] = red1;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= uint64_t(index[i] & 7) << (3 * i);
    for (int b = 0; b < 6; ++b) out[2 + b] = uint8_t(bits >> (8 * b));
}

}  // namespace

// GL_COMPRESSED_RED_RGTC1 blocks, uploaded as a whole image and into part of one, read back
// decoded and sampled: the texels are the endpoints the indices name.
E2E_CASE(compressed_rgtc_upload_sub_upload_read_and_sample) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const std::string kn = e2e::kind_name(k);
        // An 8x8 image of four blocks: block b has endpoints (40 b + 100, 10 b) and index 1
        // (the second endpoint) on the diagonal texels, index 0 elsewhere.
        int index[16];
        for (int i = 0; i < 16; ++i) index[i] = i % 5 == 0 ? 1 : 0;
        uint8_t blocks[4][8];
        for (int b = 0; b < 4; ++b) rgtc1_block(uint8_t(40 * b + 100), uint8_t(10 * b), index, blocks[b]);
        const auto want_texel = [&](int block, int i) { return i % 5 == 0 ? 10 * block : 40 * block + 100; };
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 8, 8, 0, sizeof blocks, blocks);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << kn;
        GLint compressed = 0, size = 0;
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        E2E_CHECK(compressed == GL_TRUE && size == 32) << kn;
        // The block at (4, 4) replaced by one of endpoints (250, 5).
        uint8_t sub[8];
        rgtc1_block(250, 5, index, sub);
        gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 4, GL_COMPRESSED_RED_RGTC1, sizeof sub, sub);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << kn;
        uint8_t raw[32] = {};
        gl.GetCompressedTexImage(GL_TEXTURE_2D, 0, raw);
        E2E_CHECK(memcmp(raw, blocks, 24) == 0 && memcmp(raw + 24, sub, 8) == 0) << kn << " compressed read-back";
        uint8_t red[64] = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, red);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int block = (y / 4) * 2 + x / 4, i = (y % 4) * 4 + x % 4;
                const int want = block == 3 ? (i % 5 == 0 ? 5 : 250) : want_texel(block, i);
                E2E_CHECK_EQ(int(red[y * 8 + x]), want) << kn << " texel " << x << ", " << y;
            }
        // Sampled at texel centres, magnified 2x without filtering.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const std::string head = k == e2e::kind::core33 ? "#version 330 core\n" : "#version 130\n";
        const std::string vs = head + "in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs =
            head + "uniform sampler2D t; out vec4 c;\nvoid main() { c = texture(t, gl_FragCoord.xy / 16.0); }\n";
        const GLuint prog = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        draw_program(gl, prog);
        for (int y = 0; y < W; y += 3)
            for (int x = 0; x < W; x += 3) {
                const int tx = x / 2, ty = y / 2, block = (ty / 4) * 2 + tx / 4, i = (ty % 4) * 4 + tx % 4;
                const int want = block == 3 ? (i % 5 == 0 ? 5 : 250) : want_texel(block, i);
                E2E_CHECK_PIXEL(c, x, y, want, 0, 0, 255) << kn << " sampled at " << x << ", " << y;
            }
        gl.DeleteProgram(prog);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << kn;
    }
}

// Mipmaps from a 4x4 image whose 2x2 quarters are each of one value: level 1 holds the four
// quarter values and level 2 their mean, whatever filter averages them; glGenerateMipmap makes
// them on request, GL_GENERATE_MIPMAP at each change of the base level.
E2E_CASE(mipmaps_generated_on_request_and_automatically) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // Quarter q (0: lower left, 1: lower right, 2: upper left, 3: upper right) = 40 q + shift.
    const auto image = [](int shift, uint8_t out[64]) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int q = (y / 2) * 2 + x / 2;
                for (int k = 0; k < 4; ++k) out[(y * 4 + x) * 4 + k] = uint8_t(40 * q + shift + 20 * k);
            }
    };
    const auto check_levels = [&](int shift, const char *what) {
        uint8_t level1[16] = {}, level2[4] = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
        gl.GetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(int(level1[q * 4 + k]), 40 * q + shift + 20 * k) << what;
        for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(int(level2[k]), 60 + shift + 20 * k) << what;  // mean of 0, 40, 80, 120
    };
    uint8_t texels[64];
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    image(0, texels);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.GenerateMipmap(GL_TEXTURE_2D);
    check_levels(0, "glGenerateMipmap");
    // A change of the base level without GL_GENERATE_MIPMAP leaves the levels as they were.
    image(4, texels);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    check_levels(0, "no automatic generation");
    gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    check_levels(4, "GL_GENERATE_MIPMAP after glTexSubImage2D");
    image(8, texels);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    check_levels(8, "GL_GENERATE_MIPMAP after glTexImage2D");
    // Sampled with the nearest level at a quarter of the size: level 2's one texel.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Viewport(0, 0, 1, 1);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1, 0), gl.Vertex2f(1, -1);
    gl.TexCoord2f(1, 1), gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 1), gl.Vertex2f(-1, 1);
    gl.End();
    gl.Viewport(0, 0, W, W);
    gl.Disable(GL_TEXTURE_2D);
    E2E_CHECK_PIXEL(c, 0, 0, 68, 88, 108, 128);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// glGenerateMipmap on block-compressed textures: the levels are the box filter of the decoded
// texels, encoded again. Each 4x4 block of the 8x8 base holds one value per channel, as two
// endpoints v + 20 and v - 20 in a checkerboard (DXT1: one 565 colour), so every 2x2 box of
// the base averages to v. The quarters (lower left, lower right, upper left, upper right) hold
// A, B, A, A: levels 1 and 2 show the quarter values, level 3 their mean (3A + B) / 4; each is
// exactly representable in its format.
E2E_CASE(compressed_mipmaps_filter_the_decoded_texels) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    enum class family { rgtc, dxt1 };
    const struct row_t {
        const char *extension;
        GLenum internal, read_format, read_type;
        family kind;
        int channels;
        int a[2], b[2];  // per channel: quarter value A and B (DXT1: the 565 codes of R and G)
        int mean[2];     // level 3, per channel (DXT1: its 8-bit expansion)
    } rows[] = {
        {"GL_ARB_texture_compression_rgtc", GL_COMPRESSED_RED_RGTC1, GL_RED, GL_UNSIGNED_BYTE, family::rgtc, 1,
         {40}, {200}, {80}},
        {"GL_ARB_texture_compression_rgtc", GL_COMPRESSED_SIGNED_RED_RGTC1, GL_RED, GL_BYTE, family::rgtc, 1,
         {-40}, {100}, {-5}},
        {"GL_ARB_texture_compression_rgtc", GL_COMPRESSED_RG_RGTC2, GL_RG, GL_UNSIGNED_BYTE, family::rgtc, 2,
         {40, 100}, {200, 220}, {80, 130}},
        {"GL_ARB_texture_compression_rgtc", GL_COMPRESSED_SIGNED_RG_RGTC2, GL_RG, GL_BYTE, family::rgtc, 2,
         {-40, 20}, {100, -100}, {-5, -10}},
        {"GL_EXT_texture_compression_latc", GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_LUMINANCE, GL_UNSIGNED_BYTE,
         family::rgtc, 1, {40}, {200}, {80}},
        {"GL_EXT_texture_compression_latc", GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, GL_LUMINANCE_ALPHA,
         GL_UNSIGNED_BYTE, family::rgtc, 2, {40, 100}, {200, 220}, {80, 130}},
        // R codes 4 and 12 expand to 33 and 99, G codes 8 and 24 to 32 and 96; the means 49 and
        // 48 are the expansions of codes 6 and 12.
        {"GL_EXT_texture_compression_s3tc", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, GL_UNSIGNED_BYTE, family::dxt1,
         2, {4, 8}, {12, 24}, {49, 48}},
    };
    const auto expand = [](int code, int bits) { return bits == 5 ? (code << 3 | code >> 2) : (code << 2 | code >> 4); };
    int tested = 0;
    for (const row_t &row : rows) {
        if (!e2e::has_extension(gl, row.extension)) continue;
        ++tested;
        // The value of channel ch in quarter q, as read back.
        const auto quarter = [&](int ch, int q) {
            const int v = q == 1 ? row.b[ch] : row.a[ch];
            return row.kind == family::dxt1 ? expand(v, ch == 0 ? 5 : 6) : v;
        };
        std::vector<uint8_t> blocks;
        for (int q = 0; q < 4; ++q) {
            uint8_t block[8];
            if (row.kind == family::dxt1) {
                const int q565 = (q == 1 ? row.b[0] : row.a[0]) << 11 | (q == 1 ? row.b[1] : row.a[1]) << 5;
                block[0] = block[2] = uint8_t(q565), block[1] = block[3] = uint8_t(q565 >> 8);
                for (int k = 4; k < 8; ++k) block[k] = 0;
                blocks.insert(blocks.end(), block, block + 8);
                continue;
            }
            int index[16];
            for (int i = 0; i < 16; ++i) index[i] = (i / 4 + i % 4) % 2;
            for (int ch = 0; ch < row.channels; ++ch) {
                const int v = quarter(ch, q);
                rgtc1_block(uint8_t(v + 20), uint8_t(v - 20), index, block);
                blocks.insert(blocks.end(), block, block + 8);
            }
        }
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, row.internal, 8, 8, 0, GLsizei(blocks.size()), blocks.data());
        gl.GenerateMipmap(GL_TEXTURE_2D);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.internal;
        const int comps = row.read_format == GL_RGB ? 3 : row.channels;
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int level = 1; level <= 3; ++level) {
            const int size = 8 >> level;
            GLint w = 0, compressed = 0;
            gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
            E2E_CHECK(w == size && compressed == GL_TRUE) << row.internal << " level " << level;
            uint8_t got[4 * 4 * 3] = {};
            gl.GetTexImage(GL_TEXTURE_2D, level, row.read_format, row.read_type, got);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    for (int ch = 0; ch < comps; ++ch) {
                        const int q = (2 * y / size) * 2 + 2 * x / size;
                        const int want = ch >= row.channels ? 0 : level == 3 ? row.mean[ch] : quarter(ch, q);
                        const uint8_t raw = got[(y * size + x) * comps + ch];
                        const int value = row.read_type == GL_BYTE ? int(int8_t(raw)) : int(raw);
                        E2E_CHECK_EQ(value, want) << row.internal << " level " << level << " texel " << x << ", " << y
                                                  << " channel " << ch;
                    }
        }
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK(tested > 0);
    // ETC2 is encoded as well: a uniform base (zero blocks: base colour 0 plus modifier 2)
    // gives uniform levels of the same colour, on request and automatically.
    if (e2e::has_extension(gl, "GL_ARB_ES3_compatibility")) {
        const uint8_t etc2[32] = {};
        for (bool automatic : {false, true}) {
            GLuint tex = 0;
            gl.GenTextures(1, &tex);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, automatic ? GL_TRUE : GL_FALSE);
            gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 8, 8, 0, sizeof etc2, etc2);
            if (!automatic) gl.GenerateMipmap(GL_TEXTURE_2D);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "automatic " << automatic;
            for (int level = 1; level <= 3; ++level) {
                const int size = 8 >> level;
                GLint w = 0, compressed = 0;
                gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
                gl.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
                E2E_CHECK(w == size && compressed == GL_TRUE) << "ETC2 level " << level;
                uint8_t got[4 * 4 * 3] = {};
                gl.GetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, got);
                for (int i = 0; i < size * size * 3; ++i)
                    E2E_CHECK_EQ(int(got[i]), 2) << "ETC2 level " << level << " value " << i;
            }
            gl.DeleteTextures(1, &tex);
        }
    }
}

// GL_TEXTURE_MAX_ANISOTROPY_EXT: at least 1 (smaller values are GL_INVALID_VALUE), queried as
// set, and the maximum is at least 2.
E2E_CASE(anisotropy_parameter_rules) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(e2e::has_extension(gl, "GL_EXT_texture_filter_anisotropic"));
    float max = 0;
    gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max);
    E2E_CHECK(max >= 2.0f) << max;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    float value = 0;
    gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
    E2E_CHECK_EQ(value, 1.0f);
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f);
    gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
    E2E_CHECK_EQ(value, 2.0f);
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
    E2E_CHECK_EQ(value, 2.0f);
    gl.DeleteTextures(1, &tex);
}

// A 2x2x2 3-D texture sampled without filtering at each texel's centre picks that texel; a
// sub-image replaces one slice.
E2E_CASE(texture_3d_slices) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    uint8_t texels[32];
    for (int i = 0; i < 8; ++i)
        texels[4 * i] = uint8_t(30 * i), texels[4 * i + 1] = uint8_t(250 - 30 * i), texels[4 * i + 2] = 7,
        texels[4 * i + 3] = 255;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_3D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const uint8_t slice1[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, slice1);
    memcpy(&texels[16], slice1, 16);
    uint8_t back[32] = {};
    gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    E2E_CHECK(memcmp(back, texels, 32) == 0);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_3D);
    for (int i = 0; i < 8; ++i) {
        const int x = i % 2, y = (i / 2) % 2, z = i / 4;
        gl.TexCoord3f(0.25f + 0.5f * x, 0.25f + 0.5f * y, 0.25f + 0.5f * z);
        gl.Begin(GL_QUADS);
        gl.Vertex2f(-1, -1), gl.Vertex2f(1, -1), gl.Vertex2f(1, 1), gl.Vertex2f(-1, 1);
        gl.End();
        const uint8_t *t = &texels[4 * i];
        E2E_CHECK_PIXEL(c, 5, 5, t[0], t[1], t[2], t[3]) << "texel " << x << ", " << y << ", " << z;
    }
    gl.Disable(GL_TEXTURE_3D);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Integer, buffer and rectangle textures through a program: texelFetch of GL_RGBA8UI gives the
// stored integers, of a GL_R32F buffer texture the stored floats (its first four elements),
// and a rectangle texture is addressed in texels.
E2E_CASE(integer_buffer_and_rectangle_textures) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex[3] = {}, buf = 0;
    gl.GenTextures(3, tex);
    // Integer texture: 4x4 of (x * 20, y * 30, x + y, 255 - x).
    uint8_t ints[64];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t *p = &ints[(y * 4 + x) * 4];
            p[0] = uint8_t(20 * x), p[1] = uint8_t(30 * y), p[2] = uint8_t(x + y), p[3] = uint8_t(255 - x);
        }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, tex[0]);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 4, 4, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, ints);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Buffer texture: 16 floats k / 255 for k = 10 i + 5.
    float floats[16];
    for (int i = 0; i < 16; ++i) floats[i] = float(10 * i + 5) / 255.0f;
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_TEXTURE_BUFFER, buf);
    gl.BufferData(GL_TEXTURE_BUFFER, sizeof floats, floats, GL_STATIC_DRAW);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_BUFFER, tex[1]);
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_R32F, buf);
    // Rectangle texture: 3x2 texels of (50 x + 25, 100 y + 50, 0, 255).
    uint8_t rect[24];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t *p = &rect[(y * 3 + x) * 4];
            p[0] = uint8_t(50 * x + 25), p[1] = uint8_t(100 * y + 50), p[2] = 0, p[3] = 255;
        }
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, tex[2]);
    gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rect);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.ActiveTexture(GL_TEXTURE0);
    const struct {
        const char *name;
        const char *body;
        const char *sampler;
        GLint unit;
    } rows[] = {
        {"integer", "c = vec4(texelFetch(s, ivec2(gl_FragCoord.xy) / 4, 0)) / 255.0;", "usampler2D", 0},
        {"buffer", "c = vec4(texelFetch(s, int(gl_FragCoord.x) / 4).r, 0.0, 0.0, 1.0);", "samplerBuffer", 1},
        {"rectangle", "c = texture(s, gl_FragCoord.xy * vec2(3.0, 2.0) / 16.0);", "sampler2DRect", 2},
    };
    for (const auto &row : rows) {
        const std::string fs = std::string("#version 330 core\nuniform ") + row.sampler + " s; out vec4 c;\nvoid main() { " +
                               row.body + " }\n";
        const GLuint prog = c.program(kVertex330, fs.c_str());
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        gl.Uniform1i(gl.GetUniformLocation(prog, "s"), row.unit);
        gl.UseProgram(0);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        draw_program(gl, prog);
        for (int y = 1; y < W; y += 4)
            for (int x = 2; x < W; x += 5) {
                const int i = x / 4, j = y / 4;
                if (row.unit == 0) {
                    const uint8_t *p = &ints[(j * 4 + i) * 4];
                    E2E_CHECK_PIXEL(c, x, y, p[0], p[1], p[2], p[3]) << row.name << " at " << x << ", " << y;
                } else if (row.unit == 1) {
                    E2E_CHECK_PIXEL(c, x, y, 10 * i + 5, 0, 0, 255) << row.name << " at " << x << ", " << y;
                } else {
                    const int rx = (2 * x + 1) * 3 / 32, ry = (2 * y + 1) * 2 / 32;  // floor((x + 1/2) 3 / 16)
                    const uint8_t *p = &rect[(ry * 3 + rx) * 4];
                    E2E_CHECK_PIXEL(c, x, y, p[0], p[1], p[2], p[3]) << row.name << " at " << x << ", " << y;
                }
            }
        gl.DeleteProgram(prog);
    }
    gl.DeleteTextures(3, tex);
    gl.DeleteBuffers(1, &buf);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// glTextureView: a view of an RGBA8 texture's level 1 as GL_RGBA8UI reads the same bytes as
// integers; the view's levels count from the level it starts at.
E2E_CASE(texture_views_share_the_storage) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    if (!e2e::has_extension(gl, "GL_ARB_texture_view") || gl.TexStorage2D == nullptr) return;
    GLuint tex[2] = {};
    gl.GenTextures(2, tex);
    gl.BindTexture(GL_TEXTURE_2D, tex[0]);
    gl.TexStorage2D(GL_TEXTURE_2D, 3, GL_RGBA8, 4, 4);
    uint8_t level1[16];
    for (int i = 0; i < 16; ++i) level1[i] = uint8_t(17 * i + 3);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 1, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, level1);
    gl.TextureView(tex[1], GL_TEXTURE_2D, tex[0], GL_RGBA8UI, 1, 2, 0, 1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.BindTexture(GL_TEXTURE_2D, tex[1]);
    GLint min_level = -1, levels = -1, w = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_VIEW_MIN_LEVEL, &min_level);
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_VIEW_NUM_LEVELS, &levels);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    E2E_CHECK(min_level == 1 && levels == 2 && w == 2) << min_level << " " << levels << " " << w;
    uint8_t back[16] = {};
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, back);
    E2E_CHECK(memcmp(back, level1, 16) == 0);
    // Written through the view, read through the original.
    const uint8_t texel[4] = {9, 8, 7, 6};
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, texel);
    gl.BindTexture(GL_TEXTURE_2D, tex[0]);
    gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, back);
    E2E_CHECK(memcmp(back + 12, texel, 4) == 0 && memcmp(back, level1, 12) == 0);
    gl.DeleteTextures(2, tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The other block families of the compatibility context, decoded as their formats say: two
// RGTC1 blocks for GL_COMPRESSED_RG_RGTC2 (red, then green), one for luminance
// (GL_COMPRESSED_LUMINANCE_LATC1_EXT) and two for luminance and alpha
// (GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT and GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI). Read
// back as RGBA, luminance goes to red alone (green and blue 0).
E2E_CASE(compressed_two_channel_and_luminance_families) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    int index[16];
    for (int i = 0; i < 16; ++i) index[i] = i % 3 == 0 ? 1 : 0;
    uint8_t blocks[16];
    rgtc1_block(220, 30, index, blocks);      // first channel: 30 where i % 3 == 0, else 220
    rgtc1_block(180, 60, index, blocks + 8);  // second channel: 60 or 180
    const struct {
        const char *extension;
        GLenum internal;
        int size;
        bool two;        // two blocks
        bool luminance;  // the first channel is luminance, the second alpha
    } rows[] = {
        {"GL_ARB_texture_compression_rgtc", GL_COMPRESSED_RG_RGTC2, 16, true, false},
        {"GL_EXT_texture_compression_latc", GL_COMPRESSED_LUMINANCE_LATC1_EXT, 8, false, true},
        {"GL_EXT_texture_compression_latc", GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, 16, true, true},
        {"GL_ATI_texture_compression_3dc", GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI, 16, true, true},
    };
    for (const auto &row : rows) {
        if (!e2e::has_extension(gl, row.extension)) continue;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, row.internal, 4, 4, 0, row.size, blocks);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.internal;
        uint8_t rgba[64] = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        for (int i = 0; i < 16; ++i) {
            const int first = i % 3 == 0 ? 30 : 220, second = i % 3 == 0 ? 60 : 180;
            int want[4];
            if (row.luminance)
                want[0] = first, want[1] = want[2] = 0, want[3] = row.two ? second : 255;
            else
                want[0] = first, want[1] = second, want[2] = 0, want[3] = 255;
            for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(int(rgba[4 * i + k]), want[k]) << row.internal << " texel " << i;
        }
        gl.DeleteTextures(1, &tex);
    }
}

namespace {

// An ETC1 block in individual mode, not flipped: 4-bit base colours of the left (columns 0, 1)
// and right halves, codeword table 0 ({2, 8, -2, -8} for indices 0 to 3) for both, and one
// pixel index for all sixteen texels.
void etc1_block(const int left[3], const int right[3], int pixel_index, uint8_t out[8]) {
    for (int k = 0; k < 3; ++k) out[k] = uint8_t(left[k] << 4 | right[k]);
    out[3] = 0;  // tables 0 and 0, individual, not flipped
    const uint8_t msb = (pixel_index & 2) ? 0xFF : 0, lsb = (pixel_index & 1) ? 0xFF : 0;
    out[4] = out[5] = msb;
    out[6] = out[7] = lsb;
}

}  // namespace

// ES 1.1's compressed families, shown texel for texel with glDrawTexiOES: a 16-entry RGBA8
// palette with 4-bit indices (GL_PALETTE4_RGBA8_OES; each byte's two indices equal, so their
// order does not matter), and ETC1 blocks, whose texels are the 4-bit base colour times 17
// plus the table's modifier, clamped.
E2E_CASE(compressed_es11_paletted_and_etc1) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    const GLint crop[4] = {0, 0, 4, 4};
    const auto shown = [&](int x, int y, uint8_t out[4]) {
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, crop);
        gl.DrawTexiOES(0, 0, 0, 4, 4);
        c.read_rgba(x, y, out);
    };

    // Palette entry e = (16 e, 255 - 16 e, 7 e, 255); texel row y, column pair p has index
    // 4 y + p (two texels per byte, rows of two bytes).
    uint8_t paletted[16 * 4 + 8];
    for (int e = 0; e < 16; ++e)
        paletted[4 * e] = uint8_t(16 * e), paletted[4 * e + 1] = uint8_t(255 - 16 * e), paletted[4 * e + 2] = uint8_t(7 * e),
                    paletted[4 * e + 3] = 255;
    for (int b = 0; b < 8; ++b) {
        const int e = (b / 2) * 4 + b % 2;
        paletted[64 + b] = uint8_t(e << 4 | e);
    }
    gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_PALETTE4_RGBA8_OES, 4, 4, 0, sizeof paletted, paletted);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t px[4];
            shown(x, y, px);
            const int e = y * 4 + x / 2;
            E2E_CHECK(px[0] == 16 * e && px[1] == 255 - 16 * e && px[2] == 7 * e && px[3] == 255)
                << "paletted texel " << x << ", " << y << ": " << +px[0] << " " << +px[1] << " " << +px[2];
        }

    const int left[3] = {0xA, 0x5, 0x0}, right[3] = {0x3, 0xF, 0x8};
    for (const int pixel_index : {0, 3}) {
        uint8_t block[8];
        etc1_block(left, right, pixel_index, block);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 4, 4, 0, sizeof block, block);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const int modifier = pixel_index == 0 ? 2 : -8;
        for (int x = 0; x < 4; ++x) {
            uint8_t px[4];
            shown(x, 1, px);
            const int *base = x < 2 ? left : right;
            for (int k = 0; k < 3; ++k)
                E2E_CHECK_EQ(int(px[k]), std::clamp(base[k] * 17 + modifier, 0, 255))
                    << "ETC1 index " << pixel_index << " column " << x << " channel " << k;
            E2E_CHECK_EQ(int(px[3]), 255);
        }
    }
    gl.DeleteTextures(1, &tex);
}

namespace {

// The RGBA8 texels of a level (or of one layer of a layered level) of a texture, read through
// a framebuffer object: the ES contexts have no glGetTexImage.
std::vector<uint8_t> read_level(const e2e::gl_api &gl, GLuint tex, GLint level, int w, int h, GLint layer = -1) {
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (layer >= 0) gl.FramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex, level, layer);
    else gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, level);
    std::vector<uint8_t> out(size_t(w * h * 4), 0xEE);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    return out;
}

std::string glsl_head(e2e::kind k) {
    return k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
}

}  // namespace

// ETC2 RGB8, which every ES 3.0 context lists: blocks in individual mode (the ETC1 subset)
// decode to the base colour times 17 plus the modifier, clamped, uploaded whole and one block
// at a time; a size that is not the blocks' is refused.
E2E_CASE(compressed_etc2_on_es30) {
    e2e::context c({.kind = e2e::kind::es30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &n);
    std::vector<GLint> formats(size_t(std::max(n, 0)));
    gl.GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    E2E_CHECK(std::find(formats.begin(), formats.end(), GLint(GL_COMPRESSED_RGB8_ETC2)) != formats.end());
    // An 8x4 image of two blocks: base colours (8, 4, 12) and (1, 15, 0), pixel index 0 (+2).
    const int a[3] = {8, 4, 12}, b[3] = {1, 15, 0}, blue[3] = {0, 0, 15};
    uint8_t blocks[16];
    etc1_block(a, a, 0, blocks);
    etc1_block(b, b, 0, blocks + 8);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 8, 4, 0, sizeof blocks, blocks);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);  // one level: complete
    const std::string fs = glsl_head(e2e::kind::es30) +
                           "uniform sampler2D t;\nout vec4 c;\n"
                           "void main() { c = texelFetch(t, ivec2(gl_FragCoord.xy) % ivec2(8, 4), 0); }\n";
    const std::string vs = glsl_head(e2e::kind::es30) + "in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
    const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint pr) { gl.BindAttribLocation(pr, 0, "p"); });
    E2E_REQUIRE(prog != 0);
    draw_program(gl, prog);
    // 8 * 17 + 2 = 138, 4 * 17 + 2 = 70, 12 * 17 + 2 = 206; 1 -> 19, 15 -> 257 clamped to 255,
    // 0 -> 2.
    E2E_CHECK_PIXEL(c, 1, 1, 138, 70, 206, 255);
    E2E_CHECK_PIXEL(c, 5, 2, 19, 255, 2, 255);
    uint8_t one[8];
    etc1_block(blue, blue, 0, one);
    gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RGB8_ETC2, sizeof one, one);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    draw_program(gl, prog);
    E2E_CHECK_PIXEL(c, 6, 3, 2, 2, 255, 255);
    E2E_CHECK_PIXEL(c, 0, 0, 138, 70, 206, 255);
    gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RGB8_ETC2, 7, one);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 8, 4, 0, 15, blocks);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.DeleteTextures(1, &tex);
}

// Anisotropy changes only minification: a 2x2 texture magnified over the window with
// GL_NEAREST shows its texels unchanged at the largest anisotropy, as at 1.
E2E_CASE(anisotropy_leaves_magnification_alone) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        if (!e2e::has_extension(gl, "GL_EXT_texture_filter_anisotropic")) continue;
        GLfloat max_aniso = 0;
        gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_aniso);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, max_aniso);
        gl.GenerateMipmap(GL_TEXTURE_2D);
        const bool legacy = k == e2e::kind::legacy30;
        const std::string vs = (legacy ? std::string("#version 130\n") : glsl_head(k)) +
                               "in vec2 p;\nout vec2 uv;\nvoid main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs = legacy ? "#version 130\nin vec2 uv;\nuniform sampler2D t;\nvoid main() { gl_FragColor = texture(t, uv); }\n"
                                      : glsl_head(k) + "in vec2 uv;\nuniform sampler2D t;\nout vec4 c;\nvoid main() { c = texture(t, uv); }\n";
        const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint pr) { gl.BindAttribLocation(pr, 0, "p"); });
        E2E_REQUIRE(prog != 0);
        draw_program(gl, prog);
        E2E_CHECK_PIXEL(c, 2, 2, 255, 0, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 13, 2, 0, 255, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 2, 13, 0, 0, 255, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 13, 13, 255, 255, 255, 255) << e2e::kind_name(k);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// A 3-D texture's slices filled by a sub-image and by glCopyTexSubImage3D from the framebuffer,
// sampled at slice centres, and the r coordinate's wrap modes.
E2E_CASE(texture_3d_copies_and_r_wrap) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        // 2x2x4: slice z has red 60 * z + 10, green 50 times the texel's index in the slice.
        std::vector<uint8_t> texels;
        for (int z = 0; z < 4; ++z)
            for (int i = 0; i < 4; ++i) texels.insert(texels.end(), {uint8_t(60 * z + 10), uint8_t(i * 50), 0, 255});
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_3D, tex);
        gl.TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const uint8_t one[4] = {1, 2, 99, 255};
        gl.TexSubImage3D(GL_TEXTURE_3D, 0, 1, 0, 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, one);
        gl.ClearColor(30 / 255.0f, 40 / 255.0f, 50 / 255.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.CopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 1, 3, 0, 0, 1, 1);  // slice 3, texel (0, 1)
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const std::string vs = glsl_head(k) + "in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs = glsl_head(k) +
                               "uniform highp sampler3D t;\nuniform float r;\nout vec4 c;\n"
                               "void main() { c = texture(t, vec3(gl_FragCoord.x < 8.0 ? 0.25 : 0.75,\n"
                               "                                  gl_FragCoord.y < 8.0 ? 0.25 : 0.75, r)); }\n";
        const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint pr) { gl.BindAttribLocation(pr, 0, "p"); });
        E2E_REQUIRE(prog != 0);
        const GLint r_loc = gl.GetUniformLocation(prog, "r");
        const struct {
            float r;
            GLenum wrap;
            int x, y;
            uint8_t rgb[3];
        } cases[] = {
            {0.375f, GL_REPEAT, 12, 3, {70, 50, 0}},        // slice 1, texel (1, 0)
            {0.625f, GL_REPEAT, 12, 3, {1, 2, 99}},         // slice 2, the sub-image texel
            {0.875f, GL_REPEAT, 3, 12, {30, 40, 50}},       // slice 3, the copied texel
            {1.125f, GL_REPEAT, 3, 3, {10, 0, 0}},          // wraps to slice 0
            {1.125f, GL_CLAMP_TO_EDGE, 3, 3, {190, 0, 0}},  // clamps to slice 3
            {-0.125f, GL_MIRRORED_REPEAT, 3, 3, {10, 0, 0}},
        };
        for (const auto &sc : cases) {
            gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GLint(sc.wrap));
            gl.UseProgram(prog);
            gl.Uniform1f(r_loc, sc.r);
            draw_program(gl, prog);
            E2E_CHECK_PIXEL(c, sc.x, sc.y, sc.rgb[0], sc.rgb[1], sc.rgb[2], 255) << e2e::kind_name(k) << " r " << sc.r;
        }
        // A layer of the texture as a colour attachment reads back its slice.
        const std::vector<uint8_t> slice1 = read_level(gl, tex, 0, 2, 2, 1);
        E2E_CHECK_EQ(+slice1[0], 70);
        E2E_CHECK_EQ(+slice1[13], 150);
        gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 3, 1, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());  // past the depth
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.DeleteTextures(1, &tex);
    }
}

// A buffer texture as long as the largest the limits allow fetches every element where it is,
// far past the first few: an R32F view whose element k holds k, an R32UI view of the same
// words, and an RGBA8 view of four bytes an element; a sub-data update is seen by the next draw.
E2E_CASE(buffer_textures_fetch_every_element) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint max_elements = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &max_elements);
    E2E_REQUIRE(max_elements >= 65536);
    const int n = 65536;
    std::vector<float> values(n);
    for (int k = 0; k < n; ++k) values[size_t(k)] = float(k);
    GLuint buf = 0, tex = 0;
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_TEXTURE_BUFFER, buf);
    gl.BufferData(GL_TEXTURE_BUFFER, GLsizeiptr(n * sizeof(float)), values.data(), GL_DYNAMIC_DRAW);
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_BUFFER, tex);
    // Each pixel of the 16x16 window fetches one element; the element indices of the pixels are
    // a uniform array, read back through an R32F target.
    const char *fs =
        "#version 330 core\nuniform samplerBuffer t;\nuniform usamplerBuffer u;\nuniform int index[16];\n"
        "uniform int use_uint;\nout vec4 c;\n"
        "void main() {\n"
        "    int i = index[int(gl_FragCoord.x)] + int(gl_FragCoord.y);\n"
        "    c = use_uint != 0 ? vec4(float(texelFetch(u, i).r), 0.0, 0.0, 1.0) : texelFetch(t, i);\n"
        "}\n";
    const GLuint prog = c.program(kVertex330, fs);
    E2E_REQUIRE(prog != 0);
    GLuint rb = 0, fbo = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_R32F, W, W);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    // Columns start at elements across tile columns and rows of the texture's cache, up to
    // the last element.
    const GLint index[16] = {0, 7, 8, 31, 32, 1000, 16383 - 15, 16384, 16400, 20000, 32767, 32768, 40000, 50000, 65000,
                             n - 16};
    gl.UseProgram(prog);
    gl.Uniform1iv(gl.GetUniformLocation(prog, "index"), 16, index);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
    gl.Uniform1i(gl.GetUniformLocation(prog, "u"), 1);
    GLuint utex = 0;
    gl.GenTextures(1, &utex);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_BUFFER, utex);
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, buf);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_R32F, buf);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    std::vector<float> got(size_t(W * W));
    auto check_all = [&](const char *what, auto expected) {
        gl.ReadPixels(0, 0, W, W, GL_RED, GL_FLOAT, got.data());
        int bad = 0;
        for (int y = 0; y < W; ++y)
            for (int x = 0; x < W; ++x) {
                const float want = expected(index[x] + y);
                if (got[size_t(y * W + x)] != want && bad++ < 4)
                    e2e::record_failure(__FILE__, __LINE__, std::string(what) + ": element " + std::to_string(index[x] + y) +
                                                                " reads " + std::to_string(got[size_t(y * W + x)]) +
                                                                ", want " + std::to_string(want));
            }
    };
    gl.Uniform1i(gl.GetUniformLocation(prog, "use_uint"), 0);
    draw_program(gl, prog);
    check_all("R32F", [](int k) { return float(k); });
    // The same words as unsigned integers: the bits of the float k.
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "use_uint"), 1);
    draw_program(gl, prog);
    check_all("R32UI", [](int k) {
        const float f = float(k);
        uint32_t bits = 0;
        memcpy(&bits, &f, 4);
        return float(bits);
    });
    // A sub-data update far into the buffer reaches the next draw.
    std::vector<float> minus(16, -5.0f);
    gl.BufferSubData(GL_TEXTURE_BUFFER, GLintptr(40000 * sizeof(float)), GLsizeiptr(16 * sizeof(float)), minus.data());
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "use_uint"), 0);
    draw_program(gl, prog);
    check_all("after glBufferSubData", [](int k) { return k >= 40000 && k < 40016 ? -5.0f : float(k); });
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &rb);
    const GLuint texes[2] = {tex, utex};
    gl.DeleteTextures(2, texes);
    gl.DeleteBuffers(1, &buf);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// glTexSubImage2D with uncompressed texels into an image of a specific ETC2/EAC format stores
// them compressed in that format. The format is lossy, so the rewritten block reads back near
// the texels given (1-bit alpha exactly); the block beside it keeps its bytes and texels; the
// blocks glGetCompressedTexImage returns, uploaded again, decode to the same texels. A region
// off the 4x4 grid is GL_INVALID_OPERATION. ES 3.0 takes no uncompressed data into a
// compressed image: GL_INVALID_OPERATION there.
E2E_CASE(tex_sub_image_into_etc2_stores_compressed_blocks) {
    enum class data { colour, alpha8, punch, unorm, snorm };
    const struct row_t {
        GLenum internal, format, type;
        int channels, block_bytes;
        data kind;
    } rows[] = {
        {GL_COMPRESSED_RGB8_ETC2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 8, data::colour},
        {GL_COMPRESSED_SRGB8_ETC2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 8, data::colour},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, GL_RGBA, GL_UNSIGNED_BYTE, 4, 16, data::alpha8},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_RGBA, GL_UNSIGNED_BYTE, 4, 16, data::alpha8},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 8, data::punch},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 8, data::punch},
        {GL_COMPRESSED_R11_EAC, GL_RED, GL_UNSIGNED_BYTE, 1, 8, data::unorm},
        {GL_COMPRESSED_RG11_EAC, GL_RG, GL_UNSIGNED_BYTE, 2, 16, data::unorm},
        {GL_COMPRESSED_SIGNED_R11_EAC, GL_RED, GL_BYTE, 1, 8, data::snorm},
        {GL_COMPRESSED_SIGNED_RG11_EAC, GL_RG, GL_BYTE, 2, 16, data::snorm},
    };
    // Smooth texels of the rewritten block, as signed values of the row's type.
    const auto texel = [](const row_t &row, int x, int y, int ch) {
        switch (row.kind) {
        case data::unorm: return ch == 0 ? 100 + 4 * x + 2 * y : 30 + 3 * x + 3 * y;
        case data::snorm: return ch == 0 ? -50 + 8 * x + 3 * y : 20 - 5 * x - 2 * y;
        default: break;
        }
        // A block with a transparent texel has only the differential mode's two colours per
        // half: its gradient is gentler.
        const int slope = row.kind == data::punch ? 1 : 4;
        if (ch == 0) return 40 + 5 * slope * x;
        if (ch == 1) return 200 - 3 * slope * y;
        if (ch == 2) return 90 + (6 * x + 6 * y) * slope / 4;
        if (row.kind == data::alpha8) return 60 + 10 * x + 5 * y;
        if (row.kind == data::punch) return x == 3 && y == 3 ? 0 : 255;
        return 255;
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const bool es = k == e2e::kind::es30;
        if (!es && !e2e::has_extension(gl, "GL_ARB_ES3_compatibility")) continue;
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const row_t &row : rows) {
            // An 8x4 image of two blocks: the left one all ones bits, the right one zero.
            const size_t bytes = size_t(2 * row.block_bytes);
            std::vector<uint8_t> blocks(bytes, 0);
            std::fill(blocks.begin(), blocks.begin() + row.block_bytes, uint8_t(0xA5));
            GLuint tex[2] = {};
            gl.GenTextures(2, tex);
            gl.BindTexture(GL_TEXTURE_2D, tex[0]);
            gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, row.internal, 8, 4, 0, GLsizei(bytes), blocks.data());
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.internal;
            uint8_t given[4 * 4 * 4];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int ch = 0; ch < row.channels; ++ch)
                        given[(y * 4 + x) * row.channels + ch] = uint8_t(texel(row, x, y, ch));
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, row.format, row.type, given);
            if (es) {
                E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << row.internal;
                gl.DeleteTextures(2, tex);
                continue;
            }
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.internal;
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 2, 0, 2, 4, row.format, row.type, given);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << row.internal << " off the block grid";
            const size_t texels = size_t(8 * 4 * row.channels);
            std::vector<uint8_t> got(texels), again(texels), stored(bytes);
            gl.GetTexImage(GL_TEXTURE_2D, 0, row.format, row.type, got.data());
            gl.GetCompressedTexImage(GL_TEXTURE_2D, 0, stored.data());
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.internal;
            E2E_CHECK(std::equal(blocks.begin(), blocks.begin() + row.block_bytes, stored.begin()))
                << row.internal << ": the left block's bytes";
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int ch = 0; ch < row.channels; ++ch) {
                        const uint8_t raw = got[(y * 8 + 4 + x) * size_t(row.channels) + size_t(ch)];
                        const int value = row.type == GL_BYTE ? int(int8_t(raw)) : int(raw);
                        const int want = texel(row, x, y, ch);
                        // Transparent punch-through texels are (0, 0, 0, 0) whatever their colour.
                        const bool transparent = row.kind == data::punch && texel(row, x, y, 3) == 0;
                        if (row.kind == data::punch && ch == 3) {
                            E2E_CHECK_EQ(value, want) << row.internal << " alpha of texel " << x << ", " << y;
                        } else if (!transparent) {
                            E2E_CHECK(std::abs(value - want) <= 8)
                                << row.internal << " texel " << x << ", " << y << " channel " << ch << ": " << value
                                << " for " << want;
                        }
                    }
            gl.BindTexture(GL_TEXTURE_2D, tex[1]);
            gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, row.internal, 8, 4, 0, GLsizei(bytes), stored.data());
            gl.GetTexImage(GL_TEXTURE_2D, 0, row.format, row.type, again.data());
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.internal;
            E2E_CHECK(got == again) << row.internal << ": the stored blocks decode to the texels read";
            // The left block decodes as it did before the upload.
            std::vector<uint8_t> left(texels);
            gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, row.internal, 8, 4, 0, GLsizei(bytes), blocks.data());
            gl.GetTexImage(GL_TEXTURE_2D, 0, row.format, row.type, left.data());
            for (int y = 0; y < 4; ++y)
                E2E_CHECK(std::equal(left.begin() + y * 8 * row.channels, left.begin() + (y * 8 + 4) * row.channels,
                                     got.begin() + y * 8 * row.channels))
                    << row.internal << ": left block row " << y;
            gl.DeleteTextures(2, tex);
        }
    }
}

// glTexStorage2D and glTexImage2D with an ETC2/EAC internal format keep that format: the image
// reports it and is compressed, compressed sub-images of its block size go in (an 8x4 image,
// its right block given as individual-mode base (8, 4, 12), index 0: 8 * 17 + 2 = 138,
// 4 * 17 + 2 = 70, 12 * 17 + 2 = 206) and glGetCompressedTexImage returns them. ES 3.0 shows
// the texels through texelFetch.
E2E_CASE(etc2_storage_takes_compressed_sub_images) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const bool es = k == e2e::kind::es30;
        if (!es && !e2e::has_extension(gl, "GL_ARB_ES3_compatibility")) continue;
        const int base[3] = {8, 4, 12};
        uint8_t block[8];
        etc1_block(base, base, 0, block);
        GLuint tex[2] = {};
        gl.GenTextures(2, tex);
        gl.BindTexture(GL_TEXTURE_2D, tex[0]);
        gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_COMPRESSED_RGB8_ETC2, 8, 4);
        gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RGB8_ETC2, sizeof block, block);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        if (es) {
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            const std::string fs = glsl_head(k) +
                                   "uniform sampler2D t;\nout vec4 c;\n"
                                   "void main() { c = texelFetch(t, ivec2(gl_FragCoord.xy) % ivec2(8, 4), 0); }\n";
            const std::string vs = glsl_head(k) + "in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
            const GLuint prog =
                c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint pr) { gl.BindAttribLocation(pr, 0, "p"); });
            E2E_REQUIRE(prog != 0);
            draw_program(gl, prog);
            E2E_CHECK_PIXEL(c, 5, 2, 138, 70, 206, 255);
            gl.DeleteTextures(2, tex);
            continue;
        }
        const auto level_value = [&](GLenum name) {
            GLint v = 0;
            gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &v);
            return v;
        };
        E2E_CHECK_EQ(level_value(GL_TEXTURE_INTERNAL_FORMAT), GLint(GL_COMPRESSED_RGB8_ETC2));
        E2E_CHECK_EQ(level_value(GL_TEXTURE_COMPRESSED), GLint(GL_TRUE));
        E2E_CHECK_EQ(level_value(GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 16);
        uint8_t stored[16] = {}, texels[8 * 4 * 3] = {};
        gl.GetCompressedTexImage(GL_TEXTURE_2D, 0, stored);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        E2E_CHECK(std::equal(block, block + 8, stored + 8)) << "the right block as given";
        const uint8_t *t = texels + (2 * 8 + 5) * 3;
        E2E_CHECK(t[0] == 138 && t[1] == 70 && t[2] == 206) << int(t[0]) << " " << int(t[1]) << " " << int(t[2]);
        // An uncompressed upload into the format is encoded into it.
        const uint8_t black[4 * 4 * 4] = {};
        gl.BindTexture(GL_TEXTURE_2D, tex[1]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA8_ETC2_EAC, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        E2E_CHECK_EQ(level_value(GL_TEXTURE_INTERNAL_FORMAT), GLint(GL_COMPRESSED_RGBA8_ETC2_EAC));
        E2E_CHECK_EQ(level_value(GL_TEXTURE_COMPRESSED), GLint(GL_TRUE));
        gl.DeleteTextures(2, tex);
    }
}
