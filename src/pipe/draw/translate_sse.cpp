// The generated-code converter: each description compiled into four x86-64 SSE routines
// (linear, 32-, 16- and 8-bit indices) that run the whole vertex loop without calls.
//
// Creation refuses any element whose conversion it cannot reproduce bit for bit, and
// translate_create then takes the generic converter; the routines therefore write exactly
// what the generic converter writes for the same inputs.
#include <stddef.h>
#include <string.h>

#include <bit>
#include <new>

#include "pipe/draw/rtasm_x86.h"
#include "pipe/draw/translate.h"
#include "pipe/util/u_cpu_detect.h"

namespace {

// Marks elements that take the instance id. Real variant numbers stay below
// TRANSLATE_MAX_ELEMENTS, so the two cannot be confused.
constexpr uint32_t INSTANCE_ID_VARIANT = 1001;
// Displacements of the generated memory operands are 24-bit signed.
constexpr uint32_t MAX_DISP = (1u << 23) - 64;

// Read by the generated code while it runs, at offsets fixed when the routine was built; a new
// buffer therefore needs no new code.
struct sse_buffer {
    const uint8_t *base;
    uint64_t stride;  // 64 bits so that the routine multiplies it with a 64-bit index
    uint32_t max_index;  // of per-vertex indices
    uint32_t max_instance_index;  // of per-instance indices
};

// A distinct pair of buffer and divisor. Elements sharing one have the same base address and
// differ only in the input offset added as a displacement.
struct sse_buffer_variant {
    uint32_t buffer_index;
    uint32_t instance_divisor;
    // Written before the loop for instanced variants. Per-vertex variants compute their address in
    // rcx and do not use it.
    const uint8_t *pointer;  // the variant's current vertex during a run
};

enum sse_constant : int8_t {
    CONST_IDENTITY,  // 0, 0, 0, 1
    CONST_INV_127,
    CONST_INV_255,
    CONST_INV_32767,
    CONST_INV_65535,
    CONST_INV_2147483647,
    CONST_255,
    CONST_MINUS_ONE,
    NR_CONSTANTS
};

// In the order of the enum, and given as bits so that the exact single-precision value is fixed.
// translate_sse_create repeats each one over four lanes and then sets lane 3 of CONST_IDENTITY to
// 1.0.
constexpr uint32_t k_constant_bits[NR_CONSTANTS] = {0, 0x3c010204u, 0x3b808081u, 0x38000100u,
                                                    0x37800080u, 0x30000000u, 0x437f0000u, 0xbf800000u};

// The linear form takes a 32-bit start where the indexed form takes a pointer. The order of the
// arguments must match the moves in the prologue of build_routine.
typedef void(X86_ROUTINE_ABI *linear_fn)(translate *t, uint32_t start, uint32_t count, uint32_t start_instance,
                                         uint32_t instance_id, void *output);
typedef void(X86_ROUTINE_ABI *indexed_fn)(translate *t, const void *indices, uint32_t count,
                                          uint32_t start_instance, uint32_t instance_id, void *output);

// The generated code reaches this object through rdi with offsetof displacements, so base must
// stay first for the pointer passed in to be the object's address. An instanced run also writes
// instance_id, start_instance and the variant pointers here, so two such runs of one converter
// must not overlap in time.
struct translate_sse {
    translate base;
    // movaps and orps fault on a memory operand that is not 16-byte aligned.
    alignas(16) float constants[NR_CONSTANTS][4];
    x86_code_buffer code[4];  // linear, 32-, 16- and 8-bit indices
    x86_code_buffer *current_code;
    // This and constant_to_reg are inverse maps with -1 for none. They track the registers of the
    // routine being built and mean nothing once it is finished.
    int8_t reg_to_constant[16];
    int8_t constant_to_reg[NR_CONSTANTS];
    sse_buffer buffer[TRANSLATE_MAX_ELEMENTS];
    uint32_t nr_buffers;
    sse_buffer_variant variant[TRANSLATE_MAX_ELEMENTS];
    uint32_t nr_variants;
    uint32_t element_variant[TRANSLATE_MAX_ELEMENTS];
    // When false, the routine does not store the two instance arguments, as nothing would read
    // them.
    bool use_instancing;
    uint32_t instance_id;
    uint32_t start_instance;
    // Buffers the elements read and those set so far: until every one is set, runs go
    // through the generic converter, which skips elements without a buffer.
    uint64_t used_buffers;
    // Bit b stands for buffer b; 33 possible buffers are why the masks have 64 bits.
    uint64_t set_buffers;
    // Owned by this object and given the same buffers, so that it can take over any run.
    translate *generic;
    linear_fn linear;
    indexed_fn indexed[3];  // 32-, 16-, 8-bit
};

// ---- register roles ----
const x86_reg tmp_A = x86_make_reg(file_REG32, reg_AX);
// Second scratch register, and also the high half of the dividend for div.
const x86_reg tmp_D = x86_make_reg(file_REG32, reg_DX);
// The source address, reused by consecutive elements of one variant. The conversions must
// therefore leave rcx alone and keep to rax, rdx, xmm0, xmm1 and the constant registers.
const x86_reg src_C = x86_make_reg(file_REG32, reg_CX);
const x86_reg idx_reg = x86_make_reg(file_REG32, reg_SI);
const x86_reg obj_reg = x86_make_reg(file_REG32, reg_DI);
const x86_reg out_reg = x86_make_reg(file_REG32, reg_BX);
const x86_reg count_reg = x86_make_reg(file_REG32, reg_BP);
const x86_reg stack_reg = x86_make_reg(file_REG32, reg_SP);

x86_reg xmm(uint32_t n) { return x86_make_reg(file_XMM, static_cast<x86_reg_name>(n)); }
x86_reg field(size_t offset) { return x86_make_disp(obj_reg, static_cast<int32_t>(offset)); }
x86_reg buffer_field(uint32_t b, size_t member) {
    return field(offsetof(translate_sse, buffer) + b * sizeof(sse_buffer) + member);
}
x86_reg variant_pointer(uint32_t v) {
    return field(offsetof(translate_sse, variant) + v * sizeof(sse_buffer_variant) +
                 offsetof(sse_buffer_variant, pointer));
}

// The register holding a constant, loading it into the first free one of xmm2-xmm7 (or
// xmm7, evicting its constant) at first use in the routine.
x86_reg get_constant(translate_sse *t, sse_constant c) {
    // The loop body has no branches, so a load emitted at first use runs again in every iteration,
    // and the register can be trusted by the elements emitted after it.
    if (t->constant_to_reg[c] >= 0) return xmm(static_cast<uint32_t>(t->constant_to_reg[c]));
    int reg = 7;
    for (int r = 2; r <= 7; ++r) {
        if (t->reg_to_constant[r] < 0) {
            reg = r;
            break;
        }
    }
    // The evicted constant has to forget its register, or a later request for it would be handed a
    // register with another value.
    if (t->reg_to_constant[reg] >= 0) t->constant_to_reg[t->reg_to_constant[reg]] = -1;
    t->reg_to_constant[reg] = c;
    t->constant_to_reg[c] = static_cast<int8_t>(reg);
    sse_movaps(t->current_code, xmm(static_cast<uint32_t>(reg)),
               field(offsetof(translate_sse, constants) + 16 * static_cast<size_t>(c)));
    return xmm(static_cast<uint32_t>(reg));
}

// Copies n bytes of an element unchanged; false for sizes without a copy sequence.
bool emit_copy(translate_sse *t, x86_reg dst, x86_reg src, uint32_t n) {
    x86_code_buffer *p = t->current_code;
    const x86_reg al = tmp_A, dl = tmp_D;
    // Exactly n bytes are read and written. Twelve go as 8 + 4, because a 16-byte move would touch
    // 4 bytes beyond the element on both sides.
    switch (n) {
    case 1: x86_mov8(p, al, src); x86_mov8(p, dst, al); return true;
    case 2: x86_mov16(p, tmp_A, src); x86_mov16(p, dst, tmp_A); return true;
    case 3:
        x86_mov16(p, tmp_A, src);
        x86_mov8(p, dl, x86_make_disp(src, 2));
        x86_mov16(p, dst, tmp_A);
        x86_mov8(p, x86_make_disp(dst, 2), dl);
        return true;
    case 4: x86_mov(p, tmp_A, src); x86_mov(p, dst, tmp_A); return true;
    case 6:
        x86_mov(p, tmp_A, src);
        x86_mov16(p, tmp_D, x86_make_disp(src, 4));
        x86_mov(p, dst, tmp_A);
        x86_mov16(p, x86_make_disp(dst, 4), tmp_D);
        return true;
    case 8: x64_mov64(p, tmp_A, src); x64_mov64(p, dst, tmp_A); return true;
    case 12:
        x64_mov64(p, tmp_A, src);
        x86_mov(p, tmp_D, x86_make_disp(src, 8));
        x64_mov64(p, dst, tmp_A);
        x86_mov(p, x86_make_disp(dst, 8), tmp_D);
        return true;
    case 16: sse2_movdqu(p, xmm(0), src); sse2_movdqu(p, dst, xmm(0)); return true;
    case 24:
        sse2_movdqu(p, xmm(0), src);
        x64_mov64(p, tmp_A, x86_make_disp(src, 16));
        sse2_movdqu(p, dst, xmm(0));
        x64_mov64(p, x86_make_disp(dst, 16), tmp_A);
        return true;
    case 32:
        sse2_movdqu(p, xmm(0), src);
        sse2_movdqu(p, xmm(1), x86_make_disp(src, 16));
        sse2_movdqu(p, dst, xmm(0));
        sse2_movdqu(p, x86_make_disp(dst, 16), xmm(1));
        return true;
    default: return false;
    }
}

// Loads n bytes (1, 2, 3, 4, 6, 8, 12 or 16) into the low lanes of xmm0, the rest zero.
bool load_bytes(translate_sse *t, x86_reg src, uint32_t n) {
    x86_code_buffer *p = t->current_code;
    switch (n) {
    case 1: x86_movzx8(p, tmp_A, src); sse2_movd(p, xmm(0), tmp_A); return true;
    case 2: x86_movzx16(p, tmp_A, src); sse2_movd(p, xmm(0), tmp_A); return true;
    case 3:
        // The third byte goes first, since a 16-bit move into ax keeps the upper half of eax.
        // Bytes 11 22 33 (hex) give 0x00330000 after the shift and 0x00332211 after the move.
        x86_movzx8(p, tmp_A, x86_make_disp(src, 2));
        x86_shl_imm(p, tmp_A, 16);
        x86_mov16(p, tmp_A, src);
        sse2_movd(p, xmm(0), tmp_A);
        return true;
    case 4: sse2_movd(p, xmm(0), src); return true;
    case 6:
        sse2_movd(p, xmm(0), src);
        x86_movzx16(p, tmp_A, x86_make_disp(src, 4));
        sse2_movd(p, xmm(1), tmp_A);
        // movd cleared the upper lanes of both registers, so interleaving yields the first dword,
        // the last two bytes as a dword, and two zeros.
        sse2_punpckldq(p, xmm(0), xmm(1));
        return true;
    case 8: sse2_movq(p, xmm(0), src); return true;
    case 12:
        sse2_movq(p, xmm(0), src);
        sse2_movd(p, xmm(1), x86_make_disp(src, 8));
        // Joins the low halves: dwords 0 and 1 from xmm0, then dword 2 and a zero from xmm1.
        sse2_punpcklqdq(p, xmm(0), xmm(1));
        return true;
    case 16: sse_movups(p, xmm(0), src); return true;
    default: return false;
    }
}

// The conversions take type and size from channel 0 alone, which is valid only when this holds.
// Unlike uniform_array it accepts any swizzle, because the entry table deals with the order.
bool channels_uniform(const util_format_desc *d) {
    for (uint32_t c = 1; c < d->nr_channels; ++c) {
        const util_format_channel_desc &a = d->channel[0], &b = d->channel[c];
        if (a.type != b.type || a.size != b.size || a.normalized != b.normalized || a.pure_integer != b.pure_integer)
            return false;
    }
    return true;
}

bool is_float32_output(pipe_format f) {
    return f == PIPE_FORMAT_R32_FLOAT || f == PIPE_FORMAT_R32G32_FLOAT || f == PIPE_FORMAT_R32G32B32_FLOAT ||
           f == PIPE_FORMAT_R32G32B32A32_FLOAT;
}

// Float output: load, widen to 32-bit lanes, convert, swizzle, store.
bool emit_to_float(translate_sse *t, const util_format_desc *in, const util_format_desc *out, const uint8_t entry[4],
                   x86_reg dst, x86_reg src) {
    x86_code_buffer *p = t->current_code;
    const util_format_channel_desc ch = in->channel[0];
    const uint32_t n_out = out->nr_channels;
    uint8_t e[4];
    bool any_lane = false;
    for (uint32_t c = 0; c < 4; ++c) {
        e[c] = entry[c];
        // A zero beyond the input's channels comes from the load itself.
        if (e[c] == UTIL_FORMAT_SWIZZLE_0 && c >= in->nr_channels) e[c] = static_cast<uint8_t>(c);
        if (c < n_out && e[c] < 4) any_lane = true;
    }
    if (ch.pure_integer) return false;
    // When every stored channel is a constant, the source is not read at all.
    if (any_lane) {
        const bool unsigned_ = ch.type == UTIL_FORMAT_TYPE_UNSIGNED, signed_ = ch.type == UTIL_FORMAT_TYPE_SIGNED;
        if (unsigned_ && (ch.size == 8 || ch.size == 16)) {
            if (!load_bytes(t, src, in->nr_channels * ch.size / 8)) return false;
            // Interleaving with zero widens without a sign: byte 0xC8 becomes 0x00C8 and then
            // 0x000000C8, which is 200.
            sse2_pxor(p, xmm(1), xmm(1));
            if (ch.size == 8) sse2_punpcklbw(p, xmm(0), xmm(1));
            sse2_punpcklwd(p, xmm(0), xmm(1));
            sse_cvtdq2ps(p, xmm(0), xmm(0));
            // get_constant runs while the arguments are evaluated, so its load is emitted ahead of
            // the multiplication that uses it.
            if (ch.normalized) sse_mulps(p, xmm(0), get_constant(t, ch.size == 8 ? CONST_INV_255 : CONST_INV_65535));
        } else if (signed_ && (ch.size == 8 || ch.size == 16 || (ch.size == 32 && !ch.normalized))) {
            if (!load_bytes(t, src, in->nr_channels * ch.size / 8)) return false;
            // Interleaving a value with itself fills the lane, and the arithmetic shift brings it
            // down with its sign: 0x80 becomes 0x80808080 and then 0xFFFFFF80, which is -128.
            if (ch.size == 8) sse2_punpcklbw(p, xmm(0), xmm(0));
            if (ch.size <= 16) {
                sse2_punpcklwd(p, xmm(0), xmm(0));
                sse2_psrad_imm(p, xmm(0), ch.size == 8 ? 24 : 16);
            }
            sse_cvtdq2ps(p, xmm(0), xmm(0));
            if (ch.normalized) {
                // The most negative value converts to -1, not one step below it.
                sse_mulps(p, xmm(0), get_constant(t, ch.size == 8 ? CONST_INV_127 : CONST_INV_32767));
                sse_maxps(p, xmm(0), get_constant(t, CONST_MINUS_ONE));
            }
        } else if (ch.type == UTIL_FORMAT_TYPE_FLOAT && ch.size == 32) {
            if (!load_bytes(t, src, in->nr_channels * 4)) return false;
        } else {
            // Unsigned 32-bit, normalized 32-bit, half and double inputs: the generic
            // conversion rounds differently.
            return false;
        }
    }
    uint8_t lane[4];
    // Channels that are written as constants, or do not exist, keep their own lane, so they never
    // force a shuffle.
    for (uint32_t c = 0; c < 4; ++c) lane[c] = (c < n_out && e[c] < 4) ? e[c] : static_cast<uint8_t>(c);
    // Two bits per lane: entry 2, 1, 0, 3 gives 2 + 4 + 0 + 192 = 0xC6. The order 0, 1, 2, 3 gives
    // 0xE4, which needs no shuffle.
    const uint8_t shuf = static_cast<uint8_t>(lane[0] | lane[1] << 2 | lane[2] << 4 | lane[3] << 6);
    if (any_lane && shuf != 0xE4) sse_shufps(p, xmm(0), xmm(0), shuf);
    auto is_lane = [&](uint32_t c) { return c < n_out && e[c] < 4; };
    // A single float expanded to (x, 0, 0, 1) takes this path: its two zeros were turned into
    // lanes 1 and 2 above, which the load has cleared. An input with four channels cannot, as its
    // own value sits in lane 3.
    if (n_out == 4 && is_lane(0) && is_lane(1) && is_lane(2) && e[3] == UTIL_FORMAT_SWIZZLE_1 &&
        in->nr_channels <= 3) {
        // Lane 3 holds the zero past the input's channels: or-ing in the bits of 1.0 makes
        // the whole vertex attribute one store.
        sse_orps(p, xmm(0), field(offsetof(translate_sse, constants) + 16 * size_t{CONST_IDENTITY}));
        sse_movups(p, dst, xmm(0));
        return true;
    }
    // Joins neighbouring lanes where it can and writes exactly 4 * n_out bytes. Three lanes become
    // an 8-byte store of lanes 0 and 1 and a 4-byte store of lane 2, so the bytes after the output
    // stay untouched.
    for (uint32_t c = 0; c < n_out;) {
        const x86_reg at = x86_make_disp(dst, static_cast<int32_t>(4 * c));
        if (!is_lane(c)) {
            // 0x3f800000 is 1.0 in single precision; constants go straight to memory without a
            // register.
            x86_mov_imm(p, at, e[c] == UTIL_FORMAT_SWIZZLE_1 ? 0x3f800000 : 0);
            ++c;
        } else if (c == 0 && n_out == 4 && is_lane(1) && is_lane(2) && is_lane(3)) {
            sse_movups(p, at, xmm(0));
            c = 4;
        } else if (c % 2 == 0 && is_lane(c + 1)) {
            if (c == 0) sse_movlps(p, at, xmm(0));
            else sse_movhps(p, at, xmm(0));
            c += 2;
        } else {
            if (c == 0) {
                sse_movss(p, at, xmm(0));
            } else {
                // movss stores lane 0 only, so lane c is copied down into xmm1 first. xmm0 keeps
                // its lanes for the channels that follow.
                sse2_pshufd(p, xmm(1), xmm(0), static_cast<uint8_t>(c));
                sse_movss(p, at, xmm(1));
            }
            ++c;
        }
    }
    return true;
}

// Same channel type and size in and out: each stored channel moved from the input channel
// it takes, or written as its constant.
bool emit_same_layout(translate_sse *t, const util_format_desc *in, const util_format_desc *out,
                      const uint8_t entry[4], x86_reg dst, x86_reg src) {
    x86_code_buffer *p = t->current_code;
    const util_format_channel_desc ch = in->channel[0];
    if (ch.type != UTIL_FORMAT_TYPE_UNSIGNED && ch.type != UTIL_FORMAT_TYPE_SIGNED) return false;
    if (ch.size != 8 && ch.size != 16 && ch.size != 32) return false;
    // Through the generic converter's floats only unsigned 8-bit normalized values and
    // scaled values below 2^24 come back unchanged.
    if (ch.normalized && !(ch.type == UTIL_FORMAT_TYPE_UNSIGNED && ch.size == 8)) return false;
    if (!ch.normalized && !ch.pure_integer && ch.size == 32) return false;
    const uint32_t n_out = out->nr_channels, bytes = ch.size / 8;
    // A full reversal of four bytes is a single byte swap: 0x11223344 becomes 0x44332211.
    if (ch.size == 8 && n_out == 4 && in->nr_channels == 4 && entry[0] == 3 && entry[1] == 2 && entry[2] == 1 &&
        entry[3] == 0) {
        x86_mov(p, tmp_A, src);
        x86_bswap(p, tmp_A);
        x86_mov(p, dst, tmp_A);
        return true;
    }
    // The constant one in the channel's own encoding: 1 for integer and scaled values, 255 for
    // unsigned 8-bit normalized, the one normalized type that got past the checks above.
    uint32_t one = 1;
    if (ch.normalized) one = 255;
    for (uint32_t c = 0; c < n_out; ++c) {
        const x86_reg to = x86_make_disp(dst, static_cast<int32_t>(bytes * c));
        const uint8_t e = entry[c];
        if (e < 4) {
            // An entry naming a channel the input lacks would read past the element.
            if (e >= in->nr_channels) return false;
            const x86_reg from = x86_make_disp(src, static_cast<int32_t>(bytes * e));
            if (bytes == 1) {
                x86_mov8(p, tmp_A, from);
                x86_mov8(p, to, tmp_A);
            } else if (bytes == 2) {
                x86_mov16(p, tmp_A, from);
                x86_mov16(p, to, tmp_A);
            } else {
                x86_mov(p, tmp_A, from);
                x86_mov(p, to, tmp_A);
            }
        } else {
            const uint32_t v = e == UTIL_FORMAT_SWIZZLE_1 ? one : 0;
            if (bytes == 1) x86_mov8_imm(p, to, static_cast<uint8_t>(v));
            else if (bytes == 2) x86_mov16_imm(p, to, static_cast<uint16_t>(v));
            else x86_mov_imm(p, to, static_cast<int32_t>(v));
        }
    }
    return true;
}

// One element's conversion from src to dst; false when refused.
bool emit_element(translate_sse *t, const translate_element &te, x86_reg dst, x86_reg src) {
    x86_code_buffer *p = t->current_code;
    if (te.kind == TRANSLATE_ELEMENT_INSTANCE_ID) {
        // src is the instance_id field of the object here, because emit_buffer_pointer put its
        // address into rcx; the integer bits are copied as they are.
        if (te.output_format == PIPE_FORMAT_R32_USCALED || te.output_format == PIPE_FORMAT_R32_SSCALED)
            return emit_copy(t, dst, src, 4);
        if (te.output_format != PIPE_FORMAT_R32_FLOAT) return false;
        // The unsigned id converted exactly: zero-extended to 64 bits first.
        x86_mov(p, tmp_A, src);
        sse_cvtsi2ss64(p, xmm(0), tmp_A);
        sse_movss(p, dst, xmm(0));
        return true;
    }
    const util_format_desc *in = util_format_get_desc(te.input_format);
    const util_format_desc *out = util_format_get_desc(te.output_format);
    if (!in || !out || te.input_format == PIPE_FORMAT_NONE || te.output_format == PIPE_FORMAT_NONE) return false;
    // Equal formats skip the channel analysis below. Any single-pixel format of whole bytes will
    // do, as long as emit_copy has a sequence for its size.
    if (te.input_format == te.output_format) {
        if (in->block_width != 1 || in->block_height != 1 || in->block_bits % 8 != 0) return false;
        return emit_copy(t, dst, src, in->block_bits / 8);
    }
    if (in->layout != UTIL_FORMAT_LAYOUT_PLAIN || out->layout != UTIL_FORMAT_LAYOUT_PLAIN) return false;
    if (in->colorspace != UTIL_FORMAT_COLORSPACE_RGB || out->colorspace != UTIL_FORMAT_COLORSPACE_RGB) return false;
    if (in->channel[0].size % 8 != 0 || !channels_uniform(in) || !channels_uniform(out)) return false;
    // The generic converter leaves such an output unwritten; refusing it here keeps this form from
    // writing something else.
    if (!translate_generic_is_output_format_supported(te.output_format)) return false;
    if (in->channel[0].pure_integer ? !(in->fetch_rgba_uint || in->fetch_rgba_sint) : !in->fetch_rgba_float)
        return false;
    uint8_t entry[4] = {UTIL_FORMAT_SWIZZLE_NONE, UTIL_FORMAT_SWIZZLE_NONE, UTIL_FORMAT_SWIZZLE_NONE,
                        UTIL_FORMAT_SWIZZLE_NONE};
    // entry[s] names the input channel, or the constant, that stored output channel s takes,
    // matched through the component both stand for. Input swizzle 2, 1, 0, 3 and output swizzle 0,
    // 1, 2, 3 give entry 2, 1, 0, 3: output channel 0 is x, which the input stores in its channel
    // 2.
    for (uint32_t i = 0; i < out->nr_channels; ++i) {
        const uint8_t s = out->swizzle[i];
        if (s < 4) entry[s] = in->swizzle[i];
    }
    for (uint32_t c = 0; c < out->nr_channels; ++c) {
        // No component maps to this stored channel, so there is no source to take it from.
        if (entry[c] == UTIL_FORMAT_SWIZZLE_NONE) return false;
    }
    if (is_float32_output(te.output_format)) return emit_to_float(t, in, out, entry, dst, src);
    // Apart from float outputs, only a reordering of equal channels is generated; a change of type
    // or width is refused.
    const util_format_channel_desc a = in->channel[0], b = out->channel[0];
    if (a.type == b.type && a.size == b.size && a.normalized == b.normalized && a.pure_integer == b.pure_integer)
        return emit_same_layout(t, in, out, entry, dst, src);
    return false;
}

// The source pointer of a variant, in rcx.
void emit_buffer_pointer(translate_sse *t, uint32_t variant, uint32_t index_size) {
    x86_code_buffer *p = t->current_code;
    if (variant == INSTANCE_ID_VARIANT) {
        x64_lea64(p, src_C, field(offsetof(translate_sse, instance_id)));
        return;
    }
    const sse_buffer_variant &v = t->variant[variant];
    // Computed once before the loop, since the instance does not change from vertex to vertex.
    if (v.instance_divisor != 0) {
        x64_mov64(p, src_C, variant_pointer(variant));
        return;
    }
    // Every vertex's index is held at the buffer's max index, as in the generic converter.
    const x86_reg index = x86_deref(idx_reg);
    // index_size is in bytes. 0 stands for a linear run, where rsi is the vertex index itself;
    // otherwise rsi points at the current index.
    switch (index_size) {
    case 0: x86_mov(p, src_C, idx_reg); break;
    case 1: x86_movzx8(p, src_C, index); break;
    case 2: x86_movzx16(p, src_C, index); break;
    default: x86_mov(p, src_C, index); break;
    }
    const x86_reg max_index = buffer_field(v.buffer_index, offsetof(sse_buffer, max_index));
    // The comparison is unsigned: index 9 with a bound of 5 becomes 5, and with stride 16 the
    // address is base + 80. These 32-bit operations also clear the upper half of rcx, so the
    // 64-bit multiplication sees the plain index.
    x86_cmp(p, src_C, max_index);
    x86_cmovae(p, src_C, max_index);
    x64_imul64(p, src_C, buffer_field(v.buffer_index, offsetof(sse_buffer, stride)));
    x64_add64(p, src_C, buffer_field(v.buffer_index, offsetof(sse_buffer, base)));
}

// Emits one routine from front to back: prologue, exit for an empty run, instanced pointers,
// vertex loop, epilogue. It returns false as soon as an element is refused or when the code memory
// fails, and translate_sse_create then discards the whole converter.
bool build_routine(translate_sse *t, x86_code_buffer *p, uint32_t index_size) {
    t->current_code = p;
    // Each routine starts with no constants loaded; a register filled by the previous routine says
    // nothing about this one.
    memset(t->reg_to_constant, -1, sizeof(t->reg_to_constant));
    memset(t->constant_to_reg, -1, sizeof(t->constant_to_reg));
    x86_init_code_buffer(p);

    // Prologue: save what the convention makes the callee keep, and move the arguments
    // (object, indices or start, count, start instance, instance id, output) into place.
#if X86_WIN64_CALLS
    sse_movaps(p, x86_make_disp(stack_reg, 8), xmm(6));
    // The two saves fill the 32 bytes of home space that the Windows caller reserves above the
    // return address. They are aligned because rsp is 8 past a 16-byte boundary on entry, and they
    // come before the pushes, which move rsp.
    sse_movaps(p, x86_make_disp(stack_reg, 24), xmm(7));
#endif
    // rbx and rbp belong to the caller in both conventions, rdi and rsi only in the Windows one;
    // saving all four lets one sequence serve both.
    x86_push(p, out_reg);
    x86_push(p, count_reg);
    x86_push(p, obj_reg);
    x86_push(p, idx_reg);
    // Asked for after the pushes: in the Windows form arguments 5 and 6 lie on the stack, and
    // their distance from rsp depends on the bytes pushed so far.
    const x86_reg arg1 = x86_fn_arg(p, 1), arg2 = x86_fn_arg(p, 2), arg3 = x86_fn_arg(p, 3);
    const x86_reg arg4 = x86_fn_arg(p, 4), arg5 = x86_fn_arg(p, 5), arg6 = x86_fn_arg(p, 6);
    if (arg1.idx != obj_reg.idx) x64_mov64(p, obj_reg, arg1);
    // A 32-bit start is zero-extended; an index pointer is taken whole.
    if (index_size == 0) x86_mov(p, idx_reg, arg2);
    else if (arg2.idx != idx_reg.idx) x64_mov64(p, idx_reg, arg2);
    // On System V the count arrives in edx and the start instance in ecx. Both must be moved out
    // before the division below uses those registers.
    x86_mov(p, count_reg, arg3);
    if (t->use_instancing) {
        // Goes through eax because a move cannot have two memory operands, and eax carries no
        // argument in either convention.
        x86_mov(p, tmp_A, arg4);
        x86_mov(p, field(offsetof(translate_sse, start_instance)), tmp_A);
        x86_mov(p, tmp_A, arg5);
        x86_mov(p, field(offsetof(translate_sse, instance_id)), tmp_A);
    }
    x64_mov64(p, out_reg, arg6);
    // The loop tests its counter only at the bottom, so a count of zero would wrap and run 2^32
    // times.
    x86_test(p, count_reg, count_reg);
    const int32_t to_end = x86_jcc_forward_eq(p);

    // Instanced variants: one pointer for the whole run.
    for (uint32_t v = 0; v < t->nr_variants; ++v) {
        const sse_buffer_variant &var = t->variant[v];
        if (var.instance_divisor == 0) continue;
        x86_mov(p, tmp_A, field(offsetof(translate_sse, instance_id)));
        if (var.instance_divisor != 1) {
            // div takes edx:eax as its dividend, so edx must be zero. Id 7 with divisor 3 leaves 2
            // in eax, and a start instance of 10 then makes 12.
            x86_xor(p, tmp_D, tmp_D);
            x86_mov_imm(p, src_C, static_cast<int32_t>(var.instance_divisor));
            x86_div(p, src_C);
        }
        x86_add(p, tmp_A, field(offsetof(translate_sse, start_instance)));
        // A sum past 32 bits (a base instance near the top) is held at the bound as well.
        const x86_reg max_index = buffer_field(var.buffer_index, offsetof(sse_buffer, max_instance_index));
        // Must come before the comparison, which overwrites the carry of the addition: 0xFFFFFFFF
        // + 1 leaves 0 with carry set and takes the bound.
        x86_cmovb(p, tmp_A, max_index);
        x86_cmp(p, tmp_A, max_index);
        x86_cmovae(p, tmp_A, max_index);
        x64_imul64(p, tmp_A, buffer_field(var.buffer_index, offsetof(sse_buffer, stride)));
        x64_add64(p, tmp_A, buffer_field(var.buffer_index, offsetof(sse_buffer, base)));
        // Parked in the object because rax is scratch for the conversions; the loop loads it back
        // into rcx.
        x64_mov64(p, variant_pointer(v), tmp_A);
    }

    const int32_t loop = x86_get_label(p);
    // No variant has this number, so the first element always emits its pointer. That also matters
    // on later iterations, where rcx still belongs to the last element and the previous vertex.
    uint32_t previous = ~0u;
    for (uint32_t i = 0; i < t->base.desc.nr_elements; ++i) {
        const translate_element &te = t->base.desc.element[i];
        const uint32_t variant = t->element_variant[i];
        // Elements in a row with the same variant share rcx. Variants that alternate compute their
        // pointer again at each change.
        if (variant != previous) emit_buffer_pointer(t, variant, index_size);
        previous = variant;
        // The pointer already addresses the id itself, so an input offset in the description has
        // no meaning here.
        const int32_t in_offset = te.kind == TRANSLATE_ELEMENT_INSTANCE_ID ? 0 : static_cast<int32_t>(te.input_offset);
        const x86_reg src = x86_make_disp(src_C, in_offset);
        const x86_reg dst = x86_make_disp(out_reg, static_cast<int32_t>(te.output_offset));
        if (!emit_element(t, te, dst, src)) return false;
    }
    x64_lea64(p, out_reg, x86_make_disp(out_reg, static_cast<int32_t>(t->base.desc.output_stride)));
    // A linear run counts the vertex index up by one, while an indexed run moves the pointer on by
    // one index of 4, 2 or 1 bytes.
    if (index_size == 0) x86_inc(p, idx_reg);
    else x64_add64_imm(p, idx_reg, static_cast<int32_t>(index_size));
    // jne reads the zero flag that dec sets, so no instruction that changes flags may come between
    // them; the step of rsi above would.
    x86_dec(p, count_reg);
    x86_jne_back(p, loop);

    // An empty run lands here and not at the return, so that both paths pop the saved registers,
    // in the reverse order of the pushes.
    x86_fixup_fwd_jump(p, to_end);
    x86_pop(p, idx_reg);
    x86_pop(p, obj_reg);
    x86_pop(p, count_reg);
    x86_pop(p, out_reg);
#if X86_WIN64_CALLS
    // After the four pops rsp has its entry value again, so the offsets of the prologue apply
    // unchanged.
    sse_movaps(p, xmm(6), x86_make_disp(stack_reg, 8));
    sse_movaps(p, xmm(7), x86_make_disp(stack_reg, 24));
#endif
    x86_ret(p);
    // A failed allocation during emission shows up as a null code pointer. The flip to executable
    // comes last because the buffer takes no writes after it.
    return x86_get_code(p) != nullptr && x86_make_executable(p);
}

translate_sse *as_sse(translate *t) { return reinterpret_cast<translate_sse *>(t); }

// Also cleans up after a failed creation, where generic may still be null.
void sse_release(translate *base) {
    translate_sse *t = as_sse(base);
    for (x86_code_buffer &c : t->code) x86_release_code_buffer(&c);
    if (t->generic) t->generic->release(t->generic);
    delete t;
}

void translate_sse_set_buffer(translate *base, uint32_t index, const void *data, uint32_t stride, uint32_t max_index,
                              uint32_t max_instance_index) {
    translate_sse *t = as_sse(base);
    // The check keeps the index inside the array and the shift below 64. A buffer at or above
    // nr_buffers is read by no element.
    if (index < t->nr_buffers) {
        t->buffer[index].base = static_cast<const uint8_t *>(data);
        t->buffer[index].stride = stride;
        t->buffer[index].max_index = max_index;
        t->buffer[index].max_instance_index = max_instance_index;
        if (data) t->set_buffers |= uint64_t{1} << index;
        else t->set_buffers &= ~(uint64_t{1} << index);
    }
    // Forwarded even for null data, so that the generic converter can run whatever mix of buffers
    // is set.
    t->generic->set_buffer(t->generic, index, data, stride, max_index, max_instance_index);
}

// With buffers 0 and 2 used (mask 5) and only 0 set (mask 1) the answer is no. Extra set bits do
// not matter, and a description that reads no buffer is ready at once.
bool ready(const translate_sse *t) { return (t->set_buffers & t->used_buffers) == t->used_buffers; }

void sse_run_linear(translate *base, uint32_t start, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    translate_sse *t = as_sse(base);
    // base has the same address as t, which is what the routine expects in its object register.
    if (ready(t)) t->linear(base, start, count, si, iid, out);
    else t->generic->run_linear(t->generic, start, count, si, iid, out);
}
void sse_run_indexed32(translate *base, const uint32_t *idx, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    translate_sse *t = as_sse(base);
    if (ready(t)) t->indexed[0](base, idx, count, si, iid, out);
    else t->generic->run_indexed32(t->generic, idx, count, si, iid, out);
}
void sse_run_indexed16(translate *base, const uint16_t *idx, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    translate_sse *t = as_sse(base);
    if (ready(t)) t->indexed[1](base, idx, count, si, iid, out);
    else t->generic->run_indexed16(t->generic, idx, count, si, iid, out);
}
void sse_run_indexed8(translate *base, const uint8_t *idx, uint32_t count, uint32_t si, uint32_t iid, void *out) {
    translate_sse *t = as_sse(base);
    if (ready(t)) t->indexed[2](base, idx, count, si, iid, out);
    else t->generic->run_indexed8(t->generic, idx, count, si, iid, out);
}

}  // namespace

