// gl_stage_program: the per-stage executable program record, its initialisers, and the
// context's program state (current, effective and generated programs, caches).
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_program_instruction;
struct gl_param_list;
struct gl_program_lookup_cache;

constexpr uint32_t VORN_MAX_SAMPLERS = 32;
constexpr uint32_t VORN_MAX_PROGRAM_LOCAL_PARAMS = 4096;
constexpr uint32_t VORN_MAX_PROGRAM_ENV_PARAMS = 256;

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

// The static zero-filled record standing for reserved but never bound names; never freed.
extern gl_stage_program _vorn_placeholder_program;

// Zero-fills the base; id, count 1, target, ASCII format and the identity sampler-unit map.
gl_stage_program *_vorn_init_stage_program(gl_stage_program *prog, GLenum target, GLuint id);
// The per-target initialisers: the whole record zeroed, then as above; null for null.
gl_stage_program *_vorn_init_vertex_stage_program(gl_vertex_stage_program *prog, GLenum target, GLuint id);
gl_stage_program *_vorn_init_fragment_stage_program(gl_fragment_stage_program *prog, GLenum target, GLuint id);
gl_stage_program *_vorn_init_tess_ctrl_stage_program(gl_tess_ctrl_stage_program *prog, GLenum target, GLuint id);
gl_stage_program *_vorn_init_tess_eval_stage_program(gl_tess_eval_stage_program *prog, GLenum target, GLuint id);
gl_stage_program *_vorn_init_geometry_stage_program(gl_geometry_stage_program *prog, GLenum target, GLuint id);
gl_stage_program *_vorn_init_compute_stage_program(gl_compute_stage_program *prog, GLenum target, GLuint id);
// The core's own record for a target; an unknown target is an implementation error (null).
gl_stage_program *_vorn_new_program(gl_context_record *ctx, GLenum target, GLuint id);
// Frees the record and everything it owns; nothing for the placeholder.
void _vorn_free_stage_program(gl_context_record *ctx, gl_stage_program *prog);
// Makes the slot refer to prog (may be null): the new reference is taken first, then the
// old one dropped, deleting it through the driver at zero.
void _vorn_reference_program(gl_context_record *ctx, gl_stage_program **slot, gl_stage_program *prog);
// Drops one reference, deleting the program through the driver at zero.
void _vorn_release_program(gl_context_record *ctx, gl_stage_program *prog);

// Opens a gap of count blank instructions at start; branch targets at or after start move
// with their instructions. False (program unchanged) when the array cannot be allocated.
[[nodiscard]] bool _vorn_insert_instructions(gl_stage_program *prog, uint32_t start, uint32_t count);
// Removes count instructions from start; branch targets above start move back.
[[nodiscard]] bool _vorn_delete_instructions(gl_stage_program *prog, uint32_t start, uint32_t count);
// Marks (1) every temporary below 256 that an instruction reads or writes.
void _vorn_find_used_temporaries(const gl_stage_program *prog, uint8_t used[256]);
// The first index from start up to 255 whose byte is 0, or -1.
int32_t _vorn_find_free_register(const uint8_t used[256], int32_t start);

// The context's program state.
struct gl_vertex_program_state {
    uint8_t enabled;             // GL_VERTEX_PROGRAM_ARB
    uint8_t point_size_enabled;  // GL_VERTEX_PROGRAM_POINT_SIZE
    uint8_t two_side_enabled;    // GL_VERTEX_PROGRAM_TWO_SIDE
    gl_stage_program *current;   // the bound assembly program (counted)
    gl_stage_program *effective; // what drawing uses (counted)
    gl_stage_program *generated; // the fixed-function program last selected (counted)
    float env_params[VORN_MAX_PROGRAM_ENV_PARAMS][4];
    gl_program_lookup_cache *cache;  // generated fixed-function vertex programs
};
struct gl_fragment_program_state {
    uint8_t enabled;
    gl_stage_program *current;
    gl_stage_program *effective;
    float env_params[VORN_MAX_PROGRAM_ENV_PARAMS][4];
    gl_program_lookup_cache *cache;  // generated fixed-function fragment shaders (GLSL programs)
};
struct gl_ati_fragment_shader;
struct gl_ati_fragment_shader_state {
    uint8_t enabled;    // GL_FRAGMENT_SHADER_ATI
    uint8_t compiling;  // between glBeginFragmentShaderATI and glEndFragmentShaderATI
    float global_constants[8][4];
    gl_ati_fragment_shader *current;  // counted; the shared default shader when none is bound
};
struct gl_program_state {
    int32_t error_position;  // -1: the last program string had no error
    gl_vertex_program_state vertex;
    gl_fragment_program_state fragment;
    gl_ati_fragment_shader_state ati;
};

// Records the position (-1: no error) and a heap copy of the text ("" for null) as the
// context's program error position and string; the old string is freed.
void _vorn_set_program_error(gl_context_record *ctx, int32_t position, const char *text);
// The line (from 1) and column (from 1) of a byte position in a NUL-terminated text, and a
// heap copy of that line without its newline (null when it cannot be allocated). A position
// past the end of the text counts as the end.
char *_vorn_find_line_column(const char *text, int32_t position, int32_t *line, int32_t *column);

bool _vorn_init_program_state(gl_context_record *ctx);
// Binds the share group's default assembly programs and ATI shader (after a share switch too).
void _vorn_update_default_program_refs(gl_context_record *ctx);
void _vorn_free_program_state(gl_context_record *ctx);
