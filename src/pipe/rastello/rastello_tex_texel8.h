// The direct 8-bit texel kernels: four lanes' texels read from the stored RGBA8/BGRA8 bytes
// and filtered in vectors with the general filters' float operations, so that the texture
// fragment variant can keep a quad's texels in registers.
#pragma once
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

#include "pipe/format/u_format_conv.h"
#include "pipe/rastello/rastello_texture.h"

namespace rastello_tex8 {

inline uint32_t load_texel(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The byte of each of red, green, blue and alpha in a stored texel, by rastello_texel8.
constexpr uint32_t shift[3][4] = {{0, 0, 0, 0}, {0, 8, 16, 24}, {16, 8, 0, 24}};

#if defined(__SSE2__)
// rastello_ifloor of four lanes: the same bounds, then the truncation, one less where it
// rounded a negative value up (exact within the bounds).
inline __m128i ifloor_lanes(__m128 x) {
    const __m128 limit = _mm_set1_ps(4194303.0f);
    x = _mm_max_ps(x, _mm_set1_ps(-4194303.0f));  // x > -limit ? x : -limit (NaN takes the bound)
    x = _mm_min_ps(x, limit);                      // x < limit ? x : limit
    const __m128i t = _mm_cvttps_epi32(x);
    const __m128 up = _mm_cmpgt_ps(_mm_cvtepi32_ps(t), x);
    return _mm_add_epi32(t, _mm_castps_si128(up));  // the mask is -1 where it rounded up
}

// a + w * (b - a), lane by lane.
inline __m128 lerp_lanes(__m128 w, __m128 a, __m128 b) { return _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(b, a))); }

// A channel of the four lanes' texels as floats, converted as the format's unpack does
// (the byte times the float nearest 1/255).
template <uint32_t SHIFT>
inline __m128 channel(__m128i t) {
    __m128i b = SHIFT ? _mm_srli_epi32(t, int(SHIFT)) : t;
    if (SHIFT != 24) b = _mm_and_si128(b, _mm_set1_epi32(0xFF));
    return _mm_mul_ps(_mm_cvtepi32_ps(b), _mm_set1_ps(util_unorm8_to_float(1)));
}

template <uint32_t SHIFT>
inline __m128 bilinear(__m128 wi, __m128 wj, __m128i t00, __m128i t10, __m128i t01, __m128i t11) {
    const __m128 r0 = lerp_lanes(wi, channel<SHIFT>(t00), channel<SHIFT>(t10));
    const __m128 r1 = lerp_lanes(wi, channel<SHIFT>(t01), channel<SHIFT>(t11));
    return lerp_lanes(wj, r0, r1);
}

inline __m128i gather_lanes(const uint8_t *data, const int32_t *o, const int32_t *d) {
    return _mm_setr_epi32(int32_t(load_texel(data + o[0] + d[0])), int32_t(load_texel(data + o[1] + d[1])),
                          int32_t(load_texel(data + o[2] + d[2])), int32_t(load_texel(data + o[3] + d[3])));
}
inline __m128i load_pair(const uint8_t *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
// Columns i0 and i1 of four lanes' row when every i1 is i0 + 1: one 8-byte load a lane.
inline void pair_lanes(const uint8_t *data, const int32_t *o, __m128i *t0, __m128i *t1) {
    const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(load_pair(data + o[0]), load_pair(data + o[1])));
    const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(load_pair(data + o[2]), load_pair(data + o[3])));
    *t0 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    *t1 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Lane by lane the same operations as the general bilinear blend of unpacked texels, one
// channel of the four lanes at a time: red, green, blue, alpha in out.
template <rastello_texel8 L>
inline void blend(__m128 wi, __m128 wj, __m128i t00, __m128i t10, __m128i t01, __m128i t11, __m128 out[4]) {
    out[0] = bilinear<shift[L][0]>(wi, wj, t00, t10, t01, t11);
    out[1] = bilinear<shift[L][1]>(wi, wj, t00, t10, t01, t11);
    out[2] = bilinear<shift[L][2]>(wi, wj, t00, t10, t01, t11);
    out[3] = bilinear<shift[L][3]>(wi, wj, t00, t10, t01, t11);
}

