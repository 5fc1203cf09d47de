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
#include "pipe/util/u_cpu_detect.h"
#include "pipe/util/u_half_sse.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "pipe/rastello/rastello_tex_texel8.h"
#include "pipe/rastello/rastello_tex_wrap4.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#endif

namespace {

// How a stored texel becomes four floats, as the format's unpack (and the tile cache's depth
// read) converts it: channels of 8-bit unorm, half or single floats, the missing ones 0 (alpha
// 1); a depth value in all four.
enum class vector_decode : uint8_t { none, unorm8, half, single, z16, z24_low, z24_high, z32f };

struct vector_format_row {
    pipe_format format;
    uint8_t bytes;     // a texel's size
    uint8_t channels;  // the stored colour channels (1 for depth)
    vector_decode decode;
};

constexpr vector_format_row VECTOR_FORMATS[] = {
    {PIPE_FORMAT_NONE, 0, 0, vector_decode::none},
    {PIPE_FORMAT_R8_UNORM, 1, 1, vector_decode::unorm8},
    {PIPE_FORMAT_R8G8_UNORM, 2, 2, vector_decode::unorm8},
    {PIPE_FORMAT_R16_FLOAT, 2, 1, vector_decode::half},
    {PIPE_FORMAT_R16G16_FLOAT, 4, 2, vector_decode::half},
    {PIPE_FORMAT_R16G16B16_FLOAT, 6, 3, vector_decode::half},
    {PIPE_FORMAT_R16G16B16X16_FLOAT, 8, 3, vector_decode::half},
    {PIPE_FORMAT_R16G16B16A16_FLOAT, 8, 4, vector_decode::half},
    {PIPE_FORMAT_R32_FLOAT, 4, 1, vector_decode::single},
    {PIPE_FORMAT_R32G32_FLOAT, 8, 2, vector_decode::single},
    {PIPE_FORMAT_R32G32B32A32_FLOAT, 16, 4, vector_decode::single},
    {PIPE_FORMAT_Z16_UNORM, 2, 1, vector_decode::z16},
    {PIPE_FORMAT_Z24_UNORM_S8_UINT, 4, 1, vector_decode::z24_low},
    {PIPE_FORMAT_Z24X8_UNORM, 4, 1, vector_decode::z24_low},
    {PIPE_FORMAT_S8_UINT_Z24_UNORM, 4, 1, vector_decode::z24_high},
    {PIPE_FORMAT_X8Z24_UNORM, 4, 1, vector_decode::z24_high},
    {PIPE_FORMAT_Z32_FLOAT, 4, 1, vector_decode::z32f},
    {PIPE_FORMAT_Z32_FLOAT_S8X24_UINT, 8, 1, vector_decode::z32f},
};
constexpr uint32_t VECTOR_FORMAT_COUNT = sizeof(VECTOR_FORMATS) / sizeof(VECTOR_FORMATS[0]);

}  // namespace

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

inline int32_t level_size(uint32_t size0, uint32_t level) {
    const uint32_t v = level < 32 ? size0 >> level : 0;
    return int32_t(v ? v : 1);
}
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline __m128 select_ps(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128i set1(int32_t v) { return _mm_set1_epi32(v); }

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

// The power-of-two repeat filters' indices and weights of four lanes on one axis.
template <bool LINEAR>
void pot_axis(__m128 s, int32_t size, int32_t off, __m128i *i0, __m128i *i1, __m128 *w) {
    const __m128i mask = set1(size - 1);
    const __m128 fs = _mm_set1_ps(float(size)), fo = _mm_set1_ps(float(off));
    if (LINEAR) {
        const __m128 u = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(fs, s), _mm_set1_ps(0.5f)), fo);
        const __m128i f = rastello_tex8::ifloor_lanes(u);
        *i0 = _mm_and_si128(f, mask);
        *i1 = _mm_and_si128(_mm_add_epi32(*i0, set1(1)), mask);
        *w = _mm_sub_ps(u, _mm_cvtepi32_ps(f));
    } else {
        *i0 = *i1 = _mm_and_si128(rastello_tex8::ifloor_lanes(_mm_add_ps(_mm_mul_ps(fs, s), fo)), mask);
        *w = _mm_setzero_ps();
    }
}

