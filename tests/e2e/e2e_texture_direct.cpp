// Textures of four 8-bit unorm channels (RGBA8, and GL_RGB8 stored with an X channel) are read
// from their stored bytes for every wrap mode, size, filter and mip filter, on 2D, 2D array and
// cube map targets. Each frame is checked against the texels the GL sampling rules give, and
// against the same texels stored as floats (the general filters), which must give the same frame.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 40;
constexpr float BORDER[4] = {0.25f, 0.5f, 0.75f, 0.125f};

uint8_t texel(int x, int y, int layer, int level, int c) {
    return uint8_t((x * 53 + y * 97 + c * 71 + level * 29 + layer * 131) % 251);
}

struct sampling {
    GLenum min, mag, wrap;
    int w, h;  // level 0
    bool rgb;  // GL_RGB8 (alpha reads 1)
};

int level_size(int size, int level) { return std::max(1, size >> level); }
int levels_of(const sampling &p) {
    int n = 1;
    while (level_size(p.w, n - 1) > 1 || level_size(p.h, n - 1) > 1) ++n;
    return n;
}

// The texel coordinate i after the wrap on a size n; -1 for the border.
int wrapped(int i, int n, GLenum wrap) {
    switch (wrap) {
    case GL_REPEAT: return ((i % n) + n) % n;
    case GL_CLAMP_TO_EDGE: return std::clamp(i, 0, n - 1);
    case GL_CLAMP_TO_BORDER: return i < 0 || i >= n ? -1 : i;
    default: {  // GL_MIRRORED_REPEAT
        const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    }
}

// A texel, or the border colour (x or y -1) as the texture's base format takes it: an RGB
// texture's alpha is 1 in either.
double value(const sampling &p, int x, int y, int layer, int level, int c) {
    if (c == 3 && p.rgb) return 255.0;
    return x < 0 || y < 0 ? BORDER[c] * 255.0 : texel(x, y, layer, level, c);
}

// One level's filtered value at (s, t); a nearest lookup's distance from a texel edge lowers
// *edge (pixels near edges are left out).
void filter_level(const sampling &p, double s, double t, int layer, int level, bool linear, double out[4], double *edge) {
    const int w = level_size(p.w, level), h = level_size(p.h, level);
    const double u = s * w, v = t * h;
    if (!linear) {
        *edge = std::min({*edge, u - floor(u), ceil(u) - u, v - floor(v), ceil(v) - v});
        const int i = wrapped(int(floor(u)), w, p.wrap), j = wrapped(int(floor(v)), h, p.wrap);
        for (int c = 0; c < 4; ++c) out[c] = value(p, i < 0 || j < 0 ? -1 : i, j, layer, level, c);
        return;
    }
    const int i0 = int(floor(u - 0.5)), j0 = int(floor(v - 0.5));
    const double a = u - 0.5 - i0, b = v - 0.5 - j0;
    for (int c = 0; c < 4; ++c) {
        out[c] = 0;
        for (int dj = 0; dj < 2; ++dj)
            for (int di = 0; di < 2; ++di) {
                const int i = wrapped(i0 + di, w, p.wrap), j = wrapped(j0 + dj, h, p.wrap);
                out[c] += (di ? a : 1 - a) * (dj ? b : 1 - b) * value(p, i < 0 || j < 0 ? -1 : i, j, layer, level, c);
            }
    }
}

// The sampled value at (s, t) with the level of detail lambda, by the GL rules.
void sample(const sampling &p, double s, double t, int layer, double lambda, double out[4], double *edge) {
    const bool mip = p.min != GL_NEAREST && p.min != GL_LINEAR;
    const int last = levels_of(p) - 1;
    if (lambda <= 0.0 || !mip) {
        const GLenum f = lambda <= 0.0 ? p.mag : p.min;
        filter_level(p, s, t, layer, 0, f == GL_LINEAR, out, edge);
        return;
    }
    // The filter within a level: GL_LINEAR for GL_LINEAR_MIPMAP_*, GL_NEAREST for GL_NEAREST_MIPMAP_*.
    const bool linear = p.min == GL_LINEAR_MIPMAP_NEAREST || p.min == GL_LINEAR_MIPMAP_LINEAR;
    if (p.min == GL_LINEAR_MIPMAP_NEAREST || p.min == GL_NEAREST_MIPMAP_NEAREST) {
        filter_level(p, s, t, layer, std::min(last, int(ceil(lambda + 0.5)) - 1), linear, out, edge);
        return;
    }
    const int l0 = std::min(last, int(floor(lambda)));
    const double f = l0 == last ? 0.0 : lambda - floor(lambda);
    double a[4], b[4];
    filter_level(p, s, t, layer, l0, linear, a, edge);
    filter_level(p, s, t, layer, std::min(last, l0 + 1), linear, b, edge);
    for (int c = 0; c < 4; ++c) out[c] = (1 - f) * a[c] + f * b[c];
}

// The quad's coordinates: s from s0 across the window by ds, t from t0 by dt (affine: w is 1).
struct span {
    double s0, ds, t0, dt;
};

const char *const VERTEX = "#version 130\nin vec2 pos;\nin vec2 coord;\nout vec2 st;\n"
                           "void main() { st = coord; gl_Position = vec4(pos, 0.0, 1.0); }\n";

// Uploads every level of the case (each layer or face its own texels) as bytes or as floats.
void upload(const e2e::gl_api &gl, GLenum target, const sampling &p, int layers, bool floats) {
    const int comps = p.rgb ? 3 : 4;
    for (int level = 0; level < levels_of(p); ++level) {
        const int w = level_size(p.w, level), h = level_size(p.h, level);
        std::vector<uint8_t> bytes(size_t(w) * h * comps * layers);
        std::vector<float> values(bytes.size());
        for (int l = 0; l < layers; ++l)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < comps; ++c) {
                        const size_t at = ((size_t(l) * h + y) * w + x) * comps + c;
                        bytes[at] = texel(x, y, l, level, c);
                        values[at] = float(bytes[at]) * (1.0f / 255.0f);  // the float nearest b / 255
                    }
        const GLenum format = p.rgb ? GL_RGB : GL_RGBA, type = floats ? GL_FLOAT : GL_UNSIGNED_BYTE;
        const GLint internal = floats ? (p.rgb ? GL_RGB32F : GL_RGBA32F) : (p.rgb ? GL_RGB8 : GL_RGBA8);
        const size_t layer_elems = size_t(w) * h * comps;
        if (target == GL_TEXTURE_2D_ARRAY) {
            gl.TexImage3D(target, level, internal, w, h, layers, 0, format, type,
                          floats ? static_cast<const void *>(values.data()) : bytes.data());
        } else if (target == GL_TEXTURE_CUBE_MAP) {
            for (int f = 0; f < 6; ++f)
                gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level, internal, w, h, 0, format, type,
                              floats ? static_cast<const void *>(values.data() + f * layer_elems) : bytes.data() + f * layer_elems);
        } else {
            gl.TexImage2D(target, level, internal, w, h, 0, format, type,
                          floats ? static_cast<const void *>(values.data()) : bytes.data());
        }
    }
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, p.min);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, p.mag);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, p.wrap);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, p.wrap);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_R, p.wrap);
    gl.TexParameterfv(target, GL_TEXTURE_BORDER_COLOR, BORDER);
}

