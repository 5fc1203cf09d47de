// Fixture of the framebuffer-object tests: a current context of a chosen API on a window-system
// framebuffer, with recorded errors and debug-output messages captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/dispatch_protos.h"
#include "test_driver.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/fbobject.h"

class FboTest : public ::testing::Test {
protected:
    void SetUp() override { make(API_OPENGL_CORE); }
    void TearDown() override { destroy(); }

    // Replaces the context; version 0 keeps the settled version.
    void make(uint32_t api, uint32_t version = 0, bool double_buffer = true);
    void destroy();
    // The pending GL error, cleared.
    GLenum error();
    std::string last_message() const { return captured.empty() ? std::string() : captured.back(); }
    bool logged(const std::string &text) const;

    // A bound framebuffer object (GL_FRAMEBUFFER) and a renderbuffer with storage.
    GLuint bound_framebuffer();
    GLuint renderbuffer(GLenum internal_format, GLsizei width, GLsizei height, GLsizei samples = 0);
    gl_frame_buffer *fb(GLuint name) { return _vorn_lookup_framebuffer(ctx, name); }

    gl_context_record *ctx = nullptr;
    gl_frame_buffer *window = nullptr;  // held by the context
    std::vector<std::string> captured;
};
