// Fragment loops counted by uniforms beside loops counted per pixel, in one draw and over
// draws that change the counts: a uniform array read at the loop counter (through a function
// call), at the counter plus a per-pixel offset that a uniform makes zero in one draw and not
// in the next, derivatives and discards inside a uniform-counted loop, uint bit operations of
// the counter before conditions of each pixel inside one, conditional expressions of each pixel
// that pick one of two values, with equal and NaN operands, uniform array elements read by dot
// products and pows and kept after the loop, values no iteration changes beside values each
// iteration makes, loops one after another that read what earlier ones made, hundreds of such
// loops in a row, and an occlusion estimate reading a half-float position texture in a
// uniform-counted loop. Expected values are
// the loops written out in C over the GLSL rules.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int kSize = 32;

const char *const kVertex =
    "#version 330\nlayout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// A channel in [0, 1] as the 8-bit colour buffer stores it.
int unorm8(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Each channel within one step of the 8-bit value.
constexpr int kNear[4] = {1, 1, 1, 1};

// Checks every pixel of the window against want(x, y, rgba), each channel k within
// tolerance[k]; the first `limit` pixels that differ are reported with `note`, against the
// smallest tolerance, so that each report fails as its check did.
template <typename Want>
void check_window(const e2e::context &c, const int tolerance[4], int limit, const std::string &note, Want want) {
    int wrong = 0;
    for (int y = 0; y < kSize && wrong < limit; ++y)
        for (int x = 0; x < kSize && wrong < limit; ++x) {
            int expected[4];
            want(x, y, expected);
            uint8_t got[4];
            c.read_rgba(x, y, got);
            bool matches = true;
            for (int k = 0; k < 4; ++k) matches = matches && std::abs(got[k] - expected[k]) <= tolerance[k];
            if (matches) continue;
            ++wrong;
            E2E_CHECK_PIXEL_NEAR(c, x, y, expected[0], expected[1], expected[2], expected[3], *std::min_element(tolerance, tolerance + 4))
                << note << ", pixel " << x << ", " << y;
        }
}

// One shader's loop (q the pixel centre over the window, count a uniform) ending in
// colour = vec4(r, g, 0, 1), and the same in C for the pixel at q whose column and row add up
// to xy.
struct loop_shader {
    const char *what, *body;
    void (*expect)(float qx, float qy, int xy, int count, float out[2]);
};

const loop_shader kInvariantShaders[] = {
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
    {"loops one after another, a value made before them and one made by the first read after the last",
     "    float before = q.x * 0.5;\n"
     "    float a = 0.0, b = q.y, c = 0.0, d = 0.0;\n"
     "    for (int i = 0; i < count; ++i) a = a * 0.5 + 0.25;\n"
     "    for (int i = 0; i < count; ++i) b = b * 0.5 + 0.125;\n"
     "    for (int i = 0; i < count; ++i) c = c + a * 0.125;\n"
     "    for (int i = 0; i < count; ++i) d = d * 0.5 + c * 0.25;\n"
     "    for (int i = 0; i < count; ++i) c = c * 0.5;\n"
     "    float r = before + d, g = b + a * 0.25 + c;\n",
     [](float qx, float qy, int, int count, float out[2]) {
         const float before = qx * 0.5f;
         float a = 0.0f, b = qy, c = 0.0f, d = 0.0f;
         for (int i = 0; i < count; ++i) a = a * 0.5f + 0.25f;
         for (int i = 0; i < count; ++i) b = b * 0.5f + 0.125f;
         for (int i = 0; i < count; ++i) c = c + a * 0.125f;
         for (int i = 0; i < count; ++i) d = d * 0.5f + c * 0.25f;
         for (int i = 0; i < count; ++i) c = c * 0.5f;
         out[0] = before + d;
         out[1] = b + a * 0.25f + c;
     }},
};

}  // namespace

