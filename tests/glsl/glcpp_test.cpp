// Preprocessor: directives, #if evaluation, macros, line keeping and messages.
#include <gtest/gtest.h>

#include <string>

#include "glsl/glcpp/glcpp.h"
#include "glsl/glsl_compiler_context.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// The strings are copies, so a result outlives the pool in which the preprocessor worked.
struct pp_result {
    std::string output;
    std::string log;
    int error;
};

// Runs the preprocessor on one text in a pool of its own. The API and the extension flags decide
// which macros are predefined; null flags are passed on as they are.
pp_result preprocess(const char *text, uint32_t api = API_OPENGL_COMPAT,
                     const uint8_t *flags = nullptr) {
    pool_owner root(pool_new_context());
    // The log starts as an empty string in the pool, so a run without messages gives an empty log
    // and not a null pointer.
    char *log = pool_strdup(root.get(), "");
    const char *source = text;
    // The source pointer goes in as the input and comes back as the output, which is why a copy of
    // the parameter is passed.
    int error = glcpp_preprocess_api(root.get(), &source, &log, flags, api, 1);
    // The return value is built before the root pool is destroyed, so both strings are copied
    // while their memory is still there.
    return {source, log, error};
}

// One source, its exact output and its exact log.
struct pp_case {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char *name;
    const char *source;
    const char *output;
    // Messages read source:line(column), and the whole log is compared, blank lines included. An
    // empty log also means that the call must report no error.
    const char *log;
};

