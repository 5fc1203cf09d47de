// Stage program copies, combination, register limits and sample-shading invocations.
#include <cstdlib>

#include "object_fixture.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/stage_program_ops.h"
#include "vorn/program/prog_instruction.h"

namespace {

using StageProgramOpsTest = ObjectTest;

// Builds a program of n initialized instructions, then sets the listed branches, given as pairs of
// instruction index and target. Indexes must be below n, since nothing checks them. The array
// belongs to the program, so tests release the program and do not free the array themselves.
gl_stage_program *program_of(gl_context_record *ctx, GLenum target, uint32_t n, std::initializer_list<std::pair<uint32_t, int32_t>> branches) {
    gl_stage_program *p = ctx->driver.NewProgram(ctx, target, 0);
    p->instructions = static_cast<gl_program_instruction *>(calloc(n, sizeof(gl_program_instruction)));
    _vorn_instructions_init(p->instructions, n);
    p->num_instructions = n;
    for (auto [at, to] : branches) p->instructions[at].branch_target = to;
    return p;
}

TEST_F(StageProgramOpsTest, CombineAppendsBAfterAWithoutItsEnd) {
    // The last instruction of a is dropped, so 4 + 5 gives 8 and b starts at index 3. Its
    // instruction 1 lands at 4, and its branch target 4 must move by the same 3 to 7; left alone,
    // it would point into the wrong place.
    gl_stage_program *a = program_of(ctx, GL_FRAGMENT_PROGRAM_ARB, 4, {});
    gl_stage_program *b = program_of(ctx, GL_FRAGMENT_PROGRAM_ARB, 5, {{1, 4}});
    gl_stage_program *c = _vorn_combine_programs(ctx, a, b);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->num_instructions, 8u);
    EXPECT_EQ(c->instructions[4].branch_target, 7);
    // The combined program is a separate record, so the sources are released as well.
    for (gl_stage_program *p : {a, b, c}) _vorn_release_program(ctx, p);
}

TEST_F(StageProgramOpsTest, CloneCopiesCodeAndReportsUnexpectedTargets) {
    gl_stage_program *v = program_of(ctx, GL_VERTEX_PROGRAM_ARB, 3, {{2, 1}});
    // This field exists only in the vertex type, so the clone must copy stage-specific state
    // besides the common part.
    static_cast<gl_vertex_stage_program *>(v)->is_position_invariant = 1;
    gl_stage_program *c = _vorn_clone_program(ctx, v);
    ASSERT_NE(c, nullptr);
    // The copy needs its own array, because the two programs are released separately. Branch
    // targets stay as they are, since the code starts at the same index.
    EXPECT_NE(c->instructions, v->instructions);
    EXPECT_EQ(c->instructions[2].branch_target, 1);
    EXPECT_EQ(static_cast<gl_vertex_stage_program *>(c)->is_position_invariant, 1);
    gl_stage_program *cs = program_of(ctx, GL_COMPUTE_PROGRAM_NV, 1, {});
    gl_stage_program *cc = _vorn_clone_program(ctx, cs);
    EXPECT_NE(cc, nullptr);  // reported as an implementation error, still copied
    for (gl_stage_program *p : {v, c, cs, cc}) _vorn_release_program(ctx, p);
}

TEST_F(StageProgramOpsTest, RegisterLimits) {
    // 32 components make 8 registers of four. For constants a negative index is accepted while it
    // stays above -8, so -3 passes and -8 fails; uniforms reject even -1.
    ctx->limits.program[STAGE_FRAGMENT].max_uniform_components = 32;
    // Four temporaries allow indexes 0 to 3. The undefined file has no limit, so 999 passes.
    ctx->limits.program[STAGE_FRAGMENT].max_temps = 4;
    const struct {
        uint32_t file;
        int32_t index;
        bool valid;
    } cases[] = {{PROGRAM_CONST, -3, true},  {PROGRAM_CONST, -8, false}, {PROGRAM_UNIFORM, -1, false},
                 {PROGRAM_TEMP, 3, true},    {PROGRAM_TEMP, 4, false},   {PROGRAM_UNDEFINED, 999, true}};
    for (const auto &c : cases)
        EXPECT_EQ(_vorn_valid_register_index(ctx, STAGE_FRAGMENT, c.file, c.index), c.valid) << c.file << " " << c.index;
}

