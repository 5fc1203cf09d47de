// The extension string: sorting, API masks, the override variable and the year cap; the
// indexed names of glGetStringi.
#include "vorn/main/extensions.h"

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_driver.h"
#include "vorn/main/get_string.h"
#include "vorn/main/version.h"

namespace {

// Extraction skips runs of whitespace, so the trailing space of the extension string adds no empty
// word, and an empty string gives an empty list.
std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Compares whole names. A substring search in the raw string would also find a name that is merely
// the beginning of a longer one.
bool contains(const std::vector<std::string> &v, const std::string &s) {
    for (const auto &w : v)
        if (w == s) return true;
    return false;
}

// The table ends at a row with a null name. A name that isn't in the table gives 0, which the
// callers see as earlier than any real year.
uint16_t year_of(const std::string &name) {
    for (const vorn_extension_row *r = vorn_extension_table; r->name != nullptr; ++r)
        if (name == r->name) return r->year;
    return 0;
}

class Extensions : public ::testing::Test {
protected:
    // Creates no context, since each test picks its own API. The tests that set environment
    // variables reset the driver again afterwards, because this reset runs before their variables
    // exist.
    void SetUp() override { test_driver_reset(); }
    // Leaves the new context current; the caller owns it and must destroy it.
    gl_context_record *make(uint32_t api, uint32_t glsl = 0) {
        test_context_options o;
        o.api = api;
        o.glsl = glsl;
        gl_context_record *ctx = test_create_context(o);
        EXPECT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
        return ctx;
    }
};

TEST_F(Extensions, TableAndFlags) {
    // Counts the rows before the null-name terminator, so adding or removing a row means changing
    // the number below.
    int rows = 0;
    for (const vorn_extension_row *r = vorn_extension_table; r->name != nullptr; ++r) ++rows;
    EXPECT_EQ(rows, 309);
    // Two names can share one flag, in which case switching the flag changes both.
    EXPECT_EQ(_vorn_find_extension_flag("GL_ARB_texture_cube_map"),
              _vorn_find_extension_flag("GL_OES_texture_cube_map"));
    // Flag 1 belongs to permanently enabled rows, as the override test's message about
    // GL_ARB_multitexture shows. Flag 2 is the dummy_false member, which starts at 0. The result 0
    // means not found, for an unknown name and for null alike.
    EXPECT_EQ(_vorn_find_extension_flag("GL_EXT_texture3D"), 113u);
    EXPECT_EQ(_vorn_find_extension_flag("GL_S3_s3tc"), 3u);
    EXPECT_EQ(_vorn_find_extension_flag("GL_ARB_multitexture"), 1u);
    EXPECT_EQ(_vorn_find_extension_flag("GL_OES_depth32"), 2u);
    EXPECT_EQ(_vorn_find_extension_flag("GL_nope"), 0u);
    EXPECT_EQ(_vorn_find_extension_flag(nullptr), 0u);
    // Left uninitialised, so the zero expected in dummy_false has to be written by the init call.
    gl_extensions ext;
    _vorn_init_extension_flags(&ext);
    EXPECT_EQ(ext.dummy_true, 1);
    EXPECT_EQ(ext.EXT_texture3D, 1);
    EXPECT_EQ(ext.dummy_false, 0);
    // A name starting with a digit still gets a member, at its flag's place.
    EXPECT_EQ(_vorn_find_extension_flag("GL_3DFX_texture_compression_FXT1"),
              uint32_t(EXT_3DFX_texture_compression_FXT1));
    // A flag's number is also the byte offset of its member: flag 113 is byte 113 of
    // gl_extensions. The enum and the struct must therefore keep the same order, with one byte per
    // member.
    EXPECT_EQ(offsetof(gl_extensions, _3DFX_texture_compression_FXT1),
              size_t(EXT_3DFX_texture_compression_FXT1));
}

TEST_F(Extensions, StringIsSortedByYearThenName) {
    gl_context_record *ctx = make(API_OPENGL_COMPAT);
    const std::string s = reinterpret_cast<const char *>(_vorn_GetString(GL_EXTENSIONS));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), ' ');  // no unknown names: ends with a space
    const auto names = words(s);
    for (size_t i = 1; i < names.size(); ++i) {
        const uint16_t a = year_of(names[i - 1]), b = year_of(names[i]);
        // The comparison is strict, so a name listed twice in a row fails as well: its year is
        // equal and its name is not less than itself.
        EXPECT_TRUE(a < b || (a == b && names[i - 1] < names[i])) << names[i - 1] << " " << names[i];
    }
    EXPECT_TRUE(contains(names, "GL_ARB_multitexture"));
    EXPECT_FALSE(contains(names, "GL_ARB_direct_state_access"));  // core only
    // The indexed names walk the table order and count every exposed row.
    const uint32_t count = _vorn_get_extension_count(ctx);
    // The two numbers agree only because no year cap and no unknown override names are in play
    // here.
    EXPECT_EQ(count, names.size());
    EXPECT_STREQ(reinterpret_cast<const char *>(_vorn_GetStringi(GL_EXTENSIONS, 0)), "GL_ARB_ES2_compatibility");
    // Valid indices run from 0 to count - 1, so count itself is the first one refused. A bad index
    // is a value error, while a name other than GL_EXTENSIONS, here GL_VENDOR, is an enum error.
    EXPECT_EQ(_vorn_GetStringi(GL_EXTENSIONS, count), nullptr);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(_vorn_GetStringi(GL_VENDOR, 0), nullptr);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    _vorn_destroy_context(ctx);
}

