// Program rewrites: position-invariant code, fog option code, output-read replacement, and
// the instruction-list edits they build on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "vorn/main/ff_fixture.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_rewrite.h"
#include "vorn/program/prog_statevars.h"

namespace {

// Builds short programs from tables and checks how the rewrites change their instructions,
// register counts and input and output masks. make_program turns a table into a heap-allocated
// program that a test passes to one rewrite and then frees through _vorn_free_stage_program. The
// rewrites insert or append code, so the checks follow where the original instructions end up as
// well as what was added.
class ProgramRewrite : public FFTest {};

// Holds one destination and one source, which is enough here because the tests look at opcodes and
// at src[0]. The branch target comes last so that a row can omit it and get 0.
struct insn {
    uint32_t opcode;
    uint32_t dst_file, dst_index;
    uint32_t src_file;
    int32_t src_index;
    int32_t branch_target = 0;
};

gl_stage_program *make_program(gl_context_record *ctx, GLenum target, const std::vector<insn> &code) {
    gl_stage_program *p = _vorn_new_program(ctx, target, 0);
    p->num_instructions = static_cast<uint32_t>(code.size());
    p->instructions = static_cast<gl_program_instruction *>(calloc(code.size(), sizeof(gl_program_instruction)));
    // Must run before the loop: it sets the defaults, such as a full write mask, and would wipe
    // fields that were already filled in.
    _vorn_instructions_init(p->instructions, p->num_instructions);
    for (size_t i = 0; i < code.size(); ++i) {
        gl_program_instruction &d = p->instructions[i];
        d.opcode = code[i].opcode;
        d.dst.file = code[i].dst_file;
        d.dst.index = code[i].dst_index;
        d.src[0].file = code[i].src_file;
        d.src[0].index = code[i].src_index;
        d.branch_target = code[i].branch_target;
        // Records written outputs as the code implies them. The inputs read and the temporary
        // count are not derived, so a test that depends on them sets them itself or checks what
        // the rewrite adds.
        if (d.dst.file == PROGRAM_OUTPUT) p->outputs_written |= uint64_t{1} << d.dst.index;
    }
    p->parameters = _vorn_parameter_list_create(0);
    return p;
}

std::vector<uint32_t> opcodes(const gl_stage_program *p) {
    std::vector<uint32_t> ops;
    for (uint32_t i = 0; i < p->num_instructions; ++i) ops.push_back(p->instructions[i].opcode);
    return ops;
}

constexpr uint32_t U = PROGRAM_UNDEFINED;

TEST_F(ProgramRewrite, PositionInvariantCodeInBothForms) {
    ff_context c;
    const std::vector<insn> code = {{OPCODE_MOV, PROGRAM_OUTPUT, 1, PROGRAM_INPUT, 3},
                                    {OPCODE_MOV, PROGRAM_TEMP, 0, PROGRAM_INPUT, 3},
                                    {OPCODE_END, U, 0, U, 0}};
    // Both forms put four instructions in front, so three become seven and the first MOV moves to
    // index 4. The DP4 form writes one position component per instruction, straight to the output.
    // The other form sums in a temporary and reaches the output with its fourth instruction.
    for (bool dp4 : {true, false}) {
        gl_stage_program *p = make_program(c.ctx, GL_VERTEX_PROGRAM_ARB, code);
        // The code uses temporary 0, so the count is 1; the MUL and MAD form needs one more for
        // its running sum.
        p->num_temporaries = 1;
        dp4 ? _vorn_insert_mvp_dp4_code(c.ctx, p) : _vorn_insert_mvp_mad_code(c.ctx, p);
        ASSERT_EQ(p->num_instructions, 7u);
        EXPECT_EQ(p->instructions[0].opcode, uint32_t(dp4 ? OPCODE_DP4 : OPCODE_MUL));
        EXPECT_EQ(p->instructions[dp4 ? 0 : 3].dst.file, uint32_t(PROGRAM_OUTPUT));
        // The original code touches input 3 and output 1, so bit 0 in both masks comes from the
        // inserted position code.
        EXPECT_EQ(p->inputs_read & 1, 1u);
        EXPECT_EQ(p->outputs_written & 1, 1u);
        EXPECT_EQ(p->num_temporaries, dp4 ? 1u : 2u);
        ASSERT_EQ(p->parameters->count, 4u);
        // Dot products take the matrix by rows. The sum scales whole columns by x, y, z and w, so
        // it asks for the transposed matrix, whose rows are those columns.
        EXPECT_EQ(p->parameters->entries[2].state_tokens[4], dp4 ? 0 : STATEVAR_MATRIX_TRANSPOSE);
        EXPECT_EQ(p->instructions[4].opcode, uint32_t(OPCODE_MOV));
        _vorn_free_stage_program(c.ctx, p);
    }
}

TEST_F(ProgramRewrite, FogOptionCodeByMode) {
    ff_context c;
    const std::vector<insn> code = {{OPCODE_MOV, PROGRAM_OUTPUT, 2, PROGRAM_INPUT, 1},
                                    {OPCODE_ADD, PROGRAM_OUTPUT, 2, PROGRAM_INPUT, 1},
                                    {OPCODE_END, U, 0, U, 0}};
    struct {
        GLenum mode;
        // The expected code after the two original instructions, ending in the moved END. The
        // steps before LRP work out the fog factor: LINEAR takes a single MAD, EXP a MUL and EX2,
        // and EXP2 a second MUL for the square in its exponent.
        std::vector<uint32_t> tail;
    } const rows[] = {
        {GL_LINEAR, {OPCODE_MAD, OPCODE_LRP, OPCODE_MOV, OPCODE_END}},
        {GL_EXP, {OPCODE_MUL, OPCODE_EX2, OPCODE_LRP, OPCODE_MOV, OPCODE_END}},
        {GL_EXP2, {OPCODE_MUL, OPCODE_MUL, OPCODE_EX2, OPCODE_LRP, OPCODE_MOV, OPCODE_END}},
    };
    for (const auto &r : rows) {
        gl_stage_program *p = make_program(c.ctx, GL_FRAGMENT_PROGRAM_ARB, code);
        _vorn_append_fog_code(c.ctx, p, r.mode);
        std::vector<uint32_t> want = {OPCODE_MOV, OPCODE_ADD};
        want.insert(want.end(), r.tail.begin(), r.tail.end());
        EXPECT_EQ(opcodes(p), want) << r.mode;
        // Both colour writes now go to the colour temporary, saturated.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(p->instructions[i].dst.file, uint32_t(PROGRAM_TEMP));
            EXPECT_EQ(p->instructions[i].flags.saturate, 1u);
        }
        // Bit 3 is the fog coordinate, which the original code does not read.
        EXPECT_EQ(p->inputs_read & (1u << 3), 1u << 3);
        _vorn_free_stage_program(c.ctx, p);
    }
    // A program without a colour write is left alone.
    gl_stage_program *p = make_program(c.ctx, GL_FRAGMENT_PROGRAM_ARB, {{OPCODE_END, U, 0, U, 0}});
    _vorn_append_fog_code(c.ctx, p, GL_EXP);
    // With no colour to blend there is nothing to fog, so END remains the sole instruction.
    EXPECT_EQ(p->num_instructions, 1u);
    _vorn_free_stage_program(c.ctx, p);
}

