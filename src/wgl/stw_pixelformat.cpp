// The pixel-format list, built once from what the driver supports, and the GDI-style
// describe, choose, set and get over it.
#include "wgl/stw_pixelformat.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_driver.h"
#include "util/debug_options.h"
#include "util/scoped_lock.h"
#include "wgl/stw_device.h"
#include "wgl/stw_framebuffer.h"

namespace {

// Builds the pixel-format array by crossing colour rows, sample counts, buffering, depth rows and
// accumulation sizes, keeping the combinations whose formats the driver supports. Window formats
// are added before the extended ones, so the indices from 1 to window_format_count are the window
// formats and the rest up to the total are extended. Choosing scores the descriptors of that
// array, and setting a format creates the window's stw_window_buffer, which from then on holds the
// index that wglGetPixelFormat returns.
struct stw_pf_color_row {
    pipe_format format;
    uint8_t bits[4];
    uint8_t shift[4];
};

struct stw_pf_depth_row {
    pipe_format format;
    uint8_t depth, stencil;
};

// Bits and shifts are in the order red, green, blue, alpha, whatever the format's name says:
// B5G6R5 has 5 red bits at shift 11, the mask 0xF800. The order of rows becomes the order of
// indices, and so decides between formats that score the same.
constexpr stw_pf_color_row kColorRows[] = {
    {PIPE_FORMAT_B8G8R8X8_UNORM, {8, 8, 8, 0}, {16, 8, 0, 0}},
    {PIPE_FORMAT_X8R8G8B8_UNORM, {8, 8, 8, 0}, {8, 16, 24, 0}},
    {PIPE_FORMAT_B5G6R5_UNORM, {5, 6, 5, 0}, {11, 5, 0, 0}},
    {PIPE_FORMAT_B8G8R8A8_UNORM, {8, 8, 8, 8}, {16, 8, 0, 24}},
    {PIPE_FORMAT_A8R8G8B8_UNORM, {8, 8, 8, 8}, {8, 16, 24, 0}},
    {PIPE_FORMAT_B5G5R5A1_UNORM, {5, 5, 5, 1}, {10, 5, 0, 15}},
    {PIPE_FORMAT_B4G4R4A4_UNORM, {4, 4, 4, 4}, {8, 4, 0, 12}},
};
constexpr stw_pf_color_row kExtendedColorRow = {PIPE_FORMAT_R32G32B32A32_FLOAT, {32, 32, 32, 32}, {0, 32, 64, 96}};

// Every row has depth bits, so a request without depth still gets a format with some. Rows such as
// X8Z24 and Z24X8 differ only in layout; a driver that supports both yields two entries with equal
// descriptors.
constexpr stw_pf_depth_row kDepthRows[] = {
    {PIPE_FORMAT_Z32_UNORM, 32, 0},          {PIPE_FORMAT_X8Z24_UNORM, 24, 0},
    {PIPE_FORMAT_Z24X8_UNORM, 24, 0},        {PIPE_FORMAT_Z16_UNORM, 16, 0},
    {PIPE_FORMAT_Z24_UNORM_S8_UINT, 24, 8},  {PIPE_FORMAT_S8_UINT_Z24_UNORM, 24, 8},
};

constexpr uint32_t kSampleCounts[] = {0, 4, 8, 16};

void stw_add_pixel_format(bool extended, const stw_pf_color_row &color, const stw_pf_depth_row &depth,
                          uint8_t accum_bits, bool doublebuffer, uint32_t samples) {
    stw_globals_record *g = stw_globals;
    // One colour row can give 4 * 2 * 6 * 2 = 96 formats, so several rows together may pass the
    // limit of 256. Formats beyond it are left out without a message.
    if (g->total_format_count >= STW_MAX_PIXEL_FORMATS) return;
    stw_pixel_format *pf = &g->pixel_formats[g->total_format_count];
    memset(pf, 0, sizeof(*pf));
    PIXELFORMATDESCRIPTOR &d = pf->pfd;
    d.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    d.nVersion = 1;
    d.dwFlags = (extended ? 0 : PFD_DRAW_TO_WINDOW) | PFD_SUPPORT_OPENGL | PFD_SUPPORT_COMPOSITION |
                (doublebuffer ? PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE : 0);
    d.iPixelType = PFD_TYPE_RGBA;
    // The widest row sums to 4 * 32 = 128 bits, which still fits the descriptor's BYTE.
    d.cColorBits = static_cast<BYTE>(color.bits[0] + color.bits[1] + color.bits[2] + color.bits[3]);
    d.cRedBits = color.bits[0];
    d.cRedShift = color.shift[0];
    d.cGreenBits = color.bits[1];
    d.cGreenShift = color.shift[1];
    d.cBlueBits = color.bits[2];
    d.cBlueShift = color.shift[2];
    d.cAlphaBits = color.bits[3];
    d.cAlphaShift = color.shift[3];
    d.cAccumBits = static_cast<BYTE>(4 * accum_bits);
    d.cAccumRedBits = d.cAccumGreenBits = d.cAccumBlueBits = d.cAccumAlphaBits = accum_bits;
    d.cDepthBits = depth.depth;
    d.cStencilBits = depth.stencil;
    // The depth-stencil bit stands beside the colour buffers whenever the row has depth or
    // stencil bits: the state tracker fetches only the attachments the mask names, so without
    // it the window's depth and stencil buffers would never get storage.
    pf->config.buffer_mask = (doublebuffer ? 3u : 1u) |
                             (depth.depth != 0 || depth.stencil != 0 ? 1u << ST_ATTACHMENT_DEPTH_STENCIL : 0u);
    pf->config.color_format = color.format;
    pf->config.depth_stencil_format = depth.format;
    pf->config.accum_format = accum_bits != 0 ? PIPE_FORMAT_R16G16B16A16_SNORM : PIPE_FORMAT_NONE;
    pf->config.samples = static_cast<int32_t>(samples);
    pf->config.render_buffer = -1;
    ++g->total_format_count;
    // This count marks where the window formats end, which holds only while no window format is
    // added after an extended one.
    if (!extended) ++g->window_format_count;
}

// The loop order sets the index order: fewer samples first, then single before double buffering,
// then the depth rows, each without and then with accumulation bits.
void add_color_row(bool extended, const stw_pf_color_row &color, uint32_t color_bind) {
    pipe_driver *driver = stw_globals->driver;
    const int forced = atoi(debug_get_option("PLUV_FORCE_MSAA", "0"));
    for (uint32_t samples : kSampleCounts) {
        // A forced count keeps only the equal entry of kSampleCounts: 4 leaves the 4-sample
        // formats, while a count not listed, such as 2, leaves none. Zero or text that is no
        // number forces nothing.
        if (forced != 0 && static_cast<uint32_t>(forced) != samples) continue;
        if (!driver->supports_format(driver, color.format, PIPE_TARGET_2D, samples, color_bind)) continue;
        for (bool doublebuffer : {false, true}) {
            for (const stw_pf_depth_row &depth : kDepthRows) {
                if (!driver->supports_format(driver, depth.format, PIPE_TARGET_2D, samples, PIPE_BIND_DEPTH_STENCIL))
                    continue;
                for (uint8_t accum : {uint8_t{0}, uint8_t{16}})
                    stw_add_pixel_format(extended, color, depth, accum, doublebuffer, samples);
            }
        }
    }
}

}  // namespace

