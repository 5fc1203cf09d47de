// GLSL IR to the intermediate form and ZIRC tokens: front-end shaders translated and listed,
// the intermediate core, the clean-up passes, failures that fail the link, and numbers from
// the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <bit>
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "glsl/ir_operations.h"
#include "pipe/format/u_format_enum.h"
#include "pipe/zirc/zirc_token.h"
#include "st_glsl_to_zirc_fixture.h"
#include "util/pool.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_program.h"

namespace {

// The checker counts problems only with ZIRC_PRINT_SANITY set, read once per process.
const bool sanity_set = [] { return setenv("ZIRC_PRINT_SANITY", "1", 1) == 0; }();

constexpr const char *io3 =
    "#version 330\n#extension GL_ARB_separate_shader_objects : require\nlayout(location=0) in vec4 a; layout(location=1) in vec4 b; layout(location=2) in vec4 c;\n"
    "layout(location=0) out vec4 o;\n";
// The same at 4.00, where sampler arrays may be indexed at run time.
constexpr const char *io4 =
    "#version 400\n#extension GL_ARB_separate_shader_objects : require\nlayout(location=0) in vec4 a; layout(location=1) in vec4 b; layout(location=2) in vec4 c;\n"
    "layout(location=0) out vec4 o;\n";

struct listing_case {
    const char *name;
    const char *source;
    const char *listing;
    bool native = true;     // the context's native integers
    uint32_t if_depth = 0;  // ifs nested deeper become conditional moves
    const char *head = nullptr;  // null: io3
};

const listing_case listing_cases[] = {
    {"MultiplyAddIsOneMad", "void main() { o = a * b + c; }\n",
     "MAD OUTPUT[4], INPUT[26].xyzw, INPUT[27].xyzw, INPUT[28].xyzw\nEND\n"},
    {"ProductInEitherOperand", "void main() { o = c + a * b; }\n",
     "MAD OUTPUT[4], INPUT[26].xyzw, INPUT[27].xyzw, INPUT[28].xyzw\nEND\n"},
    // A constant less a constant times a value is one MAD with the value negated (smoothstep's
    // 3 - 2t), the constant factor on either side; a value less such a product, a constant less
    // a product of two values, and a factor of zero keep the MUL and the subtraction.
    // Channels no later instruction reads on any path go, though each is read on its way (a
    // value scaled and then only partly used); a channel the next iteration reads, or one read
    // after the loop, stays.
    {"ChannelsReadOnlyOnTheirWayGo",
     "void main() { vec4 s = vec4(0.0); for (int i = 0; i < 4; ++i) { vec4 p = a * float(i) + b; p.xyz = p.xyz * c.x; "
     "s.x += p.x + p.w; } o = s; }\n",
     "MOV TEMP[0], IMM[0].xyzw\nMOV TEMP[1].x, IMM[1].xxxx\nBGNLOOP\nISGE TEMP[2].x, TEMP[1].xxxx, IMM[2].xxxx\nUIF TEMP[2].xxxx\n"
     "BRK\nENDIF\nI2F TEMP[2].x, TEMP[1].xxxx\nMAD TEMP[3].xw, INPUT[26].xyzw, TEMP[2].xxxx, INPUT[27].xyzw\n"
     "MUL TEMP[3].x, TEMP[3].xyzz, INPUT[28].xxxx\nADD TEMP[2].x, TEMP[3].xxxx, TEMP[3].wwww\n"
     "ADD TEMP[0].x, TEMP[0].xxxx, TEMP[2].xxxx\nUADD TEMP[1].x, TEMP[1].xxxx, IMM[3].xxxx\nENDLOOP\nMOV OUTPUT[4], TEMP[0].xyzw\n"
     "END\n"},
    // A value read on each side of a condition that breaks out of its loop keeps the channels
    // either side reads, no others; one stored before the loop and read only after it, with a
    // break between, keeps what is read after the loop.
    {"ChannelsReadPastABreakStay",
     "void main() { vec4 s = vec4(0.0), q = c; for (int i = 0; i < 4; ++i) { vec4 p = a * float(i); "
     "if (p.x > b.x) { q = p * 2.0; break; } s.x += p.y; } o = s + q.w; }\n",
     "MOV TEMP[0], IMM[0].xyzw\nMOV TEMP[1].w, INPUT[28].xyzw\nMOV TEMP[2].x, IMM[1].xxxx\nBGNLOOP\n"
     "ISGE TEMP[3].x, TEMP[2].xxxx, IMM[2].xxxx\nUIF TEMP[3].xxxx\nBRK\nENDIF\nI2F TEMP[3].x, TEMP[2].xxxx\n"
     "MUL TEMP[4].xyw, INPUT[26].xyzw, TEMP[3].xxxx\nFSLT TEMP[3].x, INPUT[27].xxxx, TEMP[4].xxxx\nUIF TEMP[3].xxxx\n"
     "MUL TEMP[1].w, TEMP[4].xyzw, IMM[3].xxxx\nBRK\nENDIF\nADD TEMP[0].x, TEMP[0].xxxx, TEMP[4].yyyy\n"
     "UADD TEMP[2].x, TEMP[2].xxxx, IMM[4].xxxx\nENDLOOP\nADD OUTPUT[4], TEMP[0].xyzw, TEMP[1].wwww\nEND\n"},
    {"ChannelsTheNextIterationReadsStay",
     "void main() { vec4 s = vec4(0.0), p = a; for (int i = 0; i < 4; ++i) { s.x += p.y; p = b * float(i); } o = s; }\n",
     "MOV TEMP[0], IMM[0].xyzw\nMOV TEMP[1].y, INPUT[26].xyzw\nMOV TEMP[2].x, IMM[1].xxxx\nBGNLOOP\n"
     "ISGE TEMP[3].x, TEMP[2].xxxx, IMM[2].xxxx\nUIF TEMP[3].xxxx\nBRK\nENDIF\nADD TEMP[0].x, TEMP[0].xxxx, TEMP[1].yyyy\n"
     "I2F TEMP[3].x, TEMP[2].xxxx\nMUL TEMP[1].y, INPUT[27].xyzw, TEMP[3].xxxx\nUADD TEMP[2].x, TEMP[2].xxxx, IMM[3].xxxx\n"
     "ENDLOOP\nMOV OUTPUT[4], TEMP[0].xyzw\nEND\n"},
    {"ChannelsReadAfterTheLoopStay",
     "void main() { vec4 s = vec4(0.0), p = a; for (int i = 0; i < 4; ++i) { s.x += p.y; p = b * float(i); } o = s + p.z; }\n",
     "MOV TEMP[0], IMM[0].xyzw\nMOV TEMP[1].yz, INPUT[26].xyzw\nMOV TEMP[2].x, IMM[1].xxxx\nBGNLOOP\n"
     "ISGE TEMP[3].x, TEMP[2].xxxx, IMM[2].xxxx\nUIF TEMP[3].xxxx\nBRK\nENDIF\nADD TEMP[0].x, TEMP[0].xxxx, TEMP[1].yyyy\n"
     "I2F TEMP[3].x, TEMP[2].xxxx\nMUL TEMP[1].yz, INPUT[27].xyzw, TEMP[3].xxxx\nUADD TEMP[2].x, TEMP[2].xxxx, IMM[3].xxxx\n"
     "ENDLOOP\nADD OUTPUT[4], TEMP[0].xyzw, TEMP[1].zzzz\nEND\n"},
    // A select of 1.0 and 0.0 by a float compare is the compare storing 1.0 or 0.0 (operands
    // swapped for > and <=); other values, or the values the other way round, keep the mask
    // compare and the select.
    {"SelectOfOneAndZeroByACompareIsTheCompare",
     "void main() { o = vec4(a.x >= b.x ? 1.0 : 0.0, a.y < b.y ? 1.0 : 0.0, a.z > b.z ? 1.0 : 0.0, a.w <= b.w ? 1.0 : 0.0); }\n",
     "SGE TEMP[0].x, INPUT[26].xxxx, INPUT[27].xxxx\nSLT TEMP[1].x, INPUT[26].yyyy, INPUT[27].yyyy\nMOV TEMP[0].y, TEMP[1].xxxx\n"
     "SLT TEMP[1].x, INPUT[27].zzzz, INPUT[26].zzzz\nMOV TEMP[0].z, TEMP[1].xxxx\nSGE TEMP[1].x, INPUT[27].wwww, INPUT[26].wwww\n"
     "MOV TEMP[0].w, TEMP[1].xxxx\nMOV OUTPUT[4], TEMP[0].xyzw\nEND\n"},
    {"SelectOfOtherValuesStays", "void main() { o = vec4(a.x >= b.x ? 0.0 : 1.0, a.y < b.y ? 2.0 : 0.0, 0.0, 1.0); }\n",
     "MOV TEMP[0].zw, IMM[0].yyxy\nFSGE TEMP[1].x, INPUT[26].xxxx, INPUT[27].xxxx\nUCMP TEMP[0].x, TEMP[1].xxxx, IMM[1].xxxx, IMM[2].xxxx\n"
     "FSLT TEMP[1].x, INPUT[26].yyyy, INPUT[27].yyyy\nUCMP TEMP[1].x, TEMP[1].xxxx, IMM[3].xxxx, IMM[1].xxxx\n"
     "MOV TEMP[0].y, TEMP[1].xxxx\nMOV OUTPUT[4], TEMP[0].xyzw\nEND\n"},
    {"ConstantLessConstantProductIsOneMad", "void main() { o = vec4(3.0) - vec4(2.0) * a; }\n",
     "MAD OUTPUT[4], IMM[0].xyzw, -INPUT[26].xyzw, IMM[1].xyzw\nEND\n"},
    {"ConstantLessProductConstantSecond", "void main() { o = 1.5 - a * 0.5; }\n",
     "MAD OUTPUT[4], -INPUT[26].xyzw, IMM[0].xxxx, IMM[1].xxxx\nEND\n"},
    {"ValueLessConstantProductStays", "void main() { o = b - 2.0 * a; }\n",
     "MUL TEMP[0], IMM[0].xxxx, INPUT[26].xyzw\nADD OUTPUT[4], INPUT[27].xyzw, -TEMP[0].xyzw\nEND\n"},
    {"ConstantLessProductOfValuesStays", "void main() { o = 3.0 - a * b; }\n",
     "MUL TEMP[0], INPUT[26].xyzw, INPUT[27].xyzw\nADD OUTPUT[4], IMM[0].xxxx, -TEMP[0].xyzw\nEND\n"},
    {"ConstantLessProductWithZeroFactorStays", "void main() { o = 3.0 - vec4(2.0, 0.0, 1.0, 1.0) * a; }\n",
     "MUL TEMP[0], IMM[1].xyzw, INPUT[26].xyzw\nADD OUTPUT[4], IMM[0].xxxx, -TEMP[0].xyzw\nEND\n"},
    {"WriteMaskTakesSelectorsInOrder", "void main() { o = c; o.yz = a.xy; }\n",
     "MOV OUTPUT[4].xw, INPUT[28].xxxw\nMOV OUTPUT[4].yz, INPUT[26].yxyy\nEND\n"},
    {"NegationIsAnOperandSign", "void main() { o = -a; }\n", "MOV OUTPUT[4], -INPUT[26].xyzw\nEND\n"},
    {"GreaterSwapsTheOperands", "void main() { o = vec4(greaterThan(a, b)); }\n",
     "FSLT TEMP[0], INPUT[27].xyzw, INPUT[26].xyzw\nAND OUTPUT[4], TEMP[0].xyzw, IMM[0].xyzw\nEND\n"},
    {"ScalarOpcodesPerChannel", "void main() { o = vec4(exp2(a.xxy), 1.0); }\n",
     "MOV TEMP[0].w, IMM[0].xxxx\nEX2 TEMP[1].xy, INPUT[26].xxxx\nEX2 TEMP[1].z, INPUT[26].yyyy\n"
     "MOV TEMP[0].xyz, TEMP[1].xyzx\nMOV OUTPUT[4], TEMP[0].xyzw\nEND\n"},
    // A branch that computes (not a plain value) keeps the flow.
    {"IfElseWithNativeIntegers", "void main() { o = a; if (a.x > b.x) o = b + c; else o = c; }",
     "MOV OUTPUT[4], INPUT[26].xyzw\nFSLT TEMP[0].x, INPUT[27].xxxx, INPUT[26].xxxx\nUIF TEMP[0].xxxx\n"
     "ADD OUTPUT[4], INPUT[27].xyzw, INPUT[28].xyzw\nELSE\nMOV OUTPUT[4], INPUT[28].xyzw\nENDIF\nEND\n",
     true, 8},
    // Two plain values picked by a condition: one select (for 1.0 and 0.0 the compare storing
    // them), no flow, in a loop as outside one.
    {"ConditionalValuesAreOneSelect", "void main() { o = vec4(a.x >= b.x ? 1.0 : 0.0); }",
     "SGE TEMP[0].x, INPUT[26].xxxx, INPUT[27].xxxx\nMOV OUTPUT[4], TEMP[0].xxxx\nEND\n",
     true, 8},
    {"IfElseOfPlainVectorsIsOneSelect", "void main() { vec4 v; if (a.x < b.x) v = b; else v = vec4(0.5); o = v; }",
     "FSLT TEMP[0].x, INPUT[26].xxxx, INPUT[27].xxxx\nUCMP OUTPUT[4], TEMP[0].xxxx, INPUT[27].xyzw, IMM[0].xyzw\nEND\n",
     true, 8},
    {"SelectInALoopLeavesNoFlow",
     "uniform int n; void main() { float s = 0.0; for (int i = 0; i < n; ++i) s += (a.x >= b.x + float(i) ? 1.0 : 0.0); "
     "o = vec4(s); }",
     "MOV TEMP[0].x, IMM[0].xxxx\nMOV TEMP[1].x, IMM[1].xxxx\nBGNLOOP\nISGE TEMP[2].x, TEMP[1].xxxx, UNIFORM[0].xxxx\n"
     "UIF TEMP[2].xxxx\nBRK\nENDIF\nI2F TEMP[2].x, TEMP[1].xxxx\nADD TEMP[2].x, INPUT[27].xxxx, TEMP[2].xxxx\n"
     "SGE TEMP[2].x, INPUT[26].xxxx, TEMP[2].xxxx\nADD TEMP[0].x, TEMP[0].xxxx, TEMP[2].xxxx\n"
     "UADD TEMP[1].x, TEMP[1].xxxx, IMM[2].xxxx\nENDLOOP\n"
     "MOV OUTPUT[4], TEMP[0].xxxx\nEND\n",
     true, 8},
    {"DiscardUnderACondition", "void main() { o = a; if (a.x > b.x) discard; }",
     "MOV OUTPUT[4], INPUT[26].xyzw\nFSLT TEMP[0].x, INPUT[27].xxxx, INPUT[26].xxxx\n"
     "AND TEMP[0].x, TEMP[0].xxxx, IMM[0].xyzw\nKILL_IF -TEMP[0].xxxx\nEND\n",
     true, 8},
    // The condition a < 0 needs no comparison of its own: CMP reads the sign of a.
    {"ConditionalMoveReadsTheSign", "void main() { o = b; if (a.x < 0.0) o = c; }",
     "MOV OUTPUT[4], INPUT[27].xyzw\nCMP OUTPUT[4], INPUT[26].xxxx, INPUT[28].xyzw, OUTPUT[4].xyzw\nEND\n", false},
    {"FloatBooleans", "void main() { bool p = a.x > 0.5; bool q = b.x > 0.5; o = vec4(p && !q); }",
     "SLT TEMP[0].x, IMM[0].xxxx, INPUT[26].xxxx\nSGE TEMP[1].x, IMM[0].xxxx, INPUT[27].xxxx\n"
     "MUL TEMP[0].x, TEMP[0].xxxx, TEMP[1].xxxx\nMOV OUTPUT[4], TEMP[0].xxxx\nEND\n",
     false},
    {"AnyInAFragmentProgramIsOneSaturatedDot", "void main() { o = vec4(any(greaterThan(a, b))); }",
     "SLT TEMP[0], INPUT[27].xyzw, INPUT[26].xyzw\nDP4_SAT TEMP[0].x, TEMP[0].xyzw, TEMP[0].xyzw\n"
     "MOV OUTPUT[4], TEMP[0].xxxx\nEND\n",
     false},
};

class Listing : public testing::TestWithParam<listing_case> {};

TEST_P(Listing, MatchesAndPassesTheChecker) {
    zirc_fixture f(GetParam().native);
    f.fx.ctx->limits.compiler_options[4].max_if_depth = GetParam().if_depth;
    const std::string source = std::string(GetParam().head ? GetParam().head : io3) + GetParam().source;
    ASSERT_TRUE(f.translate(source.c_str())) << f.log;
    EXPECT_EQ(f.listing(), GetParam().listing);
    EXPECT_NE(f.make_tokens(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(GlslToZirc, Listing, testing::ValuesIn(listing_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GlslToZirc, ProjectiveTextureIsTxp) {
    zirc_fixture f;
    f.samplers["s"] = {3, true};
    ASSERT_TRUE(f.translate("#version 120\nuniform sampler2D s; varying vec4 v;\n"
                            "void main() { gl_FragColor = texture2DProj(s, v); }\n"))
        << f.log;
    EXPECT_EQ(f.listing(),
              "MOV TEMP[0].xy, INPUT[26].xyyy\nMOV TEMP[0].w, INPUT[26].wwww\nTXP TEMP[0], TEMP[0].xyzw\n"
              "MOV OUTPUT[2], TEMP[0].xyzw\nEND\n");
    EXPECT_EQ(f.v->sampler_mask, 1 << 3);
    EXPECT_EQ(f.program->samplers_used, 1u << 3);
    EXPECT_NE(f.make_tokens(), nullptr);
}

// Texture operand layouts; sampler s is bound to unit 1, and s[k] to units 1 and up.
const listing_case texture_cases[] = {
    {"FetchTakesTheLevelInW", "uniform sampler2D s; void main() { o = texelFetch(s, ivec2(a.xy), 1); }",
     "F2I TEMP[0].xy, INPUT[26].xyyy\nMOV TEMP[0].w, IMM[0].xxxx\n"
     "TXF TEMP[0], TEMP[0].xyzw\nMOV OUTPUT[4], TEMP[0].xyzw\nEND\n"},
    {"SizeQueryReadsOnlyTheLevel", "uniform sampler2D s; void main() { o = vec4(textureSize(s, 0), 0, 1); }",
     "MOV TEMP[0].zw, IMM[0].yyxy\nTXQ TEMP[1].xy, IMM[1].xxxx\nI2F TEMP[0].xy, TEMP[1].xyyy\n"
     "MOV OUTPUT[4], TEMP[0].xyzw\nEND\n"},
    // Coordinate, reference and projector all come from a: the copies fold into one operand.
    {"ShadowProjectionIsTxp", "uniform sampler2DShadow s; void main() { o = vec4(textureProj(s, a)); }",
     "TXP TEMP[0].x, INPUT[26].xyzw\nMOV OUTPUT[4], TEMP[0].xxxx\nEND\n"},
    {"ProjectedLodDividesInTheShader", "uniform sampler2D s; void main() { o = textureProjLod(s, a, 1.0); }",
     "MOV TEMP[0].xy, INPUT[26].xyyy\nRCP TEMP[0].w, INPUT[26].wwww\nMUL TEMP[0].xyz, TEMP[0].xyzw, TEMP[0].wwww\n"
     "MOV TEMP[0].w, IMM[0].xxxx\nTXL TEMP[0], TEMP[0].xyzw\nMOV OUTPUT[4], TEMP[0].xyzw\nEND\n"},
    {"DynamicSamplerIndexLoadsAddressTwo", "uniform sampler2D s[4]; uniform int k; void main() { o = texture(s[k], a.xy); }",
     "UARL ADDR[2].x, UNIFORM[0].xxxx\nTEX TEMP[0], INPUT[26].xyyy\n"
     "MOV OUTPUT[4], TEMP[0].xyzw\nEND\n", true, 0, io4},
};

class TextureListing : public testing::TestWithParam<listing_case> {};

TEST_P(TextureListing, MatchesAndPassesTheChecker) {
    zirc_fixture f;
    f.samplers["s"] = {1, true};
    const std::string source = std::string(GetParam().head ? GetParam().head : io3) + GetParam().source + "\n";
    ASSERT_TRUE(f.translate(source.c_str())) << f.log;
    EXPECT_EQ(f.listing(), GetParam().listing);
    EXPECT_TRUE(f.linked);
    EXPECT_NE(f.make_tokens(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(GlslToZirc, TextureListing, testing::ValuesIn(texture_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GlslToZirc, DynamicSamplerIndexWarnsAndUsesEveryElement) {
    zirc_fixture f;
    f.samplers["s"] = {1, true};
    ASSERT_TRUE(f.translate((std::string(io4) + "uniform sampler2D s[4]; uniform int k;\n"
                                                "void main() { o = texture(s[k], a.xy); }\n")
                                .c_str()));
    EXPECT_EQ(f.log,
              "warning: Variable sampler array index unsupported.\nThis feature of the language was removed in GLSL "
              "1.20 and is unlikely to be supported for 1.10 in Vorn.\n");
    EXPECT_TRUE(f.linked);
    EXPECT_EQ(f.v->sampler_mask, 0xF << 1);
}

TEST(GlslToZirc, DoubleVec3AddIsThreeInstructions) {
    zirc_fixture f;
    ASSERT_TRUE(f.translate("#version 400\nlayout(location=0) out vec4 o;\nuniform dvec3 d; uniform dvec3 e;\n"
                            "void main() { dvec3 r = d + e; o = vec4(r, 1.0); }\n"))
        << f.log;
    const std::string l = f.listing();
    // x -> r.xy, y -> r.zw, z -> (r+1).xy; the second register of each operand is read as xy.
    EXPECT_NE(l.find("DADD TEMP[1].xy, UNIFORM[2].xyxy, UNIFORM[0].xyxy\n"
                     "DADD TEMP[1].zw, UNIFORM[2].zwzw, UNIFORM[0].zwzw\n"
                     "DADD TEMP[2].xy, UNIFORM[3].xyxy, UNIFORM[1].xyxy\nD2F"),
              std::string::npos)
        << l;
}

TEST(GlslToZirc, SamplerArrayElementAddsItsIndexToTheUnit) {
    zirc_fixture f;
    f.samplers["s"] = {4, true};
    ASSERT_TRUE(f.translate("#version 330\n#extension GL_ARB_separate_shader_objects : require\nuniform sampler2D s[3]; layout(location=0) in vec2 t;\n"
                            "layout(location=0) out vec4 o;\nvoid main() { o = texture(s[2], t); }\n"))
        << f.log;
    EXPECT_EQ(f.v->sampler_mask, 1 << 6);
    EXPECT_TRUE(f.linked);
    EXPECT_EQ(f.log, "");
}

TEST(GlslToZirc, SamplerUnitsPastTheLimitFailTheLink) {
    zirc_fixture f;
    f.samplers["s"] = {15, true};  // element 2 is unit 17, past the context's 16 units
    f.translate("#version 330\n#extension GL_ARB_separate_shader_objects : require\nuniform sampler2D s[3]; layout(location=0) in vec2 t;\n"
                "layout(location=0) out vec4 o;\nvoid main() { o = texture(s[2], t); }\n");
    EXPECT_FALSE(f.linked);
    EXPECT_EQ(f.log, "error: sampler unit 17 is beyond the unit limit\n");
    EXPECT_EQ(f.v->sampler_mask, 0);
}

TEST(GlslToZirc, SamplerLookupFailuresFailTheLink) {
    const char *source = "#version 330\n#extension GL_ARB_separate_shader_objects : require\nuniform sampler2D s; layout(location=0) in vec2 t;\n"
                         "layout(location=0) out vec4 o;\nvoid main() { o = texture(s, t); }\n";
    zirc_fixture missing;
    missing.translate(source);
    EXPECT_FALSE(missing.linked);
    missing.uniform_names.clear();
    zirc_fixture inactive;
    inactive.samplers["s"] = {1, false};
    inactive.translate(source);
    EXPECT_FALSE(inactive.linked);
    EXPECT_EQ(inactive.log,
              "error: cannot return a sampler named s, because it is not used in this shader stage. This is a "
              "driver bug.\n");
}

// A visitor over a hand-made list, for the cases the front end does not produce.
struct bare_visitor {
    zirc_fixture f;
    bare_visitor() {
        f.program = static_cast<gl_stage_program *>(calloc(1, sizeof(gl_fragment_stage_program)));
        _vorn_init_stage_program(f.program, GL_FRAGMENT_PROGRAM_ARB, 1);
        f.program->parameters = _vorn_parameter_list_create(4);
        f.v = std::make_unique<glsl_to_zirc_visitor>();
        f.v->ctx = f.fx.ctx.get();
        f.v->stage_program = f.program;
        f.v->glsl_program = &f.view;
        f.v->has_native_integers = true;
    }
    st_zirc_src temp(int index) {
        st_zirc_src s = st_zirc_undef_src();
        s.file = PROGRAM_TEMP;
        s.index = index;
        s.type = GLSL_KIND_FLOAT;
        return s;
    }
    st_zirc_src input(int index) {
        st_zirc_src s = temp(0);
        s.file = PROGRAM_INPUT;
        s.index = index;
        return s;
    }
    st_zirc_dst out(int index) {
        st_zirc_dst d = st_zirc_dst_from_src(temp(0));
        d.file = PROGRAM_OUTPUT;
        d.index = index;
        return d;
    }
};

TEST(GlslToZirc, RenumberingMakesTemporariesDense) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    v->next_temp_index = 10;
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(1)), b.temp(9));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(4)), b.temp(1));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, b.out(2), b.temp(4), b.temp(9));
    st_zirc_renumber_temps(v);
    EXPECT_EQ(b.f.listing(),
              "MOV TEMP[0], TEMP[2].xyzw\nMOV TEMP[1], TEMP[0].xyzw\nADD OUTPUT[2], TEMP[1].xyzw, TEMP[2].xyzw\n");
    EXPECT_EQ(v->next_temp_index, 3);
    // A saturating write to temporary 3, which nothing reads, moves past the read ones: 5
    // becomes 3.
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(3)), b.temp(1))->saturate = true;
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(5)), b.temp(1));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, b.out(2), b.temp(5));
    v->next_temp_index = 6;
    st_zirc_renumber_temps(v);
    EXPECT_EQ(b.f.listing().substr(b.f.listing().find("ADD")),
              "ADD OUTPUT[2], TEMP[1].xyzw, TEMP[2].xyzw\nMOV_SAT TEMP[4], TEMP[1].xyzw\nMOV TEMP[3], TEMP[1].xyzw\n"
              "MOV OUTPUT[2], TEMP[3].xyzw\n");
    EXPECT_EQ(v->next_temp_index, 5);
}

