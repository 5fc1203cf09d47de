// Expression translation: one table row per IR operation names how it is emitted; the few
// operations with a shape of their own (any, all_equal, dFdy, ubo_load, ...) have handlers.
#include <cmath>
#include <cstring>

#include "glsl/ir_operations.h"
#include "pipe/zirc/zirc_token.h"
#include "vorn/main/context.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

// What one expression's translation works with.
struct expr_state {
    glsl_to_zirc_visitor *v;
    ir_expression *ir;
    st_zirc_src op[4];
    st_zirc_src R;
    st_zirc_dst D;
    uint32_t opcode, alt;
};

using expr_handler = void (*)(expr_state &e);

struct expr_row {
    expr_handler handler;
    uint32_t opcode;  // the opcode passed in (re-typed by the emit step)
    uint32_t alt;     // the second opcode of handlers that choose between two
};

constexpr uint32_t NONE = ZIRC_OPCODE_COUNT;

bool r_float(const expr_state &e) { return e.R.type == GLSL_KIND_FLOAT; }
bool native(const expr_state &e) { return e.v->has_native_integers; }
bool fragment(const expr_state &e) {
    return e.v->stage_program != nullptr && e.v->stage_program->target == GL_FRAGMENT_PROGRAM_ARB;
}
st_zirc_src negated(st_zirc_src s) {
    s.negate = ~s.negate;
    return s;
}
st_zirc_src replicated(st_zirc_src s, unsigned c) {
    s.swizzle = st_zirc_selector(s.swizzle, c) * 585;
    return s;
}
unsigned width_of(const ir_rvalue *r) { return r->type->rows; }
st_zirc_insn *emit(expr_state &e, uint32_t opcode, st_zirc_src a = st_zirc_undef_src(),
                   st_zirc_src b = st_zirc_undef_src(), st_zirc_src c = st_zirc_undef_src(),
                   st_zirc_src d = st_zirc_undef_src()) {
    return st_zirc_emit1(e.v, e.ir, opcode, e.D, a, b, c, d);
}

// Rows with a common shape.
void h_nothing(expr_state &) {}
void h_plain(expr_state &e) {
    const unsigned n = ir_expression_operand_count(e.ir);
    emit(e, e.opcode, e.op[0], n > 1 ? e.op[1] : st_zirc_undef_src(), n > 2 ? e.op[2] : st_zirc_undef_src(),
         n > 3 ? e.op[3] : st_zirc_undef_src());
}
void h_swapped(expr_state &e) { emit(e, e.opcode, e.op[1], e.op[0]); }
void h_reversed(expr_state &e) { emit(e, e.opcode, e.op[2], e.op[1], e.op[0]); }
void h_per_channel(expr_state &e) {
    if (ir_expression_operand_count(e.ir) > 1) st_zirc_emit_per_channel(e.v, e.ir, e.opcode, e.D, e.op[0], e.op[1]);
    else st_zirc_emit_per_channel(e.v, e.ir, e.opcode, e.D, e.op[0]);
}
void h_native_only(expr_state &e) {
    if (native(e)) h_plain(e);
}
// Native: the opcode; else the alternative (NONE: the operand passes through unchanged).
void h_native_or(expr_state &e) {
    if (native(e)) {
        h_plain(e);
    } else if (e.alt == NONE) {
        e.R = e.op[0];
    } else {
        e.opcode = e.alt;
        h_plain(e);
    }
}
void h_retype(expr_state &e) {
    e.R = e.op[0];
    e.R.type = static_cast<int32_t>(e.alt);
}
void h_compare_zero_float(expr_state &e) { emit(e, e.opcode, e.op[0], st_zirc_float_src(e.v, 0.0f)); }
void h_compare_zero_double(expr_state &e) { emit(e, e.opcode, e.op[0], st_zirc_double_src(e.v, 0.0)); }
// Native: AND with the bits of 1.0 (alt GL_FLOAT) or of the int 1; else the value itself.
void h_bool_to_number(expr_state &e) {
    if (!native(e)) {
        e.R = e.op[0];
        return;
    }
    emit(e, ZIRC_OPCODE_AND, e.op[0], e.alt == GLSL_KIND_FLOAT ? st_zirc_float_src(e.v, 1.0f) : st_zirc_int_src(e.v, 1));
}
void h_int_to_bool(expr_state &e) {
    if (native(e)) emit(e, ZIRC_OPCODE_USNE, e.op[0], st_zirc_int_src(e.v, 0));
    else emit(e, ZIRC_OPCODE_SNE, e.op[0], st_zirc_float_src(e.v, 0.0f));
}
void h_saturate(expr_state &e) { emit(e, ZIRC_OPCODE_MOV, e.op[0])->saturate = true; }
void h_noise(expr_state &e) { emit(e, ZIRC_OPCODE_MOV, st_zirc_float_src(e.v, 0.5f)); }
// Float and double forms are lowered before translation.
void h_not_float(expr_state &e) {
    if (e.R.type != GLSL_KIND_FLOAT && e.R.type != GLSL_KIND_DOUBLE) h_plain(e);
}
void h_not_float_only(expr_state &e) {
    if (e.R.type != GLSL_KIND_FLOAT) h_plain(e);
}

