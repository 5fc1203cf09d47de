// Uniform updates and queries over the stand-in linker's programs.
#include <cmath>
#include <cstring>

#include "glsl_fixture.h"
#include "vorn/main/uniforms.h"

namespace {

class UniformTest : public GlslTest {
protected:
    void use(GLuint p) {
        _vorn_UseProgram(p);
        ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

TEST_F(UniformTest, LocationDecodingErrors) {
    // Locations are handed out in order, one per array element: f gets 0 and arr gets 1 to 4,
    // which makes 5 the first one outside the table.
    const GLuint p = linked_program({{"f", &glsl_type_float}, {"arr", &glsl_type_float, 4}});
    use(p);
    const struct {
        GLint location;
        GLsizei count;
        GLenum error;
        const char *message;
    } cases[] = {
        {-1, 1, GL_NO_ERROR, ""},
        {5, 1, GL_INVALID_OPERATION, "glUniform(location=5)"},  // one past the table
        {-2, 1, GL_INVALID_OPERATION, "glUniform(location=-2)"},
        {0, 2, GL_INVALID_OPERATION, "glUniform(count = 2 for non-array \"f\"@0)"},
        {0, -1, GL_INVALID_VALUE, "glUniform(count < 0)"},
    };
    const GLfloat v[2] = {1, 2};
    for (const auto &c : cases) {
        _vorn_Uniform1fv(c.location, c.count, v);
        EXPECT_EQ(last_message(), c.message) << c.location;
        EXPECT_EQ(error(), c.error) << c.location;
    }
    _vorn_UseProgram(0);
    _vorn_Uniform1f(0, 1.0f);
    EXPECT_EQ(last_message(), "glUniform(program not linked)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(UniformTest, ShapeAndKindMismatches) {
    const GLuint p = linked_program({{"f", &glsl_type_float},
                                     {"m", &glsl_type_mat3x2},
                                     {"v", &glsl_type_vec3},
                                     {"dm", &glsl_type_dmat2},
                                     {"b", &glsl_type_bool}});
    use(p);
    const GLfloat f[12] = {};
    const GLdouble d = 1.0;
    _vorn_Uniform2f(0, 1, 2);
    EXPECT_EQ(last_message(), "glUniform2(\"f\"@0 has 1 components, not 2)");
    _vorn_Uniform1i(0, 1);
    EXPECT_EQ(last_message(), "glUniform1(\"f\"@0 is float, not int)");
    _vorn_Uniform1d(4, d);
    EXPECT_EQ(last_message(), "glUniform1(\"b\"@4 is bool, not double)");
    // m has 3 columns of 2 rows and the call gives 2 columns of 3; both hold six floats, so the
    // shape has to be compared, not the component count.
    _vorn_UniformMatrix2x3fv(1, 1, GL_FALSE, f);
    EXPECT_EQ(last_message(), "glUniformMatrix(matrix size mismatch)");
    _vorn_UniformMatrix3fv(2, 1, GL_FALSE, f);
    EXPECT_EQ(last_message(), "glUniformMatrix(non-matrix uniform)");
    _vorn_UniformMatrix2fv(3, 1, GL_FALSE, f);
    EXPECT_EQ(last_message(), "glUniformMatrix2x2(\"dm\"@3 is double, not float)");
    _vorn_Uniform4f(1, 1, 2, 3, 4);
    EXPECT_EQ(last_message(), "glUniform4(uniform \"m\"@1 is matrix)");
    // GL keeps the first error until it is read, so this one read covers the first refusal, and
    // the messages vouch for the others.
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(UniformTest, BoolsStoreTheContextTrueValue) {
    const GLuint p = linked_program({{"b", &glsl_type_bool}});
    use(p);
    const uint32_t t = ctx->limits.uniform_boolean_true;
    // The value is compared with zero, not truncated or copied by bits: 0.5 and NaN differ from
    // zero and become true, while -0.0 equals zero and stores 0 despite its sign bit.
    const struct {
        float value;
        uint32_t stored;
    } cases[] = {{0.5f, t}, {-0.0f, 0}, {NAN, t}, {0.0f, 0}};
    for (const auto &c : cases) {
        _vorn_Uniform1f(0, c.value);
        EXPECT_EQ(uniform(p, "b")->storage[0], c.stored) << c.value;
    }
    _vorn_Uniform1ui(0, 7);
    EXPECT_EQ(uniform(p, "b")->storage[0], t);
    GLfloat back = 0;
    _vorn_GetUniformfv(p, 0, &back);
    EXPECT_EQ(back, 1.0f);
}

TEST_F(UniformTest, ArrayWritesStopAtTheEnd) {
    const GLuint p = linked_program({{"arr", &glsl_type_float, 4}, {"after", &glsl_type_float}});
    use(p);
    const GLfloat v[5] = {1, 2, 3, 4, 5};
    // Writing starts at element 2 of 4, so only 4 - 2 = 2 of the five values fit; 1 and 2 land in
    // s[2] and s[3], and the rest are dropped without an error.
    _vorn_Uniform1fv(2, 5, v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    const float *s = reinterpret_cast<const float *>(uniform(p, "arr")->storage);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[2], 1.0f);
    EXPECT_EQ(s[3], 2.0f);
    EXPECT_EQ(uniform(p, "after")->storage[0], 0u);
    EXPECT_TRUE(ctx->new_state & DIRTY_PROGRAM_CONSTANTS);
}

TEST_F(UniformTest, SamplerValuesAreCheckedBeforeAnyIsStored) {
    const GLuint p = linked_program({{"tex", &glsl_type_sampler2D, 2}});
    use(p);
    // Units run from 0 to limit - 1, so limit itself is the smallest value refused for being too
    // large.
    const GLint limit = ctx->limits.max_combined_texture_image_units;
    const GLint units[2] = {1, limit};
    _vorn_Uniform1iv(0, 2, units);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // Element 0 was offered the valid unit 1 but keeps 0, since the bad second value rejects the
    // whole call.
    EXPECT_EQ(uniform(p, "tex")->storage[0], 0u);
    const GLint good[2] = {3, 5};
    _vorn_Uniform1iv(0, 2, good);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    const gl_shader *fs = program(p)->linked_shaders[STAGE_FRAGMENT];
    EXPECT_EQ(fs->linked.sampler_units[1], 5);
    EXPECT_EQ(fs->program->sampler_units[0], 3);
    EXPECT_TRUE(ctx->new_state & DIRTY_TEXTURE);
    GLint back = 0;
    _vorn_GetUniformiv(p, 1, &back);
    EXPECT_EQ(back, 5);
}

TEST_F(UniformTest, TransposedMatricesAndDoubleElements) {
    // Each matrix takes one location whatever its column count: m is 0, dms[0] is 1 and dms[1] is
    // 2.
    const GLuint p = linked_program({{"m", &glsl_type_mat3x2}, {"dms", &glsl_type_dmat2, 2}});
    use(p);
    // A 3-column, 2-row matrix given row by row.
    const GLfloat rows[6] = {1, 2, 3, 4, 5, 6};
    _vorn_UniformMatrix3x2fv(0, 1, GL_TRUE, rows);
    GLfloat back[6] = {};
    _vorn_GetUniformfv(p, 0, back);
    // Storage is column by column, so the rows 1 2 3 and 4 5 6 read back as the pairs 1 4, 2 5 and
    // 3 6.
    const GLfloat columns[6] = {1, 4, 2, 5, 3, 6};
    EXPECT_EQ(std::memcmp(back, columns, sizeof back), 0);

    const GLdouble dm[4] = {1.5, -2.5, 3.5, 4.5};
    _vorn_UniformMatrix2dv(2, 1, GL_FALSE, dm);  // element 1 of dms
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    double stored;
    // A dmat2 is four doubles of two 32-bit slots each, so element 1 begins 8 slots in; the second
    // 8 is the byte size of one double.
    std::memcpy(&stored, uniform(p, "dms")->storage + 8, 8);
    EXPECT_EQ(stored, 1.5);
    GLdouble dback[4] = {};
    _vorn_GetUniformdv(p, 2, dback);
    EXPECT_EQ(std::memcmp(dback, dm, sizeof dm), 0);

    make(API_OPENGLES2);  // ES 2.0 refuses transposition
    ctx->version = 20;
    const GLuint q = linked_program({{"m", &glsl_type_mat2}});
    use(q);
    _vorn_UniformMatrix2fv(0, 1, GL_TRUE, rows);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(UniformTest, IntegerReadsRoundHalvesAwayFromZero) {
    const GLuint p = linked_program({{"f", &glsl_type_float}, {"d", &glsl_type_double}, {"v", &glsl_type_vec3}});
    const struct {
        float value;
        GLint expected;
    } cases[] = {{2.5f, 3}, {-2.5f, -3}, {2.4999f, 2}};
    for (const auto &c : cases) {
        _vorn_ProgramUniform1f(p, 0, c.value);
        GLint i = 0;
        _vorn_GetUniformiv(p, 0, &i);
        EXPECT_EQ(i, c.expected) << c.value;
    }
    // Unlike floats, doubles are cut toward zero: -2.7 reads as -2, not -3.
    _vorn_ProgramUniform1d(p, 1, -2.7);
    GLint i = 0;
    _vorn_GetUniformiv(p, 1, &i);
    EXPECT_EQ(i, -2);
    GLdouble d[3];
    // A vec3 read as doubles needs 3 * 8 = 24 bytes, so a 16-byte limit refuses the call.
    _vorn_GetnUniformdvARB(p, 2, 16, d);
    EXPECT_EQ(last_message(), "glGetnUniform*vARB(out of bounds: bufSize is 16, but 24 bytes are required)");
    // The null output is not written, because the location is refused first.
    _vorn_GetUniformfv(p, -1, nullptr);
    EXPECT_EQ(last_message(), "glGetUniform(location=-1)");
    _vorn_GetUniformfv(_vorn_CreateShader(GL_VERTEX_SHADER), 0, nullptr);
    EXPECT_EQ(captured.front(), "glGetUniformfv");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(UniformTest, LocationsByName) {
    // pad fills locations 0 to 4, arr 5 to 8 and color 9, so arr[2] is 5 + 2 = 7.
    const GLuint p = linked_program({{"pad", &glsl_type_float, 5}, {"arr", &glsl_type_float, 4}, {"color", &glsl_type_vec4}});
    // arr[] and arr both mean element 0; an index past the end, a leading zero, and a name that
    // merely begins with a known one give -1.
    const struct {
        const char *name;
        GLint location;
    } cases[] = {{"arr[2]", 7}, {"arr[4]", -1}, {"arr[02]", -1}, {"arr[]", 5}, {"arr", 5},
                 {"color2", -1}, {"gl_Color", -1}, {"color", 9}};
    for (const auto &c : cases) EXPECT_EQ(_vorn_GetUniformLocation(p, c.name), c.location) << c.name;
    // Indices count uniforms, not locations: arr[2] gives 1, the place of arr in the list. An
    // unknown name gets GL_INVALID_INDEX without stopping the others.
    const GLchar *names[] = {"arr[2]", "nothing", "color"};
    GLuint indices[3];
    _vorn_GetUniformIndices(p, 3, names, indices);
    EXPECT_EQ(indices[0], 1u);
    EXPECT_EQ(indices[1], GL_INVALID_INDEX);
    EXPECT_EQ(indices[2], 2u);
}

TEST_F(UniformTest, DriverCopiesFollowEveryUpdate) {
    const GLuint p = linked_program({{"v", &glsl_type_ivec2, 2}});
    use(p);
    float copy[2][4] = {};  // 16-byte elements, integers converted to floats
    _vorn_add_uniform_driver_storage(uniform(p, "v"), 16, 16, UNIFORM_STORE_INT_TO_FLOAT, copy);
    const GLint v[4] = {1, -2, 3, 4};
    _vorn_Uniform2iv(0, 2, v);
    // Element 1 starts 16 bytes in, at copy[1][0]; an ivec2 fills two of the four floats, so
    // copy[1][2] keeps its initial 0.
    EXPECT_EQ(copy[0][1], -2.0f);
    EXPECT_EQ(copy[1][0], 3.0f);
    EXPECT_EQ(copy[1][2], 0.0f);
}

}  // namespace
