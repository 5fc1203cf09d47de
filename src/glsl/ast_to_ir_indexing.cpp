// Field selection, array indexing and the length method.
#include "glsl/ast_to_ir_internal.h"

#include <string.h>

namespace ast_conversion {

namespace {

// Records the highest constant index used on a whole array variable, or on an array member of
// an interface block instance (or of an element of an instance array): unsized arrays take
// their size from it, and the built-in arrays may not outgrow their limits through it.
void note_constant_array_access(conversion *c, ir_rvalue *a, int32_t index, const glsl_source_location *loc) {
    if (ir_dereference_variable *d = a->as_dereference_variable()) {
        if (index > d->var->max_access) {
            d->var->max_access = index;
            check_builtin_array_max_size(c, loc, d->var->name, uint32_t(index) + 1u);
        }
        return;
    }
    ir_dereference_record *member = a->as_dereference_record();
    if (!member) return;
    ir_dereference_variable *d = member->record->as_dereference_variable();
    if (!d)
        if (ir_dereference_array *element = member->record->as_dereference_array())
            d = element->array->as_dereference_variable();
    if (!d || !d->var->is_interface_instance() || !d->var->member_max_access) return;
    const int field = glsl_type_field_index(member->record->type, member->field_name);
    if (field < 0 || index <= d->var->member_max_access[field]) return;
    d->var->member_max_access[field] = index;
    check_builtin_array_max_size(c, loc, member->field_name, uint32_t(index) + 1u);
}

// The element count that an unsized per-vertex tessellation input implies: gl_MaxPatchVertices.
uint32_t implicit_input_array_size(conversion *c, ir_rvalue *a) {
    ir_variable *root = a->referenced_variable();
    if (!root || root->mode() != ir_var_shader_in) return 0;
    if (c->st->stage == STAGE_TESS_CTRL ||
        (c->st->stage == STAGE_TESS_EVAL && !root->has_bit(ir_var_bits::patch)))
        return c->st->limits.max_patch_vertices;
    return 0;
}

// The rules of an array indexed by a value known only at run time.
void check_run_time_index(conversion *c, ir_rvalue *a, const glsl_source_location *loc) {
    glsl_compile_state *st = c->st;
    const glsl_type_desc *t = a->type;
    ir_variable *root = a->referenced_variable();
    ir_dereference_variable *whole = a->as_dereference_variable();
    const bool gpu5 = (!st->es_shader && st->effective_version() >= 400) || st->ARB_gpu_shader5_enable;
    if (t->length == 0) {
        if (const uint32_t implied = implicit_input_array_size(c, a)) {
            if (whole) whole->var->max_access = int32_t(implied - 1);
        } else if (st->stage == STAGE_TESS_CTRL && root && root->mode() == ir_var_shader_out &&
                   !root->has_bit(ir_var_bits::patch)) {
            // Per-vertex outputs of a tessellation control shader are sized by the linker.
        } else if (root && root->mode() == ir_var_buffer) {
            // The last member of a storage block takes its length from the bound buffer.
        } else {
            // A geometry shader's per-vertex inputs are sized by its input layout, also those
            // declared before it; before the layout their size is not known yet.
            glsl_report_error(loc, st, "unsized array index must be constant");
        }
    } else if (t->element->is_interface() && root && root->mode() == ir_var_uniform && !gpu5) {
        glsl_report_error(loc, st, "uniform block array index must be constant");
    } else if (whole) {
        whole->var->max_access = int32_t(t->length - 1);  // any element may be read
    }
    const glsl_type_desc *base = t->without_array();
    if (base->is_sampler() && !gpu5) {
        if (st->is_version(130, 300))
            glsl_report_error(loc, st, "sampler arrays indexed with non-constant expressions are forbidden in GLSL %s and later",
                              st->es_shader ? "ES 3.00" : "1.30");
        else
            glsl_report_warning(loc, st, "sampler arrays indexed with non-constant expressions will be forbidden in GLSL %s and later",
                                st->es_shader ? "3.00" : "1.30");
    }
    if (st->es_shader && base->is_image())
        glsl_report_error(loc, st, "image arrays indexed with non-constant expressions are forbidden in GLSL ES.");
}

}  // namespace

// A member of a structure or block, or a swizzle of a vector (of a scalar with 420pack).
// *operand_failed: the operand was already error-typed, and nothing was reported here.
ir_rvalue *field_selection(conversion *c, exec_node_list *ins, ast_expression *e, bool *operand_failed) {
    glsl_source_location loc = loc_of(e);
    ir_rvalue *a = expression_to_ir(c, ins, e->subexpressions[0], true);
    *operand_failed = a->type->is_error();
    if (*operand_failed) return a;
    const char *field = e->primary_expression.identifier;
    if (a->type->is_record()) {
        // A missing member leaves the dereference error-typed; it is still the value.
        ir_dereference_record *member = ir_new<ir_dereference_record>(c->st, a, field);
        if (member->type->is_error()) glsl_report_error(&loc, c->st, "cannot access field `%s' of structure", field);
        return member;
    }
    if (a->type->is_vector() || (a->type->is_scalar() && glsl_state_has_420pack(c->st))) {
        if (ir_swizzle *s = ir_swizzle::from_string(a, field, a->type->rows)) return s;
        glsl_report_error(&loc, c->st, "invalid swizzle / mask `%s'", field);
        return error_value(c);
    }
    glsl_report_error(&loc, c->st, "cannot access field `%s' of non-structure / non-vector", field);
    return error_value(c);
}

// An element of an array, a column of a matrix or a component of a vector. Every check reports
// and goes on: the value is always built, error-typed when the operand cannot be indexed.
ir_rvalue *array_index(conversion *c, ir_rvalue *a, ir_rvalue *index, const glsl_source_location *loc,
                       const glsl_source_location *index_loc) {
    const glsl_type_desc *t = a->type;
    if (!t->is_error() && !t->is_array() && !t->is_matrix() && !t->is_vector())
        glsl_report_error(index_loc, c->st, "cannot dereference non-array / non-matrix / non-vector");
    if (!index->type->is_error()) {
        if (!index->type->is_integer())
            glsl_report_error(index_loc, c->st, "array index must be integer type");
        else if (!index->type->is_scalar())
            glsl_report_error(index_loc, c->st, "array index must be scalar");
    }
    ir_constant *k = index->evaluate_constant(nullptr);
    if (k && k->type->is_integer()) {
        const int32_t i = k->value.i[0];  // a uint index reads as signed: above INT32_MAX is negative
        // The kind word is filled in only by an exceeded upper bound.
        const char *kind = "error";
        uint32_t bound = 0;
        if (t->is_matrix()) {
            if (i >= int32_t(t->columns)) kind = "matrix", bound = t->columns;
        } else if (t->is_vector()) {
            if (i >= int32_t(t->rows)) kind = "vector", bound = t->rows;
        } else if (t->is_array() && t->length > 0 && int64_t(i) >= int64_t(t->length)) {
            kind = "array", bound = t->length;
        }
        if (bound > 0)
            glsl_report_error(loc, c->st, "%s index must be < %u", kind, bound);
        else if (i < 0)
            glsl_report_error(loc, c->st, "%s index must be >= 0", kind);
        if (t->is_array()) note_constant_array_access(c, a, i, loc);
    } else if (!k && t->is_array()) {
        check_run_time_index(c, a, loc);
    }
    if (t->is_error()) return a;
    // A vector component, constant or not, is extracted (inserted when assigned); the common
    // passes turn a constant one into a swizzle.
    if (t->is_vector()) return ir_new<ir_expression>(c->st, ir_op_vector_extract, a, index);
    return ir_new<ir_dereference_array>(c->st, a, index);  // error-typed for anything else
}

// A method call: length() of an array, or of a vector or matrix with 420pack.
ir_rvalue *method_call(conversion *c, exec_node_list *ins, ast_function_expression *call) {
    glsl_source_location loc = loc_of(call);
    ast_expression *selection = call->subexpressions[0];
    glsl_check_version(c->st, 120, 300, &loc, "methods not supported");
    const char *name = selection->primary_expression.identifier;
    ir_rvalue *object = expression_to_ir(c, ins, selection->subexpressions[0], true);
    if (strcmp(name, "length") != 0) {
        glsl_report_error(&loc, c->st, "unknown method: `%s'", name);
        return error_value(c);
    }
    if (!call->expressions.is_empty()) {
        glsl_report_error(&loc, c->st, "length method takes no arguments");
        return error_value(c);
    }
    const glsl_type_desc *t = object->type;
    if (t->is_array()) {
        if (t->length != 0) return ir_constant::from_int(c->st, int32_t(t->length));
        glsl_report_error(&loc, c->st, "length called on unsized array");
        return error_value(c);
    }
    if (t->is_vector() || t->is_matrix()) {
        if (glsl_state_has_420pack(c->st)) return ir_constant::from_int(c->st, int32_t(t->is_vector() ? t->rows : t->columns));
        // The message names matrices for vectors too.
        glsl_report_error(&loc, c->st, "length method on matrix only availablewith ARB_shading_language_420pack");
        return error_value(c);
    }
    glsl_report_error(&loc, c->st, "length called on scalar.");
    return error_value(c);
}

}  // namespace ast_conversion
