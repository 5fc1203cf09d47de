// Counting the references and assignments of every variable of a tree, and the basic blocks
// of an instruction list: the bookkeeping behind dead-code removal and tree grafting.
#pragma once
#include "glsl/ir_visitor.h"
#include "util/flat_pointer_map.h"

struct variable_refcount_entry {
    ir_variable *var;
    ir_assignment *assign;      // the first assignment the walk left, or null
    uint32_t referenced_count;  // every dereference, on either side of an assignment
    uint32_t assigned_count;    // every assignment with the variable at the root of its target
    bool declared;              // the walk met the declaration
    bool declared_in_body;      // ... and it stands in a function body
};

// Entries beyond the visitor's own, in blocks the visitor frees.
struct variable_refcount_block {
    variable_refcount_block *next;
    variable_refcount_entry entries[64];
};

class ir_variable_refcount_visitor : public ir_hierarchical_visitor {
public:
    ir_variable_refcount_visitor();
    ~ir_variable_refcount_visitor() override;
    ir_variable_refcount_visitor(const ir_variable_refcount_visitor &) = delete;
    ir_variable_refcount_visitor &operator=(const ir_variable_refcount_visitor &) = delete;

    ir_visitor_status visit_variable(ir_variable *) override;
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *) override;
    ir_visitor_status enter_function_signature(ir_function_signature *) override;
    ir_visitor_status leave_assignment(ir_assignment *) override;

    // Get-or-create by variable; null only when memory runs out.
    variable_refcount_entry *get_variable_entry(ir_variable *var);
    // Calls fn with every entry (in no set order).
    template <typename F>
    void for_each_entry(F fn) {
        const uint32_t in_local = blocks == nullptr ? used : uint32_t(sizeof local / sizeof local[0]);
        for (uint32_t i = 0; i < in_local; ++i) fn(&local[i]);
        // Blocks are kept newest first; all but the newest are full.
        for (variable_refcount_block *b = blocks; b != nullptr; b = b->next) {
            const uint32_t n = b == blocks ? used : uint32_t(sizeof b->entries / sizeof b->entries[0]);
            for (uint32_t i = 0; i < n; ++i) fn(&b->entries[i]);
        }
    }

private:
    flat_pointer_map<variable_refcount_entry *> by_variable_;
    // Entries are handed out from the visitor's own array, then from blocks of 64: a walk
    // makes no heap call per variable (each one is a wait when several threads compile at
    // once and the run-time library has one heap).
    variable_refcount_entry *new_entry();
    variable_refcount_entry local[32];
    variable_refcount_block *blocks = nullptr;
    uint32_t used = 0;  // entries handed out of local, then of the newest block
    uint32_t body_depth = 0;  // function bodies the walk is in
};

typedef void (*ir_basic_block_callback)(ir_instruction *first, ir_instruction *last, void *data);
// Calls back once per straight-line run of the list, recursing into branches, loop bodies and
// function bodies.
void ir_for_each_basic_block(exec_node_list *instructions, ir_basic_block_callback callback, void *data);
