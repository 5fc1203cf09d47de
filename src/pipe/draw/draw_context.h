// The draw module: the vertex pipeline of one pipe context, its creation, state setters,
// output queries and the draw entry.
#pragma once
#include <stdint.h>

#include "pipe/draw/draw_pipe.h"
#include "pipe/draw/draw_vbuf.h"
#include "pipe/draw/draw_vertex.h"
#include "pipe/p_context.h"
#include "pipe/p_state.h"

struct draw_module;
struct draw_vertex_program;
struct draw_fragment_info;
struct zirc_sampler;
struct zirc_shader_summary;

// The counters of one draw, in the order of the pipeline-statistics query result.
struct draw_pipeline_statistics {
    uint64_t ia_vertices;
    uint64_t ia_primitives;
    uint64_t vs_invocations;
    uint64_t gs_invocations;
    uint64_t gs_primitives;
    uint64_t c_invocations;
    uint64_t c_primitives;
    uint64_t ps_invocations;
    uint64_t hs_invocations;
    uint64_t ds_invocations;
    uint64_t cs_invocations;
};
static_assert(sizeof(draw_pipeline_statistics) == 11 * sizeof(uint64_t));

// Creation and destruction. Null when any part cannot be allocated.
draw_module *draw_new_module(pipe_context *pipe);
void draw_free_module(draw_module *draw);  // null is ignored

// Flushes queued primitives; flags are DRAW_FLUSH_* bits. Nothing happens while a stage
// has flushing suspended.
void draw_flush_module(draw_module *draw, uint32_t flags);

// State setters. Each flushes first (state change unless noted).
void draw_use_raster_state(draw_module *draw, const pipe_raster_desc *raster, void *handle);
void draw_set_clip_bypass(draw_module *draw, bool bypass_xy, bool bypass_z, bool guard_band_xy,
                          bool bypass_points);
void draw_set_final_stage(draw_module *draw, draw_prim_stage *stage);
void draw_set_clip_planes(draw_module *draw, const float planes[PIPE_MAX_CLIP_PLANES][4]);  // parameters
void draw_set_viewports(draw_module *draw, uint32_t first, uint32_t count,
                        const pipe_viewport_transform *viewports);  // parameters
void draw_bind_vertex_buffers(draw_module *draw, uint32_t first, uint32_t count,
                              const pipe_vertex_buffer_binding *buffers);  // no flush
void draw_set_vertex_layout(draw_module *draw, uint32_t count, const pipe_vertex_attribute *attributes);
void draw_set_vertex_data(draw_module *draw, uint32_t slot, const void *data, uint32_t size);  // no flush
void draw_set_index_data(draw_module *draw, const void *data, uint32_t index_size,
                         uint32_t size);  // no flush
void draw_bind_constant_data(draw_module *draw, pipe_shader_stage stage, uint32_t slot, const void *data,
                             uint32_t size);  // parameters
void draw_set_wide_point_threshold(draw_module *draw, float threshold);
void draw_set_wide_line_threshold(draw_module *draw, float threshold);
void draw_set_wide_point_sprites(draw_module *draw);
// Installs the smooth-line and smooth-point stages on the pipe context's fragment-shader
// (and, for lines, fragment sampler) hooks; false, with the hooks unchanged, on failure.
// The line stage goes first, so that the point stage wraps its hooks.
bool draw_install_aaline_stage(draw_module *draw, pipe_context *pipe);
bool draw_install_aapoint_stage(draw_module *draw, pipe_context *pipe);
void draw_set_line_stipple_enabled(draw_module *draw, bool enabled);
void draw_set_point_sprites_enabled(draw_module *draw, bool enabled);
void draw_set_force_passthrough(draw_module *draw, bool enabled);
void draw_bind_sampler_views(draw_module *draw, pipe_shader_stage stage, pipe_sampler_view *const *views,
                             uint32_t count);
