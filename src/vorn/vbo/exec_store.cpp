// The immediate-mode vertex store: layout growth, current values, wrap, carry and flush,
// the store's buffer and the BeginVertices and FlushVertices hooks.
#include <stdio.h>
#include <string.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/install_context.h"
#include "util/aligned_memory.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/light.h"
#include "vorn/main/state_update.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/draw_validate.h"
#include "vorn/vbo/program_view.h"
#include "vorn/vbo/vbo_context.h"

namespace {

// Bytes that must remain beyond `used_bytes` for `vbo_exec_map_store` to append to the existing
// storage. The test there is strict, so exactly 1024 bytes left already leads to fresh storage.
constexpr uint32_t kMinTail = 1024;

gl_context_record *owner(const vbo_immediate_state *exec) { return exec->ctx; }
uint32_t open_mode(const vbo_immediate_state *exec) { return exec->ctx->driver.exec_primitive[0]; }
bool store_is_buffer(const vbo_immediate_state *exec) { return vorn_is_named_buffer(exec->store_buffer); }

// Whole vertices that fit between `used_bytes` and the end of the store. `vertex_size` counts
// 32-bit words, hence the factor 4: 1000 bytes left and a 7-word vertex give 1000 / 28 = 35. An
// empty layout returns 0 instead of dividing by zero.
uint32_t vertex_limit(const vbo_immediate_state *exec) {
    return exec->vertex_size == 0 ? 0 : (VBO_STORE_SIZE - exec->used_bytes) / (exec->vertex_size * 4);
}

// The default words (0, 0, 0, 1) of a type: float or integer.
void default_words(GLenum type, uint32_t out[4]) {
    const float f[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The words are copied as raw bits, and integer 1 and 1.0f have different bit patterns, so the
    // fourth component depends on the type.
    if (type == GL_INT || type == GL_UNSIGNED_INT) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
    } else {
        memcpy(out, f, sizeof f);
    }
}

// The attributes of the layout but the position; the store's next vertex becomes unknown.
void note_layout(vbo_immediate_state *exec) {
    uint64_t bits = 0;
    for (uint32_t k = 1; k < VBO_ATTRIBS; ++k)
        if (exec->attr_size[k] != 0) bits |= VBO_ATTRIB_BIT(k);
    exec->layout_bits = bits;
    exec->slot_written = VBO_SLOT_UNKNOWN;
}

// Appends to `carry`, whose vertices lie `vertex_size` words apart in the layout of the moment.
// Code that changes the layout while vertices are carried has to keep the old vertex size to find
// them again, as `vbo_exec_grow_attribute` does.
void copy_vertex(vbo_immediate_state *exec, const uint32_t *src, uint32_t n) {
    memcpy(exec->carry + exec->carried * exec->vertex_size, src, n * 4);
    ++exec->carried;
}

}  // namespace

// Forgets which attributes a vertex has, and with that which words of `exec->vertex` mean
// something. Values that must outlive the layout have to go through `vbo_exec_save_current` first.
// `attr_ptr` is left as it is, so a pointer counts only while its `attr_size` is nonzero.
void vbo_exec_clear_layout(vbo_immediate_state *exec) {
    for (uint32_t a = 0; a < VBO_ATTRIBS; ++a) {
        exec->attr_size[a] = 0;
        exec->attr_type[a] = GL_FLOAT;
        exec->active_size[a] = 0;
    }
    exec->vertex_size = 0;
    note_layout(exec);
}

