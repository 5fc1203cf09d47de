// glBegin, glEnd and glPrimitiveRestartNV of immediate mode.
#include <string.h>

#include "dispatch/dispatch_accessors.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/state_update.h"
#include "vorn/vbo/draw_validate.h"
#include "vorn/vbo/exec_entries.h"
#include "vorn/vbo/prim_utils.h"
#include "vorn/vbo/vbo_context.h"

namespace {

// Makes to the table for execution in every case, but makes it current, in the context and in the
// dispatch, only when from was the current one. If some other table is current at that moment, it
// stays installed.
void install_table(gl_context_record *ctx, dispatch_table *from, dispatch_table *to) {
    ctx->exec_table = to;
    if (ctx->current_table == from) {
        ctx->current_table = to;
        dispatch_set_current_table(to);
    }
}

// Closes the last record at glEnd: count, the closing edge of a wrapped loop, simplify, merge.
void finish_primitive(vbo_immediate_state &e) {
    vbo_draw_prim &last = e.prims[e.prim_count - 1];
    last.flags |= VBO_PRIM_END;
    last.count = e.vert_count - last.start;
    if (vbo_prim_mode(last) == GL_LINE_LOOP && !(last.flags & VBO_PRIM_BEGIN) && last.count > 0 &&
        e.cursor != nullptr) {
        // A loop continued over a wrap: its first vertex leads the record (carried); draw the
        // rest as a strip and close it with a copy of that vertex.
        memcpy(e.cursor, e.map + last.start * e.vertex_size, e.vertex_size * 4);
        e.cursor += e.vertex_size;
        // The cursor moved, so the bits noted so far no longer describe the slot under it. The
        // next position must copy the whole current vertex first.
        e.slot_written = VBO_SLOT_UNKNOWN;
        ++e.vert_count;
        // Start and vert_count both move by one, so count stays right. A record with start 0 and 5
        // vertices (F, a, b, c, d) becomes start 1 with a, b, c, d, F.
        ++last.start;
        vbo_prim_set_mode(last, GL_LINE_STRIP);
    }
    vbo_simplify_prim(last);
    if (e.prim_count >= 2 && vbo_prims_mergeable(e.prims[e.prim_count - 2], last)) {
        vbo_merge_prim(e.prims[e.prim_count - 2], last);
        --e.prim_count;
    }
}

}  // namespace

void GLAPIENTRY vbo_Begin(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBegin");
        return;
    }
    if (!_vorn_validate_prim_mode(ctx, mode, "glBegin")) return;
    vbo_immediate_state &e = ctx->vbo_context->exec;
    if (ctx->array.draw_input_kind != VBO_INPUTS_IMMEDIATE) {
        ctx->array.draw_input_kind = VBO_INPUTS_IMMEDIATE;
        ctx->array.draw_inputs = e.store_inputs;
        ctx->driver_dirty_bits |= ctx->array.driver_array_flag;
    }
    if (ctx->new_state != 0) {
        _vorn_update_state(ctx);
        // The state update may have changed the table, so the call is made again through
        // exec_table. No record has been added yet, so the primitive is not opened twice.
        dispatch_get_Begin(ctx->exec_table)(mode);
        return;
    }
    if (!_vorn_validate_draw_state(ctx, "glBegin")) return;
    if (e.vertex_size != 0 && e.attr_size[VBO_ATTRIB_POS] == 0) vbo_exec_flush_and_reset(&e, false);
    // Must come before the record is taken below, since prims has room for VBO_MAX_PRIMS records.
    if (e.prim_count == VBO_MAX_PRIMS) vbo_exec_vtx_flush(&e, false);
    vbo_draw_prim &p = e.prims[e.prim_count++];
    p = vbo_draw_prim{};
    p.flags = (mode & VBO_PRIM_MODE_MASK) | VBO_PRIM_BEGIN;
    p.start = e.vert_count;
    p.num_instances = 1;
    // Marks the context as inside glBegin and keeps the mode for vbo_PrimitiveRestartNV.
    ctx->driver.exec_primitive[0] = mode;
    install_table(ctx, ctx->outside_begin_end_table, ctx->begin_end_table);
}

void GLAPIENTRY vbo_End(void) {
    gl_context_record *ctx = vorn_current();
    if (!vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEnd");
        return;
    }
    vbo_immediate_state &e = ctx->vbo_context->exec;
    install_table(ctx, ctx->begin_end_table, ctx->outside_begin_end_table);
    if (e.prim_count > 0) finish_primitive(e);
    ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
    // The closing copy of a wrapped loop may have filled the store.
    if (e.prim_count == VBO_MAX_PRIMS || (e.vert_count >= e.max_vert && e.vert_count > 0))
        vbo_exec_vtx_flush(&e, false);
}

void GLAPIENTRY vbo_PrimitiveRestartNV(void) {
    gl_context_record *ctx = vorn_current();
    if (!vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glPrimitiveRestartNV");
        return;
    }
    // Read before vbo_End, which overwrites it with VORN_OUTSIDE_BEGIN_END.
    const GLenum mode = ctx->driver.exec_primitive[0];
    vbo_End();
    vbo_Begin(mode);
}
