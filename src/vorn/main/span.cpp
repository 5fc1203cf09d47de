// Index, stencil and depth spans. Values are read and written through memcpy (client rows
// need not be aligned) and converted in chunks of a fixed stack work area.
#include "vorn/main/span.h"

#include <string.h>

#include <algorithm>
#include <bit>

#include "util/half_float.h"
#include "util/numeric.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/pixel.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/pixel_transfer.h"

namespace {

// Converts rows of index, stencil and depth values between client layouts and other storage types,
// applying pixel transfer on the way. A span function checks its types, may take a direct path
// when no transfer applies, and otherwise works chunk by chunk: values go into a stack array, are
// shifted, mapped, scaled or biased there, and are written in the destination type. The source
// therefore stays unchanged. Byte swapping applies to the client side: the source when unpacking,
// the destination when packing. The trunc helpers give NaN and out-of-range numbers a defined
// result where a plain cast would have none.
constexpr uint32_t CHUNK = 256;  // a multiple of 8, so bitmap chunks start on whole bytes

// The shifts run in int, so the outer cast is needed to drop the excess high bits: 0x1234 becomes
// 0x123412 and then 0x3412.
inline uint16_t load16(const uint8_t *p, bool swap) {
    uint16_t v;
    memcpy(&v, p, 2);
    return swap ? static_cast<uint16_t>(v >> 8 | v << 8) : v;
}
inline uint32_t load32(const uint8_t *p, bool swap) {
    uint32_t v;
    memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
}
// Swaps while the value is still an integer and reinterprets the bits afterwards, so wrongly
// ordered bytes are never handled as a float.
inline float loadf(const uint8_t *p, bool swap) { return std::bit_cast<float>(load32(p, swap)); }
inline void store16(uint8_t *p, uint16_t v, bool swap) {
    if (swap) v = static_cast<uint16_t>(v >> 8 | v << 8);
    memcpy(p, &v, 2);
}
inline void store32(uint8_t *p, uint32_t v, bool swap) {
    if (swap) v = __builtin_bswap32(v);
    memcpy(p, &v, 4);
}

// Bytes per client element of a span type (the packed unit for the depth-stencil types).
inline uint32_t element_bytes(GLenum type) {
    const int size = _vorn_gl_packed_type_size(type);
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}
// Byte offset of value i of a span (bitmaps: i a multiple of 8).
inline size_t span_offset(GLenum type, uint32_t i) { return type == GL_BITMAP ? i / 8 : size_t(i) * element_bytes(type); }

// Truncation toward zero to 64 bits, low 32 bits kept; NaN and values beyond 64 bits give 0.
inline uint32_t trunc_low32(float x) {
    // Written as a negated range test so that NaN, which fails both comparisons, also takes this
    // exit. Inside the range, -1.5 becomes -1 and then 0xFFFFFFFF.
    if (!(x > -9.2233720368547758e18f && x < 9.2233720368547758e18f)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(x)));
}
inline uint32_t trunc_u32(float x) {  // x in 0..2^32 after the callers' clamps
    if (!(x > 0.0f)) return 0;
    // Saturates, because converting 2^32 or more to uint32_t is undefined. A float factor can
    // reach that: 4294967295 rounds up to 2^32 as a float.
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(x);
}
inline int32_t trunc_i32(double x) {
    // The lower bound is one below the smallest int32_t because truncation moves toward zero:
    // -2147483648.5 still becomes -2147483648. NaN and values outside the bounds give 0.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return 0;
    return static_cast<int32_t>(x);
}

// Used by the pack functions. Unpacking takes its shift and offset decision from the transfer_ops
// argument instead.
bool stencil_transfer_needed(const gl_context_record *ctx) {
    return ctx->pixel.index_shift != 0 || ctx->pixel.index_offset != 0 || ctx->pixel.map_stencil;
}

