// The scoped name table, the compilation's symbol registry and the built-in type names a
// compilation sees.
#include <stdio.h>

#include <string>

#include "glsl/glsl_symbol_registry.h"
#include "glsl/symbol_table.h"
#include "ir_test_util.h"

namespace {

// Symbols are kept apart by an integer name space as well as by scope. Adding returns 0 on success
// and -1 when the same name space already holds the name in the same scope. The values are
// addresses of locals, so each lookup shows exactly which declaration it reached.
TEST(SymbolTable, ScopesShadowAndGlobalsSitBehind) {
    _vorn_symbol_table *t = _vorn_symbol_table_create();
    int outer = 1, inner = 2, other = 3, global = 4;
    EXPECT_EQ(_vorn_symbol_table_add_symbol(t, 0, "a", &outer), 0);
    // The refused add must leave the first declaration in place: after the scope is popped, the
    // lookup of "a" still has to give &outer.
    EXPECT_EQ(_vorn_symbol_table_add_symbol(t, 0, "a", &inner), -1);
    EXPECT_EQ(_vorn_symbol_table_add_symbol(t, 1, "a", &other), 0) << "another name space";
    // 0 means declared in the current scope. The -1 answer covers both a name declared further out
    // and a name never declared, so a caller needing to tell those apart must also use the find
    // call.
    EXPECT_EQ(_vorn_symbol_table_symbol_scope(t, 0, "a"), 0);
    _vorn_symbol_table_push_scope(t);
    EXPECT_EQ(_vorn_symbol_table_symbol_scope(t, 0, "a"), -1) << "declared one scope out";
    EXPECT_EQ(_vorn_symbol_table_add_symbol(t, 0, "a", &inner), 0);
    EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, "a"), &inner);
    EXPECT_EQ(_vorn_symbol_table_add_symbol(t, 0, "only_inner", &inner), 0);
    // Added while an inner scope is open, yet it must survive that scope's pop. A second global of
    // the same name is refused just like a local duplicate.
    EXPECT_EQ(_vorn_symbol_table_add_global_symbol(t, "g", &global), 0);
    EXPECT_EQ(_vorn_symbol_table_add_global_symbol(t, "g", &global), -1);
    EXPECT_EQ(_vorn_symbol_table_add_symbol(t, -1, "g", &inner), 0);
    EXPECT_EQ(_vorn_symbol_table_find_symbol(t, -1, "g"), &inner) << "locals hide the global";
    _vorn_symbol_table_pop_scope(t);
    EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, "a"), &outer);
    EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, "only_inner"), nullptr);
    EXPECT_EQ(_vorn_symbol_table_find_symbol(t, -1, "g"), &global) << "the global outlives the scope";
    EXPECT_EQ(_vorn_symbol_table_symbol_scope(t, 0, "never"), -1);
    _vorn_symbol_table_destroy(t);
}

