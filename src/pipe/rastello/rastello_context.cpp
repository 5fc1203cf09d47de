// Context creation and destruction, and the derived-state update run before drawing.
#include "pipe/rastello/rastello_context.h"

#include <string.h>

#include <type_traits>
#include <utility>

#include "pipe/draw/draw_context.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_vbuf.h"
#include "pipe/util/u_blitter.h"
#include "pipe/util/u_math.h"
#include "pipe/util/u_stipple.h"
#include "util/aligned_memory.h"
#include "util/debug_options.h"
#include "util/unique_buf.h"

// The 0xF mask lets all four colour channels through; with a mask of 0, draws made without a bound
// blend state would write no colour.
const pipe_blend_desc rastello_default_blend = {0, {pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0xF)}};
const pipe_depth_stencil_alpha_desc rastello_default_dsa = {};
const pipe_raster_desc rastello_default_raster = {PIPE_RASTER_DEPTH_CLIP, 0, 0, 0, 0, 1.0f, 1.0f, 0, 0, 0};

namespace {

// Also the failure path of rastello_new_context, so it must cope with a context built only in
// part: the record starts zeroed, and members not yet created are still null.
void rastello_destroy_context(pipe_context *pipe) {
    rastello_context *ctx = rastello_context_of(pipe);
    // On a finished context this hook is the guarded one, which asks for held bins to be drawn, so
    // it is called while the vbuf back end still exists.
    if (ctx->default_sampler) pipe->free_sampler_state(pipe, ctx->default_sampler);
    pipe_resource_set_ref(&ctx->stipple_texture, nullptr);
    pipe_sampler_view_set_ref(&ctx->stipple_view, nullptr);
    if (ctx->blitter) u_blitter_free(ctx->blitter);
    if (ctx->base.draw_module) {
        draw_free_module(ctx->base.draw_module);  // destroys the vbuf stage, the back end and the setup
        // rastello_flush_draw tests this pointer, so a flush reached during the rest of the
        // teardown skips the freed module.
        ctx->base.draw_module = nullptr;
    } else if (ctx->vbuf_backend) {
        rastello_vbuf_destroy(ctx->vbuf_backend);
    }
    for (rastello_quad_stage *s : {ctx->shade_stage, ctx->depth_stage, ctx->blend_stage, ctx->early_stage})
        if (s) s->destroy(s);
    for (uint32_t i = 0; i < PIPE_MAX_COLOR_BUFS; ++i) {
        rastello_tile_cache_destroy(ctx->cbuf_cache[i]);
        pipe_surface_set_ref(&ctx->cbufs[i], nullptr);
    }
    rastello_tile_cache_destroy(ctx->zsbuf_cache);
    pipe_surface_set_ref(&ctx->zsbuf, nullptr);
    for (uint32_t s = 0; s < RASTELLO_TEX_STAGES; ++s)
        for (uint32_t i = 0; i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i) rastello_tex_cache_destroy(ctx->tex_cache[s][i]);
    for (uint32_t s = 0; s < PIPE_MAX_SHADER_STAGES; ++s) {
        for (uint32_t i = 0; i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i) pipe_sampler_view_set_ref(&ctx->views[s][i], nullptr);
        for (uint32_t i = 0; i < PIPE_MAX_CONSTANT_BUFFERS; ++i) pipe_resource_set_ref(&ctx->constants[s][i], nullptr);
    }
    for (pipe_vertex_buffer_binding &vb : ctx->vertex_buffers) pipe_resource_set_ref(&vb.buffer, nullptr);
    for (pipe_stream_output_target *&t : ctx->so_targets) pipe_stream_output_target_set_ref(&t, nullptr);
    for (pipe_resource *&r : ctx->sampling_refs[0]) pipe_resource_set_ref(&r, nullptr);
    for (pipe_resource *&r : ctx->sampling_refs[1]) pipe_resource_set_ref(&r, nullptr);
    if (ctx->fs_machine) zirc_interp_free(ctx->fs_machine);
    for (rastello_stage_sampler *ss : ctx->stage_samplers) free(ss);
    // Only the first num_spare_mappings entries hold records to free.
    for (uint32_t i = 0; i < ctx->num_spare_mappings; ++i) free(ctx->spare_mappings[i]);
    // Last, since the members above live in this record. It came from the aligned allocator in
    // rastello_new_context and goes back through the matching call.
    util_aligned_free(ctx);
}

void reserved_surface_hook(pipe_context *) {}

// A hook that first draws the bins held for a primitive that goes on in the next draw, then
// runs the hook installed before it: whatever reads or changes the state the binned
// triangles are drawn under, the targets they are drawn into or the queries that count them.
template <auto Slot, typename Fn = std::remove_reference_t<decltype(std::declval<pipe_context &>().*Slot)>>
struct held_guard;
// Splits the hook's type into result and arguments, so that one template fits any signature, and
// call can be stored in the very slot it wraps. Slot is part of the type, so two hooks with the
// same signature still get separate functions, each knowing which original to run.
template <auto Slot, typename R, typename... A>
struct held_guard<Slot, R (*)(pipe_context *, A...)> {
    static R call(pipe_context *p, A... a) {
        rastello_context *ctx = rastello_context_of(p);
        rastello_vbuf_end_held_bins(ctx);
        // Goes through unguarded, because the same slot in base now holds this function and would
        // call itself without end.
        return (ctx->unguarded.*Slot)(p, a...);
    }
};
// Replaces each listed hook by its guard. A hook that is null stays null, so code testing for its
// presence gets the same answer as before. The originals must already be in unguarded.
template <auto... Slots>
void guard(rastello_context *ctx) {
    ((ctx->base.*Slots = ctx->base.*Slots ? held_guard<Slots>::call : nullptr), ...);
}

// Whether a stage may read the resource: a bound constant buffer or sampler view.
bool read_by_stages(const rastello_context *ctx, const pipe_resource *resource) {
    // Held triangles are binned but their pixels are not shaded yet, so a buffer or texture they
    // read must not change beneath them. The slots are searched in full, without regard to bound
    // counts, which can only find more.
    for (const auto &stage : ctx->constants)
        for (const pipe_resource *c : stage)
            if (c == resource) return true;
    for (const auto &stage : ctx->views)
        for (const pipe_sampler_view *v : stage)
            if (v && v->texture == resource) return true;
    return false;
}

// A mapping, of anything but a buffer no stage reads (the immediate-mode vertex store, mapped
// again between the draws of a primitive that goes on), draws the held bins first.
void *map_guarded(pipe_context *p, pipe_resource *resource, uint32_t level, uint32_t usage, const pipe_region *box,
                  pipe_mapping **mapping) {
    rastello_context *ctx = rastello_context_of(p);
    // An ordinary vertex buffer passes without drawing the bins, but the same buffer bound as a
    // constant buffer in some stage does not. Textures draw them in any case.
    if (resource->target != PIPE_TARGET_BUFFER || read_by_stages(ctx, resource)) rastello_vbuf_end_held_bins(ctx);
    return ctx->unguarded.map_resource(p, resource, level, usage, box, mapping);
}

// Bins are held only from a draw to the next (rastello_vbuf_end_held_bins): every hook but the
// draw, the creation of objects, the vertex stage's inputs (the binned vertices are already
// shaded) and the mappings of buffers no stage reads draws them first.
void rastello_guard_hooks(rastello_context *ctx) {
    // Taken before a guard is installed, and only once per context: a second run would copy the
    // guards themselves into unguarded, and each would then call itself forever.
    ctx->unguarded = ctx->base;
    using P = pipe_context;
    // Hooks missing from this list run with bins still held. One added to pipe_context that
    // changes what binned triangles read, or where they are drawn, belongs here too.
    guard<&P::destroy_context, &P::set_conditional_render, &P::free_query, &P::start_query, &P::stop_query,
          &P::read_query_result, &P::use_blend_state, &P::free_blend_state, &P::use_sampler_states,
          &P::free_sampler_state, &P::use_raster_state, &P::free_raster_state, &P::use_depth_stencil_alpha_state,
          &P::free_depth_stencil_alpha_state, &P::use_fragment_shader, &P::free_fragment_shader, &P::use_vertex_shader,
          &P::free_vertex_shader, &P::use_geometry_shader, &P::free_geometry_shader, &P::use_tess_control_shader,
          &P::free_tess_control_shader, &P::use_tess_eval_shader, &P::free_tess_eval_shader, &P::set_blend_constant,
          &P::set_stencil_refs, &P::set_coverage_mask, &P::set_min_shading_samples, &P::set_user_clip_planes,
          &P::bind_constant_buffer, &P::set_render_targets, &P::set_polygon_stipple_pattern, &P::set_scissor_rects,
          &P::set_viewport_transforms, &P::bind_sampler_views, &P::set_default_tess_levels,
          &P::free_stream_output_target, &P::bind_stream_output_targets, &P::copy_resource_region, &P::blit,
          &P::clear_buffers, &P::clear_color_surface, &P::clear_depth_stencil_surface, &P::clear_buffer,
          &P::flush_context, &P::free_sampler_view, &P::free_surface, &P::write_resource, &P::insert_texture_barrier,
          &P::memory_barrier>(ctx);
    // Kept off the list above because its decision depends on the resource being mapped.
    ctx->base.map_resource = map_guarded;
}

// Copies the bound sampler states of a stage into its stage sampler, up to the highest
// sampler index the stage's program uses.
void refresh_samplers(rastello_context *ctx, uint32_t stage, int32_t highest) {
    rastello_stage_sampler *ss = ctx->stage_samplers[stage];
    // A highest index of -1, a program without samplers, copies nothing; 2 copies entries 0, 1 and
    // 2. Entries above keep older pointers, which the program does not use.
    for (int32_t i = 0; i <= highest && i < int32_t(PIPE_MAX_SAMPLERS); ++i) ss->samplers[i] = ctx->samplers[stage][i];
}

}  // namespace

