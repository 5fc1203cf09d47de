// Uniform parameters of linked stages: register counts, one parameter per leaf, sampler
// units as values, and storage attached to the value slots.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "glsl/glsl_types.h"
#include "link_fixture.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/uniform_params.h"

namespace {

// Follows the uniforms of a linked stage into a parameter list: how many registers a type takes,
// which parameters the uniforms become, and how values written to uniform storage reach the list's
// slots. The two list tests share uniform_case, which registers the uniforms in the order u.a,
// u.b, s, d, i; that order gives the indices 0 to 4 used on uniform_storage. The parameters have
// to be added before storage is bound, because binding works on the entries already in the list.
TEST(TypeVec4Slots, CountsRegistersByKind) {
    static const glsl_struct_field members[2] = {{&glsl_type_vec3, "a", -1, 0, 0, 0, 0, 0, -1},
                                                 {&glsl_type_dmat3, "b", -1, 0, 0, 0, 0, 0, -1}};
    // A register holds 16 bytes, so a dvec3 column of 24 bytes takes two and dmat3 takes 3 * 2 =
    // 6. Aggregates add up their parts: the struct is 1 + 6 = 7 and the array of three mat2 is 3 *
    // 2 = 6. Matrices count columns, so mat2x3 is 2.
    const struct {
        const glsl_type_desc *type;
        unsigned slots;
    } rows[] = {
        {&glsl_type_int, 1},     {&glsl_type_bvec4, 1}, {&glsl_type_vec4, 1},      {&glsl_type_mat3, 3},
        {&glsl_type_mat2x3, 2},  {&glsl_type_dvec2, 1}, {&glsl_type_dvec3, 2},     {&glsl_type_dmat2, 2},
        {&glsl_type_dmat3, 6},   {&glsl_type_sampler2D, 1}, {&glsl_type_atomic_uint, 0}, {&glsl_type_void, 0},
        {glsl_type_lookup_array(&glsl_type_mat2, 3), 6},
        {glsl_type_lookup_struct(members, 2, "S"), 7},
    };
    for (const auto &r : rows) EXPECT_EQ(type_vec4_slots(r.type), r.slots) << r.type->name;
}

// The names and types here must agree with the add_uniform calls in uniform_case. Only s[1] and
// u.b[1] are read, yet the tests expect parameters for the whole array and the whole matrix.
const char *const uniform_source =
    "#version 450\n"
    "struct S { vec3 a; mat2 b; };\n"
    "uniform S u;\n"
    "uniform sampler2D s[3];\n"
    "uniform dvec3 d;\n"
    "uniform int i;\n"
    "uniform B { vec4 m; };\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  color = vec4(u.a, u.b[1].y) + texture(s[1], vec2(0.5)) + vec4(float(d.z) + float(i)) + m;\n"
    "}\n";

// Builds a new program and an empty list for each use and frees the list on destruction. The
// shader pointer can be null if building it fails, so the tests check it before anything else, and
// variable must not be called without it.
struct uniform_case {
    link_fixture f;
    gl_shader *shader = nullptr;
    gl_param_list *list = _vorn_parameter_list_create(0);
    uniform_case() {
        f.add_uniform("u.a", &glsl_type_vec3);
        f.add_uniform("u.b", &glsl_type_mat2);
        // Three samplers with units counted from 2, which the test later finds as the values 2, 3
        // and 4.
        f.add_uniform("s", &glsl_type_sampler2D, 3, 2);
        f.add_uniform("d", &glsl_type_dvec3);
        f.add_uniform("i", &glsl_type_int);
        shader = f.add_shader(uniform_source, 4);
    }
    ~uniform_case() { _vorn_parameter_list_free(list); }
    // Returns null for an unknown name, as the search gives a negative index. The pointer refers
    // to the list's own array, so look it up again after adding parameters.
    const gl_param_entry *entry(const char *name) const {
        const int32_t i = _vorn_parameter_list_find_name(list, name);
        return i < 0 ? nullptr : &list->entries[i];
    }
    // Walks the shader's top-level instructions up to the tail sentinel and returns the first
    // variable of that name, or null. Instructions of other kinds give null from as_variable and
    // are passed over.
    ir_variable *variable(const char *name) const {
        for (exec_node *n = shader->ir->head(); !n->is_tail_sentinel(); n = n->next) {
            ir_variable *var = ir_instruction::from_link(n)->as_variable();
            if (var != nullptr && strcmp(var->name, name) == 0) return var;
        }
        return nullptr;
    }
};

TEST(UniformParameters, OneParameterPerLeafWithSamplerUnitsAsValues) {
    uniform_case c;
    ASSERT_NE(c.shader, nullptr);
    _vorn_add_shader_uniforms_to_parameters(c.f.prog, c.shader, c.list);
    // Sizes count 32-bit components. The vec3 keeps 3, mat2 has two columns padded to four (8),
    // three samplers take four each (12), and dvec3 needs two per double (6).
    const struct {
        const char *name;
        uint32_t file, size;
    } rows[] = {{"u.a", PROGRAM_UNIFORM, 3}, {"u.b", PROGRAM_UNIFORM, 8}, {"s", PROGRAM_SAMPLER, 12},
                {"d", PROGRAM_UNIFORM, 6},   {"i", PROGRAM_UNIFORM, 1}};
    for (const auto &r : rows) {
        const gl_param_entry *e = c.entry(r.name);
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->file, r.file) << r.name;
        EXPECT_EQ(e->size, r.size) << r.name;
    }
    // Block members and built-in uniforms get no parameter here.
    for (uint32_t k = 0; k < c.list->count; ++k) {
        const char *name = c.list->entries[k].name;
        // Entries may have no name, and a std::string cannot be made from a null pointer.
        if (name == nullptr) continue;
        EXPECT_NE(std::string(name), "m");
        // rfind with start position 0 can only match at the beginning, so this is a prefix test.
        EXPECT_NE(std::string(name).rfind("gl_", 0), 0u) << name;
    }
    const int32_t s = _vorn_parameter_list_find_name(c.list, "s");
    // Each array element has a value slot of its own, holding its unit as a float in the first
    // component.
    EXPECT_EQ(c.list->values[s][0], 2.0f);
    EXPECT_EQ(c.list->values[s + 1][0], 3.0f);
    EXPECT_EQ(c.list->values[s + 2][0], 4.0f);
    // A struct's location is its first leaf's index; walking the list again reuses entries.
    EXPECT_EQ(c.variable("u")->location, _vorn_parameter_list_find_name(c.list, "u.a"));
    const uint32_t count = c.list->count;
    _vorn_add_shader_uniforms_to_parameters(c.f.prog, c.shader, c.list);
    EXPECT_EQ(c.list->count, count);
}

