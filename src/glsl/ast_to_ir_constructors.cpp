// Constructors and aggregate initializers.
#include "glsl/ast_to_ir_internal.h"

#include <vector>

#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

// The value folded to a constant where it can be.
ir_rvalue *folded(ir_rvalue *v) {
    ir_constant *k = v->evaluate_constant(nullptr);
    return k ? k : v;
}

void store_component(ir_constant_data *d, uint32_t kind, unsigned i, const ir_constant *k, unsigned j) {
    switch (kind) {
    case GLSL_KIND_FLOAT: d->f[i] = k->get_float_component(j); break;
    case GLSL_KIND_INT: d->i[i] = k->get_int_component(j); break;
    case GLSL_KIND_UINT: d->u[i] = k->get_uint_component(j); break;
    case GLSL_KIND_BOOL: d->b[i] = k->get_bool_component(j); break;
    case GLSL_KIND_DOUBLE: d->d[i] = k->get_double_component(j); break;
    }
}

// A constant aggregate from all-constant element values, or null.
ir_constant *constant_aggregate(conversion *c, const glsl_type_desc *t, const std::vector<ir_rvalue *> &args) {
    exec_node_list list;
    for (ir_rvalue *a : args) {
        ir_constant *k = a->as_constant();
        if (!k) return nullptr;
        list.append_node(k);
    }
    return ir_constant::from_list(c->st, t, &list);
}

// Component 0 of a converted scalar or vector argument.
ir_rvalue *first_component(conversion *c, ir_rvalue *v) {
    if (ir_constant *k = v->as_constant()) return ir_constant::from_component(c->st, k, 0);
    if (v->type->is_scalar()) return v;
    return ir_new<ir_swizzle>(c->st, v, 0u, 0u, 0u, 0u, 1u);
}

// A vector from converted arguments that are not all constant: one assignment gathers the
// constant components, then every other argument is written through its own mask.
ir_rvalue *emit_vector_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t,
                                   const std::vector<ir_rvalue *> &args) {
    const unsigned n = t->components();
    ir_variable *tmp = new_temp(c, ins, t, "vec_ctor");
    if (args.size() == 1 && args[0]->type->is_scalar()) {
        ins->append_node(
            ir_new<ir_assignment>(c->st, deref(c, tmp), ir_new<ir_swizzle>(c->st, args[0], 0u, 0u, 0u, 0u, n), nullptr, (1u << n) - 1u));
        return deref(c, tmp);
    }
    ir_constant_data data{};
    unsigned gathered = 0, mask = 0, at = 0;
    for (ir_rvalue *a : args) {
        const unsigned count = a->type->components() < n - at ? a->type->components() : n - at;
        if (const ir_constant *k = a->as_constant()) {
            for (unsigned i = 0; i < count; ++i) {
                store_component(&data, t->base_kind, gathered++, k, i);
                mask |= 1u << (at + i);
            }
        }
        at += count;
    }
    if (gathered) {
        ir_constant *k = ir_new<ir_constant>(c->st, glsl_type_lookup_numeric(t->base_kind, gathered, 1), &data);
        ins->append_node(ir_new<ir_assignment>(c->st, deref(c, tmp), k, nullptr, mask));
    }
    at = 0;
    for (ir_rvalue *a : args) {
        const unsigned count = a->type->components() < n - at ? a->type->components() : n - at;
        if (count == 0) break;  // the columns of a matrix argument beyond the vector's end
        if (!a->as_constant()) {
            ir_rvalue *part = ir_new<ir_swizzle>(c->st, a, 0u, 1u, 2u, 3u, count);
            ins->append_node(ir_new<ir_assignment>(c->st, deref(c, tmp), part, nullptr, ((1u << count) - 1u) << at));
        }
        at += count;
    }
    return deref(c, tmp);
}

// Column i of a matrix variable, addressed with a uint constant.
ir_dereference *matrix_column(conversion *c, ir_variable *m, unsigned i) {
    return ir_new<ir_dereference_array>(c->st, deref(c, m), ir_constant::from_uint(c->st, i));
}

// Writes `count` components of src, from src_base on, into a column of the matrix from row
// row_base on.
void assign_matrix_column(conversion *c, exec_node_list *ins, ir_variable *m, unsigned column, unsigned row_base,
                          ir_variable *src, unsigned src_base, unsigned count) {
    ir_rvalue *value = deref(c, src);
    if (count < src->type->components())
        value = ir_new<ir_swizzle>(c->st, value, src_base, src_base + 1, src_base + 2, src_base + 3, count);
    ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, m, column), value, nullptr, ((1u << count) - 1u) << row_base));
}

