// The installers in their context form: they read api, version and the context's tables.
//
// For the GL core, the state tracker and the modules that switch immediate-mode sets; the
// dispatch layer itself and its tests use the context-free forms of install.h.
#pragma once
#include "dispatch/install.h"
#include "vorn/main/context.h"

// The draw entry points first, then the blocks, into the execute table in place.
inline void dispatch_install_exec(gl_context_record *ctx) {
    dispatch_install_exec_calls(ctx, ctx->exec_table);
    dispatch_install_exec_blocks(ctx->api, ctx->version, ctx->exec_table);
}

inline void dispatch_install_loopback(gl_context_record *ctx, dispatch_table *table) {
    dispatch_install_loopback_api(ctx->api, table);
}

inline void dispatch_install_immediate(gl_context_record *ctx, dispatch_table *table,
                                       const immediate_entry_table *entries) {
    dispatch_install_immediate_api(ctx->api, ctx->version, table, entries);
}

// The execute table, then the begin/end table when the context has one.
inline void dispatch_install_immediate_exec(gl_context_record *ctx, const immediate_entry_table *entries) {
    dispatch_install_immediate(ctx, ctx->exec_table, entries);
    if (ctx->begin_end_table != nullptr) dispatch_install_immediate(ctx, ctx->begin_end_table, entries);
}

// The save table; only compatibility and core APIs are considered, and only a
// compatibility context has a save table.
inline void dispatch_install_immediate_save(gl_context_record *ctx, const immediate_entry_table *entries) {
    if ((ctx->api == DISPATCH_API_COMPAT || ctx->api == DISPATCH_API_CORE) && ctx->save_table != nullptr)
        dispatch_install_immediate(ctx, ctx->save_table, entries);
}

// The sets a new context starts with: the buffered-vertex module's immediate table on the
// execute side; for a compatibility context the list-compile table on the save table.
inline void dispatch_install_immediate_defaults(gl_context_record *ctx, const immediate_entry_table *immediate,
                                                const immediate_entry_table *list_compile) {
    dispatch_install_immediate_exec(ctx, immediate);
    if (ctx->api == DISPATCH_API_COMPAT && ctx->save_table != nullptr)
        dispatch_install_immediate(ctx, ctx->save_table, list_compile);
}
