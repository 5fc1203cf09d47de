// List execution: glCallList, glCallLists and execute_list, which replays each instruction
// through the execute table.
#include "vorn/main/dlist_save.h"
#include "vorn/main/pixel_store.h"
#include "vorn/vbo/eval.h"

namespace {

// The stored image is tightly packed: the call runs with the default pixel-store record
// (the whole record is exchanged, the pixel-buffer binding included).
struct list_unpack_scope {
    gl_context_record *ctx;
    // Constructor and destructor perform the same exchange, so the second one restores both
    // records. Scopes on one context must not nest: an inner scope would put the application's
    // record back in place for its whole span.
    explicit list_unpack_scope(gl_context_record *c) : ctx(c) { std::swap(ctx->unpack, ctx->default_packing); }
    ~list_unpack_scope() { std::swap(ctx->unpack, ctx->default_packing); }
    list_unpack_scope(const list_unpack_scope &) = delete;
    list_unpack_scope &operator=(const list_unpack_scope &) = delete;
};

void replay_map1(gl_context_record *ctx, const gl_list_node *n) {
    // The control points are packed: the stride is the target's component count.
    const GLint stride = static_cast<GLint>(_vorn_eval_map_component_count(n[1].ui));
    // n[4] is not read. For GL_MAP1_VERTEX_3 the component count, and so the stride, is 3 floats
    // from one control point to the next.
    dispatch_get_Map1f(ctx->exec_table)(n[1].ui, n[2].f, n[3].f, stride, n[5].i,
                                        static_cast<const GLfloat *>(list_get_ptr(n + 6)));
}

// Unlike the one-dimensional case, both strides come from the instruction: n[6] and n[8] are the u
// stride and order, n[7] and n[9] the v stride and order.
void replay_map2(gl_context_record *ctx, const gl_list_node *n) {
    dispatch_get_Map2f(ctx->exec_table)(n[1].ui, n[2].f, n[3].f, n[6].i, n[8].i, n[4].f, n[5].f, n[7].i, n[9].i,
                                        static_cast<const GLfloat *>(list_get_ptr(n + 10)));
}

void replay_prioritize_textures(gl_context_record *ctx, const gl_list_node *n) {
    const GLuint texture = n[1].ui;
    const GLfloat priority = n[2].f;
    dispatch_get_PrioritizeTextures(ctx->exec_table)(1, &texture, &priority);
}

void replay_draw_buffers(gl_context_record *ctx, const gl_list_node *n) {
    GLenum buffers[8] = {};
    // At most eight names are copied into the local array. A negative count copies none, and the
    // replayed call still receives the count exactly as recorded.
    const GLsizei stored = n[1].i < 8 ? n[1].i : 8;
    for (GLsizei i = 0; i < stored; ++i) buffers[i] = n[2 + i].ui;
    dispatch_get_DrawBuffers(ctx->exec_table)(n[1].i, buffers);
}

// The opcodes of one family are consecutive, so comparing the opcode tells how many value nodes
// exist. Only those are read, since the node after them belongs to the next instruction. A
// two-component instruction holding 0.5 and 0.25 gives v = {0.5, 0.25, 0, 1}.
void replay_attr_nv(gl_context_record *ctx, const gl_list_node *n) {
    const GLfloat v[4] = {n[2].f, n[0].opcode >= LIST_OP_ATTR_2F_NV ? n[3].f : 0.0f,
                          n[0].opcode >= LIST_OP_ATTR_3F_NV ? n[4].f : 0.0f,
                          n[0].opcode >= LIST_OP_ATTR_4F_NV ? n[5].f : 1.0f};
    dispatch_table *exec = ctx->exec_table;
    switch (n[0].opcode) {
    case LIST_OP_ATTR_1F_NV: dispatch_get_VertexAttrib1fNV(exec)(n[1].ui, v[0]); break;
    case LIST_OP_ATTR_2F_NV: dispatch_get_VertexAttrib2fvNV(exec)(n[1].ui, v); break;
    case LIST_OP_ATTR_3F_NV: dispatch_get_VertexAttrib3fvNV(exec)(n[1].ui, v); break;
    default: dispatch_get_VertexAttrib4fvNV(exec)(n[1].ui, v); break;
    }
}

void replay_attr_arb(gl_context_record *ctx, const gl_list_node *n) {
    const GLfloat v[4] = {n[2].f, n[0].opcode >= LIST_OP_ATTR_2F_ARB ? n[3].f : 0.0f,
                          n[0].opcode >= LIST_OP_ATTR_3F_ARB ? n[4].f : 0.0f,
                          n[0].opcode >= LIST_OP_ATTR_4F_ARB ? n[5].f : 1.0f};
    dispatch_table *exec = ctx->exec_table;
    switch (n[0].opcode) {
    case LIST_OP_ATTR_1F_ARB: dispatch_get_VertexAttrib1fARB(exec)(n[1].ui, v[0]); break;
    case LIST_OP_ATTR_2F_ARB: dispatch_get_VertexAttrib2fvARB(exec)(n[1].ui, v); break;
    case LIST_OP_ATTR_3F_ARB: dispatch_get_VertexAttrib3fvARB(exec)(n[1].ui, v); break;
    default: dispatch_get_VertexAttrib4fvARB(exec)(n[1].ui, v); break;
    }
}

void replay_wait_sync(gl_context_record *ctx, const gl_list_node *n) {
    dispatch_get_WaitSync(ctx->exec_table)(static_cast<GLsync>(list_get_ptr(n + 4)), n[1].ui, list_get_u64(n + 2));
}

// Kept out of the replay loop, whose frame then stays small.
[[gnu::noinline]] void report_unknown_opcode(gl_context_record *ctx, int32_t op) {
    char message[1000];
    snprintf(message, sizeof message, "Error in execute_list: opcode=%d", op);
    _vorn_report_implementation_error(ctx, "%s", message);
}

// Runs glCallList or glCallLists: a call made through the save table (compile and execute)
// suspends compilation and runs with the execute table current, then the save table returns.
template <class Run>
void run_list_call(gl_context_record *ctx, Run run) {
    gl_list_compile_state &s = ctx->list;
    // The flag is remembered because replay must run with it cleared. Outside compilation the
    // current table needs no exchange, and the call runs directly.
    const uint8_t compiling = s.compile_flag;
    if (!compiling) {
        run();
        return;
    }
    s.compile_flag = 0;
    {
        // The inner block ends this scope, and so brings the save table back, before compile_flag
        // is set again.
        list_exec_scope exec(ctx);
        run();
    }
    s.compile_flag = compiling;
}

}  // namespace

