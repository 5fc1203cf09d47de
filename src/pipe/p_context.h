// The pipe_context hook table: one per rendering context. Slot order is fixed; reserved
// slots stay null. Object hooks come in triples: new_ copies or compiles a description into
// a driver object (null on failure), use_ binds one or null, free_ destroys an unbound one.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

struct pipe_context {
    pipe_driver *driver;
    void *priv;  // as given to pipe_driver.new_context
    struct draw_module *draw_module;  // attached vertex pipeline, reached by its stages

    /* 0 */ void (*destroy_context)(pipe_context *ctx);
    /* 1 */ void (*draw)(pipe_context *ctx, const pipe_draw_request *request);
    // Draws, clears and blits are skipped while the query result, as a boolean, equals cond.
    /* 2 */ void (*set_conditional_render)(pipe_context *ctx, pipe_query *query, bool cond,
                                           uint32_t mode);
    /* 3 */ pipe_query *(*new_query)(pipe_context *ctx, pipe_query_kind kind);
    /* 4 */ void (*free_query)(pipe_context *ctx, pipe_query *query);
    /* 5 */ bool (*start_query)(pipe_context *ctx, pipe_query *query);
    /* 6 */ void (*stop_query)(pipe_context *ctx, pipe_query *query);
    /* 7 */ bool (*read_query_result)(pipe_context *ctx, pipe_query *query, bool wait,
                                      pipe_query_value *result);

    /* 8 */ void *(*new_blend_state)(pipe_context *ctx, const pipe_blend_desc *desc);
    /* 9 */ void (*use_blend_state)(pipe_context *ctx, void *state);
    /* 10 */ void (*free_blend_state)(pipe_context *ctx, void *state);
    /* 11 */ void *(*new_sampler_state)(pipe_context *ctx, const pipe_sampler_desc *desc);
    /* 12 */ void (*use_sampler_states)(pipe_context *ctx, pipe_shader_stage stage, uint32_t first,
                                        uint32_t count, void **states);
    /* 13 */ void (*free_sampler_state)(pipe_context *ctx, void *state);
    /* 14 */ void *(*new_raster_state)(pipe_context *ctx, const pipe_raster_desc *desc);
    /* 15 */ void (*use_raster_state)(pipe_context *ctx, void *state);
    /* 16 */ void (*free_raster_state)(pipe_context *ctx, void *state);
    /* 17 */ void *(*new_depth_stencil_alpha_state)(pipe_context *ctx,
                                                    const pipe_depth_stencil_alpha_desc *desc);
    /* 18 */ void (*use_depth_stencil_alpha_state)(pipe_context *ctx, void *state);
    /* 19 */ void (*free_depth_stencil_alpha_state)(pipe_context *ctx, void *state);
    /* 20 */ void *(*new_fragment_shader)(pipe_context *ctx, const pipe_shader_desc *desc);
    /* 21 */ void (*use_fragment_shader)(pipe_context *ctx, void *shader);
    /* 22 */ void (*free_fragment_shader)(pipe_context *ctx, void *shader);
    /* 23 */ void *(*new_vertex_shader)(pipe_context *ctx, const pipe_shader_desc *desc);
    /* 24 */ void (*use_vertex_shader)(pipe_context *ctx, void *shader);
    /* 25 */ void (*free_vertex_shader)(pipe_context *ctx, void *shader);
    /* 26 */ void *(*new_geometry_shader)(pipe_context *ctx, const pipe_shader_desc *desc);
    /* 27 */ void (*use_geometry_shader)(pipe_context *ctx, void *shader);
    /* 28 */ void (*free_geometry_shader)(pipe_context *ctx, void *shader);
    // Tessellation hooks may be null; they are called only when tessellation is exposed.
    /* 29 */ void *(*new_tess_control_shader)(pipe_context *ctx, const pipe_shader_desc *desc);
    /* 30 */ void (*use_tess_control_shader)(pipe_context *ctx, void *shader);
    /* 31 */ void (*free_tess_control_shader)(pipe_context *ctx, void *shader);
    /* 32 */ void *(*new_tess_eval_shader)(pipe_context *ctx, const pipe_shader_desc *desc);
    /* 33 */ void (*use_tess_eval_shader)(pipe_context *ctx, void *shader);
    /* 34 */ void (*free_tess_eval_shader)(pipe_context *ctx, void *shader);
    // The attribute array is copied.
    /* 35 */ void *(*new_vertex_layout)(pipe_context *ctx, uint32_t count,
                                        const pipe_vertex_attribute *attributes);
    /* 36 */ void (*use_vertex_layout)(pipe_context *ctx, void *layout);
    /* 37 */ void (*free_vertex_layout)(pipe_context *ctx, void *layout);

