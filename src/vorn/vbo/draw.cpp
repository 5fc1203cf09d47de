// The array draw entry points: ranged, instanced, base-vertex, multi, indirect and
// transform-feedback draws, the calls built from immediate mode, and their installer.
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "dispatch/dispatch_accessors.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/transform_feedback.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/draw.h"
#include "vorn/vbo/draw_validate.h"
#include "vorn/vbo/prim_utils.h"
#include "vorn/vbo/vbo_context.h"

namespace {

// Warnings of out-of-range glDrawRangeElements calls printed so far (all contexts).
std::atomic<int32_t> range_warnings{0};

// The one place where the array draws reach the driver hook; with no hook installed a draw is
// dropped silently. lo and hi bound the vertices used and count only when valid is nonzero. xfb
// and indirect are null unless the vertex count comes from a feedback object or the commands from
// a buffer.
void draw(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t n, const vbo_index_info *ib, uint8_t valid,
          uint32_t lo, uint32_t hi, gl_xfb_object *xfb, uint32_t stream, gl_buffer *indirect) {
    if (ctx->vbo_context->draw_prims != nullptr)
        ctx->vbo_context->draw_prims(ctx, prims, n, ib, valid, lo, hi, xfb, stream, indirect);
}

// Index descriptions carry the context's null buffer when no element buffer is bound, so that code
// after this can ask whether the buffer is a named one instead of first testing for a null
// pointer.
gl_buffer *element_buffer(gl_context_record *ctx) {
    gl_buffer *b = ctx->array.vao->element_buffer;
    return b != nullptr ? b : vbo_null_buffer(ctx);
}

// Draws consecutive vertices without indices. When the restart index falls inside the range, that
// vertex is left out and the range is trimmed or cut in two, so the driver hook gets plain ranges
// and needs no restart handling of its own.
void vbo_draw_array_range(gl_context_record *ctx, GLenum mode, GLint first, GLsizei count, GLsizei instances,
                          GLuint base_instance) {
    vbo_use_array_inputs(ctx);
    // Room for two, since one restart index can cut the range into at most two pieces. The zeroed
    // fields matter: base vertex and indirect offset are not set below.
    vbo_draw_prim prims[2] = {};
    vbo_draw_prim &p = prims[0];
    p.flags = (mode & VBO_PRIM_MODE_MASK) | VBO_PRIM_BEGIN | VBO_PRIM_END;
    p.start = static_cast<uint32_t>(first);
    p.count = static_cast<uint32_t>(count);
    p.num_instances = static_cast<uint32_t>(instances);
    p.base_instance = base_instance;
    uint32_t n = 1;
    const gl_array_state &s = ctx->array;
    const uint32_t f = static_cast<uint32_t>(first), c = static_cast<uint32_t>(count);
    const uint32_t last = f + c - 1;
    const uint32_t r = s.restart_index;
    // Fixed-index restart is defined by the index type, and an array draw has no index type, so
    // with that enable set the range is drawn whole.
    if (s.restart_enabled && !s.fixed_index_restart && r >= f && r <= last) {
        // The restart index is then the only vertex of the range, and nothing remains to draw.
        if (c < 2) return;
        if (r == f) {
            p.start = f + 1;
            p.count = c - 1;
        } else if (r == last) {
            p.count = c - 1;
        } else {
            // Restart in the middle: first 10, count 10 and restart index 14 give vertices 10 to
            // 13 (count 4) and 15 to 19 (start 15, count 5). The second entry is copied from the
            // first to inherit mode and instance fields, and both carry begin and end flags, so
            // they are separate primitives.
            p.count = r - f;
            prims[1] = p;
            prims[1].start = r + 1;
            prims[1].count = f + c - r - 1;
            n = 2;
        }
    }
    // The bounds are those of the full range; they still cover the pieces when the restart vertex
    // was cut off.
    draw(ctx, prims, n, nullptr, 1, f, last, nullptr, 0, nullptr);
}

// Shared by the glDrawElements family. With valid false, start and end carry no information and
// callers pass 0xFFFFFFFF for both. The primitive's start stays 0 because the position of the
// first index is already in the indices pointer.
void vbo_draw_indexed(gl_context_record *ctx, GLenum mode, bool valid, GLuint start, GLuint end, GLsizei count,
                      GLenum type, const void *indices, GLint base_vertex, GLsizei instances, GLuint base_instance) {
    vbo_use_array_inputs(ctx);
    const vbo_index_info ib = {static_cast<uint32_t>(count), type, element_buffer(ctx), indices};
    vbo_draw_prim p{};
    p.flags = (mode & VBO_PRIM_MODE_MASK) | VBO_PRIM_BEGIN | VBO_PRIM_END | VBO_PRIM_INDEXED;
    p.count = static_cast<uint32_t>(count);
    p.base_vertex = base_vertex;
    p.num_instances = static_cast<uint32_t>(instances);
    p.base_instance = base_instance;
    draw(ctx, &p, 1, &ib, valid ? 1 : 0, start, end, nullptr, 0, nullptr);
}

// Tries to hand all draws over together, as primitives over one shared span of the element buffer,
// and otherwise issues them one at a time. The caller has validated the arguments, so draw_count
// is not negative here.
void vbo_multi_draw_indexed(gl_context_record *ctx, GLenum mode, const GLsizei *counts, GLenum type,
                            const void *const *indices, GLsizei draw_count, const GLint *base_vertices) {
    const uint32_t s = vbo_index_size(type);
    if (draw_count == 0) return;
    // Allocated before the inputs are switched, so that running out of memory leaves the draw
    // inputs as they were.
    auto *prims = static_cast<vbo_draw_prim *>(calloc(static_cast<size_t>(draw_count), sizeof(vbo_draw_prim)));
    if (prims == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glMultiDrawElements");
        return;
    }
    vbo_use_array_inputs(ctx);
    // These become the lowest start and the highest end, in bytes, over all the index ranges; they
    // define the shared span.
    uint64_t lowest = UINT64_MAX, highest = 0;
    bool single = s != 0;
    for (GLsizei i = 0; i < draw_count; ++i) {
        const uint64_t p = reinterpret_cast<uintptr_t>(indices[i]);
        lowest = p < lowest ? p : lowest;
        const uint64_t end = p + uint64_t{s} * static_cast<uint32_t>(counts[i]);
        highest = end > highest ? end : highest;
        // An empty draw rules out the shared span; the one-at-a-time path below simply skips it.
        if (counts[i] == 0) single = false;
    }
    // Starts are expressed in whole indices from the lowest offset, so each distance has to be a
    // multiple of the index size. Offsets 0 and 6 with 4-byte indices fail this and are drawn
    // separately; one-byte indices always fit.
    for (GLsizei i = 0; i < draw_count && single && s != 1; ++i)
        if ((reinterpret_cast<uintptr_t>(indices[i]) - lowest) % s != 0) single = false;
    gl_buffer *eb = element_buffer(ctx);
    // Only offsets into one buffer can share a span. Client pointers may belong to unrelated
    // allocations, and the memory between them is not known to be readable.
    if (single && vorn_is_named_buffer(eb)) {
        // Example with GL_UNSIGNED_SHORT, offsets 100 and 200 and counts 3 and 6: the span is
        // bytes 100 to 212, so the index count is 56 and the primitives start at 0 and 50.
        const vbo_index_info ib = {static_cast<uint32_t>((highest - lowest) / s), type, eb,
                                   reinterpret_cast<const void *>(static_cast<uintptr_t>(lowest))};
        for (GLsizei i = 0; i < draw_count; ++i) {
            vbo_draw_prim &p = prims[i];
            // Begin goes on the first primitive and end on the last only, as the whole list is
            // passed in a single call.
            p.flags = (mode & VBO_PRIM_MODE_MASK) | VBO_PRIM_INDEXED | (i == 0 ? VBO_PRIM_BEGIN : 0) |
                      (i == draw_count - 1 ? VBO_PRIM_END : 0);
            p.start = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(indices[i]) - lowest) / s);
            p.count = static_cast<uint32_t>(counts[i]);
            p.num_instances = 1;
            p.base_vertex = base_vertices != nullptr ? base_vertices[i] : 0;
        }
        draw(ctx, prims, static_cast<uint32_t>(draw_count), &ib, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, 0, nullptr);
    } else {
        for (GLsizei i = 0; i < draw_count; ++i) {
            if (counts[i] == 0) continue;
            // Each draw gets its own index description here, with its own pointer, so the
            // primitive's start can stay 0.
            const vbo_index_info ib = {static_cast<uint32_t>(counts[i]), type, eb, indices[i]};
            vbo_draw_prim &p = prims[0];
            // The first array slot is reused for each draw; resetting it keeps values of the
            // previous round from leaking into the next.
            p = vbo_draw_prim{};
            p.flags = (mode & VBO_PRIM_MODE_MASK) | VBO_PRIM_BEGIN | VBO_PRIM_END | VBO_PRIM_INDEXED;
            p.count = static_cast<uint32_t>(counts[i]);
            p.num_instances = 1;
            p.base_vertex = base_vertices != nullptr ? base_vertices[i] : 0;
            draw(ctx, prims, 1, &ib, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, 0, nullptr);
        }
    }
    free(prims);
}

