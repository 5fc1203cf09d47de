// Program pipeline objects: names, stages and validation.
#include "glsl_fixture.h"
#include "vorn/main/program_pipeline.h"

namespace {

// Drives pipeline objects through the GL entry points and checks when a name becomes an object,
// which programs and stage bits are accepted, and what validation writes to the info log. The
// helpers link a separable program or reserve a pipeline name; the tests then attach programs to
// stages, validate, and bind. Two context pointers carry the outcome: one for the bound pipeline,
// one for the state in effect. They differ while a program is in use.
class PipelineTest : public GlslTest {
protected:
    GLuint separable(std::vector<GLenum> stages) {
        fixture_linker.stages = stages;
        const GLuint p = _vorn_CreateProgram();
        // Must precede the link, because GL applies the separable flag only at the next
        // glLinkProgram.
        _vorn_ProgramParameteri(p, GL_PROGRAM_SEPARABLE, GL_TRUE);
        for (GLenum t : stages) _vorn_AttachShader(p, shader(t));
        _vorn_LinkProgram(p);
        return p;
    }
    GLuint pipeline() {
        GLuint n = 0;
        _vorn_GenProgramPipelines(1, &n);
        return n;
    }
    std::string log(GLuint pipe) {
        // Zero-filled, so an empty log reads back as "" and the returned string is terminated in
        // any case.
        char text[256] = {};
        _vorn_GetProgramPipelineInfoLog(pipe, sizeof text, nullptr, text);
        return text;
    }
};

TEST_F(PipelineTest, NamesExistOnceBound) {
    const GLuint gen = pipeline();
    // Generating only reserves the name; the first bind creates the object, which is why the same
    // query turns true two lines later.
    EXPECT_FALSE(_vorn_IsProgramPipeline(gen));
    _vorn_BindProgramPipeline(gen);
    EXPECT_TRUE(_vorn_IsProgramPipeline(gen));
    GLint bound = 0;
    _vorn_GetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), gen);
    // The glCreate variant makes the object at once, so no bind is needed before the name counts
    // as a pipeline.
    GLuint created = 0;
    _vorn_CreateProgramPipelines(1, &created);
    EXPECT_TRUE(_vorn_IsProgramPipeline(created));
    _vorn_BindProgramPipeline(1234);
    EXPECT_EQ(last_message(), "glBindProgramPipeline(non-gen name)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // The refused bind had no effect, so gen is still bound when it is deleted. Deletion leaves
    // bound null, while current falls back to the default pipeline and is not null.
    _vorn_DeleteProgramPipelines(1, &gen);
    EXPECT_EQ(ctx->pipeline.bound, nullptr);
    EXPECT_EQ(ctx->pipeline.current, ctx->pipeline.default_pipeline);
}

