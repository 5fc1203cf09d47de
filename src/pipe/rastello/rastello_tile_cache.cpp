// The colour and depth-stencil tile cache.
#include "pipe/rastello/rastello_tile_cache.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_tile.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_unorm8.h"
#include "util/aligned_memory.h"
#include "util/unique_buf.h"

namespace {

rastello_tile *alloc_tile(uint32_t bytes = sizeof(rastello_tile)) {
    return static_cast<rastello_tile *>(util_aligned_alloc(bytes, 64));
}

uint32_t tile_x(uint32_t a) { return (a & 0xFFu) * RASTELLO_TILE_SIZE; }
uint32_t tile_y(uint32_t a) { return ((a >> 8) & 0xFFu) * RASTELLO_TILE_SIZE; }
uint32_t tile_layer(uint32_t a) { return (a >> 17) & 0xFFu; }
uint32_t clear_bit(uint32_t a) { return tile_layer(a) * 65536u + ((a >> 8) & 0xFFu) * 256u + (a & 0xFFu); }
// A tile's bit in one of the cache's bit sets (clear_flags, part_flags, uniform_flags,
// settled_flags).
bool test_bit(const rastello_tile_cache *tc, const uint8_t *set, uint32_t a) {
    const uint32_t b = clear_bit(a);
    return b / 8 < tc->clear_flags_size && (set[b / 8] >> (b % 8)) & 1u;
}
void put_bit(const rastello_tile_cache *tc, uint8_t *set, uint32_t a, bool on) {
    const uint32_t b = clear_bit(a);
    if (b / 8 >= tc->clear_flags_size) return;
    if (on) set[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    else set[b / 8] &= static_cast<uint8_t>(~(1u << (b % 8)));
}
bool test_clear(const rastello_tile_cache *tc, uint32_t a) { return test_bit(tc, tc->clear_flags, a); }
void reset_clear(rastello_tile_cache *tc, uint32_t a) { put_bit(tc, tc->clear_flags, a, false); }

// Sets the bytes of a bit set that hold the bound surface's tiles (each layer's first tile
// rows, whole) to value. The bits of tiles outside the surface are never set: they stay 0.
void fill_bits(const rastello_tile_cache *tc, uint8_t *set, uint8_t value) {
    for (uint32_t l = 0; l < tc->layers; ++l)
        memset(set + size_t(l) * RASTELLO_TILE_CLEAR_BYTES_PER_LAYER, value, tc->flag_row_bytes);
}

// Orders keeping, taking back and settling kept tiles between contexts and threads.
std::mutex keep_lock;
rastello_tile_cache *kept_by(rastello_resource *r) {
    return std::atomic_ref<rastello_tile_cache *>(r->kept_by).load(std::memory_order_acquire);
}
void set_kept_by(rastello_resource *r, rastello_tile_cache *tc) {
    std::atomic_ref<rastello_tile_cache *>(r->kept_by).store(tc, std::memory_order_release);
}

uint32_t resource_writes(const rastello_tile_cache *tc) {
    return tc->surface && tc->surface->texture ? rastello_resource_of(tc->surface->texture)->modified : 0;
}

// Knowledge of the surface's pixels is void once it was written through a mapping or by
// another cache's write-back.
void check_settled(rastello_tile_cache *tc) {
    const uint32_t m = resource_writes(tc);
    if (m == tc->settled_seen) return;
    if (tc->settled_flags) fill_bits(tc, tc->settled_flags, 0);
    tc->settled_seen = m;
}
void unsettle(rastello_tile_cache *tc, uint32_t a) {
    if (tc->settled_flags) put_bit(tc, tc->settled_flags, a, false);
}

// Knowledge of the kept bits is void once the surface was written through a mapping.
void check_uniform(rastello_tile_cache *tc) {
    if (!tc->uniform_keep) return;
    const uint32_t m = resource_writes(tc);
    if (m == tc->uniform_seen) return;
    fill_bits(tc, tc->uniform_flags, 0);
    tc->uniform_seen = m;
}

// Depth-stencil pixels of 4 or 8 bytes: the bits outside keep take value's.
template <typename T>
void fill_part(T *p, size_t n, T keep, T value) {
    for (size_t i = 0; i < n; ++i) p[i] = (p[i] & keep) | value;
}
// The bits of n pixels inside keep that differ from value's; 0 when all hold them. A whole
// tile row is a loop of known length, which the compiler turns into vector code.
template <typename T>
T part_differs(const T *p, size_t n, T keep, T value) {
    T d = 0;
    if (n == RASTELLO_TILE_SIZE) {
        for (size_t i = 0; i < RASTELLO_TILE_SIZE; ++i) d |= (p[i] & keep) ^ value;
        return d;
    }
    for (size_t i = 0; i < n; ++i) d |= (p[i] & keep) ^ value;
    return d;
}

void release_layers(rastello_tile_cache *tc) {
    pipe_context *pipe = &tc->ctx->base;
    for (uint32_t i = 0; i < tc->layers; ++i)
        if (tc->mappings[i]) pipe->unmap_resource(pipe, tc->mappings[i]);
    free(tc->mappings);
    free(tc->maps);
    free(tc->clear_flags);
    tc->mappings = nullptr;
    tc->maps = nullptr;
    tc->clear_flags = tc->part_flags = tc->uniform_flags = tc->settled_flags = nullptr;
    tc->clear_flags_size = 0;
    tc->parts_pending = 0;
    tc->uniform_keep = 0;
    tc->layers = 0;
}

// The first n entries (all by default) hold no tile.
void invalidate_entries(rastello_tile_cache *tc, uint32_t n = RASTELLO_TILE_ENTRIES) {
    for (uint32_t i = 0; i < n; ++i) tc->slots[i].address = RASTELLO_TILE_INVALID;
    if (n >= tc->entries_used) tc->entries_used = 0;
    tc->last_address = RASTELLO_TILE_INVALID;
    tc->last_tile = nullptr;
}

// The part of a tile inside the mapped surface; false when none.
bool tile_extent(const pipe_mapping *m, uint32_t x, uint32_t y, uint32_t *w, uint32_t *h) {
    if (m->box.width <= 0 || m->box.height <= 0 || x >= uint32_t(m->box.width) || y >= uint32_t(m->box.height)) return false;
    *w = uint32_t(m->box.width) - x < RASTELLO_TILE_SIZE ? uint32_t(m->box.width) - x : RASTELLO_TILE_SIZE;
    *h = uint32_t(m->box.height) - y < RASTELLO_TILE_SIZE ? uint32_t(m->box.height) - y : RASTELLO_TILE_SIZE;
    return true;
}

// Float tiles of the other 8-bit byte orders: one channel at a time through the mapping.
void write_unorm8(const rastello_tile_cache *tc, const rastello_tile *t, const pipe_mapping *m, void *map, uint32_t x,
                  uint32_t y) {
    uint32_t w, h;
    if (!tile_extent(m, x, y, &w, &h)) return;
    const rastello_tile_unorm8 &u = tc->unorm8;
    for (uint32_t j = 0; j < h; ++j) {
        uint8_t *row = static_cast<uint8_t *>(map) + size_t(y + j) * m->stride + size_t(x) * 4;
        const float(*src)[4] = t->color[j];
        for (uint32_t i = 0; i < w; ++i)
            for (int b = 0; b < 4; ++b)
                row[4 * i + b] = u.pack_src[b] >= 0 ? util_float_to_unorm8(src[i][u.pack_src[b]]) : u.pack_const[b];
    }
}

void read_unorm8(const rastello_tile_cache *tc, rastello_tile *t, const pipe_mapping *m, const void *map, uint32_t x,
                 uint32_t y) {
    uint32_t w, h;
    if (!tile_extent(m, x, y, &w, &h)) return;
    const rastello_tile_unorm8 &u = tc->unorm8;
    for (uint32_t j = 0; j < h; ++j) {
        const uint8_t *row = static_cast<const uint8_t *>(map) + size_t(y + j) * m->stride + size_t(x) * 4;
        float(*dst)[4] = t->color[j];
        for (uint32_t i = 0; i < w; ++i)
            for (int c = 0; c < 4; ++c)
                dst[i][c] = u.unpack_src[c] >= 0 ? util_unorm8_to_float(row[4 * i + u.unpack_src[c]]) : u.unpack_const[c];
    }
}

// Packed tiles: rows are copied. Reading in puts the format's own value into the bytes that
// hold no channel, as writing the pixel through the format would, so write-back is a copy.
void write_packed8(const rastello_tile *t, const pipe_mapping *m, void *map, uint32_t x, uint32_t y) {
    uint32_t w, h;
    if (!tile_extent(m, x, y, &w, &h)) return;
    const uint8_t *src = t->bytes;
    uint8_t *dst = static_cast<uint8_t *>(map) + size_t(y) * m->stride + size_t(x) * 4;
    constexpr size_t ROW = RASTELLO_TILE_SIZE * 4;
    if (w == RASTELLO_TILE_SIZE) {  // a copy of known size: vector moves, not a string move per row
        for (uint32_t j = 0; j < h; ++j) memcpy(dst + size_t(j) * m->stride, src + j * ROW, ROW);
        return;
    }
    for (uint32_t j = 0; j < h; ++j) memcpy(dst + size_t(j) * m->stride, src + j * ROW, size_t(w) * 4);
}

void read_packed8(const rastello_tile_cache *tc, rastello_tile *t, const pipe_mapping *m, const void *map, uint32_t x,
                  uint32_t y) {
    uint32_t w, h;
    if (!tile_extent(m, x, y, &w, &h)) return;
    uint32_t(*px)[RASTELLO_TILE_SIZE] = rastello_tile_pixels8(t);
    const uint32_t fixed = tc->packed8.fixed, keep = ~tc->packed8.fixed_mask;
    for (uint32_t j = 0; j < h; ++j) {
        const uint8_t *row = static_cast<const uint8_t *>(map) + size_t(y + j) * m->stride + size_t(x) * 4;
        if (!fixed && keep == ~0u) {
            memcpy(px[j], row, size_t(w) * 4);
            continue;
        }
        for (uint32_t i = 0; i < w; ++i) {
            uint32_t v;
            memcpy(&v, row + 4 * i, 4);
            px[j][i] = (v & keep) | fixed;
        }
    }
}

// The byte orders RGBA, BGRA, RGBX and BGRX (s[b] the channel of byte b, or s[c] the byte of
// channel c: the four orders read the same both ways).
bool direct_byte_order(const int8_t s[4]) {
    static constexpr int8_t orders[4][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {0, 1, 2, -1}, {2, 1, 0, -1}};
    for (const auto &o : orders)
        if (!memcmp(s, o, 4)) return true;
    return false;
}

// Probes the format's pack and unpack routines to find the direct byte mapping; a format
// that does not behave as plain 8-bit normalized channels keeps the general routines.
rastello_tile_unorm8 probe_unorm8(pipe_format f) {
    rastello_tile_unorm8 u{};
    const util_format_desc *d = util_format_get_desc(f);
    if (!d || d->block_bits != 32 || d->block_width != 1 || d->block_height != 1 || !d->pack_rgba_float ||
        !d->unpack_rgba_float || d->colorspace != UTIL_FORMAT_COLORSPACE_RGB)
        return u;
    for (int c = 0; c < 4; ++c)
        if (d->channel[c].type != UTIL_FORMAT_TYPE_VOID && (d->channel[c].size != 8 || !d->channel[c].normalized ||
                                                             d->channel[c].type != UTIL_FORMAT_TYPE_UNSIGNED))
            return u;
    // Pack: one channel at a time at 1.0 shows where it goes; all zero shows the constants.
    uint8_t zero[4];
    const float black[4] = {0, 0, 0, 0};
    d->pack_rgba_float(zero, 4, black, 16, 1, 1);
    for (int b = 0; b < 4; ++b) u.pack_src[b] = -1, u.pack_const[b] = zero[b];
    for (int c = 0; c < 4; ++c) {
        float one[4] = {0, 0, 0, 0};
        one[c] = 1.0f;
        uint8_t out[4];
        d->pack_rgba_float(out, 4, one, 16, 1, 1);
        for (int b = 0; b < 4; ++b)
            if (out[b] != zero[b]) u.pack_src[b] = int8_t(c);
    }
    // Unpack: distinct byte values show which byte each channel reads.
    const uint8_t bytes[4] = {51, 102, 153, 204};
    float rgba[4];
    d->unpack_rgba_float(rgba, 16, bytes, 4, 1, 1);
    for (int c = 0; c < 4; ++c) {
        u.unpack_src[c] = -1;
        u.unpack_const[c] = rgba[c];
        for (int b = 0; b < 4; ++b)
            if (rgba[c] == util_unorm8_to_float(bytes[b])) u.unpack_src[c] = int8_t(b);
    }
    // Both directions must agree with the format's routines on a few pixels.
    const float probes[3][4] = {{0.2f, 0.7f, 0.1f, 0.9f}, {1.5f, -0.5f, 0.5f, 0.25f}, {0.999f, 0.001f, 0.4f, 0.6f}};
    bool pack_ok = true, unpack_ok = true;
    for (const auto &p : probes) {
        uint8_t want[4], got[4];
        d->pack_rgba_float(want, 4, p, 16, 1, 1);
        for (int b = 0; b < 4; ++b) got[b] = u.pack_src[b] >= 0 ? util_float_to_unorm8(p[u.pack_src[b]]) : u.pack_const[b];
        pack_ok &= memcmp(want, got, 4) == 0;
        float back[4];
        d->unpack_rgba_float(back, 16, want, 4, 1, 1);
        for (int c = 0; c < 4; ++c) {
            const float mine = u.unpack_src[c] >= 0 ? util_unorm8_to_float(want[u.unpack_src[c]]) : u.unpack_const[c];
            unpack_ok &= memcmp(&mine, &back[c], 4) == 0;
        }
    }
    u.pack_ok = pack_ok;
    u.unpack_ok = unpack_ok;
    return u;
}

// Whether the bits inside uniform_keep of a depth-stencil tile's pixels in the surface all
// hold uniform_value's.
bool tile_uniform(const rastello_tile_cache *tc, const rastello_tile *t, const pipe_mapping *m, uint32_t a) {
    uint32_t w, h;
    if (!tile_extent(m, tile_x(a), tile_y(a), &w, &h)) return true;
    uint64_t d = 0;
    for (uint32_t j = 0; j < h; ++j) {
        if (tc->pixel_bytes == 4)
            d |= part_differs(t->z32 + j * RASTELLO_TILE_SIZE, w, uint32_t(tc->uniform_keep), uint32_t(tc->uniform_value));
        else
            d |= part_differs(t->z64 + j * RASTELLO_TILE_SIZE, w, tc->uniform_keep, tc->uniform_value);
    }
    return d == 0;
}

void write_tile(rastello_tile_cache *tc, const rastello_tile *t, uint32_t a) {
    const uint32_t layer = tile_layer(a);
    if (layer >= tc->layers || !tc->maps[layer]) return;
    unsettle(tc, a);
    const pipe_mapping *m = tc->mappings[layer];
    void *map = tc->maps[layer];
    const pipe_format f = tc->surface->format;
    if (tc->kind == rastello_tile_kind::rgba_float && tc->unorm8.pack_ok) {
        write_unorm8(tc, t, m, map, tile_x(a), tile_y(a));
        return;
    }
    switch (tc->kind) {
    case rastello_tile_kind::packed8: write_packed8(t, m, map, tile_x(a), tile_y(a)); break;
    case rastello_tile_kind::raw:
        util_tile_write_raw(m, map, tile_x(a), tile_y(a), RASTELLO_TILE_SIZE, RASTELLO_TILE_SIZE, t->bytes);
        if (tc->uniform_keep) {
            check_uniform(tc);
            put_bit(tc, tc->uniform_flags, a, tile_uniform(tc, t, m, a));
        }
        break;
    case rastello_tile_kind::rgba_uint:
        util_tile_write_uint_as(m, map, tile_x(a), tile_y(a), f, &t->ucolor[0][0][0]);
        break;
    case rastello_tile_kind::rgba_sint:
        util_tile_write_sint_as(m, map, tile_x(a), tile_y(a), f, reinterpret_cast<const int32_t *>(&t->ucolor[0][0][0]));
        break;
    case rastello_tile_kind::rgba_float:
        util_tile_write_rgba_as(m, map, tile_x(a), tile_y(a), f, &t->color[0][0][0]);
        break;
    }
}

void read_tile(rastello_tile_cache *tc, rastello_tile *t, uint32_t a) {
    const uint32_t layer = tile_layer(a);
    if (layer >= tc->layers || !tc->maps[layer]) return;
    const pipe_mapping *m = tc->mappings[layer];
    const void *map = tc->maps[layer];
    const pipe_format f = tc->surface->format;
    const unsigned n = RASTELLO_TILE_SIZE;
    if (tc->kind == rastello_tile_kind::rgba_float && tc->unorm8.unpack_ok) {
        read_unorm8(tc, t, m, map, tile_x(a), tile_y(a));
        return;
    }
    switch (tc->kind) {
    case rastello_tile_kind::packed8: read_packed8(tc, t, m, map, tile_x(a), tile_y(a)); break;
    case rastello_tile_kind::raw: util_tile_read_raw(m, map, tile_x(a), tile_y(a), n, n, t->bytes); break;
    case rastello_tile_kind::rgba_uint: util_tile_read_uint_as(m, map, tile_x(a), tile_y(a), n, n, f, &t->ucolor[0][0][0]); break;
    case rastello_tile_kind::rgba_sint:
        util_tile_read_sint_as(m, map, tile_x(a), tile_y(a), n, n, f, reinterpret_cast<int32_t *>(&t->ucolor[0][0][0]));
        break;
    case rastello_tile_kind::rgba_float: util_tile_read_rgba_as(m, map, tile_x(a), tile_y(a), n, n, f, &t->color[0][0][0]); break;
    }
}

// Fills n bytes (a whole number of pixels) with a pattern of 16 bytes that starts on a pixel,
// at about a memset's speed. Plain stores: the frame stays in the last-level cache, where
// stores that bypass the caches would send it to memory at half the speed. With ahead, the
// lines RASTELLO_TILE_FILL_AHEAD bytes further are asked for while the first ones are written:
// a tile buffer taking the clear value was last used a frame ago and has mostly left the
// caches, and stores that miss wait for their lines a few at a time.
constexpr size_t RASTELLO_TILE_FILL_AHEAD = 4096;
// Inlined where it is called, as the flush's fills have always been.
template <bool ahead = false>
[[gnu::always_inline]] inline void fill_pattern(uint8_t *p, size_t n, const uint8_t pattern[16]) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pattern));
    const auto store64 = [&](size_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + at), v);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + at + 16), v);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + at + 32), v);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p + at + 48), v);
    };
    if constexpr (ahead)
        for (; i + RASTELLO_TILE_FILL_AHEAD + 64 <= n; i += 64) {
            __builtin_prefetch(p + i + RASTELLO_TILE_FILL_AHEAD, 1);
            store64(i);
        }
    for (; i + 64 <= n; i += 64) store64(i);
