// The pipe_driver hook table: one per device. Slot order is fixed; reserved slots stay null.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

// wait_fence time-out that waits without limit.
constexpr uint64_t PIPE_TIMEOUT_INFINITE = ~uint64_t(0);

struct pipe_driver {
    /* 0 */ void (*destroy_driver)(pipe_driver *driver);
    /* 1 */ const char *(*name_string)(pipe_driver *driver);
    /* 2 */ const char *(*vendor_string)(pipe_driver *driver);
    /* 3 */ const char *(*device_vendor_string)(pipe_driver *driver);
    // Numbers without a meaning answer 0.
    /* 4 */ int32_t (*query_cap)(pipe_driver *driver, pipe_cap cap);
    /* 5 */ float (*query_capf)(pipe_driver *driver, pipe_capf cap);
    // A stage the driver lacks answers 0 for every number.
    /* 6 */ int32_t (*query_shader_cap)(pipe_driver *driver, pipe_shader_stage stage,
                                        pipe_shader_cap cap);
    // May be null.
    /* 7 */ int32_t (*query_video_cap)(pipe_driver *driver, uint32_t profile, uint32_t entrypoint,
                                       uint32_t param);
    /* 8 */ void *reserved_8;
    /* 9 */ uint64_t (*read_clock_ns)(pipe_driver *driver);
    // Null on failure.
    /* 10 */ pipe_context *(*new_context)(pipe_driver *driver, void *priv);
    /* 11 */ bool (*supports_format)(pipe_driver *driver, pipe_format format,
                                     pipe_texture_target target, uint32_t sample_count,
                                     uint32_t bind);
    /* 12 */ void *reserved_12;
    // A resource of this shape could be created; allocates nothing.
    /* 13 */ bool (*resource_fits)(pipe_driver *driver, const pipe_resource *templ);
    // Reference count 1, or null.
    /* 14 */ pipe_resource *(*new_resource)(pipe_driver *driver, const pipe_resource *templ);
    /* 15 */ pipe_resource *(*wrap_display_target)(pipe_driver *driver, const pipe_resource *templ,
                                                   void *handle);
    // May be null: called only for external-memory buffers.
    /* 16 */ pipe_resource *(*wrap_user_memory)(pipe_driver *driver, const pipe_resource *templ,
                                                void *memory);
    /* 17 */ bool (*export_display_target)(pipe_driver *driver, pipe_resource *resource,
                                           void **handle);
    // Called when the reference count reaches 0.
    /* 18 */ void (*free_resource)(pipe_driver *driver, pipe_resource *resource);
    // Shows the resource in the window; sub_rect may be null (whole resource).
    /* 19 */ void (*present)(pipe_driver *driver, pipe_resource *resource, uint32_t level,
                             uint32_t layer, void *window_private, const pipe_region *sub_rect);
    /* 20 */ void (*assign_fence)(pipe_driver *driver, pipe_fence_handle **dst,
                                  pipe_fence_handle *src);
    /* 21 */ bool (*wait_fence)(pipe_driver *driver, pipe_fence_handle *fence, uint64_t timeout);
    // With a null info: the number of queries; else fills the entry at index. May be null.
    /* 22 */ int32_t (*enumerate_driver_queries)(pipe_driver *driver, uint32_t index,
                                                 pipe_driver_query_info *info);
    /* 23 */ int32_t (*enumerate_driver_query_groups)(pipe_driver *driver, uint32_t index,
                                                      pipe_driver_query_group_info *info);
};

static_assert(sizeof(pipe_driver) == 24 * sizeof(void *));
