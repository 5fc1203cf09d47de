// Flushing, the flush check before mappings, clears through the tile caches, copies and blits.
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/util/u_blitter.h"
#include "pipe/util/u_surface.h"
#include "pipe/util/u_transfer.h"

namespace {

// The flush of glFlush, glFinish, fences and the swap: finished work need not be written
// to depth storage that nothing reads yet.
void flush_context(pipe_context *p, pipe_fence_handle **fence, uint32_t) {
    // Textures are passed as true, so the texture tile caches are dropped too, and a later draw
    // reads its texels afresh; keep_depth is true only on this path, since what follows a swap or
    // fence seldom needs the depth values in memory.
    rastello_flush(rastello_context_of(p), true, fence, true);
}

// Formats whose texel holds depth and stencil together. For these a clear of one part must leave
// the other part's bits alone, while a depth-only or stencil-only format can be cleared whole.
bool has_depth_and_stencil(pipe_format f) {
    return f == PIPE_FORMAT_Z24_UNORM_S8_UINT || f == PIPE_FORMAT_S8_UINT_Z24_UNORM ||
           f == PIPE_FORMAT_Z32_FLOAT_S8X24_UINT;
}

void clear_buffers(pipe_context *p, uint32_t buffers, const uint32_t color[4], double depth, uint32_t stencil) {
    rastello_context *ctx = rastello_context_of(p);
    // Tested before anything is touched, so a clear that the render condition skips leaves the
    // caches and the dirty flag as they were.
    if ((ctx->debug & RASTELLO_DEBUG_NO_RAST) || rastello_check_render_cond(ctx)) return;
    // Comes before the clear is recorded, so that tiles another context kept of these surfaces are
    // written beneath the clear and not over it. A clear samples nothing, hence no views.
    rastello_settle_bound(ctx, false);
    // Only the colour buffers whose bits are set are cleared.
    for (uint32_t i = 0; i < ctx->nr_cbufs && i < PIPE_MAX_COLOR_BUFS; ++i)
        if ((buffers & pipe_clear_color_bit(i)) && ctx->cbufs[i]) rastello_tile_cache_clear(ctx->cbuf_cache[i], color, 0);
    // Reduces the request to its depth and stencil bits: zero leaves the depth-stencil buffer
    // alone, one bit asks for a partial clear, both bits for a whole one.
    const uint32_t zs = buffers & PIPE_CLEAR_DEPTHSTENCIL;
    if (zs && ctx->zsbuf) {
        const pipe_format f = ctx->zsbuf->format;
        if (has_depth_and_stencil(f) && zs != PIPE_CLEAR_DEPTHSTENCIL) {
            // One part of a combined buffer: recorded in the cache, which keeps the other part
            // as tiles are used; where it cannot, pending tiles first, then the part in place.
            const uint64_t keep = rastello_zs_keep_bits(f, zs == PIPE_CLEAR_DEPTH);
            // The value must have no bits inside keep. Where depth takes the low 24 bits and
            // stencil the top 8, a depth-only clear to 1.0 has keep 0xFF000000 and passes
            // 0x00FFFFFF, whatever stencil value the caller gave.
            if (!rastello_tile_cache_clear_part(ctx->zsbuf_cache, keep, util_pack_depth_stencil_value(f, depth, stencil) & ~keep)) {
                rastello_tile_cache_flush(ctx->zsbuf_cache);
                util_fill_depth_stencil(p, ctx->zsbuf, zs, depth, stencil, 0, 0, ctx->zsbuf->width, ctx->zsbuf->height);
            }
        } else {
            const uint32_t zero[4] = {};
            rastello_tile_cache_clear(ctx->zsbuf_cache, zero, util_pack_depth_stencil_value(f, depth, stencil));
        }
    }
    // The cleared pixels may exist only in the caches so far. Without this flag
    // rastello_flush_resource would find nothing pending, and a mapping of a bound surface would
    // show the pixels from before the clear.
    ctx->render_cache_dirty = 1;
}

// A surface of the bound framebuffer may have cached tiles; they are written first.
void flush_if_bound(rastello_context *ctx, pipe_surface *surface) {
    if (!surface) return;
    // Textures are compared, not surfaces, so a surface of another level or layer of a bound
    // texture also causes the flush.
    for (uint32_t i = 0; i < PIPE_MAX_COLOR_BUFS; ++i)
        if (ctx->cbufs[i] && ctx->cbufs[i]->texture == surface->texture) rastello_tile_cache_flush(ctx->cbuf_cache[i]);
    if (ctx->zsbuf && ctx->zsbuf->texture == surface->texture) rastello_tile_cache_flush(ctx->zsbuf_cache);
}

void clear_color_surface(pipe_context *p, pipe_surface *surface, const uint32_t color[4], uint32_t x, uint32_t y,
                         uint32_t w, uint32_t h) {
    rastello_context *ctx = rastello_context_of(p);
    if (rastello_check_render_cond(ctx)) return;
    // The fill below goes past the bound framebuffer's tile caches. Tiles written after it would
    // put old pixels back over the filled rectangle, so they have to go first.
    flush_if_bound(ctx, surface);
    util_fill_render_target(p, surface, color, x, y, w, h);
}

void clear_depth_stencil_surface(pipe_context *p, pipe_surface *surface, uint32_t flags, double depth,
                                 uint32_t stencil, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    rastello_context *ctx = rastello_context_of(p);
    if (rastello_check_render_cond(ctx)) return;
    // Same order as for colour: cached tiles first, then the fill, or older depth values would
    // land on top of it.
    flush_if_bound(ctx, surface);
    util_fill_depth_stencil(p, surface, flags, depth, stencil, x, y, w, h);
}

bool is_zs_or_integer(pipe_format f) {
    return util_format_test_depth_or_stencil(f) || util_format_test_pure_integer(f);
}

void blit(pipe_context *p, const pipe_blit_desc *b) {
    rastello_context *ctx = rastello_context_of(p);
    // The condition counts only for a blit that asks for it; other blits run whatever the query
    // says.
    if (b->render_condition_enable && rastello_check_render_cond(ctx)) return;
    if (b->src.resource->nr_samples > 1 && b->dst.resource->nr_samples <= 1 && !is_zs_or_integer(b->src.format)) return;
    // Both shortcuts come before the blitter, so a blit that one of them takes needs none of the
    // state saving below.
    if (util_try_blit_as_copy(p, b) || util_try_blit_nearest_cpu(p, b)) return;
    u_blitter_ctx *bl = ctx->blitter;
    if (!u_blitter_formats_ok(bl, b->dst.resource, b->dst.format, b->src.resource, b->src.format, b->mask)) return;
    // The blitter binds its own state and puts back what is saved here.
    bl->vb_slot = 0;
    bl->saved_vertex_buffer = ctx->vertex_buffers[0];
    // The struct copy above brought the pointer without a reference. Nulling it first keeps
    // pipe_resource_set_ref from releasing a reference this slot never took; the call then takes a
    // proper one.
    bl->saved_vertex_buffer.buffer = nullptr;
    pipe_resource_set_ref(&bl->saved_vertex_buffer.buffer, ctx->vertex_buffers[0].buffer);
    bl->saved_vertex_layout = ctx->vertex_layout;
    bl->saved_vs = ctx->vs;
    bl->saved_gs = ctx->gs;
    bl->saved_so_count = ctx->so_count;
    for (uint32_t i = 0; i < ctx->so_count && i < PIPE_MAX_SO_BUFFERS; ++i) {
        // Nulled for the same reason as the vertex buffer: the setter would otherwise release
        // whatever pointer the slot still held.
        bl->saved_so_targets[i] = nullptr;
        pipe_stream_output_target_set_ref(&bl->saved_so_targets[i], ctx->so_targets[i]);
    }
    // The default objects only stand for null being bound, so null is saved in their place, and
    // putting the state back binds null again and not a static object. Blend and depth-stencil
    // state below follow the same rule.
    bl->saved_raster = const_cast<pipe_raster_desc *>(ctx->rasterizer == &rastello_default_raster ? nullptr : ctx->rasterizer);
    bl->saved_viewport = ctx->viewport;
    bl->saved_scissor = ctx->scissor;
    bl->saved_fs = ctx->fs;
    bl->saved_blend = const_cast<pipe_blend_desc *>(ctx->blend == &rastello_default_blend ? nullptr : ctx->blend);
    bl->saved_dsa = const_cast<pipe_depth_stencil_alpha_desc *>(ctx->depth_stencil == &rastello_default_dsa ? nullptr
                                                                                                          : ctx->depth_stencil);
    bl->saved_stencil_ref[0] = ctx->stencil_ref[0];
    bl->saved_stencil_ref[1] = ctx->stencil_ref[1];
    pipe_framebuffer_desc &fb = bl->saved_fb;
    // Emptied first, so that the reference setters below start from null surfaces.
    fb = pipe_framebuffer_desc{};
    fb.width = ctx->fb_width;
    fb.height = ctx->fb_height;
    fb.nr_cbufs = ctx->nr_cbufs;
    for (uint32_t i = 0; i < ctx->nr_cbufs; ++i) pipe_surface_set_ref(&fb.cbufs[i], ctx->cbufs[i]);
    pipe_surface_set_ref(&fb.zsbuf, ctx->zsbuf);
    const uint32_t ns = ctx->sampler_count[PIPE_SHADER_FRAGMENT] < U_BLITTER_MAX_SAVED_SAMPLERS
                            ? ctx->sampler_count[PIPE_SHADER_FRAGMENT]
                            : U_BLITTER_MAX_SAVED_SAMPLERS;
    bl->saved_sampler_count = ns;
    for (uint32_t i = 0; i < ns; ++i) bl->saved_samplers[i] = ctx->samplers[PIPE_SHADER_FRAGMENT][i];
    const uint32_t nv = ctx->view_count[PIPE_SHADER_FRAGMENT] < U_BLITTER_MAX_SAVED_SAMPLERS
                            ? ctx->view_count[PIPE_SHADER_FRAGMENT]
                            : U_BLITTER_MAX_SAVED_SAMPLERS;
    bl->saved_view_count = nv;
    // Views are saved with a reference of their own, unlike the samplers above, which are copied
    // as plain pointers.
    for (uint32_t i = 0; i < nv; ++i) {
        bl->saved_views[i] = nullptr;
        pipe_sampler_view_set_ref(&bl->saved_views[i], ctx->views[PIPE_SHADER_FRAGMENT][i]);
    }
    bl->saved_rc_query = ctx->render_cond_query;
    bl->saved_rc_mode = ctx->render_cond_mode;
    bl->saved_rc_cond = ctx->render_cond_cond;
    u_blitter_blit(bl, b);
}

}  // namespace