TEST(GlslToZirc, MergeJoinsDisjointLifetimesOnly) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    v->next_temp_index = 4;
    // 1 lives over instructions 0-1, 2 over 2-3, 3 over 1-3: 2 may take 1's place, 3 may not.
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(1)), b.temp(0));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, st_zirc_dst_from_src(b.temp(3)), b.temp(1), b.temp(1));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(2)), b.temp(0));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, b.out(2), b.temp(2), b.temp(3));
    st_zirc_merge_temps(v);
    EXPECT_EQ(b.f.listing(),
              "MOV TEMP[1], TEMP[0].xyzw\nADD TEMP[3], TEMP[1].xyzw, TEMP[1].xyzw\nMOV TEMP[1], TEMP[0].xyzw\n"
              "ADD OUTPUT[2], TEMP[1].xyzw, TEMP[3].xyzw\n");
}

// Inside a loop, a temporary written and last read within one iteration frees its register
// for a later one of the same iteration; one read before it is written in the body holds a
// value from the previous iteration and keeps its register through the whole loop.
TEST(GlslToZirc, MergeInsideLoopsKeepsCarriedValues) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    v->next_temp_index = 4;
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_BGNLOOP, st_zirc_undef_dst());
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(1)), b.temp(0));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, b.out(2), b.temp(1), b.temp(1));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(2)), b.temp(0));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, b.out(2), b.temp(2), b.temp(3));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(3)), b.temp(0));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ENDLOOP, st_zirc_undef_dst());
    st_zirc_merge_temps(v);
    EXPECT_EQ(b.f.listing(),
              "BGNLOOP\nMOV TEMP[1], TEMP[0].xyzw\nADD OUTPUT[2], TEMP[1].xyzw, TEMP[1].xyzw\nMOV TEMP[1], TEMP[0].xyzw\n"
              "ADD OUTPUT[2], TEMP[1].xyzw, TEMP[3].xyzw\nMOV TEMP[3], TEMP[0].xyzw\nENDLOOP\n");
}

