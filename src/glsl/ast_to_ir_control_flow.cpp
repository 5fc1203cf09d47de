// Statements and control flow: compound statements, selection, loops, switch and jumps.
#include "glsl/ast_to_ir_internal.h"

#include <unordered_map>
#include <vector>

#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

// Converts the expression into ins and returns its value even after reporting a wrong type, so the
// caller can still build its branch and go on finding errors. A value of error type passes without
// a second message. Types are compared by address, so bool has to be the one glsl_type_bool
// object.
ir_rvalue *condition_value(conversion *c, exec_node_list *ins, ast_expression *e, const char *message) {
    ir_rvalue *v = expression_to_ir(c, ins, e, true);
    if (!v->type->is_error() && v->type != &glsl_type_bool) {
        glsl_source_location loc = loc_of(e);
        glsl_report_error(&loc, c->st, "%s", message);
    }
    return v;
}

// A null body adds nothing, which is how an if without an else ends up with an empty else_list. A
// block without its own scope is unrolled straight into ins; its names land in whatever scope the
// caller has pushed.
void body_to_ir(conversion *c, exec_node_list *ins, ast_node *body) {
    if (!body) return;
    ast_compound_statement *block = dynamic_cast<ast_compound_statement *>(body);
    if (block && !block->new_scope) {
        for (exec_node *n = block->statements.head(); !n->is_tail_sentinel(); n = n->next)
            statement_to_ir(c, ins, static_cast<ast_node *>(n));
        return;
    }
    statement_to_ir(c, ins, body);
}

// if (!cond) break; for a loop's condition (nothing without one). A condition that declares
// its variable (while (bool b = f())) declares it in the list and tests its value.
void emit_loop_exit(conversion *c, exec_node_list *list, ast_node *cond) {
    if (!cond) return;
    ir_rvalue *v;
    // The order of these casts matters: whatever is neither a declarator list nor an expression
    // statement is cast to ast_expression unchecked, so a condition must be one of these three
    // kinds.
    if (auto *dl = dynamic_cast<ast_declarator_list *>(cond)) {
        v = declarator_list_to_ir(c, list, dl);
    } else if (auto *es = dynamic_cast<ast_expression_statement *>(cond)) {
        v = es->expression ? expression_to_ir(c, list, es->expression, true) : nullptr;
    } else {
        v = expression_to_ir(c, list, static_cast<ast_expression *>(cond), true);
    }
    // Without a usable bool no exit is emitted at all. The message is skipped for a value of error
    // type, but a missing value is reported.
    if (!v || v->type != &glsl_type_bool) {
        if (!v || !v->type->is_error()) {
            glsl_source_location loc = loc_of(cond);
            glsl_report_error(&loc, c->st, "loop condition must be scalar boolean");
        }
        return;
    }
    // The instructions that compute v already stand in list ahead of this if. As list is part of
    // the loop body, the condition is computed afresh on each pass, and its negation triggers the
    // break.
    ir_if *leave = ir_new<ir_if>(c->st, ir_new<ir_expression>(c->st, ir_op_logic_not, &glsl_type_bool, v));
    leave->then_list.append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
    list->append_node(leave);
}

// A continue of the innermost loop: it runs the for loop's rest expression or the do-while
// loop's test first. Inside a switch it leaves the switch's own loop and lets the switch
// continue after it.
void emit_continue(conversion *c, exec_node_list *ins) {
    // With nested switches the jump travels outwards one level at a time: the inner switch sets
    // its flag and breaks, and the code after its loop calls this function again with the outer
    // state restored. That sets the outer flag, or, when no switch is left in between, emits the
    // real continue.
    if (c->in_switch) {
        assign(c, ins, c->switch_continue, ir_constant::from_bool(c->st, true));
        ins->append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
        return;
    }
    if (c->loop_rest) expression_to_ir(c, ins, c->loop_rest, false);
    emit_loop_exit(c, ins, c->loop_exit);
    ins->append_node(ir_new<ir_loop_jump>(c->st, ir_jump_continue));
}