#endif
    for (; i + 16 <= n; i += 16) memcpy(p + i, pattern, 16);
    memcpy(p + i, pattern, n - i);  // n - i < 16
}

// The write-back of at least RASTELLO_TILE_STREAM_STORED bytes of tiles, held or cleared, into
// a surface of at least RASTELLO_TILE_STREAM_BYTES stores past the caches. Drawing does not read
// the surface, and plain stores would bring its lines in and push out the tile buffers the
// next frame draws in (a 1024 x 768 frame's colour and depth surfaces and its tile buffers
// together fill a last-level cache of 8 MiB): a frame drawn over much of the screen then
// fills and draws its tiles from memory. Plain stores also read each line before writing it:
// a frame-sized clear stored past the caches takes about two thirds of the time of a memset of
// the same bytes (which stores through the caches at this size in both C runtimes). A smaller surface
// fits beside its tiles; a flush that stores few tiles has little to keep, and its surface is
// better left in the cache for what reads it next (the present).
constexpr size_t RASTELLO_TILE_STREAM_BYTES = size_t(2) << 20;
constexpr size_t RASTELLO_TILE_STREAM_STORED = size_t(1) << 20;

// As fill_pattern, with the 16-byte aligned part of the bytes stored past the caches.
void stream_pattern(uint8_t *p, size_t n, const uint8_t pattern[16]) {
#if defined(__SSE2__)
    const size_t head = std::min(n, size_t((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15));
    uint8_t twice[32];
    memcpy(twice, pattern, 16);
    memcpy(twice + 16, pattern, 16);
    const uint8_t *rotated = twice + head;  // the pattern as it continues at p + head
    if (head) fill_pattern(p, head, pattern);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rotated));
    size_t i = head;
    for (; i + 64 <= n; i += 64) {
        _mm_stream_si128(reinterpret_cast<__m128i *>(p + i), v);
        _mm_stream_si128(reinterpret_cast<__m128i *>(p + i + 16), v);
        _mm_stream_si128(reinterpret_cast<__m128i *>(p + i + 32), v);
        _mm_stream_si128(reinterpret_cast<__m128i *>(p + i + 48), v);
    }
    for (; i + 16 <= n; i += 16) _mm_stream_si128(reinterpret_cast<__m128i *>(p + i), v);
    if (i < n) fill_pattern(p + i, n - i, rotated);  // i - head is a multiple of 16
