// Limits, the shading-language version and the extension flags derived from the pipe
// driver's capability answers; the highest versions a driver could offer per API.
#include "vorn/tracker/st_extensions.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_defines.h"
#include "pipe/p_driver.h"
#include "vorn/main/context.h"
#include "vorn/main/extensions.h"
#include "vorn/main/limits.h"
#include "vorn/main/version.h"
#include "vorn/tracker/st_api.h"

namespace {

// These wrappers pass the driver to its own hook, since pipe_driver is a table of function
// pointers. They call the hook without a null test, so query_cap, query_capf and query_shader_cap
// must be filled in before any of the code below runs; wait_fence and query_video_cap, in
// contrast, are tested before use.
int32_t cap(pipe_driver *d, pipe_cap c) { return d->query_cap(d, c); }
float capf(pipe_driver *d, pipe_capf c) { return d->query_capf(d, c); }
int32_t shader_cap(pipe_driver *d, pipe_shader_stage s, pipe_shader_cap c) { return d->query_shader_cap(d, s, c); }

// min() of the limits compares unsigned: a negative answer counts as very large.
int32_t umin(int32_t a, uint32_t b) { return static_cast<int32_t>(std::min(static_cast<uint32_t>(a), b)); }

// The flag's enum value is used as a byte index into gl_extensions, so the enum and the struct
// must keep the same order. st_max_version_for_api reads some of the same bytes back through named
// members such as ARB_texture_env_combine.
void on(gl_extensions *ext, vorn_extension_flag flag) { vorn_extension_flag_bytes(ext)[flag] = 1; }
void off(gl_extensions *ext, vorn_extension_flag flag) { vorn_extension_flag_bytes(ext)[flag] = 0; }
bool is_on(const gl_extensions *ext, vorn_extension_flag flag) { return vorn_extension_flag_bytes(ext)[flag] != 0; }

// The core's per-stage arrays are ordered vertex, tess control, tess eval, geometry,
// fragment; the pipe stages vertex, fragment, geometry, tess control, tess eval.
constexpr gl_shader_stage kCoreStageOfPipe[5] = {STAGE_VERTEX, STAGE_FRAGMENT, STAGE_GEOMETRY, STAGE_TESS_CTRL,
                                                 STAGE_TESS_EVAL};

// Flags switched on without asking the driver. None of the off() calls further down touches one of
// these, so an entry here holds for every driver and every set of options.
constexpr vorn_extension_flag kAlwaysOn[] = {
    EXT_ARB_ES2_compatibility, EXT_ARB_draw_elements_base_vertex, EXT_ARB_explicit_attrib_location,
    EXT_ARB_explicit_uniform_location, EXT_ARB_fragment_coord_conventions, EXT_ARB_fragment_program,
    EXT_ARB_fragment_shader, EXT_ARB_half_float_vertex, EXT_ARB_internalformat_query, EXT_ARB_map_buffer_range,
    EXT_ARB_texture_border_clamp, EXT_ARB_texture_cube_map, EXT_ARB_texture_env_combine,
    EXT_ARB_texture_env_crossbar, EXT_ARB_texture_env_dot3, EXT_ARB_vertex_program, EXT_ARB_vertex_shader,
    EXT_EXT_blend_color, EXT_EXT_blend_func_separate, EXT_EXT_blend_minmax, EXT_EXT_gpu_program_parameters,
    EXT_ARB_pixel_buffer_object, EXT_ARB_point_parameters, EXT_ARB_provoking_vertex, EXT_EXT_texture_env_dot3,
    EXT_ARB_vertex_array_bgra, EXT_ATI_texture_env_combine3, EXT_VORN_pack_invert, EXT_NV_fog_distance,
    EXT_NV_texture_env_combine4, EXT_ARB_texture_rectangle, EXT_OES_EGL_image, EXT_OES_draw_texture,
    EXT_OES_EGL_image_external,
};

// One flag that hangs on one capability. A flag that needs two answers, a shading-language level
// or an option does not fit a row and is settled in st_init_extensions instead.
struct cap_row {
    vorn_extension_flag flag;
    pipe_cap cap;
};
// A row counts any nonzero answer as yes, so capabilities that return a number work too: a
// PIPE_CAP_MAX_GATHER_COMPONENTS of 4 turns on EXT_ARB_texture_gather. One capability may back
// several flags, as PIPE_CAP_SHADOW_MAPS does for three. The order of the rows does not matter,
// because they only switch flags on.
constexpr cap_row kCapRows[] = {
    {EXT_ARB_base_instance, PIPE_CAP_START_INSTANCE},
    {EXT_ARB_buffer_storage, PIPE_CAP_PERSISTENT_COHERENT_MAPS},
    {EXT_ARB_color_buffer_float, PIPE_CAP_VERTEX_COLOR_UNCLAMPED},
    {EXT_ARB_depth_clamp, PIPE_CAP_DEPTH_CLAMP},
    {EXT_ARB_depth_texture, PIPE_CAP_SHADOW_MAPS},
    {EXT_ARB_draw_buffers_blend, PIPE_CAP_PER_TARGET_BLEND_FUNCS},
    {EXT_ARB_draw_instanced, PIPE_CAP_INSTANCE_ID},
    {EXT_ARB_fragment_program_shadow, PIPE_CAP_SHADOW_MAPS},
    {EXT_ARB_framebuffer_object, PIPE_CAP_FRAMEBUFFER_OBJECTS},
    {EXT_ARB_instanced_arrays, PIPE_CAP_INSTANCE_DIVISOR},
    {EXT_ARB_occlusion_query, PIPE_CAP_OCCLUSION_QUERY},
    {EXT_ARB_occlusion_query2, PIPE_CAP_OCCLUSION_QUERY},
    {EXT_ARB_pipeline_statistics_query, PIPE_CAP_PIPELINE_STATISTICS_QUERY},
    {EXT_ARB_point_sprite, PIPE_CAP_POINT_SPRITE},
    {EXT_ARB_seamless_cube_map, PIPE_CAP_SEAMLESS_CUBE_MAP},
    {EXT_ARB_shader_stencil_export, PIPE_CAP_SHADER_STENCIL_EXPORT},
    {EXT_ARB_shader_texture_lod, PIPE_CAP_SHADER_TEXTURE_LOD},
    {EXT_ARB_shadow, PIPE_CAP_SHADOW_MAPS},
    {EXT_ARB_texture_buffer_object, PIPE_CAP_TEXTURE_BUFFER_OBJECTS},
    {EXT_ARB_texture_gather, PIPE_CAP_MAX_GATHER_COMPONENTS},
    {EXT_ARB_texture_mirror_clamp_to_edge, PIPE_CAP_MIRROR_CLAMP_WRAP},
    {EXT_ARB_texture_non_power_of_two, PIPE_CAP_NPOT_TEXTURES},
    {EXT_ARB_timer_query, PIPE_CAP_TIMESTAMP_QUERY},
    {EXT_ARB_transform_feedback2, PIPE_CAP_STREAM_OUTPUT_PAUSE_RESUME},
    {EXT_ARB_transform_feedback3, PIPE_CAP_STREAM_OUTPUT_PAUSE_RESUME},
    {EXT_EXT_blend_equation_separate, PIPE_CAP_SEPARATE_BLEND_EQUATIONS},
    {EXT_EXT_draw_buffers2, PIPE_CAP_PER_TARGET_BLEND_ENABLE},
    {EXT_EXT_stencil_two_side, PIPE_CAP_TWO_SIDED_STENCIL},
    {EXT_EXT_texture_array, PIPE_CAP_MAX_TEXTURE_ARRAY_LAYERS},
    {EXT_EXT_texture_filter_anisotropic, PIPE_CAP_ANISOTROPIC_FILTER},
    {EXT_EXT_texture_mirror_clamp, PIPE_CAP_MIRROR_CLAMP_WRAP},
    {EXT_ARB_texture_swizzle, PIPE_CAP_TEXTURE_SWIZZLE},
    {EXT_EXT_transform_feedback, PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS},
    {EXT_AMD_pinned_memory, PIPE_CAP_PINNED_MEMORY},
    {EXT_ARB_seamless_cubemap_per_texture, PIPE_CAP_SEAMLESS_CUBE_MAP_PER_TEXTURE},
    {EXT_ATI_separate_stencil, PIPE_CAP_TWO_SIDED_STENCIL},
    {EXT_ATI_texture_mirror_once, PIPE_CAP_MIRROR_CLAMP_WRAP},
    {EXT_NV_conditional_render, PIPE_CAP_CONDITIONAL_RENDER},
    {EXT_NV_primitive_restart, PIPE_CAP_PRIMITIVE_RESTART},
    {EXT_ARB_texture_barrier, PIPE_CAP_TEXTURE_BARRIER},
    {EXT_OES_standard_derivatives, PIPE_CAP_SHADER_TEXTURE_LOD},
    {EXT_OES_texture_float_linear, PIPE_CAP_FLOAT_TEXTURE_LINEAR},
    {EXT_OES_texture_half_float_linear, PIPE_CAP_HALF_FLOAT_TEXTURE_LINEAR},
    {EXT_ARB_texture_cube_map_array, PIPE_CAP_CUBE_MAP_ARRAYS},
    {EXT_ARB_texture_multisample, PIPE_CAP_TEXTURE_MULTISAMPLE},
    {EXT_ARB_texture_query_lod, PIPE_CAP_TEXTURE_QUERY_LOD},
    {EXT_ARB_sample_shading, PIPE_CAP_SAMPLE_SHADING},
    {EXT_ARB_draw_indirect, PIPE_CAP_INDIRECT_DRAW},
    {EXT_ARB_derivative_control, PIPE_CAP_DERIVATIVE_CONTROL},
    {EXT_ARB_conditional_render_inverted, PIPE_CAP_INVERTED_CONDITIONAL_RENDER},
    {EXT_ARB_texture_view, PIPE_CAP_TEXTURE_VIEWS},
    {EXT_ARB_clip_control, PIPE_CAP_CLIP_CONTROL},
    {EXT_EXT_polygon_offset_clamp, PIPE_CAP_POLYGON_OFFSET_CLAMP},
    {EXT_EXT_depth_bounds_test, PIPE_CAP_DEPTH_BOUNDS_TEST},
};

// Whether a row needs every format it lists or is content with one of them.
enum class rule : uint8_t { all, any };
// Up to two flags that stand or fall together on up to eight formats. Rows leave out the formats
// they do not use, and those entries are zero-initialised, so the padding relies on
// PIPE_FORMAT_NONE being zero. Flags have to be padded by hand with NO.
struct format_row {
    vorn_extension_flag flags[2];  // EXT_dummy_false pads
    pipe_format formats[8];        // PIPE_FORMAT_NONE pads
    rule r;
};
constexpr vorn_extension_flag NO = EXT_dummy_false;
constexpr pipe_format NF = PIPE_FORMAT_NONE;

// Formats that must be both rendered to and sampled. The float rows overlap on purpose of the
// rules: a driver with only the 16-bit format gets EXT_OES_texture_half_float, but not
// EXT_ARB_texture_float, which needs the 32-bit one as well.
constexpr format_row kRenderRows[] = {
    {{EXT_ARB_texture_float, NO}, {PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R16G16B16A16_FLOAT}, rule::all},
    {{EXT_OES_texture_float, NO}, {PIPE_FORMAT_R32G32B32A32_FLOAT}, rule::all},
    {{EXT_OES_texture_half_float, NO}, {PIPE_FORMAT_R16G16B16A16_FLOAT}, rule::all},
    {{EXT_ARB_texture_rgb10_a2ui, NO}, {PIPE_FORMAT_R10G10B10A2_UINT, PIPE_FORMAT_B10G10R10A2_UINT}, rule::any},
    {{EXT_ARB_framebuffer_sRGB, NO}, {PIPE_FORMAT_A8B8G8R8_SRGB, PIPE_FORMAT_B8G8R8A8_SRGB}, rule::any},
    {{EXT_EXT_packed_float, NO}, {PIPE_FORMAT_R11G11B10_FLOAT}, rule::all},
    {{EXT_EXT_texture_integer, NO}, {PIPE_FORMAT_R32G32B32A32_UINT, PIPE_FORMAT_R32G32B32A32_SINT}, rule::all},
    {{EXT_ARB_texture_rg, NO}, {PIPE_FORMAT_R8_UNORM, PIPE_FORMAT_R8G8_UNORM}, rule::all},
};
// Kept apart from the colour rows because these formats are probed with the depth-stencil binding
// in place of the render-target one.
constexpr format_row kDepthRows[] = {
    {{EXT_ARB_depth_buffer_float, NO}, {PIPE_FORMAT_Z32_FLOAT, PIPE_FORMAT_Z32_FLOAT_S8X24_UINT}, rule::all},
};
// Formats that need only be sampled. The ETC1 row also accepts plain R8G8B8A8_UNORM, so its flag
// does not tell that the driver samples ETC1 itself; the context keeps has_etc1 for that. The S3TC
// row is provisional: st_init_extensions may take both its flags back.
constexpr format_row kSamplingRows[] = {
    {{EXT_ARB_texture_compression_rgtc, NO},
     {PIPE_FORMAT_RGTC1_UNORM, PIPE_FORMAT_RGTC1_SNORM, PIPE_FORMAT_RGTC2_UNORM, PIPE_FORMAT_RGTC2_SNORM}, rule::all},
    {{EXT_EXT_texture_compression_latc, NO},
     {PIPE_FORMAT_LATC1_UNORM, PIPE_FORMAT_LATC1_SNORM, PIPE_FORMAT_LATC2_UNORM, PIPE_FORMAT_LATC2_SNORM}, rule::all},
    {{EXT_EXT_texture_compression_s3tc, EXT_EXT_texture_compression_dxt1},
     {PIPE_FORMAT_DXT1_RGB, PIPE_FORMAT_DXT1_RGBA, PIPE_FORMAT_DXT3_RGBA, PIPE_FORMAT_DXT5_RGBA}, rule::all},
    {{EXT_ARB_texture_compression_bptc, NO},
     {PIPE_FORMAT_BPTC_RGBA_UNORM, PIPE_FORMAT_BPTC_SRGBA, PIPE_FORMAT_BPTC_RGB_FLOAT, PIPE_FORMAT_BPTC_RGB_UFLOAT},
     rule::all},
    {{EXT_EXT_texture_shared_exponent, NO}, {PIPE_FORMAT_R9G9B9E5_FLOAT}, rule::all},
    {{EXT_EXT_texture_snorm, NO}, {PIPE_FORMAT_R8G8B8A8_SNORM}, rule::all},
    {{EXT_EXT_texture_sRGB, EXT_EXT_texture_sRGB_decode}, {PIPE_FORMAT_A8B8G8R8_SRGB, PIPE_FORMAT_B8G8R8A8_SRGB},
     rule::any},
    {{EXT_ATI_texture_compression_3dc, NO}, {PIPE_FORMAT_LATC2_UNORM}, rule::all},
    {{EXT_VORN_ycbcr_texture, NO}, {PIPE_FORMAT_UYVY, PIPE_FORMAT_YUYV}, rule::any},
    {{EXT_OES_compressed_ETC1_RGB8_texture, NO}, {PIPE_FORMAT_ETC1_RGB8, PIPE_FORMAT_R8G8B8A8_UNORM}, rule::any},
    {{EXT_ARB_stencil_texturing, EXT_ARB_texture_stencil8}, {PIPE_FORMAT_X24S8_UINT, PIPE_FORMAT_S8X24_UINT}, rule::any},
};
// Vertex fetch formats, probed against a buffer target. The first row fills all eight format slots
// and so has no terminating pad; the loop over it ends with the array.
constexpr format_row kVertexRows[] = {
    {{EXT_ARB_vertex_type_2_10_10_10_rev, NO},
     {PIPE_FORMAT_R10G10B10A2_UNORM, PIPE_FORMAT_B10G10R10A2_UNORM, PIPE_FORMAT_R10G10B10A2_SNORM,
      PIPE_FORMAT_B10G10R10A2_SNORM, PIPE_FORMAT_R10G10B10A2_USCALED, PIPE_FORMAT_B10G10R10A2_USCALED,
      PIPE_FORMAT_R10G10B10A2_SSCALED, PIPE_FORMAT_B10G10R10A2_SSCALED},
     rule::all},
    {{EXT_ARB_vertex_type_10f_11f_11f_rev, NO}, {PIPE_FORMAT_R11G11B10_FLOAT}, rule::all},
};

// Turns on the flags of each row whose formats the driver supports for this target and binding. It
// never clears a flag, so a row that fails leaves an earlier yes in place. The row count N comes
// from the array's type, which is why the tables are passed by reference.
template <size_t N>
void apply_format_rows(pipe_driver *d, gl_extensions *ext, const format_row (&rows)[N], pipe_texture_target target,
                       uint32_t bind) {
    for (const format_row &row : rows) {
        uint32_t listed = 0, supported = 0;
        for (pipe_format f : row.formats) {
            // The first pad ends the list, so a format placed after a pad would not be looked at.
            if (f == NF) break;
            ++listed;
            if (d->supports_format(d, f, target, 0, bind)) ++supported;
        }
        // With one of two formats supported, listed is 2 and supported is 1: rule::any accepts the
        // row and rule::all refuses it. The test for supported > 0 keeps a row without formats
        // off, which would otherwise pass rule::all as 0 == 0.
        const bool ok = supported > 0 && (row.r == rule::any || supported == listed);
        if (!ok) continue;
        for (vorn_extension_flag flag : row.flags)
            if (flag != NO) on(ext, flag);
    }
}

// One supported format is enough, and the search stops there. A sample count of 0, as
// apply_format_rows passes, is a different question to the driver than a count of 1.
bool any_supported(pipe_driver *d, const pipe_format *formats, size_t n, uint32_t samples, uint32_t bind) {
    for (size_t i = 0; i < n; ++i)
        if (d->supports_format(d, formats[i], PIPE_TARGET_2D, samples, bind)) return true;
    return false;
}

// The highest sample count from max down to 1 at which one of the formats is supported.
template <size_t N>
int32_t max_samples_for(pipe_driver *d, const pipe_format (&formats)[N], int32_t max, uint32_t bind) {
    // Counting down makes the first hit the highest. A driver that supports 2, 4 and 8 samples is
    // asked about 16 down to 9 in vain and yields 8. A max of 0 skips the loop and gives 0 without
    // asking the driver.
    for (int32_t n = max; n >= 1; --n)
        if (any_supported(d, formats, N, static_cast<uint32_t>(n), bind)) return n;
    return 0;
}

}  // namespace

