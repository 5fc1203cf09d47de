// Instanced drawing on every context kind that offers instanced arrays: 10,000 instances of one
// six-vertex mesh, each a one-pixel square placed by a per-instance offset of its own buffer and
// coloured by a per-instance colour that shares a buffer with a per-vertex attribute, through
// glDrawArraysInstanced and glDrawElementsInstanced, divisors 1 and 3, and a base instance
// where the context offers one. Instance i reads element base + floor(i / divisor) of each
// per-instance array, however short the vertex range is.
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 100, H = 100, N = W * H;

// The colour of element k of the per-instance colour array (RGBA8, normalized): unique for
// every element the draws read.
void colour_of(uint32_t k, uint8_t out[4]) {
    out[0] = static_cast<uint8_t>(k & 255u);
    out[1] = static_cast<uint8_t>(k >> 8);
    out[2] = static_cast<uint8_t>(255u - (k % 7u));
    out[3] = 255;
}

struct instancing_case {
    bool elements;
    GLuint divisor, base;
};

void run_instancing(e2e::kind kind) {
    e2e::context c({.kind = kind, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const bool core = kind == e2e::kind::core33, es = kind == e2e::kind::es30;
    if (!core && !es &&
        (!e2e::has_extension(gl, "GL_ARB_instanced_arrays") || !e2e::has_extension(gl, "GL_ARB_draw_instanced")))
        return;  // the compatibility context offers no instanced arrays
    const bool base_instance = !es && e2e::has_extension(gl, "GL_ARB_base_instance");
    E2E_CHECK(!core || base_instance) << "the core context offers base instances";
    const char *version = core ? "#version 330 core\n" : es ? "#version 300 es\n" : "#version 130\n";
    const std::string vs = std::string(version) +
                           "in vec2 mesh;\n"
                           "in vec2 offset;\n"
                           "in vec4 colour;\n"
                           "in float shade;\n"
                           "out vec4 vcolour;\n"
                           "void main() {\n"
                           "    vcolour = colour * shade;\n"
                           "    gl_Position = vec4((mesh + offset) * 0.02 - 1.0, 0.0, 1.0);\n"
                           "}\n";
    const std::string fs = std::string(version) + (es ? "precision mediump float;\n" : "") +
                           "in vec4 vcolour;\n"
                           "out vec4 frag;\n"
                           "void main() { frag = vcolour; }\n";
    const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) {
        gl.BindAttribLocation(p, 0, "mesh");
        gl.BindAttribLocation(p, 1, "offset");
        gl.BindAttribLocation(p, 2, "colour");
        gl.BindAttribLocation(p, 3, "shade");
        if (!es) gl.BindFragDataLocation(p, 0, "frag");
    });
    E2E_REQUIRE(prog != 0);
    auto divisor_of = [&](GLuint index, GLuint d) {
        if (gl.VertexAttribDivisor != nullptr) gl.VertexAttribDivisor(index, d);
        else gl.VertexAttribDivisorARB(index, d);
    };

    // The six-vertex mesh, a square of one pixel, fills its own buffer exactly. The colour
    // array shares a buffer with a per-vertex factor: element j holds the factor of vertex j
    // (1 for the six vertices) and the colour of element j, 12 bytes apart. The largest base
    // is 7: the buffer holds every colour a case reads.
    constexpr uint32_t kMaxBase = 7, kElements = N + kMaxBase;
    const float mesh[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<uint8_t> shared(size_t{kElements} * 12, 0);
    for (uint32_t j = 0; j < kElements; ++j) {
        const float shade = j < 6 ? 1.0f : 0.0f;
        memcpy(&shared[size_t{j} * 12], &shade, 4);
        colour_of(j, &shared[size_t{j} * 12 + 8]);
    }
    GLuint vao = 0, buffers[4] = {};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(4, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[3]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof mesh, mesh, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shared.size()), shared.data(), GL_STATIC_DRAW);
    gl.VertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<const void *>(8));
    gl.EnableVertexAttribArray(3);
    gl.EnableVertexAttribArray(2);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(1);
    divisor_of(1, 1);
    // The mesh backwards through the indices: the same two triangles.
    const GLushort indices[6] = {5, 4, 3, 2, 1, 0};
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    gl.UseProgram(prog);
    gl.ClearColor(0, 0, 0, 0);

    std::vector<instancing_case> cases;
    for (bool elements : {false, true})
        for (GLuint divisor : {1u, 3u})
            for (GLuint base : {0u, kMaxBase})
                if (base == 0 || base_instance) cases.push_back({elements, divisor, base});
    std::vector<uint8_t> pixels(size_t{N} * 4);
    for (const instancing_case &t : cases) {
        // Offset element e places instance e - base at its pixel; elements below the base
        // lie off the window, so a draw that ignores the base leaves a pixel black.
        std::vector<float> offsets(size_t{N + t.base} * 2, -50.0f);
        for (uint32_t i = 0; i < N; ++i) {
            offsets[size_t{t.base + i} * 2] = static_cast<float>(i % W);
            offsets[size_t{t.base + i} * 2 + 1] = static_cast<float>(i / W);
        }
        gl.BindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(offsets.size() * sizeof(float)), offsets.data(),
                      GL_STATIC_DRAW);
        divisor_of(2, t.divisor);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        if (t.elements) {
            if (t.base != 0) gl.DrawElementsInstancedBaseInstance(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, N, t.base);
            else gl.DrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, N);
        } else {
            if (t.base != 0) gl.DrawArraysInstancedBaseInstance(GL_TRIANGLES, 0, 6, N, t.base);
            else gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, N);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int wrong = 0;
        for (uint32_t i = 0; i < N && wrong < 4; ++i) {
            uint8_t want[4];
            colour_of(t.base + i / t.divisor, want);
            const uint8_t *got = &pixels[size_t{i} * 4];
            if (memcmp(got, want, 4) == 0) continue;
            ++wrong;
            E2E_CHECK(false) << e2e::kind_name(kind) << (t.elements ? " elements" : " arrays") << " divisor "
                             << t.divisor << " base " << t.base << ": instance " << i << " reads (" << +got[0]
                             << "," << +got[1] << "," << +got[2] << "," << +got[3] << "), want (" << +want[0]
                             << "," << +want[1] << "," << +want[2] << ",255)";
        }
    }
    gl.DeleteBuffers(4, buffers);
    gl.DeleteVertexArrays(1, &vao);
}

}  // namespace

E2E_CASE(instances_core33) { run_instancing(e2e::kind::core33); }
E2E_CASE(instances_es30) { run_instancing(e2e::kind::es30); }
E2E_CASE(instances_compatibility) { run_instancing(e2e::kind::legacy30); }
