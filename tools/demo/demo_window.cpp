// The demo's window and contexts, set up as a Windows program sets up OpenGL: LoadLibrary of
// opengl32.dll, the wgl functions from its exports, wglCreateContextAttribsARB and every GL
// function from wglGetProcAddress (GetProcAddress on the library for the GL 1.1 ones).
#include "demo_window.h"

#include <stdio.h>
#include <string.h>

#include "../typical_pixel_format.h"

namespace {

// Opens one window on a library loaded by path, then gives it one GL context after another. open
// must succeed first, because it fills the wgl pointers, the device context and the pixel format
// that the other methods use without checking. Each make_context call drops the previous context
// and refills the caller's function table; swap and pump then run once a frame. The destructor
// takes things down in the opposite order: context, device context, window.
const char kClassName[] = "vorn_demo";

// The cast goes through void * because compilers can warn about a direct cast between unrelated
// function pointer types.
template <typename F>
bool export_of(HMODULE library, const char *name, F *out) {
    *out = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(library, name)));
    if (*out == nullptr) fprintf(stderr, "demo: opengl32.dll does not export %s\n", name);
    return *out != nullptr;
}

// A full path pins the load to the program's own folder instead of leaving the choice to the DLL
// search order.
HMODULE load_library_beside_program() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and the buffer size returned, so n >= MAX_PATH means a
    // truncated name.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') --n;
    path[n] = 0;
    // Using >= keeps one byte for the terminating zero that strcat writes.
    if (strlen(path) + strlen("opengl32.dll") >= MAX_PATH) return nullptr;
    strcat(path, "opengl32.dll");
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) fprintf(stderr, "demo: cannot load %s (error %lu)\n", path, GetLastError());
    return library;
}

}  // namespace

demo_window::~demo_window() {
    delete_context();
    // The user may already have closed the window, which leaves a non-null handle to a destroyed
    // window; hence IsWindow as well as the null tests.
    if (hdc_ != nullptr && IsWindow(hwnd_)) ReleaseDC(hwnd_, hdc_);
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

bool demo_window::open(int width, int height) {
    library_ = load_library_beside_program();
    if (library_ == nullptr) return false;
    // The library's own forms of the GDI pixel-format and swap functions: a program that loads
    // opengl32.dll by path uses them instead of GDI's, which would go to the system's copy.
    if (!export_of(library_, "wglChoosePixelFormat", &choose_pixel_format_) ||
        !export_of(library_, "wglDescribePixelFormat", &describe_pixel_format_) ||
        !export_of(library_, "wglSetPixelFormat", &set_pixel_format_) ||
        !export_of(library_, "wglSwapBuffers", &swap_buffers_) ||
        !export_of(library_, "wglCreateContext", &create_context_) ||
        !export_of(library_, "wglDeleteContext", &delete_context_) ||
        !export_of(library_, "wglMakeCurrent", &make_current_) ||
        !export_of(library_, "wglGetProcAddress", &get_proc_address_))
        return false;

    WNDCLASSA wc{};
    // CS_OWNDC gives the window a private device context, so hdc_ and its pixel format last across
    // all scenes.
    wc.style = CS_OWNDC;
    // DefWindowProcA answers WM_CLOSE by destroying the window, and pump notices that through
    // IsWindow; no quit message is involved.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    // Without a sizing border or maximize box the user cannot resize the window, so width_ and
    // height_ stay true after open.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
    RECT r{0, 0, width, height};
    // The rectangle grows outwards and its left and top turn negative, so the outer size is right
    // - left by bottom - top.
    AdjustWindowRect(&r, style, FALSE);
    hwnd_ = CreateWindowExA(0, kClassName, "Vorn demo", style, 40, 40, r.right - r.left, r.bottom - r.top, nullptr,
                            nullptr, wc.hInstance, nullptr);
    if (hwnd_ == nullptr) {
        fprintf(stderr, "demo: cannot create a window (error %lu)\n", GetLastError());
        return false;
    }
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    pump();
    RECT client{};
    GetClientRect(hwnd_, &client);
    width_ = client.right;
    height_ = client.bottom;
    // Windows may grant a smaller window than asked for, for instance on a small screen; frames
    // are read back at exactly this size.
    if (width_ != width || height_ != height) {
        fprintf(stderr, "demo: the window's client area is %dx%d, not %dx%d\n", width_, height_, width, height);
        return false;
    }
    hdc_ = GetDC(hwnd_);

    const PIXELFORMATDESCRIPTOR want = typical_pixel_format();
    const int format = choose_pixel_format_(hdc_, &want);
    PIXELFORMATDESCRIPTOR got{};
    // A window's pixel format can be set only once, so this belongs here and not in make_context,
    // which runs for each scene.
    if (format == 0 || describe_pixel_format_(hdc_, format, sizeof got, &got) == 0 ||
        !set_pixel_format_(hdc_, format, &got)) {
        fprintf(stderr, "demo: no pixel format for the window (error %lu)\n", GetLastError());
        return false;
    }
    return true;
}

void demo_window::set_title(const char *title) { SetWindowTextA(hwnd_, title); }

// PeekMessageA returns at once when the queue is empty, so the draw loop does not wait for input.
bool demo_window::pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return IsWindow(hwnd_) != FALSE;
}

