// Matrix operations to vectors (by value before and after, and by shape), and the small
// rewrites: output reads, discard flow, matrix flipping and unused built-ins.
#include <string>

#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Even positions climb by 1.25 per index and odd ones fall by 0.5, so the elements differ and a
// swapped row and column shows up in the results. For n = 4 and first = 1.0 the values are 1, 0.5,
// 3.5 and -0.5, returned as the bit patterns of the floats.
std::vector<uint32_t> words_of(unsigned n, float first) {
    std::vector<float> v;
    for (unsigned i = 0; i < n; ++i) v.push_back(first + float(i) * (i % 2 ? -0.5f : 1.25f));
    std::vector<uint32_t> out;
    for (float f : v) out.push_back(float_words({f})[0]);
    return out;
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Reads, lowers and prints a program.
std::string lowered(const std::string &program, bool (*pass)(exec_node_list *)) {
    scoped_pool pool;
    exec_node_list list;
    std::string error;
    if (!ir_test_read(pool.ctx, program.c_str(), &list, &error)) return "read error: " + error;
    pass(&list);
    return ir_test_print(&list);
}

TEST(LowerMatOpToVec, ProductsSumsAndComparisonsKeepTheirValues) {
    struct row {
        // Operand and result types are given by name because they are pasted into the program
        // text. The mask is the write mask of the assignment with its trailing space; it is empty
        // for matrix results and lists the components for scalars and vectors.
        const char *a_type, *b_type, *o_type, *op, *mask;
        unsigned a_words, b_words;
        const char *shape;  // what the lowered text contains
        size_t shape_count;
    };
    // The shape counts follow from the columns: a mat2 result is written in 2 columns, vec3 * mat3
    // takes a dot product per column, and mat3x2 * vec3 sums 3 scaled vec2 columns. The word
    // counts are columns times rows, so a mat2x3 has 6.
    const row rows[] = {
        {"mat2", "mat2", "mat2", "*", "() ", 4, 4, "(assign (xy) (array_ref (var_ref o)", 2},
        {"vec3", "mat3", "vec3", "*", "(xyz) ", 3, 9, "dot", 3},
        {"float", "mat4", "mat4", "*", "() ", 1, 16, "(assign (xyzw) (array_ref (var_ref o)", 4},
        {"mat3x2", "vec3", "vec2", "*", "(xy) ", 6, 3, "(expression vec2 *", 3},
        {"mat2x3", "mat3x2", "mat3", "*", "() ", 6, 6, "(assign (xyz) (array_ref (var_ref o)", 3},
        {"mat3", "mat3", "mat3", "-", "() ", 9, 9, "(expression vec3 -", 3},
        {"mat3", "mat3", "bool", "all_equal", "(x) ", 9, 9, "mat_cmp_bvec", 5},
        {"mat2", "mat2", "bool", "any_nequal", "(x) ", 4, 4, "any_nequal", 2},
    };
    for (const row &r : rows) {
        const std::string program = std::string("(declare (uniform) ") + r.a_type + " a) (declare (uniform) " + r.b_type +
                                    " b) (declare (shader_out) " + r.o_type + " o) (assign " + r.mask +
                                    "(var_ref o) (expression " + r.o_type + " " + r.op + " (var_ref a) (var_ref b)))";
        SCOPED_TRACE(program);
        const glsl_type_desc *at = nullptr, *bt = nullptr;
        // This list covers the operand types of the table, not the result types. A row with a new
        // operand type needs an entry here, or the assertion below ends the whole test before the
        // later rows run.
        for (const glsl_type_desc *t : {&glsl_type_float, &glsl_type_vec3, &glsl_type_mat2, &glsl_type_mat3, &glsl_type_mat4,
                                        &glsl_type_mat3x2, &glsl_type_mat2x3}) {
            if (std::string(t->name) == r.a_type) at = t;
            if (std::string(t->name) == r.b_type) bt = t;
        }
        ASSERT_TRUE(at && bt);
        // The second set starts both operands at 0.5, so where the types agree the operands are
        // equal: all_equal must give true and any_nequal false. The first set, starting at 1.0 and
        // -2.0, gives the opposite answers.
        const std::vector<ir_test_inputs> inputs = {
            {{"a", {at, words_of(r.a_words, 1.0f)}}, {"b", {bt, words_of(r.b_words, -2.0f)}}},
            {{"a", {at, words_of(r.a_words, 0.5f)}}, {"b", {bt, words_of(r.b_words, 0.5f)}}},
        };
        expect_same_values(program.c_str(), lower_mat_op_to_vec, inputs, {"o"});
        const std::string text = lowered(program, lower_mat_op_to_vec);
        // Equal values alone would not show that anything was lowered, because an untouched
        // program also agrees with itself. The count shows that the matrix operation became vector
        // operations.
        EXPECT_EQ(count(text, r.shape), r.shape_count) << text;
    }
}

// Result columns are written one at a time, and a product column reads both columns of m. Once
// m[0] held its new value, m[1] would be computed from it, so the old m must be saved in a
// temporary. The second operand n is not a target and needs no copy.
TEST(LowerMatOpToVec, AResultThatIsAlsoAnOperandIsCopiedFirst) {
    const std::string program = "(declare (uniform) mat2 n) (declare (temporary) mat2 m) (declare (shader_out) mat2 o)"
                                "(assign () (var_ref m) (var_ref n))"
                                "(assign () (var_ref m) (expression mat2 * (var_ref m) (var_ref n)))"
                                "(assign () (var_ref o) (var_ref m))";
    const std::string text = lowered(program, lower_mat_op_to_vec);
    EXPECT_EQ(count(text, "mat_op_to_vec"), 1u + 1u + 4u) << text;  // declared, copied, read in 2 x 2 products
    expect_same_values(program.c_str(), lower_mat_op_to_vec, {{{"n", {&glsl_type_mat2, words_of(4, 1.5f)}}}}, {"o"});
    // Nothing to do without a matrix operand.
    const pass_case plain{"no matrix", "(declare (uniform) vec2 a) (declare (shader_out) vec2 o)"
                                       "(assign (xy) (var_ref o) (expression vec2 * (var_ref a) (var_ref a)))",
                          nullptr};
    expect_pass_case(plain, lower_mat_op_to_vec);
}

#define MAIN(body) "(function main (signature void (parameters) (" body ")))"

TEST(LowerSmallPasses, OutputReadsGoThroughATemporaryCopiedAtReturnsAndTheEnd) {
    // With c true, o.x takes the 2.0 of o.y and the early return gives (2, 2, 3, 4). With c false,
    // o.y takes the 1.0 of o.x and the end of main gives (1, 1, 3, 4). These are the bit patterns
    // expected from the runs below.
    const std::string program = "(declare (shader_out) vec4 o) (declare (uniform) bool c)" MAIN(
        "(assign (xyzw) (var_ref o) (constant vec4 (1.0 2.0 3.0 4.0)))"
        "(if (var_ref c) ((assign (x) (var_ref o) (swiz y (var_ref o))) (return)) ())"
        "(assign (y) (var_ref o) (swiz x (var_ref o)))");
    for (int stage : {0, 1}) {
        scoped_pool pool;
        exec_node_list list;
        std::string error;
        ASSERT_TRUE(ir_test_read(pool.ctx, program.c_str(), &list, &error)) << error;
        lower_output_reads(stage, &list);
        const std::string text = ir_test_print(&list);
        if (stage == 1) {  // tessellation control keeps its outputs
            EXPECT_EQ(count(text, "(declare (temporary)"), 0u) << text;
            continue;
        }
        EXPECT_EQ(count(text, "(declare (temporary) vec4 o"), 1u) << text;
        // The pattern stops after the second o because the temporary's name begins with o and the
        // rest of that name is left open. A missing copy before the return would lose the 2.0
        // written in the if.
        EXPECT_EQ(count(text, "(assign (xyzw) (var_ref o) (var_ref o"), 2u) << text;  // before the return and at the end
        for (bool cond : {false, true})
            EXPECT_EQ(ir_test_run(&list, {{"c", {&glsl_type_bool, {cond ? 1u : 0u}}}}, {"o"}),
                      cond ? " 40000000 40000000 40400000 40800000" : " 3f800000 3f800000 40400000 40800000");
    }
}

// An output written once before several emissions is copied out at each of them, as is one
// written between them (the form an unrolled loop of EmitVertex calls takes).
TEST(LowerSmallPasses, OutputsWrittenOnceAreCopiedAtEveryEmission) {
    // GLSL leaves outputs undefined after EmitVertex, so a value written once has to be stored
    // again ahead of later emissions. No write stands between the second and third emissions here,
    // so the third must repeat (2, 0, 0, 1) and layer 3 from the temporaries.
    const std::string program = "(declare (shader_out) int layer) (declare (shader_out) vec4 p)" MAIN(
        "(assign (x) (var_ref layer) (constant int (3)))"
        "(assign (xyzw) (var_ref p) (constant vec4 (1.0 0.0 0.0 1.0)))"
        "(emit-vertex (constant int (0)))"
        "(assign (xyzw) (var_ref p) (constant vec4 (2.0 0.0 0.0 1.0)))"
        "(emit-vertex (constant int (0)))"
        "(emit-vertex (constant int (0)))");
    scoped_pool pool;
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(pool.ctx, program.c_str(), &list, &error)) << error;
    lower_output_reads(3, &list);
    const std::string text = ir_test_print(&list);
    EXPECT_EQ(count(text, "(declare (temporary) int layer"), 1u) << text;
    EXPECT_EQ(count(text, "(declare (temporary) vec4 p"), 1u) << text;
    // Before each of the three emissions and at the end of main.
    EXPECT_EQ(count(text, "(assign (x) (var_ref layer) (var_ref layer"), 4u) << text;
    EXPECT_EQ(count(text, "(assign (xyzw) (var_ref p) (var_ref p"), 4u) << text;
}

