// Table-driven tests of the interpreter's arithmetic, comparison, integer, bit and double opcodes.
#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "zirc_interp_test_util.h"

namespace {

constexpr float inf = __builtin_inff();
// Serves as an input. A NaN result is written any_nan in the table, since its bits may differ from
// these.
constexpr float nan_f = __builtin_nanf("");

// Columns a to d are sources 0 to 3 and hold raw bits, so float and integer rows share one table.
// Only the first nsrc are named in the instruction. In the derivative rows the lanes act as a
// quad: from 1, 2, 4, 8, DDX gives 8 - 4 = 4 and DDY gives 4 - 1 = 3 in all lanes.
struct alu_case {
    const char *op;
    uint32_t nsrc;
    uint32_t a[4], b[4], c[4], d[4];
    // Not read for the approximate operations, whose reference FourLanes computes from a and b.
    uint32_t expected[4];
};

// Each row runs "OP OUT[0], IN[0], IN[1], ..." with the lane values in every channel of the
// inputs and checks all four lanes of every channel of the result.
const alu_case alu_cases[] = {
    {"MOV", 1, {fb(1), fb(-2), ib(7), fb(nan_f)}, {}, {}, {}, {fb(1), fb(-2), ib(7), any_nan}},
    {"ABS", 1, {fb(-1), fb(2), fb(-0.0f), fb(-inf)}, {}, {}, {}, {fb(1), fb(2), fb(0), fb(inf)}},
    {"ADD", 2, {fb(1), fb(2), fb(inf), fb(1e30f)}, {fb(2), fb(-2), fb(-inf), fb(1e30f)}, {}, {}, {fb(3), fb(0), any_nan, fb(2e30f)}},
    {"SUB", 2, {fb(1), fb(2), fb(0), fb(5)}, {fb(2), fb(-2), fb(0), fb(0.5f)}, {}, {}, {fb(-1), fb(4), fb(0), fb(4.5f)}},
    {"MUL", 2, {fb(3), fb(-2), fb(0), fb(inf)}, {fb(2), fb(4), fb(-1), fb(0)}, {}, {}, {fb(6), fb(-8), fb(-0.0f), any_nan}},
    {"DIV", 2, {fb(6), fb(1), fb(-1), fb(0)}, {fb(3), fb(0), fb(0), fb(0)}, {}, {}, {fb(2), fb(inf), fb(-inf), any_nan}},
    {"MAD", 3, {fb(2), fb(1), fb(-1), fb(0)}, {fb(3), fb(1), fb(2), fb(5)}, {fb(1), fb(-1), fb(0.5f), fb(7)}, {}, {fb(7), fb(0), fb(-1.5f), fb(7)}},
    {"LRP", 3, {fb(0), fb(1), fb(0.5f), fb(0.25f)}, {fb(10), fb(10), fb(10), fb(8)}, {fb(2), fb(2), fb(2), fb(0)}, {}, {fb(2), fb(10), fb(6), fb(2)}},
    {"MIN", 2, {fb(nan_f), fb(1), fb(-1), fb(3)}, {fb(1), fb(nan_f), fb(2), fb(-3)}, {}, {}, {fb(1), any_nan, fb(-1), fb(-3)}},
    {"MAX", 2, {fb(nan_f), fb(1), fb(-1), fb(3)}, {fb(1), fb(nan_f), fb(2), fb(-3)}, {}, {}, {fb(1), any_nan, fb(2), fb(3)}},
    {"CLAMP", 3, {fb(-1), fb(0.5f), fb(3), fb(nan_f)}, {fb(0), fb(0), fb(0), fb(0)}, {fb(1), fb(1), fb(1), fb(1)}, {}, {fb(0), fb(0.5f), fb(1), any_nan}},
    {"CMP", 3, {fb(-1), fb(0), fb(-0.0f), fb(nan_f)}, {fb(1), fb(1), fb(1), fb(1)}, {fb(2), fb(2), fb(2), fb(2)}, {}, {fb(1), fb(2), fb(2), fb(2)}},
    {"SLT", 2, {fb(nan_f), fb(0), fb(1), fb(2)}, {fb(1), fb(1), fb(1), fb(1)}, {}, {}, {fb(0), fb(1), fb(0), fb(0)}},
    {"SGE", 2, {fb(nan_f), fb(0), fb(1), fb(2)}, {fb(1), fb(1), fb(1), fb(1)}, {}, {}, {fb(0), fb(0), fb(1), fb(1)}},
    {"SGT", 2, {fb(nan_f), fb(0), fb(1), fb(2)}, {fb(1), fb(1), fb(1), fb(1)}, {}, {}, {fb(0), fb(0), fb(0), fb(1)}},
    {"SLE", 2, {fb(nan_f), fb(0), fb(1), fb(2)}, {fb(1), fb(1), fb(1), fb(1)}, {}, {}, {fb(0), fb(1), fb(1), fb(0)}},
    {"SEQ", 2, {fb(nan_f), fb(0), fb(1), fb(-0.0f)}, {fb(nan_f), fb(1), fb(1), fb(0)}, {}, {}, {fb(0), fb(0), fb(1), fb(1)}},
    {"SNE", 2, {fb(nan_f), fb(0), fb(1), fb(-0.0f)}, {fb(nan_f), fb(1), fb(1), fb(0)}, {}, {}, {fb(1), fb(1), fb(0), fb(0)}},
    {"FSEQ", 2, {fb(nan_f), fb(0), fb(1), fb(-0.0f)}, {fb(nan_f), fb(1), fb(1), fb(0)}, {}, {}, {0, 0, ~0u, ~0u}},
    {"FSGE", 2, {fb(nan_f), fb(0), fb(1), fb(2)}, {fb(1), fb(1), fb(1), fb(1)}, {}, {}, {0, 0, ~0u, ~0u}},
    {"FSLT", 2, {fb(nan_f), fb(0), fb(1), fb(2)}, {fb(1), fb(1), fb(1), fb(1)}, {}, {}, {0, ~0u, 0, 0}},
    {"FSNE", 2, {fb(nan_f), fb(0), fb(1), fb(-0.0f)}, {fb(nan_f), fb(1), fb(1), fb(0)}, {}, {}, {~0u, ~0u, 0, 0}},
    {"FLR", 1, {fb(1.5f), fb(-1.5f), fb(-0.0f), fb(3)}, {}, {}, {}, {fb(1), fb(-2), fb(-0.0f), fb(3)}},
    {"CEIL", 1, {fb(1.5f), fb(-1.5f), fb(0.1f), fb(3)}, {}, {}, {}, {fb(2), fb(-1), fb(1), fb(3)}},
    {"FRC", 1, {fb(1.25f), fb(-1.25f), fb(0), fb(3)}, {}, {}, {}, {fb(0.25f), fb(0.75f), fb(0), fb(0)}},
    {"ROUND", 1, {fb(-0.5f), fb(2.5f), fb(3.5f), fb(0.49999997f)}, {}, {}, {}, {fb(-0.0f), fb(2), fb(4), fb(0)}},
    {"TRUNC", 1, {fb(3e9f), fb(nan_f), fb(-2.7f), fb(2.7f)}, {}, {}, {}, {fb(-2147483648.0f), fb(-2147483648.0f), fb(-2), fb(2)}},
    {"SSG", 1, {fb(-3), fb(2), fb(-0.0f), fb(nan_f)}, {}, {}, {}, {fb(-1), fb(1), fb(0), fb(0)}},
    {"DDX", 1, {fb(1), fb(2), fb(4), fb(8)}, {}, {}, {}, {fb(4), fb(4), fb(4), fb(4)}},
    {"DDY", 1, {fb(1), fb(2), fb(4), fb(8)}, {}, {}, {}, {fb(3), fb(3), fb(3), fb(3)}},
    {"ARL", 1, {fb(1.5f), fb(-1.5f), fb(nan_f), fb(3e9f)}, {}, {}, {}, {ib(1), ib(-2), ib(INT_MIN), ib(INT_MIN)}},
    {"ARR", 1, {fb(1.5f), fb(-1.5f), fb(0.4f), fb(2.5f)}, {}, {}, {}, {ib(2), ib(-1), ib(0), ib(3)}},
    {"F2I", 1, {fb(2.5e9f), fb(-2.7f), fb(nan_f), fb(-2147483648.0f)}, {}, {}, {}, {ib(INT_MIN), ib(-2), ib(INT_MIN), ib(INT_MIN)}},
    {"F2U", 1, {fb(-1), fb(3e9f), fb(nan_f), fb(2.9f)}, {}, {}, {}, {~0u, 3000000000u, 0, 2}},
    {"RCP", 1, {fb(2), fb(2), fb(2), fb(2)}, {}, {}, {}, {fb(0.5f), fb(0.5f), fb(0.5f), fb(0.5f)}},
    {"RSQ", 1, {fb(-4), fb(4), fb(0), fb(16)}, {}, {}, {}, {any_nan, fb(0.5f), fb(inf), fb(0.25f)}},
    {"SQRT", 1, {fb(4), fb(0), fb(-1), fb(9)}, {}, {}, {}, {fb(2), fb(0), any_nan, fb(3)}},
    {"EX2", 1, {fb(3), fb(-inf), fb(0), fb(-1)}, {}, {}, {}, {fb(8), fb(0), fb(1), fb(0.5f)}},
    {"COS", 1, {fb(0), fb(1), fb(2), fb(3)}, {}, {}, {}, {fb(1), fb(1), fb(1), fb(1)}},
    {"SIN", 1, {fb(0), fb(1), fb(2), fb(3)}, {}, {}, {}, {fb(0), fb(0), fb(0), fb(0)}},
    {"TAN", 1, {fb(0), fb(1), fb(-2), fb(1e7f)}, {}, {}, {}, {}},
    {"ASIN", 1, {fb(0), fb(0.5f), fb(-1), fb(0.9f)}, {}, {}, {}, {}},
    {"ACOS", 1, {fb(0), fb(0.5f), fb(-1), fb(-0.9f)}, {}, {}, {}, {}},
    {"ATAN", 1, {fb(0), fb(1), fb(-3), fb(1e6f)}, {}, {}, {}, {}},
    {"ATAN2", 2, {fb(1), fb(-1), fb(0), fb(-2)}, {fb(1), fb(-1), fb(-1), fb(0.5f)}, {}, {}, {}},
    {"POW", 2, {fb(2), fb(3), fb(4), fb(5)}, {fb(3), fb(0), fb(0.5f), fb(1)}, {}, {}, {fb(8), fb(1), fb(2), fb(5)}},
    {"I2F", 1, {ib(-3), ib(16777217), ib(INT_MIN), ib(0)}, {}, {}, {}, {fb(-3), fb(16777216), fb(-2147483648.0f), fb(0)}},
    {"U2F", 1, {~0u, 3, 0, 16777217}, {}, {}, {}, {fb(4294967296.0f), fb(3), fb(0), fb(16777216)}},
    {"NOT", 1, {0, ~0u, 0x0F0F0F0Fu, 1}, {}, {}, {}, {~0u, 0, 0xF0F0F0F0u, ~1u}},
    {"INEG", 1, {ib(1), ib(INT_MIN), 0, ib(-5)}, {}, {}, {}, {ib(-1), ib(INT_MIN), 0, ib(5)}},
    {"IABS", 1, {ib(-1), ib(INT_MIN), 0, ib(5)}, {}, {}, {}, {ib(1), ib(INT_MIN), 0, ib(5)}},
    {"ISSG", 1, {ib(-7), ib(0), ib(9), ib(INT_MIN)}, {}, {}, {}, {ib(-1), 0, 1, ib(-1)}},
    {"UARL", 1, {5, 0, ~0u, 2}, {}, {}, {}, {5, 0, ~0u, 2}},
    {"UADD", 2, {1, ~0u, ib(INT_MAX), 5}, {2, 1, 1, ib(-7)}, {}, {}, {3, 0, ib(INT_MIN), ib(-2)}},
    {"UMUL", 2, {3, 0x10000u, ~0u, 7}, {4, 0x10000u, 2, 0}, {}, {}, {12, 0, ~1u, 0}},
    {"UMAD", 3, {3, 0x10000u, ~0u, 7}, {4, 0x10000u, 2, 0}, {1, 1, 2, 9}, {}, {13, 1, 0, 9}},
    {"IMUL_HI", 2, {ib(-1), 0x40000000u, ib(INT_MIN), 3}, {2, 4, ib(INT_MIN), 5}, {}, {}, {~0u, 1, 0x40000000u, 0}},
    {"UMUL_HI", 2, {~0u, 0x40000000u, 0x80000000u, 3}, {2, 4, 0x80000000u, 5}, {}, {}, {1, 1, 0x40000000u, 0}},
    {"IDIV", 2, {ib(7), ib(-7), ib(INT_MIN), ib(5)}, {ib(2), ib(2), ib(-1), 0}, {}, {}, {3, ib(-3), ib(INT_MIN), 0}},
    {"MOD", 2, {ib(7), ib(-7), ib(INT_MIN), ib(5)}, {ib(2), ib(2), ib(-1), 0}, {}, {}, {1, ib(-1), 0, ~0u}},
    {"UDIV", 2, {7, 0, ~0u, 100}, {2, 0, 1, 0}, {}, {}, {3, ~0u, ~0u, ~0u}},
    {"UMOD", 2, {7, 0, ~0u, 100}, {2, 0, 16, 0}, {}, {}, {1, ~0u, 15, ~0u}},
    {"IMAX", 2, {ib(-1), 3, ib(INT_MIN), 0}, {1, ib(-3), 0, 0}, {}, {}, {1, 3, 0, 0}},
    {"IMIN", 2, {ib(-1), 3, ib(INT_MIN), 0}, {1, ib(-3), 0, 0}, {}, {}, {ib(-1), ib(-3), ib(INT_MIN), 0}},
    {"UMAX", 2, {~0u, 3, 0, 0}, {1, 4, 0, 9}, {}, {}, {~0u, 4, 0, 9}},
    {"UMIN", 2, {~0u, 3, 0, 0}, {1, 4, 0, 9}, {}, {}, {1, 3, 0, 0}},
    {"ISGE", 2, {ib(-1), 3, 2, ib(INT_MIN)}, {1, 3, 1, 0}, {}, {}, {0, ~0u, ~0u, 0}},
    {"ISLT", 2, {ib(-1), 3, 2, ib(INT_MIN)}, {1, 3, 1, 0}, {}, {}, {~0u, 0, 0, ~0u}},
    {"USEQ", 2, {1, 3, ~0u, 0}, {1, 4, ~0u, 1}, {}, {}, {~0u, 0, ~0u, 0}},
    {"USNE", 2, {1, 3, ~0u, 0}, {1, 4, ~0u, 1}, {}, {}, {0, ~0u, 0, ~0u}},
    {"USGE", 2, {~0u, 3, 2, 0}, {1, 3, 3, 0}, {}, {}, {~0u, ~0u, 0, ~0u}},
    {"USLT", 2, {~0u, 3, 2, 0}, {1, 3, 3, 0}, {}, {}, {0, 0, ~0u, 0}},
    {"AND", 2, {0xFF00FF00u, ~0u, 0, 6}, {0x0FF00FF0u, 5, ~0u, 3}, {}, {}, {0x0F000F00u, 5, 0, 2}},
    {"OR", 2, {0xFF00FF00u, ~0u, 0, 6}, {0x0FF00FF0u, 5, ~0u, 3}, {}, {}, {0xFFF0FFF0u, ~0u, ~0u, 7}},
    {"XOR", 2, {0xFF00FF00u, ~0u, 0, 6}, {0x0FF00FF0u, 5, ~0u, 3}, {}, {}, {0xF0F0F0F0u, ~5u, ~0u, 5}},
    {"SHL", 2, {1, 1, 3, ~0u}, {33, 31, 0, 4}, {}, {}, {2, 0x80000000u, 3, 0xFFFFFFF0u}},
    {"ISHR", 2, {ib(-8), ib(-1), 16, ib(INT_MIN)}, {1, 31, 36, 31}, {}, {}, {ib(-4), ib(-1), 1, ib(-1)}},
    {"USHR", 2, {0x80000000u, ~0u, 16, 8}, {31, 32, 36, 1}, {}, {}, {1, ~0u, 1, 4}},
    {"UCMP", 3, {0, 1, ~0u, 0}, {5, 5, 5, 5}, {7, 7, 7, 7}, {}, {7, 5, 5, 7}},
    {"IBFE", 3, {0xF0u, 0xF0u, ib(-1), 0x12345678u}, {4, 4, 0, 28}, {4, 0, 4, 8}, {}, {ib(-1), 0, ib(-1), 1}},
    {"UBFE", 3, {0xF0u, 0xF0u, ~0u, 0x12345678u}, {4, 4, 0, 28}, {4, 0, 4, 8}, {}, {0xF, 0, 0xF, 1}},
    {"BFI", 4, {0xFFFFFFFFu, 0x12345678u, 0, 0}, {0, 0, 0xF, 0x5}, {4, 0, 8, 30}, {8, 32, 4, 4}, {0xFFFFF00Fu, 0x12345678u, 0xF00u, 0x40000000u}},
    {"BREV", 1, {1, 0x80000000u, 0xF0u, 0}, {}, {}, {}, {0x80000000u, 1, 0x0F000000u, 0}},
    {"POPC", 1, {0, ~0u, 0x10u, 0x11u}, {}, {}, {}, {0, 32, 1, 2}},
    {"LSB", 1, {0x10u, 0, 1, 0x80000000u}, {}, {}, {}, {4, ~0u, 0, 31}},
    {"UMSB", 1, {0x10u, 0, 1, 0x80000000u}, {}, {}, {}, {4, ~0u, 0, 31}},
    {"IMSB", 1, {ib(-1), 0, 1, ib(-2)}, {}, {}, {}, {~0u, ~0u, 0, 0}},
};

class AluOp : public ::testing::TestWithParam<alu_case> {};

// Builds a small vertex program around the row's opcode, fills the inputs, runs it and compares
// all 16 result values. For MAD with nsrc 3 the line reads MAD OUT[0], IN[0], IN[1], IN[2].
TEST_P(AluOp, FourLanes) {
    const alu_case &c = GetParam();
    std::string text = "VERT\nDCL IN[0]\nDCL IN[1]\nDCL IN[2]\nDCL IN[3]\nDCL OUT[0], GENERIC[0]\n";
    text += std::string(c.op) + " OUT[0]";
    for (uint32_t s = 0; s < c.nsrc; ++s) text += ", IN[" + std::to_string(s) + "]";
    text += "\nEND\n";
    zirc_machine mc;
    ASSERT_TRUE(mc.load(text.c_str()));
    const uint32_t *src[4] = {c.a, c.b, c.c, c.d};
    // The program declares all four inputs whatever nsrc is, so the unused columns can be stored
    // too; aggregate initialisation made them zero.
    for (uint32_t s = 0; s < 4; ++s) mc.input(s, src[s]);
    // A channel or lane the opcode fails to write keeps 0xDEADBEEF, which no row expects.
    for (uint32_t ch = 0; ch < 4; ++ch)
        for (int l = 0; l < 4; ++l) mc.out(0, ch).u[l] = 0xDEADBEEFu;
    mc.run();
    const std::string op(c.op);
    // These are held to a tolerance, because the last bits of such functions depend on their
    // implementation. The other opcodes must match bit for bit, apart from NaN.
    const bool approximate = op == "COS" || op == "SIN" || op == "TAN" || op == "ASIN" || op == "ACOS" || op == "ATAN" || op == "ATAN2";
    for (uint32_t ch = 0; ch < 4; ++ch) {
        for (int l = 0; l < 4; ++l) {
            const uint32_t got = mc.out(0, ch).u[l];
            if (approximate) {
                // Scalar: every lane is the function of lane x of source 0, lane by lane, within
                // a few units in the last place of the double-precision result.
                const double x = std::bit_cast<float>(c.a[l]), y = std::bit_cast<float>(c.b[l]);
                // The last branch serves ATAN2, the only operation here that uses column b.
                // Working in double keeps the reference's own error far below the float tolerance.
                const double want = op == "COS"    ? cos(x)
                                    : op == "SIN"  ? sin(x)
                                    : op == "TAN"  ? tan(x)
                                    : op == "ASIN" ? asin(x)
                                    : op == "ACOS" ? acos(x)
                                    : op == "ATAN" ? atan(x)
                                                   : atan2(x, y);
                // For a want of 1 the tolerance is 2^-22, about 2.4e-7, or two steps of a float
                // just above 1. Raising the magnitude to at least 2^-126 leaves a tolerance of
                // 2^-148 when want is 0, as for sin(0), where a purely relative one would vanish.
                EXPECT_NEAR(std::bit_cast<float>(got), want, 0x1p-22 * std::max(fabs(want), 0x1p-126))
                    << c.op << " lane " << l;
            } else {
                // A plain comparison of bits would not do, because any_nan in the expected column
                // stands for more than one pattern.
                EXPECT_TRUE(lane_matches(got, c.expected[l]))
                    << c.op << " channel " << ch << " lane " << l << ": got 0x" << std::hex << got << " want 0x"
                    << c.expected[l];
            }
        }
    }
}

// The opcode is the test's name, so it can head only one row: GoogleTest rejects duplicate names
// within a suite.
INSTANTIATE_TEST_SUITE_P(Zirc, AluOp, ::testing::ValuesIn(alu_cases),
                         [](const ::testing::TestParamInfo<alu_case> &info) { return std::string(info.param.op); });

// One value per lane, 8, 1, 0 and 0.5, the same in all channels; each check looks at a different
// channel and lane. The results for 8 and 0.5 may be off by 1e-5, but 1 and 0 must give exactly 0
// and minus infinity.
TEST(ZircInterpAlu, Lg2WithinLogfAccuracy) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nLG2 OUT[0], IN[0]\nEND"));
    const uint32_t v[4] = {fb(8), fb(1), fb(0), fb(0.5f)};
    mc.input(0, v);
    mc.run();
    EXPECT_NEAR(mc.out(0, 0).f[0], 3.0f, 1e-5f);
    EXPECT_EQ(mc.out(0, 1).f[1], 0.0f);
    EXPECT_EQ(mc.out(0, 2).f[2], -inf);
    EXPECT_NEAR(mc.out(0, 3).f[3], -1.0f, 1e-5f);
}

