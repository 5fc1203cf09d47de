// Loop unrolling: small loops with a known iteration count become copies of their body.
#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_optimization.h"
#include "glsl/loop_analysis.h"

namespace {

// Replaces a loop by copies of its body, working from the loop analysis passed in. For each loop
// left by the walk, a counting visitor measures the body and notes array indexing that favours
// unrolling; size limits then decide whether to go on. The number of jumps besides the limiting
// exit selects plain copies in a row, a single copy, or copies nested in the branch that does not
// break. The limiting exit goes before copying, since the number of copies takes its place.
ir_loop_jump *as_break(ir_instruction *ir) {
    ir_loop_jump *j = ir != nullptr ? ir->as_loop_jump() : nullptr;
    return j != nullptr && j->is_break() ? j : nullptr;
}
ir_instruction *last_of(exec_node_list *list) {
    exec_node *n = list->last_node();
    return n != nullptr ? ir_instruction::from_link(n) : nullptr;
}

// Measures one loop body: assignments and expressions add to the size, while the flags record what
// may forbid or force unrolling.
class loop_unroll_count : public ir_hierarchical_visitor {
public:
    loop_unroll_count(loop_info *loop, const gl_compiler_options *options) : loop_(loop), options_(options) {}

    int nodes = 0;
    bool exact_iteration_indexing = false;
    bool unsupported_indexing = false;
    bool nested_loop = false;

    ir_visitor_status enter_assignment(ir_assignment *) override {
        ++nodes;
        return walk_continue;
    }
    ir_visitor_status enter_expression(ir_expression *) override {
        ++nodes;
        return walk_continue;
    }
    ir_visitor_status enter_loop(ir_loop *) override {
        nested_loop = true;
        return walk_continue;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        const glsl_type_desc *t = d->array->type;
        // A constant index needs no unrolling to be resolved, and indexing a vector is not counted
        // as array access.
        if (!(t->is_array() || t->is_matrix()) || d->index->as_constant() != nullptr) return walk_continue;
        ir_variable *array = d->array->referenced_variable();
        ir_variable *index = d->index->referenced_variable();
        loop_var_info *iv = index != nullptr ? loop_->get(index) : nullptr;
        if (array == nullptr || iv == nullptr || !iv->is_induction_var()) return walk_continue;
        // The loop steps through as many iterations as the array has elements, as with an array of
        // 8 and 8 iterations; such a loop may exceed the ordinary size limit.
        if (loop_->limiting_exit_test != nullptr && int64_t(array->type->length) == loop_->limiting_exit_test->iteration_count &&
            array->type->is_array())
            exact_iteration_indexing = true;
        if (options_ == nullptr) return walk_continue;
        bool forbidden;
        // Whether a variable index is allowed depends on where the array lives. If it is not,
        // unrolling is wanted, since each copy can end up with a constant index.
        switch (array->mode()) {
        case ir_var_uniform:
        case ir_var_buffer: forbidden = options_->emit_no_indirect_uniform != 0; break;
        case ir_var_shader_in: forbidden = options_->emit_no_indirect_input != 0; break;
        case ir_var_shader_out: forbidden = options_->emit_no_indirect_output != 0; break;
        case ir_var_system_value: forbidden = false; break;
        default: forbidden = options_->emit_no_indirect_temp != 0; break;
        }
        if (forbidden) unsupported_indexing = true;
        return walk_continue;
    }

private:
    loop_info *loop_;
    const gl_compiler_options *options_;
};

class loop_unroll_visitor : public ir_hierarchical_visitor {
public:
    loop_unroll_visitor(loop_analysis_result *loops, const gl_compiler_options *options)
        : loops_(loops), options_(options) {}
    bool progress = false;