// a: count steps of a = a * u[i].x + u[i].y through a function (count a uniform); c: the sum of
// u[i + spread * (x % 4)].w over the same steps; b: the sum of u[i].z over (x + y) % 5 steps,
// a count of each pixel, in the same program. Four draws: the counts and the spread change.
E2E_CASE(uniform_and_per_pixel_loop_counts_in_one_draw) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fragment =
        "#version 330\nuniform vec4 u[24];\nuniform int count;\nuniform int spread;\nout vec4 colour;\n"
        "float step_of(float x, vec4 v) { return x * v.x + v.y; }\n"
        "void main() {\n"
        "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
        "    float a = 0.0, c = 0.0;\n"
        "    for (int i = 0; i < count; ++i) {\n"
        "        a = step_of(a, u[i]);\n"
        "        c += u[i + spread * (p.x % 4)].w;\n"
        "    }\n"
        "    float b = 0.0;\n"
        "    int n = (p.x + p.y) % 5;\n"
        "    for (int i = 0; i < n; ++i) b += u[i].z;\n"
        "    colour = vec4(a, b, c, 1.0);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fragment);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    gl.UseProgram(p);
    float u[24][4];
    for (int i = 0; i < 24; ++i) {
        u[i][0] = 0.5f;
        u[i][1] = static_cast<float>(i + 1) / 64.0f;
        u[i][2] = 0.05f * static_cast<float>(i % 3 + 1);
        u[i][3] = 0.01f * static_cast<float>((i * 7) % 5);
    }
    gl.Uniform4fv(gl.GetUniformLocation(p, "u"), 24, &u[0][0]);
    const GLint count_at = gl.GetUniformLocation(p, "count"), spread_at = gl.GetUniformLocation(p, "spread");
    const e2e::window_quad quad(gl, 0);
    struct draw {
        int count, spread;
    };
    const draw draws[] = {{6, 0}, {16, 1}, {0, 1}, {3, 1}, {16, 0}};
    for (const draw &d : draws) {
        gl.Uniform1i(count_at, d.count);
        gl.Uniform1i(spread_at, d.spread);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const int tolerance[4] = {1, 1, 1, 0};
        const std::string note = "count " + std::to_string(d.count) + ", spread " + std::to_string(d.spread);
        check_window(c, tolerance, 8, note, [&](int x, int y, int want[4]) {
            float a = 0.0f, cc = 0.0f, b = 0.0f;
            for (int i = 0; i < d.count; ++i) {
                a = a * u[i][0] + u[i][1];
                cc += u[i + d.spread * (x % 4)][3];
            }
            for (int i = 0; i < (x + y) % 5; ++i) b += u[i][2];
            want[0] = unorm8(a), want[1] = unorm8(b), want[2] = unorm8(cc), want[3] = 255;
        });
    }
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// count steps (a uniform) of s += dFdx(v) + dFdy(v) with v = x u[i].x + y u[i].y at the pixel
// centre (x, y), with a discard inside the loop where y > u[i].z or without one. The weights are multiples of 1/128, so each
// difference across a quad is u[i].x or u[i].y exactly; the discard thresholds are even, so a
// quad's pixels are discarded together and the derivatives of the pixels kept stay defined.
E2E_CASE(derivatives_and_discards_in_a_uniform_loop) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    struct shader {
        const char *what, *loop_end;  // the loop's last statement and what follows it
        bool discards;
    };
    const shader shaders[] = {
        {"discard in the loop", "        if (p.y > u[i].z) discard;\n    }\n", true},
        {"no discard", "    }\n", false},
    };
    float u[8][4];
    for (int i = 0; i < 8; ++i) {
        u[i][0] = static_cast<float>(i + 1) / 64.0f;
        u[i][1] = static_cast<float>(8 - i) / 128.0f;
        u[i][2] = 30.0f - 2.0f * static_cast<float>(i);
        u[i][3] = 0.0f;
    }
    const e2e::window_quad quad(gl, 0);
    for (const shader &sh : shaders) {
        const std::string fragment = std::string(
                                         "#version 330\nuniform vec4 u[8];\nuniform int count;\nout vec4 colour;\n"
                                         "void main() {\n"
                                         "    vec2 p = gl_FragCoord.xy;\n"
                                         "    float s = 0.0;\n"
                                         "    for (int i = 0; i < count; ++i) {\n"
                                         "        float v = p.x * u[i].x + p.y * u[i].y;\n"
                                         "        s += dFdx(v) + dFdy(v);\n") +
                                     sh.loop_end + "    colour = vec4(s, 0.0, 0.0, 1.0);\n}\n";
        const GLuint p = c.program(kVertex, fragment.c_str());
        E2E_CHECK(p != 0) << sh.what;
        if (p == 0) continue;
        gl.UseProgram(p);
        gl.Uniform4fv(gl.GetUniformLocation(p, "u"), 8, &u[0][0]);
        const GLint count_at = gl.GetUniformLocation(p, "count");
        for (const int count : {5, 0, 1, 8}) {
            gl.Uniform1i(count_at, count);
            gl.ClearColor(0, 0, 1, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            float s = 0.0f, lowest = 1e30f;
            for (int i = 0; i < count; ++i) {
                s += u[i][0] + u[i][1];
                lowest = std::min(lowest, u[i][2]);
            }
            check_window(c, kNear, 8, std::string(sh.what) + ", count " + std::to_string(count), [&](int, int y, int want[4]) {
                const bool discarded = sh.discards && static_cast<float>(y) + 0.5f > lowest;
                want[0] = discarded ? 0 : unorm8(s), want[1] = 0, want[2] = discarded ? 255 : 0, want[3] = 255;
            });
        }
        gl.DeleteProgram(p);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// The bit reversal of a radical inverse, in the shader's steps.
uint32_t reverse_bits(uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    return ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
}

}  // namespace

// A loop counted by a uniform whose body makes the bit reversal of its counter (a radical
// inverse) and other uint bit operations of the counter alone, then conditions of each pixel
// (one nested in another, with an else) that fold them into the pixel's own bits with xor, a
// rotation, shifts by counts of each pixel, an add and a multiply; the counter grows after the
// conditions. Red, green and blue are three bytes of the folded bits (exact as 8-bit values),
// alpha the mean radical inverse. Expected values are the same uint arithmetic in C, which
// wraps modulo 2^32 as GLSL's does, over draws that change the count.
E2E_CASE(bit_operations_and_conditions_in_a_uniform_loop) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fragment =
        "#version 330\nuniform uint count;\nout vec4 colour;\n"
        "uint reverse_bits(uint bits) {\n"
        "    bits = (bits << 16u) | (bits >> 16u);\n"
        "    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);\n"
        "    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);\n"
        "    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);\n"
        "    return ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);\n"
        "}\n"
        "void main() {\n"
        "    uvec2 p = uvec2(gl_FragCoord.xy);\n"
        "    uint h = (p.x * 2654435761u) ^ (p.y << 7u) ^ 0x9E3779B9u;\n"
        "    uint acc = h;\n"
        "    float w = 0.0;\n"
        "    for (uint i = 0u; i < count; ++i) {\n"
        "        uint r = reverse_bits(i);\n"
        "        uint mixed = ((r >> 3u) ^ (i << 29u)) | (r & 0x0F0F0F0Fu);\n"
        "        w += float(r) * 2.3283064365386963e-10;\n"
        "        if (((h >> ((i + p.x) & 31u)) & 1u) != 0u) {\n"
        "            acc ^= mixed;\n"
        "            if (p.x > p.y) acc += (r >> 28u) * 40503u;\n"
        "        } else {\n"
        "            acc = (acc << 1u) | (acc >> 31u);\n"
        "            acc = acc ^ (mixed >> (p.y & 15u));\n"
        "        }\n"
        "        acc = ~acc & 0xFFFFFF7Fu;\n"
        "    }\n"
        "    float mean = count > 0u ? w / float(count) : 0.0;\n"
        "    colour = vec4(float(acc & 255u), float((acc >> 8u) & 255u), float(acc >> 24u), 0.0) / 255.0 + vec4(0.0, 0.0, 0.0, mean);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fragment);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    gl.UseProgram(p);
    const GLint count_at = gl.GetUniformLocation(p, "count");
    const e2e::window_quad quad(gl, 0);
    for (const uint32_t count : {37u, 0u, 1u, 64u, 5u}) {
        gl.Uniform1ui(count_at, count);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The bytes exactly; the mean of floats within a step of the 8-bit alpha.
        const int tolerance[4] = {0, 0, 0, 1};
        check_window(c, tolerance, 8, "count " + std::to_string(count), [&](int px, int py, int want[4]) {
            const uint32_t x = static_cast<uint32_t>(px), y = static_cast<uint32_t>(py);
            const uint32_t h = (x * 2654435761u) ^ (y << 7u) ^ 0x9E3779B9u;
            uint32_t acc = h;
            double w = 0.0;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t r = reverse_bits(i);
                const uint32_t mixed = ((r >> 3u) ^ (i << 29u)) | (r & 0x0F0F0F0Fu);
                w += static_cast<double>(r) * 2.3283064365386963e-10;
                if (((h >> ((i + x) & 31u)) & 1u) != 0u) {
                    acc ^= mixed;
                    if (x > y) acc += (r >> 28u) * 40503u;
                } else {
                    acc = (acc << 1u) | (acc >> 31u);
                    acc = acc ^ (mixed >> (y & 15u));
                }
                acc = ~acc & 0xFFFFFF7Fu;
            }
            const float mean = count > 0 ? static_cast<float>(w / count) : 0.0f;
            want[0] = static_cast<int>(acc & 255u), want[1] = static_cast<int>((acc >> 8u) & 255u);
            want[2] = static_cast<int>(acc >> 24u), want[3] = unorm8(mean);
        });
    }
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// count steps (a uniform) of x += (a >= b ? 1.0 : 0.0), y += (a < b ? 1.0 : 0.0) and
// w += (a >= b ? vec2(0.5, 0.0) : vec2(0.25, 1.0)) with a = pairs[i].x + x % 4 and
// b = pairs[i].y + y % 4 at pixel (x, y): small whole numbers, so many steps compare equal
// values. In column 7 of every 8 a is a NaN (zero / zero with the uniform zero 0.0), in row 6
// of every 8 b is: then both comparisons are false, so x and y do not grow and w takes the
// second value. Expected values are the same float comparisons in C, where a comparison with a
// NaN is false too.
E2E_CASE(conditional_values_with_equal_and_nan_operands_in_a_uniform_loop) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fragment =
        "#version 330\nuniform vec2 pairs[8];\nuniform int count;\nuniform float zero;\nout vec4 colour;\n"
        "void main() {\n"
        "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
        "    float nan = zero / zero;\n"
        "    float na = p.x % 8 == 7 ? nan : 0.0;\n"
        "    float nb = p.y % 8 == 6 ? nan : 0.0;\n"
        "    float x = 0.0, y = 0.0;\n"
        "    vec2 w = vec2(0.0);\n"
        "    for (int i = 0; i < count; ++i) {\n"
        "        float a = pairs[i].x + float(p.x % 4) + na;\n"
        "        float b = pairs[i].y + float(p.y % 4) + nb;\n"
        "        x += (a >= b ? 1.0 : 0.0);\n"
        "        y += (a < b ? 1.0 : 0.0);\n"
        "        w += (a >= b ? vec2(0.5, 0.0) : vec2(0.25, 1.0));\n"
        "    }\n"
        "    colour = vec4(x / 8.0, y / 8.0, w.x / 4.0, w.y / 8.0);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fragment);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    gl.UseProgram(p);
    const float pairs[8][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {0, 3}, {2, 2}, {1, 0}, {3, 1}};
    gl.Uniform2fv(gl.GetUniformLocation(p, "pairs"), 8, &pairs[0][0]);
    gl.Uniform1f(gl.GetUniformLocation(p, "zero"), 0.0f);
    const GLint count_at = gl.GetUniformLocation(p, "count");
    const e2e::window_quad quad(gl, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int count : {8, 0, 3}) {
        gl.Uniform1i(count_at, count);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        check_window(c, kNear, 8, "count " + std::to_string(count), [&](int px, int py, int want[4]) {
            const float na = px % 8 == 7 ? nan : 0.0f, nb = py % 8 == 6 ? nan : 0.0f;
            float x = 0.0f, y = 0.0f, w[2] = {0.0f, 0.0f};
            for (int i = 0; i < count; ++i) {
                const float a = pairs[i][0] + static_cast<float>(px % 4) + na;
                const float b = pairs[i][1] + static_cast<float>(py % 4) + nb;
                x += a >= b ? 1.0f : 0.0f;
                y += a < b ? 1.0f : 0.0f;
                w[0] += a >= b ? 0.5f : 0.25f;
                w[1] += a >= b ? 0.0f : 1.0f;
            }
            want[0] = unorm8(x / 8.0f), want[1] = unorm8(y / 8.0f), want[2] = unorm8(w[0] / 4.0f), want[3] = unorm8(w[1] / 8.0f);
        });
    }
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// count steps (a uniform) of s += pow(max(dot(n, l.xyz), 0.0), l.w) / 16 over l = lights[i],
// n = (x / 32, y / 32, 1) at the pixel centre, with kept = lights[i].zw stored in each step and
// read only after the loop (a vec2 of the pixel before it: a count of 0 keeps each pixel's
// own). A count past the array reads values GL leaves undefined: only the absence of an error is
// checked then. Expected values are the loop in C over the GLSL rules (pow as exp2(w log2 d),
// within a step of the 8-bit result).
E2E_CASE(array_elements_read_by_dot_products_and_pows_in_a_uniform_loop) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fragment =
        "#version 330\nuniform vec4 lights[12];\nuniform int count;\nout vec4 colour;\n"
        "void main() {\n"
        "    vec2 p = gl_FragCoord.xy / 32.0;\n"
        "    vec3 n = vec3(p, 1.0);\n"
        "    vec2 kept = p;\n"
        "    float s = 0.0;\n"
        "    for (int i = 0; i < count; ++i) {\n"
        "        vec4 l = lights[i];\n"
        "        kept = l.zw;\n"
        "        s += pow(max(dot(n, l.xyz), 0.0), l.w) / 16.0;\n"
        "    }\n"
        "    colour = vec4(s, kept.x, kept.y / 4.0, 1.0);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fragment);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    gl.UseProgram(p);
    float lights[12][4];
    for (int i = 0; i < 12; ++i) {
        lights[i][0] = 0.05f * static_cast<float>(i % 7) - 0.1f;
        lights[i][1] = 0.35f - 0.03f * static_cast<float>(i);
        lights[i][2] = 0.1f + 0.02f * static_cast<float>((i * 5) % 11);
        lights[i][3] = 0.5f + 0.25f * static_cast<float>(i % 13);
    }
    gl.Uniform4fv(gl.GetUniformLocation(p, "lights"), 12, &lights[0][0]);
    const GLint count_at = gl.GetUniformLocation(p, "count");
    const e2e::window_quad quad(gl, 0);
    for (const int count : {12, 0, 5, 1, 20, 7}) {
        gl.Uniform1i(count_at, count);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "count " << count;
        if (count > 12) continue;
        check_window(c, kNear, 8, "count " + std::to_string(count), [&](int x, int y, int want[4]) {
            const float px = (static_cast<float>(x) + 0.5f) / 32.0f, py = (static_cast<float>(y) + 0.5f) / 32.0f;
            float s = 0.0f, kept[2] = {px, py};
            for (int i = 0; i < count; ++i) {
                const float d = std::max(px * lights[i][0] + py * lights[i][1] + lights[i][2], 0.0f);
                s += std::pow(d, lights[i][3]) / 16.0f;
                kept[0] = lights[i][2];
                kept[1] = lights[i][3];
            }
            want[0] = unorm8(s), want[1] = unorm8(kept[0]), want[2] = unorm8(kept[1] / 4.0f), want[3] = 255;
        });
    }
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Loops with values that no iteration changes beside values each iteration makes:
// invariant chains after a break, a value carried from one iteration to the next, a value made
// under a condition and read in the other branch of later iterations, a value also stored
// before the loop and read after it (with counts that leave the loop at once), values of an
// inner loop made from the outer loop's counter, the same dot product of a copied vector in the
// loop and in both branches (one branch changing an operand), and loops whose count each pixel
// sets; each shader drawn with uniform counts of 0, 1, 3 and 7.
E2E_CASE(loop_invariant_values_in_fragment_loops) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const e2e::window_quad quad(gl, 0);
    for (const loop_shader &sh : kInvariantShaders) {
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
            const int tolerance[4] = {1, 1, 0, 0};
            check_window(c, tolerance, 4, std::string(sh.what) + ", count " + std::to_string(count), [&](int x, int y, int want[4]) {
                const float qx = (static_cast<float>(x) + 0.5f) / 32.0f, qy = (static_cast<float>(y) + 0.5f) / 32.0f;
                float rg[2];
                sh.expect(qx, qy, x + y, count, rg);
                want[0] = unorm8(rg[0]), want[1] = unorm8(rg[1]), want[2] = 0, want[3] = 255;
            });
        }
        gl.DeleteProgram(p);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// A half float's exact value as the GL stores it: the depths below are multiples of 1/4 in
