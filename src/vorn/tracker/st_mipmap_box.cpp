// The CPU box filter of mipmap levels: the formats it takes; for halving levels, per element
// kind a row filter of sixteen output bytes a step (SSE2, with SSSE3, F16C and AVX2 variants
// chosen by the processor's features at run time) and a scalar tail that computes the same
// values; for levels with an odd dimension, the area-weighted filter.
#include "vorn/tracker/st_mipmap_box.h"

#include <string.h>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The variants for later instruction sets are compiled with their own target attributes.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ST_BOX_X86_VARIANTS 1
#else
#define ST_BOX_X86_VARIANTS 0
#endif

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/util/u_cpu_detect.h"
#include "pipe/util/u_half_sse.h"
#include "util/unique_buf.h"

namespace {

// The format's packer against the half encoder chosen; the values cover rounding ties, the
// clamp of large magnitudes, denormals, infinity and NaN.
bool half_packer_matches(const util_format_desc *d, uint32_t element_count, bool clamp_above_65536) {
    const float probes[] = {1.00048828125f, -2049.0f, 0.1f, 65519.0f, 65520.0f, 65535.0f, 1e6f,
                            std::bit_cast<float>(0x33000000u), std::bit_cast<float>(0x32800000u),
                            std::bit_cast<float>(0x33c00000u), -std::bit_cast<float>(0x38ff0000u),
                            std::bit_cast<float>(0x7f800000u), std::bit_cast<float>(0xffc00000u), -0.0f};
    for (const float v : probes) {
        const float in[4] = {v, v, v, v};
        uint8_t texel[16] = {};
        d->pack_rgba_float(texel, 16, in, 16, 1, 1);
        const uint16_t want = clamp_above_65536 ? util_half_encode_ext(v) : util_half_encode(v);
        for (uint32_t i = 0; i < element_count; ++i) {
            if (d->channel[i].type == UTIL_FORMAT_TYPE_VOID) continue;
            uint16_t got = 0;
            memcpy(&got, texel + d->channel[i].shift / 8, 2);
            if (got != want) return false;
        }
    }
    return true;
}

// sRGB 8-bit formats: the channels read as red, green or blue (not as alpha) hold sRGB codes.
// Taken when the packer encodes them with util_srgb_encode_float and the rest as unorm codes,
// and the unpacker decodes them with util_srgb_decode_float, on probe values.
bool take_srgb(const util_format_desc *d, st_box_format *out) {
    for (uint32_t i = 0; i < d->nr_channels; ++i) {
        const util_format_channel_desc &c = d->channel[i];
        if (c.type == UTIL_FORMAT_TYPE_VOID) continue;
        const bool colour = d->swizzle[0] == i || d->swizzle[1] == i || d->swizzle[2] == i;
        if (colour && d->swizzle[3] != i) out->srgb[c.shift / 8] = 1, out->any_srgb = true;
    }
    if (!out->any_srgb) return false;
    for (const float v : {0.0f, 0.002f, 0.0031308f, 0.2f, 0.5f, 0.99f, 1.0f}) {
        const float in[4] = {v, v, v, v};
        uint8_t texel[4] = {};
        d->pack_rgba_float(texel, 4, in, 16, 1, 1);
        for (uint32_t i = 0; i < d->nr_channels; ++i) {
            const uint32_t b = d->channel[i].shift / 8;
            if (d->channel[i].type == UTIL_FORMAT_TYPE_VOID) continue;
            if (texel[b] != (out->srgb[b] ? util_srgb_encode_float(v) : util_float_to_unorm8(v))) return false;
        }
    }
    for (const uint32_t code : {0u, 1u, 10u, 11u, 100u, 128u, 254u, 255u}) {
        const uint8_t texel[4] = {uint8_t(code), uint8_t(code), uint8_t(code), uint8_t(code)};
        float rgba[4] = {};
        d->unpack_rgba_float(rgba, 16, texel, 4, 1, 1);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint8_t sel = d->swizzle[k];
            if (sel < d->nr_channels && out->srgb[d->channel[sel].shift / 8] && rgba[k] != util_srgb_decode_float(uint8_t(code)))
                return false;
        }
    }
    return true;
}

uint16_t half_encode(float v, bool clamp_above_65536) {
    return clamp_above_65536 ? util_half_encode_ext(v) : util_half_encode(v);
}

// ---- Scalar: one output texel of each kind, the values the vector steps give. ----