// Copies the latest attribute values from the vertex being built back to the context's current
// values. Position, attribute 0, is skipped. The layout must still be intact, since sizes, types
// and pointers are read from it.
void vbo_exec_save_current(vbo_immediate_state *exec) {
    gl_context_record *ctx = owner(exec);
    vbo_module_context *vbo = ctx->vbo_context;
    for (uint32_t k = 1; k < VBO_ATTRIBS; ++k) {
        const uint32_t size = exec->attr_size[k];
        if (size == 0) continue;
        const GLenum type = exec->attr_type[k];
        const bool doubles = type == GL_DOUBLE;
        // Eight words hold four doubles. Shorter values are padded before the copy: a float colour
        // of three words (r, g, b) is saved as (r, g, b, 1), while missing double words stay zero.
        uint32_t value[8] = {};
        if (!doubles) default_words(type, value);
        memcpy(value, exec->attr_ptr[k], size * 4);
        gl_client_array_view &view = vbo->current[k];
        const size_t bytes = doubles ? 32 : 16;
        uint8_t *dst = const_cast<uint8_t *>(view.pointer);
        // An unchanged value leaves `new_state` alone, so repeating the same colour or normal does
        // not cause another state validation.
        if (view.type == type && memcmp(dst, value, bytes) == 0) continue;
        memcpy(dst, value, bytes);
        // Layout sizes count words, and a double takes two: 6 words of `GL_DOUBLE` become 3
        // components of 8 bytes, an element of 24 bytes.
        view.size = static_cast<int32_t>(doubles ? size / 2 : size);
        view.element_size = static_cast<uint32_t>(view.size) * (doubles ? 8 : 4);
        view.type = type;
        view.integer = type == GL_INT || type == GL_UNSIGNED_INT;
        view.doubles = doubles;
        ctx->new_state |= DIRTY_CURRENT_ATTRIB;
        // Attributes from `VBO_ATTRIB_MAT0` up hold material values, which lighting state depends
        // on.
        if (k >= VBO_ATTRIB_MAT0) ctx->new_state |= DIRTY_LIGHT;
    }
    // This also runs when the loop found the colour unchanged; having a primary colour in the
    // layout is enough.
    if (ctx->light.color_material_enabled && exec->attr_size[VBO_ATTRIB_COLOR0] != 0)
        _vorn_apply_color_material(ctx, ctx->current_attribs[VBO_ATTRIB_COLOR0]);
}

// The reverse of `vbo_exec_save_current`: refills the vertex being built from the current values.
// Sizes and `attr_ptr` must already describe the new layout, because they decide where each value
// lands and how many words are copied.
void vbo_exec_load_current(vbo_immediate_state *exec) {
    const vbo_module_context *vbo = owner(exec)->vbo_context;
    for (uint32_t k = 1; k < VBO_ATTRIBS; ++k)
        if (exec->attr_size[k] != 0) memcpy(exec->attr_ptr[k], vbo->current[k].pointer, exec->attr_size[k] * 4u);
    exec->slot_written = VBO_SLOT_UNKNOWN;
}

