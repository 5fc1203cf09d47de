// The attribute store protocol of immediate mode, inlined into every attribute entry.
//
// The common call (same size and type as the previous call of the attribute) costs one test
// of pending_flush, one compare and the stores of the values into the current vertex and the
// store's next vertex; a position copies the current vertex into the store only when some
// attribute was not given since the last vertex.
#pragma once
#include <string.h>

#include <array>
#include <bit>

#include "vorn/main/context.h"
#include "vorn/vbo/vbo_context.h"

// The words of attribute a into the current vertex and into the store's next vertex, so that a
// vertex whose every attribute was given since the last one needs no copy; a position ends the
// vertex. The caller has prepared the attribute and, for a position, completed the next vertex.
template <uint32_t N>
[[gnu::always_inline]] inline void vbo_attr_store(gl_context_record *ctx, vbo_immediate_state &e, uint32_t a,
                                                  const uint32_t *w) {
    uint32_t *dst = e.attr_ptr[a];
    uint32_t *const slot = e.cursor + (dst - e.vertex);
    memcpy(dst, w, N * 4);
    memcpy(slot, w, N * 4);
    if (a == VBO_ATTRIB_POS) {
        e.cursor += e.vertex_size;
        e.slot_written = 0;
        ctx->driver.pending_flush[0] |= VORN_FLUSH_STORED_VERTICES;
        if (++e.vert_count >= e.max_vert) [[unlikely]]
            vbo_exec_store_full(&e);
    } else {
        e.slot_written |= VBO_ATTRIB_BIT(a);
    }
}

template <uint32_t N, GLenum T>
[[gnu::always_inline]] inline void vbo_attr(gl_context_record *ctx, uint32_t a, const uint32_t (&w)[N]) {
    vbo_immediate_state &e = ctx->vbo_context->exec;
    if (!(ctx->driver.pending_flush[0] & VORN_FLUSH_UPDATE_CURRENT)) [[unlikely]] {
        ctx->driver.BeginVertices(ctx);
        if (e.map == nullptr) return;  // the store could not be mapped: the call does nothing
    }
    if (e.active_size[a] != N || e.attr_type[a] != T) [[unlikely]]
        vbo_exec_prepare_attribute(ctx, a, N, T);
    if (a == VBO_ATTRIB_POS && e.slot_written != e.layout_bits) [[unlikely]] {
        // Some current values are not yet in the next vertex: the whole current vertex into
        // the store in runs of four words, the last words one at a time (nothing past the
        // vertex). The other attributes were just stored, each at once from the vertex's start
        // or a run's: a run read across the end of one of those stores, or across the
        // position's words stored one at a time, would wait for the stores to reach the cache
        // instead of taking the words from the store buffer.
        uint32_t *c = e.cursor;
        const uint32_t n = e.vertex_size;
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) memcpy(c + i, e.vertex + i, 16);
        for (; i < n; ++i) {
            uint32_t word = e.vertex[i];
            asm("" : "+r"(word));  // kept a word: the compiler would widen the copy again
            c[i] = word;
        }
    }
    vbo_attr_store<N>(ctx, e, a, w);
}

[[gnu::always_inline]] inline uint32_t vbo_word(float f) { return std::bit_cast<uint32_t>(f); }
[[gnu::always_inline]] inline uint32_t vbo_word(int32_t i) { return static_cast<uint32_t>(i); }
[[gnu::always_inline]] inline uint32_t vbo_word(uint32_t u) { return u; }

// The words of a call's components, made where they are stored.
template <uint32_t N>
using vbo_words = std::array<uint32_t, N>;

// Words 0-1 and 2-3 of up to four components, for the call into vbo_attr_general.
template <size_t N>
[[gnu::always_inline]] inline uint64_t vbo_words_pair(const std::array<uint32_t, N> &w, uint32_t first) {
    const uint64_t lo = first < N ? w[first] : 0, hi = first + 1 < N ? w[first + 1] : 0;
    return lo | hi << 32;
}

// vbo_attr of the current context with the words in two registers: where the common call of
// vbo_attr_current leaves for everything else, as a tail call.
template <uint32_t N, GLenum T>
[[gnu::noinline]] void vbo_attr_general(uint32_t a, uint64_t w01, uint64_t w23) {
    const uint32_t all[4] = {static_cast<uint32_t>(w01), static_cast<uint32_t>(w01 >> 32), static_cast<uint32_t>(w23),
                             static_cast<uint32_t>(w23 >> 32)};
    uint32_t w[N];
    memcpy(w, all, N * 4);
    vbo_attr<N, T>(vorn_current(), a, w);
}

// vbo_attr of the current context for up to four components, the words made by make() (a
// vbo_words<N>) after the tests, so that the common call holds nothing across them. That call
// (the fast context pointer serves the thread, nothing to map, same size and type as before,
// for a position the next vertex complete but for it) makes no call and keeps no frame: the
// stores vbo_attr makes then, and nothing else; any other call goes to vbo_attr_general.
template <uint32_t N, GLenum T, typename Make>
[[gnu::always_inline]] inline void vbo_attr_current(uint32_t a, Make make) {
    static_assert(N >= 1 && N <= 4);
    gl_context_record *ctx = dispatch_current_context_if_fast();
    if (ctx == nullptr) [[unlikely]] {
        const vbo_words<N> w = make();
        return vbo_attr_general<N, T>(a, vbo_words_pair(w, 0), vbo_words_pair(w, 2));
    }
    vbo_immediate_state &e = ctx->vbo_context->exec;
    if (!(ctx->driver.pending_flush[0] & VORN_FLUSH_UPDATE_CURRENT) || e.active_size[a] != N || e.attr_type[a] != T ||
        (a == VBO_ATTRIB_POS && e.slot_written != e.layout_bits)) [[unlikely]] {
        const vbo_words<N> w = make();
        return vbo_attr_general<N, T>(a, vbo_words_pair(w, 0), vbo_words_pair(w, 2));
    }
    const vbo_words<N> w = make();
    vbo_attr_store<N>(ctx, e, a, w.data());
}

// N float components (values or an array) into attribute a of the current context.
template <typename... V>
[[gnu::always_inline]] inline void vbo_attr_f(uint32_t a, V... v) {
    vbo_attr_current<sizeof...(V), GL_FLOAT>(a, [&] { return vbo_words<sizeof...(V)>{vbo_word(static_cast<float>(v))...}; });
}
template <uint32_t N>
[[gnu::always_inline]] inline void vbo_attr_fv(uint32_t a, const GLfloat *v) {
    vbo_attr_current<N, GL_FLOAT>(a, [v] {
        vbo_words<N> w;
        for (uint32_t i = 0; i < N; ++i) w[i] = vbo_word(v[i]);
        return w;
    });
}
