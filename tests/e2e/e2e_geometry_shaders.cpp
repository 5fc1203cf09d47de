// Geometry shaders on the 3.3 core context: primitives emitted twice, points grown into quads,
// gl_in[] positions and varying arrays from the vertex stage passed on to the fragment stage,
// gl_PrimitiveIDIn (across long, indexed and instanced draws) and gl_PrimitiveID, EndPrimitive
// splitting a strip, adjacency input, a uniform and a texture read in the stage, transform
// feedback of what it emits, a uniform block, flat outputs and the provoking vertex, the
// draw-mode check, and the absence of tessellation.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 32, H = 32;

// A vertex array of 2D positions (attribute 0) and optional RGB colours (attribute 1), drawn
// with the program after a black clear.
struct scene {
    e2e::context &c;
    GLuint vao = 0, vbo[2] = {};

    scene(e2e::context &ctx, const float *pos, int vertices, const float *rgb = nullptr) : c(ctx) {
        const e2e::gl_api &gl = c.gl;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(2, vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo[0]);
        gl.BufferData(GL_ARRAY_BUFFER, vertices * 2 * sizeof(float), pos, GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        if (rgb != nullptr) {
            gl.BindBuffer(GL_ARRAY_BUFFER, vbo[1]);
            gl.BufferData(GL_ARRAY_BUFFER, vertices * 3 * sizeof(float), rgb, GL_STATIC_DRAW);
            gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            gl.EnableVertexAttribArray(1);
        }
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    ~scene() {
        c.gl.DeleteBuffers(2, vbo);
        c.gl.DeleteVertexArrays(1, &vao);
    }
};

const char *const kPosVs =
    "#version 330 core\n"
    "layout(location = 0) in vec2 pos;\n"
    "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";

const char *const kGreenFs =
    "#version 330 core\n"
    "out vec4 frag;\n"
    "void main() { frag = vec4(0.0, 1.0, 0.0, 1.0); }\n";

const char *const kColourFs =
    "#version 330 core\n"
    "in vec3 gcolour;\n"
    "out vec4 frag;\n"
    "void main() { frag = vec4(gcolour, 1.0); }\n";

// Pixel centre of window column/row for a clip coordinate.
constexpr int px(float clip) { return static_cast<int>((clip + 1.0f) * 0.5f * W); }

// ---- programs drawn and read back ---------------------------------------------------------
// A case of this kind links the vertex, geometry and fragment shaders, fills the scene's
// vertex array (positions, colours when given) and runs its steps in order: each sets state
// (a uniform, the provoking vertex), clears when asked, draws the arrays, expects no GL error,
// reads the pixels and, when asked, swaps and reads what the window shows.

struct pixel_check {
    int x, y, r, g, b, a;
    int tolerance;  // per component
    const char *what;
};
struct presented_check {
    int x, y;
    uint32_t rgb;
};
struct draw_step {
    void (*before)(const e2e::gl_api &gl, GLuint program);  // null: nothing
    bool clear;
    GLenum mode;
    GLint first;
    GLsizei count;
    std::vector<pixel_check> pixels;
    std::vector<presented_check> presented = {};  // after a swap
};
struct draw_case {
    const char *name;
    const char *vs, *gs, *fs;
    std::vector<float> positions, colours;  // 2D positions; RGB per vertex (empty: none)
    std::vector<draw_step> steps;
};

void set_int(const e2e::gl_api &gl, GLuint program, const char *name, GLint value) {
    gl.Uniform1i(gl.GetUniformLocation(program, name), value);
}

const draw_case kDrawCases[] = {
    // Each triangle is emitted as it is and once more moved by a uniform offset: the copy lands
    // on the right half, the left half keeps the original, and nothing lies between them.
    {"gs_emits_each_triangle_twice", kPosVs,
     "#version 330 core\n"
     "layout(triangles) in;\n"
     "layout(triangle_strip, max_vertices = 6) out;\n"
     "uniform vec2 offset;\n"
     "void main() {\n"
     "    for (int copy = 0; copy < 2; ++copy) {\n"
     "        for (int i = 0; i < 3; ++i) {\n"
     "            gl_Position = gl_in[i].gl_Position + vec4(offset * float(copy), 0.0, 0.0);\n"
     "            EmitVertex();\n"
     "        }\n"
     "        EndPrimitive();\n"
     "    }\n"
     "}\n",
     kGreenFs,
     // A quad over x in [-1, -0.5] as two triangles.
     {-1, -1, -0.5f, -1, -1, 1, -0.5f, -1, -0.5f, 1, -1, 1},
     {},
     {{[](const e2e::gl_api &gl, GLuint p) { gl.Uniform2f(gl.GetUniformLocation(p, "offset"), 1.5f, 0.0f); },
       false, GL_TRIANGLES, 0, 6,
       {{px(-0.75f), 2, 0, 255, 0, 255, 0, "original"},
        {px(0.75f), 2, 0, 255, 0, 255, 0, "copy"},
        {px(0.0f), 2, 0, 0, 0, 255, 0, "between"},
        {px(-0.75f), H / 2, 0, 255, 0, 255, 0, "original"},
        {px(0.75f), H / 2, 0, 255, 0, 255, 0, "copy"},
        {px(0.0f), H / 2, 0, 0, 0, 255, 0, "between"},
        {px(-0.75f), H - 3, 0, 255, 0, 255, 0, "original"},
        {px(0.75f), H - 3, 0, 255, 0, 255, 0, "copy"},
        {px(0.0f), H - 3, 0, 0, 0, 255, 0, "between"}},
       {{px(0.75f), H / 2, 0x00ff00u}}}}},

    // Points in, a four-vertex triangle strip out: each point becomes a square of half-size
    // 0.25 around it; the space between the two squares stays clear. The squares are read
    // inside, well away from the single pixel a point would have drawn.
    {"gs_points_become_quads", kPosVs,
     "#version 330 core\n"
     "layout(points) in;\n"
     "layout(triangle_strip, max_vertices = 4) out;\n"
     "void main() {\n"
     "    vec4 p = gl_in[0].gl_Position;\n"
     "    gl_Position = p + vec4(-0.25, -0.25, 0.0, 0.0); EmitVertex();\n"
     "    gl_Position = p + vec4( 0.25, -0.25, 0.0, 0.0); EmitVertex();\n"
     "    gl_Position = p + vec4(-0.25,  0.25, 0.0, 0.0); EmitVertex();\n"
     "    gl_Position = p + vec4( 0.25,  0.25, 0.0, 0.0); EmitVertex();\n"
     "}\n",
     kGreenFs,
     {-0.5f, -0.5f, 0.5f, 0.5f},
     {},
     {{nullptr, false, GL_POINTS, 0, 2,
       {{px(-0.5f - 0.2f), px(-0.5f - 0.2f), 0, 255, 0, 255, 0, "square at -0.5"},
        {px(-0.5f + 0.2f), px(-0.5f + 0.2f), 0, 255, 0, 255, 0, "square at -0.5"},
        {px(-0.5f - 0.2f), px(-0.5f + 0.2f), 0, 255, 0, 255, 0, "square at -0.5"},
        {px(0.5f - 0.2f), px(0.5f - 0.2f), 0, 255, 0, 255, 0, "square at 0.5"},
        {px(0.5f + 0.2f), px(0.5f + 0.2f), 0, 255, 0, 255, 0, "square at 0.5"},
        {px(0.5f - 0.2f), px(0.5f + 0.2f), 0, 255, 0, 255, 0, "square at 0.5"},
        {px(0.0f), px(0.0f), 0, 0, 0, 255, 0, "between the squares"},
        {px(-0.5f), px(0.5f), 0, 0, 0, 255, 0, "off the squares"}}}}},

    // The geometry stage reads gl_in[i].gl_Position and the vertex stage's colour array, and
    // hands one colour on to the fragment stage: each triangle takes the colour of its vertex 2
    // (vcolour[2]), then of vertex 0 (vcolour[0]) under a uniform that picks the element.
    {"gs_reads_gl_in_and_a_varying_array",
     "#version 330 core\n"
     "layout(location = 0) in vec2 pos;\n"
     "layout(location = 1) in vec3 colour;\n"
     "out vec3 vcolour;\n"
     "out float vscale;\n"
     "void main() { gl_Position = vec4(pos, 0.0, 1.0); vcolour = colour; vscale = 0.5; }\n",
     "#version 330 core\n"
     "layout(triangles) in;\n"
     "layout(triangle_strip, max_vertices = 3) out;\n"
     "in vec3 vcolour[];\n"
     "in float vscale[];\n"
     "uniform int pick;\n"
     "out vec3 gcolour;\n"
     "void main() {\n"
     "    for (int i = 0; i < gl_in.length(); ++i) {\n"
     "        gl_Position = gl_in[i].gl_Position;\n"
     "        gcolour = vcolour[pick] * (vscale[i] * 2.0);\n"
     "        EmitVertex();\n"
     "    }\n"
     "}\n",
     kColourFs,
     // Two triangles: the left half and the right half, each vertex its own colour.
     {-1, -1, 0, -1, -1, 1, 0, -1, 1, -1, 1, 1},
     {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1},
     {{[](const e2e::gl_api &gl, GLuint p) { set_int(gl, p, "pick", 2); }, false, GL_TRIANGLES, 0, 6,
       {{4, 4, 0, 0, 255, 255, 0, "left triangle, vertex 2"},
        {W - 3, H / 2, 255, 0, 255, 255, 0, "right triangle, vertex 2"}}},
      {[](const e2e::gl_api &gl, GLuint p) { set_int(gl, p, "pick", 0); }, true, GL_TRIANGLES, 0, 6,
       {{4, 4, 255, 0, 0, 255, 0, "left triangle, vertex 0"},
        {W - 3, H / 2, 255, 255, 0, 255, 0, "right triangle, vertex 0"}}}}},

    // gl_PrimitiveIDIn counts the input primitives of the draw from 0: four triangles in a row,
    // each coloured by its id, and the count restarts at the next draw.
    {"gs_primitive_id_in_counts_primitives", kPosVs,
     "#version 330 core\n"
     "layout(triangles) in;\n"
     "layout(triangle_strip, max_vertices = 3) out;\n"
     "out vec3 gcolour;\n"
     "void main() {\n"
     "    vec3 c = vec3(float(gl_PrimitiveIDIn) / 4.0, gl_PrimitiveIDIn == 0 ? 1.0 : 0.0, 1.0);\n"
     "    for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; gcolour = c; EmitVertex(); }\n"
     "}\n",
     kColourFs,
     // Four bands of x as four triangles, each covering the lower half of its band.
     {-1, -1, -0.5f, -1, -0.5f, 1, -0.5f, -1, 0, -1, 0, 1, 0, -1, 0.5f, -1, 0.5f, 1, 0.5f, -1, 1, -1, 1, 1},
     {},
     // Values id / 4 in 8 bits: 0, 64, 128, 191 (+-1 for the conversion's rounding).
     {{nullptr, false, GL_TRIANGLES, 0, 12,
       {{px(-1.0f + 0.4f), 2, 0, 255, 255, 255, 1, "triangle 0"},
        {px(-0.5f + 0.4f), 2, 64, 0, 255, 255, 1, "triangle 1"},
        {px(0.0f + 0.4f), 2, 128, 0, 255, 255, 1, "triangle 2"},
        {px(0.5f + 0.4f), 2, 191, 0, 255, 255, 1, "triangle 3"}}},
      // A second draw of the last two triangles starts again at 0.
      {nullptr, true, GL_TRIANGLES, 6, 6,
       {{px(0.4f), 2, 0, 255, 255, 255, 0, "first triangle of the second draw"},
        {px(0.9f), 2, 64, 0, 255, 255, 1, "second triangle of the second draw"}}}}},

    // EndPrimitive ends a strip: two separate triangles at the window's left and right edges.
    // Were the six vertices one strip, its middle triangles would cover the window's centre.
    {"gs_end_primitive_splits_strips", kPosVs,
     "#version 330 core\n"
     "layout(points) in;\n"
     "layout(triangle_strip, max_vertices = 6) out;\n"
     "uniform bool split;\n"
     "void emit(vec2 p) { gl_Position = vec4(p, 0.0, 1.0); EmitVertex(); }\n"
     "void main() {\n"
     "    emit(vec2(-1.0, -1.0)); emit(vec2(-0.5, -1.0)); emit(vec2(-1.0, 1.0));\n"
     "    if (split) EndPrimitive();\n"
     "    emit(vec2(1.0, -1.0)); emit(vec2(0.5, 1.0)); emit(vec2(1.0, 1.0));\n"
     "}\n",
     kGreenFs,
     {0, 0},
     {},
     {{[](const e2e::gl_api &gl, GLuint p) { set_int(gl, p, "split", 1); }, false, GL_POINTS, 0, 1,
       {{1, 1, 0, 255, 0, 255, 0, "left triangle"},
        {W - 2, H - 2, 0, 255, 0, 255, 0, "right triangle"},
        {W / 2, H / 2, 0, 0, 0, 255, 0, "split strip leaves the centre"}}},
      // The same vertices as one strip do cover it.
      {[](const e2e::gl_api &gl, GLuint p) { set_int(gl, p, "split", 0); }, true, GL_POINTS, 0, 1,
       {{W / 2, H / 2, 0, 255, 0, 255, 0, "one strip covers the centre"}}}}},

    // Lines with adjacency in, a line strip out: the stage draws only the segment between the
    // inner two vertices (gl_in[1] to gl_in[2]), a horizontal line through the window's middle
    // (y = 1 / H, the centre of row H / 2) that stops short of the outer vertices.
    {"gs_lines_adjacency_to_line_strip", kPosVs,
     "#version 330 core\n"
     "layout(lines_adjacency) in;\n"
     "layout(line_strip, max_vertices = 2) out;\n"
     "void main() {\n"
     "    gl_Position = gl_in[1].gl_Position; EmitVertex();\n"
     "    gl_Position = gl_in[2].gl_Position; EmitVertex();\n"
     "}\n",
     kGreenFs,
     {-1, 1.0f / H, -0.5f, 1.0f / H, 0.5f, 1.0f / H, 1, 1.0f / H},
     {},
     {{nullptr, false, GL_LINES_ADJACENCY, 0, 4,
       {{W / 2, H / 2, 0, 255, 0, 255, 0, "inner segment"},
        {2, H / 2, 0, 0, 0, 255, 0, "outer segment"},
        {W - 3, H / 2, 0, 0, 0, 255, 0, "outer segment"}}}}},

    // gl_PrimitiveID written by the geometry stage reaches the fragment stage's gl_PrimitiveID.
    {"gs_primitive_id_reaches_fragment_stage", kPosVs,
     "#version 330 core\n"
     "layout(triangles) in;\n"
     "layout(triangle_strip, max_vertices = 3) out;\n"
     "void main() {\n"
     "    for (int i = 0; i < 3; ++i) {\n"
     "        gl_Position = gl_in[i].gl_Position; gl_PrimitiveID = gl_PrimitiveIDIn + 1; EmitVertex();\n"
     "    }\n"
     "}\n",
     "#version 330 core\n"
     "out vec4 frag;\n"
     "void main() { frag = vec4(gl_PrimitiveID == 1 ? 1.0 : 0.0, gl_PrimitiveID == 2 ? 1.0 : 0.0, 0.0, 1.0); }\n",
     {-1, -1, 0, -1, -1, 1, 0, -1, 1, -1, 1, 1},
     {},
     {{nullptr, false, GL_TRIANGLES, 0, 6,
       {{4, 4, 255, 0, 0, 255, 0, "first triangle"},
        {W - 3, H / 2, 0, 255, 0, 255, 0, "second triangle"}}}}},

    // A flat varying of the geometry stage's output takes the value of each triangle's provoking
    // vertex: the last vertex of each strip triangle by default, the first under
    // GL_FIRST_VERTEX_CONVENTION.
    {"gs_flat_output_follows_the_provoking_vertex", kPosVs,
     "#version 330 core\n"
     "layout(points) in;\n"
     "layout(triangle_strip, max_vertices = 3) out;\n"
     "flat out int which;\n"
     "void main() {\n"
     "    which = 0; gl_Position = vec4(-1.0, -1.0, 0.0, 1.0); EmitVertex();\n"
     "    which = 1; gl_Position = vec4( 3.0, -1.0, 0.0, 1.0); EmitVertex();\n"
     "    which = 2; gl_Position = vec4(-1.0,  3.0, 0.0, 1.0); EmitVertex();\n"
     "}\n",
     "#version 330 core\n"
     "flat in int which;\n"
     "out vec4 frag;\n"
     "void main() { frag = vec4(which == 0 ? 1.0 : 0.0, which == 1 ? 1.0 : 0.0, which == 2 ? 1.0 : 0.0, 1.0); }\n",
     {0, 0},
     {},
     {{nullptr, false, GL_POINTS, 0, 1, {{W / 2, H / 2, 0, 0, 255, 255, 0, "last vertex"}}},
      {[](const e2e::gl_api &gl, GLuint) { gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION); }, false, GL_POINTS, 0, 1,
       {{W / 2, H / 2, 255, 0, 0, 255, 0, "first vertex"}}}}},
};

void draw_and_read(const draw_case &k) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(k.vs, k.gs, k.fs, {});
    E2E_REQUIRE(prog != 0);
    const int vertices = static_cast<int>(k.positions.size() / 2);
    scene s(c, k.positions.data(), vertices, k.colours.empty() ? nullptr : k.colours.data());
    gl.UseProgram(prog);
    for (size_t i = 0; i < k.steps.size(); ++i) {
        const draw_step &step = k.steps[i];
        if (step.before) step.before(gl, prog);
        if (step.clear) gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(step.mode, step.first, step.count);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "draw " << i;
        for (const pixel_check &p : step.pixels)
            E2E_CHECK_PIXEL_NEAR(c, p.x, p.y, p.r, p.g, p.b, p.a, p.tolerance) << "draw " << i << ": " << p.what;
        if (step.presented.empty()) continue;
        c.swap();
        for (const presented_check &p : step.presented)
            E2E_CHECK_EQ(c.presented(p.x, p.y), p.rgb) << "draw " << i << " presented at " << p.x << ", " << p.y;
    }
}

