// No-op entries: results of 0, the handler and the name it receives, no-op table allocation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>
#include <vector>

#include "recorder.h"

namespace {

// Checks what GL calls do when no real table is current. The fixture clears the current table, so
// a stub found by name ends in the no-op entry of its slot, which returns zero and passes its name
// to the handler if one is set. The handler is shared by the tests and collects names in one list,
// which is why setup clears the list and teardown removes the handler. The layout tests then
// compare the static table and newly allocated ones entry by entry.
std::vector<std::string> reported;
void record_name(const char *name) { reported.push_back(name); }

class NoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch_set_current_table(nullptr);
        reported.clear();
    }
    void TearDown() override { dispatch_set_noop_handler(nullptr); }
};

TEST_F(NoopTest, ResultsAreZeroWithoutHandler) {
    dispatch_set_noop_handler(nullptr);
    EXPECT_EQ(stub<dispatch_fn_GetString>("glGetString")(GL_VENDOR), nullptr);
    EXPECT_EQ(stub<dispatch_fn_GenLists>("glGenLists")(3), 0u);
    // Location queries answer 0, not -1, and index queries 0, not GL_INVALID_INDEX.
    EXPECT_EQ(stub<dispatch_fn_GetUniformLocation>("glGetUniformLocation")(1, "u"), 0);
    EXPECT_EQ(stub<dispatch_fn_GetAttribLocation>("glGetAttribLocation")(1, "a"), 0);
    EXPECT_EQ(stub<dispatch_fn_GetUniformBlockIndex>("glGetUniformBlockIndex")(1, "b"), 0u);
    EXPECT_EQ(stub<dispatch_fn_GetProgramResourceIndex>("glGetProgramResourceIndex")(1, GL_UNIFORM, "b"), 0u);
    EXPECT_EQ(stub<dispatch_fn_MapBuffer>("glMapBuffer")(GL_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
    EXPECT_TRUE(reported.empty());
}

TEST_F(NoopTest, HandlerReceivesFirstNameOfSlot) {
    dispatch_set_noop_handler(record_name);
    stub<dispatch_fn_Begin>("glBegin")(GL_TRIANGLES);
    // The alias reports "BindTexture": the entry belongs to the slot and cannot tell which name
    // the caller used. The OES name below loses its suffix in the same way.
    stub<dispatch_fn_BindTexture>("glBindTextureEXT")(GL_TEXTURE_2D, 1);
    stub<dispatch_fn_TexParameterxv>("glTexParameterxvOES")(GL_TEXTURE_2D, 0, nullptr);
    EXPECT_EQ(stub<dispatch_fn_IsList>("glIsList")(1), GL_FALSE);
    // The generic entry serves the slots without a name, so it reports a fixed text.
    dispatch_noop_generic();
    EXPECT_EQ(reported, (std::vector<std::string>{"Begin", "BindTexture", "TexParameterxv", "IsList",
                                                  "unused GL entry point"}));
}

TEST_F(NoopTest, StaticTableLayout) {
    for (uint32_t s = 0; s < DISPATCH_NAMED_SLOTS; ++s) ASSERT_EQ(dispatch_noop_table.entry[s], dispatch_noop_entry(s));
    for (uint32_t s = DISPATCH_NAMED_SLOTS; s < DISPATCH_TABLE_SIZE; ++s)
        ASSERT_EQ(dispatch_noop_table.entry[s], reinterpret_cast<dispatch_proc>(&dispatch_noop_generic));
    // Every named slot has an entry of its own.
    for (uint32_t s = 1; s < DISPATCH_NAMED_SLOTS; ++s) ASSERT_NE(dispatch_noop_entry(s), dispatch_noop_entry(s - 1));
}

TEST_F(NoopTest, NewTables) {
    const dispatch_proc generic = reinterpret_cast<dispatch_proc>(&dispatch_noop_generic);
    // Requests of 10 and 0 entries still give a table filled up to DISPATCH_TABLE_SIZE, so reading
    // any slot below that stays inside the allocation.
    for (uint32_t n : {1575u, 10u, 0u}) {
        dispatch_table *t = dispatch_new_noop_table(n);
        ASSERT_NE(t, nullptr);
        for (uint32_t s = 0; s < DISPATCH_TABLE_SIZE; ++s) ASSERT_EQ(t->entry[s], dispatch_noop_table.entry[s]) << n;
        // The caller owns the table and releases it with free.
        free(t);
    }
    dispatch_table *big = dispatch_new_noop_table(2000);
    ASSERT_NE(big, nullptr);
    // A bigger table is an array of 2,000 entries past the record's own count.
    const dispatch_proc *entries = reinterpret_cast<const dispatch_proc *>(big);
    // Starting at the first unnamed slot makes the loop cross the end of the ordinary table into
    // the added entries.
    for (uint32_t s = DISPATCH_NAMED_SLOTS; s < 2000; ++s) ASSERT_EQ(entries[s], generic);
    free(big);
}

}  // namespace
