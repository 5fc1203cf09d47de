// Long chains of left-associative operators (u + u + ... + u) are one expression, not nesting:
// chains of 2,000 terms and of about 250,000 (near the preprocessor's cap of 524,288 tokens)
// compile, link and draw the value the language gives, in a core 3.3 and an ES 3.0 context, in
// either stage, in a function, in constant and uniform initializers and on a thread whose stack
// is the 1 MB Windows gives by default. Operands nested in parentheses past 1,000 levels are
// still refused with the compiler's message.
#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// u = 2^-12: every partial sum of up to 2^24 terms k u is exact in float, so the value of a
// chain is the same in any grouping and the shader can compare it with ==.
constexpr float kU = 1.0f / 4096.0f;

// `count` terms, each `term`, joined by `op`.
std::string chain(const std::string &term, const char *op, int count) {
    std::string s;
    s.reserve(size_t(count) * (term.size() + 4));
    for (int i = 0; i < count; ++i) {
        if (i > 0) s.append(" ").append(op).append(" ");
        s += term;
    }
    return s;
}

// (inner) followed by `after`.
std::string enclosed(const std::string &inner, const char *after) {
    std::string s;
    s.reserve(inner.size() + 32);
    s.append("(").append(inner).append(")").append(after);
    return s;
}

// `count` terms alternating + and -: u - u + u - u ...
std::string alternating(int count) {
    std::string s = "u";
    for (int i = 1; i < count; ++i) s += i % 2 ? " - u" : " + u";
    return s;
}

