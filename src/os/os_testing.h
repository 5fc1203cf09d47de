// Host-only hooks through which tests observe and steer the platform layer.
#pragma once
#include <string>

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
