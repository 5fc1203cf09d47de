// Host-only hooks through which tests observe and steer the platform layer.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "os/os.h"

// One exported symbol of a fake module.
struct os_fake_symbol {
    const char *name;
    FARPROC address;
};

// Registers an in-process module that LoadLibraryA answers for the given name (matched
// without regard to case, as Windows does). The symbol array must outlive the
// registration. Replaces an earlier registration of the same name.
void os_test_register_module(const char *name, const os_fake_symbol *symbols, size_t count);
void os_test_unregister_all_modules();
// Number of LoadLibraryA calls that named this module, found or not.
int os_test_load_attempts(const char *name);
// Current reference count of a registered fake module (0 when not loaded).
int os_test_module_refs(const char *name);

// While set, the system refuses executable pages: VirtualAlloc and VirtualProtect fail
// for every execute protection.
void os_test_set_exec_pages_refused(bool refused);

// Everything OutputDebugStringA received since the last clear.
std::string os_test_debug_output();
void os_test_clear_debug_output();

// What GetConsoleWindow and IsDebuggerPresent answer (by default: a console, no debugger).
void os_test_set_console(bool has_console);
void os_test_set_debugger(bool present);
// The folder GetSystemDirectoryA reports.
void os_test_set_system_directory(const char *dir);
// The last mode given to SetErrorMode.
UINT os_test_error_mode();
// The run-time library's error-report settings: the mode given to _set_error_mode and
// the abort-behaviour flags (both flags set by default); reset restores the defaults.
int os_test_crt_error_mode();
unsigned int os_test_abort_behavior();
void os_test_reset_crt_settings();

// ---- the simulated window system ----------------------------------------------
// A visible window of the given client size owned by the calling thread (class "vorn_test").
HWND os_test_create_window(int width, int height);
// Resizes the client area, moves the window or minimises and restores it; each change
// sends WM_WINDOWPOSCHANGED with the flags Windows gives it. False for an unknown window.
bool os_test_resize_window(HWND hwnd, int width, int height);
bool os_test_move_window(HWND hwnd, int x, int y);
bool os_test_minimize_window(HWND hwnd, bool minimized);
bool os_test_window_exists(HWND hwnd);
// What the window shows: client-size rows of 32-bit pixels (blue in the low byte), and how
// many StretchDIBits calls reached it. Pixels start at 0.
struct os_test_surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int presents = 0;
};
bool os_test_window_surface(HWND hwnd, os_test_surface *out);
// Number of installed hooks of all threads.
int os_test_hook_count();
// While set, StretchDIBits fails (returns 0).
void os_test_set_stretch_fails(bool fails);
// While set, SetWindowsHookExA fails.
void os_test_set_hooks_fail(bool fails);
