// The clip test: clip masks and edge flags in every vertex header, the viewport transform
// of the vertices that need no clipping, and whether the run must go through the stages.
#include <math.h>
#include <string.h>

#include <bit>

#include <emmintrin.h>

#include "pipe/draw/draw_private.h"

namespace {

bool not_finite(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0x7F800000u; }

uint32_t verts_per_prim(uint32_t prim) {
    switch (prim) {
    case PIPE_PRIM_POINTS: return 1;
    case PIPE_PRIM_LINES:
    case PIPE_PRIM_LINE_LOOP:
    case PIPE_PRIM_LINE_STRIP: return 2;
    case PIPE_PRIM_LINES_ADJACENCY:
    case PIPE_PRIM_LINE_STRIP_ADJACENCY: return 4;
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY: return 6;
    default: return 3;
    }
}

float dot4(const float a[4], const float b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// One template serves every flag set; the common sets are instantiated with constant flags
// so that their per-vertex loop carries no flag tests.
template <bool Fixed, uint32_t FixedFlags>
bool clip_test(draw_clip_test *test, const draw_vertex_info *info, const draw_prim_info *prims) {
    draw_module *draw = test->draw;
    uint32_t flags = Fixed ? FixedFlags : test->flags;
    const uint32_t pos = draw_position_output(draw);
    const uint32_t cv = draw_clipvertex_output(draw);
    const uint32_t ef = draw->vs && !draw->gs ? draw->vs->edgeflag_output : DRAW_SLOT_NONE;
    const uint32_t vpi = draw_viewport_index_output(draw);
    const uint32_t c0 = draw_clipdistance_output(draw, 0), c1 = draw_clipdistance_output(draw, 1);
    const uint32_t num_cd = draw_num_clipdistances(draw);
    const bool have_cd = !(c0 == pos && c1 == pos);
    // Written clip distances clip only on the planes the raster state enables, as user planes.
    const uint32_t ucp = draw->raster ? draw->raster->clip_plane_enable : 0;
    // The viewport index is the primitive's, taken from its provoking vertex: the first or
    // the last of each group of a list; a vertex of a strip, fan or loop, which serves
    // several primitives, goes by its own.
    const uint32_t prim = prims->prim;
    const bool list = prim == PIPE_PRIM_POINTS || prim == PIPE_PRIM_LINES || prim == PIPE_PRIM_TRIANGLES;
    const uint32_t per_prim = list ? verts_per_prim(prim) : 1;
    const bool first_pv = draw->raster && (draw->raster->flags & PIPE_RASTER_FLATSHADE_FIRST);
    uint32_t viewport = 0;
    bool need_pipeline = false;
    for (uint32_t i = 0; i < info->count; ++i) {
        draw_vertex *v = draw_vertex_at(info->verts, info->stride, i);
        if (vpi != DRAW_SLOT_NONE && i % per_prim == 0) {
            const uint32_t last = i + per_prim - 1 < info->count ? i + per_prim - 1 : i;
            uint32_t index;
            memcpy(&index, draw_vertex_slot(draw_vertex_at(info->verts, info->stride, first_pv ? i : last), vpi), 4);
            viewport = index < PIPE_MAX_VIEWPORTS ? index : 0;
        }
        v->header = DRAW_VERTEX_HEADER_INIT;
        float *p = draw_vertex_slot(v, pos);
        uint32_t mask = 0;
        const float *clip = (flags & DRAW_CLIP_USER) && cv != DRAW_SLOT_NONE ? draw_vertex_slot(v, cv) : p;
        memcpy(v->clip_pos, clip, 16);
        memcpy(v->pre_clip_pos, p, 16);
        const float w = p[3];
        // The plane tests w - x < 0, x + w < 0, w - y < 0, y + w < 0 (x and y halved for the
        // guard band), then z + w < 0 (z < 0 for the half range) and w - z < 0, one vector each:
        // a sum is written as w minus the negated value, which is the same operation.
        const __m128 pv = _mm_loadu_ps(p), wv = _mm_set1_ps(w), zero = _mm_setzero_ps();
        const __m128 negate_odd = _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN));
        if (flags & (DRAW_CLIP_GUARD_XY | DRAW_CLIP_XY)) {
            __m128 xy = _mm_shuffle_ps(pv, pv, _MM_SHUFFLE(1, 1, 0, 0));
            if (flags & DRAW_CLIP_GUARD_XY) xy = _mm_mul_ps(xy, _mm_set1_ps(0.5f));
            mask |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(_mm_sub_ps(wv, _mm_xor_ps(xy, negate_odd)), zero)));
        }
        if (flags & (DRAW_CLIP_Z | DRAW_CLIP_HALF_Z)) {
            const __m128 zv = _mm_shuffle_ps(pv, pv, _MM_SHUFFLE(2, 2, 2, 2));
            __m128 zl = _mm_sub_ps(wv, _mm_xor_ps(zv, _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, 0, 0))));
            if (!(flags & DRAW_CLIP_Z)) zl = _mm_move_ss(zl, zv);
            mask |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(zl, zero)) & 3) << 4;
        }
        if (flags & DRAW_CLIP_USER) {
            for (uint32_t bits = ucp; bits != 0; bits &= bits - 1) {
                const uint32_t k = static_cast<uint32_t>(__builtin_ctz(bits));
                if (have_cd && num_cd != 0) {
                    v->header |= DRAW_VERTEX_HAVE_CLIPDIST;
                    const uint32_t slot = k < 4 ? c0 : c1;
                    const float d = slot != DRAW_SLOT_NONE ? draw_vertex_slot(v, slot)[k & 3u] : 0.0f;
                    if (d < 0 || not_finite(d)) mask |= 1u << (6 + k);
                } else if (dot4(draw->planes[6 + k], v->clip_pos) < 0) {
                    mask |= 1u << (6 + k);
                }
            }
        }
        v->header |= mask & DRAW_VERTEX_CLIPMASK;
        if ((flags & DRAW_CLIP_VIEWPORT) && mask == 0) {
            const draw_viewport &vp = draw->viewports[viewport];
            const float r = 1.0f / w;
            const __m128 scale = _mm_setr_ps(vp.scale[0], vp.scale[1], vp.scale[2], 0.0f);
            const __m128 translate = _mm_setr_ps(vp.translate[0], vp.translate[1], vp.translate[2], 0.0f);
            _mm_storeu_ps(p, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(pv, _mm_set1_ps(r)), scale), translate));
            p[3] = r;
        }
        if ((flags & DRAW_CLIP_EDGEFLAG) && ef != 0 && ef != DRAW_SLOT_NONE) {
            if (draw_vertex_slot(v, ef)[0] != 1.0f) {
                v->header &= ~DRAW_VERTEX_EDGEFLAG;
                need_pipeline = true;
            }
        }
        if (mask) need_pipeline = true;
    }
    return need_pipeline;
}

