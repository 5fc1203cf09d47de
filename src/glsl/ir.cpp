// Node allocation, kind tests, the value, dereference, swizzle, assignment, function and call
// constructors, and the small operations the compiler calls on nodes.
#include "glsl/ir.h"

#include <string.h>

#include "glsl/ir_visitor.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {
// Builds IR nodes in memory pools and supplies the tests and rewrites that work on them.
// ir_node_alloc hands out a zeroed block owned by a pool, and the constructors then derive a
// node's type from its operands, using the error type where an operand is missing or cannot be
// indexed. Helper nodes and strings are allocated with the node itself or its pool parent as
// owner, so nodes must themselves be pool blocks. To outlive their pool, the nodes of a list are
// handed to another one with ir_list_move_to_context.
void empty_destructor(void *) {}
}  // namespace

// Returns null when the pool has no memory, so a caller must test the block before constructing an
// object in it.
void *ir_node_alloc(void *mem_ctx, size_t size) {
    void *block = pool_zalloc(mem_ctx, size);
    if (block != nullptr) pool_set_destructor(block, empty_destructor);
    return block;
}

// Lets code that has only a node allocate a new one beside it, with the same owner and lifetime.
void *ir_node_context(const void *node) { return pool_parent_of(node); }

// The list needs its constructor run on the block, since zeroed memory alone is not an empty list
// with sentinels.
exec_node_list *exec_node_list_alloc(void *mem_ctx) {
    void *storage = ir_node_alloc(mem_ctx, sizeof(exec_node_list));
    return storage != nullptr ? ::new (storage) exec_node_list() : nullptr;
}

// The destructor is taken off first, so the pool does not call it while freeing the block. The
// node must not be used afterwards, and it must already be out of any list.
void ir_instruction::destroy() {
    pool_set_destructor(this, nullptr);
    pool_free(this);
}

// The base answer is "not equal", so a node kind without its own comparison is never taken for a
// duplicate of another.
bool ir_instruction::equals(const ir_instruction *, ir_node_kind) const { return false; }

ir_rvalue *ir_instruction::as_rvalue() { return is_rvalue() ? static_cast<ir_rvalue *>(this) : nullptr; }
ir_dereference *ir_instruction::as_dereference() {
    return is_dereference() ? static_cast<ir_dereference *>(this) : nullptr;
}
#define IR_AS(name, cls, k) \
    cls *ir_instruction::as_##name() { return kind == (k) ? static_cast<cls *>(this) : nullptr; }
// Each cast compares the exact kind and returns null on a mismatch, so callers can test and
// convert in one step.
IR_AS(dereference_array, ir_dereference_array, ir_kind_dereference_array)
IR_AS(dereference_record, ir_dereference_record, ir_kind_dereference_record)
IR_AS(dereference_variable, ir_dereference_variable, ir_kind_dereference_variable)
IR_AS(constant, ir_constant, ir_kind_constant)
IR_AS(expression, ir_expression, ir_kind_expression)
IR_AS(swizzle, ir_swizzle, ir_kind_swizzle)
IR_AS(texture, ir_texture, ir_kind_texture)
IR_AS(variable, ir_variable, ir_kind_variable)
IR_AS(assignment, ir_assignment, ir_kind_assignment)
IR_AS(call, ir_call, ir_kind_call)
IR_AS(function, ir_function, ir_kind_function)
IR_AS(function_signature, ir_function_signature, ir_kind_function_signature)
IR_AS(if, ir_if, ir_kind_if)
IR_AS(loop, ir_loop, ir_kind_loop)
IR_AS(return, ir_return, ir_kind_return)
IR_AS(discard, ir_discard, ir_kind_discard)
IR_AS(loop_jump, ir_loop_jump, ir_kind_loop_jump)
IR_AS(emit_vertex, ir_emit_vertex, ir_kind_emit_vertex)
IR_AS(end_primitive, ir_end_primitive, ir_kind_end_primitive)
IR_AS(barrier, ir_barrier, ir_kind_barrier)
#undef IR_AS

// ---- Values and dereferences ----

ir_rvalue *ir_rvalue::make_error_value(void *mem_ctx) { return ir_new<ir_rvalue>(mem_ctx); }

// Null means "not a constant"; this is the answer for values without an evaluation of their own.
ir_constant *ir_rvalue::evaluate_constant(hash_table *) { return nullptr; }

