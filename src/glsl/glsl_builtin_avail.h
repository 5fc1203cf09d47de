// Availability tests of the built-in function signatures: pure functions of a compilation's
// language state, one per condition a built-in overload can carry.
#pragma once
#include "glsl/glsl_language_state.h"

#define GLSL_BUILTIN_AVAIL_LIST(X)                                                              \
    X(always) X(compat_vertex) X(fragment) X(geometry) X(desktop) X(desktop_fragment) X(v120)   \
    X(v130) X(v130_fragment) X(v140) X(v400_fragment) X(es310) X(texture_rectangle)             \
    X(egl_image_external) X(explicit_lod) X(desktop_explicit_lod) X(shader_texture_lod)         \
    X(shader_texture_lod_rect) X(bit_encoding) X(integer_mix) X(packing)                        \
    X(packing_gpu_shader5) X(gpu_shader5) X(gpu_shader5_es310) X(packing_es310)                 \
    X(gpu_shader5_fragment) X(texture_array_lod) X(texture_array_fragment) X(texture_array)     \
    X(texture_multisample) X(texture_multisample_array) X(cube_map_array_fragment)              \
    X(cube_map_array) X(query_levels) X(query_lod) X(texture_gather) X(texture_gather_es310)    \
    X(texture_gather_only) X(derivatives) X(derivative_control) X(texture_3d)                   \
    X(texture_3d_fragment) X(texture_3d_lod) X(atomic_counters) X(trinary_minmax)               \
    X(image_load_store) X(image_atomic) X(image_size) X(geometry_streams) X(fp64) X(barrier)

#define GLSL_BUILTIN_AVAIL_DECLARE(name) bool avail_##name(const glsl_language_state *state);
GLSL_BUILTIN_AVAIL_LIST(GLSL_BUILTIN_AVAIL_DECLARE)
#undef GLSL_BUILTIN_AVAIL_DECLARE

// Desktop at least `desktop` or ES at least `es` (0: never on that side), against the forced
// version when one is set.
bool glsl_version_test(const glsl_language_state *state, unsigned desktop, unsigned es);
