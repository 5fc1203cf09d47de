// State-object binder: cached state objects, redundant-bind filtering, one-level save/restore.
#include "pipe/util/cso_binder.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_draw.h"
#include "pipe/util/u_framebuffer.h"
#include "pipe/util/u_vertex_fallback.h"

namespace {

// Finds the object made from an equal description, or makes and caches it.
int find_or_create(cso_binder *b, cso_state_kind kind, const void *key, size_t key_bytes,
                   void *(*create)(pipe_context *, const void *), cso_free_hook free_hook,
                   void **object) {
    // The key's hash picks the chain, and the lookup is also given the key itself and its length,
    // so the description and not just its hash is there to decide a match.
    uint32_t hash = cso_hash_key_words(key, key_bytes);
    cso_chained_hash_iter it = cso_cache_find_template(b->cache, hash, kind, key, key_bytes);
    if (!cso_chained_hash_iter_at_end(it)) {
        auto *record = static_cast<cso_state_record *>(cso_chained_hash_iter_value(it));
        *object = cso_state_record_tail_of(record, kind)->object;
        return CSO_STATUS_OK;
    }
    // The record is allocated before the driver is asked for an object, so running out of memory
    // here leaves nothing in the driver to undo.
    cso_state_record *record = cso_state_record_alloc(kind);
    if (record == nullptr) return CSO_STATUS_OUT_OF_MEMORY;
    memcpy(cso_state_record_description(record), key, key_bytes);
    cso_state_record_tail *tail = cso_state_record_tail_of(record, kind);
    // The driver sees the record's copy: bytes beyond the key are zero.
    tail->object = create(b->context, cso_state_record_description(record));
    // The record carries its own free hook and context because cso_state_record_free is given just
    // the record and its kind, and a record may be dropped long after this call, by a trim or when
    // the cache goes.
    tail->free_hook = free_hook;
    tail->context = b->context;
    cso_chained_hash *table = b->cache->tables[kind];
    // Trimming comes before the insert. The new object is not yet bound or saved anywhere, so a
    // trim after the insert would find no use of it and could free it before the caller binds it.
    if (b->cache->trim != nullptr) b->cache->trim(table, kind, b->cache->max_size, b->cache->trim_data);
    // A null node means the table could not take the record. It then belongs to no one, so it is
    // freed here and *object is left unset; callers must look at the status before using the
    // object.
    if (cso_chained_hash_insert(table, hash, record).node == nullptr) {
        cso_state_record_free(record, kind);
        return CSO_STATUS_OUT_OF_MEMORY;
    }
    *object = tail->object;
    return CSO_STATUS_OK;
}

void *create_blend(pipe_context *ctx, const void *d) {
    return ctx->new_blend_state(ctx, static_cast<const pipe_blend_desc *>(d));
}
void *create_dsa(pipe_context *ctx, const void *d) {
    return ctx->new_depth_stencil_alpha_state(ctx, static_cast<const pipe_depth_stencil_alpha_desc *>(d));
}
void *create_raster(pipe_context *ctx, const void *d) {
    return ctx->new_raster_state(ctx, static_cast<const pipe_raster_desc *>(d));
}
void *create_sampler(pipe_context *ctx, const void *d) {
    return ctx->new_sampler_state(ctx, static_cast<const pipe_sampler_desc *>(d));
}
// Unpacks the key that cso_bind_vertex_elements builds: a 4-byte count, then the attributes
// straight after it. The two functions must agree on this layout, so a change to one needs the
// same change in the other.
void *create_layout(pipe_context *ctx, const void *d) {
    uint32_t count;
    memcpy(&count, d, 4);
    return ctx->new_vertex_layout(
        ctx, count, reinterpret_cast<const pipe_vertex_attribute *>(static_cast<const uint8_t *>(d) + 4));
}

// Binds an object of one kind when it differs from the current one.
void use_if_changed(cso_binder *b, void **current, void *object,
                    void (*use)(pipe_context *, void *)) {
    // Equal descriptions yield the same cached object, so comparing pointers is enough to detect a
    // redundant bind. Until this point *current still names the previous object, which is what
    // keeps a trim inside find_or_create from freeing something the driver has bound.
    if (*current == object) return;
    *current = object;
    use(b->context, object);
}

// Puts the saved object back, calling the driver just when it differs from the current one. The
// saved slot is then cleared, so the object is no longer held back from trimming on its account. A
// null saved object, as when nothing was saved, therefore unbinds the current one.
void restore_object(cso_binder *b, void **current, void **saved,
                    void (*use)(pipe_context *, void *)) {
    if (*saved != *current) {
        *current = *saved;
        use(b->context, *saved);
    }
    *saved = nullptr;
}

// Copies a binding and moves the destination's reference to the source's buffer. The user pointer
// is copied as a bare pointer: its memory stays the caller's and must outlive the binding.
void assign_vertex_buffer(pipe_vertex_buffer_binding *dst, const pipe_vertex_buffer_binding *src) {
    pipe_resource_set_ref(&dst->buffer, src->buffer);
    dst->stride = src->stride;
    dst->buffer_offset = src->buffer_offset;
    dst->user_buffer = src->user_buffer;
}

}  // namespace

