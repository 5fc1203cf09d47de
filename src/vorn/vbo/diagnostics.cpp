// Debugging aids of the array draws: dumps of the inputs and of a vertex-array object, and a
// check of float array data for values that cannot be meant. Nothing in the draw paths calls
// them; a developer does, from a debugger or a temporary line.
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/vbo/diagnostics.h"
#include "vorn/vbo/prim_utils.h"

namespace {

// Maps a named buffer whole for reading when nothing holds it mapped; true when this call did.
bool map_for_reading(gl_context_record *ctx, gl_buffer *b) {
    // False covers three cases: no named buffer, a mapping already in place, and a failed map.
    // Callers therefore look at the mapping pointer to see whether data is readable, and use the
    // result only to decide whether they must unmap.
    if (!vorn_is_named_buffer(b) || b->mappings[VORN_MAP_INTERNAL].pointer != nullptr) return false;
    return ctx->driver.MapBufferRange(ctx, 0, static_cast<GLsizeiptr>(b->size), GL_MAP_READ_BIT, b,
                                      VORN_MAP_INTERNAL) != nullptr;
}

}  // namespace

void vbo_dump_draw_arrays(gl_context_record *ctx, GLenum mode, GLint first, GLsizei count) {
    printf("vbo_exec_DrawArrays(mode 0x%x, start %d, count %d):\n", mode, first, count);
    // Shows the views the draw function was last given, while the enabled flag printed with each
    // comes from the current array object, so the two can be compared.
    const gl_client_array_view *const *in = ctx->array.draw_inputs;
    if (in == nullptr) return;
    for (uint32_t i = 0; i < 32; ++i) {
        const gl_client_array_view *v = in[i];
        gl_buffer *b = v->buffer;
        printf("attr %2d: size %d stride %d  enabled %d  ptr %p  Bufobj %u\n", static_cast<int>(i), v->size, v->stride,
               ctx->array.vao->views[i].enabled, static_cast<const void *>(v->pointer), b != nullptr ? b->name : 0u);
        if (!vorn_is_named_buffer(b)) continue;
        const bool mapped = map_for_reading(ctx, b);
        const auto *data = static_cast<const uint8_t *>(b->mappings[VORN_MAP_INTERNAL].pointer);
        if (data != nullptr) {
            // For a view in a named buffer the pointer field holds a byte offset into that buffer,
            // not an address.
            const uintptr_t offset = reinterpret_cast<uintptr_t>(v->pointer);
            printf("  Data at offset %d:\n", static_cast<int>(offset));
            // The number of 4-byte words the vertices span, capped at 32: count 3 with stride 12
            // gives 9, count 100 with stride 16 gives 400 and prints 32. The loop also stops at
            // the end of the buffer.
            int64_t n = int64_t{count} * v->stride / 4;
            n = n < 32 ? n : 32;
            for (int64_t k = 0; k < n && static_cast<int64_t>(offset) + (k + 1) * 4 <= b->size; ++k) {
                uint32_t w;
                float f;
                // Copied bytewise because the offset need not be a multiple of four; the same bits
                // are then shown both as hex and as a float.
                memcpy(&w, data + offset + k * 4, 4);
                memcpy(&f, &w, 4);
                printf("    float[%d] = 0x%08x %f\n", static_cast<int>(k), w, static_cast<double>(f));
            }
        }
        if (mapped) ctx->driver.UnmapBuffer(ctx, b, VORN_MAP_INTERNAL);
    }
}

void vbo_check_array_values(gl_context_record *ctx, gl_client_array_view *view, uint32_t array, uint32_t element) {
    if (!view->enabled || view->type != GL_FLOAT) return;
    gl_buffer *b = view->buffer;
    const bool mapped = map_for_reading(ctx, b);
    uint8_t *base = const_cast<uint8_t *>(view->pointer);
    if (vorn_is_named_buffer(b)) {
        auto *map = static_cast<uint8_t *>(b->mappings[VORN_MAP_INTERNAL].pointer);
        // Computed in 64 bits so that a large index cannot wrap. With offset 16, byte stride 12,
        // element 10 and size 3, at is 136 and the element needs a buffer of at least 148 bytes;
        // otherwise base becomes null and the check is skipped.
        const uint64_t at = reinterpret_cast<uintptr_t>(view->pointer) + uint64_t{element} * static_cast<uint32_t>(view->byte_stride);
        // Only values inside the buffer are looked at.
        if (map == nullptr || at + uint64_t(view->size) * 4 > static_cast<uint64_t>(b->size)) base = nullptr;
        else base = map + reinterpret_cast<uintptr_t>(view->pointer);
    }
    if (base != nullptr) {
        auto *f = reinterpret_cast<float *>(base + uint64_t{element} * static_cast<uint32_t>(view->byte_stride));
        for (int32_t k = 0; k < view->size; ++k) {
            // The accepted range is not symmetric: 5e10 passes, while -5e10 is reported.
            if (isfinite(f[k]) && f[k] < 1e20f && f[k] > -1e10f) continue;
            printf("Bad array data:\n");
            printf("  Element[%u].%u = %f\n", element, static_cast<unsigned>(k), static_cast<double>(f[k]));
            printf("  Array %u at %p\n", array, static_cast<void *>(view));
            printf("  Type 0x%x, Size %d, Stride %d\n", view->type, view->size, view->stride);
            printf("  Address/offset %p in Buffer Object %u\n", static_cast<const void *>(view->pointer),
                   b != nullptr ? b->name : 0u);
            f[k] = 1.0f;
        }
    }
    if (mapped) ctx->driver.UnmapBuffer(ctx, b, VORN_MAP_INTERNAL);
}

