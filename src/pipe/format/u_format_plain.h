// Routines of the plain formats, instantiated from each format's layout: the channel rules
// of every kind (normalized, scaled, float, fixed, sRGB, pure integer) and the row walk.
#pragma once
#include <stdint.h>
#include <string.h>

#include <type_traits>
#include <utility>

#include "pipe/format/u_format_conv.h"
#if defined(__SSE2__)
#include "pipe/util/u_half_sse.h"
#endif

// How one stored channel converts.
enum class plain_conv : uint8_t { none, unorm, snorm, uscaled, sscaled, flt, fixed, srgb, uint, sint };

// Serves as a template argument, so its members must stay public and of types that C++20 allows
// there; a pointer to a string literal, say, could not be passed.
struct plain_chan {
    plain_conv conv;
    uint8_t size;  // bits
    uint16_t shift;  // lowest bit in the pixel
};

// Everything a plain routine needs, fixed at compile time. src[k] is the RGBA component
// that packs into channel k (4: none); swz[i] is the swizzle selector of component i.
struct plain_layout {
    // Distance between pixels in a row. pack_pixel builds the pixel in a 32-byte buffer, so this
    // must not exceed 32.
    uint16_t bytes;
    uint8_t nr;
    // Picks util_half_encode_ext over util_half_encode for 16-bit float channels; decoding does
    // not look at it.
    bool half_ext;
    plain_chan ch[4];
    // 0 to 3 name a channel, 5 gives one, and other values give zero.
    uint8_t swz[4];
    uint8_t src[4];
};

