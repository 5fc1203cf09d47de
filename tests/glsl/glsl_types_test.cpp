// Type records: names, shapes, unique run-time records, counts, std140 layout, conversions.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "gl/vorn_gl.h"
#include "glsl/glsl_types.h"

namespace {

// Builds a structure member with the settings that matter here. The zero fill would leave location
// and stream at 0, which a layout can name, so both are set to -1. The name pointer is stored as
// given, so the string must outlive the field.
glsl_struct_field field(const glsl_type_desc *type, const char *name) {
    glsl_struct_field f{};
    f.type = type;
    f.name = name;
    f.location = -1;
    f.stream = -1;
    return f;
}

// A size of 0 makes an unsized array. Wrapping float[3] in an array of 2 gives "float[2][3]", not
// "float[3][2]": the outer size goes directly after the base name, as GLSL reads it. Repeating a
// lookup must return the same pointer, since types are compared by address.
TEST(GlslTypes, ArrayNamesPutTheNewSizeFirst) {
    const glsl_type_desc *unsized = glsl_type_lookup_array(&glsl_type_float, 0);
    const glsl_type_desc *three = glsl_type_lookup_array(&glsl_type_float, 3);
    const glsl_type_desc *two_of_three = glsl_type_lookup_array(three, 2);
    EXPECT_STREQ(unsized->name, "float[]");
    EXPECT_STREQ(three->name, "float[3]");
    EXPECT_STREQ(two_of_three->name, "float[2][3]");
    EXPECT_EQ(glsl_type_lookup_array(&glsl_type_float, 3), three);
    // An array reports the GL type of its element, not one of its own.
    EXPECT_EQ(three->gl_type_enum, static_cast<uint32_t>(GL_FLOAT));
    EXPECT_EQ(three->element, &glsl_type_float);
}

TEST(GlslTypes, NumericLookupAndShapes) {
    struct row {
        uint32_t kind;
        unsigned rows, columns;
        const glsl_type_desc *expected;
    };
    // Rows come before columns, while GLSL names a matrix columns first: 3 rows and 2 columns make
    // mat2x3. Bool matrices, zero or five rows, and a single row with several columns give the
    // error record rather than null. Void ignores the shape altogether.
    const row rows[] = {
        {GLSL_KIND_FLOAT, 3, 2, &glsl_type_mat2x3}, {GLSL_KIND_DOUBLE, 4, 4, &glsl_type_dmat4},
        {GLSL_KIND_FLOAT, 4, 1, &glsl_type_vec4},   {GLSL_KIND_UINT, 1, 1, &glsl_type_uint},
        {GLSL_KIND_BOOL, 2, 2, &glsl_type_error},   {GLSL_KIND_FLOAT, 0, 1, &glsl_type_error},
        {GLSL_KIND_INT, 5, 1, &glsl_type_error},    {GLSL_KIND_VOID, 9, 9, &glsl_type_void},
        {GLSL_KIND_FLOAT, 1, 3, &glsl_type_error},
    };
    for (const row &r : rows) {
        EXPECT_EQ(glsl_type_lookup_numeric(r.kind, r.rows, r.columns), r.expected)
            << r.kind << " " << r.rows << "x" << r.columns;
    }
    // mat2x3 has 2 columns of 3 rows, so a column is a vec3 and a row a vec2. Anything that is not
    // a matrix answers with the error record.
    EXPECT_EQ(glsl_type_column_type(&glsl_type_mat2x3), &glsl_type_vec3);
    EXPECT_EQ(glsl_type_row_type(&glsl_type_mat2x3), &glsl_type_vec2);
    EXPECT_EQ(glsl_type_column_type(&glsl_type_vec3), &glsl_type_error);
    EXPECT_EQ(glsl_type_row_type(&glsl_type_vec3), &glsl_type_error);
    // Peels off both layers: the array of 2 gives ivec3, and its scalar is int.
    EXPECT_EQ(glsl_type_element_scalar_type(glsl_type_lookup_array(&glsl_type_ivec3, 2)), &glsl_type_int);
    EXPECT_EQ(glsl_type_lookup_sampler(GLSL_SAMPLER_DIM_CUBE, true, true, 2), &glsl_type_samplerCubeArrayShadow);
    // Not every combination of flags has a sampler. Those without one give the error record, so
    // callers compare against it rather than against null.
    EXPECT_EQ(glsl_type_lookup_sampler(GLSL_SAMPLER_DIM_2D, true, false, 1), &glsl_type_error);
}

TEST(GlslTypes, ProductTypes) {
    struct row {
        const glsl_type_desc *a, *b, *expected;
    };
    // The left operand's columns must equal the right operand's rows. mat2x3 * vec2 matches 2 with
    // 2 and leaves 3 rows, a vec3. In vec3 * mat2x3 the vector acts as a row, matching 3 with 3
    // and leaving 2 columns, a vec2. mat3 * vec2 fails, 3 against 2. Two vec4 multiply by
    // component. A scalar operand gives the error type, so callers have to handle that case
    // themselves.
    const row rows[] = {
        {&glsl_type_mat2x3, &glsl_type_vec2, &glsl_type_vec3},
        {&glsl_type_vec3, &glsl_type_mat2x3, &glsl_type_vec2},
        {&glsl_type_mat2x3, &glsl_type_mat3x2, &glsl_type_mat3},
        {&glsl_type_mat3, &glsl_type_vec2, &glsl_type_error},
        {&glsl_type_vec4, &glsl_type_vec4, &glsl_type_vec4},
        {&glsl_type_float, &glsl_type_vec4, &glsl_type_error},
    };
    for (const row &r : rows) EXPECT_EQ(glsl_type_product_type(r.a, r.b), r.expected) << r.a->name << "*" << r.b->name;
}

TEST(GlslTypes, ImplicitConversions) {
    glsl_language_state desktop330;
    desktop330.language_version = 330;
    glsl_language_state desktop400;
    desktop400.language_version = 400;
    // Copied after the version is set, so this state differs from desktop330 by one flag alone,
    // and a changed result can only come from that flag. The fp64 state is built the same way.
    glsl_language_state gpu_shader5 = desktop330;
    gpu_shader5.ARB_gpu_shader5_enable = true;
    glsl_language_state fp64 = desktop330;
    fp64.ARB_gpu_shader_fp64_enable = true;
    glsl_language_state es310;
    es310.es_shader = true;
    es310.language_version = 310;
    struct row {
        const glsl_type_desc *from, *to;
        const glsl_language_state *state;
        bool expected;
    };
    // int to uint needs version 400 or gpu_shader5, and float to double needs 400 or fp64. A null
    // state lifts these version checks but not the rules on shape and direction: double to float,
    // ivec2 to vec3, and bool to int stay refused. So does mat2 to dmat2, although float to double
    // is allowed.
    const row rows[] = {
        {&glsl_type_int, &glsl_type_float, &desktop330, true},
        {&glsl_type_uvec3, &glsl_type_vec3, &es310, true},
        {&glsl_type_int, &glsl_type_uint, &desktop330, false},
        {&glsl_type_int, &glsl_type_uint, &desktop400, true},
        {&glsl_type_int, &glsl_type_uint, &gpu_shader5, true},
        {&glsl_type_int, &glsl_type_uint, nullptr, true},
        {&glsl_type_float, &glsl_type_double, &desktop330, false},
        {&glsl_type_float, &glsl_type_double, &fp64, true},
        {&glsl_type_float, &glsl_type_double, &desktop400, true},
        {&glsl_type_float, &glsl_type_double, nullptr, true},
        {&glsl_type_double, &glsl_type_float, nullptr, false},
        {&glsl_type_ivec2, &glsl_type_vec3, nullptr, false},
        {&glsl_type_mat2, &glsl_type_dmat2, nullptr, false},
        {&glsl_type_bool, &glsl_type_int, nullptr, false},
    };
    for (const row &r : rows) {
        EXPECT_EQ(glsl_type_converts_implicitly_to(r.from, r.to, r.state), r.expected)
            << r.from->name << " -> " << r.to->name;
    }
}

TEST(GlslTypes, Std140LayoutOfTheDocumentedCases) {
    const glsl_type_desc *float4 = glsl_type_lookup_array(&glsl_type_float, 4);
    const glsl_type_desc *float3 = glsl_type_lookup_array(&glsl_type_float, 3);
    const glsl_type_desc *float2x3 = glsl_type_lookup_array(float3, 2);
    struct row {
        const glsl_type_desc *type;
        bool row_major;
        unsigned alignment, size;
    };
    // A vec3 aligns like a vec4 but takes only 12 bytes. Array elements are padded to 16, so
    // float[4] takes 4 * 16 = 64 and float[2][3] takes 2 * 3 * 16 = 96. A row-major mat2x3 is
    // stored as 3 rows of vec2, 3 * 16 = 48, where column-major storage would need 2 * 16 = 32.
    // Columns of dmat4 are 32 bytes each, giving 128.
    const row rows[] = {
        {&glsl_type_float, false, 4, 4},   {&glsl_type_vec3, false, 16, 12},  {&glsl_type_dvec3, false, 32, 24},
        {&glsl_type_vec2, false, 8, 8},    {float4, false, 16, 64},           {&glsl_type_mat3, false, 16, 48},
        {&glsl_type_mat2x3, true, 16, 48}, {&glsl_type_dmat2, false, 16, 32}, {&glsl_type_dmat4, false, 32, 128},
        {&glsl_type_mat4, false, 16, 64},  {float2x3, false, 16, 96},
    };
    for (const row &r : rows) {
        EXPECT_EQ(glsl_type_std140_alignment(r.type, r.row_major), r.alignment) << r.type->name;
        EXPECT_EQ(glsl_type_std140_size(r.type, r.row_major), r.size) << r.type->name;
    }
    // Opaque types have no std140 layout. All bits set reports that, so a caller must test for it
    // before adding the value to an offset.
    EXPECT_EQ(glsl_type_std140_size(&glsl_type_sampler2D, false), 0xFFFFFFFFu);
    EXPECT_EQ(glsl_type_std140_alignment(&glsl_type_atomic_uint, false), 0xFFFFFFFFu);
}

TEST(GlslTypes, Std140StructurePutsVec3AtSixteen) {
    const glsl_struct_field members[2] = {field(&glsl_type_float, "a"), field(&glsl_type_vec3, "b")};
    const glsl_type_desc *s = glsl_type_lookup_struct(members, 2, "S_std140");
    // A member's offset is the running offset rounded up to the member's alignment.
    const unsigned vec3_alignment = glsl_type_std140_alignment(&glsl_type_vec3, false);
    const unsigned after_float = glsl_type_std140_size(&glsl_type_float, false);
    // Integer division does the rounding: (4 + 16 - 1) / 16 * 16 is 19 / 16 * 16, which is 16.
    EXPECT_EQ((after_float + vec3_alignment - 1) / vec3_alignment * vec3_alignment, 16u);
    // The vec3 ends at 16 + 12 = 28, and the structure is rounded up to its own alignment of 16,
    // giving 32. An empty structure keeps that alignment but has size 0.
    EXPECT_EQ(glsl_type_std140_size(s, false), 32u);
    EXPECT_EQ(glsl_type_std140_alignment(s, false), 16u);
    const glsl_type_desc *empty = glsl_type_lookup_struct(nullptr, 0, "Empty_std140");
    EXPECT_EQ(glsl_type_std140_alignment(empty, false), 16u);
    EXPECT_EQ(glsl_type_std140_size(empty, false), 0u);
}

// Expected counts of every built-in record, from its shape alone.
TEST(GlslTypes, EveryBuiltinRecordHasItsCounts) {
    for (const glsl_type_desc *t : glsl_builtin_type_records) {
        SCOPED_TRACE(t->name);
        // These starting values are themselves expectations: a record that enters no branch below
        // must report zero counts and no std140 layout.
        unsigned slots = 0, locations = 0, uniforms = 0;
        unsigned alignment = 0xFFFFFFFFu, size = 0xFFFFFFFFu;
        if (t->is_numeric()) {
            const unsigned n = t->is_double() ? 8 : 4;
            // A double fills two component slots, so dvec3 counts 6. Locations go by column
            // instead, so a mat4 takes 4 and any vector 1.
            slots = t->components() * (t->is_double() ? 2 : 1);
            locations = t->columns;
            uniforms = 1;
            if (t->is_scalar()) {
                alignment = n;
                size = n;
            } else if (t->is_vector()) {
                // Three-component vectors align as if they had four: vec3 at 16, dvec3 at 32. The
                // size stays unpadded, 12 and 24.
                alignment = t->rows == 2 ? 2 * n : 4 * n;
                size = t->rows * n;
            } else {
                // Columns stored as an array of column vectors, each padded to a vec4 slot.
                const unsigned column = t->rows == 2 ? 2 * n : 4 * n;
                // A mat2 column needs only 8 bytes but is raised to 16, giving 32 in total. A
                // dmat3 column already needs 32 and keeps it, giving 96.
                alignment = column < 16 ? 16 : column;
                size = alignment * t->columns;
            }
        } else if (t->is_image()) {
            // An image takes one component slot where a sampler takes none. Both use one uniform
            // location, and neither has a std140 size.
            slots = 1;
            uniforms = 1;
        } else if (t->is_sampler()) {
            uniforms = 1;
        } else if (t->is_struct()) {
            for (unsigned i = 0; i < t->length; ++i) {
                // This sum takes one location per member and does not double the slots of doubles.
                // A built-in structure with a matrix, array or double member would need a fuller
                // sum here.
                slots += t->members[i].type->components();
                locations += 1;
                uniforms += 1;
            }
            alignment = 16;
            size = glsl_type_std140_size(t, false);  // checked below for one structure
        }
        EXPECT_EQ(glsl_type_component_slots(t), slots);
        EXPECT_EQ(glsl_type_location_slots(t), locations);
        EXPECT_EQ(glsl_type_uniform_location_count(t), uniforms);
        EXPECT_EQ(glsl_type_std140_alignment(t, false), alignment);
        EXPECT_EQ(glsl_type_std140_size(t, false), size);
        EXPECT_NE(t->name, nullptr);
    }
    // gl_LightSourceParameters: five vec4 (80), a vec3 at 80 (92), six floats (116), rounded to 128.
    EXPECT_EQ(glsl_type_std140_size(&glsl_type_gl_LightSourceParameters, false), 128u);
    EXPECT_EQ(glsl_type_atomic_counter_bytes(glsl_type_lookup_array(&glsl_type_atomic_uint, 3)), 12u);
    EXPECT_TRUE(glsl_type_holds_atomic_counters(&glsl_type_atomic_uint));
    // Adding or removing a built-in record means changing this number too.
    EXPECT_EQ(glsl_builtin_type_table_size, 114u);
}

TEST(GlslTypes, SamplerQueries) {
    struct row {
        const glsl_type_desc *type;
        unsigned coordinates;
        int target;
    };
    // An array layer adds a coordinate: 3 for a 2D array, 4 for a cube array sampler. The cube
    // array image needs only 3, because image access puts face and layer into one integer. The
    // sample number of a multisample texture is not counted.
    const row rows[] = {
        {&glsl_type_sampler2DArray, 3, 4}, {&glsl_type_samplerCubeArray, 4, 2}, {&glsl_type_imageCubeArray, 3, 2},
        {&glsl_type_samplerBuffer, 1, 3},  {&glsl_type_sampler2DRect, 2, 9},    {&glsl_type_sampler2DMS, 2, 0},
        {&glsl_type_sampler1D, 1, 11},     {&glsl_type_samplerExternalOES, 2, 6},
    };
    for (const row &r : rows) {
        EXPECT_EQ(glsl_type_coordinate_components(r.type), r.coordinates) << r.type->name;
        EXPECT_EQ(glsl_type_sampler_target_index(r.type), r.target) << r.type->name;
    }
    // The query looks through the array at its element type.
    EXPECT_TRUE(glsl_type_has_sampler(glsl_type_lookup_array(&glsl_type_sampler2D, 2)));
    EXPECT_FALSE(glsl_type_has_opaque(&glsl_type_vec4));
}

// Address and structural comparison differ here. The two names give separate records, but
// glsl_type_struct_equal still treats them as equal, so a caller that must accept an anonymous
// structure cannot compare pointers alone.
TEST(GlslTypes, AnonymousNamesCompareEqualButStayApartInTheCache) {
    const glsl_struct_field members[1] = {field(&glsl_type_vec4, "v")};
    const glsl_type_desc *named = glsl_type_lookup_struct(members, 1, "Anon_test");
    const glsl_type_desc *anon = glsl_type_lookup_struct(members, 1, "#anon_struct_test");
    EXPECT_NE(named, anon);
    EXPECT_TRUE(glsl_type_struct_equal(named, anon));
    EXPECT_EQ(glsl_type_lookup_struct(members, 1, "Anon_test"), named);
    EXPECT_EQ(glsl_type_field_type(named, "v"), &glsl_type_vec4);
    // A missing member gives the error type from one query and -1 from the other, never null.
    EXPECT_EQ(glsl_type_field_type(named, "w"), &glsl_type_error);
    EXPECT_EQ(glsl_type_field_index(named, "w"), -1);
    // The cache keeps its own copy of the members: the caller's array may go.
    EXPECT_NE(named->members, members);
    EXPECT_STREQ(named->members[0].name, "v");
}

TEST(GlslTypes, EightThreadsGetOneRecordPerType) {
    constexpr int thread_count = 8;
    constexpr int round_count = 50;
    // Sized in full before the threads start, so nothing is reallocated while they run. Each
    // thread writes only its own slice, thread 2 in round 3 writing element 2 * 50 + 3 = 103,
    // which is why no lock is needed.
    std::vector<const glsl_type_desc *> arrays(thread_count * round_count);
    std::vector<const glsl_type_desc *> structs(thread_count * round_count);
    std::vector<const glsl_type_desc *> blocks(thread_count * round_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // The thread number is captured by value because the loop changes it while earlier threads
        // may still be starting. The vectors are captured by reference and outlive the threads,
        // which are joined below.
        threads.emplace_back([t, &arrays, &structs, &blocks] {
            for (int r = 0; r < round_count; ++r) {
                // The name and the members live on the thread's stack and are gone after the
                // round, so the shared records must not point into them.
                char name[32];
                snprintf(name, sizeof name, "Race%d", r);
                const glsl_struct_field members[2] = {field(&glsl_type_float, "x"), field(&glsl_type_ivec2, "y")};
                // Lengths from 1000 up are used nowhere else in these tests, so the threads really
                // compete to create each record instead of finding it ready.
                arrays[t * round_count + r] = glsl_type_lookup_array(&glsl_type_vec2, 1000u + r);
                structs[t * round_count + r] = glsl_type_lookup_struct(members, 2, name);
                blocks[t * round_count + r] = glsl_type_lookup_interface(members, 2, GLSL_PACKING_STD140, name);
            }
        });
    }
    for (std::thread &th : threads) th.join();
    for (int r = 0; r < round_count; ++r) {
        // Starts at 1 because thread 0's results, at index r, are the reference for the others.
        for (int t = 1; t < thread_count; ++t) {
            EXPECT_EQ(arrays[t * round_count + r], arrays[r]);
            EXPECT_EQ(structs[t * round_count + r], structs[r]);
            EXPECT_EQ(blocks[t * round_count + r], blocks[r]);
        }
        // A structure and an interface block with equal name and members are still different
        // types.
        EXPECT_NE(structs[r], blocks[r]);
        EXPECT_EQ(arrays[r]->length, 1000u + r);
    }
}

// The name alone identifies a subroutine type, so equal names must give one record and different
// names two.
TEST(GlslTypes, SubroutineTypesAreUniqueByName) {
    const glsl_type_desc *a = glsl_type_lookup_subroutine("sub_a");
    EXPECT_EQ(glsl_type_lookup_subroutine("sub_a"), a);
    EXPECT_NE(glsl_type_lookup_subroutine("sub_b"), a);
    EXPECT_EQ(a->base_kind, static_cast<uint32_t>(GLSL_KIND_SUBROUTINE));
    EXPECT_EQ(glsl_type_component_slots(a), 1u);
}

}  // namespace