// Special shapes: each channel of the result from named source channels.
struct shape_case {
    const char *text;      // program line, OUT[0] from IN[0], IN[1], IN[2]
    float a[4], b[4], c[4];  // channel values, the same in every lane
    float expected[4];
};

// DP2A is 1 * 5 + 2 * 6 + 0.5 = 17.5, and DPH adds the second source's w unscaled: 5 + 12 + 21 + 8
// = 46. The first LIT row has exponent 200 but expects 0.5^128, so the exponent is capped at 128;
// with x at or below 0, y and z are 0. The LOG row for -8 repeats the float expression with
// 1.442695 because its value lies next to 3, where a single rounding decides what floor returns,
// and the check compares bits.
const shape_case shape_cases[] = {
    {"DP2 OUT[0], IN[0], IN[1]", {1, 2, 3, 4}, {5, 6, 7, 8}, {}, {17, 17, 17, 17}},
    {"DP3 OUT[0], IN[0], IN[1]", {1, 2, 3, 4}, {5, 6, 7, 8}, {}, {38, 38, 38, 38}},
    {"DP4 OUT[0], IN[0], IN[1]", {1, 2, 3, 4}, {5, 6, 7, 8}, {}, {70, 70, 70, 70}},
    {"DPH OUT[0], IN[0], IN[1]", {1, 2, 3, 4}, {5, 6, 7, 8}, {}, {46, 46, 46, 46}},
    {"DP2A OUT[0], IN[0], IN[1], IN[2]", {1, 2, 3, 4}, {5, 6, 7, 8}, {0.5f, 9, 9, 9}, {17.5f, 17.5f, 17.5f, 17.5f}},
    {"XPD OUT[0], IN[0], IN[1]", {1, 0, 0, 9}, {0, 1, 0, 9}, {}, {0, 0, 1, 1}},
    {"DST OUT[0], IN[0], IN[1]", {9, 2, 3, 9}, {9, 4, 9, 5}, {}, {1, 8, 3, 5}},
    {"LIT OUT[0], IN[0]", {2, 0.5f, 0, 200}, {}, {}, {1, 2, 0x1p-128f, 1}},
    {"LIT OUT[0], IN[0]", {0, 3, 0, 2}, {}, {}, {1, 0, 0, 1}},
    {"LIT OUT[0], IN[0]", {-1, 3, 0, 2}, {}, {}, {1, 0, 0, 1}},
    {"LIT OUT[0], IN[0]", {2, 3, 0, 2}, {}, {}, {1, 2, 9, 1}},
    {"EXP OUT[0], IN[0]", {2.5f, 0, 0, 0}, {}, {}, {4, 0.5f, powf(2.0f, 2.5f), 1}},
    {"LOG OUT[0], IN[0]", {-8, 0, 0, 0}, {}, {},
     {floorf(logf(8.0f) * 1.442695f), 8.0f / powf(2.0f, floorf(logf(8.0f) * 1.442695f)), logf(8.0f) * 1.442695f, 1}},
    {"LOG OUT[0], IN[0]", {0, 0, 0, 0}, {}, {}, {-inf, 0, -inf, 1}},
    {"SCS OUT[0], IN[0]", {0, 5, 5, 5}, {}, {}, {1, 0, 0, 1}},
    {"MOV OUT[0], IN[0].yxwz", {1, 2, 3, 4}, {}, {}, {2, 1, 4, 3}},
    {"MOV OUT[0], -|IN[0]|", {-1, 2, -0.0f, 4}, {}, {}, {-1, -2, -0.0f, -4}},
    {"MOV_SAT OUT[0], IN[0]", {1.5f, -0.25f, -0.0f, 0.5f}, {}, {}, {1, 0, -0.0f, 0.5f}},
};

