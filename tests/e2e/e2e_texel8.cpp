// 2D textures of four 8-bit channels sampled without mipmaps take a direct path over the
// stored bytes; the same texels stored as floats take the general filters. Every state the
// direct path serves must give the same frame as the float texture.
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 48;

uint8_t texel(int x, int y, int c) { return uint8_t((x * 53 + y * 97 + c * 71) % 251); }

// Draws one textured quad whose coordinates run past the image on every side and reads it.
std::vector<uint8_t> draw(const e2e::context &c, GLenum internal, GLenum format, GLenum type, const void *data, int tw,
                          int th, GLenum filter, GLenum wrap) {
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, internal, tw, th, 0, format, type, data);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(-0.7f, -0.45f), gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1.85f, -0.45f), gl.Vertex2f(1, -1);
    gl.TexCoord2f(1.85f, 1.6f), gl.Vertex2f(1, 1);
    gl.TexCoord2f(-0.7f, 1.6f), gl.Vertex2f(-1, 1);
    gl.End();
    std::vector<uint8_t> frame(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    gl.DeleteTextures(1, &tex);
    return frame;
}

}  // namespace

E2E_CASE(texel8_direct_path_matches_float_texels) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const struct {
        int w, h;
    } sizes[] = {{8, 8}, {6, 10}, {64, 32}};
    for (const auto &size : sizes) {
        std::vector<uint8_t> rgba(size.w * size.h * 4), bgra(rgba.size());
        std::vector<float> floats(rgba.size());
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                for (int k = 0; k < 4; ++k) {
                    const int i = (y * size.w + x) * 4;
                    rgba[i + k] = texel(x, y, k);
                    bgra[i + (k == 3 ? 3 : 2 - k)] = texel(x, y, k);
                    floats[i + k] = float(texel(x, y, k)) * (1.0f / 255.0f);  // the float nearest b / 255
                }
        for (GLenum filter : {GL_NEAREST, GL_LINEAR})
            for (GLenum wrap : {GL_REPEAT, GL_CLAMP_TO_EDGE}) {
                const std::vector<uint8_t> want =
                    draw(c, GL_RGBA32F, GL_RGBA, GL_FLOAT, floats.data(), size.w, size.h, filter, wrap);
                const std::vector<uint8_t> from_rgba =
                    draw(c, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data(), size.w, size.h, filter, wrap);
                const std::vector<uint8_t> from_bgra =
                    draw(c, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data(), size.w, size.h, filter, wrap);
                E2E_CHECK(from_rgba == want) << size.w << "x" << size.h << " filter " << filter << " wrap " << wrap;
                E2E_CHECK(from_bgra == want) << size.w << "x" << size.h << " filter " << filter << " wrap " << wrap << " BGRA";
            }
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
