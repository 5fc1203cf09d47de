// The built-in function generators: the framework that makes signatures, operands and
// registrations, and one generator per built-in.
#include "glsl/glsl_builtin_generator.h"

#include <limits>
#include <stdio.h>

#include "glsl/glsl_types.h"
#include "util/pool.h"

// --- Framework ---------------------------------------------------------------------------

ir_function_signature *glsl_builtin_generator::make_signature(glsl_type_ref ret, glsl_builtin_avail_check avail,
                                                              std::initializer_list<ir_variable *> params) {
    // The availability test is stored with the signature and not run here. The signature starts
    // without the defined mark; callers that give it a body set that themselves, and intrinsics
    // leave it unset.
    auto *sig = ir_new<ir_function_signature>(pool, ret, avail);
    if (sig == nullptr) {
        failed = true;
        return nullptr;
    }
    // A null parameter only marks the build failed and the signature is still returned, so
    // generators can run on without checking each parameter. The variable itself is linked into
    // the list, so each signature needs parameters of its own.
    for (ir_variable *p : params) {
        if (p == nullptr) failed = true;
        else append(sig->parameters, p);
    }
    return sig;
}

ir_function_signature *glsl_builtin_generator::defined_signature(glsl_type_ref ret, glsl_builtin_avail_check avail,
                                                                 std::initializer_list<ir_variable *> params) {
    ir_function_signature *sig = make_signature(ret, avail, params);
    if (sig != nullptr) sig->defined = true;
    return sig;
}

// May return null; the failure is recorded when the result reaches make_signature or one of the
// node makers.
ir_variable *glsl_builtin_generator::param(glsl_type_ref t, const char *name, ir_variable_mode mode) {
    return ir_new<ir_variable>(pool, t, name, mode);
}

ir_constant *glsl_builtin_generator::const_float(float v, unsigned n) { return ir_constant::from_float(pool, v, n); }
ir_constant *glsl_builtin_generator::const_int(int32_t v, unsigned n) { return ir_constant::from_int(pool, v, n); }
ir_constant *glsl_builtin_generator::const_uint(uint32_t v, unsigned n) { return ir_constant::from_uint(pool, v, n); }
ir_constant *glsl_builtin_generator::const_double(double v) { return ir_constant::from_double(pool, v, 1); }
ir_constant *glsl_builtin_generator::const_data(glsl_type_ref t, const ir_constant_data &data) {
    return ir_new<ir_constant>(pool, t, &data);
}
// Gives a scalar constant even when t is a vector, in double precision for double types and in
// float otherwise. The generators that serve both kinds use it so that an operand's precision
// matches its neighbour's.
ir_constant *glsl_builtin_generator::const_like(glsl_type_ref t, double v) {
    return t->is_double() ? const_double(v) : const_float(float(v));
}

// The makers below take operands that an earlier allocation may have failed to make: a null
// operand makes a null node and marks the build failed, so that it is dropped whole.
bool glsl_builtin_generator::have(std::initializer_list<const void *> operands) {
    for (const void *p : operands) {
        if (p == nullptr) {
            failed = true;
            return false;
        }
    }
    return true;
}

// Makes a new node on every call. The bodies below ask for one per use instead of hanging the same
// node under two parents.
ir_dereference_variable *glsl_builtin_generator::var_deref(ir_variable *v) {
    return have({v}) ? ir_new<ir_dereference_variable>(pool, v) : nullptr;
}
// Indexing a matrix variable with a constant selects a whole column, which can then be read, or
// written through a mask.
ir_dereference_array *glsl_builtin_generator::column_deref(ir_variable *v, int i) {
    ir_constant *index = const_int(i);
    return have({v, index}) ? ir_new<ir_dereference_array>(pool, v, static_cast<ir_rvalue *>(index)) : nullptr;
}
// Column first, then row, as in GLSL's m[column][row]. The matrix generators and their index
// tables use this order throughout.
ir_swizzle *glsl_builtin_generator::matrix_component(ir_variable *v, int column, int row) {
    return component(column_deref(v, column), unsigned(row));
}
// The last argument is the number of components selected; with 1, the three zeros before it are
// fillers.
ir_swizzle *glsl_builtin_generator::component(ir_rvalue *value, unsigned i) {
    return have({value}) ? ir_new<ir_swizzle>(pool, value, i, 0u, 0u, 0u, 1u) : nullptr;
}
ir_swizzle *glsl_builtin_generator::swizzle3(ir_rvalue *value, unsigned x, unsigned y, unsigned z) {
    return have({value}) ? ir_new<ir_swizzle>(pool, value, x, y, z, 0u, 3u) : nullptr;
}
ir_expression *glsl_builtin_generator::unop(int op, ir_rvalue *a) {
    return have({a}) ? ir_new<ir_expression>(pool, op, a) : nullptr;
}
ir_expression *glsl_builtin_generator::binop(int op, ir_rvalue *a, ir_rvalue *b) {
    return have({a, b}) ? ir_new<ir_expression>(pool, op, a, b) : nullptr;
}
ir_expression *glsl_builtin_generator::triop(int op, ir_rvalue *a, ir_rvalue *b, ir_rvalue *c) {
    return have({a, b, c}) ? ir_new<ir_expression>(pool, op, a, b, c) : nullptr;
}
// Scalars have no dot operation here, so they are multiplied instead, which lets length, reflect
// and refract share one body for float and vector types. Only a is checked first because its type
// is read; binop checks b.
ir_expression *glsl_builtin_generator::dot(ir_rvalue *a, ir_rvalue *b) {
    return have({a}) ? binop(a->type->is_scalar() ? ir_op_mul : ir_op_dot, a, b) : nullptr;
}

void glsl_builtin_generator::append(exec_node_list &list, ir_instruction *instruction) {
    if (have({instruction})) list.append_node(instruction);
}

void glsl_builtin_generator::emit(ir_function_signature *sig, ir_instruction *instruction) {
    append(sig->body, instruction);
}

// A mask of 0 stands for the whole destination: 0xF for a matrix, otherwise one bit per row, so a
// vec3 gives (1 << 3) - 1 = 7 and a scalar gives 1. Writes to part of a vector pass their own
// bits, with a right side that holds just the written components.
void glsl_builtin_generator::assign(ir_function_signature *sig, ir_dereference *lhs, ir_rvalue *rhs, unsigned mask) {
    if (!have({lhs, rhs})) return;
    if (mask == 0) mask = lhs->type->is_matrix() ? 0xFu : (1u << lhs->type->rows) - 1u;
    emit(sig, ir_new<ir_assignment>(pool, lhs, rhs, static_cast<ir_rvalue *>(nullptr), mask));
}

void glsl_builtin_generator::ret(ir_function_signature *sig, ir_rvalue *value) {
    if (!have({value})) return;
    emit(sig, ir_new<ir_return>(pool, value));
}

// The factory points at the signature's body, so the declaration lands at the current end of it.
// Ask for the temporary before emitting the first instruction that uses it.
ir_variable *glsl_builtin_generator::temp(ir_function_signature *sig, glsl_type_ref t, const char *name) {
    ir_build_factory f{&sig->body, pool};
    ir_variable *v = ir_build_temp(&f, t, name);
    if (v == nullptr) failed = true;
    return v;
}

// Builds the call but does not add it to a body; the caller passes the result to emit. A missing
// function or an overload that does not match yields null, which emit then records as a failed
// build.
ir_call *glsl_builtin_generator::emit_call(ir_function *f, ir_variable *result, const exec_node_list &params) {
    if (f == nullptr) return nullptr;
    exec_node_list actuals;
    for (ir_variable *p : exec_list_range<ir_variable>(const_cast<exec_node_list &>(params)))
        append(actuals, var_deref(p));
    // The first signature whose parameter types are equal wins, with no implicit conversions, so a
    // public wrapper must declare exactly the parameter types of its intrinsic. Parameter names
    // play no part.
    for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures)) {
        if (!ir_param_lists_equal_types(&sig->parameters, &actuals)) continue;
        // A void callee gets no result storage, which is why callers may pass a null result for
        // one.
        ir_dereference_variable *storage = sig->return_type->is_void() ? nullptr : var_deref(result);
        return ir_new<ir_call>(pool, sig, storage, &actuals);
    }
    return nullptr;
}

// A missing signature or a refused registration sets the failed flag and does not stop the run.
// The create step that called this reports the flag at its end, and the whole pool is then
// dropped.
void glsl_builtin_generator::register_function(const char *name, ir_function_signature *const *sigs, unsigned count) {
    auto *f = ir_new<ir_function>(pool, name);
    if (f == nullptr || f->name == nullptr) {
        failed = true;
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        if (sigs[i] == nullptr) failed = true;
        else f->add_signature(sigs[i]);
    }
    if (!symbols->add_function(f)) failed = true;
}

// Eleven shapes, listed once each for float, signed and unsigned images. The loop in
// register_image_function repeats the count 33, so an added type means changing both.
const glsl_type_desc *const *glsl_builtin_image_types() {
    static const glsl_type_desc *const types[33] = {
        &glsl_type_image1D, &glsl_type_image2D, &glsl_type_image3D, &glsl_type_image2DRect,
        &glsl_type_imageCube, &glsl_type_imageBuffer, &glsl_type_image1DArray, &glsl_type_image2DArray,
        &glsl_type_imageCubeArray, &glsl_type_image2DMS, &glsl_type_image2DMSArray,
        &glsl_type_iimage1D, &glsl_type_iimage2D, &glsl_type_iimage3D, &glsl_type_iimage2DRect,
        &glsl_type_iimageCube, &glsl_type_iimageBuffer, &glsl_type_iimage1DArray, &glsl_type_iimage2DArray,
        &glsl_type_iimageCubeArray, &glsl_type_iimage2DMS, &glsl_type_iimage2DMSArray,
        &glsl_type_uimage1D, &glsl_type_uimage2D, &glsl_type_uimage3D, &glsl_type_uimage2DRect,
        &glsl_type_uimageCube, &glsl_type_uimageBuffer, &glsl_type_uimage1DArray, &glsl_type_uimage2DArray,
        &glsl_type_uimageCubeArray, &glsl_type_uimage2DMS, &glsl_type_uimage2DMSArray,
    };
    return types;
}