void vbo_draw_from_feedback(gl_context_record *ctx, GLenum mode, gl_xfb_object *xfb, GLuint stream, GLsizei instances) {
    // Validation has to come first: xfb is null when the application's name is unknown, and
    // nothing before this uses it.
    if (!_vorn_validate_draw_transform_feedback(ctx, mode, xfb, stream, instances)) return;
    // The count is the number of vertices the object's last capture wrote to the stream,
    // whatever the draw's own vertex arrays (which may be none): the driver counts them.
    if (ctx->driver.TransformFeedbackVertexCount != nullptr) {
        const GLsizei n = ctx->driver.TransformFeedbackVertexCount(ctx, xfb, stream);
        vbo_draw_array_range(ctx, mode, 0, n, instances, 0);
        return;
    }
    // Without the driver's counter the vertex count stays 0 in the primitive, and the object and
    // stream are passed along so that the driver can find the count itself.
    vbo_use_array_inputs(ctx);
    vbo_draw_prim p{};
    p.flags = (mode & VBO_PRIM_MODE_MASK) | VBO_PRIM_BEGIN | VBO_PRIM_END;
    p.num_instances = static_cast<uint32_t>(instances);
    draw(ctx, &p, 1, nullptr, 1, 0, 0, xfb, stream, nullptr);
}