TEST_F(PipelineTest, StageBitsAndProgramChecks) {
    const GLuint pipe = pipeline();
    const GLuint prog = separable({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    // The compute bit alone is refused in this context, although prog is separable and is accepted
    // further down.
    _vorn_UseProgramStages(pipe, GL_COMPUTE_SHADER_BIT, prog);
    EXPECT_EQ(last_message(), "glUseProgramStages(Stages)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    const GLuint plain = linked_program({});
    _vorn_UseProgramStages(pipe, GL_VERTEX_SHADER_BIT, plain);
    EXPECT_EQ(last_message(), "glUseProgramStages(program wasn't linked with the PROGRAM_SEPARABLE flag)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // GL_ALL_SHADER_BITS is a special value that is not checked bit by bit: it contains the
    // compute bit refused above and still passes.
    _vorn_UseProgramStages(pipe, GL_ALL_SHADER_BITS, prog);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    GLint v = 0;
    _vorn_GetProgramPipelineiv(pipe, GL_FRAGMENT_SHADER, &v);
    EXPECT_EQ(static_cast<GLuint>(v), prog);
}

TEST_F(PipelineTest, ValidationMessages) {
    ctx->version = 32;  // geometry stages need 3.2
    const GLuint a = separable({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const GLuint b = separable({GL_GEOMETRY_SHADER});
    const GLuint c = separable({GL_FRAGMENT_SHADER});

    const GLuint only_geometry = pipeline();
    _vorn_UseProgramStages(only_geometry, GL_GEOMETRY_SHADER_BIT, b);
    _vorn_ValidateProgramPipeline(only_geometry);
    EXPECT_EQ(log(only_geometry), "Program lacks a vertex shader");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));  // not current: no GL error

    // Program a supplies vertex and fragment while b supplies the geometry stage between them, so
    // the order a, b, a breaks the rule that one program's stages must be adjacent.
    const GLuint interleaved = pipeline();
    _vorn_UseProgramStages(interleaved, GL_VERTEX_SHADER_BIT | GL_FRAGMENT_SHADER_BIT, a);
    _vorn_UseProgramStages(interleaved, GL_GEOMETRY_SHADER_BIT, b);
    _vorn_ValidateProgramPipeline(interleaved);
    EXPECT_EQ(log(interleaved),
              "Program is active for multiple shader stages with an intervening stage provided by another program");

    // Two programs are fine as long as neither encloses the other: vertex comes from one, fragment
    // from the other, and validation succeeds.
    const GLuint split = pipeline();
    _vorn_UseProgramStages(split, GL_VERTEX_SHADER_BIT, separable({GL_VERTEX_SHADER}));
    _vorn_UseProgramStages(split, GL_FRAGMENT_SHADER_BIT, c);
    _vorn_ValidateProgramPipeline(split);
    GLint ok = 0;
    _vorn_GetProgramPipelineiv(split, GL_VALIDATE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);

    // Binding makes the invalid pipeline current. The draw-time check now raises a GL error, where
    // the explicit validation above only filled the log.
    _vorn_BindProgramPipeline(only_geometry);
    EXPECT_FALSE(_vorn_validate_program_draw_state(ctx, "glDrawArrays"));
    EXPECT_EQ(last_message(), "glValidateProgramPipeline failed to validate the pipeline");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(PipelineTest, SamplersOfTwoTypesOnOneUnitFailValidation) {
    fixture_linker.uniforms = {{"a", &glsl_type_sampler2D}, {"b", &glsl_type_sampler2DShadow}};
    const GLuint prog = separable({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const GLuint pipe = pipeline();
    _vorn_UseProgramStages(pipe, GL_ALL_SHADER_BITS, prog);
    _vorn_ValidateProgramPipeline(pipe);
    EXPECT_EQ(log(pipe), "");  // both on unit 0
    // Moves both samplers to unit 2 without making prog current. The values 0 and 1 are the
    // uniform locations of a and b, and the conflict is reported only by the next validation.
    _vorn_ProgramUniform1i(prog, 0, 2);
    _vorn_ProgramUniform1i(prog, 1, 2);
    _vorn_ValidateProgramPipeline(pipe);
    EXPECT_EQ(log(pipe), "Texture unit 2 is accessed both as sampler2D and sampler2DShadow");
}

TEST_F(PipelineTest, UseProgramZeroRebindsTheBoundPipeline) {
    const GLuint pipe = pipeline();
    _vorn_BindProgramPipeline(pipe);
    const GLuint p = linked_program({});
    _vorn_UseProgram(p);
    // A program in use takes precedence: current points to the context's own state, while the
    // pipeline stays bound and waits for glUseProgram(0).
    EXPECT_EQ(ctx->pipeline.current, &ctx->glsl.own);
    _vorn_UseProgram(0);
    EXPECT_EQ(ctx->pipeline.current, _vorn_lookup_program_pipeline(ctx, pipe));
}

TEST_F(PipelineTest, DeletingTheBoundPipelineWhileAProgramIsInUseUnbindsIt) {
    const GLuint pipe = pipeline();
    _vorn_BindProgramPipeline(pipe);
    _vorn_UseProgram(linked_program({}));
    // Here only bound still refers to the pipeline, since current is the context's own state.
    // Deletion must therefore clear bound by itself, because the next glUseProgram(0) picks
    // current from it.
    _vorn_DeleteProgramPipelines(1, &pipe);
    EXPECT_EQ(ctx->pipeline.bound, nullptr);
    _vorn_UseProgram(0);  // read the freed record before
    EXPECT_EQ(ctx->pipeline.current, ctx->pipeline.default_pipeline);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