// Operations with a shape of their own.
void h_logic_not(expr_state &e) {
    if (r_float(e)) emit(e, ZIRC_OPCODE_ADD, negated(e.op[0]), st_zirc_float_src(e.v, 1.0f));
    else emit(e, ZIRC_OPCODE_NOT, e.op[0]);
}
void h_neg(expr_state &e) {
    if (e.R.type == GLSL_KIND_INT || e.R.type == GLSL_KIND_UINT) emit(e, ZIRC_OPCODE_INEG, e.op[0]);
    else if (e.R.type == GLSL_KIND_DOUBLE) emit(e, ZIRC_OPCODE_DNEG, e.op[0]);
    else e.R = negated(e.op[0]);
}
void h_sqrt(expr_state &e) {
    if (e.v->has_sqrt) {
        st_zirc_emit_per_channel(e.v, e.ir, ZIRC_OPCODE_SQRT, e.D, e.op[0]);
        return;
    }
    // x * rsq(x), with 0 for inputs at or below 0.
    st_zirc_emit_per_channel(e.v, e.ir, ZIRC_OPCODE_RSQ, e.D, e.op[0]);
    emit(e, ZIRC_OPCODE_MUL, e.R, e.op[0]);
    emit(e, ZIRC_OPCODE_CMP, negated(e.op[0]), e.R, st_zirc_float_src(e.v, 0.0f));
}
void h_any(expr_state &e) {
    const unsigned n = width_of(e.ir->operands[0]);
    if (native(e)) {
        unsigned k = 0;
        while (k < 4 && !(e.D.write_mask & (1 << k))) ++k;
        st_zirc_src a = replicated(e.op[0], 0);
        if (n == 4) {
            emit(e, ZIRC_OPCODE_OR, a, replicated(e.op[0], 3));
            a = replicated(e.R, k);
        }
        if (n >= 3) {
            emit(e, ZIRC_OPCODE_OR, a, replicated(e.op[0], 2));
            a = replicated(e.R, k);
        }
        if (n >= 2) emit(e, ZIRC_OPCODE_OR, a, replicated(e.op[0], 1));
        return;
    }
    st_zirc_emit_dot(e.v, e.ir, e.D, e.op[0], e.op[0], n);
    st_zirc_insn *dot = static_cast<st_zirc_insn *>(e.v->insn_list.last_node());
    if (r_float(e) && fragment(e)) dot->saturate = true;
    else if (r_float(e)) emit(e, ZIRC_OPCODE_SLT, negated(e.R), st_zirc_float_src(e.v, 0.0f));
    else emit(e, ZIRC_OPCODE_SNE, e.R, st_zirc_int_src(e.v, 0));
}
void h_dfdy(expr_state &e) {
    // Window y may run the other way: scale by the framebuffer's y-transform sign first.
    const int32_t tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_FB_WPOS_Y_TRANSFORM, 0, 0, 0};
    const int32_t index = _vorn_parameter_list_add_state(e.v->stage_program->parameters, tokens);
    st_zirc_src s;
    s.file = PROGRAM_STATE;
    s.index = index;
    s.swizzle = 0;
    s.type = GLSL_KIND_FLOAT;
    const st_zirc_src t = st_zirc_new_temp(e.v, &glsl_type_vec4);
    st_zirc_emit1(e.v, e.ir, ZIRC_OPCODE_MUL, st_zirc_dst_from_src(t), s, e.op[0]);
    emit(e, e.opcode, t);
}
void h_logic_or(expr_state &e) {
    if (native(e)) {
        emit(e, ZIRC_OPCODE_OR, e.op[0], e.op[1]);
        return;
    }
    st_zirc_insn *add = emit(e, ZIRC_OPCODE_ADD, e.op[0], e.op[1]);
    if (fragment(e)) add->saturate = true;
    else emit(e, ZIRC_OPCODE_SLT, negated(e.R), st_zirc_float_src(e.v, 0.0f));
}
void h_dot(expr_state &e) { st_zirc_emit_dot(e.v, e.ir, e.D, e.op[0], e.op[1], width_of(e.ir->operands[0])); }
void h_frexp(expr_state &e) {
    // alt 0: the significand into the first destination, 1: the exponent into the second.
    if (e.alt == 0) st_zirc_emit(e.v, e.ir, ZIRC_OPCODE_DFRACEXP, e.D, st_zirc_undef_dst(), e.op[0],
                                 st_zirc_undef_src(), st_zirc_undef_src(), st_zirc_undef_src());
    else st_zirc_emit(e.v, e.ir, ZIRC_OPCODE_DFRACEXP, st_zirc_undef_dst(), e.D, e.op[0], st_zirc_undef_src(),
                      st_zirc_undef_src(), st_zirc_undef_src());
}
void h_ldexp(expr_state &e) {
    if (e.ir->operands[0]->type->is_double()) h_plain(e);
}
void h_fma(expr_state &e) { emit(e, e.v->has_fma ? ZIRC_OPCODE_FMA : ZIRC_OPCODE_MAD, e.op[0], e.op[1], e.op[2]); }
void h_csel(expr_state &e) {
    // The context's own flag: the condition's representation follows the context.
    if (e.v->ctx != nullptr && e.v->ctx->limits.native_integers)
        emit(e, ZIRC_OPCODE_UCMP, e.op[0], e.op[1], e.op[2]);
    else
        emit(e, ZIRC_OPCODE_CMP, negated(e.op[0]), e.op[1], e.op[2]);
}
bool is_vector(const ir_rvalue *r) {
    const glsl_type_desc *t = r->type;
    return t->is_numeric() && t->columns == 1 && t->rows > 1;
}
// all_equal (opcode AND) and any_nequal (opcode OR): compare by channel, then combine.
void h_vector_compare(expr_state &e) {
    const bool all = e.opcode == ZIRC_OPCODE_AND;
    if (!is_vector(e.ir->operands[0]) && !is_vector(e.ir->operands[1])) {
        emit(e, all ? ZIRC_OPCODE_SEQ : ZIRC_OPCODE_SNE, e.op[0], e.op[1]);
        return;
    }
    const unsigned w0 = width_of(e.ir->operands[0]), w1 = width_of(e.ir->operands[1]);
    const unsigned W = w0 > w1 ? w0 : w1;
    const st_zirc_src T = st_zirc_new_temp(e.v, native(e) ? &glsl_type_uvec4 : &glsl_type_vec4);
    const st_zirc_dst TD = st_zirc_dst_from_src(T);
    auto td = [&](int mask) {
        st_zirc_dst d = TD;
        d.write_mask = mask;
        return d;
    };
    if (native(e)) {
        st_zirc_emit1(e.v, e.ir, all ? ZIRC_OPCODE_SEQ : ZIRC_OPCODE_SNE, TD, e.op[0], e.op[1]);
        const uint32_t op = e.opcode;
        if (w0 == 3) {
            st_zirc_emit1(e.v, e.ir, op, td(WRITEMASK_Y), replicated(T, 1), replicated(T, 2));
        } else if (w0 == 4) {
            st_zirc_emit1(e.v, e.ir, op, td(WRITEMASK_X), replicated(T, 0), replicated(T, 1));
            st_zirc_emit1(e.v, e.ir, op, td(WRITEMASK_Y), replicated(T, 2), replicated(T, 3));
        }
        emit(e, op, replicated(T, 0), replicated(T, 1));
        return;
    }
    st_zirc_emit1(e.v, e.ir, ZIRC_OPCODE_SNE, TD, e.op[0], e.op[1]);
    st_zirc_emit_dot(e.v, e.ir, e.D, T, T, W);
    if (all) {
        emit(e, ZIRC_OPCODE_SGE, negated(e.R), st_zirc_float_src(e.v, 0.0f));
    } else if (fragment(e)) {
        static_cast<st_zirc_insn *>(e.v->insn_list.last_node())->saturate = true;
    } else {
        emit(e, ZIRC_OPCODE_SLT, negated(e.R), st_zirc_float_src(e.v, 0.0f));
    }
}
// The constant terms of a block offset that is a sum. Block-access lowering keeps every
// non-constant term a multiple of 16, so these fix the word inside the 16-byte slot.
uint32_t constant_addend(ir_rvalue *r) {
    if (ir_constant *k = r->as_constant()) return k->value.u[0];
    ir_expression *sum = r->as_expression();
    if (sum == nullptr || sum->operation != ir_op_add) return 0;
    return constant_addend(sum->operands[0]) + constant_addend(sum->operands[1]);
}

