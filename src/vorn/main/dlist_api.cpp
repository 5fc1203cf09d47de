// The list API (glGenLists to glListBase), compile mode, the save-table builder and the
// per-context display-list state.
#include <math.h>
#include <stdlib.h>

#include "dispatch/install_context.h"
#include "dispatch/immediate_positions.h"
#include "util/open_hash.h"
#include "util/scoped_lock.h"
#include "vorn/main/dlist_save.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/vbo/exec_entries.h"
#include "vorn/vbo/vbo_context.h"
#include "vorn/vbo/vbo_save.h"

namespace {

// A true result means the error has already been recorded and the caller must return at once.
// Callers flush before asking.
bool refuse_inside_begin_end(gl_context_record *ctx) {
    if (!vorn_inside_begin_end(ctx)) return false;
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", "Inside glBegin/glEnd");
    return true;
}

// The context's pointer and the dispatcher's current table must name the same table, so
// _vorn_NewList and _vorn_EndList switch both through here.
void make_current_table(gl_context_record *ctx, dispatch_table *table) {
    ctx->current_table = table;
    dispatch_set_current_table(table);
}

// A half-open range [first, end). It is 64 bits wide because end is 2^32 when the range includes
// the last name, 0xFFFFFFFF.
struct delete_range {
    gl_context_record *ctx;
    uint64_t first, end;
};
// Runs inside the table walk and removes the entry being visited, so _vorn_HashForEach has to
// tolerate that.
void delete_in_range(GLuint name, void *, void *user_data) {
    const auto *r = static_cast<const delete_range *>(user_data);
    if (name >= r->first && name < r->end) _vorn_delete_list(r->ctx, name);
}

}  // namespace

// In GL_COMPILE_AND_EXECUTE mode both parts run: the error is stored for later replays and also
// raised now. If the instruction cannot be allocated, the immediate error is still raised.
void _vorn_record_list_error(gl_context_record *ctx, GLenum error, const char *message) {
    if (ctx->list.compile_flag) {
        // 12 bytes are three argument nodes: one for the error code and two for the pointer. The
        // text itself is not copied, so message must outlive the list, as a string literal does.
        if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_ERROR, 12, false)) {
            n[1].ui = error;
            list_set_ptr(n + 2, message);
        }
    }
    if (ctx->list.execute_flag) _vorn_record_error(ctx, error, "%s", message);
}

GLuint GLAPIENTRY _vorn_GenLists(GLsizei range) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (refuse_inside_begin_end(ctx)) return 0;
    if (range < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", "glGenLists");
        return 0;
    }
    if (range == 0) return 0;
    // The names are reserved as one range: each is an empty list until it is first compiled,
    // so any range costs the same. No run of free names that wide: 0, no error.
    gl_shared_objects *shared = ctx->shared;
    gl_name_table *table = shared->display_lists;
    // The search for a free run and its reservation happen under one lock, so two contexts sharing
    // the table cannot be handed overlapping names.
    _vorn_HashLock(table);
    GLuint base = 0;
    const bool ok = list_names_reserve(&shared->list_names, table, static_cast<GLuint>(range), &base);
    _vorn_HashUnlock(table);
    // The two results differ: ok is false when memory ran out, while ok with a base of 0 means no
    // run was wide enough. The error is recorded once the table is unlocked.
    if (!ok) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "glGenLists");
    return base;
}

void GLAPIENTRY _vorn_DeleteLists(GLuint list, GLsizei range) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (refuse_inside_begin_end(ctx)) return;
    if (range < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", "glDeleteLists");
        return;
    }
    // Added in 64 bits so a wrap can be seen. List 0xFFFFFFFF with range 1 gives 2^32 and is
    // accepted; range 2 goes past it and is ignored.
    const uint64_t end = uint64_t{list} + static_cast<uint64_t>(range);
    if (end > UINT32_MAX + uint64_t{1}) return;  // the range wraps past the last name
    // Must come before end - 1 is formed: with list 0 and range 0 that would wrap, and the release
    // below would cover all names.
    if (range == 0) return;
    // A range wider than the table's slots is deleted by a walk over the stored lists: name by
    // name, a range of 2^31 would take minutes.
    gl_name_table *table = ctx->shared->display_lists;
    uint64_t slots;
    bool released;
    {
        // Another context of the share group may be growing the table meanwhile.
        util_scoped_lock guard(&table->table_lock);
        slots = table->table->size;
        // Takes the last name inclusively, because end itself may be 2^32 and would become 0 as a
        // GLuint.
        released = list_names_release(&ctx->shared->list_names, list, static_cast<GLuint>(end - 1));
    }
    // Recorded but not final: the stored lists in the range are still deleted below.
    if (!released) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "glDeleteLists");
    // With 1024 slots, a range of 2000 walks the table and a range of 10 goes name by name, so the
    // cost is bounded by the table size either way.
    if (static_cast<uint64_t>(range) > slots) {
        delete_range r{ctx, list, end};
        _vorn_HashForEach(table, delete_in_range, &r);
        return;
    }
    // A 32-bit counter would wrap to 0 before reaching an end of 2^32 and loop for ever.
    for (uint64_t i = list; i < end; ++i) _vorn_delete_list(ctx, static_cast<GLuint>(i));
}