// Nested loops: a value made before both loops and read in the inner one lives to the end of
// the outer one, and one made in the inner body and read after it in the outer body lives
// through the outer loop; a value made and read inside one iteration of either body keeps its
// plain range. 4, after both loops, takes 1's register; 3, late in the outer body, takes
// that of 5, which lives only inside the inner body.
TEST(GlslToZirc, MergeWidensRangesOverNestedLoops) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    v->next_temp_index = 6;
    auto mov = [&](int to) { st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(to)), b.temp(0)); };
    auto use = [&](int t) { st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, b.out(2), b.temp(t), b.temp(t)); };
    auto mark = [&](uint32_t opcode) { st_zirc_emit1(v, nullptr, opcode, st_zirc_undef_dst()); };
    mov(1);
    mark(ZIRC_OPCODE_BGNLOOP);
    mark(ZIRC_OPCODE_BGNLOOP);
    use(1);
    mov(5);
    use(5);
    mov(2);
    mark(ZIRC_OPCODE_ENDLOOP);
    use(2);
    mov(3);
    use(3);
    mark(ZIRC_OPCODE_ENDLOOP);
    mov(4);
    use(4);
    st_zirc_merge_temps(v);
    EXPECT_EQ(b.f.listing(),
              "MOV TEMP[1], TEMP[0].xyzw\nBGNLOOP\nBGNLOOP\nADD OUTPUT[2], TEMP[1].xyzw, TEMP[1].xyzw\n"
              "MOV TEMP[5], TEMP[0].xyzw\nADD OUTPUT[2], TEMP[5].xyzw, TEMP[5].xyzw\nMOV TEMP[2], TEMP[0].xyzw\nENDLOOP\n"
              "ADD OUTPUT[2], TEMP[2].xyzw, TEMP[2].xyzw\nMOV TEMP[5], TEMP[0].xyzw\n"
              "ADD OUTPUT[2], TEMP[5].xyzw, TEMP[5].xyzw\nENDLOOP\nMOV TEMP[1], TEMP[0].xyzw\n"
              "ADD OUTPUT[2], TEMP[1].xyzw, TEMP[1].xyzw\n");
}

