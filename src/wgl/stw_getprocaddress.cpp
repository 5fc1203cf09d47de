// Procedure lookup: WGL extension functions, GL entry stubs, and logging stubs for the GL
// functions that are known but not offered.
#include <string.h>

#include "dispatch/registry.h"
#include "gl/vorn_gl.h"
#include "util/debug_log.h"
#include "wgl/stw_device.h"
#include "wgl/stw_ext.h"

namespace {

// Answers a name with a function pointer by trying sources in a fixed order: the WGL table for
// names starting with "wgl", the dispatch registry for names starting with "gl", then the table of
// unsupported functions. The first match wins, and a name found nowhere gives null.
void stw_unsupported_log(const char *name) {
    debug_log_printf("Application calling unsupported %s function\n", name);
}

struct named_proc {
    const char *name;
    PROC proc;
};

}  // namespace

extern "C" {
#include "wgl/unsupported_stubs.inc"
}

namespace {

const named_proc kUnsupported[] = {
#include "wgl/unsupported_table.inc"
};

// Names are compared exactly, including case and suffix. A new extension function needs a row here
// to be found, even if it is exported; core functions such as wglSwapBuffers have no row.
const named_proc kWglExtensions[] = {
    {"wglGetExtensionsStringARB", reinterpret_cast<PROC>(&wglGetExtensionsStringARB)},
    {"wglCreatePbufferARB", reinterpret_cast<PROC>(&wglCreatePbufferARB)},
    {"wglGetPbufferDCARB", reinterpret_cast<PROC>(&wglGetPbufferDCARB)},
    {"wglReleasePbufferDCARB", reinterpret_cast<PROC>(&wglReleasePbufferDCARB)},
    {"wglDestroyPbufferARB", reinterpret_cast<PROC>(&wglDestroyPbufferARB)},
    {"wglQueryPbufferARB", reinterpret_cast<PROC>(&wglQueryPbufferARB)},
    {"wglChoosePixelFormatARB", reinterpret_cast<PROC>(&wglChoosePixelFormatARB)},
    {"wglGetPixelFormatAttribfvARB", reinterpret_cast<PROC>(&wglGetPixelFormatAttribfvARB)},
    {"wglGetPixelFormatAttribivARB", reinterpret_cast<PROC>(&wglGetPixelFormatAttribivARB)},
    {"wglGetExtensionsStringEXT", reinterpret_cast<PROC>(&wglGetExtensionsStringEXT)},
    {"wglGetSwapIntervalEXT", reinterpret_cast<PROC>(&wglGetSwapIntervalEXT)},
    {"wglSwapIntervalEXT", reinterpret_cast<PROC>(&wglSwapIntervalEXT)},
    {"wglCreateContextAttribsARB", reinterpret_cast<PROC>(&wglCreateContextAttribsARB)},
};

}  // namespace

extern "C" OS_EXPORT PROC WINAPI DrvGetProcAddress(LPCSTR name) {
    if (stw_globals == nullptr || name == nullptr) return nullptr;
    if (strncmp(name, "wgl", 3) == 0) {
        for (const named_proc &p : kWglExtensions)
            if (strcmp(p.name, name) == 0) return p.proc;
    }
    if (strncmp(name, "gl", 2) == 0) {
        if (dispatch_proc stub = dispatch_get_proc_address(name)) return reinterpret_cast<PROC>(stub);
    }
    // Both prefixes fall through to this table when their own source has no match, so an entry
    // here never hides a function that is really offered.
    for (const named_proc &p : kUnsupported)
        if (strcmp(p.name, name) == 0) return p.proc;
    return nullptr;
}

extern "C" OS_EXPORT PROC WINAPI wglGetProcAddress(LPCSTR name) { return DrvGetProcAddress(name); }
