// The vbuf back end: vertex storage for the draw module, the emitted and setup layouts, and
// the walk of each batch by primitive type into the primitive setup.
#include "pipe/rastello/rastello_vbuf.h"

#include <math.h>
#include <string.h>

#include <emmintrin.h>
#include <xmmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "pipe/draw/draw_context.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_setup.h"
#include "pipe/zirc/zirc_scan.h"
#include "util/aligned_memory.h"
#include "util/unique_buf.h"

namespace {

rastello_vbuf_backend *self(vbuf_backend *b) { return reinterpret_cast<rastello_vbuf_backend *>(b); }

bool triangle_prim(uint32_t prim);

const draw_emit_layout *vbuf_emit_layout(vbuf_backend *b) {
    rastello_vbuf_backend *vb = self(b);
    rastello_update_vertex_layouts(vb->ctx);
    return &vb->layout;
}

bool vbuf_reserve(vbuf_backend *b, uint16_t vertex_size, uint16_t count) {
    rastello_vbuf_backend *vb = self(b);
    vb->vertex_size = vertex_size;
    vb->vertex_count = count;
    const uint32_t bytes = uint32_t(vertex_size) * count;
    if (bytes > vb->allocated) {
        util_aligned_free(vb->vertices);
        vb->vertices = static_cast<uint8_t *>(util_aligned_alloc(bytes, 16));
        vb->allocated = bytes;  // recorded even when the allocation failed
    }
    vb->mapped = vb->vertices;
    return vb->vertices != nullptr;
}

void *vbuf_map(vbuf_backend *b) { return self(b)->mapped; }
void vbuf_unmap(vbuf_backend *, uint16_t, uint16_t) {}

void vbuf_set_primitive(vbuf_backend *b, uint32_t prim) {
    rastello_vbuf_backend *vb = self(b);
    // The binned triangles are drawn with the layouts they were binned under, and before the
    // primitives of other kinds.
    if (vb->binning && (vb->ctx->setup_layout_stale || !triangle_prim(prim))) rastello_vbuf_flush_bins(vb);
    rastello_setup_prepare(vb->setup);
    vb->ctx->reduced_prim = pipe_reduced_prim(prim);
    vb->prim = prim;
}

void vbuf_draw_indexed(vbuf_backend *b, const uint16_t *indices, uint32_t count) {
    rastello_vbuf_walk_indexed(self(b), indices, count);
}
void vbuf_draw_sequential(vbuf_backend *b, uint32_t first, uint32_t count) {
    rastello_vbuf_walk_sequential(self(b), first, count);
}
void vbuf_release(vbuf_backend *) {}

void vbuf_destroy(vbuf_backend *b) { rastello_vbuf_destroy(self(b)); }

void vbuf_add_so(vbuf_backend *b, uint32_t written, uint32_t generated) {
    rastello_context *ctx = self(b)->ctx;
    ctx->so_primitives_written += written;
    ctx->so_primitives_generated += generated;
}

void vbuf_add_stats(vbuf_backend *b, const draw_pipeline_statistics *s) {
    rastello_context *ctx = self(b)->ctx;
    ctx->stats[RASTELLO_STAT_IA_VERTICES] += s->ia_vertices;
    ctx->stats[RASTELLO_STAT_IA_PRIMITIVES] += s->ia_primitives;
    ctx->stats[RASTELLO_STAT_VS_INVOCATIONS] += s->vs_invocations;
    ctx->stats[RASTELLO_STAT_GS_INVOCATIONS] += s->gs_invocations;
    ctx->stats[RASTELLO_STAT_GS_PRIMITIVES] += s->gs_primitives;
    ctx->stats[RASTELLO_STAT_C_INVOCATIONS] += s->c_invocations;
}

constexpr uint32_t LOOKAHEAD = 2;

// The provoking-vertex convention: first (true) or last.
bool first_vertex(const rastello_vbuf_backend *b) {
    return (b->ctx->rasterizer->flags & PIPE_RASTER_FLATSHADE_FIRST) != 0;
}

bool triangle_prim(uint32_t prim) {
    switch (prim) {
    case PIPE_PRIM_TRIANGLES:
    case PIPE_PRIM_TRIANGLE_STRIP:
    case PIPE_PRIM_TRIANGLE_FAN:
    case PIPE_PRIM_QUADS:
    case PIPE_PRIM_QUAD_STRIP:
    case PIPE_PRIM_POLYGON:
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY: return true;
    default: return false;
    }
}

// The triangles of a batch of a triangle kind in their order: tri(a, b, c) with positions of
// the batch, in the vertex order of the provoking-vertex convention (first: true).
template <typename Tri>
[[gnu::always_inline]] inline void triangles_of(uint32_t prim, uint32_t n, bool first, bool sequential, Tri tri) {
    switch (prim) {
    case PIPE_PRIM_TRIANGLES:
        for (uint32_t i = 2; i < n; i += 3) tri(i - 2, i - 1, i);
        break;
    case PIPE_PRIM_TRIANGLE_STRIP:
        for (uint32_t i = 2; i < n; ++i) {
            if (!(i & 1)) tri(i - 2, i - 1, i);
            else if (first) tri(i - 2, i, i - 1);
            else tri(i - 1, i - 2, i);
        }
        break;
    case PIPE_PRIM_TRIANGLE_FAN:
        for (uint32_t i = 2; i < n; ++i) {
            if (first) tri(i - 1, i, 0);
            else tri(0, i - 1, i);
        }
        break;
    case PIPE_PRIM_QUADS:
        for (uint32_t i = 3; i < n; i += 4) {
            if (first) {
                tri(i, i - 3, i - 2);
                tri(i, i - 2, i - 1);
            } else {
                tri(i - 3, i - 2, i);
                tri(i - 2, i - 1, i);
            }
        }
        break;
    case PIPE_PRIM_QUAD_STRIP:
        for (uint32_t k = 0; k + 3 < n; k += 2) {
            if (first) {
                tri(k + 3, k, k + 1);
                tri(k + 3, k + 2, k);
            } else {
                tri(k, k + 1, k + 3);
                tri(k + 2, k, k + 3);
            }
        }
        break;
    case PIPE_PRIM_POLYGON:
        for (uint32_t i = 2; i < n; ++i) {
            if (first) tri(0, i - 1, i);
            else tri(i - 1, i, 0);
        }
        break;
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
        if (sequential)
            for (uint32_t k = 0; 6 * k + 5 < n; ++k) tri(6 * k, 6 * k + 2, 6 * k + 4);
        break;
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY:
        if (sequential)
            for (uint32_t k = 0; 2 * k + 5 < n; ++k) {
                const uint32_t a = 2 * k, bb = 2 * k + 2, c = 2 * k + 4;
                if (!(k & 1)) tri(a, bb, c);
                else if (first) tri(a, c, bb);
                else tri(bb, a, c);
            }
        break;
    default: break;
    }
}

// ---- binning ----

// Bounds on the bins' storage: past them the bins are drawn and start anew.
constexpr size_t BIN_BYTES = size_t(24) << 20;
constexpr uint32_t BIN_ENTRIES = 1u << 20;
constexpr uint32_t BIN_MIN_TRIANGLES = 64;  // of a bin's first storage
constexpr size_t BIN_FIRST_BYTES = BIN_BYTES / 16;  // the most of a bin's first storage
constexpr uint32_t BIN_MAX_TILES = 4096;    // of the grid: 4096 x 4096 pixels
constexpr uint32_t BIN_MIN_VERTICES = 4096;  // of a draw worth binning
// The first triangles of a draw, over which binning goes on only while at least a quarter of
// them start in another tile than the one before.
constexpr uint32_t BIN_PROBE = 1024;

// Whether a bin's storage lies in the bins' slab.
bool bin_in_slab(const rastello_vbuf_backend *b, const uint8_t *tris) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(tris), slab = reinterpret_cast<uintptr_t>(b->bin_slab);
    return b->bin_slab && p >= slab && p - slab < b->bin_slab_bytes;
}

