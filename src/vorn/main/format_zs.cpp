// Depth and stencil rows. Each operation switches on the format once and runs one texel
// rule over the row; the per-texel pack members are those rules on their own.
#include "vorn/main/format_zs.h"

#include <string.h>

#include <bit>

#include "pipe/format/u_format_conv.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_texel.h"
#include "vorn/main/formats.h"

namespace {

// Moves depth and stencil between plain rows and the stored formats, in both directions. Packing
// picks a per-texel template through with_format, which turns the runtime format into a constant;
// the same templates serve whole rows and the single-texel functions handed out by the getters.
// Unpacking switches on the format and loops inside the case. Packing only depth or only stencil
// into a combined format rewrites its own bits and keeps the rest, so the two can be packed in
// either order. An unsupported format is reported and nothing is written.
uint32_t ld32(const uint8_t *p) { return texel_detail::load<uint32_t>(p); }
void st32(uint8_t *p, uint32_t w) { texel_detail::store<uint32_t>(p, w); }
float ldf(const uint8_t *p) { return std::bit_cast<float>(ld32(p)); }
void stf(uint8_t *p, float f) { st32(p, std::bit_cast<uint32_t>(f)); }

// Truncation of a product formed in double; the low 32 bits are kept.
uint32_t trunc_low32(double x) { return static_cast<uint32_t>(util_trunc_to_i64(x)); }
uint32_t z24_of(float z) { return trunc_low32(static_cast<double>(z) * 16777215.0) & 0xFFFFFFu; }
float z24_to_float(uint32_t v) { return static_cast<float>(static_cast<double>(v) * (1.0 / 16777215.0)); }
// The conversion to float rounds to 24 significant bits, so neighbouring large codes can decode to
// the same depth.
float unorm32_to_float_z(uint32_t v) { return static_cast<float>(v) * std::bit_cast<float>(0x2F800000u); }
uint32_t float_z_to_uint(float z) {
    // Written as a negated comparison so that NaN also becomes 0; z < 0.0f would let it through to
    // the integer conversion.
    if (!(z > 0.0f)) z = 0.0f;
    if (z > 1.0f) z = 1.0f;
    // Double is needed because 4294967295 has no exact float form. A depth of 1.0 yields exactly
    // 0xFFFFFFFF.
    return trunc_low32(static_cast<double>(z) * 4294967295.0);
}

// The 24-bit cases read the word first and put its other byte back, so the destination must
// already hold valid contents. The final branch writes one float; for the 8-byte format that
// leaves the second word, which holds the stencil, untouched.
template <int32_t F>
void pack_float_z(const float *s, uint8_t *d) {
    const float z = *s;
    if constexpr (F == VORN_FORMAT_S8_UINT_Z24_UNORM || F == VORN_FORMAT_X8_UINT_Z24_UNORM)
        st32(d, z24_of(z) << 8 | (ld32(d) & 0xFF));
    else if constexpr (F == VORN_FORMAT_Z24_UNORM_S8_UINT || F == VORN_FORMAT_Z24_UNORM_X8_UINT)
        st32(d, (ld32(d) & 0xFF000000u) | z24_of(z));
    else if constexpr (F == VORN_FORMAT_Z_UNORM16) {
        // The product is truncated, not rounded: 0.5 gives 32767.5 and is stored as 32767.
        const uint16_t v = static_cast<uint16_t>(util_trunc_to_i32(z * 65535.0f));
        memcpy(d, &v, 2);
    } else if constexpr (F == VORN_FORMAT_Z_UNORM32)
        st32(d, trunc_low32(static_cast<double>(z) * 4294967295.0));
    else
        stf(d, z);
}

// The source spans the full 32-bit range and narrower formats keep its top bits. 0x12345678 is
// stored as 0x123456 beside the preserved byte, or as 0x1234 in 16 bits. For the float formats
// 0xFFFFFFFF maps to 1.0, with the division carried out in double.
template <int32_t F>
void pack_uint_z(const uint32_t *s, uint8_t *d) {
    const uint32_t u = *s;
    if constexpr (F == VORN_FORMAT_S8_UINT_Z24_UNORM || F == VORN_FORMAT_X8_UINT_Z24_UNORM)
        st32(d, (u & 0xFFFFFF00u) | (ld32(d) & 0xFF));
    else if constexpr (F == VORN_FORMAT_Z24_UNORM_S8_UINT || F == VORN_FORMAT_Z24_UNORM_X8_UINT)
        st32(d, (u >> 8) | (ld32(d) & 0xFF000000u));
    else if constexpr (F == VORN_FORMAT_Z_UNORM16) {
        const uint16_t v = static_cast<uint16_t>(u >> 16);
        memcpy(d, &v, 2);
    } else if constexpr (F == VORN_FORMAT_Z_UNORM32)
        st32(d, u);
    else
        stf(d, static_cast<float>(static_cast<double>(u) * (1.0 / 4294967295.0)));
}

// In the 24-bit formats the depth bits are read back and kept. The last branch serves the 8-byte
// format: it replaces the whole second word, clearing the 24 bits above the stencil, and leaves
// the depth float alone.
template <int32_t F>
void pack_stencil(const uint8_t *s, uint8_t *d) {
    if constexpr (F == VORN_FORMAT_S8_UINT_Z24_UNORM)
        st32(d, (ld32(d) & 0xFFFFFF00u) | *s);
    else if constexpr (F == VORN_FORMAT_Z24_UNORM_S8_UINT)
        st32(d, uint32_t(*s) << 24 | (ld32(d) & 0x00FFFFFFu));
    else if constexpr (F == VORN_FORMAT_S_UINT8)
        *d = *s;
    else
        st32(d + 4, *s);
}

// The row step comes from the format table, so it follows the stored texel size and not the size
// of the source element.
template <int32_t F>
constexpr unsigned texel_bytes = vorn_format_table[F].bytes_per_block;

template <typename T, int32_t F, void (*texel)(const T *, uint8_t *)>
void row(uint32_t n, const T *src, uint8_t *dst) {
    for (uint32_t i = 0; i < n; ++i) texel(src + i, dst + i * texel_bytes<F>);
}
// Adapts a typed texel rule to the void pointer signature that the getters return.
template <typename T, int32_t F, void (*texel)(const T *, uint8_t *)>
void one(const void *src, void *dst) {
    texel(static_cast<const T *>(src), static_cast<uint8_t *>(dst));
}

// Runs fn with the format as a compile-time constant, for the listed formats.
template <int32_t... Fs, typename Fn>
bool with_format(int32_t format, Fn &&fn) {
    // The comma expression yields true once fn has run, so the fold stops at the matching format.
    // When nothing matches, fn is not called and the false result lets the caller report the
    // format.
    return ((format == Fs ? (fn.template operator()<Fs>(), true) : false) || ...);
}

// A format added here also needs a branch in pack_float_z and pack_uint_z. Without one it still
// compiles but falls into their final else and is written as a float.
#define VORN_Z_FORMATS 32, 33, 34, 35, 56, 57, 95, 114
// The same holds for pack_stencil, whose final else writes a word at byte 4 and so suits only an
// 8-byte texel.
#define VORN_S_FORMATS 32, 34, 58, 95

}  // namespace

