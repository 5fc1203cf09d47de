// The draw entry: render condition, derived state, vertex/index/stream-output bindings for
// the draw module, draw_vbo and the undoing of the bindings.
#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/draw/draw_private.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_vbuf.h"
#include "pipe/util/u_draw.h"
#include "pipe/zirc/zirc_interp.h"
#include "util/shader_budget_hook.h"

namespace {

constexpr uint64_t MAX_BYTES = 0xFFFFFFFFu;

// The largest vertex index a request reads: from its count, or from its index bounds (or the
// indices themselves when it gives none, whose bounds then go into *bounded for the draw
// module); -1 when it reads none.
int64_t last_vertex(const pipe_draw_request *req, const uint8_t *indices, uint32_t index_size, uint64_t usable,
                    pipe_draw_request *bounded) {
    if (req->count == 0) return -1;
    if (!req->indexed) return int64_t(req->start) + req->count - 1;
    int64_t hi;
    if (req->max_index != 0xFFFFFFFFu) {
        hi = req->max_index;
    } else {
        hi = -1;
        const uint64_t end = uint64_t(req->start) + req->count < usable ? uint64_t(req->start) + req->count : usable;
        if (end > req->start) {
            uint32_t lo, top;
            draw_element_bounds(indices + size_t(req->start) * index_size, index_size, uint32_t(end - req->start),
                                &lo, &top);
            hi = top;
            bounded->min_index = lo;
            bounded->max_index = top;
        }
        if (hi < 0) return -1;
    }
    return hi + req->index_bias;
}

// Bytes of a caller-memory vertex buffer that the request can read: up to the end of the
// last vertex (or instance) any attribute of the slot fetches, never an unbounded range.
uint32_t user_vertex_bytes(const rastello_context *ctx, uint32_t slot, const pipe_draw_request *req, int64_t last) {
    const rastello_vertex_layout *layout = ctx->vertex_layout;
    if (!layout) return 0;
    const pipe_vertex_buffer_binding &vb = ctx->vertex_buffers[slot];
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < layout->count; ++i) {
        const pipe_vertex_attribute &a = layout->attributes[i];
        if (a.vertex_buffer_index != slot) continue;
        int64_t element = last;
        if (a.instance_divisor)
            element = req->instance_count ? int64_t(req->start_instance) + (req->instance_count - 1) / a.instance_divisor : -1;
        if (element < 0) continue;
        const uint64_t end = uint64_t(vb.buffer_offset) + uint64_t(element) * vb.stride + a.src_offset +
                             util_format_get_blocksize(a.src_format);
        if (end > bytes) bytes = end;
    }
    return uint32_t(bytes < MAX_BYTES ? bytes : MAX_BYTES);
}

