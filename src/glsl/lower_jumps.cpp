// Jump lowering: jumps ending both branches of an if move out of it, code after an
// unconditional jump goes, and (as asked) break, continue and return become assignments to
// flag variables with the code after them guarded by those flags.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// The order carries meaning: visit_if takes the smaller rank of two branches as that of the whole
// if, lowers the stronger jump first, and treats rank_continue and above as a real jump out.
enum jump_rank : int {
    rank_none = 0,
    rank_clears_execute = 1,
    rank_continue = 2,
    rank_break = 3,
    rank_return = 4,
};

int rank_of(ir_instruction *ir) {
    if (ir_loop_jump *j = ir->as_loop_jump()) return j->is_break() ? rank_break : rank_continue;
    if (ir->kind == ir_kind_return) return rank_return;
    return rank_none;
}

// min_rank is the weakest way in which the block is sure to end, or rank_none if control can run
// off its end. may_clear_execute says that some path inside sets the execute flag to false, so
// code after the block needs protection.
struct jump_block_summary {
    int min_rank = rank_none;
    bool may_clear_execute = false;
};

ir_assignment *assign_bool(void *ctx, ir_variable *v, bool value) {
    return ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, v), ir_constant::from_bool(ctx, value),
                                 nullptr, 1u);
}

// State for one signature. The flag and value variables are made on first request, so a function
// without lowered returns gains no variables. depth counts the ifs and loops around the current
// point.
struct jump_function_context {
    ir_function_signature *signature = nullptr;
    ir_variable *return_flag = nullptr;
    ir_variable *return_value = nullptr;
    bool lower_returns = false;
    int depth = 0;

    ir_variable *get_return_flag() {
        if (return_flag == nullptr) {
            void *ctx = ir_node_context(signature);
            return_flag = ir_new<ir_variable>(ctx, &glsl_type_bool, "return_flag", ir_var_temporary);
            // Prepending reverses the order: the assignment goes in first so that the declaration
            // ends up ahead of it.
            signature->body.prepend_node(assign_bool(ctx, return_flag, false));
            signature->body.prepend_node(return_flag);
        }
        return return_flag;
    }
    ir_variable *get_return_value() {
        if (return_value == nullptr) {
            return_value = ir_new<ir_variable>(ir_node_context(signature), signature->return_type, "return_value",
                                               ir_var_temporary);
            signature->body.prepend_node(return_value);
        }
        return return_value;
    }
};

// State for the innermost loop, or for the function body when loop is null. if_depth counts ifs
// within that region, and at_end records that its outermost if is the last statement.
struct jump_loop_context {
    ir_function_signature *signature = nullptr;
    ir_loop *loop = nullptr;
    int if_depth = 0;
    bool at_end = false;
    bool may_set_return = false;
    ir_variable *break_flag = nullptr;
    ir_variable *execute_flag = nullptr;

    ir_variable *get_execute_flag() {
        if (execute_flag == nullptr) {
            void *ctx = ir_node_context(signature);
            execute_flag = ir_new<ir_variable>(ctx, &glsl_type_bool, "execute_flag", ir_var_temporary);
            // Inside a loop the flag is set to true at the top of the body, so each iteration
            // starts afresh after an earlier one was cut short.
            exec_node_list *list = loop != nullptr ? &loop->body : &signature->body;
            list->prepend_node(assign_bool(ctx, execute_flag, true));
            list->prepend_node(execute_flag);
        }
        return execute_flag;
    }
    ir_variable *get_break_flag() {
        if (break_flag == nullptr) {
            void *ctx = ir_node_context(signature);
            break_flag = ir_new<ir_variable>(ctx, &glsl_type_bool, "break_flag", ir_var_temporary);
            // The break flag is set up before the loop, not in its body, and needs loop to be
            // non-null. link_before keeps call order, so the declaration comes first here.
            loop->link_before(break_flag);
            loop->link_before(assign_bool(ctx, break_flag, false));
        }
        return break_flag;
    }
};

bool is_last(const ir_instruction *ir) { return ir->next->is_tail_sentinel(); }

