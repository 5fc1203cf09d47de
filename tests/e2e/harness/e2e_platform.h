// What the suite needs of the window system that a program does differently on Windows and on
// the host's simulated one: loading the library, windows and reading what they show.
#pragma once
#include <stdint.h>

#include <vector>

#include "gl/vorn_wgl.h"

namespace e2e::platform {

// opengl32.dll, loaded once: from the program's own folder on Windows; on the host the library
// is linked in and answers LoadLibraryA("opengl32.dll") with its exports.
HMODULE library();
// A visible top-level window of the given client size owned by the calling thread, on top of
// the others. Windows may come back from earlier cases: a window keeps its pixel format, so one
// is only given again with the format the caller asks for (0: a window that has none yet).
HWND create_window(int width, int height, int pixel_format);
// Gives the window up (the window system may keep it for a later create_window).
void destroy_window(HWND hwnd);
void resize_window(HWND hwnd, int width, int height);
// Handles the calling thread's pending window messages.
void pump_messages();
// The client area as the window shows it: rows from the top, 0xRRGGBB per pixel.
std::vector<uint32_t> read_window(HWND hwnd, HDC hdc, int *width, int *height);
// A thread starts or ends (Windows tells a DLL itself; the host's linked-in library is told here).
void thread_started();
void thread_ending();
// Runs fn(arg) on a new thread whose stack reserves exactly stack_bytes, and waits for it
// (CreateThread with a reservation on Windows); false when the thread cannot be made.
bool run_with_stack(unsigned long stack_bytes, void (*fn)(void *), void *arg);
void sleep_ms(unsigned ms);

// From the harness: a window's pixel format through the library's wgl functions.
bool set_pixel_format(HWND hwnd, int format);
int pixel_format_of(HWND hwnd);

}  // namespace e2e::platform
