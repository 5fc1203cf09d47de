// Reference counting of variables and the basic-block walk.
#include "glsl/ir_variable_refcount.h"

#include <stdlib.h>

#include <iterator>

#include "glsl/ir_optimization.h"

// Gathers per-variable counts of dereferences and assignments in one tree walk, and separately
// cuts instruction lists into basic blocks. All the hooks go through get_variable_entry, so a use
// met before its declaration lands in the same entry. Entries do not move once handed out, which
// lets the map hold plain pointers to them until the visitor is destroyed.
ir_variable_refcount_visitor::ir_variable_refcount_visitor() = default;

ir_variable_refcount_visitor::~ir_variable_refcount_visitor() {
    while (variable_refcount_block *b = blocks) {
        blocks = b->next;
        free(b);
    }
}

variable_refcount_entry *ir_variable_refcount_visitor::new_entry() {
    variable_refcount_entry *e = nullptr;
    // used counts within local until a block exists, then within the newest block. The 33rd entry
    // opens the first block and the 97th the second.
    if (blocks == nullptr && used < std::size(local)) {
        e = &local[used++];
    } else {
        if (blocks == nullptr || used == std::size(blocks->entries)) {
            auto *b = static_cast<variable_refcount_block *>(malloc(sizeof(variable_refcount_block)));
            // Nothing has changed yet at this point, so a failed allocation leaves the earlier
            // entries intact.
            if (b == nullptr) return nullptr;
            b->next = blocks;
            blocks = b;
            used = 0;
        }
        e = &blocks->entries[used++];
    }
    *e = variable_refcount_entry{};
    return e;
}

variable_refcount_entry *ir_variable_refcount_visitor::get_variable_entry(ir_variable *var) {
    if (variable_refcount_entry *const *found = by_variable_.find(var)) return *found;
    variable_refcount_entry *entry = new_entry();
    if (entry == nullptr) return nullptr;
    entry->var = var;
    by_variable_.put(var, entry);
    return entry;
}

ir_visitor_status ir_variable_refcount_visitor::visit_variable(ir_variable *v) {
    if (variable_refcount_entry *e = get_variable_entry(v)) {
        e->declared = true;
        e->declared_in_body = body_depth > 0;
    }
    return walk_continue;
}

ir_visitor_status ir_variable_refcount_visitor::visit_dereference_variable(ir_dereference_variable *d) {
    if (variable_refcount_entry *e = get_variable_entry(d->var)) e->referenced_count++;
    return walk_continue;
}

ir_visitor_status ir_variable_refcount_visitor::enter_function_signature(ir_function_signature *sig) {
    // Parameters are not declarations of the list: only the body is walked.
    ++body_depth;
    // Walked by hand so that body_depth covers exactly the body; the status returned below keeps
    // the walk from descending into the signature again.
    ir_walk_list(this, &sig->body, true);
    --body_depth;
    return walk_continue_with_parent;
}

ir_visitor_status ir_variable_refcount_visitor::leave_assignment(ir_assignment *a) {
    ir_variable *v = a->lhs->referenced_variable();
    if (v == nullptr) return walk_continue;
    if (variable_refcount_entry *e = get_variable_entry(v)) {
        // The target's dereference was counted too: x = 1; x = 2; gives two references and two
        // assignments, with assign at the first. Equal counts therefore mean the variable is only
        // written.
        e->assigned_count++;
        if (e->assign == nullptr) e->assign = a;
    }
    return walk_continue;
}

void ir_for_each_basic_block(exec_node_list *instructions, ir_basic_block_callback callback, void *data) {
    ir_instruction *leader = nullptr;
    ir_instruction *last = nullptr;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
        // A null leader means no run is open. For a, b, if, c the calls are (a, if), then those of
        // the branches, then (c, c).
        if (leader == nullptr) leader = ir;
        last = ir;
        switch (ir->kind) {
        case ir_kind_if: {
            ir_if *i = ir->as_if();
            callback(leader, ir, data);
            leader = nullptr;
            ir_for_each_basic_block(&i->then_list, callback, data);
            ir_for_each_basic_block(&i->else_list, callback, data);
            break;
        }
        case ir_kind_loop:
            callback(leader, ir, data);
            leader = nullptr;
            ir_for_each_basic_block(&ir->as_loop()->body, callback, data);
            break;
        case ir_kind_loop_jump:
        case ir_kind_return:
        case ir_kind_discard:
        case ir_kind_call:
            callback(leader, ir, data);
            leader = nullptr;
            break;
        case ir_kind_function:
            // A function does not close the run it stands in, so its bodies are reported before
            // that run.
            for (ir_function_signature *sig : exec_list_range<ir_function_signature>(ir->as_function()->signatures))
                ir_for_each_basic_block(&sig->body, callback, data);
            break;
        default: break;
        }
    }
    // Reports a run that reached the end of the list; an empty list makes no call.
    if (leader != nullptr) callback(leader, last, data);
}
