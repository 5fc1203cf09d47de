// The link hook: lowering passes per linked stage, stage translation into tracker programs,
// the linked-source dump and the stream-output description.
#include "vorn/tracker/st_glsl_link.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/glsl_version.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_print_visitor.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_state.h"
#include "pipe/zirc/zirc_token.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/program_pipeline.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/glsl_link_view.h"
#include "vorn/program/link_services.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/program/uniform_params.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_glsl_to_zirc.h"
#include "vorn/tracker/st_program.h"

namespace {

// Turns a linked GLSL program into tracker programs, one per linked stage. The hook first lowers
// the IR of the linked stages to what the driver and compiler options accept, then translates each
// stage and offers the result to the driver's notification hook. A translated program is held by
// its shader and carries the visitor that produced it. Stream-output filling later reads the
// linker's results through that visitor. This table is indexed by the core's stage number, so its
// order must match that numbering.
constexpr pipe_shader_stage pipe_stages[VORN_SHADER_STAGES] = {PIPE_SHADER_VERTEX,    PIPE_SHADER_TESS_CTRL,
                                                              PIPE_SHADER_TESS_EVAL, PIPE_SHADER_GEOMETRY,
                                                              PIPE_SHADER_FRAGMENT,  PIPE_SHADER_COMPUTE};
// Serves both as the key for finding an existing parameter and as the definition of a new one.
constexpr int32_t wpos_transform_tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_FB_WPOS_Y_TRANSFORM, 0, 0,
                                                              0};

pipe_driver *driver_of(const gl_context_record *ctx) {
    return ctx->st_context != nullptr && ctx->st_context->pipe != nullptr ? ctx->st_context->pipe->driver : nullptr;
}

// Without a driver a capability reads as absent, so lower_stage then chooses the lowering that
// does not depend on it.
bool shader_cap(const gl_context_record *ctx, uint32_t stage, uint32_t cap) {
    pipe_driver *d = driver_of(ctx);
    return d != nullptr && d->query_shader_cap(d, pipe_stages[stage], static_cast<pipe_shader_cap>(cap)) != 0;
}

bool driver_cap(const gl_context_record *ctx, uint32_t cap) {
    pipe_driver *d = driver_of(ctx);
    return d != nullptr && d->query_cap(d, static_cast<pipe_cap>(cap)) != 0;
}

