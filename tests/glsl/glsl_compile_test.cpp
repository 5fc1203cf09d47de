// The compile driver: status, info log, version and layout results land in the shader.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <thread>

#include "front_fixture.h"
#include "gl/vorn_gl.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_compile.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir.h"
#include "glsl/ir_print_visitor.h"
#include "util/pool.h"

namespace {

// Stands in for the GL object layer: it allocates a zeroed shader without a pool parent, fills in
// the type, stage and count, and frees it at scope end. One owner can compile several times, which
// the recompile cases use.
struct shader_owner {
    gl_shader *shader;
    explicit shader_owner(GLenum type) {
        shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        shader->type = type;
        shader->stage = _vorn_shader_stage_from_type(type);
        shader->ref_count = 1;
    }
    ~shader_owner() { pool_free(shader); }
    // The source is only lent for the duration of the call. It is caller text, often a literal, so
    // the pointer is cleared afterwards and the shader never keeps memory it does not own.
    void compile(glsl_compiler_context *ctx, const char *text) {
        shader->source = const_cast<char *>(text);
        glsl_compile_shader_source(ctx, shader);
        shader->source = nullptr;
    }
};

TEST(GlslCompile, StatusLogAndVersion) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    shader_owner s(GL_VERTEX_SHADER);
    s.compile(fx.ctx.get(), "#version 330\nvoid main() { }\n");
    EXPECT_TRUE(s.shader->compile_status);
    // A clean compile leaves an empty log and not a null one; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(s.shader->info_log, "");
    // The version is the one the text declares, not the 450 the context offers.
    EXPECT_EQ(s.shader->version, 330u);
    EXPECT_FALSE(s.shader->is_es);

    // A failed recompile replaces the log; the old text does not come back.
    s.compile(fx.ctx.get(), "float a b;\n");
    EXPECT_FALSE(s.shader->compile_status);
    EXPECT_STREQ(s.shader->info_log,
                 "0:1(9): error: syntax error, unexpected NEW_IDENTIFIER, expecting ',' or ';'\n");
    // Without a #version line desktop GLSL falls back to 1.10, and the failed compile still
    // overwrites the 330 of the earlier one.
    EXPECT_EQ(s.shader->version, 110u);
    s.compile(fx.ctx.get(), "#if 1\n");
    EXPECT_FALSE(s.shader->compile_status);
    EXPECT_STREQ(s.shader->info_log, "0:1(1): preprocessor error: Unterminated #if\n\n");

    // With an ES 2 context the same omission gives ES 1.00, so both the version and the ES flag
    // come from the API here.
    front_context es(API_OPENGLES2, 100, 20);
    shader_owner f(GL_FRAGMENT_SHADER);
    f.compile(es.ctx.get(), "precision mediump float;\nvoid main() { }\n");
    EXPECT_TRUE(f.shader->compile_status);
    EXPECT_TRUE(f.shader->is_es);
    EXPECT_EQ(f.shader->version, 100u);
}

// Verdicts of the GLSL and GLSL ES rules: what they accept compiles, what they refuse fails
// with a log naming the fault.
struct verdict_case {
    // Printed with every failed expectation, as the loop has no other way to tell the cases apart.
    const char *name;
    // Passed to the fixture context in this order; the shader text picks its own version within
    // it.
    uint32_t api, glsl_version, version;
    GLenum type;
    const char *text;
    bool compiles;
    const char *log_holds;  // for a failure
    // The runner sets one flag for every case, so a case that needs no extension names the dummy
    // entry instead.
    vorn_extension_flag extension = EXT_dummy_true;  // switched on for the case
};

