// Program listings: operand texts, the instruction printer in both modes, program and
// parameter listings, bit digits and shader dump files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture_stream.h"
#include "gl/vorn_gl.h"
#include "glsl/glsl_shader_object.h"
#include "util/pool.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_print.h"

namespace {

// Checks the text that the program printer produces, from single operands up to whole listings and
// a dump file. Instructions are made blank here and then filled in by hand, so a field that a test
// leaves alone prints as its default. Output written to a stream is collected by the captured
// helper, and the helpers that return strings are compared directly.
gl_program_instruction instruction(uint32_t opcode) {
    gl_program_instruction inst;
    _vorn_instructions_init(&inst, 1);
    inst.opcode = opcode;
    return inst;
}

// Prints with an indent of 0. The default null program is enough for the debug mode, which writes
// register files and numbers; the assembly names depend on the program's target.
std::string text_of(const gl_program_instruction &inst, uint32_t mode = LISTING_DEBUG,
                    const gl_stage_program *program = nullptr) {
    return captured([&](FILE *f) { _vorn_write_instruction_text(f, &inst, 0, mode, program); });
}

TEST(ProgPrint, OperandTexts) {
    gl_program_instruction add = instruction(OPCODE_ADD);
    prog_set_dst(&add, PROGRAM_TEMP, 1, WRITEMASK_X | 4);
    add.dst.cond_mask = 1;  // GT
    add.src[0] = prog_src_reg(PROGRAM_INPUT, 3, SWIZZLE_NOOP, NEGATE_XYZW);
    // Selectors 0 to 3 pick x to w, while 4 and 5 stand for the constants 0 and 1, hence xx01 in
    // the text.
    add.src[1] = prog_src_reg(PROGRAM_CONST, 2, make_swizzle(0, 0, 4, 5));
    add.src[1].abs = 1;
    EXPECT_EQ(text_of(add), "ADD TEMP[1].xz (GT), INPUT[3].-x-y-z-w, |CONST[2].xx01|;\n");
    // The condition's swizzle is printed once it differs from the default: (GT) becomes (GT.xxyy).
    add.dst.cond_swizzle = make_swizzle(0, 0, 1, 1);
    add.flags.saturate = 1;
    add.comment = const_cast<char *>("note");
    EXPECT_EQ(text_of(add), "ADD_SAT TEMP[1].xz (GT.xxyy), INPUT[3].-x-y-z-w, |CONST[2].xx01|;  # note\n");
    add.comment = nullptr;

    // An opcode without a name prints as its number, with three sources even though none was set.
    gl_program_instruction op70 = instruction(70);
    prog_set_dst(&op70, PROGRAM_OUTPUT, 2);
    EXPECT_EQ(text_of(op70), "OP70 OUTPUT[2], UNDEFINED[0], UNDEFINED[0], UNDEFINED[0];\n");

    EXPECT_STREQ(_vorn_reg_file_label(12), "FILE12");
    EXPECT_STREQ(_vorn_condition_text(9), "FL");
    EXPECT_STREQ(_vorn_condition_text(10), "cond???");
    // Bit 1 of the negate mask belongs to the second component, so the minus lands on z. The last
    // argument selects the form with commas, where signs are written per component.
    EXPECT_STREQ(_vorn_swizzle_text(make_swizzle(3, 2, 1, 0), 0x2, true), "w,-z,y,x");
    EXPECT_STREQ(_vorn_write_mask_text(WRITEMASK_XYZW), "");
    // Both the register index 4 and the second index 2 are relative to the address register here.
    EXPECT_STREQ(reg_string(PROGRAM_TEMP, 4, LISTING_DEBUG, true, nullptr, true, true, 2), "TEMP[ADDR+4][ADDR+2]");
}

TEST(ProgPrint, AssemblyNames) {
    gl_stage_program vp{};
    _vorn_init_stage_program(&vp, GL_VERTEX_PROGRAM_ARB, 1);
    gl_stage_program fp{};
    _vorn_init_stage_program(&fp, GL_FRAGMENT_PROGRAM_ARB, 2);
    // Array-like names count from the first slot of their range: vertex input 10 is texcoord[2]
    // because texcoords start at 8, input 32 is attrib[15] from 17, fragment input 27 is
    // varying[1] from 26, and output 6 is color[2] from 4. The same number can mean different
    // things in the two programs, so each row names its program.
    struct row {
        uint32_t file;
        int32_t index;
        const gl_stage_program *program;
        const char *text;
    } rows[] = {
        {PROGRAM_INPUT, 3, &vp, "vertex.color.primary"}, {PROGRAM_INPUT, 10, &vp, "vertex.texcoord[2]"},
        {PROGRAM_INPUT, 16, &vp, "vertex.(sixteen)"},    {PROGRAM_INPUT, 32, &vp, "vertex.attrib[15]"},
        {PROGRAM_OUTPUT, 12, &vp, "result.pointsize"},   {PROGRAM_OUTPUT, 25, &vp, "result.(twenty-five)"},
        {PROGRAM_INPUT, 13, &fp, "fragment.(thirteen)"}, {PROGRAM_INPUT, 27, &fp, "fragment.varying[1]"},
        {PROGRAM_OUTPUT, 1, &fp, "result.(one)"},        {PROGRAM_OUTPUT, 6, &fp, "result.color[2]"},
        {PROGRAM_TEMP, 3, &fp, "temp3"},                 {PROGRAM_CONST, 5, &fp, "constant[5]"},
        {PROGRAM_ADDR, 0, &fp, "A0"},                    {PROGRAM_SAMPLER, 0, &fp, ""},
    };
    for (const row &r : rows)
        EXPECT_STREQ(reg_string(r.file, r.index, LISTING_ASSEMBLY, false, r.program, false, false, 0), r.text)
            << r.file << " " << r.index;
    // A mode outside the known ones gives an empty string.
    EXPECT_STREQ(reg_string(PROGRAM_TEMP, 0, 7, false, &fp, false, false, 0), "");
}

TEST(ProgPrint, BitDigits) {
    // 0x1FF is nine ones. Groups of eight are counted from the low end, so the odd digit stands
    // alone in front, and leading zeros are dropped.
    EXPECT_STREQ(bit_digits64(0x1FF), "1,11111111");
    EXPECT_STREQ(bit_digits64(0), "0");
    EXPECT_STREQ(bit_digits64(uint64_t{1} << 63),
                 "10000000,00000000,00000000,00000000,00000000,00000000,00000000,00000000");
}

TEST(ProgPrint, ProgramListingIndentsBlocks) {
    gl_stage_program p{};
    _vorn_init_stage_program(&p, GL_FRAGMENT_PROGRAM_ARB, 7);
    gl_program_instruction insts[5];
    _vorn_instructions_init(insts, 5);
    insts[0].opcode = OPCODE_IF;
    insts[0].src[0] = prog_src_reg(PROGRAM_TEMP, 0, swizzle_replicate(0));
    // Targets are instruction numbers and are printed as stored: the IF points at the ELSE, and
    // the ELSE at the ENDIF.
    insts[0].branch_target = 2;
    insts[1].opcode = OPCODE_MOV;
    prog_set_dst(&insts[1], PROGRAM_OUTPUT, 2);
    insts[1].src[0] = prog_src_reg(PROGRAM_TEMP, 1);
    insts[2].opcode = OPCODE_ELSE;
    insts[2].branch_target = 3;
    insts[3].opcode = OPCODE_ENDIF;
    insts[4].opcode = OPCODE_END;
    // The program borrows this stack array, so it must not be passed to a function that frees its
    // instructions.
    p.instructions = insts;
    p.num_instructions = 5;
    EXPECT_EQ(captured([&](FILE *f) { _vorn_write_program_listing(f, &p); }),
              "# Fragment Program/Shader 7\n"
              "  0: IF TEMP[0].xxxx;  # (if false, goto 2);\n"
              "  1:    MOV OUTPUT[2], TEMP[1];\n"
              "  2: ELSE; # (goto 3)\n"
              "  3: ENDIF;\n"
              "  4: END\n");
}

TEST(ProgPrint, ParameterListing) {
    gl_param_list *list = _vorn_parameter_list_create(2);
    const float v[4] = {1.0f, 0.5f, 0.25f, 2.0f};
    _vorn_parameter_list_add(list, PROGRAM_UNIFORM, "u", 4, GL_FLOAT_VEC4, v, nullptr);
    EXPECT_EQ(captured([&](FILE *f) { _vorn_write_parameter_listing(f, list); }),
              "dirty state flags: 0x0\nparam[0] sz=4 UNIFORM u = {1, 0.5, 0.25, 2}\n");
    // A null list prints nothing, not even the flags line.
    EXPECT_EQ(captured([&](FILE *f) { _vorn_write_parameter_listing(f, nullptr); }), "");
    _vorn_parameter_list_free(list);
}

TEST(ProgPrint, ShaderDumpFiles) {
    // The dump goes to the working directory, as the compile path writes it.
    gl_shader s{};
    s.name = 4242;
    // Stage 4 gives the .frag ending, and the shader's name gives the number in the file name.
    s.stage = 4;
    s.source_checksum = 99;
    s.source = const_cast<char *>("void main() {}");
    s.info_log = const_cast<char *>("0:1(1): error: nope\n");
    _vorn_dump_shader_to_file(&s);
    FILE *f = fopen("shader_4242.frag", "r");
    ASSERT_NE(f, nullptr);
    std::string text(512, '\0');
    // Cuts the buffer to the bytes read, so the comparison does not see the padding.
    text.resize(fread(text.data(), 1, text.size(), f));
    fclose(f);
    EXPECT_EQ(text,
              "/* Shader 4242 source, checksum 99 */\nvoid main() {}\n/* Compile status: fail */\n/* Log Info: */\n"
              "0:1(1): error: nope\n");
    // Removed so that a later run cannot read a stale file.
    remove("shader_4242.frag");
}

}  // namespace