// Name 0 is the context's default object, which is kept outside the table. An unknown name yields
// null, which vbo_draw_from_feedback hands to its validator.
gl_xfb_object *feedback_object(gl_context_record *ctx, GLuint name) {
    if (name == 0) return ctx->xfb.default_object;
    return static_cast<gl_xfb_object *>(_vorn_HashFind(ctx->xfb.xfb_table, name));
}

// Builds one primitive per command, each holding only the byte offset of its command; counts,
// instances and base values stay in the indirect buffer. oom names the GL entry point for the
// out-of-memory message.
void indirect(gl_context_record *ctx, GLenum mode, bool indexed, GLenum type, GLintptr offset, GLsizei draw_count,
              GLsizei stride, const char *oom) {
    if (draw_count == 0) return;
    // A single draw uses this local entry, so the plain indirect calls cannot run out of memory
    // here.
    vbo_draw_prim one{};
    vbo_draw_prim *prims = &one;
    if (draw_count > 1) {
        prims = static_cast<vbo_draw_prim *>(calloc(static_cast<size_t>(draw_count), sizeof(vbo_draw_prim)));
        if (prims == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", oom);
            return;
        }
    }
    vbo_use_array_inputs(ctx);
    for (GLsizei i = 0; i < draw_count; ++i) {
        vbo_draw_prim &p = prims[i];
        p.flags = (mode & VBO_PRIM_MODE_MASK) | VBO_PRIM_INDIRECT | (indexed ? VBO_PRIM_INDEXED : 0) |
                  (i == 0 ? VBO_PRIM_BEGIN : 0) | (i == draw_count - 1 ? VBO_PRIM_END : 0);
        // Widened to 64 bits before multiplying, so that a large draw count times stride does not
        // overflow. Offset 64 and stride 20 put the third command (i = 2) at byte 104.
        p.indirect_offset = static_cast<uint64_t>(static_cast<int64_t>(offset) + int64_t{stride} * i);
    }
    // The index count is 0 because it is not known on the CPU side; for the same reason the draw
    // below names the full range 0 to 0xFFFFFFFF as its vertex bounds.
    const vbo_index_info ib = {0, type, element_buffer(ctx), nullptr};
    draw(ctx, prims, static_cast<uint32_t>(draw_count), indexed ? &ib : nullptr, 1, 0, 0xFFFFFFFFu, nullptr, 0,
         ctx->array.draw_indirect_buffer);
    // Only a heap block is freed; prims may still point to the local entry.
    if (prims != &one) free(prims);
}

}  // namespace

