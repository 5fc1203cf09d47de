// The compile state: set-up from the context, supported versions, and the parse driver.
#include "glsl/glsl_compile_state.h"

#include <string.h>

#include "glsl/glcpp/glcpp.h"
#include "glsl/glsl_lexer.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_version.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Turns a negative limit into 0. A bare cast would make -1 into 4294967295, a limit that no shader
// could exceed.
uint32_t clamp_limit(int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

// Takes the limits by value, so a state keeps the numbers it started with. The context's signed
// fields are clamped as they cross into unsigned ones.
void copy_limits(glsl_compile_limits *out, const glsl_compiler_context *ctx) {
    const glsl_limits &l = ctx->limits;
    out->max_lights = clamp_limit(l.max_lights);
    out->max_clip_planes = clamp_limit(l.max_clip_planes);
    out->max_texture_units = clamp_limit(l.max_texture_units);
    out->max_texture_coords = clamp_limit(l.max_texture_coord_units);
    // Index 0 of program[] is STAGE_VERTEX; index 4, used below, is STAGE_FRAGMENT.
    out->max_vertex_attribs = clamp_limit(l.program[0].max_attribs);
    out->max_vertex_uniform_components = clamp_limit(l.program[0].max_uniform_components);
    out->max_combined_texture_image_units = clamp_limit(l.max_combined_texture_image_units);
    out->max_fragment_uniform_components = clamp_limit(l.program[4].max_uniform_components);
    out->max_draw_buffers = clamp_limit(l.max_draw_buffers);
    // The two texel offsets stay signed and skip the clamp, because the lower bound is normally
    // negative and would be lost as 0.
    out->min_program_texel_offset = l.min_program_texel_offset;
    out->max_program_texel_offset = l.max_program_texel_offset;
    out->max_patch_vertices = clamp_limit(l.max_patch_vertices);
    out->max_vertex_streams = clamp_limit(l.max_vertex_streams);
    for (int i = 0; i < 3; i++)
        out->max_compute_work_group_size[i] = clamp_limit(l.max_compute_work_group_size[i]);
    out->max_compute_work_group_invocations = clamp_limit(l.max_compute_work_group_invocations);
    out->max_vertex_texture_image_units = clamp_limit(l.program[0].max_texture_image_units);
    out->max_texture_image_units = clamp_limit(l.program[4].max_texture_image_units);
    // Walks the stages in gl_shader_stage order, 6 being STAGE_COUNT. The braces fill stage_limits
    // by position, so a field added or moved in that struct must be added or moved here too.
    for (int s = 0; s < 6; ++s) {
        const glsl_stage_limits &p = l.program[s];
        out->stage[s] = {clamp_limit(p.max_uniform_components), clamp_limit(p.max_input_components),
                         clamp_limit(p.max_output_components),  clamp_limit(p.max_texture_image_units),
                         clamp_limit(p.max_atomic_counters),    clamp_limit(p.max_atomic_buffers),
                         clamp_limit(p.max_image_uniforms)};
    }
    out->max_varying_vectors = clamp_limit(l.max_varying);
    out->max_geometry_output_vertices = clamp_limit(l.max_geometry_output_vertices);
    out->max_geometry_total_output_components = clamp_limit(l.max_geometry_total_output_components);
    out->max_atomic_buffer_bindings = clamp_limit(l.max_atomic_buffer_bindings);
    out->max_atomic_buffer_size = clamp_limit(l.max_atomic_buffer_size);
    out->max_combined_atomic_counters = clamp_limit(l.max_combined_atomic_counters);
    out->max_combined_atomic_buffers = clamp_limit(l.max_combined_atomic_buffers);
    out->max_image_units = clamp_limit(l.max_image_units);
    out->max_combined_image_units_and_fragment_outputs = clamp_limit(l.max_combined_image_units_and_fragment_outputs);
    out->max_image_samples = clamp_limit(l.max_image_samples);
    out->max_combined_image_uniforms = clamp_limit(l.max_combined_image_uniforms);
    out->max_viewports = clamp_limit(l.max_viewports);
    out->max_tess_gen_level = clamp_limit(l.max_tess_gen_level);
    out->max_tess_patch_components = clamp_limit(l.max_tess_patch_components);
    out->max_tess_control_total_output_components = clamp_limit(l.max_tess_control_total_output_components);
    for (int i = 0; i < 3; i++) out->max_compute_work_group_count[i] = clamp_limit(l.max_compute_work_group_count[i]);
    out->max_uniform_buffer_bindings = clamp_limit(l.max_uniform_buffer_bindings);
    out->max_shader_storage_buffer_bindings = clamp_limit(l.max_shader_storage_buffer_bindings);
    out->max_uniform_locations = clamp_limit(l.max_user_assignable_uniform_locations);
}

// Fills the version table and the readable list made from it. A desktop context can add at most 12
// desktop rows and 2 ES rows, which fit the 15 entries of supported_versions; nothing here checks
// that bound, so a longer list needs a larger array.
void build_supported_versions(glsl_compile_state *state, const glsl_compiler_context *ctx) {
    static constexpr uint32_t desktop[] = {110, 120, 130, 140, 150, 330, 400, 410, 420, 430, 440, 450};
    uint32_t n = 0;
    const uint8_t *ext = ctx->extension_flags;
    // The context's GLSL version caps the desktop rows: with 330 the rows 110, 120, 130, 140, 150
    // and 330 are added.
    if (glsl_context_is_desktop(ctx))
        for (uint32_t v : desktop)
            if (v <= ctx->limits.glsl_version) state->supported_versions[n++] = {v, 0};
    // A desktop context gets ES languages through the compatibility extensions, an ES context
    // through its own version. That is why the extension bytes are read here even for desktop.
    if (ctx->api == API_OPENGLES2 || ext[EXT_ARB_ES2_compatibility])
        state->supported_versions[n++] = {100, 1};
    if (glsl_context_is_es3(ctx) || ext[EXT_ARB_ES3_compatibility])
        state->supported_versions[n++] = {300, 1};
    if (glsl_context_is_es31(ctx)) state->supported_versions[n++] = {310, 1};
    state->num_supported_versions = n;

    char *text = pool_strdup(state, "");
    for (uint32_t i = 0; i < n; i++) {
        // The last of several entries is joined with ", and ", even when there are just two. The
        // test for the first entry comes before it, so a single version gets no "and".
        const char *sep = i == 0 ? "" : (i == n - 1 ? ", and " : ", ");
        const glsl_supported_version &v = state->supported_versions[i];
        // 330 prints as 3.30 and 300 as 3.00; without the two-digit padding the latter would read
        // 3.0.
        pool_append_printf(&text, "%s%u.%02u%s", sep, v.version / 100, v.version % 100,
                           v.es ? " ES" : "");
    }
    // Stored only after the loop, since the append takes the address of the pointer and may
    // replace it.
    state->supported_version_string = text;
}

ast_qualifier_set *new_qualifier(glsl_compile_state *state) {
    return static_cast<ast_qualifier_set *>(pool_zalloc(state, sizeof(ast_qualifier_set)));
}

}  // namespace