void execute_list(gl_context_record *ctx, GLuint name) {
    gl_list_compile_state &s = ctx->list;
    // Name 0 and calls beyond the nesting limit are ignored without an error, as is a name that
    // has no list. These returns come before the depth counter and the driver hook are touched, so
    // nothing has to be undone.
    if (name == 0 || s.list_call_depth >= LIST_MAX_CALL_DEPTH) return;
    gl_list_record *list = _vorn_acquire_list(ctx, name);
    if (list == nullptr) return;
    ++s.list_call_depth;
    if (ctx->driver.EnterCallList != nullptr) ctx->driver.EnterCallList(ctx, list);
    const gl_list_ext_opcodes *ext = s.ext;
    const gl_list_node *n = list->head;
    for (bool done = false; !done;) {
        const int32_t op = n->opcode;
        if (op >= LIST_OP_EXT_FIRST) {
            const uint32_t index = static_cast<uint32_t>(op - LIST_OP_EXT_FIRST);
            // This break leaves the for loop, not a switch, so the driver hook, the depth counter
            // and the list reference are still unwound below.
            if (ext == nullptr || index >= ext->count) break;  // cannot occur
            ext->info[index].execute(ctx, const_cast<gl_list_node *>(n + 1));
            // n still points at the opcode node, so node_count has to include that node as well as
            // the payload.
            n += ext->info[index].node_count;
            continue;
        }
        switch (op) {
        case LIST_OP_ERROR: _vorn_record_error(ctx, n[1].ui, "%s", static_cast<const char *>(list_get_ptr(n + 2))); break;
        // The continue skips the advance at the bottom of the loop: n already stands on the first
        // instruction of the next block.
        case LIST_OP_CONTINUE: n = static_cast<const gl_list_node *>(list_get_ptr(n + 1)); continue;
        case LIST_OP_NOP: break;
        case LIST_OP_END_OF_LIST: done = true; continue;
        case LIST_OP_CALL_LIST:
            if (s.list_call_depth < LIST_MAX_CALL_DEPTH) execute_list(ctx, n[1].ui);
            break;
        case LIST_OP_CALL_LISTS:
            // The type error was kept in the low byte of n[2] and is raised on replay. Otherwise
            // the base in force now is added, not the one at compile time: base 100 and a stored
            // id of 5 call list 105.
            if ((n[2].ui & 0xffu) != 0) _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", "glCallLists(type)");
            else if (s.list_call_depth < LIST_MAX_CALL_DEPTH) execute_list(ctx, s.list_base + n[1].ui);
            break;
#include "vorn/main/dlist_replay.inc"
        default:
            report_unknown_opcode(ctx, op);
            done = true;
            continue;
        }
        n += list_node_counts[op];
    }
    if (ctx->driver.LeaveCallList != nullptr) ctx->driver.LeaveCallList(ctx);
    --s.list_call_depth;
    _vorn_unref_list(ctx, list);
}

void GLAPIENTRY _vorn_CallList(GLuint list) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_current(ctx);
    if (list == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", "glCallList(list==0)");
        return;
    }
    run_list_call(ctx, [&] { execute_list(ctx, list); });
}

void GLAPIENTRY _vorn_CallLists(GLsizei n, GLenum type, const void *lists) {
    gl_context_record *ctx = vorn_current();
    // The ten type enums from GL_BYTE to GL_4_BYTES are contiguous, so two comparisons cover them.
    if (type < GL_BYTE || type > GL_4_BYTES) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", "glCallLists(type)");
        return;
    }
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", "glCallLists(n < 0)");
        return;
    }
    run_list_call(ctx, [&] {
        // The base is read again for each element, so a change made by one called list applies to
        // the next. The sum is unsigned and wraps: an id of -1 with base 10 calls list 9.
        for (GLsizei i = 0; i < n; ++i)
            execute_list(ctx, ctx->list.list_base + static_cast<GLuint>(translate_list_id(i, type, lists)));
    });
}
