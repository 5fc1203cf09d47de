// What widely used frameworks do per frame: an immediate-mode UI streamed through a VBO in a
// core context and drawn from client arrays in a compatibility one, a batch renderer whose
// shader binds its attribute locations and draws into a render texture, and a lit
// fixed-function scene with depth test in display lists.
#include <string.h>

#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 64, H = 64;

// The UI vertex: position, texture coordinate, packed RGBA colour (20 bytes).
struct ui_vertex {
    float pos[2];
    float uv[2];
    uint32_t col;
};
static_assert(sizeof(ui_vertex) == 20);

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// A rectangle as four vertices and six 16-bit indices, in window pixels with y down (as UI
// libraries give them), sampling the atlas's white texel.
void add_rect(std::vector<ui_vertex> &v, std::vector<uint16_t> &idx, float x0, float y0, float x1, float y1, uint32_t col) {
    const uint16_t base = static_cast<uint16_t>(v.size());
    v.push_back({{x0, y0}, {0.125f, 0.125f}, col});
    v.push_back({{x1, y0}, {0.125f, 0.125f}, col});
    v.push_back({{x1, y1}, {0.125f, 0.125f}, col});
    v.push_back({{x0, y1}, {0.125f, 0.125f}, col});
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) idx.push_back(static_cast<uint16_t>(base + i));
}

// A 4 x 4 RGBA font atlas: white where the rectangles sample, a glyph texel elsewhere.
GLuint make_atlas(const e2e::gl_api &gl) {
    uint8_t texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        texels[i * 4 + 0] = texels[i * 4 + 1] = texels[i * 4 + 2] = 255;
        texels[i * 4 + 3] = i == 0 ? 255 : 0;
    }
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return tex;
}

// Two draw lists: an opaque red rectangle over the left half, then a half-transparent green
// one over the right half whose command is scissored to the window's top half.
struct ui_frame {
    std::vector<ui_vertex> v[2];
    std::vector<uint16_t> idx[2];
    ui_frame() {
        add_rect(v[0], idx[0], 0, 0, 32, 64, rgba(255, 0, 0, 255));
        add_rect(v[1], idx[1], 32, 0, 64, 64, rgba(0, 255, 0, 128));
    }
};

// Clear blue; red opaque on the left; green at alpha 128 over blue at the top right (the
// blended alpha depends on the back end's alpha factors); blue at the bottom right where the
// scissor cut the second command.
void check_ui(const e2e::context &c, int blended_alpha, int pass) {
    E2E_CHECK_PIXEL(c, 5, 5, 255, 0, 0, 255) << "pass " << pass;
    E2E_CHECK_PIXEL(c, 5, 60, 255, 0, 0, 255) << "pass " << pass;
    E2E_CHECK_PIXEL_NEAR(c, 50, 50, 0, 128, 127, blended_alpha, 1) << "pass " << pass;
    E2E_CHECK_PIXEL(c, 50, 10, 0, 0, 255, 255) << "pass " << pass;
}

const char *const kUiVertex330 = R"(#version 330 core
uniform mat4 ProjMtx;
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
    Frag_UV = UV;
    Frag_Color = Color;
    gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
})";
const char *const kUiFragment330 = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
uniform sampler2D Texture;
layout (location = 0) out vec4 Out_Color;
void main() {
    Out_Color = Frag_Color * texture(Texture, Frag_UV.st);
})";

// Orthographic projection of the window with y down, column-major.
void ui_projection(float m[16]) {
    const float L = 0, R = W, T = 0, B = H;
    const float ortho[16] = {2.0f / (R - L), 0, 0, 0, 0, 2.0f / (T - B), 0, 0, 0, 0, -1, 0,
                             (R + L) / (L - R), (T + B) / (B - T), 0, 1};
    memcpy(m, ortho, sizeof ortho);
}

}  // namespace