// API_OPENGLES counts neither as desktop here nor as ES 3 below.
bool glsl_context_is_desktop(const glsl_compiler_context *ctx) {
    return ctx->api == API_OPENGL_COMPAT || ctx->api == API_OPENGL_CORE;
}

// ES 3.x contexts also carry API_OPENGLES2, so the version, held times ten, tells them apart.
bool glsl_context_is_es3(const glsl_compiler_context *ctx) {
    return ctx->api == API_OPENGLES2 && ctx->version >= 30;
}

bool glsl_context_is_es31(const glsl_compiler_context *ctx) {
    return ctx->api == API_OPENGLES2 && ctx->version > 30;
}

// Case matters and the bare prefix matches too: "gl_" is reserved, "GL_x" is not.
bool glsl_name_is_reserved_gl(const char *name) { return strncmp(name, "gl_", 3) == 0; }

// Gives a zeroed state, or null when the pool has no memory. glsl_compile_state_init must follow;
// it leaves fields such as error and extension_warn alone and so relies on this zero start.
glsl_compile_state *glsl_compile_state_alloc(void *parent) {
    void *block = pool_zalloc(parent, sizeof(glsl_compile_state));
    return block ? ::new (block) glsl_compile_state() : nullptr;
}

glsl_compile_state *glsl_compile_state_init(glsl_compile_state *state, glsl_compiler_context *ctx,
                                            int32_t stage, void *owner) {
    state->ctx = ctx;
    state->stage = stage;
    state->owner = owner;
    state->builtin_owner = state;  // the compile driver hands the reference on to the shader
    state->symbols = glsl_symbol_registry::create(owner);
    state->info_log = pool_strdup(owner, "");
    // The language assumed until a #version line says otherwise: 1.10 on desktop, replaced by 1.00
    // below for an ES context.
    state->language_version = 110;
    state->es_shader = false;
    // Rectangle textures start enabled on desktop only. The switch exists twice, as a table row
    // and as a named flag, and both must change together.
    state->extension_enable[GLSL_EXT_ARB_texture_rectangle] = 1;
    state->ARB_texture_rectangle_enable = true;
    if (ctx) {
        if (ctx->api == API_OPENGLES2) {
            state->language_version = 100;
            state->es_shader = true;
            state->extension_enable[GLSL_EXT_ARB_texture_rectangle] = 0;
            state->ARB_texture_rectangle_enable = false;
        }
        state->forced_language_version = ctx->limits.force_glsl_version;
        state->extension_flags = ctx->extension_flags;
        copy_limits(&state->limits, ctx);
        build_supported_versions(state, ctx);
    }
    // Init does not set this byte, so a caller that wants the warnings must set it between
    // allocation and this call.
    if (state->force_extension_warnings)
        glsl_process_extension_directive("all", nullptr, "warn", nullptr, state);
    // Shared and column-major are the layout GLSL gives a uniform block that names none.
    state->default_uniform_qualifier = new_qualifier(state);
    if (state->default_uniform_qualifier)
        state->default_uniform_qualifier->flags = AST_Q_SHARED | AST_Q_COLUMN_MAJOR;
    state->in_qualifier = new_qualifier(state);
    state->out_qualifier = new_qualifier(state);
    return state;
}

void glsl_compile_state_parse(glsl_compile_state *state, const char *source) {
    const char *text = source;
    const uint8_t *flags = state->extension_flags;
    // Without a context the text is preprocessed as for a compatibility context.
    const uint32_t api = state->ctx ? state->ctx->api : API_OPENGL_COMPAT;
    if (glcpp_preprocess_api(state, &text, &state->info_log, flags, api, 1)) state->error = 1;
    // Also stops on an error recorded before this call, so the parser runs only on a state with no
    // error so far.
    if (state->error) return;
    if (!glsl_lexer_create(state, text)) {
        glsl_report_error(nullptr, state, "out of memory");
        return;
    }
    glsl_parse_translation_unit(state);
    // Reached after a failed parse as well, because the parser returns nothing and leaves its
    // errors in the state.
    glsl_lexer_destroy(state);
}