// ---- entries ----

void GLAPIENTRY vbo_exec_DrawArrays(GLenum mode, GLint first, GLsizei count) {
    gl_context_record *ctx = vorn_current();
    // No vertex before the start of an array is read: a negative first is refused.
    if (first < 0) {
        vorn_flush_current(ctx);
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDrawArrays(first)");
        return;
    }
    // This validator is not given first, unlike the instanced one, which is why the sign of first
    // is tested separately above.
    if (_vorn_validate_draw_arrays(ctx, mode, count)) vbo_draw_array_range(ctx, mode, first, count, 1, 0);
}

void GLAPIENTRY vbo_exec_DrawArraysInstancedARB(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    gl_context_record *ctx = vorn_current();
    if (_vorn_validate_draw_arrays_instanced(ctx, mode, first, count, instances))
        vbo_draw_array_range(ctx, mode, first, count, instances, 0);
}

// The base instance offsets the fetch of per-instance attributes; the other array draws pass 0 for
// it.
void GLAPIENTRY vbo_exec_DrawArraysInstancedBaseInstance(GLenum mode, GLint first, GLsizei count, GLsizei instances,
                                                         GLuint base_instance) {
    gl_context_record *ctx = vorn_current();
    if (_vorn_validate_draw_arrays_instanced(ctx, mode, first, count, instances))
        vbo_draw_array_range(ctx, mode, first, count, instances, base_instance);
}

// The application gives no vertex range with this call, so the draw is marked as having unknown
// bounds.
void GLAPIENTRY vbo_exec_DrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_current(ctx);
    if (_vorn_validate_draw_elements(ctx, mode, count, type, indices, "glDrawElements"))
        vbo_draw_indexed(ctx, mode, false, 0xFFFFFFFFu, 0xFFFFFFFFu, count, type, indices, 0, 1, 0);
}

void GLAPIENTRY vbo_exec_DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void *indices,
                                                GLint base_vertex) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_current(ctx);
    if (_vorn_validate_draw_elements(ctx, mode, count, type, indices, "glDrawElements"))
        vbo_draw_indexed(ctx, mode, false, 0xFFFFFFFFu, 0xFFFFFFFFu, count, type, indices, base_vertex, 1, 0);
}

void GLAPIENTRY vbo_exec_DrawElementsInstancedARB(GLenum mode, GLsizei count, GLenum type, const void *indices,
                                                  GLsizei instances) {
    gl_context_record *ctx = vorn_current();
    if (_vorn_validate_draw_elements_instanced(ctx, mode, count, type, indices, instances))
        vbo_draw_indexed(ctx, mode, false, 0xFFFFFFFFu, 0xFFFFFFFFu, count, type, indices, 0, instances, 0);
}

void GLAPIENTRY vbo_exec_DrawElementsInstancedBaseVertex(GLenum mode, GLsizei count, GLenum type, const void *indices,
                                                         GLsizei instances, GLint base_vertex) {
    gl_context_record *ctx = vorn_current();
    if (_vorn_validate_draw_elements_instanced(ctx, mode, count, type, indices, instances))
        vbo_draw_indexed(ctx, mode, false, 0xFFFFFFFFu, 0xFFFFFFFFu, count, type, indices, base_vertex, instances, 0);
}

void GLAPIENTRY vbo_exec_DrawElementsInstancedBaseInstance(GLenum mode, GLsizei count, GLenum type,
                                                           const void *indices, GLsizei instances,
                                                           GLuint base_instance) {
    gl_context_record *ctx = vorn_current();
    if (_vorn_validate_draw_elements_instanced(ctx, mode, count, type, indices, instances))
        vbo_draw_indexed(ctx, mode, false, 0xFFFFFFFFu, 0xFFFFFFFFu, count, type, indices, 0, instances, base_instance);
}