// Gives each channel its own value, so a result shows which source channels went into it. AluOp
// cannot show this, as it feeds all channels alike.
TEST(ZircInterpAlu, SpecialShapes) {
    for (const shape_case &c : shape_cases) {
        std::string text = "VERT\nDCL IN[0]\nDCL IN[1]\nDCL IN[2]\nDCL OUT[0], GENERIC[0]\n";
        text += c.text;
        text += "\nEND\n";
        zirc_machine mc;
        ASSERT_TRUE(mc.load(text.c_str()));
        const float *src[3] = {c.a, c.b, c.c};
        for (uint32_t s = 0; s < 3; ++s)
            for (uint32_t ch = 0; ch < 4; ++ch)
                mc.input_channel(s, ch, fb(src[s][ch]), fb(src[s][ch]), fb(src[s][ch]), fb(src[s][ch]));
        mc.run();
        // Compares bits, so 0 and -0 are distinct: MOV_SAT must keep -0, and the zeros of the XPD
        // row must be positive.
        for (uint32_t ch = 0; ch < 4; ++ch)
            for (int l = 0; l < 4; ++l)
                EXPECT_EQ(mc.out(0, ch).u[l], fb(c.expected[ch])) << c.text << " channel " << ch << " lane " << l;
    }
    // Saturating NaN keeps it.
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0], GENERIC[0]\nMOV_SAT OUT[0], IN[0]\nEND"));
    const uint32_t v[4] = {fb(nan_f), fb(2), fb(-2), fb(0.5f)};
    mc.input(0, v);
    mc.run();
    EXPECT_TRUE(std::isnan(mc.out(0, 0).f[0]));
    EXPECT_EQ(mc.out(0, 0).f[1], 1.0f);
}

