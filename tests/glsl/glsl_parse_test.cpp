// Lexer, parser and syntax tree: versions, extensions, literals, keywords, syntax errors,
// qualifier order, layouts and the tree printer.
#include <gtest/gtest.h>

#include <string>

#include "front_fixture.h"
#include "glsl/glsl_lexer.h"
#include "glsl/glsl_types.h"
#include "glsl/glsl_version.h"

namespace {

// One shader and its exact info log, parsed on a desktop compatibility context of the given
// shading-language version unless noted.
struct log_case {
    // Becomes the test's name through the generator at the suite's instantiation, so it must be
    // unique and made only of letters, digits and underscores.
    const char *name;
    // Limits what a source may ask for, but does not set the version it is parsed as. A `#version
    // 120` source runs on a 450 context, a `#version 330` source on a 130 context is refused, and
    // a desktop source with no `#version` is parsed as 1.10 even when this says 450.
    uint32_t glsl_version;  // context's shading-language version
    int32_t stage;
    const char *source;
    // Compared as a whole, so an empty string demands a parse without even a warning. Positions
    // read source:line(column), counted from 1 for line and column: in `float a = 1.0lf;` the
    // literal starts at column 11. The text also decides the expected error flag, which must be
    // set exactly when `error:` occurs in it.
    const char *log;
    uint32_t api = API_OPENGL_COMPAT, version = 45;  // the context's API and version
    // Used as an index into the context's extension flags. Zero counts as an index too, which is
    // why "none" has to be negative.
    int extension = -1;                                // an extension the context offers (-1: none)
};

// Many rows come in pairs that differ in one respect, so a change in one should be checked against
// its neighbour: 4294967296 is a warning in 1.20 and an error in 1.30. The numbers show the 32-bit
// wrap: 2147483649 minus 4294967296 is -2147483647, the value in the warning, while 2147483648
// passes silently. In the same way location 4294967295u is reported as -1.
const log_case kLogCases[] = {
    {"minimal", 450, STAGE_VERTEX, "void main() { }\n", ""},
    {"two_identifiers", 450, STAGE_VERTEX, "float a b;\n",
     "0:1(9): error: syntax error, unexpected NEW_IDENTIFIER, expecting ',' or ';'\n"},
    {"end_after_initializer", 450, STAGE_VERTEX, "float a = 1.0",
     "0:1(14): error: syntax error, unexpected $end, expecting ',' or ';'\n"},
    {"too_many_expected", 450, STAGE_VERTEX, "float x = 1.0 +;\n",
     "0:1(16): error: syntax error, unexpected ';'\n"},
    {"only_first_syntax_error", 450, STAGE_VERTEX, "float a b;\nint c d;\n",
     "0:1(9): error: syntax error, unexpected NEW_IDENTIFIER, expecting ',' or ';'\n"},
    {"signed_literal", 450, STAGE_VERTEX, "int a = 2147483649; int b = 2147483648;\n",
     "0:1(9): warning: signed literal value `2147483649' is interpreted as -2147483647\n"},
    {"out_of_range_120", 120, STAGE_VERTEX, "#version 120\nint a = 4294967296;\n",
     "0:2(9): warning: literal value `4294967296' out of range\n"},
    {"out_of_range_130", 130, STAGE_VERTEX, "#version 130\nint a = 4294967296;\n",
     "0:2(9): error: literal value `4294967296' out of range\n"},
    {"uint_max", 450, STAGE_VERTEX, "#version 450\nuint a = 4294967295u;\n", ""},
    {"double_without_fp64", 330, STAGE_VERTEX, "#version 330\nfloat a = 1.0lf;\n",
     "0:2(11): error: syntax error, unexpected ERROR_TOK\n"},
    {"reserved_class", 450, STAGE_VERTEX, "int class;\n",
     "0:1(5): error: illegal use of reserved word `class'\n"
     "0:1(5): error: syntax error, unexpected ERROR_TOK, expecting ',' or ';'\n"},
    {"uint_is_identifier_120", 120, STAGE_VERTEX, "#version 120\nfloat uint;\n", ""},
    {"precision_reserved_in_120", 120, STAGE_VERTEX, "#version 120\nhighp float x;\n",
     "0:2(1): error: illegal use of reserved word `highp'\n"
     "0:2(1): error: syntax error, unexpected ERROR_TOK\n"},
    {"precision_in_130", 130, STAGE_VERTEX, "#version 130\nhighp float x;\n", ""},
    {"profile_core_150", 450, STAGE_VERTEX, "#version 150 core\nvoid main() { }\n", ""},
    {"profile_compatibility", 450, STAGE_VERTEX, "#version 150 compatibility\nvoid f();\n",
     "0:1(10): error: the compatibility profile is not supported\n"},
    {"profile_before_150", 450, STAGE_VERTEX, "#version 130 core\nvoid f();\n",
     "0:1(10): error: illegal text following version number\n"},
    {"unsupported_version", 130, STAGE_VERTEX, "#version 330\nvoid f();\n",
     "0:1(10): error: GLSL 3.30 is not supported. Supported versions are: 1.10, 1.20, and "
     "1.30\n"},
    {"extension_all_enable", 450, STAGE_VERTEX, "#extension all : enable\nvoid f();\n",
     "0:1(12): error: cannot enable all extensions\n"},
    {"extension_bad_behaviour", 450, STAGE_VERTEX,
     "#extension GL_ARB_gpu_shader5 : maybe\nvoid f();\n",
     "0:1(33): error: unknown extension behavior `maybe'\n"},
    {"extension_es_only_in_desktop", 450, STAGE_FRAGMENT,
     "#extension GL_OES_texture_3D : enable\nvoid f();\n",
     "0:1(12): warning: extension `GL_OES_texture_3D' unsupported in fragment shader\n"},
    {"extension_require_missing", 450, STAGE_FRAGMENT,
     "#extension GL_OES_texture_3D : require\nvoid f();\n",
     "0:1(12): error: extension `GL_OES_texture_3D' unsupported in fragment shader\n"},
    {"extension_mid_shader", 450, STAGE_VERTEX,
     "void f();\n#extension GL_ARB_gpu_shader5 : enable\nvoid g();\n",
     "0:2(12): warning: extension `GL_ARB_gpu_shader5' unsupported in vertex shader\n"
     "0:2(1): error: #extension directive is not allowed in the middle of a shader\n"},
    {"layout_std140_desktop", 140, STAGE_VERTEX,
     "#version 140\nlayout(STD140) uniform B { float f; };\n", ""},
    {"qualifier_order_150", 450, STAGE_FRAGMENT, "#version 150\nin flat vec4 v;\n",
     "0:2(1): error: storage qualifiers must come after precise, invariant, interpolation, "
     "layout and auxiliary storage qualifiers\n"},
    {"qualifier_order_420", 450, STAGE_FRAGMENT, "#version 420\nin flat vec4 v;\n", ""},
    {"duplicate_interpolation", 450, STAGE_FRAGMENT, "#version 150\nflat smooth in vec4 v;\n",
     "0:2(1): error: duplicate interpolation qualifier\n"},
    {"parameter_order", 450, STAGE_VERTEX, "#version 150\nvoid f(in const float x);\n",
     "0:2(8): error: in/out/inout must come after const or precise\n"},
    {"struct_member_qualifier", 450, STAGE_VERTEX, "struct S { const float f; };\n",
     "0:1(12): error: only precision qualifiers may be applied to structure members\n"},
    {"block_member_mismatch", 450, STAGE_VERTEX, "#version 140\nuniform B { in float f; };\n",
     "0:2(1): error: uniform/in/out qualifier on interface block member does not match the "
     "interface block\n"},
    {"invalid_location", 450, STAGE_VERTEX,
     "#version 450\nlayout(location = 4294967295u) in vec4 v;\n",
     "0:2(19): error: invalid location -1 specified\n"},
    {"invocations_bound", 450, STAGE_GEOMETRY, "#version 450\nlayout(invocations = 33) in;\n",
     "0:2(22): error: invocations (33) exceeds GL_MAX_GEOMETRY_SHADER_INVOCATIONS\n"},
    {"unknown_layout", 450, STAGE_VERTEX, "#version 450\nlayout(bogus) in vec4 v;\n",
     "0:2(8): error: unrecognized layout identifier `bogus'\n"},
    {"input_layout_in_vertex", 450, STAGE_VERTEX, "#version 450\nlayout(triangles) in;\n",
     "0:2(1): error: input layout qualifiers only valid in geometry, fragment and compute "
     "shaders\n"
     "0:2(1): error: invalid input layout qualifiers used\n"},
    {"duplicate_location", 450, STAGE_VERTEX,
     "#version 450\nlayout(location = 1) layout(location = 2) in vec4 v;\n",
     "0:2(1): error: duplicate layout qualifiers used\n"},
    {"gs_output_primitive", 450, STAGE_GEOMETRY, "#version 450\nlayout(triangles) out;\n",
     "0:2(1): error: invalid geometry shader output primitive type\n"},
    {"lone_hash", 450, STAGE_VERTEX, "void main() { float a = $ ; }\n",
     "0:1(25): error: syntax error, unexpected $undefined\n"},
    {"arrays_of_arrays", 450, STAGE_VERTEX, "float x[2][3];\n",
     "0:1(8): error: GL_ARB_arrays_of_arrays required for defining arrays of arrays\n"},
    {"arrays_of_arrays_430", 450, STAGE_VERTEX, "#version 430\nfloat x[2][3];\n", ""},
    {"arrays_of_arrays_inner_unsized", 450, STAGE_VERTEX, "#version 430\nfloat x[2][];\n",
     "0:2(8): error: only the outermost array dimension can be unsized\n"},
    {"arrays_of_arrays_inner_unsized_420", 450, STAGE_VERTEX, "#version 420\nfloat x[2][];\n",
     "0:2(8): error: GL_ARB_arrays_of_arrays required for defining arrays of arrays\n"},
    {"invariant_all_fragment", 120, STAGE_FRAGMENT,
     "#version 120\n#pragma STDGL invariant(all)\nvoid main() { }\n",
     "0:2(1): error: pragma `invariant(all)' cannot be used in a fragment shader.\n"},
    {"invariant_all_110", 120, STAGE_VERTEX, "#pragma STDGL invariant(all)\nvoid main() { }\n",
     "0:1(1): warning: pragma `invariant(all)' not supported in GLSL 1.10 (GLSL ES 1.00 or GLSL "
     "1.20 required)\n"},
    // layout is an identifier in 1.30 until an extension that brings it is enabled.
    {"layout_identifier_130", 450, STAGE_VERTEX, "#version 130\nfloat layout;\n", "", API_OPENGL_COMPAT, 45,
     EXT_ARB_explicit_attrib_location},
    {"layout_by_extension_130", 450, STAGE_VERTEX,
     "#version 130\n#extension GL_ARB_explicit_attrib_location : enable\n"
     "layout(location = 2) in vec4 v;\n",
     "", API_OPENGL_COMPAT, 45, EXT_ARB_explicit_attrib_location},
    {"es_uint_is_identifier", 100, STAGE_VERTEX, "float uint;\n", "", API_OPENGLES2, 30},
    {"es_flat_reserved", 100, STAGE_VERTEX, "flat float f;\n",
     "0:1(1): error: illegal use of reserved word `flat'\n"
     "0:1(1): error: syntax error, unexpected ERROR_TOK\n",
     API_OPENGLES2, 30},
    {"es_attribute_reserved_300", 100, STAGE_VERTEX, "#version 300 es\nattribute vec4 a;\n",
     "0:2(1): error: illegal use of reserved word `attribute'\n"
     "0:2(1): error: syntax error, unexpected ERROR_TOK\n",
     API_OPENGLES2, 30},
    // Layout identifiers ignore case on desktop only; an unknown one stops parsing.
    {"es_layout_case", 100, STAGE_VERTEX,
     "#version 300 es\nlayout(STD140) uniform B { float f; };\nfloat g g;\n",
     "0:2(8): error: unrecognized layout identifier `STD140'\n", API_OPENGLES2, 30},
    // After #line 10 2 the next line is 11 in 1.20 (the directive names the line after it in
    // 3.30 and later) and comes from source 2.
    {"line_directive_120", 450, STAGE_VERTEX, "#version 120\n#line 10 2\nfloat a b;\n",
     "2:11(9): error: syntax error, unexpected NEW_IDENTIFIER, expecting ',' or ';'\n"},
    {"line_directive_330", 450, STAGE_VERTEX, "#version 330\n#line 10 2\nfloat a b;\n",
     "2:10(9): error: syntax error, unexpected NEW_IDENTIFIER, expecting ',' or ';'\n"},
};

// Adds nothing to the gtest base. It exists so that each table row runs, and fails, as a test of
// its own.
class LogCase : public testing::TestWithParam<log_case> {};

// Builds a new context for each row, so extension flags set for one shader cannot leak into the
// next.
TEST_P(LogCase, InfoLog) {
    const log_case &c = GetParam();
    front_context fx(c.api, c.glsl_version, c.version);
    // Has to come before the parse, because that is when an `#extension` line in the source is
    // acted on.
    if (c.extension >= 0) fx.flags()[c.extension] = 1;
    glsl_compile_state *s = nullptr;
    EXPECT_EQ(fx.parse(c.source, c.stage, &s), c.log);
    // Checks that flag and log agree. A row with only warnings, such as the out-of-range literal
    // in 1.20, must leave the flag clear, while the 1.30 row with the same literal must set it.
    EXPECT_EQ(s->error != 0, strstr(c.log, "error:") != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shaders, LogCase, testing::ValuesIn(kLogCases),
                         [](const testing::TestParamInfo<log_case> &info) {
                             return std::string(info.param.name);
                         });

TEST(GlslVersion, SupportedListAndFallback) {
    front_context fx(API_OPENGL_COMPAT, 130, 30);
    fx.flags()[EXT_ARB_ES2_compatibility] = 1;
    glsl_compile_state *s = nullptr;
    // The list in the message is built from what the context offers: the desktop versions up to
    // its 1.30, then 1.00 ES, which the ES2 compatibility flag adds. Without that flag the same
    // context lists only the three desktop versions, as the unsupported_version row shows.
    EXPECT_EQ(fx.parse("#version 300 es\nvoid f();\n", STAGE_VERTEX, &s),
              "0:1(10): error: GLSL ES 3.00 is not supported. Supported versions are: 1.10, "
              "1.20, 1.30, and 1.00 ES\n");
    // A refused version is not kept. The state goes on with the context's own 130 instead of the
    // 300 that was asked for.
    EXPECT_EQ(s->language_version, 130u);

    // Version 100 with the word es stays a desktop shader and falls back.
    EXPECT_EQ(fx.parse("#version 100 es\nvoid f();\n", STAGE_VERTEX, &s),
              "0:1(10): error: GLSL 1.00 ES should be selected using `#version 100'\n"
              "0:1(10): error: GLSL 1.00 is not supported. Supported versions are: 1.10, 1.20, "
              "1.30, and 1.00 ES\n");
    EXPECT_FALSE(s->es_shader);

    // No #version: 1.10 on desktop, 1.00 ES on ES contexts.
    EXPECT_EQ(fx.parse("void f();\n", STAGE_VERTEX, &s), "");
    // The default does not follow the context, whose version is 130.
    EXPECT_EQ(s->language_version, 110u);
    front_context es(API_OPENGLES2, 100, 20);
    EXPECT_EQ(es.parse("void f();\n", STAGE_VERTEX, &s), "");
    EXPECT_TRUE(s->es_shader);
    EXPECT_EQ(s->language_version, 100u);
}

TEST(GlslVersion, CheckVersionMessage) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    glsl_compile_state *s = fx.state();
    s->language_version = 120;
    // Only the first line, the first column and the source number reach the message, as `0:3(7)`.
    // The end position, 3 and 12, is not printed.
    glsl_source_location loc{3, 7, 3, 12, 0};
    // The two numbers are the lowest desktop and the lowest ES version that would do. The state is
    // a desktop one at 120, so only the 130 counts for the result, yet the message names both. The
    // caller's text is the start of a sentence that the function completes with the current
    // version and the required ones.
    EXPECT_FALSE(glsl_check_version(s, 130, 100, &loc, "precision qualifiers are forbidden"));
    EXPECT_STREQ(s->info_log,
                 "0:3(7): error: precision qualifiers are forbidden in GLSL 1.20 (GLSL 1.30 or "
                 "GLSL ES 1.00 required)\n");
    // The bound is inclusive, so 120 satisfies a requirement of 120. The text plays no part when
    // the check passes.
    EXPECT_TRUE(glsl_check_version(s, 120, 100, &loc, "unused"));
    // A forced version takes precedence over the declared one: language_version is still 120, yet
    // the check for 400 below passes.
    s->forced_language_version = 400;
    EXPECT_TRUE(glsl_state_is_version(s, 400, 0));
    // Zero means that no version of that language is enough, not that every version is. A desktop
    // state at 400 therefore fails a requirement that names only ES 1.00.
    EXPECT_FALSE(glsl_state_is_version(s, 0, 100));
}

TEST(GlslExtensions, TableAndDirectives) {
    // Adding or removing a table row changes this count, and may also move the last row checked
    // below, at index 46.
    EXPECT_EQ(GLSL_EXT_COUNT, 47u);
    EXPECT_STREQ(glsl_extension_table[0].name, "GL_ARB_arrays_of_arrays");
    EXPECT_STREQ(glsl_extension_table[46].name, "GL_EXT_texture_array");
    // Each entry carries its own row number, which has to match the enumerator because the enable
    // and warn arrays are indexed by that enumerator.
    EXPECT_EQ(glsl_find_extension_entry("GL_ARB_texture_rectangle")->row,
              GLSL_EXT_ARB_texture_rectangle);
    // One letter short of a real name finds nothing: the lookup compares whole names, not
    // prefixes.
    EXPECT_EQ(glsl_find_extension_entry("GL_ARB_texture_rectangl"), nullptr);

    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Without this flag the directive would meet an extension the context does not offer, which is
    // reported as unsupported, as in the extension_mid_shader row.
    fx.flags()[EXT_ARB_gpu_shader5] = 1;
    glsl_compile_state *s = fx.state();
    // This extension is on before any directive has been processed, which gives the later "all"
    // directive a default to clear.
    EXPECT_TRUE(s->extension_enable[GLSL_EXT_ARB_texture_rectangle]);
    // "warn" is a form of enabling: it sets the enable entry as well as the warn entry.
    EXPECT_TRUE(glsl_process_extension_directive("GL_ARB_gpu_shader5", nullptr, "warn", nullptr, s));
    EXPECT_TRUE(s->extension_enable[GLSL_EXT_ARB_gpu_shader5] && s->extension_warn[GLSL_EXT_ARB_gpu_shader5]);
    // The state holds the same fact twice, in the array and in a field named after the extension.
    // A directive has to update both, and the disable case below checks both again.
    EXPECT_TRUE(s->ARB_gpu_shader5_enable);
    // "all: disable" clears every available row, the texture-rectangle default included.
    EXPECT_TRUE(glsl_process_extension_directive("all", nullptr, "disable", nullptr, s));
    EXPECT_FALSE(s->extension_enable[GLSL_EXT_ARB_gpu_shader5]);
    EXPECT_FALSE(s->extension_enable[GLSL_EXT_ARB_texture_rectangle]);
    EXPECT_FALSE(s->ARB_texture_rectangle_enable);
    // Covers all the directives above: none of them may leave even a warning.
    EXPECT_EQ(std::string(s->info_log), "");
    EXPECT_STREQ(glsl_stage_display_name(1), "tess ctrl");
    // An index as high as 9 still yields a string, the vertex shader's abbreviation, so a caller
    // gets text to print.
    EXPECT_STREQ(glsl_stage_abbreviation(9), "VS");
}

TEST(GlslParser, TablesAndTree) {
    // Pins the size of the parser's tables. A grammar change that adds or drops states fails here
    // and needs the new number.
    EXPECT_EQ(glsl_parser_state_count(), 559);
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    glsl_compile_state *s = nullptr;
    ASSERT_EQ(fx.parse("#version 450\n"
                       "struct S { float f; };\n"
                       "S s;\n"
                       "float a, b = 2.0;\n"
                       "void f(inout float x, float) {\n"
                       "  x = a, (b, a), b;\n"
                       "  if (x > 1.0) if (b < 0.0) x++; else --x;\n"
                       "  switch (int(x)) { default: x = 0.0; case 1: break; }\n"
                       "  for (int i = 0; i < 4; i++) { continue; }\n"
                       "  vec4 v = vec4(1.0); x = v.length();\n"
                       "  return;\n"
                       "}\n",
                       STAGE_VERTEX, &s),
              "");
    // The expected text is the printer's own layout, not the source, and spacing and line breaks
    // count. Literals are printed from their values, so 2.0 becomes 2.000000. Sequences get
    // parentheses of their own, which shows that `(b, a)` stayed a nested list inside `x = a, (b,
    // a), b` and was not flattened into it.
    EXPECT_EQ(dump_translation_unit(s),
              "struct S { float f ; } ; "
              "S s ; "
              "float a , b = 2.000000 ; "
              "void  f (inout float x float )"
              "{\n"
              "( x = a , ( b , a ) , b ) ; "
              "if ( x > 1.000000 ) if ( b < 0.000000 ) x ++ ; else -- x ; "
              "switch ( int ( x ) ) {\n"
              "default: \n\nx = 0.000000 ; \n"
              "case 1 : \n\nbreak; \n"
              "}\n"
              "for( int i = 0 ; ; i < 4 ; i ++ ) {\n"
              "continue; }\n"
              "vec4 v = vec4 ( 1.000000 ) ; x = v . length ( ) ; "
              "return ; "
              "}\n");
}

TEST(GlslParser, NestingIsBounded) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    // Operands nested in parentheses past the bound are an error, not a stack risk: on the
    // right of an operator, and alone.
    std::string nested = "float x = 1.0";
    // Each turn opens one more parenthesis to the right of a plus, so 1001 turns go one past the
    // limit of 1000. The line after closes them all, which leaves the depth as the only thing
    // wrong with the text.
    for (int i = 0; i < 1001; i++) nested += "+(1.0";
    nested += std::string(1001, ')') + ";\n";
    std::string log = fx.parse(nested.c_str());
    // Searches for the message instead of comparing the whole log, so the reported position is not
    // pinned.
    EXPECT_NE(log.find("nesting of expressions and statements exceeds 1000 levels"), std::string::npos) << log;
    log = fx.parse(("float z = " + std::string(1001, '(') + "1.0" + std::string(1001, ')') + ";\n").c_str());
    EXPECT_NE(log.find("nesting of expressions and statements exceeds 1000 levels"), std::string::npos) << log;
    // The text before the first block brace is 12 characters long, so brace number k stands in
    // column 12 + k. The column 5011 expected for the deepest input is therefore the 4999th brace.
    auto nested_blocks = [](int n) {
        std::string text = "void main() ";
        for (int i = 0; i < n; i++) text += "{";
        for (int i = 0; i < n; i++) text += "}";
        return text;
    };
    // 1500 blocks lie between the two bounds: past the 1000 levels that are counted, but still
    // short of the parser's own stack limit. The log therefore carries the nesting message and not
    // `memory exhausted`.
    log = fx.parse(nested_blocks(1500).c_str());
    EXPECT_NE(log.find("nesting of expressions and statements exceeds"), std::string::npos) << log;
    // Deeper still, the parser's own stack bound ends the parse first.
    EXPECT_EQ(fx.parse(nested_blocks(6000).c_str()), "0:1(5011): error: memory exhausted\n");
    // A chain of left-associative operators is no nesting, however long.
    for (const char *op : {"+", "*", "&&", "<<", "=="}) {
        std::string ok = "float y = 1.0";
        // 5000 operators are five times the nesting limit, so counting a level per operator would
        // fail here. The operand types do not matter: GLSL has no `&&` or `<<` on floats, but this
        // step only parses and checks no types.
        for (int i = 0; i < 5000; i++) ok += std::string(op) + "1.0";
        ok += ";\n";
        EXPECT_EQ(fx.parse(ok.c_str()), "") << op;
    }
    // 997 parentheses are accepted, against 1001 refused above. The counts between are not tested,
    // so the exact point where the limit takes effect is left open.
    std::string fine = "float w = " + std::string(997, '(') + "1.0" + std::string(997, ')') + ";\n";
    EXPECT_EQ(fx.parse(fine.c_str()), "");
}