TEST(LowerSmallPasses, DiscardInALoopBreaksItThroughTheFlag) {
    // The first discard is conditional and the last one is not, which gives the two forms of the
    // flag update: the condition itself is stored in the first case and the constant true in the
    // second. The last discard stands outside the loop and gets no check after it.
    const std::string program = "(declare (uniform) bool c) (declare (uniform) bool d)" MAIN(
        "(loop ((discard (var_ref c)) (if (var_ref d) (continue) ()) break))"
        "(discard)");
    scoped_pool pool;
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(pool.ctx, program.c_str(), &list, &error)) << error;
    lower_discard_flow(&list);
    const std::string text = ir_test_print(&list);
    EXPECT_NE(text.find("(declare (temporary) bool discarded"), std::string::npos) << text;
    EXPECT_NE(text.find("(assign (x) (var_ref discarded) (var_ref c)) (discard (var_ref discarded))"), std::string::npos) << text;
    EXPECT_NE(text.find("(assign (x) (var_ref discarded) (constant bool (1))) (discard)"), std::string::npos) << text;
    // The check ends the loop body and precedes the continue.
    EXPECT_EQ(count(text, "(if (var_ref discarded) (break) ())"), 2u) << text;
    // A continue skips the rest of the body, so the check at its end would be missed on that path;
    // this one has to come directly before the jump.
    EXPECT_NE(text.find("(if (var_ref discarded) (break) ()) continue"), std::string::npos) << text;
}

