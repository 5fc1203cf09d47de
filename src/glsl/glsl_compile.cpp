// The compile driver: preprocess, parse, and store the results in the shader.
#include "glsl/glsl_compile.h"

#include <string.h>

#include "glsl/ast_to_ir.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/glsl_version.h"
#include "glsl/ir.h"
#include "glsl/ir_optimization.h"
#include "glsl/linker/linker.h"
#include "util/pool.h"

void glsl_copy_layout_to_shader(gl_shader *shader, const glsl_compile_state *state) {
    gl_shader_layout &l = shader->layout;
    const ast_qualifier_set &in = *state->in_qualifier;
    const ast_qualifier_set &out = *state->out_qualifier;
    constexpr uint32_t unknown_primitive = 16;
    switch (state->stage) {
    case STAGE_TESS_CTRL:
        l.tcs_vertices_out =
            state->tcs_output_vertices_specified ? static_cast<uint32_t>(out.vertices) : 0;
        break;
    case STAGE_TESS_EVAL:
        l.tes_primitive_mode = in.has(AST_Q_PRIM_TYPE) ? in.prim_type : unknown_primitive;
        l.tes_spacing = in.has(AST_Q_VERTEX_SPACING) ? in.vertex_spacing : 0;
        l.tes_vertex_order = in.has(AST_Q_ORDERING) ? in.ordering : 0;
        l.tes_point_mode = in.has(AST_Q_POINT_MODE) ? in.point_mode : -1;
        break;
    case STAGE_GEOMETRY:
        l.gs_vertices_out = out.has(AST_Q_MAX_VERTICES) ? static_cast<uint32_t>(out.max_vertices) : 0;
        l.gs_input_type = state->gs_input_prim_type_specified ? in.prim_type : unknown_primitive;
        l.gs_output_type = out.has(AST_Q_PRIM_TYPE) ? out.prim_type : unknown_primitive;
        l.gs_invocations = in.has(AST_Q_INVOCATIONS) ? static_cast<uint32_t>(in.invocations) : 0;
        break;
    case STAGE_FRAGMENT:
        l.redeclares_frag_coord = state->fs_redeclares_gl_fragcoord;
        l.origin_upper_left = state->fs_origin_upper_left;
        l.pixel_center_integer = state->fs_pixel_center_integer;
        l.uses_frag_coord = state->fs_uses_gl_fragcoord;
        l.fragment_coord_conventions_enable =
            state->extension_enable[GLSL_EXT_ARB_fragment_coord_conventions];
        l.early_fragment_tests = state->fs_early_fragment_tests;
        break;
    case STAGE_COMPUTE:
        for (int i = 0; i < 3; i++)
            l.cs_local_size[i] = state->cs_input_local_size_specified ? state->cs_input_local_size[i] : 0;
        break;
    default: break;
    }
}

void glsl_compile_shader_source(glsl_compiler_context *ctx, gl_shader *shader) {
    glsl_compile_state *state = glsl_compile_state_alloc(shader);
    if (!state) {
        shader->compile_status = 0;
        return;
    }
    glsl_compile_state_init(state, ctx, static_cast<int32_t>(shader->stage), shader);
    // A context that asks for readable temporaries (for its IR dumps) switches the
    // process-wide naming on; it stays on for every later compile.
    if (ctx && ctx->limits.compile_state_flag) ir_set_temporaries_keep_names();
    if (!state->info_log || !state->symbols) {
        // Without a log or a registry nothing can be reported: the compile fails quietly.
        shader->compile_status = 0;
        pool_free(state);
        return;
    }
    glsl_compile_state_parse(state, shader->source ? shader->source : "");

    // The previous IR (with its registry) gives way to a new, empty list, and so does the
    // reference to the built-in shader it called into.
    if (shader->ir) pool_free(shader->ir);  // with the rounds it settled
    shader->settled_rounds = nullptr;
    if (shader->builtin_reference) pool_free(shader->builtin_reference);
    shader->builtin_reference = nullptr;
    shader->ir = exec_node_list_alloc(shader);
    shader->symbols = nullptr;
    if (!state->error && shader->ir) {
        exec_node_list *converted = exec_node_list_alloc(state);
        glsl_passes_memo memo;
        bool settled = false;  // the rounds ran to their end with known options
        if (converted) {
            ast_translation_unit_to_ir(converted, state);
            if (!state->error) glsl_report_static_recursion(state, converted);
            if (!state->error && !converted->is_empty()) {
                lower_subroutine(converted, state);
                const gl_compiler_options *options = ctx ? &ctx->limits.compiler_options[shader->stage] : nullptr;
                const bool native_integers = ctx && ctx->limits.native_integers;
                // The built-in variables the source never names go first (which ones is
                // decided by the source alone), so that the rounds end on the list kept.
                do_drop_unused_builtins(converted, shader->stage == STAGE_VERTEX     ? uint32_t(ir_var_shader_in)
                                                   : shader->stage == STAGE_FRAGMENT ? uint32_t(ir_var_shader_out)
                                                                                     : 11u);
                // Each round is bounded by its passes; the rounds stop at a fixed point, and a
                // pathological shader that never settles stops after many rounds.
                for (int round = 0;
                     round < 1000 && glsl_common_passes_round(converted, false, false, options, native_integers, &memo);)
                    ++round;
                settled = options != nullptr;
            }
            if (!state->error) {
                ir_list_move_to_context(converted, shader->ir);
                shader->ir->append_list(converted);
                // Where the rounds left the list: a link of this shader alone starts from it.
                if (settled) {
                    if (auto *s = static_cast<glsl_settled_rounds *>(pool_zalloc(shader->ir, sizeof(glsl_settled_rounds)))) {
                        s->memo = memo;
                        s->digest = ir_list_digest(shader->ir);
                        s->options = ctx->limits.compiler_options[shader->stage];
                        s->native_integers = ctx->limits.native_integers != 0;
                        s->uniform_locations_assigned = false;
                        s->linked = false;
                        shader->settled_rounds = s;
                    }
                }
                // The calls point into the built-in shader of this compilation: the shader keeps it.
                if (state->builtin_reference) {
                    pool_reparent(shader, state->builtin_reference);
                    shader->builtin_reference = state->builtin_reference;
                    state->builtin_reference = nullptr;
                }
            }
        } else {
            glsl_source_location loc{};
            glsl_report_error(&loc, state, "out of memory");
        }
    }
    if (shader->info_log) pool_free(shader->info_log);
    shader->compile_status = !state->error && shader->ir;
    shader->info_log = state->info_log;
    shader->version = state->language_version;
    shader->is_es = state->es_shader;
    shader->uses_builtin_functions = state->uses_builtin_functions;
    if (!state->error) glsl_copy_layout_to_shader(shader, state);
    if (shader->ir) {
        // The linker finds the shader's functions and globals by name.
        shader->symbols = glsl_symbol_registry::create(shader->ir);
        link_declare_toplevel_symbols(shader->symbols, shader->ir);
    }
    pool_free(state->symbols);
    pool_free(state);
}

void glsl_release_compiler_globals() {
    glsl_builtin_functions_release();
    glsl_type_release_caches();
}
