// Error recording: the first error stays pending; with VORN_DEBUG the printed lines, the
// folding of repeats and the log file; internal-fault reports and their limit.
#include "vorn/main/errors.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/os_testing.h"
#include "os_fake_dxtn.h"
#include "test_driver.h"
#include "vorn/main/get_string.h"

namespace {

// A file that can't be opened yields an empty string, so a log that was never created reads the
// same as an empty one. SilentWithoutVornDebug passes in either case.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tag keeps the tests' files apart and the process id keeps concurrent runs of the test binary
// apart.
std::string temp_path(const char *tag) {
    return std::string("/tmp/vorn_core_") + tag + "_" + std::to_string(getpid()) + ".log";
}

// A stand-in codec library, so that context creation has no library warning to print
// before these tests decide the log's fate.
void dxtn_fetch(int32_t, const uint8_t *, int32_t, int32_t, void *) {}
void dxtn_compress(int32_t, int32_t, int32_t, const uint8_t *, uint32_t, uint8_t *, int32_t) {}
// Kept at namespace scope because SetUp hands out a bare pointer into it for each test.
const auto kDxtn = os_fake_dxtn_symbols(dxtn_fetch, dxtn_compress);

class Errors : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory and the module have to be in place before test_create_context runs below.
        os_test_set_system_directory("C:\\Windows\\System32");
        os_test_register_module("C:\\Windows\\System32\\dxtn.dll", kDxtn.data(), kDxtn.size());
        test_driver_reset();
        ctx = test_create_context();
        ASSERT_NE(ctx, nullptr);
        // _vorn_GetError takes no context argument, so the tests can only read errors back while
        // ctx is current.
        ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    }
    void TearDown() override { _vorn_destroy_context(ctx); }
    gl_context_record *ctx = nullptr;
};

TEST_F(Errors, FirstErrorIsKeptUntilGetErrorReadsIt) {
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_NO_ERROR));
    // Only the first code survives: the read returns GL_INVALID_ENUM and clears it, and the next
    // read shows that GL_INVALID_VALUE was dropped, not queued.
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glTest(first)");
    _vorn_record_error(ctx, GL_INVALID_VALUE, "glTest(second)");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_NO_ERROR));
    _vorn_set_error_if_none(ctx, GL_INVALID_OPERATION);
    _vorn_set_error_if_none(ctx, GL_INVALID_VALUE);
    // A null context is accepted and leaves the error pending in ctx untouched.
    _vorn_set_error_if_none(nullptr, GL_INVALID_VALUE);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(Errors, GetErrorInsideBeginEndKeepsThePendingError) {
    _vorn_record_error(ctx, GL_INVALID_VALUE, "glTest");
    // Writing the field directly puts the context inside a primitive without a real glBegin. Until
    // it is set back, _vorn_GetError answers 0 and clears nothing.
    ctx->driver.exec_primitive[0] = 4;  // GL_TRIANGLES open
    EXPECT_EQ(_vorn_GetError(), GLenum(0));
    ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Errors, OutOfMemoryGoesToTheCurrentContextOnly) {
    _vorn_report_out_of_memory("glTest");
    // The field is read directly because the second half of the test has no current context for
    // _vorn_GetError to ask. It is reset by hand so that a stray second record would show.
    EXPECT_EQ(ctx->error_value, GLenum(GL_OUT_OF_MEMORY));
    ctx->error_value = GL_NO_ERROR;
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_report_out_of_memory("glTest");  // no current context: nothing recorded, no crash
    EXPECT_EQ(ctx->error_value, GLenum(GL_NO_ERROR));
}

TEST_F(Errors, OverlongTextIsRecordedButNotPrinted) {
    // The body changes the environment without restoring it, so it runs in a child and hands back
    // one bool. An empty VORN_DEBUG still turns printing on. The 5000-character text sets the
    // error code but leaves no line; the marker warning after it proves that the log itself works,
    // so the missing text isn't just a dead log.
    VORN_IN_CHILD({
        const std::string path = temp_path("long");
        setenv("VORN_DEBUG", "", 1);
        setenv("VORN_LOG_FILE", path.c_str(), 1);
        test_driver_reset();
        gl_context_record *c = test_create_context();
        _vorn_make_current(c, nullptr, nullptr);
        const std::string big(5000, 'x');
        _vorn_record_error(c, GL_INVALID_VALUE, "%s", big.c_str());
        const bool recorded = c->error_value == GL_INVALID_VALUE;
        _vorn_print_warning(c, "marker");
        const std::string log = read_file(path);
        unlink(path.c_str());
        return recorded && log == "Vorn warning: marker\n";
    });
}

