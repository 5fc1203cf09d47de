// OpenGL ES 1.1's own fixed-function features: glDrawTex*OES and the crop rectangle, the
// fixed-point (...x) entry points, point sprites with replaced coordinates and point size
// arrays, texture combine functions, user clip planes given as floats and as fixed point, fog.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>

#include "e2e.h"

namespace {

constexpr int W = 8;

constexpr GLfixed fx(double v) { return GLfixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// A 2x2 texture of four colours (bottom row first), magnified and minified without filtering.
constexpr uint8_t kTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
const uint8_t *texel(int s, int t) { return &kTexels[4 * (2 * t + s)]; }

GLuint texture(const e2e::gl_api &gl) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

void clear(const e2e::gl_api &gl) {
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

// glDrawTex*OES draws the texture's crop rectangle into a window rectangle, whatever the
// matrices: texel coordinates run from the crop rectangle's corner across its size as the
// window coordinates run across the rectangle drawn.
E2E_CASE(es11_draw_texture_copies_the_crop_rectangle) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.DrawTexiOES && gl.DrawTexfOES && gl.DrawTexxOES && gl.DrawTexivOES);
    const GLuint tex = texture(gl);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.MatrixMode(GL_MODELVIEW);
    gl.Translatef(5, 5, 0);  // not applied
    const struct {
        const char *name;
        GLint crop[4];
        std::function<void()> draw;
        struct {
            int x, y, s, t;  // s, t: the texel, or -1: not drawn
        } probes[4];
    } rows[] = {
        {"glDrawTexiOES", {0, 0, 2, 2}, [&] { gl.DrawTexiOES(2, 2, 0, 4, 4); },
         {{2, 2, 0, 0}, {5, 2, 1, 0}, {2, 5, 0, 1}, {6, 6, -1, -1}}},
        {"glDrawTexfOES, one column", {1, 0, 1, 2}, [&] { gl.DrawTexfOES(0, 0, 0, 8, 8); },
         {{0, 0, 1, 0}, {7, 3, 1, 0}, {0, 4, 1, 1}, {7, 7, 1, 1}}},
        {"glDrawTexxOES", {0, 0, 2, 2}, [&] { gl.DrawTexxOES(fx(4), 0, 0, fx(4), fx(8)); },
         {{4, 0, 0, 0}, {7, 7, 1, 1}, {3, 3, -1, -1}, {6, 3, 1, 0}}},
        {"glDrawTexivOES", {0, 0, 2, 2}, [&] {
             const GLint r[5] = {0, 4, 0, 8, 4};
             gl.DrawTexivOES(r);
         },
         {{0, 4, 0, 0}, {7, 7, 1, 1}, {0, 3, -1, -1}, {3, 7, 0, 1}}},
    };
    for (const auto &row : rows) {
        gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, row.crop);
        GLint back[4] = {};
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, back);
        GLfixed fixed[4] = {};
        gl.GetTexParameterxv(GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, fixed);
        for (int i = 0; i < 4; ++i) {
            E2E_CHECK_EQ(back[i], row.crop[i]) << row.name << " crop " << i;
            E2E_CHECK_EQ(fixed[i], fx(row.crop[i])) << row.name << " crop as fixed " << i;
        }
        clear(gl);
        row.draw();
        for (const auto &p : row.probes) {
            if (p.s < 0) {
                E2E_CHECK_PIXEL(c, p.x, p.y, 0, 0, 0, 0) << row.name;
            } else {
                const uint8_t *t = texel(p.s, p.t);
                E2E_CHECK_PIXEL(c, p.x, p.y, t[0], t[1], t[2], t[3]) << row.name << " at " << p.x << ", " << p.y;
            }
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.name;
    }
    // A rectangle without width or height is an error.
    gl.DrawTexiOES(0, 0, 0, 0, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.DrawTexfOES(0, 0, 0, 4, -1);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.DeleteTextures(1, &tex);
}

// The fixed-point forms set the state their float forms set, a GLfixed being value / 65536;
// vertices in GL_FIXED draw where their values say.
E2E_CASE(es11_fixed_point_entry_points) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const struct {
        const char *name;
        std::function<void()> set;
        GLenum pname;
        int n;
        float want[4];
    } rows[] = {
        {"glLineWidthx", [&] { gl.LineWidthx(fx(2.5)); }, GL_LINE_WIDTH, 1, {2.5f}},
        {"glPointSizex", [&] { gl.PointSizex(fx(3)); }, GL_POINT_SIZE, 1, {3}},
        {"glDepthRangex", [&] { gl.DepthRangex(fx(0.25), fx(0.75)); }, GL_DEPTH_RANGE, 2, {0.25f, 0.75f}},
        {"glAlphaFuncx", [&] { gl.AlphaFuncx(GL_GREATER, fx(0.5)); }, GL_ALPHA_TEST_REF, 1, {0.5f}},
        {"glPolygonOffsetx", [&] { gl.PolygonOffsetx(fx(1), fx(2)); }, GL_POLYGON_OFFSET_UNITS, 1, {2}},
        {"glFogx density", [&] { gl.Fogx(GL_FOG_DENSITY, fx(0.5)); }, GL_FOG_DENSITY, 1, {0.5f}},
        {"glFogxv colour", [&] {
             const GLfixed v[4] = {fx(0.25), fx(0.5), fx(0.75), fx(1)};
             gl.Fogxv(GL_FOG_COLOR, v);
         },
         GL_FOG_COLOR, 4, {0.25f, 0.5f, 0.75f, 1}},
        {"glColor4x", [&] { gl.Color4x(fx(0.25), fx(0.5), fx(0.75), fx(1)); }, GL_CURRENT_COLOR, 4, {0.25f, 0.5f, 0.75f, 1}},
        {"glNormal3x", [&] { gl.Normal3x(fx(0), fx(-1), fx(0.5)); }, GL_CURRENT_NORMAL, 3, {0, -1, 0.5f}},
        {"glMultiTexCoord4x", [&] { gl.MultiTexCoord4x(GL_TEXTURE0, fx(1.5), fx(-2), 0, fx(1)); },
         GL_CURRENT_TEXTURE_COORDS, 4, {1.5f, -2, 0, 1}},
        {"glClearColorx", [&] { gl.ClearColorx(fx(0.25), 0, fx(0.5), fx(1)); }, GL_COLOR_CLEAR_VALUE, 4, {0.25f, 0, 0.5f, 1}},
        {"glClearDepthx", [&] { gl.ClearDepthx(fx(0.5)); }, GL_DEPTH_CLEAR_VALUE, 1, {0.5f}},
        {"glLightModelx", [&] { gl.LightModelx(GL_LIGHT_MODEL_TWO_SIDE, fx(1)); }, GL_LIGHT_MODEL_TWO_SIDE, 1, {1}},
    };
    for (const auto &row : rows) {
        row.set();
        float got[4] = {};
        gl.GetFloatv(row.pname, got);
        GLfixed fixed[4] = {};
        gl.GetFixedv(row.pname, fixed);
        for (int i = 0; i < row.n; ++i) {
            E2E_CHECK_EQ(got[i], row.want[i]) << row.name << " [" << i << "]";
            E2E_CHECK_EQ(fixed[i], fx(row.want[i])) << row.name << " as fixed [" << i << "]";
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.name;
    }
    gl.DepthRangex(0, fx(1));

    // A square of GL_FIXED vertices scaled and moved by the fixed-point matrix functions:
    // (0, 0)-(1, 1) scaled by 0.5 and moved by (-0.5, 0): clip x -0.5..0, y 0..0.5, so window
    // columns 2..3 and rows 4..5 of the 8x8 window.
    gl.ClearColorx(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Translatex(fx(-0.5), 0, 0);
    gl.Scalex(fx(0.5), fx(0.5), fx(1));
    const GLfixed square[8] = {0, 0, fx(1), 0, fx(1), fx(1), 0, fx(1)};
    gl.Color4x(fx(1), fx(1), 0, fx(1));
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(2, GL_FIXED, 0, square);
    gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    const struct {
        int x, y;
        bool drawn;
    } probes[] = {{2, 4, true}, {3, 5, true}, {1, 4, false}, {4, 4, false}, {2, 3, false}, {3, 6, false}};
    for (const auto &p : probes) {
        if (p.drawn) {
            E2E_CHECK_PIXEL(c, p.x, p.y, 255, 255, 0, 255) << p.x << ", " << p.y;
        } else {
            E2E_CHECK_PIXEL(c, p.x, p.y, 0, 0, 0, 0) << p.x << ", " << p.y;
        }
    }
    GLfixed m[16] = {};
    gl.GetFixedv(GL_MODELVIEW_MATRIX, m);
    E2E_CHECK(m[0] == fx(0.5) && m[5] == fx(0.5) && m[10] == fx(1) && m[12] == fx(-0.5) && m[15] == fx(1));
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// With GL_POINT_SPRITE_OES and GL_COORD_REPLACE_OES, a point's texture coordinates run across
// the point's square: s from 0 at its left to 1 at its right, t from 0 at its top to 1 at its
// bottom. A point size array gives each point its own size.
E2E_CASE(es11_point_sprites_and_point_size_arrays) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint tex = texture(gl);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_POINT_SPRITE_OES);
    gl.TexEnvi(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, GL_TRUE);
    GLint replace = 0;
    gl.GetTexEnviv(GL_POINT_SPRITE_OES, GL_COORD_REPLACE_OES, &replace);
    E2E_CHECK_EQ(replace, GL_TRUE);
    clear(gl);
    // A point of size 4 at the window's centre (4, 4) covers columns and rows 2..5; its top
    // half (rows 4, 5) has t below 1/2: the texture's first row.
    gl.PointSize(4);
    const float centre[2] = {0, 0};
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, centre);
    gl.DrawArrays(GL_POINTS, 0, 1);
    const struct {
        int x, y, s, t;
    } probes[] = {{2, 5, 0, 0}, {5, 5, 1, 0}, {2, 2, 0, 1}, {5, 2, 1, 1}, {3, 4, 0, 0}, {4, 3, 1, 1}};
    for (const auto &p : probes) {
        const uint8_t *t = texel(p.s, p.t);
        E2E_CHECK_PIXEL(c, p.x, p.y, t[0], t[1], t[2], t[3]) << p.x << ", " << p.y;
    }
    E2E_CHECK_PIXEL(c, 1, 4, 0, 0, 0, 0);
    E2E_CHECK_PIXEL(c, 6, 4, 0, 0, 0, 0);

