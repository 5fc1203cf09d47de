// Buffer-range mapping primitives and the empty explicit-flush hook.
#include "pipe/util/u_transfer.h"

#include <string.h>

#include "pipe/p_context.h"
#include "pipe/util/u_pitched.h"

void *util_map_buffer_range(pipe_context *context, pipe_resource *buffer, uint32_t offset,
                            uint32_t length, uint32_t usage, pipe_mapping **mapping) {
    // The byte range becomes a box one row high and one layer deep, with offset and length
    // narrowed to int32_t, so both have to stay below 2^31 to keep their value.
    pipe_region box{static_cast<int32_t>(offset), 0, 0, static_cast<int32_t>(length), 1, 1};
    return context->map_resource(context, buffer, 0, usage, &box, mapping);
}

// With a mapping that starts at buffer byte 256, flushing offset 300 passes a box with x 44. An
// offset below the mapping's start would give a negative x.
void util_flush_mapped_buffer_range(pipe_context *context, pipe_mapping *mapping, uint32_t offset,
                                    uint32_t length) {
    // Offsets are buffer bytes; the hook wants them relative to the mapping's start.
    pipe_region box{static_cast<int32_t>(offset) - mapping->box.x, 0, 0,
                    static_cast<int32_t>(length), 1, 1};
    context->flush_mapped_range(context, mapping, &box);
}

void util_default_flush_mapped_range(pipe_context *context, pipe_mapping *mapping,
                                     const pipe_region *box) {}

void util_default_write_resource(pipe_context *context, pipe_resource *resource, uint32_t level,
                                 uint32_t usage, const pipe_region *box, const void *data,
                                 uint32_t stride, uint32_t layer_stride) {
    usage |= PIPE_MAP_WRITE;
    // Only a box spanning the full width of a buffer lets the old contents go entirely; textures
    // and partial writes discard just the box, so bytes outside it survive.
    bool whole = resource->target == PIPE_TARGET_BUFFER && box->x == 0 &&
                 static_cast<uint32_t>(box->width) == resource->width;
    usage |= whole ? PIPE_MAP_DISCARD_WHOLE_RESOURCE : PIPE_MAP_DISCARD_RANGE;
    pipe_mapping *mapping = nullptr;
    uint8_t *dst = static_cast<uint8_t *>(
        context->map_resource(context, resource, level, usage, box, &mapping));
    // The hook returns no status: when the map fails, the write is dropped.
    if (dst == nullptr) return;
    if (resource->target == PIPE_TARGET_BUFFER) {
        if (box->width > 0) memcpy(dst, data, static_cast<size_t>(box->width));
    } else {
        // The mapping's row and layer strides need not match those of the caller's data, so each
        // side is stepped with its own.
        util_copy_box_layers(dst, resource->format, mapping->stride, mapping->layer_stride,
                             static_cast<uint32_t>(box->width), static_cast<uint32_t>(box->height),
                             static_cast<uint32_t>(box->depth),
                             static_cast<const uint8_t *>(data), stride, layer_stride);
    }
    context->unmap_resource(context, mapping);
}
