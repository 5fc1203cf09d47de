// The window-system layer's process-wide record, its start-up and shut-down, and the
// per-thread records that own each thread's window-message hook.
#pragma once
#include <stdint.h>

#include "os/os.h"
#include "util/handle_map.h"
#include "wgl/stw_pixelformat.h"
#include "wgl/stw_target.h"

struct stw_window_buffer;

// The callbacks of a hosting runtime; entry 2 converts its context handles, entry 4 presents.
struct stw_host_callbacks {
    void *entry[5];
};
typedef uint32_t (WINAPI *stw_convert_handle_fn)(void *host_context);
typedef BOOL (WINAPI *stw_present_fn)(HDC hdc, void *request);

struct stw_globals_record {
    const stw_target_ops *target;
    pipe_driver *driver;
    int32_t max_2d_levels;
    int32_t max_2d_size;
    const st_entry_table *tracker;
    st_host *host;
    uint64_t adapter_id;
    stw_pixel_format pixel_formats[STW_MAX_PIXEL_FORMATS];
    uint32_t window_format_count;
    uint32_t total_format_count;
    stw_host_callbacks callbacks;
    CRITICAL_SECTION context_lock;
    handle_map *contexts;
    CRITICAL_SECTION framebuffer_lock;
    stw_window_buffer *framebuffers;
};

// Null while the layer is not started.
extern stw_globals_record *stw_globals;

bool stw_init();
void stw_cleanup();
// Only forgets the globals (process termination).
void stw_forget();

struct stw_tls_data {
    DWORD thread_id;
    HHOOK hook;
    stw_tls_data *next;
};

bool stw_tls_setup();
void stw_tls_cleanup();
bool stw_tls_init_thread();
void stw_tls_cleanup_thread();
stw_tls_data *stw_tls_current();
LRESULT CALLBACK stw_window_hook(int code, WPARAM wparam, LPARAM lparam);
