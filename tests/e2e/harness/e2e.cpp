// The suite's runner, its checks and the window-and-context fixture, over e2e_platform.h.
#include "e2e.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "e2e_platform.h"

namespace e2e {
namespace {

// Collects cases during static initialisation, then main filters, sorts and runs them; a case
// fails when record_failure was called while it ran. Windows and contexts work through a wgl table
// filled once with the help of a temporary context, and one GL table shared by the contexts is
// filled after the first of them is created. The check functions return a result for the macros to
// record, while the fixtures record their own failures. The case list is a function's static, so
// it exists at the first registration whatever order the files' static objects are built in.
std::vector<case_record> &cases() {
    static std::vector<case_record> list;
    return list;
}

// A check may fail on a thread that a case started, so record_failure holds this around the count
// and the printed line.
std::mutex failure_mutex;
// Failures of the running case: main sets it to 0 before the case and reads it afterwards.
int current_failures = 0;

// One table for the process. A context binds its gl reference to it before load_gl has filled the
// entries.
gl_api &gl_table() {
    static gl_api table;
    return table;
}

// Gives null when the library does not export the name, so the result needs a test before it is
// called.
template <typename F>
F library_proc(const char *name) {
    return reinterpret_cast<F>(::GetProcAddress(platform::library(), name));
}

// F is deduced from the member that out points to, so the cast matches the slot's type. On Windows
// the lookup needs a current context.
template <typename F>
void extension_proc(F *out, const wgl_api &w, const char *name) {
    *out = reinterpret_cast<F>(w.GetProcAddress(name));
}

// A program's start-up: the wgl functions from the library by name, then a helper context on a
// helper window so that wglGetProcAddress can answer the extension and GL functions.
wgl_api load_wgl() {
    wgl_api w;
    w.CreateContext = library_proc<PFNWGLCREATECONTEXTPROC>("wglCreateContext");
    w.DeleteContext = library_proc<PFNWGLDELETECONTEXTPROC>("wglDeleteContext");
    w.MakeCurrent = library_proc<PFNWGLMAKECURRENTPROC>("wglMakeCurrent");
    w.GetCurrentContext = library_proc<PFNWGLGETCURRENTCONTEXTPROC>("wglGetCurrentContext");
    w.GetCurrentDC = library_proc<PFNWGLGETCURRENTDCPROC>("wglGetCurrentDC");
    w.GetProcAddress = library_proc<PFNWGLGETPROCADDRESSPROC>("wglGetProcAddress");
    w.ShareLists = library_proc<PFNWGLSHARELISTSPROC>("wglShareLists");
    w.ChoosePixelFormat = library_proc<PFNCHOOSEPIXELFORMATPROC>("wglChoosePixelFormat");
    w.DescribePixelFormat = library_proc<PFNDESCRIBEPIXELFORMATPROC>("wglDescribePixelFormat");
    w.GetPixelFormat = library_proc<PFNGETPIXELFORMATPROC>("wglGetPixelFormat");
    w.SetPixelFormat = library_proc<PFNSETPIXELFORMATPROC>("wglSetPixelFormat");
    w.SwapBuffers = library_proc<PFNSWAPBUFFERSPROC>("wglSwapBuffers");
    // A missing function from this list ends the set-up with the extension members still null.
    // GetCurrentContext, GetCurrentDC, ShareLists and GetPixelFormat are not among the required
    // ones.
    if (!w.CreateContext || !w.DeleteContext || !w.MakeCurrent || !w.GetProcAddress || !w.ChoosePixelFormat ||
        !w.DescribePixelFormat || !w.SetPixelFormat || !w.SwapBuffers) {
        fprintf(stderr, "e2e: the library lacks a wgl export\n");
        return w;
    }
    HWND hwnd = platform::create_window(16, 16, 0);
    HDC hdc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    const int format = w.ChoosePixelFormat(hdc, &pfd);
    // Replaces the requested values in pfd with the description of the format found, which
    // SetPixelFormat then receives.
    w.DescribePixelFormat(hdc, format, sizeof pfd, &pfd);
    HGLRC helper = nullptr;
    // A format of 0 means none was found; helper then stays null and the else branch below reports
    // it.
    if (format > 0 && w.SetPixelFormat(hdc, format, &pfd)) helper = w.CreateContext(hdc);
    if (helper != nullptr && w.MakeCurrent(hdc, helper)) {
        extension_proc(&w.CreateContextAttribsARB, w, "wglCreateContextAttribsARB");
        extension_proc(&w.ChoosePixelFormatARB, w, "wglChoosePixelFormatARB");
        extension_proc(&w.GetPixelFormatAttribivARB, w, "wglGetPixelFormatAttribivARB");
        extension_proc(&w.GetExtensionsStringARB, w, "wglGetExtensionsStringARB");
        extension_proc(&w.SwapIntervalEXT, w, "wglSwapIntervalEXT");
        w.MakeCurrent(nullptr, nullptr);
    } else {
        fprintf(stderr, "e2e: no helper context (error %lu)\n", static_cast<unsigned long>(GetLastError()));
    }
    // Teardown runs in reverse order of creation, context, device context, window, and also when
    // no context could be made current.
    if (helper != nullptr) w.DeleteContext(helper);
    ReleaseDC(hwnd, hdc);
    platform::destroy_window(hwnd);
    return w;
}

// The GL functions, looked up once (the library's entry points do not depend on the context).
void load_gl() {
    // Contexts may be created on several threads: the first caller fills the table and the others
    // wait until it is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        gl_api &t = gl_table();
// Each entry of the included list becomes one assignment here and one member in gl_api, so the
// table and its loading stay in step.
#define E2E_GL(member, type, name) t.member = reinterpret_cast<type>(gl_proc(name));
#include "e2e/e2e_gl_api.inc"
#undef E2E_GL
    });
}

