// IR nodes: lists, typing of the constructors, swizzles, assignments, variables, the builder,
// clone and equality, and moving trees between memory contexts.
#include <string.h>

#include "glsl/ir_builder.h"
#include "glsl/ir_visitor.h"
#include "ir_test_util.h"
#include "util/hash_table.h"

namespace {

using IrNodes = IrTest;

// Builds small IR trees by hand in the fixture's pool context and checks the rules that the node
// classes keep. The tests cover intrusive lists, the result types that constructors derive, the
// rewriting of swizzled assignments, and cloning, equality and ownership of whole trees. Many
// checks compare pointers rather than contents, because identity is what shows whether a node was
// shared, copied or repointed. Nodes carry their own links, so the order in which a test appends,
// unlinks or moves them matters to its later lines.
TEST_F(IrNodes, ListsKeepTheirSentinels) {
    exec_node_list list;
    EXPECT_TRUE(list.is_empty());
    EXPECT_EQ(list.node_count(), 0u);
    EXPECT_EQ(list.first_node(), nullptr);
    EXPECT_EQ(list.last_node(), nullptr);
    ir_constant *a = ints({1});
    list.append_node(a);
    EXPECT_EQ(list.first_node(), a);
    EXPECT_EQ(list.last_node(), a);
    // The last node links to a sentinel, not to null, so a walk along next has to stop on
    // is_tail_sentinel.
    EXPECT_TRUE(a->next->is_tail_sentinel());
    ir_constant *b = ints({2}), *c = ints({3});
    // The argument is the node that gets placed: c goes after a, then b goes before a, which
    // leaves the order b, a, c.
    a->link_after(c);
    a->link_before(b);
    EXPECT_EQ(list.node_count(), 3u);
    EXPECT_EQ(list.first_node(), b);
    // A walk may unlink the node it is given.
    int seen = 0;
    for (ir_constant *node : exec_list_range<ir_constant>(list)) {
        ++seen;
        node->unlink();
    }
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(list.is_empty());
    exec_node_list source, target;
    // The nodes were unlinked by the walk above, so they are free to join another list.
    source.append_node(a);
    source.append_node(b);
    // Taking the nodes relinks them to the target's own sentinels and leaves the source a valid
    // empty list.
    target.take_all_nodes(&source);
    EXPECT_TRUE(source.is_empty());
    EXPECT_EQ(target.node_count(), 2u);
    EXPECT_EQ(target.last_node(), b);
}

TEST_F(IrNodes, ExpressionTypes) {
    ir_variable *m4 = var(&glsl_type_mat4, "m4");
    ir_variable *v4 = var(&glsl_type_vec4, "v4");
    ir_variable *v3 = var(&glsl_type_vec3, "v3");
    ir_variable *f = var(&glsl_type_float, "f");
    ir_variable *i2 = var(&glsl_type_ivec2, "i2");
    struct row {
        ir_expression *e;
        const glsl_type_desc *expected;
    };
    // The result type follows from the operation and its operands. A scalar spreads over a vector,
    // a comparison keeps the width but turns to bool, f2i keeps the width and changes the base
    // type, and dot, any and vector_extract shrink to a scalar. Some operands would not be legal
    // GLSL, such as any of an ivec2, since only the derived type is checked here.
    const row rows[] = {
        {ir_build_mul(ref(f), ref(v3)), &glsl_type_vec3},
        {ir_build_mul(ref(v3), ref(f)), &glsl_type_vec3},
        {ir_build_mul(ref(m4), ref(v4)), &glsl_type_vec4},
        {ir_build_less(ref(i2), ref(i2)), &glsl_type_bvec2},
        {ir_build_binop(ir_op_ubo_load, ref(i2), ref(f)), &glsl_type_float},
        {ir_build_binop(ir_op_dot, ref(v3), ref(v3)), &glsl_type_float},
        {ir_build_unop(ir_op_f2i, ref(v3)), &glsl_type_ivec3},
        {ir_build_unop(ir_op_pack_half_2x16, ref(v4)), &glsl_type_uint},
        {ir_build_unop(ir_op_any, ref(i2)), &glsl_type_bool},
        {ir_build_binop(ir_op_vector_extract, ref(v4), ref(f)), &glsl_type_float},
        {ir_build_csel(ref(f), ref(v3), ref(v3)), &glsl_type_vec3},
        {ir_build_bitfield_insert(ref(i2), ref(i2), ref(f), ref(f)), &glsl_type_ivec2},
        {ir_build_dot(ref(f), ref(f)), &glsl_type_float},
    };
    for (const row &r : rows) EXPECT_EQ(r.e->type, r.expected) << r.e->operator_string();
    // Index 12 is the last row, the dot of two floats; a row inserted before it has to move this
    // index too.
    EXPECT_EQ(rows[12].e->operation, ir_op_mul) << "dot of scalars is a product";
    EXPECT_EQ(ir_build_dot(ref(v3), ref(v3))->operation, ir_op_dot);

    ir_expression *vec3 = ir_new<ir_expression>(ctx, int(ir_op_vector), &glsl_type_vec3, ref(f), ref(f), ref(f));
    EXPECT_EQ(vec3->num_operands(), 3u);
    // The enumerator that counts the operations is not an operation itself, and the query answers
    // 0 for it.
    EXPECT_EQ(ir_expression::operand_count_of(ir_expression_operation_count), 0u);
    EXPECT_EQ(ir_expression::operand_count_of(ir_op_fma), 3u);
    EXPECT_EQ(ir_expression::operation_by_name("vector_extract"), int(ir_op_vector_extract));
    EXPECT_EQ(ir_expression::operation_by_name("+"), int(ir_op_add));
    // A failed lookup gives -1, which no operation uses. Texture opcodes are found through a
    // lookup of their own.
    EXPECT_EQ(ir_expression::operation_by_name("tex"), -1);
    EXPECT_EQ(ir_texture::opcode_by_name("txf_ms"), int(ir_txf_ms));
    EXPECT_STREQ(ir_texture::opcode_string(ir_query_levels), "query_levels");
}

TEST_F(IrNodes, SwizzleMasksAndSelectors) {
    ir_variable *v = var(&glsl_type_vec4, "v");
    // The four numbers are component indices and the last is how many of them count, so the two
    // zeros before it are filler. Writing through xx would store two values in one component,
    // hence it is no lvalue.
    ir_swizzle *xx = ir_new<ir_swizzle>(ctx, ref(v), 0u, 0u, 0u, 0u, 2u);
    EXPECT_TRUE(xx->has_duplicates());
    EXPECT_FALSE(xx->is_lvalue());
    ir_swizzle *xy = ir_new<ir_swizzle>(ctx, ref(v), 0u, 1u, 0u, 0u, 2u);
    EXPECT_TRUE(xy->is_lvalue());
    EXPECT_EQ(xy->type, &glsl_type_vec2);
    struct row {
        const char *text;
        unsigned width;
        bool ok;
    };
    // The width is that of the value being swizzled. Letters from different naming sets cannot
    // mix, as in xg, at most four are taken, and each must lie inside the width: z is index 2, too
    // high for width 2.
    const row rows[] = {{"rgba", 4, true}, {"stp", 4, true}, {"wzyx", 4, true}, {"xg", 4, false},
                        {"xyzwx", 4, false}, {"z", 2, false}, {"X", 4, false}, {"", 4, false}};
    for (const row &r : rows) {
        ir_swizzle *s = ir_swizzle::from_string(ref(v), r.text, r.width);
        EXPECT_EQ(s != nullptr, r.ok) << r.text;
        if (s != nullptr) {
            EXPECT_EQ(s->count(), strlen(r.text));
        }
    }
    // Asking for four components of a vec2 is cut down to the two it has.
    EXPECT_EQ(ir_build_swizzle_first_n(ref(var(&glsl_type_vec2, "v2")), 4)->count(), 2u);
    ir_swizzle *wwww = ir_build_swizzle_wwww(ref(v));
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(wwww->component(i), 3u);
    ir_swizzle *xyz = ir_build_swizzle_xyz(ref(v));
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(xyz->component(i), i);
}

TEST_F(IrNodes, AssignmentFoldsLeftSwizzles) {
    ir_variable *v = var(&glsl_type_vec4, "v");
    ir_variable *r = var(&glsl_type_vec2, "r");
    // The left side v.zx takes r.x into z and r.y into x. The constructor strips the swizzle down
    // to plain v and keeps the components as mask bits: 1 << 2 for z and 1 << 0 for x give 0x5.
    ir_swizzle *zx = ir_new<ir_swizzle>(ctx, ref(v), 2u, 0u, 0u, 0u, 2u);
    ir_assignment *a = ir_new<ir_assignment>(ctx, static_cast<ir_rvalue *>(zx), static_cast<ir_rvalue *>(ref(r)));
    EXPECT_EQ(a->lhs->as_dereference_variable()->var, v);
    EXPECT_EQ(a->write_mask, 0x5u);
    // The right side delivers r.y to x and r.x to z.
    ir_constant *value = floats({1.0f, 2.0f});
    // The right side is now two swizzles around r. Putting a constant in place of r lets the pair
    // be evaluated: input (1, 2) comes out as (2, 1), in the ascending order of the mask bits.
    a->rhs->as_swizzle()->val->as_swizzle()->val = value;
    ir_constant *folded = a->rhs->evaluate_constant();
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(folded->value.f[0], 2.0f);
    EXPECT_EQ(folded->value.f[1], 1.0f);
    EXPECT_EQ(ir_node_context(a->rhs), a) << "the new swizzles belong to the assignment";
    // Mask 0x5 leaves y and w of the vec4 alone, so this does not count as a write of the whole
    // variable.
    EXPECT_EQ(a->whole_variable_written(), nullptr) << "only some of v is written";

    // Without a mask argument the builder covers every component of the target: three components
    // give binary 111, or 7, and a scalar gives 1.
    ir_assignment *whole = ir_build_assign(ref(var(&glsl_type_vec3, "w")), floats({1, 2, 3}));
    EXPECT_EQ(whole->write_mask, 7u);
    EXPECT_EQ(whole->condition, nullptr);
    EXPECT_NE(whole->whole_variable_written(), nullptr);
    EXPECT_EQ(ir_build_assign(ref(var(&glsl_type_float, "s")), floats({1}))->write_mask, 1u);
}

TEST_F(IrNodes, VariablesNamesAndModes) {
    // A temporary drops the name it was given, so names cannot tell temporaries apart.
    ir_variable *t = var(&glsl_type_float, "t", ir_var_temporary);
    EXPECT_STREQ(t->name, "compiler_temp");
    ir_variable *s = var(&glsl_type_sampler2D, "s");
    EXPECT_TRUE(s->read_only());
    EXPECT_STREQ(ir_variable_mode_string(s), "global constant");
    EXPECT_STREQ(ir_variable_mode_string(var(&glsl_type_float, "o", ir_var_shader_out)), "shader output");
    EXPECT_EQ(var(&glsl_type_vec4, "loc")->location, -1);
    ir_variable *n = var(&glsl_type_float, "named");
    EXPECT_EQ(pool_parent_of(n->name), n) << "the name belongs to the variable";
    n->set_warn_extension("GL_AMD_shader_stencil_export");
    EXPECT_STREQ(n->warn_extension_name(), "GL_AMD_shader_stencil_export");
    // An unknown extension name clears the warning set before it instead of leaving the old one in
    // place.
    n->set_warn_extension("GL_unknown");
    EXPECT_EQ(n->warn_extension_name(), nullptr);
    // Only the flag differs between the two calls below, so the interpolation is worked out on
    // each call.
    n->location = 1;
    EXPECT_EQ(n->interpolation_for_shading(true), ir_interp_flat);
    EXPECT_EQ(n->interpolation_for_shading(false), ir_interp_smooth);
    EXPECT_STREQ(ir_depth_layout_string(4), "depth_unchanged");
    EXPECT_STREQ(ir_depth_layout_string(0), "");

    glsl_struct_field members[1] = {{&glsl_type_float, "f", -1, 0, 0, 0, 0, 0, -1}};
    const glsl_type_desc *block = glsl_type_lookup_interface(members, 1, GLSL_PACKING_STD140, "Block");
    // The variable is an array of two blocks, yet iface_type is the block itself, so the
    // constructor looks through the array to its element.
    ir_variable *instance = var(glsl_type_lookup_array(block, 2), "blocks", ir_var_uniform);
    EXPECT_EQ(instance->iface_type, block);
    EXPECT_TRUE(instance->is_interface_instance());
    EXPECT_TRUE(instance->is_in_buffer_block());
    ASSERT_NE(instance->member_max_access, nullptr);
}

TEST_F(IrNodes, FirstMismatchedParameter) {
    ir_function_signature *sig = ir_new<ir_function_signature>(ctx, &glsl_type_void);
    sig->parameters.append_node(var(&glsl_type_float, "a", ir_var_function_in));
    sig->parameters.append_node(var(&glsl_type_float, "b", ir_var_function_out));
    exec_node_list same, other;
    same.append_node(var(&glsl_type_float, "x", ir_var_const_in));  // in and const in match
    same.append_node(var(&glsl_type_float, "y", ir_var_function_out));
    // Parameter names play no part in the comparison: a and b are matched against x and y.
    EXPECT_EQ(sig->first_mismatched_parameter(&same), nullptr);
    other.append_node(var(&glsl_type_float, "x", ir_var_function_in));
    ir_variable *centroid = var(&glsl_type_float, "y", ir_var_function_out);
    // Type and mode still agree, so the centroid bit alone makes the second parameter differ. The
    // name returned comes from the signature, b, and not from the list passed in, y.
    centroid->set_bit(ir_var_bits::centroid, true);
    other.append_node(centroid);
    EXPECT_STREQ(sig->first_mismatched_parameter(&other), "b");
}

TEST_F(IrNodes, DereferenceTypesAndLvalues) {
    ir_variable *m = var(&glsl_type_mat3, "m");
    // Indexing takes off one level: a matrix gives a column, a vector gives a component, and an
    // array gives its element.
    EXPECT_EQ(ir_new<ir_dereference_array>(ctx, m, ints({0}))->type, &glsl_type_vec3);
    ir_variable *v = var(&glsl_type_dvec2, "v");
    EXPECT_EQ(ir_new<ir_dereference_array>(ctx, v, ints({0}))->type, &glsl_type_double);
    ir_variable *a = var(glsl_type_lookup_array(&glsl_type_ivec4, 5), "a");
    EXPECT_EQ(ir_new<ir_dereference_array>(ctx, a, ints({0}))->type, &glsl_type_ivec4);
    // A scalar cannot be indexed. The node is still built and carries the error type, as does a
    // record dereference with an unknown field, so callers must check the type and not for null.
    EXPECT_EQ(ir_new<ir_dereference_array>(ctx, var(&glsl_type_float, "f"), ints({0}))->type, &glsl_type_error);
    glsl_struct_field members[1] = {{&glsl_type_vec2, "p", -1, 0, 0, 0, 0, 0, -1}};
    ir_variable *s = var(glsl_type_lookup_struct(members, 1, "Deref"), "s");
    EXPECT_EQ(ir_new<ir_dereference_record>(ctx, s, "p")->type, &glsl_type_vec2);
    EXPECT_EQ(ir_new<ir_dereference_record>(ctx, s, "q")->type, &glsl_type_error);
    EXPECT_TRUE(ir_new<ir_dereference_record>(ctx, s, "p")->is_lvalue());
    EXPECT_FALSE(ref(var(&glsl_type_sampler2D, "smp"))->is_lvalue());
    ir_variable *ro = var(&glsl_type_float, "ro");
    ro->set_read_only(true);
    EXPECT_FALSE(ref(ro)->is_lvalue());
}

TEST(IrSmallOperations, VerticesPerPrimitive) {
    // The index is the mode passed in. Modes 0, 1, 10 and 12 give 1, 2, 4 and 6, and the other
    // modes in this range give 3.
    const unsigned expected[13] = {1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 6};
    for (unsigned mode = 0; mode < 13; ++mode) EXPECT_EQ(ir_vertices_per_primitive(mode), expected[mode]) << mode;
    EXPECT_STREQ(glsl_interp_qualifier_string(ir_interp_noperspective), "noperspective");
    EXPECT_STREQ(glsl_interp_qualifier_string(7), "");
}

TEST_F(IrNodes, SaturateIsRecognised) {
    ir_variable *x = var(&glsl_type_float, "x");
    ir_dereference_variable *xr = ref(x);
    // The match must work for either nesting of min and max and for the constant on either side.
    // It returns the inner operand itself, not a copy, which is why pointers are compared.
    EXPECT_EQ(ir_match_saturate(ir_build_max(ir_build_min(xr, floats({1.0f})), floats({0.0f}))), xr);
    ir_dereference_variable *xr2 = ref(x);
    EXPECT_EQ(ir_match_saturate(ir_build_min(floats({1.0f}), ir_build_max(floats({0.0f}), xr2))), xr2);
    EXPECT_EQ(ir_match_saturate(ir_build_min(ref(x), floats({2.0f}))), nullptr);
}

TEST_F(IrNodes, CloneKeepsMasksAndRemapsVariables) {
    ir_variable *v = var(&glsl_type_vec4, "v");
    // The right side is packed: it has one component for each set mask bit, so 1 goes to x and 2
    // goes to z.
    ir_assignment *a = ir_build_assign(ref(v), floats({1, 2}), 0x5u);
    auto *copy = static_cast<ir_assignment *>(a->clone(ctx, nullptr));
    EXPECT_EQ(copy->write_mask, 0x5u);
    // With no remap table, a cloned dereference still points at the original variable.
    EXPECT_EQ(copy->lhs->as_dereference_variable()->var, v);

    hash_table *remap = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    // Cloning a variable with a table records the pair v to v2. The variable has to be cloned
    // before its dereferences, or they would find no entry to follow.
    auto *v2 = static_cast<ir_variable *>(v->clone(ctx, remap));
    EXPECT_STREQ(v2->name, "v");
    auto *d = static_cast<ir_dereference_variable *>(ref(v)->clone(ctx, remap));
    EXPECT_EQ(d->var, v2);
    hash_table_destroy(remap);
}

TEST_F(IrNodes, ListCloneRepointsCallsBetweenCopies) {
    // Two signatures whose bodies call each other.
    ir_function *f = ir_new<ir_function>(ctx, "f");
    ir_function_signature *s1 = ir_new<ir_function_signature>(ctx, &glsl_type_void);
    ir_function_signature *s2 = ir_new<ir_function_signature>(ctx, &glsl_type_void);
    // The parameter gives the two signatures different formals, so they are separate overloads of
    // f.
    s2->parameters.append_node(var(&glsl_type_int, "p", ir_var_function_in));
    f->add_signature(s1);
    f->add_signature(s2);
    exec_node_list args;
    args.append_node(ints({1}));
    // The call takes the nodes out of args rather than copying them, which leaves the caller's
    // list empty.
    s1->body.append_node(ir_new<ir_call>(ctx, s2, nullptr, &args));
    EXPECT_TRUE(args.is_empty());
    s2->body.append_node(ir_new<ir_call>(ctx, s1, nullptr, nullptr));

    exec_node_list source, target;
    source.append_node(f);
    // The first body calls a signature that is copied after it, so its new callee is not yet known
    // when the call is cloned. Calls can be repointed only once the copies exist.
    ir_list_clone_into(ctx, &target, &source);
    auto *g = static_cast<ir_function *>(target.first_node());
    auto *c1 = static_cast<ir_function_signature *>(g->signatures.first_node());
    auto *c2 = static_cast<ir_function_signature *>(g->signatures.last_node());
    EXPECT_EQ(static_cast<ir_call *>(c1->body.first_node())->callee, c2);
    EXPECT_EQ(static_cast<ir_call *>(c2->body.first_node())->callee, c1);
    EXPECT_EQ(c1->origin, s1);
    EXPECT_EQ(c1->function, g);

    // Cloning the function alone does no such repointing: the copied call still targets the
    // original s2, although the new function holds a copy of it.
    auto *bare = static_cast<ir_function *>(f->clone(ctx, nullptr));
    auto *b1 = static_cast<ir_function_signature *>(bare->signatures.first_node());
    EXPECT_EQ(static_cast<ir_call *>(b1->body.first_node())->callee, s2);
}

TEST_F(IrNodes, StructuralEquality) {
    ir_variable *v = var(&glsl_type_vec4, "v");
    struct row {
        ir_rvalue *a, *b;
        // Differences that lie in a node of this kind are ignored: v.x equals v.y when swizzles
        // are ignored, and ir_kind_unset ignores nothing.
        ir_node_kind ignore;
        bool equal;
    };
    // Zero and minus zero are equal as numbers but must compare as different here, because
    // swapping one for the other can change a result such as 1/x.
    const row rows[] = {
        {floats({1.0f}), floats({1.0f}), ir_kind_unset, true},
        {floats({0.0f}), floats({-0.0f}), ir_kind_unset, false},
        {doubles({1.0, 2.0}), doubles({1.0, 2.5}), ir_kind_unset, false},
        {ir_build_swizzle_x(ref(v)), ir_build_swizzle_y(ref(v)), ir_kind_swizzle, true},
        {ir_build_swizzle_x(ref(v)), ir_build_swizzle_y(ref(v)), ir_kind_unset, false},
        {ir_build_add(ref(v), ref(v)), ir_build_add(ref(v), ref(v)), ir_kind_unset, true},
        {ir_build_add(ref(v), ref(v)), ir_build_sub(ref(v), ref(v)), ir_kind_unset, false},
        {ir_new<ir_dereference_array>(ctx, v, ints({1})), ir_new<ir_dereference_array>(ctx, v, ints({1})),
         ir_kind_unset, true},
    };
    for (const row &r : rows) EXPECT_EQ(r.a->equals(r.b, r.ignore), r.equal) << &r - rows;
    glsl_struct_field members[1] = {{&glsl_type_float, "m", -1, 0, 0, 0, 0, 0, -1}};
    ir_variable *s = var(glsl_type_lookup_struct(members, 1, "Eq"), "s");
    // Two dereferences of the same field compare as unequal, so false means only that equality was
    // not established. Callers must not take it as proof that the values differ.
    EXPECT_FALSE(ir_new<ir_dereference_record>(ctx, s, "m")->equals(ir_new<ir_dereference_record>(ctx, s, "m"),
                                                                     ir_kind_unset));
    EXPECT_TRUE(ir_nullable_equals(nullptr, nullptr, ir_kind_unset));
    EXPECT_FALSE(ir_nullable_equals(floats({1}), nullptr, ir_kind_unset));
}

TEST_F(IrNodes, MovingAListMovesWhatItOwns) {
    void *other = pool_new_context();
    exec_node_list list;
    ir_variable *v = var(&glsl_type_float, "v");
    // The constant hangs off the variable and is not in the list, so the move has to reach it
    // through its owner.
    v->constant_val = floats({1.0f});
    list.append_node(v);
    list.append_node(ir_build_assign(ref(v), floats({2.0f})));
    ir_list_move_to_context(&list, other);
    EXPECT_EQ(ir_node_context(v), other);
    // Ownership inside the tree is kept: the constant belongs to v, and only the top nodes belong
    // directly to the new context.
    EXPECT_EQ(ir_node_context(v->constant_val), v);
    EXPECT_EQ(ir_node_context(ir_instruction::from_link(list.last_node())), other);
    pool_free(ctx);
    // Replaced at once so that the fixture does not go on holding a freed context.
    ctx = pool_new_context();
    EXPECT_STREQ(v->name, "v") << "the tree survives its old context";
    pool_free(other);
}

TEST_F(IrNodes, BuilderTemporariesComeBeforeLaterInstructions) {
    exec_node_list out;
    ir_build_factory f{&out, ctx};
    // Making the temporary also emits its declaration into the list, so it stands ahead of the
    // assignment that uses it.
    ir_variable *t = ir_build_temp(&f, &glsl_type_vec2, "tmp");
    ir_build_emit(&f, ir_build_assign(ir_build_deref_from_variable(t), floats({1, 2})));
    EXPECT_EQ(out.first_node(), t);
    EXPECT_EQ(out.node_count(), 2u);
    EXPECT_EQ(ir_node_context(t), ctx);
    ir_if *i = ir_build_if(bools({true}), ir_new<ir_barrier>(ctx), ir_new<ir_barrier>(ctx));
    EXPECT_EQ(i->then_list.node_count(), 1u);
    EXPECT_EQ(i->else_list.node_count(), 1u);
    // Clamp is built as min(max(x, low), high), so min is the outer node. Here max(1, 0) is 1 and
    // min(1, 2) is 1.
    ir_expression *clamp = ir_build_clamp(floats({1}), floats({0}), floats({2}));
    EXPECT_EQ(clamp->operation, ir_op_min);
    EXPECT_EQ(clamp->operands[0]->as_expression()->operation, ir_op_max);
}

}  // namespace