// A matrix from converted arguments that are not all constant: a scalar on the diagonal, a
// matrix over the identity, or scalars and vectors filling the columns in order.
ir_rvalue *emit_matrix_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t,
                                   const std::vector<ir_rvalue *> &args) {
    const unsigned columns = t->columns, rows = t->rows;
    ir_variable *tmp = new_temp(c, ins, t, "mat_ctor");
    ir_rvalue *first = args[0];
    if (args.size() == 1 && first->type->is_scalar()) {
        // The scalar goes to x of a zero vector: each column selects x on the diagonal and
        // the zero y elsewhere.
        const glsl_type_desc *vec4 = glsl_type_lookup_numeric(first->type->base_kind, 4, 1);
        ir_variable *v = new_temp(c, ins, vec4, "mat_ctor_vec");
        assign(c, ins, v, ir_constant::zero_of_type(c->st, vec4));
        ins->append_node(ir_new<ir_assignment>(c->st, deref(c, v), first, nullptr, 1u));
        for (unsigned i = 0; i < columns; ++i) {
            unsigned select[4] = {1, 1, 1, 1};
            if (i < rows) select[i] = 0;
            ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, tmp, i), ir_new<ir_swizzle>(c->st, deref(c, v), select, rows)));
        }
        return deref(c, tmp);
    }
    if (first->type->is_matrix()) {
        const unsigned from_columns = first->type->columns, from_rows = first->type->rows;
        if (from_columns < columns || from_rows < rows) {
            // The columns the argument does not cover whole start as those of the identity.
            const glsl_type_desc *column_type = glsl_type_column_type(t);
            for (unsigned i = from_rows < rows ? 0 : from_columns; i < columns; ++i) {
                ir_constant_data d{};
                if (i < rows && t->is_double()) d.d[i] = 1.0;
                else if (i < rows) d.f[i] = 1.0f;
                ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, tmp, i), ir_new<ir_constant>(c->st, column_type, &d)));
            }
        }
        ir_variable *src = new_temp(c, ins, first->type, "mat_ctor_mat");
        assign(c, ins, src, first);
        const unsigned lr = from_rows < rows ? from_rows : rows, lc = from_columns < columns ? from_columns : columns;
        for (unsigned i = 0; i < lc; ++i) {
            ir_rvalue *value = matrix_column(c, src, i);
            if (from_rows != rows) value = ir_new<ir_swizzle>(c->st, value, 0u, 1u, 2u, 3u, lr);
            ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, tmp, i), value, nullptr, (1u << lr) - 1u));
        }
        return deref(c, tmp);
    }
    // Column-major fill: a vector argument may span two columns (a vec4 fills a mat2).
    unsigned remaining = rows * columns, column = 0, row = 0;
    for (ir_rvalue *a : args) {
        if (remaining == 0) break;
        ir_variable *v = new_temp(c, ins, a->type, "mat_ctor_vec");
        assign(c, ins, v, a);
        const unsigned size = a->type->components();
        for (unsigned used = 0; used < size && remaining > 0;) {
            const unsigned count = rows - row < size - used ? rows - row : size - used;
            assign_matrix_column(c, ins, tmp, column, row, v, used, count);
            used += count;
            row += count;
            remaining -= count;
            if (row == rows) {
                row = 0;
                ++column;
            }
        }
    }
    return deref(c, tmp);
}

ir_rvalue *record_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t, ast_expression *call,
                              const glsl_source_location *loc) {
    std::vector<ir_rvalue *> args;
    if (!call_arguments(c, ins, call, &args)) return error_value(c);
    for (unsigned i = 0; i < t->length; ++i) {
        const glsl_struct_field &f = t->members[i];
        if (i >= args.size()) {
            glsl_report_error(loc, c->st, "insufficient parameters to constructor for `%s'", t->name);
            return error_value(c);
        }
        apply_implicit_conversion(c, f.type, args[i]);
        if (args[i]->type != f.type) {
            glsl_report_error(loc, c->st, "parameter type mismatch in constructor for `%s.%s' (%s vs %s)", t->name, f.name,
                              args[i]->type->name, f.type->name);
            return error_value(c);
        }
        // A converted constant stays constant, so that the structure can still fold.
        args[i] = folded(args[i]);
    }
    if (args.size() > t->length) {
        glsl_report_error(loc, c->st, "too many parameters in constructor for `%s'", t->name);
        return error_value(c);
    }
    if (ir_constant *k = constant_aggregate(c, t, args)) return k;
    ir_variable *tmp = new_temp(c, ins, t, "record_ctor");
    for (unsigned i = 0; i < t->length; ++i)
        ins->append_node(ir_new<ir_assignment>(c->st, ir_new<ir_dereference_record>(c->st, tmp, t->members[i].name), args[i]));
    return deref(c, tmp);
}

