// The state-object binder: every piece of pipe state reaches a pipe_context through it.
//
// It turns descriptions into cached driver objects (each distinct description made once),
// sends nothing when the same object or value is bound again, and keeps a one-level save
// and restore of most states for code that draws in the middle of the caller's state.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"
#include "pipe/util/cso_cache.h"

struct u_vertex_fallback;

constexpr int CSO_STATUS_OK = 0;
constexpr int CSO_STATUS_OUT_OF_MEMORY = -3;

struct cso_stage_samplers {
    void *objects[PIPE_MAX_SAMPLERS];  // pending until committed
    uint32_t count;  // as last committed
};

struct cso_binder {
    pipe_context *context;
    cso_state_cache *cache;
    u_vertex_fallback *fallback;  // null unless the driver needs one
    bool has_geometry_shaders;
    bool has_tessellation;
    bool has_stream_output;

    pipe_sampler_view *fragment_views[PIPE_MAX_SHADER_SAMPLER_VIEWS];
    uint32_t fragment_view_count;
    pipe_sampler_view *saved_fragment_views[PIPE_MAX_SHADER_SAMPLER_VIEWS];
    uint32_t saved_fragment_view_count;
    void *saved_fragment_samplers[PIPE_MAX_SAMPLERS];
    uint32_t saved_fragment_sampler_count;
    cso_stage_samplers samplers[PIPE_MAX_SHADER_STAGES];

    pipe_vertex_buffer_binding aux_vertex_buffer;
    pipe_vertex_buffer_binding saved_aux_vertex_buffer;
    uint32_t aux_vertex_buffer_slot;

    pipe_constant_binding constant_buffers[PIPE_MAX_SHADER_STAGES];
    pipe_constant_binding saved_constant_buffers[PIPE_MAX_SHADER_STAGES];

    uint32_t so_count;
    pipe_stream_output_target *so_targets[PIPE_MAX_SO_BUFFERS];
    uint32_t saved_so_count;
    pipe_stream_output_target *saved_so_targets[PIPE_MAX_SO_BUFFERS];

    void *blend, *saved_blend;
    void *depth_stencil_alpha, *saved_depth_stencil_alpha;
    void *rasterizer, *saved_rasterizer;
    void *fragment_shader, *saved_fragment_shader;
    void *vertex_shader, *saved_vertex_shader;
    void *geometry_shader, *saved_geometry_shader;
    void *tess_control_shader, *saved_tess_control_shader;
    void *tess_eval_shader, *saved_tess_eval_shader;
    void *vertex_elements, *saved_vertex_elements;

    pipe_query *render_condition, *saved_render_condition;
    uint32_t render_condition_mode, saved_render_condition_mode;
    uint8_t render_condition_cond, saved_render_condition_cond;

    pipe_framebuffer_desc framebuffer, saved_framebuffer;
    pipe_viewport_transform viewport, saved_viewport;
    float blend_color[4];
    uint32_t sample_mask, saved_sample_mask;
    uint32_t min_samples, saved_min_samples;
    uint8_t stencil_ref[2], saved_stencil_ref[2];
};

cso_binder *cso_binder_new(pipe_context *context);
void cso_binder_free(cso_binder *binder);

// Binding by description: status 0, or -3 when a new object could not be cached.
int cso_bind_blend(cso_binder *b, const pipe_blend_desc *desc);
int cso_bind_depth_stencil_alpha(cso_binder *b, const pipe_depth_stencil_alpha_desc *desc);
int cso_bind_rasterizer(cso_binder *b, const pipe_raster_desc *desc);
int cso_bind_vertex_elements(cso_binder *b, uint32_t count, const pipe_vertex_attribute *attribs);
void cso_save_blend(cso_binder *b);
void cso_restore_blend(cso_binder *b);
void cso_save_depth_stencil_alpha(cso_binder *b);
void cso_restore_depth_stencil_alpha(cso_binder *b);
void cso_save_rasterizer(cso_binder *b);
void cso_restore_rasterizer(cso_binder *b);
void cso_save_vertex_elements(cso_binder *b);
void cso_restore_vertex_elements(cso_binder *b);

// Samplers: puts are pending until the stage is committed.
int cso_put_sampler(cso_binder *b, uint32_t stage, uint32_t slot, const pipe_sampler_desc *desc);
int cso_bind_samplers(cso_binder *b, uint32_t stage, uint32_t count,
                      const pipe_sampler_desc *const *descs);
void cso_commit_samplers(cso_binder *b, uint32_t stage);
void cso_save_fragment_samplers(cso_binder *b);
void cso_restore_fragment_samplers(cso_binder *b);

// Sampler views; only the fragment stage's are remembered.
void cso_bind_sampler_views(cso_binder *b, uint32_t stage, uint32_t count,
                            pipe_sampler_view *const *views);