// The flag has to be shared by f and main: f sets it, and the loop in main reads it after the
// call. So the pass must look for discards in the whole program and not just inside the loop.
TEST(LowerSmallPasses, DiscardFlowNeedsADiscardSomewhere) {
    // A discard in a function the loop calls sets the flag there and breaks the loop.
    const std::string called = "(declare (uniform) bool c)"
                               "(function f (signature void (parameters) ((discard (var_ref c)))))" MAIN(
                                   "(loop ((call f ()) break))");
    // A loop in a program that never discards stays as it was.
    const std::string never = "(declare (uniform) bool c)" MAIN("(loop ((if (var_ref c) (break) ()) break))");
    for (const std::string *program : {&called, &never}) {
        scoped_pool pool;
        exec_node_list list;
        std::string error;
        ASSERT_TRUE(ir_test_read(pool.ctx, program->c_str(), &list, &error)) << error;
        const std::string before = ir_test_print(&list);
        lower_discard_flow(&list);
        const std::string text = ir_test_print(&list);
        if (program == &never) {
            EXPECT_EQ(text, before);
        } else {
            EXPECT_NE(text.find("(assign (x) (var_ref discarded) (var_ref c)) (discard (var_ref discarded))"),
                      std::string::npos) << text;
            EXPECT_NE(text.find("(call f ()) break (if (var_ref discarded) (break) ())"), std::string::npos) << text;
        }
    }
}

// M * v equals v * transpose(M), so the operands can change places when the transposed matrix is
// used. With no declared transpose there is no variable to refer to and the product must stay. The
// declaration of the original matrix remains after the flip even though nothing reads it any more.
TEST(LowerSmallPasses, FlipMatricesOnlyWithTheTransposeDeclared) {
    const char *with = "(declare (uniform) mat4 gl_ModelViewProjectionMatrix) (declare (uniform) mat4 gl_ModelViewProjectionMatrixTranspose)"
                       "(declare (shader_in) vec4 gl_Vertex) (declare (shader_out) vec4 p)"
                       "(assign (xyzw) (var_ref p) (expression vec4 * (var_ref gl_ModelViewProjectionMatrix) (var_ref gl_Vertex)))";
    const char *flipped = "(declare (uniform) mat4 gl_ModelViewProjectionMatrix) (declare (uniform) mat4 gl_ModelViewProjectionMatrixTranspose)"
                          "(declare (shader_in) vec4 gl_Vertex) (declare (shader_out) vec4 p)"
                          "(assign (xyzw) (var_ref p) (expression vec4 * (var_ref gl_Vertex) (var_ref gl_ModelViewProjectionMatrixTranspose)))";
    const char *without = "(declare (uniform) mat4 gl_ModelViewProjectionMatrix) (declare (shader_in) vec4 gl_Vertex) (declare (shader_out) vec4 p)"
                          "(assign (xyzw) (var_ref p) (expression vec4 * (var_ref gl_ModelViewProjectionMatrix) (var_ref gl_Vertex)))";
    // Built-in uniforms read back without their state slots, so the texts are compared directly.
    auto flip = [](const char *text) {
        scoped_pool pool;
        exec_node_list list;
        std::string error;
        if (!ir_test_read(pool.ctx, text, &list, &error)) return error;
        do_flip_matrices(&list);
        return ir_test_print(&list);
    };
    auto printed = [](const char *text) {
        scoped_pool pool;
        exec_node_list list;
        std::string error;
        if (!ir_test_read(pool.ctx, text, &list, &error)) return error;
        return ir_test_print(&list);
    };
    EXPECT_EQ(flip(with), printed(flipped));
    EXPECT_EQ(flip(without), printed(without));
}