template <typename T>
T load(const uint8_t *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void store(uint8_t *p, T v) {
    memcpy(p, &v, sizeof v);
}

// The mean of four quartered taps in the order the vector steps add them.
float mean4(float aj, float ak, float bj, float bk) {
    return (aj * 0.25f + bj * 0.25f) + (ak * 0.25f + bk * 0.25f);
}

// Output texels x0 .. width - 1 of one row; pair is 0 when the source has one column.
void scalar_texels(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t x0, uint32_t width, size_t pair,
                   const st_box_format &f) {
    const uint32_t tb = f.texel_bytes;
    for (uint32_t x = x0; x < width; ++x) {
        const uint8_t *a = r0 + size_t{x} * (pair != 0 ? 2 * tb : tb), *b = r1 + (a - r0);
        uint8_t *o = out + size_t{x} * tb;
        switch (f.kind) {
        case st_box_kind::unorm8:
            for (uint32_t e = 0; e < tb; ++e)
                o[e] = f.srgb[e] ? util_srgb_encode_float(mean4(util_srgb_decode_float(a[e]), util_srgb_decode_float(a[pair + e]),
                                                                util_srgb_decode_float(b[e]), util_srgb_decode_float(b[pair + e])))
                                 : static_cast<uint8_t>((uint32_t{a[e]} + a[pair + e] + b[e] + b[pair + e] + 2) >> 2);
            break;
        case st_box_kind::unorm16:
            for (uint32_t e = 0; e < tb; e += 2) {
                const uint32_t s = uint32_t{load<uint16_t>(a + e)} + load<uint16_t>(a + pair + e) +
                                   load<uint16_t>(b + e) + load<uint16_t>(b + pair + e) + 2;
                store(o + e, static_cast<uint16_t>(s >> 2));
            }
            break;
        case st_box_kind::half:
            for (uint32_t e = 0; e < tb; e += 2) {
                const float m = mean4(util_half_decode(load<uint16_t>(a + e)), util_half_decode(load<uint16_t>(a + pair + e)),
                                      util_half_decode(load<uint16_t>(b + e)), util_half_decode(load<uint16_t>(b + pair + e)));
                store(o + e, half_encode(m, f.half_clamp_above_65536));
            }
            break;
        case st_box_kind::float32:
            for (uint32_t e = 0; e < tb; e += 4)
                store(o + e, mean4(load<float>(a + e), load<float>(a + pair + e), load<float>(b + e),
                                   load<float>(b + pair + e)));
            break;
        case st_box_kind::none: break;
        }
        if (f.any_fixed)
            for (uint32_t e = 0; e < tb; ++e) o[e] = static_cast<uint8_t>((o[e] & ~f.fixed_mask[e]) | f.fixed_bits[e]);
    }
}

#if defined(__SSE2__)

// ---- Vector steps: 32 bytes of each of two rows in, 16 bytes out. ----

inline __m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// From two vectors of consecutive texels of LB bytes (of lanes), the even texels and the odd
// ones, in order.
template <uint32_t LB>
inline void even_odd(__m128i lo, __m128i hi, __m128i *even, __m128i *odd) {
    const __m128 l = _mm_castsi128_ps(lo), h = _mm_castsi128_ps(hi);
    if constexpr (LB == 4) {
        *even = _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0)));
        *odd = _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1)));
    } else if constexpr (LB == 8) {
        *even = _mm_unpacklo_epi64(lo, hi), *odd = _mm_unpackhi_epi64(lo, hi);
    } else {
        static_assert(LB == 16);
        *even = lo, *odd = hi;
    }
}

// Neighbouring texels of TB bytes added: float lanes (TB bytes of lanes), 32-bit lanes holding
// 16-bit elements (2 TB bytes of lanes), 16-bit lanes holding bytes (2 TB bytes of lanes).
template <uint32_t TB>
inline __m128 pair_sum_ps(__m128 lo, __m128 hi) {
    __m128i even, odd;
    even_odd<TB>(_mm_castps_si128(lo), _mm_castps_si128(hi), &even, &odd);
    return _mm_add_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd));
}
template <uint32_t TB>
inline __m128i pair_sum32(__m128i lo, __m128i hi) {
    __m128i even, odd;
    even_odd<2 * TB>(lo, hi, &even, &odd);
    return _mm_add_epi32(even, odd);
}
template <uint32_t TB>
inline __m128i pair_sum16(__m128i lo, __m128i hi) {
    if constexpr (TB == 1) {
        // Adjacent lanes into 32-bit sums (at most 1020), packed back to 16 bits.
        const __m128i ones = _mm_set1_epi16(1);
        return _mm_packs_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
    } else {
        __m128i even, odd;
        even_odd<2 * TB>(lo, hi, &even, &odd);
        return _mm_add_epi16(even, odd);
    }
}

inline __m128i fixed(__m128i v, bool any_fixed, __m128i keep, __m128i bits) {
    return any_fixed ? _mm_or_si128(_mm_and_si128(v, keep), bits) : v;
}

// A row by steps of sixteen output bytes, each made by step(p0, p1) from 32 bytes of each of
// the two rows, padding applied; the texels left the scalar way.
template <uint32_t TB, typename Step>
inline void stepped_row(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t width, const st_box_format &f,
                        __m128i keep, __m128i bits, Step step) {
    // Read once: the stores through out may alias the description.
    const bool any_fixed = f.any_fixed;
    constexpr uint32_t texels = 16 / TB;
    uint32_t x = 0;
    for (; x + texels <= width; x += texels)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t{x} * TB),
                         fixed(step(r0 + size_t{x} * 2 * TB, r1 + size_t{x} * 2 * TB), any_fixed, keep, bits));
    scalar_texels(out, r0, r1, x, width, TB, f);
}

// 32-bit lanes to 16 bits, each lane's low half (SSE2 has only the signed saturating pack).
inline __m128i pack_low16(__m128i lo, __m128i hi) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16), _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}

