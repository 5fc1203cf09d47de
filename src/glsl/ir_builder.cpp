// The IR builder: one node per call, allocated where its first operand lives.
#include "glsl/ir_builder.h"

// Emission order is program order: the instruction goes to the end of the list, after whatever
// earlier calls put there. The factory's list pointer must be set first, since it is used
// unchecked.
void ir_build_emit(ir_build_factory *f, ir_instruction *instruction) {
    f->instructions->append_node(instruction);
}

ir_variable *ir_build_temp(ir_build_factory *f, const glsl_type_desc *type, const char *name) {
    ir_variable *var = ir_new<ir_variable>(f->mem_ctx, type, name, ir_var_temporary);
    // A failed allocation leaves the list untouched and gives the caller null. On success the
    // declaration is in the list before the caller can emit a use of it.
    if (var != nullptr) ir_build_emit(f, var);
    return var;
}

// Makes a fresh dereference per call, so one variable can appear in several expressions without
// two trees sharing a node.
ir_dereference_variable *ir_build_operand_from_variable(ir_variable *var) {
    return ir_new<ir_dereference_variable>(ir_node_context(var), var);
}

ir_dereference_variable *ir_build_deref_from_variable(ir_variable *var) {
    return ir_build_operand_from_variable(var);
}

namespace {
// One bit per component: a four-component type gives (1 << 4) - 1 = 15, a scalar gives 1. The
// shift needs a component count below 32.
unsigned full_mask(const ir_rvalue *lhs) { return (1u << lhs->type->components()) - 1; }
}  // namespace

// The other overloads end here; those that take no condition pass null for it.
ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs, ir_rvalue *condition, unsigned mask) {
    return ir_new<ir_assignment>(ir_node_context(lhs), lhs, rhs, condition, mask);
}

ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs) {
    return ir_build_assign(lhs, rhs, nullptr, full_mask(lhs));
}

// The type of the third argument alone separates this overload from the one taking a condition. A
// plain literal 0 converts equally well to both and will not compile; 0u selects the mask.
ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs, unsigned write_mask) {
    return ir_build_assign(lhs, rhs, nullptr, write_mask);
}

ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs, ir_rvalue *condition) {
    return ir_build_assign(lhs, rhs, condition, full_mask(lhs));
}

ir_return *ir_build_return(ir_rvalue *value) { return ir_new<ir_return>(ir_node_context(value), value); }

ir_if *ir_build_if(ir_rvalue *condition, ir_instruction *then_instruction) {
    ir_if *i = ir_new<ir_if>(ir_node_context(condition), condition);
    // When the node could not be made, then_instruction stays unlinked and the caller gets null.
    if (i != nullptr) i->then_list.append_node(then_instruction);
    return i;
}

ir_if *ir_build_if(ir_rvalue *condition, ir_instruction *then_instruction, ir_instruction *else_instruction) {
    ir_if *i = ir_build_if(condition, then_instruction);
    if (i != nullptr) i->else_list.append_node(else_instruction);
    return i;
}

ir_swizzle *ir_build_swizzle(ir_rvalue *value, unsigned selector, unsigned count) {
    // Unpacks four three-bit fields, lowest first. Selector 1672 gives 1672 & 7 = 0, 209 & 7 = 1,
    // 26 & 7 = 2 and 3, which is x, y, z, w. The four are passed whatever count is.
    return ir_new<ir_swizzle>(ir_node_context(value), value, selector & 7u, (selector >> 3) & 7u,
                              (selector >> 6) & 7u, (selector >> 9) & 7u, count);
}

ir_swizzle *ir_build_swizzle_x(ir_rvalue *value) { return ir_build_swizzle(value, 0, 1); }
ir_swizzle *ir_build_swizzle_y(ir_rvalue *value) { return ir_build_swizzle(value, 1, 1); }
ir_swizzle *ir_build_swizzle_z(ir_rvalue *value) { return ir_build_swizzle(value, 2, 1); }
ir_swizzle *ir_build_swizzle_w(ir_rvalue *value) { return ir_build_swizzle(value, 3, 1); }
ir_swizzle *ir_build_swizzle_xxxx(ir_rvalue *value) { return ir_build_swizzle(value, 0, 4); }
// 585 is 1 + 8 + 64 + 512, component 1 in the four fields; 1170 and 1755 are two and three times
// that.
ir_swizzle *ir_build_swizzle_yyyy(ir_rvalue *value) { return ir_build_swizzle(value, 585, 4); }
ir_swizzle *ir_build_swizzle_zzzz(ir_rvalue *value) { return ir_build_swizzle(value, 1170, 4); }
ir_swizzle *ir_build_swizzle_wwww(ir_rvalue *value) { return ir_build_swizzle(value, 1755, 4); }
ir_swizzle *ir_build_swizzle_xy(ir_rvalue *value) { return ir_build_swizzle(value, 1672, 2); }
ir_swizzle *ir_build_swizzle_xyz(ir_rvalue *value) { return ir_build_swizzle(value, 1672, 3); }
ir_swizzle *ir_build_swizzle_xyzw(ir_rvalue *value) { return ir_build_swizzle(value, 1672, 4); }

ir_swizzle *ir_build_swizzle_first_n(ir_rvalue *value, unsigned n) {
    const unsigned available = value->type->components();
    // Asking for 4 of a three-component value gives count 3, so the swizzle does not reach past
    // the value's last component.
    return ir_build_swizzle(value, 1672, n < available ? n : available);
}

ir_expression *ir_build_unop(int operation, ir_rvalue *a) {
    return ir_new<ir_expression>(ir_node_context(a), operation, a);
}

ir_expression *ir_build_binop(int operation, ir_rvalue *a, ir_rvalue *b) {
    return ir_new<ir_expression>(ir_node_context(a), operation, a, b);
}

ir_expression *ir_build_triop(int operation, ir_rvalue *a, ir_rvalue *b, ir_rvalue *c) {
    return ir_new<ir_expression>(ir_node_context(a), operation, a, b, c);
}

ir_expression *ir_build_bitfield_insert(ir_rvalue *a, ir_rvalue *b, ir_rvalue *c, ir_rvalue *d) {
    // The result type is given explicitly as that of a, unlike in the makers above, which pass
    // only the operation and operands.
    return ir_new<ir_expression>(ir_node_context(a), int(ir_op_bitfield_insert), a->type, a, b, c, d);
}

ir_expression *ir_build_dot(ir_rvalue *a, ir_rvalue *b) {
    // Only a is inspected, so b must have the same number of components.
    return ir_build_binop(a->type->components() == 1 ? ir_op_mul : ir_op_dot, a, b);
}

ir_expression *ir_build_clamp(ir_rvalue *a, ir_rvalue *b, ir_rvalue *c) {
    // Makes two nodes, the max nested in the min. With a = 5, b = 0, c = 1 the max is 5 and the
    // result 1; if b exceeds c, c wins.
    return ir_build_min(ir_build_max(a, b), c);
}