// Consumed directives and skipped lines leave their newlines, so later lines keep their numbers:
// in integer_bases the text before "yes" is one newline and four follow it. The arithmetic rows
// pin 64-bit wrapping: the smallest value divided by -1 gives itself, and a shift by 65 acts as a
// shift by 65 - 64 = 1, so 1 << 65 is 2. A division by zero is logged, yet the branch is still
// taken. In line_of_macro_use the two lines swallowed by calls come back as newlines after the
// text, so the last __LINE__ is 7.
const pp_case kCases[] = {
    {"plain_text", "void main() { }\n", "void main() { }\n", ""},
    {"missing_final_newline", "a b", "a b\n", ""},
    {"integer_bases",
     "#if 0x10 == 16 && 010 == 8 && 0X10 == 0\nyes\n#else\nno\n#endif\n",
     "\nyes\n\n\n\n", ""},
    {"division_by_zero_takes_branch", "#if 1 / 0\ntaken\n#endif\n", "\ntaken\n\n",
     "0:1(5): preprocessor error: division by 0 in preprocessor directive\n"},
    {"zero_modulus", "#if 3 % 0 == 3\ntaken\n#endif\n", "\ntaken\n\n",
     "0:1(5): preprocessor error: zero modulus in preprocessor directive\n"},
    {"wrapping_arithmetic",
     "#if (-9223372036854775807 - 1) / -1 == (-9223372036854775807 - 1) && 7 % -1 == 0\n"
     "wrap\n#endif\n"
     "#if 9223372036854775807 + 1 < 0 && (1 << 65) == 2 && (-8 >> 1) == -4\nshift\n#endif\n",
     "\nwrap\n\n\nshift\n\n", ""},
    {"self_reference_expands_once", "#define SELF SELF + 1\nSELF\n", "\nSELF + 1\n", ""},
    {"mutual_reference", "#define A B\n#define B A\nA B\n", "\n\nA B\n", ""},
    {"function_macro_and_paste", "#define F(a, b) a ## b\nF(x, 1) F(,y) F(x,)\n",
     "\nx1 y x\n", ""},
    {"call_spans_lines", "#define G(a) [a]\nG (\n  spaced\n)\nnext\n", "\n[spaced]\n\n\nnext\n",
     ""},
    // A replacement is on the line of the macro's name; the arguments of a call spanning
    // lines are on the lines where they stand.
    {"line_of_macro_use",
     "#define L __LINE__\n#define F(a, b) a b L\nL\nF(__LINE__,\n L) F(1,\n2)\n__LINE__\n",
     "\n\n3\n4 5 4 1 2 5\n\n\n7\n", ""},
    {"name_without_call", "#define G(a) [a]\nG;\n", "\nG;\n", ""},
    {"argument_count",
     "#define T(a, b) a b\nT(1)\n", "\nT(1)\n",
     "0:2(1): preprocessor error: Error: macro T invoked with 1 arguments (expected 2)\n\n"},
    {"unbalanced_call", "#define G(a) a\n#line G(1\n", "\n",
     "0:2(7): preprocessor error: Macro G call has unbalanced parentheses\n\n"
     "0:2(7): preprocessor error: syntax error, unexpected IDENTIFIER, expecting INTEGER or "
     "INTEGER_STRING\n"},
    {"line_and_file", "\n__LINE__ __FILE__\n#line 40 3\n__LINE__ __FILE__\n",
     "\n2 0\n#line 40 3\n40 3\n", ""},
    {"comment_keeps_lines", "a /* one\ntwo\nthree */ b\n__LINE__\n", "a b\n\n\n4\n", ""},
    {"line_continuation_keeps_lines", "a \\\nb\n__LINE__\n", "a b\n\n3\n", ""},
    {"defined_forms",
     "#define D\n#if defined(D) && defined D && !defined E\nok\n#endif\n", "\n\nok\n\n", ""},
    {"defined_after_expansion",
     "#define D\n#define IS_D defined(D)\n#if IS_D\nok\n#endif\n", "\n\n\nok\n\n", ""},
    // An expansion that yields defined takes its operand from the tokens after the macro,
    // unexpanded; the macro expands again after that operand.
    {"defined_from_expansion_takes_next_name",
     "#define AAA defined\n#if AAA AAA && !AAA BBB\nok\n#endif\n#if AAA (AAA) && AAA AAA\nok2\n#endif\n",
     "\n\nok\n\n\nok2\n\n", ""},
    {"skipped_sections",
     "#if 0\n#if 1\nx\n#endif\n#define Q 1\n#elif 1\ny\n#else\nz\n#endif\nQ\n",
     "\n\n\n\n\n\ny\n\n\n\nQ\n", ""},
    {"unterminated_if", "#if 1\n\n", "\n\n", "0:1(1): preprocessor error: Unterminated #if\n\n"},
    {"multiple_else", "#if 0\n#else\n#else\n#endif\n", "\n\n\n\n",
     "0:3(1): preprocessor error: multiple #else\n"},
    {"elif_after_else", "#if 0\n#else\n#elif 1\n#endif\n", "\n\n\n\n",
     "0:3(1): preprocessor error: #elif after #else\n"},
    {"endif_without_if", "#endif\n", "\n", "0:1(1): preprocessor error: #endif without #if\n\n"},
    {"if_without_expression", "#if\n#endif\n", "\n\n",
     "0:1(1): preprocessor error: #if with no expression\n"},
    {"error_directive", "#error stop here\n", "",
     "0:1(1): preprocessor error: #error stop here\n"},
    {"non_directive", "#foo bar\n", "",
     "0:1(1): preprocessor error: Illegal non-directive after #\n"},
    {"version_late", "#define X\n#version 130\n__VERSION__\n", "\n\n110\n",
     "0:2(1): preprocessor error: #version must appear on the first line\n"},
    {"version_passes_through", "#version 150 core\n__VERSION__ GL_core_profile\n",
     "#version 150 core\n150 1\n", ""},
    {"pragma_and_extension",
     "#pragma optimize(off)\n#extension GL_ARB_foo : enable\n#pragma\nx\n",
     "#pragma optimize(off)\n#extension GL_ARB_foo : enable\n\nx\n", ""},
    {"redefinition", "#define R 1\n#define R  1\n#define R 2\nR\n", "\n\n\n2\n",
     "0:3(9): preprocessor error: Redefinition of macro R\n\n"},
    {"reserved_names", "#define A__B 1\n#define GL_X 2\nA__B GL_X\n", "\n\n1 2\n",
     "0:1(9): preprocessor warning: Macro names containing \"__\" are reserved for use by "
     "the implementation.\n\n"
     "0:2(9): preprocessor error: Macro names starting with \"GL_\" are reserved.\n\n"},
    // Desktop GLSL only reserves the names with two underscores: the predefined ones may be
    // undefined and defined, with the warning; defined never names a macro.
    {"predefined_names_desktop",
     "#version 330\n#define defined 1\n#undef __VERSION__\n__VERSION__\n#define __VERSION__ 7\n"
     "__VERSION__\n#undef __LINE__\n__LINE__\n",
     "#version 330\n\n\n__VERSION__\n\n7\n\n8\n",
     "0:2(9): preprocessor error: \"defined\" cannot be used as a macro name\n"
     "0:3(1): preprocessor warning: Macro names containing \"__\" are reserved for use by the "
     "implementation.\n\n"
     "0:5(9): preprocessor warning: Macro names containing \"__\" are reserved for use by the "
     "implementation.\n\n"
     "0:7(1): preprocessor warning: Macro names containing \"__\" are reserved for use by the "
     "implementation.\n\n"},
    // GLSL ES makes defining or undefining a predefined macro an error.
    {"predefined_names_es",
     "#version 300 es\n#define defined 1\n#define __LINE__ 2\n#define __VERSION__ 300\n#undef __FILE__\n"
     "__VERSION__\n",
     "#version 300 es\n\n\n\n\n300\n",
     "0:2(9): preprocessor error: \"defined\" cannot be used as a macro name\n"
     "0:3(9): preprocessor error: Built-in (pre-defined) macro names cannot be redefined.\n"
     "0:4(9): preprocessor error: Built-in (pre-defined) macro names cannot be redefined.\n"
     "0:5(1): preprocessor error: Built-in (pre-defined) macro names cannot be undefined.\n"},
    {"undef_builtin", "#undef GL_ARB_texture_rectangle\nGL_ARB_texture_rectangle\n",
     "\nGL_ARB_texture_rectangle\n",
     "0:1(1): preprocessor error: Built-in (pre-defined) macro names cannot be undefined.\n"},
    {"bad_paste", "#define P(a, b) a ## b\nP(+, -)\n", "\n+\n",
     "0:2(3): preprocessor error: Pasting \"+\" and \"-\" does not give a valid "
     "preprocessing token.\n"},
    {"number_tokens", "#define N 1.5e-3 08 12abc\nN\n", "\n1.5e-3 08 12abc\n", ""},
    {"unterminated_comment", "a /* b\n", "a\n",
     "0:1(5): preprocessor error: Unterminated comment\n"},
    {"form_feed", "a\fb\n", "ab\n",
     "0:1(2): preprocessor error: Internal compiler error: Unexpected character: \f\n"},
    {"define_non_identifier", "#define 3 x\n", "",
     "0:1(9): preprocessor error: #define followed by a non-identifier: 3\n"
     "0:1(9): preprocessor error: syntax error, unexpected INTEGER_STRING, expecting "
     "FUNC_IDENTIFIER or OBJ_IDENTIFIER or NEWLINE\n"},
};