// Adds attribute `a` to the layout, or changes its width, in three steps: the stored vertices are
// drawn in the old layout, the layout is changed, and the carried vertices of an open primitive
// are written back in the new one. `attr_type[a]` still holds the old type on return;
// `vbo_exec_prepare_attribute` sets the new one.
void vbo_exec_grow_attribute(vbo_immediate_state *exec, uint32_t a, uint32_t words, GLenum type) {
    gl_context_record *ctx = owner(exec);
    // Both values are read before the store is closed: closing resets `vert_count`, and the
    // carried vertices stay spaced by the old vertex size.
    const uint32_t stored = exec->vert_count;
    const uint32_t old_vertex_size = exec->vertex_size;

    vbo_exec_close_store(exec);
    // Drawing the stored vertices validates state, and a framebuffer test there flushes
    // again, which outside glBegin/glEnd saves and clears the layout: the attribute's size
    // and type are read after that (read before, a cleared layout took a size it no longer
    // had off the vertex size, which wrapped).
    const uint32_t old_size = exec->attr_size[a];
    const GLenum old_type = exec->attr_type[a];
    uint32_t *old_ptr[VBO_ATTRIBS];
    const uint32_t carried = exec->carried;
    if (carried > 0) memcpy(old_ptr, exec->attr_ptr, sizeof old_ptr);
    // Resizing an existing attribute can move the others inside `exec->vertex`, so their values
    // are parked in the current values here and loaded back once the pointers are rebuilt. A new
    // attribute goes at the end and moves nothing.
    if (old_size > 0) vbo_exec_save_current(exec);
    if (open_mode(exec) == VORN_OUTSIDE_BEGIN_END && old_size == 0 && stored > 8 && exec->vertex_size != 0) {
        // An attribute that arrives outside glBegin/glEnd after many vertices starts a fresh
        // layout instead of widening every later vertex.
        vbo_exec_save_current(exec);
        vbo_exec_clear_layout(exec);
    }
    exec->attr_size[a] = static_cast<uint8_t>(words);
    // Widening the position from 3 to 4 words in a 7-word vertex gives 7 + 4 - 3 = 8. The limit on
    // the next line depends on this size and must follow it.
    exec->vertex_size = exec->vertex_size + words - old_size;
    exec->max_vert = vertex_limit(exec);
    exec->vert_count = 0;
    exec->cursor = exec->map;
    note_layout(exec);
    if (old_size > 0) {
        uint32_t offset = 0;
        // Attributes are packed in index order without gaps: with a position of 3 words and a
        // colour of 4, widening the position to 4 moves the colour from word 3 to word 4.
        // Attributes appended later sit at the end whatever their index, so offsets must be taken
        // from `attr_ptr`, not worked out from the order.
        for (uint32_t k = 0; k < VBO_ATTRIBS; ++k) {
            if (exec->attr_size[k] != 0) {
                exec->attr_ptr[k] = exec->vertex + offset;
                offset += exec->attr_size[k];
            } else {
                exec->attr_ptr[k] = nullptr;
            }
        }
        vbo_exec_load_current(exec);
    } else {
        // A new attribute starts from its current value: a caller that only prepares the
        // layout (the evaluators) finds the value there, not stale words.
        exec->attr_ptr[a] = exec->vertex + (exec->vertex_size - words);
        memcpy(exec->attr_ptr[a], ctx->vbo_context->current[a].pointer, words * 4);
    }
    // A null cursor means the store could not be mapped; the carried vertices then have nowhere to
    // go and are dropped.
    if (carried == 0 || exec->cursor == nullptr) {
        exec->carried = 0;
        return;
    }
    // The carried vertices of the open primitive, rewritten in the new layout.
    const uint32_t vs = exec->vertex_size;
    uint32_t *dst = exec->cursor;
    for (uint32_t c = 0; c < carried; ++c) {
        // Source vertices are spaced by the old size and destination vertices by the new one.
        // `old_ptr` and `attr_ptr` give the matching word offsets within a vertex.
        const uint32_t *src = exec->carry + c * old_vertex_size;
        for (uint32_t j = 0; j < VBO_ATTRIBS; ++j) {
            const uint32_t size = exec->attr_size[j];
            if (size == 0) continue;
            uint32_t *to = dst + (exec->attr_ptr[j] - exec->vertex);
            if (j != a) {
                memcpy(to, src + (old_ptr[j] - exec->vertex), size * 4);
            } else if (old_size > 0) {
                // The vertex keeps the words it had and gets defaults for the rest: a float
                // texture coordinate (s, t) widened to four words becomes (s, t, 0, 1).
                uint32_t tmp[8];
                default_words(old_type, tmp);
                tmp[4] = tmp[5] = tmp[6] = tmp[7] = 0;
                memcpy(tmp, src + (old_ptr[j] - exec->vertex), old_size * 4);
                memcpy(to, tmp, size * 4);
            } else {
                // These vertices were issued before the attribute's first call, so they take the
                // value that was current until then, not the one about to be written.
                memcpy(to, ctx->vbo_context->current[j].pointer, size * 4);
            }
        }
        dst += vs;
    }
    exec->vert_count += carried;
    exec->carried = 0;
    exec->cursor = dst;
    (void)type;
}

// Makes room for `words` words of `type` before a caller writes them to `attr_ptr[a]`. A narrower
// call of the same type does not shrink the layout: after four colour components, a call with
// three keeps the 4-word slot and resets the fourth to 1.
void vbo_exec_prepare_attribute(gl_context_record *ctx, uint32_t a, uint32_t words, GLenum type) {
    vbo_immediate_state *exec = &ctx->vbo_context->exec;
    if (exec->attr_size[a] < words || exec->attr_type[a] != type) {
        vbo_exec_grow_attribute(exec, a, words, type);
    } else if (exec->active_size[a] > words) {
        // Components the call does not give take (0, 0, 0, 1); double words become zeros.
        uint32_t d[8] = {};
        if (exec->attr_type[a] != GL_DOUBLE) default_words(exec->attr_type[a], d);
        for (uint32_t i = words; i < exec->attr_size[a]; ++i) exec->attr_ptr[a][i] = d[i];
    }
    exec->active_size[a] = static_cast<uint8_t>(words);
    exec->attr_type[a] = type;
    exec->slot_written = VBO_SLOT_UNKNOWN;  // the words the call does not give are in the current vertex only
    if (a == 0) ctx->driver.pending_flush[0] |= VORN_FLUSH_STORED_VERTICES;
}

