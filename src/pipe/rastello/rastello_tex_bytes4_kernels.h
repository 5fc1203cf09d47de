// The kernels of the batch quad fetch of 2-D views of four 8-bit unorm channels a texel (RGBA8,
// BGRA8, RGBX8, BGRX8): every wrap and size, without mipmaps or through either mip filter, read
// from the stored bytes one quad (four lanes) or two (eight) at a time with the general filters'
// operations, so the same bits. Included only by the kernel units the build generates, one for
// each wrap and fetch family (rastello_tex_bytes4.h names their entries), so that they compile
// apart and in parallel.
#pragma once
#include <math.h>
#include <string.h>

#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "pipe/rastello/rastello_tex_bytes4.h"
#include "pipe/rastello/rastello_tex_texel8.h"
#include "pipe/rastello/rastello_texture.h"

#if defined(__x86_64__) || defined(__i386__)
// The kernels are built for processors with AVX2 (the fetch is set up only on one): the floors,
// selects and 32-bit minimums are single instructions there, and two quads fill one 256-bit
// vector. No fused multiply-add is used, so every value has the general filters' bits.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace rastello_bytes4_kernels {

#define LANES_INLINE [[gnu::always_inline]] static inline

// Four lanes (one quad) in 128-bit vectors.
struct lanes4 {
    using f = __m128;
    using i = __m128i;
    LANES_INLINE f set1(float x) { return _mm_set1_ps(x); }
    LANES_INLINE i set1i(int32_t x) { return _mm_set1_epi32(x); }
    LANES_INLINE f zero() { return _mm_setzero_ps(); }
    LANES_INLINE i zeroi() { return _mm_setzero_si128(); }
    LANES_INLINE f add(f a, f b) { return _mm_add_ps(a, b); }
    LANES_INLINE f sub(f a, f b) { return _mm_sub_ps(a, b); }
    LANES_INLINE f mul(f a, f b) { return _mm_mul_ps(a, b); }
    LANES_INLINE f min(f a, f b) { return _mm_min_ps(a, b); }
    LANES_INLINE f max(f a, f b) { return _mm_max_ps(a, b); }
    LANES_INLINE f floor(f x) { return _mm_floor_ps(x); }
    template <int P>
    LANES_INLINE f cmp(f a, f b) { return _mm_cmp_ps(a, b, P); }
    LANES_INLINE f select(f m, f a, f b) { return _mm_blendv_ps(b, a, m); }
    LANES_INLINE i select(i m, i a, i b) { return _mm_blendv_epi8(b, a, m); }
    LANES_INLINE f cvt(i x) { return _mm_cvtepi32_ps(x); }
    LANES_INLINE i cvtt(f x) { return _mm_cvttps_epi32(x); }
    LANES_INLINE i cast(f x) { return _mm_castps_si128(x); }
    LANES_INLINE f cast(i x) { return _mm_castsi128_ps(x); }
    LANES_INLINE i addi(i a, i b) { return _mm_add_epi32(a, b); }
    LANES_INLINE i subi(i a, i b) { return _mm_sub_epi32(a, b); }
    LANES_INLINE f andf(f a, f b) { return _mm_and_ps(a, b); }
    LANES_INLINE i andi(i a, i b) { return _mm_and_si128(a, b); }
    LANES_INLINE i ori(i a, i b) { return _mm_or_si128(a, b); }
    LANES_INLINE i xori(i a, i b) { return _mm_xor_si128(a, b); }
    LANES_INLINE i shl16(i a) { return _mm_slli_epi32(a, 16); }
    LANES_INLINE i mini(i a, i b) { return _mm_min_epi32(a, b); }
    LANES_INLINE i maxi(i a, i b) { return _mm_max_epi32(a, b); }
    LANES_INLINE i eqi(i a, i b) { return _mm_cmpeq_epi32(a, b); }
    LANES_INLINE i lti(i a, i b) { return _mm_cmplt_epi32(a, b); }
    LANES_INLINE i gti(i a, i b) { return _mm_cmpgt_epi32(a, b); }
    LANES_INLINE i madd(i a, i b) { return _mm_madd_epi16(a, b); }
    LANES_INLINE i mullo(i a, i b) { return _mm_mullo_epi32(a, b); }
    LANES_INLINE bool all(i m) { return _mm_movemask_epi8(m) == 0xFFFF; }
    LANES_INLINE bool any(i m) { return _mm_movemask_epi8(m) != 0; }
    LANES_INLINE i gather(const uint8_t *data, i o) {
        return _mm_setr_epi32(int32_t(rastello_tex8::load_texel(data + uint32_t(_mm_cvtsi128_si32(o)))),
                              int32_t(rastello_tex8::load_texel(data + uint32_t(_mm_extract_epi32(o, 1)))),
                              int32_t(rastello_tex8::load_texel(data + uint32_t(_mm_extract_epi32(o, 2)))),
                              int32_t(rastello_tex8::load_texel(data + uint32_t(_mm_extract_epi32(o, 3)))));
    }
    // Columns i and i + 1 of each lane's row: one 8-byte load a lane.
    LANES_INLINE void pairs(const uint8_t *data, i o, i *t0, i *t1) {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(at), o);
        rastello_tex8::pair_lanes(data, at, t0, t1);
    }
    // Columns i and i + 1 of each lane's row and of the next row (stride bytes on): t[0], t[1]
    // and t[2], t[3].
    LANES_INLINE void pair_rows(const uint8_t *data, i o, int32_t stride, i t[4]) {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(at), o);
        rastello_tex8::pair_lanes(data, at, &t[0], &t[1]);
        rastello_tex8::pair_lanes(data + stride, at, &t[2], &t[3]);
    }
    // A channel of the lanes' texels as floats: the byte at SHIFT times the float nearest 1/255.
    template <uint32_t SHIFT>
    LANES_INLINE f channel(i t) {
        __m128i b = SHIFT ? _mm_srli_epi32(t, int(SHIFT)) : t;
        if (SHIFT != 24) b = _mm_and_si128(b, _mm_set1_epi32(0xFF));
        return _mm_mul_ps(_mm_cvtepi32_ps(b), _mm_set1_ps(util_unorm8_to_float(1)));
    }
};