void h_ubo_load(expr_state &e) {
    st_zirc_src C;
    C.file = PROGRAM_CONST;
    C.type = static_cast<int32_t>(e.ir->type->base_kind);
    int32_t o = 0;
    if (ir_constant *k = e.ir->operands[1]->as_constant()) {
        o = static_cast<int32_t>(k->value.u[0]);
        C.index = o / 16;
    } else {
        // The slot comes from the whole offset shifted; the word from its constant part.
        o = static_cast<int32_t>(constant_addend(e.ir->operands[1]) % 16u);
        const st_zirc_src I = st_zirc_new_temp(e.v, &glsl_type_uint);
        st_zirc_emit1(e.v, e.ir, ZIRC_OPCODE_USHR, st_zirc_dst_from_src(I), e.op[1], st_zirc_int_src(e.v, 4));
        C.rel_addr = st_zirc_copy_src(e.v, I);
    }
    if (ir_constant *b = e.ir->operands[0]->as_constant()) {
        C.index_2d = static_cast<int32_t>(b->value.u[0]) + 1;
    } else {
        C.index_2d = 1;
        C.rel_addr_2d = st_zirc_copy_src(e.v, e.op[0]);
    }
    C.has_index_2d = true;
    const uint32_t word = e.ir->type->is_double() ? static_cast<uint32_t>((o % 16) / 8) : static_cast<uint32_t>((o % 16) / 4);
    C.swizzle = st_zirc_size_swizzle(e.ir->type->rows) + 585 * word;
    if (e.ir->type->is_boolean()) emit(e, ZIRC_OPCODE_USNE, C, st_zirc_int_src(e.v, 0));
    else emit(e, ZIRC_OPCODE_MOV, C);
}

