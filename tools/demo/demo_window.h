// The demo's window and contexts: opengl32.dll loaded from the program's own folder, one window
// with a double-buffered RGBA pixel format, and a context of each kind the library offers.
#pragma once
#include "demo_gl.h"

enum class context_kind { compatibility30, core33, es30 };

// The window; the library's wgl functions are taken from its exports once it is open.
class demo_window {
public:
    demo_window() = default;
    ~demo_window();
    demo_window(const demo_window &) = delete;
    demo_window &operator=(const demo_window &) = delete;

    // Loads the library, opens a window with a client area of width x height and gives it a
    // pixel format with 24 colour, 24 depth and 8 stencil bits. Prints what fails.
    bool open(int width, int height);
    void set_title(const char *title);
    // Handles pending window messages; false once the user has closed the window.
    bool pump();
    bool swap();

    // Creates a context of the kind for the window, makes it current and fetches the GL
    // functions in it; false (with a message) if the library refuses.
    bool make_context(context_kind kind, gl_api *gl);
    void delete_context();

    int width() const { return width_; }
    int height() const { return height_; }

private:
    PROC proc(const char *name) const;

    HMODULE library_ = nullptr;
    HWND hwnd_ = nullptr;
    HDC hdc_ = nullptr;
    HGLRC context_ = nullptr;
    int width_ = 0, height_ = 0;
    PFNCHOOSEPIXELFORMATPROC choose_pixel_format_ = nullptr;
    PFNDESCRIBEPIXELFORMATPROC describe_pixel_format_ = nullptr;
    PFNSETPIXELFORMATPROC set_pixel_format_ = nullptr;
    PFNSWAPBUFFERSPROC swap_buffers_ = nullptr;
    PFNWGLCREATECONTEXTPROC create_context_ = nullptr;
    PFNWGLDELETECONTEXTPROC delete_context_ = nullptr;
    PFNWGLMAKECURRENTPROC make_current_ = nullptr;
    PFNWGLGETPROCADDRESSPROC get_proc_address_ = nullptr;
};