void loop_to_ir(conversion *c, exec_node_list *ins, ast_iteration_statement *it) {
    glsl_symbol_registry *reg = c->st->symbols;
    // One scope spans the init statement, condition, body and rest expression, so a variable
    // declared in the init statement is visible to all of them and gone after the loop.
    reg->push_scope();
    if (it->init_statement) statement_to_ir(c, ins, it->init_statement);
    ast_node *cond = it->condition;
    ir_loop *loop = ir_new<ir_loop>(c->st);
    const bool do_while = it->mode == ast_iteration_statement::ast_do_while;
    // The IR loop has no condition of its own. For while and for loops the test is the first thing
    // in the body, so the body may run zero times; a do-while gets its test at the end instead.
    if (!do_while) emit_loop_exit(c, &loop->body, cond);
    const bool saved_switch = c->in_switch;
    ast_expression *saved_rest = c->loop_rest;
    ast_node *saved_exit = c->loop_exit;
    // Inside this body a jump belongs to this loop even when the loop itself stands in a switch
    // case. switch_continue needs no saving here because it is read only while in_switch is true.
    c->in_switch = false;
    // At most one of loop_rest and loop_exit is set: the rest expression for a for loop, the
    // condition for a do-while. A while loop leaves both null, so its continue is a bare jump back
    // to the test at the top.
    c->loop_rest = it->mode == ast_iteration_statement::ast_for ? it->rest_expression : nullptr;
    c->loop_exit = do_while ? cond : nullptr;
    c->loop_depth++;
    body_to_ir(c, &loop->body, it->body);
    c->loop_depth--;
    // The outer loop's state has to be back before any later statement is converted, or a continue
    // after this loop would run this loop's rest expression or test.
    c->in_switch = saved_switch;
    c->loop_rest = saved_rest;
    c->loop_exit = saved_exit;
    // This copy serves passes that reach the end of the body. A continue jumps past it, which is
    // why emit_continue emits its own copy before the jump.
    if (it->rest_expression) expression_to_ir(c, &loop->body, it->rest_expression, false);
    if (do_while) emit_loop_exit(c, &loop->body, cond);
    ins->append_node(loop);
    reg->pop_scope();
}

// The constant a case label compares with the test value, of the test's type; null (after a
// message) when the label cannot match. Where int converts to uint, an int and a uint side
// compare as uint: the same as comparing their 32-bit patterns in the test's type.
ir_constant *case_label_value(conversion *c, ast_case_label *label, const glsl_type_desc *test_type) {
    glsl_source_location vloc = loc_of(label->test_value);
    // Instructions produced while converting the label go into this local list and are dropped;
    // only the folded constant is used.
    exec_node_list scratch;
    ir_rvalue *v = expression_to_ir(c, &scratch, label->test_value, true);
    ir_constant *k = v ? v->evaluate_constant(nullptr) : nullptr;
    if (!k) {
        glsl_report_error(&vloc, c->st, "switch statement case label must be a constant expression");
        // After the message the label carries on as int 0, so it still goes through the type
        // checks below and yields a constant the caller can use.
        k = ir_constant::from_int(c->st, 0);
    }
    if (k->type == test_type) return k;
    // The bits are kept and only the type changes. With a uint test, case -1 becomes 4294967295u;
    // with an int test, case 4294967295u becomes -1. This applies only where the language state
    // offers an int to uint conversion; otherwise the label is a type mismatch.
    if (k->type->is_integer() && k->type->is_scalar() && conversion_operation(GLSL_KIND_UINT, GLSL_KIND_INT, c->st) != 0)
        return test_type->base_kind == GLSL_KIND_UINT ? ir_constant::from_uint(c->st, k->value.u[0])
                                                      : ir_constant::from_int(c->st, k->value.i[0]);
    glsl_report_error(&vloc, c->st, "type mismatch with switch init-expression and case label (%s != %s)", k->type->name,
                      test_type->name);
    return nullptr;
}

