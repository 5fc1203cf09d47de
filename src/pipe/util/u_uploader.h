// The upload manager: streams client data into slices of one mapped pipe buffer at a time.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

struct util_uploader {
    pipe_context *context;
    uint32_t default_size;  // smallest size of a new buffer
    uint32_t alignment;  // of every slice's offset and size; a power of two
    uint32_t bind;  // bind flags of the buffers it creates
    uint32_t map_flags;
    bool persistent;  // the driver keeps mappings persistent and coherent
    pipe_resource *buffer;  // referenced
    pipe_mapping *mapping;
    uint8_t *map;  // address of byte 0 of the buffer while mapped
    uint32_t offset;  // first byte not yet handed out
};

// Null when the record cannot be allocated.
util_uploader *util_uploader_new(pipe_context *context, uint32_t default_size, uint32_t alignment,
                                 uint32_t bind);
// Status 0, or -3 with *out_offset all ones, *resource null and *pointer null.
int util_uploader_alloc(util_uploader *up, uint32_t min_offset, uint32_t size,
                        uint32_t *out_offset, pipe_resource **resource, void **pointer);
int util_uploader_copy_data(util_uploader *up, uint32_t min_offset, uint32_t size,
                            const void *data, uint32_t *out_offset, pipe_resource **resource);
int util_uploader_copy_buffer(util_uploader *up, uint32_t min_offset, uint32_t src_offset,
                              uint32_t size, pipe_resource *src, uint32_t *out_offset,
                              pipe_resource **resource);
// Flushes the written range and unmaps (the buffer stays); nothing with persistent maps.
void util_uploader_unmap(util_uploader *up);
// Unmaps and releases the current buffer; the owner frees the record afterwards.
void util_uploader_drop_buffer(util_uploader *up);
// Drops the buffer and frees the record.
void util_uploader_free(util_uploader *up);
