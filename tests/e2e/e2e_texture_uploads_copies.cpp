// Texture images made other ways than glTexImage: copies from the framebuffer
// (glCopyTexImage*), compressed uploads of the families each context offers, generated
// mipmaps, copies between images (glCopyImageSubData), 3-D, buffer and rectangle textures, and
// the anisotropy setting. Expected texels follow the GL rules: the copied rectangle, the
// decoded blocks, the box filter of the level above.
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int SIDE = 16;

bool has_extension(const e2e::gl_api &gl, const char *name) {
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char *e = reinterpret_cast<const char *>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e != nullptr && strcmp(e, name) == 0) return true;
    }
    return false;
}

// ES 1.1 has no glGetStringi: its extensions are one string.
bool es11_has_extension(const e2e::gl_api &gl, const char *name) {
    const char *all = reinterpret_cast<const char *>(gl.GetString(GL_EXTENSIONS));
    if (all == nullptr) return false;
    const size_t n = strlen(name);
    for (const char *p = strstr(all, name); p != nullptr; p = strstr(p + 1, name))
        if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Clears the window to black, then the rectangle (x, y, w, h) to the colour with the scissor.
void clear_rect(const e2e::gl_api &gl, int x, int y, int w, int h, float r, float g, float b, float a) {
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x, y, w, h);
    gl.ClearColor(r, g, b, a);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
}

// The RGBA8 texels of a 2-D texture level, read through a framebuffer object (every context
// kind with framebuffer objects can do this; glGetTexImage is desktop only).
std::vector<uint8_t> read_level(const e2e::gl_api &gl, GLuint tex, GLint level, int w, int h,
                                GLenum target = GL_TEXTURE_2D, GLint layer = -1) {
    GLint previous = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (layer >= 0)
        gl.FramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex, level, layer);
    else
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, tex, level);
    std::vector<uint8_t> out(static_cast<size_t>(w * h * 4), 0xEE);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl.DeleteFramebuffers(1, &fbo);
    return out;
}

// A full-viewport quad drawn with the program; the corners go to attribute 0.
void draw_quad(const e2e::gl_api &gl, GLuint program) {
    const float quad[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.UseProgram(program);
    gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    gl.UseProgram(0);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
}

std::string head(e2e::kind k) {
    return k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                : "#version 330 core\n";
}
std::string pass_vs(e2e::kind k) {
    return head(k) + "layout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
}

}  // namespace

// glCopyTexImage2D and glCopyTexSubImage2D take the framebuffer rectangle whose lower left
// corner is (x, y), texel (0, 0) from that corner; a luminance copy keeps red.
E2E_CASE(copy_tex_image_takes_the_framebuffer_rectangle) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // A red square at (4, 4) to (7, 7) and a green one at (8, 4) to (11, 7).
        clear_rect(gl, 4, 4, 4, 4, 1, 0, 0, 1);
        clear_rect(gl, 8, 4, 4, 4, 0, 1, 0, 1);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // 8x4 from (2, 3): columns 0-1 black, 2-5 red, 6-7 green in rows 1-3; row 0 black.
        gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 3, 8, 4, 0);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        std::vector<uint8_t> t = read_level(gl, tex, 0, 8, 4);
        auto texel = [&](int x, int y) { return &t[static_cast<size_t>((y * 8 + x) * 4)]; };
        const struct {
            int x, y;
            uint8_t rgb[3];
        } expect[] = {{0, 1, {0, 0, 0}}, {1, 3, {0, 0, 0}}, {2, 1, {255, 0, 0}}, {5, 3, {255, 0, 0}},
                      {6, 1, {0, 255, 0}}, {7, 3, {0, 255, 0}}, {3, 0, {0, 0, 0}}};
        for (const auto &e : expect)
            E2E_CHECK(texel(e.x, e.y)[0] == e.rgb[0] && texel(e.x, e.y)[1] == e.rgb[1] && texel(e.x, e.y)[2] == e.rgb[2])
                << e2e::kind_name(k) << " texel (" << e.x << ", " << e.y << ") is " << +texel(e.x, e.y)[0] << ","
                << +texel(e.x, e.y)[1] << "," << +texel(e.x, e.y)[2];
        // A sub-image copy of the green square's corner into texel (0, 0).
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 10, 6, 2, 2);
        t = read_level(gl, tex, 0, 8, 4);
        E2E_CHECK(texel(0, 0)[1] == 255 && texel(1, 1)[1] == 255 && texel(0, 0)[0] == 0) << e2e::kind_name(k);
        E2E_CHECK(texel(2, 1)[0] == 255) << "outside the sub-rectangle the texels stay";
        // Errors: a negative size, a border in the core and ES contexts, a sub-rectangle past the
        // image.
        gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, -1, 4, 0);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 6, 0, 0, 0, 4, 4);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        if (k != e2e::kind::legacy30) {
            gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 4, 4, 1);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        }
        if (k == e2e::kind::legacy30) {
            // Luminance from red; a 1-D copy of one row.
            gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 4, 4, 8, 1, 0);
            GLubyte lum[8] = {};
            gl.GetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum);
            const GLubyte want_lum[8] = {255, 255, 255, 255, 0, 0, 0, 0};
            E2E_CHECK(memcmp(lum, want_lum, 8) == 0) << "luminance " << +lum[0] << " " << +lum[4];
            GLuint tex1d = 0;
            gl.GenTextures(1, &tex1d);
            gl.BindTexture(GL_TEXTURE_1D, tex1d);
            gl.CopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGB8, 6, 5, 4, 0);
            GLubyte row[12] = {};
            gl.GetTexImage(GL_TEXTURE_1D, 0, GL_RGB, GL_UNSIGNED_BYTE, row);
            const GLubyte want_row[12] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0};
            E2E_CHECK(memcmp(row, want_row, 12) == 0);
            gl.DeleteTextures(1, &tex1d);
        }
        if (k == e2e::kind::es30) {
            // ES: the internal format cannot add components the framebuffer lacks; the window
            // has alpha, so GL_RGBA is fine and a float format is not.
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 0, 0, 4, 4, 0);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