// Unorm codes of BITS bits: column sums in lanes twice as wide, neighbouring texels added,
// (sum + 2) >> 2, packed back to codes.
template <uint32_t BITS>
inline __m128i widen(__m128i a, bool high) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (BITS == 8) return high ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
    else return high ? _mm_unpackhi_epi16(a, zero) : _mm_unpacklo_epi16(a, zero);
}
template <uint32_t BITS>
inline __m128i add_wide(__m128i a, __m128i b) {
    if constexpr (BITS == 8) return _mm_add_epi16(a, b);
    else return _mm_add_epi32(a, b);
}
template <uint32_t TB, uint32_t BITS>
inline __m128i mean_wide(__m128i lo, __m128i hi) {
    if constexpr (BITS == 8) return _mm_srli_epi16(_mm_add_epi16(pair_sum16<TB>(lo, hi), _mm_set1_epi16(2)), 2);
    else return _mm_srli_epi32(_mm_add_epi32(pair_sum32<TB>(lo, hi), _mm_set1_epi32(2)), 2);
}

template <uint32_t TB, uint32_t BITS>
void unorm_row(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t width, const st_box_format &f,
               __m128i keep, __m128i bits) {
    stepped_row<TB>(out, r0, r1, width, f, keep, bits, [](const uint8_t *p0, const uint8_t *p1) {
        const __m128i a0 = load16(p0), a1 = load16(p0 + 16), b0 = load16(p1), b1 = load16(p1 + 16);
        const __m128i c0 = add_wide<BITS>(widen<BITS>(a0, false), widen<BITS>(b0, false));
        const __m128i c1 = add_wide<BITS>(widen<BITS>(a0, true), widen<BITS>(b0, true));
        const __m128i c2 = add_wide<BITS>(widen<BITS>(a1, false), widen<BITS>(b1, false));
        const __m128i c3 = add_wide<BITS>(widen<BITS>(a1, true), widen<BITS>(b1, true));
        const __m128i m01 = mean_wide<TB, BITS>(c0, c1), m23 = mean_wide<TB, BITS>(c2, c3);
        if constexpr (BITS == 8) return _mm_packus_epi16(m01, m23);
        else return pack_low16(m01, m23);
    });
}

template <uint32_t TB>
void float32_row(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t width, const st_box_format &f,
                 __m128i keep, __m128i bits) {
    stepped_row<TB>(out, r0, r1, width, f, keep, bits, [](const uint8_t *p0, const uint8_t *p1) {
        const __m128 quarter = _mm_set1_ps(0.25f);
        const __m128 c0 = _mm_add_ps(_mm_mul_ps(_mm_castsi128_ps(load16(p0)), quarter),
                                     _mm_mul_ps(_mm_castsi128_ps(load16(p1)), quarter));
        const __m128 c1 = _mm_add_ps(_mm_mul_ps(_mm_castsi128_ps(load16(p0 + 16)), quarter),
                                     _mm_mul_ps(_mm_castsi128_ps(load16(p1 + 16)), quarter));
        return _mm_castps_si128(pair_sum_ps<TB>(c0, c1));
    });
}

// util_half_encode (or its variant clamping only above 65536) of four floats, the halves in
// the low 16 bits of 32-bit lanes.
inline __m128i half_encode_sse2(__m128 v, __m128i limit) {
    const __m128i b = _mm_castps_si128(v);
    const __m128i sign = _mm_and_si128(_mm_srli_epi32(b, 16), _mm_set1_epi32(0x8000));
    const __m128i m = _mm_and_si128(b, _mm_set1_epi32(0x7fffffff));
    const __m128 scaled = _mm_mul_ps(_mm_castsi128_ps(_mm_and_si128(m, _mm_set1_epi32(~0xfff))),
                                     _mm_castsi128_ps(_mm_set1_epi32(0x07800000)));
    __m128i sum = _mm_add_epi32(_mm_castps_si128(scaled), _mm_set1_epi32(0x1000));
    const __m128i over = _mm_cmpgt_epi32(sum, limit);
    sum = _mm_or_si128(_mm_andnot_si128(over, sum), _mm_and_si128(over, _mm_set1_epi32(0x0f7fffff)));
    __m128i h = _mm_srli_epi32(sum, 13);
    // Infinity and NaN by the magnitude's pattern: 0x7c00 for infinity, 0x7e00 for NaN.
    const __m128i inf = _mm_set1_epi32(0x7f800000);
    const __m128i is_inf = _mm_cmpeq_epi32(m, inf), is_nan = _mm_cmpgt_epi32(m, inf);
    const __m128i special = _mm_or_si128(is_inf, is_nan);
    const __m128i special_code = _mm_or_si128(_mm_and_si128(is_inf, _mm_set1_epi32(0x7c00)),
                                              _mm_and_si128(is_nan, _mm_set1_epi32(0x7e00)));
    h = _mm_or_si128(_mm_andnot_si128(special, h), special_code);
    return _mm_or_si128(h, sign);
}