// TEMP[0] is both source and destination of the swizzled MOV, so all channels have to be read
// before the first store. From 1, 2, 3, 4 the result is 2, 1, 4, 3; storing channel by channel
// would give 2, 2, 4, 4.
TEST(ZircInterpAlu, SwizzleReadsOldValuesAndMasks) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL TEMP[0]\nDCL OUT[0], GENERIC[0]\nMOV TEMP[0], IN[0]\n"
                        "MOV TEMP[0], TEMP[0].yxwz\nMOV OUT[0].yw, TEMP[0]\nFMA OUT[0], IN[0], IN[0], IN[0]\nEND"));
    for (uint32_t ch = 0; ch < 4; ++ch) mc.input_channel(0, ch, fb(ch + 1.0f), fb(ch + 1.0f), fb(ch + 1.0f), fb(ch + 1.0f));
    // The checks below read lane 0 only, so only that lane gets the marker 7.
    for (uint32_t ch = 0; ch < 4; ++ch) mc.out(0, ch).u[0] = 7;
    mc.run();
    EXPECT_EQ(mc.temp(0, 0).f[0], 2.0f);
    EXPECT_EQ(mc.temp(0, 1).f[0], 1.0f);
    EXPECT_EQ(mc.temp(0, 2).f[0], 4.0f);
    EXPECT_EQ(mc.temp(0, 3).f[0], 3.0f);
    EXPECT_EQ(mc.out(0, 0).u[0], 7u);  // not in the mask; FMA changes nothing
    EXPECT_EQ(mc.out(0, 1).f[0], 1.0f);
    EXPECT_EQ(mc.out(0, 3).f[0], 3.0f);
}

