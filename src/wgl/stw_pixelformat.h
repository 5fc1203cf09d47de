// The pixel-format list: GDI descriptors paired with the tracker's buffer configuration.
#pragma once
#include <stdint.h>

#include "os/os.h"
#include "vorn/tracker/st_api.h"

struct stw_pixel_format {
    PIXELFORMATDESCRIPTOR pfd;
    st_buffer_config config;
};

constexpr uint32_t STW_MAX_PIXEL_FORMATS = 256;

void stw_init_pixel_formats();
// The record of a 1-based index; null for 0 and above the total count.
const stw_pixel_format *stw_pixel_format_get(int index);
uint32_t stw_pixel_format_window_count();
uint32_t stw_pixel_format_total_count();
int stw_choose_pixel_format(const PIXELFORMATDESCRIPTOR *request);
