// Current attribute values across state calls: a colour, normal or fog coordinate set after a
// draw and a state change reaches the next primitive, per-vertex colours survive edge flags and
// evaluator meshes, and a fog coordinate inside glBegin takes effect in its own primitive.
#include <string>

#include "e2e.h"

namespace {

constexpr int W = 32, H = 32;

void pixel_space(const e2e::gl_api &gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, W, 0, H, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

// A quad over the left (x0 = 0) or right (x0 = 16) half, with the current colour.
void quad(const e2e::gl_api &gl, float x0) {
    gl.Begin(GL_QUADS);
    gl.Vertex2f(x0, 0);
    gl.Vertex2f(x0 + 16, 0);
    gl.Vertex2f(x0 + 16, H);
    gl.Vertex2f(x0, H);
    gl.End();
}

// The same quad with a colour given at every vertex.
void coloured_quad(const e2e::gl_api &gl, float x0, GLubyte r, GLubyte g, GLubyte b) {
    gl.Begin(GL_QUADS);
    const float corners[4][2] = {{x0, 0}, {x0 + 16, 0}, {x0 + 16, H}, {x0, H}};
    for (const auto &c : corners) {
        gl.Color3ub(r, g, b);
        gl.Vertex2f(c[0], c[1]);
    }
    gl.End();
}

void check_half(const e2e::context &c, int x0, int r, int g, int b, const char *what, int a = 255) {
    for (int y : {2, H / 2, H - 3})
        for (int x : {x0 + 2, x0 + 13}) E2E_CHECK_PIXEL(c, x, y, r, g, b, a) << what;
}

struct state_call {
    const char *name;
    void (*call)(const e2e::gl_api &gl);
};

const state_call kStateCalls[] = {
    {"glDisable(GL_DITHER)", [](const e2e::gl_api &gl) { gl.Disable(GL_DITHER); }},
    {"glMatrixMode, glLoadIdentity, glOrtho",
     [](const e2e::gl_api &gl) {
         gl.MatrixMode(GL_PROJECTION);
         gl.LoadIdentity();
         gl.Ortho(0, W, 0, H, -1, 1);
         gl.MatrixMode(GL_MODELVIEW);
     }},
    {"glReadBuffer(GL_BACK)", [](const e2e::gl_api &gl) { gl.ReadBuffer(GL_BACK); }},
    {"glEnable(GL_BLEND)", [](const e2e::gl_api &gl) { gl.Enable(GL_BLEND); }},
};

}  // namespace

// A quad drawn from arrays: positions, and colours when given.
void array_quad(const e2e::gl_api &gl, float x0, const GLubyte *colours) {
    const float v[8] = {x0, 0, x0 + 16, 0, x0 + 16, H, x0, H};
    gl.VertexPointer(2, GL_FLOAT, 0, v);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    if (colours != nullptr) {
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
        gl.EnableClientState(GL_COLOR_ARRAY);
    }
    gl.DrawArrays(GL_QUADS, 0, 4);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
}

// A red quad (glBegin with the current colour, or arrays with a colour array), a state call,
// then glColor3ub(0, 255, 0) (and a normal and a texture coordinate, which the draw does not
// use) and a second quad (glBegin or arrays without colours): green, and still green for a
// third quad after the state call again.
E2E_CASE(colour_set_after_a_state_call_reaches_the_next_primitive) {
    const GLubyte reds[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    for (const state_call &s : kStateCalls) {
        e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
        E2E_CHECK(c.ok()) << s.name;
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        pixel_space(gl);
        gl.ClearColor(0, 0, 0, 1);
        // The colour-array draw comes first: the context's first array draw sets up its inputs.
        for (int kinds : {3, 2, 1, 0}) {
            const bool first_arrays = kinds & 1, second_arrays = kinds & 2;
            const std::string what = std::string(s.name) + (first_arrays ? ", colour array" : ", glBegin") +
                                     (second_arrays ? " then arrays" : " then glBegin");
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Color3ub(255, 0, 0);
            if (first_arrays) array_quad(gl, 0, reds);
            else quad(gl, 0);
            s.call(gl);
            gl.Color3ub(0, 255, 0);
            gl.Normal3f(0, 1, 0);
            gl.TexCoord2f(0.5f, 0.5f);
            if (second_arrays) array_quad(gl, 16, nullptr);
            else quad(gl, 16);
            check_half(c, 0, 255, 0, 0, what.c_str());
            check_half(c, 16, 0, 255, 0, what.c_str());
            s.call(gl);
            if (second_arrays) array_quad(gl, 0, nullptr);
            else quad(gl, 0);
            check_half(c, 0, 0, 255, 0, what.c_str());
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
        }
    }
}

// Per-vertex colours of the primitive after one that used glEdgeFlag inside glBegin/glEnd,
// and after glEvalMesh1.
E2E_CASE(per_vertex_colours_after_edge_flags_and_eval_mesh) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_space(gl);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_QUADS);
    const float left[4][2] = {{0, 0}, {16, 0}, {16, H}, {0, H}};
    for (const auto &v : left) {
        gl.EdgeFlag(GL_TRUE);
        gl.Color3ub(255, 0, 0);
        gl.Vertex2f(v[0], v[1]);
    }
    gl.End();
    coloured_quad(gl, 16, 0, 255, 0);
    check_half(c, 0, 255, 0, 0, "edge-flagged quad");
    check_half(c, 16, 0, 255, 0, "the quad after it");

