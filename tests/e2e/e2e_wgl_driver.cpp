// The window system beyond windows: pbuffers (create, draw, read back, share with a window
// context, release, and their refusals), wglShareLists onto a context that has no objects yet,
// and the driver entry points called the way the system's opengl32.dll calls an installable
// client driver.
#include <stdint.h>
#include <string.h>

#include <string>

#include "e2e.h"
#include "e2e_platform.h"

namespace {

constexpr unsigned long kErrorInvalidHandle = 6, kErrorInvalidData = 13, kErrorNoSystemResources = 1450,
                        kErrorInvalidPixelFormat = 2000;

template <typename Fn>
Fn proc(const char *name) {
    return reinterpret_cast<Fn>(e2e::gl_proc(name));
}

struct pbuffer_api {
    PFNWGLCREATEPBUFFERARBPROC create = proc<PFNWGLCREATEPBUFFERARBPROC>("wglCreatePbufferARB");
    PFNWGLGETPBUFFERDCARBPROC get_dc = proc<PFNWGLGETPBUFFERDCARBPROC>("wglGetPbufferDCARB");
    PFNWGLRELEASEPBUFFERDCARBPROC release_dc = proc<PFNWGLRELEASEPBUFFERDCARBPROC>("wglReleasePbufferDCARB");
    PFNWGLDESTROYPBUFFERARBPROC destroy = proc<PFNWGLDESTROYPBUFFERARBPROC>("wglDestroyPbufferARB");
    PFNWGLQUERYPBUFFERARBPROC query = proc<PFNWGLQUERYPBUFFERARBPROC>("wglQueryPbufferARB");
    bool ok() const { return create && get_dc && release_dc && destroy && query; }
};

// The first pixel format that draws to pbuffers with 8-bit RGBA and 24-bit depth.
int pbuffer_format(HDC dc) {
    const int attribs[] = {WGL_DRAW_TO_PBUFFER_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_RED_BITS_ARB, 8,
                           WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8, WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB,
                           24, 0};
    int format = 0;
    UINT count = 0;
    if (!e2e::wgl().ChoosePixelFormatARB(dc, attribs, nullptr, 1, &format, &count) || count == 0) return 0;
    return format;
}

// A 2x2 texture of four colours, magnified without filtering.
constexpr uint8_t kTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

GLuint make_texture(const e2e::gl_api &gl) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

// Draws the texture over the whole viewport (the identity matrices) with GL_REPLACE.
void draw_texture(const e2e::gl_api &gl, GLuint tex) {
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1, 0), gl.Vertex2f(1, -1);
    gl.TexCoord2f(1, 1), gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 1), gl.Vertex2f(-1, 1);
    gl.End();
    gl.Disable(GL_TEXTURE_2D);
}

// RGBA8 of (x, y) of the current read buffer.
void read(const e2e::gl_api &gl, int x, int y, uint8_t out[4]) {
    memset(out, 0, 4);
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

}  // namespace