draw_clip_test_fn choose(uint32_t flags) {
    switch (flags) {
    case 0: return clip_test<true, 0>;
    case 18: return clip_test<true, 18>;
    case 19: return clip_test<true, 19>;
    case 20: return clip_test<true, 20>;
    case 21: return clip_test<true, 21>;
    case 27: return clip_test<true, 27>;
    case 59: return clip_test<true, 59>;
    case 84: return clip_test<true, 84>;
    default: return clip_test<false, 0>;
    }
}

// The lanes form of clip_test for the flag sets without user planes or edge flags: the same
// operations on each lane, so every stored byte and every mask bit is the same.
// With Window set only the mapped positions are stored, four floats at first, stride apart
// (a back-end vertex): for a run whose every mask is zero they are what run would store.
template <uint32_t Flags, bool Window>
inline __attribute__((always_inline)) uint32_t clip_values(const draw_clip_test *test, __m128 x, __m128 y, __m128 z,
                                                           __m128 w, uint8_t *first, uint32_t stride,
                                                           uint32_t position_slot, uint32_t n) {
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    // Mask bit b of every lane whose plane value is below zero.
    auto bit = [zero](__m128 value, int b) {
        return _mm_slli_epi32(_mm_srli_epi32(_mm_castps_si128(_mm_cmplt_ps(value, zero)), 31), b);
    };
    __m128i mask = _mm_setzero_si128();
    if constexpr ((Flags & (DRAW_CLIP_GUARD_XY | DRAW_CLIP_XY)) != 0) {
        __m128 hx = x, hy = y;
        if constexpr ((Flags & DRAW_CLIP_GUARD_XY) != 0) {
            hx = _mm_mul_ps(x, _mm_set1_ps(0.5f));
            hy = _mm_mul_ps(y, _mm_set1_ps(0.5f));
        }
        mask = _mm_or_si128(mask, bit(_mm_sub_ps(w, hx), 0));
        mask = _mm_or_si128(mask, bit(_mm_sub_ps(w, _mm_xor_ps(hx, sign)), 1));
        mask = _mm_or_si128(mask, bit(_mm_sub_ps(w, hy), 2));
        mask = _mm_or_si128(mask, bit(_mm_sub_ps(w, _mm_xor_ps(hy, sign)), 3));
    }
    if constexpr ((Flags & DRAW_CLIP_Z) != 0) mask = _mm_or_si128(mask, bit(_mm_sub_ps(w, _mm_xor_ps(z, sign)), 4));
    else if constexpr ((Flags & DRAW_CLIP_HALF_Z) != 0) mask = _mm_or_si128(mask, bit(z, 4));
    if constexpr ((Flags & (DRAW_CLIP_Z | DRAW_CLIP_HALF_Z)) != 0) mask = _mm_or_si128(mask, bit(_mm_sub_ps(w, z), 5));

    __m128 p0 = x, p1 = y, p2 = z, p3 = w;
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    __m128 q0 = p0, q1 = p1, q2 = p2, q3 = p3;
    if constexpr ((Flags & DRAW_CLIP_VIEWPORT) != 0) {
        // Lanes with no clip bit are mapped: (p * (1 / w)) * scale + translate, w becomes 1 / w.
        const draw_viewport &vp = test->draw->viewports[0];
        const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), w);
        const __m128 keep = _mm_castsi128_ps(_mm_cmpeq_epi32(mask, _mm_setzero_si128()));
        auto map = [&](__m128 c, float scale, float translate) {
            const __m128 mapped = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(c, r), _mm_set1_ps(scale)), _mm_set1_ps(translate));
            return _mm_or_ps(_mm_and_ps(keep, mapped), _mm_andnot_ps(keep, c));
        };
        q0 = map(x, vp.scale[0], vp.translate[0]);
        q1 = map(y, vp.scale[1], vp.translate[1]);
        q2 = map(z, vp.scale[2], vp.translate[2]);
        q3 = _mm_or_ps(_mm_and_ps(keep, r), _mm_andnot_ps(keep, w));
        _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    }
    // Lanes past the run keep their vertices untouched and add nothing to the result.
    mask = _mm_and_si128(mask, _mm_cmpgt_epi32(_mm_set1_epi32(int32_t(n)), _mm_setr_epi32(0, 1, 2, 3)));
    auto store = [&](uint32_t lane, __m128 pre, __m128 post, uint32_t bits) {
        if (lane >= n) return;
        if constexpr (Window) {
            _mm_storeu_ps(reinterpret_cast<float *>(first + size_t{lane} * stride), post);
            return;
        }
        auto *v = reinterpret_cast<draw_vertex *>(first + size_t{lane} * stride);
        v->header = DRAW_VERTEX_HEADER_INIT | bits;
        _mm_storeu_ps(v->clip_pos, pre);
        _mm_storeu_ps(v->pre_clip_pos, pre);
        _mm_storeu_ps(draw_vertex_slot(v, position_slot), post);
    };
    store(0, p0, q0, uint32_t(_mm_cvtsi128_si32(mask)));
    store(1, p1, q1, uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(mask, _MM_SHUFFLE(1, 1, 1, 1)))));
    store(2, p2, q2, uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(mask, _MM_SHUFFLE(2, 2, 2, 2)))));
    store(3, p3, q3, uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(mask, _MM_SHUFFLE(3, 3, 3, 3)))));
    const __m128i pairs = _mm_or_si128(mask, _mm_shuffle_epi32(mask, _MM_SHUFFLE(1, 0, 3, 2)));
    return uint32_t(_mm_cvtsi128_si32(_mm_or_si128(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)))));
}