// Carries no state; it only gives the table's rows a parameterised suite.
class GlcppCase : public testing::TestWithParam<pp_case> {};

// Each row runs with the default desktop API and no flags, and both strings must match exactly.
TEST_P(GlcppCase, OutputAndLog) {
    const pp_case &c = GetParam();
    pp_result r = preprocess(c.source);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.log, c.log);
    // The error code must agree with the log: a row that logs only warnings has to return zero,
    // and one with an error message has to return nonzero.
    EXPECT_EQ(r.error != 0, strstr(c.log, "error:") != nullptr);
}

// Names each instance after its row, so a failure shows the case and not an index.
INSTANTIATE_TEST_SUITE_P(Cases, GlcppCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<pp_case> &info) {
                             return std::string(info.param.name);
                         });

// Checks the rules that differ for ES and the moment at which the version becomes fixed. The ES
// API selects them when there is no #version line; an ES #version does so under the desktop API
// too.
TEST(Glcpp, EsRules) {
    // Unknown names in #if are errors in ES shaders, unless a short circuit hides them.
    pp_result r = preprocess("#if FOO\n#endif\n#if 1 || BAR\n#endif\na ## b\n", API_OPENGLES2);
    // The second condition adds no message: 1 || BAR is settled by its left side, so the unknown
    // BAR is never reported. The paste operator is reported although it stands in plain text,
    // outside any macro.
    EXPECT_EQ(r.log,
              "0:1(1): preprocessor error: undefined macro FOO in expression (illegal in GLES)\n"
              "0:5(3): preprocessor error: Token pasting (##) is illegal in GLES\n");
    // Without #version the first directive settles the version and its macros.
    r = preprocess("#\n__VERSION__ GL_ES GL_FRAGMENT_PRECISION_HIGH\n", API_OPENGLES2);
    // The lone # counts as a directive, so version 100 is fixed there and all three names expand
    // on the next line.
    EXPECT_EQ(r.output, "\n100 1 1\n");
    // So does the first line of text, while blank lines leave room for #version.
    r = preprocess("GL_ES __VERSION__\n#version 100\n", API_OPENGLES2);
    EXPECT_EQ(r.output, "1 100\n\n");
    EXPECT_EQ(r.log, "0:2(1): preprocessor error: #version must appear on the first line\n");
    r = preprocess("  \n\n#version 300 es\nGL_ES\n", API_OPENGLES2);
    EXPECT_EQ(r.output, "\n\n#version 300 es\n1\n");
    EXPECT_EQ(r.error, 0);
    // Here the API is desktop, so GL_ES can come only from the es in the #version line.
    r = preprocess("#version 300 es\n__VERSION__ GL_ES\n");
    EXPECT_EQ(r.output, "#version 300 es\n300 1\n");
    r = preprocess("#undef GL_ES\nGL_ES\n", API_OPENGLES2);
    // The undefinition is reported as an error but still takes effect, so the name is left
    // unexpanded.
    EXPECT_EQ(r.output, "\nGL_ES\n");
    EXPECT_NE(r.error, 0);
}

