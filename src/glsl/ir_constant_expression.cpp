// Constant evaluation of IR values and of built-in function bodies.
#include "glsl/ir.h"

ir_constant *ir_expression::evaluate_constant(hash_table *) { return nullptr; }
ir_constant *ir_swizzle::evaluate_constant(hash_table *) { return nullptr; }
ir_constant *ir_dereference_variable::evaluate_constant(hash_table *) { return nullptr; }
ir_constant *ir_dereference_array::evaluate_constant(hash_table *) { return nullptr; }
ir_constant *ir_dereference_record::evaluate_constant(hash_table *) { return nullptr; }
ir_constant *ir_function_signature::evaluate_constant_call(exec_node_list *, hash_table *) { return nullptr; }