// Draws a full-window quad sampling the target (a 2D array at layer 1; a cube map by the
// direction whose +X face coordinates are (s, t)) and reads the frame. Program 0 draws it with
// the fixed-function environment of a 2D texture instead: GL_REPLACE, or GL_MODULATE with the
// current colour modulate.
std::vector<uint8_t> draw(const e2e::context &c, GLuint prog, GLenum target, const sampling &p, const span &q, bool floats,
                          const float *modulate = nullptr) {
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(target, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload(gl, target, p, target == GL_TEXTURE_2D ? 1 : (target == GL_TEXTURE_CUBE_MAP ? 6 : 3), floats);
    const float s1 = float(q.s0 + q.ds * W), t1 = float(q.t0 + q.dt * W), s0 = float(q.s0), t0 = float(q.t0);
    const float verts[4][4] = {{-1, -1, s0, t0}, {1, -1, s1, t0}, {1, 1, s1, t1}, {-1, 1, s0, t1}};
    gl.Clear(GL_COLOR_BUFFER_BIT);
    if (prog) {
        gl.UseProgram(prog);
        gl.Uniform1i(gl.GetUniformLocation(prog, "image"), 0);
        const GLint pos = gl.GetAttribLocation(prog, "pos"), coord = gl.GetAttribLocation(prog, "coord");
        gl.VertexAttribPointer(GLuint(pos), 2, GL_FLOAT, GL_FALSE, 16, &verts[0][0]);
        gl.VertexAttribPointer(GLuint(coord), 2, GL_FLOAT, GL_FALSE, 16, &verts[0][2]);
        gl.EnableVertexAttribArray(GLuint(pos));
        gl.EnableVertexAttribArray(GLuint(coord));
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        gl.DisableVertexAttribArray(GLuint(pos));
        gl.DisableVertexAttribArray(GLuint(coord));
    } else {
        gl.UseProgram(0);
        gl.Enable(GL_TEXTURE_2D);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modulate ? GL_MODULATE : GL_REPLACE);
        if (modulate) gl.Color4fv(modulate);
        gl.Begin(GL_QUADS);
        for (const auto &v : verts) {
            gl.TexCoord2f(v[2], v[3]);
            gl.Vertex2f(v[0], v[1]);
        }
        gl.End();
        gl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl.Disable(GL_TEXTURE_2D);
    }
    std::vector<uint8_t> frame(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    gl.DeleteTextures(1, &tex);
    return frame;
}

GLuint program_for(e2e::context &c, GLenum target) {
    const std::string fragment =
        target == GL_TEXTURE_2D_ARRAY
            ? "#version 130\nuniform sampler2DArray image;\nin vec2 st;\nvoid main() { gl_FragColor = texture(image, vec3(st, 1.0)); }\n"
        : target == GL_TEXTURE_CUBE_MAP
            ? "#version 130\nuniform samplerCube image;\nin vec2 st;\n"
              "void main() { gl_FragColor = texture(image, vec3(1.0, 1.0 - 2.0 * st.y, 1.0 - 2.0 * st.x)); }\n"
            : "#version 130\nuniform sampler2D image;\nin vec2 st;\nvoid main() { gl_FragColor = texture(image, st); }\n";
    return c.program(VERTEX, fragment.c_str());
}

// The frame against the rules: pixel (x, y) samples (s0 + ds (x + 1/2), t0 + dt (y + 1/2)) with
// the level of detail log2 of the larger of ds w and dt h, times the colour modulate where there
// is one. A cube map's pixels whose coordinates leave its +X face, and nearest pixels within
// 1/100 texel of a texel edge, are left out.
void check_rules(const std::vector<uint8_t> &got, GLenum target, const sampling &p, const span &q, const char *what,
                 const float *modulate = nullptr) {
    const double lambda = log2(std::max(q.ds * p.w, q.dt * p.h));
    const int layer = target == GL_TEXTURE_2D_ARRAY ? 1 : 0;
    int compared = 0, reported = 0;
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const double s = q.s0 + q.ds * (x + 0.5), t = q.t0 + q.dt * (y + 0.5);
            if (target == GL_TEXTURE_CUBE_MAP && (s <= 0.01 || s >= 0.99 || t <= 0.01 || t >= 0.99)) continue;
            double want[4], edge = 1.0;
            sample(p, s, t, layer, lambda, want, &edge);
            if (edge < 0.01) continue;
            if (modulate)
                for (int k = 0; k < 4; ++k) want[k] *= modulate[k];
            ++compared;
            const uint8_t *g = &got[(size_t(y) * W + x) * 4];
            bool bad = false;
            // The precision of the weights and of the level's fraction is the implementation's.
            for (int k = 0; k < 4; ++k) bad |= fabs(g[k] - want[k]) > 2.0;
            if (bad && reported++ < 3) {
                E2E_CHECK(false) << what << ": pixel (" << x << ", " << y << ") is " << +g[0] << " " << +g[1] << " " << +g[2]
                                 << " " << +g[3] << ", the rules give " << want[0] << " " << want[1] << " " << want[2] << " "
                                 << want[3];
            }
        }
    E2E_CHECK(compared > W * W / 3) << what;
}

