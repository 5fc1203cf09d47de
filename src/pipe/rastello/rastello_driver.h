// rastello_driver: Rastello's pipe_driver (capabilities, format support, presentation, clock,
// fences) over the window system's display_target_ops.
#pragma once
#include <stdint.h>

#include "pipe/p_display_target.h"
#include "pipe/p_driver.h"

struct rastello_driver {
    pipe_driver base;
    display_target_ops *targets;  // not owned; destroy_driver calls its destroy slot
    uint8_t use_codegen;  // RASTELLO_USE_LLVM, read once per process
};

inline rastello_driver *rastello_driver_of(pipe_driver *d) { return reinterpret_cast<rastello_driver *>(d); }

// Null when the record cannot be allocated.
pipe_driver *rastello_create_driver(display_target_ops *targets);

// The token every flush hands out as its fence: all work is done when a flush returns.
inline pipe_fence_handle *rastello_fence_token() { return reinterpret_cast<pipe_fence_handle *>(uintptr_t{1}); }
