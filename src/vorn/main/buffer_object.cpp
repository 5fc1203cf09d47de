// Counted buffer references.
#include "vorn/main/buffer_object.h"

#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"

void _vorn_buffer_object_set_ref(gl_context_record *ctx, gl_buffer **slot, gl_buffer *buffer) {
    if (*slot == buffer) return;
    // Take the new reference first: old and new may be one object holding its last reference.
    bool taken = false;
    if (buffer != nullptr) {
        util_scoped_lock guard(&buffer->lock);
        if (buffer->ref_count > 0) {
            ++buffer->ref_count;
            taken = true;
        }
    }
    if (buffer != nullptr && !taken) _vorn_report_implementation_error(ctx, "referencing deleted buffer object");
    if (gl_buffer *old = *slot; old != nullptr) {
        bool last;
        {
            util_scoped_lock guard(&old->lock);
            last = --old->ref_count == 0;
        }
        if (last && ctx->driver.DeleteBuffer != nullptr) ctx->driver.DeleteBuffer(ctx, old);
    }
    *slot = taken ? buffer : nullptr;
}
