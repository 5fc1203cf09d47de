// The table builders: execute table by API and version, loopback entries, immediate-mode sets.
//
// APIs: 0 compatibility, 1 OpenGL ES 1, 2 OpenGL ES 2/3, 3 core; version is major*10+minor.
// What each builder installs comes from the install lists (src/dispatch/install_*.txt).
#pragma once
#include "dispatch/dispatch_table.h"

constexpr uint32_t DISPATCH_API_COMPAT = 0;
constexpr uint32_t DISPATCH_API_ES1 = 1;
constexpr uint32_t DISPATCH_API_ES2 = 2;
constexpr uint32_t DISPATCH_API_CORE = 3;

constexpr uint32_t IMMEDIATE_ENTRY_COUNT = 126;

// 126 immediate-mode entry points in a fixed order (positions in dispatch/immediate_positions.h,
// generated, with a typed setter per position: immediate_set_<Name>(table, fn)).
struct immediate_entry_table {
    dispatch_proc entry[IMMEDIATE_ENTRY_COUNT];
};

// ---- context-free forms (the whole behaviour; the context forms below only pick fields) ----

// Whether block n of install_exec.txt applies to this API and version.
bool dispatch_exec_block_applies(int block, uint32_t api, uint32_t version);
// The execute-table blocks for this API and version (no draw entry points).
void dispatch_install_exec_blocks(uint32_t api, uint32_t version, dispatch_table *exec);
// The draw entry-point installers listed in install_exec.txt ("call" rows), in list order.
void dispatch_install_exec_calls(gl_context_record *ctx, dispatch_table *exec);
// The loopback entries that this API receives.
void dispatch_install_loopback_api(uint32_t api, dispatch_table *table);
// Copies the positions that this API and version receive from entries into table.
void dispatch_install_immediate_api(uint32_t api, uint32_t version, dispatch_table *table,
                                    const immediate_entry_table *entries);

// The context forms (dispatch_install_exec(ctx) and the rest) are in install_context.h, for
// code that has the GL core's gl_context_record.
