// Expression-tree rebalancing: a chain of one associative operation becomes a balanced tree
// (Day-Stout-Warren over the operands as links), so the depth drops from n to about log2 n.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/flat_pointer_map.h"

#include <vector>

namespace {

bool is_reduction_operation(int op) {
    switch (op) {
    case ir_op_add:
    case ir_op_mul:
    case ir_op_bit_and:
    case ir_op_bit_xor:
    case ir_op_bit_or:
    case ir_op_logic_and:
    case ir_op_logic_xor:
    case ir_op_logic_or:
    case ir_op_min:
    case ir_op_max: return true;
    default: return false;
    }
}

struct is_reduction_data {
    int last_op = 0;
    const glsl_type_desc *type = nullptr;
    int num_expr = 0;
    bool is_reduction = true;
    bool contains_constant = false;
};

bool is_float_matrix(const glsl_type_desc *t) { return t != nullptr && t->is_matrix(); }

bool is_negated_leaf(const ir_expression *e, const glsl_type_desc *type) {
    return e->operation == ir_op_neg && e->type == type && e->operands[0] != nullptr &&
           e->operands[0]->kind != ir_kind_expression;
}

void examine(ir_instruction *ir, void *data) {
    is_reduction_data *d = static_cast<is_reduction_data *>(data);
    if (ir->kind == ir_kind_constant) {
        if (d->contains_constant) d->is_reduction = false;
        d->contains_constant = true;
        return;
    }
    if (ir->kind == ir_kind_dereference_array || ir->kind == ir_kind_dereference_record) {
        d->is_reduction = false;
        return;
    }
    ir_expression *e = ir->as_expression();
    if (e == nullptr) return;
    // A negated plain value is a leaf of the chain, as a - b lowered to a + -b leaves it: the
    // walk goes on into its operand.
    if (d->last_op != 0 && is_negated_leaf(e, d->type)) return;
    if (is_float_matrix(e->type) || (e->operands[0] != nullptr && is_float_matrix(e->operands[0]->type)) ||
        (e->operands[1] != nullptr && is_float_matrix(e->operands[1]->type))) {
        d->is_reduction = false;
        return;
    }
    if (d->type == nullptr) d->type = e->type;
    if (e->type != d->type || !is_reduction_operation(e->operation) || (d->last_op != 0 && e->operation != d->last_op)) {
        d->is_reduction = false;
        return;
    }
    d->last_op = e->operation;
    d->num_expr++;
}

// A link of the chain of operation `op`; any other value, a negated leaf among them, is a leaf.
ir_expression *as_link(ir_rvalue *r, int op) {
    ir_expression *e = r != nullptr ? r->as_expression() : nullptr;
    return e != nullptr && e->operation == op ? e : nullptr;
}

// Tree to vine: rotate every left child up, leaving a chain along the right operands.
int tree_to_vine(ir_expression *root, int op) {
    int size = 0;
    ir_expression *vine_tail = root;
    ir_rvalue *remainder = root->operands[1];
    while (remainder != nullptr) {
        ir_expression *node = as_link(remainder, op);
        ir_expression *left = node != nullptr ? as_link(node->operands[0], op) : nullptr;
        if (left == nullptr) {
            // A leaf ends the vine; an expression with a leaf on the left is passed.
            ++size;
            if (node == nullptr) break;
            vine_tail = node;
            remainder = node->operands[1];
        } else {
            node->operands[0] = left->operands[1];
            left->operands[1] = node;
            remainder = left;
            vine_tail->operands[1] = left;
        }
    }
    return size;
}

void compress(ir_expression *root, int count, int op) {
    ir_expression *scanner = root;
    for (int i = 0; i < count; ++i) {
        ir_expression *child = as_link(scanner->operands[1], op);
        ir_expression *grandchild = as_link(child->operands[1], op);
        scanner->operands[1] = grandchild;
        child->operands[1] = grandchild->operands[0];
        grandchild->operands[0] = child;
        scanner = grandchild;
    }
}

void vine_to_tree(ir_expression *root, int size, int op) {
    int n = size - 1;
    for (int m = n / 2; m > 0; m = n / 2) {
        compress(root, m, op);
        n -= m + 1;
    }
}

void update_type(ir_instruction *ir, void *data) {
    ir_expression *e = ir->as_expression();
    if (e == nullptr || e->type->is_void() || e->operation != *static_cast<const int *>(data)) return;
    const unsigned a = e->operands[0]->type->components(), b = e->operands[1]->type->components();
    const unsigned n = a > b ? a : b;
    e->type = glsl_type_vec_of_kind(e->type->base_kind, n);
}

}  // namespace

ir_reduction_chain_facts ir_reduction_chain_of(ir_expression *root) {
    is_reduction_data d;
    ir_walk_with_callbacks(root, examine, &d, nullptr);
    ir_reduction_chain_facts f;
    f.is_reduction = d.is_reduction;
    f.links = d.num_expr;
    f.contains_constant = d.contains_constant;
    return f;
}

ir_rvalue *ir_balance_reduction_chain(ir_expression *root) {
    int op = root->operation;
    ir_expression temporary_root(op, &glsl_type_void, nullptr, root);
    const int size = tree_to_vine(&temporary_root, op);
    vine_to_tree(&temporary_root, size, op);
    ir_rvalue *new_root = temporary_root.operands[1];
    if (new_root != root) {
        ir_hierarchical_visitor retype;
        retype.leave_callback = update_type;
        retype.leave_data = &op;
        new_root->accept_hierarchical(&retype);
    }
    return new_root;
}

namespace {

class ir_rebalance_visitor : public ir_rvalue_enter_visitor {
public:
    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_expression *e = *place != nullptr ? (*place)->as_expression() : nullptr;
        if (e == nullptr || !is_reduction_operation(e->operation)) return;
        // A link of a chain this pass has just balanced: its part of the chain is balanced too,
        // and balancing it again would only spend the chain's length once more per level.
        if (balanced_.find(e) != nullptr) return;
        const ir_reduction_chain_facts facts = ir_reduction_chain_of(e);
        if (!facts.is_reduction || facts.links <= 2) return;
        ir_rvalue *new_root = ir_balance_reduction_chain(e);
        mark_balanced(new_root);
        if (new_root == e) return;
        *place = new_root;
        progress = true;
    }

private:
    // The links of the new tree: the expressions the vine was made of (its leaves keep any
    // chains of their own, which the walk still reaches).
    void mark_balanced(ir_rvalue *root) {
        std::vector<ir_expression *> &pending = pending_;
        pending.clear();
        if (ir_expression *r = root != nullptr ? root->as_expression() : nullptr) pending.push_back(r);
        while (!pending.empty()) {
            ir_expression *link = pending.back();
            pending.pop_back();
            balanced_.put(link, true);
            for (int i = 0; i < 2; ++i)
                if (ir_expression *child = as_link(link->operands[i], link->operation)) pending.push_back(child);
        }
    }

    flat_pointer_map<bool> balanced_;
    std::vector<ir_expression *> pending_;
};

}  // namespace

bool do_rebalance_tree(exec_node_list *instructions) {
    ir_rebalance_visitor v;
    v.run(instructions);
    return v.progress;
}
