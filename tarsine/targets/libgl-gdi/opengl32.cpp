// The one library: links every subsystem; its exports are fixed by the generated list.
//
// This file holds the library entry point and the GDI target: the Rastello driver over
// display targets in ordinary memory that StretchDIBits copies into a window.
#include <stdlib.h>
#include <string.h>

#include "gl/vorn_gl.h"
#include "gl/vorn_wgl.h"
#include "os/os.h"
#include "pipe/format/u_format.h"
#include "pipe/p_display_target.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/rastello/rastello_resource.h"
#include "util/debug_options.h"
#include "wgl/stw_context.h"
#include "wgl/stw_device.h"

namespace {

struct gdi_display_target {
    pipe_format format;
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    uint32_t size;
    void *pixels;
    BITMAPINFO bitmap_info;
};

gdi_display_target *gdi_of(display_target *t) { return reinterpret_cast<gdi_display_target *>(t); }

// The table the driver was given; kept process-wide as the driver keeps a pointer to it.
display_target_ops *gdi_ops = nullptr;

void gdi_destroy(display_target_ops *ops) {
    if (gdi_ops == ops) gdi_ops = nullptr;
    free(ops);
}

bool gdi_format_supported(display_target_ops *, uint32_t, pipe_format format) {
    return format == PIPE_FORMAT_B8G8R8A8_UNORM || format == PIPE_FORMAT_B8G8R8X8_UNORM;
}

display_target *gdi_create_target(display_target_ops *, uint32_t, pipe_format format, uint32_t width,
                                  uint32_t height, uint32_t alignment, uint32_t *stride) {
    gdi_display_target *t = static_cast<gdi_display_target *>(calloc(1, sizeof(gdi_display_target)));
    if (t == nullptr) return nullptr;
    t->format = format;
    t->width = width;
    t->height = height;
    const util_format_desc *desc = util_format_get_desc(format);
    const uint32_t bits = desc != nullptr ? desc->block_bits : 0;
    const uint32_t bytes = bits / 8 > 0 ? bits / 8 : 1;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) alignment = 1;
    const uint64_t row = (static_cast<uint64_t>(width) * bytes + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
    const uint64_t size = row * height;
    if (row > 0xFFFFFFFFu || size > 0x7FFFFFFFu || (row / bytes) > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        free(t);
        return nullptr;
    }
    t->stride = static_cast<uint32_t>(row);
    t->size = static_cast<uint32_t>(size);
    t->pixels = _aligned_malloc(size > 0 ? size : 1, alignment);
    if (t->pixels == nullptr) {
        free(t);
        return nullptr;
    }
    BITMAPINFOHEADER &h = t->bitmap_info.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = static_cast<LONG>(t->stride / bytes);
    h.biHeight = -static_cast<LONG>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    *stride = t->stride;
    return reinterpret_cast<display_target *>(t);
}

void gdi_destroy_target(display_target_ops *, display_target *target) {
    gdi_display_target *t = gdi_of(target);
    if (t == nullptr) return;
    _aligned_free(t->pixels);
    free(t);
}

void *gdi_map_target(display_target_ops *, display_target *target, uint32_t) { return gdi_of(target)->pixels; }
void gdi_unmap_target(display_target_ops *, display_target *) {}

int gdi_stretch(gdi_display_target *t, HDC hdc) {
    const int w = static_cast<int>(t->width), h = static_cast<int>(t->height);
    return StretchDIBits(hdc, 0, 0, w, h, 0, 0, w, h, t->pixels, &t->bitmap_info, DIB_RGB_COLORS, SRCCOPY);
}

void gdi_show_target(display_target_ops *, display_target *target, void *window_private, const pipe_region *) {
    gdi_stretch(gdi_of(target), static_cast<HDC>(window_private));
}

display_target *gdi_target_from_handle(display_target_ops *, const pipe_resource *, void *, uint32_t *) {
    return nullptr;
}
bool gdi_target_get_handle(display_target_ops *, display_target *, void **) { return false; }

pipe_driver *gdi_new_driver() {
    display_target_ops *ops = static_cast<display_target_ops *>(calloc(1, sizeof(display_target_ops)));
    if (ops == nullptr) return nullptr;
    ops->destroy = gdi_destroy;
    ops->format_supported = gdi_format_supported;
    ops->create_target = gdi_create_target;
    ops->target_from_handle = gdi_target_from_handle;
    ops->target_get_handle = gdi_target_get_handle;
    ops->map_target = gdi_map_target;
    ops->unmap_target = gdi_unmap_target;
    ops->show_target = gdi_show_target;
    ops->destroy_target = gdi_destroy_target;
    gdi_ops = ops;
    // Read for its trace only: Rastello is the one driver.
    (void)debug_get_option("TARSINE_DRIVER", "rastello");
    pipe_driver *driver = rastello_create_driver(ops);
    if (driver == nullptr) ops->destroy(ops);
    return driver;
}

bool gdi_show_buffer(pipe_driver *, pipe_resource *texture, HDC hdc) {
    display_target *target = texture != nullptr ? rastello_resource_of(texture)->target : nullptr;
    if (target == nullptr) return false;
    return gdi_stretch(gdi_of(target), hdc) != 0;
}

}  // namespace

const stw_target_ops stw_gdi_target = {
    gdi_new_driver, gdi_show_buffer, nullptr, nullptr, nullptr, nullptr,
};

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        stw_init();
        stw_tls_init_thread();
        break;
    case DLL_THREAD_ATTACH: stw_tls_init_thread(); break;
    case DLL_THREAD_DETACH:
        // A context still current on an ending thread is let go, so that other threads can
        // make it current and delete it.
        if (stw_get_current_handle() != 0) stw_bind_context(nullptr, 0);
        stw_tls_cleanup_thread();
        break;
    case DLL_PROCESS_DETACH:
        if (reserved == nullptr) {
            stw_tls_cleanup_thread();
            stw_cleanup();
        } else {
            stw_forget();
        }
        break;
    default: break;
    }
    return TRUE;
}
