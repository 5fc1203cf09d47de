// The WGL extension functions: extension strings, pixel-format attributes and the chooser,
// context creation with attributes, pbuffers and the swap interval.
#include <string.h>

#include <string>
#include <vector>

#include "gl/vorn_wgl.h"
#include "wgl/stw_device.h"
#include "wgl_fixture.h"

namespace {

using WglExt = wgl_test;

// Does not check the lookup: a missing function comes back as null, and the tests call straight
// through the result.
template <typename F>
F proc(const char *name) {
    return reinterpret_cast<F>(wglGetProcAddress(name));
}

TEST_F(WglExt, ExtensionStringsAndSwapInterval) {
    // Compared as a whole, so adding, dropping or reordering an extension means changing this
    // string. Swap control is not listed, although its two functions can be fetched and called
    // below.
    const char *want =
        "WGL_ARB_create_context WGL_ARB_create_context_profile WGL_ARB_extensions_string WGL_ARB_multisample "
        "WGL_ARB_pbuffer WGL_ARB_pixel_format WGL_EXT_create_context_es_profile WGL_EXT_create_context_es2_profile "
        "WGL_EXT_extensions_string";
    wgl_window w(4, 4, 0);
    EXPECT_STREQ(proc<PFNWGLGETEXTENSIONSSTRINGARBPROC>("wglGetExtensionsStringARB")(w.hdc), want);
    EXPECT_EQ(wglGetExtensionsStringARB(nullptr), nullptr);
    EXPECT_STREQ(proc<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT")(), want);
    // The call accepts an interval of 5, yet the getter goes on reporting 0: success here does not
    // mean that the interval took effect.
    EXPECT_TRUE(proc<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT")(5));
    EXPECT_EQ(proc<PFNWGLGETSWAPINTERVALEXTPROC>("wglGetSwapIntervalEXT")(), 0);
}

TEST_F(WglExt, PixelFormatAttributesAsContextLibrariesQueryThem) {
    // The order of this list defines the columns of the rows below; an attribute added here needs
    // a value at the same position in every row.
    const int attrs[] = {WGL_NUMBER_PIXEL_FORMATS_ARB, WGL_DRAW_TO_WINDOW_ARB, WGL_SUPPORT_OPENGL_ARB,
                         WGL_DOUBLE_BUFFER_ARB, WGL_PIXEL_TYPE_ARB, WGL_ACCELERATION_ARB, WGL_SWAP_METHOD_ARB,
                         WGL_COLOR_BITS_ARB, WGL_RED_SHIFT_ARB, WGL_ALPHA_BITS_ARB, WGL_ACCUM_BITS_ARB,
                         WGL_DEPTH_BITS_ARB, WGL_STENCIL_BITS_ARB, WGL_SAMPLE_BUFFERS_ARB, WGL_SAMPLES_ARB,
                         WGL_MAX_PBUFFER_WIDTH_ARB};
    constexpr int n = sizeof(attrs) / sizeof(attrs[0]);
    struct row {
        int format;
        int values[n];
    };
    // The largest pbuffer width depends on the driver, so the expected value is read from the
    // running library rather than written into the table.
    const int max = stw_globals->max_2d_size;
    // The rows cover three kinds of format: 21 is double-buffered with 24-bit colour, 26 is
    // single-buffered with alpha and an accumulation buffer, and 49 is a float format that cannot
    // draw to a window. The leading 72 is the number of formats and does not vary with the format
    // asked about.
    const row rows[] = {
        {21, {72, 1, 1, 1, WGL_TYPE_RGBA_ARB, WGL_FULL_ACCELERATION_ARB, WGL_SWAP_EXCHANGE_ARB, 24, 16, 0, 0, 24, 8, 0, 0, max}},
        {26, {72, 1, 1, 0, WGL_TYPE_RGBA_ARB, WGL_FULL_ACCELERATION_ARB, WGL_SWAP_UNDEFINED_ARB, 32, 16, 8, 64, 32, 0, 0, 0, max}},
        {49, {72, 0, 1, 0, WGL_TYPE_RGBA_FLOAT_ARB, WGL_FULL_ACCELERATION_ARB, WGL_SWAP_UNDEFINED_ARB, 128, 0, 32, 0, 32, 0, 0, 0, max}},
    };
    auto get = proc<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    for (const row &r : rows) {
        int values[n] = {};
        ASSERT_TRUE(get(nullptr, r.format, 0, n, attrs, values)) << r.format;
        for (int i = 0; i < n; ++i) EXPECT_EQ(values[i], r.values[i]) << r.format << " attribute " << std::hex << attrs[i];
    }
    int v = -1;
    const int count_attr = WGL_NUMBER_PIXEL_FORMATS_ARB, depth_attr = WGL_DEPTH_BITS_ARB;
    EXPECT_TRUE(get(nullptr, 0, 0, 1, &count_attr, &v));  // the count needs no valid format
    // With 72 formats numbered from 1, 73 is the first index past the end.
    EXPECT_FALSE(get(nullptr, 73, 0, 1, &depth_attr, &v));
    EXPECT_FALSE(get(nullptr, 1, 1, 1, &depth_attr, &v));  // only for the main plane
    FLOAT f = 0;
    // The float query takes the same integer attribute names and differs only in the type of the
    // values it returns.
    EXPECT_TRUE(proc<PFNWGLGETPIXELFORMATATTRIBFVARBPROC>("wglGetPixelFormatAttribfvARB")(nullptr, 21, 0, 1, &depth_attr, &f));
    EXPECT_EQ(f, 24.0f);
}

TEST_F(WglExt, ChooserKeepsListOrderAndRanksByWeight) {
    auto choose = proc<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    // Room for more than the 72 formats, so a count below 80 is the true number of matches and not
    // the limit of the buffer.
    std::vector<int> formats(80);
    UINT count = 0;
    // Attribute lists are name and value pairs ended by a single 0. The 48 formats that can draw
    // to a window are numbers 1 to 48, and with equal rank they come back in that order.
    const int window_only[] = {WGL_DRAW_TO_WINDOW_ARB, 1, 0};
    ASSERT_TRUE(choose(nullptr, window_only, nullptr, 80, formats.data(), &count));
    ASSERT_EQ(count, 48u);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(formats[i], i + 1);
    // The colour depth is a minimum, not an exact match: the count stays at 48, and the value only
    // changes the ranking.
    const int with_color[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_COLOR_BITS_ARB, 24, 0};
    ASSERT_TRUE(choose(nullptr, with_color, nullptr, 80, formats.data(), &count));
    ASSERT_EQ(count, 48u);
    EXPECT_EQ(formats[0], 1);
    EXPECT_EQ(formats[23], 24);
    EXPECT_EQ(formats[24], 25);  // the 32-bit formats after the exact ones
    const int unknown_only[] = {WGL_TRANSPARENT_ARB, 1, 0};
    // This attribute rules no format out, so the limit of 5 decides the result: the reported count
    // is the number of entries written, not the number of matches.
    ASSERT_TRUE(choose(nullptr, unknown_only, nullptr, 5, formats.data(), &count));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(formats[4], 5);
    // In a float list the attribute names are floats as well, and 0.0f ends it. Both lists apply
    // to the same search: format 21 comes first, being double-buffered with 24 depth and 8 stencil
    // bits.
    const FLOAT float_attrs[] = {static_cast<FLOAT>(WGL_DEPTH_BITS_ARB), 24.0f, 0.0f};
    const int doubled[] = {WGL_DOUBLE_BUFFER_ARB, 1, WGL_STENCIL_BITS_ARB, 8, 0};
    ASSERT_TRUE(choose(nullptr, doubled, float_attrs, 80, formats.data(), &count));
    ASSERT_GT(count, 0u);
    EXPECT_EQ(formats[0], 21);
    // A hostile float attribute is truncated safely and ignored when unknown.
    const FLOAT huge[] = {3e38f, 1.0f, 0.0f};
    // A null integer list is accepted and adds no conditions, so all 72 formats come back.
    EXPECT_TRUE(choose(nullptr, nullptr, huge, 80, formats.data(), &count));
    EXPECT_EQ(count, 72u);
}

TEST_F(WglExt, CreateContextAttribsGivesTheAskedProfilesAndTheirErrors) {
    wgl_window w(8, 8, choose_typical());
    auto create = proc<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    // As context libraries do: a helper context first, made current and deleted.
    HGLRC helper = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, helper));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(helper);
    // What the driver allows: a request above it fails in the state tracker.
    int32_t core = 0, compat = 0, es1 = 0, es2 = 0;
    st_config_options options{};
    // Yields the highest version of each API as major * 10 + minor, the same scale as needs_core
    // and needs_compat.
    stw_globals->tracker->max_versions(stw_globals->tracker, stw_globals->host, &options, &core, &compat, &es1, &es2);
    // The attributes are stored without the closing 0, which the loop appends. A row is expected
    // to fail in two ways: always, when version_prefix is null, or only on a driver below the
    // version it needs.
    struct row {
        std::vector<int> attribs;
        // Searched for anywhere in the version string, not just at its start, which is how "(Core
        // Profile)" can match.
        const char *version_prefix;  // null: creation fails
        DWORD error;
        int needs_core = 0;  // core or compatibility version (major * 10 + minor) the row needs
        int needs_compat = 0;
    };
    // The first two rows show that a context may be newer than the request: asking for 2.1, or for
    // nothing, gives 3.0. The failing rows separate versions that do not exist or are not offered
    // from bad profile masks, bad flags and unknown attributes, each with its own error.
    const row rows[] = {
        {{}, "3.0", 0},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_MINOR_VERSION_ARB, 1}, "3.0", 0},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 2, WGL_CONTEXT_FLAGS_ARB,
          WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB}, "(Core Profile)", 0, 32},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB,
          WGL_CONTEXT_CORE_PROFILE_BIT_ARB}, "(Core Profile)", 0, 33},
        // Forward-compatible 3.0 and 3.1 requests have no deprecated functions: core contexts.
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 1, WGL_CONTEXT_FLAGS_ARB,
          WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB}, "(Core Profile)", 0, 31},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0, WGL_CONTEXT_FLAGS_ARB,
          WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB}, "(Core Profile)", 0, 30},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_ES2_PROFILE_BIT_EXT}, "OpenGL ES", 0},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 2, WGL_CONTEXT_FLAGS_ARB,
          WGL_CONTEXT_DEBUG_BIT_ARB, WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB}, "3.", 0, 0, 32},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 4}, nullptr, ERROR_INVALID_VERSION_ARB},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 6}, nullptr, ERROR_INVALID_VERSION_ARB},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB}, nullptr,
         ERROR_INVALID_VERSION_ARB},
        {{WGL_CONTEXT_MAJOR_VERSION_ARB, 2, WGL_CONTEXT_MINOR_VERSION_ARB, 1, WGL_CONTEXT_PROFILE_MASK_ARB,
          WGL_CONTEXT_ES_PROFILE_BIT_EXT}, nullptr, ERROR_INVALID_VERSION_ARB},
        {{WGL_CONTEXT_PROFILE_MASK_ARB, 3}, nullptr, ERROR_INVALID_PROFILE_ARB},
        {{WGL_CONTEXT_FLAGS_ARB, 8}, nullptr, ERROR_INVALID_PARAMETER},
        {{0x1234, 1}, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const row &r : rows) {
        std::vector<int> list = r.attribs;
        list.push_back(0);
        // Cleared first, so that an error left by an earlier row cannot satisfy the check.
        SetLastError(0);
        HGLRC ctx = create(w.hdc, nullptr, list.data());
        // Here the request is valid but above the driver's limit, so only the null result is
        // checked and not the error code.
        if (r.needs_core > core || r.needs_compat > compat) {
            EXPECT_EQ(ctx, nullptr) << "core " << core << " compatibility " << compat;
            continue;
        }
        if (r.version_prefix == nullptr) {
            EXPECT_EQ(ctx, nullptr);
            EXPECT_EQ(GetLastError(), r.error) << list[1];
            continue;
        }
        ASSERT_NE(ctx, nullptr) << list.size()  << " " << list[1];
        ASSERT_TRUE(wglMakeCurrent(w.hdc, ctx));
        const std::string version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
        EXPECT_NE(version.find(r.version_prefix), std::string::npos) << version;
        // A core context's version string can contain "3." too, so the compatibility row also has
        // to show that "Core" is absent.
        if (std::string(r.version_prefix) == "3.") {
            EXPECT_EQ(version.find("Core"), std::string::npos) << version;
        }
        // A matching version string does not prove that the context can draw, so each one also
        // clears the window and shows the result.
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(wglSwapBuffers(w.hdc));
        EXPECT_TRUE(w.all(rgb(0, 255, 0))) << version;
        wglMakeCurrent(nullptr, nullptr);
        EXPECT_TRUE(wglDeleteContext(ctx));
    }
}

