// The vector sampling path of 2D, 2D array and cube views of 8-bit unorm, half-float, float and
// depth formats: the four lanes' levels as the mip filters choose them, their coordinates, wraps
// and weights four lanes at once, the texels read from the stored rows and converted as the
// format's unpack does (half floats by F16C where the processor has it), the shadow compare of
// each texel before the filters, and the bilinear and level blends of the per-lane filters.
#include "pipe/rastello/rastello_tex_vector.h"

#include <math.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/rastello/rastello_resource.h"
#include "pipe/rastello/rastello_tex_vector_lanes.h"
#include "pipe/util/u_cpu_detect.h"

using namespace rastello_vector;

uint8_t rastello_vector_format_of(const pipe_sampler_view *templ, const pipe_resource *resource) {
    const pipe_texture_target t = templ->target;
    if ((t != PIPE_TARGET_2D && t != PIPE_TARGET_2D_ARRAY && t != PIPE_TARGET_CUBE) || resource->nr_samples > 1 ||
        util_format_get_blocksize(resource->format) != util_format_get_blocksize(templ->format))
        return 0;
    for (uint32_t k = 1; k < VECTOR_FORMAT_COUNT; ++k)
        if (VECTOR_FORMATS[k].format == templ->format) return uint8_t(k);
    return 0;
}

#if defined(__SSE2__)
namespace {

// One pass over the four lanes at one level each: every lane's corners (i0 j0, i1 j0, i0 j1,
// i1 j1) as texel indices, the weights, whether the lane filters linearly and where its level
// and layer are stored.
struct vector_pass {
    alignas(16) int32_t x[4][4], y[4][4];  // corner, lane
    alignas(16) float wi[4], wj[4];
    alignas(16) int32_t nearest[4];  // -1 for a lane that takes its first corner as it is
    alignas(16) int32_t w[4], h[4];
    const uint8_t *base[4];
    uint32_t stride[4];
    // Where every lane reads one level and layer whose row stride and size are below 2^15:
    // the texel size in the low 16 bits and the stride in the high ones (corner_of), else 0.
    int32_t madd;
    bool any_linear, any_nearest;
};

// What a quad's lanes share: the view's stored texture, the sampler's wraps and the offsets.
struct vector_quad {
    const rastello_sampler_view *v;
    const rastello_sampler *sm;
    const rastello_resource *r;
    const vector_format_row *row;
    uint32_t ws, wt;
    bool pot_repeat;  // the power-of-two repeat filters of a 2D view, as rastello_get_img_filter picks them
    // A wrap clamps to the border: the only one whose indices can lie outside the level.
    bool border;
    int32_t o0, o1;
};

// Lane j's indices and weights at one level and filter, those of the image filter the
// per-lane path calls: img_pot_repeat_* over a power-of-two repeating 2D view, else the
// sampler's wrap functions.
void lane_coords(const vector_quad &q, int32_t w, int32_t h, bool linear, float s, float t, int j, vector_pass *out) {
    int32_t i0, i1, j0, j1;
    float wi = 0.0f, wj = 0.0f;
    if (q.pot_repeat && linear) {
        const float u = float(w) * s - 0.5f + float(q.o0), uv = float(h) * t - 0.5f + float(q.o1);
        const int32_t fu = rastello_ifloor(u), fv = rastello_ifloor(uv);
        i0 = fu & (w - 1), j0 = fv & (h - 1), i1 = (i0 + 1) & (w - 1), j1 = (j0 + 1) & (h - 1);
        wi = u - float(fu), wj = uv - float(fv);
    } else if (q.pot_repeat) {
        i0 = i1 = rastello_ifloor(float(w) * s + float(q.o0)) & (w - 1);
        j0 = j1 = rastello_ifloor(float(h) * t + float(q.o1)) & (h - 1);
    } else if (linear) {
        q.sm->linear_texcoord_s(s, w, q.o0, &i0, &i1, &wi);
        q.sm->linear_texcoord_t(t, h, q.o1, &j0, &j1, &wj);
    } else {
        i0 = i1 = q.sm->nearest_texcoord_s(s, w, q.o0);
        j0 = j1 = q.sm->nearest_texcoord_t(t, h, q.o1);
    }
    out->x[0][j] = i0, out->x[1][j] = i1, out->x[2][j] = i0, out->x[3][j] = i1;
    out->y[0][j] = j0, out->y[1][j] = j0, out->y[2][j] = j1, out->y[3][j] = j1;
    out->wi[j] = wi, out->wj[j] = wj;
    out->nearest[j] = linear ? 0 : -1;
}

// The four lanes' indices and weights at one level and filter in vectors; false when a wrap
// has no vector form for these lanes (lane_coords then serves them).
template <bool LINEAR>
bool quad_coords(const vector_quad &q, int32_t w, int32_t h, const float *s, const float *t, vector_pass *out) {
    lane_indices n;
    if (!indices_of<LINEAR>(q.pot_repeat, q.ws, q.wt, w, h, q.o0, q.o1, s, t, &n)) return false;
    const __m128i i0 = n.i0, i1 = n.i1, j0 = n.j0, j1 = n.j1;
    const __m128 wi = n.wi, wj = n.wj;
    auto store = [](int32_t *dst, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i *>(dst), v); };
    store(out->x[0], i0), store(out->x[1], i1), store(out->x[2], i0), store(out->x[3], i1);
    store(out->y[0], j0), store(out->y[1], j0), store(out->y[2], j1), store(out->y[3], j1);
    _mm_store_ps(out->wi, wi);
    _mm_store_ps(out->wj, wj);
    store(out->nearest, set1(LINEAR ? 0 : -1));
    return true;
}

