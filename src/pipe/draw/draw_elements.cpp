// Passes over application index data: the bounds of a run of elements and their
// positions in a range as 16-bit draw elements, four to sixteen elements a step (32-bit
// elements sixteen a step on processors with AVX2).
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DRAW_ELEMENTS_AVX2 1
#else
#define DRAW_ELEMENTS_AVX2 0
#endif

#include "pipe/draw/draw_private.h"
#include "pipe/util/u_cpu_detect.h"

namespace {

template <typename T>
void bounds_tail(const uint8_t *p, uint32_t from, uint32_t count, uint32_t *lo, uint32_t *hi) {
    uint32_t a = *lo, b = *hi;
    for (uint32_t k = from; k < count; ++k) {
        T e;
        memcpy(&e, p + size_t{k} * sizeof(T), sizeof(T));
        a = e < a ? e : a;
        b = e > b ? e : b;
    }
    *lo = a;
    *hi = b;
}

template <typename T>
bool offsets_tail(const uint8_t *p, uint32_t from, uint32_t count, uint32_t lo, uint32_t span, uint16_t *out) {
    bool inside = true;
    for (uint32_t k = from; k < count; ++k) {
        T e;
        memcpy(&e, p + size_t{k} * sizeof(T), sizeof(T));
        const uint32_t d = uint32_t{e} - lo;  // below lo wraps past any span
        inside &= d <= span;
        out[k] = static_cast<uint16_t>(d);
    }
    return inside;
}

#if defined(__SSE2__)
// The smaller and larger lane of two after both were offset by the sign bit: a signed
// compare then orders them as unsigned numbers.
inline __m128i min_lanes(__m128i a, __m128i b) {
    const __m128i gt = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}
inline __m128i max_lanes(__m128i a, __m128i b) {
    const __m128i gt = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}
inline uint32_t lane(__m128i v, int i) {
    uint32_t x[4];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(x), v);
    return x[i];
}
#endif

#if DRAW_ELEMENTS_AVX2
bool avx2_usable() { return (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) != 0; }

[[gnu::target("avx2")]] inline uint32_t lowest(__m256i v) {
    __m128i m = _mm_min_epu32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    return uint32_t(_mm_cvtsi128_si32(_mm_min_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)))));
}
[[gnu::target("avx2")]] inline uint32_t highest(__m256i v) {
    __m128i m = _mm_max_epu32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    return uint32_t(_mm_cvtsi128_si32(_mm_max_epu32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)))));
}

// The bounds of the first whole steps of sixteen 32-bit elements into lo and hi (which hold
// none yet); returns the elements done.
[[gnu::target("avx2")]] uint32_t bounds32_avx2(const uint8_t *p, uint32_t count, uint32_t *lo, uint32_t *hi) {
    __m256i mn = _mm256_set1_epi32(-1), mx = _mm256_setzero_si256();
    uint32_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + size_t{k} * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + size_t{k} * 4 + 32));
        mn = _mm256_min_epu32(mn, _mm256_min_epu32(a, b));
        mx = _mm256_max_epu32(mx, _mm256_max_epu32(a, b));
    }
    *lo = lowest(mn);
    *hi = highest(mx);
    return k;
}

// The offsets of the first whole steps of sixteen 32-bit elements; inside tells whether
// every one of them lies in lo .. lo + span. Returns the elements done.
[[gnu::target("avx2")]] uint32_t offsets32_avx2(const uint8_t *p, uint32_t count, uint32_t lo, uint32_t span,
                                                uint16_t *out, bool *inside) {
    const __m256i base = _mm256_set1_epi32(static_cast<int32_t>(lo));
    __m256i top = _mm256_setzero_si256();  // the largest offset, below lo wrapping past any span
    uint32_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m256i a =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + size_t{k} * 4)), base);
        const __m256i b =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + size_t{k} * 4 + 32)), base);
        top = _mm256_max_epu32(top, _mm256_max_epu32(a, b));
        // An offset inside the span fits 16 bits and packs as it is; the pack works within
        // 128-bit halves, the permute puts the four runs of four back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), packed);
    }
    *inside = highest(top) <= span;
    return k;
}
#endif

}  // namespace

void draw_element_bounds(const void *data, uint32_t size, uint32_t count, uint32_t *lo, uint32_t *hi) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    *lo = 0xFFFFFFFFu;
    *hi = 0;
    uint32_t k = 0;
#if DRAW_ELEMENTS_AVX2
    if (size == 4 && count >= 16 && avx2_usable()) {
        k = bounds32_avx2(p, count, lo, hi);
        bounds_tail<uint32_t>(p, k, count, lo, hi);
        return;
    }
