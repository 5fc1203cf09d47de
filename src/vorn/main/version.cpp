// GL version overrides, computation and the version string.
#include "vorn/main/version.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"

namespace {

// What one environment variable said: the version as major * 10 + minor, and the two suffixes.
struct version_override {
    // -1 means not read yet and 0 means read without a usable version; anything above 0 is the
    // override, such as 45 for 4.5.
    int32_t version = -1;
    bool forward_compatible = false;
    bool compatibility = false;
};
// One entry per API kind, filled the first time the kind asks. Contexts may be set up on
// several threads at once: the lock keeps a second thread from reading a half-filled entry.
version_override override_cache[4];
// Guards override_cache, both the first fill and every later read.
os_static_lock override_lock = OS_STATIC_LOCK_INIT;

// The length test comes first so that s + n - m cannot point before the start of a string shorter
// than the suffix.
bool ends_with(const char *s, const char *suffix) {
    const size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcmp(s + n - m, suffix) == 0;
}

// Every flag of the list is on.
template <size_t N>
bool all_on(const gl_extensions *ext, const vorn_extension_flag (&flags)[N]) {
    // The extension flags are viewed as an array of bytes, with each vorn_extension_flag as an
    // index into it.
    const uint8_t *bytes = vorn_extension_flag_bytes(ext);
    for (vorn_extension_flag f : flags)
        if (!bytes[f]) return false;
    return true;
}

}  // namespace

// Fills the entry of the API kind on the first call and copies it out on each call. Since the
// result is cached, a later change of the environment variable has no effect, and a bad value is
// reported once per kind rather than for each context.
void _vorn_read_version_override(uint32_t api, int32_t *version, bool *forward_compatible,
                                 bool *compatibility) {
    // Kinds beyond the last known one are treated as API_OPENGLES, which keeps the index inside
    // the cache and gives them no override.
    if (api > API_OPENGL_CORE) api = API_OPENGLES;
    version_override &entry = override_cache[api];
    // Held until the function returns, so the copies to the out parameters are covered too.
    util_scoped_lock guard(&override_lock);
    // OpenGL ES 1 has no override variable: its entry is never filled and the version handed out
    // is -1.
    if (api != API_OPENGLES && entry.version == -1) {
        // Stored before the variable is looked up, so an unset or unreadable variable also counts
        // as read and is not parsed again.
        entry.version = 0;
        const char *name = api == API_OPENGLES2 ? "VORN_GLES_VERSION_OVERRIDE" : "VORN_GL_VERSION_OVERRIDE";
        const char *value = getenv(name);
        if (value != nullptr) {
            // The suffix follows the number directly: "3.3FC" gives version 33 and
            // forward_compatible, "4.5COMPAT" gives 45 and compatibility. The scan below stops
            // after the minor number and ignores the suffix.
            entry.forward_compatible = ends_with(value, "FC");
            entry.compatibility = ends_with(value, "COMPAT");
            unsigned major = 0, minor = 0;
            if (sscanf(value, "%u.%u", &major, &minor) != 2) {
                fprintf(stderr, "error: invalid value for %s: %s\n", name, value);
            } else {
                // A version whose major*10+minor does not fit in 32 signed bits is refused like
                // an unreadable one.
                if (uint64_t{major} * 10 + minor > uint64_t{INT32_MAX}) {
                    fprintf(stderr, "error: invalid value for %s: %s\n", name, value);
                } else {
                    // The range check above is done in 64 bits, where the product cannot wrap;
                    // with it passed, the 32-bit arithmetic here is exact.
                    entry.version = static_cast<int32_t>(major * 10 + minor);
                    if ((entry.version < 30 && entry.forward_compatible) ||
                        (api == API_OPENGLES2 && (entry.forward_compatible || entry.compatibility)))
                        fprintf(stderr, "error: invalid value for %s: %s\n", name, value);
                }
            }
        }
    }
    *version = api == API_OPENGLES ? -1 : entry.version;
    *forward_compatible = entry.forward_compatible;
    *compatibility = entry.compatibility;
}