void stw_init_pixel_formats() {
    for (const stw_pf_color_row &color : kColorRows)
        add_color_row(false, color, PIPE_BIND_RENDER_TARGET | PIPE_BIND_DISPLAY_TARGET);
    // The extended row goes last to keep the window formats contiguous from index 1. It is not
    // asked for display-target support, as its formats lack PFD_DRAW_TO_WINDOW.
    add_color_row(true, kExtendedColorRow, PIPE_BIND_RENDER_TARGET);
}

// Extended indices are accepted too, unlike in DrvSetPixelFormat, which stops at the window count.
// The sign is tested before the cast, which would turn a negative index into a huge one.
const stw_pixel_format *stw_pixel_format_get(int index) {
    if (stw_globals == nullptr || index <= 0 || static_cast<uint32_t>(index) > stw_globals->total_format_count)
        return nullptr;
    return &stw_globals->pixel_formats[index - 1];
}

uint32_t stw_pixel_format_window_count() { return stw_globals != nullptr ? stw_globals->window_format_count : 0; }
uint32_t stw_pixel_format_total_count() { return stw_globals != nullptr ? stw_globals->total_format_count : 0; }

// Returns the index with the lowest score, or 0 if no format passes the buffering test. Among
// equal scores the lowest index wins, because only a strictly smaller score replaces the best.
int stw_choose_pixel_format(const PIXELFORMATDESCRIPTOR *req) {
    const uint32_t total = stw_pixel_format_total_count();
    int best = 0;
    int best_score = 0x7FFFFFFF;
    for (uint32_t i = 1; i <= total; ++i) {
        const PIXELFORMATDESCRIPTOR &d = stw_globals->pixel_formats[i - 1].pfd;
        // Buffering is a condition, not a score: the exclusive or leaves the bit set when format
        // and request differ, and such a format is skipped unless the request does not care.
        if (!(req->dwFlags & PFD_DOUBLEBUFFER_DONTCARE) && ((d.dwFlags ^ req->dwFlags) & PFD_DOUBLEBUFFER)) continue;
        // Below the four size terms, a request for accumulation bits prefers a format that has
        // them (and one without prefers a format without), so that asking for an
        // accumulation buffer gives one.
        const bool accum_mismatch = (d.cAccumBits != 0) != (req->cAccumBits != 0);
        // Each weight exceeds the sum of those after it, so a colour match outranks all else: 8 +
        // 4 + 2 + 1 = 15 is still below 16. Sizes only match or differ; for a request of 24 depth
        // bits, 16 and 32 cost the same 8.
        const int score = (d.cColorBits != req->cColorBits ? 16 : 0) + (d.cDepthBits != req->cDepthBits ? 8 : 0) +
                          (d.cStencilBits != req->cStencilBits ? 4 : 0) + (d.cAlphaBits != req->cAlphaBits ? 2 : 0) +
                          (accum_mismatch ? 1 : 0);
        if (score < best_score) {
            best_score = score;
            best = static_cast<int>(i);
            if (score == 0) break;
        }
    }
    return best;
}