// The format wglChoosePixelFormat gives for the options, asked on a window that keeps no format.
int choose_format(const context_options &options) {
    // An explicit index wins, and the colour, depth and other size options then have no effect.
    if (options.pixel_format != 0) return options.pixel_format;
    // A separate window is needed because the context's own window takes the format as a
    // constructor argument. It is made at the first choice and reused.
    static const window chooser(16, 16);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (options.double_buffer ? PFD_DOUBLEBUFFER : 0);
    pfd.iPixelType = PFD_TYPE_RGBA;
    // These descriptor fields are single bytes, so the sizes in the options must lie in 0 to 255.
    pfd.cColorBits = static_cast<BYTE>(options.color);
    pfd.cAlphaBits = static_cast<BYTE>(options.alpha);
    pfd.cDepthBits = static_cast<BYTE>(options.depth);
    pfd.cStencilBits = static_cast<BYTE>(options.stencil);
    pfd.cAccumBits = static_cast<BYTE>(options.accum);
    return wgl().ChoosePixelFormat(chooser.hdc, &pfd);
}

std::string base_name(const char *file) {
    std::string f = file;
    const size_t slash = f.find_last_of("/\\");
    if (slash != std::string::npos) f = f.substr(slash + 1);
    const size_t dot = f.rfind('.');
    if (dot != std::string::npos) f = f.substr(0, dot);
    return f;
}

}  // namespace

// The first caller runs load_wgl while other threads wait. Nothing that load_wgl reaches may call
// wgl(), as that would enter the same initialisation again.
const wgl_api &wgl() {
    static const wgl_api w = load_wgl();
    return w;
}

// On Windows wglGetProcAddress gives null for a GL 1.1 function such as glClear, which the second
// lookup then finds among the exports. The result is null only when both fail.
PROC gl_proc(const char *name) {
    const wgl_api &w = wgl();
    PROC p = w.GetProcAddress != nullptr ? w.GetProcAddress(name) : nullptr;
    if (p == nullptr) p = reinterpret_cast<PROC>(::GetProcAddress(platform::library(), name));
    return p;
}

// The value belongs to the calling thread and a later system call may overwrite it, so read it
// straight after the call under test.
unsigned long last_error() { return static_cast<unsigned long>(GetLastError()); }
void set_last_error(unsigned long value) { SetLastError(static_cast<DWORD>(value)); }