// Copies a constant binding with its buffer reference. A null source means unbound, and then the
// offset, size and user pointer are cleared too, so that a later save and restore cannot bring
// back parts of an old binding.
void util_assign_constant_buffer(pipe_constant_binding *dst, const pipe_constant_binding *src) {
    if (src == nullptr) {
        pipe_resource_set_ref(&dst->buffer, nullptr);
        dst->buffer_offset = 0;
        dst->buffer_size = 0;
        dst->user_buffer = nullptr;
        return;
    }
    pipe_resource_set_ref(&dst->buffer, src->buffer);
    dst->buffer_offset = src->buffer_offset;
    dst->buffer_size = src->buffer_size;
    dst->user_buffer = src->user_buffer;
}

namespace {

// Whether two framebuffers have the same size, color buffer count and surfaces, with surfaces
// compared by pointer. A true result lets the callers skip the driver call altogether.
bool framebuffers_equal(const pipe_framebuffer_desc *a, const pipe_framebuffer_desc *b) {
    // Field by field: the same answer as comparing the record's bytes, without depending on
    // what a caller left in the padding.
    if (a->width != b->width || a->height != b->height || a->nr_cbufs != b->nr_cbufs ||
        a->zsbuf != b->zsbuf)
        return false;
    // The loop covers all PIPE_MAX_COLOR_BUFS slots, not just the first nr_cbufs, so a pointer
    // left in a slot past the count makes two otherwise equal framebuffers differ. That costs a
    // repeated bind and no more.
    for (uint32_t i = 0; i < PIPE_MAX_COLOR_BUFS; ++i)
        if (a->cbufs[i] != b->cbufs[i]) return false;
    return true;
}

// Looks through the slots of every stage and the saved fragment set. It reads the whole arrays and
// not the counts, so samplers placed by cso_put_sampler but not yet committed are found as well.
bool sampler_in_use(const cso_binder *b, const void *object) {
    for (const cso_stage_samplers &s : b->samplers)
        for (const void *o : s.objects)
            if (o == object) return true;
    for (const void *o : b->saved_fragment_samplers)
        if (o == object) return true;
    return false;
}

// Tells the trim whether an object is current or saved. A new kind of state needs a case here: a
// kind that falls through to the end counts as unused, and its bound objects could be freed.
bool object_in_use(const cso_binder *b, cso_state_kind kind, const void *object) {
    switch (kind) {
    case CSO_KIND_BLEND:
        return object == b->blend || object == b->saved_blend;
    case CSO_KIND_DEPTH_STENCIL_ALPHA:
        return object == b->depth_stencil_alpha || object == b->saved_depth_stencil_alpha;
    case CSO_KIND_RASTERIZER:
        return object == b->rasterizer || object == b->saved_rasterizer;
    case CSO_KIND_VERTEX_ELEMENTS:
        return object == b->vertex_elements || object == b->saved_vertex_elements;
    case CSO_KIND_SAMPLER:
        return sampler_in_use(b, object);
    }
    return false;
}

}  // namespace

// The cache's trim callback, which find_or_create runs on a kind's table before adding to it.
// user_data is the binder that cso_binder_new registered, and it is handed on so the lambda, which
// captures nothing, can reach the current and saved objects.
void cso_binder_trim(cso_chained_hash *table, cso_state_kind kind, int32_t max_size,
                     void *user_data) {
    // Bound and saved objects are spared.
    cso_state_cache_trim_sparing(
        table, kind, max_size,
        [](cso_state_kind k, const void *object, void *data) {
            return object_in_use(static_cast<const cso_binder *>(data), k, object);
        },
        user_data);
}

// Makes a binder for the context, or returns null with everything made so far released. The
// fallback is made last, so its failure has to undo both the cache and the binder.
cso_binder *cso_binder_new(pipe_context *context) {
    // Zeroed memory is the starting state the other functions rely on: no current or saved
    // objects, zero counts, and null references that the set_ref helpers can replace without
    // releasing garbage.
    auto *b = static_cast<cso_binder *>(calloc(1, sizeof(cso_binder)));
    if (b == nullptr) return nullptr;
    b->cache = cso_state_cache_new();
    if (b->cache == nullptr) {
        free(b);
        return nullptr;
    }
    cso_state_cache_set_trim_callback(b->cache, cso_binder_trim, b);
    b->context = context;
    // The mask starts with all samples on instead of zero. Since cso_bind_sample_mask drops a
    // value equal to the tracked one, a first bind of 0xFFFFFFFF sends nothing, while a first bind
    // of 0 does reach the driver.
    b->sample_mask = 0xFFFFFFFFu;
    b->aux_vertex_buffer_slot = 0;
    pipe_driver *driver = context->driver;
    u_vertex_fallback_caps caps;
    // A fallback is made just when the probe asks for one. From then on vertex elements, vertex
    // buffers, the index buffer and draws all go through it, and the binder's own copies of that
    // state stay unused.
    if (u_vertex_fallback_probe_caps(driver, &caps)) {
        b->fallback = u_vertex_fallback_new(context, &caps, b->aux_vertex_buffer_slot);
        if (b->fallback == nullptr) {
            cso_state_cache_free(b->cache);
            free(b);
            return nullptr;
        }
    }
    // A stage whose instruction limit is zero is taken as not supported. These flags later guard
    // the stage's hooks; the answer for the tessellation control stage stands for both
    // tessellation stages.
    b->has_geometry_shaders =
        driver->query_shader_cap(driver, PIPE_SHADER_GEOMETRY, PIPE_SHADER_CAP_MAX_INSTRUCTIONS) > 0;
    b->has_tessellation =
        driver->query_shader_cap(driver, PIPE_SHADER_TESS_CTRL, PIPE_SHADER_CAP_MAX_INSTRUCTIONS) > 0;
    b->has_stream_output = driver->query_cap(driver, PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS) != 0;
    return b;
}