constexpr expr_row row(expr_handler h, uint32_t op = NONE, uint32_t alt = NONE) { return {h, op, alt}; }

constexpr expr_row expr_table[ir_expression_operation_count] = {
    /*   0 ~ */ row(h_native_only, ZIRC_OPCODE_NOT),
    /*   1 ! */ row(h_logic_not),
    /*   2 neg */ row(h_neg),
    /*   3 abs */ row(h_plain, ZIRC_OPCODE_ABS),
    /*   4 sign */ row(h_plain, ZIRC_OPCODE_SSG),
    /*   5 rcp */ row(h_per_channel, ZIRC_OPCODE_RCP),
    /*   6 rsq */ row(h_per_channel, ZIRC_OPCODE_RSQ),
    /*   7 sqrt */ row(h_sqrt),
    /*   8 exp */ row(h_nothing),
    /*   9 log */ row(h_nothing),
    /*  10 exp2 */ row(h_per_channel, ZIRC_OPCODE_EX2),
    /*  11 log2 */ row(h_per_channel, ZIRC_OPCODE_LG2),
    /*  12 f2i */ row(h_native_or, ZIRC_OPCODE_F2I, ZIRC_OPCODE_TRUNC),
    /*  13 f2u */ row(h_native_or, ZIRC_OPCODE_F2U, ZIRC_OPCODE_TRUNC),
    /*  14 i2f */ row(h_native_or, ZIRC_OPCODE_I2F, NONE),
    /*  15 f2b */ row(h_compare_zero_float, ZIRC_OPCODE_SNE),
    /*  16 b2f */ row(h_bool_to_number, NONE, GLSL_KIND_FLOAT),
    /*  17 i2b */ row(h_int_to_bool),
    /*  18 b2i */ row(h_bool_to_number, NONE, GLSL_KIND_INT),
    /*  19 u2f */ row(h_native_only, ZIRC_OPCODE_U2F),
    // No instruction, but the value takes the new kind: the operations it feeds pick their
    // signed or unsigned opcodes by it (uint(i) / b divides unsigned).
    /*  20 i2u */ row(h_retype, NONE, GLSL_KIND_UINT),
    /*  21 u2i */ row(h_retype, NONE, GLSL_KIND_INT),
    /*  22 d2f */ row(h_plain, ZIRC_OPCODE_D2F),
    /*  23 f2d */ row(h_plain, ZIRC_OPCODE_F2D),
    /*  24 d2i */ row(h_plain, ZIRC_OPCODE_D2I),
    /*  25 i2d */ row(h_plain, ZIRC_OPCODE_I2D),
    /*  26 d2u */ row(h_plain, ZIRC_OPCODE_D2U),
    /*  27 u2d */ row(h_plain, ZIRC_OPCODE_U2D),
    /*  28 d2b */ row(h_compare_zero_double, ZIRC_OPCODE_SNE),
    /*  29 bitcast_i2f */ row(h_retype, NONE, GLSL_KIND_FLOAT),
    /*  30 bitcast_f2i */ row(h_retype, NONE, GLSL_KIND_INT),
    /*  31 bitcast_u2f */ row(h_retype, NONE, GLSL_KIND_FLOAT),
    /*  32 bitcast_f2u */ row(h_retype, NONE, GLSL_KIND_UINT),
    /*  33 any */ row(h_any),
    /*  34 trunc */ row(h_plain, ZIRC_OPCODE_TRUNC),
    /*  35 ceil */ row(h_plain, ZIRC_OPCODE_CEIL),
    /*  36 floor */ row(h_plain, ZIRC_OPCODE_FLR),
    /*  37 fract */ row(h_plain, ZIRC_OPCODE_FRC),
    /*  38 round_even */ row(h_plain, ZIRC_OPCODE_ROUND),
    /*  39 sin */ row(h_per_channel, ZIRC_OPCODE_SIN),
    /*  40 cos */ row(h_per_channel, ZIRC_OPCODE_COS),
    /*  41 asin */ row(h_per_channel, ZIRC_OPCODE_ASIN),
    /*  42 acos */ row(h_per_channel, ZIRC_OPCODE_ACOS),
    /*  43 atan */ row(h_per_channel, ZIRC_OPCODE_ATAN),
    /*  44 tan */ row(h_per_channel, ZIRC_OPCODE_TAN),
    /*  45 dFdx */ row(h_plain, ZIRC_OPCODE_DDX),
    /*  46 dFdxCoarse */ row(h_plain, ZIRC_OPCODE_DDX),
    /*  47 dFdxFine */ row(h_plain, ZIRC_OPCODE_DDX_FINE),
    /*  48 dFdy */ row(h_dfdy, ZIRC_OPCODE_DDY),
    /*  49 dFdyCoarse */ row(h_dfdy, ZIRC_OPCODE_DDY),
    /*  50 dFdyFine */ row(h_dfdy, ZIRC_OPCODE_DDY_FINE),
    /*  51-62 pack and unpack */ row(h_nothing), row(h_nothing), row(h_nothing), row(h_nothing),
    row(h_nothing), row(h_nothing), row(h_nothing), row(h_nothing), row(h_nothing), row(h_nothing),
    row(h_nothing), row(h_nothing),
    /*  63 bitfield_reverse */ row(h_plain, ZIRC_OPCODE_BREV),
    /*  64 bit_count */ row(h_plain, ZIRC_OPCODE_POPC),
    /*  65 find_msb */ row(h_plain, ZIRC_OPCODE_IMSB),
    /*  66 find_lsb */ row(h_plain, ZIRC_OPCODE_LSB),
    /*  67 sat */ row(h_saturate),
    /*  68 packDouble2x32 */ row(h_plain, ZIRC_OPCODE_MOV),
    /*  69 unpackDouble2x32 */ row(h_plain, ZIRC_OPCODE_MOV),
    /*  70 frexp_sig */ row(h_frexp, NONE, 0),
    /*  71 frexp_exp */ row(h_frexp, NONE, 1),
    /*  72 noise */ row(h_noise),
    /*  73 subroutine_to_int */ row(h_plain, ZIRC_OPCODE_MOV),
    /*  74 interpolate_at_centroid */ row(h_plain, ZIRC_OPCODE_INTERP_CENTROID),
    /*  75 + */ row(h_plain, ZIRC_OPCODE_ADD),
    /*  76 - */ row(h_plain, ZIRC_OPCODE_SUB),
    /*  77 * */ row(h_plain, ZIRC_OPCODE_MUL),
    /*  78 imul_high */ row(h_plain, ZIRC_OPCODE_IMUL_HI),
    /*  79 / */ row(h_not_float, ZIRC_OPCODE_DIV),
    /*  80 carry */ row(h_nothing),
    /*  81 borrow */ row(h_nothing),
    /*  82 % */ row(h_not_float_only, ZIRC_OPCODE_MOD),
    /*  83 < */ row(h_plain, ZIRC_OPCODE_SLT),
    /*  84 > */ row(h_swapped, ZIRC_OPCODE_SLT),
    /*  85 <= */ row(h_swapped, ZIRC_OPCODE_SGE),
    /*  86 >= */ row(h_plain, ZIRC_OPCODE_SGE),
    /*  87 == */ row(h_plain, ZIRC_OPCODE_SEQ),
    /*  88 != */ row(h_plain, ZIRC_OPCODE_SNE),
    /*  89 all_equal */ row(h_vector_compare, ZIRC_OPCODE_AND),
    /*  90 any_nequal */ row(h_vector_compare, ZIRC_OPCODE_OR),
    /*  91 << */ row(h_native_only, ZIRC_OPCODE_SHL),
    /*  92 >> */ row(h_native_only, ZIRC_OPCODE_ISHR),
    /*  93 & */ row(h_native_only, ZIRC_OPCODE_AND),
    /*  94 ^ */ row(h_native_only, ZIRC_OPCODE_XOR),
    /*  95 | */ row(h_native_only, ZIRC_OPCODE_OR),
    /*  96 && */ row(h_native_or, ZIRC_OPCODE_AND, ZIRC_OPCODE_MUL),
    /*  97 ^^ */ row(h_native_or, ZIRC_OPCODE_XOR, ZIRC_OPCODE_SNE),
    /*  98 || */ row(h_logic_or),
    /*  99 dot */ row(h_dot),
    /* 100 min */ row(h_plain, ZIRC_OPCODE_MIN),
    /* 101 max */ row(h_plain, ZIRC_OPCODE_MAX),
    /* 102 pow */ row(h_per_channel, ZIRC_OPCODE_POW),
    /* 103 atan2 */ row(h_per_channel, ZIRC_OPCODE_ATAN2),
    /* 104 packHalf2x16_split */ row(h_nothing),
    /* 105 bfm */ row(h_nothing),
    /* 106 ubo_load */ row(h_ubo_load),
    /* 107 ldexp */ row(h_ldexp, ZIRC_OPCODE_DLDEXP),
    /* 108 vector_extract */ row(h_nothing),
    /* 109 interpolate_at_offset */ row(h_plain, ZIRC_OPCODE_INTERP_OFFSET),
    /* 110 interpolate_at_sample */ row(h_plain, ZIRC_OPCODE_INTERP_SAMPLE),
    /* 111 fma */ row(h_fma),
    /* 112 lrp */ row(h_reversed, ZIRC_OPCODE_LRP),
    /* 113 csel */ row(h_csel),
    /* 114 bfi */ row(h_nothing),
    /* 115 bitfield_extract */ row(h_plain, ZIRC_OPCODE_IBFE),
    /* 116 vector_insert */ row(h_nothing),
    /* 117 bitfield_insert */ row(h_plain, ZIRC_OPCODE_BFI),
    /* 118 vector */ row(h_nothing),
};