// Converts an argument of another kind to the kind of `to` (keeping its shape) when the
// language converts it implicitly (never in ES or before 1.20); false when memory runs out.
bool convert_implicitly_to_kind(conversion *c, ir_rvalue *&a, const glsl_type_desc *to) {
    if (a->type->base_kind == to->base_kind || !a->type->is_numeric() || !to->is_numeric()) return true;
    if (!c->st->is_version(120, 0)) return true;
    const glsl_type_desc *target = glsl_type_lookup_numeric(to->base_kind, a->type->rows, a->type->columns);
    if (!glsl_type_converts_implicitly_to(a->type, target, c->st)) return true;
    ir_rvalue *v = convert_scalar_kind(c, a, to);
    if (!v) return false;
    a = v;
    return true;
}

ir_rvalue *array_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t, ast_expression *call,
                             const glsl_source_location *loc) {
    std::vector<ir_rvalue *> args;
    if (!call_arguments(c, ins, call, &args)) return error_value(c);
    const bool unsized = t->length == 0;
    if (args.empty() || (!unsized && args.size() != t->length)) {
        const unsigned want = unsized ? 1u : t->length;
        glsl_report_error(loc, c->st, "array constructor must have %s %u parameter%s", unsized ? "at least" : "exactly", want,
                          want > 1 ? "s" : "");
        return error_value(c);
    }
    if (unsized) t = glsl_type_lookup_array(t->element, unsigned(args.size()));
    const glsl_type_desc *element = t->element;
    for (ir_rvalue *&a : args) {
        if (!convert_implicitly_to_kind(c, a, element)) return out_of_memory(c);
        if (a->type != element) {
            glsl_report_error(loc, c->st, "type error in array constructor: expected: %s, found %s", element->name, a->type->name);
            return error_value(c);
        }
        a = folded(a);
    }
    if (ir_constant *k = constant_aggregate(c, t, args)) return k;
    ir_variable *tmp = new_temp(c, ins, t, "array_ctor");
    for (size_t i = 0; i < args.size(); ++i)
        ins->append_node(ir_new<ir_assignment>(
            c->st, ir_new<ir_dereference_array>(c->st, tmp, ir_constant::from_int(c->st, int32_t(i))), args[i]));
    return deref(c, tmp);
}

// A vector or matrix from a brace list: one scalar per component of a vector, one column
// vector per column of a matrix.
ir_rvalue *vector_matrix_from_list(conversion *c, exec_node_list *ins, const glsl_type_desc *t, ast_expression *list,
                                   const glsl_source_location *loc) {
    if (t->rows < 2 || !t->is_numeric()) {
        glsl_report_error(loc, c->st, "aggregates can only initialize vectors, matrices, arrays, and structs");
        return error_value(c);
    }
    std::vector<ir_rvalue *> args;
    if (!call_arguments(c, ins, list, &args)) return error_value(c);
    const bool matrix = t->is_matrix();
    const unsigned want = matrix ? t->columns : t->components();
    if (args.size() != want) {
        glsl_report_error(loc, c->st, "%s constructor must have %u parameters", matrix ? "matrix" : "vector", want);
        return error_value(c);
    }
    const glsl_type_desc *element = matrix ? glsl_type_column_type(t) : glsl_type_lookup_numeric(t->base_kind, 1, 1);
    for (ir_rvalue *&a : args) {
        if (!convert_implicitly_to_kind(c, a, t)) return out_of_memory(c);
        if (a->type != element) {
            glsl_report_error(loc, c->st, "type error in %s constructor: expected: %s, found %s", matrix ? "matrix" : "vector",
                              element->name, a->type->name);
            return error_value(c);
        }
        a = folded(a);
    }
    if (ir_constant *k = constant_aggregate(c, t, args)) return k;
    ir_variable *tmp = new_temp(c, ins, t, "vec_mat_ctor");
    for (size_t i = 0; i < args.size(); ++i) {
        if (matrix)
            ins->append_node(ir_new<ir_assignment>(
                c->st, ir_new<ir_dereference_array>(c->st, deref(c, tmp), ir_constant::from_int(c->st, int32_t(i))), args[i]));
        else
            ins->append_node(ir_new<ir_assignment>(c->st, deref(c, tmp), args[i], nullptr, 1u << i));
    }
    return deref(c, tmp);
}

}  // namespace