// A bin's first storage of the given bytes from the bins' slab, or null when the slab is full.
// The slab is taken at the first bin that needs storage, sized for every bin of the grid at
// that share (within BIN_BYTES): the first binned draw of a context then makes one
// allocation, not one per tile, which matters when several contexts on several threads start
// at once and every allocation meets the others at the heap's lock.
uint8_t *bin_slab_take(rastello_vbuf_backend *b, size_t bytes) {
    bytes = (bytes + 63) & ~size_t{63};
    if (!b->bin_slab) {
        const size_t tiles = size_t(b->bin_columns) * b->bin_rows;
        const size_t want = bytes <= BIN_BYTES / tiles ? bytes * tiles : BIN_BYTES;
        b->bin_slab = static_cast<uint8_t *>(util_pages_alloc(want));
        if (!b->bin_slab) return nullptr;
        b->bin_slab_bytes = want;
        b->bin_slab_used = 0;
    }
    if (bytes > b->bin_slab_bytes - b->bin_slab_used) return nullptr;
    uint8_t *taken = b->bin_slab + b->bin_slab_used;
    b->bin_slab_used += bytes;
    return taken;
}

// Room for one more triangle in the bins of columns c0 to c1 of rows r0 to r1.
bool bins_have_room(rastello_vbuf_backend *b, uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1) {
    const size_t entry = b->bin_entry;
    for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t c = c0; c <= c1; ++c) {
            rastello_bin &bin = b->bins[r * b->bin_columns + c];
            if (bin.bytes + entry <= bin.capacity) continue;
            // The first storage holds the bin's share of the draw (within its bound), then it
            // doubles; the bounds on the bins keep it within 32 bits.
            size_t capacity = size_t(bin.capacity) * 2;
            if (!bin.capacity) {
                const size_t share = size_t(b->bin_first_capacity) * entry;
                capacity = share < BIN_FIRST_BYTES ? share : BIN_FIRST_BYTES;
            }
            if (capacity < bin.bytes + entry) capacity = bin.bytes + entry;
            uint8_t *grown = !bin.capacity ? bin_slab_take(b, capacity) : nullptr;
            if (!grown && bin_in_slab(b, bin.tris)) {
                // Out of the slab into a block of its own; the slab keeps its place.
                grown = static_cast<uint8_t *>(util_aligned_alloc(capacity, 16));  // as util_aligned_realloc gives
                if (grown) memcpy(grown, bin.tris, bin.bytes);
            } else if (!grown) {
                grown = static_cast<uint8_t *>(util_aligned_realloc(bin.tris, bin.capacity, capacity));
            }
            if (!grown) return false;
            bin.tris = grown;
            bin.capacity = uint32_t(capacity);
        }
    return true;
}

// Lane 0: the width (lane 0 of extent) over the least height, raised past the error of the
// reciprocal estimate (at most 1.5 2^-12); 0 for no width, +inf for a width over no height.
inline __m128 least_slope(__m128 extent, __m128 least) {
    const __m128 width = _mm_and_ps(extent, _mm_cmpgt_ss(extent, _mm_setzero_ps()));
    const __m128 slope = _mm_mul_ss(_mm_mul_ss(width, _mm_rcp_ss(least)), _mm_set_ss(1.0f + 0x1p-10f));
    // A width times the reciprocal of +inf is 0; of a tiny height, +inf at most, never NaN
    // (0 times +inf is kept out by the zero width).
    return _mm_and_ps(slope, _mm_cmpgt_ss(width, _mm_setzero_ps()));
}

// Appends a triangle of vertices of stride bytes to a bin with room: whole, or (compact) the
// provoking vertex p whole and the positions of the others, a then c.
inline void bin_append(rastello_bin &bin, const uint8_t *v0, const uint8_t *v1, const uint8_t *v2, uint32_t stride) {
    uint8_t *t = bin.tris + bin.bytes;
    for (const uint8_t *v : {v0, v1, v2}) {
        for (uint32_t k = 0; k < stride; k += 16)
            _mm_store_ps(reinterpret_cast<float *>(t + k), _mm_loadu_ps(reinterpret_cast<const float *>(v + k)));
        t += stride;
    }
    bin.bytes += 3 * stride;
}
// A compact entry (64 bytes of a position and a colour) mostly starts a line of its own, which
// the processor's prefetching does not see coming (each bin takes a line now and then, the
// bins' tails far apart): the line that ends the bin's next entry is fetched meanwhile, while
// the triangles of the other bins are binned.
inline void bin_append_compact(rastello_bin &bin, const uint8_t *p, const uint8_t *a, const uint8_t *c, uint32_t stride) {
    uint8_t *t = bin.tris + bin.bytes;
    for (uint32_t k = 0; k < stride; k += 16)
        _mm_store_ps(reinterpret_cast<float *>(t + k), _mm_loadu_ps(reinterpret_cast<const float *>(p + k)));
    _mm_store_ps(reinterpret_cast<float *>(t + stride), _mm_loadu_ps(reinterpret_cast<const float *>(a)));
    _mm_store_ps(reinterpret_cast<float *>(t + stride + 16), _mm_loadu_ps(reinterpret_cast<const float *>(c)));
    bin.bytes += stride + 32;
    if (bin.bytes + stride + 32 <= bin.capacity)
        _mm_prefetch(reinterpret_cast<const char *>(t + 2 * (stride + 32) - 1), _MM_HINT_T0);
}

