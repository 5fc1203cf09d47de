// Layered rendering on the 3.3 core context: a geometry shader sends one full-screen triangle
// (-1,-1) (3,-1) (-1,3), which the clipper cuts, to each of six layers of a 2D array texture and
// of a cube map, colour and depth attached together. Layer f must hold face f's colour and
// depth in every pixel, under either provoking-vertex convention, whether the shader writes
// gl_Layer before each EmitVertex or once before a loop of them (with the positions taken
// through a uniform matrix array indexed by the face).
#include <math.h>

#include <string>

#include "e2e.h"

namespace {

constexpr int S = 16, kFaces = 6;

const char *const kVs =
    "#version 330 core\n"
    "layout(location = 0) in vec2 pos;\n"
    "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";

const char *const kFs =
    "#version 330 core\n"
    "in vec4 gcolour;\n"
    "out vec4 frag;\n"
    "void main() { frag = gcolour; }\n";

// Face f: red (f + 1) * 40 / 255, depth 0.125 (f + 1) (NDC z -0.75 + 0.25 f).
const char *const kLayerPerVertexGs =
    "#version 330 core\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 18) out;\n"
    "out vec4 gcolour;\n"
    "void main() {\n"
    "    for (int f = 0; f < 6; ++f) {\n"
    "        for (int i = 0; i < 3; ++i) {\n"
    "            gl_Layer = f;\n"
    "            gcolour = vec4(float(f + 1) * 40.0 / 255.0, 0.0, 0.0, 1.0);\n"
    "            gl_Position = vec4(gl_in[i].gl_Position.xy, -0.75 + 0.25 * float(f), 1.0);\n"
    "            EmitVertex();\n"
    "        }\n"
    "        EndPrimitive();\n"
    "    }\n"
    "}\n";

// The layer and the colour written once per face; M[f] moves z to the face's depth.
const char *const kLayerOnceGs =
    "#version 330 core\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 18) out;\n"
    "uniform mat4 M[6];\n"
    "out vec4 gcolour;\n"
    "void main() {\n"
    "    for (int f = 0; f < 6; ++f) {\n"
    "        gl_Layer = f;\n"
    "        gcolour = vec4(float(f + 1) * 40.0 / 255.0, 0.0, 0.0, 1.0);\n"
    "        for (int i = 0; i < 3; ++i) {\n"
    "            gl_Position = M[f] * gl_in[i].gl_Position;\n"
    "            EmitVertex();\n"
    "        }\n"
    "        EndPrimitive();\n"
    "    }\n"
    "}\n";

struct layer_case {
    const char *name;
    GLenum target;  // GL_TEXTURE_2D_ARRAY or GL_TEXTURE_CUBE_MAP
    const char *gs;
    GLenum convention;
};

// Allocates six layers (array layers or cube faces) of one internal format.
void allocate(const e2e::gl_api &gl, GLenum target, GLenum internal, GLenum format, GLenum type) {
    if (target == GL_TEXTURE_2D_ARRAY) {
        gl.TexImage3D(target, 0, static_cast<GLint>(internal), S, S, kFaces, 0, format, type, nullptr);
    } else {
        for (int f = 0; f < kFaces; ++f)
            gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f), 0, static_cast<GLint>(internal), S,
                          S, 0, format, type, nullptr);
    }
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// Attaches layer f of the texture to the read framebuffer.
void attach_layer(const e2e::gl_api &gl, GLenum target, GLenum attachment, GLuint tex, int f) {
    if (target == GL_TEXTURE_2D_ARRAY) gl.FramebufferTextureLayer(GL_READ_FRAMEBUFFER, attachment, tex, 0, f);
    else
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f),
                                tex, 0);
}

