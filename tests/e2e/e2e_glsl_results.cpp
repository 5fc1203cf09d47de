// Shading-language results drawn through the public interfaces: expressions the optimiser
// rewrites, a shader of many variables, lights unrolled from uniform arrays, run-time
// rounding, float-to-bool conversion, uniform-block layouts and their queries, the link of a
// program whose shader failed to compile, and the shading-language version override.
#include <algorithm>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "e2e.h"

namespace {

// The cases draw in wglCreateContext's 3.0 context with GLSL 1.30 (and the uniform-buffer
// extension): a triangle from gl_Vertex covers the viewport.
const char *const kCoverVs = "#version 130\nvoid main() { gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0); }\n";
constexpr e2e::context_options kDrawContext = {.kind = e2e::kind::legacy30, .width = 8, .height = 8};

// Draws the fragment shader over the whole 8x8 viewport.
void draw_cover(e2e::context &c, GLuint prog) {
    const e2e::gl_api &gl = c.gl;
    gl.UseProgram(prog);
    gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_TRIANGLES);
    gl.Vertex2f(-1.0f, -1.0f);
    gl.Vertex2f(3.0f, -1.0f);
    gl.Vertex2f(-1.0f, 3.0f);
    gl.End();
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

std::string shader_log(const e2e::gl_api &gl, GLuint shader) {
    char text[1024] = {};
    gl.GetShaderInfoLog(shader, sizeof text, nullptr, text);
    return text;
}

// Sets or clears an environment variable of the process (read by the library at context
// creation).
void set_env(const char *name, const char *value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

}  // namespace

// 2.0 * (i.y * vec2(0, 1)) with i.y from a uniform: the product must keep both components
// (reflect(i, n) is written that way too).
E2E_CASE(glsl_scalar_times_vector_constant_keeps_its_components) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct row {
        const char *expression;
    };
    const row rows[] = {{"i - 2.0 * (i.y * vec2(0, 1))"}, {"reflect(i, vec2(0, 1))"}};
    for (const row &r : rows) {
        const std::string fs = std::string("#version 130\nuniform vec2 u;\nout vec4 color;\nvoid main() {\n"
                                           "    vec2 i = vec2(u.x, -u.x);\n    vec2 r = ") +
                               r.expression + ";\n    color = vec4(r, 0.0, 1.0);\n}\n";
        GLuint prog = c.program(kCoverVs, fs.c_str());
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        gl.Uniform2f(gl.GetUniformLocation(prog, "u"), 0.5f, 0.0f);
        draw_cover(c, prog);
        E2E_CHECK_PIXEL_NEAR(c, 4, 4, 128, 128, 0, 255, 1) << r.expression;
        gl.DeleteProgram(prog);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Eighty temporaries from a uniform, each read once, and forty more never read: dead-code
// removal and tree grafting count the uses of every variable apart however many a shader
// declares. Sums of whole numbers are exact: red = (1 + 3 + ... + 79) / 6400 = 0.25, green =
// (0 + 2 + ... + 78) / 3120 = 0.5, blue = t79 / 79 * 0.75.
E2E_CASE(glsl_many_variables_keep_their_own_uses) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    std::string fs = "#version 130\nuniform float u;\nout vec4 color;\nvoid main() {\n";
    std::string odd = "0.0", even = "0.0";
    for (int k = 0; k < 80; ++k) {
        fs += "    float t" + std::to_string(k) + " = u * " + std::to_string(k) + ".0;\n";
        (k % 2 ? odd : even) += " + t" + std::to_string(k);
    }
    for (int k = 0; k < 40; ++k) fs += "    float d" + std::to_string(k) + " = t" + std::to_string(k) + " * 3.0;\n";
    fs += "    color = vec4((" + odd + ") / 6400.0, (" + even + ") / 3120.0, t79 / 79.0 * 0.75, 1.0);\n}\n";
    GLuint prog = c.program(kCoverVs, fs.c_str());
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    gl.Uniform1f(gl.GetUniformLocation(prog, "u"), 1.0f);
    draw_cover(c, prog);
    E2E_CHECK_PIXEL_NEAR(c, 4, 4, 64, 128, 191, 255, 1);
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The byte a colour channel's value is stored as in an 8-bit target: clamped, one step of rounding.
namespace {
int byte_of(float v) {
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<int>(clamped * 255.0f + 0.5f);
}

// The C side of the lighting cases: u / |u| in place, and, from a pixel at p with the
// normalised view direction v, the normalised direction l to a light at `light` and the
// normalised half vector h of l and v.
void normalise(float (&u)[3]) {
    const float length = sqrtf(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float &e : u) e /= length;
}
void light_and_half(const float (&light)[3], const float (&p)[3], const float (&v)[3], float (&l)[3], float (&h)[3]) {
    for (int k = 0; k < 3; ++k) l[k] = light[k] - p[k];
    normalise(l);
    for (int k = 0; k < 3; ++k) h[k] = l[k] + v[k];
    normalise(h);
}
}  // namespace

// Eight lights from uniform arrays over a normal and a position of each pixel's own (a long
// straight program once the loop is unrolled, run four quads at a time): every pixel of the
// viewport gets its own sum, so a quad given another's registers or a light's term lost shows.
// Expected: the same arithmetic in C, pixel centre (x + 0.5, y + 0.5), one step of rounding.
E2E_CASE(glsl_unrolled_lights_shade_each_pixel_by_its_own_values) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *fs =
        "#version 130\nuniform vec3 lights[8];\nuniform vec3 colours[8];\nout vec4 color;\n"
        "void main() {\n"
        "    vec3 p = vec3(gl_FragCoord.xy / 8.0, 0.0);\n"
        "    vec3 n = normalize(vec3(p.x - 0.5, 0.25 - p.y, 1.0));\n"
        "    vec3 sum = vec3(0.0);\n"
        "    for (int i = 0; i < 8; ++i) {\n"
        "        vec3 d = lights[i] - p;\n"
        "        float lambert = max(dot(n, normalize(d)), 0.0);\n"
        "        sum += lambert * colours[i] / (1.0 + dot(d, d));\n"
        "    }\n"
        "    color = vec4(sum, 1.0);\n"
        "}\n";
    GLuint prog = c.program(kCoverVs, fs);
    E2E_REQUIRE(prog != 0);
    float lights[8][3], colours[8][3];
    for (int i = 0; i < 8; ++i) {
        lights[i][0] = -0.5f + 0.3f * static_cast<float>(i);
        lights[i][1] = (i & 1) ? 1.25f : -0.25f;
        lights[i][2] = 0.25f + 0.125f * static_cast<float>(i % 3);
        colours[i][0] = 0.05f + 0.01f * static_cast<float>(i);
        colours[i][1] = 0.12f - 0.01f * static_cast<float>(i);
        colours[i][2] = (i % 3 == 0) ? 0.1f : 0.03f;
    }
    gl.UseProgram(prog);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "lights"), 8, &lights[0][0]);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "colours"), 8, &colours[0][0]);
    draw_cover(c, prog);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float p[3] = {(static_cast<float>(x) + 0.5f) / 8.0f, (static_cast<float>(y) + 0.5f) / 8.0f, 0.0f};
            float n[3] = {p[0] - 0.5f, 0.25f - p[1], 1.0f};
            const float n_length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float &v : n) v /= n_length;
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i < 8; ++i) {
                const float d[3] = {lights[i][0] - p[0], lights[i][1] - p[1], lights[i][2] - p[2]};
                const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                const float cosine = (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / sqrtf(dd);
                const float lambert = cosine > 0.0f ? cosine : 0.0f;
                for (int k = 0; k < 3; ++k) sum[k] += lambert * colours[i][k] / (1.0f + dd);
            }
            E2E_CHECK_PIXEL_NEAR(c, x, y, byte_of(sum[0]), byte_of(sum[1]), byte_of(sum[2]), 255, 1) << x << "," << y;
        }
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Blinn-Phong from four lights in uniform arrays (a straight program four quads at a time):
// each light's direction and half vector normalised, the diffuse term max(dot(n, l), 0) times
// the light's colour, the specular pow(max(dot(n, h), 0), 16) times it, over each pixel's own
// normal and position, so a quad given another's values, a clamp lost or a normalisation by
// another vector's length shows. Expected: the same arithmetic in C, pixel centre
// (x + 0.5, y + 0.5), one step of rounding.
E2E_CASE(glsl_blinn_phong_lights_shade_each_pixel_by_its_own_values) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *fs =
        "#version 130\nuniform vec3 lights[4];\nuniform vec3 colours[4];\nout vec4 color;\n"
        "void main() {\n"
        "    vec3 p = vec3(gl_FragCoord.xy / 8.0, 0.0);\n"
        "    vec3 n = normalize(vec3(0.5 - p.y, p.x - 0.5, 1.0));\n"
        "    vec3 v = normalize(vec3(0.5, 0.5, 2.0) - p);\n"
        "    vec3 sum = vec3(0.0);\n"
        "    for (int i = 0; i < 4; ++i) {\n"
        "        vec3 l = normalize(lights[i] - p);\n"
        "        vec3 h = normalize(l + v);\n"
        "        vec3 diffuse = max(dot(n, l), 0.0) * colours[i];\n"
        "        float highlight = pow(max(dot(n, h), 0.0), 16.0);\n"
        "        sum += 0.5 * diffuse + 0.25 * highlight * colours[i];\n"
        "    }\n"
        "    color = vec4(sum, 1.0);\n"
        "}\n";
    GLuint prog = c.program(kCoverVs, fs);
    E2E_REQUIRE(prog != 0);
    const float lights[4][3] = {{-0.5f, 0.25f, 1.0f}, {1.5f, -0.25f, 0.5f}, {0.25f, 1.5f, 0.75f}, {0.75f, 0.5f, 0.125f}};
    const float colours[4][3] = {{0.4f, 0.2f, 0.1f}, {0.1f, 0.3f, 0.2f}, {0.2f, 0.1f, 0.4f}, {0.3f, 0.3f, 0.05f}};
    gl.UseProgram(prog);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "lights"), 4, &lights[0][0]);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "colours"), 4, &colours[0][0]);
    draw_cover(c, prog);
    const auto dot = [](const float (&a)[3], const float (&b)[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float p[3] = {(static_cast<float>(x) + 0.5f) / 8.0f, (static_cast<float>(y) + 0.5f) / 8.0f, 0.0f};
            float n[3] = {0.5f - p[1], p[0] - 0.5f, 1.0f}, v[3] = {0.5f - p[0], 0.5f - p[1], 2.0f - p[2]};
            normalise(n);
            normalise(v);
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i < 4; ++i) {
                float l[3], h[3];
                light_and_half(lights[i], p, v, l, h);
                const float lambert = std::max(dot(n, l), 0.0f);
                const float highlight = powf(std::max(dot(n, h), 0.0f), 16.0f);
                for (int k = 0; k < 3; ++k) sum[k] += 0.5f * lambert * colours[i][k] + 0.25f * highlight * colours[i][k];
            }
            E2E_CHECK_PIXEL_NEAR(c, x, y, byte_of(sum[0]), byte_of(sum[1]), byte_of(sum[2]), 255, 1) << x << "," << y;
        }
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Highlights alone: each light's colour times pow(max(dot(n, h), 0), e) with its own exponent
// (1, 4, 16, 64) from a uniform array, a straight program four quads at a time; one light
// behind the surface for part of the pixels (the clamp to 0 gives a power of 0), so a lost
// clamp, another light's exponent or colour, or a power of another quad's cosine shows.
// Expected: the same arithmetic in C, pixel centre (x + 0.5, y + 0.5), one step of rounding.
E2E_CASE(glsl_highlights_raise_each_lights_clamped_cosine_to_its_exponent) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *fs =
        "#version 130\nuniform vec3 lights[4];\nuniform vec3 colours[4];\nuniform float exponents[4];\nout vec4 color;\n"
        "void main() {\n"
        "    vec3 p = vec3(gl_FragCoord.xy / 8.0, 0.0);\n"
        "    vec3 n = normalize(vec3(p.x - 0.5, 0.5 - p.y, 1.0));\n"
        "    vec3 v = normalize(vec3(0.25, 0.75, 2.0) - p);\n"
        "    vec3 sum = vec3(0.0);\n"
        "    for (int i = 0; i < 4; ++i) {\n"
        "        vec3 h = normalize(normalize(lights[i] - p) + v);\n"
        "        sum += colours[i] * pow(max(dot(n, h), 0.0), exponents[i]);\n"
        "    }\n"
        "    color = vec4(sum, 1.0);\n"
        "}\n";
    GLuint prog = c.program(kCoverVs, fs);
    E2E_REQUIRE(prog != 0);
    const float lights[4][3] = {{0.5f, 0.5f, 1.0f}, {1.5f, 0.0f, 0.25f}, {-0.5f, 1.0f, 0.5f}, {0.5f, -4.0f, -3.0f}};
    const float colours[4][3] = {{0.3f, 0.2f, 0.1f}, {0.1f, 0.4f, 0.2f}, {0.2f, 0.1f, 0.3f}, {0.3f, 0.25f, 0.35f}};
    const float exponents[4] = {1.0f, 4.0f, 16.0f, 64.0f};
    gl.UseProgram(prog);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "lights"), 4, &lights[0][0]);
    gl.Uniform3fv(gl.GetUniformLocation(prog, "colours"), 4, &colours[0][0]);
    gl.Uniform1fv(gl.GetUniformLocation(prog, "exponents"), 4, exponents);
    draw_cover(c, prog);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float p[3] = {(static_cast<float>(x) + 0.5f) / 8.0f, (static_cast<float>(y) + 0.5f) / 8.0f, 0.0f};
            float n[3] = {p[0] - 0.5f, 0.5f - p[1], 1.0f}, v[3] = {0.25f - p[0], 0.75f - p[1], 2.0f - p[2]};
            normalise(n);
            normalise(v);
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int i = 0; i < 4; ++i) {
                float l[3], h[3];
                light_and_half(lights[i], p, v, l, h);
                const float cosine = std::max(n[0] * h[0] + n[1] * h[1] + n[2] * h[2], 0.0f);
                const float highlight = cosine > 0.0f ? powf(cosine, exponents[i]) : 0.0f;
                for (int k = 0; k < 3; ++k) sum[k] += colours[i][k] * highlight;
            }
            E2E_CHECK_PIXEL_NEAR(c, x, y, byte_of(sum[0]), byte_of(sum[1]), byte_of(sum[2]), 255, 1) << x << "," << y;
        }
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Point lights from a uniform array of structs, as a deferred lighting pass writes them: each
// light's direction normalised, its distance the length of the same vector, the diffuse term
// max(dot(n, l), 0) times the light's colour scaled by the attenuation 1 / (1 + linear d +
// quadratic d d), over each pixel's own position and normal; lights with no linear or no
// quadratic term, one near the surface (a large attenuation) and one far (a small one), so
// an attenuation of another light, a distance taken before the subtraction or a lost term
// shows. Expected: the same arithmetic in C, pixel centre (x + 0.5, y + 0.5), one step of
// rounding.
E2E_CASE(glsl_point_lights_attenuate_by_each_pixels_distance) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *fs =
        "#version 130\nstruct light { vec3 position; vec3 colour; float linear; float quadratic; };\n"
        "uniform light lights[4];\nout vec4 color;\n"
        "void main() {\n"
        "    vec3 p = vec3(gl_FragCoord.xy / 8.0, 0.0);\n"
        "    vec3 n = normalize(vec3(p.x - 0.5, 0.5 - p.y, 1.0));\n"
        "    vec3 sum = vec3(0.0);\n"
        "    for (int i = 0; i < 4; ++i) {\n"
        "        vec3 l = normalize(lights[i].position - p);\n"
        "        float d = length(lights[i].position - p);\n"
        "        float attenuation = 1.0 / (1.0 + lights[i].linear * d + lights[i].quadratic * d * d);\n"
        "        sum += max(dot(n, l), 0.0) * lights[i].colour * attenuation;\n"
        "    }\n"
        "    color = vec4(sum, 1.0);\n"
        "}\n";
    GLuint prog = c.program(kCoverVs, fs);
    E2E_REQUIRE(prog != 0);
    struct light {
        float position[3], colour[3], linear, quadratic;
    };
    const light lights[4] = {
        {{0.25f, 0.75f, 0.125f}, {0.3f, 0.2f, 0.1f}, 0.7f, 1.8f},   // near: large attenuation
        {{-2.0f, 3.0f, 4.0f}, {0.9f, 0.8f, 0.7f}, 0.09f, 0.032f},  // far: small attenuation
        {{1.0f, 0.0f, 0.5f}, {0.2f, 0.3f, 0.4f}, 0.0f, 2.5f},      // no linear term
        {{0.5f, 0.5f, 1.5f}, {0.1f, 0.2f, 0.3f}, 1.5f, 0.0f},      // no quadratic term
    };
    gl.UseProgram(prog);
    for (int i = 0; i < 4; ++i) {
        const std::string at = "lights[" + std::to_string(i) + "].";
        gl.Uniform3fv(gl.GetUniformLocation(prog, (at + "position").c_str()), 1, lights[i].position);
        gl.Uniform3fv(gl.GetUniformLocation(prog, (at + "colour").c_str()), 1, lights[i].colour);
        gl.Uniform1f(gl.GetUniformLocation(prog, (at + "linear").c_str()), lights[i].linear);
        gl.Uniform1f(gl.GetUniformLocation(prog, (at + "quadratic").c_str()), lights[i].quadratic);
    }
    draw_cover(c, prog);
    const auto length = [](const float (&u)[3]) { return sqrtf(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]); };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) / 8.0f, py = (static_cast<float>(y) + 0.5f) / 8.0f;
            const float unit[3] = {px - 0.5f, 0.5f - py, 1.0f}, scale = length(unit);
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (const light &l : lights) {
                const float v[3] = {l.position[0] - px, l.position[1] - py, l.position[2]}, d = length(v);
                const float attenuation = 1.0f / (1.0f + l.linear * d + l.quadratic * d * d);
                const float cosine = (unit[0] * v[0] + unit[1] * v[1] + unit[2] * v[2]) / (scale * d);
                for (int k = 0; k < 3; ++k) sum[k] += std::max(cosine, 0.0f) * l.colour[k] * attenuation;
            }
            E2E_CHECK_PIXEL_NEAR(c, x, y, byte_of(sum[0]), byte_of(sum[1]), byte_of(sum[2]), 255, 1) << x << "," << y;
        }
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// roundEven at run time rounds halves to even, as its constant folding does; round may too.
E2E_CASE(glsl_round_even_ties_to_even_at_run_time) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *fs =
        "#version 130\nuniform vec4 u;\nout vec4 color;\n"
        "void main() {\n"
        "    vec4 r = roundEven(u);\n"
        "    const vec4 folded = roundEven(vec4(2.5, 0.5, 6.5, -1.5));\n"
        "    color = vec4(r == vec4(2.0, 0.0, 6.0, -2.0) ? 1.0 : 0.0, r == folded ? 1.0 : 0.0,\n"
        "                 roundEven(u.y + 1.0) == 2.0 ? 1.0 : 0.0, 1.0);\n"
        "}\n";
    GLuint prog = c.program(kCoverVs, fs);
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    gl.Uniform4f(gl.GetUniformLocation(prog, "u"), 2.5f, 0.5f, 6.5f, -1.5f);
    draw_cover(c, prog);
    E2E_CHECK_PIXEL(c, 4, 4, 255, 255, 255, 255);
    gl.DeleteProgram(prog);
}

