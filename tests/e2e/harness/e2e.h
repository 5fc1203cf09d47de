// The end-to-end suite: cases that use the library only as a program does, through a window,
// the wgl functions and GL entry points fetched by name. The same cases build on the host
// (simulated windows, the library linked in) and as a Windows program that loads the real
// opengl32.dll from its own folder.
//
//   E2E_CASE(core_vao_draws) {
//       e2e::context c({.kind = e2e::kind::core33});
//       const e2e::gl_api &gl = c.gl;
//       gl.ClearColor(1, 0, 0, 1);
//       gl.Clear(GL_COLOR_BUFFER_BIT);
//       E2E_CHECK_PIXEL(c, 0, 0, 255, 0, 0, 255);
//   }
//
// A case's area is its file's name; `e2e_suite --area NAME` runs one area, `--case TEXT` the
// cases whose name holds TEXT, `--list` prints them. A failed check records the failure and
// the case goes on; E2E_REQUIRE ends the case.
#pragma once
#include <stdint.h>

#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "gl/vorn_wgl.h"

namespace e2e {

// Every GL command of the registry, as a function pointer named without its gl prefix
// (null where the library does not offer it).
struct gl_api {
#define E2E_GL(member, type, name) type member = nullptr;
#include "e2e/e2e_gl_api.inc"
#undef E2E_GL
};

// The wgl functions a program takes from opengl32.dll by name, and the extension functions
// it fetches with wglGetProcAddress.
struct wgl_api {
    PFNWGLCREATECONTEXTPROC CreateContext = nullptr;
    PFNWGLDELETECONTEXTPROC DeleteContext = nullptr;
    PFNWGLMAKECURRENTPROC MakeCurrent = nullptr;
    PFNWGLGETCURRENTCONTEXTPROC GetCurrentContext = nullptr;
    PFNWGLGETCURRENTDCPROC GetCurrentDC = nullptr;
    PFNWGLGETPROCADDRESSPROC GetProcAddress = nullptr;
    PFNWGLSHARELISTSPROC ShareLists = nullptr;
    PFNCHOOSEPIXELFORMATPROC ChoosePixelFormat = nullptr;
    PFNDESCRIBEPIXELFORMATPROC DescribePixelFormat = nullptr;
    PFNGETPIXELFORMATPROC GetPixelFormat = nullptr;
    PFNSETPIXELFORMATPROC SetPixelFormat = nullptr;
    PFNSWAPBUFFERSPROC SwapBuffers = nullptr;
    // Through wglGetProcAddress (filled once a context has been current).
    PFNWGLCREATECONTEXTATTRIBSARBPROC CreateContextAttribsARB = nullptr;
    PFNWGLCHOOSEPIXELFORMATARBPROC ChoosePixelFormatARB = nullptr;
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC GetPixelFormatAttribivARB = nullptr;
    PFNWGLGETEXTENSIONSSTRINGARBPROC GetExtensionsStringARB = nullptr;
    PFNWGLSWAPINTERVALEXTPROC SwapIntervalEXT = nullptr;
};

// The library's wgl functions (loaded at the first use).
const wgl_api &wgl();
// A procedure as programs look one up: wglGetProcAddress, then GetProcAddress on the
// library (where programs find the GL 1.1 functions).
PROC gl_proc(const char *name);
// The last error of the calling thread (GetLastError) and setting it.
unsigned long last_error();
void set_last_error(unsigned long value);

// The context kinds the library offers: wglCreateContext's (3.0 compatibility), 3.3 core,
// ES 1.1 and ES 3.0.
enum class kind { legacy30, core33, es11, es30 };
const char *kind_name(kind k);
constexpr kind all_kinds[] = {kind::legacy30, kind::core33, kind::es11, kind::es30};

// A top-level window of the given client size owned by the calling thread.
struct window {
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    // pixel_format: the format the window is given (0: none yet; set_pixel_format gives one).
    window(int width, int height, int pixel_format = 0);
    ~window();
    window(const window &) = delete;
    window &operator=(const window &) = delete;
    // Sets the pixel format of the window's device context (DescribePixelFormat + SetPixelFormat).
    bool set_pixel_format(int format);
    // Resizes the client area and lets the window process the messages this sends.
    void resize(int width, int height);
    // What the window shows: 0xRRGGBB of the client pixel (x, y), row 0 at the top.
    uint32_t presented(int x, int y) const;
    // The whole client area (rows from the top), read at once.
    std::vector<uint32_t> presented_all(int *width, int *height) const;
};

struct context_options {
    e2e::kind kind = kind::legacy30;
    int width = 64, height = 64;
    // The pixel format asked for with wglChoosePixelFormat (PIXELFORMATDESCRIPTOR fields).
    int color = 32, alpha = 8, depth = 24, stencil = 8, accum = 0;
    bool double_buffer = true;
    // A pixel format index to use instead of choosing one (0: choose).
    int pixel_format = 0;
    // wglCreateContextAttribsARB extras: forward-compatible and debug flags; a version other
    // than the kind's (0: the kind's own).
    bool forward_compatible = false, debug = false;
    int major = 0, minor = 0;
    // A context whose objects the new one shares (wglCreateContextAttribsARB's share argument).
    HGLRC share = nullptr;
    // Leave the context not current after creation.
    bool make_current = true;
};

// A window with a context of one kind, current on the calling thread from construction to
// destruction. A context that cannot be created fails the case (ok() is false, gl is empty).
class context {
public:
    explicit context(const context_options &options = {});
    ~context();
    context(const context &) = delete;
    context &operator=(const context &) = delete;

