// Tests of the built-in functions: the registry's contents, availability at each predicate's
// boundary through signature matching, the values the bodies compute, and the builder's
// release, rebuild and sharing between threads.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "glsl/glsl_builtin_avail.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_builtin_generator.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/ir_validate.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

// Stage numbers as the language state stores them, for the stages that the tests name. Number 2
// has no name here, but the sweep below still covers it by counting from 0 to 5.
enum { VS = 0, TCS = 1, GS = 3, FS = 4, CS = 5 };

// Counts by walking the list, so the cost grows with the number of overloads.
unsigned signature_count(ir_function *f) {
    unsigned n = 0;
    for (ir_function_signature *s : exec_list_range<ir_function_signature>(f->signatures)) {
        (void)s;
        ++n;
    }
    return n;
}

// Each test gets its own pool for the IR it creates, while the built-in shader is shared by the
// whole process. The destructor frees only the pool, so the built-ins carry over from one test to
// the next; setup leaves an existing shader in place.
class BuiltinTest : public ::testing::Test {
protected:
    BuiltinTest() : ctx(pool_new_context()) { glsl_builtin_functions_setup(); }
    ~BuiltinTest() override { pool_free(ctx); }

    // Actual parameters: one dereference of a fresh variable per type.
    exec_node_list *actuals(std::initializer_list<const glsl_type_desc *> types) {
        // The list, the variables and the dereferences all come from the test's pool, so nothing
        // is freed one by one. An empty type list gives an empty argument list, as calls such as
        // EmitVertex() need.
        auto *list = ir_new<exec_node_list>(ctx);
        for (const glsl_type_desc *t : types)
            list->append_node(ir_new<ir_dereference_variable>(ctx, ir_new<ir_variable>(ctx, t, "a", ir_var_auto)));
        return list;
    }
    // Owns what a test allocates; pointers into it end with the test.
    void *ctx;
};

// Walks the name table and checks each function with all its overloads, then the intrinsics, which
// the table does not list and which have to be looked up by name.
TEST_F(BuiltinTest, RegistryHoldsEveryFunctionOnceWithItsSignatures) {
    glsl_builtin_shader_data *shader = glsl_builtin_shader();
    ASSERT_NE(shader, nullptr);
    unsigned functions = 0, signatures = 0;
    for (unsigned i = 0; i < glsl_builtin_function_name_count; ++i) {
        const char *name = glsl_builtin_function_names[i];
        // Comparing each name with all earlier ones proves that the table has no duplicate, which
        // would also count its overloads twice.
        for (unsigned j = 0; j < i; ++j) ASSERT_STRNE(glsl_builtin_function_names[j], name);
        ir_function *f = glsl_builtin_lookup_function(name);
        ASSERT_NE(f, nullptr) << name;
        ++functions;
        for (ir_function_signature *s : exec_list_range<ir_function_signature>(f->signatures)) {
            ++signatures;
            // The back pointer must lead to the function whose list holds the signature.
            EXPECT_EQ(s->function, f);
            EXPECT_NE(s->availability, nullptr) << name;
            EXPECT_TRUE(s->defined) << name;
            // The public functions must all have bodies; the intrinsics below are the opposite,
            // with the flag set and an empty body.
            EXPECT_FALSE(s->intrinsic) << name;
            EXPECT_FALSE(s->body.is_empty()) << name;
        }
    }
    // The totals are pinned, so adding or removing an overload means changing them here, and the
    // signature total also in the sweep test below.
    EXPECT_EQ(functions, 199u);
    EXPECT_EQ(signatures, 1780u);

    // These names are absent from the name table: if one were listed there, the loop above would
    // fail on its intrinsic flag.
    static const char *const intrinsics[] = {
        "__intrinsic_atomic_read", "__intrinsic_atomic_increment", "__intrinsic_atomic_predecrement",
        "__intrinsic_image_load", "__intrinsic_image_store", "__intrinsic_image_atomic_add",
        "__intrinsic_image_atomic_min", "__intrinsic_image_atomic_max", "__intrinsic_image_atomic_and",
        "__intrinsic_image_atomic_or", "__intrinsic_image_atomic_xor", "__intrinsic_image_atomic_exchange",
        "__intrinsic_image_atomic_comp_swap", "__intrinsic_image_size", "__intrinsic_memory_barrier"};
    unsigned intrinsic_signatures = 0;
    for (const char *name : intrinsics) {
        ir_function *f = glsl_builtin_lookup_function(name);
        ASSERT_NE(f, nullptr) << name;
        for (ir_function_signature *s : exec_list_range<ir_function_signature>(f->signatures)) {
            ++intrinsic_signatures;
            EXPECT_TRUE(s->intrinsic) << name;
            EXPECT_NE(s->availability, nullptr);
            EXPECT_TRUE(s->body.is_empty()) << name;
        }
    }
    // The total fits the image counts below if each image intrinsic has as many overloads as its
    // built-in: 3 atomic counter intrinsics, 3 * 33 = 99 for load, store and size, 8 * 22 = 176
    // for the atomics and 1 memory barrier make 279.
    EXPECT_EQ(intrinsic_signatures, 279u);

    // There are eleven image shapes. Load, store and size take float, int and uint images, 3 * 11
    // = 33, while the atomics take only int and uint images, 2 * 11 = 22.
    struct { const char *name; unsigned count; } images[] = {
        {"imageLoad", 33}, {"imageStore", 33}, {"imageSize", 33}, {"imageAtomicAdd", 22},
        {"imageAtomicMin", 22}, {"imageAtomicMax", 22}, {"imageAtomicAnd", 22}, {"imageAtomicOr", 22},
        {"imageAtomicXor", 22}, {"imageAtomicExchange", 22}, {"imageAtomicCompSwap", 22}};
    for (const auto &img : images) EXPECT_EQ(signature_count(glsl_builtin_lookup_function(img.name)), img.count);

    // The built-in shader's symbol table also holds variables; ftransform's body reads two of
    // them.
    EXPECT_NE(shader->symbols->get_variable("gl_ModelViewProjectionMatrix"), nullptr);
    EXPECT_NE(shader->symbols->get_variable("gl_Vertex"), nullptr);
    // An unknown name gives null and creates no entry.
    EXPECT_EQ(glsl_builtin_lookup_function("foo"), nullptr);
}

// Every body is valid IR and a tree: no node is reached twice, so passes that rewrite a node
// in place cannot change another use.
TEST_F(BuiltinTest, EveryBodyIsAValidTree) {
    // Only the functions of the name table are checked here, since the intrinsics have no body to
    // walk.
    std::vector<const char *> names(glsl_builtin_function_names, glsl_builtin_function_names + glsl_builtin_function_name_count);
    for (const char *name : names) {
        ir_function *f = glsl_builtin_lookup_function(name);
        // The registry holds the function in no list: validate it in one of its own.
        // ftransform reads the built-in shader's own variables, which the validator takes
        // for state uniforms of a compiled shader; it is checked as a tree only.
        if (strcmp(name, "ftransform") != 0) {
            // This list is a local that lends the function a place to hang for the validator.
            exec_node_list one;
            one.append_node(f);
            ir_validate_tree(&one);
            // The function's own links point into the local list, so it has to be taken out before
            // that list goes out of scope; otherwise the shared registry would keep pointers to a
            // dead stack frame.
            f->unlink();
        }
        for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures)) {
            // A node reached a second time puts null into the set.
            std::set<ir_instruction *> seen;
            // A visitor without overrides walks the whole body and calls the callback on each node
            // it enters.
            ir_hierarchical_visitor v;
            v.enter_data = &seen;
            v.enter_callback = [](ir_instruction *n, void *data) {
                auto *set = static_cast<std::set<ir_instruction *> *>(data);
                // The callback returns nothing, so the null entry is how it reports a repeat. Real
                // nodes are never null, so the two cannot be confused.
                if (!set->insert(n).second) set->insert(nullptr);
            };
            v.run(&sig->body);
            EXPECT_EQ(seen.count(nullptr), 0u) << name;
            // Guards against a walk that reaches nothing, which would pass the check for repeats
            // without testing anything.
            EXPECT_GT(seen.size(), 0u) << name;
        }
    }
}