    ir_visitor_status leave_loop(ir_loop *l) override {
        loop_info *info = loops_->get(l);
        if (info == nullptr || info->limiting_exit_test == nullptr) return walk_continue;
        // Without options the limit is 32 iterations.
        const int max_iterations = options_ != nullptr ? int(options_->max_unroll_iterations) : 32;
        const int n = info->limiting_exit_test->iteration_count;
        if (n > max_iterations) return walk_continue;
        loop_unroll_count count(info, options_);
        ir_walk_list(&count, &l->body, true);
        // Widened to 64 bits before multiplying, so a large body times a large count cannot
        // overflow.
        const int64_t size = int64_t(count.nodes) * n;
        // With a limit of 32 the size may reach 160: 10 nodes over 16 iterations just fit, over 17
        // they do not. A loop that still holds another loop counts as too large at any size.
        const bool too_large = count.nested_loop || size > 5 * int64_t(max_iterations);
        if (too_large && !count.unsupported_indexing && !count.exact_iteration_indexing) return walk_continue;
        // Untrusted shaders: whatever forces the unrolling, the copies stay within a fixed
        // budget (inner loops unrolled first count in their outer loop's body).
        if (size > ir_max_unrolled_nodes) return walk_continue;
        ir_if *limit = info->limiting_exit_test->if_stmt;
        // The limiting exit is itself one of the counted jumps, so k is the number of other ways
        // out of or around the body.
        const int k = info->jump_count - 1;
        if (k == 0) {
            limit->unlink();
            simple_unroll(l, n);
            return walk_continue;
        }
        if (k != 1) return walk_continue;
        // A break as the body's last statement ends the loop in its first pass, so one copy stands
        // for the whole loop.
        if (ir_loop_jump *b = as_break(last_of(&l->body))) {
            b->unlink();
            limit->unlink();
            simple_unroll(l, 1);
            return walk_continue;
        }
        // Looks for the if whose branch ends in the one remaining break.
        for (ir_instruction *ir : exec_list_range<ir_instruction>(l->body)) {
            ir_if *i = ir->as_if();
            if (i == nullptr || i == limit) continue;
            ir_loop_jump *b = as_break(last_of(&i->then_list));
            const bool in_then = b != nullptr;
            if (b == nullptr) b = as_break(last_of(&i->else_list));
            if (b == nullptr) continue;
            limit->unlink();
            exec_node_list *other = in_then ? &i->else_list : &i->then_list;
            // Statements after the if run only when it did not break, so they move into the other
            // branch. That makes the if the last statement of the body, which complex_unroll
            // relies on.
            while (!i->next->is_tail_sentinel()) {
                exec_node *moved = i->next;
                moved->unlink();
                other->append_node(moved);
            }
            // The break has no loop to leave once the copies are in place; its branch now simply
            // runs to its end. With n = 2, the body A; if (c) { B; break; } C becomes A; if (c) {
            // B } else { C; A; if (c) { B } else { C } }.
            b->unlink();
            complex_unroll(l, n, !in_then);
            return walk_continue;
        }
        return walk_continue;
    }

private:
    void simple_unroll(ir_loop *l, int m) {
        void *ctx = ir_node_context(l);
        for (int i = 0; i < m; ++i) {
            exec_node_list copy;
            ir_list_clone_into(ctx, &copy, &l->body);
            while (!copy.is_empty()) {
                exec_node *n = copy.head();
                n->unlink();
                // Inserting before the loop keeps the copies in order; the loop marks the place
                // and is unlinked only after the last copy.
                l->link_before(n);
            }
        }
        l->unlink();
        progress = true;
    }

    // Each copy runs the next only from the branch that did not break.
    void complex_unroll(ir_loop *l, int m, bool continue_from_then) {
        void *ctx = ir_node_context(l);
        // Where the next copy goes: first the loop itself, then a placeholder inside the previous
        // copy.
        ir_instruction *to_replace = l;
        for (int i = 0; i < m; ++i) {
            exec_node_list copy;
            ir_list_clone_into(ctx, &copy, &l->body);
            // Found before the copy is emptied; the nodes are moved, not cloned again, so the
            // pointer still names the if once it is in the program.
            ir_if *last_if = last_of(&copy) != nullptr ? last_of(&copy)->as_if() : nullptr;
            while (!copy.is_empty()) {
                exec_node *n = copy.head();
                n->unlink();
                to_replace->link_before(n);
            }
            to_replace->unlink();
            if (last_if == nullptr) return;
            // This jump only holds the position for the next copy. Each one is unlinked, either
            // when that copy is in or after the last round.
            ir_loop_jump *placeholder = ir_new<ir_loop_jump>(ctx, int(ir_jump_continue));
            (continue_from_then ? last_if->then_list : last_if->else_list).append_node(placeholder);
            to_replace = placeholder;
        }
        to_replace->unlink();
        progress = true;
    }

    loop_analysis_result *loops_;
    const gl_compiler_options *options_;
};

}  // namespace

bool do_unroll_loops(exec_node_list *instructions, loop_analysis_result *loops, const gl_compiler_options *options) {
    // Loops are looked up by their node, so the analysis has to describe this same instruction
    // list.
    loop_unroll_visitor v(loops, options);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