// The four lanes' levels, layers and filters in one pass, and what they share (found as they
// are chosen, not read back).
struct lane_levels {
    uint32_t level[4];
    int32_t layer[4];
    bool linear[4];
    bool same_level, same_filter, one_image;
};

// The pass of four lanes at their levels; false when a level is not stored. Called per quad
// from sample_quad, in the chain's convention.
OS_VECTOR_CALLS bool plan_pass(const vector_quad &q, const lane_levels &lanes, const float *s, const float *t, vector_pass *out) {
    const pipe_resource *tex = q.v->base.texture;
    const bool one_image = lanes.one_image;
    out->any_linear = lanes.linear[0] || lanes.linear[1] || lanes.linear[2] || lanes.linear[3];
    out->any_nearest = !(lanes.linear[0] && lanes.linear[1] && lanes.linear[2] && lanes.linear[3]);
    for (int j = 0; j < 4; ++j) {
        if (j && one_image) {
            out->base[j] = out->base[0], out->stride[j] = out->stride[0], out->w[j] = out->w[0], out->h[j] = out->h[0];
            continue;
        }
        const uint32_t level = lanes.level[j];
        if (level > tex->last_level || level >= RASTELLO_MAX_LEVELS) return false;
        out->base[j] = q.r->storage + rastello_image_offset(q.r, level, uint32_t(lanes.layer[j]));
        out->stride[j] = q.r->row_stride[level];
        out->w[j] = level_size(tex->width, level), out->h[j] = level_size(tex->height, level);
    }
    out->madd = one_image && out->stride[0] < 32768 && out->w[0] <= 32768 && out->h[0] <= 32768
                    ? int32_t(q.row->bytes | out->stride[0] << 16)
                    : 0;
    if (lanes.same_level && lanes.same_filter &&
        (lanes.linear[0] ? quad_coords<true>(q, out->w[0], out->h[0], s, t, out)
                         : quad_coords<false>(q, out->w[0], out->h[0], s, t, out)))
        return true;
    for (int j = 0; j < 4; ++j) lane_coords(q, out->w[j], out->h[j], lanes.linear[j], s[j], t[j], j, out);
    return true;
}

void corner_of(const vector_quad &q, const vector_pass &pass, int k, corner_texels *c) {
    const auto load_lanes = [](const int32_t *p) { return _mm_load_si128(reinterpret_cast<const __m128i *>(p)); };
    const __m128i x = load_lanes(pass.x[k]), y = load_lanes(pass.y[k]), none = set1(-1);
    // Repeat, clamp to edge and mirrored repeat keep every index inside the level.
    const __m128i inside = q.border ? _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(x, none), _mm_cmpgt_epi32(y, none)),
                                                    _mm_and_si128(_mm_cmpgt_epi32(load_lanes(pass.w), x),
                                                                  _mm_cmpgt_epi32(load_lanes(pass.h), y)))
                                    : none;
    c->outside = _mm_castsi128_ps(_mm_andnot_si128(inside, none));
    if (pass.madd) {
        // One level and layer, indices and row stride below 2^15; the outside lanes read
        // texel (0, 0).
        texels_at(pass.base[0], set1(pass.madd), _mm_and_si128(x, inside), _mm_and_si128(y, inside), c);
        return;
    }
    alignas(16) int32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(o), inside);
    const uint32_t bytes = q.row->bytes;
    for (int j = 0; j < 4; ++j)
        c->at[j] = o[j] ? pass.base[j] + size_t(uint32_t(pass.y[k][j])) * pass.stride[j] + size_t(uint32_t(pass.x[k][j])) * bytes
                        : ZERO_TEXEL;
}

// The sampler's compare of each lane's reference with a texel value: 1.0 where it holds.
inline __m128 compare_lanes(uint32_t func, __m128 ref, __m128 texel) {
    __m128 m;
    switch (func) {
    case 0: m = _mm_setzero_ps(); break;
    case 1: m = _mm_cmplt_ps(ref, texel); break;
    case 2: m = _mm_cmpeq_ps(ref, texel); break;
    case 3: m = _mm_cmple_ps(ref, texel); break;
    case 4: m = _mm_cmpgt_ps(ref, texel); break;
    case 5: m = _mm_cmpneq_ps(ref, texel); break;
    case 6: m = _mm_cmpge_ps(ref, texel); break;
    default: m = _mm_castsi128_ps(set1(-1)); break;
    }
    return _mm_and_ps(m, _mm_set1_ps(1.0f));
}

