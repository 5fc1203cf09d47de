// Compile and link verdicts of the shading-language rules, as tables of shader texts on the
// context kind of each language version (ES 1.00 and 3.00 on the ES 3.0 context, GLSL 1.10 and
// 1.30 on the 3.0 one, GLSL 3.30 on the core one): predefined macros, the preprocessor's
// reserved names and line numbers, scoping and declarations, precision qualifiers, reserved
// words; and the precisions glGetShaderPrecisionFormat reports.
#include <string>
#include <tuple>
#include <vector>

#include "e2e.h"

namespace {

// One shader with the verdict expected of it. The row names a context kind, while the language
// version comes from the text itself: kEs rows hold both 1.00 and 3.00 shaders, told apart by
// their #version line or by having none.
struct compile_row {
    e2e::kind kind;
    GLenum stage;
    // A false row passes on any compile error, whatever its cause. Its text should therefore break
    // just the rule that `what` names and be valid otherwise, or a slip elsewhere in it would hide
    // a rule that is not enforced.
    bool compiles;
    const char *what;
    // Borrowed and NUL-terminated. Rows built at run time point into std::string objects, which
    // have to stay alive and unchanged until the rows have run.
    const char *source;
};

// Two shaders that must each compile, with a verdict on the link alone. There is no kind here,
// because run_link_rows puts every row on the ES 3.0 context, the 1.00 pairs included.
struct link_row {
    bool links;
    const char *what;
    const char *vertex, *fragment;
};

constexpr GLenum kVs = GL_VERTEX_SHADER, kFs = GL_FRAGMENT_SHADER;
// kCompat rows cover two desktop versions: a text without #version is GLSL 1.10, the others ask
// for 130. kCore rows all begin with #version 330.
constexpr e2e::kind kEs = e2e::kind::es30, kCompat = e2e::kind::legacy30, kCore = e2e::kind::core33;

// Compiles one shader: its status, and its info log in *log.
bool compiles(const e2e::gl_api &gl, GLenum stage, const char *source, std::string *log) {
    // The shader is never attached to a program, so nothing but the compiler's own verdict is
    // involved and no matching second stage is needed.
    const GLuint s = gl.CreateShader(stage);
    // The null length array makes GL read the text up to its terminating NUL.
    gl.ShaderSource(s, 1, &source, nullptr);
    // A refused text is no GL error, it just leaves the compile status false. That is why the
    // callers can expect GL_NO_ERROR even after rows that must not compile.
    gl.CompileShader(s);
    // Starts as a failure, so a query that writes nothing is not taken for a successful compile.
    GLint status = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &status);
    // Zeroed, so an absent log reads as an empty string. GL cuts a longer log to 2047 characters
    // and its NUL, which matters for the message but not for the verdict.
    char text[2048] = {};
    gl.GetShaderInfoLog(s, sizeof text, nullptr, text);
    *log = text;
    // With no program holding it, the shader is freed at once. One context serves many rows, so
    // without this they would pile up until the context goes.
    gl.DeleteShader(s);
    return status != 0;
}