namespace {

// One ETC1 block (also ETC2 RGB8) in individual mode: both halves the 4-bit colour (r, g, b),
// codeword 0 (modifiers 2, 8, -2, -8) and every pixel index 0, which adds 2 to each channel
// of the expanded colour (x * 17).
void etc_block(uint8_t out[8], uint8_t r, uint8_t g, uint8_t b) {
    out[0] = static_cast<uint8_t>(r << 4 | r);
    out[1] = static_cast<uint8_t>(g << 4 | g);
    out[2] = static_cast<uint8_t>(b << 4 | b);
    out[3] = 0;  // codewords 0, individual mode, no flip
    out[4] = out[5] = out[6] = out[7] = 0;
}

// One RGTC1 block: red0 > red1, every texel index 0 but texel (1, 0) at index 1.
void rgtc1_block(uint8_t out[8], uint8_t red0, uint8_t red1) {
    memset(out, 0, 8);
    out[0] = red0;
    out[1] = red1;
    out[2] = 1 << 3;  // the 3-bit index of texel 1 (the second of row 0)
}

}  // namespace

// Compressed images of the families a context offers: a whole-image upload and a one-block
// sub-upload decode to the texels the block formats define; desktop contexts read the blocks
// back unchanged; a size that does not match the format's block bytes is refused.
E2E_CASE(compressed_images_decode_as_their_formats_define) {
    // ETC2 RGB8: required in ES 3.0.
    {
        e2e::context c({.kind = e2e::kind::es30, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLint n = 0;
        gl.GetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &n);
        std::vector<GLint> formats(static_cast<size_t>(n));
        gl.GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        bool etc2 = false;
        for (GLint f : formats) etc2 |= f == GL_COMPRESSED_RGB8_ETC2;
        E2E_CHECK(etc2) << "ES 3.0 lists GL_COMPRESSED_RGB8_ETC2";
        // An 8x4 image of two blocks: (8, 4, 12) and (1, 15, 0).
        uint8_t blocks[16];
        etc_block(blocks, 8, 4, 12);
        etc_block(blocks + 8, 1, 15, 0);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 8, 4, 0, sizeof blocks, blocks);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const std::string fs = head(c.options().kind) +
                               "uniform sampler2D t;\nout vec4 c;\n"
                               "void main() { c = texelFetch(t, ivec2(gl_FragCoord.xy) % ivec2(8, 4), 0); }\n";
        const GLuint prog = c.program(pass_vs(c.options().kind).c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        draw_quad(gl, prog);
        // 8 * 17 + 2 = 138, 4 * 17 + 2 = 70, 12 * 17 + 2 = 206; 1 -> 19, 15 -> 257 clamps to 255,
        // 0 -> 2.
        E2E_CHECK_PIXEL(c, 1, 1, 138, 70, 206, 255);
        E2E_CHECK_PIXEL(c, 3, 2, 138, 70, 206, 255);
        E2E_CHECK_PIXEL(c, 5, 1, 19, 255, 2, 255);
        // Replace the second block.
        uint8_t one[8];
        etc_block(one, 0, 0, 15);
        gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RGB8_ETC2, sizeof one, one);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        draw_quad(gl, prog);
        E2E_CHECK_PIXEL(c, 6, 3, 2, 2, 255, 255);
        E2E_CHECK_PIXEL(c, 0, 0, 138, 70, 206, 255);
        gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RGB8_ETC2, 7, one);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 8, 4, 0, 15, blocks);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.DeleteTextures(1, &tex);
    }
    // RGTC1 on the desktop contexts (GL 3.0 has it), read back as blocks and as texels.
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        uint8_t block[8];
        rgtc1_block(block, 200, 100);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 0, sizeof block, block);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        GLint compressed = 0, size = 0;
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        E2E_CHECK_EQ(compressed, 1);
        E2E_CHECK_EQ(size, 8);
        uint8_t back[8] = {};
        gl.GetCompressedTexImage(GL_TEXTURE_2D, 0, back);
        E2E_CHECK(memcmp(back, block, 8) == 0) << e2e::kind_name(k);
        GLubyte red[16] = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, red);
        E2E_CHECK_EQ(+red[0], 200);
        E2E_CHECK_EQ(+red[1], 100);
        E2E_CHECK_EQ(+red[5], 200);
        // A sub-upload of the whole block with index 1 everywhere: every texel red1.
        uint8_t all1[8] = {200, 100, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};  // index 1 in every 3 bits
        gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RED_RGTC1, sizeof all1, all1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, red);
        for (int i = 0; i < 16; ++i) E2E_CHECK_EQ(+red[i], 100) << "texel " << i;
        // Three columns from x 1 end at the image's edge, but x 1 is not on a block boundary.
        gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 3, 4, GL_COMPRESSED_RED_RGTC1, sizeof all1, all1);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
    // ES 1.1: ETC1 where offered.
    {
        e2e::context c({.kind = e2e::kind::es11, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        if (es11_has_extension(gl, "GL_OES_compressed_ETC1_RGB8_texture")) {
            uint8_t block[8];
            etc_block(block, 8, 4, 12);
            GLuint tex = 0;
            gl.GenTextures(1, &tex);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 4, 4, 0, sizeof block, block);
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.Enable(GL_TEXTURE_2D);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            const GLfloat pos[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
            const GLfloat uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.VertexPointer(2, GL_FLOAT, 0, pos);
            gl.TexCoordPointer(2, GL_FLOAT, 0, uv);
            gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
            E2E_CHECK_PIXEL(c, 8, 8, 138, 70, 206, 255);
            // ETC1 images have no sub-image update.
            gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_ETC1_RGB8_OES, sizeof block, block);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
            gl.DeleteTextures(1, &tex);
        }
    }
}

