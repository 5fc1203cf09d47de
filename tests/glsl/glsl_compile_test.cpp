// The compile driver: status, info log, version and layout results land in the shader.
#include <gtest/gtest.h>

#include <string.h>

#include "front_fixture.h"
#include "gl/vorn_gl.h"
#include "glsl/glsl_compile.h"
#include "util/pool.h"
#include "vorn/main/shader_object.h"

namespace {

struct shader_owner {
    gl_shader *shader;
    explicit shader_owner(GLenum type) {
        shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        shader->type = type;
        shader->stage = _vorn_shader_stage_from_type(type);
        shader->ref_count = 1;
    }
    ~shader_owner() { pool_free(shader); }
    void compile(gl_context_record *ctx, const char *text) {
        shader->source = const_cast<char *>(text);
        glsl_compile_shader_source(ctx, shader);
        shader->source = nullptr;
    }
};

TEST(GlslCompile, StatusLogAndVersion) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    shader_owner s(GL_VERTEX_SHADER);
    s.compile(fx.ctx.get(), "#version 330\nvoid main() { }\n");
    EXPECT_TRUE(s.shader->compile_status);
    EXPECT_STREQ(s.shader->info_log, "");
    EXPECT_EQ(s.shader->version, 330u);
    EXPECT_FALSE(s.shader->is_es);

    // A failed recompile replaces the log; the old text does not come back.
    s.compile(fx.ctx.get(), "float a b;\n");
    EXPECT_FALSE(s.shader->compile_status);
    EXPECT_STREQ(s.shader->info_log,
                 "0:1(9): error: syntax error, unexpected NEW_IDENTIFIER, expecting ',' or ';'\n");
    EXPECT_EQ(s.shader->version, 110u);
    s.compile(fx.ctx.get(), "#if 1\n");
    EXPECT_FALSE(s.shader->compile_status);
    EXPECT_STREQ(s.shader->info_log, "0:1(1): preprocessor error: Unterminated #if\n\n");

    front_context es(API_OPENGLES2, 100, 20);
    shader_owner f(GL_FRAGMENT_SHADER);
    f.compile(es.ctx.get(), "precision mediump float;\nvoid main() { }\n");
    EXPECT_TRUE(f.shader->compile_status);
    EXPECT_TRUE(f.shader->is_es);
    EXPECT_EQ(f.shader->version, 100u);
}

TEST(GlslCompile, LayoutResults) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    shader_owner g(GL_GEOMETRY_SHADER);
    g.compile(fx.ctx.get(),
              "#version 450\nlayout(triangles, invocations = 2) in;\n"
              "layout(triangle_strip, max_vertices = 6) out;\nvoid main() { }\n");
    ASSERT_TRUE(g.shader->compile_status) << g.shader->info_log;
    EXPECT_EQ(g.shader->layout.gs_output_type, static_cast<uint32_t>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(g.shader->layout.gs_vertices_out, 6u);
    EXPECT_EQ(g.shader->layout.gs_invocations, 2u);
    // The input primitive is recorded when the layout node is converted.
    EXPECT_EQ(g.shader->layout.gs_input_type, static_cast<uint32_t>(GL_TRIANGLES));
}

TEST(GlslCompile, ReleaseAtExitLeavesCompilesWorking) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    shader_owner s(GL_FRAGMENT_SHADER);
    s.compile(fx.ctx.get(), "#version 450\nuniform float a[3];\nvoid main() { }\n");
    glsl_release_compiler_globals();
    s.compile(fx.ctx.get(), "#version 450\nuniform float a[3];\nvoid main() { }\n");
    EXPECT_TRUE(s.shader->compile_status);
}

}  // namespace