    // Two points from a size array: size 2 at window (2, 2) covers columns and rows 1..2, size 4
    // at (6, 6) covers 4..7; GL_POINT_SIZE (3) is not used.
    gl.Disable(GL_POINT_SPRITE_OES);
    gl.Disable(GL_TEXTURE_2D);
    gl.PointSize(3);
    clear(gl);
    const float points[4] = {-0.5f, -0.5f, 0.5f, 0.5f}, sizes[2] = {2, 4};
    gl.VertexPointer(2, GL_FLOAT, 0, points);
    gl.EnableClientState(GL_POINT_SIZE_ARRAY_OES);
    gl.PointSizePointerOES(GL_FLOAT, 0, sizes);
    gl.Color4f(1, 1, 1, 1);
    gl.DrawArrays(GL_POINTS, 0, 2);
    gl.DisableClientState(GL_POINT_SIZE_ARRAY_OES);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    uint8_t px[W * W * 4] = {};
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const bool small = x >= 1 && x <= 2 && y >= 1 && y <= 2, big = x >= 4 && y >= 4;
            E2E_CHECK_EQ(int(px[(y * W + x) * 4]), small || big ? 255 : 0) << x << ", " << y;
        }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// GL_COMBINE's functions on the texture (200, 100, 50, 255), the primary colour