// Saves the vertices of the open primitive that the next buffer needs to continue it, and returns
// their number. It reads from `map`, so the store must still be mapped, and `last.count` must be
// up to date; for some strips it lowers that count. The largest case carries seven vertices.
uint32_t vbo_exec_carry_open_primitive(vbo_immediate_state *exec) {
    exec->carried = 0;
    if (exec->prim_count == 0) return 0;
    vbo_draw_prim &last = exec->prims[exec->prim_count - 1];
    const uint32_t n = last.count;
    const uint32_t v = exec->vertex_size;
    const uint32_t *base = exec->map + last.start * v;
    auto tail = [&](uint32_t k) {
        for (uint32_t i = n - k; i < n; ++i) copy_vertex(exec, base + i * v, v);
    };
    switch (open_mode(exec)) {
    case GL_LINES: tail(n % 2); break;
    case GL_LINE_LOOP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        // The first vertex is the fan's centre or the loop's closing point, the last one the start
        // of the next edge. With ten vertices, 0 and 9 are carried; a single vertex is copied
        // once.
        if (n >= 1) copy_vertex(exec, base, v);
        if (n >= 2) copy_vertex(exec, base + (n - 1) * v, v);
        break;
    case GL_LINE_STRIP:
        if (n > 0) tail(1);
        break;
    case GL_TRIANGLES: tail(n % 3); break;
    case GL_TRIANGLE_STRIP:
        // An even number of vertices is drawn so that the continued strip keeps its winding. With
        // 7 vertices, 6 are drawn and 4, 5 and 6 are carried, so the next buffer begins with the
        // triangle 4-5-6. With 6 vertices, 4 and 5 are enough.
        if (n % 2 == 1) last.count = n - 1;
        if (n == 1) tail(1);
        else if (n >= 2) tail(2 + n % 2);
        break;
    case GL_QUADS: tail(n % 4); break;
    // Two vertices form the shared edge, plus an unpaired one if the count is odd: of 7 vertices,
    // 4, 5 and 6 are carried. The count needs no change, since a lone last vertex completes no
    // quad.
    case GL_QUAD_STRIP:
        if (n == 1) tail(1);
        else if (n >= 2) tail(2 + n % 2);
        break;
    // Adjacency primitives carry the neighbours the next primitive needs.
    case GL_LINES_ADJACENCY: tail(n % 4); break;
    case GL_TRIANGLES_ADJACENCY: tail(n % 6); break;
    // Each segment spans four consecutive vertices, so the last three begin the next one.
    case GL_LINE_STRIP_ADJACENCY: tail(n < 3 ? n : 3); break;
    case GL_TRIANGLE_STRIP_ADJACENCY:
        // Drawn up to a multiple of four vertices, so that the strip continues with the
        // same winding; the last four of those start the next buffer.
        if (n < 4) {
            tail(n);
        } else {
            // With 11 vertices, 8 are drawn and the 7 from index 4 to 10 are carried.
            last.count = n - n % 4;
            tail(4 + n % 4);
        }
        break;
    default: break;
    }
    return exec->carried;
}

