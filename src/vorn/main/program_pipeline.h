// Program pipelines: the record that names one GLSL program per stage, the context's GLSL
// state around it, and the pipeline entry points.
//
// One record type serves three roles: pipeline objects (named, per context), the context's
// default pipeline (name 0) and the context's own record that glUseProgram fills.
#pragma once
#include <stdint.h>

#include "dispatch/dispatch_protos.h"
#include "gl/vorn_gl.h"
#include "glsl/glsl_program_object.h"
#include "os/os.h"

struct gl_context_record;
struct gl_name_table;

struct gl_program_pipeline {
    GLuint name;
    int32_t ref_count;  // changed only under lock
    CRITICAL_SECTION lock;
    char *label;
    gl_glsl_program *current_program[VORN_SHADER_STAGES];  // counted, index = stage
    gl_glsl_program *current_fragment_program;  // counted; what drawing uses for fragments
    gl_glsl_program *active_program;            // counted; target of glUniform*
    uint32_t flags;          // gl_glsl_flags when the record was made
    uint8_t ever_bound;
    uint8_t validated;
    char *info_log;          // pool child; null until a validation fails
};

// Per-context GLSL state: the context's own pipeline record and the patch defaults live
// here and in gl_context_record::patch.
struct gl_glsl_state {
    gl_program_pipeline own;  // filled by glUseProgram; name 0, never freed as a block
    // What the current pipeline's programs supply per stage (counted), and the effective
    // programs of the stages that only GLSL programs feed (geometry, tessellation, compute;
    // counted). Vertex and fragment selection read effective[] first.
    gl_stage_program *effective[VORN_SHADER_STAGES];
    gl_stage_program *stage_effective[VORN_SHADER_STAGES];
    // Bits the state tracker asks to be ORed into driver_dirty_bits when these change.
    uint64_t new_default_tess_levels_flag;
    uint64_t new_image_units_flag;
    uint64_t new_uniform_buffer_flag;
};

// Per-context pipeline-object state.
struct gl_pipeline_state {
    gl_name_table *objects;           // pipeline names of this context
    gl_program_pipeline *bound;       // counted, or null
    gl_program_pipeline *default_pipeline;  // name 0, owned
    gl_program_pipeline *current;     // counted: own record, bound or default pipeline
};

// The VORN_GLSL flag word (bits below), read once per process.
enum : uint32_t {
    GLSL_DUMP = 0x1,
    GLSL_LOG = 0x2,
    GLSL_OPT = 0x4,
    GLSL_NO_OPT = 0x8,
    GLSL_UNIFORMS = 0x10,
    GLSL_NOP_VERT = 0x20,
    GLSL_NOP_FRAG = 0x40,
    GLSL_USE_PROG = 0x80,
    GLSL_REPORT_ERRORS = 0x100,
    GLSL_DUMP_ON_ERROR = 0x200,
};
uint32_t _vorn_get_glsl_flags();
// The flag word of one VORN_GLSL value (what _vorn_get_glsl_flags parses).
uint32_t _vorn_parse_glsl_flags(const char *value);

bool _vorn_init_glsl_state(gl_context_record *ctx);
void _vorn_free_glsl_state(gl_context_record *ctx);
bool _vorn_init_pipeline_state(gl_context_record *ctx);
void _vorn_free_pipeline_state(gl_context_record *ctx);

gl_program_pipeline *_vorn_create_program_pipeline(GLuint name);
void _vorn_destroy_program_pipeline(gl_context_record *ctx, gl_program_pipeline *pipe);
// Callers skip the call when the slot already holds the pipeline.
void _vorn_ref_program_pipeline(gl_context_record *ctx, gl_program_pipeline **slot, gl_program_pipeline *pipe);
void _vorn_bind_program_pipeline(gl_context_record *ctx, gl_program_pipeline *pipe);
bool _vorn_validate_program_pipeline(gl_context_record *ctx, gl_program_pipeline *pipe, bool report);
// A relinked program may have changed what its pipelines see (stages, separable flag): the
// context's pipeline objects that use it are validated again before their next draw.
void _vorn_invalidate_pipelines_using(gl_context_record *ctx, const gl_glsl_program *prog);
gl_program_pipeline *_vorn_lookup_program_pipeline(gl_context_record *ctx, GLuint name);