// Returns false and leaves all arguments untouched when there is no override, which covers both -1
// and 0. Otherwise it replaces the version and, for desktop GL, chooses the profile from the
// version and the suffix.
bool _vorn_override_version(gl_limits *limits, uint32_t *api, uint32_t *version) {
    int32_t v;
    bool fc, compat;
    _vorn_read_version_override(*api, &v, &fc, &compat);
    if (v < 1) return false;
    *version = static_cast<uint32_t>(v);
    // For example, 3.0 gives compatibility, 3.0FC core with the forward-compatible flag, 3.1 core,
    // and 3.1COMPAT compatibility. An OpenGL ES kind keeps its API and changes only the version.
    if (*api == API_OPENGL_COMPAT || *api == API_OPENGL_CORE) {
        if (v >= 30 && fc) {
            *api = API_OPENGL_CORE;
            // Added to the flags already there, so other context flags survive.
            limits->context_flags |= VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE;
        } else if (v >= 31 && !compat) {
            *api = API_OPENGL_CORE;
        } else {
            *api = API_OPENGL_COMPAT;
        }
    }
    return true;
}

// Has to run before _vorn_settle_version to replace the computed version, because that function
// leaves any nonzero version alone. The string is built here for the same reason: the early return
// there would skip it.
void _vorn_apply_version_override(gl_context_record *ctx) {
    if (_vorn_override_version(&ctx->limits, &ctx->api, &ctx->version))
        _vorn_build_version_string(ctx, vorn_is_gles(ctx) ? "OpenGL ES " : "");
}

// Climbs from 12 and returns the last level whose conditions all hold. An extension from a higher
// list does not help when a lower level is incomplete: with everything but one flag of v31 the
// result is 30 for compatibility and 0 for core.
uint32_t _vorn_compute_desktop_version(const gl_extensions *ext, const gl_limits *limits, uint32_t api) {
    const bool core = api == API_OPENGL_CORE;
    const uint32_t glsl = limits->glsl_version;
    // Used for the conditions that all_on cannot express, where either of two flags is enough or a
    // flag matters to one profile only.
    const uint8_t *f = vorn_extension_flag_bytes(ext);
    static constexpr vorn_extension_flag v13[] = {EXT_ARB_texture_border_clamp, EXT_ARB_texture_cube_map,
                                                  EXT_ARB_texture_env_combine, EXT_ARB_texture_env_dot3};
    static constexpr vorn_extension_flag v14[] = {
        EXT_ARB_depth_texture, EXT_ARB_shadow, EXT_ARB_texture_env_crossbar, EXT_EXT_blend_color,
        EXT_EXT_blend_func_separate, EXT_EXT_blend_minmax, EXT_ARB_point_parameters};
    static constexpr vorn_extension_flag v15[] = {EXT_ARB_occlusion_query};
    static constexpr vorn_extension_flag v20[] = {
        EXT_ARB_point_sprite, EXT_ARB_vertex_shader, EXT_ARB_fragment_shader,
        EXT_ARB_texture_non_power_of_two, EXT_EXT_blend_equation_separate};
    static constexpr vorn_extension_flag v21[] = {EXT_ARB_pixel_buffer_object, EXT_EXT_texture_sRGB};
    static constexpr vorn_extension_flag v30[] = {
        EXT_ARB_depth_buffer_float, EXT_ARB_half_float_vertex, EXT_ARB_map_buffer_range,
        EXT_ARB_shader_texture_lod, EXT_ARB_texture_float, EXT_ARB_texture_rg,
        EXT_ARB_texture_compression_rgtc, EXT_EXT_draw_buffers2, EXT_ARB_framebuffer_object,
        EXT_ARB_framebuffer_sRGB, EXT_EXT_packed_float, EXT_EXT_texture_array,
        EXT_EXT_texture_shared_exponent, EXT_EXT_transform_feedback, EXT_NV_conditional_render};
    static constexpr vorn_extension_flag v31[] = {
        EXT_ARB_draw_instanced, EXT_ARB_texture_buffer_object, EXT_ARB_uniform_buffer_object,
        EXT_EXT_texture_snorm, EXT_NV_primitive_restart, EXT_ARB_texture_rectangle};
    static constexpr vorn_extension_flag v32[] = {
        EXT_ARB_depth_clamp, EXT_ARB_draw_elements_base_vertex, EXT_ARB_fragment_coord_conventions,
        EXT_ARB_provoking_vertex, EXT_ARB_seamless_cube_map, EXT_ARB_sync,
        EXT_ARB_texture_multisample, EXT_ARB_vertex_array_bgra};
    static constexpr vorn_extension_flag v33[] = {
        EXT_ARB_blend_func_extended, EXT_ARB_explicit_attrib_location, EXT_ARB_instanced_arrays,
        EXT_ARB_occlusion_query2, EXT_ARB_shader_bit_encoding, EXT_ARB_texture_rgb10_a2ui,
        EXT_ARB_timer_query, EXT_ARB_vertex_type_2_10_10_10_rev, EXT_ARB_texture_swizzle};
    static constexpr vorn_extension_flag v40[] = {
        EXT_ARB_draw_buffers_blend, EXT_ARB_draw_indirect, EXT_ARB_gpu_shader5,
        EXT_ARB_gpu_shader_fp64, EXT_ARB_sample_shading, EXT_ARB_shader_subroutine,
        EXT_ARB_tessellation_shader, EXT_ARB_texture_buffer_object_rgb32,
        EXT_ARB_texture_cube_map_array, EXT_ARB_texture_query_lod, EXT_ARB_transform_feedback2,
        EXT_ARB_transform_feedback3};
    static constexpr vorn_extension_flag v41[] = {EXT_ARB_ES2_compatibility, EXT_ARB_shader_precision,
                                                  EXT_ARB_vertex_attrib_64bit, EXT_ARB_viewport_array};
    static constexpr vorn_extension_flag v42[] = {
        EXT_ARB_base_instance, EXT_ARB_conservative_depth, EXT_ARB_internalformat_query,
        EXT_ARB_shader_atomic_counters, EXT_ARB_shader_image_load_store,
        EXT_ARB_shading_language_420pack, EXT_ARB_shading_language_packing,
        EXT_ARB_texture_compression_bptc, EXT_ARB_transform_feedback_instanced};

    // The floor: version 1.2 is assumed without testing any flag.
    uint32_t version = 12;
    // Each level needs the one before it; stop at the first level not reached.
    do {
        if (!all_on(ext, v13)) break;
        version = 13;
        if (!all_on(ext, v14)) break;
        version = 14;
        if (!all_on(ext, v15)) break;
        version = 15;
        // Two-sided stencil may come from either of two extensions, so it is tested here instead
        // of being listed in v20.
        if (!all_on(ext, v20) || !(f[EXT_EXT_stencil_two_side] || f[EXT_ATI_separate_stencil])) break;
        version = 20;
        if (!all_on(ext, v21)) break;
        version = 21;
        // From 3.0 on, the shading-language version limits the result as well. Four samples are
        // required unless multisampling is faked, and the color buffer float flag is required of
        // compatibility contexts only.
        if (glsl < 130 || !(limits->max_samples >= 4 || limits->fake_sw_msaa) ||
            (!core && !f[EXT_ARB_color_buffer_float]) || !all_on(ext, v30))
            break;
        version = 30;
        // Besides the flags, 3.1 needs 16 texture image units in the vertex stage.
        if (glsl < 140 || !all_on(ext, v31) || limits->program[STAGE_VERTEX].max_texture_image_units < 16)
            break;
        version = 31;
        if (glsl < 150 || !all_on(ext, v32)) break;
        version = 32;
        // A driver with shading language 150 and every extension ends at 32, because this level
        // asks for 330.
        if (glsl < 330 || !all_on(ext, v33)) break;
        version = 33;
        if (glsl < 400 || !all_on(ext, v40)) break;
        version = 40;
        if (glsl < 410 || !all_on(ext, v41)) break;
        version = 41;
        if (glsl < 420 || !all_on(ext, v42)) break;
        version = 42;
    } while (false);
    // There is no core profile below 3.1 here, so a lower result means that a core context is not
    // supported.
    if (core && version < 31) return 0;
    return version;
}