// The four lanes' indices (i0 i1 on s, j0 j1 on t) and weights at one level of w x h texels
// and one filter in vectors, the power-of-two repeat filters' or the wraps'; false when a wrap
// has no vector form for these lanes (lane_coords then serves them).
struct lane_indices {
    __m128i i0, i1, j0, j1;
    __m128 wi, wj;
};
template <bool LINEAR>
inline bool indices_of(bool pot_repeat, uint32_t ws, uint32_t wt, int32_t w, int32_t h, int32_t o0, int32_t o1, const float *s,
                       const float *t, lane_indices *out) {
    out->i1 = out->j1 = _mm_setzero_si128();
    out->wi = out->wj = _mm_setzero_ps();
    if (pot_repeat) {
        pot_axis<LINEAR>(_mm_loadu_ps(s), w, o0, &out->i0, &out->i1, &out->wi);
        pot_axis<LINEAR>(_mm_loadu_ps(t), h, o1, &out->j0, &out->j1, &out->wj);
    } else if (!rastello_wrap4::wrap_lanes<LINEAR>(ws, _mm_loadu_ps(s), w, o0, &out->i0, &out->i1, &out->wi) ||
               !rastello_wrap4::wrap_lanes<LINEAR>(wt, _mm_loadu_ps(t), h, o1, &out->j0, &out->j1, &out->wj)) {
        return false;
    }
    if (!LINEAR) out->i1 = out->i0, out->j1 = out->j0;
    return true;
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

// The texels of one corner of the four lanes: each lane's stored texel, or a zero texel where
// the corner lies outside its level (those lanes read the border colour); the outside mask.
struct corner_texels {
    const uint8_t *at[4];
    __m128 outside;
};
alignas(16) constexpr uint8_t ZERO_TEXEL[16] = {};

// The four lanes' texels at indices x, y (each in [0, 2^15)) of one level and layer stored
// from base: each lane's byte offset in one 16-bit multiply-add by madd, the texel size in its
// low 16 bits and the row stride in its high ones.
inline void texels_at(const uint8_t *base, __m128i madd, __m128i x, __m128i y, corner_texels *c) {
    alignas(16) int32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(o), _mm_madd_epi16(_mm_or_si128(x, _mm_slli_epi32(y, 16)), madd));
    for (int j = 0; j < 4; ++j) c->at[j] = base + o[j];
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

template <typename T>
inline T load(const uint8_t *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline __m128i lanes32(const corner_texels &c) {
    return _mm_setr_epi32(load<int32_t>(c.at[0]), load<int32_t>(c.at[1]), load<int32_t>(c.at[2]), load<int32_t>(c.at[3]));
}
inline __m128i lanes16(const corner_texels &c) {
    return _mm_setr_epi32(load<uint16_t>(c.at[0]), load<uint16_t>(c.at[1]), load<uint16_t>(c.at[2]), load<uint16_t>(c.at[3]));
}
inline __m128i load64(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }

#if defined(__x86_64__) || defined(__i386__)
// The four halves in the low 64 bits of h through F16C.
[[gnu::target("f16c")]] inline __m128 half4_f16c(__m128i h) { return _mm_cvtph_ps(h); }
#endif

// Four halves in the low 64 bits of h (16 bits each) as four floats: through F16C where the
// processor has it, else the exact SSE decode. The two give the same value for every half; of
// a signalling NaN F16C gives the quiet NaN of its payload, which is the same NaN to GL.
template <bool F16C>
inline __m128 half4(__m128i h) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (F16C) return half4_f16c(h);
#endif
    return util_half_decode_lanes(_mm_unpacklo_epi16(h, _mm_setzero_si128()));
}

// Four lanes of one corner as four channels, for a decode and its stored channel count.
template <bool F16C, vector_decode D, int CH>
void decode_corner(const corner_texels &c, __m128 out[4]) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    out[1] = out[2] = zero, out[3] = one;
    if constexpr (D == vector_decode::unorm8) {
        const __m128i v = CH == 1 ? _mm_setr_epi32(c.at[0][0], c.at[1][0], c.at[2][0], c.at[3][0]) : lanes16(c);
        const __m128 k = _mm_set1_ps(util_unorm8_to_float(1));
        out[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(v, set1(0xFF))), k);
        if (CH == 2) out[1] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(v, 8)), k);
    } else if constexpr (D == vector_decode::half && CH == 4) {
        // r g b a of lanes 0 and 1, of lanes 2 and 3; then r0 r1 r2 r3 g0 .. and b0 .. a3.
        const __m128i a = _mm_unpacklo_epi64(load64(c.at[0]), load64(c.at[1]));
        const __m128i b = _mm_unpacklo_epi64(load64(c.at[2]), load64(c.at[3]));
        const __m128i lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);  // r0 r2 g0 g2 b0 b2 a0 a2 | r1 r3 ..
        const __m128i rg = _mm_unpacklo_epi16(lo, hi), ba = _mm_unpackhi_epi16(lo, hi);
        out[0] = half4<F16C>(rg), out[1] = half4<F16C>(_mm_srli_si128(rg, 8));
        out[2] = half4<F16C>(ba), out[3] = half4<F16C>(_mm_srli_si128(ba, 8));
    } else if constexpr (D == vector_decode::half && CH == 3) {
        // Red and green in the first four bytes, blue in the next two (a six-byte texel's last).
        const __m128i v = lanes32(c);
        const __m128i b = _mm_setr_epi32(load<uint16_t>(c.at[0] + 4), load<uint16_t>(c.at[1] + 4), load<uint16_t>(c.at[2] + 4),
                                         load<uint16_t>(c.at[3] + 4));
        const __m128i r = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16), g = _mm_srai_epi32(v, 16);
        const __m128i bl = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        out[0] = half4<F16C>(_mm_packs_epi32(r, r));
        out[1] = half4<F16C>(_mm_packs_epi32(g, g));
        out[2] = half4<F16C>(_mm_packs_epi32(bl, bl));
    } else if constexpr (D == vector_decode::half) {
        const __m128i v = CH == 1 ? lanes16(c) : lanes32(c);
        // The halves of the four lanes' first channel, then their second.
        const __m128i r = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16), g = _mm_srai_epi32(v, 16);
        out[0] = half4<F16C>(_mm_packs_epi32(r, r));
        if (CH == 2) out[1] = half4<F16C>(_mm_packs_epi32(g, g));
    } else if constexpr (D == vector_decode::single && CH == 4) {
        __m128 l0 = _mm_loadu_ps(reinterpret_cast<const float *>(c.at[0]));
        __m128 l1 = _mm_loadu_ps(reinterpret_cast<const float *>(c.at[1]));
        __m128 l2 = _mm_loadu_ps(reinterpret_cast<const float *>(c.at[2]));
        __m128 l3 = _mm_loadu_ps(reinterpret_cast<const float *>(c.at[3]));
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        out[0] = l0, out[1] = l1, out[2] = l2, out[3] = l3;
    } else if constexpr (D == vector_decode::single && CH == 2) {
        const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(load64(c.at[0]), load64(c.at[1])));  // r0 g0 r1 g1
        const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(load64(c.at[2]), load64(c.at[3])));
        out[0] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        out[1] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    } else if constexpr (D == vector_decode::single) {
        out[0] = _mm_castsi128_ps(lanes32(c));
    } else {
        // Depth: the value in all four channels.
        if constexpr (D == vector_decode::z16) {
            out[0] = _mm_mul_ps(_mm_cvtepi32_ps(lanes16(c)), _mm_set1_ps(static_cast<float>(1.0 / 65535.0)));
        } else if constexpr (D == vector_decode::z24_low || D == vector_decode::z24_high) {
            const __m128i raw = lanes32(c);
            const __m128i z = D == vector_decode::z24_low ? _mm_and_si128(raw, set1(0xFFFFFF)) : _mm_srli_epi32(raw, 8);
            // The value times 1/(2^24 - 1) in double precision, then rounded to float.
            const __m128d k = _mm_set1_pd(1.0 / 16777215.0);
            const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(z), k));
            const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(z, 8)), k));
            out[0] = _mm_movelh_ps(lo, hi);
        } else {
            out[0] = _mm_castsi128_ps(lanes32(c));
        }
        out[1] = out[2] = out[3] = out[0];
    }
}