namespace plain_detail {

// A shift by 64 is undefined in C++, hence the separate case for full-width channels.
constexpr uint64_t mask_of(unsigned size) { return size >= 64 ? ~uint64_t(0) : (uint64_t(1) << size) - 1; }

// Collects the field byte by byte, lowest first, so it works at any alignment and host byte order
// and touches only the bytes the field covers. Shift 5 with size 6 reads bytes 0 and 1 and drops
// the low 5 bits. The bit offset plus the size must fit in 64.
inline uint64_t read_bits(const uint8_t *pix, unsigned shift, unsigned size) {
    const unsigned byte = shift / 8, bit = shift % 8;
    const unsigned nbytes = (bit + size + 7) / 8;
    uint64_t v = 0;
    for (unsigned i = 0; i < nbytes; ++i) v |= uint64_t(pix[byte + i]) << (8 * i);
    return (v >> bit) & mask_of(size);
}

// Only sets bits, so the pixel must start out zeroed. The mask lets callers pass negative values
// with their upper bits set without spilling into the next channel.
inline void write_bits(uint8_t *pix, unsigned shift, unsigned size, uint64_t v) {
    const unsigned byte = shift / 8, bit = shift % 8;
    const unsigned nbytes = (bit + size + 7) / 8;
    v = (v & mask_of(size)) << bit;
    for (unsigned i = 0; i < nbytes; ++i) pix[byte + i] |= static_cast<uint8_t>(v >> (8 * i));
}

// Flipping the sign bit and subtracting it extends the sign without a branch: for 5 bits, 31 ^ 16
// = 15 and 15 - 16 = -1. v must have no bits above size.
constexpr int64_t sign_extend(uint64_t v, unsigned size) {
    if (size >= 64) return static_cast<int64_t>(v);
    const uint64_t top = uint64_t(1) << (size - 1);
    return static_cast<int64_t>((v ^ top) - top);
}

// Callers rely on the truncation helpers to turn a NaN that comes through into a fixed integer.
constexpr float clampf(float x, float lo, float hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;  // NaN passes
}

// Maximum code of a normalized channel.
constexpr uint64_t unorm_max(unsigned n) { return mask_of(n); }
constexpr uint64_t snorm_max(unsigned n) { return mask_of(n - 1); }
// The float nearest to 1/M.
constexpr float recip(uint64_t m) { return static_cast<float>(1.0 / static_cast<double>(m)); }

// 5- and 6-bit sRGB channels are widened to 8 bits by bit replication.
constexpr uint8_t srgb_widen(uint64_t c, unsigned n) {
    // The top bits are repeated below, so the ends stay exact: 31 gives 31 * 8 + 7 = 255.
    if (n == 5) return static_cast<uint8_t>(c * 8 + c / 4);
    if (n == 6) return static_cast<uint8_t>(c * 4 + c / 16);
    return static_cast<uint8_t>(c);
}

// raw is the field as read_bits returns it, with zeros above its size; signed kinds extend the
// sign here. c is a template argument, so the switch is settled at compile time.
template <plain_chan c>
inline float to_float(uint64_t raw) {
    const unsigned n = c.size;
    switch (c.conv) {
    case plain_conv::unorm:
        if (n == 8) return util_unorm8_to_float(static_cast<uint8_t>(raw));
        // Done in double, because a float cannot hold every 32-bit code and would round before the
        // scaling.
        if (n == 32) return static_cast<float>(static_cast<double>(raw) * (1.0 / 4294967295.0));
        return static_cast<float>(raw) * recip(unorm_max(n));
    case plain_conv::snorm: {
        // The most negative value and the next one both give exactly -1.
        return util_snorm_to_float(sign_extend(raw, n), n);
    }
    case plain_conv::uscaled:
        return static_cast<float>(raw);
    case plain_conv::sscaled:
        return static_cast<float>(sign_extend(raw, n));
    case plain_conv::flt:
        if (n == 16) return util_half_decode(static_cast<uint16_t>(raw));
        if (n == 32) return std::bit_cast<float>(static_cast<uint32_t>(raw));
        return util_double_to_float(std::bit_cast<double>(raw));
    case plain_conv::fixed:
        // 16 integer and 16 fraction bits: raw 0x00018000 is 98304 / 65536 = 1.5.
        return static_cast<float>(static_cast<double>(sign_extend(raw, 32)) * (1.0 / 65536.0));
    case plain_conv::srgb:
        return util_srgb_decode_float(srgb_widen(raw, n));
    default:
        return 0.0f;
    }
}

// Returns the code in its low bits. Negative results keep ones above the channel's size, which
// write_bits masks off.
template <plain_chan c, bool half_ext>
inline uint64_t from_float(float x) {
    const unsigned n = c.size;
    switch (c.conv) {
    case plain_conv::unorm:
        if (n == 8) return util_float_to_unorm8(x);
        x = clampf(x, 0.0f, 1.0f);
        // The product for 1.0 is 4294967295, above the int32_t range, so it needs the 64-bit
        // truncation.
        if (n == 32) return static_cast<uint64_t>(util_trunc_to_i64(static_cast<double>(x) * 4294967295.0));
        // In 5 bits 0.5 becomes 15.5, then 16. NaN passes the clamp and rounds to INT32_MIN, whose
        // low n bits are zero, so it stores 0.
        return static_cast<uint32_t>(util_round_to_int(x * static_cast<float>(unorm_max(n))));
    case plain_conv::snorm:
        x = clampf(x, -1.0f, 1.0f);
        if (n == 32) return static_cast<uint32_t>(util_trunc_to_i32(static_cast<double>(x) * 2147483647.0));
        return static_cast<uint32_t>(util_round_to_int(x * static_cast<float>(snorm_max(n))));
    case plain_conv::uscaled:
        // 4294967040 is the largest float below 2^32; a limit of 4294967295 would round up to 2^32
        // and no longer fit the channel.
        if (n == 32) return static_cast<uint64_t>(util_trunc_to_i64(clampf(x, 0.0f, 4294967040.0f)));
        return static_cast<uint32_t>(util_trunc_to_i32(clampf(x, 0.0f, static_cast<float>(unorm_max(n)))));
    case plain_conv::sscaled:
        // 2147483520 is the largest float below 2^31, so the truncation never meets a number out
        // of range; NaN gives the most negative value.
        if (n == 32) return static_cast<uint32_t>(util_trunc_to_i32(clampf(x, -2147483648.0f, 2147483520.0f)));
        return static_cast<uint32_t>(util_trunc_to_i32(
            clampf(x, -static_cast<float>(snorm_max(n) + 1), static_cast<float>(snorm_max(n)))));
    case plain_conv::flt:
        if (n == 16) return half_ext ? util_half_encode_ext(x) : util_half_encode(x);
        if (n == 32) return std::bit_cast<uint32_t>(x);
        return std::bit_cast<uint64_t>(static_cast<double>(x));
    case plain_conv::fixed:
        // The clamp is wider than the stored range, so the saturating truncation is needed: 40000
        // * 65536 is past INT32_MAX and stores INT32_MAX.
        x = clampf(x, -65536.0f, 65535.0f);
        return static_cast<uint32_t>(util_trunc_to_i32_sat(static_cast<double>(x) * 65536.0));
    case plain_conv::srgb: {
        const uint8_t e = util_srgb_encode_float(x);
        // Narrow channels keep the top n bits of the 8-bit sRGB code, the reverse of srgb_widen.
        return n >= 8 ? e : e >> (8 - n);
    }
    default:
        return 0;
    }
}

// Works on the integer code where it can, without a float step, so results may differ from those
// of to_float followed by rounding.
template <plain_chan c>
inline uint8_t to_u8(uint64_t raw) {
    const unsigned n = c.size;
    switch (c.conv) {
    case plain_conv::unorm:
        if (n == 8) return static_cast<uint8_t>(raw);
        // Wider channels just lose their low bits (10-bit 1023 gives 255); narrower ones are
        // scaled and cut, so 16 in 5 bits gives 16 * 255 / 31 = 131.
        if (n > 8) return static_cast<uint8_t>(raw >> (n - 8));
        return static_cast<uint8_t>(raw * 255 / unorm_max(n));
    case plain_conv::snorm: {
        const int64_t v = sign_extend(raw, n);
        if (v <= 0) return 0;
        // Without the sign bit, m bits of magnitude remain: for 16 bits m is 15, and 32767 >> 7
        // gives 255.
        const unsigned m = n - 1;
        if (m > 8) return static_cast<uint8_t>(v >> (m - 8));
        return static_cast<uint8_t>(static_cast<uint64_t>(v) * 255 / snorm_max(n));
    }
    case plain_conv::uscaled:
        // The smallest nonzero scaled value is already 1.0, so only 0 and 255 can result.
        return raw != 0 ? 255 : 0;
    case plain_conv::sscaled:
        return sign_extend(raw, n) > 0 ? 255 : 0;
    case plain_conv::flt:
        if (n == 64) {
            double d = std::bit_cast<double>(raw);
            if (d < 0.0) d = 0.0;
            if (d > 1.0) d = 1.0;
            // NaN passes both comparisons above and ends at 0 here, since the low byte of
            // INT32_MIN is zero.
            return static_cast<uint8_t>(util_round_to_int(util_double_to_float(d * 255.0)) & 0xFF);
        }
        return util_float_to_unorm8(to_float<c>(raw));
    case plain_conv::fixed: {
        // Clamped as an integer, where 65536 stands for 1.0. Raw 32768 is 0.5, gives 127.5 and
        // rounds to 128.
        int64_t v = sign_extend(raw, 32);
        if (v < 0) v = 0;
        if (v > 65536) v = 65536;
        const double d = static_cast<double>(v) * (1.0 / 65536.0) * 255.0;
        return static_cast<uint8_t>(util_round_to_int(static_cast<float>(d)) & 0xFF);
    }
    case plain_conv::srgb:
        return util_srgb_decode_unorm8(srgb_widen(raw, n));
    default:
        return 0;
    }
}

template <plain_chan c, bool half_ext>
inline uint64_t from_u8(uint8_t b) {
    const unsigned n = c.size;
    switch (c.conv) {
    case plain_conv::unorm:
        if (n == 8) return b;
        // Keeps the top n bits, so 255 gives 31 in 5 bits. Wider channels are scaled instead: 128
        // in 10 bits gives 128 * 1023 / 255 = 513.
        if (n < 8) return b >> (8 - n);
        return uint64_t(b) * unorm_max(n) / 255;
    case plain_conv::snorm: {
        const unsigned m = n - 1;
        // Only the positive half is used and the sign bit stays clear; for 8 bits the value is
        // halved, so 255 gives 127.
        if (m < 8) return b >> (8 - m);
        return uint64_t(b) * snorm_max(n) / 255;
    }
    case plain_conv::uscaled:
    case plain_conv::sscaled:
        // Only 255 stands for 1.0; every smaller byte is a fraction and truncates to 0.
        return b / 255;
    case plain_conv::flt:
        return from_float<c, half_ext>(util_unorm8_to_float(b));
    case plain_conv::fixed:
        return static_cast<uint32_t>(util_trunc_to_i32(static_cast<double>(util_unorm8_to_float(b)) * 65536.0));
    case plain_conv::srgb: {
        const uint8_t e = util_srgb_encode_unorm8(b);
        return n >= 8 ? e : e >> (8 - n);
    }
    default:
        return 0;
    }
}

// Integer reads saturate instead of wrapping: negative values become 0 here, and to_sint holds
// unsigned values above INT32_MAX at that limit.
template <plain_chan c>
inline uint32_t to_uint(uint64_t raw) {
    if (c.conv == plain_conv::sint) {
        const int64_t v = sign_extend(raw, c.size);
        return v < 0 ? 0 : static_cast<uint32_t>(v);
    }
    return static_cast<uint32_t>(raw);
}
template <plain_chan c>
inline int32_t to_sint(uint64_t raw) {
    if (c.conv == plain_conv::sint) return static_cast<int32_t>(sign_extend(raw, c.size));
    return raw > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(raw);
}
template <plain_chan c>
inline uint64_t from_uint(uint32_t x) {
    // A signed channel has one bit less for positive values: 300 stores 127 in 8-bit sint and 255
    // in 8-bit uint.
    const uint64_t hi = c.conv == plain_conv::sint ? mask_of(c.size - 1) : mask_of(c.size);
    return x > hi ? hi : x;
}
// Clamps in 64 bits, so that the limits of a 32-bit unsigned channel fit too. -200 stores -128 in
// 8-bit sint and 0 in uint.
template <plain_chan c>
inline uint64_t from_sint(int32_t x) {
    int64_t lo, hi;
    if (c.conv == plain_conv::sint) {
        hi = static_cast<int64_t>(mask_of(c.size - 1));
        lo = -hi - 1;
    } else {
        lo = 0;
        hi = static_cast<int64_t>(mask_of(c.size));
    }
    int64_t v = x;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return static_cast<uint64_t>(v);
}

// Rows of 32-bit elements advance by the byte stride divided by 4.
template <typename T>
inline T *advance(T *p, unsigned stride) {
    // Right only for 4-byte elements and strides that are multiples of 4; byte rows add the stride
    // directly.
    return p + stride / 4;
}

}  // namespace plain_detail