ir_instruction *last_of(exec_node_list *list) {
    exec_node *n = list->last_node();
    return n != nullptr ? ir_instruction::from_link(n) : nullptr;
}

class ir_lower_jumps_visitor : public ir_control_flow_visitor {
public:
    bool progress = false;
    bool pull_out_jumps = true;
    bool lower_continue = false;
    bool lower_break = false;
    bool lower_sub_return = true;
    bool lower_main_return = false;

    void visit_function(ir_function *f) override { visit_block(&f->signatures); }

    void visit_function_signature(ir_function_signature *sig) override {
        const char *name = sig->function_name();
        const bool is_main = name != nullptr && name[0] == 'm' && name[1] == 'a' && name[2] == 'i' && name[3] == 'n' &&
                             name[4] == '\0';
        // The contexts are saved and replaced so that flags of one function cannot be used in
        // another.
        const jump_function_context saved_function = function_;
        const jump_loop_context saved_loop = loop_;
        function_ = jump_function_context();
        function_.signature = sig;
        function_.lower_returns = is_main ? lower_main_return : lower_sub_return;
        loop_ = jump_loop_context();
        loop_.signature = sig;
        visit_block(&sig->body);
        ir_instruction *last = last_of(&sig->body);
        // A jump at the very end of a void body has nothing left to skip, so it can go.
        if (sig->return_type->is_void() && last != nullptr &&
            (last->kind == ir_kind_loop_jump || last->kind == ir_kind_return))
            last->unlink();
        // Lowered returns have stored their value by now, so one return at the end hands it back.
        if (function_.return_value != nullptr) {
            void *ctx = ir_node_context(sig);
            sig->body.append_node(ir_new<ir_return>(ctx, ir_new<ir_dereference_variable>(ctx, function_.return_value)));
        }
        function_ = saved_function;
        loop_ = saved_loop;
    }

    void visit_loop_jump(ir_loop_jump *j) override { end_list_at(j); }
    void visit_return(ir_return *r) override { end_list_at(r); }
    // A discard is not treated as a jump here: it gets no rank, and code after it is kept.
    void visit_discard(ir_discard *) override {}

    void visit_loop(ir_loop *l) override {
        function_.depth++;
        jump_loop_context saved = loop_;
        loop_ = jump_loop_context();
        loop_.signature = function_.signature;
        loop_.loop = l;
        // The body's summary is dropped on purpose. A jump inside the loop does not end the
        // surrounding list, because a break lets control continue after the loop.
        visit_block(&l->body);
        void *ctx = ir_node_context(l);
        ir_instruction *last = last_of(&l->body);
        // Reaching the end of the body starts the next iteration anyway, so a final continue is
        // redundant. Removing it may expose a return for the next test.
        if (last != nullptr && last->kind == ir_kind_loop_jump && last->as_loop_jump()->is_continue()) {
            last->unlink();
            last = last_of(&l->body);
        }
        if (function_.lower_returns && last != nullptr && last->kind == ir_kind_return) {
            insert_lowered_return(last->as_return());
            last->replace_with(ir_new<ir_loop_jump>(ctx, int(ir_jump_break)));
            progress = true;
        }
        // Once some break uses the flag, breaks left at the end of the body or of a final if are
        // turned into flag writes too. They then share the single guarded break appended below,
        // which would otherwise sit behind a jump.
        if (loop_.break_flag != nullptr) {
            lower_final_break(last_of(&l->body));
            if (ir_if *i = last_of(&l->body) != nullptr ? last_of(&l->body)->as_if() : nullptr) {
                lower_final_break(last_of(&i->then_list));
                lower_final_break(last_of(&i->else_list));
            }
            ir_if *guard = ir_new<ir_if>(ctx, ir_new<ir_dereference_variable>(ctx, loop_.break_flag));
            guard->then_list.append_node(ir_new<ir_loop_jump>(ctx, int(ir_jump_break)));
            l->body.append_node(guard);
        }
        // Leaving the loop is not enough for a lowered return. An enclosing loop gets a break
        // guarded by the return flag, and its own context is marked so that the same happens one
        // level further out.
        if (loop_.may_set_return) {
            ir_if *guard = ir_new<ir_if>(ctx, ir_new<ir_dereference_variable>(ctx, function_.get_return_flag()));
            saved.may_set_return = true;
            if (saved.loop != nullptr) {
                guard->then_list.append_node(ir_new<ir_loop_jump>(ctx, int(ir_jump_break)));
            } else {
                // With no enclosing loop, the rest of this list moves to the guard's else branch
                // and runs only if no return was taken. The list walk reads its successor
                // afterwards and so goes on to the guard.
                while (!is_last(l)) {
                    exec_node *n = l->next;
                    n->unlink();
                    guard->else_list.append_node(n);
                }
            }
            l->link_after(guard);
        }
        loop_ = saved;
        function_.depth--;
    }

