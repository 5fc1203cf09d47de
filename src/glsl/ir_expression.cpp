// Expressions and texture operations: construction, result typing from the operation table,
// operand counts and printed names.
#include <string.h>

#include "glsl/ir.h"

namespace {

// Answers questions about an operation from its row in ir_operation_table, which holds the
// expression operations first and the texture opcodes directly behind them. Expression lookups by
// number go through a range check that yields null, and each caller turns that null into its own
// fallback. The constructors that take only operands derive the node's type from the row's result
// rule, while the one with a result type stores what it is given.
const ir_operation_info *expression_info(int op) {
    return op >= 0 && op < ir_expression_operation_count ? &ir_operation_table[op] : nullptr;
}

unsigned components_of(const ir_rvalue *v) { return v->type->components(); }

}  // namespace

// The operand must not be null, even for an unknown operation, since its type is the fallback. The
// _vec rules keep the operand's component count and change the kind: bool_vec on a vec3 gives a
// bvec3.
const glsl_type_desc *ir_expression_unop_type(int op, const ir_rvalue *op0) {
    const ir_operation_info *info = expression_info(op);
    const unsigned n = components_of(op0);
    if (info == nullptr || info->operands != 1) return op0->type;
    switch (info->rule) {
    case ir_result_rule::int_vec: return glsl_type_int_vec(n);
    case ir_result_rule::uint_vec: return glsl_type_uint_vec(n);
    case ir_result_rule::float_vec: return glsl_type_float_vec(n);
    case ir_result_rule::bool_vec: return glsl_type_bool_vec(n);
    case ir_result_rule::double_vec: return glsl_type_double_vec(n);
    case ir_result_rule::bool_scalar: return &glsl_type_bool;
    case ir_result_rule::uint_scalar: return &glsl_type_uint;
    case ir_result_rule::float_scalar: return &glsl_type_float;
    case ir_result_rule::double_scalar: return &glsl_type_double;
    case ir_result_rule::vec2: return &glsl_type_vec2;
    case ir_result_rule::vec4: return &glsl_type_vec4;
    case ir_result_rule::uvec2: return &glsl_type_uvec2;
    default: return op0->type;
    }
}

const glsl_type_desc *ir_expression_binop_type(int op, const ir_rvalue *op0, const ir_rvalue *op1) {
    const ir_operation_info *info = expression_info(op);
    if (info == nullptr || info->operands != 2) return &glsl_type_float;
    const glsl_type_desc *a = op0->type;
    const glsl_type_desc *b = op1->type;
    switch (info->rule) {
    case ir_result_rule::arith:
        // A scalar takes the shape of the other side: float + vec3 gives vec3. For vec3 + float
        // the left type is already the answer.
        if (a->is_scalar()) return b;
        // Multiplication of two non-scalars may change the shape, as matrix times vector does, so
        // neither operand's type can simply be reused.
        if (op == ir_op_mul && !b->is_scalar()) return glsl_type_product_type(a, b);
        return a;
    case ir_result_rule::compare: return glsl_type_bool_vec(a->components());
    case ir_result_rule::bool_scalar: return &glsl_type_bool;
    case ir_result_rule::bitwise: return a->is_scalar() ? b : a;
    case ir_result_rule::dot: return glsl_type_scalar_type(a);
    case ir_result_rule::uint_scalar: return &glsl_type_uint;
    case ir_result_rule::float_scalar: return &glsl_type_float;
    // One component of the element kind, with array levels stripped first: extracting from a vec4
    // gives a float.
    case ir_result_rule::extract: return glsl_type_vec_of_kind(a->without_array()->base_kind, 1);
    default: return a;
    }
}

// Rule b serves operations whose first operand does not have the result's type. The third operand
// never affects the result.
const glsl_type_desc *ir_expression_triop_type(int op, const ir_rvalue *op0, const ir_rvalue *op1) {
    const ir_operation_info *info = expression_info(op);
    if (info == nullptr || info->operands != 3) return &glsl_type_float;
    return info->rule == ir_result_rule::b ? op1->type : op0->type;
}

// The type is trusted as given; for ir_op_vector it also fixes the operand count.
ir_expression::ir_expression(int op, const glsl_type_desc *result_type, ir_rvalue *op0,
                             ir_rvalue *op1, ir_rvalue *op2, ir_rvalue *op3)
    : ir_rvalue(ir_kind_expression), operation(op), operands{op0, op1, op2, op3} {
    type = result_type;
}

ir_expression::ir_expression(int op, ir_rvalue *op0)
    : ir_rvalue(ir_kind_expression), operation(op), operands{op0, nullptr, nullptr, nullptr} {
    type = ir_expression_unop_type(op, op0);
}

ir_expression::ir_expression(int op, ir_rvalue *op0, ir_rvalue *op1)
    : ir_rvalue(ir_kind_expression), operation(op), operands{op0, op1, nullptr, nullptr} {
    type = ir_expression_binop_type(op, op0, op1);
}

ir_expression::ir_expression(int op, ir_rvalue *op0, ir_rvalue *op1, ir_rvalue *op2)
    : ir_rvalue(ir_kind_expression), operation(op), operands{op0, op1, op2, nullptr} {
    type = ir_expression_triop_type(op, op0, op1);
}

unsigned ir_expression::operand_count_of(int op) {
    const ir_operation_info *info = expression_info(op);
    return info != nullptr ? info->operands : 0;
}

unsigned ir_expression::num_operands() const {
    // A vector constructor has one operand per result component, so a vec3 has three; the table
    // cannot give a fixed number.
    if (operation == ir_op_vector) return type->components();
    return operand_count_of(operation);
}

unsigned ir_expression_operand_count(const ir_expression *e) { return e->num_operands(); }

const char *ir_expression::operator_string(int op) {
    const ir_operation_info *info = expression_info(op);
    return info != nullptr ? info->name : nullptr;
}

// Searches the expression rows only and returns the first match, or -1. The name must not be null.
int ir_expression::operation_by_name(const char *name) {
    for (int i = 0; i < ir_expression_operation_count; ++i) {
        if (strcmp(ir_operation_table[i].name, name) == 0) return i;
    }
    return -1;
}

const char *ir_texture::opcode_string(int texture_op) {
    if (texture_op < 0 || texture_op >= ir_texture_opcode_count) return nullptr;
    // Texture opcodes count from zero, so opcode 2 is found two rows behind the first texture row.
    return ir_operation_table[ir_expression_operation_count + texture_op].name;
}

// Returns the opcode relative to the first texture row, the form opcode_string takes.
int ir_texture::opcode_by_name(const char *name) {
    for (int i = 0; i < ir_texture_opcode_count; ++i) {
        if (strcmp(ir_operation_table[ir_expression_operation_count + i].name, name) == 0) return i;
    }
    return -1;
}

// Equality and the hierarchical walk both rely on this to decide whether level_info counts; a new
// opcode that reads the field must be listed here.
bool ir_texture::uses_level_info() const {
    switch (op) {
    case ir_txb:
    case ir_txl:
    case ir_txd:
    case ir_txf:
    case ir_txf_ms:
    case ir_txs:
    case ir_tg4: return true;
    default: return false;
    }
}
