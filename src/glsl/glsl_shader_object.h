// The shader object: one source text of one stage and the results of its last compile.
//
// A parentless pool block, zero-filled at creation; its pool children (info log, compiled
// instruction list, symbol registry) are freed with it.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_stage_program;
struct exec_node_list;
struct glsl_builtin_reference;
struct glsl_settled_rounds;
struct glsl_symbol_registry;
struct gl_uniform_block_entry;
struct gl_uniform_storage_entry;
struct gl_subroutine_function;

// Layout results of a compile, copied from the compile state.
struct gl_shader_layout {
    uint8_t redeclares_frag_coord;
    uint8_t origin_upper_left;
    uint8_t pixel_center_integer;
    uint8_t uses_frag_coord;
    uint8_t fragment_coord_conventions_enable;
    uint8_t early_fragment_tests;
    uint32_t tcs_vertices_out;
    uint32_t tes_primitive_mode;
    uint32_t tes_spacing;
    uint32_t tes_vertex_order;
    int32_t tes_point_mode;
    uint32_t gs_vertices_out;
    uint32_t gs_input_type;
    uint32_t gs_output_type;
    uint32_t gs_invocations;
    uint32_t cs_local_size[3];
};

// What the linker records in a linked per-stage shader.
struct gl_linked_shader_data {
    uint32_t num_uniform_blocks;
    gl_uniform_block_entry **uniform_blocks;  // one per block the stage uses
    uint8_t sampler_units[32];   // sampler slot -> texture unit
    uint8_t image_units[32];     // image slot -> image unit
    uint32_t num_samplers;
    uint32_t num_images;
    uint32_t num_uniform_components;           // default block
    uint32_t num_combined_uniform_components;
    uint32_t active_samplers;    // bit s: sampler slot s is used
    uint32_t shadow_samplers;
    uint32_t sampler_targets[32];  // texture-target index of each sampler slot
    GLenum image_access[32];
    uint32_t num_subroutine_uniform_locations;
    gl_uniform_storage_entry **subroutine_uniform_remap;
    uint32_t num_subroutine_uniforms;  // active subroutine uniforms
    uint32_t num_subroutine_types;
    uint32_t num_subroutine_functions;
    gl_subroutine_function *subroutine_functions;
};

struct gl_shader {
    GLenum type;  // first: no shader type equals the program tag
    uint32_t stage;
    GLuint name;
    int32_t ref_count;
    char *label;
    uint8_t delete_pending;
    uint8_t compile_status;
    uint8_t is_es;
    uint32_t source_checksum;
    char *source;
    gl_stage_program *program;
    char *info_log;
    uint32_t version;
    // Filled by the linker in the linked per-stage shaders it makes.
    gl_linked_shader_data linked;
    exec_node_list *ir;
    glsl_symbol_registry *symbols;
    uint8_t uses_builtin_functions;
    // A pool child holding a reference to the built-in shader that the compiled instructions
    // call into (null when they call no built-in); it goes with those instructions.
    glsl_builtin_reference *builtin_reference;
    gl_shader_layout layout;
    // Where the optimisation rounds left ir (null when unknown): the compile's rounds for a
    // compiled shader, the linker's for a linked per-stage one; a pool child of ir or of the
    // shader.
    glsl_settled_rounds *settled_rounds;
};

// Stage number of a shader type; any other type gives 0.
inline uint32_t _vorn_shader_stage_from_type(GLenum type) {
    switch (type) {
    case GL_TESS_CONTROL_SHADER: return 1;
    case GL_TESS_EVALUATION_SHADER: return 2;
    case GL_GEOMETRY_SHADER: return 3;
    case GL_FRAGMENT_SHADER: return 4;
    case GL_COMPUTE_SHADER: return 5;
    default: return 0;
    }
}