#else
    fill_pattern(p, n, pattern);
#endif
}

// A copy of n bytes whose 16-byte aligned part of the destination is stored past the caches.
// Known: n known at compile time (a whole tile row), copied in straight-line code where the
// destination starts on 16 bytes.
template <size_t Known = 0>
[[gnu::always_inline]] inline void stream_copy(uint8_t *dst, const uint8_t *src, size_t n) {
#if defined(__SSE2__)
    if (Known && !(reinterpret_cast<uintptr_t>(dst) & 15)) {
        static_assert(Known % 16 == 0);
        for (size_t k = 0; k < Known; k += 16)
            _mm_stream_si128(reinterpret_cast<__m128i *>(dst + k), _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k)));
        return;
    }
    size_t i = std::min(n, size_t((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15));
    if (i) memcpy(dst, src, i);
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i + 48), d);
    }
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i)));
    if (i < n) memcpy(dst + i, src + i, n - i);
#else
    memcpy(dst, src, n);
#endif
}

void fill_tile(const rastello_tile_cache *tc, rastello_tile *t) {
    if (tc->depth_stencil) {
        const uint64_t v = tc->clear_value;
        if (v == 0) {
            memset(t->bytes, 0, tc->tile_bytes);
            return;
        }
        const uint32_t bits = tc->pixel_bytes * 8, width = bits < 16 ? 1 : bits < 24 ? 2 : bits < 64 ? 4 : 8;
        const uint8_t v8 = uint8_t(v);
        const uint16_t v16 = uint16_t(v);
        const uint32_t v32 = uint32_t(v);
        const void *value = width == 1 ? static_cast<const void *>(&v8) : width == 2 ? static_cast<const void *>(&v16)
                          : width == 4 ? static_cast<const void *>(&v32) : static_cast<const void *>(&v);
        uint8_t pattern[16];
        for (uint32_t i = 0; i < 16; i += width) memcpy(pattern + i, value, width);
        fill_pattern<true>(t->bytes, size_t(RASTELLO_TILE_SIZE) * RASTELLO_TILE_SIZE * width, pattern);
        return;
    }
    uint32_t c[4];
    memcpy(c, tc->clear_color, sizeof(c));
    if (tc->kind == rastello_tile_kind::packed8) {
        float f[4];
        memcpy(f, c, sizeof(f));
        const uint32_t v = rastello_packed8_pixel(tc->packed8, f);
        const uint32_t pattern[4] = {v, v, v, v};
        fill_pattern<true>(t->bytes, RASTELLO_TILE_PACKED8_BYTES, reinterpret_cast<const uint8_t *>(pattern));
        return;
    }
    if (tc->kind == rastello_tile_kind::rgba_float)
        for (int k = 0; k < 4; ++k)
            if (tc->absent & (1u << k)) c[k] = std::bit_cast<uint32_t>(tc->absent_value[k]);
    if (!(c[0] | c[1] | c[2] | c[3])) {  // all four 0.0 (or integer 0): zero the whole tile
        memset(t->bytes, 0, sizeof(t->bytes));
        return;
    }
    fill_pattern<true>(t->bytes, sizeof(t->bytes), reinterpret_cast<const uint8_t *>(c));
}