template <uint32_t Flags, bool Window = false>
OS_VECTOR_CALLS uint32_t clip_lanes(const draw_clip_test *test, const zirc_reg &position, uint8_t *first, uint32_t stride,
                    uint32_t position_slot, uint32_t n) {
    return clip_values<Flags, Window>(test, _mm_load_ps(position.c[0].f), _mm_load_ps(position.c[1].f),
                                      _mm_load_ps(position.c[2].f), _mm_load_ps(position.c[3].f), first, stride,
                                      position_slot, n);
}

// The transform form's run with the window lanes: per group of four vertices the input
// transposed into lanes, each channel's sum of products done as the program's MUL and MADs
// do it, the position through clip_values and the copies moved vertex by vertex; the lanes
// stay in registers from the fetched inputs to the target's vertices.
template <uint32_t Flags>
OS_VECTOR_CALLS uint32_t transform_window(const draw_clip_test *test, const draw_transform_run &run) {
    __m128 row[4][4];
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t c = 0; c < 4; ++c) row[s][c] = _mm_set1_ps(run.rows[s].f[c]);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    uint32_t masks = 0;
    for (uint32_t o = 0; o < run.count; o += 4) {
        const uint32_t n = run.count - o < 4 ? run.count - o : 4;
        const uint8_t *const v = run.in + size_t{o} * run.in_stride;
        uint8_t *const out = run.out + size_t{o} * run.out_stride;
        const uint8_t *const position = v + run.position_input;
        __m128 x, y, z, w;
        if (n == 4) {
            x = _mm_loadu_ps(reinterpret_cast<const float *>(position));
            y = _mm_loadu_ps(reinterpret_cast<const float *>(position + run.in_stride));
            z = _mm_loadu_ps(reinterpret_cast<const float *>(position + 2 * size_t{run.in_stride}));
            w = _mm_loadu_ps(reinterpret_cast<const float *>(position + 3 * size_t{run.in_stride}));
        } else {
            // Only the run's vertices are read; the lanes past it hold zeros and store nothing.
            alignas(16) float tail[4][4] = {};
            for (uint32_t lane = 0; lane < n; ++lane) memcpy(tail[lane], position + size_t{lane} * run.in_stride, 16);
            x = _mm_load_ps(tail[0]), y = _mm_load_ps(tail[1]), z = _mm_load_ps(tail[2]), w = _mm_load_ps(tail[3]);
        }
        _MM_TRANSPOSE4_PS(x, y, z, w);
        __m128 p[4];
        for (uint32_t c = 0; c < 4; ++c) {
            __m128 sum = _mm_mul_ps(x, row[0][c]);
            sum = _mm_add_ps(_mm_mul_ps(y, row[1][c]), sum);
            sum = _mm_add_ps(_mm_mul_ps(z, row[2][c]), sum);
            p[c] = _mm_add_ps(_mm_mul_ps(w, row[3][c]), sum);
        }
        masks |= clip_values<Flags, true>(test, p[0], p[1], p[2], p[3], out + run.position_at, run.out_stride, 0, n);
        for (uint32_t k = 0; k < run.copy_count; ++k) {
            for (uint32_t lane = 0; lane < n; ++lane) {
                __m128 value = _mm_loadu_ps(reinterpret_cast<const float *>(v + size_t{lane} * run.in_stride + run.from[k]));
                // As the clamped store of the lanes: a NaN passes, -0 stays -0.
                if (run.clamp[k]) value = _mm_min_ps(one, _mm_max_ps(zero, value));
                _mm_storeu_ps(reinterpret_cast<float *>(out + size_t{lane} * run.out_stride + run.at[k]), value);
            }
        }
    }
    return masks;
}