// Memory ran out while building a value: the compile fails with a message, and the conversion
// goes on with the error value.
ir_rvalue *out_of_memory(conversion *c) {
    glsl_report_error(nullptr, c->st, "out of memory");
    return error_value(c);
}

// The value converted component by component to the scalar kind of `to`, keeping its own
// shape: one conversion, or two through int or float where no direct one exists; the result
// is folded. An error-typed value, one of that kind already and a non-numeric one come back
// unchanged; null when memory runs out.
ir_rvalue *convert_scalar_kind(conversion *c, ir_rvalue *v, const glsl_type_desc *to) {
    struct step {
        int first;
        uint32_t via;  // the kind the first operation yields when a second one follows
        int second;
    };
    constexpr uint32_t I = GLSL_KIND_INT, F = GLSL_KIND_FLOAT;
    // [to][from] over the kinds uint, int, float, double and bool.
    static constexpr step table[5][5] = {
        {{0, 0, 0}, {ir_op_i2u, 0, 0}, {ir_op_f2u, 0, 0}, {ir_op_d2u, 0, 0}, {ir_op_b2i, I, ir_op_i2u}},
        {{ir_op_u2i, 0, 0}, {0, 0, 0}, {ir_op_f2i, 0, 0}, {ir_op_d2i, 0, 0}, {ir_op_b2i, 0, 0}},
        {{ir_op_u2f, 0, 0}, {ir_op_i2f, 0, 0}, {0, 0, 0}, {ir_op_d2f, 0, 0}, {ir_op_b2f, 0, 0}},
        {{ir_op_u2d, 0, 0}, {ir_op_i2d, 0, 0}, {ir_op_f2d, 0, 0}, {0, 0, 0}, {ir_op_b2f, F, ir_op_f2d}},
        {{ir_op_u2i, I, ir_op_i2b}, {ir_op_i2b, 0, 0}, {ir_op_f2b, 0, 0}, {ir_op_d2b, 0, 0}, {0, 0, 0}},
    };
    const uint32_t from = v->type->base_kind, kind = to->base_kind;
    if (from == kind || !v->type->is_numeric() || !to->is_numeric()) return v;
    const step &s = table[kind][from];
    const unsigned rows = v->type->rows, columns = v->type->columns;
    ir_rvalue *x = v;
    if (s.second) x = ir_new<ir_expression>(c->st, s.first, glsl_type_lookup_numeric(s.via, rows, columns), x);
    if (x) x = ir_new<ir_expression>(c->st, s.second ? s.second : s.first, glsl_type_lookup_numeric(kind, rows, columns), x);
    return x ? folded(x) : nullptr;
}

// The converted arguments of a call in order, each folded to a constant where it can be;
// false when one of them is an error (already reported).
bool call_arguments(conversion *c, exec_node_list *ins, ast_expression *call, std::vector<ir_rvalue *> *out) {
    bool ok = true;
    for (exec_node *e = call->expressions.head(); !e->is_tail_sentinel(); e = e->next) {
        ir_rvalue *v = expression_to_ir(c, ins, static_cast<ast_expression *>(e), true);
        if (v->type->is_error()) ok = false;
        out->push_back(folded(v));
    }
    return ok;
}

