// Buffer-range mapping primitives and the default transfer hooks a driver may install.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

// Maps bytes [offset, offset + length) of level 0; null on failure.
void *util_map_buffer_range(pipe_context *context, pipe_resource *buffer, uint32_t offset,
                            uint32_t length, uint32_t usage, pipe_mapping **mapping);
// Flushes bytes [offset, offset + length) given in buffer bytes.
void util_flush_mapped_buffer_range(pipe_context *context, pipe_mapping *mapping, uint32_t offset,
                                    uint32_t length);

// The write_resource hook: map the region, copy the data in, unmap.
void util_default_write_resource(pipe_context *context, pipe_resource *resource, uint32_t level,
                                 uint32_t usage, const pipe_region *box, const void *data,
                                 uint32_t stride, uint32_t layer_stride);
// The flush_mapped_range hook: mapped memory is the resource's memory, nothing to do.
void util_default_flush_mapped_range(pipe_context *context, pipe_mapping *mapping,
                                     const pipe_region *box);

// The names under which the driver's hook tables know these two.
inline void util_write_resource(pipe_context *context, pipe_resource *resource, uint32_t level,
                                uint32_t usage, const pipe_region *box, const void *data,
                                uint32_t stride, uint32_t layer_stride) {
    util_default_write_resource(context, resource, level, usage, box, data, stride, layer_stride);
}
inline void util_flush_mapped_range(pipe_context *context, pipe_mapping *mapping,
                                    const pipe_region *box) {
    util_default_flush_mapped_range(context, mapping, box);
}