// Must list the same types as the switch in extract_uint_indexes. The unpack loop relies on it: a
// type accepted here but not handled there would leave the chunk's values uninitialised.
bool is_known_index_type(GLenum type) {
    switch (type) {
    case GL_BITMAP: case GL_UNSIGNED_BYTE: case GL_BYTE: case GL_UNSIGNED_SHORT: case GL_SHORT:
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES:
    case GL_UNSIGNED_INT_24_8: case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Widens n source elements to 32 bits. Signed types are sign-extended, so a byte of -1 becomes
// 0xFFFFFFFF, and floats are truncated. An unknown type is reported and leaves dst unwritten.
void extract_uint_indexes(uint32_t n, uint32_t *dst, GLenum, GLenum src_type, const void *src,
                          const gl_pixel_packing *unpack) {
    const auto *s = static_cast<const uint8_t *>(src);
    const bool swap = unpack->swap_bytes;
    switch (src_type) {
    case GL_BITMAP: {
        // Just the bit position within the first byte is taken from skip_pixels, so src must
        // already point at that byte. With skip_pixels 11, skip is 3 and the first mask is 0x08
        // for lsb_first, otherwise 0x10.
        const unsigned skip = static_cast<unsigned>(unpack->skip_pixels) & 7;
        if (unpack->lsb_first) {
            unsigned mask = 1u << skip;
            for (uint32_t i = 0; i < n; ++i) {
                dst[i] = (*s & mask) ? 1 : 0;
                // The mask wraps after the eighth bit and the pointer moves on at that moment, so
                // a row may start and end in the middle of a byte.
                if (mask == 0x80u) { mask = 1; ++s; } else { mask <<= 1; }
            }
        } else {
            unsigned mask = 0x80u >> skip;
            for (uint32_t i = 0; i < n; ++i) {
                dst[i] = (*s & mask) ? 1 : 0;
                if (mask == 1u) { mask = 0x80; ++s; } else { mask >>= 1; }
            }
        }
        return;
    }
    case GL_UNSIGNED_BYTE: for (uint32_t i = 0; i < n; ++i) dst[i] = s[i]; return;
    case GL_BYTE: for (uint32_t i = 0; i < n; ++i) dst[i] = static_cast<uint32_t>(int32_t(int8_t(s[i]))); return;
    case GL_UNSIGNED_SHORT: for (uint32_t i = 0; i < n; ++i) dst[i] = load16(s + 2 * i, swap); return;
    case GL_SHORT:
        for (uint32_t i = 0; i < n; ++i) dst[i] = static_cast<uint32_t>(int32_t(int16_t(load16(s + 2 * i, swap))));
        return;
    case GL_UNSIGNED_INT: case GL_INT: for (uint32_t i = 0; i < n; ++i) dst[i] = load32(s + 4 * i, swap); return;
    case GL_FLOAT: for (uint32_t i = 0; i < n; ++i) dst[i] = trunc_low32(loadf(s + 4 * i, swap)); return;
    case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES:
        for (uint32_t i = 0; i < n; ++i) dst[i] = trunc_low32(util_float_from_half(load16(s + 2 * i, swap)));
        return;
    // Stencil is the low byte of the packed word; the depth in the upper 24 bits is dropped.
    case GL_UNSIGNED_INT_24_8: for (uint32_t i = 0; i < n; ++i) dst[i] = load32(s + 4 * i, swap) & 0xFF; return;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        // Elements are 8 bytes long: a depth float, then a word with stencil in its low byte. The
        // + 4 skips the float.
        for (uint32_t i = 0; i < n; ++i) dst[i] = load32(s + 8 * i + 4, swap) & 0xFF;
        return;
    default:
        _vorn_report_implementation_error(nullptr, "bad srcType in extract_uint_indexes");
        return;
    }
}

// Shift and offset depend on transfer_ops, while the stencil map depends on the context's own
// flag. With neither active, two same-type cases are plain copies; the rest goes through 32-bit
// values in chunks.
void _vorn_unpack_stencil_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, void *dst, GLenum src_type,
                               const void *src, const gl_pixel_packing *unpack, uint32_t transfer_ops) {
    const bool shift_offset = (transfer_ops & TRANSFER_OP_INDEX_SHIFT_OFFSET) != 0;
    if (!shift_offset && !ctx->pixel.map_stencil) {
        if (src_type == GL_UNSIGNED_BYTE && dst_type == GL_UNSIGNED_BYTE) {
            memcpy(dst, src, n);
            return;
        }
        // Swapped input cannot be copied as it stands, so it takes the general path. Single bytes
        // in the case above have no order to swap.
        if (src_type == GL_UNSIGNED_INT && dst_type == GL_UNSIGNED_INT && !unpack->swap_bytes) {
            memcpy(dst, src, size_t(n) * 4);
            return;
        }
    }
    // Both types are checked before the loop, so a bad one is reported once and nothing is
    // written.
    if (dst_type != GL_UNSIGNED_BYTE && dst_type != GL_UNSIGNED_SHORT && dst_type != GL_UNSIGNED_INT &&
        dst_type != GL_FLOAT_32_UNSIGNED_INT_24_8_REV) {
        _vorn_report_implementation_error(ctx, "bad dstType in _vorn_unpack_stencil_span");
        return;
    }
    if (!is_known_index_type(src_type)) {
        _vorn_report_implementation_error(ctx, "bad srcType in extract_uint_indexes");
        return;
    }
    const gl_pixel_map &map = ctx->pixel_maps[VORN_PIXEL_MAP_S_TO_S];
    // Works as a mask, so the map size must be a power of two. With size 8 the mask is 7, and
    // index 10 reads entry 2.
    const uint32_t map_bits = static_cast<uint32_t>(map.size - 1);
    uint8_t *out = static_cast<uint8_t *>(dst);
    const uint8_t *in = static_cast<const uint8_t *>(src);
    uint32_t values[CHUNK];
    for (uint32_t done = 0; done < n; done += CHUNK) {
        const uint32_t k = std::min(CHUNK, n - done);
        // The bit offset from skip_pixels is applied again for each chunk. That is correct for
        // bitmaps because 256 values advance the source by exactly 32 bytes.
        extract_uint_indexes(k, values, GL_STENCIL_INDEX, src_type, in + span_offset(src_type, done), unpack);
        // Shift and offset come before the map lookup, since the lookup takes the shifted index.
        if (shift_offset) _vorn_index_shift_offset(ctx, k, values);
        if (ctx->pixel.map_stencil)
            for (uint32_t i = 0; i < k; ++i) values[i] = trunc_low32(map.entries[values[i] & map_bits]);
        for (uint32_t i = 0; i < k; ++i) {
            const uint32_t j = done + i;
            switch (dst_type) {
            case GL_UNSIGNED_BYTE: out[j] = static_cast<uint8_t>(values[i]); break;
            case GL_UNSIGNED_SHORT: store16(out + 2 * size_t(j), static_cast<uint16_t>(values[i]), false); break;
            case GL_UNSIGNED_INT: store32(out + 4 * size_t(j), values[i], false); break;
            // Writes the second word of the 8-byte element and leaves the depth float as it is, so
            // depth and stencil can be unpacked into one buffer by separate calls.
            default: store32(out + 8 * size_t(j) + 4, values[i] & 0xFF, false); break;
            }
        }
    }
}

// Takes 8-bit values, so wider destinations receive numbers from 0 to 255. The type check up front
// keeps an unsupported type from reaching the bitmap code in the default case.
void _vorn_pack_index_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, void *dst, const uint8_t *src,
                           const gl_pixel_packing *pack) {
    switch (dst_type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_UNSIGNED_INT: case GL_INT:
    case GL_FLOAT: case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES: case GL_BITMAP:
        break;
    default:
        _vorn_report_implementation_error(ctx, "bad type in _vorn_pack_index_span");
        return;
    }
    const bool transfer = stencil_transfer_needed(ctx);
    const bool swap = pack->swap_bytes;
    uint8_t *out = static_cast<uint8_t *>(dst);
    uint8_t values[CHUNK];
    for (uint32_t done = 0; done < n; done += CHUNK) {
        const uint32_t k = std::min(CHUNK, n - done);
        memcpy(values, src + done, k);
        if (transfer) _vorn_stencil_transfer_ops_apply(ctx, k, values);
        uint8_t *o = out + span_offset(dst_type == GL_BITMAP ? GL_BITMAP : dst_type, done);
        switch (dst_type) {
        case GL_UNSIGNED_BYTE: memcpy(o, values, k); break;
        // Keeps the value non-negative as a signed byte by dropping the top bit: 200 is stored as
        // 72.
        case GL_BYTE: for (uint32_t i = 0; i < k; ++i) o[i] = values[i] & 0x7F; break;
        case GL_UNSIGNED_SHORT: case GL_SHORT: for (uint32_t i = 0; i < k; ++i) store16(o + 2 * i, values[i], swap); break;
        case GL_UNSIGNED_INT: case GL_INT: for (uint32_t i = 0; i < k; ++i) store32(o + 4 * i, values[i], swap); break;
        case GL_FLOAT:
            for (uint32_t i = 0; i < k; ++i) store32(o + 4 * i, std::bit_cast<uint32_t>(float(values[i])), swap);
            break;
        case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES:
            for (uint32_t i = 0; i < k; ++i) store16(o + 2 * i, util_half_from_float(float(values[i])), swap);
            break;
        default: {  // GL_BITMAP: each byte is cleared when its first bit is written
            unsigned mask = pack->lsb_first ? 1u : 0x80u;
            for (uint32_t i = 0; i < k; ++i) {
                // Bits after the last value in a partly used byte end up 0: 10 values fill one
                // byte and two bits of the next, whose other six bits are cleared.
                if (mask == (pack->lsb_first ? 1u : 0x80u)) *o = 0;
                if (values[i]) *o = static_cast<uint8_t>(*o | mask);
                if (pack->lsb_first) {
                    if (mask == 0x80u) { mask = 1; ++o; } else { mask <<= 1; }
                } else {
                    if (mask == 1u) { mask = 0x80; ++o; } else { mask >>= 1; }
                }
            }
            break;
        }
        }
    }
}

