// rastello_resource: buffers and textures in one block of memory, in a display target or in
// caller memory; surfaces and mappings over them.
#pragma once
#include <stdint.h>

#include "pipe/p_context.h"
#include "pipe/p_state.h"

struct display_target;
struct rastello_tile_cache;

constexpr uint32_t RASTELLO_MAX_LEVELS = 15;
// No single image and no whole resource may exceed 1 GiB.
constexpr uint64_t RASTELLO_MAX_RESOURCE_BYTES = 0x40000000u;
// Storage of at least this many bytes comes in whole pages from the system: already zero,
// with no heap lock and no fill, its pages taken as they are first written.
constexpr uint64_t RASTELLO_PAGE_STORAGE_BYTES = 256 * 1024;

struct rastello_resource {
    pipe_resource base;
    uint32_t level_offset[RASTELLO_MAX_LEVELS];
    uint32_t row_stride[RASTELLO_MAX_LEVELS];
    uint32_t image_stride[RASTELLO_MAX_LEVELS];
    display_target *target;  // null for ordinary resources
    uint8_t *storage;  // null for display targets
    uint8_t pot;  // width, height and depth all powers of two
    uint8_t user_memory;  // storage belongs to the caller
    uint8_t page_storage;  // storage is whole pages of util_pages_alloc
    // Every byte of the storage is still 0 as the system supplied it: nothing has mapped the
    // resource for writing. A tile cache that binds it knows its pixels without reading them.
    uint8_t zero_storage;
    // Incremented by every unmap of a write mapping, by every flush of a combined
    // depth-stencil tile cache on the resource and by every other flush that wrote to it.
    uint32_t modified;
    // The depth-stencil tile cache that kept its tiles of the resource at a context flush
    // instead of writing them (rastello_tile_cache_keep), or null: whatever reads or writes
    // the storage has them written first (rastello_resource_settle).
    rastello_tile_cache *kept_by;
};

struct rastello_mapping {
    pipe_mapping base;
    uint32_t offset;  // byte offset of the box origin in the storage
};

inline rastello_resource *rastello_resource_of(pipe_resource *r) { return reinterpret_cast<rastello_resource *>(r); }
inline const rastello_resource *rastello_resource_of(const pipe_resource *r) {
    return reinterpret_cast<const rastello_resource *>(r);
}
// The storage pointer of a resource; null for a null resource or a display target.
inline uint8_t *rastello_resource_data(pipe_resource *r) { return r ? rastello_resource_of(r)->storage : nullptr; }
// Byte offset of layer z of level l.
inline uint32_t rastello_image_offset(const rastello_resource *r, uint32_t level, uint32_t z) {
    return r->level_offset[level] + z * r->image_stride[level];
}

// The driver hooks (slots 13-15, 17, 18) and the caller-memory constant buffer.
bool rastello_resource_fits(pipe_driver *driver, const pipe_resource *templ);
pipe_resource *rastello_new_resource(pipe_driver *driver, const pipe_resource *templ);
pipe_resource *rastello_wrap_display_target(pipe_driver *driver, const pipe_resource *templ, void *handle);
bool rastello_export_display_target(pipe_driver *driver, pipe_resource *resource, void **handle);
void rastello_free_resource(pipe_driver *driver, pipe_resource *resource);
pipe_resource *rastello_new_user_constant_buffer(pipe_driver *driver, const void *data, uint32_t size);

// The context hooks (slots 66, 67, 70, 72).
pipe_surface *rastello_new_surface(pipe_context *ctx, pipe_resource *resource, const pipe_surface *templ);
void rastello_free_surface(pipe_context *ctx, pipe_surface *surface);
void *rastello_map_resource(pipe_context *ctx, pipe_resource *resource, uint32_t level, uint32_t usage,
                            const pipe_region *box, pipe_mapping **mapping);
void rastello_unmap_resource(pipe_context *ctx, pipe_mapping *mapping);
