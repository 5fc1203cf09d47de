// Resources (storage layout, display targets, caller memory), surfaces and mappings.
#include "pipe/rastello/rastello_resource.h"

#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_driver.h"
#include "util/aligned_memory.h"
#include "util/unique_buf.h"

namespace {

// Clearing the lowest set bit leaves 0 only for a single-bit value: 8 & 7 is 0, while 6 & 5 is 4.
// A zero extent passes too.
bool is_pot(uint32_t v) { return v == 0 || (v & (v - 1)) == 0; }

// Computes the level offsets and strides; with allocate, also the storage. False when a
// level is past the last supported one, or one image or the whole exceeds 1 GiB.
bool layout_storage(rastello_resource *r, bool allocate) {
    // Levels lie one after another, each holding all its layers or slices. An 8x8 2D texture with
    // 4-byte texels and last_level 3 gets row strides 32, 16, 8, 4, offsets 0, 256, 320, 336 and a
    // total of 340 bytes.
    const pipe_resource &t = r->base;
    if (t.last_level >= RASTELLO_MAX_LEVELS) return false;
    const util_format_desc *d = util_format_get_desc(t.format);
    const uint64_t bw = d ? d->block_width : 1, bh = d ? d->block_height : 1;
    // An unknown format, or one with blocks under 8 bits, is laid out as if a block took one byte,
    // so strides never come out as 0 for a nonempty row.
    uint64_t block_bytes = d ? d->block_bits / 8 : 0;
    if (block_bytes == 0) block_bytes = 1;
    uint64_t w = t.width, h = t.height, depth = t.depth;
    uint64_t total = 0;
    for (uint32_t level = 0; level <= t.last_level; ++level) {
        // Partial blocks round up to whole ones: with blocks 4 texels wide and 8 bytes each, a
        // width of 10 gives 3 blocks and a 24-byte row.
        const uint64_t row = (w + bw - 1) / bw * block_bytes;
        const uint64_t rows = (h + bh - 1) / bh;
        // This test comes before the casts below, so the offset and strides it admits fit 32 bits.
        // The running total covers only earlier levels here; the test after the loop covers the
        // last one.
        if (rows * row > RASTELLO_MAX_RESOURCE_BYTES || total > RASTELLO_MAX_RESOURCE_BYTES) return false;
        r->level_offset[level] = static_cast<uint32_t>(total);
        r->row_stride[level] = static_cast<uint32_t>(row);
        r->image_stride[level] = static_cast<uint32_t>(row * rows);
        // Only the slices of a 3D texture shrink with the level. An array keeps its full layer
        // count at each level.
        const uint64_t images = t.target == PIPE_TARGET_3D ? depth : t.array_size;
        total += images * row * rows;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        depth = depth > 1 ? depth / 2 : 1;
    }
    if (total > RASTELLO_MAX_RESOURCE_BYTES) return false;
    if (!allocate) return true;
    if (total >= RASTELLO_PAGE_STORAGE_BYTES) {
        r->storage = static_cast<uint8_t *>(util_pages_alloc(total));
        r->page_storage = r->storage != nullptr;
        // Buffers take writes from stream output without a mapping: only images are known.
        r->zero_storage = r->page_storage && t.target != PIPE_TARGET_BUFFER;
    } else {
        // An empty resource still asks for one byte, so that a null pointer means failure and
        // nothing else.
        r->storage = static_cast<uint8_t *>(util_aligned_alloc(total ? total : 1, 64));
    }
    return r->storage != nullptr;
}

// The release must match the allocator that layout_storage chose, and page_storage records that
// choice. Clearing the pointer keeps the record from naming memory that is gone.
void free_storage(rastello_resource *r) {
    if (r->page_storage) util_pages_free(r->storage);
    else util_aligned_free(r->storage);
    r->storage = nullptr;
}

// The template is copied whole, so its reference count and driver are overwritten at once: the new
// record starts with one reference, held by the caller. Offsets, strides, pointers and flags start
// at zero.
rastello_resource *new_record(pipe_driver *driver, const pipe_resource *templ) {
    auto *r = static_cast<rastello_resource *>(util_zalloc(sizeof(rastello_resource)));
    if (!r) return nullptr;
    r->base = *templ;
    r->base.reference = 1;
    r->base.driver = driver;
    r->pot = is_pot(templ->width) && is_pot(templ->height) && is_pot(templ->depth);
    return r;
}

// The block geometry of a format for mapping offsets.
void block_of(pipe_format f, uint32_t *bw, uint32_t *bh, uint32_t *bytes) {
    const util_format_desc *d = util_format_get_desc(f);
    *bw = d ? d->block_width : 1;
    *bh = d ? d->block_height : 1;
    *bytes = d && d->block_bits >= 8 ? d->block_bits / 8 : 1;
}

}  // namespace