void cso_save_fragment_views(cso_binder *b);
void cso_restore_fragment_views(cso_binder *b);

// Vertex buffers, the aux slot and the index buffer.
void cso_bind_vertex_buffers(cso_binder *b, uint32_t first, uint32_t count,
                             const pipe_vertex_buffer_binding *bindings);
void cso_save_aux_vertex_buffer(cso_binder *b);
void cso_restore_aux_vertex_buffer(cso_binder *b);
uint32_t cso_aux_vertex_buffer_slot(const cso_binder *b);
void cso_bind_index_buffer(cso_binder *b, const pipe_index_binding *binding);

// Constant buffers (buffer 0 of each stage is remembered).
void cso_bind_constant_buffer(cso_binder *b, uint32_t stage, uint32_t index,
                              const pipe_constant_binding *binding);
void cso_bind_constant_buffer_resource(cso_binder *b, uint32_t stage, uint32_t index,
                                       pipe_resource *resource);
void cso_save_constant_buffer_slot0(cso_binder *b, uint32_t stage);
void cso_restore_constant_buffer_slot0(cso_binder *b, uint32_t stage);

// Stream output (nothing happens without driver support).
void cso_bind_stream_outputs(cso_binder *b, uint32_t count,
                             pipe_stream_output_target *const *targets, const uint32_t *offsets);
void cso_save_stream_outputs(cso_binder *b);
void cso_restore_stream_outputs(cso_binder *b);

// Shaders, bound by handle.
void cso_bind_fragment_shader(cso_binder *b, void *shader);
void cso_free_fragment_shader(cso_binder *b, void *shader);
void cso_save_fragment_shader(cso_binder *b);
void cso_restore_fragment_shader(cso_binder *b);
void cso_bind_vertex_shader(cso_binder *b, void *shader);
void cso_free_vertex_shader(cso_binder *b, void *shader);
void cso_save_vertex_shader(cso_binder *b);
void cso_restore_vertex_shader(cso_binder *b);
void cso_bind_geometry_shader(cso_binder *b, void *shader);
void cso_free_geometry_shader(cso_binder *b, void *shader);
void cso_save_geometry_shader(cso_binder *b);
void cso_restore_geometry_shader(cso_binder *b);
void cso_bind_tess_control_shader(cso_binder *b, void *shader);
void cso_free_tess_control_shader(cso_binder *b, void *shader);
void cso_save_tess_control_shader(cso_binder *b);
void cso_restore_tess_control_shader(cso_binder *b);
void cso_bind_tess_eval_shader(cso_binder *b, void *shader);
void cso_free_tess_eval_shader(cso_binder *b, void *shader);
void cso_save_tess_eval_shader(cso_binder *b);
void cso_restore_tess_eval_shader(cso_binder *b);

// Values bound by copy; each is sent only when it differs from the current one.
void cso_bind_framebuffer(cso_binder *b, const pipe_framebuffer_desc *fb);
void cso_save_framebuffer(cso_binder *b);
void cso_restore_framebuffer(cso_binder *b);
void cso_bind_viewport(cso_binder *b, const pipe_viewport_transform *vp);
void cso_save_viewport(cso_binder *b);
void cso_restore_viewport(cso_binder *b);
void cso_bind_blend_color(cso_binder *b, const float color[4]);
void cso_bind_stencil_ref(cso_binder *b, const uint8_t ref[2]);
void cso_save_stencil_ref(cso_binder *b);
void cso_restore_stencil_ref(cso_binder *b);
void cso_bind_sample_mask(cso_binder *b, uint32_t mask);
void cso_save_sample_mask(cso_binder *b);
void cso_restore_sample_mask(cso_binder *b);
void cso_bind_min_samples(cso_binder *b, uint32_t count);
void cso_save_min_samples(cso_binder *b);
void cso_restore_min_samples(cso_binder *b);
void cso_bind_render_condition(cso_binder *b, pipe_query *query, uint8_t condition,
                               uint32_t mode);
void cso_save_render_condition(cso_binder *b);
void cso_restore_render_condition(cso_binder *b);

// Drawing.
void cso_draw(cso_binder *b, const pipe_draw_request *request);
void cso_draw_vertices(cso_binder *b, pipe_prim mode, uint32_t count);
void cso_draw_quad_instances(cso_binder *b, uint32_t instances);

// Copies a constant-buffer binding with a counted resource; null clears it.
void util_assign_constant_buffer(pipe_constant_binding *dst, const pipe_constant_binding *src);

// The trim callback the binder installs in its cache: spares bound and saved objects.
void cso_binder_trim(cso_chained_hash *table, cso_state_kind kind, int32_t max_size,
                     void *binder);