void draw_bind_samplers(draw_module *draw, pipe_shader_stage stage, void *const *samplers, uint32_t count);
void draw_set_stream_output_targets(draw_module *draw, uint32_t count,
                                    pipe_stream_output_target *const *targets);  // no flush
void draw_set_vbuf_backend(draw_module *draw, vbuf_backend *backend);  // no flush
void draw_set_zirc_sampler(draw_module *draw, bool geometry, zirc_sampler *sampler);  // no flush
void draw_set_collect_statistics(draw_module *draw, bool enabled);  // no flush
void draw_set_depth_format_info(draw_module *draw, pipe_format depth_format);  // no flush

// Vertex programs: the module keeps its own copy of the tokens. Null on allocation failure.
draw_vertex_program *draw_new_vertex_shader(draw_module *draw, const pipe_shader_desc *desc);
void draw_use_vertex_shader(draw_module *draw, draw_vertex_program *program);
void draw_delete_vertex_shader(draw_module *draw, draw_vertex_program *program);

// Geometry programs, run on the module's geometry machine. Null on allocation failure.
struct draw_geometry_program;
draw_geometry_program *draw_new_geometry_shader(draw_module *draw, const pipe_shader_desc *desc);
void draw_use_geometry_shader(draw_module *draw, draw_geometry_program *program);
void draw_delete_geometry_shader(draw_module *draw, draw_geometry_program *program);
// Restarts the geometry primitive id; called at each instance.
void draw_reset_instance_counters(draw_module *draw);

// Fragment program summary read by the stages; the tokens stay the caller's.
draw_fragment_info *draw_new_fragment_info(draw_module *draw, const pipe_shader_desc *desc);
void draw_use_fragment_shader(draw_module *draw, draw_fragment_info *info);
void draw_delete_fragment_info(draw_module *draw, draw_fragment_info *info);

// Output queries, all for the last vertex stage. Slots are -1 (all ones) when absent.
const zirc_shader_summary *draw_output_summary(const draw_module *draw);
uint32_t draw_num_outputs(const draw_module *draw);
uint32_t draw_total_outputs(const draw_module *draw);  // shader outputs plus extra outputs
uint32_t draw_position_output(const draw_module *draw);
uint32_t draw_viewport_index_output(const draw_module *draw);
bool draw_writes_viewport_index(const draw_module *draw);
uint32_t draw_clipvertex_output(const draw_module *draw);
uint32_t draw_clipdistance_output(const draw_module *draw, uint32_t index);
uint32_t draw_num_clipdistances(const draw_module *draw);
uint32_t draw_culldistance_output(const draw_module *draw, uint32_t index);
uint32_t draw_num_culldistances(const draw_module *draw);
bool draw_vs_window_space(const draw_module *draw);

// Extra outputs the module adds after the shader's own.
int32_t draw_find_output_slot(const draw_module *draw, uint32_t semantic_name, uint32_t semantic_index);
int32_t draw_add_extra_output(draw_module *draw, uint32_t semantic_name, uint32_t semantic_index);
void draw_prepare_extra_outputs(draw_module *draw);

// A driver raster object that differs from the bound description only in the scissor
// (bit 14) and flat-shading (bit 0) bits; cached per pair and released with the module.
void *draw_raster_variant(draw_module *draw, bool scissor, bool flatshade);
// Binds a driver raster object for a stage's own triangles (a variant, or the module's raster
// handle to end it) without flushing the module or replacing the description it draws with.
void draw_bind_stage_raster(draw_module *draw, void *handle);
// Binds, that way, the variant with the bound description's scissor and flat-shading bits:
// what the widening and smoothing stages draw their triangles with.
void draw_bind_raster_variant(draw_module *draw);
// Whether the primitive prepared last reduces to triangles drawn in a fill mode other than solid.
bool draw_unfilled_adds_face(const draw_module *draw);

// The one draw entry.
void draw_vbo(draw_module *draw, const pipe_draw_request *request);
