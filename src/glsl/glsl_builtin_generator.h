// The body generators of the built-in functions: one member per built-in that builds one
// overload as a signature with its IR body (or a body-less intrinsic) in the builder pool.
//
// Used only while a build of the built-in shader runs, under the built-ins lock. Bodies are
// trees: an operand used at several places is a fresh node at each.
#pragma once
#include "glsl/glsl_builtin_avail.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir.h"
#include "glsl/ir_builder.h"

// Declares the object that builds the GLSL built-in functions as IR. Control enters at the three
// create steps, for shader variables, intrinsics and public functions. The gen_ members describe
// an overload by its types, in general with an availability check, and hand back its signature,
// while register_function takes a group of signatures under one name. Small framework helpers make
// the parameters, constants, expressions and statements that bodies consist of. They share the
// pool, the symbol registry and the failed flag, so a lack of memory is reported through the
// object and need not be tested at each nested call.
typedef const glsl_type_desc *glsl_type_ref;

// Texture-argument options of the lookup generator.
enum : unsigned {
    // Each option is its own bit, so gen_texture_lookup takes them OR-ed in its flags: a projector
    // with a non-constant offset is 1 | 8 = 9.
    TEXARG_PROJECTOR = 1,
    // Kept apart from TEXARG_OFFSET because GLSL demands a constant expression for the offset of
    // most lookups, while some gather overloads accept a run-time value.
    TEXARG_CONST_OFFSET = 2,
    // The component argument of textureGather, which GLSL requires to be a constant from 0 to 3.
    TEXARG_COMPONENT = 4,
    TEXARG_OFFSET = 8,
    // For the gather form that takes an array of four offsets, one per fetched texel, in place of
    // a single offset.
    TEXARG_OFFSET_ARRAY = 16,
};

// Options of the image-function families.
enum : unsigned {
    // Single bits again, but a separate set from the TEXARG_ values: 4 means something else here,
    // so the two must not be mixed in one flags argument. The next free bit is 128.
    IMGFN_CALL_INTRINSIC = 1,
    IMGFN_VOID_RESULT = 2,
    IMGFN_VEC4_DATA = 4,
    IMGFN_FLOAT_IMAGES = 8,
    // GLSL lets a call add memory qualifiers to an image argument but not drop them. A readonly
    // image can therefore be passed just where the parameter is readonly too, and the same holds
    // for writeonly.
    IMGFN_READ_ONLY = 16,
    IMGFN_WRITE_ONLY = 32,
    IMGFN_ATOMIC = 64,
};

// The 33 image types in registration order: float, int, then uint kind, eleven each.
const glsl_type_desc *const *glsl_builtin_image_types();

// The pointer members have no initializer, unlike failed. An object declared without braces would
// hold indeterminate pointers, so create it with aggregate or value initialization.
struct glsl_builtin_generator {
    // Allocation context of the IR. copy() passes it to clone_rvalue, so clones go to the same
    // pool as the nodes they are taken from.
    void *pool;
    glsl_symbol_registry *symbols;
    // Both variables are needed for ftransform(), which GLSL defines as
    // gl_ModelViewProjectionMatrix * gl_Vertex, so they must exist before that body is generated.
    ir_variable *mvp;     // gl_ModelViewProjectionMatrix
    ir_variable *vertex;  // gl_Vertex
    // Meant to be read once the building steps are done. A null operand that reaches have() ends
    // up here, which lets generators nest helper calls without a check between them.
    bool failed = false;  // an allocation ran out: the build is dropped

    // The three building steps; false when memory ran out.
    bool create_shader_variables();
    // Goes before create_functions(): emit_call() takes an ir_function pointer, so an intrinsic
    // must exist by the time a body that calls it is built.
    bool create_intrinsics();
    bool create_functions();  // generated from builtin_functions.txt