TEST(LowerSmallPasses, UnusedImplicitBuiltinsGo) {
    scoped_pool pool;
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(pool.ctx,
                             "(declare (shader_in) vec4 gl_Color) (declare (shader_in) vec4 gl_SecondaryColor)"
                             "(declare (shader_in) vec4 gl_MultiTexCoord0) (declare (shader_out) vec4 gl_FrontColor)"
                             "(declare (uniform) mat4 gl_ModelViewMatrixTranspose) (declare (uniform) vec4 gl_Fog)"
                             "(declare (shader_in) vec4 gl_Vertex)",
                             &list, &error))
        << error;
    // The program text carries neither the origin nor the used bit, so both are set by hand. The
    // result of as_variable() needs no null test because the list holds nothing but declarations.
    for (ir_instruction *ir : exec_list_range<ir_instruction>(list)) {
        ir_variable *v = ir->as_variable();
        const std::string name = v->name;
        v->set_declaration_origin(name == "gl_SecondaryColor" ? ir_var_declared_normally : ir_var_declared_implicitly);
        v->set_bit(ir_var_bits::used, name == "gl_MultiTexCoord0");
    }
    // gl_Vertex matches gl_Color in type, mode, origin and used bit, yet it must stay, so the
    // exception rests on the name. The mode passed here is that of inputs, and the equally unused
    // output gl_FrontColor is kept.
    do_drop_unused_builtins(&list, ir_var_shader_in);
    // gl_Color (implicit, unused) and gl_Fog (an unused uniform) go; the redeclared, the used,
    // the output, the transpose and gl_Vertex stay.
    EXPECT_EQ(ir_test_print(&list),
              "(declare (shader_in) vec4 gl_SecondaryColor) (declare (shader_in) vec4 gl_MultiTexCoord0) "
              "(declare (shader_out) vec4 gl_FrontColor) (declare (uniform) mat4 gl_ModelViewMatrixTranspose) "
              "(declare (shader_in) vec4 gl_Vertex)");
}

}  // namespace

namespace {

TEST(LowerVector, InsertConstructorAndNoise) {
    const char *insert_const = "(declare (uniform) vec4 v) (declare (uniform) float s) (declare (shader_out) vec4 o)"
                               "(assign (xyzw) (var_ref o) (expression vec4 vector_insert (var_ref v) (var_ref s) (constant int (2))))";
    const char *insert_var = "(declare (uniform) vec3 v) (declare (uniform) float s) (declare (uniform) int i) (declare (shader_out) vec3 o)"
                             "(assign (xyz) (var_ref o) (expression vec3 vector_insert (var_ref v) (var_ref s) (var_ref i)))";
    const char *ctor = "(declare (uniform) float p) (declare (uniform) float q) (declare (shader_out) vec4 o)"
                       "(assign (xyzw) (var_ref o) (expression vec4 vector (constant float (1.0)) (var_ref p) (constant float (0.0)) (var_ref q)))";
    const auto text = [](const char *program, const std::function<bool(exec_node_list *)> &pass, bool *progress) {
        scoped_pool pool;
        exec_node_list list;
        std::string error;
        if (!ir_test_read(pool.ctx, program, &list, &error)) return error;
        *progress = pass(&list);
        return ir_test_print(&list);
    };
    bool progress = false;
    // A constant index picks its component at once: 2 becomes a single write with mask z, even
    // with the flag false.
    std::string t = text(insert_const, [](exec_node_list *l) { return lower_vector_insert(l, false); }, &progress);
    EXPECT_TRUE(progress);
    EXPECT_NE(t.find("(assign (z) (var_ref vec_tmp) (var_ref s))"), std::string::npos) << t;
    // An index known only at run time is left alone unless the flag is true. Then every component
    // of the vec3 gets a test of its own around a masked write, which makes the 3 conditions
    // counted below.
    t = text(insert_var, [](exec_node_list *l) { return lower_vector_insert(l, false); }, &progress);
    EXPECT_FALSE(progress);
    t = text(insert_var, [](exec_node_list *l) { return lower_vector_insert(l, true); }, &progress);
    EXPECT_TRUE(progress);
    EXPECT_EQ(count(t, "(if (var_ref index_condition"), 3u) << t;
    for (const char *mask : {"(assign (x) (var_ref vec_tmp) (var_ref src_temp))", "(assign (y) (var_ref vec_tmp) (var_ref src_temp))",
                             "(assign (z) (var_ref vec_tmp) (var_ref src_temp))"})
        EXPECT_NE(t.find(mask), std::string::npos) << mask << "\n" << t;
    // One run per valid index of the vec3: i = 1, for example, must give (1, 9, 3) both before and
    // after lowering.
    std::vector<ir_test_inputs> inputs;
    for (uint32_t i : {0u, 1u, 2u})
        inputs.push_back({{"v", {&glsl_type_vec3, float_words({1, 2, 3})}}, {"s", {&glsl_type_float, float_words({9})}},
                          {"i", {&glsl_type_int, {i}}}});
    expect_same_values(insert_var, [](exec_node_list *l) { return lower_vector_insert(l, true); }, inputs, {"o"});

    // Constants are gathered into one write and the other operands get a write apiece. Components
    // 0 and 2 hold 1.0 and 0.0, so they become mask xz with a vec2; p and q go to y and w.
    t = text(ctor, [](exec_node_list *l) { return lower_vector_constructors(l, false); }, &progress);
    EXPECT_NE(t.find("(assign (xz) (var_ref vecop_tmp) (constant vec2 (1.000000 0.000000)))"), std::string::npos) << t;
    EXPECT_NE(t.find("(assign (y) (var_ref vecop_tmp) (var_ref p)) (assign (w) (var_ref vecop_tmp) (var_ref q))"), std::string::npos) << t;

    // Extended swizzles: one variable and constants 0, 1 or -1 stay when kept.
    const struct {
        const char *operands;
        // True when the expression must survive with the flag set, that is, when the pass reports
        // no progress. The second row fails to qualify because it reads both a and b, the third
        // because 2.0 is not among the allowed constants.
        bool kept;
    } swizzles[] = {
        {"(swiz x (var_ref a)) (expression float neg (swiz y (var_ref a))) (constant float (0.0)) (constant float (1.0))", true},
        {"(swiz x (var_ref a)) (swiz y (var_ref b)) (constant float (0.0)) (constant float (1.0))", false},
        {"(swiz x (var_ref a)) (swiz y (var_ref a)) (constant float (2.0)) (constant float (1.0))", false},
    };
    for (const auto &s : swizzles) {
        const std::string program = std::string("(declare (uniform) vec4 a) (declare (uniform) vec4 b) (declare (shader_out) vec4 o)"
                                                "(assign (xyzw) (var_ref o) (expression vec4 vector ") + s.operands + "))";
        text(program.c_str(), [](exec_node_list *l) { return lower_vector_constructors(l, true); }, &progress);
        EXPECT_EQ(progress, !s.kept) << s.operands;
    }

    t = text("(declare (uniform) vec3 x) (declare (shader_out) vec3 o) (assign (xyz) (var_ref o) (expression vec3 noise (var_ref x)))",
             lower_noise, &progress);
    EXPECT_TRUE(progress);
    EXPECT_NE(t.find("(constant vec3 (0.000000 0.000000 0.000000))"), std::string::npos) << t;
}

}  // namespace

