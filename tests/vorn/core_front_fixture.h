// A context record for the core's tests of compiled shaders: the record the core's functions
// take, with the compiler's view of it that the compile entry takes.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "glsl/glsl_compiler_context.h"
#include "util/pool.h"
#include "vorn/main/context.h"

struct core_front_context {
    std::unique_ptr<gl_context_record> ctx;
    pool_owner pool{pool_new_context()};

    // Desktop compatibility context of the given shading-language version by default.
    explicit core_front_context(uint32_t api = API_OPENGL_COMPAT, uint32_t glsl_version = 450,
                                uint32_t version = 45);
    ~core_front_context();
    core_front_context(const core_front_context &) = delete;
    core_front_context &operator=(const core_front_context &) = delete;
    uint8_t *flags() { return vorn_extension_flag_bytes(&ctx->extensions); }
    // The compiler's view of the context as it is now (filled again at each call).
    glsl_compiler_context *compiler();

  private:
    glsl_compiler_context compiler_{};
};