// Points each vertex input at its source for the draw: first at the constant current values, then,
// for attributes in the layout, at a view into the store. It must run before state validation,
// because it can raise a dirty bit, and before the store is unmapped, because it reads the
// mapping's offset.
void vbo_exec_bind_store_inputs(gl_context_record *ctx) {
    vbo_module_context *vbo = ctx->vbo_context;
    vbo_immediate_state &exec = vbo->exec;
    const vbo_program_view p = vbo_programs(ctx);
    const bool program = vbo_user_vertex_program(p);
    const uint32_t *map;
    for (uint32_t i = 0; i < 17; ++i) exec.store_inputs[i] = &vbo->current[i];
    if (!program) {
        // Without a user vertex program, the generic inputs carry the material attributes.
        for (uint32_t i = 0; i < 12; ++i) exec.store_inputs[VBO_ATTRIB_GENERIC0 + i] = &vbo->current[VBO_ATTRIB_MAT0 + i];
        map = vbo->ff_map;
    } else {
        for (uint32_t i = VBO_ATTRIB_GENERIC0; i < VBO_ARRAY_ATTRIBS; ++i) exec.store_inputs[i] = &vbo->current[i];
        map = vbo->prog_map;
        const uint64_t reads = p.vertex_inputs_read;
        // The program reads generic attribute 0 but not the position, so the words stored as
        // position are handed to generic 0. The layout arrays change here, which is why
        // `note_layout` runs again.
        if ((reads & VBO_ATTRIB_BIT(VBO_ATTRIB_GENERIC0)) && !(reads & 1)) {
            exec.store_inputs[VBO_ATTRIB_GENERIC0] = exec.store_inputs[0];
            exec.attr_size[VBO_ATTRIB_GENERIC0] = exec.attr_size[0];
            exec.attr_ptr[VBO_ATTRIB_GENERIC0] = exec.attr_ptr[0];
            exec.attr_size[0] = 0;
            note_layout(&exec);
        }
    }
    const bool buffer = store_is_buffer(&exec);
    // For a buffer store, view pointers are byte offsets into the buffer; for client memory they
    // are real addresses. An attribute at word 3 of the vertex lies 12 bytes past this base.
    const uintptr_t base = buffer ? static_cast<uintptr_t>(exec.store_buffer->mappings[VORN_MAP_INTERNAL].offset)
                                  : reinterpret_cast<uintptr_t>(exec.map);
    uint64_t mask = 0;
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) {
        const uint32_t a = map[i];
        if (exec.attr_size[a] == 0) continue;
        gl_client_array_view &v = exec.store_views[i];
        v.size = exec.attr_size[a];
        v.type = exec.attr_type[a];
        v.format = GL_RGBA;
        v.stride = v.byte_stride = static_cast<int32_t>(exec.vertex_size * 4);
        v.element_size = static_cast<uint32_t>(v.size) * 4;
        v.pointer = reinterpret_cast<const uint8_t *>(base + static_cast<uintptr_t>(exec.attr_ptr[a] - exec.vertex) * 4);
        v.enabled = 1;
        v.integer = v.type == GL_INT || v.type == GL_UNSIGNED_INT;
        _vorn_buffer_object_set_ref(ctx, &v.buffer, exec.store_buffer);
        exec.store_inputs[i] = &v;
        mask |= VBO_ATTRIB_BIT(i);
    }
    // The mask tells which inputs vary per vertex. State is marked dirty only if the set changed
    // and a fixed-function program is in use.
    if (mask != ctx->varying_vertex_inputs) {
        ctx->varying_vertex_inputs = mask;
        if (p.ff_vertex != nullptr || p.ff_fragment != nullptr) ctx->new_state |= DIRTY_VARYING_VP_INPUTS;
    }
    ctx->driver_dirty_bits |= ctx->array.driver_array_flag;
}