namespace {

std::string printed_after(const char *program, const std::function<bool(exec_node_list *)> &pass) {
    scoped_pool pool;
    exec_node_list list;
    std::string error;
    if (!ir_test_read(pool.ctx, program, &list, &error)) return error;
    pass(&list);
    return ir_test_print(&list);
}

TEST(LowerBlocksAndArrays, ConstantArraysAndConstantVectorIndices) {
    // o = {1, 2, 3}[i]; p = {1, 2, 3}[i];
    {
        // The nodes are built by hand here. Both reads get their own copy of the constant array,
        // and equal contents are not merged: the pass makes a hidden uniform for o and another for
        // p.
        scoped_pool pool;
        exec_node_list list;
        ir_variable *i = ir_new<ir_variable>(pool.ctx, &glsl_type_int, "i", ir_var_uniform);
        list.append_node(i);
        for (const char *name : {"o", "p"}) {
            ir_variable *out = ir_new<ir_variable>(pool.ctx, &glsl_type_float, name, ir_var_shader_out);
            list.append_node(out);
            exec_node_list values;
            for (float f : {1.0f, 2.0f, 3.0f}) values.append_node(ir_constant::from_float(pool.ctx, f));
            ir_constant *c = ir_constant::from_list(pool.ctx, glsl_type_lookup_array(&glsl_type_float, 3), &values);
            list.append_node(ir_new<ir_assignment>(pool.ctx, ir_new<ir_dereference_variable>(pool.ctx, out),
                                                   ir_new<ir_dereference_array>(pool.ctx, c, ir_new<ir_dereference_variable>(pool.ctx, i))));
        }
        EXPECT_TRUE(lower_const_arrays_to_uniforms(&list));
        const std::string t = ir_test_print(&list);
        EXPECT_EQ(count(t, "(declare (uniform"), 1u + 2u) << t;  // i and one hidden uniform per read
        EXPECT_EQ(count(t, "constarray__"), 4u) << t;            // each declared and read once
        // Element 2 is 3.0, bit pattern 40400000. The inputs name just i, so the array values must
        // come from the hidden uniforms themselves.
        EXPECT_EQ(ir_test_run(&list, {{"i", {&glsl_type_int, {2u}}}}, {"o", "p"}), " 40400000 40400000");
    }

    const struct {
        int index;
        const char *swizzle;
    } rows[] = {{7, "(swiz z (var_ref v))"}, {-2, "(swiz x (var_ref v))"}, {1, "(swiz y (var_ref v))"}};
    // A swizzle has to name an existing component, so the constant index is clamped to the vector:
    // in a vec3, 7 becomes 2 (z) and -2 becomes 0 (x), while 1 stays y.
    for (const auto &r : rows) {
        const std::string program = "(declare (uniform) vec3 v) (declare (shader_out) float o) (assign (x) (var_ref o) "
                                    "(expression float vector_extract (var_ref v) (constant int (" + std::to_string(r.index) + "))))";
        const std::string text = printed_after(program.c_str(), lower_vec_index_to_swizzle);
        EXPECT_NE(text.find(r.swizzle), std::string::npos) << text;
    }
}

TEST(LowerBlocksAndArrays, NamedOutputBlockMembersBecomeVariables) {
    scoped_pool pool;
    // The number after the name is the location, -1 for none: size carries 3, which the loop at
    // the end looks for. color is flat, so the qualifier of a member can be followed onto its
    // variable.
    static const glsl_struct_field members[] = {
        {&glsl_type_vec4, "color", -1, ir_interp_flat, 0, 0, 0, 0, -1},
        {&glsl_type_float, "size", 3, 0, 1, 0, 0, 0, -1},
    };
    const glsl_type_desc *block = glsl_type_lookup_interface(members, 2, 0, "Data");
    const glsl_type_desc *block3 = glsl_type_lookup_array(block, 3);
    exec_node_list list;
    ir_variable *single = ir_new<ir_variable>(pool.ctx, block, "d", ir_var_shader_out);
    single->attach_interface_type(block);
    ir_variable *arr = ir_new<ir_variable>(pool.ctx, block3, "e", ir_var_shader_out);
    arr->attach_interface_type(block);
    ir_variable *ublock = ir_new<ir_variable>(pool.ctx, block, "u", ir_var_uniform);
    ublock->attach_interface_type(block);
    list.append_node(single);
    list.append_node(arr);
    list.append_node(ublock);
    // d.color = vec4(1); e[2].size = u.size;
    list.append_node(ir_new<ir_assignment>(pool.ctx, ir_new<ir_dereference_record>(pool.ctx, single, "color"),
                                           ir_constant::from_float(pool.ctx, 1.0f, 4)));
    list.append_node(ir_new<ir_assignment>(
        pool.ctx,
        ir_new<ir_dereference_record>(pool.ctx, ir_new<ir_dereference_array>(pool.ctx, arr, ir_constant::from_int(pool.ctx, 2)), "size"),
        ir_new<ir_dereference_record>(pool.ctx, ublock, "size")));
    // d and e share the type Data and its member names, yet each instance gets variables of its
    // own, two per block. For e the array moves from the block to the member, so e[2].size turns
    // into element 2 of a float array of 3 called size.
    lower_named_interface_blocks(pool.ctx, &list);
    const std::string t = ir_test_print(&list);
    EXPECT_EQ(count(t, "shader_out"), 4u) << t;  // two members each of d and e
    EXPECT_NE(t.find("(declare (shader_out flat) vec4 color"), std::string::npos) << t;
    EXPECT_NE(t.find("(array float 3) size"), std::string::npos) << t;
    EXPECT_NE(t.find("(assign (x) (array_ref (var_ref size"), std::string::npos) << t;
    EXPECT_NE(t.find("(record_ref (var_ref u) size)"), std::string::npos) << t;  // the uniform block stays
    // size has a location and color has none. size appears once for d and once for e, so 2
    // variables must carry location 3, and the color variables must not be marked explicit.
    int with_location = 0;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(list))
        if (ir_variable *v = ir->as_variable(); v && v->has_bit(ir_var_bits::explicit_location)) {
            EXPECT_EQ(v->location, 3);
            ++with_location;
        }
    EXPECT_EQ(with_location, 2);
}

}  // namespace

