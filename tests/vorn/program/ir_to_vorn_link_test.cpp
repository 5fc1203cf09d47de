// The core's link hook over program instructions, on programs linked by hand.
#include <gtest/gtest.h>

#include <string>

#include "glsl/glsl_types.h"
#include "link_fixture.h"
#include "vorn/main/context.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/ir_to_vorn.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"

namespace {

// Links small programs through ir_to_vorn_link_hook and checks what each stage's shader holds
// afterwards. A case builds a core_hook_case, registers uniform c, compiles one or both of the
// shared sources through add_shader, and then calls the hook on the fixture's program. Flags and
// driver callbacks must be in place before that call, because they steer the link. The results are
// read from the program attached to each shader, or from the captured output streams in the dump
// case.
const char *const vertex_source = "#version 330\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n";
const char *const fragment_source =
    "#version 330\nuniform vec4 c;\nout vec4 color;\nvoid main() { color = c * 2.0; }\n";

struct core_hook_case : link_fixture {
    // Both callbacks belong together: the hook obtains stage programs through the context's
    // driver, and the fixture's destructor drops the shaders' references to them.
    core_hook_case() {
        ctx()->driver.NewProgram = _vorn_new_program;
        ctx()->driver.DeleteProgram = _vorn_free_stage_program;
    }
};

TEST(IrToVornLinkHook, EachStageBecomesCoreInstructionsWithItsUniforms) {
    core_hook_case f;
    gl_uniform_storage_entry *c = f.add_uniform("c", &glsl_type_vec4);
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Filled before the link so that the values have to travel from uniform storage into the
    // parameter list; component 3 must arrive there as 4.0.
    memcpy(c->storage, value, sizeof value);
    gl_shader *vs = f.add_shader(vertex_source, 0);
    gl_shader *fs = f.add_shader(fragment_source, 4);
    ASSERT_TRUE(vs != nullptr && fs != nullptr);
    ASSERT_TRUE(ir_to_vorn_link_hook(f.ctx(), f.prog)) << f.prog->info_log;
    for (gl_shader *s : {vs, fs}) {
        ASSERT_NE(s->program, nullptr);
        // The shader holds the sole reference, which the fixture's destructor releases.
        EXPECT_EQ(s->program->ref_count, 1);
        ASSERT_GT(s->program->num_instructions, 0u);
        EXPECT_EQ(s->program->instructions[s->program->num_instructions - 1].opcode, uint32_t{OPCODE_END});
    }
    EXPECT_EQ(fs->program->target, static_cast<GLenum>(GL_FRAGMENT_PROGRAM_ARB));
    const int32_t pc = _vorn_parameter_list_find_name(fs->program->parameters, "c");
    ASSERT_GE(pc, 0);
    EXPECT_EQ(fs->program->parameters->values[pc][3], 4.0f);  // storage bound and copied
    // The fixture numbers fragment outputs from slot 4, so the single output color sets bit 4, a
    // mask of 0x10.
    EXPECT_EQ(fs->program->outputs_written, uint64_t{1} << 4);
}

TEST(IrToVornLinkHook, ARefusedStageFailsTheLink) {
    core_hook_case f;
    f.add_uniform("c", &glsl_type_vec4);
    gl_shader *vs = f.add_shader(vertex_source, 0);
    gl_shader *fs = f.add_shader(fragment_source, 4);
    ASSERT_TRUE(vs != nullptr && fs != nullptr);
    // Accepts the vertex target and refuses the fragment one. The link must fail as a whole, yet
    // the vertex shader still has its program afterwards.
    f.ctx()->driver.NotifyProgramString = [](gl_context_record *, GLenum target, gl_stage_program *) -> GLboolean {
        return target == GL_VERTEX_PROGRAM_ARB;
    };
    EXPECT_FALSE(ir_to_vorn_link_hook(f.ctx(), f.prog));
    EXPECT_NE(vs->program, nullptr);
}

// VORN_GLSL "nopt" leaves the translated instructions as translated; without it the
// optimizer folds the move of the product into the multiply.
TEST(IrToVornLinkHook, NoOptFlagSkipsTheOptimizer) {
    uint32_t counts[2] = {};
    for (int nopt = 0; nopt < 2; ++nopt) {
        // A fresh fixture per pass keeps the flag and the linked program of one pass out of the
        // other.
        core_hook_case f;
        f.add_uniform("c", &glsl_type_vec4);
        gl_shader *fs = f.add_shader(fragment_source, 4);
        ASSERT_NE(fs, nullptr);
        if (nopt) f.ctx()->glsl.own.flags |= GLSL_NO_OPT;
        ASSERT_TRUE(ir_to_vorn_link_hook(f.ctx(), f.prog)) << f.prog->info_log;
        ASSERT_NE(fs->program, nullptr);
        counts[nopt] = fs->program->num_instructions;
    }
    EXPECT_GT(counts[1], counts[0]);
}

// VORN_GLSL "dump": the linked IR on stderr under its header, then the instructions on
// stdout, numbered, each group under the IR it came from.
TEST(IrToVornLinkHook, DumpFlagPrintsTheIrAndTheAnnotatedListing) {
    core_hook_case f;
    f.prog->name = 9;
    f.add_uniform("c", &glsl_type_vec4);
    ASSERT_NE(f.add_shader(fragment_source, 4), nullptr);
    f.ctx()->glsl.own.flags |= GLSL_DUMP;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The result is kept and asserted after both captures have ended, since a failing ASSERT
    // returns at once and would leave the streams redirected.
    const bool linked = ir_to_vorn_link_hook(f.ctx(), f.prog);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(linked) << f.prog->info_log;
    const size_t ir = err.find("GLSL IR for linked fragment program 9:\n");
    ASSERT_NE(ir, std::string::npos) << err;
    EXPECT_NE(err.find("function main", ir), std::string::npos) << err;
    // Searching from the first header's offset also checks the order: this header has to follow
    // the GLSL IR.
    EXPECT_NE(err.find("Vorn IR for linked fragment program 9:\n", ir), std::string::npos) << err;
    EXPECT_EQ(out.compare(0, 5, "  0: "), 0) << out;
    EXPECT_NE(out.find("(assign"), std::string::npos) << out;  // the IR the first instructions came from
    EXPECT_NE(out.find("MUL "), std::string::npos) << out;
    EXPECT_NE(out.find("END\n"), std::string::npos) << out;
}

}  // namespace
