// Parameter lists: constant packing and search, state entries, runs, copies and combining.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gl/vorn_gl.h"
#include "vorn/main/new_state.h"
#include "vorn/program/prog_instruction.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"

namespace {

// Exercises parameter lists: how constants are packed and found again, how large entries and state
// entries are laid out, and how lists are combined, with a last case on instruction records. The
// holder frees its list at the end of a test, so lists made by combining have to be freed
// separately. Indices returned by the add calls count four-component slots, and the swizzle tells
// which components hold the value.
struct list_holder {
    gl_param_list *list = _vorn_parameter_list_create(0);
    ~list_holder() {
        if (list != nullptr) _vorn_parameter_list_free(list);
    }
};

TEST(ParamList, ScalarsPackFourToAnEntryAndAreFoundAgain) {
    list_holder h;
    struct {
        float value;
        int32_t index;
        uint32_t swizzle;
    } const rows[] = {
        {1.0f, 0, swizzle_replicate(0)}, {2.0f, 0, swizzle_replicate(1)}, {3.0f, 0, swizzle_replicate(2)},
        {4.0f, 0, swizzle_replicate(3)}, {5.0f, 1, swizzle_replicate(0)}, {3.0f, 0, swizzle_replicate(2)},
    };
    // The order of the rows matters: 1 to 4 fill x to w of entry 0, 5 opens entry 1, and the
    // repeated 3 must be found in entry 0 at z without taking new space.
    for (const auto &r : rows) {
        uint32_t swz = 0xFFFF;
        EXPECT_EQ(_vorn_parameter_list_add_constant(h.list, &r.value, 1, 0, &swz), r.index) << r.value;
        EXPECT_EQ(swz, r.swizzle) << r.value;
    }
    // A vector found among packed scalars: unplaced components repeat the last selector.
    const float v[2] = {2.0f, 1.0f};
    uint32_t swz = 0;
    EXPECT_EQ(_vorn_parameter_list_add_constant(h.list, v, 2, 0, &swz), 0);
    // Entry 0 holds {1, 2, 3, 4}, so 2.0 is selector 1 and 1.0 is selector 0; the two unused
    // components repeat that last 0.
    EXPECT_EQ(swz, make_swizzle(1, 0, 0, 0));
    // Without a swizzle the constant is always appended; 0.0 and -0.0 are different.
    EXPECT_EQ(_vorn_parameter_list_add_constant(h.list, v, 2, 0, nullptr), 2);
    const float zero = 0.0f, negzero = -0.0f;
    _vorn_parameter_list_add_constant(h.list, &zero, 1, 0, &swz);
    int32_t found = 0;
    EXPECT_TRUE(_vorn_parameter_list_find_constant(h.list, &zero, 1, &found, &swz));
    EXPECT_FALSE(_vorn_parameter_list_find_constant(h.list, &negzero, 1, &found, &swz));
    // A failed search overwrites the index with -1, replacing the slot found just before.
    EXPECT_EQ(found, -1);
}

TEST(ParamList, LargeEntriesRunOverSeveralSlots) {
    list_holder h;
    EXPECT_EQ(_vorn_parameter_list_add(h.list, PROGRAM_UNIFORM, "m", 16, GL_FLOAT_MAT4, nullptr, nullptr), 0);
    ASSERT_EQ(h.list->count, 4u);
    EXPECT_EQ(h.list->capacity, 16u);  // grows by four times the run
    // Each slot records the components left from it onwards, so a matrix of 16 shrinks by 4 per
    // slot.
    const uint32_t sizes[] = {16, 12, 8, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(h.list->entries[i].size, sizes[i]);
        EXPECT_STREQ(h.list->entries[i].name, "m");
        // No values were passed, so the slots are zeroed and marked uninitialised.
        EXPECT_EQ(h.list->entries[i].initialized, 0);
        EXPECT_EQ(h.list->values[i][3], 0.0f);
    }
    // All four slots carry the name; the search returns the first of the run.
    EXPECT_EQ(_vorn_parameter_list_find_name(h.list, "m"), 0);
}

TEST(ParamList, StateEntriesAreSharedAndCombineKeepsBothFlags) {
    list_holder a, b;
    const int32_t mvp[5] = {STATEVAR_MVP_MATRIX, 0, 0, 0, 0};
    const int32_t fog[5] = {STATEVAR_FOG_PARAMS, 0, 0, 0, 0};
    EXPECT_EQ(_vorn_parameter_list_add_state(a.list, mvp), 0);
    // The same tokens give back the existing index instead of a second entry.
    EXPECT_EQ(_vorn_parameter_list_add_state(a.list, mvp), 0);
    EXPECT_EQ(a.list->count, 1u);
    // One entry may depend on several pieces of state: the combined matrix needs both flags.
    EXPECT_EQ(a.list->state_flags, uint32_t(DIRTY_MODELVIEW | DIRTY_PROJECTION));
    EXPECT_STREQ(a.list->entries[0].name, "state.matrix.mvp.row[0]");
    EXPECT_EQ(_vorn_parameter_list_add_state(b.list, fog), 0);
    const float k[4] = {1, 2, 3, 4};
    _vorn_parameter_list_add_constant(b.list, k, 4, 0, nullptr);

    // The entries of a come first, then those of b: the matrix at 0, fog at 1 and the constant at
    // 2. The flags are the union of both lists.
    gl_param_list *c = _vorn_parameter_list_combine(a.list, b.list);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->count, 3u);
    EXPECT_EQ(c->entries[1].state_tokens[0], STATEVAR_FOG_PARAMS);
    EXPECT_EQ(c->values[2][3], 4.0f);
    EXPECT_EQ(c->state_flags, uint32_t(DIRTY_MODELVIEW | DIRTY_PROJECTION | DIRTY_FOG));
    _vorn_parameter_list_free(c);
    EXPECT_EQ(_vorn_parameter_list_combine(nullptr, nullptr), nullptr);
    // With one null input the result is still a list of its own, freed here while the holder frees
    // b.
    gl_param_list *only = _vorn_parameter_list_combine(nullptr, b.list);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->state_flags, uint32_t(DIRTY_FOG));
    EXPECT_EQ(only->entries[0].state_tokens[0], STATEVAR_FOG_PARAMS);
    _vorn_parameter_list_free(only);
}