// Rewrites one stage's IR in place. Single passes run first, each gated by options, capabilities
// or the census, and then a loop repeats the optimisation passes until a whole round changes
// nothing.
void lower_stage(gl_context_record *ctx, gl_shader *shader, uint32_t stage) {
    exec_node_list *ir = shader->ir;
    const gl_compiler_options &options = ctx->limits.compiler_options[stage];
    const bool dops = shader_cap(ctx, stage, 23);
    const bool dfrexp = shader_cap(ctx, stage, 24);
    // A pass whose operations and nodes the list does not hold is left out; once a pass
    // changed the list (its new nodes may be what a later one lowers) every later one runs.
    const ir_census census = ir_take_census(ir);
    bool changed = false;
    // If matrix operands were absent from the census but the packing pass changed the list, the
    // matrix pass still runs, because the census no longer describes the list.
    auto may_act = [&](bool present) { return changed || present; };
    if (options.emit_no_indirect_input || options.emit_no_indirect_output || options.emit_no_indirect_temp ||
        options.emit_no_indirect_uniform)
        changed |= lower_variable_index_to_cond_assign(static_cast<int>(stage), ir, options.emit_no_indirect_input,
                                                       options.emit_no_indirect_output, options.emit_no_indirect_temp,
                                                       options.emit_no_indirect_uniform);
    if (ctx->extensions.ARB_shading_language_packing && may_act(lower_packing_builtins_may_act(census)))
        changed |= lower_packing_builtins(ir);
    if (!driver_cap(ctx, PIPE_CAP_GATHER_OFFSET_ARRAYS) && may_act(census.gather_offset_array))
        changed |= lower_offset_arrays(ir);
    if (may_act(census.matrix_operand)) changed |= lower_mat_op_to_vec(ir);
    // These are lowered whatever the options say; the conditions below just add bits.
    uint32_t mask = LOWER_INSTR_FDIV | LOWER_INSTR_EXP | LOWER_INSTR_LOG | LOWER_INSTR_MOD | LOWER_INSTR_LDEXP |
                    LOWER_INSTR_CARRY | LOWER_INSTR_BORROW;
    if (options.emit_no_sat) mask |= LOWER_INSTR_SAT;
    if (options.emit_no_pow) mask |= LOWER_INSTR_POW;
    if (!dfrexp) mask |= LOWER_INSTR_DOUBLE_FREXP_LDEXP;
    if (!dops) mask |= LOWER_INSTR_DOUBLE_ROUNDING;
    if (!ctx->limits.native_integers) mask |= LOWER_INSTR_IDIV;
    if (may_act(lower_instructions_may_act(census))) changed |= lower_instructions(ir, mask);
    if (may_act(census.block_member_read)) {
        lower_ubo_reference(shader, ir);
        changed = true;  // it does not say whether it changed the list
    }
    if (may_act(census.has(ir_op_vector_extract))) changed |= lower_vec_index_to_cond_assign(ir);
    if (may_act(census.has(ir_op_vector_insert))) changed |= lower_vector_insert(ir, true);
    if (may_act(census.has(ir_op_vector))) changed |= lower_vector_constructors(ir, false);
    if (may_act(census.has(ir_op_noise))) changed |= lower_noise(ir);
    // With an if depth of 0 the loop below flattens conditionals, so discards have to be prepared
    // for that first. The result is not kept because no later step reads changed.
    if (options.max_if_depth == 0 && may_act(census.discard)) lower_discard(ir);
    glsl_passes_memo memo;
    // Used for both the memo check and the rounds below, so the two cannot disagree.
    constexpr bool locations_assigned = false;
    // The linker's rounds ended on this list with these passes: where the lowering above
    // changed none of its nodes, the passes quiet then are quiet still.
    const glsl_settled_rounds *settled = shader->settled_rounds;
    // The memo is reused just when the options, integer support, location state and list digest
    // all match those of the linker's rounds; a mismatch in one starts with an empty memo.
    if (settled != nullptr && settled->linked && settled->options == options &&
        settled->native_integers == (ctx->limits.native_integers != 0) &&
        settled->uniform_locations_assigned == locations_assigned && ir_list_digest(ir) == settled->digest)
        memo = settled->memo;
    for (bool progress = true; progress;) {
        const bool jumps = lower_jumps(ir, options.emit_no_main_return, options.emit_no_cont, options.emit_no_loops);
        // A pass recorded as quiet may have work again after this change, so the memo has to be
        // told.
        if (jumps) memo.changed();
        // Assigns progress afresh for this round; the two passes outside the common round are
        // merged in at the end. Leaving either out could stop the loop while work remains.
        progress = glsl_common_passes_round(ir, true, locations_assigned, &options, ctx->limits.native_integers, &memo);
        const bool ifs = lower_if_to_cond_assign(ir, static_cast<int>(options.max_if_depth));
        if (ifs) memo.changed();
        progress |= jumps || ifs;
    }
}

// Drops unused slots from both ends of each array declaration.
void trim_array_decls(st_zirc_array_decl *decls, uint32_t count, uint64_t mask, uint32_t patch_mask) {
    auto used = [&](uint32_t slot) {
        // Slots from 58 up are looked up in patch_mask counting from bit 0, so slot 60 tests bit
        // 2. The limit of 32 keeps the shift within the mask.
        if (slot >= 58) return slot - 58 < 32 && (patch_mask >> (slot - 58) & 1) != 0;
        return slot < 64 && (mask >> slot & 1) != 0;
    };
    for (uint32_t i = 0; i < count; ++i) {
        st_zirc_array_decl &d = decls[i];
        // Taken before trimming moves first_slot, so the declaration keeps its kind throughout.
        const bool patch = d.first_slot >= 58;
        // A slot on the other side of 58 counts as unused. A declaration of slots 56 to 59 with
        // just 57 used loses 56 at the front, then 59 and 58 at the back, and ends as slot 57 with
        // a count of 1.
        auto slot_used = [&](uint32_t slot) { return patch == (slot >= 58) ? used(slot) : false; };
        // The count test ends the loop for a declaration with no used slots, which is left with a
        // count of 0. Unused slots between used ones stay, since trimming works from the ends.
        while (d.slot_count > 0 && !slot_used(d.first_slot)) {
            ++d.first_slot;
            --d.slot_count;
        }
        while (d.slot_count > 0 && !slot_used(d.first_slot + d.slot_count - 1)) --d.slot_count;
    }
}

// Makes sure the parameter list holds the window position transform and gives the visitor its
// index. An existing entry with the same tokens is reused rather than added twice.
void add_wpos_transform(glsl_to_zirc_visitor *v, gl_stage_program *P) {
    gl_param_list *list = P->parameters;
    for (uint32_t i = 0; i < list->count; ++i) {
        if (memcmp(list->entries[i].state_tokens, wpos_transform_tokens, sizeof wpos_transform_tokens) == 0) {
            v->wpos_transform_param = static_cast<int32_t>(i);
            return;
        }
    }
    char *name = _vorn_program_state_string(wpos_transform_tokens);
    v->wpos_transform_param =
        _vorn_parameter_list_add(list, PROGRAM_STATE, name, 4, 0, nullptr, wpos_transform_tokens);
    // The name string belongs to this function and is freed once the entry has been added.
    free(name);
    // Adds this state's flags to those of the list, so that the list also reports its dependence
    // on it.
    list->state_flags |= make_state_flags(wpos_transform_tokens);
}

}  // namespace