// Makes one function with an overload per image type. Without IMGFN_FLOAT_IMAGES the eleven float
// images are skipped, so an atomic gets 22 overloads, while load, store and size get 33.
void glsl_builtin_generator::register_image_function(const char *name, const char *intrinsic, bool size_prototype,
                                                     unsigned extra, unsigned flags) {
    auto *f = ir_new<ir_function>(pool, name);
    if (f == nullptr || f->name == nullptr) {
        failed = true;
        return;
    }
    const glsl_type_desc *const *types = glsl_builtin_image_types();
    for (unsigned i = 0; i < 33; ++i) {
        if (types[i]->sampled_kind == GLSL_KIND_FLOAT && (flags & IMGFN_FLOAT_IMAGES) == 0) continue;
        ir_function_signature *sig = gen_image_function(size_prototype, types[i], intrinsic, extra, flags);
        if (sig == nullptr) failed = true;
        else f->add_signature(sig);
    }
    if (!symbols->add_function(f)) failed = true;
}

namespace {
// One row describes both the public function and the intrinsic behind it. Because both are
// generated from the same row, their parameter lists agree, which the exact type match in
// emit_call depends on.
struct image_family {
    const char *name;
    const char *intrinsic;
    bool size;
    // Number of data arguments after the coordinate: none for a load, one for a store or a simple
    // atomic, two for compare-and-swap.
    unsigned extra;
    unsigned flags;
};
constexpr image_family image_families[] = {
    {"imageLoad", "__intrinsic_image_load", false, 0, IMGFN_VEC4_DATA | IMGFN_FLOAT_IMAGES | IMGFN_READ_ONLY},
    {"imageStore", "__intrinsic_image_store", false, 1,
     IMGFN_VOID_RESULT | IMGFN_VEC4_DATA | IMGFN_FLOAT_IMAGES | IMGFN_WRITE_ONLY},
    {"imageAtomicAdd", "__intrinsic_image_atomic_add", false, 1, IMGFN_ATOMIC},
    {"imageAtomicMin", "__intrinsic_image_atomic_min", false, 1, IMGFN_ATOMIC},
    {"imageAtomicMax", "__intrinsic_image_atomic_max", false, 1, IMGFN_ATOMIC},
    {"imageAtomicAnd", "__intrinsic_image_atomic_and", false, 1, IMGFN_ATOMIC},
    {"imageAtomicOr", "__intrinsic_image_atomic_or", false, 1, IMGFN_ATOMIC},
    {"imageAtomicXor", "__intrinsic_image_atomic_xor", false, 1, IMGFN_ATOMIC},
    {"imageAtomicExchange", "__intrinsic_image_atomic_exchange", false, 1, IMGFN_ATOMIC},
    {"imageAtomicCompSwap", "__intrinsic_image_atomic_comp_swap", false, 2, IMGFN_ATOMIC},
    {"imageSize", "__intrinsic_image_size", true, 1, IMGFN_FLOAT_IMAGES},
};
}  // namespace

// Has to run with false before it runs with true, since the public bodies look the intrinsics up
// by name. Only the public pass adds IMGFN_CALL_INTRINSIC, the flag that makes gen_image_function
// write a body.
void glsl_builtin_generator::register_image_functions(bool public_names) {
    for (const image_family &fam : image_families) {
        register_image_function(public_names ? fam.name : fam.intrinsic, fam.intrinsic, fam.size, fam.extra,
                                fam.flags | (public_names ? IMGFN_CALL_INTRINSIC : 0u));
    }
}

// The two variables also stay in the generator's own fields, where gen_ftransform dereferences
// them and the builder later copies them into the shared shader data. Failure is reported through
// the result directly and not through the failed flag.
bool glsl_builtin_generator::create_shader_variables() {
    mvp = ir_new<ir_variable>(pool, &glsl_type_mat4, "gl_ModelViewProjectionMatrix", ir_var_uniform);
    vertex = ir_new<ir_variable>(pool, &glsl_type_vec4, "gl_Vertex", ir_var_function_in);
    if (mvp == nullptr || vertex == nullptr) return false;
    return symbols->add_variable(mvp) && symbols->add_variable(vertex);
}

bool glsl_builtin_generator::create_intrinsics() {
    for (const char *name : {"__intrinsic_atomic_read", "__intrinsic_atomic_increment",
                             "__intrinsic_atomic_predecrement"}) {
        // A new signature is made for each name, as a signature is linked into the function that
        // owns it.
        ir_function_signature *s = gen_atomic_intrinsic(avail_atomic_counters);
        register_function(name, &s, 1);
    }
    register_image_functions(false);
    ir_function_signature *barrier = make_signature(&glsl_type_void, avail_image_load_store, {});
    // Marked as an intrinsic and left without a body; the public memory barrier function calls it
    // by name.
    if (barrier != nullptr) barrier->intrinsic = 1;
    register_function("__intrinsic_memory_barrier", &barrier, 1);
    return !failed;
}

// --- Generic ------------------------------------------------------------------------------