namespace {

// A shader record over IR read from text.
struct shader_fixture {
    // Declared first because list is allocated from it in its initializer, and so destroyed last,
    // after the members that refer to it.
    scoped_pool pool;
    gl_shader shader{};
    exec_node_list *list = exec_node_list_alloc(pool.ctx);
    // shader.ir and list are the same list, so a test can hand the shader to a pass and then print
    // f.list to see the result. The return value lets the caller stop with an ASSERT, as the
    // EXPECT here does not end the test.
    bool read(const std::string &text, uint32_t stage) {
        shader.stage = stage;
        shader.ir = list;
        std::string error;
        const bool ok = ir_test_read(pool.ctx, text.c_str(), list, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Searches the top level of the list, not function bodies, and returns the first match. A null
    // result is a valid answer, used below to show that gl_BaseVertex was not added.
    ir_variable *variable(const char *name) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*list))
            if (ir_variable *v = ir->as_variable(); v && v->name && std::string(v->name) == name) return v;
        return nullptr;
    }
};

#define VMAIN(body) "(function main (signature void (parameters) (" body ")))"

TEST(LowerBuiltinVariables, ClipDistancePacksFourPerVector) {
    // Element n lives in vector n / 4, component n % 4, so 8 floats need 2 vec4s and element 6 is
    // component 2 of vector 1. src is filled at 2 and 6 alone and element 5 is written directly;
    // the other elements get no defined value, so the reads keep to these.
    const std::string program =
        "(declare (shader_out) (array float 8) gl_ClipDistance) (declare (uniform) uint u) (declare (temporary) (array float 8) src)"
        "(declare (shader_out) float o) (declare (shader_out) float p)" VMAIN(
            "(assign (x) (array_ref (var_ref src) (constant int (2))) (constant float (3.0)))"
            "(assign (x) (array_ref (var_ref src) (constant int (6))) (constant float (7.0)))"
            "(assign () (var_ref gl_ClipDistance) (var_ref src))"
            "(assign (x) (array_ref (var_ref gl_ClipDistance) (constant int (5))) (constant float (9.0)))"
            "(assign (x) (var_ref o) (array_ref (var_ref gl_ClipDistance) (constant int (6))))"
            "(assign (x) (var_ref p) (array_ref (var_ref gl_ClipDistance) (var_ref u)))");
    shader_fixture f;
    ASSERT_TRUE(f.read(program, 0));
    EXPECT_TRUE(lower_clip_distance(&f.shader));
    const std::string t = ir_test_print(f.list);
    EXPECT_NE(t.find("(declare (shader_out) (array vec4 2) gl_ClipDistanceVORN)"), std::string::npos) << t;
    EXPECT_NE(t.find("(expression float vector_extract (array_ref (var_ref gl_ClipDistanceVORN) (constant int (1))) (constant int (2)))"),
              std::string::npos) << t;
    EXPECT_EQ(count(t, "vector_insert"), 8u + 1u) << t;  // the whole-array copy, element by element, and the single write
    EXPECT_NE(t.find("(expression int u2i (var_ref u))"), std::string::npos) << t;
    // The reads see what the writes stored.
    for (uint32_t u : {5u, 2u}) {
        // o reads element 6, which is 7.0 (40e00000). p reads element 5 as 9.0 (41100000), showing
        // that the later write replaced the copied value, or element 2 as 3.0 (40400000).
        const std::string want = u == 5 ? " 40e00000 41100000" : " 40e00000 40400000";
        EXPECT_EQ(ir_test_run(f.list, {{"u", {&glsl_type_uint, {u}}}}, {"o", "p"}), want);
    }
}

