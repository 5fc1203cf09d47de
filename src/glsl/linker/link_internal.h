// The linker's steps, shared by its source files.
#pragma once
#include <stdint.h>

#include <string.h>

#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir.h"
#include "glsl/linker/linker.h"
#include "glsl/linker/link_messages.h"
#include "util/hash_table.h"

// Declares the steps that the linker's source files call in one another, along with the small
// helpers and records they share. Most steps take the program object and work on its shaders in
// place, with failure shown by a bool or by an error reported on the program. link_string_table
// and link_each_variable carry the common pattern of walking a shader's variables and looking them
// up by name. The transform-feedback records pair a requested name with the output leaf that it
// captures.
struct glsl_limits;
struct gl_uniform_block_entry;

// Varying slots: 26 to 57 generic, 58 to 89 per-patch generic.
constexpr int32_t LINK_GENERIC_SLOT = 26;
// link_inouts.cpp repeats this value as a literal, both as the base of its patch masks and as the
// bound for input_interpolation, so the numbers have to change together.
constexpr int32_t LINK_PATCH_SLOT = 58;

// Compares the first three characters, case included; name must not be null.
inline bool link_is_builtin_name(const char *name) { return strncmp(name, "gl_", 3) == 0; }
// dvec3, dvec4 and the double matrices of three or four rows: two slots a column.
inline bool link_is_double_wide(const glsl_type_desc *t) {
    t = t->without_array();
    // A slot holds 16 bytes. A dvec2 column fills exactly one, while a dvec3 column needs 24 bytes
    // and spills into a second.
    return t->is_double() && t->rows >= 3;
}

inline uint32_t link_at_least_one(uint32_t n) { return n ? n : 1; }
// v raised to a multiple of a (types without a std140 alignment report all ones: v as it is).
inline uint32_t link_align_to(uint32_t v, uint32_t a) { return a == 0 || a == 0xFFFFFFFFu ? v : (v + a - 1) / a * a; }
// Arrays are looked through, so an array of mat4 counts, but a struct with a matrix member does
// not.
inline bool link_is_matrix_leaf(const glsl_type_desc *t) { return t->without_array()->is_matrix(); }
// Shader storage variables are grouped with uniforms here, so code that must treat them
// differently has to test the mode itself.
inline bool link_is_uniform_like(const ir_variable *v) {
    return v->mode() == ir_var_uniform || v->mode() == ir_var_buffer;
}

// A string-keyed table for one step, destroyed with it.
struct link_string_table {
    // Null when the table could not be created. Users test it before the first lookup and report
    // out of memory.
    hash_table *t;
    // Keys are hashed and compared by their characters, so equal names from different shaders meet
    // in one entry even though their pointers differ.
    explicit link_string_table(uint32_t buckets = 16)
        : t(hash_table_create(buckets, hash_table_hash_string, hash_table_string_compare)) {}
    ~link_string_table() { hash_table_destroy(t); }
    // A copy would hold the same table, and both destructors would then destroy it.
    link_string_table(const link_string_table &) = delete;
    link_string_table &operator=(const link_string_table &) = delete;
};

// Every top-level variable of the list (the callback may unlink the one it is given).
template <typename F>
void link_each_variable(exec_node_list *list, F &&f) {
    for (exec_node *n = list->head(), *next; !n->is_tail_sentinel(); n = next) {
        // The successor is read before the callback runs, because unlinking the node may change
        // its links. The callback must therefore leave the following node in the list, as the loop
        // already holds a pointer to it.
        next = n->next;
        if (ir_variable *v = ir_instruction::from_link(n)->as_variable()) f(v);
    }
}

const char *link_stage_name(uint32_t stage);
bool link_has_extension(const glsl_compiler_context *ctx, uint32_t flag);
gl_shader *link_new_shader(glsl_compiler_context *ctx, GLenum type);
void link_delete_shader(glsl_compiler_context *ctx, gl_shader *shader);