// Each row is a case of its own, under the row's name.
template <size_t I>
void draw_case_entry() {
    draw_and_read(kDrawCases[I]);
}
template <size_t... I>
bool register_draw_cases(std::index_sequence<I...>) {
    return (e2e::register_case(__FILE__, kDrawCases[I].name, &draw_case_entry<I>) && ...);
}
[[maybe_unused]] const bool kDrawCasesRegistered =
    register_draw_cases(std::make_index_sequence<std::size(kDrawCases)>());

}  // namespace

// A geometry stage samples a texture and reads a uniform:
// the colour it passes on comes from texel (1, 0) of a 2x1 texture scaled by the uniform.
E2E_CASE(gs_samples_a_texture) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *gs =
        "#version 330 core\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "uniform sampler2D tex;\n"
        "uniform float scale;\n"
        "out vec3 gcolour;\n"
        "void main() {\n"
        "    vec3 t = texelFetch(tex, ivec2(1, 0), 0).rgb * scale;\n"
        "    for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; gcolour = t; EmitVertex(); }\n"
        "}\n";
    const GLuint prog = c.program(kPosVs, gs, kColourFs, {});
    E2E_REQUIRE(prog != 0);
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.ActiveTexture(GL_TEXTURE3);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    const float tri[] = {-1, -1, 3, -1, -1, 3};
    scene s(c, tri, 3);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "tex"), 3);
    gl.Uniform1f(gl.GetUniformLocation(prog, "scale"), 1.0f);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_PIXEL(c, W / 2, H / 2, 0, 0, 255, 255) << "texel (1, 0)";
    gl.Uniform1f(gl.GetUniformLocation(prog, "scale"), 0.0f);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    E2E_CHECK_PIXEL(c, W / 2, H / 2, 0, 0, 0, 255) << "uniform changed between draws";
    gl.DeleteTextures(1, &tex);
}