// Eight lanes: two quads side by side in 256-bit vectors (the first in the low half).
struct lanes8 {
    using f = __m256;
    using i = __m256i;
    LANES_INLINE f set1(float x) { return _mm256_set1_ps(x); }
    LANES_INLINE i set1i(int32_t x) { return _mm256_set1_epi32(x); }
    LANES_INLINE f zero() { return _mm256_setzero_ps(); }
    LANES_INLINE i zeroi() { return _mm256_setzero_si256(); }
    LANES_INLINE f add(f a, f b) { return _mm256_add_ps(a, b); }
    LANES_INLINE f sub(f a, f b) { return _mm256_sub_ps(a, b); }
    LANES_INLINE f mul(f a, f b) { return _mm256_mul_ps(a, b); }
    LANES_INLINE f min(f a, f b) { return _mm256_min_ps(a, b); }
    LANES_INLINE f max(f a, f b) { return _mm256_max_ps(a, b); }
    LANES_INLINE f floor(f x) { return _mm256_floor_ps(x); }
    template <int P>
    LANES_INLINE f cmp(f a, f b) { return _mm256_cmp_ps(a, b, P); }
    LANES_INLINE f select(f m, f a, f b) { return _mm256_blendv_ps(b, a, m); }
    LANES_INLINE i select(i m, i a, i b) { return _mm256_blendv_epi8(b, a, m); }
    LANES_INLINE f cvt(i x) { return _mm256_cvtepi32_ps(x); }
    LANES_INLINE i cvtt(f x) { return _mm256_cvttps_epi32(x); }
    LANES_INLINE i cast(f x) { return _mm256_castps_si256(x); }
    LANES_INLINE f cast(i x) { return _mm256_castsi256_ps(x); }
    LANES_INLINE i addi(i a, i b) { return _mm256_add_epi32(a, b); }
    LANES_INLINE i subi(i a, i b) { return _mm256_sub_epi32(a, b); }
    LANES_INLINE f andf(f a, f b) { return _mm256_and_ps(a, b); }
    LANES_INLINE i andi(i a, i b) { return _mm256_and_si256(a, b); }
    LANES_INLINE i ori(i a, i b) { return _mm256_or_si256(a, b); }
    LANES_INLINE i xori(i a, i b) { return _mm256_xor_si256(a, b); }
    LANES_INLINE i shl16(i a) { return _mm256_slli_epi32(a, 16); }
    LANES_INLINE i mini(i a, i b) { return _mm256_min_epi32(a, b); }
    LANES_INLINE i maxi(i a, i b) { return _mm256_max_epi32(a, b); }
    LANES_INLINE i eqi(i a, i b) { return _mm256_cmpeq_epi32(a, b); }
    LANES_INLINE i lti(i a, i b) { return _mm256_cmpgt_epi32(b, a); }
    LANES_INLINE i gti(i a, i b) { return _mm256_cmpgt_epi32(a, b); }
    LANES_INLINE i madd(i a, i b) { return _mm256_madd_epi16(a, b); }
    LANES_INLINE i mullo(i a, i b) { return _mm256_mullo_epi32(a, b); }
    LANES_INLINE bool all(i m) { return _mm256_movemask_epi8(m) == -1; }
    LANES_INLINE bool any(i m) { return _mm256_movemask_epi8(m) != 0; }
    LANES_INLINE i gather(const uint8_t *data, i o) { return rastello_tex8::gather8_avx2(data, o); }
    LANES_INLINE void pairs(const uint8_t *data, i o, i *t0, i *t1) { rastello_tex8::pair8_avx2(data, o, t0, t1); }
    LANES_INLINE void pair_rows(const uint8_t *data, i o, int32_t stride, i t[4]) {
        rastello_tex8::pair_rows8_avx2(data, o, stride, t);
    }
    template <uint32_t SHIFT>
    LANES_INLINE f channel(i t) { return rastello_tex8::channel_rows<SHIFT>(t); }
};

