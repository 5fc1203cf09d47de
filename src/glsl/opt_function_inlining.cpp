// Function inlining: calls of functions whose only return ends their body (or which have
// none) become copies of the body, with parameters as local copies of the arguments.
#include <string.h>

#include <vector>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/hash_table.h"

namespace {

void count_node(ir_instruction *, void *data) { ++*static_cast<unsigned *>(data); }

unsigned count_nodes(exec_node_list *list) {
    unsigned n = 0;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*list)) ir_walk_with_callbacks(ir, count_node, &n, nullptr);
    return n;
}

void count_return(ir_instruction *ir, void *data) {
    if (ir->kind == ir_kind_return) ++*static_cast<unsigned *>(data);
}

bool can_inline(ir_call *call) {
    ir_function_signature *sig = call->callee;
    if (!sig->defined) return false;
    unsigned returns = 0;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(sig->body)) ir_walk_with_callbacks(ir, count_return, &returns, nullptr);
    exec_node *last = sig->body.last_node();
    if (last == nullptr || ir_instruction::from_link(last)->kind != ir_kind_return) return returns == 0;
    return returns == 1;
}

// Uses of an opaque parameter refer to the caller's argument.
class ir_variable_replacement_visitor : public ir_hierarchical_visitor {
public:
    ir_variable_replacement_visitor(ir_variable *orig, ir_dereference *repl) : orig_(orig), repl_(repl) {}

    template <typename T>
    void replace(T **place) {
        ir_dereference_variable *d = *place != nullptr ? (*place)->as_dereference_variable() : nullptr;
        if (d == nullptr || d->var != orig_ || repl_ == nullptr) return;
        *place = static_cast<T *>(static_cast<ir_rvalue *>(repl_->clone(ir_node_context(d), nullptr)));
    }
    ir_visitor_status leave_texture(ir_texture *t) override {
        replace(&t->sampler);
        return walk_continue;
    }
    ir_visitor_status leave_dereference_array(ir_dereference_array *d) override {
        replace(&d->array);
        return walk_continue;
    }
    ir_visitor_status leave_dereference_record(ir_dereference_record *d) override {
        replace(&d->record);
        return walk_continue;
    }
    ir_visitor_status leave_call(ir_call *call) override {
        for (ir_rvalue *param : exec_list_range<ir_rvalue>(call->parameters)) {
            ir_rvalue *holder = param;
            replace(&holder);
            if (holder != param) param->replace_with(holder);
        }
        return walk_continue;
    }

private:
    ir_variable *orig_;
    ir_dereference *repl_;
};

struct return_rewrite {
    ir_dereference_variable *storage;
};

void rewrite_return(ir_instruction *ir, void *data) {
    ir_return *r = ir->as_return();
    if (r == nullptr) return;
    const return_rewrite *rw = static_cast<const return_rewrite *>(data);
    if (r->value == nullptr || rw->storage == nullptr) {
        r->unlink();
        return;
    }
    void *ctx = ir_node_context(r);
    ir_assignment *a = ir_new<ir_assignment>(ctx, static_cast<ir_rvalue *>(rw->storage->clone(ctx, nullptr)), r->value,
                                             static_cast<ir_rvalue *>(nullptr));
    if (a != nullptr) r->replace_with(a);
}

bool needs_replacement(const glsl_type_desc *t) {
    return glsl_type_has_opaque(t);
}

void expand_call(ir_call *call) {
    void *ctx = ir_node_context(call);
    ir_function_signature *sig = call->callee;
    hash_table *remap = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    if (remap == nullptr) return;
    const unsigned count = sig->parameters.node_count();
    ir_variable *copies[64] = {};
    ir_variable **slots = count <= 64 ? copies : new ir_variable *[count]();
    unsigned i = 0;
    exec_node *formal = sig->parameters.head();
    exec_node *actual = call->parameters.head();
    for (; !formal->is_tail_sentinel() && !actual->is_tail_sentinel(); ++i) {
        ir_variable *param = static_cast<ir_variable *>(ir_instruction::from_link(formal));
        ir_rvalue *arg = static_cast<ir_rvalue *>(ir_instruction::from_link(actual));
        formal = formal->next;
        actual = actual->next;
        if (glsl_type_has_opaque(param->type)) continue;
        ir_variable *copy = static_cast<ir_variable *>(param->clone(ctx, remap));
        copy->set_mode(ir_var_auto);
        copy->set_read_only(false);
        slots[i] = copy;
        call->link_before(copy);
        const ir_variable_mode mode = param->mode();
        if (mode == ir_var_function_inout) {
            // The argument stays for the copy-back; the copy starts from its value.
            call->link_before(ir_new<ir_assignment>(ctx, static_cast<ir_rvalue *>(ir_new<ir_dereference_variable>(ctx, copy)),
                                                    arg->clone_rvalue(ctx, nullptr), static_cast<ir_rvalue *>(nullptr)));
        } else if (mode == ir_var_function_in || mode == ir_var_const_in) {
            // The argument moves into the initialisation; a stand-in keeps the argument list
            // in step with the parameters (the call goes afterwards).
            ir_dereference_variable *stand_in = ir_new<ir_dereference_variable>(ctx, copy);
            arg->replace_with(stand_in);
            call->link_before(ir_new<ir_assignment>(ctx, static_cast<ir_rvalue *>(ir_new<ir_dereference_variable>(ctx, copy)), arg,
                                                    static_cast<ir_rvalue *>(nullptr)));
        }
    }
    exec_node_list body;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(sig->body)) {
        ir_instruction *copy = ir->clone(ctx, remap);
        if (copy != nullptr) body.append_node(copy);
    }
    return_rewrite rw{call->return_storage};
    for (ir_instruction *ir : exec_list_range<ir_instruction>(body)) ir_walk_with_callbacks(ir, rewrite_return, &rw, nullptr);
    formal = sig->parameters.head();
    actual = call->parameters.head();
    for (; !formal->is_tail_sentinel() && !actual->is_tail_sentinel(); formal = formal->next, actual = actual->next) {
        ir_variable *param = static_cast<ir_variable *>(ir_instruction::from_link(formal));
        if (!needs_replacement(param->type)) continue;
        ir_rvalue *arg = static_cast<ir_rvalue *>(ir_instruction::from_link(actual));
        ir_variable_replacement_visitor replace(param, arg->as_dereference());
        replace.run(&body);
    }
    while (!body.is_empty()) {
        exec_node *n = body.head();
        n->unlink();
        call->link_before(n);
    }
    i = 0;
    formal = sig->parameters.head();
    actual = call->parameters.head();
    for (; !formal->is_tail_sentinel() && !actual->is_tail_sentinel(); formal = formal->next, actual = actual->next, ++i) {
        ir_variable *param = static_cast<ir_variable *>(ir_instruction::from_link(formal));
        if (slots[i] == nullptr) continue;
        if (!ir_param_is_written(param)) continue;
        ir_rvalue *arg = static_cast<ir_rvalue *>(ir_instruction::from_link(actual));
        ir_rvalue *target = arg->clone_rvalue(ctx, nullptr);
        ir_assignment *back = ir_new<ir_assignment>(ctx, target, static_cast<ir_rvalue *>(ir_new<ir_dereference_variable>(ctx, slots[i])),
                                                    static_cast<ir_rvalue *>(nullptr));
        if (back != nullptr) call->link_before(back);
    }
    if (slots != copies) delete[] slots;
    hash_table_destroy(remap);
}

