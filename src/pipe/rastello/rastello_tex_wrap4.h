// The wrap functions of normalized coordinates (rastello_tex_coord.cpp) for four lanes at once,
// operation for operation the same floats and integers, so the same texels and weights.
#pragma once
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "os/os_vector_calls.h"
#include "pipe/p_state.h"
#include "pipe/rastello/rastello_tex_texel8.h"

namespace rastello_wrap4 {

inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128i max_epi32(__m128i a, __m128i b) { return select(_mm_cmpgt_epi32(a, b), a, b); }
inline __m128i min_epi32(__m128i a, __m128i b) { return select(_mm_cmplt_epi32(a, b), a, b); }

// floorf of four lanes: x itself where it is integral already (zeros of either sign, every
// magnitude from 2^23 on), infinite or NaN; else the truncation, one less where it rounded up.
inline __m128 floor_lanes(__m128 x) {
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    const __m128 down = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 keep = _mm_or_ps(_mm_cmpnlt_ps(magnitude, _mm_set1_ps(8388608.0f)), _mm_cmpeq_ps(t, x));  // NaN: kept
    return select(keep, x, down);
}
inline __m128 frac_lanes(__m128 x) { return _mm_sub_ps(x, floor_lanes(x)); }
// clampf: v >= lo ? (v > hi ? hi : v) : lo, NaN taking lo.
inline __m128 clampf_lanes(__m128 v, __m128 lo, __m128 hi) {
    return select(_mm_cmpge_ps(v, lo), select(_mm_cmpgt_ps(v, hi), hi, v), lo);
}
// mirror_frac: the fraction, mirrored where the (bounded) floor is odd.
inline __m128 mirror_frac_lanes(__m128 s) {
    const __m128 f = frac_lanes(s);
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(rastello_tex8::ifloor_lanes(s), _mm_set1_epi32(1)), _mm_set1_epi32(1));
    return select(_mm_castsi128_ps(odd), _mm_sub_ps(_mm_set1_ps(1.0f), f), f);
}
// ifloor_lanes of lanes below 2^22 in magnitude, where its bounds do nothing: the truncation,
// one less where it rounded up. Of such an x that is no negative zero, x - float(that) is
// frac_lanes(x) exactly.
inline __m128i ifloor_bounded(__m128 x) {
    const __m128i t = _mm_cvttps_epi32(x);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), x)));
}

// i mod n taken non-negative, lane by lane, for |i| < 2^23 and n >= 1: where every lane lies
// in [-n, 2 n), the usual case, one correction each way; else first less the quotient's float
// estimate times n (the estimate off by one at most; every product and difference an integer
// below 2^24, so exact).
inline __m128i remainder_lanes(__m128i i, int32_t n) {
    const __m128i vn = _mm_set1_epi32(n);
    const auto fold = [vn](__m128i x) {
        x = _mm_add_epi32(x, _mm_and_si128(_mm_cmplt_epi32(x, _mm_setzero_si128()), vn));
        return _mm_sub_epi32(x, _mm_andnot_si128(_mm_cmplt_epi32(x, vn), vn));
    };
    const __m128i r = fold(i);
    const __m128i bad = _mm_or_si128(_mm_cmplt_epi32(r, _mm_setzero_si128()), _mm_cmpgt_epi32(r, _mm_set1_epi32(n - 1)));
    if (_mm_movemask_epi8(bad) == 0) return r;
    const __m128 fi = _mm_cvtepi32_ps(i);
    const __m128 q = floor_lanes(_mm_mul_ps(fi, _mm_set1_ps(1.0f / float(n))));
    return fold(_mm_cvttps_epi32(_mm_sub_ps(fi, _mm_mul_ps(q, _mm_set1_ps(float(n))))));
}

// mirror_index of four lanes' whole-texel indices i (|i| < 2^23): the remainder modulo the
// period 2 size, then the period's second half mirrored, 2 size - 1 - r.
inline __m128i mirror_index_lanes(__m128i i, int32_t size) {
    const int32_t period = 2 * size;
    const __m128i r = (size & (size - 1)) == 0 ? _mm_and_si128(i, _mm_set1_epi32(period - 1))  // a power of two: the low bits
                                               : remainder_lanes(i, period);
    return select(_mm_cmplt_epi32(r, _mm_set1_epi32(size)), r, _mm_sub_epi32(_mm_set1_epi32(period - 1), r));
}

// The mirrored repeat of four lanes' coordinates s on one axis of size texels with a texel
// offset: the texel indices and weight as wrap_lanes gives them. Nearest: the whole texel
// floor(s size) + offset, mirrored by mirror_index_lanes. Linear: x = s + offset / size; where
// every lane lies below 2^22 in magnitude (NaN not), one integer floor gives both the period's
// parity and the fraction (exact, but for the sign of a zero fraction, which the clamps that
// follow erase); else mirror_frac_lanes. The clamped coordinate of a linear lane lies in
// [-0.5, size - 0.5], where the bounded floor is exact too.
template <bool LINEAR>
inline void mirror_lanes(__m128 s, int32_t size, int32_t off, __m128i *i0, __m128i *i1, __m128 *w) {
    const __m128i one = _mm_set1_epi32(1), last = _mm_set1_epi32(size - 1);
    const __m128 fs = _mm_set1_ps(float(size));
    if (!LINEAR) {
        *i0 = mirror_index_lanes(_mm_add_epi32(rastello_tex8::ifloor_lanes(_mm_mul_ps(s, fs)), _mm_set1_epi32(off)), size);
        return;
    }
    // An offset of 0 adds nothing the mirroring keeps (only the sign of a zero coordinate).
    const __m128 x = off == 0 ? s : _mm_add_ps(s, _mm_set1_ps(float(off) / float(size)));
    __m128 f;
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(4194304.0f))) == 0xF) {
        const __m128i period = ifloor_bounded(x);
        const __m128 frac = _mm_sub_ps(x, _mm_cvtepi32_ps(period));
        const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(period, one), one);
        f = select(_mm_castsi128_ps(odd), _mm_sub_ps(_mm_set1_ps(1.0f), frac), frac);
    } else {
        f = mirror_frac_lanes(x);
    }
    const __m128 u = _mm_sub_ps(clampf_lanes(_mm_mul_ps(fs, f), _mm_setzero_ps(), fs), _mm_set1_ps(0.5f));
    const __m128i fl = ifloor_bounded(u);
    *i0 = max_epi32(fl, _mm_setzero_si128());
    *i1 = min_epi32(_mm_add_epi32(fl, one), last);
    *w = _mm_sub_ps(u, _mm_cvtepi32_ps(fl));
}