// The GL3 back end of an immediate-mode UI: state set per frame, one VBO and one index buffer
// orphaned and refilled per draw list, per-command scissor, and in the second frame both
// lists in one buffer drawn with a base vertex.
E2E_CASE(ui_streamed_through_a_vbo_in_a_core_context) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint program = c.program(kUiVertex330, kUiFragment330);
    E2E_REQUIRE(program != 0);
    const GLint proj = gl.GetUniformLocation(program, "ProjMtx");
    const GLint sampler = gl.GetUniformLocation(program, "Texture");
    const GLuint atlas = make_atlas(gl);
    GLuint vao = 0, vbo = 0, ebo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.GenBuffers(1, &vbo);
    gl.GenBuffers(1, &ebo);
    const ui_frame frame;
    for (int pass = 0; pass < 2; ++pass) {
        gl.Viewport(0, 0, W, H);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_BLEND);
        gl.BlendEquation(GL_FUNC_ADD);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_DEPTH_TEST);
        gl.Enable(GL_SCISSOR_TEST);
        float m[16];
        ui_projection(m);
        gl.UseProgram(program);
        gl.Uniform1i(sampler, 0);
        gl.UniformMatrix4fv(proj, 1, GL_FALSE, m);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.EnableVertexAttribArray(2);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ui_vertex), reinterpret_cast<void *>(0));
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ui_vertex), reinterpret_cast<void *>(8));
        gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ui_vertex), reinterpret_cast<void *>(16));
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, atlas);
        const GLint scissors[2][4] = {{0, 0, W, H}, {32, 32, 32, 32}};
        if (pass == 0) {
            // One list at a time: orphan, then fill with glBufferSubData.
            for (int list = 0; list < 2; ++list) {
                const GLsizeiptr vbytes = static_cast<GLsizeiptr>(frame.v[list].size() * sizeof(ui_vertex));
                const GLsizeiptr ibytes = static_cast<GLsizeiptr>(frame.idx[list].size() * sizeof(uint16_t));
                gl.BufferData(GL_ARRAY_BUFFER, vbytes, nullptr, GL_STREAM_DRAW);
                gl.BufferSubData(GL_ARRAY_BUFFER, 0, vbytes, frame.v[list].data());
                gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, frame.idx[list].data(), GL_STREAM_DRAW);
                gl.Scissor(scissors[list][0], scissors[list][1], scissors[list][2], scissors[list][3]);
                gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(frame.idx[list].size()), GL_UNSIGNED_SHORT, nullptr);
            }
        } else {
            // Both lists in one buffer; each list's indices count from its own first vertex, which
            // the base vertex of its draw gives.
            std::vector<ui_vertex> all = frame.v[0];
            all.insert(all.end(), frame.v[1].begin(), frame.v[1].end());
            std::vector<uint16_t> idx = frame.idx[0];
            idx.insert(idx.end(), frame.idx[1].begin(), frame.idx[1].end());
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(ui_vertex)), all.data(),
                          GL_STREAM_DRAW);
            gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint16_t)), idx.data(),
                          GL_STREAM_DRAW);
            for (int list = 0; list < 2; ++list) {
                gl.Scissor(scissors[list][0], scissors[list][1], scissors[list][2], scissors[list][3]);
                gl.DrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT,
                                          reinterpret_cast<void *>(static_cast<uintptr_t>(list * 6 * sizeof(uint16_t))),
                                          list * 4);
            }
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "pass " << pass;
        check_ui(c, 255, pass);  // alpha: ONE, ONE_MINUS_SRC_ALPHA
        E2E_CHECK(c.swap());
        E2E_CHECK_PRESENTED(c, 5, 5, 0xFF0000u) << "pass " << pass;
        E2E_CHECK_PRESENTED(c, 50, 50, 0x0000FFu) << "pass " << pass;  // window row 50 is GL row 13
    }
}

// The GL2 back end: client arrays straight from each list's memory, fixed-function texture
// modulation, an orthographic projection with y down.
E2E_CASE(ui_from_client_arrays_in_a_compatibility_context) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint atlas = make_atlas(gl);
    const ui_frame frame;
    for (int pass = 0; pass < 2; ++pass) {
        gl.Viewport(0, 0, W, H);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_LIGHTING);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Enable(GL_TEXTURE_2D);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.BindTexture(GL_TEXTURE_2D, atlas);
        gl.MatrixMode(GL_PROJECTION);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.Ortho(0, W, H, 0, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.PushMatrix();
        gl.LoadIdentity();
        const GLint scissors[2][4] = {{0, 0, W, H}, {32, 32, 32, 32}};
        for (int list = 0; list < 2; ++list) {
            const ui_vertex *v = frame.v[list].data();
            gl.VertexPointer(2, GL_FLOAT, sizeof(ui_vertex), v->pos);
            gl.TexCoordPointer(2, GL_FLOAT, sizeof(ui_vertex), v->uv);
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ui_vertex), &v->col);
            gl.Scissor(scissors[list][0], scissors[list][1], scissors[list][2], scissors[list][3]);
            gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(frame.idx[list].size()), GL_UNSIGNED_SHORT,
                            frame.idx[list].data());
        }
        gl.DisableClientState(GL_COLOR_ARRAY);
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        gl.MatrixMode(GL_MODELVIEW);
        gl.PopMatrix();
        gl.MatrixMode(GL_PROJECTION);
        gl.PopMatrix();
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "pass " << pass;
        check_ui(c, 191, pass);  // alpha: SRC_ALPHA, ONE_MINUS_SRC_ALPHA over 1
    }
}

