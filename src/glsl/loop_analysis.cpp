// Loop analysis and iteration counts.
#include "glsl/loop_analysis.h"

#include <math.h>

#include "glsl/ir_optimization.h"
#include "util/hash_table.h"
#include "util/pool.h"

// Classifies the variables used in each loop and works out how many iterations run before an exit
// test fires. A visitor keeps a stack of open loops and records reads and writes in every one of
// them; on leaving a loop it sorts the variables into constants and induction variables and then
// evaluates the exit tests. Later steps build on earlier ones: increments are judged by the
// constants already found, and counts need the induction variables. Results live in one pool and
// one table, which destroy_loop_analysis releases together.
bool loop_var_info::is_loop_constant() const {
    if (var->read_only()) return true;
    if (assignment_count == 0) return true;
    // A single assignment gives the same value in every iteration only if it always runs, nothing
    // reads the variable earlier in the body, and its right side is itself constant in the loop.
    return assignment_count == 1 && !conditional_or_nested && !read_before_write && rhs_clean;
}

loop_var_info *loop_info::get(ir_variable *var) { return static_cast<loop_var_info *>(hash_table_find(var_table, var)); }

// The first mention of a variable settles read_before_write, so this relies on being called in the
// order of the walk. It returns null when the allocation fails.
loop_var_info *loop_info::get_or_insert(ir_variable *var, bool assignment_target) {
    loop_var_info *info = get(var);
    if (info != nullptr) return info;
    // Using the parent pool makes the record a sibling of the loop_info, with the same lifetime,
    // instead of its child.
    info = static_cast<loop_var_info *>(pool_zalloc(pool_parent_of(this) != nullptr ? pool_parent_of(this) : this,
                                                    sizeof(loop_var_info)));
    if (info == nullptr) return nullptr;
    ::new (info) loop_var_info();
    info->var = var;
    info->read_before_write = !assignment_target;
    hash_table_insert(var_table, info, var);
    variables.append_node(info);
    return info;
}

loop_info *loop_analysis_result::get(ir_loop *loop) { return static_cast<loop_info *>(hash_table_find(loop_table, loop)); }

namespace {

// The table is released by its own destroy call, so enter_loop registers this as a pool destructor
// to run when the loop_info is freed.
void destroy_loop_info(void *block) {
    loop_info *info = static_cast<loop_info *>(block);
    if (info->var_table != nullptr) hash_table_destroy(info->var_table);
    info->var_table = nullptr;
}

class examine_rhs : public ir_hierarchical_visitor {
public:
    explicit examine_rhs(loop_info *loop) : loop_(loop) {}
    bool only_loop_constants = true;

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        loop_var_info *info = loop_->get(d->var);
        // A variable without a record is not mentioned in the loop and cannot change there, so
        // only a recorded, non-constant one fails the test.
        if (info != nullptr && !info->is_loop_constant()) {
            only_loop_constants = false;
            return walk_stop;
        }
        return walk_continue;
    }

private:
    loop_info *loop_;
};

// Accepts v = v + c, v = c + v and v = v - c, and returns the step c, or null for other forms. c -
// v is refused because it does not move by a fixed step.
ir_rvalue *basic_increment(loop_info *loop, ir_assignment *a) {
    ir_expression *e = a->rhs->as_expression();
    if (e == nullptr || (e->operation != ir_op_add && e->operation != ir_op_sub)) return nullptr;
    ir_variable *v = a->lhs->referenced_variable();
    ir_variable *va = e->operands[0]->referenced_variable();
    ir_variable *vb = e->operands[1]->referenced_variable();
    ir_rvalue *increment;
    if (va == v && vb != v) increment = e->operands[1];
    else if (e->operation == ir_op_add && vb == v) increment = e->operands[0];
    else return nullptr;
    if (increment->as_constant() == nullptr) {
        ir_variable *iv = increment->referenced_variable();
        loop_var_info *info = iv != nullptr ? loop->get(iv) : nullptr;
        if (info == nullptr || !info->is_loop_constant()) return nullptr;
    }
    // Negating the step lets users of the increment always add: i = i - 2 yields -2. The operand
    // is cloned so that the assignment's own tree stays as it is.
    if (e->operation == ir_op_sub) {
        void *ctx = ir_node_context(a);
        increment = ir_new<ir_expression>(ctx, int(ir_op_neg), increment->type, increment->clone_rvalue(ctx, nullptr));
    }
    return increment;
}