// Unbinds everything from the driver first, then drops the binder's references, then frees the
// cached objects. The order matters: freeing the cache while the driver still had its objects
// bound would leave it pointing at freed state. A null binder is accepted.
void cso_binder_free(cso_binder *b) {
    if (b == nullptr) return;
    pipe_context *ctx = b->context;
    if (ctx != nullptr) {
        pipe_driver *driver = ctx->driver;
        ctx->bind_index_buffer(ctx, nullptr);
        ctx->use_blend_state(ctx, nullptr);
        ctx->use_raster_state(ctx, nullptr);
        void *null_samplers[PIPE_MAX_SAMPLERS] = {};
        pipe_sampler_view *null_views[PIPE_MAX_SHADER_SAMPLER_VIEWS] = {};
        // Each stage is cleared over as many slots as the driver reports, whatever the binder
        // tracked, because views of the stages other than fragment are passed on without being
        // recorded. A stage with a limit of zero or less is skipped.
        for (uint32_t stage = 0; stage < PIPE_MAX_SHADER_STAGES; ++stage) {
            auto st = static_cast<pipe_shader_stage>(stage);
            int32_t s = driver->query_shader_cap(driver, st, PIPE_SHADER_CAP_MAX_SAMPLERS);
            int32_t v = driver->query_shader_cap(driver, st, PIPE_SHADER_CAP_MAX_SAMPLER_VIEWS);
            // Never pass more entries than the null arrays hold.
            if (s > static_cast<int32_t>(PIPE_MAX_SAMPLERS)) s = PIPE_MAX_SAMPLERS;
            if (v > static_cast<int32_t>(PIPE_MAX_SHADER_SAMPLER_VIEWS)) v = PIPE_MAX_SHADER_SAMPLER_VIEWS;
            if (s > 0) ctx->use_sampler_states(ctx, st, 0, static_cast<uint32_t>(s), null_samplers);
            if (v > 0) ctx->bind_sampler_views(ctx, st, 0, static_cast<uint32_t>(v), null_views);
        }
        ctx->use_depth_stencil_alpha_state(ctx, nullptr);
        ctx->use_fragment_shader(ctx, nullptr);
        ctx->bind_constant_buffer(ctx, PIPE_SHADER_FRAGMENT, 0, nullptr);
        ctx->use_vertex_shader(ctx, nullptr);
        ctx->bind_constant_buffer(ctx, PIPE_SHADER_VERTEX, 0, nullptr);
        if (b->has_geometry_shaders) {
            ctx->use_geometry_shader(ctx, nullptr);
            ctx->bind_constant_buffer(ctx, PIPE_SHADER_GEOMETRY, 0, nullptr);
        }
        if (b->has_tessellation) {
            ctx->use_tess_control_shader(ctx, nullptr);
            ctx->bind_constant_buffer(ctx, PIPE_SHADER_TESS_CTRL, 0, nullptr);
            ctx->use_tess_eval_shader(ctx, nullptr);
            ctx->bind_constant_buffer(ctx, PIPE_SHADER_TESS_EVAL, 0, nullptr);
        }
        ctx->use_vertex_layout(ctx, nullptr);
        if (b->has_stream_output) ctx->bind_stream_output_targets(ctx, 0, nullptr, nullptr);
    }
    // References are released outside the context check, so they go even for a binder without a
    // context. Whole arrays are walked, current and saved, which also covers a save that was never
    // restored.
    for (uint32_t i = 0; i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i) {
        pipe_sampler_view_set_ref(&b->fragment_views[i], nullptr);
        pipe_sampler_view_set_ref(&b->saved_fragment_views[i], nullptr);
    }
    util_release_framebuffer_state(&b->framebuffer);
    util_release_framebuffer_state(&b->saved_framebuffer);
    pipe_resource_set_ref(&b->aux_vertex_buffer.buffer, nullptr);
    pipe_resource_set_ref(&b->saved_aux_vertex_buffer.buffer, nullptr);
    for (uint32_t s = 0; s < PIPE_MAX_SHADER_STAGES; ++s) {
        pipe_resource_set_ref(&b->constant_buffers[s].buffer, nullptr);
        pipe_resource_set_ref(&b->saved_constant_buffers[s].buffer, nullptr);
    }
    for (uint32_t i = 0; i < PIPE_MAX_SO_BUFFERS; ++i) {
        pipe_stream_output_target_set_ref(&b->so_targets[i], nullptr);
        pipe_stream_output_target_set_ref(&b->saved_so_targets[i], nullptr);
    }
    // Nothing is bound any more: every cached object may go.
    cso_state_cache_free(b->cache);
    u_vertex_fallback_free(b->fallback);
    free(b);
}

// ---- Binding by description ----

int cso_bind_blend(cso_binder *b, const pipe_blend_desc *desc) {
    // Without independent blending only the header and render target 0 matter.
    size_t key_bytes = (desc->header & 1u) ? sizeof(pipe_blend_desc) : 8;
    // With bit 0 of the header clear, the key is the first 8 bytes, so two descriptions that
    // differ just in later render targets share one object. With the bit set, the whole record is
    // compared.
    void *object;
    int status = find_or_create(b, CSO_KIND_BLEND, desc, key_bytes, create_blend,
                                b->context->free_blend_state, &object);
    if (status != CSO_STATUS_OK) return status;
    use_if_changed(b, &b->blend, object, b->context->use_blend_state);
    return CSO_STATUS_OK;
}

