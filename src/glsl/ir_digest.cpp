// The digest of an instruction list, which tells a later optimisation loop whether the list is
// still the one an earlier loop left settled. Every variable a valid list reads is declared in
// it (the validator holds lists to that), so the declarations bring in every variable.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

#include "util/flat_pointer_map.h"

#include <stddef.h>
#include <string.h>

namespace {

// The object's own size: the digest reads every byte of it.
size_t node_size(const ir_instruction *ir) {
    switch (ir->kind) {
    case ir_kind_dereference_array: return sizeof(ir_dereference_array);
    case ir_kind_dereference_record: return sizeof(ir_dereference_record);
    case ir_kind_dereference_variable: return sizeof(ir_dereference_variable);
    case ir_kind_constant: return sizeof(ir_constant);
    case ir_kind_expression: return sizeof(ir_expression);
    case ir_kind_swizzle: return sizeof(ir_swizzle);
    case ir_kind_texture: return sizeof(ir_texture);
    case ir_kind_variable: return sizeof(ir_variable);
    case ir_kind_assignment: return sizeof(ir_assignment);
    case ir_kind_call: return sizeof(ir_call);
    case ir_kind_function: return sizeof(ir_function);
    case ir_kind_function_signature: return sizeof(ir_function_signature);
    case ir_kind_if: return sizeof(ir_if);
    case ir_kind_loop: return sizeof(ir_loop);
    case ir_kind_loop_jump: return sizeof(ir_loop_jump);
    case ir_kind_return: return sizeof(ir_return);
    case ir_kind_discard: return sizeof(ir_discard);
    case ir_kind_emit_vertex: return sizeof(ir_emit_vertex);
    case ir_kind_end_primitive: return sizeof(ir_end_primitive);
    case ir_kind_barrier: return sizeof(ir_barrier);
    case ir_kind_unset: return sizeof(ir_rvalue);
    }
    return sizeof(ir_instruction);
}

struct digest {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    bool links = true;  // whether a node's links in its list count

    void word(uint64_t w) {
        h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
    }
    // Bytes read eight at a time: padding may hold any value, which only makes a digest differ.
    // The words of one run are weighed by their place (each by its own odd factor, so a change
    // of any one word changes the sum) and summed, products independent of each other, then
    // mixed in once: a digest of a big list costs its memory reads, not a chain of multiplies.
    void bytes(const void *p, size_t n) {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        uint64_t even = n, odd = 0;
        uint64_t weight = 0x9E3779B97F4A7C15ull;
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            uint64_t w[2];
            memcpy(w, b + i, sizeof w);
            even += (w[0] ^ (weight >> 29)) * weight;
            odd += (w[1] ^ (weight >> 31)) * (weight + 2);
            weight += 0xD6E8FEB86659FD92ull;  // even: the weights stay odd
        }
        uint64_t w = 0;
        if (i + 8 <= n) {
            memcpy(&w, b + i, sizeof w);
            even += (w ^ (weight >> 29)) * weight;
            i += 8;
        }
        w = 0;
        for (unsigned k = 0; i + k < n; ++k) w |= uint64_t(b[i + k]) << (8 * k);
        odd += (w ^ (weight >> 31)) * (weight + 2);
        word(even);
        word(odd);
    }
    // A constant with the values of its elements or members, as deep as its type.
    void constant(const ir_constant *c) {
        bytes(c, sizeof(ir_constant));
        if (c->elements != nullptr && c->type != nullptr)
            for (unsigned i = 0; i < c->type->length; ++i)
                if (c->elements[i] != nullptr) constant(c->elements[i]);
        for (const exec_node *n = c->members.head(); n != nullptr && !n->is_tail_sentinel(); n = n->next)
            constant(static_cast<const ir_constant *>(ir_instruction::from_link(const_cast<exec_node *>(n))));
    }
    void pointer(const void *p) { word(reinterpret_cast<uintptr_t>(p)); }
    // A node's bytes but for its links in the list it stands in (the walk gives its place).
    void contents(const ir_instruction *ir, size_t size) {
        const char *base = reinterpret_cast<const char *>(ir);
        const size_t at = size_t(reinterpret_cast<const char *>(static_cast<const exec_node *>(ir)) - base);
        bytes(base, at);
        bytes(base + at + sizeof(exec_node), size - at - sizeof(exec_node));
    }
    // A variable field by field with its constant value and initializer, all but its location
    // and its unmatched mark: the linker places the interface variables after its rounds, and
    // no pass of the rounds reads either.
    void variable(const ir_variable *v, bool links) {
        static_assert(sizeof(ir_variable) == 112, "a field added to ir_variable belongs in its digest");
        word(v->kind);
        if (links) {
            pointer(v->next);
            pointer(v->prev);
        }
        pointer(v->type);
        pointer(v->name);
        word(v->qualifiers & ~ir_var_bits::unmatched);
        word(v->qualifiers2);
        word(uint64_t(v->warn_extension) | uint64_t(v->precision) << 8 | uint64_t(v->state_slot_count) << 16 |
             uint64_t(uint16_t(v->binding)) << 32);
        word(uint64_t(uint32_t(v->stream)) | uint64_t(uint32_t(v->counter_offset)) << 32);
        word(uint32_t(v->max_access));
        pointer(v->is_interface_instance() ? static_cast<const void *>(v->member_max_access)
                                           : static_cast<const void *>(v->state_slots));
        pointer(v->iface_type);
        if (v->constant_val != nullptr) constant(v->constant_val);
        if (v->constant_init != nullptr) constant(v->constant_init);
    }
};

// A node as it is in memory, or (for the code digest) without its links in its list.
void add_node(ir_instruction *ir, void *data) {
    digest *d = static_cast<digest *>(data);
    switch (ir->kind) {
    case ir_kind_constant: d->constant(static_cast<const ir_constant *>(ir)); break;
    case ir_kind_variable: d->variable(static_cast<const ir_variable *>(ir), d->links); break;
    default:
        if (d->links) d->bytes(ir, node_size(ir));
        else d->contents(ir, node_size(ir));
    }
}

// The code digest's walk: each node into the digest, and each variable it reads marked.
struct code_walk {
    digest d;
    flat_pointer_map<bool> referenced;
};

void add_code_node(ir_instruction *ir, void *data) {
    code_walk *w = static_cast<code_walk *>(data);
    if (ir->kind == ir_kind_dereference_variable) w->referenced.put(static_cast<ir_dereference_variable *>(ir)->var, true);
    add_node(ir, &w->d);
}

}  // namespace

uint64_t ir_list_digest(exec_node_list *instructions) {
    digest d;
    ir_hierarchical_visitor v;
    v.enter_callback = add_node;
    v.enter_data = &d;
    ir_walk_list(&v, instructions, true);
    return d.h;
}

// The list's code in order, then its own declarations that the code reads, in their order (where
// a declaration stands among the functions no pass reads).
uint64_t ir_list_code_digest(exec_node_list *instructions) {
    code_walk w;
    w.d.links = false;
    ir_hierarchical_visitor v;
    v.enter_callback = add_code_node;
    v.enter_data = &w;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions))
        if (ir->kind != ir_kind_variable) ir->accept_hierarchical(&v);
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions))
        if (ir->kind == ir_kind_variable && w.referenced.find(ir) != nullptr) add_node(ir, &w.d);
    return w.d.h;
}
