// The fixed-function test context: creation, current binding and error capture.
#include "ff_fixture.h"

#include <cstring>

#include "vorn/main/debug_output.h"

namespace {

// Debug output passes the context wrapper back as the user pointer. The text after the first " in
// " is kept, so a prefix ending that way is cut and "glFog" remains; a message without it is kept
// whole.
void GLAPIENTRY capture(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                        const GLchar *message, const void *user) {
    auto *self = static_cast<ff_context *>(const_cast<void *>(user));
    std::string text(message, static_cast<size_t>(length));
    const size_t at = text.find(" in ");
    self->last_message = at == std::string::npos ? text : text.substr(at + 4);
    self->message_count++;
}

}  // namespace

ff_context::ff_context(uint32_t api, bool all_extensions) {
    test_context_options o;
    o.api = api;
    o.sw_extensions = all_extensions;
    ctx = test_create_context(o);
    // A constructor cannot fail a test by return value, so ctx stays null and the destructor
    // checks for it.
    if (ctx == nullptr) return;
    _vorn_make_current(ctx, nullptr, nullptr);
    _vorn_DebugMessageCallback(capture, this);
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT, GL_TRUE);
    ctx->error_value = GL_NO_ERROR;
    clear_marks();
}

ff_context::~ff_context() {
    if (ctx == nullptr) return;
    _vorn_destroy_context(ctx);
    _vorn_make_current(nullptr, nullptr, nullptr);
}

// Only the error word is reset; last_message is left alone, so a test can take the error first and
// compare the text afterwards.
GLenum ff_context::take_error() {
    const GLenum e = ctx->error_value;
    ctx->error_value = GL_NO_ERROR;
    return e;
}

void ff_context::clear_marks() {
    ctx->new_state = 0;
    test_driver.flush_vertices.clear();
    last_message.clear();
    message_count = 0;
}

// A flush is logged with its pending bits, so this bit has to be set before the call under test
// for flushed() to find it.
void ff_context::pend_flush() { ctx->driver.pending_flush[0] |= VORN_FLUSH_STORED_VERTICES; }

bool ff_context::flushed() const {
    for (uint32_t b : test_driver.flush_vertices)
        if (b & VORN_FLUSH_STORED_VERTICES) return true;
    return false;
}
