// A program record with compiled shaders for the linker's tests: link_program_shaders runs
// on it directly and the results are read from the record.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glsl/front_fixture.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir.h"

struct link_fixture {
    front_context fx;
    gl_glsl_program *prog;
    std::vector<gl_shader *> shaders;

    explicit link_fixture(uint32_t api = API_OPENGL_COMPAT, uint32_t glsl_version = 450, uint32_t version = 45);
    ~link_fixture();
    glsl_compiler_context *ctx() { return fx.ctx.get(); }

    // Compiles and attaches a shader; the test fails when the compile does.
    gl_shader *attach(GLenum type, const char *source);
    // Clears the previous results, links, and returns the link status.
    bool link();
    std::string log() const { return prog->info_log ? prog->info_log : ""; }
    // Transform-feedback names (copies held by the program).
    void set_xfb(const std::vector<const char *> &names, GLenum mode = GL_INTERLEAVED_ATTRIBS);

    gl_shader *linked(uint32_t stage) const { return prog->linked_shaders[stage]; }
    // A top-level variable of a linked stage (or of a compiled shader), or null.
    static ir_variable *find(gl_shader *sh, const char *name);
    const gl_uniform_storage_entry *uniform(const char *name) const;
    // The location glGetUniformLocation gives a name such as "arr[2]", or -1.
    int location(const char *name) const;

    void clear_results();
};