bool rastello_resource_fits(pipe_driver *driver, const pipe_resource *templ) {
    // The layout runs on a stack record without allocating, so the answer follows the same limits
    // that rastello_new_resource applies to ordinary storage.
    rastello_resource scratch{};
    scratch.base = *templ;
    scratch.base.driver = driver;
    return layout_storage(&scratch, false);
}

pipe_resource *rastello_new_resource(pipe_driver *driver, const pipe_resource *templ) {
    rastello_resource *r = new_record(driver, templ);
    if (!r) return nullptr;
    bool ok;
    // Window-system resources live in a display target, whose maker chooses the row stride. Only
    // the entries of level 0 are filled, the offsets stay 0 and storage stays null.
    if (templ->bind & PIPE_BIND_WINDOW_SYSTEM_MASK) {
        display_target_ops *ops = rastello_driver_of(driver)->targets;
        ok = templ->last_level < RASTELLO_MAX_LEVELS && ops && ops->create_target;
        if (ok) {
            r->target = ops->create_target(ops, templ->bind, templ->format, templ->width, templ->height, 64,
                                           &r->row_stride[0]);
            ok = r->target != nullptr;
            r->image_stride[0] = r->row_stride[0] * templ->height;
        }
    } else {
        ok = layout_storage(r, true);
    }
    if (!ok) {
        free_storage(r);
        free(r);
        return nullptr;
    }
    return &r->base;
}

pipe_resource *rastello_wrap_display_target(pipe_driver *driver, const pipe_resource *templ, void *handle) {
    display_target_ops *ops = rastello_driver_of(driver)->targets;
    // The hook and the level count are checked before the record is made, so these refusals have
    // nothing to undo.
    if (!ops || !ops->target_from_handle || templ->last_level >= RASTELLO_MAX_LEVELS) return nullptr;
    rastello_resource *r = new_record(driver, templ);
    if (!r) return nullptr;
    r->target = ops->target_from_handle(ops, templ, handle, &r->row_stride[0]);
    if (!r->target) {
        free(r);
        return nullptr;
    }
    r->image_stride[0] = r->row_stride[0] * templ->height;
    return &r->base;
}

bool rastello_export_display_target(pipe_driver *driver, pipe_resource *resource, void **handle) {
    rastello_resource *r = rastello_resource_of(resource);
    display_target_ops *ops = rastello_driver_of(driver)->targets;
    // Only a resource backed by a display target has a handle to give; ordinary and caller memory
    // return false.
    if (!r->target || !ops || !ops->target_get_handle) return false;
    return ops->target_get_handle(ops, r->target, handle);
}

void rastello_free_resource(pipe_driver *driver, pipe_resource *resource) {
    rastello_resource *r = rastello_resource_of(resource);
    // The record has one of three kinds of backing: a display target goes back to its ops, own
    // storage to its allocator, and caller memory is left alone. The record itself is freed in
    // each case.
    if (r->target) {
        display_target_ops *ops = rastello_driver_of(driver)->targets;
        if (ops && ops->destroy_target) ops->destroy_target(ops, r->target);
    } else if (!r->user_memory) {
        free_storage(r);
    }
    free(r);
}