// Converters as types, so that each channel's rule is chosen at compile time.
namespace plain_detail {
// fn is an expression that may use c, half_ext and v. Arguments with a comma in their template
// list need the extra parentheses below, or the preprocessor would split them.
#define UTIL_PLAIN_OP(name, fn, arg)                                              \
    struct name {                                                                 \
        template <plain_chan c, bool half_ext>                                    \
        static auto run(arg v) { return fn; }                                     \
    };
UTIL_PLAIN_OP(op_to_float, to_float<c>(v), uint64_t)
UTIL_PLAIN_OP(op_to_u8, to_u8<c>(v), uint64_t)
UTIL_PLAIN_OP(op_to_uint, to_uint<c>(v), uint64_t)
UTIL_PLAIN_OP(op_to_sint, to_sint<c>(v), uint64_t)
UTIL_PLAIN_OP(op_from_float, (from_float<c, half_ext>(v)), float)
UTIL_PLAIN_OP(op_from_u8, (from_u8<c, half_ext>(v)), uint8_t)
UTIL_PLAIN_OP(op_from_uint, from_uint<c>(v), uint32_t)
UTIL_PLAIN_OP(op_from_sint, from_sint<c>(v), int32_t)
#undef UTIL_PLAIN_OP
}  // namespace plain_detail

