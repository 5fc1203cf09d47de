// Dead functions: signatures nothing calls go (main always stays), then functions left
// without signatures.
#include <string.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/open_hash.h"
#include "util/pool.h"

namespace {

struct signature_use : exec_node {
    ir_function_signature *signature;
    bool used;
};

class ir_dead_functions_visitor : public ir_hierarchical_visitor {
public:
    ir_dead_functions_visitor()
        : pool_(pool_new_context()), by_signature_(open_hash_table_create(pool_, hash_pointer_fnv1a, keys_equal_pointer)) {}
    ~ir_dead_functions_visitor() override { pool_free(pool_); }
    ir_dead_functions_visitor(const ir_dead_functions_visitor &) = delete;
    ir_dead_functions_visitor &operator=(const ir_dead_functions_visitor &) = delete;

    // In the order of first sight; the table finds a signature's record in constant time (a
    // search of the list per call and per signature made the pass quadratic).
    exec_node_list signatures;

    signature_use *get(ir_function_signature *sig) {
        if (by_signature_ == nullptr) return nullptr;
        if (open_hash_table_entry *e = open_hash_table_search(by_signature_, sig))
            return static_cast<signature_use *>(e->data);
        signature_use *u = static_cast<signature_use *>(pool_zalloc(pool_, sizeof(signature_use)));
        if (u == nullptr) return nullptr;
        ::new (u) signature_use();
        u->signature = sig;
        if (open_hash_table_insert(by_signature_, sig, u) == nullptr) return nullptr;
        signatures.append_node(u);
        return u;
    }

    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        signature_use *u = get(sig);
        const char *name = sig->function_name();
        if (u != nullptr && name != nullptr && strcmp(name, "main") == 0) u->used = true;
        return walk_continue;
    }
    ir_visitor_status enter_call(ir_call *call) override {
        if (signature_use *u = get(call->callee)) u->used = true;
        return walk_continue;
    }

private:
    void *pool_;
    open_hash_table *by_signature_;
};

}  // namespace

bool do_dead_functions(exec_node_list *instructions) {
    bool progress = false;
    ir_dead_functions_visitor v;
    ir_walk_list(&v, instructions, true);
    for (signature_use *u : exec_list_range<signature_use>(v.signatures)) {
        if (u->used) continue;
        u->signature->unlink();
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
