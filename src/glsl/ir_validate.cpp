// The IR validator: a tree walk that checks structural invariants and ends the process at the
// first violation, after printing what it found to standard output.
#include "glsl/ir_validate.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "glsl/ir_print_visitor.h"
#include "glsl/ir_visitor.h"
#include "util/open_hash.h"

namespace {

// Walks an IR tree once with two pointer sets, one of nodes already met and one of variables
// already declared, and stops the process at the first broken rule. Node kinds without an override
// here reach the duplicate check through the base class's enter callback. An override replaces
// that path, so those that keep the check call validate_node_once themselves. Enter hooks test a
// node before its children are walked, leave hooks afterwards, and the declaration check depends
// on the walk meeting a variable before its uses.
[[noreturn]] void fail() {
    // abort need not flush stdio buffers, so without this the message explaining the failure could
    // be lost.
    fflush(stdout);
    abort();
}

void print_node(ir_instruction *node) { ir_print_to_stdout(node); }

// Has the signature of ir_walk_callback so it can serve as enter_callback, with the set passed as
// data. A constant node shared by both operands of an expression is caught here on its second
// visit.
void validate_node_once(ir_instruction *node, void *data) {
    auto *seen = static_cast<open_hash_set *>(data);
    if (open_hash_set_search(seen, node) != nullptr) {
        printf("Instruction node present twice in ir tree:\n");
        print_node(node);
        printf("\n");
        fail();
    }
    open_hash_set_add(seen, node);
}

// An unnamed variable counts as not built in. The prefix must match in full, so "gl" alone is
// rejected at its terminator.
bool is_gl_name(const char *name) { return name != nullptr && strncmp(name, "gl_", 3) == 0; }

class ir_validator : public ir_hierarchical_visitor {
public:
    ir_validator() {
        seen_ = open_hash_set_create(fnv1a_hash_pointer);
        declared_ = open_hash_set_create(fnv1a_hash_pointer);
        enter_callback = validate_node_once;
        // The callback gets the set through this copy of the pointer, so seen_ must be created
        // first and not be replaced later.
        enter_data = seen_;
    }
    ~ir_validator() override {
        open_hash_set_destroy(seen_, nullptr);
        open_hash_set_destroy(declared_, nullptr);
    }
    // The destructor destroys both sets, so a copied validator would destroy them a second time.
    ir_validator(const ir_validator &) = delete;
    ir_validator &operator=(const ir_validator &) = delete;

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (d->var == nullptr || d->var->kind != ir_kind_variable) {
            printf("ir_dereference_variable @ %p does not specify a variable %p\n", static_cast<void *>(d),
                   static_cast<void *>(d->var));
            fail();
        }
        // Only visit_variable fills declared_, so a use fails here when the walk meets it before
        // the declaration or when the list holds no declaration at all.
        if (open_hash_set_search(declared_, d->var) == nullptr) {
            printf("ir_dereference_variable @ %p specifies undeclared variable `%s' @ %p\n",
                   static_cast<void *>(d), d->var->name != nullptr ? d->var->name : "", static_cast<void *>(d->var));
            fail();
        }
        validate_node_once(d, seen_);
        return walk_continue;
    }

    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        // Only arrays and matrices may be indexed by this node: m[1] on a mat4 passes, while the
        // same node over a vec4 fails.
        if (!d->array->type->is_array() && !d->array->type->is_matrix()) {
            printf("ir_dereference_array @ %p does not specify an array or a matrix\n", static_cast<void *>(d));
            print_node(d);
            printf("\n");
            fail();
        }
        // Together with the next test this admits a single integer: an ivec2 index fails here, a
        // float index fails below.
        if (!d->index->type->is_scalar()) {
            printf("ir_dereference_array @ %p does not have scalar index: %s\n", static_cast<void *>(d),
                   d->index->type->name);
            fail();
        }
        if (!d->index->type->is_integer()) {
            printf("ir_dereference_array @ %p does not have integer index: %s\n", static_cast<void *>(d),
                   d->index->type->name);
            fail();
        }
        return walk_continue;
    }

    ir_visitor_status leave_discard(ir_discard *d) override {
        // A null condition is legal and skips the check. Types are compared by address, so only
        // the glsl_type_bool descriptor itself is accepted, not a bool vector.
        if (d->condition != nullptr && d->condition->type != &glsl_type_bool) {
            printf("ir_discard condition %s type instead of bool.\n", d->condition->type->name);
            print_node(d);
            printf("\n");
            fail();
        }
        return walk_continue;
    }

    ir_visitor_status leave_if(ir_if *i) override {
        // Unlike a discard, an if must have a condition: it is read without a null test. Running
        // on leave means a fault inside the condition is reported before this one.
        if (i->condition->type != &glsl_type_bool) {
            printf("ir_if condition %s type instead of bool.\n", i->condition->type->name);
            print_node(i);
            printf("\n");
            fail();
        }
        return walk_continue;
    }

    ir_visitor_status enter_function(ir_function *f) override {
        if (current_function_ != nullptr) {
            printf("Function definition nested inside another function definition:\n");
            printf("%s %p inside %s %p\n", f->name, static_cast<void *>(f), current_function_->name,
                   static_cast<void *>(current_function_));
            fail();
        }
        current_function_ = f;
        validate_node_once(f, seen_);
        // Each entry's kind is tested here, on entering the function, before the walk goes on to
        // the signatures as its children.
        for (ir_instruction *sig : exec_list_range<ir_instruction>(f->signatures)) {
            if (sig->kind != ir_kind_function_signature) {
                printf("Non-signature in signature list of function `%s'\n", f->name);
                fail();
            }
        }
        return walk_continue;
    }

    ir_visitor_status leave_function(ir_function *) override {
        // Without this reset the next function in the list would be reported as nested inside this
        // one.
        current_function_ = nullptr;
        return walk_continue;
    }

    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        // The signature's back pointer must name the function being walked. A signature that names
        // a function but is met outside any function fails too, since current_function_ is null
        // there.
        if (sig->function != current_function_) {
            printf("Function signature nested inside wrong function definition:\n");
            printf("%p inside %s %p instead of %s %p\n", static_cast<void *>(sig),
                   current_function_ != nullptr ? current_function_->name : "",
                   static_cast<void *>(current_function_), sig->function != nullptr ? sig->function->name : "",
                   static_cast<void *>(sig->function));
            fail();
        }
        // enter_call reads the callee's return_type through the pointer, so a function that
        // returns nothing still needs the void type rather than null.
        if (sig->return_type == nullptr) {
            printf("Function signature %p for function %s has NULL return type.\n", static_cast<void *>(sig),
                   sig->function_name() != nullptr ? sig->function_name() : "");
            fail();
        }
        validate_node_once(sig, seen_);
        return walk_continue;
    }

    ir_visitor_status enter_swizzle(ir_swizzle *s) override {
        // Channel numbers count from zero, so each must be below the operand's component count:
        // .xz on a vec2 selects channel 2 of 2 available and fails.
        const unsigned available = s->val->type->components();
        for (unsigned i = 0; i < s->type->components() && i < 4; ++i) {
            if (s->component(i) >= available) {
                printf("ir_swizzle @ %p specifies a channel not present in the value.\n", static_cast<void *>(s));
                print_node(s);
                fail();
            }
        }
        return walk_continue;
    }

    ir_visitor_status visit_variable(ir_variable *v) override {
        // Registered before the checks; this entry is what lets later dereferences of the variable
        // pass.
        open_hash_set_add(declared_, v);
        // An array of length 0 has no bound to test against. For length 4, a max_access of 3
        // passes and 4 fails; the cast keeps the comparison signed, so a negative value does not
        // turn into a huge one.
        if (v->type->is_array() && v->type->length > 0 && v->max_access >= static_cast<int>(v->type->length)) {
            printf("ir_variable has maximum access out of bounds (%d vs %d)\n", v->max_access,
                   static_cast<int>(v->type->length) - 1);
            print_node(v);
            fail();
        }
        // member_max_access has one element per block member, so i indexes it and the member list
        // in step. It is null for a block without members.
        if (v->is_interface_instance() && v->member_max_access != nullptr) {
            const glsl_type_desc *block = v->iface_type;
            for (unsigned i = 0; i < block->length; ++i) {
                const glsl_type_desc *member = block->members[i].type;
                if (member->is_array() && member->length > 0 &&
                    v->member_max_access[i] >= static_cast<int>(member->length)) {
                    printf("ir_variable has maximum access out of bounds for field %s (%d vs %d)\n",
                           block->members[i].name, v->member_max_access[i], static_cast<int>(member->length));
                    print_node(v);
                    fail();
                }
            }
        }
        // The rule runs one way: an initializer flag without a constant value is accepted.
        if (v->constant_init != nullptr && !v->has_bit(ir_var_bits::has_initializer)) {
            printf("ir_variable didn't have an initializer, but has a constant initializer value.\n");
            print_node(v);
            fail();
        }
        // A gl_ uniform needs at least one state slot, and an interface instance is refused
        // whatever its slot count.
        if (v->mode() == ir_var_uniform && is_gl_name(v->name) &&
            (v->is_interface_instance() || v->state_slot_count == 0)) {
            printf("built-in uniform has no state\n");
            print_node(v);
            fail();
        }
        return walk_continue;
    }

    ir_visitor_status enter_assignment(ir_assignment *a) override {
        const glsl_type_desc *lhs = a->lhs->type;
        // Other target types, such as arrays and structures, have no write mask rule and go
        // straight to the duplicate check.
        if (lhs->is_scalar() || lhs->is_vector()) {
            if (a->write_mask == 0) {
                printf("Assignment LHS is %s, but write mask is 0:\n", lhs->is_scalar() ? "scalar" : "vector");
                print_node(a);
                fail();
            }
            unsigned lhs_components = 0;
            // The right side is packed, with one component per enabled channel: mask 0b0101 counts
            // 2, so it needs a two-component value even when the target is a vec4.
            for (unsigned i = 0; i < 4; ++i) lhs_components += (a->write_mask >> i) & 1u;
            if (lhs_components != a->rhs->type->components()) {
                printf("Assignment count of LHS write mask channels enabled not\n"
                       "matching RHS vector size (%d LHS, %d RHS).\n",
                       static_cast<int>(lhs_components), static_cast<int>(a->rhs->type->components()));
                print_node(a);
                fail();
            }
        }
        validate_node_once(a, seen_);
        return walk_continue;
    }

    ir_visitor_status enter_call(ir_call *call) override {
        ir_function_signature *callee = call->callee;
        if (callee == nullptr || callee->kind != ir_kind_function_signature) {
            printf("IR called by ir_call is not ir_function_signature!\n");
            fail();
        }
        // With the next test this ties storage to the return type: a float callee needs float
        // storage, and a void callee normally has none.
        if (call->return_storage != nullptr && call->return_storage->type != callee->return_type) {
            printf("callee type %s does not match return storage type %s\n", callee->return_type->name,
                   call->return_storage->type->name);
            fail();
        }
        if (call->return_storage == nullptr && !callee->return_type->is_void()) {
            printf("ir_call has non-void callee but no return storage\n");
            fail();
        }
        exec_node *formal = callee->parameters.head();
        exec_node *actual = call->parameters.head();
        // Both lists advance in step. Their ends are sentinels, not null, and are tested before
        // from_link because a sentinel is not part of an instruction. With two formals and one
        // actual, the second round finds only the actual list at its end.
        for (;;) {
            if (formal->is_tail_sentinel() != actual->is_tail_sentinel()) {
                printf("ir_call has the wrong number of parameters:\n");
                call_failure(call);
            }
            if (formal->is_tail_sentinel()) break;
            auto *f = static_cast<ir_variable *>(ir_instruction::from_link(formal));
            auto *a = static_cast<ir_rvalue *>(ir_instruction::from_link(actual));
            // Types must be the same descriptor; no conversion is implied, so an int argument for
            // a float parameter fails.
            if (a->type != f->type) {
                printf("ir_call parameter type mismatch:\n");
                call_failure(call);
            }
            // The callee writes these parameters back, so the argument has to be something that
            // can be assigned.
            if ((f->mode() == ir_var_function_out || f->mode() == ir_var_function_inout) && !a->is_lvalue()) {
                printf("ir_call out/inout parameters must be lvalues:\n");
                call_failure(call);
            }
            formal = formal->next;
            actual = actual->next;
        }
        return walk_continue;
    }

private:
    // Must not return: the loop in enter_call would otherwise go on to read past a list's end
    // after a count mismatch.
    [[noreturn]] void call_failure(ir_call *call) {
        print_node(call);
        printf("callee:\n");
        print_node(call->callee);
        fail();
    }

    open_hash_set *seen_;
    // Non-null only between enter_function and leave_function, which is how nesting is detected.
    ir_function *current_function_ = nullptr;
    open_hash_set *declared_;
};

}  // namespace

// Both sets start empty on each call, so the list must hold the declarations of all the variables
// it uses; a fragment that relies on outside declarations fails.
void ir_validate_tree(exec_node_list *instructions) {
    ir_validator v;
    ir_walk_list(&v, instructions, true);
}

void ir_report_untyped_node(ir_instruction *node) {
    // The comparison takes in every kind numbered from ir_kind_unset upwards, and ordinary nodes
    // print nothing.
    if (node->kind >= ir_kind_unset) {
        printf("Instruction node with unset type\n");
        print_node(node);
        printf("\n");
    }
}