TEST(GlslToZirc, CopiesPropagateAndDeadWritesGo) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    v->next_temp_index = 4;
    st_zirc_src in = b.temp(0);
    in.file = PROGRAM_INPUT;
    in.index = 26;
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(1)), in);
    // Two writes of temporary 3 with no read between: the first dies.
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(3)), in);
    st_zirc_insn *sat = st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(2)), in);
    sat->saturate = true;  // never removed, though nothing reads it
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, st_zirc_dst_from_src(b.temp(3)), b.temp(1), in);
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, b.out(2), b.temp(3));
    st_zirc_propagate_copies(v);
    while (st_zirc_remove_dead_writes(v) != 0) {
    }
    EXPECT_EQ(b.f.listing(),
              "MOV_SAT TEMP[2], INPUT[26].xyzw\nADD TEMP[3], INPUT[26].xyzw, INPUT[26].xyzw\n"
              "MOV OUTPUT[2], TEMP[3].xyzw\n");
}

// Lists for the loop-invariant motion in a short form, one instruction a line: the mnemonic
// in lower case, then the operands, tN a temporary, "in" an input, "u" a uniform, "o" an output.
struct short_list {
    bare_visitor b;
    st_zirc_src operand(const std::string &w) {
        st_zirc_src s = b.temp(0);
        if (w == "in") s.file = PROGRAM_INPUT, s.index = 26;
        else if (w == "u") s.file = PROGRAM_UNIFORM, s.index = 0;
        else s.index = std::atoi(w.c_str() + 1);
        return s;
    }
    void build(const char *text) {
        glsl_to_zirc_visitor *v = b.f.v.get();
        v->next_temp_index = 16;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string name, w;
            words >> name;
            if (name.empty()) continue;
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            uint32_t opcode = 0;
            while (opcode < ZIRC_OPCODE_COUNT && name != zirc_opcode_mnemonic(opcode)) ++opcode;
            ASSERT_LT(opcode, ZIRC_OPCODE_COUNT) << name;
            const zirc_opcode_info *info = zirc_opcode_info_lookup(opcode);
            st_zirc_dst dst = st_zirc_undef_dst();
            if (info->num_dst && words >> w) dst = w == "o" ? b.out(2) : st_zirc_dst_from_src(operand(w));
            st_zirc_src src[4] = {st_zirc_undef_src(), st_zirc_undef_src(), st_zirc_undef_src(), st_zirc_undef_src()};
            for (int k = 0; k < 4 && words >> w; ++k) src[k] = operand(w);
            st_zirc_emit1(v, nullptr, opcode, dst, src[0], src[1], src[2], src[3]);
        }
    }
    std::string text() const {
        std::string out;
        // Appends " name" of an operand (built by appends: GCC 12 at -O3 misreads "t" + string).
        auto name = [](std::string &line, int32_t file, int32_t index) {
            line += ' ';
            if (file == PROGRAM_INPUT) line += "in";
            else if (file == PROGRAM_UNIFORM) line += 'u';
            else if (file == PROGRAM_OUTPUT) line += 'o';
            else line += 't', line += std::to_string(index);
        };
        for (const exec_node *n = b.f.v->insn_list.head(); !n->is_tail_sentinel(); n = n->next) {
            const auto *insn = static_cast<const st_zirc_insn *>(n);
            std::string line = zirc_opcode_mnemonic(insn->opcode);
            std::transform(line.begin(), line.end(), line.begin(), ::tolower);
            for (unsigned d = 0; d < st_zirc_dst_count(insn); ++d) name(line, insn->dst[d].file, insn->dst[d].index);
            for (unsigned k = 0; k < st_zirc_src_count(insn); ++k) name(line, insn->src[k].file, insn->src[k].index);
            out += line;
            out += '\n';
        }
        return out;
    }
};

// What moves in front of its loop and what stays: chains of values no iteration changes (from
// inputs, uniforms and values made before the loop) move in order; a value carried from one
// iteration to the next, one read after the loop or before its store in the body, one also
// stored outside the loop, one stored under a condition beside another store of it, and one
// of an operation that reads other lanes (a derivative) stay. An inner loop's value made from
// the outer loop's changing values leaves the inner loop only; one made from fixed values
// leaves both. A program with a subroutine is left as it is.
TEST(GlslToZirc, LoopInvariantsMoveInFrontOfTheirLoop) {
    const struct {
        const char *what, *list, *moved;
    } cases[] = {
        {"an invariant chain after a break moves in order, its users stay",
         "mov t1 in\nbgnloop\nuif t9\nbrk\nendif\nmul t2 t1 u\nrsq t3 t2\nadd t4 t4 t3\nendloop\nmov o t4\n",
         "mov t1 in\nmul t2 t1 u\nrsq t3 t2\nbgnloop\nuif t9\nbrk\nendif\nadd t4 t4 t3\nendloop\nmov o t4\n"},
        {"a carried value stays", "bgnloop\nmul t2 t2 in\nendloop\nmov o t2\n", "bgnloop\nmul t2 t2 in\nendloop\nmov o t2\n"},
        {"a value read after the loop stays", "bgnloop\nmul t2 in u\nendloop\nmov o t2\n",
         "bgnloop\nmul t2 in u\nendloop\nmov o t2\n"},
        {"a value read before its store in the body stays", "bgnloop\nadd t5 t5 t2\nmul t2 in u\nendloop\nmov o t5\n",
         "bgnloop\nadd t5 t5 t2\nmul t2 in u\nendloop\nmov o t5\n"},
        {"a value also stored before the loop stays", "mov t2 u\nbgnloop\nmul t2 in u\nadd t5 t5 t2\nendloop\nmov o t5\n",
         "mov t2 u\nbgnloop\nmul t2 in u\nadd t5 t5 t2\nendloop\nmov o t5\n"},
        {"a lone store under a condition moves, one beside another store stays",
         "bgnloop\nuif t9\nmul t2 in u\nmul t3 in in\nelse\nadd t3 u u\nadd t5 t5 t2\nendif\nadd t5 t5 t3\nendloop\nmov o t5\n",
         "mul t2 in u\nbgnloop\nuif t9\nmul t3 in in\nelse\nadd t3 u u\nadd t5 t5 t2\nendif\nadd t5 t5 t3\nendloop\nmov o t5\n"},
        {"a derivative stays", "bgnloop\nddx t2 in\nadd t5 t5 t2\nendloop\nmov o t5\n",
         "bgnloop\nddx t2 in\nadd t5 t5 t2\nendloop\nmov o t5\n"},
        {"nested loops", "bgnloop\nadd t6 t6 u\nbgnloop\nmul t2 t6 in\nmul t3 in u\nadd t5 t5 t2\nadd t5 t5 t3\nendloop\nendloop\nmov o t5\n",
         "mul t3 in u\nbgnloop\nadd t6 t6 u\nmul t2 t6 in\nbgnloop\nadd t5 t5 t2\nadd t5 t5 t3\nendloop\nendloop\nmov o t5\n"},
        {"a subroutine keeps the program", "bgnloop\nmul t2 in u\nadd t5 t5 t2\nendloop\nmov o t5\nbgnsub\nret\nendsub\n",
         "bgnloop\nmul t2 in u\nadd t5 t5 t2\nendloop\nmov o t5\nbgnsub\nret\nendsub\n"},
    };
    for (const auto &c : cases) {
        short_list l;
        l.build(c.list);
        st_zirc_hoist_loop_invariants(l.b.f.v.get());
        EXPECT_EQ(l.text(), c.moved) << c.what;
    }
}

