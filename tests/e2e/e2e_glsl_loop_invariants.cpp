// Fragment loops with values that no iteration changes beside values each iteration makes:
// invariant chains after a break, a value carried from one iteration to the next, a value made
// under a condition and read in the other branch of later iterations, a value also stored
// before the loop and read after it (with counts that leave the loop at once), values of an
// inner loop made from the outer loop's counter, the same dot product of a copied vector in the
// loop and in both branches (one branch changing an operand), and loops whose count each pixel
// sets. Each
// draws with uniform counts of 0, 1, 3 and 7; the expected values are the loops written out
// in C over the GLSL rules.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "e2e.h"

namespace {

constexpr int kSize = 32;

const char *const kVertex =
    "#version 330\nlayout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

int unorm8(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// One shader's loop (q the pixel centre over the window, count a uniform) ending in
// colour = vec4(r, g, 0, 1), and the same in C for the pixel at q whose column and row add up
// to xy.
struct loop_shader {
    const char *what, *body;
    void (*expect)(float qx, float qy, int xy, int count, float out[2]);
};

const loop_shader kShaders[] = {
    {"an invariant chain after a break",
     "    float r = 0.0, g = 0.0;\n"
     "    for (int i = 0; i < 16; ++i) {\n"
     "        if (i >= count) break;\n"
     "        float k = q.x * q.y + 0.25;\n"
     "        vec3 t = normalize(vec3(q, 1.0));\n"
     "        r += k * t.z / 8.0;\n"
     "        g += float(i) * t.x / 32.0;\n"
     "    }\n",
     [](float qx, float qy, int, int count, float out[2]) {
         out[0] = out[1] = 0.0f;
         const float k = qx * qy + 0.25f, len = std::sqrt(qx * qx + qy * qy + 1.0f);
         for (int i = 0; i < count && i < 16; ++i) {
             out[0] += k * (1.0f / len) / 8.0f;
             out[1] += static_cast<float>(i) * (qx / len) / 32.0f;
         }
     }},
    {"a carried value beside an invariant one",
     "    float r = q.x, g = 0.0;\n"
     "    for (int i = 0; i < count; ++i) {\n"
     "        float h = q.y * 0.25;\n"
     "        r = r * 0.5 + h;\n"
     "        g = g * 0.5 + 0.125;\n"
     "    }\n",
     [](float qx, float qy, int, int count, float out[2]) {
         out[0] = qx, out[1] = 0.0f;
         for (int i = 0; i < count; ++i) out[0] = out[0] * 0.5f + qy * 0.25f, out[1] = out[1] * 0.5f + 0.125f;
     }},
    {"a value made under a condition, read in the other branch later",
     "    float r = 0.0, g = 0.0, m;\n"
     "    for (int i = 0; i < count; ++i) {\n"
     "        if (i % 2 == 0) {\n"
     "            m = q.x * 0.25;\n"
     "            g += 0.0625;\n"
     "        } else {\n"
     "            r += m;\n"
     "        }\n"
     "    }\n",
     [](float qx, float, int, int count, float out[2]) {
         out[0] = out[1] = 0.0f;
         for (int i = 0; i < count; ++i)
             if (i % 2 == 0) out[1] += 0.0625f;
             else out[0] += qx * 0.25f;
     }},
    {"a value stored before the loop and in it, read after it",
     "    float r = q.y, g = 0.0;\n"
     "    for (int i = 0; i < count; ++i) {\n"
     "        r = q.x * 0.75;\n"
     "        g += r / 8.0;\n"
     "    }\n",
     [](float qx, float qy, int, int count, float out[2]) {
         out[0] = qy, out[1] = 0.0f;
         for (int i = 0; i < count; ++i) out[0] = qx * 0.75f, out[1] += out[0] / 8.0f;
     }},
    {"an inner loop's values made from the outer counter and from fixed values",
     "    float r = 0.0, g = 0.0;\n"
     "    for (int j = 0; j < 3; ++j) {\n"
     "        for (int i = 0; i < count; ++i) {\n"
     "            float w = q.x * float(j + 1);\n"
     "            float f = q.y * 0.5;\n"
     "            r += w / 64.0;\n"
     "            g += f / 32.0;\n"
     "        }\n"
     "    }\n",
     [](float qx, float qy, int, int count, float out[2]) {
         out[0] = out[1] = 0.0f;
         for (int j = 0; j < 3; ++j)
             for (int i = 0; i < count; ++i)
                 out[0] += qx * static_cast<float>(j + 1) / 64.0f, out[1] += qy * 0.5f / 32.0f;
     }},
    {"repeated dot products of a copy, in a loop and in both branches",
     "    float r = 0.0, g = 0.0;\n"
     "    vec3 n = normalize(vec3(q, 1.0)), m = n, k = vec3(q.y, 0.5, 0.25);\n"
     "    for (int i = 0; i < count; ++i) {\n"
     "        float a = dot(n, k);\n"
     "        if (i % 2 == 0) {\n"
     "            r += a * dot(k, m) / 8.0;\n"
     "        } else {\n"
     "            g += dot(m, k) / 8.0;\n"
     "            k.z += 0.125;\n"
     "        }\n"
     "    }\n",
     [](float qx, float qy, int, int count, float out[2]) {
         out[0] = out[1] = 0.0f;
         const float len = std::sqrt(qx * qx + qy * qy + 1.0f), n[3] = {qx / len, qy / len, 1.0f / len};
         float k[3] = {qy, 0.5f, 0.25f};
         for (int i = 0; i < count; ++i) {
             const float a = n[0] * k[0] + n[1] * k[1] + n[2] * k[2];
             if (i % 2 == 0) {
                 out[0] += a * a / 8.0f;
             } else {
                 out[1] += a / 8.0f;
                 k[2] += 0.125f;
             }
         }
     }},
    {"a count each pixel sets",
     "    float r = 0.0, g = 0.0;\n"
     "    int n = (int(gl_FragCoord.x) + int(gl_FragCoord.y)) % (count + 1);\n"
     "    for (int i = 0; i < n; ++i) {\n"
     "        float k = sqrt(q.x + 0.125);\n"
     "        r += k / 8.0;\n"
     "        g += 0.0625;\n"
     "    }\n",
     [](float qx, float, int xy, int count, float out[2]) {
         out[0] = out[1] = 0.0f;
         for (int i = 0; i < xy % (count + 1); ++i) out[0] += std::sqrt(qx + 0.125f) / 8.0f, out[1] += 0.0625f;
     }},
};

}  // namespace

E2E_CASE(loop_invariant_values_in_fragment_loops) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const e2e::window_quad quad(gl, 0);
    for (const loop_shader &sh : kShaders) {
        const std::string fragment = std::string("#version 330\nuniform int count;\nout vec4 colour;\nvoid main() {\n"
                                                 "    vec2 q = gl_FragCoord.xy / 32.0;\n") +
                                     sh.body + "    colour = vec4(r, g, 0.0, 1.0);\n}\n";
        const GLuint p = c.program(kVertex, fragment.c_str());
        E2E_CHECK(p != 0) << sh.what;
        if (p == 0) continue;
        gl.UseProgram(p);
        const GLint count_at = gl.GetUniformLocation(p, "count");
        for (const int count : {0, 1, 3, 7}) {
            gl.Uniform1i(count_at, count);
            gl.ClearColor(0, 0, 1, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            int wrong = 0;
            for (int y = 0; y < kSize && wrong < 4; ++y)
                for (int x = 0; x < kSize && wrong < 4; ++x) {
                    const float qx = (static_cast<float>(x) + 0.5f) / 32.0f, qy = (static_cast<float>(y) + 0.5f) / 32.0f;
                    float want[2];
                    sh.expect(qx, qy, x + y, count, want);
                    uint8_t got[4];
                    c.read_rgba(x, y, got);
                    const int r = unorm8(want[0]), g = unorm8(want[1]);
                    if (std::abs(got[0] - r) <= 1 && std::abs(got[1] - g) <= 1 && got[2] == 0 && got[3] == 255) continue;
                    ++wrong;
                    E2E_CHECK_PIXEL_NEAR(c, x, y, r, g, 0, 255, 1) << sh.what << ", count " << count;
                }
        }
        gl.DeleteProgram(p);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
