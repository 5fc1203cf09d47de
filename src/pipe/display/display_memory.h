// The in-memory display target: display_target_ops over heap buffers, for the host build and
// tests. show_target copies the pixels into a display_memory_image a caller can read.
#pragma once
#include <stdint.h>

#include <vector>

#include "pipe/p_display_target.h"

// What a window receives from show_target: rows of 4-byte pixels, stride = width * 4.
struct display_memory_image {
    uint32_t width = 0;
    uint32_t height = 0;
    pipe_format format{};
    std::vector<uint8_t> pixels;
    uint32_t shows = 0;  // number of show_target calls that reached this image
};

struct display_memory_ops {
    display_target_ops base;  // first: the driver sees only this
    display_memory_image shown;  // receives shows whose window pointer is null
    uint32_t live_targets;
    uint32_t live_maps;
};

// A new ops record (free with its destroy slot); null when out of memory.
display_memory_ops *display_memory_create();