// Scopes opened and closed many times over with hundreds of names each: the records a closed
// scope gave back serve the next one without mixing up names, chains or globals, and a name
// longer than any record block is kept whole.
TEST(SymbolTable, ClosedScopesGiveTheirRecordsBack) {
    _vorn_symbol_table *t = _vorn_symbol_table_create();
    // Only the addresses matter: 500 distinct ones show which name a record belongs to.
    static int values[500];
    int outer = 1, global = 2;
    ASSERT_EQ(_vorn_symbol_table_add_symbol(t, 0, "n0", &outer), 0);
    // The one buffer is overwritten for each name. After the inner loop it holds "n499", yet "n0"
    // must still be found, so the table cannot rely on the caller's string staying unchanged.
    char name[16];
    for (int round = 0; round < 4; ++round) {
        _vorn_symbol_table_push_scope(t);
        for (int i = 0; i < 500; ++i) {
            snprintf(name, sizeof name, "n%d", i);
            ASSERT_EQ(_vorn_symbol_table_add_symbol(t, 0, name, &values[i]), 0) << round << " " << i;
        }
        // "n0" exists in both scopes. The inner record must win here, and the outer one must come
        // back after the pop.
        EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, "n0"), &values[0]);
        EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, "n499"), &values[499]);
        _vorn_symbol_table_pop_scope(t);
        EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, "n0"), &outer) << round;
        // "n8" is declared only inside the scopes, so finding it after the pop would mean a closed
        // scope's record is still linked.
        EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, "n8"), nullptr) << round;
        // A global declared now takes a record the closed scope gave back.
        snprintf(name, sizeof name, "g%d", round);
        EXPECT_EQ(_vorn_symbol_table_add_global_symbol(t, name, &global), 0);
        // Globals of earlier rounds are checked again: round 2 looks up g0, g1 and g2. A reused
        // record that was still in use by an earlier global would show up here.
        for (int g = 0; g <= round; ++g) {
            snprintf(name, sizeof name, "g%d", g);
            EXPECT_EQ(_vorn_symbol_table_find_symbol(t, -1, name), &global) << round << " " << g;
            EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, name), nullptr) << "the chain ends at the global";
        }
    }
    const std::string long_name(70000, 'x');
    EXPECT_EQ(_vorn_symbol_table_add_symbol(t, 0, long_name.c_str(), &outer), 0);
    EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, long_name.c_str()), &outer);
    // This name has 69999 characters against the stored 70000, all alike. It must not match, so
    // neither a shortened copy nor a prefix comparison would pass.
    EXPECT_EQ(_vorn_symbol_table_find_symbol(t, 0, long_name.substr(1).c_str()), nullptr);
    _vorn_symbol_table_destroy(t);
}

// Fixture giving each test an empty registry. The IrTest base is constructed first, so its ctx is
// ready when the registry is created from it; the fixture itself does not free the registry.
class Registry : public IrTest {
protected:
    Registry() : symbols(glsl_symbol_registry::create(ctx)) {}
    ir_function *fn(const char *name) { return ir_new<ir_function>(ctx, name); }
    glsl_symbol_registry *symbols;
};

// Relies on functions_share_names being off by default: variables and functions then compete for
// one name per scope, and whichever comes first keeps it. The inner variable is an int so that its
// type tells it from the outer float.
TEST_F(Registry, SeparateNamesWhenFunctionsDoNotShare) {
    ir_variable *v = var(&glsl_type_float, "f");
    EXPECT_TRUE(symbols->add_variable(v));
    EXPECT_FALSE(symbols->add_function(fn("f")));
    symbols->push_scope();
    EXPECT_TRUE(symbols->add_variable(var(&glsl_type_int, "f")));
    EXPECT_EQ(symbols->get_variable("f")->type, &glsl_type_int);
    symbols->pop_scope();
    EXPECT_EQ(symbols->get_variable("f"), v) << "the outer declaration is visible again";
}

// With sharing on, a variable and a function may hold the same name in one scope, whichever is
// added first: "f" starts as a function, "w" as a variable. Each lookup returns its own kind.
TEST_F(Registry, SharedNamesInGlsl110) {
    symbols->functions_share_names = true;
    ir_function *f = fn("f");
    ir_variable *v = var(&glsl_type_float, "f");
    EXPECT_TRUE(symbols->add_function(f));
    EXPECT_TRUE(symbols->add_variable(v));
    EXPECT_EQ(symbols->get_function("f"), f);
    EXPECT_EQ(symbols->get_variable("f"), v);
    EXPECT_FALSE(symbols->add_variable(var(&glsl_type_float, "f"))) << "a second variable fails";

    ir_variable *w = var(&glsl_type_float, "w");
    EXPECT_TRUE(symbols->add_variable(w));
    EXPECT_TRUE(symbols->add_function(fn("w")));
    EXPECT_EQ(symbols->get_variable("w"), w);
    EXPECT_NE(symbols->get_function("w"), nullptr);

    // Sharing covers functions and variables only. A type name still blocks a variable in the same
    // scope.
    EXPECT_TRUE(symbols->add_type("T", &glsl_type_vec4));
    EXPECT_FALSE(symbols->add_variable(var(&glsl_type_float, "T")));

    symbols->push_scope();
    EXPECT_TRUE(symbols->add_variable(var(&glsl_type_int, "f")));
    EXPECT_EQ(symbols->get_function("f"), f) << "the outer function stays callable";
    symbols->pop_scope();
}