void rastello_flush(rastello_context *ctx, bool textures, pipe_fence_handle **fence, bool keep_depth) {
    // Queued primitives still have pixels to put into the tile caches, so they are drawn before
    // the caches are written out; the other order would leave those pixels behind.
    rastello_flush_draw(ctx);
    if (textures)
        for (uint32_t s = 0; s < RASTELLO_TEX_STAGES; ++s)
            for (uint32_t i = 0; i < ctx->view_count[s] && i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i)
                if (ctx->tex_cache[s][i]->texture) rastello_tex_cache_invalidate(ctx->tex_cache[s][i]);
    for (uint32_t i = 0; i < ctx->nr_cbufs && i < PIPE_MAX_COLOR_BUFS; ++i)
        if (ctx->cbufs[i]) rastello_tile_cache_flush(ctx->cbuf_cache[i]);
    // The cache is asked to keep its tiles only when the caller allows it, and a refusal falls
    // back to writing them. With keep_depth left at its default the depth tiles are written.
    if (ctx->zsbuf && !(keep_depth && rastello_tile_cache_keep(ctx->zsbuf_cache))) rastello_tile_cache_flush(ctx->zsbuf_cache);
    ctx->render_cache_dirty = 0;
    if (fence) *fence = rastello_fence_token();
}

