// Assembly programs through glProgramStringARB: accepted texts, error texts and positions,
// the optimizer's rewrites of vertex programs, and malformed input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "../main/ff_fixture.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/arb_parse_actions.h"
#include "vorn/program/prog_parameter.h"

namespace {

// Gives each test a context with a named vertex and a named fragment program bound, and helpers
// that load a text and read the error state back.
class ArbProgramTest : public FFTest {
protected:
    ff_context c;

    void SetUp() override {
        FFTest::SetUp();
        // A value inherited from the environment, such as "nopt", would change the instruction
        // counts the tests expect.
        unsetenv("VORN_GLSL");
        _vorn_BindProgramARB(GL_VERTEX_PROGRAM_ARB, 1);
        _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 2);
        // Drops an error that the binding may have left, so a test begins with none.
        c.take_error();
    }
    // Runs also after a failed ASSERT has left a test early, so a setting made in one test does
    // not reach the next.
    void TearDown() override { unsetenv("VORN_GLSL"); }

    // Clears the old error and message first, so what it returns belongs to this load. The length
    // is passed explicitly, which lets a text contain zero bytes.
    GLenum load(GLenum target, const std::string &text) {
        c.take_error();
        c.last_message.clear();
        _vorn_ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.data());
        return c.take_error();
    }
    // Gives -1 after an accepted program; other values are the position of the error.
    GLint error_position() {
        GLint pos = 0;
        _vorn_GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
        return pos;
    }
    std::string error_string() { return reinterpret_cast<const char *>(_vorn_GetString(GL_PROGRAM_ERROR_STRING_ARB)); }
    // Both accessors read the binding anew on each call, and the pointer stays owned by the
    // context.
    gl_stage_program *vp() { return c.ctx->program.vertex.current; }
    gl_stage_program *fp() { return c.ctx->program.fragment.current; }
    // The value a constant operand reads in component i.
    float constant(const gl_stage_program *p, const gl_program_src_reg &src, uint32_t i) {
        // Constants may share a vector, so the index alone does not name the value. The selector
        // picks the component to read, or stands for a literal 1.0 or 0.0 that is not in the
        // parameter list.
        const uint32_t sel = swizzle_selector(src.swizzle, i);
        return sel <= SWIZZLE_W ? p->parameters->values[src.index][sel] : sel == SWIZZLE_ONE ? 1.0f : 0.0f;
    }
};