// The shadow compare of the quad: on, its function and each lane's reference.
struct vector_compare {
    bool on;
    uint32_t func;
    __m128 ref;
};

// One pass's four channels: the corners read, converted, given the border colour where they
// lie outside, compared when the sampler compares, then blended as img_2d_linear blends them
// (lerp4 on the two rows, then between them); a nearest lane takes its first corner.
#if defined(__x86_64__) || defined(__i386__)
// A lane's two texels of a row from p as eight floats: h0 h1 h2 h3 | h4 h5 h6 h7 of a pair of
// eight-byte texels; of a pair of six-byte ones h0 h1 h2 h3 | h2 h3 h4 h5 (two eight-byte
// loads within their twelve bytes), the second texel's h3 h4 h5 then moved to the front of its
// half (a fourth channel not stored is replaced by 1 at the end, as the decode gives it).
template <int BYTES>
[[gnu::target("avx,f16c")]] inline __m256 half_pair(const uint8_t *p) {
    if constexpr (BYTES == 8) return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    const __m256 f = _mm256_cvtph_ps(_mm_unpacklo_epi64(load64(p), load64(p + 4)));
    return _mm256_permutevar_ps(f, _mm256_setr_epi32(0, 1, 2, 3, 1, 2, 3, 3));
}

// A linear pass of RGB16F or RGBA16F lanes on one level and layer whose columns are adjacent
// (i1 = i0 + 1 in every lane): each lane's two texels of a row in one conversion of eight
// halves, the blends along both rows at once, then the blend between them, the lanes' results
// transposed to channels: the same operations on the same values as decode_corner and
// bilinear. (The processors with F16C have AVX too.)
template <int BYTES, int CH>
[[gnu::target("avx,f16c")]] inline void half_pairs(const vector_pass &pass, __m128 out[4]) {
    const __m128i madd = set1(pass.madd);
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i *>(pass.x[0]));
    corner_texels row0, row1;
    texels_at(pass.base[0], madd, x, _mm_load_si128(reinterpret_cast<const __m128i *>(pass.y[0])), &row0);
    texels_at(pass.base[0], madd, x, _mm_load_si128(reinterpret_cast<const __m128i *>(pass.y[2])), &row1);
    __m128 lane[4];
    for (int j = 0; j < 4; ++j) {
        const __m256 a = half_pair<BYTES>(row0.at[j]), b = half_pair<BYTES>(row1.at[j]);  // i0 j0 | i1 j0, i0 j1 | i1 j1
        const __m256 left = _mm256_permute2f128_ps(a, b, 0x20), right = _mm256_permute2f128_ps(a, b, 0x31);
        const __m256 rows = _mm256_add_ps(left, _mm256_mul_ps(_mm256_set1_ps(pass.wi[j]), _mm256_sub_ps(right, left)));
        lane[j] = rastello_tex8::lerp_lanes(_mm_set1_ps(pass.wj[j]), _mm256_castps256_ps128(rows), _mm256_extractf128_ps(rows, 1));
    }
    // Lanes to channels, each channel stored once (a copy of the four would be a block move).
    const __m128 t0 = _mm_unpacklo_ps(lane[0], lane[1]), t1 = _mm_unpacklo_ps(lane[2], lane[3]);
    const __m128 t2 = _mm_unpackhi_ps(lane[0], lane[1]), t3 = _mm_unpackhi_ps(lane[2], lane[3]);
    out[0] = _mm_movelh_ps(t0, t1);
    out[1] = _mm_movehl_ps(t1, t0);
    out[2] = _mm_movelh_ps(t2, t3);
    out[3] = CH == 3 ? _mm_set1_ps(1.0f) : _mm_movehl_ps(t3, t2);
}
#endif

template <bool F16C, vector_decode D, int CH>
void filter_pass(const vector_quad &q, const vector_pass &pass, const vector_compare &cmp, __m128 out[4]) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (F16C && D == vector_decode::half && (CH == 3 || CH == 4)) {
        // Every lane linear on one image inside it, without compare: each row's two texels
        // together where the columns are adjacent.
        if (pass.madd && !q.border && !cmp.on && !pass.any_nearest) {
            const __m128i i0 = _mm_load_si128(reinterpret_cast<const __m128i *>(pass.x[0]));
            const __m128i i1 = _mm_load_si128(reinterpret_cast<const __m128i *>(pass.x[1]));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(i1, _mm_add_epi32(i0, set1(1)))) == 0xFFFF)
                return q.row->bytes == 6 ? half_pairs<6, CH>(pass, out) : half_pairs<8, CH>(pass, out);
        }
    }
