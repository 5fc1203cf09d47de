// Constant folding: arithmetic and comparisons of known constants, and comparisons of an
// operand with itself, become moves of a constant added to the parameter list.
#include <cmath>

#include "vorn/main/stage_program.h"
#include "vorn/program/prog_optimize.h"
#include "vorn/program/prog_parameter.h"

namespace {

// Rewrites instructions whose result is already known into a MOV from a constant, without changing
// the instruction count. Operands are read from the parameter list with their modifiers applied,
// the result is computed here, and it is added to the same list. An operand counts as known only
// in the constant file, without relative addressing and with an index inside the list. If the
// result cannot be stored, the instruction stays as it was. The return value tells the optimizer
// whether anything changed.
bool is_constant(const gl_stage_program *prog, const gl_program_src_reg &src) {
    return src.file == PROGRAM_CONST && !src.rel_addr && prog->parameters != nullptr && src.index >= 0 &&
           static_cast<uint32_t>(src.index) < prog->parameters->count;
}

// The operand must have passed is_constant, since the index is used unchecked. Swizzle comes
// first, then the absolute value, then the sign: values (2, -3, 4, 5) read as yyyy with abs and
// negate on x only give (-3, 3, 3, 3).
void constant_value(const gl_stage_program *prog, const gl_program_src_reg &src, float out[4]) {
    const float *v = prog->parameters->values[src.index];
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t sel = swizzle_selector(src.swizzle, c);
        float x = sel <= SWIZZLE_W ? v[sel] : sel == SWIZZLE_ONE ? 1.0f : 0.0f;
        if (src.abs) x = std::fabs(x);
        // Negate has one bit per result channel, not per source component, so it is tested with c
        // and not with the selector.
        if (src.negate & (1u << c)) x = -x;
        out[c] = x;
    }
}

// Relative addressing is refused because the index alone does not name the register that is read.
bool same_operand(const gl_program_src_reg &a, const gl_program_src_reg &b) {
    return a.file == b.file && a.index == b.index && a.swizzle == b.swizzle && a.abs == b.abs &&
           a.negate == b.negate && !a.rel_addr && !b.rel_addr;
}

// A constant operand of the values; false when the list cannot take it.
bool make_constant(gl_stage_program *prog, const float *values, uint32_t size, gl_program_src_reg *out) {
    // The list may change this swizzle, so the operand is built with what comes back and not with
    // the identity.
    uint32_t swizzle = SWIZZLE_NOOP;
    const int32_t index = _vorn_parameter_list_add_constant(prog->parameters, values, size, GL_FLOAT, &swizzle);
    // The operand's index is a signed 13-bit field, so 4095 is the largest it can hold.
    if (index < 0 || index >= 4096) return false;
    *out = prog_src_reg(PROGRAM_CONST, index, swizzle);
    return true;
}

bool replace_with_move(gl_stage_program *prog, gl_program_instruction *inst, const float *values, uint32_t size) {
    gl_program_src_reg src;
    // The constant is made before the instruction is touched, so a failure leaves it whole. The
    // destination and flags are kept, so the write mask and saturation still apply to the move.
    if (!make_constant(prog, values, size, &src)) return false;
    inst->opcode = OPCODE_MOV;
    inst->src[0] = src;
    // The register pass looks at all three source slots of an instruction, so stale operands here
    // would keep temporaries alive.
    inst->src[1] = prog_src_reg(PROGRAM_UNDEFINED, 0);
    inst->src[2] = prog_src_reg(PROGRAM_UNDEFINED, 0);
    return true;
}

// The comparison of one pair of components; NaN compares false except for SNE.
float compare(uint32_t opcode, float a, float b) {
    bool r;
    switch (opcode) {
    case OPCODE_SEQ: r = a == b; break;
    case OPCODE_SNE: r = !(a == b); break;
    case OPCODE_SGE: r = a >= b; break;
    case OPCODE_SGT: r = a > b; break;
    case OPCODE_SLE: r = a <= b; break;
    default: r = a < b; break;
    }
    return r ? 1.0f : 0.0f;
}

// The result of comparing an operand with itself.
float compare_self(uint32_t opcode) {
    return opcode == OPCODE_SEQ || opcode == OPCODE_SGE || opcode == OPCODE_SLE ? 1.0f : 0.0f;
}

}  // namespace

bool _vorn_constant_fold(gl_stage_program *prog) {
    if (prog->parameters == nullptr) return false;
    bool progress = false;
    for (uint32_t i = 0; i < prog->num_instructions; ++i) {
        gl_program_instruction &inst = prog->instructions[i];
        float a[4], b[4], c[4], r[4];
        switch (inst.opcode) {
        case OPCODE_ADD:
        case OPCODE_MUL:
            if (!is_constant(prog, inst.src[0]) || !is_constant(prog, inst.src[1])) break;
            // The values are copied into locals, so adding the result to the list later cannot
            // disturb them.
            constant_value(prog, inst.src[0], a);
            constant_value(prog, inst.src[1], b);
            for (uint32_t k = 0; k < 4; ++k) r[k] = inst.opcode == OPCODE_ADD ? a[k] + b[k] : a[k] * b[k];
            progress |= replace_with_move(prog, &inst, r, 4);
            break;
        case OPCODE_CMP:
            if (!is_constant(prog, inst.src[0]) || !is_constant(prog, inst.src[1]) || !is_constant(prog, inst.src[2]))
                break;
            constant_value(prog, inst.src[0], a);
            constant_value(prog, inst.src[1], b);
            constant_value(prog, inst.src[2], c);
            // Only a value strictly below zero picks the second operand; zero, negative zero and
            // NaN pick the third.
            for (uint32_t k = 0; k < 4; ++k) r[k] = a[k] < 0.0f ? b[k] : c[k];
            progress |= replace_with_move(prog, &inst, r, 4);
            break;
        case OPCODE_DP2:
        case OPCODE_DP3:
        case OPCODE_DP4: {
            if (!is_constant(prog, inst.src[0]) || !is_constant(prog, inst.src[1])) break;
            constant_value(prog, inst.src[0], a);
            constant_value(prog, inst.src[1], b);
            const uint32_t n = inst.opcode == OPCODE_DP2 ? 2 : inst.opcode == OPCODE_DP3 ? 3 : 4;
            // A dot product has one result for every channel, so a single value is stored. DP3 of
            // (1, 2, 3) and (4, 5, 6) gives 4 + 10 + 18 = 32.
            float sum = a[0] * b[0];
            for (uint32_t k = 1; k < n; ++k) sum += a[k] * b[k];
            progress |= replace_with_move(prog, &inst, &sum, 1);
            break;
        }
        case OPCODE_SEQ:
        case OPCODE_SNE:
        case OPCODE_SGE:
        case OPCODE_SGT:
        case OPCODE_SLE:
        case OPCODE_SLT:
            // Known values are compared channel by channel. Otherwise two identical operands
            // decide the result from the opcode alone, even for a register whose value is unknown.
            if (is_constant(prog, inst.src[0]) && is_constant(prog, inst.src[1])) {
                constant_value(prog, inst.src[0], a);
                constant_value(prog, inst.src[1], b);
                for (uint32_t k = 0; k < 4; ++k) r[k] = compare(inst.opcode, a[k], b[k]);
                progress |= replace_with_move(prog, &inst, r, 4);
            } else if (same_operand(inst.src[0], inst.src[1])) {
                const float v = compare_self(inst.opcode);
                progress |= replace_with_move(prog, &inst, &v, 1);
            }
            break;
        default:
            break;
        }
    }
    return progress;
}