// Half floats: the eight means of one step from sixteen decoded elements of each row. Halves
// and their quarters are exact floats (no float denormals), so scaling the sums by 0.25 gives
// the bits of adding quartered taps, with a multiplication per mean instead of per tap.
template <uint32_t TB>
inline void half_means(const __m128 a[4], const __m128 b[4], __m128 *lo, __m128 *hi) {
    const __m128 quarter = _mm_set1_ps(0.25f);
    *lo = _mm_mul_ps(pair_sum_ps<2 * TB>(_mm_add_ps(a[0], b[0]), _mm_add_ps(a[1], b[1])), quarter);
    *hi = _mm_mul_ps(pair_sum_ps<2 * TB>(_mm_add_ps(a[2], b[2]), _mm_add_ps(a[3], b[3])), quarter);
}

template <uint32_t TB>
inline __m128i half_step(const __m128 a[4], const __m128 b[4], __m128i limit) {
    __m128 lo, hi;
    half_means<TB>(a, b, &lo, &hi);
    return pack_low16(half_encode_sse2(lo, limit), half_encode_sse2(hi, limit));
}

inline __m128i half_limit(const st_box_format &f) {
    return _mm_set1_epi32(f.half_clamp_above_65536 ? 0x0f800000 : 0x0f7fffff);
}

// Sixteen halves from 32 bytes as four float vectors in element order.
inline void decode16_sse2(const uint8_t *p, __m128 out[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v0 = load16(p), v1 = load16(p + 16);
    out[0] = util_half_decode_lanes(_mm_unpacklo_epi16(v0, zero));
    out[1] = util_half_decode_lanes(_mm_unpackhi_epi16(v0, zero));
    out[2] = util_half_decode_lanes(_mm_unpacklo_epi16(v1, zero));
    out[3] = util_half_decode_lanes(_mm_unpackhi_epi16(v1, zero));
}

template <uint32_t TB>
void half_row_sse2(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t width, const st_box_format &f,
                   __m128i keep, __m128i bits) {
    const __m128i limit = half_limit(f);
    stepped_row<TB>(out, r0, r1, width, f, keep, bits, [limit](const uint8_t *p0, const uint8_t *p1) {
        __m128 a[4], b[4];
        decode16_sse2(p0, a);
        decode16_sse2(p1, b);
        return half_step<TB>(a, b, limit);
    });
}

#if ST_BOX_X86_VARIANTS
// The processor's conversion is exact for every half; a signalling NaN comes out quiet, which
// the encoder maps to the same NaN code.
[[gnu::target("f16c"), gnu::always_inline]] inline void decode16_f16c(const uint8_t *p, __m128 out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8 * i)));
}

// The means the processor's conversion cannot encode as the packer does are infinities and
// NaNs (special codes) and magnitudes below the half normal range but for zero (the packer
// rounds those on the denormal grid). A row keeps the least of (magnitude bits - 1), where zero
// wraps to the top, and the greatest magnitude bits; one look at the end finds any of them.
struct magnitude_range {
    __m128i least = _mm_set1_epi32(-1), greatest = _mm_setzero_si128();
};
[[gnu::target("f16c"), gnu::always_inline]] inline void widen_range(magnitude_range &r, __m128 v) {
    const __m128i m = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
    r.least = _mm_min_epu32(r.least, _mm_sub_epi32(m, _mm_set1_epi32(1)));
    r.greatest = _mm_max_epu32(r.greatest, m);
}
[[gnu::target("f16c")]] inline bool needs_packer(const magnitude_range &r) {
    const __m128i denormal = _mm_cmpeq_epi32(_mm_min_epu32(r.least, _mm_set1_epi32(0x387ffffe)), r.least);
    const __m128i special = _mm_cmpeq_epi32(_mm_max_epu32(r.greatest, _mm_set1_epi32(0x7f800000)), r.greatest);
    return _mm_movemask_epi8(_mm_or_si128(denormal, special)) != 0;
}

// Elsewhere the packer's rounding is the conversion toward zero of the value whose bits are
// half a half-ulp larger in magnitude: ties go away from zero, and magnitudes from 65520 on
// overflow to the largest finite half, as the packer clamps them. Formats clamping only above
// 65536 take the packer's steps throughout.
template <uint32_t TB>
[[gnu::target("f16c")]] void half_row_f16c(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t width,
                                          const st_box_format &f, __m128i keep, __m128i bits) {
    const bool any_fixed = f.any_fixed;
    constexpr uint32_t step = 16 / TB;
    uint32_t x = 0;
    if (!f.half_clamp_above_65536) {
        // The whole row by the conversion; lanes it cannot take are gathered and, if any, the row
        // is made again the packer's way (they are rare: no branch in the loop).
        const __m128i half_ulp = _mm_set1_epi32(0x1000);
        magnitude_range range;
        for (; x + step <= width; x += step) {
            __m128 a[4], b[4], lo, hi;
            decode16_f16c(r0 + size_t{x} * 2 * TB, a);
            decode16_f16c(r1 + size_t{x} * 2 * TB, b);
            half_means<TB>(a, b, &lo, &hi);
            widen_range(range, lo);
            widen_range(range, hi);
            const __m128i hlo = _mm_cvtps_ph(_mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(lo), half_ulp)), _MM_FROUND_TO_ZERO);
            const __m128i hhi = _mm_cvtps_ph(_mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(hi), half_ulp)), _MM_FROUND_TO_ZERO);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t{x} * TB), fixed(_mm_unpacklo_epi64(hlo, hhi), any_fixed, keep, bits));
        }
        if (needs_packer(range)) x = 0;
    }
    const __m128i limit = half_limit(f);
    for (; x + step <= width; x += step) {
        __m128 a[4], b[4];
        decode16_f16c(r0 + size_t{x} * 2 * TB, a);
        decode16_f16c(r1 + size_t{x} * 2 * TB, b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t{x} * TB), fixed(half_step<TB>(a, b, limit), any_fixed, keep, bits));
    }
    scalar_texels(out, r0, r1, x, width, TB, f);
}
// The same with AVX2: eight lanes a vector, the pair sums gathered across the two halves.
template <uint32_t TB>
[[gnu::target("avx2,f16c")]] inline __m256 pair_sum_256(__m256 lo, __m256 hi) {
    if constexpr (TB == 8) {
        return _mm256_add_ps(_mm256_permute2f128_ps(lo, hi, 0x20), _mm256_permute2f128_ps(lo, hi, 0x31));
    } else {
        // Texels of one or two lanes: the even and odd ones within each 128-bit half, then the
        // 64-bit runs back in order.
        __m256 sum;
        if constexpr (TB == 4) {
            const __m256d l = _mm256_castps_pd(lo), h = _mm256_castps_pd(hi);
            sum = _mm256_add_ps(_mm256_castpd_ps(_mm256_shuffle_pd(l, h, 0x0)), _mm256_castpd_ps(_mm256_shuffle_pd(l, h, 0xf)));
        } else {
            static_assert(TB == 2);
            sum = _mm256_add_ps(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(sum), _MM_SHUFFLE(3, 1, 2, 0)));
    }
}