// glGenerateMipmap fills every level below the base with the box filter of the level above,
// and GL_GENERATE_MIPMAP does it at each upload (3.0 compatibility and ES 1.1).
E2E_CASE(generated_mipmaps_average_the_level_above) {
    // A 4x4 level whose 2x2 blocks average exactly: block (0,0) holds 0, 40, 80, 120 (mean 60).
    std::vector<uint8_t> level0(4 * 4 * 4);
    const uint8_t block_values[2][2][4] = {{{0, 40, 80, 120}, {200, 200, 200, 200}},
                                           {{10, 30, 50, 70}, {255, 255, 255, 255}}};
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int i = 0; i < 4; ++i) {
                const int x = bx * 2 + (i & 1), y = by * 2 + (i >> 1);
                uint8_t *t = &level0[static_cast<size_t>((y * 4 + x) * 4)];
                t[0] = block_values[by][bx][i];
                t[1] = static_cast<uint8_t>(255 - block_values[by][bx][i]);
                t[2] = 0;
                t[3] = 255;
            }
    // Level 1: the block means; level 2: the mean of those.
    const uint8_t level1_red[4] = {60, 200, 40, 255};
    const int level2_red = (60 + 200 + 40 + 255 + 2) / 4;  // 138.75: round to nearest
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
        gl.GenerateMipmap(GL_TEXTURE_2D);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        std::vector<uint8_t> l1 = read_level(gl, tex, 1, 2, 2);
        for (int i = 0; i < 4; ++i) {
            E2E_CHECK_EQ(+l1[static_cast<size_t>(i * 4)], +level1_red[i]) << e2e::kind_name(k) << " level 1 texel " << i;
            E2E_CHECK_EQ(+l1[static_cast<size_t>(i * 4 + 1)], 255 - level1_red[i]) << e2e::kind_name(k);
        }
        std::vector<uint8_t> l2 = read_level(gl, tex, 2, 1, 1);
        E2E_CHECK(l2[0] == level2_red || l2[0] == level2_red - 1) << e2e::kind_name(k) << " level 2 is " << +l2[0];
        // The base level decides where generation starts.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
        gl.GenerateMipmap(GL_TEXTURE_2D);
        l1 = read_level(gl, tex, 1, 2, 2);
        E2E_CHECK_EQ(+l1[0], 60) << "the base level stays";
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        if (k == e2e::kind::legacy30) {
            GLubyte l1[16] = {};
            gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, l1);
            for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(+l1[i * 4], +level1_red[i]) << "level 1 texel " << i;
            // A sub-image upload regenerates the levels below.
            const uint8_t white[4] = {255, 255, 255, 255};
            for (int i = 0; i < 4; ++i)
                gl.TexSubImage2D(GL_TEXTURE_2D, 0, i & 1, i >> 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
            gl.GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, l1);
            E2E_CHECK_EQ(+l1[0], 255);
        } else {
            // ES 1.1 reads a level by drawing it: minify the 4x4 texture onto 2x2 pixels with a
            // nearest-mipmap filter, which samples level 1.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            gl.Enable(GL_TEXTURE_2D);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            gl.Viewport(0, 0, 2, 2);
            const GLfloat pos[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
            const GLfloat uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gl.VertexPointer(2, GL_FLOAT, 0, pos);
            gl.TexCoordPointer(2, GL_FLOAT, 0, uv);
            gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
            E2E_CHECK_PIXEL(c, 0, 0, level1_red[0], 255 - level1_red[0], 0, 255);
            E2E_CHECK_PIXEL(c, 1, 0, level1_red[1], 255 - level1_red[1], 0, 255);
            E2E_CHECK_PIXEL(c, 1, 1, level1_red[3], 255 - level1_red[3], 0, 255);
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// The anisotropy limit where offered: at least 2, a value below 1 refused, the value kept as
// set; magnified texels are what they are without anisotropy (it only changes minification).
E2E_CASE(anisotropy_setting_and_magnification) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        if (!has_extension(gl, "GL_EXT_texture_filter_anisotropic") && !has_extension(gl, "GL_ARB_texture_filter_anisotropic"))
            continue;
        GLfloat max_aniso = 0;
        gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_aniso);
        E2E_CHECK(max_aniso >= 2.0f) << e2e::kind_name(k);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        GLfloat value = 0;
        gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        E2E_CHECK_EQ(value, 1.0f);
        gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, max_aniso);
        gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        E2E_CHECK_EQ(value, max_aniso);
        // A 2x2 texture magnified over the 16x16 window with nearest filtering.
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.GenerateMipmap(GL_TEXTURE_2D);
        const std::string vs = k == e2e::kind::legacy30 ? "#version 130\nin vec2 p;\nout vec2 uv;\n"
                                                          "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n"
                                                        : head(k) + "layout(location = 0) in vec2 p;\nout vec2 uv;\n"
                                                                    "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs = k == e2e::kind::legacy30
                                   ? "#version 130\nin vec2 uv;\nuniform sampler2D t;\nvoid main() { gl_FragColor = texture(t, uv); }\n"
                                   : head(k) + "in vec2 uv;\nuniform sampler2D t;\nout vec4 c;\nvoid main() { c = texture(t, uv); }\n";
        const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) { gl.BindAttribLocation(p, 0, "p"); });
        E2E_REQUIRE(prog != 0);
        draw_quad(gl, prog);
        E2E_CHECK_PIXEL(c, 2, 2, 255, 0, 0, 255);
        E2E_CHECK_PIXEL(c, 13, 2, 0, 255, 0, 255);
        E2E_CHECK_PIXEL(c, 2, 13, 0, 0, 255, 255);
        E2E_CHECK_PIXEL(c, 13, 13, 255, 255, 255, 255);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// glCopyImageSubData where the core context offers it: a region moves between textures and a