// Draws what is stored and empties the store. Vertices of an open primitive stay in `carry`, and
// the caller must put them back. With `unmap` false the store stays ready for more vertices; with
// true, `max_vert` becomes 0. Client memory is refilled from its start afterwards, so the draw
// must be done with the vertices when it returns.
void vbo_exec_vtx_flush(vbo_immediate_state *exec, bool unmap) {
    gl_context_record *ctx = owner(exec);
    if (exec->prim_count > 0 && exec->vert_count > 0) {
        exec->carried = vbo_exec_carry_open_primitive(exec);
        // An open primitive whose vertices are all carried is drawn in the next buffer only.
        vbo_draw_prim &last = exec->prims[exec->prim_count - 1];
        // A line loop with two vertices carries both. Drawing its edge here would draw it a second
        // time in the next buffer.
        if (open_mode(exec) != VORN_OUTSIDE_BEGIN_END && !(last.flags & VBO_PRIM_END) && exec->carried == last.count)
            last.count = 0;
        if (exec->carried != exec->vert_count) {
            // A line loop cut by the wrap is drawn open; its closing edge comes at glEnd.
            for (uint32_t i = 0; i < exec->prim_count; ++i) {
                vbo_draw_prim &p = exec->prims[i];
                if (vbo_prim_mode(p) != GL_LINE_LOOP || (p.flags & VBO_PRIM_END)) continue;
                vbo_prim_set_mode(p, GL_LINE_STRIP);
                if (!(p.flags & VBO_PRIM_BEGIN) && p.count > 0) {
                    ++p.start;  // the loop's first vertex, carried for the closing edge
                    --p.count;
                }
            }
            vbo_exec_bind_store_inputs(ctx);
            if (ctx->new_state != 0) _vorn_update_state(ctx);
            // The store is unmapped before the draw reads from it. Unmapping also moves
            // `used_bytes` past these vertices, so the mapping after the draw does not overwrite
            // them.
            if (store_is_buffer(exec)) vbo_exec_unmap_store(exec);
            if (ctx->vbo_context->draw_prims != nullptr)
                ctx->vbo_context->draw_prims(ctx, exec->prims, exec->prim_count, nullptr, 1, 0, exec->vert_count - 1,
                                             nullptr, 0, nullptr);
            if (store_is_buffer(exec) && !unmap) vbo_exec_map_store(exec);
        }
    }
    if (unmap) {
        if (store_is_buffer(exec) && exec->map != nullptr) vbo_exec_unmap_store(exec);
        exec->max_vert = 0;
    } else {
        exec->max_vert = exec->map != nullptr ? vertex_limit(exec) : 0;
    }
    exec->prim_count = 0;
    exec->vert_count = 0;
    exec->cursor = exec->map;
    exec->slot_written = VBO_SLOT_UNKNOWN;
}

// Ends the current store and, inside glBegin/glEnd, reopens the primitive as the first record of
// the next one. The carried vertices are left in `carry`: `vbo_exec_store_full` copies them back
// unchanged, `vbo_exec_grow_attribute` rewrites them.
void vbo_exec_close_store(vbo_immediate_state *exec) {
    if (exec->prim_count == 0) {
        exec->carried = 0;
        exec->vert_count = 0;
        exec->cursor = exec->map;
        exec->slot_written = VBO_SLOT_UNKNOWN;
        return;
    }
    const uint32_t mode = open_mode(exec);
    const bool open = mode != VORN_OUTSIDE_BEGIN_END;
    vbo_draw_prim &last = exec->prims[exec->prim_count - 1];
    const uint32_t begin = last.flags & VBO_PRIM_BEGIN;
    // The count of an open primitive is settled here. It is copied to `c` before the flush, which
    // may lower `last.count`.
    if (open) last.count = exec->vert_count - last.start;
    const uint32_t c = last.count;
    if (exec->vert_count > 0) {
        vbo_exec_vtx_flush(exec, false);
    } else {
        exec->prim_count = 0;
        exec->carried = 0;
    }
    if (open) {
        vbo_draw_prim &p = exec->prims[0];
        p = vbo_draw_prim{};
        // The begin flag is kept only if every vertex was carried, meaning that nothing of the
        // primitive has been drawn yet. Two of three triangle vertices keep it; a strip cut after
        // ten vertices continues without it.
        p.flags = (mode & VBO_PRIM_MODE_MASK) | (exec->carried == c ? begin : 0);
        p.num_instances = 1;
        exec->prim_count = 1;
    }
}

// Makes room when the layout stays the same: closes the store, then puts the carried vertices at
// the start of the next one, so they count towards `vert_count`.
void vbo_exec_store_full(vbo_immediate_state *exec) {
    vbo_exec_close_store(exec);
    if (exec->cursor == nullptr) {
        exec->carried = 0;
        return;
    }
    for (uint32_t c = 0; c < exec->carried; ++c) {
        memcpy(exec->cursor, exec->carry + c * exec->vertex_size, exec->vertex_size * 4);
        exec->cursor += exec->vertex_size;
        ++exec->vert_count;
    }
    exec->carried = 0;
    exec->slot_written = VBO_SLOT_UNKNOWN;
}