// Several cases come in pairs that differ in one thing, such as textureQueryLOD with and without
// its extension. Expected log pieces are only the offending word or number, so the rest of a
// message may change freely. In the skipped group the bare "#if" still nests: the first "#endif"
// closes it, "#error" is therefore still inside "#if 0", and the second "#endif" ends the group.
constexpr verdict_case kVerdicts[] = {
    {"a prototype may leave its parameters unnamed", API_OPENGL_COMPAT, 450, 45, GL_VERTEX_SHADER,
     "#version 330\nfloat f(float, vec2);\nfloat f(float x, vec2 y) { return x + y.x; }\n"
     "void main() { gl_Position = vec4(f(1.0, vec2(2.0))); }\n",
     true, nullptr},
    {"a definition may leave a parameter unnamed", API_OPENGL_COMPAT, 450, 45, GL_VERTEX_SHADER,
     "#version 330\nfloat f(float) { return 1.0; }\nvoid main() { gl_Position = vec4(f(1.0)); }\n", true,
     nullptr},
    {"an empty translation unit", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER, "", true, nullptr},
    {"only comments and preprocessor lines", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 330\n// nothing here\n/* nor here */\n#define X 1\n#ifdef X\n#endif\n", true, nullptr},
    {"textureQueryLOD with GL_ARB_texture_query_lod", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 330\n#extension GL_ARB_texture_query_lod : enable\nuniform sampler2D s;\nout vec4 c;\n"
     "void main() { c = vec4(textureQueryLOD(s, vec2(0.5)), 0.0, 1.0); }\n",
     true, nullptr, EXT_ARB_texture_query_lod},
    {"textureQueryLOD without the extension", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 330\nuniform sampler2D s;\nout vec4 c;\n"
     "void main() { c = vec4(textureQueryLOD(s, vec2(0.5)), 0.0, 1.0); }\n",
     false, "textureQueryLOD"},
    {"an ES 1.00 vertex shader has default precisions for float, int and samplers", API_OPENGLES2, 100, 20,
     GL_VERTEX_SHADER,
     "#version 100\nattribute vec4 p;\nuniform sampler2D s;\nvarying float v;\n"
     "void main() { int i = 1; v = texture2DLod(s, p.xy, 0.0).x + float(i); gl_Position = p; }\n",
     true, nullptr},
    {"an ES 1.00 fragment shader has no default float precision", API_OPENGLES2, 100, 20, GL_FRAGMENT_SHADER,
     "#version 100\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n", false, "precision"},
    {"an ES 1.00 fragment shader has no default precision for float arrays either", API_OPENGLES2, 100, 20,
     GL_FRAGMENT_SHADER, "#version 100\nuniform float[2] u;\nvoid main() { gl_FragColor = vec4(u[0]); }\n", false,
     "precision"},
    {"an ES 1.00 fragment shader has a default int precision", API_OPENGLES2, 100, 20, GL_FRAGMENT_SHADER,
     "#version 100\nuniform int i;\nvoid main() { if (i > 1) discard; }\n", true, nullptr},
    {"directives in a skipped group are not parsed", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 330\n#if 0\n#foo bar\n#if\n#line abc\n#version zzz\n#elif garbage(\n#else junk\n#endif\n"
     "#error skipped\n#endif\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n",
     true, nullptr},
    {"#line beyond the line range", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 330\n#line 4294967295\nvoid main() { }\n", false, "4294967295"},
    {"#version beyond the number range", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 100000000000\nvoid main() { }\n", false, "100000000000"},
    {"a local array too large to allocate", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 330\nuniform int i;\nout vec4 c;\n"
     "void main() { float a[2000000000]; a[i] = 1.0; c = vec4(a[i + 1]); }\n",
     false, "too large"},
    {"a global array at the register limit", API_OPENGL_COMPAT, 450, 45, GL_FRAGMENT_SHADER,
     "#version 330\nuniform int i;\nout vec4 c;\nvec4 a[32767];\nvoid main() { a[i] = vec4(1.0); c = a[i]; }\n", true,
     nullptr},
};

TEST(GlslCompile, Verdicts) {
    for (const verdict_case &v : kVerdicts) {
        // A new context per case keeps an extension switched on for one from leaking into the
        // next.
        front_context fx(v.api, v.glsl_version, v.version);
        // Has to precede the compile, which is where the text's #extension line and built-in calls
        // are checked.
        fx.flags()[v.extension] = 1;
        shader_owner s(v.type);
        s.compile(fx.ctx.get(), v.text);
        // The status is an integer, so it is reduced to a bool before it is compared with the
        // expected verdict.
        EXPECT_EQ(s.shader->compile_status != 0, v.compiles) << v.name << "\n" << s.shader->info_log;
        if (!v.compiles && v.log_holds != nullptr) {
            EXPECT_NE(strstr(s.shader->info_log, v.log_holds), nullptr) << v.name << "\n" << s.shader->info_log;
        }
    }
}

TEST(GlslCompile, LayoutResults) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    shader_owner g(GL_GEOMETRY_SHADER);
    g.compile(fx.ctx.get(),
              "#version 450\nlayout(triangles, invocations = 2) in;\n"
              "layout(triangle_strip, max_vertices = 6) out;\nvoid main() { }\n");
    // Stops here with the log on failure, since the layout values below mean nothing for a shader
    // that did not compile.
    ASSERT_TRUE(g.shader->compile_status) << g.shader->info_log;
    EXPECT_EQ(g.shader->layout.gs_output_type, static_cast<uint32_t>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(g.shader->layout.gs_vertices_out, 6u);
    // Comes from the "in" layout line, whereas the vertex limit of 6 comes from the "out" line, so
    // both qualifiers have to reach the shader.
    EXPECT_EQ(g.shader->layout.gs_invocations, 2u);
    // The input primitive is recorded when the layout node is converted.
    EXPECT_EQ(g.shader->layout.gs_input_type, static_cast<uint32_t>(GL_TRIANGLES));
}

TEST(GlslCompile, ReleaseAtExitLeavesCompilesWorking) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    shader_owner s(GL_FRAGMENT_SHADER);
    // The text uses an array type and calls cos, so compiling it again after the release has to
    // obtain both afresh.
    s.compile(fx.ctx.get(), "#version 450\nuniform float a[3];\nout vec4 color;\nvoid main() { color = vec4(cos(a[1])); }\n");
    ASSERT_TRUE(s.shader->compile_status) << s.shader->info_log;
    // Shows there is something to release; otherwise the null check after it would prove nothing.
    ASSERT_NE(glsl_builtin_shader(), nullptr);
    glsl_release_compiler_globals();
    EXPECT_EQ(glsl_builtin_shader(), nullptr);
    // Reuses the same shader object, so results from before the release are replaced after it.
    s.compile(fx.ctx.get(), "#version 450\nuniform float a[3];\nout vec4 color;\nvoid main() { color = vec4(cos(a[1])); }\n");
    EXPECT_TRUE(s.shader->compile_status) << s.shader->info_log;
    EXPECT_NE(glsl_builtin_shader(), nullptr);
}

// Returns the first call among the top-level statements of the function bodies, in list order, or
// null. A call nested in an if or a loop is not found, so test shaders keep theirs directly in
// main.
ir_call *first_call(exec_node_list *ir) {
    for (ir_instruction *i : exec_list_range<ir_instruction>(*ir))
        if (ir_function *f = i->as_function())
            for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures))
                for (ir_instruction *b : exec_list_range<ir_instruction>(sig->body))
                    if (ir_call *c = b->as_call()) return c;
    return nullptr;
}