const char *kind_name(kind k) {
    switch (k) {
    case kind::legacy30: return "legacy30";
    case kind::core33: return "core33";
    case kind::es11: return "es11";
    case kind::es30: return "es30";
    }
    // Reached only by a value outside the enumerators; with no default label above, a compiler can
    // warn about a kind left out.
    return "?";
}

// ---- windows ------------------------------------------------------------------------------

window::window(int width, int height, int pixel_format) {
    hwnd = platform::create_window(width, height, pixel_format);
    if (hwnd != nullptr) hdc = GetDC(hwnd);
    // Catches both a missing window and a missing device context, as hdc stays null in either
    // case. The object still exists, so its users test hdc.
    if (hdc == nullptr) record_failure(__FILE__, __LINE__, "no window");
}

// The device context is released while its window still exists.
window::~window() {
    if (hdc != nullptr) ReleaseDC(hwnd, hdc);
    if (hwnd != nullptr) platform::destroy_window(hwnd);
}

bool window::set_pixel_format(int format) { return platform::set_pixel_format(hwnd, format); }

// These two serve the platform's windows while wgl() itself is being set up, so they take the
// functions from the library directly.
bool platform::set_pixel_format(HWND hwnd, int format) {
    static const auto describe = library_proc<PFNDESCRIBEPIXELFORMATPROC>("wglDescribePixelFormat");
    static const auto set = library_proc<PFNSETPIXELFORMATPROC>("wglSetPixelFormat");
    if (describe == nullptr || set == nullptr) return false;
    HDC hdc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd{};
    // A description of 0 means the format is not available, and set is then not called.
    const bool ok = describe(hdc, format, sizeof pfd, &pfd) != 0 && set(hdc, format, &pfd) != FALSE;
    ReleaseDC(hwnd, hdc);
    return ok;
}

int platform::pixel_format_of(HWND hwnd) {
    static const auto get = library_proc<PFNGETPIXELFORMATPROC>("wglGetPixelFormat");
    // 0 is also what wglGetPixelFormat gives for a window without a format, so callers cannot tell
    // the two apart.
    if (get == nullptr) return 0;
    HDC hdc = GetDC(hwnd);
    const int format = get(hdc);
    ReleaseDC(hwnd, hdc);
    return format;
}

void window::resize(int width, int height) { platform::resize_window(hwnd, width, height); }

std::vector<uint32_t> window::presented_all(int *width, int *height) const {
    return platform::read_window(hwnd, hdc, width, height);
}

// Each call reads the whole client area, so presented_all is the cheaper way to look at many
// pixels.
uint32_t window::presented(int x, int y) const {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = presented_all(&w, &h);
    // No 0xRRGGBB colour has the top byte set, so a point outside the window cannot match an
    // expected colour. An empty area ends here too, before pixels is indexed.
    if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFFu;
    // In a window 64 pixels wide, (3, 2) is element 2 * 64 + 3 = 131.
    return pixels[static_cast<size_t>(y) * w + x];
}

// ---- contexts -----------------------------------------------------------------------------

