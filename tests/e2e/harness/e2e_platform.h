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
// A visible top-level window of the given client size owned by the calling thread.
HWND create_window(int width, int height);
void destroy_window(HWND hwnd);
void resize_window(HWND hwnd, int width, int height);
// Handles the calling thread's pending window messages.
void pump_messages();
// The client area as the window shows it: rows from the top, 0xRRGGBB per pixel.
std::vector<uint32_t> read_window(HWND hwnd, HDC hdc, int *width, int *height);
// A thread starts or ends (Windows tells a DLL itself; the host's linked-in library is told here).
void thread_started();
void thread_ending();
void sleep_ms(unsigned ms);

}  // namespace e2e::platform
