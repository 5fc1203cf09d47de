// The per-texel members of the colour rows, as templates over a row's texel layout: the
// generated format_layouts.inc names each row's layout, and the row tables instantiate
// the members with it (pack_texel_float<layout of b5g6r5_unorm> and so on).
#pragma once
#include <stdint.h>
#include <string.h>

#include <utility>

#include "vorn/main/format_conv.h"

// Converts one colour texel to or from RGBA values, with the layout known at compile time. A
// texel_layout given as a template argument states the number type and the place of each field.
// Packing runs encode_field over the fields and stores the resulting bits; unpacking sets
// defaults, loads each field, decodes it and lets place spread it over the output. The pack_texel
// and unpack_texel templates at the end are the entries and choose the source form or the decoder.
// No state is shared, and the texel pointer must cover L.bytes bytes.
enum texel_number_type : uint8_t { TN_UNORM, TN_SNORM, TN_SRGB, TN_FLOAT, TN_UINT, TN_SINT };
enum texel_component : uint8_t { TC_R, TC_G, TC_B, TC_A, TC_L, TC_I, TC_X };

// In a packed layout shift is a bit position within the word. Otherwise it is the byte offset
// times eight and bits must be 8, 16 or 32, because both are divided by 8 to address the element.
struct texel_field {
    uint8_t comp, shift, bits;
};
struct texel_layout {
    bool packed;      // one word with bit fields, else one element per field in memory order
    uint8_t type;     // texel_number_type
    uint8_t bytes;    // bytes of one texel
    uint8_t count;    // fields
    texel_field f[4];
};

namespace texel_detail {

// The source channel a stored component takes: L and I take red.
constexpr int source_of(uint8_t comp) { return comp <= TC_A ? comp : 0; }
// Relies on the order of texel_component: R, G and B come before A, so the alpha of an sRGB layout
// stays linear.
constexpr bool srgb_encoded(const texel_layout &L, uint8_t comp) { return L.type == TN_SRGB && comp <= TC_B; }

// Going through memcpy lets p have any alignment; the bytes are taken in the host's order.
template <typename W>
inline W load(const uint8_t *p) {
    W w;
    memcpy(&w, p, sizeof w);
    return w;
}
template <typename W>
inline void store(uint8_t *p, W w) {
    memcpy(p, &w, sizeof w);
}
// Any width other than 1 or 2 reads four bytes, so bytes must be 1, 2 or 4 or the load runs past
// the field.
inline uint32_t load_bits(const uint8_t *p, unsigned bytes) {
    switch (bytes) {
    case 1: return p[0];
    case 2: return load<uint16_t>(p);
    default: return load<uint32_t>(p);
    }
}
inline void store_bits(uint8_t *p, unsigned bytes, uint32_t v) {
    switch (bytes) {
    case 1: p[0] = static_cast<uint8_t>(v); break;
    case 2: store<uint16_t>(p, static_cast<uint16_t>(v)); break;
    default: store<uint32_t>(p, v); break;
    }
}

enum source_form { FROM_FLOAT, FROM_UBYTE, FROM_UINT };

// One source channel feeds the field, so luminance is red alone, with no weighting of green and
// blue. The if constexpr chain drops the conversions that do not suit the layout. A TN_FLOAT field
// that is not 16 bits wide gets the raw bits of a 32-bit float.
template <texel_layout L, texel_field F, source_form S, typename T>
inline uint32_t encode_field(const T *src) {
    const auto v = src[source_of(F.comp)];
    if constexpr (S == FROM_FLOAT) {
        if constexpr (L.type == TN_UNORM) return float_to_unorm_bits(v, F.bits);
        else if constexpr (L.type == TN_SNORM) return float_to_snorm_bits(v, F.bits);
        else if constexpr (L.type == TN_SRGB) return srgb_encoded(L, F.comp) ? linear_float_to_srgb_ubyte(v) : float_to_unorm_bits(v, 8);
        else if constexpr (F.bits == 16) return util_half_from_float(v);
        else return std::bit_cast<uint32_t>(v);
    } else if constexpr (S == FROM_UBYTE) {
        if constexpr (L.type == TN_UNORM) return ubyte_to_unorm_bits(v, F.bits);
        else if constexpr (L.type == TN_SNORM) return ubyte_to_snorm_bits(v, F.bits);
        else if constexpr (L.type == TN_SRGB) return srgb_encoded(L, F.comp) ? linear_ubyte_to_srgb_ubyte(v) : v;
        else if constexpr (L.type == TN_FLOAT) {
            if constexpr (F.bits == 16) return ubyte_to_half(v);
            else return std::bit_cast<uint32_t>(ubyte_to_float(v));
        } else if constexpr (L.type == TN_UINT) return unsigned_to_unsigned_bits(v, F.bits);
        else return unsigned_to_signed_bits(v, F.bits);
    } else {
        // Every type other than TN_UINT lands in the signed branch, so integer sources belong with
        // TN_UINT and TN_SINT layouts only.
        if constexpr (L.type == TN_UINT) return unsigned_to_unsigned_bits(v, F.bits);
        else return signed_to_signed_bits(v, F.bits);
    }
}

template <texel_layout L, source_form S, typename T, size_t... I>
inline void pack(const T *src, uint8_t *dst, std::index_sequence<I...>) {
    if constexpr (L.packed) {
        // Starting from zero leaves TC_X bits zero, and the mask keeps a wide code out of the
        // neighbouring fields. A 6-bit field at shift 5 holding 63 contributes 63 << 5 = 0x7E0.
        uint32_t w = 0;
        ((w |= L.f[I].comp == TC_X ? 0u : (encode_field<L, L.f[I], S>(src) & bits_mask(L.f[I].bits)) << L.f[I].shift), ...);
        store_bits(dst, L.bytes, w);
    } else {
        // A 16-bit field with shift 32 is stored at byte 4. The bytes of a TC_X element keep their
        // old contents here, unlike padding in the packed form.
        auto one = [&]<texel_field F>() {
            if constexpr (F.comp != TC_X) store_bits(dst + F.shift / 8, F.bits / 8, encode_field<L, F, S>(src));
        };
        (one.template operator()<L.f[I]>(), ...);
    }
}

// Decoded component of one field, in the output form.
template <texel_layout L, texel_field F>
inline float decode_float(uint32_t v) {
    if constexpr (L.type == TN_UNORM) return unorm_bits_to_float(v, F.bits);
    else if constexpr (L.type == TN_SNORM) return snorm_bits_to_float(v, F.bits);
    else if constexpr (L.type == TN_SRGB) return srgb_encoded(L, F.comp) ? srgb_ubyte_to_linear_float(static_cast<uint8_t>(v)) : unorm_bits_to_float(v, 8);
    else if constexpr (F.bits == 16) return util_float_from_half(static_cast<uint16_t>(v));
    else return std::bit_cast<float>(v);
}
template <texel_layout L, texel_field F>
inline uint8_t decode_ubyte(uint32_t v) {
    // The last branch takes sRGB for granted and would cut any other code down to its low byte, so
    // this must not be instantiated for float or integer layouts.
    if constexpr (L.type == TN_UNORM) return unorm_bits_to_ubyte(v, F.bits);
    else if constexpr (L.type == TN_SNORM) return snorm_bits_to_ubyte(v, F.bits);
    else return srgb_encoded(L, F.comp) ? srgb_ubyte_to_linear_ubyte(static_cast<uint8_t>(v)) : static_cast<uint8_t>(v);
}
template <texel_layout L, texel_field F>
inline uint32_t decode_uint(uint32_t v) {
    // An 8-bit 0xFF becomes 0xFFFFFFFF (-1 read as signed) in a TN_SINT layout and stays 255 in a
    // TN_UINT one.
    if constexpr (L.type == TN_SINT) return static_cast<uint32_t>(sign_extend(v, F.bits));
    else return v;
}

// The default case needs TC_R to TC_A to equal the indices 0 to 3. TC_L leaves out[3] alone, so
// alpha comes from its own field or from the preset value.
template <typename T>
inline void place(T *out, uint8_t comp, T v) {
    switch (comp) {
    case TC_L: out[0] = out[1] = out[2] = v; break;
    case TC_I: out[0] = out[1] = out[2] = out[3] = v; break;
    case TC_X: break;
    default: out[comp] = v; break;
    }
}

template <texel_layout L, typename T, typename Decode, size_t... I>
inline void unpack(const uint8_t *src, T *out, T one, Decode decode, std::index_sequence<I...>) {
    // The defaults must go in before the fields are placed: a channel with no field then reads 0,
    // or one for alpha, and stored channels overwrite them.
    out[0] = out[1] = out[2] = T(0);
    out[3] = one;
    if constexpr (L.packed) {
        const uint32_t w = load_bits(src, L.bytes);
        (place(out, L.f[I].comp, decode.template operator()<L.f[I]>((w >> L.f[I].shift) & bits_mask(L.f[I].bits))), ...);
    } else {
        (place(out, L.f[I].comp, decode.template operator()<L.f[I]>(load_bits(src + L.f[I].shift / 8, L.f[I].bits / 8))), ...);
    }
}

}  // namespace texel_detail

