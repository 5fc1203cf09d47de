// Compile and link verdicts of the shading-language rules, as tables of shader texts on the
// context kind of each language version (ES 1.00 and 3.00 on the ES 3.0 context, GLSL 1.10 and
// 1.30 on the 3.0 one, GLSL 3.30 on the core one): predefined macros, the preprocessor's
// reserved names and line numbers, scoping and declarations, precision qualifiers, reserved
// words; and the precisions glGetShaderPrecisionFormat reports.
#include <string>

#include "e2e.h"

namespace {

struct compile_row {
    e2e::kind kind;
    GLenum stage;
    bool compiles;
    const char *what;
    const char *source;
};

struct link_row {
    bool links;
    const char *what;
    const char *vertex, *fragment;
};

constexpr GLenum kVs = GL_VERTEX_SHADER, kFs = GL_FRAGMENT_SHADER;
constexpr e2e::kind kEs = e2e::kind::es30, kCompat = e2e::kind::legacy30, kCore = e2e::kind::core33;

// Compiles one shader: its status, and its info log in *log.
bool compiles(const e2e::gl_api &gl, GLenum stage, const char *source, std::string *log) {
    const GLuint s = gl.CreateShader(stage);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint status = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &status);
    char text[2048] = {};
    gl.GetShaderInfoLog(s, sizeof text, nullptr, text);
    *log = text;
    gl.DeleteShader(s);
    return status != 0;
}

