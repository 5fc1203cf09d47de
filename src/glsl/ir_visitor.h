// Visitors over the shader IR: flat visitors, tree walks and rvalue rewriting.
//
// A flat visitor (ir_visitor) gets one call per node and walks the children itself. A tree
// walk (ir_hierarchical_visitor) is driven by the nodes: each composite node is entered,
// its children walked in a fixed order, and left; the statuses of ir.h steer the walk. The
// rvalue visitors offer every place that holds an rvalue to one rewrite hook, after the
// subtree was walked (ir_rvalue_visitor) or before (ir_rvalue_enter_visitor).
#pragma once
#include "glsl/ir.h"

class ir_visitor {
public:
    virtual ~ir_visitor() = default;
    virtual void visit_barrier(ir_barrier *) = 0;
    virtual void visit_end_primitive(ir_end_primitive *) = 0;
    virtual void visit_emit_vertex(ir_emit_vertex *) = 0;
    virtual void visit_loop_jump(ir_loop_jump *) = 0;
    virtual void visit_loop(ir_loop *) = 0;
    virtual void visit_if(ir_if *) = 0;
    virtual void visit_discard(ir_discard *) = 0;
    virtual void visit_return(ir_return *) = 0;
    virtual void visit_call(ir_call *) = 0;
    virtual void visit_constant(ir_constant *) = 0;
    virtual void visit_assignment(ir_assignment *) = 0;
    virtual void visit_dereference_record(ir_dereference_record *) = 0;
    virtual void visit_dereference_array(ir_dereference_array *) = 0;
    virtual void visit_dereference_variable(ir_dereference_variable *) = 0;
    virtual void visit_swizzle(ir_swizzle *) = 0;
    virtual void visit_texture(ir_texture *) = 0;
    virtual void visit_expression(ir_expression *) = 0;
    virtual void visit_function(ir_function *) = 0;
    virtual void visit_function_signature(ir_function_signature *) = 0;
    virtual void visit_variable(ir_variable *) = 0;
    // The bare error value.
    virtual void visit_rvalue(ir_rvalue *) {}
};

// A flat visitor that sees only control flow: the value and statement visits do nothing.
class ir_control_flow_visitor : public ir_visitor {
public:
    void visit_barrier(ir_barrier *) override {}
    void visit_end_primitive(ir_end_primitive *) override {}
    void visit_emit_vertex(ir_emit_vertex *) override {}
    void visit_call(ir_call *) override {}
    void visit_constant(ir_constant *) override {}
    void visit_assignment(ir_assignment *) override {}
    void visit_dereference_record(ir_dereference_record *) override {}
    void visit_dereference_array(ir_dereference_array *) override {}
    void visit_dereference_variable(ir_dereference_variable *) override {}
    void visit_swizzle(ir_swizzle *) override {}
    void visit_texture(ir_texture *) override {}
    void visit_expression(ir_expression *) override {}
    void visit_variable(ir_variable *) override {}
};

// Calls accept on every node of the list, reading each successor first.
void ir_visit_list(exec_node_list *list, ir_visitor *visitor);

typedef void (*ir_walk_callback)(ir_instruction *node, void *data);

class ir_hierarchical_visitor {
public:
    ir_instruction *current_statement = nullptr;
    ir_walk_callback enter_callback = nullptr;
    ir_walk_callback leave_callback = nullptr;
    void *enter_data = nullptr;
    void *leave_data = nullptr;
    bool in_assignment_target = false;

    ir_hierarchical_visitor() = default;
    virtual ~ir_hierarchical_visitor() = default;

    // Leaves.
    virtual ir_visitor_status visit_dereference_variable(ir_dereference_variable *n) { return on_enter(n); }
    virtual ir_visitor_status visit_barrier(ir_barrier *n) { return on_enter(n); }
    virtual ir_visitor_status visit_loop_jump(ir_loop_jump *n) { return on_enter(n); }
    virtual ir_visitor_status visit_constant(ir_constant *n) { return on_enter(n); }
    virtual ir_visitor_status visit_variable(ir_variable *n) { return on_enter(n); }
    virtual ir_visitor_status visit_rvalue(ir_rvalue *n) { return on_enter(n); }