// Intrastage linking, calls and recursion.
gl_shader *link_intrastage_shaders(void *mem, glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader **shaders,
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
// The result is an index into the merged list, or negative when the block conflicts with one
// already there. link_merge_stage_uniform_blocks relies on both meanings and passes the program as
// mem.
int link_merge_uniform_block(void *mem, gl_uniform_block_entry **blocks, uint32_t *count,
                             const gl_uniform_block_entry *block);
bool link_assign_uniform_storage(gl_glsl_program *prog, uint32_t boolean_true);
// Grows a location table to new_count entries (new ones null) under the parent.
bool link_grow_remap(gl_uniform_storage_entry ***table, uint32_t *count, uint32_t new_count, void *parent);
void link_apply_uniform_initializers(gl_glsl_program *prog, uint32_t boolean_true);
void link_assign_atomic_buffers(glsl_compiler_context *ctx, gl_glsl_program *prog);
void link_check_atomic_limits(glsl_compiler_context *ctx, gl_glsl_program *prog);
void link_claim_explicit_locations(glsl_compiler_context *ctx, gl_glsl_program *prog);
void link_gather_subroutine_functions(gl_glsl_program *prog);
void link_count_compatible_subroutines(gl_glsl_program *prog);
void link_check_uniform_limits(glsl_compiler_context *ctx, gl_glsl_program *prog);
void link_check_subroutine_limits(gl_glsl_program *prog);
void link_check_image_limits(glsl_compiler_context *ctx, gl_glsl_program *prog);
void link_shrink_uniform_arrays(gl_glsl_program *prog);

// Locations and varyings.
bool link_place_inputs_or_outputs(gl_glsl_program *prog, const glsl_limits *limits, uint32_t target);
// One output leaf a transform-feedback name may capture.
struct tfeedback_candidate {
    ir_variable *top_variable;
    const glsl_type_desc *leaf_type;
    uint32_t component_offset;
};

// One requested transform-feedback name.
struct tfeedback_decl {
    const char *requested_name;
    char *base_name;
    bool has_subscript;
    uint32_t subscript;
    // Used as a flag by components(): when it is nonzero, element_count is already a number of
    // components and the vector and column sizes are left out.
    int32_t lowered_array;
    int32_t location;
    // Component within the first slot at which the capture starts; output_count() adds it because
    // a late start can push the data into one more slot.
    uint32_t location_component;
    uint32_t vector_width, column_count;
    uint32_t gl_type;
    uint32_t element_count;
    // A nonzero value marks the entry as a gap in the buffer instead of a captured variable.
    uint32_t skip_components;
    bool is_buffer_separator;
    const tfeedback_candidate *candidate;
    int32_t stream;

    // Gaps and buffer separators name no shader output, so code that looks up a variable or
    // location has to test this first.
    bool is_varying() const { return skip_components == 0 && !is_buffer_separator; }
    // An array of two mat3 gives 3 * 3 * 2 = 18 components. With lowered_array set, an
    // element_count of 8 gives 8, whatever the vector width is.
    uint32_t components() const { return lowered_array ? element_count : vector_width * column_count * element_count; }
    // Rounds up to whole four-component slots. Three components starting at component 2 need (2 +
    // 3 + 3) / 4 = 2 outputs, while from component 0 they need (0 + 3 + 3) / 4 = 1. Gaps and
    // separators take none.
    uint32_t output_count() const { return is_varying() ? (location_component + components() + 3) / 4 : 0; }
};

void link_check_stage_interface(gl_glsl_program *prog, gl_shader *producer, gl_shader *consumer);
bool link_assign_varying_slots(void *mem, glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader *producer,
                               gl_shader *consumer, uint32_t num_decls, tfeedback_decl *decls);
bool link_check_input_limit(glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader *consumer);
bool link_check_output_limit(glsl_compiler_context *ctx, gl_glsl_program *prog, gl_shader *producer);
tfeedback_decl *link_alloc_tfeedback_decls(void *mem, uint32_t count);
// Files every leaf of the output under its full name.
void link_add_tfeedback_candidates(void *mem, hash_table *table, ir_variable *output);
const tfeedback_candidate *link_find_tfeedback_candidate(hash_table *table, const tfeedback_decl &d);
bool link_resolve_tfeedback_decl(glsl_compiler_context *ctx, gl_glsl_program *prog, tfeedback_decl &d);
bool link_parse_tfeedback_names(glsl_compiler_context *ctx, gl_glsl_program *prog, void *mem, uint32_t count, char **names,
                                tfeedback_decl *decls);
bool link_store_tfeedback_info(glsl_compiler_context *ctx, gl_glsl_program *prog, uint32_t count, tfeedback_decl *decls);
void link_trim_builtin_varyings(glsl_compiler_context *ctx, gl_shader *producer, gl_shader *consumer, uint32_t num_decls,
                                const tfeedback_decl *decls);
void link_pack_varyings(void *mem, uint32_t slots_used, ir_variable_mode mode, uint32_t gs_input_vertices,
                        gl_shader *shader);