// Float and integer modifiers on register sources, a source naming the destination, a partial
// write mask, and lanes switched off by IF.
TEST(ZircInterpAlu, ModifiersOnRegistersUnderMasks) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0..2]\nDCL TEMP[0]\nDCL OUT[0..2], GENERIC[0]\nMOV TEMP[0], IN[0]\n"
                        "ADD TEMP[0].xyz, TEMP[0].yzxw, -|TEMP[0].zxyw|\nMOV OUT[0], TEMP[0]\n"
                        "UADD OUT[1].xw, -IN[1], |IN[1].wzyx|\n"
                        "IF IN[2].xxxx\nADD OUT[2], -IN[0], |IN[0].wzyx|\nENDIF\nEND"));
    for (uint32_t ch = 0; ch < 4; ++ch) {
        // Lanes 1 and 3 hold the negated values, so that an absolute value that was skipped, or
        // applied after the sign, changes the result.
        const float f = ch + 1.0f;
        const int32_t n = static_cast<int32_t>(ch + 1) * 7;
        mc.input_channel(0, ch, fb(f), fb(-f), fb(f), fb(-f));
        // Lane 3 has INT_MIN in x and 5 in w. 2^31 does not fit a signed 32-bit integer, so both
        // the negation and the absolute value of INT_MIN have to wrap back to INT_MIN.
        mc.input_channel(1, ch, ib(n), ib(-n), ib(n), ib(ch == 0 ? INT_MIN : (ch == 3 ? 5 : n)));
        // IF tests IN[2].x, which is nonzero in lanes 0 and 2 and zero in lanes 1 and 3; the
        // latter must keep the 7 stored in OUT[2].
        mc.input_channel(2, ch, fb(1), 0, fb(1), 0);
        for (int l = 0; l < 4; ++l) mc.out(2, ch).u[l] = 7;
    }
    mc.run();
    // Lane 0 starts as 1, 2, 3, 4: x = 2 - 3, y = 3 - 1 and z = 1 - 2, all from the old values,
    // while w stays 4 outside the mask. Lane 1 starts negated, so x = -2 - |-3| = -5.
    const float temp[4][2] = {{-1, -5}, {2, -4}, {-1, -3}, {4, -4}};  // per channel: lanes 0 and 1
    for (uint32_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(mc.out(0, ch).f[0], temp[ch][0]) << ch;
        EXPECT_EQ(mc.out(0, ch).f[1], temp[ch][1]) << ch;
    }
    // x is -IN[1].x + |IN[1].w| and w is -IN[1].w + |IN[1].x|. Lane 0 gives -7 + 28 = 21 and -28 +
    // 7 = -21. Lane 3 wraps: x is INT_MIN + 5, and w is 0x80000000 - 5 = 0x7FFFFFFB.
    const uint32_t x[4] = {21, 35, 21, ib(INT_MIN) + 5}, w[4] = {ib(-21), 35, ib(-21), 0x7FFFFFFBu};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(mc.out(1, 0).u[l], x[l]) << l;
        EXPECT_EQ(mc.out(1, 3).u[l], w[l]) << l;
    }
    // -IN[0] + |IN[0].wzyx| in the lanes that run: -1 + 4, -2 + 3, -3 + 2, -4 + 1.
    const float live[4] = {3, 1, -1, -3};
    for (uint32_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(mc.out(2, ch).f[0], live[ch]) << ch;
        EXPECT_EQ(mc.out(2, ch).f[2], live[ch]) << ch;
        EXPECT_EQ(mc.out(2, ch).u[1], 7u) << ch;
        EXPECT_EQ(mc.out(2, ch).u[3], 7u) << ch;
    }
}