// The whole record is the key, so callers should clear it before filling it in: stray bytes in
// unused parts would make equal states look different and fill the cache with duplicates.
int cso_bind_depth_stencil_alpha(cso_binder *b, const pipe_depth_stencil_alpha_desc *desc) {
    void *object;
    int status = find_or_create(b, CSO_KIND_DEPTH_STENCIL_ALPHA, desc, sizeof *desc, create_dsa,
                                b->context->free_depth_stencil_alpha_state, &object);
    if (status != CSO_STATUS_OK) return status;
    use_if_changed(b, &b->depth_stencil_alpha, object, b->context->use_depth_stencil_alpha_state);
    return CSO_STATUS_OK;
}

int cso_bind_rasterizer(cso_binder *b, const pipe_raster_desc *desc) {
    void *object;
    int status = find_or_create(b, CSO_KIND_RASTERIZER, desc, sizeof *desc, create_raster,
                                b->context->free_raster_state, &object);
    if (status != CSO_STATUS_OK) return status;
    use_if_changed(b, &b->rasterizer, object, b->context->use_raster_state);
    return CSO_STATUS_OK;
}

int cso_bind_vertex_elements(cso_binder *b, uint32_t count, const pipe_vertex_attribute *attribs) {
    // The fallback keeps its own elements, so neither the cache nor b->vertex_elements is touched
    // on this path. Save and restore branch on the same test and so always reach the side that
    // holds the state.
    if (b->fallback != nullptr) return u_vertex_fallback_set_elements(b->fallback, count, attribs);
    // Clamped before the copy, since the key has room for PIPE_MAX_ATTRIBS attributes and a larger
    // count would write past its end.
    if (count > PIPE_MAX_ATTRIBS) count = PIPE_MAX_ATTRIBS;
    // The key lives in a fixed area: the count word, then the attributes.
    uint8_t key[4 + sizeof(pipe_vertex_attribute) * PIPE_MAX_ATTRIBS] = {};
    memcpy(key, &count, 4);
    // With a count of 0 the attributes are not read, so the pointer may be null; the key is then
    // the 4-byte count alone. With 3 attributes it is 4 bytes plus three attribute records, and
    // the unused rest of the area is not part of it.
    if (count > 0) memcpy(key + 4, attribs, sizeof(pipe_vertex_attribute) * count);
    void *object;
    int status = find_or_create(b, CSO_KIND_VERTEX_ELEMENTS, key,
                                4 + sizeof(pipe_vertex_attribute) * count, create_layout,
                                b->context->free_vertex_layout, &object);
    if (status != CSO_STATUS_OK) return status;
    use_if_changed(b, &b->vertex_elements, object, b->context->use_vertex_layout);
    return CSO_STATUS_OK;
}

// Saving copies the pointer without a driver call. There is one saved slot for each kind of state,
// so a second save before the restore overwrites the first. While it is set, object_in_use keeps
// the object from being trimmed even if something else is bound.
void cso_save_blend(cso_binder *b) { b->saved_blend = b->blend; }
void cso_restore_blend(cso_binder *b) {
    restore_object(b, &b->blend, &b->saved_blend, b->context->use_blend_state);
}
void cso_save_depth_stencil_alpha(cso_binder *b) { b->saved_depth_stencil_alpha = b->depth_stencil_alpha; }
void cso_restore_depth_stencil_alpha(cso_binder *b) {
    restore_object(b, &b->depth_stencil_alpha, &b->saved_depth_stencil_alpha,
                   b->context->use_depth_stencil_alpha_state);
}
void cso_save_rasterizer(cso_binder *b) { b->saved_rasterizer = b->rasterizer; }
void cso_restore_rasterizer(cso_binder *b) {
    restore_object(b, &b->rasterizer, &b->saved_rasterizer, b->context->use_raster_state);
}
void cso_save_vertex_elements(cso_binder *b) {
    if (b->fallback != nullptr) u_vertex_fallback_save_elements(b->fallback);
    else b->saved_vertex_elements = b->vertex_elements;
}
void cso_restore_vertex_elements(cso_binder *b) {
    if (b->fallback != nullptr) return u_vertex_fallback_restore_elements(b->fallback);
    restore_object(b, &b->vertex_elements, &b->saved_vertex_elements, b->context->use_vertex_layout);
}

// ---- Samplers ----

int cso_put_sampler(cso_binder *b, uint32_t stage, uint32_t slot, const pipe_sampler_desc *desc) {
    // A stage or slot out of range is ignored and reported as success, so callers cannot learn
    // from the status that nothing was placed.
    if (stage >= PIPE_MAX_SHADER_STAGES || slot >= PIPE_MAX_SAMPLERS) return CSO_STATUS_OK;
    void *object = nullptr;
    if (desc != nullptr) {
        int status = find_or_create(b, CSO_KIND_SAMPLER, desc, sizeof *desc, create_sampler,
                                    b->context->free_sampler_state, &object);
        if (status != CSO_STATUS_OK) return status;  // the slot stays as it was
    }
    b->samplers[stage].objects[slot] = object;
    return CSO_STATUS_OK;
}

