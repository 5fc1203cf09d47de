// Program resources: interface queries, names with their "[0]" suffix, properties, blocks
// and the attribute and fragment-data locations.
#include <cstring>

#include "glsl_fixture.h"
#include "vorn/main/program_resource.h"

namespace {

// Checks what a linked program reports about its uniforms, blocks, inputs and outputs, through
// both the interface queries and the older dedicated calls. SetUp fills the fixture linker with
// inputs, outputs and one uniform block, then links a program that most tests share. Expected
// indices and locations follow from those tables, so changing an entry or its order shifts numbers
// in several tests. A test that needs other outputs refills the table and links a program of its
// own.
class ResourceTest : public GlslTest {
protected:
    void SetUp() override {
        GlslTest::SetUp();
        glsl_type_init_array(&float2, &glsl_type_float, 2);
        // Generic attributes start at slot 17, so pos gets location 20 - 17 = 3. The two-element
        // array w starts at location 5 and also takes 6.
        fixture_linker.inputs = {{"pos", &glsl_type_vec4, 17 + 3}, {"w", &float2, 17 + 5}};
        // Fragment outputs count from slot 4, so color ends up at location 2.
        fixture_linker.outputs = {{"color", &glsl_type_vec4, 4 + 2}};
        fixture_linker.blocks = {{"Lights", {"Lights.a", "Lights.b", "Lights.c"}, 7}};
        // Links, so the tables above must be complete by now. The order sets the uniform indices:
        // lights is 0 and the block members are 1, 2 and 3.
        prog = linked_program({{"lights", &glsl_type_vec4, 3},
                               {"Lights.a", &glsl_type_float},
                               {"Lights.b", &glsl_type_float},
                               {"Lights.c", &glsl_type_float}});
    }
    GLuint prog = 0;
    // A member and not a local, because the linker's input table keeps its address beyond SetUp.
    glsl_type_desc float2{};
};

TEST_F(ResourceTest, NamesIndicesAndInterfaceMaxima) {
    GLint n = 0;
    _vorn_GetProgramInterfaceiv(prog, GL_UNIFORM, GL_MAX_NAME_LENGTH, &n);
    EXPECT_EQ(n, 10);  // "lights[0]" and its terminator
    _vorn_GetProgramInterfaceiv(prog, GL_UNIFORM, GL_ACTIVE_RESOURCES, &n);
    // The array lights counts as one resource whatever its length, plus three block members.
    EXPECT_EQ(n, 4);
    const struct {
        GLenum iface, pname;
    } refused[] = {{GL_ATOMIC_COUNTER_BUFFER, GL_MAX_NAME_LENGTH},
                   {GL_UNIFORM, GL_MAX_NUM_ACTIVE_VARIABLES},
                   {GL_BUFFER_VARIABLE, GL_ACTIVE_RESOURCES}};
    // Each pair joins an interface with a property it cannot answer; atomic counter buffers, for
    // one, have no names and so no name length.
    for (const auto &r : refused) {
        _vorn_GetProgramInterfaceiv(prog, r.iface, r.pname, &n);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION)) << r.iface;
    }
    EXPECT_EQ(_vorn_GetProgramResourceIndex(prog, GL_UNIFORM, "lights[0]"), 0u);
    // An array is found by its bare name or with "[0]"; any other element, such as "lights[1]", is
    // not a resource name.
    EXPECT_EQ(_vorn_GetProgramResourceIndex(prog, GL_UNIFORM, "lights"), 0u);
    EXPECT_EQ(_vorn_GetProgramResourceIndex(prog, GL_UNIFORM, "lights[1]"), GL_INVALID_INDEX);
    // A transform feedback marker for skipped components is not a variable, so the lookup misses,
    // and a miss is not an error.
    EXPECT_EQ(_vorn_GetProgramResourceIndex(prog, GL_TRANSFORM_FEEDBACK_VARYING, "gl_SkipComponents2"), GL_INVALID_INDEX);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // A lookup by name on an interface without names is an invalid enum, whereas the name length
    // query above gave an invalid operation.
    _vorn_GetProgramResourceIndex(prog, GL_ATOMIC_COUNTER_BUFFER, "x");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));

    char name[20];
    GLsizei length = 0;
    // The buffer size includes the terminator and the returned length does not: size 5 leaves room
    // for four characters.
    _vorn_GetProgramResourceName(prog, GL_UNIFORM, 0, 5, &length, name);
    EXPECT_STREQ(name, "ligh");
    EXPECT_EQ(length, 4);
    _vorn_GetProgramResourceName(prog, GL_UNIFORM, 0, 20, &length, name);
    EXPECT_STREQ(name, "lights[0]");
    EXPECT_EQ(length, 9);
    GLint size = 0;
    GLenum type = 0;
    // Size 7 holds exactly "lights" and the terminator, so the "[0]" is missing by truncation. The
    // reported size is the element count 3, and the type is that of one element.
    _vorn_GetActiveUniform(prog, 0, 7, &length, &size, &type, name);
    EXPECT_STREQ(name, "lights");
    EXPECT_EQ(size, 3);
    EXPECT_EQ(type, static_cast<GLenum>(GL_FLOAT_VEC4));
}

