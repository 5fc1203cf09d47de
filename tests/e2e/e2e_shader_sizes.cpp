// Shaders near the preprocessor's cap of 524,288 tokens, compiled and linked through the public
// interfaces: a body of 83,000 statements, a sum of 995 terms in one expression, a switch of
// 40,000 cases and 60,000 locals. Each compiles and links in time that grows with its size,
// not with its square, and the linked ones draw the value their text gives.
#include <chrono>
#include <string>
#include <vector>

#include "e2e.h"

namespace {


const char *const kVertex = "#version 130\nvoid main() { gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0); }\n";
const char *const kHead = "#version 130\nuniform float u;\nuniform int sel;\nout vec4 color;\nvoid main() {\n";

struct outcome {
    bool linked = false;
    std::string log;
    double seconds = 0.0;
    int red = -1;  // the red byte drawn, when linked
};

// Compiles the fragment shader with kVertex, links them and, when that succeeds, draws pixel
// (0, 0) with u and sel set (one pixel: the shaders are long, and what counts is their value).
outcome compile_link_draw(e2e::context &c, const std::string &fragment, float u, int sel) {
    const e2e::gl_api &gl = c.gl;
    outcome r;
    const auto start = std::chrono::steady_clock::now();
    const GLuint vs = gl.CreateShader(GL_VERTEX_SHADER), fs = gl.CreateShader(GL_FRAGMENT_SHADER);
    const char *texts[2] = {kVertex, fragment.c_str()};
    gl.ShaderSource(vs, 1, &texts[0], nullptr);
    gl.ShaderSource(fs, 1, &texts[1], nullptr);
    gl.CompileShader(vs);
    gl.CompileShader(fs);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    gl.LinkProgram(prog);
    GLint linked = 0, length = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gl.GetProgramiv(prog, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        std::vector<char> log(static_cast<size_t>(length));
        gl.GetProgramInfoLog(prog, length, nullptr, log.data());
        r.log = log.data();
    }
    r.linked = linked == GL_TRUE;
    if (r.linked) {
        gl.UseProgram(prog);
        gl.Uniform1f(gl.GetUniformLocation(prog, "u"), u);
        gl.Uniform1i(gl.GetUniformLocation(prog, "sel"), sel);
        gl.Viewport(0, 0, 1, 1);
        gl.Begin(GL_TRIANGLES);
        gl.Vertex2f(-1.0f, -1.0f);
        gl.Vertex2f(3.0f, -1.0f);
        gl.Vertex2f(-1.0f, 3.0f);
        gl.End();
        uint8_t pixel[4] = {};
        c.read_rgba(0, 0, pixel);
        r.red = pixel[0];
        gl.UseProgram(0);
    }
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    return r;
}

}  // namespace

// Every value is a multiple of a power of two below 1, so each sum is exact in any order and
// the red byte is round(255 x value):
// - 83,000 statements x = x + u, u = 2^-17: 83,000 / 131,072 = 0.63324, red 161;
// - a sum of 995 terms u, u = 2^-10: 995 / 1,024 = 0.97168, red 248;
// - 60,000 locals l_i = l_(i-1) * l_(i-1) from l_0 = u, u = 1: each read twice, so each stays a
//   temporary of its own; 1, red 255.
// The switch's 40,000 cases each multiply u by their own constant: more distinct constants than
// a program holds (4,092), so the link refuses it, and says why, within the bound.
E2E_CASE(shaders_near_the_token_cap_compile_and_link_in_linear_time) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    std::string statements = std::string(kHead) + "    float x = 0.0;\n";
    for (int i = 0; i < 83000; ++i) statements += "    x = x + u;\n";
    statements += "    color = vec4(x, 0.0, 0.0, 1.0);\n}\n";
    std::string sum = std::string(kHead) + "    float x = u";
    for (int i = 1; i < 995; ++i) sum += " + u";
    sum += ";\n    color = vec4(x, 0.0, 0.0, 1.0);\n}\n";
    std::string cases = std::string(kHead) + "    float x = 0.0;\n    switch (sel) {\n";
    for (int i = 0; i < 40000; ++i) cases += "    case " + std::to_string(i) + ": x = u * " + std::to_string(i) + ".0; break;\n";
    cases += "    }\n    color = vec4(x, 0.0, 0.0, 1.0);\n}\n";
    std::string locals = std::string(kHead) + "    float l0 = u;\n";
    for (int i = 1; i < 60000; ++i) {
        const std::string before = std::to_string(i - 1);
        locals.append("    float l").append(std::to_string(i)).append(" = l").append(before).append(" * l").append(before).append(";\n");
    }
    locals += "    color = vec4(l59999, 0.0, 0.0, 1.0);\n}\n";
    struct shape {
        const char *name;
        const std::string *fragment;
        float u;
        int red;  // -1: the link is refused
        // Far above what the shape takes when every pass is linear (under the sanitizers on a
        // busy machine: 12 s, 0.05 s, 22 s and 8 s), far below what the quadratic passes took
        // (in Release builds: 79 s, 2.9 s, 196 s and 74 s).
        double seconds;
    };
    const shape shapes[] = {
        {"83,000 statements", &statements, 1.0f / 131072.0f, 161, 120.0},
        {"sum of 995 terms", &sum, 1.0f / 1024.0f, 248, 1.0},
        {"switch of 40,000 cases", &cases, 1.0f / 65536.0f, -1, 120.0},
        {"60,000 locals", &locals, 1.0f, 255, 60.0},
    };
    for (const shape &s : shapes) {
        const outcome r = compile_link_draw(c, *s.fragment, s.u, 30000);
        printf("  %s: %s in %.2f s\n", s.name, r.linked ? "linked" : "refused", r.seconds);
        E2E_CHECK(r.seconds < s.seconds) << s.name << ": " << r.seconds << " s";
        E2E_CHECK_EQ(r.linked, s.red >= 0) << s.name << ": " << r.log;
        if (s.red >= 0) E2E_CHECK_EQ(r.red, s.red) << s.name;
        else E2E_CHECK(r.log.find("constant vectors; a program holds 4092") != std::string::npos) << s.name << ": " << r.log;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << s.name;
    }
}
