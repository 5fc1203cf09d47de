// 2D textures of four 8-bit channels sampled without mipmaps take a direct path over the
// stored bytes; the same texels stored as floats take the general filters. Every state the
// direct path serves must give the same frame as the float texture, and the texels the
// filtering rules give.
#include <math.h>

#include <algorithm>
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

// The texel coordinate i of a wrap mode on a size n.
int wrapped(int i, int n, GLenum wrap) { return wrap == GL_REPEAT ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); }

// The frame the rules give: the quad's coordinates are affine in window space (w is 1), so at
// the centre of pixel (x, y), s = -0.7 + 2.55 (x + 1/2) / W and t = -0.45 + 2.05 (y + 1/2) / W;
// GL_NEAREST takes texel floor(s * w), GL_LINEAR weighs the four around (s * w - 1/2); the
// magnification and minification filters are the same. Nearest pixels whose coordinate lies
// within 1/100 texel of a texel's edge are left out.
void check_filtered(const std::vector<uint8_t> &got, int tw, int th, GLenum filter, GLenum wrap, int tolerance) {
    int compared = 0, reported = 0;
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const double u = (-0.7 + 2.55 * (x + 0.5) / W) * tw, v = (-0.45 + 2.05 * (y + 0.5) / W) * th;
            double want[4] = {};
            if (filter == GL_NEAREST) {
                const double fu = u - floor(u), fv = v - floor(v);
                if (fu < 0.01 || fu > 0.99 || fv < 0.01 || fv > 0.99) continue;
                const int i = wrapped(int(floor(u)), tw, wrap), j = wrapped(int(floor(v)), th, wrap);
                for (int k = 0; k < 4; ++k) want[k] = texel(i, j, k);
            } else {
                const int i0 = int(floor(u - 0.5)), j0 = int(floor(v - 0.5));
                const double a = u - 0.5 - i0, b = v - 0.5 - j0;
                for (int k = 0; k < 4; ++k)
                    for (int dj = 0; dj < 2; ++dj)
                        for (int di = 0; di < 2; ++di)
                            want[k] += (di ? a : 1 - a) * (dj ? b : 1 - b) *
                                       texel(wrapped(i0 + di, tw, wrap), wrapped(j0 + dj, th, wrap), k);
            }
            ++compared;
            const uint8_t *g = &got[(size_t(y) * W + x) * 4];
            bool bad = false;
            for (int k = 0; k < 4; ++k) bad |= fabs(g[k] - want[k]) > tolerance + 0.5;
            if (bad && reported++ < 4) {
                E2E_CHECK(false) << tw << "x" << th << " filter " << filter << " wrap " << wrap << ": pixel (" << x
                                 << ", " << y << ") is " << +g[0] << " " << +g[1] << " " << +g[2] << " " << +g[3]
                                 << ", the rules give " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
            }
        }
    E2E_CHECK(compared > W * W / 2);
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
                // The precision of the linear weights is the implementation's: one step.
                check_filtered(want, size.w, size.h, filter, wrap, filter == GL_NEAREST ? 0 : 1);
                E2E_CHECK(from_rgba == want) << size.w << "x" << size.h << " filter " << filter << " wrap " << wrap;
                E2E_CHECK(from_bgra == want) << size.w << "x" << size.h << " filter " << filter << " wrap " << wrap << " BGRA";
            }
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