TEST_F(ProgramRewrite, OutputReadsGoThroughOneTemporary) {
    ff_context c;
    gl_stage_program *p = make_program(c.ctx, GL_VERTEX_PROGRAM_ARB,
                                       {{OPCODE_MOV, PROGRAM_OUTPUT, 1, PROGRAM_TEMP, 0},
                                        {OPCODE_MOV, PROGRAM_TEMP, 1, PROGRAM_OUTPUT, 1},
                                        {OPCODE_ADD, PROGRAM_TEMP, 2, PROGRAM_OUTPUT, 1},
                                        {OPCODE_END, U, 0, U, 0}});
    // The write to output 1 and both reads move to the new temporary, and one MOV ahead of END
    // copies it to the output: four instructions become five.
    ASSERT_TRUE(_vorn_replace_output_reads(p));
    ASSERT_EQ(p->num_instructions, 5u);
    // Temporaries 0, 1 and 2 are in use: output 1 lives in temporary 3.
    EXPECT_EQ(p->instructions[0].dst.file, uint32_t(PROGRAM_TEMP));
    EXPECT_EQ(p->instructions[0].dst.index, 3u);
    EXPECT_EQ(p->instructions[1].src[0].index, 3);
    EXPECT_EQ(p->instructions[2].src[0].index, 3);
    EXPECT_EQ(p->instructions[3].opcode, uint32_t(OPCODE_MOV));
    EXPECT_EQ(p->instructions[3].dst.file, uint32_t(PROGRAM_OUTPUT));
    EXPECT_EQ(p->instructions[3].dst.index, 1u);
    EXPECT_EQ(p->instructions[4].opcode, uint32_t(OPCODE_END));
    _vorn_free_stage_program(c.ctx, p);
}

