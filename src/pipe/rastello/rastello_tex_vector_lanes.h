// What the vector sampling path (rastello_tex_vector.cpp) and its kernel units
// (rastello_tex_vector_kernels.h, one unit for each wrap kind and mip filter) share: the
// layouts the path reads, the four lanes' indices, texel reads, decodes, bilinear blend and
// swizzle, the wrap kinds and mip filters the kernels are built for, and the entries each unit
// instantiates.
#pragma once
#include <stdint.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/rastello/rastello_texture.h"
#include "pipe/util/u_half_sse.h"
#include "pipe/zirc/zirc_interp.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "pipe/rastello/rastello_tex_texel8.h"
#include "pipe/rastello/rastello_tex_wrap4.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#endif

namespace rastello_vector {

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

inline constexpr vector_format_row VECTOR_FORMATS[] = {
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
inline constexpr uint32_t VECTOR_FORMAT_COUNT = sizeof(VECTOR_FORMATS) / sizeof(VECTOR_FORMATS[0]);

#if defined(__SSE2__)

inline int32_t level_size(uint32_t size0, uint32_t level) {
    const uint32_t v = level < 32 ? size0 >> level : 0;
    return int32_t(v ? v : 1);
}
inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline __m128 select_ps(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128i set1(int32_t v) { return _mm_set1_epi32(v); }

// The power-of-two repeat filters' indices and weights of four lanes on one axis.
template <bool LINEAR>
inline void pot_axis(__m128 s, int32_t size, int32_t off, __m128i *i0, __m128i *i1, __m128 *w) {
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

// The texels of one corner of the four lanes: each lane's stored texel, or a zero texel where
// the corner lies outside its level (those lanes read the border colour); the outside mask.
struct corner_texels {
    const uint8_t *at[4];
    __m128 outside;
};
alignas(16) inline constexpr uint8_t ZERO_TEXEL[16] = {};

// The four lanes' texels at indices x, y (each in [0, 2^15)) of one level and layer stored
// from base: each lane's byte offset in one 16-bit multiply-add by madd, the texel size in its
// low 16 bits and the row stride in its high ones.
inline void texels_at(const uint8_t *base, __m128i madd, __m128i x, __m128i y, corner_texels *c) {
    alignas(16) int32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(o), _mm_madd_epi16(_mm_or_si128(x, _mm_slli_epi32(y, 16)), madd));
    for (int j = 0; j < 4; ++j) c->at[j] = base + o[j];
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
inline void decode_corner(const corner_texels &c, __m128 out[4]) {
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

// The four channels of corners c (i0 j0, i1 j0, i0 j1, i1 j1) blended as img_2d_linear blends
// them: lerp4 on the two rows, then between them.
inline void bilinear(__m128 wi, __m128 wj, const __m128 c[4][4], __m128 out[4]) {
    for (int ch = 0; ch < 4; ++ch) {
        const __m128 r0 = rastello_tex8::lerp_lanes(wi, c[0][ch], c[1][ch]);
        const __m128 r1 = rastello_tex8::lerp_lanes(wi, c[2][ch], c[3][ch]);
        out[ch] = rastello_tex8::lerp_lanes(wj, r0, r1);
    }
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

enum class vector_mip { none, none_select, nearest, linear };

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
// A quad of a unit's vector fetch (its record's state): implicit sampling without offsets, as
// the path's general quad gives it through rastello_sample_mip (which a level the path cannot
// read falls back to); the kernels' quads that they do not serve.
[[gnu::noinline]] OS_VECTOR_CALLS void vector_fetch(const void *record, const float s[4], const float t[4], float rgba[4][4]);

// The entries of the kernel units: the fetches (one quad, two, a run) of a layout of family L
// for wraps W and mip filter M over a 2D view: without a mip filter and with the same filter either side
// (M none), the one-level kernel of that filter; else the mip kernel, which chooses levels and
// filters by each quad's level of detail.
// The layouts of one kernel unit: 8-bit unorm, half floats, or single floats and depth.
enum class vector_family : uint8_t { unorm8, half, other };
constexpr vector_family family_of(vector_decode d) {
    return d == vector_decode::unorm8 ? vector_family::unorm8 : d == vector_decode::half ? vector_family::half : vector_family::other;
}
template <one_wrap W, vector_mip M, vector_family L>
void set_kernel(const vector_format_row &row, bool linear, bool f16c, zirc_quad_fetch *fetch);
#endif

}  // namespace rastello_vector