#endif
#if defined(__SSE2__)
    if (size == 4 && count >= 4) {
        const __m128i sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
        __m128i mn = _mm_set1_epi32(0x7FFFFFFF), mx = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
        for (; k + 4 <= count; k += 4) {
            const __m128i v =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + size_t{k} * 4)), sign);
            mn = min_lanes(mn, v);
            mx = max_lanes(mx, v);
        }
        mn = _mm_xor_si128(mn, sign);
        mx = _mm_xor_si128(mx, sign);
        for (int i = 0; i < 4; ++i) {
            *lo = lane(mn, i) < *lo ? lane(mn, i) : *lo;
            *hi = lane(mx, i) > *hi ? lane(mx, i) : *hi;
        }
    } else if (size == 2 && count >= 8) {
        // Sixteen-bit lanes offset by their sign bit order as signed numbers.
        const __m128i sign = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        __m128i mn = _mm_set1_epi16(0x7FFF), mx = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        for (; k + 8 <= count; k += 8) {
            const __m128i v =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + size_t{k} * 2)), sign);
            mn = _mm_min_epi16(mn, v);
            mx = _mm_max_epi16(mx, v);
        }
        uint16_t a[8], b[8];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(a), _mm_xor_si128(mn, sign));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b), _mm_xor_si128(mx, sign));
        for (int i = 0; i < 8; ++i) {
            *lo = a[i] < *lo ? a[i] : *lo;
            *hi = b[i] > *hi ? b[i] : *hi;
        }
    } else if (size == 1 && count >= 16) {
        __m128i mn = _mm_set1_epi8(-1), mx = _mm_setzero_si128();
        for (; k + 16 <= count; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
            mn = _mm_min_epu8(mn, v);
            mx = _mm_max_epu8(mx, v);
        }
        uint8_t a[16], b[16];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(a), mn);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b), mx);
        for (int i = 0; i < 16; ++i) {
            *lo = a[i] < *lo ? a[i] : *lo;
            *hi = b[i] > *hi ? b[i] : *hi;
        }
    }
#endif
    switch (size) {
    case 1: bounds_tail<uint8_t>(p, k, count, lo, hi); break;
    case 2: bounds_tail<uint16_t>(p, k, count, lo, hi); break;
    default: bounds_tail<uint32_t>(p, k, count, lo, hi); break;
    }
}

bool draw_element_offsets(const void *data, uint32_t size, uint32_t count, uint32_t lo, uint32_t span,
                          uint16_t *out) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t k = 0;
    bool inside = true;
#if DRAW_ELEMENTS_AVX2
    if (size == 4 && count >= 16 && avx2_usable()) {
        k = offsets32_avx2(p, count, lo, span, out, &inside);
        return offsets_tail<uint32_t>(p, k, count, lo, span, out) && inside;
    }
#endif
#if defined(__SSE2__)
    // Offsets are compared as unsigned numbers through the sign-bit flip; an element below lo
    // wraps to an offset above the span in its own width (the span is below 65,536).
    __m128i outside = _mm_setzero_si128();
    if (size == 4) {
        // An offset inside the span fits 16 bits: less 0x8000 it packs into signed lanes exactly.
        const __m128i base = _mm_set1_epi32(static_cast<int32_t>(lo));
        const __m128i sign32 = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
        const __m128i limit = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(span)), sign32);
        const __m128i half = _mm_set1_epi32(0x8000), sign16 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        for (; k + 8 <= count; k += 8) {
            const __m128i a = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + size_t{k} * 4)), base);
            const __m128i b =
                _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + size_t{k} * 4 + 16)), base);
            outside = _mm_or_si128(outside, _mm_cmpgt_epi32(_mm_xor_si128(a, sign32), limit));
            outside = _mm_or_si128(outside, _mm_cmpgt_epi32(_mm_xor_si128(b, sign32), limit));
            const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, half), _mm_sub_epi32(b, half));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_xor_si128(packed, sign16));
        }
    } else if (size == 2 || size == 1) {
        const __m128i base = _mm_set1_epi16(static_cast<int16_t>(lo)), sign16 = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        const __m128i limit = _mm_xor_si128(_mm_set1_epi16(static_cast<int16_t>(span > 0xFFFFu ? 0xFFFFu : span)), sign16);
        auto offsets8 = [&](__m128i e, uint16_t *to) {
            const __m128i d = _mm_sub_epi16(e, base);
            outside = _mm_or_si128(outside, _mm_cmpgt_epi16(_mm_xor_si128(d, sign16), limit));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), d);
        };
        if (size == 2) {
            for (; k + 8 <= count; k += 8)
                offsets8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + size_t{k} * 2)), out + k);
        } else {
            const __m128i zero = _mm_setzero_si128();
            for (; k + 16 <= count; k += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
                offsets8(_mm_unpacklo_epi8(a, zero), out + k);
                offsets8(_mm_unpackhi_epi8(a, zero), out + k + 8);
            }
        }
    }
    inside = _mm_movemask_epi8(outside) == 0;
#endif
    switch (size) {
    case 1: return offsets_tail<uint8_t>(p, k, count, lo, span, out) && inside;
    case 2: return offsets_tail<uint16_t>(p, k, count, lo, span, out) && inside;
    default: return offsets_tail<uint32_t>(p, k, count, lo, span, out) && inside;
    }
}