// A dereference can be written only if it leads to a variable that is not read-only. Types that
// contain samplers, images or atomic counters are refused too, even when such a member sits inside
// a structure or array.
bool ir_dereference::is_lvalue() const {
    ir_variable *var = referenced_variable();
    if (var == nullptr || var->read_only()) return false;
    return !glsl_type_has_sampler(type) && !glsl_type_has_image(type) &&
           !glsl_type_holds_atomic_counters(type);
}

ir_dereference_variable::ir_dereference_variable(ir_variable *variable)
    : ir_dereference(ir_kind_dereference_variable), var(variable) {
    type = variable != nullptr ? variable->type : &glsl_type_error;
}

ir_dereference_array::ir_dereference_array(ir_rvalue *array_value, ir_rvalue *index_value)
    : ir_dereference(ir_kind_dereference_array), index(index_value) {
    set_array(array_value);
}

// The inner dereference is allocated beside the variable, in the variable's own pool context, and
// so lives as long as that context.
ir_dereference_array::ir_dereference_array(ir_variable *variable, ir_rvalue *index_value)
    : ir_dereference(ir_kind_dereference_array), index(index_value) {
    set_array(ir_new<ir_dereference_variable>(ir_node_context(variable), variable));
}

// The node's type follows from the new base, so the base should be changed through here and not by
// writing the field. An array gives its element, a matrix its column and a vector its scalar:
// indexing a float[2][3] value once removes one array level. Other bases leave the error type.
void ir_dereference_array::set_array(ir_rvalue *value) {
    array = value;
    type = &glsl_type_error;
    if (value == nullptr) return;
    const glsl_type_desc *t = value->type;
    if (t->is_array()) {
        type = t->element;
    } else if (t->is_matrix()) {
        type = glsl_type_column_type(t);
    } else if (t->is_vector()) {
        type = glsl_type_scalar_type(t);
    }
}

// Follows only the indexed value; variables used in the index do not count.
ir_variable *ir_dereference_array::referenced_variable() const {
    return array != nullptr ? array->referenced_variable() : nullptr;
}

ir_dereference_record::ir_dereference_record(ir_rvalue *record_value, const char *name)
    : ir_dereference(ir_kind_dereference_record), record(record_value) {
    // The name is copied into a pool child of this node, so the caller's string may go away and
    // the copy moves and dies with the node.
    field_name = pool_strdup(this, name);
    type = record_value != nullptr ? glsl_type_field_type(record_value->type, name) : &glsl_type_error;
}

ir_dereference_record::ir_dereference_record(ir_variable *variable, const char *name)
    : ir_dereference(ir_kind_dereference_record) {
    record = ir_new<ir_dereference_variable>(ir_node_context(variable), variable);
    field_name = pool_strdup(this, name);
    type = glsl_type_field_type(variable->type, name);
}

ir_variable *ir_dereference_record::referenced_variable() const {
    return record != nullptr ? record->referenced_variable() : nullptr;
}

// ---- Swizzles ----

namespace {
// A void value stays void. Otherwise the result has the value's base kind and count components,
// and a count outside 1 to 4 gives the error type.
const glsl_type_desc *swizzle_type(const ir_rvalue *value, unsigned count) {
    if (value->type->is_void()) return &glsl_type_void;
    return glsl_type_vec_of_kind(value->type->base_kind, count);
}
}  // namespace

ir_swizzle::ir_swizzle(ir_rvalue *value, unsigned x, unsigned y, unsigned z, unsigned w, unsigned n)
    : ir_rvalue(ir_kind_swizzle), val(value) {
    const unsigned components[4] = {x, y, z, w};
    init_mask(components, n);
}

ir_swizzle::ir_swizzle(ir_rvalue *value, const unsigned components[4], unsigned n)
    : ir_rvalue(ir_kind_swizzle), val(value) {
    init_mask(components, n);
}

// Takes a ready mask word as it stands, with selectors and count already packed, and only derives
// the type from its count.
ir_swizzle::ir_swizzle(ir_rvalue *value, uint32_t mask_word)
    : ir_rvalue(ir_kind_swizzle), val(value), mask(mask_word) {
    type = swizzle_type(value, ir_swizzle_mask::count(mask_word));
}

