// Fixture of the texture, pixel-store and buffer-binding tests: a current context of a chosen
// API whose recorded error messages are captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_driver.h"
#include "vorn/main/context.h"

class TextureStateTest : public ::testing::Test {
protected:
    void SetUp() override { make(API_OPENGL_COMPAT); }
    void TearDown() override { destroy(); }

    // Replaces the context; version 0 keeps the settled version.
    void make(uint32_t api, uint32_t version = 0);
    void destroy();
    // The pending GL error, cleared.
    GLenum error();
    // The last recorded message, or "".
    std::string last_message();

    gl_context_record *ctx = nullptr;
    std::vector<std::string> captured;
};