void rastello_settle_bound(rastello_context *ctx, bool views) {
    // A texture the context samples is written even from its own depth cache.
    if (views)
        for (uint32_t s = 0; s < RASTELLO_TEX_STAGES; ++s)
            for (uint32_t i = 0; i < ctx->view_count[s] && i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i)
                if (ctx->views[s][i]) rastello_resource_settle(ctx->views[s][i]->texture);
    // Placed between the two groups on purpose. Resuming before the views are settled would take
    // back kept tiles that a sampled depth texture needs in memory; resuming after the surfaces
    // would let the settling of zsbuf write out tiles this context is about to use again.
    rastello_tile_cache_resume(ctx->zsbuf_cache);
    for (uint32_t i = 0; i < ctx->nr_cbufs && i < PIPE_MAX_COLOR_BUFS; ++i)
        if (ctx->cbufs[i]) rastello_resource_settle(ctx->cbufs[i]->texture);
    if (ctx->zsbuf) rastello_resource_settle(ctx->zsbuf->texture);
}

bool rastello_flush_resource(rastello_context *ctx, pipe_resource *resource, bool read_only, bool do_not_block) {
    if (resource->target == PIPE_TARGET_BUFFER) return true;
    // Ranks the use: 0 for none, 1 for texels held in a texture cache, 2 for a bound target with
    // possibly unwritten pixels. A target needs a flush even for reading, a sampled texture only
    // when the mapping may write.
    uint32_t use = 0;
    // With no draw or clear since the last flush the bound targets have nothing pending, and the
    // search through them is skipped.
    if (ctx->render_cache_dirty) {
        for (uint32_t i = 0; i < ctx->nr_cbufs && i < PIPE_MAX_COLOR_BUFS; ++i)
            if (ctx->cbufs[i] && ctx->cbufs[i]->texture == resource) use = 2;
        if (ctx->zsbuf && ctx->zsbuf->texture == resource) use = 2;
    }
    // Looks at what the caches hold, not at view_count, so a texture still cached in a unit beyond
    // the bound views is found too.
    if (!use)
        for (uint32_t s = 0; s < RASTELLO_TEX_STAGES && !use; ++s)
            for (uint32_t i = 0; i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i)
                if (ctx->tex_cache[s][i]->texture == resource) {
                    use = 1;
                    break;
                }
    if (use == 0 || (use == 1 && read_only)) return true;
    // The refusal comes before any flushing, so a caller that gets false has changed nothing.
    if (do_not_block) return false;
    pipe_fence_handle *fence = nullptr;
    // Texture caches are dropped only for use 1, where the mapping may change texels they hold.
    // keep_depth stays false, because the caller is about to look at the memory itself.
    rastello_flush(ctx, use == 1, &fence);
    if (fence) {
        pipe_driver *d = ctx->base.driver;
        d->wait_fence(d, fence, PIPE_TIMEOUT_INFINITE);
        // Assigning null gives up the local fence once the wait is over.
        d->assign_fence(d, &fence, nullptr);
    }
    return true;
}

// Has to run before rastello_guard_hooks, which copies these pointers and wraps them. A hook
// installed after that would replace its guard, and held bins would no longer be drawn ahead of
// it.
void rastello_init_clear_hooks(rastello_context *ctx) {
    pipe_context &p = ctx->base;
    p.copy_resource_region = util_copy_resource_region;
    p.blit = blit;
    p.clear_buffers = clear_buffers;
    p.clear_color_surface = clear_color_surface;
    p.clear_depth_stencil_surface = clear_depth_stencil_surface;
    p.flush_context = flush_context;
    p.flush_mapped_range = util_flush_mapped_range;
    p.write_resource = util_write_resource;
}