void rastello_prepare_shader_sampling(rastello_context *ctx, uint32_t stage, pipe_resource **refs) {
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
    // Bins held for a primitive that goes on are kept only for the draw it goes on in, under
    // the same state but for the vertex stage's inputs (the binned vertices are shaded).
    if (!(req->wrap & PIPE_DRAW_WRAP_PREVIOUS) || (ctx->dirty & ~RASTELLO_NEW_VERTEX))
        rastello_vbuf_end_held_bins(ctx);
    if (rastello_check_render_cond(ctx)) return;
    rastello_settle_bound(ctx, true);
    if (req->indirect) {
        util_draw_indirect(p, req);
        return;
    }
    ctx->reduced_api_prim = pipe_reduced_prim(req->mode);
    if (ctx->dirty) rastello_update_derived(ctx, ctx->reduced_api_prim);
    rastello_check_texture_writes(ctx);
    // A draw that may write stencil leaves the depth tiles' stencil unknown.
    if (ctx->zsbuf) {
        const pipe_depth_stencil_alpha_desc *dsa = ctx->depth_stencil;
        if ((dsa && (pipe_bits_get(dsa->stencil[0], PIPE_STENCIL_ENABLED) || pipe_bits_get(dsa->stencil[1], PIPE_STENCIL_ENABLED))) ||
            (ctx->fs_variant && ctx->fs_variant->summary.fs_writes_stencil))
            ctx->zsbuf_cache->held_uniform = 0;
    }
    const uint8_t *index_data = nullptr;
    uint32_t isize = 0;
    uint64_t usable = 0;
    if (req->indexed) {
        const pipe_index_binding &ib = ctx->index;
        isize = ib.index_size == 1 || ib.index_size == 2 || ib.index_size == 4 ? ib.index_size : 0;
        if (!isize || (!ib.buffer && !ib.user_buffer)) return;  // an indexed draw needs an index binding
        if (ib.user_buffer) {
            // Caller memory holds exactly the indices the request names.
            index_data = static_cast<const uint8_t *>(ib.user_buffer) + ib.offset;
            usable = uint64_t(req->start) + req->count;
        } else {
            const uint8_t *base = rastello_resource_data(ib.buffer);
            if (!base) return;
            index_data = base + (ib.offset < ib.buffer->width ? ib.offset : ib.buffer->width);
            usable = (ib.buffer->width > ib.offset ? ib.buffer->width - ib.offset : 0) / isize;
        }
        // The draw module takes the readable size in bytes and divides it by the index size.
        const uint64_t bytes = usable * isize;
        draw_set_index_data(draw, index_data, isize, uint32_t(bytes < MAX_BYTES ? bytes : MAX_BYTES / isize * isize));
    }
    // A count taken from a stream-output target is the draw module's: the same division.
    pipe_draw_request counted = *req;
    if (req->count_from_stream_output)
        counted.count = ctx->vertex_buffers[0].stride ? req->count_from_stream_output->bytes_written / ctx->vertex_buffers[0].stride : 0;
    pipe_draw_request bounded = *req;
    const int64_t last = last_vertex(&counted, index_data, isize, usable, &bounded);
    for (uint32_t i = 0; i < ctx->vertex_buffer_count; ++i) {
        const pipe_vertex_buffer_binding &vb = ctx->vertex_buffers[i];
        if (vb.user_buffer) draw_set_vertex_data(draw, i, vb.user_buffer, user_vertex_bytes(ctx, i, req, last));
        else if (vb.buffer) draw_set_vertex_data(draw, i, rastello_resource_data(vb.buffer), vb.buffer->width);
        else draw_set_vertex_data(draw, i, nullptr, 0);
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
        rastello_prepare_shader_sampling(ctx, PIPE_SHADER_VERTEX, ctx->sampling_refs[0]);
        rastello_prepare_shader_sampling(ctx, PIPE_SHADER_GEOMETRY, ctx->sampling_refs[1]);
    }
    if (ctx->gs && !ctx->gs->tokens && ctx->vs && ctx->vs->draw_program) {
        auto *prog = static_cast<draw_vertex_program *>(ctx->vs->draw_program);
        prog->stream_output = ctx->gs->desc.stream_output;
    }
    draw_set_collect_statistics(draw, ctx->active_statistics_queries != 0);
    // The triangles of a large draw are binned by tile and drawn tile by tile at its end; those
    // of a primitive that wraps over several draws (an immediate-mode store that filled) at the
    // end of its last draw, so that its small draws are binned as one.
    const uint64_t vertices = uint64_t(counted.count) * (req->instance_count ? req->instance_count : 1u);
    const bool suits = rastello_vbuf_bins_suit(ctx, vertices, req->wrap != 0);
    if (!suits) rastello_vbuf_end_held_bins(ctx);
    rastello_vbuf_backend *vb = ctx->vbuf_backend;
    if (suits) vb->held = false;  // the draw takes the held bins on
    const bool binned = suits && (vb->binning || rastello_vbuf_begin_bins(vb, vertices));
    draw_vbo(draw, &bounded);
    for (uint32_t i = 0; i < ctx->vertex_buffer_count; ++i) draw_set_vertex_data(draw, i, nullptr, 0);
    if (req->indexed) draw_set_index_data(draw, nullptr, 0, 0);
    draw_set_stream_output_targets(draw, 0, nullptr);
    if (codegen)
        for (auto &stage : ctx->sampling_refs)
            for (pipe_resource *&r : stage) pipe_resource_set_ref(&r, nullptr);
    draw_flush_module(draw, DRAW_FLUSH_BACKEND);
    if (binned && (req->wrap & PIPE_DRAW_WRAP_NEXT)) vb->held = vb->binning;
    else if (binned) rastello_vbuf_end_bins(vb);
    ctx->render_cache_dirty = 1;
    // Every shader of the draw has run: a stage that ran past its loop budget is reported.
    const struct {
        zirc_interp *machine;
        util_shader_stage stage;
    } machines[] = {{draw->vs_machine, util_shader_stage::vertex},
                    {draw->gs_machine, util_shader_stage::geometry},
                    {ctx->fs_machine, util_shader_stage::fragment}};
    for (const auto &m : machines)
        if (zirc_interp_take_budget_spent(m.machine)) util_report_shader_budget_spent(m.stage, ZIRC_LOOP_BUDGET);
}

}  // namespace

void rastello_init_draw_hooks(rastello_context *ctx) { ctx->base.draw = rastello_draw; }