TEST(UniformParameters, StorageReachesTheValueSlotsWithItsLayout) {
    for (const bool native : {true, false}) {
        uniform_case c;
        ASSERT_NE(c.shader, nullptr);
        // Set before the storage is bound, because the format expected for the int depends on it.
        c.f.ctx()->limits.native_integers = native;
        const float a[3] = {1.0f, 2.0f, 3.0f};
        gl_uniform_storage_entry *ua = &c.f.prog->uniform_storage[0];
        memcpy(ua->storage, a, sizeof a);
        gl_uniform_storage_entry *ui = &c.f.prog->uniform_storage[4];
        // Stored as an integer in both rounds; only the form in which it arrives in the value slot
        // differs.
        ui->storage[0] = 5;
        _vorn_add_shader_uniforms_to_parameters(c.f.prog, c.shader, c.list);
        _vorn_bind_uniform_storage_to_parameters(c.f.ctx(), c.f.prog, c.list);
        const int32_t pa = _vorn_parameter_list_find_name(c.list, "u.a");
        EXPECT_EQ(c.list->values[pa][2], 3.0f);  // the initial value is copied at once
        // A later uniform call reaches the slots through the attached storage.
        const float later = 9.0f;
        memcpy(&ua->storage[1], &later, 4);
        // The uniform's storage and the list's values are separate memory, so this copy is what
        // carries the new second component across.
        _vorn_copy_uniform_to_driver_storage(ua, 0, 1);
        EXPECT_EQ(c.list->values[pa][1], 9.0f);

        const gl_uniform_storage_entry *ud = &c.f.prog->uniform_storage[3];
        ASSERT_EQ(ud->driver_storage_count, 1u);
        // A dvec3 fills two 16-byte registers, so one vector spans 32 bytes, and so does one
        // element, which is a single vector.
        EXPECT_EQ(ud->driver_storage[0].vector_stride, 32);
        EXPECT_EQ(ud->driver_storage[0].element_stride, 32);
        const gl_uniform_storage_entry *ub = &c.f.prog->uniform_storage[1];
        ASSERT_EQ(ub->driver_storage_count, 1u);
        EXPECT_EQ(ub->driver_storage[0].element_stride, 32);  // two columns of 16 bytes
        ASSERT_EQ(ui->driver_storage_count, 1u);
        // With native integers the slot keeps the bit pattern of 5; without them the value is
        // converted to 5.0f.
        EXPECT_EQ(ui->driver_storage[0].format, native ? UNIFORM_STORE_NATIVE : UNIFORM_STORE_INT_TO_FLOAT);
        const int32_t pi = _vorn_parameter_list_find_name(c.list, "i");
        uint32_t bits;
        memcpy(&bits, &c.list->values[pi][0], 4);
        if (native)
            EXPECT_EQ(bits, 5u);
        else
            EXPECT_EQ(c.list->values[pi][0], 5.0f);
        // Samplers are not UNIFORM parameters: no storage attached through them.
        EXPECT_EQ(c.f.prog->uniform_storage[2].driver_storage_count, 0u);
    }
}

}  // namespace