// The general form of the instanced indexed draws; the other variants pass 0 for the base value
// they lack. All of them use the same validator, which takes neither base value.
void GLAPIENTRY vbo_exec_DrawElementsInstancedBaseVertexBaseInstance(GLenum mode, GLsizei count, GLenum type,
                                                                     const void *indices, GLsizei instances,
                                                                     GLint base_vertex, GLuint base_instance) {
    gl_context_record *ctx = vorn_current();
    if (_vorn_validate_draw_elements_instanced(ctx, mode, count, type, indices, instances))
        vbo_draw_indexed(ctx, mode, false, 0xFFFFFFFFu, 0xFFFFFFFFu, count, type, indices, base_vertex, instances,
                         base_instance);
}

// Start and end are only a hint about which vertices the indices use. A range that makes no sense
// turns the hint off through valid = false, and the draw itself still takes place.
void GLAPIENTRY vbo_exec_DrawRangeElementsBaseVertex(GLenum mode, GLuint start, GLuint end, GLsizei count,
                                                     GLenum type, const void *indices, GLint base_vertex) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_validate_draw_range_elements(ctx, mode, start, end, count, type, indices)) return;
    constexpr uint32_t kLimit = 2000000000u;
    bool valid = true;
    // Tests the range as the application gave it, after adding the base vertex with unsigned
    // wraparound. A sum below zero shows up as a negative signed value for end and as a value
    // beyond the limit for start: start 5 with base vertex -10 wraps to 4294967291.
    if (static_cast<int32_t>(end + static_cast<uint32_t>(base_vertex)) < 0 ||
        start + static_cast<uint32_t>(base_vertex) >= kLimit) {
        valid = false;
        // The counter is shared by all contexts and threads, so about ten messages are printed per
        // process rather than per context. Relaxed order is enough, since no other data depends on
        // the count.
        if (range_warnings.fetch_add(1, std::memory_order_relaxed) < 10)
            _vorn_print_warning(ctx,
                                "glDrawRangeElements(start %u, end %u, basevertex %d, count %d, type 0x%x, "
                                "indices=%p):\n\trange is outside VBO bounds (max=%u); ignoring.\n\tThis should be "
                                "fixed in the application.",
                                start, end, base_vertex, count, type, indices, kLimit - 1);
    }
    // Indices of these types cannot exceed 255 or 65535, so a wider range is narrowed without
    // harm: end 1000 with GL_UNSIGNED_BYTE becomes 255.
    if (type == GL_UNSIGNED_BYTE) {
        start = start < 255 ? start : 255;
        end = end < 255 ? end : 255;
    } else if (type == GL_UNSIGNED_SHORT) {
        start = start < 65535 ? start : 65535;
        end = end < 65535 ? end : 65535;
    }
    // Tested again because narrowing can move the sum below zero, this time without a warning.
    // Start 70000 with GL_UNSIGNED_SHORT and base vertex -66000 passes at first (4000), but is
    // narrowed to 65535 and then gives -465.
    if (static_cast<int32_t>(start + static_cast<uint32_t>(base_vertex)) < 0 ||
        end + static_cast<uint32_t>(base_vertex) >= kLimit)
        valid = false;
    vbo_draw_indexed(ctx, mode, valid, start, end, count, type, indices, base_vertex, 1, 0);
}

void GLAPIENTRY vbo_exec_DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                           const void *indices) {
    vbo_exec_DrawRangeElementsBaseVertex(mode, start, end, count, type, indices, 0);
}

void GLAPIENTRY vbo_exec_MultiDrawElementsEXT(GLenum mode, const GLsizei *counts, GLenum type,
                                              const void *const *indices, GLsizei draw_count) {
    gl_context_record *ctx = vorn_current();
    // The null base-vertex array makes every draw use base vertex 0.
    if (_vorn_validate_multi_draw_elements(ctx, mode, counts, type, indices, draw_count))
        vbo_multi_draw_indexed(ctx, mode, counts, type, indices, draw_count, nullptr);
}

void GLAPIENTRY vbo_exec_MultiDrawElementsBaseVertex(GLenum mode, const GLsizei *counts, GLenum type,
                                                     const void *const *indices, GLsizei draw_count,
                                                     const GLint *base_vertices) {
    gl_context_record *ctx = vorn_current();
    if (_vorn_validate_multi_draw_elements(ctx, mode, counts, type, indices, draw_count))
        vbo_multi_draw_indexed(ctx, mode, counts, type, indices, draw_count, base_vertices);
}