// Resolves one call for each kind of image access and reads the memory qualifiers of the first
// parameter, then checks the return types that depend on the image and the input requirement of
// the interpolation functions.
TEST_F(BuiltinTest, ParameterQualifiersOfImagesAndInterpolants) {
    glsl_language_state st;
    // Version 430 in the fragment stage makes all the calls below available: imageSize does not
    // match at 420, and the interpolation functions do not match in the vertex stage.
    st.language_version = 430;
    st.stage = FS;
    struct row {
        const char *name;
        std::vector<const glsl_type_desc *> args;
        // The bits expected beyond the three that every image parameter carries; zero means that
        // the parameter is neither read-only nor write-only.
        uint32_t qualifiers;
    } rows[] = {
        {"imageLoad", {&glsl_type_uimage3D, &glsl_type_ivec3}, ir_var_bits::image_read_only},
        {"imageStore", {&glsl_type_image2DMS, &glsl_type_ivec2, &glsl_type_int, &glsl_type_vec4},
         ir_var_bits::image_write_only},
        {"imageAtomicAdd", {&glsl_type_iimage2D, &glsl_type_ivec2, &glsl_type_int}, 0},
        {"imageSize", {&glsl_type_image1D}, ir_var_bits::image_read_only | ir_var_bits::image_write_only},
    };
    // GLSL rejects an image argument that is coherent or volatile when the parameter is not, so
    // the built-ins' parameters carry these bits to accept such images.
    const uint32_t always = ir_var_bits::image_coherent | ir_var_bits::image_volatile | ir_var_bits::image_restrict;
    // The mask adds the two access bits, so the comparison below also fails when a parameter has
    // one too many. Other bits of the word are ignored.
    const uint32_t all = always | ir_var_bits::image_read_only | ir_var_bits::image_write_only;
    for (const row &r : rows) {
        exec_node_list *list = ir_new<exec_node_list>(ctx);
        for (const glsl_type_desc *t : r.args)
            list->append_node(ir_new<ir_dereference_variable>(ctx, ir_new<ir_variable>(ctx, t, "a", ir_var_auto)));
        // The lookup sees only types: the actual variables carry no image qualifiers, so the bits
        // read below come from the built-in's own parameter.
        ir_function_signature *sig = glsl_builtin_match_signature(&st, r.name, list);
        ASSERT_NE(sig, nullptr) << r.name;
        auto *image = static_cast<ir_variable *>(sig->parameters.head());
        EXPECT_STREQ(image->name, "image");
        // For imageSize both access bits are set, since the function neither reads nor writes
        // texels; for imageAtomicAdd neither is, since it does both.
        EXPECT_EQ(image->qualifiers2 & all, always | r.qualifiers) << r.name;
    }
    ir_function_signature *load = glsl_builtin_match_signature(&st, "imageLoad", actuals({&glsl_type_uimage3D, &glsl_type_ivec3}));
    // The image's base type decides the result, so an unsigned image gives uvec4.
    EXPECT_EQ(load->return_type, &glsl_type_uvec4);
    ir_function_signature *size = glsl_builtin_match_signature(&st, "imageSize", actuals({&glsl_type_imageCube}));
    // A cube image reports width and height only, although its coordinate has three components.
    EXPECT_EQ(size->return_type, &glsl_type_ivec2);
    ir_function_signature *at = glsl_builtin_match_signature(&st, "interpolateAtOffset", actuals({&glsl_type_vec3, &glsl_type_vec2}));
    ASSERT_NE(at, nullptr);
    // The argument has to be a shader input, and the parameter itself carries that requirement.
    EXPECT_NE(static_cast<ir_variable *>(at->parameters.head())->qualifiers2 & ir_var_bits::must_be_shader_input, 0u);
}

// The order of overloads matters because a search takes the first one that fits; this pins the
// order for atan, and the parameter names and modes for two wider calls.
TEST_F(BuiltinTest, OverloadsKeepRegistrationOrderAndShapes) {
    // atan: the four one-argument forms, then the four two-argument forms.
    ir_function *atan = glsl_builtin_lookup_function("atan");
    unsigned i = 0;
    for (ir_function_signature *s : exec_list_range<ir_function_signature>(atan->signatures)) {
        unsigned params = 0;
        for (ir_variable *p : exec_list_range<ir_variable>(s->parameters)) {
            (void)p;
            ++params;
        }
        EXPECT_EQ(params, i < 4 ? 1u : 2u);
        // Both groups run from float to vec4. Index 5 is in the second group and gives 5 % 4 + 1 =
        // 2, so vec2 with two parameters.
        EXPECT_EQ(s->return_type, glsl_type_float_vec(i % 4 + 1));
        ++i;
    }
    // imageAtomicCompSwap on iimage2D: image, coord, two int data arguments; returns int.
    glsl_language_state st;
    st.language_version = 420;
    ir_function_signature *cas = glsl_builtin_match_signature(
        &st, "imageAtomicCompSwap", actuals({&glsl_type_iimage2D, &glsl_type_ivec2, &glsl_type_int, &glsl_type_int}));
    ASSERT_NE(cas, nullptr);
    EXPECT_EQ(cas->return_type, &glsl_type_int);
    const char *names[] = {"image", "coord", "arg0", "arg1"};
    unsigned k = 0;
    // Four actuals can only match a signature of four parameters, so the index stays within the
    // names.
    for (ir_variable *p : exec_list_range<ir_variable>(cas->parameters)) EXPECT_STREQ(p->name, names[k++]);
    // textureOffset with a bias: offset next to last (const-in), bias last.
    st.language_version = 130;
    // This is the fragment stage; overloads with a bias do not resolve in the vertex stage.
    st.stage = 4;
    ir_function_signature *off = glsl_builtin_match_signature(
        &st, "textureOffset", actuals({&glsl_type_sampler2D, &glsl_type_vec2, &glsl_type_ivec2, &glsl_type_float}));
    ASSERT_NE(off, nullptr);
    // Slides a window of two over the parameters, so after the loop it holds the last two,
    // whatever their number.
    ir_variable *last[2] = {nullptr, nullptr};
    for (ir_variable *p : exec_list_range<ir_variable>(off->parameters)) {
        last[0] = last[1];
        last[1] = p;
    }
    EXPECT_STREQ(last[0]->name, "offset");
    // GLSL requires a constant expression for the offset, hence the const-in mode; the bias after
    // it may vary.
    EXPECT_EQ(last[0]->mode(), ir_var_const_in);
    EXPECT_STREQ(last[1]->name, "bias");
}

// One compilation's state for the matching table.
struct state_spec {
    bool es;
    // The version the shader declares, and one that overrides it for most predicates; zero means
    // that nothing is forced.
    unsigned version, forced;
    int stage;
    // Turns extensions on or off in the finished state; null leaves the defaults.
    void (*extensions)(glsl_language_state *);
};

