// Tests of the ZIRC scanner, the pass-through test and the token transform.
#include <gtest/gtest.h>

#include <vector>

#include "pipe/zirc/zirc_scan.h"
#include "pipe/zirc/zirc_transform.h"
#include "zirc_test_util.h"

namespace {

// Feeds small assembled programs, and a few token arrays built by hand, to the scanner, the
// pass-through check and the transform, and compares the results with fixed expectations. scan()
// assembles and scans in one step and returns the summary by value, so its token vector is already
// destroyed when the expectations read the summary. The transform test hangs callbacks on a struct
// that wraps the library's state, counts the calls and compares the output tokens and their
// printed text with the input.
zirc_shader_summary scan(const char *text) {
    bool ok = false;
    const auto tokens = zirc_test_assemble(text, &ok);
    EXPECT_TRUE(ok) << text;
    zirc_shader_summary s;
    zirc_scan_shader(tokens.data(), &s);
    return s;
}

TEST(ZircScan, EmptyBody) {
    const zirc_shader_summary s = scan("VERT");
    EXPECT_EQ(s.item_count, 0u);
    EXPECT_EQ(s.processor, ZIRC_PROCESSOR_VERTEX);
    // -1 stands for no register declared, because 0 is already the answer for a file that holds
    // register 0 alone.
    for (int32_t h : s.highest_index) EXPECT_EQ(h, -1);
    // The program sets no property, so this 1 is a default that the scan itself fills in.
    EXPECT_EQ(s.property_values[ZIRC_PROPERTY_GS_INVOCATIONS], 1u);
    // The second word is 1, so reading 0 back shows that the processor is not taken from a stream
    // with this first word.
    const zirc_token bad[2] = {1, 1};
    zirc_shader_summary b;
    zirc_scan_shader(bad, &b);
    EXPECT_EQ(b.processor, 0u);
    // A declaration of a file number the summary has no entry for (13) changes no per-file entry.
    const zirc_token decl = zirc_set(zirc_set(ZIRC_DEFAULT_DECL, ZIRC_DECL_FILE, 13), ZIRC_ITEM_NR_TOKENS, 2);
    // The first word announces 2 header words and, from bit 8 up, 2 body words, which matches the
    // array's length of 4.
    const zirc_token odd_file[4] = {2u | 2u << 8, ZIRC_PROCESSOR_FRAGMENT, decl, 3u << 16};  // range 0..3
    zirc_scan_shader(odd_file, &b);
    EXPECT_EQ(b.item_count, 1u);
    for (int32_t h : b.highest_index) EXPECT_EQ(h, -1);
    for (int32_t h : b.highest_const_index) EXPECT_EQ(h, -1);
}

TEST(ZircScan, DeclarationsOfTheExamples) {
    zirc_shader_summary s = scan("FRAG\nDCL IN[0..3], GENERIC[2], PERSPECTIVE\nDCL CONST[1][0..7]");
    EXPECT_EQ(s.input_count, 4);
    // The semantic index rises with the register: GENERIC[2] on IN[0..3] gives 2, 3, 4 and 5.
    EXPECT_EQ(s.input_name_indices[0], 2);
    EXPECT_EQ(s.input_name_indices[3], 5);
    EXPECT_EQ(s.declared_count[ZIRC_FILE_INPUT], 4u);
    EXPECT_EQ(s.declared_mask[ZIRC_FILE_INPUT], 0xFu);
    EXPECT_EQ(s.highest_index[ZIRC_FILE_INPUT], 3);
    EXPECT_EQ(s.input_interp[1], ZIRC_INTERPOLATE_PERSPECTIVE);
    EXPECT_EQ(s.highest_const_index[1], 7);
    // Constant buffers are tracked one by one, so declaring registers 0..7 of buffer 1 leaves
    // buffer 0 at -1.
    EXPECT_EQ(s.highest_const_index[0], -1);
    EXPECT_EQ(s.item_count, 2u);

    s = scan("FRAG\nDCL IN[0], POSITION, LINEAR\nMOV TEMP[0], IN[0].xyzz\nEND");
    EXPECT_TRUE(s.fs_reads_position);
    EXPECT_TRUE(s.fs_reads_depth);
    s = scan("FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL IN[1], POSITION, LINEAR\nMOV TEMP[0], IN[1].zzzz\nEND");
    EXPECT_TRUE(s.fs_reads_position);
    EXPECT_FALSE(s.fs_reads_depth);

    s = scan("FRAG\nDCL IN[0..2], GENERIC[0], LINEAR\nDCL ADDR[0]\nMOV TEMP[0].xy, IN[ADDR[0].x]\nKILL\nEND");
    // The address register may pick any register at run time, so the read is charged to the whole
    // declared range. Only x and y are written, so the source counts as reading x and y, which is
    // mask 0x3.
    EXPECT_EQ(s.input_channels_read[0], 0x3);
    EXPECT_EQ(s.input_channels_read[2], 0x3);
    EXPECT_EQ(s.relative_files, 1u << ZIRC_FILE_INPUT);
    EXPECT_EQ(s.relative_files_read, 1u << ZIRC_FILE_INPUT);
    EXPECT_EQ(s.relative_files_written, 0u);
    EXPECT_TRUE(s.has_kill);
    EXPECT_EQ(s.opcode_uses[ZIRC_OPCODE_MOV], 1u);
    // MOV, KILL and END make three; END counts too.
    EXPECT_EQ(s.instruction_total, 3u);

    s = scan("VERT\nDCL SV[0..1], INSTANCEID");
    // The name is stored for the first register of the range only. system_value_count goes up once
    // per declaration, here to 1, while declared_count counts registers, here 2.
    EXPECT_EQ(s.system_value_names[0], ZIRC_SEMANTIC_INSTANCEID);
    EXPECT_EQ(s.system_value_names[1], 0);
    EXPECT_EQ(s.system_value_count, 1);
    EXPECT_EQ(s.declared_count[ZIRC_FILE_SYSTEM_VALUE], 2u);
    EXPECT_TRUE(s.reads_instance_id);

    s = scan("GEOM\nPROPERTY GS_INPUT_PRIMITIVE TRIANGLES\nDCL IN[][0], POSITION\nDCL IN[][1], GENERIC[0]");
    // The empty brackets stand for the vertices of the input primitive. Triangles have three, so
    // the file counts as registers 0..2 with mask 0x7, and the second attribute adds nothing. The
    // property has to come before the declarations for this.
    EXPECT_EQ(s.declared_count[ZIRC_FILE_INPUT], 3u);
    EXPECT_EQ(s.declared_mask[ZIRC_FILE_INPUT], 0x7u);
    EXPECT_EQ(s.highest_index[ZIRC_FILE_INPUT], 2);
    EXPECT_EQ(s.property_values[ZIRC_PROPERTY_GS_INPUT_PRIM], 4u);

    s = scan("VERT\nDCL OUT[0].xy, CLIPDIST[1]\nDCL OUT[1], PSIZE\nDCL OUT[2], EDGEFLAG");
    // Clip distances come in groups of four, so CLIPDIST[1] starts at bit 4, and its channels x
    // and y give bits 4 and 5, or 0x30.
    EXPECT_EQ(s.clip_distance_count, 2u);
    EXPECT_EQ(s.clip_distance_mask, 0x30u);
    EXPECT_TRUE(s.writes_point_size);
    EXPECT_TRUE(s.vs_writes_edge_flag);

    s = scan("FRAG\nDCL SAMP[3]\nTXF TEMP[0], IN[0], SAMP[3], 2D_MSAA\nEND");
    EXPECT_TRUE(s.msaa_samplers[3]);
    // Indices past the summary's arrays are counted but not recorded per register.
    s = scan("FRAG\nDCL IN[200], GENERIC[0], LINEAR\nMOV TEMP[0], IN[200]\nEND");
    EXPECT_EQ(s.input_count, 1);
    EXPECT_EQ(s.highest_index[ZIRC_FILE_INPUT], 200);
}

TEST(ZircScan, PassThrough) {
    bool ok = false;
    // This program and the next differ only in the final END, which alone turns the answer to
    // false.
    auto t = zirc_test_assemble("VERT\nDCL IN[0]\nDCL OUT[0], POSITION\nMOV OUT[0], IN[0]\nEND", &ok);
    EXPECT_FALSE(zirc_is_passthrough_shader(t.data()));
    t = zirc_test_assemble("VERT\nDCL IN[0]\nDCL OUT[0], POSITION\nMOV OUT[0], IN[0]", &ok);
    EXPECT_TRUE(zirc_is_passthrough_shader(t.data()));
    // With no instructions at all there is nothing to contradict a pass-through, so the answer is
    // true.
    t = zirc_test_assemble("VERT\nDCL IN[0]\nDCL OUT[0], POSITION", &ok);
    EXPECT_TRUE(zirc_is_passthrough_shader(t.data()));
    // The swapped x and y make the source swizzle something other than the identity, so this MOV
    // is no plain copy.
    t = zirc_test_assemble("VERT\nMOV OUT[0], IN[0].yxzw", &ok);
    EXPECT_FALSE(zirc_is_passthrough_shader(t.data()));
}

// The callbacks receive a pointer to base and cast it back to this struct, which works only while
// base is the first member.
struct recording_state {
    zirc_transform_state base;
    int first_calls = 0, end_calls = 0, instruction_calls = 0;
};

TEST(ZircTransform, CopiesAndInserts) {
    bool ok = false;
    const auto input = zirc_test_assemble(
        "FRAG\nDCL IN[0], COLOR, CONSTANT\nDCL OUT[0], COLOR\nIMM FLT32 {1, 2, 3, 4}\nMOV OUT[0], IN[0]\nEND", &ok);
    ASSERT_TRUE(ok);
    std::vector<zirc_token> out(input.size() + 16);
    // Value initialisation leaves the callbacks null, and the transform then has to reproduce its
    // input token for token.
    recording_state copy{};
    EXPECT_EQ(zirc_transform_shader(input.data(), out.data(), static_cast<uint32_t>(out.size()), &copy.base),
              static_cast<int32_t>(input.size()));
    out.resize(input.size());
    EXPECT_EQ(out, input);

    recording_state s{};
    s.base.on_first_instruction = [](zirc_transform_state *st) {
        ++reinterpret_cast<recording_state *>(st)->first_calls;
    };
    s.base.on_end_instruction = [](zirc_transform_state *st) {
        ++reinterpret_cast<recording_state *>(st)->end_calls;
        zirc_decoded_insn kill = zirc_default_insn();
        kill.insn_word = zirc_make_insn(ZIRC_OPCODE_KILL, 0, 0, 0, nullptr);
        st->write_instruction(st, &kill);
    };
    // Once this callback is set, an instruction reaches the output only if the callback writes it,
    // so the MOV disappears. END goes to on_end_instruction instead, which is why this counter
    // stops at 1.
    s.base.on_instruction = [](zirc_transform_state *st, zirc_decoded_insn *) {
        ++reinterpret_cast<recording_state *>(st)->instruction_calls;  // dropped
    };
    std::vector<zirc_token> out2(input.size() + 16);
    const int32_t n = zirc_transform_shader(input.data(), out2.data(), static_cast<uint32_t>(out2.size()), &s.base);
    EXPECT_EQ(s.first_calls, 1);
    EXPECT_EQ(s.end_calls, 1);
    EXPECT_EQ(s.instruction_calls, 1);
    // The dropped MOV took three tokens (instruction, destination, source) and the inserted KILL
    // takes one.
    EXPECT_EQ(n, static_cast<int32_t>(input.size()) - 3 + 1);
    EXPECT_EQ(zirc_token_count(out2.data()), static_cast<uint32_t>(n));
    // The end callback runs before END is written, so what it emits lands in front of END and gets
    // number 0.
    EXPECT_NE(zirc_test_print(out2.data()).find("  0: KILL\n  1: END\n"), std::string::npos);

    const zirc_token bad[2] = {1, 0};
    EXPECT_EQ(zirc_transform_shader(bad, out.data(), 4, &copy.base), -1);

    // No room for the two header words: refused, and nothing is written.
    for (uint32_t capacity : {0u, 1u}) {
        // The array holds two words whatever the capacity, so a write past the stated room changes
        // a marker and is noticed.
        zirc_token small[2] = {0xDEADBEEF, 0xDEADBEEF};
        EXPECT_EQ(zirc_transform_shader(input.data(), small, capacity, &copy.base), -1) << capacity;
        EXPECT_EQ(small[0], 0xDEADBEEFu);
        EXPECT_EQ(small[1], 0xDEADBEEFu);
    }

    // Processor bits above the field are not copied.
    std::vector<zirc_token> tagged = input;
    tagged[1] |= 0xF0;
    zirc_transform_shader(tagged.data(), out2.data(), static_cast<uint32_t>(out2.size()), &copy.base);
    // FRAG is stored as 0, so any bit left here would come from the 0xF0 set above.
    EXPECT_EQ(out2[1], 0u);
}

}  // namespace