// Returns 0 when either texture environment extension is absent; point parameters alone decide
// between 1.0 and 1.1.
uint32_t _vorn_compute_es1_version(const gl_extensions *ext) {
    const uint8_t *f = vorn_extension_flag_bytes(ext);
    if (!f[EXT_ARB_texture_env_combine] || !f[EXT_ARB_texture_env_dot3]) return 0;
    return f[EXT_ARB_point_parameters] ? 11 : 10;
}

// Gives 30, 20 or 0, with no levels in between.
uint32_t _vorn_compute_es2_version(const gl_extensions *ext) {
    static constexpr vorn_extension_flag es30[] = {
        EXT_ARB_half_float_vertex, EXT_ARB_internalformat_query, EXT_ARB_map_buffer_range,
        EXT_ARB_shader_texture_lod, EXT_ARB_texture_float, EXT_ARB_texture_rg,
        EXT_ARB_depth_buffer_float, EXT_EXT_draw_buffers2, EXT_ARB_framebuffer_sRGB,
        EXT_EXT_packed_float, EXT_EXT_texture_array, EXT_EXT_texture_shared_exponent,
        EXT_EXT_transform_feedback, EXT_ARB_draw_instanced, EXT_ARB_uniform_buffer_object,
        EXT_EXT_texture_snorm, EXT_NV_primitive_restart, EXT_OES_depth_texture_cube_map};
    static constexpr vorn_extension_flag es20[] = {
        EXT_ARB_texture_cube_map, EXT_EXT_blend_color, EXT_EXT_blend_func_separate,
        EXT_EXT_blend_minmax, EXT_ARB_vertex_shader, EXT_ARB_fragment_shader,
        EXT_ARB_texture_non_power_of_two, EXT_EXT_blend_equation_separate};
    // The higher list is tried first, and a single missing flag in it falls back to the test for
    // 2.0.
    if (all_on(ext, es30)) return 30;
    if (all_on(ext, es20)) return 20;
    return 0;
}