// The format is matched once per row, after which the loop runs with F fixed. Stencil or padding
// bits already in dst survive, so a combined row can be filled by this function and the stencil
// one.
void _vorn_pack_float_z_row(int32_t format, uint32_t n, const float *src, void *dst) {
    if (!with_format<VORN_Z_FORMATS>(format, [&]<int32_t F>() { row<float, F, pack_float_z<F>>(n, src, static_cast<uint8_t *>(dst)); }))
        _vorn_report_implementation_error(nullptr, "unexpected format in _vorn_pack_float_z_row()");
}

void _vorn_pack_uint_z_row(int32_t format, uint32_t n, const uint32_t *src, void *dst) {
    if (!with_format<VORN_Z_FORMATS>(format, [&]<int32_t F>() { row<uint32_t, F, pack_uint_z<F>>(n, src, static_cast<uint8_t *>(dst)); }))
        _vorn_report_implementation_error(nullptr, "unexpected format in _vorn_pack_uint_z_row()");
}

void _vorn_pack_ubyte_stencil_row(int32_t format, uint32_t n, const uint8_t *src, void *dst) {
    if (!with_format<VORN_S_FORMATS>(format, [&]<int32_t F>() { row<uint8_t, F, pack_stencil<F>>(n, src, static_cast<uint8_t *>(dst)); }))
        _vorn_report_implementation_error(nullptr, "unexpected format in _vorn_pack_ubyte_stencil_row()");
}