// Transform feedback captures what the geometry stage emits, not the vertex stage's output:
// one point in, a triangle of three numbered vertices out.
E2E_CASE(gs_output_reaches_transform_feedback) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *vs =
        "#version 330 core\n"
        "layout(location = 0) in vec2 pos;\n"
        "out float vbase;\n"
        "void main() { gl_Position = vec4(pos, 0.0, 1.0); vbase = pos.x * 10.0; }\n";
    const char *gs =
        "#version 330 core\n"
        "layout(points) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "in float vbase[];\n"
        "out float captured;\n"
        "void main() {\n"
        "    for (int i = 0; i < 3; ++i) {\n"
        "        gl_Position = gl_in[0].gl_Position;\n"
        "        captured = vbase[0] + float(i);\n"
        "        EmitVertex();\n"
        "    }\n"
        "}\n";
    const GLuint v = c.shader(GL_VERTEX_SHADER, vs), g = c.shader(GL_GEOMETRY_SHADER, gs),
                 f = c.shader(GL_FRAGMENT_SHADER, kGreenFs);
    E2E_REQUIRE(v != 0 && g != 0 && f != 0);
    const GLuint prog = gl.CreateProgram();
    for (GLuint sh : {v, g, f}) gl.AttachShader(prog, sh);
    const char *varyings[] = {"captured"};
    gl.TransformFeedbackVaryings(prog, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    gl.LinkProgram(prog);
    GLint linked = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    E2E_REQUIRE(linked == GL_TRUE);
    const float point[] = {0.5f, 0.0f};
    scene s(c, point, 1);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    const float init[4] = {-7, -7, -7, -7};
    gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof init, init, GL_STATIC_READ);
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    gl.UseProgram(prog);
    gl.Enable(GL_RASTERIZER_DISCARD);
    gl.BeginTransformFeedback(GL_TRIANGLES);
    gl.DrawArrays(GL_POINTS, 0, 1);
    gl.EndTransformFeedback();
    gl.Disable(GL_RASTERIZER_DISCARD);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    float out[4] = {};
    gl.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof out, out);
    const float expected[4] = {5, 6, 7, -7};
    for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(out[i], expected[i]) << "float " << i;
    gl.DeleteBuffers(1, &buffer);
    for (GLuint sh : {v, g, f}) gl.DeleteShader(sh);
    gl.DeleteProgram(prog);
}