template <uint32_t TB>
[[gnu::target("avx2,f16c")]] void half_row_avx2(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t width,
                                               const st_box_format &f, __m128i keep, __m128i bits) {
    const bool any_fixed = f.any_fixed;
    constexpr uint32_t step = 16 / TB;
    const __m256i half_ulp = _mm256_set1_epi32(0x1000);
    const __m256 quarter = _mm256_set1_ps(0.25f);
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff), one = _mm256_set1_epi32(1);
    __m256i least = _mm256_set1_epi32(-1), greatest = _mm256_setzero_si256();
    uint32_t x = 0;
    for (; x + step <= width; x += step) {
        const uint8_t *p0 = r0 + size_t{x} * 2 * TB, *p1 = r1 + size_t{x} * 2 * TB;
        const __m256 c0 = _mm256_add_ps(_mm256_cvtph_ps(load16(p0)), _mm256_cvtph_ps(load16(p1)));
        const __m256 c1 = _mm256_add_ps(_mm256_cvtph_ps(load16(p0 + 16)), _mm256_cvtph_ps(load16(p1 + 16)));
        const __m256 mean = _mm256_mul_ps(pair_sum_256<TB>(c0, c1), quarter);
        const __m256i m = _mm256_and_si256(_mm256_castps_si256(mean), magnitude);
        least = _mm256_min_epu32(least, _mm256_sub_epi32(m, one));
        greatest = _mm256_max_epu32(greatest, m);
        const __m128i h = _mm256_cvtps_ph(_mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(mean), half_ulp)),
                                          _MM_FROUND_TO_ZERO);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t{x} * TB), fixed(h, any_fixed, keep, bits));
    }
    magnitude_range range;
    range.least = _mm_min_epu32(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
    range.greatest = _mm_max_epu32(_mm256_castsi256_si128(greatest), _mm256_extracti128_si256(greatest, 1));
    if (needs_packer(range)) return half_row_f16c<TB>(out, r0, r1, width, f, keep, bits);
    scalar_texels(out, r0, r1, x, width, TB, f);
}
// 8-bit codes with SSSE3: the bytes of neighbouring texels brought side by side and summed in
// pairs by the multiply-add, which takes a third of the shuffles of the SSE2 step.
template <uint32_t TB>
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i pair_sums_ssse3(const uint8_t *p) {
    const __m128i ones = _mm_set1_epi8(1);
    if constexpr (TB == 1) return _mm_maddubs_epi16(load16(p), ones);
    const __m128i side_by_side = TB == 4 ? _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15)
                                         : _mm_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15);
    return _mm_maddubs_epi16(_mm_shuffle_epi8(load16(p), side_by_side), ones);
}

template <uint32_t TB>
[[gnu::target("ssse3")]] void unorm8_row_ssse3(uint8_t *out, const uint8_t *r0, const uint8_t *r1, uint32_t width,
                                              const st_box_format &f, __m128i keep, __m128i bits) {
    const bool any_fixed = f.any_fixed;
    const __m128i two = _mm_set1_epi16(2);
    const auto pairs = pair_sums_ssse3<TB>;
    constexpr uint32_t texels = 16 / TB;
    uint32_t x = 0;
    for (; x + texels <= width; x += texels) {
        const uint8_t *p0 = r0 + size_t{x} * 2 * TB, *p1 = r1 + size_t{x} * 2 * TB;
        const __m128i m0 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pairs(p0), pairs(p1)), two), 2);
        const __m128i m1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pairs(p0 + 16), pairs(p1 + 16)), two), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + size_t{x} * TB), fixed(_mm_packus_epi16(m0, m1), any_fixed, keep, bits));
    }
    scalar_texels(out, r0, r1, x, width, TB, f);
}
bool ssse3_usable() { return (util_get_cpu_features()->flags & CPU_FEATURE_SSSE3) != 0; }
bool avx2_usable() { return (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) != 0; }
bool f16c_usable() { return (util_get_cpu_features()->flags & CPU_FEATURE_F16C) != 0; }
#endif

