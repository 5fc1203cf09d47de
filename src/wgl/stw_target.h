// stw_target_ops: how the window-system layer gets its pipe driver and shows finished frames.
// The one target is the GDI target of the library (tarsine/targets/libgl-gdi).
#pragma once
#include <stdint.h>

#include "os/os.h"

struct pipe_driver;
struct pipe_resource;

struct stw_target_ops {
    pipe_driver *(*new_driver)();
    // Copies the colour texture's display target into the DC; false when GDI refused.
    bool (*show_buffer)(pipe_driver *driver, pipe_resource *texture, HDC hdc);
    void *spare_hook;
    void *(*open_shared_surface)(pipe_driver *driver, void *handle);
    void (*close_shared_surface)(pipe_driver *driver, void *surface);
    void (*present_shared_surface)(pipe_driver *driver, pipe_resource *texture, void *surface,
                                   const RECT *client_rect, uint64_t present_value);
};

extern const stw_target_ops stw_gdi_target;
