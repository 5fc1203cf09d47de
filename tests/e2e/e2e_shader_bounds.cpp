// Shaders that must not stall the thread that compiles or draws them: a switch of 100,000
// cases, a macro continued over 100,000 lines, one line of 800,000 statements, and a loop that
// never ends. Each compile ends within seconds, with the shader working or a log saying why
// not; the endless loop is ended, the draw completes and a debug message names the program;
// a fragment whose loop runs past its budget leaves the other fragments of the draw exact.
#include <stdint.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Far above what these compiles take when the passes are linear, far below a stall.
constexpr double kCompileSeconds = 20.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct compiled {
    GLuint shader = 0;
    bool ok = false;
    std::string log;
    double seconds = 0.0;
};

compiled compile(const e2e::gl_api &gl, GLenum stage, const std::string &source) {
    compiled r;
    const auto start = std::chrono::steady_clock::now();
    r.shader = gl.CreateShader(stage);
    const char *text = source.c_str();
    gl.ShaderSource(r.shader, 1, &text, nullptr);
    gl.CompileShader(r.shader);
    GLint status = 0, length = 0;
    gl.GetShaderiv(r.shader, GL_COMPILE_STATUS, &status);
    r.seconds = seconds_since(start);
    gl.GetShaderiv(r.shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        std::vector<char> log(static_cast<size_t>(length));
        gl.GetShaderInfoLog(r.shader, length, nullptr, log.data());
        r.log = log.data();
    }
    r.ok = status == GL_TRUE;
    return r;
}

// A vertex array of a full-window quad (a strip) in attribute 0, bound; its buffer in *vbo.
GLuint bind_quad(const e2e::gl_api &gl, GLuint *vbo) {
    const float quad[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    GLuint vao = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, *vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    return vao;
}

const char *kVertex =
    "#version 330 core\nin vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// Links the fragment shader with kVertex and draws a full-window quad with it; the red byte
// at (0, 0), or -1 when the program does not link.
int draw_red(e2e::context &c, GLuint fragment, const char *uniform, GLint value) {
    const e2e::gl_api &gl = c.gl;
    const GLuint vertex = gl.CreateShader(GL_VERTEX_SHADER);
    gl.ShaderSource(vertex, 1, &kVertex, nullptr);
    gl.CompileShader(vertex);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.BindAttribLocation(program, 0, "position");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    int red = -1;
    if (linked) {
        GLuint vbo = 0;
        const GLuint vao = bind_quad(gl, &vbo);
        gl.UseProgram(program);
        if (uniform != nullptr) gl.Uniform1i(gl.GetUniformLocation(program, uniform), value);
        // One pixel: the shaders here are long, and what counts is their value.
        gl.Viewport(0, 0, 1, 1);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t pixel[4] = {};
        gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        red = pixel[0];
        gl.UseProgram(0);
        gl.DeleteBuffers(1, &vbo);
        gl.DeleteVertexArrays(1, &vao);
    }
    gl.DeleteProgram(program);
    gl.DeleteShader(vertex);
    return red;
}

// The source compiles within the bound; when it compiles it draws the value its text gives,
// when it does not its log says why.
void check_huge_shader(const char *what, const std::string &body, const char *uniform, GLint value, int red) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const compiled r = compile(c.gl, GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 color;\n" + body);
    E2E_CHECK(r.seconds < kCompileSeconds) << what << ": " << r.seconds << " s";
    if (r.ok) {
        E2E_CHECK_EQ(draw_red(c, r.shader, uniform, value), red) << what;
    } else {
        E2E_CHECK(!r.log.empty()) << what << " failed without a log";
    }
    printf("  %s: %s in %.2f s%s%s\n", what, r.ok ? "compiled" : "refused", r.seconds, r.ok ? "" : ": ",
           r.ok ? "" : r.log.substr(0, 200).c_str());
    c.gl.DeleteShader(r.shader);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
}

}  // namespace

