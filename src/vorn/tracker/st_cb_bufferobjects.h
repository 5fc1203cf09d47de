// Buffer objects in the tracker: each one with storage owns one pipe buffer resource; the
// hooks carry data, reads, clears, copies and range mappings to the pipe context.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/main/buffer_object.h"

struct gl_driver_hooks;
struct pipe_mapping;
struct pipe_resource;

struct st_tracker_buffer {
    gl_buffer base;               // first: the core's view
    pipe_resource *buffer;        // null while the size is 0
    pipe_mapping *mappings[2];    // one per mapping slot
};

inline st_tracker_buffer *st_tracker_buffer_of(gl_buffer *b) { return reinterpret_cast<st_tracker_buffer *>(b); }

// Pipe bind flags and usage class of a buffer for a GL target and usage.
uint32_t st_buffer_bind_flags(GLenum target);
uint32_t st_buffer_usage_class(GLenum target, GLenum usage, GLbitfield storage_flags, bool immutable);
// Pipe map flags for GL map access bits over (offset, length) of a buffer of the size.
uint32_t st_buffer_map_usage(GLbitfield access, int64_t offset, int64_t length, int64_t size);

void st_install_buffer_hooks(gl_driver_hooks *hooks);
