// glBlitFramebuffer in the tracker.
#pragma once

struct gl_driver_hooks;

void st_install_blit_hook(gl_driver_hooks *hooks);