// Each selector takes two bits, lowest first, followed by the count at count_shift. For .zyx the
// selectors 2, 1, 0 pack to 2 | 1 << 2 | 0 << 4 = 6 with a count of 3. The pairwise comparison
// marks a repeat such as .xx, which is_lvalue relies on.
void ir_swizzle::init_mask(const unsigned components[4], unsigned n) {
    mask = (n & 7u) << ir_swizzle_mask::count_shift;
    if (n >= 1 && n <= 4) {
        for (unsigned i = 0; i < n; ++i) mask |= (components[i] & 3u) << (2 * i);
        for (unsigned i = 0; i < n; ++i) {
            for (unsigned j = i + 1; j < n; ++j) {
                if ((components[i] & 3u) == (components[j] & 3u)) mask |= ir_swizzle_mask::duplicate_bit;
            }
        }
    }
    type = swizzle_type(val, n);
}

ir_swizzle *ir_swizzle::from_string(ir_rvalue *value, const char *text, unsigned width) {
    static const char *const sets[3] = {"xyzw", "rgba", "stpq"};
    // An empty string is refused here as well, before strchr could match its terminating zero in
    // one of the sets.
    if (text == nullptr || text[0] < 'a' || text[0] > 'z') return nullptr;
    const char *set = nullptr;
    // The first letter decides the set, and the loop below looks up the rest in that set only, so
    // "xg" is rejected.
    for (const char *s : sets) {
        if (strchr(s, text[0]) != nullptr) set = s;
    }
    if (set == nullptr) return nullptr;
    unsigned components[4] = {0, 0, 0, 0};
    unsigned n = 0;
    for (; text[n] != '\0'; ++n) {
        // Reached only when a fifth letter exists, before it could be written past the array.
        if (n == 4) return nullptr;
        const char c = text[n];
        if (c < 'a' || c > 'z') return nullptr;
        const char *at = strchr(set, c);
        if (at == nullptr) return nullptr;
        const unsigned component = static_cast<unsigned>(at - set);
        // Rejects components the value lacks: .z is 2, which does not fit a two-component vector.
        if (component >= width) return nullptr;
        components[n] = component;
    }
    if (n == 0) return nullptr;
    return ir_new<ir_swizzle>(ir_node_context(value), value, components, n);
}

// A repeated component, as in v.xx, would be written twice with different values, so such a
// swizzle is not assignable.
bool ir_swizzle::is_lvalue() const { return val->is_lvalue() && !has_duplicates(); }

ir_variable *ir_swizzle::referenced_variable() const { return val->referenced_variable(); }

// ---- Assignments ----

ir_assignment::ir_assignment(ir_dereference *lhs_value, ir_rvalue *rhs_value, ir_rvalue *cond,
                             unsigned mask)
    : ir_instruction(ir_kind_assignment), lhs(lhs_value), rhs(rhs_value), condition(cond),
      write_mask(mask & 0xFu) {}

ir_assignment::ir_assignment(ir_rvalue *lhs_value, ir_rvalue *rhs_value, ir_rvalue *cond)
    : ir_instruction(ir_kind_assignment), lhs(nullptr), rhs(rhs_value), condition(cond),
      write_mask(0) {
    // The mask starts with every component of the left side, for instance 7 for three components,
    // and stays 0 for matrices, arrays and records. It must be set before set_lhs, which
    // rearranges it.
    const glsl_type_desc *t = lhs_value->type;
    if (t->is_scalar()) write_mask = 1;
    else if (t->is_vector()) write_mask = (1u << t->rows) - 1;
    set_lhs(lhs_value);
}