TEST_F(Errors, DebugPrintsAndFoldsRepeatsIntoTheLogFile) {
    // The three calls share one format string but differ in their argument, so folding goes by
    // code and format, not by the finished text: "bad 0" is printed, 1 and 2 are only counted, and
    // the next different error first writes "2 similar". The two glOther errors are both printed,
    // as GL_INVALID_ENUM is still the pending error then. After _vorn_GetError clears it, the same
    // format prints again with 7. The raw message gets a ": " prefix and no newline.
    VORN_IN_CHILD({
        const std::string path = temp_path("fold");
        setenv("VORN_DEBUG", "1", 1);
        setenv("VORN_LOG_FILE", path.c_str(), 1);
        os_test_clear_debug_output();
        test_driver_reset();
        gl_context_record *c = test_create_context();
        _vorn_make_current(c, nullptr, nullptr);
        static const char fmt[] = "glTest(bad %d)";
        for (int i = 0; i < 3; ++i) _vorn_record_error(c, GL_INVALID_ENUM, fmt, i);
        _vorn_record_error(c, GL_INVALID_VALUE, "glOther");
        _vorn_record_error(c, GL_INVALID_VALUE, "glOther");
        _vorn_GetError();
        _vorn_record_error(c, GL_INVALID_ENUM, fmt, 7);
        _vorn_log_message("abc");
        const std::string expected =
            "Vorn: User error: GL_INVALID_ENUM in glTest(bad 0)\n"
            "Vorn: 2 similar GL_INVALID_ENUM errors\n"
            "Vorn: User error: GL_INVALID_VALUE in glOther\n"
            "Vorn: User error: GL_INVALID_VALUE in glOther\n"
            "Vorn: User error: GL_INVALID_ENUM in glTest(bad 7)\n"
            ": abc";
        const std::string log = read_file(path);
        const std::string debugger = os_test_debug_output();
        unlink(path.c_str());
        _vorn_destroy_context(c);
        if (log != expected) {
            // The parent sees only pass or fail, so the actual log goes to stderr to make a
            // mismatch readable.
            fprintf(stderr, "log was:\n%s\n", log.c_str());
            return false;
        }
        return debugger == expected;
    });
}

TEST_F(Errors, SilentWithoutVornDebug) {
    // VORN_LOG_FILE is set on purpose: naming a log file does not turn printing on by itself.
    // Errors, warnings and raw messages are each tried once.
    VORN_IN_CHILD({
        const std::string path = temp_path("silent");
        unsetenv("VORN_DEBUG");
        setenv("VORN_LOG_FILE", path.c_str(), 1);
        test_driver_reset();
        gl_context_record *c = test_create_context();
        _vorn_make_current(c, nullptr, nullptr);
        _vorn_record_error(c, GL_INVALID_ENUM, "glTest");
        _vorn_print_warning(c, "warn");
        _vorn_log_message("abc");
        const std::string log = read_file(path);
        unlink(path.c_str());
        _vorn_destroy_context(c);
        return log.empty() && c != nullptr;
    });
}

TEST_F(Errors, UnopenableLogFileFallsBackToStderr) {
    // The threadsafe style runs the test binary again for the death statement, so nothing printed
    // by earlier tests has settled where the log goes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variables are set after SetUp has already created a context, so the destination must
    // still be undecided at that point. Reaching _exit(0) shows that the failed open isn't fatal,
    // and the warning is printed even with a null context.
    EXPECT_EXIT(
        {
            setenv("VORN_DEBUG", "", 1);
            setenv("VORN_LOG_FILE", "/nonexistent-dir/vorn.log", 1);
            _vorn_print_warning(nullptr, "to stderr");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "Vorn warning: to stderr");
}

TEST_F(Errors, ImplementationErrorsStopAfterFifty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Of 51 reports the last must be silent: the closing $ demands that the text for fault 50 ends
    // the stderr output, so a line for fault 51 would break the match. VORN_DEBUG is unset to show
    // that these reports don't depend on it.
    EXPECT_EXIT(
        {
            unsetenv("VORN_DEBUG");
            for (int i = 1; i <= 51; ++i) _vorn_report_implementation_error(nullptr, "fault %d", i);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "Vorn 11.0.7 implementation error: fault 50\nPlease report at [^\n]*\n$");
}

}  // namespace
