// The initialisers of the per-stage executable program record, and the context's program
// state (current, effective and generated programs, caches).
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"
#include "glsl/glsl_stage_program.h"

struct gl_context_record;
struct gl_program_lookup_cache;

constexpr uint32_t VORN_MAX_PROGRAM_LOCAL_PARAMS = 4096;
constexpr uint32_t VORN_MAX_PROGRAM_ENV_PARAMS = 256;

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
