// Name registry: lookups, procedure lookup, description resolution, the remap pass and its messages.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"

namespace {

// Checks the name table, the packed description pool and the pass that maps descriptions to slots.
// A description is a signature string, then its names, then an empty string, and desc_of walks the
// pool by that layout. The fixture points both message hooks at one recorder, so a test can
// compare the exact messages or require that there are none. The hooks are installed before the
// remap pass is requested, so messages are captured if the pass runs at that point.
std::vector<std::string> messages;
// Formats at once, since the arguments are valid only during the call, and cuts the text at 255
// characters. The context must be null because these tests have none.
void record_message(gl_context_record *ctx, const char *format, ...) {
    EXPECT_EQ(ctx, nullptr);
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    messages.push_back(text);
}

// The description that lists the name, found by walking the pool.
const char *desc_of(const char *name) {
    uint32_t at = 0;
    while (at < dispatch_function_spec_pool_size) {
        const char *desc = dispatch_function_spec_pool + at;
        // For a description "ii", "glNewList", "" at offset 0, the first name is at 3, the empty
        // string that ends the names is at 13, and the next description starts at 14. The loop
        // stops on that empty string, which is why the offset moves to p + 1.
        const char *p = desc + strlen(desc) + 1;
        bool found = false;
        for (; *p != '\0'; p += strlen(p) + 1) found = found || strcmp(p, name) == 0;
        if (found) return desc;
        at = static_cast<uint32_t>(p + 1 - dispatch_function_spec_pool);
    }
    return nullptr;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        dispatch_set_message_hooks(record_message, record_message);
        dispatch_remap_once();
    }
    void TearDown() override { dispatch_set_message_hooks(nullptr, nullptr); }
};

TEST_F(RegistryTest, ProcAddressOfFirstNamesAndAliases) {
    EXPECT_EQ(dispatch_get_proc_address("glNewList"), icd_proc_table.stub[0]);
    EXPECT_EQ(dispatch_get_proc_address("glDrawBuffersARB"), dispatch_get_proc_address("glDrawBuffers"));
    EXPECT_EQ(dispatch_get_proc_address("glArrayElementEXT"), icd_proc_table.stub[306]);
    // Every row, alias or not, gives the stub of its slot's first name.
    int rows = 0;
    // The table ends at a row with a negative name_offset. The lookup by e->slot inside the loop
    // relies on row s being the first name of slot s, which the last check of this test
    // establishes.
    for (const dispatch_name_entry *e = dispatch_name_table; e->name_offset >= 0; ++e, ++rows) {
        const char *name = dispatch_name_pool + e->name_offset;
        ASSERT_EQ(dispatch_get_proc_address(name), dispatch_name_table[e->slot].stub) << name;
        ASSERT_EQ(dispatch_slot_by_name(name), e->slot) << name;
    }
    EXPECT_EQ(rows, 1831);
    for (int s = 0; s < 1319; ++s) ASSERT_EQ(dispatch_name_table[s].slot, s);
}

TEST_F(RegistryTest, ProcAddressRefusals) {
    // Matching is case-sensitive and needs the gl prefix. "glNewListX" and "glNewLis" catch a
    // comparison that stops at the shorter or the longer string.
    for (const char *name : {"NewList", "glnewlist", "GLNEWLIST", "glNEWLIST", "g", "", "gl",
                             "wglCreateContext", "glNotAFunction", "glNewListX", "glNewLis"})
        EXPECT_EQ(dispatch_get_proc_address(name), nullptr) << name;
    EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryTest, SlotAndNameQueries) {
    EXPECT_EQ(dispatch_slot_by_name("glTexParameterxvOES"), 1318);
    EXPECT_EQ(dispatch_slot_by_name("glTexParameterxv"), 1318);
    EXPECT_EQ(dispatch_slot_by_name("glNoSuchName"), -1);
    EXPECT_STREQ(dispatch_name_by_slot(489), "glDrawBuffers");
    EXPECT_STREQ(dispatch_name_by_slot(0), "glNewList");
    // 1319 is the first slot without a name, 1574 the last slot of the table, 1575 the first
    // beyond it.
    for (int32_t slot : {1319, 1574, 1575, -1}) EXPECT_EQ(dispatch_name_by_slot(slot), nullptr) << slot;
    EXPECT_EQ(dispatch_table_size(), 1575u);
    // The literal holds embedded zero bytes, so a string comparison would stop after the first
    // name. The 31 bytes are 10 + 10 + 10 characters and separators plus the final terminator.
    EXPECT_EQ(memcmp(dispatch_name_pool, "glNewList\0glEndList\0glCallList", 31), 0);
    EXPECT_EQ(dispatch_static_stub_by_name("glBegin"), icd_proc_table.stub[7]);
    // A name from the static table is not reported as a dynamic entry, and adding an unknown one
    // is refused with null.
    EXPECT_EQ(dispatch_find_dynamic_entry("glBegin"), nullptr);
    EXPECT_EQ(dispatch_add_entry_point("glAnything"), nullptr);
}

