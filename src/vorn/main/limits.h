// gl_limits: implementation limits and fixed properties of a context, with their defaults.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "glsl/glsl_compiler_context.h"  // the stage numbers and the compiler options

// Holds the numeric limits and fixed properties a context starts with, as one gl_limits block that
// contains a gl_program_limits record for each shader stage. _vorn_init_limits fills the block and
// calls _vorn_init_program_limits for every stage, after storing the uniform block size that those
// records are computed from. It then sets a default shading-language version and lets the
// environment override replace it. None of these functions clears the block, so a field without a
// default keeps its earlier value, and whoever owns the block must prepare it before the call.
struct gl_precision {
    // The ranges are base-2 logarithms of the smallest and largest magnitudes, as in GL's shader
    // precision query. Integers use precision 0: {31, 30, 0} stands for -2^31 up to 2^31 - 1.
    uint16_t range_min, range_max, precision;
};

// One stage's limits. Most values are the same for all stages; the attribute, parameter,
// address-register and input/output component counts come from a per-stage table.
struct gl_program_limits {
    int32_t max_instructions;
    int32_t max_alu_instructions;
    int32_t max_tex_instructions;
    int32_t max_tex_indirections;
    int32_t max_attribs;
    int32_t max_temps;
    int32_t max_address_regs;
    int32_t max_address_offset;
    int32_t max_parameters;
    int32_t max_local_params;
    int32_t max_env_params;
    // The max_native_* group gets no default from _vorn_init_program_limits.
    int32_t max_native_instructions;
    int32_t max_native_alu_instructions;
    int32_t max_native_tex_instructions;
    int32_t max_native_tex_indirections;
    int32_t max_native_attribs;
    int32_t max_native_temps;
    int32_t max_native_address_regs;
    int32_t max_native_parameters;
    // Counts single components outside uniform blocks; the combined figure below adds the blocks.
    int32_t max_uniform_components;
    int32_t max_input_components;
    int32_t max_output_components;
    gl_precision low_float, medium_float, high_float;
    gl_precision low_int, medium_int, high_int;
    int32_t max_uniform_blocks;
    // Derived from max_uniform_components, max_uniform_blocks and the block size in gl_limits.
    // Changing any of those later leaves this value stale unless it is computed again.
    int32_t max_combined_uniform_components;
    // _vorn_init_program_limits writes this for neither the fragment nor the compute stage. The
    // fragment count comes from _vorn_init_limits, and the compute count keeps its earlier value.
    int32_t max_texture_image_units;
    int32_t max_atomic_buffers;
    int32_t max_atomic_counters;
    int32_t max_image_uniforms;
    int32_t max_shader_storage_blocks;
};

// Context-flag and profile-mask bits.
constexpr uint32_t VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE = 1;
// The profile bits are separate powers of two, so profile_mask can be tested with a bitwise and.
constexpr uint32_t VORN_PROFILE_CORE_BIT = 1;
constexpr uint32_t VORN_PROFILE_COMPATIBILITY_BIT = 2;

