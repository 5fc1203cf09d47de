// A context made current for the fixed-function state tests, with error and message capture.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "test_driver.h"
#include "vorn/main/ff_api.h"

// Creates a context of the given API, makes it current and records the text of every GL
// error through debug output.
class ff_context {
public:
    explicit ff_context(uint32_t api = API_OPENGL_COMPAT, bool all_extensions = true);
    ~ff_context();
    ff_context(const ff_context &) = delete;
    ff_context &operator=(const ff_context &) = delete;

    gl_context_record *ctx = nullptr;
    // The pending error, then clears it together with the last message.
    GLenum take_error();
    // The text of the last recorded error ("glLight(light=0x4008)"), without the code prefix.
    std::string last_message;
    int message_count = 0;
    // Clears the new-state word and the flush log.
    void clear_marks();
    // Makes FlushVertices report a pending vertex flush (bit 1) so that flushes can be seen.
    void pend_flush();
    bool flushed() const;
};

// Sets up a fresh context for each test of a fixture class.
class FFTest : public ::testing::Test {
protected:
    void SetUp() override { test_driver_reset(); }
};
