// The texture-state fixture: context creation, error and message capture.
#include "texture_fixture.h"

#include "vorn/main/debug_output.h"
#include "vorn/main/errors.h"
#include "vorn/main/get_string.h"

namespace {

void GLAPIENTRY capture(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar *message, const void *user) {
    // Recorded errors arrive as "<error name> in <text>": keep the text.
    std::string text = message;
    const size_t at = text.find(" in ");
    if (text.rfind("GL_", 0) == 0 && at != std::string::npos) text.erase(0, at + 4);
    static_cast<std::vector<std::string> *>(const_cast<void *>(user))->push_back(text);
}

}  // namespace

void TextureStateTest::make(uint32_t api, uint32_t version) {
    destroy();
    test_driver_reset();
    test_context_options options;
    options.api = api;
    ctx = test_create_context(options);
    ASSERT_NE(ctx, nullptr);
    if (version != 0) ctx->version = version;
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT, GL_TRUE);
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_TRUE);
    _vorn_DebugMessageCallback(capture, &captured);
}

void TextureStateTest::destroy() {
    if (ctx == nullptr) return;
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(ctx);
    ctx = nullptr;
    EXPECT_EQ(test_driver.live_objects, 0) << "driver records leaked or freed twice";
}

GLenum TextureStateTest::error() { return _vorn_GetError(); }

std::string TextureStateTest::last_message() { return captured.empty() ? std::string() : captured.back(); }