// bool(f) is f != 0.0: a value between 0 and 1 converts to true, both zeros to false, the same
// folded in a constant expression and computed from a uniform at run time.
E2E_CASE(glsl_bool_from_float_is_true_for_every_nonzero_value) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct row {
        const char *literal;
        float value;
        bool expected;
    };
    const row rows[] = {{"0.5", 0.5f, true},     {"0.0", 0.0f, false},   {"-0.0", -0.0f, false},
                        {"-0.25", -0.25f, true}, {"1.0e-30", 1.0e-30f, true}};
    for (const row &r : rows) {
        const std::string fs = std::string("#version 130\nuniform float u;\nout vec4 color;\nvoid main() {\n"
                                           "    const bool folded = bool(") +
                               r.literal +
                               ");\n    const bvec2 pair = bvec2(vec2(" + r.literal +
                               ", 0.0));\n    bool computed = bool(u);\n"
                               "    color = vec4(folded ? 1.0 : 0.0, computed ? 1.0 : 0.0,\n"
                               "                 pair == bvec2(folded, false) ? 1.0 : 0.0, 1.0);\n}\n";
        GLuint prog = c.program(kCoverVs, fs.c_str());
        E2E_REQUIRE(prog != 0);
        gl.UseProgram(prog);
        gl.Uniform1f(gl.GetUniformLocation(prog, "u"), r.value);
        draw_cover(c, prog);
        const int expected = r.expected ? 255 : 0;
        E2E_CHECK_PIXEL(c, 4, 4, expected, expected, 255, 255) << r.literal;
        gl.DeleteProgram(prog);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// std140 blocks of nested structures and arrays of them: offsets, strides, the row-major
// flag and the block size as queried. The link lowers reads of every member (it crashed on
// members after a structure).
E2E_CASE(glsl_std140_nested_block_layout_and_queries) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *fs =
        "#version 130\n"
        "#extension GL_ARB_uniform_buffer_object : require\n"
        "struct S { vec3 a; float b; vec2 c[2]; };\n"
        "layout(std140) uniform B {\n"
        "    float x;\n"
        "    S s[2];\n"
        "    layout(row_major) mat2x3 m;\n"
        "    vec2 y;\n"
        "};\n"
        "out vec4 color;\n"
        "void main() {\n"
        "    color = vec4(s[1].c[1].y, s[1].b, m[1][2], y.y) + vec4(x);\n"
        "}\n";
    GLuint prog = c.program(kCoverVs, fs);
    E2E_REQUIRE(prog != 0);
    struct member {
        const char *name;
        GLint offset, array_stride, matrix_stride, row_major;
    };
    // std140: S aligns to 16 (vec3 and the vec2 array's 16-byte stride) and takes 48 bytes; a
    // row-major mat2x3 is three rows of vec2, each padded to 16.
    const member members[] = {
        {"x", 0, 0, 0, 0},           {"s[0].a", 16, 0, 0, 0},      {"s[0].b", 28, 0, 0, 0},
        {"s[0].c[0]", 32, 16, 0, 0}, {"s[1].a", 64, 0, 0, 0},      {"s[1].c[0]", 80, 16, 0, 0},
        {"m", 112, 0, 16, 1},        {"y", 160, 0, 0, 0},
    };
    for (const member &m : members) {
        GLuint index = GL_INVALID_INDEX;
        gl.GetUniformIndices(prog, 1, &m.name, &index);
        E2E_CHECK(index != GL_INVALID_INDEX) << m.name;
        if (index == GL_INVALID_INDEX) continue;
        GLint offset = -1, array_stride = -1, matrix_stride = -1, row_major = -1;
        gl.GetActiveUniformsiv(prog, 1, &index, GL_UNIFORM_OFFSET, &offset);
        gl.GetActiveUniformsiv(prog, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &array_stride);
        gl.GetActiveUniformsiv(prog, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrix_stride);
        gl.GetActiveUniformsiv(prog, 1, &index, GL_UNIFORM_IS_ROW_MAJOR, &row_major);
        E2E_CHECK_EQ(offset, m.offset) << m.name;
        E2E_CHECK_EQ(array_stride, m.array_stride) << m.name;
        E2E_CHECK_EQ(matrix_stride, m.matrix_stride) << m.name;
        E2E_CHECK_EQ(row_major, m.row_major) << m.name;
    }
    const GLuint block = gl.GetUniformBlockIndex(prog, "B");
    E2E_REQUIRE(block != GL_INVALID_INDEX);
    GLint size = 0;
    gl.GetActiveUniformBlockiv(prog, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    E2E_CHECK_EQ(size, 176);

    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A program whose shader did not compile does not link, and the compile log says why.
E2E_CASE(glsl_link_fails_after_a_failed_compile) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint vs = gl.CreateShader(GL_VERTEX_SHADER);
    GLuint fs = gl.CreateShader(GL_FRAGMENT_SHADER);
    const char *good = "#version 330\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
    const char *bad = "#version 330\nvoid main() { gl_Position = undeclared; }\n";
    gl.ShaderSource(vs, 1, &bad, nullptr);
    gl.ShaderSource(fs, 1, &good, nullptr);
    gl.CompileShader(vs);
    gl.CompileShader(fs);
    GLint status = -1;
    gl.GetShaderiv(vs, GL_COMPILE_STATUS, &status);
    E2E_CHECK_EQ(status, 0);
    E2E_CHECK(shader_log(gl, vs).find("undeclared") != std::string::npos) << shader_log(gl, vs);
    GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    gl.LinkProgram(prog);
    status = -1;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &status);
    E2E_CHECK_EQ(status, 0);
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// VORN_GLSL_VERSION_OVERRIDE raises the shading-language version a context accepts.
E2E_CASE(glsl_version_override_is_honoured) {
    set_env("VORN_GLSL_VERSION_OVERRIDE", "450");
    {
        e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
        set_env("VORN_GLSL_VERSION_OVERRIDE", nullptr);
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const char *language = reinterpret_cast<const char *>(gl.GetString(GL_SHADING_LANGUAGE_VERSION));
        E2E_CHECK(language != nullptr && strncmp(language, "4.50", 4) == 0) << (language ? language : "(null)");
        const char *fs = "#version 450\nout vec4 color;\nvoid main() { color = vec4(0.0, 1.0, 0.0, 1.0); }\n";
        GLuint fs_shader = c.shader(GL_FRAGMENT_SHADER, fs);
        E2E_CHECK(fs_shader != 0);
        // A tessellation shader either compiles or says why; a program holding one that did
        // not compile never links.
        const char *tcs = "#version 450\nlayout(vertices = 3) out;\nvoid main() { gl_TessLevelOuter[0] = 1.0; }\n";
        GLuint t = gl.CreateShader(GL_TESS_CONTROL_SHADER);
        const GLenum create_error = gl.GetError();
        if (t != 0) {
            gl.ShaderSource(t, 1, &tcs, nullptr);
            gl.CompileShader(t);
            GLint status = -1;
            gl.GetShaderiv(t, GL_COMPILE_STATUS, &status);
            if (status == 0) {
                E2E_CHECK(!shader_log(gl, t).empty()) << "a failed compile with an empty log";
                const char *vs = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
                GLuint v = c.shader(GL_VERTEX_SHADER, vs);
                GLuint p = gl.CreateProgram();
                gl.AttachShader(p, v);
                gl.AttachShader(p, t);
                gl.AttachShader(p, fs_shader);
                gl.LinkProgram(p);
                GLint linked = -1;
                gl.GetProgramiv(p, GL_LINK_STATUS, &linked);
                E2E_CHECK_EQ(linked, 0);
                gl.DeleteProgram(p);
                gl.DeleteShader(v);
            }
            gl.DeleteShader(t);
        } else {
            E2E_CHECK_EQ(create_error, static_cast<GLenum>(GL_INVALID_ENUM));
        }
        gl.DeleteShader(fs_shader);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
    set_env("VORN_GLSL_VERSION_OVERRIDE", nullptr);
}