// A switch becomes a loop run once: each case runs when control falls into it, which is when
// one of its labels matches or an earlier case ran; the default label matches when no label
// does. Every label adds one flat conditional assignment, so any number of labels is fine.
void switch_to_ir(conversion *c, exec_node_list *ins, ast_switch_statement *sw) {
    glsl_source_location tloc = loc_of(sw->test_expression);
    ir_rvalue *test = expression_to_ir(c, ins, sw->test_expression, true);
    if (!test->type->is_error() && (!test->type->is_integer() || !test->type->is_scalar())) {
        glsl_report_error(&tloc, c->st, "switch-statement expression must be scalar integer");
        return;
    }
    if (test->type->is_error()) return;
    // The test expression is evaluated once, here, and each label comparison reads the temporary,
    // so side effects in the expression happen a single time.
    ir_variable *test_tmp = new_temp(c, ins, test->type, "switch_test_tmp");
    assign(c, ins, test_tmp, test);
    ir_variable *fallthru = new_temp(c, ins, &glsl_type_bool, "switch_is_fallthru_tmp");
    assign(c, ins, fallthru, ir_constant::from_bool(c->st, false));
    // An empty switch still keeps the evaluation of its test expression, which has been emitted by
    // now.
    if (!sw->body || !sw->body->stmts) return;

    // The label values in source order; duplicates compare the 32-bit patterns.
    const ast_case_label *previous_default = nullptr;
    // seen maps a bit pattern to the first label that has it, values gives each usable label its
    // constant for the second pass, and distinct holds each constant once so that the default test
    // has no repeated comparisons.
    std::unordered_map<uint32_t, const ast_case_label *> seen;
    std::unordered_map<const ast_case_label *, ir_constant *> values;
    std::vector<ir_constant *> distinct;
    for (exec_node *cn = sw->body->stmts->cases.head(); !cn->is_tail_sentinel(); cn = cn->next) {
        ast_case_statement *cs = static_cast<ast_case_statement *>(cn);
        for (exec_node *ln = cs->labels->labels.head(); !ln->is_tail_sentinel(); ln = ln->next) {
            ast_case_label *label = static_cast<ast_case_label *>(ln);
            if (!label->test_value) {
                if (previous_default) {
                    glsl_source_location lloc = loc_of(label), previous = loc_of(previous_default);
                    glsl_report_error(&lloc, c->st, "multiple default labels in one switch");
                    glsl_report_error(&previous, c->st, "this is the first default label");
                }
                previous_default = label;
                continue;
            }
            ir_constant *k = case_label_value(c, label, test_tmp->type);
            // A label without a usable constant gets no entry in values, and the second pass then
            // emits no match for it.
            if (!k) continue;
            values[label] = k;
            const auto inserted = seen.emplace(k->value.u[0], label);
            if (inserted.second) {
                distinct.push_back(k);
                continue;
            }
            glsl_source_location vloc = loc_of(label->test_value), ploc = loc_of(inserted.first->second->test_value);
            glsl_report_error(&vloc, c->st, "duplicate case value");
            glsl_report_error(&ploc, c->st, "this is the previous case label");
        }
    }
    auto matches = [&](ir_constant *k) {
        // With a default label present, a constant is compared twice, once to clear run_default
        // and once at its case. Each comparison gets its own clone and its own dereference, so no
        // node sits in two expressions.
        return ir_new<ir_expression>(c->st, ir_op_equal, &glsl_type_bool, deref(c, test_tmp), k->clone_rvalue(c->st, nullptr));
    };
    ir_variable *run_default = nullptr;
    if (previous_default) {
        // This is settled before the loop because default may stand ahead of other cases. For
        // default: a; case 2: b; a test of 2 clears the flag, so only b runs. A test of 5 leaves
        // it true, so a runs and control falls through into b.
        run_default = new_temp(c, ins, &glsl_type_bool, "run_default_tmp");
        assign(c, ins, run_default, ir_constant::from_bool(c->st, true));
        for (ir_constant *k : distinct)
            ins->append_node(ir_new<ir_assignment>(c->st, deref(c, run_default), ir_constant::from_bool(c->st, false), matches(k)));
    }

    ir_variable *continue_inside = nullptr;
    // The flag exists only when there is a loop to continue. It is cleared just ahead of the
    // switch, so each pass of the enclosing loop starts with it false.
    if (c->loop_depth > 0) {
        continue_inside = new_temp(c, ins, &glsl_type_bool, "continue_inside_tmp");
        assign(c, ins, continue_inside, ir_constant::from_bool(c->st, false));
    }
    ir_loop *loop = ir_new<ir_loop>(c->st);
    const bool saved_switch = c->in_switch;
    ir_variable *saved_continue = c->switch_continue;
    // loop_depth is deliberately left alone although an ir_loop is being built: jump_to_ir relies
    // on it to reject a continue in a switch that has no loop around it.
    c->in_switch = true;
    c->switch_continue = continue_inside;
    for (exec_node *cn = sw->body->stmts->cases.head(); !cn->is_tail_sentinel(); cn = cn->next) {
        ast_case_statement *cs = static_cast<ast_case_statement *>(cn);
        for (exec_node *ln = cs->labels->labels.head(); !ln->is_tail_sentinel(); ln = ln->next) {
            ast_case_label *label = static_cast<ast_case_label *>(ln);
            ir_rvalue *match = nullptr;
            // run_default cannot be null here, since the first pass created it on meeting any
            // default label.
            if (!label->test_value) match = deref(c, run_default);
            else if (const auto found = values.find(label); found != values.end()) match = matches(found->second);
            if (match)
                loop->body.append_node(ir_new<ir_assignment>(c->st, deref(c, fallthru), ir_constant::from_bool(c->st, true), match));
        }
        // The label assignments go before this if and outside it, so several labels on one case
        // simply add up. Every case gets such an if, even one with no statements.
        ir_if *run = ir_new<ir_if>(c->st, deref(c, fallthru));
        for (exec_node *sn = cs->stmts.head(); !sn->is_tail_sentinel(); sn = sn->next)
            statement_to_ir(c, &run->then_list, static_cast<ast_node *>(sn));
        loop->body.append_node(run);
    }
    // Restore before emit_continue is called below: it must see the state around the switch,
    // otherwise it would set this switch's own flag again and break instead of continuing the
    // enclosing loop.
    c->in_switch = saved_switch;
    c->switch_continue = saved_continue;
    // This ends the loop after a single pass when no case broke out of it. A break statement in a
    // case leaves the same loop early.
    loop->body.append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
    ins->append_node(loop);
    if (continue_inside) {
        ir_if *resume = ir_new<ir_if>(c->st, deref(c, continue_inside));
        emit_continue(c, &resume->then_list);
        ins->append_node(resume);
    }
}

