// Upload manager: aligned slices handed out one after another from a mapped stream buffer.
#include "pipe/util/u_uploader.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_transfer.h"

namespace {

constexpr int kOutOfMemory = -3;

// x aligned up to a power of two, in 64 bits so that it cannot wrap.
uint64_t align_up(uint64_t x, uint32_t alignment) {
    // An alignment of 0 counts as 1 and changes nothing. With alignment 16, 20 becomes (20 + 15) &
    // ~15 = 32; the mask works only for powers of two.
    uint64_t a = alignment == 0 ? 1 : alignment;
    return (x + a - 1) & ~(a - 1);
}

// Ends the mapping, if there is one, and clears the pointers so that util_uploader_alloc sees it
// must map again. The buffer and offset stay.
void unmap_current(util_uploader *up, bool flush) {
    if (up->mapping == nullptr) return;
    // Only bytes handed out since this mapping began are flushed: one that starts at byte 256 with
    // offset at 1024 flushes 768 bytes, and one without new slices flushes none.
    if (flush && static_cast<int32_t>(up->offset) > up->mapping->box.x)
        util_flush_mapped_buffer_range(up->context, up->mapping,
                                       static_cast<uint32_t>(up->mapping->box.x),
                                       up->offset - static_cast<uint32_t>(up->mapping->box.x));
    up->context->unmap_resource(up->context, up->mapping);
    up->mapping = nullptr;
    up->map = nullptr;
}

// Drops the old buffer first, so after a failure the uploader has none and the next allocation
// tries afresh. Slices already handed out live on through the references their receivers hold.
int util_uploader_replace_buffer(util_uploader *up, uint64_t request) {
    util_uploader_drop_buffer(up);
    // Sizes are rounded up to 4096: a request of 5000 with default_size 4096 gives 8192. A result
    // beyond 32 bits is refused before it is narrowed for the template.
    uint64_t size = align_up(request > up->default_size ? request : up->default_size, 4096);
    if (size > 0xFFFFFFFFu) return kOutOfMemory;
    pipe_resource templ{};
    templ.target = PIPE_TARGET_BUFFER;
    templ.format = PIPE_FORMAT_R8_UNORM;
    templ.width = static_cast<uint32_t>(size);
    templ.height = 1;
    templ.depth = 1;
    templ.array_size = 1;
    templ.usage = PIPE_USAGE_STREAM;
    templ.bind = up->bind;
    templ.flags = up->persistent
                      ? PIPE_RESOURCE_FLAG_MAP_PERSISTENT | PIPE_RESOURCE_FLAG_MAP_COHERENT
                      : 0;
    pipe_driver *driver = up->context->driver;
    up->buffer = driver->new_resource(driver, &templ);
    if (up->buffer == nullptr) return kOutOfMemory;
    void *p = util_map_buffer_range(up->context, up->buffer, 0, templ.width, up->map_flags,
                                    &up->mapping);
    if (p == nullptr) {
        up->mapping = nullptr;
        pipe_resource_set_ref(&up->buffer, nullptr);
        return kOutOfMemory;
    }
    up->map = static_cast<uint8_t *>(p);
    up->offset = 0;
    return 0;
}

}  // namespace

util_uploader *util_uploader_new(pipe_context *context, uint32_t default_size, uint32_t alignment,
                                 uint32_t bind) {
    auto *up = static_cast<util_uploader *>(calloc(1, sizeof(util_uploader)));
    if (up == nullptr) return nullptr;
    up->context = context;
    up->default_size = default_size;
    up->alignment = alignment;
    up->bind = bind;
    pipe_driver *driver = context->driver;
    up->persistent = driver->query_cap(driver, PIPE_CAP_PERSISTENT_COHERENT_MAPS) != 0;
    // Without persistent maps, unsynchronized writing works because offset only moves forward
    // within a buffer, so no byte is handed out twice; the explicit flag leaves flushing to
    // unmap_current.
    up->map_flags = up->persistent
                        ? PIPE_MAP_WRITE | PIPE_MAP_PERSISTENT | PIPE_MAP_COHERENT
                        : PIPE_MAP_WRITE | PIPE_MAP_UNSYNCHRONIZED | PIPE_MAP_FLUSH_EXPLICIT;
    return up;
}

