// A context record and compile states for the front end's tests.
#include "front_fixture.h"

#include <stdio.h>

#include "vorn/main/debug_output.h"
#include "vorn/main/limits.h"

front_context::front_context(uint32_t api, uint32_t glsl_version, uint32_t version)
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

front_context::~front_context() {
    if (ctx->debug_state) _vorn_destroy_debug_state(ctx->debug_state);
    DeleteCriticalSection(&ctx->debug_lock);
}

glsl_compile_state *front_context::state(int32_t stage) {
    glsl_compile_state *s = glsl_compile_state_alloc(pool.get());
    return glsl_compile_state_init(s, ctx.get(), stage, pool.get());
}

std::string front_context::parse(const char *text, int32_t stage, glsl_compile_state **out) {
    glsl_compile_state *s = state(stage);
    glsl_compile_state_parse(s, text);
    if (out) *out = s;
    return s->info_log ? s->info_log : "";
}

std::string dump_translation_unit(const glsl_compile_state *state) {
    FILE *f = tmpfile();
    for (const exec_node *n = state->translation_unit.head(); !n->is_tail_sentinel(); n = n->next)
        static_cast<const ast_node *>(n)->dump(f);
    std::string text;
    long size = ftell(f);
    rewind(f);
    text.resize(static_cast<size_t>(size));
    if (size > 0 && fread(text.data(), 1, text.size(), f) != text.size()) text.clear();
    fclose(f);
    return text;
}