// Builds the state one compilation would have. Members not set here keep their default values, so
// other extensions are off unless the callback enables them.
glsl_language_state make_state(const state_spec &s) {
    glsl_language_state st;
    st.es_shader = s.es;
    st.language_version = s.version;
    st.forced_language_version = s.forced;
    st.stage = s.stage;
    st.ARB_texture_rectangle_enable = !s.es;  // on by default for desktop shaders
    // The callback runs last, so it can undo the rectangle default set above, as no_rect does.
    if (s.extensions != nullptr) s.extensions(&st);
    return st;
}

// These setters exist so that a table row can name one extension as a plain function pointer; each
// changes a single flag.
void fp64(glsl_language_state *s) { s->ARB_gpu_shader_fp64_enable = true; }
void trinary(glsl_language_state *s) { s->AMD_shader_trinary_minmax_enable = true; }
void derivatives(glsl_language_state *s) { s->OES_standard_derivatives_enable = true; }
void cube_array(glsl_language_state *s) { s->ARB_texture_cube_map_array_enable = true; }
void lod(glsl_language_state *s) { s->ARB_shader_texture_lod_enable = true; }
void gather(glsl_language_state *s) { s->ARB_texture_gather_enable = true; }
void integer_mix(glsl_language_state *s) { s->EXT_shader_integer_mix_enable = true; }
void atomics(glsl_language_state *s) { s->ARB_shader_atomic_counters_enable = true; }
// The one setter that turns a flag off, for the row showing that texture2DRect depends on it even
// at desktop version 110.
void no_rect(glsl_language_state *s) { s->ARB_texture_rectangle_enable = false; }

struct match_case {
    const char *name;
    // The types of the actual arguments, which may differ from the parameters found, as implicit
    // conversions are allowed.
    std::vector<const glsl_type_desc *> args;
    state_spec state;
    // Expected: the first parameter type of the resolved signature (null: no match) and,
    // for the texture rows, the return type.
    const glsl_type_desc *first_param;
    // A null result means that no signature may match. A function without parameters has a null
    // first parameter but still a result, so this field is the one that decides.
    const glsl_type_desc *result;
};