// The value of an operand; false (after failing the link) when it has none.
bool operand_value(glsl_to_zirc_visitor *v, ir_rvalue *r, st_zirc_src *out) {
    v->last_result.file = PROGRAM_UNDEFINED;
    r->accept(v);
    if (v->last_result.file == PROGRAM_UNDEFINED) {
        // One message per fault: an operand whose own translation failed already said why.
        if (!v->failed) st_zirc_fail_link(v, "error: failed to get tree for expression operand\n");
        return false;
    }
    *out = v->last_result;
    return true;
}

st_zirc_dst result_dst(const st_zirc_src &r, const glsl_type_desc *t) {
    st_zirc_dst d = st_zirc_dst_from_src(r);
    d.write_mask = (1 << t->rows) - 1;
    return d;
}

}  // namespace

namespace {

// Whether r is a float constant each of whose components satisfies holds(component).
template <typename Holds>
bool float_constant_where(ir_rvalue *r, Holds holds) {
    const ir_constant *k = r->as_constant();
    if (k == nullptr || !k->type->is_float()) return false;
    const unsigned count = static_cast<unsigned>(k->type->rows) * (k->type->columns ? k->type->columns : 1u);
    for (unsigned i = 0; i < count && i < 16; ++i)
        if (!holds(k->value.f[i])) return false;
    return true;
}

// Components all finite and not zero: a product with one never makes a NaN of its own, nor one
// of the other operand's sign.
bool finite_nonzero_constant(ir_rvalue *r) {
    return float_constant_where(r, [](float f) { return std::isfinite(f) && f != 0.0f; });
}
bool nan_free_constant(ir_rvalue *r) {
    return float_constant_where(r, [](float f) { return !std::isnan(f); });
}
// Components all of the bits of value.
bool constant_of(ir_rvalue *r, float value) {
    return float_constant_where(r, [value](float f) { return std::memcmp(&f, &value, sizeof f) == 0; });
}

}  // namespace