// Swaps the sides of a comparison without negating it: 10 > i becomes i < 10.
int mirrored(int op) {
    switch (op) {
    case ir_op_less: return ir_op_greater;
    case ir_op_greater: return ir_op_less;
    case ir_op_lequal: return ir_op_gequal;
    case ir_op_gequal: return ir_op_lequal;
    default: return op;
    }
}

// The head of stack_ is the innermost loop. if_depth_ is one counter for all open loops, so a loop
// inside an if of an outer loop sees its own assignments as conditional, which can only lose
// results.
class loop_analysis : public ir_hierarchical_visitor {
public:
    explicit loop_analysis(loop_analysis_result *r) : result_(r) {}

    ir_visitor_status enter_loop(ir_loop *l) override {
        loop_info *info = static_cast<loop_info *>(pool_zalloc(result_->mem_ctx, sizeof(loop_info)));
        if (info == nullptr) return walk_stop;
        ::new (info) loop_info();
        info->var_table = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
        pool_set_destructor(info, destroy_loop_info);
        hash_table_insert(result_->loop_table, info, l);
        result_->loops_found = true;
        stack_.prepend_node(info);
        return walk_continue;
    }

    ir_visitor_status enter_if(ir_if *) override {
        if (!stack_.is_empty()) ++if_depth_;
        return walk_continue;
    }
    ir_visitor_status leave_if(ir_if *) override {
        // Loops opened inside the if have been popped by now, so the stack is empty here exactly
        // when it was in enter_if, and the counter balances.
        if (!stack_.is_empty()) --if_depth_;
        return walk_continue;
    }

    ir_visitor_status enter_call(ir_call *) override {
        // A callee may write variables that the walk does not see, so every enclosing loop is
        // marked, and leave_loop then gives up on it.
        for (loop_info *info : exec_list_range<loop_info>(stack_)) info->contains_calls = true;
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_assignment(ir_assignment *a) override {
        if (stack_.is_empty()) return walk_continue_with_parent;
        current_assignment_ = a;
        return walk_continue;
    }
    ir_visitor_status leave_assignment(ir_assignment *) override {
        current_assignment_ = nullptr;
        return walk_continue;
    }

    ir_visitor_status visit_loop_jump(ir_loop_jump *) override {
        // A jump acts on the innermost loop only. The breaks of exit tests are counted too.
        if (!stack_.is_empty()) static_cast<loop_info *>(stack_.head())->jump_count++;
        return walk_continue;
    }

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (stack_.is_empty()) return walk_continue;
        bool nested = false;
        for (loop_info *info : exec_list_range<loop_info>(stack_)) {
            loop_var_info *v = info->get_or_insert(d->var, in_assignment_target);
            const bool conditional_or_nested = nested || if_depth_ > 0;
            // The first pass is the innermost loop. For the loops around it the access sits in a
            // nested loop, which may run many times or not at all.
            nested = true;
            if (v == nullptr) continue;
            if (in_assignment_target) {
                if (conditional_or_nested || (current_assignment_ != nullptr && current_assignment_->condition != nullptr))
                    v->conditional_or_nested = true;
                if (v->first_assignment == nullptr) v->first_assignment = current_assignment_;
                v->assignment_count++;
            } else if (v->first_assignment != nullptr && v->first_assignment == current_assignment_) {
                // In i = i + 1 the right side reads the value of the previous iteration. This
                // catches a target visited before the right side; in the other order get_or_insert
                // has already set the flag.
                v->read_before_write = true;
            }
        }
        return walk_continue;
    }