void vbo_check_indexed_arrays(gl_context_record *ctx, GLsizei count, GLenum type, const void *indices) {
    gl_array_object *vao = ctx->array.vao;
    gl_buffer *eb = vao->element_buffer;
    // While the element buffer stays mapped here, an array that lives in the same buffer finds
    // that mapping in vbo_check_array_values, reads through it and does not unmap it, so base
    // stays usable for the whole loop.
    const bool mapped = map_for_reading(ctx, eb);
    const uint8_t *base = static_cast<const uint8_t *>(indices);
    int64_t limit = INT64_MAX;
    if (vorn_is_named_buffer(eb)) {
        const auto *map = static_cast<const uint8_t *>(eb->mappings[VORN_MAP_INTERNAL].pointer);
        base = map == nullptr ? nullptr : map + reinterpret_cast<uintptr_t>(indices);
        // The bytes left after the starting offset: a 100-byte buffer with offset 40 leaves 60,
        // enough for 30 GL_UNSIGNED_SHORT indices. Indices in client memory have no known end and
        // keep the INT64_MAX limit.
        limit = eb->size - static_cast<int64_t>(reinterpret_cast<uintptr_t>(indices));
    }
    const uint32_t size = vbo_index_size(type);
    // A buffer that could not be mapped gives a null base, and a type without an index size gives
    // 0; either one ends the loop before the first read.
    for (GLsizei i = 0; base != nullptr && size != 0 && i < count && (i + 1) * int64_t{size} <= limit; ++i) {
        uint32_t index = 0;
        memcpy(&index, base + static_cast<size_t>(i) * size, size);  // little-endian widening
        for (uint32_t a = 0; a < VBO_ARRAY_ATTRIBS; ++a) vbo_check_array_values(ctx, &vao->views[a], a, index);
    }
    if (mapped) ctx->driver.UnmapBuffer(ctx, eb, VORN_MAP_INTERNAL);
}

void _vorn_print_array_object(const gl_context_record *ctx, const gl_array_object *vao) {
    (void)ctx;
    printf("Array Object %u\n", vao->name);
    // Prints one line per enabled array and nothing for a disabled one. A negative unit marks an
    // array that has no unit number, so the name is printed without brackets.
    auto line = [&](const char *what, int32_t unit, uint32_t a) {
        const gl_client_array_view &v = vao->views[a];
        if (!v.enabled) return;
        if (unit < 0) fprintf(stderr, "  %s: ", what);
        else fprintf(stderr, "  %s[%d]: ", what, unit);
        fprintf(stderr, "Ptr=%p, Type=%s, Size=%d, ElemSize=%u, Stride=%d, Buffer=%u(Size %" PRId64 ")\n",
                static_cast<const void *>(v.pointer), _vorn_lookup_enum_name(v.type), v.size, v.element_size,
                v.stride, v.buffer != nullptr ? v.buffer->name : 0u, v.buffer != nullptr ? v.buffer->size : 0);
    };
    line("Vertex", -1, VBO_ATTRIB_POS);
    line("Normal", -1, VBO_ATTRIB_NORMAL);
    line("Color", -1, VBO_ATTRIB_COLOR0);
    for (int32_t u = 0; u < 8; ++u) line("TexCoord", u, VBO_ATTRIB_TEX0 + static_cast<uint32_t>(u));
    for (int32_t g = 0; g < 16; ++g) line("Attrib", g, VBO_ATTRIB_GENERIC0 + static_cast<uint32_t>(g));
}