// Returns null after reporting an unsupported format, so the caller must check the result before
// calling through it.
pack_float_z_func _vorn_get_pack_float_z_func(int32_t format) {
    pack_float_z_func fn = nullptr;
    if (!with_format<VORN_Z_FORMATS>(format, [&]<int32_t F>() { fn = one<float, F, pack_float_z<F>>; }))
        _vorn_report_implementation_error(nullptr, "unexpected format in _vorn_get_pack_float_z_func()");
    return fn;
}

pack_uint_z_func _vorn_get_pack_uint_z_func(int32_t format) {
    pack_uint_z_func fn = nullptr;
    if (!with_format<VORN_Z_FORMATS>(format, [&]<int32_t F>() { fn = one<uint32_t, F, pack_uint_z<F>>; }))
        _vorn_report_implementation_error(nullptr, "unexpected format in _vorn_get_pack_uint_z_func()");
    return fn;
}

pack_ubyte_stencil_func _vorn_pack_ubyte_stencil_func(int32_t format) {
    pack_ubyte_stencil_func fn = nullptr;
    if (!with_format<VORN_S_FORMATS>(format, [&]<int32_t F>() { fn = one<uint8_t, F, pack_stencil<F>>; }))
        _vorn_report_implementation_error(nullptr, "unexpected format in _vorn_pack_ubyte_stencil_func()");
    return fn;
}

// Source words hold depth in the upper 24 bits and stencil in the low 8. Both parts are written,
// so unlike the depth-only and stencil-only packers this one does not read dst first.
void _vorn_pack_uint_24_8_depth_stencil_row(int32_t format, uint32_t n, const uint32_t *src, void *dst) {
    uint8_t *d = static_cast<uint8_t *>(dst);
    switch (format) {
    case VORN_FORMAT_S8_UINT_Z24_UNORM:
        memcpy(d, src, static_cast<size_t>(n) * 4);
        break;
    case VORN_FORMAT_Z24_UNORM_S8_UINT:
        // Rotates the word right by 8 bits: 0x123456AB becomes 0xAB123456.
        for (uint32_t i = 0; i < n; ++i) st32(d + 4 * i, src[i] << 24 | src[i] >> 8);
        break;
    case VORN_FORMAT_Z32_FLOAT_S8X24_UINT:
        for (uint32_t i = 0; i < n; ++i) {
            stf(d + 8 * i, z24_to_float(src[i] >> 8));
            // The whole source word is stored, so the bits above the stencil byte carry depth bits
            // and not zero. The functions here that extract stencil from this format read just
            // byte 8 * i + 4.
            st32(d + 8 * i + 4, src[i]);
        }
        break;
    default:
        _vorn_report_implementation_error(nullptr, "bad format %s in _vorn_pack_uint_24_8_depth_stencil_row",
                                          _vorn_format_name_of(format));
        break;
    }
}

