// Constant evaluation of IR values and of built-in function bodies. Every answer is a new
// constant in the memory context of the node evaluated (or an existing one where noted), or
// null; the IR read is never changed. Integer edge cases (division by zero, INT_MIN / -1,
// shifts past 31, out-of-range conversions) go through the defined helpers of ir_numeric.h.
#include <float.h>
#include <math.h>
#include <string.h>

#include <bit>

#include "glsl/ir.h"
#include "glsl/ir_numeric.h"
#include "util/half_float.h"
#include "util/hash_table.h"
#include "util/numeric.h"
#include "util/pool.h"

namespace {

// A double rounded to the nearest float, infinity past the float range, without the
// undefined out-of-range conversion.
float to_float(double d) {
    constexpr double overflow = 0x1.ffffffp127;  // FLT_MAX plus half an ulp: ties go to infinity
    if (d >= overflow) return INFINITY;
    if (d <= -overflow) return -INFINITY;
    // Between FLT_MAX and the limit the nearest float is FLT_MAX, but the cast would be out of
    // range, so it is returned directly. A NaN fails all four tests and goes through the cast as
    // NaN.
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

uint64_t bits_of(double d) { return std::bit_cast<uint64_t>(d); }
double double_from_bits(uint64_t u) { return std::bit_cast<double>(u); }

// A NaN fails both comparisons and comes back unchanged, so the result lies within lo and hi for
// ordered input only.
float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

uint32_t pack_norm(float x, float lo, float scale, uint32_t mask) {
    // The mask trims the sign bits of a negative result. With scale 127, -1.0 rounds to -127,
    // which is 0xFFFFFF81 in 32 bits and 0x81 after the mask; without it the byte would overwrite
    // its neighbours when packed.
    return static_cast<uint32_t>(util_round_nearest_even(clampf(x, lo, 1.0f) * scale)) & mask;
}

uint32_t reverse_bits(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

int32_t find_msb(uint32_t bits, bool is_signed) {
    // For a negative int the highest bit that differs from the sign is wanted, so the bits are
    // inverted first. The value -256 becomes 255, whose top bit is 7.
    const uint32_t v = is_signed && static_cast<int32_t>(bits) < 0 ? ~bits : bits;
    if (v == 0) return -1;  // 0, and int -1 (all ones)
    return 31 - std::countl_zero(v);
}

uint32_t field_mask(int32_t bits) {
    // A shift by 32 is undefined for a 32-bit value, so the full width has its own answer. Four
    // bits give 0xF and zero bits give 0. Callers must rule out negative widths first.
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// A result that is not a normal number becomes zero with the sign of x.
float ldexp_float(float x, int32_t e) {
    const float r = to_float(ldexp(static_cast<double>(x), e));
    return isnormal(r) ? r : copysignf(0.0f, x);
}
double ldexp_double(double x, int32_t e) {
    const double r = ldexp(x, e);
    return isnormal(r) ? r : copysign(0.0, x);
}

void copy_raw(ir_constant_data *dst, unsigned at, const ir_constant *src, unsigned i, uint32_t kind) {
    if (at >= 16 || i >= 16) return;
    switch (kind) {
    case GLSL_KIND_DOUBLE: dst->d[at] = src->value.d[i]; break;
    case GLSL_KIND_BOOL: dst->b[at] = src->value.b[i]; break;
    default: dst->u[at] = src->value.u[i]; break;
    }
}

ir_constant *new_constant(ir_instruction *node, const glsl_type_desc *t, const ir_constant_data *data) {
    return ir_new<ir_constant>(ir_node_context(node), t, data);
}

// The folding of one expression whose operands are constants.
struct folder {
    // unary, binary and ternary read op and write r; evaluate_constant fills op first and turns r
    // into a constant afterwards. Because r starts at zero, a case that writes nothing gives a
    // zero result.
    ir_expression *e;
    ir_constant *op[4];
    ir_constant_data r{};

    unsigned comps(const ir_constant *c) const { return c->type->components() < 16 ? c->type->components() : 16; }
    // The component count of the expression: operand 1's unless it is absent or scalar.
    unsigned count() const {
        // For a vec3 minus a float the second operand is scalar, so the count is 3 from the first;
        // for a float minus a vec3 it is 3 from the second.
        if (op[1] != nullptr && !op[1]->type->is_scalar()) return comps(op[1]);
        return comps(op[0]);
    }
    // A scalar operand is read from slot 0 for every i, which spreads it over the other operand's
    // components.
    static unsigned at(const ir_constant *c, unsigned i) { return c->type->is_scalar() ? 0 : i; }

    bool unary();
    bool binary();
    bool ternary();
    void matrix_product();
};

// True means the operation is folded, even where the operand's kind matches no branch and r stays
// zero; false makes evaluate_constant return null. binary and ternary keep the same rule.
bool folder::unary() {
    const ir_constant *a = op[0];
    const unsigned n = comps(a);
    const uint32_t kind = a->type->base_kind;
    const uint32_t rkind = e->type->base_kind;
    const bool is_int = kind == GLSL_KIND_INT;
    switch (e->operation) {
    case ir_op_bit_not:
        if (a->type->is_integer()) for (unsigned i = 0; i < n; ++i) r.u[i] = ~a->value.u[i];
        return true;
    case ir_op_logic_not:
        if (kind == GLSL_KIND_BOOL) for (unsigned i = 0; i < n; ++i) r.b[i] = a->value.b[i] == 0;
        return true;
    case ir_op_neg:
        for (unsigned i = 0; i < n; ++i) {
            // Unsigned subtraction wraps, so negating INT_MIN gives INT_MIN without signed
            // overflow. Float and double flip the sign bit instead, which also turns 0.0 into
            // -0.0.
            if (rkind == GLSL_KIND_UINT || rkind == GLSL_KIND_INT) r.u[i] = 0u - a->value.u[i];
            else if (rkind == GLSL_KIND_FLOAT) r.u[i] = a->value.u[i] ^ 0x80000000u;
            else if (rkind == GLSL_KIND_DOUBLE) r.d[i] = double_from_bits(bits_of(a->value.d[i]) ^ (uint64_t(1) << 63));
        }
        return true;
    case ir_op_abs:
        for (unsigned i = 0; i < n; ++i) {
            // INT_MIN has no positive counterpart in 32 bits, so the negation goes through
            // ir_neg_wrap. Float and double clear the sign bit, so -0.0 becomes 0.0.
            if (rkind == GLSL_KIND_INT) r.i[i] = a->value.i[i] < 0 ? ir_neg_wrap(a->value.i[i]) : a->value.i[i];
            else if (rkind == GLSL_KIND_UINT) r.u[i] = a->value.u[i];
            else if (rkind == GLSL_KIND_FLOAT) r.u[i] = a->value.u[i] & 0x7FFFFFFFu;
            else if (rkind == GLSL_KIND_DOUBLE) r.d[i] = double_from_bits(bits_of(a->value.d[i]) & ~(uint64_t(1) << 63));
        }
        return true;
    case ir_op_sign:
        for (unsigned i = 0; i < n; ++i) {
            if (rkind == GLSL_KIND_INT) r.i[i] = (a->value.i[i] > 0) - (a->value.i[i] < 0);
            else if (rkind == GLSL_KIND_FLOAT) {
                const float x = a->value.f[i];
                // Both zeros and NaN fail the two comparisons and give 0.0.
                r.f[i] = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
            } else if (rkind == GLSL_KIND_DOUBLE) {
                const double x = a->value.d[i];
                r.d[i] = x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
            }
        }
        return true;
    case ir_op_rcp:
        for (unsigned i = 0; i < n; ++i) {
            // An input of 0.0 or -0.0 is not divided by and gives 0.0. The rsq case below has no
            // such test, so 0.0 gives infinity there.
            if (rkind == GLSL_KIND_FLOAT) r.f[i] = a->value.f[i] != 0.0f ? 1.0f / a->value.f[i] : 0.0f;
            else if (rkind == GLSL_KIND_DOUBLE) r.d[i] = a->value.d[i] != 0.0 ? 1.0 / a->value.d[i] : 0.0;
            else if (rkind == GLSL_KIND_UINT) r.u[i] = ir_div_uint(1u, a->value.u[i]);
            else if (rkind == GLSL_KIND_INT) r.i[i] = ir_div_int(1, a->value.i[i]);
        }
        return true;
    case ir_op_rsq:
        for (unsigned i = 0; i < n; ++i) {
            if (kind == GLSL_KIND_FLOAT) r.f[i] = 1.0f / sqrtf(a->value.f[i]);
            else if (kind == GLSL_KIND_DOUBLE) r.d[i] = 1.0 / sqrt(a->value.d[i]);
        }
        return true;
    case ir_op_sqrt:
        for (unsigned i = 0; i < n; ++i) {
            if (kind == GLSL_KIND_FLOAT) r.f[i] = sqrtf(a->value.f[i]);
            else if (kind == GLSL_KIND_DOUBLE) r.d[i] = sqrt(a->value.d[i]);
        }
        return true;
    case ir_op_exp:
    case ir_op_log:
    case ir_op_exp2:
    case ir_op_log2:
    case ir_op_sin:
    case ir_op_cos:
    case ir_op_asin:
    case ir_op_acos:
    case ir_op_atan:
    case ir_op_tan:
        if (kind != GLSL_KIND_FLOAT) return true;
        for (unsigned i = 0; i < n; ++i) {
            const float x = a->value.f[i];
            switch (e->operation) {
            case ir_op_exp: r.f[i] = expf(x); break;
            case ir_op_log: r.f[i] = logf(x); break;
            case ir_op_exp2: r.f[i] = exp2f(x); break;
            case ir_op_log2: r.f[i] = log2f(x); break;
            case ir_op_sin: r.f[i] = sinf(x); break;
            case ir_op_asin: r.f[i] = asinf(x); break;
            case ir_op_acos: r.f[i] = acosf(x); break;
            case ir_op_atan: r.f[i] = atanf(x); break;
            case ir_op_tan: r.f[i] = tanf(x); break;
            default: r.f[i] = cosf(x); break;
            }
        }
        return true;
    case ir_op_f2i: for (unsigned i = 0; i < n; ++i) r.i[i] = ir_float_to_int_trunc(a->value.f[i]); return true;
    // The 64-bit step holds the whole uint range, so 3000000000.0f is kept although it is past the
    // int range that f2i works in.
    case ir_op_f2u: for (unsigned i = 0; i < n; ++i) r.u[i] = ir_float_to_uint_via_int64(a->value.f[i]); return true;
    case ir_op_d2i: for (unsigned i = 0; i < n; ++i) r.i[i] = ir_double_to_int_trunc(a->value.d[i]); return true;
    case ir_op_d2u: for (unsigned i = 0; i < n; ++i) r.u[i] = ir_double_to_uint_via_int64(a->value.d[i]); return true;
    case ir_op_i2f: for (unsigned i = 0; i < n; ++i) r.f[i] = static_cast<float>(a->value.i[i]); return true;
    case ir_op_u2f: for (unsigned i = 0; i < n; ++i) r.f[i] = static_cast<float>(a->value.u[i]); return true;
    case ir_op_d2f: for (unsigned i = 0; i < n; ++i) r.f[i] = to_float(a->value.d[i]); return true;
    case ir_op_f2d: for (unsigned i = 0; i < n; ++i) r.d[i] = static_cast<double>(a->value.f[i]); return true;
    case ir_op_i2d: for (unsigned i = 0; i < n; ++i) r.d[i] = static_cast<double>(a->value.i[i]); return true;
    case ir_op_u2d: for (unsigned i = 0; i < n; ++i) r.d[i] = static_cast<double>(a->value.u[i]); return true;
    case ir_op_f2b: for (unsigned i = 0; i < n; ++i) r.b[i] = a->value.f[i] != 0.0f; return true;
    case ir_op_d2b: for (unsigned i = 0; i < n; ++i) r.b[i] = a->value.d[i] != 0.0; return true;
    case ir_op_i2b: for (unsigned i = 0; i < n; ++i) r.b[i] = a->value.u[i] != 0; return true;
    case ir_op_b2f: for (unsigned i = 0; i < n; ++i) r.f[i] = a->value.b[i] != 0 ? 1.0f : 0.0f; return true;
    case ir_op_b2i: for (unsigned i = 0; i < n; ++i) r.i[i] = a->value.b[i] != 0 ? 1 : 0; return true;
    case ir_op_i2u:
    case ir_op_u2i:
    case ir_op_bitcast_i2f:
    case ir_op_bitcast_f2i:
    case ir_op_bitcast_u2f:
    case ir_op_bitcast_f2u:
        // These operations keep the 32 bits and change only how they are read. The int -1 becomes
        // uint 4294967295, and the float 1.0 becomes int 1065353216, which is 0x3F800000.
        for (unsigned i = 0; i < n; ++i) r.u[i] = a->value.u[i];
        return true;
    case ir_op_any:
        for (unsigned i = 0; i < n; ++i) r.b[0] |= a->value.b[i] != 0;
        return true;
    case ir_op_trunc:
    case ir_op_ceil:
    case ir_op_floor:
        for (unsigned i = 0; i < n; ++i) {
            if (kind == GLSL_KIND_FLOAT) {
                const float x = a->value.f[i];
                r.f[i] = e->operation == ir_op_trunc ? truncf(x) : e->operation == ir_op_ceil ? ceilf(x) : floorf(x);
            } else if (kind == GLSL_KIND_DOUBLE) {
                const double x = a->value.d[i];
                r.d[i] = e->operation == ir_op_trunc ? trunc(x) : e->operation == ir_op_ceil ? ceil(x) : floor(x);
            }
        }
        return true;
    case ir_op_fract:
        for (unsigned i = 0; i < n; ++i) {
            if (rkind == GLSL_KIND_FLOAT) {
                const double x = a->value.f[i];
                // floor rounds down, so negative values work too: -0.25 gives -0.25 - (-1.0) =
                // 0.75. The difference is taken in double and narrowed at the end.
                r.f[i] = to_float(x - floor(x));
            } else if (rkind == GLSL_KIND_DOUBLE) {
                r.d[i] = a->value.d[i] - floor(a->value.d[i]);
            }
        }
        return true;
    case ir_op_round_even:
        for (unsigned i = 0; i < n; ++i) {
            // nearbyint follows the rounding mode of the thread, which must be the default, to
            // nearest even: 2.5 gives 2.0 and 3.5 gives 4.0.
            if (kind == GLSL_KIND_FLOAT) r.f[i] = nearbyintf(a->value.f[i]);
            else if (kind == GLSL_KIND_DOUBLE) r.d[i] = nearbyint(a->value.d[i]);
        }
        return true;
    case ir_op_dFdx:
    case ir_op_dFdx_coarse:
    case ir_op_dFdx_fine:
    case ir_op_dFdy:
    case ir_op_dFdy_coarse:
    case ir_op_dFdy_fine: return true;  // a constant does not vary
    case ir_op_pack_snorm_2x16:
        // Component 0 goes to the low half. For (1.0, -1.0) the halves are 0x7FFF and 0x8001,
        // packed as 0x80017FFF.
        r.u[0] = pack_norm(a->value.f[0], -1.0f, 32767.0f, 0xFFFFu) |
                 (pack_norm(a->value.f[1], -1.0f, 32767.0f, 0xFFFFu) << 16);
        return true;
    case ir_op_pack_snorm_4x8:
        for (unsigned i = 0; i < 4; ++i) r.u[0] |= pack_norm(a->value.f[i], -1.0f, 127.0f, 0xFFu) << (8 * i);
        return true;
    case ir_op_pack_unorm_2x16:
        r.u[0] = pack_norm(a->value.f[0], 0.0f, 65535.0f, 0xFFFFu) |
                 (pack_norm(a->value.f[1], 0.0f, 65535.0f, 0xFFFFu) << 16);
        return true;
    case ir_op_pack_unorm_4x8:
        // The product 0.5 * 255.0 is 127.5, which rounds to the even 128, so 0.5 is stored as byte
        // 0x80.
        for (unsigned i = 0; i < 4; ++i) r.u[0] |= pack_norm(a->value.f[i], 0.0f, 255.0f, 0xFFu) << (8 * i);
        return true;
    case ir_op_pack_half_2x16:
        r.u[0] = uint32_t(util_half_from_float(a->value.f[0])) | (uint32_t(util_half_from_float(a->value.f[1])) << 16);
        return true;
    case ir_op_unpack_snorm_2x16:
        for (unsigned i = 0; i < 2; ++i) {
            const int16_t h = static_cast<int16_t>(a->value.u[0] >> (16 * i));
            // The lowest code, -32768, divided by 32767 falls just below -1.0, so the clamp is
            // needed to keep it in range.
            r.f[i] = clampf(static_cast<float>(h) / 32767.0f, -1.0f, 1.0f);
        }
        return true;
    case ir_op_unpack_snorm_4x8:
        for (unsigned i = 0; i < 4; ++i) {
            const int8_t b = static_cast<int8_t>(a->value.u[0] >> (8 * i));
            r.f[i] = clampf(static_cast<float>(b) / 127.0f, -1.0f, 1.0f);
        }
        return true;
    case ir_op_unpack_unorm_2x16:
        for (unsigned i = 0; i < 2; ++i) r.f[i] = static_cast<float>((a->value.u[0] >> (16 * i)) & 0xFFFFu) / 65535.0f;
        return true;
    case ir_op_unpack_unorm_4x8:
        for (unsigned i = 0; i < 4; ++i) r.f[i] = static_cast<float>((a->value.u[0] >> (8 * i)) & 0xFFu) / 255.0f;
        return true;
    case ir_op_unpack_half_2x16:
        for (unsigned i = 0; i < 2; ++i) r.f[i] = util_float_from_half(static_cast<uint16_t>(a->value.u[0] >> (16 * i)));
        return true;
    case ir_op_bitfield_reverse: for (unsigned i = 0; i < n; ++i) r.u[i] = reverse_bits(a->value.u[i]); return true;
    case ir_op_bit_count:
        for (unsigned i = 0; i < n; ++i) r.i[i] = std::popcount(a->value.u[i]);
        return true;
    case ir_op_find_msb: for (unsigned i = 0; i < n; ++i) r.i[i] = find_msb(a->value.u[i], is_int); return true;
    case ir_op_find_lsb:
        // countr_zero gives 32 for zero, so the absence of a set bit is answered separately with
        // -1. The value 8 gives 3.
        for (unsigned i = 0; i < n; ++i) r.i[i] = a->value.u[i] == 0 ? -1 : std::countr_zero(a->value.u[i]);
        return true;
    case ir_op_saturate:
        for (unsigned i = 0; i < n; ++i) r.f[i] = clampf(a->value.f[i], 0.0f, 1.0f);
        return true;
    case ir_op_pack_double_2x32:
        // Component 0 is the low word. The pair (0, 0x3FF00000) makes 1.0, and unpack_double_2x32
        // splits it back in the same order.
        r.d[0] = double_from_bits(uint64_t(a->value.u[0]) | (uint64_t(a->value.u[1]) << 32));
        return true;
    case ir_op_unpack_double_2x32: {
        const uint64_t bits = bits_of(a->value.d[0]);
        r.u[0] = static_cast<uint32_t>(bits);
        r.u[1] = static_cast<uint32_t>(bits >> 32);
        return true;
    }
    default: return false;
    }
}

void folder::matrix_product() {
    const ir_constant *a = op[0];
    const ir_constant *b = op[1];
    // A vector on the left is a row vector.
    const unsigned n = a->type->is_vector() ? 1 : a->type->rows;
    // The inner size is the row count of b. It has to match the columns of a, or the length of a
    // when a is a row vector.
    const unsigned t = b->type->rows;
    const unsigned columns = b->type->columns;
    const bool is_double = a->type->is_double();
    for (unsigned j = 0; j < columns; ++j) {
        for (unsigned i = 0; i < n; ++i) {
            if (i + n * j >= 16) continue;
            if (is_double) {
                double sum = 0.0;
                // Both operands are stored by columns: row i, column k of a is slot i + n * k.
                // With a = 1, 2, 3, 4 as a 2 by 2 matrix and b = 5, 6, row 0 gives 1 * 5 + 3 * 6 =
                // 23 and row 1 gives 2 * 5 + 4 * 6 = 34.
                for (unsigned k = 0; k < t && i + n * k < 16 && k + t * j < 16; ++k)
                    sum += a->value.d[i + n * k] * b->value.d[k + t * j];
                r.d[i + n * j] = sum;
            } else {
                float sum = 0.0f;
                for (unsigned k = 0; k < t && i + n * k < 16 && k + t * j < 16; ++k)
                    sum += a->value.f[i + n * k] * b->value.f[k + t * j];
                r.f[i + n * j] = sum;
            }
        }
    }
}

bool folder::binary() {
    const ir_constant *a = op[0];
    const ir_constant *b = op[1];
    const uint32_t kind = a->type->base_kind;
    // Cases that read through at accept a scalar beside a vector. Those that use i for both
    // operands, such as the comparisons, need operands of the same size.
    const unsigned c = count();
    const unsigned n0 = comps(a);
    switch (e->operation) {
    case ir_op_add:
    case ir_op_sub:
        for (unsigned i = 0; i < c; ++i) {
            const unsigned x = at(a, i), y = at(b, i);
            const bool add = e->operation == ir_op_add;
            switch (kind) {
            case GLSL_KIND_UINT:
            // Integer sums are computed in u for both kinds: wrapping is defined there, so INT_MAX
            // + 1 gives INT_MIN, and the low 32 bits are the same for either sign.
            case GLSL_KIND_INT: r.u[i] = add ? a->value.u[x] + b->value.u[y] : a->value.u[x] - b->value.u[y]; break;
            case GLSL_KIND_FLOAT: r.f[i] = add ? a->value.f[x] + b->value.f[y] : a->value.f[x] - b->value.f[y]; break;
            case GLSL_KIND_DOUBLE: r.d[i] = add ? a->value.d[x] + b->value.d[y] : a->value.d[x] - b->value.d[y]; break;
            default: break;
            }
        }
        return true;
    case ir_op_mul:
        // Two vectors of the same type multiply component by component. Two non-scalars go to
        // matrix_product when their types differ, as in matrix times vector, or when both are
        // matrices of one type.
        if (!a->type->is_scalar() && !b->type->is_scalar() && (a->type != b->type || a->type->is_matrix())) {
            matrix_product();
            return true;
        }
        for (unsigned i = 0; i < c; ++i) {
            const unsigned x = at(a, i), y = at(b, i);
            switch (kind) {
            case GLSL_KIND_UINT:
            case GLSL_KIND_INT: r.u[i] = a->value.u[x] * b->value.u[y]; break;
            case GLSL_KIND_FLOAT: r.f[i] = a->value.f[x] * b->value.f[y]; break;
            case GLSL_KIND_DOUBLE: r.d[i] = a->value.d[x] * b->value.d[y]; break;
            default: break;
            }
        }
        return true;
    case ir_op_div:
    case ir_op_mod:
        for (unsigned i = 0; i < c; ++i) {
            const unsigned x = at(a, i), y = at(b, i);
            const bool div = e->operation == ir_op_div;
            switch (kind) {
            case GLSL_KIND_UINT:
                r.u[i] = div ? ir_div_uint(a->value.u[x], b->value.u[y]) : ir_mod_uint(a->value.u[x], b->value.u[y]);
                break;
            case GLSL_KIND_INT:
                r.i[i] = div ? ir_div_int(a->value.i[x], b->value.i[y]) : ir_mod_int(a->value.i[x], b->value.i[y]);
                break;
            case GLSL_KIND_FLOAT: {
                const float p = a->value.f[x], q = b->value.f[y];
                // The quotient is rounded down, so the remainder takes the sign of q: -1.0 mod 3.0
                // gives -1.0 - 3.0 * -1.0 = 2.0. Division has no test for a q of 0.0 and gives
                // infinity or NaN.
                r.f[i] = div ? p / q : p - q * floorf(p / q);
                break;
            }
            case GLSL_KIND_DOUBLE: {
                const double p = a->value.d[x], q = b->value.d[y];
                r.d[i] = div ? p / q : p - q * floor(p / q);
                break;
            }
            default: break;
            }
        }
        return true;
    case ir_op_less:
    case ir_op_greater:
    case ir_op_lequal:
    case ir_op_gequal:
        for (unsigned i = 0; i < n0; ++i) {
            int order = 0;  // -1 less, 1 greater, 0 equal, 2 unordered
            switch (kind) {
            case GLSL_KIND_UINT: order = a->value.u[i] < b->value.u[i] ? -1 : a->value.u[i] > b->value.u[i]; break;
            case GLSL_KIND_INT: order = a->value.i[i] < b->value.i[i] ? -1 : a->value.i[i] > b->value.i[i]; break;
            case GLSL_KIND_FLOAT: {
                const float p = a->value.f[i], q = b->value.f[i];
                // A NaN on either side makes all three tests fail and leaves order at 2, which
                // none of the four operations accepts. For this reason greater-or-equal cannot be
                // derived as the opposite of less.
                order = p < q ? -1 : p > q ? 1 : p == q ? 0 : 2;
                break;
            }
            case GLSL_KIND_DOUBLE: {
                const double p = a->value.d[i], q = b->value.d[i];
                order = p < q ? -1 : p > q ? 1 : p == q ? 0 : 2;
                break;
            }
            default: order = 2; break;
            }
            bool v = false;
            switch (e->operation) {
            case ir_op_less: v = order == -1; break;
            case ir_op_greater: v = order == 1; break;
            case ir_op_lequal: v = order == -1 || order == 0; break;
            default: v = order == 1 || order == 0; break;
            }
            r.b[i] = v;
        }
        return true;
    case ir_op_equal:
    case ir_op_nequal:
        for (unsigned i = 0; i < c; ++i) {
            bool eq = false;
            switch (kind) {
            case GLSL_KIND_UINT:
            case GLSL_KIND_INT: eq = a->value.u[i] == b->value.u[i]; break;
            case GLSL_KIND_FLOAT: eq = a->value.f[i] == b->value.f[i]; break;
            case GLSL_KIND_DOUBLE: eq = a->value.d[i] == b->value.d[i]; break;
            case GLSL_KIND_BOOL: eq = (a->value.b[i] != 0) == (b->value.b[i] != 0); break;
            default: break;
            }
            r.b[i] = e->operation == ir_op_equal ? eq : !eq;
        }
        return true;
    case ir_op_all_equal: r.b[0] = a->same_value_as(b); return true;
    case ir_op_any_nequal: r.b[0] = !a->same_value_as(b); return true;
    case ir_op_lshift:
    case ir_op_rshift:
        if (!a->type->is_integer() || !b->type->is_integer()) return true;
        for (unsigned i = 0; i < c; ++i) {
            const uint32_t v = a->value.u[at(a, i)];
            const uint32_t s = b->value.u[at(b, i)];  // the count modulo 32, negative counts included
            if (e->operation == ir_op_lshift) r.u[i] = ir_shl(v, s);
            else if (kind == GLSL_KIND_INT) r.i[i] = ir_shr_int(static_cast<int32_t>(v), s);
            else r.u[i] = ir_shr_uint(v, s);
        }
        return true;
    case ir_op_bit_and:
    case ir_op_bit_xor:
    case ir_op_bit_or:
        if (!a->type->is_integer()) return true;
        for (unsigned i = 0; i < c; ++i) {
            const uint32_t p = a->value.u[at(a, i)], q = b->value.u[at(b, i)];
            r.u[i] = e->operation == ir_op_bit_and ? (p & q) : e->operation == ir_op_bit_xor ? (p ^ q) : (p | q);
        }
        return true;
    case ir_op_logic_and:
    case ir_op_logic_xor:
    case ir_op_logic_or:
        if (kind != GLSL_KIND_BOOL) return true;
        for (unsigned i = 0; i < n0; ++i) {
            const bool p = a->value.b[i] != 0, q = b->value.b[i] != 0;
            r.b[i] = e->operation == ir_op_logic_and ? (p && q) : e->operation == ir_op_logic_xor ? (p != q) : (p || q);
        }
        return true;
    case ir_op_dot:
        if (kind == GLSL_KIND_FLOAT) r.f[0] = constant_dot_float(a, b);
        else if (kind == GLSL_KIND_DOUBLE) r.d[0] = constant_dot_double(a, b);
        return true;
    case ir_op_min:
    case ir_op_max:
        for (unsigned i = 0; i < c; ++i) {
            const unsigned x = at(a, i), y = at(b, i);
            const bool mn = e->operation == ir_op_min;
            switch (kind) {
            case GLSL_KIND_UINT: {
                const uint32_t p = a->value.u[x], q = b->value.u[y];
                r.u[i] = mn ? (p < q ? p : q) : (p > q ? p : q);
                break;
            }
            case GLSL_KIND_INT: {
                const int32_t p = a->value.i[x], q = b->value.i[y];
                r.i[i] = mn ? (p < q ? p : q) : (p > q ? p : q);
                break;
            }
            case GLSL_KIND_FLOAT: {
                const float p = a->value.f[x], q = b->value.f[y];
                // A NaN fails the comparison, so the second operand is returned: min of NaN and
                // 1.0 is 1.0, while min of 1.0 and NaN is NaN. Max acts the same way, so operand
                // order matters.
                r.f[i] = mn ? (p < q ? p : q) : (p > q ? p : q);
                break;
            }
            case GLSL_KIND_DOUBLE: {
                const double p = a->value.d[x], q = b->value.d[y];
                r.d[i] = mn ? (p < q ? p : q) : (p > q ? p : q);
                break;
            }
            default: break;
            }
        }
        return true;
    case ir_op_pow:
        if (kind == GLSL_KIND_FLOAT) for (unsigned i = 0; i < n0; ++i) r.f[i] = powf(a->value.f[i], b->value.f[i]);
        return true;
    case ir_op_atan2:
        if (kind == GLSL_KIND_FLOAT) for (unsigned i = 0; i < n0; ++i) r.f[i] = atan2f(a->value.f[i], b->value.f[i]);
        return true;
    case ir_op_bfm: {
        const int32_t bits = a->value.i[0];
        const int32_t offset = b->value.i[0];
        // Bits 4 and offset 8 give 0xF << 8 = 0xF00. The sum of width and offset is formed in 64
        // bits, since 2147483647 + 1 would overflow int32_t. A positive width with a sum of at
        // most 32 keeps the shift at 31 or less.
        for (unsigned i = 0; i < c; ++i) {
            if (bits == 0) r.u[i] = a->value.u[i];
            else if (bits < 0 || offset < 0 || int64_t(bits) + offset > 32) r.u[i] = 0;
            else r.u[i] = field_mask(bits) << offset;
        }
        return true;
    }
    case ir_op_ldexp:
        for (unsigned i = 0; i < n0; ++i) {
            if (kind == GLSL_KIND_FLOAT) r.f[i] = ldexp_float(a->value.f[i], b->value.i[i]);
            else if (kind == GLSL_KIND_DOUBLE) r.d[i] = ldexp_double(a->value.d[i], b->value.i[i]);
        }
        return true;
    case ir_op_vector_extract: {
        int32_t index = b->value.i[0];
        const int32_t last = static_cast<int32_t>(n0) - 1;
        // The index is clamped, so a vec3 asked for component 5 gives component 2 and a negative
        // index gives component 0. Both comparisons are signed, which is why last is cast to
        // int32_t.
        if (index < 0) index = 0;
        if (index > last) index = last;
        copy_raw(&r, 0, a, static_cast<unsigned>(index), kind);
        return true;
    }
    default: return false;
    }
}

bool folder::ternary() {
    const ir_constant *a = op[0];
    const ir_constant *b = op[1];
    const ir_constant *d = op[2];
    const uint32_t kind = a->type->base_kind;
    const unsigned c = count();
    switch (e->operation) {
    case ir_op_fma:
        // The slots are read with i and not through at, so all three operands need as many
        // components as count gives.
        for (unsigned i = 0; i < c; ++i) {
            if (kind == GLSL_KIND_FLOAT) {
                const float p = a->value.f[i] * b->value.f[i];
                r.f[i] = p + d->value.f[i];
            } else if (kind == GLSL_KIND_DOUBLE) {
                const double p = a->value.d[i] * b->value.d[i];
                r.d[i] = p + d->value.d[i];
            }
        }
        return true;
    case ir_op_lrp:
        for (unsigned i = 0; i < comps(a); ++i) {
            // The weight may be one scalar for the whole vector. Weight 0 gives a and weight 1
            // gives b: with a = 2, b = 10 and a weight of 0.25 the result is 0.25 * 10 + 0.75 * 2
            // = 4.
            const unsigned k = at(d, i);
            if (kind == GLSL_KIND_FLOAT)
                r.f[i] = d->value.f[k] * b->value.f[i] + (1.0f - d->value.f[k]) * a->value.f[i];
            else if (kind == GLSL_KIND_DOUBLE)
                r.d[i] = d->value.d[k] * b->value.d[i] + (1.0 - d->value.d[k]) * a->value.d[i];
        }
        return true;
    case ir_op_csel:
        // Each component chooses for itself. The bits move unconverted, with the slot array picked
        // by the result's kind, so b and d must both be of that kind.
        for (unsigned i = 0; i < c; ++i)
            copy_raw(&r, i, a->value.b[i] != 0 ? b : d, i, e->type->base_kind);
        return true;
    case ir_op_bitfield_extract: {
        const int32_t offset = b->value.i[0];
        const int32_t bits = d->value.i[0];
        for (unsigned i = 0; i < c; ++i) {
            // A width of 0 is answered here, since the sign test below shifts by bits - 1. The
            // range test also keeps offset at 31 or less, and its 64-bit sum cannot overflow.
            if (bits <= 0 || offset < 0 || int64_t(bits) + offset > 32) {
                r.u[i] = 0;
                continue;
            }
            const uint32_t field = (a->value.u[i] >> offset) & field_mask(bits);
            // For int the field's top bit is copied upward. From 0xA0 with offset 4 and bits 4 the
            // field is binary 1010, and 10 | 0xFFFFFFF0 is -6. A 32-bit field has nothing above it
            // to fill.
            if (kind == GLSL_KIND_INT && bits < 32 && (field >> (bits - 1)) != 0) r.u[i] = field | ~field_mask(bits);
            else r.u[i] = field;
        }
        return true;
    }
    case ir_op_vector_insert: {
        // Starting from all of a leaves the components that are not addressed unchanged; b
        // supplies its slot 0.
        r = a->value;
        int32_t index = d->value.i[0];
        const int32_t last = static_cast<int32_t>(comps(a)) - 1;
        // Past either end the index is clamped, as vector_extract clamps it.
        if (index < 0) index = 0;
        if (index > last) index = last;
        copy_raw(&r, static_cast<unsigned>(index), b, 0, kind);
        return true;
    }
    default: return false;
    }
}

}  // namespace

// The size comes from a alone, so b must have as many components and the same kind. Terms are
// added in index order in float, so the order affects the rounding.
float constant_dot_float(const ir_constant *a, const ir_constant *b) {
    float sum = 0.0f;
    const unsigned n = a->type->components() < 16 ? a->type->components() : 16;
    for (unsigned i = 0; i < n; ++i) sum += a->value.f[i] * b->value.f[i];
    return sum;
}

double constant_dot_double(const ir_constant *a, const ir_constant *b) {
    double sum = 0.0;
    const unsigned n = a->type->components() < 16 ? a->type->components() : 16;
    for (unsigned i = 0; i < n; ++i) sum += a->value.d[i] * b->value.d[i];
    return sum;
}

// Operands are folded first, and one that is not constant makes the whole expression null.
// variable_context maps variables to their current values while a function body is evaluated; it
// may be null when there are none.
ir_constant *ir_expression::evaluate_constant(hash_table *variable_context) {
    if (type->is_error()) return nullptr;
    folder f{this, {nullptr, nullptr, nullptr, nullptr}};
    const unsigned n = num_operands();
    if (n == 0 || n > 4) return nullptr;
    for (unsigned i = 0; i < n; ++i) {
        if (operands[i] == nullptr) return nullptr;
        f.op[i] = operands[i]->evaluate_constant(variable_context);
        if (f.op[i] == nullptr) return nullptr;
    }
    // This comes before the array and is_numeric tests below, which would refuse the arrays and
    // structures that same_value_as can compare.
    if (operation == ir_op_all_equal || operation == ir_op_any_nequal) {
        // Whole values of any type, arrays and structures included.
        const bool same = f.op[0]->same_value_as(f.op[1]);
        return ir_constant::from_bool(ir_node_context(this), operation == ir_op_all_equal ? same : !same);
    }
    if (f.op[0]->type->is_array()) return nullptr;
    // The table has the last word: an operation with a case in folder still gives null when its
    // entry does not fold.
    if (!ir_operation_table[operation].folds) return nullptr;
    // Only plain values fold from here on.
    for (unsigned i = 0; i < n; ++i) {
        if (!f.op[i]->type->is_numeric()) return nullptr;
    }
    if (type->components() > 16) return nullptr;
    bool done = false;
    // Handled here because folder has no method for four operands. Offset and width are read once
    // from slot 0 and used for every component.
    if (operation == ir_op_bitfield_insert) {
        const int32_t offset = f.op[2]->value.i[0];
        const int32_t bits = f.op[3]->value.i[0];
        const unsigned c = f.count();
        for (unsigned i = 0; i < c; ++i) {
            if (bits == 0) {
                f.r.u[i] = f.op[0]->value.u[i];
            } else if (bits < 0 || offset < 0 || int64_t(bits) + offset > 32) {
                f.r.u[i] = 0;
            } else {
                // With base 0xFFFF, insert 5, offset 4 and bits 4 the mask is 0xF0, and 0x50 |
                // 0xFF0F gives 0xFF5F. Masking the shifted value drops insert bits that are wider
                // than the field.
                const uint32_t mask = field_mask(bits) << offset;
                f.r.u[i] = ((f.op[1]->value.u[i] << offset) & mask) | (f.op[0]->value.u[i] & ~mask);
            }
        }
        done = true;
    } else if (operation == ir_op_vector) {
        // This operation takes a varying number of operands, so it must be tested before the
        // choice by n. Operand i supplies component i from its slot 0.
        for (unsigned i = 0; i < type->rows && i < n; ++i) copy_raw(&f.r, i, f.op[i], 0, type->base_kind);
        done = true;
    } else if (n == 1) {
        done = f.unary();
    } else if (n == 2) {
        done = f.binary();
    } else if (n == 3) {
        done = f.ternary();
    }
    if (!done) return nullptr;
    return new_constant(this, type, &f.r);
}

ir_constant *ir_swizzle::evaluate_constant(hash_table *variable_context) {
    ir_constant *v = val->evaluate_constant(variable_context);
    if (v == nullptr) return nullptr;
    ir_constant_data data{};
    // Reading from v and writing to a separate area lets components be repeated or reordered: for
    // yx, slot 0 takes component 1 and slot 1 takes component 0.
    for (unsigned i = 0; i < count() && i < 4; ++i) copy_raw(&data, i, v, component(i), type->base_kind);
    return new_constant(this, type, &data);
}

ir_constant *ir_dereference_variable::evaluate_constant(hash_table *variable_context) {
    if (var == nullptr) return nullptr;
    if (variable_context != nullptr) {
        // The stored constant itself is returned, not a copy, so later assignments to the variable
        // show through it. A caller that wants a value unaffected by them has to clone it.
        if (auto *c = static_cast<ir_constant *>(hash_table_find(variable_context, var))) return c;
    }
    // A uniform's initializer is never used: the application may change the uniform.
    if (var->mode() != ir_var_uniform && var->constant_val != nullptr)
        return static_cast<ir_constant *>(var->constant_val->clone(ir_node_context(var), nullptr));
    return nullptr;
}

ir_constant *ir_dereference_array::evaluate_constant(hash_table *variable_context) {
    ir_constant *a = array->evaluate_constant(variable_context);
    ir_constant *i = index->evaluate_constant(variable_context);
    if (a == nullptr || i == nullptr) return nullptr;
    const glsl_type_desc *t = a->type;
    if (t->is_matrix()) {
        // Read as unsigned, a negative index becomes a large number, so one comparison rejects
        // both ends.
        const uint32_t column = i->value.u[0];
        if (column >= t->columns) return nullptr;  // the value area ends after the last column
        ir_constant_data data{};
        for (unsigned r = 0; r < t->rows; ++r) copy_raw(&data, r, a, column * t->rows + r, t->base_kind);
        return new_constant(this, glsl_type_column_type(t), &data);
    }
    if (t->is_vector()) {
        const uint32_t component = i->value.u[0];
        if (component >= t->components()) return nullptr;
        return ir_constant::from_component(ir_node_context(this), a, component);
    }
    if (t->is_array()) {
        // Arrays differ from matrices and vectors: the index is read as signed and
        // get_array_element clamps it. The element is cloned because it may belong to a variable
        // in variable_context whose value can change later.
        ir_constant *element = a->get_array_element(i->value.i[0]);
        return element != nullptr ? static_cast<ir_constant *>(element->clone(ir_node_context(this), nullptr))
                                  : nullptr;
    }
    return nullptr;
}

ir_constant *ir_dereference_record::evaluate_constant(hash_table *) {
    ir_constant *r = record->evaluate_constant(nullptr);
    return r != nullptr ? r->get_record_field(field_name) : nullptr;
}

// Finds where an assignment writes: *store is the constant to change and *offset the first slot in
// it. It recurses from the outermost dereference down to the variable, so the pointer leads into
// variable_context and a write is seen by later reads. On false there is no usable target.
bool resolve_constant_target(ir_dereference *deref, hash_table *variable_context, ir_constant **store,
                             int *offset) {
    *store = nullptr;
    *offset = 0;
    if (ir_dereference_variable *dv = deref->as_dereference_variable()) {
        if (variable_context != nullptr) *store = static_cast<ir_constant *>(hash_table_find(variable_context, dv->var));
        return *store != nullptr;
    }
    if (ir_dereference_record *dr = deref->as_dereference_record()) {
        ir_dereference *inner = dr->record->as_dereference();
        ir_constant *base = nullptr;
        int base_offset = 0;
        if (inner == nullptr || !resolve_constant_target(inner, variable_context, &base, &base_offset)) return false;
        *store = base->get_record_field(dr->field_name);
        // A record's members are separate constants, so the offset of the base has no use here and
        // *offset stays 0.
        return *store != nullptr;
    }
    if (ir_dereference_array *da = deref->as_dereference_array()) {
        ir_constant *i = da->index->evaluate_constant(variable_context);
        if (i == nullptr || !i->type->is_scalar() || !i->type->is_integer()) return false;
        const int index = i->value.i[0];
        ir_dereference *inner = da->array->as_dereference();
        ir_constant *base = nullptr;
        int base_offset = 0;
        if (inner == nullptr || !resolve_constant_target(inner, variable_context, &base, &base_offset)) return false;
        // The static type of da->array is used, not that of base: for m[2][1] the base is still
        // the whole matrix m, while da->array is a column vector.
        const glsl_type_desc *t = da->array->type;
        // An array index out of range is clamped by get_array_element, so the write lands on the
        // first or last element.
        if (t->is_array()) {
            *store = base->get_array_element(index);
            return *store != nullptr;
        }
        // Indices outside the matrix or vector have no target: nothing past the value area.
        if (t->is_matrix()) {
            // The offset counts components: column 2 of a matrix with 3 rows starts at slot 6.
            if (index < 0 || index >= t->columns) return false;
            *store = base;
            *offset = index * t->rows;
            return true;
        }
        if (t->is_vector()) {
            // base_offset is the start of the column when the vector is part of a matrix: m[2][1]
            // with 3 rows gives 6 + 1 = 7. For a plain vector variable it is 0.
            if (index < 0 || index >= t->rows) return false;
            *store = base;
            *offset = base_offset + index;
            return true;
        }
    }
    return false;
}

// True means no statement failed. *result is then the returned value, or null when the end was
// reached without a return, so the caller must set it to null beforehand and test both.
bool evaluate_constant_body(void *mem_ctx, exec_node_list *body, hash_table *variable_context,
                            ir_constant **result) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*body)) {
        switch (ir->kind) {
        case ir_kind_variable: {
            auto *var = static_cast<ir_variable *>(ir);
            // A local starts at zero, so reading it before an assignment gives zero, and
            // structures and arrays have parts to write to.
            ir_constant *zero = ir_constant::zero_of_type(mem_ctx, var->type);
            if (zero == nullptr) return false;
            // The data comes before the key. Entering the variable here is what lets
            // resolve_constant_target find it.
            hash_table_insert(variable_context, zero, var);
            break;
        }
        case ir_kind_assignment: {
            auto *a = static_cast<ir_assignment *>(ir);
            if (a->condition != nullptr) {
                ir_constant *cond = a->condition->evaluate_constant(variable_context);
                if (cond == nullptr) return false;
                // This break leaves the switch, so a false condition skips the assignment and the
                // loop goes on.
                if (!cond->get_bool_component(0)) break;
            }
            ir_constant *store = nullptr;
            int offset = 0;
            if (!resolve_constant_target(a->lhs, variable_context, &store, &offset)) return false;
            ir_constant *value = a->rhs->evaluate_constant(variable_context);
            if (value == nullptr) return false;
            // Matrices, structures and arrays are assigned whole, without a write mask.
            if (a->write_mask == 0) store->copy_offset(value, static_cast<unsigned>(offset));
            else store->copy_masked_offset(value, static_cast<unsigned>(offset), a->write_mask);
            break;
        }
        case ir_kind_call: {
            auto *call = static_cast<ir_call *>(ir);
            if (call->return_storage == nullptr) return false;
            ir_constant *store = nullptr;
            int offset = 0;
            if (!resolve_constant_target(call->return_storage, variable_context, &store, &offset)) return false;
            ir_constant *value = call->callee->evaluate_constant_call(&call->parameters, variable_context);
            if (value == nullptr) return false;
            store->copy_offset(value, static_cast<unsigned>(offset));
            break;
        }
        case ir_kind_if: {
            auto *i = static_cast<ir_if *>(ir);
            ir_constant *cond = i->condition->evaluate_constant(variable_context);
            if (cond == nullptr || cond->type != &glsl_type_bool) return false;
            exec_node_list *branch = cond->value.b[0] != 0 ? &i->then_list : &i->else_list;
            // The branch shares variable_context, so its assignments remain visible after the if.
            if (!evaluate_constant_body(mem_ctx, branch, variable_context, result)) return false;
            // A value here means the branch returned, and the statements after the if must not
            // run.
            if (*result != nullptr) return true;
            break;
        }
        case ir_kind_return: {
            auto *r = static_cast<ir_return *>(ir);
            *result = r->value != nullptr ? r->value->evaluate_constant(variable_context) : nullptr;
            return *result != nullptr;
        }
        default: return false;  // loops, jumps, discards, vertex emission, barriers
        }
    }
    return true;
}