// Depth-stencil tiles hold 64 x 64 of the surface's pixels, or of the values a fill of the
// clear value writes (see fill_tile), whichever is wider: a quarter of a float tile for the
// usual 4-byte pixels, so the frame's depth tiles take a quarter of the memory and pages.
uint32_t raw_tile_bytes(uint32_t pixel_bytes) {
    const uint32_t bits = pixel_bytes * 8, fill = bits < 16 ? 1 : bits < 24 ? 2 : bits < 64 ? 4 : 8;
    return RASTELLO_TILE_SIZE * RASTELLO_TILE_SIZE * std::min(std::max(pixel_bytes, fill), 16u);
}

// A tile read from the surface, then cleared in part.
void fill_tile_part(const rastello_tile_cache *tc, rastello_tile *t) {
    const size_t n = RASTELLO_TILE_SIZE * RASTELLO_TILE_SIZE;
    if (tc->pixel_bytes == 4) fill_part(t->z32, n, uint32_t(tc->part_keep), uint32_t(tc->part_value));
    else fill_part(t->z64, n, tc->part_keep, tc->part_value);
}

bool in_slab(const rastello_tile_cache *tc, const rastello_tile *t) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(t);
    return tc->slab && p >= tc->slab && p < tc->slab + size_t(tc->slab_entries) * tc->buffer_bytes;
}

// Every entry gives up its buffer, and the slab goes.
void release_buffers(rastello_tile_cache *tc) {
    for (rastello_tile_slot &e : tc->slots) {
        if (!in_slab(tc, e.tile)) util_aligned_free(e.tile);
        e.tile = nullptr;
    }
    util_pages_free(tc->slab);
    tc->slab = nullptr;
    tc->slab_entries = 0;
}

// A buffer for entry e: its place in the slab (taken for all the bound surface's entries at
// the first call), else a new one, else the (full-size) spare, else taken from the first
// entry holding a buffer of its own. A slab buffer only ever serves its own entry.
rastello_tile *obtain_buffer(rastello_tile_cache *tc, uint32_t e) {
    tc->last_address = RASTELLO_TILE_INVALID;
    tc->last_tile = nullptr;
    if (!tc->slab && tc->entries_needed) {
        tc->slab = static_cast<uint8_t *>(util_pages_alloc(size_t(tc->entries_needed) * tc->buffer_bytes));
        tc->slab_entries = tc->slab ? tc->entries_needed : 0;
    }
    if (e < tc->slab_entries) return reinterpret_cast<rastello_tile *>(tc->slab + size_t(e) * tc->buffer_bytes);
    if (rastello_tile *t = alloc_tile(tc->buffer_bytes)) return t;
    if (tc->spare) {
        rastello_tile *t = tc->spare;
        tc->spare = nullptr;
        return t;
    }
    for (uint32_t i = 0; i < RASTELLO_TILE_ENTRIES; ++i) {
        // A slab buffer stays with its entry, which would find it in the slab again.
        if (!tc->slots[i].tile || in_slab(tc, tc->slots[i].tile)) continue;
        if (!(tc->slots[i].address & RASTELLO_TILE_INVALID)) write_tile(tc, tc->slots[i].tile, tc->slots[i].address);
        rastello_tile *t = tc->slots[i].tile;
        tc->slots[i].tile = nullptr;
        tc->slots[i].address = RASTELLO_TILE_INVALID;
        return t;
    }
    return nullptr;
}

// The clear value of the surface packed in its own pixel layout.
uint32_t pack_clear_pixel(const rastello_tile_cache *tc, uint8_t out[16]) {
    memset(out, 0, 16);
    if (tc->depth_stencil) {
        memcpy(out, &tc->clear_value, tc->pixel_bytes <= 8 ? tc->pixel_bytes : 8);
        return tc->pixel_bytes;
    }
    const util_format_desc *d = util_format_get_desc(tc->surface->format);
    if (!d) return 0;
    switch (tc->kind) {
    case rastello_tile_kind::rgba_uint:
        if (!d->pack_rgba_uint) return 0;
        d->pack_rgba_uint(out, 16, tc->clear_color, 16, 1, 1);
        break;
    case rastello_tile_kind::rgba_sint:
        if (!d->pack_rgba_sint) return 0;
        d->pack_rgba_sint(out, 16, reinterpret_cast<const int32_t *>(tc->clear_color), 16, 1, 1);
        break;
    default: {
        if (!d->pack_rgba_float) return 0;
        float f[4];
        memcpy(f, tc->clear_color, 16);
        d->pack_rgba_float(out, 16, f, 16, 1, 1);
        break;
    }
    }
    return tc->pixel_bytes;
}

