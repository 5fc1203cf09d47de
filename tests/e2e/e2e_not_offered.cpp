// What the library does not offer, as a program meets it: font display lists and layer planes
// refused, wglCopyContext refused, the swap interval accepted but not applied, no context
// robustness, the imaging subset refused, S3TC only with the codec library, texture borders
// dropped.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr unsigned long kErrorInvalidParameter = 87;

template <typename Fn>
Fn proc(const char *name) {
    return reinterpret_cast<Fn>(e2e::gl_proc(name));
}

bool has_word(const char *list, const char *word) {
    if (list == nullptr) return false;
    const size_t n = strlen(word);
    for (const char *p = strstr(list, word); p != nullptr; p = strstr(p + 1, word))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

bool gl_has_extension(const e2e::gl_api &gl, const char *name) {
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i)
        if (strcmp(reinterpret_cast<const char *>(gl.GetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0) return true;
    return false;
}

}  // namespace

// wglUseFontBitmaps and wglUseFontOutlines make no display lists and return FALSE; no pixel
// format has overlay or underlay planes, so every layer-plane function fails for plane 1 and
// only the main plane (0) takes contexts and swaps.
E2E_CASE(not_offered_font_lists_and_layer_planes_are_refused) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const HDC dc = c.dc();
    const DWORD base = 1000;
    for (const char *name : {"wglUseFontBitmapsA", "wglUseFontBitmapsW"}) {
        const auto fn = proc<PFNWGLUSEFONTBITMAPSPROC>(name);
        E2E_REQUIRE(fn != nullptr);
        E2E_CHECK_EQ(fn(dc, 0, 256, base), FALSE) << name;
    }
    for (const char *name : {"wglUseFontOutlinesA", "wglUseFontOutlinesW"}) {
        const auto fn = proc<PFNWGLUSEFONTOUTLINESPROC>(name);
        E2E_REQUIRE(fn != nullptr);
        GLYPHMETRICSFLOAT metrics[4] = {};
        E2E_CHECK_EQ(fn(dc, 'A', 4, base, 0.0f, 0.1f, WGL_FONT_POLYGONS, metrics), FALSE) << name;
    }
    for (DWORD list = base; list < base + 256; ++list) E2E_CHECK(!gl.IsList(list)) << "list " << list;

    const int format = e2e::wgl().GetPixelFormat(dc);
    PIXELFORMATDESCRIPTOR pfd{};
    const int formats = e2e::wgl().DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
    for (int i = 1; i <= formats; ++i) {
        e2e::wgl().DescribePixelFormat(dc, i, sizeof pfd, &pfd);
        E2E_CHECK_EQ(int(pfd.bReserved), 0) << "overlay and underlay planes of format " << i;
    }
    const int plane_attribs[2] = {WGL_NUMBER_OVERLAYS_ARB, WGL_NUMBER_UNDERLAYS_ARB};
    int planes[2] = {-1, -1};
    E2E_CHECK(e2e::wgl().GetPixelFormatAttribivARB(dc, format, 0, 2, plane_attribs, planes));
    E2E_CHECK(planes[0] == 0 && planes[1] == 0);

    LAYERPLANEDESCRIPTOR lpd{};
    E2E_CHECK_EQ(proc<PFNWGLDESCRIBELAYERPLANEPROC>("wglDescribeLayerPlane")(dc, format, 1, sizeof lpd, &lpd), FALSE);
    COLORREF entries[4] = {};
    E2E_CHECK_EQ(proc<PFNWGLGETLAYERPALETTEENTRIESPROC>("wglGetLayerPaletteEntries")(dc, 1, 0, 4, entries), 0);
    E2E_CHECK_EQ(proc<PFNWGLSETLAYERPALETTEENTRIESPROC>("wglSetLayerPaletteEntries")(dc, 1, 0, 4, entries), 0);
    E2E_CHECK_EQ(proc<PFNWGLREALIZELAYERPALETTEPROC>("wglRealizeLayerPalette")(dc, 1, TRUE), FALSE);

    const auto create_layer = proc<PFNWGLCREATELAYERCONTEXTPROC>("wglCreateLayerContext");
    E2E_REQUIRE(create_layer != nullptr);
    E2E_CHECK(create_layer(dc, 1) == nullptr);
    E2E_CHECK(create_layer(dc, -1) == nullptr);
    const HGLRC main_plane = create_layer(dc, 0);
    E2E_CHECK(main_plane != nullptr);
    if (main_plane != nullptr) {
        E2E_CHECK(e2e::wgl().DeleteContext(main_plane));
    }
    E2E_CHECK(c.make_current());

    // Swapping only an overlay plane does nothing; the main plane's swap shows the frame.
    const auto swap_layers = proc<PFNWGLSWAPLAYERBUFFERSPROC>("wglSwapLayerBuffers");
    E2E_REQUIRE(swap_layers != nullptr);
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    E2E_CHECK_EQ(swap_layers(dc, WGL_SWAP_OVERLAY1), FALSE);
    E2E_CHECK_EQ(swap_layers(dc, WGL_SWAP_MAIN_PLANE), TRUE);
    E2E_CHECK_PRESENTED(c, 3, 3, 0x0000FFu);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// wglCopyContext copies nothing and returns FALSE, whatever the mask.
E2E_CASE(not_offered_copy_context_is_refused) {
    e2e::context source({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    e2e::context destination({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(source.ok() && destination.ok());
    E2E_CHECK(source.make_current());
    source.gl.ClearColor(1, 0, 0, 1);
    source.gl.LineWidth(3.0f);
    E2E_CHECK(destination.make_current());
    destination.gl.ClearColor(0, 1, 0, 1);
    const auto copy = proc<PFNWGLCOPYCONTEXTPROC>("wglCopyContext");
    E2E_REQUIRE(copy != nullptr);
    for (UINT mask : {UINT(GL_COLOR_BUFFER_BIT), UINT(GL_LINE_BIT), UINT(GL_ALL_ATTRIB_BITS)}) {
        E2E_CHECK_EQ(copy(source.rc(), destination.rc(), mask), FALSE) << "mask " << mask;
    }
    E2E_CHECK(e2e::wgl().GetCurrentContext() == destination.rc());
    float clear[4] = {}, width = 0;
    destination.gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    destination.gl.GetFloatv(GL_LINE_WIDTH, &width);
    E2E_CHECK(clear[0] == 0 && clear[1] == 1 && clear[2] == 0 && clear[3] == 1);
    E2E_CHECK_EQ(width, 1.0f);
    E2E_CHECK_GL_ERROR(destination, GL_NO_ERROR);
}

// wglSwapIntervalEXT accepts every interval and applies none: wglGetSwapIntervalEXT answers 0
// and each swap shows its frame at once.
E2E_CASE(not_offered_swap_interval_is_accepted_not_applied) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const auto set = proc<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
    const auto get = proc<PFNWGLGETSWAPINTERVALEXTPROC>("wglGetSwapIntervalEXT");
    E2E_REQUIRE(set != nullptr && get != nullptr);
    const struct {
        int interval;
        float r, g, b;
        uint32_t shown;
    } rows[] = {{1, 1, 0, 0, 0xFF0000u}, {5, 0, 1, 0, 0x00FF00u}, {0, 0, 0, 1, 0x0000FFu}};
    for (const auto &row : rows) {
        E2E_CHECK_EQ(set(row.interval), TRUE) << row.interval;
        E2E_CHECK_EQ(get(), 0) << row.interval;
        c.gl.ClearColor(row.r, row.g, row.b, 1);
        c.gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK(c.swap());
        E2E_CHECK_PRESENTED(c, 5, 5, row.shown);
    }
}

// WGL_ARB_create_context_robustness is not offered: its attribute and its flag are refused
// with ERROR_INVALID_PARAMETER.
E2E_CASE(not_offered_context_robustness) {
    e2e::context helper({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(helper.ok());
    const e2e::wgl_api &w = e2e::wgl();
    E2E_REQUIRE(w.CreateContextAttribsARB != nullptr && w.GetExtensionsStringARB != nullptr);
    E2E_CHECK(!has_word(w.GetExtensionsStringARB(helper.dc()), "WGL_ARB_create_context_robustness"));
    E2E_CHECK(has_word(w.GetExtensionsStringARB(helper.dc()), "WGL_ARB_create_context"));
    const int with_strategy[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0,
                                 WGL_CONTEXT_RESET_NOTIFICATION_STRATEGY_ARB, WGL_NO_RESET_NOTIFICATION_ARB, 0};
    const int with_flag[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0,
                             WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_ROBUST_ACCESS_BIT_ARB, 0};
    for (const int *attribs : {with_strategy, with_flag}) {
        e2e::set_last_error(0);
        const HGLRC rc = w.CreateContextAttribsARB(helper.dc(), nullptr, attribs);
        E2E_CHECK(rc == nullptr);
        if (rc != nullptr) w.DeleteContext(rc);
        E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidParameter);
    }
    E2E_CHECK(w.GetCurrentContext() == helper.rc());
    GLint flags = -1;
    helper.gl.GetIntegerv(GL_CONTEXT_FLAGS, &flags);
    E2E_CHECK_EQ(flags & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT, 0);
}

// The imaging subset (colour tables, convolution, histogram, minmax) is refused: each of its
// functions records GL_INVALID_OPERATION and touches neither state nor the program's memory.
E2E_CASE(not_offered_imaging_subset_is_refused) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_CHECK(!gl_has_extension(gl, "GL_ARB_imaging"));
    uint8_t table[4 * 256] = {};
    uint8_t out[4 * 256];
    memset(out, 0xA5, sizeof out);
    GLint iv[4] = {-7, -7, -7, -7};
    GLfloat fv[4] = {-7, -7, -7, -7};
    const struct {
        const char *name;
        std::function<void()> call;
    } calls[] = {
        {"glColorTable", [&] { gl.ColorTable(GL_COLOR_TABLE, GL_RGBA8, 256, GL_RGBA, GL_UNSIGNED_BYTE, table); }},
        {"glColorSubTable", [&] { gl.ColorSubTable(GL_COLOR_TABLE, 0, 16, GL_RGBA, GL_UNSIGNED_BYTE, table); }},
        {"glCopyColorTable", [&] { gl.CopyColorTable(GL_COLOR_TABLE, GL_RGBA8, 0, 0, 16); }},
        {"glGetColorTable", [&] { gl.GetColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, out); }},
        {"glGetColorTableParameteriv", [&] { gl.GetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, iv); }},
        {"glConvolutionFilter2D",
         [&] { gl.ConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA8, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, table); }},
        {"glConvolutionParameteri",
         [&] { gl.ConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GL_REDUCE); }},
        {"glGetConvolutionFilter", [&] { gl.GetConvolutionFilter(GL_CONVOLUTION_2D, GL_RGBA, GL_UNSIGNED_BYTE, out); }},
        {"glGetConvolutionParameterfv",
         [&] { gl.GetConvolutionParameterfv(GL_CONVOLUTION_2D, GL_CONVOLUTION_FILTER_SCALE, fv); }},
        {"glSeparableFilter2D",
         [&] { gl.SeparableFilter2D(GL_SEPARABLE_2D, GL_RGBA8, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, table, table); }},
        {"glHistogram", [&] { gl.Histogram(GL_HISTOGRAM, 256, GL_RGBA8, GL_FALSE); }},
        {"glGetHistogram", [&] { gl.GetHistogram(GL_HISTOGRAM, GL_FALSE, GL_RGBA, GL_UNSIGNED_BYTE, out); }},
        {"glGetHistogramParameteriv", [&] { gl.GetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_WIDTH, iv); }},
        {"glResetHistogram", [&] { gl.ResetHistogram(GL_HISTOGRAM); }},
        {"glMinmax", [&] { gl.Minmax(GL_MINMAX, GL_RGBA8, GL_FALSE); }},
        {"glGetMinmax", [&] { gl.GetMinmax(GL_MINMAX, GL_FALSE, GL_RGBA, GL_UNSIGNED_BYTE, out); }},
        {"glResetMinmax", [&] { gl.ResetMinmax(GL_MINMAX); }},
    };
    for (const auto &call : calls) {
        call.call();
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << call.name;
    }
    for (uint8_t b : out) E2E_CHECK_EQ(b, 0xA5);
    E2E_CHECK(iv[0] == -7 && fv[0] == -7);
    // The enables of the subset's stages are not capabilities of the context.
    gl.Enable(GL_HISTOGRAM);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
}