// Channel ch of one corner's four lanes as decode_corner gives it (its out[ch]): of four half
// floats, the lanes' halves of that channel alone, loaded and converted by themselves; of the
// other layouts, decode_corner's channel.
template <bool F16C, vector_decode D, int CH>
inline __m128 decode_corner_channel(const corner_texels &c, uint32_t ch) {
    if constexpr (D == vector_decode::half && CH == 4) {
        const uint32_t at = 2u * (ch & 3u);
        __m128i h = _mm_cvtsi32_si128(load<uint16_t>(c.at[0] + at));
        h = _mm_insert_epi16(h, load<uint16_t>(c.at[1] + at), 1);
        h = _mm_insert_epi16(h, load<uint16_t>(c.at[2] + at), 2);
        h = _mm_insert_epi16(h, load<uint16_t>(c.at[3] + at), 3);
        return half4<F16C>(h);
    } else {
        __m128 out[4];
        decode_corner<F16C, D, CH>(c, out);
        return out[ch & 3u];
    }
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

// The four channels of corners c (i0 j0, i1 j0, i0 j1, i1 j1) blended as img_2d_linear blends
// them: lerp4 on the two rows, then between them.
inline void bilinear(__m128 wi, __m128 wj, const __m128 c[4][4], __m128 out[4]) {
    for (int ch = 0; ch < 4; ++ch) {
        const __m128 r0 = rastello_tex8::lerp_lanes(wi, c[0][ch], c[1][ch]);
        const __m128 r1 = rastello_tex8::lerp_lanes(wi, c[2][ch], c[3][ch]);
        out[ch] = rastello_tex8::lerp_lanes(wj, r0, r1);
    }
}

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

// f.operator()<D, CH>() for a format row's decode and stored channel count.
template <typename F>
inline void by_layout(const vector_format_row &row, F &&f) {
    const int ch = row.channels;
    switch (row.decode) {
    case vector_decode::unorm8:
        return ch == 1 ? f.template operator()<vector_decode::unorm8, 1>() : f.template operator()<vector_decode::unorm8, 2>();
    case vector_decode::half:
        return ch == 1   ? f.template operator()<vector_decode::half, 1>()
               : ch == 2 ? f.template operator()<vector_decode::half, 2>()
               : ch == 3 ? f.template operator()<vector_decode::half, 3>()
                         : f.template operator()<vector_decode::half, 4>();
    case vector_decode::single:
        return ch == 1   ? f.template operator()<vector_decode::single, 1>()
               : ch == 2 ? f.template operator()<vector_decode::single, 2>()
                         : f.template operator()<vector_decode::single, 4>();
    case vector_decode::z16: return f.template operator()<vector_decode::z16, 1>();
    case vector_decode::z24_low: return f.template operator()<vector_decode::z24_low, 1>();
    case vector_decode::z24_high: return f.template operator()<vector_decode::z24_high, 1>();
    case vector_decode::z32f:
    case vector_decode::none:  // row 0, which no view that enters the path has
        return f.template operator()<vector_decode::z32f, 1>();
    }
}

// filter_pass for the view's decode and channel count.
template <bool F16C>
inline void filter_pass_of(const vector_quad &q, const vector_pass &pass, const vector_compare &cmp, __m128 out[4]) {
    by_layout(*q.row, [&]<vector_decode D, int CH>() { filter_pass<F16C, D, CH>(q, pass, cmp, out); });
}

// The view swizzle of a quad's channels, after the compare: a channel, 0, or the view's one.
// (The view is read before the first store, which the compiler cannot tell apart from it.)
inline void store_swizzled(const rastello_sampler_view *v, const __m128 out[4], float (*rgba)[4]) {
    if (!v->need_swizzle) {
        for (int ch = 0; ch < 4; ++ch) _mm_storeu_ps(rgba[ch], out[ch]);
        return;
    }
    const uint32_t swizzle = v->base.swizzle;
    const __m128 one = _mm_set1_ps(v->one);
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t sw = pipe_swizzle_channel(swizzle, uint32_t(ch));
        _mm_storeu_ps(rgba[ch], sw < 4 ? out[sw] : (sw == PIPE_SWIZZLE_1 ? one : _mm_setzero_ps()));
    }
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

enum class vector_mip { none, none_select, nearest, linear };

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
    record->view = v;
    record->sampler = sm;
    record->mip = uint8_t(mip);
    record->f16c = filter != filter_pass_sse;
    record->base = nullptr;
}

