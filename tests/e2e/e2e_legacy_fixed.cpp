// The compatibility context's older fixed function, each against values worked out from the
// GL rules: selection hit records and their depths, pixel zoom of glDrawPixels and
// glCopyPixels, line and polygon stipple, texture coordinate generation, two-dimensional
// evaluators with automatic normals, ARB vertex programs with address registers and
// parameters, GL_CLAMP against the border, two-sided lighting with colour material.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 16;

void clear(const e2e::gl_api &gl) {
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void quad(const e2e::gl_api &gl, float x0, float y0, float x1, float y1, float z) {
    gl.Begin(GL_QUADS);
    gl.Vertex3f(x0, y0, z), gl.Vertex3f(x1, y0, z), gl.Vertex3f(x1, y1, z), gl.Vertex3f(x0, y1, z);
    gl.End();
}

// A selection depth: window z in [0, 1] scaled to [0, 2^32 - 1].
double select_depth(double window_z) { return window_z * 4294967295.0; }

}  // namespace

// In GL_SELECT mode a hit record is written when the name stack changes (or the mode ends)
// after a primitive was drawn since the last record: the names, and the least and greatest
// window depth of the primitives' vertices scaled to [0, 2^32 - 1]. glRenderMode gives the
// count of records, or -1 when the buffer overflowed.
E2E_CASE(legacy_selection_hit_records) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const auto draw = [&] {
        gl.InitNames();
        gl.PushName(1);
        quad(gl, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f);  // window depth 0.25
        gl.LoadName(2);                             // record: {1}, 0.25, 0.25
        quad(gl, 2, 2, 3, 3, 0);                    // outside the view: no hit
        gl.LoadName(3);                             // no record
        gl.Begin(GL_TRIANGLES);                     // window depths 0.5 .. 0.75
        gl.Vertex3f(-0.5f, -0.5f, 0), gl.Vertex3f(0.5f, -0.5f, 0.5f), gl.Vertex3f(0, 0.5f, 0.25f);
        gl.End();
        gl.PushName(4);  // record: {3}, 0.5, 0.75
        quad(gl, -0.5f, -0.5f, 0.5f, 0.5f, 0.8f);  // window depth 0.9; recorded at the end: {3, 4}
    };
    GLuint buffer[64];
    memset(buffer, 0xEE, sizeof buffer);
    gl.SelectBuffer(64, buffer);
    GLint size = 0;
    gl.GetIntegerv(GL_SELECTION_BUFFER_SIZE, &size);
    E2E_CHECK_EQ(size, 64);
    E2E_CHECK_EQ(gl.RenderMode(GL_SELECT), 0);
    draw();
    E2E_CHECK_EQ(gl.RenderMode(GL_RENDER), 3);
    const struct {
        std::vector<GLuint> names;
        double zmin, zmax;
    } records[] = {{{1}, 0.25, 0.25}, {{3}, 0.5, 0.75}, {{3, 4}, 0.9, 0.9}};
    size_t at = 0;
    for (const auto &r : records) {
        E2E_REQUIRE(at + 3 + r.names.size() <= 64);
        E2E_CHECK_EQ(buffer[at], GLuint(r.names.size())) << "record at " << at;
        // The depths within a 24-bit depth step of the exact scaled values.
        E2E_CHECK(fabs(double(buffer[at + 1]) - select_depth(r.zmin)) <= 256.0) << "zmin " << buffer[at + 1];
        E2E_CHECK(fabs(double(buffer[at + 2]) - select_depth(r.zmax)) <= 256.0) << "zmax " << buffer[at + 2];
        for (size_t i = 0; i < r.names.size(); ++i) E2E_CHECK_EQ(buffer[at + 3 + i], r.names[i]) << "record at " << at;
        at += 3 + r.names.size();
    }
    E2E_CHECK_EQ(buffer[at], 0xEEEEEEEEu);  // nothing written past the records

    // Too small a buffer for the three records: -1.
    gl.SelectBuffer(6, buffer);
    gl.RenderMode(GL_SELECT);
    draw();
    E2E_CHECK_EQ(gl.RenderMode(GL_RENDER), -1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// glPixelZoom: image pixel (i, j) at the raster position (xr, yr) becomes the window pixels
// whose centres lie in (xr + zx i, yr + zy j) .. (xr + zx (i + 1), yr + zy (j + 1)); a negative
// factor draws the other way from the raster position. glCopyPixels zooms the same way.
E2E_CASE(legacy_pixel_zoom_draw_and_copy) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const uint8_t image[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const auto pixel_of = [&](int i, int j) { return &image[4 * (2 * j + i)]; };
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const struct {
        const char *name;
        int xr, yr;
        float zx, zy;
        bool copy;  // copy the image drawn at (0, 0) with zoom 1 instead of drawing it
    } rows[] = {
        {"draw, zoom 2 x 3", 2, 2, 2, 3, false},
        {"draw, zoom -1 x 1", 8, 1, -1, 1, false},
        {"draw, zoom 3 x -2", 4, 12, 3, -2, false},
        {"copy, zoom 2 x 2", 6, 6, 2, 2, true},
        {"copy, zoom -2 x 1", 14, 3, -2, 1, true},
    };
    for (const auto &row : rows) {
        clear(gl);
        gl.PixelZoom(1, 1);
        if (row.copy) {
            gl.WindowPos2i(0, 0);
            gl.DrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
        }
        gl.WindowPos2i(row.xr, row.yr);
        gl.PixelZoom(row.zx, row.zy);
        if (row.copy)
            gl.CopyPixels(0, 0, 2, 2, GL_COLOR);
        else
            gl.DrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
        gl.PixelZoom(1, 1);
        std::vector<uint8_t> px(W * W * 4);
        gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int bad = 0;
        for (int y = 0; y < W; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t none[4] = {0, 0, 0, 0};
                const uint8_t *want = none;
                if (row.copy && x < 2 && y < 2) want = pixel_of(x, y);
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        const float ax = row.xr + row.zx * i, bx = row.xr + row.zx * (i + 1);
                        const float ay = row.yr + row.zy * j, by = row.yr + row.zy * (j + 1);
                        const float cx = x + 0.5f, cy = y + 0.5f;
                        if (cx > std::min(ax, bx) && cx < std::max(ax, bx) && cy > std::min(ay, by) && cy < std::max(ay, by))
                            want = pixel_of(i, j);
                    }
                if (memcmp(&px[(y * W + x) * 4], want, 4) != 0 && bad++ < 3) {
                    E2E_CHECK(false) << row.name << ": pixel (" << x << ", " << y << ") is " << +px[(y * W + x) * 4]
                                     << " " << +px[(y * W + x) * 4 + 1] << " " << +px[(y * W + x) * 4 + 2];
                }
            }
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Polygon stipple: a fragment at window (x, y) is kept when bit (x mod 32) of row (y mod 32)
// of the pattern is set, the first byte's most significant bit first. Line stipple: the
// fragment counter s keeps fragment s when bit (s / factor) mod 16 of the pattern is set; the
// counter starts again with each independent segment and goes on along a strip.
E2E_CASE(legacy_line_and_polygon_stipple) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLubyte pattern[32 * 4];
    for (int row = 0; row < 32; ++row)
        for (int b = 0; b < 4; ++b) pattern[row * 4 + b] = GLubyte(row % 3 == 0 ? 0xF0 : (row % 3 == 1 ? 0x3C : 0x81));
    const auto kept = [&](int x, int y) { return (pattern[(y % 32) * 4 + (x % 32) / 8] >> (7 - x % 8)) & 1; };
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PolygonStipple(pattern);
    gl.Enable(GL_POLYGON_STIPPLE);
    clear(gl);
    c.fill(1, 1, 1, 1);
    gl.Disable(GL_POLYGON_STIPPLE);
    std::vector<uint8_t> px(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) E2E_CHECK_EQ(int(px[(y * W + x) * 4]), kept(x, y) ? 255 : 0) << x << ", " << y;

    // Lines along row 4 from the centre of pixel 0 past the window's right edge, in window
    // coordinates (the matrices map them one to one).
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, W, 0, W, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Enable(GL_LINE_STIPPLE);
    const struct {
        const char *name;
        GLint factor;
        GLushort pattern;
        GLenum mode;
        float split;  // the x where the line is cut in two segments
        uint32_t drawn;  // bit x: pixel x of the row drawn
    } rows[] = {
        {"0x00FF", 1, 0x00FF, GL_LINES, 0, 0x00FFu},
        {"0x0F0F, factor 2", 2, 0x0F0F, GL_LINES, 0, 0x00FFu},
        {"0x5555", 1, 0x5555, GL_LINES, 0, 0x5555u},
        {"0x00FF, strip cut at 8.5", 1, 0x00FF, GL_LINE_STRIP, 8.5f, 0x00FFu},
        {"0x00FF, two segments cut at 8.5", 1, 0x00FF, GL_LINES, 8.5f, 0xFFFFu},
    };
    for (const auto &row : rows) {
        gl.LineStipple(row.factor, row.pattern);
        clear(gl);
        gl.Color4f(1, 1, 1, 1);
        gl.Begin(row.mode);
        gl.Vertex2f(0.5f, 4.5f);
        if (row.split != 0) {
            gl.Vertex2f(row.split, 4.5f);
            if (row.mode == GL_LINES) gl.Vertex2f(row.split, 4.5f);
        }
        gl.Vertex2f(W + 0.5f, 4.5f);
        gl.End();
        gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int x = 0; x < W; ++x)
            E2E_CHECK_EQ(int(px[(4 * W + x) * 4]), (row.drawn >> x) & 1 ? 255 : 0) << row.name << " pixel " << x;
    }
    gl.Disable(GL_LINE_STIPPLE);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Texture coordinate generation, read at the raster position (which is processed as a vertex):
// object linear (plane . object coordinates), eye linear (plane times the inverse model-view
// of its moment, . eye coordinates), sphere map (r / m + 1/2), reflection map (r) and normal
// map (the eye normal), with u the unit eye position and r = u - 2 n (n . u); and an object
// linear draw through a texture.
E2E_CASE(legacy_texture_coordinate_generation) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-1, 1, -1, 1, 1, 3);  // eye z -1 .. -3 is inside
    gl.MatrixMode(GL_MODELVIEW);
    const double px = 0.3, py = 0.4, pz = -2;
    const double n[3] = {0, 0.6, 0.8};
    const double len = sqrt(px * px + py * py + pz * pz);
    const double u[3] = {px / len, py / len, pz / len};
    const double nu = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
    const double r[3] = {u[0] - 2 * n[0] * nu, u[1] - 2 * n[1] * nu, u[2] - 2 * n[2] * nu};
    const double m = 2 * sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1) * (r[2] + 1));
    const struct {
        const char *name;
        GLenum mode;
        int coords;  // s and t, or s, t and r
        double want[3];
    } rows[] = {
        {"OBJECT_LINEAR", GL_OBJECT_LINEAR, 3, {0.5 * px + 0.5, 2 * py - 1, pz + 0.25}},
        {"EYE_LINEAR", GL_EYE_LINEAR, 3, {0.5 * px + 0.5, 2 * py - 1, pz + 0.25}},
        {"SPHERE_MAP", GL_SPHERE_MAP, 2, {r[0] / m + 0.5, r[1] / m + 0.5, 0}},
        {"REFLECTION_MAP", GL_REFLECTION_MAP, 3, {r[0], r[1], r[2]}},
        {"NORMAL_MAP", GL_NORMAL_MAP, 3, {n[0], n[1], n[2]}},
    };
    // The planes: s = 0.5 x + 0.5, t = 2 y - 1, r = z + 0.25. The eye planes are given under a
    // translation by (0.5, 0, 0), so they are stored as plane times its inverse: the eye plane
    // (0.5, 0, 0, 0.75) becomes (0.5, 0, 0, 0.5), the ones without x stay.
    const float s_plane[4] = {0.5f, 0, 0, 0.5f}, t_plane[4] = {0, 2, 0, -1}, r_plane[4] = {0, 0, 1, 0.25f};
    const float s_eye[4] = {0.5f, 0, 0, 0.75f};
    for (const auto &row : rows) {
        gl.LoadIdentity();
        const GLenum coords[3] = {GL_S, GL_T, GL_R}, enables[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
        for (int k = 0; k < row.coords; ++k) {
            gl.TexGeni(coords[k], GL_TEXTURE_GEN_MODE, row.mode);
            gl.Enable(enables[k]);
        }
        gl.TexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
        gl.TexGenfv(GL_T, GL_OBJECT_PLANE, t_plane);
        gl.TexGenfv(GL_R, GL_OBJECT_PLANE, r_plane);
        gl.Translatef(0.5f, 0, 0);
        gl.TexGenfv(GL_S, GL_EYE_PLANE, s_eye);
        gl.TexGenfv(GL_T, GL_EYE_PLANE, t_plane);
        gl.TexGenfv(GL_R, GL_EYE_PLANE, r_plane);
        gl.LoadIdentity();
        gl.Normal3d(n[0], n[1], n[2]);
        gl.TexCoord4f(9, 9, 9, 1);  // replaced by the generated ones
        gl.RasterPos3d(px, py, pz);
        GLint valid = 0;
        gl.GetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        E2E_CHECK(valid) << row.name;
        float got[4] = {};
        gl.GetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, got);
        for (int k = 0; k < row.coords; ++k)
            E2E_CHECK(fabs(got[k] - row.want[k]) < 1e-5) << row.name << " coordinate " << k << ": " << got[k] << " vs "
                                                         << row.want[k];
        E2E_CHECK_EQ(got[3], 1.0f) << row.name;
        for (int k = 0; k < 3; ++k) gl.Disable(enables[k]);
    }

    // Object linear s across a quad picks the texels of a 4x1 texture by column:
    // s = 0.5 x + 0.5 at pixel centre x gives texel floor(4 s) = floor(x / 4).
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.TexGenfv(GL_S, GL_OBJECT_PLANE, s_plane);
    gl.Enable(GL_TEXTURE_GEN_S);
    gl.TexCoord2f(0, 0.5f);
    clear(gl);
    quad(gl, -1, -1, 1, 1, 0);
    gl.Disable(GL_TEXTURE_GEN_S);
    gl.Disable(GL_TEXTURE_2D);
    for (int x = 1; x < W; x += 2) {
        const uint8_t *t = &texels[4 * (x / 4)];
        E2E_CHECK_PIXEL(c, x, 7, t[0], t[1], t[2], t[3]) << "column " << x;
    }
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A bilinear patch through glMap2f and glEvalMesh2: the colour map (u, v, 0, 1) evaluates to
// the parameters themselves (the patch spans the window, so pixel centre x gives
// u = (x + 1/2) / W); GL_AUTO_NORMAL makes the normal dp/du x dp/dv, here (0, 0, 1), which a
// light along z lights fully, instead of the current normal.
E2E_CASE(legacy_evaluator_meshes_and_auto_normals) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float points[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const float colours[16] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1};
    gl.Map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, points);
    gl.Map2f(GL_MAP2_COLOR_4, 0, 1, 4, 2, 0, 1, 8, 2, colours);
    gl.Enable(GL_MAP2_VERTEX_3);
    gl.Enable(GL_MAP2_COLOR_4);
    gl.MapGrid2f(4, 0, 1, 4, 0, 1);
    clear(gl);
    gl.EvalMesh2(GL_FILL, 0, 4, 0, 4);
    std::vector<uint8_t> px(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int bad = 0;
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            const int r = int((x + 0.5f) / W * 255 + 0.5f), g = int((y + 0.5f) / W * 255 + 0.5f);
            const uint8_t *p = &px[(y * W + x) * 4];
            if ((abs(p[0] - r) > 1 || abs(p[1] - g) > 1 || p[2] != 0 || p[3] != 255) && bad++ < 3) {
                E2E_CHECK(false) << "colour map at " << x << ", " << y << ": " << +p[0] << " " << +p[1] << " " << +p[2];
            }
        }
    gl.Disable(GL_MAP2_COLOR_4);

    // Lit by a white light along z, with the default material (ambient 0.2 under the scene's
    // 0.2, diffuse 0.8): 0.04 + 0.8 (n . l). The current normal (1, 0, 0) gives 0.04.
    const float light[4] = {0, 0, 1, 0};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Normal3f(1, 0, 0);
    for (bool automatic : {false, true}) {
        if (automatic) gl.Enable(GL_AUTO_NORMAL);
        clear(gl);
        gl.EvalMesh2(GL_FILL, 0, 4, 0, 4);
        const int v = automatic ? 214 : 10;  // 0.84 and 0.04 of 255
        E2E_CHECK_PIXEL_NEAR(c, 5, 9, v, v, v, 255, 1) << "auto normal " << automatic;
    }
    gl.Disable(GL_AUTO_NORMAL);
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_MAP2_VERTEX_3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// An ARB vertex program indexes a parameter array with an address register loaded by ARL
// (floor of its operand) and adds a program environment parameter.
E2E_CASE(legacy_arb_vertex_program_address_registers) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char text[] =
        "!!ARBvp1.0\n"
        "PARAM colours[4] = { program.local[0..3] };\n"
        "ADDRESS a;\n"
        "ARL a.x, vertex.texcoord[0].x;\n"
        "ADD result.color, colours[a.x + 1], program.env[2];\n"
        "MOV result.position, vertex.position;\n"
        "END\n";
    GLuint prog = 0;
    gl.GenProgramsARB(1, &prog);
    gl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, prog);
    gl.ProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(text)), text);
    GLint error_at = 0;
    gl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &error_at);
    E2E_REQUIRE(error_at == -1);
    // local[i]: (40 i, 200 - 40 i, 60, 255) / 255; env[2] adds 20 / 255 to red.
    for (int i = 0; i < 4; ++i)
        gl.ProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, GLuint(i), 40 * i / 255.0f, (200 - 40 * i) / 255.0f,
                                      60 / 255.0f, 1);
    gl.ProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 2, 20 / 255.0f, 0, 0, 0);
    gl.Enable(GL_VERTEX_PROGRAM_ARB);
    clear(gl);
    const struct {
        float s;      // ARL takes floor(s): the index is floor(s) + 1
        float x0, y0;  // the quarter of the window drawn
        int index;
    } rows[] = {{-0.5f, -1, -1, 0}, {0.2f, 0, -1, 1}, {1.9f, -1, 0, 2}, {2.0f, 0, 0, 3}};
    for (const auto &row : rows) {
        gl.TexCoord2f(row.s, 0);
        quad(gl, row.x0, row.y0, row.x0 + 1, row.y0 + 1, 0);
    }
    gl.Disable(GL_VERTEX_PROGRAM_ARB);
    for (const auto &row : rows) {
        const int x = row.x0 < 0 ? 4 : 12, y = row.y0 < 0 ? 4 : 12;
        E2E_CHECK_PIXEL(c, x, y, 40 * row.index + 20, 200 - 40 * row.index, 60, 255) << "s " << row.s;
    }
    gl.DeleteProgramsARB(1, &prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// GL_CLAMP clamps s to [0, 1] and, filtering linearly at the edge, weighs in the border colour:
// at s = 1 the last texel and the border half each; GL_NEAREST takes the last texel;
// GL_CLAMP_TO_BORDER past the image gives the border alone.
E2E_CASE(legacy_clamp_filters_with_the_border) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // A 2x2 image of (200, 0, 0, 255).
    uint8_t plain[16];
    for (int i = 0; i < 4; ++i) plain[4 * i] = 200, plain[4 * i + 1] = 0, plain[4 * i + 2] = 0, plain[4 * i + 3] = 255;
    const float border_colour[4] = {0, 0, 0.8f, 1};
    const struct {
        const char *name;
        GLenum wrap, filter;
        float s;
        int want[4];
    } rows[] = {
        {"CLAMP, LINEAR, border colour", GL_CLAMP, GL_LINEAR, 1.5f, {100, 0, 102, 255}},
        {"CLAMP, LINEAR, at s = 1", GL_CLAMP, GL_LINEAR, 1.0f, {100, 0, 102, 255}},
        {"CLAMP, NEAREST", GL_CLAMP, GL_NEAREST, 1.5f, {200, 0, 0, 255}},
        {"CLAMP_TO_EDGE, LINEAR", GL_CLAMP_TO_EDGE, GL_LINEAR, 1.5f, {200, 0, 0, 255}},
        {"CLAMP_TO_BORDER, LINEAR", GL_CLAMP_TO_BORDER, GL_LINEAR, 1.5f, {0, 0, 204, 255}},
    };
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const auto &row : rows) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, plain);
        gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border_colour);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, row.wrap);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, row.filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, row.filter);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << row.name;
        gl.Enable(GL_TEXTURE_2D);
        clear(gl);
        gl.TexCoord2f(row.s, 0.5f);  // t at the image's middle: both rows weigh the same
        quad(gl, -1, -1, 1, 1, 0);
        gl.Disable(GL_TEXTURE_2D);
        E2E_CHECK_PIXEL_NEAR(c, 7, 7, row.want[0], row.want[1], row.want[2], row.want[3], 1) << row.name;
    }
    gl.DeleteTextures(1, &tex);
}