struct gl_limits {
    uint32_t max_texture_mbytes;
    int32_t max_texture_levels;
    int32_t max_3d_texture_levels;
    int32_t max_cube_texture_levels;
    int32_t max_array_texture_layers;
    int32_t max_texture_rect_size;
    uint8_t strip_texture_border;  // copies and uploads drop a texture border (0: kept)
    int32_t max_texture_coord_units;
    int32_t max_combined_texture_image_units;
    // Derived as the smaller of max_texture_coord_units and the fragment stage's image units.
    int32_t max_texture_units;
    float max_texture_max_anisotropy;
    float max_texture_lod_bias;
    int32_t max_texture_buffer_size;
    int32_t texture_buffer_offset_alignment;
    int32_t max_array_lock_size;
    int32_t subpixel_bits;
    float min_point_size, max_point_size;
    float min_point_size_aa, max_point_size_aa;
    float point_size_granularity;
    float min_line_width, max_line_width;
    float min_line_width_aa, max_line_width_aa;
    float line_width_granularity;
    int32_t max_clip_planes;
    int32_t max_lights;
    float max_shininess;
    float max_spot_exponent;
    int32_t max_viewport_width, max_viewport_height;
    int32_t max_viewports;
    int32_t viewport_subpixel_bits;
    float viewport_bounds_min, viewport_bounds_max;
    // Indexed by stage number, so its length and order follow the stage enumeration.
    gl_program_limits program[STAGE_COUNT];
    int32_t max_program_matrices;
    int32_t max_program_matrix_stack_depth;
    // Left untouched by _vorn_init_limits.
    int32_t query_counter_bits[16];
    int32_t max_draw_buffers;
    int32_t max_color_attachments;
    int32_t max_renderbuffer_size;
    int32_t max_samples;
    int32_t max_framebuffer_width, max_framebuffer_height, max_framebuffer_layers,
        max_framebuffer_samples;
    int32_t max_varying;
    int32_t max_combined_uniform_blocks;
    int32_t max_uniform_buffer_bindings;
    // In bytes. It must hold its final value before the per-stage records are filled, because each
    // record's combined component count depends on it.
    int32_t max_uniform_block_size;
    int32_t uniform_buffer_offset_alignment;
    int32_t max_shader_storage_count;
    int32_t max_shader_storage_buffer_bindings;
    int32_t max_shader_storage_block_size;
    int32_t shader_storage_buffer_offset_alignment;
    int32_t max_user_assignable_uniform_locations;
    int32_t max_geometry_output_vertices;
    int32_t max_geometry_total_output_components;
    // Written as a whole number without the point: 120 means version 1.20.
    uint32_t glsl_version;
    // VORN_GLSL_VERSION_OVERRIDE's value, 0 without one: settling the context version keeps it
    // as the shading-language version.
    uint32_t glsl_version_override;
    uint8_t compile_state_flag;
    uint32_t force_glsl_version;
    // Further compiler fields, set by the state tracker, read by the compiler.
    uint8_t glsl_skip_strict_max_uniform_limit_check;
    uint8_t native_integers;
    uint8_t vertex_id_zero_based;
    uint8_t use_std430_as_default_packing;
    uint8_t linker_flag;
    // A bit pattern rather than a number to compare with 1: the default is the encoding of 1.0f.
    uint32_t uniform_boolean_true;
    // In nanoseconds, as GL defines this limit. The default exceeds 32 bits, so keep copies 64
    // bits wide.
    uint64_t max_server_wait_timeout;
    uint8_t quads_follow_provoking_vertex;
    GLenum layer_viewport_provoking_vertex;  // GL_LAYER_ / GL_VIEWPORT_INDEX_PROVOKING_VERTEX
    uint32_t context_flags;
    uint32_t profile_mask;
    int32_t max_vertex_attrib_stride;
    int32_t max_transform_feedback_buffers;
    int32_t max_transform_feedback_separate_components;
    int32_t max_transform_feedback_interleaved_components;
    int32_t max_vertex_streams;
    int32_t min_program_texel_offset, max_program_texel_offset;
    int32_t min_program_texture_gather_offset, max_program_texture_gather_offset;
    int32_t max_program_texture_gather_components;
    GLenum reset_strategy;
    int32_t max_dual_source_draw_buffers;
    // Further switches, read by texture-image validation, the draw paths and the compile driver.
    uint8_t strict_texture_completeness;
    uint8_t primitive_restart_in_software;
    uint8_t glsl_zero_init;
    int32_t min_map_buffer_alignment;
    uint8_t debug_compile;
    // 64 bits wide although the default is the largest 32-bit index.
    uint64_t max_element_index;
    int32_t max_color_texture_samples, max_depth_texture_samples, max_integer_samples;
    int32_t max_atomic_buffer_bindings;
    int32_t max_atomic_buffer_size;
    int32_t max_combined_atomic_buffers;
    int32_t max_combined_atomic_counters;
    int32_t max_vertex_attrib_relative_offset;
    int32_t max_vertex_attrib_bindings;
    int32_t max_image_units, max_combined_image_units_and_fragment_outputs, max_image_samples,
        max_combined_image_uniforms;
    int32_t max_compute_work_group_count[3];
    // Per-axis bounds in x, y, z order. A group must also keep the product of its sizes within
    // max_compute_work_group_invocations.
    int32_t max_compute_work_group_size[3];
    int32_t max_compute_work_group_invocations;
    float min_fragment_interpolation_offset, max_fragment_interpolation_offset;
    uint8_t fake_sw_msaa;
    GLenum context_release_behavior;
    // One set of options per stage number, which _vorn_init_limits does not fill.
    gl_compiler_options compiler_options[STAGE_COUNT];
    int32_t max_patch_vertices;
    int32_t max_tess_gen_level;
    int32_t max_tess_patch_components;
    int32_t max_tess_control_total_output_components;
};

// Fills the block with its defaults; only the profile mask depends on the API kind.
void _vorn_init_limits(gl_limits *limits, uint32_t api);
// Fills one per-stage record; reads the uniform block size already stored in limits.
void _vorn_init_program_limits(gl_limits *limits, uint32_t stage, gl_program_limits *prog);
// VORN_GLSL_VERSION_OVERRIDE: replaces the shading-language version when it reads as one number.
void _vorn_read_glsl_version_override(gl_limits *limits);