#endif
    const int corners = pass.any_linear ? 4 : 1;
    __m128 c[4][4];  // corner, channel
    for (int k = 0; k < corners; ++k) {
        corner_texels texels;
        corner_of(q, pass, k, &texels);
        decode_corner<F16C, D, CH>(texels, c[k]);
        if (q.border && _mm_movemask_ps(texels.outside))
            for (int ch = 0; ch < 4; ++ch)
                c[k][ch] = select_ps(texels.outside, _mm_castsi128_ps(set1(int32_t(q.sm->desc.border_color[ch]))), c[k][ch]);
        if (cmp.on) {
            c[k][0] = c[k][1] = c[k][2] = compare_lanes(cmp.func, cmp.ref, c[k][0]);
            c[k][3] = _mm_set1_ps(1.0f);
        }
    }
    if (corners == 1) {
        for (int ch = 0; ch < 4; ++ch) out[ch] = c[0][ch];
        return;
    }
    const __m128 wi = _mm_load_ps(pass.wi), wj = _mm_load_ps(pass.wj);
    const __m128 nearest = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(pass.nearest)));
    bilinear(wi, wj, c, out);
    if (pass.any_nearest)
        for (int ch = 0; ch < 4; ++ch) out[ch] = select_ps(nearest, c[0][ch], out[ch]);
}

// filter_pass for the view's decode and channel count.
template <bool F16C>
inline void filter_pass_of(const vector_quad &q, const vector_pass &pass, const vector_compare &cmp, __m128 out[4]) {
    by_layout(*q.row, [&]<vector_decode D, int CH>() { filter_pass<F16C, D, CH>(q, pass, cmp, out); });
}

// The two builds of a pass's filter, each whole in one function: the F16C one for processors
// that have it, detected at run time.
[[gnu::flatten, gnu::noinline]] OS_VECTOR_CALLS void filter_pass_sse(const vector_quad &q, const vector_pass &pass,
                                                                    const vector_compare &cmp, __m128 out[4]) {
    filter_pass_of<false>(q, pass, cmp, out);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("f16c"), gnu::flatten, gnu::noinline]] OS_VECTOR_CALLS void filter_pass_f16c(const vector_quad &q,
                                                                                           const vector_pass &pass,
                                                                                           const vector_compare &cmp,
                                                                                           __m128 out[4]) {
    filter_pass_of<true>(q, pass, cmp, out);
}
#endif
using filter_pass_fn = void(OS_VECTOR_CALLS *)(const vector_quad &, const vector_pass &, const vector_compare &, __m128 *);

// The lanes' levels and filters of the mip filters that choose them, the four lanes at once,
// as mip_run chooses them: where every level of detail is below 2^20 and not NaN (false
// otherwise: the per-lane filters take those quads), the truncations and floors are exact and
// the nearest level's rounding is done in double precision as mip_run does it.
bool vector_levels(vector_mip mip, const float lod[4], uint32_t F, uint32_t La, bool min_linear, bool mag_linear,
                   lane_levels *first, lane_levels *second, float fraction[4], int32_t two[4], bool *any_two, bool *all_two) {
    const __m128 l = _mm_loadu_ps(lod);
    if (_mm_movemask_ps(_mm_cmplt_ps(l, _mm_set1_ps(1048576.0f))) != 0xF) return false;  // NaN fails too
    const __m128i magnified = _mm_castps_si128(_mm_cmplt_ps(l, _mm_setzero_ps()));
    const __m128i base = set1(int32_t(F)), last = set1(int32_t(La));
    __m128i level = base, blend = _mm_setzero_si128();
    if (mip == vector_mip::none_select) {
        // Minified lanes too read the first level.
    } else if (mip == vector_mip::nearest) {
        const __m128d half = _mm_set1_pd(0.5);
        const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(l), half));
        const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(l, l)), half));
        level = rastello_wrap4::min_epi32(_mm_add_epi32(base, _mm_unpacklo_epi64(lo, hi)), last);
    } else {
        const __m128i whole = _mm_cvttps_epi32(l);
        const __m128i l0 = _mm_add_epi32(base, whole);
        level = rastello_wrap4::min_epi32(l0, last);
        // The fraction lod - floor(lod) of a minified lane (its floor is the truncation).
        const __m128 f = _mm_sub_ps(l, _mm_cvtepi32_ps(whole));
        blend = _mm_andnot_si128(magnified, _mm_and_si128(_mm_cmpgt_epi32(last, l0),
                                                          _mm_castps_si128(_mm_cmpneq_ps(f, _mm_setzero_ps()))));
        _mm_storeu_ps(fraction, _mm_and_ps(_mm_castsi128_ps(blend), f));
    }
    level = rastello_wrap4::select(magnified, base, level);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(two), blend);
    alignas(16) uint32_t levels[4], seconds[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(levels), level);
    _mm_store_si128(reinterpret_cast<__m128i *>(seconds), _mm_sub_epi32(level, blend));
    const int mag = _mm_movemask_ps(_mm_castsi128_ps(magnified)), blends = _mm_movemask_ps(_mm_castsi128_ps(blend));
    for (int j = 0; j < 4; ++j) {
        const bool linear = (mag >> j) & 1 ? mag_linear : min_linear;
        first->level[j] = levels[j], first->linear[j] = linear;
        second->level[j] = seconds[j], second->linear[j] = linear;
    }
    *any_two = blends != 0, *all_two = blends == 0xF;
    first->same_level = _mm_movemask_epi8(_mm_cmpeq_epi32(level, _mm_shuffle_epi32(level, 0))) == 0xFFFF;
    first->same_filter = mag == 0 || mag == 0xF || mag_linear == min_linear;
    return true;
}