// (102, 153, 204, 255) and the constant colour (51, 51, 51, 255), each worked out from the
// function's formula in [0, 1] and rounded.
E2E_CASE(es11_texture_combine_functions) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    const uint8_t t[4] = {200, 100, 50, 255};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, t);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const float constant[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    const float tex_c[3] = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f}, prim[3] = {0.4f, 0.6f, 0.8f};
    const struct {
        const char *name;
        GLenum function;
        int scale;
        float (*rgb)(float t, float p, float k);
    } rows[] = {
        {"REPLACE", GL_REPLACE, 1, [](float t, float, float) { return t; }},
        {"MODULATE", GL_MODULATE, 1, [](float t, float p, float) { return t * p; }},
        {"ADD", GL_ADD, 1, [](float t, float p, float) { return t + p; }},
        {"ADD_SIGNED", GL_ADD_SIGNED, 1, [](float t, float p, float) { return t + p - 0.5f; }},
        {"SUBTRACT", GL_SUBTRACT, 1, [](float t, float p, float) { return t - p; }},
        {"INTERPOLATE", GL_INTERPOLATE, 1, [](float t, float p, float k) { return t * k + p * (1 - k); }},
        {"MODULATE, scale 2", GL_MODULATE, 2, [](float t, float p, float) { return 2 * t * p; }},
        {"MODULATE, scale 4", GL_MODULATE, 4, [](float t, float p, float) { return 4 * t * p; }},
    };
    for (const auto &row : rows) {
        gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, row.function);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_CONSTANT);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
        gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, float(row.scale));
        gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PRIMARY_COLOR);
        clear(gl);
        const float colour[4] = {prim[0], prim[1], prim[2], 0.6f};
        c.fill_rect(-1, -1, 1, 1, colour);
        int want[3];
        for (int k = 0; k < 3; ++k) {
            const float v = std::clamp(row.rgb(tex_c[k], prim[k], constant[k]), 0.0f, 1.0f);
            want[k] = int(v * 255 + 0.5f);
        }
        // Alpha: GL_REPLACE of the primary alpha 0.6 = 153.
        E2E_CHECK_PIXEL_NEAR(c, 4, 4, want[0], want[1], want[2], 153, 1) << row.name;
    }
    // GL_DOT3_RGB of the texture and one minus the primary colour:
    // 4 ((t_r - 1/2)(1 - p_r - 1/2) + ...) in every channel.
    gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_ONE_MINUS_SRC_COLOR);
    clear(gl);
    const float colour[4] = {prim[0], prim[1], prim[2], 0.6f};
    c.fill_rect(-1, -1, 1, 1, colour);
    float dot = 0;
    for (int k = 0; k < 3; ++k) dot += (tex_c[k] - 0.5f) * (1 - prim[k] - 0.5f);
    const int d = int(std::clamp(4 * dot, 0.0f, 1.0f) * 255 + 0.5f);
    E2E_CHECK_PIXEL_NEAR(c, 4, 4, d, d, d, 153, 1) << "DOT3_RGB";
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A user clip plane, given in object coordinates, is kept in eye coordinates through the
// inverse of the model-view matrix of the moment it is given; points with a negative plane
// value are clipped.
E2E_CASE(es11_user_clip_planes) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint planes = 0;
    gl.GetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    E2E_CHECK(planes >= 1);
    const struct {
        const char *name;
        GLenum plane;
        float eq[4];
        float move_x;  // the model-view translation when the plane is given
        bool fixed;
        int first_drawn, last_drawn;  // window columns kept
    } rows[] = {
        {"x >= 0", GL_CLIP_PLANE0, {1, 0, 0, 0}, 0, false, 4, 7},
        {"x <= 0 (fixed)", GL_CLIP_PLANE0, {-1, 0, 0, 0}, 0, true, 0, 3},
        {"x >= 0 moved by 0.5: eye x >= 0.5", GL_CLIP_PLANE0, {1, 0, 0, 0}, 0.5f, false, 6, 7},
        {"-x + 0.25 >= 0, plane 1 (fixed)", GL_CLIP_PLANE1, {-1, 0, 0, 0.25f}, 0, true, 0, 4},
    };
    for (const auto &row : rows) {
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Translatef(row.move_x, 0, 0);
        if (row.fixed) {
            const GLfixed eq[4] = {fx(row.eq[0]), fx(row.eq[1]), fx(row.eq[2]), fx(row.eq[3])};
            gl.ClipPlanex(row.plane, eq);
        } else {
            gl.ClipPlanef(row.plane, row.eq);
        }
        gl.LoadIdentity();
        gl.Enable(row.plane);
        clear(gl);
        c.fill(1, 1, 1, 1);
        gl.Disable(row.plane);
        for (int x = 0; x < W; ++x) {
            const int v = x >= row.first_drawn && x <= row.last_drawn ? 255 : 0;
            E2E_CHECK_PIXEL(c, x, 3, v, v, v, v) << row.name << " column " << x;
        }
        float eye[4] = {};
        gl.GetClipPlanef(row.plane, eye);
        // The eye-space plane: (a, b, c, d) times the inverse translation adds -a * move to d.
        E2E_CHECK(eye[0] == row.eq[0] && eye[3] == row.eq[3] - row.eq[0] * row.move_x) << row.name;
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Fog blends the fragment's colour toward the fog colour by f: (end - z) / (end - start) for
// GL_LINEAR, e^(-density z) for GL_EXP, e^(-(density z)^2) for GL_EXP2, z the eye distance.
E2E_CASE(es11_fog_modes) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Enable(GL_FOG);
    const float fog_colour[4] = {0, 0, 1, 1};
    gl.Fogfv(GL_FOG_COLOR, fog_colour);
    gl.Hint(GL_FOG_HINT, GL_NICEST);
    const struct {
        const char *name;
        GLenum mode;
        float z;  // eye z of the rectangle (the identity matrices)
        bool fixed;
        float f;
    } rows[] = {
        {"LINEAR 0..1 at 0.25", GL_LINEAR, -0.25f, false, 0.75f},
        {"LINEAR 0..1 at 0.75 (fixed)", GL_LINEAR, -0.75f, true, 0.25f},
        {"EXP at 0.5", GL_EXP, -0.5f, false, expf(-0.5f)},
        {"EXP2 at 0.5 (fixed)", GL_EXP2, -0.5f, true, expf(-0.25f)},
    };
    for (const auto &row : rows) {
        if (row.fixed) {
            gl.Fogx(GL_FOG_MODE, GLfixed(row.mode));
            gl.Fogx(GL_FOG_START, 0);
            gl.Fogx(GL_FOG_END, fx(1));
            gl.Fogx(GL_FOG_DENSITY, fx(1));
        } else {
            gl.Fogf(GL_FOG_MODE, float(row.mode));
            gl.Fogf(GL_FOG_START, 0);
            gl.Fogf(GL_FOG_END, 1);
            gl.Fogf(GL_FOG_DENSITY, 1);
        }
        clear(gl);
        const float red[4] = {1, 0, 0, 1};
        c.fill_rect(-1, -1, 1, 1, red, row.z);
        const int r = int(row.f * 255 + 0.5f), b = int((1 - row.f) * 255 + 0.5f);
        E2E_CHECK_PIXEL_NEAR(c, 4, 4, r, 0, b, 255, 1) << row.name;
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// GL_OES_vertex_array_object, which ES 1.1 offers: each object keeps its own vertex array
// (here in a buffer each), and binding one draws from it: the left square from one, the
// right from the other.
E2E_CASE(es11_vertex_array_objects_keep_their_arrays) {
    e2e::context c({.kind = e2e::kind::es11, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // ES 1.1 lists its extensions in one string (it has no glGetStringi).
    const char *extensions = reinterpret_cast<const char *>(gl.GetString(GL_EXTENSIONS));
    E2E_REQUIRE(extensions != nullptr && strstr(extensions, "GL_OES_vertex_array_object ") != nullptr);
    E2E_REQUIRE(gl.GenVertexArraysOES && gl.BindVertexArrayOES && gl.IsVertexArrayOES && gl.DeleteVertexArraysOES);
    clear(gl);
    // Clip-space halves: x in [-1, 0] and [0, 1].
    static const GLfloat left[8] = {-1, -1, 0, -1, -1, 1, 0, 1}, right[8] = {0, -1, 1, -1, 0, 1, 1, 1};
    GLuint vao[2] = {}, buffer[2] = {};
    gl.GenVertexArraysOES(2, vao);
    gl.GenBuffers(2, buffer);
    for (int i = 0; i < 2; ++i) {
        gl.BindVertexArrayOES(vao[i]);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer[i]);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof left, i == 0 ? left : right, GL_STATIC_DRAW);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.VertexPointer(2, GL_FLOAT, 0, nullptr);
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    E2E_CHECK_EQ(gl.IsVertexArrayOES(vao[0]), GL_TRUE);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.BindVertexArrayOES(vao[0]);
    gl.Color4f(1, 0, 0, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexArrayOES(vao[1]);
    gl.Color4f(0, 1, 0, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL(c, 1, W / 2, 255, 0, 0, 255);
    E2E_CHECK_PIXEL(c, W - 2, W / 2, 0, 255, 0, 255);
    // The default object has no array enabled: nothing more is drawn.
    gl.BindVertexArrayOES(0);
    GLboolean enabled = GL_TRUE;
    gl.GetBooleanv(GL_VERTEX_ARRAY, &enabled);
    E2E_CHECK_EQ(enabled, GL_FALSE);
    gl.DeleteVertexArraysOES(2, vao);
    gl.DeleteBuffers(2, buffer);
    E2E_CHECK_EQ(gl.IsVertexArrayOES(vao[0]), GL_FALSE);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
