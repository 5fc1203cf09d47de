// glBegin/glEnd with more vertices than one store holds: each vertex keeps the attribute values
// current when it was given, whether the attributes come with every vertex or only now and then,
// and strips, fans and polygons continue across the store's end without gaps.

#include <vector>

#include "e2e.h"

namespace {

constexpr int kSize = 64;

// The colour of the grid point or pixel column n: every component differs between neighbours.
void color_of(int n, GLubyte out[4]) {
    out[0] = static_cast<GLubyte>(n * 37 + 11);
    out[1] = static_cast<GLubyte>(n * 101 + 7);
    out[2] = static_cast<GLubyte>(n * 13 + 200);
    out[3] = static_cast<GLubyte>(n * 53 + 1);
}

// A window-sized orthographic projection: (x, y) is window pixel (x, y).
void pixel_projection(const e2e::gl_api &gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, kSize, 0, kSize, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Viewport(0, 0, kSize, kSize);
}

// The window's pixels that the rule does not accept: how many, and the first (x, y) of them.
struct wrong_pixels {
    int count = 0, first_x = -1, first_y = -1;
};
// accepts(x, y, rgba) tells whether pixel (x, y) is as the rule says.
template <typename Accepts>
wrong_pixels check_window(const e2e::gl_api &gl, Accepts accepts) {
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    wrong_pixels w;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (accepts(x, y, &pixels[static_cast<size_t>(y * kSize + x) * 4])) continue;
            if (w.count++ == 0) w.first_x = x, w.first_y = y;
        }
    }
    return w;
}

}  // namespace

// One point a pixel, 4,096 vertices (more than one store of position and colour holds), the
// colour given every k-th vertex (glColor4ubv, glColor4ub at every third n): a pixel shows the
// colour given last at or before its vertex. A texture coordinate with every vertex widens the
// vertex and is given after the colour, so the colour of the vertices without a glColor comes
// from the current value. With mixed forms every other glColor is glColor3f (of i / 255), whose
// alpha is 1 (255): the alpha of the four-component form before it must not stay. The same
// calls compiled into a display list (GL_COMPILE_AND_EXECUTE) draw the same pixels, and
// calling the list again does too.
E2E_CASE(immediate_points_keep_the_current_colour_across_the_store) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_projection(gl);
    struct variant {
        int every;        // a glColor4ubv every this many vertices
        bool texcoord;    // a glTexCoord2f with every vertex as well
        bool list;        // compiled and executed, then the list called once more
        bool mixed;       // glColor3f for odd n
    };
    static const variant variants[] = {{1, false, false, false}, {2, false, false, false}, {7, false, false, false},
                                       {4096, false, false, false}, {1, true, false, false}, {3, true, false, false},
                                       {1, false, false, true}, {3, true, false, true}, {1, false, true, false},
                                       {5, true, true, true}};
    // The colour vertex n shows: the one given at n - n % every, alpha 255 from glColor3f.
    const auto expected = [](const variant &v, int n, GLubyte out[4]) {
        const int given = n - n % v.every;
        color_of(given, out);
        if (v.mixed && given % 2 == 1) out[3] = 255;
    };
    const GLuint list = gl.GenLists(1);
    for (const variant &v : variants) {
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        if (v.list) gl.NewList(list, GL_COMPILE_AND_EXECUTE);
        gl.Begin(GL_POINTS);
        for (int n = 0; n < kSize * kSize; ++n) {
            if (n % v.every == 0) {
                GLubyte col[4];
                color_of(n, col);
                if (v.mixed && n % 2 == 1)
                    gl.Color3f(col[0] / 255.0f, col[1] / 255.0f, col[2] / 255.0f);
                else if (n % 3 == 2)
                    gl.Color4ub(col[0], col[1], col[2], col[3]);
                else
                    gl.Color4ubv(col);
            }
            if (v.texcoord) gl.TexCoord2f(static_cast<float>(n), 0.5f);
            gl.Vertex3f(static_cast<float>(n % kSize) + 0.5f, static_cast<float>(n / kSize) + 0.5f, 0.0f);
        }
        gl.End();
        if (v.list) {
            gl.EndList();
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Color4ub(1, 2, 3, 4);  // the list sets the colour of its first vertex itself
            gl.CallList(list);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const wrong_pixels wrong = check_window(gl, [&](int x, int y, const uint8_t *got) {
            GLubyte want[4];
            expected(v, y * kSize + x, want);
            return got[0] == want[0] && got[1] == want[1] && got[2] == want[2] && got[3] == want[3];
        });
        E2E_CHECK_EQ(wrong.count, 0) << "every " << v.every << (v.texcoord ? " with texcoord" : "")
                                     << (v.list ? " from a list" : "") << (v.mixed ? " mixed forms" : "")
                                     << ", first wrong vertex " << wrong.first_y * kSize + wrong.first_x;
        // After glEnd the current colour is the last one given, i / 255 exactly.
        GLfloat current[4] = {};
        gl.GetFloatv(GL_CURRENT_COLOR, current);
        GLubyte last[4];
        expected(v, kSize * kSize - 1, last);
        for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(current[k], static_cast<float>(last[k]) / 255.0f) << k;
        if (v.texcoord) {
            GLfloat tc[4] = {};
            gl.GetFloatv(GL_CURRENT_TEXTURE_COORDS, tc);
            E2E_CHECK_EQ(tc[0], static_cast<float>(kSize * kSize - 1));
            E2E_CHECK_EQ(tc[1], 0.5f);
            E2E_CHECK_EQ(tc[3], 1.0f);
        }
    }
    gl.DeleteLists(list, 1);
}