// The four lanes' explicit levels of detail as rastello_compute_lod gives them: each level
// plus the sampler's bias, held to [min_lod, max_lod] (a NaN left by the clamp becomes 0).
inline void level_lods(const rastello_sampler *sm, const float *c1, float lod[4]) {
    const __m128 v = _mm_add_ps(_mm_loadu_ps(c1), _mm_set1_ps(sm->lod_bias));
    const __m128 lo = _mm_set1_ps(sm->desc.min_lod), hi = _mm_set1_ps(sm->desc.max_lod);
    const __m128 l = select_ps(_mm_cmplt_ps(v, lo), lo, select_ps(_mm_cmplt_ps(v, hi), v, hi));
    _mm_store_ps(lod, _mm_and_ps(l, _mm_cmpord_ps(l, l)));
}

// The quad as mip_run and sample_compare give it but the compare of each texel before the
// filters: the lanes' levels and filters chosen as mip_run chooses them, one pass over their
// first levels and, for the lanes that blend two levels, one over their second.
[[gnu::noinline]] OS_VECTOR_CALLS bool sample_quad(rastello_sampler_view *v, const rastello_sampler *sm, vector_mip mip,
                                                   filter_pass_fn filter, const float *s, const float *t, const float *p,
                                                   const float *c0, const float *c1, const rastello_filter_args *args,
                                                   float (*rgba)[4]) {
    const pipe_resource *tex = v->base.texture;
    vector_quad q{v, sm, rastello_resource_of(tex), &VECTOR_FORMATS[v->vector_format], 0, 0, false, false, 0, 0};
    const uint32_t word = sm->desc.word;
    const uint32_t ws = pipe_bits_get(word, PIPE_SAMPLER_WRAP_S), wt = pipe_bits_get(word, PIPE_SAMPLER_WRAP_T);
    q.ws = ws, q.wt = wt;
    q.pot_repeat = v->pot2d && ws == PIPE_TEX_WRAP_REPEAT && wt == PIPE_TEX_WRAP_REPEAT;
    q.border = ws == PIPE_TEX_WRAP_CLAMP_TO_BORDER || wt == PIPE_TEX_WRAP_CLAMP_TO_BORDER;
    q.o0 = args->offsets ? args->offsets[0] : 0, q.o1 = args->offsets ? args->offsets[1] : 0;
    const pipe_texture_target target = v->base.target;

    alignas(16) float lod[4] = {0, 0, 0, 0};
    if (mip != vector_mip::none && args->control == ZIRC_SAMPLE_LEVEL) level_lods(sm, c1, lod);
    else if (mip != vector_mip::none) rastello_quad_lod(v, sm, s, t, p, c1, args, lod);
    const uint32_t F = v->base.u.tex.first_level, La = v->base.u.tex.last_level;
    const bool min_linear = sm->min_img_filter == PIPE_TEX_FILTER_LINEAR;
    const bool mag_linear = pipe_bits_get(word, PIPE_SAMPLER_MAG_FILTER) == PIPE_TEX_FILTER_LINEAR;
    lane_levels first, second;
    alignas(16) float fraction[4] = {0, 0, 0, 0};
    alignas(16) int32_t two[4] = {0, 0, 0, 0};
    bool any_two = false, all_two = true;
    auto layer_of = [&](int j) {
        if (target == PIPE_TARGET_2D_ARRAY)
            return clampi(util_trunc_to_i32_sat(floorf(p[j] + 0.5f)), int32_t(v->base.u.tex.first_layer),
                          int32_t(v->base.u.tex.last_layer));
        return int32_t(v->base.u.tex.first_layer) + (target == PIPE_TARGET_CUBE ? int32_t(v->faces[j]) : 0);
    };
    for (int j = 0; j < 4; ++j) first.layer[j] = second.layer[j] = layer_of(j);
    const bool one_layer = target == PIPE_TARGET_2D ||
                           (first.layer[1] == first.layer[0] && first.layer[2] == first.layer[0] && first.layer[3] == first.layer[0]);
    if (mip == vector_mip::none) {
        // Every lane at the first level through the minification filter.
        for (int j = 0; j < 4; ++j) first.level[j] = F, first.linear[j] = min_linear;
        first.same_level = first.same_filter = true;
        all_two = false;
    } else if (!vector_levels(mip, lod, F, La, min_linear, mag_linear, &first, &second, fraction, two, &any_two, &all_two)) {
        return false;  // levels of detail past the bound (NaN among them) take the per-lane filters
    }
    first.one_image = first.same_level && one_layer;
    // The second levels are shared where the first ones are and every lane or none blends.
    second.same_level = first.same_level && (all_two || !any_two);
    second.same_filter = first.same_filter;
    second.one_image = first.one_image && (all_two || !any_two);

    vector_compare cmp{pipe_bits_get(word, PIPE_SAMPLER_COMPARE_MODE) != 0, pipe_bits_get(word, PIPE_SAMPLER_COMPARE_FUNC),
                       _mm_setzero_ps()};
    if (cmp.on) {
        cmp.ref = _mm_loadu_ps(target == PIPE_TARGET_CUBE || target == PIPE_TARGET_2D_ARRAY ? c0 : p);
        // A reference against a fixed-point depth is first held to [0, 1] (NaN to 0).
        if (q.row->decode != vector_decode::z32f && q.row->decode != vector_decode::single &&
            q.row->decode != vector_decode::half)
            cmp.ref = select_ps(_mm_cmpgt_ps(cmp.ref, _mm_setzero_ps()), _mm_min_ps(cmp.ref, _mm_set1_ps(1.0f)),
                                _mm_setzero_ps());
    }

    vector_pass a;
    if (!plan_pass(q, first, s, t, &a)) return false;
    __m128 out[4], next[4];
    if (any_two) {
        vector_pass b;
        if (!plan_pass(q, second, s, t, &b)) return false;
        filter(q, b, cmp, next);
    }
    filter(q, a, cmp, out);
    if (any_two) {
        const __m128 f = _mm_load_ps(fraction), m = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(two)));
        for (int ch = 0; ch < 4; ++ch) out[ch] = select_ps(m, rastello_tex8::lerp_lanes(f, out[ch], next[ch]), out[ch]);
    }
    if (cmp.on) out[1] = out[2] = out[0], out[3] = _mm_set1_ps(1.0f);
    store_swizzled(v, out, rgba);
    return true;
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// The mip filter and pass filter the path takes for a view and sampler; false where the
// per-lane filters keep the quads.
bool choose_vector(const rastello_sampler_view *v, const rastello_sampler *sm, vector_mip *mip, filter_pass_fn *filter) {
    const pipe_resource *tex = v->base.texture;
    const uint32_t word = sm->desc.word;
    if (!v->vector_format || !tex || !rastello_resource_of(tex)->storage || !pipe_bits_get(word, PIPE_SAMPLER_NORMALIZED_COORDS) ||
        (v->base.target == PIPE_TARGET_CUBE && pipe_bits_get(word, PIPE_SAMPLER_SEAMLESS_CUBE_MAP)))
        return false;
    auto vector_wrap = [](uint32_t wrap) {
        return wrap == PIPE_TEX_WRAP_REPEAT || wrap == PIPE_TEX_WRAP_CLAMP_TO_EDGE || wrap == PIPE_TEX_WRAP_CLAMP_TO_BORDER ||
               wrap == PIPE_TEX_WRAP_MIRROR_REPEAT;
    };
    if (!vector_wrap(pipe_bits_get(word, PIPE_SAMPLER_WRAP_S)) || !vector_wrap(pipe_bits_get(word, PIPE_SAMPLER_WRAP_T)))
        return false;
    if (sm->mip_filter == rastello_mip_filter_none_no_select) *mip = vector_mip::none;
    else if (sm->mip_filter == rastello_mip_filter_none) *mip = vector_mip::none_select;
    else if (sm->mip_filter == rastello_mip_filter_nearest) *mip = vector_mip::nearest;
    else if (sm->mip_filter == rastello_mip_filter_linear) *mip = vector_mip::linear;
    else return false;  // the anisotropic filter
    *filter = filter_pass_sse;
#if defined(__x86_64__) || defined(__i386__)
    if (util_get_cpu_features()->flags & CPU_FEATURE_F16C) *filter = filter_pass_f16c;
#endif
    return true;
}

