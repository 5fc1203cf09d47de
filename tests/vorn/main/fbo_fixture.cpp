// The framebuffer-object fixture: context and window framebuffer, error and message capture.
#include "fbo_fixture.h"


// An existing context is destroyed, and its leak counts checked, before the driver record is
// reset, so a test may call this midway to change API without hiding a leak of the first context.
// An ASSERT here returns from this function only; the calling test runs on.
void FboTest::make(uint32_t api, uint32_t version, bool double_buffer) {
    destroy();
    test_driver_reset();
    test_context_options options;
    options.api = api;
    options.glsl = 330;  // core contexts need it for a version
    ctx = test_create_context(options);
    ASSERT_NE(ctx, nullptr);
    if (version != 0) ctx->version = version;
    // The tracker sets the framebuffer limits from the driver; these are its usual values.
    ctx->limits.max_framebuffer_width = ctx->limits.max_framebuffer_height = 16384;
    ctx->limits.max_framebuffer_layers = 2048;
    ctx->limits.max_framebuffer_samples = 4;
    gl_visual_config visual = test_visual(24, 8, double_buffer);
    window = test_new_winsys_framebuffer(64, 64, visual);
    _vorn_init_window_system_framebuffer(window, &visual);
    window->delete_fn = _vorn_framebuffer_delete_default;
    window->width = window->height = 64;
    ASSERT_TRUE(_vorn_make_current(ctx, window, window));
    // The reference is dropped through a local copy because the call clears the pointer it is
    // given; the member keeps its address for later comparisons without owning the framebuffer.
    gl_frame_buffer *own = window;
    _vorn_framebuffer_set_ref(&own, nullptr);  // the context's bindings hold it now
    test_capture_messages(&captured);
}

// A null context means there is nothing to tear down, which lets the first make() call this. The
// counters are compared with zero only after the context is gone, since a live context still holds
// objects.
void FboTest::destroy() {
    if (ctx == nullptr) return;
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(ctx);
    ctx = nullptr;
    EXPECT_EQ(test_driver.live_objects, 0) << "driver records leaked or freed twice";
    EXPECT_EQ(test_driver.live_renderbuffers, 0) << "framebuffers or renderbuffers leaked or freed twice";
}

GLenum FboTest::error() {
    const GLenum e = _vorn_GetError();
    return e;
}

bool FboTest::logged(const std::string &text) const {
    // Whole messages are compared, not substrings, so the caller must give the exact text.
    for (const std::string &m : captured)
        if (m == text) return true;
    return false;
}

GLuint FboTest::bound_framebuffer() {
    GLuint name = 0;
    _vorn_GenFramebuffers(1, &name);
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, name);
    return name;
}

GLuint FboTest::renderbuffer(GLenum internal_format, GLsizei width, GLsizei height, GLsizei samples) {
    GLuint name = 0;
    _vorn_GenRenderbuffers(1, &name);
    // Storage is set through the binding point, so the bind has to come first. The new
    // renderbuffer stays bound on return.
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, name);
    _vorn_RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal_format, width, height);
    return name;
}
