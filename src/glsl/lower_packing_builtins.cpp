// Packing built-ins lowering: the pack and unpack operations become integer and float
// arithmetic on 32-bit words.
#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

// Rewrites packing and unpacking expressions as shifts, masks, conversions and, for half floats,
// nested ifs. The visitor maps an operation to one of these bits, tests it against its mask, and
// builds a replacement value whose supporting statements collect in a pending list. That list is
// then moved ahead of the current statement, so the temporaries are filled before the new value
// reads them. The builder helpers share the context and the factory, which are set up afresh for
// each rewritten expression. A separate census check uses the same bits to tell whether the pass
// has work to do.
enum packing_bits : int {
    pack_snorm_2x16 = 0x0001,
    unpack_snorm_2x16 = 0x0002,
    pack_unorm_2x16 = 0x0004,
    unpack_unorm_2x16 = 0x0008,
    pack_half_2x16 = 0x0010,
    unpack_half_2x16 = 0x0020,
    pack_snorm_4x8 = 0x0100,
    unpack_snorm_4x8 = 0x0200,
    pack_unorm_4x8 = 0x0400,
    unpack_unorm_4x8 = 0x0800,
};

// The operations this lowering rewrites.
constexpr int kLoweredOperations = 0x0F3F;

// Operations outside the packing set map to 0, which fails a test against any mask, so callers can
// pass in an arbitrary operation number.
int bit_of(int op) {
    switch (op) {
    case ir_op_pack_snorm_2x16: return pack_snorm_2x16;
    case ir_op_unpack_snorm_2x16: return unpack_snorm_2x16;
    case ir_op_pack_unorm_2x16: return pack_unorm_2x16;
    case ir_op_unpack_unorm_2x16: return unpack_unorm_2x16;
    case ir_op_pack_half_2x16: return pack_half_2x16;
    case ir_op_unpack_half_2x16: return unpack_half_2x16;
    case ir_op_pack_snorm_4x8: return pack_snorm_4x8;
    case ir_op_unpack_snorm_4x8: return unpack_snorm_4x8;
    case ir_op_pack_unorm_4x8: return pack_unorm_4x8;
    case ir_op_unpack_unorm_4x8: return unpack_unorm_4x8;
    default: return 0;
    }
}

class lower_packing_builtins_visitor : public ir_rvalue_visitor {
public:
    explicit lower_packing_builtins_visitor(int mask) : mask_(mask) {}
    bool progress = false;

