// Output reads: shader outputs are read and written through temporaries, copied to the
// outputs before each return and each vertex emission and at the end of main, so a back end
// whose outputs are write-only can read them back.
#include <string.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/hash_table.h"
#include "util/pool.h"

namespace {

uint32_t hash_variable_name(const void *key) {
    return hash_table_hash_string(static_cast<const ir_variable *>(key)->name);
}

class output_read_remover : public ir_hierarchical_visitor {
public:
    explicit output_read_remover(int stage) : stage_(stage) {
        table_ = hash_table_create(16, hash_variable_name, hash_table_pointers_differ);
    }
    ~output_read_remover() override { hash_table_destroy(table_); }
    output_read_remover(const output_read_remover &) = delete;
    output_read_remover &operator=(const output_read_remover &) = delete;

    // The first walk gives every output its temporary; the second copies all of them before
    // each return and emission and at the end of main. Every copy takes every output, not
    // only those met since the previous emission: a value written once before a loop of
    // EmitVertex calls (unrolled or not) holds for each of the vertices that follow.
    void start_copies() { copying_ = true; }

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        ir_variable *out = d->var;
        if (copying_ || !table_ || stage_ == 1 || out->mode() != ir_var_shader_out) return walk_continue;
        auto *temp = static_cast<ir_variable *>(hash_table_find(table_, out));
        if (!temp) {
            temp = ir_new<ir_variable>(ir_node_context(out), out->type, out->name, ir_var_temporary);
            if (!temp) return walk_continue;
            hash_table_insert(table_, temp, out);
            out->link_after(temp);
        }
        d->var = temp;
        return walk_continue;
    }
    ir_visitor_status leave_return(ir_return *r) override {
        if (copying_) copy_outputs_before(r);
        return walk_continue;
    }
    ir_visitor_status leave_emit_vertex(ir_emit_vertex *e) override {
        if (copying_) copy_outputs_before(e);
        return walk_continue;
    }
    ir_visitor_status leave_function_signature(ir_function_signature *sig) override {
        if (!copying_ || !table_ || strcmp(sig->function_name(), "main") != 0) return walk_continue;
        copy_closure c{&sig->body, nullptr, ir_node_context(sig)};
        hash_table_for_each(table_, copy_one, &c);
        return walk_continue;
    }

private:
    int stage_;
    bool copying_ = false;
    hash_table *table_ = nullptr;

    struct copy_closure {
        exec_node_list *append_to;   // or null
        ir_instruction *before;      // or null
        void *ctx;
    };
    static void copy_one(const void *key, void *data, void *closure) {
        auto *c = static_cast<copy_closure *>(closure);
        auto *out = static_cast<ir_variable *>(const_cast<void *>(key));
        auto *temp = static_cast<ir_variable *>(data);
        ir_assignment *a = ir_new<ir_assignment>(c->ctx, ir_new<ir_dereference_variable>(c->ctx, out),
                                                 ir_new<ir_dereference_variable>(c->ctx, temp));
        if (!a) return;
        if (c->before) c->before->link_before(a);
        else c->append_to->append_node(a);
    }
    void copy_outputs_before(ir_instruction *i) {
        if (!table_) return;
        copy_closure c{nullptr, i, ir_node_context(i)};
        hash_table_for_each(table_, copy_one, &c);
    }
};

}  // namespace

void lower_output_reads(int stage, exec_node_list *instructions) {
    output_read_remover v(stage);
    ir_walk_list(&v, instructions, true);
    v.start_copies();
    ir_walk_list(&v, instructions, true);
}
