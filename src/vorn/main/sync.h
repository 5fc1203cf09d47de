// Fence sync objects: the record, the validity test, reference counting and the entry points.
#pragma once
#include <cstdint>
#include "gl/vorn_gl.h"

struct gl_context_record;

// The core's part of a sync object; the driver allocates a larger record that begins with it.
struct gl_fence_sync {
    GLenum type;
    uint32_t name;
    char *label;
    int32_t refcount;  // the application's handle plus one per glClientWaitSync in progress
    uint8_t delete_pending;
    GLenum condition;
    uint32_t flags;
    uint32_t status;  // bit 0: signalled
};

// The record the sync hooks pass: the driver's own record derives from it.
struct gl_sync_object : gl_fence_sync {};

struct gl_shared_objects;
// Share-group teardown: each live sync loses one reference, then the set is freed.
void _vorn_free_sync_set(gl_context_record *ctx, gl_shared_objects *shared);

bool _vorn_sync_is_valid(gl_context_record *ctx, const void *handle);
// The sync of a valid handle with a reference taken in the same step as the test, or null;
// drop it with _vorn_unref_sync.
gl_sync_object *_vorn_ref_sync_if_valid(gl_context_record *ctx, const void *handle);
void _vorn_ref_sync(gl_context_record *ctx, gl_sync_object *sync);
void _vorn_unref_sync(gl_context_record *ctx, gl_sync_object *sync);

GLsync GLAPIENTRY _vorn_FenceSync(GLenum condition, GLbitfield flags);
GLboolean GLAPIENTRY _vorn_IsSync(GLsync sync);
void GLAPIENTRY _vorn_DeleteSync(GLsync sync);
GLenum GLAPIENTRY _vorn_ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void GLAPIENTRY _vorn_WaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void GLAPIENTRY _vorn_GetSynciv(GLsync sync, GLenum pname, GLsizei bufSize, GLsizei *length,
                                GLint *values);