// A unit's fetch record of the view, the sampler and the choices choose_vector made for them.
void fill_record(rastello_sampler_view *v, const rastello_sampler *sm, vector_mip mip, filter_pass_fn filter,
                 rastello_vector_fetch *record) {
    rastello_vector_state &r = record->state;
    r = rastello_vector_state{};
    r.view = v;
    r.sampler = sm;
    r.mip = uint8_t(mip);
    r.f16c = filter != filter_pass_sse;
    r.levels = record->levels;
}

}  // namespace

// A quad of a unit's vector fetch: implicit sampling without offsets, as sample_quad gives it
// through rastello_sample_mip (which a level the path cannot read falls back to).
[[gnu::noinline]] OS_VECTOR_CALLS void rastello_vector::vector_fetch(const void *record, const float s[4], const float t[4],
                                                                      float rgba[4][4]) {
    const auto *r = static_cast<const rastello_vector_state *>(record);
    static constexpr float zeros[4] = {0, 0, 0, 0};
    const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, nullptr, nullptr};
    filter_pass_fn filter = filter_pass_sse;
#if defined(__x86_64__) || defined(__i386__)
    if (r->f16c) filter = filter_pass_f16c;
#endif
    if (!sample_quad(r->view, r->sampler, vector_mip(r->mip), filter, s, t, zeros, zeros, zeros, &args, rgba))
        rastello_sample_mip(r->view, r->sampler, s, t, zeros, zeros, zeros, &args, rgba);
}