[[gnu::always_inline]] inline void bin_place(rastello_vbuf_backend *b, const uint8_t *v0, const uint8_t *v1, const uint8_t *v2,
                                             uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1);

// The bins of every tile a triangle of vertices v0, v1, v2 can cover. The scan covers
// rows [ceil(y - o), ...) up to ceil(y' - o) and columns [trunc(l), trunc(r)) of edges l, r
// between x + o and x' + o (x, x', y, y' the vertices' bounds, o the pixel offset), computed
// with rounding errors: a few units in the last place of the coordinates and, in x, as many of
// y's times an edge's steepest dx/dy, which the width over the least height of an edge that is
// not flat bounds. The bounds are widened by more than those (a sliver's columns reach across
// the clip rectangle), so every pixel the scan can cover lies in a tile of the bins. A triangle
// with a coordinate that is not finite goes to every tile of the clip rectangle, and one wholly
// outside the rectangle (no pixel) to none.
OS_VECTOR_CALLS void bin_triangle(rastello_vbuf_backend *b, const uint8_t *v0, const uint8_t *v1, const uint8_t *v2) {
    const float *f0 = reinterpret_cast<const float *>(v0);
    const float *f1 = reinterpret_cast<const float *>(v1);
    const float *f2 = reinterpret_cast<const float *>(v2);
    const __m128 p0 = _mm_loadu_ps(f0), p1 = _mm_loadu_ps(f1), p2 = _mm_loadu_ps(f2);
    const __m128 lo = _mm_min_ps(_mm_min_ps(p0, p1), p2), hi = _mm_max_ps(_mm_max_ps(p0, p1), p2);
    const __m128 bounds = _mm_movelh_ps(lo, hi);  // x, y of the low corner, then of the high one
    const __m128 sign = _mm_set1_ps(-0.0f), large = _mm_set1_ps(1e9f);
    const __m128 ordered = _mm_and_ps(_mm_cmpord_ps(p0, p1), _mm_cmpord_ps(p2, p2));
    const bool finite = (_mm_movemask_ps(_mm_and_ps(_mm_movelh_ps(ordered, ordered), _mm_cmplt_ps(_mm_andnot_ps(sign, bounds), large))) & 0xF) == 0xF;
    __m128i tiles;
    if (finite) [[likely]] {
        // The heights of the edges (the y of each vertex less the next one's), flat ones as +inf.
        const __m128 xy01 = _mm_unpacklo_ps(p0, p1), xy20 = _mm_unpacklo_ps(p2, p0);
        const __m128 ys = _mm_movehl_ps(xy20, xy01);  // y0, y1, y2, y0
        const __m128 heights = _mm_andnot_ps(sign, _mm_sub_ps(ys, _mm_shuffle_ps(ys, ys, _MM_SHUFFLE(0, 0, 2, 1))));
        const __m128 h = _mm_or_ps(heights, _mm_and_ps(_mm_cmpeq_ps(heights, _mm_setzero_ps()), _mm_set1_ps(INFINITY)));
        const __m128 least = _mm_min_ss(_mm_min_ss(h, _mm_shuffle_ps(h, h, 1)), _mm_movehl_ps(h, h));
        const __m128 extent = _mm_sub_ps(hi, lo);  // width, height
        const __m128 magnitude = _mm_max_ps(_mm_andnot_ps(sign, lo), _mm_andnot_ps(sign, hi));
        const __m128 largest = _mm_max_ss(_mm_max_ss(magnitude, _mm_shuffle_ps(magnitude, magnitude, 1)), _mm_set_ss(1.0f));
        const __m128 unit = _mm_mul_ss(_mm_add_ss(largest, extent), _mm_set_ss(0x1p-20f));
        // width / least, over by the reciprocal's error (and +inf for a width over no height).
        const __m128 slope = least_slope(extent, least);
        const float ux = _mm_cvtss_f32(_mm_add_ss(_mm_mul_ss(unit, _mm_add_ss(slope, _mm_set_ss(1.0f))), _mm_set_ss(0x1p-10f)));
        const float uy = _mm_cvtss_f32(unit) + 0x1p-10f;
        const __m128 reach = _mm_add_ps(_mm_add_ps(bounds, _mm_load_ps(b->bin_offsets)), _mm_setr_ps(-ux, -uy, ux, uy));
        // The high corner at or past the rectangle's first column and row, the low one before its ends.
        const int high_in = _mm_movemask_ps(_mm_cmpge_ps(reach, _mm_load_ps(b->bin_reach_lo))) & 0xC;
        const int low_in = _mm_movemask_ps(_mm_cmplt_ps(reach, _mm_load_ps(b->bin_reach_hi))) & 0x3;
        if ((high_in | low_in) != 0xF) return;
        // Clamped to the rectangle's tiles, the columns and rows are not negative: truncation floors.
        const __m128 t = _mm_mul_ps(reach, _mm_set1_ps(1.0f / float(RASTELLO_TILE_SIZE)));
        tiles = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(t, _mm_load_ps(b->bin_first)), _mm_load_ps(b->bin_last)));
    } else {
        tiles = _mm_cvttps_epi32(_mm_movehl_ps(_mm_load_ps(b->bin_last), _mm_load_ps(b->bin_first)));
    }
    alignas(16) uint32_t tile[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(tile), tiles);
    bin_place(b, v0, v1, v2, tile[0], tile[1], tile[2], tile[3]);
}

#if defined(__x86_64__) || defined(__i386__)
// Vertex k's position of triangles i and i + 4 of bin_group in the halves of a vector.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256 group_pair(const uint8_t *const *v, uint32_t k, uint32_t i) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float *>(v[3 * i + k]))),
                                _mm_loadu_ps(reinterpret_cast<const float *>(v[3 * (i + 4) + k])), 1);
}
[[gnu::always_inline, gnu::target("avx2")]] inline __m256 abs8(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }

