// The link driver, intrastage linking, calls, recursion, agreement and stage checks: shader
// combinations and the exact message each gives.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "glsl/linker/linker.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_compile.h"
#include "glsl/ir_visitor.h"
#include "link_fixture.h"
#include "util/pool.h"

namespace {

// Both minimal shaders write their stage's built-in output. For the vertex stage this matters,
// because a 1.30 vertex shader that leaves gl_Position unwritten fails to link with an error of
// its own.
const char *const vs_min = "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n";
const char *const fs_min = "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n";

struct source {
    GLenum type;
    const char *text;
};

// A program that fails with exactly this log on a desktop context.
struct logged_case {
    // Used only as the trace label that identifies the row when an expectation fails.
    const char *what;
    std::vector<source> sources;
    const char *log;
};

// Every row gets a fresh fixture, so neither shaders nor log text carry over to the next. The
// whole log is compared, so an extra warning or a second error fails the row too;
// FailingCombinationsGiveTheirMessage only searches for its message.
void expect_logs(const logged_case *rows, size_t count) {
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(rows[i].what);
        link_fixture lf;
        for (const source &s : rows[i].sources) lf.attach(s.type, s.text);
        EXPECT_FALSE(lf.link());
        EXPECT_EQ(lf.log(), rows[i].log);
    }
}

// The 4.00 shaders fill the stages a row needs but does not test. The evaluation shader declares
// nothing but its primitive mode, so spacing, vertex order and point mode are left to the link's
// defaults.
const char *const vs400 = "#version 400\nvoid main() { gl_Position = vec4(0.0); }\n";
const char *const tes400 = "#version 400\nlayout(triangles) in;\nout float t;\nvoid main() { t = 1.0; }\n";

struct failing_case {
    const char *what;
    // The context's API and its highest GLSL version, which may be above the version a shader
    // declares: most rows pair a 450 context with 130 shaders.
    uint32_t api, glsl;
    std::vector<source> sources;
    const char *message;  // the line after "error: "
};