// Equivalent to the stream, instanced form with stream 0 and one instance; the four feedback entry
// points differ only in these two values.
void GLAPIENTRY vbo_exec_DrawTransformFeedback(GLenum mode, GLuint name) {
    gl_context_record *ctx = vorn_current();
    vbo_draw_from_feedback(ctx, mode, feedback_object(ctx, name), 0, 1);
}
void GLAPIENTRY vbo_exec_DrawTransformFeedbackStream(GLenum mode, GLuint name, GLuint stream) {
    gl_context_record *ctx = vorn_current();
    vbo_draw_from_feedback(ctx, mode, feedback_object(ctx, name), stream, 1);
}
void GLAPIENTRY vbo_exec_DrawTransformFeedbackInstanced(GLenum mode, GLuint name, GLsizei instances) {
    gl_context_record *ctx = vorn_current();
    vbo_draw_from_feedback(ctx, mode, feedback_object(ctx, name), 0, instances);
}
void GLAPIENTRY vbo_exec_DrawTransformFeedbackStreamInstanced(GLenum mode, GLuint name, GLuint stream,
                                                              GLsizei instances) {
    gl_context_record *ctx = vorn_current();
    vbo_draw_from_feedback(ctx, mode, feedback_object(ctx, name), stream, instances);
}

void GLAPIENTRY vbo_exec_DrawArraysIndirect(GLenum mode, const void *offset) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_current(ctx);
    // The pointer argument carries a byte offset into the bound indirect buffer, so it is
    // converted to an integer and not dereferenced.
    const GLintptr off = static_cast<GLintptr>(reinterpret_cast<uintptr_t>(offset));
    // 16 bytes is one array command of four 32-bit words. It is passed to the validator as the
    // size to check and on to the draw as the stride, which has no effect with a single command.
    if (_vorn_validate_draw_indirect(ctx, mode, off, 16, "glDrawArraysIndirect"))
        indirect(ctx, mode, false, 0, off, 1, 16, "glDrawArraysIndirect");
}

void GLAPIENTRY vbo_exec_DrawElementsIndirect(GLenum mode, GLenum type, const void *offset) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_current(ctx);
    const GLintptr off = static_cast<GLintptr>(reinterpret_cast<uintptr_t>(offset));
    // An indexed command has five 32-bit words, hence 20 bytes.
    if (_vorn_validate_draw_elements_indirect(ctx, mode, type, off, 20, "glDrawElementsIndirect"))
        indirect(ctx, mode, true, type, off, 1, 20, "glDrawElementsIndirect");
}

void GLAPIENTRY vbo_exec_MultiDrawArraysIndirect(GLenum mode, const void *offset, GLsizei draw_count, GLsizei stride) {
    gl_context_record *ctx = vorn_current();
    // A stride of 0 means tightly packed commands. It is replaced before validation, so that both
    // the validator and the offset computation see the real distance.
    if (stride == 0) stride = 16;
    const GLintptr off = static_cast<GLintptr>(reinterpret_cast<uintptr_t>(offset));
    if (_vorn_validate_multi_draw_arrays_indirect(ctx, mode, off, draw_count, stride))
        indirect(ctx, mode, false, 0, off, draw_count, stride, "glMultiDrawArraysIndirect");
}

void GLAPIENTRY vbo_exec_MultiDrawElementsIndirect(GLenum mode, GLenum type, const void *offset, GLsizei draw_count,
                                                   GLsizei stride) {
    gl_context_record *ctx = vorn_current();
    // As for the array form, 0 stands for packed commands, here of 20 bytes.
    if (stride == 0) stride = 20;
    const GLintptr off = static_cast<GLintptr>(reinterpret_cast<uintptr_t>(offset));
    if (_vorn_validate_multi_draw_elements_indirect(ctx, mode, type, off, draw_count, stride))
        indirect(ctx, mode, true, type, off, draw_count, stride, "glMultiDrawElementsIndirect");
}

// ---- calls built from immediate-mode calls ----

