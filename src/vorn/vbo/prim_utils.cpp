// Primitive-list utilities: index bounds with primitive restart, rebasing, merging,
// simplifying short strips and counting transform-feedback primitives.
#include "vorn/vbo/prim_utils.h"

#include <stdlib.h>
#include <string.h>

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/vbo/array_object.h"

// Gives the draw paths arithmetic over primitive records and index arrays. vbo_scan_index_bounds
// joins adjacent records into runs and hands them to vbo_scan_index_range, which reads client
// memory or maps the index buffer for the scan. The resulting bounds are the kind of lowest and
// highest that vbo_rebase_prims takes to reissue a draw whose vertices begin at zero. The merge
// helpers work in pairs: vbo_merge_prim relies on vbo_prims_mergeable having accepted the same two
// records. An index type other than the three unsigned ones has size 0, which the scan treats as
// nothing to read.
uint32_t vbo_index_size(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
    }
}

namespace {

// Widens each index to 32 bits before comparing, so a restart value too large for T matches
// nothing: 0xFFFFFFFF does not match the byte 0xFF. With no index left after skipping, lo stays
// 0xFFFFFFFF and hi stays 0.
template <typename T>
void scan(const uint8_t *data, uint32_t n, bool skip, uint32_t restart, uint32_t *lo, uint32_t *hi) {
    uint32_t l = 0xFFFFFFFFu, h = 0;
    for (uint32_t i = 0; i < n; ++i) {
        T t;
        // The index data may start at any byte offset, so the value is copied out instead of being
        // read through a T pointer that might be misaligned.
        memcpy(&t, data + i * sizeof(T), sizeof t);
        const uint32_t v = t;
        if (skip && v == restart) continue;
        l = v < l ? v : l;
        h = v > h ? v : h;
    }
    *lo = l;
    *hi = h;
}

}  // namespace

// Takes count apart from first->count because the caller may pass the length of a whole run; only
// the start comes from the record. The outputs are set to the empty range first, so every early
// return leaves a valid answer.
void vbo_scan_index_range(gl_context_record *ctx, const vbo_draw_prim *first, const vbo_index_info *ib,
                          uint32_t *lowest, uint32_t *highest, uint32_t count) {
    *lowest = 0xFFFFFFFFu;
    *highest = 0;
    const uint32_t size = vbo_index_size(ib->type);
    if (size == 0) return;
    // Fixed-index restart uses the largest value of the index type, so it depends on the size;
    // otherwise the context's own restart index applies to all types.
    const uint32_t restart = ctx->array.fixed_index_restart ? (size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu)
                                                            : ctx->array.restart_index;
    // For a named buffer the pointer field is a byte offset into it, otherwise a client address.
    // With pointer 64, 2-byte indices and start 10, the scan begins at 64 + 20 = 84.
    const uint64_t offset = reinterpret_cast<uintptr_t>(ib->pointer) + uint64_t{size} * first->start;
    const uint8_t *data;
    gl_buffer *b = ib->buffer;
    const bool named = vorn_is_named_buffer(b);
    uint32_t n = count;
    if (named) {
        // Never past the end of the buffer: only the indices that lie inside it are scanned.
        if (b->size <= 0 || offset >= static_cast<uint64_t>(b->size) || ctx->driver.MapBufferRange == nullptr) return;
        // Rounds down to whole indices: a 100-byte buffer read from offset 84 with 2-byte indices
        // has room for 8, so a count of 12 is cut to 8.
        const uint64_t room = (static_cast<uint64_t>(b->size) - offset) / size;
        if (n > room) n = static_cast<uint32_t>(room);
        if (n == 0) return;
        data = static_cast<const uint8_t *>(ctx->driver.MapBufferRange(
            ctx, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(uint64_t{n} * size), GL_MAP_READ_BIT, b,
            VORN_MAP_INTERNAL));
        if (data == nullptr) return;
    } else {
        data = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(offset));
    }
    const bool skip = ctx->array.restart_in_effect != 0;
    if (size == 1) scan<uint8_t>(data, n, skip, restart, lowest, highest);
    else if (size == 2) scan<uint16_t>(data, n, skip, restart, lowest, highest);
    else scan<uint32_t>(data, n, skip, restart, lowest, highest);
    if (named) ctx->driver.UnmapBuffer(ctx, b, VORN_MAP_INTERNAL);
}