// A quad of a unit's vector fetch: implicit sampling without offsets, as sample_quad gives it
// through rastello_sample_mip (which a level the path cannot read falls back to).
[[gnu::noinline]] OS_VECTOR_CALLS void vector_fetch(const void *record, const float s[4], const float t[4], float rgba[4][4]) {
    const auto *r = static_cast<const rastello_vector_fetch *>(record);
    static constexpr float zeros[4] = {0, 0, 0, 0};
    const rastello_filter_args args{ZIRC_SAMPLE_IMPLICIT, nullptr, nullptr};
    filter_pass_fn filter = filter_pass_sse;
#if defined(__x86_64__) || defined(__i386__)
    if (r->f16c) filter = filter_pass_f16c;
#endif
    if (!sample_quad(r->view, r->sampler, vector_mip(r->mip), filter, s, t, zeros, zeros, zeros, &args, rgba))
        rastello_sample_mip(r->view, r->sampler, s, t, zeros, zeros, zeros, &args, rgba);
}

// Which wraps a one-level fetch's indices take, each its own build of the fetches (so that
// adding one leaves the others' code as it is): repeat or clamp to edge on each axis, as
// indices_of gives them; a clamp to the edge on both axes (a blur's or a post-process pass's
// targets); mirrored repeat on both axes; a clamp to the border on either axis (the other any
// vector wrap), whose corners outside the level read the border colour.
enum class one_wrap : uint8_t { plain, edge, mirror, border };

#if defined(__x86_64__) || defined(__i386__)
// The linear indices and weight of four lanes' coordinates s on an axis of size texels that
// clamps to the edge, without offsets, for the builds with AVX (whose processors have SSE4.1):
// wrap_lanes' clamp to edge by fewer operations, the same floats and integers. The clamp to
// [0, size] by a maximum and a minimum: a NaN takes 0 as there (the maximum gives its second
// operand), and a negative zero product becomes 0 where wrap_lanes' addition of the zero
// offset makes it 0. The floor of the clamped coordinate less a half, in [-0.5, size - 0.5],
// by rounding down, exact there as ifloor_bounded is; the bounds by integer minimum and maximum.
[[gnu::target("avx,f16c")]] inline void edge_axis(__m128 s, int32_t size, __m128i *i0, __m128i *i1, __m128 *w) {
    const __m128 fs = _mm_set1_ps(float(size));
    const __m128 u = _mm_sub_ps(_mm_min_ps(_mm_max_ps(_mm_mul_ps(s, fs), _mm_setzero_ps()), fs), _mm_set1_ps(0.5f));
    const __m128 f = _mm_floor_ps(u);
    const __m128i fi = _mm_cvttps_epi32(f);
    *w = _mm_sub_ps(u, f);
    *i0 = _mm_max_epi32(fi, _mm_setzero_si128());
    *i1 = _mm_min_epi32(_mm_add_epi32(fi, set1(1)), set1(size - 1));
}
#endif

// Lanes whose index i lies inside [0, size).
inline __m128i inside_axis(__m128i i, int32_t size) {
    return _mm_and_si128(_mm_cmpgt_epi32(i, set1(-1)), _mm_cmpgt_epi32(set1(size), i));
}