// bin_triangle for the eight triangles of bin_group at once, triangle i in lane i of every
// vector: each lane does bin_triangle's operations on the triangle's coordinates in the same
// order (its lanes x, y, x', y' are vectors of their own here), then the triangles go to their
// bins in their order.
[[gnu::noinline, gnu::target("avx2")]] OS_VECTOR_CALLS void bin_eight(rastello_vbuf_backend *b) {
    const uint8_t *const *v = b->bin_group;
    __m256 x[3], y[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const __m256 xy01 = _mm256_unpacklo_ps(group_pair(v, k, 0), group_pair(v, k, 1));
        const __m256 xy23 = _mm256_unpacklo_ps(group_pair(v, k, 2), group_pair(v, k, 3));
        x[k] = _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0));
        y[k] = _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2));
    }
    const __m256 lox = _mm256_min_ps(_mm256_min_ps(x[0], x[1]), x[2]), loy = _mm256_min_ps(_mm256_min_ps(y[0], y[1]), y[2]);
    const __m256 hix = _mm256_max_ps(_mm256_max_ps(x[0], x[1]), x[2]), hiy = _mm256_max_ps(_mm256_max_ps(y[0], y[1]), y[2]);
    const __m256 large = _mm256_set1_ps(1e9f), zero = _mm256_setzero_ps();
    __m256 finite = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x[0], x[1], _CMP_ORD_Q), _mm256_cmp_ps(x[2], x[2], _CMP_ORD_Q)),
                                  _mm256_and_ps(_mm256_cmp_ps(y[0], y[1], _CMP_ORD_Q), _mm256_cmp_ps(y[2], y[2], _CMP_ORD_Q)));
    finite = _mm256_and_ps(finite, _mm256_and_ps(_mm256_cmp_ps(abs8(lox), large, _CMP_LT_OQ), _mm256_cmp_ps(abs8(loy), large, _CMP_LT_OQ)));
    finite = _mm256_and_ps(finite, _mm256_and_ps(_mm256_cmp_ps(abs8(hix), large, _CMP_LT_OQ), _mm256_cmp_ps(abs8(hiy), large, _CMP_LT_OQ)));
    // The least height of an edge that is not flat.
    __m256 h[3] = {abs8(_mm256_sub_ps(y[0], y[1])), abs8(_mm256_sub_ps(y[1], y[2])), abs8(_mm256_sub_ps(y[2], y[0]))};
    for (__m256 &e : h) e = _mm256_or_ps(e, _mm256_and_ps(_mm256_cmp_ps(e, zero, _CMP_EQ_OQ), _mm256_set1_ps(INFINITY)));
    const __m256 least = _mm256_min_ps(_mm256_min_ps(h[0], h[1]), h[2]);
    const __m256 width = _mm256_sub_ps(hix, lox);
    const __m256 largest = _mm256_max_ps(_mm256_max_ps(_mm256_max_ps(abs8(lox), abs8(hix)), _mm256_max_ps(abs8(loy), abs8(hiy))),
                                         _mm256_set1_ps(1.0f));
    const __m256 unit = _mm256_mul_ps(_mm256_add_ps(largest, width), _mm256_set1_ps(0x1p-20f));
    // least_slope's lanes.
    const __m256 wide = _mm256_and_ps(width, _mm256_cmp_ps(width, zero, _CMP_GT_OQ));
    const __m256 raised = _mm256_mul_ps(_mm256_mul_ps(wide, _mm256_rcp_ps(least)), _mm256_set1_ps(1.0f + 0x1p-10f));
    const __m256 slope = _mm256_and_ps(raised, _mm256_cmp_ps(wide, zero, _CMP_GT_OQ));
    const __m256 ux = _mm256_add_ps(_mm256_mul_ps(unit, _mm256_add_ps(slope, _mm256_set1_ps(1.0f))), _mm256_set1_ps(0x1p-10f));
    const __m256 uy = _mm256_add_ps(unit, _mm256_set1_ps(0x1p-10f));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 reach[4] = {_mm256_add_ps(_mm256_add_ps(lox, _mm256_set1_ps(b->bin_offsets[0])), _mm256_xor_ps(ux, sign)),
                             _mm256_add_ps(_mm256_add_ps(loy, _mm256_set1_ps(b->bin_offsets[1])), _mm256_xor_ps(uy, sign)),
                             _mm256_add_ps(_mm256_add_ps(hix, _mm256_set1_ps(b->bin_offsets[2])), ux),
                             _mm256_add_ps(_mm256_add_ps(hiy, _mm256_set1_ps(b->bin_offsets[3])), uy)};
    // The high corner at or past the rectangle's first column and row, the low one before its
    // ends; a triangle with a coordinate not finite goes to every tile.
    __m256 inside = _mm256_and_ps(_mm256_cmp_ps(reach[2], _mm256_set1_ps(b->bin_reach_lo[2]), _CMP_GE_OQ),
                                  _mm256_cmp_ps(reach[3], _mm256_set1_ps(b->bin_reach_lo[3]), _CMP_GE_OQ));
    inside = _mm256_and_ps(inside, _mm256_and_ps(_mm256_cmp_ps(reach[0], _mm256_set1_ps(b->bin_reach_hi[0]), _CMP_LT_OQ),
                                                 _mm256_cmp_ps(reach[1], _mm256_set1_ps(b->bin_reach_hi[1]), _CMP_LT_OQ)));
    const uint32_t placed = uint32_t(_mm256_movemask_ps(_mm256_or_ps(_mm256_andnot_ps(finite, _mm256_castsi256_ps(_mm256_set1_epi32(-1))), inside)));
    alignas(32) uint32_t tile[4][8];
    for (uint32_t k = 0; k < 4; ++k) {
        const __m256 t = _mm256_mul_ps(reach[k], _mm256_set1_ps(1.0f / float(RASTELLO_TILE_SIZE)));
        const __m256 clamped = _mm256_min_ps(_mm256_max_ps(t, _mm256_set1_ps(b->bin_first[k])), _mm256_set1_ps(b->bin_last[k]));
        // Not finite: the clip rectangle's first column and row, then its last.
        const __m256 every = _mm256_set1_ps(k < 2 ? b->bin_first[k] : b->bin_last[k]);
        _mm256_store_si256(reinterpret_cast<__m256i *>(tile[k]), _mm256_cvttps_epi32(_mm256_blendv_ps(every, clamped, finite)));
    }
    for (uint32_t i = 0; i < 8; ++i)
        if (placed & (1u << i)) bin_place(b, v[3 * i], v[3 * i + 1], v[3 * i + 2], tile[0][i], tile[1][i], tile[2][i], tile[3][i]);
}
#endif

