// The no-op handler, the generic no-op entry and no-op table allocation.
#include "dispatch/noop.h"

#include <atomic>
#include <stdlib.h>
#include <string.h>

std::atomic<dispatch_noop_handler_fn> dispatch_noop_handler{nullptr};
extern const dispatch_proc dispatch_noop_entries[DISPATCH_NAMED_SLOTS];

void dispatch_set_noop_handler(dispatch_noop_handler_fn handler) {
    dispatch_noop_handler.store(handler, std::memory_order_relaxed);
}

dispatch_noop_handler_fn dispatch_get_noop_handler() {
    return dispatch_noop_handler.load(std::memory_order_relaxed);
}

int GLAPIENTRY dispatch_noop_generic() {
    if (dispatch_noop_handler_fn h = dispatch_noop_handler.load(std::memory_order_relaxed))
        h("unused GL entry point");
    return 0;
}

dispatch_proc dispatch_noop_entry(uint32_t slot) {
    return slot < DISPATCH_NAMED_SLOTS ? dispatch_noop_entries[slot]
                                       : reinterpret_cast<dispatch_proc>(&dispatch_noop_generic);
}

dispatch_table *dispatch_new_noop_table(uint32_t n) {
    const size_t count = n > DISPATCH_TABLE_SIZE ? n : DISPATCH_TABLE_SIZE;
    auto *entries = static_cast<dispatch_proc *>(malloc(count * sizeof(dispatch_proc)));
    if (entries == nullptr) return nullptr;
    // The static table already holds the generic entry from 1,418 on.
    memcpy(entries, dispatch_noop_table.entry, sizeof(dispatch_noop_table.entry));
    for (size_t i = DISPATCH_TABLE_SIZE; i < count; ++i)
        entries[i] = reinterpret_cast<dispatch_proc>(&dispatch_noop_generic);
    return reinterpret_cast<dispatch_table *>(entries);
}
