// Shaders of many constants and of long loop and switch bodies, drawn through the public
// interfaces: every constant reaches the arithmetic however many the shader has, a body of
// many short-lived temporaries links and runs, and values carried from one loop iteration
// to the next keep their registers.
#include <string>

#include "e2e.h"

namespace {

const char *const kCoverVs = "#version 130\nvoid main() { gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0); }\n";
constexpr e2e::context_options kDrawContext = {.kind = e2e::kind::legacy30, .width = 4, .height = 4};

// Draws the current program over the whole viewport.
void draw_cover(e2e::context &c) {
    const e2e::gl_api &gl = c.gl;
    gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_TRIANGLES);
    gl.Vertex2f(-1.0f, -1.0f);
    gl.Vertex2f(3.0f, -1.0f);
    gl.Vertex2f(-1.0f, 3.0f);
    gl.End();
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

std::string num(long v) { return std::to_string(v) + ".0"; }

}  // namespace

// Sums of hundreds of distinct constants, multiplied by a uniform 1.0 so that nothing folds:
// 600 vec4 constants, and 2,400 distinct scalars that pack four to a vector. Every term is a
// small integer, so each sum is exact and equals the uniform holding the closed form.
E2E_CASE(shader_many_constants_all_reach_the_result) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr long kTerms = 600;
    struct row {
        const char *name;
        bool scalars;
    };
    const row rows[] = {{"vec4 constants", false}, {"scalar constants", true}};
    for (const row &r : rows) {
        std::string fs = "#version 130\nuniform float one;\nuniform vec4 expect;\nout vec4 color;\n"
                         "void main() {\n    vec4 acc = vec4(0.0);\n";
        double expect[4] = {0, 0, 0, 0};
        for (long i = 0; i < kTerms; ++i) {
            if (r.scalars) {
                // Term k = 4i + ch + 1 goes to channel ch.
                for (int ch = 0; ch < 4; ++ch) {
                    const long k = 4 * i + ch + 1;
                    fs += "    acc." + std::string(1, "xyzw"[ch]) + " += one * " + num(k) + ";\n";
                    expect[ch] += static_cast<double>(k);
                }
            } else {
                fs += "    acc += one * vec4(" + num(4 * i + 1) + ", " + num(4 * i + 2) + ", " + num(4 * i + 3) + ", " +
                      num(4 * i + 4) + ");\n";
                for (int ch = 0; ch < 4; ++ch) expect[ch] += static_cast<double>(4 * i + ch + 1);
            }
        }
        fs += "    color = vec4(equal(acc, expect));\n}\n";
        const GLuint prog = c.program(kCoverVs, fs.c_str());
        E2E_CHECK(prog != 0) << r.name;
        if (prog == 0) continue;
        gl.UseProgram(prog);
        gl.Uniform1f(gl.GetUniformLocation(prog, "one"), 1.0f);
        gl.Uniform4f(gl.GetUniformLocation(prog, "expect"), static_cast<float>(expect[0]), static_cast<float>(expect[1]),
                     static_cast<float>(expect[2]), static_cast<float>(expect[3]));
        draw_cover(c);
        E2E_CHECK_PIXEL(c, 1, 1, 255, 255, 255, 255) << r.name;
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
}