// The counterpart of the shared case: without sharing, the function lookup stops at the nearest
// "g", finds a variable there and returns null instead of continuing outward.
TEST_F(Registry, InnerVariableHidesFunctionWhenNamesAreSeparate) {
    ir_function *f = fn("g");
    EXPECT_TRUE(symbols->add_function(f));
    symbols->push_scope();
    EXPECT_TRUE(symbols->add_variable(var(&glsl_type_int, "g")));
    EXPECT_EQ(symbols->get_function("g"), nullptr);
    symbols->pop_scope();
    EXPECT_EQ(symbols->get_function("g"), f);
}

TEST_F(Registry, InterfaceBlocksByMode) {
    glsl_struct_field members[1] = {{&glsl_type_vec4, "m", -1, 0, 0, 0, 0, 0, -1}};
    // Both lookups use the same members and block name but different packing, which lets the
    // checks tell which block each mode returns.
    const glsl_type_desc *ub = glsl_type_lookup_interface(members, 1, GLSL_PACKING_STD140, "B");
    const glsl_type_desc *ob = glsl_type_lookup_interface(members, 1, GLSL_PACKING_PACKED, "B");
    EXPECT_TRUE(symbols->add_interface("B", ub, ir_var_uniform));
    EXPECT_TRUE(symbols->add_interface("B", ob, ir_var_shader_out));
    EXPECT_FALSE(symbols->add_interface("B", ub, ir_var_uniform));
    // "C" has not been used before, so the refusal comes from the mode: ir_var_auto does not hold
    // interface blocks.
    EXPECT_FALSE(symbols->add_interface("C", ub, ir_var_auto));
    EXPECT_EQ(symbols->get_interface("B", ir_var_uniform), ub);
    EXPECT_EQ(symbols->get_interface("B", ir_var_shader_out), ob);
    EXPECT_EQ(symbols->get_interface("B", ir_var_shader_in), nullptr);
    EXPECT_EQ(symbols->get_interface("B", 9), nullptr);
    // A local structure type hides an outer variable of the same name.
    EXPECT_TRUE(symbols->add_variable(var(&glsl_type_float, "S")));
    symbols->push_scope();
    EXPECT_TRUE(symbols->add_type("S", &glsl_type_vec2));
    EXPECT_EQ(symbols->get_variable("S"), nullptr);
    symbols->pop_scope();
    // Popping first matters. Inside the scope the null would come from the type "S"; out here the
    // outer variable is visible again, so only disabling can hide it.
    symbols->disable_variable("S");
    EXPECT_EQ(symbols->get_variable("S"), nullptr);
}

TEST_F(Registry, GlobalFunctionsSitBehindLocals) {
    symbols->push_scope();
    ir_variable *local = var(&glsl_type_float, "sin");
    EXPECT_TRUE(symbols->add_variable(local));
    ir_function *builtin = fn("sin");
    // The function is added with a local scope open but goes behind it. The local variable hides
    // it until the pop, after which it is found, so it was not placed in the scope that closed.
    symbols->add_global_function(builtin);
    EXPECT_EQ(symbols->get_variable("sin"), local);
    EXPECT_EQ(symbols->get_function("sin"), nullptr);
    symbols->pop_scope();
    EXPECT_EQ(symbols->get_function("sin"), builtin);
}

// Built-in type names by version, profile and extension.
class BuiltinTypeNames : public Registry {
protected:
    // Fills in the state and then registers the type names. Any other extension flag a test needs
    // must be set on state before this call, since the names are chosen during it. A forced
    // version of 0 leaves the declared version in charge.
    void add(unsigned version, bool es, unsigned forced = 0) {
        state.language_version = version;
        state.es_shader = es;
        state.forced_language_version = forced;
        // Rectangle textures follow the profile here and overwrite whatever a test set earlier.
        state.ARB_texture_rectangle_enable = !es;
        state.symbols = symbols;
        glsl_state_add_builtin_types(&state);
    }
    bool sees(const char *name) { return symbols->get_type(name) != nullptr; }
    glsl_language_state state;
};