// Each run costs one scan, and for a named buffer one map and unmap, so joining adjacent records
// saves mappings. Records (start 0, count 6), (6, 6) and (20, 3) give two scans, of 12 and 3
// indices.
void vbo_scan_index_bounds(gl_context_record *ctx, const vbo_draw_prim *prims, const vbo_index_info *ib,
                           uint32_t *lowest, uint32_t *highest, uint32_t nr_prims) {
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (uint32_t i = 0; i < nr_prims;) {
        uint32_t count = prims[i].count;
        uint32_t j = i + 1;
        while (j < nr_prims && prims[j - 1].start + prims[j - 1].count == prims[j].start) count += prims[j++].count;
        uint32_t l, h;
        vbo_scan_index_range(ctx, &prims[i], ib, &l, &h, count);
        // An empty run returns 0xFFFFFFFF and 0, which change neither bound here, so no separate
        // test is needed.
        lo = l < lo ? l : lo;
        hi = h > hi ? h : hi;
        i = j;
    }
    *lowest = lo;
    *highest = hi;
}

namespace {

// Returns a malloc'ed array that the caller must free, or null after reporting the failure. A
// count of 0 still allocates one element, because malloc(0) may return null and would look like a
// failure.
template <typename T>
T *rebase(const T *src, uint32_t count, uint32_t amount, const char *name) {
    T *out = static_cast<T *>(malloc(sizeof(T) * (count ? count : 1)));
    if (out == nullptr) {
        _vorn_report_out_of_memory(name);
        return nullptr;
    }
    // The amount should not exceed the smallest index, or the unsigned subtraction wraps. Indices
    // 100, 102, 101 lowered by 100 become 0, 2, 1.
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<T>(src[i] - amount);
    return out;
}

}  // namespace

uint32_t *rebase_GLuint(const uint32_t *src, uint32_t count, uint32_t amount) {
    return rebase(src, count, amount, "rebase_GLuint");
}
uint16_t *rebase_GLushort(const uint16_t *src, uint32_t count, uint32_t amount) {
    return rebase(src, count, amount, "rebase_GLushort");
}
uint8_t *rebase_GLubyte(const uint8_t *src, uint32_t count, uint32_t amount) {
    return rebase(src, count, amount, "rebase_GLubyte");
}

// Lowers the indices, or the starts of a non-indexed draw, and moves the array pointers up by the
// same number of vertices, so the same vertex data is fetched. Any failure returns before the
// context is touched and nothing is drawn.
void vbo_rebase_prims(gl_context_record *ctx, const gl_client_array_view *const *inputs, const vbo_draw_prim *prims,
                      uint32_t nr_prims, const vbo_index_info *ib, uint32_t lowest, uint32_t highest,
                      vbo_draw_callback draw) {
    vbo_index_info new_ib{};
    void *copy = nullptr;
    vbo_draw_prim *new_prims = nullptr;
    if (ib != nullptr) {
        gl_buffer *b = ib->buffer;
        bool mapped_here = false;
        const uint8_t *base = nullptr;
        if (vorn_is_named_buffer(b)) {
            // An internal mapping that already exists is reused and left in place; mapped_here
            // makes sure that only a mapping made by this call is undone. The new mapping starts
            // at byte 0 so that the offset in ib->pointer can be added to it.
            if (b->mappings[VORN_MAP_INTERNAL].pointer == nullptr) {
                if (ctx->driver.MapBufferRange(ctx, 0, static_cast<GLsizeiptr>(b->size), GL_MAP_READ_BIT, b,
                                               VORN_MAP_INTERNAL) == nullptr)
                    return;
                mapped_here = true;
            }
            base = static_cast<const uint8_t *>(b->mappings[VORN_MAP_INTERNAL].pointer);
        }
        // For client indices base is null, so the sum is just the client pointer.
        const auto *src = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(base) +
                                                       reinterpret_cast<uintptr_t>(ib->pointer));
        switch (ib->type) {
        case GL_UNSIGNED_INT: copy = rebase_GLuint(reinterpret_cast<const uint32_t *>(src), ib->count, lowest); break;
        case GL_UNSIGNED_SHORT: copy = rebase_GLushort(reinterpret_cast<const uint16_t *>(src), ib->count, lowest); break;
        case GL_UNSIGNED_BYTE: copy = rebase_GLubyte(src, ib->count, lowest); break;
        default: break;
        }
        if (mapped_here) ctx->driver.UnmapBuffer(ctx, b, VORN_MAP_INTERNAL);
        if (copy == nullptr) return;
        // The copy lives in client memory, hence the null buffer. It begins at the old
        // ib->pointer, so the starts in prims still select the right indices and the records are
        // passed on unchanged.
        new_ib = {ib->count, ib->type, vbo_null_buffer(ctx), copy};
    } else {
        new_prims = static_cast<vbo_draw_prim *>(malloc(sizeof(vbo_draw_prim) * (nr_prims ? nr_prims : 1)));
        if (new_prims == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "out of memory in %s", "vbo_rebase_prims");
            return;
        }
        for (uint32_t i = 0; i < nr_prims; ++i) {
            new_prims[i] = prims[i];
            new_prims[i].start -= lowest;
        }
    }
    gl_client_array_view views[VBO_ARRAY_ATTRIBS];
    const gl_client_array_view *list[VBO_ARRAY_ATTRIBS];
    for (uint32_t i = 0; i < VBO_ARRAY_ATTRIBS; ++i) {
        views[i] = *inputs[i];
        // Index 0 must now fetch the old vertex lowest: with lowest 100 and a stride of 16 the
        // pointer moves 1600 bytes. A stride of 0 leaves a constant attribute where it is.
        views[i].pointer = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(views[i].pointer) +
                                                             uint64_t{lowest} * static_cast<uint32_t>(views[i].byte_stride));
        list[i] = &views[i];
    }
    const gl_client_array_view *const *saved = ctx->array.draw_inputs;
    ctx->array.draw_inputs = list;
    ctx->driver_dirty_bits |= DIRTY_ARRAY;
    draw(ctx, new_prims != nullptr ? new_prims : prims, nr_prims, ib != nullptr ? &new_ib : nullptr, 1, 0,
         highest - lowest, nullptr, 0, nullptr);
    // The replaced list is a local array, so the old inputs have to be back before returning. The
    // array state is marked dirty again because the driver has just seen the temporary views.
    ctx->array.draw_inputs = saved;
    ctx->driver_dirty_bits |= DIRTY_ARRAY;
    free(copy);
    free(new_prims);
}

