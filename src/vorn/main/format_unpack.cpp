// Colour row unpacking: one table entry per row, chosen once per row; the per-texel members
// are the templates of format_texel.h instantiated with the row's layout.
#include "vorn/main/format_unpack.h"

#include <string.h>

#include <array>

#include "vorn/main/errors.h"
#include "vorn/main/format_texel.h"
#include "vorn/main/formats.h"

namespace {

using float_row_fn = void (*)(uint32_t, const uint8_t *, float (*)[4]);
using ubyte_row_fn = void (*)(uint32_t, const uint8_t *, uint8_t (*)[4]);
using uint_row_fn = void (*)(uint32_t, const uint8_t *, uint32_t (*)[4]);

// Reads rows of colour texels as floats, bytes or 32-bit integers through a table of row functions
// built at compile time. A public function looks up the format's entry once and calls the member
// for its output form, which then loops over the texels. A null member means that the form has no
// direct path: the float and integer functions report an error, while the byte function falls back
// to converting floats in chunks. The table is constant, so calls share no mutable state and need
// no set order.
struct unpack_ops {
    float_row_fn to_float;
    ubyte_row_fn to_ubyte;  // the fast integer cases
    uint_row_fn to_uint;
};

// The texel function is a template argument, so the loop makes no indirect call per texel. The
// source steps by bytes and the destination by four components; n of 0 touches neither.
template <auto texel, typename T, unsigned bytes>
void row(uint32_t n, const uint8_t *src, T (*dst)[4]) {
    for (uint32_t i = 0; i < n; ++i) texel(src + i * bytes, dst[i]);
}

template <texel_layout L>
constexpr unpack_ops ops_of() {
    // Members start out null and only the suitable ones are set, which is how callers recognise an
    // unsupported form. TN_FLOAT gets no to_ubyte because decode_ubyte has no float case.
    unpack_ops o{};
    if constexpr (L.type == TN_UINT || L.type == TN_SINT) {
        o.to_uint = row<unpack_texel_uint<L>, uint32_t, L.bytes>;
    } else {
        o.to_float = row<unpack_texel_float<L>, float, L.bytes>;
        if constexpr (L.type != TN_FLOAT) o.to_ubyte = row<unpack_texel_ubyte<L>, uint8_t, L.bytes>;
    }
    return o;
}

void unpack_texel_float_r9g9b9e5_float(const void *src, float out[4]) {
    uint32_t w;
    memcpy(&w, src, 4);
    decode_rgb9e5(w, out);
    out[3] = 1.0f;
}
void unpack_texel_float_r11g11b10_float(const void *src, float out[4]) {
    uint32_t w;
    memcpy(&w, src, 4);
    // The fields lie at bits 0-10, 11-21 and 22-31; the last needs no mask because the shift
    // leaves just 10 bits.
    out[0] = decode_uf11(w & 0x7FF);
    out[1] = decode_uf11((w >> 11) & 0x7FF);
    out[2] = decode_uf10(w >> 22);
    out[3] = 1.0f;
}

// YCbCr rows: pairs of 16-bit words share their chroma. An odd last texel has no second
// word in the row; it reads nothing past the row and takes the neutral chroma 128.
template <bool rev>
void unpack_row_float_ycbcr(uint32_t n, const uint8_t *src, float (*dst)[4]) {
    const float k = std::bit_cast<float>(0x3B808081u);
    for (uint32_t i = 0; i < n; ++i) {
        // Texels 2 and 3 both use the four bytes at offset 4: each has its own luma byte, and the
        // two chroma bytes serve both.
        const uint8_t *pair = src + 4 * (i / 2);
        // With n = 3, texel 2 gives (2 | 1) < 3, which is false, so the chroma byte in the second
        // word is not read.
        const bool second_word = (i | 1) < n;  // always true for odd texels
        int y, cb, cr;
        if (!rev) {  // Cb, Y0, Cr, Y1
            cb = pair[0];
            y = (i & 1) ? pair[3] : pair[1];
            cr = second_word ? pair[2] : 128;
        } else {  // Y0, Cr, Y1, Cb
            cr = pair[1];
            y = (i & 1) ? pair[2] : pair[0];
            cb = second_word ? pair[3] : 128;
        }
        // Luma is offset by 16 and chroma by 128, so y = 16 with cb = cr = 128 makes all three
        // terms zero and yields black. Luma below 16 goes negative and is caught by the clamp.
        const float yp = static_cast<float>(y - 16) * 1.164f;
        const float crp = static_cast<float>(cr - 128), cbp = static_cast<float>(cb - 128);
        float r = (crp * 1.596f + yp) * k;
        float g = ((yp - crp * 0.813f) - cbp * 0.391f) * k;
        float b = (cbp * 2.018f + yp) * k;
        auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
        dst[i][0] = clamp(r);
        dst[i][1] = clamp(g);
        dst[i][2] = clamp(b);
        dst[i][3] = 1.0f;
    }
}

constexpr std::array<unpack_ops, VORN_FORMAT_COUNT> unpack_table = [] {
    std::array<unpack_ops, VORN_FORMAT_COUNT> t{};
#define VORN_COLOR_ROW(id, name, ...) t[id] = ops_of<layout_##name>();
#include "vorn/main/format_layouts.inc"
#undef VORN_COLOR_ROW
    // These assignments set to_float alone; where to_ubyte is null, the byte function takes the
    // float route.
    t[VORN_FORMAT_R9G9B9E5_FLOAT].to_float = row<unpack_texel_float_r9g9b9e5_float, float, 4>;
    t[VORN_FORMAT_R11G11B10_FLOAT].to_float = row<unpack_texel_float_r11g11b10_float, float, 4>;
    t[VORN_FORMAT_YCBCR].to_float = unpack_row_float_ycbcr<false>;
    t[VORN_FORMAT_YCBCR_REV].to_float = unpack_row_float_ycbcr<true>;
    return t;
}();

// The unsigned cast turns a negative format into a huge value, so one comparison sends it and any
// format past the end to entry 0 instead of indexing outside the table.
const unpack_ops *ops(int32_t format) {
    return static_cast<uint32_t>(format) < VORN_FORMAT_COUNT ? &unpack_table[format] : &unpack_table[0];
}

}  // namespace