// Case k sets v to k mod 256; the selector 70,000 gives 70,000 - 273 x 256 = 112.
E2E_CASE(switch_of_100000_cases_ends_within_seconds) {
    std::string s = "uniform int sel;\nvoid main() {\n float v = 0.0;\n switch (sel) {\n";
    for (int k = 0; k < 100000; ++k) s += "case " + std::to_string(k) + ": v = " + std::to_string(k % 256) + ".0; break;\n";
    s += " }\n color = vec4(v / 255.0, 0.0, 0.0, 1.0);\n}\n";
    check_huge_shader("switch of 100,000 cases", s, "sel", 70000, 112);
}

// The macro's body is 3.0 followed by 99,999 blank continued lines.
E2E_CASE(define_continued_over_100000_lines_compiles_within_seconds) {
    std::string s = "#define THREE 3.0 \\\n";
    for (int k = 1; k < 100000; ++k) s += "    \\\n";
    s += "\nvoid main() { color = vec4(THREE / 255.0, 0.0, 0.0, 1.0); }\n";
    check_huge_shader("#define continued over 100,000 lines", s, nullptr, 0, 3);
}

// 800,000 additions of 0.25 on one line of 9.6 MB: 200,000, which is 64 modulo 256.
E2E_CASE(line_of_800000_statements_ends_within_seconds) {
    std::string s = "void main() { float x = 0.0; ";
    for (int k = 0; k < 800000; ++k) s += "x += 0.250; ";
    s += "color = vec4(mod(x, 256.0) / 255.0, 0.0, 0.0, 1.0); }\n";
    check_huge_shader("one line of 800,000 statements", s, nullptr, 0, 64);
}

// A loop that never ends, in the vertex and in the fragment shader, is ended after its
// iteration budget: the draw returns, a GL_DEBUG_TYPE_ERROR message names the program, and the
// next draw of the program runs its loops in full again (a uniform bound of 1,000 iterations).
E2E_CASE(endless_shader_loops_end_and_name_their_program) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8, .debug = true});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Enable(GL_DEBUG_OUTPUT);
    gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    // x counts the iterations; with n = 1 and m = 1000 the loop runs 1,000 times and red is 255.
    const char *loop = "float x = 0.0; for (int i = 0;; ++i) { x += 1.0; if (n == 1 && i + 1 >= m) break; }\n";
    const std::string vertex_loop = std::string("#version 330 core\nin vec2 position;\nuniform int n, m;\nout float v;\n") +
                                    "void main() {\n" + loop + " v = x;\n gl_Position = vec4(position, 0.0, 1.0);\n}\n";
    const std::string vertex_plain =
        "#version 330 core\nin vec2 position;\nout float v;\nvoid main() { v = 1000.0; gl_Position = vec4(position, 0.0, 1.0); }\n";
    const std::string fragment_loop = std::string("#version 330 core\nin float v;\nuniform int n, m;\nout vec4 color;\n") +
                                      "void main() {\n" + loop + " color = vec4(x / 1000.0 * v / 1000.0, 0.0, 0.0, 1.0);\n}\n";
    const std::string fragment_plain =
        "#version 330 core\nin float v;\nout vec4 color;\nvoid main() { color = vec4(v / 1000.0, 0.0, 0.0, 1.0); }\n";
    struct loop_case {
        const char *stage;
        const std::string *vertex, *fragment;
    };
    const loop_case cases[] = {{"vertex", &vertex_loop, &fragment_plain}, {"fragment", &vertex_plain, &fragment_loop}};
    GLuint vbo = 0;
    const GLuint vao = bind_quad(gl, &vbo);
    gl.Viewport(0, 0, 1, 1);
    for (const loop_case &k : cases) {
        const compiled vs = compile(gl, GL_VERTEX_SHADER, *k.vertex), fs = compile(gl, GL_FRAGMENT_SHADER, *k.fragment);
        E2E_REQUIRE(vs.ok && fs.ok);
        const GLuint program = gl.CreateProgram();
        gl.AttachShader(program, vs.shader);
        gl.AttachShader(program, fs.shader);
        gl.BindAttribLocation(program, 0, "position");
        gl.LinkProgram(program);
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        E2E_REQUIRE(linked);
        gl.UseProgram(program);
        gl.Uniform1i(gl.GetUniformLocation(program, "n"), 0);
        gl.Uniform1i(gl.GetUniformLocation(program, "m"), 1000);
        while (gl.GetDebugMessageLog(1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
        }
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.Finish();
        // The messages since the draw: one of type error names the program.
        const std::string name = "program " + std::to_string(program);
        bool named = false;
        for (;;) {
            char text[1024] = {};
            GLenum type = 0;
            if (gl.GetDebugMessageLog(1, sizeof text, nullptr, &type, nullptr, nullptr, nullptr, text) == 0) break;
            if (type == GL_DEBUG_TYPE_ERROR && strstr(text, name.c_str()) != nullptr && strstr(text, k.stage) != nullptr)
                named = true;
        }
        E2E_CHECK(named) << k.stage;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.stage;
        gl.Uniform1i(gl.GetUniformLocation(program, "n"), 1);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t pixel[4] = {};
        gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        E2E_CHECK_EQ(int{pixel[0]}, 255) << k.stage;
        gl.UseProgram(0);
        gl.DeleteProgram(program);
        gl.DeleteShader(vs.shader);
        gl.DeleteShader(fs.shader);
    }
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
}