    virtual ir_visitor_status enter_end_primitive(ir_end_primitive *n) { return on_enter(n); }
    virtual ir_visitor_status enter_emit_vertex(ir_emit_vertex *n) { return on_enter(n); }
    virtual ir_visitor_status enter_if(ir_if *n) { return on_enter(n); }
    virtual ir_visitor_status enter_discard(ir_discard *n) { return on_enter(n); }
    virtual ir_visitor_status enter_return(ir_return *n) { return on_enter(n); }
    virtual ir_visitor_status enter_call(ir_call *n) { return on_enter(n); }
    virtual ir_visitor_status enter_assignment(ir_assignment *n) { return on_enter(n); }
    virtual ir_visitor_status enter_dereference_record(ir_dereference_record *n) { return on_enter(n); }
    virtual ir_visitor_status enter_dereference_array(ir_dereference_array *n) { return on_enter(n); }
    virtual ir_visitor_status enter_swizzle(ir_swizzle *n) { return on_enter(n); }
    virtual ir_visitor_status enter_texture(ir_texture *n) { return on_enter(n); }
    virtual ir_visitor_status enter_expression(ir_expression *n) { return on_enter(n); }
    virtual ir_visitor_status enter_function(ir_function *n) { return on_enter(n); }
    virtual ir_visitor_status enter_function_signature(ir_function_signature *n) { return on_enter(n); }
    virtual ir_visitor_status enter_loop(ir_loop *n) { return on_enter(n); }

    virtual ir_visitor_status leave_end_primitive(ir_end_primitive *n) { return on_leave(n); }
    virtual ir_visitor_status leave_emit_vertex(ir_emit_vertex *n) { return on_leave(n); }
    virtual ir_visitor_status leave_if(ir_if *n) { return on_leave(n); }
    virtual ir_visitor_status leave_discard(ir_discard *n) { return on_leave(n); }
    virtual ir_visitor_status leave_return(ir_return *n) { return on_leave(n); }
    virtual ir_visitor_status leave_call(ir_call *n) { return on_leave(n); }
    virtual ir_visitor_status leave_assignment(ir_assignment *n) { return on_leave(n); }
    virtual ir_visitor_status leave_dereference_record(ir_dereference_record *n) { return on_leave(n); }
    virtual ir_visitor_status leave_dereference_array(ir_dereference_array *n) { return on_leave(n); }
    virtual ir_visitor_status leave_swizzle(ir_swizzle *n) { return on_leave(n); }
    virtual ir_visitor_status leave_texture(ir_texture *n) { return on_leave(n); }
    virtual ir_visitor_status leave_expression(ir_expression *n) { return on_leave(n); }
    virtual ir_visitor_status leave_function(ir_function *n) { return on_leave(n); }
    virtual ir_visitor_status leave_function_signature(ir_function_signature *n) { return on_leave(n); }
    virtual ir_visitor_status leave_loop(ir_loop *n) { return on_leave(n); }

    // Walks a statement list (setting current_statement) or any other list of nodes.
    ir_visitor_status run(exec_node_list *list, bool statement_list = true);

protected:
    ir_visitor_status on_enter(ir_instruction *n) {
        if (enter_callback != nullptr) enter_callback(n, enter_data);
        return walk_continue;
    }
    ir_visitor_status on_leave(ir_instruction *n) {
        if (leave_callback != nullptr) leave_callback(n, leave_data);
        return walk_continue;
    }
};

// Walks the list's nodes in order; with statement_list set, current_statement follows the walk
// and is restored when every node returned walk_continue. Returns the first other status.
ir_visitor_status ir_walk_list(ir_hierarchical_visitor *visitor, exec_node_list *list,
                               bool statement_list);