// Normalised formats are scaled to floats, while the float formats are passed through unchanged,
// so values outside 0 to 1 and NaN reach the caller as stored.
void _vorn_unpack_float_z_row(int32_t format, uint32_t n, const void *src, float *dst) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    switch (format) {
    case VORN_FORMAT_S8_UINT_Z24_UNORM: case VORN_FORMAT_X8_UINT_Z24_UNORM:
        for (uint32_t i = 0; i < n; ++i) dst[i] = z24_to_float(ld32(s + 4 * i) >> 8);
        break;
    case VORN_FORMAT_Z24_UNORM_S8_UINT: case VORN_FORMAT_Z24_UNORM_X8_UINT:
        for (uint32_t i = 0; i < n; ++i) dst[i] = z24_to_float(ld32(s + 4 * i) & 0xFFFFFF);
        break;
    case VORN_FORMAT_Z_UNORM16:
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t v;
            memcpy(&v, s + 2 * i, 2);
            dst[i] = static_cast<float>(v) * std::bit_cast<float>(0x37800080u);
        }
        break;
    case VORN_FORMAT_Z_UNORM32:
        for (uint32_t i = 0; i < n; ++i) dst[i] = unorm32_to_float_z(ld32(s + 4 * i));
        break;
    case VORN_FORMAT_Z32_FLOAT_S8X24_UINT:
        for (uint32_t i = 0; i < n; ++i) dst[i] = ldf(s + 8 * i);
        break;
    case VORN_FORMAT_Z_FLOAT32:
        memcpy(dst, s, static_cast<size_t>(n) * 4);
        break;
    default:
        _vorn_report_implementation_error(nullptr, "bad format %s in _vorn_unpack_float_z_row", _vorn_format_name_of(format));
        break;
    }
}

void _vorn_unpack_uint_z_row(int32_t format, uint32_t n, const void *src, uint32_t *dst) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    switch (format) {
    case VORN_FORMAT_S8_UINT_Z24_UNORM: case VORN_FORMAT_X8_UINT_Z24_UNORM:
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t w = ld32(s + 4 * i);
            // The top depth byte is repeated in the low bits in place of the stencil, so that full
            // depth 0xFFFFFF widens to 0xFFFFFFFF and zero stays zero.
            dst[i] = (w & 0xFFFFFF00u) | (w >> 24);
        }
        break;
    case VORN_FORMAT_Z24_UNORM_S8_UINT: case VORN_FORMAT_Z24_UNORM_X8_UINT:
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t w = ld32(s + 4 * i);
            // Same widening with depth in the low 24 bits: 0xAB123456 shifts to 0x12345600, and
            // bits 16-23 supply 0x12, giving 0x12345612.
            dst[i] = w << 8 | ((w >> 16) & 0xFF);
        }
        break;
    case VORN_FORMAT_Z_UNORM16:
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t v;
            memcpy(&v, s + 2 * i, 2);
            // Multiplying by 0x10001 repeats the 16 bits in both halves: 0x1234 becomes 0x12341234
            // and 0xFFFF becomes 0xFFFFFFFF.
            dst[i] = uint32_t(v) * 0x10001u;
        }
        break;
    case VORN_FORMAT_Z_UNORM32:
        memcpy(dst, s, static_cast<size_t>(n) * 4);
        break;
    case VORN_FORMAT_Z32_FLOAT_S8X24_UINT:
        // Float depth is clamped on this path, so stored values outside 0 to 1 saturate at 0 or
        // 0xFFFFFFFF.
        for (uint32_t i = 0; i < n; ++i) dst[i] = float_z_to_uint(ldf(s + 8 * i));
        break;
    case VORN_FORMAT_Z_FLOAT32:
        for (uint32_t i = 0; i < n; ++i) dst[i] = float_z_to_uint(ldf(s + 4 * i));
        break;
    default:
        _vorn_report_implementation_error(nullptr, "bad format %s in _vorn_unpack_uint_z_row", _vorn_format_name_of(format));
        break;
    }
}

void _vorn_unpack_ubyte_s_row(int32_t format, uint32_t n, const void *src, uint8_t *dst) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    switch (format) {
    case VORN_FORMAT_S8_UINT_Z24_UNORM:
        // Byte 0 holds the low bits of the word on a little-endian host; this indexing and the + 3
        // and + 4 offsets below depend on that order.
        for (uint32_t i = 0; i < n; ++i) dst[i] = s[4 * i];
        break;
    case VORN_FORMAT_Z24_UNORM_S8_UINT:
        for (uint32_t i = 0; i < n; ++i) dst[i] = s[4 * i + 3];
        break;
    case VORN_FORMAT_S_UINT8:
        memcpy(dst, s, n);
        break;
    case VORN_FORMAT_Z32_FLOAT_S8X24_UINT:
        for (uint32_t i = 0; i < n; ++i) dst[i] = s[8 * i + 4];
        break;
    default:
        _vorn_report_implementation_error(nullptr, "bad format %s in _vorn_unpack_ubyte_s_row", _vorn_format_name_of(format));
        break;
    }
}