// renderbuffer of one texel size, texel for texel; regions past an image and images of
// different texel sizes are refused.
E2E_CASE(copy_image_sub_data_moves_texels) {
    e2e::context c({.kind = e2e::kind::core33, .width = SIDE, .height = SIDE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    if (!has_extension(gl, "GL_ARB_copy_image")) return;
    std::vector<uint8_t> src(8 * 8 * 4);
    for (int i = 0; i < 64; ++i) {
        src[static_cast<size_t>(i * 4)] = static_cast<uint8_t>(i * 3);
        src[static_cast<size_t>(i * 4 + 1)] = static_cast<uint8_t>(i);
        src[static_cast<size_t>(i * 4 + 2)] = 7;
        src[static_cast<size_t>(i * 4 + 3)] = 255;
    }
    GLuint a = 0, b = 0, rb = 0, narrow = 0;
    gl.GenTextures(1, &a);
    gl.BindTexture(GL_TEXTURE_2D, a);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, src.data());
    gl.GenTextures(1, &b);
    gl.BindTexture(GL_TEXTURE_2D, b);
    const std::vector<uint8_t> zero(8 * 8 * 4, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    // Texels (2..4, 1..2) of a go to (5..7, 6..7) of b.
    gl.CopyImageSubData(a, GL_TEXTURE_2D, 0, 2, 1, 0, b, GL_TEXTURE_2D, 0, 5, 6, 0, 3, 2, 1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    std::vector<uint8_t> got = read_level(gl, b, 0, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 5 && y >= 6;
            const int from = (y - 6 + 1) * 8 + (x - 5 + 2);
            const uint8_t want = inside ? static_cast<uint8_t>(from * 3) : 0;
            E2E_CHECK_EQ(+got[static_cast<size_t>((y * 8 + x) * 4)], +want) << "texel " << x << ", " << y;
        }
    // Into a renderbuffer of RGBA8 and back out of it.
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    gl.CopyImageSubData(a, GL_TEXTURE_2D, 0, 0, 0, 0, rb, GL_RENDERBUFFER, 0, 0, 0, 0, 4, 4, 1);
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    uint8_t px[4] = {};
    gl.ReadPixels(3, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    E2E_CHECK_EQ(+px[0], (2 * 8 + 3) * 3);
    E2E_CHECK_EQ(+px[1], 2 * 8 + 3);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // A 32-bit float format has the texel size of RGBA8: the bits move unchanged.
    GLuint f = 0;
    gl.GenTextures(1, &f);
    gl.BindTexture(GL_TEXTURE_2D, f);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 8, 8, 0, GL_RED, GL_FLOAT, nullptr);
    gl.CopyImageSubData(a, GL_TEXTURE_2D, 0, 0, 0, 0, f, GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    std::vector<float> fl(64);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, fl.data());
    uint32_t bits = 0;
    memcpy(&bits, &fl[0], 4);
    E2E_CHECK_EQ(bits, 0xFF070000u) << "texel 0 of a is (0, 0, 7, 255)";
    // Errors.
    gl.GenTextures(1, &narrow);
    gl.BindTexture(GL_TEXTURE_2D, narrow);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RG8, 8, 8, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
    gl.CopyImageSubData(a, GL_TEXTURE_2D, 0, 0, 0, 0, narrow, GL_TEXTURE_2D, 0, 0, 0, 0, 2, 2, 1);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.CopyImageSubData(a, GL_TEXTURE_2D, 0, 6, 0, 0, b, GL_TEXTURE_2D, 0, 0, 0, 0, 3, 1, 1);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.CopyImageSubData(a, GL_TEXTURE_2D, 1, 0, 0, 0, b, GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1);  // level 1 absent
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.CopyImageSubData(a + b + f + 50, GL_TEXTURE_2D, 0, 0, 0, 0, b, GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, 1);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &rb);
    const GLuint texes[4] = {a, b, f, narrow};
    gl.DeleteTextures(4, texes);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A 3-D texture: slices uploaded whole and in part, copied into from the framebuffer, sampled
// at slice centres with nearest filtering, and the r wrap mode.
E2E_CASE(three_dimensional_textures_by_slice) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        // 2x2x4: slice z has red 60 * z + 10, green the texel's index in the slice.
        std::vector<uint8_t> texels;
        for (int z = 0; z < 4; ++z)
            for (int i = 0; i < 4; ++i) texels.insert(texels.end(), {uint8_t(60 * z + 10), uint8_t(i * 50), 0, 255});
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_3D, tex);
        gl.TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 2, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Slice 2 gets blue 99 in texel (1, 0) from a sub-image.
        const uint8_t one[4] = {1, 2, 99, 255};
        gl.TexSubImage3D(GL_TEXTURE_3D, 0, 1, 0, 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, one);
        // Slice 3's texel (0, 1) from the framebuffer, cleared to (30, 40, 50).
        gl.ClearColor(30 / 255.0f, 40 / 255.0f, 50 / 255.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.CopyTexSubImage3D(GL_TEXTURE_3D, 0, 0, 1, 3, 0, 0, 1, 1);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const std::string fs = head(k) +
                               "uniform highp sampler3D t;\nuniform float r;\nout vec4 c;\n"
                               "void main() { c = texture(t, vec3(gl_FragCoord.x < 8.0 ? 0.25 : 0.75,\n"
                               "                                  gl_FragCoord.y < 8.0 ? 0.25 : 0.75, r)); }\n";
        const GLuint prog = c.program(pass_vs(k).c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        const GLint r_loc = gl.GetUniformLocation(prog, "r");
        struct slice_case {
            float r;
            GLenum wrap;
            int x, y;
            uint8_t expected[3];
        };
        const slice_case cases[] = {
            {0.125f, GL_REPEAT, 3, 3, {10, 0, 0}},          // slice 0, texel (0, 0)
            {0.375f, GL_REPEAT, 12, 3, {70, 50, 0}},        // slice 1, texel (1, 0)
            {0.625f, GL_REPEAT, 12, 3, {1, 2, 99}},         // slice 2, the sub-image texel
            {0.625f, GL_REPEAT, 3, 12, {130, 100, 0}},      // slice 2, texel (0, 1)
            {0.875f, GL_REPEAT, 3, 12, {30, 40, 50}},       // slice 3, the copied texel
            {1.125f, GL_REPEAT, 3, 3, {10, 0, 0}},          // r wraps to slice 0
            {1.125f, GL_CLAMP_TO_EDGE, 3, 3, {190, 0, 0}},  // r clamps to slice 3
            {-0.125f, GL_MIRRORED_REPEAT, 3, 3, {10, 0, 0}},
        };
        for (const slice_case &sc : cases) {
            gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, static_cast<GLint>(sc.wrap));
            gl.UseProgram(prog);
            gl.Uniform1f(r_loc, sc.r);
            draw_quad(gl, prog);
            E2E_CHECK_PIXEL(c, sc.x, sc.y, sc.expected[0], sc.expected[1], sc.expected[2], 255)
                << e2e::kind_name(k) << " r " << sc.r;
        }
        // A layer of the 3-D texture as a colour attachment reads back its slice.
        std::vector<uint8_t> slice1 = read_level(gl, tex, 0, 2, 2, GL_TEXTURE_3D, 1);
        E2E_CHECK_EQ(+slice1[0], 70);
        E2E_CHECK_EQ(+slice1[13], 150);
        gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 3, 1, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());  // past depth
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.DeleteTextures(1, &tex);
    }
}