// Replaces a stage's samplers from slot 0 and sends them in one call. Entries of descs may be
// null, which leaves those slots empty.
int cso_bind_samplers(cso_binder *b, uint32_t stage, uint32_t count,
                      const pipe_sampler_desc *const *descs) {
    if (stage >= PIPE_MAX_SHADER_STAGES) return CSO_STATUS_OK;
    if (count > PIPE_MAX_SAMPLERS) count = PIPE_MAX_SAMPLERS;
    int result = CSO_STATUS_OK;
    for (uint32_t i = 0; i < count; ++i) {
        int status = cso_put_sampler(b, stage, i, descs[i]);
        // A failure does not stop the loop: the failed slot keeps its earlier sampler, the
        // remaining ones are still placed and committed, and the last failure is what the caller
        // gets.
        if (status != CSO_STATUS_OK) result = status;
    }
    for (uint32_t i = count; i < b->samplers[stage].count; ++i) b->samplers[stage].objects[i] = nullptr;
    cso_commit_samplers(b, stage);
    return result;
}

void cso_commit_samplers(cso_binder *b, uint32_t stage) {
    if (stage >= PIPE_MAX_SHADER_STAGES) return;
    cso_stage_samplers &s = b->samplers[stage];
    uint32_t count = 0;
    // The count is one past the highest filled slot, so gaps are kept. With slots 0 and 3 filled
    // it is 4, and slots 1 and 2 go to the driver as null.
    for (uint32_t i = 0; i < PIPE_MAX_SAMPLERS; ++i)
        if (s.objects[i] != nullptr) count = i + 1;
    s.count = count;
    // Always sent, changed or not.
    b->context->use_sampler_states(b->context, static_cast<pipe_shader_stage>(stage), 0, count,
                                   s.objects);
}

void cso_save_fragment_samplers(cso_binder *b) {
    const cso_stage_samplers &s = b->samplers[PIPE_SHADER_FRAGMENT];
    // The full array is copied and not just the counted part, so samplers placed but not yet
    // committed are saved too.
    memcpy(b->saved_fragment_samplers, s.objects, sizeof s.objects);
    b->saved_fragment_sampler_count = s.count;
}

void cso_restore_fragment_samplers(cso_binder *b) {
    cso_stage_samplers &s = b->samplers[PIPE_SHADER_FRAGMENT];
    memcpy(s.objects, b->saved_fragment_samplers, sizeof s.objects);
    s.count = b->saved_fragment_sampler_count;
    // The commit works the count out again from the restored slots and sends them. The saved copy
    // is left in place, so its samplers stay held back from trimming until another save replaces
    // them.
    cso_commit_samplers(b, PIPE_SHADER_FRAGMENT);
}

// ---- Sampler views ----

void cso_bind_sampler_views(cso_binder *b, uint32_t stage, uint32_t count,
                            pipe_sampler_view *const *views) {
    pipe_context *ctx = b->context;
    // Other stages go straight to the driver: no comparison with what is bound, no reference held
    // by the binder and nothing to save. Filtering and save/restore exist for the fragment stage
    // alone.
    if (stage != PIPE_SHADER_FRAGMENT) {
        ctx->bind_sampler_views(ctx, static_cast<pipe_shader_stage>(stage), 0, count,
                                const_cast<pipe_sampler_view **>(views));
        return;
    }
    if (count > PIPE_MAX_SHADER_SAMPLER_VIEWS) count = PIPE_MAX_SHADER_SAMPLER_VIEWS;
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
        // The comparison has to come before the reference is replaced, as afterwards the two
        // pointers are always equal.
        if (b->fragment_views[i] != views[i]) changed = true;
        pipe_sampler_view_set_ref(&b->fragment_views[i], views[i]);
    }
    uint32_t previous = b->fragment_view_count;
    for (uint32_t i = count; i < previous; ++i) {
        if (b->fragment_views[i] != nullptr) changed = true;
        pipe_sampler_view_set_ref(&b->fragment_views[i], nullptr);
    }
    // The call spans the larger of the old and new counts, so the driver also sees the emptied
    // slots. Going from 5 views to 2 sends 5 entries, the last three null, and the driver lets go
    // of those views.
    if (changed)
        ctx->bind_sampler_views(ctx, PIPE_SHADER_FRAGMENT, 0, count > previous ? count : previous,
                                b->fragment_views);
    b->fragment_view_count = count;
}

void cso_save_fragment_views(cso_binder *b) {
    b->saved_fragment_view_count = b->fragment_view_count;
    // Slots beyond the count hold nothing, so an older save cannot keep views alive.
    for (uint32_t i = 0; i < PIPE_MAX_SHADER_SAMPLER_VIEWS; ++i)
        pipe_sampler_view_set_ref(&b->saved_fragment_views[i],
                                  i < b->fragment_view_count ? b->fragment_views[i] : nullptr);
}

// Moves the saved views back into the current slots and empties the saved ones. Unlike a bind, it
// calls the driver without checking for a change.
void cso_restore_fragment_views(cso_binder *b) {
    uint32_t saved = b->saved_fragment_view_count;
    uint32_t current = b->fragment_view_count;
    for (uint32_t i = 0; i < saved; ++i) {
        // Move: the saved slot's reference becomes the current slot's.
        pipe_sampler_view_set_ref(&b->fragment_views[i], nullptr);
        // A plain assignment, since the reference is handed over and not added. The slot's old
        // reference had to be dropped first or it would be lost; if both slots held the same view,
        // the saved slot's own reference keeps it alive.
        b->fragment_views[i] = b->saved_fragment_views[i];
        b->saved_fragment_views[i] = nullptr;
    }
    // With 1 view saved and 4 current, slots 1 to 3 are released here, and the call below still
    // sends 4 entries so that the driver drops them as well.
    for (uint32_t i = saved; i < current; ++i) pipe_sampler_view_set_ref(&b->fragment_views[i], nullptr);
    b->context->bind_sampler_views(b->context, PIPE_SHADER_FRAGMENT, 0,
                                   saved > current ? saved : current, b->fragment_views);
    b->fragment_view_count = saved;
    b->saved_fragment_view_count = 0;
}