context::context(const context_options &options)
    : gl(gl_table()), options_(options), win_(options.width, options.height, choose_format(options)) {
    // The initialiser list has already given the window its pixel format, which Windows requires
    // before a context can be created on it.
    const wgl_api &w = wgl();
    if (win_.hdc == nullptr || w.CreateContext == nullptr) {
        record_failure(__FILE__, __LINE__, "no window with pixel format " + std::to_string(choose_format(options)));
        return;
    }
    // wglCreateContext takes no version, flags or share argument, so a single one of these sends
    // even a legacy30 request through the attribute list.
    const bool plain = options.kind == kind::legacy30 && !options.forward_compatible && !options.debug &&
                       options.major == 0 && options.share == nullptr;
    if (plain) {
        rc_ = w.CreateContext(win_.hdc);
    } else if (w.CreateContextAttribsARB != nullptr) {
        // 3.0 without a profile bit is the legacy30 request; es30 has the same version and changes
        // only the profile.
        int major = 3, minor = 0, profile = 0;
        switch (options.kind) {
        case kind::legacy30: break;
        case kind::core33: minor = 3, profile = WGL_CONTEXT_CORE_PROFILE_BIT_ARB; break;
        case kind::es11: major = 1, minor = 1, profile = WGL_CONTEXT_ES_PROFILE_BIT_EXT; break;
        case kind::es30: profile = WGL_CONTEXT_ES2_PROFILE_BIT_EXT; break;
        }
        // A given major replaces both numbers: major 4 with minor left at 0 asks for 4.0. A minor
        // without a major is ignored.
        if (options.major != 0) major = options.major, minor = options.minor;
        const int flags = (options.forward_compatible ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0) |
                          (options.debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0);
        // Name and value pairs closed by a 0. The longest list has four pairs, so n reaches 8 and
        // the 0 goes to index 8 of 16.
        int attribs[16], n = 0;
        attribs[n++] = WGL_CONTEXT_MAJOR_VERSION_ARB, attribs[n++] = major;
        attribs[n++] = WGL_CONTEXT_MINOR_VERSION_ARB, attribs[n++] = minor;
        if (profile != 0) attribs[n++] = WGL_CONTEXT_PROFILE_MASK_ARB, attribs[n++] = profile;
        if (flags != 0) attribs[n++] = WGL_CONTEXT_FLAGS_ARB, attribs[n++] = flags;
        attribs[n] = 0;
        rc_ = w.CreateContextAttribsARB(win_.hdc, options.share, attribs);
    }
    // rc_ is also null when the library has no wglCreateContextAttribsARB, so that case is
    // recorded here as well.
    if (rc_ == nullptr) {
        record_failure(__FILE__, __LINE__,
                       std::string("no ") + kind_name(options.kind) + " context (error " + std::to_string(last_error()) + ")");
        return;
    }
    load_gl();
    if (options.make_current && !make_current()) record_failure(__FILE__, __LINE__, "wglMakeCurrent failed");
}

context::~context() {
    const wgl_api &w = wgl();
    if (rc_ == nullptr) return;
    // Released only if it is this context that is current; another one made current since then
    // stays so.
    if (w.GetCurrentContext() == rc_) w.MakeCurrent(nullptr, nullptr);
    // win_ is destroyed after this body, so the context goes before the device context it was made
    // on.
    w.DeleteContext(rc_);
}

// The null test matters: wglMakeCurrent with a null context releases the current one and can
// report success.
bool context::make_current() { return rc_ != nullptr && wgl().MakeCurrent(win_.hdc, rc_) != FALSE; }

bool context::swap() {
    const bool ok = wgl().SwapBuffers(win_.hdc) != FALSE;
    // The window's waiting messages are handled after the swap; its result is already kept in ok.
    platform::pump_messages();
    return ok;
}

GLuint context::shader(GLenum stage, const char *source) {
    if (gl.CreateShader == nullptr) {
        record_failure(__FILE__, __LINE__, "no glCreateShader");
        return 0;
    }
    const GLuint s = gl.CreateShader(stage);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint status = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &status);
    // A failed shader is deleted here, so the caller gets either a compiled shader it owns or 0
    // with nothing to delete.
    if (status == 0) {
        char log[4096] = {};
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        record_failure(__FILE__, __LINE__, std::string("shader does not compile:\n") + log + "\nsource:\n" + source);
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

GLuint context::program(const char *vertex_source, const char *fragment_source) {
    return program(vertex_source, nullptr, fragment_source, {});
}

GLuint context::program(const char *vertex_source, const char *geometry_source, const char *fragment_source,
                        const std::function<void(GLuint)> &before_link) {
    // shaders[i] belongs to stages[i]. A null source leaves its slot at 0, which the attaching and
    // deleting loops skip.
    const struct {
        GLenum stage;
        const char *source;
    } stages[3] = {{GL_VERTEX_SHADER, vertex_source}, {GL_GEOMETRY_SHADER, geometry_source},
                   {GL_FRAGMENT_SHADER, fragment_source}};
    GLuint shaders[3] = {};
    bool compiled = true;
    for (int i = 0; i < 3; ++i) {
        if (stages[i].source == nullptr) continue;
        shaders[i] = shader(stages[i].stage, stages[i].source);
        // The loop goes on after a failure, so one run reports the log of each stage that does not
        // compile.
        compiled = compiled && shaders[i] != 0;
    }
    if (!compiled) {
        for (GLuint s : shaders)
            if (s != 0) gl.DeleteShader(s);
        return 0;
    }
    const GLuint p = gl.CreateProgram();
    for (GLuint s : shaders)
        if (s != 0) gl.AttachShader(p, s);
    // Attribute and fragment output locations take effect at the link, so the step has to run
    // before it.
    if (before_link) before_link(p);
    gl.LinkProgram(p);
    // An attached shader is only marked for deletion and goes with the program, so the program is
    // all the caller has to delete.
    for (GLuint s : shaders)
        if (s != 0) gl.DeleteShader(s);
    GLint status = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &status);
    if (status == 0) {
        char log[4096] = {};
        gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
        record_failure(__FILE__, __LINE__, std::string("program does not link:\n") + log);
        gl.DeleteProgram(p);
        return 0;
    }
    return p;
}

