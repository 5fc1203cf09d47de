// Dead functions: signatures main cannot reach through calls go (main always stays), then
// functions left without signatures. Also the reachability walk that inlining uses.
#include <string.h>

#include <vector>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/open_hash.h"

namespace {

bool is_main(const ir_function_signature *sig) {
    const char *name = sig->function_name();
    return name != nullptr && strcmp(name, "main") == 0;
}

// Each signature with the signatures it calls, found in one walk; a pointer table finds a
// signature's node in constant time.
class call_graph_visitor : public ir_hierarchical_visitor {
public:
    struct node {
        ir_function_signature *sig;
        std::vector<size_t> callees;
        bool reached;
        bool walked;  // in the walked list (a callee only seen in a call may not be)
    };
    std::vector<node> nodes;
    std::vector<size_t> roots;  // main's signatures and the callees of calls outside any signature
    bool has_main = false, calls_outside = false;
    bool ok = false;

    call_graph_visitor() {
        index_ = open_hash_table_create(nullptr, hash_pointer_fnv1a, keys_equal_pointer);
        ok = index_ != nullptr;
    }
    ~call_graph_visitor() override { open_hash_table_destroy(index_, nullptr); }
    call_graph_visitor(const call_graph_visitor &) = delete;
    call_graph_visitor &operator=(const call_graph_visitor &) = delete;

    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        current_ = node_of(sig);
        if (current_ == none) return walk_continue;
        nodes[current_].walked = true;
        if (is_main(sig)) {
            roots.push_back(current_);
            has_main = true;
        }
        return walk_continue;
    }
    ir_visitor_status leave_function_signature(ir_function_signature *) override {
        current_ = none;
        return walk_continue;
    }
    ir_visitor_status enter_call(ir_call *call) override {
        const size_t callee = node_of(call->callee);
        if (callee == none) return walk_continue;
        if (current_ != none) nodes[current_].callees.push_back(callee);
        else {
            roots.push_back(callee);
            calls_outside = true;
        }
        return walk_continue;
    }
    // Calls are statements: nothing below these holds one.
    ir_visitor_status enter_expression(ir_expression *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_swizzle(ir_swizzle *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_texture(ir_texture *) override { return walk_continue_with_parent; }

    // Marks every node a root reaches.
    void reach() {
        std::vector<size_t> work(roots);
        while (!work.empty()) {
            const size_t n = work.back();
            work.pop_back();
            if (nodes[n].reached) continue;
            nodes[n].reached = true;
            for (size_t c : nodes[n].callees)
                if (!nodes[c].reached) work.push_back(c);
        }
    }

private:
    static constexpr size_t none = SIZE_MAX;
    open_hash_table *index_ = nullptr;
    size_t current_ = none;

    size_t node_of(ir_function_signature *sig) {
        if (!ok) return none;
        if (open_hash_table_entry *e = open_hash_table_search(index_, sig))
            return reinterpret_cast<uintptr_t>(e->data) - 1;
        nodes.push_back(node{sig, {}, false, false});
        if (open_hash_table_insert(index_, sig, reinterpret_cast<void *>(uintptr_t(nodes.size()))) == nullptr) {
            ok = false;
            return none;
        }
        return nodes.size() - 1;
    }
};

}  // namespace

bool ir_for_each_reachable_signature(exec_node_list *instructions, void (*fn)(ir_function_signature *, void *),
                                     void *data) {
    call_graph_visitor graph;
    ir_walk_list(&graph, instructions, true);
    // Statements outside every function (none in a linked shader) would need a walk of their own.
    if (!graph.ok || !graph.has_main || graph.calls_outside) return false;
    graph.reach();
    for (const call_graph_visitor::node &n : graph.nodes)
        if (n.reached) fn(n.sig, data);
    return true;
}

bool do_dead_functions(exec_node_list *instructions) {
    bool progress = false;
    call_graph_visitor graph;
    ir_walk_list(&graph, instructions, true);
    // Without main (or without memory for the graph) nothing is known to be dead.
    if (!graph.ok) return false;
    graph.reach();
    for (const call_graph_visitor::node &n : graph.nodes) {
        if (n.reached || !n.walked || is_main(n.sig) || graph.roots.empty()) continue;
        n.sig->unlink();
        progress = true;
    }
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
        ir_function *f = ir->as_function();
        if (f == nullptr || !f->signatures.is_empty()) continue;
        f->unlink();
        progress = true;
    }
    return progress;
}