template <texel_layout L>
void pack_texel_float(const float src[4], void *dst) {
    texel_detail::pack<L, texel_detail::FROM_FLOAT>(src, static_cast<uint8_t *>(dst), std::make_index_sequence<L.count>{});
}
template <texel_layout L>
void pack_texel_ubyte(const uint8_t src[4], void *dst) {
    texel_detail::pack<L, texel_detail::FROM_UBYTE>(src, static_cast<uint8_t *>(dst), std::make_index_sequence<L.count>{});
}
template <texel_layout L>
void pack_texel_uint(const uint32_t src[4], void *dst) {
    texel_detail::pack<L, texel_detail::FROM_UINT>(src, static_cast<uint8_t *>(dst), std::make_index_sequence<L.count>{});
}

template <texel_layout L>
void unpack_texel_float(const void *src, float out[4]) {
    texel_detail::unpack<L>(static_cast<const uint8_t *>(src), out, 1.0f,
                            []<texel_field F>(uint32_t v) { return texel_detail::decode_float<L, F>(v); },
                            std::make_index_sequence<L.count>{});
}
template <texel_layout L>
void unpack_texel_ubyte(const void *src, uint8_t out[4]) {
    texel_detail::unpack<L>(static_cast<const uint8_t *>(src), out, uint8_t(255),
                            []<texel_field F>(uint32_t v) { return texel_detail::decode_ubyte<L, F>(v); },
                            std::make_index_sequence<L.count>{});
}
template <texel_layout L>
void unpack_texel_uint(const void *src, uint32_t out[4]) {
    // Alpha with no field reads as the integer 1 here, not as the largest value.
    texel_detail::unpack<L>(static_cast<const uint8_t *>(src), out, 1u,
                            []<texel_field F>(uint32_t v) { return texel_detail::decode_uint<L, F>(v); },
                            std::make_index_sequence<L.count>{});
}

// Layouts of the rows, by lower-case row name: layout_b5g6r5_unorm and so on.
#define VORN_COLOR_ROW(id, name, packed, type, bytes, count, ...) \
    inline constexpr texel_layout layout_##name{packed, type, bytes, count, __VA_ARGS__};
#include "vorn/main/format_layouts.inc"
#undef VORN_COLOR_ROW