// A compiled shader holds the built-in shader its calls point into: a release leaves that in
// place (AddressSanitizer reports any use after free), the next compile builds and resolves
// against a new one, and a recompile or the shader's end drops the reference.
TEST(GlslCompile, ShadersKeepTheBuiltInShaderTheyWereCompiledAgainst) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    const char *const calls_sin = "#version 130\nuniform float x;\nvoid main() { gl_Position = vec4(sin(x)); }\n";
    shader_owner a(GL_VERTEX_SHADER);
    a.compile(fx.ctx.get(), calls_sin);
    ASSERT_TRUE(a.shader->compile_status) << a.shader->info_log;
    ASSERT_NE(a.shader->builtin_reference, nullptr);
    // A bare pointer that holds no reference: it stays readable after the release below only
    // because shader a still has its own.
    glsl_builtin_shader_data *before = a.shader->builtin_reference->shader;
    EXPECT_EQ(before, glsl_builtin_shader());
    ir_call *call = first_call(a.shader->ir);
    ASSERT_NE(call, nullptr);

    glsl_builtin_functions_release();
    EXPECT_EQ(glsl_builtin_shader(), nullptr);
    // Two references, the builder's and a's, have gone down to a's alone.
    EXPECT_EQ(before->references, 1);
    // Reads through the callee into the old built-in shader, so memory freed too early would show
    // up here.
    EXPECT_STREQ(call->callee_name(), "sin");
    EXPECT_FALSE(call->callee->body.is_empty());

    shader_owner b(GL_VERTEX_SHADER);
    b.compile(fx.ctx.get(), calls_sin);
    ASSERT_TRUE(b.shader->compile_status) << b.shader->info_log;
    glsl_builtin_shader_data *after = glsl_builtin_shader();
    ASSERT_NE(after, nullptr);
    // Different addresses do prove a new object, because the old one is still alive and its memory
    // cannot have been reused.
    EXPECT_NE(after, before);
    ASSERT_NE(b.shader->builtin_reference, nullptr);
    EXPECT_EQ(b.shader->builtin_reference->shader, after);
    ir_call *again = first_call(b.shader->ir);
    ASSERT_NE(again, nullptr);
    // The two calls resolve to separate signature objects that match in parameter and return
    // types. Comparing return types by pointer works because the type objects are shared by both
    // built-in shaders.
    EXPECT_NE(again->callee, call->callee);
    EXPECT_TRUE(ir_param_lists_equal_types(&again->callee->parameters, &call->callee->parameters));
    EXPECT_EQ(again->callee->return_type, call->callee->return_type);

    // Recompiling without built-in calls drops the last reference to the old shader (the leak
    // checker reports it when it stays); a failing compile keeps none either.
    a.compile(fx.ctx.get(), "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n");
    // The recompile above gave up a's reference, so "before" and "call" dangle from here on and
    // must not be read again.
    EXPECT_EQ(a.shader->builtin_reference, nullptr);
    // The text contains a sin call but fails on the undeclared q, so a reference taken for the
    // call has to be given back.
    a.compile(fx.ctx.get(), "#version 130\nvoid main() { gl_Position = vec4(sin(1)) + q; }\n");
    EXPECT_FALSE(a.shader->compile_status);
    EXPECT_EQ(a.shader->builtin_reference, nullptr);
    // A reference left behind by a's failed compile would make this 3.
    EXPECT_EQ(after->references, 2);  // the builder's and b's
}