    // A one-dimensional map drawn as a line mesh along the bottom row, then a quad with its
    // own colours.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const float line[2][3] = {{0, 0.5f, 0}, {W, 0.5f, 0}};
    gl.Map1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, &line[0][0]);
    gl.Enable(GL_MAP1_VERTEX_3);
    gl.MapGrid1f(4, 0, 1);
    gl.Color3ub(0, 0, 255);
    gl.EvalMesh1(GL_LINE, 0, 4);
    gl.Disable(GL_MAP1_VERTEX_3);
    coloured_quad(gl, 16, 255, 255, 0);
    E2E_CHECK_PIXEL(c, 4, 0, 0, 0, 255, 255) << "the mesh line";
    check_half(c, 16, 255, 255, 0, "the quad after glEvalMesh1");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Linear fog over the fog coordinate: a quad whose fog coordinate (given inside glBegin) is
// at the fog end shows the fog colour, the next one at the start its own colour, each in its
// own draw.
E2E_CASE(fog_coordinate_inside_begin_takes_effect_in_its_primitive) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_space(gl);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_FOG);
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogf(GL_FOG_START, 0);
    gl.Fogf(GL_FOG_END, 1);
    const float blue[4] = {0, 0, 1, 1};
    gl.Fogfv(GL_FOG_COLOR, blue);
    gl.Fogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
    gl.Color3ub(255, 0, 0);
    for (float x0 : {0.0f, 16.0f}) {
        gl.Begin(GL_QUADS);
        gl.FogCoordf(x0 == 0 ? 1.0f : 0.0f);
        gl.Vertex2f(x0, 0);
        gl.Vertex2f(x0 + 16, 0);
        gl.Vertex2f(x0 + 16, H);
        gl.Vertex2f(x0, H);
        gl.End();
        gl.Flush();
    }
    check_half(c, 0, 0, 0, 255, "fog coordinate 1: the fog colour");
    check_half(c, 16, 255, 0, 0, "fog coordinate 0: the quad's colour");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A map given again, and a colour map enabled, after a first mesh: the next mesh follows them.
E2E_CASE(changed_evaluator_maps_reach_the_next_mesh) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_space(gl);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color3ub(255, 255, 255);
    gl.Enable(GL_MAP1_VERTEX_3);
    gl.MapGrid1f(4, 0, 1);
    const float bottom[2][3] = {{0, 0.5f, 0}, {W, 0.5f, 0}};
    gl.Map1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, &bottom[0][0]);
    gl.EvalMesh1(GL_LINE, 0, 4);
    E2E_CHECK_PIXEL(c, 8, 0, 255, 255, 255, 255) << "first map";
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const float higher[2][3] = {{0, 10.5f, 0}, {W, 10.5f, 0}};
    gl.Map1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, &higher[0][0]);
    const float greens[2][4] = {{0, 1, 0, 1}, {0, 1, 0, 1}};
    gl.Map1f(GL_MAP1_COLOR_4, 0, 1, 4, 2, &greens[0][0]);
    gl.Enable(GL_MAP1_COLOR_4);
    gl.EvalMesh1(GL_LINE, 0, 4);
    E2E_CHECK_PIXEL(c, 8, 0, 0, 0, 0, 255) << "the old line is gone";
    E2E_CHECK_PIXEL(c, 8, 10, 0, 255, 0, 255) << "the new map and its colours";
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