TEST_F(ArbProgramTest, HeaderOfTheOtherKindIsReportedAtPositionOneAndChangesNothing) {
    // The same text serves both targets, so only the target explains why it is refused first and
    // accepted later.
    const std::string vp_text = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    EXPECT_EQ(load(GL_FRAGMENT_PROGRAM_ARB, vp_text), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(c.last_message, "glProgramStringARB(invalid fragment program header)\n");
    EXPECT_EQ(error_position(), 1);
    EXPECT_EQ(error_string(), "line 1, char 1: error: invalid fragment program header\n");
    // Program 2 never had a text, so null here means that the refused one left neither source nor
    // instructions behind.
    EXPECT_EQ(fp()->string, nullptr);
    EXPECT_EQ(fp()->instructions, nullptr);

    // A good program clears the error state.
    EXPECT_EQ(load(GL_VERTEX_PROGRAM_ARB, vp_text), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(error_position(), -1);
    EXPECT_EQ(error_string(), "");
}

TEST_F(ArbProgramTest, ProgramErrorsNameTheirCause) {
    std::string temps = "!!ARBvp1.0\n";
    // The bound is inclusive, so this declares one temporary more than max_temps.
    for (GLint i = 0; i <= c.ctx->limits.program[STAGE_VERTEX].max_temps; ++i) temps += "TEMP t" + std::to_string(i) + ";\n";
    temps += "END\n";
    // The messages are matched as parts of the error string, so a row may give just the telling
    // words. MOVE is read as one longer word, and MOV_SAT is no opcode in a vertex program, so
    // both arrive as identifiers. The comment with no line end reaches the parser as a bare #
    // character. The two TEX lines conflict because unit 0 is used as 2D and then as 3D.
    const struct {
        GLenum target;
        std::string text;
        const char *message;
    } cases[] = {
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nEND\nMOV", "syntax error, unexpected VECTOR_OP, expecting $end"},
        {GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nEND\n# no line end", "syntax error, unexpected $undefined, expecting $end"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nMOVE result.position, vertex.position;\nEND\n",
         "unexpected IDENTIFIER"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nMOV_SAT result.position, vertex.position;\nEND\n",
         "unexpected IDENTIFIER"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nMOV result.position vertex.position;\nEND\n",
         "syntax error, unexpected VERTEX, expecting ','"},
        {GL_VERTEX_PROGRAM_ARB, temps, "too many temporaries declared"},
        {GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nOPTION ARB_fog_exp;\nOPTION ARB_fog_linear;\nEND\n",
         "invalid ARB fragment program option"},
        {GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nOPTION ARB_position_invariant;\nEND\n",
         "invalid ARB fragment program option"},
        {GL_FRAGMENT_PROGRAM_ARB,
         "!!ARBfp1.0\nTEMP a;\nTEX a, fragment.texcoord[0], texture[0], 2D;\nTEX a, a, texture[0], 3D;\nEND\n",
         "multiple targets used on one texture image unit"},
        {GL_VERTEX_PROGRAM_ARB,
         "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.position, vertex.position;\nEND\n",
         "position-invariant programs cannot write position"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nSWZ result.position, vertex.position, x, g, 0, 1;\nEND\n",
         "cannot combine RGBA and XYZW swizzle components"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nPARAM p[3] = { 1, 2, 3, 4 };\nEND\n",
         "parameter array size and number of bindings must match"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nPARAM p[] = { 1, 2 };\nMOV result.position, p[2];\nEND\n",
         "out of bounds array access"},
        {GL_VERTEX_PROGRAM_ARB,
         "!!ARBvp1.0\nMOV result.position, vertex.attrib[3];\nMOV result.color, vertex.color;\nEND\n",
         "illegal use of generic attribute and name attribute"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nADDRESS a;\nPARAM p[] = { 1, 2 };\nARL a.x, vertex.position.x;\n"
                                "MOV result.position, p[a.x + 4096];\nEND\n",
         "relative address offset too large (4096)"},
        {GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nMOV result.color[1], fragment.color;\nEND\n",
         "result.color[] used without `OPTION ARB_draw_buffers' or `OPTION ATI_draw_buffers'"},
        {GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nPARAM m[] = { state.matrix.palette[0] };\nEND\n",
         "GL_ARB_matrix_palette not supported"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        // The program is fetched before the load, so the final check looks at the object that the
        // text was meant for.
        const gl_stage_program *bound = k.target == GL_VERTEX_PROGRAM_ARB ? vp() : fp();
        EXPECT_EQ(load(k.target, k.text), static_cast<GLenum>(GL_INVALID_OPERATION));
        EXPECT_NE(error_position(), -1);
        const std::string err = error_string();
        // rfind with start 0 matches at the very beginning or not at all, so this tests for a
        // prefix.
        EXPECT_EQ(err.rfind("line ", 0), 0u) << err;
        EXPECT_NE(err.find(std::string("error: ") + k.message), std::string::npos) << err;
        // Each row is refused and SetUp bound fresh programs, so the string stays null through the
        // whole table.
        EXPECT_EQ(bound->string, nullptr);
    }
}

// The position is no byte offset: the header counts as 1 whatever its length and a line end as 2.
// The extra MOV starts at byte offset 15, yet the position is 1 + 2 + 3 + 2 + 3 = 11.
TEST_F(ArbProgramTest, ErrorLocationCountsLinesAndColumns) {
    // The error is at the extra MOV on line 3, column 1.
    EXPECT_EQ(load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nEND\nMOV"), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(error_string().rfind("line 3, char 1: error: ", 0), 0u) << error_string();
    // Header (1), line end (+2), END (+3), line end (+2), MOV (+3).
    EXPECT_EQ(error_position(), 11);
}

TEST_F(ArbProgramTest, AcceptedProgramsCarryTheirCountsAndText) {
    const std::string text =
        "!!ARBfp1.0\n"
        "# comment\n"
        "PARAM k = { 0.5, 1., 5e1, 2 };\n"
        "TEMP a, b;\n"
        "TEX a, fragment.texcoord[1], texture[3], 2D;\n"
        "MUL_SAT b, a, k;\n"
        "SWZ b.xy, b, -x, 1, 0, w;\n"
        "KIL -a;\n"
        "MOV result.color, b;\n"
        "END\n";
    ASSERT_EQ(load(GL_FRAGMENT_PROGRAM_ARB, text), static_cast<GLenum>(GL_NO_ERROR)) << error_string();
    const gl_stage_program *p = fp();
    // TEX, MUL, SWZ, KIL, MOV and END: the closing END is an instruction of its own and is
    // counted.
    ASSERT_EQ(p->num_instructions, 6u);
    EXPECT_EQ(p->instructions[5].opcode, static_cast<uint32_t>(OPCODE_END));
    // The unit comes from texture[3]; the 1 in fragment.texcoord[1] is the coordinate set and has
    // no part in it.
    EXPECT_EQ(p->instructions[0].flags.tex_unit, 3u);
    EXPECT_EQ(p->instructions[0].flags.tex_target, 10u);
    // A bit mask by unit: unit 3 alone gives 1 << 3 = 8.
    EXPECT_EQ(p->samplers_used, 1u << 3);
    EXPECT_EQ(p->instructions[1].flags.saturate, 1u);
    // SWZ can put the literals 1 and 0 in a component. The minus stood before x alone, so the
    // negate mask has just bit 0 set.
    EXPECT_EQ(p->instructions[2].src[0].swizzle, make_swizzle(SWIZZLE_X, SWIZZLE_ONE, SWIZZLE_ZERO, SWIZZLE_W));
    EXPECT_EQ(p->instructions[2].src[0].negate, 1u);
    EXPECT_EQ(p->instructions[2].dst.write_mask, WRITEMASK_X | WRITEMASK_Y);
    EXPECT_TRUE(static_cast<const gl_fragment_stage_program *>(p)->uses_kill);
    EXPECT_EQ(p->num_temporaries, 2u);
    // KIL counts as a texture instruction beside TEX, and MUL, SWZ and MOV are the arithmetic
    // ones. END is in neither group: 2 + 3 + 1 = 6.
    EXPECT_EQ(p->num_tex_instructions, 2u);
    EXPECT_EQ(p->num_alu_instructions, 3u);
    // constant() indexes the parameter list, which has meaning only for a constant operand, so a
    // wrong file has to end the test here.
    ASSERT_EQ(p->instructions[1].src[1].file, static_cast<uint32_t>(PROGRAM_CONST));
    // The forms 1. and 5e1 must be read as 1.0 and 50.0.
    const float want[4] = {0.5f, 1.0f, 50.0f, 2.0f};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(constant(p, p->instructions[1].src[1], i), want[i]);

    GLint n = 0;
    _vorn_GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_INSTRUCTIONS_ARB, &n);
    EXPECT_EQ(n, 6);
    _vorn_GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB, &n);
    EXPECT_EQ(n, static_cast<GLint>(text.size()));
    // Four extra characters serve as a guard: if the call wrote past the length of the text, they
    // would change.
    std::string back(text.size() + 4, '#');
    _vorn_GetProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_STRING_ARB, back.data());
    EXPECT_EQ(back, text + "####");  // no terminating zero
}

TEST_F(ArbProgramTest, ScalarConstantsShareOneEntryAndOneUnitKeepsOneTarget) {
    // Without this extension the OPTION line would be refused and the load would fail for a reason
    // this test is not about.
    ASSERT_TRUE(c.ctx->extensions.NV_fragment_program_option);
    ASSERT_EQ(load(GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nOPTION NV_fragment_program;\nTEMP a;\n"
                                            "TEX a, fragment.texcoord[0], texture[2], 2D;\n"
                                            "TXP a, a, texture[2], 2D;\nMUL a, a, 2.0;\nADD result.color, a, 3.5;\nEND\n"),
              static_cast<GLenum>(GL_NO_ERROR))
        << error_string();
    const gl_stage_program *p = fp();
    // TEX and TXP both name unit 2 as 2D, so one target bit is set; two different targets on a
    // unit would be an error.
    EXPECT_EQ(p->textures_used[2], 1u << 10);
    // 2.0 and 3.5 each need a single component, so they fit in one vector: the operands have the
    // same index and differ in their swizzle.
    ASSERT_EQ(p->parameters->count, 1u);
    const gl_program_src_reg &two = p->instructions[2].src[1], &three = p->instructions[3].src[1];
    EXPECT_EQ(two.index, three.index);
    EXPECT_NE(two.swizzle, three.swizzle);
    for (uint32_t i = 0; i < 4; ++i) {
        // Reading back through the swizzle must give the scalar in each of the four components.
        EXPECT_EQ(constant(p, two, i), 2.0f);
        EXPECT_EQ(constant(p, three, i), 3.5f);
    }
}

TEST_F(ArbProgramTest, StateAndArrayParametersAreRebuiltToWhatIsRead) {
    // Mixes a matrix read in one fixed row, a light value that is never read and an array read
    // through the address register, so that keeping, dropping and moving parameters all show in
    // one program.
    const std::string text =
        "!!ARBvp1.0\n"
        "PARAM mvp[4] = { state.matrix.mvp };\n"
        "PARAM unused = state.light[0].diffuse;\n"
        "PARAM arr[] = { program.env[0..2] };\n"
        "ADDRESS a;\n"
        "ARL a.x, vertex.position.x;\n"
        "DP4 result.position.x, mvp[0], vertex.position;\n"
        "MOV result.color, arr[a.x + 1];\n"
        "END\n";
    ASSERT_EQ(load(GL_VERTEX_PROGRAM_ARB, text), static_cast<GLenum>(GL_NO_ERROR)) << error_string();
    const gl_stage_program *p = vp();
    // The array read relatively comes first as one run, then the one matrix row that is read.
    ASSERT_EQ(p->parameters->count, 4u);
    // Entries 0 to 2 are program.env[0..2] and entry 3 is row 0 of the matrix: 3 + 1 = 4. The
    // unused light value and the other three rows are gone.
    EXPECT_EQ(p->parameters->entries[0].state_tokens[1], STATEVAR_ENV);
    EXPECT_EQ(p->parameters->entries[3].state_tokens[0], STATEVAR_MVP_MATRIX);
    // The array begins at entry 0, so arr[a.x + 1] keeps 1 as its index and the address register
    // is added when the program runs.
    EXPECT_EQ(p->instructions[2].src[0].index, 1);
    EXPECT_EQ(p->instructions[2].src[0].rel_addr, 1u);
    EXPECT_EQ(p->instructions[1].src[0].file, static_cast<uint32_t>(PROGRAM_STATE));
    // mvp[0] was renumbered to entry 3, where its row now stands.
    EXPECT_EQ(p->instructions[1].src[0].index, 3);

    // One state element in two relatively addressed arrays cannot be laid out.
    EXPECT_EQ(load(GL_VERTEX_PROGRAM_ARB,
                   "!!ARBvp1.0\nPARAM a[] = { program.env[0..1] };\nPARAM b[] = { program.env[1..2] };\n"
                   "ADDRESS r;\nARL r.x, vertex.position.x;\nADD result.position, a[r.x], b[r.x];\nEND\n"),
              static_cast<GLenum>(GL_INVALID_OPERATION));
    // program.env[1] is the shared element, the last of a and the first of b.
    EXPECT_NE(error_string().find("invalid PARAM usage"), std::string::npos) << error_string();
}

TEST_F(ArbProgramTest, OptimizerRewritesVertexPrograms) {
    // MUL t, a, b; MOV o, t becomes MUL o, a, b.
    ASSERT_EQ(load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nTEMP t;\nMUL t, vertex.position, vertex.color;\n"
                                          "MOV result.position, t;\nEND\n"),
              static_cast<GLenum>(GL_NO_ERROR));
    // MUL and END are left: the MOV is gone and the MUL writes the output itself.
    ASSERT_EQ(vp()->num_instructions, 2u);
    EXPECT_EQ(vp()->instructions[0].opcode, static_cast<uint32_t>(OPCODE_MUL));
    EXPECT_EQ(vp()->instructions[0].dst.file, static_cast<uint32_t>(PROGRAM_OUTPUT));
    EXPECT_EQ(vp()->instructions[0].dst.index, 0u);

    // ADD of two constants folds into a move of their sum.
    ASSERT_EQ(load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nPARAM a = { 1, 2, 3, 4 };\nPARAM b = { 0.5, 0.5, 0.5, 0.5 };\n"
                                          "ADD result.position, a, b;\nEND\n"),
              static_cast<GLenum>(GL_NO_ERROR));
    const gl_program_instruction &add = vp()->instructions[0];
    // The folded sum is a new constant, so the ADD needs one source and turns into a MOV.
    EXPECT_EQ(add.opcode, static_cast<uint32_t>(OPCODE_MOV));
    ASSERT_EQ(add.src[0].file, static_cast<uint32_t>(PROGRAM_CONST));
    const float sum[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(constant(vp(), add.src[0], i), sum[i]);

    // SLT of an operand with itself is 0.0 whatever it holds; the copy into t is then dead.
    ASSERT_EQ(load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nTEMP t;\nMOV t, vertex.position;\n"
                                          "SLT result.position, t, t;\nEND\n"),
              static_cast<GLenum>(GL_NO_ERROR));
    // The constant move and END: once the SLT no longer reads t, nothing does, and the copy into
    // it goes too.
    ASSERT_EQ(vp()->num_instructions, 2u);
    const gl_program_instruction &slt = vp()->instructions[0];
    EXPECT_EQ(slt.opcode, static_cast<uint32_t>(OPCODE_MOV));
    ASSERT_EQ(slt.src[0].file, static_cast<uint32_t>(PROGRAM_CONST));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(constant(vp(), slt.src[0], i), 0.0f);

    // "nopt" keeps the parsed code.
    setenv("VORN_GLSL", "nopt", 1);
    ASSERT_EQ(load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nTEMP t;\nMUL t, vertex.position, vertex.color;\n"
                                          "MOV result.position, t;\nEND\n"),
              static_cast<GLenum>(GL_NO_ERROR));
    // MUL, MOV and END, one more than the same text gave at the start of this test. The setting
    // takes effect although the context already exists.
    ASSERT_EQ(vp()->num_instructions, 3u);
    EXPECT_EQ(vp()->instructions[1].opcode, static_cast<uint32_t>(OPCODE_MOV));
}