// Doubles: pairs (x, y) and (z, w) of IN[0..2] hold the lane values.
struct double_case {
    const char *text;
    // One double per lane. DoubleOperations stores it in both pairs of the register, so both pairs
    // of the result must agree.
    double a[4], b[4], c[4];
    double expected[4];  // per lane, read from OUT[0] pair (x, y)
};

// 1e16 + 1 stays 1e16, as doubles there are 2 apart and the tie goes to the even one. DFRAC is x -
// floor(x): -1.25 gives 0.75, and -1e-300 gives 1 because 1 - 1e-300 rounds to 1. 4503599627370497
// is 2^52 + 1, where a double has no fraction bits left. The sum 0.1 + 0.2 is written out so that
// it carries the same rounding as the addition under test.
const double_case double_cases[] = {
    {"DABS OUT[0], IN[0]", {-1.5, 2, -0.0, -1e300}, {}, {}, {1.5, 2, 0, 1e300}},
    {"DNEG OUT[0], IN[0]", {-1.5, 2, 0, 1e300}, {}, {}, {1.5, -2, -0.0, -1e300}},
    {"DRCP OUT[0], IN[0]", {2, -4, 0.5, 1}, {}, {}, {0.5, -0.25, 2, 1}},
    {"DSQRT OUT[0], IN[0]", {4, 2.25, 0, 1e10}, {}, {}, {2, 1.5, 0, 1e5}},
    {"DRSQ OUT[0], IN[0]", {4, 16, 0.25, 1}, {}, {}, {0.5, 0.25, 2, 1}},
    {"DFRAC OUT[0], IN[0]", {1.25, -1.25, 3, 0.5}, {}, {}, {0.25, 0.75, 0, 0.5}},
    {"DADD OUT[0], IN[0], IN[1]", {1, 1e16, -2, 0.1}, {2, 1, 2, 0.2}, {}, {3, 1e16, 0, 0.1 + 0.2}},
    {"DMUL OUT[0], IN[0], IN[1]", {1.5, -2, 1e200, 3}, {2, 4, 1e200, 0}, {}, {3, -8, __builtin_inf(), 0}},
    {"DMAX OUT[0], IN[0], IN[1]", {1, -2, 5, 0}, {2, -4, 5, -1}, {}, {2, -2, 5, 0}},
    {"DMIN OUT[0], IN[0], IN[1]", {1, -2, 5, 0}, {2, -4, 5, -1}, {}, {1, -4, 5, -1}},
    {"DMAD OUT[0], IN[0], IN[1], IN[2]", {2, 1, -1, 0}, {3, 1, 2, 5}, {1, -1, 0.5, 7}, {7, 0, -1.5, 7}},
    {"DFRAC OUT[0], IN[0]", {-0.25, 2.75, 1e20, -3}, {}, {}, {0.75, 0.75, 0, 0}},
    {"DFRAC OUT[0], IN[0]", {-0.0, 1e-300, -1e-300, 4503599627370497.0}, {}, {}, {0, 1e-300, 1, 0}},
    {"DSQRT OUT[0], IN[0]", {0x1p-1074, -0.0, __builtin_inf(), 2}, {}, {}, {0x1p-537, -0.0, __builtin_inf(), M_SQRT2}},
};

