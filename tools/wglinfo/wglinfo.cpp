// wglinfo: creates a window and a context with the library and prints its pixel formats,
// the WGL extension string and the GL vendor, renderer, version and extensions.
//
// Usage: wglinfo [path-to-library]. On Windows it loads the library (by default the
// opengl32.dll beside it) and creates a real window; on the host the library is linked in
// and the window is one of the platform layer's simulated windows.
#include <cstdio>
#include <cstring>

#include "gl/vorn_gl.h"
#include "gl/vorn_wgl.h"
#include "os/os.h"

#include "../typical_pixel_format.h"

namespace {

// Prints what a WGL library reports by filling one table of entry points and making each library
// call through it, so main is the same whether the pointers came from GetProcAddress or from
// functions linked into the program. The platform switch supplies two versions of open_library and
// open_window. main lists the formats first, since that needs only a device context, then sets a
// format, creates a context and makes it current before it asks for strings. A failed step prints
// to stderr and ends the program with exit code 1.
struct library_procs {
    int(WINAPI *describe)(HDC, int, UINT, PIXELFORMATDESCRIPTOR *);
    int(WINAPI *choose)(HDC, const PIXELFORMATDESCRIPTOR *);
    BOOL(WINAPI *set_format)(HDC, int, const PIXELFORMATDESCRIPTOR *);
    HGLRC(WINAPI *create)(HDC);
    BOOL(WINAPI *make_current)(HDC, HGLRC);
    BOOL(WINAPI *remove)(HGLRC);
    PROC(WINAPI *get_proc)(LPCSTR);
    const GLubyte *(GLAPIENTRY *get_string)(GLenum);
};

}  // namespace

#if OS_PLATFORM_WINDOWS
namespace {
// F is deduced from the table field that out points to, so each pointer is cast to that field's
// signature. Nothing checks that the name and the field belong together; a mismatched pair would
// compile and fail at the call.
template <typename F>
bool load(HMODULE lib, const char *name, F *out) {
    *out = reinterpret_cast<F>(GetProcAddress(lib, name));
    if (*out == nullptr) std::fprintf(stderr, "wglinfo: %s is not exported\n", name);
    return *out != nullptr;
}

bool open_library(const char *path, library_procs *p) {
    HMODULE lib = LoadLibraryA(path);
    if (lib == nullptr) {
        std::fprintf(stderr, "wglinfo: cannot load %s\n", path);
        return false;
    }
    // The chain stops at the first missing export, so only that one is reported. The library stays
    // loaded because the table points into it.
    return load(lib, "wglDescribePixelFormat", &p->describe) && load(lib, "wglChoosePixelFormat", &p->choose) &&
           load(lib, "wglSetPixelFormat", &p->set_format) && load(lib, "wglCreateContext", &p->create) &&
           load(lib, "wglMakeCurrent", &p->make_current) && load(lib, "wglDeleteContext", &p->remove) &&
           load(lib, "wglGetProcAddress", &p->get_proc) && load(lib, "glGetString", &p->get_string);
}

HWND open_window() {
    WNDCLASSA wc{};
    // CS_OWNDC gives the window a private device context, so the pixel format and context are tied
    // to one lasting HDC.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "wglinfo";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "wglinfo", "wglinfo", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           wc.hInstance, nullptr);
}
}  // namespace
#else
#include "os/os_testing.h"
#include "wgl/stw_ext.h"
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved);
extern "C" const GLubyte *GLAPIENTRY glGetString(GLenum name);
namespace {
bool open_library(const char *, library_procs *p) {
    // Reason 1 is DLL_PROCESS_ATTACH. With the library linked in, no loader makes this call, so it
    // is made here before any entry point is used.
    DllMain(nullptr, 1, nullptr);
    *p = library_procs{wglDescribePixelFormat, wglChoosePixelFormat, wglSetPixelFormat, wglCreateContext,
                       wglMakeCurrent,         wglDeleteContext,     wglGetProcAddress, glGetString};
    return true;
}
HWND open_window() { return os_test_create_window(64, 64); }
}  // namespace
#endif

namespace {

// Passing null to printf's %s is undefined, and glGetString returns null on an error.
const char *text(const GLubyte *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

void print_pixel_formats(const library_procs &p, HDC hdc) {
    // With a null descriptor the call fills nothing in and returns the highest format index.
    // Indices start at 1, so a result of 0 prints the headings and no rows.
    const int count = p.describe(hdc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr);
    std::printf("pixel formats: %d\n", count);
    std::printf("   id  flags   colour  r  g  b  a  depth stencil accum  double\n");
    for (int i = 1; i <= count; ++i) {
        PIXELFORMATDESCRIPTOR pfd{};
        if (p.describe(hdc, i, sizeof(pfd), &pfd) == 0) continue;
        std::printf("  %3d  0x%04x  %5u  %2u %2u %2u %2u  %5u %7u %5u  %s\n", i, static_cast<unsigned>(pfd.dwFlags),
                    pfd.cColorBits, pfd.cRedBits, pfd.cGreenBits, pfd.cBlueBits, pfd.cAlphaBits, pfd.cDepthBits,
                    pfd.cStencilBits, pfd.cAccumBits, (pfd.dwFlags & PFD_DOUBLEBUFFER) ? "yes" : "no");
    }
}

}  // namespace

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : VORN_DEFAULT_LIBRARY;
    library_procs p{};
    if (!open_library(path, &p)) return 1;
    HWND hwnd = open_window();
    HDC hdc = hwnd != nullptr ? GetDC(hwnd) : nullptr;
    if (hdc == nullptr) {
        std::fprintf(stderr, "wglinfo: cannot create a window\n");
        return 1;
    }
    print_pixel_formats(p, hdc);
    const PIXELFORMATDESCRIPTOR want = typical_pixel_format();
    // 0 means that no format was chosen. The format has to be set on the device context before
    // wglCreateContext can succeed.
    const int format = p.choose(hdc, &want);
    if (format == 0 || !p.set_format(hdc, format, &want)) {
        std::fprintf(stderr, "wglinfo: no pixel format for the window\n");
        return 1;
    }
    HGLRC ctx = p.create(hdc);
    if (ctx == nullptr || !p.make_current(hdc, ctx)) {
        std::fprintf(stderr, "wglinfo: cannot create a context\n");
        return 1;
    }
    std::printf("chosen pixel format: %d\n", format);
    // Extension functions are looked up through wglGetProcAddress, which needs a current context,
    // so this cannot move above make_current.
    auto wgl_extensions = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(p.get_proc("wglGetExtensionsStringARB"));
    std::printf("WGL extensions: %s\n", wgl_extensions != nullptr ? wgl_extensions(hdc) : "(none)");
    std::printf("GL vendor: %s\n", text(p.get_string(GL_VENDOR)));
    std::printf("GL renderer: %s\n", text(p.get_string(GL_RENDERER)));
    std::printf("GL version: %s\n", text(p.get_string(GL_VERSION)));
    std::printf("GL extensions: %s\n", text(p.get_string(GL_EXTENSIONS)));
    // The context is released from the thread before it is deleted, and the window goes last
    // because the context was made for its device context.
    p.make_current(nullptr, nullptr);
    p.remove(ctx);
    DestroyWindow(hwnd);
    return 0;
}