// Rows come mostly in groups around one boundary, so that a change of a version, a stage or an
// extension flips the outcome and shows which condition moved.
TEST_F(BuiltinTest, MatchingFollowsEveryPredicateBoundary) {
    const glsl_type_desc *F = &glsl_type_float, *V2 = &glsl_type_vec2, *V3 = &glsl_type_vec3, *V4 = &glsl_type_vec4;
    const glsl_type_desc *I = &glsl_type_int, *U = &glsl_type_uint, *IV2 = &glsl_type_ivec2;
    // The state reads as ES, declared version, forced version, stage and extension setter. For
    // example, sinh does not match at desktop 120, but does at 130 and at ES 300. The call
    // max(int, float) resolves to the float overload by conversion. A forced 400 over a declared
    // 130 makes sqrt(double) available, while ftransform still matches there because it goes by
    // the declared version.
    const match_case cases[] = {
        {"sin", {F}, {false, 110, 0, VS, nullptr}, F, F},
        {"sinh", {F}, {false, 120, 0, FS, nullptr}, nullptr, nullptr},
        {"sinh", {F}, {false, 130, 0, FS, nullptr}, F, F},
        {"sinh", {F}, {true, 300, 0, FS, nullptr}, F, F},
        {"max", {I, F}, {false, 130, 0, VS, nullptr}, F, F},
        {"abs", {U}, {false, 400, 0, VS, nullptr}, F, F},
        {"abs", {U}, {false, 150, 0, VS, fp64}, nullptr, nullptr},
        {"sqrt", {&glsl_type_double}, {false, 150, 0, VS, nullptr}, nullptr, nullptr},
        {"sqrt", {&glsl_type_double}, {false, 150, 0, VS, fp64}, &glsl_type_double, &glsl_type_double},
        {"sqrt", {&glsl_type_double}, {true, 310, 0, VS, nullptr}, nullptr, nullptr},
        {"texture2DRect", {&glsl_type_sampler2DRect, V2}, {false, 110, 0, FS, nullptr}, &glsl_type_sampler2DRect, V4},
        {"texture2DRect", {&glsl_type_sampler2DRect, V2}, {false, 110, 0, FS, no_rect}, nullptr, nullptr},
        {"dFdx", {F}, {false, 110, 0, VS, nullptr}, nullptr, nullptr},
        {"dFdx", {F}, {false, 110, 0, FS, nullptr}, F, F},
        {"dFdx", {F}, {true, 100, 0, FS, nullptr}, nullptr, nullptr},
        {"dFdx", {F}, {true, 100, 0, FS, derivatives}, F, F},
        {"dFdxFine", {F}, {false, 440, 0, FS, nullptr}, nullptr, nullptr},
        {"dFdxFine", {F}, {false, 450, 0, FS, nullptr}, F, F},
        {"min3", {I, I, I}, {false, 450, 0, VS, nullptr}, nullptr, nullptr},
        {"min3", {I, I, I}, {false, 110, 0, VS, trinary}, I, I},
        {"ftransform", {}, {false, 130, 400, VS, nullptr}, nullptr, V4},
        {"ftransform", {}, {false, 140, 0, VS, nullptr}, nullptr, nullptr},
        {"ftransform", {}, {false, 130, 0, FS, nullptr}, nullptr, nullptr},
        {"sqrt", {&glsl_type_double}, {false, 130, 400, VS, nullptr}, &glsl_type_double, &glsl_type_double},
        {"textureLod", {&glsl_type_sampler2D, V2, F}, {false, 130, 0, VS, nullptr}, &glsl_type_sampler2D, V4},
        {"texture", {&glsl_type_sampler2D, V2, F}, {false, 130, 0, VS, nullptr}, nullptr, nullptr},
        {"texture", {&glsl_type_sampler2D, V2, F}, {false, 130, 0, FS, nullptr}, &glsl_type_sampler2D, V4},
        {"texture", {&glsl_type_samplerCubeArray, V4}, {false, 130, 0, FS, nullptr}, nullptr, nullptr},
        {"texture", {&glsl_type_samplerCubeArray, V4}, {false, 130, 0, FS, cube_array}, &glsl_type_samplerCubeArray, V4},
        {"texture", {&glsl_type_sampler2DShadow, V3}, {false, 130, 0, FS, nullptr}, &glsl_type_sampler2DShadow, F},
        {"shadow2D", {&glsl_type_sampler2DShadow, V3}, {false, 110, 0, FS, nullptr}, &glsl_type_sampler2DShadow, V4},
        {"texture1D", {&glsl_type_sampler1D, F}, {true, 300, 0, FS, nullptr}, nullptr, nullptr},
        {"texture2DLod", {&glsl_type_sampler2D, V2, F}, {true, 100, 0, FS, nullptr}, nullptr, nullptr},
        {"texture2DLod", {&glsl_type_sampler2D, V2, F}, {true, 100, 0, FS, lod}, &glsl_type_sampler2D, V4},
        {"texture2DLod", {&glsl_type_sampler2D, V2, F}, {true, 100, 0, VS, nullptr}, &glsl_type_sampler2D, V4},
        {"texture3D", {&glsl_type_sampler3D, V3}, {true, 100, 0, FS, nullptr}, nullptr, nullptr},
        {"texture3D", {&glsl_type_sampler3D, V3}, {true, 300, 0, FS, nullptr}, &glsl_type_sampler3D, V4},
        {"textureSize", {&glsl_type_samplerBuffer}, {true, 300, 0, FS, nullptr}, nullptr, nullptr},
        {"textureSize", {&glsl_type_samplerBuffer}, {false, 140, 0, FS, nullptr}, &glsl_type_samplerBuffer, I},
        {"texelFetch", {&glsl_type_isampler2DMS, IV2, I}, {false, 140, 0, FS, nullptr}, nullptr, nullptr},
        {"texelFetch", {&glsl_type_isampler2DMS, IV2, I}, {false, 110, 150, FS, nullptr}, &glsl_type_isampler2DMS, &glsl_type_ivec4},
        {"textureGatherOffset", {&glsl_type_sampler2D, V2, IV2}, {false, 130, 0, FS, gather}, &glsl_type_sampler2D, V4},
        {"textureGatherOffset", {&glsl_type_sampler2D, V2, IV2}, {false, 400, 0, FS, gather}, &glsl_type_sampler2D, V4},
        {"textureQueryLod", {&glsl_type_sampler2D, V2}, {false, 400, 0, VS, nullptr}, nullptr, nullptr},
        {"textureQueryLod", {&glsl_type_sampler2D, V2}, {false, 400, 0, FS, nullptr}, &glsl_type_sampler2D, V2},
        {"mix", {V4, V4, &glsl_type_bvec4}, {false, 130, 0, VS, nullptr}, V4, V4},
        // Without the integer overloads the arguments convert to the float selection.
        {"mix", {IV2, IV2, &glsl_type_bvec2}, {false, 440, 0, VS, nullptr}, V2, V2},
        {"mix", {IV2, IV2, &glsl_type_bvec2}, {false, 130, 0, VS, integer_mix}, IV2, IV2},
        {"mix", {IV2, IV2, &glsl_type_bvec2}, {true, 310, 0, VS, nullptr}, IV2, IV2},
        {"clamp", {&glsl_type_uvec2, U, U}, {false, 120, 0, VS, nullptr}, V2, V2},
        {"clamp", {&glsl_type_uvec2, U, U}, {true, 300, 0, VS, nullptr}, &glsl_type_uvec2, &glsl_type_uvec2},
        {"lessThan", {&glsl_type_bvec2, &glsl_type_bvec2}, {false, 450, 0, VS, nullptr}, nullptr, nullptr},
        {"equal", {&glsl_type_bvec3, &glsl_type_bvec3}, {false, 110, 0, VS, nullptr}, &glsl_type_bvec3, &glsl_type_bvec3},
        {"determinant", {&glsl_type_mat3}, {false, 110, 0, VS, nullptr}, nullptr, nullptr},
        {"determinant", {&glsl_type_mat3}, {false, 120, 0, VS, nullptr}, &glsl_type_mat3, F},
        {"EmitVertex", {}, {false, 150, 0, VS, nullptr}, nullptr, nullptr},
        {"EmitVertex", {}, {false, 150, 0, GS, nullptr}, nullptr, &glsl_type_void},
        {"EmitStreamVertex", {I}, {false, 400, 0, GS, nullptr}, I, &glsl_type_void},
        {"EmitStreamVertex", {U}, {false, 450, 0, FS, nullptr}, nullptr, nullptr},
        {"barrier", {}, {false, 450, 0, FS, nullptr}, nullptr, nullptr},
        {"barrier", {}, {false, 450, 0, TCS, nullptr}, nullptr, &glsl_type_void},
        {"barrier", {}, {false, 450, 0, CS, nullptr}, nullptr, &glsl_type_void},
        {"atomicCounterIncrement", {&glsl_type_atomic_uint}, {false, 410, 0, FS, nullptr}, nullptr, nullptr},
        {"atomicCounterIncrement", {&glsl_type_atomic_uint}, {false, 410, 0, FS, atomics}, &glsl_type_atomic_uint, U},
        {"atomicCounterIncrement", {&glsl_type_atomic_uint}, {true, 310, 0, FS, nullptr}, &glsl_type_atomic_uint, U},
        {"imageAtomicAdd", {&glsl_type_image2D, IV2, F}, {false, 450, 0, FS, nullptr}, nullptr, nullptr},
        {"imageAtomicAdd", {&glsl_type_iimage2D, IV2, I}, {false, 420, 0, FS, nullptr}, &glsl_type_iimage2D, I},
        {"imageAtomicAdd", {&glsl_type_iimage2D, IV2, I}, {true, 310, 0, FS, nullptr}, nullptr, nullptr},
        {"imageSize", {&glsl_type_imageCube}, {false, 430, 0, FS, nullptr}, &glsl_type_imageCube, IV2},
        {"imageSize", {&glsl_type_imageCube}, {false, 420, 0, FS, nullptr}, nullptr, nullptr},
        {"noise1", {F}, {true, 300, 0, FS, nullptr}, nullptr, nullptr},
        {"noise1", {F}, {false, 450, 0, CS, nullptr}, F, F},
        {"bitCount", {&glsl_type_uvec3}, {false, 400, 0, VS, nullptr}, &glsl_type_uvec3, &glsl_type_ivec3},
        {"bitCount", {&glsl_type_uvec3}, {false, 330, 0, VS, nullptr}, nullptr, nullptr},
        {"floatBitsToInt", {F}, {false, 330, 0, VS, nullptr}, F, I},
        {"floatBitsToInt", {F}, {false, 320, 0, VS, nullptr}, nullptr, nullptr},
        {"packSnorm2x16", {V2}, {true, 300, 0, VS, nullptr}, V2, U},
        {"packUnorm4x8", {V4}, {true, 300, 0, VS, nullptr}, nullptr, nullptr},
        {"interpolateAtCentroid", {V2}, {false, 400, 0, FS, nullptr}, V2, V2},
        {"interpolateAtCentroid", {V2}, {false, 400, 0, VS, nullptr}, nullptr, nullptr},
        {"foo", {F}, {false, 450, 0, VS, nullptr}, nullptr, nullptr},
    };
    for (const match_case &c : cases) {
        // A fresh state for each row keeps the mark left by one lookup from satisfying the check
        // in the next.
        glsl_language_state st = make_state(c.state);
        exec_node_list *list = ir_new<exec_node_list>(ctx);
        for (const glsl_type_desc *t : c.args)
            list->append_node(ir_new<ir_dereference_variable>(ctx, ir_new<ir_variable>(ctx, t, "a", ir_var_auto)));
        ir_function_signature *sig = glsl_builtin_match_signature(&st, c.name, list);
        // The label gives name, version, ES and stage, since many rows share a function name.
        std::string label = std::string(c.name) + " at " + std::to_string(c.state.version) +
                            (c.state.es ? " es" : "") + " stage " + std::to_string(c.state.stage);
        // The mark is expected even when nothing matches, as in the row for foo.
        EXPECT_EQ(st.uses_builtin_functions, 1) << label;
        // The row ends here: without a signature there is nothing further to compare.
        if (c.result == nullptr) {
            EXPECT_EQ(sig, nullptr) << label;
            continue;
        }
        ASSERT_NE(sig, nullptr) << label;
        EXPECT_EQ(sig->return_type, c.result) << label;
        // Skipped for functions without parameters, whose list has no first parameter to read.
        if (c.first_param != nullptr) {
            EXPECT_EQ(static_cast<ir_variable *>(sig->parameters.head())->type, c.first_param) << label;
        }
    }
    // The lookup ignores availability.
    EXPECT_NE(glsl_builtin_lookup_function("sinh"), nullptr);
    // Lookup by name takes no language state, so it finds functions that some shaders may not
    // call, and even intrinsics.
    EXPECT_NE(glsl_builtin_lookup_function("noise1"), nullptr);
    EXPECT_NE(glsl_builtin_lookup_function("__intrinsic_memory_barrier"), nullptr);
}