TEST(LinkDriver, FailingCombinationsGiveTheirMessage) {
    // Each row breaks one rule and keeps the rest valid, so that its message is the one reported.
    // In the location row, 16 attributes give the locations 0 to 15, so 16 is the first one out of
    // range. The empty program is tested on ES because a desktop link accepts it.
    const failing_case cases[] = {
        {"vertex with compute",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, vs_min},
          {GL_COMPUTE_SHADER, "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { }\n"}},
         "Compute shaders may not be linked with any other type of shader\n"},
        {"ES versions 100 and 300",
         API_OPENGLES2,
         300,
         {{GL_VERTEX_SHADER, "void main() { gl_Position = vec4(0.0); }\n"},
          {GL_FRAGMENT_SHADER,
           "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"}},
         "all shaders must use same shading language version\n"},
        {"two bodies of f(float)",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, vs_min},
          {GL_FRAGMENT_SHADER,
           "#version 130\nfloat f(float x) { return x; }\nvoid main() { gl_FragColor = vec4(f(1.0)); }\n"},
          {GL_FRAGMENT_SHADER, "#version 130\nfloat f(float x) { return 2.0 * x; }\n"}},
         "function `f' is multiply defined\n"},
        {"a stage without main",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, "#version 130\nfloat f(float x) { return x; }\n"}},
         "vertex shader lacks `main'\n"},
        {"a called function defined nowhere",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, "#version 130\nvoid g();\nvoid main() { g(); gl_Position = vec4(0.0); }\n"}},
         "unresolved reference to function `g'\n"},
        {"vec3 output read as vec4",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, "#version 130\nout vec3 v;\nvoid main() { v = vec3(1.0); gl_Position = vec4(0.0); }\n"},
          {GL_FRAGMENT_SHADER, "#version 130\nin vec4 v;\nvoid main() { gl_FragColor = v; }\n"}},
         "vertex shader output `v' declared as type `vec3', but fragment shader input declared as type `vec4'\n"},
        {"interpolation mismatch",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, "#version 130\nflat out float v;\nvoid main() { v = 1.0; gl_Position = vec4(0.0); }\n"},
          {GL_FRAGMENT_SHADER, "#version 130\nsmooth in float v;\nvoid main() { gl_FragColor = vec4(v); }\n"}},
         "vertex shader output `v' specifies flat interpolation qualifier, but fragment shader input specifies smooth "
         "interpolation qualifier\n"},
        {"1.30 vertex shader without gl_Position",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, "#version 130\nvoid main() { }\n"}},
         "vertex shader does not write to `gl_Position'. \n"},
        {"empty ES 2 program", API_OPENGLES2, 300, {}, "program lacks a vertex shader\n"},
        {"ES program without a fragment shader",
         API_OPENGLES2,
         300,
         {{GL_VERTEX_SHADER, "void main() { gl_Position = vec4(0.0); }\n"}},
         "program lacks a fragment shader\n"},
        {"location 16 with 16 attributes",
         API_OPENGL_COMPAT,
         450,
         {{GL_VERTEX_SHADER, "#version 330\nlayout(location = 16) in vec4 a;\nvoid main() { gl_Position = a; }\n"}},
         "invalid explicit location 16 specified for `a'\n"},
        {"transform feedback without a vertex stage",
         API_OPENGL_COMPAT,
         450,
         {{GL_FRAGMENT_SHADER, fs_min}},
         "Transform feedback varyings specified, but no vertex or geometry shader is present.\n"},
    };
    for (const failing_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument follows the API: 30 goes with the ES rows and 45 with the desktop
        // rows.
        link_fixture lf(c.api, c.glsl, c.api == API_OPENGLES2 ? 30 : 45);
        for (const source &s : c.sources) lf.attach(s.type, s.text);
        // The label doubles as a switch here. Rewording the "transform feedback" row would leave
        // the varying unset, and its expected message would no longer appear. The varyings must be
        // set before the link that checks them.
        if (strstr(c.what, "transform feedback")) lf.set_xfb({"v"});
        EXPECT_FALSE(lf.link());
        // A substring search, so other messages may surround the expected one. The "error: "
        // prefix still makes sure it was raised as an error and not as a warning.
        EXPECT_NE(lf.log().find(std::string("error: ") + c.message), std::string::npos) << lf.log();
    }
}