void context::read_rgba(int x, int y, uint8_t out[4]) const {
    // If glReadPixels raises an error it writes nothing, and the caller then sees zeros instead of
    // uninitialised bytes.
    memset(out, 0, 4);
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

void context::fill(float r, float g, float b, float a, float z) {
    const float color[4] = {r, g, b, a};
    // -1 to 1 spans the viewport in clip space; on the kinds that apply matrices this holds while
    // they are identity.
    fill_rect(-1, -1, 1, 1, color, z);
}

void context::fill_rect(float x0, float y0, float x1, float y1, const float color[4], float z) {
    // The corners run round the edge, so the same order serves GL_QUADS and GL_TRIANGLE_FAN.
    const float quad[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    switch (options_.kind) {
    case kind::legacy30:
        // A context of a chosen version or a forward-compatible one may have no glBegin, so it
        // goes on to the program path below.
        if (options_.major == 0 && !options_.forward_compatible) {
            gl.Color4fv(color);
            gl.Begin(GL_QUADS);
            for (const float *v : quad) gl.Vertex3fv(v);
            gl.End();
            return;
        }
        break;
    case kind::es11:
        gl.Color4f(color[0], color[1], color[2], color[3]);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        // The pointer is to client memory, read during glDrawArrays while quad is alive. No buffer
        // may be bound to GL_ARRAY_BUFFER, or the address would be taken as an offset into it.
        gl.VertexPointer(3, GL_FLOAT, 0, quad);
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        gl.DisableClientState(GL_VERTEX_ARRAY);
        return;
    default: break;
    }
    // Built at the first fill and kept for the context's life; after a failed build the next fill
    // tries again.
    if (fill_program_ == 0) {
        const std::string head = options_.kind == kind::es30     ? "#version 300 es\nprecision highp float;\n"
                                 : options_.kind == kind::core33 ? "#version 330 core\n"
                                                                 : "#version 130\n";
        const std::string vs = head + "in vec4 position;\nvoid main() { gl_Position = position; }\n";
        const std::string fs = head + "uniform vec4 color;\nout vec4 result;\nvoid main() { result = color; }\n";
        fill_program_ = program(vs.c_str(), fs.c_str());
        if (fill_program_ == 0) return;
        fill_color_ = gl.GetUniformLocation(fill_program_, "color");
        fill_position_ = gl.GetAttribLocation(fill_program_, "position");
        if (fill_position_ < 0) record_failure(__FILE__, __LINE__, "the fill program has no attribute \"position\"");
        gl.GenVertexArrays(1, &fill_vao_);
        gl.GenBuffers(1, &fill_buffer_);
    }
    // The missing attribute was recorded when the program was built, so later fills return here
    // without another failure.
    if (fill_position_ < 0) return;
    GLint old_program = 0, old_vao = 0, old_buffer = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &old_program);
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &old_buffer);
    gl.UseProgram(fill_program_);
    gl.Uniform4fv(fill_color_, 1, color);
    gl.BindVertexArray(fill_vao_);
    gl.BindBuffer(GL_ARRAY_BUFFER, fill_buffer_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    gl.EnableVertexAttribArray(static_cast<GLuint>(fill_position_));
    // Three floats feed a vec4 input; GL supplies 1 for the missing w, so x, y and z pass the
    // perspective division unchanged.
    gl.VertexAttribPointer(static_cast<GLuint>(fill_position_), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // The GL_ARRAY_BUFFER binding is not part of the vertex array's state, so restoring the vertex
    // array would not bring it back.
    gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(old_buffer));
    gl.BindVertexArray(static_cast<GLuint>(old_vao));
    gl.UseProgram(static_cast<GLuint>(old_program));
}

void set_env(const char *name, const char *value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

void run_thread(const std::function<void()> &fn) {
    // The thread borrows fn by reference, which the join keeps valid until the thread has
    // finished.
    std::thread t([&] {
        platform::thread_started();
        fn();
        platform::thread_ending();
    });
    t.join();
}

bool run_thread_with_stack(unsigned long stack_bytes, const std::function<void()> &fn) {
    // body captures nothing so that it can convert to a plain function pointer; fn travels as the
    // address of target, hence the two dereferences. target is local, so the thread must be done
    // with it before this function returns.
    const std::function<void()> *target = &fn;
    auto body = [](void *p) {
        platform::thread_started();
        (**static_cast<const std::function<void()> **>(p))();
        platform::thread_ending();
    };
    return platform::run_with_stack(stack_bytes, body, &target);
}

// ---- checks -------------------------------------------------------------------------------

void record_failure(const char *file, int line, const std::string &what) {
    std::lock_guard<std::mutex> guard(failure_mutex);
    ++current_failures;
    printf("%s:%d: %s\n", base_name(file).c_str(), line, what.c_str());
    // Flushed at once, so the message is not lost if the case crashes later.
    fflush(stdout);
}

std::string hex(uint32_t value) {
    char text[16];
    // Pads to six digits, so 255 prints as 0x0000ff. A full 32-bit value takes eight digits, 11
    // bytes with the prefix and terminator.
    snprintf(text, sizeof text, "0x%06x", value);
    return text;
}

check_result check_pixel(const context &c, int x, int y, int r, int g, int b, int a, int tolerance) {
    uint8_t got[4];
    c.read_rgba(x, y, got);
    const int expected[4] = {r, g, b, a};
    bool matched = true;
    // Each component is compared on its own: 250 against 255 passes with a tolerance of 5, and 249
    // does not.
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - expected[i]) > tolerance) matched = false;
    if (matched) return {true, {}};
    char text[160];
    // The temporary string behind c_str() lives until the end of this statement, long enough for
    // snprintf to copy it.
    snprintf(text, sizeof text, "pixel (%d, %d) is (%d, %d, %d, %d), expected (%d, %d, %d, %d)%s", x, y, got[0], got[1],
             got[2], got[3], r, g, b, a, tolerance > 0 ? (" within " + std::to_string(tolerance)).c_str() : "");
    return {false, text};
}

