// The suite's platform on the host: the library is linked in, its exports answer
// LoadLibraryA("opengl32.dll") and GetProcAddress, windows are the simulated ones.
#include <pthread.h>

#include <mutex>
#include <type_traits>

#include "e2e_platform.h"
#include "os/os.h"
#include "os/os_testing.h"
#include "wgl/stw_driver.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved);

#define E2E_DECLARE
#include "e2e/e2e_host_exports.inc"
#undef E2E_DECLARE

namespace e2e::platform {
namespace {

constexpr DWORD kProcessDetach = 0, kProcessAttach = 1, kThreadAttach = 2, kThreadDetach = 3;

const os_fake_symbol kExports[] = {
#include "e2e/e2e_host_exports.inc"
};

// Attached at the first use (the suite makes it before its first case, on the main thread),
// as Windows attaches a DLL when it is loaded; detached when the suite ends so that the
// sanitizers see every allocation given back.
struct library_session {
    HMODULE module = nullptr;
    library_session() {
        DllMain(nullptr, kProcessAttach, nullptr);
        os_test_register_module("opengl32.dll", kExports, sizeof kExports / sizeof kExports[0]);
        module = LoadLibraryA("opengl32.dll");
    }
    ~library_session() {
        FreeLibrary(module);
        DllMain(nullptr, kProcessDetach, nullptr);
        os_test_unregister_all_modules();
    }
};

}  // namespace

HMODULE library() {
    static library_session session;
    return session.module;
}

HWND create_window(int width, int height, int pixel_format) {
    library();
    HWND hwnd = os_test_create_window(width, height);
    if (hwnd != nullptr && pixel_format != 0 && !set_pixel_format(hwnd, pixel_format)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

void destroy_window(HWND hwnd) { DestroyWindow(hwnd); }

void resize_window(HWND hwnd, int width, int height) { os_test_resize_window(hwnd, width, height); }

void pump_messages() {}

std::vector<uint32_t> read_window(HWND hwnd, HDC, int *width, int *height) {
    os_test_surface s;
    *width = *height = 0;
    if (!os_test_window_surface(hwnd, &s)) return {};
    *width = s.width;
    *height = s.height;
    for (uint32_t &p : s.pixels) p &= 0xFFFFFFu;
    return std::move(s.pixels);
}

void thread_started() { DllMain(nullptr, kThreadAttach, nullptr); }
void thread_ending() { DllMain(nullptr, kThreadDetach, nullptr); }

bool run_with_stack(unsigned long stack_bytes, void (*fn)(void *), void *arg) {
    struct call {
        void (*fn)(void *);
        void *arg;
    } c{fn, arg};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t t;
    const bool made = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                      pthread_create(&t, &attr, [](void *p) -> void * {
                          call *k = static_cast<call *>(p);
                          k->fn(k->arg);
                          return nullptr;
                      }, &c) == 0;
    pthread_attr_destroy(&attr);
    if (made) pthread_join(t, nullptr);
    return made;
}

void sleep_ms(unsigned ms) { Sleep(ms); }

}  // namespace e2e::platform