// A draw whose primitives are not the geometry stage's input is refused; the program that
// follows without a geometry stage draws its triangles as they are.
E2E_CASE(gs_input_mismatch_refused_and_plain_program_after) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *gs =
        "#version 330 core\n"
        "layout(points) in;\n"
        "layout(points, max_vertices = 1) out;\n"
        "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
    const GLuint with_gs = c.program(kPosVs, gs, kGreenFs, {});
    const GLuint plain = c.program(kPosVs, kGreenFs);
    E2E_REQUIRE(with_gs != 0 && plain != 0);
    const float tri[] = {-1, -1, 3, -1, -1, 3};
    scene s(c, tri, 3);
    gl.UseProgram(with_gs);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    E2E_CHECK_PIXEL(c, W / 2, H / 2, 0, 0, 0, 255) << "refused draw";
    // Points of the triangle's corners: single points, the centre stays clear.
    gl.DrawArrays(GL_POINTS, 0, 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_PIXEL(c, W / 2, H / 2, 0, 0, 0, 255) << "points";
    gl.UseProgram(plain);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_PIXEL(c, W / 2, H / 2, 0, 255, 0, 255) << "no geometry stage";
}

// A draw long enough to be cut into pieces keeps counting gl_PrimitiveIDIn across them: each of
// 1024 points is moved to the pixel its primitive id names and turns green only when the id
// equals its vertex id, so every pixel of the window must come out green.
E2E_CASE(gs_primitive_id_spans_a_long_draw) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *vs =
        "#version 330 core\n"
        "out float vid;\n"
        "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); vid = float(gl_VertexID); }\n";
    const char *gs =
        "#version 330 core\n"
        "layout(points) in;\n"
        "layout(points, max_vertices = 1) out;\n"
        "in float vid[];\n"
        "out vec3 gcolour;\n"
        "void main() {\n"
        "    int id = gl_PrimitiveIDIn;\n"
        "    vec2 pixel = vec2(float(id % 32), float(id / 32)) + 0.5;\n"
        "    gl_Position = vec4(pixel / 16.0 - 1.0, 0.0, 1.0);\n"
        "    gcolour = float(id) == vid[0] ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);\n"
        "    EmitVertex();\n"
        "}\n";
    const GLuint prog = c.program(vs, gs, kColourFs, {});
    E2E_REQUIRE(prog != 0);
    GLuint vao = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(prog);
    gl.DrawArrays(GL_POINTS, 0, W * H);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t p[4];
            c.read_rgba(x, y, p);
            if (p[0] != 0 || p[1] != 255 || p[2] != 0) ++wrong;
        }
    E2E_CHECK_EQ(wrong, 0) << "pixels not reached by the point of their primitive id";
    gl.DeleteVertexArrays(1, &vao);
}