// The bytes are not copied, so the caller's memory must stay valid as long as the resource is
// used. The one-byte format makes the width equal the size in bytes, and the extents of 1 satisfy
// the range checks of rastello_map_resource.
pipe_resource *rastello_new_user_constant_buffer(pipe_driver *driver, const void *data, uint32_t size) {
    auto *r = static_cast<rastello_resource *>(util_zalloc(sizeof(rastello_resource)));
    if (!r) return nullptr;
    r->base.reference = 1;
    r->base.driver = driver;
    r->base.target = PIPE_TARGET_BUFFER;
    r->base.format = PIPE_FORMAT_R8_UNORM;
    r->base.width = size;
    r->base.height = r->base.depth = r->base.array_size = 1;
    r->base.usage = PIPE_USAGE_IMMUTABLE;
    r->base.bind = PIPE_BIND_CONSTANT_BUFFER;
    r->user_memory = 1;
    r->storage = static_cast<uint8_t *>(const_cast<void *>(data));
    r->row_stride[0] = r->image_stride[0] = size;
    return &r->base;
}

pipe_surface *rastello_new_surface(pipe_context *ctx, pipe_resource *resource, const pipe_surface *templ) {
    auto *s = static_cast<pipe_surface *>(util_zalloc(sizeof(pipe_surface)));
    if (!s) return nullptr;
    s->reference = 1;
    // The surface keeps its texture alive with its own reference, which rastello_free_surface
    // drops.
    pipe_resource_set_ref(&s->texture, resource);
    s->context = ctx;
    s->format = templ->format;
    if (resource->target == PIPE_TARGET_BUFFER) {
        // Both ends of the element range are inclusive: first 4 and last 11 give a width of 8.
        s->width = templ->u.buf.last_element - templ->u.buf.first_element + 1;
        s->height = resource->height;
        s->u.buf = templ->u.buf;
    } else {
        // A shift by 32 or more is undefined for a 32-bit extent, hence the cap at 31. An extent
        // shifted to 0 counts as 1, so a width of 5 at level 3 gives 1.
        const uint32_t level = templ->u.tex.level < 32 ? templ->u.tex.level : 31;
        s->width = resource->width >> level ? resource->width >> level : 1;
        s->height = resource->height >> level ? resource->height >> level : 1;
        s->u.tex = templ->u.tex;
    }
    return s;
}

void rastello_free_surface(pipe_context *, pipe_surface *surface) {
    pipe_resource_set_ref(&surface->texture, nullptr);
    free(surface);
}