// fixed: the quads are drawn with the fixed-function texture environment (2D only), modulating
// the colour modulate where there is one.
void run_cases(GLenum target, const std::vector<sampling> &cases, const std::vector<span> &spans, bool fixed = false,
               const float *modulate = nullptr) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const GLuint prog = fixed ? 0 : program_for(c, target);
    for (const sampling &p : cases)
        for (const span &q : spans) {
            const std::string what = std::to_string(p.w) + "x" + std::to_string(p.h) + (p.rgb ? " RGB8" : " RGBA8") + " min " +
                                     std::to_string(p.min) + " mag " + std::to_string(p.mag) + " wrap " + std::to_string(p.wrap) +
                                     " ds " + std::to_string(q.ds) + " dt " + std::to_string(q.dt) +
                                     (fixed ? " fixed function" : "") + (modulate ? " GL_MODULATE" : "");
            const std::vector<uint8_t> bytes = draw(c, prog, target, p, q, false, modulate);
            const std::vector<uint8_t> floats = draw(c, prog, target, p, q, true, modulate);
            check_rules(bytes, target, p, q, what.c_str(), modulate);
            E2E_CHECK(bytes == floats) << what << ": the stored bytes and the same texels as floats differ";
        }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

}  // namespace

// Every wrap on power-of-two and other sizes, magnified, minified and at a level fraction of 0
// (exactly two texels a pixel), with coordinates past the image on every side: one filter, the
// minification and magnification filters apart without mipmaps, and the mip filters with
// either filter within the levels.
E2E_CASE(texture_direct_2d_wraps_filters_and_levels) {
    std::vector<sampling> cases;
    for (GLenum wrap : {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER})
        for (const auto &f : {std::pair<GLenum, GLenum>{GL_NEAREST, GL_NEAREST}, std::pair<GLenum, GLenum>{GL_LINEAR, GL_LINEAR},
                              std::pair<GLenum, GLenum>{GL_LINEAR, GL_NEAREST}, std::pair<GLenum, GLenum>{GL_NEAREST, GL_LINEAR},
                              std::pair<GLenum, GLenum>{GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
                              std::pair<GLenum, GLenum>{GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST},
                              std::pair<GLenum, GLenum>{GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR}})
            for (const auto &size : {std::pair{32, 16}, std::pair{20, 12}})
                for (bool rgb : {false, true}) cases.push_back({f.first, f.second, wrap, size.first, size.second, rgb});
    // Magnified, minified by 1.6 (level 0.68), and by exactly 2 (the second level's weight 0),
    // a quarter texel off the texel edges.
    run_cases(GL_TEXTURE_2D, cases,
              {{-0.31, 0.6 / W, -0.22, 0.55 / W},
               {-0.7, 2.55 / W, -0.45, 2.05 / W},
               {-0.5 + 0.25 / 32, 2.0 / 32, -0.25 + 0.25 / 16, 2.0 / 16}});
}

// The fixed-function environment's texture runs sample mipmapped textures too: both mip
// filters on every wrap, power-of-two and other sizes, minified by 1.6 and by exactly 2, with
// GL_REPLACE and with GL_MODULATE.
E2E_CASE(texture_direct_fixed_function_mip_filters) {
    std::vector<sampling> cases;
    for (GLenum wrap : {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER})
        for (GLenum min : {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR})
            for (const auto &size : {std::pair{32, 16}, std::pair{20, 12}})
                for (bool rgb : {false, true}) cases.push_back({min, GL_LINEAR, wrap, size.first, size.second, rgb});
    const std::vector<span> spans = {{-0.7, 2.55 / W, -0.45, 2.05 / W}, {-0.5 + 0.25 / 32, 2.0 / 32, -0.25 + 0.25 / 16, 2.0 / 16}};
    run_cases(GL_TEXTURE_2D, cases, spans, true);
    const float colour[4] = {0.75f, 0.5f, 1.0f, 0.625f};
    run_cases(GL_TEXTURE_2D, cases, spans, true, colour);
}

// The same runs at levels of detail across the range of a power-of-two GL_REPEAT texture, the
// quads' planes axis-aligned (the batches are read by rows): magnified, the magnification
// boundary (exactly 1 texel a pixel along s: level of detail 0), just past it, exactly 2 and 3, between
// the levels, and past the last level; s and t at different scales (the larger one decides).
E2E_CASE(texture_direct_fixed_function_mip_levels_of_detail) {
    std::vector<sampling> cases;
    for (GLenum min : {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR})
        for (bool rgb : {false, true}) cases.push_back({min, GL_LINEAR, GL_REPEAT, 32, 16, rgb});
    const std::vector<span> spans = {
        {0.4, 0.6 / 32, -0.2, 0.45 / 16},              // magnified (-0.74)
        {-0.3 + 0.25 / 32, 1.0 / 32, 0.1, 0.7 / 16},   // level of detail 0
        {-0.3, 1.09 / 32, 0.1, 0.7 / 16},              // 0.124
        {0.2 + 0.25 / 32, 4.0 / 32, -0.6, 3.0 / 16},   // 2
        {-0.4, 3.0 / 32, 0.3, 8.0 / 16},               // 3, decided by t
        {0.15, 5.66 / 32, -0.2, 1.3 / 16},             // 2.5
        {-0.45, 1.41 / 32, 0.35, 1.2 / 16},            // 0.5
        {0.3, 90.0 / 32, -0.1, 40.0 / 16},             // past the last level (5)
    };
    run_cases(GL_TEXTURE_2D, cases, spans, true);
    const float colour[4] = {0.5f, 0.875f, 0.25f, 1.0f};
    run_cases(GL_TEXTURE_2D, cases, spans, true, colour);
}

E2E_CASE(texture_direct_array_layer_and_cube_face) {
    std::vector<sampling> cases;
    for (GLenum wrap : {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER})
        for (const auto &f : {std::pair<GLenum, GLenum>{GL_NEAREST, GL_NEAREST}, std::pair<GLenum, GLenum>{GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}})
            for (bool rgb : {false, true}) cases.push_back({f.first, f.second, wrap, 24, 24, rgb});
    run_cases(GL_TEXTURE_2D_ARRAY, cases, {{-0.3, 1.6 / W, -0.2, 1.7 / W}, {0.1, 0.4 / W, 0.2, 0.3 / W}});
    // The cube's coordinates stay on its +X face, where its own wraps apply (not seamless).
    run_cases(GL_TEXTURE_CUBE_MAP, cases, {{0.05, 0.9 / W, 0.04, 0.92 / W}, {0.2, 0.3 / W, 0.1, 0.4 / W}});
}