// Neither shader holds the whole cycle: the first has the body of f, the second the body of g. It
// closes only once the link resolves calls across both, as f to g to f. main calls into the cycle
// but is not part of it, so the log must not name it.
TEST(LinkDriver, MutualRecursionAcrossShadersNamesBothFunctions) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 130\nvoid g();\nvoid f() { g(); }\nvoid main() { f(); gl_Position = vec4(0.0); }\n");
    lf.attach(GL_VERTEX_SHADER, "#version 130\nvoid f();\nvoid g() { f(); }\nvoid h() { }\n");
    EXPECT_FALSE(lf.link());
    const std::string log = lf.log();
    EXPECT_NE(log.find("error: function `void f()' has static recursion.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("error: function `void g()' has static recursion.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("main"), std::string::npos) << log;
}

// The shader is built by hand and passed straight to the compiler, with no link. f(float) calls
// itself because its argument is a float, while the overload f(int) calls nothing. Exactly one
// message is expected, and it must show the signature, not just the name.
TEST(LinkDriver, CompilerReportsRecursionWithinOneShader) {
    link_fixture lf;
    gl_shader *s = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
    s->type = GL_VERTEX_SHADER;
    s->source = const_cast<char *>(
        "#version 130\nfloat f(float x) { return f(x); }\nfloat f(int x) { return 1.0; }\n"
        "void main() { gl_Position = vec4(f(1.0)); }\n");
    glsl_compile_shader_source(lf.ctx(), s);
    // The source is a string literal lent for the compile only, so the pointer is dropped before
    // the shader is freed.
    s->source = nullptr;
    EXPECT_FALSE(s->compile_status);
    EXPECT_STREQ(s->info_log, "0:0(0): error: function `float f(float)' has static recursion\n");
    pool_free(s);
}

// An unwritten gl_Position is only a warning for these ES shaders, whereas the 1.30 desktop shader
// in the failing table gets an error. The log is compared exactly, including the message's spacing
// and its missing blank after the full stop.
TEST(LinkDriver, WarningsKeepTheStatus) {
    link_fixture lf(API_OPENGLES2, 300, 30);
    lf.attach(GL_VERTEX_SHADER, "void main() { }\n");
    lf.attach(GL_FRAGMENT_SHADER, "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_TRUE(lf.link()) << lf.log();
    EXPECT_EQ(lf.log(), "warning: vertex shader does not write to `gl_Position'.It's value is undefined. \n");
}

// With k = 2.0 the call f(k) gives 2.0 * 2.0 + sin(2.0), about 4.909. That value can only come out
// if the initialiser, the body of f and the body of sin all reached the linked stage. Had the
// initialiser run after the assignment, k would not yet be 2.0 there.
TEST(LinkDriver, CodeOfOtherShadersRunsInMainAndCalleesAreCopied) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER,
              "#version 130\nfloat f(float x);\nfloat k;\nvoid main() { gl_Position = vec4(f(k)); }\n");
    lf.attach(GL_VERTEX_SHADER, "#version 130\nfloat k = 2.0;\nfloat f(float x) { return x * k + sin(x); }\n");
    ASSERT_TRUE(lf.link()) << lf.log();
    gl_shader *vs = lf.linked(0);
    ASSERT_NE(vs, nullptr);
    // k's initialiser from the second shader runs first in main, and f with its built-in sin
    // were copied in: the optimiser folds the whole value.
    ir_function_signature *main_sig = glsl_find_main_signature(nullptr);
    // Null input gives a null result. The signature is not used further on; the loop below finds
    // main's code by going through every function of the linked stage.
    EXPECT_EQ(main_sig, nullptr);
    // Keeps the last assignment found at the top level of a function body. Assignments nested in
    // an if or a loop are not looked at, so this relies on the optimised main ending in a plain
    // write.
    ir_assignment *last = nullptr;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*vs->ir))
        if (ir_function *f = ir->as_function())
            for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures))
                for (ir_instruction *b : exec_list_range<ir_instruction>(sig->body))
                    if (b->as_assignment()) last = b->as_assignment();
    ASSERT_NE(last, nullptr);
    ir_constant *k = last->rhs->as_constant();
    // The value is read only if the right side was folded to a constant; otherwise the test ends
    // here. All four components of vec4(f(k)) are equal, so checking the first is enough.
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->value.f[0], 4.0f + sinf(2.0f));
}

// A link after a release copies the bodies from the built-in shader the shaders were
// compiled against, which they keep; the link builds no new one.
TEST(LinkDriver, LinkAfterReleaseUsesTheShadersBuiltInShader) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER, "#version 130\nuniform float x;\nvoid main() { gl_Position = vec4(sin(x)); }\n");
    lf.attach(GL_FRAGMENT_SHADER, fs_min);
    // The order matters: both shaders are attached first, so sin(x) is already resolved against
    // the built-in shader when it is released. Releasing earlier would not exercise the link's use
    // of the old one.
    glsl_builtin_functions_release();
    ASSERT_TRUE(lf.link()) << lf.log();
    // Still null after the link, which shows that the link did not create a new built-in shader to
    // find the body of sin.
    EXPECT_EQ(glsl_builtin_shader(), nullptr);
    gl_shader *vs = lf.linked(0);
    ASSERT_NE(vs, nullptr);
    // The body of sin came along (inlined into main by the link's passes).
    struct finds_sin : ir_hierarchical_visitor {
        bool found = false;
        ir_visitor_status enter_expression(ir_expression *e) override {
            // x is a uniform, so sin(x) cannot be folded and the operation has to survive in the
            // linked code. The flag is sticky: once a sine has been seen, later expressions cannot
            // clear it.
            found = found || e->operation == ir_op_sin;
            return walk_continue;
        }
    } v;
    v.run(vs->ir);
    EXPECT_TRUE(v.found);
}