void *rastello_map_resource(pipe_context *pctx, pipe_resource *resource, uint32_t level, uint32_t usage,
                            const pipe_region *box, pipe_mapping **out) {
    rastello_context *ctx = rastello_context_of(pctx);
    rastello_resource *r = rastello_resource_of(resource);
    // A region outside the level is refused rather than mapped past the storage.
    if (level > r->base.last_level || level >= RASTELLO_MAX_LEVELS || box->x < 0 || box->y < 0 || box->z < 0 ||
        box->width < 0 || box->height < 0 || box->depth < 0)
        return nullptr;
    {
        const uint64_t lw = r->base.target == PIPE_TARGET_BUFFER ? r->base.width
                                                                  : (r->base.width >> level ? r->base.width >> level : 1);
        const uint64_t lh = r->base.height >> level ? r->base.height >> level : 1;
        const uint64_t ld = r->base.target == PIPE_TARGET_3D ? (r->base.depth >> level ? r->base.depth >> level : 1)
                                                             : r->base.array_size;
        // The sums are taken in 64 bits so that a large origin plus a large size cannot wrap back
        // into range. With 8 texels in the level, x 4 and width 4 pass, while width 5 is refused.
        if (uint64_t(box->x) + uint64_t(box->width) > lw || uint64_t(box->y) + uint64_t(box->height) > lh ||
            uint64_t(box->z) + uint64_t(box->depth) > (ld ? ld : 1))
            return nullptr;
    }
    // Once a writable pointer is handed out the contents are unknown, so the mark goes before that
    // and no later step here restores it.
    if (usage & PIPE_MAP_WRITE) r->zero_storage = 0;
    // An unsynchronized map skips this flush but not the settling below. A flush that reports
    // false ends the call before a record is taken or a reference added.
    if (!(usage & PIPE_MAP_UNSYNCHRONIZED) &&
        !rastello_flush_resource(ctx, resource, !(usage & PIPE_MAP_WRITE), (usage & PIPE_MAP_DONTBLOCK) != 0))
        return nullptr;
    rastello_resource_settle(resource);  // tiles a depth cache kept go to the storage first
    rastello_mapping *m = nullptr;
    // Records released by rastello_unmap_resource are reused first, and reset so that they start
    // out like a freshly zeroed one.
    if (ctx->num_spare_mappings != 0) {
        m = ctx->spare_mappings[--ctx->num_spare_mappings];
        *m = rastello_mapping{};
    } else {
        m = static_cast<rastello_mapping *>(util_zalloc(sizeof(rastello_mapping)));
        if (!m) return nullptr;
    }
    // The mapping's reference keeps the resource alive until the unmap, even if the caller drops
    // its own.
    pipe_resource_set_ref(&m->base.resource, resource);
    m->base.level = level;
    m->base.usage = usage;
    m->base.box = *box;
    m->base.stride = r->row_stride[level];
    m->base.layer_stride = r->image_stride[level];
    uint32_t bw, bh, bytes;
    block_of(r->base.format, &bw, &bh, &bytes);
    // The origin is counted in whole blocks. With 4x4 blocks of 8 bytes and a row stride of 24, x
    // 8 and y 4 give 1 * 24 + 2 * 8 = 40 bytes past the start of the image.
    const uint64_t offset = uint64_t(r->level_offset[level]) + uint64_t(box->z) * r->image_stride[level] +
                            uint64_t(box->y / bh) * r->row_stride[level] + uint64_t(box->x / bw) * bytes;
    m->offset = static_cast<uint32_t>(offset);
    uint8_t *base = r->storage;
    if (r->target) {
        display_target_ops *ops = rastello_driver_of(r->base.driver)->targets;
        base = static_cast<uint8_t *>(ops->map_target(ops, r->target, usage));
    }
    // The reference taken above has to be dropped here, as the caller gets no mapping to unmap.
    if (!base) {
        pipe_resource_set_ref(&m->base.resource, nullptr);
        free(m);
        return nullptr;
    }
    *out = &m->base;
    return base + offset;
}

void rastello_unmap_resource(pipe_context *pctx, pipe_mapping *mapping) {
    auto *m = reinterpret_cast<rastello_mapping *>(mapping);
    rastello_resource *r = rastello_resource_of(m->base.resource);
    if (r->target) {
        display_target_ops *ops = rastello_driver_of(r->base.driver)->targets;
        ops->unmap_target(ops, r->target);
    }
    // The counter moves when the writes are finished, not when the map begins, and read mappings
    // leave it alone.
    if (m->base.usage & PIPE_MAP_WRITE) ++r->modified;
    // This may drop the last reference, so r must not be used after it.
    pipe_resource_set_ref(&m->base.resource, nullptr);
    // A null context is accepted; the record then goes to the heap, since there is no spare list
    // to take it.
    rastello_context *ctx = pctx != nullptr ? rastello_context_of(pctx) : nullptr;
    if (ctx != nullptr && ctx->num_spare_mappings < RASTELLO_SPARE_MAPPINGS)
        ctx->spare_mappings[ctx->num_spare_mappings++] = m;
    else
        free(m);
}
