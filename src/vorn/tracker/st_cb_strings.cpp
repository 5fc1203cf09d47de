// GL_VENDOR and GL_RENDERER from the pipe driver; the core answers everything else.
#include "vorn/tracker/st_cb_strings.h"

#include <stdio.h>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "vorn/main/context.h"
#include "vorn/tracker/st_context.h"

// Formats the driver's vendor or renderer name into a buffer inside the tracker context and
// returns a pointer to it, or null when there is no tracker, no driver string or another name is
// asked for.
const GLubyte *st_GetString(gl_context_record *ctx, GLenum name) {
    st_tracker_context *st = ctx->st_context;
    if (st == nullptr) return nullptr;
    pipe_driver *driver = st->pipe->driver;
    switch (name) {
    case GL_VENDOR: {
        const char *v = driver->vendor_string(driver);
        if (v == nullptr) return nullptr;
        // The buffer size bounds the copy, so a longer name is cut short.
        snprintf(st->vendor, sizeof st->vendor, "%s", v);
        return reinterpret_cast<const GLubyte *>(st->vendor);
    }
    case GL_RENDERER: {
        const char *n = driver->name_string(driver);
        if (n == nullptr) return nullptr;
        snprintf(st->renderer, sizeof st->renderer, "Tarsine %s on %s", "0.4", n);
        return reinterpret_cast<const GLubyte *>(st->renderer);
    }
    default: return nullptr;
    }
}
