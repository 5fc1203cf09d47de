// The link driver: groups a program's shaders by stage, links each stage, checks and lowers the
// stages, assigns locations and records the results in the program.
#include <stdarg.h>
#include <string.h>

#include "glsl/glsl_compile.h"
#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_version.h"
#include "glsl/ir_optimization.h"
#include "glsl/linker/link_internal.h"
#include "glsl/linker/link_stage.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Drives a link from attached shaders to a finished program. link_program_shaders validates the
// shaders, sorts them into one list per stage, empties the program's stage slots and hands over to
// link_stages, which links each stage, checks neighbours against each other, optimises, and then
// assigns varyings, uniforms and atomic buffers. Failure travels through link_status:
// link_report_error clears it and appends to the info log, and the driver tests it between steps.
// Working memory comes from a temporary context, so the surviving code is moved out of it at the
// end.
void report(gl_glsl_program *prog, const char *prefix, const char *format, va_list args) {
    if (prog->info_log == nullptr) prog->info_log = pool_strdup(prog, "");
    if (prog->info_log == nullptr) return;
    pool_strcat(&prog->info_log, prefix);  // a log that cannot grow keeps the message alone
    pool_append_vprintf(&prog->info_log, format, args);
}

// Every variable of the list of the given mode still unmatched becomes an ordinary global.
void link_demote_unmatched_varyings(gl_shader *sh, ir_variable_mode mode) {
    link_each_variable(sh->ir, [&](ir_variable *v) {
        // As plain globals, these variables no longer count as part of the interface, and the
        // run_dead_code call that follows can drop them along with the code that feeds them.
        if (v->mode() == mode && v->has_bit(ir_var_bits::unmatched)) v->set_mode(ir_var_auto);
    });
}

// Repeats until a pass changes nothing, because removing one assignment can leave another variable
// unused.
void run_dead_code(gl_shader *sh) {
    while (do_dead_code(sh->ir, false)) {
    }
}

// The program's slot takes the new shader; the previous holder loses its reference.
void set_linked_shader(glsl_compiler_context *ctx, gl_glsl_program *prog, uint32_t stage, gl_shader *sh) {
    // Setting the same shader again must return early, or its count would rise without a new
    // holder. Null empties the slot. A shader from link_new_shader arrives with count 0 and holds
    // 1 after this.
    gl_shader *old = prog->linked_shaders[stage];
    if (old == sh) return;
    if (sh) sh->ref_count++;
    prog->linked_shaders[stage] = sh;
    if (old && --old->ref_count <= 0) link_delete_shader(ctx, old);
}

// The conventional slot of a built-in input or output, or -1.
int32_t builtin_slot(const ir_variable *v) {
    if (strncmp(v->name, "gl_", 3) != 0) return -1;
    struct row {
        const char *name;
        ir_variable_mode mode;
        int32_t slot;
    };
    // The mode is part of the key, since input and output slots are numbered separately:
    // gl_Position as output and gl_FragCoord as input both have 0. A location the variable already
    // carries wins over the table.
    static constexpr row rows[] = {
        {"gl_Position", ir_var_shader_out, 0},   {"gl_PointSize", ir_var_shader_out, 12},
        {"gl_FragCoord", ir_var_shader_in, 0},   {"gl_FrontFacing", ir_var_shader_in, 22},
        {"gl_PointCoord", ir_var_shader_in, 23}, {"gl_FragDepth", ir_var_shader_out, 0},
        {"gl_FragColor", ir_var_shader_out, 2},  {"gl_FragData", ir_var_shader_out, 4},
    };
    for (const row &r : rows)
        if (v->mode() == r.mode && strcmp(v->name, r.name) == 0) return v->location >= 0 ? v->location : r.slot;
    return -1;
}

// ES and desktop versions are separate scales. With thresholds 130 and 300, desktop 120 and ES 100
// are below, while ES 300 is not.
bool below_version(const gl_glsl_program *prog, uint32_t desktop, uint32_t es) {
    return prog->language_version < (prog->is_es ? es : desktop);
}

