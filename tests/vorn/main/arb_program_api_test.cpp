// The assembly-program entry points: names and binding, parameters, queries, the program
// enables and the selection of enabled programs for drawing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ff_fixture.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"

namespace {

// Drives the assembly-program entry points against a fresh context and checks the stored state,
// the GL error and often the message recorded with it. Tests bind a program name first, because
// loading text, local parameters and program queries act on whatever is bound to the target. The
// helper load() submits text with its length, and program_iv() reads one value back. The last test
// adds the enables and a state update, which together decide which bound programs drawing would
// use.
class ArbApiTest : public FFTest {
protected:
    ff_context c;
    GLint program_iv(GLenum target, GLenum pname) {
        // A refused query may write nothing; -7 then comes back and cannot be mistaken for a real
        // 0 or 1.
        GLint v = -7;
        _vorn_GetProgramivARB(target, pname, &v);
        return v;
    }
    void load(GLenum target, const char *text) {
        _vorn_ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(strlen(text)), text);
    }
};

TEST_F(ArbApiTest, NamesBindingAndDeletion) {
    GLuint ids[2] = {};
    _vorn_GenProgramsARB(2, ids);
    // Generating only reserves the name; the first bind creates the program, and from then on the
    // name counts as one.
    EXPECT_FALSE(_vorn_IsProgramARB(ids[0]));
    _vorn_BindProgramARB(GL_VERTEX_PROGRAM_ARB, ids[0]);
    EXPECT_TRUE(_vorn_IsProgramARB(ids[0]));
    EXPECT_EQ(program_iv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), static_cast<GLint>(ids[0]));

    // The first bind fixed the name's target as vertex, so a fragment bind is an invalid
    // operation, while a target that takes no programs is an invalid enum.
    _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, ids[0]);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(c.last_message, "glBindProgramARB(target mismatch)");
    _vorn_BindProgramARB(GL_TEXTURE_2D, ids[0]);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_INVALID_ENUM));

    // Deleting the bound program rebinds the default one first.
    _vorn_DeleteProgramsARB(2, ids);
    // The second name was reserved but never bound, and deleting it is no error either.
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(program_iv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), 0);
    // Binding 0 means the shared default program, not an empty slot.
    EXPECT_EQ(c.ctx->program.vertex.current, c.ctx->shared->default_vertex_program);
    EXPECT_FALSE(_vorn_IsProgramARB(ids[0]));
    EXPECT_EQ(program_iv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB), 0);
}

TEST_F(ArbApiTest, ProgramTextArgumentsAreChecked) {
    // The name 5 was never generated; binding it creates the program all the same.
    _vorn_BindProgramARB(GL_VERTEX_PROGRAM_ARB, 5);
    const char *text = "!!ARBvp1.0\nEND\n";
    const struct {
        GLenum target, format;
        GLsizei len;
        const char *string;
        GLenum error;
    } cases[] = {
        {GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, -1, text, GL_INVALID_VALUE},
        {GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, 4, nullptr, GL_INVALID_VALUE},
        {GL_VERTEX_PROGRAM_ARB, GL_RGBA, 4, text, GL_INVALID_ENUM},
        {GL_TEXTURE_2D, GL_PROGRAM_FORMAT_ASCII_ARB, 4, text, GL_INVALID_ENUM},
    };
    // Each case has one wrong argument among valid ones, so the error shows which check refused
    // it.
    for (const auto &k : cases) {
        _vorn_ProgramStringARB(k.target, k.format, k.len, k.string);
        EXPECT_EQ(c.take_error(), k.error);
    }
    // A refused call must not store any text.
    EXPECT_EQ(program_iv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB), 0);
    load(GL_VERTEX_PROGRAM_ARB, text);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    // The length leaves out the terminating NUL: 15 characters for this text.
    EXPECT_EQ(program_iv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB), static_cast<GLint>(strlen(text)));
    EXPECT_EQ(program_iv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB), 1);
    EXPECT_EQ(program_iv(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_TEMPORARIES_ARB),
              c.ctx->limits.program[STAGE_VERTEX].max_temps);
    // Fragment-only counts are refused for the vertex target.
    program_iv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_TEX_INSTRUCTIONS_ARB);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST_F(ArbApiTest, DumpFlagPrintsTheSourceAndTheListing) {
    gl_program_pipeline *pipe = c.ctx->pipeline.current;
    ASSERT_NE(pipe, nullptr);
    const uint32_t saved = pipe->flags;
    // The dump flag lives on the current pipeline object, so it is added to the old flags and they
    // are put back at the end.
    pipe->flags |= GLSL_DUMP;
    _vorn_BindProgramARB(GL_VERTEX_PROGRAM_ARB, 3);
    const char *good = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    // The dump is written during the load itself, so the capture has to start before it.
    testing::internal::CaptureStderr();
    load(GL_VERTEX_PROGRAM_ARB, good);
    // The source is repeated exactly as given, then the listing follows with the parsed
    // instructions numbered from 0, END included.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("ARB_vertex_program source for program 3:\n") + good +
                  "\nVorn IR for ARB_vertex_program 3:\n# Vertex Program/Shader 3\n"
                  "  0: MOV OUTPUT[0], INPUT[0];\n  1: END\n\n");
    // The MOV after END makes the load fail, so the source is followed by a failure line in place
    // of a listing.
    const char *bad = "!!ARBvp1.0\nEND\nMOV";
    testing::internal::CaptureStderr();
    load(GL_VERTEX_PROGRAM_ARB, bad);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("ARB_vertex_program source for program 3:\n") + bad +
                                                          "\nARB_vertex_program 3 failed to compile.\n");
    c.take_error();
    pipe->flags = saved;
}