// One instance serves one layout. The public slots choose a converter and the values for zero and
// one, the row functions walk the rectangle, and the pixel functions handle one pixel.
template <plain_layout L>
struct util_plain_ops {
    // Lets unpack_pixel skip channels whose value no output component would use.
    static constexpr bool selected(unsigned k) {
        return L.swz[0] == k || L.swz[1] == k || L.swz[2] == k || L.swz[3] == k;
    }

    // Unpacks one pixel: each channel that a swizzle selector names, then the swizzle.
    template <typename Op, typename T>
    static void unpack_pixel(T out[4], const uint8_t *pix, T zero, T one) {
        T v[4] = {zero, zero, zero, zero};
        // Expands once per channel instead of looping, because L.ch[K] is a template argument and
        // K must be a constant.
        [&]<unsigned... K>(std::integer_sequence<unsigned, K...>) {
            (..., [&] {
                if constexpr (K < L.nr && L.ch[K].conv != plain_conv::none && selected(K))
                    v[K] = static_cast<T>(Op::template run<L.ch[K], L.half_ext>(
                        plain_detail::read_bits(pix, L.ch[K].shift, L.ch[K].size)));
            }());
        }(std::make_integer_sequence<unsigned, 4>{});
        // Runs after all channels are converted, so one channel may feed several components:
        // selectors {0, 0, 0, 5} give the first channel three times and one for alpha.
        for (unsigned i = 0; i < 4; ++i) {
            const uint8_t s = L.swz[i];
            out[i] = s < 4 ? v[s] : (s == 5 ? one : zero);
        }
    }

