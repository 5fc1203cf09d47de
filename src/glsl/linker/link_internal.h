// The linker's steps, shared by its source files.
#pragma once
#include <stdint.h>

#include "glsl/ir.h"
#include "glsl/linker/linker.h"
#include "glsl/linker/link_messages.h"
#include "vorn/main/glsl_program.h"
#include "vorn/main/shader_object.h"

struct gl_limits;
struct gl_uniform_block_entry;

// Every top-level variable of the list (the callback may unlink the one it is given).
template <typename F>
void link_each_variable(exec_node_list *list, F &&f) {
    for (exec_node *n = list->head(), *next; !n->is_tail_sentinel(); n = next) {
        next = n->next;
        if (ir_variable *v = ir_instruction::from_link(n)->as_variable()) f(v);
    }
}

const char *link_stage_name(uint32_t stage);
bool link_has_extension(const gl_context_record *ctx, uint32_t flag);
gl_shader *link_new_shader(gl_context_record *ctx, GLenum type);
void link_delete_shader(gl_context_record *ctx, gl_shader *shader);

// Intrastage linking, calls and recursion.
gl_shader *link_intrastage_shaders(void *mem, gl_context_record *ctx, gl_glsl_program *prog, gl_shader **shaders,
                                   uint32_t count);
bool link_resolve_calls(void *mem, gl_glsl_program *prog, gl_shader *linked, glsl_symbol_registry **registries,
                        uint32_t count);
void link_report_static_recursion(gl_glsl_program *prog, exec_node_list *instructions);
void link_rebuild_symbol_registry(gl_shader *linked);

// Agreement of globals and blocks.
void link_check_global_agreement(gl_glsl_program *prog, gl_shader **shaders, uint32_t count, bool uniforms_only);
bool link_reconcile_array_declarations(gl_glsl_program *prog, ir_variable *var, ir_variable *existing);
bool link_merge_stage_uniform_blocks(gl_glsl_program *prog);
void link_check_blocks_within_stage(gl_glsl_program *prog, gl_shader **shaders, uint32_t count);
void link_check_blocks_between_stages(gl_glsl_program *prog, gl_shader *producer, gl_shader *consumer);
void link_check_uniform_blocks_across_stages(gl_glsl_program *prog);

// Uniform blocks, storage, initialisers, atomic counters, explicit locations and limits.
uint32_t link_uniform_blocks(void *mem, gl_glsl_program *prog, gl_shader **shaders, uint32_t count,
                             gl_uniform_block_entry **out_blocks);
int link_merge_uniform_block(void *mem, gl_uniform_block_entry **blocks, uint32_t *count,
                             const gl_uniform_block_entry *block);
bool link_assign_uniform_storage(gl_glsl_program *prog, uint32_t boolean_true);
void link_apply_uniform_initializers(gl_glsl_program *prog, uint32_t boolean_true);
void link_assign_atomic_buffers(gl_context_record *ctx, gl_glsl_program *prog);
void link_check_atomic_limits(gl_context_record *ctx, gl_glsl_program *prog);
void link_claim_explicit_locations(gl_context_record *ctx, gl_glsl_program *prog);
void link_gather_subroutine_functions(gl_glsl_program *prog);
void link_count_compatible_subroutines(gl_glsl_program *prog);
void link_check_uniform_limits(gl_context_record *ctx, gl_glsl_program *prog);
void link_check_subroutine_limits(gl_glsl_program *prog);
void link_check_image_limits(gl_context_record *ctx, gl_glsl_program *prog);
void link_shrink_uniform_arrays(gl_glsl_program *prog);

// Locations and varyings.
bool link_place_inputs_or_outputs(gl_glsl_program *prog, const gl_limits *limits, uint32_t target);
struct tfeedback_candidate;

// One requested transform-feedback name.
struct tfeedback_decl {
    const char *requested_name;
    char *base_name;
    bool has_subscript;
    uint32_t subscript;
    int32_t lowered_array;
    int32_t location;
    uint32_t location_component;
    uint32_t vector_width, column_count;
    uint32_t gl_type;
    uint32_t element_count;
    uint32_t skip_components;
    bool is_buffer_separator;
    const tfeedback_candidate *candidate;
    int32_t stream;

    bool is_varying() const { return skip_components == 0 && !is_buffer_separator; }
    uint32_t components() const { return lowered_array ? element_count : vector_width * column_count * element_count; }
    uint32_t output_count() const { return is_varying() ? (location_component + components() + 3) / 4 : 0; }
};

void link_check_stage_interface(gl_glsl_program *prog, gl_shader *producer, gl_shader *consumer);
bool link_assign_varying_slots(void *mem, gl_context_record *ctx, gl_glsl_program *prog, gl_shader *producer,
                               gl_shader *consumer, uint32_t num_decls, tfeedback_decl *decls);
bool link_check_input_limit(gl_context_record *ctx, gl_glsl_program *prog, gl_shader *consumer);
bool link_check_output_limit(gl_context_record *ctx, gl_glsl_program *prog, gl_shader *producer);
tfeedback_decl *link_alloc_tfeedback_decls(void *mem, uint32_t count);
bool link_parse_tfeedback_names(gl_context_record *ctx, gl_glsl_program *prog, void *mem, uint32_t count, char **names,
                                tfeedback_decl *decls);
bool link_store_tfeedback_info(gl_context_record *ctx, gl_glsl_program *prog, uint32_t count, tfeedback_decl *decls);
void link_trim_builtin_varyings(gl_context_record *ctx, gl_shader *producer, gl_shader *consumer, uint32_t num_decls,
                                const tfeedback_decl *decls);
void link_pack_varyings(void *mem, uint32_t slots_used, ir_variable_mode mode, uint32_t gs_input_vertices,
                        gl_shader *shader);
