// Fixed-function texturing on the compatibility and ES 1.1 contexts: wrap modes, the
// magnification filters, mipmap level choice by footprint and level range, and the texture
// environment modes. Expected texels follow the GL sampling rules for each pixel centre.
#include <math.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 8;

// A textured quad over the whole 8 x 8 window with s from s0 to s1 and t from t0 to t1.
void textured_quad(const e2e::context &c, float s0, float s1, float t0, float t1) {
    const e2e::gl_api &gl = c.gl;
    const float v[4][4] = {{-1, -1, s0, t0}, {1, -1, s1, t0}, {1, 1, s1, t1}, {-1, 1, s0, t1}};
    if (c.options().kind == e2e::kind::es11) {
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.VertexPointer(2, GL_FLOAT, 16, &v[0][0]);
        gl.TexCoordPointer(2, GL_FLOAT, 16, &v[0][2]);
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        return;
    }
    gl.Begin(GL_QUADS);
    for (const auto &p : v) {
        gl.TexCoord2f(p[2], p[3]);
        gl.Vertex2f(p[0], p[1]);
    }
    gl.End();
}

GLuint make_texture(const e2e::gl_api &gl, int w, int h, const std::vector<uint8_t> &rgba) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

// The row's colours as letters: R, G, B for pure colours, ? for anything else.
std::string row_letters(const e2e::context &c, int y) {
    uint8_t px[W * 4];
    c.gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    c.gl.ReadPixels(0, y, W, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    std::string s;
    for (int i = 0; i < W; ++i) {
        const uint8_t *p = px + i * 4;
        s += p[0] == 255 && p[1] == 0 && p[2] == 0   ? 'R'
             : p[0] == 0 && p[1] == 255 && p[2] == 0 ? 'G'
             : p[0] == 0 && p[1] == 0 && p[2] == 255 ? 'B'
                                                     : '?';
    }
    return s;
}

}  // namespace

