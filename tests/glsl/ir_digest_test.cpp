// The list digest: every change a pass could see shows in it, and what the linker sets after
// its rounds (a variable's location and unmatched mark) does not.
#include <functional>
#include <string>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "ir_pass_test_util.h"

namespace {

// Input for both tests. first_of() finds its targets by position, so the order matters: the first
// assignment sets k, the first expression is 0.5 * 4.0 and the first constant is 0.5. A change to
// the text can leave an edit with nothing, or something else, to act on.
const char *const kProgram =
    "(declare (uniform) float u) (declare (uniform) bool c) (declare (shader_out) vec2 o)"
    "(declare (temporary) float t) (declare () float k)"
    "(assign (x) (var_ref k) (expression float * (constant float (0.5)) (constant float (4.0))))"
    "(assign (x) (var_ref t) (expression float + (var_ref u) (var_ref k)))"
    "(assign (xy) (var_ref o) (swiz xx (var_ref t)))"
    "(if (var_ref c) ((assign (y) (var_ref o) (expression float neg (var_ref k)))) ())";

// The first node of a kind, in walk order.
template <typename T>
T *first_of(exec_node_list *list, ir_node_kind kind) {
    // State for the visitor's callback: the lambda captures nothing and reaches this struct
    // through the data pointer.
    struct search {
        ir_node_kind kind;
        ir_instruction *found;
    } s{kind, nullptr};
    ir_hierarchical_visitor v;
    v.enter_callback = [](ir_instruction *ir, void *data) {
        search *s = static_cast<search *>(data);
        // The walk is not stopped at a match, so the null check is what keeps the first one.
        if (s->found == nullptr && ir->kind == s->kind) s->found = ir;
    };
    v.enter_data = &s;
    ir_walk_list(&v, list, true);
    // An unchecked cast: T must be the class that belongs to kind. The result is null when the
    // list has no such node, and the edits dereference it straight away.
    return static_cast<T *>(s.found);
}

// Looks only at the top level of the list, so a declaration nested in a branch is not found; the
// result is then null.
ir_variable *variable_named(exec_node_list *list, const char *name) {
    for (exec_node *n = list->head(); !n->is_tail_sentinel(); n = n->next)
        if (ir_variable *v = ir_instruction::from_link(n)->as_variable(); v != nullptr && std::string(v->name) == name)
            return v;
    return nullptr;
}

// One mutation and whether the digest must notice it. The edit receives the memory context as
// well, for the nodes it has to create.
struct edit_case {
    const char *name;
    bool changes_digest;
    std::function<void(void *mem, exec_node_list *)> edit;
};

// Used by both tests, so an entry must hold for the list digest and the code digest alike. Each
// edit starts from a freshly read program, so edits do not add up.
const edit_case kEdits[] = {
    {"nothing", false, [](void *, exec_node_list *) {}},
    {"an expression's operation", true,
     [](void *, exec_node_list *l) { first_of<ir_expression>(l, ir_kind_expression)->operation = ir_op_add; }},
    {"a constant's value", true,
     [](void *, exec_node_list *l) { first_of<ir_constant>(l, ir_kind_constant)->value.f[0] = 0.25f; }},
    {"a swizzle's mask", true, [](void *, exec_node_list *l) { first_of<ir_swizzle>(l, ir_kind_swizzle)->mask ^= 1u; }},
    {"an assignment's write mask", true,
     [](void *, exec_node_list *l) { first_of<ir_assignment>(l, ir_kind_assignment)->write_mask = 3u; }},
    {"operands swapped", true,
     [](void *, exec_node_list *l) {
         ir_expression *e = first_of<ir_expression>(l, ir_kind_expression);
         // The product is still 2, so the digest has to reflect operand order and not the computed
         // value.
         std::swap(e->operands[0], e->operands[1]);
     }},
    {"an instruction removed", true,
     [](void *, exec_node_list *l) { first_of<ir_assignment>(l, ir_kind_assignment)->unlink(); }},
    {"an operand replaced by an equal new node", true,
     [](void *mem, exec_node_list *l) {
         ir_expression *e = first_of<ir_expression>(l, ir_kind_expression);
         // The new constant equals the 0.5 it replaces, yet the digest must change: it takes in
         // which node is used, not just what the node contains.
         e->operands[0] = ir_constant::from_float(mem, 0.5f);
     }},
    {"a variable's mode", true,
     [](void *, exec_node_list *l) { variable_named(l, "k")->set_mode(ir_var_temporary); }},
    {"a variable's read-only mark", true,
     [](void *, exec_node_list *l) { variable_named(l, "u")->set_read_only(!variable_named(l, "u")->read_only()); }},
    {"a variable's constant value", true,
     [](void *mem, exec_node_list *l) { variable_named(l, "k")->constant_val = ir_constant::from_float(mem, 2.0f); }},
    {"a variable's location", false, [](void *, exec_node_list *l) { variable_named(l, "o")->location = 4; }},
    {"a variable's unmatched mark", false,
     [](void *, exec_node_list *l) { variable_named(l, "o")->set_bit(ir_var_bits::unmatched, true); }},
};

TEST(ListDigest, ShowsEveryChangeThePassesSee) {
    for (const edit_case &c : kEdits) {
        scoped_pool pool;
        exec_node_list list;
        std::string error;
        ASSERT_TRUE(ir_test_read(pool.ctx, kProgram, &list, &error)) << error;
        const uint64_t before = ir_list_digest(&list);
        // Two digests of an untouched list must agree, or a difference after the edit would mean
        // nothing.
        EXPECT_EQ(ir_list_digest(&list), before) << c.name;
        c.edit(pool.ctx, &list);
        EXPECT_EQ(ir_list_digest(&list) != before, c.changes_digest) << c.name;
    }
}

// The code digest sees the same changes, on a copy of a list as on the list; what the linker
// does to declarations nothing refers to (sizes, moves and removes them) it does not see.
TEST(ListDigest, CodeDigestShowsTheCodeAndItsVariables) {
    const std::string program = std::string(kProgram) + "(declare (shader_in) (array float 0) spare) (declare (uniform) float unread)";
    std::vector<edit_case> edits(std::begin(kEdits), std::end(kEdits));
    edits.push_back({"an unread declaration removed", false,
                     [](void *, exec_node_list *l) { variable_named(l, "unread")->unlink(); }});
    edits.push_back({"an unread array sized", false, [](void *, exec_node_list *l) {
                         ir_variable *v = variable_named(l, "spare");
                         // The length goes from 0 to 1. No instruction refers to spare, so its new
                         // type must not show in the code digest.
                         v->type = glsl_type_lookup_array(v->type->element, 1);
                     }});
    edits.push_back({"an unread declaration moved to the end", false, [](void *, exec_node_list *l) {
                         ir_variable *v = variable_named(l, "unread");
                         v->unlink();
                         l->append_node(v);
                     }});
    // The assignment to o reads t, so unlike unread its declaration counts.
    edits.push_back({"a read declaration removed", true, [](void *, exec_node_list *l) { variable_named(l, "t")->unlink(); }});
    edits.push_back({"two instructions swapped", true, [](void *, exec_node_list *l) {
                         ir_assignment *a = first_of<ir_assignment>(l, ir_kind_assignment);
                         // Fetched before a is unlinked, while its next pointer still leads to the
                         // neighbour. That neighbour computes t from k, so moving the assignment
                         // to k behind it changes what it reads.
                         exec_node *second = a->next;
                         a->unlink();
                         second->link_after(a);
                     }});
    for (const edit_case &c : edits) {
        scoped_pool pool;
        exec_node_list list, copy;
        std::string error;
        ASSERT_TRUE(ir_test_read(pool.ctx, program.c_str(), &list, &error)) << error;
        // Digests, lookups and edits all work on the clone from here on; list serves just as its
        // source.
        ir_list_clone_into(pool.ctx, &copy, &list);
        const uint64_t before = ir_list_code_digest(&copy);
        EXPECT_EQ(ir_list_code_digest(&copy), before) << c.name;
        c.edit(pool.ctx, &copy);
        EXPECT_EQ(ir_list_code_digest(&copy) != before, c.changes_digest) << c.name;
    }
}

}  // namespace