// Two rules for a uniform declared more than once: its initialisers must agree between shaders of
// one stage, and its type must agree between stages.
TEST(LinkDriver, DifferingUniformInitializersAndOneDeclaredType) {
    link_fixture lf;
    gl_shader *a = lf.attach(GL_VERTEX_SHADER, "#version 130\nuniform vec4 c;\nvoid main() { gl_Position = c; }\n");
    gl_shader *b = lf.attach(GL_VERTEX_SHADER, "#version 130\nuniform vec4 c;\nvoid helper() { }\n");
    // Uniform initialisers are built by hand: the front end does not convert them yet.
    link_fixture::find(a, "c")->constant_init = ir_constant::from_float(a->ir, 1.0f, 4);
    // The two constants have the same type, four floats, and differ only in value (1.0 against
    // 2.0), so the types agree and only the initialiser check can fail. Each constant is allocated
    // from its own shader's instruction list.
    link_fixture::find(b, "c")->constant_init = ir_constant::from_float(b->ir, 2.0f, 4);
    EXPECT_FALSE(lf.link());
    EXPECT_EQ(lf.log(), "error: initializers for uniform `c' have differing values\n");

    link_fixture types;
    types.attach(GL_VERTEX_SHADER, "#version 130\nuniform vec4 c;\nvoid main() { gl_Position = c; }\n");
    types.attach(GL_FRAGMENT_SHADER, "#version 130\nuniform vec3 c;\nvoid main() { gl_FragColor = c.xyzx; }\n");
    EXPECT_FALSE(types.link());
    // The fragment shader's vec3 is named first and the vertex shader's vec4 second, although the
    // vertex shader was attached first.
    EXPECT_EQ(types.log(), "error: uniform `c' declared as type `vec3' and type `vec4'\n");
}

TEST(LinkDriver, SuccessfulLinkRecordsVersionAndStages) {
    link_fixture lf;
    lf.attach(GL_VERTEX_SHADER, "#version 110\nvoid main() { gl_Position = vec4(0.0); }\n");
    lf.attach(GL_FRAGMENT_SHADER, fs_min);
    ASSERT_TRUE(lf.link()) << lf.log();
    // Desktop shaders of different versions may be mixed, and the program records the highest: 110
    // and 130 give 130. The ES row with versions 100 and 300 is refused instead.
    EXPECT_EQ(lf.prog->language_version, 130u);
    // Stages are looked up by index: 0 is the vertex stage and 4 the fragment stage, the same
    // numbers that index limits.program in the limits test.
    EXPECT_NE(lf.linked(0), nullptr);
    EXPECT_NE(lf.linked(4), nullptr);
    EXPECT_EQ(lf.linked(4)->symbols, nullptr);  // freed at the end of the link

    link_fixture empty;
    // With nothing attached there is no version to record, so it stays 0. The link still succeeds
    // on the desktop, while the empty ES 2 program in the failing table is refused.
    EXPECT_TRUE(empty.link());
    EXPECT_EQ(empty.prog->language_version, 0u);

    // A shader whose compile failed makes the link fail, not walk a missing list.
    link_fixture failed;
    gl_shader *s = failed.attach(GL_VERTEX_SHADER, vs_min);
    // The source itself is valid. Clearing the status after attaching imitates a failed compile,
    // so the link has to decide from the status alone.
    s->compile_status = 0;
    EXPECT_FALSE(failed.link());
    EXPECT_EQ(failed.log(), "error: linking with uncompiled shader\n");
}

