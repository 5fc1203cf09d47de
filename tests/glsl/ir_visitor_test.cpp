// Tree walks: the statuses, the assignment-target flag and the rvalue rewriting places.
#include <string>
#include <vector>

#include "glsl/ir_builder.h"
#include "glsl/ir_visitor.h"
#include "ir_test_util.h"

namespace {

// Records every visit, enter and leave by kind; callers choose statuses per node.
class recording_visitor : public ir_hierarchical_visitor {
public:
    std::vector<std::string> log;
    // The three pointer fields match nodes by address. One left null matches nothing, since a
    // visited node is never null, so a test sets only the field it needs.
    ir_if *skip_if = nullptr;
    ir_dereference_variable *stop_at = nullptr;
    ir_instruction *continue_with_parent_at = nullptr;
    // Gets one entry per variable dereference, while log also records constants, barriers and
    // enter or leave events. The two vectors therefore don't share indexes in general.
    std::vector<bool> target_flags;

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        // Logging comes before the status is chosen, so a node that stops the walk or cuts it
        // short still shows up in the log.
        log.push_back(std::string("var ") + d->var->name);
        target_flags.push_back(in_assignment_target);
        if (d == stop_at) return walk_stop;
        return d == continue_with_parent_at ? walk_continue_with_parent : walk_continue;
    }
    ir_visitor_status visit_constant(ir_constant *c) override {
        log.push_back("constant");
        return c == continue_with_parent_at ? walk_continue_with_parent : walk_continue;
    }
    ir_visitor_status visit_barrier(ir_barrier *b) override {
        log.push_back("barrier");
        return b == continue_with_parent_at ? walk_continue_with_parent : walk_continue;
    }
    ir_visitor_status enter_if(ir_if *i) override {
        log.push_back("enter if");
        return i == skip_if ? walk_continue_with_parent : walk_continue;
    }
    ir_visitor_status leave_if(ir_if *) override {
        log.push_back("leave if");
        return walk_continue;
    }
    ir_visitor_status leave_assignment(ir_assignment *) override {
        log.push_back("leave assign");
        return walk_continue;
    }
    ir_visitor_status leave_loop(ir_loop *) override {
        log.push_back("leave loop");
        return walk_continue;
    }
};

using IrVisitors = IrTest;

// The condition would log "constant" if it were walked. The expected log has neither that nor
// "leave if", and its single "barrier" is the sibling after the if, which shows that only the
// subtree is skipped.
TEST_F(IrVisitors, ContinueWithParentFromEnterSkipsChildrenAndLeave) {
    exec_node_list list;
    ir_if *i = ir_new<ir_if>(ctx, bools({true}));
    i->then_list.append_node(ir_new<ir_barrier>(ctx));
    i->else_list.append_node(ir_new<ir_barrier>(ctx));
    list.append_node(i);
    list.append_node(ir_new<ir_barrier>(ctx));
    recording_visitor v;
    v.skip_if = i;
    EXPECT_EQ(ir_walk_list(&v, &list, true), walk_continue);
    EXPECT_EQ(v.log, (std::vector<std::string>{"enter if", "barrier"}));
}

// Here the status comes from a child, not from enter_if. The condition and the first barrier are
// already logged, the second then barrier and the whole else list are dropped, and leave_if still
// runs. Skipping from enter_if loses that leave call.
TEST_F(IrVisitors, ContinueWithParentFromTheThenListSkipsTheElseList) {
    exec_node_list list;
    ir_if *i = ir_new<ir_if>(ctx, bools({true}));
    ir_barrier *then_barrier = ir_new<ir_barrier>(ctx);
    i->then_list.append_node(then_barrier);
    i->then_list.append_node(ir_new<ir_barrier>(ctx));
    i->else_list.append_node(ir_new<ir_barrier>(ctx));
    list.append_node(i);
    recording_visitor v;
    v.continue_with_parent_at = then_barrier;
    EXPECT_EQ(ir_walk_list(&v, &list, true), walk_continue);
    EXPECT_EQ(v.log, (std::vector<std::string>{"enter if", "constant", "barrier", "leave if"}));
}

// The target x is walked before the right side, and inner is the first operand of the add. The
// stop at y thus leaves out the constant, "leave assign" and the trailing barrier.
TEST_F(IrVisitors, StopInsideAnOperandEndsTheWholeWalk) {
    ir_variable *x = var(&glsl_type_float, "x");
    ir_variable *y = var(&glsl_type_float, "y");
    ir_dereference_variable *inner = ref(y);
    exec_node_list list;
    list.append_node(ir_build_assign(ref(x), ir_build_add(inner, floats({1.0f}))));
    list.append_node(ir_new<ir_barrier>(ctx));
    recording_visitor v;
    v.stop_at = inner;
    EXPECT_EQ(ir_walk_list(&v, &list, true), walk_stop);
    EXPECT_EQ(v.log, (std::vector<std::string>{"var x", "var y"}));
    EXPECT_EQ(v.current_statement, list.first_node()) << "left at the statement that stopped";
}

// The status given inside the body ends only the body: the second barrier is not logged, but
// leave_loop still runs and the list walk returns walk_continue.
TEST_F(IrVisitors, ContinueWithParentInALoopBodySkipsTheRestOfTheBody) {
    ir_loop *loop = ir_new<ir_loop>(ctx);
    ir_barrier *first = ir_new<ir_barrier>(ctx);
    loop->body.append_node(first);
    loop->body.append_node(ir_new<ir_barrier>(ctx));
    exec_node_list list;
    list.append_node(loop);
    recording_visitor v;
    v.continue_with_parent_at = first;
    EXPECT_EQ(ir_walk_list(&v, &list, true), walk_continue);
    EXPECT_EQ(v.log, (std::vector<std::string>{"barrier", "leave loop"}));
}