    // Packs one pixel; void channels and channels without a source stay zero bits.
    template <typename Op, typename T>
    static void pack_pixel(uint8_t *dst, const T in[4]) {
        // Zeroed because write_bits only sets bits, and large enough for four 64-bit channels.
        // Only L.bytes of it reach dst.
        uint8_t pix[32] = {};
        [&]<unsigned... K>(std::integer_sequence<unsigned, K...>) {
            (..., [&] {
                if constexpr (K < L.nr && L.ch[K].conv != plain_conv::none && L.src[K] <= 3)
                    plain_detail::write_bits(pix, L.ch[K].shift, L.ch[K].size,
                                             Op::template run<L.ch[K], L.half_ext>(in[L.src[K]]));
            }());
        }(std::make_integer_sequence<unsigned, 4>{});
        memcpy(dst, pix, L.bytes);
    }

    template <typename Op, typename T>
    static void unpack_rows(T *dst, unsigned dst_stride, const uint8_t *src, unsigned src_stride,
                            unsigned w, unsigned h, T zero, T one) {
        for (unsigned y = 0; y < h; ++y) {
            const uint8_t *s = src;
            T *d = dst;
            for (unsigned x = 0; x < w; ++x, s += L.bytes, d += 4) unpack_pixel<Op>(d, s, zero, one);
            src += src_stride;
            // Strides are in bytes for each element type, hence the division inside advance for
            // the 4-byte ones.
            dst = sizeof(T) == 1 ? dst + dst_stride : plain_detail::advance(dst, dst_stride);
        }
    }

    // Four half-float channels in order, each packed from its own component: rows of floats
    // pack four channels at a time.
    static constexpr bool half4_in_order() {
        // The SSE2 path writes four packed 16-bit lanes per pixel, so each channel must sit at 16
        // * k and come from component k; reordered or padded layouts take the scalar path.
        if (L.nr != 4 || L.bytes != 8) return false;
        for (unsigned k = 0; k < 4; ++k)
            if (L.ch[k].conv != plain_conv::flt || L.ch[k].size != 16 || L.ch[k].shift != 16 * k || L.src[k] != k)
                return false;
        return true;
    }

    template <typename Op, typename T>
    static void pack_rows(uint8_t *dst, unsigned dst_stride, const T *src, unsigned src_stride,
                          unsigned w, unsigned h) {
#if defined(__SSE2__)
        // Decided at compile time, so other layouts and converters never instantiate the
        // half-float code.
        if constexpr (std::is_same_v<Op, plain_detail::op_from_float> && half4_in_order()) {
            // Two pixels a store, each channel encoded as from_float encodes it.
            for (unsigned y = 0; y < h; ++y) {
                uint8_t *d = dst;
                const float *s = src;
                unsigned x = 0;
                for (; x + 2 <= w; x += 2, d += 16, s += 8) {
                    const __m128i a = util_half_encode_lanes<L.half_ext>(_mm_loadu_ps(s));
                    const __m128i b = util_half_encode_lanes<L.half_ext>(_mm_loadu_ps(s + 4));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), util_half_pack_lanes(a, b));
                }
                // With an odd width one pixel is left. Only the low 8 bytes are stored, so nothing
                // past the row is written; a fills the other half as a placeholder.
                if (x < w) {
                    const __m128i a = util_half_encode_lanes<L.half_ext>(_mm_loadu_ps(s));
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(d), util_half_pack_lanes(a, a));
                }
                dst += dst_stride;
                src = plain_detail::advance(src, src_stride);
            }
            return;
        }