// Fills the limits from the driver's answers, and switches on the uniform-buffer flag as its one
// change to ext. Both structures must have been given their defaults before, and ext must not be
// reset between this call and st_init_extensions, or that flag is lost.
void st_init_limits(pipe_driver *d, gl_limits *c, gl_extensions *ext) {
    c->max_texture_levels = umin(cap(d, PIPE_CAP_MAX_TEXTURE_2D_LEVELS), 15);
    c->max_3d_texture_levels = umin(cap(d, PIPE_CAP_MAX_TEXTURE_3D_LEVELS), 15);
    c->max_cube_texture_levels = umin(cap(d, PIPE_CAP_MAX_TEXTURE_CUBE_LEVELS), 15);
    // n levels reach down from 2^(n-1) to 1, so 15 levels give 16384 and 14 give 8192. Raising
    // levels to at least 1 keeps the shift count from going negative when the driver answers 0;
    // the size is then 1.
    const int32_t levels = std::max(c->max_texture_levels, 1);
    const int32_t size = std::min(1 << (levels - 1), 16384);
    c->max_texture_rect_size = c->max_renderbuffer_size = size;
    c->max_viewport_width = c->max_viewport_height = size;
    c->max_array_texture_layers = cap(d, PIPE_CAP_MAX_TEXTURE_ARRAY_LAYERS);
    // Draw buffers and colour attachments share one value from 1 to 8. The dual-source count below
    // may be 0, which st_init_extensions reads as no dual-source blending.
    c->max_draw_buffers = c->max_color_attachments = std::clamp(cap(d, PIPE_CAP_MAX_RENDER_TARGETS), 1, 8);
    c->max_dual_source_draw_buffers = std::clamp(cap(d, PIPE_CAP_MAX_DUAL_SOURCE_RENDER_TARGETS), 0, 8);
    // The floors here and below keep the core's ranges valid when a driver answers 0: widths and
    // point sizes reach at least 1, anisotropy at least 2. The lod bias is taken as it comes.
    c->max_line_width = std::max(capf(d, PIPE_CAPF_MAX_LINE_WIDTH), 1.0f);
    c->max_line_width_aa = std::max(capf(d, PIPE_CAPF_MAX_LINE_WIDTH_AA), 1.0f);
    c->min_point_size = 1.0f;
    c->max_point_size = std::max(capf(d, PIPE_CAPF_MAX_POINT_SIZE), 1.0f);
    c->min_point_size_aa = 0.0f;
    c->max_point_size_aa = std::max(capf(d, PIPE_CAPF_MAX_POINT_SIZE_AA), 1.0f);
    c->max_texture_max_anisotropy = std::max(capf(d, PIPE_CAPF_MAX_TEXTURE_ANISOTROPY), 2.0f);
    c->max_texture_lod_bias = capf(d, PIPE_CAPF_MAX_TEXTURE_LOD_BIAS);
    // The driver samples no border texels: an image's border is dropped at specification (its
    // inner texels kept where GL puts them), and the border colour stands at the clamped edges.
    c->strip_texture_border = 1;
    c->quads_follow_provoking_vertex = cap(d, PIPE_CAP_QUADS_FOLLOW_PROVOKING_VERTEX) != 0;
    // The fragment stage's constant buffer size, in bytes, stands for all stages, both in the test
    // for uniform buffers and in each stage's combined component count.
    c->max_uniform_block_size = shader_cap(d, PIPE_SHADER_FRAGMENT, PIPE_SHADER_CAP_MAX_CONSTANT_BUFFER_SIZE);

    // Uniform buffers start out possible if a block can hold 16384 bytes. The loop below can only
    // withdraw that, so one unfit stage is enough to refuse them.
    bool can_ubo = c->max_uniform_block_size >= 16384;
    int32_t units_sum = 0, blocks_sum = 0;
    for (uint32_t s = 0; s < 5; ++s) {
        const auto stage = static_cast<pipe_shader_stage>(s);
        // s counts in pipe order, while the core's arrays have their own order, so each slot goes
        // through kCoreStageOfPipe. Indexing with s directly would put the fragment limits, s = 1,
        // into the core's tessellation-control slot.
        gl_program_limits *p = &c->program[kCoreStageOfPipe[s]];
        gl_compiler_options *o = &c->compiler_options[kCoreStageOfPipe[s]];
        auto sc = [&](pipe_shader_cap n) { return shader_cap(d, stage, n); };
        p->max_texture_image_units = umin(sc(PIPE_SHADER_CAP_MAX_SAMPLERS), 32);
        units_sum += p->max_texture_image_units;
        p->max_instructions = p->max_native_instructions = sc(PIPE_SHADER_CAP_MAX_INSTRUCTIONS);
        p->max_alu_instructions = p->max_native_alu_instructions = sc(PIPE_SHADER_CAP_MAX_ALU_INSTRUCTIONS);
        p->max_tex_instructions = p->max_native_tex_instructions = sc(PIPE_SHADER_CAP_MAX_TEX_INSTRUCTIONS);
        p->max_tex_indirections = p->max_native_tex_indirections = sc(PIPE_SHADER_CAP_MAX_TEX_INDIRECTIONS);
        p->max_attribs = p->max_native_attribs = sc(PIPE_SHADER_CAP_MAX_INPUTS);
        p->max_temps = p->max_native_temps = sc(PIPE_SHADER_CAP_MAX_TEMPORARIES);
        p->max_address_regs = p->max_native_address_regs = stage == PIPE_SHADER_VERTEX ? 1 : 0;
        // The driver answers in bytes and a parameter is a vector of four 32-bit values, 16 bytes:
        // 65536 bytes make 4096 parameters. The local and environment limits below are cut from
        // this count, so it has to be set first.
        p->max_parameters = p->max_native_parameters = sc(PIPE_SHADER_CAP_MAX_CONSTANT_BUFFER_SIZE) / 16;
        p->max_local_params = umin(p->max_parameters, 4096);
        p->max_env_params = umin(p->max_parameters, 256);
        p->max_input_components = 4 * sc(PIPE_SHADER_CAP_MAX_INPUTS);
        p->max_output_components = 4 * sc(PIPE_SHADER_CAP_MAX_OUTPUTS);
        // Four components to a parameter, with at most 4096 parameters counted: a 65536-byte
        // buffer gives 16384 components, and a larger one gives no more.
        p->max_uniform_components = 4 * umin(p->max_parameters, 4096);
        const int32_t buffers = sc(PIPE_SHADER_CAP_MAX_CONSTANT_BUFFERS);
        // One constant buffer is held out of the block count. 13 buffers thus give 12 blocks, the
        // fewest the uniform-buffer test at the end of the loop accepts, and 16 or more give 15. A
        // stage with no buffers gets 0, not -1.
        p->max_uniform_blocks = std::min(buffers > 0 ? buffers - 1 : 0, 15);
        blocks_sum += p->max_uniform_blocks;
        // Components are four bytes each. With 12 blocks of 65536 bytes and 16384 plain components
        // this is 12 * 16384 + 16384 = 212992.
        p->max_combined_uniform_components =
            p->max_uniform_blocks * (c->max_uniform_block_size / 4) + p->max_uniform_components;

        const int32_t depth = sc(PIPE_SHADER_CAP_MAX_CONTROL_FLOW_DEPTH);
        o->max_if_depth = static_cast<uint32_t>(depth);
        // A stage without control flow cannot loop, so its loops have to be unrolled whole. The
        // unroll limit further down then comes from the instruction count, held to 65536, and not
        // from the driver's own unroll answer.
        o->emit_no_loops = depth == 0;
        o->emit_no_cont = !sc(PIPE_SHADER_CAP_SWITCH_16);
        o->emit_no_noise = !sc(PIPE_SHADER_CAP_SWITCH_16);
        o->emit_no_main_return = !sc(PIPE_SHADER_CAP_SWITCH_11);
        o->emit_no_pow = 1;
        // gl_ClipDistance travels packed, four distances to a slot, as the clip test reads them:
        // left as an array of floats it would take a slot per distance, past the two it has.
        o->lower_clip_distance = 1;
        o->emit_no_indirect_input = !sc(PIPE_SHADER_CAP_SWITCH_12);
        o->emit_no_indirect_output = !sc(PIPE_SHADER_CAP_SWITCH_13);
        o->emit_no_indirect_temp = !sc(PIPE_SHADER_CAP_SWITCH_14);
        o->emit_no_indirect_uniform = !sc(PIPE_SHADER_CAP_SWITCH_15);
        o->max_unroll_iterations = o->emit_no_loops
                                       ? static_cast<uint32_t>(umin(sc(PIPE_SHADER_CAP_MAX_INSTRUCTIONS), 65536))
                                       : static_cast<uint32_t>(sc(PIPE_SHADER_CAP_MAX_UNROLL_ITERATIONS));
        // A stage that answers 0 instructions is taken as absent and has no say, so a driver
        // without tessellation can still offer uniform buffers. Each stage that is present needs
        // PIPE_SHADER_CAP_SWITCH_15 and at least 12 blocks.
        if (sc(PIPE_SHADER_CAP_MAX_INSTRUCTIONS) != 0 &&
            (!sc(PIPE_SHADER_CAP_SWITCH_15) || p->max_uniform_blocks < 12))
            can_ubo = false;
    }
    c->max_combined_texture_image_units = umin(units_sum, 192);
    // The fixed-function units come from the fragment stage alone and stop at 8. This, like the
    // vertex attribute limit below, needs the loop above to have filled in the per-stage values.
    c->max_texture_coord_units = c->max_texture_units = umin(c->program[STAGE_FRAGMENT].max_texture_image_units, 8);
    c->program[STAGE_VERTEX].max_attribs = umin(c->program[STAGE_VERTEX].max_attribs, 16);
    c->max_varying = umin(shader_cap(d, PIPE_SHADER_FRAGMENT, PIPE_SHADER_CAP_MAX_INPUTS), 32);
    c->max_geometry_output_vertices = cap(d, PIPE_CAP_MAX_GS_OUTPUT_VERTICES);
    c->max_geometry_total_output_components = cap(d, PIPE_CAP_MAX_GS_TOTAL_OUTPUT_COMPONENTS);
    // At least 32 patch varyings of four components are reported, so the result is never below
    // 128, even for a driver that answers 0.
    c->max_tess_patch_components = 4 * std::max(cap(d, PIPE_CAP_MAX_PATCH_VARYINGS), 32);
    c->min_program_texel_offset = cap(d, PIPE_CAP_MIN_TEXEL_OFFSET);
    c->max_program_texel_offset = cap(d, PIPE_CAP_MAX_TEXEL_OFFSET);
    c->max_program_texture_gather_components = cap(d, PIPE_CAP_MAX_GATHER_COMPONENTS);
    c->min_program_texture_gather_offset = cap(d, PIPE_CAP_MIN_GATHER_OFFSET);
    c->max_program_texture_gather_offset = cap(d, PIPE_CAP_MAX_GATHER_OFFSET);
    c->max_transform_feedback_buffers = umin(cap(d, PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS), 4);
    c->max_transform_feedback_separate_components = cap(d, PIPE_CAP_MAX_STREAM_OUTPUT_SEPARATE_COMPONENTS);
    c->max_transform_feedback_interleaved_components = cap(d, PIPE_CAP_MAX_STREAM_OUTPUT_INTERLEAVED_COMPONENTS);
    c->max_vertex_streams = std::max(cap(d, PIPE_CAP_MAX_VERTEX_STREAMS), 1);
    c->max_vertex_attrib_stride = cap(d, PIPE_CAP_MAX_VERTEX_ATTRIB_STRIDE);
    c->strict_texture_completeness = 1;
    // The three limits are written together with the flag; without uniform buffers they keep
    // whatever defaults the caller set. The binding count equals the sum of the blocks over all
    // five stages, so every stage can use its full share at once.
    if (can_ubo) {
        on(ext, EXT_ARB_uniform_buffer_object);
        c->uniform_buffer_offset_alignment = cap(d, PIPE_CAP_CONSTANT_BUFFER_OFFSET_ALIGNMENT);
        c->max_combined_uniform_blocks = c->max_uniform_buffer_bindings = blocks_sum;
    }
}