extern "C" OS_EXPORT LONG WINAPI DrvDescribePixelFormat(HDC hdc, INT index, ULONG size, PIXELFORMATDESCRIPTOR *pfd) {
    if (stw_globals == nullptr) return 0;
    // The formats are those of a window's DC: the DC of no window (one destroyed) has none.
    if (WindowFromDC(hdc) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const LONG count = static_cast<LONG>(stw_globals->window_format_count);
    // A null descriptor asks only for the count, so this comes before the checks of size and
    // index.
    if (pfd == nullptr) return count;
    const stw_pixel_format *pf = stw_pixel_format_get(index);
    if (size != sizeof(PIXELFORMATDESCRIPTOR) || pf == nullptr) return 0;
    *pfd = pf->pfd;
    return count;
}

extern "C" OS_EXPORT int WINAPI wglDescribePixelFormat(HDC hdc, int index, UINT size, PIXELFORMATDESCRIPTOR *pfd) {
    return static_cast<int>(DrvDescribePixelFormat(hdc, index, size, pfd));
}

extern "C" OS_EXPORT int WINAPI wglChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR *req) {
    if (req == nullptr || req->nSize != sizeof(PIXELFORMATDESCRIPTOR) || req->nVersion != 1 ||
        req->iPixelType != PFD_TYPE_RGBA)
        return 0;
    const DWORD f = req->dwFlags;
    if (!(f & PFD_DRAW_TO_WINDOW) || !(f & PFD_SUPPORT_OPENGL) || (f & PFD_DRAW_TO_BITMAP) || (f & PFD_SUPPORT_GDI))
        return 0;
    // No format in the list has PFD_STEREO, so a firm demand for it cannot be met.
    if ((f & PFD_STEREO) && !(f & PFD_STEREO_DONTCARE)) return 0;
    return stw_choose_pixel_format(req);
}

// Only window formats are accepted. A buffer that already exists is never changed: an ordinary
// window gets FALSE even for the index it already has, and a pbuffer's window gets TRUE.
extern "C" OS_EXPORT BOOL WINAPI DrvSetPixelFormat(HDC hdc, LONG index) {
    if (stw_globals == nullptr || index < 1 || static_cast<uint32_t>(index) > stw_globals->window_format_count)
        return FALSE;
    {
        // This scope gives up the framebuffer lock before stw_window_buffer_create, which takes it
        // itself.
        util_scoped_lock guard(&stw_globals->framebuffer_lock);
        if (stw_window_buffer *fb = stw_window_buffer_find_locked(hdc)) {
            // A window's format is set once; the hidden window of a pbuffer has its buffer
            // before the format is recorded.
            const BOOL result = fb->pbuffer ? TRUE : FALSE;
            stw_window_buffer_unlock(fb);
            return result;
        }
    }
    stw_window_buffer *fb = stw_window_buffer_create(hdc, static_cast<int>(index));
    if (fb == nullptr) return FALSE;
    // The new buffer comes back locked and has to be unlocked before the call into GDI below.
    stw_window_buffer_unlock(fb);
    // Recording the format with GDI comes back here on Windows, where the window's buffer
    // now answers at once.
    if (GetPixelFormat(hdc) == 0) SetPixelFormat(hdc, static_cast<int>(index), nullptr);
    return TRUE;
}

extern "C" OS_EXPORT BOOL WINAPI wglSetPixelFormat(HDC hdc, int index, const PIXELFORMATDESCRIPTOR *) {
    return DrvSetPixelFormat(hdc, index);
}

extern "C" OS_EXPORT int WINAPI wglGetPixelFormat(HDC hdc) {
    if (stw_globals == nullptr) return 0;
    util_scoped_lock guard(&stw_globals->framebuffer_lock);
    stw_window_buffer *fb = stw_window_buffer_find_locked(hdc);
    if (fb == nullptr) return 0;
    // The index is the one the buffer was created with, not gdi_pixel_format, which is 1 for an
    // extended format. A window without a buffer gives 0.
    const int index = fb->pixel_format;
    stw_window_buffer_unlock(fb);
    return index;
}
