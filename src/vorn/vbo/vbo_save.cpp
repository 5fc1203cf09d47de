// The vertex capture core: stores, the vertex layout and its growth, emission, the wrap of a
// full store with the open primitive's carried vertices, runs compiled into vertex-list
// instructions, the list hooks, and the loopback replay of an instruction.
#include "vorn/vbo/vbo_save.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/install_context.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/main/new_state.h"
#include "vorn/main/state_update.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/prim_utils.h"
#include "vorn/vbo/program_view.h"
#include "vorn/vbo/vbo_context.h"

namespace {

// Captures the vertices of a display list being compiled and plays them back. A begin opens a
// primitive record, attribute calls settle the layout through vbo_save_fixup_vertex, and
// vbo_save_emit_vertex appends the current vertex to the run. vbo_save_compile_vertex_list turns a
// run into a list instruction that shares the vertex and primitive stores by reference count. When
// a store fills or the layout grows inside a primitive, the run is closed and its trailing
// vertices are carried into the next. Playback either draws the stored vertices as arrays or
// replays them as immediate-mode calls.
constexpr uint32_t PAYLOAD_BYTES = sizeof(vbo_save_vertex_list);

// Fills in (0, 0, 0, 1), the values GL gives to components a call leaves out. For integer types
// the last word is the integer 1, otherwise it is the bit pattern of 1.0f.
void default_words(GLenum type, uint32_t out[4]) {
    if (type == GL_INT || type == GL_UNSIGNED_INT) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    const float f[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    memcpy(out, f, sizeof f);
}

// The returned store carries one reference, owned by the capture state; each compiled instruction
// adds its own. A failure of either allocation gives null with nothing left allocated.
vbo_save_vertex_store *new_vertex_store() {
    auto *store = new (std::nothrow) vbo_save_vertex_store{};
    if (store == nullptr) return nullptr;
    store->words = static_cast<uint32_t *>(malloc(VBO_SAVE_STORE_WORDS * 4));
    if (store->words == nullptr) {
        delete store;
        return nullptr;
    }
    store->refs.store(1, std::memory_order_relaxed);
    return store;
}

// The holder that takes the count from 1 to 0 frees the store. Acquire-release ordering makes the
// other holders' earlier accesses complete before the memory goes away.
void unref_vertex_store(vbo_save_vertex_store *store) {
    if (store != nullptr && store->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        free(store->words);
        delete store;
    }
}

vbo_save_prim_store *new_prim_store() {
    auto *store = new (std::nothrow) vbo_save_prim_store{};
    if (store != nullptr) store->refs.store(1, std::memory_order_relaxed);
    return store;
}

void unref_prim_store(vbo_save_prim_store *store) {
    if (store != nullptr && store->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete store;
}

bool desktop(const gl_context_record *ctx) { return ctx->api == API_OPENGL_COMPAT || ctx->api == API_OPENGL_CORE; }

// Empties the layout. With vertex_size 0 the next vbo_save_reset_counters gives a vertex limit of
// 0, so no vertex can be emitted until an attribute has grown the layout again.
void vbo_save_reset_vertex(vbo_save_state *s) {
    memset(s->attr_size, 0, sizeof s->attr_size);
    memset(s->active_size, 0, sizeof s->active_size);
    for (GLenum &t : s->attr_type) t = GL_FLOAT;
    s->vertex_size = 0;
}

// Begins a new run at the first unused word and record of the stores, so the used counts must
// already be advanced past a run that is to be kept. Null stores give null pointers and zero
// limits, which the emitting code tests for.
void vbo_save_reset_counters(vbo_save_state *s) {
    vbo_save_prim_store *ps = s->prim_store;
    vbo_save_vertex_store *vs = s->vertex_store;
    s->run_prims = ps != nullptr ? ps->prims + ps->used : nullptr;
    s->prim_limit = ps != nullptr ? VBO_SAVE_PRIM_RECORDS - ps->used : 0;
    s->run_start = vs != nullptr ? vs->words + vs->used : nullptr;
    s->write = s->run_start;
    // The limit counts whole vertices that still fit; the test on vertex_size avoids a division by
    // zero while the layout is empty.
    s->vertex_limit = vs != nullptr && s->vertex_size != 0 ? (VBO_SAVE_STORE_WORDS - vs->used) / s->vertex_size : 0;
    s->vertex_count = 0;
    s->prim_count = 0;
    s->dangling = 0;
}

// The layout's attribute pointers into the current vertex, in attribute order.
void place_attributes(vbo_save_state *s) {
    uint32_t *p = s->vertex;
    for (uint32_t a = 0; a < VBO_ATTRIBS; ++a) {
        // Absent attributes take no words. With sizes 3 for attribute 0 and 4 for attribute 3 and
        // nothing else, the pointers are vertex + 0 and vertex + 3, and the rest are null.
        s->attr_ptr[a] = s->attr_size[a] != 0 ? p : nullptr;
        p += s->attr_size[a];
    }
}

// The current vertex's attributes (not the position) become the list's known values.
void vbo_save_copy_to_current(vbo_save_state *s) {
    for (uint32_t a = 1; a < VBO_ATTRIBS; ++a) {
        const uint32_t size = s->attr_size[a];
        if (size == 0) continue;
        *s->current_size[a] = static_cast<uint8_t>(size);
        uint32_t value[4];
        // Missing components are completed with the defaults, so a float attribute stored with two
        // components (s, t) becomes known as (s, t, 0, 1).
        default_words(s->attr_type[a], value);
        memcpy(value, s->attr_ptr[a], size * 4);
        memcpy(s->current_value[a], value, sizeof value);
    }
}

// Used after place_attributes has moved the pointers: the words in the current vertex still follow
// the old layout and have to be written again at their new places.
void copy_from_current(vbo_save_state *s) {
    for (uint32_t a = 1; a < VBO_ATTRIBS; ++a)
        if (s->attr_size[a] != 0) memcpy(s->attr_ptr[a], s->current_value[a], s->attr_size[a] * 4);
}

// The open primitive's trailing vertices that the next run must repeat.
void compute_carried(vbo_save_state *s) {
    s->carried = 0;
    if (s->prim_count == 0) return;
    const vbo_draw_prim &last = s->run_prims[s->prim_count - 1];
    // A closed primitive needs no continuation, so only an open last record carries vertices.
    if (last.flags & VBO_PRIM_END) return;
    const uint32_t n = last.count, v = s->vertex_size;
    const uint32_t *base = s->run_start + last.start * v;
    // The words are copied out of the store, because the store may be replaced before the next run
    // is written.
    auto take = [&](uint32_t index) { memcpy(s->carried_words + s->carried++ * v, base + index * v, v * 4); };
    auto tail = [&](uint32_t k) {
        for (uint32_t i = n - k; i < n; ++i) take(i);
    };
    switch (vbo_prim_mode(last)) {
    case GL_LINES: tail(n % 2); break;
    case GL_LINE_STRIP:
        if (n > 0) tail(1);
        break;
    case GL_LINE_LOOP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        // These modes keep referring to their first vertex, so it is carried together with the
        // last one. A fan of 7 vertices carries vertices 0 and 6; one with a single vertex carries
        // it once.
        if (n >= 1) take(0);
        if (n >= 2) take(n - 1);
        break;
    // Only the vertices of an unfinished triangle move on: 8 vertices carry the last 2.
    case GL_TRIANGLES: tail(n % 3); break;
    case GL_TRIANGLE_STRIP:
    // The continuation has to begin at an even vertex to keep the strip's alternating winding.
    // With 6 vertices the last 2 are carried, from vertex 4; with 5 the last 3 are, from vertex 2.
    case GL_QUAD_STRIP: tail(n == 0 ? 0 : n == 1 ? 1 : 2 + n % 2); break;
    case GL_QUADS: tail(n % 4); break;
    default: break;  // points, adjacency and patches carry nothing
    }
}

// Joins each primitive to the previous one where the two draw as one.
void merge_prims(vbo_draw_prim *prims, uint32_t *count) {
    if (*count == 0) return;
    uint32_t kept = 1;
    for (uint32_t i = 1; i < *count; ++i) {
        vbo_draw_prim p = prims[i];
        vbo_simplify_prim(p);
        if (vbo_prims_mergeable(prims[kept - 1], p)) {
            vbo_merge_prim(prims[kept - 1], p);
        } else {
            prims[kept++] = p;
        }
    }
    *count = kept;
}

// Drops only the capture state's reference, so instructions already compiled keep the old store
// alive. On failure the no-op entries are installed and later calls of the list capture no
// vertices.
void replace_vertex_store(vbo_save_state *s) {
    unref_vertex_store(s->vertex_store);
    s->vertex_store = new_vertex_store();
    s->out_of_memory = s->vertex_store == nullptr;
    if (s->out_of_memory) {
        _vorn_record_error(s->ctx, GL_OUT_OF_MEMORY, "%s", "internal VBO allocation");
        vbo_save_install_entries(s->ctx, &s->noop_entries);
    }
}

void vbo_loopback_replay(gl_context_record *ctx, const vbo_save_vertex_list *node);

// Closes the current run into a vertex-list instruction; a run whose instruction cannot be
// allocated is dropped (the store is not advanced, so its space is reused).
void vbo_save_compile_vertex_list(vbo_save_state *s) {
    gl_context_record *ctx = s->ctx;
    gl_list_node *n = _vorn_list_alloc_instruction(ctx, s->opcode, PAYLOAD_BYTES, true);
    if (n == nullptr || s->vertex_store == nullptr || s->prim_store == nullptr) {
        s->carried = 0;
        vbo_save_reset_counters(s);
        return;
    }
    // The payload is built directly after the node header in the memory the list allocated, so it
    // is constructed in place and not allocated by itself.
    auto *node = new (n + 1) vbo_save_vertex_list{};
    memcpy(node->attr_size, s->attr_size, sizeof node->attr_size);
    memcpy(node->attr_type, s->attr_type, sizeof node->attr_type);
    node->vertex_size = s->vertex_size;
    // Kept in bytes, while the run pointers count 32-bit words; readers divide by 4 to index
    // words.
    node->buffer_offset = static_cast<uint32_t>(s->run_start - s->vertex_store->words) * 4;
    node->vertex_count = s->vertex_count;
    // Has to be read before compute_carried below, which replaces the count of vertices repeated
    // at the start of this run with the count for the next one.
    node->wrap_count = s->carried;
    node->dangling = s->dangling;
    node->prims = s->run_prims;
    node->prim_count = s->prim_count;
    node->vertex_store = s->vertex_store;
    node->prim_store = s->prim_store;
    // The instruction may outlive the capture state's hold on the stores, so it takes a reference
    // on each; vbo_save_destroy_vertex_list gives them back.
    s->vertex_store->refs.fetch_add(1, std::memory_order_relaxed);
    s->prim_store->refs.fetch_add(1, std::memory_order_relaxed);
    // Marking the list too lets vbo_save_enter_call_list switch to replay for everything executed
    // under it, not just for this instruction.
    if (s->dangling && ctx->list.current_list != nullptr) ctx->list.current_list->flags |= LIST_FLAG_DANGLING;
    s->vertex_store->used += s->vertex_size * s->vertex_count;
    s->prim_store->used += s->prim_count;
    // Must come before merge_prims, which may rewrite the last record. An open GL_LINE_STRIP of 2
    // vertices carries 1, but once simplified to GL_LINES it would carry 2 % 2 = 0 and the line
    // joining the runs would be lost.
    compute_carried(s);
    merge_prims(node->prims, &node->prim_count);
    if (ctx->list.execute_flag) {
        // Compile and execute: the run is replayed now with the execute table current.
        dispatch_table *saved = ctx->current_table;
        ctx->current_table = ctx->exec_table;
        // The replay fetches glBegin and glEnd from the current dispatch table but attributes from
        // ctx->exec_table, so without this switch the two would go through different tables.
        dispatch_set_current_table(ctx->exec_table);
        vbo_loopback_replay(ctx, node);
        ctx->current_table = saved;
        dispatch_set_current_table(saved);
    }
    // The threshold drops as vertices get larger: with 8 words per vertex the store is replaced
    // once more than 16 * 500 = 8000 words are used.
    if (s->vertex_store->used > 16 * (508 - s->vertex_size)) replace_vertex_store(s);
    // A primitive store that is kept has at least 6 free records, so the next run can open a
    // primitive.
    if (s->prim_store->used > VBO_SAVE_PRIM_RECORDS - 6) {
        unref_prim_store(s->prim_store);
        s->prim_store = new_prim_store();
        if (s->prim_store == nullptr) s->out_of_memory = 1;
    }
    vbo_save_reset_counters(s);
}

// The run so far becomes an instruction; a new run continues the open primitive.
void wrap_buffers(vbo_save_state *s) {
    uint32_t flags = 0;
    if (s->prim_count > 0) {
        vbo_draw_prim &last = s->run_prims[s->prim_count - 1];
        // The record's count is still open while vertices are being emitted. It has to be settled
        // before compiling, since compute_carried picks the trailing vertices from it.
        last.count = s->vertex_count - last.start;
        // Begin and end flags are left out, which marks the new record as a continuation: a replay
        // then issues no second glBegin for it.
        flags = last.flags & (VBO_PRIM_MODE_MASK | VBO_PRIM_WEAK | VBO_PRIM_NO_CURRENT_UPDATE);
    }
    vbo_save_compile_vertex_list(s);
    // Without a primitive record for the continuation the new run stays empty.
    if (s->run_prims == nullptr || s->prim_limit == 0) return;
    s->run_prims[0] = vbo_draw_prim{flags, 0, 0, 0, 1, 0, 0};
    s->prim_count = 1;
}

// Closes the full run and copies the carried vertices to the start of the new one, counting them
// as its first vertices so that the primitive goes on without a gap.
void vbo_save_wrap_filled_vertex(vbo_save_state *s) {
    wrap_buffers(s);
    if (s->write == nullptr) return;
    const uint32_t v = s->vertex_size;
    // A new run always has room for the few carried vertices (a store is replaced while
    // more than 16 vertices still fit).
    for (uint32_t i = 0; i < s->carried && s->vertex_count < s->vertex_limit; ++i) {
        memcpy(s->write, s->carried_words + i * v, v * 4);
        s->write += v;
        ++s->vertex_count;
    }
}

// Enlarges one attribute in the layout. Vertices of one run share a layout, so stored vertices are
// first closed into an instruction, and those carried over are rewritten in the new layout. The
// new size must exceed the old one, which also keeps vertex_size above 0 for the division below.
void vbo_save_upgrade_vertex(vbo_save_state *s, uint32_t attr, uint32_t new_size) {
    const uint32_t old_size = s->attr_size[attr];
    const uint32_t old_vertex_size = s->vertex_size;
    if (s->vertex_count > 0) wrap_buffers(s);
    else s->carried = 0;  // a run that did not start with a wrap carries nothing
    // Has to run before the sizes change, since it reads the current vertex through the old
    // pointers; copy_from_current puts the values back in the new layout.
    vbo_save_copy_to_current(s);
    s->attr_size[attr] = static_cast<uint8_t>(new_size);
    s->vertex_size += new_size - old_size;
    // Growth without room for the carried vertices in the new layout starts a new store; the
    // run's primitive records stay where they are.
    vbo_save_vertex_store *vs = s->vertex_store;
    // Asks for space for the carried vertices and 16 more: 2 carried vertices of 10 words need 180
    // free words.
    if (vs != nullptr && vs->used + (s->carried + 16) * s->vertex_size > VBO_SAVE_STORE_WORDS) {
        replace_vertex_store(s);
        vs = s->vertex_store;
        s->run_start = vs != nullptr ? vs->words : nullptr;
    }
    s->vertex_limit = vs != nullptr ? (VBO_SAVE_STORE_WORDS - vs->used) / s->vertex_size : 0;
    s->vertex_count = 0;
    s->write = s->run_start;
    place_attributes(s);
    copy_from_current(s);
    if (s->carried == 0 || s->write == nullptr) return;
    // The carried vertices were issued before this attribute had any value within the list, so
    // their value depends on the state when the list is called; dangling makes playback use the
    // replay path.
    if (attr != 0 && *s->current_size[attr] == 0) s->dangling = 1;
    // Rewrite the carried vertices into the new layout at the run start.
    for (uint32_t c = 0; c < s->carried; ++c) {
        const uint32_t *src = s->carried_words + c * old_vertex_size;
        for (uint32_t a = 0; a < VBO_ATTRIBS; ++a) {
            const uint32_t size = s->attr_size[a];
            if (size == 0) continue;
            // The source advances by the old size and the target by the new one. Growing a float
            // colour from 3 to 4 components reads 3 words and writes 4, the last being 1.0. An
            // attribute new to the layout reads nothing and takes the list's known value instead.
            if (a == attr) {
                uint32_t value[4];
                default_words(s->attr_type[a], value);
                if (old_size != 0) {
                    memcpy(value, src, old_size * 4);
                    src += old_size;
                } else {
                    memcpy(value, s->current_value[a], sizeof value);
                }
                memcpy(s->write, value, size * 4);
            } else {
                memcpy(s->write, src, size * 4);
                src += size;
            }
            s->write += size;
        }
        ++s->vertex_count;
    }
    s->carried = 0;
}

// ---- replay ----

void emit_attribute(gl_context_record *ctx, uint32_t attr, uint32_t size, GLenum type, const uint32_t *words) {
    // Sizes here count 32-bit words. The execute table is used explicitly, so the values reach
    // execution even when another table is current.
    dispatch_table *exec = ctx->exec_table;
    if ((type == GL_INT || type == GL_UNSIGNED_INT) && attr >= VBO_ATTRIB_GENERIC0) {
        // Integer attributes replay through their own entries, as generic attributes.
        const GLuint index = attr - VBO_ATTRIB_GENERIC0;
        GLint v[4];
        memcpy(v, words, size * 4);
        switch (size) {
        case 1: dispatch_get_VertexAttribI1iEXT(exec)(index, v[0]); return;
        case 2: dispatch_get_VertexAttribI2iEXT(exec)(index, v[0], v[1]); return;
        case 3: dispatch_get_VertexAttribI3iEXT(exec)(index, v[0], v[1], v[2]); return;
        default: dispatch_get_VertexAttribI4iEXT(exec)(index, v[0], v[1], v[2], v[3]); return;
        }
    }
    if (type == GL_DOUBLE) {
        // Doubles take two words each and replay through the 64-bit entries.
        const GLuint index = attr >= VBO_ATTRIB_GENERIC0 ? attr - VBO_ATTRIB_GENERIC0 : 0;
        GLdouble d[4];
        memcpy(d, words, size * 4);
        // Converts words to doubles: a size of 4 words is 2 components and goes to the
        // two-component entry.
        switch (size / 2) {
        case 1: dispatch_get_VertexAttribL1dv(exec)(index, d); return;
        case 2: dispatch_get_VertexAttribL2dv(exec)(index, d); return;
        case 3: dispatch_get_VertexAttribL3dv(exec)(index, d); return;
        default: dispatch_get_VertexAttribL4dv(exec)(index, d); return;
        }
    }
    GLfloat v[4];
    memcpy(v, words, size * 4);
    switch (size) {
    // These entries take the attribute slot number itself, so the conventional attributes need no
    // translation to generic indices.
    case 1: dispatch_get_VertexAttrib1fvNV(exec)(attr, v); break;
    case 2: dispatch_get_VertexAttrib2fvNV(exec)(attr, v); break;
    case 3: dispatch_get_VertexAttrib3fvNV(exec)(attr, v); break;
    default: dispatch_get_VertexAttrib4fvNV(exec)(attr, v); break;
    }
}

void vbo_loopback_replay(gl_context_record *ctx, const vbo_save_vertex_list *node) {
    // The node's position in the shared store is a byte offset; an offset of 96 is word 24.
    const uint32_t *data = node->vertex_store->words + node->buffer_offset / 4;
    const uint32_t v = node->vertex_size;
    for (uint32_t p = 0; p < node->prim_count; ++p) {
        const vbo_draw_prim &prim = node->prims[p];
        uint32_t start = prim.start;
        const uint32_t end = prim.start + prim.count;
        if (prim.flags & VBO_PRIM_BEGIN) {
            dispatch_get_Begin(dispatch_current_table())(vbo_prim_mode(prim));
        } else {
            // The glBegin of the earlier part is still open and has already received the repeated
            // vertices, so they are skipped. With a wrap count of 2 and 10 vertices, vertices 2 to
            // 9 are issued.
            start += node->wrap_count;
        }
        float saved[VBO_ARRAY_ATTRIBS][4];
        const bool keep_current = (prim.flags & VBO_PRIM_NO_CURRENT_UPDATE) != 0;
        if (keep_current) {
            // Values still held by the immediate-mode code have to reach current_attribs first, or
            // the copies saved below would be stale.
            vorn_flush_current(ctx);
            for (uint32_t a = 0; a < VBO_ARRAY_ATTRIBS; ++a) memcpy(saved[a], ctx->current_attribs[a], sizeof saved[a]);
        }
        for (uint32_t i = start; i < end; ++i) {
            const uint32_t *vertex = data + i * v;
            // The position is stored first but issued last, because setting attribute 0 completes
            // the vertex with whatever values the other attributes have by then.
            const uint32_t *w = vertex + node->attr_size[0];
            for (uint32_t a = 1; a < VBO_ATTRIBS; ++a) {
                if (node->attr_size[a] == 0) continue;
                emit_attribute(ctx, a, node->attr_size[a], node->attr_type[a], w);
                w += node->attr_size[a];
            }
            if (node->attr_size[0] != 0) emit_attribute(ctx, 0, node->attr_size[0], node->attr_type[0], vertex);
        }
        if (prim.flags & VBO_PRIM_END) dispatch_get_End(dispatch_current_table())();
        if (keep_current && (prim.flags & VBO_PRIM_END)) {
            // Puts back the values from before the primitive for the attributes the replay
            // changed, once glEnd has been issued.
            for (uint32_t a = 1; a < VBO_ARRAY_ATTRIBS; ++a)
                if (node->attr_size[a] != 0) dispatch_get_VertexAttrib4fvNV(ctx->exec_table)(a, saved[a]);
        }
    }
}

// Describes a vertex list to the draw path: one view per present attribute, at its offset in
// the stored layout (the sum of the sizes of the lower-numbered attributes).
void vbo_save_bind_vertex_list(gl_context_record *ctx, vbo_save_state *s, const vbo_save_vertex_list *node) {
    vbo_module_context *vbo = ctx->vbo_context;
    const vbo_program_view p = vbo_programs(ctx);
    const bool program = vbo_user_vertex_program(p);
    uint8_t size[VBO_ATTRIBS];
    GLenum type[VBO_ATTRIBS];
    uint32_t offset[VBO_ATTRIBS];
    // Works on copies because the position may be moved to another slot below, while the node must
    // stay as compiled for later calls under a different program.
    memcpy(size, node->attr_size, sizeof size);
    memcpy(type, node->attr_type, sizeof type);
    // With sizes 3, 0 and 3 for the first three attributes, the offsets are 0, 3 and 3 words; an
    // absent attribute's offset is not used.
    for (uint32_t a = 0, words = 0; a < VBO_ATTRIBS; words += size[a], ++a) offset[a] = words;
    const uint32_t *map;
    // Every slot starts out on a current value; the loop further down replaces those for which the
    // list stores data.
    for (uint32_t i = 0; i < 17; ++i) s->draw_inputs[i] = &vbo->current[i];
    if (!program) {
        for (uint32_t i = 0; i < 12; ++i) s->draw_inputs[VBO_ATTRIB_GENERIC0 + i] = &vbo->current[VBO_ATTRIB_MAT0 + i];
        map = vbo->ff_map;
    } else {
        for (uint32_t i = VBO_ATTRIB_GENERIC0; i < VBO_ARRAY_ATTRIBS; ++i) s->draw_inputs[i] = &vbo->current[i];
        map = vbo->prog_map;
        if ((p.vertex_inputs_read & VBO_ATTRIB_BIT(VBO_ATTRIB_GENERIC0)) && !(p.vertex_inputs_read & 1)) {
            // The positions feed generic attribute 0.
            size[VBO_ATTRIB_GENERIC0] = size[0];
            type[VBO_ATTRIB_GENERIC0] = type[0];
            offset[VBO_ATTRIB_GENERIC0] = offset[0];
            // Clearing the size keeps slot 0 on its current value and out of the mask, so the
            // positions are described once, as generic attribute 0.
            size[0] = 0;
        }
    }
    const uint8_t *base = reinterpret_cast<const uint8_t *>(node->vertex_store->words) + node->buffer_offset;
    uint64_t mask = 0;
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) {
        const uint32_t a = map[i];
        if (size[a] == 0) continue;
        gl_client_array_view &v = s->draw_views[i];
        v.size = size[a];
        v.type = type[a];
        v.format = GL_RGBA;
        v.stride = v.byte_stride = static_cast<int32_t>(node->vertex_size * 4);
        v.element_size = uint32_t(size[a]) * 4;
        v.pointer = base + offset[a] * 4;
        v.enabled = 1;
        v.integer = type[a] == GL_INT || type[a] == GL_UNSIGNED_INT;
        s->draw_inputs[i] = &v;
        mask |= VBO_ATTRIB_BIT(i);
    }
    if (mask != ctx->varying_vertex_inputs) {
        ctx->varying_vertex_inputs = mask;
        // The set of varying inputs matters here only where a generated fixed-function program is
        // present; the caller updates the state afterwards.
        if (p.ff_vertex != nullptr || p.ff_fragment != nullptr) ctx->new_state |= DIRTY_VARYING_VP_INPUTS;
    }
    ctx->array.draw_input_kind = VBO_INPUTS_LIST;
    ctx->array.draw_inputs = s->draw_inputs;
    ctx->driver_dirty_bits |= ctx->array.driver_array_flag;
}

// The attributes of the list's last vertex (not the position) become the current values,
// as immediate mode would have left them.
void vbo_save_playback_copy_to_current(gl_context_record *ctx, const vbo_save_vertex_list *node) {
    // Reads the first record, so the node must have at least one primitive;
    // vbo_save_execute_vertex_list returns early for an empty node.
    if (node->prims[0].flags & VBO_PRIM_NO_CURRENT_UPDATE) return;
    const uint32_t last = node->vertex_count > 0 ? node->vertex_count - 1 : 0;
    // Skips to the last vertex and past its position. With byte offset 96, 4 vertices of 6 words
    // and a 3-word position, the first value is at word 24 + 18 + 3 = 45.
    const uint32_t *w = node->vertex_store->words + node->buffer_offset / 4 + last * node->vertex_size + node->attr_size[0];
    for (uint32_t a = 1; a < VBO_ATTRIBS; ++a) {
        if (node->attr_size[a] == 0) continue;
        emit_attribute(ctx, a, node->attr_size[a], node->attr_type[a], w);
        w += node->attr_size[a];
    }
}

// ---- node callbacks ----

void vbo_save_execute_vertex_list(gl_context_record *ctx, gl_list_node *args) {
    const auto *node = reinterpret_cast<const vbo_save_vertex_list *>(args);
    vbo_save_state *s = vbo_save(ctx);
    if (node->prim_count == 0 || s == nullptr) return;
    // A stored glBegin cannot nest in an open one. A node starting with a continuation passes,
    // because it belongs to the primitive that is open.
    if (vorn_inside_begin_end(ctx) && (node->prims[0].flags & VBO_PRIM_BEGIN)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", "draw operation inside glBegin/End");
        return;
    }
    // Lists that rely on values from outside them or end inside a primitive (both marked
    // dangling), and vertex lists met inside the application's glBegin/glEnd, replay as
    // immediate-mode calls. A primitive split over nodes by a full store draws node by node:
    // each continuation repeats the vertices its first primitive needs.
    if (s->replay_flags != 0 || node->dangling || vorn_inside_begin_end(ctx)) {
        vbo_loopback_replay(ctx, node);
        return;
    }
    // Queued immediate-mode vertices are drawn first, in call order.
    vorn_flush_stored_vertices(ctx);
    vorn_flush_current(ctx);
    // The draw checks of glBegin (programs, framebuffer completeness): a list draws nothing
    // that the same calls made at once would refuse. The current values still follow.
    if (!_vorn_validate_draw_state(ctx, "glCallList")) {
        vbo_save_playback_copy_to_current(ctx, node);
        return;
    }
    vbo_save_bind_vertex_list(ctx, s, node);
    // Comes after the binding, which may have raised DIRTY_VARYING_VP_INPUTS; the draw needs the
    // state derived from the new inputs.
    if (ctx->new_state != 0) _vorn_update_state(ctx);
    if (node->vertex_count > 0 && ctx->vbo_context->draw_prims != nullptr)
        ctx->vbo_context->draw_prims(ctx, node->prims, node->prim_count, nullptr, 1, 0, node->vertex_count - 1,
                                     nullptr, 0, nullptr);
    vbo_save_playback_copy_to_current(ctx, node);
}

// The primitive records lie inside the shared primitive store, so they go with its last reference
// and are not freed here.
void vbo_save_destroy_vertex_list(gl_context_record *, gl_list_node *args) {
    auto *node = reinterpret_cast<vbo_save_vertex_list *>(args);
    unref_vertex_store(node->vertex_store);
    unref_prim_store(node->prim_store);
    free(node->current_data);
    node->current_data = nullptr;
}

// The names are indexed by mode value, followed by the two markers for being outside a primitive
// and for an unknown state; values from 17 up are reported as invalid.
const char *mode_name(uint32_t mode) {
    static const char *const names[] = {
        "GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES", "GL_TRIANGLE_STRIP",
        "GL_TRIANGLE_FAN", "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON", "GL_LINES_ADJACENCY",
        "GL_LINE_STRIP_ADJACENCY", "GL_TRIANGLES_ADJACENCY", "GL_TRIANGLE_STRIP_ADJACENCY", "GL_PATCHES",
        "outside begin/end", "unknown state"};
    return mode < 17 ? names[mode] : "invalid mode";
}

void vbo_save_print_vertex_list(gl_context_record *, gl_list_node *args, FILE *f) {
    const auto *node = reinterpret_cast<const vbo_save_vertex_list *>(args);
    fprintf(f, "VBO-VERTEX-LIST, %u vertices %d primitives, %d vertsize buffer %p\n", node->vertex_count,
            int(node->prim_count), int(node->vertex_size), static_cast<const void *>(node->vertex_store));
    for (uint32_t i = 0; i < node->prim_count; ++i) {
        const vbo_draw_prim &p = node->prims[i];
        fprintf(f, "   prim %d: %s%s %d..%d %s %s\n", int(i), mode_name(vbo_prim_mode(p)),
                (p.flags & VBO_PRIM_WEAK) ? " (weak)" : "", int(p.start), int(p.start + p.count),
                (p.flags & VBO_PRIM_BEGIN) ? "BEGIN" : "(wrap)", (p.flags & VBO_PRIM_END) ? "END" : "(wrap)");
    }
}

// ---- list hooks ----

void vbo_save_flush_vertices(gl_context_record *ctx) {
    vbo_save_state *s = vbo_save(ctx);
    // Inside a glBegin being compiled the run is left alone, since closing it here would split the
    // primitive.
    if (ctx->driver.exec_primitive[1] < VORN_OUTSIDE_BEGIN_END) return;
    if (s->vertex_count != 0 || s->prim_count != 0) vbo_save_compile_vertex_list(s);
    // The last attribute values are kept as the list's known values before the layout is emptied,
    // so later vertices in the list can start from them.
    vbo_save_copy_to_current(s);
    vbo_save_reset_vertex(s);
    s->carried = 0;
    vbo_save_reset_counters(s);
    ctx->driver.pending_flush[1] = 0;
}

void vbo_save_new_list(gl_context_record *ctx, GLuint, GLenum) {
    vbo_save_state *s = vbo_save(ctx);
    // Stores left from an earlier list are used further; only missing ones are allocated, which
    // also gives a new list another try after a failed allocation.
    if (s->prim_store == nullptr) s->prim_store = new_prim_store();
    if (s->vertex_store == nullptr) s->vertex_store = new_vertex_store();
    s->out_of_memory = s->prim_store == nullptr || s->vertex_store == nullptr;
    if (s->out_of_memory) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", "internal VBO allocation");
    vbo_save_reset_vertex(s);
    s->carried = 0;
    vbo_save_reset_counters(s);
    ctx->driver.pending_flush[1] = 0;
}

// Flags accumulate over nested calls, so a dangling list makes vertex lists executed after it
// replay too, until vbo_save_leave_call_list clears the flags at the outermost level.
void vbo_save_enter_call_list(gl_context_record *ctx, gl_list_record *list) { vbo_save(ctx)->replay_flags |= list->flags; }

void vbo_save_leave_call_list(gl_context_record *ctx) {
    if (ctx->list.list_call_depth == 1) vbo_save(ctx)->replay_flags = 0;
}

void vbo_save_end_list(gl_context_record *ctx) {
    vbo_save_state *s = vbo_save(ctx);
    if (ctx->driver.exec_primitive[1] < VORN_OUTSIDE_BEGIN_END) {
        if (s->prim_count > 0) {
            // vbo_save_flush_vertices returns at once while a primitive is open, so the state must
            // be changed before it is called.
            ctx->driver.exec_primitive[1] = VORN_OUTSIDE_BEGIN_END;
            vbo_draw_prim &last = s->run_prims[s->prim_count - 1];
            last.flags &= ~VBO_PRIM_END;
            last.count = s->vertex_count - last.start;
        }
        // Set before the flush because the compile step copies it into the instruction, and
        // vbo_save_reset_counters clears it afterwards.
        s->dangling = 1;
        vbo_save_flush_vertices(ctx);
        vbo_save_install_entries(ctx, &ctx->list.entry_table);
    }
}

}  // namespace

vbo_save_state *vbo_save(gl_context_record *ctx) { return ctx->vbo_context->save; }

int32_t vbo_save_register_opcode(gl_context_record *ctx) {
    return _vorn_list_register_ext_opcode(ctx, PAYLOAD_BYTES, vbo_save_execute_vertex_list, vbo_save_destroy_vertex_list,
                                          vbo_save_print_vertex_list);
}

// Replaces the immediate-mode entries of the table used while compiling. Contexts of other APIs or
// without a save table are left unchanged.
void vbo_save_install_entries(gl_context_record *ctx, const immediate_entry_table *table) {
    if (desktop(ctx) && ctx->save_table != nullptr) dispatch_install_immediate(ctx, ctx->save_table, table);
}

// Called with the size of an attribute call before its values are stored. The layout size only
// grows until a reset, while active_size follows the latest call; a larger size goes through
// vbo_save_upgrade_vertex.
void vbo_save_fixup_vertex(vbo_save_state *s, uint32_t attr, uint32_t size, GLenum type) {
    if (s->active_size[attr] != size) {
        if (s->attr_size[attr] < size) {
            vbo_save_upgrade_vertex(s, attr, size);
        } else if (s->active_size[attr] > size) {
            uint32_t value[4];
            default_words(s->attr_type[attr], value);
            // A shorter call must not leave old components behind: after a 4-component float
            // colour, a 3-component call resets the fourth to 1.0. Going from 2 back to 3 within a
            // 4-wide slot needs no fill, as the rest already holds defaults.
            for (uint32_t i = size; i < s->attr_size[attr]; ++i) s->attr_ptr[attr][i] = value[i];
        }
        s->active_size[attr] = static_cast<uint8_t>(size);
    }
    s->attr_type[attr] = type;
}

void vbo_save_emit_vertex(vbo_save_state *s) {
    // Without a store, or with a limit of 0, the vertex is dropped.
    if (s->write == nullptr || s->vertex_count >= s->vertex_limit) return;
    memcpy(s->write, s->vertex, s->vertex_size * 4);
    s->write += s->vertex_size;
    // Wraps as soon as the last free place is taken, not on the next vertex, so the next emission
    // finds room.
    if (++s->vertex_count >= s->vertex_limit) vbo_save_wrap_filled_vertex(s);
}

bool vbo_save_notify_begin(gl_context_record *ctx, GLenum mode) {
    vbo_save_state *s = vbo_save(ctx);
    // Without memory or a free record the no-op entries are installed, so the vertices of this
    // primitive are ignored.
    if (!s->out_of_memory && s->run_prims != nullptr && s->prim_count < s->prim_limit) {
        uint32_t flags = (mode & 0x3fu) | VBO_PRIM_BEGIN;
        if (mode & VBO_SAVE_MODE_WEAK) flags |= VBO_PRIM_WEAK;
        if (mode & VBO_SAVE_MODE_NO_CURRENT) flags |= VBO_PRIM_NO_CURRENT_UPDATE;
        // The record starts at the next vertex to be stored; its count stays 0 until the primitive
        // ends or the run is wrapped.
        s->run_prims[s->prim_count++] = vbo_draw_prim{flags, s->vertex_count, 0, 0, 1, 0, 0};
        vbo_save_install_entries(ctx, &s->capture_entries);
    } else {
        vbo_save_install_entries(ctx, &s->noop_entries);
    }
    ctx->driver.pending_flush[1] = 1;
    return true;
}

void vbo_save_end_primitive(vbo_save_state *s) {
    gl_context_record *ctx = s->ctx;
    ctx->driver.exec_primitive[1] = VORN_OUTSIDE_BEGIN_END;
    if (s->prim_count > 0) {
        vbo_draw_prim &last = s->run_prims[s->prim_count - 1];
        last.flags |= VBO_PRIM_END;
        last.count = s->vertex_count - last.start;
    }
    // A run that has used up its records is compiled now, so that the next glBegin finds a free
    // one.
    if (s->prim_count >= s->prim_limit) vbo_save_compile_vertex_list(s);
    vbo_save_install_entries(ctx, s->out_of_memory ? &s->noop_entries : &ctx->list.entry_table);
}

// Closes the run even in the middle of a primitive, which vbo_save_flush_vertices refuses to do.
// The last record gets its count but no end flag, and the dangling mark sends the instruction to
// the replay path.
void vbo_save_fallback_flush(vbo_save_state *s) {
    gl_context_record *ctx = s->ctx;
    if (s->vertex_count != 0 || s->prim_count != 0) {
        if (s->prim_count > 0) {
            vbo_draw_prim &last = s->run_prims[s->prim_count - 1];
            last.count = s->vertex_count - last.start;
        }
        s->dangling = 1;
        vbo_save_compile_vertex_list(s);
    }
    vbo_save_copy_to_current(s);
    vbo_save_reset_vertex(s);
    s->carried = 0;
    vbo_save_reset_counters(s);
    vbo_save_install_entries(ctx, s->out_of_memory ? &s->noop_entries : &ctx->list.entry_table);
    ctx->driver.pending_flush[1] = 0;
}

// Allocates no stores; vbo_save_new_list does that for the first list. Attaching the record early
// lets vbo_save_context_destroy find it.
bool vbo_save_context_init(gl_context_record *ctx) {
    auto *s = new (std::nothrow) vbo_save_state{};
    if (s == nullptr) return false;
    ctx->vbo_context->save = s;
    s->ctx = ctx;
    s->opcode = vbo_save_register_opcode(ctx);
    vbo_save_fill_entry_table(&s->capture_entries);
    vbo_fill_noop_immediate_entries(&s->noop_entries);
    for (uint32_t a = 0; a < VBO_ATTRIBS; ++a) {
        const bool material = a >= VBO_ATTRIB_MAT0;
        // These pointers refer to the list state's own arrays, so vbo_save_copy_to_current updates
        // the values known to the list code directly, with materials kept in separate arrays.
        s->current_value[a] = material ? ctx->list.material_value[a - VBO_ATTRIB_MAT0] : ctx->list.attr_value[a];
        s->current_size[a] = material ? &ctx->list.material_size[a - VBO_ATTRIB_MAT0] : &ctx->list.attr_size[a];
    }
    vbo_save_reset_vertex(s);
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) {
        _vorn_vao_copy_client_view(ctx, &s->draw_views[i], &ctx->vbo_context->current[i]);
        s->draw_inputs[i] = &s->draw_views[i];
    }
    ctx->driver.NotifyListBegin = vbo_save_notify_begin;
    ctx->driver.EnterCallList = vbo_save_enter_call_list;
    ctx->driver.LeaveCallList = vbo_save_leave_call_list;
    ctx->driver.FlushListVertices = vbo_save_flush_vertices;
    ctx->driver.NewList = vbo_save_new_list;
    ctx->driver.EndList = vbo_save_end_list;
    ctx->driver.pending_flush[1] = 0;
    ctx->driver.exec_primitive[1] = VORN_OUTSIDE_BEGIN_END;
    return true;
}

// Accepts a context whose capture state was never created. The stores lose one reference each and
// live on while compiled instructions still hold them.
void vbo_save_context_destroy(gl_context_record *ctx) {
    if (ctx->vbo_context == nullptr || ctx->vbo_context->save == nullptr) return;
    vbo_save_state *s = ctx->vbo_context->save;
    unref_vertex_store(s->vertex_store);
    unref_prim_store(s->prim_store);
    for (gl_client_array_view &v : s->draw_views) _vorn_buffer_object_set_ref(ctx, &v.buffer, nullptr);
    // The draw inputs may still point into the record about to be deleted, after a list was the
    // last thing drawn, so they are cleared first.
    if (ctx->array.draw_inputs == s->draw_inputs) {
        ctx->array.draw_input_kind = VBO_INPUTS_NONE;
        ctx->array.draw_inputs = nullptr;
    }
    delete s;
    ctx->vbo_context->save = nullptr;
    ctx->driver.NotifyListBegin = nullptr;
    ctx->driver.FlushListVertices = nullptr;
    ctx->driver.NewList = nullptr;
    ctx->driver.EndList = nullptr;
    ctx->driver.EnterCallList = nullptr;
    ctx->driver.LeaveCallList = nullptr;
}