namespace {

const char *const kBatchVertex = R"(#version 330 core
in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec4 vertexColor;
out vec2 fragTexCoord;
out vec4 fragColor;
uniform mat4 mvp;
void main() {
    fragTexCoord = vertexTexCoord;
    fragColor = vertexColor;
    gl_Position = mvp * vec4(vertexPosition, 1.0);
})";
const char *const kBatchFragment = R"(#version 330 core
in vec2 fragTexCoord;
in vec4 fragColor;
out vec4 finalColor;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
void main() {
    finalColor = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
})";

}  // namespace

// A 2-D batch renderer's default shader: locations bound by name before the link (position 0,
// texture coordinate 1, colour 3), a batch drawn into a render texture with depth, then the
// render texture drawn onto the window.
E2E_CASE(batch_renderer_binds_attribute_locations_and_draws_to_a_render_texture) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint vs = c.shader(GL_VERTEX_SHADER, kBatchVertex), fs = c.shader(GL_FRAGMENT_SHADER, kBatchFragment);
    E2E_REQUIRE(vs != 0 && fs != 0);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.BindAttribLocation(program, 0, "vertexPosition");
    gl.BindAttribLocation(program, 1, "vertexTexCoord");
    gl.BindAttribLocation(program, 3, "vertexColor");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    char log[1024] = {};
    gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
    E2E_REQUIRE(linked == GL_TRUE);
    E2E_CHECK_EQ(gl.GetAttribLocation(program, "vertexPosition"), 0);
    E2E_CHECK_EQ(gl.GetAttribLocation(program, "vertexTexCoord"), 1);
    E2E_CHECK_EQ(gl.GetAttribLocation(program, "vertexColor"), 3);

    // A 1 x 1 white default texture, as batch renderers bind when nothing is textured.
    GLuint white = 0;
    const uint8_t texel[4] = {255, 255, 255, 255};
    gl.GenTextures(1, &white);
    gl.BindTexture(GL_TEXTURE_2D, white);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // The render texture: 32 x 32 colour texture and a depth renderbuffer.
    GLuint target = 0, depth = 0, fbo = 0;
    gl.GenTextures(1, &target);
    gl.BindTexture(GL_TEXTURE_2D, target);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.GenRenderbuffers(1, &depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 32, 32);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);

    // Interleaved batch: position (3 floats), texture coordinate (2), colour (4 bytes).
    struct batch_vertex {
        float p[3], t[2];
        uint8_t c[4];
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.EnableVertexAttribArray(3);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(batch_vertex), reinterpret_cast<void *>(0));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(batch_vertex), reinterpret_cast<void *>(12));
    gl.VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(batch_vertex), reinterpret_cast<void *>(20));
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "texture0"), 0);
    gl.Uniform4f(gl.GetUniformLocation(program, "colDiffuse"), 1, 1, 1, 1);
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, "mvp"), 1, GL_FALSE, identity);

    // Into the render texture: a yellow quad over the left half at depth 0.5, then a magenta
    // full quad behind it at depth 0.9 (hidden where the yellow one is).
    const batch_vertex into[12] = {
        {{-1, -1, 0.0f}, {0, 0}, {255, 255, 0, 255}}, {{0, -1, 0.0f}, {0, 0}, {255, 255, 0, 255}},
        {{0, 1, 0.0f}, {0, 0}, {255, 255, 0, 255}},   {{-1, -1, 0.0f}, {0, 0}, {255, 255, 0, 255}},
        {{0, 1, 0.0f}, {0, 0}, {255, 255, 0, 255}},   {{-1, 1, 0.0f}, {0, 0}, {255, 255, 0, 255}},
        {{-1, -1, 0.8f}, {0, 0}, {255, 0, 255, 255}}, {{1, -1, 0.8f}, {0, 0}, {255, 0, 255, 255}},
        {{1, 1, 0.8f}, {0, 0}, {255, 0, 255, 255}},   {{-1, -1, 0.8f}, {0, 0}, {255, 0, 255, 255}},
        {{1, 1, 0.8f}, {0, 0}, {255, 0, 255, 255}},   {{-1, 1, 0.8f}, {0, 0}, {255, 0, 255, 255}},
    };
    gl.BufferData(GL_ARRAY_BUFFER, sizeof into, into, GL_DYNAMIC_DRAW);
    gl.Viewport(0, 0, 32, 32);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.BindTexture(GL_TEXTURE_2D, white);
    gl.DrawArrays(GL_TRIANGLES, 0, 12);
    E2E_CHECK_PIXEL(c, 4, 16, 255, 255, 0, 255);
    E2E_CHECK_PIXEL(c, 28, 16, 255, 0, 255, 255);

    // The render texture onto the window, full size, untinted.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Disable(GL_DEPTH_TEST);
    gl.Viewport(0, 0, W, H);
    gl.ClearColor(0, 0, 0.5f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const batch_vertex onto[6] = {
        {{-1, -1, 0}, {0, 0}, {255, 255, 255, 255}}, {{1, -1, 0}, {1, 0}, {255, 255, 255, 255}},
        {{1, 1, 0}, {1, 1}, {255, 255, 255, 255}},   {{-1, -1, 0}, {0, 0}, {255, 255, 255, 255}},
        {{1, 1, 0}, {1, 1}, {255, 255, 255, 255}},   {{-1, 1, 0}, {0, 1}, {255, 255, 255, 255}},
    };
    gl.BufferData(GL_ARRAY_BUFFER, sizeof onto, onto, GL_DYNAMIC_DRAW);
    gl.BindTexture(GL_TEXTURE_2D, target);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    E2E_CHECK_PIXEL(c, 10, 32, 255, 255, 0, 255);
    E2E_CHECK_PIXEL(c, 54, 32, 255, 0, 255, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A fixed-function scene as the classic gears demo builds it: flat-shaded lit geometry in
// display lists, one directional light, materials per object, depth test; the near object
// is drawn first and must hide the far one.
E2E_CASE(lit_scene_in_display_lists_with_depth_test) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float light_pos[4] = {0, 0, 1, 0}, red[4] = {0.8f, 0.1f, 0, 1}, green[4] = {0, 0.8f, 0.2f, 1};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light_pos);
    gl.Enable(GL_CULL_FACE);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Enable(GL_DEPTH_TEST);
    gl.ShadeModel(GL_FLAT);
    const GLuint lists = gl.GenLists(2);
    gl.NewList(lists, GL_COMPILE);  // near: the left two thirds, z = 0.5 (nearer with the default depth range)
    gl.Materialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, red);
    gl.Begin(GL_QUADS);
    gl.Normal3f(0, 0, 1);
    gl.Vertex3f(-1, -1, 0.5f);
    gl.Vertex3f(0.33f, -1, 0.5f);
    gl.Vertex3f(0.33f, 1, 0.5f);
    gl.Vertex3f(-1, 1, 0.5f);
    gl.End();
    gl.EndList();
    gl.NewList(lists + 1, GL_COMPILE);  // far: the whole window, z = -0.5 stored as depth 0.75
    gl.Materialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, green);
    gl.Begin(GL_QUADS);
    gl.Normal3f(0, 0, 1);
    gl.Vertex3f(-1, -1, -0.5f);
    gl.Vertex3f(1, -1, -0.5f);
    gl.Vertex3f(1, 1, -0.5f);
    gl.Vertex3f(-1, 1, -0.5f);
    gl.End();
    gl.EndList();
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Scalef(1, 1, -1);  // glOrtho(-1, 1, -1, 1, -1, 1): z toward the viewer is nearer
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.CallList(lists);
    gl.CallList(lists + 1);
    // Lit colour: the scene ambient 0.2 x material + the light's diffuse x material (N.L = 1).
    E2E_CHECK_PIXEL_NEAR(c, 10, 32, 245, 31, 0, 255, 1);
    E2E_CHECK_PIXEL_NEAR(c, 60, 32, 0, 245, 61, 255, 1);
    gl.DeleteLists(lists, 2);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