// The lanes' integer floor as rastello_ifloor gives it: the coordinate held to +-(2^22 - 1)
// first, NaN going to the low bound (max returns its second operand for NaN).
template <class V>
LANES_INLINE typename V::f bounded_floor(typename V::f x) {
    return V::floor(V::min(V::max(x, V::set1(-4194303.0f)), V::set1(4194303.0f)));
}
template <class V>
LANES_INLINE typename V::i ifloor(typename V::f x) { return V::cvtt(bounded_floor<V>(x)); }
// clampf: v >= lo ? (v > hi ? hi : v) : lo, NaN taking lo.
template <class V>
LANES_INLINE typename V::f clampf(typename V::f v, typename V::f lo, typename V::f hi) {
    return V::select(V::template cmp<_CMP_GE_OQ>(v, lo), V::select(V::template cmp<_CMP_GT_OQ>(v, hi), hi, v), lo);
}
template <class V>
LANES_INLINE typename V::f frac(typename V::f x) { return V::sub(x, V::floor(x)); }
// The index modulo size as the scalar wrap computes it, (1024 size + x) mod size in unsigned
// arithmetic, of x the bounded floor as a float: the mathematical modulo for every x from
// -1024 size on, which the quotient's float estimate x inv, inv = 1 / size (off by one at most, as
// |x| < 2^22) and one correction each way give, every product and difference an integer below
// 2^24 and so exact in floats; false where a lane lies below -1024 size.
template <class V>
LANES_INLINE bool wrap_mod(typename V::f x, int32_t size, float fsize, float inv, typename V::i *out) {
    using f = typename V::f;
    if ((size & (size - 1)) == 0) {
        *out = V::andi(V::cvtt(x), V::set1i(size - 1));  // a power of two: the low bits
    } else {
        const f n = V::set1(fsize), zero = V::zero();
        f r = V::sub(x, V::mul(V::floor(V::mul(x, V::set1(inv))), n));
        r = V::add(r, V::andf(V::template cmp<_CMP_LT_OQ>(r, zero), n));
        r = V::sub(r, V::andf(V::template cmp<_CMP_GE_OQ>(r, n), n));
        *out = V::cvtt(r);
    }
    return !V::any(V::cast(V::template cmp<_CMP_LT_OQ>(x, V::set1(-1024.0f * fsize))));
}
// The next index of a wrapped one, i + 1 modulo size.
template <class V>
LANES_INLINE typename V::i wrap_next(typename V::i i, int32_t size) {
    const typename V::i n = V::addi(i, V::set1i(1));
    return V::andi(n, V::xori(V::eqi(n, V::set1i(size)), V::set1i(-1)));
}

// The lanes' texel indices (i1 only when linear) and weights on one axis of a level of size
// texels, no texel offset: the operations of the scalar wrap functions (rastello_tex_coord.cpp,
// their four-lane forms in rastello_tex_wrap4.h), or of the power-of-two repeat filters; false
// where a repeat lane lies below -1024 size.
template <class V, wrap_kind W, bool LINEAR>
LANES_INLINE bool axis(typename V::f s, int32_t size, float fsize, float inv, typename V::i *i0, typename V::i *i1,
                       typename V::f *w) {
    using f = typename V::f;
    using i = typename V::i;
    const f fs = V::set1(fsize), half = V::set1(0.5f), zero = V::zero();
    const i one = V::set1i(1), last = V::set1i(size - 1);
    if constexpr (W == wrap_kind::pot_repeat) {
        // The offset's +0 is left out here and below (not in the mirror wrap): it only turns -0
        // into +0, which the floors, the clamps and the subtraction of 0.5 that follow give alike
        // (and size s - 0.5 is never -0).
        if constexpr (LINEAR) {
            const f u = V::sub(V::mul(fs, s), half);
            const f fl = bounded_floor<V>(u);
            *i0 = V::andi(V::cvtt(fl), last);
            *i1 = V::andi(V::addi(*i0, one), last);
            *w = V::sub(u, fl);
        } else {
            *i0 = V::andi(ifloor<V>(V::mul(fs, s)), last);
        }
        return true;
    } else if constexpr (W == wrap_kind::repeat) {
        if constexpr (LINEAR) {
            const f u = V::sub(V::mul(s, fs), half);
            if (!wrap_mod<V>(bounded_floor<V>(u), size, fsize, inv, i0)) return false;
            *i1 = wrap_next<V>(*i0, size);
            *w = frac<V>(u);
            return true;
        }
        return wrap_mod<V>(bounded_floor<V>(V::mul(s, fs)), size, fsize, inv, i0);
    } else if constexpr (W == wrap_kind::edge) {
        if constexpr (LINEAR) {
            const f u = V::sub(clampf<V>(V::mul(s, fs), zero, fs), half);
            const i fl = ifloor<V>(u);
            *w = frac<V>(u);
            *i0 = V::maxi(fl, V::zeroi());
            *i1 = V::mini(V::addi(fl, one), last);
        } else {
            // The scalar rule's index (0 for !(u >= 0.5), NaN included; size - 1 above size - 0.5;
            // else the floor) is the truncation of u held to [0.5, size - 0.5], NaN taking 0.5
            // (max returns its second operand for NaN).
            const f u = V::mul(s, fs);
            *i0 = V::cvtt(V::min(V::max(u, half), V::set1(float(size) - 0.5f)));
        }
        return true;
    } else if constexpr (W == wrap_kind::border) {
        if constexpr (LINEAR) {
            const f u = V::sub(clampf<V>(V::mul(s, fs), V::set1(-0.5f), V::set1(float(size) + 0.5f)), half);
            *i0 = ifloor<V>(u);
            *i1 = V::addi(*i0, one);
            *w = frac<V>(u);
        } else {
            const f u = V::mul(s, fs);
            const i low = V::cast(V::template cmp<_CMP_NGT_UQ>(u, V::set1(-0.5f)));  // !(u > -0.5)
            const i high = V::cast(V::template cmp<_CMP_GE_OQ>(u, V::set1(float(size) + 0.5f)));
            *i0 = V::select(low, V::set1i(-1), V::select(high, V::set1i(size), ifloor<V>(u)));
        }
        return true;
    } else if constexpr (LINEAR) {
        // The fraction, mirrored where the (bounded) floor is odd.
        const f m = V::add(s, zero);  // the offset's term, offset / size, is +0
        const f fr = frac<V>(m);
        const i odd = V::eqi(V::andi(ifloor<V>(m), one), one);
        const f g = V::select(V::cast(odd), V::sub(V::set1(1.0f), fr), fr);
        const f u = V::sub(clampf<V>(V::mul(fs, g), zero, fs), half);
        const i fl = ifloor<V>(u);
        *i0 = V::maxi(fl, V::zeroi());
        *i1 = V::mini(V::addi(fl, one), last);
        *w = frac<V>(u);
        return true;
    } else {
        // The whole texel floor(s size) taken modulo the period 2 size, the period's second half
        // mirrored: 2 size - 1 - r. Lanes in [-2 size, 4 size) of a period not a power of two,
        // the usual case: one correction each way; else wrap_mod's remainder (exact for every
        // bounded floor; its bound concerns only repeat's scalar form).
        const f xf = bounded_floor<V>(V::mul(s, fs));
        const i x = V::cvtt(xf), n = V::set1i(2 * size), all = V::set1i(-1);
        i r = V::addi(x, V::andi(V::lti(x, V::zeroi()), n));
        r = V::subi(r, V::andi(V::xori(V::lti(r, n), all), n));
        if ((size & (size - 1)) == 0 || V::any(V::ori(V::lti(r, V::zeroi()), V::xori(V::lti(r, n), all))))
            (void)wrap_mod<V>(xf, 2 * size, 2.0f * fsize, 0.5f * inv, &r);
        *i0 = V::select(V::lti(r, V::set1i(size)), r, V::subi(V::set1i(2 * size - 1), r));
        return true;
    }
}