// Copies and repeated values around loops and conditions, through the passes that clean the list
// (copy propagation and dead-write removal after each): a copy made before a loop reaches
// into it when the loop stores into neither side, and its store goes once nothing reads it; a
// copy of a value the loop stores into stays a copy. An operation repeating one made before it
// on every path (operands in either order for a product) reads that one's result where it is
// its temporary's one store; one on the other side of a branch, one whose source was stored
// into between, or one into a temporary stored more than once, is computed again.
// Merging leaves copies of a temporary into itself, which go.
TEST(GlslToZirc, CopiesReachIntoLoopsAndRepeatedValuesGo) {
    const struct {
        const char *what, *list, *after;
        bool reuse;  // the repeated-value rounds, else copy propagation and dead writes
    } cases[] = {
        {"a copy reaches into a loop", "mov t1 in\nbgnloop\nadd t2 t2 t1\nendloop\nmov o t2\n",
         "bgnloop\nadd t2 t2 in\nendloop\nmov o t2\n", false},
        {"a copy of a value the loop stores stays", "mov t1 t3\nbgnloop\nadd t2 t2 t1\nadd t3 in u\nendloop\nmov o t2\n",
         "mov t1 t3\nbgnloop\nadd t2 t2 t1\nadd t3 in u\nendloop\nmov o t2\n", false},
        {"a copy into a value the loop stores stays", "mov t1 in\nbgnloop\nadd t2 t2 t1\nadd t1 in u\nendloop\nmov o t2\n",
         "mov t1 in\nbgnloop\nadd t2 t2 t1\nadd t1 in u\nendloop\nmov o t2\n", false},
        {"a repeated product in a condition reads the first", "dp3 t1 in u\nuif t9\ndp3 t2 u in\nadd t3 t2 t1\nendif\nmov o t3\n",
         "dp3 t1 in u\nuif t9\nadd t3 t1 t1\nendif\nmov o t3\n", true},
        {"values of two branches stay", "uif t9\nmul t1 in u\nelse\nmul t2 in u\nendif\nadd t3 t1 t2\nmov o t3\n",
         "uif t9\nmul t1 in u\nelse\nmul t2 in u\nendif\nadd t3 t1 t2\nmov o t3\n", true},
        {"a source stored between ends the value", "mul t1 t4 u\nadd t4 in u\nmul t2 t4 u\nadd t3 t1 t2\nmov o t3\n",
         "mul t1 t4 u\nadd t4 in u\nmul t2 t4 u\nadd t3 t1 t2\nmov o t3\n", true},
        {"a repeat into a temporary stored twice stays",
         "mul t1 in u\nmov t3 t1\nmul t2 in u\nmov t2 u\nadd t4 t2 t3\nmov o t4\n",
         "mul t1 in u\nmov t3 t1\nmul t2 in u\nmov t2 u\nadd t4 t2 t3\nmov o t4\n", true},
    };
    for (const auto &c : cases) {
        short_list l;
        l.build(c.list);
        glsl_to_zirc_visitor *v = l.b.f.v.get();
        if (c.reuse) {
            st_zirc_reuse_repeated_values(v, 4);
        } else {
            st_zirc_propagate_copies(v);
            while (st_zirc_remove_dead_writes(v) != 0) {
            }
        }
        EXPECT_EQ(l.text(), c.after) << c.what;
    }
    short_list self;
    self.build("add t1 in u\nmov t1 t1\nmov o t1\n");
    st_zirc_remove_self_copies(self.b.f.v.get());
    EXPECT_EQ(self.text(), "add t1 in u\nmov o t1\n");
}

// Stores nothing in the program reads go even inside a loop, where the dead-write walk keeps
// them: a copy is dropped, a store of four channels of which one is read keeps that one; a
// value carried to the next iteration, a saturated store and, with a temporary read at a
// run-time index, every store stay.
struct unread_case {
    const char *name;
    bool indirect_read;
    int dropped;  // instructions dropped whole (a store that keeps a channel is narrowed)
    const char *listing;
};
const unread_case unread_cases[] = {
    {"LoopCopiesAndChannelsGo", false, 1,
     "MOV TEMP[1], INPUT[26].xyzw\nBGNLOOP\nADD TEMP[3].x, TEMP[1].xyzw, INPUT[26].xyzw\n"
     "MOV_SAT TEMP[4], TEMP[3].xxxx\nMOV TEMP[1].x, TEMP[3].xxxx\nMOV OUTPUT[2], TEMP[1].xyzw\nENDLOOP\n"},
    {"IndirectReadKeepsEveryStore", true, 0,
     "MOV TEMP[1], INPUT[26].xyzw\nBGNLOOP\nMOV TEMP[2], TEMP[1].xyzw\nADD TEMP[3], TEMP[1].xyzw, INPUT[26].xyzw\n"
     "MOV_SAT TEMP[4], TEMP[3].xxxx\nMOV TEMP[1].x, TEMP[3].xxxx\nMOV OUTPUT[2], TEMP[1].xyzw\n"
     "UARL ADDR[0].x, TEMP[5].xyzw\nMOV OUTPUT[3], TEMP[0].xyzw\nENDLOOP\n"},
};
class UnreadWrites : public testing::TestWithParam<unread_case> {};
TEST_P(UnreadWrites, GoWhereNothingReadsThem) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    v->next_temp_index = 8;
    const st_zirc_src in = b.input(26);
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(1)), in);
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_BGNLOOP, st_zirc_undef_dst());
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(2)), b.temp(1));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, st_zirc_dst_from_src(b.temp(3)), b.temp(1), in);
    st_zirc_src x = b.temp(3);
    x.swizzle = make_swizzle(SWIZZLE_X, SWIZZLE_X, SWIZZLE_X, SWIZZLE_X);
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(4)), x)->saturate = true;
    st_zirc_dst carried = st_zirc_dst_from_src(b.temp(1));
    carried.write_mask = WRITEMASK_X;
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, carried, x);
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, b.out(2), b.temp(1));
    st_zirc_src index = b.temp(5);
    index.type = GLSL_KIND_INT;
    st_zirc_src element = b.temp(0);
    element.rel_addr = &index;
    if (GetParam().indirect_read) st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, b.out(3), element);
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ENDLOOP, st_zirc_undef_dst());
    EXPECT_EQ(st_zirc_remove_dead_writes(v), GetParam().dropped);
    EXPECT_EQ(st_zirc_remove_dead_writes(v), 0);
    EXPECT_EQ(b.f.listing(), GetParam().listing);
}
INSTANTIATE_TEST_SUITE_P(GlslToZirc, UnreadWrites, testing::ValuesIn(unread_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The channel liveness walks a loop's body again until what is live at its start settles, so
// nested loops multiply their inner bodies' walks: with loops nested `depth` deep (each left by
// a break after its inner one), a sum the innermost body carries round of which only .x is read
// after them all loses .yzw where the nesting is shallow, and where it is deep the program
// keeps its channels at once (without the walk's budget, forty loops walk the inner body about
// 2^40 times).
TEST(GlslToZirc, DeadChannelsStayInProportionToNestedLoops) {
    for (const int depth : {1, 3, 40}) {
        bare_visitor b;
        glsl_to_zirc_visitor *v = b.f.v.get();
        v->next_temp_index = 2;
        for (int d = 0; d < depth; ++d) st_zirc_emit1(v, nullptr, ZIRC_OPCODE_BGNLOOP, st_zirc_undef_dst());
        st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, st_zirc_dst_from_src(b.temp(1)), b.temp(1), b.input(26));
        for (int d = 0; d < depth; ++d) {
            st_zirc_emit1(v, nullptr, ZIRC_OPCODE_BRK, st_zirc_undef_dst());
            st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ENDLOOP, st_zirc_undef_dst());
        }
        st_zirc_src x = b.temp(1);
        x.swizzle = make_swizzle(SWIZZLE_X, SWIZZLE_X, SWIZZLE_X, SWIZZLE_X);
        st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, b.out(2), x);
        const bool narrowed = depth <= 3;
        EXPECT_EQ(st_zirc_remove_dead_channels(v), narrowed ? 1 : 0) << depth;
        EXPECT_NE(b.f.listing().find(narrowed ? "ADD TEMP[1].x, " : "ADD TEMP[1], "), std::string::npos) << depth << "\n" << b.f.listing();
    }
}

