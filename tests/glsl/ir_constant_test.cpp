// Constants: list construction, component access with its conversions, element and member
// access, copies and the value comparisons.
#include <math.h>

#include "ir_test_util.h"

namespace {

using IrConstant = IrTest;

// The source list is fitted to the target type: one scalar fills a whole vector but just the
// diagonal of a matrix, a smaller matrix is completed from the identity, and mixed kinds are
// converted component by component.
TEST_F(IrConstant, ListConstructionFillsBroadcastsAndPadsMatrices) {
    exec_node_list one;
    one.append_node(floats({2.0f}));
    ir_constant *v = ir_constant::from_list(ctx, &glsl_type_vec4, &one);
    EXPECT_TRUE(v->equals(floats({2.0f, 2.0f, 2.0f, 2.0f}), ir_kind_unset));

    exec_node_list diagonal;
    diagonal.append_node(floats({2.0f}));
    ir_constant *m = ir_constant::from_list(ctx, &glsl_type_mat3, &diagonal);
    // Slots 0, 4 and 8 are the diagonal of a 3x3 matrix, hence the remainder by 4.
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(m->value.f[i], i % 4 == 0 ? 2.0f : 0.0f) << i;

    exec_node_list from_mat2;
    from_mat2.append_node(floats({1.0f, 2.0f, 3.0f, 4.0f}, &glsl_type_mat2));
    ir_constant *m3 = ir_constant::from_list(ctx, &glsl_type_mat3, &from_mat2);
    // Three columns of three: (1, 2) and (3, 4) each gain a zero at the end, and the third column
    // is that of the identity.
    const float expected[9] = {1, 2, 0, 3, 4, 0, 0, 0, 1};
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(m3->value.f[i], expected[i]) << i;

    exec_node_list mixed;
    mixed.append_node(floats({2.7f}));
    mixed.append_node(bools({true}));
    ir_constant *iv = ir_constant::from_list(ctx, &glsl_type_ivec2, &mixed);
    EXPECT_EQ(iv->value.i[0], 2);
    EXPECT_EQ(iv->value.i[1], 1);

    exec_node_list to_uint;
    // Covers both ends of the conversion: -1.0 wraps to 0xFFFFFFFF, while 3e9 keeps its value
    // though it exceeds INT32_MAX.
    to_uint.append_node(floats({-1.0f, 3.0e9f}));
    ir_constant *uv = ir_constant::from_list(ctx, &glsl_type_uvec2, &to_uint);
    EXPECT_EQ(uv->value.u[0], 0xFFFFFFFFu);
    EXPECT_EQ(uv->value.u[1], 3000000000u);
}

TEST_F(IrConstant, ScalarOfAnotherKindIsConvertedNotCopied) {
    exec_node_list list;
    list.append_node(floats({2.0f}));
    // 2.0f has the bit pattern 0x40000000, so a plain copy of the storage would show 1073741824 in
    // place of 2.
    ir_constant *i = ir_constant::from_list(ctx, &glsl_type_ivec3, &list);
    EXPECT_EQ(i->value.i[0], 2);
    EXPECT_EQ(i->value.i[2], 2);
}

TEST_F(IrConstant, ComponentAccessConverts) {
    ir_constant *f = floats({0.5f, -2.7f, nan_value(), 0.0f});
    // The test is against zero and not through an integer, which would truncate 0.5 to 0 and give
    // false.
    EXPECT_TRUE(f->get_bool_component(0)) << "bool(0.5) is true";
    EXPECT_TRUE(f->get_bool_component(2)) << "NaN is true";
    EXPECT_FALSE(f->get_bool_component(3));
    EXPECT_EQ(f->get_int_component(1), -2);
    EXPECT_EQ(f->get_uint_component(1), static_cast<uint32_t>(-2));
    EXPECT_EQ(f->get_int_component(2), INT32_MIN) << "NaN converts without undefined behaviour";
    ir_constant *big = floats({3.0e9f});
    EXPECT_EQ(big->get_int_component(0), INT32_MIN);
    ir_constant *d = doubles({0.25});
    EXPECT_TRUE(d->get_bool_component(0));
    EXPECT_EQ(d->get_float_component(0), 0.25f);
    ir_constant *b = bools({true});
    EXPECT_EQ(b->get_float_component(0), 1.0f);
    EXPECT_EQ(b->get_double_component(0), 1.0);
    // The nearest float to 4294967295 is 2^32; a detour through a signed int would give -1.0
    // instead.
    EXPECT_EQ(uints({0xFFFFFFFFu})->get_float_component(0), 4294967296.0f);
}

TEST_F(IrConstant, ArrayElementsClampAndRecordFieldsByName) {
    const glsl_type_desc *arr = glsl_type_lookup_array(&glsl_type_int, 3);
    exec_node_list elements;
    ir_constant *e0 = ints({1}), *e2 = ints({3});
    elements.append_node(e0);
    elements.append_node(ints({2}));
    elements.append_node(e2);
    ir_constant *a = ir_constant::from_list(ctx, arr, &elements);
    // Compared by address: the array holds the very nodes appended to the list. The index is
    // clamped to 0..2, so -3 finds the first and 8 the last.
    EXPECT_EQ(a->get_array_element(-3), e0);
    EXPECT_EQ(a->get_array_element(3 + 5), e2);

    glsl_struct_field members[2] = {};
    members[0] = {&glsl_type_float, "x", -1, 0, 0, 0, 0, 0, -1};
    members[1] = {&glsl_type_ivec2, "y", -1, 0, 0, 0, 0, 0, -1};
    const glsl_type_desc *s = glsl_type_lookup_struct(members, 2, "ConstRec");
    // The zero record has a value for each member, so a field can be fetched by name with its own
    // type; an unknown name gives null.
    ir_constant *zero = ir_constant::zero_of_type(ctx, s);
    ASSERT_NE(zero->get_record_field("y"), nullptr);
    EXPECT_EQ(zero->get_record_field("y")->type, &glsl_type_ivec2);
    EXPECT_EQ(zero->get_record_field("z"), nullptr);
    ir_constant *zero_array = ir_constant::zero_of_type(ctx, arr);
    EXPECT_TRUE(zero_array->get_array_element(1)->all_zero());
}

TEST_F(IrConstant, ValueComparisons) {
    // Follows == on floats, so NaN differs from itself and the two zeros match. A float and a
    // double of equal value do not count as the same.
    EXPECT_FALSE(floats({nan_value()})->same_value_as(floats({nan_value()})));
    EXPECT_TRUE(floats({0.0f})->same_value_as(floats({-0.0f})));
    EXPECT_FALSE(floats({1.0f})->same_value_as(doubles({1.0})));
    EXPECT_TRUE(bools({true})->all_one());
    EXPECT_FALSE(bools({true, true})->all_minus_one());
    EXPECT_TRUE(ints({-1, -1})->all_minus_one());
    EXPECT_TRUE(floats({0.0f, -0.0f})->all_zero());
    EXPECT_FALSE(floats({0.0f}, &glsl_type_mat2)->all_zero()) << "matrices are never all zero here";
    EXPECT_FALSE(ints({-1})->fits_uint16());
    EXPECT_TRUE(uints({65535u})->fits_uint16());
    EXPECT_FALSE(floats({1.0f})->fits_uint16());
}

TEST_F(IrConstant, MaskedCopiesConvert) {
    ir_constant *dst = floats({0.0f, 0.0f, 0.0f, 0.0f});
    // Mask 0x5 selects slots 0 and 2, and the source is consumed in order without gaps: 7 goes to
    // x and 8 to z.
    dst->copy_masked_offset(ints({7, 8}), 0, 0x5u);
    EXPECT_TRUE(dst->equals(floats({7.0f, 0.0f, 8.0f, 0.0f}), ir_kind_unset));
    ir_constant *m = floats({0, 0, 0, 0}, &glsl_type_mat2);
    // Offset 2 is where the second column of a mat2 begins.
    m->copy_offset(floats({5.0f, 6.0f}), 2);
    EXPECT_EQ(m->value.f[2], 5.0f);
    EXPECT_EQ(m->value.f[3], 6.0f);
}

}  // namespace