// Byte offsets j * stride + 4 * i of the lanes in one multiply-add of the 16-bit halves (the
// fetch is set up only where the rows and heights allow it), each index first held to the level
// for the load; outside: the lanes whose index that moved (clamp to border only).
template <class V, wrap_kind W>
LANES_INLINE typename V::i offsets(const rastello_bytes4_level &lv, typename V::i i, typename V::i j, typename V::f *outside) {
    if constexpr (W == wrap_kind::border) {
        const typename V::i ic = V::mini(V::maxi(i, V::zeroi()), V::set1i(lv.w - 1));
        const typename V::i jc = V::mini(V::maxi(j, V::zeroi()), V::set1i(lv.h - 1));
        *outside = V::cast(V::xori(V::andi(V::eqi(i, ic), V::eqi(j, jc)), V::set1i(-1)));
        i = ic, j = jc;
    } else {
        *outside = V::zero();
    }
    return V::madd(V::ori(i, V::shl16(j)), V::set1i(int32_t(uint32_t(lv.stride) << 16 | 4u)));
}

// One corner's channel: the texel's as the format's unpack gives it (1 for an X channel), or
// the border colour's where the corner lies outside.
template <class V, wrap_kind W, uint32_t SHIFT>
LANES_INLINE typename V::f corner(typename V::i texels, typename V::f outside, float border) {
    typename V::f v;
    if constexpr (SHIFT == RASTELLO_BYTES4_ONE) v = V::set1(1.0f);
    else v = V::template channel<SHIFT>(texels);
    if constexpr (W == wrap_kind::border) return V::select(outside, V::set1(border), v);
    else return v;
}

// a + w (b - a), as lerp4 computes it.
template <class V>
LANES_INLINE typename V::f lerp(typename V::f w, typename V::f a, typename V::f b) {
    return V::add(a, V::mul(w, V::sub(b, a)));
}

template <class V, rastello_bytes4 L, wrap_kind W, uint32_t CH>
LANES_INLINE typename V::f bilinear(const rastello_bytes4_fetch &r, typename V::f wi, typename V::f wj, const typename V::i t[4],
                                    const typename V::f outside[4]) {
    constexpr uint32_t SHIFT = rastello_bytes4_shift[L][CH];
    const float b = r.border[CH];
    const typename V::f r0 = lerp<V>(wi, corner<V, W, SHIFT>(t[0], outside[0], b), corner<V, W, SHIFT>(t[1], outside[1], b));
    const typename V::f r1 = lerp<V>(wi, corner<V, W, SHIFT>(t[2], outside[2], b), corner<V, W, SHIFT>(t[3], outside[3], b));
    return lerp<V>(wj, r0, r1);
}

// What the lanes read of one level: the texels of each corner (one when nearest), the lanes
// whose corner lies outside (clamp to border only) and the weights of the linear filter.
template <class V, bool LINEAR>
struct footprint {
    typename V::i texel[LINEAR ? 4 : 1];
    typename V::f outside[LINEAR ? 4 : 1];
    typename V::f wi, wj;
};

