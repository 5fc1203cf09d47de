// Reference assignment of the counted pipe objects.
#include "pipe/p_refcount.h"

#include <atomic>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"

// The count is a plain int32_t so that records stay copyable templates; every change
// goes through an atomic view of it.
void pipe_reference_increment(int32_t *count) {
    std::atomic_ref<int32_t>(*count).fetch_add(1, std::memory_order_relaxed);
}

bool pipe_reference_decrement(int32_t *count) {
    // acq_rel: the freeing thread must see every write made before other releases.
    return std::atomic_ref<int32_t>(*count).fetch_sub(1, std::memory_order_acq_rel) == 1;
}

int32_t pipe_reference_count(const int32_t *count) {
    return std::atomic_ref<int32_t>(*const_cast<int32_t *>(count)).load(std::memory_order_acquire);
}

namespace {
// One rule for every counted kind; free_old releases through the object's owner.
template <typename T, typename Free>
void set_ref(T **slot, T *object, Free free_old) {
    T *old = *slot;
    if (old == object) return;
    if (object) pipe_reference_increment(&object->reference);
    *slot = object;
    if (old && pipe_reference_decrement(&old->reference)) free_old(old);
}
}  // namespace

void pipe_resource_set_ref(pipe_resource **slot, pipe_resource *resource) {
    set_ref(slot, resource, [](pipe_resource *old) { old->driver->free_resource(old->driver, old); });
}

void pipe_surface_set_ref(pipe_surface **slot, pipe_surface *surface) {
    set_ref(slot, surface,
            [](pipe_surface *old) { old->context->free_surface(old->context, old); });
}

void pipe_sampler_view_set_ref(pipe_sampler_view **slot, pipe_sampler_view *view) {
    set_ref(slot, view,
            [](pipe_sampler_view *old) { old->context->free_sampler_view(old->context, old); });
}

void pipe_stream_output_target_set_ref(pipe_stream_output_target **slot,
                                       pipe_stream_output_target *target) {
    set_ref(slot, target, [](pipe_stream_output_target *old) {
        old->context->free_stream_output_target(old->context, old);
    });
}