// The bins of tiles c0 to c1 of rows r0 to r1 take a triangle (bin_triangle's bounds).
[[gnu::always_inline]] inline void bin_place(rastello_vbuf_backend *b, const uint8_t *v0, const uint8_t *v1, const uint8_t *v2,
                                             uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) {
    const uint32_t entries = (c1 - c0 + 1) * (r1 - r0 + 1);
    if (b->probe_triangles < BIN_PROBE) {
        const uint32_t first_bin = r0 * b->bin_columns + c0;
        ++b->probe_triangles;
        b->probe_moves += first_bin != b->probe_bin;
        b->probe_bin = first_bin;
    }
    const uint32_t stride = b->bin_stride, entry = b->bin_entry;
    if (b->binned + entries > BIN_ENTRIES || b->binned_bytes + size_t(entries) * entry > BIN_BYTES)
        rastello_vbuf_flush_bins(b);
    const bool compact = entry != 3 * stride, last = b->bin_provoking_last;
    const uint8_t *const p = last ? v2 : v0, *const a = last ? v0 : v1, *const c = last ? v1 : v2;
    auto append = [&](rastello_bin &bin) {
        if (compact) bin_append_compact(bin, p, a, c, stride);
        else bin_append(bin, v0, v1, v2, stride);
    };
    if (entries == 1) {  // most triangles
        rastello_bin &bin = b->bins[r0 * b->bin_columns + c0];
        if (bin.bytes + entry <= bin.capacity || bins_have_room(b, c0, c0, r0, r0)) {
            append(bin);
            ++b->binned;
            b->binned_bytes += entry;
            return;
        }
    } else if (bins_have_room(b, c0, c1, r0, r1)) {
        for (uint32_t r = r0; r <= r1; ++r)
            for (uint32_t col = c0; col <= c1; ++col) append(b->bins[r * b->bin_columns + col]);
        b->binned += entries;
        b->binned_bytes += size_t(entries) * entry;
        return;
    }
    // No storage: the triangle is drawn after the ones binned before it.
    rastello_vbuf_flush_bins(b);
    rastello_setup_tri(b->setup, reinterpret_cast<rastello_vertex>(v0), reinterpret_cast<rastello_vertex>(v1),
                       reinterpret_cast<rastello_vertex>(v2));
}

// Whether the setup reads no attribute of a triangle's vertices but the provoking vertex's and
// the positions (every input flat, the window position or none): its bins then hold the
// compact entries.
bool compact_bins(const rastello_vbuf_backend *b) {
    const rastello_vertex_info &vi = b->ctx->setup_layout;
    for (uint32_t i = 0; i < vi.count; ++i)
        if (vi.interp[i] != RASTELLO_INTERP_CONSTANT && vi.interp[i] != RASTELLO_INTERP_POS && vi.interp[i] != RASTELLO_INTERP_NONE)
            return false;
    return true;
}

// The triangles at the start of the run of a list from vertex first that the setup finds hidden.
template <typename I>
[[gnu::noinline]] OS_VECTOR_CALLS uint32_t hidden_run(rastello_setup_context *s, const uint8_t *vertices, size_t stride, I idx,
                                                    uint32_t first) {
    for (uint32_t k = 0; k < 3 * RASTELLO_SETUP_RUN; ++k)
        s->run_vertices[k] = reinterpret_cast<rastello_vertex>(vertices + size_t(idx(first + k)) * stride);
    return rastello_setup_hidden_run(s);
}

