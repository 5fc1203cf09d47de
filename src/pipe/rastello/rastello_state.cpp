// State-object hooks: blend, raster, depth-stencil-alpha, shaders, vertex layouts, constants,
// framebuffer, stipple, scissor, viewport, vertex and index buffers.
#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/util/u_draw.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_print.h"
#include "util/unique_buf.h"

namespace {

// Hooks receive the generic pipe_context, and this takes them back to the rastello_context it
// belongs to, where the bound state and the dirty bits live.
rastello_context *rc(pipe_context *p) { return rastello_context_of(p); }

// Backs the creation of the blend, raster and depth-stencil-alpha objects. The caller's
// description is copied by value, so it need not outlive the call. A failed allocation gives null,
// which the hooks pass on as the new state.
template <typename T>
void *copy_desc(const T *desc) {
    auto *c = static_cast<T *>(util_alloc(sizeof(T)));
    if (c) *c = *desc;
    return c;
}
// Fits states made as one block with no pointers of their own to release: the three copy_desc
// kinds and the vertex layouts.
void free_desc(pipe_context *, void *state) { free(state); }

void *new_blend(pipe_context *, const pipe_blend_desc *d) { return copy_desc(d); }
void use_blend(pipe_context *p, void *state) {
    rastello_context *ctx = rc(p);
    // Primitives still pending belong to the old blend state, so they are flushed before the
    // pointer changes. The other hooks that flush do it first for the same reason.
    rastello_flush_draw(ctx);
    // A null state selects the default description, so ctx->blend is not null after a bind.
    ctx->blend = state ? static_cast<const pipe_blend_desc *>(state) : &rastello_default_blend;
    ctx->dirty |= RASTELLO_NEW_BLEND;
}

void *new_raster(pipe_context *, const pipe_raster_desc *d) { return copy_desc(d); }
void use_raster(pipe_context *p, void *state) {
    rastello_context *ctx = rc(p);
    const auto *r = state ? static_cast<const pipe_raster_desc *>(state) : &rastello_default_raster;
    // The comparison comes after null has been replaced by the default, so binding null twice in a
    // row also returns here, without telling the draw module or raising the dirty bit.
    if (r == ctx->rasterizer) return;
    // The draw module gets both the resolved description and the caller's handle; the handle stays
    // null when the default is in use.
    draw_use_raster_state(p->draw_module, r, state);
    ctx->rasterizer = r;
    ctx->dirty |= RASTELLO_NEW_RASTERIZER;
}

void *new_dsa(pipe_context *, const pipe_depth_stencil_alpha_desc *d) { return copy_desc(d); }
void use_dsa(pipe_context *p, void *state) {
    rastello_context *ctx = rc(p);
    ctx->depth_stencil = state ? static_cast<const pipe_depth_stencil_alpha_desc *>(state) : &rastello_default_dsa;
    ctx->dirty |= RASTELLO_NEW_DEPTH_STENCIL_ALPHA;
}

// Common start of the fragment, vertex and geometry shader objects. It returns null when either
// the record or the token copy can't be allocated. A description without tokens gives a record
// that has no token copy or summary and whose max_sampler is -1.
rastello_shader *new_shader_record(const pipe_shader_desc *desc, bool dump) {
    auto *sh = static_cast<rastello_shader *>(util_zalloc(sizeof(rastello_shader)));
    if (!sh) return nullptr;
    sh->desc = *desc;
    sh->max_sampler = -1;
    if (!desc->tokens) return sh;
    if (dump) zirc_print_tokens(desc->tokens);
    sh->tokens = zirc_copy_tokens(desc->tokens);
    if (!sh->tokens) {
        free(sh);
        return nullptr;
    }
    // The copied description still points at the caller's tokens. Redirecting it to the record's
    // own copy lets the caller free theirs, and the draw module is later handed this description.
    sh->desc.tokens = sh->tokens;
    zirc_scan_shader(sh->tokens, &sh->summary);
    // Replaces the -1 set above with the highest sampler index the scan found in the tokens.
    sh->max_sampler = sh->summary.highest_index[ZIRC_FILE_SAMPLER];
    return sh;
}

// Releases only the token copy and the record. The draw module's program, and a fragment shader's
// variants, have to be released before this, as the pointers to them are lost with the record.
void free_shader_record(rastello_shader *sh) {
    zirc_free_tokens(sh->tokens);
    free(sh);
}

void *new_fs(pipe_context *p, const pipe_shader_desc *desc) {
    if (!desc->tokens) return nullptr;
    rastello_shader *sh = new_shader_record(desc, rc(p)->debug & RASTELLO_DEBUG_DUMP_FS);
    if (!sh) return nullptr;
    sh->draw_program = draw_new_fragment_info(p->draw_module, &sh->desc);
    if (!sh->draw_program) {
        // No draw program exists on this path, so releasing the record undoes everything done so
        // far. The vertex and geometry versions fail the same way.
        free_shader_record(sh);
        return nullptr;
    }
    return sh;
}
void use_fs(pipe_context *p, void *shader) {
    rastello_context *ctx = rc(p);
    auto *sh = static_cast<rastello_shader *>(shader);
    // Rebinding the current shader returns before the flush and keeps the chosen variant.
    if (sh == ctx->fs) return;
    rastello_flush_draw(ctx);
    ctx->fs = sh;
    // The variant belongs to the shader being replaced, so it is cleared to keep it from being
    // used with the new one.
    ctx->fs_variant = nullptr;
    draw_use_fragment_shader(p->draw_module, sh ? static_cast<draw_fragment_info *>(sh->draw_program) : nullptr);
    ctx->dirty |= RASTELLO_NEW_FS;
}
void free_fs(pipe_context *p, void *shader) {
    rastello_context *ctx = rc(p);
    auto *sh = static_cast<rastello_shader *>(shader);
    for (rastello_fs_variant *v = sh->variants; v;) {
        // The link is read before destroy, since the variant can't be touched afterwards.
        rastello_fs_variant *next = v->next;
        // The context may still point at one of these variants; clearing the pointer keeps it from
        // dangling.
        if (ctx->fs_variant == v) ctx->fs_variant = nullptr;
        v->destroy(v, ctx->fs_machine);
        v = next;
    }
    draw_delete_fragment_info(p->draw_module, static_cast<draw_fragment_info *>(sh->draw_program));
    free_shader_record(sh);
}

void *new_vs(pipe_context *p, const pipe_shader_desc *desc) {
    if (!desc->tokens) return nullptr;
    rastello_shader *sh = new_shader_record(desc, false);
    if (!sh) return nullptr;
    sh->draw_program = draw_new_vertex_shader(p->draw_module, &sh->desc);
    if (!sh->draw_program) {
        free_shader_record(sh);
        return nullptr;
    }
    return sh;
}
void use_vs(pipe_context *p, void *shader) {
    rastello_context *ctx = rc(p);
    auto *sh = static_cast<rastello_shader *>(shader);
    ctx->vs = sh;
    draw_use_vertex_shader(p->draw_module, sh ? static_cast<draw_vertex_program *>(sh->draw_program) : nullptr);
    ctx->dirty |= RASTELLO_NEW_VS;
}
void free_vs(pipe_context *p, void *shader) {
    auto *sh = static_cast<rastello_shader *>(shader);
    draw_delete_vertex_shader(p->draw_module, static_cast<draw_vertex_program *>(sh->draw_program));
    free_shader_record(sh);
}

// Geometry programs run in the draw module. A token-less geometry shader only carries a
// stream-output description, which it lends the vertex stage at each draw.
void *new_gs(pipe_context *p, const pipe_shader_desc *desc) {
    rastello_shader *sh = new_shader_record(desc, rc(p)->debug & RASTELLO_DEBUG_DUMP_GS);
    // Covers two results: null after a failed allocation, and a record without tokens, which is
    // valid here although the fragment and vertex hooks refuse it. Such a record has no draw
    // program, so use_gs gives the draw module null for it.
    if (!sh || !sh->tokens) return sh;
    sh->draw_program = draw_new_geometry_shader(p->draw_module, &sh->desc);
    if (!sh->draw_program) {
        free_shader_record(sh);
        return nullptr;
    }
    return sh;
}
void use_gs(pipe_context *p, void *shader) {
    rastello_context *ctx = rc(p);
    auto *sh = static_cast<rastello_shader *>(shader);
    ctx->gs = sh;
    draw_use_geometry_shader(p->draw_module, sh ? static_cast<draw_geometry_program *>(sh->draw_program) : nullptr);
    ctx->dirty |= RASTELLO_NEW_GS;
}
void free_gs(pipe_context *p, void *shader) {
    auto *sh = static_cast<rastello_shader *>(shader);
    draw_delete_geometry_shader(p->draw_module, static_cast<draw_geometry_program *>(sh->draw_program));
    free_shader_record(sh);
}

void *new_layout(pipe_context *, uint32_t count, const pipe_vertex_attribute *attributes) {
    auto *l = static_cast<rastello_vertex_layout *>(util_zalloc(sizeof(rastello_vertex_layout)));
    if (!l) return nullptr;
    // The count is clamped to the size of the record's array before it sets the length of the copy
    // below. With null attributes the count is still kept and the entries stay zeroed.
    l->count = count < PIPE_MAX_ATTRIBS ? count : PIPE_MAX_ATTRIBS;
    if (attributes) memcpy(l->attributes, attributes, sizeof(pipe_vertex_attribute) * l->count);
    return l;
}
void use_layout(pipe_context *p, void *layout) {
    rastello_context *ctx = rc(p);
    ctx->dirty |= RASTELLO_NEW_VERTEX;
    ctx->vertex_layout = static_cast<rastello_vertex_layout *>(layout);
    if (ctx->vertex_layout) draw_set_vertex_layout(p->draw_module, ctx->vertex_layout->count, ctx->vertex_layout->attributes);
}

void set_blend_constant(pipe_context *p, const float color[4]) {
    rastello_context *ctx = rc(p);
    rastello_flush_draw(ctx);
    for (int i = 0; i < 4; ++i) {
        ctx->blend_color[i] = color[i];
        const float c = color[i];
        // Keeps a copy limited to 0..1 beside the raw color: 1.5 becomes 1, -0.25 becomes 0, and
        // 0.5 is unchanged. NaN fails the first comparison and becomes 0.
        ctx->blend_color_clamped[i] = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    }
    ctx->dirty |= RASTELLO_NEW_BLEND;
}

void set_stencil_refs(pipe_context *p, const uint8_t refs[2]) {
    rastello_context *ctx = rc(p);
    ctx->stencil_ref[0] = refs[0];
    ctx->stencil_ref[1] = refs[1];
    // Shares its dirty bit with use_dsa, so a change of either one is seen as the same kind of
    // change.
    ctx->dirty |= RASTELLO_NEW_DEPTH_STENCIL_ALPHA;
}

// The mask is ignored and no state changes, but the hook fills its slot, so callers can call
// through it.
void set_coverage_mask(pipe_context *, uint32_t) {}

// The planes go straight to the draw module; the context keeps no copy and raises no dirty bit.
void set_clip_planes(pipe_context *p, const pipe_clip_planes *planes) { draw_set_clip_planes(p->draw_module, planes->ucp); }

// Binds a real buffer, user memory wrapped in a temporary resource, or nothing when b is null. The
// slot's resource reference, data pointer and size are replaced together, so they describe the
// same binding.
void bind_constant_buffer(pipe_context *p, pipe_shader_stage stage, uint32_t index, const pipe_constant_binding *b) {
    rastello_context *ctx = rc(p);
    // Checked before any resource is made, so an out-of-range call returns with nothing to
    // release.
    if (stage >= PIPE_MAX_SHADER_STAGES || index >= PIPE_MAX_CONSTANT_BUFFERS) return;
    pipe_resource *temp = nullptr;
    pipe_resource *res = nullptr;
    if (b && b->user_buffer) {
        temp = rastello_new_user_constant_buffer(p->driver, b->user_buffer, b->buffer_size);
        res = temp;
    } else if (b) {
        res = b->buffer;
    }
    const uint8_t *base = rastello_resource_data(res);
    // A wrapped user buffer starts at its first byte, so the offset applies only to real buffers:
    // with buffer_offset 256 the data begins at base + 256, while user memory begins at base.
    const uint8_t *data = base ? base + (b->user_buffer ? 0 : b->buffer_offset) : nullptr;
    const uint32_t size = b && res ? b->buffer_size : 0;
    // Has to precede the reference change below, which may drop the last reference to the old
    // buffer while pending primitives still need its constants.
    rastello_flush_draw(ctx);
    pipe_resource_set_ref(&ctx->constants[stage][index], res);
    // Vertex and geometry programs run in the draw module, so it needs their constants directly;
    // other stages are recorded only in the context.
    if (stage == PIPE_SHADER_VERTEX || stage == PIPE_SHADER_GEOMETRY)
        draw_bind_constant_data(p->draw_module, stage, index, data, size);
    ctx->const_data[stage][index] = data;
    ctx->const_size[stage][index] = size;
    ctx->dirty |= RASTELLO_NEW_CONSTANTS;
    pipe_resource_set_ref(&temp, nullptr);  // the context keeps the only reference
}

void set_render_targets(pipe_context *p, const pipe_framebuffer_desc *fb) {
    rastello_context *ctx = rc(p);
    rastello_flush_draw(ctx);
    // Walks every slot, not just the first nr_cbufs, so that targets no longer in use are
    // released. Going from three targets to one flushes and unbinds slots 1 and 2.
    for (uint32_t i = 0; i < PIPE_MAX_COLOR_BUFS; ++i) {
        pipe_surface *s = i < fb->nr_cbufs ? fb->cbufs[i] : nullptr;
        // An unchanged surface keeps its cached tiles, with no flush.
        if (s == ctx->cbufs[i]) continue;
        // The cached tiles belong to the old surface, so they are flushed before its reference is
        // dropped, which may destroy it. Only then is the cache pointed at the new one. The depth
        // buffer below follows the same order.
        rastello_tile_cache_flush(ctx->cbuf_cache[i]);
        pipe_surface_set_ref(&ctx->cbufs[i], s);
        rastello_tile_cache_set_surface(ctx->cbuf_cache[i], s);
    }
    ctx->nr_cbufs = fb->nr_cbufs < PIPE_MAX_COLOR_BUFS ? fb->nr_cbufs : PIPE_MAX_COLOR_BUFS;
    if (fb->zsbuf != ctx->zsbuf) {
        rastello_tile_cache_flush(ctx->zsbuf_cache);
        pipe_surface_set_ref(&ctx->zsbuf, fb->zsbuf);
        rastello_tile_cache_set_surface(ctx->zsbuf_cache, fb->zsbuf);
        // The draw module is told the format only when the depth surface changes, and gets format
        // 0 when there is none.
        draw_set_depth_format_info(p->draw_module, fb->zsbuf ? fb->zsbuf->format : pipe_format(0));
    }
    ctx->fb_width = fb->width;
    ctx->fb_height = fb->height;
    ctx->dirty |= RASTELLO_NEW_FRAMEBUFFER;
}

void set_stipple(pipe_context *p, const pipe_poly_stipple *pattern) {
    rastello_context *ctx = rc(p);
    rastello_flush_draw(ctx);
    memcpy(ctx->stipple, pattern->stipple, sizeof(ctx->stipple));
    ctx->dirty |= RASTELLO_NEW_STIPPLE;
}

void set_scissors(pipe_context *p, uint32_t, uint32_t count, const pipe_scissor_rect *rects) {
    rastello_context *ctx = rc(p);
    // An empty call keeps the current rectangle and causes no flush.
    if (!count) return;
    rastello_flush_draw(ctx);
    ctx->scissor = rects[0];
    ctx->dirty |= RASTELLO_NEW_SCISSOR;
}

void set_viewports(pipe_context *p, uint32_t first, uint32_t count, const pipe_viewport_transform *vps) {
    rastello_context *ctx = rc(p);
    draw_set_viewports(p->draw_module, first, count, vps);
    // The draw module receives the whole range, while the context keeps only viewport 0. A call
    // with first 1 and count 2 therefore leaves ctx->viewport as it was.
    if (first == 0 && count) ctx->viewport = vps[0];
    ctx->dirty |= RASTELLO_NEW_VIEWPORT;
}

void bind_vertex_buffers(pipe_context *p, uint32_t first, uint32_t count, const pipe_vertex_buffer_binding *buffers) {
    rastello_context *ctx = rc(p);
    util_assign_vertex_buffers_mask(ctx->vertex_buffers, &ctx->vertex_buffer_mask, buffers, first, count);
    // The count is the highest bound slot plus one, so it includes gaps: mask 0b1011 has 28
    // leading zeros and gives 4, though slot 2 is empty. An empty mask is handled apart because
    // __builtin_clz is undefined for 0.
    ctx->vertex_buffer_count = ctx->vertex_buffer_mask ? 32u - uint32_t(__builtin_clz(ctx->vertex_buffer_mask)) : 0u;
    ctx->dirty |= RASTELLO_NEW_VERTEX;
    draw_bind_vertex_buffers(p->draw_module, first, count, buffers);
}

void bind_index_buffer(pipe_context *p, const pipe_index_binding *binding) {
    rastello_context *ctx = rc(p);
    if (binding) ctx->index = *binding;
    else ctx->index = pipe_index_binding{};
}

}  // namespace

