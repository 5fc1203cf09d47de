// The core's link hook over GLSL IR to program instructions: lowering per linked stage, stage
// translation with uniform parameters and storage, and the driver's notification.
#include "vorn/program/ir_to_vorn.h"

#include "glsl/ir_optimization.h"
#include "vorn/main/context.h"
#include "vorn/main/program_pipeline.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/glsl_link_view.h"
#include "vorn/program/link_services.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_optimize.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/uniform_params.h"
#include "util/pool.h"

namespace {


// Repeats lowering passes and common optimizations on one stage's IR until a full round changes
// nothing, because either group can expose new work for the other. The stage's compiler options
// decide which constructs must be lowered.
void lower_stage(gl_context_record *ctx, exec_node_list *ir, uint32_t stage) {
    const gl_compiler_options &o = ctx->limits.compiler_options[stage];
    // Division, exp, log and mod are lowered for every stage; pow joins them only when the options
    // rule it out.
    const uint32_t mask = LOWER_INSTR_FDIV | LOWER_INSTR_IDIV | LOWER_INSTR_EXP | LOWER_INSTR_LOG | LOWER_INSTR_MOD |
                          (o.emit_no_pow ? LOWER_INSTR_POW : 0u);
    const bool no_indirect =
        o.emit_no_indirect_input || o.emit_no_indirect_output || o.emit_no_indirect_temp || o.emit_no_indirect_uniform;
    // Kept across rounds for the common passes, so it must be told whenever a lowering pass
    // outside them altered the IR.
    glsl_passes_memo memo;
    for (bool progress = true; progress;) {
        bool lowered = lower_mat_op_to_vec(ir);
        lowered |= lower_instructions(ir, mask);
        lowered |= lower_jumps(ir, o.emit_no_main_return, o.emit_no_cont, o.emit_no_loops);
        if (lowered) memo.changed();
        // The call stands left of the || so that it runs even when lowering has already made
        // progress. The result also saves the first group's flag, which the next assignment
        // overwrites.
        progress = glsl_common_passes_round(ir, true, false, &o, ctx->limits.native_integers, &memo) || lowered;
        lowered = lower_vector_constructors(ir, true);
        // With an if depth of 0 no branch may remain, so discards are dealt with before the ifs
        // are flattened.
        if (o.max_if_depth == 0) lowered |= lower_discard(ir);
        lowered |= lower_if_to_cond_assign(ir, static_cast<int>(o.max_if_depth));
        if (o.emit_no_noise) lowered |= lower_noise(ir);
        if (no_indirect)
            lowered |= lower_variable_index_to_cond_assign(static_cast<int>(stage), ir, o.emit_no_indirect_input,
                                                           o.emit_no_indirect_output, o.emit_no_indirect_temp,
                                                           o.emit_no_indirect_uniform);
        lowered |= lower_vec_index_to_cond_assign(ir);
        lowered |= lower_vector_insert(ir, true);
        if (lowered) memo.changed();
        progress |= lowered;
    }
}

}  // namespace

// The returned program carries the creation reference, which the caller must release, beside the
// one held by the shader.
gl_stage_program *ir_to_vorn_translate_stage(gl_context_record *ctx, gl_glsl_program *program, gl_shader *shader) {
    // An out-of-range stage falls back to 0, which keeps the compiler_options index within bounds.
    const uint32_t stage = shader->stage < VORN_SHADER_STAGES ? shader->stage : 0;
    gl_stage_program *P = _vorn_new_glsl_stage_program(ctx, program, stage);
    if (P == nullptr) return nullptr;
    void *pool = pool_new_context();
    // A failed pool leaves view null too, so one check covers both failures.
    st_glsl_link_view *view = pool != nullptr ? _vorn_make_glsl_link_view(pool, program) : nullptr;
    if (view == nullptr) {
        pool_free(pool);
        _vorn_release_program(ctx, P);
        return nullptr;
    }
    // Must precede translation, which expects the uniforms in the parameter list.
    _vorn_add_shader_uniforms_to_parameters(program, shader, P->parameters);
    // Translation counts as successful only if the program's link status also still holds
    // afterwards.
    const bool translated =
        ir_to_vorn_translate_ir(ctx, P, view, &ctx->limits.compiler_options[stage], shader->ir,
                                (ctx->glsl.own.flags & GLSL_DUMP) != 0) &&
        program->link_status;
    // The view is needed only during translation, so its pool goes before the result is tested and
    // both outcomes free it.
    pool_free(pool);
    if (!translated) {
        _vorn_release_program(ctx, P);
        return nullptr;
    }
    ir_record_program_inouts(shader->ir, P, stage);
    P->samplers_used = shader->linked.active_samplers;
    P->shadow_samplers = shader->linked.shadow_samplers;
    _vorn_update_program_sampler_units(program, P);
    if (stage == 4)
        static_cast<gl_fragment_stage_program *>(P)->depth_layout = program->stage_results.fragment_depth_layout;
    _vorn_reference_program(ctx, &shader->program, P);
    if (!(ctx->glsl.own.flags & GLSL_NO_OPT)) _vorn_optimize_program(P);
    _vorn_bind_uniform_storage_to_parameters(ctx, program, P->parameters);
    // The status is read again after storage binding. On failure both references go: the shader's,
    // then the one from creation.
    if (!program->link_status) {
        _vorn_reference_program(ctx, &shader->program, nullptr);
        _vorn_release_program(ctx, P);
        return nullptr;
    }
    return P;
}

bool ir_to_vorn_link_hook(gl_context_record *ctx, gl_glsl_program *program) {
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s)
        if (program->linked_shaders[s] != nullptr) lower_stage(ctx, program->linked_shaders[s]->ir, s);
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) {
        gl_shader *shader = program->linked_shaders[s];
        if (shader == nullptr) continue;
        gl_stage_program *P = ir_to_vorn_translate_stage(ctx, program, shader);
        // A stage without a program does not stop the loop; the remaining stages are still
        // translated.
        if (P == nullptr) continue;
        _vorn_copy_stage_layout_to_program(s, program, P);
        _vorn_reference_program(ctx, &shader->program, P);
        // A driver without this callback counts as accepting. A refusal ends the link at once:
        // later stages stay untranslated, while programs already attached to their shaders remain
        // there.
        if (ctx->driver.NotifyProgramString != nullptr && !ctx->driver.NotifyProgramString(ctx, _vorn_glsl_stage_target(s), P)) {
            _vorn_release_program(ctx, P);
            return false;
        }
        // Drops the creation reference; the shader's own keeps the program alive.
        _vorn_release_program(ctx, P);
    }
    return program->link_status != 0;
}
