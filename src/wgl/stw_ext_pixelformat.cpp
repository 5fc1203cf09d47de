// Pixel-format attributes and the attribute-based chooser.
#include <limits.h>
#include <stdlib.h>

#include "pipe/format/u_format.h"
#include "wgl/stw_device.h"
#include "wgl/stw_ext.h"

namespace {

struct stw_attrib_row {
    int attribute;
    int weight;
    bool exact;
};

constexpr stw_attrib_row kAttribTable[] = {
    {WGL_DRAW_TO_WINDOW_ARB, 0, true},  {WGL_DRAW_TO_BITMAP_ARB, 0, true},
    {WGL_ACCELERATION_ARB, 0, true},    {WGL_NEED_PALETTE_ARB, 0, true},
    {WGL_NEED_SYSTEM_PALETTE_ARB, 0, true}, {WGL_SWAP_LAYER_BUFFERS_ARB, 0, true},
    {WGL_SWAP_METHOD_ARB, 0, true},     {WGL_NUMBER_OVERLAYS_ARB, 4, false},
    {WGL_NUMBER_UNDERLAYS_ARB, 4, false}, {WGL_SUPPORT_GDI_ARB, 0, true},
    {WGL_SUPPORT_OPENGL_ARB, 0, true},  {WGL_DOUBLE_BUFFER_ARB, 0, true},
    {WGL_STEREO_ARB, 0, true},          {WGL_PIXEL_TYPE_ARB, 0, true},
    {WGL_COLOR_BITS_ARB, 1, false},     {WGL_RED_BITS_ARB, 1, false},
    {WGL_GREEN_BITS_ARB, 1, false},     {WGL_BLUE_BITS_ARB, 1, false},
    {WGL_ALPHA_BITS_ARB, 1, false},     {WGL_ACCUM_BITS_ARB, 1, false},
    {WGL_ACCUM_RED_BITS_ARB, 1, false}, {WGL_ACCUM_GREEN_BITS_ARB, 1, false},
    {WGL_ACCUM_BLUE_BITS_ARB, 1, false}, {WGL_ACCUM_ALPHA_BITS_ARB, 1, false},
    {WGL_DEPTH_BITS_ARB, 1, false},     {WGL_STENCIL_BITS_ARB, 1, false},
    {WGL_AUX_BUFFERS_ARB, 2, false},    {WGL_SAMPLE_BUFFERS_ARB, 2, false},
    {WGL_SAMPLES_ARB, 2, false},
};

int flag(DWORD flags, DWORD bit) { return (flags & bit) != 0 ? 1 : 0; }

bool stw_pixel_format_attrib(int pixel_format, int layer, int attribute, int *value) {
    if (attribute == WGL_NUMBER_PIXEL_FORMATS_ARB) {
        *value = static_cast<int>(stw_pixel_format_total_count());
        return true;
    }
    const stw_pixel_format *pf = stw_pixel_format_get(pixel_format);
    if (pf == nullptr) return false;
    const PIXELFORMATDESCRIPTOR &d = pf->pfd;
    switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB: *value = flag(d.dwFlags, PFD_DRAW_TO_WINDOW); return true;
    case WGL_DRAW_TO_BITMAP_ARB: *value = flag(d.dwFlags, PFD_DRAW_TO_BITMAP); return true;
    case WGL_NEED_PALETTE_ARB: *value = flag(d.dwFlags, PFD_NEED_PALETTE); return true;
    case WGL_NEED_SYSTEM_PALETTE_ARB: *value = flag(d.dwFlags, PFD_NEED_SYSTEM_PALETTE); return true;
    case WGL_SWAP_METHOD_ARB:
        *value = (d.dwFlags & PFD_SWAP_COPY)       ? WGL_SWAP_COPY_ARB
                 : (d.dwFlags & PFD_SWAP_EXCHANGE) ? WGL_SWAP_EXCHANGE_ARB
                                                   : WGL_SWAP_UNDEFINED_ARB;
        return true;
    case WGL_SWAP_LAYER_BUFFERS_ARB:
    case WGL_NUMBER_OVERLAYS_ARB:
    case WGL_NUMBER_UNDERLAYS_ARB: *value = 0; return true;
    default: break;
    }
    if (layer != 0) return false;
    switch (attribute) {
    case WGL_ACCELERATION_ARB: *value = WGL_FULL_ACCELERATION_ARB; return true;
    case WGL_TRANSPARENT_ARB: *value = 0; return true;
    case WGL_SHARE_DEPTH_ARB:
    case WGL_SHARE_STENCIL_ARB:
    case WGL_SHARE_ACCUM_ARB:
    case WGL_DRAW_TO_PBUFFER_ARB: *value = 1; return true;
    case WGL_SUPPORT_GDI_ARB: *value = flag(d.dwFlags, PFD_SUPPORT_GDI); return true;
    case WGL_SUPPORT_OPENGL_ARB: *value = flag(d.dwFlags, PFD_SUPPORT_OPENGL); return true;
    case WGL_DOUBLE_BUFFER_ARB: *value = flag(d.dwFlags, PFD_DOUBLEBUFFER); return true;
    case WGL_STEREO_ARB: *value = flag(d.dwFlags, PFD_STEREO); return true;
    case WGL_PIXEL_TYPE_ARB:
        if (d.iPixelType == PFD_TYPE_RGBA)
            *value = util_format_test_float(pf->config.color_format) ? WGL_TYPE_RGBA_FLOAT_ARB : WGL_TYPE_RGBA_ARB;
        else if (d.iPixelType == PFD_TYPE_COLORINDEX)
            *value = WGL_TYPE_COLORINDEX_ARB;
        else
            return false;
        return true;
    case WGL_MAX_PBUFFER_PIXELS_ARB: *value = stw_globals->max_2d_size * stw_globals->max_2d_size; return true;
    case WGL_MAX_PBUFFER_WIDTH_ARB:
    case WGL_MAX_PBUFFER_HEIGHT_ARB: *value = stw_globals->max_2d_size; return true;
    case WGL_SAMPLE_BUFFERS_ARB: *value = pf->config.samples > 1 ? 1 : 0; return true;
    case WGL_SAMPLES_ARB: *value = pf->config.samples; return true;
    default: break;
    }
    if (attribute >= WGL_COLOR_BITS_ARB && attribute <= WGL_AUX_BUFFERS_ARB) {
        // The descriptor's byte fields from cColorBits to cAuxBuffers, in order.
        const BYTE *fields = &d.cColorBits;
        *value = fields[attribute - WGL_COLOR_BITS_ARB];
        return true;
    }
    if (attribute >= WGL_TRANSPARENT_RED_VALUE_ARB && attribute <= WGL_TRANSPARENT_INDEX_VALUE_ARB) return true;
    return false;
}