// Writes every tile whose clear bit is set. The clear value is packed once and each run of
// cleared tiles in a tile row is filled row by row in the surface's own format, which costs
// about what a memset of the same bytes costs.
void apply_pending_clears(rastello_tile_cache *tc) {
    uint8_t px[16];
    const uint32_t bytes = pack_clear_pixel(tc, px);
    const bool native = bytes > 0 && bytes <= 16 && (bytes & (bytes - 1)) == 0;
    uint8_t pattern[16];
    for (uint32_t i = 0; i < 16; ++i) pattern[i] = px[native ? i % bytes : 0];
    const uint32_t w = tc->surface->width, h = tc->surface->height;
    for (uint32_t layer = 0; layer < tc->layers; ++layer) {
        if (!tc->maps[layer]) continue;
        const uint32_t stride = tc->mappings[layer]->stride;
        uint8_t *base = static_cast<uint8_t *>(tc->maps[layer]);
        for (uint32_t ty = 0; ty < h; ty += RASTELLO_TILE_SIZE) {
            uint32_t tx = 0;
            while (tx < w) {
                if (!test_clear(tc, rastello_tile_address(tx, ty, layer))) {
                    tx += RASTELLO_TILE_SIZE;
                    continue;
                }
                uint32_t end = tx;
                while (end < w && test_clear(tc, rastello_tile_address(end, ty, layer))) end += RASTELLO_TILE_SIZE;
                if (end > w) end = w;
                const uint32_t y_end = std::min(ty + RASTELLO_TILE_SIZE, h);
                if (native) {
                    const size_t off = size_t(tx) * bytes, len = size_t(end - tx) * bytes;
                    if (off == 0 && len == stride) {
                        // Whole rows back to back: one fill of the band.
                        fill_pattern(base + size_t(ty) * stride, size_t(y_end - ty) * stride, pattern);
                    } else {
                        for (uint32_t y = ty; y < y_end; ++y) fill_pattern(base + size_t(y) * stride + off, len, pattern);
                    }
                } else {
                    // Formats whose pixel is no power of two go through the tile writer.
                    fill_tile(tc, tc->spare);
                    for (uint32_t x = tx; x < end; x += RASTELLO_TILE_SIZE) write_tile(tc, tc->spare, rastello_tile_address(x, ty, layer));
                }
                tx = end;
            }
        }
    }
}

// Applies the pending part clears in place, a tile at a time, and learns from the pixels
// written whether each tile's kept bits are uniform.
void apply_pending_parts(rastello_tile_cache *tc) {
    if (!tc->parts_pending) return;
    check_uniform(tc);
    const uint32_t w = tc->surface->width, h = tc->surface->height, bytes = tc->pixel_bytes;
    for (uint32_t layer = 0; layer < tc->layers; ++layer) {
        if (!tc->maps[layer]) continue;
        const uint32_t stride = tc->mappings[layer]->stride;
        uint8_t *base = static_cast<uint8_t *>(tc->maps[layer]);
        for (uint32_t ty = 0; ty < h; ty += RASTELLO_TILE_SIZE)
            for (uint32_t tx = 0; tx < w; tx += RASTELLO_TILE_SIZE) {
                const uint32_t a = rastello_tile_address(tx, ty, layer);
                if (!test_bit(tc, tc->part_flags, a)) continue;
                unsettle(tc, a);
                const uint32_t n = std::min(w - tx, RASTELLO_TILE_SIZE), y_end = std::min(ty + RASTELLO_TILE_SIZE, h);
                uint64_t d = 0;
                for (uint32_t y = ty; y < y_end; ++y) {
                    uint8_t *row = base + size_t(y) * stride + size_t(tx) * bytes;
                    if (bytes == 4) {
                        uint32_t *p = reinterpret_cast<uint32_t *>(row);
                        fill_part(p, n, uint32_t(tc->part_keep), uint32_t(tc->part_value));
                        d |= part_differs(p, n, uint32_t(tc->uniform_keep), uint32_t(tc->uniform_value));
                    } else {
                        uint64_t *p = reinterpret_cast<uint64_t *>(row);
                        fill_part(p, n, tc->part_keep, tc->part_value);
                        d |= part_differs(p, n, tc->uniform_keep, tc->uniform_value);
                    }
                }
                put_bit(tc, tc->uniform_flags, a, d == 0);
            }
    }
}

// Surfaces whose tiles hold their own pixels go back a pixel row at a time: each row of the
// surface is written from left to right across the held tiles, the pending clears and the
// pending part clears of its tile row, so the surface is written in order as a memset
// writes it, not in runs of one tile's width a row stride apart (which the caches' own
// prefetching does not follow). After drawing many tiles, a large surface's stores go
// past the caches (see RASTELLO_TILE_STREAM_BYTES). A pending clear of a tile the surface
// holds settled to the same pattern is left out (see settled_flags); every cleared tile
// written is settled, every other one written is not. Handled entries become invalid and
// their flags are left to the caller to reset; wrote says whether any byte was stored.
// False, with nothing done, for the other tile kinds.
bool write_back_in_rows(rastello_tile_cache *tc, bool &wrote) {
    if (tc->kind != rastello_tile_kind::raw && tc->kind != rastello_tile_kind::packed8) return false;
    uint8_t px[16];
    const uint32_t bytes = tc->pixel_bytes;
    if (pack_clear_pixel(tc, px) != bytes || bytes > 16 || (bytes & (bytes - 1))) return false;
    uint8_t pattern[16];
    for (uint32_t i = 0; i < 16; ++i) pattern[i] = px[i % bytes];
    check_uniform(tc);
    check_settled(tc);
    uint8_t *const settled = tc->settled_own ? tc->settled_flags : nullptr;
    if (settled && memcmp(tc->settled_pattern, pattern, 16) != 0) {
        fill_bits(tc, settled, 0);
        memcpy(tc->settled_pattern, pattern, 16);
    }
    enum : uint8_t { KEEP, HELD, CLEAR, PART };
    struct column {
        uint8_t what;
        const uint8_t *tile;
        uint64_t differs;  // of the kept bits from the uniform value, over the pixels written
    };
    column cols[256];  // tile addresses hold 8 bits of column
    const uint32_t w = tc->surface->width, h = tc->surface->height;
    const uint32_t ncols = std::min((w + RASTELLO_TILE_SIZE - 1) / RASTELLO_TILE_SIZE, 256u);
    const size_t tile_row = size_t(RASTELLO_TILE_SIZE) * bytes;
    const bool learn = tc->uniform_keep != 0;
    size_t stored = 0;  // tiles held or cleared whose pixels go to the surface
    for (uint32_t i = 0; i < tc->entries_used; ++i) stored += !(tc->slots[i].address & RASTELLO_TILE_INVALID);
    for (uint32_t layer = 0; layer < tc->layers; ++layer)
        for (uint32_t ty = 0; ty < h && ty < 256 * RASTELLO_TILE_SIZE; ty += RASTELLO_TILE_SIZE)
            for (uint32_t c = 0; c < ncols; ++c) {
                const uint32_t a = rastello_tile_address(c * RASTELLO_TILE_SIZE, ty, layer);
                stored += tc->slots[rastello_tile_entry(tc, a)].address != a && test_clear(tc, a) &&
                          !(settled && test_bit(tc, settled, a));
            }
    const bool stream = stored * size_t(RASTELLO_TILE_SIZE) * RASTELLO_TILE_SIZE * bytes >= RASTELLO_TILE_STREAM_STORED &&
                        size_t(w) * h * bytes * tc->layers >= RASTELLO_TILE_STREAM_BYTES;
    for (uint32_t layer = 0; layer < tc->layers; ++layer) {
        if (!tc->maps[layer]) continue;
        const size_t stride = tc->mappings[layer]->stride;
        uint8_t *base = static_cast<uint8_t *>(tc->maps[layer]);
        for (uint32_t ty = 0; ty < h && ty < 256 * RASTELLO_TILE_SIZE; ty += RASTELLO_TILE_SIZE) {
            bool any = false;
            for (uint32_t c = 0; c < ncols; ++c) {
                const uint32_t a = rastello_tile_address(c * RASTELLO_TILE_SIZE, ty, layer);
                rastello_tile_slot &slot = tc->slots[rastello_tile_entry(tc, a)];
                column &col = cols[c];
                col = {KEEP, nullptr, 0};
                if (slot.address == a) {
                    col = {HELD, slot.tile->bytes, 0};
                    slot.address = RASTELLO_TILE_INVALID;
                } else if (test_clear(tc, a)) {
                    // Settled to the same pattern: nothing to store.
                    col.what = settled && test_bit(tc, settled, a) ? KEEP : CLEAR;
                } else if (tc->parts_pending && test_bit(tc, tc->part_flags, a)) {
                    col.what = PART;
                }
                any |= col.what != KEEP;
                if (settled && col.what != KEEP) put_bit(tc, settled, a, col.what == CLEAR);
            }
            if (!any) continue;
            wrote = true;
            const uint32_t rows = std::min(h - ty, RASTELLO_TILE_SIZE);
            if (std::all_of(cols, cols + ncols, [](const column &c) { return c.what == CLEAR; }) && stride == size_t(w) * bytes) {
                // Whole rows back to back: one fill.
                if (stream) stream_pattern(base + size_t(ty) * stride, rows * stride, pattern);
                else fill_pattern(base + size_t(ty) * stride, rows * stride, pattern);
                continue;
            }
            for (uint32_t j = 0; j < rows; ++j) {
                uint8_t *row = base + size_t(ty + j) * stride;
                for (uint32_t c = 0; c < ncols;) {
                    column &col = cols[c];
                    const uint32_t x = c * RASTELLO_TILE_SIZE, n = std::min(w - x, RASTELLO_TILE_SIZE);
                    uint8_t *dst = row + size_t(x) * bytes;
                    if (col.what == CLEAR) {  // a run of cleared tiles is one fill
                        uint32_t end = c + 1;
                        while (end < ncols && cols[end].what == CLEAR) ++end;
                        const size_t run = size_t(std::min(w, end * RASTELLO_TILE_SIZE) - x) * bytes;
                        if (stream) stream_pattern(dst, run, pattern);
                        else fill_pattern(dst, run, pattern);
                        c = end;
                        continue;
                    }
                    // The pixels written, read for learning from the tile where they came from: a
                    // read of the surface just written waits for its stores.
                    const uint8_t *written = dst;
                    if (col.what == HELD) {
                        const uint8_t *src = col.tile + j * tile_row;
                        // Copies of known size: vector moves, not a string move per row.
                        if (stream && n == RASTELLO_TILE_SIZE && bytes == 4) stream_copy<RASTELLO_TILE_SIZE * 4>(dst, src, n * 4);
                        else if (stream && n == RASTELLO_TILE_SIZE && bytes == 8) stream_copy<RASTELLO_TILE_SIZE * 8>(dst, src, n * 8);
                        else if (stream) stream_copy(dst, src, size_t(n) * bytes);
                        else if (n == RASTELLO_TILE_SIZE && bytes == 4) memcpy(dst, src, RASTELLO_TILE_SIZE * 4);
                        else if (n == RASTELLO_TILE_SIZE && bytes == 8) memcpy(dst, src, RASTELLO_TILE_SIZE * 8);
                        else memcpy(dst, src, size_t(n) * bytes);
                        written = src;
                    } else if (col.what == PART) {
                        if (bytes == 4) fill_part(reinterpret_cast<uint32_t *>(dst), n, uint32_t(tc->part_keep), uint32_t(tc->part_value));
                        else fill_part(reinterpret_cast<uint64_t *>(dst), n, tc->part_keep, tc->part_value);
                    }
                    if (learn && col.what != KEEP) {
                        if (bytes == 4)
                            col.differs |= part_differs(reinterpret_cast<const uint32_t *>(written), n, uint32_t(tc->uniform_keep),
                                                        uint32_t(tc->uniform_value));
                        else
                            col.differs |= part_differs(reinterpret_cast<const uint64_t *>(written), n, tc->uniform_keep, tc->uniform_value);
                    }
                    ++c;
                }
            }
            if (learn)
                for (uint32_t c = 0; c < ncols; ++c)
                    if (cols[c].what == HELD || cols[c].what == PART)
                        put_bit(tc, tc->uniform_flags, rastello_tile_address(c * RASTELLO_TILE_SIZE, ty, layer), cols[c].differs == 0);
        }
    }
#if defined(__SSE2__)
    if (stream) _mm_sfence();  // the streamed stores ordered before whatever follows the flush
#endif
    return true;
}

