// Buffer-object hooks: creation, storage, sub-data writes and reads, clears, copies and range
// mappings of pipe buffer resources.
#include "vorn/tracker/st_cb_bufferobjects.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/context.h"
#include "vorn/tracker/st_context.h"
#include "vorn/vbo/array_object.h"

namespace {

// Carries GL buffer-object operations to pipe buffer resources. st_install_buffer_hooks puts the
// functions into the driver hook table; st_BufferData then gives an object its resource, and the
// write, read, clear, copy and map hooks work on whatever resource it left, doing nothing when
// there is none. Byte ranges travel as one-row pipe_region boxes made by buffer_box. A mapping is
// recorded twice under one index, in the core's slot and in the tracker's pipe mapping, and map
// and unmap change both together. The flag functions at the end turn GL targets, usages and access
// bits into pipe values.
constexpr GLenum kExternalVirtualMemory = 0x9160;  // GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD

pipe_context *pipe_of(gl_context_record *ctx) { return ctx->st_context->pipe; }

// A buffer is a single row of bytes, so x is the byte offset, width the byte count, and height and
// depth are 1. Both values are narrowed to 32 bits; that holds for ranges inside the storage
// because st_BufferData refuses sizes above INT32_MAX.
pipe_region buffer_box(int64_t offset, int64_t size) {
    return pipe_region{static_cast<int32_t>(offset), 0, 0, static_cast<int32_t>(size), 1, 1};
}

void st_buffer_write(pipe_context *pipe, pipe_resource *buffer, int64_t offset, int64_t size, const void *data) {
    // A write of the full width lets the driver drop all old contents: 256 bytes at offset 0 of a
    // 256-byte buffer. With 64 bytes at offset 0 the other 192 must survive, so only the range is
    // discarded.
    const uint32_t usage = offset == 0 && size == buffer->width ? PIPE_MAP_WRITE | PIPE_MAP_DISCARD_WHOLE_RESOURCE
                                                                 : PIPE_MAP_WRITE | PIPE_MAP_DISCARD_RANGE;
    const pipe_region box = buffer_box(offset, size);
    pipe->write_resource(pipe, buffer, 0, usage, &box, data, 0, 0);
}

void *st_buffer_map(pipe_context *pipe, pipe_resource *buffer, int64_t offset, int64_t length, uint32_t usage,
                    pipe_mapping **mapping) {
    const pipe_region box = buffer_box(offset, length);
    return pipe->map_resource(pipe, buffer, 0, usage, &box, mapping);
}

gl_buffer *st_NewBufferObject(gl_context_record *, GLuint name) {
    // Zeroed memory matters: the resource, both mappings and the label start as null, and
    // st_DeleteBuffer and st_BufferData test or release them without further setup.
    auto *b = static_cast<st_tracker_buffer *>(calloc(1, sizeof(st_tracker_buffer)));
    if (b == nullptr) return nullptr;
    InitializeCriticalSection(&b->base.lock);
    b->base.ref_count = 1;
    b->base.name = name;
    b->base.usage = GL_STATIC_DRAW;
    return &b->base;
}

GLboolean st_UnmapBuffer(gl_context_record *ctx, gl_buffer *obj, uint32_t index) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    if (b->mappings[index] != nullptr) pipe_of(ctx)->unmap_resource(pipe_of(ctx), b->mappings[index]);
    b->mappings[index] = nullptr;
    obj->mappings[index] = gl_buffer_map_slot{};
    return GL_TRUE;
}

void st_DeleteBuffer(gl_context_record *ctx, gl_buffer *obj) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    // Mappings go before the resource they belong to, since unmapping needs the pipe mapping still
    // valid.
    for (uint32_t i = 0; i < 2; ++i)
        if (obj->mappings[i].pointer != nullptr || b->mappings[i] != nullptr) st_UnmapBuffer(ctx, obj, i);
    pipe_resource_set_ref(&b->buffer, nullptr);
    DeleteCriticalSection(&obj->lock);
    free(obj->label);
    // Frees obj too, because the core's object is the first member of this allocation; the lock
    // and label must be dealt with before this.
    free(b);
}