// Links and checks each stage, then the stages together; returns at the first failing check.
void link_stages(glsl_compiler_context *ctx, gl_glsl_program *prog, void *mem, gl_shader ***lists, const uint32_t *counts,
                 uint32_t num_xfb) {
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        if (counts[s] == 0) continue;
        gl_shader *sh = link_intrastage_shaders(mem, ctx, prog, lists[s], counts[s]);
        if (!prog->link_status) {
            // The shader is not in a slot yet and has no reference, so it must be deleted directly
            // on this path and on the one after the stage checks. From set_linked_shader on, the
            // slot holds it.
            if (sh) link_delete_shader(ctx, sh);
            return;
        }
        if (sh) {
            gl_program_stage_results &r = prog->stage_results;
            switch (s) {
            case STAGE_VERTEX: link_check_vertex_stage(prog, sh); break;
            case STAGE_TESS_EVAL:
                link_scan_clip_outputs(prog, sh, &r.tes_uses_clip_distance, &r.tes_clip_distance_array_size);
                break;
            case STAGE_GEOMETRY:
                r.gs_vertices_in = link_gs_input_vertices(r.gs_input_type);
                link_scan_clip_outputs(prog, sh, &r.gs_uses_clip_distance, &r.gs_clip_distance_array_size);
                break;
            case STAGE_FRAGMENT: link_check_fragment_stage(prog, sh); break;
            default: break;
            }
            if (!prog->link_status) {
                link_delete_shader(ctx, sh);
                return;
            }
        }
        set_linked_shader(ctx, prog, s, sh);
    }

    // The last stage before rasterisation decides the clip distances, so geometry is asked before
    // tessellation evaluation and that before vertex.
    const gl_program_stage_results &r = prog->stage_results;
    if (counts[STAGE_GEOMETRY])
        prog->last_clip_distance_array_size = r.gs_clip_distance_array_size;
    else if (counts[STAGE_TESS_EVAL])
        prog->last_clip_distance_array_size = r.tes_clip_distance_array_size;
    else if (counts[STAGE_VERTEX])
        prog->last_clip_distance_array_size = r.vs_clip_distance_array_size;
    else
        prog->last_clip_distance_array_size = 0;

    link_check_global_agreement(prog, prog->linked_shaders, VORN_SHADER_STAGES, true);
    if (!prog->link_status) return;

    gl_shader **linked = prog->linked_shaders;
    // If no graphics stage is linked, first stays at STAGE_COMPUTE and the loop below finds no
    // pair to check.
    uint32_t first = STAGE_COMPUTE;
    for (uint32_t s = 0; s <= STAGE_FRAGMENT; s++) {
        if (linked[s]) {
            first = s;
            break;
        }
    }
    link_claim_explicit_locations(ctx, prog);
    link_gather_subroutine_functions(prog);
    if (!prog->link_status) return;
    link_size_tes_input_arrays(ctx, prog);

    // prev is the nearest earlier stage that is present, so absent stages are bridged: vertex,
    // geometry and fragment give the pairs vertex-geometry and geometry-fragment, while without
    // geometry the vertex stage is checked against the fragment stage directly.
    int prev = -1;
    for (uint32_t s = first; s <= STAGE_FRAGMENT; s++) {
        if (!linked[s]) continue;
        if (prev >= 0) {
            link_check_blocks_between_stages(prog, linked[prev], linked[s]);
            if (!prog->link_status) return;
            link_check_stage_interface(prog, linked[prev], linked[s]);
            if (!prog->link_status) return;
        }
        prev = static_cast<int>(s);
    }
    link_check_uniform_blocks_across_stages(prog);
    if (!prog->link_status) return;

    // The checks above compare interface blocks as whole blocks, so they are broken up into
    // variables only now.
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++)
        if (linked[s]) lower_named_interface_blocks(mem, linked[s]->ir);
    if (!below_version(prog, 130, 300) && linked[STAGE_FRAGMENT]) lower_discard_flow(linked[STAGE_FRAGMENT]->ir);

    if (!link_merge_stage_uniform_blocks(prog)) return;

    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        if (!linked[s]) continue;
        // Recursion is ruled out before the optimisation rounds work on the code.
        link_report_static_recursion(prog, linked[s]->ir);
        if (!prog->link_status) return;
        const gl_compiler_options *options = &ctx->limits.compiler_options[s];
        if (options->lower_clip_distance) lower_clip_distance(linked[s]);
        // The rounds stop at a fixed point; a shader that never settles stops after many.
        glsl_passes_memo memo;
        constexpr bool locations_assigned = false;
        // The globals the compiled shaders declared and this stage does not use (most of them
        // built-in) go first: removed inside the first round, they would count as its change and
        // make the passes before the dead-code pass run again in a second.
        const bool globals_went = do_dead_code(linked[s]->ir, locations_assigned);
        // The code is still the one the compile's rounds settled (the linker only sized, moved
        // or removed declarations nothing refers to): the passes quiet then are quiet now, but
        // for those whose linked form is another pass.
        if (const glsl_settled_rounds *c = linked[s]->settled_rounds;
            c != nullptr && !c->linked && c->options == *options && c->native_integers == (ctx->limits.native_integers != 0) &&
            c->uniform_locations_assigned == locations_assigned && ir_list_code_digest(linked[s]->ir) == c->digest)
            memo = c->memo;
        else if (globals_went)
            memo.changed();
        for (int round = 0; round < 1000 && glsl_common_passes_round(linked[s]->ir, true, locations_assigned, options,
                                                                     ctx->limits.native_integers != 0, &memo);)
            ++round;
        // The driver's lowering ends in the same rounds: kept, this lets it skip what is still
        // settled. Without the memory the driver runs every pass, as it would anyway.
        if (auto *settled = static_cast<glsl_settled_rounds *>(pool_zalloc(linked[s], sizeof(glsl_settled_rounds)))) {
            settled->memo = memo;
            settled->digest = ir_list_digest(linked[s]->ir);
            settled->options = *options;
            settled->native_integers = ctx->limits.native_integers != 0;
            settled->uniform_locations_assigned = locations_assigned;
            settled->linked = true;
            linked[s]->settled_rounds = settled;
        }
        // Comes before uniform storage is assigned, so that uniforms made from constant arrays
        // receive storage like the declared ones.
        lower_const_arrays_to_uniforms(linked[s]->ir);
    }

    // Older language versions restrict how sampler arrays are indexed. The test waits until after
    // the optimisation rounds, which can turn an index into a constant.
    if (below_version(prog, 130, 300) && !link_check_sampler_indexing(ctx, prog)) return;
    link_check_geometry_streams(ctx, prog);

    // Locations start afresh: only explicit ones survive, and those are matched already.
    for (uint32_t s = 0; s <= STAGE_FRAGMENT; s++) {
        if (!linked[s]) continue;
        link_each_variable(linked[s]->ir, [](ir_variable *v) {
            const int32_t builtin = builtin_slot(v);
            if (builtin >= 0) v->location = builtin;
            // Built-in variables are never generic varyings, whatever slot they have.
            const bool fixed = v->has_bit(ir_var_bits::explicit_location) || link_is_builtin_name(v->name);
            // For example, an output without a layout location goes back to location -1, component
            // 0 and is marked unmatched, while gl_Position gets its slot and loses the mark.
            // Variables that still carry the mark later are demoted.
            if (!fixed) {
                v->location = -1;
                v->set_location_component(0);
            }
            v->set_bit(ir_var_bits::unmatched, !fixed);
        });
    }
    // Vertex inputs and fragment outputs are the two outer ends of the pipeline. No neighbouring
    // stage gives them locations, so they are placed apart from the varyings.
    if (!link_place_inputs_or_outputs(prog, &ctx->limits, STAGE_VERTEX)) return;
    if (!link_place_inputs_or_outputs(prog, &ctx->limits, STAGE_FRAGMENT)) return;

    int first_all = -1, last = -1;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        if (!linked[s]) continue;
        if (first_all < 0) first_all = static_cast<int>(s);
        last = static_cast<int>(s);
    }

    tfeedback_decl *decls = nullptr;
    if (num_xfb != 0) {
        // Transform feedback captures what a stage before the fragment stage writes, so a program
        // starting at the fragment stage has nothing to capture.
        if (first_all == static_cast<int>(STAGE_FRAGMENT)) {
            link_report_error(prog, LM_XFB_WITHOUT_VERTEX);
            return;
        }
        decls = link_alloc_tfeedback_decls(mem, num_xfb);
        if (!decls) {
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return;
        }
        if (!link_parse_tfeedback_names(ctx, prog, mem, num_xfb, prog->xfb_varying_names, decls)) return;
    }

    if (first_all >= 0 && first_all < static_cast<int>(STAGE_FRAGMENT)) {
        gl_shader *sh = linked[last];
        // Without separable, a geometry stage lacking a vertex stage was already refused, so this
        // is the separable case: the inputs come from another program and get slots with no
        // producer given.
        if (first_all == static_cast<int>(STAGE_GEOMETRY) &&
            !link_assign_varying_slots(mem, ctx, prog, nullptr, linked[STAGE_GEOMETRY], 0, nullptr))
            return;
        // Outputs of the last stage have no consumer in this program. They still need slots if
        // transform feedback captures them or another program may read them.
        if (last != static_cast<int>(STAGE_FRAGMENT) && (num_xfb != 0 || prog->separable)) {
            if (!link_assign_varying_slots(mem, ctx, prog, sh, nullptr, num_xfb, decls)) return;
        }
        // Fragment outputs are no varyings: location 4 there is gl_FragData, not gl_TexCoord.
        if (last != static_cast<int>(STAGE_FRAGMENT)) link_trim_builtin_varyings(ctx, sh, nullptr, num_xfb, decls);
        // In a separable program the reader may be elsewhere, so unmatched outputs have to stay.
        if (!prog->separable) link_demote_unmatched_varyings(sh, ir_var_shader_out);
        run_dead_code(sh);
    }
    if (first_all == static_cast<int>(STAGE_FRAGMENT)) {
        gl_shader *sh = linked[STAGE_FRAGMENT];
        link_trim_builtin_varyings(ctx, nullptr, sh, 0, nullptr);
        if (!prog->separable)
            link_demote_unmatched_varyings(sh, ir_var_shader_in);
        else if (!link_assign_varying_slots(mem, ctx, prog, nullptr, sh, 0, nullptr))
            return;
        run_dead_code(sh);
    }
    // Pairs are handled from the last stage backwards so that dead code spreads upstream. With
    // vertex, geometry and fragment, an output the fragment stage ignores is demoted in geometry
    // first; dead-code removal can then drop the geometry input feeding it, and the vertex output
    // behind that finds no match in the next turn.
    int next = last;
    for (int i = last - 1; i >= 0; i--) {
        if (!linked[i]) continue;
        gl_shader *p = linked[i], *c = linked[next];
        // The feedback declarations go only with the pair that ends in the fragment stage, because
        // the stage just before it is the one captured.
        if (!link_assign_varying_slots(mem, ctx, prog, p, c, next == static_cast<int>(STAGE_FRAGMENT) ? num_xfb : 0,
                                       next == static_cast<int>(STAGE_FRAGMENT) ? decls : nullptr))
            return;
        link_trim_builtin_varyings(ctx, p, c, next == static_cast<int>(STAGE_FRAGMENT) ? num_xfb : 0,
                                   next == static_cast<int>(STAGE_FRAGMENT) ? decls : nullptr);
        link_demote_unmatched_varyings(p, ir_var_shader_out);
        link_demote_unmatched_varyings(c, ir_var_shader_in);
        run_dead_code(p);
        run_dead_code(c);
        // The limits are checked after demotion and dead-code removal, so varyings that were
        // dropped do not count against them.
        if (!link_check_output_limit(ctx, prog, p)) return;
        if (!link_check_input_limit(ctx, prog, c)) return;
        next = i;
    }

    // Waits until the loop above has given the captured outputs their slots.
    if (!link_store_tfeedback_info(ctx, prog, num_xfb, decls)) return;

    // Arrays are shrunk before storage is assigned, so that storage is sized by the shortened
    // arrays.
    link_shrink_uniform_arrays(prog);
    // True is stored as all ones with native integers, otherwise as the bit pattern of the float
    // 1.0.
    const uint32_t boolean_true = ctx->limits.native_integers ? ~0u : 0x3F800000u;
    if (!link_assign_uniform_storage(prog, boolean_true)) return;
    // Needs the storage from the step above, since it looks counters up by name and writes into
    // uniform_storage.
    link_assign_atomic_buffers(ctx, prog);
    link_record_frag_depth_layout(prog);
    link_count_compatible_subroutines(prog);
    // The limit checks run one after another without returning in between, so one link can report
    // several exceeded limits.
    link_check_uniform_limits(ctx, prog);
    link_check_subroutine_limits(prog);
    link_check_image_limits(ctx, prog);
    link_check_atomic_limits(ctx, prog);

    // OpenGL ES 2 needs both stages unless the program is separable. The link_status test keeps
    // this message from piling onto an earlier error.
    if (prog->link_status && !prog->separable && (ctx->api == API_OPENGLES2)) {
        if (!linked[STAGE_VERTEX])
            link_report_error(prog, LM_NO_VERTEX_SHADER);
        else if (!linked[STAGE_FRAGMENT])
            link_report_error(prog, LM_NO_FRAGMENT_SHADER);
    }
}

}  // namespace

