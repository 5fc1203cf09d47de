// Developer log buffer, dumps, the assertion report and quiet error boxes.
#include "util/debug_log.h"

#include <gtest/gtest.h>

#include <string>

#include "os/os_testing.h"
#include "util/debug_dump.h"

namespace {

// Log text is collected until a newline arrives and then sent to the debugger output, which the
// tests read back along with what is still waiting. The fixture pretends a debugger is attached
// and clears the captured output around each test, because the log buffer and the capture outlive
// a single test. The remaining tests cover number-to-name lookups, flag lists and the switch that
// silences error boxes, and need no fixture.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override {
        os_test_set_debugger(true);  // the debugger output only: keep standard error quiet
        os_test_clear_debug_output();
    }
    void TearDown() override {
        debug_log_printf("\n");  // flush anything a test left behind
        // Comes after the flush, which would otherwise go to standard error; the captured text is
        // cleared last so that the flushed text goes too.
        os_test_set_debugger(false);
        os_test_clear_debug_output();
    }
};

TEST_F(DebugLog, TextWaitsForANewline) {
    debug_log_printf("abc");
    EXPECT_EQ(os_test_debug_output(), "");
    EXPECT_STREQ(debug_log_text(), "abc");
    debug_log_printf("def%s", "\n");
    EXPECT_EQ(os_test_debug_output(), "abcdef\n");
    EXPECT_STREQ(debug_log_text(), "");
}

TEST_F(DebugLog, TextAfterANewlineGoesOutWithIt) {
    debug_log_printf("one\ntwo");
    // A newline anywhere sends the whole buffer, so the unfinished "two" goes along and nothing is
    // left waiting.
    EXPECT_EQ(os_test_debug_output(), "one\ntwo");
    EXPECT_STREQ(debug_log_text(), "");
}

TEST_F(DebugLog, OverlongTextIsCutToTheRoomLeft) {
    debug_log_printf("head:");
    std::string big(5000, 'x');
    debug_log_printf("%s\n", big.c_str());
    std::string out = os_test_debug_output();
    // The 5 characters of "head:" leave room for 4090 of the x's. The final newline is cut off
    // with the rest, yet the full buffer is still sent.
    EXPECT_EQ(out.size(), 4095u);
    EXPECT_EQ(out.substr(0, 5), "head:");
    EXPECT_EQ(out.find('\n'), std::string::npos);
    EXPECT_STREQ(debug_log_text(), "");
}

TEST_F(DebugLog, AssertionReportLogsAndAborts) {
    os_test_set_debugger(false);  // with a console and no debugger the log reaches stderr
    // The call runs in a child process, and the pattern is matched against what that child writes
    // to standard error.
    EXPECT_DEATH(debug_report_assertion("x > 0", "file.cpp", 12, "fn"),
                 "file.cpp:12:fn: Assertion `x > 0' failed.");
}

TEST(DebugDump, EnumNames) {
    EXPECT_STREQ(debug_prim_name(4), "PIPE_PRIM_TRIANGLES");
    EXPECT_STREQ(debug_prim_name(13), "PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY");
    // A value without a name becomes eight hex digits: 99 is 0x63.
    EXPECT_STREQ(debug_prim_name(99), "0x00000063");
    EXPECT_STREQ(debug_enum_name_after_prefix(debug_prim_names, "PIPE_PRIM_", 1), "LINES");
    // A prefix that does not match leaves the name whole.
    EXPECT_STREQ(debug_enum_name_after_prefix(debug_prim_names, "XYZ", 1), "PIPE_PRIM_LINES");
    EXPECT_STREQ(debug_enum_name_after_prefix(debug_prim_names, "PIPE_", 0xABCDEF01u),
                 "0xabcdef01");
}

TEST(DebugDump, FlagsText) {
    const debug_flag_entry rows[] = {{"A", 1, nullptr}, {"B", 2, nullptr}, {"C", 4, nullptr},
                                     {nullptr, 0, nullptr}};
    EXPECT_STREQ(debug_flags_text(rows, 7), "A|B|C");
    // 9 is 1 + 8: A accounts for the 1, and the 8 that no row covers is added in hex.
    EXPECT_STREQ(debug_flags_text(rows, 9), "A|0x00000008");
    EXPECT_STREQ(debug_flags_text(rows, 0), "0");
    EXPECT_STREQ(debug_flags_text(rows, 0x80000000u), "0x80000000");
    // The cast makes the shift 64 bits wide; shifting a plain int by 40 is undefined.
    const debug_flag_entry high[] = {{"HIGH", uint64_t(1) << 40, nullptr}, {"ZERO", 0, nullptr},
                                     {nullptr, 0, nullptr}};
    EXPECT_STREQ(debug_flags_text(high, 0), "ZERO");  // a row of 0 always matches
}

TEST(QuietErrorBoxes, OnlyWhenCriticalErrorBoxesAreOff) {
    os_test_reset_crt_settings();
    // The error mode belongs to the whole process, so the old value is kept and put back at the
    // end for later tests.
    UINT saved = SetErrorMode(0);
    debug_quiet_error_boxes();
    // With error boxes allowed, the call must leave both runtime settings at their defaults.
    EXPECT_EQ(os_test_crt_error_mode(), _OUT_TO_DEFAULT);
    EXPECT_EQ(os_test_abort_behavior(), unsigned(_WRITE_ABORT_MSG | _CALL_REPORTFAULT));

    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    debug_quiet_error_boxes();
    // The process mode itself is only read, not changed; what changes is that runtime errors go to
    // standard error and abort shows no message or fault report.
    EXPECT_EQ(os_test_error_mode(), UINT(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    EXPECT_EQ(os_test_crt_error_mode(), _OUT_TO_STDERR);
    EXPECT_EQ(os_test_abort_behavior(), 0u);
    SetErrorMode(saved);
    os_test_reset_crt_settings();
}

}  // namespace
