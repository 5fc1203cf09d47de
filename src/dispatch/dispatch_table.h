// The dispatch table record, its entry type and the slot-space constants.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

// Any entry of a table; stored and read back through the slot's own function type.
typedef void(GLAPIENTRY *dispatch_proc)(void);

// Slot space: 0-407 fixed, 408-1,318 remapped (remap index i is slot 408 + i),
// 1,319-1,574 reserved for names registered at run time.
constexpr uint32_t DISPATCH_FIXED_SLOTS = 408;
constexpr uint32_t DISPATCH_NAMED_SLOTS = 1319;
constexpr uint32_t DISPATCH_REMAP_COUNT = DISPATCH_NAMED_SLOTS - DISPATCH_FIXED_SLOTS;  // 911
constexpr uint32_t DISPATCH_TABLE_SIZE = 1575;
constexpr uint32_t DISPATCH_DYNAMIC_SLOTS = DISPATCH_TABLE_SIZE - DISPATCH_NAMED_SLOTS;  // 256
// Entries of the static no-op table that differ from a freshly filled table's tail.
constexpr uint32_t DISPATCH_NOOP_TABLE_SIZE = 1418;

// One GL dispatch table: entry s is the implementation behind dispatch slot s.
// Tables are written only through the per-slot accessors (dispatch_accessors.h) or copied whole.
struct dispatch_table {
    dispatch_proc entry[DISPATCH_TABLE_SIZE];
};

// The GL context record belongs to the GL core; the dispatch layer only stores pointers to it.
struct gl_context_record;
