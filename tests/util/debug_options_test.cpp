// Option readers: booleans, numbers, flag words, read-once caches and the option table.
#include "util/debug_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "os/os_testing.h"

namespace {

// Checks the option readers by writing environment variables and comparing what each reader makes
// of them. Most cases share kVar: the Options fixture writes it through set and removes it in
// TearDown, so a failed check cannot leak a value into the next test. The option table tests use
// the variable names listed in the table and remove them by hand. Read-once options keep their
// first answer for the life of the process, so for those the order of reads matters, not just the
// current environment.
constexpr const char *kVar = "VORN_UTIL_TEST_OPTION";

class Options : public ::testing::Test {
protected:
    void TearDown() override { unsetenv(kVar); }
    static void set(const char *value) { setenv(kVar, value, 1); }
};

// The false words are matched whole and by exact case: F and FALSE count, N and False do not, and
// nope is true although it begins with no. An empty value counts as set and therefore true, while
// an unset variable reads as false.
TEST_F(Options, BooleanFalseWords) {
    for (const char *v : {"n", "no", "0", "f", "F", "false", "FALSE"}) {
        set(v);
        EXPECT_FALSE(debug_get_bool_option(kVar)) << v;
    }
    for (const char *v : {"", "N", "off", "False", "1", "yes", "nope"}) {
        set(v);
        EXPECT_TRUE(debug_get_bool_option(kVar)) << '"' << v << '"';
    }
    unsetenv(kVar);
    EXPECT_FALSE(debug_get_bool_option(kVar));
}

TEST_F(Options, TextOption) {
    EXPECT_STREQ(debug_get_option(kVar, "fallback"), "fallback");
    EXPECT_EQ(debug_get_option(kVar, nullptr), nullptr);
    set("");
    EXPECT_STREQ(debug_get_option(kVar, "fallback"), "");
}

TEST_F(Options, NumberParse) {
    EXPECT_EQ(debug_get_num_option(kVar, 33), 33);
    // An optional minus and then digits are read, up to the first other character; a plus sign or
    // leading space already ends the number, giving 0. Large values wrap modulo 2^32: 4294967296
    // becomes 0 and 2147483648 becomes INT32_MIN. The default of 33 matches none of the expected
    // values, so falling back to it for a set variable would show.
    struct {
        const char *text;
        int32_t value;
    } cases[] = {{"-12x", -12}, {"x12", 0},         {"+12", 0}, {" 12", 0},
                 {"", 0},       {"-", 0},           {"12abc", 12},
                 {"4294967296", 0}, {"2147483648", INT32_MIN}, {"-2147483648", INT32_MIN}};
    for (auto c : cases) {
        set(c.text);
        EXPECT_EQ(debug_get_num_option(kVar, 33), c.value) << c.text;
    }
}

// Comma and space separate words, an underscore does not, so foo_bar has no word foo. The text all
// matches any word only when it stands alone: all,foo does not contain bar.
TEST(OptionWords, WholeWordsOnly) {
    EXPECT_TRUE(debug_option_has_word("foo,bar", "bar"));
    EXPECT_TRUE(debug_option_has_word("foo bar", "bar"));
    EXPECT_FALSE(debug_option_has_word("foobar", "foo"));
    EXPECT_FALSE(debug_option_has_word("foo_bar", "foo"));
    EXPECT_FALSE(debug_option_has_word("", "foo"));
    EXPECT_TRUE(debug_option_has_word("all", "anything"));
    EXPECT_FALSE(debug_option_has_word("all,foo", "bar"));
    EXPECT_FALSE(debug_option_has_word("Foo", "foo"));
}

// The bits 1, 2 and 4 are distinct, so a result shows which names matched, and all gives 1 + 2 + 4
// = 7. The entry with the null name closes the table and gets no line in the help listing.
const debug_flag_entry kFlags[] = {
    {"foo", 1, "the foo flag"},
    {"bar", 2, nullptr},
    {"longname", 4, nullptr},
    {nullptr, 0, nullptr},
};

// The default 0x40 lies outside the table's bits, which separates "default returned" from "parsed,
// nothing matched". Unknown words give 0, not the default; an unset variable and help give the
// default.
TEST_F(Options, FlagsOption) {
    EXPECT_EQ(debug_get_flags_option(kVar, kFlags, 0x40), 0x40u);
    set("all");
    EXPECT_EQ(debug_get_flags_option(kVar, kFlags, 0x40), 7u);
    set("foo, bar");
    EXPECT_EQ(debug_get_flags_option(kVar, kFlags, 0x40), 3u);
    set("foobar");
    EXPECT_EQ(debug_get_flags_option(kVar, kFlags, 0x40), 0u);
    set("nothing");
    EXPECT_EQ(debug_get_flags_option(kVar, kFlags, 0x40), 0u);

    os_test_set_debugger(true);  // the listing goes to the debugger output only
    os_test_clear_debug_output();
    set("help");
    EXPECT_EQ(debug_get_flags_option(kVar, kFlags, 0x40), 0x40u);
    os_test_set_debugger(false);
    // Names are right-aligned to the longest one, the 8 letters of longname, and a null
    // description leaves nothing after the bracket.
    EXPECT_EQ(os_test_debug_output(),
              "debug_get_flags_option: help for VORN_UTIL_TEST_OPTION:\n"
              "|      foo [0x0000000000000001] the foo flag\n"
              "|      bar [0x0000000000000002]\n"
              "| longname [0x0000000000000004]\n");
}

TEST_F(Options, ReadOnceKeepsTheFirstValue) {
    static debug_once_bool cache;
    set("1");
    EXPECT_TRUE(debug_get_bool_option_once(&cache, kVar));
    set("0");
    EXPECT_TRUE(debug_get_bool_option_once(&cache, kVar));
    EXPECT_FALSE(debug_get_bool_option(kVar));  // the plain reader sees the change
}

TEST(OptionTable, NamesReadersAndDefaults) {
    EXPECT_STREQ(debug_option_info(debug_option::tarsine_driver).name, "TARSINE_DRIVER");
    unsetenv("TARSINE_DRIVER");
    // With the variable unset the table's default text is returned; tarsine_hud has none and gives
    // null, so callers must allow for that.
    EXPECT_STREQ(debug_option_text(debug_option::tarsine_driver), "rastello");
    unsetenv("TARSINE_HUD");
    EXPECT_EQ(debug_option_text(debug_option::tarsine_hud), nullptr);
    setenv("TARSINE_HUD", "fps", 1);
    EXPECT_STREQ(debug_option_text(debug_option::tarsine_hud), "fps");
    unsetenv("TARSINE_HUD");

    // Read at each use: follows the environment.
    setenv("RASTELLO_NO_RAST", "1", 1);
    EXPECT_TRUE(debug_option_bool(debug_option::rastello_no_rast));
    setenv("RASTELLO_NO_RAST", "no", 1);
    EXPECT_FALSE(debug_option_bool(debug_option::rastello_no_rast));
    unsetenv("RASTELLO_NO_RAST");

    // Read once: the first value stays.
    setenv("DRAW_FSE", "true", 1);
    // This must be the first read of draw_fse in the process. An earlier read with the variable
    // unset would have fixed another answer and this check would fail.
    EXPECT_TRUE(debug_option_bool(debug_option::draw_fse));
    unsetenv("DRAW_FSE");
    EXPECT_TRUE(debug_option_bool(debug_option::draw_fse));

    for (const debug_option_desc &d : debug_option_table) {
        if (d.reader == debug_option_reader::boolean) {
            EXPECT_EQ(d.default_text, nullptr) << d.name;
        }
    }
}

TEST(OptionTable, PrintOptionsEchoesNothingVisible) {
    setenv("TARSINE_PRINT_OPTIONS", "1", 1);
    os_test_clear_debug_output();
    // The answer may already be fixed by an earlier read in this process, so it is recorded here
    // and compared later instead of being expected to be true.
    bool enabled = debug_print_options_enabled();
    setenv(kVar, "x", 1);
    EXPECT_STREQ(debug_get_option(kVar, nullptr), "x");
    EXPECT_EQ(os_test_debug_output(), "");  // the trace channel has no output
    unsetenv(kVar);
    unsetenv("TARSINE_PRINT_OPTIONS");
    EXPECT_EQ(debug_print_options_enabled(), enabled);  // read once
}

}  // namespace