// A call of every signature with its own parameter types, at every version and stage, with
// no extension and with every extension enabled: it resolves exactly where the signature's
// predicate holds, to the first available overload of those types, and an unavailable
// signature is never chosen.
TEST_F(BuiltinTest, SweepOfEverySignatureFollowsItsPredicate) {
    struct version { bool es; unsigned number; };
    // Twelve desktop and three ES versions; with six stages and two extension settings they give
    // 15 * 6 * 2 = 180 states.
    const version versions[] = {{false, 110}, {false, 120}, {false, 130}, {false, 140}, {false, 150},
                                {false, 330}, {false, 400}, {false, 410}, {false, 420}, {false, 430},
                                {false, 440}, {false, 450}, {true, 100}, {true, 300}, {true, 310}};
    using S = glsl_language_state;
    // Pointers to members let one loop switch on every extension flag. A predicate that depends on
    // a flag missing from this list is never tested with it on.
    static constexpr bool S::*extensions[] = {
        &S::ARB_gpu_shader5_enable, &S::ARB_gpu_shader_fp64_enable, &S::ARB_shader_atomic_counters_enable,
        &S::ARB_shader_image_load_store_enable, &S::ARB_texture_cube_map_array_enable,
        &S::ARB_texture_multisample_enable, &S::ARB_texture_rectangle_enable, &S::OES_EGL_image_external_enable,
        &S::OES_texture_3D_enable, &S::EXT_texture_array_enable, &S::AMD_shader_trinary_minmax_enable,
        &S::ARB_derivative_control_enable, &S::ARB_shader_bit_encoding_enable, &S::ARB_shader_image_size_enable,
        &S::ARB_shader_texture_lod_enable, &S::ARB_shading_language_packing_enable, &S::ARB_texture_gather_enable,
        &S::ARB_texture_query_levels_enable, &S::ARB_texture_query_lod_enable, &S::EXT_shader_integer_mix_enable,
        &S::OES_standard_derivatives_enable};
    auto all_extensions = [](glsl_language_state *st) {
        for (bool S::*e : extensions) st->*e = true;
    };
    std::vector<glsl_language_state> states;
    for (const version &v : versions) {
        for (int stage = 0; stage < 6; ++stage) {
            for (int ext = 0; ext < 2; ++ext) {
                // Even with no extension switched on, make_state leaves the rectangle textures
                // enabled for desktop versions.
                glsl_language_state st = make_state({v.es, v.number, 0, stage, nullptr});
                if (ext != 0) all_extensions(&st);
                states.push_back(st);
            }
        }
    }
    // Counts the signatures that at least one state can reach.
    unsigned resolved = 0;
    for (unsigned n = 0; n < glsl_builtin_function_name_count; ++n) {
        const char *name = glsl_builtin_function_names[n];
        ir_function *f = glsl_builtin_lookup_function(name);
        for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures)) {
            // Built once per signature and reused for all the states, since the parameter types do
            // not change with them.
            exec_node_list *list = ir_new<exec_node_list>(ctx);
            for (ir_variable *p : exec_list_range<ir_variable>(sig->parameters))
                list->append_node(ir_new<ir_dereference_variable>(ctx, ir_new<ir_variable>(ctx, p->type, "a", ir_var_auto)));
            // Set as soon as one state makes the signature available.
            bool ever = false;
            for (glsl_language_state &st : states) {
                // Overloads may repeat the same parameter types under different predicates. The
                // expected match is therefore found here by hand: the first in registration order
                // that is available and has exactly these types.
                ir_function_signature *first = nullptr;
                for (ir_function_signature *other : exec_list_range<ir_function_signature>(f->signatures)) {
                    if (other->is_available(&st) && ir_param_lists_equal_types(&other->parameters, &sig->parameters)) {
                        first = other;
                        break;
                    }
                }
                ir_function_signature *got = glsl_builtin_match_signature(&st, name, list);
                // This holds for whatever came back, including an overload reached by converting
                // the arguments.
                if (got != nullptr) {
                    EXPECT_TRUE(got->is_available(&st)) << name;
                }
                // The signature is itself an exact and available match here, so the search above
                // cannot have ended with null.
                if (sig->is_available(&st)) {
                    EXPECT_EQ(got, first) << name << " at " << st.language_version << " stage " << st.stage;
                    ever = true;
                } else if (got == sig) {
                    // When the signature is unavailable the call may still resolve to another
                    // overload, by conversion or with the same types, so only getting this very
                    // signature is a failure.
                    ADD_FAILURE() << name << " chosen while unavailable at " << st.language_version;
                }
            }
            // A signature that no state reaches has a predicate that can never hold, or one that
            // needs a condition absent from the states above.
            EXPECT_TRUE(ever) << name << ": a signature no state reaches";
            resolved += ever ? 1 : 0;
        }
    }
    // Must equal the number of signatures that the registry test counts, so no signature went
    // unreached.
    EXPECT_EQ(resolved, 1780u);
}

// The predicates are plain functions of the language state, so this test needs neither the pool
// nor the built-in shader. One state is changed step by step, and each check depends on the fields
// set before it.
TEST(BuiltinAvail, ForcedAndDeclaredVersions) {
    glsl_language_state st;
    st.language_version = 130;
    st.forced_language_version = 400;
    EXPECT_TRUE(avail_fp64(&st));
    EXPECT_TRUE(avail_gpu_shader5(&st));
    EXPECT_TRUE(avail_compat_vertex(&st));  // declared 130, forced ignored
    // With a forced 400 this predicate is false, while the one for gpu_shader5 is true.
    EXPECT_FALSE(avail_texture_gather_only(&st));
    st.es_shader = true;
    st.language_version = 300;
    st.forced_language_version = 0;
    // ES 300 satisfies the predicate named for desktop 130 but not the one for 140, so each
    // predicate sets its ES minimum separately.
    EXPECT_FALSE(avail_v140(&st));
    EXPECT_TRUE(avail_v130(&st));
    EXPECT_TRUE(avail_texture_3d(&st));
    st.language_version = 100;
    // At ES 100 the 3D texture functions depend on this extension; the explicit-lod form depends
    // on the stage as well, as the next checks show.
    st.OES_texture_3D_enable = true;
    EXPECT_TRUE(avail_texture_3d_lod(&st));  // vertex stage
    st.stage = FS;
    EXPECT_FALSE(avail_texture_3d_lod(&st));
    EXPECT_FALSE(avail_geometry_streams(&st));
    // The arguments are the minimum desktop version and the minimum ES version, and zero means
    // never for that family. The state is ES 100, so (0, 100) holds and (100, 0) does not.
    EXPECT_TRUE(glsl_version_test(&st, 0, 100));
    EXPECT_FALSE(glsl_version_test(&st, 100, 0));
}