TEST(ProgramInstructions, BlankRecordsCopiesAndNames) {
    gl_program_instruction insts[2];
    _vorn_instructions_init(insts, 2);
    EXPECT_EQ(insts[1].opcode, uint32_t(OPCODE_NOP));
    EXPECT_EQ(insts[1].src[2].file, uint32_t(PROGRAM_UNDEFINED));
    EXPECT_EQ(insts[1].src[0].swizzle, 0x688u);
    EXPECT_EQ(insts[1].dst.write_mask, 0xFu);
    EXPECT_EQ(insts[1].dst.cond_mask, 8u);
    insts[0].comment = strdup("note");
    auto *copy = static_cast<gl_program_instruction *>(calloc(2, sizeof(gl_program_instruction)));
    _vorn_instructions_copy(copy, insts, 2);
    // Freeing the original's text before reading the copy shows that the comment was duplicated
    // and not shared.
    free(insts[0].comment);
    EXPECT_STREQ(copy[0].comment, "note");
    _vorn_instructions_free(copy, 2);
    EXPECT_STREQ(_vorn_opcode_name(OPCODE_XPD), "XPD");
    const char *text = _vorn_opcode_name(66);
    EXPECT_STREQ(text, "OP66");
    // Opcodes without a name are formatted into one shared buffer, so this call also changes what
    // text points to. Copy the string if it must outlast the next call.
    _vorn_opcode_name(70);
    EXPECT_STREQ(text, "OP70");
}

}  // namespace