    /* 38 */ void (*set_blend_constant)(pipe_context *ctx, const float color[4]);
    // Front and back reference values.
    /* 39 */ void (*set_stencil_refs)(pipe_context *ctx, const uint8_t refs[2]);
    /* 40 */ void (*set_coverage_mask)(pipe_context *ctx, uint32_t sample_mask);
    // May be null: callers test it.
    /* 41 */ void (*set_min_shading_samples)(pipe_context *ctx, uint32_t count);
    /* 42 */ void (*set_user_clip_planes)(pipe_context *ctx, const pipe_clip_planes *planes);
    /* 43 */ void (*bind_constant_buffer)(pipe_context *ctx, pipe_shader_stage stage,
                                          uint32_t index, const pipe_constant_binding *binding);
    // The driver takes its own references.
    /* 44 */ void (*set_render_targets)(pipe_context *ctx, const pipe_framebuffer_desc *fb);
    /* 45 */ void (*set_polygon_stipple_pattern)(pipe_context *ctx, const pipe_poly_stipple *pattern);
    /* 46 */ void (*set_scissor_rects)(pipe_context *ctx, uint32_t first, uint32_t count,
                                       const pipe_scissor_rect *rects);
    /* 47 */ void (*set_viewport_transforms)(pipe_context *ctx, uint32_t first, uint32_t count,
                                             const pipe_viewport_transform *viewports);
    // Null entries allowed; the driver takes its own references.
    /* 48 */ void (*bind_sampler_views)(pipe_context *ctx, pipe_shader_stage stage, uint32_t first,
                                        uint32_t count, pipe_sampler_view **views);
    // May be null.
    /* 49 */ void (*set_default_tess_levels)(pipe_context *ctx, const float outer[4],
                                             const float inner[2]);
    /* 50 */ void *reserved_50;
    /* 51 */ void *reserved_51;
    // A null array unbinds the slots.
    /* 52 */ void (*bind_vertex_buffers)(pipe_context *ctx, uint32_t first, uint32_t count,
                                         const pipe_vertex_buffer_binding *buffers);
    /* 53 */ void (*bind_index_buffer)(pipe_context *ctx, const pipe_index_binding *binding);
    /* 54 */ pipe_stream_output_target *(*new_stream_output_target)(pipe_context *ctx,
                                                                     pipe_resource *buffer,
                                                                     uint32_t offset,
                                                                     uint32_t size);
    /* 55 */ void (*free_stream_output_target)(pipe_context *ctx,
                                               pipe_stream_output_target *target);
    // An offset of all ones appends where the target stopped. At most 4 are used by a draw.
    /* 56 */ void (*bind_stream_output_targets)(pipe_context *ctx, uint32_t count,
                                                pipe_stream_output_target **targets,
                                                const uint32_t *offsets);
    /* 57 */ void (*copy_resource_region)(pipe_context *ctx, pipe_resource *dst, uint32_t dst_level,
                                          uint32_t dstx, uint32_t dsty, uint32_t dstz,
                                          pipe_resource *src, uint32_t src_level,
                                          const pipe_region *src_box);
    /* 58 */ void (*blit)(pipe_context *ctx, const pipe_blit_desc *blit);
    /* 59 */ void (*clear_buffers)(pipe_context *ctx, uint32_t buffers, const uint32_t color[4],
                                   double depth, uint32_t stencil);
    /* 60 */ void (*clear_color_surface)(pipe_context *ctx, pipe_surface *surface,
                                         const uint32_t color[4], uint32_t x, uint32_t y,
                                         uint32_t width, uint32_t height);
    /* 61 */ void (*clear_depth_stencil_surface)(pipe_context *ctx, pipe_surface *surface,
                                                 uint32_t clear_flags, double depth,
                                                 uint32_t stencil, uint32_t x, uint32_t y,
                                                 uint32_t width, uint32_t height);
    // Fills the byte range with the repeated value. May be null.
    /* 62 */ void (*clear_buffer)(pipe_context *ctx, pipe_resource *resource, uint32_t offset,
                                  uint32_t size, const void *value, uint32_t value_size);
    /* 63 */ void (*flush_context)(pipe_context *ctx, pipe_fence_handle **fence, uint32_t flags);
    /* 64 */ pipe_sampler_view *(*new_sampler_view)(pipe_context *ctx, pipe_resource *resource,
                                                    const pipe_sampler_view *templ);
    /* 65 */ void (*free_sampler_view)(pipe_context *ctx, pipe_sampler_view *view);
    /* 66 */ pipe_surface *(*new_surface)(pipe_context *ctx, pipe_resource *resource,
                                          const pipe_surface *templ);
    /* 67 */ void (*free_surface)(pipe_context *ctx, pipe_surface *surface);
    /* 68 */ void *reserved_68;
    /* 69 */ void *reserved_69;
    // Returns a pointer to the box origin, or null.
    /* 70 */ void *(*map_resource)(pipe_context *ctx, pipe_resource *resource, uint32_t level,
                                   uint32_t usage, const pipe_region *box,
                                   pipe_mapping **mapping);
    // The region is relative to the mapping's start.
    /* 71 */ void (*flush_mapped_range)(pipe_context *ctx, pipe_mapping *mapping,
                                        const pipe_region *box);
    /* 72 */ void (*unmap_resource)(pipe_context *ctx, pipe_mapping *mapping);
    /* 73 */ void (*write_resource)(pipe_context *ctx, pipe_resource *resource, uint32_t level,
                                    uint32_t usage, const pipe_region *box, const void *data,
                                    uint32_t stride, uint32_t layer_stride);
    // May be null.
    /* 74 */ void (*insert_texture_barrier)(pipe_context *ctx);
    /* 75 */ void (*memory_barrier)(pipe_context *ctx, uint32_t flags);
    /* 76 */ void *reserved_76;
    /* 77 */ void *reserved_77;
    /* 78 */ void *reserved_78;
    /* 79 */ void *reserved_79;
    /* 80 */ void *reserved_80;
    /* 81 */ void *reserved_81;
    /* 82 */ void *reserved_82;
    /* 83 */ void *reserved_83;
    // May be null: callers then use the pixel centre (0.5, 0.5).
    /* 84 */ void (*get_sample_position)(pipe_context *ctx, uint32_t sample_count,
                                         uint32_t sample_index, float position[2]);
    // Installed as an empty function, never called.
    /* 85 */ void (*reserved_surface_hook)(pipe_context *ctx);
    /* 86 */ void *reserved_86;
    // A pipe_reset_status; may be null.
    /* 87 */ int32_t (*query_reset_status)(pipe_context *ctx);
};

static_assert(sizeof(pipe_context) == (3 + 88) * sizeof(void *));