    // Framework.
    ir_function_signature *make_signature(glsl_type_ref ret, glsl_builtin_avail_check avail,
                                          std::initializer_list<ir_variable *> params);
    // make_signature with the defined flag set: the signature gets a body.
    ir_function_signature *defined_signature(glsl_type_ref ret, glsl_builtin_avail_check avail,
                                             std::initializer_list<ir_variable *> params);
    // The mode defaults to an in parameter, which is what param_in() relies on. param_out() serves
    // built-ins that return a second value, such as modf or frexp.
    ir_variable *param(glsl_type_ref t, const char *name, ir_variable_mode mode = ir_var_function_in);
    ir_variable *param_in(glsl_type_ref t, const char *name) { return param(t, name); }
    ir_variable *param_out(glsl_type_ref t, const char *name) { return param(t, name, ir_var_function_out); }
    ir_constant *const_float(float v, unsigned n = 1);
    ir_constant *const_int(int32_t v, unsigned n = 1);
    ir_constant *const_uint(uint32_t v, unsigned n = 1);
    ir_constant *const_double(double v);
    ir_constant *const_data(glsl_type_ref t, const ir_constant_data &data);
    // A scalar in the precision of t's kind (double for double types, else float).
    ir_constant *const_like(glsl_type_ref t, double v);
    // One variable may be named by many dereferences, but a dereference is itself a tree node.
    // Call this again for each use and do not keep the result for two places.
    ir_dereference_variable *var_deref(ir_variable *v);
    ir_dereference_array *column_deref(ir_variable *v, int i);
    // The column comes first, as in GLSL's own m[column][row]: matrix_component(m, 2, 0) stands
    // for m[2][0], the top element of the third column. Swapping the arguments gives the
    // transposed element.
    ir_swizzle *matrix_component(ir_variable *v, int column, int row);
    ir_swizzle *component(ir_rvalue *value, unsigned i);
    ir_expression *unop(int op, ir_rvalue *a);
    ir_expression *binop(int op, ir_rvalue *a, ir_rvalue *b);
    ir_expression *triop(int op, ir_rvalue *a, ir_rvalue *b, ir_rvalue *c);
    ir_expression *dot(ir_rvalue *a, ir_rvalue *b);
    // Clones an expression that is needed a second time, leaving the original with its first
    // parent. A null value goes through have(), so it marks the build failed and gives null in
    // place of a crash. The null second argument means that no remapping table is supplied to the
    // clone.
    ir_rvalue *copy(const ir_rvalue *value) { return have({value}) ? value->clone_rvalue(pool, nullptr) : nullptr; }
    // False (and the build failed) when an operand is null.
    bool have(std::initializer_list<const void *> operands);
    ir_swizzle *swizzle3(ir_rvalue *value, unsigned x, unsigned y, unsigned z);
    void assign(ir_function_signature *sig, ir_dereference *lhs, ir_rvalue *rhs, unsigned mask = 0);
    // Makes a fresh dereference of the variable and forwards to the overload above, mask included,
    // so the target does not have to be wrapped by each caller.
    void assign(ir_function_signature *sig, ir_variable *lhs, ir_rvalue *rhs, unsigned mask = 0) {
        assign(sig, var_deref(lhs), rhs, mask);
    }
    void emit(ir_function_signature *sig, ir_instruction *instruction);
    void append(exec_node_list &list, ir_instruction *instruction);
    void ret(ir_function_signature *sig, ir_rvalue *value);
    ir_variable *temp(ir_function_signature *sig, glsl_type_ref t, const char *name);
    ir_call *emit_call(ir_function *f, ir_variable *result, const exec_node_list &params);
    void register_function(const char *name, ir_function_signature *const *sigs, unsigned count);
    void register_image_function(const char *name, const char *intrinsic, bool size_prototype,
                                 unsigned extra, unsigned flags);
    void register_image_functions(bool public_names);

    // Generic generators.
    ir_function_signature *gen_unary(glsl_builtin_avail_check a, int op, glsl_type_ref ret, glsl_type_ref x);
    // The result type is given apart from the operand types because it can differ from them:
    // lessThan on two vec3 values yields a bvec3. x and y are also separate, for operators that
    // mix a vector with a scalar.
    ir_function_signature *gen_binary(glsl_builtin_avail_check a, int op, glsl_type_ref ret, glsl_type_ref x,
                                      glsl_type_ref y);