// For a[i] = r only a is written. The index i is merely read, so the flag has to be cleared around
// the index and set again for the array.
TEST_F(IrVisitors, AssignmentTargetFlagIsOffInsideIndexes) {
    ir_variable *a = var(glsl_type_lookup_array(&glsl_type_float, 4), "a");
    ir_variable *i = var(&glsl_type_int, "i");
    ir_variable *r = var(&glsl_type_float, "r");
    exec_node_list list;
    ir_dereference_array *lhs = ir_new<ir_dereference_array>(ctx, static_cast<ir_rvalue *>(ref(a)),
                                                             static_cast<ir_rvalue *>(ref(i)));
    list.append_node(ir_build_assign(lhs, ref(r)));
    recording_visitor v;
    ir_walk_list(&v, &list, true);
    // Index first (not a target), then the array (a target), then the right side.
    EXPECT_EQ(v.log, (std::vector<std::string>{"var i", "var a", "var r", "leave assign"}));
    EXPECT_EQ(v.target_flags, (std::vector<bool>{false, true, false}));
}

// Replaces every float constant by a new one holding 9 and counts the places offered.
class rewriting_visitor : public ir_rvalue_visitor {
public:
    explicit rewriting_visitor(void *ctx) : ctx_(ctx) {}
    int offered = 0;
    int samplers_offered = 0;
    void rewrite_rvalue(ir_rvalue **place) override {
        // A place may be empty, so the test must come before the type is read. Empty places are
        // not counted.
        if (*place == nullptr) return;
        ++offered;
        if ((*place)->type->is_sampler()) ++samplers_offered;
        if (ir_constant *c = (*place)->as_constant()) {
            // Types are compared by address, so just scalar floats match: a vec2 constant or an
            // int passes through unchanged. The test against 9 leaves an already replaced constant
            // alone if its place is offered again.
            if (c->type == &glsl_type_float && c->value.f[0] != 9.0f) *place = ir_constant::from_float(ctx_, 9.0f);
        }
    }

private:
    void *ctx_;
};

// Parameters are nodes linked into the call's list, so a new constant has to take over the old
// one's link. For the call f(1.0, 2) the list must still hold two nodes, now 9.0 and then 2. The
// int stays because its type does not match.
TEST_F(IrVisitors, RewritingACallParameterKeepsItsPosition) {
    ir_function *f = ir_new<ir_function>(ctx, "f");
    ir_function_signature *sig = ir_new<ir_function_signature>(ctx, &glsl_type_void);
    sig->parameters.append_node(var(&glsl_type_float, "a", ir_var_function_in));
    sig->parameters.append_node(var(&glsl_type_int, "b", ir_var_function_in));
    f->add_signature(sig);
    exec_node_list params;
    params.append_node(floats({1.0f}));
    params.append_node(ints({2}));
    ir_call *call = ir_new<ir_call>(ctx, sig, nullptr, &params);
    exec_node_list list;
    list.append_node(call);
    rewriting_visitor v(ctx);
    ir_walk_list(&v, &list, true);
    EXPECT_EQ(call->parameters.node_count(), 2u);
    // The unchecked casts rely on both arguments having been built as constants and on the visitor
    // putting only constants in their place.
    auto *first = static_cast<ir_constant *>(ir_instruction::from_link(call->parameters.first_node()));
    EXPECT_EQ(first->value.f[0], 9.0f);
    auto *second = static_cast<ir_constant *>(ir_instruction::from_link(call->parameters.last_node()));
    EXPECT_EQ(second->value.i[0], 2);
}

// The level 2.0 is a scalar float and becomes 9.0, which proves that the texture's operands were
// offered at all. Without that check, a count of zero samplers could also mean that the texture
// was never reached.
TEST_F(IrVisitors, TextureSamplerIsWalkedButNeverOffered) {
    ir_variable *s = var(&glsl_type_sampler2D, "s");
    ir_texture *tex = ir_new<ir_texture>(ctx, int(ir_txl));
    tex->type = &glsl_type_vec4;
    tex->sampler = ref(s);
    tex->coordinate = floats({0.5f, 0.5f});
    tex->level_info = floats({2.0f});
    ir_variable *out = var(&glsl_type_vec4, "out");
    exec_node_list list;
    list.append_node(ir_build_assign(ref(out), tex));
    rewriting_visitor v(ctx);
    ir_walk_list(&v, &list, true);
    EXPECT_EQ(v.samplers_offered, 0);
    EXPECT_EQ(tex->level_info->as_constant()->value.f[0], 9.0f);
    recording_visitor r;
    ir_walk_list(&r, &list, true);
    EXPECT_EQ(r.log.front(), "var out");
    // Index 0 is the assignment's target, so index 1 is the first thing walked on the right side.
    EXPECT_EQ(r.log[1], "var s") << "the sampler is walked first among the operands";
}

TEST_F(IrVisitors, CallbacksSeeEveryNode) {
    exec_node_list list;
    ir_variable *x = var(&glsl_type_float, "x");
    list.append_node(x);
    list.append_node(ir_build_assign(ref(x), ir_build_neg(floats({1.0f}))));
    int entered = 0;
    // Each top-level instruction starts its own walk and all of them share one counter. The lambda
    // captures nothing and reaches the counter through the data pointer. The variable adds 1 and
    // the assignment tree adds 4.
    for (ir_instruction *ir : exec_list_range<ir_instruction>(list)) {
        ir_walk_with_callbacks(ir, [](ir_instruction *, void *data) { ++*static_cast<int *>(data); }, &entered,
                               nullptr);
    }
    EXPECT_EQ(entered, 5);  // variable, assignment, dereference, expression, constant
}

}  // namespace