// Source values become floats in 0..1, are scaled and biased if needed, and are then multiplied by
// depth_max for integer destinations. The shortcuts below need an identity transfer and use
// integer arithmetic, which avoids float rounding.
void _vorn_unpack_depth_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, void *dst, uint32_t depth_max,
                             GLenum src_type, const void *src, const gl_pixel_packing *unpack) {
    const bool identity = _vorn_depth_transfer_is_identity(ctx);
    const bool swap = unpack->swap_bytes;
    const uint8_t *in = static_cast<const uint8_t *>(src);
    uint8_t *out = static_cast<uint8_t *>(dst);
    if (identity) {
        if (src_type == GL_UNSIGNED_INT && dst_type == GL_UNSIGNED_SHORT) {
            for (uint32_t i = 0; i < n; ++i) store16(out + 2 * size_t(i), static_cast<uint16_t>(load32(in + 4 * size_t(i), swap) >> 16), false);
            return;
        }
        if (src_type == GL_UNSIGNED_SHORT && dst_type == GL_UNSIGNED_INT && depth_max == 0xFFFFFFFFu) {
            // Repeating the 16 bits in both halves maps the full range exactly: 0x1234 becomes
            // 0x12341234 and 0xFFFF becomes 0xFFFFFFFF.
            for (uint32_t i = 0; i < n; ++i) store32(out + 4 * size_t(i), load16(in + 2 * size_t(i), swap) * 0x10001u, false);
            return;
        }
        if (src_type == GL_UNSIGNED_INT_24_8 && dst_type == GL_UNSIGNED_INT && depth_max == 0xFFFFFFu) {
            // Moves the depth from the upper 24 bits to the lower 24 and drops the stencil byte.
            for (uint32_t i = 0; i < n; ++i) store32(out + 4 * size_t(i), load32(in + 4 * size_t(i), swap) >> 8, false);
            return;
        }
        // Source and destination layouts agree, so the depth bits stay in place; the stencil byte
        // is written as 0.
        if (src_type == GL_UNSIGNED_INT_24_8 && dst_type == GL_UNSIGNED_INT_24_8 && depth_max == 0xFFFFFFu) {
            for (uint32_t i = 0; i < n; ++i)
                store32(out + 4 * size_t(i), load32(in + 4 * size_t(i), swap) & 0xFFFFFF00u, false);
            return;
        }
    }
    // Unsigned integers convert into 0..1 by themselves, while signed and floating-point sources
    // can lie outside it.
    bool clamp;
    switch (src_type) {
    case GL_UNSIGNED_BYTE: case GL_UNSIGNED_SHORT: case GL_UNSIGNED_INT: case GL_UNSIGNED_INT_24_8: clamp = false; break;
    case GL_BYTE: case GL_SHORT: case GL_INT: case GL_FLOAT: case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: clamp = true; break;
    default:
        _vorn_report_implementation_error(ctx, "bad type in _vorn_unpack_depth_span()");
        return;
    }
    // Scale and bias can push even an unsigned source out of range.
    if (!identity) clamp = true;
    const float k255 = std::bit_cast<float>(0x3B808081u), k65535 = std::bit_cast<float>(0x37800080u);
    const float k16777215 = std::bit_cast<float>(0x33800001u);
    // The 32-bit conversions multiply in double, because a float holds 24 significant bits.
    const double d4294967294 = std::bit_cast<double>(0x3DF0000000200000ull);
    const double d4294967295 = std::bit_cast<double>(0x3DF0000000100000ull);
    const float scale = ctx->pixel.depth_scale, bias = ctx->pixel.depth_bias;
    const size_t src_step = element_bytes(src_type);
    float work[CHUNK];
    for (uint32_t done = 0; done < n; done += CHUNK) {
        const uint32_t k = std::min(CHUNK, n - done);
        // For a float destination the results are produced in place, with no second copy, so dst
        // must be aligned for float.
        float *f = dst_type == GL_FLOAT ? reinterpret_cast<float *>(out) + done : work;
        for (uint32_t i = 0; i < k; ++i) {
            const uint8_t *p = in + (done + i) * src_step;
            float v;
            switch (src_type) {
            // Zero is handled apart because the formula would give 1/255 for it. 127 gives 255/255
            // = 1, and -1 gives -1/255, which the clamp turns into 0.
            case GL_BYTE: { const int32_t b = int8_t(*p); v = b == 0 ? 0.0f : (2.0f * float(b) + 1.0f) * k255; break; }
            case GL_UNSIGNED_BYTE: v = static_cast<float>(*p) / 255.0f; break;
            case GL_SHORT: { const int32_t s = int16_t(load16(p, swap)); v = s == 0 ? 0.0f : (2.0f * float(s) + 1.0f) * k65535; break; }
            case GL_UNSIGNED_SHORT: v = float(load16(p, swap)) * k65535; break;
            case GL_INT: {
                const float two_v_plus_1 = 2.0f * float(int32_t(load32(p, swap))) + 1.0f;
                v = static_cast<float>(static_cast<double>(two_v_plus_1) * d4294967294);
                break;
            }
            case GL_UNSIGNED_INT: v = static_cast<float>(double(load32(p, swap)) * d4294967295); break;
            case GL_FLOAT: v = loadf(p, swap); break;
            case GL_UNSIGNED_INT_24_8: v = float(load32(p, swap) >> 8) * k16777215; break;
            case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: v = loadf(p, swap); break;
            default: v = util_float_from_half(load16(p, swap)); break;
            }
            if (!identity) {
                const float product = v * scale;
                v = product + bias;
            }
            // NaN fails both comparisons and passes through; the integer destinations below then
            // store it as 0.
            if (clamp) v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
            f[i] = v;
        }
        uint8_t *o = out;
        switch (dst_type) {
        case GL_UNSIGNED_INT:
            for (uint32_t i = 0; i < k; ++i) {
                uint32_t z;
                // Up to 24 bits, depth_max is exact as a float. Larger values need double:
                // 0xFFFFFFFF would round up to 2^32. Both branches truncate, so 0.5 with 0xFFFFFF
                // gives 8388607.
                if (depth_max <= 0xFFFFFFu) {
                    z = trunc_u32(f[i] * static_cast<float>(depth_max));
                } else {
                    const double d = double(f[i]) * double(depth_max);
                    z = d >= 4294967295.0 ? 0xFFFFFFFFu : !(d > 0.0) ? 0u : static_cast<uint32_t>(d);
                }
                store32(o + 4 * size_t(done + i), z, false);
            }
            break;
        case GL_UNSIGNED_SHORT:
            for (uint32_t i = 0; i < k; ++i)
                store16(o + 2 * size_t(done + i), static_cast<uint16_t>(trunc_u32(f[i] * static_cast<float>(depth_max))), false);
            break;
        case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
            // Writes just the float of the 8-byte element; the stencil word keeps its contents.
            for (uint32_t i = 0; i < k; ++i) memcpy(o + 8 * size_t(done + i), &f[i], 4);
            break;
        default:  // GL_FLOAT: already in place; other types write nothing
            break;
        }
    }
}