// A pbuffer of its own size takes a context that shares the window context's objects: the
// viewport starts at the pbuffer's size, a shared texture drawn there reads back texel for
// texel, and the window's own pixels stay as they were. The DC is released and the pbuffer
// destroyed afterwards.
E2E_CASE(pbuffer_draws_shared_objects_and_reads_back) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const e2e::wgl_api &w = e2e::wgl();
    const pbuffer_api pb;
    E2E_REQUIRE(pb.ok());
    const int format = pbuffer_format(c.dc());
    E2E_REQUIRE(format > 0);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);  // 51, 102, 153: exact
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const GLuint tex = make_texture(gl);

    const HPBUFFERARB buffer = pb.create(c.dc(), format, 40, 24, nullptr);
    E2E_REQUIRE(buffer != nullptr);
    int width = 0, height = 0, lost = -1;
    E2E_CHECK(pb.query(buffer, WGL_PBUFFER_WIDTH_ARB, &width) && pb.query(buffer, WGL_PBUFFER_HEIGHT_ARB, &height) &&
              pb.query(buffer, WGL_PBUFFER_LOST_ARB, &lost));
    E2E_CHECK(width == 40 && height == 24 && lost == 0);
    const HDC pdc = pb.get_dc(buffer);
    E2E_REQUIRE(pdc != nullptr);
    E2E_CHECK_EQ(w.GetPixelFormat(pdc), format);
    const HGLRC prc = w.CreateContext(pdc);
    E2E_REQUIRE(prc != nullptr);
    E2E_CHECK(w.ShareLists(c.rc(), prc));
    E2E_CHECK(w.MakeCurrent(pdc, prc));
    E2E_CHECK(w.GetCurrentDC() == pdc);
    GLint viewport[4] = {};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    E2E_CHECK(viewport[0] == 0 && viewport[1] == 0 && viewport[2] == 40 && viewport[3] == 24);
    E2E_CHECK(gl.IsTexture(tex));
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    draw_texture(gl, tex);
    gl.Finish();
    // Texel (i, j) covers the quarter of the pbuffer at columns 20 i .. 20 i + 19, rows 12 j ...
    const struct {
        int x, y, texel;
    } probes[] = {{0, 0, 0}, {19, 11, 0}, {20, 0, 1}, {39, 11, 1}, {0, 12, 2}, {19, 23, 2}, {20, 12, 3}, {39, 23, 3}};
    for (const auto &p : probes) {
        uint8_t px[4];
        read(gl, p.x, p.y, px);
        E2E_CHECK(memcmp(px, &kTexels[4 * p.texel], 4) == 0)
            << "pbuffer (" << p.x << ", " << p.y << ") is " << +px[0] << " " << +px[1] << " " << +px[2] << " " << +px[3];
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    E2E_CHECK(c.make_current());
    E2E_CHECK_PIXEL(c, 8, 8, 51, 102, 153, 255);
    E2E_CHECK(w.DeleteContext(prc));
    E2E_CHECK_EQ(pb.release_dc(buffer, pdc), 1);
    E2E_CHECK(pb.destroy(buffer));
    // The window's context and the shared texture live on.
    E2E_CHECK(gl.IsTexture(tex));
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The pbuffer functions' refusals, each with its last error; WGL_PBUFFER_LARGEST_ARB clamps a
// size above the largest to the largest (the maximum 2-D texture size).
E2E_CASE(pbuffer_refusals_and_the_largest_buffer) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const pbuffer_api pb;
    E2E_REQUIRE(pb.ok());
    const int format = pbuffer_format(c.dc());
    E2E_REQUIRE(format > 0);
    GLint max_size = 0;
    c.gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    const int bad_attrib[] = {WGL_PBUFFER_WIDTH_ARB, 8, 0};
    const int largest[] = {WGL_PBUFFER_LARGEST_ARB, 0, WGL_PBUFFER_LARGEST_ARB, 1, 0};
    const struct {
        const char *what;
        int format, width, height;
        const int *attribs;
        unsigned long error;
    } refused[] = {
        {"pixel format 0", 0, 8, 8, nullptr, kErrorInvalidPixelFormat},
        {"width 0", format, 0, 8, nullptr, kErrorInvalidData},
        {"negative height", format, 8, -1, nullptr, kErrorInvalidData},
        {"an attribute other than the largest flag", format, 8, 8, bad_attrib, kErrorInvalidData},
        {"too wide without the largest flag", format, max_size + 1, 8, nullptr, kErrorNoSystemResources},
    };
    for (const auto &r : refused) {
        e2e::set_last_error(0);
        const HPBUFFERARB b = pb.create(c.dc(), r.format, r.width, r.height, r.attribs);
        E2E_CHECK(b == nullptr) << r.what;
        if (b != nullptr) pb.destroy(b);
        E2E_CHECK_EQ(e2e::last_error(), r.error) << r.what;
    }
    // The last WGL_PBUFFER_LARGEST_ARB of the list counts.
    const HPBUFFERARB big = pb.create(c.dc(), format, max_size + 1000, 10, largest);
    E2E_REQUIRE(big != nullptr);
    int width = 0, height = 0, value = 0;
    E2E_CHECK(pb.query(big, WGL_PBUFFER_WIDTH_ARB, &width) && pb.query(big, WGL_PBUFFER_HEIGHT_ARB, &height));
    E2E_CHECK_EQ(width, max_size);
    E2E_CHECK_EQ(height, 10);
    e2e::set_last_error(0);
    E2E_CHECK_EQ(pb.query(big, WGL_PBUFFER_LARGEST_ARB, &value), FALSE);
    E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidData);
    E2E_CHECK(pb.destroy(big));

    // A null pbuffer: each function fails with ERROR_INVALID_HANDLE.
    e2e::set_last_error(0);
    E2E_CHECK(pb.get_dc(nullptr) == nullptr);
    E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle);
    e2e::set_last_error(0);
    E2E_CHECK_EQ(pb.release_dc(nullptr, c.dc()), 0);
    E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle);
    e2e::set_last_error(0);
    E2E_CHECK_EQ(pb.query(nullptr, WGL_PBUFFER_WIDTH_ARB, &value), FALSE);
    E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle);
    e2e::set_last_error(0);
    E2E_CHECK_EQ(pb.destroy(nullptr), FALSE);
    E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// wglShareLists gives a context that has no objects yet the objects its source already holds,
