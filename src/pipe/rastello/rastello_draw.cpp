// The draw entry: render condition, derived state, vertex/index/stream-output bindings for
// the draw module, draw_vbo and the undoing of the bindings.
#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/draw/draw_private.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/util/u_draw.h"

namespace {

// Caller memory has no size the driver could know: the draw module reads it only within the
// request's index bounds and count.
constexpr uint32_t UNBOUNDED = 0xFFFFFFFFu;

void prepare_sampling(rastello_context *ctx, uint32_t stage, pipe_resource **refs) {
    const rastello_driver *d = rastello_driver_of(ctx->base.driver);
    for (uint32_t i = 0; i < PIPE_MAX_SHADER_SAMPLER_VIEWS && i < ctx->view_count[stage]; ++i) {
        pipe_sampler_view *v = ctx->views[stage][i];
        if (!v) continue;
        pipe_resource_set_ref(&refs[i], v->texture);
        rastello_resource *r = rastello_resource_of(v->texture);
        if (r->target && d->targets && d->targets->map_target) {
            d->targets->map_target(d->targets, r->target, PIPE_MAP_READ);
            d->targets->unmap_target(d->targets, r->target);  // the pixels stay where they are
        }
    }
}

void rastello_draw(pipe_context *p, const pipe_draw_request *req) {
    rastello_context *ctx = rastello_context_of(p);
    draw_module *draw = p->draw_module;
    if (rastello_check_render_cond(ctx)) return;
    if (req->indirect) {
        util_draw_indirect(p, req);
        return;
    }
    ctx->reduced_api_prim = pipe_reduced_prim(req->mode);
    if (ctx->dirty) rastello_update_derived(ctx, ctx->reduced_api_prim);
    for (uint32_t i = 0; i < ctx->vertex_buffer_count; ++i) {
        const pipe_vertex_buffer_binding &vb = ctx->vertex_buffers[i];
        if (vb.user_buffer) draw_set_vertex_data(draw, i, vb.user_buffer, UNBOUNDED);
        else if (vb.buffer) draw_set_vertex_data(draw, i, rastello_resource_data(vb.buffer), vb.buffer->width);
        else draw_set_vertex_data(draw, i, nullptr, 0);
    }
    if (req->indexed) {
        const pipe_index_binding &ib = ctx->index;
        const uint32_t isize = ib.index_size == 1 || ib.index_size == 2 || ib.index_size == 4 ? ib.index_size : 0;
        if (!isize || (!ib.buffer && !ib.user_buffer)) return;  // an indexed draw needs an index binding
        const uint8_t *base;
        uint32_t avail;
        if (ib.user_buffer) {
            base = static_cast<const uint8_t *>(ib.user_buffer);
            avail = UNBOUNDED;
        } else {
            base = rastello_resource_data(ib.buffer);
            avail = ib.buffer->width > ib.offset ? ib.buffer->width - ib.offset : 0;
            if (!base) return;
        }
        draw_set_index_data(draw, base + ib.offset, isize, avail == UNBOUNDED ? UNBOUNDED : avail / isize);
    }
    pipe_stream_output_target *targets[PIPE_MAX_SO_BUFFERS] = {};
    const uint32_t so_count = ctx->so_count < PIPE_MAX_SO_BUFFERS ? ctx->so_count : PIPE_MAX_SO_BUFFERS;
    for (uint32_t i = 0; i < so_count; ++i) {
        targets[i] = ctx->so_targets[i];
        if (targets[i]) targets[i]->storage = rastello_resource_data(targets[i]->buffer);
    }
    draw_set_stream_output_targets(draw, so_count, targets);
    const bool codegen = rastello_driver_of(p->driver)->use_codegen;
    if (codegen) {
        prepare_sampling(ctx, PIPE_SHADER_VERTEX, ctx->sampling_refs[0]);
        prepare_sampling(ctx, PIPE_SHADER_GEOMETRY, ctx->sampling_refs[1]);
    }
    if (ctx->gs && !ctx->gs->tokens && ctx->vs && ctx->vs->draw_program) {
        auto *prog = static_cast<draw_vertex_program *>(ctx->vs->draw_program);
        prog->stream_output = ctx->gs->desc.stream_output;
    }
    draw_set_collect_statistics(draw, ctx->active_statistics_queries != 0);
    draw_vbo(draw, req);
    for (uint32_t i = 0; i < ctx->vertex_buffer_count; ++i) draw_set_vertex_data(draw, i, nullptr, 0);
    if (req->indexed) draw_set_index_data(draw, nullptr, 0, 0);
    draw_set_stream_output_targets(draw, 0, nullptr);
    if (codegen)
        for (auto &stage : ctx->sampling_refs)
            for (pipe_resource *&r : stage) pipe_resource_set_ref(&r, nullptr);
    draw_flush_module(draw, DRAW_FLUSH_BACKEND);
    ctx->render_cache_dirty = 1;
}

}  // namespace

void rastello_init_draw_hooks(rastello_context *ctx) { ctx->base.draw = rastello_draw; }