// The lanes' footprint on one level; false where a repeat lane lies below -1024 size.
template <class V, wrap_kind W, bool LINEAR>
LANES_INLINE bool footprint_of(const rastello_bytes4_level &lv, const uint8_t *data, typename V::f s, typename V::f t,
                               footprint<V, LINEAR> *fp) {
    using i = typename V::i;
    i i0, i1 = V::zeroi(), j0, j1 = V::zeroi();
    fp->wi = V::zero(), fp->wj = V::zero();
    if (!axis<V, W, LINEAR>(s, lv.w, lv.fw, lv.inv_w, &i0, &i1, &fp->wi) ||
        !axis<V, W, LINEAR>(t, lv.h, lv.fh, lv.inv_h, &j0, &j1, &fp->wj))
        return false;
    if constexpr (!LINEAR) {
        fp->texel[0] = V::gather(data, offsets<V, W>(lv, i0, j0, &fp->outside[0]));
    } else {
        const i o00 = offsets<V, W>(lv, i0, j0, &fp->outside[0]), o10 = offsets<V, W>(lv, i1, j0, &fp->outside[1]);
        const i o01 = offsets<V, W>(lv, i0, j1, &fp->outside[2]), o11 = offsets<V, W>(lv, i1, j1, &fp->outside[3]);
        // Every lane's second column the next one and its second row the next one (after the
        // hold to the level): each row's two texels in one 8-byte load, the second row's at the
        // first's offsets one row on.
        if (V::all(V::andi(V::eqi(V::subi(o10, o00), V::set1i(4)), V::eqi(V::subi(o01, o00), V::set1i(lv.stride))))) {
            V::pair_rows(data, o00, lv.stride, fp->texel);
        } else if (V::all(V::eqi(V::subi(o10, o00), V::set1i(4)))) {
            V::pairs(data, o00, &fp->texel[0], &fp->texel[1]);
            V::pairs(data, o01, &fp->texel[2], &fp->texel[3]);
        } else {
            fp->texel[0] = V::gather(data, o00), fp->texel[1] = V::gather(data, o10);
            fp->texel[2] = V::gather(data, o01), fp->texel[3] = V::gather(data, o11);
        }
    }
    return true;
}

// Channel CH of the lanes filtered over their footprint.
template <class V, rastello_bytes4 L, wrap_kind W, bool LINEAR, uint32_t CH>
LANES_INLINE typename V::f filtered(const rastello_bytes4_fetch &r, const footprint<V, LINEAR> &fp) {
    if constexpr (!LINEAR) return corner<V, W, rastello_bytes4_shift[L][CH]>(fp.texel[0], fp.outside[0], r.border[CH]);
    else return bilinear<V, L, W, CH>(r, fp.wi, fp.wj, fp.texel, fp.outside);
}

// One level's filtered lanes, channels in out; false where a repeat lane lies below -1024 size.
template <class V, rastello_bytes4 L, wrap_kind W, bool LINEAR>
LANES_INLINE bool level_lanes(const rastello_bytes4_fetch &r, const rastello_bytes4_level &lv, const uint8_t *data, typename V::f s,
                              typename V::f t, typename V::f out[4]) {
    footprint<V, LINEAR> fp;
    if (!footprint_of<V, W, LINEAR>(lv, data, s, t, &fp)) return false;
    out[0] = filtered<V, L, W, LINEAR, 0>(r, fp);
    out[1] = filtered<V, L, W, LINEAR, 1>(r, fp);
    out[2] = filtered<V, L, W, LINEAR, 2>(r, fp);
    out[3] = filtered<V, L, W, LINEAR, 3>(r, fp);
    return true;
}

// Levels a and a + 1 blended by the lanes' fractions fv (lerp4's operations), channel by channel:
// the two footprints are read first, so that only one channel's values of the two levels are held
// at once.
template <class V, rastello_bytes4 L, wrap_kind W, bool LINEAR>
LANES_INLINE bool two_levels(const rastello_bytes4_fetch &r, const rastello_bytes4_level &a, const uint8_t *da,
                             const rastello_bytes4_level &b, const uint8_t *db, typename V::f fv, typename V::f s,
                             typename V::f t, typename V::f out[4]) {
    footprint<V, LINEAR> fa, fb;
    if (!footprint_of<V, W, LINEAR>(a, da, s, t, &fa) || !footprint_of<V, W, LINEAR>(b, db, s, t, &fb)) return false;
    out[0] = lerp<V>(fv, filtered<V, L, W, LINEAR, 0>(r, fa), filtered<V, L, W, LINEAR, 0>(r, fb));
    out[1] = lerp<V>(fv, filtered<V, L, W, LINEAR, 1>(r, fa), filtered<V, L, W, LINEAR, 1>(r, fb));
    out[2] = lerp<V>(fv, filtered<V, L, W, LINEAR, 2>(r, fa), filtered<V, L, W, LINEAR, 2>(r, fb));
    out[3] = lerp<V>(fv, filtered<V, L, W, LINEAR, 3>(r, fa), filtered<V, L, W, LINEAR, 3>(r, fb));
    return true;
}