// An entry takes tile a: the tile it held goes back to the surface, and a's pixels come in,
// or the clear value. False when no buffer can be had.
[[gnu::noinline]] bool load_slot(rastello_tile_cache *tc, rastello_tile_slot &slot, uint32_t a) {
    if (!slot.tile) {
        slot.tile = obtain_buffer(tc, uint32_t(&slot - tc->slots));
        slot.address = RASTELLO_TILE_INVALID;
        if (!slot.tile) return false;
    }
    rastello_tile *t = slot.tile;
    if (!(slot.address & RASTELLO_TILE_INVALID)) write_tile(tc, t, slot.address);
    slot.address = a;
    tc->entries_used = std::max(tc->entries_used, uint32_t(&slot - tc->slots) + 1);
    if (test_clear(tc, a)) {
        fill_tile(tc, t);
        reset_clear(tc, a);
        if ((tc->clear_value & tc->uniform_keep) != tc->uniform_value) tc->held_uniform = 0;
    } else {
        tc->held_uniform = 0;
        read_tile(tc, t, a);
        if (tc->parts_pending && test_bit(tc, tc->part_flags, a)) {
            fill_tile_part(tc, t);
            put_bit(tc, tc->part_flags, a, false);
        }
    }
    return true;
}

}  // namespace

uint64_t rastello_zs_keep_bits(pipe_format format, bool keep_stencil) {
    switch (format) {
    case PIPE_FORMAT_Z24_UNORM_S8_UINT: return keep_stencil ? 0xFF000000u : 0x00FFFFFFu;
    case PIPE_FORMAT_S8_UINT_Z24_UNORM: return keep_stencil ? 0x000000FFu : 0xFFFFFF00u;
    // Depth in bits 0-31, stencil in 32-39; the 24 bits above it belong to neither part
    // and are kept by both.
    case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT: return keep_stencil ? 0xFFFFFFFF00000000ull : 0xFFFFFF00FFFFFFFFull;
    default: return 0;
    }
}

rastello_tile_cache *rastello_tile_cache_create(rastello_context *ctx) {
    // Its own cache lines: the entry found last is written at every look-up, and another
    // thread's context may be allocated next to it.
    auto *tc = static_cast<rastello_tile_cache *>(util_line_zalloc(sizeof(rastello_tile_cache)));
    if (!tc) return nullptr;
    tc->ctx = ctx;
    tc->tile_bytes = tc->buffer_bytes = sizeof(rastello_tile);
    invalidate_entries(tc);
    tc->spare = alloc_tile();
    if (!tc->spare) {
        util_aligned_free(tc);
        return nullptr;
    }
    return tc;
}

void rastello_tile_cache_destroy(rastello_tile_cache *tc) {
    if (!tc) return;
    if (tc->kept) rastello_tile_cache_flush(tc);  // the resource may outlive the context
    release_buffers(tc);
    util_aligned_free(tc->spare);
    if (tc->layers) release_layers(tc);
    free(tc->mappings);
    free(tc->maps);
    free(tc->clear_flags);  // with the other three bit sets
    util_aligned_free(tc);
}