// ---- Vertex buffers ----

void cso_bind_vertex_buffers(cso_binder *b, uint32_t first, uint32_t count,
                             const pipe_vertex_buffer_binding *bindings) {
    if (b->fallback != nullptr) return u_vertex_fallback_set_vertex_buffers(b->fallback, first, count, bindings);
    uint32_t aux = b->aux_vertex_buffer_slot;
    // Checks whether the range covers the auxiliary slot, the one buffer the binder remembers for
    // save and restore. Subtracting after the first test avoids first + count, which could
    // overflow. With the auxiliary slot 0, first 0 and count 3, bindings[0] is recorded; with
    // first 1, nothing is.
    if (aux >= first && aux - first < count) {
        if (bindings != nullptr) {
            assign_vertex_buffer(&b->aux_vertex_buffer, &bindings[aux - first]);
        } else {
            // Null bindings unbind the range, so the recorded buffer is released and its user
            // pointer cleared.
            pipe_resource_set_ref(&b->aux_vertex_buffer.buffer, nullptr);
            b->aux_vertex_buffer.user_buffer = nullptr;
        }
    }
    b->context->bind_vertex_buffers(b->context, first, count, bindings);
}

void cso_save_aux_vertex_buffer(cso_binder *b) {
    if (b->fallback != nullptr) return u_vertex_fallback_save_aux_buffer(b->fallback);
    assign_vertex_buffer(&b->saved_aux_vertex_buffer, &b->aux_vertex_buffer);
}

void cso_restore_aux_vertex_buffer(cso_binder *b) {
    if (b->fallback != nullptr) return u_vertex_fallback_restore_aux_buffer(b->fallback);
    // Going through the ordinary bind records the buffer as current again, with a reference of its
    // own. The saved reference can be dropped only after that, or the buffer might be freed while
    // it is being bound.
    cso_bind_vertex_buffers(b, b->aux_vertex_buffer_slot, 1, &b->saved_aux_vertex_buffer);
    pipe_resource_set_ref(&b->saved_aux_vertex_buffer.buffer, nullptr);
}

uint32_t cso_aux_vertex_buffer_slot(const cso_binder *b) {
    return b->aux_vertex_buffer_slot;
}

void cso_bind_index_buffer(cso_binder *b, const pipe_index_binding *binding) {
    if (b->fallback != nullptr) return u_vertex_fallback_set_index_buffer(b->fallback, binding);
    b->context->bind_index_buffer(b->context, binding);
}

// ---- Constant buffers ----

void cso_bind_constant_buffer(cso_binder *b, uint32_t stage, uint32_t index,
                              const pipe_constant_binding *binding) {
    b->context->bind_constant_buffer(b->context, static_cast<pipe_shader_stage>(stage), index,
                                     binding);
    // Slot 0 of each stage is the one remembered, so it is the one that can be saved and restored.
    // Bindings of other slots reach the driver and leave no trace here.
    if (index == 0 && stage < PIPE_MAX_SHADER_STAGES)
        util_assign_constant_buffer(&b->constant_buffers[stage], binding);
}

void cso_bind_constant_buffer_resource(cso_binder *b, uint32_t stage, uint32_t index,
                                       pipe_resource *resource) {
    if (resource == nullptr) {
        cso_bind_constant_buffer(b, stage, index, nullptr);
        return;
    }
    // Binds the whole resource: offset 0, its width as the size, and no user memory. The binding
    // lives on the stack, but the binder's record copies its fields and takes its own reference.
    pipe_constant_binding binding{resource, 0, resource->width, nullptr};
    cso_bind_constant_buffer(b, stage, index, &binding);
}

void cso_save_constant_buffer_slot0(cso_binder *b, uint32_t stage) {
    if (stage >= PIPE_MAX_SHADER_STAGES) return;
    util_assign_constant_buffer(&b->saved_constant_buffers[stage], &b->constant_buffers[stage]);
}

void cso_restore_constant_buffer_slot0(cso_binder *b, uint32_t stage) {
    if (stage >= PIPE_MAX_SHADER_STAGES) return;
    pipe_constant_binding *saved = &b->saved_constant_buffers[stage];
    // Sent whether or not the binding changed. The saved reference is released last, once the
    // current record holds one of its own, so the buffer stays alive throughout.
    b->context->bind_constant_buffer(b->context, static_cast<pipe_shader_stage>(stage), 0, saved);
    util_assign_constant_buffer(&b->constant_buffers[stage], saved);
    pipe_resource_set_ref(&saved->buffer, nullptr);
}

// ---- Stream output ----

void cso_bind_stream_outputs(cso_binder *b, uint32_t count,
                             pipe_stream_output_target *const *targets, const uint32_t *offsets) {
    // Without stream output support the hook is never called and the counts stay 0, so save and
    // restore have nothing to do either.
    if (!b->has_stream_output) return;
    if (count > PIPE_MAX_SO_BUFFERS) count = PIPE_MAX_SO_BUFFERS;
    // Skips just the case where nothing was bound and nothing is asked for. Any other call is sent
    // even with unchanged targets, because the offsets passed along with them are not tracked and
    // may differ.
    if (b->so_count == 0 && count == 0) return;
    for (uint32_t i = 0; i < count; ++i) pipe_stream_output_target_set_ref(&b->so_targets[i], targets[i]);
    for (uint32_t i = count; i < b->so_count; ++i) pipe_stream_output_target_set_ref(&b->so_targets[i], nullptr);
    b->context->bind_stream_output_targets(b->context, count, b->so_targets, offsets);
    b->so_count = count;
}