    // The replacement needs extra statements, so an expression met without a current statement is
    // left alone: there would be nowhere to link them.
    void rewrite_rvalue(ir_rvalue **place) override {
        ir_expression *e = *place != nullptr ? (*place)->as_expression() : nullptr;
        if (e == nullptr || (bit_of(e->operation) & mask_) == 0 || current_statement == nullptr) return;
        ctx_ = pool_parent_of(e);
        ir_rvalue *x = e->operands[0];
        // The operand lives on inside the new tree while the old expression is dropped, so it is
        // moved to the context that owned that expression.
        pool_reparent(ctx_, x);
        pending_.make_empty();
        factory_ = ir_build_factory{&pending_, ctx_};
        ir_rvalue *r = nullptr;
        switch (e->operation) {
        // Negative results stay in two's complement after i2u: -1.0 becomes -32767, or 0xFFFF8001,
        // and the packing helper keeps only the low 16 bits, 0x8001.
        case ir_op_pack_snorm_2x16: r = pack_uvec2(i2u(f2i(round_even(mul(clamp_pm1(x), fc(32767.0f)))))); break;
        case ir_op_pack_snorm_4x8: r = pack_uvec4(i2u(f2i(round_even(mul(clamp_pm1(x), fc(127.0f)))))); break;
        case ir_op_pack_unorm_2x16: r = pack_uvec2(f2u(round_even(mul(un(ir_op_saturate, x), fc(65535.0f))))); break;
        // Ties round to the even integer: 0.5 * 255 is 127.5 and packs as 128.
        case ir_op_pack_unorm_4x8: r = pack_uvec4(f2u(round_even(mul(un(ir_op_saturate, x), fc(255.0f))))); break;
        case ir_op_unpack_snorm_2x16:
            // The shift left and then right as a signed integer extends the sign of the 16-bit
            // field: 0x8001 becomes -32767 and gives -1.0. The clamp is needed for 0x8000, since
            // -32768 / 32767 lies just below -1.
            r = clamp_pm1(bin(ir_op_div,
                              un(ir_op_i2f, bin(ir_op_rshift, bin(ir_op_lshift, un(ir_op_u2i, split_uvec2(x)), ic(16)), ic(16))),
                              fc(32767.0f)));
            break;
        case ir_op_unpack_snorm_4x8:
            // The same sign extension for 8-bit fields, by 24 bits: 0x81 becomes -127 and gives
            // -1.0, while 0x80 gives -128 / 127 and relies on the clamp.
            r = clamp_pm1(bin(ir_op_div,
                              un(ir_op_i2f, bin(ir_op_rshift, bin(ir_op_lshift, un(ir_op_u2i, split_uvec4(x)), uc(24)), uc(24))),
                              fc(127.0f)));
            break;
        case ir_op_unpack_unorm_2x16: r = bin(ir_op_div, un(ir_op_u2f, split_uvec2(x)), fc(65535.0f)); break;
        case ir_op_unpack_unorm_4x8: r = bin(ir_op_div, un(ir_op_u2f, split_uvec4(x)), fc(255.0f)); break;
        case ir_op_pack_half_2x16: r = pack_half(x); break;
        case ir_op_unpack_half_2x16: r = unpack_half(x); break;
        default: break;
        }
        if (r == nullptr) return;
        *place = r;
        // Taking the head each time and linking it directly before the statement keeps the order
        // in which the statements were built, so a temporary is declared and set before it is
        // read.
        while (!pending_.is_empty()) {
            exec_node *n = pending_.head();
            n->unlink();
            current_statement->link_before(n);
        }
        ctx_ = nullptr;
        progress = true;
    }

private:
    int mask_;
    void *ctx_ = nullptr;
    exec_node_list pending_;
    ir_build_factory factory_{nullptr, nullptr};

    ir_constant *uc(uint32_t v) { return ir_constant::from_uint(ctx_, v); }
    ir_constant *ic(int32_t v) { return ir_constant::from_int(ctx_, v); }
    ir_constant *fc(float v) { return ir_constant::from_float(ctx_, v); }
    ir_expression *un(int op, ir_rvalue *a) { return ir_new<ir_expression>(ctx_, op, a); }
    ir_expression *bin(int op, ir_rvalue *a, ir_rvalue *b) { return ir_new<ir_expression>(ctx_, op, a, b); }
    ir_expression *mul(ir_rvalue *a, ir_rvalue *b) { return bin(ir_op_mul, a, b); }
    ir_expression *round_even(ir_rvalue *a) { return un(ir_op_round_even, a); }
    ir_expression *f2i(ir_rvalue *a) { return un(ir_op_f2i, a); }
    ir_expression *f2u(ir_rvalue *a) { return un(ir_op_f2u, a); }
    ir_expression *i2u(ir_rvalue *a) { return un(ir_op_i2u, a); }
    ir_expression *clamp_pm1(ir_rvalue *a) { return bin(ir_op_min, bin(ir_op_max, a, fc(-1.0f)), fc(1.0f)); }
    ir_dereference_variable *ref(ir_variable *v) { return ir_new<ir_dereference_variable>(ctx_, v); }
    ir_swizzle *c(ir_variable *v, unsigned k) { return ir_new<ir_swizzle>(ctx_, ref(v), k, 0u, 0u, 0u, 1u); }
    ir_variable *temp(const glsl_type_desc *t, const char *name) { return ir_build_temp(&factory_, t, name); }
    // The mask selects the components written, with bit 0 for x: 1u writes x and 2u writes y. The
    // assignment is emitted at once.
    void set(ir_variable *v, ir_rvalue *value, unsigned mask) {
        ir_build_emit(&factory_, ir_new<ir_assignment>(ctx_, ref(v), value, nullptr, mask));
    }
    // The mask covers the full width of the variable: 1 for a scalar, 3 for a uvec2, 15 for a
    // uvec4.
    void set_all(ir_variable *v, ir_rvalue *value) { set(v, value, (1u << v->type->rows) - 1u); }
    // Unlike set(), this only builds the assignment. It is meant for an ir_if branch, and emitting
    // it would make the write unconditional.
    ir_assignment *assign(ir_variable *v, ir_rvalue *value) { return ir_new<ir_assignment>(ctx_, ref(v), value, nullptr, 1u); }