TEST_F(WglExt, PbuffersRenderReadBackAndCheckTheirHandles) {
    auto create = proc<PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
    auto get_dc = proc<PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
    auto release_dc = proc<PFNWGLRELEASEPBUFFERDCARBPROC>("wglReleasePbufferDCARB");
    auto destroy = proc<PFNWGLDESTROYPBUFFERARBPROC>("wglDestroyPbufferARB");
    auto query = proc<PFNWGLQUERYPBUFFERARBPROC>("wglQueryPbufferARB");
    // Neither a window nor a device context is needed here: the first argument is null and format
    // 21 alone describes the buffer, 24 by 12 pixels.
    HPBUFFERARB pb = create(nullptr, 21, 24, 12, nullptr);
    ASSERT_NE(pb, nullptr);
    HDC dc = get_dc(pb);
    ASSERT_NE(dc, nullptr);
    int v = 0;
    EXPECT_TRUE(query(pb, WGL_PBUFFER_WIDTH_ARB, &v));
    EXPECT_EQ(v, 24);
    EXPECT_TRUE(query(pb, WGL_PBUFFER_HEIGHT_ARB, &v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(query(pb, WGL_PBUFFER_LOST_ARB, &v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(query(pb, 0x1234, &v));
    EXPECT_TRUE(wglSetPixelFormat(dc, 21, nullptr));  // a pbuffer's window accepts its format again
    HGLRC ctx = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, ctx));
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Read back through the hidden window the pbuffer presents into.
    EXPECT_TRUE(wglSwapBuffers(dc));
    os_test_surface s;
    ASSERT_TRUE(os_test_window_surface(WindowFromDC(dc), &s));
    EXPECT_EQ(s.width, 24);
    EXPECT_EQ(s.pixels, std::vector<uint32_t>(24 * 12, rgb(0, 0, 255)));
    // The context is unbound and deleted before the pbuffer goes, so nothing holds on to its
    // framebuffer when the list is checked for being empty below.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(ctx);
    EXPECT_EQ(release_dc(pb, dc), 1);
    EXPECT_TRUE(destroy(pb));
    // The handle is gone: every pbuffer call refuses it.
    SetLastError(0);
    // The value of pb is still passed on purpose: the calls have to recognise a handle that is no
    // longer valid and report it, rather than use what it pointed to.
    EXPECT_FALSE(query(pb, WGL_PBUFFER_WIDTH_ARB, &v));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(get_dc(pb), nullptr);
    EXPECT_FALSE(destroy(nullptr));
    EXPECT_EQ(stw_globals->framebuffers, nullptr);

    // Sizes, formats and attributes.
    const int max = stw_globals->max_2d_size;
    // With this attribute an oversized request is reduced instead of refused. Each side is limited
    // separately: the width of 100000 becomes max, while the height of 10 stays.
    const int largest[] = {WGL_PBUFFER_LARGEST_ARB, 1, 0};
    HPBUFFERARB big = create(nullptr, 49, 100000, 10, largest);  // a float format: offscreen only
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(query(big, WGL_PBUFFER_WIDTH_ARB, &v));
    EXPECT_EQ(v, max);
    EXPECT_TRUE(query(big, WGL_PBUFFER_HEIGHT_ARB, &v));
    EXPECT_EQ(v, 10);
    EXPECT_TRUE(destroy(big));
    struct bad {
        int format, width, height;
        const int *attribs;
        DWORD error;
    };
    // The width attribute can be queried but is not accepted when creating, so a list holding it
    // is refused as invalid data.
    const int other_attr[] = {WGL_PBUFFER_WIDTH_ARB, 1, 0};
    // Formats 0 and 73 lie just outside 1 to 72. The last row asks for one pixel more than the
    // limit without the largest attribute, so it fails where the request above was reduced.
    for (const bad &b : {bad{0, 4, 4, nullptr, ERROR_INVALID_PIXEL_FORMAT}, bad{73, 4, 4, nullptr, ERROR_INVALID_PIXEL_FORMAT},
                         bad{21, 0, 4, nullptr, ERROR_INVALID_DATA}, bad{21, 4, -1, nullptr, ERROR_INVALID_DATA},
                         bad{21, 4, 4, other_attr, ERROR_INVALID_DATA},
                         bad{21, max + 1, 4, nullptr, ERROR_NO_SYSTEM_RESOURCES}}) {
        SetLastError(0);
        EXPECT_EQ(create(nullptr, b.format, b.width, b.height, b.attribs), nullptr) << b.format << " " << b.width;
        EXPECT_EQ(GetLastError(), b.error) << b.format << " " << b.width;
    }
}

}  // namespace
