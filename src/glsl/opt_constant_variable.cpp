// Constant variables: a variable declared in the list and assigned exactly once, whole,
// unconditionally and with a constant value, is marked as having that constant value.
#include <stdlib.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

// Finds variables that hold one constant for their whole life and records it in constant_val. The
// walk keeps one record per variable in a hash table, counting every write and noting the value of
// a suitable one. Only after the whole list was seen does do_constant_variables decide, since a
// later write can still disqualify a variable. The per-function form repeats this with a new table
// for each body.
bool ir_assignment_writes_whole_variable(const ir_assignment *a) {
    ir_variable *v = a->lhs->whole_variable();
    if (v == nullptr || a->lhs->kind != ir_kind_dereference_variable) return false;
    // A vector of 3 rows needs the mask 0b111; a write to x and y alone gives 0b011 and is
    // partial.
    if (v->type->is_vector()) return (a->write_mask & 0xFu) == (1u << v->type->rows) - 1u;
    if (v->type->is_scalar()) return (a->write_mask & 1u) != 0;
    // Other types, such as arrays and matrices, are not judged by the mask: a direct dereference
    // writes them whole.
    return true;
}

namespace {

struct constant_variable_info {
    int assignment_count;
    ir_variable *var;
    ir_constant *value;
    bool declared_here;
};

class ir_constant_variable_visitor : public ir_hierarchical_visitor {
public:
    ir_constant_variable_visitor() : table(open_hash_table_create(nullptr, hash_pointer_fnv1a, keys_equal_pointer)) {}
    ~ir_constant_variable_visitor() override { open_hash_table_destroy(table, nullptr); }
    ir_constant_variable_visitor(const ir_constant_variable_visitor &) = delete;
    ir_constant_variable_visitor &operator=(const ir_constant_variable_visitor &) = delete;

    open_hash_table *table;

    constant_variable_info *info(ir_variable *v) {
        open_hash_table_entry *e = open_hash_table_search(table, v);
        if (e != nullptr) return static_cast<constant_variable_info *>(e->data);
        // Zeroed memory is the starting state: no assignments, no value and not declared here.
        constant_variable_info *i = static_cast<constant_variable_info *>(calloc(1, sizeof(constant_variable_info)));
        if (i == nullptr) return nullptr;
        i->var = v;
        open_hash_table_insert(table, v, i);
        return i;
    }

    ir_visitor_status visit_variable(ir_variable *v) override {
        if (constant_variable_info *i = info(v)) i->declared_here = true;
        return walk_continue;
    }

    ir_visitor_status enter_assignment(ir_assignment *a) override {
        ir_variable *v = a->lhs->referenced_variable();
        constant_variable_info *i = v != nullptr ? info(v) : nullptr;
        if (i == nullptr) return walk_continue;
        // Counted before the checks below, so that a conditional or partial write also spoils a
        // variable that has one good constant assignment.
        i->assignment_count++;
        // A variable marked by an earlier run gets no value here, so it is not reported as
        // progress again and repeated rounds can come to rest.
        if (v->constant_val != nullptr || a->condition != nullptr) return walk_continue;
        if (!ir_assignment_writes_whole_variable(a) || v->mode() == ir_var_buffer) return walk_continue;
        if (a->rhs->kind == ir_kind_texture) return walk_continue;
        if (ir_constant *c = a->rhs->evaluate_constant(nullptr)) i->value = c;
        return walk_continue;
    }

    // Parameters are not declarations of the list: an in parameter holds its argument before
    // any assignment, so it must never read as the constant it is assigned later.
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        ir_walk_list(this, &sig->body, true);
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_call(ir_call *call) override {
        ir_for_each_call_argument(call, [&](ir_variable *param, ir_rvalue *value) {
            // A variable passed to a parameter the callee writes counts as assigned, though its
            // value stays unknown. One such call plus one constant assignment gives 2 and rules
            // the variable out.
            ir_variable *v = ir_param_is_written(param) ? value->referenced_variable() : nullptr;
            if (v != nullptr)
                if (constant_variable_info *i = info(v)) i->assignment_count++;
            return false;
        });
        // The returned value is stored by the call itself, without an assignment node, so it is
        // counted here.
        if (call->return_storage != nullptr)
            if (constant_variable_info *i = info(call->return_storage->var)) i->assignment_count++;
        return walk_continue;
    }
};

}  // namespace

bool do_constant_variables(exec_node_list *instructions) {
    bool progress = false;
    ir_constant_variable_visitor v;
    v.run(instructions);
    for (uint32_t i = 0; i < v.table->size; ++i) {
        open_hash_table_entry *e = &v.table->table[i];
        if (!open_hash_table_entry_is_present(v.table, e)) continue;
        constant_variable_info *info = static_cast<constant_variable_info *>(e->data);
        // With a count of exactly 1, a value that is present must come from that only write. A
        // lone write by a call leaves value null and fails the test.
        if (info->assignment_count == 1 && info->value != nullptr && info->declared_here) {
            info->var->constant_val = info->value;
            progress = true;
        }
        // The records are freed here because the visitor's destructor passes no callback and
        // releases just the table.
        free(info);
    }
    return progress;
}

bool do_constant_variables_in_functions(exec_node_list *instructions) {
    // Each body is judged on its own, and globals are declared outside it. They fail the
    // declared_here test and stay unmarked, which matters because the count covers only the writes
    // of one body.
    return ir_run_on_function_bodies(instructions, do_constant_variables);
}