// The power-of-two repeat bilinear footprint of a quad in vectors: the coordinates and
// weights of the per-lane filter, the byte offsets j * stride + 4 * i of the four lanes in
// one multiply-add of the 16-bit halves (so stride < 32768 and H <= 32768), and each lane's
// row pair in one 8-byte load unless some lane's footprint wraps around the right edge. Only
// the offsets go through memory, to be used as addresses. Inlined into both the SSE2 and the
// AVX2 kernel.
struct footprint {
    __m128 wi, wj;
    __m128i t00, t10, t01, t11;  // columns i0 / i1 of rows j0 / j1
};
// The texels of the footprint whose low corner is (fu, fv) before the wrap.
[[gnu::always_inline]] inline void pot_linear_texels(const uint8_t *data, int32_t W, int32_t H, int32_t stride, __m128i fu,
                                                     __m128i fv, footprint *fp) {
    footprint &f = *fp;
    const __m128i mw = _mm_set1_epi32(W - 1), mh = _mm_set1_epi32(H - 1), one = _mm_set1_epi32(1);
    const __m128i i0 = _mm_and_si128(fu, mw), j0 = _mm_and_si128(fv, mh);
    const __m128i j1 = _mm_and_si128(_mm_add_epi32(j0, one), mh);
    const __m128i k = _mm_set1_epi32(int32_t(uint32_t(stride) << 16 | 4u));
    alignas(16) int32_t o0[4], o1[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(o0), _mm_madd_epi16(_mm_or_si128(i0, _mm_slli_epi32(j0, 16)), k));
    _mm_store_si128(reinterpret_cast<__m128i *>(o1), _mm_madd_epi16(_mm_or_si128(i0, _mm_slli_epi32(j1, 16)), k));
    // i1 = (i0 + 1) & (W - 1) is i0 + 1 except in the last column (every column when W is 1).
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(i0, mw)) == 0) {
        pair_lanes(data, o0, &f.t00, &f.t10);
        pair_lanes(data, o1, &f.t01, &f.t11);
    } else {
        alignas(16) int32_t di[4];
        const __m128i i1 = _mm_and_si128(_mm_add_epi32(i0, one), mw);
        _mm_store_si128(reinterpret_cast<__m128i *>(di), _mm_slli_epi32(_mm_sub_epi32(i1, i0), 2));
        const int32_t zero[4] = {0, 0, 0, 0};
        f.t00 = gather_lanes(data, o0, zero), f.t10 = gather_lanes(data, o0, di);
        f.t01 = gather_lanes(data, o1, zero), f.t11 = gather_lanes(data, o1, di);
    }
}
[[gnu::always_inline]] inline footprint pot_linear_footprint(const uint8_t *data, int32_t W, int32_t H, int32_t stride,
                                                             float ou, float ov, __m128 s, __m128 t) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 u = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(float(W)), s), half), _mm_set1_ps(ou));
    const __m128 w = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(float(H)), t), half), _mm_set1_ps(ov));
    const __m128i fu = ifloor_lanes(u), fv = ifloor_lanes(w);
    footprint f;
    f.wi = _mm_sub_ps(u, _mm_cvtepi32_ps(fu));
    f.wj = _mm_sub_ps(w, _mm_cvtepi32_ps(fv));
    pot_linear_texels(data, W, H, stride, fu, fv, &f);
    return f;
}

// The power-of-two repeat bilinear quad from coordinates to channels in vectors.
template <rastello_texel8 L>
inline void pot_linear(const uint8_t *data, int32_t W, int32_t H, int32_t stride, float ou, float ov, __m128 s, __m128 t,
                       __m128 out[4]) {
    const footprint f = pot_linear_footprint(data, W, H, stride, ou, ov, s, t);
    blend<L>(f.wi, f.wj, f.t00, f.t10, f.t01, f.t11, out);
}