bool st_zirc_try_emit_mad(glsl_to_zirc_visitor *v, ir_expression *expr, int m) {
    ir_expression *product = expr->operands[m]->as_expression();
    // A constant less a product, c - k * x (c + -(k * x)), with c free of NaNs and k finite and
    // not zero, is one MAD of k and -x: -(k * x) and k * -x are the same bits, zeros, infinities
    // and NaNs included (a NaN product is x's, whose sign the negation flips either way), and
    // the sum has at most one NaN operand. smoothstep's 3.0 - 2.0 * t is one.
    int negate = -1;
    if (product != nullptr && product->operation == ir_op_neg) {
        ir_expression *inner = product->operands[0]->as_expression();
        if (!expr->type->is_float() || !nan_free_constant(expr->operands[1 - m]) || inner == nullptr ||
            inner->operation != ir_op_mul)
            return false;
        if (finite_nonzero_constant(inner->operands[0])) negate = 1;
        else if (finite_nonzero_constant(inner->operands[1])) negate = 0;
        else return false;
        product = inner;
    }
    if (product == nullptr || product->operation != ir_op_mul) return false;
    st_zirc_src a, b, c;
    if (!operand_value(v, product->operands[0], &a) || !operand_value(v, product->operands[1], &b) ||
        !operand_value(v, expr->operands[1 - m], &c))
        return true;
    if (negate == 0) a = negated(a);
    if (negate == 1) b = negated(b);
    v->last_result = st_zirc_new_temp(v, expr->type);
    const st_zirc_src r = v->last_result;
    st_zirc_emit1(v, expr, ZIRC_OPCODE_MAD, result_dst(r, expr->type), a, b, c);
    v->last_result = r;
    return true;
}

