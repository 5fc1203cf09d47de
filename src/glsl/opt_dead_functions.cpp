// Dead functions: signatures nothing calls go (main always stays), then functions left
// without signatures.
#include <string.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

struct signature_use : exec_node {
    ir_function_signature *signature;
    bool used;
};

class ir_dead_functions_visitor : public ir_hierarchical_visitor {
public:
    ir_dead_functions_visitor() : pool_(pool_new_context()) {}
    ~ir_dead_functions_visitor() override { pool_free(pool_); }
    ir_dead_functions_visitor(const ir_dead_functions_visitor &) = delete;
    ir_dead_functions_visitor &operator=(const ir_dead_functions_visitor &) = delete;

    exec_node_list signatures;

    signature_use *get(ir_function_signature *sig) {
        for (signature_use *u : exec_list_range<signature_use>(signatures))
            if (u->signature == sig) return u;
        signature_use *u = static_cast<signature_use *>(pool_zalloc(pool_, sizeof(signature_use)));
        if (u == nullptr) return nullptr;
        ::new (u) signature_use();
        u->signature = sig;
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
