// Shader and program objects: creation, attach and detach, deletion, source, link, use,
// validation and the object queries.
#include <cstdio>
#include <cstring>
#include <string>

#include "glsl_fixture.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/get_values.h"
#include "vorn/main/glsl_link.h"
#include "vorn/main/hash.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/shared.h"
#include "vorn/main/state_update.h"

namespace {

using ShaderObjectTest = GlslTest;

TEST_F(ShaderObjectTest, CreateShaderRefusesUnsupportedStages) {
    // Without its extension the compute stage is refused with the same error as GL_INT below,
    // which is no shader type at all.
    ctx->extensions.ARB_compute_shader = 0;
    EXPECT_EQ(_vorn_CreateShader(GL_COMPUTE_SHADER), 0u);
    EXPECT_EQ(last_message(), "CreateShader(type)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(_vorn_CreateShader(GL_INT), 0u);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    const GLuint vs = _vorn_CreateShader(GL_VERTEX_SHADER);
    EXPECT_NE(vs, 0u);
    EXPECT_TRUE(_vorn_IsShader(vs));
    // The query asks for the kind of object and not just for a name in use: a shader's name is not
    // a program.
    EXPECT_FALSE(_vorn_IsProgram(vs));
    EXPECT_FALSE(_vorn_IsShader(0));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderObjectTest, ShaderSourceConcatenatesAndChecksItsArguments) {
    const GLuint s = _vorn_CreateShader(GL_FRAGMENT_SHADER);
    const char *parts[] = {"ab", "cd"};
    // The first string is taken by its length of 2, and the negative length of the second means
    // that it runs to its terminator.
    const GLint lengths[] = {2, -1};
    _vorn_ShaderSource(s, 2, parts, lengths);
    EXPECT_STREQ(_vorn_lookup_shader(ctx, s)->source, "abcd");

    // One null string refuses the whole call, so the source set before must still be there; "x" is
    // not stored on its own.
    const char *with_null[] = {"x", nullptr};
    _vorn_ShaderSource(s, 2, with_null, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_STREQ(_vorn_lookup_shader(ctx, s)->source, "abcd");
    _vorn_ShaderSource(s, -1, parts, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_ShaderSource(s, 1, nullptr, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));

    const char *text = "0123456789abc";  // 13 characters
    _vorn_ShaderSource(s, 1, &text, nullptr);
    char buffer[8] = "zzzzzzz";
    GLsizei length = -1;
    // The size of 4 includes the terminator, so three characters fit, and the length written back
    // counts just those three.
    _vorn_GetShaderSource(s, 4, &length, buffer);
    EXPECT_STREQ(buffer, "012");
    EXPECT_EQ(length, 3);
    // With no room even for a terminator, nothing is copied and the length is 0.
    _vorn_GetShaderSource(s, 0, &length, buffer);
    EXPECT_EQ(length, 0);
    GLint n = 0;
    _vorn_GetShaderiv(s, GL_SHADER_SOURCE_LENGTH, &n);
    // Unlike the length returned with the text, this one counts the terminator: 13 + 1 = 14.
    EXPECT_EQ(n, 14);
}

TEST_F(ShaderObjectTest, AttachTwiceOrTwoOfOneTypeOnEsIsRefused) {
    const GLuint p = _vorn_CreateProgram();
    const GLuint a = _vorn_CreateShader(GL_VERTEX_SHADER);
    const GLuint b = _vorn_CreateShader(GL_VERTEX_SHADER);
    _vorn_AttachShader(p, a);
    // Attaching the same shader a second time is an error, even though another shader of the same
    // type is accepted further down.
    _vorn_AttachShader(p, a);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_AttachShader(p, b);  // two vertex shaders are fine on desktop contexts
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_AttachShader(p, 9999);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // A shader's name in the program's place exists but is the wrong kind, which is an invalid
    // operation; the unknown name 9999 above is an invalid value.
    _vorn_AttachShader(a, b);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));

    make(API_OPENGLES2);
    const GLuint q = _vorn_CreateProgram();
    // The first attach on ES is valid. The one after it brings a second vertex shader, and ES
    // takes one shader of each type per program.
    _vorn_AttachShader(q, _vorn_CreateShader(GL_VERTEX_SHADER));
    _vorn_AttachShader(q, _vorn_CreateShader(GL_VERTEX_SHADER));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(ShaderObjectTest, DeletedAttachedShaderLivesUntilDetached) {
    const GLuint p = _vorn_CreateProgram();
    const GLuint s = _vorn_CreateShader(GL_VERTEX_SHADER);
    _vorn_AttachShader(p, s);
    // The attachment still holds a reference, so this only marks the shader for deletion. Its name
    // stays valid and reports the mark until the detach drops the last reference.
    _vorn_DeleteShader(s);
    EXPECT_TRUE(_vorn_IsShader(s));
    GLint status = 0;
    _vorn_GetShaderiv(s, GL_DELETE_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);
    _vorn_DetachShader(p, s);
    EXPECT_FALSE(_vorn_IsShader(s));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));

