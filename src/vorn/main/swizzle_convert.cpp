// The eight swizzle-and-convert routines come from one template: for each destination type a
// table of loops, one per (source type, mode, destination channels, source channels), so no
// test is made per pixel; the conversion of each cell is chosen at compile time.
#include "vorn/main/swizzle_convert.h"

#include <string.h>

#include <array>
#include <utility>

#include "vorn/main/chan_convert.h"

namespace {

// Converts runs of pixels between channel element types while rearranging their channels. A call
// first tries a plain byte copy; failing that, it picks a routine by destination type, which
// switches on the source type, and run then picks a loop from a 16-entry table by the two channel
// counts. elem ties a type code to its storage, kind and width, and convert uses these to choose
// the channel conversion at compile time. In the table path, unknown types and channel counts
// outside 1 to 4 write nothing.
enum class kind { unsigned_int, signed_int, half, floating };

// Left undefined, so that a code without a specialization fails to compile instead of getting some
// default.
template <int T> struct elem;
template <> struct elem<VORN_ARRAY_UBYTE> { using type = uint8_t; static constexpr kind k = kind::unsigned_int; static constexpr unsigned bits = 8; };
template <> struct elem<VORN_ARRAY_USHORT> { using type = uint16_t; static constexpr kind k = kind::unsigned_int; static constexpr unsigned bits = 16; };
template <> struct elem<VORN_ARRAY_UINT> { using type = uint32_t; static constexpr kind k = kind::unsigned_int; static constexpr unsigned bits = 32; };
template <> struct elem<VORN_ARRAY_BYTE> { using type = int8_t; static constexpr kind k = kind::signed_int; static constexpr unsigned bits = 8; };
template <> struct elem<VORN_ARRAY_SHORT> { using type = int16_t; static constexpr kind k = kind::signed_int; static constexpr unsigned bits = 16; };
template <> struct elem<VORN_ARRAY_INT> { using type = int32_t; static constexpr kind k = kind::signed_int; static constexpr unsigned bits = 32; };
// Shares uint16_t with USHORT, so the storage type cannot tell the two apart. Only k does, which
// is why convert branches on k and not on type.
template <> struct elem<VORN_ARRAY_HALF> { using type = uint16_t; static constexpr kind k = kind::half; static constexpr unsigned bits = 16; };
template <> struct elem<VORN_ARRAY_FLOAT> { using type = float; static constexpr kind k = kind::floating; static constexpr unsigned bits = 32; };

// Zero and one of a destination type under a mode.
template <int D> constexpr typename elem<D>::type one_of(bool normalized) {
    using T = typename elem<D>::type;
    // 0x3C00 is 1.0 as a half float: sign 0, biased exponent 15, mantissa 0. Both float kinds
    // ignore the mode. For integers a normalized one is the type's largest value, 255 for UBYTE
    // and 127 for BYTE, and otherwise plain 1.
    if constexpr (elem<D>::k == kind::half) return T(0x3C00);
    else if constexpr (elem<D>::k == kind::floating) return 1.0f;
    else if constexpr (elem<D>::k == kind::unsigned_int) return normalized ? T(chan_maxu(elem<D>::bits)) : T(1);
    else return normalized ? T(chan_maxs(elem<D>::bits)) : T(1);
}

// One cell of the conversion table: source value x of type S to destination type D.
template <int D, int S, bool N> inline typename elem<D>::type convert(typename elem<S>::type x) {
    using DT = typename elem<D>::type;
    constexpr kind dk = elem<D>::k, sk = elem<S>::k;
    constexpr unsigned n = elem<D>::bits, m = elem<S>::bits;
    // This test has to come first: the floating and half branches have no case for their own kind,
    // so a half to half conversion would end up in an integer helper.
    if constexpr (D == S) {
        return x;
    } else if constexpr (dk == kind::floating) {
        // A half already holds a real value, so the mode does not matter. For integers it decides:
        // UBYTE 255 becomes 1.0 when normalized and 255.0 when not.
        if constexpr (sk == kind::half) return util_float_from_half(x);
        else if constexpr (!N) return static_cast<float>(x);
        else if constexpr (sk == kind::unsigned_int) return chan_unorm_to_float(x, m);
        else return chan_snorm_to_float(x, m);
    } else if constexpr (dk == kind::half) {
        if constexpr (sk == kind::floating) return util_half_from_float(x);
        else if constexpr (!N) return util_half_from_float(static_cast<float>(x));
        else if constexpr (sk == kind::unsigned_int) return chan_unorm_to_half(x, m);
        else return chan_snorm_to_half(x, m);
    } else if constexpr (dk == kind::unsigned_int) {
        // In the integer pairs the normalized helpers get both widths, since the scale depends on
        // the maximum of m bits and of n bits. The others keep the number itself and need only the
        // n bits it has to fit. Float and half sources have no integer maximum, so they pass n
        // alone.
        if constexpr (sk == kind::floating) return DT(N ? chan_float_to_unorm(x, n) : chan_float_to_unsigned(x, n));
        else if constexpr (sk == kind::half) return DT(N ? chan_half_to_unorm(x, n) : chan_half_to_unsigned(x, n));
        else if constexpr (sk == kind::unsigned_int) return DT(N ? chan_unorm_to_unorm(x, m, n) : chan_unsigned_to_unsigned(x, n));
        else return DT(N ? chan_snorm_to_unorm(x, m, n) : chan_signed_to_unsigned(x, n));
    } else {
        // The same choices as in the unsigned branch, with signed targets. The cast brings the
        // helper's result to the storage type.
        if constexpr (sk == kind::floating) return DT(N ? chan_float_to_snorm(x, n) : chan_float_to_signed(x, n));
        else if constexpr (sk == kind::half) return DT(N ? chan_half_to_snorm(x, n) : chan_half_to_signed(x, n));
        else if constexpr (sk == kind::unsigned_int) return DT(N ? chan_unorm_to_snorm(x, m, n) : chan_unsigned_to_signed(x, n));
        else return DT(N ? chan_snorm_to_snorm(x, m, n) : chan_signed_to_signed(x, n));
    }
}

// memcpy lets a channel lie at any byte address and avoids reading the bytes through a pointer of
// another type; store does the same for writes.
template <typename T> inline T load(const uint8_t *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> inline void store(uint8_t *p, T v) { memcpy(p, &v, sizeof v); }

using loop_fn = void (*)(void *, const void *, const uint8_t *, bool, int32_t);

// The per-pixel temporary holds the converted source channels in 0-3, zero in 4, one in 5 and
// zero again in 6 and 7, so a selector of "none" writes a defined zero.
template <int D, int S, bool N, int DC, int SC>
void loop(void *dst, const void *src, const uint8_t *swizzle, bool normalized, int32_t count) {
    using DT = typename elem<D>::type;
    using ST = typename elem<S>::type;
    // Entries past the source's channel count keep this zero for the whole run, so selecting
    // channel 3 of a three-channel source writes 0.
    DT tmp[8] = {};
    // Set once, because the pixel loop overwrites only entries 0 to 3. The flag agrees with N, as
    // run picks the table by the same flag it passes on.
    tmp[5] = one_of<D>(normalized);
    // The mask keeps selectors inside the eight entries. For normalized UBYTE to UBYTE, three
    // channels to four with swizzle 2, 1, 0, 5, the pixel 10, 20, 30 fills entries 0 to 2 and 30,
    // 20, 10, 255 is written.
    const unsigned s0 = swizzle[0] & 7, s1 = swizzle[1] & 7, s2 = swizzle[2] & 7, s3 = swizzle[3] & 7;
    const uint8_t *in = static_cast<const uint8_t *>(src);
    uint8_t *out = static_cast<uint8_t *>(dst);
    for (int32_t i = 0; i < count; ++i) {
        // All channels of a pixel are read before one is written. Converting in place depends on
        // this when the swizzle reorders channels, as an early store would replace a channel still
        // to be read.
        for (int c = 0; c < SC; ++c) tmp[c] = convert<D, S, N>(load<ST>(in + c * sizeof(ST)));
        store<DT>(out, tmp[s0]);
        if constexpr (DC > 1) store<DT>(out + sizeof(DT), tmp[s1]);
        if constexpr (DC > 2) store<DT>(out + 2 * sizeof(DT), tmp[s2]);
        if constexpr (DC > 3) store<DT>(out + 3 * sizeof(DT), tmp[s3]);
        in += SC * sizeof(ST);
        out += DC * sizeof(DT);
    }
}

template <int D, int S, bool N, size_t... I>
constexpr std::array<loop_fn, 16> make_loops(std::index_sequence<I...>) {
    // The table order has to match the index computed in run. Entry 14 has 14 / 4 + 1 = 4
    // destination and 14 % 4 + 1 = 3 source channels, and run finds it as (4 - 1) * 4 + (3 - 1) =
    // 14.
    return {{&loop<D, S, N, int(I / 4) + 1, int(I % 4) + 1>...}};
}
// Eight destination types, eight source types, two modes and sixteen channel pairs make 2048
// loops, so a further element type adds noticeably to code size.
template <int D, int S, bool N> constexpr std::array<loop_fn, 16> loops = make_loops<D, S, N>(std::make_index_sequence<16>{});

template <int D, int S>
void run(void *dst, int32_t dc, const void *src, int32_t sc, const uint8_t *swizzle, bool normalized, int32_t count) {
    // Has to precede the lookup: five destination channels would give an index of 16 or more, past
    // the table's end.
    if (dc < 1 || dc > 4 || sc < 1 || sc > 4 || count <= 0) return;
    const auto &table = normalized ? loops<D, S, true> : loops<D, S, false>;
    table[(dc - 1) * 4 + (sc - 1)](dst, src, swizzle, normalized, count);
}

// Turns the run-time source code into a template argument, which must be a constant, hence one
// case per type. A negative code becomes a large unsigned number and reaches the default.
template <int D> void swizzle_convert_to(VORN_SWIZZLE_CONVERT_ARGS) {
    switch (static_cast<uint32_t>(src_type)) {
    case VORN_ARRAY_UBYTE: return run<D, VORN_ARRAY_UBYTE>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_USHORT: return run<D, VORN_ARRAY_USHORT>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_UINT: return run<D, VORN_ARRAY_UINT>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_BYTE: return run<D, VORN_ARRAY_BYTE>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_SHORT: return run<D, VORN_ARRAY_SHORT>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_INT: return run<D, VORN_ARRAY_INT>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_HALF: return run<D, VORN_ARRAY_HALF>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_FLOAT: return run<D, VORN_ARRAY_FLOAT>(dst, dst_channels, src, src_channels, swizzle, normalized, count);
    default: return;  // not an element type: nothing is written
    }
}

}  // namespace

// These routines do not try the plain copy, so a direct call with equal types still runs the pixel
// loop, where a selector of 6 writes zero.
void swizzle_convert_to_ubyte(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_UBYTE>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }
void swizzle_convert_to_byte(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_BYTE>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }
void swizzle_convert_to_ushort(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_USHORT>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }
void swizzle_convert_to_short(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_SHORT>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }
void swizzle_convert_to_uint(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_UINT>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }
void swizzle_convert_to_int(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_INT>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }
void swizzle_convert_to_half(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_HALF>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }
void swizzle_convert_to_float(VORN_SWIZZLE_CONVERT_ARGS) { swizzle_convert_to<VORN_ARRAY_FLOAT>(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count); }

// The mode is left unnamed because it has no effect here: between equal types convert returns the
// value unchanged in both modes.
bool _vorn_swizzle_copy_is_plain(void *dst, int32_t dst_type, int32_t dst_channels, const void *src, int32_t src_type,
                                 int32_t src_channels, const uint8_t swizzle[4], bool, int32_t count) {
    if (dst_type != src_type || dst_channels != src_channels || dst_channels < 1 || dst_channels > 4) return false;
    // Only the selectors in use are tested. A 6 passes at any position, and its channel then
    // receives the source's bytes, not the zero that the loops write.
    for (int32_t k = 0; k < dst_channels; ++k)
        if (swizzle[k] != k && swizzle[k] != 6) return false;
    // The low two bits of a type code are the log2 of the element size: HALF is 13, 13 & 3 is 1,
    // so 2 bytes. Three FLOAT pixels of four channels take 4 * 4 * 3 = 48 bytes. memmove allows
    // the ranges to overlap. A count of 0 or less copies nothing but still answers true.
    if (count > 0)
        memmove(dst, src, size_t(1u << (static_cast<uint32_t>(dst_type) & 3)) * size_t(dst_channels) * size_t(count));
    return true;
}

// The plain test also does the copy, so a true answer means the work is finished and the switch
// must not run.
void _vorn_convert_and_swizzle_channels(void *dst, int32_t dst_type, int32_t dst_channels, const void *src,
                                        int32_t src_type, int32_t src_channels, const uint8_t swizzle[4],
                                        bool normalized, int32_t count) {
    if (_vorn_swizzle_copy_is_plain(dst, dst_type, dst_channels, src, src_type, src_channels, swizzle, normalized, count))
        return;
    // A destination code outside the eight types falls to the default and leaves dst untouched.
    switch (dst_type) {
    case VORN_ARRAY_UBYTE: return swizzle_convert_to_ubyte(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_USHORT: return swizzle_convert_to_ushort(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_UINT: return swizzle_convert_to_uint(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_BYTE: return swizzle_convert_to_byte(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_SHORT: return swizzle_convert_to_short(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_INT: return swizzle_convert_to_int(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_HALF: return swizzle_convert_to_half(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    case VORN_ARRAY_FLOAT: return swizzle_convert_to_float(dst, dst_channels, src, src_type, src_channels, swizzle, normalized, count);
    default: return;
    }
}