bool st_zirc_try_emit_set(glsl_to_zirc_visitor *v, ir_expression *expr) {
    // cond ? 1.0 : 0.0 of a float <, >, <= or >= (a select by the compare's mask with native
    // integers) is the compare that stores 1.0 or 0.0 itself: a NaN fails both alike.
    if (expr->operation != ir_op_csel || v->ctx == nullptr || !v->ctx->limits.native_integers || !expr->type->is_float() ||
        !constant_of(expr->operands[1], 1.0f) || !constant_of(expr->operands[2], 0.0f))
        return false;
    ir_expression *compare = expr->operands[0]->as_expression();
    if (compare == nullptr) return false;
    uint32_t opcode = ZIRC_OPCODE_SLT;
    bool swapped = false;
    switch (compare->operation) {
    case ir_op_less: break;
    case ir_op_greater: swapped = true; break;
    case ir_op_lequal: opcode = ZIRC_OPCODE_SGE, swapped = true; break;
    case ir_op_gequal: opcode = ZIRC_OPCODE_SGE; break;
    default: return false;  // not a compare of two operands
    }
    if (!compare->operands[0]->type->is_float() || !compare->operands[1]->type->is_float()) return false;
    st_zirc_src a, b;
    if (!operand_value(v, compare->operands[swapped ? 1 : 0], &a) || !operand_value(v, compare->operands[swapped ? 0 : 1], &b))
        return true;
    const st_zirc_src r = st_zirc_new_temp(v, expr->type);
    // The emit step makes a compare of native integers the one storing a mask: this one keeps
    // the compare storing 1.0 or 0.0.
    st_zirc_emit1(v, expr, opcode, result_dst(r, expr->type), a, b)->opcode = opcode;
    v->last_result = r;
    return true;
}