// Evaluates a built-in call on constant arguments; out arguments receive their values in
// the given constants.
class BuiltinEvalTest : public BuiltinTest {
protected:
    // The number of values sets the size of the type, so one value makes a scalar and three make a
    // vec3. The zero fill is then overwritten component by component.
    ir_constant *f(std::initializer_list<float> v) {
        ir_constant *c = ir_constant::from_float(ctx, 0.0f, unsigned(v.size()));
        unsigned i = 0;
        for (float x : v) c->value.f[i++] = x;
        return c;
    }
    // The integer counterpart: the type again follows from the number of values.
    ir_constant *i(std::initializer_list<int32_t> v) {
        ir_constant *c = ir_constant::from_int(ctx, 0, unsigned(v.size()));
        unsigned k = 0;
        for (int32_t x : v) c->value.i[k++] = x;
        return c;
    }
    // Values go in column by column, as GLSL stores matrices, and those not given stay zero. The
    // caller has to pass as many as the type has components, because the count is not checked.
    ir_constant *mat(const glsl_type_desc *t, std::initializer_list<float> v) {
        ir_constant_data d{};
        unsigned k = 0;
        for (float x : v) d.f[k++] = x;
        return ir_new<ir_constant>(ctx, t, &d);
    }
    // Resolves the call as a fragment shader would, with the trinary min and max functions enabled
    // for mid3, and folds the body on the constants. It returns null when no signature matches, so
    // callers check the result before they read it.
    ir_constant *call(const char *name, std::initializer_list<ir_constant *> args, unsigned version = 450) {
        glsl_language_state st;
        st.language_version = version;
        st.stage = FS;
        st.AMD_shader_trinary_minmax_enable = true;
        exec_node_list *list = ir_new<exec_node_list>(ctx);
        // Appending links the constants themselves into the list, without copies, so a constant
        // can be an argument of only one call at a time.
        for (ir_constant *a : args) list->append_node(a);
        ir_function_signature *sig = glsl_builtin_match_signature(&st, name, list);
        if (sig == nullptr) return nullptr;
        ir_constant *r = sig->evaluate_constant_call(list, nullptr);
        // The arguments stay ours: move them back out of the call's list.
        while (!list->is_empty()) list->head()->unlink();
        // With the arguments unlinked, a test can read the out values from its own constants or
        // pass them to another call.
        return r;
    }
};

// Compares scalar results with the C library's double functions or with exact numbers. The
// tolerances differ because some bodies, such as asin and atan, are approximations.
TEST_F(BuiltinEvalTest, BodiesMatchDoublePrecisionReference) {
    struct row {
        const char *name;
        std::vector<float> args;
        // The angles are in radians, except for the input of radians and the output of degrees.
        double expected;
        // Zero asks for the exact value, as where a body must hit an end point or a simple
        // fraction: smoothstep at 0.5 gives 0.5 * 0.5 * (3 - 2 * 0.5) = 0.5, and round(2.5) goes
        // to the even 2.
        double tolerance;
    } rows[] = {
        {"atan", {1.0f, -1.0f}, atan2(1.0, -1.0), 1e-4},
        {"atan", {-1.0f, -1.0f}, atan2(-1.0, -1.0), 1e-4},
        {"atan", {2.0f, 0.0f}, M_PI / 2, 1e-6},
        {"atan", {0.0f, 0.0f}, 0.0, 0.0},
        {"atan", {2.0f}, atan(2.0), 1e-4},
        {"atan", {0.3f}, atan(0.3), 1e-4},
        {"asin", {1.0f}, 1.5707964f, 0.0},
        {"asin", {-1.0f}, -1.5707964f, 0.0},
        {"asin", {0.5f}, asin(0.5), 3e-4},
        {"acos", {1.0f}, 0.0, 1e-7},
        {"acos", {0.25f}, acos(0.25), 3e-4},
        {"radians", {180.0f}, M_PI, 1e-5},
        {"degrees", {3.1415927f}, 180.0, 1e-4},
        {"tan", {0.5f}, tan(0.5), 1e-5},
        {"sinh", {0.7f}, sinh(0.7), 1e-5},
        {"cosh", {0.7f}, cosh(0.7), 1e-5},
        {"tanh", {0.7f}, tanh(0.7), 1e-5},
        {"asinh", {-1.5f}, asinh(-1.5), 1e-5},
        {"acosh", {2.0f}, acosh(2.0), 1e-5},
        {"atanh", {0.5f}, atanh(0.5), 1e-5},
        {"round", {2.5f}, 2.0, 0.0},
        {"roundEven", {2.5f}, 2.0, 0.0},
        {"smoothstep", {0.0f, 1.0f, 0.5f}, 0.5, 0.0},
        {"smoothstep", {0.0f, 1.0f, 2.0f}, 1.0, 0.0},
        {"step", {0.5f, 0.5f}, 1.0, 0.0},
        {"clamp", {5.0f, 0.0f, 1.0f}, 1.0, 0.0},
        {"mix", {1.0f, 3.0f, 0.25f}, 1.5, 0.0},
        {"mid3", {3.0f, 1.0f, 2.0f}, 2.0, 0.0},
        {"length", {-3.0f}, 3.0, 0.0},
        {"distance", {1.0f, 4.0f}, 3.0, 0.0},
        {"normalize", {-2.0f}, -1.0, 0.0},
        {"reflect", {1.0f, 1.0f}, -1.0, 0.0},
        {"faceforward", {1.0f, 1.0f, -1.0f}, 1.0, 0.0},
        {"faceforward", {1.0f, 1.0f, 0.0f}, -1.0, 0.0},
    };
    for (const row &r : rows) {
        std::vector<ir_constant *> cs;
        // Each argument becomes a scalar constant, so the vector functions here run their float
        // overloads: length(-3) is 3.
        for (float a : r.args) cs.push_back(f({a}));
        ir_constant *result = nullptr;
        // The helper takes an initializer list, whose length is fixed at compile time, so each
        // argument count needs its own call. The default branch reads three constants, so a row
        // may not have more than three arguments or none.
        switch (cs.size()) {
        case 1: result = call(r.name, {cs[0]}); break;
        case 2: result = call(r.name, {cs[0], cs[1]}); break;
        default: result = call(r.name, {cs[0], cs[1], cs[2]}); break;
        }
        ASSERT_NE(result, nullptr) << r.name;
        EXPECT_NEAR(result->value.f[0], r.expected, r.tolerance) << r.name << "(" << r.args[0] << ")";
    }
}