// A constructor call: the callee names the type, with its array dimensions.
ir_rvalue *constructor(conversion *c, exec_node_list *ins, ast_function_expression *call) {
    glsl_source_location loc = loc_of(call);
    ast_type_specifier *ts = call->callee_type;
    const glsl_type_desc *t = ts->structure ? struct_to_type(c, ins, ts->structure) : c->st->symbols->get_type(ts->type_name);
    if (!t) {
        if (!ts->structure)
            glsl_report_error(&loc, c->st, "unknown type `%s' (structure name may be shadowed by a variable with the same name)",
                              ts->type_name);
        return error_value(c);
    }
    t = apply_array(c, ins, t, ts->array_specifier);
    if (!t) return error_value(c);
    if (glsl_type_has_opaque(t)) {
        glsl_report_error(&loc, c->st, "cannot construct opaque type `%s'", t->name);
        return error_value(c);
    }
    if (t->is_array()) {
        if (!glsl_check_version(c->st, 120, 300, &loc, "array constructors forbidden")) return error_value(c);
        return array_constructor(c, ins, t, call, &loc);
    }
    if (t->is_struct()) return record_constructor(c, ins, t, call, &loc);
    if (!t->is_scalar() && !t->is_vector() && !t->is_matrix()) {
        glsl_report_error(&loc, c->st, "cannot construct type `%s'", t->name);
        return error_value(c);
    }

    // Scalars, vectors and matrices take their components freely from numeric and boolean
    // arguments; one scalar fills everything (or the diagonal of a matrix).
    const unsigned want = t->components();
    std::vector<ir_rvalue *> args;
    unsigned used = 0, matrices = 0;
    for (exec_node *e = call->expressions.head(); !e->is_tail_sentinel(); e = e->next) {
        ir_rvalue *v = expression_to_ir(c, ins, static_cast<ast_expression *>(e), true);
        if (v->type->is_error()) return v;  // reported already
        if (used >= want) {
            glsl_report_error(&loc, c->st, "too many parameters to `%s' constructor", t->name);
            return error_value(c);
        }
        if (!v->type->is_numeric()) {
            glsl_report_error(&loc, c->st, "cannot construct `%s' from a non-numeric data type", t->name);
            return error_value(c);
        }
        matrices += v->type->is_matrix();
        args.push_back(v);
        used += v->type->components();
    }
    if (matrices && t->is_matrix()) {
        if (!glsl_check_version(c->st, 120, 100, &loc, "cannot construct `%s' from a matrix", t->name)) return error_value(c);
        if (args.size() > 1) {
            glsl_report_error(&loc, c->st, "for matrix `%s' constructor, matrix must be only parameter", t->name);
            return error_value(c);
        }
    }
    if (used < want && used != 1 && !matrices) {
        glsl_report_error(&loc, c->st, "too few components to construct `%s'", t->name);
        return error_value(c);
    }
    if (matrices && !t->is_matrix()) {
        // A scalar or vector reads a matrix argument column by column, through a temporary
        // that keeps the argument's constant value, so constant columns still fold.
        std::vector<ir_rvalue *> split;
        for (ir_rvalue *a : args) {
            if (!a->type->is_matrix()) {
                split.push_back(a);
                continue;
            }
            ir_variable *tmp = new_temp(c, ins, a->type, "matrix_tmp");
            if (ir_constant *k = a->evaluate_constant(nullptr))
                tmp->constant_val = k == a ? static_cast<ir_constant *>(k->clone(c->st, nullptr)) : k;
            assign(c, ins, tmp, a);
            for (unsigned i = 0; i < a->type->columns; ++i)
                split.push_back(ir_new<ir_dereference_array>(c->st, deref(c, tmp), ir_constant::from_int(c->st, int32_t(i))));
        }
        args.swap(split);
    }
    bool all_constant = true;
    for (ir_rvalue *&a : args) {
        ir_rvalue *v = convert_scalar_kind(c, a, t);
        if (!v) return out_of_memory(c);
        a = folded(v);
        all_constant = all_constant && a->as_constant();
    }
    if (all_constant) {
        ir_constant *k = constant_aggregate(c, t, args);
        return k ? k : out_of_memory(c);
    }
    if (t->is_scalar()) return first_component(c, args[0]);
    if (t->is_vector()) return emit_vector_constructor(c, ins, t, args);
    return emit_matrix_constructor(c, ins, t, args);
}

// A brace initializer list, converted with the type its declaration gave it.
ir_rvalue *aggregate_to_ir(conversion *c, exec_node_list *ins, ast_aggregate_initializer *list) {
    glsl_source_location loc = loc_of(list);
    const glsl_type_desc *t = list->constructor_type;
    if (!t) {
        glsl_report_error(&loc, c->st, "type of C-style initializer unknown");
        return error_value(c);
    }
    if (!glsl_state_has_420pack(c->st)) {
        glsl_report_error(&loc, c->st, "C-style initialization requires the GL_ARB_shading_language_420pack extension");
        return error_value(c);
    }
    if (t->is_array()) return array_constructor(c, ins, t, list, &loc);
    if (t->is_struct()) return record_constructor(c, ins, t, list, &loc);
    return vector_matrix_from_list(c, ins, t, list, &loc);
}

}  // namespace ast_conversion