void GLAPIENTRY vbo_exec_Rectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return;
    // The rectangle is sent as ordinary immediate-mode calls through the current table. The table
    // is fetched anew for each call, because a call such as Begin may install another one, and the
    // next call has to go through that.
    dispatch_get_Begin(dispatch_current_table())(GL_QUADS);
    dispatch_get_Vertex2f(dispatch_current_table())(x1, y1);
    dispatch_get_Vertex2f(dispatch_current_table())(x2, y1);
    dispatch_get_Vertex2f(dispatch_current_table())(x2, y2);
    dispatch_get_Vertex2f(dispatch_current_table())(x1, y2);
    dispatch_get_End(dispatch_current_table())();
}

// Walks the one-dimensional grid from i1 to i2 and issues an evaluator coordinate at each step.
// The mode is checked before the enables, so a wrong mode is reported even when no vertex map is
// enabled.
void GLAPIENTRY vbo_exec_EvalMesh1(GLenum mode, GLint i1, GLint i2) {
    gl_context_record *ctx = vorn_current();
    GLenum prim;
    switch (mode) {
    case GL_POINT: prim = GL_POINTS; break;
    case GL_LINE: prim = GL_LINE_STRIP; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glEvalMesh1(mode)"); return;
    }
    // Map order of the enables: ..., vertex 3 at 7, vertex 4 at 8.
    if (!ctx->eval.map1_enabled[7] && !ctx->eval.map1_enabled[8]) return;
    const float du = ctx->eval.grid1_du;
    // Grid point i lies at u1 + i * du: with u1 = 0, du = 0.25 and i1 = 2 the walk starts at 0.5.
    // Later points are reached by adding du, not by multiplying again.
    float u = static_cast<float>(i1) * du + ctx->eval.grid1_u1;
    dispatch_get_Begin(dispatch_current_table())(prim);
    for (GLint i = i1; i <= i2; ++i, u += du) dispatch_get_EvalCoord1f(dispatch_current_table())(u);
    dispatch_get_End(dispatch_current_table())();
}

// Two-dimensional counterpart of vbo_exec_EvalMesh1: points, a wire grid or filled strips over the
// grid cells. The starting corner is computed once, and each pass restarts from it.
void GLAPIENTRY vbo_exec_EvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
    gl_context_record *ctx = vorn_current();
    if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glEvalMesh2(mode)");
        return;
    }
    // Indices 7 and 8 are the vertex maps in the enables' order; without one of them the
    // evaluation would produce no vertices, so nothing is issued.
    if (!ctx->eval.map2_enabled[7] && !ctx->eval.map2_enabled[8]) return;
    const gl_eval_state &e = ctx->eval;
    const float du = e.grid2_du, dv = e.grid2_dv;
    const float u1 = e.grid2_u1 + static_cast<float>(i1) * du, v1 = e.grid2_v1 + static_cast<float>(j1) * dv;
    auto begin = [](GLenum p) { dispatch_get_Begin(dispatch_current_table())(p); };
    auto end = [] { dispatch_get_End(dispatch_current_table())(); };
    auto coord = [](float u, float v) { dispatch_get_EvalCoord2f(dispatch_current_table())(u, v); };
    switch (mode) {
    case GL_POINT: {
        begin(GL_POINTS);
        float v = v1;
        for (GLint j = j1; j <= j2; ++j, v += dv) {
            float u = u1;
            for (GLint i = i1; i <= i2; ++i, u += du) coord(u, v);
        }
        end();
        break;
    }
    case GL_LINE: {
        // Draws the grid lines in both directions, first one strip per row with v constant, then
        // one per column with u constant. For i 0 to 4 and j 0 to 3 that is 4 strips of 5 points
        // and 5 strips of 4 points.
        float v = v1;
        for (GLint j = j1; j <= j2; ++j, v += dv) {
            begin(GL_LINE_STRIP);
            float u = u1;
            for (GLint i = i1; i <= i2; ++i, u += du) coord(u, v);
            end();
        }
        float u = u1;
        for (GLint i = i1; i <= i2; ++i, u += du) {
            begin(GL_LINE_STRIP);
            float vv = v1;
            for (GLint j = j1; j <= j2; ++j, vv += dv) coord(u, vv);
            end();
        }
        break;
    }
    default: {
        float v = v1;
        // One strip per row of cells, hence j < j2: each strip joins row j to the next by
        // alternating between v and v + dv. For i 0 to 4 and j 0 to 3 this gives 3 strips of 10
        // vertices.
        for (GLint j = j1; j < j2; ++j, v += dv) {
            begin(GL_TRIANGLE_STRIP);
            float u = u1;
            for (GLint i = i1; i <= i2; ++i, u += du) {
                coord(u, v);
                coord(u, v + dv);
            }
            end();
        }
        break;
    }
    }
}