pipe_context *rastello_new_context(pipe_driver *driver, void *priv) {
    // On cache lines of its own: drawing writes the record throughout, and other threads'
    // contexts come from the same heap.
    auto *ctx = static_cast<rastello_context *>(util_line_zalloc(sizeof(rastello_context)));
    if (!ctx) return nullptr;
    pipe_context *pipe = &ctx->base;
    pipe->destroy_context = rastello_destroy_context;
    // Usable from any step below, as the zeroed record tells the destroy function what has been
    // built so far.
    auto fail = [&]() -> pipe_context * {
        rastello_destroy_context(pipe);
        return nullptr;
    };
    util_fill_log2_table();  // once per process; later calls return at once
    // Made first, because the draw module and the fragment variants are later given the addresses
    // of these records.
    for (rastello_stage_sampler *&ss : ctx->stage_samplers) {
        ss = static_cast<rastello_stage_sampler *>(util_zalloc(sizeof(rastello_stage_sampler)));
        if (!ss) return fail();
        rastello_init_stage_sampler(ss);
    }
    if (debug_get_bool_option("RASTELLO_DUMP_FS")) ctx->debug |= RASTELLO_DEBUG_DUMP_FS;
    if (debug_get_bool_option("RASTELLO_DUMP_GS")) ctx->debug |= RASTELLO_DEBUG_DUMP_GS;
    pipe->driver = driver;
    pipe->priv = priv;
    // Never left null, so that code such as rastello_update_derived can read the rasterizer flags
    // without a test.
    ctx->blend = &rastello_default_blend;
    ctx->depth_stencil = &rastello_default_dsa;
    ctx->rasterizer = &rastello_default_raster;
    ctx->reduced_api_prim = ctx->reduced_prim = PIPE_PRIM_TRIANGLES;
    // The hooks go in before the objects that are made through them, such as the default sampler
    // at the end.
    rastello_init_state_hooks(ctx);
    rastello_init_query_hooks(ctx);
    rastello_init_draw_hooks(ctx);
    pipe->new_surface = rastello_new_surface;
    pipe->free_surface = rastello_free_surface;
    pipe->map_resource = rastello_map_resource;
    pipe->unmap_resource = rastello_unmap_resource;
    for (rastello_tile_cache *&tc : ctx->cbuf_cache)
        if (!(tc = rastello_tile_cache_create(ctx))) return fail();
    if (!(ctx->zsbuf_cache = rastello_tile_cache_create(ctx))) return fail();
    for (auto &stage : ctx->tex_cache)
        for (rastello_texture_tile_cache *&tc : stage)
            if (!(tc = rastello_tex_cache_create(pipe))) return fail();
    if (!(ctx->fs_machine = zirc_interp_new())) return fail();
    if (!(ctx->shade_stage = rastello_new_shade_stage(ctx))) return fail();
    if (!(ctx->depth_stage = rastello_new_depth_test_stage(ctx))) return fail();
    if (!(ctx->blend_stage = rastello_new_blend_stage(ctx))) return fail();
    if (!(ctx->early_stage = rastello_new_early_stage(ctx))) return fail();
    // Only possible once all four quad stages exist, since the chain is put together from them.
    rastello_choose_quad_chain(ctx);
    if (!(pipe->draw_module = draw_new_module(pipe))) return fail();
    draw_set_zirc_sampler(pipe->draw_module, false, &ctx->stage_samplers[PIPE_SHADER_VERTEX]->base);
    draw_set_zirc_sampler(pipe->draw_module, true, &ctx->stage_samplers[PIPE_SHADER_GEOMETRY]->base);
    if (debug_get_bool_option("RASTELLO_NO_RAST")) ctx->debug |= RASTELLO_DEBUG_NO_RAST;
    if (!(ctx->vbuf_backend = rastello_vbuf_create(ctx))) return fail();
    ctx->vbuf_stage = draw_new_vbuf_stage(pipe->draw_module, rastello_vbuf_base(ctx->vbuf_backend));
    if (!ctx->vbuf_stage) {
        ctx->vbuf_backend = nullptr;  // destroyed with the failed stage
        return fail();
    }
    draw_flush_module(pipe->draw_module, DRAW_FLUSH_BACKEND);
    draw_set_final_stage(pipe->draw_module, ctx->vbuf_stage);
    draw_set_vbuf_backend(pipe->draw_module, rastello_vbuf_base(ctx->vbuf_backend));
    rastello_init_clear_hooks(ctx);
    pipe->reserved_surface_hook = reserved_surface_hook;
    if (!(ctx->blitter = u_blitter_new(pipe))) return fail();
    u_blitter_prepare_shaders(ctx->blitter);
    if (!draw_install_aaline_stage(pipe->draw_module, pipe)) return fail();
    if (!draw_install_aapoint_stage(pipe->draw_module, pipe)) return fail();
    draw_flush_module(pipe->draw_module, DRAW_FLUSH_BACKEND);
    draw_set_wide_point_sprites(pipe->draw_module);
    pipe_sampler_desc def{};
    def.word = 0x81000;
    // Kept for the polygon stipple texture, which rastello_update_derived samples with it.
    if (!(ctx->default_sampler = pipe->new_sampler_state(pipe, &def))) return fail();
    // The last step, so that unguarded receives the hooks as all the steps above left them, and a
    // failure before this point is torn down through plain hooks.
    rastello_guard_hooks(ctx);
    return pipe;
}