    // Angle, trigonometry, exponential.
    ir_function_signature *gen_radians(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_degrees(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_tan(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_asin(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_acos(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_atan(glsl_builtin_avail_check a, glsl_type_ref t);
    // For the two-argument atan(y, x) of GLSL, which uses the signs of both values to find the
    // quadrant. gen_atan covers the one-argument form.
    ir_function_signature *gen_atan2(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_sinh(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_cosh(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_tanh(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_asinh(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_acosh(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_atanh(glsl_builtin_avail_check a, glsl_type_ref t);

    // Common and relational.
    ir_function_signature *gen_modf(glsl_builtin_avail_check a, glsl_type_ref t);
    // b is the type of the bounds, so one member covers both clamp(vec3, vec3, vec3) and
    // clamp(vec3, float, float). The mix, step and smoothstep generators have a second type for
    // the same reason.
    ir_function_signature *gen_clamp(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref b);
    ir_function_signature *gen_mix_lerp(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref b);
    // For the mix() overloads whose third argument is boolean. These pick a or b per component and
    // do no arithmetic, so a NaN or infinity in the component that was not picked cannot leak into
    // the result, as it could with gen_mix_lerp.
    ir_function_signature *gen_mix_select(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref b);
    ir_function_signature *gen_step(glsl_builtin_avail_check a, glsl_type_ref edge, glsl_type_ref t);
    ir_function_signature *gen_smoothstep(glsl_builtin_avail_check a, glsl_type_ref edge, glsl_type_ref t);
    ir_function_signature *gen_isnan(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_isinf(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_fma(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_min3(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_max3(glsl_builtin_avail_check a, glsl_type_ref t);
    // The middle of three values: for 5, 1 and 3 the result is 3.
    ir_function_signature *gen_mid3(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_any(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_all(glsl_builtin_avail_check a, glsl_type_ref t);

    // Geometric and matrix.
    ir_function_signature *gen_length(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_distance(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_dot(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_cross(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_normalize(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_ftransform(glsl_builtin_avail_check a);
    ir_function_signature *gen_faceforward(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_reflect(glsl_builtin_avail_check a, glsl_type_ref t);
    // GLSL defines the result as a zero vector on total internal reflection. With eta = 1.5 and
    // dot(N, I) = 0, k is 1 - 2.25 * (1 - 0) = -1.25, and a negative k selects that case.
    ir_function_signature *gen_refract(glsl_builtin_avail_check a, glsl_type_ref t);
    // matrixCompMult multiplies element by element, whereas the * operator on two matrices is the
    // linear-algebra product.
    ir_function_signature *gen_matrix_comp_mult(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_outer_product(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_transpose(glsl_builtin_avail_check a, glsl_type_ref t);
    // The 4x4 sub-determinants "SubFactor00" onward: declared first, then assigned.
    void emit_sub_factors(ir_function_signature *sig, ir_variable *m, glsl_type_ref s, ir_variable **sf, int count);
    ir_rvalue *cofactor_value(ir_variable *m, ir_variable *const *sf, const void *row);
    ir_function_signature *gen_determinant_mat2(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_determinant_mat3(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_determinant_mat4(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_inverse_mat2(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_inverse_mat3(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_inverse_mat4(glsl_builtin_avail_check a, glsl_type_ref t);

    // Texture.
    // The node of a texture body: defines the signature; null (and failed) when out of memory.
    ir_texture *texture_node(ir_function_signature *sig, int op, glsl_type_ref r, ir_variable *sampler);
    ir_function_signature *gen_texture_lookup(int op, glsl_builtin_avail_check a, glsl_type_ref ret,
                                              glsl_type_ref sampler, glsl_type_ref coord, unsigned flags);
    // Has its own generator because the coordinate of a cube array already fills a vec4, with
    // three direction components and a layer. The comparison value has to be a separate argument,
    // while other shadow lookups carry it inside the coordinate.
    ir_function_signature *gen_texture_cube_array_shadow(glsl_builtin_avail_check a);
    ir_function_signature *gen_texel_fetch(glsl_builtin_avail_check a, glsl_type_ref ret,
                                           glsl_type_ref sampler, glsl_type_ref coord, glsl_type_ref offset);
    ir_function_signature *gen_texture_size(glsl_builtin_avail_check a, glsl_type_ref ret, glsl_type_ref sampler);
    ir_function_signature *gen_texture_query_lod(glsl_builtin_avail_check a, glsl_type_ref sampler,
                                                 glsl_type_ref coord);
    ir_function_signature *gen_texture_query_levels(glsl_builtin_avail_check a, glsl_type_ref sampler);

    // Integer, bit, packing.
    ir_function_signature *gen_bitfield_extract(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_bitfield_insert(glsl_builtin_avail_check a, glsl_type_ref t);
    // frexp splits a value into a significand in [0.5, 1) and a power of two: 8.0 becomes 0.5 and
    // 4. it is the type of the exponent output. Doubles have a separate member, since their
    // exponent field is 11 bits wide and not 8.
    ir_function_signature *gen_frexp(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref it);
    ir_function_signature *gen_frexp_double(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref it);
    ir_function_signature *gen_wrapping_op(glsl_builtin_avail_check a, glsl_type_ref t, const char *out_name,
                                           int out_op, int op);
    // The returned sum wraps modulo 2^32 and the carry goes to an out parameter: 0xFFFFFFFF + 1
    // gives 0 with carry 1. The borrow version mirrors it: 0 - 1 gives 0xFFFFFFFF with borrow 1.
    ir_function_signature *gen_uadd_carry(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_usub_borrow(glsl_builtin_avail_check a, glsl_type_ref t);
    // The 64-bit product is delivered as two 32-bit halves: 0x10000 * 0x10000 gives 1 in the high
    // half and 0 in the low half.
    ir_function_signature *gen_mul_extended(glsl_builtin_avail_check a, glsl_type_ref t);

    // Derivatives, interpolation, noise.
    ir_function_signature *gen_fwidth_of(glsl_builtin_avail_check a, glsl_type_ref t, int dx, int dy);
    // fwidth(p) is abs(dFdx(p)) + abs(dFdy(p)). gen_fwidth_of takes the two derivative operations
    // as arguments, so the default, coarse and fine variants must each pass a matching pair.
    ir_function_signature *gen_fwidth(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_fwidth_coarse(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_fwidth_fine(glsl_builtin_avail_check a, glsl_type_ref t);
    // The interpolateAt functions re-evaluate a shader input at another position, so their first
    // argument has to name an input and cannot be an ordinary value. Hence a helper of its own for
    // this parameter.
    ir_variable *interpolant(glsl_type_ref t);
    ir_function_signature *gen_interpolate_at_centroid(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_interpolate_at(glsl_builtin_avail_check a, glsl_type_ref t, glsl_type_ref u,
                                              const char *name, int op);
    ir_function_signature *gen_interpolate_at_offset(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_interpolate_at_sample(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_noise1(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_noise_n(glsl_builtin_avail_check a, glsl_type_ref t, unsigned n);
    // Fixes n so that the member has the same (check, type) shape as its neighbours and can be
    // named in the same way when overloads are listed.
    ir_function_signature *gen_noise2(glsl_builtin_avail_check a, glsl_type_ref t) { return gen_noise_n(a, t, 2); }
    ir_function_signature *gen_noise3(glsl_builtin_avail_check a, glsl_type_ref t) { return gen_noise_n(a, t, 3); }
    ir_function_signature *gen_noise4(glsl_builtin_avail_check a, glsl_type_ref t) { return gen_noise_n(a, t, 4); }

    // Geometry, barrier, atomic counter, image, memory.
    template <typename Node>
    ir_function_signature *gen_stream_node(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_emit_vertex(glsl_builtin_avail_check a);
    ir_function_signature *gen_end_primitive(glsl_builtin_avail_check a);
    ir_function_signature *gen_emit_stream_vertex(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_end_stream_primitive(glsl_builtin_avail_check a, glsl_type_ref t);
    ir_function_signature *gen_barrier(glsl_builtin_avail_check a);
    ir_function_signature *gen_atomic_intrinsic(glsl_builtin_avail_check a);
    // The intrinsic is named by a string, so a misspelled name is not caught by the C++ compiler.
    ir_function_signature *gen_atomic_counter_op(glsl_builtin_avail_check a, const char *intrinsic);
    ir_function_signature *gen_image_prototype(glsl_type_ref image, unsigned extra, unsigned flags);
    // imageSize takes the image and neither a coordinate nor data, so it does not fit the extra
    // and flags parameters of gen_image_prototype.
    ir_function_signature *gen_image_size_prototype(glsl_type_ref image);
    ir_function_signature *gen_image_function(bool size_prototype, glsl_type_ref image,
                                              const char *intrinsic, unsigned extra, unsigned flags);
    ir_function_signature *gen_memory_barrier(glsl_builtin_avail_check a);
};
