// Tests of the ZIRC word layouts, the opcode table, operand utilities, the parser and encoders.
#include <gtest/gtest.h>

#include <vector>

#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_token.h"
#include "zirc_test_util.h"

namespace {

// Words are built with the zirc_make_* helpers and read back field by field, then whole programs
// are decoded and, for one instruction, encoded. Program text goes through zirc_test_assemble to a
// token vector, which zirc_parse_init opens and zirc_parse_next steps through one item at a time,
// leaving the decoded item in the parser. Two tests hand that parser to zirc_walk_tokens, which
// passes items to callbacks whose result decides whether the walk goes on. Hand-written token
// arrays cover headers and truncated bodies that the assembler is not asked for.
TEST(ZircToken, HeaderAndDeclarationCountWords) {
    zirc_header_token header = zirc_make_header();
    zirc_make_processor(ZIRC_PROCESSOR_FRAGMENT, &header);
    EXPECT_EQ(zirc_get(header, ZIRC_HEADER_SIZE), 2u);
    // Passing the header to each helper keeps both counts in step: the declaration, its range word
    // and its semantic word make 3 words in the item and 3 in the body.
    zirc_token decl = zirc_make_decl(ZIRC_FILE_INPUT, 0xF, 0, 1, 0, 0, 0, 0, &header);
    zirc_make_decl_range(0, 0, &decl, &header);
    zirc_make_decl_semantic(ZIRC_SEMANTIC_COLOR, 0, &decl, &header);
    EXPECT_EQ(zirc_get(decl, ZIRC_ITEM_NR_TOKENS), 3u);
    EXPECT_EQ(zirc_get(header, ZIRC_HEADER_BODY_SIZE), 3u);
    // END has no operands and so a word count of 0: an instruction's count leaves out its own
    // word, while a declaration's includes it.
    EXPECT_EQ(zirc_make_insn(ZIRC_OPCODE_END, 0, 0, 0, nullptr), 0x75002u);
}

TEST(ZircToken, DefaultsAndFields) {
    EXPECT_EQ(zirc_make_insn(ZIRC_OPCODE_MOV, 0, 1, 1, nullptr), ZIRC_DEFAULT_INSN);
    // The index is a signed 16-bit field. The plain getter shows its raw bits, 0xFFFF, and only
    // the s16 getter extends the sign to give -1.
    const zirc_token src = zirc_set_s16(ZIRC_DEFAULT_SRC, ZIRC_SRC_INDEX, -1);
    EXPECT_EQ(zirc_get(src, ZIRC_SRC_INDEX), 0xFFFFu);
    EXPECT_EQ(zirc_get_s16(src, ZIRC_SRC_INDEX), -1);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(zirc_src_swizzle(ZIRC_DEFAULT_SRC, c), c);
    // Channels past 3 give selector 0 instead of shifting into other fields.
    EXPECT_EQ(zirc_src_swizzle(ZIRC_DEFAULT_SRC, 7), 0u);
    EXPECT_EQ(zirc_src_sign_mode(ZIRC_DEFAULT_SRC), ZIRC_SIGN_KEEP);
    EXPECT_EQ(zirc_src_sign_mode(zirc_set_src_sign_mode(0, ZIRC_SIGN_NEGATED_ABSOLUTE)), ZIRC_SIGN_NEGATED_ABSOLUTE);
    // An unknown mode leaves the word as it was.
    EXPECT_EQ(zirc_set_src_sign_mode(0x1234, 9), 0x1234u);

    // An indirect word names a single channel, so the source made from it repeats that selector in
    // all four places, here y.
    zirc_token ind = zirc_set(zirc_set(0, ZIRC_IND_FILE, ZIRC_FILE_ADDRESS), ZIRC_IND_SWIZZLE, 1);
    const zirc_token from = zirc_src_from_indirect(ind);
    EXPECT_EQ(zirc_get(from, ZIRC_SRC_FILE), 6u);
    EXPECT_EQ(zirc_get_s16(from, ZIRC_SRC_INDEX), 0);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(zirc_src_swizzle(from, c), 1u);
}

TEST(ZircToken, OpcodeTable) {
    EXPECT_EQ(zirc_opcode_info_lookup(228), nullptr);
    EXPECT_STREQ(zirc_file_name(12), "invalid file");
    EXPECT_STREQ(zirc_processor_display_name(9), "unknown shader type!");
    const zirc_opcode_info *tex = zirc_opcode_info_lookup(ZIRC_OPCODE_TEX);
    EXPECT_STREQ(tex->mnemonic, "TEX");
    EXPECT_EQ(tex->is_tex, 1);
    EXPECT_EQ(tex->num_src, 2);
    EXPECT_STREQ(zirc_opcode_mnemonic(22), "");
    EXPECT_EQ(zirc_opcode_info_lookup(ZIRC_OPCODE_ELSE)->pre_dedent, 1);
    EXPECT_EQ(zirc_opcode_info_lookup(ZIRC_OPCODE_ELSE)->post_indent, 1);
    // The row must carry the number it is looked up by, which would catch a row that has slipped
    // to another place.
    EXPECT_EQ(zirc_opcode_info_lookup(ZIRC_OPCODE_DSSG)->opcode, 222u);
    EXPECT_EQ(zirc_opcode_info_lookup(ZIRC_OPCODE_ATAN2)->num_src, 2);
    uint32_t branches = 0, unnamed = 0;
    for (uint32_t op = 0; op < ZIRC_OPCODE_COUNT; ++op) {
        // The lookup result is used without a null test, so every opcode below ZIRC_OPCODE_COUNT
        // needs a row, even one with no mnemonic.
        branches += zirc_opcode_info_lookup(op)->is_branch;
        unnamed += zirc_opcode_mnemonic(op)[0] == '\0';
    }
    // Both totals cover the whole table, so adding a branch opcode or naming a blank row means
    // updating them.
    EXPECT_EQ(branches, 6u);
    EXPECT_EQ(unnamed, 18u);
    EXPECT_EQ(zirc_opcode_result_type(ZIRC_OPCODE_MOV), ZIRC_TYPE_UNTYPED);
    EXPECT_EQ(zirc_opcode_result_type(ZIRC_OPCODE_UDIV), ZIRC_TYPE_UNSIGNED);
    EXPECT_EQ(zirc_opcode_source_type(ZIRC_OPCODE_UDIV), ZIRC_TYPE_UNSIGNED);
    // Result and source types are looked up separately: DSLT compares doubles but yields an
    // integer mask.
    EXPECT_EQ(zirc_opcode_result_type(ZIRC_OPCODE_DSLT), ZIRC_TYPE_SIGNED);
    EXPECT_EQ(zirc_opcode_source_type(ZIRC_OPCODE_DSLT), ZIRC_TYPE_DOUBLE);
    EXPECT_EQ(zirc_opcode_source_type(ZIRC_OPCODE_F2U), ZIRC_TYPE_FLOAT);
    EXPECT_EQ(zirc_opcode_source_type(ZIRC_OPCODE_UIF), ZIRC_TYPE_UNSIGNED);
    EXPECT_EQ(zirc_opcode_result_type(ZIRC_OPCODE_ADD), ZIRC_TYPE_FLOAT);
}

TEST(ZircToken, TextureCoordCount) {
    int32_t extra = 0;
    EXPECT_EQ(zirc_texture_coord_count(ZIRC_TEXTURE_SHADOWCUBE_ARRAY, &extra), 4u);
    // The second result is a channel number, and it is rewritten on each call. Four coordinates
    // fill channels 0 to 3, so the extra value lands at 4, beyond the first operand.
    EXPECT_EQ(extra, 4);
    EXPECT_EQ(zirc_texture_coord_count(ZIRC_TEXTURE_2D, &extra), 2u);
    EXPECT_EQ(extra, -1);
    EXPECT_EQ(zirc_texture_coord_count(ZIRC_TEXTURE_SHADOW1D, &extra), 1u);
    // The extra channel is not always the coordinate count: SHADOW1D has one coordinate, but its
    // extra value sits in channel 2, leaving channel 1 unused.
    EXPECT_EQ(extra, 2);
    EXPECT_EQ(zirc_texture_coord_count(ZIRC_TEXTURE_2D_ARRAY_MSAA, &extra), 3u);
    EXPECT_EQ(extra, 3);
    EXPECT_EQ(zirc_texture_coord_count(ZIRC_TEXTURE_UNKNOWN, nullptr), 0u);
}

zirc_decoded_insn first_instruction(const std::vector<zirc_token> &tokens) {
    zirc_parser p;
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(zirc_parse_init(&p, tokens.data()));
    while (!zirc_parse_end_of_tokens(&p)) {
        // The first word is fetched before the parser advances, since afterwards position points
        // past the item and its type could not be read there. Declarations and properties are
        // skipped this way.
        const zirc_token first = tokens[p.position];
        zirc_parse_next(&p);
        if (zirc_get(first, ZIRC_ITEM_TYPE) == ZIRC_TOKEN_INSTRUCTION) return p.item.insn;
    }
    // A program without instructions gives a zeroed instruction.
    return {};
}

TEST(ZircToken, ChannelsRead) {
    struct row {
        const char *text;
        // Bit c of expected stands for channel c, after the swizzle. In the MOV row the writes to
        // x and z select y and w from .yyww, giving 0x2 | 0x8 = 0xA. DP3 needs three components,
        // but .wwww maps them all to w, so the mask is 0x8.
        uint32_t src, expected;
    } rows[] = {
        {"FRAG\nTXP TEMP[0], IN[0], SAMP[0], 2D", 0, 0xB},
        {"FRAG\nTEX TEMP[0], IN[0], SAMP[0], 2D", 0, 0x3},
        {"FRAG\nDP3 TEMP[0].x, IN[0].wwww, IN[1]", 0, 0x8},
        {"FRAG\nMOV TEMP[0].xz, IN[0].yyww", 0, 0xA},
        {"FRAG\nEXP TEMP[0].w, IN[0]", 0, 0x0},
        {"FRAG\nDPH TEMP[0], IN[0], IN[1]", 0, 0x7},
        {"FRAG\nDPH TEMP[0], IN[0], IN[1]", 1, 0xF},
        {"FRAG\nDP2A TEMP[0], IN[0], IN[1], IN[2]", 2, 0x1},
        {"FRAG\nUMUL_HI TEMP[0].y, IN[0], IN[1]", 1, 0x2},
        {"FRAG\nBFI TEMP[0].y, IN[0], IN[1], IN[2], IN[3]", 0, 0xF},
    };
    for (const row &r : rows) {
        bool ok = false;
        const auto tokens = zirc_test_assemble(r.text, &ok);
        ASSERT_TRUE(ok) << r.text;
        const zirc_decoded_insn insn = first_instruction(tokens);
        // The mask depends on the opcode as well as the write mask: UMUL_HI writing y reads just
        // y, while BFI with the same write mask reports all four channels.
        EXPECT_EQ(zirc_src_channels_read(&insn, r.src), r.expected) << r.text;
    }
}

TEST(ZircParse, HeaderOnlyAndProcessor) {
    // The first word is a header size of 2 with a body size of 0; the second is the processor.
    const zirc_token empty[2] = {2, ZIRC_PROCESSOR_GEOMETRY};
    EXPECT_EQ(zirc_get_processor_type(empty), 2);
    int starts = 0, finishes = 0, items = 0;
    struct counting {
        // The walker must stay the first member, because the callbacks cast the zirc_walker
        // pointer back to the enclosing struct. The lambdas capture nothing so that they convert
        // to plain function pointers.
        zirc_walker w;
        int *starts, *finishes, *items;
    } c{{}, &starts, &finishes, &items};
    c.w.on_start = [](zirc_walker *w) { ++*reinterpret_cast<counting *>(w)->starts; return true; };
    c.w.on_finish = [](zirc_walker *w) { ++*reinterpret_cast<counting *>(w)->finishes; return true; };
    c.w.on_declaration = [](zirc_walker *w, const zirc_decoded_decl *) {
        ++*reinterpret_cast<counting *>(w)->items;
        return true;
    };
    zirc_parser p;
    ASSERT_TRUE(zirc_parse_init(&p, empty));
    EXPECT_TRUE(zirc_walk_tokens(&c.w, &p));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(items, 0);

    // A header size of 1 leaves out the processor word, so parsing is refused and the processor
    // type is -1.
    const zirc_token short_header[2] = {1, 0};
    EXPECT_FALSE(zirc_parse_init(&p, short_header));
    EXPECT_EQ(zirc_get_processor_type(short_header), -1);
}

TEST(ZircParse, DeclarationWordsInProgramOrder) {
    // DCL with dimension, interpolation and semantic, file IN: five words.
    zirc_token decl = zirc_make_decl(ZIRC_FILE_INPUT, 0xF, 1, 1, 1, 0, 0, 0, nullptr);
    // The optional words are written by hand below, so the count has to be set by hand too: one
    // declaration word and four that follow.
    decl = zirc_set(decl, ZIRC_ITEM_NR_TOKENS, 5);
    // The body size of 7 is five declaration words, END and a property. The four markers differ so
    // that two words read in the wrong order show up.
    const zirc_token program[] = {2 | (7u << 8), 0, decl, 0x11, 0x22, 0x33, 0x44, 0x75002, 0x3};
    zirc_parser p;
    ASSERT_TRUE(zirc_parse_init(&p, program));
    zirc_parse_next(&p);
    EXPECT_EQ(p.position, 7u);
    EXPECT_EQ(p.item.decl.range_word, 0x11u);
    EXPECT_EQ(p.item.decl.dimension_word, 0x22u);
    EXPECT_EQ(p.item.decl.interp_word, 0x33u);
    EXPECT_EQ(p.item.decl.semantic_word, 0x44u);
    // Optional words that the declaration lacks must read 0.
    EXPECT_EQ(p.item.decl.resource_word | p.item.decl.sampler_view_word | p.item.decl.array_word, 0u);
    zirc_parse_next(&p);
    EXPECT_EQ(p.item.insn.insn_word, 0x75002u);
    // END has no destination, so nothing from the declaration parsed before it may show through
    // here.
    EXPECT_EQ(p.item.insn.dst[0].register_word, 0u);
    zirc_parse_next(&p);  // type 3 word with nr_tokens 0: a property of one word, the last body word
    EXPECT_TRUE(zirc_parse_end_of_tokens(&p));
}

TEST(ZircParse, TruncatedItemReadsNothingPastTheProgram) {
    // An instruction claiming two sources at the very end of the body: the missing words read 0.
    std::vector<zirc_token> program = {2 | (1u << 8), 0, zirc_make_insn(ZIRC_OPCODE_ADD, 0, 1, 2, nullptr)};
    // With no spare capacity after the last word, an address sanitizer can catch a read beyond the
    // body.
    program.shrink_to_fit();
    zirc_parser p;
    ASSERT_TRUE(zirc_parse_init(&p, program.data()));
    zirc_parse_next(&p);
    EXPECT_EQ(p.item.insn.src[1].register_word, 0u);
    EXPECT_TRUE(zirc_parse_end_of_tokens(&p));
}

TEST(ZircParse, IndirectDimensionOperandAndWalkerStop) {
    bool ok = false;
    const auto tokens = zirc_test_assemble(
        "GEOM\nPROPERTY GS_INPUT_PRIMITIVE POINTS\nMOV TEMP[0], IN[ADDR[0].x][TEMP[1].y+2]\nNOP\nNOP\nNOP\nEND", &ok);
    ASSERT_TRUE(ok);
    const zirc_decoded_insn insn = first_instruction(tokens);
    const zirc_decoded_operand &src = insn.src[0];
    EXPECT_EQ(zirc_get(src.register_word, ZIRC_SRC_INDIRECT), 1u);
    EXPECT_EQ(zirc_get(src.register_word, ZIRC_SRC_DIMENSION), 1u);
    // The last bracket is the register index and the first is the dimension, so TEMP belongs to
    // the register and ADDR to the dimension, and the +2 goes into the register index.
    EXPECT_EQ(zirc_get(src.indirect_word, ZIRC_IND_FILE), ZIRC_FILE_TEMPORARY);
    EXPECT_EQ(zirc_get(src.dimension_word, ZIRC_DIM_INDIRECT), 1u);
    EXPECT_EQ(zirc_get(src.dimension_indirect_word, ZIRC_IND_FILE), ZIRC_FILE_ADDRESS);
    EXPECT_EQ(zirc_get_s16(src.register_word, ZIRC_SRC_INDEX), 2);
    EXPECT_EQ(insn.src[1].register_word, 0u);

    struct stopper {
        zirc_walker w;
        int seen;
        bool finished;
    } s{{}, 0, false};
    // The third instruction returns false, which ends the walk before the last NOP and END and
    // without on_finish. The callbacks left unset, on_start among them, are passed over.
    s.w.on_instruction = [](zirc_walker *w, const zirc_decoded_insn *) {
        return ++reinterpret_cast<stopper *>(w)->seen < 3;
    };
    s.w.on_finish = [](zirc_walker *w) { return reinterpret_cast<stopper *>(w)->finished = true; };
    zirc_parser p;
    ASSERT_TRUE(zirc_parse_init(&p, tokens.data()));
    EXPECT_FALSE(zirc_walk_tokens(&s.w, &p));
    EXPECT_EQ(s.seen, 3);
    EXPECT_FALSE(s.finished);

    zirc_token *copy = zirc_copy_tokens(tokens.data());
    ASSERT_NE(copy, nullptr);
    // The copy is given no length, so it has to work it out from the header. It belongs to the
    // caller, who returns it through zirc_free_tokens.
    EXPECT_EQ(std::vector<zirc_token>(copy, copy + tokens.size()), tokens);
    zirc_free_tokens(copy);
}

TEST(ZircEncode, RunsOutOfRoom) {
    zirc_decoded_insn insn = zirc_default_insn();
    zirc_token out[8] = {};
    zirc_header_token header = 2;
    EXPECT_EQ(zirc_encode_instruction(&insn, out, &header, 1), 0u);
    // A result of 0 means failure, not untouched output: the first word has already been written
    // when the room runs out.
    EXPECT_EQ(zirc_get(out[0], ZIRC_INSN_OPCODE), ZIRC_OPCODE_MOV);
    // The header is reset so that the failed attempt cannot affect the body size checked below.
    header = 2;
    EXPECT_EQ(zirc_encode_instruction(&insn, out, &header, 8), 3u);
    // Three words are written, but the instruction's count is 2 because it omits its own word; the
    // body size counts all 3.
    EXPECT_EQ(zirc_get(out[0], ZIRC_ITEM_NR_TOKENS), 2u);
    EXPECT_EQ(zirc_get(header, ZIRC_HEADER_BODY_SIZE), 3u);
}

}  // namespace