void ir_assignment::set_lhs(ir_rvalue *lhs_value) {
    // A left side without a swizzle is stored directly and must be a dereference, as the cast does
    // not check.
    if (lhs_value->kind != ir_kind_swizzle) {
        lhs = static_cast<ir_dereference *>(lhs_value);
        return;
    }
    // Peels swizzles off the left side one by one, moving their effect to the mask and to the
    // right side. For v.zx = r with a four-component v, component z takes r.x and x takes r.y; the
    // mask turns from binary 11 into 101.
    while (ir_swizzle *s = lhs_value->as_swizzle()) {
        ir_rvalue *v = s->val;
        uint32_t m = 0;
        unsigned w = 0;
        for (unsigned i = 0; i < s->count(); ++i) {
            const unsigned c = s->component(i);
            m = (m & ~(3u << (2 * c))) | (i << (2 * c));
            if ((write_mask & (1u << i)) != 0) w |= 1u << c;
        }
        // The new right side is as wide as the value under the swizzle. Components that are not
        // written read component 0 and are dropped by the packing below.
        const unsigned v_count = v->type->is_vector() || v->type->is_scalar() ? v->type->rows : 0;
        m |= (v_count & 7u) << ir_swizzle_mask::count_shift;
        write_mask = w;
        rhs = ir_new<ir_swizzle>(this, rhs, m);
        lhs_value = v;
    }
    // Deliver the written components in increasing order.
    uint32_t m = 0;
    // Counts the written components while packing them. In the v.zx example mask 101 selects x and
    // z of the widened value, so the right side ends up as r.yx with two components.
    unsigned n = 0;
    for (unsigned i = 0; i < 4; ++i) {
        if ((write_mask & (1u << i)) != 0) m |= i << (2 * n++);
    }
    m |= n << ir_swizzle_mask::count_shift;
    rhs = ir_new<ir_swizzle>(this, rhs, m);
    lhs = static_cast<ir_dereference *>(lhs_value);
}

// Returns the variable only if the assignment covers all of it. A four-component vector needs mask
// 15, and a partial write gives null. Only target and mask are examined; the condition is not.
ir_variable *ir_assignment::whole_variable_written() const {
    ir_variable *v = lhs->whole_variable();
    if (v == nullptr) return nullptr;
    if (v->type->is_vector() && write_mask != (1u << v->type->rows) - 1) return nullptr;
    return v;
}

// ---- Functions and calls ----

ir_function_signature::ir_function_signature(const glsl_type_desc *ret, glsl_builtin_avail_check avail)
    : ir_instruction(ir_kind_function_signature), return_type(ret), availability(avail) {}

const char *ir_function_signature::function_name() const {
    return function != nullptr ? function->name : nullptr;
}

// Plain "in" and "const in" count as the same mode, in either order; other modes must be
// identical.
bool ir_modes_match(unsigned a, unsigned b) {
    if (a == b) return true;
    return (a == ir_var_function_in && b == ir_var_const_in) ||
           (a == ir_var_const_in && b == ir_var_function_in);
}

// Returns the name of this signature's first parameter whose qualifiers or mode differ from the
// other list. The walk stops at the shorter list's end and does not compare types, so counts and
// types have to be matched separately.
const char *ir_function_signature::first_mismatched_parameter(const exec_node_list *other) const {
    constexpr uint32_t compared = ir_var_bits::read_only | ir_var_bits::centroid | ir_var_bits::sample |
                                  ir_var_bits::patch | ir_var_bits::interp_mask;
    constexpr uint32_t compared2 = 0xF8u;  // bits 3-7 of qualifiers2
    exec_node *a = parameters.head();
    exec_node *b = other->head();
    for (; !a->is_tail_sentinel() && !b->is_tail_sentinel(); a = a->next, b = b->next) {
        auto *x = static_cast<ir_variable *>(ir_instruction::from_link(a));
        auto *y = static_cast<ir_variable *>(ir_instruction::from_link(b));
        if ((x->qualifiers & compared) != (y->qualifiers & compared) || !ir_modes_match(x->mode(), y->mode()) ||
            (x->qualifiers2 & compared2) != (y->qualifiers2 & compared2))
            return x->name;
    }
    return nullptr;
}

// The list is emptied before the new nodes are linked in. The nodes themselves are moved, not
// cloned.
void ir_function_signature::replace_parameters(exec_node_list *list) {
    parameters.make_empty();
    parameters.take_all_nodes(list);
}

ir_function::ir_function(const char *function_name) : ir_instruction(ir_kind_function) {
    name = function_name != nullptr ? pool_strdup(this, function_name) : nullptr;
}

// Sets the back pointer together with the link, because function_name reads the name through it.
void ir_function::add_signature(ir_function_signature *sig) {
    sig->function = this;
    signatures.append_node(sig);
}

bool ir_function::has_user_signature() const {
    for (ir_function_signature *sig : exec_list_range<ir_function_signature>(signatures)) {
        if (!sig->is_builtin()) return true;
    }
    return false;
}

// Whether the callee is built in is recorded at construction, and a null callee counts as not
// built in. The parameter nodes move out of the caller's list into the call.
ir_call::ir_call(ir_function_signature *sig, ir_dereference_variable *storage, exec_node_list *params)
    : ir_instruction(ir_kind_call), return_storage(storage), callee(sig),
      calls_builtin(sig != nullptr && sig->is_builtin()) {
    if (params != nullptr) parameters.take_all_nodes(params);
}