// Only complete primitives that are adjacent in the vertex order and agree in mode, base vertex
// and instancing can join. Strips, fans and loops are refused, since joining them would connect
// their ends.
bool vbo_prims_mergeable(const vbo_draw_prim &a, const vbo_draw_prim &b) {
    constexpr uint32_t both = VBO_PRIM_BEGIN | VBO_PRIM_END;
    if ((a.flags & both) != both || (b.flags & both) != both) return false;
    if (vbo_prim_mode(a) != vbo_prim_mode(b)) return false;
    if (a.start + a.count != b.start) return false;
    if (a.base_vertex != b.base_vertex || a.num_instances != b.num_instances || a.base_instance != b.base_instance)
        return false;
    switch (vbo_prim_mode(a)) {
    case GL_POINTS: return true;
    case GL_LINES: return a.count % 2 == 0 && b.count % 2 == 0;
    // A leftover vertex would shift the grouping after the join: 4 vertices followed by 3 would
    // form a triangle from the stray fourth vertex and two of the next record.
    case GL_TRIANGLES: return a.count % 3 == 0 && b.count % 3 == 0;
    case GL_QUADS: return a.count % 4 == 0 && b.count % 4 == 0;
    default: return false;
    }
}

// Keeps the begin flag of a and takes the end flag of b, so the joined record is closed exactly
// when b was.
void vbo_merge_prim(vbo_draw_prim &a, const vbo_draw_prim &b) {
    a.count += b.count;
    a.flags = (a.flags & ~VBO_PRIM_END) | (b.flags & VBO_PRIM_END);
}

// A strip or fan holding a single line or triangle draws the same as the independent kind, which
// vbo_prims_mergeable can join with its neighbours.
void vbo_simplify_prim(vbo_draw_prim &p) {
    const uint32_t mode = vbo_prim_mode(p);
    if (mode == GL_LINE_STRIP && p.count == 2) vbo_prim_set_mode(p, GL_LINES);
    else if ((mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN) && p.count == 3) vbo_prim_set_mode(p, GL_TRIANGLES);
}

// Counts the points, lines or triangles that n vertices decompose into, dropping incomplete ones.
// Modes not listed count as 0. The per-instance count is 64-bit, so the final product is not cut
// to 32 bits.
uint64_t vbo_count_feedback_prims(GLenum mode, uint32_t n, uint32_t instances) {
    uint64_t per;
    switch (mode) {
    case GL_POINTS: per = n; break;
    case GL_LINES: per = n / 2; break;
    case GL_LINE_LOOP: per = n >= 2 ? n : 0; break;
    case GL_LINE_STRIP: per = n >= 2 ? n - 1 : 0; break;
    case GL_TRIANGLES: per = n / 3; break;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON: per = n >= 3 ? n - 2 : 0; break;
    case GL_QUADS: per = (n / 4) * 2; break;
    // Each vertex pair after the first adds a quad, counted as two triangles, and an odd last
    // vertex is ignored: 7 vertices give 3 * 2 - 2 = 4.
    case GL_QUAD_STRIP: per = n >= 4 ? (n / 2) * 2 - 2 : 0; break;
    case GL_LINES_ADJACENCY: per = n / 4; break;
    case GL_LINE_STRIP_ADJACENCY: per = n >= 4 ? n - 3 : 0; break;
    case GL_TRIANGLES_ADJACENCY: per = n / 6; break;
    // Every second vertex is an adjacent one, so 6 vertices give one triangle and 8 give (8 - 4) /
    // 2 = 2.
    case GL_TRIANGLE_STRIP_ADJACENCY: per = n >= 6 ? (n - 4) / 2 : 0; break;
    default: per = 0; break;
    }
    return per * instances;
}