// Builds the tracker program for one linked stage. On success the caller receives the creation
// reference and must release it, while the shader holds another. Null means failure; the
// translation failures handled here also leave link_status at 0 or arise from a missing visitor
// slot.
gl_stage_program *st_glsl_translate_stage(gl_context_record *ctx, gl_glsl_program *program, gl_shader *shader) {
    // An out-of-range stage falls back to 0 so that the tables indexed by stage below stay within
    // bounds.
    const uint32_t stage = shader->stage < VORN_SHADER_STAGES ? shader->stage : 0;
    gl_stage_program *P = _vorn_new_glsl_stage_program(ctx, program, stage);
    if (P == nullptr) return nullptr;
    auto *v = new (std::nothrow) glsl_to_zirc_visitor();
    // The view is allocated from the visitor's pool, so the visitor has to exist first.
    st_glsl_link_view *view = v != nullptr && v->pool != nullptr ? _vorn_make_glsl_link_view(v->pool, program) : nullptr;
    // Covers a failed visitor, pool or view alike; deleting a null visitor is allowed.
    if (view == nullptr) {
        delete v;
        pool_strcat(&program->info_log, "error: out of memory translating the program\n");
        program->link_status = 0;
        _vorn_release_program(ctx, P);
        return nullptr;
    }
    v->ctx = ctx;
    v->stage_program = P;
    v->glsl_program = view;
    v->linked_shader = shader;
    v->compiler_options = &ctx->limits.compiler_options[stage];
    v->glsl_version = static_cast<int32_t>(ctx->limits.glsl_version);
    v->has_native_integers = ctx->limits.native_integers != 0;
    v->has_sqrt = shader_cap(ctx, stage, 20);
    v->has_fma = shader_cap(ctx, stage, 25);

    _vorn_copy_stage_layout_to_program(stage, program, P);
    _vorn_add_shader_uniforms_to_parameters(program, shader, P->parameters);
    // Changes the IR, so it has to run before the translation that reads it.
    lower_output_reads(static_cast<int>(stage), shader->ir);
    st_glsl_translate_ir(v, shader->ir, static_cast<int>(stage));
    if (ctx->glsl.own.flags & GLSL_DUMP) {
        // VORN_GLSL "dump": the lowered IR each stage was translated from.
        _vorn_log_message("\n");
        _vorn_log_message("GLSL IR for linked %s program %d:\n", glsl_stage_display_name(static_cast<int32_t>(stage)),
                          program->name);
        if (FILE *log = _vorn_log_stream()) ir_print_with_types(log, shader->ir, nullptr);
        _vorn_log_message("\n\n");
    }

    // The core's instructions are not used for a translated stage.
    _vorn_instructions_free(P->instructions, P->num_instructions);
    // Cleared along with the count so that the program does not keep a pointer to freed
    // instructions.
    P->instructions = nullptr;
    P->num_instructions = 0;
    // Records the input and output masks that the two trims and the window position test below
    // depend on.
    ir_record_program_inouts(shader->ir, P, stage);
    trim_array_decls(v->input_array_decls, v->input_array_count, P->inputs_read, P->patch_inputs_read);
    trim_array_decls(v->output_array_decls, v->output_array_count, P->outputs_written, P->patch_outputs_written);
    st_zirc_record_samplers(v, P);
    // Stage 4 is the fragment entry of pipe_stages. The transform is added just when bit 0 of the
    // inputs is read.
    if (stage == 4 && (P->inputs_read & 1) != 0) add_wpos_transform(v, P);

    _vorn_reference_program(ctx, &shader->program, P);
    // Comes after add_wpos_transform, so that storage is bound against the list with that
    // parameter included.
    _vorn_bind_uniform_storage_to_parameters(ctx, program, P->parameters);
    glsl_to_zirc_visitor **slot = st_program_glsl_to_zirc(P);
    // Translation may have cleared link_status, so it is tested here again. The visitor is then
    // deleted, because no program took it over.
    if (!program->link_status || slot == nullptr) {
        // The shader keeps the program; the creation reference goes.
        delete v;
        _vorn_release_program(ctx, P);
        return nullptr;
    }
    *slot = v;
    return P;
}