// Buffer textures on the core context: texelFetch reads the buffer's words in the view's
// format, a sub-data update is seen at the next draw, and glTexBuffer refuses formats it does not
// take.
E2E_CASE(buffer_textures_fetch_the_buffer) {
    e2e::context c({.kind = e2e::kind::core33, .width = SIDE, .height = SIDE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float values[8] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.375f, 0.625f};
    GLuint buf = 0, tex = 0;
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_TEXTURE_BUFFER, buf);
    gl.BufferData(GL_TEXTURE_BUFFER, sizeof values, values, GL_DYNAMIC_DRAW);
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_BUFFER, tex);
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_R32F, buf);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    const std::string fs = head(e2e::kind::core33) +
                           "uniform samplerBuffer t;\nout vec4 c;\n"
                           "void main() { int i = int(gl_FragCoord.x) / 2; c = vec4(texelFetch(t, i).r, float(textureSize(t)) / 255.0, 0.0, 1.0); }\n";
    const GLuint prog = c.program(pass_vs(e2e::kind::core33).c_str(), fs.c_str());
    E2E_REQUIRE(prog != 0);
    draw_quad(gl, prog);
    const uint8_t want[8] = {0, 64, 128, 191, 255, 32, 96, 159};
    for (int i = 0; i < 8; ++i) E2E_CHECK_PIXEL_NEAR(c, i * 2, 5, want[i], 8, 0, 255, 1) << "element " << i;
    const float two[2] = {1.0f, 1.0f};
    gl.BufferSubData(GL_TEXTURE_BUFFER, 2 * sizeof(float), sizeof two, two);
    draw_quad(gl, prog);
    E2E_CHECK_PIXEL(c, 4, 5, 255, 8, 0, 255);
    E2E_CHECK_PIXEL(c, 6, 5, 255, 8, 0, 255);
    E2E_CHECK_PIXEL(c, 0, 5, 0, 8, 0, 255);
    // RGBA8 view of the same bytes: element 1 is the float 0.25 = 0x3E800000.
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, buf);
    const std::string fs8 = head(e2e::kind::core33) +
                            "uniform samplerBuffer t;\nout vec4 c;\nvoid main() { c = texelFetch(t, 1); }\n";
    const GLuint prog8 = c.program(pass_vs(e2e::kind::core33).c_str(), fs8.c_str());
    E2E_REQUIRE(prog8 != 0);
    draw_quad(gl, prog8);
    E2E_CHECK_PIXEL(c, 8, 8, 0x00, 0x00, 0x80, 0x3E);
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_RGB8, buf);  // three-component 8-bit formats are not buffer formats
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_R32F, buf + 40);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.DeleteTextures(1, &tex);
    gl.DeleteBuffers(1, &buf);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Rectangle textures: unnormalized coordinates in the shader and in fixed function, no