void _vorn_unpack_rgba_row(int32_t format, uint32_t n, const void *src, float (*dst)[4]) {
    const float_row_fn fn = ops(format)->to_float;
    if (fn == nullptr) {
        _vorn_report_implementation_error(nullptr, "%s: bad format %s", "_vorn_unpack_rgba_row", _vorn_format_name_of(format));
        return;
    }
    fn(n, static_cast<const uint8_t *>(src), dst);
}

void _vorn_unpack_rgba_row_to_ubyte(int32_t format, uint32_t n, const void *src, uint8_t (*dst)[4]) {
    const unpack_ops *o = ops(format);
    if (o->to_ubyte != nullptr) {
        o->to_ubyte(n, static_cast<const uint8_t *>(src), dst);
        return;
    }
    if (o->to_float == nullptr) {
        // The null destination is never touched, because the callee finds the same null to_float
        // and returns after reporting.
        _vorn_unpack_rgba_row(format, 0, src, nullptr);  // the float form's message; nothing written
        return;
    }
    // Through floats, a stack chunk at a time: nothing is allocated.
    constexpr uint32_t chunk = 64;
    float tmp[chunk][4];
    const uint8_t *s = static_cast<const uint8_t *>(src);
    const uint32_t bytes = _vorn_format_block_bytes(format);
    // With n = 150 the passes handle 64, 64 and 22 texels. The source offset is widened to size_t
    // so that done * bytes is not computed in 32 bits.
    for (uint32_t done = 0; done < n;) {
        const uint32_t count = n - done < chunk ? n - done : chunk;
        o->to_float(count, s + static_cast<size_t>(done) * bytes, tmp);
        for (uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) dst[done + i][c] = float_to_ubyte_unorm(tmp[i][c]);
        done += count;
    }
}

void _vorn_unpack_uint_rgba_row(int32_t format, uint32_t n, const void *src, uint32_t (*dst)[4]) {
    const uint_row_fn fn = ops(format)->to_uint;
    if (fn == nullptr) {
        _vorn_report_implementation_error(nullptr, "%s: bad format %s", "_vorn_unpack_uint_rgba_row",
                                          _vorn_format_name_of(format));
        return;
    }
    fn(n, static_cast<const uint8_t *>(src), dst);
}

// x and y offset both images, so src and dst point at their origins and not at the rectangle.
// Strides are in bytes and signed, so rows may run upwards in memory. A destination texel takes 16
// bytes, four floats.
void _vorn_unpack_rgba_block(int32_t format, const void *src, int32_t src_stride, float *dst,
                             int32_t dst_stride, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const uint8_t *s = static_cast<const uint8_t *>(src) + static_cast<ptrdiff_t>(y) * src_stride +
                       static_cast<ptrdiff_t>(x) * _vorn_format_block_bytes(format);
    uint8_t *d = reinterpret_cast<uint8_t *>(dst) + static_cast<ptrdiff_t>(y) * dst_stride + 16 * static_cast<ptrdiff_t>(x);
    for (uint32_t r = 0; r < height; ++r, s += src_stride, d += dst_stride)
        _vorn_unpack_rgba_row(format, width, s, reinterpret_cast<float(*)[4]>(d));
}