    ir_rvalue *pack_uvec2(ir_rvalue *v) {
        ir_variable *t = temp(&glsl_type_uvec2, "tmp_pack_uvec2_to_uint");
        set_all(t, v);
        // Component 0 is masked because a negative value carries ones in its upper half, which
        // would overwrite component 1. Component 1 needs no mask, as the shift pushes its upper
        // bits out.
        return bin(ir_op_bit_or, bin(ir_op_lshift, c(t, 1), uc(16)), bin(ir_op_bit_and, c(t, 0), uc(0xFFFF)));
    }
    ir_rvalue *pack_uvec4(ir_rvalue *v) {
        ir_variable *t = temp(&glsl_type_uvec4, "tmp_pack_uvec4_to_uint");
        // All four components are masked before shifting, since sign bits of a lower byte would
        // otherwise spill into the bytes above it.
        set_all(t, bin(ir_op_bit_and, v, uc(255)));
        return bin(ir_op_bit_or, bin(ir_op_bit_or, bin(ir_op_lshift, c(t, 3), uc(24)), bin(ir_op_lshift, c(t, 2), uc(16))),
                   bin(ir_op_bit_or, bin(ir_op_lshift, c(t, 1), uc(8)), c(t, 0)));
    }
    // The word is stored in a temporary first because it is read twice, and the operand must
    // appear in the tree only once. Component 0 receives the low half.
    ir_rvalue *split_uvec2(ir_rvalue *v) {
        ir_variable *u = temp(&glsl_type_uint, "tmp_unpack_uint_to_uvec2_u");
        set_all(u, v);
        ir_variable *u2 = temp(&glsl_type_uvec2, "tmp_unpack_uint_to_uvec2_u2");
        set(u2, bin(ir_op_bit_and, ref(u), uc(0xFFFF)), 1u);
        set(u2, bin(ir_op_rshift, ref(u), uc(16)), 2u);
        return ref(u2);
    }
    ir_rvalue *split_uvec4(ir_rvalue *v) {
        ir_variable *u = temp(&glsl_type_uint, "tmp_unpack_uint_to_uvec4_u");
        set_all(u, v);
        ir_variable *u4 = temp(&glsl_type_uvec4, "tmp_unpack_uint_to_uvec4_u4");
        set(u4, bin(ir_op_bit_and, ref(u), uc(255)), 1u);
        set(u4, bin(ir_op_bit_and, bin(ir_op_rshift, ref(u), uc(8)), uc(255)), 2u);
        set(u4, bin(ir_op_bit_and, bin(ir_op_rshift, ref(u), uc(16)), uc(255)), 4u);
        set(u4, bin(ir_op_rshift, ref(u), uc(24)), 8u);
        return ref(u4);
    }