void jump_to_ir(conversion *c, exec_node_list *ins, ast_jump_statement *j) {
    glsl_source_location loc = loc_of(j);
    switch (j->mode) {
    case ast_jump_statement::ast_return: {
        ir_function_signature *fn = c->st->current_function;
        if (!fn) {
            report_internal_error(c, j, "return outside a function");
            return;
        }
        const char *name = fn->function_name();
        const glsl_type_desc *ret = fn->return_type;
        // A return of the wrong kind is reported and still emitted.
        if (j->opt_return_value) {
            ir_rvalue *v = expression_to_ir(c, ins, j->opt_return_value, true);
            const glsl_type_desc *t = v ? v->type : &glsl_type_void;
            // A void call as the operand has the matching type yet is still an error, so it is
            // caught before the mismatch test. A null v counts as void.
            if (t == ret && t->is_void()) {
                glsl_report_error(&loc, c->st, "void functions can only use `return' without a return argument");
            } else if (t != ret && !t->is_error()) {
                // Without the 420pack feature the types must match exactly. With it, the value is
                // converted to the return type, and the type is checked again afterwards because a
                // conversion that reports success must also arrive at exactly ret.
                if (!glsl_state_has_420pack(c->st))
                    glsl_report_error(&loc, c->st, "`return' with wrong type %s, in function `%s' returning %s", t->name, name,
                                      ret->name);
                else if (!v || !apply_implicit_conversion(c, ret, v) || v->type != ret)
                    glsl_report_error(&loc, c->st, "could not implicitly convert return value to %s, in function `%s'", ret->name,
                                      name);
            }
            ins->append_node(ir_new<ir_return>(c->st, v));
        } else {
            if (!ret->is_void())
                glsl_report_error(&loc, c->st, "`return' with no value, in function %s returning non-void", name);
            ins->append_node(ir_new<ir_return>(c->st));
        }
        // Set for both forms of return, including those just reported as errors, so a wrong return
        // does not also count as a missing one.
        c->st->found_return = 1;
        return;
    }
    case ast_jump_statement::ast_discard:
        if (c->st->stage != STAGE_FRAGMENT) glsl_report_error(&loc, c->st, "`discard' may only appear in a fragment shader");
        ins->append_node(ir_new<ir_discard>(c->st));
        return;
    case ast_jump_statement::ast_break:
        // Either a loop or a switch will do, because both are ir_loop in the output and the jump
        // leaves the innermost one.
        if (c->loop_depth == 0 && !c->in_switch) {
            glsl_report_error(&loc, c->st, "break may only appear in a loop or a switch");
            return;
        }
        ins->append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
        return;
    case ast_jump_statement::ast_continue:
        // Being in a switch is not enough here. Outside any loop switch_continue is null, so
        // emit_continue must not be reached.
        if (c->loop_depth == 0) {
            glsl_report_error(&loc, c->st, "continue may only appear in a loop");
            return;
        }
        emit_continue(c, ins);
        return;
    }
}

}  // namespace