// The flag sets with lanes forms: frustum planes and the viewport, in the combinations the
// draws use.
constexpr uint32_t lanes_flag_sets[] = {0, 16, 18, 19, 20, 21, 80, 84, 3, 5, 68};

// The lanes forms of a flag set, null for a set without them.
template <size_t I = 0>
void choose_lanes(draw_clip_test *test, uint32_t flags) {
    if constexpr (I < sizeof lanes_flag_sets / sizeof lanes_flag_sets[0]) {
        constexpr uint32_t F = lanes_flag_sets[I];
        if (flags != F) return choose_lanes<I + 1>(test, flags);
        test->lanes = clip_lanes<F, false>;
        test->window_lanes = clip_lanes<F, true>;
        test->window_transform = transform_window<F>;
    } else {
        test->lanes = test->window_lanes = nullptr;
        test->window_transform = nullptr;
    }
}

}  // namespace

bool draw_clip_test_in_lanes(const draw_clip_test *test, uint32_t prim) {
    const draw_module *draw = test->draw;
    const draw_vertex_program *vs = draw->vs;
    return test->lanes && vs && !draw->gs && vs->position_output < vs->num_outputs &&
           vs->viewport_index_output == DRAW_SLOT_NONE && draw_num_clipdistances(draw) == 0 && !draw_so_info(draw) &&
           !draw_prim_assembler_needed(draw, prim);
}

void draw_clip_test_prepare(draw_clip_test *test, bool clip_xy, bool clip_z, bool clip_user, bool guard_band,
                            bool bypass_viewport, bool half_z, bool edge_flags) {
    draw_module *draw = test->draw;
    guard_band = guard_band && half_z;
    uint32_t flags = 0;
    if (clip_xy) {
        static constexpr float guard[4][4] = {{-0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, -0.5f, 0, 1}, {0, 0.5f, 0, 1}};
        static constexpr float plain[4][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}};
        flags |= guard_band ? DRAW_CLIP_GUARD_XY : DRAW_CLIP_XY;
        memcpy(draw->planes, guard_band ? guard : plain, sizeof plain);
    }
    if (clip_z) {
        flags |= half_z ? DRAW_CLIP_HALF_Z : DRAW_CLIP_Z;
        const float plane[4] = {0, 0, 1, half_z ? 0.0f : 1.0f};
        memcpy(draw->planes[4], plane, sizeof plane);
    }
    if (clip_user) flags |= DRAW_CLIP_USER;
    if (!bypass_viewport) flags |= DRAW_CLIP_VIEWPORT;
    if (edge_flags) flags |= DRAW_CLIP_EDGEFLAG;
    test->flags = flags;
    test->run = choose(flags);
    choose_lanes(test, flags);
}
