// Colour row packing: one table entry per row, chosen once per row; the per-texel members
// are the templates of format_texel.h instantiated with the row's layout.
#include "vorn/main/format_pack.h"

#include <string.h>

#include <array>

#include "vorn/main/errors.h"
#include "vorn/main/format_texel.h"
#include "vorn/main/formats.h"

namespace {

using float_row_fn = void (*)(uint32_t, const float (*)[4], uint8_t *);
using ubyte_row_fn = void (*)(uint32_t, const uint8_t (*)[4], uint8_t *);
using uint_row_fn = void (*)(uint32_t, const uint32_t (*)[4], uint8_t *);

// A null member means the format has no packer for that source type. The row members loop over
// texels inside one indirect call; the texel members are handed out by the getters below to
// callers that convert one texel at a time.
struct pack_ops {
    float_row_fn from_float;
    ubyte_row_fn from_ubyte;
    uint_row_fn from_uint;
    pack_float_rgba_func texel_float;
    pack_ubyte_rgba_func texel_ubyte;
    uint8_t bytes;
};

// The texel function is a template argument, so its call is direct and can be inlined, leaving one
// indirect call per row. The source always has four channels per texel, while dst advances by the
// format's own texel size.
template <auto texel, typename T, unsigned bytes>
void row(uint32_t n, const T (*src)[4], uint8_t *dst) {
    for (uint32_t i = 0; i < n; ++i) texel(src[i], dst + i * bytes);
}

// Integer layouts accept ubyte and uint sources but leave both float members null; the other
// layouts accept float and ubyte and leave from_uint null.
template <texel_layout L>
constexpr pack_ops ops_of() {
    pack_ops o{};
    o.bytes = L.bytes;
    if constexpr (L.type == TN_UINT || L.type == TN_SINT) {
        o.from_ubyte = row<pack_texel_ubyte<L>, uint8_t, L.bytes>;
        o.from_uint = row<pack_texel_uint<L>, uint32_t, L.bytes>;
        o.texel_ubyte = pack_texel_ubyte<L>;
    } else {
        o.from_float = row<pack_texel_float<L>, float, L.bytes>;
        o.from_ubyte = row<pack_texel_ubyte<L>, uint8_t, L.bytes>;
        o.texel_float = pack_texel_float<L>;
        o.texel_ubyte = pack_texel_ubyte<L>;
    }
    return o;
}

// The two rows with encodings of their own: one 32-bit word from R, G and B.
template <uint32_t (*encode)(float, float, float)>
void pack_texel_float_word(const float s[4], void *d) {
    // Source alpha is dropped, since neither encoding stores it. The word goes out through memcpy
    // in host byte order because dst need not be 4-byte aligned.
    const uint32_t w = encode(s[0], s[1], s[2]);
    memcpy(d, &w, 4);
}
template <uint32_t (*encode)(float, float, float)>
void pack_texel_ubyte_word(const uint8_t s[4], void *d) {
    // Bytes are scaled to 0..1 first, so 255 becomes exactly 1.0, which encode_uf11 turns into 15
    // << 6 = 960.
    const uint32_t w = encode(ubyte_to_float(s[0]), ubyte_to_float(s[1]), ubyte_to_float(s[2]));
    memcpy(d, &w, 4);
}
template <auto texel_float, auto texel_ubyte>
constexpr pack_ops own_ops() {
    return {row<texel_float, float, 4>, row<texel_ubyte, uint8_t, 4>, nullptr, texel_float, texel_ubyte, 4};
}

// Built at compile time and indexed by format number. Formats given no row keep all members null,
// which the entry points below treat as "no packer".
constexpr std::array<pack_ops, VORN_FORMAT_COUNT> pack_table = [] {
    std::array<pack_ops, VORN_FORMAT_COUNT> t{};
#define VORN_COLOR_ROW(id, name, ...) t[id] = ops_of<layout_##name>();
#include "vorn/main/format_layouts.inc"
#undef VORN_COLOR_ROW
    t[VORN_FORMAT_R9G9B9E5_FLOAT] = own_ops<pack_texel_float_word<encode_rgb9e5>, pack_texel_ubyte_word<encode_rgb9e5>>();
    t[VORN_FORMAT_R11G11B10_FLOAT] =
        own_ops<pack_texel_float_word<encode_r11g11b10>, pack_texel_ubyte_word<encode_r11g11b10>>();
    return t;
}();

const pack_ops *ops(int32_t format) {
    // The cast folds both range checks into one comparison: -1 becomes 4294967295 and is rejected
    // like a number past the end.
    return static_cast<uint32_t>(format) < VORN_FORMAT_COUNT ? &pack_table[format] : nullptr;
}

}  // namespace

