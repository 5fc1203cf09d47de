// A program linked by hand for the link-hook and uniform tests: compiled shaders placed in
// the linked-shader slots with the varying slots a linker would give, and uniform storage
// records with their name map.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "../core_front_fixture.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"

struct link_fixture {
    core_front_context fx;
    gl_glsl_program *prog = nullptr;
    std::vector<gl_shader *> shaders;

    link_fixture();
    ~link_fixture();
    link_fixture(const link_fixture &) = delete;
    link_fixture &operator=(const link_fixture &) = delete;
    gl_context_record *ctx() { return fx.ctx.get(); }
    // Compiles the source, attaches it and makes it the stage's linked shader; null with a
    // failure message when the compile fails.
    gl_shader *add_shader(const char *source, int stage);
    // A storage record of the uniform (elements 0 for a non-array), its values zeroed, with
    // the sampler unit of the fragment stage.
    gl_uniform_storage_entry *add_uniform(const char *name, const glsl_type_desc *type, uint32_t elements = 0,
                                          uint8_t fragment_unit = 255);
};