TEST_F(Extensions, CoreContextsRefuseTheStringButIndexWorks) {
    gl_context_record *ctx = make(API_OPENGL_CORE, 330);
    EXPECT_EQ(_vorn_GetString(GL_EXTENSIONS), nullptr);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_NE(_vorn_GetStringi(GL_EXTENSIONS, 0), nullptr);
    // The enum error was already consumed by the read above, so this checks that the indexed call
    // adds none of its own.
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_NO_ERROR));
    _vorn_destroy_context(ctx);
}

TEST_F(Extensions, Es3ContextsListEs3OnlyRows) {
    gl_context_record *es3 = make(API_OPENGLES2);
    // Fatal, because the row looked up next is listed only from version 3.0 on.
    ASSERT_EQ(es3->version, 30u);
    EXPECT_TRUE(contains(words(es3->extension_string), "GL_EXT_color_buffer_float"));
    _vorn_destroy_context(es3);

    test_context_options o;
    o.api = API_OPENGLES2;
    // The version is worked out from the extension flags, so settling is put off until the flag
    // below has been cleared. Clearing it after _vorn_settle_version would leave the version as it
    // was.
    o.settle = false;
    gl_context_record *es2 = test_create_context(o);
    es2->extensions.OES_depth_texture_cube_map = 0;  // 3.0 out of reach
    _vorn_settle_version(es2);
    ASSERT_EQ(es2->version, 20u);
    // Made current before the string is read, as make() does for the first context.
    _vorn_make_current(es2, nullptr, nullptr);
    EXPECT_FALSE(contains(words(es2->extension_string), "GL_EXT_color_buffer_float"));
    _vorn_destroy_context(es2);
}

TEST_F(Extensions, OverrideEnablesDisablesAndReports) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Traced by entry: GL_ARB_multitexture can't be disabled, so it stays listed and is reported.
    // GL_OES_depth32 sets dummy_false, yet its name stays out of a compatibility context's string.
    // GL_ARB_depth_texture disappears. GL_FOO_bar has no sign and counts as enabled, like
    // +GL_BAZ_qux. -GL_NOT_there is neither listed nor named among the unknown extensions to
    // enable. The child's exit code carries the result back, since only the exit status and stderr
    // reach the parent.
    EXPECT_EXIT(
        {
            setenv("VORN_EXTENSION_OVERRIDE",
                   "-GL_ARB_multitexture +GL_OES_depth32 -GL_ARB_depth_texture GL_FOO_bar +GL_BAZ_qux -GL_NOT_there +",
                   1);
            test_driver_reset();
            gl_context_record *ctx = make(API_OPENGL_COMPAT);
            const std::string s = ctx->extension_string;
            const auto names = words(s);
            bool ok = contains(names, "GL_ARB_multitexture") && !contains(names, "GL_ARB_depth_texture") &&
                      !contains(names, "GL_OES_depth32") && ctx->extensions.dummy_false == 1;
            // Unknown names follow the sorted ones, without a trailing space; a bare sign names
            // nothing.
            const std::string tail = " GL_FOO_bar GL_BAZ_qux";
            ok = ok && s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
            _vorn_destroy_context(ctx);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "Trying to disable permanently enabled extensions: GL_ARB_multitexture\n.*"
        "Trying to enable unknown extensions: GL_FOO_bar GL_BAZ_qux\n");
}

TEST_F(Extensions, MaxYearCutsTheStringOnly) {
    enum cut { everything_out, up_to_2001, nothing_out };
    // "abc" has no digits and acts like "0": every real year lies above the cap, so nothing is
    // listed. "-1" turns into the largest unsigned value, which no year exceeds.
    struct cap {
        const char *value;
        cut expected;
    } caps[] = {{"0", everything_out},
                {"abc", everything_out},
                {"2001", up_to_2001},
                // Compared unsigned: a negative year, or one beyond the integer range, cuts nothing.
                {"-1", nothing_out},
                {"99999999999999999999", nothing_out}};
    for (const cap &c : caps) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Each cap gets a process of its own, so one value can't carry over to the next. The empty
        // pattern matches whatever is on stderr, leaving the exit code to decide.
        EXPECT_EXIT(
            {
                setenv("VORN_EXTENSION_MAX_YEAR", c.value, 1);
                test_driver_reset();
                gl_context_record *ctx = make(API_OPENGL_COMPAT);
                const auto names = words(ctx->extension_string);
                bool ok;
                if (c.expected == everything_out) {
                    ok = names.empty();
                } else {
                    // Without this check an empty list would pass the loop below, having no name
                    // to fail on.
                    ok = !names.empty();
                    if (c.expected == up_to_2001)
                        for (const auto &n : names) ok = ok && year_of(n) <= 2001;
                }
                // glGetStringi and the count ignore the cap.
                if (c.expected == nothing_out) ok = ok && _vorn_get_extension_count(ctx) == names.size();
                else ok = ok && _vorn_get_extension_count(ctx) > names.size();
                _vorn_destroy_context(ctx);
                _exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
