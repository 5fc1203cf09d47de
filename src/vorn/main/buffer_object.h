// The core buffer-object record and its counted set-reference operation.
//
// Names and binding points are in buffer_binding.h, data, storage and mappings in
// buffer_data.h.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "os/os.h"

struct gl_context_record;

// Mapping slot 0 belongs to the GL map calls, slot 1 to mappings made by the implementation.
constexpr uint32_t VORN_MAP_USER = 0;
constexpr uint32_t VORN_MAP_INTERNAL = 1;

struct gl_buffer_map_slot {
    GLbitfield access;
    void *pointer;  // null while the slot is not mapped
    int64_t offset;
    int64_t length;
};

// Driver records begin with this record; the driver creates and frees them.
struct gl_buffer {
    CRITICAL_SECTION lock;  // guards ref_count
    int32_t ref_count;
    GLuint name;            // 0 for the null buffer object
    char *label;
    GLenum usage;
    GLbitfield storage_flags;
    int64_t size;
    void *data;
    uint8_t delete_pending;
    uint8_t written;
    uint8_t purgeable;
    uint8_t immutable;
    uint32_t usage_history;
    gl_buffer_map_slot mappings[2];
};

// Makes *slot refer to buffer (null allowed): drops the old reference, at its last one
// deleting the buffer through gl_driver_hooks.DeleteBuffer, then takes a new one.
void _vorn_buffer_object_set_ref(gl_context_record *ctx, gl_buffer **slot, gl_buffer *buffer);

// A real buffer: not null and with a name.
inline bool vorn_is_named_buffer(const gl_buffer *b) { return b != nullptr && b->name != 0; }
// The user mapping of a buffer is open.
inline bool vorn_buffer_is_mapped(const gl_buffer *b) { return b->mappings[VORN_MAP_USER].pointer != nullptr; }