TEST(GlslToZirc, RelativeAddressesLeaveOneIndirectOperand) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    st_zirc_src i = b.temp(5), j = b.temp(6);
    i.type = j.type = GLSL_KIND_INT;
    st_zirc_src x = b.temp(0), y = b.temp(0);
    x.file = y.file = PROGRAM_UNIFORM;
    x.rel_addr = &i;
    y.rel_addr = &j;
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, b.out(2), x, y);
    // Each element is loaded whole into a temporary through its own load of the register;
    // the addition reads the temporaries.
    EXPECT_EQ(b.f.opcodes(), "UARL MOV UARL MOV ADD");
    const st_zirc_insn *add = static_cast<const st_zirc_insn *>(v->insn_list.last_node());
    EXPECT_EQ(add->src[0].file, PROGRAM_TEMP);
    EXPECT_EQ(add->src[1].file, PROGRAM_TEMP);
    EXPECT_TRUE(v->has_indirect_constants);
    EXPECT_EQ(v->address_reg_count, 1);
}

// Two reads of one element load the address register and the element once; a write of the
// index, or a label, makes the next loads stay.
TEST(GlslToZirc, RepeatedAddressLoadsGo) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    v->next_temp_index = 8;
    st_zirc_src i = b.temp(5);
    i.type = GLSL_KIND_INT;
    st_zirc_src x = b.temp(0);
    x.file = PROGRAM_UNIFORM;
    x.rel_addr = &i;
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(b.temp(1)), x);
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, st_zirc_dst_from_src(b.temp(2)), x, b.temp(1));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOV, st_zirc_dst_from_src(i), b.temp(2));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, st_zirc_dst_from_src(b.temp(3)), x, b.temp(2));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_BGNLOOP, st_zirc_undef_dst());
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ADD, b.out(2), x, b.temp(3));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ENDLOOP, st_zirc_undef_dst());
    EXPECT_EQ(b.f.opcodes(), "UARL MOV UARL MOV ADD MOV UARL MOV ADD BGNLOOP UARL MOV ADD ENDLOOP");
    st_zirc_reuse_indirect_loads(v);
    EXPECT_EQ(b.f.opcodes(), "UARL MOV MOV ADD MOV UARL MOV ADD BGNLOOP UARL MOV ADD ENDLOOP");
    // The second read of the element copies the first load's temporary; after the index is
    // written the element is loaded again.
    EXPECT_NE(b.f.listing().find("MOV TEMP[8], TEMP[1].xyzw\n"), std::string::npos) << b.f.listing();
}

TEST(GlslToZirc, OpcodesWithoutAVariantFailTheLink) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    EXPECT_EQ(st_zirc_pick_opcode(v, ZIRC_OPCODE_MOD, b.temp(1), b.temp(2)), static_cast<uint32_t>(ZIRC_OPCODE_COUNT));
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MOD, b.out(2), b.temp(1), b.temp(2));
    EXPECT_FALSE(b.f.linked);
    EXPECT_EQ(b.f.log, "error: MOD has no variant for these operand types\n");
    EXPECT_EQ(b.f.opcodes(), "NOP");
    // A MOV is never re-typed; integer sources pick the integer variants.
    st_zirc_src i = b.temp(1);
    i.type = GLSL_KIND_UINT;
    EXPECT_EQ(st_zirc_pick_opcode(v, ZIRC_OPCODE_ISHR, i, i), static_cast<uint32_t>(ZIRC_OPCODE_USHR));
    EXPECT_EQ(st_zirc_pick_opcode(v, ZIRC_OPCODE_SLT, i, i), static_cast<uint32_t>(ZIRC_OPCODE_USLT));
}

TEST(GlslToZirc, ImmediatesShareWholeEntries) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    EXPECT_EQ(st_zirc_float_src(v, 1.0f).index, 0);
    EXPECT_EQ(st_zirc_float_src(v, 1.0f).index, 0);
    EXPECT_EQ(st_zirc_int_src(v, 1).index, 1);  // the same bits of another type are another entry
    const double d[3] = {1.0, 2.0, 3.0};
    uint32_t words[6];
    std::memcpy(words, d, sizeof d);
    EXPECT_EQ(st_zirc_add_immediate(v, ST_ZIRC_FILE_IMMEDIATE, words, 3, GL_DOUBLE, nullptr), 2);
    EXPECT_EQ(v->immediate_count, 4u);  // a dvec3 is a four-word and a two-word entry
    EXPECT_EQ(st_zirc_add_immediate(v, ST_ZIRC_FILE_IMMEDIATE, words, 3, GL_DOUBLE, nullptr), 2);
}

TEST(GlslToZirc, BlockLoadReadsTheWordAtItsOffset) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    void *mem = pool_new_context();
    auto *load = ir_new<ir_expression>(mem, ir_op_ubo_load, &glsl_type_float, ir_constant::from_uint(mem, 0),
                                       ir_constant::from_uint(mem, 36));
    load->accept(v);
    const st_zirc_insn *mov = static_cast<const st_zirc_insn *>(v->insn_list.last_node());
    ASSERT_EQ(mov->opcode, static_cast<uint32_t>(ZIRC_OPCODE_MOV));
    EXPECT_EQ(mov->src[0].file, PROGRAM_CONST);
    EXPECT_EQ(mov->src[0].index, 2);  // 36 / 16
    EXPECT_EQ(mov->src[0].index_2d, 1);
    EXPECT_EQ(mov->src[0].swizzle, 585u);  // every selector moved one word: yyyy
    pool_free(mem);
}

// A non-constant offset addresses its 16-byte slot through the whole offset and takes the word
// inside the slot from the offset's constant terms (the other terms are multiples of 16).
TEST(GlslToZirc, BlockLoadAtANonConstantOffsetKeepsTheWordOfItsConstantTerms) {
    bare_visitor b;
    glsl_to_zirc_visitor *v = b.f.v.get();
    void *mem = pool_new_context();
    auto *slot = ir_new<ir_expression>(mem, ir_op_mul, ir_constant::from_uint(mem, 2), ir_constant::from_uint(mem, 16));
    auto *offset = ir_new<ir_expression>(mem, ir_op_add, ir_constant::from_uint(mem, 40),
                                         ir_new<ir_expression>(mem, ir_op_add, slot, ir_constant::from_uint(mem, 4)));
    auto *load = ir_new<ir_expression>(mem, ir_op_ubo_load, &glsl_type_float, ir_constant::from_uint(mem, 0), offset);
    load->accept(v);
    // The slot is loaded whole through the address register, and the word taken from it.
    const st_zirc_insn *mov = static_cast<const st_zirc_insn *>(v->insn_list.last_node());
    const st_zirc_insn *slot_load = static_cast<const st_zirc_insn *>(mov->prev);
    ASSERT_EQ(mov->opcode, static_cast<uint32_t>(ZIRC_OPCODE_MOV));
    ASSERT_EQ(slot_load->opcode, static_cast<uint32_t>(ZIRC_OPCODE_MOV));
    EXPECT_EQ(slot_load->src[0].file, PROGRAM_CONST);
    EXPECT_NE(slot_load->src[0].rel_addr, nullptr);
    EXPECT_EQ(slot_load->src[0].index, 0);
    EXPECT_EQ(slot_load->src[0].swizzle, ST_ZIRC_SWIZZLE_XYZW);
    EXPECT_EQ(mov->src[0].file, PROGRAM_TEMP);
    EXPECT_EQ(mov->src[0].index, slot_load->dst[0].index);
    EXPECT_EQ(mov->src[0].swizzle, 3u * 585u);  // (40 + 4) % 16 is word 3: wwww
    pool_free(mem);
}

TEST(GlslToZirc, VariablesWithoutStorageFailTheLink) {
    bare_visitor b;
    void *mem = pool_new_context();
    auto *param = ir_new<ir_variable>(mem, &glsl_type_vec4, "p", ir_var_function_in);
    auto *deref = ir_new<ir_dereference_variable>(mem, param);
    deref->accept(b.f.v.get());
    EXPECT_FALSE(b.f.linked);
    EXPECT_EQ(b.f.log, "error: failed to make storage for p\n");
    EXPECT_EQ(b.f.v->last_result.file, PROGRAM_UNDEFINED);
    pool_free(mem);
}

// Texture access on the interpreter: every texel is (s, t, p, 1) of its coordinates.
struct coordinate_sampler {
    zirc_sampler base{};
    coordinate_sampler() {
        base.sample_quad = [](zirc_sampler *, uint32_t, uint32_t, const float s[4], const float t[4], const float p[4],
                              const float *, const float *, const float (*)[2][4], const int8_t *, zirc_sample_control,
                              float rgba[4][4]) {
            for (int l = 0; l < 4; ++l) {
                rgba[0][l] = s[l];
                rgba[1][l] = t[l];
                rgba[2][l] = p[l];
                rgba[3][l] = 1.0f;
            }
        };
        base.query_dimensions = [](zirc_sampler *, uint32_t, int32_t, int32_t dims[4]) {
            for (int i = 0; i < 4; ++i) dims[i] = 0;
        };
        base.fetch_texels = [](zirc_sampler *, uint32_t, const int32_t *, const int32_t *, const int32_t *,
                               const int32_t *, const int8_t *, float rgba[4][4]) {
            for (int c = 0; c < 4; ++c)
                for (int l = 0; l < 4; ++l) rgba[c][l] = 0.0f;
        };
    }
};