check_result check_presented(const context &c, int x, int y, uint32_t rgb) {
    uint32_t got = 0;
    // A match returns at once. Otherwise 20 tries with 50 ms sleeps make about a second, and the
    // message shows the colour read last.
    for (int attempt = 0; attempt < 20; ++attempt) {
        got = c.presented(x, y);
        if (got == rgb) return {true, {}};
        platform::pump_messages();
        platform::sleep_ms(50);
    }
    return {false, "presented pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + hex(got) + ", expected " + hex(rgb)};
}

bool has_extension(const gl_api &gl, const char *name) {
    // The table holds null where the library does not offer glGetStringi, and the extension then
    // counts as not listed.
    if (gl.GetStringi == nullptr) return false;
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char *listed = reinterpret_cast<const char *>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        // Whole names are compared, so a name that only begins like the wanted one does not count.
        if (listed != nullptr && strcmp(listed, name) == 0) return true;
    }
    return false;
}

check_result check_gl_error(const context &c, GLenum expected) {
    // glGetError hands back one recorded error, so one left by an earlier call is what gets
    // compared here.
    const GLenum got = c.gl.GetError();
    if (got == expected) return {true, {}};
    return {false, "glGetError() is " + hex(got) + ", expected " + hex(expected)};
}

bool register_case(const char *file, const char *name, void (*fn)()) {
    static std::vector<std::string> areas;  // kept for the process: case records point into them
    static std::mutex m;
    std::lock_guard<std::mutex> guard(m);
    // Records keep pointers into these strings, and a reallocation would move short strings stored
    // inside the objects. Reserving at the first call fixes the storage; later calls change
    // nothing.
    areas.reserve(256);
    const std::string area = base_name(file);
    auto it = std::find(areas.begin(), areas.end(), area);
    if (it == areas.end()) {
        // When the reserved room is used up, a new area is refused, because growing would break
        // the pointers already handed out.
        if (areas.size() == areas.capacity()) {
            fprintf(stderr, "e2e: too many areas\n");
            return false;
        }
        areas.push_back(area);
        // push_back invalidates the old end iterator, so it is set again to the new last element.
        it = areas.end() - 1;
    }
    cases().push_back({it->c_str(), name, fn});
    return true;
}

}  // namespace e2e