int util_uploader_alloc(util_uploader *up, uint32_t min_offset, uint32_t size,
                        uint32_t *out_offset, pipe_resource **resource, void **pointer) {
    // Both values are rounded, so offset stays aligned for the next slice: with alignment 4, a
    // 10-byte slice at 64 takes 12 bytes and leaves offset at 76.
    uint64_t alloc_size = align_up(size, up->alignment);
    uint64_t alloc_offset = align_up(min_offset, up->alignment);
    // A failing call always leaves the outputs so.
    *out_offset = 0xFFFFFFFFu;
    pipe_resource_set_ref(resource, nullptr);
    *pointer = nullptr;

    // The slice starts at the later of the first free byte and min_offset. Callers use min_offset
    // to subtract up to that much from the returned offset without going below zero.
    uint64_t start = up->offset > alloc_offset ? up->offset : alloc_offset;
    if (up->buffer == nullptr || start + alloc_size > up->buffer->width) {
        // The request includes alloc_offset because the slice must start at or after it in the new
        // buffer too; offset is 0 there, so start is computed anew.
        int status = util_uploader_replace_buffer(up, alloc_offset + alloc_size);
        if (status != 0) return status;
        start = up->offset > alloc_offset ? up->offset : alloc_offset;
    }
    if (up->mapping == nullptr) {
        // Mapped again after an unmap: only the rest of the buffer.
        void *p = util_map_buffer_range(up->context, up->buffer, static_cast<uint32_t>(start),
                                        up->buffer->width - static_cast<uint32_t>(start),
                                        up->map_flags, &up->mapping);
        if (p == nullptr) {
            up->mapping = nullptr;
            up->map = nullptr;
            return kOutOfMemory;
        }
        // Moving back by start keeps map the address of byte 0, so map + start holds for full and
        // partial mappings alike.
        up->map = static_cast<uint8_t *>(p) - start;
    }
    *pointer = up->map + start;
    // The caller gets a reference of its own, which outlasts the uploader's when the buffer is
    // replaced.
    pipe_resource_set_ref(resource, up->buffer);
    *out_offset = static_cast<uint32_t>(start);
    up->offset = static_cast<uint32_t>(start + alloc_size);
    return 0;
}

int util_uploader_copy_data(util_uploader *up, uint32_t min_offset, uint32_t size,
                            const void *data, uint32_t *out_offset, pipe_resource **resource) {
    void *p;
    int status = util_uploader_alloc(up, min_offset, size, out_offset, resource, &p);
    if (status == 0 && size > 0) memcpy(p, data, size);
    return status;
}

int util_uploader_copy_buffer(util_uploader *up, uint32_t min_offset, uint32_t src_offset,
                              uint32_t size, pipe_resource *src, uint32_t *out_offset,
                              pipe_resource **resource) {
    pipe_mapping *src_mapping = nullptr;
    const void *from =
        util_map_buffer_range(up->context, src, src_offset, size, PIPE_MAP_READ, &src_mapping);
    if (from == nullptr) return kOutOfMemory;
    void *to;
    int status = util_uploader_alloc(up, min_offset, size, out_offset, resource, &to);
    if (status == 0 && size > 0) memcpy(to, from, size);
    up->context->unmap_resource(up->context, src_mapping);
    return status;
}

void util_uploader_unmap(util_uploader *up) {
    // Persistent coherent mappings may stay in place while the GPU reads, so draws need no unmap.
    if (up->persistent) return;
    unmap_current(up, true);
}

void util_uploader_drop_buffer(util_uploader *up) {
    unmap_current(up, !up->persistent);
    pipe_resource_set_ref(&up->buffer, nullptr);
}

void util_uploader_free(util_uploader *up) {
    if (up == nullptr) return;
    util_uploader_drop_buffer(up);
    free(up);
}
