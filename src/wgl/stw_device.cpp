// Start-up and shut-down of the window-system layer, and the driver exports that concern
// only them.
#include "wgl/stw_device.h"

#include <stdlib.h>
#include <string.h>

#include "dispatch/current.h"
#include "pipe/p_driver.h"
#include "util/debug_log.h"
#include "util/scoped_lock.h"
#include "wgl/stw_framebuffer.h"

stw_globals_record *stw_globals = nullptr;

namespace {

stw_globals_record globals_storage;

int32_t stw_get_param(st_host *, int32_t param) { return param == 0 ? 1 : 0; }

void stw_fail_init() {
    free(globals_storage.host);
    globals_storage.host = nullptr;
    if (globals_storage.tracker != nullptr) globals_storage.tracker->shutdown(globals_storage.tracker);
    stw_globals = nullptr;
}

}  // namespace

bool stw_init() {
    // A process that asked for no critical-error boxes gets the run-time library's reports
    // on standard error and no abort box or fault report.
    debug_quiet_error_boxes();
    stw_tls_setup();

    stw_globals = &globals_storage;
    memset(&globals_storage, 0, sizeof(globals_storage));
    globals_storage.target = &stw_gdi_target;
    globals_storage.tracker = st_get_entry_table();
    globals_storage.host = static_cast<st_host *>(calloc(1, sizeof(st_host)));
    if (globals_storage.tracker == nullptr || globals_storage.host == nullptr) {
        stw_fail_init();
        return false;
    }
    pipe_driver *driver = globals_storage.target->new_driver();
    if (driver == nullptr) {
        stw_fail_init();
        return false;
    }
    globals_storage.host->driver = driver;
    globals_storage.host->get_param = stw_get_param;
    globals_storage.driver = driver;
    const int32_t levels = driver->query_cap(driver, PIPE_CAP_MAX_TEXTURE_2D_LEVELS);
    globals_storage.max_2d_levels = levels;
    globals_storage.max_2d_size = levels > 0 && levels < 32 ? 1 << (levels - 1) : 1;
    InitializeCriticalSection(&globals_storage.context_lock);
    InitializeCriticalSection(&globals_storage.framebuffer_lock);
    globals_storage.contexts = handle_map_create();
    if (globals_storage.contexts == nullptr) {
        DeleteCriticalSection(&globals_storage.framebuffer_lock);
        DeleteCriticalSection(&globals_storage.context_lock);
        driver->destroy_driver(driver);
        stw_fail_init();
        return false;
    }
    stw_init_pixel_formats();
    return true;
}

void stw_cleanup() {
    if (stw_globals == nullptr) return;
    bool in_use;
    {
        util_scoped_lock guard(&stw_globals->context_lock);
        in_use = handle_map_first(stw_globals->contexts) != 0;
    }
    if (in_use) {
        // Contexts stay as they are; the hooks go all the same, so that no message reaches
        // code that is about to be unloaded.
        stw_tls_cleanup();
        stw_globals = nullptr;
        return;
    }
    handle_map_destroy(stw_globals->contexts);
    stw_globals->contexts = nullptr;
    stw_window_buffer_release_all();
    DeleteCriticalSection(&stw_globals->framebuffer_lock);
    DeleteCriticalSection(&stw_globals->context_lock);
    free(stw_globals->host);
    stw_globals->host = nullptr;
    stw_globals->tracker->shutdown(stw_globals->tracker);
    stw_globals->driver->destroy_driver(stw_globals->driver);
    stw_globals->driver = nullptr;
    dispatch_free_thread_slots();
    stw_tls_cleanup();
    stw_globals = nullptr;
}

void stw_forget() { stw_globals = nullptr; }

extern "C" OS_EXPORT void WINAPI DrvSetCallbackProcs(INT count, PROC *callbacks) {
    if (stw_globals == nullptr || callbacks == nullptr) return;
    const int n = count < 0 || count > 5 ? 5 : count;
    for (int i = 0; i < n; ++i) stw_globals->callbacks.entry[i] = reinterpret_cast<void *>(callbacks[i]);
}

extern "C" OS_EXPORT BOOL WINAPI DrvValidateVersion(ULONG) { return TRUE; }