// Returns 0 when the chosen cases pass or are only listed, 1 when a case failed, and 2 for a bad
// argument or a filter that matches nothing.
int main(int argc, char **argv) {
    using e2e::cases;
    std::vector<std::string> areas, names;
    bool list = false;
    // The options with a value consume the next argument; as the last argument they have none and
    // end in the usage text.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list") list = true;
        else if (arg == "--area" && i + 1 < argc) areas.push_back(argv[++i]);
        else if (arg == "--case" && i + 1 < argc) names.push_back(argv[++i]);
        else {
            fprintf(stderr, "usage: %s [--list] [--area NAME]... [--case TEXT]...\n", argv[0]);
            return 2;
        }
    }
    std::vector<e2e::case_record> chosen;
    for (const e2e::case_record &c : cases()) {
        // Areas must match whole, case texts anywhere in the name. Repeating an option widens the
        // choice, while the two kinds narrow each other: areas a and b with the text vao run the
        // cases of a or b whose names hold vao.
        const bool area_ok = areas.empty() || std::find(areas.begin(), areas.end(), c.area) != areas.end();
        bool name_ok = names.empty();
        for (const std::string &n : names) name_ok = name_ok || strstr(c.name, n.c_str()) != nullptr;
        if (area_ok && name_ok) chosen.push_back(c);
    }
    // The order in which files register is not fixed by the language, so areas are sorted by name;
    // the stable sort keeps a file's cases in the order they were written.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const e2e::case_record &a, const e2e::case_record &b) { return strcmp(a.area, b.area) < 0; });
    if (chosen.empty()) {
        fprintf(stderr, "e2e: no case matches\n");
        return 2;
    }
    // Listing returns before the library is asked for below, so it opens no window or context.
    if (list) {
        for (const e2e::case_record &c : chosen) printf("%s.%s\n", c.area, c.name);
        return 0;
    }
    // The library is attached before any case starts a thread, as the Windows loader attaches
    // a DLL before the program runs: a thread's attach must never race the process attach.
    e2e::platform::library();
    int failed = 0;
    std::vector<std::string> failures;
    for (const e2e::case_record &c : chosen) {
        printf("[ RUN  ] %s.%s\n", c.area, c.name);
        // Flushed before the case runs, so a crash leaves the name of its case as the last line.
        fflush(stdout);
        e2e::current_failures = 0;
        const auto start = std::chrono::steady_clock::now();
        c.fn();
        const long ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        // A case that left a context current would change the next one.
        const e2e::wgl_api &w = e2e::wgl();
        // Tested before the count is read, so a leftover context fails the case that left it, and
        // releasing it gives the next case a clean start.
        if (w.GetCurrentContext != nullptr && w.GetCurrentContext() != nullptr) {
            e2e::record_failure(__FILE__, __LINE__, "the case left a context current");
            w.MakeCurrent(nullptr, nullptr);
        }
        if (e2e::current_failures == 0) {
            printf("[   OK ] %s.%s (%ld ms)\n", c.area, c.name, ms);
        } else {
            ++failed;
            failures.push_back(std::string(c.area) + "." + c.name);
            printf("[ FAIL ] %s.%s (%ld ms)\n", c.area, c.name, ms);
        }
        fflush(stdout);
    }
    printf("%zu cases, %d failed\n", chosen.size(), failed);
    for (const std::string &f : failures) printf("  FAILED %s\n", f.c_str());
    return failed == 0 ? 0 : 1;
}