// Fills the state entries of the context's hook table, so it has to run before a caller uses them.
// Sampler, sampler view and stream-output entries come from functions defined elsewhere in the
// driver.
void rastello_init_state_hooks(rastello_context *ctx) {
    pipe_context &p = ctx->base;
    p.new_blend_state = new_blend;
    p.use_blend_state = use_blend;
    p.free_blend_state = free_desc;
    p.new_sampler_state = rastello_new_sampler_state;
    p.use_sampler_states = rastello_bind_sampler_states;
    p.free_sampler_state = rastello_free_sampler_state;
    p.new_raster_state = new_raster;
    p.use_raster_state = use_raster;
    p.free_raster_state = free_desc;
    p.new_depth_stencil_alpha_state = new_dsa;
    p.use_depth_stencil_alpha_state = use_dsa;
    p.free_depth_stencil_alpha_state = free_desc;
    p.new_fragment_shader = new_fs;
    p.use_fragment_shader = use_fs;
    p.free_fragment_shader = free_fs;
    p.new_vertex_shader = new_vs;
    p.use_vertex_shader = use_vs;
    p.free_vertex_shader = free_vs;
    p.new_geometry_shader = new_gs;
    p.use_geometry_shader = use_gs;
    p.free_geometry_shader = free_gs;
    p.new_vertex_layout = new_layout;
    p.use_vertex_layout = use_layout;
    p.free_vertex_layout = free_desc;
    p.set_blend_constant = set_blend_constant;
    p.set_stencil_refs = set_stencil_refs;
    p.set_coverage_mask = set_coverage_mask;
    p.set_user_clip_planes = set_clip_planes;
    p.bind_constant_buffer = bind_constant_buffer;
    p.set_render_targets = set_render_targets;
    p.set_polygon_stipple_pattern = set_stipple;
    p.set_scissor_rects = set_scissors;
    p.set_viewport_transforms = set_viewports;
    p.bind_sampler_views = rastello_bind_sampler_views;
    p.new_sampler_view = rastello_new_sampler_view;
    p.free_sampler_view = rastello_free_sampler_view;
    p.bind_vertex_buffers = bind_vertex_buffers;
    p.bind_index_buffer = bind_index_buffer;
    p.new_stream_output_target = rastello_new_so_target;
    p.free_stream_output_target = rastello_free_so_target;
    p.bind_stream_output_targets = rastello_bind_so_targets;
}