void rastello_tile_cache_set_surface(rastello_tile_cache *tc, pipe_surface *surface) {
    rastello_tile_cache_resume(tc);
    if (tc->layers && tc->surface == surface) return;
    if (tc->layers) release_layers(tc);
    invalidate_entries(tc);
    tc->held_uniform = 1;
    tc->surface = surface;
    tc->entries_needed = 0;
    if (!surface) return;
    const bool texture = surface->texture && surface->texture->target != PIPE_TARGET_BUFFER;
    // Tile addresses hold 8 bits of layer: a surface addresses at most 256 layers.
    if (texture && surface->u.tex.last_layer < surface->u.tex.first_layer) {
        tc->surface = nullptr;
        return;
    }
    uint32_t layers = texture ? uint32_t(surface->u.tex.last_layer) - surface->u.tex.first_layer + 1 : 1;
    if (layers > 256) layers = 256;
    tc->mappings = static_cast<pipe_mapping **>(util_zalloc(sizeof(pipe_mapping *) * layers));
    tc->maps = static_cast<void **>(util_zalloc(sizeof(void *) * layers));
    tc->clear_flags_size = RASTELLO_TILE_CLEAR_BYTES_PER_LAYER * layers;
    tc->clear_flags = static_cast<uint8_t *>(util_zalloc(size_t(tc->clear_flags_size) * 4));
    tc->part_flags = tc->clear_flags ? tc->clear_flags + tc->clear_flags_size : nullptr;
    tc->uniform_flags = tc->clear_flags ? tc->clear_flags + 2 * size_t(tc->clear_flags_size) : nullptr;
    tc->settled_flags = tc->clear_flags ? tc->clear_flags + 3 * size_t(tc->clear_flags_size) : nullptr;
    if (!tc->mappings || !tc->maps || !tc->clear_flags) {
        tc->layers = layers;
        release_layers(tc);
        tc->surface = nullptr;
        return;
    }
    tc->layers = layers;
    tc->tile_columns = (surface->width + RASTELLO_TILE_SIZE - 1) / RASTELLO_TILE_SIZE;
    const uint32_t tile_rows = (surface->height + RASTELLO_TILE_SIZE - 1) / RASTELLO_TILE_SIZE;
    tc->tiles_per_layer = tc->tile_columns * tile_rows;
    tc->flag_row_bytes = std::min(tile_rows, 256u) * 32;  // 256 columns' bits a row
    const util_format_desc *d = util_format_get_desc(surface->format);
    tc->depth_stencil = d && d->colorspace == UTIL_FORMAT_COLORSPACE_ZS;
    tc->pixel_bytes = d && d->block_bits >= 8 ? d->block_bits / 8 : 1;
    tc->uniform_keep = rastello_zs_keep_bits(surface->format, true);
    tc->uniform_seen = resource_writes(tc);
    tc->settled_seen = resource_writes(tc);
    {
        const rastello_resource *r = texture ? rastello_resource_of(surface->texture) : nullptr;
        tc->settled_own = r && !r->target && !r->user_memory && r->storage;
    }
    // Storage that nothing has written yet holds 0 in every bit: a clear of one part then
    // fills whole pixels, and no tile is read for the other part.
    if (tc->uniform_keep && texture && rastello_resource_of(surface->texture)->zero_storage) {
        fill_bits(tc, tc->uniform_flags, 0xFF);
        tc->uniform_value = 0;
    }
    tc->kind = rastello_tile_kind::rgba_float;
    if (tc->depth_stencil) {
        tc->kind = rastello_tile_kind::raw;
    } else if (d) {
        for (const util_format_channel_desc &c : d->channel) {
            if (c.type == UTIL_FORMAT_TYPE_VOID) continue;
            if (c.pure_integer && c.type == UTIL_FORMAT_TYPE_UNSIGNED) tc->kind = rastello_tile_kind::rgba_uint;
            if (c.pure_integer && c.type == UTIL_FORMAT_TYPE_SIGNED) tc->kind = rastello_tile_kind::rgba_sint;
            break;
        }
    }
    tc->unorm8 = tc->kind == rastello_tile_kind::rgba_float ? probe_unorm8(surface->format) : rastello_tile_unorm8{};
    tc->packed8 = rastello_tile_packed8{};
    tc->absent = 0;
    if (tc->kind == rastello_tile_kind::rgba_float && d)
        for (int c = 0; c < 4; ++c)
            if (d->swizzle[c] == UTIL_FORMAT_SWIZZLE_0 || d->swizzle[c] == UTIL_FORMAT_SWIZZLE_1) {
                tc->absent |= uint8_t(1u << c);
                tc->absent_value[c] = d->swizzle[c] == UTIL_FORMAT_SWIZZLE_1 ? 1.0f : 0.0f;
            }
    if (tc->unorm8.pack_ok && tc->unorm8.unpack_ok && direct_byte_order(tc->unorm8.pack_src) &&
        direct_byte_order(tc->unorm8.unpack_src)) {
        tc->kind = rastello_tile_kind::packed8;
        rastello_tile_packed8 &p = tc->packed8;
        p.on = 1;
        const bool bgr = tc->unorm8.unpack_src[0] == 2, x = tc->unorm8.unpack_src[3] < 0;
        p.order = x ? (bgr ? RASTELLO_PACKED8_BGRX : RASTELLO_PACKED8_RGBX) : (bgr ? RASTELLO_PACKED8_BGRA : RASTELLO_PACKED8_RGBA);
        for (int c = 0; c < 4; ++c) {
            if (tc->unorm8.unpack_src[c] < 0) {
                p.constant |= uint8_t(1u << c);
                p.value[c] = tc->unorm8.unpack_const[c];
            } else {
                p.shift[c] = uint8_t(8 * tc->unorm8.unpack_src[c]);
            }
        }
        for (int b = 0; b < 4; ++b)
            if (tc->unorm8.pack_src[b] < 0) {
                p.fixed_mask |= 0xFFu << (8 * b);
                p.fixed |= uint32_t(tc->unorm8.pack_const[b]) << (8 * b);
            }
    }
    // Entries keep their buffers across surfaces of one tile size whose entries the slab
    // holds; otherwise the buffers go, and the next tile load takes a slab of the new size.
    tc->tile_bytes = tc->kind == rastello_tile_kind::packed8 ? RASTELLO_TILE_PACKED8_BYTES
                     : tc->kind == rastello_tile_kind::raw   ? raw_tile_bytes(tc->pixel_bytes)
                                                             : sizeof(rastello_tile);
    tc->entries_needed = std::min(tc->tiles_per_layer * layers, RASTELLO_TILE_ENTRIES);
    if (tc->buffer_bytes != tc->tile_bytes || (tc->slab && tc->entries_needed > tc->slab_entries)) {
        release_buffers(tc);
        tc->buffer_bytes = tc->tile_bytes;
    }
    if (!texture) return;  // buffer surfaces are not rendered to through tiles
    pipe_context *pipe = &tc->ctx->base;
    for (uint32_t i = 0; i < layers; ++i) {
        const pipe_region box{0, 0, int32_t(surface->u.tex.first_layer + i), int32_t(surface->width),
                              int32_t(surface->height), 1};
        tc->maps[i] = pipe->map_resource(pipe, surface->texture, surface->u.tex.level,
                                         PIPE_MAP_READ | PIPE_MAP_WRITE | PIPE_MAP_UNSYNCHRONIZED, &box,
                                         &tc->mappings[i]);
    }
}

rastello_tile *rastello_tile_cache_load(rastello_tile_cache *tc, uint32_t a) {
    rastello_tile_slot &slot = tc->slots[rastello_tile_entry(tc, a)];
    if (slot.address != a && !load_slot(tc, slot, a)) [[unlikely]]
        return tc->spare;  // the cache cannot go on without a buffer: the spare is the last resort
    tc->last_address = a;
    tc->last_tile = slot.tile;
    return slot.tile;
}