void cso_save_stream_outputs(cso_binder *b) {
    if (!b->has_stream_output) return;
    b->saved_so_count = b->so_count;
    // Slots past the count are set to null, which releases targets left there by an earlier save
    // that was never restored.
    for (uint32_t i = 0; i < PIPE_MAX_SO_BUFFERS; ++i)
        pipe_stream_output_target_set_ref(&b->saved_so_targets[i],
                                          i < b->so_count ? b->so_targets[i] : nullptr);
}

void cso_restore_stream_outputs(cso_binder *b) {
    if (!b->has_stream_output) return;
    uint32_t saved = b->saved_so_count;
    if (saved == 0 && b->so_count == 0) return;
    // The original offsets are not saved and need not be: each restored target gets the append
    // marker, so output goes on after what was already written and does not overwrite it.
    uint32_t offsets[PIPE_MAX_SO_BUFFERS] = {};
    for (uint32_t i = 0; i < saved; ++i) {
        pipe_stream_output_target_set_ref(&b->so_targets[i], nullptr);
        // The saved slot's reference moves to the current slot, so nothing is added or released
        // for it; the old target's reference was dropped on the line before.
        b->so_targets[i] = b->saved_so_targets[i];
        b->saved_so_targets[i] = nullptr;
        offsets[i] = 0xFFFFFFFFu;  // append where the target stopped
    }
    for (uint32_t i = saved; i < b->so_count; ++i) pipe_stream_output_target_set_ref(&b->so_targets[i], nullptr);
    b->context->bind_stream_output_targets(b->context, saved, b->so_targets, offsets);
    b->so_count = saved;
    b->saved_so_count = 0;
}

// ---- Shaders ----

namespace {

void bind_shader(cso_binder *b, void **current, void *shader, void (*use)(pipe_context *, void *)) {
    if (*current != shader) {
        *current = shader;
        use(b->context, shader);
    }
}

// Frees a shader through the driver, unbinding it first if it is current. Clearing *current also
// matters later: a new shader created at the same address would otherwise compare equal in
// bind_shader and never be bound.
void free_shader(cso_binder *b, void **current, void *shader, void (*use)(pipe_context *, void *),
                 void (*free_hook)(pipe_context *, void *)) {
    // The tessellation hooks may be absent from a driver that has no tessellation.
    if (*current == shader && use != nullptr) {
        use(b->context, nullptr);
        *current = nullptr;
    }
    if (free_hook != nullptr) free_hook(b->context, shader);
}

}  // namespace

// Generates bind, free, save and restore for one shader stage, pasting the name into the binder's
// fields and the context's hooks. The guard is an expression on b, evaluated at each call; where
// it is false, bind, save and restore do nothing. Free has no guard and relies on free_shader's
// null checks.
#define CSO_SHADER_STAGE(name, guard)                                                        \
    void cso_bind_##name##_shader(cso_binder *b, void *shader) {                             \
        if (guard) bind_shader(b, &b->name##_shader, shader, b->context->use_##name##_shader); \
    }                                                                                        \
    void cso_free_##name##_shader(cso_binder *b, void *shader) {                             \
        free_shader(b, &b->name##_shader, shader, b->context->use_##name##_shader,           \
                    b->context->free_##name##_shader);                                       \
    }                                                                                        \
    void cso_save_##name##_shader(cso_binder *b) {                                           \
        if (guard) b->saved_##name##_shader = b->name##_shader;                              \
    }                                                                                        \
    void cso_restore_##name##_shader(cso_binder *b) {                                        \
        if (guard)                                                                           \
            restore_object(b, &b->name##_shader, &b->saved_##name##_shader,                  \
                           b->context->use_##name##_shader);                                 \
    }
// Fragment and vertex shaders are always present, so their guard is constant. The others use the
// flags that cso_binder_new read from the driver.
CSO_SHADER_STAGE(fragment, true)
CSO_SHADER_STAGE(vertex, true)
CSO_SHADER_STAGE(geometry, b->has_geometry_shaders)
CSO_SHADER_STAGE(tess_control, b->has_tessellation)
CSO_SHADER_STAGE(tess_eval, b->has_tessellation)
#undef CSO_SHADER_STAGE

// ---- Values bound by copy ----

void cso_bind_framebuffer(cso_binder *b, const pipe_framebuffer_desc *fb) {
    if (framebuffers_equal(fb, &b->framebuffer)) return;
    // The binder keeps its own copy and gives the driver that one, so the caller's record need not
    // outlive the call.
    util_assign_framebuffer_state(&b->framebuffer, fb);
    b->context->set_render_targets(b->context, &b->framebuffer);
}

void cso_save_framebuffer(cso_binder *b) {
    util_assign_framebuffer_state(&b->saved_framebuffer, &b->framebuffer);
}

void cso_restore_framebuffer(cso_binder *b) {
    if (framebuffers_equal(&b->saved_framebuffer, &b->framebuffer)) return;
    util_assign_framebuffer_state(&b->framebuffer, &b->saved_framebuffer);
    b->context->set_render_targets(b->context, &b->framebuffer);
    // Releases the saved surfaces, so a finished save does not keep render targets alive after
    // their owner drops them.
    util_release_framebuffer_state(&b->saved_framebuffer);
}