// Each fragment's loop has its own iteration budget, and a loop that runs past it spoils no
// other fragment: on an 8x8 window every fragment counts x up to its column's count and is
// green when x reaches it. Columns 0-6 count to 10; column 7 counts to 5,000,000 (a long but
// finite loop, which ends), or never stops (its pixels are undefined, the 56 others green);
// a loop of 2,100 steps nested in one of 2,100 (4,410,000 steps in all) ends too.
E2E_CASE(a_fragment_over_its_loop_budget_spoils_no_other) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string fragment =
        "#version 330 core\nuniform int last, nested;\nout vec4 color;\n"
        "void main() {\n"
        "  int count = int(gl_FragCoord.x) == 7 ? last : 10;\n"
        "  int x = 0;\n"
        "  if (nested != 0) {\n"
        "    for (int i = 0; i < nested; ++i) for (int j = 0; j < nested; ++j) ++x;\n"
        "    count = nested * nested;\n"
        "  } else {\n"
        "    for (;;) { if (x == count) break; ++x; }\n"
        "  }\n"
        "  color = x == count ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    const GLuint program = c.program(kVertex, nullptr, fragment.c_str(),
                                     [&](GLuint p) { gl.BindAttribLocation(p, 0, "position"); });
    E2E_REQUIRE(program != 0);
    GLuint vbo = 0;
    const GLuint vao = bind_quad(gl, &vbo);
    gl.UseProgram(program);
    const struct {
        const char *name;
        GLint last, nested;
        GLsizei size;  // the viewport's width and height
        bool last_column_green;
    } rows[] = {
        {"column 7 counts to 5,000,000", 5000000, 0, 8, true},
        {"column 7 never stops", -1, 0, 8, false},
        {"2,100 x 2,100 nested steps", 10, 2100, 1, true},
    };
    for (const auto &r : rows) {
        gl.Uniform1i(gl.GetUniformLocation(program, "last"), r.last);
        gl.Uniform1i(gl.GetUniformLocation(program, "nested"), r.nested);
        gl.Viewport(0, 0, r.size, r.size);
        gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t pixels[8][8][4] = {};
        gl.ReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        int green = 0;
        for (int y = 0; y < r.size; ++y)
            for (int x = 0; x < r.size; ++x) {
                const uint8_t *p = pixels[y][x];
                const bool is_green = p[0] == 0 && p[1] == 255 && p[2] == 0;
                if (x == 7 && !r.last_column_green) continue;
                E2E_CHECK(is_green) << r.name << ": pixel " << x << ", " << y << " is " << int{p[0]} << " " << int{p[1]}
                                    << " " << int{p[2]};
                green += is_green ? 1 : 0;
            }
        printf("  %s: %d green\n", r.name, green);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.name;
    }
    gl.UseProgram(0);
    gl.DeleteProgram(program);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
}