// May lower limits->glsl_version as a side effect, so the limits are not just an input. An unknown
// API kind gives 0, the same as an unsupported one.
uint32_t _vorn_compute_version(const gl_extensions *ext, gl_limits *limits, uint32_t api) {
    switch (api) {
    case API_OPENGL_COMPAT:
        // With the shading language capped at 130, the desktop computation stops before 3.1, whose
        // test needs 140. A compatibility context therefore computes to at most 30, even on a
        // driver that offers 330.
        if (limits->glsl_version > 130) limits->glsl_version = 130;
        return _vorn_compute_desktop_version(ext, limits, api);
    case API_OPENGL_CORE: return _vorn_compute_desktop_version(ext, limits, api);
    case API_OPENGLES: return _vorn_compute_es1_version(ext);
    case API_OPENGLES2: return _vorn_compute_es2_version(ext);
    default: return 0;
    }
}

// Computes the version once the extensions and limits are final, then sets the shading-language
// version and builds the string to match. The computation reads both, so changing them afterwards
// does not alter the result.
void _vorn_settle_version(gl_context_record *ctx) {
    // A version that is already set, for instance by _vorn_apply_version_override, is kept
    // together with its string.
    if (ctx->version != 0) return;
    ctx->version = _vorn_compute_version(&ctx->extensions, &ctx->limits, ctx->api);
    // The override is a developer switch: the shading-language version it names survives the
    // version computation, which lowers it (compatibility) or derives it from the GL version
    // (core) only to decide the GL version.
    const uint32_t glsl_override = ctx->limits.glsl_version_override;
    switch (ctx->api) {
    case API_OPENGL_CORE:
        // The two numbering schemes agree only from 3.3 on: 3.1 goes with 140 and 3.2 with 150,
        // while 33 gives 330 and 42 gives 420.
        if (ctx->version == 31) ctx->limits.glsl_version = 140;
        else if (ctx->version == 32) ctx->limits.glsl_version = 150;
        else ctx->limits.glsl_version = ctx->version * 10;
        if (glsl_override != 0 && ctx->version != 0) ctx->limits.glsl_version = glsl_override;
        _vorn_build_version_string(ctx, "");
        break;
    case API_OPENGL_COMPAT:
        // This also undoes the cap of 130 from _vorn_compute_version when an override names a
        // higher version; without an override the capped value stays.
        if (glsl_override != 0 && ctx->version != 0) ctx->limits.glsl_version = glsl_override;
        _vorn_build_version_string(ctx, "");
        break;
    case API_OPENGLES:
        // An unsupported ES version is reported as an implementation error, and no string is built
        // for it.
        if (ctx->version != 0) _vorn_build_version_string(ctx, "OpenGL ES-CM ");
        else _vorn_report_implementation_error(ctx, "Incomplete OpenGL ES 1.0 support.");
        break;
    case API_OPENGLES2:
        if (ctx->version != 0) _vorn_build_version_string(ctx, "OpenGL ES ");
        else _vorn_report_implementation_error(ctx, "Incomplete OpenGL ES 2.0 support.");
        break;
    default: break;
    }
}

// The version is split by tens, so 33 in a core context gives the prefix followed by "3.3 (Core
// Profile)". Every prefix passed in this file ends with a space or is empty, as the format puts
// nothing between prefix and number.
void _vorn_build_version_string(gl_context_record *ctx, const char *prefix) {
    char *text = static_cast<char *>(malloc(100));
    // When memory runs out, the previous string stays in place, because it is freed only after the
    // new one exists.
    if (text == nullptr) return;
    snprintf(text, 100, "%s%u.%u%s Vorn 11.0.7", prefix, ctx->version / 10, ctx->version % 10,
             ctx->api == API_OPENGL_CORE ? " (Core Profile)" : "");
    // The context owns the string, so it must be null or come from malloc. Pointers taken from an
    // earlier call are invalid after this.
    free(ctx->version_string);
    ctx->version_string = text;
}