void cso_bind_viewport(cso_binder *b, const pipe_viewport_transform *vp) {
    // Compared byte by byte, so 0.0 and -0.0 count as different. The worst outcome is a repeated
    // call, never a missed change.
    if (memcmp(vp, &b->viewport, sizeof *vp) == 0) return;
    b->viewport = *vp;
    b->context->set_viewport_transforms(b->context, 0, 1, &b->viewport);
}
void cso_save_viewport(cso_binder *b) { b->saved_viewport = b->viewport; }
void cso_restore_viewport(cso_binder *b) { cso_bind_viewport(b, &b->saved_viewport); }

void cso_bind_blend_color(cso_binder *b, const float color[4]) {
    if (memcmp(color, b->blend_color, sizeof b->blend_color) == 0) return;
    memcpy(b->blend_color, color, sizeof b->blend_color);
    b->context->set_blend_constant(b->context, b->blend_color);
}

void cso_bind_stencil_ref(cso_binder *b, const uint8_t ref[2]) {
    if (ref[0] == b->stencil_ref[0] && ref[1] == b->stencil_ref[1]) return;
    b->stencil_ref[0] = ref[0];
    b->stencil_ref[1] = ref[1];
    b->context->set_stencil_refs(b->context, b->stencil_ref);
}
void cso_save_stencil_ref(cso_binder *b) {
    b->saved_stencil_ref[0] = b->stencil_ref[0];
    b->saved_stencil_ref[1] = b->stencil_ref[1];
}
void cso_restore_stencil_ref(cso_binder *b) {
    // Copied to a local array first, so the bind works from values separate from the binder's own
    // fields.
    uint8_t saved[2] = {b->saved_stencil_ref[0], b->saved_stencil_ref[1]};
    cso_bind_stencil_ref(b, saved);
}

void cso_bind_sample_mask(cso_binder *b, uint32_t mask) {
    if (mask == b->sample_mask) return;
    b->sample_mask = mask;
    b->context->set_coverage_mask(b->context, mask);
}
void cso_save_sample_mask(cso_binder *b) { b->saved_sample_mask = b->sample_mask; }
void cso_restore_sample_mask(cso_binder *b) { cso_bind_sample_mask(b, b->saved_sample_mask); }

void cso_bind_min_samples(cso_binder *b, uint32_t count) {
    // The hook is optional. Without it the tracked count does not change, so save and restore stay
    // at the same value and also make no call.
    if (count == b->min_samples || b->context->set_min_shading_samples == nullptr) return;
    b->min_samples = count;
    b->context->set_min_shading_samples(b->context, count);
}
void cso_save_min_samples(cso_binder *b) { b->saved_min_samples = b->min_samples; }
void cso_restore_min_samples(cso_binder *b) { cso_bind_min_samples(b, b->saved_min_samples); }

void cso_bind_render_condition(cso_binder *b, pipe_query *query, uint8_t condition,
                               uint32_t mode) {
    // The three values must all match for the call to be skipped. The condition is compared as a
    // byte but sent as a bool: going from 1 to 2 makes a call although the driver gets true both
    // times.
    if (query == b->render_condition && condition == b->render_condition_cond &&
        mode == b->render_condition_mode)
        return;
    b->context->set_conditional_render(b->context, query, condition != 0, mode);
    // The query is remembered as a bare pointer with no reference taken, so its owner has to keep
    // it alive while it is current or saved here.
    b->render_condition = query;
    b->render_condition_cond = condition;
    b->render_condition_mode = mode;
}
void cso_save_render_condition(cso_binder *b) {
    b->saved_render_condition = b->render_condition;
    b->saved_render_condition_cond = b->render_condition_cond;
    b->saved_render_condition_mode = b->render_condition_mode;
}
void cso_restore_render_condition(cso_binder *b) {
    cso_bind_render_condition(b, b->saved_render_condition, b->saved_render_condition_cond,
                              b->saved_render_condition_mode);
}

// ---- Drawing ----

void cso_draw(cso_binder *b, const pipe_draw_request *request) {
    // The fallback has to do the draw itself, since it holds the vertex elements and buffers that
    // were bound through it and the binder never passed them to the context.
    if (b->fallback != nullptr) return u_vertex_fallback_draw(b->fallback, request);
    b->context->draw(b->context, request);
}

void cso_draw_vertices(cso_binder *b, pipe_prim mode, uint32_t count) {
    pipe_draw_request request;
    // Sets the fields not assigned below to their defaults, so it must come before the
    // assignments.
    util_draw_init_request(&request);
    request.mode = mode;
    request.start = 0;
    request.count = count;
    request.min_index = 0;
    // The index range is inclusive: drawing 6 vertices from 0 gives a range of 0 to 5.
    request.max_index = count - 1;
    cso_draw(b, &request);
}

// Draws a quad as a fan of four vertices, which makes the triangles 0-1-2 and 0-2-3, once for each
// instance. The corners must be given in order around the quad, not in strip order.
void cso_draw_quad_instances(cso_binder *b, uint32_t instances) {
    pipe_draw_request request;
    util_draw_init_request(&request);
    request.mode = PIPE_PRIM_TRIANGLE_FAN;
    request.start = 0;
    request.count = 4;
    request.start_instance = 0;
    request.instance_count = instances;
    request.min_index = 0;
    request.max_index = 3;
    cso_draw(b, &request);
}
