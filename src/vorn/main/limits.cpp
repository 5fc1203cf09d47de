// Default implementation limits of a new context.
#include "vorn/main/limits.h"

#include <stdio.h>
#include <stdlib.h>

#include "vorn/main/context.h"

namespace {

// The limits that differ between stages: one row per stage, in gl_shader_stage order.
struct stage_interface_limits {
    // Components are counted as single floats, so 64 is room for sixteen vec4 values.
    int32_t attribs, parameters, address_regs, input_components, output_components;
};
// The initializer order must follow the stage numbers, because the row is fetched by plain
// indexing. A stage added without a row would be zero-filled without a compile error. The zeros at
// the two ends fit the pipeline: the vertex row has no input components and the fragment row no
// output components.
constexpr stage_interface_limits kStageInterface[STAGE_COUNT] = {
    {16, 4096, 1, 0, 64},   // vertex
    {16, 4096, 1, 64, 64},  // tessellation control
    {16, 4096, 1, 64, 64},  // tessellation evaluation
    {16, 4096, 1, 64, 64},  // geometry
    {12, 64, 0, 64, 0},     // fragment
    {0, 0, 0, 0, 0},        // compute
};

}  // namespace

// Fills one stage's record from shared constants plus that stage's row of kStageInterface. It does
// not clear the record: the max_native_* fields and max_image_uniforms keep what they held, so the
// caller decides their starting value.
void _vorn_init_program_limits(gl_limits *limits, uint32_t stage, gl_program_limits *prog) {
    prog->max_instructions = 16384;
    prog->max_alu_instructions = 16384;
    prog->max_tex_instructions = 16384;
    prog->max_tex_indirections = 16384;
    prog->max_temps = 256;
    prog->max_address_offset = 4096;
    prog->max_local_params = 4096;
    prog->max_env_params = 256;
    prog->max_uniform_components = 16384;
    // A stage value past the table takes the compute row.
    const stage_interface_limits &row = kStageInterface[stage < STAGE_COUNT ? stage : STAGE_COMPUTE];
    prog->max_attribs = row.attribs;
    prog->max_parameters = row.parameters;
    prog->max_address_regs = row.address_regs;
    prog->max_input_components = row.input_components;
    prog->max_output_components = row.output_components;
    // These are base-2 figures: single precision reaches about 2^127 either way and has 23
    // fraction bits.
    const gl_precision float_precision{127, 127, 23};
    // Low and medium integers get only 24 bits, the range in which a single-precision float still
    // holds every whole number exactly.
    const gl_precision int_precision{24, 24, 0};
    prog->low_float = prog->medium_float = prog->high_float = float_precision;
    prog->low_int = prog->medium_int = int_precision;
    // highp integers are the interpreter's 32-bit ones: -2^31 to 2^31 - 1.
    prog->high_int = gl_precision{31, 30, 0};
    prog->max_uniform_blocks = 12;
    prog->max_atomic_buffers = 0;
    prog->max_atomic_counters = 0;
    prog->max_shader_storage_blocks = 8;
    // The block size is in bytes and a component takes 4, hence the division. With the defaults
    // this is 16384 + (16384 / 4) * 12 = 65536.
    prog->max_combined_uniform_components =
        prog->max_uniform_components + (limits->max_uniform_block_size / 4) * prog->max_uniform_blocks;
    // The texture image units are left alone: the fragment stage's count is stored before.
    if (stage != STAGE_FRAGMENT && stage != STAGE_COMPUTE) prog->max_texture_image_units = 32;
}

// Runs after the default version is stored, since it only overwrites. An unset variable or
// unreadable text leaves both version fields as they were, so the 0 that means "no override" must
// already be in the block.
void _vorn_read_glsl_version_override(gl_limits *limits) {
    const char *value = getenv("VORN_GLSL_VERSION_OVERRIDE");
    if (value == nullptr) return;
    unsigned version = 0;
    // Comparing with 1 catches both failure results of sscanf: 0 for text that is not a number and
    // EOF for text that ends too early. Reading stops at the first character that does not fit, so
    // "330 core" gives 330.
    if (sscanf(value, "%u", &version) != 1) {
        fprintf(stderr, "error: invalid value for %s: %s\n", "VORN_GLSL_VERSION_OVERRIDE", value);
        return;
    }
    limits->glsl_version = version;
    limits->glsl_version_override = version;
}