// The flush proper, by the owning context or by a settle.
static void flush_tiles(rastello_tile_cache *tc) {
    if (!tc->layers) return;
    check_uniform(tc);
    bool wrote = false;
    const bool in_rows = write_back_in_rows(tc, wrote);
    // Entries the rows did not cover (all, for the other tile kinds) go back one by one.
    for (uint32_t i = 0; i < tc->entries_used; ++i) {
        if (tc->slots[i].tile && !(tc->slots[i].address & RASTELLO_TILE_INVALID)) {
            write_tile(tc, tc->slots[i].tile, tc->slots[i].address);
            wrote = true;
        }
        tc->slots[i].address = RASTELLO_TILE_INVALID;
    }
    tc->entries_used = 0;
    if (!tc->spare) tc->spare = alloc_tile();
    if (!in_rows) {
        if (tc->spare) apply_pending_clears(tc);
        apply_pending_parts(tc);
        if (tc->settled_flags) fill_bits(tc, tc->settled_flags, 0);
        wrote = true;
    }
    fill_bits(tc, tc->clear_flags, 0);
    fill_bits(tc, tc->part_flags, 0);
    tc->parts_pending = 0;
    tc->last_address = RASTELLO_TILE_INVALID;
    tc->last_tile = nullptr;
    tc->held_uniform = 1;  // none held
    // Other caches on the surface (another context's) learn that it changed; this one keeps
    // what it knows.
    if ((tc->uniform_keep || wrote) && tc->surface->texture) {
        const uint32_t m = ++rastello_resource_of(tc->surface->texture)->modified;
        if (tc->uniform_keep) tc->uniform_seen = m;
        tc->settled_seen = m;
    }
}

void rastello_tile_cache_flush(rastello_tile_cache *tc) {
    rastello_tile_cache_resume(tc);
    flush_tiles(tc);
}

bool rastello_tile_cache_keep(rastello_tile_cache *tc) {
    if (tc->kept) return true;  // nothing was drawn since
    if (!tc->layers || !tc->depth_stencil || !tc->surface || !tc->surface->texture) return false;
    rastello_resource *r = rastello_resource_of(tc->surface->texture);
    // Not a display target's pixels nor the caller's memory: only what the library reads
    // and writes itself settles the tiles.
    if (r->target || r->user_memory || !r->storage) return false;
    std::lock_guard<std::mutex> hold(keep_lock);
    if (kept_by(r)) return false;  // another context's cache keeps tiles of it
    set_kept_by(r, tc);
    tc->kept = 1;
    return true;
}

void rastello_tile_cache_resume(rastello_tile_cache *tc) {
    if (!tc->kept) return;
    tc->kept = 0;
    rastello_resource *r = rastello_resource_of(tc->surface->texture);
    std::lock_guard<std::mutex> hold(keep_lock);
    if (kept_by(r) != tc) return;  // settled meanwhile: the tiles were written and the entries emptied
    set_kept_by(r, nullptr);
    tc->ctx->render_cache_dirty = 1;  // the tiles are the context's own unwritten work again
}

void rastello_resource_settle(pipe_resource *resource) {
    if (!resource || resource->target == PIPE_TARGET_BUFFER) return;
    rastello_resource *r = rastello_resource_of(resource);
    if (!kept_by(r)) return;
    std::lock_guard<std::mutex> hold(keep_lock);
    // The owner does not touch a cache while the resource names it.
    if (rastello_tile_cache *tc = kept_by(r)) {
        flush_tiles(tc);
        set_kept_by(r, nullptr);
    }
}

void rastello_tile_cache_clear(rastello_tile_cache *tc, const uint32_t color[4], uint64_t value) {
    rastello_tile_cache_resume(tc);
    memcpy(tc->clear_color, color, 16);
    tc->clear_value = value;
    if (tc->clear_flags) {
        fill_bits(tc, tc->clear_flags, 0xFF);
        fill_bits(tc, tc->part_flags, 0);
        tc->parts_pending = 0;
        if (tc->uniform_keep) {
            fill_bits(tc, tc->uniform_flags, 0xFF);
            tc->uniform_value = value & tc->uniform_keep;
            tc->uniform_seen = resource_writes(tc);
        }
    }
    invalidate_entries(tc, tc->entries_used);
    tc->held_uniform = 1;
}

bool rastello_tile_cache_clear_part(rastello_tile_cache *tc, uint64_t keep, uint64_t value) {
    rastello_tile_cache_resume(tc);
    if (!tc->layers || !tc->uniform_keep || (tc->pixel_bytes != 4 && tc->pixel_bytes != 8)) return false;
    for (uint32_t layer = 0; layer < tc->layers; ++layer)
        if (!tc->maps[layer]) return false;
    check_uniform(tc);
    // Part clears of different bits do not combine: the earlier one goes to the surface.
    if (tc->parts_pending && tc->part_keep != keep) {
        apply_pending_parts(tc);
        fill_bits(tc, tc->part_flags, 0);
        tc->parts_pending = 0;
    }
    // A tile pending a whole clear stays one, of the new value. A tile whose kept bits are
    // known to be uniform becomes one too: its pixels are all (uniform & keep) | value, the
    // same value whenever both kinds exist, since the uniform bits were learnt from the
    // pending clear's value (checked all the same).
    const uint64_t whole = (tc->clear_value & keep) | value, known = (tc->uniform_value & keep) | value;
    bool any_whole = false;
    const uint32_t w = tc->surface->width, h = tc->surface->height;
    for (uint32_t layer = 0; layer < tc->layers; ++layer)
        for (uint32_t ty = 0; ty < h; ty += RASTELLO_TILE_SIZE)
            for (uint32_t tx = 0; tx < w; tx += RASTELLO_TILE_SIZE)
                any_whole |= test_clear(tc, rastello_tile_address(tx, ty, layer));
    const bool to_whole = (keep & ~tc->uniform_keep) == 0 && (!any_whole || whole == known);
    for (uint32_t layer = 0; layer < tc->layers; ++layer)
        for (uint32_t ty = 0; ty < h; ty += RASTELLO_TILE_SIZE)
            for (uint32_t tx = 0; tx < w; tx += RASTELLO_TILE_SIZE) {
                const uint32_t a = rastello_tile_address(tx, ty, layer);
                if (test_clear(tc, a)) continue;
                const uint32_t e = rastello_tile_entry(tc, a);
                if (tc->slots[e].address == a && to_whole && tc->held_uniform) {
                    // Held, its kept bits known: it becomes a whole clear, and the buffer
                    // is dropped unwritten.
                    tc->slots[e].address = RASTELLO_TILE_INVALID;
                    tc->last_address = RASTELLO_TILE_INVALID;
                    tc->last_tile = nullptr;
                    put_bit(tc, tc->clear_flags, a, true);
                    put_bit(tc, tc->part_flags, a, false);
                    any_whole = true;
                } else if (tc->slots[e].address == a) {  // held: cleared in place
                    tc->part_keep = keep;
                    tc->part_value = value;
                    fill_tile_part(tc, tc->slots[e].tile);
                } else if (to_whole && test_bit(tc, tc->uniform_flags, a)) {
                    put_bit(tc, tc->clear_flags, a, true);
                    put_bit(tc, tc->part_flags, a, false);
                    any_whole = true;
                } else {
                    put_bit(tc, tc->part_flags, a, true);
                    tc->parts_pending = 1;
                }
            }
    if (any_whole) tc->clear_value = to_whole ? known : whole;
    tc->part_keep = keep;
    tc->part_value = value;
    // Bits kept nowhere now hold value's in every pixel; bits kept in part are no longer known.
    if (!(keep & tc->uniform_keep)) {
        fill_bits(tc, tc->uniform_flags, 0xFF);
        tc->uniform_value = value & tc->uniform_keep;
        tc->held_uniform = 1;
    } else if (keep != tc->uniform_keep) {
        fill_bits(tc, tc->uniform_flags, 0);
        tc->held_uniform = 0;
    }
    return true;
}