TEST_F(StageProgramOpsTest, SampleShadingInvocations) {
    gl_frame_buffer fb{};
    fb.visual.samples = 4;
    // The replacement buffer lives on this stack frame, so the saved pointer must be back before
    // the test returns. The checks in between are EXPECTs, which carry on after a failure and so
    // still reach the restore.
    gl_frame_buffer *saved = ctx->draw_buffer;
    ctx->draw_buffer = &fb;
    // Without multisampling the answer is 1, even with four samples in the buffer and no program
    // given.
    EXPECT_EQ(_vorn_min_sample_shading_invocations(ctx, nullptr, false), 1u);
    ctx->multisample.multisample_enabled = 1;
    ctx->multisample.sample_shading = 1;
    // 0.3 * 4 = 1.2 is rounded up to 2, so the requested fraction is always met.
    ctx->multisample.min_sample_shading = 0.3f;
    EXPECT_EQ(_vorn_min_sample_shading_invocations(ctx, nullptr, false), 2u);

    // Sample-qualified inputs (unless ignored) and the sample id or position run every sample.
    gl_fragment_stage_program fp{};
    _vorn_init_fragment_stage_program(&fp, GL_FRAGMENT_PROGRAM_ARB, 0);
    // Rows expecting 2 fall back to the fraction above. The ignore flag covers only
    // sample-qualified inputs: the fourth row sets it and still expects all 4 samples.
    const struct {
        uint64_t sample_inputs;
        uint32_t system_values;
        bool ignore;
        uint32_t count;
    } cases[] = {{0, 0, false, 2},
                 {1u << 3, 0, false, 4},
                 {1u << 3, 0, true, 2},
                 {0, 1u << 6, true, 4},  // system values: sample id 6, sample position 7
                 {0, 1u << 7, false, 4}};
    for (const auto &c : cases) {
        fp.sample_inputs = c.sample_inputs;
        fp.system_values_read = c.system_values;
        EXPECT_EQ(_vorn_min_sample_shading_invocations(ctx, &fp, c.ignore), c.count)
            << c.sample_inputs << " " << c.system_values << " " << c.ignore;
    }
    // The program still carries the last row's system value, which forces 4 invocations even with
    // sample shading off. Clearing it leaves nothing that asks for more than 1.
    ctx->multisample.sample_shading = 0;
    EXPECT_EQ(_vorn_min_sample_shading_invocations(ctx, &fp, false), 4u);
    fp.system_values_read = 0;
    EXPECT_EQ(_vorn_min_sample_shading_invocations(ctx, &fp, false), 1u);
    ctx->draw_buffer = saved;
}

TEST_F(StageProgramOpsTest, ProgramErrorStateAndLineColumn) {
    _vorn_set_program_error(ctx, 12, "line 2, char 1: error: x\n");
    EXPECT_EQ(ctx->program.error_position, 12);
    EXPECT_STREQ(ctx->program_error_string, "line 2, char 1: error: x\n");
    // A null message is stored as an empty string, so readers of the error string need no null
    // check after a reset.
    _vorn_set_program_error(ctx, -1, nullptr);
    EXPECT_EQ(ctx->program.error_position, -1);
    EXPECT_STREQ(ctx->program_error_string, "");

    const char *text = "!!ARBvp1.0\nMOV r, a;\nEND";
    const struct {
        const char *text;
        int32_t position, line, column;
        const char *holder;
    } cases[] = {{text, 0, 1, 1, "!!ARBvp1.0"},  {text, 10, 1, 11, "!!ARBvp1.0"}, {text, 11, 2, 1, "MOV r, a;"},
                 {text, 15, 2, 5, "MOV r, a;"},  {text, 1000, 3, 4, "END"},       {text, -3, 1, 1, "!!ARBvp1.0"},
                 {"", 0, 1, 1, ""},              {"a\n\nb", 2, 2, 1, ""}};
    for (const auto &c : cases) {
        int32_t line = 0, column = 0;
        // The line's text comes back as a heap string that the caller must free, and even empty
        // input gives a string instead of null.
        char *holder = _vorn_find_line_column(c.text, c.position, &line, &column);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(line, c.line) << c.position;
        EXPECT_EQ(column, c.column) << c.position;
        EXPECT_STREQ(holder, c.holder) << c.position;
        free(holder);
    }
}

}  // namespace
