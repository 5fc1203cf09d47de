// Small makers of IR nodes for generators and passes: one node each, linked nowhere.
//
// A node made from operands lives in its first operand's memory context (an assignment in
// its left side's, an if in its condition's, a dereference in its variable's); a temporary in
// the factory's. Only the factory's two list functions insert anything.
#pragma once
#include "glsl/ir.h"

// Collects the declarations and instructions a generator emits, in order.
struct ir_build_factory {
    exec_node_list *instructions;
    void *mem_ctx;
};

void ir_build_emit(ir_build_factory *f, ir_instruction *instruction);
// A new temporary appended to the factory list as its declaration.
ir_variable *ir_build_temp(ir_build_factory *f, const glsl_type_desc *type, const char *name);

ir_dereference_variable *ir_build_operand_from_variable(ir_variable *var);
ir_dereference_variable *ir_build_deref_from_variable(ir_variable *var);

// Four-argument assignments: no swizzle folding. Without a mask, every component of the left
// side's type is written.
ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs, ir_rvalue *condition,
                               unsigned write_mask);
ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs);
ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs, unsigned write_mask);
ir_assignment *ir_build_assign(ir_dereference *lhs, ir_rvalue *rhs, ir_rvalue *condition);

ir_return *ir_build_return(ir_rvalue *value);
ir_if *ir_build_if(ir_rvalue *condition, ir_instruction *then_instruction);
ir_if *ir_build_if(ir_rvalue *condition, ir_instruction *then_instruction,
                   ir_instruction *else_instruction);

// Selector: component i in bits 3i..3i+2 (values 0-3).
ir_swizzle *ir_build_swizzle(ir_rvalue *value, unsigned selector, unsigned count);
ir_swizzle *ir_build_swizzle_x(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_y(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_z(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_w(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_xxxx(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_yyyy(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_zzzz(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_wwww(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_xy(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_xyz(ir_rvalue *value);
ir_swizzle *ir_build_swizzle_xyzw(ir_rvalue *value);
// The first min(n, components) components in order.
ir_swizzle *ir_build_swizzle_first_n(ir_rvalue *value, unsigned n);

ir_expression *ir_build_unop(int operation, ir_rvalue *a);
ir_expression *ir_build_binop(int operation, ir_rvalue *a, ir_rvalue *b);
ir_expression *ir_build_triop(int operation, ir_rvalue *a, ir_rvalue *b, ir_rvalue *c);
ir_expression *ir_build_bitfield_insert(ir_rvalue *a, ir_rvalue *b, ir_rvalue *c, ir_rvalue *d);
// "*" for one-component operands, else "dot".
ir_expression *ir_build_dot(ir_rvalue *a, ir_rvalue *b);
// min(max(a, b), c).
ir_expression *ir_build_clamp(ir_rvalue *a, ir_rvalue *b, ir_rvalue *c);

// ir_build_add, ir_build_mul, ir_build_saturate, ...: one per operation marked in the table.
#include "glsl/ir_builder_makers.h"