    // Visits both branches, then merges, lowers or pulls out the jumps that end them, and finally
    // protects the code after the if from paths that cleared the execute flag. Later statements
    // may move into a branch, in which case the analysis restarts.
    void visit_if(ir_if *ir) override {
        if (loop_.if_depth == 0 && is_last(ir)) loop_.at_end = true;
        function_.depth++;
        loop_.if_depth++;
        jump_block_summary summaries[2] = {visit_block(&ir->then_list), visit_block(&ir->else_list)};
        exec_node_list *lists[2] = {&ir->then_list, &ir->else_list};
        void *ctx = ir_node_context(ir);
    restart:
        ir_instruction *jumps[2];
        for (unsigned i = 0; i < 2; ++i) {
            ir_instruction *last = last_of(lists[i]);
            jumps[i] = last != nullptr && rank_of(last) > rank_none ? last : nullptr;
        }
        for (;;) {
            int ranks[2];
            // A branch counts here only while its last statement is a jump; a branch whose jump
            // was replaced or moved has rank_none.
            for (unsigned i = 0; i < 2; ++i) ranks[i] = jumps[i] != nullptr ? summaries[i].min_rank : rank_none;
            // Equal jumps become one behind the if: if (c) { a; break; } else { b; break; } turns
            // into the if followed by one break. Returns with a value are left out because their
            // values may differ. The walk then meets the merged jump and drops what follows it.
            if (pull_out_jumps && ranks[0] == ranks[1]) {
                ir_instruction *merged = nullptr;
                if (ranks[0] == rank_continue) merged = ir_new<ir_loop_jump>(ctx, int(ir_jump_continue));
                else if (ranks[0] == rank_break) merged = ir_new<ir_loop_jump>(ctx, int(ir_jump_break));
                else if (ranks[0] == rank_return && function_.signature->return_type->is_void())
                    merged = ir_new<ir_return>(ctx);
                if (merged != nullptr) {
                    ir->link_after(merged);
                    jumps[0]->unlink();
                    jumps[1]->unlink();
                    jumps[0] = jumps[1] = nullptr;
                    summaries[0].min_rank = summaries[1].min_rank = rank_none;
                    progress = true;
                    break;
                }
            }
            const bool lower[2] = {jumps[0] != nullptr && should_lower(jumps[0], ranks[0]),
                                   jumps[1] != nullptr && should_lower(jumps[1], ranks[1])};
            unsigned which;
            // The stronger jump goes first, since lowering may make both equal. With a return and
            // a break in a loop, the return becomes a break, and the next round can merge the two.
            if (lower[0] && lower[1]) which = ranks[1] > ranks[0] ? 1 : 0;
            else if (lower[0]) which = 0;
            else if (lower[1]) which = 1;
            else break;
            ir_instruction *jump = jumps[which];
            if (ranks[which] == rank_return) {
                insert_lowered_return(jump->as_return());
                // In a loop the return becomes a break and is judged again as one. Outside a loop
                // there is nothing to break out of, so it falls through to clearing the execute
                // flag.
                if (loop_.loop != nullptr) {
                    ir_loop_jump *b = ir_new<ir_loop_jump>(ctx, int(ir_jump_break));
                    jump->replace_with(b);
                    jumps[which] = b;
                    summaries[which].min_rank = rank_break;
                    progress = true;
                    continue;
                }
            } else if (ranks[which] == rank_break) {
                void *sig_ctx = ir_node_context(function_.signature);
                jump->link_before(assign_bool(sig_ctx, loop_.get_break_flag(), true));
            }
            // A lowered jump ends as execute_flag = false. For a continue that is the whole
            // effect; a break or return has set its own flag just before.
            jump->replace_with(assign_bool(ctx, loop_.get_execute_flag(), false));
            jumps[which] = nullptr;
            summaries[which].min_rank = rank_clears_execute;
            summaries[which].may_clear_execute = true;
            progress = true;
        }
        // If the other branch is sure to jump away, only this branch can reach the end of the if,
        // so its jump may stand after it: if (c) continue; else break; becomes if (c) {} else
        // break; continue;
        if (jumps[0] != nullptr && summaries[1].min_rank >= rank_continue) {
            pull_out(ir, &jumps[0], &summaries[0]);
        } else if (jumps[1] != nullptr && summaries[0].min_rank >= rank_continue) {
            pull_out(ir, &jumps[1], &summaries[1]);
        }
        block_.min_rank = summaries[0].min_rank < summaries[1].min_rank ? summaries[0].min_rank : summaries[1].min_rank;
        block_.may_clear_execute =
            block_.may_clear_execute || summaries[0].may_clear_execute || summaries[1].may_clear_execute;
        // Neither branch runs on past the if, by a jump or by a cleared flag, so the statements
        // behind it cannot execute.
        if (block_.min_rank != rank_none) {
            end_list_after(ir);
        } else if (block_.may_clear_execute) {
            // When one branch has ended and the other does not touch the flag, the following code
            // moves into that other branch and needs no test: if (c) execute = false; a; becomes
            // if (c) execute = false; else a;
            int target = -1;
            if (summaries[0].min_rank != rank_none && !summaries[1].may_clear_execute) target = 1;
            else if (summaries[1].min_rank != rank_none && !summaries[0].may_clear_execute) target = 0;
            if (target >= 0) {
                if (!is_last(ir)) {
                    exec_node *first_moved = ir->next;
                    while (!is_last(ir)) {
                        exec_node *n = ir->next;
                        n->unlink();
                        lists[target]->append_node(n);
                    }
                    // The moved statements now form the end of the branch and may bring a jump
                    // with them, so the branch is summarised anew and the jump search repeated.
                    summaries[target] = visit_from(first_moved);
                    progress = true;
                    goto restart;
                }
            } else {
                // Existing guards on the same flag are unwrapped first so that one guard can cover
                // everything and they do not nest. Progress is noted only for statements that were
                // not already guarded; wrapping the same code again must not count as a change, or
                // the outer repetition could go on needlessly.
                for (exec_node *n = ir->next; !n->is_tail_sentinel();) {
                    exec_node *next = n->next;
                    ir_if *guard = ir_instruction::from_link(n)->as_if();
                    ir_dereference_variable *d = guard != nullptr && guard->else_list.is_empty()
                                                     ? guard->condition->as_dereference_variable()
                                                     : nullptr;
                    if (d != nullptr && d->var == loop_.execute_flag) {
                        while (!guard->then_list.is_empty()) {
                            exec_node *inner = guard->then_list.head();
                            inner->unlink();
                            n->link_before(inner);
                        }
                        n->unlink();
                    } else {
                        progress = true;
                    }
                    n = next;
                }
                if (!is_last(ir)) {
                    ir_if *guard = ir_new<ir_if>(ctx, ir_new<ir_dereference_variable>(ctx, loop_.get_execute_flag()));
                    while (!is_last(ir)) {
                        exec_node *n = ir->next;
                        n->unlink();
                        guard->then_list.append_node(n);
                    }
                    ir->link_after(guard);
                }
            }
        }
        loop_.if_depth--;
        function_.depth--;
    }

