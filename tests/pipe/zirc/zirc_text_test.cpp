// Tests of the ZIRC text printer and assembler, their round trip and the built-in shaders.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pipe/zirc/zirc_simple_shaders.h"
#include "zirc_test_util.h"

namespace {

// Pins down the text form of ZIRC in both directions. A table of programs fixes what the assembler
// accepts, further tests look at single token fields, and others fix the printer's exact output,
// its buffer limit and its independence from the numeric locale. The round trips run from text to
// tokens and back for programs written by hand, and from tokens to text and back for the built-in
// shaders, whose tokens are captured by the test pipe context when a shader is created.
struct asm_case {
    const char *text;
    bool ok;
};

// Many rows are near neighbours, so a failure points at one rule. Two values suffice for FLT64 but
// not for FLT32, IN[][0] needs the input primitive set beforehand, an explicit immediate number
// has to match its position, so IMM[1] cannot come first, and a source swizzle of two letters is
// refused while a texture offset takes three. Keywords may be in lower case, and END may be left
// out.
const asm_case asm_cases[] = {
    {"FRAG", true},
    {"frag\nmov_sat out[0], in[0]\nend", true},
    {"FRAG\nDCL IN[0], COLOR, CONSTANT\nDCL OUT[0], COLOR\n  0: MOV OUT[0], IN[0]\n  1: END", true},
    {"FRAG DCL OUT[0], COLOR", true},
    {"FRAG\r\nEND", false},
    {"VERT\nDCL IN[0], POSITION", false},
    {"GEOM\nPROPERTY GS_INPUT_PRIMITIVE TRIANGLES\nDCL IN[][0], POSITION", true},
    {"GEOM\nDCL IN[][0], POSITION", false},
    {"FRAG\nDCL CONST[1][0..7]", true},
    {"FRAG\nIMM[1] FLT32 {1, 2, 3, 4}", false},
    {"FRAG\nIMM FLT32 {1.0, 2.0}", false},
    {"FRAG\nIMM FLT64 {1.0, 2.0}", true},
    {"FRAG\nDCL SVIEW[0], 2D, UNORM", true},
    {"FRAG\nDCL SVIEW[0], 2D, UNORM, UNORM, UNORM, FLOAT", true},
    {"FRAG\nMOV TEMP[0], -|IN[0].wzyx|", true},
    {"FRAG\nMOV TEMP[0], IN[0].xy", false},
    {"FRAG\nMOV TEMP[ADDR[0].x+1], IN[0]", true},
    {"FRAG\nTEX TEMP[0], IN[0], SAMP[0], 2D, TEMP[1].xyz", true},
    {"FRAG\nIF TEMP[0].xxxx :2", true},
    {"FRAG\n(!PRED[1].xxxx) MOV TEMP[0], IN[0]", true},
    {"BOGUS\nEND", false},
    {"FRAG\nPROPERTY NOT_A_PROPERTY 1", false},
    {"FRAG\nPROPERTY FS_COORD_ORIGIN MIDDLE", false},
    {"FRAG\nMOV TEMP[0] IN[0]", false},
    {"FRAG\nFOO TEMP[0], IN[0]", false},
    {"FRAG\nDCL SVIEW[0], 2D, UNORM,", false},
    {"FRAG\nDCL SVIEW[0], 2D, UNORM, UNORM, UNORM, FLOAT, CONSTANT", true},
    {"FRAG\nDCL RES[0], BUFFER, RAW, LINEAR, CENTROID", true},
    {"FRAG\nDCL RES[0], BUFFER, WR, BOGUS", false},
    {"FRAG\nDCL IN[0], GENERIC[0], BOGUS", false},
    {"FRAG\nMOV TEMP[0], |IN[0]", false},
    {"FRAG\nIF TEMP[0].xxxx :", false},
    {"FRAG\nTEX TEMP[0], IN[0], SAMP[0], 2D, TEMP[1], TEMP[1], TEMP[1], TEMP[1], TEMP[1]", false},
};

TEST(ZircAsm, CasesOfTheLanguage) {
    for (const asm_case &c : asm_cases) {
        bool ok = false;
        zirc_test_assemble(c.text, &ok);
        // The program text is the only label a row has, so it goes into the message. EXPECT lets
        // the remaining rows run after a failure.
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(ZircAsm, FieldsOfAssembledItems) {
    bool ok = false;
    auto t = zirc_test_assemble("FRAG\nDCL CONST[1][0..7]", &ok);
    ASSERT_TRUE(ok);
    // Two header words come first, so the first item starts at t[2]: the declaration, then its
    // range, then the word with the buffer number that the second pair of brackets brings in.
    EXPECT_EQ(zirc_get(t[2], ZIRC_DECL_DIMENSION), 1u);
    EXPECT_EQ(zirc_get(t[3], ZIRC_RANGE_LAST), 7u);
    EXPECT_EQ(zirc_get(t[4], ZIRC_DECL_DIM_INDEX_2D), 1u);

    t = zirc_test_assemble("GEOM\nPROPERTY GS_INPUT_PRIMITIVE TRIANGLES\nDCL IN[][0], POSITION", &ok);
    ASSERT_TRUE(ok);
    // The property occupies t[2] and t[3], which moves the declaration to t[4]. Empty brackets do
    // not set DIMENSION, unlike the numbered CONST[1] above.
    EXPECT_EQ(zirc_get(t[4], ZIRC_DECL_DIMENSION), 0u);
    EXPECT_EQ(zirc_get(t[5], ZIRC_RANGE_FIRST), 0u);

    t = zirc_test_assemble("FRAG\nDCL SVIEW[0], 2D, UNORM, UNORM, UNORM, FLOAT", &ok);
    // The four return types go to x, y, z and w in order. Only w differs here, so checking z and w
    // together catches both a shift and a first type copied to all four.
    EXPECT_EQ(zirc_get(t[4], ZIRC_SVIEW_RETURN_W), ZIRC_RETURN_FLOAT);
    EXPECT_EQ(zirc_get(t[4], ZIRC_SVIEW_RETURN_Z), ZIRC_RETURN_UNORM);

    t = zirc_test_assemble("FRAG\n(!PRED[1].xxxx) MOV TEMP[0], IN[0]", &ok);
    // The predicate has a word of its own right after the instruction word. W is checked because
    // .xxxx must select x there, where an unswizzled predicate would select w.
    EXPECT_EQ(zirc_get(t[3], ZIRC_PRED_INDEX), 1u);
    EXPECT_EQ(zirc_get(t[3], ZIRC_PRED_NEGATE), 1u);
    EXPECT_EQ(zirc_get(t[3], ZIRC_PRED_SWIZZLE_W), 0u);

    t = zirc_test_assemble("FRAG\nIMM FLT64 {1.0, 2.0}", &ok);
    // The values start at t[3] and each double is stored low word first: 1.0 is 0 followed by
    // 0x3FF00000, and the high word of 2.0 is t[6].
    EXPECT_EQ(t[3], 0u);
    EXPECT_EQ(t[4], 0x3FF00000u);
    EXPECT_EQ(t[6], 0x40000000u);

    // Room: one word fails at the header; two words hold "FRAG" alone.
    zirc_token out[2];
    zirc_asm_state s;
    zirc_asm_init(&s, "FRAG", out, 1);
    EXPECT_FALSE(zirc_asm_run(&s));
    zirc_asm_init(&s, "FRAG", out, 2);
    EXPECT_TRUE(zirc_asm_run(&s));
    // END needs a third word, so the same buffer that was just large enough now makes the run
    // fail.
    zirc_asm_init(&s, "FRAG\nEND", out, 2);
    EXPECT_FALSE(zirc_asm_run(&s));
}

// Hand-written programs covering each declaration and operand form; each reads back to the
// same tokens after printing, and prints as written.
const char *const round_trip_programs[] = {
    "FRAG\nPROPERTY FS_COORD_ORIGIN LOWER_LEFT\nPROPERTY FS_COORD_PIXEL_CENTER INTEGER\n"
    "DCL IN[0], POSITION, LINEAR\nDCL IN[1], GENERIC[3], PERSPECTIVE, CENTROID\n"
    "DCL IN[2..3], COLOR, COLOR, SAMPLE\nDCL IN[4], FACE, CONSTANT\nDCL OUT[0], COLOR\n"
    "DCL OUT[1].z, POSITION\nDCL OUT[2], STENCIL\nDCL SAMP[0]\nDCL SVIEW[0], 2D, FLOAT\n"
    "DCL SVIEW[1], 3D, UNORM, SNORM, SINT, UINT\nDCL RES[0], BUFFER, WR, RAW\nDCL CONST[0..3]\n"
    "DCL CONST[2][0..7]\nDCL TEMP[0..3], LOCAL\nDCL TEMP[4..7], ARRAY(1), LOCAL\nDCL TEMP[8].xy\n"
    "DCL ADDR[0..1]\nDCL PRED[0]\nDCL SV[0], SAMPLEID\n"
    "IMM[0] FLT32 {    1.0000,     0.5000,    -2.2500,     0.0000}\n"
    "IMM[1] UINT32 {0, 1, 4294967295, 7}\nIMM[2] INT32 {-1, 0, 2147483647, -2147483648}\n"
    "IMM[3] FLT64 {1.50000000, -0.25000000}\n"
    "  0: MOV_SAT TEMP[0], -|IN[0].wzyx|\n"
    "  1: MOV TEMP[ADDR[0].x+2], CONST[ADDR[1].y-1]\n"
    "  2: ADD TEMP[1].xy, CONST[2][5], CONST[ADDR[0].z]\n"
    "  3: MOV TEMP[TEMP[1].x](1), TEMP[TEMP[2].w-3](1)\n"
    "  4: (!PRED[0].xxyy) MOV TEMP[2], IMM[0].xxxx\n"
    "  5: (PRED[0]) MOV TEMP[2], IMM[1]\n"
    "  6: TEX TEMP[3], IN[1], SAMP[0], 2D\n"
    "  7: TXF TEMP[3], TEMP[1], SAMP[0], 2D, IMM[1].xyz, TEMP[2].wzy\n"
    "  8: SAMPLE TEMP[3], IN[1], SVIEW[0], SAMP[0]\n"
    "  9: IF TEMP[0].xxxx :12\n"
    " 10:   KILL\n"
    " 11: ELSE :13\n"
    " 12:   KILL_IF -TEMP[0]\n"
    " 13: ENDIF\n"
    " 14: BGNLOOP :18\n"
    " 15:   SWITCH TEMP[0].xxxx\n"
    " 16:   ENDSWITCH\n"
    " 17:   BRK\n"
    " 18: ENDLOOP :14\n"
    " 19: CAL :21\n"
    " 20: END\n"
    " 21: RET\n",
    "GEOM\nPROPERTY GS_INPUT_PRIMITIVE TRIANGLES\nPROPERTY GS_OUTPUT_PRIMITIVE LINE_STRIP\n"
    "PROPERTY GS_MAX_OUTPUT_VERTICES 6\nDCL IN[][0], POSITION\nDCL IN[][1], GENERIC[0]\nDCL OUT[0], POSITION\n"
    "IMM[0] INT32 {0, 0, 0, 0}\n  0: MOV OUT[0], IN[1][0]\n  1: MOV OUT[0], IN[ADDR[0].x][1]\n"
    "  2: EMIT IMM[0].xxxx\n  3: ENDPRIM IMM[0].xxxx\n  4: END\n",
    "VERT\nPROPERTY VS_PROHIBIT_UCPS 1\nDCL IN[0]\nDCL IN[1]\nDCL OUT[0], POSITION\nDCL OUT[1], CLIPDIST[1]\n"
    "DCL OUT[2], PSIZE\n  0: DP4 OUT[0].x, IN[0], IN[1]\n  1: UADD OUT[1], IN[0], IN[1]\n  2: END\n",
    "TESS_CTRL\nPROPERTY TCS_VERTICES_OUT 3\nDCL IN[][0], POSITION\nDCL OUT[][0], POSITION\nDCL OUT[1], PATCH\n"
    "  0: MOV OUT[0][0], IN[0][0]\n  1: END\n",
    "TESS_EVAL\nDCL IN[][0], POSITION\nDCL IN[1], PRIM_ID\n  0: END\n",
    // The longest double text there is: printed whole and read back whole.
    "FRAG\nIMM[0] FLT64 {"
    "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276"
    "687817154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932"
    "894407586850845513394230458323690322294816580855933212334827479782620414472316873817718091929988"
    "1250404026184124858368.00000000, 0.50000000}\n  0: END\n",
};

// Shader text comes from applications: declarations of tens of thousands of registers (whose
// table keys collide from index 16384 on) assemble and pass the check in linear time.
TEST(ZircText, HugeDeclarationsAssembleAndCheck) {
    // A range is a single word whatever its length, so these programs need only a handful of the
    // 64 tokens and the work lies in the check of the registers. 65535 is the largest index that
    // half a range word can hold, and 20000 lies beyond the point where the keys begin to collide.
    for (const char *text : {"FRAG\nDCL CONST[1][0..65535]\nEND", "TESS_EVAL\nDCL IN[0..20000]\nEND"}) {
        std::vector<zirc_token> out(64);
        EXPECT_TRUE(zirc_text_to_tokens(text, out.data(), 64)) << text;
    }
}

TEST(ZircText, HandWrittenProgramsRoundTrip) {
    for (const char *text : round_trip_programs) {
        bool ok = false;
        const auto tokens = zirc_test_assemble(text, &ok);
        // A failed assembly returns an empty vector, and the printer must not be given its data(),
        // so the test stops here instead of going on.
        ASSERT_TRUE(ok) << text;
        const std::string printed = zirc_test_print(tokens.data());
        // This holds only if the table is written exactly as the printer lays it out, with its
        // padding, instruction numbers and loop indentation. A mismatch does not end the test, so
        // the token comparison below still tells whether a changed layout loses information or
        // merely looks different.
        EXPECT_EQ(printed, text);
        const auto again = zirc_test_assemble(printed.c_str(), &ok);
        ASSERT_TRUE(ok) << printed;
        EXPECT_EQ(again, tokens) << printed;
    }
}

TEST(ZircPrint, LinesOfTheFormat) {
    // The second field is all the output after the processor line, so it may cover several lines.
    // It shows the normal form where the input has a choice: four equal view return types shrink
    // to one, and a missing branch label is printed as :0.
    struct row {
        const char *text;
        const char *line;
    } rows[] = {
        {"FRAG\nDCL TEMP[0..3], LOCAL", "DCL TEMP[0..3], LOCAL\n"},
        {"FRAG\nDCL TEMP[0..3].xy, LOCAL", "DCL TEMP[0..3].xy, LOCAL\n"},
        {"FRAG\nDCL IN[1], GENERIC[0], PERSPECTIVE", "DCL IN[1], GENERIC[0], PERSPECTIVE\n"},
        {"FRAG\nDCL IN[0], COLOR, COLOR", "DCL IN[0], COLOR, COLOR\n"},
        {"GEOM\nPROPERTY GS_INPUT_PRIMITIVE POINTS\nDCL IN[][0], POSITION",
         "PROPERTY GS_INPUT_PRIMITIVE POINTS\nDCL IN[][0], POSITION\n"},
        {"TESS_EVAL\nDCL IN[0], PRIM_ID", "DCL IN[0], PRIM_ID\n"},
        {"FRAG\nDCL SVIEW[0], 2D, FLOAT, FLOAT, FLOAT, FLOAT", "DCL SVIEW[0], 2D, FLOAT\n"},
        {"FRAG\nIMM FLT32 {1, 0.5, 0, 0}", "IMM[0] FLT32 {    1.0000,     0.5000,     0.0000,     0.0000}\n"},
        {"FRAG\nMOV TEMP[ADDR[0].x-1], -|TEMP[1].xxxx|", "  0: MOV TEMP[ADDR[0].x-1], -|TEMP[1].xxxx|\n"},
        {"FRAG\nMOV TEMP[0], CONST[ADDR[0].y]", "  0: MOV TEMP[0], CONST[ADDR[0].y]\n"},
        {"FRAG\nIF IN[0]\nELSE\nMOV TEMP[0], IN[0]",
         "  0: IF IN[0] :0\n  1: ELSE :0\n  2:   MOV TEMP[0], IN[0]\n"},
        {"FRAG\nENDIF\nENDIF\nIF IN[0]\nIF IN[0]\nMOV TEMP[0], IN[0]",
         "  0: ENDIF\n  1: ENDIF\n  2: IF IN[0] :0\n  3: IF IN[0] :0\n  4: MOV TEMP[0], IN[0]\n"},
    };
    // The last row fixes what unbalanced blocks do to the indentation. Two leading ENDIFs take the
    // depth to -2, the two IFs bring it back to 0, and so the MOV is not indented. A depth held at
    // zero would have indented the second IF and the MOV.
    for (const row &r : rows) {
        bool ok = false;
        const auto tokens = zirc_test_assemble(r.text, &ok);
        ASSERT_TRUE(ok) << r.text;
        const std::string printed = zirc_test_print(tokens.data());
        const size_t newline = printed.find('\n');
        // Cutting after the first newline removes the processor name, which the rows do not
        // repeat.
        EXPECT_EQ(printed.substr(newline + 1), r.line) << r.text;
    }
}

TEST(ZircPrint, BufferIsCutAndTerminated) {
    bool ok = false;
    const auto tokens = zirc_test_assemble("FRAG\nDCL IN[0], COLOR, COLOR", &ok);
    ASSERT_TRUE(ok);
    char buffer[8];
    // The filler makes a missing terminator visible, since the comparison would then run on into
    // an X.
    std::memset(buffer, 'X', sizeof buffer);
    zirc_print_tokens_to_string(tokens.data(), buffer, sizeof buffer);
    // Eight bytes hold seven characters and the terminator: the four of FRAG, the newline, and D
    // and C.
    EXPECT_STREQ(buffer, "FRAG\nDC");
    const zirc_token bad[2] = {1, 0};
    // The first byte is made non-zero again so that the empty string has to come from the call
    // below.
    buffer[0] = 'X';
    zirc_print_tokens_to_string(bad, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

TEST(ZircText, IndependentOfTheLocale) {
#ifdef VORN_TEST_LOCPATH
    // The C library looks at this variable when it loads a locale, so it has to be set before the
    // first setlocale() call below.
    setenv("LOCPATH", VORN_TEST_LOCPATH, 1);
#endif
    std::string comma;
    // Systems spell the encoding differently, so both forms are tried. The first name that
    // setlocale() accepts is in force from here on, and a refused name leaves the locale as it
    // was.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (setlocale(LC_NUMERIC, name) != nullptr) {
            comma = name;
            break;
        }
    if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma installed";
    // Checks the premise of the test: under a locale that uses a point, the rest would pass
    // without proving anything.
    ASSERT_STREQ(localeconv()->decimal_point, ",");
    bool ok = false;
    const char *text = "FRAG\nIMM[0] FLT32 {    1.5000,     0.2500,    -2.0000,     0.0000}\n"
                       "IMM[1] FLT64 {2.50000000, 0.12500000}\n";
    // Both directions run while the comma is in force. Number routines that follow the locale
    // would stop reading 1.5000 at the point, or print 1,5000.
    const auto tokens = zirc_test_assemble(text, &ok);
    const std::string printed = ok ? zirc_test_print(tokens.data()) : std::string();
    // The locale belongs to the whole process, so it is put back before the ASSERT below can leave
    // the function and pass the comma on to later tests.
    setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(ok);
    float f;
    // Two header words and the immediate's own word come first, so tokens[3] holds the first
    // value. Its bits are copied, not converted.
    std::memcpy(&f, &tokens[3], sizeof f);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(printed, text);
}

// Each built-in shader prints and reads back to the same tokens.
TEST(ZircSimpleShaders, RoundTripThroughText) {
    // The constructor makes this object the active one, so the program of a shader created through
    // pipe.ctx ends up in pipe.last.
    zirc_test_pipe pipe;
    const uint32_t names[2] = {ZIRC_SEMANTIC_POSITION, ZIRC_SEMANTIC_GENERIC};
    const uint32_t indices[2] = {0, 0};
    // The calls are wrapped in lambdas because they all store into the same pipe.last: each one
    // has to run, print and be compared before the next replaces it.
    const std::vector<std::function<void *()>> makers = {
        [&] { return util_shader_vs_set_layer(&pipe.ctx); },
        [&] { return util_shader_vs_pass_instance(&pipe.ctx); },
        [&] { return util_shader_gs_set_layer(&pipe.ctx); },
        [&] { return util_shader_fs_passthrough(&pipe.ctx, ZIRC_SEMANTIC_GENERIC, false); },
        [&] { return util_shader_fs_passthrough(&pipe.ctx, ZIRC_SEMANTIC_COLOR, true); },
        [&] { return util_shader_fs_fetch_msaa_color(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA, ZIRC_RETURN_SINT); },
        [&] { return util_shader_fs_fetch_msaa_depth(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA); },
        [&] { return util_shader_fs_fetch_msaa_stencil(&pipe.ctx, ZIRC_TEXTURE_2D_ARRAY_MSAA); },
        [&] { return util_shader_fs_fetch_msaa_depth_stencil(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA); },
        [&] { return util_shader_vs_passthrough(&pipe.ctx, 2, names, indices, nullptr); },
        [&] { return util_shader_fs_sample_texture(&pipe.ctx, ZIRC_TEXTURE_2D, ZIRC_RETURN_FLOAT); },
        [&] { return util_shader_fs_sample_texture(&pipe.ctx, ZIRC_TEXTURE_BUFFER, ZIRC_RETURN_UINT); },
        [&] { return util_shader_fs_sample_texture_interp(&pipe.ctx, ZIRC_TEXTURE_3D, 2, ZIRC_RETURN_FLOAT); },
        [&] { return util_shader_fs_copy_depth(&pipe.ctx, ZIRC_TEXTURE_2D); },
        [&] { return util_shader_fs_copy_stencil(&pipe.ctx, ZIRC_TEXTURE_2D); },
        [&] { return util_shader_fs_copy_depth_stencil(&pipe.ctx, ZIRC_TEXTURE_2D_ARRAY); },
        [&] { return util_shader_fs_empty(&pipe.ctx); },
        [&] { return util_shader_fs_clone_input(&pipe.ctx, 3, ZIRC_SEMANTIC_GENERIC, ZIRC_INTERPOLATE_LINEAR); },
        [&] { return util_shader_fs_resolve_msaa(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA, 4, ZIRC_RETURN_FLOAT); },
        [&] { return util_shader_fs_resolve_msaa(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA, 2, ZIRC_RETURN_UINT); },
        [&] { return util_shader_fs_resolve_msaa_linear(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA, 4, ZIRC_RETURN_SINT); },
    };
    for (size_t i = 0; i < makers.size(); ++i) {
        // Emptied first so that the program of the previous maker cannot be taken for the result
        // of this one.
        pipe.last.clear();
        // The capturing constructor returns the pipe itself, so a null result comes from the maker
        // and not from the capture.
        ASSERT_NE(makers[i](), nullptr) << "shader " << i;
        const std::string text = zirc_test_print(pipe.last.data());
        bool ok = false;
        const auto tokens = zirc_test_assemble(text.c_str(), &ok);
        ASSERT_TRUE(ok) << text;
        // The comparison is between tokens, so a field that the printer leaves out, or that the
        // assembler fills with another default, shows up even when the text looks right.
        EXPECT_EQ(tokens, pipe.last) << text;
    }
}

TEST(ZircSimpleShaders, ProgramsAsDescribed) {
    zirc_test_pipe pipe;
    // Each creation overwrites pipe.last, so the program is printed before the next shader is
    // made.
    util_shader_fs_passthrough(&pipe.ctx, ZIRC_SEMANTIC_GENERIC, false);
    EXPECT_EQ(zirc_test_print(pipe.last.data()),
              "FRAG\nDCL IN[0], GENERIC[0], CONSTANT\nDCL OUT[0], COLOR\n  0: MOV OUT[0], IN[0]\n  1: END\n");
    util_shader_fs_passthrough(&pipe.ctx, ZIRC_SEMANTIC_GENERIC, true);
    // 43 characters are the 5 of the processor line and the 38 of the property line. The true
    // argument adds that property ahead of the declarations, and the rest of the program is not
    // compared.
    EXPECT_EQ(zirc_test_print(pipe.last.data()).substr(0, 43), "FRAG\nPROPERTY FS_COLOR0_WRITES_ALL_CBUFS 1\n");
    util_shader_fs_fetch_msaa_color(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA, ZIRC_RETURN_SINT);
    std::string t = zirc_test_print(pipe.last.data());
    EXPECT_NE(t.find("DCL SVIEW[0], 2D_MSAA, SINT\n"), std::string::npos);
    EXPECT_NE(t.find("TXF OUT[0], TEMP[0], SAMP[0], 2D_MSAA\n"), std::string::npos);
    util_shader_fs_resolve_msaa(&pipe.ctx, ZIRC_TEXTURE_2D_MSAA, 4, ZIRC_RETURN_UINT);
    t = zirc_test_print(pipe.last.data());
    size_t txf = 0, u2f = 0;
    // find() leaves at on the match, and the increment moves past it so that it is not counted
    // twice. The space in the pattern keeps longer opcode names that begin the same way out of the
    // count.
    for (size_t at = 0; (at = t.find("TXF ", at)) != std::string::npos; ++at) ++txf;
    for (size_t at = 0; (at = t.find("U2F ", at)) != std::string::npos; ++at) ++u2f;
    // Four samples mean four fetches. Unsigned texels are converted to float one by one, combined
    // as floats, and converted back a single time by the F2U checked below.
    EXPECT_EQ(txf, 4u);
    EXPECT_EQ(u2f, 4u);
    EXPECT_NE(t.find("F2U OUT[0], TEMP[0]\n"), std::string::npos);
    // 0.25 is the weight of one sample out of four. Numbers are padded to ten columns, so the
    // spaces are part of the match, and the text ends after the second value to leave the other
    // two open.
    EXPECT_NE(t.find("IMM[0] FLT32 {    0.0000,     0.2500,"), std::string::npos) << t;
}

}  // namespace
