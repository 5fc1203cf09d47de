// The texture-state fixture: context creation, error and message capture.
#include "texture_fixture.h"

#include "vorn/main/debug_output.h"
#include "vorn/main/errors.h"
#include "vorn/main/get_string.h"

// Builds and tears down the context under test. make destroys the previous context before
// resetting the driver, so that destroy still sees the live-object count it must find at zero;
// messages are captured only once the new context is current.
void TextureStateTest::make(uint32_t api, uint32_t version) {
    destroy();
    test_driver_reset();
    test_context_options options;
    options.api = api;
    ctx = test_create_context(options);
    ASSERT_NE(ctx, nullptr);
    if (version != 0) ctx->version = version;
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    test_capture_messages(&captured);
}

void TextureStateTest::destroy() {
    if (ctx == nullptr) return;
    // The context is released from being current before it is destroyed.
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(ctx);
    ctx = nullptr;
    EXPECT_EQ(test_driver.live_objects, 0) << "driver records leaked or freed twice";
}

GLenum TextureStateTest::error() { return _vorn_GetError(); }

std::string TextureStateTest::last_message() { return captured.empty() ? std::string() : captured.back(); }