// mipmap filters and no repeat wrap.
E2E_CASE(rectangle_textures_take_texel_coordinates) {
    std::vector<uint8_t> texels(5 * 3 * 4);
    for (int i = 0; i < 15; ++i) {
        texels[static_cast<size_t>(i * 4)] = static_cast<uint8_t>(i * 17);
        texels[static_cast<size_t>(i * 4 + 3)] = 255;
    }
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_RECTANGLE, tex);
        gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        GLint min_filter = 0;
        gl.GetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, &min_filter);
        E2E_CHECK_EQ(min_filter, GL_LINEAR) << "a rectangle texture starts with linear minification";
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_REPEAT);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        gl.TexImage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Texel (s, t) = (3.5, 1.5) is texel 1 * 5 + 3 = 8: red 136; clamped past the edge the
        // last column: (9.0, 2.5) is texel 14: red 238.
        const std::string fs =
            k == e2e::kind::legacy30
                ? "#version 130\n#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect t;\n"
                  "void main() { gl_FragColor = gl_FragCoord.x < 8.0 ? texture2DRect(t, vec2(3.5, 1.5))\n"
                  "                                                  : texture2DRect(t, vec2(9.0, 2.5)); }\n"
                : head(k) + "uniform sampler2DRect t;\nout vec4 c;\n"
                            "void main() { c = gl_FragCoord.x < 8.0 ? texture(t, vec2(3.5, 1.5)) : texture(t, vec2(9.0, 2.5)); }\n";
        const std::string vs = k == e2e::kind::legacy30 ? "#version 130\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n"
                                                        : pass_vs(k);
        const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) { gl.BindAttribLocation(p, 0, "p"); });
        E2E_REQUIRE(prog != 0);
        draw_quad(gl, prog);
        E2E_CHECK_PIXEL(c, 3, 3, 136, 0, 0, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 12, 3, 238, 0, 0, 255) << e2e::kind_name(k);
        if (k == e2e::kind::legacy30) {
            // Fixed function: texture coordinates in texels.
            gl.Enable(GL_TEXTURE_RECTANGLE);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            gl.Begin(GL_QUADS);
            gl.TexCoord2f(2.5f, 0.5f);
            gl.Vertex2f(-1, -1);
            gl.Vertex2f(1, -1);
            gl.Vertex2f(1, 1);
            gl.Vertex2f(-1, 1);
            gl.End();
            E2E_CHECK_PIXEL(c, 8, 8, 34, 0, 0, 255);
            gl.Disable(GL_TEXTURE_RECTANGLE);
        }
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