TEST_F(ArbProgramTest, OptimizerKeepsLogAndRelativeReads) {
    // LOG differs per channel: its move into a swizzled output is not merged.
    ASSERT_EQ(load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nTEMP t;\nLOG t, vertex.position.x;\n"
                                          "MOV result.position, t.yxzw;\nEND\n"),
              static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(vp()->num_instructions, 3u);
    // LOG writes a different quantity to each channel, the exponent to x and the mantissa to y.
    // The output asks for t.y in x, so a LOG written straight to the output would leave the
    // exponent there instead.
    EXPECT_EQ(vp()->instructions[0].opcode, static_cast<uint32_t>(OPCODE_LOG));
    EXPECT_EQ(vp()->instructions[1].opcode, static_cast<uint32_t>(OPCODE_MOV));
}

TEST_F(ArbProgramTest, MalformedAndRandomTextsAlwaysGetPositionAndString) {
    // Programs that use most of the language; mutations of them reach the actions.
    const char *corpus[] = {
        "!!ARBvp1.0\nOPTION ARB_position_invariant;\nATTRIB p = vertex.position;\nPARAM c[2] = { {1, 2}, -3.5 };\n"
        "TEMP t, u;\nADDRESS a;\nARL a.x, p.x;\nMAD t, p, c[a.x - 1], c[1];\nDP3 u.xyz, t, state.matrix.mvp.row[1];\n"
        "MOV result.color.back.secondary, u.wzyx;\nEXP result.texcoord[1], -t.x;\nEND\n",
        "!!ARBvp1.0\nPARAM m[] = { state.matrix.modelview.inverse.row[0..3], program.local[1..2], state.light[1].half };\n"
        "ALIAS q = m;\nOUTPUT o = result.fogcoord;\nTEMP x;\nDP4 x.x, m[0], vertex.attrib[5];\nSWZ x, x, -x, 1, 0, w;\n"
        "LOG x, x.y;\nLIT x, x;\nDST x, x, x;\nXPD o, x, x;\nMOV result.pointsize, state.point.size;\nEND\n",
        "!!ARBfp1.0\nOPTION NV_fragment_program;\nOPTION ARB_fragment_program_shadow;\nOPTION ARB_draw_buffers;\n"
        "SHORT TEMP a, b;\nLONG OUTPUT o = result.color[1];\nTEX a, fragment.texcoord[0], texture[0], SHADOW2D;\n"
        "MULH_SAT b, |a|, 2.0;\nADDC b.xy, b, -3;\nKIL GT.xxyy;\nMOV b (NE.x), a;\nDDY b, a;\n"
        "TXD o, a, b, a, texture[1], CUBE;\nSEQ a, a, b;\nLRP result.color[0], a, b, {1,2,3,4};\nEND\n",
        "!!ARBfp1.0\nOPTION ARB_fog_exp2;\nOPTION ARB_precision_hint_fastest;\nPARAM e[] = { program.env[0..3] };\n"
        "ATTRIB tc = fragment.texcoord[2];\nTEMP t;\nTXP t, tc, texture[3], 3D;\nCMP t, t, e[1], state.fog.color;\n"
        "SCS t.xy, t.x;\nPOW t, t.x, e[2].y;\nMOV result.color, t;\nMOV result.depth.z, fragment.position;\nEND\n",
    };
    // Fragments chosen to break the text in places that matter: headers, separators, unclosed
    // brackets, an exponent with no digits, a number beyond 32 bits and a byte outside ASCII.
    static const char *pieces[] = {"!!ARBvp1.0", "!!ARBfp1.0", "MOV", "TEX", "END", ";", ",", ".", "..", "[", "]",
                                   "{", "}", "|", "#", "\n", " ", "-", "+", "1.5e", "9999999999", "state", "result",
                                   ".xyzw", ".rgba", "vertex", "fragment", "PARAM", "TEMP", "ALIAS", "=", "a", "t",
                                   "4095", "(", ")", ".x", ".env", ".local", "ADDRESS", "ARL", "KIL", "\xff"};
    // The target follows the header still found in the text. Once an edit has damaged ARBfp, the
    // text goes to the vertex target.
    const auto target_of = [](const std::string &t) {
        return t.find("ARBfp") != std::string::npos ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
    };
    // The unedited programs must load first; if they failed, the mutations would test little
    // beyond the first error.
    for (const char *text : corpus) EXPECT_EQ(load(target_of(text), text), static_cast<GLenum>(GL_NO_ERROR)) << error_string();
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(27);
    for (int iter = 0; iter < 1500; ++iter) {
        std::string text;
        // Three rounds of four edit a corpus program, which gets far into the grammar; the fourth
        // uses up to 63 random bytes, and may be empty.
        if (iter % 4 != 3) {
            text = corpus[rng() % std::size(corpus)];
            for (int e = 1 + static_cast<int>(rng() % 4); e > 0; --e) {
                // The position may equal the length: erasing there removes nothing and inserting
                // there appends.
                const size_t at = rng() % (text.size() + 1);
                switch (rng() % 3) {
                case 0: text.erase(at, rng() % 6); break;
                case 1: text.insert(at, pieces[rng() % std::size(pieces)]); break;
                // The modulus cannot be zero: at most four edits take away five characters each,
                // far fewer than a corpus program holds.
                default: text[rng() % text.size()] = static_cast<char>(rng() & 0xFF); break;
                }
            }
        } else {
            for (size_t n = rng() % 64; n > 0; --n) text += static_cast<char>(rng() & 0xFF);
        }
        const GLenum err = load(target_of(text), text);
        // Either outcome is allowed for a damaged text, but position, error code and string must
        // agree: -1 goes with no error, and another position with an error and a located message.
        if (error_position() == -1) {
            EXPECT_EQ(err, static_cast<GLenum>(GL_NO_ERROR));
            continue;
        }
        EXPECT_NE(err, static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(error_string().rfind("line ", 0), 0u) << error_string();
    }
}

// The number is tied to the generated tables, so a grammar change that adds or removes parser
// states has to change it here too.
TEST_F(ArbProgramTest, GeneratedParserHasTheGrammarsStates) { EXPECT_EQ(arb_parser_state_count(), 478); }

}  // namespace
