// A compiler context and compile states for the front end's tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_compiler_context.h"
#include "util/pool.h"

struct front_context {
    std::unique_ptr<glsl_compiler_context> ctx;
    std::unique_ptr<uint8_t[]> extension_flags;
    pool_owner pool{pool_new_context()};

    // Desktop compatibility context of the given shading-language version by default.
    explicit front_context(uint32_t api = API_OPENGL_COMPAT, uint32_t glsl_version = 450,
                           uint32_t version = 45);
    uint8_t *flags() { return extension_flags.get(); }

    // A fresh compile state for the stage; freed with the fixture.
    glsl_compile_state *state(int32_t stage = STAGE_VERTEX);
    // Parses the text; returns the info log.
    std::string parse(const char *text, int32_t stage = STAGE_VERTEX,
                      glsl_compile_state **out = nullptr);
};

// The dump of the state's translation unit.
std::string dump_translation_unit(const glsl_compile_state *state);
