// The per-thread current context and table: the one-way switch to thread-local storage.
#include "dispatch/current.h"

#include "util/scoped_lock.h"

std::atomic<dispatch_table *> dispatch_current_table_fast{&dispatch_noop_table};
std::atomic<gl_context_record *> dispatch_current_context_fast{nullptr};
std::atomic<int32_t> dispatch_multithreaded{0};
std::atomic<uintptr_t> dispatch_fast_owner{0};
DWORD dispatch_tls_table_index = TLS_OUT_OF_INDEXES;
DWORD dispatch_tls_context_index = TLS_OUT_OF_INDEXES;

namespace {

int32_t dispatch_first_use = 1;
DWORD dispatch_first_thread_id = 0;
// Innermost lock: nothing else is taken while it is held.
os_static_lock dispatch_lock = OS_STATIC_LOCK_INIT;

// Stores a fast pointer, or null once the process is multithreaded. The null store matters:
// the switching thread sets the flag before it clears the pointers and may be held in between,
// and the first thread must not keep reading its previous value there after a new binding.
// A store that races the switch may land after the switch cleared the pointer; the flag is set
// before that clearing, so re-reading it afterwards tells, and the pointer is cleared again.
// Only the first thread stores a table: another thread gets here single-threaded only when no
// thread-storage index could be allocated, and it must not replace the first thread's values.
template <class T>
void store_fast(std::atomic<T *> &fast, T *value) {
    if (dispatch_multithreaded.load(std::memory_order_seq_cst) != 0) {
        fast.store(nullptr, std::memory_order_seq_cst);
        return;
    }
    if (os_thread_marker() != dispatch_fast_owner.load(std::memory_order_relaxed)) return;
    fast.store(value, std::memory_order_seq_cst);
    if (dispatch_multithreaded.load(std::memory_order_seq_cst) != 0)
        fast.store(nullptr, std::memory_order_seq_cst);
}

}  // namespace

void dispatch_check_multithread() {
    if (dispatch_multithreaded.load(std::memory_order_acquire) != 0) return;
    util_scoped_lock guard(&dispatch_lock);
    if (dispatch_first_use != 0) {
        // With no index the thread entries cannot be kept: the process stays on the fast
        // pointers, which serve the first thread only; every other thread keeps the no-op
        // table and no context (the switch below needs both indexes and is never taken).
        dispatch_tls_table_index = TlsAlloc();
        dispatch_tls_context_index = TlsAlloc();
        dispatch_first_thread_id = GetCurrentThreadId();
        dispatch_fast_owner.store(os_thread_marker(), std::memory_order_seq_cst);
        dispatch_first_use = 0;
        return;
    }
    if (GetCurrentThreadId() == dispatch_first_thread_id) return;
    if (dispatch_tls_table_index == TLS_OUT_OF_INDEXES || dispatch_tls_context_index == TLS_OUT_OF_INDEXES)
        return;
    // The flag first, then the pointers: a reader that finds a pointer cleared finds the flag set.
    dispatch_multithreaded.store(1, std::memory_order_seq_cst);
    TlsSetValue(dispatch_tls_table_index, &dispatch_noop_table);
    dispatch_current_table_fast.store(nullptr, std::memory_order_seq_cst);
    TlsSetValue(dispatch_tls_context_index, nullptr);
    dispatch_current_context_fast.store(nullptr, std::memory_order_seq_cst);
}

void dispatch_set_current_context(gl_context_record *ctx) {
    dispatch_check_multithread();
    if (dispatch_tls_context_index != TLS_OUT_OF_INDEXES) TlsSetValue(dispatch_tls_context_index, ctx);
    store_fast(dispatch_current_context_fast, ctx);
}

void dispatch_set_current_table(dispatch_table *table) {
    dispatch_check_multithread();
    if (table == nullptr) table = &dispatch_noop_table;
    if (dispatch_tls_table_index != TLS_OUT_OF_INDEXES) TlsSetValue(dispatch_tls_table_index, table);
    store_fast(dispatch_current_table_fast, table);
}

dispatch_table *dispatch_current_table_slow() {
    std::atomic_thread_fence(std::memory_order_acquire);
    if (dispatch_multithreaded.load(std::memory_order_acquire) != 0) {
        auto *t = static_cast<dispatch_table *>(TlsGetValue(dispatch_tls_table_index));
        if (t != nullptr) return t;
    }
    return &dispatch_noop_table;  // a thread that has never made a table current
}

gl_context_record *dispatch_current_context_slow() {
    std::atomic_thread_fence(std::memory_order_acquire);
    if (dispatch_multithreaded.load(std::memory_order_acquire) != 0)
        return static_cast<gl_context_record *>(TlsGetValue(dispatch_tls_context_index));
    return nullptr;
}

gl_context_record *dispatch_get_current_context() {
    return dispatch_current_context();
}

dispatch_table *dispatch_get_current_table() {
    return dispatch_current_table();
}

void dispatch_free_thread_slots() {
    util_scoped_lock guard(&dispatch_lock);
    if (dispatch_first_use != 0) return;
    if (dispatch_tls_table_index != TLS_OUT_OF_INDEXES) TlsFree(dispatch_tls_table_index);
    if (dispatch_tls_context_index != TLS_OUT_OF_INDEXES) TlsFree(dispatch_tls_context_index);
    dispatch_tls_table_index = TLS_OUT_OF_INDEXES;
    dispatch_tls_context_index = TLS_OUT_OF_INDEXES;
}