TEST_F(ResourceTest, PropertiesStopAtTheBufferSize) {
    const GLenum props[] = {GL_ACTIVE_VARIABLES, GL_BUFFER_BINDING};
    GLint values[8] = {-9, -9, -9, -9, -9, -9, -9, -9};
    GLsizei length = 0;
    // One property may yield several values. The active variables write indices 1, 2 and 3, the
    // binding adds 7, and slot 4 keeps its -9 because only four values are written.
    _vorn_GetProgramResourceiv(prog, GL_UNIFORM_BLOCK, 0, 2, props, 8, &length, values);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(values[3], 7);
    EXPECT_EQ(values[4], -9);
    // Room for two values cuts the list of active variables short, and length reports what was
    // written, not what was available.
    _vorn_GetProgramResourceiv(prog, GL_UNIFORM_BLOCK, 0, 2, props, 2, &length, values);
    EXPECT_EQ(length, 2);

    // A known property on the wrong interface is an invalid operation; a property this context
    // does not support is an invalid enum.
    const struct {
        GLenum iface, prop, error;
    } refused[] = {{GL_UNIFORM_BLOCK, GL_LOCATION, GL_INVALID_OPERATION},
                   {GL_UNIFORM, GL_TOP_LEVEL_ARRAY_SIZE, GL_INVALID_ENUM},
                   {GL_UNIFORM, GL_REFERENCED_BY_COMPUTE_SHADER, GL_INVALID_ENUM}};
    // Cleared before the loop so that the compute property in the last row counts as unsupported.
    ctx->extensions.ARB_compute_shader = 0;
    for (const auto &r : refused) {
        _vorn_GetProgramResourceiv(prog, r.iface, 0, 1, &r.prop, 8, &length, values);
        EXPECT_EQ(error(), r.error) << r.prop;
    }
    _vorn_GetProgramResourceiv(prog, GL_UNIFORM, 0, 1, props, -1, &length, values);
    EXPECT_EQ(last_message(), "glGetProgramResourceiv(GL_UNIFORM index 0 bufSize -1)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(ResourceTest, BlocksBindAndAnswer) {
    EXPECT_EQ(_vorn_GetUniformBlockIndex(prog, "Lights"), 0u);
    _vorn_UniformBlockBinding(prog, 0, 3);
    GLint v = 0;
    _vorn_GetActiveUniformBlockiv(prog, 0, GL_UNIFORM_BLOCK_BINDING, &v);
    EXPECT_EQ(v, 3);
    // This 3 counts the block's members. It equals the binding just set, so v holds the same
    // number before and after the call.
    _vorn_GetActiveUniformBlockiv(prog, 0, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &v);
    EXPECT_EQ(v, 3);
    // The only block has index 0, so index 1 is the first one out of range.
    _vorn_UniformBlockBinding(prog, 1, 0);
    EXPECT_EQ(last_message(), "glUniformBlockBinding(block index 1 >= 1)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(_vorn_GetUniformLocation(prog, "Lights.a"), -1);  // block members have no location
    const GLchar *names[] = {"Lights.b"};
    GLuint index = 0;
    // Members of a block still have a uniform index even though they have no location: Lights.b
    // follows lights and Lights.a.
    _vorn_GetUniformIndices(prog, 1, names, &index);
    EXPECT_EQ(index, 2u);
}

TEST_F(ResourceTest, AttributeAndFragDataLocations) {
    // Element 1 of w is at 5 + 1 = 6 and element 2 lies past the end. Names starting with "gl_"
    // give -1, and "posx" shows that a matching prefix is not enough.
    const struct {
        const char *name;
        GLint location;
    } attribs[] = {{"pos", 3}, {"w[1]", 6}, {"w[2]", -1}, {"gl_Vertex", -1}, {"posx", -1}};
    for (const auto &a : attribs) EXPECT_EQ(_vorn_GetAttribLocation(prog, a.name), a.location) << a.name;
    EXPECT_EQ(_vorn_GetFragDataLocation(prog, "color"), 2);
    EXPECT_EQ(_vorn_GetProgramResourceLocation(prog, GL_PROGRAM_OUTPUT, "color"), 2);
    _vorn_GetFragDataLocation(prog, "gl_FragColor");
    EXPECT_EQ(last_message(), "glGetFragDataLocation(illegal name)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));

    GLint count = 0, longest = 0;
    _vorn_GetProgramiv(prog, GL_ACTIVE_ATTRIBUTES, &count);
    _vorn_GetProgramiv(prog, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
    EXPECT_EQ(count, 2);
    // The longest name is "pos", three characters plus the terminator.
    EXPECT_EQ(longest, 4);
    char name[8];
    GLint size = 0;
    GLenum type = 0;
    _vorn_GetActiveAttrib(prog, 1, sizeof name, nullptr, &size, &type, name);
    EXPECT_STREQ(name, "w");  // no "[0]" for attributes
    EXPECT_EQ(size, 2);
    EXPECT_EQ(type, static_cast<GLenum>(GL_FLOAT));

    _vorn_BindAttribLocation(prog, 0, "gl_Color");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Valid indices end at max_attribs - 1, so the limit itself is the smallest refused value.
    _vorn_BindAttribLocation(prog, static_cast<GLuint>(ctx->limits.program[STAGE_VERTEX].max_attribs), "pos");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // Binding the same name again replaces the earlier entry. The table stores the slot and not
    // the location, hence 17 + 2 for location 2.
    _vorn_BindAttribLocation(prog, 1, "pos");
    _vorn_BindAttribLocation(prog, 2, "pos");
    uint32_t bound = 0;
    ASSERT_TRUE(program(prog)->attrib_bindings->get(bound, "pos"));
    EXPECT_EQ(bound, 17u + 2u);
    // The third argument is the dual-source index, which may only be 0 or 1.
    _vorn_BindFragDataLocationIndexed(prog, 0, 2, "color");
    EXPECT_EQ(last_message(), "glBindFragDataLocationIndexed(index)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(ResourceTest, DualSourceIndexOfFragmentOutputs) {
    // Replaces the output table from SetUp, and takes effect only through the new link below. Both
    // color and blend are ordinary outputs, but the flag set on blend gives it index 1 at location
    // 0.
    fixture_linker.outputs = {{"color", &glsl_type_vec4, 4 + 2},
                              {"blend", &glsl_type_vec4, 4 + 0, false, true},
                              {"gl_FragColor", &glsl_type_vec4, 4 + 1},
                              {"unwritten", &glsl_type_vec4, 4 + 3, false, true, 0x08}};
    const GLuint p = linked_program({});
    // glGetFragDataIndex refuses "gl_" names, the interface query searches them.
    const struct {
        const char *name;
        GLint frag_data_index, location_index;
    } cases[] = {{"color", 0, 0},         {"blend", 1, 1},     {"gl_FragColor", -1, 0},
                 {"unwritten", -1, -1},   {"missing", -1, -1}, {"blendx", -1, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(_vorn_GetFragDataIndex(p, c.name), c.frag_data_index) << c.name;
        // The error is read between the two queries, so that each call is judged on its own.
        EXPECT_EQ(error(), static_cast<GLenum>(strncmp(c.name, "gl_", 3) == 0 ? GL_INVALID_OPERATION : GL_NO_ERROR));
        EXPECT_EQ(_vorn_GetProgramResourceLocationIndex(p, GL_PROGRAM_OUTPUT, c.name), c.location_index) << c.name;
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
    _vorn_GetFragDataIndex(p, "gl_FragColor");
    EXPECT_EQ(last_message(), "glGetFragDataIndex(illegal name)");

    const GLenum props[] = {GL_LOCATION_INDEX, GL_LOCATION};
    GLint values[2] = {-7, -7};
    // Resource 1 is blend. Values come back in the order of props, so index 1 precedes location 0,
    // and a null length is accepted.
    _vorn_GetProgramResourceiv(p, GL_PROGRAM_OUTPUT, 1, 2, props, 2, nullptr, values);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 0);
    // A count of 1 leaves only GL_LOCATION_INDEX in play, a property that inputs do not have. The
    // dedicated call below reports the same mismatch as an invalid enum.
    _vorn_GetProgramResourceiv(p, GL_PROGRAM_INPUT, 0, 1, props, 1, nullptr, values);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glGetProgramResourceiv(GL_PROGRAM_INPUT prop GL_LOCATION_INDEX)");
    EXPECT_EQ(_vorn_GetProgramResourceLocationIndex(p, GL_PROGRAM_INPUT, "pos"), -1);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(last_message(), "glGetProgramResourceLocationIndex(GL_PROGRAM_INPUT)");

    // No fragment stage: no answer, no error.
    const GLuint vertex_only = linked_program({}, {GL_VERTEX_SHADER});
    EXPECT_EQ(_vorn_GetFragDataIndex(vertex_only, "blend"), -1);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));

    // Unlike the linked program without a fragment stage, a program that was never linked gets an
    // error along with the -1.
    const GLuint unlinked = _vorn_CreateProgram();
    EXPECT_EQ(_vorn_GetFragDataIndex(unlinked, "blend"), -1);
    EXPECT_EQ(last_message(), "glGetFragDataIndex(program not linked)");
    EXPECT_EQ(_vorn_GetProgramResourceLocationIndex(unlinked, GL_PROGRAM_OUTPUT, "blend"), -1);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glGetProgramResourceLocationIndex(program not linked)");
}

}  // namespace