// Must follow st_init_limits on the same structures, because it reads the dual-source,
// renderbuffer and array-layer limits set there. Within the function the tables come first: later
// steps take back some of their flags and derive others from them with is_on, so moving a step up
// may change the result.
void st_init_extensions(pipe_driver *d, gl_limits *c, gl_extensions *ext, const st_config_options *options,
                        bool have_s3tc_library) {
    // Stands in for missing options, so the code below can read the fields without a null test. It
    // is declared at function level because options may point to it until the end.
    const st_config_options none{};
    if (options == nullptr) options = &none;
    for (vorn_extension_flag f : kAlwaysOn) on(ext, f);
    for (const cap_row &row : kCapRows)
        if (cap(d, row.cap) != 0) on(ext, row.flag);
    apply_format_rows(d, ext, kRenderRows, PIPE_TARGET_2D, PIPE_BIND_RENDER_TARGET | PIPE_BIND_SAMPLER_VIEW);
    apply_format_rows(d, ext, kDepthRows, PIPE_TARGET_2D, PIPE_BIND_DEPTH_STENCIL | PIPE_BIND_SAMPLER_VIEW);
    apply_format_rows(d, ext, kSamplingRows, PIPE_TARGET_2D, PIPE_BIND_SAMPLER_VIEW);
    apply_format_rows(d, ext, kVertexRows, PIPE_TARGET_BUFFER, PIPE_BIND_VERTEX_BUFFER);

    const int32_t driver_level = cap(d, PIPE_CAP_GLSL_FEATURE_LEVEL);
    // The driver's level is offered up to 410. driver_level itself is kept unclipped, since some
    // tests below ask what the driver can do and not which version is offered.
    uint32_t glsl = static_cast<uint32_t>(std::min(driver_level, 410));
    if (const char *env = getenv("VORN_GLSL_VERSION_OVERRIDE")) {
        unsigned value = 0;
        char extra = 0;
        // The trailing %c catches text after the number. "330" gives n = 1 and is taken quietly;
        // "330x" gives n = 2, so 330 is taken and the message is printed as well; "abc" gives n =
        // 0 and leaves the driver's version. An override is not held to 410.
        const int n = sscanf(env, "%u%c", &value, &extra);
        if (n >= 1) glsl = c->glsl_version_override = value;
        if (n != 1) fprintf(stderr, "error: invalid value for %s: %s\n", "VORN_GLSL_VERSION_OVERRIDE", env);
    }
    c->glsl_version = glsl;
    // A forced version above the offered one is ignored, and the field keeps its earlier value.
    // The comparison uses the version after the environment override.
    if (options->force_glsl_version != 0 && options->force_glsl_version <= glsl)
        c->force_glsl_version = options->force_glsl_version;

    // These two follow the driver's level, not the override: setting the override to 400 on a 330
    // driver changes glsl but does not turn on EXT_ARB_gpu_shader5.
    if (driver_level >= 400) on(ext, EXT_ARB_gpu_shader5);
    if (driver_level >= 410) on(ext, EXT_ARB_shader_precision);
    if (glsl >= 150 && cap(d, PIPE_CAP_VS_LAYER_VIEWPORT)) on(ext, EXT_AMD_vertex_shader_layer);
    if (glsl >= 130) {
        c->native_integers = 1;
        c->max_clip_planes = 8;
        for (vorn_extension_flag f : {EXT_ARB_conservative_depth, EXT_ARB_shading_language_packing,
                                      EXT_ARB_shading_language_420pack, EXT_OES_depth_texture_cube_map,
                                      EXT_ARB_texture_query_levels, EXT_ARB_shader_subroutine,
                                      EXT_EXT_shader_integer_mix})
            on(ext, f);
        if (!options->disable_shader_bit_encoding) on(ext, EXT_ARB_shader_bit_encoding);
    } else {
        // Below version 130 integers are optional, and both the vertex and the fragment stage must
        // have them, since native_integers is one setting for the whole context.
        if (shader_cap(d, PIPE_SHADER_VERTEX, PIPE_SHADER_CAP_INTEGERS) &&
            shader_cap(d, PIPE_SHADER_FRAGMENT, PIPE_SHADER_CAP_INTEGERS)) {
            c->native_integers = 1;
            on(ext, EXT_EXT_shader_integer_mix);
        }
        // The render-format table may have switched this on from the formats alone. Without
        // version 130 it is withdrawn, so this has to come after the table.
        off(ext, EXT_EXT_texture_integer);
    }
    const float one = 1.0f;
    // The bit pattern a true boolean uniform is stored as: all ones with native integers, else the
    // bits of 1.0f, which are 0x3F800000. memcpy reads the float's bits without breaking the
    // aliasing rules. native_integers must be final by this point.
    uint32_t one_bits;
    memcpy(&one_bits, &one, sizeof one_bits);
    c->uniform_boolean_true = c->native_integers ? ~0u : one_bits;
    // Sampling support alone does not keep these two flags: either the library must be there or
    // the option must force them. This must follow the sampling table, which would otherwise
    // switch them on again.
    if (!have_s3tc_library && !options->force_s3tc_enable) {
        off(ext, EXT_EXT_texture_compression_s3tc);
        off(ext, EXT_EXT_texture_compression_dxt1);
    }
    if (shader_cap(d, PIPE_SHADER_TESS_CTRL, PIPE_SHADER_CAP_MAX_INSTRUCTIONS) > 0) on(ext, EXT_ARB_tessellation_shader);
    // The presence of the hook itself is the capability here; no driver query is made.
    if (d->wait_fence != nullptr) on(ext, EXT_ARB_sync);

    static constexpr pipe_format kColor[] = {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM,
                                             PIPE_FORMAT_A8R8G8B8_UNORM, PIPE_FORMAT_A8B8G8R8_UNORM};
    static constexpr pipe_format kDepth[] = {PIPE_FORMAT_Z16_UNORM, PIPE_FORMAT_Z24X8_UNORM, PIPE_FORMAT_X8Z24_UNORM,
                                             PIPE_FORMAT_Z32_UNORM, PIPE_FORMAT_Z32_FLOAT};
    static constexpr pipe_format kInteger[] = {PIPE_FORMAT_R8G8B8A8_SINT};
    // The colour render-target count is found first and bounds the three sampling searches. A
    // driver that renders at up to 4 samples is therefore not asked about sampling at 8, and with
    // 0 the other searches return 0 at once.
    c->max_samples = max_samples_for(d, kColor, 16, PIPE_BIND_RENDER_TARGET);
    c->max_color_texture_samples = max_samples_for(d, kColor, c->max_samples, PIPE_BIND_SAMPLER_VIEW);
    c->max_depth_texture_samples = max_samples_for(d, kDepth, c->max_samples, PIPE_BIND_SAMPLER_VIEW);
    c->max_integer_samples = max_samples_for(d, kInteger, c->max_samples, PIPE_BIND_SAMPLER_VIEW);
    // One sample is reported as no multisampling. This comes after the three searches, which still
    // used the 1 as their bound, and before the fake multisample test, so a driver with a single
    // sample can qualify for that too.
    if (c->max_samples == 1) c->max_samples = 0;
    if (c->max_samples >= 2) {
        on(ext, EXT_EXT_framebuffer_multisample);
        on(ext, EXT_EXT_framebuffer_multisample_blit_scaled);
    }
    // The multisample flags are switched on although max_samples stays 0, so fake_sw_msaa and not
    // the sample count marks this case.
    if (c->max_samples == 0 && cap(d, PIPE_CAP_FAKE_MULTISAMPLE)) {
        c->fake_sw_msaa = 1;
        on(ext, EXT_EXT_framebuffer_multisample);
        on(ext, EXT_EXT_framebuffer_multisample_blit_scaled);
        on(ext, EXT_ARB_texture_multisample);
    }
    if (c->max_dual_source_draw_buffers > 0 && !options->disable_blend_func_extended) on(ext, EXT_ARB_blend_func_extended);
    // A framebuffer without attachments may be as large as the largest renderbuffer, with as
    // many layers as an array texture and as many samples as a colour buffer.
    c->max_framebuffer_width = c->max_framebuffer_height = c->max_renderbuffer_size;
    c->max_framebuffer_layers = c->max_array_texture_layers;
    c->max_framebuffer_samples = c->max_samples;
    // Reads the result of the capability table: a driver with timestamps but no time-elapsed query
    // still gets this flag.
    if (cap(d, PIPE_CAP_TIME_ELAPSED_QUERY) || is_on(ext, EXT_ARB_timer_query)) on(ext, EXT_EXT_timer_query);
    if (is_on(ext, EXT_ARB_transform_feedback2) && is_on(ext, EXT_ARB_draw_instanced))
        on(ext, EXT_ARB_transform_feedback_instanced);
    c->min_map_buffer_alignment = cap(d, PIPE_CAP_MIN_MAP_BUFFER_ALIGNMENT);
    if (is_on(ext, EXT_ARB_texture_buffer_object)) {
        // umin turns a negative answer into the upper bound: -1 compares as 4294967295 and becomes
        // 2147483647, the largest value the signed field holds.
        c->max_texture_buffer_size = umin(cap(d, PIPE_CAP_MAX_TEXTURE_BUFFER_SIZE), 2147483647u);
        c->texture_buffer_offset_alignment = cap(d, PIPE_CAP_TEXTURE_BUFFER_OFFSET_ALIGNMENT);
        // An alignment of 0 means the driver cannot bind a range of a buffer; any other value is
        // both the limit and the go-ahead.
        if (c->texture_buffer_offset_alignment != 0) on(ext, EXT_ARB_texture_buffer_range);
        bool rgb32 = true;
        // All three 32-bit RGB formats must be sampled from a buffer. After the first failure the
        // && keeps the driver from being asked again.
        for (pipe_format f : {PIPE_FORMAT_R32G32B32_FLOAT, PIPE_FORMAT_R32G32B32_UINT, PIPE_FORMAT_R32G32B32_SINT})
            rgb32 = rgb32 && d->supports_format(d, f, PIPE_TARGET_BUFFER, 0, PIPE_BIND_SAMPLER_VIEW);
        if (rgb32) on(ext, EXT_ARB_texture_buffer_object_rgb32);
    }
    c->max_viewports = cap(d, PIPE_CAP_MAX_VIEWPORTS);
    // The viewport extensions need 16 viewports, the number st_tracker_context has room for. With
    // fewer, the bounds are left at their defaults. The viewport-index flag depends on
    // EXT_AMD_vertex_shader_layer, so that decision has to come earlier.
    if (c->max_viewports >= 16) {
        c->viewport_bounds_min = driver_level >= 400 ? -32768.0f : -16384.0f;
        c->viewport_bounds_max = driver_level >= 400 ? 32767.0f : 16383.0f;
        on(ext, EXT_ARB_viewport_array);
        on(ext, EXT_ARB_fragment_layer_viewport);
        if (is_on(ext, EXT_AMD_vertex_shader_layer)) on(ext, EXT_AMD_vertex_shader_viewport_index);
    }
    // Tests glsl, so the environment override counts here, unlike for the viewport bounds above.
    // The formats must be sampled as 2D textures, and one missing format refuses the flag.
    if (glsl >= 330) {
        bool all = true;
        for (pipe_format f : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_SRGB, PIPE_FORMAT_R16_UNORM,
                              PIPE_FORMAT_R16G16_UNORM, PIPE_FORMAT_R16_SNORM, PIPE_FORMAT_R16G16_SNORM})
            all = all && d->supports_format(d, f, PIPE_TARGET_2D, 0, PIPE_BIND_SAMPLER_VIEW);
        if (all) on(ext, EXT_ARB_ES3_compatibility);
    }
    // The hook is optional, so it is tested for null before it is called.
    if (d->query_video_cap != nullptr && d->query_video_cap(d, 0, 1, 7)) on(ext, EXT_NV_vdpau_interop);
    if (shader_cap(d, PIPE_SHADER_VERTEX, PIPE_SHADER_CAP_DOUBLES) &&
        shader_cap(d, PIPE_SHADER_FRAGMENT, PIPE_SHADER_CAP_DOUBLES)) {
        on(ext, EXT_ARB_gpu_shader_fp64);
        on(ext, EXT_ARB_vertex_attrib_64bit);
    }
}