TEST_F(RegistryTest, RemapPassResolvesStubSlots) {
    EXPECT_EQ(dispatch_remap_done, 1);
    dispatch_remap_all();  // again, with the hooks set here: the built-in data yields no message
    // Remap index i stands for slot 408 + i, so slot 489 is at index 81.
    for (uint32_t i = 0; i < DISPATCH_REMAP_COUNT; ++i) ASSERT_EQ(dispatch_remap_table[i], static_cast<int32_t>(408 + i));
    dispatch_map_static_aliases();
    EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryTest, SlotForSpec) {
    const char *blend[] = {"glBlendColor", "glBlendColorEXT", nullptr};
    EXPECT_EQ(dispatch_slot_for_spec(blend, "ffff"), 336);
    const char *two_slots[] = {"glBlendColor", "glNewList", nullptr};
    // The two names belong to slots 336 and 0, and a description may resolve to one slot only.
    EXPECT_EQ(dispatch_slot_for_spec(two_slots, nullptr), -1);
    const char *no_prefix[] = {"glNewList", "NewList", nullptr};
    // One name without the prefix rejects the whole list, although the first name is known.
    EXPECT_EQ(dispatch_slot_for_spec(no_prefix, "ii"), -1);
    const int32_t next = dispatch_next_dynamic_slot;
    const char *unknown[] = {"glNotInTheTable", nullptr};
    EXPECT_EQ(dispatch_slot_for_spec(unknown, "i"), -1);
    // An unknown name yields -1 and no dynamic entry, yet the slot counter still advances by one.
    // The test compares with the earlier value because the counter is global.
    EXPECT_EQ(dispatch_next_dynamic_slot, next + 1);
    EXPECT_EQ(dispatch_dynamic_count, 0u);
}

TEST_F(RegistryTest, FunctionSpecs) {
    EXPECT_EQ(dispatch_function_spec(static_cast<int32_t>(dispatch_function_spec_pool_size)), nullptr);
    EXPECT_EQ(dispatch_function_spec(-1), nullptr);
    const char *first = dispatch_function_spec(0);
    // The result points into the pool itself, so the names can be read by stepping past the
    // signature: 3 bytes for "ii" and its terminator.
    ASSERT_EQ(first, dispatch_function_spec_pool);
    EXPECT_STREQ(first, "ii");
    EXPECT_STREQ(first + 3, "glNewList");
    // Signature letters of a few slots, and the five names of slot 489.
    struct { const char *name; int slot; const char *signature; } cases[] = {
        {"glNewList", 0, "ii"}, {"glMapGrid1d", 224, "idd"}, {"glFinish", 216, ""},
        {"glCompressedTexImage1DARB", 408, "iiiiiip"}, {"glBufferData", 462, "iipi"}, {"glWaitSync", 701, "iii"},
        {"glGetSynciv", 699, "iiipp"}, {"glDebugMessageCallbackARB", 1098, "pp"}, {"glDrawBuffersEXT", 489, "ip"}};
    for (const auto &c : cases) {
        const char *desc = desc_of(c.name);
        ASSERT_NE(desc, nullptr) << c.name;
        // glFinish has an empty signature, so its description begins with a zero byte. Stepping
        // over strlen + 1 bytes still lands on its first name.
        EXPECT_STREQ(desc, c.signature) << c.name;
        EXPECT_EQ(dispatch_map_function_spec(desc), c.slot) << c.name;
    }
    const char *spec489 = dispatch_function_spec(dispatch_remap_list[489 - 408].spec_offset);
    int names = 0;
    for (const char *p = spec489 + strlen(spec489) + 1; *p != '\0'; p += strlen(p) + 1) ++names;
    EXPECT_EQ(names, 5);
    EXPECT_EQ(dispatch_map_function_spec(nullptr), -1);
    EXPECT_EQ(dispatch_map_function_spec("i\0\0"), -1);  // a description without names
}

TEST_F(RegistryTest, ListMappingReportsBadRows) {
    const int32_t remap0 = dispatch_remap_list[0].spec_offset;
    const dispatch_remap_spec rows[] = {
        {static_cast<int32_t>(dispatch_function_spec_pool_size), 0},  // outside the pool
        {-7, 0},                                                      // negative: outside too
        {remap0, 500},                                                // slot 408, not 500
        {remap0, -1},                                                 // no expectation
        {3, -1},  // "glNewList" read as a signature: a description without names
        {-1, -1}};
    // A bad row does not stop the pass: the five rows before the {-1, -1} end mark give four
    // messages, the row without an expected slot giving none. The -7 row shows that a negative
    // offset alone does not end the list.
    dispatch_map_function_list(rows);
    const std::string bad = "invalid function index " + std::to_string(dispatch_function_spec_pool_size);
    EXPECT_EQ(messages, (std::vector<std::string>{bad, "invalid function index -7",
                                                  "glCompressedTexImage1D should be mapped to 500, not 408",
                                                  "failed to remap "}));
}

}  // namespace