TEST(GlslParser, LayoutRecords) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    glsl_compile_state *s = nullptr;
    EXPECT_EQ(fx.parse("#version 450\nlayout(std140) uniform;\nlayout(shared) uniform;\n"
                       "uniform B { float f; } b;\n",
                       STAGE_VERTEX, &s),
              "");
    // The later packing wins; the block starts from the default-uniform record.
    EXPECT_TRUE(s->default_uniform_qualifier->has(AST_Q_SHARED));
    // Packings exclude each other. Merging `shared` into the default record has to clear the
    // std140 bit, or later blocks would start out with both.
    EXPECT_FALSE(s->default_uniform_qualifier->has(AST_Q_STD140));
    // From here on the state pointer stands for the compute shader, so the checks on the uniform
    // defaults have to come before this parse.
    EXPECT_EQ(fx.parse("#version 450\nlayout(local_size_x = 64) in;\nvoid main() { }\n",
                       STAGE_COMPUTE, &s),
              "");
    auto *node = static_cast<ast_node *>(s->translation_unit.head());
    // The list hands out plain links, which are first cast to the common node class. The dynamic
    // cast then proves the node's kind and gives null for any other, so the assertion below stops
    // the test before the sizes are read.
    auto *cs = dynamic_cast<ast_cs_input_layout *>(node);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->local_size[0], 64u);
    // Sizes the shader leaves out become 1, not 0: `local_size_x = 64` alone gives 64 by 1 by 1.
    EXPECT_EQ(cs->local_size[1], 1u);
    EXPECT_EQ(cs->local_size[2], 1u);
}

}  // namespace