// Works out the version on scratch structures, without a context and without touching one. It
// follows the order the two init functions need: defaults, limits, extensions. The result is ten
// times the major version plus the minor, and 0 stands for an API that is not offered.
int32_t st_max_version_for_api(pipe_driver *d, const st_config_options *options, uint32_t api) {
    int32_t override_version = 0;
    bool fwd = false, compat = false;
    _vorn_read_version_override(api, &override_version, &fwd, &compat);
    // A version override wins outright, and the driver is not queried. The two flags read along
    // with it are not used here.
    if (override_version > 0) return override_version;
    gl_limits limits{};
    gl_extensions ext{};
    _vorn_init_limits(&limits, api);
    _vorn_init_extension_flags(&ext);
    st_init_limits(d, &limits, &ext);
    // Passes true for the S3TC library, so the answer does not depend on whether one is installed.
    // A null options pointer is accepted, as st_init_extensions replaces it.
    st_init_extensions(d, &limits, &ext, options, true);
    switch (api) {
    case API_OPENGL_COMPAT:
        // Compatibility contexts are held to shading-language version 130 before the version is
        // computed. The extension flags were already settled with the unclipped version, so only
        // the version computation sees the lower number.
        limits.glsl_version = std::min(limits.glsl_version, 130u);
        return static_cast<int32_t>(_vorn_compute_desktop_version(&ext, &limits, api));
    case API_OPENGL_CORE: return static_cast<int32_t>(_vorn_compute_desktop_version(&ext, &limits, api));
    case API_OPENGLES:
        // OpenGL ES 1.x rests on the fixed-function texture combiners, so without them it is not
        // offered at all. Point parameters decide between 1.1 and 1.0.
        if (!ext.ARB_texture_env_combine || !ext.ARB_texture_env_dot3) return 0;
        return ext.ARB_point_parameters ? 11 : 10;
    case API_OPENGLES2: return static_cast<int32_t>(_vorn_compute_es2_version(&ext));
    default: return 0;
    }
}