ir_function_signature *glsl_builtin_generator::gen_unary(glsl_builtin_avail_check a, int op, glsl_type_ref r,
                                                         glsl_type_ref t) {
    // The result type is handed to the expression explicitly, so it may differ from the operand's
    // type.
    ir_variable *x = param_in(t, "x");
    ir_function_signature *sig = defined_signature(r, a, {x});
    if (sig == nullptr) return nullptr;
    ret(sig, ir_new<ir_expression>(pool, op, r, var_deref(x)));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_binary(glsl_builtin_avail_check a, int op, glsl_type_ref r,
                                                          glsl_type_ref tx, glsl_type_ref ty) {
    // The two operand types are separate so that a vector can be paired with a scalar, and the
    // result type is again given explicitly.
    ir_variable *x = param_in(tx, "x");
    ir_variable *y = param_in(ty, "y");
    ir_function_signature *sig = defined_signature(r, a, {x, y});
    if (sig == nullptr) return nullptr;
    ret(sig, ir_new<ir_expression>(pool, op, r, var_deref(x), var_deref(y)));
    return sig;
}

// Signature with one parameter of type t whose body returns body(x).
#define GEN_ONE(NAME, PARAM, RET, BODY)                                                           \
    ir_function_signature *glsl_builtin_generator::NAME(glsl_builtin_avail_check a, glsl_type_ref t) { \
        ir_variable *x = param_in(t, PARAM);                                                     \
        ir_function_signature *sig = make_signature(RET, a, {x});                                \
        if (sig == nullptr) return nullptr;                                                      \
        sig->defined = true;                                                                     \
        ret(sig, BODY);                                                                          \
        return sig;                                                                              \
    }

// --- Angle, trigonometry, exponential ----------------------------------------------------

GEN_ONE(gen_radians, "degrees", t, binop(ir_op_mul, var_deref(x), const_float(0.017453292f)))
GEN_ONE(gen_degrees, "radians", t, binop(ir_op_mul, var_deref(x), const_float(57.29578f)))
GEN_ONE(gen_tan, "theta", t, unop(ir_op_tan, var_deref(x)))

// tan, asin, acos and atan are operations of their own (the interpreter computes them on lanes,
// constant folding with the run-time library): no expansion into other operations.
GEN_ONE(gen_asin, "x", t, unop(ir_op_asin, var_deref(x)))
GEN_ONE(gen_acos, "x", t, unop(ir_op_acos, var_deref(x)))
GEN_ONE(gen_atan, "y_over_x", t, unop(ir_op_atan, var_deref(x)))

ir_function_signature *glsl_builtin_generator::gen_atan2(glsl_builtin_avail_check a, glsl_type_ref t) {
    // The parameter order is y, then x, and the operation takes its operands in the same order.
    // Swapping one without the other would turn the angle.
    ir_variable *vy = param_in(t, "y");
    ir_variable *vx = param_in(t, "x");
    ir_function_signature *sig = defined_signature(t, a, {vy, vx});
    if (sig == nullptr) return nullptr;
    ret(sig, ir_new<ir_expression>(pool, ir_op_atan2, t, var_deref(vy), var_deref(vx)));
    return sig;
}

// A macro and not a shared variable, so each use expands into new nodes; tanh, which needs both
// exponentials twice, gets four separate trees.
#define EXP_X unop(ir_op_exp, var_deref(x))
#define EXP_NEG_X unop(ir_op_exp, unop(ir_op_neg, var_deref(x)))
// The hyperbolic functions are expanded through exponentials and their inverses through
// logarithms. For x = 1 this one gives 0.5 * (2.7183 - 0.3679) = 1.1752. asinh takes the logarithm
// of the absolute value and multiplies the sign back in, so negative input follows the same path.
GEN_ONE(gen_sinh, "x", t, binop(ir_op_mul, const_float(0.5f), binop(ir_op_sub, EXP_X, EXP_NEG_X)))
GEN_ONE(gen_cosh, "x", t, binop(ir_op_mul, const_float(0.5f), binop(ir_op_add, EXP_X, EXP_NEG_X)))
GEN_ONE(gen_tanh, "x", t, binop(ir_op_div, binop(ir_op_sub, EXP_X, EXP_NEG_X), binop(ir_op_add, EXP_X, EXP_NEG_X)))
GEN_ONE(gen_asinh, "x", t,
        binop(ir_op_mul, unop(ir_op_sign, var_deref(x)),
              unop(ir_op_log, binop(ir_op_add, unop(ir_op_abs, var_deref(x)),
                                    unop(ir_op_sqrt, binop(ir_op_add, binop(ir_op_mul, var_deref(x), var_deref(x)),
                                                           const_float(1.0f)))))))
GEN_ONE(gen_acosh, "x", t,
        unop(ir_op_log, binop(ir_op_add, var_deref(x),
                              unop(ir_op_sqrt, binop(ir_op_sub, binop(ir_op_mul, var_deref(x), var_deref(x)),
                                                     const_float(1.0f))))))
GEN_ONE(gen_atanh, "x", t,
        binop(ir_op_mul, const_float(0.5f),
              unop(ir_op_log, binop(ir_op_div, binop(ir_op_add, const_float(1.0f), var_deref(x)),
                                    binop(ir_op_sub, const_float(1.0f), var_deref(x))))))
#undef EXP_X
#undef EXP_NEG_X

// --- Common and relational ---------------------------------------------------------------

ir_function_signature *glsl_builtin_generator::gen_modf(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Truncation goes toward zero, so both parts keep the sign of x: -2.75 writes -2 to i and
    // returns -0.75. The temporary lets the whole part be used twice without reading the out
    // parameter back.
    ir_variable *x = param_in(t, "x");
    ir_variable *i = param_out(t, "i");
    ir_function_signature *sig = defined_signature(t, a, {x, i});
    if (sig == nullptr) return nullptr;
    ir_variable *tr = temp(sig, t, "t");
    assign(sig, tr, unop(ir_op_trunc, var_deref(x)));
    assign(sig, i, var_deref(tr));
    ret(sig, binop(ir_op_sub, var_deref(x), var_deref(tr)));
    return sig;
}

// A signature (x of t, two or three more parameters) whose body returns one expression.
#define GEN_THREE(NAME, TX, TY, TZ, NX, NY, NZ, BODY)                                                      \
    ir_function_signature *glsl_builtin_generator::NAME {                                                  \
        ir_variable *x = param_in(TX, NX);                                                                 \
        ir_variable *y = param_in(TY, NY);                                                                 \
        ir_variable *z = param_in(TZ, NZ);                                                                 \
        ir_function_signature *sig = make_signature(t, a, {x, y, z});                                      \
        if (sig == nullptr) return nullptr;                                                                \
        sig->defined = true;                                                                               \
        ret(sig, BODY);                                                                                    \
        return sig;                                                                                        \
    }
// These shorthands need locals named x, y and z in the function that uses them, and each use
// creates a new dereference. They stay defined until the end of the generators.
#define X var_deref(x)
#define Y var_deref(y)
#define Z var_deref(z)
// The upper bound is applied last, so it wins when the bounds cross: minVal 4 and maxVal 1 give 1
// for any x. In the boolean mix that follows, the selector goes first and then y, because the
// select operation takes its condition and then the value for true. mid3 is the largest of the
// pairwise minima: 3, 1, 2 give minima 1, 2 and 1, hence 2.
GEN_THREE(gen_clamp(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref b), t, b, b, "x", "minVal", "maxVal",
          binop(ir_op_min, binop(ir_op_max, X, Y), Z))
GEN_THREE(gen_mix_lerp(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref b), t, t, b, "x", "y", "a",
          triop(ir_op_lrp, X, Y, Z))
GEN_THREE(gen_mix_select(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref b), t, t, b, "x", "y", "a",
          triop(ir_op_csel, Z, Y, X))
GEN_THREE(gen_fma(glsl_builtin_avail_check a, glsl_type_ref t), t, t, t, "a", "b", "c", triop(ir_op_fma, X, Y, Z))
GEN_THREE(gen_min3(glsl_builtin_avail_check a, glsl_type_ref t), t, t, t, "x", "y", "z",
          binop(ir_op_min, X, binop(ir_op_min, Y, Z)))
GEN_THREE(gen_max3(glsl_builtin_avail_check a, glsl_type_ref t), t, t, t, "x", "y", "z",
          binop(ir_op_max, X, binop(ir_op_max, Y, Z)))
GEN_THREE(gen_mid3(glsl_builtin_avail_check a, glsl_type_ref t), t, t, t, "x", "y", "z",
          binop(ir_op_max, binop(ir_op_min, X, Y), binop(ir_op_max, binop(ir_op_min, X, Z), binop(ir_op_min, Y, Z))))

ir_function_signature *glsl_builtin_generator::gen_step(glsl_builtin_avail_check a, glsl_type_ref e, glsl_type_ref t) {
    // Yields 1 where x is at or above the edge and 0 below it. An edge of 0.5 and x = (0.2, 0.5,
    // 0.9) give (0, 1, 1).
    ir_variable *edge = param_in(e, "edge");
    ir_variable *x = param_in(t, "x");
    ir_function_signature *sig = defined_signature(t, a, {edge, x});
    if (sig == nullptr) return nullptr;
    ir_variable *r = temp(sig, t, "t");
    // The comparison gives a bool, which b2f turns into a float 0 or 1. Double overloads need the
    // extra widening so that the value matches the type of the temporary.
    auto c = [&](ir_rvalue *cmp) -> ir_rvalue * {
        ir_rvalue *f = unop(ir_op_b2f, cmp);
        return e->is_double() ? unop(ir_op_f2d, f) : f;
    };
    if (t->is_scalar()) {
        assign(sig, r, c(binop(ir_op_gequal, X, var_deref(edge))));
    } else {
        for (unsigned i = 0; i < t->rows; ++i) {
            // A scalar edge is dereferenced again for each component, while a vector edge is taken
            // apart in step with x.
            ir_rvalue *ed = e->is_scalar() ? static_cast<ir_rvalue *>(var_deref(edge)) : component(var_deref(edge), i);
            // Writes a single component: for i = 2 the mask is 4 and the right side is a scalar.
            assign(sig, r, c(binop(ir_op_gequal, component(X, i), ed)), 1u << i);
        }
    }
    ret(sig, var_deref(r));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_smoothstep(glsl_builtin_avail_check a, glsl_type_ref e,
                                                              glsl_type_ref t) {
    // Computes t = (x - edge0) / (edge1 - edge0) clamped to 0..1, then t * t * (3 - 2t). Edges 0
    // and 4 with x = 1 give t = 0.25 and 0.25 * 0.25 * 2.5 = 0.15625. The edges may be scalars
    // against a vector x.
    ir_variable *e0 = param_in(e, "edge0");
    ir_variable *e1 = param_in(e, "edge1");
    ir_variable *x = param_in(t, "x");
    ir_function_signature *sig = defined_signature(t, a, {e0, e1, x});
    if (sig == nullptr) return nullptr;
    // The clamped value is needed three times in the result, so it is kept in a temporary and the
    // division is emitted once.
    ir_variable *r = temp(sig, t, "t");
    assign(sig, r, binop(ir_op_min, binop(ir_op_max, binop(ir_op_div, binop(ir_op_sub, X, var_deref(e0)),
                                                            binop(ir_op_sub, var_deref(e1), var_deref(e0))),
                                          const_like(t, 0.0)),
                         const_like(t, 1.0)));
    ret(sig, binop(ir_op_mul, var_deref(r),
                   binop(ir_op_mul, var_deref(r),
                         binop(ir_op_sub, const_like(t, 3.0), binop(ir_op_mul, const_like(t, 2.0), var_deref(r))))));
    return sig;
}

// NaN is the one value that differs from itself, so comparing x with itself is the whole test. A
// simplification that folds x != x to false would break it.
GEN_ONE(gen_isnan, "x", glsl_type_bool_vec(t->rows), binop(ir_op_nequal, X, X))

ir_function_signature *glsl_builtin_generator::gen_isinf(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Taking the absolute value first lets a single comparison against positive infinity catch
    // both signs.
    ir_variable *x = param_in(t, "x");
    ir_function_signature *sig = defined_signature(glsl_type_bool_vec(t->rows), a, {x});
    if (sig == nullptr) return nullptr;
    ir_constant_data inf{};
    // Fills just as many components as the type has, in the array that matches its precision; the
    // constant is later read through the type t.
    for (unsigned i = 0; i < t->rows; ++i) {
        if (t->is_double()) inf.d[i] = std::numeric_limits<double>::infinity();
        else inf.f[i] = std::numeric_limits<float>::infinity();
    }
    ret(sig, binop(ir_op_equal, unop(ir_op_abs, X), const_data(t, inf)));
    return sig;
}

GEN_ONE(gen_any, "x", &glsl_type_bool, unop(ir_op_any, X))

ir_function_signature *glsl_builtin_generator::gen_all(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Chains logical ands over the components, for a bvec3 (v0 && v1) && v2. It starts from
    // components 0 and 1, so the type needs at least two.
    ir_variable *v = param_in(t, "v");
    ir_function_signature *sig = defined_signature(&glsl_type_bool, a, {v});
    if (sig == nullptr) return nullptr;
    ir_rvalue *e = binop(ir_op_logic_and, component(var_deref(v), 0), component(var_deref(v), 1));
    for (unsigned i = 2; i < t->rows; ++i) e = binop(ir_op_logic_and, e, component(var_deref(v), i));
    ret(sig, e);
    return sig;
}

// --- Geometric ----------------------------------------------------------------------------

GEN_ONE(gen_length, "x", glsl_type_scalar_type(t), unop(ir_op_sqrt, dot(X, X)))

ir_function_signature *glsl_builtin_generator::gen_distance(glsl_builtin_avail_check a, glsl_type_ref t) {
    // For scalars the square root of a square is replaced by an absolute value. Vectors keep the
    // difference in a temporary because the dot product reads it twice: (1, 2) and (4, 6) give
    // (-3, -4), then 25, then 5.
    ir_variable *p0 = param_in(t, "p0");
    ir_variable *p1 = param_in(t, "p1");
    ir_function_signature *sig = defined_signature(glsl_type_scalar_type(t), a, {p0, p1});
    if (sig == nullptr) return nullptr;
    if (t->is_scalar()) {
        ret(sig, unop(ir_op_abs, binop(ir_op_sub, var_deref(p0), var_deref(p1))));
    } else {
        ir_variable *p = temp(sig, t, "p");
        assign(sig, p, binop(ir_op_sub, var_deref(p0), var_deref(p1)));
        ret(sig, unop(ir_op_sqrt, dot(var_deref(p), var_deref(p))));
    }
    return sig;
}

// A scalar pair becomes a plain multiplication with the type itself as the result; vectors reduce
// to their scalar type.
ir_function_signature *glsl_builtin_generator::gen_dot(glsl_builtin_avail_check a, glsl_type_ref t) {
    return t->is_scalar() ? gen_binary(a, ir_op_mul, t, t, t) : gen_binary(a, ir_op_dot, glsl_type_scalar_type(t), t, t);
}

ir_function_signature *glsl_builtin_generator::gen_cross(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Forms a.yzx * b.zxy - a.zxy * b.yzx. With a = (1, 0, 0) and b = (0, 1, 0) the first product
    // is (0, 0, 1) and the second is zero, giving the z axis. The swizzles name three components,
    // so t must be a three-component vector.
    ir_variable *pa = param_in(t, "a");
    ir_variable *pb = param_in(t, "b");
    ir_function_signature *sig = defined_signature(t, a, {pa, pb});
    if (sig == nullptr) return nullptr;
    auto yzx = [&](ir_variable *v) { return swizzle3(var_deref(v), 1, 2, 0); };
    auto zxy = [&](ir_variable *v) { return swizzle3(var_deref(v), 2, 0, 1); };
    ret(sig, binop(ir_op_sub, binop(ir_op_mul, yzx(pa), zxy(pb)), binop(ir_op_mul, zxy(pa), yzx(pb))));
    return sig;
}

// A scalar normalises to its sign, so 0 stays 0. A vector is scaled by the reciprocal square root
// of its dot product with itself: (3, 4) is multiplied by 1/5 and becomes (0.6, 0.8).
GEN_ONE(gen_normalize, "x", t,
        t->is_scalar() ? static_cast<ir_rvalue *>(unop(ir_op_sign, X))
                       : binop(ir_op_mul, X, unop(ir_op_rsq, dot(X, X))))

ir_function_signature *glsl_builtin_generator::gen_ftransform(glsl_builtin_avail_check a) {
    // Takes no parameters; the body reads the shared matrix and vertex variables, so
    // create_shader_variables must have run. The result type is given explicitly because the two
    // operands have different shapes.
    ir_function_signature *sig = defined_signature(&glsl_type_vec4, a, {});
    if (sig == nullptr) return nullptr;
    ret(sig, ir_new<ir_expression>(pool, int(ir_op_mul), &glsl_type_vec4, static_cast<ir_rvalue *>(var_deref(mvp)),
                                   static_cast<ir_rvalue *>(var_deref(vertex))));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_faceforward(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Returns N when dot(Nref, I) is negative and -N otherwise, so a dot product of exactly 0
    // takes the negated branch.
    ir_variable *n = param_in(t, "N");
    ir_variable *i = param_in(t, "I");
    ir_variable *nref = param_in(t, "Nref");
    ir_function_signature *sig = defined_signature(t, a, {n, i, nref});
    if (sig == nullptr) return nullptr;
    auto *branch = ir_new<ir_if>(pool, static_cast<ir_rvalue *>(
        binop(ir_op_less, dot(var_deref(nref), var_deref(i)), const_like(t, 0.0))));
    // The half-made signature can be returned here because the failed flag discards the whole
    // build before any caller could look it up.
    if (branch == nullptr) {
        failed = true;
        return sig;
    }
    append(branch->then_list, ir_new<ir_return>(pool, static_cast<ir_rvalue *>(var_deref(n))));
    append(branch->else_list, ir_new<ir_return>(pool, static_cast<ir_rvalue *>(unop(ir_op_neg, var_deref(n)))));
    emit(sig, branch);
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_reflect(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Computes I - 2 * dot(N, I) * N, which mirrors the vector correctly for an N of unit length.
    // I = (1, -1) and N = (0, 1) have a dot product of -1 and give (1, 1).
    ir_variable *i = param_in(t, "I");
    ir_variable *n = param_in(t, "N");
    ir_function_signature *sig = defined_signature(t, a, {i, n});
    if (sig == nullptr) return nullptr;
    ret(sig, binop(ir_op_sub, var_deref(i),
                   binop(ir_op_mul, const_like(t, 2.0), binop(ir_op_mul, dot(var_deref(n), var_deref(i)), var_deref(n)))));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_refract(glsl_builtin_avail_check a, glsl_type_ref t) {
    // The scalar type follows the precision of t, so eta and both temporaries are doubles for
    // double vectors.
    glsl_type_ref s = glsl_type_scalar_type(t);
    ir_variable *i = param_in(t, "I");
    ir_variable *n = param_in(t, "N");
    ir_variable *eta = param_in(s, "eta");
    ir_function_signature *sig = defined_signature(t, a, {i, n, eta});
    if (sig == nullptr) return nullptr;
    ir_variable *ndi = temp(sig, s, "n_dot_i");
    assign(sig, ndi, dot(var_deref(n), var_deref(i)));
    ir_variable *k = temp(sig, s, "k");
    // k = 1 - eta * eta * (1 - n_dot_i * n_dot_i) tells whether a refracted ray exists. eta = 1.5
    // and n_dot_i = -0.5 give 1 - 2.25 * 0.75 = -0.6875, the case of total internal reflection.
    assign(sig, k, binop(ir_op_sub, const_like(t, 1.0),
                         binop(ir_op_mul, var_deref(eta),
                               binop(ir_op_mul, var_deref(eta),
                                     binop(ir_op_sub, const_like(t, 1.0), binop(ir_op_mul, var_deref(ndi), var_deref(ndi)))))));
    auto *branch = ir_new<ir_if>(pool, static_cast<ir_rvalue *>(binop(ir_op_less, var_deref(k), const_like(t, 0.0))));
    if (branch == nullptr) {
        failed = true;
        return sig;
    }
    // A negative k returns the zero vector. The square root sits in the else branch alone, so it
    // does not see a negative operand.
    append(branch->then_list, ir_new<ir_return>(pool, static_cast<ir_rvalue *>(ir_constant::zero_of_type(pool, t))));
    ir_rvalue *refracted = binop(ir_op_sub, binop(ir_op_mul, var_deref(eta), var_deref(i)),
                                 binop(ir_op_mul, binop(ir_op_add, binop(ir_op_mul, var_deref(eta), var_deref(ndi)),
                                                        unop(ir_op_sqrt, var_deref(k))),
                                       var_deref(n)));
    append(branch->else_list, ir_new<ir_return>(pool, refracted));
    emit(sig, branch);
    return sig;
}

// --- Matrix -------------------------------------------------------------------------------

ir_function_signature *glsl_builtin_generator::gen_matrix_comp_mult(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Works column by column because the multiply operation applied to two whole matrices is the
    // linear algebra product, not the component-wise one wanted here.
    ir_variable *x = param_in(t, "x");
    ir_variable *y = param_in(t, "y");
    ir_function_signature *sig = defined_signature(t, a, {x, y});
    if (sig == nullptr) return nullptr;
    ir_variable *z = temp(sig, t, "z");
    // Each column is written whole: the mask has one bit per row, so a matrix with three rows uses
    // 7.
    for (int c = 0; c < t->columns; ++c)
        assign(sig, column_deref(z, c), binop(ir_op_mul, column_deref(x, c), column_deref(y, c)), (1u << t->rows) - 1u);
    ret(sig, var_deref(z));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_outer_product(glsl_builtin_avail_check a, glsl_type_ref t) {
    // The vector sizes are derived from the result matrix t: c has one component per row and r one
    // per column.
    ir_variable *c = param_in(glsl_type_column_type(t), "c");
    ir_variable *r = param_in(glsl_type_row_type(t), "r");
    ir_function_signature *sig = defined_signature(t, a, {c, r});
    if (sig == nullptr) return nullptr;
    ir_variable *m = temp(sig, t, "m");
    // Column i is c scaled by r[i]. With c = (1, 2) and r = (3, 4, 5) the columns are (3, 6), (4,
    // 8) and (5, 10).
    for (int i = 0; i < t->columns; ++i)
        assign(sig, column_deref(m, i), binop(ir_op_mul, var_deref(c), component(var_deref(r), unsigned(i))),
               (1u << t->rows) - 1u);
    ret(sig, var_deref(m));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_transpose(glsl_builtin_avail_check a, glsl_type_ref t) {
    // Rows and columns change places in the lookup, so a matrix of 2 columns and 3 rows returns
    // one of 3 columns and 2 rows.
    glsl_type_ref rt = glsl_type_lookup_numeric(t->base_kind, t->columns, t->rows);
    ir_variable *m = param_in(t, "m");
    ir_function_signature *sig = defined_signature(rt, a, {m});
    if (sig == nullptr) return nullptr;
    ir_variable *r = temp(sig, rt, "t");
    // Element m[i][j] goes to column j, row i of the result. With one bit set in the mask the
    // write touches just that row: i = 2 uses mask 4.
    for (int i = 0; i < t->columns; ++i)
        for (int j = 0; j < t->rows; ++j) assign(sig, column_deref(r, j), matrix_component(m, i, j), 1u << i);
    ret(sig, var_deref(r));
    return sig;
}

namespace {
// m[a][b] * m[c][d] - m[e][f] * m[g][h] as an index row.
struct product_difference {
    int8_t i[8];
};
}  // namespace

// Both macros expect a local named m, and their arguments are (column, row) pairs. DIFF(0, 0, 1,
// 1, 1, 0, 0, 1) is m[0][0] * m[1][1] - m[1][0] * m[0][1]; for the columns (1, 2) and (3, 4) that
// is 4 - 6 = -2.
#define MC(c, r) matrix_component(m, c, r)
#define DIFF(a, b, c, d, e, f, g, h) binop(ir_op_sub, binop(ir_op_mul, MC(a, b), MC(c, d)), binop(ir_op_mul, MC(e, f), MC(g, h)))

ir_function_signature *glsl_builtin_generator::gen_determinant_mat2(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *m = param_in(t, "m");
    ir_function_signature *sig = defined_signature(glsl_type_scalar_type(t), a, {m});
    if (sig == nullptr) return nullptr;
    ret(sig, DIFF(0, 0, 1, 1, 1, 0, 0, 1));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_determinant_mat3(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *m = param_in(t, "m");
    ir_function_signature *sig = defined_signature(glsl_type_scalar_type(t), a, {m});
    if (sig == nullptr) return nullptr;
    // The three minors leave out column 0 and one row each. The result expands along column 0 with
    // the signs plus, minus, plus, and the minus comes from the subtraction in the return
    // expression, not from the minors.
    ir_rvalue *d0 = DIFF(1, 1, 2, 2, 1, 2, 2, 1);
    ir_rvalue *d1 = DIFF(1, 0, 2, 2, 1, 2, 2, 0);
    ir_rvalue *d2 = DIFF(1, 0, 2, 1, 1, 1, 2, 0);
    ret(sig, binop(ir_op_add, binop(ir_op_sub, binop(ir_op_mul, MC(0, 0), d0), binop(ir_op_mul, MC(0, 1), d1)),
                   binop(ir_op_mul, MC(0, 2), d2)));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_inverse_mat2(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *m = param_in(t, "m");
    ir_function_signature *sig = defined_signature(t, a, {m});
    if (sig == nullptr) return nullptr;
    // Swaps the diagonal elements and negates the other two, then divides by the determinant. The
    // columns (1, 2) and (3, 4) give an adjugate of (4, -2) and (-3, 1); divided by -2 that is
    // (-2, 1) and (1.5, -0.5).
    ir_variable *adj = temp(sig, t, "adj");
    // Masks 1 and 2 select the first and second row of the column, so four assignments fill the
    // matrix.
    assign(sig, column_deref(adj, 0), MC(1, 1), 1);
    assign(sig, column_deref(adj, 0), unop(ir_op_neg, MC(0, 1)), 2);
    assign(sig, column_deref(adj, 1), unop(ir_op_neg, MC(1, 0)), 1);
    assign(sig, column_deref(adj, 1), MC(0, 0), 2);
    ret(sig, binop(ir_op_div, var_deref(adj), DIFF(0, 0, 1, 1, 1, 0, 0, 1)));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_inverse_mat3(glsl_builtin_avail_check a, glsl_type_ref t) {
    glsl_type_ref s = glsl_type_scalar_type(t);
    ir_variable *m = param_in(t, "m");
    ir_function_signature *sig = defined_signature(t, a, {m});
    if (sig == nullptr) return nullptr;
    // These minors are built from columns 1 and 2 of m. They are kept in temporaries because they
    // serve twice, in the first row of the adjugate and in the determinant.
    ir_variable *f0 = temp(sig, s, "f11_22_21_12");
    ir_variable *f1 = temp(sig, s, "f10_22_20_12");
    ir_variable *f2 = temp(sig, s, "f10_21_20_11");
    assign(sig, f0, DIFF(1, 1, 2, 2, 2, 1, 1, 2));
    assign(sig, f1, DIFF(1, 0, 2, 2, 2, 0, 1, 2));
    assign(sig, f2, DIFF(1, 0, 2, 1, 2, 0, 1, 1));
    ir_variable *adj = temp(sig, t, "adj");
    // Masks 1, 2 and 4 address rows 0, 1 and 2 of a column, and the nine assignments cover the
    // matrix once. An entry is negated when its column and row add up to an odd number.
    assign(sig, column_deref(adj, 0), var_deref(f0), 1);
    assign(sig, column_deref(adj, 1), unop(ir_op_neg, var_deref(f1)), 1);
    assign(sig, column_deref(adj, 2), var_deref(f2), 1);
    assign(sig, column_deref(adj, 0), unop(ir_op_neg, DIFF(0, 1, 2, 2, 2, 1, 0, 2)), 2);
    assign(sig, column_deref(adj, 1), DIFF(0, 0, 2, 2, 2, 0, 0, 2), 2);
    assign(sig, column_deref(adj, 2), unop(ir_op_neg, DIFF(0, 0, 2, 1, 2, 0, 0, 1)), 2);
    assign(sig, column_deref(adj, 0), DIFF(0, 1, 1, 2, 1, 1, 0, 2), 4);
    assign(sig, column_deref(adj, 1), unop(ir_op_neg, DIFF(0, 0, 1, 2, 1, 0, 0, 2)), 4);
    assign(sig, column_deref(adj, 2), DIFF(0, 0, 1, 1, 1, 0, 0, 1), 4);
    // Subtracts the f1 term because f1 holds the minor without its sign; the negation was applied
    // only to the copy in the adjugate.
    ir_rvalue *det = binop(ir_op_add, binop(ir_op_sub, binop(ir_op_mul, MC(0, 0), var_deref(f0)),
                                            binop(ir_op_mul, MC(0, 1), var_deref(f1))),
                           binop(ir_op_mul, MC(0, 2), var_deref(f2)));
    // Divides the whole matrix by the scalar determinant in one operation.
    ret(sig, binop(ir_op_div, var_deref(adj), det));
    return sig;
}

namespace {
// The nineteen 2x2 sub-determinants of the lower rows of a 4x4 matrix.
constexpr product_difference sub_factors[19] = {
    {{2, 2, 3, 3, 3, 2, 2, 3}}, {{2, 1, 3, 3, 3, 1, 2, 3}}, {{2, 1, 3, 2, 3, 1, 2, 2}}, {{2, 0, 3, 3, 3, 0, 2, 3}},
    {{2, 0, 3, 2, 3, 0, 2, 2}}, {{2, 0, 3, 1, 3, 0, 2, 1}}, {{1, 2, 3, 3, 3, 2, 1, 3}}, {{1, 1, 3, 3, 3, 1, 1, 3}},
    {{1, 1, 3, 2, 3, 1, 1, 2}}, {{1, 0, 3, 3, 3, 0, 1, 3}}, {{1, 0, 3, 2, 3, 0, 1, 2}}, {{1, 1, 3, 3, 3, 1, 1, 3}},
    {{1, 0, 3, 1, 3, 0, 1, 1}}, {{1, 2, 2, 3, 2, 2, 1, 3}}, {{1, 1, 2, 3, 2, 1, 1, 3}}, {{1, 1, 2, 2, 2, 1, 1, 2}},
    {{1, 0, 2, 3, 2, 0, 1, 3}}, {{1, 0, 2, 2, 2, 0, 1, 2}}, {{1, 0, 2, 1, 2, 0, 1, 1}},
};
// One cofactor: m[c][r] * SubFactor terms as (column, row, factor) three times, negated or not.
struct cofactor {
    // column and component give the place in the adjugate that the row fills; a nonzero negate
    // flips the sign of the finished sum.
    int8_t column, component, negate;
    // Each triple is an element's column, its row and an index into the sub-factors. The table's
    // second entry therefore reads adj[1][0] = -(m[1][0] * sf[0] - m[1][2] * sf[3] + m[1][3] *
    // sf[4]).
    int8_t t[3][3];
};
// The order of the first four entries is relied on: they fill component 0 of columns 0 to 3 and
// use sub-factors 0 to 5 alone. gen_determinant_mat4 takes just these four and builds just those
// six factors, so moving them would break it.
constexpr cofactor inverse_cofactors[16] = {
    {0, 0, 0, {{1, 1, 0}, {1, 2, 1}, {1, 3, 2}}},   {1, 0, 1, {{1, 0, 0}, {1, 2, 3}, {1, 3, 4}}},
    {2, 0, 0, {{1, 0, 1}, {1, 1, 3}, {1, 3, 5}}},   {3, 0, 1, {{1, 0, 2}, {1, 1, 4}, {1, 2, 5}}},
    {0, 1, 1, {{0, 1, 0}, {0, 2, 1}, {0, 3, 2}}},   {1, 1, 0, {{0, 0, 0}, {0, 2, 3}, {0, 3, 4}}},
    {2, 1, 1, {{0, 0, 1}, {0, 1, 3}, {0, 3, 5}}},   {3, 1, 0, {{0, 0, 2}, {0, 1, 4}, {0, 2, 5}}},
    {0, 2, 0, {{0, 1, 6}, {0, 2, 7}, {0, 3, 8}}},   {1, 2, 1, {{0, 0, 6}, {0, 2, 9}, {0, 3, 10}}},
    {2, 2, 0, {{0, 0, 11}, {0, 1, 9}, {0, 3, 12}}}, {3, 2, 1, {{0, 0, 8}, {0, 1, 10}, {0, 2, 12}}},
    {0, 3, 1, {{0, 1, 13}, {0, 2, 14}, {0, 3, 15}}}, {1, 3, 0, {{0, 0, 13}, {0, 2, 16}, {0, 3, 17}}},
    {2, 3, 1, {{0, 0, 14}, {0, 1, 16}, {0, 3, 18}}}, {3, 3, 0, {{0, 0, 15}, {0, 1, 17}, {0, 2, 18}}},
};
}  // namespace

void glsl_builtin_generator::emit_sub_factors(ir_function_signature *sig, ir_variable *m, glsl_type_ref s,
                                              ir_variable **sf, int count) {
    // One buffer is reused for each name. The longest has eleven characters, as in SubFactor18, so
    // 24 bytes leave room to spare.
    char name[24];
    // Declares the whole set before the first assignment, so the declarations stand together at
    // the head of the body. The caller's array must have room for count entries.
    for (int i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "SubFactor%02d", i);
        sf[i] = temp(sig, s, name);
    }
    for (int i = 0; i < count; ++i) {
        const int8_t *d = sub_factors[i].i;
        assign(sig, sf[i], DIFF(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]));
    }
}

// a - b + c built as "+"("-"(a, b), c), each term an element times a sub-factor.
ir_rvalue *glsl_builtin_generator::cofactor_value(ir_variable *m, ir_variable *const *sf, const void *row) {
    // The row arrives as an untyped pointer because the cofactor type is private to this file; it
    // must point at a cofactor. The sf array has to reach the highest factor index that the row
    // names.
    const auto &cf = *static_cast<const cofactor *>(row);
    auto term = [&](int k) { return binop(ir_op_mul, MC(cf.t[k][0], cf.t[k][1]), var_deref(sf[cf.t[k][2]])); };
    return binop(ir_op_add, binop(ir_op_sub, term(0), term(1)), term(2));
}

ir_function_signature *glsl_builtin_generator::gen_determinant_mat4(glsl_builtin_avail_check a, glsl_type_ref t) {
    glsl_type_ref s = glsl_type_scalar_type(t);
    ir_variable *m = param_in(t, "m");
    ir_function_signature *sig = defined_signature(s, a, {m});
    if (sig == nullptr) return nullptr;
    // Six factors are enough because only the first row of the adjugate is wanted, and its four
    // cofactors do not refer to higher ones.
    ir_variable *sf[6];
    emit_sub_factors(sig, m, s, sf, 6);
    ir_variable *adj = temp(sig, glsl_type_column_type(t), "adj_0");
    // c serves both as the table index and as the component written, which works because entry c
    // of the table belongs to column c of the adjugate.
    for (int c = 0; c < 4; ++c) {
        const cofactor &cf = inverse_cofactors[c];
        ir_rvalue *e = cofactor_value(m, sf, &cf);
        assign(sig, adj, cf.negate ? unop(ir_op_neg, e) : e, 1u << c);
    }
    // The dot product of the matrix's first column with those four signed cofactors is the
    // expansion of the determinant.
    ret(sig, binop(ir_op_dot, column_deref(m, 0), var_deref(adj)));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_inverse_mat4(glsl_builtin_avail_check a, glsl_type_ref t) {
    glsl_type_ref s = glsl_type_scalar_type(t);
    ir_variable *m = param_in(t, "m");
    ir_function_signature *sig = defined_signature(t, a, {m});
    if (sig == nullptr) return nullptr;
    ir_variable *sf[19];
    emit_sub_factors(sig, m, s, sf, 19);
    ir_variable *adj = temp(sig, t, "adj");
    // Each of the sixteen entries writes one component, so together they fill the adjugate, whose
    // reads below depend on that.
    for (const cofactor &cf : inverse_cofactors) {
        ir_rvalue *e = cofactor_value(m, sf, &cf);
        assign(sig, column_deref(adj, cf.column), cf.negate ? unop(ir_op_neg, e) : e, 1u << cf.component);
    }
    // The determinant is recovered from the finished adjugate as the sum of m[0][c] * adj[c][0].
    // The signs are already inside the adjugate, so the four terms are simply added.
    auto term = [&](int c) { return binop(ir_op_mul, MC(0, c), matrix_component(adj, c, 0)); };
    ir_rvalue *det = binop(ir_op_add, term(0), binop(ir_op_add, term(1), binop(ir_op_add, term(2), term(3))));
    ret(sig, binop(ir_op_div, var_deref(adj), det));
    return sig;
}
#undef MC
#undef DIFF

// --- Texture ------------------------------------------------------------------------------

ir_texture *glsl_builtin_generator::texture_node(ir_function_signature *sig, int op, glsl_type_ref r,
                                                 ir_variable *sampler) {
    // Common start of the texture generators. It accepts the signature unchecked, so a failed
    // make_signature is caught here: the result is null, the build is marked failed and the caller
    // returns at once.
    auto *tex = ir_new<ir_texture>(pool, op);
    if (sig == nullptr || tex == nullptr) {
        failed = true;
        return nullptr;
    }
    // Marked as defined here because each caller goes on to emit a return of this node.
    sig->defined = true;
    tex->type = r;
    tex->sampler = var_deref(sampler);
    return tex;
}

namespace {
// Rectangle, buffer and multisample textures have no mipmap chain, so fetches and size queries on
// them take no level parameter.
bool has_lod(glsl_type_ref sampler) {
    return sampler->sampler_dim != GLSL_SAMPLER_DIM_RECT && sampler->sampler_dim != GLSL_SAMPLER_DIM_BUF &&
           sampler->sampler_dim != GLSL_SAMPLER_DIM_MS;
}
}  // namespace

ir_function_signature *glsl_builtin_generator::gen_texture_lookup(int op, glsl_builtin_avail_check a, glsl_type_ref r,
                                                                  glsl_type_ref st, glsl_type_ref ct, unsigned flags) {
    // Extra parameters are appended in the order GLSL declares them: reference value, level or
    // derivatives, offset, gather component, bias. Moving one of the blocks below would change the
    // public signature, not just the body.
    ir_variable *s = param_in(st, "sampler");
    ir_variable *p = param_in(ct, "P");
    ir_function_signature *sig = make_signature(r, a, {s, p});
    ir_texture *tex = texture_node(sig, op, r, s);
    if (tex == nullptr) return sig;
    // n counts the coordinate components with the array layer, g without it. Derivatives and
    // offsets use g because the layer is neither filtered nor shifted: a 2-D array sampler has n =
    // 3 and g = 2.
    const unsigned n = glsl_type_coordinate_components(st);
    const unsigned g = st->is_arrayed ? n - 1 : n;
    ir_dereference_variable *coordinate = var_deref(p);
    if (coordinate == nullptr) return sig;
    // P can be wider than the coordinate when it also carries a projector or a reference value,
    // and the coordinate is then its first n components.
    tex->coordinate = ct->rows == n ? static_cast<ir_rvalue *>(coordinate) : ir_build_swizzle_first_n(coordinate, n);
    // The divisor is the last component of P, so for a 2-D sampler it is index 2 of a vec3 and
    // index 3 of a vec4.
    if (flags & TEXARG_PROJECTOR) tex->projector = component(var_deref(p), ct->rows - 1u);
    if (st->is_shadow) {
        // Gather takes the reference value as a parameter of its own instead of reading it from P.
        if (op == ir_tg4) {
            ir_variable *refz = param_in(&glsl_type_float, "refz");
            append(sig->parameters, refz);
            tex->shadow_comparator = var_deref(refz);
        } else {
            // The reference value sits at index 2 at the earliest. A 1-D shadow sampler has n = 1
            // and still uses index 2, leaving index 1 unread; a 2-D one uses 2, and a 2-D array
            // one, with n = 3, uses 3.
            tex->shadow_comparator = component(var_deref(p), n < 3 ? 2u : n);
        }
    }
    if (op == ir_txl) {
        ir_variable *lod = param_in(&glsl_type_float, "lod");
        append(sig->parameters, lod);
        tex->level_info = var_deref(lod);
    } else if (op == ir_txd) {
        ir_variable *dx = param_in(glsl_type_float_vec(g), "dPdx");
        ir_variable *dy = param_in(glsl_type_float_vec(g), "dPdy");
        append(sig->parameters, dx);
        append(sig->parameters, dy);
        // The level_info slot is shared: it holds the level for txl, the x derivative for txd, the
        // component for tg4 and the bias for txb. The node's operation tells a reader which
        // meaning applies.
        tex->level_info = var_deref(dx);
        tex->derivative_y = var_deref(dy);
    }
    if (flags & (TEXARG_CONST_OFFSET | TEXARG_OFFSET)) {
        // The parameter mode is the difference between the two flags: a const-in offset demands a
        // constant expression from the caller, a plain one may vary at run time.
        ir_variable *off = param(glsl_type_int_vec(g), "offset",
                                 (flags & TEXARG_CONST_OFFSET) ? ir_var_const_in : ir_var_function_in);
        append(sig->parameters, off);
        tex->offset = var_deref(off);
    }
    if (flags & TEXARG_OFFSET_ARRAY) {
        // Four separate offsets, one for each texel gathered. They occupy the same slot as a
        // single offset, so consumers must look at the type to tell the two apart.
        ir_variable *offs = param(glsl_type_lookup_array(&glsl_type_ivec2, 4), "offsets", ir_var_const_in);
        append(sig->parameters, offs);
        tex->offset = var_deref(offs);
    }
    if (op == ir_tg4) {
        if (flags & TEXARG_COMPONENT) {
            ir_variable *comp = param(&glsl_type_int, "comp", ir_var_const_in);
            append(sig->parameters, comp);
            tex->level_info = var_deref(comp);
        } else {
            // Without a component parameter the gather reads component 0, the red channel.
            tex->level_info = const_int(0);
        }
    }
    // Comes last because the optional bias is the final argument in GLSL, after an offset.
    if (op == ir_txb) {
        ir_variable *bias = param_in(&glsl_type_float, "bias");
        append(sig->parameters, bias);
        tex->level_info = var_deref(bias);
    }
    ret(sig, tex);
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_texture_cube_array_shadow(glsl_builtin_avail_check a) {
    // Built separately because direction and layer fill all four components of P. No component is
    // left for the reference value, which the general lookup would try to read from P.
    ir_variable *s = param_in(&glsl_type_samplerCubeArrayShadow, "sampler");
    ir_variable *p = param_in(&glsl_type_vec4, "P");
    ir_variable *compare = param_in(&glsl_type_float, "compare");
    ir_function_signature *sig = make_signature(&glsl_type_float, a, {s, p, compare});
    ir_texture *tex = texture_node(sig, ir_tex, &glsl_type_float, s);
    if (tex == nullptr) return sig;
    tex->coordinate = var_deref(p);
    tex->shadow_comparator = var_deref(compare);
    ret(sig, tex);
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_texel_fetch(glsl_builtin_avail_check a, glsl_type_ref r,
                                                               glsl_type_ref st, glsl_type_ref ct, glsl_type_ref ot) {
    ir_variable *s = param_in(st, "sampler");
    ir_variable *p = param_in(ct, "P");
    ir_function_signature *sig = make_signature(r, a, {s, p});
    ir_texture *tex = texture_node(sig, ir_txf, r, s);
    if (tex == nullptr) return sig;
    tex->coordinate = var_deref(p);
    // A multisample fetch names a sample where other fetches name a level. It uses the same slot,
    // so the operation is changed as well to keep the two readings apart.
    if (st->sampler_dim == GLSL_SAMPLER_DIM_MS) {
        ir_variable *sample = param_in(&glsl_type_int, "sample");
        append(sig->parameters, sample);
        tex->level_info = var_deref(sample);
        tex->op = ir_txf_ms;
    } else if (has_lod(st)) {
        ir_variable *lod = param_in(&glsl_type_int, "lod");
        append(sig->parameters, lod);
        tex->level_info = var_deref(lod);
    } else {
        // Samplers without levels still get a constant 0, so level_info is set on every path of a
        // fetch.
        tex->level_info = const_uint(0);
    }
    // A null offset type means the overload has no offset parameter; otherwise the offset must be
    // a constant expression.
    if (ot != nullptr) {
        ir_variable *off = param(ot, "offset", ir_var_const_in);
        append(sig->parameters, off);
        tex->offset = var_deref(off);
    }
    ret(sig, tex);
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_texture_size(glsl_builtin_avail_check a, glsl_type_ref r,
                                                                glsl_type_ref st) {
    ir_variable *s = param_in(st, "sampler");
    ir_function_signature *sig = make_signature(r, a, {s});
    ir_texture *tex = texture_node(sig, ir_txs, r, s);
    if (tex == nullptr) return sig;
    // The level parameter appears only for samplers that have levels. The others pass the constant
    // 0 and keep a signature with the sampler alone.
    if (has_lod(st)) {
        ir_variable *lod = param_in(&glsl_type_int, "lod");
        append(sig->parameters, lod);
        tex->level_info = var_deref(lod);
    } else {
        tex->level_info = const_uint(0);
    }
    ret(sig, tex);
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_texture_query_lod(glsl_builtin_avail_check a, glsl_type_ref st,
                                                                     glsl_type_ref ct) {
    // The result has two components whatever the sampler is, and the coordinate type is chosen by
    // the caller and not derived from the sampler.
    ir_variable *s = param_in(st, "sampler");
    ir_variable *c = param_in(ct, "coord");
    ir_function_signature *sig = make_signature(&glsl_type_vec2, a, {s, c});
    ir_texture *tex = texture_node(sig, ir_lod, &glsl_type_vec2, s);
    if (tex == nullptr) return sig;
    tex->coordinate = var_deref(c);
    ret(sig, tex);
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_texture_query_levels(glsl_builtin_avail_check a, glsl_type_ref st) {
    // Needs no coordinate or level, so the node goes out with just its sampler and an int result.
    ir_variable *s = param_in(st, "sampler");
    ir_function_signature *sig = make_signature(&glsl_type_int, a, {s});
    ir_texture *tex = texture_node(sig, ir_query_levels, &glsl_type_int, s);
    if (tex == nullptr) return sig;
    ret(sig, tex);
    return sig;
}

// --- Integer, bit, packing ---------------------------------------------------------------

ir_function_signature *glsl_builtin_generator::gen_bitfield_extract(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *value = param_in(t, "value");
    ir_variable *offset = param_in(&glsl_type_int, "offset");
    ir_variable *bits = param_in(&glsl_type_int, "bits");
    ir_function_signature *sig = defined_signature(t, a, {value, offset, bits});
    if (sig == nullptr) return nullptr;
    // Passes the result type explicitly because offset and bits stay scalar ints even when value
    // is a vector.
    ret(sig, ir_new<ir_expression>(pool, int(ir_op_bitfield_extract), t, static_cast<ir_rvalue *>(var_deref(value)),
                                   static_cast<ir_rvalue *>(var_deref(offset)), static_cast<ir_rvalue *>(var_deref(bits))));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_bitfield_insert(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *base = param_in(t, "base");
    ir_variable *insert = param_in(t, "insert");
    ir_variable *offset = param_in(&glsl_type_int, "offset");
    ir_variable *bits = param_in(&glsl_type_int, "bits");
    ir_function_signature *sig = defined_signature(t, a, {base, insert, offset, bits});
    if (sig == nullptr) return nullptr;
    // The one four-operand expression built here; base, insert, offset and bits must keep this
    // order.
    ret(sig, ir_new<ir_expression>(pool, int(ir_op_bitfield_insert), t, static_cast<ir_rvalue *>(var_deref(base)),
                                   static_cast<ir_rvalue *>(var_deref(insert)), static_cast<ir_rvalue *>(var_deref(offset)),
                                   static_cast<ir_rvalue *>(var_deref(bits))));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_frexp(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref it) {
    const unsigned n = t->rows;
    ir_variable *x = param_in(t, "x");
    ir_variable *e = param_out(it, "exp");
    ir_function_signature *sig = defined_signature(t, a, {x, e});
    if (sig == nullptr) return nullptr;
    // Zero has no leading bit to normalise, so this flag selects different constants for it in
    // both the exponent and the significand.
    ir_variable *nz = temp(sig, glsl_type_bool_vec(n), "is_not_zero");
    assign(sig, nz, binop(ir_op_nequal, unop(ir_op_abs, X), const_float(0.0f, n)));
    // Clearing the sign first leaves the biased exponent alone after the shift by the 23 mantissa
    // bits. For 8.0 the pattern 0x41000000 gives 130.
    assign(sig, e, binop(ir_op_rshift, unop(ir_op_bitcast_f2i, unop(ir_op_abs, X)), const_int(23)));
    // Subtracts 126 and not the usual bias of 127 because the significand is to lie in [0.5, 1):
    // 130 - 126 = 4, and 8 = 0.5 * 2^4. A zero component adds 0 and keeps the exponent 0.
    assign(sig, e, binop(ir_op_add, var_deref(e), triop(ir_op_csel, var_deref(nz), const_int(-126, n), const_int(0, n))));
    ir_variable *bits = temp(sig, glsl_type_uint_vec(n), "bits");
    assign(sig, bits, unop(ir_op_bitcast_f2u, X));
    // Keeps the sign and the mantissa and clears the eight exponent bits, making room for the new
    // exponent set next.
    assign(sig, bits, binop(ir_op_bit_and, var_deref(bits), const_uint(0x807fffffu, n)));
    // Inserts the exponent of 0.5, so 8.0, with its empty mantissa, returns 0.5. For zero nothing
    // is inserted, and the value stays zero with its sign.
    assign(sig, bits, binop(ir_op_bit_or, var_deref(bits),
                            triop(ir_op_csel, var_deref(nz), const_uint(0x3f000000u, n), const_uint(0u, n))));
    ret(sig, unop(ir_op_bitcast_u2f, var_deref(bits)));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_frexp_double(glsl_builtin_avail_check a, glsl_type_ref t,
                                                                glsl_type_ref it) {
    ir_variable *x = param_in(t, "x");
    ir_variable *e = param_out(it, "exp");
    ir_function_signature *sig = defined_signature(t, a, {x, e});
    if (sig == nullptr) return nullptr;
    // Doubles use two dedicated operations, as the masks and shifts of the float version apply to
    // 32-bit patterns.
    assign(sig, e, unop(ir_op_frexp_exp, X));
    ret(sig, unop(ir_op_frexp_sig, X));
    return sig;
}

// x + y or x - y, with the carry or borrow bits written to the third parameter.
ir_function_signature *glsl_builtin_generator::gen_wrapping_op(glsl_builtin_avail_check a, glsl_type_ref t,
                                                               const char *out_name, int out_op, int op) {
    ir_variable *x = param_in(t, "x");
    ir_variable *y = param_in(t, "y");
    ir_variable *c = param_out(t, out_name);
    ir_function_signature *sig = defined_signature(t, a, {x, y, c});
    if (sig == nullptr) return nullptr;
    // The out parameter is assigned before the return, since nothing after the return would run.
    // For addition, 0xffffffff and 1 give a carry of 1 and a sum of 0; for subtraction, 0 and 1
    // give a borrow of 1 and 0xffffffff.
    assign(sig, c, binop(out_op, X, Y));
    ret(sig, binop(op, X, Y));
    return sig;
}
ir_function_signature *glsl_builtin_generator::gen_uadd_carry(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_wrapping_op(a, t, "carry", ir_op_carry, ir_op_add);
}
ir_function_signature *glsl_builtin_generator::gen_usub_borrow(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_wrapping_op(a, t, "borrow", ir_op_borrow, ir_op_sub);
}

ir_function_signature *glsl_builtin_generator::gen_mul_extended(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *x = param_in(t, "x");
    ir_variable *y = param_in(t, "y");
    ir_variable *msb = param_out(t, "msb");
    ir_variable *lsb = param_out(t, "lsb");
    ir_function_signature *sig = defined_signature(&glsl_type_void, a, {x, y, msb, lsb});
    if (sig == nullptr) return nullptr;
    // Splits the 64-bit product into two out parameters, so there is no return value. Unsigned
    // 0xffffffff times 2 is 0x1fffffffe: msb gets 1 and lsb gets 0xfffffffe.
    assign(sig, msb, binop(ir_op_imul_high, X, Y));
    assign(sig, lsb, binop(ir_op_mul, X, Y));
    return sig;
}

// --- Derivatives, interpolation, noise ---------------------------------------------------

ir_function_signature *glsl_builtin_generator::gen_fwidth_of(glsl_builtin_avail_check a, glsl_type_ref t, int dx, int dy) {
    // Adds the absolute values of the two derivatives, so slopes of -0.25 and 0.5 give 0.75. The
    // caller must pass a matching pair of operations, both default, both coarse or both fine.
    ir_variable *p = param_in(t, "p");
    ir_function_signature *sig = defined_signature(t, a, {p});
    if (sig == nullptr) return nullptr;
    ret(sig, binop(ir_op_add, unop(ir_op_abs, unop(dx, var_deref(p))), unop(ir_op_abs, unop(dy, var_deref(p)))));
    return sig;
}
ir_function_signature *glsl_builtin_generator::gen_fwidth(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_fwidth_of(a, t, ir_op_dFdx, ir_op_dFdy);
}
ir_function_signature *glsl_builtin_generator::gen_fwidth_coarse(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_fwidth_of(a, t, ir_op_dFdx_coarse, ir_op_dFdy_coarse);
}
ir_function_signature *glsl_builtin_generator::gen_fwidth_fine(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_fwidth_of(a, t, ir_op_dFdx_fine, ir_op_dFdy_fine);
}

ir_variable *glsl_builtin_generator::interpolant(glsl_type_ref t) {
    // The flag on the parameter records that the argument must be a shader input, a rule the type
    // alone cannot express. A null result is left for make_signature to record.
    ir_variable *v = param_in(t, "interpolant");
    if (v != nullptr) v->qualifiers2 |= ir_var_bits::must_be_shader_input;
    return v;
}

ir_function_signature *glsl_builtin_generator::gen_interpolate_at_centroid(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *x = interpolant(t);
    ir_function_signature *sig = defined_signature(t, a, {x});
    if (sig == nullptr) return nullptr;
    ret(sig, unop(ir_op_interpolate_at_centroid, X));
    return sig;
}

// interpolant and one more operand of type u named `name`, returning op(interpolant, it).
ir_function_signature *glsl_builtin_generator::gen_interpolate_at(glsl_builtin_avail_check a, glsl_type_ref t,
                                                                  glsl_type_ref u, const char *name, int op) {
    // The interpolant has to be the first operand, followed by the offset or sample number.
    ir_variable *x = interpolant(t);
    ir_variable *y = param_in(u, name);
    ir_function_signature *sig = defined_signature(t, a, {x, y});
    if (sig == nullptr) return nullptr;
    ret(sig, binop(op, X, Y));
    return sig;
}
ir_function_signature *glsl_builtin_generator::gen_interpolate_at_offset(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_interpolate_at(a, t, &glsl_type_vec2, "offset", ir_op_interpolate_at_offset);
}
ir_function_signature *glsl_builtin_generator::gen_interpolate_at_sample(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_interpolate_at(a, t, &glsl_type_int, "sample_num", ir_op_interpolate_at_sample);
}

GEN_ONE(gen_noise1, "x", &glsl_type_float, unop(ir_op_noise, X))

ir_function_signature *glsl_builtin_generator::gen_noise_n(glsl_builtin_avail_check a, glsl_type_ref t, unsigned n) {
    // The noise operation yields one float, so wider results sample it again at points shifted by
    // these offsets. They have to differ from each other and from zero, or components of the
    // result would repeat.
    static constexpr float b_offset[4] = {601.0f, 313.0f, 29.0f, 277.0f};
    static constexpr float c_offset[4] = {1559.0f, 113.0f, 1861.0f, 797.0f};
    ir_constant_data bd{}, cd{};
    // Fills four components whatever t is; a constant of a smaller type uses just the leading
    // ones.
    for (unsigned i = 0; i < 4; ++i) {
        bd.f[i] = b_offset[i];
        cd.f[i] = c_offset[i];
    }
    ir_variable *p = param_in(t, "p");
    glsl_type_ref rt = glsl_type_float_vec(n);
    ir_function_signature *sig = defined_signature(rt, a, {p});
    if (sig == nullptr) return nullptr;
    ir_variable *shifted = nullptr;
    // Only the four-component form uses the second shift twice, so only there is it kept in a
    // temporary.
    if (n == 4) {
        shifted = temp(sig, t, "_p");
        assign(sig, shifted, binop(ir_op_add, var_deref(p), const_data(t, cd)));
    }
    static const char *const names[4] = {"a", "b", "c", "d"};
    ir_variable *parts[4];
    for (unsigned i = 0; i < n; ++i) parts[i] = temp(sig, &glsl_type_float, names[i]);
    ir_variable *r = temp(sig, rt, "t");
    // The parts are noise at p, p + b, p + c and p + c + b. A scalar p = 0 is therefore sampled at
    // 0, 601, 1559 and 2160.
    assign(sig, parts[0], unop(ir_op_noise, var_deref(p)));
    assign(sig, parts[1], unop(ir_op_noise, binop(ir_op_add, var_deref(p), const_data(t, bd))));
    if (n == 3) assign(sig, parts[2], unop(ir_op_noise, binop(ir_op_add, var_deref(p), const_data(t, cd))));
    if (n == 4) {
        assign(sig, parts[2], unop(ir_op_noise, var_deref(shifted)));
        assign(sig, parts[3], unop(ir_op_noise, binop(ir_op_add, var_deref(shifted), const_data(t, bd))));
    }
    // Gathers the scalar parts into the vector, one component per assignment.
    for (unsigned i = 0; i < n; ++i) assign(sig, r, var_deref(parts[i]), 1u << i);
    ret(sig, var_deref(r));
    return sig;
}

// --- Geometry, barrier, atomic counters, images, memory ----------------------------------

// A body of one vertex-emission or primitive-end node: stream 0 without a stream type, else
// the const-in "stream" parameter.
template <typename Node>
ir_function_signature *glsl_builtin_generator::gen_stream_node(glsl_builtin_avail_check a, glsl_type_ref t) {
    ir_variable *stream = t != nullptr ? param(t, "stream", ir_var_const_in) : nullptr;
    // The empty list is needed for the form without a stream: passing the null stream variable
    // would make make_signature mark the whole build failed.
    ir_function_signature *sig = t != nullptr ? make_signature(&glsl_type_void, a, {stream})
                                              : make_signature(&glsl_type_void, a, {});
    if (sig == nullptr) return nullptr;
    sig->defined = true;
    // The node carries a stream operand in both forms; the plain functions fix it at 0.
    ir_rvalue *value = t != nullptr ? static_cast<ir_rvalue *>(var_deref(stream)) : const_int(0);
    emit(sig, ir_new<Node>(pool, value));
    return sig;
}
ir_function_signature *glsl_builtin_generator::gen_emit_vertex(glsl_builtin_avail_check a) {
    return gen_stream_node<ir_emit_vertex>(a, nullptr);
}
ir_function_signature *glsl_builtin_generator::gen_end_primitive(glsl_builtin_avail_check a) {
    return gen_stream_node<ir_end_primitive>(a, nullptr);
}
ir_function_signature *glsl_builtin_generator::gen_emit_stream_vertex(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_stream_node<ir_emit_vertex>(a, t);
}
ir_function_signature *glsl_builtin_generator::gen_end_stream_primitive(glsl_builtin_avail_check a, glsl_type_ref t) {
    return gen_stream_node<ir_end_primitive>(a, t);
}

ir_function_signature *glsl_builtin_generator::gen_barrier(glsl_builtin_avail_check a) {
    ir_function_signature *sig = defined_signature(&glsl_type_void, a, {});
    if (sig == nullptr) return nullptr;
    // The body is a barrier instruction of its own and not a call to an intrinsic, unlike the
    // memory barrier at the end.
    emit(sig, ir_new<ir_barrier>(pool));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_atomic_intrinsic(glsl_builtin_avail_check a) {
    // Stays without a body. The single atomic_uint parameter is what gen_atomic_counter_op's call
    // is matched against.
    ir_function_signature *sig = make_signature(&glsl_type_uint, a, {param_in(&glsl_type_atomic_uint, "counter")});
    if (sig != nullptr) sig->intrinsic = 1;
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_atomic_counter_op(glsl_builtin_avail_check a, const char *intrinsic) {
    ir_function_signature *sig =
        make_signature(&glsl_type_uint, a, {param_in(&glsl_type_atomic_uint, "atomic_counter")});
    if (sig == nullptr) return nullptr;
    sig->defined = true;
    // The call delivers its result through a variable and not as an expression, hence the
    // temporary between the call and the return.
    ir_variable *r = temp(sig, &glsl_type_uint, "atomic_retval");
    // The wrapper's own parameter list doubles as the argument list. If the intrinsic is not
    // registered yet, emit_call returns null and emit marks the build failed.
    emit(sig, emit_call(symbols->get_function(intrinsic), r, sig->parameters));
    ret(sig, var_deref(r));
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_image_prototype(glsl_type_ref image, unsigned extra, unsigned flags) {
    const uint32_t kind = image->sampled_kind;
    // Loads and stores move four-component vectors of the image's kind, while atomics work on a
    // single scalar.
    glsl_type_ref data = glsl_type_vec_of_kind(kind, (flags & IMGFN_VEC4_DATA) ? 4 : 1);
    ir_variable *img = param_in(image, "image");
    ir_variable *coord = param_in(glsl_type_int_vec(glsl_type_coordinate_components(image)), "coord");
    ir_function_signature *sig =
        make_signature((flags & IMGFN_VOID_RESULT) ? &glsl_type_void : data,
                       (flags & IMGFN_ATOMIC) ? avail_image_atomic : avail_image_load_store, {img, coord});
    if (sig == nullptr || !have({img})) return sig;
    // GLSL accepts an image argument with fewer memory qualifiers than the parameter but not with
    // more, so the parameter lists as many as the operation can bear. A load therefore takes
    // readonly images and a store writeonly ones, while atomics take neither because they read and
    // write.
    img->qualifiers2 |= ir_var_bits::image_coherent | ir_var_bits::image_volatile | ir_var_bits::image_restrict |
                        ((flags & IMGFN_READ_ONLY) ? ir_var_bits::image_read_only : 0u) |
                        ((flags & IMGFN_WRITE_ONLY) ? ir_var_bits::image_write_only : 0u);
    // The sample index has to be appended before the data arguments, as GLSL places it right after
    // the coordinate.
    if (image->sampler_dim == GLSL_SAMPLER_DIM_MS) append(sig->parameters, param_in(&glsl_type_int, "sample"));
    char name[16];
    // The arguments are named arg0 and arg1 and share the data type, so for compare-and-swap the
    // comparison value and the new value have the same type.
    for (unsigned i = 0; i < extra; ++i) {
        snprintf(name, sizeof name, "arg%u", i);
        append(sig->parameters, param_in(data, name));
    }
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_image_size_prototype(glsl_type_ref image) {
    unsigned n = glsl_type_coordinate_components(image);
    // A cube image is addressed with three components but has only a width and a height, so its
    // size is an ivec2. The cube array form keeps its computed count.
    if (image->sampler_dim == GLSL_SAMPLER_DIM_CUBE && !image->is_arrayed) n = 2;
    // A component count outside 1 to 4 has no int vector type and gets the error type instead.
    glsl_type_ref r = (n >= 1 && n <= 4) ? glsl_type_int_vec(n) : &glsl_type_error;
    ir_variable *img = param_in(image, "image");
    if (img != nullptr) {
        // A size query touches no texels, so readonly and writeonly are both accepted here, unlike
        // in the load and store prototypes.
        img->qualifiers2 |= ir_var_bits::image_read_only | ir_var_bits::image_write_only | ir_var_bits::image_coherent |
                            ir_var_bits::image_volatile | ir_var_bits::image_restrict;
    }
    return make_signature(r, avail_image_size, {img});
}

ir_function_signature *glsl_builtin_generator::gen_image_function(bool size_prototype, glsl_type_ref image,
                                                                  const char *intrinsic, unsigned extra,
                                                                  unsigned flags) {
    // The public function and the intrinsic go through the same prototype code, which keeps their
    // parameter types equal for the match in emit_call.
    ir_function_signature *sig = size_prototype ? gen_image_size_prototype(image)
                                                : gen_image_prototype(image, extra, flags);
    if (sig == nullptr) return nullptr;
    // Without the call flag this is the intrinsic itself: marked as such and returned without a
    // body.
    if ((flags & IMGFN_CALL_INTRINSIC) == 0) {
        sig->intrinsic = 1;
        return sig;
    }
    ir_function *f = symbols->get_function(intrinsic);
    // A void function passes no result variable and emits no return. The others receive the value
    // in a temporary of the signature's own return type and return that.
    if (flags & IMGFN_VOID_RESULT) {
        emit(sig, emit_call(f, nullptr, sig->parameters));
    } else {
        ir_variable *r = temp(sig, sig->return_type, "_ret_val");
        emit(sig, emit_call(f, r, sig->parameters));
        ret(sig, var_deref(r));
    }
    sig->defined = true;
    return sig;
}

ir_function_signature *glsl_builtin_generator::gen_memory_barrier(glsl_builtin_avail_check a) {
    ir_function_signature *sig = defined_signature(&glsl_type_void, a, {});
    if (sig == nullptr) return nullptr;
    // An empty list matches the parameterless intrinsic, which create_intrinsics must have
    // registered before this runs.
    exec_node_list none;
    emit(sig, emit_call(symbols->get_function("__intrinsic_memory_barrier"), nullptr, none));
    return sig;
}
#undef X
#undef Y
#undef Z