// Calls are statements: they never occur inside expressions, swizzles, textures or returns,
// so no walk descends there.
class ir_call_walker : public ir_hierarchical_visitor {
public:
    ir_visitor_status enter_return(ir_return *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_swizzle(ir_swizzle *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_texture(ir_texture *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_expression(ir_expression *) override { return walk_continue_with_parent; }
};

class ir_function_inlining_visitor : public ir_call_walker {
public:
    explicit ir_function_inlining_visitor(exec_node_list *program) : program_(program) {}
    bool progress = false;
    bool budget_exceeded = false;

    ir_visitor_status enter_call(ir_call *call) override {
        inline_call(call);
        return walk_continue;
    }

    // Expands the call in front of itself and unlinks it when it can be inlined within the
    // budget; the first inserted node, or null when the call stays.
    exec_node *inline_call(ir_call *call) {
        if (!can_inline(call)) return nullptr;
        // Untrusted shaders: the program never grows past the budget; the calls left make the
        // link fail instead.
        const unsigned added = count_nodes(&call->callee->body) + 2 * call->callee->parameters.node_count();
        // The program's size is counted at the first call that may go in, before anything
        // changed it: a program without one (most of them) is not walked for it at all.
        if (!counted_) {
            nodes_ = count_nodes(program_);
            counted_ = true;
        }
        if (nodes_ + added > ir_max_inlined_nodes) {
            budget_exceeded = true;
            return nullptr;
        }
        nodes_ += added;
        exec_node *before = call->prev;
        expand_call(call);
        call->unlink();
        progress = true;
        return before->next;
    }

private:
    exec_node_list *program_;
    unsigned nodes_ = 0;
    bool counted_ = false;
};

// Gathers the calls of a range of statements, nested ones included.
class ir_call_gatherer : public ir_call_walker {
public:
    explicit ir_call_gatherer(std::vector<ir_call *> *calls) : calls_(calls) {}
    ir_visitor_status enter_call(ir_call *call) override {
        calls_->push_back(call);
        return walk_continue;
    }

private:
    std::vector<ir_call *> *calls_;
};

// Inlines every call of main, and the calls the inlined bodies bring, in one go: main then
// holds the whole program, and the functions it called are left for dead-function removal.
// One level per repetition would cost a walk of the program per level of calls, and flattening
// every function in list order would copy each ever longer body into its caller: both grow
// with the square of a chain of calls.
void inline_into_main(ir_function_inlining_visitor *v, ir_function_signature *main) {
    std::vector<ir_call *> pending;
    ir_call_gatherer gather(&pending);
    gather.run(&main->body);
    while (!pending.empty()) {
        ir_call *call = pending.back();
        pending.pop_back();
        exec_node *after = call->next;
        exec_node *first = v->inline_call(call);
        if (first == nullptr) continue;
        for (exec_node *n = first; n != after; n = n->next) ir_instruction::from_link(n)->accept_hierarchical(&gather);
    }
}

ir_function_signature *main_signature(exec_node_list *instructions) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
        ir_function *f = ir->as_function();
        if (f == nullptr || strcmp(f->name, "main") != 0) continue;
        for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures))
            if (sig->defined) return sig;
    }
    return nullptr;
}

}  // namespace

bool do_function_inlining(exec_node_list *instructions, bool *budget_exceeded) {
    ir_function_inlining_visitor v(instructions);
    if (ir_function_signature *main = main_signature(instructions)) inline_into_main(&v, main);
    // What main no longer reaches is dead: only the rest is worth a walk.
    auto walk = [](ir_function_signature *sig, void *visitor) {
        sig->accept_hierarchical(static_cast<ir_function_inlining_visitor *>(visitor));
    };
    if (!ir_for_each_reachable_signature(instructions, walk, &v)) v.run(instructions);
    if (budget_exceeded != nullptr) *budget_exceeded = v.budget_exceeded;
    return v.progress;
}