bool st_zirc_try_emit_and_not(glsl_to_zirc_visitor *v, ir_expression *expr, int t) {
    ir_expression *inverted = expr->operands[t]->as_expression();
    if (inverted == nullptr || inverted->operation != ir_op_logic_not) return false;
    st_zirc_src a, b;
    if (!operand_value(v, expr->operands[1 - t], &a) || !operand_value(v, inverted->operands[0], &b)) return true;
    b.negate = ~b.negate;
    const st_zirc_src r = st_zirc_new_temp(v, expr->type);
    st_zirc_emit1(v, expr, ZIRC_OPCODE_MAD, st_zirc_dst_from_src(r), a, b, a);  // a * (1 - b)
    v->last_result = r;
    return true;
}

void glsl_to_zirc_visitor::visit_expression(ir_expression *ir) {
    if (ir->operation == ir_op_add && (st_zirc_try_emit_mad(this, ir, 1) || st_zirc_try_emit_mad(this, ir, 0))) return;
    if (st_zirc_try_emit_set(this, ir)) return;
    if (!has_native_integers && ir->operation == ir_op_logic_and &&
        (st_zirc_try_emit_and_not(this, ir, 1) || st_zirc_try_emit_and_not(this, ir, 0)))
        return;
    expr_state e{};
    e.v = this;
    e.ir = ir;
    const unsigned n = ir_expression_operand_count(ir);
    for (unsigned i = 0; i < n && i < 4; ++i) {
        if (!operand_value(this, ir->operands[i], &e.op[i])) {
            last_result = st_zirc_undef_src();
            return;
        }
    }
    e.R = st_zirc_new_temp(this, ir->type);
    e.D = result_dst(e.R, ir->type);
    if (ir->operation < 0 || ir->operation >= ir_expression_operation_count) {
        last_result = e.R;
        return;
    }
    const expr_row &r = expr_table[ir->operation];
    e.opcode = r.opcode;
    e.alt = r.alt;
    r.handler(e);
    last_result = e.R;
}