// Needs a callee, which is used without a null test.
ir_constant *ir_call::evaluate_constant(hash_table *variable_context) {
    return callee->evaluate_constant_call(&parameters, variable_context);
}

// ---- Small operations ----

bool ir_nullable_equals(const ir_rvalue *a, const ir_rvalue *b, ir_node_kind ignore) {
    // Two missing operands are equal, one missing operand is not; only two present ones are
    // compared by content.
    if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
    return a->equals(b, ignore);
}

unsigned ir_vertices_per_primitive(unsigned gl_primitive) {
    switch (gl_primitive) {
    case 0: return 1;   // points
    case 1: return 2;   // lines
    case 10: return 4;  // lines with adjacency
    case 12: return 6;  // triangles with adjacency
    // Covers triangles (4) as well as any value not listed.
    default: return 3;
    }
}

namespace {
// The operand of a two-operand op whose other operand satisfies pred, or null.
template <typename Pred>
ir_rvalue *other_operand(ir_rvalue *value, int op, Pred pred) {
    // Null values, non-expressions and other operations end the match, so the matchers can be
    // chained without tests. The operands are tried in both positions, so max(0, x) matches like
    // max(x, 0).
    ir_expression *e = value != nullptr ? value->as_expression() : nullptr;
    if (e == nullptr || e->operation != op) return nullptr;
    if (pred(e->operands[0])) return e->operands[1];
    if (pred(e->operands[1])) return e->operands[0];
    return nullptr;
}
}  // namespace

ir_rvalue *ir_match_min_one(ir_rvalue *value) {
    return other_operand(value, ir_op_min, [](ir_rvalue *r) { return r->all_one(); });
}

ir_rvalue *ir_match_max_zero(ir_rvalue *value) {
    return other_operand(value, ir_op_max, [](ir_rvalue *r) { return r->all_zero(); });
}

// Accepts a clamp to 0..1 in either nesting, max(min(x, 1), 0) or min(max(x, 0), 1), and returns
// x. If only one half is present, the inner match gives null.
ir_rvalue *ir_match_saturate(ir_rvalue *value) {
    if (ir_rvalue *inner = ir_match_max_zero(value)) return ir_match_min_one(inner);
    if (ir_rvalue *inner = ir_match_min_one(value)) return ir_match_max_zero(inner);
    return nullptr;
}

namespace {
// Declared ahead because the two functions call each other for nested constants.
void steal_constant(ir_constant *c, void *mem_ctx);

// Hangs each part below the constant that contains it, level by level, so that moving the
// outermost constant later takes the whole tree along.
void steal_constant_parts(ir_constant *c) {
    if (c->type->is_struct()) {
        for (ir_constant *m : exec_list_range<ir_constant>(c->members)) steal_constant(m, c);
    } else if (c->type->is_array() && c->elements != nullptr) {
        for (unsigned i = 0; i < c->type->length; ++i) steal_constant(c->elements[i], c);
    }
}

void steal_constant(ir_constant *c, void *mem_ctx) {
    // Variables without a constant value or initializer pass null.
    if (c == nullptr) return;
    pool_reparent(mem_ctx, c);
    steal_constant_parts(c);
}

// Called for each node of the walk. Constants held by a variable are attached to the variable, so
// they follow it when the last line moves the node to the new owner.
void ir_steal_node(ir_instruction *node, void *mem_ctx) {
    if (ir_variable *v = node->as_variable()) {
        steal_constant(v->constant_val, v);
        steal_constant(v->constant_init, v);
    } else if (ir_function *f = node->as_function()) {
        if (f->subroutine_types != nullptr) pool_reparent(mem_ctx, f->subroutine_types);
    } else if (ir_constant *c = node->as_constant()) {
        steal_constant_parts(c);
    }
    pool_reparent(mem_ctx, node);
}
}  // namespace

// Walks into each instruction, so nested nodes change owner too and the old pool can be released
// without taking them. Only the nodes move; the list object keeps its owner.
void ir_list_move_to_context(exec_node_list *list, void *mem_ctx) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*list)) {
        ir_walk_with_callbacks(ir, ir_steal_node, mem_ctx, nullptr);
    }
}