// Runs the rows of the context kinds they name, one context per kind.
void run_compile_rows(const compile_row *rows, size_t count) {
    for (e2e::kind k : {kEs, kCompat, kCore}) {
        bool any = false;
        for (size_t i = 0; i < count; i++) any = any || rows[i].kind == k;
        if (!any) continue;
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        for (size_t i = 0; i < count; i++) {
            const compile_row &r = rows[i];
            if (r.kind != k) continue;
            std::string log;
            E2E_CHECK_EQ(compiles(c.gl, r.stage, r.source, &log), r.compiles)
                << e2e::kind_name(k) << ": " << r.what << "\n" << log << "\nsource:\n" << r.source;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

}  // namespace

// A shader without any directive takes its implicit version (1.00 on ES, 1.10 on desktop) with
// that version's predefined macros before its first line is expanded.
E2E_CASE(glsl_predefined_macros_without_directives) {
    const compile_row rows[] = {
        {kEs, kFs, true, "GL_ES in an ES shader's text",
         "precision mediump float;\nvoid main() { gl_FragColor = vec4(float(GL_ES)); }\n"},
        {kEs, kFs, true, "GL_ES is 1 and __VERSION__ 100",
         "precision mediump float;\nfloat a[GL_ES == 1 && __VERSION__ == 100 ? 1 : -1];\n"
         "void main() { a[0] = 1.0; gl_FragColor = vec4(a[0]); }\n"},
        {kEs, kVs, true, "GL_FRAGMENT_PRECISION_HIGH in an ES vertex shader",
         "void main() { gl_Position = vec4(float(GL_FRAGMENT_PRECISION_HIGH)); }\n"},
        {kEs, kFs, false, "a #version after a text line",
         "precision mediump float;\n#version 100\nvoid main() { gl_FragColor = vec4(1.0); }\n"},
        {kCompat, kFs, true, "__VERSION__ 110 on desktop",
         "float a[__VERSION__ == 110 ? 1 : -1];\nvoid main() { a[0] = 1.0; gl_FragColor = vec4(a[0]); }\n"},
        {kCompat, kFs, false, "no GL_ES on desktop", "void main() { gl_FragColor = vec4(float(GL_ES)); }\n"},
    };
    run_compile_rows(rows, sizeof rows / sizeof rows[0]);
}

// The identifier defined and the predefined macros can be neither defined nor undefined; a
// macro's use gives __LINE__ the line where its name stands, for the tokens of its replacement
// and of its arguments alike, however many lines the call spans.
E2E_CASE(glsl_preprocessor_reserved_names_and_line) {
    const char *const line_body =
        "#define F(x) x\n"             // line 3
        "#define L __LINE__\n"         // 4
        "#define G(x, y) x + y + L\n"  // 5
        "const int a = L;\n"           // 6: 6
        "const int b = F(\n"           // 7: 7
        "  __LINE__);\n"
        "const int c = F(L\n"          // 9: 9
        ");\n"
        "const int d = G(__LINE__,\n"  // 11: 11 + 11 + 11
        "  L);\n"
        "const int e = __LINE__;\n"    // 13: 13
        "float check[a == 6 && b == 7 && c == 9 && d == 33 && e == 13 ? 1 : -1];\n";
    const std::string es100 = std::string("#version 100\nprecision mediump float;\n") + line_body +
                              "void main() { check[0] = 1.0; gl_FragColor = vec4(check[0]); }\n";
    const std::string es300 = std::string("#version 300 es\nprecision mediump float;\n") + line_body +
                              "out vec4 o;\nvoid main() { check[0] = 1.0; o = vec4(check[0]); }\n";
    const std::string core = std::string("#version 330\n\n") + line_body +
                             "out vec4 o;\nvoid main() { check[0] = 1.0; o = vec4(check[0]); }\n";
#define ES1(text) "#version 100\nprecision mediump float;\n" text "void main() { gl_FragColor = vec4(1.0); }\n"
#define ES3(text) "#version 300 es\nprecision mediump float;\n" text "out vec4 o;\nvoid main() { o = vec4(1.0); }\n"
#define CORE(text) "#version 330\n" text "out vec4 o;\nvoid main() { o = vec4(1.0); }\n"
    const compile_row rows[] = {
        {kEs, kFs, false, "define defined (1.00)", ES1("#define defined\n")},
        {kEs, kFs, false, "define defined (3.00)", ES3("#define defined\n")},
        {kEs, kFs, false, "define defined with a value", ES3("#define defined 1\n")},
        {kEs, kFs, false, "undef defined (1.00)", ES1("#undef defined\n")},
        {kEs, kFs, false, "undef defined (3.00)", ES3("#undef defined\n")},
        {kCore, kFs, false, "define defined (3.30)", CORE("#define defined\n")},
        {kEs, kFs, false, "defined(defined)", ES3("#if defined(defined)\n#endif\n")},
        {kCore, kFs, false, "undef __VERSION__", CORE("#undef __VERSION__\n")},
        {kCore, kFs, false, "undef __LINE__", CORE("#undef __LINE__\n")},
        {kCore, kFs, false, "undef __FILE__", CORE("#undef __FILE__\n")},
        {kCore, kFs, false, "undef GL_core_profile", CORE("#undef GL_core_profile\n")},
        {kCore, kFs, false, "define __VERSION__ as itself", CORE("#define __VERSION__ 330\n")},
        {kCore, kFs, false, "define __LINE__", CORE("#define __LINE__ 7\n")},
        {kCore, kFs, false, "define __FILE__", CORE("#define __FILE__ 7\n")},
        {kCore, kFs, true, "define another name with two underscores", CORE("#define MY__NAME 1\n")},
        {kEs, kFs, false, "undef __VERSION__ (3.00)", ES3("#undef __VERSION__\n")},
        {kEs, kFs, false, "undef GL_ES (1.00)", ES1("#undef GL_ES\n")},
        {kEs, kFs, false, "define __LINE__ (1.00)", ES1("#define __LINE__ 7\n")},
        {kEs, kFs, true, "__LINE__ in macro uses (1.00)", es100.c_str()},
        {kEs, kFs, true, "__LINE__ in macro uses (3.00)", es300.c_str()},
        {kCore, kFs, true, "__LINE__ in macro uses (3.30)", core.c_str()},
    };
#undef ES1
#undef ES3
#undef CORE
    run_compile_rows(rows, sizeof rows / sizeof rows[0]);
}