// with their contents: a texture, a buffer, a program and a display list made before the call
// are there in the second context, and an object the second one makes is there in the first.
E2E_CASE(share_lists_onto_an_empty_context_after_objects_exist) {
    e2e::context a({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    e2e::context b({.kind = e2e::kind::legacy30, .width = 16, .height = 16, .make_current = false});
    E2E_REQUIRE(a.ok() && b.ok());
    const e2e::gl_api &gl = a.gl;
    E2E_CHECK(a.make_current());
    const GLuint tex = make_texture(gl);
    GLuint buf = 0;
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    const uint32_t words[4] = {0x01020304u, 0xA0B0C0D0u, 7u, 0xFFFFFFFFu};
    gl.BufferData(GL_ARRAY_BUFFER, sizeof words, words, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    const GLuint prog = a.program("#version 130\nin vec4 p; void main() { gl_Position = p; }\n",
                                  "#version 130\nout vec4 c; void main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n");
    E2E_REQUIRE(prog != 0);
    const GLuint list = gl.GenLists(1);
    gl.NewList(list, GL_COMPILE);
    gl.Color4f(0, 1, 1, 1);
    gl.Rectf(-1, -1, 1, 1);
    gl.EndList();
    gl.Finish();

    E2E_CHECK(e2e::wgl().ShareLists(a.rc(), b.rc()));
    E2E_CHECK(b.make_current());
    E2E_CHECK(gl.IsTexture(tex) && gl.IsBuffer(buf) && gl.IsProgram(prog) && gl.IsList(list));
    uint8_t texels[16] = {};
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    E2E_CHECK(memcmp(texels, kTexels, sizeof texels) == 0);
    uint32_t back[4] = {};
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof back, back);
    E2E_CHECK(memcmp(back, words, sizeof back) == 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.CallList(list);
    E2E_CHECK_PIXEL(b, 4, 4, 0, 255, 255, 255);
    // The shared program draws from the shared buffer, given new data here.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    const GLint p = gl.GetAttribLocation(prog, "p");
    E2E_REQUIRE(p >= 0);
    gl.VertexAttribPointer(GLuint(p), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(GLuint(p));
    gl.UseProgram(prog);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.UseProgram(0);
    E2E_CHECK_PIXEL(b, 4, 4, 255, 0, 255, 255);
    const GLuint made_in_b = make_texture(gl);
    gl.Finish();
    E2E_CHECK_GL_ERROR(b, GL_NO_ERROR);

    E2E_CHECK(a.make_current());
    E2E_CHECK(gl.IsTexture(made_in_b));
    float data[8] = {};
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof data, data);
    E2E_CHECK(memcmp(data, quad, sizeof data) == 0);
    gl.DeleteTextures(1, &made_in_b);
    gl.DeleteTextures(1, &tex);
    gl.DeleteBuffers(1, &buf);
    gl.DeleteProgram(prog);
    gl.DeleteLists(list, 1);
    E2E_CHECK_GL_ERROR(a, GL_NO_ERROR);
}

namespace {

// What DrvSetContext gives the system's opengl32.dll: the count of entries and the entry points
// of the GL 1.0 and 1.1 functions in their fixed order, through which the system calls them.
struct proc_table {
    uint32_t count;
    PROC entries[336];
};

using drv_validate_version_fn = BOOL(WINAPI *)(ULONG);
using drv_describe_pixel_format_fn = LONG(WINAPI *)(HDC, INT, ULONG, PIXELFORMATDESCRIPTOR *);
using drv_set_pixel_format_fn = BOOL(WINAPI *)(HDC, LONG);
using drv_create_context_fn = ULONG_PTR(WINAPI *)(HDC);
using drv_set_context_fn = const proc_table *(WINAPI *)(HDC, ULONG_PTR, void *);
using drv_release_context_fn = BOOL(WINAPI *)(ULONG_PTR);
using drv_delete_context_fn = BOOL(WINAPI *)(ULONG_PTR);
using drv_swap_buffers_fn = BOOL(WINAPI *)(HDC);
using drv_get_proc_address_fn = PROC(WINAPI *)(LPCSTR);

}  // namespace

// The loader's order: DrvValidateVersion, DrvDescribePixelFormat and DrvSetPixelFormat for the
// window, DrvCreateContext, DrvSetContext (the table of GL 1.1 entry points, through which the
// frame is drawn and read), DrvSwapBuffers (the window shows it), DrvReleaseContext and
// DrvDeleteContext; handles that name no context are refused.
E2E_CASE(driver_entry_points_as_the_system_loader_calls_them) {
    const auto validate = proc<drv_validate_version_fn>("DrvValidateVersion");
    const auto describe = proc<drv_describe_pixel_format_fn>("DrvDescribePixelFormat");
    const auto set_format = proc<drv_set_pixel_format_fn>("DrvSetPixelFormat");
    const auto create = proc<drv_create_context_fn>("DrvCreateContext");
    const auto set_context = proc<drv_set_context_fn>("DrvSetContext");
    const auto release = proc<drv_release_context_fn>("DrvReleaseContext");
    const auto destroy = proc<drv_delete_context_fn>("DrvDeleteContext");
    const auto swap = proc<drv_swap_buffers_fn>("DrvSwapBuffers");
    const auto get_proc = proc<drv_get_proc_address_fn>("DrvGetProcAddress");
    E2E_REQUIRE(validate && describe && set_format && create && set_context && release && destroy && swap && get_proc);
    E2E_CHECK(validate(1));
    E2E_CHECK(validate(2));

    e2e::window win(16, 16);
    E2E_REQUIRE(win.hdc != nullptr);
    PIXELFORMATDESCRIPTOR pfd{};
    const int count = int(describe(win.hdc, 1, sizeof pfd, &pfd));
    E2E_CHECK_EQ(count, e2e::wgl().DescribePixelFormat(win.hdc, 1, sizeof pfd, &pfd));
    int format = 0;
    for (int i = 1; i <= count && format == 0; ++i) {
        describe(win.hdc, i, sizeof pfd, &pfd);
        if ((pfd.dwFlags & PFD_DRAW_TO_WINDOW) && (pfd.dwFlags & PFD_SUPPORT_OPENGL) && (pfd.dwFlags & PFD_DOUBLEBUFFER) &&
            pfd.iPixelType == PFD_TYPE_RGBA && pfd.cColorBits >= 24)
            format = i;
    }
    E2E_REQUIRE(format > 0);
    // Index 0 names no format and the descriptor has one size; a null descriptor asks for the count.
    E2E_CHECK_EQ(describe(win.hdc, 0, sizeof pfd, &pfd), LONG(0));
    E2E_CHECK_EQ(describe(win.hdc, format, sizeof pfd - 1, &pfd), LONG(0));
    E2E_CHECK_EQ(describe(win.hdc, 0, 0, nullptr), LONG(count));
    E2E_REQUIRE(set_format(win.hdc, format));

    const ULONG_PTR handle = create(win.hdc);
    E2E_REQUIRE(handle != 0);
    const proc_table *table = set_context(win.hdc, handle, nullptr);
    E2E_REQUIRE(table != nullptr);
    E2E_CHECK_EQ(table->count, 336u);
    E2E_CHECK(e2e::wgl().GetCurrentContext() == reinterpret_cast<HGLRC>(handle));
    // The slots of the GL 1.0 and 1.1 functions the case calls, in the table's fixed order.
    const struct {
        int slot;
        const char *name;
    } slots[] = {{0, "glNewList"},     {203, "glClear"},    {206, "glClearColor"},       {216, "glFinish"},
                 {256, "glReadPixels"}, {261, "glGetError"}, {305, "glViewport"}, {335, "glPushClientAttrib"}};
    for (const auto &s : slots) {
        E2E_CHECK(table->entries[s.slot] != nullptr) << s.name;
        E2E_CHECK(table->entries[s.slot] == get_proc(s.name)) << s.name << " in slot " << s.slot;
    }
    const auto clear_color = reinterpret_cast<PFNGLCLEARCOLORPROC>(table->entries[206]);
    const auto clear = reinterpret_cast<PFNGLCLEARPROC>(table->entries[203]);
    const auto finish = reinterpret_cast<PFNGLFINISHPROC>(table->entries[216]);
    const auto read_pixels = reinterpret_cast<PFNGLREADPIXELSPROC>(table->entries[256]);
    const auto get_error = reinterpret_cast<PFNGLGETERRORPROC>(table->entries[261]);
    clear_color(1.0f, 0.4f, 0.2f, 1.0f);  // 255, 102, 51: exact
    clear(GL_COLOR_BUFFER_BIT);
    finish();
    uint8_t px[4] = {};
    read_pixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    E2E_CHECK(px[0] == 255 && px[1] == 102 && px[2] == 51 && px[3] == 255)
        << +px[0] << " " << +px[1] << " " << +px[2] << " " << +px[3];
    E2E_CHECK_EQ(get_error(), GLenum(GL_NO_ERROR));
    E2E_CHECK(swap(win.hdc));
    bool shown = false;  // the window system may show the frame a little after the swap
    for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
        shown = win.presented(5, 5) == 0xFF6633u;
        if (!shown) e2e::platform::pump_messages(), e2e::platform::sleep_ms(50);
    }
    E2E_CHECK(shown) << "the window shows " << e2e::hex(win.presented(5, 5));

    E2E_CHECK(set_context(win.hdc, handle + 1000, nullptr) == nullptr);
    E2E_CHECK(e2e::wgl().GetCurrentContext() == nullptr);
    E2E_CHECK(set_context(win.hdc, handle, nullptr) == table);
    E2E_CHECK(release(handle));
    E2E_CHECK(e2e::wgl().GetCurrentContext() == nullptr);
    E2E_CHECK(!release(handle));  // no longer current
    E2E_CHECK(destroy(handle));
    E2E_CHECK(!destroy(handle));
    E2E_CHECK(set_context(win.hdc, handle, nullptr) == nullptr);
}
