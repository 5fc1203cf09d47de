// The log writer with TARSINE_LOG_FILE naming a file: the text reaches it and the debugger.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/os_testing.h"
#include "util/debug_log.h"

namespace {

// The name is used as it stands: nothing in it is expanded.
std::string log_path() {
    static const std::string path =
        std::string(VORN_TEST_TMP_DIR) + "/log $HOME `id` " + std::to_string(getpid()) + ".txt";
    return path;
}

// Set before anything logs, and pre-filled so that opening it for writing must empty it.
class LogFileEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::ofstream(log_path()) << "stale content\n";
        setenv("TARSINE_LOG_FILE", log_path().c_str(), 1);
    }
    void TearDown() override { remove(log_path().c_str()); }
};
[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new LogFileEnvironment);

std::string file_text() {
    std::ifstream in(log_path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { os_test_clear_debug_output(); }
    void TearDown() override {
        os_test_set_debugger(false);
        os_test_set_console(true);
    }
};

TEST_F(LogFile, WritesToTheNamedFileAndTheDebugger) {
    testing::internal::CaptureStderr();
    debug_log_printf("first %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(os_test_debug_output(), "first 1\n");
    std::string text = file_text();
    EXPECT_EQ(text.find("stale"), std::string::npos);
    EXPECT_NE(text.find("first 1\n"), std::string::npos);
}

TEST_F(LogFile, TheFileStillReceivesTextWithADebuggerOrWithoutAConsole) {
    os_test_set_debugger(true);
    debug_log_printf("with debugger\n");
    os_test_set_debugger(false);
    os_test_set_console(false);
    debug_log_printf("no console\n");
    std::string text = file_text();
    EXPECT_NE(text.find("with debugger\n"), std::string::npos);
    EXPECT_NE(text.find("no console\n"), std::string::npos);
    EXPECT_EQ(os_test_debug_output(), "with debugger\nno console\n");
}

}  // namespace
