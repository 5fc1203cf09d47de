// Expressions: implicit conversions, operator result types, comparisons, every expression node.
#include "glsl/ast_to_ir_internal.h"

#include "glsl/glsl_symbol_registry.h"

#include <vector>

namespace ast_conversion {

namespace {

// uint, int, float or double: what arithmetic takes.
bool is_arithmetic_operand(const glsl_type_desc *t) { return t->is_numeric() && !t->is_boolean(); }

// Unary plus and negation: the operand's type, or the error type after reporting.
const glsl_type_desc *unary_arithmetic_type(conversion *c, const glsl_type_desc *t, const glsl_source_location *loc) {
    if (is_arithmetic_operand(t)) return t;
    glsl_report_error(loc, c->st, "operands to arithmetic operators must be numeric");
    return &glsl_type_error;
}

// The result type of a + b, a - b, a * b or a / b, or the error type after reporting; may
// convert either operand. An error-typed operand is not numeric and is reported here too.
const glsl_type_desc *glsl_arithmetic_result_type(conversion *c, ir_rvalue *&a, ir_rvalue *&b, bool multiply,
                                                  const glsl_source_location *loc) {
    if (!is_arithmetic_operand(a->type) || !is_arithmetic_operand(b->type)) {
        glsl_report_error(loc, c->st, "operands to arithmetic operators must be numeric");
        return &glsl_type_error;
    }
    if (!glsl_apply_implicit_conversion(c, a->type, b) && !glsl_apply_implicit_conversion(c, b->type, a)) {
        glsl_report_error(loc, c->st, "could not implicitly convert operands to arithmetic operator");
        return &glsl_type_error;
    }
    const glsl_type_desc *ta = a->type, *tb = b->type;
    if (ta->base_kind != tb->base_kind) {
        glsl_report_error(loc, c->st, "base type mismatch for arithmetic operator");
        return &glsl_type_error;
    }
    if (ta->is_scalar()) return tb;
    if (tb->is_scalar()) return ta;
    if (ta->is_vector() && tb->is_vector()) {
        if (ta == tb) return ta;
        glsl_report_error(loc, c->st, "vector size mismatch for arithmetic operator");
        return &glsl_type_error;
    }
    if (!multiply) {
        if (ta == tb) return ta;
        glsl_report_error(loc, c->st, "type mismatch");
        return &glsl_type_error;
    }
    const glsl_type_desc *p = glsl_type_product_type(ta, tb);
    if (!p || p->is_error()) {
        glsl_report_error(loc, c->st, "size mismatch for matrix multiplication");
        return &glsl_type_error;
    }
    return p;
}

int binary_ir_operation(int32_t op) {
    switch (op) {
    case ast_add: case ast_add_assign: case ast_pre_inc: case ast_post_inc: return ir_op_add;
    case ast_sub: case ast_sub_assign: case ast_pre_dec: case ast_post_dec: return ir_op_sub;
    case ast_mul: case ast_mul_assign: return ir_op_mul;
    case ast_div: case ast_div_assign: return ir_op_div;
    case ast_mod: case ast_mod_assign: return ir_op_mod;
    case ast_lshift: case ast_ls_assign: return ir_op_lshift;
    case ast_rshift: case ast_rs_assign: return ir_op_rshift;
    case ast_bit_and: case ast_and_assign: return ir_op_bit_and;
    case ast_bit_xor: case ast_xor_assign: return ir_op_bit_xor;
    case ast_bit_or: case ast_or_assign: return ir_op_bit_or;
    case ast_less: return ir_op_less;
    case ast_greater: return ir_op_greater;
    case ast_lequal: return ir_op_lequal;
    case ast_gequal: return ir_op_gequal;
    default: return -1;
    }
}

// The result type of a % b, or the error type after reporting; may convert either operand.
const glsl_type_desc *glsl_modulus_result_type(conversion *c, ir_rvalue *&a, ir_rvalue *&b, const glsl_source_location *loc) {
    if (!glsl_check_version(c->st, 130, 300, loc, "operator '%%' is reserved")) return &glsl_type_error;
    if (!a->type->is_integer()) {
        glsl_report_error(loc, c->st, "LHS of operator %% must be an integer");
        return &glsl_type_error;
    }
    if (!b->type->is_integer()) {
        glsl_report_error(loc, c->st, "RHS of operator %% must be an integer");
        return &glsl_type_error;
    }
    if (!glsl_apply_implicit_conversion(c, a->type, b) && !glsl_apply_implicit_conversion(c, b->type, a)) {
        glsl_report_error(loc, c->st, "could not implicitly convert operands to modulus (%%) operator");
        return &glsl_type_error;
    }
    if (!a->type->is_vector()) return b->type;
    if (!b->type->is_vector() || a->type->rows == b->type->rows) return a->type;
    glsl_report_error(loc, c->st, "type mismatch");
    return &glsl_type_error;
}

// The result type of a relational operator (bool), or the error type after reporting; may
// convert either operand.
const glsl_type_desc *glsl_relational_result_type(conversion *c, ir_rvalue *&a, ir_rvalue *&b, const glsl_source_location *loc) {
    if (!a->type->is_scalar() || !b->type->is_scalar() || a->type->is_boolean() || b->type->is_boolean()) {
        glsl_report_error(loc, c->st, "operands to relational operators must be scalar and numeric");
        return &glsl_type_error;
    }
    if (!glsl_apply_implicit_conversion(c, a->type, b) && !glsl_apply_implicit_conversion(c, b->type, a)) {
        glsl_report_error(loc, c->st, "could not implicitly convert operands to relational operator");
        return &glsl_type_error;
    }
    if (a->type->base_kind != b->type->base_kind) {
        glsl_report_error(loc, c->st, "base type mismatch");
        return &glsl_type_error;
    }
    return &glsl_type_bool;
}

// The result type of a bit-wise and, or or exclusive or (no implicit conversion).
const glsl_type_desc *glsl_bit_logic_result_type(conversion *c, const glsl_type_desc *ta, const glsl_type_desc *tb,
                                                 const char *text, const glsl_source_location *loc) {
    if (!glsl_check_version(c->st, 130, 300, loc, "bit-wise operations are forbidden")) return &glsl_type_error;
    const char *problem = !ta->is_integer()                ? "LHS of `%s' must be an integer"
                          : !tb->is_integer()              ? "RHS of `%s' must be an integer"
                          : ta->base_kind != tb->base_kind ? "operands of `%s' must have the same base type"
                          : ta->is_vector() && tb->is_vector() && ta->rows != tb->rows
                              ? "operands of `%s' cannot be vectors of different sizes"
                              : nullptr;
    if (problem != nullptr) {
        glsl_report_error(loc, c->st, problem, text);
        return &glsl_type_error;
    }
    return ta->is_scalar() ? tb : ta;
}

// The result type of a shift (no implicit conversion): the left type.
const glsl_type_desc *glsl_shift_result_type(conversion *c, const glsl_type_desc *ta, const glsl_type_desc *tb, const char *text,
                                             const glsl_source_location *loc) {
    if (!glsl_check_version(c->st, 130, 300, loc, "bit-wise operations are forbidden")) return &glsl_type_error;
    const char *problem = !ta->is_integer() ? "LHS of operator %s must be an integer or integer vector"
                          : !tb->is_integer() ? "RHS of operator %s must be an integer or integer vector"
                          : ta->is_scalar() && !tb->is_scalar()
                              ? "if the first operand of %s is scalar, the second must be scalar as well"
                          : ta->is_vector() && tb->is_vector() && ta->rows != tb->rows
                              ? "vector operands to operator %s must have same number of elements"
                              : nullptr;
    if (problem != nullptr) {
        glsl_report_error(loc, c->st, problem, text);
        return &glsl_type_error;
    }
    return ta;
}

// The value of a binary arithmetic, modulus, shift or bit-wise operation (and of the
// operation of a compound assignment); error-typed after a reported fault.
ir_rvalue *arithmetic(conversion *c, int32_t op, ir_rvalue *a, ir_rvalue *b, const glsl_source_location *loc) {
    const int irop = binary_ir_operation(op);
    const char *text = glsl_operator_text(op);
    const glsl_type_desc *t;
    switch (irop) {
    case ir_op_add: case ir_op_sub: case ir_op_mul: case ir_op_div:
        t = glsl_arithmetic_result_type(c, a, b, irop == ir_op_mul, loc);
        break;
    case ir_op_mod: t = glsl_modulus_result_type(c, a, b, loc); break;
    case ir_op_lshift: case ir_op_rshift: t = glsl_shift_result_type(c, a->type, b->type, text, loc); break;
    case ir_op_bit_and: case ir_op_bit_xor: case ir_op_bit_or: t = glsl_bit_logic_result_type(c, a->type, b->type, text, loc); break;
    default:  // only the operators above and their assignment forms come here
        glsl_report_error(loc, c->st, "internal error: operator %d has no arithmetic form", int(op));
        return error_value(c);
    }
    if (t->is_error()) return error_value(c);
    return ir_new<ir_expression>(c->st, irop, t, a, b);
}

// Operand `e` of a logical operator or the condition of ?:, which must be a scalar bool. The
// first bad operand of an expression is reported (*reported is its flag) and replaced by true.
ir_rvalue *scalar_boolean(conversion *c, ir_rvalue *v, ast_expression *e, const char *what, const char *op_text,
                          bool *reported) {
    if (v->type == &glsl_type_bool) return v;
    if (!*reported) {
        glsl_source_location loc = loc_of(e);
        glsl_report_error(&loc, c->st, "%s of `%s' must be scalar boolean", what, op_text);
        *reported = true;
    }
    return ir_constant::from_bool(c->st, true);
}

ir_rvalue *glsl_scalar_boolean_operand(conversion *c, exec_node_list *ins, ast_expression *e, const char *what,
                                       const char *op_text, bool *reported) {
    return scalar_boolean(c, ast_expression_to_ir(c, ins, e, true), e, what, op_text, reported);
}

// The boolean value of a whole-value comparison (all_equal or any_nequal): numeric values in
// one expression, structures member by member and arrays element by element, joined from the
// left with && (all_equal) or || (any_nequal); true when nothing is compared.
ir_rvalue *glsl_emit_aggregate_comparison(conversion *c, int irop, ir_rvalue *a, ir_rvalue *b) {
    const glsl_type_desc *t = a->type;
    if (t->is_numeric()) {
        if (t->is_scalar()) irop = irop == ir_op_all_equal ? ir_op_equal : ir_op_nequal;
        return ir_new<ir_expression>(c->st, irop, &glsl_type_bool, a, b);
    }
    const int join = irop == ir_op_all_equal ? ir_op_logic_and : ir_op_logic_or;
    ir_rvalue *result = nullptr;
    auto add = [&](ir_rvalue *part) {
        result = result == nullptr ? part : ir_new<ir_expression>(c->st, join, &glsl_type_bool, result, part);
    };
    if (t->is_struct()) {
        for (uint32_t i = 0; i < t->length; ++i) {
            const char *name = t->members[i].name;
            add(glsl_emit_aggregate_comparison(c, irop, ir_new<ir_dereference_record>(c->st, a->clone_rvalue(c->st, nullptr), name),
                                               ir_new<ir_dereference_record>(c->st, b->clone_rvalue(c->st, nullptr), name)));
        }
    } else if (t->is_array()) {
        for (uint32_t i = 0; i < t->length; ++i) {
            ir_rvalue *ea = ir_new<ir_dereference_array>(c->st, a->clone_rvalue(c->st, nullptr),
                                                         ir_constant::from_int(c->st, int32_t(i)));
            ir_rvalue *eb = ir_new<ir_dereference_array>(c->st, b->clone_rvalue(c->st, nullptr),
                                                         ir_constant::from_int(c->st, int32_t(i)));
            add(glsl_emit_aggregate_comparison(c, irop, ea, eb));
        }
        mark_read_whole(a);
        mark_read_whole(b);
    }
    return result != nullptr ? result : ir_constant::from_bool(c->st, true);
}

// a == b or a != b: a whole-value comparison, or the constant false after reporting (*error).
ir_rvalue *equality(conversion *c, int32_t op, ir_rvalue *a, ir_rvalue *b, const glsl_source_location *loc,
                    bool *error) {
    const char *text = glsl_operator_text(op);
    *error = true;
    if (a->type->is_void() || b->type->is_void()) {
        glsl_report_error(loc, c->st,
                          "`%s':  wrong operand types: no operation `%s' exists that takes a left-hand operand "
                          "of type 'void' or a right operand of type 'void'",
                          text, text);
    } else if ((!glsl_apply_implicit_conversion(c, a->type, b) && !glsl_apply_implicit_conversion(c, b->type, a)) ||
               a->type != b->type) {
        glsl_report_error(loc, c->st, "operands of `%s' must have the same type", text);
    } else if ((a->type->is_array() || b->type->is_array()) &&
               !glsl_check_version(c->st, 120, 300, loc, "array comparisons forbidden")) {
        // the version check reported
    } else if (glsl_type_has_opaque(a->type) || glsl_type_has_opaque(b->type)) {
        glsl_report_error(loc, c->st, "opaque type comparisons forbidden");
    } else {
        *error = false;
        return glsl_emit_aggregate_comparison(c, op == ast_equal ? ir_op_all_equal : ir_op_any_nequal, a, b);
    }
    return ir_constant::from_bool(c->st, false);
}

// The constant one of an increment or decrement of a value of type t: of its kind for uint
// and int, else a float (a double operand converts it).
ir_rvalue *glsl_constant_one_for(conversion *c, const glsl_type_desc *t) {
    switch (t->base_kind) {
    case GLSL_KIND_INT: return ir_constant::from_int(c->st, 1);
    case GLSL_KIND_UINT: return ir_constant::from_uint(c->st, 1);
    default: return ir_constant::from_float(c->st, 1.0f);
    }
}

// One link of an operator chain: the binary operation of e on the value a of its left operand
// and the value of its right operand; *error as for expression_value.
ir_rvalue *link_value(conversion *c, exec_node_list *ins, ast_expression *e, ir_rvalue *a, bool *error) {
    glsl_source_location loc = loc_of(e);
    ast_expression **sub = e->subexpressions;
    *error = false;
    switch (e->oper) {
    case ast_add: case ast_sub: case ast_mul: case ast_div: case ast_mod: case ast_lshift: case ast_rshift:
    case ast_bit_and: case ast_bit_xor: case ast_bit_or: {
        ir_rvalue *b = ast_expression_to_ir(c, ins, sub[1], true);
        ir_rvalue *v = arithmetic(c, e->oper, a, b, &loc);
        *error = v->type->is_error();  // the type rules report every fault they find
        return v;
    }
    case ast_less: case ast_greater: case ast_lequal: case ast_gequal: {
        ir_rvalue *b = ast_expression_to_ir(c, ins, sub[1], true);
        const glsl_type_desc *t = glsl_relational_result_type(c, a, b, &loc);
        *error = t->is_error();
        return t->is_error() ? error_value(c) : ir_new<ir_expression>(c->st, binary_ir_operation(e->oper), t, a, b);
    }
    case ast_equal: case ast_nequal: {
        ir_rvalue *b = ast_expression_to_ir(c, ins, sub[1], true);
        return equality(c, e->oper, a, b, &loc, error);
    }
    case ast_logic_xor: {
        a = scalar_boolean(c, a, sub[0], "LHS", "^^", error);
        ir_rvalue *b = glsl_scalar_boolean_operand(c, ins, sub[1], "RHS", "^^", error);
        return ir_new<ir_expression>(c->st, ir_op_logic_xor, &glsl_type_bool, a, b);
    }
    case ast_logic_and: case ast_logic_or: {
        const bool is_and = e->oper == ast_logic_and;
        const char *text = is_and ? "&&" : "||";
        a = scalar_boolean(c, a, sub[0], "LHS", text, error);
        exec_node_list rhs_ins;
        ir_rvalue *b = glsl_scalar_boolean_operand(c, &rhs_ins, sub[1], "RHS", text, error);
        if (rhs_ins.is_empty())
            return ir_new<ir_expression>(c->st, is_and ? ir_op_logic_and : ir_op_logic_or, &glsl_type_bool, a, b);
        // The right side has effects: it runs only when the left side does not decide.
        ir_variable *tmp = new_temp(c, ins, &glsl_type_bool, is_and ? "and_tmp" : "or_tmp");
        ir_if *branch = ir_new<ir_if>(c->st, a);
        exec_node_list *run = is_and ? &branch->then_list : &branch->else_list;
        run->append_list(&rhs_ins);
        assign(c, run, tmp, b);
        assign(c, is_and ? &branch->else_list : &branch->then_list, tmp, ir_constant::from_bool(c->st, !is_and));
        ins->append_node(branch);
        return deref(c, tmp);
    }
    default:  // ast_is_chain_operator names the operators above
        glsl_report_error(&loc, c->st, "internal error: operator %d is no binary operator", int(e->oper));
        *error = true;
        return error_value(c);
    }
}

// Links of a chain converted before its value so far is settled.
constexpr uint32_t kChainLinksPerValue = 16;

// A chain a op b op c ...: converted from its leftmost operand up in a loop, so that its length
// costs no stack. Every kChainLinksPerValue links the value so far is settled, as a constant
// when it is one and else in a temporary assigned in source order, so that no expression tree
// grows with the chain (the passes after the conversion walk trees recursively). The same
// operations run in the same order on the same values: the result and its rounding are those
// of the unbroken tree.
ir_rvalue *chain_value(conversion *c, exec_node_list *ins, ast_expression *top, bool *error) {
    std::vector<ast_expression *> links;
    ast_expression *leftmost = top;
    for (; ast_is_chain_operator(leftmost->oper); leftmost = leftmost->subexpressions[0]) links.push_back(leftmost);
    ir_rvalue *value = ast_expression_to_ir(c, ins, leftmost, true);
    uint32_t unsettled = 0;
    for (size_t i = links.size() - 1;; --i) {
        ir_rvalue *v = link_value(c, ins, links[i], value, error);
        if (i == 0) return v;
        if (v->type->is_error()) {
            if (!*error) {  // what ast_expression_to_ir adds for an inner link
                glsl_source_location loc = loc_of(links[i]);
                glsl_report_error(&loc, c->st, "type mismatch");
            }
        } else if (++unsettled == kChainLinksPerValue) {
            unsettled = 0;
            if (ir_constant *k = v->evaluate_constant(nullptr)) {
                v = k;
            } else {
                ir_variable *tmp = new_temp(c, ins, v->type, "chain_tmp");
                assign(c, ins, tmp, v);
                v = deref(c, tmp);
            }
        }
        value = v;
    }
}

// The value of one expression node; *error tells whether the node itself reported (or met)
// the fault behind an error-typed value, so that ast_expression_to_ir adds no "type mismatch".
ir_rvalue *expression_value(conversion *c, exec_node_list *ins, ast_expression *e, bool needs_value, bool *error) {
    glsl_source_location loc = loc_of(e);
    ast_expression **sub = e->subexpressions;
    *error = false;
    if (ast_is_chain_operator(e->oper)) return chain_value(c, ins, e, error);
    switch (e->oper) {
    case ast_int_constant: return ir_constant::from_int(c->st, e->primary_expression.int_constant);
    case ast_uint_constant: return ir_constant::from_uint(c->st, e->primary_expression.uint_constant);
    case ast_float_constant: return ir_constant::from_float(c->st, e->primary_expression.float_constant);
    case ast_bool_constant: return ir_constant::from_bool(c->st, e->primary_expression.bool_constant);
    case ast_double_constant: return ir_constant::from_double(c->st, e->primary_expression.double_constant);
    case ast_identifier: {
        const char *name = e->primary_expression.identifier;
        ir_variable *v = c->st->symbols->get_variable(name);
        if (v) {
            v->set_bit(ir_var_bits::used, true);  // unused built-ins are dropped after the passes
            return deref(c, v);
        }
        glsl_report_error(&loc, c->st, "`%s' undeclared", name);
        *error = true;
        return error_value(c);
    }
    case ast_assign: {
        ir_rvalue *lhs = ast_expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *rhs = ast_expression_to_ir(c, ins, sub[1], true);
        glsl_source_location lhs_loc = loc_of(sub[0]);
        ir_rvalue *value;
        *error = glsl_emit_assignment(c, ins, sub[0]->non_lvalue_description, lhs, rhs, &value, needs_value, &lhs_loc);
        return value;
    }
    case ast_plus: case ast_neg: {
        ir_rvalue *a = ast_expression_to_ir(c, ins, sub[0], true);
        const glsl_type_desc *t = unary_arithmetic_type(c, a->type, &loc);
        *error = t->is_error();
        if (e->oper == ast_plus) return a;
        return t->is_error() ? error_value(c) : ir_new<ir_expression>(c->st, ir_op_neg, t, a);
    }
    case ast_bit_not: {
        ir_rvalue *a = ast_expression_to_ir(c, ins, sub[0], true);
        *error = !glsl_check_version(c->st, 130, 300, &loc, "bit-wise operations are forbidden");
        if (!a->type->is_integer()) {
            glsl_report_error(&loc, c->st, "operand of `~' must be an integer");
            *error = true;
        }
        return *error ? error_value(c) : ir_new<ir_expression>(c->st, ir_op_bit_not, a->type, a);
    }
    case ast_logic_not: {
        ir_rvalue *a = glsl_scalar_boolean_operand(c, ins, sub[0], "operand", "!", error);
        return ir_new<ir_expression>(c->st, ir_op_logic_not, &glsl_type_bool, a);
    }
    case ast_add_assign: case ast_sub_assign: case ast_mul_assign: case ast_div_assign: case ast_mod_assign:
    case ast_ls_assign: case ast_rs_assign: case ast_and_assign: case ast_xor_assign: case ast_or_assign: {
        ir_rvalue *lhs = ast_expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *rhs = ast_expression_to_ir(c, ins, sub[1], true);
        ir_rvalue *combined = arithmetic(c, e->oper, lhs, rhs, &loc);
        glsl_source_location lhs_loc = loc_of(sub[0]);
        ir_rvalue *value;
        *error = glsl_emit_assignment(c, ins, sub[0]->non_lvalue_description, lhs->clone_rvalue(c->st, nullptr), combined,
                                      &value, needs_value, &lhs_loc);
        return value;
    }
    case ast_pre_inc: case ast_pre_dec: case ast_post_inc: case ast_post_dec: {
        static const char *const descriptions[4] = {"pre-increment operation", "pre-decrement operation",
                                                    "post-increment operation", "post-decrement operation"};
        e->non_lvalue_description = descriptions[e->oper - ast_pre_inc];  // its value cannot be assigned
        ir_rvalue *x = ast_expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *operand = x->clone_rvalue(c->st, nullptr), *one = glsl_constant_one_for(c, x->type);
        const glsl_type_desc *t = glsl_arithmetic_result_type(c, operand, one, false, &loc);
        ir_rvalue *stepped =
            t->is_error() ? error_value(c) : ir_new<ir_expression>(c->st, binary_ir_operation(e->oper), t, operand, one);
        glsl_source_location x_loc = loc_of(sub[0]);
        const char *x_description = sub[0]->non_lvalue_description;
        ir_rvalue *value;
        if (e->oper == ast_pre_inc || e->oper == ast_pre_dec) {
            *error = glsl_emit_assignment(c, ins, x_description, x->clone_rvalue(c->st, nullptr), stepped, &value,
                                          needs_value, &x_loc);
            return value;
        }
        // The old value is the result; the temporary stays even when unused (the passes drop it).
        ir_rvalue *old = x->type->is_error() ? error_value(c) : nullptr;
        if (!old) {
            ir_variable *tmp = new_temp(c, ins, x->type, "_post_incdec_tmp");
            assign(c, ins, tmp, x->clone_rvalue(c->st, nullptr));
            old = deref(c, tmp);
        }
        *error = glsl_emit_assignment(c, ins, x_description, x->clone_rvalue(c->st, nullptr), stepped, &value, false, &x_loc);
        return old;
    }
    case ast_conditional: {
        bool reported = false;
        ir_rvalue *cond = glsl_scalar_boolean_operand(c, ins, sub[0], "condition", "?:", &reported);
        exec_node_list then_ins, else_ins;
        ir_rvalue *a = ast_expression_to_ir(c, &then_ins, sub[1], true);
        ir_rvalue *b = ast_expression_to_ir(c, &else_ins, sub[2], true);
        if ((!glsl_apply_implicit_conversion(c, a->type, b) && !glsl_apply_implicit_conversion(c, b->type, a)) ||
            a->type != b->type) {
            glsl_source_location second = loc_of(sub[1]);
            glsl_report_error(&second, c->st, "second and third operands of ?: operator must have matching types");
            *error = true;
            return error_value(c);
        }
        const glsl_type_desc *t = a->type;
        *error = reported;
        if (t->is_array() &&
            !glsl_check_version(c->st, 120, 300, &loc, "second and third operands of ?: operator cannot be arrays"))
            *error = true;
        if (glsl_type_has_opaque(t)) {
            glsl_report_error(&loc, c->st, "opaque variables cannot be operands of the ?: operator");
            *error = true;
        }
        // A constant condition over operands that need no instructions picks one of them.
        if (then_ins.is_empty() && else_ins.is_empty())
            if (ir_constant *k = cond->evaluate_constant(nullptr)) return k->value.b[0] ? a : b;
        if (t->is_error()) return error_value(c);
        mark_read_whole(a);
        mark_read_whole(b);
        ir_variable *tmp = new_temp(c, ins, t, "conditional_tmp");
        ir_if *branch = ir_new<ir_if>(c->st, cond);
        branch->then_list.append_list(&then_ins);
        assign(c, &branch->then_list, tmp, a);
        branch->else_list.append_list(&else_ins);
        assign(c, &branch->else_list, tmp, b);
        ins->append_node(branch);
        return deref(c, tmp);
    }
    case ast_field_selection: {
        bool operand_failed = false;
        ir_rvalue *v = glsl_field_selection_to_ir(c, ins, e, &operand_failed);
        *error = v->type->is_error() && !operand_failed;  // the selection reported its own fault
        return v;
    }
    case ast_array_index: {
        ir_rvalue *a = ast_expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *i = ast_expression_to_ir(c, ins, sub[1], true);
        glsl_source_location index_loc = loc_of(sub[1]);
        ir_rvalue *v = glsl_array_index_to_ir(c, a, i, &loc, &index_loc);
        *error = v->type->is_error();
        return v;
    }
    case ast_function_call: {
        *error = true;  // calls, constructors and methods report their own faults
        ast_function_expression *call = static_cast<ast_function_expression *>(e);
        if (call->cons) return constructor(c, ins, call);
        if (sub[0] && sub[0]->oper == ast_field_selection) return glsl_method_call_to_ir(c, ins, call);
        // The callee is a name, or an element of an array of subroutine uniforms; the grammar
        // lets any postfix expression stand before the argument list.
        const bool element = sub[0] && sub[0]->oper == ast_array_index && sub[0]->subexpressions[0]->oper == ast_identifier;
        if (!sub[0] || (sub[0]->oper != ast_identifier && !element)) {
            glsl_report_error(&loc, c->st, "only functions, constructors, methods and subroutine uniforms can be called");
            return error_value(c);
        }
        return function_call(c, ins, call);
    }
    case ast_aggregate:
        *error = true;  // an initializer list reports its own faults
        return aggregate_to_ir(c, ins, static_cast<ast_aggregate_initializer *>(e));
    case ast_sequence: {
        *error = true;  // a sequence never adds a message of its own to its last value's
        ir_rvalue *last = nullptr;
        ast_expression *previous = nullptr;
        exec_node *tail_before = nullptr;
        for (exec_node *n = e->expressions.head(); !n->is_tail_sentinel(); n = n->next) {
            if (previous && ins->tail() == tail_before) {
                glsl_source_location at = loc_of(previous);
                glsl_report_warning(&at, c->st, "left-hand operand of comma expression has no effect");
            }
            previous = static_cast<ast_expression *>(n);
            tail_before = ins->tail();
            last = ast_expression_to_ir(c, ins, previous, true);
        }
        return last ? last : error_value(c);
    }
    default:  // every operator the parser builds is a case above
        glsl_report_error(&loc, c->st, "internal error: expression operator %d cannot be converted", int(e->oper));
        *error = true;
        return error_value(c);
    }
}

}  // namespace

int glsl_conversion_operation(uint32_t to, uint32_t from, const glsl_compile_state *st) {
    const bool gpu5 = (!st->es_shader && st->effective_version() >= 400) || st->ARB_gpu_shader5_enable;
    const bool doubles = glsl_state_has_doubles(st);
    if (to == GLSL_KIND_UINT && from == GLSL_KIND_INT) return gpu5 ? ir_op_i2u : 0;
    if (to == GLSL_KIND_FLOAT && from == GLSL_KIND_UINT) return ir_op_u2f;
    if (to == GLSL_KIND_FLOAT && from == GLSL_KIND_INT) return ir_op_i2f;
    if (to == GLSL_KIND_DOUBLE && doubles) {
        if (from == GLSL_KIND_FLOAT) return ir_op_f2d;
        if (from == GLSL_KIND_INT) return ir_op_i2d;
        if (from == GLSL_KIND_UINT) return ir_op_u2d;
    }
    return 0;
}

// Converts value to the base kind of target (keeping its shape) when the language allows it.
bool glsl_apply_implicit_conversion(conversion *c, const glsl_type_desc *target, ir_rvalue *&value) {
    if (target->base_kind == value->type->base_kind) return true;
    if (!c->st->is_version(120, 0)) return false;  // no implicit conversions in 1.10 or ES
    if (!value->type->is_numeric() || value->type->is_boolean() || value->type->is_array()) return false;
    const int op = glsl_conversion_operation(target->base_kind, value->type->base_kind, c->st);
    if (op == 0) return false;
    const glsl_type_desc *t = glsl_type_lookup_numeric(target->base_kind, value->type->rows, value->type->columns);
    if (t->is_error()) return false;
    value = ir_new<ir_expression>(c->st, op, t, value);
    return true;
}

// An array variable read as a whole value: its highest accessed index is its last element.
void mark_read_whole(ir_rvalue *value) {
    const glsl_type_desc *t = value->type;
    if (!t->is_array() || t->length == 0 || !value->as_dereference_variable()) return;
    if (ir_variable *v = value->referenced_variable(); v && v->max_access < int32_t(t->length) - 1)
        v->max_access = int32_t(t->length) - 1;
}

ir_rvalue *ast_expression_to_ir(conversion *c, exec_node_list *ins, ast_expression *e, bool needs_value) {
    bool error;
    ir_rvalue *v = expression_value(c, ins, e, needs_value, &error);
    if (v && v->type->is_error() && !error) {
        glsl_source_location loc = loc_of(e);
        glsl_report_error(&loc, c->st, "type mismatch");
    }
    return v;
}

}  // namespace ast_conversion