// One walk for both batch kinds: I maps a position of the batch to its vertex. Of the setup's
// calling convention, as bin_triangle is: the calls for every triangle save no vector
// registers, and the entries below save them once per batch.
template <typename I>
OS_VECTOR_CALLS void walk(rastello_vbuf_backend *b, uint32_t n, I idx, bool sequential) {
    rastello_setup_context *s = b->setup;
    const bool first = first_vertex(b);
    if (b->binning) {
        // Triangles that mostly follow each other in one tile (a mesh in order) keep their tiles
        // in the caches as they are: binning them would only add its own work.
        if (b->probe_triangles == BIN_PROBE && b->probe_moves * 4 < BIN_PROBE) rastello_vbuf_end_bins(b);
    }
    if (b->binning) {
        if (!triangle_prim(b->prim)) {
            rastello_vbuf_flush_bins(b);  // the primitives of other kinds follow the triangles
        } else if (b->vertex_size != uint32_t(b->layout.size) * 4) {
            rastello_vbuf_end_bins(b);  // rows of another size than the walk reads
        } else {
            // The binned triangles are drawn first when their vertices are of another size or
            // their entries of another form.
            const uint32_t stride = b->vertex_size, entry = compact_bins(b) ? stride + 32 : 3 * stride;
            if (b->binned && (stride != b->bin_stride || entry != b->bin_entry || !first != b->bin_provoking_last))
                rastello_vbuf_flush_bins(b);
            b->bin_stride = stride;
            b->bin_entry = entry;
            b->bin_provoking_last = !first;
            const uint8_t *const vertices = b->mapped;
#if defined(__x86_64__) || defined(__i386__)
            if (b->prim == PIPE_PRIM_TRIANGLES && s->avx2) {
                // A list's triangles eight at a time, the rest one by one.
                uint32_t t = 0;
                for (; t + 3 * 8 <= n; t += 3 * 8) {
                    for (uint32_t k = 0; k < 3 * 8; ++k) b->bin_group[k] = vertices + size_t(idx(t + k)) * stride;
                    bin_eight(b);
                }
                for (; t + 3 <= n; t += 3)
                    bin_triangle(b, vertices + size_t(idx(t)) * stride, vertices + size_t(idx(t + 1)) * stride,
                                 vertices + size_t(idx(t + 2)) * stride);
                return;
            }
#endif
            triangles_of(b->prim, n, first, sequential, [&](uint32_t i0, uint32_t i1, uint32_t i2) {
                bin_triangle(b, vertices + size_t(idx(i0)) * stride, vertices + size_t(idx(i1)) * stride,
                             vertices + size_t(idx(i2)) * stride);
            });
            return;
        }
    }
    // Vertex k of the batch: rows of 4-float attributes. The storage and the layout stay as
    // they are while a batch is drawn, so they are read once rather than after every call.
    const uint8_t *const vertices = b->mapped;
    const size_t stride = size_t(b->layout.size) * 4;
    auto V = [&](uint32_t i) { return reinterpret_cast<rastello_vertex>(vertices + size_t(idx(i)) * stride); };
    // Points and lines reach the scan conversion as the clipper leaves them: each is a clipper
    // output primitive (triangles are counted by the setup as it scans them).
    if (b->ctx->active_statistics_queries) {
        uint32_t clipped_out = 0;
        switch (b->prim) {
        case PIPE_PRIM_POINTS: clipped_out = n; break;
        case PIPE_PRIM_LINES: clipped_out = n / 2; break;
        case PIPE_PRIM_LINE_LOOP: clipped_out = n; break;
        case PIPE_PRIM_LINE_STRIP: clipped_out = n > 0 ? n - 1 : 0; break;
        default: break;
        }
        b->ctx->stats[RASTELLO_STAT_C_PRIMITIVES] += clipped_out;
    }
    switch (b->prim) {
    case PIPE_PRIM_POINTS:
        for (uint32_t i = 0; i < n; ++i) rastello_setup_point(s, V(i));
        break;
    case PIPE_PRIM_LINES:
        for (uint32_t i = 1; i < n; i += 2) rastello_setup_line(s, V(i - 1), V(i));
        break;
    case PIPE_PRIM_LINE_LOOP:
        for (uint32_t i = 1; i < n; ++i) rastello_setup_line(s, V(i - 1), V(i));
        if (n >= 1) rastello_setup_line(s, V(n - 1), V(0));
        break;
    case PIPE_PRIM_LINE_STRIP:
        for (uint32_t i = 1; i < n; ++i) rastello_setup_line(s, V(i - 1), V(i));
        break;
    case PIPE_PRIM_TRIANGLES:
        // Lists fetch the tile rows of the triangle LOOKAHEAD ahead while drawing one, and pass
        // over the runs of triangles the setup finds hidden as a whole.
        for (uint32_t i = 2; i < n && i < 2 + 3 * LOOKAHEAD; i += 3) rastello_setup_prefetch_tri(s, V(i - 2), V(i - 1), V(i));
        for (uint32_t i = 2; i < n; i += 3) {
            if (i + 3 * (RASTELLO_SETUP_RUN - 1) < n && rastello_setup_run_due(s)) {
                if (const uint32_t hidden = hidden_run(s, vertices, stride, idx, i - 2)) {
                    i += 3 * (hidden - 1);
                    continue;
                }
            }
            if (i + 3 * LOOKAHEAD < n) rastello_setup_prefetch_tri(s, V(i + 3 * LOOKAHEAD - 2), V(i + 3 * LOOKAHEAD - 1), V(i + 3 * LOOKAHEAD));
            rastello_setup_tri(s, V(i - 2), V(i - 1), V(i));
        }
        break;
    case PIPE_PRIM_LINES_ADJACENCY:
        if (sequential)
            for (uint32_t k = 0; 4 * k + 3 < n; ++k) rastello_setup_line(s, V(4 * k + 1), V(4 * k + 2));
        break;
    case PIPE_PRIM_LINE_STRIP_ADJACENCY:
        if (sequential)
            for (uint32_t i = 1; i + 2 < n; ++i) rastello_setup_line(s, V(i), V(i + 1));
        break;
    default:
        // Triangles of the kinds whose next triangle is not at hand fetch their own tile rows
        // just before they are drawn.
        triangles_of(b->prim, n, first, sequential, [&](uint32_t i0, uint32_t i1, uint32_t i2) {
            rastello_setup_prefetch_tri(s, V(i0), V(i1), V(i2));
            rastello_setup_tri(s, V(i0), V(i1), V(i2));
        });
        break;
    }
}

}  // namespace

void rastello_vbuf_walk_sequential(rastello_vbuf_backend *b, uint32_t first, uint32_t count) {
    if (!b->mapped) return;
    walk(b, count, [first](uint32_t i) { return first + i; }, true);
}

void rastello_vbuf_walk_indexed(rastello_vbuf_backend *b, const uint16_t *indices, uint32_t count) {
    if (!b->mapped) return;
    walk(b, count, [indices](uint32_t i) { return uint32_t(indices[i]); }, false);
}

rastello_vbuf_backend *rastello_vbuf_create(rastello_context *ctx) {
    auto *b = static_cast<rastello_vbuf_backend *>(util_zalloc(sizeof(rastello_vbuf_backend)));
    if (!b) return nullptr;
    b->base.max_indices = 1024;
    b->base.max_vertex_buffer_bytes = 4096;
    b->base.emit_layout = vbuf_emit_layout;
    b->base.reserve_vertices = vbuf_reserve;
    b->base.map_vertices = vbuf_map;
    b->base.unmap_vertices = vbuf_unmap;
    b->base.set_primitive_type = vbuf_set_primitive;
    b->base.draw_indexed = vbuf_draw_indexed;
    b->base.draw_sequential = vbuf_draw_sequential;
    b->base.release_vertices = vbuf_release;
    b->base.destroy_backend = vbuf_destroy;
    b->base.add_stream_output_counts = vbuf_add_so;
    b->base.add_pipeline_statistics = vbuf_add_stats;
    b->ctx = ctx;
    b->setup = rastello_setup_create(ctx);
    if (!b->setup) {
        free(b);
        return nullptr;
    }
    ctx->setup = b->setup;
    ctx->setup_layout_stale = 1;
    return b;
}

void rastello_vbuf_destroy(rastello_vbuf_backend *b) {
    if (!b) return;
    if (b->ctx->vbuf_backend == b) {
        b->ctx->vbuf_backend = nullptr;
        b->ctx->setup = nullptr;
    }
    util_aligned_free(b->vertices);
    for (uint32_t i = 0; i < b->bin_capacity; ++i)
        if (!bin_in_slab(b, b->bins[i].tris)) util_aligned_free(b->bins[i].tris);
    util_pages_free(b->bin_slab);
    free(b->bins);
    rastello_setup_destroy(b->setup);
    free(b);
}