namespace {

// Checks that one call on the outermost braces gives every nested braced list its type. The
// initializer mixes braces with a `vec2(7.0)` constructor in the second matrix, so both kinds of
// element occur side by side.
TEST(GlslAst, AggregateTypesReachNestedInitializers) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    glsl_compile_state *s = nullptr;
    ASSERT_EQ(fx.parse("#version 450\n"
                       "mat2 m[2] = { { {1.0, 2.0}, {3.0, 4.0} }, { {5.0, 6.0}, vec2(7.0) } };\n",
                       STAGE_VERTEX, &s),
              "");
    // These casts are unchecked. They hold because the source has a single declaration, of one
    // variable, so the first node of each list is the one wanted.
    auto *list = static_cast<ast_declarator_list *>(static_cast<ast_node *>(s->translation_unit.head()));
    auto *decl = static_cast<ast_declaration *>(static_cast<ast_node *>(list->declarations.head()));
    // Has to stop the test on failure, since the cast on the next line is valid only for a braced
    // list.
    ASSERT_EQ(decl->initializer->oper, ast_aggregate);
    auto *outer = static_cast<ast_aggregate_initializer *>(decl->initializer);
    const glsl_type_desc *array = glsl_type_lookup_array(&glsl_type_mat2, 2);
    // The type is passed down one level at a time: the outer list gets the array of two mat2, each
    // of its elements mat2, and each braced column inside those vec2.
    glsl_set_aggregate_type(array, outer);
    EXPECT_EQ(outer->constructor_type, array);
    // Steps past the first matrix to the second, `{ {5.0, 6.0}, vec2(7.0) }`.
    auto *second = static_cast<ast_aggregate_initializer *>(
        static_cast<ast_node *>(outer->expressions.head()->next));
    EXPECT_EQ(second->constructor_type, &glsl_type_mat2);
    // Takes the first column, `{5.0, 6.0}`. Its neighbour `vec2(7.0)` is a constructor call and
    // not a braced list, so this cast would be wrong for it.
    auto *column = static_cast<ast_aggregate_initializer *>(
        static_cast<ast_node *>(second->expressions.head()));
    EXPECT_EQ(column->constructor_type, &glsl_type_vec2);
    // Printed after the types were set, to show that they do not alter the output: the lists still
    // appear as bare braces.
    EXPECT_EQ(dump_translation_unit(s),
              "mat2 m [ 2 ] = { { { 1.000000 , 2.000000 } , { 3.000000 , 4.000000 } } , "
              "{ { 5.000000 , 6.000000 } , vec2 ( 7.000000 ) } } ; ");
}

TEST(GlslAst, AnonymousStructuresGetDistinctNames) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    glsl_compile_state *s = nullptr;
    ASSERT_EQ(fx.parse("struct { float f; } a;\nstruct { int i; } b;\n", STAGE_VERTEX, &s), "");
    // Follows the declaration to the structure defined inside its type. This works only for nodes
    // such as `struct { ... } a;`, where the type specifier holds a structure.
    auto name_of = [](exec_node *n) {
        auto *list = static_cast<ast_declarator_list *>(static_cast<ast_node *>(n));
        return std::string(list->type->specifier->structure->name);
    };
    std::string first = name_of(s->translation_unit.head());
    std::string second = name_of(s->translation_unit.head()->next);
    // The hash sign cannot occur in a GLSL identifier, so a generated name never collides with one
    // the shader declares. What follows the prefix is not pinned, only that it differs between the
    // two structures.
    EXPECT_EQ(first.rfind("#anon_struct_", 0), 0u);
    EXPECT_NE(first, second);
}

}  // namespace