// mip_run's choice for a quad (choice in rastello_tex_bytes4.h).
template <mip_kind M>
LANES_INLINE choice choose(const rastello_bytes4_fetch &r, const float *s, const float *t) {
    static constexpr float zeros[4] = {0, 0, 0, 0};
    if constexpr (M == mip_kind::nearest_only) return choice{r.first, false, 0.0f};
    if constexpr (M == mip_kind::linear_only) return choice{r.first, true, 0.0f};
    choice c{r.first, bool(r.min_linear), 0.0f};
    if (!r.select) return c;
    const rastello_sampler_view *v = r.view;
    // The view's lambda function (rastello_lambda_2d in the fragment stage, taken inline), then
    // rastello_compute_lod's implicit level of detail.
    const float lambda = r.lambda_2d        ? rastello_quad_lambda_2d(s, t, r.levels[r.first].w, r.levels[r.first].h)
                         : v->compute_lambda ? v->compute_lambda(v, s, t, zeros)
                                             : 0.0f;
    const float l = rastello_clamp_lod(r.sampler, lambda + r.sampler->lod_bias);
    if (l < 0.0f) {
        c.linear = r.mag_linear;
    } else if constexpr (M == mip_kind::nearest) {
        const int64_t n = int64_t(r.first) + util_trunc_to_i32_sat(double(l) + 0.5);
        c.level = uint32_t(n < int64_t(r.last) ? n : r.last);
    } else if constexpr (M == mip_kind::linear) {
        const int64_t n = int64_t(r.first) + util_trunc_to_i32_sat(l);
        c.level = uint32_t(n < int64_t(r.last) ? n : r.last);
        if (n < int64_t(r.last)) c.f = l - util_floorf(l);  // inline: no C runtime call per quad
    }
    return c;
}
// Two quads' choices read the same levels through the same filter: only the fractions of the
// blend with the next level may differ (each quad's level of detail is its own, and nearly
// alike quads give fractions a few units in the last place apart).
LANES_INLINE bool same_reads(const choice &a, const choice &b) {
    return a.level == b.level && a.linear == b.linear && (a.f == 0.0f) == (b.f == 0.0f);
}
// The fractions of one quad's lanes, or of two quads' lanes side by side.
LANES_INLINE __m128 fractions(const choice &c) { return _mm_set1_ps(c.f); }
LANES_INLINE __m256 fractions(const choice &a, const choice &b) { return _mm256_set_m128(_mm_set1_ps(b.f), _mm_set1_ps(a.f)); }

// The texels of layer z of a level.
LANES_INLINE const uint8_t *layer_of(const rastello_bytes4_level &lv, uint32_t z) { return lv.data + size_t(z) * lv.image_stride; }
// The lanes at a choice on layer z of the record's levels: one level, or two blended by the lanes'
// fractions fv (the choice's, or two quads' of the same reads). Inline, so that the lanes stay in registers and a filter or a second level the
// choice rules out when the kernel is built leaves no code.
template <class V, rastello_bytes4 L, wrap_kind W>
LANES_INLINE bool lanes_at(const rastello_bytes4_fetch &r, const choice &c, typename V::f fv, uint32_t z, typename V::f s,
                           typename V::f t, typename V::f out[4]) {
    const rastello_bytes4_level &a = r.levels[c.level];
    const uint8_t *const da = layer_of(a, z);
    if (c.f == 0.0f)
        return c.linear ? level_lanes<V, L, W, true>(r, a, da, s, t, out) : level_lanes<V, L, W, false>(r, a, da, s, t, out);
    const rastello_bytes4_level &b = r.levels[c.level + 1];
    const uint8_t *const db = layer_of(b, z);
    return c.linear ? two_levels<V, L, W, true>(r, a, da, b, db, fv, s, t, out)
                    : two_levels<V, L, W, false>(r, a, da, b, db, fv, s, t, out);
}

// A quad through the sample hook's chain, for the lanes the vector wraps do not serve.
static void hook_quad(const rastello_bytes4_fetch &r, const float *s, const float *t, float (*rgba)[4]) {
    static constexpr float zeros[4] = {0, 0, 0, 0};
    static constexpr int8_t no_offsets[3] = {0, 0, 0};
    rastello_stage_sample_view(r.stage, r.unit, r.unit, s, t, zeros, zeros, zeros, nullptr, no_offsets, ZIRC_SAMPLE_IMPLICIT, rgba);
}

// The fetches each hold one copy of their kernels: a pair whose quads take different choices,
// and a run of taps, call the one-quad and pair fetches, which are not inlined.
template <rastello_bytes4 L, wrap_kind W, mip_kind M>
[[gnu::noinline]] OS_VECTOR_CALLS void fetch_one(const void *record, const float *s, const float *t, float (*rgba)[4]) {
    const auto &r = *static_cast<const rastello_bytes4_fetch *>(record);
    __m128 out[4];
    const choice c = choose<M>(r, s, t);
    if (!lanes_at<lanes4, L, W>(r, c, fractions(c), 0, _mm_loadu_ps(s), _mm_loadu_ps(t), out)) return hook_quad(r, s, t, rgba);
    for (int c = 0; c < 4; ++c) _mm_storeu_ps(rgba[c], out[c]);
}

// Two quads in eight lanes where they read the same levels through the same filter, else one by one.
template <rastello_bytes4 L, wrap_kind W, mip_kind M>
[[gnu::noinline]] OS_VECTOR_CALLS void fetch_pair(const void *record, const float *sa, const float *ta, float (*ra)[4],
                                                  const float *sb, const float *tb, float (*rb)[4]) {
    const auto &r = *static_cast<const rastello_bytes4_fetch *>(record);
    const choice ca = choose<M>(r, sa, ta), cb = choose<M>(r, sb, tb);
    if (!same_reads(ca, cb)) {
        fetch_one<L, W, M>(record, sa, ta, ra);
        fetch_one<L, W, M>(record, sb, tb, rb);
        return;
    }
    const __m256 s = _mm256_set_m128(_mm_loadu_ps(sb), _mm_loadu_ps(sa)), t = _mm256_set_m128(_mm_loadu_ps(tb), _mm_loadu_ps(ta));
    __m256 out[4];
    if (!lanes_at<lanes8, L, W>(r, ca, fractions(ca, cb), 0, s, t, out)) {
        hook_quad(r, sa, ta, ra);
        hook_quad(r, sb, tb, rb);
        return;
    }
    for (int c = 0; c < 4; ++c) {
        _mm_storeu_ps(ra[c], _mm256_castps256_ps128(out[c]));
        _mm_storeu_ps(rb[c], _mm256_extractf128_ps(out[c], 1));
    }
}