// More distinct constant vectors than a program holds (4,092): the link fails and says why,
// rather than linking a program that draws nothing or draws wrong values.
E2E_CASE(shader_too_many_constants_fails_the_link) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    std::string fs = "#version 130\nuniform float one;\nout vec4 color;\nvoid main() {\n    vec4 acc = vec4(0.0);\n";
    for (long i = 0; i < 4100; ++i)
        fs += "    acc += one * vec4(" + num(4 * i + 1) + ", " + num(4 * i + 2) + ", " + num(4 * i + 3) + ", " +
              num(4 * i + 4) + ");\n";
    fs += "    color = acc;\n}\n";
    const GLuint vs = c.shader(GL_VERTEX_SHADER, kCoverVs), f = c.shader(GL_FRAGMENT_SHADER, fs.c_str());
    E2E_REQUIRE(vs != 0 && f != 0);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, f);
    gl.LinkProgram(prog);
    GLint status = 1;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &status);
    E2E_CHECK_EQ(status, 0);
    char log[1024] = {};
    gl.GetProgramInfoLog(prog, sizeof log, nullptr, log);
    E2E_CHECK(std::string(log).find("constant vectors; a program holds 4092") != std::string::npos) << log;
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(f);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// The shader text of a fragment program whose body holds `count` blocks, each computing three
// vec4 temporaries from the uniform u and its block number k and leaving its result in r; as
// the cases of a switch on `sel`, or as the steps of a loop run `n` times that adds each
// block's result into r. Every value is a small integer, so every step is exact.
std::string long_body(bool as_switch, int count) {
    std::string s = "#version 130\nuniform vec4 u;\nuniform int sel;\nuniform int n;\nuniform vec4 expect;\n"
                    "out vec4 color;\nvoid main() {\n    vec4 r = vec4(0.0);\n";
    s += as_switch ? "    switch (sel) {\n" : "    for (int j = 0; j < n; ++j) {\n";
    for (int k = 0; k < count; ++k) {
        const std::string kf = num(k), k1 = num(k + 1);
        if (as_switch) s += "    case " + std::to_string(k) + ": {\n";
        else s += "    {\n";
        s += "        vec4 a = u + vec4(" + kf + ", " + k1 + ", " + kf + ", " + k1 + ");\n"
             "        vec4 b = a * u.yxwz - vec4(" + kf + ");\n"
             "        vec4 c = b * a.wzyx + u * " + k1 + ";\n";
        s += as_switch ? "        r = c - b;\n        break;\n    }\n" : "        r += c - b;\n    }\n";
    }
    s += "    }\n    color = vec4(equal(r, expect));\n}\n";
    return s;
}

// One block of long_body by the GLSL rules, in the same order of operations.
void long_body_block(const float u[4], int k, float out[4]) {
    const float kf = static_cast<float>(k), k1 = static_cast<float>(k + 1);
    const float a[4] = {u[0] + kf, u[1] + k1, u[2] + kf, u[3] + k1};
    const float uyxwz[4] = {u[1], u[0], u[3], u[2]};
    float b[4], c[4];
    for (int i = 0; i < 4; ++i) b[i] = a[i] * uyxwz[i] - kf;
    for (int i = 0; i < 4; ++i) c[i] = b[i] * a[3 - i] + u[i] * k1;
    for (int i = 0; i < 4; ++i) out[i] = c[i] - b[i];
}

}  // namespace

