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

// The largest aliased and smooth point size and line width, and the largest LOD bias: the
// capabilities the driver answers and the bounds its setup and samplers clamp to.
constexpr float RASTELLO_MAX_POINT_SIZE = 255.0f;
constexpr float RASTELLO_MAX_LINE_WIDTH = 255.0f;
constexpr float RASTELLO_MAX_LOD_BIAS = 16.0f;

inline rastello_driver *rastello_driver_of(pipe_driver *d) { return reinterpret_cast<rastello_driver *>(d); }

// Null when the record cannot be allocated.
pipe_driver *rastello_create_driver(display_target_ops *targets);

// The token every flush hands out as its fence: all work is done when a flush returns.
inline pipe_fence_handle *rastello_fence_token() { return reinterpret_cast<pipe_fence_handle *>(uintptr_t{1}); }