// A strip across the window, 32 steps a pixel (4,098 vertices: the store ends inside it), the
// vertices of pixel column j coloured color_of(j), flat shaded. The triangle or quad that covers
// a pixel centre x = j + 0.5 spans x_k <= j + 0.5 <= x_k+1 with j + 0.5 a step of the grid, so its
// last vertex, the one flat shading takes, lies in column j: every pixel of column j shows
// color_of(j), with the colour given at every vertex or only where the column changes.
E2E_CASE(immediate_strips_across_the_store_take_their_last_vertex_colour) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_projection(gl);
    gl.ShadeModel(GL_FLAT);
    constexpr int kSteps = kSize * 32;
    struct variant {
        GLenum mode;
        bool every_vertex;
    };
    static const variant variants[] = {{GL_TRIANGLE_STRIP, true}, {GL_TRIANGLE_STRIP, false},
                                       {GL_QUAD_STRIP, true}, {GL_QUAD_STRIP, false}};
    for (const variant &v : variants) {
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Begin(v.mode);
        int given = -1;
        for (int k = 0; k <= kSteps; ++k) {
            const float x = static_cast<float>(k) / 32.0f;
            const int column = k / 32;
            for (const float y : {0.0f, static_cast<float>(kSize)}) {
                if (v.every_vertex || column != given) {
                    GLubyte col[4];
                    color_of(column, col);
                    gl.Color4ubv(col);
                    given = column;
                }
                gl.Vertex2f(x, y);
            }
        }
        gl.End();
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const wrong_pixels wrong = check_window(gl, [](int x, int, const uint8_t *got) {
            GLubyte want[4];
            color_of(x, want);
            return got[0] == want[0] && got[1] == want[1] && got[2] == want[2];
        });
        E2E_CHECK_EQ(wrong.count, 0) << (v.mode == GL_QUAD_STRIP ? "quad strip" : "triangle strip")
                                     << (v.every_vertex ? ", colour every vertex" : ", colour on change")
                                     << ", first wrong pixel " << wrong.first_x << "," << wrong.first_y;
    }
}

// A fan and a polygon around the square (8, 8)-(56, 56), its edges traced with 4,000 vertices
// (collinear runs: the store ends inside them), one colour: exactly the square's pixels take
// it, none inside is lost where the primitive continues in a new store. The colour comes with
// every vertex or once before glBegin.
E2E_CASE(immediate_fans_and_polygons_across_the_store_cover_their_outline) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_projection(gl);
    constexpr int kPerEdge = 1000;
    constexpr float kLo = 8.0f, kHi = 56.0f;
    struct variant {
        GLenum mode;
        bool every_vertex;
    };
    static const variant variants[] = {{GL_TRIANGLE_FAN, true}, {GL_TRIANGLE_FAN, false},
                                       {GL_POLYGON, true}, {GL_POLYGON, false}};
    const GLubyte col[4] = {40, 180, 90, 255};
    for (const variant &v : variants) {
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Color4ub(0, 0, 0, 255);
        if (!v.every_vertex) gl.Color4ubv(col);
        gl.Begin(v.mode);
        // Counter-clockwise from (kLo, kLo): bottom, right, top, left edge.
        for (int e = 0; e < 4; ++e) {
            for (int i = 0; i < kPerEdge; ++i) {
                const float t = kLo + (kHi - kLo) * static_cast<float>(i) / kPerEdge;
                const float s = kLo + kHi - t;
                const float xy[4][2] = {{t, kLo}, {kHi, t}, {s, kHi}, {kLo, s}};
                if (v.every_vertex) gl.Color4ubv(col);
                gl.Vertex2f(xy[e][0], xy[e][1]);
            }
        }
        gl.End();
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const wrong_pixels wrong = check_window(gl, [&col](int x, int y, const uint8_t *got) {
            const bool inside = x >= 8 && x < 56 && y >= 8 && y < 56;
            const bool shows = got[0] == col[0] && got[1] == col[1] && got[2] == col[2];
            const bool black = got[0] == 0 && got[1] == 0 && got[2] == 0;
            return inside ? shows : black;
        });
        E2E_CHECK_EQ(wrong.count, 0) << (v.mode == GL_POLYGON ? "polygon" : "fan")
                                     << (v.every_vertex ? ", colour every vertex" : ", colour once")
                                     << ", first wrong pixel " << wrong.first_x << "," << wrong.first_y;
    }
}

// glColor4ubv and glColor4ub while a list compiles (GL_COMPILE), inside and outside
// glBegin/glEnd, record and do not execute: the current colour stays until the list is called,
// and then it is the last one recorded, i / 255; the point drawn takes the one before its vertex.
E2E_CASE(immediate_byte_colours_compile_into_lists_without_executing) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_projection(gl);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color4f(0.25f, 0.5f, 0.75f, 1.0f);
    const GLuint list = gl.GenLists(1);
    const GLubyte point[4] = {200, 100, 50, 255}, after[4] = {7, 8, 9, 10};
    gl.NewList(list, GL_COMPILE);
    gl.Color4ub(1, 2, 3, 4);
    gl.Begin(GL_POINTS);
    gl.Color4ubv(point);
    gl.Vertex2f(5.5f, 6.5f);
    gl.End();
    gl.Color4ubv(after);
    gl.EndList();
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLfloat current[4] = {};
    gl.GetFloatv(GL_CURRENT_COLOR, current);
    const GLfloat before[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(current[k], before[k]) << k;
    E2E_CHECK_PIXEL(c, 5, 6, 0, 0, 0, 0);
    gl.CallList(list);
    gl.GetFloatv(GL_CURRENT_COLOR, current);
    for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(current[k], static_cast<float>(after[k]) / 255.0f) << k;
    E2E_CHECK_PIXEL(c, 5, 6, point[0], point[1], point[2], point[3]);
    gl.DeleteLists(list, 1);
}
