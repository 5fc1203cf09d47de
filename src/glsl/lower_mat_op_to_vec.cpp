// Matrix operations to vector operations: after flattening, every expression with a matrix
// operand is the whole right-hand side of an assignment to a whole variable; such an
// assignment becomes assignments of columns and scalars.
#include <stdio.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Splits arithmetic and comparisons on matrices into statements on single columns, vectors and
// scalars. The entry point flattens expressions first, so the visitor finds a matrix operation as
// the direct right-hand side of an assignment. For such an assignment it picks operands that can
// be read repeatedly, copying some into temporaries, then lower() emits the replacement statements
// ahead of the current statement and the original is unlinked. The context and destination are
// kept in members that the small builder helpers share, so both must be set before a helper runs.
bool is_matrix(const ir_rvalue *v) { return v && v->type->is_matrix(); }

class ir_mat_op_to_vec_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_expression *e = a->rhs ? a->rhs->as_expression() : nullptr;
        if (!e || !current_statement) return walk_continue;
        const unsigned count = e->num_operands();
        int first_matrix = -1;
        // The lowest matrix index is kept because a scalar may come first: for float * mat3 this
        // gives 1, and the column count is then read from operand 1.
        for (unsigned i = 0; i < count; ++i)
            if (is_matrix(e->operands[i]) && first_matrix < 0) first_matrix = int(i);
        if (first_matrix < 0) return walk_continue;
        // This test must come before any temporary is emitted, so that an operation without a rule
        // leaves the instruction list and the progress flag untouched.
        if (!has_rule(e, count)) {
            printf("FINISHME: Handle matrix operation for %s\n", e->operator_string());
            return walk_continue;  // left as it is rather than ending the process
        }
        ctx_ = ir_node_context(a);
        result_ = a->lhs;
        const ir_variable *rvar = result_->referenced_variable();
        ir_rvalue *ops[4] = {};
        for (unsigned i = 0; i < count; ++i) {
            ir_rvalue *op = e->operands[i];
            ir_dereference *d = op->as_dereference();
            // An operand can be read in place only if it dereferences a variable other than the
            // destination. In m = m * n, writing column 0 of m would spoil the value that column 1
            // still needs, so m is copied first. Operands that are not dereferences, such as
            // constants, also go into a temporary, which can then be cloned and indexed once per
            // column.
            if (d && d->referenced_variable() != rvar) {
                ops[i] = op;
                continue;
            }
            ir_variable *t = ir_new<ir_variable>(ctx_, op->type, "mat_op_to_vec", ir_var_temporary);
            current_statement->link_before(t);
            emit(ir_new<ir_assignment>(ctx_, ir_new<ir_dereference_variable>(ctx_, t), op));
            ops[i] = ir_new<ir_dereference_variable>(ctx_, t);
        }
        lower(e, ops, e->operands[first_matrix]->type->columns);
        // The original goes last: its operands may still be the source of the clones made in
        // lower(), and the replacement statements are already linked.
        a->unlink();
        progress = true;
        return walk_continue;
    }

