// Built-in variables by stage, version and profile, and the state references of the
// state uniforms.
#include "front_fixture.h"
#include <array>

#include "glsl/glsl_builtin_variables.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/ir.h"

namespace {

// Holds everything one case needs: a fixture context, the compile state obtained from it, and the
// list that receives the declared variables. The context comes first, so it is destroyed last and
// outlives the list.
struct declared {
    front_context fc;
    glsl_compile_state *st;
    exec_node_list list;
    // Version and ES flag are set before the types and variables are declared, because the same
    // two calls yield different sets of names for different versions, as the table below shows.
    declared(int32_t stage, unsigned version, bool es, uint32_t api = API_OPENGL_COMPAT) : fc(api) {
        st = fc.state(stage);
        st->language_version = version;
        st->es_shader = es;
        glsl_state_add_builtin_types(st);
        glsl_declare_builtin_variables(&list, st);
    }
    // A name that was not declared comes back as null, which the absent lists rely on.
    ir_variable *get(const char *name) { return st->symbols->get_variable(name); }
};

TEST(GlslBuiltinVariables, ByStageVersionAndProfile) {
    struct row {
        int32_t stage;
        unsigned version;
        bool es;
        std::vector<const char *> present, absent;
    };
    // Neighbouring rows bracket a change: gl_FragColor is there at 1.50 and gone at 4.20, and ES
    // 1.00 has gl_MaxVaryingVectors where ES 3.00 has gl_MaxVertexOutputVectors.
    const row rows[] = {
        {STAGE_VERTEX, 130, false, {"gl_ClipDistance", "gl_VertexID", "gl_ModelViewMatrix", "gl_Vertex", "gl_MaxLights"},
         {"gl_InstanceID", "gl_in"}},
        {STAGE_FRAGMENT, 150, false, {"gl_FragColor", "gl_FragData", "gl_PrimitiveID"}, {"gl_MaxLights", "gl_ModelViewMatrix", "gl_Color"}},
        {STAGE_FRAGMENT, 420, false, {"gl_FragDepth"}, {"gl_FragColor", "gl_FragData"}},
        {STAGE_FRAGMENT, 100, true, {"gl_MaxVaryingVectors", "gl_MaxVertexUniformVectors", "gl_PointCoord", "gl_FragColor"},
         {"gl_FragDepth", "gl_MaxVertexOutputVectors"}},
        {STAGE_FRAGMENT, 300, true, {"gl_MaxVertexOutputVectors", "gl_FragDepth"}, {"gl_MaxVaryingVectors", "gl_FragColor"}},
        {STAGE_TESS_CTRL, 400, false, {"gl_in", "gl_out", "gl_TessLevelOuter", "gl_InvocationID"}, {"gl_Position"}},
        {STAGE_GEOMETRY, 150, false, {"gl_in", "gl_Position", "gl_PrimitiveIDIn", "gl_Layer"}, {"gl_ViewportIndex"}},
    };
    for (const row &r : rows) {
        // Each row gets its own context and symbol table, so a name declared for one row cannot
        // satisfy or spoil the next.
        declared d(r.stage, r.version, r.es);
        SCOPED_TRACE(testing::Message() << "stage " << r.stage << " version " << r.version << (r.es ? " es" : ""));
        for (const char *n : r.present) EXPECT_NE(d.get(n), nullptr) << n;
        for (const char *n : r.absent) EXPECT_EQ(d.get(n), nullptr) << n;
    }
    // Instancing comes with the extension below 1.40.
    declared inst(STAGE_VERTEX, 130, false);
    EXPECT_EQ(inst.get("gl_InstanceID"), nullptr);

    declared tcs(STAGE_TESS_CTRL, 400, false);
    EXPECT_EQ(tcs.get("gl_in")->type->length, 32u);  // gl_MaxPatchVertices of the fixture
    EXPECT_NE(tcs.get("gl_in")->iface_type, nullptr);
    declared gs(STAGE_GEOMETRY, 150, false);
    // Length 0 means unsized: the input primitive fixes the vertex count, and no layout has been
    // seen here.
    EXPECT_EQ(gs.get("gl_in")->type->length, 0u);
    EXPECT_EQ(gs.get("gl_PrimitiveIDIn")->interpolation(), ir_interp_flat);
    EXPECT_EQ(gs.get("gl_PrimitiveID")->interpolation(), ir_interp_flat);
    EXPECT_EQ(gs.get("gl_Position")->location, 0);
    EXPECT_EQ(std::string(gs.get("gl_Position")->iface_type->name), "gl_PerVertex");
    // Slots and read-only flags.
    declared vs(STAGE_VERTEX, 120, false);
    EXPECT_EQ(vs.get("gl_MultiTexCoord3")->location, 11);
    EXPECT_TRUE(vs.get("gl_MultiTexCoord3")->has_bit(ir_var_bits::read_only));
    EXPECT_FALSE(vs.get("gl_FrontColor")->has_bit(ir_var_bits::read_only));
    EXPECT_EQ(vs.get("gl_FrontColor")->location, 1);
    EXPECT_EQ(vs.get("gl_MaxLights")->constant_val->value.i[0], 8);
}

TEST(GlslBuiltinVariables, StateUniformsCarryTheirStateReferences) {
    declared d(STAGE_VERTEX, 120, false);
    struct row {
        const char *name;
        // Flat index over the whole variable: element times slots per element, plus the slot
        // inside the element. Slot 2 * 4 + 3 of gl_TextureMatrix is row 3 of matrix 2, and tokens
        // 1 to 3 repeat that as 2, 3, 3.
        unsigned slot;
        std::array<int32_t, 5> tokens;
        int32_t swizzle;
    };
    // A swizzle packs four 3-bit selectors, the first in the lowest bits, so XYZZ is 0 + 8 + 128 +
    // 1024 = 1160. The plain 0 in the last row selects x four times.
    const int32_t XYZW = 0 | 1 << 3 | 2 << 6 | 3 << 9, XYZZ = 0 | 1 << 3 | 2 << 6 | 2 << 9, WWWW = 3 | 3 << 3 | 3 << 6 | 3 << 9;
    const row rows[] = {
        {"gl_LightSource", 12 + 5, {101, 1, 127, 0, 0}, XYZZ},   // gl_LightSource[1].spotDirection
        {"gl_LightSource", 12 + 6, {101, 1, 127, 0, 0}, WWWW},   // .spotCosCutoff
        {"gl_TextureMatrix", 2 * 4 + 3, {114, 2, 3, 3, 117}, XYZW},
        {"gl_ModelViewMatrixInverseTranspose", 1, {111, 0, 1, 1, 116}, XYZW},
        {"gl_CurrentAttribFragVORN", 5, {144, 146, 5, 0, 0}, XYZW},
        {"gl_BackMaterial", 4, {100, 1, 123, 0, 0}, 0},
    };
    for (const row &r : rows) {
        ir_variable *v = d.get(r.name);
        ASSERT_NE(v, nullptr) << r.name;
        // Stops the test before an index past the slot array is read below.
        ASSERT_GT(v->state_slot_count, r.slot) << r.name;
        const ir_state_slot &s = v->state_slots[r.slot];
        // The outer parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<int32_t, 5>{s.tokens[0], s.tokens[1], s.tokens[2], s.tokens[3], s.tokens[4]}), r.tokens) << r.name;
        EXPECT_EQ(s.swizzle, r.swizzle) << r.name;
    }
    // Eight lights of 12 slots each give 96, so slots 17 and 18 above fall in light 1.
    EXPECT_EQ(d.get("gl_LightSource")->state_slot_count, 8u * 12u);
    EXPECT_EQ(d.get("gl_ModelViewMatrix")->state_slot_count, 4u);
}

}  // namespace