// A 2 x 1 texture (red, green) drawn with s from -1 to 3: each pixel centre's texel per wrap mode.
E2E_CASE(wrap_modes) {
    struct wrap_case {
        GLenum wrap;
        const char *row;
        bool es11;
    };
    const wrap_case cases[] = {
        {GL_REPEAT, "RGRGRGRG", true},
        {GL_CLAMP_TO_EDGE, "RRRGGGGG", true},
        {GL_MIRRORED_REPEAT, "GRRGGRRG", false},
        {GL_CLAMP_TO_BORDER, "BBRGBBBB", false},
        {GL_CLAMP, "RRRGGGGG", false},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        make_texture(gl, 2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
        gl.Enable(GL_TEXTURE_2D);
        if (k != e2e::kind::es11) {
            const float border[4] = {0, 0, 1, 1};
            gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        }
        for (const wrap_case &w : cases) {
            if (k == e2e::kind::es11 && !w.es11) continue;
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w.wrap);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            textured_quad(c, -1, 3, 0, 1);
            E2E_CHECK_EQ(row_letters(c, 3), std::string(w.row)) << e2e::kind_name(k) << " wrap " << e2e::hex(w.wrap);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Linear magnification of the same texture over s in [0, 1]: the weights of the two texels at
// each pixel centre, clamped at the edges.
E2E_CASE(linear_magnification) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        make_texture(gl, 2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.Enable(GL_TEXTURE_2D);
        textured_quad(c, 0, 1, 0, 1);
        for (int x = 0; x < W; ++x) {
            const double u = (x + 0.5) / W * 2 - 0.5;
            const double g = u < 0 ? 0 : u > 1 ? 1 : u;
            const int gi = static_cast<int>(lround(g * 255)), ri = 255 - gi;
            E2E_CHECK_PIXEL_NEAR(c, x, 3, ri, gi, 0, 255, 2) << e2e::kind_name(k) << " x " << x;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// A 32 x 32 texture whose levels have one colour each, drawn over 8 x 8 pixels with a chosen
// footprint: NEAREST_MIPMAP_NEAREST takes the level nearest the footprint's log2, the level
// range limits it.
E2E_CASE(mipmap_level_choice) {
    const uint8_t level_colors[6][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                        {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    struct lod_case {
        float lambda;
        int base, max;  // level range
        int level;      // the level sampled
    };
    const lod_case cases[] = {
        {0.0f, 0, 1000, 0}, {1.0f, 0, 1000, 1}, {1.4f, 0, 1000, 1}, {1.6f, 0, 1000, 2},
        {3.0f, 0, 1000, 3}, {3.0f, 0, 2, 2},    {0.0f, 3, 1000, 3}, {-1.0f, 0, 1000, 0},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        for (int level = 0; level < 6; ++level) {
            const int size = 32 >> level;
            std::vector<uint8_t> texels;
            for (int i = 0; i < size * size; ++i) texels.insert(texels.end(), level_colors[level], level_colors[level] + 4);
            gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.Enable(GL_TEXTURE_2D);
        for (const lod_case &l : cases) {
            const bool ranged = l.base != 0 || l.max != 1000;
            if (ranged && k == e2e::kind::es11) continue;  // no level range in ES 1.1
            if (k != e2e::kind::es11) {
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, l.base);
                gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, l.max);
            }
            // Footprint 2^lambda texels per pixel: s and t span 8 * 2^lambda / 32.
            const float span = 8.0f * powf(2.0f, l.lambda) / 32.0f;
            gl.Clear(GL_COLOR_BUFFER_BIT);
            textured_quad(c, 0, span, 0, span);
            const uint8_t *want = level_colors[l.level];
            E2E_CHECK_PIXEL(c, 1, 1, want[0], want[1], want[2], 255)
                << e2e::kind_name(k) << " lambda " << l.lambda << " levels " << l.base << ".." << l.max;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// The texture environment modes on an RGBA texel and a vertex colour.
E2E_CASE(texture_environment_modes) {
    const float texel_f[4] = {204 / 255.0f, 102 / 255.0f, 51 / 255.0f, 128 / 255.0f};
    const float vert[4] = {0.5f, 0.5f, 1.0f, 0.5f};
    const float env[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    struct env_case {
        GLenum mode;
        float rgba[4];
    };
    const float at = texel_f[3];
    const env_case cases[] = {
        {GL_MODULATE, {vert[0] * texel_f[0], vert[1] * texel_f[1], vert[2] * texel_f[2], vert[3] * at}},
        {GL_REPLACE, {texel_f[0], texel_f[1], texel_f[2], at}},
        {GL_DECAL,
         {vert[0] * (1 - at) + texel_f[0] * at, vert[1] * (1 - at) + texel_f[1] * at, vert[2] * (1 - at) + texel_f[2] * at,
          vert[3]}},
        {GL_BLEND,
         {vert[0] * (1 - texel_f[0]) + env[0] * texel_f[0], vert[1] * (1 - texel_f[1]) + env[1] * texel_f[1],
          vert[2] * (1 - texel_f[2]) + env[2] * texel_f[2], vert[3] * at}},
        {GL_ADD,
         {fminf(1, vert[0] + texel_f[0]), fminf(1, vert[1] + texel_f[1]), fminf(1, vert[2] + texel_f[2]), vert[3] * at}},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        make_texture(gl, 1, 1, {204, 102, 51, 128});
        gl.Enable(GL_TEXTURE_2D);
        gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
        for (const env_case &e : cases) {
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, e.mode);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Color4f(vert[0], vert[1], vert[2], vert[3]);
            textured_quad(c, 0, 1, 0, 1);
            E2E_CHECK_PIXEL_NEAR(c, 4, 4, static_cast<int>(lroundf(e.rgba[0] * 255)),
                                 static_cast<int>(lroundf(e.rgba[1] * 255)), static_cast<int>(lroundf(e.rgba[2] * 255)),
                                 static_cast<int>(lroundf(e.rgba[3] * 255)), 2)
                << e2e::kind_name(k) << " mode " << e2e::hex(e.mode);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}