    bool ok() const { return rc_ != nullptr; }
    HGLRC rc() const { return rc_; }
    HDC dc() const { return win_.hdc; }
    e2e::window &win() { return win_; }
    const context_options &options() const { return options_; }
    bool make_current();
    // SwapBuffers on the window's device context.
    bool swap();
    // After a swap: 0xRRGGBB shown at window pixel (x, y) (row 0 at the top).
    uint32_t presented(int x, int y) const { return win_.presented(x, y); }

    // Compiles and links a program from a vertex and a fragment shader (either may be null);
    // a failure fails the case with the info log and gives 0.
    GLuint program(const char *vertex_source, const char *fragment_source);
    // The same with a geometry shader (may be null) and a step run on the program before the
    // link (glBindAttribLocation, glBindFragDataLocation, ...; may be empty).
    GLuint program(const char *vertex_source, const char *geometry_source, const char *fragment_source,
                   const std::function<void(GLuint)> &before_link);
    GLuint shader(GLenum stage, const char *source);
    // The RGBA8 values at (x, y) of the read buffer, through glReadPixels.
    void read_rgba(int x, int y, uint8_t out[4]) const;
    // Draws the rectangle (x0, y0)-(x1, y1) in clip coordinates at depth z with one colour, the
    // way the context kind draws: glBegin on the compatibility context (through the current
    // matrices), a client vertex array on ES 1.1, a small program of the suite's own on core and
    // ES 3.0 (the program, vertex array and buffer bindings are restored afterwards). Every
    // other state (blending, depth, stencil, masks) applies.
    void fill_rect(float x0, float y0, float x1, float y1, const float color[4], float z = 0.0f);
    // The whole viewport.
    void fill(float r, float g, float b, float a, float z = 0.0f);