// The parser returns the subscript and sets the position to that of the opening bracket:
// "lights[12]" gives 12 and 6. An empty pair of brackets counts as 0. A leading zero as in
// "a[02]", a sign, a missing name before the bracket or a missing opening bracket all give
// LINK_NO_SUBSCRIPT.
TEST(LinkSubscript, TrailingSubscripts) {
    struct row {
        const char *name;
        uint32_t value;
        uint32_t position;
    };
    constexpr uint32_t none = LINK_NO_SUBSCRIPT;
    const row rows[] = {{"a[2]", 2, 1},   {"a[]", 0, 1},  {"a[0]", 0, 1},   {"lights[12]", 12, 6}, {"a[02]", none, 0},
                        {"[3]", none, 0}, {"a", none, 0}, {"a]2", none, 0}, {"a[-1]", none, 0}};
    for (const row &r : rows) {
        uint32_t at = 0;
        EXPECT_EQ(link_parse_subscript_suffix(r.name, &at, static_cast<uint32_t>(strlen(r.name))), r.value) << r.name;
        // The position has a meaning only when a subscript was found, so refused names are checked
        // by their return value alone.
        if (r.value != LINK_NO_SUBSCRIPT) {
            EXPECT_EQ(at, r.position) << r.name;
        }
    }
}

// The conflicting rows spread a layout over two shaders of one stage, each valid alone, so the
// clash shows only when the link merges them. One of the two has no main, since a second body of
// main would be an error of its own.
TEST(LinkLayouts, StageLayoutConflictsAndDefaults) {
    const logged_case rows[] = {
        {"tessellation vertex counts 3 and 4",
         {{GL_VERTEX_SHADER, vs400},
          {GL_TESS_CONTROL_SHADER, "#version 400\nlayout(vertices = 3) out;\nvoid main() { }\n"},
          {GL_TESS_CONTROL_SHADER, "#version 400\nlayout(vertices = 4) out;\nvoid f() { }\n"},
          {GL_TESS_EVALUATION_SHADER, tes400}},
         "error: tessellation control shader defined with conflicting output vertex count (3 and 4)\n"},
        {"geometry without max_vertices",
         {{GL_VERTEX_SHADER, "#version 150\nvoid main() { gl_Position = vec4(0.0); }\n"},
          {GL_GEOMETRY_SHADER, "#version 150\nlayout(triangles) in;\nlayout(triangle_strip) out;\nvoid main() { }\n"}},
         "error: geometry shader didn't declare max_vertices\n"},
        {"compute local sizes",
         {{GL_COMPUTE_SHADER, "#version 430\nlayout(local_size_x = 2) in;\nvoid main() { }\n"},
          {GL_COMPUTE_SHADER, "#version 430\nlayout(local_size_x = 4) in;\nvoid f() { }\n"}},
         "error: compute shader defined with conflicting local sizes\n"},
    };
    expect_logs(rows, sizeof rows / sizeof rows[0]);

    link_fixture gs;
    gs.attach(GL_VERTEX_SHADER, "#version 150\nvoid main() { gl_Position = vec4(0.0); }\n");
    gs.attach(
        GL_GEOMETRY_SHADER,
        "#version 150\nlayout(triangles_adjacency) in;\nlayout(points, max_vertices = 2) out;\nvoid main() { }\n");
    ASSERT_TRUE(gs.link()) << gs.log();
    // triangles_adjacency passes six vertices per primitive: three corners and three adjacent
    // ones. The output count 2 is the declared max_vertices. The shader states no invocation
    // count, so the link fills in 1.
    EXPECT_EQ(gs.prog->stage_results.gs_vertices_in, 6u);
    EXPECT_EQ(gs.prog->stage_results.gs_vertices_out, 2u);
    EXPECT_EQ(gs.prog->stage_results.gs_invocations, 1u);

    link_fixture te;
    te.attach(GL_VERTEX_SHADER, vs400);
    te.attach(GL_TESS_EVALUATION_SHADER, tes400);
    ASSERT_TRUE(te.link()) << te.log();
    // tes400 declares only triangles, so these are the link's defaults: equal spacing,
    // counter-clockwise order and no point mode. The program also shows that an evaluation shader
    // links without a control shader.
    EXPECT_EQ(te.prog->stage_results.tes_spacing, static_cast<GLenum>(GL_EQUAL));
    EXPECT_EQ(te.prog->stage_results.tes_vertex_order, static_cast<GLenum>(GL_CCW));
    EXPECT_FALSE(te.prog->stage_results.tes_point_mode);
}