template <rastello_bytes4 L, wrap_kind W, mip_kind M>
OS_VECTOR_CALLS void fetch_many(const void *record, uint32_t count, const float (*s)[4], const float (*t)[4],
                                float (*rgba)[4][4]) {
    uint32_t k = 0;
    for (; k + 1 < count; k += 2) fetch_pair<L, W, M>(record, s[k], t[k], rgba[k], s[k + 1], t[k + 1], rgba[k + 1]);
    if (k < count) fetch_one<L, W, M>(record, s[k], t[k], rgba[k]);
}

// A cube-map or 2-D array quad through the view's sample function, as the sample hook reads it.
static void hook_dir(const rastello_bytes4_fetch &r, const float *s, const float *t, const float *p, const float *c0, const float *c1,
              zirc_sample_control control, float (*rgba)[4]) {
    static constexpr int8_t no_offsets[3] = {0, 0, 0};
    const rastello_filter_args args{control, no_offsets, nullptr};
    r.view->sample(r.view, r.sampler, s, t, p, c0, c1, &args, rgba);
}

// A cube-map (CUBE) or 2-D array quad's implicit lookups where they read one face or layer: that
// image (z), the coordinates on it, and the choice of the level of detail the sampling chain
// makes (a cube's of the coordinates on the face of the quad's mean direction); false otherwise.
struct dir_quad {
    uint32_t z;
    choice c;
    __m128 s, t;
};
template <mip_kind M, bool CUBE>
LANES_INLINE bool dir_quad_of(const rastello_bytes4_fetch &r, const float *s, const float *t, const float *p, dir_quad *q) {
    if constexpr (CUBE) {
        uint32_t faces[4];
        alignas(16) float fs[4], ft[4], qs[4], qt[4];
        rastello_cube_quad(s, t, p, faces, fs, ft, qs, qt);
        if (faces[1] != faces[0] || faces[2] != faces[0] || faces[3] != faces[0]) return false;
        q->z = r.first_layer + faces[0];
        q->c = choose<M>(r, qs, qt);
        q->s = _mm_load_ps(fs), q->t = _mm_load_ps(ft);
    } else {
        const int32_t z = rastello_array_layer(r.view, p[0]);
        if (rastello_array_layer(r.view, p[1]) != z || rastello_array_layer(r.view, p[2]) != z ||
            rastello_array_layer(r.view, p[3]) != z)
            return false;
        q->z = uint32_t(z);
        q->c = choose<M>(r, s, t);
        q->s = _mm_loadu_ps(s), q->t = _mm_loadu_ps(t);
    }
    return true;
}

// A quad of a cube map or 2-D array: the 2-D kernels on the image its lanes share, else the chain.
template <rastello_bytes4 L, wrap_kind W, mip_kind M, bool CUBE>
[[gnu::noinline]] OS_VECTOR_CALLS void fetch_dir(const void *record, const float *s, const float *t, const float *p, const float *c0, const float *c1,
               zirc_sample_control control, float (*rgba)[4]) {
    const auto &r = *static_cast<const rastello_bytes4_fetch *>(record);
    dir_quad q;
    __m128 out[4];
    if (control == ZIRC_SAMPLE_IMPLICIT && dir_quad_of<M, CUBE>(r, s, t, p, &q) && lanes_at<lanes4, L, W>(r, q.c, fractions(q.c), q.z, q.s, q.t, out)) {
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(rgba[k], out[k]);
        return;
    }
    hook_dir(r, s, t, p, c0, c1, control, rgba);
}
// Two such quads in eight lanes where they read one image through one choice, else one by one.
template <rastello_bytes4 L, wrap_kind W, mip_kind M, bool CUBE>
OS_VECTOR_CALLS void fetch_dir_pair(const void *record, const float *const coords[2][5], zirc_sample_control control, float (*rgba)[4][4]) {
    const auto &r = *static_cast<const rastello_bytes4_fetch *>(record);
    dir_quad a, b;
    if (control == ZIRC_SAMPLE_IMPLICIT && dir_quad_of<M, CUBE>(r, coords[0][0], coords[0][1], coords[0][2], &a) &&
        dir_quad_of<M, CUBE>(r, coords[1][0], coords[1][1], coords[1][2], &b) && a.z == b.z && same_reads(a.c, b.c)) {
        __m256 out[4];
        if (lanes_at<lanes8, L, W>(r, a.c, fractions(a.c, b.c), a.z, _mm256_set_m128(b.s, a.s), _mm256_set_m128(b.t, a.t), out)) {
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_ps(rgba[0][k], _mm256_castps256_ps128(out[k]));
                _mm_storeu_ps(rgba[1][k], _mm256_extractf128_ps(out[k], 1));
            }
            return;
        }
    }
    for (int n = 0; n < 2; ++n)
        fetch_dir<L, W, M, CUBE>(record, coords[n][0], coords[n][1], coords[n][2], coords[n][3], coords[n][4], control, rgba[n]);
}
// A two-coordinate TEX of such a unit: its third coordinate 0.
template <rastello_bytes4 L, wrap_kind W, mip_kind M, bool CUBE>
OS_VECTOR_CALLS void fetch_dir_2d(const void *record, const float *s, const float *t, float (*rgba)[4]) {
    static constexpr float zeros[4] = {0, 0, 0, 0};
    fetch_dir<L, W, M, CUBE>(record, s, t, zeros, zeros, zeros, ZIRC_SAMPLE_IMPLICIT, rgba);
}