void run_layers(const layer_case &t) {
    e2e::context c({.kind = e2e::kind::core33, .width = S, .height = S});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(kVs, t.gs, kFs, {});
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    if (const GLint m = gl.GetUniformLocation(prog, "M"); m >= 0) {
        float mats[kFaces][16] = {};
        for (int f = 0; f < kFaces; ++f) {
            for (int k = 0; k < 4; ++k) mats[f][k * 5] = 1.0f;
            mats[f][14] = -0.75f + 0.25f * static_cast<float>(f);  // column 3, row 2
        }
        gl.UniformMatrix4fv(m, kFaces, GL_FALSE, &mats[0][0]);
    }
    GLuint tex[2] = {}, fbo[2] = {}, vao = 0, vbo = 0;
    gl.GenTextures(2, tex);
    gl.BindTexture(t.target, tex[0]);
    allocate(gl, t.target, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    gl.BindTexture(t.target, tex[1]);
    allocate(gl, t.target, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
    gl.GenFramebuffers(2, fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[0]);
    gl.FramebufferTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex[0], 0);
    gl.FramebufferTexture(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, tex[1], 0);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.Viewport(0, 0, S, S);
    gl.ClearColor(0, 0, 1, 1);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.ProvokingVertex(t.convention);
    const float tri[] = {-1, -1, 3, -1, -1, 3};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << t.name;

    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo[1]);
    const int points[][2] = {{0, 0}, {S - 1, 0}, {0, S - 1}, {S - 1, S - 1}, {S / 2, S / 2}, {3, 11}};
    for (int f = 0; f < kFaces; ++f) {
        const int red = (f + 1) * 40;
        const float depth = 0.125f * static_cast<float>(f + 1);
        attach_layer(gl, t.target, GL_COLOR_ATTACHMENT0, tex[0], f);
        attach_layer(gl, t.target, GL_DEPTH_ATTACHMENT, tex[1], f);
        E2E_REQUIRE(gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        for (const auto &p : points) {
            uint8_t rgba[4] = {};
            gl.ReadPixels(p[0], p[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            float z = -1.0f;
            gl.ReadPixels(p[0], p[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
            E2E_CHECK(abs(rgba[0] - red) <= 1 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 255)
                << t.name << " layer " << f << " at (" << p[0] << "," << p[1] << "): (" << +rgba[0] << ","
                << +rgba[1] << "," << +rgba[2] << "," << +rgba[3] << "), want (" << red << ",0,0,255)";
            E2E_CHECK(fabsf(z - depth) <= 1e-6f)
                << t.name << " layer " << f << " at (" << p[0] << "," << p[1] << "): depth " << z << ", want " << depth;
        }
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << t.name;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(2, fbo);
    gl.DeleteTextures(2, tex);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
}

}  // namespace

E2E_CASE(layers_of_a_clipped_triangle) {
    const layer_case cases[] = {
        {"array, layer per vertex, last", GL_TEXTURE_2D_ARRAY, kLayerPerVertexGs, GL_LAST_VERTEX_CONVENTION},
        {"array, layer per vertex, first", GL_TEXTURE_2D_ARRAY, kLayerPerVertexGs, GL_FIRST_VERTEX_CONVENTION},
        {"cube, layer per vertex, last", GL_TEXTURE_CUBE_MAP, kLayerPerVertexGs, GL_LAST_VERTEX_CONVENTION},
        {"cube, layer per vertex, first", GL_TEXTURE_CUBE_MAP, kLayerPerVertexGs, GL_FIRST_VERTEX_CONVENTION},
    };
    for (const layer_case &t : cases) run_layers(t);
}

// Outputs written once keep their value for the following EmitVertex calls of the primitive.
E2E_CASE(layers_written_once_before_a_loop_of_emits) {
    const layer_case cases[] = {
        {"array, layer once, last", GL_TEXTURE_2D_ARRAY, kLayerOnceGs, GL_LAST_VERTEX_CONVENTION},
        {"cube, layer once, last", GL_TEXTURE_CUBE_MAP, kLayerOnceGs, GL_LAST_VERTEX_CONVENTION},
        {"cube, layer once, first", GL_TEXTURE_CUBE_MAP, kLayerOnceGs, GL_FIRST_VERTEX_CONVENTION},
    };
    for (const layer_case &t : cases) run_layers(t);
}