// Two stages go over a limit in one link. The vertex uniforms a and b take 8 components where 4
// are allowed, and the skip flag turns that into a warning. The fragment shader uses 2 samplers
// where 1 is allowed, which stays an error and fails the link. The log holds both, the warning
// first.
TEST(LinkLimits, SamplersAndComponentsOverTheStageLimits) {
    link_fixture lf;
    // The limits belong to this fixture's own context and are lowered before any shader is
    // attached, so compile and link see the same values.
    lf.ctx()->limits.program[4].max_texture_image_units = 1;
    lf.ctx()->limits.program[0].max_uniform_components = 4;
    lf.ctx()->limits.glsl_skip_strict_max_uniform_limit_check = 1;
    lf.attach(GL_VERTEX_SHADER,
              "#version 330\nuniform vec4 a;\nuniform vec4 b;\nvoid main() { gl_Position = a + b; }\n");
    lf.attach(GL_FRAGMENT_SHADER,
              "#version 330\nuniform sampler2D s;\nuniform sampler2D t;\nout vec4 c;\n"
              "void main() { c = texture(s, vec2(0.0)) + texture(t, vec2(0.0)); }\n");
    EXPECT_FALSE(lf.link());
    EXPECT_EQ(lf.log(),
              "warning: Too many vertex shader default uniform block components, but the driver will try to optimize "
              "them out; this is non-portable out-of-spec behavior\n"
              "error: Too many fragment shader texture samplers\n");
}

// Each row leaves one rule to break. The row with stream 4 outputs points, so the point-output
// rule is met and only the range 0 to 3 is exceeded. The row with stream 1 is in range but outputs
// a triangle strip. In the first row triangles bring 3 vertices per primitive, against the
// declared array size of 4.
TEST(LinkStageChecks, GeometryBarrierAndStreamRules) {
    const char *const vs = vs400;
    const logged_case rows[] = {
        {"geometry input sized against the primitive",
         {{GL_VERTEX_SHADER, vs},
          // The layout and the array sit in two shaders of the stage: only the link sees both.
          {GL_GEOMETRY_SHADER,
           "#version 400\nlayout(triangles) in;\nlayout(points, max_vertices = 1) out;\nfloat first();\nout float o;\n"
           "void main() { o = first(); EmitVertex(); }\n"},
          {GL_GEOMETRY_SHADER, "#version 400\nin float v[4];\nfloat first() { return v[0]; }\n"}},
         "error: size of array v declared as 4, but number of input vertices is 3\n"},
        {"barrier inside control flow",
         {{GL_VERTEX_SHADER, vs},
          {GL_TESS_CONTROL_SHADER,
           "#version 400\nlayout(vertices = 3) out;\nuniform int k;\nvoid main() { if (k > 0) barrier(); }\n"},
          {GL_TESS_EVALUATION_SHADER, tes400}},
         "error: Builtin barrier() may not be used inside control flow"},
        {"a second stream with strip output",
         {{GL_VERTEX_SHADER, vs},
          {GL_GEOMETRY_SHADER,
           "#version 400\nlayout(points) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
           "out float o;\nvoid main() { o = 0.0; EmitStreamVertex(1); }\n"}},
         "error: EmitStreamVertex(n) and EndStreamPrimitive(n) with n>0 requires point output\n"},
        {"a stream past the limit",
         {{GL_VERTEX_SHADER, vs},
          {GL_GEOMETRY_SHADER,
           "#version 400\nlayout(points) in;\nlayout(points, max_vertices = 3) out;\n"
           "out float o;\nvoid main() { o = 0.0; EmitStreamVertex(4); }\n"}},
         "error: Invalid call EmitStreamVertex(4). Accepted values for the stream parameter are in the range [0, "
         "3].\n"},
    };
    // The barrier message ends without a newline, unlike its neighbours. Since the logs are
    // compared whole, the row's text has to leave it out as well.
    expect_logs(rows, sizeof rows / sizeof rows[0]);
}

}  // namespace

