// gl_driver_hooks.Clear: clears of the draw framebuffer's buffers through the driver.
#pragma once
#include <stdint.h>

struct gl_context_record;

// buffers: bit n = buffer index n of the draw framebuffer.
void st_Clear(gl_context_record *ctx, uint32_t buffers);
