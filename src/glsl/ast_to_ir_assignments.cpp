// Assignments and initializers: the stored value, its conversion and the checks of the left side.
#include "glsl/ast_to_ir_internal.h"

#include <string.h>

namespace ast_conversion {

namespace {

// The index of the array dereference applied directly to the variable that lhs writes
// (through members, elements and swizzles), or null when there is none.
ir_rvalue *lvalue_outer_index(ir_rvalue *lhs) {
    for (ir_rvalue *r = lhs; r;) {
        if (ir_dereference_array *d = r->as_dereference_array()) {
            if (d->array->as_dereference_variable()) return d->index;
            r = d->array;
        } else if (ir_dereference_record *m = r->as_dereference_record()) {
            r = m->record;
        } else if (ir_swizzle *s = r->as_swizzle()) {
            r = s->val;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// Each invocation of a tessellation control shader writes only its own per-vertex outputs.
bool tess_control_output_index_ok(conversion *c, ir_rvalue *lhs) {
    if (c->st->stage != STAGE_TESS_CTRL) return true;
    ir_variable *v = lhs->referenced_variable();
    if (!v || v->mode() != ir_var_shader_out || v->has_bit(ir_var_bits::patch)) return true;
    ir_rvalue *index = lvalue_outer_index(lhs);
    ir_variable *iv = index ? index->referenced_variable() : nullptr;
    return iv && strcmp(iv->name, "gl_InvocationID") == 0;
}

// The value an assignment to lhs stores, or null after reporting.
ir_rvalue *validate_assigned_value(conversion *c, const glsl_source_location *loc, ir_rvalue *lhs, ir_rvalue *rhs) {
    if (rhs->type->is_error()) return rhs;
    if (!tess_control_output_index_ok(c, lhs)) {
        glsl_report_error(loc, c->st, "Tessellation control shader outputs can only be indexed by gl_InvocationID");
        return nullptr;
    }
    return validate_assignment(c, loc, lhs->type, rhs, false);
}

}  // namespace

// The value an assignment or initializer stores, or null after reporting.
ir_rvalue *validate_assignment(conversion *c, const glsl_source_location *loc, const glsl_type_desc *lhs,
                               ir_rvalue *rhs, bool is_initializer) {
    // An error-typed side was reported where it arose; a second message would only repeat it.
    if (rhs->type->is_error() || lhs->is_error()) return rhs;
    if (rhs->type == lhs) return rhs;
    if (lhs->is_array() && lhs->length == 0 && rhs->type->is_array() && rhs->type->element == lhs->element) {
        if (is_initializer) return rhs;
        glsl_report_error(loc, c->st, "implicitly sized arrays cannot be assigned");
        return nullptr;
    }
    ir_rvalue *converted = rhs;
    if (!lhs->is_array() && apply_implicit_conversion(c, lhs, converted) && converted->type == lhs)
        return converted;
    glsl_report_error(loc, c->st, "%s of type %s cannot be assigned to variable of type %s",
                      is_initializer ? "initializer" : "value", rhs->type->name, lhs->name);
    return nullptr;
}

// Emits lhs = rhs after the checks of an assignment (non_lvalue: the description of a
// left operand that is no variable, such as an increment); returns whether an error was
// reported or an operand was already error-typed. When the value is needed, *value is a
// temporary holding the stored value, built even after a failed check so that an enclosing
// expression keeps a well-typed operand; otherwise *value is null.
bool emit_assignment(conversion *c, exec_node_list *ins, const char *non_lvalue, ir_rvalue *lhs, ir_rvalue *rhs,
                     ir_rvalue **value, bool needs_value, const glsl_source_location *loc) {
    bool error = lhs->type->is_error() || rhs->type->is_error();
    *value = nullptr;
    // v[i] = x with a run-time i writes the whole vector: v = vector_insert(v, x, i).
    ir_rvalue *index = nullptr;
    if (ir_expression *x = lhs->as_expression(); x && x->operation == ir_op_vector_extract) {
        ir_rvalue *component = validate_assigned_value(c, loc, lhs, rhs);
        if (!component) {
            if (needs_value) *value = error_value(c);
            return true;
        }
        ir_rvalue *vec = x->operands[0];
        index = x->operands[1];
        rhs = ir_new<ir_expression>(c->st, ir_op_vector_insert, vec->type, vec, component,
                                    index->clone_rvalue(c->st, nullptr));
        lhs = vec->clone_rvalue(c->st, nullptr);
    }
    ir_variable *root = lhs->referenced_variable();
    if (root) root->set_bit(ir_var_bits::assigned, true);
    if (!error) {
        if (non_lvalue) {
            glsl_report_error(loc, c->st, "assignment to %s", non_lvalue);
            error = true;
        } else if (root && root->read_only()) {
            glsl_report_error(loc, c->st, "assignment to read-only variable '%s'", root->name);
            error = true;
        } else if (lhs->type->is_array() && !glsl_check_version(c->st, 120, 300, loc, "whole array assignment forbidden")) {
            error = true;
        } else if (!lhs->is_lvalue()) {
            glsl_report_error(loc, c->st, "non-lvalue in assignment");
            error = true;
        }
    }
    if (ir_rvalue *checked = validate_assigned_value(c, loc, lhs, rhs)) {
        if (lhs->type->is_array()) {
            mark_read_whole(rhs);
            mark_read_whole(lhs);
        }
        rhs = checked;
    } else {
        error = true;  // reported; a value of another type is never stored
    }
    if (!needs_value) {
        if (!error) ins->append_node(ir_new<ir_assignment>(c->st, lhs, rhs, nullptr));
        return error;
    }
    if (rhs->type->is_error()) {
        *value = rhs;
        return error;
    }
    ir_variable *tmp = new_temp(c, ins, rhs->type, "assignment_tmp");
    assign(c, ins, tmp, rhs);
    if (!error) ins->append_node(ir_new<ir_assignment>(c->st, lhs, deref(c, tmp), nullptr));
    if (index)
        *value = ir_new<ir_expression>(c->st, ir_op_vector_extract, deref(c, tmp), index->clone_rvalue(c->st, nullptr));
    else
        *value = deref(c, tmp);
    return error;
}

}  // namespace ast_conversion