using vec4 = std::array<double, 4>;
struct run_case {
    const char *name;
    const char *body;  // after the declarations of io3 and uniform sampler2D s
    std::function<vec4(const vec4 &, const vec4 &, const vec4 &)> reference;
    bool inline_functions = true;
    bool native = true;
    uint32_t if_depth = 0;
};

const vec4 A = {0.25, -1.5, 2.0, 0.75}, B = {1.5, 0.5, -0.25, 3.0}, C = {-2.0, 0.125, 4.0, 1.0};

vec4 select_reference(const vec4 &a, const vec4 &b, const vec4 &c) {
    vec4 r = a[1] < 0 ? b : c;
    if (b[0] > a[0] && b[1] > a[1]) r[3] = 9.0;
    return r;
}

const run_case run_cases[] = {
    {"SelectsOfOneAndZeroByCompares",
     "void main() { o = vec4(b.x >= a.x ? 1.0 : 0.0, a.y < b.y ? 1.0 : 0.0, a.z > b.z ? 1.0 : 0.0, a.w <= b.w ? 1.0 : 0.0); }",
     [](const vec4 &a, const vec4 &b, const vec4 &) {
         return vec4{b[0] >= a[0] ? 1.0 : 0.0, a[1] < b[1] ? 1.0 : 0.0, a[2] > b[2] ? 1.0 : 0.0, a[3] <= b[3] ? 1.0 : 0.0};
     }},
    {"MultiplyAdd", "void main() { o = a * b + c; }",
     [](const vec4 &a, const vec4 &b, const vec4 &c) {
         return vec4{a[0] * b[0] + c[0], a[1] * b[1] + c[1], a[2] * b[2] + c[2], a[3] * b[3] + c[3]};
     }},
    {"DotMinMaxAbs", "void main() { o = vec4(dot(a.xyz, b.xyz), max(a.x, b.y), min(a.z, c.x), abs(a.y)); }",
     [](const vec4 &a, const vec4 &b, const vec4 &c) {
         return vec4{a[0] * b[0] + a[1] * b[1] + a[2] * b[2], std::max(a[0], b[1]), std::min(a[2], c[0]),
                     std::fabs(a[1])};
     }},
    {"SelectAndCompare", "void main() { o = a.y < 0.0 ? b : c; if (all(greaterThan(b.xy, a.xy))) o.w = 9.0; }",
     select_reference},
    {"SelectAndCompareOnFloats", "void main() { o = a.y < 0.0 ? b : c; if (all(greaterThan(b.xy, a.xy))) o.w = 9.0; }",
     select_reference, true, false},
    {"BranchesAndDeadWrites",
     "void main() { vec4 t = a; if (a.x > 0.0) { t = b * 2.0; } else { t = c; } o = t + vec4(1.0); }",
     [](const vec4 &a, const vec4 &b, const vec4 &c) {
         vec4 r{};
         for (int i = 0; i < 4; ++i) r[i] = (a[0] > 0 ? b[i] * 2 : c[i]) + 1;
         return r;
     },
     true, true, 8},
    {"IntegersAndSquareRoot",
     "void main() { int k = int(c.z) / 3; uint u = uint(b.w) * 5u;\n"
     "  o = vec4(float(u), float(k), float(k * 3), sqrt(b.w)); }",
     [](const vec4 &, const vec4 &b, const vec4 &c) {
         const double s = static_cast<unsigned>(b[3]) * 5u;
         const int k = static_cast<int>(c[2]) / 3;
         return vec4{s, static_cast<double>(k), static_cast<double>(k * 3), std::sqrt(b[3])};
     }},
    {"SubroutineCallsWithInout",
     "void twice(inout vec4 v, float k) { v = v * k + vec4(1.0); }\n"
     "vec4 half_of(vec4 v) { return v * 0.5; }\n"
     "void main() { vec4 x = a; twice(x, 2.0); o = half_of(x) + b; }",
     [](const vec4 &a, const vec4 &b, const vec4 &) {
         vec4 r{};
         for (int i = 0; i < 4; ++i) r[i] = (a[i] * 2 + 1) * 0.5 + b[i];
         return r;
     },
     false},
    // A local array lives in a temporary array and is read through the address register.
    {"ArrayIndexedAtRunTime", "void main() { vec4 r[3]; r[0] = a; r[1] = b; r[2] = c; o = r[int(c.w)]; }",
     [](const vec4 &, const vec4 &b, const vec4 &) { return b; }},
    // A loop whose body leaves a copy nothing reads and reads one channel of a texture result:
    // what the body carries to the next iteration stays.
    {"LoopWithUnreadStores",
     "void main() { vec4 acc = vec4(0.0); vec4 p = a;\n"
     "  for (int i = 0; i < 3; ++i) { vec4 t = texture(s, p.xy); vec4 copy = t; acc += t.yyyy + p; p = p * 0.5 + c * 0.25; }\n"
     "  o = acc; }",
     [](const vec4 &a, const vec4 &, const vec4 &c) {
         vec4 acc{}, p = a;
         for (int i = 0; i < 3; ++i) {
             const double y = p[1];
             for (int k = 0; k < 4; ++k) acc[k] += y + p[k];
             for (int k = 0; k < 4; ++k) p[k] = p[k] * 0.5 + c[k] * 0.25;
         }
         return acc;
     }},
    {"ProjectedTexture", "void main() { o = textureProj(s, c.yzw) + vec4(0.0, 0.0, 0.0, a.x); }",
     [](const vec4 &a, const vec4 &, const vec4 &c) {
         return vec4{c[1] / c[3], c[2] / c[3], 0.0, 1.0 + a[0]};
     }},
};

class Run : public testing::TestWithParam<run_case> {};

TEST_P(Run, MatchesTheReference) {
    zirc_fixture f(GetParam().native);
    f.fx.ctx->limits.compiler_options[4].max_if_depth = GetParam().if_depth;
    f.inline_functions = GetParam().inline_functions;
    f.samplers["s"] = {0, true};
    const std::string source = std::string(io3) + "uniform sampler2D s;\n" + GetParam().body + "\n";
    ASSERT_TRUE(f.translate(source.c_str())) << f.log;
    const zirc_token *tokens = f.make_tokens();
    ASSERT_NE(tokens, nullptr) << f.listing();
    coordinate_sampler sampler;
    zirc_run r;
    r.bind(tokens, f.program, &sampler.base);
    const vec4 *values[3] = {&A, &B, &C};
    for (uint32_t i = 0; i < f.input_slots.size(); ++i) {
        const uint32_t slot = f.input_slots[i];
        ASSERT_TRUE(slot >= 26 && slot < 29);
        const vec4 &v = *values[slot - 26];
        const float in[4] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                             static_cast<float>(v[3])};
        r.input(i, in);
    }
    r.run();
    const vec4 want = GetParam().reference(A, B, C);
    for (unsigned c = 0; c < 4; ++c) EXPECT_NEAR(r.out(0, c), want[c], 1e-5) << "component " << c << "\n" << f.listing();
}