// Without a float packer, as for integer formats, this returns silently and leaves dst untouched.
void _vorn_pack_rgba_row_from_float(int32_t format, uint32_t n, const float (*src)[4], void *dst) {
    const pack_ops *o = ops(format);
    if (o != nullptr && o->from_float != nullptr) o->from_float(n, src, static_cast<uint8_t *>(dst));
}

void _vorn_pack_rgba_row_from_ubyte(int32_t format, uint32_t n, const uint8_t (*src)[4], void *dst) {
    const pack_ops *o = ops(format);
    if (o != nullptr && o->from_ubyte != nullptr) o->from_ubyte(n, src, static_cast<uint8_t *>(dst));
}

void _vorn_pack_rgba_row_from_uint(int32_t format, uint32_t n, const uint32_t (*src)[4], void *dst) {
    const pack_ops *o = ops(format);
    if (o != nullptr && o->from_uint != nullptr) o->from_uint(n, src, static_cast<uint8_t *>(dst));
}

void _vorn_pack_rgba_rect_from_ubyte(int32_t format, uint32_t width, uint32_t height, const void *src,
                                     int32_t src_stride, void *dst, int32_t dst_stride) {
    const uint8_t *s = static_cast<const uint8_t *>(src);
    uint8_t *d = static_cast<uint8_t *>(dst);
    // Two tightly packed images are one long run of texels, so 16 x 8 texels become a single row
    // of 128. Negative strides fail the test and take the loop below, which steps backwards
    // through memory.
    if (src_stride >= 0 && static_cast<uint32_t>(src_stride) == 4 * width && dst_stride >= 0 &&
        static_cast<uint32_t>(dst_stride) == _vorn_format_row_bytes(format, static_cast<int>(width))) {
        _vorn_pack_rgba_row_from_ubyte(format, width * height, reinterpret_cast<const uint8_t(*)[4]>(s), d);
        return;
    }
    for (uint32_t y = 0; y < height; ++y, s += src_stride, d += dst_stride)
        _vorn_pack_rgba_row_from_ubyte(format, width, reinterpret_cast<const uint8_t(*)[4]>(s), d);
}

pack_ubyte_rgba_func _vorn_get_pack_ubyte_rgba_func(int32_t format) {
    const pack_ops *o = ops(format);
    return o ? o->texel_ubyte : nullptr;
}

// Null for integer formats as well as for unknown ones, so callers must test the result before
// calling it.
pack_float_rgba_func _vorn_get_pack_float_rgba_func(int32_t format) {
    const pack_ops *o = ops(format);
    return o ? o->texel_float : nullptr;
}

void _vorn_pack_colormask(int32_t format, const GLubyte mask[4], void *dst) {
    const GLenum type = _vorn_format_datatype_of(format);
    const uint32_t bytes = _vorn_format_block_bytes(format);
    float colour[1][4];
    if (type == GL_UNSIGNED_NORMALIZED) {
        // Packing 1.0 already yields the mask, because a normalized channel's maximum is all ones:
        // 31 in a 5-bit field.
        for (int c = 0; c < 4; ++c) colour[0][c] = mask[c] ? 1.0f : 0.0f;
        memset(dst, 0, bytes);
        _vorn_pack_rgba_row_from_float(format, 1, colour, dst);
        return;
    }
    // Integer formats end here with dst unwritten.
    if (type != GL_FLOAT && type != GL_SIGNED_NORMALIZED) {
        _vorn_report_implementation_error(nullptr, "unexpected format data type in gen_color_mask()");
        return;
    }
    // Here no channel value packs to all ones, so -1.0 serves only as a nonzero marker that the
    // switch widens to full elements.
    for (int c = 0; c < 4; ++c) colour[0][c] = mask[c] ? -1.0f : 0.0f;
    // Cleared first, so that elements the packer leaves alone (X elements) come out zero.
    memset(dst, 0, bytes);
    _vorn_pack_rgba_row_from_float(format, 1, colour, dst);
    uint8_t *d = static_cast<uint8_t *>(dst);
    switch (_vorn_format_max_channel_bits(format)) {
    case 8:
        for (uint32_t i = 0; i < bytes; ++i) d[i] = d[i] ? 0xFF : 0;
        break;
    case 16:
        // Both bytes are tested together because -1.0 as a half float is 0xBC00, whose low byte is
        // zero; a bytewise test would mask only half the channel.
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
            if (d[i] | d[i + 1]) d[i] = d[i + 1] = 0xFF;
        break;
    case 32:
        for (uint32_t i = 0; i + 3 < bytes; i += 4)
            if (d[i] | d[i + 1] | d[i + 2] | d[i + 3]) memset(d + i, 0xFF, 4);
        break;
    default:
        _vorn_report_implementation_error(nullptr, "unexpected size in _vorn_pack_colormask()");
        break;
    }
}
