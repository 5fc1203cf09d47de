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