GLboolean GLAPIENTRY _vorn_IsList(GLuint list) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (refuse_inside_begin_end(ctx)) return GL_FALSE;
    return _vorn_is_list(ctx, list) ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_ListBase(GLuint base) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (refuse_inside_begin_end(ctx)) return;
    // Stored without a check; any value is accepted, 0 included.
    ctx->list.list_base = base;
}

void GLAPIENTRY _vorn_NewList(GLuint name, GLenum mode) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_current(ctx);
    if (refuse_inside_begin_end(ctx)) return;
    gl_list_compile_state &s = ctx->list;
    if (name == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", "glNewList");
        return;
    }
    if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", "glNewList");
        return;
    }
    // A non-null current_list is the mark of an open list, and lists do not nest.
    if (s.current_list != nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", "glNewList");
        return;
    }
    // Allocated before any compile state changes, so running out of memory leaves the context as
    // it was. The record is not in the name table yet: an existing list of this name stays in
    // place until _vorn_EndList replaces it.
    gl_list_record *list = _vorn_make_list(name, LIST_BLOCK_NODES);
    if (list == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "glNewList");
        return;
    }
    s.compile_flag = 1;
    s.execute_flag = mode == GL_COMPILE_AND_EXECUTE ? 1 : 0;
    s.index = name;
    s.mode = mode;
    save_reset_known_state(ctx);
    s.current_list = list;
    s.current_block = list->head;
    s.current_pos = 0;
    if (ctx->driver.NewList != nullptr) ctx->driver.NewList(ctx, name, mode);
    // Comes last, when the block and position that the compile functions write to are set. From
    // here on, GL calls go through the save table.
    make_current_table(ctx, ctx->save_table);
}

void GLAPIENTRY _vorn_EndList(void) {
    gl_context_record *ctx = vorn_current();
    gl_list_compile_state &s = ctx->list;
    // Pending saved data goes out first, while the list can still take instructions.
    list_save_flush(ctx);
    vorn_flush_stored_vertices(ctx);
    // This error does not end the call; an open list is still finished and stored below.
    if (s.execute_flag && list_save_primitive(ctx) < LIST_PRIM_OUTSIDE)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", "glEndList() called inside glBegin/End");
    if (s.current_list == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", "glEndList");
        return;
    }
    // Called before the end marker is written, so the driver can still add instructions to the
    // list.
    if (ctx->driver.EndList != nullptr) ctx->driver.EndList(ctx);
    // The allocator keeps three nodes free in every block, so the end marker always fits.
    s.current_block[s.current_pos++].opcode = LIST_OP_END_OF_LIST;
    _vorn_trim_list(ctx);
    gl_list_record *list = s.current_list;
    // Drops the table's reference to an earlier list of this name. A context still executing that
    // list holds its own reference, so its nodes stay valid until the run ends.
    _vorn_delete_list(ctx, list->name);
    gl_name_table *table = ctx->shared->display_lists;
    _vorn_HashLock(table);
    _vorn_HashStoreUnlocked(table, list->name, list);
    _vorn_HashUnlock(table);
    // Returns to the state that _vorn_init_display_list_state sets up: no open list, executing,
    // not compiling. Clearing current_list is what lets the next _vorn_NewList pass its check.
    s.current_list = nullptr;
    s.current_block = nullptr;
    s.current_pos = 0;
    s.execute_flag = 1;
    s.compile_flag = 0;
    s.index = 0;
    s.mode = 0;
    list_save_primitive(ctx) = LIST_PRIM_OUTSIDE;
    make_current_table(ctx, ctx->exec_table);
}