namespace {

// The kernel units' fetches of wraps W and mip filter M for the row's layout.
template <one_wrap W, vector_mip M>
void set_kernel_of_family(const vector_format_row &row, bool linear, bool f16c, zirc_quad_fetch *fetch) {
    switch (family_of(row.decode)) {
    case vector_family::unorm8: return set_kernel<W, M, vector_family::unorm8>(row, linear, f16c, fetch);
    case vector_family::half: return set_kernel<W, M, vector_family::half>(row, linear, f16c, fetch);
    case vector_family::other: return set_kernel<W, M, vector_family::other>(row, linear, f16c, fetch);
    }
}
template <one_wrap W>
void set_kernel_of(vector_mip mip, const vector_format_row &row, bool linear, bool f16c, zirc_quad_fetch *fetch) {
    switch (mip) {
    case vector_mip::none: return set_kernel_of_family<W, vector_mip::none>(row, linear, f16c, fetch);
    case vector_mip::none_select: return set_kernel_of_family<W, vector_mip::none_select>(row, linear, f16c, fetch);
    case vector_mip::nearest: return set_kernel_of_family<W, vector_mip::nearest>(row, linear, f16c, fetch);
    case vector_mip::linear: return set_kernel_of_family<W, vector_mip::linear>(row, linear, f16c, fetch);
    }
}

// The kernels' fetch where the levels the quads may read are stored, their indices and row
// strides within texels_at's bounds: the one-level kernel where the sampler has no mip filter
// and the same filter either side (every lane reads the first level through the minification
// filter), else the mip kernel of the mip filter (none choosing only between the filters).
void choose_kernel(const rastello_sampler_view *v, const rastello_sampler *sm, vector_mip mip, rastello_vector_fetch *record,
                   zirc_quad_fetch *fetch) {
    const pipe_resource *tex = v->base.texture;
    const uint32_t word = sm->desc.word;
    const uint32_t ws = pipe_bits_get(word, PIPE_SAMPLER_WRAP_S), wt = pipe_bits_get(word, PIPE_SAMPLER_WRAP_T);
    const uint32_t F = v->base.u.tex.first_level;
    const uint32_t La = mip == vector_mip::nearest || mip == vector_mip::linear ? v->base.u.tex.last_level : F;
    if (F > La || La > tex->last_level || La >= RASTELLO_MAX_LEVELS) return;
    const rastello_resource *res = rastello_resource_of(tex);
    const vector_format_row &row = VECTOR_FORMATS[v->vector_format];
    for (uint32_t l = F; l <= La; ++l) {
        const int32_t w = level_size(tex->width, l), h = level_size(tex->height, l);
        const uint32_t stride = res->row_stride[l];
        if (stride >= 32768 || w > 32768 || h > 32768) return;
        record->levels[l] = {res->storage + rastello_image_offset(res, l, v->base.u.tex.first_layer), w, h,
                             int32_t(row.bytes | stride << 16)};
    }
    rastello_vector_state &r = record->state;
    r.base = record->levels[F].base;
    r.w = record->levels[F].w, r.h = record->levels[F].h, r.madd = record->levels[F].madd;
    r.first = F, r.last = La;
    r.min_linear = sm->min_img_filter == PIPE_TEX_FILTER_LINEAR;
    r.mag_linear = pipe_bits_get(word, PIPE_SAMPLER_MAG_FILTER) == PIPE_TEX_FILTER_LINEAR;
    r.lambda_2d = v->compute_lambda == rastello_lambda_2d;
    r.ws = ws, r.wt = wt;
    r.pot_repeat = v->pot2d && ws == PIPE_TEX_WRAP_REPEAT && wt == PIPE_TEX_WRAP_REPEAT;
    const bool linear = r.min_linear, f16c = r.f16c;
    if (ws == PIPE_TEX_WRAP_CLAMP_TO_BORDER || wt == PIPE_TEX_WRAP_CLAMP_TO_BORDER)
        set_kernel_of<one_wrap::border>(mip, row, linear, f16c, fetch);
    else if (ws == PIPE_TEX_WRAP_MIRROR_REPEAT && wt == PIPE_TEX_WRAP_MIRROR_REPEAT)
        set_kernel_of<one_wrap::mirror>(mip, row, linear, f16c, fetch);
    else if (ws == PIPE_TEX_WRAP_CLAMP_TO_EDGE && wt == PIPE_TEX_WRAP_CLAMP_TO_EDGE)
        set_kernel_of<one_wrap::edge>(mip, row, linear, f16c, fetch);
    else
        set_kernel_of<one_wrap::plain>(mip, row, linear, f16c, fetch);
}

// A cube-map or 2-D array quad of a unit's vector fetch as rastello_sample_cube or
// rastello_sample_mip gives it: the cube's lanes on their faces (the level of detail of the
// coordinates on the quad's mean face), then the path's quad, or the chain's filters.
template <bool CUBE>
OS_VECTOR_CALLS void vector_dir_fetch(const void *record, const float s[4], const float t[4], const float p[4], const float c0[4],
                      const float c1[4], zirc_sample_control control, float rgba[4][4]) {
    const auto *r = static_cast<const rastello_vector_state *>(record);
    static constexpr int8_t no_offsets[3] = {0, 0, 0};
    rastello_filter_args args{control, no_offsets, nullptr};
    filter_pass_fn filter = filter_pass_sse;
#if defined(__x86_64__) || defined(__i386__)
    if (r->f16c) filter = filter_pass_f16c;
#endif
    if constexpr (CUBE) {
        alignas(16) float fs[4], ft[4], qs[4], qt[4];
        rastello_cube_quad(s, t, p, r->view->faces, fs, ft, qs, qt);
        args.deriv_s = qs, args.deriv_t = qt;
        if (!sample_quad(r->view, r->sampler, vector_mip(r->mip), filter, fs, ft, c0, c0, c1, &args, rgba))
            rastello_sample_mip(r->view, r->sampler, fs, ft, c0, c0, c1, &args, rgba);
    } else if (!sample_quad(r->view, r->sampler, vector_mip(r->mip), filter, s, t, p, c0, c1, &args, rgba)) {
        rastello_sample_mip(r->view, r->sampler, s, t, p, c0, c1, &args, rgba);
    }
}
// A two-coordinate TEX of such a unit: its third coordinate 0.
template <bool CUBE>
OS_VECTOR_CALLS void vector_dir_fetch_2d(const void *record, const float s[4], const float t[4], float rgba[4][4]) {
    static constexpr float zeros[4] = {0, 0, 0, 0};
    vector_dir_fetch<CUBE>(record, s, t, zeros, zeros, zeros, ZIRC_SAMPLE_IMPLICIT, rgba);
}

}  // namespace
#endif

