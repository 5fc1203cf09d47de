// The built-in variables of a shader: implementation constants, state uniforms mirroring
// fixed-function GL state (with the state references the translators resolve), per-vertex
// inputs and outputs with the gl_PerVertex blocks, system values and fragment outputs, as
// the stage, version and enabled extensions allow.
#include "glsl/glsl_builtin_variables.h"

#include <stdio.h>
#include <string.h>

#include <tuple>

#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_version.h"
#include "glsl/ir.h"
#include "util/pool.h"

namespace {

// ---- the state-uniform table ----

constexpr uint16_t swz(uint16_t x, uint16_t y, uint16_t z, uint16_t w) { return uint16_t(x | y << 3 | z << 6 | w << 9); }
// swz packs four component numbers at three bits each, the first in the lowest bits: YYYY is 1 + 8
// + 64 + 512 = 585. The 12 bits used fit the uint16_t of state_element.
constexpr uint16_t XXXX = swz(0, 0, 0, 0), YYYY = swz(1, 1, 1, 1), ZZZZ = swz(2, 2, 2, 2), WWWW = swz(3, 3, 3, 3);
// XYZZ repeats the third component, for state of which three components are wanted. It is 0 + 8 +
// 128 + 1024 = 1160, against 1672 for XYZW.
constexpr uint16_t XYZW = swz(0, 1, 2, 3), XYZZ = swz(0, 1, 2, 2);

// Reference to one four-component piece of GL state: the five words select it, and the swizzle
// says which of its components the uniform reads. Several scalars may share the same words and
// differ in the swizzle alone, as the three elements of gl_DepthRange do.
struct state_element {
    int32_t tokens[5];
    uint16_t swizzle;
};

// Template for one uniform. uniform() copies it once per array element, so the rows stay constant
// and shared between compilations.
struct state_row {
    const char *name;
    // Sized for the longest row, gl_LightSource, which fills all 12 places. Shorter rows leave
    // zeroed elements behind, and count keeps them from being read.
    state_element elements[12];
    // Must equal the number of elements written in the row, as nothing derives it: too small drops
    // state, too large adds zeroed references.
    uint8_t count;
    // Used for array uniforms alone. It is 1 in most rows; the two gl_CurrentAttrib rows use 2
    // because their word 1 already holds a fixed selector. For uniforms that are not arrays the
    // value has no effect.
    uint8_t index_word;  // the word an array index replaces
};

// One element per matrix row, with the row number in both word 2 and word 3: the third element is
// {m, 0, 2, 2, k}. Word 1 stays 0 so that gl_TextureMatrix can have its array index written there.
#define MATRIX_ROW(name, m, k) \
    {name, {{{m, 0, 0, 0, k}, XYZW}, {{m, 0, 1, 1, k}, XYZW}, {{m, 0, 2, 2, k}, XYZW}, {{m, 0, 3, 3, k}, XYZW}}, 4, 1}
// The four forms of a matrix differ in the last word alone: 117 for the plain name, 118 for
// Inverse, 0 for Transpose and 116 for InverseTranspose. Adjacent string literals are joined by
// the compiler, so base must be a literal.
#define MATRIX_ROWS(base, m)                                                            \
    MATRIX_ROW(base, m, 117), MATRIX_ROW(base "Inverse", m, 118), MATRIX_ROW(base "Transpose", m, 0), \
        MATRIX_ROW(base "InverseTranspose", m, 116)
// The face selector f sits in word 1, the word that index_word names. That works because the
// material uniforms are not arrays, so uniform() does not overwrite it.
#define MATERIAL_ROW(name, f)                                                                          \
    {name,                                                                                             \
     {{{100, f, 122, 0, 0}, XYZW}, {{100, f, 119, 0, 0}, XYZW}, {{100, f, 120, 0, 0}, XYZW},          \
      {{100, f, 121, 0, 0}, XYZW}, {{100, f, 123, 0, 0}, XXXX}},                                      \
     5, 1}
// Here the face selector is in word 2, since these uniforms are arrays over the lights and word 1
// must stay free for the light index.
#define LIGHT_PRODUCT_ROW(name, f) \
    {name, {{{104, 0, f, 119, 0}, XYZW}, {{104, 0, f, 120, 0}, XYZW}, {{104, 0, f, 121, 0}, XYZW}}, 3, 1}
// Word 2 selects the plane and word 1 receives the texture coordinate index: gl_EyePlaneT[3]
// becomes {105, 3, 130, 0, 0}.
#define PLANE_ROW(name, p) {name, {{{105, 0, p, 0, 0}, XYZW}}, 1, 1}

// Keyed by the exact uniform name. The order of elements inside a row is kept in the slots, so it
// must follow the layout of the uniform's type. gl_NormalMatrix uses the same words as the first
// three rows of gl_ModelViewMatrixInverseTranspose, but with XYZZ.
const state_row state_rows[] = {
    {"gl_NumSamples", {{{138, 0, 0, 0, 0}, XXXX}}, 1, 1},
    {"gl_DepthRange", {{{139, 0, 0, 0, 0}, XXXX}, {{139, 0, 0, 0, 0}, YYYY}, {{139, 0, 0, 0, 0}, ZZZZ}}, 3, 1},
    {"gl_ClipPlane", {{{108, 0, 0, 0, 0}, XYZW}}, 1, 1},
    {"gl_Point",
     {{{109, 0, 0, 0, 0}, XXXX}, {{109, 0, 0, 0, 0}, YYYY}, {{109, 0, 0, 0, 0}, ZZZZ}, {{109, 0, 0, 0, 0}, WWWW},
      {{110, 0, 0, 0, 0}, XXXX}, {{110, 0, 0, 0, 0}, YYYY}, {{110, 0, 0, 0, 0}, ZZZZ}},
     7, 1},
    MATERIAL_ROW("gl_FrontMaterial", 0),
    MATERIAL_ROW("gl_BackMaterial", 1),
    {"gl_LightSource",
     {{{101, 0, 119, 0, 0}, XYZW}, {{101, 0, 120, 0, 0}, XYZW}, {{101, 0, 121, 0, 0}, XYZW}, {{101, 0, 125, 0, 0}, XYZW},
      {{101, 0, 124, 0, 0}, XYZW}, {{101, 0, 127, 0, 0}, XYZZ}, {{101, 0, 127, 0, 0}, WWWW}, {{101, 0, 128, 0, 0}, XXXX},
      {{101, 0, 126, 0, 0}, WWWW}, {{101, 0, 126, 0, 0}, XXXX}, {{101, 0, 126, 0, 0}, YYYY}, {{101, 0, 126, 0, 0}, ZZZZ}},
     12, 1},
    {"gl_LightModel", {{{102, 0, 0, 0, 0}, XYZW}}, 1, 1},
    {"gl_FrontLightModelProduct", {{{103, 0, 0, 0, 0}, XYZW}}, 1, 1},
    {"gl_BackLightModelProduct", {{{103, 1, 0, 0, 0}, XYZW}}, 1, 1},
    LIGHT_PRODUCT_ROW("gl_FrontLightProduct", 0),
    LIGHT_PRODUCT_ROW("gl_BackLightProduct", 1),
    {"gl_TextureEnvColor", {{{137, 0, 0, 0, 0}, XYZW}}, 1, 1},
    PLANE_ROW("gl_EyePlaneS", 129),
    PLANE_ROW("gl_EyePlaneT", 130),
    PLANE_ROW("gl_EyePlaneR", 131),
    PLANE_ROW("gl_EyePlaneQ", 132),
    PLANE_ROW("gl_ObjectPlaneS", 133),
    PLANE_ROW("gl_ObjectPlaneT", 134),
    PLANE_ROW("gl_ObjectPlaneR", 135),
    PLANE_ROW("gl_ObjectPlaneQ", 136),
    {"gl_Fog",
     {{{106, 0, 0, 0, 0}, XYZW}, {{107, 0, 0, 0, 0}, XXXX}, {{107, 0, 0, 0, 0}, YYYY}, {{107, 0, 0, 0, 0}, ZZZZ},
      {{107, 0, 0, 0, 0}, WWWW}},
     5, 1},
    MATRIX_ROWS("gl_ModelViewMatrix", 111),
    MATRIX_ROWS("gl_ProjectionMatrix", 112),
    MATRIX_ROWS("gl_ModelViewProjectionMatrix", 113),
    MATRIX_ROWS("gl_TextureMatrix", 114),
    {"gl_NormalMatrix", {{{111, 0, 0, 0, 116}, XYZZ}, {{111, 0, 1, 1, 116}, XYZZ}, {{111, 0, 2, 2, 116}, XYZZ}}, 3, 1},
    {"gl_NormalScale", {{{147, 0, 0, 0, 0}, XXXX}}, 1, 1},
    {"gl_FogParamsOptimizedVORN", {{{144, 149, 0, 0, 0}, XYZW}}, 1, 1},
    {"gl_CurrentAttribVertVORN", {{{144, 145, 0, 0, 0}, XYZW}}, 1, 2},
    {"gl_CurrentAttribFragVORN", {{{144, 146, 0, 0, 0}, XYZW}}, 1, 2},
};
// Catches a row lost or added by accident, for instance in a macro that expands to several rows:
// MATRIX_ROWS gives four each time. Adjust the number together with the table.
static_assert(sizeof(state_rows) / sizeof(state_rows[0]) == 43);

// Linear search with a full string comparison; null when the name has no row. It runs once per
// declared uniform over 43 rows.
const state_row *find_state_row(const char *name) {
    for (const state_row &r : state_rows)
        if (strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// Warn-extension entries: none, and the two stencil-export extensions.
constexpr uint8_t WARN_ARB_STENCIL_EXPORT = 1, WARN_AMD_STENCIL_EXPORT = 2;

// These values are compared with the state's stage, index the per-stage limits, and are compared
// by order in blocks(), so they must keep the numbering used there.
constexpr int32_t STAGE_VS = 0, STAGE_TCS = 1, STAGE_TES = 2, STAGE_GS = 3, STAGE_FS = 4, STAGE_CS = 5;

// Declares the variables for one compilation. What each step adds depends on the stage, the
// language version and the enabled extensions. An object is good for one run: the member counts
// are not reset, and a second run would append the variables to the list again.
class builtin_declarer {
public:
    // compat_ is derived from the effective version, not the declared one, and is false for ES. It
    // gates the fixed-function constants, uniforms, inputs and varyings together.
    builtin_declarer(exec_node_list *ins, glsl_compile_state *st) : ins_(ins), st_(st), symbols_(st->symbols) {
        compat_ = !st->es_shader && st->effective_version() < 140;
    }

    // per_vertex_members() must come before blocks(), which builds the gl_PerVertex types from the
    // fields collected there. The order of the calls is also the order of the variables in the
    // instruction list.
    void run() {
        constants();
        uniforms();
        per_vertex_members();
        blocks();
        stage_variables();
    }

private:
    exec_node_list *ins_;
    glsl_compile_state *st_;
    // Serves both as the name table and as the allocation context for new variables and constants.
    glsl_symbol_registry *symbols_;
    bool compat_;
    // Ten is the exact maximum: two basic members, gl_ClipDistance, and seven compatibility
    // members, which come together at effective desktop versions from 130 up to 139.
    glsl_struct_field in_fields_[10] = {}, out_fields_[10] = {};
    unsigned in_count_ = 0, out_count_ = 0;

    const glsl_compile_limits &lim() const { return st_->limits; }
    // False for ES whatever the number, so that an ES version such as 300 does not pass for
    // desktop 130. es() is the counterpart, and a feature present in both needs both tests.
    bool desktop(unsigned v) const { return !st_->es_shader && st_->effective_version() >= v; }
    bool es(unsigned v) const { return st_->es_shader && st_->effective_version() >= v; }
    bool ext(glsl_extension_row row) const { return glsl_ext_enabled(st_, row); }
    int32_t stage() const { return st_->stage; }

    // Common path of all declarations. A slot of -1 means that no location is assigned; 0 is a
    // real slot. Returns null when the variable cannot be allocated, and callers that set more
    // properties test for that.
    ir_variable *add(const char *name, const glsl_type_desc *t, ir_variable_mode mode, int32_t slot) {
        ir_variable *v = ir_new<ir_variable>(symbols_, t, name, mode);
        if (!v) return nullptr;
        v->set_declaration_origin(ir_var_declared_implicitly);
        // Outputs are the mode left writable. Constants, uniforms, inputs and system values are
        // marked read-only, which is how an assignment to them can be rejected.
        if (mode == ir_var_auto || mode == ir_var_uniform || mode == ir_var_shader_in || mode == ir_var_system_value)
            v->set_bit(ir_var_bits::read_only, true);
        // Slot numbers are counted separately per mode: in a fragment shader gl_FragCoord is input
        // 0 and gl_FragDepth is output 0.
        v->location = slot;
        v->set_bit(ir_var_bits::explicit_location, slot >= 0);
        // Added to the list before the registry is asked.
        ins_->append_node(v);
        symbols_->add_variable(v);  // a refused name stays in the list
        return v;
    }
    ir_variable *input(const char *name, const glsl_type_desc *t, int32_t slot) { return add(name, t, ir_var_shader_in, slot); }
    ir_variable *output(const char *name, const glsl_type_desc *t, int32_t slot) { return add(name, t, ir_var_shader_out, slot); }
    ir_variable *system_value(const char *name, const glsl_type_desc *t, int32_t slot) {
        return add(name, t, ir_var_system_value, slot);
    }
    // Limits are stored unsigned, but GLSL declares these constants as int, hence the cast.
    void constant(const char *name, uint32_t value) { constant_value(name, ir_constant::from_int(symbols_, int32_t(value))); }
    // Starts from a zeroed ivec3 and fills in the three components. When the allocation fails, the
    // null is passed on and constant_value() deals with it.
    void constant_ivec3(const char *name, const uint32_t v[3]) {
        ir_constant *c = ir_constant::zero_of_type(symbols_, &glsl_type_ivec3);
        if (c)
            for (int i = 0; i < 3; ++i) c->value.i[i] = int32_t(v[i]);
        constant_value(name, c);
    }
    // A null constant still declares the name, as an int without a value, so that later lookups
    // find it.
    void constant_value(const char *name, ir_constant *c) {
        ir_variable *v = add(name, c ? c->type : &glsl_type_int, ir_var_auto, -1);
        if (!v || !c) return;
        // Both fields point to the same constant node, so changing one in place changes the other.
        v->constant_val = c;
        v->constant_init = c;
        v->set_bit(ir_var_bits::has_initializer, true);
    }
    // Declares a state uniform and expands its table row into slots, one group of row->count per
    // array element. If the name has no row or the slots cannot be allocated, the variable stays
    // declared without state references.
    void uniform(const char *name, const glsl_type_desc *t) {
        if (t->is_array() && t->length == 0) return;  // a limit of 0: no such state
        ir_variable *v = add(name, t, ir_var_uniform, -1);
        const state_row *row = v ? find_state_row(name) : nullptr;
        if (!row) return;
        const unsigned elements = t->is_array() ? t->length : 1;
        // With 8 lights, gl_LightSource gets 8 * 12 = 96 slots. The product is stored as a
        // uint16_t below, so it must stay under 65536.
        const unsigned n = elements * row->count;
        // Allocated with the variable as parent, which ties the slots to the variable and not to
        // the registry directly.
        auto *slots = static_cast<ir_state_slot *>(pool_zalloc(v, sizeof(ir_state_slot) * n));
        if (!slots) return;
        for (unsigned a = 0; a < elements; ++a)
            for (unsigned e = 0; e < row->count; ++e) {
                // Slots of one array element lie next to each other: with 12 per light, element 3
                // of light 2 is slot 2 * 12 + 3 = 27.
                ir_state_slot &s = slots[a * row->count + e];
                memcpy(s.tokens, row->elements[e].tokens, sizeof s.tokens);
                // The template holds 0 in the index word. gl_TextureMatrix[2] gets 2 in word 1 of
                // its four slots, while gl_CurrentAttribVertVORN[5] becomes {144, 145, 5, 0, 0}.
                if (t->is_array()) s.tokens[row->index_word] = int32_t(a);
                s.swizzle = row->elements[e].swizzle;
            }
        v->state_slots = slots;
        v->state_slot_count = uint16_t(n);
    }
    // The structure types must already be in the registry when the declarer runs. A missing one
    // yields the error type in place of null, so callers can use the result without a test.
    const glsl_type_desc *named(const char *name) {
        const glsl_type_desc *t = symbols_->get_type(name);
        return t ? t : &glsl_type_error;
    }
    // A length of 0 makes an unsized array. For per-vertex members and blocks that is intended,
    // while uniform() takes it as a limit of 0 and skips the declaration.
    static const glsl_type_desc *array_of(const glsl_type_desc *t, unsigned n) { return glsl_type_lookup_array(t, n); }

    // Exposes the limits as named constants. Conditions follow the version or extension that
    // introduced each group, and groups can overlap in the limit they read, so several names may
    // carry the same value.
    void constants() {
        const glsl_compile_limits &l = lim();
        constant("gl_MaxVertexAttribs", l.max_vertex_attribs);
        constant("gl_MaxVertexTextureImageUnits", l.max_vertex_texture_image_units);
        constant("gl_MaxCombinedTextureImageUnits", l.max_combined_texture_image_units);
        constant("gl_MaxTextureImageUnits", l.max_texture_image_units);
        constant("gl_MaxDrawBuffers", l.max_draw_buffers);
        if (st_->es_shader) {
            // ES counts in four-component vectors while the limits are stored in components: 1024
            // components give 256 vectors. The division rounds down.
            constant("gl_MaxVertexUniformVectors", l.max_vertex_uniform_components / 4);
            constant("gl_MaxFragmentUniformVectors", l.max_fragment_uniform_components / 4);
            if (es(300)) {
                constant("gl_MaxVertexOutputVectors", l.stage[STAGE_VS].output_components / 4);
                constant("gl_MaxFragmentInputVectors", l.stage[STAGE_FS].input_components / 4);
            } else {
                // ES 3.00 replaces this name with the separate vertex output and fragment input
                // limits above, so one shader sees either this constant or those two.
                constant("gl_MaxVaryingVectors", l.max_varying_vectors);
            }
        } else {
            constant("gl_MaxVertexUniformComponents", l.max_vertex_uniform_components);
            // The reverse conversion: 16 varying vectors give 64 floats. gl_MaxVaryingComponents
            // below is computed in the same way.
            constant("gl_MaxVaryingFloats", l.max_varying_vectors * 4);
            constant("gl_MaxFragmentUniformComponents", l.max_fragment_uniform_components);
        }
        if ((desktop(130) && ext(GLSL_EXT_ARB_shading_language_420pack)) || desktop(420) || es(300)) {
            // The minimum offset is a negative number, so both offsets go to from_int directly and
            // not through the unsigned parameter of constant().
            constant_value("gl_MinProgramTexelOffset", ir_constant::from_int(symbols_, l.min_program_texel_offset));
            constant_value("gl_MaxProgramTexelOffset", ir_constant::from_int(symbols_, l.max_program_texel_offset));
        }
        if (desktop(130)) {
            // Reads the same limit as gl_MaxClipPlanes, so at versions where both names exist they
            // have equal values.
            constant("gl_MaxClipDistances", l.max_clip_planes);
            constant("gl_MaxVaryingComponents", l.max_varying_vectors * 4);
        }
        if (desktop(150)) {
            constant("gl_MaxVertexOutputComponents", l.stage[STAGE_VS].output_components);
            constant("gl_MaxGeometryInputComponents", l.stage[STAGE_GS].input_components);
            constant("gl_MaxGeometryOutputComponents", l.stage[STAGE_GS].output_components);
            constant("gl_MaxFragmentInputComponents", l.stage[STAGE_FS].input_components);
            constant("gl_MaxGeometryTextureImageUnits", l.stage[STAGE_GS].texture_image_units);
            constant("gl_MaxGeometryOutputVertices", l.max_geometry_output_vertices);
            constant("gl_MaxGeometryTotalOutputComponents", l.max_geometry_total_output_components);
            constant("gl_MaxGeometryUniformComponents", l.stage[STAGE_GS].uniform_components);
            // Same source as gl_MaxGeometryOutputComponents; the two names must stay equal.
            constant("gl_MaxGeometryVaryingComponents", l.stage[STAGE_GS].output_components);
        }
        if (compat_) {
            constant("gl_MaxLights", l.max_lights);
            constant("gl_MaxClipPlanes", l.max_clip_planes);
            constant("gl_MaxTextureUnits", l.max_texture_units);
            constant("gl_MaxTextureCoords", l.max_texture_coords);
        }
        if (ext(GLSL_EXT_ARB_shader_atomic_counters) || desktop(420) || es(310)) {
            constant("gl_MaxVertexAtomicCounters", l.stage[STAGE_VS].atomic_counters);
            constant("gl_MaxFragmentAtomicCounters", l.stage[STAGE_FS].atomic_counters);
            constant("gl_MaxCombinedAtomicCounters", l.max_combined_atomic_counters);
            constant("gl_MaxAtomicCounterBindings", l.max_atomic_buffer_bindings);
            // The ES versions handled here leave out the geometry and tessellation names. The same
            // test recurs for the buffer and image groups below.
            if (!st_->es_shader) {
                constant("gl_MaxGeometryAtomicCounters", l.stage[STAGE_GS].atomic_counters);
                constant("gl_MaxTessControlAtomicCounters", l.stage[STAGE_TCS].atomic_counters);
                constant("gl_MaxTessEvaluationAtomicCounters", l.stage[STAGE_TES].atomic_counters);
            }
        }
        // The extension alone does not enable this group: a desktop 4.10 shader with atomic
        // counters enabled gets the counter limits above, but not the buffer limits.
        if (desktop(420) || es(310)) {
            constant("gl_MaxVertexAtomicCounterBuffers", l.stage[STAGE_VS].atomic_buffers);
            constant("gl_MaxFragmentAtomicCounterBuffers", l.stage[STAGE_FS].atomic_buffers);
            constant("gl_MaxCombinedAtomicCounterBuffers", l.max_combined_atomic_buffers);
            constant("gl_MaxAtomicCounterBufferSize", l.max_atomic_buffer_size);
            if (!st_->es_shader) {
                constant("gl_MaxGeometryAtomicCounterBuffers", l.stage[STAGE_GS].atomic_buffers);
                constant("gl_MaxTessControlAtomicCounterBuffers", l.stage[STAGE_TCS].atomic_buffers);
                constant("gl_MaxTessEvaluationAtomicCounterBuffers", l.stage[STAGE_TES].atomic_buffers);
            }
        }
        if (desktop(430) || ext(GLSL_EXT_ARB_compute_shader)) {
            // The five scalar compute limits are fixed numbers, unlike the two work-group vectors,
            // which come from the compile limits. Changing the limits does not affect them.
            constant("gl_MaxComputeAtomicCounterBuffers", 8);
            constant("gl_MaxComputeAtomicCounters", 8);
            constant("gl_MaxComputeImageUniforms", 8);
            constant("gl_MaxComputeTextureImageUnits", 16);
            constant("gl_MaxComputeUniformComponents", 512);
            constant_ivec3("gl_MaxComputeWorkGroupCount", l.max_compute_work_group_count);
            constant_ivec3("gl_MaxComputeWorkGroupSize", l.max_compute_work_group_size);
        }
        if (desktop(420) || es(310) || ext(GLSL_EXT_ARB_shader_image_load_store)) {
            constant("gl_MaxImageUnits", l.max_image_units);
            constant("gl_MaxVertexImageUniforms", l.stage[STAGE_VS].image_uniforms);
            constant("gl_MaxFragmentImageUniforms", l.stage[STAGE_FS].image_uniforms);
            constant("gl_MaxCombinedImageUniforms", l.max_combined_image_uniforms);
            if (!st_->es_shader) {
                constant("gl_MaxCombinedImageUnitsAndFragmentOutputs", l.max_combined_image_units_and_fragment_outputs);
                constant("gl_MaxImageSamples", l.max_image_samples);
                constant("gl_MaxGeometryImageUniforms", l.stage[STAGE_GS].image_uniforms);
            }
            // Uses the same limit as gl_MaxCombinedImageUnitsAndFragmentOutputs. Desktop 4.50 sees
            // both names with one value, ES 3.10 just this one.
            if (desktop(450) || es(310))
                constant("gl_MaxCombinedShaderOutputResources", l.max_combined_image_units_and_fragment_outputs);
            // Nested in the image group on purpose: the tessellation image limits need both image
            // support and tessellation.
            if (desktop(400) || ext(GLSL_EXT_ARB_tessellation_shader)) {
                constant("gl_MaxTessControlImageUniforms", l.stage[STAGE_TCS].image_uniforms);
                constant("gl_MaxTessEvaluationImageUniforms", l.stage[STAGE_TES].image_uniforms);
            }
        }
        if (desktop(410) || ext(GLSL_EXT_ARB_viewport_array)) constant("gl_MaxViewports", l.max_viewports);
        if (desktop(400) || ext(GLSL_EXT_ARB_tessellation_shader)) {
            constant("gl_MaxPatchVertices", l.max_patch_vertices);
            constant("gl_MaxTessGenLevel", l.max_tess_gen_level);
            constant("gl_MaxTessControlInputComponents", l.stage[STAGE_TCS].input_components);
            constant("gl_MaxTessControlOutputComponents", l.stage[STAGE_TCS].output_components);
            constant("gl_MaxTessControlTextureImageUnits", l.stage[STAGE_TCS].texture_image_units);
            constant("gl_MaxTessEvaluationInputComponents", l.stage[STAGE_TES].input_components);
            constant("gl_MaxTessEvaluationOutputComponents", l.stage[STAGE_TES].output_components);
            constant("gl_MaxTessEvaluationTextureImageUnits", l.stage[STAGE_TES].texture_image_units);
            constant("gl_MaxTessPatchComponents", l.max_tess_patch_components);
            constant("gl_MaxTessControlTotalOutputComponents", l.max_tess_control_total_output_components);
            constant("gl_MaxTessControlUniformComponents", l.stage[STAGE_TCS].uniform_components);
            constant("gl_MaxTessEvaluationUniformComponents", l.stage[STAGE_TES].uniform_components);
        }
    }

    // The first four uniforms do not depend on compat_, so core and ES shaders get them too, with
    // gl_NumSamples under its own condition. The fixed-function state after the early return needs
    // compat_.
    void uniforms() {
        const glsl_compile_limits &l = lim();
        if (desktop(400) || ext(GLSL_EXT_ARB_sample_shading)) uniform("gl_NumSamples", &glsl_type_int);
        uniform("gl_DepthRange", named("gl_DepthRangeParameters"));
        // Each element has one slot, so the array length is also the slot count: 33 here and 58
        // for the fragment counterpart.
        uniform("gl_CurrentAttribVertVORN", array_of(&glsl_type_vec4, 33));
        uniform("gl_CurrentAttribFragVORN", array_of(&glsl_type_vec4, 58));
        if (!compat_) return;
        uniform("gl_ModelViewMatrix", &glsl_type_mat4);
        uniform("gl_ProjectionMatrix", &glsl_type_mat4);
        uniform("gl_ModelViewProjectionMatrix", &glsl_type_mat4);
        uniform("gl_NormalMatrix", &glsl_type_mat3);
        // Gives nine names, three forms of three matrices. Each must match a row of the state
        // table letter for letter, or the uniform would have no state slots.
        for (const char *form : {"Inverse", "Transpose", "InverseTranspose"})
            for (const char *m : {"gl_ModelViewMatrix", "gl_ProjectionMatrix", "gl_ModelViewProjectionMatrix"}) {
                // The longest result, gl_ModelViewProjectionMatrixInverseTranspose, has 44
                // characters, so it fits with its terminator.
                char name[64];
                snprintf(name, sizeof name, "%s%s", m, form);
                uniform(name, &glsl_type_mat4);
            }
        uniform("gl_NormalScale", &glsl_type_float);
        uniform("gl_LightModel", named("gl_LightModelParameters"));
        uniform("gl_FogParamsOptimizedVORN", &glsl_type_vec4);
        // The texture matrices are arrays over the coordinate sets, which is why they are not part
        // of the loop above. A limit of 0 leaves them undeclared.
        for (const char *m : {"gl_TextureMatrix", "gl_TextureMatrixInverse", "gl_TextureMatrixTranspose",
                              "gl_TextureMatrixInverseTranspose"})
            uniform(m, array_of(&glsl_type_mat4, l.max_texture_coords));
        uniform("gl_ClipPlane", array_of(&glsl_type_vec4, l.max_clip_planes));
        uniform("gl_Point", named("gl_PointParameters"));
        uniform("gl_FrontMaterial", named("gl_MaterialParameters"));
        uniform("gl_BackMaterial", named("gl_MaterialParameters"));
        uniform("gl_LightSource", array_of(named("gl_LightSourceParameters"), l.max_lights));
        uniform("gl_FrontLightModelProduct", named("gl_LightModelProducts"));
        uniform("gl_BackLightModelProduct", named("gl_LightModelProducts"));
        uniform("gl_FrontLightProduct", array_of(named("gl_LightProducts"), l.max_lights));
        uniform("gl_BackLightProduct", array_of(named("gl_LightProducts"), l.max_lights));
        uniform("gl_TextureEnvColor", array_of(&glsl_type_vec4, l.max_texture_units));
        for (const char *p : {"gl_EyePlaneS", "gl_EyePlaneT", "gl_EyePlaneR", "gl_EyePlaneQ", "gl_ObjectPlaneS",
                              "gl_ObjectPlaneT", "gl_ObjectPlaneR", "gl_ObjectPlaneQ"})
            uniform(p, array_of(&glsl_type_vec4, l.max_texture_coords));
        uniform("gl_Fog", named("gl_FogParameters"));
    }

    // Routes one per-vertex member by stage. Tessellation and geometry stages both read and write
    // it, a vertex shader just writes it, and a fragment shader gets a plain input. A compute
    // shader has no such members, so the call does nothing.
    void member(int32_t slot, const glsl_type_desc *t, const char *name) {
        const glsl_struct_field f{t, name, slot, 0, 0, 0, 0, 0, -1};
        switch (stage()) {
        case STAGE_TCS: case STAGE_TES: case STAGE_GS:
            // The bound prevents a write past the array, but it drops the field without a message.
            // A new member may require larger arrays here and in the line below.
            if (in_count_ < 10) in_fields_[in_count_++] = f;
            if (out_count_ < 10) out_fields_[out_count_++] = f;
            break;
        case STAGE_VS:
            if (out_count_ < 10) out_fields_[out_count_++] = f;
            break;
        case STAGE_FS: input(name, t, slot); break;
        default: break;
        }
    }

    // The order of the calls sets the order of fields in gl_PerVertex. The slot numbers connect
    // the stages, so they must agree between the names a vertex shader writes and those a fragment
    // shader reads.
    void per_vertex_members() {
        // A fragment shader has neither of these two as input; its position arrives as
        // gl_FragCoord.
        if (stage() != STAGE_FS) {
            member(0, &glsl_type_vec4, "gl_Position");
            member(12, &glsl_type_float, "gl_PointSize");
        }
        // Unsized, since a shader may redeclare the array with the size it needs. gl_TexCoord is
        // handled in the same way.
        if (desktop(130)) member(17, array_of(&glsl_type_float, 0), "gl_ClipDistance");
        if (!compat_) return;
        member(4, array_of(&glsl_type_vec4, 0), "gl_TexCoord");
        member(3, &glsl_type_float, "gl_FogFragCoord");
        if (stage() == STAGE_FS) {
            // gl_Color has slot 1 like gl_FrontColor in the other branch, and gl_SecondaryColor
            // has slot 2 like gl_FrontSecondaryColor. The back colors have slots of their own, 13
            // and 14, and no separate name in the fragment shader.
            member(1, &glsl_type_vec4, "gl_Color");
            member(2, &glsl_type_vec4, "gl_SecondaryColor");
        } else {
            member(16, &glsl_type_vec4, "gl_ClipVertex");
            member(1, &glsl_type_vec4, "gl_FrontColor");
            member(13, &glsl_type_vec4, "gl_BackColor");
            member(2, &glsl_type_vec4, "gl_FrontSecondaryColor");
            member(14, &glsl_type_vec4, "gl_BackSecondaryColor");
        }
    }

    // Turns the collected fields into the gl_PerVertex interface. Arrayed sides become one block
    // variable, gl_in or gl_out; other outputs become separate variables that carry the block
    // type, because shaders name them without an instance.
    void blocks() {
        const int32_t s = stage();
        if (s == STAGE_FS || s > STAGE_FS) return;
        // Null for a vertex shader, whose member() calls fill the output fields alone.
        const glsl_type_desc *in_block =
            in_count_ ? glsl_type_lookup_interface(in_fields_, in_count_, 0, "gl_PerVertex") : nullptr;
        const glsl_type_desc *out_block =
            out_count_ ? glsl_type_lookup_interface(out_fields_, out_count_, 0, "gl_PerVertex") : nullptr;
        if (in_block && (s == STAGE_TCS || s == STAGE_TES || s == STAGE_GS)) {
            // A geometry shader's gl_in stays unsized, since its length follows from the input
            // primitive layout. Tessellation stages get the maximum patch size.
            const unsigned n = s == STAGE_GS ? 0 : lim().max_patch_vertices;
            if (ir_variable *v = input("gl_in", array_of(in_block, n), -1)) v->attach_interface_type(in_block);
        }
        // gl_out is unsized because the output patch size comes from the shader's own layout
        // declaration.
        if (out_block && s == STAGE_TCS)
            if (ir_variable *v = output("gl_out", array_of(out_block, 0), -1)) v->attach_interface_type(out_block);
        if (out_block && (s == STAGE_VS || s == STAGE_TES || s == STAGE_GS)) {
            // Here each member is visible under its own name, for example gl_Position. The
            // interpolation and auxiliary qualifiers are copied from the field so that the
            // variable and the block member agree.
            for (unsigned i = 0; i < out_count_; ++i) {
                const glsl_struct_field &f = out_fields_[i];
                ir_variable *v = output(f.name, f.type, f.location);
                if (!v) continue;
                v->set_interpolation(ir_interp_mode(f.interpolation));
                v->set_bit(ir_var_bits::centroid, f.centroid);
                v->set_bit(ir_var_bits::sample, f.sample);
                v->set_bit(ir_var_bits::patch, f.patch);
                // Keeps the link from the single variable back to gl_PerVertex, without which the
                // variable would look like an unrelated output.
                v->attach_interface_type(out_block);
            }
        }
    }

    // Adds what is special to one stage. System value numbers are shared by the stages, so the
    // same name keeps its number: gl_InvocationID is 4 in both tessellation control and geometry
    // shaders.
    void stage_variables() {
        const glsl_type_desc *i = &glsl_type_int;
        switch (stage()) {
        case STAGE_VS:
            if (desktop(130) || es(300)) system_value("gl_VertexID", i, 0);
            if (ext(GLSL_EXT_ARB_draw_instanced)) system_value("gl_InstanceIDARB", i, 1);
            // With the extension enabled both spellings are declared, and both read system value
            // 1. From desktop 1.40 or ES 3.00 on, the plain name exists without the extension.
            if (ext(GLSL_EXT_ARB_draw_instanced) || desktop(140) || es(300)) system_value("gl_InstanceID", i, 1);
            // Slots 20 and 21 are the same ones that the geometry stage writes and the fragment
            // stage reads, so these values can come from either stage.
            if (ext(GLSL_EXT_AMD_vertex_shader_layer)) output("gl_Layer", i, 20);
            if (ext(GLSL_EXT_AMD_vertex_shader_viewport_index)) output("gl_ViewportIndex", i, 21);
            if (compat_) {
                // Fixed-function attributes have fixed input slots. The eight texture coordinates
                // take slots 8 to 15, clear of the others at 0 and 2 to 5.
                input("gl_Vertex", &glsl_type_vec4, 0);
                input("gl_Normal", &glsl_type_vec3, 2);
                input("gl_Color", &glsl_type_vec4, 3);
                input("gl_SecondaryColor", &glsl_type_vec4, 4);
                static const char *const tc[8] = {"gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2",
                                                  "gl_MultiTexCoord3", "gl_MultiTexCoord4", "gl_MultiTexCoord5",
                                                  "gl_MultiTexCoord6", "gl_MultiTexCoord7"};
                for (int k = 0; k < 8; ++k) input(tc[k], &glsl_type_vec4, 8 + k);
                input("gl_FogCoord", &glsl_type_float, 5);
            }
            break;
        case STAGE_TCS:
            system_value("gl_PrimitiveID", i, 11);
            system_value("gl_PatchVerticesIn", i, 10);
            system_value("gl_InvocationID", i, 4);
            // The tessellation levels belong to the patch as a whole and not to a vertex, hence
            // the patch bit. They are outputs here, while the evaluation stage receives them as
            // system values 12 and 13.
            for (auto [name, n, slot] : {std::tuple{"gl_TessLevelOuter", 4u, 24}, std::tuple{"gl_TessLevelInner", 2u, 25}})
                if (ir_variable *v = output(name, array_of(&glsl_type_float, n), slot)) v->set_bit(ir_var_bits::patch, true);
            break;
        case STAGE_TES:
            system_value("gl_PrimitiveID", i, 11);
            system_value("gl_PatchVerticesIn", i, 10);
            system_value("gl_TessCoord", &glsl_type_vec3, 9);
            system_value("gl_TessLevelOuter", array_of(&glsl_type_float, 4), 12);
            system_value("gl_TessLevelInner", array_of(&glsl_type_float, 2), 13);
            break;
        case STAGE_GS:
            output("gl_Layer", i, 20);
            if (desktop(410) || ext(GLSL_EXT_ARB_viewport_array)) output("gl_ViewportIndex", i, 21);
            if (desktop(400) || ext(GLSL_EXT_ARB_gpu_shader5)) system_value("gl_InvocationID", i, 4);
            // Geometry shaders read the primitive number as gl_PrimitiveIDIn and write it as
            // gl_PrimitiveID. Both use slot 19, one as input and one as output. Integers cannot be
            // interpolated, so both are flat.
            if (ir_variable *v = input("gl_PrimitiveIDIn", i, 19)) v->set_interpolation(ir_interp_flat);
            if (ir_variable *v = output("gl_PrimitiveID", i, 19)) v->set_interpolation(ir_interp_flat);
            break;
        case STAGE_FS: fragment_variables(); break;
        case STAGE_CS: compute_variables(); break;
        default: break;
        }
    }

    // The invocation's place in the dispatch; numbered after the other stages' system values.
    void compute_variables() {
        const glsl_type_desc *uvec3 = &glsl_type_uvec3;
        // Numbers 14 to 18 continue after gl_TessLevelInner at 13, which keeps the numbering
        // unique over the stages.
        system_value("gl_LocalInvocationID", uvec3, 14);
        system_value("gl_WorkGroupID", uvec3, 15);
        system_value("gl_NumWorkGroups", uvec3, 16);
        system_value("gl_GlobalInvocationID", uvec3, 17);
        system_value("gl_LocalInvocationIndex", &glsl_type_uint, 18);
    }

    // The input slots here add to those that per_vertex_members() gave the fragment stage, so a
    // new input must avoid slots 1 to 4 and 17 as well.
    void fragment_variables() {
        const glsl_type_desc *i = &glsl_type_int;
        input("gl_FragCoord", &glsl_type_vec4, 0);
        input("gl_FrontFacing", &glsl_type_bool, 22);
        if (desktop(120) || es(100)) input("gl_PointCoord", &glsl_type_vec2, 23);
        // Reads what a geometry shader wrote to output slot 19, and is flat for the same reason.
        if (desktop(150))
            if (ir_variable *v = input("gl_PrimitiveID", i, 19)) v->set_interpolation(ir_interp_flat);
        // The old color outputs disappear at desktop 4.20 and at ES 3.00, where shaders declare
        // their own outputs.
        if (compat_ || !(desktop(420) || es(300))) {
            output("gl_FragColor", &glsl_type_vec4, 2);
            // One element per draw buffer. Slot 4 is the highest output slot used in this
            // function.
            output("gl_FragData", array_of(&glsl_type_vec4, lim().max_draw_buffers), 4);
        }
        if (desktop(110) || es(300)) output("gl_FragDepth", &glsl_type_float, 0);
        // The ARB and AMD names are two spellings of output slot 1. The warning index is set when
        // the extension is enabled in warn mode, so that a use of the variable can be reported.
        if (ext(GLSL_EXT_ARB_shader_stencil_export))
            if (ir_variable *v = output("gl_FragStencilRefARB", i, 1); v && glsl_ext_warn(st_, GLSL_EXT_ARB_shader_stencil_export))
                v->warn_extension = WARN_ARB_STENCIL_EXPORT;
        if (ext(GLSL_EXT_AMD_shader_stencil_export))
            if (ir_variable *v = output("gl_FragStencilRefAMD", i, 1); v && glsl_ext_warn(st_, GLSL_EXT_AMD_shader_stencil_export))
                v->warn_extension = WARN_AMD_STENCIL_EXPORT;
        if (desktop(400) || ext(GLSL_EXT_ARB_sample_shading)) {
            system_value("gl_SampleID", i, 6);
            system_value("gl_SamplePosition", &glsl_type_vec2, 7);
            // An array of one int holds 32 mask bits, one per sample. gl_SampleMaskIn has the same
            // shape, but comes as a system value under a different condition.
            output("gl_SampleMask", array_of(i, 1), 3);
        }
        if (desktop(400) || ext(GLSL_EXT_ARB_gpu_shader5)) system_value("gl_SampleMaskIn", array_of(i, 1), 8);
        if (desktop(430) || ext(GLSL_EXT_ARB_fragment_layer_viewport)) {
            input("gl_Layer", i, 20);
            input("gl_ViewportIndex", i, 21);
        }
    }
};

}  // namespace

// Maps a variable's warn_extension to the name to print. The order must match the WARN_ constants,
// which index this array. Entry 0 is null, as is the result for an index of 3 or more, and means
// that there is nothing to warn about.
const char *glsl_builtin_warn_extension_name(uint32_t index) {
    static const char *const names[3] = {nullptr, "GL_ARB_shader_stencil_export", "GL_AMD_shader_stencil_export"};
    return index < 3 ? names[index] : nullptr;
}

// Entry point: appends the variables to the instruction list and registers their names. Without a
// symbol registry it returns and leaves the list untouched. The built-in types must be registered
// first, since the structure-typed uniforms look them up by name.
void glsl_declare_builtin_variables(exec_node_list *instructions, glsl_compile_state *state) {
    if (!state->symbols) return;
    builtin_declarer d(instructions, state);
    d.run();
}