// Converts floats to the client type, treating 1.0 as full scale for integers. Scale and bias are
// applied to a copy of the chunk.
void _vorn_pack_depth_span(gl_context_record *ctx, uint32_t n, void *dst, GLenum dst_type, const float *src,
                           const gl_pixel_packing *pack) {
    switch (dst_type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_UNSIGNED_INT: case GL_INT:
    case GL_FLOAT: case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES: case GL_UNSIGNED_INT_24_8:
        break;
    default:
        _vorn_report_implementation_error(ctx, "bad type in _vorn_pack_depth_span");
        return;
    }
    const bool identity = _vorn_depth_transfer_is_identity(ctx);
    const bool swap = pack->swap_bytes;
    uint8_t *out = static_cast<uint8_t *>(dst);
    float work[CHUNK];
    for (uint32_t done = 0; done < n; done += CHUNK) {
        const uint32_t k = std::min(CHUNK, n - done);
        memcpy(work, src + done, k * sizeof(float));
        if (!identity) _vorn_depth_scale_bias_float(ctx, k, work);
        uint8_t *o = out + span_offset(dst_type, done);
        for (uint32_t i = 0; i < k; ++i) {
            const float d = work[i];
            switch (dst_type) {
            case GL_UNSIGNED_BYTE: o[i] = static_cast<uint8_t>(trunc_u32(d * 255.0f)); break;
            // Inverse of the signed formula used for unpacking: 1.0 gives (255 - 1) / 2 = 127. For
            // 0.0, -1 / 2 truncates to 0, so no negative value appears.
            case GL_BYTE: o[i] = static_cast<uint8_t>((int32_t(trunc_u32(255.0f * d)) - 1) / 2); break;
            case GL_UNSIGNED_SHORT: {
                const float v = d * 65535.0f;
                // This case rounds to nearest, where the other integer cases truncate: 0.5 gives
                // 32767.5 and is stored as 32768. The limits on both sides keep the result within
                // 16 bits.
                store16(o + 2 * i, static_cast<uint16_t>(!(v > 0.0f) ? 0 : v >= 65535.0f ? 65535 : util_round_nearest_even(v)), swap);
                break;
            }
            case GL_SHORT:
                store16(o + 2 * i, static_cast<uint16_t>((int32_t(trunc_u32(65535.0f * d)) - 1) / 2), swap);
                break;
            case GL_UNSIGNED_INT: {
                // Computed in double because 4294967295 is not representable as a float.
                const double v = double(d) * 4294967295.0;
                store32(o + 4 * i, !(v > 0.0) ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v), swap);
                break;
            }
            case GL_INT: store32(o + 4 * i, static_cast<uint32_t>(trunc_i32(double(d) * 2147483647.0)), swap); break;
            case GL_FLOAT: store32(o + 4 * i, std::bit_cast<uint32_t>(d), swap); break;
            case GL_UNSIGNED_INT_24_8: {
                const double v = double(d) * 16777215.0;
                const uint32_t z = !(v > 0.0) ? 0u : v >= 16777215.0 ? 0xFFFFFFu : static_cast<uint32_t>(v);
                // Depth goes into the upper 24 bits and the stencil byte is written as 0: 1.0
                // gives 0xFFFFFF00 before any swap.
                store32(o + 4 * i, z << 8, swap);
                break;
            }
            default: store16(o + 2 * i, util_half_from_float(d), swap); break;
            }
        }
    }
}

