// The log writer when TARSINE_LOG_FILE names a file that cannot be created.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "os/os_testing.h"
#include "util/debug_log.h"

namespace {

// A path that looks like a command: it must only ever be tried as a file name.
const std::string marker = std::string(VORN_TEST_TMP_DIR) + "/log_fallback_marker";
const bool configured = [] {
    std::string value = "/nonexistent-dir/$(touch " + marker + ")/log.txt";
    setenv("TARSINE_LOG_FILE", value.c_str(), 1);
    return true;
}();

class LogFallback : public ::testing::Test {
protected:
    void SetUp() override { os_test_clear_debug_output(); }
    void TearDown() override { os_test_set_debugger(false); }
};

TEST_F(LogFallback, StandardErrorWithAConsoleAndNoDebugger) {
    ASSERT_TRUE(configured);
    testing::internal::CaptureStderr();
    debug_log_printf("to stderr\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
    EXPECT_EQ(os_test_debug_output(), "to stderr\n");
    struct stat st;
    EXPECT_NE(stat(marker.c_str(), &st), 0);  // nothing was run
}

TEST_F(LogFallback, OnlyTheDebuggerWhenOneIsAttached) {
    os_test_set_debugger(true);
    testing::internal::CaptureStderr();
    debug_log_printf("debugger only\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(os_test_debug_output(), "debugger only\n");
}

}  // namespace