    // One half of a float without its sign, from the masked exponent and mantissa bits.
    ir_rvalue *half_without_sign(ir_rvalue *fv, ir_rvalue *ev, ir_rvalue *mv) {
        ir_variable *u16 = temp(&glsl_type_uint, "tmp_pack_half_1x16_u16");
        ir_variable *f = temp(&glsl_type_float, "tmp_pack_half_1x16_f");
        set_all(f, fv);
        ir_variable *e = temp(&glsl_type_uint, "tmp_pack_half_1x16_e");
        set_all(e, ev);
        ir_variable *m = temp(&glsl_type_uint, "tmp_pack_half_1x16_m");
        set_all(m, mv);
        // Subtracting 0x38000000 changes the exponent bias from 127 to 15 and the shift moves it
        // into place: for 1.0, 0x3F800000 gives 0x3C00. The rounded mantissa is added, not ORed,
        // so that a carry reaches the exponent: mantissa 0x7FFFFF rounds to 1024 and gives 0x4000,
        // which is 2.0. From 65536 upwards, infinity included, the result is 0x7C00.
        ir_if *normal = ir_build_if(
            bin(ir_op_less, ref(e), uc(0x47800000)),
            assign(u16, bin(ir_op_add, bin(ir_op_rshift, bin(ir_op_sub, ref(e), uc(0x38000000)), uc(13)),
                            f2u(round_even(bin(ir_op_div, un(ir_op_u2f, ref(m)), fc(8192.0f)))))),
            assign(u16, uc(0x7C00)));
        // Below 2^-14 the half is zero or subnormal and counts units of 2^-24, so scaling by 2^24
        // gives the bits directly: 2^-24 becomes 1. Rounding up to 1024 yields 0x0400, the
        // smallest normal half. The float still has its sign here, hence the abs.
        ir_if *small = ir_build_if(bin(ir_op_less, ref(e), uc(0x38800000)),
                                   assign(u16, f2u(round_even(mul(un(ir_op_abs, ref(f)), fc(16777216.0f))))), normal);
        // The ifs are built from the inside out, so this test runs first. Without it a NaN, whose
        // exponent is the largest, would fall through to the infinity branch.
        ir_if *nan = ir_build_if(bin(ir_op_logic_and, bin(ir_op_equal, ref(e), uc(0x7F800000)),
                                     un(ir_op_logic_not, bin(ir_op_equal, ref(m), uc(0)))),
                                 assign(u16, uc(0x7FFF)), small);
        ir_build_emit(&factory_, nan);
        return ref(u16);
    }

    ir_rvalue *pack_half(ir_rvalue *x) {
        ir_variable *f = temp(&glsl_type_vec2, "tmp_pack_half_2x16_f");
        set_all(f, x);
        ir_variable *f32 = temp(&glsl_type_uvec2, "tmp_pack_half_2x16_f32");
        set_all(f32, un(ir_op_bitcast_f2u, ref(f)));
        ir_variable *f16 = temp(&glsl_type_uvec2, "tmp_pack_half_2x16_f16");
        ir_variable *e = temp(&glsl_type_uvec2, "tmp_pack_half_2x16_e");
        set_all(e, bin(ir_op_bit_and, ref(f32), uc(0x7F800000)));
        ir_variable *m = temp(&glsl_type_uvec2, "tmp_pack_half_2x16_m");
        set_all(m, bin(ir_op_bit_and, ref(f32), uc(0x7FFFFF)));
        set(f16, half_without_sign(c(f, 0), c(e, 0), c(m, 0)), 1u);
        set(f16, half_without_sign(c(f, 1), c(e, 1), c(m, 1)), 2u);
        // The sign is merged last, moved from bit 31 to bit 15 for both components, after the two
        // unsigned halves have been written. The pair (1.0, -2.0) gives 0x3C00 and 0xC000, packed
        // as 0xC0003C00.
        set_all(f16, bin(ir_op_bit_or, ref(f16), bin(ir_op_rshift, bin(ir_op_bit_and, ref(f32), uc(0x80000000u)), uc(16))));
        return bin(ir_op_bit_or, bin(ir_op_lshift, c(f16, 1), uc(16)), c(f16, 0));
    }