// The status is cleared even if the log could not be allocated, so a failure is not lost with its
// message. Returning to the caller is left to the caller; nothing is unwound here.
void link_report_error(gl_glsl_program *program, const char *format, ...) {
    va_list args;
    va_start(args, format);
    report(program, "error: ", format, args);
    va_end(args);
    program->link_status = 0;
}

// Writes to the same log as an error but leaves link_status alone.
void link_report_warning(gl_glsl_program *program, const char *format, ...) {
    va_list args;
    va_start(args, format);
    report(program, "warning: ", format, args);
    va_end(args);
}

const char *link_stage_name(uint32_t stage) { return glsl_stage_display_name(static_cast<int32_t>(stage)); }

// flag is an index into extension_flags, not a bit mask.
bool link_has_extension(const glsl_compiler_context *ctx, uint32_t flag) { return ctx->extension_flags[flag] != 0; }

// Takes the shader from the context's hook if there is one, otherwise from the pool, where type
// and stage are filled in by hand. May return null.
gl_shader *link_new_shader(glsl_compiler_context *ctx, GLenum type) {
    gl_shader *sh = nullptr;
    if (ctx && ctx->new_shader) {
        sh = ctx->new_shader(ctx->core, type);
    } else {
        sh = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        if (sh) {
            sh->type = type;
            sh->stage = _vorn_shader_stage_from_type(type);
        }
    }
    if (sh) sh->ref_count = 0;  // the program's slot takes the first reference
    return sh;
}