// Reads element i without a bounds check: i must not be negative, and lists must hold at least i +
// 1 elements of the given type.
int32_t translate_list_id(GLsizei i, GLenum type, const void *lists) {
    const auto *b = static_cast<const uint8_t *>(lists);
    const size_t k = static_cast<size_t>(i);
    switch (type) {
    case GL_BYTE: return static_cast<const int8_t *>(lists)[k];
    case GL_UNSIGNED_BYTE: return b[k];
    case GL_SHORT: return static_cast<const int16_t *>(lists)[k];
    case GL_UNSIGNED_SHORT: return static_cast<const uint16_t *>(lists)[k];
    // Both types share the signed read. An unsigned 0xFFFFFFFF comes back as -1, which turns into
    // the same id again when converted to GLuint.
    case GL_INT:
    case GL_UNSIGNED_INT: return static_cast<const int32_t *>(lists)[k];
    case GL_FLOAT: {
        // Rounds down instead of toward zero: 2.9 gives 2 and -1.5 gives -2. NaN fails both
        // comparisons below and gives 0.
        const double f = floor(static_cast<double>(static_cast<const float *>(lists)[k]));
        // Out-of-range ids name no list; keep the conversion defined.
        return f >= -2147483648.0 && f < 2147483648.0 ? static_cast<int32_t>(f) : 0;
    }
    // The byte formats put the high byte first whatever the machine's byte order: bytes 1, 2 give
    // 258, and bytes 1, 2, 3 give 66051 in the next case.
    case GL_2_BYTES: return static_cast<int32_t>(b[2 * k] * 256u + b[2 * k + 1]);
    case GL_3_BYTES: return static_cast<int32_t>((b[3 * k] * 256u + b[3 * k + 1]) * 256u + b[3 * k + 2]);
    case GL_4_BYTES:
        // Widened to unsigned before shifting, because a first byte of 128 or more would otherwise
        // be shifted into the sign bit of an int.
        return static_cast<int32_t>((uint32_t{b[4 * k]} << 24) | (uint32_t{b[4 * k + 1]} << 16) |
                                    (uint32_t{b[4 * k + 2]} << 8) | b[4 * k + 3]);
    default: return 0;
    }
}

void _vorn_install_list_call_entries(dispatch_table *dispatch, const immediate_entry_table *table) {
    // The two tables number their entries differently, so each function is moved from its
    // immediate position to its dispatch slot by name.
    dispatch->entry[DISPATCH_SLOT_CallList] = table->entry[IMMEDIATE_POS_CallList];
    dispatch->entry[DISPATCH_SLOT_CallLists] = table->entry[IMMEDIATE_POS_CallLists];
}

void _vorn_build_save_dispatch(gl_context_record *ctx) {
    dispatch_table *save = ctx->save_table;
    // The exec table must be complete before this copy. Later steps overwrite earlier ones, so the
    // order sets the priority: loop-backs, then compile functions, then the draw entries. A slot
    // none of them touches keeps its execute function and takes effect at once even while a list
    // is compiled.
    memcpy(save->entry, ctx->exec_table->entry, DISPATCH_TABLE_SIZE * sizeof save->entry[0]);
    dispatch_install_loopback(ctx, save);
    list_install_save_entries(save);
    if (ctx->vbo_context != nullptr && ctx->vbo_context->save != nullptr) vbo_save_install_draw_entries(save);
}

void _vorn_fill_list_entry_gaps(immediate_entry_table *list_table, const immediate_entry_table *immediate) {
    // Only null positions are filled, so the compile functions must be in list_table before this
    // runs; a position filled from immediate is no longer seen as a gap.
    for (uint32_t i = 0; i < IMMEDIATE_ENTRY_COUNT; ++i)
        if (list_table->entry[i] == nullptr) list_table->entry[i] = immediate->entry[i];
}

void _vorn_init_display_list_state(gl_context_record *ctx) {
    gl_list_compile_state &s = ctx->list;
    // Zeroed, so the count of registered opcodes starts at 0. It is set up before the registration
    // at the end of this function.
    s.ext = static_cast<gl_list_ext_opcodes *>(calloc(1, sizeof(gl_list_ext_opcodes)));
    s.execute_flag = 1;
    s.compile_flag = 0;
    s.list_call_depth = 0;
    s.current_list = nullptr;
    s.current_block = nullptr;
    s.current_pos = 0;
    s.list_base = 0;
    s.block_alloc = malloc;
    s.int_attr_opcode = -1;
    _vorn_init_list_entry_table(&s.entry_table);
    _vorn_register_list_attr_opcodes(ctx);
}

void _vorn_free_display_list_state(gl_context_record *ctx) {
    gl_list_compile_state &s = ctx->list;
    // A list still open when the context goes was never published: it dies here.
    if (s.current_list != nullptr) {
        // Destruction follows the nodes up to an end marker, which an unfinished list lacks. The
        // position is not advanced, because the block is about to be freed.
        s.current_block[s.current_pos].opcode = LIST_OP_END_OF_LIST;
        _vorn_destroy_display_list(ctx, s.current_list);
        s.current_list = nullptr;
    }
    // Freed after the open list, whose destruction may need the node counts and destroy callbacks
    // that this table holds for extension opcodes.
    free(s.ext);
    s.ext = nullptr;
}
