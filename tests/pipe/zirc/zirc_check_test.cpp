// Tests of the ZIRC sanity checker with ZIRC_PRINT_SANITY set (read once per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pipe/zirc/zirc_check.h"
#include "util/debug_log.h"
#include "zirc_test_util.h"

namespace {

// Set before any check runs: the checker keeps the first value it reads.
const bool sanity_set = [] { return setenv("ZIRC_PRINT_SANITY", "1", 1) == 0; }();

// Messages carry no line end, so they wait in the developer log's buffer.
std::string log_tail(size_t from) {
    const std::string text = debug_log_text();
    return from < text.size() ? text.substr(from) : std::string();
}

struct check_case {
    const char *text;
    bool valid;
    const char *message;  // expected in the log, or null
};

const check_case cases[] = {
    {"FRAG\nDCL IN[0], COLOR, CONSTANT\nDCL OUT[0], COLOR\n  0: MOV OUT[0], IN[0]\n  1: END", true, nullptr},
    {"FRAG\nDCL IN[0], COLOR, CONSTANT\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]", false, "Missing END instruction"},
    {"FRAG\nEND\nEND", false, "Too many END instructions"},
    {"FRAG\nNOP\nDCL TEMP[0]\nEND", false, "Instruction expected but declaration found"},
    {"FRAG\nDCL IN[0], COLOR, CONSTANT\nMOV TEMP[2], IN[0]\nEND", false, "TEMP[2]: Undeclared destination register"},
    {"FRAG\nDCL TEMP[0]\nDCL ADDR[0]\nMOV TEMP[0], CONST[ADDR[0].x]\nEND", false, "CONST: Undeclared source register"},
    {"FRAG\nDCL TEMP[0]\nMOV TEMP[0], CONST[ADDR[0].x]\nEND", false, "ADDR[0]: Undeclared indirect register"},
    {"FRAG\nDCL IN[0], COLOR, CONSTANT\nDCL IN[0], COLOR, CONSTANT\nEND", false,
     "IN[0]: The same register declared more than once"},
    {"FRAG\nDCL OUT[0], COLOR\nEND", true, "OUT[0]: Register never used"},
    {"FRAG\nIMM FLT64 {1.0, 2.0}\nEND", true, nullptr},
    {"GEOM\nPROPERTY GS_INPUT_PRIMITIVE TRIANGLES\nDCL IN[][0], POSITION\nDCL TEMP[0]\nMOV TEMP[0], IN[1][0]\nEND",
     true, nullptr},
    {"FRAG\nDCL TEMP[0]\nMOV TEMP[0]., TEMP[0]\nEND", false, "Destination register has empty writemask"},
    // CONST[1][0] and CONST[1][16384] share a table key: two registers, neither a duplicate.
    {"FRAG\nDCL CONST[1][0]\nDCL CONST[1][16384]\nDCL TEMP[0]\nMOV TEMP[0], CONST[1][16384]\nEND", true,
     "CONST[0]: Register never used"},
    {"FRAG\nDCL CONST[1][16384]\nDCL CONST[1][16384]\nEND", false, "CONST[16384]: The same register declared more than once"},
};

TEST(ZircCheck, ReportsWithSanitySet) {
    ASSERT_TRUE(sanity_set);
    for (const check_case &c : cases) {
        std::vector<zirc_token> tokens(256);
        zirc_asm_state s;
        zirc_asm_init(&s, c.text, tokens.data(), 256);
        bool assembled = zirc_asm_run(&s);
        if (!assembled) {
            // The empty mask "." is not read by the assembler: build that case by hand.
            ASSERT_NE(std::string(c.text).find("]., "), std::string::npos) << c.text;
            std::string fixed = c.text;
            fixed.replace(fixed.find("]., "), 4, "], ");
            zirc_asm_init(&s, fixed.c_str(), tokens.data(), 256);
            ASSERT_TRUE(zirc_asm_run(&s));
            for (size_t i = 2; i < tokens.size(); ++i)
                if (zirc_get(tokens[i], ZIRC_ITEM_TYPE) == ZIRC_TOKEN_INSTRUCTION &&
                    zirc_get(tokens[i], ZIRC_INSN_OPCODE) == ZIRC_OPCODE_MOV) {
                    tokens[i + 1] = zirc_set(tokens[i + 1], ZIRC_DST_WRITE_MASK, 0);
                    break;
                }
        }
        const size_t before = std::string(debug_log_text()).size();
        EXPECT_EQ(zirc_validate_tokens(tokens.data()), c.valid) << c.text;
        if (c.message) {
            EXPECT_NE(log_tail(before).find(c.message), std::string::npos) << c.text << "\nlog: " << log_tail(before);
        }
        debug_log_printf("\n");  // flush the collected messages
    }
    const zirc_token bad[2] = {1, 0};
    EXPECT_FALSE(zirc_validate_tokens(bad));
    std::vector<zirc_token> out(64);
    EXPECT_TRUE(zirc_check_selftest(out.data(), 64));
    EXPECT_FALSE(zirc_check_selftest(out.data(), 1));
    EXPECT_FALSE(zirc_text_to_tokens("FRAG\nNOP", out.data(), 64));
}

TEST(ZircCheck, InvalidDataTypeAndOpcode) {
    // An immediate of data type 4 and an opcode above the table, written by hand.
    const zirc_token program[] = {2 | (3u << 8), 0, zirc_set(ZIRC_DEFAULT_IMM, ZIRC_IMM_DATA_TYPE, 4),
                                  zirc_make_insn(230, 0, 0, 0, nullptr), 0x75002};
    EXPECT_FALSE(zirc_validate_tokens(program));
    const size_t before = std::string(debug_log_text()).size();
    zirc_validate_tokens(program);
    EXPECT_NE(log_tail(before).find("(4): Invalid immediate data type"), std::string::npos);
    EXPECT_NE(log_tail(before).find("(230): Invalid instruction opcode"), std::string::npos);
    debug_log_printf("\n");
}

}  // namespace