// The fetches of a layout, wrap and mip filter for a 2-D view (set_fetch) or a cube map (CUBE)
// or 2-D array (set_dir_fetch).
template <rastello_bytes4 L, wrap_kind W, mip_kind M>
void set_fetch(zirc_quad_fetch *fetch) {
    fetch->fetch = fetch_one<L, W, M>;
    fetch->fetch_pair = fetch_pair<L, W, M>;
    fetch->fetch_many = fetch_many<L, W, M>;
}
template <rastello_bytes4 L, wrap_kind W, mip_kind M, bool CUBE>
void set_dir_fetch(zirc_quad_fetch *fetch) {
    fetch->fetch = fetch_dir_2d<L, W, M, CUBE>;
    fetch->fetch_dir = fetch_dir<L, W, M, CUBE>;
    fetch->fetch_dir_pair = fetch_dir_pair<L, W, M, CUBE>;
}
template <rastello_bytes4 L, wrap_kind W>
void set_tex2d_of(mip_kind m, zirc_quad_fetch *fetch) {
    switch (m) {
    case mip_kind::none: return set_fetch<L, W, mip_kind::none>(fetch);
    case mip_kind::nearest_only: return set_fetch<L, W, mip_kind::nearest_only>(fetch);
    case mip_kind::linear_only: return set_fetch<L, W, mip_kind::linear_only>(fetch);
    case mip_kind::nearest: return set_fetch<L, W, mip_kind::nearest>(fetch);
    default: return set_fetch<L, W, mip_kind::linear>(fetch);
    }
}
template <rastello_bytes4 L, wrap_kind W, bool CUBE>
void set_dir_of(mip_kind m, zirc_quad_fetch *fetch) {
    switch (m) {
    case mip_kind::nearest: return set_dir_fetch<L, W, mip_kind::nearest, CUBE>(fetch);
    case mip_kind::linear: return set_dir_fetch<L, W, mip_kind::linear, CUBE>(fetch);
    // The one-filter kernels are for 2-D views only: a cube map's or array's quads take the
    // choice the record gives at run time, the same one, through the kernels of mip_kind::none.
    default: return set_dir_fetch<L, W, mip_kind::none, CUBE>(fetch);
    }
}

// One quad at a choice and a layer for the sample hook's chain: false where a lane needs its
// per-lane forms.
template <rastello_bytes4 L, wrap_kind W>
bool quad_at(const rastello_bytes4_fetch &r, const choice &c, const float *s, const float *t, float (*rgba)[4]) {
    __m128 out[4];
    if (!lanes_at<lanes4, L, W>(r, c, fractions(c), 0, _mm_loadu_ps(s), _mm_loadu_ps(t), out)) return false;
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(rgba[k], out[k]);
    return true;
}

// f(layout) with the view's layout as a constant of its type.
template <rastello_bytes4 L>
using layout_c = std::integral_constant<rastello_bytes4, L>;
template <class F>
auto with_layout(rastello_bytes4 l, F f) {
    switch (l) {
    case RASTELLO_BYTES4_RGBA: return f(layout_c<RASTELLO_BYTES4_RGBA>{});
    case RASTELLO_BYTES4_BGRA: return f(layout_c<RASTELLO_BYTES4_BGRA>{});
    case RASTELLO_BYTES4_RGBX: return f(layout_c<RASTELLO_BYTES4_RGBX>{});
    default: return f(layout_c<RASTELLO_BYTES4_BGRX>{});
    }
}

template <wrap_kind W>
void set_tex2d(rastello_bytes4 layout, mip_kind m, zirc_quad_fetch *fetch) {
    with_layout(layout, [&](auto l) { set_tex2d_of<decltype(l)::value, W>(m, fetch); });
}
template <wrap_kind W>
void set_dir(rastello_bytes4 layout, bool cube, mip_kind m, zirc_quad_fetch *fetch) {
    with_layout(layout, [&](auto l) {
        if (cube) set_dir_of<decltype(l)::value, W, true>(m, fetch);
        else set_dir_of<decltype(l)::value, W, false>(m, fetch);
    });
}
template <wrap_kind W>
quad_at_fn quad_at_of(rastello_bytes4 layout) {
    return with_layout(layout, [](auto l) -> quad_at_fn { return quad_at<decltype(l)::value, W>; });
}

#undef LANES_INLINE

}  // namespace rastello_bytes4_kernels
#pragma GCC pop_options

// The entries of one generated kernel unit, inside the namespace: wrap W's of the 2-D family
// (set_tex2d, quad_at_of) or of the cube-map and array family (set_dir).
#define RASTELLO_BYTES4_UNIT_tex2d(W)                                                      \
    template void set_tex2d<wrap_kind::W>(rastello_bytes4, mip_kind, zirc_quad_fetch *); \
    template quad_at_fn quad_at_of<wrap_kind::W>(rastello_bytes4);
#define RASTELLO_BYTES4_UNIT_dir(W) template void set_dir<wrap_kind::W>(rastello_bytes4, bool, mip_kind, zirc_quad_fetch *);
#endif