    ir_visitor_status leave_loop(ir_loop *l) override {
        loop_info *info = static_cast<loop_info *>(stack_.head());
        // The loop is popped before any return, so that later code is not recorded against it.
        info->unlink();
        if (info->contains_calls) return walk_continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(l->body)) {
            if (ir->kind == ir_kind_variable) continue;
            ir_if *i = ir->as_if();
            ir_instruction *first = i != nullptr && i->else_list.is_empty() && !i->then_list.is_empty()
                                        ? ir_instruction::from_link(i->then_list.head())
                                        : nullptr;
            // Only the leading run of "if (c) break;" without an else counts, with declarations
            // skipped. Any other instruction ends the scan, since a later test would exit after
            // part of the body had run.
            if (first == nullptr || first->as_loop_jump() == nullptr || !first->as_loop_jump()->is_break()) break;
            loop_exit_test *t = static_cast<loop_exit_test *>(pool_zalloc(result_->mem_ctx, sizeof(loop_exit_test)));
            if (t == nullptr) break;
            ::new (t) loop_exit_test();
            t->if_stmt = i;
            t->iteration_count = -1;
            info->exit_tests.append_node(t);
        }
        for (loop_var_info *v : exec_list_range<loop_var_info>(info->variables)) {
            if (!v->is_loop_constant()) continue;
            v->unlink();
            info->constants.append_node(v);
        }
        // Repeats until a pass moves nothing, because each new constant can make another right
        // side clean. With b = u + 1 and then a = b * 2, where u is not written, moving b lets a
        // follow.
        for (bool moved = true; moved;) {
            moved = false;
            for (loop_var_info *v : exec_list_range<loop_var_info>(info->variables)) {
                if (v->conditional_or_nested || v->assignment_count >= 2 || v->first_assignment == nullptr) continue;
                examine_rhs check(info);
                v->first_assignment->rhs->accept_hierarchical(&check);
                if (!check.only_loop_constants) continue;
                v->rhs_clean = true;
                // A clean right side is not enough: a variable read before its assignment still
                // holds an older value in the first iteration.
                if (v->is_loop_constant()) {
                    v->unlink();
                    info->constants.append_node(v);
                    moved = true;
                }
            }
        }
        // Runs after the constants are final, since basic_increment accepts a variable step only
        // if it is loop constant.
        for (loop_var_info *v : exec_list_range<loop_var_info>(info->variables)) {
            if (v->assignment_count >= 2 || v->conditional_or_nested || v->first_assignment == nullptr) continue;
            ir_rvalue *inc = basic_increment(info, v->first_assignment);
            if (inc == nullptr) continue;
            v->increment = inc;
            v->unlink();
            info->induction_variables.append_node(v);
        }
        for (loop_exit_test *t : exec_list_range<loop_exit_test>(info->exit_tests)) {
            ir_expression *cond = t->if_stmt->condition->as_expression();
            if (cond == nullptr) continue;
            const int op = cond->operation;
            if (op != ir_op_less && op != ir_op_greater && op != ir_op_lequal && op != ir_op_gequal) continue;
            ir_dereference_variable *counter;
            ir_constant *limit;
            int cmp = op;
            if ((limit = cond->operands[1]->as_constant()) != nullptr &&
                (counter = cond->operands[0]->as_dereference_variable()) != nullptr) {
            } else if ((limit = cond->operands[0]->as_constant()) != nullptr &&
                       (counter = cond->operands[1]->as_dereference_variable()) != nullptr) {
                // From here on the comparison reads as counter against limit, the form
                // loop_iteration_count expects.
                cmp = mirrored(op);
            } else {
                continue;
            }
            loop_var_info *lv = info->get(counter->var);
            if (lv == nullptr || !lv->is_induction_var()) continue;
            const int count = loop_iteration_count(loop_initial_value(l, counter->var), limit, lv->increment, cmp);
            t->iteration_count = count;
            // Unknown and negative counts set no limit. The smallest count wins, and on a tie the
            // earlier test stays.
            if (count >= 0 && (info->limiting_exit_test == nullptr || count < info->limiting_exit_test->iteration_count))
                info->limiting_exit_test = t;
        }
        return walk_continue;
    }

private:
    loop_analysis_result *result_;
    int if_depth_ = 0;
    ir_assignment *current_assignment_ = nullptr;
    exec_node_list stack_;
};

}  // namespace

loop_analysis_result *analyze_loops(exec_node_list *instructions) {
    loop_analysis_result *r = new loop_analysis_result();
    r->loops_found = false;
    r->loop_table = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    r->mem_ctx = pool_new_context();
    loop_analysis v(r);
    ir_walk_list(&v, instructions, true);
    return r;
}

void destroy_loop_analysis(loop_analysis_result *result) {
    if (result == nullptr) return;
    hash_table_destroy(result->loop_table);
    pool_free(result->mem_ctx);
    delete result;
}

