// The attribute store protocol of immediate mode, inlined into every attribute entry.
//
// The common call (same size and type as the previous call of the attribute) costs one test
// of pending_flush, one compare and the stores of the values into the current vertex and the
// store's next vertex; a position copies the current vertex into the store only when some
// attribute was not given since the last vertex.
#pragma once
#include <string.h>

#include <bit>

#include "vorn/main/context.h"
#include "vorn/vbo/vbo_context.h"

template <uint32_t N, GLenum T>
[[gnu::always_inline]] inline void vbo_attr(gl_context_record *ctx, uint32_t a, const uint32_t (&w)[N]) {
    vbo_immediate_state &e = ctx->vbo_context->exec;
    if (!(ctx->driver.pending_flush[0] & VORN_FLUSH_UPDATE_CURRENT)) [[unlikely]] {
        ctx->driver.BeginVertices(ctx);
        if (e.map == nullptr) return;  // the store could not be mapped: the call does nothing
    }
    if (e.active_size[a] != N || e.attr_type[a] != T) [[unlikely]]
        vbo_exec_prepare_attribute(ctx, a, N, T);
    uint32_t *dst = e.attr_ptr[a];
    uint32_t *const slot = e.cursor + (dst - e.vertex);
    if (a == VBO_ATTRIB_POS) {
        uint32_t *c = e.cursor;
        const uint32_t n = e.vertex_size;
        if (e.slot_written != e.layout_bits) [[unlikely]] {
            // Some current values are not yet in the next vertex: the whole current vertex
            // into the store in runs of four words, the last words one at a time (nothing
            // past the vertex). The other attributes were just stored, each at once from the
            // vertex's start or a run's: a run read across the end of one of those stores,
            // or across the position's words stored one at a time, would wait for the stores
            // to reach the cache instead of taking the words from the store buffer.
            uint32_t i = 0;
            for (; i + 4 <= n; i += 4) memcpy(c + i, e.vertex + i, 16);
            for (; i < n; ++i) {
                uint32_t word = e.vertex[i];
                asm("" : "+r"(word));  // kept a word: the compiler would widen the copy again
                c[i] = word;
            }
        }
        memcpy(dst, w, N * 4);
        memcpy(slot, w, N * 4);
        e.cursor = c + n;
        e.slot_written = 0;
        ctx->driver.pending_flush[0] |= VORN_FLUSH_STORED_VERTICES;
        if (++e.vert_count >= e.max_vert) [[unlikely]]
            vbo_exec_store_full(&e);
    } else {
        // The value into the current vertex and into the next vertex of the store, so that
        // a vertex whose every attribute was given since the last one needs no copy.
        memcpy(dst, w, N * 4);
        memcpy(slot, w, N * 4);
        e.slot_written |= VBO_ATTRIB_BIT(a);
    }
}

[[gnu::always_inline]] inline uint32_t vbo_word(float f) { return std::bit_cast<uint32_t>(f); }
[[gnu::always_inline]] inline uint32_t vbo_word(int32_t i) { return static_cast<uint32_t>(i); }
[[gnu::always_inline]] inline uint32_t vbo_word(uint32_t u) { return u; }

// N float components (values or an array) into attribute a of the current context.
template <typename... V>
[[gnu::always_inline]] inline void vbo_attr_f(uint32_t a, V... v) {
    const uint32_t w[sizeof...(V)] = {vbo_word(static_cast<float>(v))...};
    vbo_attr<sizeof...(V), GL_FLOAT>(vorn_current(), a, w);
}
template <uint32_t N>
[[gnu::always_inline]] inline void vbo_attr_fv(uint32_t a, const GLfloat *v) {
    uint32_t w[N];
    for (uint32_t i = 0; i < N; ++i) w[i] = vbo_word(v[i]);
    vbo_attr<N, GL_FLOAT>(vorn_current(), a, w);
}