// ---- installer ----

void vbo_install_draw_entry_points(gl_context_record *ctx, dispatch_table *t) {
    // Fills the table according to API and version, where the version is major times ten plus
    // minor, so 30 means 3.0. Entries that do not apply to the context are not written and keep
    // what the table already holds.
    const uint32_t api = ctx->api, v = ctx->version;
    const bool compat = api == API_OPENGL_COMPAT, core = api == API_OPENGL_CORE, es2 = api == API_OPENGLES2;
    const bool desktop = compat || core;
    dispatch_set_DrawArrays(t, vbo_exec_DrawArrays);
    dispatch_set_DrawElements(t, vbo_exec_DrawElements);
    dispatch_set_MultiDrawElementsEXT(t, vbo_exec_MultiDrawElementsEXT);
    // Desktop contexts get these whatever their version; of the ES contexts only ES 3.0 and later
    // do.
    if (desktop || (es2 && v >= 30)) {
        dispatch_set_DrawRangeElements(t, vbo_exec_DrawRangeElements);
        dispatch_set_DrawArraysInstancedARB(t, vbo_exec_DrawArraysInstancedARB);
        dispatch_set_DrawElementsInstancedARB(t, vbo_exec_DrawElementsInstancedARB);
    }
    // Rectangles and evaluator meshes are built on immediate mode, which exists only in the
    // compatibility profile among these APIs' desktop variants.
    if (compat) {
        dispatch_set_Rectf(t, vbo_exec_Rectf);
        dispatch_set_EvalMesh1(t, vbo_exec_EvalMesh1);
        dispatch_set_EvalMesh2(t, vbo_exec_EvalMesh2);
    }
    if (desktop) {
        dispatch_set_DrawElementsBaseVertex(t, vbo_exec_DrawElementsBaseVertex);
        dispatch_set_DrawRangeElementsBaseVertex(t, vbo_exec_DrawRangeElementsBaseVertex);
        dispatch_set_MultiDrawElementsBaseVertex(t, vbo_exec_MultiDrawElementsBaseVertex);
        dispatch_set_DrawArraysInstancedBaseInstance(t, vbo_exec_DrawArraysInstancedBaseInstance);
        dispatch_set_DrawElementsInstancedBaseInstance(t, vbo_exec_DrawElementsInstancedBaseInstance);
        dispatch_set_DrawElementsInstancedBaseVertex(t, vbo_exec_DrawElementsInstancedBaseVertex);
        dispatch_set_DrawElementsInstancedBaseVertexBaseInstance(t, vbo_exec_DrawElementsInstancedBaseVertexBaseInstance);
        dispatch_set_DrawTransformFeedback(t, vbo_exec_DrawTransformFeedback);
        dispatch_set_DrawTransformFeedbackStream(t, vbo_exec_DrawTransformFeedbackStream);
        dispatch_set_DrawTransformFeedbackInstanced(t, vbo_exec_DrawTransformFeedbackInstanced);
        dispatch_set_DrawTransformFeedbackStreamInstanced(t, vbo_exec_DrawTransformFeedbackStreamInstanced);
    }
    // The single indirect draws exist in core contexts and from ES 3.1 on, while the multi-draw
    // forms below are limited to core.
    if (core || (es2 && v >= 31)) {
        dispatch_set_DrawArraysIndirect(t, vbo_exec_DrawArraysIndirect);
        dispatch_set_DrawElementsIndirect(t, vbo_exec_DrawElementsIndirect);
    }
    if (core) {
        dispatch_set_MultiDrawArraysIndirect(t, vbo_exec_MultiDrawArraysIndirect);
        dispatch_set_MultiDrawElementsIndirect(t, vbo_exec_MultiDrawElementsIndirect);
    }
}