// Runs the rows of the context kinds they name, one context per kind.
void run_compile_rows(const compile_row *rows, size_t count) {
    // The outer loop runs over kinds, so all rows of a kind share one context and keep their table
    // order within it. A row whose kind is missing from this list would not run at all, so a new
    // kind has to be added here too.
    for (e2e::kind k : {kEs, kCompat, kCore}) {
        bool any = false;
        // Looks ahead for a row of this kind, so that no context is made for nothing: the
        // gl_PerVertex table, all kCore, creates one context instead of three.
        for (size_t i = 0; i < count; i++) any = any || rows[i].kind == k;
        if (!any) continue;
        // Nothing is drawn, so the window's size has no bearing on the results.
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        // A kind without a context is reported once and its rows are skipped, while the remaining
        // kinds still run.
        if (!c.ok()) continue;
        for (size_t i = 0; i < count; i++) {
            const compile_row &r = rows[i];
            // Rows of different kinds may be mixed freely in a table, as each pass picks out its
            // own.
            if (r.kind != k) continue;
            std::string log;
            // The call fills `log` and the message streamed after it shows that log with the whole
            // source, so a wrong verdict can be understood from the report alone. An accepted text
            // that should be refused may come with an empty log.
            E2E_CHECK_EQ(compiles(c.gl, r.stage, r.source, &log), r.compiles)
                << e2e::kind_name(k) << ": " << r.what << "\n" << log << "\nsource:\n" << r.source;
        }
        // Checked once after all rows of the kind, so an error here says that some row raised it
        // but not which one.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

}  // namespace

// A shader without any directive takes its implicit version (1.00 on ES, 1.10 on desktop) with
// that version's predefined macros before its first line is expanded.
E2E_CASE(glsl_predefined_macros_without_directives) {
    // Macro values are tested through an array size: `cond ? 1 : -1` gives a legal size when the
    // condition holds and a negative one, hence a compile error, when it does not. With
    // __VERSION__ at 100, `GL_ES == 1 && __VERSION__ == 100` gives a[1]; any other value gives
    // a[-1]. The float(GL_ES) rows instead rely on an unexpanded GL_ES being an undeclared
    // identifier.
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
    // The count comes from sizeof, which works because `rows` is a true array here; through a
    // pointer it would give a wrong number.
    run_compile_rows(rows, sizeof rows / sizeof rows[0]);
}

// The identifier defined can be neither defined nor undefined; the predefined macros neither
// in GLSL ES, while desktop GLSL only reserves names with two underscores (a warning). An
// expansion that yields defined in #if takes the next name as its operand. __LINE__ in a
// macro's replacement gives the line where the macro's name stands; __LINE__ written in the
// arguments of a call spanning lines gives the line where it is written.
E2E_CASE(glsl_preprocessor_reserved_names_and_line) {
    const char *const line_body =
        "#define F(x) x\n"             // line 3
        "#define L __LINE__\n"         // 4
        "#define G(x, y) x + y + L\n"  // 5
        "const int a = L;\n"           // 6: 6
        "const int b = F(\n"           // 7
        "  __LINE__);\n"               // 8: 8
        "const int c = F(L\n"          // 9: 9
        ");\n"
        "const int d = G(__LINE__,\n"  // 11: 11 + 12 + 11
        "  __LINE__);\n"
        "const int e = __LINE__;\n"    // 13: 13
        "const int f = G(\n"           // 14
        "\n"
        "  __LINE__, 2);\n"            // 16: 16 + 2 + 14
        "float check[a == 6 && b == 8 && c == 9 && d == 34 && e == 13 && f == 32 ? 1 : -1];\n";
    // Kept in a named string because the table below stores its c_str(); a temporary would be gone
    // before the rows run.
    const std::string es100 = std::string("#version 100\nprecision mediump float;\n") + line_body +
                              "void main() { check[0] = 1.0; gl_FragColor = vec4(check[0]); }\n";
    // The output is declared after line_body and not in the prefix, where a third line would shift
    // every expected number by one.
    const std::string es300 = std::string("#version 300 es\nprecision mediump float;\n") + line_body +
                              "out vec4 o;\nvoid main() { check[0] = 1.0; o = vec4(check[0]); }\n";
    const std::string core = std::string("#version 330\n\n") + line_body +
                             "out vec4 o;\nvoid main() { check[0] = 1.0; o = vec4(check[0]); }\n";
// Joined by string literal concatenation, so the argument must be a literal, and the result needs
// no owner. The argument must also end in a newline: without it the text of main would become part
// of the directive's line.
#define ES1(text) "#version 100\nprecision mediump float;\n" text "void main() { gl_FragColor = vec4(1.0); }\n"
#define ES3(text) "#version 300 es\nprecision mediump float;\n" text "out vec4 o;\nvoid main() { o = vec4(1.0); }\n"
// Without a precision line, as desktop GLSL has no need of one. These three macros are undefined
// after the table because the next cases define macros of the same names with other contents.
#define CORE(text) "#version 330\n" text "out vec4 o;\nvoid main() { o = vec4(1.0); }\n"
    // The #error rows check which branch is taken. With AAA standing for defined, `AAA AAA && !AAA
    // BBB` reads as defined AAA (1) and not defined BBB (1), so the empty branch is chosen and the
    // text compiles. If the operand were expanded as well, or BBB counted as defined, the line
    // would be refused or #error reached, and the compile would fail either way.
    const compile_row rows[] = {
        {kEs, kFs, false, "define defined (1.00)", ES1("#define defined\n")},
        {kEs, kFs, false, "define defined (3.00)", ES3("#define defined\n")},
        {kEs, kFs, false, "define defined with a value", ES3("#define defined 1\n")},
        {kEs, kFs, false, "undef defined (1.00)", ES1("#undef defined\n")},
        {kEs, kFs, false, "undef defined (3.00)", ES3("#undef defined\n")},
        {kCore, kFs, false, "define defined (3.30)", CORE("#define defined\n")},
        {kEs, kFs, false, "defined(defined)", ES3("#if defined(defined)\n#endif\n")},
        {kCore, kFs, true, "undef __VERSION__", CORE("#undef __VERSION__\n")},
        {kCore, kFs, true, "undef __LINE__", CORE("#undef __LINE__\n")},
        {kCore, kFs, true, "undef __FILE__", CORE("#undef __FILE__\n")},
        {kCore, kFs, false, "undef GL_core_profile", CORE("#undef GL_core_profile\n")},
        {kCore, kFs, true, "define __VERSION__ as itself", CORE("#undef __VERSION__\n#define __VERSION__ 330\n")},
        {kCore, kFs, true, "define __LINE__", CORE("#define __LINE__ 7\n")},
        {kCore, kFs, true, "define __FILE__", CORE("#define __FILE__ 7\n")},
        {kCore, kFs, false, "define GL_core_profile", CORE("#define GL_core_profile 2\n")},
        {kEs, kFs, false, "define __VERSION__ (3.00)", ES3("#define __VERSION__ 300\n")},
        {kEs, kFs, true, "defined from an expansion takes the next name (1.00)",
         ES1("#define AAA defined\n#if AAA AAA && !AAA BBB\n#else\n#error wrong branch\n#endif\n")},
        {kEs, kFs, true, "defined from an expansion takes the next name (3.00)",
         ES3("#define AAA defined\n#if AAA AAA && !AAA BBB\n#else\n#error wrong branch\n#endif\n")},
        {kCore, kFs, true, "defined from an expansion takes the next name (3.30)",
         CORE("#define AAA defined\n#if AAA (AAA) && !AAA BBB\n#else\n#error wrong branch\n#endif\n")},
        {kEs, kFs, false, "defined from an expansion with nothing after it (3.00)",
         ES3("#define AAA defined\n#if AAA\n#endif\n")},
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

// Function and variable names in their scopes: what GLSL ES 1.00 and 3.00 refuse and allow
// (a function body shares the scope of its parameters from ES 3.00 and GLSL 1.30 on).
E2E_CASE(glsl_scoping_and_declarations) {
// Unlike the macro of this name in the case before, this one adds no main: a row brings its own
// when the rule needs a call, or appends MAIN1.
#define ES1(text) "#version 100\nprecision mediump float;\n" text
// Declares the output ahead of the row's text, so that MAIN3 or the row's own main can write it.
#define ES3(text) "#version 300 es\nprecision mediump float;\nout vec4 o;\n" text
#define MAIN1 "void main() { gl_FragColor = vec4(1.0); }\n"
// Serves the 3.30 rows as well, which declare the same output `o` in their own header.
#define MAIN3 "void main() { o = vec4(1.0); }\n"
    // Several bodies come back with the opposite verdict under another version: a prototype given
    // twice, a returned structure that holds an array, and a local redeclaring a parameter are
    // each decided differently by 1.00 and 3.00 on the same context. The rule must thus follow the
    // shader's version and not the context. The structure nested in another one needs the array to
    // be found through the members' own types.
    const compile_row rows[] = {
        {kEs, kFs, false, "function defined twice (1.00)",
         ES1("float f() { return 1.0; }\nfloat f() { return 2.0; }\n" MAIN1)},
        {kEs, kFs, false, "function defined twice (3.00)",
         ES3("float f() { return 1.0; }\nfloat f() { return 2.0; }\n" MAIN3)},
        {kCore, kFs, false, "function defined twice (3.30)",
         "#version 330\nout vec4 o;\nfloat f() { return 1.0; }\nfloat f() { return 2.0; }\n" MAIN3},
        {kEs, kFs, true, "prototype, then the definition (3.00)",
         ES3("float f();\nfloat f() { return 2.0; }\n" MAIN3)},
        {kEs, kFs, true, "prototype, then the definition (1.00)",
         ES1("float f(float x);\nfloat f(float x) { return x; }\n" MAIN1)},
        {kEs, kFs, true, "definition, then a prototype (1.00)",
         ES1("float f(float x) { return x; }\nfloat f(float x);\n" MAIN1)},
        {kEs, kFs, false, "the same prototype twice (1.00)",
         ES1("float f(float x);\nfloat f(float y);\nfloat f(float x) { return x; }\n" MAIN1)},
        {kEs, kFs, true, "prototypes of two overloads (1.00)",
         ES1("float f(float x);\nfloat f(int x);\nfloat f(float x) { return x; }\n" MAIN1)},
        {kEs, kFs, true, "the same prototype twice (3.00)",
         ES3("float f(float x);\nfloat f(float y);\nfloat f(float x) { return x; }\n" MAIN3)},
        {kCore, kFs, true, "the same prototype twice (3.30)",
         "#version 330\nout vec4 o;\nfloat f(float x);\nfloat f(float y);\nfloat f(float x) { return x; }\n" MAIN3},
        {kEs, kFs, true, "overloads (1.00)", ES1("float f(float x) { return x; }\nfloat f(int x) { return 1.0; }\n" MAIN1)},
        {kEs, kFs, false, "function, then a variable of its name (1.00)", ES1("float f() { return 1.0; }\nfloat f;\n" MAIN1)},
        {kEs, kFs, false, "function, then a variable of its name (3.00)", ES3("float f() { return 1.0; }\nfloat f;\n" MAIN3)},
        {kEs, kFs, false, "prototype, then a variable of its name (3.00)", ES3("float f();\nfloat f = 1.0;\n" MAIN3)},
        {kEs, kFs, false, "variable, then a function of its name (3.00)", ES3("float f;\nfloat f() { return 1.0; }\n" MAIN3)},
        {kEs, kFs, false, "built-in function redefined (1.00)",
         ES1("float sin(float x) { return x; }\nvoid main() { gl_FragColor = vec4(sin(1.0)); }\n")},
        {kEs, kFs, false, "built-in function redefined (3.00)",
         ES3("float sin(float x) { return x; }\nvoid main() { o = vec4(sin(1.0)); }\n")},
        {kEs, kFs, false, "built-in function redefined, vector form (3.00)",
         ES3("vec2 abs(vec2 x) { return x; }\nvoid main() { o = vec4(abs(vec2(1.0)), 0.0, 1.0); }\n")},
        {kEs, kFs, false, "returning a structure that holds an array (1.00)",
         ES1("struct S { float a[2]; };\nS f() { S s; s.a[0] = 1.0; s.a[1] = 1.0; return s; }\n"
             "void main() { gl_FragColor = vec4(f().a[0]); }\n")},
        {kEs, kFs, false, "returning a structure whose member holds an array (1.00)",
         ES1("struct T { float a[2]; };\nstruct S { T t; };\nS f() { S s; s.t.a[0] = 1.0; s.t.a[1] = 1.0; return s; }\n"
             "void main() { gl_FragColor = vec4(f().t.a[0]); }\n")},
        {kEs, kFs, true, "returning a structure that holds an array (3.00)",
         ES3("struct S { float a[2]; };\nS f() { S s; s.a[0] = 1.0; s.a[1] = 1.0; return s; }\n"
             "void main() { o = vec4(f().a[0]); }\n")},
        {kEs, kFs, false, "an array type declaring nothing (3.00)", ES3("float[2];\n" MAIN3)},
        {kCore, kFs, false, "an array type declaring nothing (3.30)", "#version 330\nout vec4 o;\nfloat[2];\n" MAIN3},
        {kEs, kFs, true, "a type declaring nothing (3.00)", ES3("float;\n" MAIN3)},
        {kEs, kFs, true, "parameter and local hiding a structure's name (1.00)",
         ES1("struct S { float a; };\nfloat f(float S) { return S; }\n"
             "void main() { float S = f(1.0); gl_FragColor = vec4(S); }\n")},
        {kEs, kFs, true, "parameter and local hiding a structure's name (3.00)",
         ES3("struct S { float a; };\nfloat f(float S) { return S; }\nvoid main() { float S = f(1.0); o = vec4(S); }\n")},
        {kEs, kFs, true, "a local of the function body hiding a parameter (1.00)",
         ES1("float f(float x) { float x = 2.0; return x; }\nvoid main() { gl_FragColor = vec4(f(1.0)); }\n")},
        {kEs, kFs, false, "a local of the function body redeclaring a parameter (3.00)",
         ES3("float f(float x) { float x = 2.0; return x; }\nvoid main() { o = vec4(f(1.0)); }\n")},
        {kCompat, kFs, false, "a local of the function body redeclaring a parameter (1.30)",
         "#version 130\nout vec4 o;\nfloat f(float x) { float x = 2.0; return x; }\nvoid main() { o = vec4(f(1.0)); }\n"},
        {kEs, kFs, true, "a local of an inner block hiding a parameter (3.00)",
         ES3("float f(float x) { { float x = 2.0; } return x; }\nvoid main() { o = vec4(f(1.0)); }\n")},
        {kEs, kFs, true, "an unnamed parameter in a definition (1.00)", ES1("void f(float) {}\nvoid main() { f(1.0); gl_FragColor = vec4(1.0); }\n")},
        {kEs, kFs, true, "an unnamed parameter in a definition (3.00)",
         ES3("float f(float, float y) { return y; }\nvoid main() { o = vec4(f(0.0, 1.0)); }\n")},
        {kCore, kFs, true, "an unnamed parameter in a definition (3.30)",
         "#version 330\nout vec4 o;\nvoid f(float) {}\nvoid main() { f(1.0); o = vec4(1.0); }\n"},
    };
#undef ES1
#undef ES3
#undef MAIN1
#undef MAIN3
    run_compile_rows(rows, sizeof rows / sizeof rows[0]);
}

namespace {

// Links each row's two shaders on the ES 3.0 context.
void run_link_rows(const link_row *rows, size_t count) {
    // One context for the whole table. ES 3.0 accepts 1.00 shaders too, so both versions can be
    // linked on it.
    e2e::context c({.kind = kEs, .width = 4, .height = 4});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    for (size_t i = 0; i < count; i++) {
        const link_row &r = rows[i];
        std::string vlog, flog;
        const GLuint vs = gl.CreateShader(GL_VERTEX_SHADER), fs = gl.CreateShader(GL_FRAGMENT_SHADER);
        // `auto` copies each tuple, which makes `text` a local pointer whose address ShaderSource
        // can take.
        for (auto [s, text, log] : {std::tuple{vs, r.vertex, &vlog}, std::tuple{fs, r.fragment, &flog}}) {
            gl.ShaderSource(s, 1, &text, nullptr);
            gl.CompileShader(s);
            GLint ok = 0;
            gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
            char text_log[1024] = {};
            gl.GetShaderInfoLog(s, sizeof text_log, nullptr, text_log);
            // Reported apart from the link, because a program with an uncompiled shader cannot
            // link: a row that expects a refused link would otherwise pass for the wrong reason.
            E2E_CHECK(ok != 0) << r.what << ": a shader does not compile\n" << text_log << "\nsource:\n" << text;
        }
        const GLuint p = gl.CreateProgram();
        gl.AttachShader(p, vs);
        gl.AttachShader(p, fs);
        // As with compiling, a refused link sets the status and raises no GL error, so the check
        // at the end of the function holds for rows of both verdicts.
        gl.LinkProgram(p);
        // Zero until GL writes it, so a query that fails counts as not linked.
        GLint linked = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &linked);
        char log[1024] = {};
        gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
        E2E_CHECK_EQ(linked != 0, r.links) << r.what << "\n" << log;
        // The program is not in use, so it goes at once and releases its shaders, and the two
        // deletes after it free them directly. In the reverse order the shaders would just be
        // marked and stay until the program is gone.
        gl.DeleteProgram(p);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

}  // namespace

// Precision qualifiers: the default precisions ES 3.00 gives (float and int in the vertex
// shader, int in the fragment shader, only sampler2D and samplerCube among the opaque
// types), the defaults ES 1.00 gives, precision qualifiers on structure members, and uniforms
// whose precisions (members' included) differ between the stages.
E2E_CASE(glsl_precision_rules) {
// A fragment shader has no default precision for float, so one is given here. A refused sampler
// row then fails for its sampler and not for the float output beside it.
#define ES3F(text) "#version 300 es\nprecision mediump float;\nout vec4 o;\n" text
// The vertex stage has its own defaults for float and int, so nothing is added; a precision
// statement here would spoil the row that tests those defaults.
#define ES3V(text) "#version 300 es\n" text
    // The rows on a missing float default write their header out, since ES3F would supply the very
    // default in question. In them f and o carry their own qualifiers, which leaves `float x` as
    // the one declaration without a precision. The `flat` row shows that taking precision
    // qualifiers on members does not mean taking any qualifier.
    const compile_row rows[] = {
        {kEs, kFs, false, "isampler2DArray without precision (fragment)",
         ES3F("uniform isampler2DArray s;\nvoid main() { o = vec4(texture(s, vec3(0.0))); }\n")},
        {kEs, kVs, false, "isampler2DArray without precision (vertex)",
         ES3V("uniform isampler2DArray s;\nvoid main() { gl_Position = vec4(texture(s, vec3(0.0))); }\n")},
        {kEs, kFs, false, "sampler2DArrayShadow without precision",
         ES3F("uniform sampler2DArrayShadow s;\nvoid main() { o = vec4(texture(s, vec4(0.0))); }\n")},
        {kEs, kFs, false, "sampler2DShadow without precision", ES3F("uniform sampler2DShadow s;\nvoid main() { o = vec4(texture(s, vec3(0.0))); }\n")},
        {kEs, kVs, false, "sampler3D without precision (vertex)",
         ES3V("uniform sampler3D s;\nvoid main() { gl_Position = texture(s, vec3(0.0)); }\n")},
        {kEs, kFs, false, "usampler2D without precision", ES3F("uniform usampler2D s;\nvoid main() { o = vec4(texture(s, vec2(0.0))); }\n")},
        {kEs, kFs, true, "sampler2D and samplerCube take their defaults",
         ES3F("uniform sampler2D s;\nuniform samplerCube c;\nvoid main() { o = texture(s, vec2(0.0)) + texture(c, vec3(0.0)); }\n")},
        {kEs, kFs, true, "isampler2DArray with a precision",
         ES3F("uniform highp isampler2DArray s;\nvoid main() { o = vec4(texture(s, vec3(0.0))); }\n")},
        {kEs, kFs, true, "sampler3D with a default precision",
         ES3F("precision lowp sampler3D;\nuniform sampler3D s;\nvoid main() { o = texture(s, vec3(0.0)); }\n")},
        {kEs, kFs, false, "a sampler default gives no float default (3.00)",
         "#version 300 es\nprecision lowp sampler2D;\nuniform mediump float f;\nout mediump vec4 o;\n"
         "void main() { float x = f; o = vec4(x); }\n"},
        {kEs, kFs, false, "a sampler default gives no float default (1.00)",
         "#version 100\nprecision lowp sampler2D;\nuniform mediump float f;\nvoid main() { float x = f; gl_FragColor = vec4(x); }\n"},
        {kEs, kFs, true, "int takes the fragment default (3.00)", ES3F("uniform int i;\nvoid main() { o = vec4(float(i)); }\n")},
        {kEs, kVs, true, "float and int take the vertex defaults (3.00)",
         ES3V("uniform float f;\nuniform int i;\nvoid main() { gl_Position = vec4(f + float(i)); }\n")},
        {kEs, kFs, true, "sampler2D and samplerCube take their defaults (1.00)",
         "#version 100\nprecision mediump float;\nuniform sampler2D s;\nuniform samplerCube c;\n"
         "void main() { gl_FragColor = texture2D(s, vec2(0.0)) + textureCube(c, vec3(0.0)); }\n"},
        {kEs, kFs, true, "structure members with precisions (3.00)",
         ES3F("struct S { lowp float a; highp int b; };\nuniform S u;\nvoid main() { o = vec4(u.a + float(u.b)); }\n")},
        {kCore, kFs, true, "structure members with precisions (3.30)",
         "#version 330\nstruct S { lowp float a; highp int b; };\nuniform S u;\nout vec4 o;\nvoid main() { o = vec4(u.a + float(u.b)); }\n"},
        {kCompat, kFs, true, "structure members with precisions (1.30)",
         "#version 130\nstruct S { mediump vec2 a; };\nuniform S u;\nout vec4 o;\nvoid main() { o = vec4(u.a, 0.0, 1.0); }\n"},
        {kCore, kFs, false, "other qualifiers on structure members (3.30)",
         "#version 330\nstruct S { flat float a; };\nuniform S u;\nout vec4 o;\nvoid main() { o = vec4(u.a); }\n"},
    };
#undef ES3F
#undef ES3V
    run_compile_rows(rows, sizeof rows / sizeof rows[0]);

    // What counts is the precision in effect, not the wording. `struct S { float a; }` reads the
    // same in both stages of one row, yet is highp in the vertex shader by default and mediump in
    // the fragment shader by its precision statement, so the link is refused. Likewise sampler2D
    // is lowp by default: an explicit lowp in the other stage agrees with it, mediump does not.
    // Where members are qualified, a differing default float precision plays no part.
    const link_row links[] = {
        {false, "uniform structure member precisions differ (3.00)",
         "#version 300 es\nstruct S { mediump float a; };\nuniform S u;\nvoid main() { gl_Position = vec4(u.a); }\n",
         "#version 300 es\nprecision mediump float;\nstruct S { highp float a; };\nuniform S u;\nout vec4 o;\n"
         "void main() { o = vec4(u.a); }\n"},
        {false, "uniform structure member precisions differ (1.00)",
         "#version 100\nstruct S { mediump float a; };\nuniform S u;\nvoid main() { gl_Position = vec4(u.a); }\n",
         "#version 100\nprecision mediump float;\nstruct S { lowp float a; };\nuniform S u;\nvoid main() { gl_FragColor = vec4(u.a); }\n"},
        {false, "uniform member precision by default and by qualifier differ (3.00)",
         "#version 300 es\nstruct S { float a; };\nuniform S u;\nvoid main() { gl_Position = vec4(u.a); }\n",
         "#version 300 es\nprecision mediump float;\nstruct S { float a; };\nuniform S u;\nout vec4 o;\n"
         "void main() { o = vec4(u.a); }\n"},
        {true, "uniform structure member precisions agree (3.00)",
         "#version 300 es\nstruct S { mediump float a; lowp vec2 b; };\nuniform S u;\nvoid main() { gl_Position = vec4(u.a, u.b, 1.0); }\n",
         "#version 300 es\nprecision highp float;\nstruct S { mediump float a; lowp vec2 b; };\nuniform S u;\nout vec4 o;\n"
         "void main() { o = vec4(u.a, u.b, 1.0); }\n"},
        {true, "a sampler2D uniform by default and as lowp (3.00)",
         "#version 300 es\nuniform sampler2D s;\nvoid main() { gl_Position = texture(s, vec2(0.0)); }\n",
         "#version 300 es\nprecision mediump float;\nuniform lowp sampler2D s;\nout vec4 o;\n"
         "void main() { o = texture(s, vec2(0.0)); }\n"},
        {false, "a sampler2D uniform by default and as mediump (1.00)",
         "#version 100\nuniform sampler2D s;\nvoid main() { gl_Position = texture2D(s, vec2(0.0)); }\n",
         "#version 100\nprecision mediump float;\nuniform mediump sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, vec2(0.0)); }\n"},
        {false, "uniform precisions differ (3.00)",
         "#version 300 es\nuniform mediump float u;\nvoid main() { gl_Position = vec4(u); }\n",
         "#version 300 es\nprecision mediump float;\nuniform highp float u;\nout vec4 o;\nvoid main() { o = vec4(u); }\n"},
        {true, "output and input precisions need not agree (3.00)",
         "#version 300 es\nout mediump float v;\nstruct S { lowp float a; };\nout S s;\n"
         "void main() { v = 1.0; s.a = 1.0; gl_Position = vec4(0.0); }\n",
         "#version 300 es\nprecision mediump float;\nin highp float v;\nstruct S { highp float a; };\nin S s;\nout vec4 o;\n"
         "void main() { o = vec4(v, s.a, 0.0, 1.0); }\n"},
        {true, "an unnamed parameter in a function definition (3.00)",
         "#version 300 es\nfloat f(float, float y) { return y; }\nvoid main() { gl_Position = vec4(f(0.0, 1.0)); }\n",
         "#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"},
    };
    run_link_rows(links, sizeof links / sizeof links[0]);
}

// glGetShaderPrecisionFormat: float precisions of IEEE single precision, integers of 32 bits
// (highp int: -2^31 to 2^31 - 1, log2 of the range ends 31 and 30, precision 0).
E2E_CASE(glsl_shader_precision_formats) {
    for (e2e::kind k : {kEs, kCore, kCompat}) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // The entry point belongs to ES from 2.0 on but came to desktop GL after 3.3, so a desktop
        // context may lack it and is then skipped. On ES a null pointer is a failure.
        if (gl.GetShaderPrecisionFormat == nullptr) {
            E2E_CHECK(k != kEs) << "no glGetShaderPrecisionFormat in ES 3.0";
            continue;
        }
        for (GLenum stage : {GLenum(GL_VERTEX_SHADER), GLenum(GL_FRAGMENT_SHADER)}) {
            // The -1s match none of the expected numbers, so a call that writes nothing is caught.
            // The float query below reuses the variables, still holding 31, 30 and 0 when the
            // first went well, which differ from 127, 127 and 23 as well.
            GLint range[2] = {-1, -1}, precision = -1;
            gl.GetShaderPrecisionFormat(stage, GL_HIGH_INT, range, &precision);
            // The ends are log2 rounded down: 2^31 gives 31, while 2^31 - 1 falls just short of it
            // and gives 30. Equal ends would therefore be wrong for a two's complement integer.
            E2E_CHECK(range[0] == 31 && range[1] == 30 && precision == 0)
                << e2e::kind_name(k) << " " << stage << " GL_HIGH_INT " << range[0] << " " << range[1] << " " << precision;
            gl.GetShaderPrecisionFormat(stage, GL_HIGH_FLOAT, range, &precision);
            // The largest single-precision value lies just below 2^128, so its log2 rounds down to
            // 127; 23 is the number of stored mantissa bits.
            E2E_CHECK(range[0] == 127 && range[1] == 127 && precision == 23)
                << e2e::kind_name(k) << " " << stage << " GL_HIGH_FLOAT " << range[0] << " " << range[1] << " " << precision;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// GLSL ES 3.00 reserves no image...Shadow names: they are identifiers there (and in 1.00).
E2E_CASE(glsl_es_shadow_image_names_are_identifiers) {
    // Owns the texts the rows point into. All strings are added before any c_str() is taken,
    // because a growing vector moves its strings and a pointer taken earlier could then dangle.
    std::vector<std::string> sources;
    for (const char *name : {"image1DShadow", "image1DArrayShadow", "image2DShadow", "image2DArrayShadow"}) {
        // The name is both declared and read, so it has to work as an ordinary variable in an
        // expression too. Four names in two versions make eight shaders.
        sources.push_back(std::string("#version 300 es\nprecision mediump float;\nout vec4 o;\nfloat ") + name +
                          " = 1.0;\nvoid main() { o = vec4(" + name + "); }\n");
        sources.push_back(std::string("#version 100\nprecision mediump float;\nfloat ") + name +
                          " = 1.0;\nvoid main() { gl_FragColor = vec4(" + name + "); }\n");
    }
    std::vector<compile_row> rows;
    // All rows share one description; the failing name and version can be seen in the source that
    // the report prints.
    for (const std::string &s : sources) rows.push_back({kEs, kFs, true, "an image...Shadow name as a variable", s.c_str()});
    run_compile_rows(rows.data(), rows.size());
}

// A gl_PerVertex redeclaration without an instance name redeclares the built-in outputs
// themselves: a member must keep its built-in type, and gl_ClipDistance takes the size the
// block gives it, at most GL_MAX_CLIP_DISTANCES, so constant indices past it do not compile.
E2E_CASE(glsl_per_vertex_redeclaration_members) {
    // Zero fails the check below if the query writes nothing.
    int max_clip = 0;
    {
        // The limit belongs to the implementation, so a context is needed before the texts can be
        // written. The braces end it here, before run_compile_rows makes its own of the same kind.
        e2e::context c({.kind = kCore, .width = 4, .height = 4});
        E2E_CHECK(c.ok());
        if (!c.ok()) return;
        c.gl.GetIntegerv(GL_MAX_CLIP_DISTANCES, &max_clip);
    }
    // Size 2 has to lie below the limit, so that index 2 is refused because of the size the block
    // gives and not because of the implementation's maximum.
    E2E_CHECK(max_clip > 2) << max_clip;
    // Stops inside the block, after gl_Position, and each text below closes it with its own
    // gl_ClipDistance. `require` makes the compile fail where the extension is missing; the rows
    // expected to compile would then show it, while the refused ones alone could not.
    const std::string head =
        "#version 330\n#extension GL_ARB_separate_shader_objects : require\nout gl_PerVertex { vec4 gl_Position; ";
    // One past the limit: with a maximum of 8 this declares 9 elements. No element is written, so
    // the declaration itself must be refused.
    const std::string too_many = head + "float gl_ClipDistance[" + std::to_string(max_clip + 1) +
                                 "]; };\nvoid main() { gl_Position = vec4(0.0); }\n";
    // The largest legal size, 8 in the same example, with a write to element 0 to show that the
    // redeclared array is usable.
    const std::string at_limit = head + "float gl_ClipDistance[" + std::to_string(max_clip) +
                                 "]; };\nvoid main() { gl_Position = vec4(0.0); gl_ClipDistance[0] = 1.0; }\n";
    // Ends inside main, so that the two texts made from it differ in a single index: 1 is the last
    // element of an array of two, 2 the first one past it.
    const std::string sized_two = head + "float gl_ClipDistance[2]; };\nvoid main() { gl_Position = vec4(0.0); ";
    const std::string in_range = sized_two + "gl_ClipDistance[1] = 1.0; }\n";
    const std::string past_size = sized_two + "gl_ClipDistance[2] = 1.0; }\n";
    // main stays empty on purpose of the test: a vec4 assigned to a float gl_Position would be an
    // error of its own, and here the changed type alone has to be refused.
    const std::string wrong_type =
        "#version 330\n#extension GL_ARB_separate_shader_objects : require\nout gl_PerVertex { float gl_Position; };\n"
        "void main() { }\n";
    // Points into the strings above, which live to the end of the case and so outlast the run. The
    // accepted rows also guard the refused ones: they prove that the extension and the shared
    // beginning compile.
    const compile_row rows[] = {
        {kCore, kVs, true, "gl_ClipDistance sized 2, index 1", in_range.c_str()},
        {kCore, kVs, false, "gl_ClipDistance sized 2, index 2", past_size.c_str()},
        {kCore, kVs, true, "gl_ClipDistance sized GL_MAX_CLIP_DISTANCES", at_limit.c_str()},
        {kCore, kVs, false, "gl_ClipDistance sized GL_MAX_CLIP_DISTANCES + 1", too_many.c_str()},
        {kCore, kVs, false, "gl_Position redeclared as float", wrong_type.c_str()},
    };
    run_compile_rows(rows, sizeof rows / sizeof rows[0]);
}