// Covers what the scalar rows cannot: work done per component, the column order of matrices, and
// boolean and integer results.
TEST_F(BuiltinEvalTest, VectorMatrixAndIntegerBodies) {
    // The scalar edge applies to each component: 0.2 is below 0.5 and gives 0, while 0.5 itself
    // counts as reached and gives 1.
    ir_constant *s = call("step", {f({0.5f}), f({0.2f, 0.5f, 0.9f})});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value.f[0], 0.0f);
    EXPECT_EQ(s->value.f[1], 1.0f);
    EXPECT_EQ(s->value.f[2], 1.0f);
    // The x axis crossed with the y axis is the z axis, so the third component is 1.
    ir_constant *c = call("cross", {f({1, 0, 0}), f({0, 1, 0})});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value.f[2], 1.0f);
    // The three components take different paths: both signs of y with a negative x, giving 3/4 of
    // pi and its negative, and a zero y with a positive x, giving zero.
    ir_constant *a = call("atan", {f({1.0f, -1.0f, 0.0f}), f({-1.0f, -1.0f, 2.0f})});
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->value.f[0], 2.356194, 1e-4);
    EXPECT_NEAR(a->value.f[1], -2.356194, 1e-4);
    EXPECT_NEAR(a->value.f[2], 0.0, 1e-6);

    // The columns are (1, 2) and (3, 4), so the determinant is 1 * 4 - 3 * 2 = -2, and the
    // adjugate 4, -2, -3, 1 divided by it gives the numbers below. A row-order mix-up would swap
    // the 1 and the 1.5.
    ir_constant *inv = call("inverse", {mat(&glsl_type_mat2, {1, 2, 3, 4})});
    ASSERT_NE(inv, nullptr);
    const float expected_inv[] = {-2.0f, 1.0f, 1.5f, -0.5f};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(inv->value.f[k], expected_inv[k]);
    // Twice the identity, so the determinant is 2 to the fourth power.
    ir_constant *m4 = mat(&glsl_type_mat4, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2});
    ir_constant *det = call("determinant", {m4});
    ASSERT_NE(det, nullptr);
    EXPECT_FLOAT_EQ(det->value.f[0], 16.0f);
    ir_constant *det3 = call("determinant", {mat(&glsl_type_mat3, {2, 0, 0, 0, 2, 0, 0, 0, 2})});
    ASSERT_NE(det3, nullptr);
    EXPECT_FLOAT_EQ(det3->value.f[0], 8.0f);
    // The matrix falls into two 2x2 blocks with one entry off the diagonal in each, so an inverse
    // that transposes or flips a sign shows at once.
    ir_constant *inv4 = call("inverse", {mat(&glsl_type_mat4, {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0, 0, 0, 1, 1})});
    ASSERT_NE(inv4, nullptr);
    // The inverse of that matrix, column by column.
    const float expected4[] = {1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, -0.25f, 1};
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(inv4->value.f[k], expected4[k]) << k;
    // The third column is (1, 0, 1). Undoing the scale of 2 in the first row turns its leading 1
    // into -1 / 2 = -0.5, the seventh number below.
    ir_constant *inv3 = call("inverse", {mat(&glsl_type_mat3, {2, 0, 0, 0, 4, 0, 1, 0, 1})});
    ASSERT_NE(inv3, nullptr);
    const float expected3[] = {0.5f, 0, 0, 0, 0.25f, 0, -0.5f, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(inv3->value.f[k], expected3[k]) << k;
    // The type has two columns of three rows, (1, 2, 3) and (4, 5, 6). Transposed, it has three
    // columns of two: (1, 4), (2, 5) and (3, 6).
    ir_constant *t = call("transpose", {mat(&glsl_type_mat2x3, {1, 2, 3, 4, 5, 6})});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, &glsl_type_mat3x2);
    const float expected_t[] = {1, 4, 2, 5, 3, 6};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t->value.f[k], expected_t[k]);

    // Results of a boolean type are read from the b member, one entry for each component.
    ir_constant *isinf_v = call("isinf", {f({INFINITY, 1.0f})});
    ASSERT_NE(isinf_v, nullptr);
    EXPECT_EQ(isinf_v->value.b[0], 1);
    EXPECT_EQ(isinf_v->value.b[1], 0);
    // All arguments are ints, so this runs the integer overload and the result is read from the i
    // member.
    ir_constant *mid = call("mid3", {i({3}), i({1}), i({2})});
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->value.i[0], 2);
}

// An out argument is checked through the constant that was passed in, since the folded call writes
// its value there.
TEST_F(BuiltinEvalTest, OutParametersAndGuardedOperations) {
    struct frexp_row {
        // The parts satisfy x = mantissa * 2^exponent with a mantissa of at least 0.5 and below 1
        // in magnitude: 8 = 0.5 * 2^4 and -3 = -0.75 * 2^2. Zero has the exponent 0 and keeps its
        // sign.
        float x, mantissa;
        int exponent;
    } frexp_rows[] = {{8.0f, 0.5f, 4}, {-3.0f, -0.75f, 2}, {0.0f, 0.0f, 0}, {-0.0f, -0.0f, 0}};
    for (const frexp_row &r : frexp_rows) {
        // Starts at a value that no row expects, so an out parameter that was never written fails
        // the check even where the answer is zero.
        ir_constant *e = i({99});
        ir_constant *m = call("frexp", {f({r.x}), e});
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->value.f[0], r.mantissa) << r.x;
        // The comparison above treats -0.0 and 0.0 as equal, so the sign needs a check of its own.
        EXPECT_EQ(signbit(m->value.f[0]), signbit(r.mantissa)) << r.x;
        EXPECT_EQ(e->value.i[0], r.exponent) << r.x;
    }
    ir_constant *whole = f({0.0f});
    // The split rounds toward zero, so both parts keep the sign: -2.5 is -2 and -0.5, where
    // rounding down would give -3 and 0.5.
    ir_constant *frac = call("modf", {f({-2.5f}), whole});
    ASSERT_NE(frac, nullptr);
    EXPECT_EQ(frac->value.f[0], -0.5f);
    EXPECT_EQ(whole->value.f[0], -2.0f);

    // Full-width and out-of-range arguments give defined values (UBSan would report a shift
    // by 32 or a signed overflow).
    struct int_row {
        const char *name;
        // In the order of the GLSL signature: value, offset and bit count for the extraction, and
        // base, insert, offset and bit count for the insertion.
        std::vector<int32_t> args;
        // Extracting 8 bits of 0x12345678 from bit 4 gives 0x67, and a single extracted sign bit
        // extends to -1. For a negative number findMSB looks for the highest zero bit: bit 30 for
        // INT32_MIN and none, so -1, for -1.
        int32_t expected;
    } int_rows[] = {
        {"bitfieldExtract", {-1, 0, 32}, -1},
        {"bitfieldExtract", {INT32_MIN, 31, 1}, -1},
        {"bitfieldExtract", {0x12345678, 4, 8}, 0x67},
        {"bitfieldInsert", {0, -1, 0, 32}, -1},
        {"bitfieldInsert", {0, 0xF, 28, 4}, int32_t(0xF0000000u)},
        {"findMSB", {0}, -1},
        {"findMSB", {-1}, -1},
        {"findMSB", {INT32_MIN}, 30},
        {"findLSB", {0}, -1},
        {"bitCount", {-1}, 32},
        {"bitfieldReverse", {1}, INT32_MIN},
    };
    for (const int_row &r : int_rows) {
        std::vector<ir_constant *> cs;
        for (int32_t a : r.args) cs.push_back(i({a}));
        // The rows have one, three or four arguments; the last branch reads four, so a row of two
        // would need a branch of its own.
        ir_constant *c = cs.size() == 1   ? call(r.name, {cs[0]})
                         : cs.size() == 3 ? call(r.name, {cs[0], cs[1], cs[2]})
                                          : call(r.name, {cs[0], cs[1], cs[2], cs[3]});
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->value.i[0], r.expected) << r.name << "(" << r.args[0] << ")";
    }
    // The exponent is far beyond the float range. Only a non-null result is required; its value is
    // not checked.
    EXPECT_NE(call("ldexp", {f({1.0f}), i({1000})}), nullptr);
}