OS_VECTOR_CALLS bool rastello_sample_vector(rastello_sampler_view *v, const rastello_sampler *sm, const float s[4],
                                            const float t[4], const float p[4], const float c0[4], const float c1[4],
                                            const rastello_filter_args *args, float rgba[4][4]) {
#if defined(__SSE2__)
    vector_mip mip;
    filter_pass_fn filter;
    if (args->control == ZIRC_SAMPLE_GATHER || !choose_vector(v, sm, &mip, &filter)) return false;
    return sample_quad(v, sm, mip, filter, s, t, p, c0, c1, args, rgba);
#else
    (void)v, (void)sm, (void)s, (void)t, (void)p, (void)c0, (void)c1, (void)args, (void)rgba;
    return false;
#endif
}

bool rastello_vector_quad_fetch(rastello_sampler_view *v, const rastello_sampler *sm, rastello_vector_fetch *record,
                                zirc_quad_fetch *fetch) {
#if defined(__SSE2__)
    vector_mip mip;
    filter_pass_fn filter;
    if (v->base.target != PIPE_TARGET_2D || pipe_bits_get(sm->desc.word, PIPE_SAMPLER_COMPARE_MODE) ||
        v->sample != rastello_sample_mip || !choose_vector(v, sm, &mip, &filter))
        return false;
    fill_record(v, sm, mip, filter, record);
    fetch->fetch = vector_fetch;
    fetch->fetch_pair = nullptr;
    fetch->fetch_many = nullptr;
    fetch->fetch_channel4 = nullptr;
    fetch->level = &record->state;
    choose_kernel(v, sm, mip, record, fetch);
    return true;
#else
    (void)v, (void)sm, (void)record, (void)fetch;
    return false;
#endif
}

bool rastello_vector_dir_fetch(rastello_sampler_view *v, const rastello_sampler *sm, rastello_vector_fetch *record,
                               zirc_quad_fetch *fetch) {
#if defined(__SSE2__)
    vector_mip mip;
    filter_pass_fn filter;
    const pipe_texture_target target = v->base.target;
    const bool cube = target == PIPE_TARGET_CUBE;
    if ((!cube && target != PIPE_TARGET_2D_ARRAY) || v->sample != (cube ? rastello_sample_cube : rastello_sample_mip) ||
        !choose_vector(v, sm, &mip, &filter))
        return false;
    fill_record(v, sm, mip, filter, record);
    fetch->fetch = cube ? vector_dir_fetch_2d<true> : vector_dir_fetch_2d<false>;
    fetch->fetch_dir = cube ? vector_dir_fetch<true> : vector_dir_fetch<false>;
    fetch->level = &record->state;
    return true;
#else
    (void)v, (void)sm, (void)record, (void)fetch;
    return false;
#endif
}