using row_fn = void (*)(uint8_t *, const uint8_t *, const uint8_t *, uint32_t, const st_box_format &, __m128i, __m128i);

// The vector row of a format, or null where a texel does not fit the steps.
row_fn vector_row_of(const st_box_format &f) {
    if (f.any_srgb) return nullptr;
    switch (f.kind) {
    case st_box_kind::unorm8:
#if ST_BOX_X86_VARIANTS
        if (ssse3_usable())
            return f.texel_bytes == 1 ? unorm8_row_ssse3<1> : f.texel_bytes == 2 ? unorm8_row_ssse3<2> : f.texel_bytes == 4 ? unorm8_row_ssse3<4> : nullptr;
#endif
        return f.texel_bytes == 1 ? unorm_row<1, 8> : f.texel_bytes == 2 ? unorm_row<2, 8> : f.texel_bytes == 4 ? unorm_row<4, 8> : nullptr;
    case st_box_kind::unorm16:
        return f.texel_bytes == 2 ? unorm_row<2, 16> : f.texel_bytes == 4 ? unorm_row<4, 16> : f.texel_bytes == 8 ? unorm_row<8, 16> : nullptr;
    case st_box_kind::half:
#if ST_BOX_X86_VARIANTS
        if (f16c_usable() && avx2_usable() && !f.half_clamp_above_65536)
            return f.texel_bytes == 2 ? half_row_avx2<2> : f.texel_bytes == 4 ? half_row_avx2<4> : f.texel_bytes == 8 ? half_row_avx2<8> : nullptr;
        if (f16c_usable())
            return f.texel_bytes == 2 ? half_row_f16c<2> : f.texel_bytes == 4 ? half_row_f16c<4> : f.texel_bytes == 8 ? half_row_f16c<8> : nullptr;
#endif
        return f.texel_bytes == 2 ? half_row_sse2<2> : f.texel_bytes == 4 ? half_row_sse2<4> : f.texel_bytes == 8 ? half_row_sse2<8> : nullptr;
    case st_box_kind::float32:
        return f.texel_bytes == 4 ? float32_row<4> : f.texel_bytes == 8 ? float32_row<8> : f.texel_bytes == 16 ? float32_row<16> : nullptr;
    case st_box_kind::none: break;
    }
    return nullptr;
}
#endif

// ---- Levels that do not halve: the footprint's area weights. ----

// The source positions one output position covers along a dimension of s texels made into d.
st_box_taps taps_of(uint32_t s, uint32_t d, uint32_t i) {
    st_box_taps t{};
    if (s == 1) {
        t.first = 0, t.count = 1, t.w[0] = 1.0f;
    } else if (s % 2 == 0) {
        t.first = 2 * i, t.count = 2, t.w[0] = t.w[1] = 0.5f;
    } else {
        // [i s / d, (i + 1) s / d) with s = 2d + 1 holds the end of texel 2i, texel 2i + 1 and
        // the start of texel 2i + 2.
        const float fs = static_cast<float>(s);
        t.first = 2 * i, t.count = 3;
        t.w[0] = static_cast<float>(d - i) / fs, t.w[1] = static_cast<float>(d) / fs, t.w[2] = static_cast<float>(i + 1) / fs;
    }
    return t;
}

float decode_element(st_box_kind k, const uint8_t *p, bool srgb) {
    switch (k) {
    case st_box_kind::unorm8: return srgb ? util_srgb_decode_float(*p) : static_cast<float>(*p);
    case st_box_kind::unorm16: return static_cast<float>(load<uint16_t>(p));
    case st_box_kind::half: return util_half_decode(load<uint16_t>(p));
    case st_box_kind::float32: return load<float>(p);
    case st_box_kind::none: break;
    }
    return 0.0f;
}

uint32_t element_bytes(st_box_kind k) {
    return k == st_box_kind::unorm8 ? 1 : k == st_box_kind::float32 ? 4 : 2;
}

#if defined(__SSE2__)
// Four consecutive elements as floats.
inline __m128 decode4(st_box_kind k, const uint8_t *p) {
    const __m128i zero = _mm_setzero_si128();
    switch (k) {
    case st_box_kind::unorm8:
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(load<uint32_t>(p))), zero), zero));
    case st_box_kind::unorm16:
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), zero));
    case st_box_kind::half: return util_half_decode_lanes(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), zero));
    case st_box_kind::float32: return _mm_loadu_ps(reinterpret_cast<const float *>(p));
    case st_box_kind::none: break;
    }
    return _mm_setzero_ps();
}
#endif

