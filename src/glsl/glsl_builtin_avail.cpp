// The availability tests of the built-in function signatures.
#include "glsl/glsl_builtin_avail.h"

namespace {
// These numbers are compared directly with the state's stage field, so they must equal the values
// stored there. The list skips 2, so renumbering it in sequence would break the geometry, fragment
// and compute tests.
enum : int32_t { vertex = 0, tess_ctrl = 1, geometry = 3, fragment = 4, compute = 5 };
bool stage_is(const glsl_language_state *s, int32_t stage) { return s->stage == stage; }
// Takes the desktop minimum first and the ES minimum second, and 0 closes that side. v(s, 130,
// 300) accepts desktop 130 and ES 300, while v(s, 400, 0) rejects ES shaders whatever their
// version.
bool v(const glsl_language_state *s, unsigned d, unsigned e) { return s->is_version(d, e); }
// A vertex shader passes at any version; the other stages need the version or the extension. The
// plain, array and 3-D LOD tests build on this rule, so a change here moves them together.
bool explicit_lod_base(const glsl_language_state *s) {
    return stage_is(s, vertex) || v(s, 130, 300) || s->ARB_shader_texture_lod_enable;
}
// The ES side is closed, so an ES shader passes only through the extension flag.
// avail_texture_gather_only negates this result: widening it takes overloads away there while
// adding them elsewhere.
bool shader5(const glsl_language_state *s) { return v(s, 400, 0) || s->ARB_gpu_shader5_enable; }
}  // namespace

bool glsl_version_test(const glsl_language_state *state, unsigned desktop, unsigned es) {
    return state->is_version(desktop, es);
}

