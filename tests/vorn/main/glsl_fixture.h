// Fixture of the shader, program, uniform and pipeline tests: a context with the object
// hooks and a stand-in linker that fills a program's link results from a description.
#pragma once
#include <string>
#include <vector>

#include "object_fixture.h"
#include "glsl/glsl_types.h"
#include "vorn/main/shader_api.h"

// One uniform of the stand-in link: name, element type, array length (0: not an array),
// explicit base location (-1: next free).
struct fixture_uniform {
    std::string name;
    const glsl_type_desc *type;
    uint32_t array_elements = 0;
    int32_t location = -1;
};

// A vertex input or fragment output variable: internal location (generic attribute 0 is
// 17, colour 0 is 4), or a system-value number for system values.
struct fixture_variable {
    std::string name;
    const glsl_type_desc *type;
    int32_t location;
    bool system_value = false;
    bool dual_source_index = false;  // outputs: index 1 of dual-source blending
    uint8_t stage_references = 0;    // 0: vertex for inputs, fragment for outputs
};

// A uniform block: its name and the index names of its members (uniforms of the list).
struct fixture_block {
    std::string name;
    std::vector<std::string> members;
    uint32_t binding = 0;
};

// What the next links produce. The stages listed get linked shaders with stage programs.
struct fixture_link {
    std::vector<fixture_uniform> uniforms;
    std::vector<GLenum> stages = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    std::vector<fixture_variable> inputs, outputs;
    std::vector<fixture_block> blocks;
    bool fail = false;  // the link fails with "error: fixture link failure\n"
};
extern fixture_link fixture_linker;

class GlslTest : public ObjectTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A compiled-looking shader of that type (source set, compile status forced true).
    GLuint shader(GLenum type);
    // A program linked by the stand-in linker with the given uniforms and stages.
    GLuint linked_program(const std::vector<fixture_uniform> &uniforms,
                          std::vector<GLenum> stages = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    gl_glsl_program *program(GLuint name) { return _vorn_lookup_glsl_program(ctx, name); }
    // The storage entry of a uniform by name.
    gl_uniform_storage_entry *uniform(GLuint prog, const char *name);
};