// Indexed and instanced draws through the geometry stage: the indices choose the vertices the
// stage reads, and gl_PrimitiveIDIn starts again at each instance (instance 1 draws the same
// triangles moved down by the instance id).
E2E_CASE(gs_indexed_instanced_draw) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *vs =
        "#version 330 core\n"
        "layout(location = 0) in vec2 pos;\n"
        "void main() { gl_Position = vec4(pos.x, pos.y - float(gl_InstanceID), 0.0, 1.0); }\n";
    const char *gs =
        "#version 330 core\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "out vec3 gcolour;\n"
        "void main() {\n"
        "    vec3 c = gl_PrimitiveIDIn == 0 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 0.0, 1.0);\n"
        "    for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; gcolour = c; EmitVertex(); }\n"
        "}\n";
    const GLuint prog = c.program(vs, gs, kColourFs, {});
    E2E_REQUIRE(prog != 0);
    // The upper half: a left and a right square, each two triangles sharing indexed corners.
    const float pos[] = {-1, 0, 0, 0, -1, 1, 0, 1, 1, 0, 1, 1};
    const GLushort idx[] = {0, 1, 2, 1, 3, 2, 1, 4, 3, 4, 5, 3};
    scene s(c, pos, 6);
    GLuint ebo = 0;
    gl.GenBuffers(1, &ebo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
    gl.UseProgram(prog);
    gl.DrawElementsInstanced(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, nullptr, 2);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    // Primitive 0 is the lower-left triangle of the left square; the others are blue.
    for (int row : {H - 8, 8}) {  // instance 0 in the upper half, instance 1 moved into the lower
        E2E_CHECK_PIXEL(c, 2, row - 5, 255, 0, 0, 255) << "primitive 0, row " << row;
        E2E_CHECK_PIXEL(c, W / 2 - 2, row + 5, 0, 0, 255, 255) << "primitive 1, row " << row;
        E2E_CHECK_PIXEL(c, W - 3, row, 0, 0, 255, 255) << "right square, row " << row;
    }
    gl.DeleteBuffers(1, &ebo);
}

