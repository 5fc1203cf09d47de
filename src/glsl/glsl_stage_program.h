// gl_stage_program: the per-stage executable program record that a linked stage's code is
// translated into. The linker records there what the code reads and writes.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_program_instruction;
struct gl_param_list;

constexpr uint32_t VORN_MAX_SAMPLERS = 32;

// The base record; drivers allocate larger records that begin with it.
struct gl_stage_program {
    GLuint id;
    int32_t ref_count;  // changed only through _vorn_reference_program (atomic access)
    char *string;       // owned program text
    GLenum target;
    GLenum format;
    gl_program_instruction *instructions;  // owned, num_instructions records
    uint64_t inputs_read;
    uint64_t outputs_written;
    uint32_t system_values_read;
    uint32_t patch_inputs_read;
    uint32_t patch_outputs_written;
    uint32_t indirect_register_files;  // bit per register file addressed indirectly
    uint32_t textures_used[VORN_MAX_SAMPLERS];  // per unit, bits by texture target index
    uint32_t samplers_used;
    uint32_t shadow_samplers;
    uint8_t clip_distance_written;
    gl_param_list *parameters;  // owned
    float (*local_params)[4];   // owned, allocated zeroed on first use
    uint8_t sampler_units[VORN_MAX_SAMPLERS];
    uint32_t num_instructions;
    uint32_t num_temporaries, num_parameters, num_attributes, num_address_regs;
    uint32_t num_alu_instructions, num_tex_instructions, num_tex_indirections;
    uint32_t num_native_instructions, num_native_temporaries, num_native_parameters;
    uint32_t num_native_attributes, num_native_address_regs, num_native_alu_instructions;
    uint32_t num_native_tex_instructions, num_native_tex_indirections;
    uint64_t double_inputs_read;  // slots of dvec3 and dvec4 inputs
    uint8_t uses_gather;
};

struct gl_vertex_stage_program : gl_stage_program {
    uint8_t is_position_invariant;
};
struct gl_fragment_stage_program : gl_stage_program {
    uint8_t uses_kill, uses_dfdy, origin_upper_left, pixel_center_integer;
    GLenum depth_layout;
    uint32_t input_interpolation[58];  // by input slot: ir_interp_mode
    uint64_t centroid_inputs, sample_inputs;
};
struct gl_tess_ctrl_stage_program : gl_stage_program {
    uint32_t vertices_out;
};
struct gl_tess_eval_stage_program : gl_stage_program {
    GLenum primitive_mode, spacing, vertex_order;
    uint8_t point_mode;
};
struct gl_geometry_stage_program : gl_stage_program {
    uint32_t vertices_in, vertices_out, invocations;
    GLenum input_type, output_type;
    uint8_t uses_end_primitive, uses_streams;
};
struct gl_compute_stage_program : gl_stage_program {
    uint32_t local_size[3];
};