#endif
        // The general path, also used for half floats when SSE2 is not available.
        for (unsigned y = 0; y < h; ++y) {
            uint8_t *d = dst;
            const T *s = src;
            for (unsigned x = 0; x < w; ++x, d += L.bytes, s += 4) pack_pixel<Op>(d, s);
            dst += dst_stride;
            src = sizeof(T) == 1 ? src + src_stride : plain_detail::advance(src, src_stride);
        }
    }

    static void unpack_rgba_float(float *dst, unsigned dst_stride, const uint8_t *src,
                                  unsigned src_stride, unsigned w, unsigned h) {
        unpack_rows<plain_detail::op_to_float>(dst, dst_stride, src, src_stride, w, h, 0.0f, 1.0f);
    }
    static void pack_rgba_float(uint8_t *dst, unsigned dst_stride, const float *src,
                                unsigned src_stride, unsigned w, unsigned h) {
        pack_rows<plain_detail::op_from_float>(dst, dst_stride, src, src_stride, w, h);
    }
    // src must already point at the pixel; the two coordinates are ignored, as in the integer
    // fetches.
    static void fetch_rgba_float(float *dst, const uint8_t *src, unsigned, unsigned) {
        unpack_pixel<plain_detail::op_to_float>(dst, src, 0.0f, 1.0f);
    }
    static void unpack_rgba_8unorm(uint8_t *dst, unsigned dst_stride, const uint8_t *src,
                                   unsigned src_stride, unsigned w, unsigned h) {
        // The casts make zero and one the same type as the dst elements; plain int constants would
        // leave T ambiguous and fail to compile.
        unpack_rows<plain_detail::op_to_u8>(dst, dst_stride, src, src_stride, w, h, uint8_t(0), uint8_t(255));
    }
    static void pack_rgba_8unorm(uint8_t *dst, unsigned dst_stride, const uint8_t *src,
                                 unsigned src_stride, unsigned w, unsigned h) {
        pack_rows<plain_detail::op_from_u8>(dst, dst_stride, src, src_stride, w, h);
    }
    static void unpack_rgba_uint(uint32_t *dst, unsigned dst_stride, const uint8_t *src,
                                 unsigned src_stride, unsigned w, unsigned h) {
        // A component with selector 5, such as a missing alpha, reads as integer 1 and not as the
        // largest code.
        unpack_rows<plain_detail::op_to_uint>(dst, dst_stride, src, src_stride, w, h, 0u, 1u);
    }
    static void pack_rgba_uint(uint8_t *dst, unsigned dst_stride, const uint32_t *src,
                               unsigned src_stride, unsigned w, unsigned h) {
        pack_rows<plain_detail::op_from_uint>(dst, dst_stride, src, src_stride, w, h);
    }
    static void unpack_rgba_sint(int32_t *dst, unsigned dst_stride, const uint8_t *src,
                                 unsigned src_stride, unsigned w, unsigned h) {
        unpack_rows<plain_detail::op_to_sint>(dst, dst_stride, src, src_stride, w, h, 0, 1);
    }
    static void pack_rgba_sint(uint8_t *dst, unsigned dst_stride, const int32_t *src,
                               unsigned src_stride, unsigned w, unsigned h) {
        pack_rows<plain_detail::op_from_sint>(dst, dst_stride, src, src_stride, w, h);
    }
    static void fetch_rgba_uint(uint32_t *dst, const uint8_t *src, unsigned, unsigned) {
        unpack_pixel<plain_detail::op_to_uint>(dst, src, 0u, 1u);
    }
    static void fetch_rgba_sint(int32_t *dst, const uint8_t *src, unsigned, unsigned) {
        unpack_pixel<plain_detail::op_to_sint>(dst, src, 0, 1);
    }
};