TEST(LowerBuiltinVariables, TessLevelsAndVertexId) {
    const std::string tess = "(declare (shader_out) (array float 2) gl_TessLevelInner) (declare (uniform) float x)" VMAIN(
        "(assign (x) (array_ref (var_ref gl_TessLevelInner) (constant int (1))) (var_ref x))");
    // The same text is read for two stages because the outcome hangs on shader.stage: for stage 4
    // the pass must report no change, for stage 1 it lowers the array.
    shader_fixture frag;
    ASSERT_TRUE(frag.read(tess, 4));
    EXPECT_FALSE(lower_tess_level(&frag.shader));
    shader_fixture tcs;
    ASSERT_TRUE(tcs.read(tess, 1));
    EXPECT_TRUE(lower_tess_level(&tcs.shader));
    const std::string t = ir_test_print(tcs.list);
    EXPECT_NE(t.find("(assign (y) (var_ref gl_TessLevelInnerVORN) (var_ref x))"), std::string::npos) << t;

    const std::string vs = "(declare (sys) int gl_VertexID) (declare (sys) int base) (declare (shader_out) int o)" VMAIN(
        "(assign (x) (var_ref o) (var_ref gl_VertexID))");
    for (bool declares_base : {false, true}) {
        shader_fixture f;
        ASSERT_TRUE(f.read(vs, 0));
        f.variable("gl_VertexID")->location = 0;
        // The name base says nothing to the pass; the location decides. At 3 the variable is taken
        // as the base vertex and reused, at 7 it is not, and the pass has to declare gl_BaseVertex
        // itself.
        f.variable("base")->location = declares_base ? 3 : 7;
        EXPECT_TRUE(lower_vertex_id(&f.shader));
        const std::string text = ir_test_print(f.list);
        EXPECT_NE(text.find("(assign (x) (var_ref __VertexID) (expression int + (var_ref gl_VertexIDVORN) (var_ref " +
                            std::string(declares_base ? "base" : "gl_BaseVertex") + ")))"),
                  std::string::npos) << text;
        EXPECT_NE(text.find("(assign (x) (var_ref o) (var_ref __VertexID))"), std::string::npos) << text;
        EXPECT_EQ(f.variable("gl_BaseVertex") != nullptr, !declares_base);
    }
}

}  // namespace