    // Visits the list as a block: a fresh summary, restored afterwards; the list's summary.
    jump_block_summary visit_block(exec_node_list *list) { return visit_from(list->head()); }

private:
    jump_function_context function_;
    jump_loop_context loop_;
    jump_block_summary block_;

    // Each list starts with an empty summary, and the caller's is put back afterwards, so the
    // result passes to the enclosing block only where the caller merges it.
    jump_block_summary visit_from(exec_node *first) {
        const jump_block_summary saved = block_;
        block_ = jump_block_summary();
        // The successor is read after the visit: a jump removes what follows it.
        for (exec_node *n = first; !n->is_tail_sentinel(); n = n->next) ir_instruction::from_link(n)->accept(this);
        const jump_block_summary result = block_;
        block_ = saved;
        return result;
    }

    void end_list_after(ir_instruction *ir) {
        while (!is_last(ir)) {
            ir->next->unlink();
            progress = true;
        }
    }
    // Code after the jump is unreachable and removed; the jump's rank then describes how the block
    // ends.
    void end_list_at(ir_instruction *jump) {
        end_list_after(jump);
        block_.min_rank = rank_of(jump);
    }

    bool should_lower(ir_instruction *jump, int rank) {
        switch (rank) {
        case rank_continue: return lower_continue;
        case rank_break:
            // A break ending the body, or ending a branch of the final if, has no later code in
            // the body to skip, so flags would gain nothing.
            if (is_last(jump) && (loop_.if_depth == 0 || (loop_.if_depth == 1 && loop_.at_end))) return false;
            return lower_break;
        case rank_return:
            if (function_.depth == 0 && is_last(jump)) return false;
            return function_.lower_returns;
        default: return false;
        }
    }

