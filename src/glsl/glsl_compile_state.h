// The record of one compilation of one shader, shared by every stage of the front end.
//
// It is a pool block under the shader being compiled; everything the compilation allocates
// lives under it, except the info log and the symbol registry, which belong to the owner.
#pragma once
#include <stdint.h>

#include "glsl/ast.h"
#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_language_state.h"
#include "util/pool_slab.h"
#include "glsl/ir_list.h"

class ir_function_signature;

// Rows of the extension table, from one list.
enum glsl_extension_row : uint32_t {
#define GLSL_EXTENSION(name, desktop, es, flag) GLSL_EXT_##name,
#include "glsl/glsl_extensions.def"
#undef GLSL_EXTENSION
    GLSL_EXT_COUNT
};

struct glsl_supported_version {
    uint32_t version;
    uint8_t es;
};

// The limits a compilation copies from its context, named by the constants that report them.
struct glsl_compile_limits {
    uint32_t max_lights, max_clip_planes, max_texture_units, max_texture_coords;
    uint32_t max_vertex_attribs, max_vertex_uniform_components;
    uint32_t max_vertex_texture_image_units, max_combined_texture_image_units;
    uint32_t max_texture_image_units, max_fragment_uniform_components, max_draw_buffers;
    int32_t min_program_texel_offset, max_program_texel_offset;
    uint32_t max_patch_vertices;
    uint32_t max_vertex_streams;
    uint32_t max_compute_work_group_size[3];
    uint32_t max_compute_work_group_invocations;
    // Per shader stage (vertex, tess control, tess eval, geometry, fragment, compute).
    struct stage_limits {
        uint32_t uniform_components, input_components, output_components, texture_image_units;
        uint32_t atomic_counters, atomic_buffers, image_uniforms;
    } stage[6];
    uint32_t max_varying_vectors;
    uint32_t max_geometry_output_vertices, max_geometry_total_output_components;
    uint32_t max_atomic_buffer_bindings, max_atomic_buffer_size;
    uint32_t max_combined_atomic_counters, max_combined_atomic_buffers;
    uint32_t max_image_units, max_combined_image_units_and_fragment_outputs, max_image_samples;
    uint32_t max_combined_image_uniforms;
    uint32_t max_viewports;
    uint32_t max_tess_gen_level, max_tess_patch_components, max_tess_control_total_output_components;
    uint32_t max_compute_work_group_count[3];
    uint32_t max_uniform_buffer_bindings, max_shader_storage_buffer_bindings;
    uint32_t max_uniform_locations;  // user-assignable uniform locations
};

struct glsl_scanner_state;

struct glsl_compile_state : glsl_language_state {
    glsl_compiler_context *ctx;
    // Where the syntax tree's nodes are carved from: they live as long as the state.
    pool_slab ast_slab;
    void *scanner;
    exec_node_list translation_unit;
    uint32_t num_supported_versions;
    glsl_supported_version supported_versions[15];
    uint32_t struct_specifier_depth;
    ast_qualifier_set *default_uniform_qualifier;
    uint8_t fs_redeclares_gl_fragcoord;
    uint8_t fs_origin_upper_left;
    uint8_t fs_pixel_center_integer;
    uint8_t fs_redeclares_gl_fragcoord_with_no_layout_qualifiers;
    uint8_t gs_input_prim_type_specified;
    uint8_t tcs_output_vertices_specified;
    ast_qualifier_set *in_qualifier;
    uint8_t cs_input_local_size_specified;
    uint32_t cs_input_local_size[3];
    ast_qualifier_set *out_qualifier;
    char *supported_version_string;
    glsl_compile_limits limits;
    ir_function_signature *current_function;
    exec_node_list *toplevel_ir;
    uint8_t found_return;
    uint8_t error;
    uint8_t all_invariant;
    void *owner;   // pool parent of the info log and the registry
    char *info_log;
    uint8_t extension_enable[GLSL_EXT_COUNT];
    uint8_t extension_warn[GLSL_EXT_COUNT];
    const uint8_t *extension_flags;  // the context's flag bytes
    uint8_t fs_uses_gl_fragcoord;
    uint32_t gs_input_size;
    uint8_t fs_early_fragment_tests;
    uint32_t tcs_output_size;
    uint8_t allow_extension_directive_midshader;
    uint8_t force_extension_warnings;  // the context asks for "all: warn" at the start
    uint8_t field_selection;  // the lexer saw a period: the next word is a field name
    uint32_t syntax_depth;    // nesting of the construct being parsed, bounded
    // Subroutine type declarations, each an ir_function named after its type, in source order.
    uint32_t num_subroutine_types;
    class ir_function **subroutine_types;
    // The next atomic counter offset of each atomic counter buffer binding (made on first use).
    uint32_t *atomic_counter_offsets;
};

// Nesting bound of expressions, statements and initializers: deeper text is an error, so
// that the recursive walks over the tree cannot run out of stack.
constexpr uint32_t GLSL_MAX_SYNTAX_DEPTH = 1000;

glsl_compile_state *glsl_compile_state_alloc(void *parent);
// Fills the state for one compilation of the given stage; ctx may be null only in tests
// that set the fields themselves. The context's record must outlive the state.
glsl_compile_state *glsl_compile_state_init(glsl_compile_state *state, glsl_compiler_context *ctx,
                                            int32_t stage, void *owner);
// Preprocesses, scans and parses the text into the state's translation unit; the outcome is
// in the state's error byte and info log.
void glsl_compile_state_parse(glsl_compile_state *state, const char *source);

// Context API tests.
bool glsl_context_is_desktop(const glsl_compiler_context *ctx);
bool glsl_context_is_es3(const glsl_compiler_context *ctx);
bool glsl_context_is_es31(const glsl_compiler_context *ctx);
bool glsl_name_is_reserved_gl(const char *name);