// Converts one statement by its dynamic type and appends the result to ins, recursing through the
// helpers above for nested bodies. A null node adds nothing.
void statement_to_ir(conversion *c, exec_node_list *ins, ast_node *node) {
    if (!node) return;
    if (auto *es = dynamic_cast<ast_expression_statement *>(node)) {
        if (es->expression) expression_to_ir(c, ins, es->expression, false);
    } else if (auto *block = dynamic_cast<ast_compound_statement *>(node)) {
        // The scope affects only name lookup; the block's instructions go into the same list as
        // those around it.
        if (block->new_scope) c->st->symbols->push_scope();
        for (exec_node *n = block->statements.head(); !n->is_tail_sentinel(); n = n->next)
            statement_to_ir(c, ins, static_cast<ast_node *>(n));
        if (block->new_scope) c->st->symbols->pop_scope();
    } else if (auto *dl = dynamic_cast<ast_declarator_list *>(node)) {
        declarator_list_to_ir(c, ins, dl);

    } else if (auto *ts = dynamic_cast<ast_type_specifier *>(node)) {
        precision_statement_to_ir(c, ins, ts);
    } else if (auto *sel = dynamic_cast<ast_selection_statement *>(node)) {
        // The condition's instructions go into ins now, while the branch is appended only after
        // both arms are converted, so the condition is computed ahead of the if.
        ir_rvalue *cond = condition_value(c, ins, sel->condition, "if-statement condition must be scalar boolean");
        ir_if *branch = ir_new<ir_if>(c->st, cond);
        // Each arm has a scope of its own even without braces, so a declaration that forms the
        // whole then arm is not visible in the else arm.
        c->st->symbols->push_scope();
        body_to_ir(c, &branch->then_list, sel->then_statement);
        c->st->symbols->pop_scope();
        c->st->symbols->push_scope();
        body_to_ir(c, &branch->else_list, sel->else_statement);
        c->st->symbols->pop_scope();
        ins->append_node(branch);
    } else if (auto *it = dynamic_cast<ast_iteration_statement *>(node)) {
        loop_to_ir(c, ins, it);
    } else if (auto *sw = dynamic_cast<ast_switch_statement *>(node)) {
        switch_to_ir(c, ins, sw);
    } else if (auto *j = dynamic_cast<ast_jump_statement *>(node)) {
        jump_to_ir(c, ins, j);
    } else if (auto *fn = dynamic_cast<ast_function *>(node)) {
        function_to_ir(c, ins, fn);
    } else if (auto *ib = dynamic_cast<ast_interface_block *>(node)) {
        interface_block_to_ir(c, ins, ib);
    } else {
        report_internal_error(c, node, "unknown statement");
    }
}

}  // namespace ast_conversion