#if defined(__x86_64__) || defined(__i386__)
// pot_linear with the texel conversion and the first blend of both rows in 256-bit
// vectors (rows j0 and j1 side by side), for processors with AVX2: the same operations on
// every value, in the same order, so the same bits. No fused multiply-add is used.
//
// The floor of the footprint is the rounding down of the bounded coordinate, which is the
// float of rastello_ifloor's result; a middle byte is picked out by one byte shuffle.
[[gnu::target("avx2"), gnu::always_inline]] inline footprint pot_linear_footprint_avx2(const uint8_t *data, int32_t W,
                                                                                      int32_t H, int32_t stride, float ou,
                                                                                      float ov, __m128 s, __m128 t) {
    const __m128 half = _mm_set1_ps(0.5f), low = _mm_set1_ps(-4194303.0f), high = _mm_set1_ps(4194303.0f);
    const __m128 u = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(float(W)), s), half), _mm_set1_ps(ou));
    const __m128 w = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(float(H)), t), half), _mm_set1_ps(ov));
    // The bounds as ifloor_lanes applies them, NaN taking the low one.
    const __m128 fu = _mm_floor_ps(_mm_min_ps(_mm_max_ps(u, low), high));
    const __m128 fv = _mm_floor_ps(_mm_min_ps(_mm_max_ps(w, low), high));
    footprint f;
    f.wi = _mm_sub_ps(u, fu);
    f.wj = _mm_sub_ps(w, fv);
    pot_linear_texels(data, W, H, stride, _mm_cvttps_epi32(fu), _mm_cvttps_epi32(fv), &f);
    return f;
}
template <uint32_t SHIFT>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 channel_rows(__m256i t) {
    __m256i b;
    if constexpr (SHIFT == 0) {
        b = _mm256_and_si256(t, _mm256_set1_epi32(0xFF));
    } else if constexpr (SHIFT == 24) {
        b = _mm256_srli_epi32(t, 24);
    } else {
        constexpr char k = char(SHIFT / 8), z = char(-1);
        b = _mm256_shuffle_epi8(t, _mm256_setr_epi8(k, z, z, z, char(4 + k), z, z, z, char(8 + k), z, z, z, char(12 + k), z, z, z,
                                                    k, z, z, z, char(4 + k), z, z, z, char(8 + k), z, z, z, char(12 + k), z, z, z));
    }
    return _mm256_mul_ps(_mm256_cvtepi32_ps(b), _mm256_set1_ps(util_unorm8_to_float(1)));
}
template <uint32_t SHIFT>
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 bilinear_rows(__m128 wj, __m256 wi2, __m256i x, __m256i y) {
    const __m256 a = channel_rows<SHIFT>(x), b = channel_rows<SHIFT>(y);
    const __m256 r = _mm256_add_ps(a, _mm256_mul_ps(wi2, _mm256_sub_ps(b, a)));  // r0 | r1
    return lerp_lanes(wj, _mm256_castps256_ps128(r), _mm256_extractf128_ps(r, 1));
}
template <rastello_texel8 L>
[[gnu::target("avx2")]] inline void pot_linear_avx2(const uint8_t *data, int32_t W, int32_t H,
                                                                        int32_t stride, float ou, float ov, __m128 s, __m128 t,
                                                                        __m128 out[4]) {
    const footprint f = pot_linear_footprint_avx2(data, W, H, stride, ou, ov, s, t);
    const __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(f.t00), f.t01, 1);  // column i0 of rows j0 | j1
    const __m256i y = _mm256_inserti128_si256(_mm256_castsi128_si256(f.t10), f.t11, 1);  // column i1
    const __m256 wi2 = _mm256_insertf128_ps(_mm256_castps128_ps256(f.wi), f.wi, 1);
    out[0] = bilinear_rows<shift[L][0]>(f.wj, wi2, x, y);
    out[1] = bilinear_rows<shift[L][1]>(f.wj, wi2, x, y);
    out[2] = bilinear_rows<shift[L][2]>(f.wj, wi2, x, y);
    out[3] = bilinear_rows<shift[L][3]>(f.wj, wi2, x, y);
}

