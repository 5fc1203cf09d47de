// The shading-language compiler's view of a context: the compiler's limits copied from the
// context's by the names they share, and the hooks back into the context.
#include "vorn/main/compiler_context.h"

#include <type_traits>

#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/errors.h"

namespace {

// Every compiler limit has the type of the context's field of the same name.
#define GLSL_LIMIT(type, name) static_assert(std::is_same_v<decltype(gl_limits::name), type>, #name);
#define GLSL_LIMIT_ARRAY(type, name, count) \
    static_assert(std::is_same_v<decltype(gl_limits::name), type[count]>, #name);
#define GLSL_STAGE_LIMIT(type, name) static_assert(std::is_same_v<decltype(gl_program_limits::name), type>, #name);
#include "glsl/glsl_limits.def"
#undef GLSL_STAGE_LIMIT
#undef GLSL_LIMIT_ARRAY
#undef GLSL_LIMIT

void copy_limits(glsl_limits *out, const gl_limits &in) {
#define GLSL_LIMIT(type, name) out->name = in.name;
#define GLSL_LIMIT_ARRAY(type, name, count) \
    for (uint32_t i = 0; i < (count); ++i) out->name[i] = in.name[i];
#define GLSL_STAGE_LIMIT(type, name)
#include "glsl/glsl_limits.def"
#undef GLSL_STAGE_LIMIT
#undef GLSL_LIMIT_ARRAY
#undef GLSL_LIMIT
    for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
#define GLSL_LIMIT(type, name)
#define GLSL_LIMIT_ARRAY(type, name, count)
#define GLSL_STAGE_LIMIT(type, name) out->program[s].name = in.program[s].name;
#include "glsl/glsl_limits.def"
#undef GLSL_STAGE_LIMIT
#undef GLSL_LIMIT_ARRAY
#undef GLSL_LIMIT
    }
}

void log_message(void *core, uint32_t kind, uint32_t *id_slot, const char *text, int32_t length) {
    _vorn_log_compiler_message(static_cast<gl_context_record *>(core), kind, id_slot, text, length);
}

// Linked per-stage shaders are unnamed and belong to no context: the driver makes them
// without one.
gl_shader *new_shader(void *core, GLenum type) {
    return static_cast<gl_context_record *>(core)->driver.NewShaderObject(nullptr, 0, type);
}

void delete_shader(void *core, gl_shader *shader) {
    auto *ctx = static_cast<gl_context_record *>(core);
    ctx->driver.DeleteShaderObject(ctx, shader);
}

void record_error(void *core, GLenum error, const char *message) {
    _vorn_record_error(static_cast<gl_context_record *>(core), error, "%s", message);
}

}  // namespace

void _vorn_fill_compiler_context(gl_context_record *ctx, glsl_compiler_context *out) {
    out->api = ctx->api;
    out->version = ctx->version;
    copy_limits(&out->limits, ctx->limits);
    out->extension_flags = vorn_extension_flag_bytes(&ctx->extensions);
    out->core = ctx;
    out->log_message = log_message;
    out->new_shader = ctx->driver.NewShaderObject != nullptr ? new_shader : nullptr;
    out->delete_shader = ctx->driver.DeleteShaderObject != nullptr ? delete_shader : nullptr;
    out->record_error = record_error;
}
