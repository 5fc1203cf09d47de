// Fixture of the object and state-query tests: a context whose fake driver side implements
// the query, sync, sampler, transform-feedback and monitor hooks and counts what it saw.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_driver.h"
#include "vorn/main/context.h"

struct object_driver_log {
    int live = 0;                    // driver records created and not yet freed
    std::vector<std::string> events; // "begin", "end", "delete", "wait" ... in call order
    uint64_t result_on_wait = 0;     // stored into a query by WaitQuery
    bool signal_on_check = false;    // CheckSync marks the fence signalled
    bool signal_on_wait = false;     // ClientWaitSync marks it signalled
    int client_wait_calls = 0;
    int server_wait_calls = 0;
    bool perf_begin_ok = true;
    bool perf_ready = true;
};
extern object_driver_log object_driver;

// Adds the object hooks to a table.
void object_install_hooks(gl_driver_hooks *hooks);

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { make(API_OPENGL_COMPAT); }
    void TearDown() override { destroy(); }

    // Replaces the context with a new one of that API kind (version settled by the fake).
    void make(uint32_t api);
    void destroy();
    // The pending GL error, cleared.
    GLenum error();
    // The message texts recorded since the last call (debug output captures them).
    std::vector<std::string> messages();
    // Driver records alive beside the context's default transform-feedback object.
    int live_objects() const { return object_driver.live - (ctx->xfb.default_object != nullptr ? 1 : 0); }
    // The last message text, or "" when none.
    std::string last_message();

    gl_context_record *ctx = nullptr;
    std::vector<std::string> captured;
};