GLboolean st_BufferData(gl_context_record *ctx, GLenum target, GLsizeiptr size, const void *data, GLenum usage,
                        GLbitfield storage_flags, gl_buffer *obj) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    pipe_context *pipe = pipe_of(ctx);
    // The same storage again with new data: rewrite the existing resource.
    if (target != kExternalVirtualMemory && size != 0 && data != nullptr && b->buffer != nullptr &&
        obj->size == size && obj->usage == usage && obj->storage_flags == storage_flags) {
        const pipe_region box = buffer_box(0, size);
        // The resource stays the same object, so whatever is bound to it remains valid and this
        // path sets no dirty bits.
        pipe->write_resource(pipe, b->buffer, 0, PIPE_MAP_DISCARD_WHOLE_RESOURCE, &box, data, 0, 0);
        return GL_TRUE;
    }
    obj->size = size;
    obj->usage = usage;
    obj->storage_flags = storage_flags;
    // The old reference is dropped before the new storage is requested, so a failed allocation
    // leaves the object without storage, not with its former contents.
    pipe_resource_set_ref(&b->buffer, nullptr);
    if (size != 0) {
        pipe_resource templ{};
        templ.target = PIPE_TARGET_BUFFER;
        templ.format = PIPE_FORMAT_R8_UNORM;
        // The pipe measures buffers in 32 bits.
        templ.width = size > 0 && size <= INT32_MAX ? static_cast<uint32_t>(size) : 0;
        templ.height = templ.depth = templ.array_size = 1;
        templ.bind = st_buffer_bind_flags(target);
        templ.usage = static_cast<pipe_usage>(st_buffer_usage_class(target, usage, storage_flags, obj->immutable));
        if (storage_flags & GL_MAP_PERSISTENT_BIT) templ.flags |= 1;
        if (storage_flags & GL_MAP_COHERENT_BIT) templ.flags |= 2;
        pipe_driver *driver = pipe->driver;
        // Width 0 marks a size the pipe cannot express, negative or above INT32_MAX; no driver
        // call is made and the null check below reports failure.
        if (templ.width != 0) {
            if (target == kExternalVirtualMemory)
                b->buffer = driver->wrap_user_memory != nullptr
                                ? driver->wrap_user_memory(driver, &templ, const_cast<void *>(data))
                                : nullptr;
            else {
                b->buffer = driver->new_resource(driver, &templ);
                if (b->buffer != nullptr && data != nullptr) st_buffer_write(pipe, b->buffer, 0, size, data);
            }
        }
        if (b->buffer == nullptr) {
            obj->size = 0;
            return GL_FALSE;
        }
    }
    // Vertex-array and uniform-buffer state may still refer to the replaced resource, so both are
    // marked for another pass.
    ctx->st_context->dirty |= ST_NEW_VERTEX_ARRAYS | ST_NEW_UNIFORM_BUFFER;
    return GL_TRUE;
}

void st_BufferSubData(gl_context_record *ctx, GLintptr offset, GLsizeiptr size, const void *data, gl_buffer *obj) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    // The range itself is not checked here; offset and size must already lie within the storage.
    if (size == 0 || data == nullptr || b->buffer == nullptr) return;
    st_buffer_write(pipe_of(ctx), b->buffer, offset, size, data);
}

void st_GetBufferSubData(gl_context_record *ctx, GLintptr offset, GLsizeiptr size, void *data, gl_buffer *obj) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    if (size == 0 || b->buffer == nullptr) return;
    pipe_context *pipe = pipe_of(ctx);
    pipe_mapping *mapping = nullptr;
    const void *src = st_buffer_map(pipe, b->buffer, offset, size, PIPE_MAP_READ, &mapping);
    if (src == nullptr) return;
    memcpy(data, src, static_cast<size_t>(size));
    pipe->unmap_resource(pipe, mapping);
}

void st_ClearBufferSubData(gl_context_record *ctx, GLintptr offset, GLsizeiptr size, const void *value,
                           GLsizeiptr value_size, gl_buffer *obj) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    if (size == 0 || b->buffer == nullptr || value_size <= 0 || value_size > 16) return;
    pipe_context *pipe = pipe_of(ctx);
    if (pipe->clear_buffer == nullptr) {
        _vorn_buffer_clear_subdata_default(ctx, offset, size, value, value_size, obj);
        return;
    }
    static const uint8_t zeros[16] = {};
    pipe->clear_buffer(pipe, b->buffer, static_cast<uint32_t>(offset), static_cast<uint32_t>(size),
                       value != nullptr ? value : zeros, static_cast<uint32_t>(value_size));
}

void st_CopyBufferSubData(gl_context_record *ctx, gl_buffer *src, gl_buffer *dst, GLintptr read_offset,
                          GLintptr write_offset, GLsizeiptr size) {
    if (size == 0) return;
    pipe_resource *from = st_tracker_buffer_of(src)->buffer, *to = st_tracker_buffer_of(dst)->buffer;
    if (from == nullptr || to == nullptr) return;
    // The box describes the source only; the destination is a bare x offset. Copying 32 bytes from
    // 64 to 256 gives box x 64, width 32 and destination x 256.
    const pipe_region box = buffer_box(read_offset, size);
    pipe_context *pipe = pipe_of(ctx);
    pipe->copy_resource_region(pipe, to, 0, static_cast<uint32_t>(write_offset), 0, 0, from, 0, &box);
}

void *st_MapBufferRange(gl_context_record *ctx, GLintptr offset, GLsizeiptr length, GLbitfield access,
                        gl_buffer *obj, uint32_t index) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    gl_buffer_map_slot &slot = obj->mappings[index];
    void *pointer = nullptr;
    if (b->buffer != nullptr)
        pointer = st_buffer_map(pipe_of(ctx), b->buffer, offset, length, st_buffer_map_usage(access, offset, length, obj->size),
                                &b->mappings[index]);
    // A failed map clears both records, so a later unmap or delete finds nothing to release in
    // this slot.
    if (pointer == nullptr) {
        slot.pointer = nullptr;
        b->mappings[index] = nullptr;
        return nullptr;
    }
    slot.pointer = pointer;
    slot.offset = offset;
    slot.length = length;
    slot.access = access;
    return pointer;
}