// ldexp and frexp on doubles at the ends of the range: one rounding into the subnormals (ties
// to even), overflow to infinity, scalings past one step of the exponent, subnormal arguments,
// zero and infinity.
TEST(ZircInterpAlu, DoubleScalingEdges) {
    struct row {
        double a;
        // Goes into channels x and z of IN[1], one exponent for each pair of the double source.
        int32_t n;
        double ldexp;  // a * 2^n
        double fraction;
        int32_t exponent;  // a = fraction * 2^exponent
    };
    // 1 * 2^1100 overflows, while 2^-1074 * 2^2000 = 2^926 is finite although 2^2000 itself is no
    // double. Fractions have a magnitude in [0.5, 1), so 5 is 0.625 * 2^3 and -1.5 * 2^-1060 is
    // -0.75 * 2^-1059. Zero and infinity come back unchanged with exponent 0.
    const row rows[] = {
        {1.0, 1100, __builtin_inf(), 0.5, 1},
        {1.0, -1074, 0x1p-1074, 0.5, 1},
        {3.0, -1075, 0x1p-1073, 0.75, 2},  // 1.5 * 2^-1074: the tie goes to the even 2 * 2^-1074
        {0x1p-1074, 2000, 0x1p926, 0.5, -1073},
        {-0x1.8p-1060, 1060, -1.5, -0.75, -1059},
        {0x1p1023, -2098, 0.0, 0.5, 1024},  // 2^-1075, half the least subnormal: the tie goes to 0
        {5.0, INT32_MIN, 0.0, 0.625, 3},
        {-0.0, 7, -0.0, -0.0, 0},
        {-__builtin_inf(), -3, -__builtin_inf(), -__builtin_inf(), 0},
    };
    for (const row &r : rows) {
        zirc_machine mc;
        // DFRACEXP has two destinations: the fraction goes as a double into OUT[1], the exponent
        // as an integer into OUT[2].x.
        ASSERT_TRUE(mc.load("VERT\nDCL IN[0..1]\nDCL OUT[0..2], GENERIC[0]\nDLDEXP OUT[0], IN[0], IN[1]\n"
                            "DFRACEXP OUT[1], OUT[2].x, IN[0]\nEND"));
        const std::array<double, 4> a{r.a, r.a, r.a, r.a};
        mc.input_double(0, 0, a.data());
        mc.input_double(0, 1, a.data());
        mc.input_channel(1, 0, ib(r.n), ib(r.n), ib(r.n), ib(r.n));
        mc.input_channel(1, 2, ib(r.n), ib(r.n), ib(r.n), ib(r.n));
        mc.run();
        // Comparing bits tells -0 from 0 and shows an error of one last place, which a second
        // rounding among the subnormals could cause. All lanes got the same input, and lane 0 is
        // the one read.
        EXPECT_EQ(std::bit_cast<uint64_t>(mc.out_double(0, 0, 0)), std::bit_cast<uint64_t>(r.ldexp)) << r.a << " " << r.n;
        EXPECT_EQ(std::bit_cast<uint64_t>(mc.out_double(1, 0, 0)), std::bit_cast<uint64_t>(r.fraction)) << r.a;
        EXPECT_EQ(mc.out(2, 0).i[0], r.exponent) << r.a;
    }
}

// Loads all three inputs for each row, also those the instruction does not name, whose columns are
// zero.
TEST(ZircInterpAlu, DoubleOperations) {
    for (const double_case &c : double_cases) {
        std::string text = "VERT\nDCL IN[0]\nDCL IN[1]\nDCL IN[2]\nDCL OUT[0], GENERIC[0]\n";
        text += c.text;
        text += "\nEND\n";
        zirc_machine mc;
        ASSERT_TRUE(mc.load(text.c_str()));
        const double *src[3] = {c.a, c.b, c.c};
        for (uint32_t s = 0; s < 3; ++s)
            for (uint32_t p = 0; p < 2; ++p) mc.input_double(s, p, src[s]);
        mc.run();
        // The comparison is again by bits: DNEG of 0 must be -0, and DABS of -0 must be +0.
        for (uint32_t p = 0; p < 2; ++p)
            for (int l = 0; l < 4; ++l)
                EXPECT_EQ(std::bit_cast<uint64_t>(mc.out_double(0, p, l)), std::bit_cast<uint64_t>(c.expected[l]))
                    << c.text << " pair " << p << " lane " << l;
    }
}