    const GLuint other = _vorn_CreateShader(GL_FRAGMENT_SHADER);
    // This shader exists but is not attached to p, so the error is an invalid operation, where a
    // name that does not exist gives an invalid value.
    _vorn_DetachShader(p, other);
    EXPECT_EQ(last_message(), "glDetachShader(shader)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_DetachShader(p, 4242);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_DeleteProgram(other);
    EXPECT_EQ(last_message(), "glDeleteProgram");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Deleting an unknown name through this entry point is ignored without an error.
    _vorn_DeleteObjectARB(777);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderObjectTest, NewProgramHasAnEmptyLogAndShaderNone) {
    ctx->version = 32;  // geometry stages need 3.2
    const GLuint p = _vorn_CreateProgram();
    const GLuint s = _vorn_CreateShader(GL_VERTEX_SHADER);
    GLint n = -1;
    _vorn_GetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
    // A new program has an empty log, whose length of 1 is the terminator; a new shader has no log
    // at all and reports 0.
    EXPECT_EQ(n, 1);
    _vorn_GetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
    EXPECT_EQ(n, 0);
    _vorn_GetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &n);
    EXPECT_EQ(n, 0);
    // The vertex count belongs to a linked geometry shader, and this program has not been linked.
    _vorn_GetProgramiv(p, GL_GEOMETRY_VERTICES_OUT, &n);
    EXPECT_EQ(last_message(), "glGetProgramv(linked geometry shader required)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // A refused query must not write its result, so the 7 has to survive.
    GLint bad = 7;
    _vorn_GetProgramiv(p, GL_SHADER_TYPE, &bad);
    EXPECT_EQ(last_message(), "glGetProgramiv(pname=GL_SHADER_TYPE)");
    EXPECT_EQ(bad, 7);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    // The extension's two object queries answer name 0 differently.
    _vorn_GetInfoLogARB(0, 0, nullptr, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_GetObjectParameterivARB(0, GL_OBJECT_TYPE_ARB, &n);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// Without a test's linker in place a link reaches the shading-language linker, which reports
// an unresolved call (programs that link are the end-to-end suite's).
TEST_F(ShaderObjectTest, WithoutATestLinkerLinksReachTheShadingLanguageLinker) {
    // Takes out the linker that the fixture provides, so that the link below goes through the real
    // one.
    _vorn_set_glsl_linker(nullptr);
    // Creates, fills and compiles a shader of the given type and returns its name, without looking
    // at whether it compiled.
    const auto compiled = [](GLenum type, const char *text) {
        const GLuint s = _vorn_CreateShader(type);
        _vorn_ShaderSource(s, 1, &text, nullptr);
        _vorn_CompileShader(s);
        return s;
    };
    const GLuint p = _vorn_CreateProgram();
    // The function f is declared but has no body. That is enough for the shader to compile, and
    // the gap shows up at link time.
    _vorn_AttachShader(p, compiled(GL_VERTEX_SHADER, "void f(); void main() { f(); gl_Position = vec4(0.0); }"));
    _vorn_LinkProgram(p);
    GLint status = -1;
    _vorn_GetProgramiv(p, GL_LINK_STATUS, &status);
    // Starting from -1, GL_FALSE shows that the query wrote its answer. A failed link is reported
    // through this status and the log, not as a GL error, as the last check confirms.
    EXPECT_EQ(status, GL_FALSE);
    ASSERT_NE(program(p)->info_log, nullptr);
    EXPECT_NE(std::strstr(program(p)->info_log, "unresolved reference to function `f'"), nullptr)
        << program(p)->info_log;
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// "log": every compiled shader is written to shader_<name>.<stage>, whether it compiled or not.
TEST_F(ShaderObjectTest, LogFlagWritesOneDumpFilePerCompiledShader) {
    ctx->glsl.own.flags |= GLSL_LOG;
    // Compiles one shader and returns what its dump file holds, or an empty string if no file was
    // written. The file name depends on the shader's name, so it is put together after the shader
    // is made.
    const auto dumped = [this](GLenum type, const char *text, const char *suffix) {
        const GLuint s = _vorn_CreateShader(type);
        _vorn_ShaderSource(s, 1, &text, nullptr);
        _vorn_CompileShader(s);
        const std::string name = "shader_" + std::to_string(s) + "." + suffix;
        std::string contents;
        // The dump lies in the working directory and is removed once read, so that no later check
        // finds a stale file. At most 512 bytes are read, which limits how long a dump this helper
        // can compare.
        if (FILE *f = fopen(name.c_str(), "r")) {
            char buffer[512];
            contents.assign(buffer, fread(buffer, 1, sizeof buffer, f));
            fclose(f);
            remove(name.c_str());
        }
        return contents;
    };
    const std::string ok = dumped(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }", "frag");
    // The source comes first, followed by the status line; a failed compile below adds the log
    // after the status.
    EXPECT_NE(ok.find("void main() { gl_FragColor = vec4(1.0); }\n/* Compile status: ok */\n"), std::string::npos) << ok;
    const std::string bad = dumped(GL_VERTEX_SHADER, "void main() { undeclared = 1.0; }", "vert");
    EXPECT_NE(bad.find("/* Compile status: fail */\n/* Log Info: */\n"), std::string::npos) << bad;
    EXPECT_NE(bad.find("undeclared"), std::string::npos) << bad;
    ctx->glsl.own.flags &= ~GLSL_LOG;
    // With the flag off no file is written, so the helper finds nothing to open and returns an
    // empty string.
    EXPECT_EQ(dumped(GL_FRAGMENT_SHADER, "void main() {}", "frag"), "");
}

TEST_F(ShaderObjectTest, LinkReportsUncompiledShaders) {
    const GLuint p = _vorn_CreateProgram();
    // The shader has neither source nor a compile behind it, and linking refuses it with a log
    // message.
    _vorn_AttachShader(p, _vorn_CreateShader(GL_VERTEX_SHADER));
    _vorn_LinkProgram(p);
    EXPECT_STREQ(program(p)->info_log, "error: linking with uncompiled shader");
    EXPECT_FALSE(program(p)->link_status);
}

TEST_F(ShaderObjectTest, UseProgramNeedsALinkedProgramAndKeepsItAlive) {
    const GLuint unlinked = _vorn_CreateProgram();
    _vorn_UseProgram(unlinked);
    EXPECT_EQ(last_message(), "glUseProgram(program " + std::to_string(unlinked) + " not linked)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));

    const GLuint p = linked_program({});
    _vorn_UseProgram(p);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // While a program is in use, the current pipeline is the context's own record of programs per
    // stage. Using program 0 goes back to the default pipeline, as the last check shows.
    EXPECT_EQ(ctx->pipeline.current, &ctx->glsl.own);
    EXPECT_EQ(_vorn_GetHandleARB(GL_PROGRAM_OBJECT_ARB), p);
    GLint current = 0;
    _vorn_GetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), p);
    GLfloat f = 0;
    // The same binding read as a float, which must give the same name after conversion.
    _vorn_GetFloatv(GL_CURRENT_PROGRAM, &f);
    EXPECT_EQ(f, static_cast<GLfloat>(p));

    _vorn_DeleteProgram(p);
    EXPECT_TRUE(_vorn_IsProgram(p));  // the current-program reference keeps it
    // Drops the reference that kept the deleted program alive, so its name disappears with this
    // call.
    _vorn_UseProgram(0);
    EXPECT_FALSE(_vorn_IsProgram(p));
    EXPECT_EQ(ctx->pipeline.current, ctx->pipeline.default_pipeline);
}

TEST_F(ShaderObjectTest, DrawingWithAProgramThatNoLongerLinksIsRefused) {
    const GLuint p = linked_program({});
    _vorn_UseProgram(p);
    // The program links once and is put in use, and only then is the fixture's linker told to
    // fail. The failed relink leaves it current, so the refusal has to come from the check made at
    // draw time.
    fixture_linker.fail = true;
    _vorn_LinkProgram(p);
    EXPECT_FALSE(_vorn_validate_program_draw_state(ctx, "glDrawArrays"));
    EXPECT_EQ(last_message(), "glDrawArrays(shader not linked)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(ShaderObjectTest, EnabledAssemblyProgramsWithoutCodeRefuseDrawing) {
    // Enabled directly in the context, since the point is an enabled fragment program that has no
    // code to run.
    ctx->program.fragment.enabled = 1;  // its current program is the share group's empty default
    EXPECT_FALSE(_vorn_validate_program_draw_state(ctx, "glBegin"));
    EXPECT_EQ(last_message(), "glBegin(fragment program not valid)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_UseProgram(linked_program({}));  // a fragment program object takes precedence
    EXPECT_TRUE(_vorn_validate_program_draw_state(ctx, "glBegin"));
    // Switched off again so that the rest of the test run on this context does not see the empty
    // program as enabled.
    ctx->program.fragment.enabled = 0;
}

TEST_F(ShaderObjectTest, IntegerColourBuffersNeedAFragmentShader) {
    // This framebuffer lives on the stack, so the context's pointer to it has to be cleared before
    // the test returns.
    gl_frame_buffer fb{};
    fb.color_flags.has_integer_color = true;
    ctx->draw_buffer = &fb;
    EXPECT_FALSE(_vorn_validate_program_draw_state(ctx, "glDrawArrays"));
    EXPECT_EQ(last_message(), "glDrawArrays(integer format but no fragment shader)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // A program with a vertex stage alone is not enough: integer colour output needs a fragment
    // shader, so the error stays the same.
    const GLuint vertex_only = linked_program({}, {GL_VERTEX_SHADER});
    _vorn_UseProgram(vertex_only);
    EXPECT_FALSE(_vorn_validate_program_draw_state(ctx, "glDrawArrays"));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_UseProgram(linked_program({}));
    EXPECT_TRUE(_vorn_validate_program_draw_state(ctx, "glDrawArrays"));
    _vorn_UseProgram(0);
    // Without an integer buffer the restriction is gone, and drawing with no program at all is
    // accepted again.
    fb.color_flags.has_integer_color = false;
    EXPECT_TRUE(_vorn_validate_program_draw_state(ctx, "glDrawArrays"));
    ctx->draw_buffer = nullptr;
}

TEST_F(ShaderObjectTest, ValidateUnlinkedKeepsTheLinkLog) {
    // Set before the program is built, so that its very first link fails and leaves a log.
    fixture_linker.fail = true;
    const GLuint p = linked_program({});
    _vorn_ValidateProgram(p);
    GLint status = 1;
    _vorn_GetProgramiv(p, GL_VALIDATE_STATUS, &status);
    EXPECT_EQ(status, GL_FALSE);
    // Validating an unlinked program sets its status to false but must not replace the log that
    // explains why the link failed.
    EXPECT_STREQ(program(p)->info_log, "error: fixture link failure\n");
}

TEST_F(ShaderObjectTest, ProgramParametersAndBinaries) {
    const GLuint p = linked_program({});
    // The parameter is a flag, so -1 is refused even though it would count as true in a plain test
    // for nonzero.
    _vorn_ProgramParameteri(p, GL_PROGRAM_SEPARABLE, -1);
    EXPECT_EQ(last_message(), "glProgramParameteri(pname=GL_PROGRAM_SEPARABLE, value=-1): value must be 0 or 1.");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_ProgramParameteri(p, GL_PROGRAM_SEPARABLE, 1);
    EXPECT_TRUE(program(p)->separable);
    // Starts at 5 so that the 0 written along with the error can be seen.
    GLsizei length = 5;
    _vorn_GetProgramBinary(p, 16, &length, nullptr, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // The format 0 is not accepted. The program had been linked until now, and the refused load
    // costs it that link, which the next check confirms.
    _vorn_ProgramBinary(p, 0, nullptr, 4);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_FALSE(program(p)->link_status);
}

TEST_F(ShaderObjectTest, LabelsRoundTrip) {
    const GLuint s = _vorn_CreateShader(GL_VERTEX_SHADER);
    const GLuint p = _vorn_CreateProgram();
    GLuint pipe = 0;
    // Creates the pipeline object along with its name, so there is something for a label to attach
    // to without binding it first.
    _vorn_CreateProgramPipelines(1, &pipe);
    const struct {
        GLenum identifier;
        GLuint name;
    } objects[] = {{GL_SHADER, s}, {GL_PROGRAM, p}, {GL_PROGRAM_PIPELINE, pipe}};
    // The three kinds of object share one path here: set a label with the length left to its
    // terminator, then read it back with room to spare.
    for (const auto &o : objects) {
        _vorn_ObjectLabel(o.identifier, o.name, -1, "hello");
        char text[16] = {};
        GLsizei n = 0;
        _vorn_GetObjectLabel(o.identifier, o.name, sizeof text, &n, text);
        EXPECT_STREQ(text, "hello") << o.identifier;
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
    _vorn_ObjectLabel(GL_PROGRAM, s, -1, "x");  // a shader name is no program
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

}  // namespace

namespace {

// Needs no context, as the parser takes just a string. Words are found inside longer text, so
// "xuniformx" switches on uniforms, but a word that is part of a longer flag name does not count
// as itself as well.
TEST(GlslFlags, WordsAreFoundAnywhereInTheValue) {
    const struct {
        const char *value;
        uint32_t flags;
    } cases[] = {{nullptr, 0},
                 {"dump", GLSL_DUMP},
                 {"dump_on_error", GLSL_DUMP_ON_ERROR},  // and not "dump"
                 {"nopt,log", GLSL_NO_OPT | GLSL_LOG},   // "opt" only without "nopt"
                 {"opt", GLSL_OPT},
                 {"xuniformx useprog errors", GLSL_UNIFORMS | GLSL_USE_PROG | GLSL_REPORT_ERRORS},
                 {"nopvert nopfrag", GLSL_NOP_VERT | GLSL_NOP_FRAG}};
    // The fallback text keeps the failure message readable for the row whose value is null.
    for (const auto &c : cases) EXPECT_EQ(_vorn_parse_glsl_flags(c.value), c.flags) << (c.value ? c.value : "null");
}

using ShaderProgramTest = GlslTest;

TEST_F(ShaderProgramTest, CreateShaderProgramKeepsTheCompileLog) {
    // Text that cannot compile, so that the whole path from source to program ends in an error
    // log.
    const char *bad = "#version 110\nthis is not a shader\n";
    // A failed compile still returns a program. It carries the log, is marked separable and has no
    // shader attached, so the caller can read the error from the program alone.
    const GLuint p = _vorn_CreateShaderProgramv(GL_VERTEX_SHADER, 1, &bad);
    ASSERT_NE(p, 0u);
    EXPECT_FALSE(program(p)->link_status);
    EXPECT_TRUE(program(p)->separable);
    EXPECT_NE(std::strstr(program(p)->info_log, "error"), nullptr);
    EXPECT_EQ(program(p)->num_attached, 0u);
    _vorn_CreateShaderProgramv(GL_VERTEX_SHADER, -1, &bad);
    EXPECT_EQ(last_message(), "glCreateShaderProgram (count < 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(ShaderProgramTest, SubroutineSelectionChecksEveryStoredIndex) {
    // Subroutines belong to desktop GL 4.0, so the context is raised to that version before the
    // program is made.
    ctx->api = API_OPENGL_CORE;
    ctx->version = 40;
    // u0 takes one location and u1, an array of two, takes two more, which makes the three
    // subroutine locations used below.
    const GLuint p = linked_program({{"u0", &glsl_type_float}, {"u1", &glsl_type_int, 2}}, {GL_VERTEX_SHADER});
    gl_glsl_program *prog = program(p);
    gl_uniform_storage_entry *u0 = uniform(p, "u0"), *u1 = uniform(p, "u1");
    // Two subroutine types (stood in by float and int); function 0 takes the first, 1 the second.
    static const glsl_type_desc *type0[] = {&glsl_type_float};
    static const glsl_type_desc *type1[] = {&glsl_type_int};
    // Each function lists the types it can stand for, one apiece here: f goes with u0's type and g
    // with u1's.
    gl_subroutine_function functions[2] = {{const_cast<char *>("f"), 1, type0}, {const_cast<char *>("g"), 1, type1}};
    // Indexed by location: 0 leads to u0, and both 1 and 2 lead to u1, once for each element.
    gl_uniform_storage_entry *remap[3] = {u0, u1, u1};
    gl_linked_shader_data &d = prog->linked_shaders[STAGE_VERTEX]->linked;
    d.num_subroutine_uniform_locations = 3;
    d.subroutine_uniform_remap = remap;
    d.num_subroutine_functions = 2;
    d.subroutine_functions = functions;
    // The tables must be in place before this call, because using the program fills in the default
    // choice for each subroutine uniform from them.
    _vorn_UseProgram(p);
    // Function 0 does not match the type of u1, so the search goes on to function 1.
    EXPECT_EQ(u1->storage[0], 1u);  // defaults: the first compatible function
    const GLuint wrong_second[3] = {0, 1, 0};  // element 1 of u1 gets an incompatible function
    _vorn_UniformSubroutinesuiv(GL_VERTEX_SHADER, 3, wrong_second);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // There are two functions, so the valid indices are 0 and 1, and 2 is out of range whatever
    // its type.
    const GLuint out_of_range[3] = {0, 1, 2};
    _vorn_UniformSubroutinesuiv(GL_VERTEX_SHADER, 3, out_of_range);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // The first two entries are valid, so what is refused here is the count: it must equal the 3
    // locations of the stage.
    _vorn_UniformSubroutinesuiv(GL_VERTEX_SHADER, 2, out_of_range);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // Function 0 for u0 and function 1 for both elements of u1, which passes the count, range and
    // type checks.
    const GLuint good[3] = {0, 1, 1};
    _vorn_UniformSubroutinesuiv(GL_VERTEX_SHADER, 3, good);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Starts at 9, so the 0 read for location 0 must have come from the stored selection.
    GLuint value = 9;
    _vorn_GetUniformSubroutineuiv(GL_VERTEX_SHADER, 0, &value);
    EXPECT_EQ(value, 0u);
    GLint n = 0;
    _vorn_GetProgramStageiv(p, GL_VERTEX_SHADER, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, &n);
    EXPECT_EQ(n, 3);
    // The arrays live on this frame: the program must not keep them.
    d = gl_linked_shader_data{};
    // Comes after the tables are cleared, so that nothing done on release can follow pointers into
    // this frame.
    _vorn_UseProgram(0);
}

}  // namespace

namespace {

using XfbVaryingTest = GlslTest;

TEST_F(XfbVaryingTest, NamesAreCopiedAndCounted) {
    const GLuint p = _vorn_CreateProgram();
    const char *names[] = {"pos", "colour_out"};
    // The names are recorded for the next link; the queries below answer from that request
    // although the program has not been linked.
    _vorn_TransformFeedbackVaryings(p, 2, names, GL_SEPARATE_ATTRIBS);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    GLint n = 0;
    _vorn_GetProgramiv(p, GL_TRANSFORM_FEEDBACK_VARYINGS, &n);
    EXPECT_EQ(n, 2);
    _vorn_GetProgramiv(p, GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH, &n);
    // "colour_out" has 10 characters, and the longest name is reported with its terminator.
    EXPECT_EQ(n, 11);
    _vorn_GetProgramiv(p, GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &n);
    EXPECT_EQ(static_cast<GLenum>(n), static_cast<GLenum>(GL_SEPARATE_ATTRIBS));
    // GL_FLOAT is no buffer mode, and the mode is checked even though the program and the names
    // are good.
    _vorn_TransformFeedbackVaryings(p, 1, names, GL_FLOAT);
    EXPECT_EQ(last_message(), "glTransformFeedbackVaryings(bufferMode)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    const GLuint s = _vorn_CreateShader(GL_VERTEX_SHADER);
    // A shader's name is an invalid value here, not the invalid operation that glAttachShader
    // gives for the same mistake.
    _vorn_TransformFeedbackVaryings(s, 1, names, GL_INTERLEAVED_ATTRIBS);
    EXPECT_EQ(last_message(), "glTransformFeedbackVaryings(program=" + std::to_string(s) + ")");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_GetTransformFeedbackVarying(p, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(last_message(), "glGetTransformFeedbackVarying(index=0)");  // not linked: no resources
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

}  // namespace

namespace {

using ProgramSelectionTest = GlslTest;

TEST_F(ProgramSelectionTest, LinkedStagesBecomeTheEffectivePrograms) {
    const GLuint p = linked_program({}, {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const gl_glsl_program *prog = program(p);
    _vorn_UseProgram(p);
    // Two-sided lighting is switched on in the fixed-function state, so that the checks can tell
    // which source update_state takes it from.
    ctx->light.enabled = 1;
    ctx->light.model.two_side = 1;
    // The effective programs are worked out here and not in glUseProgram, so an update has to
    // follow each change of program before they are compared.
    _vorn_update_state(ctx);
    EXPECT_EQ(ctx->program.vertex.effective, prog->linked_shaders[STAGE_VERTEX]->program);
    EXPECT_EQ(ctx->program.fragment.effective, prog->linked_shaders[STAGE_FRAGMENT]->program);
    EXPECT_EQ(ctx->glsl.own.current_fragment_program, prog);
    EXPECT_FALSE(ctx->two_side_lighting);  // the program's own enable, off
    _vorn_UseProgram(0);
    _vorn_update_state(ctx);
    // Without a program the fragment stage has nothing effective, and two-sided lighting follows
    // the fixed-function settings from above.
    EXPECT_EQ(ctx->program.fragment.effective, nullptr);
    EXPECT_NE(ctx->program.vertex.effective, prog->linked_shaders[STAGE_VERTEX]->program);
    EXPECT_TRUE(ctx->two_side_lighting);
}

}  // namespace

namespace {

using ShaderQueryTest = GlslTest;

TEST_F(ShaderQueryTest, AttachedShadersAndPrecisionFormats) {
    const GLuint p = _vorn_CreateProgram();
    const GLuint a = _vorn_CreateShader(GL_VERTEX_SHADER), b = _vorn_CreateShader(GL_FRAGMENT_SHADER);
    _vorn_AttachShader(p, a);
    _vorn_AttachShader(p, b);
    // Zeros show which entries get written. Two shaders are attached but there is room for one, so
    // the count is 1 and the second entry must stay 0.
    GLuint names[2] = {0, 0};
    GLsizei count = -1;
    _vorn_GetAttachedShaders(p, 1, &count, names);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(names[0], a);
    EXPECT_EQ(names[1], 0u);
    _vorn_GetAttachedShaders(p, -1, &count, names);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));

    // The three numbers come back as the two range values, 14 and 15, and then the precision, 10.
    // They all differ, so a swapped field would show.
    ctx->limits.program[STAGE_FRAGMENT].medium_float = {14, 15, 10};
    GLint range[2] = {}, precision = 0;
    _vorn_GetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_MEDIUM_FLOAT, range, &precision);
    EXPECT_EQ(range[0], 14);
    EXPECT_EQ(range[1], 15);
    EXPECT_EQ(precision, 10);
    // Each row has one bad argument next to a valid one: first a stage that has no precision
    // formats, then a type that is not a precision.
    const struct {
        GLenum shader, precision;
        const char *message;
    } refused[] = {{GL_GEOMETRY_SHADER, GL_LOW_INT, "glGetShaderPrecisionFormat(shadertype)"},
                   {GL_VERTEX_SHADER, GL_FLOAT, "glGetShaderPrecisionFormat(precisiontype)"}};
    for (const auto &r : refused) {
        _vorn_GetShaderPrecisionFormat(r.shader, r.precision, range, &precision);
        EXPECT_EQ(last_message(), r.message);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    }
}

}  // namespace

namespace {

using ShaderFailureTest = GlslTest;

TEST_F(ShaderFailureTest, ConstructorsThatFailGiveOutOfMemoryAndNoName) {
    // Stands in for a driver that cannot allocate. The entry points must turn the null object into
    // an out-of-memory error and return 0, not a name with nothing behind it.
    ctx->driver.NewShaderObject = [](gl_context_record *, GLuint, GLenum) -> gl_shader * { return nullptr; };
    ctx->driver.NewProgramObject = [](gl_context_record *, GLuint) -> gl_glsl_program * { return nullptr; };
    EXPECT_EQ(_vorn_CreateShader(GL_VERTEX_SHADER), 0u);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(_vorn_CreateProgram(), 0u);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
}

TEST_F(ShaderFailureTest, SourceLengthsSumWithoutWrapping) {
    const GLuint s = _vorn_CreateShader(GL_VERTEX_SHADER);
    const char *keep = "kept";
    // A source already in place, to show that the failed call below leaves it untouched.
    _vorn_ShaderSource(s, 1, &keep, nullptr);
    // Three lengths near the 32-bit limit: a 32-bit sum would wrap to a small buffer.
    const char *parts[] = {"a", "b", "c"};
    // The sum is 2 * 2147483647 + 3 = 4294967297, which is 1 when cut to 32 bits. The strings hold
    // one character each, so the call has to fail before it copies by these lengths.
    const GLint lengths[] = {INT32_MAX, INT32_MAX, 3};
    _vorn_ShaderSource(s, 3, parts, lengths);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    EXPECT_STREQ(_vorn_lookup_shader(ctx, s)->source, "kept");
}

}  // namespace
