// display_target_ops: the window-system side of presentable buffers. The driver allocates
// display targets through it, maps them for drawing and sampling, and shows them in windows.
// The GDI target of the window-system layer and the in-memory target implement it.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

struct display_target;  // opaque handle owned by the ops

struct display_target_ops {
    // Null on failure; the target fills the row stride. alignment: byte alignment of the
    // pixels (the driver passes 64).
    display_target *(*create_target)(display_target_ops *ops, uint32_t bind, pipe_format format,
                                     uint32_t width, uint32_t height, uint32_t alignment,
                                     uint32_t *stride);
    // Called by pipe_driver.destroy_driver when set.
    void (*destroy)(display_target_ops *ops);
    void (*destroy_target)(display_target_ops *ops, display_target *target);
    bool (*format_supported)(display_target_ops *ops, uint32_t bind, pipe_format format);
    // Pointer to the pixels, or null.
    void *(*map_target)(display_target_ops *ops, display_target *target, uint32_t flags);
    void (*unmap_target)(display_target_ops *ops, display_target *target);
    // Copies the target (or the sub-rectangle, when given) into the window.
    void (*show_target)(display_target_ops *ops, display_target *target, void *window_private,
                        const pipe_region *sub_rect);
    display_target *(*target_from_handle)(display_target_ops *ops, const pipe_resource *templ,
                                          void *handle, uint32_t *stride);
    bool (*target_get_handle)(display_target_ops *ops, display_target *target, void **handle);
};
