// Entry stubs: every argument reaches the current table's entry unchanged, results come back,
// and the driver procedure table lists the stubs of slots 0-335.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "recorder.h"

extern "C" {
// Exported stubs of an alias and of its first name (their own functions).
void GLAPIENTRY glArrayElementEXT(GLint i);
void GLAPIENTRY glArrayElement(GLint i);
}

namespace {

// Gives each test a table of no-op entries that it fills with the recorders it needs. Unlike the
// loopback fixture, it leaves the choice of current table to the test, so a stub called before
// that choice would not reach the recorders.
class StubsTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
        ASSERT_NE(table_, nullptr);
        dispatch_remap_once();
        take_calls();
    }
    void TearDown() override {
        // Clears the current table before freeing it, so later stub calls on this thread do not go
        // through released memory.
        dispatch_set_current_table(nullptr);
        free(table_);
    }
    dispatch_table *table_ = nullptr;
};

TEST_F(StubsTest, ArgumentsArriveUnchanged) {
    RECORD_SLOT(table_, CopyImageSubData);
    RECORD_SLOT(table_, Bitmap);
    RECORD_SLOT(table_, MultiTexCoord4s);
    RECORD_SLOT(table_, TexImage3DMultisample);
    RECORD_SLOT(table_, End);
    RECORD_SLOT(table_, GenLists);
    // The return value is a static of this recorder type and keeps its setting after the test
    // ends.
    recorder<DISPATCH_SLOT_GenLists, dispatch_fn_GenLists>::value = 4242;
    dispatch_set_current_table(table_);
    static const GLubyte bits[4] = {1, 2, 3, 4};
    // Fifteen different values, so a swapped, repeated or dropped argument shows up in the
    // comparison.
    stub<dispatch_fn_CopyImageSubData>("glCopyImageSubData")(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Mixes integers, floats and a pointer in one call, as calling conventions may pass these
    // kinds in different places.
    stub<dispatch_fn_Bitmap>("glBitmap")(-7, 8, 0.5f, -1.25f, 3e30f, 1e-30f, bits);
    stub<dispatch_fn_MultiTexCoord4s>("glMultiTexCoord4s")(GL_TEXTURE1, -32768, 32767, -1, 1);
    stub<dispatch_fn_TexImage3DMultisample>("glTexImage3DMultisample")(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 4, GL_RGBA8,
                                                                        640, 480, 3, GL_TRUE);
    stub<dispatch_fn_End>("glEnd")();
    EXPECT_EQ(stub<dispatch_fn_GenLists>("glGenLists")(5), 4242u);
    std::vector<recorded_call> calls = take_calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].slot, 880);
    EXPECT_EQ(calls[0].args, values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    std::vector<recorded_arg> bitmap = values({-7, 8, 0.5, -1.25, 3e30f, 1e-30f});
    // values() builds numeric arguments only, so the pointer is appended by hand. It is compared
    // by address, not by the bytes it points to.
    bitmap.push_back({0, bits});
    EXPECT_EQ(calls[1].args, bitmap);
    EXPECT_EQ(calls[2].args, values({GL_TEXTURE1, -32768, 32767, -1, 1}));
    EXPECT_EQ(calls[3].args, values({GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 4, GL_RGBA8, 640, 480, 3, GL_TRUE}));
    EXPECT_EQ(calls[4].slot, 43);
    EXPECT_TRUE(calls[4].args.empty());
    EXPECT_EQ(calls[5].args, values({5}));
}

TEST_F(StubsTest, AliasStubsShareTheSlot) {
    RECORD_SLOT(table_, ArrayElement);
    dispatch_set_current_table(table_);
    // Looking up the alias gives the stub of the first name, while the exported alias is a
    // separate function with its own address. Both must end in slot 306, which the two direct
    // calls below confirm.
    EXPECT_EQ(dispatch_get_proc_address("glArrayElementEXT"), reinterpret_cast<dispatch_proc>(&glArrayElement));
    EXPECT_NE(reinterpret_cast<dispatch_proc>(&glArrayElementEXT), reinterpret_cast<dispatch_proc>(&glArrayElement));
    glArrayElementEXT(3);
    glArrayElement(4);
    std::vector<recorded_call> calls = take_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].slot, 306);
    EXPECT_EQ(calls[1].args, values({4}));
    // An unexported first name is reached through its looked-up stub.
    RECORD_SLOT(table_, GetQueryObjecti64v);
    // The recorder stores the pointer without writing through it, so this variable only supplies
    // an address.
    GLint64 result = 0;
    stub<dispatch_fn_GetQueryObjecti64v>("glGetQueryObjecti64v")(9, GL_QUERY_RESULT, &result);
    calls = take_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, 731);
}

TEST_F(StubsTest, StubsFollowTheTableCurrentAtCallTime) {
    dispatch_table *other = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
    RECORD_SLOT(table_, Flush);
    RECORD_SLOT(other, Flush);
    // The pointer is fetched once, before a table is made current, and then used for three calls.
    // Each call must therefore look up the current table itself.
    auto flush = stub<dispatch_fn_Flush>("glFlush");
    dispatch_set_current_table(table_);
    flush();
    dispatch_set_current_table(other);
    flush();
    // Also needed before other is freed below, since it would otherwise still be the current
    // table.
    dispatch_set_current_table(nullptr);
    flush();  // the no-op entry: nothing recorded
    std::vector<recorded_call> calls = take_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].table, table_);
    EXPECT_EQ(calls[1].table, other);
    free(other);
}

TEST_F(StubsTest, DriverProcedureTable) {
    EXPECT_EQ(icd_proc_table.count, 336);
    EXPECT_EQ(icd_proc_table.zero, 0);
    // The stub array must start 8 bytes into the record, so adding or widening a field in front of
    // it breaks this check.
    EXPECT_EQ(reinterpret_cast<const char *>(&icd_proc_table.stub[0]) - reinterpret_cast<const char *>(&icd_proc_table), 8);
    EXPECT_EQ(icd_proc_table.stub[7], dispatch_get_proc_address("glBegin"));
    EXPECT_EQ(icd_proc_table.stub[335], dispatch_get_proc_address("glPushClientAttrib"));
    // Stub k matches name row k because the leading rows of the name table are in slot order.
    for (int k = 0; k < 336; ++k) ASSERT_EQ(icd_proc_table.stub[k], dispatch_name_table[k].stub);
    RECORD_SLOT(table_, Begin);
    dispatch_set_current_table(table_);
    // Calling through the driver table goes to the current table just as a looked-up stub does.
    reinterpret_cast<dispatch_fn_Begin>(icd_proc_table.stub[7])(GL_QUADS);
    std::vector<recorded_call> calls = take_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, values({GL_QUADS}));
}

}  // namespace