namespace {

TEST(LowerUboReference, ReadsAndWritesAtStd140Offsets) {
    // uniform U { float a; vec3 b; layout(row_major) mat3 m; float arr[3]; };  buffer S { vec4 v; };
    static const glsl_struct_field ufields[] = {
        {&glsl_type_float, "a", -1, 0, 0, 0, GLSL_MATRIX_LAYOUT_INHERITED, 0, -1},
        {&glsl_type_vec3, "b", -1, 0, 0, 0, GLSL_MATRIX_LAYOUT_INHERITED, 0, -1},
        {&glsl_type_mat3, "m", -1, 0, 0, 0, GLSL_MATRIX_LAYOUT_ROW_MAJOR, 0, -1},
        {nullptr, "arr", -1, 0, 0, 0, GLSL_MATRIX_LAYOUT_INHERITED, 0, -1},
    };
    // An array type comes from a lookup at run time, so the constant table leaves a null type for
    // arr, and this copy is completed before the interface type is built from it.
    static glsl_struct_field fields[4];
    for (int i = 0; i < 4; ++i) fields[i] = ufields[i];
    fields[3].type = glsl_type_lookup_array(&glsl_type_float, 3);
    const glsl_type_desc *U = glsl_type_lookup_interface(fields, 4, 0, "U");
    static const glsl_struct_field sfields[] = {{&glsl_type_vec4, "v", -1, 0, 0, 0, 0, 0, -1}};
    const glsl_type_desc *S = glsl_type_lookup_interface(sfields, 1, 0, "S");

    // The fourth value is the byte offset. A vec3 and each matrix row are aligned to 16 bytes, so
    // b starts at 16 after the 4-byte a, and m takes 3 * 16 bytes from 32 to 80. The elements of
    // arr are also 16 apart, so the block ends at 80 + 48 = 128.
    gl_uniform_block_member umembers[4] = {{(char *)"a", (char *)"a", fields[0].type, 0, 0},
                                           {(char *)"b", (char *)"b", fields[1].type, 16, 0},
                                           {(char *)"m", (char *)"m", fields[2].type, 32, 1},
                                           {(char *)"arr", (char *)"arr", fields[3].type, 80, 0}};
    gl_uniform_block_member smembers[1] = {{(char *)"v", (char *)"v", &glsl_type_vec4, 0, 0}};
    gl_uniform_block_entry ublock{(char *)"U", umembers, 4, 0, 128, 0, 0};
    gl_uniform_block_entry sblock{(char *)"S", smembers, 1, 0, 16, 1, 0};
    gl_uniform_block_entry *blocks[2] = {&ublock, &sblock};

    shader_fixture f;
    ASSERT_TRUE(f.read("(declare (uniform) int i) (declare (shader_out) vec3 o) (declare (shader_out) vec3 c) (declare (shader_out) float p)"
                       "(declare (shader_out) vec4 w)", 0));
    f.shader.linked.num_uniform_blocks = 2;
    f.shader.linked.uniform_blocks = blocks;
    ir_variable *vars[5];
    const char *names[5] = {"a", "b", "m", "arr", "v"};
    for (int k = 0; k < 5; ++k) {
        const bool storage = k == 4;
        vars[k] = ir_new<ir_variable>(f.pool.ctx, storage ? &glsl_type_vec4 : fields[k].type, names[k],
                                      storage ? ir_var_buffer : ir_var_uniform);
        vars[k]->attach_interface_type(storage ? S : U);
        // For these variables location is the position of the member within its block: k for the
        // members of U, and 0 for v, the single member of S. It has to match the order of umembers
        // and smembers.
        vars[k]->location = storage ? 0 : k;
        f.list->prepend_node(vars[k]);
    }
    void *ctx = f.pool.ctx;
    auto out = [&](const char *name) { return ir_new<ir_dereference_variable>(ctx, f.variable(name)); };
    auto var = [&](int k) { return ir_new<ir_dereference_variable>(ctx, vars[k]); };
    // o = b; c = m[1]; p = arr[i]; v.xz = w.xz (a storage write)
    f.list->append_node(ir_new<ir_assignment>(ctx, out("o"), var(1)));
    f.list->append_node(ir_new<ir_assignment>(ctx, out("c"), ir_new<ir_dereference_array>(ctx, var(2), ir_constant::from_int(ctx, 1))));
    f.list->append_node(ir_new<ir_assignment>(ctx, out("p"), ir_new<ir_dereference_array>(ctx, var(3), out("i"))));
    f.list->append_node(ir_new<ir_assignment>(ctx, var(4), out("w"), nullptr, 5u));
    lower_ubo_reference(&f.shader, f.list);
    const std::string t = ir_test_print(f.list);
    EXPECT_NE(t.find("(expression vec3 ubo_load (constant uint (0)) (expression uint + (var_ref ubo_load_temp_offset) (constant uint (16))))"),
              std::string::npos) << t;
    // A column of a row-major mat3: three float loads 16 bytes apart from byte 32 + 4; and arr[i].
    EXPECT_EQ(count(t, "(expression float ubo_load"), 3u + 1u) << t;
    // In row-major order the element of m in column c and row r is at 32 + 16 * r + 4 * c. With c
    // = 1 that gives 36, 52 and 68, and 80 is the start of arr.
    for (const char *at : {"(constant uint (36))", "(constant uint (52))", "(constant uint (68))", "(constant uint (80))"})
        EXPECT_NE(t.find(at), std::string::npos) << at << "\n" << t;
    // The run-time index adds index * 16 to the offset.
    EXPECT_NE(t.find("(expression uint * (expression uint i2u (var_ref i)) (constant uint (16)))"), std::string::npos) << t;
    // The storage write: the temporary stored with write mask 5.
    EXPECT_NE(t.find("__intrinsic_store_ssbo"), std::string::npos) << t;
    EXPECT_NE(t.find("(var_ref ssbo_store_temp) (constant uint (5))"), std::string::npos) << t;
    // No run-time index reaches a row-major matrix's column offset: o = m[i] loads the three
    // rows whole (bytes 32, 48, 64) and picks component i of each.
    f.list->append_node(ir_new<ir_assignment>(ctx, out("o"), ir_new<ir_dereference_array>(ctx, var(2), out("i"))));
    // The statements lowered by the first run no longer refer to the blocks and stay as they are,
    // so the counts below cover both runs: the vec3 load of b is still there beside the 3 row
    // loads.
    lower_ubo_reference(&f.shader, f.list);
    const std::string d = ir_test_print(f.list);
    EXPECT_EQ(count(d, "vector_extract"), 3u) << d;
    EXPECT_EQ(count(d, "(expression vec3 ubo_load"), 1u + 3u) << d;
    for (const char *at : {"(constant uint (32))", "(constant uint (48))", "(constant uint (64))"})
        EXPECT_NE(d.find(at), std::string::npos) << at << "\n" << d;
}

}  // namespace