// Without the codec library "dxtn.dll" beside the program, S3TC is not offered: no extension,
// no compressed format listed, and S3TC images are not stored: compressed ones are refused as an
// unknown format (GL_INVALID_ENUM), plain texels for an S3TC internal format as an unknown
// internal format (GL_INVALID_VALUE).
E2E_CASE(not_offered_s3tc_without_the_codec_library) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const std::string kn = e2e::kind_name(k);
        E2E_CHECK(!gl_has_extension(gl, "GL_EXT_texture_compression_s3tc")) << kn;
        E2E_CHECK(!gl_has_extension(gl, "GL_EXT_texture_compression_dxt1")) << kn;
        GLint count = 0;
        gl.GetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
        std::vector<GLint> formats(size_t(count) + 1);
        gl.GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
        for (GLint i = 0; i < count; ++i)
            E2E_CHECK(formats[i] < GL_COMPRESSED_RGB_S3TC_DXT1_EXT || formats[i] > GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
                << kn << " lists " << formats[i];
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        const uint8_t block[16] = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 8, block);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM) << kn;

        uint8_t texels[4 * 4 * 4] = {};
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE) << kn;
        GLint width = -1;
        gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        E2E_CHECK_EQ(width, 0) << kn;
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << kn;
    }
}

// A texture border is dropped at specification: a 4x4 image given with its 1-texel ring (6x6
// texels) keeps its inner texels at their places, reports border 0, and at a clamped edge the
// border colour, not the ring, is what GL_CLAMP blends in.
E2E_CASE(not_offered_texture_border_texels) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // The ring white, inner texel (x, y) red 10 * (y * 4 + x) (0 to 150) and green 100.
    std::vector<uint8_t> texels(6 * 6 * 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            uint8_t *t = &texels[size_t((y * 6 + x) * 4)];
            const bool ring = x == 0 || y == 0 || x == 5 || y == 5;
            t[0] = ring ? 255 : uint8_t(10 * ((y - 1) * 4 + (x - 1)));
            t[1] = ring ? 255 : 100;
            t[2] = ring ? 255 : 0;
            t[3] = 255;
        }
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 6, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLint w = 0, border = -1;
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER, &border);
    E2E_CHECK_EQ(border, 0);
    E2E_REQUIRE(w == 4);
    uint8_t inner[4 * 4 * 4] = {};
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, inner);
    for (int i = 0; i < 16; ++i) E2E_CHECK_EQ(+inner[i * 4], 10 * i) << "inner texel " << i;
    // Nearest texels across the window, then a linear sample at s = 0 with GL_CLAMP: half the
    // border colour (0, 0, 255, 255) and half texel (0, 1).
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1, 0), gl.Vertex2f(1, -1);
    gl.TexCoord2f(1, 1), gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 1), gl.Vertex2f(-1, 1);
    gl.End();
    E2E_CHECK_PIXEL(c, 1, 1, 0, 100, 0, 255);     // texel (0, 0)
    E2E_CHECK_PIXEL(c, 14, 14, 150, 100, 0, 255);  // texel (3, 3)
    const float blue[4] = {0, 0, 1, 1};
    gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, blue);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0.375f), gl.Vertex2f(-1, -1);
    gl.TexCoord2f(0, 0.375f), gl.Vertex2f(1, -1);
    gl.TexCoord2f(0, 0.375f), gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 0.375f), gl.Vertex2f(-1, 1);
    gl.End();
    // t = 0.375 is the centre of row 1: texel (0, 1) has red 40.
    E2E_CHECK_PIXEL_NEAR(c, 8, 8, 20, 50, 128, 255, 1);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
