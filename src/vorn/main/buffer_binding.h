// Buffer names and binding points: the generic bindings, glBind/Gen/Create/Delete/IsBuffer.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_buffer;

constexpr uint32_t VORN_MAX_UNIFORM_BLOCK_BINDINGS = 90;
constexpr uint32_t VORN_MAX_SHADER_STORAGE_BINDINGS = 42;
constexpr uint32_t VORN_MAX_ATOMIC_COUNTER_BINDINGS = 90;

// One indexed binding: the buffer and its range.
struct gl_buffer_range_binding {
    gl_buffer *buffer;  // counted
    int64_t offset;
    int64_t size;
    bool automatic_size;
};

// The driver-dirty bits that binding changes raise, chosen by the driver (0: nothing raised).
struct gl_buffer_driver_flags {
    uint64_t texture_buffer;
    uint64_t uniform_buffer;
    uint64_t shader_storage_buffer;
    uint64_t atomic_buffer;
    uint64_t transform_feedback;
};

// The context's buffer bindings beside the vertex-array, pixel-store, texture and
// transform-feedback ones.
struct gl_buffer_bindings {
    gl_buffer *copy_read;       // counted
    gl_buffer *copy_write;
    gl_buffer *uniform;         // generic GL_UNIFORM_BUFFER
    gl_buffer *shader_storage;  // generic GL_SHADER_STORAGE_BUFFER
    gl_buffer *atomic_counter;  // generic GL_ATOMIC_COUNTER_BUFFER
    gl_buffer *pinned_memory;   // GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD
    gl_buffer_range_binding uniform_blocks[VORN_MAX_UNIFORM_BLOCK_BINDINGS];
    gl_buffer_range_binding shader_storage_blocks[VORN_MAX_SHADER_STORAGE_BINDINGS];
    gl_buffer_range_binding atomic_counters[VORN_MAX_ATOMIC_COUNTER_BINDINGS];
    gl_buffer_driver_flags driver_flags;
};

// A compatibility or core context, or ES 3.0 and later: the contexts of the wider target set.
bool _vorn_buffer_api_desktop_or_es3(const gl_context_record *ctx);

// The process-wide record stored under names reserved by glGenBuffers.
gl_buffer *_vorn_buffer_placeholder();

void _vorn_buffer_objects_init(gl_context_record *ctx);
void _vorn_buffer_objects_free(gl_context_record *ctx);
// Binding 0 to the array, element-array, pixel-pack and pixel-unpack targets (share switch).
void _vorn_unbind_all_buffer_targets(gl_context_record *ctx);

// The binding point of a target, or null when the context does not accept the target.
gl_buffer **_vorn_buffer_binding_for_target(gl_context_record *ctx, GLenum target);
// The body of glBindBuffer.
void _vorn_bind_buffer_target(gl_context_record *ctx, GLenum target, GLuint name);
// Turns a lookup result into a real record for a bind (creating it outside core profile).
bool _vorn_buffer_bind_ensure_object(gl_context_record *ctx, GLuint name, gl_buffer **buffer,
                                     const char *caller);
// Null for name 0, else the table entry (possibly the placeholder).
gl_buffer *_vorn_lookup_buffer(gl_context_record *ctx, GLuint name);
// A real record, or null after "%s(non-existent buffer object %u)".
gl_buffer *_vorn_buffer_object_lookup_checked(gl_context_record *ctx, GLuint name, const char *caller);
// Unmaps the user slot, then the internal slot.
void _vorn_buffer_object_unmap_all(gl_context_record *ctx, gl_buffer *buffer);

void GLAPIENTRY _vorn_BindBuffer(GLenum target, GLuint buffer);
void GLAPIENTRY _vorn_GenBuffers(GLsizei n, GLuint *buffers);
void GLAPIENTRY _vorn_CreateBuffers(GLsizei n, GLuint *buffers);
void GLAPIENTRY _vorn_DeleteBuffers(GLsizei n, const GLuint *buffers);
GLboolean GLAPIENTRY _vorn_IsBuffer(GLuint buffer);
