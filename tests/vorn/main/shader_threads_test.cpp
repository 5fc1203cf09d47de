// One shader shared by two contexts on two threads: its count changes from both at once,
// and the record is freed exactly once, after the last program lets it go.
#include <thread>

#include "glsl_fixture.h"

namespace {

class SharedShaders : public GlslTest {
protected:
    void SetUp() override {
        GlslTest::SetUp();
        test_context_options options;
        options.share = ctx;
        other = test_create_context(options);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        _vorn_destroy_context(other);
        GlslTest::TearDown();
    }
    gl_context_record *other = nullptr;
};

constexpr int kRounds = 3000;

// Attaches and detaches the shader to a program of the calling thread's context.
void churn(GLuint shader) {
    const GLuint p = _vorn_CreateProgram();
    for (int i = 0; i < kRounds; ++i) {
        _vorn_AttachShader(p, shader);
        _vorn_DetachShader(p, shader);
    }
    _vorn_AttachShader(p, shader);  // keep one reference to the end
    _vorn_DeleteProgram(p);
}

TEST_F(SharedShaders, CountsSurviveTwoThreads) {
    const GLuint s = _vorn_CreateShader(GL_VERTEX_SHADER);
    std::thread second([this, s] {
        _vorn_make_current(other, nullptr, nullptr);
        churn(s);
        _vorn_make_current(nullptr, nullptr, nullptr);
    });
    churn(s);
    second.join();
    EXPECT_EQ(_vorn_lookup_shader(ctx, s)->ref_count, 1);  // the name's reference
    _vorn_DeleteShader(s);
    EXPECT_FALSE(_vorn_IsShader(s));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
