// A stand-in for the draw module while its implementation is not in the tree: it keeps the
// back end and final stage it is given and answers the output queries with no outputs.
// Tests feed the primitive setup directly.
#include <stdlib.h>

#include "pipe/draw/draw_context.h"

// Defines the draw functions so that code calling them links and runs, while most setters ignore
// their arguments. Ownership is the part that is real: a stage from draw_new_vbuf_stage owns its
// back end, and a module owns the stage passed to draw_set_final_stage. draw_free_module therefore
// destroys the stage, which destroys the back end, and then frees the module.
struct draw_module {
    pipe_context *pipe;
    vbuf_backend *backend;
    draw_prim_stage *final_stage;
};
// Gives the handle a size to allocate; nothing reads the member.
struct draw_vertex_program {
    int unused;
};
struct draw_fragment_info {
    int unused;
};

namespace {
// The base must stay first, since destroy_stage casts the stage pointer back to this type.
struct double_stage {
    draw_prim_stage base;
    vbuf_backend *backend;
};
void destroy_stage(draw_prim_stage *s) {
    auto *d = reinterpret_cast<double_stage *>(s);
    if (d->backend) d->backend->destroy_backend(d->backend);
    free(d);
}
}  // namespace

draw_module *draw_new_module(pipe_context *pipe) {
    // Zeroed memory leaves the final stage null, so a module that never received one can still be
    // freed.
    auto *d = static_cast<draw_module *>(calloc(1, sizeof(draw_module)));
    if (d) d->pipe = pipe;
    return d;
}
void draw_free_module(draw_module *draw) {
    if (!draw) return;
    // The stage goes first because it holds a pointer to the module.
    if (draw->final_stage) draw->final_stage->destroy_stage(draw->final_stage);
    free(draw);
}
void draw_flush_module(draw_module *, uint32_t) {}
void draw_use_raster_state(draw_module *, const pipe_raster_desc *, void *) {}
void draw_set_clip_bypass(draw_module *, bool, bool, bool, bool) {}
void draw_set_final_stage(draw_module *draw, draw_prim_stage *stage) { draw->final_stage = stage; }
void draw_set_clip_planes(draw_module *, const float[PIPE_MAX_CLIP_PLANES][4]) {}
void draw_set_viewports(draw_module *, uint32_t, uint32_t, const pipe_viewport_transform *) {}
void draw_bind_vertex_buffers(draw_module *, uint32_t, uint32_t, const pipe_vertex_buffer_binding *) {}
void draw_set_vertex_layout(draw_module *, uint32_t, const pipe_vertex_attribute *) {}
void draw_set_vertex_data(draw_module *, uint32_t, const void *, uint32_t) {}
void draw_set_index_data(draw_module *, const void *, uint32_t, uint32_t) {}
void draw_bind_constant_data(draw_module *, pipe_shader_stage, uint32_t, const void *, uint32_t) {}
void draw_set_wide_point_threshold(draw_module *, float) {}
void draw_set_wide_line_threshold(draw_module *, float) {}
void draw_set_wide_point_sprites(draw_module *) {}
void draw_set_line_stipple_enabled(draw_module *, bool) {}
void draw_set_point_sprites_enabled(draw_module *, bool) {}
void draw_set_force_passthrough(draw_module *, bool) {}
void draw_bind_sampler_views(draw_module *, pipe_shader_stage, pipe_sampler_view *const *, uint32_t) {}
void draw_bind_samplers(draw_module *, pipe_shader_stage, void *const *, uint32_t) {}
void draw_set_stream_output_targets(draw_module *, uint32_t, pipe_stream_output_target *const *) {}
// Only recorded, never destroyed by the module. The stage destroys the back end, so handing the
// same one to both does not destroy it twice.
void draw_set_vbuf_backend(draw_module *draw, vbuf_backend *backend) { draw->backend = backend; }
void draw_set_zirc_sampler(draw_module *, bool, zirc_sampler *) {}
void draw_set_collect_statistics(draw_module *, bool) {}
void draw_set_depth_format_info(draw_module *, pipe_format) {}
// The description is not read. The caller gets a handle of its own, or null when memory runs out,
// and returns it to draw_delete_vertex_shader.
draw_vertex_program *draw_new_vertex_shader(draw_module *, const pipe_shader_desc *) {
    return static_cast<draw_vertex_program *>(calloc(1, sizeof(draw_vertex_program)));
}
void draw_use_vertex_shader(draw_module *, draw_vertex_program *) {}
void draw_delete_vertex_shader(draw_module *, draw_vertex_program *program) { free(program); }
draw_fragment_info *draw_new_fragment_info(draw_module *, const pipe_shader_desc *) {
    return static_cast<draw_fragment_info *>(calloc(1, sizeof(draw_fragment_info)));
}
void draw_use_fragment_shader(draw_module *, draw_fragment_info *) {}
void draw_delete_fragment_info(draw_module *, draw_fragment_info *info) { free(info); }
const zirc_shader_summary *draw_output_summary(const draw_module *) { return nullptr; }
uint32_t draw_num_outputs(const draw_module *) { return 0; }
uint32_t draw_total_outputs(const draw_module *) { return 0; }
uint32_t draw_position_output(const draw_module *) { return 0; }
// Minus one means not found; 0 would name a real slot.
int32_t draw_find_output_slot(const draw_module *, uint32_t, uint32_t) { return -1; }
void draw_vbo(draw_module *, const pipe_draw_request *) {}
// Takes over the back end in both outcomes: when allocation fails it is destroyed here, so a
// caller that gets null must not destroy it again.
draw_prim_stage *draw_new_vbuf_stage(draw_module *draw, vbuf_backend *backend) {
    auto *s = static_cast<double_stage *>(calloc(1, sizeof(double_stage)));
    if (!s) {
        backend->destroy_backend(backend);
        return nullptr;
    }
    s->base.draw = draw;
    // The only function set on the stage; whatever else the base holds besides the module pointer
    // stays zero from calloc.
    s->base.destroy_stage = destroy_stage;
    s->backend = backend;
    return &s->base;
}