void rastello_flush_draw(rastello_context *ctx) {
    // The module may be missing while a context is being built or destroyed. It is flushed first
    // because its queued primitives can still add to the bins, which the next call then draws.
    if (ctx->base.draw_module) draw_flush_module(ctx->base.draw_module, DRAW_FLUSH_BACKEND);
    rastello_vbuf_end_held_bins(ctx);
}

void rastello_check_texture_writes(rastello_context *ctx) {
    for (uint32_t s = 0; s < RASTELLO_TEX_STAGES; ++s)
        for (uint32_t i = 0; i < ctx->view_count[s] && i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i) {
            rastello_texture_tile_cache *tc = ctx->tex_cache[s][i];
            if (!tc->texture) continue;
            // The count belongs to the resource and the remembered value to this cache. With 7
            // remembered and 8 found, the tiles are dropped once and 8 is stored, so the next draw
            // keeps them. Testing for inequality, not order, also holds when the count wraps.
            const uint32_t m = rastello_resource_of(tc->texture)->modified;
            if (m != tc->seen_modified) {
                rastello_tex_cache_invalidate(tc);
                // Stores the value that was compared, not a fresh read, so a write landing in
                // between still shows as a difference at the next draw.
                tc->seen_modified = m;
            }
        }
}

void rastello_update_derived(rastello_context *ctx, pipe_prim reduced) {
    pipe_context *pipe = &ctx->base;
    // A snapshot of the bits as the caller left them. Bits raised during the update show only in
    // ctx->dirty, which is why one test below reads that instead.
    const uint32_t d = ctx->dirty;
    // The primitive type matters only inside blocks guarded by dirty bits, so a change of reduced
    // alone selects nothing new here.
    const bool tris = reduced == PIPE_PRIM_TRIANGLES;
    if (d & RASTELLO_NEW_STIPPLE) {
        pipe_resource *tex = util_new_stipple_texture(pipe, ctx->stipple);
        // The context takes its own reference and the next call drops the one from creation,
        // leaving a single owner. If creation failed, the old texture is still released and the
        // view ends up null as well.
        pipe_resource_set_ref(&ctx->stipple_texture, tex);
        pipe_resource_set_ref(&tex, nullptr);
        pipe_sampler_view *view = ctx->stipple_texture ? util_new_stipple_sampler_view(pipe, ctx->stipple_texture) : nullptr;
        pipe_sampler_view_set_ref(&ctx->stipple_view, view);
        pipe_sampler_view_set_ref(&view, nullptr);
    }
    if ((d & (RASTELLO_NEW_RASTERIZER | RASTELLO_NEW_FS)) && ctx->fs) {
        // Polygon stipple applies to triangles only: lines and points drawn with the flag on get
        // the variant without it.
        const bool stipple = tris && (ctx->rasterizer->flags & PIPE_RASTER_POLY_STIPPLE);
        rastello_fs_variant *v = rastello_find_fs_variant(ctx->fs, stipple);
        if (v && v != ctx->fs_variant) {
            ctx->fs_variant = v;
            v->prepare(v, ctx->fs_machine, &ctx->stage_samplers[PIPE_SHADER_FRAGMENT]->base);
        } else if (v && ctx->fs_machine->tokens != v->program) {
            // The variant is unchanged but the shared interpreter holds another program, so it has
            // to be loaded again before it can run.
            v->prepare(v, ctx->fs_machine, &ctx->stage_samplers[PIPE_SHADER_FRAGMENT]->base);
        }
    }
    if ((d & (RASTELLO_NEW_RASTERIZER | RASTELLO_NEW_FS | RASTELLO_NEW_STIPPLE)) && tris && ctx->fs_variant &&
        ctx->fs_variant->key_stipple) {
        const uint32_t unit = ctx->fs_variant->stipple_sampler_unit;
        if (unit < PIPE_MAX_SAMPLERS && unit < PIPE_MAX_SHADER_SAMPLER_VIEWS) {
            // The variant reads the pattern through a sampler unit of its own, which gets the
            // default sampler. The count grows to cover it: unit 2 with two samplers bound makes
            // it 3.
            ctx->samplers[PIPE_SHADER_FRAGMENT][unit] = static_cast<rastello_sampler *>(ctx->default_sampler);
            if (ctx->sampler_count[PIPE_SHADER_FRAGMENT] <= unit) ctx->sampler_count[PIPE_SHADER_FRAGMENT] = unit + 1;
            pipe_sampler_view *view = ctx->stipple_view;
            pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, unit, 1, &view);
            // A new pattern alone raises only RASTELLO_NEW_STIPPLE, which the test below does not
            // look at. This bit makes it copy the sampler just set into the fragment stage's
            // sampler record.
            ctx->dirty |= RASTELLO_NEW_SAMPLER;
        }
    }
    if (ctx->dirty & (RASTELLO_NEW_FS | RASTELLO_NEW_SAMPLER | RASTELLO_NEW_TEXTURE | RASTELLO_NEW_VS)) {
        if (ctx->vs) refresh_samplers(ctx, PIPE_SHADER_VERTEX, ctx->vs->max_sampler);
        if (ctx->fs_variant) refresh_samplers(ctx, PIPE_SHADER_FRAGMENT, ctx->fs_variant->summary.highest_index[ZIRC_FILE_SAMPLER]);
        if (ctx->gs) refresh_samplers(ctx, PIPE_SHADER_GEOMETRY, ctx->gs->max_sampler);
    }
    // Only marked here; a stale layout has to be worked out again before the setup relies on it.
    if (d & (RASTELLO_NEW_RASTERIZER | RASTELLO_NEW_FS | RASTELLO_NEW_VS)) ctx->setup_layout_stale = 1;
    if (d & (RASTELLO_NEW_RASTERIZER | RASTELLO_NEW_SCISSOR | RASTELLO_NEW_FRAMEBUFFER)) {
        // The clip rectangle has 16-bit sides. A width of 70000 becomes 65535 here, where a bare
        // cast would wrap it to 4464.
        const uint32_t w = ctx->fb_width < 0xFFFF ? ctx->fb_width : 0xFFFF, h = ctx->fb_height < 0xFFFF ? ctx->fb_height : 0xFFFF;
        if (ctx->rasterizer->flags & PIPE_RASTER_SCISSOR) {
            ctx->clip = ctx->scissor;
            // Only the maximum sides are cut: on a framebuffer 1024 wide, a scissor from 100 to
            // 2000 becomes 100 to 1024, while one from 1500 to 2000 ends as 1500 to 1024, its
            // minimum above its maximum.
            if (ctx->clip.maxx > w) ctx->clip.maxx = uint16_t(w);
            if (ctx->clip.maxy > h) ctx->clip.maxy = uint16_t(h);
        } else {
            ctx->clip = {0, 0, uint16_t(w), uint16_t(h)};
        }
    }
    // Placed after the variant selection, so the chain is chosen with the current fs_variant in
    // place.
    if (d & (RASTELLO_NEW_FS | RASTELLO_NEW_BLEND | RASTELLO_NEW_STIPPLE | RASTELLO_NEW_FRAMEBUFFER |
             RASTELLO_NEW_DEPTH_STENCIL_ALPHA))
        rastello_choose_quad_chain(ctx);
    // Drops all bits, including those raised during this update and those no block here tests,
    // such as RASTELLO_NEW_VIEWPORT. Code that depends on such a bit has to read it before this
    // call.
    ctx->dirty = 0;
}