private:
    void *ctx_ = nullptr;
    ir_dereference *result_ = nullptr;

    // The operations accepted here must match the cases in lower(). One accepted here but absent
    // there would reach the empty default, and its assignment would be unlinked with nothing in
    // its place.
    static bool has_rule(const ir_expression *e, unsigned count) {
        switch (e->operation) {
        case ir_op_neg: case ir_op_d2f: case ir_op_f2d: return count == 1;
        case ir_op_add: case ir_op_sub: case ir_op_div: case ir_op_mod: case ir_op_mul:
        case ir_op_all_equal: case ir_op_any_nequal: return count == 2;
        default: return false;
        }
    }

    void emit(ir_instruction *i) { current_statement->link_before(i); }

    ir_rvalue *clone(const ir_rvalue *v) { return v->clone_rvalue(ctx_, nullptr); }
    // A non-matrix operand is returned whole for any i, which lets one loop serve both matrix -
    // matrix and matrix - scalar. Each call clones, so no node ends up in two places in the tree.
    ir_rvalue *column(const ir_rvalue *v, unsigned i) {
        if (!is_matrix(v)) return clone(v);
        return ir_new<ir_dereference_array>(ctx_, clone(v), ir_constant::from_int(ctx_, int32_t(i)));
    }
    ir_rvalue *element(const ir_rvalue *v, unsigned i, unsigned j) {
        return ir_new<ir_swizzle>(ctx_, column(v, i), j, 0u, 0u, 0u, 1u);
    }
    ir_dereference *result_column(unsigned i) {
        return ir_new<ir_dereference_array>(ctx_, result_->clone_deref(ctx_, nullptr), ir_constant::from_int(ctx_, int32_t(i)));
    }
    void set_column(unsigned i, ir_rvalue *value) { emit(ir_new<ir_assignment>(ctx_, result_column(i), value)); }
    ir_expression *bin(int op, ir_rvalue *x, ir_rvalue *y) { return ir_new<ir_expression>(ctx_, op, x, y); }

    // sum over k of a[k] * b(i, k), left to right
    ir_rvalue *column_sum(const ir_rvalue *a, const ir_rvalue *b, unsigned i) {
        // With three columns in a, the result is (a[0]*b[i].x + a[1]*b[i].y) + a[2]*b[i].z. If b
        // is a vector, element() ignores i and takes the components of b itself.
        ir_rvalue *sum = bin(ir_op_mul, column(a, 0), element(b, i, 0));
        for (unsigned k = 1; k < a->type->columns; ++k)
            sum = bin(ir_op_add, sum, bin(ir_op_mul, column(a, k), element(b, i, k)));
        return sum;
    }

    void lower(ir_expression *e, ir_rvalue **ops, unsigned n) {
        ir_rvalue *a = ops[0], *b = ops[1];
        switch (e->operation) {
        case ir_op_neg: case ir_op_d2f: case ir_op_f2d:
            for (unsigned i = 0; i < n; ++i) set_column(i, ir_new<ir_expression>(ctx_, e->operation, column(a, i)));
            break;
        case ir_op_add: case ir_op_sub: case ir_op_div: case ir_op_mod:
            for (unsigned i = 0; i < n; ++i) set_column(i, bin(e->operation, column(a, i), column(b, i)));
            break;
        case ir_op_mul:
            if (is_matrix(a) && is_matrix(b)) {
                // The product has as many columns as the right operand: a 2-column matrix times a
                // 4-column one gives four columns, each a sum of two terms.
                for (unsigned i = 0; i < b->type->columns; ++i) set_column(i, column_sum(a, b, i));
            } else if (is_matrix(a) && b->type->is_vector()) {
                emit(ir_new<ir_assignment>(ctx_, result_->clone_deref(ctx_, nullptr), column_sum(a, b, 0)));
            } else if (is_matrix(a)) {
                for (unsigned i = 0; i < a->type->columns; ++i) set_column(i, bin(ir_op_mul, column(a, i), clone(b)));
            } else if (a->type->is_vector()) {
                // A row vector times a matrix yields one dot product per column, each written to
                // one component through the mask: three columns use masks 1, 2 and 4.
                for (unsigned i = 0; i < b->type->columns; ++i)
                    emit(ir_new<ir_assignment>(ctx_, result_->clone_deref(ctx_, nullptr), bin(ir_op_dot, clone(a), column(b, i)),
                                               nullptr, 1u << i));
            } else {
                for (unsigned i = 0; i < b->type->columns; ++i) set_column(i, bin(ir_op_mul, column(b, i), clone(a)));
            }
            break;
        case ir_op_all_equal:
        case ir_op_any_nequal: {
            const unsigned cols = b->type->columns;
            const glsl_type_desc *bt = cols >= 1 && cols <= 4 ? glsl_type_bool_vec(cols) : &glsl_type_error;
            ir_variable *t = ir_new<ir_variable>(ctx_, bt, "mat_cmp_bvec", ir_var_temporary);
            current_statement->link_before(t);
            // Component i of the temporary becomes true when column i differs. The any of these is
            // the answer for any_nequal, and its negation the answer for all_equal.
            for (unsigned i = 0; i < cols; ++i)
                emit(ir_new<ir_assignment>(ctx_, ir_new<ir_dereference_variable>(ctx_, t),
                                           bin(ir_op_any_nequal, column(b, i), column(a, i)), nullptr, 1u << i));
            ir_rvalue *any = ir_new<ir_expression>(ctx_, ir_op_any, ir_new<ir_dereference_variable>(ctx_, t));
            if (e->operation == ir_op_all_equal) any = ir_new<ir_expression>(ctx_, ir_op_logic_not, any);
            emit(ir_new<ir_assignment>(ctx_, result_->clone_deref(ctx_, nullptr), any));
            break;
        }
        default: break;
        }
    }
};

}  // namespace

bool lower_mat_op_to_vec(exec_node_list *instructions) {
    do_expression_flattening(instructions);
    ir_mat_op_to_vec_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