// Groups the elements into variants, builds the four routines and only then wires up the
// callbacks. Each failure ends in null with everything released, which sends translate_create to
// the generic converter.
translate *translate_sse_create(const translate_desc *desc) {
    if (desc->nr_elements > TRANSLATE_MAX_ELEMENTS || !util_sse2_usable()) return nullptr;
    if (desc->output_stride > MAX_DISP) return nullptr;
    auto *t = new (std::nothrow) translate_sse{};
    if (!t) return nullptr;
    memcpy(&t->base.desc, desc, sizeof(translate_desc));
    t->base.release = sse_release;
    t->base.set_buffer = translate_sse_set_buffer;
    for (uint32_t c = 0; c < NR_CONSTANTS; ++c) {
        for (uint32_t l = 0; l < 4; ++l) t->constants[c][l] = std::bit_cast<float>(k_constant_bits[c]);
    }
    t->constants[CONST_IDENTITY][3] = 1.0f;
    bool ok = true;
    for (uint32_t i = 0; i < desc->nr_elements && ok; ++i) {
        const translate_element &te = desc->element[i];
        // MAX_DISP stays 64 bytes below the limit, which leaves room for the steps the conversions
        // add within an element, such as dst + 16.
        if (te.output_offset > MAX_DISP || te.input_offset > MAX_DISP) ok = false;
        if (te.kind == TRANSLATE_ELEMENT_INSTANCE_ID) {
            t->element_variant[i] = INSTANCE_ID_VARIANT;
            t->use_instancing = true;
            continue;
        }
        if (te.kind != TRANSLATE_ELEMENT_ATTRIBUTE || te.input_buffer >= TRANSLATE_MAX_ELEMENTS) {
            ok = false;
            break;
        }
        const uint32_t buffer = te.input_buffer;
        // One above the highest buffer read, so gaps are counted: buffers 0 and 3 give 4.
        if (buffer + 1 > t->nr_buffers) t->nr_buffers = buffer + 1;
        t->used_buffers |= uint64_t{1} << te.input_buffer;
        if (te.instance_divisor != 0) t->use_instancing = true;
        uint32_t v = 0;
        // Looks for an existing pair. Elements reading buffer 0, buffer 0 and buffer 1 with
        // divisor 4 get variants 0, 0 and 1; at most one is added per element, so the array cannot
        // overflow.
        while (v < t->nr_variants && !(t->variant[v].buffer_index == te.input_buffer &&
                                       t->variant[v].instance_divisor == te.instance_divisor))
            ++v;
        if (v == t->nr_variants) {
            t->variant[v].buffer_index = te.input_buffer;
            t->variant[v].instance_divisor = te.instance_divisor;
            ++t->nr_variants;
        }
        t->element_variant[i] = v;
    }
    // Bytes per index, in the order of code[]; indexed[r] is therefore taken from code[r + 1].
    static constexpr uint32_t index_sizes[4] = {0, 4, 2, 1};
    for (uint32_t r = 0; r < 4 && ok; ++r) ok = build_routine(t, &t->code[r], index_sizes[r]);
    // Required even when all routines were built, since set_buffer forwards to it without a check
    // and runs fall back to it while a buffer is missing.
    if (ok) t->generic = translate_generic_create(desc);
    if (!ok || !t->generic) {
        sse_release(&t->base);
        return nullptr;
    }
    t->linear = reinterpret_cast<linear_fn>(x86_get_code(&t->code[0]));
    for (uint32_t r = 0; r < 3; ++r) t->indexed[r] = reinterpret_cast<indexed_fn>(x86_get_code(&t->code[r + 1]));
    t->base.run_linear = sse_run_linear;
    t->base.run_indexed32 = sse_run_indexed32;
    t->base.run_indexed16 = sse_run_indexed16;
    t->base.run_indexed8 = sse_run_indexed8;
    return &t->base;
}
