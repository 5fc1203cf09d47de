// A compiler context and compile states for the front end's tests.
#include "front_fixture.h"

#include <stdio.h>

namespace {

// The limits of a new context of the GL core, with more patch vertices, vertex streams and
// compute work-group invocations.
void set_test_limits(glsl_limits *l, uint32_t glsl_version) {
    *l = glsl_limits{};
    l->max_lights = 8;
    l->max_clip_planes = 6;
    l->max_texture_units = 8;
    l->max_texture_coord_units = 8;
    l->max_combined_texture_image_units = 192;
    l->max_draw_buffers = 8;
    l->max_viewports = 1;
    l->max_varying = 16;
    l->max_combined_uniform_blocks = 36;
    l->max_uniform_buffer_bindings = 36;
    l->max_uniform_block_size = 16384;
    l->max_shader_storage_buffer_bindings = 8;
    l->max_user_assignable_uniform_locations = 98304;
    l->max_geometry_output_vertices = 256;
    l->max_geometry_total_output_components = 1024;
    l->glsl_version = glsl_version;
    l->max_transform_feedback_separate_components = 128;
    l->max_transform_feedback_interleaved_components = 128;
    l->max_vertex_streams = 4;
    l->min_program_texel_offset = -8;
    l->max_program_texel_offset = 7;
    l->max_atomic_buffer_bindings = 90;
    l->max_atomic_buffer_size = 16384;
    l->max_combined_atomic_buffers = 90;
    l->max_combined_atomic_counters = 4096;
    // The x, y and z axes share the same limits, so no axis can be told from another by its
    // bounds.
    for (int i = 0; i < 3; i++) {
        l->max_compute_work_group_count[i] = 65535;
        l->max_compute_work_group_size[i] = 1024;
    }
    l->max_compute_work_group_invocations = 1024;
    l->max_patch_vertices = 32;
    l->max_tess_gen_level = 64;
    l->max_tess_patch_components = 120;
    l->max_tess_control_total_output_components = 4096;
    // Per stage: vertex, tessellation control and evaluation, geometry, fragment, compute.
    static constexpr int32_t attribs[STAGE_COUNT] = {16, 16, 16, 16, 12, 0};
    static constexpr int32_t inputs[STAGE_COUNT] = {0, 64, 64, 64, 64, 0};
    static constexpr int32_t outputs[STAGE_COUNT] = {64, 64, 64, 64, 0, 0};
    // The tables are indexed by stage number, so their columns must keep the order of the stage
    // constants. Stage 0 (vertex) gets 16 attributes, no input components and 64 output
    // components.
    for (uint32_t s = 0; s < STAGE_COUNT; ++s) {
        glsl_stage_limits &p = l->program[s];
        p.max_attribs = attribs[s];
        p.max_uniform_components = 16384;
        p.max_input_components = inputs[s];
        p.max_output_components = outputs[s];
        p.max_uniform_blocks = 12;
        // The default block's 16384 components plus what twelve full blocks hold at four bytes a
        // component: 16384 + 4096 * 12 = 65536.
        p.max_combined_uniform_components = 16384 + (16384 / 4) * 12;
        p.max_texture_image_units = s == STAGE_COMPUTE ? 0 : 32;
    }
}

}  // namespace

// The flag array starts zeroed by its trailing parentheses, so every extension is off except the
// dummy flag set below. Members are destroyed in reverse order of declaration: the pool with its
// states goes first, then the flags, then the context they refer to.
front_context::front_context(uint32_t api, uint32_t glsl_version, uint32_t version)
    : ctx(new glsl_compiler_context()), extension_flags(new uint8_t[VORN_EXTENSION_FLAG_COUNT]()) {
    ctx->api = api;
    ctx->version = version;
    set_test_limits(&ctx->limits, glsl_version);
    // The context borrows the array that the fixture owns, so a test that writes through flags()
    // changes what the context sees without another call.
    ctx->extension_flags = extension_flags.get();
    flags()[EXT_dummy_true] = 1;
}

// Both the state and what its initialisation allocates come from the fixture's pool, so callers
// must not free the result.
glsl_compile_state *front_context::state(int32_t stage) {
    glsl_compile_state *s = glsl_compile_state_alloc(pool.get());
    return glsl_compile_state_init(s, ctx.get(), stage, pool.get());
}

std::string front_context::parse(const char *text, int32_t stage, glsl_compile_state **out) {
    // A new state for each call keeps one parse's messages and declarations out of the next.
    glsl_compile_state *s = state(stage);
    glsl_compile_state_parse(s, text);
    if (out) *out = s;
    // A null log becomes an empty string, so tests can compare the result directly.
    return s->info_log ? s->info_log : "";
}

// The nodes print to a FILE, so the text goes through a temporary file and is read back whole.
std::string dump_translation_unit(const glsl_compile_state *state) {
    FILE *f = tmpfile();
    for (const exec_node *n = state->translation_unit.head(); !n->is_tail_sentinel(); n = n->next)
        static_cast<const ast_node *>(n)->dump(f);
    std::string text;
    long size = ftell(f);
    rewind(f);
    text.resize(static_cast<size_t>(size));
    // An empty unit skips the read, and a short read yields an empty string instead of a partly
    // filled one.
    if (size > 0 && fread(text.data(), 1, text.size(), f) != text.size()) text.clear();
    fclose(f);
    return text;
}