bool demo_window::swap() { return swap_buffers_(hdc_) != FALSE; }

// Call this only with a context current, since wglGetProcAddress depends on it.
PROC demo_window::proc(const char *name) const {
    PROC p = get_proc_address_(name);
    if (p == nullptr) p = reinterpret_cast<PROC>(GetProcAddress(library_, name));
    return p;
}

// On failure context_ may still hold a context; the next call or the destructor deletes it.
bool demo_window::make_context(context_kind kind, gl_api *gl) {
    delete_context();
    if (kind == context_kind::compatibility30) {
        context_ = create_context_(hdc_);
    } else {
        // wglCreateContextAttribsARB comes from wglGetProcAddress, which answers only while a
        // context is current: a plain context is made for the look-up.
        HGLRC helper = create_context_(hdc_);
        PFNWGLCREATECONTEXTATTRIBSARBPROC create_attribs = nullptr;
        if (helper != nullptr && make_current_(hdc_, helper))
            create_attribs =
                reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(get_proc_address_("wglCreateContextAttribsARB"));
        // The helper is released before it is deleted, and the pointer it yielded is used after it
        // is gone.
        make_current_(nullptr, nullptr);
        if (helper != nullptr) delete_context_(helper);
        if (create_attribs == nullptr) {
            fprintf(stderr, "demo: no wglCreateContextAttribsARB\n");
            return false;
        }
        // The ES2 profile bit together with version 3.0 asks for an OpenGL ES 3.0 context.
        const int profile =
            kind == context_kind::core33 ? WGL_CONTEXT_CORE_PROFILE_BIT_ARB : WGL_CONTEXT_ES2_PROFILE_BIT_EXT;
        // Name and value pairs, ended by a single 0.
        const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
                               WGL_CONTEXT_MINOR_VERSION_ARB, kind == context_kind::core33 ? 3 : 0,
                               WGL_CONTEXT_PROFILE_MASK_ARB,  profile,
                               0};
        context_ = create_attribs(hdc_, nullptr, attribs);
    }
    if (context_ == nullptr || !make_current_(hdc_, context_)) {
        fprintf(stderr, "demo: the library gives no context of this kind (error %lu)\n", GetLastError());
        return false;
    }
    // The loop goes on after a missing name, so that one run reports them all.
    bool all = true;
#define DEMO_GL_FETCH(name, upper)                                                                \
    gl->name = reinterpret_cast<PFNGL##upper##PROC>(proc("gl" #name));                            \
    if (gl->name == nullptr) fprintf(stderr, "demo: no entry point gl%s\n", #name), all = false;
    DEMO_GL_FUNCTIONS(DEMO_GL_FETCH)
#undef DEMO_GL_FETCH
    return all;
}

// Calling this again is harmless: run_scene calls it after a scene, then make_context or the
// destructor does, and the null test returns early.
void demo_window::delete_context() {
    if (context_ == nullptr) return;
    make_current_(nullptr, nullptr);
    delete_context_(context_);
    context_ = nullptr;
}