bool st_glsl_link_hook(gl_context_record *ctx, gl_glsl_program *program) {
    // The linked stages are lowered before the first one is translated.
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s)
        if (program->linked_shaders[s] != nullptr) lower_stage(ctx, program->linked_shaders[s], s);
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) {
        gl_shader *shader = program->linked_shaders[s];
        if (shader == nullptr) continue;
        gl_stage_program *P = st_glsl_translate_stage(ctx, program, shader);
        // A stage that yields no program does not fail the hook; the loop moves on to the next
        // one.
        if (P == nullptr) continue;
        _vorn_reference_program(ctx, &shader->program, P);
        const bool accepted = ctx->driver.NotifyProgramString == nullptr ||
                              ctx->driver.NotifyProgramString(ctx, _vorn_glsl_stage_target(s), P);
        if (!accepted) {
            // A refusal drops the shader's reference as well as the creation reference. The stages
            // after it are not translated, and the sources are not dumped.
            _vorn_reference_program(ctx, &shader->program, nullptr);
            _vorn_release_program(ctx, P);
            return false;
        }
        // The shader's reference keeps the program alive from here on.
        _vorn_release_program(ctx, P);
    }
    st_dump_linked_sources(ctx, program);
    return true;
}

// Appends the attached shaders' sources to the file named by ST_DUMP_SHADERS, with an optional
// forced version line and the text of ST_DUMP_INSERT placed ahead of them. Nothing is written for
// a program whose name is 0.
void st_dump_linked_sources(gl_context_record *ctx, gl_glsl_program *program) {
    const char *file_name = getenv("ST_DUMP_SHADERS");
    const char *insert = getenv("ST_DUMP_INSERT");
    if (file_name == nullptr || program->name == 0) return;
    // Append mode lets the dumps of successive programs collect in one file.
    FILE *f = fopen(file_name, "a");
    if (f == nullptr) return;
    const uint32_t forced = ctx->limits.force_glsl_version;
    for (uint32_t i = 0; i < program->num_attached; ++i) {
        const gl_shader *shader = program->attached[i];
        if (shader == nullptr) continue;
        const char *source = shader->source != nullptr ? shader->source : "";
        fprintf(f, "GLSL %s shader %d source for linked program %d:\n",
                glsl_stage_display_name(static_cast<int32_t>(shader->stage)), static_cast<int>(i),
                static_cast<int>(program->name));
        bool skip_version = false;
        if (forced != 0) {
            fprintf(f, "#version %i\n", static_cast<int>(forced));
            skip_version = true;
        }
        if (insert != nullptr) {
            // GLSL wants #version ahead of other code, so a version line is written before the
            // inserted text unless a forced one is there already.
            if (forced == 0 && program->language_version != 0)
                fprintf(f, "#version %i\n", static_cast<int>(program->language_version));
            fprintf(f, "%s\n", insert);
            skip_version = true;
        }
        // The source's own version line is dropped when one was forced or text was inserted, since
        // it would come too late or twice. It is recognised just at the very start of the source.
        if (skip_version && strncmp(source, "#version ", 9) == 0) {
            const char *newline = strchr(source, '\n');
            // Without a newline the version line is the whole source, so nothing is left to write.
            if (newline != nullptr) fprintf(f, "%s\n", newline + 1);
        } else {
            fprintf(f, "%s\n", source);
        }
    }
    fclose(f);
}

// Translates the linker's transform feedback result into the driver's description, using
// output_map to turn output slots into registers.
void st_fill_stream_output_info(const glsl_to_zirc_visitor *v, const uint32_t *output_map,
                                pipe_stream_output_info *so) {
    const gl_linked_xfb_info &xfb = static_cast<const gl_glsl_program *>(v->glsl_program->program)->linked_xfb;
    // The description holds a fixed number of outputs; the linker keeps within it.
    const uint32_t count = xfb.output_count < PIPE_MAX_SO_OUTPUTS ? xfb.output_count : PIPE_MAX_SO_OUTPUTS;
    for (uint32_t k = 0; k < count; ++k) {
        const gl_xfb_output_entry &o = xfb.outputs[k];
        // output_map is read for slots below 64; a higher slot falls back to register 0.
        const uint32_t reg = o.output_slot < 64 ? output_map[o.output_slot] : 0;
        so->output[k].word = pipe_so_entry(reg, o.first_component, o.component_count, o.buffer, o.destination_offset).word;
        // The stream number goes into the low two bits, which hold 0 to 3; the remaining bits keep
        // their value.
        so->output[k].unused = (so->output[k].unused & ~3u) | (o.stream & 3u);
    }
    for (uint32_t b = 0; b < 4 && b < PIPE_MAX_SO_BUFFERS; ++b) so->stride[b] = xfb.buffer_stride[b];
    // Stores the clamped count, so it matches the number of entries filled above.
    so->num_outputs = count;
}