// A switch of 900 cases and a loop of a 900-block body, each block computing three vec4
// temporaries that are dead at its end: the temporaries of one block do not outlive it, so the
// program links within the driver's registers and every case gives its own value.
E2E_CASE(shader_long_switch_and_loop_bodies_link_and_run) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int kBlocks = 900;
    const float u[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (bool as_switch : {true, false}) {
        const char *name = as_switch ? "switch" : "loop";
        const std::string fs = long_body(as_switch, kBlocks);
        const GLuint prog = c.program(kCoverVs, fs.c_str());
        E2E_CHECK(prog != 0) << name;
        if (prog == 0) continue;
        gl.UseProgram(prog);
        gl.Uniform4fv(gl.GetUniformLocation(prog, "u"), 1, u);
        // The switch at its first, a middle and its last case and at no case; the loop run
        // zero, one and two times.
        for (int pick : {0, 1, 2, 217, kBlocks - 1, kBlocks}) {
            float expect[4] = {0, 0, 0, 0};
            if (as_switch) {
                if (pick < kBlocks) long_body_block(u, pick, expect);
            } else {
                if (pick > 2) continue;
                for (int j = 0; j < pick; ++j)
                    for (int k = 0; k < kBlocks; ++k) {
                        float block[4];
                        long_body_block(u, k, block);
                        for (int i = 0; i < 4; ++i) expect[i] += block[i];
                    }
            }
            gl.Uniform1i(gl.GetUniformLocation(prog, "sel"), pick);
            gl.Uniform1i(gl.GetUniformLocation(prog, "n"), pick);
            gl.Uniform4fv(gl.GetUniformLocation(prog, "expect"), 1, expect);
            draw_cover(c);
            E2E_CHECK_PIXEL(c, 1, 1, 255, 255, 255, 255) << name << " " << pick;
        }
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
}

// Values carried from one loop iteration to the next: written in one branch and read in a
// later iteration, read before they are written, kept past a continue and up to a break,
// written in an inner loop and read by the next outer iteration, one channel of a vector fed
// from another; and values that enter a loop or that a loop leaves behind. The loops run a uniform number of times;
// each row's sum s follows from the GLSL rules step by step and is drawn as red s / 255.
E2E_CASE(shader_loop_carried_values_keep_their_registers) {
    e2e::context c(kDrawContext);
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct row {
        const char *name;
        const char *body;
        int n;
        int sum;
    };
    const row rows[] = {
        // i = 0 carry 1; i = 1 s 2; i = 2 carry 3; i = 3 s 8; i = 4 carry 5; i = 5 s 18.
        {"written in one branch, read in the next iteration",
         "    float carry;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        if ((i & 1) == 0) carry = float(i) + 1.0;\n"
         "        else s += carry * 2.0;\n"
         "    }\n",
         6, 18},
        // s = 2*1 + 3*2 + 4*3 + 5*4.
        {"read before it is written",
         "    float prev;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        if (i > 0) s += prev * float(i);\n"
         "        prev = float(i) + 2.0;\n"
         "    }\n",
         5, 40},
        // t = 0, 3, (keep 6), 9, 12 + 6, 15 + 6, then the break at i = 6.
        {"kept past a continue, up to a break",
         "    float keep;\n"
         "    for (int i = 0; i < 100; ++i) {\n"
         "        float t = float(i) * 3.0;\n"
         "        if (i == 2) { keep = t; continue; }\n"
         "        if (i == n) break;\n"
         "        s += t;\n"
         "        if (i > 3) s += keep;\n"
         "    }\n",
         6, 51},
        // Each outer i sets carry = i + 1 at j = 0; the rows add carry * (0 + 1 + 2).
        {"inner loop carries a value across its iterations",
         "    float carry;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        float row_sum = 0.0;\n"
         "        for (int j = 0; j < n; ++j) {\n"
         "            if (j == 0) carry = float(i + 1);\n"
         "            row_sum += carry * float(j);\n"
         "        }\n"
         "        s += row_sum;\n"
         "    }\n",
         3, 18},
        // The last inner value of outer i is read at j = 0 of outer i + 1: 2 + 12.
        {"written in an inner loop, read in the next outer iteration",
         "    float last;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        for (int j = 0; j < n; ++j) {\n"
         "            if (i > 0 && j == 0) s += last;\n"
         "            last = float(i * 10 + j);\n"
         "        }\n"
         "    }\n",
         3, 14},
        // v.x = 1 + 4, then 4 is added on each of the three later iterations.
        {"one channel fed from another across iterations",
         "    vec4 v;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        if (i == 0) v = vec4(1.0, 2.0, 3.0, 4.0);\n"
         "        v.x = v.x + v.w;\n"
         "        s = v.x;\n"
         "    }\n",
         4, 17},
        // A value from before the loop, read in every iteration: 3 * 6 + 0 + 5 + 10.
        {"entering the loop, read in every iteration",
         "    float base = float(n) * 2.0;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        s += base;\n"
         "        float t = float(i) * 5.0;\n"
         "        s += t;\n"
         "    }\n",
         3, 33},
        // A value one iteration leaves behind, read after the loop: 0 + 7 + 14 + 21.
        {"left by one iteration, read after the loop",
         "    float kept;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        float w = float(i) * 7.0;\n"
         "        s += w;\n"
         "        if (i == 1) kept = float(i) + 20.0;\n"
         "    }\n"
         "    s += kept;\n",
         3, 42},
        // Two short-lived temporaries per iteration beside a carried one: 1, 1 + 4, 5 + 9, ...
        {"short-lived temporaries beside a carried value",
         "    float acc;\n"
         "    for (int i = 0; i < n; ++i) {\n"
         "        vec2 a = vec2(float(i + 1));\n"
         "        vec2 b = a * a;\n"
         "        if (i == 0) acc = b.x;\n"
         "        else acc += b.y;\n"
         "    }\n"
         "    s = acc;\n",
         5, 55},
    };
    for (const row &r : rows) {
        const std::string fs = std::string("#version 130\nuniform int n;\nout vec4 color;\nvoid main() {\n"
                                           "    float s = 0.0;\n") +
                               r.body + "    color = vec4(s / 255.0, 0.0, 0.0, 1.0);\n}\n";
        const GLuint prog = c.program(kCoverVs, fs.c_str());
        E2E_CHECK(prog != 0) << r.name;
        if (prog == 0) continue;
        gl.UseProgram(prog);
        gl.Uniform1i(gl.GetUniformLocation(prog, "n"), r.n);
        draw_cover(c);
        E2E_CHECK_PIXEL(c, 1, 1, r.sum, 0, 0, 255) << r.name;
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
}