    // Expects the exponent and mantissa bits still in their half positions, masked with 0x7C00 and
    // 0x03FF, and returns the bits of the float as a uint so that the caller can OR in the sign.
    ir_rvalue *float_without_sign(ir_rvalue *ev, ir_rvalue *mv) {
        ir_variable *u32 = temp(&glsl_type_uint, "tmp_unpack_half_1x16_u32");
        ir_variable *e = temp(&glsl_type_uint, "tmp_unpack_half_1x16_e");
        set_all(e, ev);
        ir_variable *m = temp(&glsl_type_uint, "tmp_unpack_half_1x16_m");
        set_all(m, mv);
        // Reached only with the exponent bits all ones: a zero mantissa means infinity, and any
        // other becomes a single NaN pattern, so the NaN payload is not kept.
        ir_if *inf = ir_build_if(bin(ir_op_equal, ref(m), uc(0)), assign(u32, uc(0x7F800000)), assign(u32, uc(0x7FFFFFFF)));
        // Adding 0x1C000, which is 112 << 10, changes the bias from 15 to 127 before the shift:
        // 0x3C00 becomes 0x1FC00, then 0x3F800000, which is 1.0.
        ir_if *normal = ir_build_if(bin(ir_op_less, ref(e), uc(0x7C00)),
                                    assign(u32, bin(ir_op_lshift, bin(ir_op_bit_or, bin(ir_op_add, ref(e), uc(0x1C000)), ref(m)), uc(13))),
                                    inf);
        // A zero exponent means zero or a subnormal, worth mantissa / 2^24. The division yields a
        // normal float, whose bits are taken; mantissa 0 gives 0.0.
        ir_if *zero = ir_build_if(bin(ir_op_equal, ref(e), uc(0)),
                                  assign(u32, un(ir_op_bitcast_f2u, bin(ir_op_div, un(ir_op_u2f, ref(m)), fc(16777216.0f)))),
                                  normal);
        ir_build_emit(&factory_, zero);
        return ref(u32);
    }

    ir_rvalue *unpack_half(ir_rvalue *x) {
        ir_variable *f16 = temp(&glsl_type_uvec2, "tmp_unpack_half_2x16_f16");
        set_all(f16, split_uvec2(x));
        ir_variable *f32 = temp(&glsl_type_uvec2, "tmp_unpack_half_2x16_f32");
        ir_variable *e = temp(&glsl_type_uvec2, "tmp_unpack_half_2x16_e");
        set_all(e, bin(ir_op_bit_and, ref(f16), uc(0x7C00)));
        ir_variable *m = temp(&glsl_type_uvec2, "tmp_unpack_half_2x16_m");
        set_all(m, bin(ir_op_bit_and, ref(f16), uc(1023)));
        set(f32, float_without_sign(c(e, 0), c(m, 0)), 1u);
        set(f32, float_without_sign(c(e, 1), c(m, 1)), 2u);
        // Bit 15 of each half moves up to bit 31: 0xC000 first gives 0x40000000, then 0xC0000000,
        // which is -2.0. Working on bits also keeps the sign of a negative zero.
        set_all(f32, bin(ir_op_bit_or, ref(f32), bin(ir_op_lshift, bin(ir_op_bit_and, ref(f16), uc(0x8000)), uc(16))));
        return un(ir_op_bitcast_u2f, ref(f32));
    }
};

}  // namespace

bool lower_packing_builtins(exec_node_list *instructions) {
    lower_packing_builtins_visitor v(kLoweredOperations);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}

// Tests the same mask that the pass is given, so the two stay in agreement when an operation is
// added to or removed from kLoweredOperations.
bool lower_packing_builtins_may_act(const ir_census &c) {
    for (int op = 0; op < ir_expression_operation_count; ++op)
        if ((bit_of(op) & kLoweredOperations) != 0 && c.has(op)) return true;
    return false;
}