// [-2.5, -1], the positions multiples of 1/32 in [-1, 1], all exact in 16 bits.
float position_z(int i, int j) { return -1.0f - 0.25f * static_cast<float>((i * 3 + j * 5) % 7); }
float position_xy(int i) { return (static_cast<float>(i) + 0.5f) / 16.0f - 1.0f; }

}  // namespace

// An occlusion estimate: count steps (a uniform) of a kernel sample (a uniform vec3 array) from
// the pixel's stored position, projected by a uniform matrix (its w a power of two, so each
// projected sample lands on a texel centre) and read back from the RGBA16F position texture
// (GL_NEAREST, GL_CLAMP_TO_EDGE, samples beyond the edges among them), with a copy of the
// texel nothing reads and one channel of it used, a range check (smoothstep of a ratio of an
// absolute difference), a comparison with a bias selecting 1.0 or 0.0, and a subtracted product.
// Expected values are the same steps in C over the GL rules (nearest texel floor(u * 32) clamped
// to the edge, smoothstep t * t * (3 - 2 t) of the clamped ratio).
E2E_CASE(occlusion_samples_in_a_uniform_loop) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fragment =
        "#version 330\nuniform sampler2D positions;\nuniform vec3 samples[16];\nuniform mat4 projection;\n"
        "uniform int count;\nout vec4 colour;\n"
        "void main() {\n"
        "    vec3 frag = texture(positions, gl_FragCoord.xy / 32.0).xyz;\n"
        "    float occlusion = 0.0, last = 0.0;\n"
        "    for (int i = 0; i < count; ++i) {\n"
        "        vec3 sample_pos = frag + samples[i] * 0.5;\n"
        "        vec4 offset = projection * vec4(sample_pos, 1.0);\n"
        "        offset.xyz /= offset.w;\n"
        "        offset.xyz = offset.xyz * 0.5 + 0.5;\n"
        "        vec4 texel = texture(positions, offset.xy);\n"
        "        vec4 unread = texel;\n"
        "        float depth = texel.z;\n"
        "        float range = smoothstep(0.0, 1.0, 0.5 / (abs(frag.z - depth) + 0.125));\n"
        "        occlusion += (depth >= sample_pos.z + 0.03125 ? 1.0 : 0.0) * range;\n"
        "        last = depth;\n"
        "    }\n"
        "    colour = vec4(occlusion / 16.0, 1.0 - occlusion * 0.0625, -last / 4.0, 1.0);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fragment);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    gl.UseProgram(p);
    // The stored positions: x and y the texel centre in [-1, 1], z a depth.
    std::vector<float> texels(size_t(kSize) * kSize * 4);
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            float *t = &texels[(size_t(j) * kSize + i) * 4];
            t[0] = position_xy(i), t[1] = position_xy(j), t[2] = position_z(i, j), t[3] = 1.0f;
        }
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kSize, kSize, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.Uniform1i(gl.GetUniformLocation(p, "positions"), 0);
    // Kernel offsets: x and y whole texels (a texel is 1/16 in [-1, 1], and the kernel is
    // halved), up to 7 away so that samples near the edges leave the texture; z multiples of 1/8.
    float samples[16][3];
    for (int k = 0; k < 16; ++k) {
        samples[k][0] = static_cast<float>((k * 5) % 15 - 7) / 8.0f;
        samples[k][1] = static_cast<float>((k * 11) % 13 - 6) / 8.0f;
        samples[k][2] = static_cast<float>(k % 4) / 8.0f;
    }
    gl.Uniform3fv(gl.GetUniformLocation(p, "samples"), 16, &samples[0][0]);
    // Columns: x and y doubled, z kept, w 2.
    const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    gl.UniformMatrix4fv(gl.GetUniformLocation(p, "projection"), 1, GL_FALSE, projection);
    const GLint count_at = gl.GetUniformLocation(p, "count");
    const e2e::window_quad quad(gl, 0);
    auto fetch_z = [&](float u, float v) {
        const int i = std::clamp(static_cast<int>(std::floor(u * kSize)), 0, kSize - 1);
        const int j = std::clamp(static_cast<int>(std::floor(v * kSize)), 0, kSize - 1);
        return position_z(i, j);
    };
    for (const int count : {16, 5, 0}) {
        gl.Uniform1i(count_at, count);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        check_window(c, kNear, 8, "count " + std::to_string(count), [&](int x, int y, int want[4]) {
            const float frag[3] = {position_xy(x), position_xy(y), position_z(x, y)};
            float occlusion = 0.0f, last = 0.0f;
            for (int k = 0; k < count; ++k) {
                float sp[3];
                for (int a = 0; a < 3; ++a) sp[a] = frag[a] + samples[k][a] * 0.5f;
                const float depth = fetch_z(sp[0] * 0.5f + 0.5f, sp[1] * 0.5f + 0.5f);
                const float t = std::clamp(0.5f / (std::fabs(frag[2] - depth) + 0.125f), 0.0f, 1.0f);
                occlusion += (depth >= sp[2] + 0.03125f ? 1.0f : 0.0f) * t * t * (3.0f - 2.0f * t);
                last = depth;
            }
            want[0] = unorm8(occlusion / 16.0f), want[1] = unorm8(1.0f - occlusion * 0.0625f), want[2] = unorm8(-last / 4.0f);
            want[3] = 255;
        });
    }
    gl.DeleteTextures(1, &texture);
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// 500 uniform-counted loops one after another, each v = v * 3u + u[i] over count steps then
// v + 1u, v starting at the pixel's number: uint arithmetic (modulo 2^32), its low three bytes
// written as colour. Draws with a count, a larger one and the first again: every loop's values
// are made anew when the counts change. Expected values are the loops in C.
E2E_CASE(hundreds_of_uniform_loops_in_a_row) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    constexpr int kLoops = 500;
    std::string fragment =
        "#version 330\nuniform uint u[8];\nuniform int count;\nout vec4 colour;\n"
        "void main() {\n"
        "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
        "    uint v = uint(p.x + 32 * p.y);\n";
    for (int n = 0; n < kLoops; ++n) fragment += "    for (int i = 0; i < count; ++i) v = v * 3u + u[i];\n    v += 1u;\n";
    fragment += "    colour = vec4(uvec3(v, v >> 8, v >> 16) & 255u, 255u) / 255.0;\n}\n";
    const GLuint p = c.program(kVertex, fragment.c_str());
    E2E_CHECK(p != 0);
    if (p == 0) return;
    gl.UseProgram(p);
    GLuint u[8];
    for (int i = 0; i < 8; ++i) u[i] = 0x9e3779b9u * static_cast<GLuint>(i + 1);
    gl.Uniform1uiv(gl.GetUniformLocation(p, "u"), 8, u);
    const GLint count_at = gl.GetUniformLocation(p, "count");
    const e2e::window_quad quad(gl, 0);
    for (const int count : {5, 8, 5}) {
        gl.Uniform1i(count_at, count);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        int wrong = 0;
        for (int y = 0; y < kSize && wrong < 8; ++y)
            for (int x = 0; x < kSize && wrong < 8; ++x) {
                uint32_t v = static_cast<uint32_t>(x + 32 * y);
                for (int n = 0; n < kLoops; ++n) {
                    for (int i = 0; i < count; ++i) v = v * 3u + u[i];
                    v += 1u;
                }
                const int want[4] = {static_cast<int>(v & 255u), static_cast<int>((v >> 8) & 255u),
                                     static_cast<int>((v >> 16) & 255u), 255};
                uint8_t got[4];
                c.read_rgba(x, y, got);
                bool matches = true;
                for (int k = 0; k < 4; ++k) matches = matches && got[k] == want[k];
                if (matches) continue;
                ++wrong;
                E2E_CHECK_PIXEL(c, x, y, want[0], want[1], want[2], want[3]) << "count " << count << ", pixel " << x << ", " << y;
            }
    }
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