INSTANTIATE_TEST_SUITE_P(GlslToZirc, Run, testing::ValuesIn(run_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A constant less a constant times a value, one MAD with the value negated, gives the bits the
// multiplication and the subtraction give one after the other: for zeros of both signs,
// infinities, subnormals, large values and NaNs of both signs (the NaN quieted, its sign
// flipped by the negation).
TEST(GlslToZirc, ConstantLessProductGivesTheBitsOfTheTwoSteps) {
    zirc_fixture f;
    ASSERT_TRUE(f.translate((std::string(io3) + "void main() { o = 3.0 - 2.0 * a; }\n").c_str())) << f.log;
    ASSERT_EQ(f.listing(), "MAD OUTPUT[4], IMM[0].xxxx, -INPUT[26].xyzw, IMM[1].xxxx\nEND\n");
    const zirc_token *tokens = f.make_tokens();
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(f.input_slots, std::vector<uint32_t>{26});
    const uint32_t inputs[16] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x00000001u, 0x807FFFFFu,
                                 0x7F7FFFFFu, 0xFF7FFFFFu, 0x7FA00001u, 0xFFA00002u, 0x7FC00003u, 0xFFC00004u,
                                 0x3FC00000u, 0xBF000000u, 0x4B000001u, 0x3F800000u};
    zirc_run r;
    r.bind(tokens, f.program);
    for (int c = 0; c < 4; ++c)
        for (int l = 0; l < 4; ++l) r.m->inputs[0].c[c].u[l] = inputs[4 * c + l];
    r.run();
    for (int c = 0; c < 4; ++c)
        for (int l = 0; l < 4; ++l) {
            volatile float x = std::bit_cast<float>(inputs[4 * c + l]);
            const float product = 2.0f * x;
            // The negation flips the sign bit, of a NaN too; the sum with one NaN operand is it.
            volatile float negated = std::bit_cast<float>(std::bit_cast<uint32_t>(product) ^ 0x80000000u);
            const float want = 3.0f + negated;
            EXPECT_EQ(r.m->outputs[0].c[c].u[l], std::bit_cast<uint32_t>(want)) << "input " << std::hex << inputs[4 * c + l];
        }
}

TEST(GlslToZirc, VertexStageRunsOnTheInterpreter) {
    zirc_fixture f;
    ASSERT_TRUE(f.translate("#version 330\n#extension GL_ARB_separate_shader_objects : require\nlayout(location=0) in vec4 p; layout(location=1) in vec4 n;\n"
                            "uniform vec4 scale; out vec4 v;\n"
                            "void main() { gl_Position = p * scale; v = vec4(dot(n.xyz, n.xyz), n.w, 0.0, 1.0); }\n",
                            0))
        << f.log;
    const zirc_token *tokens = f.make_tokens();
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(f.input_slots, (std::vector<uint32_t>{17, 18}));
    ASSERT_EQ(f.output_slots, (std::vector<uint32_t>{0, 26}));
    const float scale[4] = {2.0f, 0.5f, -1.0f, 1.0f};
    std::memcpy(f.program->parameters->values[0], scale, sizeof scale);
    zirc_run r;
    r.bind(tokens, f.program);
    for (int l = 0; l < 4; ++l)
        for (int c = 0; c < 4; ++c) {
            r.m->inputs[0].c[c].f[l] = static_cast<float>(c + l);
            r.m->inputs[1].c[c].f[l] = 0.5f * static_cast<float>(c + 1);
        }
    r.run();
    for (int l = 0; l < 4; ++l) {
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(r.out(0, c, l), static_cast<float>(c + l) * scale[c]);
        EXPECT_FLOAT_EQ(r.out(1, 0, l), 0.25f + 1.0f + 2.25f);
        EXPECT_FLOAT_EQ(r.out(1, 1, l), 2.0f);
        EXPECT_FLOAT_EQ(r.out(1, 3, l), 1.0f);
    }
}

TEST(GlslToZirc, WindowPositionIsFlippedThroughTheTransform) {
    zirc_fixture f;
    ASSERT_TRUE(f.translate("#version 330\n#extension GL_ARB_separate_shader_objects : require\nlayout(location=0) out vec4 o;\nvoid main() { o = gl_FragCoord; }\n")) << f.log;
    // The stage translation adds the y-transform parameter for programs that read the position.
    const int32_t tokens[STATE_TOKEN_COUNT] = {STATEVAR_INTERNAL, STATEVAR_FB_WPOS_Y_TRANSFORM, 0, 0, 0};
    f.v->wpos_transform_param = _vorn_parameter_list_add_state(f.program->parameters, tokens);
    const float transform[4] = {-1.0f, 100.0f, 1.0f, 0.0f};  // y' = 100 - y for a lower-left origin
    std::memcpy(f.program->parameters->values[f.v->wpos_transform_param], transform, sizeof transform);
    const zirc_token *zirc = f.make_tokens();
    ASSERT_NE(zirc, nullptr);
    ASSERT_EQ(f.input_slots, std::vector<uint32_t>{0});
    zirc_run r;
    r.bind(zirc, f.program);
    const float position[4] = {10.5f, 20.5f, 0.5f, 1.0f};
    r.input(0, position);
    r.run();
    const float want[4] = {10.5f, 79.5f, 0.5f, 1.0f};
    for (unsigned c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(r.out(0, c), want[c]) << c;
}

TEST(GlslToZirc, SubroutinesFollowMain) {
    zirc_fixture f;
    f.inline_functions = false;
    ASSERT_TRUE(f.translate("#version 330\n#extension GL_ARB_separate_shader_objects : require\nlayout(location=0) in vec4 a; layout(location=0) out vec4 o;\n"
                            "vec4 f(vec4 v) { return v + v; }\nvoid main() { o = f(a); }\n"))
        << f.log;
    // Main returns before the first BGNSUB; the call's label lands on it.
    const std::string ops = f.opcodes();
    EXPECT_NE(ops.find("CAL"), std::string::npos) << ops;
    EXPECT_LT(ops.find("RET"), ops.find("BGNSUB")) << ops;
    EXPECT_EQ(ops.substr(ops.size() - 10), "ENDSUB END");
}

// A shader list "MUL OUTPUT[2], INPUT[1], UNIFORM[0]" with one uniform, and a new tracker
// fragment program for its variant.
struct pixel_variant {
    bare_visitor shader;
    zirc_fixture f;
    gl_stage_program *P;
    pixel_variant() {
        const float u[4] = {2.0f, 2.0f, 0.5f, 1.0f};
        _vorn_parameter_list_add(shader.f.program->parameters, PROGRAM_UNIFORM, "u", 4, GL_FLOAT_VEC4, u, nullptr);
        glsl_to_zirc_visitor *v = shader.f.v.get();
        st_zirc_src color = shader.temp(0), uniform = shader.temp(0);
        color.file = PROGRAM_INPUT;
        color.index = 1;
        uniform.file = PROGRAM_UNIFORM;
        st_zirc_emit1(v, nullptr, ZIRC_OPCODE_MUL, shader.out(2), color, uniform);
        st_zirc_emit1(v, nullptr, ZIRC_OPCODE_END, st_zirc_undef_dst());
        auto *fp = static_cast<st_fragment_program *>(calloc(1, sizeof(st_fragment_program)));
        _vorn_init_fragment_stage_program(&fp->base, GL_FRAGMENT_PROGRAM_ARB, 1);
        fp->base.parameters = _vorn_parameter_list_create(1);
        P = &fp->base;
        f.program = P;
        f.samplers.clear();
    }
    // The variant's visitor, moved into the fixture for listing and token emission.
    void take() {
        glsl_to_zirc_visitor **slot = st_program_glsl_to_zirc(P);
        f.v.reset(*slot);
        *slot = nullptr;
    }
};

TEST(GlslToZirc, DrawPixelsVariantFetchesTheColourFirst) {
    pixel_variant p;
    ASSERT_TRUE(st_glsl_drawpix_variant(p.P, p.shader.f.v.get(), true, false));
    p.take();
    // The shader's temporaries end at 1, so C is temporary 1; the uniform moves past scale and bias.
    EXPECT_EQ(p.f.listing(),
              "TEX TEMP[1], INPUT[4].xyyy\nMAD TEMP[1], TEMP[1].xyzw, STATE[0].xyzw, STATE[1].xyzw\n"
              "MUL OUTPUT[2], TEMP[1].xyzw, UNIFORM[2].xyzw\nEND\n");
    EXPECT_EQ(p.P->inputs_read, uint64_t{1} << 4);
    EXPECT_EQ(p.P->samplers_used, 1u);
    ASSERT_EQ(p.P->parameters->count, 3u);
    const float scale[4] = {0.5f, 2.0f, 1.0f, 1.0f}, bias[4] = {0.25f, 0.0f, 0.5f, 0.0f};
    std::memcpy(p.P->parameters->values[0], scale, sizeof scale);
    std::memcpy(p.P->parameters->values[1], bias, sizeof bias);
    p.f.samplers["s"] = {0, true};
    const zirc_token *tokens = p.f.make_tokens();
    ASSERT_NE(tokens, nullptr);
    coordinate_sampler sampler;
    zirc_run r;
    r.bind(tokens, p.P, &sampler.base);
    const float tc[4] = {0.25f, 0.75f, 0.0f, 1.0f};
    r.input(0, tc);
    r.run();
    const float texel[4] = {0.25f, 0.75f, 0.0f, 1.0f}, u[4] = {2.0f, 2.0f, 0.5f, 1.0f};
    for (unsigned c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(r.out(0, c), (texel[c] * scale[c] + bias[c]) * u[c]) << c;
}

TEST(GlslToZirc, DrawPixelsVariantThroughPixelMaps) {
    pixel_variant p;
    ASSERT_TRUE(st_glsl_drawpix_variant(p.P, p.shader.f.v.get(), false, true));
    p.take();
    EXPECT_EQ(p.f.listing(),
              "TEX TEMP[1], INPUT[4].xyyy\nTEX TEMP[2].xy, TEMP[1].xyzw\nTEX TEMP[2].zw, TEMP[1].zwzw\n"
              "MOV TEMP[1], TEMP[2].xyzw\nMUL OUTPUT[2], TEMP[1].xyzw, UNIFORM[0].xyzw\nEND\n");
    EXPECT_EQ(p.P->samplers_used, 3u);
    EXPECT_EQ(p.P->parameters->count, 1u);  // the shader's list, entry for entry
}

TEST(GlslToZirc, BitmapVariantKillsClearBits) {
    for (const uint32_t format : {static_cast<uint32_t>(PIPE_FORMAT_L8_UNORM), 0u}) {
        pixel_variant p;
        ASSERT_TRUE(st_glsl_bitmap_variant(p.P, p.shader.f.v.get(), 3, format));
        p.take();
        const std::string kill = format == PIPE_FORMAT_L8_UNORM ? "KILL_IF -TEMP[1].xxxx\n" : "KILL_IF -TEMP[1].xyzw\n";
        EXPECT_EQ(p.f.listing(), "TEX TEMP[1], INPUT[4].xyyy\n" + kill +
                                     "MUL OUTPUT[2], INPUT[1].xyzw, UNIFORM[0].xyzw\nEND\n");
        EXPECT_EQ(p.P->samplers_used, 1u << 3);
        EXPECT_EQ(p.P->inputs_read, (uint64_t{1} << 4) | (uint64_t{1} << 1));
    }
}

}  // namespace

