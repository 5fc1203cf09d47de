// The no-op dispatch entries: what answers a slot that has no implementation behind it.
#pragma once
#include "dispatch/dispatch_table.h"

// Receives the GL name without "gl" of every call that reaches a no-op entry.
typedef void (*dispatch_noop_handler_fn)(const char *name);

// Entries 0-1,318: the no-op entry of each named slot; from 1,319 on: dispatch_noop_generic.
// Never written at run time; the current table of a thread without a context.
extern dispatch_table dispatch_noop_table;

// Stores the handler every no-op entry calls (null: none). A later call replaces it.
void dispatch_set_noop_handler(dispatch_noop_handler_fn handler);
dispatch_noop_handler_fn dispatch_get_noop_handler();

// Allocates a table of max(n, DISPATCH_TABLE_SIZE) entries from the C heap filled with the
// no-op entries (entries from 1,418 on are the generic one); null when out of memory. The
// caller owns it and releases it with free(). Every table is at least DISPATCH_TABLE_SIZE
// long so that any slot accessor stays in bounds whatever n was asked for.
dispatch_table *dispatch_new_noop_table(uint32_t n);

// The generic entry of unnamed slots: reports "unused GL entry point", returns 0.
int GLAPIENTRY dispatch_noop_generic();
// The no-op entry of a named slot (for tests and for recognising untouched slots).
dispatch_proc dispatch_noop_entry(uint32_t slot);
