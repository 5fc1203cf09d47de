// The calling thread's current GL context and current dispatch table, with the fast reads.
//
// While only one thread has ever bound a context the two values live in process-wide
// pointers; the first bind from a second thread switches the process, once and for good,
// to thread-local storage. The fast reads are inline: one load and a test while
// single-threaded, a flag test and one thread-storage read afterwards.
//
// The process-wide pointers serve the thread that first bound (dispatch_fast_owner) only:
// another thread that calls GL without ever binding reads the no-op table and no context
// instead of the first thread's values. Telling threads apart costs one thread-relative load
// (os_thread_marker), no call and no lock.
#pragma once
#include <atomic>

#include "dispatch/dispatch_table.h"
#include "dispatch/noop.h"
#include "os/os.h"

// Process-wide state; written only by the operations below.
extern std::atomic<dispatch_table *> dispatch_current_table_fast;
extern std::atomic<gl_context_record *> dispatch_current_context_fast;
extern std::atomic<int32_t> dispatch_multithreaded;
extern std::atomic<uintptr_t> dispatch_fast_owner;  // os_thread_marker of the first thread; 0 before
extern DWORD dispatch_tls_table_index;
extern DWORD dispatch_tls_context_index;

// Runs at the start of every set operation; the state tracker's bind also calls it.
void dispatch_check_multithread();
// Makes the context (may be null) the calling thread's current context.
void dispatch_set_current_context(gl_context_record *ctx);
// Makes the table the calling thread's current table; null means dispatch_noop_table.
void dispatch_set_current_table(dispatch_table *table);
// Plain reads: the context or null; the table, never null.
gl_context_record *dispatch_get_current_context();
dispatch_table *dispatch_get_current_table();
// Releases the two thread-storage indexes (library unload); nothing before first use.
void dispatch_free_thread_slots();

// The reads for a thread that is not served by the fast pointers: its own entries once the
// process is multithreaded, else the no-op table and no context. Kept out of line so that
// the fast reads stay a few loads and a compare at every call site.
dispatch_table *dispatch_current_table_slow();
gl_context_record *dispatch_current_context_slow();

// Entry s: looks the calling thread's table up with dispatch_current_table_slow and calls on
// through its entry s. What the entry stubs jump through when the fast pointer does not serve
// the calling thread.
extern const dispatch_table dispatch_redirect_table;

// The loads are relaxed: on x86-64 they are plain loads and keep their order; the slow reads
// begin with an acquire fence, so a cleared pointer read here is followed by a flag read that
// sees the switch.

// The table an entry stub jumps through: the fast pointer when it serves the calling thread,
// else dispatch_redirect_table. Branch-free, so that a stub is one indirect tail jump with
// its arguments left where the caller put them.
[[gnu::always_inline]] inline const dispatch_table *dispatch_stub_table() {
    const uintptr_t fast = reinterpret_cast<uintptr_t>(dispatch_current_table_fast.load(std::memory_order_relaxed));
    const uintptr_t serves = static_cast<uintptr_t>(fast != 0) &
                             static_cast<uintptr_t>(os_thread_marker() == dispatch_fast_owner.load(std::memory_order_relaxed));
    const uintptr_t mask = 0 - serves;
    return reinterpret_cast<const dispatch_table *>((fast & mask) |
                                                    (reinterpret_cast<uintptr_t>(&dispatch_redirect_table) & ~mask));
}

// Fast read of the current table, used by the loopback entries and the modules that call on
// through the current table.
[[gnu::always_inline]] inline dispatch_table *dispatch_current_table() {
    dispatch_table *t = dispatch_current_table_fast.load(std::memory_order_relaxed);
    if (t != nullptr && os_thread_marker() == dispatch_fast_owner.load(std::memory_order_relaxed)) [[likely]]
        return t;
    return dispatch_current_table_slow();
}

// The current context when the fast pointer serves the calling thread, else null (the caller
// then takes dispatch_current_context). No call: for entries whose fast path keeps no frame.
[[gnu::always_inline]] inline gl_context_record *dispatch_current_context_if_fast() {
    gl_context_record *c = dispatch_current_context_fast.load(std::memory_order_relaxed);
    return os_thread_marker() == dispatch_fast_owner.load(std::memory_order_relaxed) ? c : nullptr;
}

// Fast read of the current context, used by every GL implementation; null means none.
[[gnu::always_inline]] inline gl_context_record *dispatch_current_context() {
    if (gl_context_record *c = dispatch_current_context_if_fast(); c != nullptr) [[likely]]
        return c;
    return dispatch_current_context_slow();
}
