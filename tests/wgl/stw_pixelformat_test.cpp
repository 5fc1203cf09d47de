// The pixel-format list on Rastello over the GDI target: its layout, describe, choose,
// set and get, and the forced sample count.
#include <stdlib.h>

#include "pipe/format/u_format.h"
#include "wgl/stw_device.h"
#include "wgl_fixture.h"

namespace {

using WglPixelFormat = wgl_test;

// Formats 1 to 48 can go on a window. The extended ones, 49 to 72, can be described by index too,
// but the count that wglDescribePixelFormat returns leaves them out.
TEST_F(WglPixelFormat, ListHoldsFortyEightWindowAndTwentyFourFloatFormats) {
    PIXELFORMATDESCRIPTOR pfd{};
    wgl_window w(8, 8, 0);
    // With a null descriptor the call only reports the count, so neither the index 999 nor the
    // size 0 is refused.
    EXPECT_EQ(wglDescribePixelFormat(w.hdc, 999, 0, nullptr), 48);
    EXPECT_EQ(stw_pixel_format_total_count(), 72u);
    struct row {
        int index;
        DWORD flags;
        int color, alpha, depth, stencil, accum;
    };
    // 0x8225 is 0x8024 plus PFD_DOUBLEBUFFER (0x1) and PFD_SWAP_EXCHANGE (0x200). Rows 49 and 72
    // lack PFD_DRAW_TO_WINDOW (0x4), which sets them apart from the window formats. Formats 1 and
    // 2 are twins that differ only in their accumulation bits.
    const row rows[] = {
        {1, 0x8024, 24, 0, 32, 0, 0},   {2, 0x8024, 24, 0, 32, 0, 64}, {10, 0x8024, 24, 0, 24, 8, 64},
        {13, 0x8225, 24, 0, 32, 0, 0},  {21, 0x8225, 24, 0, 24, 8, 0}, {25, 0x8024, 32, 8, 32, 0, 0},
        {48, 0x8225, 32, 8, 24, 8, 64}, {49, 0x8020, 128, 32, 32, 0, 0}, {72, 0x8221, 128, 32, 24, 8, 64},
    };
    for (const row &r : rows) {
        // An assert, because after a refused describe the checks below would compare the previous
        // row's values, still held in the shared descriptor.
        ASSERT_EQ(wglDescribePixelFormat(w.hdc, r.index, sizeof(pfd), &pfd), 48) << r.index;
        EXPECT_EQ(pfd.dwFlags, r.flags) << r.index;
        EXPECT_EQ(pfd.cColorBits, r.color) << r.index;
        EXPECT_EQ(pfd.cAlphaBits, r.alpha) << r.index;
        EXPECT_EQ(pfd.cDepthBits, r.depth) << r.index;
        EXPECT_EQ(pfd.cStencilBits, r.stencil) << r.index;
        EXPECT_EQ(pfd.cAccumBits, r.accum) << r.index;
    }
    EXPECT_EQ(stw_pixel_format_get(21)->config.depth_stencil_format, PIPE_FORMAT_Z24_UNORM_S8_UINT);
    EXPECT_EQ(stw_pixel_format_get(2)->config.accum_format, PIPE_FORMAT_R16G16B16A16_SNORM);
    // Front and back left, and the depth-stencil buffer of a row with depth bits.
    EXPECT_EQ(stw_pixel_format_get(13)->config.buffer_mask, 3u | 1u << ST_ATTACHMENT_DEPTH_STENCIL);
    // A single-buffered format has the front left bit alone, 1 where format 13 has 3.
    EXPECT_EQ(stw_pixel_format_get(1)->config.buffer_mask, 1u | 1u << ST_ATTACHMENT_DEPTH_STENCIL);
    // Refused describes.
    EXPECT_EQ(wglDescribePixelFormat(w.hdc, 1, sizeof(pfd) - 1, &pfd), 0);
    EXPECT_EQ(wglDescribePixelFormat(w.hdc, 0, sizeof(pfd), &pfd), 0);
    EXPECT_EQ(wglDescribePixelFormat(w.hdc, 73, sizeof(pfd), &pfd), 0);
    // No window's DC: no formats.
    EXPECT_EQ(wglDescribePixelFormat(nullptr, 1, sizeof(pfd), &pfd), 0);
}

TEST_F(WglPixelFormat, ChooseScoresExactMatchesAndRefusesBadRequests) {
    EXPECT_EQ(choose_typical(), 21);
    struct row {
        DWORD flags;
        int color, alpha, depth, stencil;
        int chosen;
        int accum = 0;
    };
    const row rows[] = {
        {PFD_DOUBLEBUFFER, 32, 8, 24, 8, 45},
        {0, 24, 0, 24, 8, 9},
        {PFD_DOUBLEBUFFER_DONTCARE, 24, 0, 16, 0, 7},
        {PFD_DOUBLEBUFFER, 128, 32, 32, 0, 61},  // an extended format: cannot be set on a window
        {PFD_STEREO | PFD_STEREO_DONTCARE, 24, 0, 32, 0, 1},
        {PFD_STEREO, 24, 0, 24, 8, 0},
        {PFD_SUPPORT_GDI, 24, 0, 24, 8, 0},
        {PFD_DRAW_TO_BITMAP, 24, 0, 24, 8, 0},
        // Asking for accumulation bits picks the twin with an accumulation buffer.
        {PFD_DOUBLEBUFFER, 24, 0, 24, 8, 22, 64},
        {PFD_DOUBLEBUFFER, 32, 8, 24, 8, 46, 32},
    };
    for (const row &r : rows) {
        // The row's flags replace the default PFD_DOUBLEBUFFER, so a row with 0 asks for a
        // single-buffered format. Drawing to a window and OpenGL support are requested in every
        // row.
        PIXELFORMATDESCRIPTOR pfd = typical_request(r.flags);
        pfd.cColorBits = static_cast<BYTE>(r.color);
        pfd.cAlphaBits = static_cast<BYTE>(r.alpha);
        pfd.cDepthBits = static_cast<BYTE>(r.depth);
        pfd.cStencilBits = static_cast<BYTE>(r.stencil);
        pfd.cAccumBits = static_cast<BYTE>(r.accum);
        // Valid indices start at 1, so an expected 0 means that no format meets the request.
        // PFD_STEREO alone ends that way, while PFD_STEREO_DONTCARE beside it lifts the demand and
        // yields format 1.
        EXPECT_EQ(wglChoosePixelFormat(nullptr, &pfd), r.chosen) << r.color << " " << r.depth << " " << r.accum;
    }
    PIXELFORMATDESCRIPTOR bad = typical_request();
    // One byte short of the 40 that the structure takes.
    bad.nSize = 39;
    EXPECT_EQ(wglChoosePixelFormat(nullptr, &bad), 0);
    EXPECT_EQ(wglChoosePixelFormat(nullptr, nullptr), 0);
}

TEST_F(WglPixelFormat, SetOnceOnAWindowAndNeverAnExtendedFormat) {
    wgl_window w(4, 4, 0);
    EXPECT_EQ(wglGetPixelFormat(w.hdc), 0);
    EXPECT_FALSE(wglSetPixelFormat(w.hdc, 61, nullptr));
    EXPECT_FALSE(wglSetPixelFormat(w.hdc, 0, nullptr));
    // The two refused calls above must leave the window without a format, or this first valid set
    // would fail as a second one.
    EXPECT_TRUE(wglSetPixelFormat(w.hdc, 21, nullptr));
    EXPECT_EQ(wglGetPixelFormat(w.hdc), 21);
    EXPECT_EQ(GetPixelFormat(w.hdc), 21);  // recorded with GDI too
    // A second set is refused even when it names the format already in place.
    EXPECT_FALSE(wglSetPixelFormat(w.hdc, 21, nullptr));
    EXPECT_FALSE(wglSetPixelFormat(w.hdc, 3, nullptr));
    // Destroying the window releases its buffer.
    w.destroy();
    EXPECT_EQ(stw_globals->framebuffers, nullptr);
}

// A plain TEST, not the fixture, since the variable has to be set before the library loads. Each
// value gets its own load and unload.
TEST(WglPixelFormatForced, ForcedSampleCountsOtherThanZeroEmptyTheList) {
    struct row {
        const char *value;
        uint32_t total;
    };
    for (const row r : {row{"4", 0}, row{"3", 0}, row{"abc", 72}, row{"0", 72}}) {
        setenv("PLUV_FORCE_MSAA", r.value, 1);
        DllMain(nullptr, DLL_ATTACH, nullptr);
        EXPECT_EQ(stw_pixel_format_total_count(), r.total) << r.value;
        DllMain(nullptr, DLL_DETACH, nullptr);
    }
    // Later tests in the same process would otherwise load the library with the last value still
    // set.
    unsetenv("PLUV_FORCE_MSAA");
}

}  // namespace
