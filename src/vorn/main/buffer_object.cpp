// Counted buffer references.
#include "vorn/main/buffer_object.h"

#include "util/scoped_lock.h"
#include "vorn/main/context.h"

void _vorn_buffer_object_set_ref(gl_context_record *ctx, gl_buffer **slot, gl_buffer *buffer) {
    if (*slot == buffer) return;
    if (gl_buffer *old = *slot; old != nullptr) {
        bool last;
        {
            util_scoped_lock guard(&old->lock);
            last = --old->ref_count == 0;
        }
        *slot = nullptr;
        if (last && ctx->driver.DeleteBuffer != nullptr) ctx->driver.DeleteBuffer(ctx, old);
    }
    if (buffer != nullptr) {
        util_scoped_lock guard(&buffer->lock);
        ++buffer->ref_count;
        *slot = buffer;
    }
}