// Maps the unused rest of the store's buffer for writing; a client-memory store needs no mapping.
// `max_vert` is not set here: `vbo_exec_vtx_flush` or the next layout growth computes it.
void vbo_exec_map_store(vbo_immediate_state *exec) {
    gl_context_record *ctx = owner(exec);
    if (!store_is_buffer(exec)) return;
    gl_buffer *b = exec->store_buffer;
    constexpr GLbitfield access = 0x76;
    exec->map = nullptr;
    if (exec->used_bytes + kMinTail < VBO_STORE_SIZE && b->size != 0)
        exec->map = static_cast<uint32_t *>(ctx->driver.MapBufferRange(ctx, exec->used_bytes,
                                                                       VBO_STORE_SIZE - exec->used_bytes, access, b,
                                                                       VORN_MAP_INTERNAL));
    // Reached when too little room is left, when the buffer has no storage yet, or when the
    // mapping above failed. New storage is allocated and filling restarts at byte 0.
    if (exec->map == nullptr) {
        exec->used_bytes = 0;
        if (ctx->driver.BufferData(ctx, GL_ARRAY_BUFFER, VBO_STORE_SIZE, nullptr, GL_STREAM_DRAW, 0x302, b))
            exec->map = static_cast<uint32_t *>(
                ctx->driver.MapBufferRange(ctx, 0, VBO_STORE_SIZE, access, b, VORN_MAP_INTERNAL));
        else
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "VBO allocation");
    }
    exec->cursor = exec->map;
    exec->slot_written = VBO_SLOT_UNKNOWN;
    // With no memory to write to, the no-op entries are installed so that immediate-mode calls
    // store nothing. The normal ones return after a later successful mapping, and only if the
    // no-op `Begin` is the one installed.
    if (exec->map == nullptr) {
        dispatch_install_immediate_exec(ctx, &exec->noop_entries);
    } else if (dispatch_get_Begin(ctx->exec_table) == vbo_noop_Begin) {
        dispatch_install_immediate_exec(ctx, &exec->entries);
    }
}

void vbo_exec_unmap_store(vbo_immediate_state *exec) {
    gl_context_record *ctx = owner(exec);
    if (!store_is_buffer(exec)) return;
    // The distance from `map` to `cursor` is what was written: 100 vertices of 7 words are 2800
    // bytes. The cursor must therefore not be reset before this call. The flushed range is
    // relative to the mapping, so it starts at 0.
    const uint32_t bytes = exec->map == nullptr ? 0
                                                : static_cast<uint32_t>(exec->cursor - exec->map) * 4;
    if (ctx->driver.FlushMappedBufferRange != nullptr && bytes > 0)
        ctx->driver.FlushMappedBufferRange(ctx, 0, bytes, exec->store_buffer, VORN_MAP_INTERNAL);
    exec->used_bytes += bytes;
    if (exec->map != nullptr) ctx->driver.UnmapBuffer(ctx, exec->store_buffer, VORN_MAP_INTERNAL);
    exec->map = exec->cursor = nullptr;
    exec->max_vert = 0;
    exec->slot_written = VBO_SLOT_UNKNOWN;
}

void vbo_exec_begin_vertices(gl_context_record *ctx) {
    vbo_immediate_state *exec = &ctx->vbo_context->exec;
    vbo_exec_map_store(exec);
    ctx->driver.pending_flush[0] |= exec->begin_vertices_flags;
}

void vbo_exec_flush_vertices(gl_context_record *ctx, uint32_t bits) {
    // Between glBegin and glEnd the vertices belong to an unfinished primitive, so nothing is
    // flushed and the pending bits stay set.
    if (vorn_inside_begin_end(ctx)) return;
    // Cleared first: the state validation before the draw may test a framebuffer's
    // completeness, which flushes again and must then find nothing pending.
    ctx->driver.pending_flush[0] &= ~(bits | VORN_FLUSH_UPDATE_CURRENT);
    vbo_immediate_state *exec = &ctx->vbo_context->exec;
    vbo_exec_vtx_flush(exec, true);
    // Tested after the flush, because a nested flush may already have saved and cleared the
    // layout.
    if (exec->vertex_size != 0) {
        vbo_exec_save_current(exec);
        vbo_exec_clear_layout(exec);
    }
}