// A stored level for the eight-lane kernels: its size as floats, its masks W - 1 and H - 1, the
// offset factor stride << 16 | 4 and a one in every lane, made once for many calls.
struct level8 {
    const uint8_t *data;
    __m256 w, h;
    __m256i mw, mh, k, one;
};
[[gnu::target("avx2")]] inline level8 level8_of(const uint8_t *data, int32_t W, int32_t H, int32_t stride) {
    return level8{data,
                  _mm256_set1_ps(float(W)),
                  _mm256_set1_ps(float(H)),
                  _mm256_set1_epi32(W - 1),
                  _mm256_set1_epi32(H - 1),
                  _mm256_set1_epi32(int32_t(uint32_t(stride) << 16 | 4u)),
                  _mm256_set1_epi32(1)};
}

// Eight lanes (two quads side by side in 256-bit vectors) of pot_nearest and pot_linear
// without texel offsets for processors with AVX2: lane for lane the same operations, the
// floor as in pot_linear_footprint_avx2, so the same bits, with two quads' work in each
// instruction. The offsets' addition of +0 is left out: its only effect, -0 to +0, is on a
// value (W s) that only the floor reads, or never happens (W s - 0.5 is not -0).
//
// BOUNDED: the caller knows every coordinate is finite and W s, H t lie strictly inside the
// bounds, where the bounds change nothing and are left out.
template <bool BOUNDED = false>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 floor8_avx2(__m256 x) {
    if constexpr (BOUNDED) return _mm256_floor_ps(x);
    // The bounds as ifloor_lanes applies them, NaN taking the low one.
    return _mm256_floor_ps(_mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-4194303.0f)), _mm256_set1_ps(4194303.0f)));
}
// The offsets of eight lanes out of their vector two at a time, as the halves of a 64-bit
// word: never negative, they index without a sign extension.
struct offsets8 {
    uint64_t w[4];
    [[gnu::always_inline]] uint64_t operator[](int lane) const { return lane & 1 ? w[lane / 2] >> 32 : w[lane / 2] & 0xFFFFFFFFu; }
};
[[gnu::target("avx2"), gnu::always_inline]] inline offsets8 offsets8_of(__m256i o) {
    const __m128i lo = _mm256_castsi256_si128(o), hi = _mm256_extracti128_si256(o, 1);
    return offsets8{{uint64_t(_mm_cvtsi128_si64(lo)), uint64_t(_mm_extract_epi64(lo, 1)), uint64_t(_mm_cvtsi128_si64(hi)),
                     uint64_t(_mm_extract_epi64(hi, 1))}};
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i gather8_avx2(const uint8_t *data, __m256i offsets) {
    const offsets8 o = offsets8_of(offsets);
    return _mm256_setr_epi32(int32_t(load_texel(data + o[0])), int32_t(load_texel(data + o[1])), int32_t(load_texel(data + o[2])),
                             int32_t(load_texel(data + o[3])), int32_t(load_texel(data + o[4])), int32_t(load_texel(data + o[5])),
                             int32_t(load_texel(data + o[6])), int32_t(load_texel(data + o[7])));
}
template <rastello_texel8 L, bool BOUNDED = false>
[[gnu::target("avx2"), gnu::always_inline]] inline void pot_nearest8_avx2(const level8 &lv, __m256 s, __m256 t, __m256 out[4]) {
    const uint8_t *data = lv.data;
    const __m256 u = _mm256_mul_ps(lv.w, s);
    const __m256 w = _mm256_mul_ps(lv.h, t);
    const __m256i i = _mm256_and_si256(_mm256_cvttps_epi32(floor8_avx2<BOUNDED>(u)), lv.mw);
    const __m256i j = _mm256_and_si256(_mm256_cvttps_epi32(floor8_avx2<BOUNDED>(w)), lv.mh);
    const __m256i k = lv.k;
    const __m256i texels = gather8_avx2(data, _mm256_madd_epi16(_mm256_or_si256(i, _mm256_slli_epi32(j, 16)), k));
    out[0] = channel_rows<shift[L][0]>(texels);
    out[1] = channel_rows<shift[L][1]>(texels);
    out[2] = channel_rows<shift[L][2]>(texels);
    out[3] = channel_rows<shift[L][3]>(texels);
}
// Columns i0 and i1 of eight lanes' row when every i1 is i0 + 1: one 8-byte load a lane.
[[gnu::target("avx2"), gnu::always_inline]] inline void pair8_avx2(const uint8_t *data, __m256i offsets, __m256i *t0,
                                                                  __m256i *t1) {
    const offsets8 o = offsets8_of(offsets);
    auto at = [&](int lane) { return data + o[lane]; };
    const __m256 a = _mm256_castsi256_ps(_mm256_set_m128i(_mm_unpacklo_epi64(load_pair(at(4)), load_pair(at(5))),
                                                          _mm_unpacklo_epi64(load_pair(at(0)), load_pair(at(1)))));
    const __m256 b = _mm256_castsi256_ps(_mm256_set_m128i(_mm_unpacklo_epi64(load_pair(at(6)), load_pair(at(7))),
                                                          _mm_unpacklo_epi64(load_pair(at(2)), load_pair(at(3)))));
    *t0 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    *t1 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
// Columns i0 and i0 + 1 of eight lanes' row when every i1 is i0 + 1, from offsets already taken
// out: each lane's pair one 8-byte load into a half of a vector.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128d pair2_avx2(const uint8_t *a, const uint8_t *b) {
    return _mm_loadh_pd(_mm_castsi128_pd(load_pair(a)), reinterpret_cast<const double *>(b));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void row8_avx2(const uint8_t *data, const offsets8 &o, __m256i *t0,
                                                                 __m256i *t1) {
    const __m256 a = _mm256_castpd_ps(_mm256_set_m128d(pair2_avx2(data + o[4], data + o[5]), pair2_avx2(data + o[0], data + o[1])));
    const __m256 b = _mm256_castpd_ps(_mm256_set_m128d(pair2_avx2(data + o[6], data + o[7]), pair2_avx2(data + o[2], data + o[3])));
    *t0 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    *t1 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}
// Those pairs of eight lanes' row (t[0], t[1]) and of the row stride bytes on (t[2], t[3]), the
// offsets taken out once for both.
[[gnu::target("avx2"), gnu::always_inline]] inline void pair_rows8_avx2(const uint8_t *data, __m256i offsets, int32_t stride,
                                                                       __m256i t[4]) {
    const offsets8 o = offsets8_of(offsets);
    row8_avx2(data, o, &t[0], &t[1]);
    row8_avx2(data + stride, o, &t[2], &t[3]);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 lerp8_avx2(__m256 f, __m256 a, __m256 b) {
    return _mm256_add_ps(a, _mm256_mul_ps(f, _mm256_sub_ps(b, a)));  // lerp_lanes
}
template <uint32_t SHIFT>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 bilinear8_avx2(__m256 wi, __m256 wj, __m256i t00, __m256i t10,
                                                                        __m256i t01, __m256i t11) {
    const __m256 r0 = lerp8_avx2(wi, channel_rows<SHIFT>(t00), channel_rows<SHIFT>(t10));
    const __m256 r1 = lerp8_avx2(wi, channel_rows<SHIFT>(t01), channel_rows<SHIFT>(t11));
    return lerp8_avx2(wj, r0, r1);
}
template <rastello_texel8 L, bool BOUNDED = false>
[[gnu::target("avx2"), gnu::always_inline]] inline void pot_linear8_avx2(const level8 &lv, __m256 s, __m256 t, __m256 out[4]) {
    const uint8_t *data = lv.data;
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 u = _mm256_sub_ps(_mm256_mul_ps(lv.w, s), half);
    const __m256 w = _mm256_sub_ps(_mm256_mul_ps(lv.h, t), half);
    const __m256 fu = floor8_avx2<BOUNDED>(u), fv = floor8_avx2<BOUNDED>(w);
    const __m256 wi = _mm256_sub_ps(u, fu), wj = _mm256_sub_ps(w, fv);
    const __m256i mw = lv.mw, mh = lv.mh, one = lv.one;
    const __m256i i0 = _mm256_and_si256(_mm256_cvttps_epi32(fu), mw), j0 = _mm256_and_si256(_mm256_cvttps_epi32(fv), mh);
    const __m256i j1 = _mm256_and_si256(_mm256_add_epi32(j0, one), mh);
    const __m256i k = lv.k;
    const __m256i o0 = _mm256_madd_epi16(_mm256_or_si256(i0, _mm256_slli_epi32(j0, 16)), k);
    const __m256i o1 = _mm256_madd_epi16(_mm256_or_si256(i0, _mm256_slli_epi32(j1, 16)), k);
    __m256i t00, t10, t01, t11;
    // i1 = (i0 + 1) & (W - 1) is i0 + 1 except in the last column (every column when W is 1).
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(i0, mw)) == 0) {
        pair8_avx2(data, o0, &t00, &t10);
        pair8_avx2(data, o1, &t01, &t11);
    } else {
        const __m256i di = _mm256_slli_epi32(_mm256_sub_epi32(_mm256_and_si256(_mm256_add_epi32(i0, one), mw), i0), 2);
        t00 = gather8_avx2(data, o0), t10 = gather8_avx2(data, _mm256_add_epi32(o0, di));
        t01 = gather8_avx2(data, o1), t11 = gather8_avx2(data, _mm256_add_epi32(o1, di));
    }
    out[0] = bilinear8_avx2<shift[L][0]>(wi, wj, t00, t10, t01, t11);
    out[1] = bilinear8_avx2<shift[L][1]>(wi, wj, t00, t10, t01, t11);
    out[2] = bilinear8_avx2<shift[L][2]>(wi, wj, t00, t10, t01, t11);
    out[3] = bilinear8_avx2<shift[L][3]>(wi, wj, t00, t10, t01, t11);
}
#endif

// The power-of-two repeat nearest quad: per lane texel (floor(W s + ou) & (W - 1),
// floor(H t + ov) & (H - 1)), the general path's operations, its offsets in one multiply-add
// of the 16-bit halves as above, and the texels converted as texel8_store converts them.
template <rastello_texel8 L>
[[gnu::always_inline]] inline void pot_nearest(const uint8_t *data, int32_t W, int32_t H, int32_t stride, float ou, float ov,
                                               __m128 s, __m128 t, __m128 out[4]) {
    const __m128i i = _mm_and_si128(ifloor_lanes(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(float(W)), s), _mm_set1_ps(ou))),
                                    _mm_set1_epi32(W - 1));
    const __m128i j = _mm_and_si128(ifloor_lanes(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(float(H)), t), _mm_set1_ps(ov))),
                                    _mm_set1_epi32(H - 1));
    const __m128i k = _mm_set1_epi32(int32_t(uint32_t(stride) << 16 | 4u));
    alignas(16) int32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(o), _mm_madd_epi16(_mm_or_si128(i, _mm_slli_epi32(j, 16)), k));
    const int32_t zero[4] = {0, 0, 0, 0};
    const __m128i texels = gather_lanes(data, o, zero);
    out[0] = channel<shift[L][0]>(texels);
    out[1] = channel<shift[L][1]>(texels);
    out[2] = channel<shift[L][2]>(texels);
    out[3] = channel<shift[L][3]>(texels);
}

