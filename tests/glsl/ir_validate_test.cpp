// The IR validator: a valid tree passes; each kind of violation ends the process with its
// message. The validator writes to standard output, which the death tests send to stderr.
#include <unistd.h>

#include "glsl/ir_builder.h"
#include "glsl/ir_validate.h"
#include "ir_test_util.h"

namespace {

// Builds small programs, each with one chosen defect, and checks that validating them ends the
// process with the right message. The death tests run this function in a child process, where it
// redirects standard output and then calls the validator; valid trees and the untyped-node report
// run directly in the test process.
void validate_to_stderr(exec_node_list *list) {
    // Text still waiting in the buffer must go out before the redirection, or it would land in the
    // stream that the death test matches.
    fflush(stdout);
    // Makes descriptor 1 refer to standard error, because EXPECT_DEATH looks only there. The
    // change stays in the child process.
    dup2(2, 1);
    ir_validate_tree(list);
}

class IrValidate : public IrTest {
protected:
    // In this style the child starts the test program again and runs the test from its beginning
    // up to the death statement, so the setup must give the same trees each time.
    IrValidate() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(IrValidate, AValidTreePasses) {
    exec_node_list list;
    ir_variable *v = var(&glsl_type_vec4, "v");
    ir_variable *a = var(glsl_type_lookup_array(&glsl_type_float, 4), "a");
    // The highest valid index of four elements is 3, so this sits exactly on the limit; the
    // failing case below uses 4.
    a->max_access = 3;
    list.append_node(v);
    list.append_node(a);
    // The mask 0x7 selects x, y and z, which matches the three values on the right even though the
    // variable has four components.
    list.append_node(ir_build_assign(ref(v), floats({1, 2, 3}), 0x7u));
    ir_if *i = ir_new<ir_if>(ctx, ir_build_less(ir_new<ir_dereference_array>(ctx, a, ints({1})), floats({0.0f})));
    i->then_list.append_node(ir_new<ir_discard>(ctx, bools({true})));
    list.append_node(i);
    ir_validate_tree(&list);
    SUCCEED();
}

TEST_F(IrValidate, ViolationsEndTheProcessWithTheirMessage) {
    ir_variable *v = var(&glsl_type_vec4, "v");
    ir_variable *a = var(glsl_type_lookup_array(&glsl_type_float, 4), "a");
    ir_constant *shared = floats({1.0f});

    exec_node_list twice;
    twice.append_node(v);
    // The same constant node is both operands of the addition. A tree needs a separate node for
    // every place, even for equal values.
    twice.append_node(ir_build_assign(ref(v), ir_build_swizzle_xxxx(ir_build_add(shared, shared))));
    EXPECT_DEATH(validate_to_stderr(&twice), "Instruction node present twice in ir tree:");

    exec_node_list undeclared;
    // The variable exists but is not put in this list, and a reference needs its declaration in
    // the tree.
    undeclared.append_node(ir_build_assign(ref(v), floats({1, 2, 3, 4})));
    EXPECT_DEATH(validate_to_stderr(&undeclared), "specifies undeclared variable `v'");

    exec_node_list count;
    count.append_node(v);
    // The mask 0x3 writes two channels while three values are supplied, hence the 2 and 3 in the
    // message.
    count.append_node(ir_build_assign(ref(v), floats({1, 2, 3}), 0x3u));
    EXPECT_DEATH(validate_to_stderr(&count), "matching RHS vector size \\(2 LHS, 3 RHS\\)");

    exec_node_list zero_mask;
    zero_mask.append_node(v);
    zero_mask.append_node(ir_build_assign(ref(v), floats({1, 2, 3}), 0x0u));
    EXPECT_DEATH(validate_to_stderr(&zero_mask), "Assignment LHS is vector, but write mask is 0:");

    exec_node_list float_index;
    float_index.append_node(a);
    // The return only serves to carry the array access into an instruction list.
    float_index.append_node(ir_new<ir_return>(ctx, ir_new<ir_dereference_array>(ctx, a, floats({1.0f}))));
    EXPECT_DEATH(validate_to_stderr(&float_index), "does not have integer index: float");

    exec_node_list vector_index;
    vector_index.append_node(a);
    vector_index.append_node(ir_new<ir_return>(ctx, ir_new<ir_dereference_array>(ctx, a, ints({1, 2}))));
    EXPECT_DEATH(validate_to_stderr(&vector_index), "does not have scalar index: ivec2");

    exec_node_list bad_if;
    bad_if.append_node(ir_new<ir_if>(ctx, ints({1})));
    EXPECT_DEATH(validate_to_stderr(&bad_if), "ir_if condition int type instead of bool.");

    ir_variable *bounded = var(glsl_type_lookup_array(&glsl_type_float, 4), "b");
    bounded->max_access = 4;
    exec_node_list access;
    access.append_node(bounded);
    EXPECT_DEATH(validate_to_stderr(&access), "maximum access out of bounds \\(4 vs 3\\)");

    ir_variable *builtin = var(&glsl_type_vec4, "gl_Color", ir_var_uniform);
    exec_node_list state;
    state.append_node(builtin);
    EXPECT_DEATH(validate_to_stderr(&state), "built-in uniform has no state");

    ir_variable *channel_source = var(&glsl_type_vec2, "c");
    exec_node_list channel;
    channel.append_node(channel_source);
    // A vec2 has channels 0 and 1, so selecting channel 3 reaches past its end.
    channel.append_node(ir_new<ir_return>(ctx, ir_new<ir_swizzle>(ctx, ref(channel_source), 3u, 0u, 0u, 0u, 1u)));
    EXPECT_DEATH(validate_to_stderr(&channel), "specifies a channel not present in the value.");
}

TEST_F(IrValidate, CallsMatchTheirCallee) {
    ir_function *f = ir_new<ir_function>(ctx, "f");
    ir_function_signature *sig = ir_new<ir_function_signature>(ctx, &glsl_type_float);
    sig->parameters.append_node(var(&glsl_type_float, "o", ir_var_function_out));
    f->add_signature(sig);
    ir_variable *r = var(&glsl_type_float, "r");

    exec_node_list no_storage_params;
    no_storage_params.append_node(floats({1.0f}));
    exec_node_list no_storage;
    // The constant would also be wrong for an out parameter, but the missing storage is reported
    // first. The next case supplies the storage so that the argument check is reached.
    no_storage.append_node(ir_new<ir_call>(ctx, sig, nullptr, &no_storage_params));
    EXPECT_DEATH(validate_to_stderr(&no_storage), "ir_call has non-void callee but no return storage");

    exec_node_list constant_out_params;
    constant_out_params.append_node(floats({1.0f}));
    exec_node_list constant_out;
    constant_out.append_node(r);
    constant_out.append_node(ir_new<ir_call>(ctx, sig, ref(r), &constant_out_params));
    EXPECT_DEATH(validate_to_stderr(&constant_out), "ir_call out/inout parameters must be lvalues:");

    exec_node_list wrong_count;
    wrong_count.append_node(r);
    // A null argument list means no arguments, while the callee declares one parameter.
    wrong_count.append_node(ir_new<ir_call>(ctx, sig, ref(r), nullptr));
    EXPECT_DEATH(validate_to_stderr(&wrong_count), "ir_call has the wrong number of parameters:");
}

TEST_F(IrValidate, UntypedNodesAreReportedWithoutStopping) {
    // This check returns instead of ending the process, so output is captured here and no child is
    // needed. Only the error value leaves text; the typed constant adds nothing.
    testing::internal::CaptureStdout();
    ir_report_untyped_node(ir_rvalue::make_error_value(ctx));
    ir_report_untyped_node(floats({1.0f}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Instruction node with unset type\nerror\n");
}

}  // namespace