// One program with eight outputs, each under its own opcode and write mask, shows how masks select
// double pairs. The conversions D2F and D2I go by the order of the written channels: the first
// takes the pair (x, y) even when it is z, the second takes (z, w).
TEST(ZircInterpAlu, DoublePairRulesAndConversions) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL IN[1]\nDCL OUT[0..7], GENERIC[0]\n"
                        "DADD OUT[0].x, IN[0], IN[1]\nDSLT OUT[1].y, IN[0], IN[1]\nD2F OUT[2].z, IN[0]\n"
                        "DSNE OUT[3].xz, IN[0], IN[1]\nD2U OUT[4].x, IN[0]\nD2I OUT[5].xy, IN[0]\n"
                        "DLDEXP OUT[6], IN[0], IN[2]\nDABS OUT[7].x, IN[0]\nEND"));
    const double a[4] = {1.5, -2.0, 3e9, __builtin_nan("")};
    const double b[4] = {2.0, -3.0, 3e9, 1.0};
    // IN[1] holds the same pairs swapped, so pair (x, y) computes with a first and b second, and
    // pair (z, w) the other way round. Lane 3 has a NaN on one side in both.
    mc.input_double(0, 0, a);
    mc.input_double(0, 1, b);
    mc.input_double(1, 0, b);
    mc.input_double(1, 1, a);
    // Integer exponents for DLDEXP, which takes x for the first pair and z for the second.
    mc.input_channel(2, 0, 3, 3, 3, 3);
    mc.input_channel(2, 2, ib(-1), ib(-1), ib(-1), ib(-1));
    // Marks all outputs, so that a store outside a write mask shows in the checks.
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            for (int l = 0; l < 4; ++l) mc.out(r, c).u[l] = 0x5A5A5A5Au;
    mc.run();
    EXPECT_EQ(mc.out_double(0, 0, 0), 3.5);  // write mask x stores both x and y
    EXPECT_EQ(mc.out(0, 2).u[0], 0x5A5A5A5Au);
    EXPECT_EQ(mc.out(1, 1).u[0], ~0u);  // DSLT into y only
    EXPECT_EQ(mc.out(1, 1).u[1], 0u);
    EXPECT_EQ(mc.out(1, 1).u[3], 0u);  // NaN compares false
    EXPECT_EQ(mc.out(1, 0).u[0], 0x5A5A5A5Au);
    EXPECT_EQ(mc.out(2, 2).f[0], 1.5f);  // D2F with mask z converts (x, y)
    EXPECT_EQ(mc.out(2, 0).u[0], 0x5A5A5A5Au);
    EXPECT_EQ(mc.out(3, 0).u[3], ~0u);  // DSNE of NaN
    EXPECT_EQ(mc.out(3, 2).u[0], ~0u);  // pair (z, w): 2.0 != 1.5
    EXPECT_EQ(mc.out(3, 2).u[2], 0u);   // 3e9 == 3e9
    EXPECT_EQ(mc.out_double(6, 0, 0), 12.0);  // 1.5 * 2^3
    EXPECT_EQ(mc.out_double(6, 1, 0), 1.0);   // 2.0 * 2^-1
    EXPECT_EQ(mc.out(4, 0).u[0], 1u);
    EXPECT_EQ(mc.out(4, 0).u[1], 0xFFFFFFFEu);  // -2 through 64 bits, low half kept
    EXPECT_EQ(mc.out(4, 0).u[2], 3000000000u);
    EXPECT_EQ(mc.out(4, 0).u[3], 0u);           // NaN
    EXPECT_EQ(mc.out(4, 1).u[0], 0x5A5A5A5Au);  // one written channel: only the pair (x, y)
    EXPECT_EQ(mc.out(5, 0).i[0], 1);
    EXPECT_EQ(mc.out(5, 0).i[2], INT_MIN);  // 3e9 out of range
    EXPECT_EQ(mc.out(5, 0).i[3], INT_MIN);  // NaN
    EXPECT_EQ(mc.out(5, 1).i[0], 2);        // second channel: pair (z, w) = b
    EXPECT_EQ(mc.out(7, 0).u[0], 0x5A5A5A5Au);  // DABS needs both channels written
}

// Widening takes one channel per double: x of the source fills the pair (x, y) and y fills (z, w).
// The lanes hold bits of different types, and the checks match them: lanes 0 and 1 are read after
// F2D, lane 2 after I2D and lane 3 after U2D.
TEST(ZircInterpAlu, DoubleFromSingleAndFracExp) {
    zirc_machine mc;
    ASSERT_TRUE(mc.load("VERT\nDCL IN[0]\nDCL OUT[0..4], GENERIC[0]\nF2D OUT[0], IN[0]\nI2D OUT[1], IN[0]\n"
                        "U2D OUT[2], IN[0]\nDFRACEXP OUT[3], OUT[4].y, IN[1]\nEND"));
    mc.input_channel(0, 0, fb(1.5f), fb(-2), ib(-3), 0);
    mc.input_channel(0, 1, fb(0.25f), fb(8), ib(4), ~0u);
    // The temporary array lives until the end of the full expression, so its data() is valid for
    // this call and no longer.
    mc.input_double(1, 0, std::array<double, 4>{8.0, 0.75, -3.0, 1.0}.data());
    mc.input_double(1, 1, std::array<double, 4>{8.0, 0.75, -3.0, 1.0}.data());
    mc.run();
    EXPECT_EQ(mc.out_double(0, 0, 0), 1.5);
    EXPECT_EQ(mc.out_double(0, 1, 1), 8.0);
    EXPECT_EQ(mc.out_double(1, 0, 2), -3.0);
    // ~0u has to be taken as unsigned; a signed conversion would give -1.
    EXPECT_EQ(mc.out_double(2, 1, 3), 4294967295.0);
    // 8 is split as 0.5 * 2^4 and not as 1 * 2^3.
    EXPECT_EQ(mc.out_double(3, 0, 0), 0.5);
    EXPECT_EQ(mc.out(4, 1).i[0], 4);  // exponent of 8 into OUT[4].y
    EXPECT_EQ(mc.out(4, 1).i[2], 2);  // -3 = -0.75 * 2^2
}

}  // namespace
