// The common steps of the compile functions of the save table: the begin/end check, the
// flush of captured vertices, deferred errors, counted-array copies and the known-state reset.
#pragma once
#include <stdlib.h>

#include "dispatch/current.h"
#include "dispatch/dispatch_accessors.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"

// save_primitive: the primitive of the glBegin open in the list being compiled.
inline uint32_t &list_save_primitive(gl_context_record *ctx) { return ctx->driver.exec_primitive[1]; }

// Before an instruction: captured vertices go into the list first.
inline void list_save_flush(gl_context_record *ctx) {
    if (ctx->driver.pending_flush[1] != 0 && ctx->driver.FlushListVertices != nullptr)
        ctx->driver.FlushListVertices(ctx);
}

// The begin/end check and the flush: false when the call is refused because a glBegin
// recorded in the list is still open (the refusal is deferred into the list).
inline bool list_save_prologue(gl_context_record *ctx) {
    if (list_save_primitive(ctx) < LIST_PRIM_OUTSIDE) {
        _vorn_record_list_error(ctx, GL_INVALID_OPERATION, "glBegin/End");
        return false;
    }
    list_save_flush(ctx);
    return true;
}

// The copy of `bytes` bytes an instruction keeps out of line. Nothing to copy (0 or fewer
// bytes) gives a null copy and true (the replayed call sees its own count). A copy that
// cannot be made records GL_OUT_OF_MEMORY and gives false: the caller stores nothing.
inline bool list_copy_bytes(gl_context_record *ctx, const void *values, int64_t bytes, void **copy) {
    *copy = nullptr;
    if (bytes <= 0) return true;
    if (values != nullptr) *copy = list_memdup(values, bytes);
    if (*copy == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "Building display list");
        return false;
    }
    return true;
}

// The copy of count x per values of 4 bytes a counted-array call keeps.
inline bool list_copy_values(gl_context_record *ctx, const void *values, GLsizei count, uint32_t per,
                             void **copy) {
    return list_copy_bytes(ctx, values, count > 0 ? int64_t{count} * per * 4 : 0, copy);
}

// After a recorded list call: current values, materials, shade model and begin/end state of
// the list are unknown again.
inline void save_reset_known_state(gl_context_record *ctx) {
    gl_list_compile_state &s = ctx->list;
    memset(s.attr_size, 0, sizeof s.attr_size);
    memset(s.material_size, 0, sizeof s.material_size);
    s.shade_model = 0;
    list_save_primitive(ctx) = LIST_PRIM_UNKNOWN;
}

// Runs the execute table's entries that themselves call through the current table (glRectf,
// glEvalMesh, list calls) with the execute table current, so they are not recorded again.
struct list_exec_scope {
    gl_context_record *ctx;
    explicit list_exec_scope(gl_context_record *c) : ctx(c) {
        ctx->current_table = ctx->exec_table;
        dispatch_set_current_table(ctx->exec_table);
    }
    ~list_exec_scope() {
        ctx->current_table = ctx->save_table;
        dispatch_set_current_table(ctx->save_table);
    }
    list_exec_scope(const list_exec_scope &) = delete;
    list_exec_scope &operator=(const list_exec_scope &) = delete;
};

inline bool list_executing(const gl_context_record *ctx) { return ctx->list.execute_flag != 0; }