using S = const glsl_language_state *;
bool avail_always(S) { return true; }
// Reads the declared version: a forced version does not bring ftransform back.
bool avail_compat_vertex(S s) { return stage_is(s, vertex) && !s->es_shader && s->language_version <= 130; }
bool avail_fragment(S s) { return stage_is(s, fragment); }
bool avail_geometry(S s) { return stage_is(s, geometry); }
bool avail_desktop(S s) { return !s->es_shader; }
bool avail_desktop_fragment(S s) { return !s->es_shader && stage_is(s, fragment); }
bool avail_v120(S s) { return v(s, 120, 300); }
bool avail_v130(S s) { return v(s, 130, 300); }
bool avail_v130_fragment(S s) { return v(s, 130, 300) && stage_is(s, fragment); }
bool avail_v140(S s) { return v(s, 140, 0); }
bool avail_v400_fragment(S s) { return v(s, 400, 0) && stage_is(s, fragment); }
bool avail_es310(S s) { return v(s, 0, 310); }
bool avail_texture_rectangle(S s) { return s->ARB_texture_rectangle_enable; }
bool avail_egl_image_external(S s) { return s->OES_EGL_image_external_enable; }
bool avail_explicit_lod(S s) { return explicit_lod_base(s); }
// The es_shader check has to come first because the version is then compared on the desktop scale
// alone. Without it an ES 300 fragment shader would pass the 130 comparison.
bool avail_desktop_explicit_lod(S s) {
    return !s->es_shader && (stage_is(s, vertex) || s->effective_version() >= 130 || s->ARB_shader_texture_lod_enable);
}
bool avail_shader_texture_lod(S s) { return s->ARB_shader_texture_lod_enable; }
bool avail_shader_texture_lod_rect(S s) {
    return s->ARB_shader_texture_lod_enable && s->ARB_texture_rectangle_enable;
}
bool avail_bit_encoding(S s) {
    return v(s, 330, 300) || s->ARB_shader_bit_encoding_enable || s->ARB_gpu_shader5_enable;
}
// The extension does not lift the version floor. Desktop 330 passes with the flag and fails
// without it, desktop 120 fails even with it, and desktop 450 or ES 310 needs no flag.
bool avail_integer_mix(S s) { return v(s, 450, 310) || (v(s, 130, 300) && s->EXT_shader_integer_mix_enable); }
bool avail_packing(S s) { return s->ARB_shading_language_packing_enable || v(s, 420, 300); }
// Differs from avail_packing in its desktop floor, 400 against 420, and in accepting the
// gpu_shader5 flag. avail_packing_es310 raises the ES floor as well, so an ES 300 shader with no
// flags passes the first two tests and fails that one.
bool avail_packing_gpu_shader5(S s) {
    return s->ARB_shading_language_packing_enable || s->ARB_gpu_shader5_enable || v(s, 400, 300);
}
bool avail_gpu_shader5(S s) { return shader5(s); }
bool avail_gpu_shader5_es310(S s) { return v(s, 400, 310) || s->ARB_gpu_shader5_enable; }
bool avail_packing_es310(S s) {
    return s->ARB_shading_language_packing_enable || s->ARB_gpu_shader5_enable || v(s, 400, 310);
}
bool avail_gpu_shader5_fragment(S s) { return stage_is(s, fragment) && shader5(s); }
bool avail_texture_array_lod(S s) { return explicit_lod_base(s) && s->EXT_texture_array_enable; }
bool avail_texture_array_fragment(S s) { return stage_is(s, fragment) && s->EXT_texture_array_enable; }
bool avail_texture_array(S s) { return s->EXT_texture_array_enable; }
bool avail_texture_multisample(S s) { return v(s, 150, 310) || s->ARB_texture_multisample_enable; }
// Unlike the non-array test above, ES 310 is not enough here.
bool avail_texture_multisample_array(S s) { return v(s, 150, 0) || s->ARB_texture_multisample_enable; }
bool avail_cube_map_array_fragment(S s) {
    return stage_is(s, fragment) && (v(s, 400, 0) || s->ARB_texture_cube_map_array_enable);
}
bool avail_cube_map_array(S s) { return v(s, 400, 0) || s->ARB_texture_cube_map_array_enable; }
bool avail_query_levels(S s) { return v(s, 430, 0) || s->ARB_texture_query_levels_enable; }
bool avail_query_lod(S s) { return stage_is(s, fragment) && s->ARB_texture_query_lod_enable; }
bool avail_texture_gather(S s) { return v(s, 400, 0) || s->ARB_texture_gather_enable || s->ARB_gpu_shader5_enable; }
bool avail_texture_gather_es310(S s) {
    return v(s, 400, 310) || s->ARB_texture_gather_enable || s->ARB_gpu_shader5_enable;
}
// Holds where gather exists but the shader5 set does not, so an overload with this test disappears
// once the richer set is present. Desktop 330 with the gather flag passes, and enabling
// ARB_gpu_shader5 as well turns it off.
bool avail_texture_gather_only(S s) {
    return !shader5(s) && (s->ARB_texture_gather_enable || v(s, 0, 310));
}
bool avail_derivatives(S s) {
    return stage_is(s, fragment) && (v(s, 110, 300) || s->OES_standard_derivatives_enable);
}
bool avail_derivative_control(S s) {
    return stage_is(s, fragment) && (v(s, 450, 0) || s->ARB_derivative_control_enable);
}
// The 3-D texture tests read the declared version, as ES 3.00 made the functions core.
bool avail_texture_3d(S s) { return !s->es_shader || s->OES_texture_3D_enable || s->language_version >= 300; }
// A declared ES 300 does not open this test as it does avail_texture_3d; an ES fragment shader
// needs the OES flag.
bool avail_texture_3d_fragment(S s) {
    return stage_is(s, fragment) && (!s->es_shader || s->OES_texture_3D_enable);
}
// Two gates in turn: 3-D textures must exist for the shader, then the explicit LOD rule applies.
// An ES 100 fragment shader with the OES flag passes the first and still needs the LOD extension
// for the second.
bool avail_texture_3d_lod(S s) {
    if (s->es_shader && !s->OES_texture_3D_enable && s->language_version < 300) return false;
    return explicit_lod_base(s);
}
bool avail_atomic_counters(S s) { return s->ARB_shader_atomic_counters_enable || v(s, 420, 310); }
bool avail_trinary_minmax(S s) { return s->AMD_shader_trinary_minmax_enable; }
bool avail_image_load_store(S s) { return v(s, 420, 310) || s->ARB_shader_image_load_store_enable; }
// Keeps the ES side closed, so ES 310 gets image load and store from the test above but not the
// atomics.
bool avail_image_atomic(S s) { return v(s, 420, 0) || s->ARB_shader_image_load_store_enable; }
bool avail_image_size(S s) { return v(s, 430, 310) || s->ARB_shader_image_size_enable; }
bool avail_geometry_streams(S s) { return shader5(s) && stage_is(s, geometry); }
bool avail_fp64(S s) { return s->ARB_gpu_shader_fp64_enable || v(s, 400, 0); }
bool avail_barrier(S s) { return stage_is(s, tess_ctrl) || stage_is(s, compute); }