// Each 4-byte word grows into an 8-byte pair of depth float and stencil word, with the bits above
// the stencil zero. The buffers must not overlap: writing pair 0 in place would destroy source
// word 1 before it is read.
void _vorn_unpack_s8_z24_to_z32f_s8(const void *src, void *dst, uint32_t n) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    uint8_t *d = static_cast<uint8_t *>(dst);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t w = ld32(s + 4 * i);
        stf(d + 8 * i, z24_to_float(w >> 8));
        st32(d + 8 * i + 4, w & 0xFF);
    }
}

void _vorn_unpack_z24_s8_to_z32f_s8(const void *src, void *dst, uint32_t n) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    uint8_t *d = static_cast<uint8_t *>(dst);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t w = ld32(s + 4 * i);
        stf(d + 8 * i, z24_to_float(w & 0xFFFFFF));
        st32(d + 8 * i + 4, w >> 24);
    }
}

void _vorn_z32f_s8_pairs_to_uint_24_8(const void *src, uint32_t *dst, uint32_t n) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t z = static_cast<uint32_t>(util_trunc_to_i64(ldf(s + 8 * i) * 16777215.0f));
        dst[i] = z << 8 | s[8 * i + 4];
    }
}

void _vorn_unpack_uint_24_8_depth_stencil_row(int32_t format, uint32_t n, const void *src, uint32_t *dst) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    switch (format) {
    case VORN_FORMAT_S8_UINT_Z24_UNORM:
        memcpy(dst, s, static_cast<size_t>(n) * 4);
        break;
    case VORN_FORMAT_Z24_UNORM_S8_UINT:
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t w = ld32(s + 4 * i);
            // Rotates left by 8 bits, undoing the rotation done when packing this format:
            // 0xAB123456 returns to 0x123456AB.
            dst[i] = w << 8 | w >> 24;
        }
        break;
    case VORN_FORMAT_Z32_FLOAT_S8X24_UINT:
        _vorn_z32f_s8_pairs_to_uint_24_8(s, dst, n);
        break;
    default:
        _vorn_report_implementation_error(nullptr, "bad format %s in _vorn_unpack_uint_24_8_depth_stencil_row",
                                          _vorn_format_name_of(format));
        break;
    }
}

// Every destination texel takes 8 bytes. When the format already matches, the pairs are copied
// whole, including whatever lies above the stencil byte.
void _vorn_unpack_float_32_uint_24_8_depth_stencil_row(int32_t format, uint32_t n, const void *src, void *dst) {
    switch (format) {
    case VORN_FORMAT_S8_UINT_Z24_UNORM: _vorn_unpack_s8_z24_to_z32f_s8(src, dst, n); break;
    case VORN_FORMAT_Z24_UNORM_S8_UINT: _vorn_unpack_z24_s8_to_z32f_s8(src, dst, n); break;
    case VORN_FORMAT_Z32_FLOAT_S8X24_UINT: memcpy(dst, src, static_cast<size_t>(n) * 8); break;
    default:
        _vorn_report_implementation_error(nullptr, "bad format %s in _vorn_unpack_float_32_uint_24_8_depth_stencil_row",
                                          _vorn_format_name_of(format));
        break;
    }
}

// The type sets the destination size: 4 bytes per texel for GL_UNSIGNED_INT_24_8 and 8 for
// GL_FLOAT_32_UNSIGNED_INT_24_8_REV. Only the type is checked here; an unsupported format is
// reported by the function it is passed to.
void _vorn_unpack_depth_stencil_row(int32_t format, uint32_t n, const void *src, GLenum type, void *dst) {
    switch (type) {
    case GL_UNSIGNED_INT_24_8:
        _vorn_unpack_uint_24_8_depth_stencil_row(format, n, src, static_cast<uint32_t *>(dst));
        break;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        _vorn_unpack_float_32_uint_24_8_depth_stencil_row(format, n, src, dst);
        break;
    default:
        _vorn_report_implementation_error(nullptr, "bad type 0x%x in _vorn_unpack_depth_stencil_row", type);
        break;
    }
}