TEST_F(ProgramRewrite, InstructionEditsMoveBranchTargets) {
    ff_context c;
    std::vector<insn> code(10, {OPCODE_NOP, U, 0, U, 0});
    // The three targets cover the cases for an edit at 5: 9 branches to the edit point itself, 3
    // to before it and 4 to beyond it.
    code[9].branch_target = 5;
    code[3].branch_target = 0;
    code[4].branch_target = 8;
    gl_stage_program *p = make_program(c.ctx, GL_VERTEX_PROGRAM_ARB, code);
    ASSERT_TRUE(_vorn_insert_instructions(p, 5, 2));
    EXPECT_EQ(p->num_instructions, 12u);
    // Instruction 9 has moved to 11, and its target 5 to 7, so it still reaches the same
    // instruction.
    EXPECT_EQ(p->instructions[11].branch_target, 7);
    EXPECT_EQ(p->instructions[3].branch_target, 0);
    // The gap is filled with blank NOPs carrying the usual defaults, ready to be overwritten.
    EXPECT_EQ(p->instructions[5].opcode, uint32_t(OPCODE_NOP));
    EXPECT_EQ(p->instructions[5].dst.write_mask, 0xFu);
    // Removes the two NOPs again, which returns instructions and targets to their old numbers: 11
    // to 9, target 7 to 5 and target 10 to 8.
    ASSERT_TRUE(_vorn_delete_instructions(p, 5, 2));
    EXPECT_EQ(p->instructions[9].branch_target, 5);  // a branch to 5 stays 5
    EXPECT_EQ(p->instructions[4].branch_target, 8);
    ASSERT_TRUE(_vorn_delete_instructions(p, 5, 2));
    EXPECT_EQ(p->instructions[4].branch_target, 6);  // a branch to 8 becomes 6
    // Eight instructions are left, so five starting at 7 would run past the end, and the call
    // refuses.
    EXPECT_FALSE(_vorn_delete_instructions(p, 7, 5));
    _vorn_free_stage_program(c.ctx, p);
}

TEST_F(ProgramRewrite, TextureIndirections) {
    ff_context c;
    // TEX r0; MUL r1, r0 (arithmetic on the result); TEX r2, r1 reads a written temporary.
    gl_stage_program *p = make_program(c.ctx, GL_FRAGMENT_PROGRAM_ARB,
                                       {{OPCODE_TEX, PROGRAM_TEMP, 0, PROGRAM_INPUT, 4},
                                        {OPCODE_MUL, PROGRAM_TEMP, 1, PROGRAM_TEMP, 0},
                                        {OPCODE_TEX, PROGRAM_TEMP, 2, PROGRAM_TEMP, 1},
                                        {OPCODE_END, U, 0, U, 0}});
    EXPECT_EQ(_vorn_count_texture_instructions(p), 2u);
    // The first lookup belongs to the first indirection. The second takes its coordinate from r1,
    // which was computed from the first result, so it opens another and the count is 2.
    EXPECT_EQ(_vorn_count_texture_indirections(p), 2u);
    _vorn_free_stage_program(c.ctx, p);
}

}  // namespace
