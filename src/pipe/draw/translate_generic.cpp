// The generic converter: per element a fetch through the input format's description and
// an emit function chosen by output format, or a plain byte copy when the two are equal.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <bit>
#include <limits>

#include "pipe/draw/translate.h"

namespace {

// Four 32-bit values between fetch and emit: floats, or integers for pure-integer data.
union values4 {
    // Filled by the float fetch and by float instance ids. The uint_ and sint_ emitters read u and
    // i instead, so fetch and emit have to agree on the member.
    float f[4];
    uint32_t u[4];
    int32_t i[4];
};

using emit_fn = void (*)(const values4 &v, uint8_t *dst);

// none is the value left by calloc; it stays on instance-id elements, which read no buffer.
enum class fetch_kind : uint8_t { none, rgba_float, rgba_uint, rgba_sint };

// One element resolved at creation, so that a run needs no format lookups. Pointer, stride and
// bound stay zero until generic_set_buffer fills them; the buffer memory is borrowed and must
// outlive the runs that read it.
struct generic_element {
    uint32_t kind;
    fetch_kind fetch;
    const util_format_desc *input;
    uint32_t input_buffer;
    uint32_t input_offset;
    uint32_t instance_divisor;
    emit_fn emit;
    uint32_t output_offset;
    // Already includes input_offset. While it is null the run leaves an attribute's output bytes
    // untouched.
    const uint8_t *input_ptr;
    uint32_t input_stride;
    uint32_t max_index;  // of this element's kind: vertex or instance
    // Bytes to copy unchanged, or -1 when the element goes through fetch and emit.
    int32_t copy_size;
};

// base has to stay first: the callbacks receive a translate pointer and cast it back to this type,
// and generic_release frees that same address.
struct generic_translate {
    translate base;
    generic_element element[TRANSLATE_MAX_ELEMENTS];
    uint32_t nr_elements;
    // Every element copies 16 bytes per vertex (float4 to float4, the pipeline's own
    // layouts): the run takes a loop without per-element decisions.
    bool all_copy16;
};

// ---- conversions without undefined behaviour ----

// Truncation toward zero; NaN gives 0 and values outside the 64-bit range saturate.
int64_t trunc_i64(float v) {
    // Only NaN compares unequal to itself. Casting it, or a value outside the 64-bit range, to an
    // integer would be undefined.
    if (!(v == v)) return 0;
    // The limit is 2^63, one above the largest int64_t, so equality already has to saturate.
    if (v >= 9.2233720368547758e18f) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

template <typename T>
void store(uint8_t *dst, T value) {
    // memcpy because dst need not be aligned for T.
    memcpy(dst, &value, sizeof(T));
}

// NaN fails both comparisons and comes back as NaN, which trunc_i64 then turns into 0.
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---- emit families ----

enum class family : uint8_t { f64, f32, f16, unorm, snorm, uscaled, sscaled, uint_, sint_ };

template <typename T>
T low_bits(int64_t v) {
    // Going through the unsigned type keeps the two's complement bits: in 8 bits -1 becomes 0xFF
    // and 300 becomes 300 - 256 = 44.
    return static_cast<T>(static_cast<uint64_t>(v));
}

// Writes N channels back to back, value c into channel c. Family and width are template arguments,
// so each instantiation holds a single conversion and the run pays for one indirect call per
// element.
template <family F, uint32_t Bits, uint32_t N>
void emit_array(const values4 &v, uint8_t *dst) {
    for (uint32_t c = 0; c < N; ++c) {
        if constexpr (F == family::f64) {
            store<double>(dst + 8 * c, static_cast<double>(v.f[c]));
        } else if constexpr (F == family::f32) {
            store<float>(dst + 4 * c, v.f[c]);
        } else if constexpr (F == family::f16) {
            store<uint16_t>(dst + 2 * c, translate_float_to_half16(v.f[c]));
        } else {
            int64_t x;
            if constexpr (F == family::unorm) {
                // Products are truncated, not rounded: 0.5 in 16 bits is 32767.5 and stores 32767.
                constexpr float scale = Bits == 32 ? 4294967295.0f : Bits == 16 ? 65535.0f : 255.0f;
                x = trunc_i64(v.f[c] * scale);
                // 4294967295 is 2^32 in single precision: keep 1.0 at the channel's top.
                if (Bits == 32 && x > 0xFFFFFFFFll) x = 0xFFFFFFFFll;
            } else if constexpr (F == family::snorm) {
                constexpr float scale = Bits == 32 ? 2147483647.0f : Bits == 16 ? 32767.0f : 127.0f;
                x = trunc_i64(v.f[c] * scale);
                // The 32-bit scale rounds to 2^31, so 1.0 would give 2147483648 and wrap to the
                // most negative value; this holds it at 2147483647.
                if (Bits == 32 && x > 0x7FFFFFFFll) x = 0x7FFFFFFFll;
                if (Bits == 32 && x < -0x80000000ll) x = -0x80000000ll;
            } else if constexpr (F == family::uscaled || F == family::sscaled) {
                x = trunc_i64(v.f[c]);
            } else if constexpr (F == family::uint_) {
                x = v.u[c];
            } else {
                x = v.i[c];
            }
            if constexpr (Bits == 32) store<uint32_t>(dst + 4 * c, low_bits<uint32_t>(x));
            else if constexpr (Bits == 16) store<uint16_t>(dst + 2 * c, low_bits<uint16_t>(x));
            else store<uint8_t>(dst + c, low_bits<uint8_t>(x));
        }
    }
}

// Maps a run-time channel count to one of four instantiations. Another count gives null, which
// emit_for_format passes on as an unsupported format.
template <family F, uint32_t Bits>
emit_fn pick_count(uint32_t n) {
    switch (n) {
    case 1: return emit_array<F, Bits, 1>;
    case 2: return emit_array<F, Bits, 2>;
    case 3: return emit_array<F, Bits, 3>;
    case 4: return emit_array<F, Bits, 4>;
    default: return nullptr;
    }
}

template <family F>
emit_fn pick_bits(uint32_t bits, uint32_t n) {
    switch (bits) {
    case 8: return pick_count<F, 8>(n);
    case 16: return pick_count<F, 16>(n);
    case 32: return pick_count<F, 32>(n);
    default: return nullptr;
    }
}

// Packed 8-bit colours: output byte k takes value order[k], times 255.
template <int B0, int B1, int B2, int B3>
void emit_ub4(const values4 &v, uint8_t *dst) {
    // With order 2, 1, 0, 3 the values (1, 0, 0, 1) become the bytes 0, 0, 255, 255.
    constexpr int order[4] = {B0, B1, B2, B3};
    for (int k = 0; k < 4; ++k) dst[k] = low_bits<uint8_t>(trunc_i64(v.f[order[k]] * 255.0f));
}

// 10/10/10/2 packings. Swap exchanges values 0 and 2 (the B-first formats).
enum class pack1010 : uint8_t { unorm, uscaled, sscaled, snorm };
// Clamps each value to the range of its field, truncates it and packs the word with the first
// field in the low bits. The values (1, 0, 0, 1) as unorm give 0xC00003FF, and 0xFFF00000 with
// Swap.
template <pack1010 P, bool Swap>
void emit_1010102(const values4 &v, uint8_t *dst) {
    float c[4] = {v.f[Swap ? 2 : 0], v.f[1], v.f[Swap ? 0 : 2], v.f[3]};
    int64_t x[4];
    for (int k = 0; k < 4; ++k) {
        const bool alpha = k == 3;
        switch (P) {
        case pack1010::unorm: x[k] = trunc_i64(clampf(c[k], 0.0f, 1.0f) * (alpha ? 3.0f : 1023.0f)); break;
        case pack1010::uscaled: x[k] = trunc_i64(clampf(c[k], 0.0f, alpha ? 3.0f : 1023.0f)); break;
        case pack1010::sscaled:
            x[k] = trunc_i64(alpha ? clampf(c[k], -2.0f, 1.0f) : clampf(c[k], -512.0f, 511.0f));
            break;
        case pack1010::snorm:
            // The signed 2-bit alpha has a scale of 1, so the clamp to -1..1 is all it needs
            // before truncation.
            x[k] = trunc_i64(alpha ? clampf(c[k], -1.0f, 1.0f) : clampf(c[k], -1.0f, 1.0f) * 511.0f);
            break;
        }
    }
    // The masks keep a negative value inside its field: -1 becomes 0x3FF in ten bits instead of
    // setting every bit above it.
    const uint64_t w = (static_cast<uint64_t>(x[0]) & 0x3FFu) | ((static_cast<uint64_t>(x[1]) & 0x3FFu) << 10) |
                       ((static_cast<uint64_t>(x[2]) & 0x3FFu) << 20) | ((static_cast<uint64_t>(x[3]) & 0x3u) << 30);
    store<uint32_t>(dst, static_cast<uint32_t>(w));
}

// An array format whose channels are all alike and in x, y, z, w order.
bool uniform_array(const util_format_desc *d) {
    if (d->layout != UTIL_FORMAT_LAYOUT_PLAIN || d->colorspace != UTIL_FORMAT_COLORSPACE_RGB) return false;
    if (d->nr_channels == 0 || d->nr_channels > 4) return false;
    for (uint32_t c = 0; c < d->nr_channels; ++c) {
        const util_format_channel_desc &a = d->channel[c], &b = d->channel[0];
        // Reordered channels are refused as well, since emit_array has no notion of a swizzle.
        if (a.type != b.type || a.normalized != b.normalized || a.pure_integer != b.pure_integer ||
            a.size != b.size || d->swizzle[c] != c)
            return false;
    }
    return true;
}

// The packed formats are matched by name first, because their unequal or reordered channels do not
// fit emit_array. For the rest, channel 0 selects the emitter, which is valid once uniform_array
// has shown that the other channels match it. Null means the format cannot be written.
emit_fn emit_for_format(pipe_format format) {
    switch (format) {
    case PIPE_FORMAT_B8G8R8A8_UNORM: return emit_ub4<2, 1, 0, 3>;
    case PIPE_FORMAT_A8R8G8B8_UNORM: return emit_ub4<3, 0, 1, 2>;
    case PIPE_FORMAT_R10G10B10A2_UNORM: return emit_1010102<pack1010::unorm, false>;
    case PIPE_FORMAT_B10G10R10A2_UNORM: return emit_1010102<pack1010::unorm, true>;
    case PIPE_FORMAT_R10G10B10A2_USCALED: return emit_1010102<pack1010::uscaled, false>;
    case PIPE_FORMAT_B10G10R10A2_USCALED: return emit_1010102<pack1010::uscaled, true>;
    case PIPE_FORMAT_R10G10B10A2_SSCALED: return emit_1010102<pack1010::sscaled, false>;
    case PIPE_FORMAT_B10G10R10A2_SSCALED: return emit_1010102<pack1010::sscaled, true>;
    case PIPE_FORMAT_R10G10B10A2_SNORM: return emit_1010102<pack1010::snorm, false>;
    case PIPE_FORMAT_B10G10R10A2_SNORM: return emit_1010102<pack1010::snorm, true>;
    default: break;
    }
    const util_format_desc *d = util_format_get_desc(format);
    if (!d || !uniform_array(d)) return nullptr;
    const util_format_channel_desc &ch = d->channel[0];
    const uint32_t n = d->nr_channels;
    switch (ch.type) {
    case UTIL_FORMAT_TYPE_FLOAT:
        // Each float width has a family of its own, so these go to pick_count directly and not
        // through pick_bits.
        if (ch.size == 64) return pick_count<family::f64, 64>(n);
        if (ch.size == 32) return pick_count<family::f32, 32>(n);
        if (ch.size == 16) return pick_count<family::f16, 16>(n);
        return nullptr;
    case UTIL_FORMAT_TYPE_UNSIGNED:
        if (ch.pure_integer) return pick_bits<family::uint_>(ch.size, n);
        return ch.normalized ? pick_bits<family::unorm>(ch.size, n) : pick_bits<family::uscaled>(ch.size, n);
    case UTIL_FORMAT_TYPE_SIGNED:
        if (ch.pure_integer) return pick_bits<family::sint_>(ch.size, n);
        return ch.normalized ? pick_bits<family::snorm>(ch.size, n) : pick_bits<family::sscaled>(ch.size, n);
    default:
        return nullptr;
    }
}

// ---- the object ----

void generic_release(translate *t) { free(t); }

// Several elements can read one buffer, so the whole list is walked. Each takes the bound that
// matches where its index comes from, and null data marks it as unset again.
void generic_set_buffer(translate *t, uint32_t buffer, const void *data, uint32_t stride, uint32_t max_index,
                        uint32_t max_instance_index) {
    auto *g = reinterpret_cast<generic_translate *>(t);
    for (uint32_t i = 0; i < g->nr_elements; ++i) {
        generic_element &e = g->element[i];
        if (e.input_buffer != buffer) continue;
        e.input_ptr = data ? static_cast<const uint8_t *>(data) + e.input_offset : nullptr;
        e.input_stride = stride;
        e.max_index = e.instance_divisor != 0 ? max_instance_index : max_index;
    }
}

// Calls the function that choose_fetch has already found to be non-null; the kind also decides
// which member of v holds the result.
inline void fetch_element(const generic_element &e, const uint8_t *src, values4 &v) {
    switch (e.fetch) {
    case fetch_kind::rgba_float: e.input->fetch_rgba_float(v.f, src, 0, 0); break;
    case fetch_kind::rgba_uint: e.input->fetch_rgba_uint(v.u, src, 0, 0); break;
    case fetch_kind::rgba_sint: e.input->fetch_rgba_sint(v.i, src, 0, 0); break;
    case fetch_kind::none: break;
    }
}

// The common block sizes as fixed-size copies, which the compiler turns into moves.
inline void copy_bytes(uint8_t *dst, const uint8_t *src, int32_t size) {
    switch (size) {
    case 16: memcpy(dst, src, 16); break;
    case 12: memcpy(dst, src, 12); break;
    case 8: memcpy(dst, src, 8); break;
    case 4: memcpy(dst, src, 4); break;
    default: memcpy(dst, src, static_cast<size_t>(size)); break;
    }
}

// The loop behind all four entry points: index_of turns position n of the run into a vertex index.
// Output advances by output_stride per vertex, and bytes between the elements are not written.
template <typename IndexOf>
void generic_run(generic_translate *g, uint32_t count, uint32_t start_instance, uint32_t instance_id, void *output,
                 IndexOf index_of) {
    uint8_t *out = static_cast<uint8_t *>(output);
    const uint32_t stride = g->base.desc.output_stride;
    if (g->all_copy16) {
        for (uint32_t n = 0; n < count; ++n, out += stride) {
            const uint32_t vertex = index_of(n);
            for (uint32_t i = 0; i < g->nr_elements; ++i) {
                const generic_element &e = g->element[i];
                // An index past the bound reads the last element: with max_index 5, index 9 reads
                // element 5.
                const uint32_t index = vertex > e.max_index ? e.max_index : vertex;
                // Index times stride can exceed 32 bits, so the product is taken in 64.
                if (e.input_ptr) memcpy(out + e.output_offset, e.input_ptr + uint64_t{index} * e.input_stride, 16);
            }
        }
        return;
    }
    values4 v{};
    for (uint32_t n = 0; n < count; ++n, out += stride) {
        const uint32_t vertex = index_of(n);
        for (uint32_t i = 0; i < g->nr_elements; ++i) {
            const generic_element &e = g->element[i];
            uint8_t *dst = out + e.output_offset;
            if (e.kind == TRANSLATE_ELEMENT_INSTANCE_ID) {
                if (e.copy_size >= 0) {
                    // The integer is stored as it is; a trip through float would round ids above
                    // 2^24.
                    store<uint32_t>(dst, instance_id);
                } else if (e.emit) {
                    v.f[0] = static_cast<float>(instance_id);
                    e.emit(v, dst);
                }
                continue;
            }
            // Indices of either kind are held inside the buffer at their own bound (a base
            // instance near the top of the range does not wrap).
            uint64_t index = vertex;
            // The same for each vertex of the run: start 10, id 7 and divisor 3 give 10 + 7 / 3 =
            // 12.
            if (e.instance_divisor != 0) index = uint64_t{start_instance} + instance_id / e.instance_divisor;
            if (index > e.max_index) index = e.max_index;
            if (!e.input_ptr) continue;
            const uint8_t *src = e.input_ptr + index * e.input_stride;
            if (e.copy_size >= 0) {
                copy_bytes(dst, src, e.copy_size);
            } else if (e.emit) {
                fetch_element(e, src, v);
                e.emit(v, dst);
            }
        }
    }
}

// The wrappers differ only in how they obtain index n. The narrower index types are zero-extended,
// so 0xFFFF is vertex 65535 and not a special value.
void generic_run_indexed32(translate *t, const uint32_t *idx, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    generic_run(reinterpret_cast<generic_translate *>(t), count, si, iid, out, [idx](uint32_t n) { return idx[n]; });
}
void generic_run_indexed16(translate *t, const uint16_t *idx, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    generic_run(reinterpret_cast<generic_translate *>(t), count, si, iid, out,
                [idx](uint32_t n) { return uint32_t{idx[n]}; });
}
void generic_run_indexed8(translate *t, const uint8_t *idx, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    generic_run(reinterpret_cast<generic_translate *>(t), count, si, iid, out,
                [idx](uint32_t n) { return uint32_t{idx[n]}; });
}
// start + n wraps at 32 bits, as the 32-bit counter of the generated routine does, and the bound
// is applied after the wrap.
void generic_run_linear(translate *t, uint32_t start, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    generic_run(reinterpret_cast<generic_translate *>(t), count, si, iid, out,
                [start](uint32_t n) { return start + n; });
}

// The fetch for an element, or false when the pair cannot be translated.
bool choose_fetch(const translate_element &te, generic_element &e) {
    const util_format_desc *in = util_format_get_desc(te.input_format);
    if (!in) return false;
    e.input = in;
    // Pure integers keep their type and may only get wider: on the channels both formats have,
    // 16-bit to 32-bit unsigned passes, while 32-bit to 16-bit or unsigned to float is refused.
    if (in->channel[0].pure_integer) {
        const util_format_desc *out = util_format_get_desc(te.output_format);
        if (!out) return false;
        const uint32_t n = in->nr_channels < out->nr_channels ? in->nr_channels : out->nr_channels;
        for (uint32_t j = 0; j < n; ++j) {
            if (out->channel[j].type != in->channel[j].type || out->channel[j].size < in->channel[j].size)
                return false;
        }
        e.fetch = in->channel[0].type == UTIL_FORMAT_TYPE_SIGNED ? fetch_kind::rgba_sint : fetch_kind::rgba_uint;
        // A format may lack this fetch function; refusing it here keeps fetch_element from calling
        // null.
        return (e.fetch == fetch_kind::rgba_sint ? in->fetch_rgba_sint != nullptr : in->fetch_rgba_uint != nullptr);
    }
    e.fetch = fetch_kind::rgba_float;
    return in->fetch_rgba_float != nullptr;
}

}  // namespace

// Rebiases the exponent from 127 to 15 and drops 13 mantissa bits. For 1.0, 0x3F800000, the
// exponent becomes 127 - 112 = 15, the product is 0x07800000 and the final shift gives 0x3C00.
uint16_t translate_float_to_half16(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t mag = bits & 0x7FFFFFFFu;
    // Infinity becomes 0x7C00 and each NaN the single pattern 0x7E00, both with the input's sign.
    if (mag >= 0x7F800000u) return static_cast<uint16_t>(sign | (mag == 0x7F800000u ? 0x7C00u : 0x7E00u));
    // With the low 12 bits cleared, bit 12 alone decides the rounding of a normal result.
    mag &= ~0xFFFu;
    // The magnitude times 2^-112, worked on the bits so that the flush-to-zero mode of the
    // draw cannot turn small results into zero: exponent minus 112, or a rounded right
    // shift into the denormal range.
    uint32_t product;
    const int32_t exponent = static_cast<int32_t>(mag >> 23) - 112;
    if (mag == 0) {
        product = 0;
    } else if (exponent >= 1) {
        product = (static_cast<uint32_t>(exponent) << 23) | (mag & 0x7FFFFFu);
    } else {
        const uint32_t mant = (mag >> 23) != 0 ? (0x800000u | (mag & 0x7FFFFFu)) : (mag & 0x7FFFFFu);
        // 2^-24 has the exponent 103 - 112 = -9, so its mantissa 0x800000 is shifted right by 10
        // to 0x2000 and ends as 1, the smallest half denormal.
        const uint32_t shift = static_cast<uint32_t>(1 - exponent) - ((mag >> 23) != 0 ? 0u : 1u);
        // Shifting a 32-bit value by 32 or more is undefined, and a mantissa of 24 bits would be
        // gone by then anyway.
        if (shift >= 32) {
            product = 0;
        } else {
            const uint32_t q = mant >> shift;
            const uint32_t rest = mant & ((1u << shift) - 1u);
            const uint32_t half = shift > 0 ? 1u << (shift - 1) : 0u;
            // Rounds to nearest with ties to even, as a floating-point multiplication does by
            // default.
            product = q + ((shift > 0 && (rest > half || (rest == half && (q & 1u)))) ? 1u : 0u);
        }
    }
    // Half of the 13 bits about to be dropped, so that the shift rounds to nearest; a carry out of
    // the mantissa raises the exponent by one, as it should.
    product += 0x1000u;
    if (product > 0x0F800000u) product = 0x0F7FFFFFu;
    return static_cast<uint16_t>(sign | (product >> 13));
}

bool translate_generic_is_output_format_supported(pipe_format format) { return emit_for_format(format) != nullptr; }

// Resolves each element once for all later runs. An input that cannot be fetched frees the object
// and fails the creation, while an output format without an emitter leaves emit null and the run
// skips that element. The zeroed allocation is what makes every input start as unset.
translate *translate_generic_create(const translate_desc *desc) {
    if (desc->nr_elements > TRANSLATE_MAX_ELEMENTS) return nullptr;
    auto *g = static_cast<generic_translate *>(calloc(1, sizeof(generic_translate)));
    if (!g) return nullptr;
    memcpy(&g->base.desc, desc, sizeof(translate_desc));
    g->base.release = generic_release;
    g->base.set_buffer = generic_set_buffer;
    g->base.run_indexed32 = generic_run_indexed32;
    g->base.run_indexed16 = generic_run_indexed16;
    g->base.run_indexed8 = generic_run_indexed8;
    g->base.run_linear = generic_run_linear;
    for (uint32_t i = 0; i < desc->nr_elements; ++i) {
        const translate_element &te = desc->element[i];
        generic_element &e = g->element[i];
        e.kind = te.kind;
        e.input_buffer = te.input_buffer;
        e.input_offset = te.input_offset;
        e.instance_divisor = te.instance_divisor;
        e.output_offset = te.output_offset;
        e.copy_size = -1;
        if (te.kind == TRANSLATE_ELEMENT_INSTANCE_ID) {
            if (te.output_format == PIPE_FORMAT_R32_USCALED || te.output_format == PIPE_FORMAT_R32_SSCALED)
                e.copy_size = 4;
        } else {
            if (!choose_fetch(te, e)) {
                free(g);
                return nullptr;
            }
            const util_format_desc *in = e.input;
            // Equal formats need no conversion, but a copy works per element only if a block is
            // one pixel and a whole number of bytes.
            if (te.input_format == te.output_format && in->block_width == 1 && in->block_height == 1 &&
                in->block_bits % 8 == 0)
                e.copy_size = static_cast<int32_t>(in->block_bits / 8);
        }
        if (e.copy_size < 0) e.emit = emit_for_format(te.output_format);
    }
    g->nr_elements = desc->nr_elements;
    g->all_copy16 = true;
    for (uint32_t i = 0; i < desc->nr_elements; ++i) {
        const generic_element &e = g->element[i];
        // The fast loop looks at neither kind nor divisor and copies a fixed 16 bytes, so one
        // element that differs sends the whole converter to the general loop.
        if (e.kind != TRANSLATE_ELEMENT_ATTRIBUTE || e.instance_divisor != 0 || e.copy_size != 16) g->all_copy16 = false;
    }
    return &g->base;
}