// Stores the defaults field by field without clearing the block first. Fields with no line here,
// such as query_counter_bits, the max_framebuffer_* sizes and compiler_options, keep their earlier
// contents.
void _vorn_init_limits(gl_limits *limits, uint32_t api) {
    limits->max_texture_mbytes = 1024;
    // Fifteen levels cover a base size of 2^14 = 16384 down to 1, the same 16384 used for
    // rectangle textures and renderbuffers.
    limits->max_texture_levels = 15;
    limits->max_3d_texture_levels = 15;
    limits->max_cube_texture_levels = 15;
    limits->max_array_texture_layers = 64;
    limits->max_texture_rect_size = 16384;
    limits->max_texture_coord_units = 8;
    limits->max_combined_texture_image_units = 192;
    // Must be stored before the next lines read it. The per-stage loop further down skips this
    // field for the fragment stage and so does not replace it.
    limits->program[STAGE_FRAGMENT].max_texture_image_units = 32;
    const int32_t fragment_units = limits->program[STAGE_FRAGMENT].max_texture_image_units;
    // Takes the smaller of the two counts, here min(8, 32) = 8, so each unit has both a coordinate
    // set and a fragment image unit.
    limits->max_texture_units = limits->max_texture_coord_units < fragment_units ? limits->max_texture_coord_units
                                                                                  : fragment_units;
    limits->max_texture_max_anisotropy = 16.0f;
    limits->max_texture_lod_bias = 14.0f;
    limits->max_texture_buffer_size = 65536;
    limits->texture_buffer_offset_alignment = 1;
    limits->max_array_lock_size = 3000;
    limits->subpixel_bits = 4;
    limits->min_point_size = 1.0f;
    limits->max_point_size = 60.0f;
    limits->min_point_size_aa = 1.0f;
    limits->max_point_size_aa = 60.0f;
    limits->point_size_granularity = 0.1f;
    limits->min_line_width = 1.0f;
    limits->max_line_width = 10.0f;
    limits->min_line_width_aa = 1.0f;
    limits->max_line_width_aa = 10.0f;
    limits->line_width_granularity = 0.1f;
    limits->max_clip_planes = 6;
    // Must not exceed VORN_MAX_LIGHT_SLOTS, the length of the lights array in gl_light_state.
    limits->max_lights = 8;
    limits->max_shininess = 128.0f;
    limits->max_spot_exponent = 128.0f;
    limits->max_viewport_width = 16384;
    limits->max_viewport_height = 16384;
    limits->max_viewports = 1;
    limits->viewport_subpixel_bits = 0;
    limits->viewport_bounds_min = 0.0f;
    limits->viewport_bounds_max = 0.0f;
    // The uniform block size feeds every stage's combined uniform components: store it first.
    limits->max_uniform_block_size = 16384;
    for (uint32_t stage = 0; stage < STAGE_COUNT; ++stage)
        _vorn_init_program_limits(limits, stage, &limits->program[stage]);
    limits->max_program_matrices = 8;
    limits->max_program_matrix_stack_depth = 4;
    limits->max_draw_buffers = 8;
    limits->max_color_attachments = 8;
    limits->max_renderbuffer_size = 16384;
    limits->max_samples = 0;
    limits->max_varying = 16;
    limits->max_combined_uniform_blocks = 36;
    limits->max_uniform_buffer_bindings = 36;
    limits->uniform_buffer_offset_alignment = 1;
    limits->max_shader_storage_count = 8;
    limits->max_shader_storage_buffer_bindings = 8;
    // This is 2^27 bytes, or 128 MiB, and still fits the signed 32-bit field.
    limits->max_shader_storage_block_size = 134217728;
    limits->shader_storage_buffer_offset_alignment = 256;
    limits->max_user_assignable_uniform_locations = 98304;
    limits->max_geometry_output_vertices = 256;
    limits->max_geometry_total_output_components = 1024;
    limits->glsl_version = 120;
    // Has to follow the default of 120, which would otherwise wipe out the override.
    _vorn_read_glsl_version_override(limits);
    limits->linker_flag = 0;
    const float one = 1.0f;
    uint32_t one_bits;
    // Copies the bits of 1.0f, giving 0x3F800000, so a true boolean uniform reads as 1.0 when
    // taken as a float. Going through memcpy avoids reading a float through an integer pointer.
    __builtin_memcpy(&one_bits, &one, sizeof one_bits);
    limits->uniform_boolean_true = one_bits;
    // Evaluates to 35182224605183. The 64-bit literals are needed because 1 << 45 does not fit a
    // 32-bit integer.
    limits->max_server_wait_timeout = (uint64_t{1} << 45) - (uint64_t{1} << 31) - 1;
    limits->quads_follow_provoking_vertex = 1;
    limits->layer_viewport_provoking_vertex = GL_UNDEFINED_VERTEX;
    // Any API kind other than API_OPENGL_CORE gets the compatibility bit, so exactly one profile
    // bit is set.
    limits->profile_mask = api == API_OPENGL_CORE ? VORN_PROFILE_CORE_BIT : VORN_PROFILE_COMPATIBILITY_BIT;
    limits->max_vertex_attrib_stride = 2048;
    limits->max_transform_feedback_buffers = 4;
    limits->max_transform_feedback_separate_components = 128;
    limits->max_transform_feedback_interleaved_components = 128;
    limits->max_vertex_streams = 1;
    limits->min_program_texel_offset = -8;
    limits->max_program_texel_offset = 7;
    limits->min_program_texture_gather_offset = -8;
    limits->max_program_texture_gather_offset = 7;
    limits->reset_strategy = GL_NO_RESET_NOTIFICATION_ARB;
    limits->min_map_buffer_alignment = 64;
    limits->max_element_index = 0xFFFFFFFFu;
    limits->max_color_texture_samples = 1;
    limits->max_depth_texture_samples = 1;
    limits->max_integer_samples = 1;
    limits->max_atomic_buffer_bindings = 90;
    limits->max_atomic_buffer_size = 16384;
    limits->max_combined_atomic_buffers = 90;
    limits->max_combined_atomic_counters = 4096;
    limits->max_vertex_attrib_relative_offset = 2047;
    limits->max_vertex_attrib_bindings = 16;
    for (int i = 0; i < 3; ++i) limits->max_compute_work_group_count[i] = 65535;
    limits->max_compute_work_group_size[0] = 1024;
    limits->max_compute_work_group_size[1] = 1024;
    limits->max_compute_work_group_size[2] = 64;
    // Bounds the product of the three sizes, not each axis: a 32 x 32 x 1 group has 1024
    // invocations and fits, while 64 x 32 x 1 has 2048 and does not, though both pass the per-axis
    // limits.
    limits->max_compute_work_group_invocations = 1024;
    limits->min_fragment_interpolation_offset = -0.5f;
    limits->max_fragment_interpolation_offset = 0.5f;
    limits->context_release_behavior = GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH;
    limits->max_patch_vertices = 32;
    limits->max_tess_gen_level = 64;
    limits->max_tess_patch_components = 120;
    limits->max_tess_control_total_output_components = 4096;
}
