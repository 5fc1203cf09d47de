// Signature matching: exact matches, ranked implicit conversions and the version rules.
#include "ir_test_util.h"

namespace {

// Checks how a call picks a signature from a function's overloads. Each test adds formals to the
// shared function f through overload, builds actuals with args and a language state with at, then
// compares the pointer from the lookup with the signature that should win, or with null when
// nothing matches or two candidates tie. The function f gathers overloads as a test goes on, so
// one added midway changes the later lookups.
class Matching : public IrTest {
protected:
    ir_function_signature *overload(std::initializer_list<const glsl_type_desc *> params,
                                    ir_variable_mode mode = ir_var_function_in,
                                    glsl_builtin_avail_check avail = nullptr) {
        ir_function_signature *sig = ir_new<ir_function_signature>(ctx, &glsl_type_void, avail);
        // Every formal is named p, so a lookup here can tell overloads apart only by type, mode
        // and order.
        for (const glsl_type_desc *t : params) sig->parameters.append_node(var(t, "p", mode));
        f->add_signature(sig);
        return sig;
    }
    // An rvalue is linked in place and can sit in one list at a time, but a finished list can
    // serve several lookups.
    exec_node_list *args(std::initializer_list<ir_rvalue *> values) {
        exec_node_list *list = exec_node_list_alloc(ctx);
        for (ir_rvalue *v : values) list->append_node(v);
        return list;
    }
    glsl_language_state at(unsigned version, bool fp64 = false, bool gpu5 = false) {
        glsl_language_state s;
        s.language_version = version;
        s.ARB_gpu_shader_fp64_enable = fp64;
        s.ARB_gpu_shader5_enable = gpu5;
        return s;
    }
    static bool never(const glsl_language_state *) { return false; }

    ir_function *f = ir_new<ir_function>(ctx, "f");
};

TEST_F(Matching, IntArgumentPicksFloatOverDoubleFrom400) {
    ir_function_signature *ff = overload({&glsl_type_float});
    overload({&glsl_type_double});
    exec_node_list *call = args({ints({1})});
    const glsl_language_state s400 = at(400);
    // Starts as true so that the false expected below must have been written by the lookup.
    bool exact = true;
    EXPECT_EQ(f->matching_signature(&s400, call, true, &exact), ff);
    EXPECT_FALSE(exact);
    // Both conversions exist here, but nothing ranks float above double, so the two overloads tie.
    const glsl_language_state s330_fp64 = at(330, true);
    EXPECT_EQ(f->matching_signature(&s330_fp64, call, true), nullptr) << "ambiguous before 4.00";
    const glsl_language_state s330_gpu5 = at(330, true, true);
    EXPECT_EQ(f->matching_signature(&s330_gpu5, call, true), ff);
    const glsl_language_state s330 = at(330);
    EXPECT_EQ(f->matching_signature(&s330, call, true), ff) << "int converts only to float";
    EXPECT_EQ(f->matching_signature(&s330, args({floats({1.0f})}), true, &exact), ff);
    EXPECT_TRUE(exact);
}

TEST_F(Matching, NoBestCandidateGivesNothing) {
    overload({&glsl_type_uint});
    overload({&glsl_type_float});
    const glsl_language_state s400 = at(400);
    // int to float (rank 2) is not better than int to uint (rank 4), nor worse.
    EXPECT_EQ(f->matching_signature(&s400, args({ints({1})}), true), nullptr);
}

TEST_F(Matching, EachBetterInOneParameterIsAmbiguous) {
    // For two float actuals this overload is exact in the first parameter and converts in the
    // second. The next one is its mirror image, so neither wins.
    overload({&glsl_type_float, &glsl_type_double});
    overload({&glsl_type_double, &glsl_type_float});
    const glsl_language_state s400 = at(400);
    EXPECT_EQ(f->matching_signature(&s400, args({floats({1}), floats({1})}), true), nullptr);
}

TEST_F(Matching, OutAndInoutParameters) {
    ir_function_signature *out = overload({&glsl_type_int}, ir_var_function_out);
    EXPECT_EQ(f->matching_signature(nullptr, args({ref(var(&glsl_type_float, "x"))}), true), out)
        << "the formal's int converts to the float actual";
    // A second function keeps the out overload above from being a candidate. An inout formal needs
    // a conversion in both directions, and float does not convert back to int.
    ir_function *g = ir_new<ir_function>(ctx, "g");
    ir_function_signature *inout = ir_new<ir_function_signature>(ctx, &glsl_type_void);
    inout->parameters.append_node(var(&glsl_type_float, "p", ir_var_function_inout));
    g->add_signature(inout);
    EXPECT_EQ(g->matching_signature(nullptr, args({ref(var(&glsl_type_int, "i"))}), true), nullptr);
}

TEST_F(Matching, ArgumentCountsMustAgree) {
    overload({&glsl_type_float, &glsl_type_float});
    EXPECT_EQ(f->matching_signature(nullptr, args({floats({1})}), true), nullptr);
    EXPECT_EQ(f->matching_signature(nullptr, args({floats({1}), floats({1}), floats({1})}), true), nullptr);
    // One exact and one converted argument make the whole list inexact.
    EXPECT_EQ(ir_params_match_kind(nullptr, &static_cast<ir_function_signature *>(
                                                 ir_instruction::from_link(f->signatures.first_node()))->parameters,
                                   args({floats({1}), ints({1})})),
              int(ir_params_inexact));
}

TEST_F(Matching, BuiltinsFollowTheirPredicate) {
    ir_function_signature *hidden = overload({&glsl_type_float}, ir_var_function_in, never);
    exec_node_list *call = args({floats({1})});
    const glsl_language_state s = at(450);
    EXPECT_EQ(f->matching_signature(&s, call, true), nullptr) << "the predicate rejects the state";
    EXPECT_EQ(f->matching_signature(nullptr, call, true), hidden) << "a null state considers every built-in";
    EXPECT_EQ(f->matching_signature(nullptr, call, false), nullptr) << "built-ins not allowed";
    ir_function_signature *user = overload({&glsl_type_float});
    EXPECT_EQ(f->matching_signature(&s, call, false), user);
    EXPECT_EQ(f->find_exact_signature(&s, call), user);
    // Both overloads take one float. Without a state the predicate hides nothing, and the one
    // added first is returned.
    EXPECT_EQ(f->find_exact_signature(nullptr, call), hidden);
    // The exact search applies no conversion, so an int actual does not reach a float formal.
    EXPECT_EQ(f->find_exact_signature(nullptr, args({ints({1})})), nullptr);
    EXPECT_TRUE(f->has_user_signature());
}

}  // namespace
