// The attribute store protocol of immediate mode, inlined into every attribute entry.
//
// The common call (same size and type as the previous call of the attribute) costs one test
// of pending_flush, one compare, the stores of the values and, for a position, the copy of
// the current vertex into the store.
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
    for (uint32_t i = 0; i < N; ++i) dst[i] = w[i];
    e.attr_type[a] = T;
    if (a == VBO_ATTRIB_POS) {
        uint32_t *c = e.cursor;
        const uint32_t n = e.vertex_size;
        // The current vertex into the store in runs of four words, the last one ending at the
        // vertex's end (it may write again words the one before wrote): nothing past the vertex.
        if (n >= 4) {
            for (uint32_t i = 0; i + 4 < n; i += 4) memcpy(c + i, e.vertex + i, 16);
            memcpy(c + n - 4, e.vertex + n - 4, 16);
        } else {
            for (uint32_t i = 0; i < n; ++i) c[i] = e.vertex[i];
        }
        e.cursor = c + n;
        ctx->driver.pending_flush[0] |= VORN_FLUSH_STORED_VERTICES;
        if (++e.vert_count >= e.max_vert) [[unlikely]]
            vbo_exec_store_full(&e);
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