// Only one flag is on, so the three names show an enabled extension, a disabled one and one that
// is defined regardless of its flag.
TEST(Glcpp, ExtensionMacrosFollowContextFlags) {
    uint8_t flags[VORN_EXTENSION_FLAG_COUNT] = {};
    flags[EXT_ARB_gpu_shader5] = 1;
    pp_result r = preprocess("#\nGL_ARB_gpu_shader5 GL_ARB_compute_shader GL_ARB_draw_buffers\n",
                             API_OPENGL_COMPAT, flags);
    // The disabled name passes through as plain text, while GL_ARB_draw_buffers becomes 1 although
    // its flag is zero.
    EXPECT_EQ(r.output, "\n1 GL_ARB_compute_shader 1\n");
}

// Two kinds of runaway input have to end in an error: output that doubles at each level and calls
// nested thousands deep.
TEST(Glcpp, ExpansionIsBounded) {
    // Each level doubles the text: 2^40 tokens would never finish without the bound.
    std::string src = "#define L0 x x\n";
    // Each macro names the one below it twice: L0 gives two x, L1 four and L2 eight.
    for (int i = 1; i <= 40; i++)
        src += "#define L" + std::to_string(i) + " L" + std::to_string(i - 1) + " L" +
               std::to_string(i - 1) + "\n";
    src += "L40\nafter\n";
    pp_result r = preprocess(src.c_str());
    EXPECT_NE(r.error, 0);
    EXPECT_NE(r.log.find("macro expansion exceeds"), std::string::npos);
    // The text after the failed expansion must still come out, so the error does not stop the rest
    // of the source.
    EXPECT_NE(r.output.find("after"), std::string::npos);

    // Arguments expand recursively; deep nesting ends in an error, not a stack overflow.
    std::string deep = "#define F(a) a\n";
    // Builds 5000 nested calls around a single 1, with the closing parentheses balanced, so that
    // depth is the only thing wrong with the line.
    for (int i = 0; i < 5000; i++) deep += "F(";
    deep += "1";
    for (int i = 0; i < 5000; i++) deep += ")";
    deep += "\n";
    r = preprocess(deep.c_str());
    EXPECT_NE(r.error, 0);
    EXPECT_NE(r.log.find("macro expansion nested too deeply"), std::string::npos);
}

// Joining moves each removed newline to the end of the joined line, so the lines after it keep
// their numbers.
TEST(Glcpp, JoinContinuedLinesKeepsNewlineStyle) {
    pool_owner root(pool_new_context());
    // One continuation is removed, so the joined line ends in its own \r\n and one more of the
    // same style.
    EXPECT_STREQ(glcpp_join_continued_lines(root.get(), "a\\\r\nb\r\nc"), "ab\r\n\r\nc");
    EXPECT_STREQ(glcpp_join_continued_lines(root.get(), "a\\\nb\\\nc\nd"), "abc\n\n\nd");
    // A backslash counts only right before a newline; inside a line or at the end of the text it
    // stays.
    EXPECT_STREQ(glcpp_join_continued_lines(root.get(), "a\\b\\"), "a\\b\\");
    // No newline ends the joined line, so the removed one is not put back.
    EXPECT_STREQ(glcpp_join_continued_lines(root.get(), "a\\\nb"), "ab");
}

}  // namespace