// Unlike `vbo_exec_flush_vertices`, this neither checks for an open glBegin nor touches
// `pending_flush`. An empty store is flushed only when it is to be unmapped.
void vbo_exec_flush_and_reset(vbo_immediate_state *exec, bool unmap) {
    if (exec->vert_count > 0 || unmap) vbo_exec_vtx_flush(exec, unmap);
    if (exec->vertex_size != 0) {
        vbo_exec_save_current(exec);
        vbo_exec_clear_layout(exec);
    }
}

// Needs `exec->ctx`, the context's `vbo_context` and its current-value views in place, since the
// store views start as copies of them. Vertices first go to client memory.
void vbo_exec_store_init(vbo_immediate_state *exec) {
    gl_context_record *ctx = owner(exec);
    vbo_module_context *vbo = ctx->vbo_context;
    _vorn_buffer_object_set_ref(ctx, &exec->store_buffer, vbo_null_buffer(ctx));
    exec->client_store = util_aligned_alloc(VBO_STORE_SIZE, 64);
    exec->map = exec->cursor = static_cast<uint32_t *>(exec->client_store);
    vbo_exec_fill_immediate_entries(exec);
    vbo_fill_noop_immediate_entries(&exec->noop_entries);
    vbo_exec_clear_layout(exec);
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) {
        exec->store_inputs[i] = &exec->store_views[i];
        _vorn_vao_copy_client_view(ctx, &exec->store_views[i], &vbo->current[i]);
    }
    exec->begin_vertices_flags = VORN_FLUSH_UPDATE_CURRENT;
}

void vbo_exec_store_destroy(vbo_immediate_state *exec) {
    gl_context_record *ctx = owner(exec);
    util_aligned_free(exec->client_store);
    exec->client_store = nullptr;
    // Must be decided while `store_buffer` is still referenced; for a client store, both pointers
    // lead into the memory just freed.
    if (!store_is_buffer(exec)) exec->map = exec->cursor = nullptr;
    // `vbo_exec_bind_store_inputs` gave these views references to the store's buffer; they are
    // dropped before the store's own, which goes last, after any remaining mapping is undone.
    for (gl_client_array_view &v : exec->store_views) _vorn_buffer_object_set_ref(ctx, &v.buffer, nullptr);
    if (exec->store_buffer != nullptr && store_is_buffer(exec) &&
        exec->store_buffer->mappings[VORN_MAP_INTERNAL].pointer != nullptr && ctx->driver.UnmapBuffer != nullptr)
        ctx->driver.UnmapBuffer(ctx, exec->store_buffer, VORN_MAP_INTERNAL);
    _vorn_buffer_object_set_ref(ctx, &exec->store_buffer, nullptr);
}

void vbo_exec_debug_verts(const vbo_immediate_state *exec) {
    printf("%s: %u vertices %d primitives, %d vertsize\n", "vbo_exec_debug_verts", exec->vert_count,
           static_cast<int>(exec->prim_count), static_cast<int>(exec->vertex_size));
    for (uint32_t i = 0; i < exec->prim_count; ++i) {
        const vbo_draw_prim &p = exec->prims[i];
        // The printed range excludes its end: start 4 with 6 vertices prints 4..10. "(wrap)" in
        // place of BEGIN or END marks a primitive continued from or into another buffer.
        printf("   prim %d: %s%s %d..%d %s %s\n", static_cast<int>(i), _vorn_draw_mode_name(vbo_prim_mode(p)),
               (p.flags & VBO_PRIM_WEAK) ? " (weak)" : "", static_cast<int>(p.start),
               static_cast<int>(p.start + p.count), (p.flags & VBO_PRIM_BEGIN) ? "BEGIN" : "(wrap)",
               (p.flags & VBO_PRIM_END) ? "END" : "(wrap)");
    }
}