    const gl_api &gl;

private:
    context_options options_;
    e2e::window win_;
    HGLRC rc_ = nullptr;
    GLuint fill_program_ = 0, fill_vao_ = 0, fill_buffer_ = 0;
    GLint fill_color_ = -1, fill_position_ = 0;
};

// A vertex array, bound while it lives, whose attribute `index` holds the window's four
// corners (-1,-1 .. 1,1) for glDrawArrays(GL_TRIANGLE_STRIP, 0, 4) on core and ES contexts.
class window_quad {
public:
    window_quad(const gl_api &gl, GLuint index) : gl_(gl) {
        gl_.GenVertexArrays(1, &vao_);
        gl_.BindVertexArray(vao_);
        gl_.GenBuffers(1, &buf_);
        gl_.BindBuffer(GL_ARRAY_BUFFER, buf_);
        const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl_.BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        gl_.VertexAttribPointer(index, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl_.EnableVertexAttribArray(index);
    }
    ~window_quad() {
        gl_.BindVertexArray(0);
        gl_.DeleteBuffers(1, &buf_);
        gl_.DeleteVertexArrays(1, &vao_);
    }
    window_quad(const window_quad &) = delete;
    window_quad &operator=(const window_quad &) = delete;

private:
    const gl_api &gl_;
    GLuint vao_ = 0, buf_ = 0;
};

// Whether the current context lists the extension in glGetStringi(GL_EXTENSIONS, i).
bool has_extension(const gl_api &gl, const char *name);

// Runs fn on a new thread of the process (with the library told of the thread as Windows tells
// a DLL) and waits for it.
void run_thread(const std::function<void()> &fn);
// The same on a thread whose stack reserves exactly stack_bytes (an application's thread may
// have as little as the 1 MB Windows gives by default); false when it cannot be made.
bool run_thread_with_stack(unsigned long stack_bytes, const std::function<void()> &fn);

// Sets an environment variable of the process (null: removes it), where the library reads it.
void set_env(const char *name, const char *value);

// ---- checks -------------------------------------------------------------------------------
void record_failure(const char *file, int line, const std::string &what);

// Collects a failure's message; records it when the statement ends.
class failure {
public:
    failure(const char *file, int line, std::string what) : file_(file), line_(line), what_(std::move(what)) {}
    ~failure() {
        std::string extra = out_.str();
        record_failure(file_, line_, extra.empty() ? what_ : what_ + ": " + extra);
    }
    template <typename T>
    failure &operator<<(const T &value) {
        out_ << value;
        return *this;
    }

private:
    const char *file_;
    int line_;
    std::string what_;
    std::ostringstream out_;
};

// Numbers print as numbers (a GLubyte too), everything else as the stream prints it.
template <typename T>
void print_value(std::ostringstream &s, const T &v) {
    if constexpr (std::is_arithmetic_v<T>) s << +v;
    else s << v;
}
template <typename A, typename B>
std::string describe_mismatch(const char *ea, const char *eb, const A &a, const B &b) {
    std::ostringstream s;
    s << ea << " == " << eb << " (";
    print_value(s, a);
    s << " vs ";
    print_value(s, b);
    s << ")";
    return s.str();
}
std::string hex(uint32_t value);
struct check_result {
    bool ok;
    std::string message;
};
template <typename A, typename B>
check_result check_eq(const char *ea, const char *eb, const A &a, const B &b) {
    if (a == b) return {true, {}};
    return {false, describe_mismatch(ea, eb, a, b)};
}
// Window coordinates drawn through the identity matrices: x and y in pixels of a w x h
// viewport, z in NDC (compatibility contexts).
inline void pixel_ortho(const gl_api &gl, int w, int h) {
    gl.Viewport(0, 0, w, h);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, w, 0, h, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}
check_result check_pixel(const context &c, int x, int y, int r, int g, int b, int a, int tolerance);
check_result check_presented(const context &c, int x, int y, uint32_t rgb);
check_result check_gl_error(const context &c, GLenum expected);

struct case_record {
    const char *area;
    const char *name;
    void (*fn)();
};
bool register_case(const char *file, const char *name, void (*fn)());

}  // namespace e2e

#define E2E_CASE(name)                                                                   \
    static void e2e_case_##name();                                                       \
    [[maybe_unused]] static const bool e2e_registered_##name =                           \
        e2e::register_case(__FILE__, #name, &e2e_case_##name);                           \
    static void e2e_case_##name()

#define E2E_CHECK(cond) \
    if (cond)           \
        ;               \
    else                \
        e2e::failure(__FILE__, __LINE__, "check failed: " #cond)

#define E2E_CHECK_EQ(a, b)                                                              \
    if (e2e::check_result e2e_r = e2e::check_eq(#a, #b, (a), (b)); e2e_r.ok)            \
        ;                                                                               \
    else                                                                                \
        e2e::failure(__FILE__, __LINE__, e2e_r.message)

#define E2E_REQUIRE(cond)                                                              \
    do {                                                                               \
        if (!(cond)) {                                                                 \
            e2e::record_failure(__FILE__, __LINE__, "requirement failed: " #cond);     \
            return;                                                                    \
        }                                                                              \
    } while (0)

namespace e2e {
// Runs body(depth_format) on the window's own buffers (depth_format 0: depth 24, stencil 8),
// then on a w x h framebuffer object of RGBA8 colour with float depth and with 24-bit depth,
// which is deleted afterwards (the window's framebuffer bound again). An incomplete object
// fails the case's check and ends the loop.
template <typename Body>
void for_window_and_depth_fbos(const gl_api &gl, int w, int h, Body body) {
    GLuint colour = 0, depth = 0, fbo = 0;
    gl.GenRenderbuffers(1, &colour);
    gl.GenRenderbuffers(1, &depth);
    gl.GenFramebuffers(1, &fbo);
    for (GLenum df : {GLenum(0), GLenum(GL_DEPTH_COMPONENT32F), GLenum(GL_DEPTH_COMPONENT24)}) {
        if (df) {
            gl.BindRenderbuffer(GL_RENDERBUFFER, colour);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
            gl.RenderbufferStorage(GL_RENDERBUFFER, df, w, h);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                record_failure(__FILE__, __LINE__, "requirement failed: framebuffer object complete");
                break;
            }
        }
        body(df);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &colour);
    gl.DeleteRenderbuffers(1, &depth);
}

// Two RGBA8 read-backs of one size: the pixels of b other than the clear colour whose red and
// green bytes are given, and the pixels where a and b differ.
struct frame_comparison {
    int drawn = 0, differ = 0;
};
inline frame_comparison compare_frames(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, uint8_t clear_r,
                                       uint8_t clear_g) {
    frame_comparison r;
    for (size_t i = 0; i + 4 <= a.size() && i + 4 <= b.size(); i += 4) {
        r.drawn += b[i] != clear_r || b[i + 1] != clear_g;
        r.differ += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3];
    }
    return r;
}
}  // namespace e2e

// The read buffer's RGBA8 value at (x, y), exactly or within a tolerance per component.
#define E2E_CHECK_PIXEL_NEAR(ctx, x, y, r, g, b, a, tolerance)                                        \
    if (e2e::check_result e2e_r = e2e::check_pixel((ctx), (x), (y), (r), (g), (b), (a), (tolerance)); \
        e2e_r.ok)                                                                                     \
        ;                                                                                             \
    else                                                                                              \
        e2e::failure(__FILE__, __LINE__, e2e_r.message)
#define E2E_CHECK_PIXEL(ctx, x, y, r, g, b, a) E2E_CHECK_PIXEL_NEAR(ctx, x, y, r, g, b, a, 0)

// After a swap, the window shows 0xRRGGBB at (x, y) (row 0 at the top). The window system may
// show a frame a little later than the swap returns: the check waits up to a second for it.
#define E2E_CHECK_PRESENTED(ctx, x, y, rgb)                                                   \
    if (e2e::check_result e2e_r = e2e::check_presented((ctx), (x), (y), (rgb)); e2e_r.ok)     \
        ;                                                                                     \
    else                                                                                      \
        e2e::failure(__FILE__, __LINE__, e2e_r.message)

// glGetError gives the expected value (and the error is consumed).
#define E2E_CHECK_GL_ERROR(ctx, expected)                                                     \
    if (e2e::check_result e2e_r = e2e::check_gl_error((ctx), (expected)); e2e_r.ok)          \
        ;                                                                                     \
    else                                                                                      \
        e2e::failure(__FILE__, __LINE__, e2e_r.message)