// The 3.3 core context offers geometry shaders but no tessellation: tessellation shaders
// cannot be created, GL_PATCHES is no draw mode and the extension is not listed.
E2E_CASE(core33_offers_no_tessellation) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    for (GLenum stage : {GLenum{GL_TESS_CONTROL_SHADER}, GLenum{GL_TESS_EVALUATION_SHADER}}) {
        E2E_CHECK_EQ(gl.CreateShader(stage), 0u) << "stage " << stage;
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    }
    const GLuint gs = gl.CreateShader(GL_GEOMETRY_SHADER);
    E2E_CHECK(gs != 0);
    gl.DeleteShader(gs);
    GLuint vao = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.DrawArrays(GL_PATCHES, 0, 3);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char *name = reinterpret_cast<const char *>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        E2E_CHECK(name == nullptr || std::string(name) != "GL_ARB_tessellation_shader") << "listed";
    }
    gl.DeleteVertexArrays(1, &vao);
}

// A uniform block read in the geometry stage: the buffer bound at its binding point moves the
// triangle onto the window's right half, and a new buffer range moves it back.
E2E_CASE(gs_reads_a_uniform_block) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *gs =
        "#version 330 core\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "layout(std140) uniform Move { vec4 offset; };\n"
        "void main() {\n"
        "    for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position + offset; EmitVertex(); }\n"
        "}\n";
    const GLuint prog = c.program(kPosVs, gs, kGreenFs, {});
    E2E_REQUIRE(prog != 0);
    const GLuint block = gl.GetUniformBlockIndex(prog, "Move");
    E2E_REQUIRE(block != GL_INVALID_INDEX);
    gl.UniformBlockBinding(prog, block, 2);
    // Two offsets, 256 bytes apart (a multiple of any offset alignment up to 256).
    float data[128] = {};
    data[0] = 1.0f;
    GLint align = 0;
    gl.GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    E2E_REQUIRE(align > 0 && align <= 256);
    GLuint ubo = 0;
    gl.GenBuffers(1, &ubo);
    gl.BindBuffer(GL_UNIFORM_BUFFER, ubo);
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    // The left half as two triangles.
    const float quad[] = {-1, -1, 0, -1, -1, 1, 0, -1, 0, 1, -1, 1};
    scene s(c, quad, 6);
    gl.UseProgram(prog);
    gl.BindBufferRange(GL_UNIFORM_BUFFER, 2, ubo, 0, 16);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_PIXEL(c, W - 3, H / 2, 0, 255, 0, 255) << "moved right";
    E2E_CHECK_PIXEL(c, 2, H / 2, 0, 0, 0, 255) << "left half empty";
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindBufferRange(GL_UNIFORM_BUFFER, 2, ubo, 256, 16);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    E2E_CHECK_PIXEL(c, 2, H / 2, 0, 255, 0, 255) << "zero offset";
    E2E_CHECK_PIXEL(c, W - 3, H / 2, 0, 0, 0, 255) << "right half empty";
    gl.DeleteBuffers(1, &ubo);
}