// wrap_mod (i + 1024 size, unsigned, modulo size), which is the mathematical modulo for every
// i from -1024 size on: remainder_lanes of lanes |i| < 2^23; false for the lanes' scalar form
// where a lane lies below that.
inline bool wrap_mod_lanes(__m128i i, int32_t size, __m128i *out) {
    if (_mm_movemask_epi8(_mm_cmplt_epi32(i, _mm_set1_epi32(-1024 * size))) != 0) return false;
    *out = remainder_lanes(i, size);
    return true;
}

// The texel indices (i0, and i1 for linear filtering) and weight of four lanes' coordinate s
// for a level of size texels and a texel offset, for the wraps repeat, clamp to edge, clamp to
// border and mirrored repeat; false when the wrap is another or a repeat lane lies far outside
// (the caller then takes the scalar functions). Called per quad from the vector chains, and
// not always inlined: in their convention, the lanes travel in registers.
template <bool LINEAR>
OS_VECTOR_CALLS inline bool wrap_lanes(uint32_t wrap, __m128 s, int32_t size, int32_t off, __m128i *i0, __m128i *i1, __m128 *w) {
    const __m128 fs = _mm_set1_ps(float(size)), foff = _mm_set1_ps(float(off)), half = _mm_set1_ps(0.5f);
    const __m128i one = _mm_set1_epi32(1), last = _mm_set1_epi32(size - 1);
    switch (wrap) {
    case PIPE_TEX_WRAP_REPEAT: {
        if (LINEAR) {
            const __m128 u = _mm_sub_ps(_mm_mul_ps(s, fs), half);
            if (!wrap_mod_lanes(_mm_add_epi32(rastello_tex8::ifloor_lanes(u), _mm_set1_epi32(off)), size, i0) ||
                !wrap_mod_lanes(_mm_add_epi32(*i0, one), size, i1))
                return false;
            *w = frac_lanes(u);
            return true;
        }
        return wrap_mod_lanes(_mm_add_epi32(rastello_tex8::ifloor_lanes(_mm_mul_ps(s, fs)), _mm_set1_epi32(off)), size, i0);
    }
    case PIPE_TEX_WRAP_CLAMP_TO_EDGE: {
        if (LINEAR) {
            // u lies in [-0.5, size - 0.5]: its floor is bounded.
            const __m128 u = _mm_sub_ps(clampf_lanes(_mm_add_ps(_mm_mul_ps(s, fs), foff), _mm_setzero_ps(), fs), half);
            const __m128i f = ifloor_bounded(u);
            *w = _mm_sub_ps(u, _mm_cvtepi32_ps(f));
            *i0 = max_epi32(f, _mm_setzero_si128());
            *i1 = min_epi32(_mm_add_epi32(f, one), last);
            return true;
        }
        const __m128 u = _mm_add_ps(_mm_mul_ps(s, fs), foff);
        const __m128i low = _mm_castps_si128(_mm_cmpnge_ps(u, half));  // !(u >= 0.5), NaN included
        const __m128i high = _mm_castps_si128(_mm_cmpgt_ps(u, _mm_set1_ps(float(size) - 0.5f)));
        *i0 = select(low, _mm_setzero_si128(), select(high, last, rastello_tex8::ifloor_lanes(u)));
        return true;
    }
    case PIPE_TEX_WRAP_CLAMP_TO_BORDER: {
        if (LINEAR) {
            // u lies in [-1, size] (NaN held to -1): its floor is bounded.
            const __m128 u = _mm_sub_ps(
                clampf_lanes(_mm_add_ps(_mm_mul_ps(s, fs), foff), _mm_set1_ps(-0.5f), _mm_set1_ps(float(size) + 0.5f)), half);
            *i0 = ifloor_bounded(u);
            *i1 = _mm_add_epi32(*i0, one);
            *w = _mm_sub_ps(u, _mm_cvtepi32_ps(*i0));
            return true;
        }
        const __m128 u = _mm_add_ps(_mm_mul_ps(s, fs), foff);
        const __m128i low = _mm_castps_si128(_mm_cmpngt_ps(u, _mm_set1_ps(-0.5f)));  // !(u > -0.5)
        const __m128i high = _mm_castps_si128(_mm_cmpge_ps(u, _mm_set1_ps(float(size) + 0.5f)));
        *i0 = select(low, _mm_set1_epi32(-1), select(high, _mm_set1_epi32(size), rastello_tex8::ifloor_lanes(u)));
        return true;
    }
    case PIPE_TEX_WRAP_MIRROR_REPEAT:
        mirror_lanes<LINEAR>(s, size, off, i0, i1, w);
        return true;
    default: return false;
    }
}

}  // namespace rastello_wrap4
#endif