    // Puts the flag and value assignments before the return but leaves the return in place;
    // callers replace it themselves. The value expression is moved rather than cloned.
    void insert_lowered_return(ir_return *r) {
        void *ctx = ir_node_context(r);
        ir_variable *flag = function_.get_return_flag();
        if (!function_.signature->return_type->is_void() && r->value != nullptr) {
            ir_variable *value = function_.get_return_value();
            // The write mask covers the components of scalars and vectors, 7 for a vec3; other
            // types use 0.
            r->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, value), r->value, nullptr,
                                                 value->type->is_vector() || value->type->is_scalar()
                                                     ? (1u << value->type->rows) - 1u
                                                     : 0u));
        }
        r->link_before(assign_bool(ctx, flag, true));
        loop_.may_set_return = true;
    }

    // Accepts null and other instructions and ignores them, so callers can pass the last statement
    // of a list unchecked. break_flag must already exist.
    void lower_final_break(ir_instruction *ir) {
        ir_loop_jump *j = ir != nullptr ? ir->as_loop_jump() : nullptr;
        if (j == nullptr || !j->is_break()) return;
        j->replace_with(assign_bool(ir_node_context(function_.signature), loop_.break_flag, true));
        progress = true;
    }

    // The jump lands directly behind the if, where the list walk visits it next and trims anything
    // after it.
    void pull_out(ir_if *ir, ir_instruction **jump, jump_block_summary *summary) {
        (*jump)->unlink();
        ir->link_after(*jump);
        *jump = nullptr;
        summary->min_rank = rank_none;
        progress = true;
    }
};

}  // namespace

// Repeats whole passes until one changes nothing, because a moved or merged jump can enable a
// further step around it. The result tells whether any pass made a change, not just the last.
bool lower_jumps(exec_node_list *instructions, bool lower_main_return, bool lower_continue, bool lower_break) {
    ir_lower_jumps_visitor v;
    v.lower_main_return = lower_main_return;
    v.lower_continue = lower_continue;
    v.lower_break = lower_break;
    bool progress_ever = false;
    do {
        v.progress = false;
        for (exec_node *n = instructions->head(); !n->is_tail_sentinel(); n = n->next)
            ir_instruction::from_link(n)->accept(&v);
        progress_ever = progress_ever || v.progress;
    } while (v.progress);
    return progress_ever;
}