// Folding a built-in call allocates nothing in the shared built-in pool, so compilations on
// several threads can fold calls at once.
TEST_F(BuiltinEvalTest, EvaluationLeavesTheSharedPoolAlone) {
    glsl_builtin_shader_data *shader = glsl_builtin_shader();
    // The check relies on new blocks going to the head of the pool's child list, so an unchanged
    // head means that no block was added directly under the pool. Blocks allocated below a child
    // would not show here.
    pool_block_header *newest = pool_header_of(shader->pool)->first_child;
    ir_constant *r = call("atan", {f({1.0f, 2.0f}), f({-1.0f, 0.5f})});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(pool_header_of(shader->pool)->first_child, newest);
    // A second body, with matrix work and more temporaries, has to leave the pool alone too.
    ASSERT_NE(call("inverse", {mat(&glsl_type_mat2, {1, 2, 3, 4})}), nullptr);
    EXPECT_EQ(pool_header_of(shader->pool)->first_child, newest);

    // Each thread has its own pool, language state and argument list, so the built-in shader is
    // all the IR that the two share.
    auto fold = [&](float y, float* out) {
        void *own = pool_new_context();
        glsl_language_state st;
        exec_node_list list;
        // The arguments are y and then x = -1, so y = 1 gives 3/4 of pi and y = -1 gives its
        // negative.
        list.append_node(ir_constant::from_float(own, y, 1));
        list.append_node(ir_constant::from_float(own, -1.0f, 1));
        // Many rounds make it likely that the two threads overlap. The arguments are reused as
        // they are, because a fold leaves them in the list. A failed call stores NAN, which fails
        // the comparison below.
        for (int k = 0; k < 200; ++k) {
            ir_function_signature *sig = glsl_builtin_match_signature(&st, "atan", &list);
            ir_constant *c = sig != nullptr ? sig->evaluate_constant_call(&list, nullptr) : nullptr;
            *out = c != nullptr ? c->value.f[0] : NAN;
        }
        pool_free(own);
    };
    // One result for each thread, read only after both have been joined, so no lock is needed.
    float a = 0, b = 0;
    std::thread t1(fold, 1.0f, &a), t2(fold, -1.0f, &b);
    t1.join();
    t2.join();
    EXPECT_NEAR(a, 2.356194, 1e-4);
    EXPECT_NEAR(b, -2.356194, 1e-4);
    // Checked last, so it covers the folds of both threads as well.
    EXPECT_EQ(pool_header_of(shader->pool)->first_child, newest);
}

// A release gives up the process-wide reference, while a compilation that acquired the shader can
// go on using it. The test follows both sides: the held shader and the one built after it.
TEST_F(BuiltinTest, ReleaseKeepsHeldIrAndRebuildResolvesTheSame) {
    // This reference is what keeps the IR alive across the release below.
    glsl_builtin_shader_data *held = glsl_builtin_shader_acquire();
    ASSERT_NE(held, nullptr);
    glsl_language_state st;
    // Points into the held shader and owns nothing, so it is valid only as long as the reference
    // is.
    ir_function_signature *before = glsl_builtin_match_signature(&st, "sin", actuals({&glsl_type_vec3}));
    ASSERT_NE(before, nullptr);

    glsl_builtin_functions_release();
    // Without a new setup, a plain query gives null, even though the old shader still exists.
    EXPECT_EQ(glsl_builtin_shader(), nullptr);
    // The held shader's IR stays valid (AddressSanitizer would report a use after free).
    EXPECT_EQ(before->return_type, &glsl_type_vec3);
    EXPECT_NE(held->symbols->get_function("sin"), nullptr);
    EXPECT_FALSE(before->body.is_empty());

    glsl_builtin_functions_setup();
    glsl_builtin_shader_data *rebuilt = glsl_builtin_shader();
    ASSERT_NE(rebuilt, nullptr);
    // The two addresses are sure to differ, since the old shader is still held and its memory
    // cannot have been reused.
    EXPECT_NE(rebuilt, held);
    ir_function_signature *after = glsl_builtin_match_signature(&st, "sin", actuals({&glsl_type_vec3}));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // The types are shared static objects and not part of either shader, so they compare equal by
    // address.
    EXPECT_EQ(after->return_type, before->return_type);
    // This comes after the last use of the old signature, as dropping the reference may free the
    // IR it points to.
    glsl_builtin_shader_unref(held);

    // A second setup leaves the same shader in place.
    glsl_builtin_functions_setup();
    EXPECT_EQ(glsl_builtin_shader(), rebuilt);
}

// Uses no fixture, whose constructor would build the shader before the threads start.
TEST(BuiltinThreads, TwoThreadsBuildOneBuilder) {
    // Drops the shader left by earlier tests, so that both threads start with none and compete to
    // build it.
    glsl_builtin_functions_release();
    glsl_builtin_shader_data *seen[2] = {nullptr, nullptr};
    ir_function_signature *matched[2] = {nullptr, nullptr};
    auto compile = [&](int k) {
        // Acquiring has to build the shader when there is none, and it takes a reference that
        // belongs to this thread.
        glsl_builtin_shader_data *s = glsl_builtin_shader_acquire();
        // Each thread writes only its own array slot, so the results need no lock.
        seen[k] = s;
        void *ctx = pool_new_context();
        exec_node_list list;
        list.append_node(ir_new<ir_dereference_variable>(ctx, ir_new<ir_variable>(ctx, &glsl_type_float, "a", ir_var_auto)));
        glsl_language_state st;
        // The signature lives in the built-in shader and not in this thread's pool, so it stays
        // valid after the pool is freed.
        matched[k] = glsl_builtin_match_signature(&st, "cos", &list);
        pool_free(ctx);
    };
    std::thread a(compile, 0), b(compile, 1);
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    // The same address in both slots means that one build was shared and neither thread got a
    // private copy.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(matched[0], matched[1]);
    EXPECT_NE(matched[0], nullptr);
    // One release for each acquire, made only after the signatures have been compared.
    glsl_builtin_shader_unref(seen[0]);
    glsl_builtin_shader_unref(seen[1]);
}

// Counts the hierarchical visits of the geometry nodes.
struct geometry_counter : ir_hierarchical_visitor {
    int entered = 0, left = 0, constants = 0, barriers = 0;
    // What the enter hook returns; a test changes it before the run to control how the walk goes
    // on.
    ir_visitor_status enter_result = walk_continue;
    ir_visitor_status enter_emit_vertex(ir_emit_vertex *) override {
        ++entered;
        return enter_result;
    }
    ir_visitor_status leave_emit_vertex(ir_emit_vertex *) override {
        ++left;
        return walk_continue;
    }
    ir_visitor_status visit_constant(ir_constant *) override {
        ++constants;
        return walk_continue;
    }
    ir_visitor_status visit_barrier(ir_barrier *) override {
        ++barriers;
        return walk_continue;
    }
};

// Runs the same body twice, once skipping what lies under the emit node and once in full, and then
// checks that a barrier node reaches its own hook.
TEST_F(BuiltinTest, GeometryAndBarrierBodiesWalk) {
    ir_function *emit = glsl_builtin_lookup_function("EmitVertex");
    ir_function_signature *sig = static_cast<ir_function_signature *>(emit->signatures.head());
    geometry_counter skip;
    // Asks the walk to pass over the node's children and its leave hook and go on with the next
    // sibling.
    skip.enter_result = walk_continue_with_parent;
    // Skipping is local to the node, so the walk as a whole must still report a normal end.
    EXPECT_EQ(skip.run(&sig->body), walk_continue);
    EXPECT_EQ(skip.entered, 1);
    EXPECT_EQ(skip.left, 0);
    // The constant lies under the emit node, so it is missed here, while the full walk below
    // counts it once.
    EXPECT_EQ(skip.constants, 0);
    geometry_counter full;
    // With the default result the walk goes through the children and then calls the leave hook.
    full.run(&sig->body);
    EXPECT_EQ(full.left, 1);
    EXPECT_EQ(full.constants, 1);
    ir_function_signature *b =
        static_cast<ir_function_signature *>(glsl_builtin_lookup_function("barrier")->signatures.head());
    geometry_counter barriers;
    barriers.run(&b->body);
    // The barrier node is a leaf, with a single visit hook in place of an enter and leave pair.
    EXPECT_EQ(barriers.barriers, 1);
}

}  // namespace