const stw_attrib_row *find_row(int attribute) {
    for (const stw_attrib_row &r : kAttribTable)
        if (r.attribute == attribute) return &r;
    return nullptr;
}

// Float attributes and values count as integers; values out of the int range become 0.
int truncate(FLOAT v) { return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : 0; }

struct scored_format {
    int64_t score;
    int format;
};

bool apply_attribute(scored_format *pairs, uint32_t total, int attribute, int requested) {
    const stw_attrib_row *row = find_row(attribute);
    if (row == nullptr) return true;
    for (uint32_t i = 0; i < total; ++i) {
        int value = 0;
        if (!stw_pixel_format_attrib(pairs[i].format, 0, attribute, &value)) return false;
        if (row->exact) {
            if (value != requested) pairs[i].score = 0;
        } else if (value < requested) {
            pairs[i].score = 0;
        } else {
            pairs[i].score -= static_cast<int64_t>(value - requested) * row->weight;
        }
    }
    return true;
}

}  // namespace

static_assert(offsetof(PIXELFORMATDESCRIPTOR, cAuxBuffers) - offsetof(PIXELFORMATDESCRIPTOR, cColorBits) ==
              WGL_AUX_BUFFERS_ARB - WGL_COLOR_BITS_ARB);

extern "C" BOOL WINAPI wglGetPixelFormatAttribivARB(HDC, int pixel_format, int layer, UINT count,
                                                    const int *attributes, int *values) {
    if (stw_globals == nullptr || (count != 0 && (attributes == nullptr || values == nullptr))) return FALSE;
    for (UINT i = 0; i < count; ++i)
        if (!stw_pixel_format_attrib(pixel_format, layer, attributes[i], &values[i])) return FALSE;
    return TRUE;
}

extern "C" BOOL WINAPI wglGetPixelFormatAttribfvARB(HDC, int pixel_format, int layer, UINT count,
                                                    const int *attributes, FLOAT *values) {
    if (stw_globals == nullptr || (count != 0 && (attributes == nullptr || values == nullptr))) return FALSE;
    for (UINT i = 0; i < count; ++i) {
        int value = truncate(values[i]);
        if (!stw_pixel_format_attrib(pixel_format, layer, attributes[i], &value)) return FALSE;
        values[i] = static_cast<FLOAT>(value);
    }
    return TRUE;
}

extern "C" BOOL WINAPI wglChoosePixelFormatARB(HDC, const int *int_attribs, const FLOAT *float_attribs,
                                               UINT max_formats, int *formats, UINT *count) {
    if (count == nullptr || stw_globals == nullptr) return FALSE;
    *count = 0;
    const uint32_t total = stw_pixel_format_total_count();
    scored_format *pairs = static_cast<scored_format *>(calloc(total > 0 ? total : 1, sizeof(scored_format)));
    if (pairs == nullptr) return FALSE;
    for (uint32_t i = 0; i < total; ++i) pairs[i] = {INT_MAX, static_cast<int>(i + 1)};
    bool ok = true;
    for (const int *a = int_attribs; ok && a != nullptr && a[0] != 0; a += 2) ok = apply_attribute(pairs, total, a[0], a[1]);
    for (const FLOAT *a = float_attribs; ok && a != nullptr && a[0] != 0.0f; a += 2)
        ok = apply_attribute(pairs, total, truncate(a[0]), truncate(a[1]));
    if (!ok) {
        free(pairs);
        return FALSE;
    }
    // Stable bubble sort by descending score: equal scores keep list order.
    for (uint32_t end = total; end > 1; --end) {
        bool swapped = false;
        for (uint32_t i = 0; i + 1 < end; ++i) {
            if (pairs[i].score < pairs[i + 1].score) {
                const scored_format t = pairs[i];
                pairs[i] = pairs[i + 1];
                pairs[i + 1] = t;
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    for (uint32_t i = 0; i < total && *count < max_formats; ++i) {
        if (pairs[i].score <= 0) continue;
        if (formats != nullptr) formats[*count] = pairs[i].format;
        ++*count;
    }
    free(pairs);
    return TRUE;
}
