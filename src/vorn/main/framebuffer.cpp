// Counted references to framebuffers.
#include "vorn/main/framebuffer.h"

gl_frame_buffer *_vorn_incomplete_framebuffer = nullptr;

void _vorn_framebuffer_set_ref(gl_frame_buffer **slot, gl_frame_buffer *fb) {
    if (fb != nullptr) fb->ref_count.fetch_add(1, std::memory_order_relaxed);
    gl_frame_buffer *old = *slot;
    *slot = fb;
    if (old != nullptr && old->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
        old->delete_fn != nullptr)
        old->delete_fn(old);
}