bool rastello_vbuf_bins_suit(const rastello_context *ctx, uint64_t vertices, bool wraps) {
    if ((vertices < BIN_MIN_VERTICES && !wraps) || !ctx->vbuf_backend || ctx->reduced_api_prim != PIPE_PRIM_TRIANGLES)
        return false;
    const uint32_t flags = ctx->rasterizer->flags;
    const bool filled = ((flags >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u) == 0 && ((flags >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u) == 0;
    if (!filled || (flags & (PIPE_RASTER_DISCARD | PIPE_RASTER_POLY_SMOOTH)) || (ctx->debug & RASTELLO_DEBUG_NO_RAST)) return false;
    // The setup counts primitives for the statistics queries: once per tile when binned.
    if (ctx->active_statistics_queries || ctx->gs) return false;
    const zirc_shader_summary *vs = draw_output_summary(ctx->base.draw_module);
    if (vs && (vs->writes_layer || vs->writes_viewport_index)) return false;
    if (!ctx->fs_variant) return false;
    const zirc_shader_summary &fs = ctx->fs_variant->summary;
    if (fs.reads_primitive_id || fs.opcode_uses[ZIRC_OPCODE_STORE]) return false;
    for (uint32_t op = ZIRC_OPCODE_ATOMUADD; op <= ZIRC_OPCODE_ATOMIMAX; ++op)
        if (fs.opcode_uses[op]) return false;
    const uint32_t columns = (uint32_t(ctx->clip.maxx) + RASTELLO_TILE_SIZE - 1) / RASTELLO_TILE_SIZE;
    const uint32_t rows = (uint32_t(ctx->clip.maxy) + RASTELLO_TILE_SIZE - 1) / RASTELLO_TILE_SIZE;
    return ctx->clip.minx < ctx->clip.maxx && ctx->clip.miny < ctx->clip.maxy && columns * rows <= BIN_MAX_TILES;
}

bool rastello_vbuf_begin_bins(rastello_vbuf_backend *b, uint64_t vertices) {
    const pipe_scissor_rect &clip = b->ctx->clip;
    const uint32_t columns = (uint32_t(clip.maxx) + RASTELLO_TILE_SIZE - 1) / RASTELLO_TILE_SIZE;
    const uint32_t rows = (uint32_t(clip.maxy) + RASTELLO_TILE_SIZE - 1) / RASTELLO_TILE_SIZE;
    if (columns * rows > b->bin_capacity) {
        auto *grown = static_cast<rastello_bin *>(realloc(b->bins, size_t(columns) * rows * sizeof(rastello_bin)));
        if (!grown) return false;
        for (uint32_t i = b->bin_capacity; i < columns * rows; ++i) grown[i] = rastello_bin{};
        b->bins = grown;
        b->bin_capacity = columns * rows;
    }
    // What bin_triangle adds to a triangle's bounds, and the limits it holds them to.
    const float o = (b->ctx->rasterizer->flags & PIPE_RASTER_HALF_PIXEL_CENTER) ? 0.5f : 0.0f;
    const float offsets[4] = {o, -o, o - 1.0f, -o};
    const float first[4] = {float(clip.minx / RASTELLO_TILE_SIZE), float(clip.miny / RASTELLO_TILE_SIZE),
                            float(clip.minx / RASTELLO_TILE_SIZE), float(clip.miny / RASTELLO_TILE_SIZE)};
    const float last[4] = {float((clip.maxx - 1u) / RASTELLO_TILE_SIZE), float((clip.maxy - 1u) / RASTELLO_TILE_SIZE),
                           float((clip.maxx - 1u) / RASTELLO_TILE_SIZE), float((clip.maxy - 1u) / RASTELLO_TILE_SIZE)};
    const float reach_lo[4] = {0.0f, 0.0f, float(clip.minx), float(clip.miny)};  // the high corner's
    const float reach_hi[4] = {float(clip.maxx), float(clip.maxy), 0.0f, 0.0f};  // the low corner's
    memcpy(b->bin_offsets, offsets, sizeof offsets);
    memcpy(b->bin_first, first, sizeof first);
    memcpy(b->bin_last, last, sizeof last);
    memcpy(b->bin_reach_lo, reach_lo, sizeof reach_lo);
    memcpy(b->bin_reach_hi, reach_hi, sizeof reach_hi);
    // The records keep their storage from draw to draw; all are empty between draws.
    b->bin_columns = columns;
    b->bin_rows = rows;
    b->binned = 0;
    b->binned_bytes = 0;
    // A bin's first storage: its share of the draw's triangles, and half as much again for the
    // triangles over several tiles and the tiles that get more than their share. Pages of the
    // slab no bin reaches are never touched, while a bin that outgrows its first storage
    // moves to fresh storage of twice the size, copied.
    const uint64_t share = vertices / 3 * 3 / 2 / (uint64_t(columns) * rows);
    b->bin_first_capacity = uint32_t(share < BIN_MIN_TRIANGLES ? BIN_MIN_TRIANGLES : share < BIN_ENTRIES / 16 ? share : BIN_ENTRIES / 16);
    b->probe_triangles = b->probe_moves = 0;
    b->probe_bin = 0xFFFFFFFFu;
    b->binning = true;
    return true;
}

void rastello_vbuf_flush_bins(rastello_vbuf_backend *b) {
    if (b->binned) {
        rastello_context *ctx = b->ctx;
        rastello_setup_context *s = b->setup;
        const pipe_scissor_rect clip = ctx->clip;
        const size_t stride = b->bin_stride, entry = b->bin_entry;
        const bool compact = entry != 3 * stride, last = b->bin_provoking_last;
        constexpr uint32_t T = RASTELLO_TILE_SIZE;
        for (uint32_t r = 0; r < b->bin_rows; ++r)
            for (uint32_t c = 0; c < b->bin_columns; ++c) {
                rastello_bin &bin = b->bins[r * b->bin_columns + c];
                if (!bin.bytes) continue;
                // The clip rectangle within the tile: the setup scans only the tile's pixels, which
                // are the pixels of the triangles there as scanned whole.
                ctx->clip.minx = uint16_t(c * T > clip.minx ? c * T : clip.minx);
                ctx->clip.miny = uint16_t(r * T > clip.miny ? r * T : clip.miny);
                ctx->clip.maxx = uint16_t((c + 1) * T < clip.maxx ? (c + 1) * T : clip.maxx);
                ctx->clip.maxy = uint16_t((r + 1) * T < clip.maxy ? (r + 1) * T : clip.maxy);
                s->tri_inputs_stale = true;
                if (compact) {
                    // The provoking vertex, then the other two in their order.
                    for (const uint8_t *t = bin.tris, *const end = bin.tris + bin.bytes; t != end; t += entry) {
                        const auto provoking = reinterpret_cast<rastello_vertex>(t);
                        const auto next = reinterpret_cast<rastello_vertex>(t + stride);
                        const auto after = reinterpret_cast<rastello_vertex>(t + stride + 16);
                        if (last) rastello_setup_tri(s, next, after, provoking);
                        else rastello_setup_tri(s, provoking, next, after);
                    }
                } else {
                    for (const uint8_t *t = bin.tris, *const end = bin.tris + bin.bytes; t != end; t += entry)
                        rastello_setup_tri(s, reinterpret_cast<rastello_vertex>(t), reinterpret_cast<rastello_vertex>(t + stride),
                                           reinterpret_cast<rastello_vertex>(t + 2 * stride));
                }
                bin.bytes = 0;
            }
        ctx->clip = clip;
        s->tri_inputs_stale = true;
        b->binned = 0;
        b->binned_bytes = 0;
    }
}

void rastello_vbuf_end_bins(rastello_vbuf_backend *b) {
    rastello_vbuf_flush_bins(b);
    b->binning = false;
}

void rastello_vbuf_end_held_bins(rastello_context *ctx) {
    rastello_vbuf_backend *b = ctx->vbuf_backend;
    if (!b || !b->held) return;
    // No longer held first: drawing the bins maps textures through the guarded hooks.
    b->held = false;
    rastello_vbuf_end_bins(b);
}

// The emitted layout puts the position first and then every output of the last vertex
// stage in order, so that attribute 0 of a vertex is always the window position; the setup
// layout names, per fragment-shader input, the emitted attribute it reads.
void rastello_update_vertex_layouts(rastello_context *ctx) {
    if (!ctx->setup_layout_stale || !ctx->vbuf_backend) return;
    draw_module *draw = ctx->base.draw_module;
    draw_emit_layout &emit = ctx->vbuf_backend->layout;
    emit = draw_emit_layout{};
    const uint32_t outputs = draw_total_outputs(draw);
    const uint32_t pos = draw_position_output(draw);
    int32_t attrib_of_slot[DRAW_MAX_SHADER_OUTPUTS + DRAW_MAX_EXTRA_OUTPUTS];
    for (int32_t &a : attrib_of_slot) a = 0;
    emit.attrib[emit.count++] = draw_emit_attrib(RASTELLO_INTERP_PERSPECTIVE, EMIT_4F, pos < outputs ? pos : 0);
    for (uint32_t slot = 0; slot < outputs && emit.count < DRAW_EMIT_MAX_ATTRIBS; ++slot) {
        if (slot == pos) continue;
        attrib_of_slot[slot] = int32_t(emit.count);
        emit.attrib[emit.count++] = draw_emit_attrib(RASTELLO_INTERP_PERSPECTIVE, EMIT_4F, slot);
    }
    draw_emit_layout_size(&emit);

    rastello_vertex_info &vi = ctx->setup_layout;
    vi = rastello_vertex_info{};
    vi.psize_slot = vi.layer_slot = -1;
    const zirc_shader_summary *fs = ctx->fs_variant ? &ctx->fs_variant->summary : nullptr;
    const bool flat = ctx->rasterizer->flags & PIPE_RASTER_FLATSHADE;
    auto attrib_for = [&](int32_t slot) -> uint8_t {
        if (slot < 0 || uint32_t(slot) >= outputs || uint32_t(slot) == pos) return 0;
        return uint8_t(attrib_of_slot[slot]);
    };
    if (fs) {
        vi.count = fs->input_count < RASTELLO_SETUP_MAX_INPUTS ? fs->input_count : RASTELLO_SETUP_MAX_INPUTS;
        for (uint32_t i = 0; i < vi.count; ++i) {
            const uint32_t name = fs->input_names[i], index = fs->input_name_indices[i];
            uint8_t mode;
            switch (fs->input_interp[i]) {
            case ZIRC_INTERPOLATE_CONSTANT: mode = RASTELLO_INTERP_CONSTANT; break;
            case ZIRC_INTERPOLATE_LINEAR: mode = RASTELLO_INTERP_LINEAR; break;
            case ZIRC_INTERPOLATE_COLOR: mode = RASTELLO_INTERP_LINEAR; break;
            default: mode = RASTELLO_INTERP_PERSPECTIVE; break;
            }
            if (name == ZIRC_SEMANTIC_POSITION) mode = RASTELLO_INTERP_POS;
            else if (name == ZIRC_SEMANTIC_COLOR && fs->input_interp[i] == ZIRC_INTERPOLATE_COLOR)
                mode = flat ? RASTELLO_INTERP_CONSTANT : RASTELLO_INTERP_PERSPECTIVE;
            int32_t slot = draw_find_output_slot(draw, name, index);
            if (slot < 0 && name == ZIRC_SEMANTIC_COLOR) slot = draw_find_output_slot(draw, ZIRC_SEMANTIC_BCOLOR, index);
            vi.interp[i] = mode;
            vi.src[i] = attrib_for(slot);
        }
    }
    const zirc_shader_summary *vs = draw_output_summary(draw);
    // The program's point size counts only when the raster state says so (GL_PROGRAM_POINT_SIZE);
    // otherwise the raster state's size does, whatever the program writes.
    if (vs && vs->writes_point_size && (ctx->rasterizer->flags & PIPE_RASTER_POINT_SIZE_PER_VERTEX)) {
        const int32_t slot = draw_find_output_slot(draw, ZIRC_SEMANTIC_PSIZE, 0);
        if (slot >= 0) vi.psize_slot = attrib_for(slot);
    }
    if (vs && vs->writes_layer) {
        const int32_t slot = draw_find_output_slot(draw, ZIRC_SEMANTIC_LAYER, 0);
        if (slot >= 0) vi.layer_slot = attrib_for(slot);
    }
    if (ctx->setup) ctx->setup->tri_inputs_stale = true;
    ctx->setup_layout_stale = 0;
}