// Combines separate depth and stencil rows into one packed row. dst needs 4 bytes per pixel for
// the 24/8 type and 8 for the float type; another type returns with nothing written.
void _vorn_pack_depth_stencil_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, uint32_t *dst,
                                   const float *depth, const uint8_t *stencil, const gl_pixel_packing *pack) {
    if (dst_type != GL_UNSIGNED_INT_24_8 && dst_type != GL_FLOAT_32_UNSIGNED_INT_24_8_REV) return;
    const bool identity = _vorn_depth_transfer_is_identity(ctx);
    const bool stencil_ops = stencil_transfer_needed(ctx);
    const bool swap = pack->swap_bytes;
    uint8_t *out = reinterpret_cast<uint8_t *>(dst);
    float z[CHUNK];
    uint8_t s[CHUNK];
    for (uint32_t done = 0; done < n; done += CHUNK) {
        const uint32_t k = std::min(CHUNK, n - done);
        memcpy(z, depth + done, k * sizeof(float));
        memcpy(s, stencil + done, k);
        if (!identity) _vorn_depth_scale_bias_float(ctx, k, z);
        if (stencil_ops) _vorn_stencil_transfer_ops_apply(ctx, k, s);
        for (uint32_t i = 0; i < k; ++i) {
            const size_t j = done + i;
            if (dst_type == GL_UNSIGNED_INT_24_8) {
                // trunc_u32 turns NaN and negative depths into 0, and the minimum caps depths
                // above 1.0, so the shift cannot lose high bits. Depth 1.0 with stencil 5 gives
                // 0xFFFFFF05.
                const uint32_t d24 = std::min(trunc_u32(z[i] * 16777215.0f), 0xFFFFFFu);
                store32(out + 4 * j, d24 << 8 | s[i], swap);
            } else {
                // The float depth is stored without a clamp here. Its two words are swapped
                // separately, whereas the 24/8 pair is swapped as one word.
                store32(out + 8 * j, std::bit_cast<uint32_t>(z[i]), swap);
                store32(out + 8 * j + 4, s[i], swap);
            }
        }
    }
}