// The stored level that pot_linear (linear) or pot_nearest (not linear) reads for a view with
// texel8 set through a sampler with direct2d set, with its size and row stride; null when the
// kernel does not serve the pair (not power-of-two repeat with that filter, the level not
// mapped, or too large for its offsets).
template <bool LINEAR>
inline const uint8_t *pot_direct_level(rastello_sampler_view *v, const rastello_sampler *sm, int32_t *W, int32_t *H,
                                       int32_t *stride) {
    if (!((LINEAR ? sm->direct_repeat_linear : sm->direct_repeat_nearest) && v->pot2d)) return nullptr;
    const uint32_t level = v->base.u.tex.first_level;
    uint32_t pitch;
    const uint8_t *data = rastello_tex_cache_map(v->cache, level, uint32_t(v->base.u.tex.first_layer), &pitch);
    *W = level > v->xpot ? 1 : 1 << (v->xpot - level);
    *H = level > v->ypot ? 1 : 1 << (v->ypot - level);
    if (!data || pitch >= 32768 || *H > 32768) return nullptr;
    *stride = int32_t(pitch);
    return data;
}
inline const uint8_t *pot_linear_level(rastello_sampler_view *v, const rastello_sampler *sm, int32_t *W, int32_t *H,
                                       int32_t *stride) {
    return pot_direct_level<true>(v, sm, W, H, stride);
}
#endif

}  // namespace rastello_tex8