// Walks back through the siblings before the loop to the nearest assignment of var. The result is
// the node inside the program's tree, not a copy, so callers must clone it before building on it.
ir_rvalue *loop_initial_value(ir_loop *loop, ir_variable *var) {
    for (exec_node *n = loop->prev; n != nullptr && !n->is_head_sentinel(); n = n->prev) {
        ir_instruction *ir = ir_instruction::from_link(n);
        switch (ir->kind) {
        case ir_kind_assignment: {
            ir_assignment *a = ir->as_assignment();
            ir_dereference_variable *d = a->lhs->as_dereference_variable();
            // A conditional assignment may not have run, so the value is unknown and the search
            // must not go on to an older one.
            if (d != nullptr && d->var == var) return a->condition != nullptr ? nullptr : a->rhs;
            break;
        }
        // These may write the variable or divert control, so values set before them cannot be
        // relied on.
        case ir_kind_call:
        case ir_kind_function:
        case ir_kind_function_signature:
        case ir_kind_if:
        case ir_kind_loop:
        case ir_kind_loop_jump:
        case ir_kind_return: return nullptr;
        default: break;
        }
    }
    return nullptr;
}

// Estimates (to - from) / increment and then looks for the first nearby count at which the exit
// comparison holds. From 0 to 10 in steps of 3 with >= the estimate is 3; 2 and 3 give 6 and 9,
// and 4 gives 12, so the count is 4. It returns -1 when no count is found.
int loop_iteration_count(ir_rvalue *from, ir_rvalue *to, ir_rvalue *increment, int op) {
    if (from == nullptr || to == nullptr || increment == nullptr) return -1;
    void *ctx = pool_new_context();
    int count = -1;
    // The single-pass loop lets each failure break out to the pool_free below, which releases the
    // temporary nodes.
    do {
        ir_constant *inc = increment->evaluate_constant(nullptr);
        // An increment of zero never reaches the limit: no count (and no division by it).
        if (inc == nullptr || inc->all_zero()) break;
        ir_expression *diff = ir_new<ir_expression>(ctx, int(ir_op_sub), from->type, to->clone_rvalue(ctx, nullptr),
                                                    from->clone_rvalue(ctx, nullptr));
        ir_expression *quotient =
            ir_new<ir_expression>(ctx, int(ir_op_div), from->type, diff, increment->clone_rvalue(ctx, nullptr));
        ir_constant *q = quotient != nullptr ? quotient->evaluate_constant(nullptr) : nullptr;
        if (q == nullptr) break;
        int n;
        if (q->type->is_integer()) {
            n = q->value.i[0];
        } else {
            // A quotient that is not finite or not within int has no count (no overflowing
            // conversion).
            const double d = q->type->is_double() ? q->value.d[0] : double(q->value.f[0]);
            if (!isfinite(d) || d < -2147483648.0 || d >= 2147483648.0) break;
            ir_expression *as_int = ir_new<ir_expression>(ctx, int(q->type->is_double() ? ir_op_d2i : ir_op_f2i),
                                                          glsl_type_int_vec(1), q);
            ir_constant *qi = as_int != nullptr ? as_int->evaluate_constant(nullptr) : nullptr;
            if (qi == nullptr) break;
            n = qi->value.i[0];
        }
        // Truncated division and the choice between strict and non-strict comparison can each
        // shift the answer by one. With step 1 and limit 10, >= holds at 10 but > only at 11.
        for (int bias = -1; bias <= 1; ++bias) {
            // The sum is formed in 64 bits, so n at either end of the int range cannot overflow
            // before the range test.
            const int64_t candidate = int64_t(n) + bias;
            if (candidate < INT32_MIN || candidate > INT32_MAX) continue;
            ir_constant *iter;
            // The count must have the increment's base type for the multiplication below.
            switch (increment->type->base_kind) {
            case GLSL_KIND_UINT: iter = ir_constant::from_uint(ctx, uint32_t(candidate)); break;
            case GLSL_KIND_INT: iter = ir_constant::from_int(ctx, int32_t(candidate)); break;
            case GLSL_KIND_FLOAT: iter = ir_constant::from_float(ctx, float(candidate)); break;
            default: iter = ir_constant::from_double(ctx, double(candidate)); break;
            }
            ir_expression *mul = ir_new<ir_expression>(ctx, int(ir_op_mul), increment->type, iter,
                                                       increment->clone_rvalue(ctx, nullptr));
            ir_expression *add = ir_new<ir_expression>(ctx, int(ir_op_add), mul->type, mul, from->clone_rvalue(ctx, nullptr));
            ir_expression *cmp = ir_new<ir_expression>(ctx, op, &glsl_type_bool, add, to->clone_rvalue(ctx, nullptr));
            ir_constant *holds = cmp != nullptr ? cmp->evaluate_constant(nullptr) : nullptr;
            if (holds != nullptr && holds->value.b[0] != 0) {
                count = int(candidate);
                break;
            }
        }
    } while (false);
    pool_free(ctx);
    return count;
}