// A quad of a one-level fetch (rastello_vector_fetch::base set): every lane reads the first
// level through the minification filter, without compare, so the indices and weights are
// quad_coords', the texels, border colour and blend filter_pass' for such lanes; where a wrap
// has no vector form for these lanes, what vector_fetch gives.
#if defined(__x86_64__) || defined(__i386__)
// lerp_lanes of eight lanes.
[[gnu::target("avx,f16c")]] inline __m256 lerp_wide(__m256 w, __m256 a, __m256 b) {
    return _mm256_add_ps(a, _mm256_mul_ps(w, _mm256_sub_ps(b, a)));
}
// The blend of linear RGBA16F lanes whose columns are adjacent (i1 = i0 + 1 in every lane):
// each lane's two texels of a row in one 16-byte load and one conversion of eight halves, the
// blends along both rows at once (the lane's weight broadcast from memory), then the blend
// between them for two lanes at once, the lanes' results transposed to channels; the same
// operations on the same values as decode_corner and bilinear. (The processors with F16C have
// AVX too.)
[[gnu::target("avx,f16c")]] inline void half4_adjacent(const uint8_t *base, __m128i madd, const lane_indices &n, __m128 out[4]) {
    corner_texels row0, row1;
    texels_at(base, madd, n.i0, n.j0, &row0);
    texels_at(base, madd, n.i0, n.j1, &row1);
    alignas(16) float wi[4];
    _mm_store_ps(wi, n.wi);
    __m256 rows[4];  // lane j: its blend along row j0, then along row j1
    for (int j = 0; j < 4; ++j) {
        const __m256 a = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row0.at[j])));  // i0 j0 | i1 j0
        const __m256 b = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row1.at[j])));  // i0 j1 | i1 j1
        rows[j] = lerp_wide(_mm256_broadcast_ss(&wi[j]), _mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
    }
    // The weights between the rows of lanes 0 and 1 in the two halves, of lanes 2 and 3.
    const __m256 wj = _mm256_insertf128_ps(_mm256_castps128_ps256(n.wj), n.wj, 1);
    const __m256 wj01 = _mm256_permutevar_ps(wj, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    const __m256 wj23 = _mm256_permutevar_ps(wj, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3));
    const __m256 l01 = lerp_wide(wj01, _mm256_permute2f128_ps(rows[0], rows[1], 0x20), _mm256_permute2f128_ps(rows[0], rows[1], 0x31));
    const __m256 l23 = lerp_wide(wj23, _mm256_permute2f128_ps(rows[2], rows[3], 0x20), _mm256_permute2f128_ps(rows[2], rows[3], 0x31));
    // r0 r2 g0 g2 | r1 r3 g1 g3 and b0 b2 a0 a2 | b1 b3 a1 a3, then each channel's four lanes.
    const __m256 rg = _mm256_unpacklo_ps(l01, l23), ba = _mm256_unpackhi_ps(l01, l23);
    const __m128 rg0 = _mm256_castps256_ps128(rg), rg1 = _mm256_extractf128_ps(rg, 1);
    const __m128 ba0 = _mm256_castps256_ps128(ba), ba1 = _mm256_extractf128_ps(ba, 1);
    out[0] = _mm_unpacklo_ps(rg0, rg1);
    out[1] = _mm_unpackhi_ps(rg0, rg1);
    out[2] = _mm_unpacklo_ps(ba0, ba1);
    out[3] = _mm_unpackhi_ps(ba0, ba1);
}
#endif

// The four lanes' indices and weights of a one-level quad for its wraps; false where a wrap
// has no vector form for these lanes (vector_fetch then gives the quad).
template <bool F16C, bool LINEAR, one_wrap W>
inline bool one_level_indices(const rastello_vector_fetch &r, const float *s, const float *t, lane_indices *out) {
    lane_indices &n = *out;
    if constexpr (W == one_wrap::mirror) {
        n.i1 = n.j1 = _mm_setzero_si128();
        n.wi = n.wj = _mm_setzero_ps();
        // The mirror of wrap_lanes without texel offsets.
        rastello_wrap4::mirror_lanes<LINEAR>(_mm_loadu_ps(s), r.w, 0, &n.i0, &n.i1, &n.wi);
        rastello_wrap4::mirror_lanes<LINEAR>(_mm_loadu_ps(t), r.h, 0, &n.j0, &n.j1, &n.wj);
    } else if constexpr (W == one_wrap::edge) {
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (F16C && LINEAR) {
            edge_axis(_mm_loadu_ps(s), r.w, &n.i0, &n.i1, &n.wi);
            edge_axis(_mm_loadu_ps(t), r.h, &n.j0, &n.j1, &n.wj);
        } else
#endif
        {
            // The clamp to edge always has a vector form.
            indices_of<LINEAR>(false, PIPE_TEX_WRAP_CLAMP_TO_EDGE, PIPE_TEX_WRAP_CLAMP_TO_EDGE, r.w, r.h, 0, 0, s, t, &n);
        }
    } else {
        return indices_of<LINEAR>(r.pot_repeat, r.ws, r.wt, r.w, r.h, 0, 0, s, t, &n);
    }
    return true;
}

