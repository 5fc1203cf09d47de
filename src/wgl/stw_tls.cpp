// Per-thread records: each thread's window-message hook, and the hook procedure that keeps
// window framebuffers in step with their windows.
#include <stdlib.h>

#include "util/scoped_lock.h"
#include "wgl/stw_device.h"
#include "wgl/stw_framebuffer.h"

namespace {

DWORD tls_index = TLS_OUT_OF_INDEXES;
// Every live record, with the flag telling those made for other threads at start-up that
// no thread has taken into its own slot yet. Guarded by a statically initialised lock.
os_static_lock records_lock = OS_STATIC_LOCK_INIT;
stw_tls_data *records = nullptr;

struct record_node {
    stw_tls_data data;
    bool pending;
};

stw_tls_data *stw_tls_data_create(DWORD thread_id) {
    record_node *node = static_cast<record_node *>(calloc(1, sizeof(record_node)));
    if (node == nullptr) return nullptr;
    node->data.thread_id = thread_id;
    node->data.hook = SetWindowsHookExA(WH_CALLWNDPROC, stw_window_hook, nullptr, thread_id);
    if (node->data.hook == nullptr) {
        free(node);
        return nullptr;
    }
    return &node->data;
}

// The record of a thread: the one already on the list, or a new one with its hook. At start-up
// (for_self false) records are made for the other threads, pending until each takes its own;
// a thread taking its record (for_self true) takes the pending one made for it. Under the lock
// throughout: a thread starting while start-up lists the threads would otherwise get a second
// record and a second hook, and its hook chain would run this procedure twice for each
// message (on the host's hook chain, which follows the handle passed on, without end).
stw_tls_data *claim_record(DWORD thread_id, bool for_self) {
    util_scoped_lock guard(&records_lock);
    for (stw_tls_data *d = records; d != nullptr; d = d->next) {
        if (d->thread_id != thread_id) continue;
        record_node *node = reinterpret_cast<record_node *>(d);
        if (!for_self) return d;
        if (node->pending) {
            node->pending = false;
            return d;
        }
    }
    stw_tls_data *data = stw_tls_data_create(thread_id);
    if (data == nullptr) return nullptr;
    reinterpret_cast<record_node *>(data)->pending = !for_self;
    data->next = records;
    records = data;
    return data;
}

// Unlinks a record; false when it is not on the list (already destroyed by clean-up).
bool unlink_record(stw_tls_data *data) {
    util_scoped_lock guard(&records_lock);
    for (stw_tls_data **p = &records; *p != nullptr; p = &(*p)->next) {
        if (*p == data) {
            *p = data->next;
            return true;
        }
    }
    return false;
}

void stw_tls_data_destroy(stw_tls_data *data) {
    if (data == nullptr) return;
    if (data->hook != nullptr) UnhookWindowsHookEx(data->hook);
    free(reinterpret_cast<record_node *>(data));
}

// The pending record of a thread, unlinked from the pending state; null when none.
stw_tls_data *take_pending(DWORD thread_id) {
    util_scoped_lock guard(&records_lock);
    for (stw_tls_data *d = records; d != nullptr; d = d->next) {
        record_node *node = reinterpret_cast<record_node *>(d);
        if (node->pending && d->thread_id == thread_id) {
            node->pending = false;
            return d;
        }
    }
    return nullptr;
}

}  // namespace

bool stw_tls_setup() {
    tls_index = TlsAlloc();
    if (tls_index == TLS_OUT_OF_INDEXES) return false;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE) return true;
    const DWORD self = GetCurrentThreadId(), process = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = 28;
    for (BOOL ok = Thread32First(snap, &entry); ok; ok = Thread32Next(snap, &entry)) {
        if (entry.dwSize >= 16 && entry.th32OwnerProcessID == process && entry.th32ThreadID != self) {
            claim_record(entry.th32ThreadID, false);
        }
        entry.dwSize = 28;
    }
    CloseHandle(snap);
    return true;
}

bool stw_tls_init_thread() {
    if (tls_index == TLS_OUT_OF_INDEXES) return false;
    stw_tls_data *data = claim_record(GetCurrentThreadId(), true);
    if (data == nullptr) return false;
    TlsSetValue(tls_index, data);
    return true;
}

void stw_tls_cleanup_thread() {
    if (tls_index == TLS_OUT_OF_INDEXES) return;
    stw_tls_data *data = static_cast<stw_tls_data *>(TlsGetValue(tls_index));
    if (data != nullptr) TlsSetValue(tls_index, nullptr);
    else data = take_pending(GetCurrentThreadId());
    if (data != nullptr && unlink_record(data)) stw_tls_data_destroy(data);
}

stw_tls_data *stw_tls_current() {
    if (tls_index == TLS_OUT_OF_INDEXES) return nullptr;
    stw_tls_data *data = static_cast<stw_tls_data *>(TlsGetValue(tls_index));
    if (data != nullptr) return data;
    data = claim_record(GetCurrentThreadId(), true);
    if (data == nullptr) return nullptr;
    TlsSetValue(tls_index, data);
    return data;
}

void stw_tls_cleanup() {
    if (tls_index == TLS_OUT_OF_INDEXES) return;
    {
        // Every thread's hook goes, not only those still pending: after unload no message
        // may reach this code. Slots of other threads are forgotten with the index.
        util_scoped_lock guard(&records_lock);
        while (records != nullptr) {
            stw_tls_data *d = records;
            records = d->next;
            stw_tls_data_destroy(d);
        }
    }
    TlsFree(tls_index);
    tls_index = TLS_OUT_OF_INDEXES;
}

LRESULT CALLBACK stw_window_hook(int code, WPARAM wparam, LPARAM lparam) {
    stw_tls_data *data = stw_tls_current();
    // The message always goes on, also without a record (the hook handle is not needed).
    HHOOK hook = data != nullptr ? data->hook : nullptr;
    if (code >= 0 && stw_globals != nullptr && lparam != 0) {
        const CWPSTRUCT *msg = reinterpret_cast<const CWPSTRUCT *>(lparam);
        if (msg->message == WM_WINDOWPOSCHANGED && msg->lParam != 0) {
            const WINDOWPOS *pos = reinterpret_cast<const WINDOWPOS *>(msg->lParam);
            if ((pos->flags & SWP_SHOWWINDOW) ||
                (pos->flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE)) {
                if (stw_window_buffer *fb = stw_window_buffer_find_hwnd(msg->hwnd)) {
                    stw_window_buffer_update_size(fb);
                    stw_window_buffer_unlock(fb);
                }
            }
        } else if (msg->message == WM_DESTROY) {
            util_scoped_lock guard(&stw_globals->framebuffer_lock);
            if (stw_window_buffer *fb = stw_window_buffer_find_hwnd_locked(msg->hwnd)) stw_window_buffer_release(fb);
        }
    }
    return CallNextHookEx(hook, code, wparam, lparam);
}