// Two-sided lighting gives a back face the back material lit with the reversed normal; colour
// material replaces the ambient and diffuse of the faces it names by the current colour. With
// no ambient light and a white light along z: colour = diffuse (n . l).
E2E_CASE(legacy_two_sided_lighting_with_colour_material) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float none[4] = {0, 0, 0, 1}, light[4] = {0, 0, 1, 0}, back_diffuse[4] = {0.8f, 0.6f, 0.4f, 1};
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    const struct {
        const char *name;
        GLenum material_face;
        bool back;  // drawn clockwise: seen from the back
        float nz;
        int want[3];
    } rows[] = {
        {"front face, colour material front", GL_FRONT, false, 1, {51, 102, 153}},
        {"back face, colour material front: back material", GL_FRONT, true, -1, {204, 153, 102}},
        {"back face, colour material both", GL_FRONT_AND_BACK, true, -1, {51, 102, 153}},
        {"back face lit with the reversed normal: away from the light", GL_FRONT, true, 1, {0, 0, 0}},
        {"front face, colour material back: front material", GL_BACK, false, 1, {204, 204, 204}},
    };
    for (const auto &row : rows) {
        gl.Disable(GL_COLOR_MATERIAL);
        const float front_default[4] = {0.8f, 0.8f, 0.8f, 1};
        gl.Materialfv(GL_FRONT, GL_DIFFUSE, front_default);
        gl.Materialfv(GL_FRONT, GL_AMBIENT, none);
        gl.Materialfv(GL_BACK, GL_DIFFUSE, back_diffuse);
        gl.Materialfv(GL_BACK, GL_AMBIENT, none);
        gl.ColorMaterial(row.material_face, GL_AMBIENT_AND_DIFFUSE);
        gl.Enable(GL_COLOR_MATERIAL);
        gl.Color4f(0.2f, 0.4f, 0.6f, 1);
        gl.Normal3f(0, 0, row.nz);
        clear(gl);
        gl.Begin(GL_QUADS);
        if (row.back)
            gl.Vertex2f(-1, -1), gl.Vertex2f(-1, 1), gl.Vertex2f(1, 1), gl.Vertex2f(1, -1);
        else
            gl.Vertex2f(-1, -1), gl.Vertex2f(1, -1), gl.Vertex2f(1, 1), gl.Vertex2f(-1, 1);
        gl.End();
        E2E_CHECK_PIXEL_NEAR(c, 8, 8, row.want[0], row.want[1], row.want[2], 255, 1) << row.name;
    }
    gl.Disable(GL_COLOR_MATERIAL);
    gl.Disable(GL_LIGHTING);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