template <bool F16C, vector_decode D, int CH, bool LINEAR, one_wrap W>
inline void one_level_quad(const rastello_vector_fetch &r, const float *s, const float *t, float (*rgba)[4]) {
    lane_indices n;
    if (!one_level_indices<F16C, LINEAR, W>(r, s, t, &n)) return vector_fetch(&r, s, t, rgba);
    // Where a wrap clamps to the border, each corner's lanes inside the level (i0 j0, i1 j0,
    // i0 j1, i1 j1); the others read texel (0, 0), then take the border colour, and where no
    // corner of any lane is inside, no texel is read.
    __m128i inside[4];
    __m128 border[4];
    bool all_inside = true, none_inside = false;
    if constexpr (W == one_wrap::border) {
        const __m128i x0 = inside_axis(n.i0, r.w), y0 = inside_axis(n.j0, r.h);
        inside[0] = _mm_and_si128(x0, y0);
        __m128i all = inside[0], any = inside[0];
        if constexpr (LINEAR) {
            const __m128i x1 = inside_axis(n.i1, r.w), y1 = inside_axis(n.j1, r.h);
            inside[1] = _mm_and_si128(x1, y0), inside[2] = _mm_and_si128(x0, y1), inside[3] = _mm_and_si128(x1, y1);
            all = _mm_and_si128(_mm_and_si128(all, inside[1]), _mm_and_si128(inside[2], inside[3]));
            any = _mm_or_si128(_mm_or_si128(any, inside[1]), _mm_or_si128(inside[2], inside[3]));
        }
        all_inside = _mm_movemask_epi8(all) == 0xFFFF;
        none_inside = _mm_movemask_epi8(any) == 0;
        for (int ch = 0; ch < 4; ++ch) border[ch] = _mm_castsi128_ps(set1(int32_t(r.sampler->desc.border_color[ch])));
    }
    const __m128i madd = set1(r.madd);
    const auto corner = [&](int k, __m128i i, __m128i j, __m128 channels[4]) {
        if constexpr (W == one_wrap::border) {
            if (none_inside) {
                for (int ch = 0; ch < 4; ++ch) channels[ch] = border[ch];
                return;
            }
            i = _mm_and_si128(i, inside[k]), j = _mm_and_si128(j, inside[k]);
        }
        corner_texels c;
        texels_at(r.base, madd, i, j, &c);
        decode_corner<F16C, D, CH>(c, channels);
        if constexpr (W == one_wrap::border) {
            if (!all_inside)
                for (int ch = 0; ch < 4; ++ch) channels[ch] = select_ps(_mm_castsi128_ps(inside[k]), channels[ch], border[ch]);
        }
    };
    __m128 out[4];
    if constexpr (LINEAR) {
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (F16C && D == vector_decode::half && CH == 4) {
            if (all_inside && _mm_movemask_epi8(_mm_cmpeq_epi32(n.i1, _mm_add_epi32(n.i0, set1(1)))) == 0xFFFF) {
                half4_adjacent(r.base, madd, n, out);
                return store_swizzled(r.view, out, rgba);
            }
        }
#endif
        __m128 k[4][4];  // corner, channel
        corner(0, n.i0, n.j0, k[0]);
        corner(1, n.i1, n.j0, k[1]);
        corner(2, n.i0, n.j1, k[2]);
        corner(3, n.i1, n.j1, k[3]);
        bilinear(n.wi, n.wj, k, out);
    } else {
        corner(0, n.i0, n.j0, out);
    }
    store_swizzled(r.view, out, rgba);
}

template <bool F16C, vector_decode D, int CH, bool LINEAR, one_wrap W>
inline void one_level_run(const void *record, uint32_t count, const float (*s)[4], const float (*t)[4], float (*rgba)[4][4]) {
    // A copy the stores into rgba cannot reach: the build lets any store alias any load, and
    // the record's sizes and their vectors are then made once a run, not once a quad.
    const rastello_vector_fetch r = *static_cast<const rastello_vector_fetch *>(record);
    for (uint32_t k = 0; k < count; ++k) one_level_quad<F16C, D, CH, LINEAR, W>(r, s[k], t[k], rgba[k]);
}

// Result channel `channel` of a nearest one-level quad as one_level_quad gives it, sw the
// stored channel the view's swizzle names for it (below 4): the lane's one texel read for that
// channel alone, or the border colour's channel where the texel lies outside the level.
template <bool F16C, vector_decode D, int CH, one_wrap W>
inline __m128 one_level_channel(const rastello_vector_fetch &r, const float *s, const float *t, uint32_t channel, uint32_t sw) {
    lane_indices n;
    if (!one_level_indices<F16C, false, W>(r, s, t, &n)) {
        alignas(16) float rgba[4][4];
        vector_fetch(&r, s, t, rgba);
        return _mm_load_ps(rgba[channel & 3u]);
    }
    corner_texels c;
    if constexpr (W == one_wrap::border) {
        const __m128i inside = _mm_and_si128(inside_axis(n.i0, r.w), inside_axis(n.j0, r.h));
        const int in = _mm_movemask_epi8(inside);
        const __m128 border = _mm_castsi128_ps(set1(int32_t(r.sampler->desc.border_color[sw])));
        if (in == 0) return border;
        texels_at(r.base, set1(r.madd), _mm_and_si128(n.i0, inside), _mm_and_si128(n.j0, inside), &c);
        const __m128 v = decode_corner_channel<F16C, D, CH>(c, sw);
        return in == 0xFFFF ? v : select_ps(_mm_castsi128_ps(inside), v, border);
    } else {
        texels_at(r.base, set1(r.madd), n.i0, n.j0, &c);
        return decode_corner_channel<F16C, D, CH>(c, sw);
    }
}

