// A context record for the core's tests of compiled shaders.
#include "core_front_fixture.h"

#include "vorn/main/compiler_context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/limits.h"

// Sets up a context record by hand for compiler tests: the default limits for the API come first,
// then the fixed values that the tests rely on, so that the defaults cannot replace them.
core_front_context::core_front_context(uint32_t api, uint32_t glsl_version, uint32_t version)
    : ctx(new gl_context_record()) {
    InitializeCriticalSection(&ctx->debug_lock);
    ctx->api = api;
    ctx->version = version;
    _vorn_init_limits(&ctx->limits, api);
    for (uint32_t stage = 0; stage < STAGE_COUNT; ++stage) _vorn_init_program_limits(&ctx->limits, stage, &ctx->limits.program[stage]);
    ctx->limits.glsl_version = glsl_version;
    ctx->limits.max_patch_vertices = 32;
    ctx->limits.max_vertex_streams = 4;
    for (int i = 0; i < 3; i++) ctx->limits.max_compute_work_group_size[i] = 1024;
    ctx->limits.max_compute_work_group_invocations = 1024;
    flags()[EXT_dummy_true] = 1;
}

core_front_context::~core_front_context() {
    // The debug state is released while its lock still exists.
    if (ctx->debug_state) _vorn_destroy_debug_state(ctx->debug_state);
    DeleteCriticalSection(&ctx->debug_lock);
}

glsl_compiler_context *core_front_context::compiler() {
    // The same member is refilled at each call, so a pointer from an earlier call sees the new
    // values too.
    _vorn_fill_compiler_context(ctx.get(), &compiler_);
    return &compiler_;
}
