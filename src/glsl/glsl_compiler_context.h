// What the shading-language compiler needs of the GL context it compiles and links for: the
// API and version, the limits, the enabled extensions, a sink for log messages, and the
// hooks that make and free shader records and record a GL error.
//
// The GL core fills one before each call into the compiler (the compile driver, the linker,
// the built-in declarations of a generated shader); tests fill one directly. The compiler
// reads it and calls its hooks; it never sees the context record itself.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "glsl/glsl_extension_flags.h"  // the context's extension flag numbers (generated)

struct gl_shader;

// API kinds of a context.
enum : uint32_t {
    API_OPENGL_COMPAT = 0,
    API_OPENGLES = 1,
    API_OPENGLES2 = 2,
    API_OPENGL_CORE = 3,
};

// Shader stages, in the order of every per-stage array of the core and the compiler.
enum gl_shader_stage : uint32_t {
    STAGE_VERTEX = 0,
    STAGE_TESS_CTRL = 1,
    STAGE_TESS_EVAL = 2,
    STAGE_GEOMETRY = 3,
    STAGE_FRAGMENT = 4,
    STAGE_COMPUTE = 5,
    STAGE_COUNT = 6,
};

// Per-stage options of the shading-language compiler: set by the GLSL state and the state
// tracker, read by the compiler.
struct gl_compiler_options {
    uint8_t emit_no_loops;
    uint8_t emit_no_functions;
    uint8_t emit_no_cont;
    uint8_t emit_no_main_return;
    uint8_t emit_no_noise;
    uint8_t emit_no_pow;
    uint8_t emit_no_sat;
    uint8_t lower_clip_distance;
    uint8_t emit_no_indirect_input;
    uint8_t emit_no_indirect_output;
    uint8_t emit_no_indirect_temp;
    uint8_t emit_no_indirect_uniform;
    uint32_t max_if_depth;
    uint32_t max_unroll_iterations;
    uint32_t optimize_for_aos;
    uint8_t mvp_with_dp4;  // vertex stage: position code as four dot products (VORN_MVP_DP4)

    bool operator==(const gl_compiler_options &) const = default;
};

// The per-stage limits the compiler reads.
struct glsl_stage_limits {
#define GLSL_LIMIT(type, name)
#define GLSL_LIMIT_ARRAY(type, name, count)
#define GLSL_STAGE_LIMIT(type, name) type name;
#include "glsl/glsl_limits.def"
#undef GLSL_STAGE_LIMIT
#undef GLSL_LIMIT_ARRAY
#undef GLSL_LIMIT
};

// The context limits the compiler reads, named as in the core's limits record.
struct glsl_limits {
#define GLSL_LIMIT(type, name) type name;
#define GLSL_LIMIT_ARRAY(type, name, count) type name[count];
#define GLSL_STAGE_LIMIT(type, name)
#include "glsl/glsl_limits.def"
#undef GLSL_STAGE_LIMIT
#undef GLSL_LIMIT_ARRAY
#undef GLSL_LIMIT
    glsl_stage_limits program[STAGE_COUNT];
};

struct glsl_compiler_context {
    uint32_t api;      // API_OPENGL_COMPAT, ...
    uint32_t version;  // context version times ten (45 for 4.5)
    glsl_limits limits;
    // The context's extension flags, VORN_EXTENSION_FLAG_COUNT bytes indexed by
    // vorn_extension_flag (on when non-zero).
    const uint8_t *extension_flags;
    // Handed back to every hook below.
    void *core;
    // Receives each error (kind 0) or warning (kind 1) line of a compile log, for the debug
    // output; id_slot holds the message id, made on first use. Null: no debug output.
    void (*log_message)(void *core, uint32_t kind, uint32_t *id_slot, const char *text, int32_t length);
    // Makes an unnamed shader record of a type, and frees one. Null: the linker makes and
    // frees a bare pool block.
    gl_shader *(*new_shader)(void *core, GLenum type);
    void (*delete_shader)(void *core, gl_shader *shader);
    // Records a GL error with its message. Null: the error is not recorded.
    void (*record_error)(void *core, GLenum error, const char *message);
};

inline bool glsl_context_is_es(const glsl_compiler_context *ctx) {
    return ctx->api == API_OPENGLES || ctx->api == API_OPENGLES2;
}