// Four nearest one-level quads' result channel `channel` (zirc_quad_fetch::fetch_channel4):
// the coordinates copied before any store, a channel the swizzle makes 0 or one without a
// texel read.
template <bool F16C, vector_decode D, int CH, one_wrap W>
inline void one_level_channel4(const void *record, const float *const s[4], const float *const t[4], uint32_t channel,
                               float *const out[4]) {
    const rastello_vector_fetch r = *static_cast<const rastello_vector_fetch *>(record);
    alignas(16) float sc[4][4], tc[4][4];
    for (int k = 0; k < 4; ++k) {
        memcpy(sc[k], s[k], sizeof sc[k]);
        memcpy(tc[k], t[k], sizeof tc[k]);
    }
    const rastello_sampler_view *const v = r.view;
    const uint32_t sw = v->need_swizzle ? pipe_swizzle_channel(v->base.swizzle, channel & 3u) : (channel & 3u);
    __m128 value[4];
    if (sw >= 4) {
        const __m128 fixed = sw == PIPE_SWIZZLE_1 ? _mm_set1_ps(v->one) : _mm_setzero_ps();
        for (int k = 0; k < 4; ++k) value[k] = fixed;
    } else {
        for (int k = 0; k < 4; ++k) value[k] = one_level_channel<F16C, D, CH, W>(r, sc[k], tc[k], channel, sw);
    }
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(out[k], value[k]);
}

// The one-level fetches of a layout, filter and wraps (one quad, two, a run of them), each
// whole in one function; the F16C builds (with AVX, which every processor with F16C has), for
// half floats on processors that have it, detected at run time.
template <vector_decode D, int CH, bool LINEAR, one_wrap W>
[[gnu::flatten]] OS_VECTOR_CALLS
void one_level_one(const void *record, const float *s, const float *t, float (*rgba)[4]) {
    one_level_quad<false, D, CH, LINEAR, W>(*static_cast<const rastello_vector_fetch *>(record), s, t, rgba);
}
template <vector_decode D, int CH, bool LINEAR, one_wrap W>
[[gnu::flatten]] OS_VECTOR_CALLS
void one_level_pair(const void *record, const float *sa, const float *ta, float (*ra)[4], const float *sb, const float *tb,
                    float (*rb)[4]) {
    const auto &r = *static_cast<const rastello_vector_fetch *>(record);
    one_level_quad<false, D, CH, LINEAR, W>(r, sa, ta, ra);
    one_level_quad<false, D, CH, LINEAR, W>(r, sb, tb, rb);
}
template <vector_decode D, int CH, bool LINEAR, one_wrap W>
[[gnu::flatten]] OS_VECTOR_CALLS
void one_level_many(const void *record, uint32_t count, const float (*s)[4], const float (*t)[4], float (*rgba)[4][4]) {
    one_level_run<false, D, CH, LINEAR, W>(record, count, s, t, rgba);
}
template <vector_decode D, int CH, one_wrap W>
[[gnu::flatten]] OS_VECTOR_CALLS
void one_level_four(const void *record, const float *const s[4], const float *const t[4], uint32_t channel, float *const out[4]) {
    one_level_channel4<false, D, CH, W>(record, s, t, channel, out);
}
#if defined(__x86_64__) || defined(__i386__)
template <vector_decode D, int CH, bool LINEAR, one_wrap W>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS
void one_level_one_f16c(const void *record, const float *s, const float *t, float (*rgba)[4]) {
    one_level_quad<true, D, CH, LINEAR, W>(*static_cast<const rastello_vector_fetch *>(record), s, t, rgba);
}
template <vector_decode D, int CH, bool LINEAR, one_wrap W>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS
void one_level_pair_f16c(const void *record, const float *sa, const float *ta, float (*ra)[4], const float *sb,
                         const float *tb, float (*rb)[4]) {
    const auto &r = *static_cast<const rastello_vector_fetch *>(record);
    one_level_quad<true, D, CH, LINEAR, W>(r, sa, ta, ra);
    one_level_quad<true, D, CH, LINEAR, W>(r, sb, tb, rb);
}
template <vector_decode D, int CH, bool LINEAR, one_wrap W>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS
void one_level_many_f16c(const void *record, uint32_t count, const float (*s)[4], const float (*t)[4],
                         float (*rgba)[4][4]) {
    one_level_run<true, D, CH, LINEAR, W>(record, count, s, t, rgba);
}
template <vector_decode D, int CH, one_wrap W>
[[gnu::target("avx,f16c"), gnu::flatten]] OS_VECTOR_CALLS
void one_level_four_f16c(const void *record, const float *const s[4], const float *const t[4], uint32_t channel,
                         float *const out[4]) {
    one_level_channel4<true, D, CH, W>(record, s, t, channel, out);
}
#endif