// Chooses between hook and pool as link_new_shader does, so a shader has to be released under the
// same context setup that created it. Reference counts are not consulted; set_linked_shader does
// that.
void link_delete_shader(glsl_compiler_context *ctx, gl_shader *shader) {
    if (!shader) return;
    if (ctx && ctx->delete_shader)
        ctx->delete_shader(ctx->core, shader);
    else
        pool_free(shader);
}

// The outcome is in link_status, which starts at 1 and is lowered by the first error. Failures
// found before the slots are emptied return with the previously linked shaders still in place.
void link_program_shaders(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    const uint32_t num_xfb = prog->xfb_varying_count;
    prog->link_status = 1;
    prog->validate_status = 0;
    prog->uses_frag_coord_conventions = 0;
    pool_owner mem(pool_new_context());
    const uint32_t n = prog->num_attached;
    gl_shader **lists[VORN_SHADER_STAGES] = {};
    uint32_t counts[VORN_SHADER_STAGES] = {};
    if (!mem) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return;
    }
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        // Any one stage may hold all the attached shaders, so each list has room for n. At least
        // one entry is requested so that null means lack of memory.
        lists[s] = static_cast<gl_shader **>(pool_zalloc_array(mem.get(), sizeof(gl_shader *), n ? n : 1));
        if (!lists[s]) {
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return;
        }
    }

    prog->is_es = n > 0 && prog->attached[0]->is_es;
    // With nothing attached, the minimum stays at UINT32_MAX and the maximum at 0, which is why
    // the version comparison below also asks for n > 0.
    uint32_t min_version = UINT32_MAX, max_version = 0;
    for (uint32_t i = 0; i < n; i++) {
        gl_shader *sh = prog->attached[i];
        min_version = sh->version < min_version ? sh->version : min_version;
        max_version = sh->version > max_version ? sh->version : max_version;
        // A shader without compiled code cannot take part (the program object checks this
        // first; the linker must not walk a missing list either way).
        if (!sh->compile_status || !sh->ir || !sh->symbols) {
            link_report_error(prog, LM_UNCOMPILED);
            return;
        }
        if ((sh->is_es != 0) != (prog->is_es != 0)) {
            link_report_error(prog, LM_MIXED_LANGUAGE);
            return;
        }
        if (sh->layout.fragment_coord_conventions_enable) prog->uses_frag_coord_conventions = 1;
        const uint32_t s = sh->stage < VORN_SHADER_STAGES ? sh->stage : 0;
        lists[s][counts[s]++] = sh;
    }
    // ES shaders must share one version. Desktop shaders may differ, and the highest counts: 120
    // with 150 links as 150.
    if (prog->is_es && n > 0 && min_version != max_version) {
        link_report_error(prog, LM_MIXED_LANGUAGE);
        return;
    }
    prog->language_version = max_version;

    // A separable program may leave its neighbouring stages to other programs, so these
    // dependencies apply to complete programs. The first missing one is reported. Tessellation
    // evaluation without control is accepted, but not the reverse.
    if (!prog->separable) {
        const char *problem = nullptr;
        if (counts[STAGE_GEOMETRY] && !counts[STAGE_VERTEX])
            problem = LM_GS_WITHOUT_VS;
        else if (counts[STAGE_TESS_EVAL] && !counts[STAGE_VERTEX])
            problem = LM_TES_WITHOUT_VS;
        else if (counts[STAGE_TESS_CTRL] && !counts[STAGE_VERTEX])
            problem = LM_TCS_WITHOUT_VS;
        else if (counts[STAGE_TESS_CTRL] && !counts[STAGE_TESS_EVAL])
            problem = LM_TCS_WITHOUT_TES;
        if (problem) {
            link_report_error(prog, "%s", problem);
            return;
        }
    }
    // Reported now; the first stage link still runs its agreement check before the stop.
    if (counts[STAGE_COMPUTE] && counts[STAGE_COMPUTE] != n) link_report_error(prog, LM_COMPUTE_MIXED);

    // Emptying the slots first ensures that a stage this link does not supply cannot keep its
    // shader from an earlier link.
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) set_linked_shader(ctx, prog, s, nullptr);
    // The location table points into the storage this link rebuilds.
    pool_free(prog->uniform_remap);
    prog->uniform_remap = nullptr;
    prog->num_uniform_remap = 0;

    // A failed link comes back here too, so stages that reached their slots before the failure are
    // still cleaned up below.
    link_stages(ctx, prog, mem.get(), lists, counts, num_xfb);

    // Nothing of the linked code may stay in the temporary context.
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        if (sh->ir) ir_list_move_to_context(sh->ir, sh->ir);
        // The symbol table of a linked shader is not kept beyond the link; the null pointer marks
        // it as gone.
        if (sh->symbols) {
            glsl_symbol_registry::destroy(sh->symbols);
            sh->symbols = nullptr;
        }
    }
}