void st_FlushMappedBufferRange(gl_context_record *ctx, GLintptr offset, GLsizeiptr length, gl_buffer *obj,
                               uint32_t index) {
    st_tracker_buffer *b = st_tracker_buffer_of(obj);
    pipe_mapping *mapping = b->mappings[index];
    if (length == 0 || mapping == nullptr) return;
    // The region is relative to the start of the mapping.
    const pipe_region box = buffer_box(obj->mappings[index].offset + offset - mapping->box.x, length);
    pipe_of(ctx)->flush_mapped_range(pipe_of(ctx), mapping, &box);
}

}  // namespace

uint32_t st_buffer_bind_flags(GLenum target) {
    switch (target) {
    case GL_ARRAY_BUFFER: return PIPE_BIND_VERTEX_BUFFER;
    case GL_ELEMENT_ARRAY_BUFFER: return PIPE_BIND_INDEX_BUFFER;
    case GL_PIXEL_PACK_BUFFER:
    case GL_PIXEL_UNPACK_BUFFER: return PIPE_BIND_RENDER_TARGET | PIPE_BIND_SAMPLER_VIEW;
    case GL_UNIFORM_BUFFER: return PIPE_BIND_CONSTANT_BUFFER;
    case GL_TEXTURE_BUFFER: return PIPE_BIND_SAMPLER_VIEW;
    case GL_TRANSFORM_FEEDBACK_BUFFER: return PIPE_BIND_STREAM_OUTPUT;
    case GL_DRAW_INDIRECT_BUFFER: return PIPE_BIND_COMMAND_ARGS;
    default: return 0;
    }
}

// Immutable storage is classed by its storage flags alone; usage counts only for mutable buffers.
// GL_STATIC_DRAW, for instance, reaches the default case.
uint32_t st_buffer_usage_class(GLenum target, GLenum usage, GLbitfield storage_flags, bool immutable) {
    if (immutable) return storage_flags & GL_CLIENT_STORAGE_BIT ? PIPE_USAGE_STAGING : PIPE_USAGE_DEFAULT;
    switch (usage) {
    case GL_STREAM_DRAW:
    case GL_STREAM_COPY: return target == GL_PIXEL_UNPACK_BUFFER ? PIPE_USAGE_STAGING : PIPE_USAGE_STREAM;
    case GL_STREAM_READ:
    case GL_STATIC_READ:
    case GL_DYNAMIC_READ: return PIPE_USAGE_STAGING;
    case GL_DYNAMIC_DRAW:
    case GL_DYNAMIC_COPY: return PIPE_USAGE_DYNAMIC;
    default: return PIPE_USAGE_DEFAULT;
    }
}

uint32_t st_buffer_map_usage(GLbitfield access, int64_t offset, int64_t length, int64_t size) {
    uint32_t usage = 0;
    if (access & GL_MAP_READ_BIT) usage |= PIPE_MAP_READ;
    if (access & GL_MAP_WRITE_BIT) usage |= PIPE_MAP_WRITE;
    if (access & GL_MAP_FLUSH_EXPLICIT_BIT) usage |= PIPE_MAP_FLUSH_EXPLICIT;
    // Invalidating the buffer takes precedence over invalidating the range. A range that spans the
    // buffer is promoted: offset 0, length 4096 of size 4096 discards the whole resource, while
    // length 4095 discards just the range.
    if (access & GL_MAP_INVALIDATE_BUFFER_BIT)
        usage |= PIPE_MAP_DISCARD_WHOLE_RESOURCE;
    else if (access & GL_MAP_INVALIDATE_RANGE_BIT)
        usage |= offset == 0 && length == size ? PIPE_MAP_DISCARD_WHOLE_RESOURCE : PIPE_MAP_DISCARD_RANGE;
    if (access & GL_MAP_UNSYNCHRONIZED_BIT) usage |= PIPE_MAP_UNSYNCHRONIZED;
    if (access & GL_MAP_PERSISTENT_BIT) usage |= PIPE_MAP_PERSISTENT | PIPE_MAP_DONTBLOCK;
    if (access & GL_MAP_COHERENT_BIT) usage |= PIPE_MAP_COHERENT;
    return usage;
}

void st_install_buffer_hooks(gl_driver_hooks *h) {
    h->NewBufferObject = st_NewBufferObject;
    h->DeleteBuffer = st_DeleteBuffer;
    h->BufferData = st_BufferData;
    h->BufferSubData = st_BufferSubData;
    h->GetBufferSubData = st_GetBufferSubData;
    h->ClearBufferSubData = st_ClearBufferSubData;
    h->CopyBufferSubData = st_CopyBufferSubData;
    h->MapBufferRange = st_MapBufferRange;
    h->FlushMappedBufferRange = st_FlushMappedBufferRange;
    h->UnmapBuffer = st_UnmapBuffer;
    // Array objects go straight to the core's own functions, as the tracker adds nothing to them.
    h->NewArrayObject = _vorn_vao_create;
    h->DeleteArrayObject = _vorn_vao_delete;
}