TEST_F(ArbApiTest, EnvironmentAndLocalParameters) {
    _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 3);
    const GLfloat v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two vectors are written from index 10 on, so index 11 receives the second four values, 5 to
    // 8.
    _vorn_ProgramEnvParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, 10, 2, v);
    GLfloat out[4];
    _vorn_GetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 11, out);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[3], 8.0f);
    // A parameter write has to mark the program constants dirty, or a later state update could
    // miss it.
    EXPECT_NE(c.ctx->new_state & DIRTY_PROGRAM_CONSTANTS, 0u);

    const GLfloat zero[4] = {0, 0, 0, 0};
    // A count of zero is an error here, not a call without effect.
    _vorn_ProgramEnvParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, 11, 0, zero);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // UINT_MAX + 2 wraps to 1 in 32 bits, so a check on the plain sum would let this range
    // through.
    _vorn_ProgramEnvParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, UINT_MAX, 2, v);  // index + count wraps
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_ProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 100000, 1, 1, 1, 1);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(c.last_message, "glProgramEnvParameter(index)");
    // Index 11 still holds its earlier value: none of the refused writes reached it.
    _vorn_GetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 11, out);
    EXPECT_EQ(out[0], 5.0f);

    // These doubles have exact float values, so they can be compared for equality after the round
    // trip.
    _vorn_ProgramLocalParameter4dARB(GL_FRAGMENT_PROGRAM_ARB, 7, 0.5, -1, 2, 3);
    GLdouble d[4];
    _vorn_GetProgramLocalParameterdvARB(GL_FRAGMENT_PROGRAM_ARB, 7, d);
    EXPECT_EQ(d[0], 0.5);
    EXPECT_EQ(d[1], -1.0);
    _vorn_GetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 6, out);
    EXPECT_EQ(out[2], 0.0f);  // zeroed on first use
    // Here the sum wraps to 2, so local parameters need the same care with the range as
    // environment ones.
    _vorn_ProgramLocalParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, UINT_MAX - 1, 4, v);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(ArbApiTest, ProgramEnablesReadBack) {
    const GLenum caps[] = {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB, GL_FRAGMENT_SHADER_ATI,
                           GL_VERTEX_PROGRAM_POINT_SIZE, GL_VERTEX_PROGRAM_TWO_SIDE};
    for (GLenum cap : caps) {
        // Names the capability in a failure message, since the loop runs the same lines for each.
        SCOPED_TRACE(cap);
        EXPECT_FALSE(_vorn_IsEnabled(cap));
        _vorn_Enable(cap);
        EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(_vorn_IsEnabled(cap));
        GLboolean b = GL_FALSE;
        // The generic query has to agree with IsEnabled for the same capability.
        _vorn_GetBooleanv(cap, &b);
        EXPECT_EQ(b, GL_TRUE);
        _vorn_Disable(cap);
        EXPECT_FALSE(_vorn_IsEnabled(cap));
    }
    GLint pos = 0;
    _vorn_GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
    // No text has been loaded in this test, and -1 means that there is no error position.
    EXPECT_EQ(pos, -1);
}

TEST_F(ArbApiTest, EnabledProgramsAreSelectedForDrawing) {
    _vorn_BindProgramARB(GL_VERTEX_PROGRAM_ARB, 1);
    _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 2);
    load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    load(GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
    ASSERT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_Enable(GL_VERTEX_PROGRAM_ARB);
    _vorn_Enable(GL_VERTEX_PROGRAM_TWO_SIDE);
    // The effective programs are compared only after a state update, which has to follow the
    // changes to the enables.
    _vorn_update_state(c.ctx);
    EXPECT_EQ(c.ctx->program.vertex.effective, c.ctx->program.vertex.current);
    // The fragment program is bound and loaded, but without its enable it is not selected.
    EXPECT_EQ(c.ctx->program.fragment.effective, nullptr);
    EXPECT_TRUE(c.ctx->two_side_lighting);
    _vorn_Enable(GL_FRAGMENT_PROGRAM_ARB);
    _vorn_Disable(GL_VERTEX_PROGRAM_ARB);
    _vorn_update_state(c.ctx);
    EXPECT_EQ(c.ctx->program.fragment.effective, c.ctx->program.fragment.current);
    // Drawing may still get some other vertex program here, so the test asks only that it is not
    // the bound one.
    EXPECT_NE(c.ctx->program.vertex.effective, c.ctx->program.vertex.current);
    // The two-side enable is still on; it stops counting once the vertex program is disabled.
    EXPECT_FALSE(c.ctx->two_side_lighting);
}

}  // namespace