template <bool LINEAR, one_wrap W>
void set_one_level(const vector_format_row &row, bool f16c, zirc_quad_fetch *fetch) {
    by_layout(row, [&]<vector_decode D, int CH>() {
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (D == vector_decode::half) {
            if (f16c) {
                fetch->fetch = one_level_one_f16c<D, CH, LINEAR, W>;
                fetch->fetch_pair = one_level_pair_f16c<D, CH, LINEAR, W>;
                fetch->fetch_many = one_level_many_f16c<D, CH, LINEAR, W>;
                if constexpr (!LINEAR) fetch->fetch_channel4 = one_level_four_f16c<D, CH, W>;
                return;
            }
        }
#endif
        (void)f16c;
        fetch->fetch = one_level_one<D, CH, LINEAR, W>;
        fetch->fetch_pair = one_level_pair<D, CH, LINEAR, W>;
        fetch->fetch_many = one_level_many<D, CH, LINEAR, W>;
        if constexpr (!LINEAR) fetch->fetch_channel4 = one_level_four<D, CH, W>;
    });
}

template <bool LINEAR>
void set_one_level_wraps(const vector_format_row &row, bool f16c, one_wrap wraps, zirc_quad_fetch *fetch) {
    if (wraps == one_wrap::mirror) set_one_level<LINEAR, one_wrap::mirror>(row, f16c, fetch);
    else if (wraps == one_wrap::border) set_one_level<LINEAR, one_wrap::border>(row, f16c, fetch);
    else if (wraps == one_wrap::edge) set_one_level<LINEAR, one_wrap::edge>(row, f16c, fetch);
    else set_one_level<LINEAR, one_wrap::plain>(row, f16c, fetch);
}

// The one-level fetch where the sampler has no mip filter and the same filter either side (so
// every lane reads the first level through the minification filter) and that level is stored,
// its indices and offsets within texels_at's bounds.
void choose_one_level(const rastello_sampler_view *v, const rastello_sampler *sm, vector_mip mip, rastello_vector_fetch *record,
                      zirc_quad_fetch *fetch) {
    const pipe_resource *tex = v->base.texture;
    const uint32_t word = sm->desc.word;
    const uint32_t ws = pipe_bits_get(word, PIPE_SAMPLER_WRAP_S), wt = pipe_bits_get(word, PIPE_SAMPLER_WRAP_T);
    const uint32_t level = v->base.u.tex.first_level;
    if (mip != vector_mip::none || level > tex->last_level || level >= RASTELLO_MAX_LEVELS) return;
    const rastello_resource *res = rastello_resource_of(tex);
    const int32_t w = level_size(tex->width, level), h = level_size(tex->height, level);
    const uint32_t stride = res->row_stride[level];
    if (stride >= 32768 || w > 32768 || h > 32768) return;
    const vector_format_row &row = VECTOR_FORMATS[v->vector_format];
    record->base = res->storage + rastello_image_offset(res, level, v->base.u.tex.first_layer);
    record->w = w, record->h = h, record->madd = int32_t(row.bytes | stride << 16);
    record->ws = ws, record->wt = wt;
    record->pot_repeat = v->pot2d && ws == PIPE_TEX_WRAP_REPEAT && wt == PIPE_TEX_WRAP_REPEAT;
    const one_wrap wraps = ws == PIPE_TEX_WRAP_CLAMP_TO_BORDER || wt == PIPE_TEX_WRAP_CLAMP_TO_BORDER ? one_wrap::border
                           : ws == PIPE_TEX_WRAP_MIRROR_REPEAT && wt == PIPE_TEX_WRAP_MIRROR_REPEAT  ? one_wrap::mirror
                           : ws == PIPE_TEX_WRAP_CLAMP_TO_EDGE && wt == PIPE_TEX_WRAP_CLAMP_TO_EDGE  ? one_wrap::edge
                                                                                                     : one_wrap::plain;
    if (sm->min_img_filter == PIPE_TEX_FILTER_LINEAR) set_one_level_wraps<true>(row, record->f16c, wraps, fetch);
    else set_one_level_wraps<false>(row, record->f16c, wraps, fetch);
}

// A cube-map or 2-D array quad of a unit's vector fetch as rastello_sample_cube or
// rastello_sample_mip gives it: the cube's lanes on their faces (the level of detail of the
// coordinates on the quad's mean face), then the path's quad, or the chain's filters.
template <bool CUBE>
OS_VECTOR_CALLS void vector_dir_fetch(const void *record, const float s[4], const float t[4], const float p[4], const float c0[4],
                      const float c1[4], zirc_sample_control control, float rgba[4][4]) {
    const auto *r = static_cast<const rastello_vector_fetch *>(record);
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
    fetch->level = record;
    choose_one_level(v, sm, mip, record, fetch);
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
    fetch->level = record;
    return true;
#else
    (void)v, (void)sm, (void)record, (void)fetch;
    return false;
#endif
}