// The rows of one output row's taps combined element by element: ((w0 a + w1 b) + w2 c).
void vertical(float *out, const uint8_t *const rows[3], const st_box_taps &t, uint32_t n, const st_box_format &f) {
    const st_box_kind k = f.kind;
    const uint32_t eb = element_bytes(k), elements = f.texel_bytes / eb;
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 w0 = _mm_set1_ps(t.w[0]), w1 = _mm_set1_ps(t.w[1]), w2 = _mm_set1_ps(t.w[2]);
    for (; !f.any_srgb && i + 4 <= n; i += 4) {
        const size_t at = size_t{i} * eb;
        __m128 acc = _mm_mul_ps(w0, decode4(k, rows[0] + at));
        if (t.count > 1) acc = _mm_add_ps(acc, _mm_mul_ps(w1, decode4(k, rows[1] + at)));
        if (t.count > 2) acc = _mm_add_ps(acc, _mm_mul_ps(w2, decode4(k, rows[2] + at)));
        _mm_storeu_ps(out + i, acc);
    }
#endif
    for (; i < n; ++i) {
        const size_t at = size_t{i} * eb;
        const bool srgb = f.srgb[i % elements] != 0;
        float acc = t.w[0] * decode_element(k, rows[0] + at, srgb);
        if (t.count > 1) acc = acc + t.w[1] * decode_element(k, rows[1] + at, srgb);
        if (t.count > 2) acc = acc + t.w[2] * decode_element(k, rows[2] + at, srgb);
        out[i] = acc;
    }
}

#if defined(__SSE2__)
// One texel of four elements across the row of column sums, the scalar steps' operations in
// four lanes.
inline void across4(uint8_t *o, const float *a, const st_box_taps &t, const st_box_format &f) {
    __m128 v = _mm_mul_ps(_mm_set1_ps(t.w[0]), _mm_loadu_ps(a));
    if (t.count > 1) v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(t.w[1]), _mm_loadu_ps(a + 4)));
    if (t.count > 2) v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(t.w[2]), _mm_loadu_ps(a + 8)));
    switch (f.kind) {
    case st_box_kind::unorm8: {
        const __m128i codes = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        const __m128i words = _mm_packs_epi32(codes, codes);
        store(o, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))));
        break;
    }
    case st_box_kind::unorm16: {
        const __m128i codes = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(v, _mm_set1_ps(65535.0f)), _mm_set1_ps(0.5f)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o), pack_low16(codes, codes));
        break;
    }
    case st_box_kind::half: {
        const __m128i codes = half_encode_sse2(v, half_limit(f));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o), pack_low16(codes, codes));
        break;
    }
    case st_box_kind::float32: _mm_storeu_ps(reinterpret_cast<float *>(o), v); break;
    case st_box_kind::none: break;
    }
}
#endif

void encode_element(uint8_t *p, float v, const st_box_format &f, bool srgb) {
    switch (f.kind) {
    case st_box_kind::unorm8: *p = srgb ? util_srgb_encode_float(v) : static_cast<uint8_t>((v < 255.0f ? v : 255.0f) + 0.5f); break;
    case st_box_kind::unorm16: store(p, static_cast<uint16_t>((v < 65535.0f ? v : 65535.0f) + 0.5f)); break;
    case st_box_kind::half: store(p, half_encode(v, f.half_clamp_above_65536)); break;
    case st_box_kind::float32: store(p, v); break;
    case st_box_kind::none: break;
    }
}

}  // namespace

st_box_format st_box_format_of(pipe_format format) {
    st_box_format out;
    const util_format_desc *d = util_format_get_desc(format);
    if (d == nullptr || d->layout != UTIL_FORMAT_LAYOUT_PLAIN ||
        (d->colorspace != UTIL_FORMAT_COLORSPACE_RGB && d->colorspace != UTIL_FORMAT_COLORSPACE_SRGB) ||
        d->block_width != 1 || d->block_height != 1 || d->pack_rgba_float == nullptr || d->unpack_rgba_float == nullptr ||
        d->nr_channels == 0)
        return out;
    const uint32_t bits = d->block_bits, bytes = bits / 8;
    if (bits % 8 != 0 || bytes > 16) return out;
    // Equal elements that fill the texel: the same size everywhere, one type for the channels.
    const uint32_t size = d->channel[0].size;
    int32_t type = -1;
    bool normalized = false;
    for (uint32_t i = 0; i < d->nr_channels; ++i) {
        const util_format_channel_desc &c = d->channel[i];
        if (c.size != size || c.shift % size != 0 || c.pure_integer) return out;
        if (c.type == UTIL_FORMAT_TYPE_VOID) continue;
        if (type < 0) type = static_cast<int32_t>(c.type), normalized = c.normalized;
        else if (static_cast<int32_t>(c.type) != type || c.normalized != normalized) return out;
    }
    if (type < 0 || size * d->nr_channels != bits) return out;
    st_box_kind kind = st_box_kind::none;
    if (type == UTIL_FORMAT_TYPE_UNSIGNED && normalized && size == 8) kind = st_box_kind::unorm8;
    else if (type == UTIL_FORMAT_TYPE_UNSIGNED && normalized && size == 16) kind = st_box_kind::unorm16;
    else if (type == UTIL_FORMAT_TYPE_FLOAT && !normalized && size == 16) kind = st_box_kind::half;
    else if (type == UTIL_FORMAT_TYPE_FLOAT && !normalized && size == 32) kind = st_box_kind::float32;
    if (kind == st_box_kind::none) return out;
    // Padding channels get what the packer writes there, which must not depend on the colour.
    const float zeros[4] = {0, 0, 0, 0}, ones[4] = {0.75f, 0.75f, 0.75f, 0.75f};
    uint8_t packed_zeros[16] = {}, packed_ones[16] = {};
    d->pack_rgba_float(packed_zeros, 16, zeros, 16, 1, 1);
    d->pack_rgba_float(packed_ones, 16, ones, 16, 1, 1);
    for (uint32_t i = 0; i < d->nr_channels; ++i) {
        if (d->channel[i].type != UTIL_FORMAT_TYPE_VOID) continue;
        for (uint32_t b = d->channel[i].shift / 8; b < (d->channel[i].shift + size) / 8; ++b) {
            if (packed_zeros[b] != packed_ones[b]) return out;
            out.fixed_mask[b] = 0xff;
            out.fixed_bits[b] = packed_zeros[b];
            out.any_fixed = true;
        }
    }
    if (d->colorspace == UTIL_FORMAT_COLORSPACE_SRGB && (kind != st_box_kind::unorm8 || !take_srgb(d, &out))) return out;
    if (kind == st_box_kind::half) {
        if (half_packer_matches(d, d->nr_channels, false)) out.half_clamp_above_65536 = false;
        else if (half_packer_matches(d, d->nr_channels, true)) out.half_clamp_above_65536 = true;
        else return out;
    }
    out.kind = kind;
    out.texel_bytes = bytes;
    return out;
}

