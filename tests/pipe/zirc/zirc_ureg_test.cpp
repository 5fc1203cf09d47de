// Tests of the ZIRC token builder: tables, packing, emission and finalizing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pipe/p_driver.h"
#include "pipe/zirc/zirc_ureg.h"
#include "pipe/zirc/zirc_ureg_internal.h"
#include "zirc_test_util.h"

namespace {

// Declarations and instructions are recorded in a ureg_builder, whose tables are checked directly
// or whose finished program is compared as words or printed text. A program is closed by
// ureg_put_end before ureg_finalize or ureg_take_tokens turns it into tokens. Finalized tokens
// stay with the builder, while taken ones are freed by the caller. The small holder here frees its
// builder at the end of scope, so tests that pass a builder to ureg_make_shader_and_free manage it
// by hand. The last test covers the growing bit pool on its own.
struct builder {
    ureg_builder *b;
    explicit builder(uint32_t processor, bool ranged = false) : b(ureg_builder_create(processor, ranged)) {}
    ~builder() { ureg_builder_free(b); }
    // Adds the END itself, so a test calls this last and does not call ureg_put_end first.
    std::string text() {
        ureg_put_end(b);
        const zirc_token *t = ureg_finalize(b);
        // A failed build turns into readable text, so a comparison reports it instead of printing
        // a null pointer.
        return t ? zirc_test_print(t) : "(failed)";
    }
};

// Spells the four selectors as letters; each must be 0 to 3 to index the string.
std::string selectors(ureg_src_ref r) {
    const char *l = "xyzw";
    return {l[r.swizzle_x], l[r.swizzle_y], l[r.swizzle_z], l[r.swizzle_w]};
}

TEST(ZircUreg, ConstantRanges) {
    builder t(ZIRC_PROCESSOR_FRAGMENT);
    // 5 opens a range, 7 is not next to it and opens another, then 6 extends the first to 5..6.
    // The ranges now touch but are not joined.
    for (uint32_t i : {5u, 7u, 6u}) ureg_declare_constant(t.b, i);
    ASSERT_EQ(t.b->const_range_count, 2u);
    EXPECT_EQ(t.b->const_ranges[0].first, 5u);
    EXPECT_EQ(t.b->const_ranges[0].last, 6u);
    EXPECT_EQ(t.b->const_ranges[1].first, 7u);
    EXPECT_EQ(t.b->const_ranges[1].last, 7u);

    builder many(ZIRC_PROCESSOR_FRAGMENT);
    // The even numbers from 0 to 64 are 33 constants with no neighbours, too many to keep apart,
    // so they collapse into one range that also spans the odd numbers between.
    for (uint32_t i = 0; i <= 64; i += 2) ureg_declare_constant(many.b, i);
    ASSERT_EQ(many.b->const_range_count, 1u);
    EXPECT_EQ(many.b->const_ranges[0].first, 0u);
    EXPECT_EQ(many.b->const_ranges[0].last, 64u);
}

TEST(ZircUreg, ImmediatePacking) {
    builder t(ZIRC_PROCESSOR_FRAGMENT);
    const ureg_src_ref one = ureg_imm1f(t.b, 1.0f);
    EXPECT_EQ(selectors(one), "xxxx");
    const float pair[2] = {0.0f, 1.0f};
    const ureg_src_ref second = ureg_declare_immediate_f32(t.b, pair, 2);
    EXPECT_EQ(second.index, 0);
    // 1.0 is already in x and 0.0 takes the free y, so the pair {0, 1} reads as y, x. The two
    // unused places repeat the first selector, which gives yxyy without a new entry.
    EXPECT_EQ(selectors(second), "yxyy");
    EXPECT_EQ(t.b->immediate_count, 1u);
    const ureg_src_ref negzero = ureg_imm1f(t.b, -0.0f);  // a different bit pattern: channel z
    EXPECT_EQ(selectors(negzero), "zzzz");

    builder full(ZIRC_PROCESSOR_FRAGMENT);
    for (int i = 0; i < 4; ++i) ureg_imm4f(full.b, 10.0f * i, 10.0f * i + 1, 10.0f * i + 2, 10.0f * i + 3);
    EXPECT_EQ(full.b->immediate_count, 4u);
    // Entry 2 holds 20, 21, 22, 23, so these values are found there in another order: w, x, y, z.
    const ureg_src_ref reuse = ureg_imm4f(full.b, 23.0f, 20.0f, 21.0f, 22.0f);
    EXPECT_EQ(reuse.index, 2);
    EXPECT_EQ(selectors(reuse), "wxyz");
    // All four entries are full and none holds 99, so a fifth is opened.
    ureg_imm1f(full.b, 99.0f);
    EXPECT_EQ(full.b->immediate_count, 5u);

    builder d(ZIRC_PROCESSOR_FRAGMENT);
    const double one_double = 1.0;
    // The count is in 32-bit halves, so one double is passed as 2. It fills x and y, and the pair
    // is repeated for the other two channels.
    const ureg_src_ref dr = ureg_declare_immediate_f64(d.b, &one_double, 2);
    EXPECT_EQ(selectors(dr), "xyxy");
}

// A scalar goes to the first entry of its type it fits: one that holds it or one with a free
// channel, whichever comes first; a full program of scalars fills every channel in order, finds
// each again where it went, and has no room for one more.
TEST(ZircUreg, ScalarsTakeTheFirstEntryTheyFit) {
    builder t(ZIRC_PROCESSOR_FRAGMENT);
    const float pair[2] = {1.0f, 2.0f};
    ureg_declare_immediate_f32(t.b, pair, 2);  // entry 0: 1 2
    ureg_imm4f(t.b, 3.0f, 4.0f, 5.0f, 6.0f);   // entry 1: full
    struct {
        float value;
        int32_t index;
        const char *swizzle;
    } const floats[] = {
        {7.0f, 0, "zzzz"},  // the free channel of an earlier entry
        {5.0f, 0, "wwww"},  // held by entry 1, but entry 0 still has room
        {4.0f, 1, "yyyy"},  // entry 0 full now: the entry that holds it
        {2.0f, 0, "yyyy"},
        {8.0f, 2, "xxxx"},  // every entry full: a new one
        {8.0f, 2, "xxxx"},
    };
    // The rows depend on their order: 7 and 5 fill the last two channels of entry 0, and only then
    // does 4 get as far as entry 1.
    for (const auto &c : floats) {
        const ureg_src_ref r = ureg_imm1f(t.b, c.value);
        EXPECT_EQ(r.index, c.index) << c.value;
        EXPECT_EQ(selectors(r), c.swizzle) << c.value;
    }
    // Another type shares no entry, even for the same bits.
    uint32_t eight;
    const float f = 8.0f;
    std::memcpy(&eight, &f, sizeof eight);
    EXPECT_EQ(ureg_imm1u(t.b, eight).index, 3);
    // The search passes over entry 3, which is unsigned, and puts 9 beside 8 in entry 2, so the
    // count stays at 4.
    EXPECT_EQ(ureg_imm1f(t.b, 9.0f).index, 2);
    EXPECT_EQ(t.b->immediate_count, 4u);

    builder many(ZIRC_PROCESSOR_FRAGMENT);
    // The values are all different, so each needs its own channel, four to an entry: value number
    // 5 belongs in entry 1, channel y.
    for (uint32_t i = 0; i < 4 * UREG_MAX_IMMEDIATES; ++i) {
        const ureg_src_ref r = ureg_imm1u(many.b, 1000u + i);
        if (r.index != static_cast<int32_t>(i / 4) || r.swizzle_x != i % 4) {
            ADD_FAILURE() << "value " << i << " at " << r.index;
            // Stops at the first misplaced value, as the ones after it would most likely be
            // reported too.
            break;
        }
    }
    EXPECT_EQ(many.b->immediate_count, UREG_MAX_IMMEDIATES);
    EXPECT_FALSE(many.b->decls.failed);
    const ureg_src_ref again = ureg_imm1u(many.b, 1000u + 4 * 1234 + 3);
    EXPECT_EQ(again.index, 1234);
    EXPECT_EQ(selectors(again), "wwww");
    // 7 is below the values stored from 1000 up, so it cannot be found, and with no free channel
    // left the builder is marked failed.
    ureg_imm1u(many.b, 7u);
    EXPECT_TRUE(many.b->decls.failed);
}

TEST(ZircUreg, InputsTemporariesAndEmission) {
    builder t(ZIRC_PROCESSOR_FRAGMENT);
    const ureg_src_ref a = ureg_declare_fs_input_simple(t.b, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_LINEAR);
    // Declaring the same semantic name and index again returns the existing input.
    const ureg_src_ref b2 = ureg_declare_fs_input_simple(t.b, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_LINEAR);
    EXPECT_EQ(a.index, b2.index);
    EXPECT_EQ(t.b->input_count, 1u);

    const ureg_dst_ref t0 = ureg_declare_temporary(t.b);
    const ureg_dst_ref t1 = ureg_declare_temporary(t.b);
    const ureg_dst_ref l2 = ureg_declare_local_temporary(t.b);
    EXPECT_EQ(t0.index, 0);
    EXPECT_EQ(t1.index, 1);
    EXPECT_EQ(l2.index, 2);
    ureg_release_temp(t.b, t0);
    // A released index is handed out again before the range grows.
    EXPECT_EQ(ureg_declare_temporary(t.b).index, 0);

    const uint32_t before = ureg_instruction_number(t.b);
    // An empty write mask makes the instruction pointless, so it is dropped and the number does
    // not move. The NULL file is the exception below: its MOV is kept and printed with nothing
    // after the dot.
    ureg_MOV(t.b, ureg_dst_masked(t1, 0), a);
    EXPECT_EQ(ureg_instruction_number(t.b), before);
    ureg_MOV(t.b, ureg_dst_masked(ureg_dst_ref_make(ZIRC_FILE_NULL, 0), 0), a);
    EXPECT_EQ(ureg_instruction_number(t.b), before + 1);
    EXPECT_EQ(t.text(),
              "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL TEMP[0..1]\nDCL TEMP[2], LOCAL\n"
              "  0: MOV NULL[0]., IN[0]\n  1: END\n");
}

TEST(ZircUreg, EndOnlyProgram) {
    builder t(ZIRC_PROCESSOR_FRAGMENT);
    ureg_put_end(t.b);
    const zirc_token *tokens = ureg_finalize(t.b);
    ASSERT_NE(tokens, nullptr);
    // Two header words and END; the body size leaves out the header.
    EXPECT_EQ(zirc_token_count(tokens), 3u);
    EXPECT_EQ(zirc_get(tokens[0], ZIRC_HEADER_BODY_SIZE), 1u);
    EXPECT_EQ(tokens[2], 0x75002u);
}

TEST(ZircUreg, RangedIoAndArrayIds) {
    builder ranged(ZIRC_PROCESSOR_FRAGMENT, true);
    // Array id 1 with three elements starting at index 0, so the range ends at 2.
    const ureg_src_ref arr = ureg_declare_fs_input(ranged.b, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_LINEAR, 0, 1, 3);
    ureg_put_end(ranged.b);
    const zirc_token *tokens = ureg_finalize(ranged.b);
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(zirc_get(tokens[2], ZIRC_DECL_FILE), ZIRC_FILE_INPUT);
    // Declaration, range, interpolation, semantic and array words fill tokens[2] to tokens[6],
    // which is why the array id is read from the last of them.
    EXPECT_EQ(zirc_get(tokens[2], ZIRC_ITEM_NR_TOKENS), 5u);
    EXPECT_EQ(zirc_get(tokens[3], ZIRC_RANGE_LAST), 2u);
    EXPECT_EQ(zirc_get(tokens[6], ZIRC_ARRAY_ID), 1u);
    (void)arr;

    // An indirect input operand keeps its array id only with ranged_io.
    for (bool r : {false, true}) {
        builder t(ZIRC_PROCESSOR_FRAGMENT, r);
        ureg_src_ref in = ureg_src_ref_make(ZIRC_FILE_INPUT, 0, 3);
        in = ureg_src_indirect(in, ureg_src_ref_make(ZIRC_FILE_ADDRESS, 0));
        const ureg_dst_ref dst = ureg_declare_temporary(t.b);
        ureg_MOV(t.b, dst, in);
        ureg_put_end(t.b);
        const zirc_token *p = ureg_finalize(t.b);
        ASSERT_NE(p, nullptr);
        const std::string text = zirc_test_print(p);
        // The newline is part of the pattern: without it the shorter text would also match when
        // something follows the bracket.
        EXPECT_NE(text.find(r ? "IN[ADDR[0].x](3)\n" : "IN[ADDR[0].x]\n"), std::string::npos) << text;
    }
}

TEST(ZircUreg, FailedBufferRefusesToFinalize) {
    builder t(ZIRC_PROCESSOR_FRAGMENT);
    // These outputs overflow the output table. The failure sticks: later calls are still accepted,
    // but neither ureg_finalize nor ureg_take_tokens gives out tokens.
    for (uint32_t i = 0; i < 81; ++i) ureg_declare_output_single(t.b, ZIRC_SEMANTIC_GENERIC, i);
    ureg_MOV(t.b, ureg_dst_ref_make(ZIRC_FILE_OUTPUT, 0), ureg_imm1f(t.b, 1.0f));  // accepted, dropped
    ureg_put_end(t.b);
    EXPECT_EQ(ureg_finalize(t.b), nullptr);
    EXPECT_EQ(ureg_take_tokens(t.b), nullptr);
}

TEST(ZircUreg, LabelsAndTakeTokens) {
    builder t(ZIRC_PROCESSOR_FRAGMENT);
    const ureg_src_ref cond = ureg_imm1f(t.b, 1.0f);
    uint32_t label = 0;
    ureg_add_label_instruction(t.b, ZIRC_OPCODE_IF, &cond, 1, &label);
    ureg_add_label_instruction(t.b, ZIRC_OPCODE_ELSE, nullptr, 0, nullptr);
    // IF is instruction 0 and ELSE is 1, so the next number, 2, is where ENDIF will go. ELSE asked
    // for no label and keeps target 0.
    ureg_patch_label(t.b, label, ureg_instruction_number(t.b));
    ureg_add_instruction(t.b, ZIRC_OPCODE_ENDIF, nullptr, 0, nullptr, 0);
    ureg_put_end(t.b);
    // Ownership moves to the caller, so these tokens are freed separately from the builder.
    zirc_token *tokens = ureg_take_tokens(t.b);
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(zirc_test_print(tokens),
              "FRAG\nIMM[0] FLT32 {    1.0000,     0.0000,     0.0000,     0.0000}\n"
              "  0: IF IMM[0].xxxx :2\n  1: ELSE :0\n  2: ENDIF\n  3: END\n");
    ureg_free_tokens(tokens);
}

TEST(ZircUreg, DriverCapabilityAndMakeShader) {
    pipe_driver driver{};
    driver.query_shader_cap = [](pipe_driver *, pipe_shader_stage stage, pipe_shader_cap cap) -> int32_t {
        // The comparison gives 1 for the fragment stage with this one capability and 0 otherwise,
        // so the vertex builder below must come out without ranged_io.
        return stage == PIPE_SHADER_FRAGMENT && cap == PIPE_SHADER_CAP_SWITCH_26;
    };
    ureg_builder *fs = ureg_builder_new(ZIRC_PROCESSOR_FRAGMENT, &driver);
    ureg_builder *vs = ureg_builder_new(ZIRC_PROCESSOR_VERTEX, &driver);
    EXPECT_TRUE(fs->ranged_io);
    EXPECT_FALSE(vs->ranged_io);
    zirc_test_pipe pipe;
    ureg_put_end(fs);
    // Consumes the builder, so fs must not be used or freed after this. vs never becomes a shader
    // and is freed directly.
    EXPECT_NE(ureg_make_shader_and_free(fs, &pipe.ctx, nullptr), nullptr);
    EXPECT_EQ(pipe.last.size(), 3u);
    ureg_builder_free(vs);
    ureg_builder *cs = ureg_builder_new_plain(ZIRC_PROCESSOR_COMPUTE);
    ureg_put_end(cs);
    EXPECT_EQ(ureg_make_shader_and_free(cs, &pipe.ctx, nullptr), nullptr);
    // The count is still 1, so the compute program was turned down without a call to the context.
    EXPECT_EQ(pipe.calls, 1);
    EXPECT_EQ(ureg_output_count(nullptr), 0u);
}

TEST(ZircBitPool, GrowsAndTracksFilled) {
    bit_pool *p = bit_pool_create();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bit_pool_add(p), 0);
    EXPECT_EQ(bit_pool_add(p), 1);
    // Setting a bit far past the end grows the pool first, and the bits between stay clear, as the
    // search from 2 shows.
    EXPECT_EQ(bit_pool_set(p, 2000), 2000);
    EXPECT_GE(p->size, 2001u);
    EXPECT_TRUE(bit_pool_test(p, 2000));
    EXPECT_EQ(bit_pool_next_set(p, 2), 2000);
    bit_pool_clear(p, 0);
    // The lowest free bit is taken, here the one just cleared, not one after 2000.
    EXPECT_EQ(bit_pool_add(p), 0);
    EXPECT_EQ(bit_pool_set(p, -1), -1);
    bit_pool_destroy(p);
}

}  // namespace