void ir_walk_statements(ir_hierarchical_visitor *visitor, exec_node_list *list);
ir_visitor_status ir_walk_with_callbacks(ir_instruction *node, ir_walk_callback enter,
                                         void *enter_data, ir_walk_callback leave);

// Offers the rvalue places of each node to rewrite_rvalue.
class ir_rvalue_base_visitor : public ir_hierarchical_visitor {
public:
    // The pass may store another rvalue at *place (which may hold null).
    virtual void rewrite_rvalue(ir_rvalue **place) = 0;

protected:
    ir_visitor_status offer_expression(ir_expression *);
    ir_visitor_status offer_texture(ir_texture *);
    ir_visitor_status offer_swizzle(ir_swizzle *);
    ir_visitor_status offer_dereference_array(ir_dereference_array *);
    ir_visitor_status offer_dereference_record(ir_dereference_record *);
    ir_visitor_status offer_assignment(ir_assignment *);
    ir_visitor_status offer_call(ir_call *);
    ir_visitor_status offer_discard(ir_discard *);
    ir_visitor_status offer_if(ir_if *);
    ir_visitor_status offer_return(ir_return *);
    ir_visitor_status offer_emit_vertex(ir_emit_vertex *);
    ir_visitor_status offer_end_primitive(ir_end_primitive *);
};

// Offers the places after each subtree was walked: rewrites happen bottom-up.
class ir_rvalue_visitor : public ir_rvalue_base_visitor {
public:
    ir_visitor_status leave_end_primitive(ir_end_primitive *n) override { return offer_end_primitive(n); }
    ir_visitor_status leave_emit_vertex(ir_emit_vertex *n) override { return offer_emit_vertex(n); }
    ir_visitor_status leave_if(ir_if *n) override { return offer_if(n); }
    ir_visitor_status leave_discard(ir_discard *n) override { return offer_discard(n); }
    ir_visitor_status leave_return(ir_return *n) override { return offer_return(n); }
    ir_visitor_status leave_call(ir_call *n) override { return offer_call(n); }
    ir_visitor_status leave_assignment(ir_assignment *n) override { return offer_assignment(n); }
    ir_visitor_status leave_dereference_record(ir_dereference_record *n) override {
        return offer_dereference_record(n);
    }
    ir_visitor_status leave_dereference_array(ir_dereference_array *n) override {
        return offer_dereference_array(n);
    }
    ir_visitor_status leave_swizzle(ir_swizzle *n) override { return offer_swizzle(n); }
    ir_visitor_status leave_texture(ir_texture *n) override { return offer_texture(n); }
    ir_visitor_status leave_expression(ir_expression *n) override { return offer_expression(n); }
};

// Offers the places before each subtree is walked: a rewritten operand is walked as rewritten.
class ir_rvalue_enter_visitor : public ir_rvalue_base_visitor {
public:
    ir_visitor_status enter_end_primitive(ir_end_primitive *n) override { return offer_end_primitive(n); }
    ir_visitor_status enter_emit_vertex(ir_emit_vertex *n) override { return offer_emit_vertex(n); }
    ir_visitor_status enter_if(ir_if *n) override { return offer_if(n); }
    ir_visitor_status enter_discard(ir_discard *n) override { return offer_discard(n); }
    ir_visitor_status enter_return(ir_return *n) override { return offer_return(n); }
    ir_visitor_status enter_call(ir_call *n) override { return offer_call(n); }
    ir_visitor_status enter_assignment(ir_assignment *n) override { return offer_assignment(n); }
    ir_visitor_status enter_dereference_record(ir_dereference_record *n) override {
        return offer_dereference_record(n);
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *n) override {
        return offer_dereference_array(n);
    }
    ir_visitor_status enter_swizzle(ir_swizzle *n) override { return offer_swizzle(n); }
    ir_visitor_status enter_texture(ir_texture *n) override { return offer_texture(n); }
    ir_visitor_status enter_expression(ir_expression *n) override { return offer_expression(n); }
};

// Repoints calls whose callee the table maps (old signature -> new signature).
void ir_fixup_calls(hash_table *remap, exec_node_list *list);