void st_box_level(uint8_t *dst, size_t dst_stride, const uint8_t *src, size_t src_stride, uint32_t src_width,
                  uint32_t src_height, uint32_t width, uint32_t height, const st_box_format &f) {
    if (f.kind == st_box_kind::none) return;
#if defined(__SSE2__)
    const row_fn vector_row = src_width > 1 ? vector_row_of(f) : nullptr;
    // The padding pattern repeated over a vector (texels of 1 to 16 bytes fill it whole).
    uint8_t keep_bytes[16], bit_bytes[16];
    for (uint32_t i = 0; i < 16; ++i) {
        keep_bytes[i] = static_cast<uint8_t>(~f.fixed_mask[i % f.texel_bytes]);
        bit_bytes[i] = f.fixed_bits[i % f.texel_bytes];
    }
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i *>(keep_bytes));
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bit_bytes));
#endif
    const size_t pair = src_width > 1 ? f.texel_bytes : 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *r0 = src + size_t{src_height > 1 ? 2 * y : y} * src_stride;
        const uint8_t *r1 = src_height > 1 ? r0 + src_stride : r0;
        uint8_t *out = dst + size_t{y} * dst_stride;
#if defined(__SSE2__)
        if (vector_row != nullptr) {
            vector_row(out, r0, r1, width, f, keep, bits);
            continue;
        }
#endif
        scalar_texels(out, r0, r1, 0, width, pair, f);
    }
}

bool st_box_level_weighted(uint8_t *dst, size_t dst_stride, const uint8_t *src, size_t src_stride, uint32_t src_width,
                           uint32_t src_height, uint32_t width, uint32_t height, const st_box_format &f) {
    if (f.kind == st_box_kind::none) return true;
    const uint32_t eb = element_bytes(f.kind), elements = f.texel_bytes / eb;
    const size_t row_floats = size_t{src_width} * elements;
    util_unique_buf scratch(util_alloc(row_floats * sizeof(float) + size_t{width} * sizeof(st_box_taps)));
    if (!scratch) return false;
    float *row = static_cast<float *>(scratch.get());
    st_box_taps *columns = reinterpret_cast<st_box_taps *>(row + row_floats);
    for (uint32_t x = 0; x < width; ++x) columns[x] = taps_of(src_width, width, x);
    for (uint32_t y = 0; y < height; ++y) {
        const st_box_taps ty = taps_of(src_height, height, y);
        const uint8_t *rows[3];
        for (uint32_t k = 0; k < 3; ++k) rows[k] = src + size_t{ty.first + (k < ty.count ? k : 0)} * src_stride;
        vertical(row, rows, ty, static_cast<uint32_t>(row_floats), f);
        uint8_t *out = dst + size_t{y} * dst_stride;
        for (uint32_t x = 0; x < width; ++x) {
            const st_box_taps &tx = columns[x];
            const float *a = row + size_t{tx.first} * elements;
            uint8_t *o = out + size_t{x} * f.texel_bytes;
#if defined(__SSE2__)
            if (elements == 4 && !f.any_srgb) {
                across4(o, a, tx, f);
            } else
#endif
            for (uint32_t e = 0; e < elements; ++e) {
                float acc = tx.w[0] * a[e];
                if (tx.count > 1) acc = acc + tx.w[1] * a[elements + e];
                if (tx.count > 2) acc = acc + tx.w[2] * a[2 * elements + e];
                encode_element(o + size_t{e} * eb, acc, f, f.srgb[e] != 0);
            }
            if (f.any_fixed)
                for (uint32_t b = 0; b < f.texel_bytes; ++b)
                    o[b] = static_cast<uint8_t>((o[b] & ~f.fixed_mask[b]) | f.fixed_bits[b]);
        }
    }
    return true;
}