ir_constant *ir_function_signature::evaluate_constant_call(exec_node_list *actual_parameters,
                                                           hash_table *variable_context) {
    if (return_type->is_void() || !is_builtin()) return nullptr;
    hash_table *locals = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    if (locals == nullptr) return nullptr;
    // Parameters and body must come from the same signature, because the body refers to its own
    // parameter variables and locals is keyed by them.
    ir_function_signature *source = origin != nullptr ? const_cast<ir_function_signature *>(origin) : this;
    exec_node *formal = source->parameters.head();
    for (ir_rvalue *actual : exec_list_range<ir_rvalue>(*actual_parameters)) {
        if (formal->is_tail_sentinel()) break;
        // Arguments are folded with the caller's variables, not with locals, which holds the
        // callee's. One that is not constant ends the call, and the table is freed on that path
        // too.
        ir_constant *value = actual->evaluate_constant(variable_context);
        if (value == nullptr) {
            hash_table_destroy(locals);
            return nullptr;
        }
        hash_table_insert(locals, value, ir_instruction::from_link(formal));
        formal = formal->next;
    }
    // Built-in bodies are shared by every compilation on every thread: a private copy is
    // evaluated, so that the values made on the way go to a scratch pool instead of the
    // shared one, and the answer to the caller's memory (that of its arguments).
    void *scratch = pool_new_context();
    ir_constant *answer = nullptr;
    if (scratch != nullptr) {
        exec_node_list body;
        ir_list_clone_into(scratch, &body, &source->body);
        ir_constant *returned = nullptr;
        void *result_ctx = actual_parameters->is_empty() ? ir_node_context(this)
                                                         : ir_node_context(ir_instruction::from_link(actual_parameters->head()));
        if (evaluate_constant_body(scratch, &body, locals, &returned) && returned != nullptr)
            answer = static_cast<ir_constant *>(returned->clone(result_ctx, nullptr));
        // The answer has to be cloned out before this point: returned may live in the scratch
        // pool, and freeing the pool ends everything in it.
        pool_free(scratch);
    }
    hash_table_destroy(locals);
    return answer;
}