// Two compiles at once after a release build one built-in shader and resolve into it.
TEST(GlslCompile, TwoThreadsCompilingAtOnceShareOneBuiltInShader) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Without this an earlier test's built-in shader could be found ready, and the threads would
    // not compete to build it.
    glsl_builtin_functions_release();
    // Each thread writes to its own shader; the context and the built-in shader are what they
    // share.
    shader_owner a(GL_FRAGMENT_SHADER), b(GL_FRAGMENT_SHADER);
    const char *const text = "#version 130\nuniform vec2 v;\nvoid main() { gl_FragColor = vec4(cos(v), dot(v, v), 1.0); }\n";
    std::thread one([&] { a.compile(fx.ctx.get(), text); });
    std::thread two([&] { b.compile(fx.ctx.get(), text); });
    // Both joins come before any assertion: a failed ASSERT returns from the test, and destroying
    // a thread that is still joinable terminates the process. Joining also makes the threads'
    // writes visible to the checks.
    one.join();
    two.join();
    ASSERT_TRUE(a.shader->compile_status && b.shader->compile_status);
    ASSERT_NE(a.shader->builtin_reference, nullptr);
    ASSERT_NE(b.shader->builtin_reference, nullptr);
    EXPECT_EQ(a.shader->builtin_reference->shader, b.shader->builtin_reference->shader);
    EXPECT_EQ(a.shader->builtin_reference->shader, glsl_builtin_shader());
    // Pointer equality shows that both calls lead to the very same signature, not to two equal
    // copies.
    EXPECT_EQ(first_call(a.shader->ir)->callee, first_call(b.shader->ir)->callee);
}

}  // namespace

namespace {

// The temporary-naming switch is process-wide and never cleared, so its cases run in a child
// process: a compile for a context without the flag leaves temporaries unnamed, one for a
// context that asks for readable names switches them on, and the IR then shows them (the
// call's result temporary is "f_retval" instead of "compiler_temp").
int temporary_names_follow_the_context() {
    // The inout parameter and the returned value make the call to f go through temporaries, which
    // gives the dump something to name.
    const char *text =
        "#version 130\nuniform float u;\nfloat f(inout float x) { x += 1.0; return x; }\n"
        "void main() { float y = u; gl_Position = vec4(f(y)); }\n";
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    shader_owner plain(GL_VERTEX_SHADER);
    plain.compile(fx.ctx.get(), text);
    // The unnamed case has to run first, because once the switch is on it stays on for the
    // process. Each return code marks the step that failed.
    if (!plain.shader->compile_status || ir_temporaries_keep_names.load() != 0) return 1;
    // Changed on the live context: the next compile picks it up, with no new context needed.
    fx.ctx->limits.compile_state_flag = 1;
    shader_owner named(GL_VERTEX_SHADER);
    named.compile(fx.ctx.get(), text);
    if (!named.shader->compile_status || ir_temporaries_keep_names.load() != 1) return 2;
    char *dump = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&dump, &size);
    ir_print_with_types(f, named.shader->ir, nullptr);
    // Closing the stream flushes it and makes the buffer pointer and size valid, so the search
    // must come after. The buffer then belongs to the caller, who frees it.
    fclose(f);
    const bool has_named = strstr(dump, "f_retval") != nullptr;
    free(dump);
    return has_named ? 0 : 3;
}

}  // namespace

// The child's exit status carries the function's result, so 0 passes and 1 to 3 name the failing
// step. The switch flips only in the child, leaving the other tests with unnamed temporaries.
// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the child starts
// before the two-thread test has run.
TEST(GlslCompileDeathTest, TemporaryNamesFollowTheContext) {
    EXPECT_EXIT(exit(temporary_names_follow_the_context()), ::testing::ExitedWithCode(0), "");
}