TEST_F(BuiltinTypeNames, Desktop110) {
    add(110, false);
    for (const char *name : {"sampler1D", "sampler2D", "sampler3D", "samplerCube", "sampler1DShadow",
                             "sampler2DShadow", "gl_DepthRangeParameters", "gl_LightSourceParameters",
                             "sampler2DRect", "sampler2DRectShadow", "mat4", "bvec3", "void"})
        EXPECT_TRUE(sees(name)) << name;
    // "error" has a record, glsl_type_error, but must not be reachable by name from a shader.
    for (const char *name : {"uint", "mat2x3", "isampler2D", "double", "atomic_uint", "image2D", "error"})
        EXPECT_FALSE(sees(name)) << name;
    EXPECT_EQ(symbols->get_type("vec4"), &glsl_type_vec4);
}

TEST_F(BuiltinTypeNames, LegacyStructuresFollowTheDeclaredVersion) {
    add(140, false);
    EXPECT_FALSE(sees("gl_FogParameters"));
    EXPECT_TRUE(sees("gl_DepthRangeParameters"));
}

// Two different version fields are at work. The fog structure follows the declared 130, as a
// declared 140 would drop it, while sampler2DMS comes from the forced 150.
TEST_F(BuiltinTypeNames, ForcedVersionDecidesTheTable) {
    add(130, false, 150);
    EXPECT_TRUE(sees("gl_FogParameters"));
    EXPECT_TRUE(sees("sampler2DMS"));
}

// Only version 100 is loaded here; 300 and 310 have tests of their own below.
TEST_F(BuiltinTypeNames, Es100And300And310) {
    add(100, true);
    EXPECT_TRUE(sees("sampler2D"));
    EXPECT_TRUE(sees("samplerCube"));
    EXPECT_FALSE(sees("sampler3D"));
    EXPECT_FALSE(sees("sampler2DRect"));
}

TEST_F(BuiltinTypeNames, Es100WithTexture3D) {
    // Set before add(), which reads it. Without the flag, version 100 does not see sampler3D.
    state.OES_texture_3D_enable = true;
    add(100, true);
    EXPECT_TRUE(sees("sampler3D"));
}

TEST_F(BuiltinTypeNames, Es300) {
    add(300, true);
    for (const char *name : {"uint", "mat2x3", "sampler3D", "isampler2DArray", "sampler2DArrayShadow"})
        EXPECT_TRUE(sees(name)) << name;
    EXPECT_FALSE(sees("gl_FogParameters"));
}

TEST_F(BuiltinTypeNames, Es310) {
    add(310, true);
    EXPECT_TRUE(sees("image2D"));
    EXPECT_TRUE(sees("atomic_uint"));
    // One-dimensional images and samplers stay absent in ES even where their 2D forms exist.
    EXPECT_FALSE(sees("image1D"));
    EXPECT_FALSE(sees("sampler1D"));
}

TEST_F(BuiltinTypeNames, Desktop420SeesAtomicUintOnce) {
    add(420, false);
    EXPECT_TRUE(sees("atomic_uint"));
    EXPECT_TRUE(sees("dmat4x3"));
    EXPECT_TRUE(glsl_state_at_least_420_or_es310(&state));
}

TEST_F(BuiltinTypeNames, DoublesIn330OnlyWithFp64) {
    add(330, false);
    EXPECT_FALSE(sees("double"));
    EXPECT_FALSE(glsl_state_has_doubles(&state));
}

TEST_F(BuiltinTypeNames, DoublesIn330WithFp64) {
    state.ARB_gpu_shader_fp64_enable = true;
    add(330, false);
    EXPECT_TRUE(sees("double"));
    EXPECT_TRUE(sees("dmat2x4"));
    EXPECT_TRUE(glsl_state_has_doubles(&state));
}

// Even at version 450 the external sampler needs its extension, which this test leaves off.
TEST_F(BuiltinTypeNames, ExternalSamplerOnlyThroughItsExtension) {
    add(450, false);
    EXPECT_FALSE(sees("samplerExternalOES"));
    EXPECT_TRUE(sees("usampler2DRect"));
}

}  // namespace