namespace {

// Every shader of the front end's corpus that the compiler converts links on its own as a
// separable program, and its linked code is well-formed.
TEST(LinkDriver, CorpusShadersLinkAlone) {
    const struct {
        const char *file;
        GLenum type;
    } files[] = {{"ok_basic_110.vert", GL_VERTEX_SHADER},      {"ok_blocks_450.vert", GL_VERTEX_SHADER},
                 {"ok_compute_430.comp", GL_COMPUTE_SHADER},   {"ok_control_330.frag", GL_FRAGMENT_SHADER},
                 {"ok_es100.frag", GL_FRAGMENT_SHADER},        {"ok_es300.vert", GL_VERTEX_SHADER},
                 {"ok_geometry_150.geom", GL_GEOMETRY_SHADER}, {"ok_macros_120.frag", GL_FRAGMENT_SHADER},
                 {"ok_tess_400.tesc", GL_TESS_CONTROL_SHADER}, {"ok_tess_400.tese", GL_TESS_EVALUATION_SHADER}};
    // Counted apart, so that a file the compiler does not convert is left out of both totals and
    // does not look like a failed link.
    int converted = 0, linked = 0;
    for (const auto &f : files) {
        SCOPED_TRACE(f.file);
        FILE *in = fopen((std::string(VORN_GLSL_CORPUS_DIR) + "/" + f.file).c_str(), "rb");
        // Stops the whole test when a corpus file cannot be opened; carrying on would pass a null
        // stream to fread.
        ASSERT_NE(in, nullptr);
        std::string text;
        char buf[4096];
        // Reads in blocks of up to 4096 bytes until fread returns 0. The byte count is passed to
        // append, so the buffer needs no terminator.
        for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
        fclose(in);
        const bool es = strstr(f.file, "es") != nullptr;
        link_fixture lf(es ? API_OPENGLES2 : API_OPENGL_COMPAT, es ? 300 : 450, es ? 30 : 45);
        gl_shader *s = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        s->type = f.type;
        s->stage = _vorn_shader_stage_from_type(f.type);
        s->ref_count = 1;
        // Borrowed from the local string, which ends in a null character and outlives the compile.
        // The pointer is cleared straight afterwards, because the string is gone at the end of
        // this iteration while the fixture still lists the shader.
        s->source = text.data();
        glsl_compile_shader_source(lf.ctx(), s);
        s->source = nullptr;
        lf.shaders.push_back(s);
        // The program's attached list is filled by hand with one entry. The array and num_attached
        // must agree, as the count is what tells how many entries the array has.
        lf.prog->attached = static_cast<gl_shader **>(pool_zalloc_array(nullptr, sizeof(gl_shader *), 1));
        lf.prog->attached[0] = s;
        lf.prog->num_attached = 1;
        // Has to be set before the link: each program here holds a single stage, and the flag
        // marks it as one meant to be combined with others later.
        lf.prog->separable = 1;
        // Covers both a failed compile and one that produced no code. Neither is reported as a
        // failure here; the file is just not counted.
        if (!s->compile_status || s->ir->is_empty()) continue;
        converted++;
        if (lf.link())
            linked++;
        else
            ADD_FAILURE() << lf.log();
    }
    // Without this check the test would pass even if nothing converted, since 0 linked equals 0
    // converted.
    EXPECT_GT(converted, 0);
    EXPECT_EQ(linked, converted);
}

}  // namespace