using ubyte_colour_call = void (*)(const e2e::gl_api &gl, const GLubyte *c);

// The unsigned-byte colour forms; the three-component ones leave alpha at 1.
const struct ubyte_colour_form {
    const char *name;
    bool alpha;
    ubyte_colour_call call;
} kUbyteColourForms[] = {
    {"glColor3ub", false, [](const e2e::gl_api &gl, const GLubyte *c) { gl.Color3ub(c[0], c[1], c[2]); }},
    {"glColor3ubv", false, [](const e2e::gl_api &gl, const GLubyte *c) { gl.Color3ubv(c); }},
    {"glColor4ub", true, [](const e2e::gl_api &gl, const GLubyte *c) { gl.Color4ub(c[0], c[1], c[2], c[3]); }},
    {"glColor4ubv", true, [](const e2e::gl_api &gl, const GLubyte *c) { gl.Color4ubv(c); }},
};

// Where the colour call is made: once before glBegin, before each vertex inside it, or (the
// same per-vertex calls) compiled into a display list that is then called, or compiled and
// executed at once.
enum class ubyte_colour_way { before_begin, per_vertex, list_called, list_compile_and_execute };
const struct {
    const char *name;
    ubyte_colour_way way;
} kUbyteColourWays[] = {
    {"before glBegin", ubyte_colour_way::before_begin},
    {"per vertex", ubyte_colour_way::per_vertex},
    {"compiled, then called", ubyte_colour_way::list_called},
    {"GL_COMPILE_AND_EXECUTE", ubyte_colour_way::list_compile_and_execute},
};

// A quad over columns [x0, x0 + 16), its colour from form, called as way says.
void ubyte_colour_quad(const e2e::gl_api &gl, const ubyte_colour_form &form, ubyte_colour_way way, float x0,
                       const GLubyte *colour) {
    const bool list = way == ubyte_colour_way::list_called || way == ubyte_colour_way::list_compile_and_execute;
    if (list) gl.NewList(1, way == ubyte_colour_way::list_called ? GL_COMPILE : GL_COMPILE_AND_EXECUTE);
    if (way == ubyte_colour_way::before_begin) form.call(gl, colour);
    gl.Begin(GL_QUADS);
    const float corners[4][2] = {{x0, 0}, {x0 + 16, 0}, {x0 + 16, H}, {x0, H}};
    for (const auto &p : corners) {
        if (way != ubyte_colour_way::before_begin) form.call(gl, colour);
        gl.Vertex2f(p[0], p[1]);
    }
    gl.End();
    if (list) gl.EndList();
    if (way == ubyte_colour_way::list_called) gl.CallList(1);
}

}  // namespace

// Every unsigned-byte colour form, called every way: the current colour is c / 255 in each
// channel (exactly the single-precision quotient; alpha 1 for the three-component forms), and
// the quad's pixels in the 8-bit window hold the bytes themselves. Two colours side by side,
// each channel of one the other's complement, so that no channel keeps a stale value.
E2E_CASE(unsigned_byte_colours_set_the_current_colour_and_pixels) {
    const GLubyte colours[2][4] = {{1, 127, 254, 128}, {254, 128, 1, 127}};
    for (const ubyte_colour_form &form : kUbyteColourForms)
        for (const auto &way : kUbyteColourWays) {
            const std::string what = std::string(form.name) + ", " + way.name;
            e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
            E2E_CHECK(c.ok()) << what;
            if (!c.ok()) continue;
            const e2e::gl_api &gl = c.gl;
            pixel_space(gl);
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            for (int q = 0; q < 2; ++q) {
                const GLubyte *colour = colours[q];
                ubyte_colour_quad(gl, form, way.way, 16.0f * q, colour);
                GLfloat current[4] = {};
                gl.GetFloatv(GL_CURRENT_COLOR, current);
                for (int k = 0; k < 4; ++k) {
                    const float want = k < 3 || form.alpha ? static_cast<float>(colour[k]) / 255.0f : 1.0f;
                    E2E_CHECK_EQ(current[k], want) << what << ", quad " << q << ", channel " << k;
                }
            }
            for (int q = 0; q < 2; ++q) {
                const GLubyte *colour = colours[q];
                check_half(c, 16 * q, colour[0], colour[1], colour[2], what.c_str(), form.alpha ? colour[3] : 255);
            }
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
        }
}
