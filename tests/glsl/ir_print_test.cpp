// The IR printer: node forms, variable texts, number formats, unique names, and cloned trees
// printing as their originals.
#include <stdio.h>

#include <string>

#include "glsl/ir_builder.h"
#include "glsl/ir_print_visitor.h"
#include "ir_test_util.h"

namespace {

// Each test builds a small piece of IR in the fixture's pool, prints it to a temporary stream and
// compares the text character by character, so trailing spaces and line ends count. Single nodes
// go through print and whole programs through print_list; both hand their stream to read_back,
// which also closes it. The structure test calls the printer directly because it needs a language
// state. Tests that depend on process-wide naming state say which names to expect.
std::string read_back(FILE *f) {
    std::string text;
    // The printer leaves the position at the end of the text. The C library also requires a
    // repositioning call between writing and reading the same stream.
    rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    // Closing also deletes the file made by tmpfile, so a caller must not touch the stream after
    // this call.
    fclose(f);
    return text;
}

std::string print(ir_instruction *node) {
    FILE *f = tmpfile();
    ir_print_to_stream(node, f);
    return read_back(f);
}

std::string print_list(exec_node_list *list) {
    FILE *f = tmpfile();
    ir_print_with_types(f, list, nullptr);
    return read_back(f);
}

using IrPrint = IrTest;

TEST_F(IrPrint, Declarations) {
    ir_variable *color = var(&glsl_type_vec4, "color", ir_var_uniform);
    color->location = 2;
    // The location is printed only because it was set: the next variable leaves it alone and its
    // text has none.
    EXPECT_EQ(print(color), "(declare (location=2 uniform ) vec4 color)");
    ir_variable *v = var(&glsl_type_int, "v", ir_var_shader_in);
    v->set_interpolation(ir_interp_flat);
    EXPECT_EQ(print(v), "(declare (shader_in flat) int v)");
    ir_variable *b = var(&glsl_type_float, "b", ir_var_buffer);
    b->set_bit(ir_var_bits::centroid, true);
    b->set_bit(ir_var_bits::invariant, true);
    b->stream = 2;
    // The text has a fixed order that does not depend on the order of the calls above: flag bits,
    // then the mode, then the stream number.
    EXPECT_EQ(print(b), "(declare (centroid invariant shader_storagestream2 ) float b)");
    // The name given here is "a", yet compiler_temp is expected: temporaries drop their names
    // until ir_set_temporaries_keep_names is called, and nothing in this program calls it. The
    // type shows that arrays print as element and length.
    EXPECT_EQ(print(var(glsl_type_lookup_array(&glsl_type_vec2, 3), "a", ir_var_temporary)),
              "(declare (temporary ) (array vec2 3) compiler_temp)");
}

TEST_F(IrPrint, StatementForms) {
    ir_if *i = ir_new<ir_if>(ctx, bools({true}));
    i->then_list.append_node(ir_new<ir_barrier>(ctx));
    // The empty else list prints as a bare pair of brackets, while the filled one gets a line per
    // node. The blank line comes from the barrier, which ends its own line before the list adds
    // another; the break in the loop below does not.
    EXPECT_EQ(print(i), "(if (constant bool (1)) (\n  (barrier)\n\n)\n())\n");
    ir_variable *x = var(&glsl_type_vec4, "x");
    // The mask 0x9 is binary 1001, so bits 0 and 3 select x and w and print as (xw). The condition
    // is the third argument here but the first operand in the text.
    ir_assignment *a = ir_build_assign(ref(x), ir_build_swizzle_xxxx(floats({1.5f})), bools({false}), 0x9u);
    EXPECT_EQ(print(a), "(assign (constant bool (0))  (xw) (var_ref x)  (swiz xxxx (constant float (1.500000)) )) ");
    ir_loop *loop = ir_new<ir_loop>(ctx);
    loop->body.append_node(ir_new<ir_loop_jump>(ctx, int(ir_jump_break)));
    EXPECT_EQ(print(loop), "(loop (\n  break\n))\n");
    EXPECT_EQ(print(ir_new<ir_return>(ctx, ints({3}))), "(return (constant int (3)) )");
    EXPECT_EQ(print(ir_new<ir_discard>(ctx)), "(discard )");
    EXPECT_EQ(print(ir_rvalue::make_error_value(ctx)), "error");
    EXPECT_EQ(print(ir_build_neg(floats({2.0f}))), "(expression float neg (constant float (2.000000)) ) ");
}

TEST_F(IrPrint, TextureOperandsByOperation) {
    ir_variable *s = var(&glsl_type_sampler2D, "s", ir_var_uniform);
    // Every node gets the same sampler, coordinate and level, so differences between the expected
    // texts come from the operation alone. The size query leaves out the coordinate, and ir_lod
    // leaves out the level, although both are set.
    auto make = [&](int op) {
        ir_texture *t = ir_new<ir_texture>(ctx, op);
        t->type = &glsl_type_vec4;
        t->sampler = ref(s);
        t->coordinate = ints({1, 2});
        t->level_info = ints({0});
        return t;
    };
    EXPECT_EQ(print(make(ir_txf)),
              "(txf vec4 (var_ref s)  (constant ivec2 (1 2))  0  (constant int (0)) )");
    EXPECT_EQ(print(make(ir_txs)), "(txs vec4 (var_ref s)   (constant int (0)) )");
    EXPECT_EQ(print(make(ir_lod)), "(lod vec4 (var_ref s)  (constant ivec2 (1 2))  0 1 () )");
}

TEST_F(IrPrint, UserStructuresComeFirstWithTypes) {
    glsl_struct_field members[2] = {{&glsl_type_vec3, "p", -1, 0, 0, 0, 0, 0, -1},
                                    {glsl_type_lookup_array(&glsl_type_float, 2), "w", -1, 0, 0, 0, 0, 0, -1}};
    const glsl_type_desc *s = glsl_type_lookup_struct(members, 2, "Light");
    glsl_language_state state;
    state.num_user_structures = 1;
    state.user_structures = &s;
    exec_node_list list;
    list.append_node(var(s, "l"));
    char address[32];
    // A structure prints as its name, @ and its address, which changes from run to run. The
    // expectation therefore formats the same pointer with %p instead of holding a fixed text.
    snprintf(address, sizeof address, "%p", static_cast<const void *>(s));
    FILE *f = tmpfile();
    ir_print_with_types(f, &list, &state);
    const std::string a = address;
    EXPECT_EQ(read_back(f), "(structure (Light) (Light@" + a + ") (2) (\n"
                            "\t((vec3)(p))\n"
                            "\t(((array float 2))(w))\n"
                            ")\n"
                            "(\n"
                            "(declare () Light@" + a + " l)\n"
                            ")\n");
}

TEST_F(IrPrint, NumberFormats) {
    // Six fixed decimals would turn 1e-7 into 0.000000, so a value this small is expected in
    // hexadecimal, which loses no bits. The large value takes an exponent, and an exact zero stays
    // plain.
    EXPECT_EQ(print(floats({1e-7f})), "(constant float (0x1.ad7f2ap-24)) ");
    EXPECT_EQ(print(floats({2e6f})), "(constant float (2.000000e+06)) ");
    EXPECT_EQ(print(floats({0.5f, 0.0f})), "(constant vec2 (0.500000 0.000000)) ");
    EXPECT_EQ(print(doubles({0.0})), "(constant double (0.0)) ");
    // This value is above the largest int32_t, so printing it as signed would give -294967296.
    EXPECT_EQ(print(uints({4000000000u})), "(constant uint (4000000000)) ");
}

TEST_F(IrPrint, UnnamedParametersAndDuplicateNamesAreNumbered) {
    // The only test of this program that prints unnamed or duplicate names: the counters are
    // process-wide and start at 1 (used, then incremented) and 1 (incremented, then used).
    ir_function *f = ir_new<ir_function>(ctx, "f");
    ir_function_signature *sig = ir_new<ir_function_signature>(ctx, &glsl_type_void);
    sig->parameters.append_node(var(&glsl_type_float, nullptr, ir_var_function_in));
    ir_variable *x1 = var(&glsl_type_float, "x");
    ir_variable *x2 = var(&glsl_type_float, "x");
    sig->body.append_node(x1);
    sig->body.append_node(x2);
    // The references must repeat the names chosen at the declarations: x2 appears as x@2 in both
    // places, which keeps the two variables apart in the text.
    sig->body.append_node(ir_build_assign(ref(x2), ref(x1)));
    f->add_signature(sig);
    const std::string text = print(f);
    EXPECT_EQ(text,
              "( function f\n"
              "  (signature void\n"
              "    (parameters\n"
              "      (declare (in ) float parameter@1)\n"
              "    )\n"
              "    (\n"
              "      (declare () float x)\n"
              "      (declare () float x@2)\n"
              "      (assign  (x) (var_ref x@2)  (var_ref x) ) \n"
              "    ))\n"
              "\n"
              ")\n\n");
}

TEST_F(IrPrint, ClonedTreePrintsAsTheOriginal) {
    exec_node_list program;
    ir_variable *u = var(&glsl_type_vec4, "u", ir_var_uniform);
    ir_variable *s = var(&glsl_type_sampler2D, "tex", ir_var_uniform);
    program.append_node(u);
    program.append_node(s);
    ir_function *helper = ir_new<ir_function>(ctx, "helper");
    ir_function_signature *hs = ir_new<ir_function_signature>(ctx, &glsl_type_float);
    ir_variable *p = var(&glsl_type_float, "p", ir_var_function_in);
    hs->parameters.append_node(p);
    hs->body.append_node(ir_new<ir_return>(ctx, ir_build_mul(ref(p), floats({2.0f}))));
    helper->add_signature(hs);
    program.append_node(helper);
    ir_function *main_fn = ir_new<ir_function>(ctx, "main");
    ir_function_signature *ms = ir_new<ir_function_signature>(ctx, &glsl_type_void);
    // All variable names in this program differ on purpose. A repeated name would take a number
    // from the process-wide counter, and the second printing could then differ from the first.
    ir_variable *t = var(&glsl_type_vec4, "t");
    ir_variable *r = var(&glsl_type_float, "r");
    ms->body.append_node(t);
    ms->body.append_node(r);
    ir_texture *tex = ir_new<ir_texture>(ctx, int(ir_tex));
    tex->type = &glsl_type_vec4;
    tex->sampler = ref(s);
    tex->coordinate = ir_build_swizzle_xy(ref(u));
    ms->body.append_node(ir_build_assign(ref(t), tex));
    exec_node_list args;
    args.append_node(ir_build_swizzle_x(ref(t)));
    ms->body.append_node(ir_new<ir_call>(ctx, hs, ref(r), &args));
    ir_if *branch = ir_new<ir_if>(ctx, ir_build_less(ref(r), floats({0.5f})));
    branch->then_list.append_node(ir_new<ir_discard>(ctx));
    branch->else_list.append_node(ir_build_assign(ref(t), ir_build_swizzle_wwww(ref(t)), 0x3u));
    ms->body.append_node(branch);
    ir_loop *loop = ir_new<ir_loop>(ctx);
    loop->body.append_node(ir_new<ir_loop_jump>(ctx, int(ir_jump_break)));
    ms->body.append_node(loop);
    main_fn->add_signature(ms);
    program.append_node(main_fn);

    exec_node_list copy;
    // The copy gets a pool of its own, so its nodes are separate from the fixture's and can be
    // released on their own.
    void *other = pool_new_context();
    ir_list_clone_into(other, &copy, &program);
    const std::string original = print_list(&program);
    // Checking for a known call first shows that the text has real content; two empty texts would
    // also be equal.
    EXPECT_NE(original.find("(call helper (var_ref r)  ((swiz x (var_ref t) )))"), std::string::npos) << original;
    EXPECT_EQ(print_list(&copy), original);
    pool_free(other);
}

}  // namespace