std::string literal(double v) {
    char text[40];
    snprintf(text, sizeof text, "%.17g", v);
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Where the chain stands in the shaders: each gives the float x that must equal `want`.
enum class site { fragment, vertex, function, constant, uniform_initializer };

struct chain_case {
    const char *name;
    site where;
    std::string expression;  // of u (= kU) and m (= -1.0); for `constant`: of the literal k
    double want;
};

struct shaders {
    std::string vertex, fragment;
};

// A full-viewport triangle from gl_VertexID; green when x == want, else red with x in green.
shaders build(const chain_case &k, bool es) {
    const std::string version = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    const std::string want = literal(k.want);
    const std::string position =
        "    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);\n";
    shaders s;
    s.vertex = version + "uniform float u;\nuniform float m;\nflat out float vx;\n";
    s.fragment = version + "uniform float u;\nuniform float m;\nflat in float vx;\nout vec4 color;\n";
    switch (k.where) {
    case site::fragment: s.fragment += "void main() {\n    float y = 0.0;\n    float x = " + k.expression + ";\n"; break;
    case site::vertex:
        s.vertex += "void main() {\n    vx = " + k.expression + ";\n" + position + "}\n";
        s.fragment += "void main() {\n    float x = vx;\n";
        break;
    case site::function:
        s.fragment += "float f(float u) {\n    return " + k.expression + ";\n}\nvoid main() {\n    float x = f(u);\n";
        break;
    case site::constant:
        s.fragment += "const float k = " + literal(kU) + ";\nconst float c = " + k.expression +
                      ";\nvoid main() {\n    float x = c;\n";
        break;
    case site::uniform_initializer:
        s.fragment += "uniform float w = " + k.expression + ";\nvoid main() {\n    float x = w;\n";
        break;
    }
    if (k.where != site::vertex) s.vertex += "void main() {\n    vx = 0.0;\n" + position + "}\n";
    s.fragment += "    color = x == " + want + " ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, fract(x), 0.0, 1.0);\n}\n";
    return s;
}

struct outcome {
    bool compiled = false, linked = false;
    std::string log;
    uint8_t pixel[4] = {};
    double seconds = 0.0;
};

std::string shader_log(const e2e::gl_api &gl, GLuint shader) {
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::vector<char> log(size_t(length) + 1);
    gl.GetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

// Compiles, links and draws the case's shaders on a 1x1 viewport.
outcome run(e2e::context &c, const shaders &s) {
    const e2e::gl_api &gl = c.gl;
    outcome r;
    const auto start = std::chrono::steady_clock::now();
    const GLuint vs = gl.CreateShader(GL_VERTEX_SHADER), fs = gl.CreateShader(GL_FRAGMENT_SHADER);
    const char *texts[2] = {s.vertex.c_str(), s.fragment.c_str()};
    gl.ShaderSource(vs, 1, &texts[0], nullptr);
    gl.ShaderSource(fs, 1, &texts[1], nullptr);
    gl.CompileShader(vs);
    gl.CompileShader(fs);
    GLint ok_vs = 0, ok_fs = 0;
    gl.GetShaderiv(vs, GL_COMPILE_STATUS, &ok_vs);
    gl.GetShaderiv(fs, GL_COMPILE_STATUS, &ok_fs);
    r.compiled = ok_vs == GL_TRUE && ok_fs == GL_TRUE;
    r.log = shader_log(gl, vs) + shader_log(gl, fs);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    if (r.compiled) {
        gl.LinkProgram(prog);
        GLint linked = 0, length = 0;
        gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
        r.linked = linked == GL_TRUE;
        gl.GetProgramiv(prog, GL_INFO_LOG_LENGTH, &length);
        if (length > 0) {
            std::vector<char> log(size_t(length) + 1);
            gl.GetProgramInfoLog(prog, length, nullptr, log.data());
            r.log += log.data();
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.linked) {
        GLuint vao = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.UseProgram(prog);
        gl.Uniform1f(gl.GetUniformLocation(prog, "u"), kU);
        gl.Uniform1f(gl.GetUniformLocation(prog, "m"), -1.0f);
        gl.Viewport(0, 0, 1, 1);
        gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        c.read_rgba(0, 0, r.pixel);
        gl.UseProgram(0);
        gl.BindVertexArray(0);
        gl.DeleteVertexArrays(1, &vao);
    }
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    return r;
}

// The cases at one length n (terms of the chain; n is even).
std::vector<chain_case> cases_of_length(int n, bool uniform_initializers) {
    std::vector<chain_case> v = {
        {"u + u + ...", site::fragment, chain("u", "+", n), n * double(kU)},
        {"u - u + u - ...", site::fragment, alternating(n), 0.0},
        {"m * m * ...", site::fragment, chain("m", "*", n), 1.0},  // (-1)^n, n even
        {"u > 0.0 && ...", site::fragment, enclosed(chain("u > 0.0", "&&", n / 2), " ? 1.0 : 0.0"), 1.0},
        {"comma sequence", site::fragment, enclosed(chain("y += u", ",", n / 2), ""), n / 2 * double(kU)},
        {"u * 2.0 + u + ...", site::fragment, chain("u * 2.0 + u", "-", n / 4), 0.0},
        {"sum in the vertex stage", site::vertex, chain("u", "+", n), n * double(kU)},
        {"sum in a function", site::function, chain("u", "+", n), n * double(kU)},
        {"constant sum", site::constant, chain("k", "+", n), n * double(kU)},
    };
    // u * 2.0 + u - u * 2.0 + u - ...: 3u from the first group, -2u + u from each further one.
    v[5].want = (3.0 - (n / 4 - 1)) * double(kU);
    if (uniform_initializers)
        v.push_back({"uniform initializer", site::uniform_initializer, chain(literal(kU), "+", n), n * double(kU)});
    return v;
}

void check_outcome(const char *kind, int n, const chain_case &k, const outcome &r) {
    E2E_CHECK(r.compiled && r.linked) << kind << " " << k.name << " (" << n << " terms): " << r.log;
    E2E_CHECK(r.pixel[0] == 0 && r.pixel[1] == 255 && r.pixel[2] == 0)
        << kind << " " << k.name << " (" << n << " terms): pixel " << int(r.pixel[0]) << " " << int(r.pixel[1]) << " "
        << int(r.pixel[2]);
}

}  // namespace

// Every case at 2,000 terms, and a sum and an alternating chain u - u + u ... of 250,000 terms
// (two tokens a term: 500,000 tokens), in a core 3.3 and an ES 3.0 context. The value is exact
// in float (the alternating chain's pairs cancel to 0), so the shader's own == gives green.
E2E_CASE(long_operator_chains_compile_link_and_draw_their_value) {
    for (e2e::kind kind : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = kind, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        const bool es = kind == e2e::kind::es30;
        for (const chain_case &k : cases_of_length(2000, !es)) check_outcome(e2e::kind_name(kind), 2000, k, run(c, build(k, es)));
        const int n = 250000;
        const chain_case longest[] = {{"u + u + ...", site::fragment, chain("u", "+", n), n * double(kU)},
                                      {"u - u + u - ...", site::fragment, alternating(n), 0.0}};
        for (const chain_case &k : longest) {
            const outcome r = run(c, build(k, es));
            printf("  %s %s (%d terms): %.2f s\n", e2e::kind_name(kind), k.name, n, r.seconds);
            check_outcome(e2e::kind_name(kind), n, k, r);
            // Far above what it takes on a busy machine (under the sanitizers 35 to 50 s, the
            // DLL under Wine 12 s).
            E2E_CHECK(r.seconds < 300.0) << k.name << ": " << r.seconds << " s";
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// An application's thread may have the 1 MB stack Windows gives by default: a chain of 100,000
// terms (a hundred times the nesting bound) compiles there too, its length costing no stack.
E2E_CASE(long_chain_compiles_on_a_thread_with_a_1_mb_stack) {
    const int n = 100000;
    const chain_case k = {"u + u + ...", site::fragment, chain("u", "+", n), n * double(kU)};
    const shaders s = build(k, false);
    bool ran = false;
    const bool made = e2e::run_thread_with_stack(1ul << 20, [&] {
        e2e::context c({.kind = e2e::kind::core33, .width = 4, .height = 4});
        E2E_REQUIRE(c.ok());
        check_outcome("core33 on a 1 MB stack", n, k, run(c, s));
        ran = true;
    });
    E2E_CHECK(made && ran);
}

// Operands nested in parentheses stay nesting: 1,001 levels are refused with the message, on
// the right of an operator, alone and as the left operands of a chain; 900 levels compile.
E2E_CASE(nesting_past_1000_levels_is_refused) {
    e2e::context c({.kind = e2e::kind::core33, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    auto right_nested = [](int levels) {
        std::string s = "u";
        for (int i = 0; i < levels; ++i) s += " + (u";
        return s + std::string(size_t(levels), ')');
    };
    auto left_nested = [](int levels) {
        std::string s = std::string(size_t(levels), '(') + "u";
        for (int i = 0; i < levels; ++i) s += " + u)";
        return s;
    };
    auto parenthesized = [](int levels) { return std::string(size_t(levels), '(') + "u" + std::string(size_t(levels), ')'); };
    struct nesting {
        const char *name;
        std::string expression;
        bool refused;
        double want;
    };
    const nesting table[] = {
        {"u + (u + (... 1,001 levels", right_nested(1001), true, 0.0},
        {"1,001 parentheses", parenthesized(1001), true, 0.0},
        {"((u + u) + u) ... 1,001 levels", left_nested(1001), true, 0.0},
        {"u + (u + (... 900 levels", right_nested(900), false, 901 * double(kU)},
        {"900 parentheses", parenthesized(900), false, double(kU)},
        {"((u + u) + u) ... 900 levels", left_nested(900), false, 901 * double(kU)},
    };
    for (const nesting &t : table) {
        const chain_case k = {t.name, site::fragment, t.expression, t.want};
        const outcome r = run(c, build(k, false));
        if (t.refused) {
            E2E_CHECK(!r.compiled) << t.name;
            E2E_CHECK(r.log.find("nesting of expressions and statements exceeds 1000 levels") != std::string::npos)
                << t.name << ": " << r.log;
        } else {
            check_outcome("core33", 0, k, r);
        }
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
