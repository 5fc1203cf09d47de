// Accessors and installers: the fixed/remapped rule, the execute-table blocks by API and
// version, the loopback installer, and the immediate-mode sets.
#include <gtest/gtest.h>

#include <set>
#include <string.h>
#include <stdlib.h>
#include <utility>
#include <vector>

#include "dispatch/immediate_positions.h"
#include "recorder.h"

namespace {

struct manifest_row {
    int block;
    int slot;
    const char *name;
    dispatch_proc impl;
};
const manifest_row kRows[] = {
#include "dispatch/exec_manifest.inc"
};

struct api_case {
    uint32_t api, version;
    std::set<int> blocks;  // the blocks this API and version receive
    size_t entries;        // builder entries once every implementation exists
};
const api_case kApis[] = {
    {DISPATCH_API_COMPAT, 45, {1, 2, 3, 4, 5, 6, 9, 10, 11}, 948},
    {DISPATCH_API_COMPAT, 10, {1, 2, 3, 4, 5, 6, 9, 10, 11}, 948},  // desktop versions are not tested
    {DISPATCH_API_CORE, 45, {1, 2, 3, 4, 5, 6, 11, 12}, 653},
    {DISPATCH_API_ES1, 11, {4, 5, 7, 8, 10}, 188},  // with GL_OES_vertex_array_object
    {DISPATCH_API_ES2, 20, {5, 6, 8}, 201},
    {DISPATCH_API_ES2, 30, {2, 5, 6, 8}, 288},
    {DISPATCH_API_ES2, 31, {2, 3, 5, 6, 8}, 309},
    {DISPATCH_API_ES2, 32, {2, 3, 5, 6, 8}, 309},
    {7, 45, {}, 0},  // not an API: nothing at all
};

struct table_owner {
    dispatch_table *t = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
    ~table_owner() { free(t); }
};

// Slots whose entry differs from the no-op entry.
std::vector<int> changed_slots(const dispatch_table *t) {
    std::vector<int> out;
    for (uint32_t s = 0; s < DISPATCH_TABLE_SIZE; ++s)
        if (t->entry[s] != dispatch_noop_table.entry[s]) out.push_back(static_cast<int>(s));
    return out;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override { dispatch_remap_once(); }
};

TEST_F(InstallTest, AccessorsFollowTheRemapTable) {
    table_owner o;
    dispatch_set_CompressedTexImage1D(o.t, RECORDER_OF(CompressedTexImage1D));
    dispatch_set_TexParameterxv(o.t, RECORDER_OF(TexParameterxv));
    EXPECT_EQ(changed_slots(o.t), (std::vector<int>{408, 1318}));
    EXPECT_EQ(dispatch_get_TexParameterxv(o.t), RECORDER_OF(TexParameterxv));
    // A fixed getter gives whatever the entry holds; setting twice keeps the second.
    EXPECT_EQ(reinterpret_cast<dispatch_proc>(dispatch_get_Rectf(o.t)), dispatch_noop_entry(88));
    dispatch_set_Rectf(o.t, RECORDER_OF(Rectf));
    dispatch_set_Rectf(o.t, nullptr);
    dispatch_set_Rectf(o.t, RECORDER_OF(Rectf));
    EXPECT_EQ(dispatch_get_Rectf(o.t), RECORDER_OF(Rectf));
    // An absent function: the setter stores nothing anywhere, the getter gives null.
    const int32_t saved = dispatch_remap_table[DISPATCH_REMAP_CompressedTexImage1D];
    dispatch_remap_table[DISPATCH_REMAP_CompressedTexImage1D] = -1;
    table_owner fresh;
    dispatch_set_CompressedTexImage1D(fresh.t, RECORDER_OF(CompressedTexImage1D));
    EXPECT_TRUE(changed_slots(fresh.t).empty());
    EXPECT_EQ(dispatch_get_CompressedTexImage1D(o.t), nullptr);
    dispatch_remap_table[DISPATCH_REMAP_CompressedTexImage1D] = saved;
}

TEST_F(InstallTest, BlockConditions) {
    for (const api_case &a : kApis)
        for (int b = 0; b <= 13; ++b)
            EXPECT_EQ(dispatch_exec_block_applies(b, a.api, a.version), a.blocks.count(b) == 1)
                << "block " << b << " api " << a.api << " version " << a.version;
}

TEST_F(InstallTest, InstallListMatchesEachApi) {
    std::set<int> slots;
    for (const manifest_row &r : kRows) EXPECT_TRUE(slots.insert(r.slot).second) << r.name;
    EXPECT_EQ(slots.size(), 1145u);
    for (const api_case &a : kApis) {
        size_t n = 0;
        for (const manifest_row &r : kRows) n += a.blocks.count(r.block);
        EXPECT_EQ(n, a.entries) << "api " << a.api << " version " << a.version;
    }
    // The draw entry points belong to the buffered-vertex module's installer.
    for (const char *name : {"glDrawArrays", "glDrawElements", "glMultiDrawElementsEXT", "glDrawRangeElements",
                             "glDrawArraysInstancedARB", "glDrawElementsInstancedARB", "glRectf", "glEvalMesh1",
                             "glEvalMesh2", "glDrawElementsBaseVertex", "glDrawElementsInstancedBaseVertex",
                             "glDrawRangeElementsBaseVertex", "glMultiDrawElementsBaseVertex",
                             "glDrawArraysInstancedBaseInstance", "glDrawElementsInstancedBaseInstance",
                             "glDrawElementsInstancedBaseVertexBaseInstance", "glDrawTransformFeedback",
                             "glDrawTransformFeedbackStream", "glDrawTransformFeedbackInstanced",
                             "glDrawTransformFeedbackStreamInstanced", "glDrawArraysIndirect",
                             "glDrawElementsIndirect", "glMultiDrawArraysIndirect", "glMultiDrawElementsIndirect"}) {
        const int32_t slot = dispatch_slot_by_name(name);
        ASSERT_GE(slot, 0) << name;
        EXPECT_EQ(slots.count(slot), 0u) << name;
    }
}

TEST_F(InstallTest, ExecuteTableHoldsWhatTheApiOffers) {
    for (const api_case &a : kApis) {
        table_owner o;
        dispatch_install_exec_blocks(a.api, a.version, o.t);
        std::set<int> expected;
        for (const manifest_row &r : kRows) {
            if (a.blocks.count(r.block) == 0) continue;
            EXPECT_EQ(o.t->entry[r.slot], r.impl) << r.name << " api " << a.api << " version " << a.version;
            expected.insert(r.slot);
        }
        const std::vector<int> changed = changed_slots(o.t);
        EXPECT_EQ(std::set<int>(changed.begin(), changed.end()), expected) << "api " << a.api << " version " << a.version;
    }
}

TEST_F(InstallTest, ExecuteTableSkipsAbsentFunctions) {
    const int32_t saved = dispatch_remap_table[DISPATCH_REMAP_VertexAttrib1d];
    dispatch_remap_table[DISPATCH_REMAP_VertexAttrib1d] = -1;
    table_owner o;
    dispatch_install_exec_blocks(DISPATCH_API_CORE, 45, o.t);
    EXPECT_EQ(o.t->entry[DISPATCH_SLOT_VertexAttrib1d], dispatch_noop_entry(DISPATCH_SLOT_VertexAttrib1d));
    EXPECT_EQ(dispatch_get_VertexAttrib1dv(o.t), &loopback_VertexAttrib1dv);
    dispatch_remap_table[DISPATCH_REMAP_VertexAttrib1d] = saved;
}

TEST_F(InstallTest, LoopbackInstallerCountsByApi) {
    const std::pair<uint32_t, size_t> cases[] = {
        {DISPATCH_API_COMPAT, 208}, {DISPATCH_API_ES1, 2}, {DISPATCH_API_ES2, 0}, {DISPATCH_API_CORE, 38}, {9, 0}};
    for (const auto &[api, count] : cases) {
        table_owner o;
        dispatch_install_loopback_api(api, o.t);
        EXPECT_EQ(changed_slots(o.t).size(), count) << api;
    }
    table_owner compat, core;
    dispatch_install_loopback_api(DISPATCH_API_COMPAT, compat.t);
    dispatch_install_loopback_api(DISPATCH_API_CORE, core.t);
    EXPECT_EQ(dispatch_get_Color3b(compat.t), &loopback_Color3b);
    EXPECT_EQ(dispatch_get_Color4ub(compat.t), &loopback_Color4ub);
    EXPECT_EQ(dispatch_get_VertexAttribL1dv(compat.t), reinterpret_cast<dispatch_fn_VertexAttribL1dv>(
                                                            dispatch_noop_entry(DISPATCH_SLOT_VertexAttribL1dv)));
    EXPECT_EQ(dispatch_get_VertexAttribL1dv(core.t), &loopback_VertexAttribL1dv);
    EXPECT_EQ(dispatch_get_VertexAttrib4Nubv(core.t), &loopback_VertexAttrib4Nubv);
    // The canonical 64-bit scalar forms get no loopback entry.
    EXPECT_EQ(core.t->entry[DISPATCH_SLOT_VertexAttribL1d], dispatch_noop_entry(DISPATCH_SLOT_VertexAttribL1d));
}

// Distinct entries for every position of an immediate_entry_table.
template <int P>
void GLAPIENTRY sentinel() {
    static volatile int hits;
    hits = hits + P;
}
template <size_t... P>
immediate_entry_table make_sentinels(std::index_sequence<P...>) {
    return immediate_entry_table{{reinterpret_cast<dispatch_proc>(&sentinel<static_cast<int>(P)>)...}};
}
const immediate_entry_table kSentinels = make_sentinels(std::make_index_sequence<IMMEDIATE_ENTRY_COUNT>());

bool holds(const dispatch_table *t, int slot, uint32_t pos) {
    return t->entry[slot] == kSentinels.entry[pos];
}

TEST_F(InstallTest, ImmediateSetsByApi) {
    const struct { uint32_t api, version; size_t count; } cases[] = {
        {DISPATCH_API_COMPAT, 45, 118}, {DISPATCH_API_CORE, 45, 38}, {DISPATCH_API_ES1, 11, 4},
        {DISPATCH_API_ES2, 20, 8},      {DISPATCH_API_ES2, 30, 12},  {DISPATCH_API_ES2, 31, 12}, {5, 45, 0}};
    for (const auto &c : cases) {
        table_owner o;
        dispatch_install_immediate_api(c.api, c.version, o.t, &kSentinels);
        EXPECT_EQ(changed_slots(o.t).size(), c.count) << c.api << " " << c.version;
        // A second install of the same set changes nothing.
        dispatch_table copy = *o.t;
        dispatch_install_immediate_api(c.api, c.version, o.t, &kSentinels);
        EXPECT_EQ(memcmp(&copy, o.t, sizeof(copy)), 0);
    }
    table_owner es1, es20, es30, core;
    dispatch_install_immediate_api(DISPATCH_API_ES1, 11, es1.t, &kSentinels);
    dispatch_install_immediate_api(DISPATCH_API_ES2, 20, es20.t, &kSentinels);
    dispatch_install_immediate_api(DISPATCH_API_ES2, 30, es30.t, &kSentinels);
    dispatch_install_immediate_api(DISPATCH_API_CORE, 45, core.t, &kSentinels);
    EXPECT_EQ(changed_slots(es1.t), (std::vector<int>{DISPATCH_SLOT_Color4f, DISPATCH_SLOT_Normal3f,
                                                      DISPATCH_SLOT_Materialfv, DISPATCH_SLOT_MultiTexCoord4fARB}));
    EXPECT_TRUE(holds(es1.t, DISPATCH_SLOT_Color4f, IMMEDIATE_POS_Color4f));
    EXPECT_TRUE(holds(es20.t, DISPATCH_SLOT_VertexAttrib4fARB, IMMEDIATE_POS_VertexAttrib4fARB));
    EXPECT_FALSE(holds(es20.t, DISPATCH_SLOT_VertexAttribI4iEXT, IMMEDIATE_POS_VertexAttribI4iEXT));
    EXPECT_TRUE(holds(es30.t, DISPATCH_SLOT_VertexAttribI4iEXT, IMMEDIATE_POS_VertexAttribI4iEXT));
    EXPECT_TRUE(holds(es30.t, DISPATCH_SLOT_VertexAttribI4uivEXT, IMMEDIATE_POS_VertexAttribI4uivEXT));
    EXPECT_FALSE(holds(es30.t, DISPATCH_SLOT_VertexAttribI1iEXT, IMMEDIATE_POS_VertexAttribI1iEXT));
    EXPECT_TRUE(holds(core.t, DISPATCH_SLOT_VertexAttribL1d, IMMEDIATE_POS_VertexAttribL1d));
    EXPECT_TRUE(holds(core.t, DISPATCH_SLOT_VertexAttribP3ui, IMMEDIATE_POS_VertexAttribP3ui));
    EXPECT_FALSE(holds(core.t, DISPATCH_SLOT_Begin, IMMEDIATE_POS_Begin));
    EXPECT_FALSE(holds(core.t, DISPATCH_SLOT_Vertex3f, IMMEDIATE_POS_Vertex3f));
    EXPECT_FALSE(holds(core.t, DISPATCH_SLOT_VertexP3ui, IMMEDIATE_POS_VertexP3ui));
    // The byte colours take the immediate entries in compatibility contexts only.
    table_owner compat;
    dispatch_install_immediate_api(DISPATCH_API_COMPAT, 45, compat.t, &kSentinels);
    EXPECT_TRUE(holds(compat.t, DISPATCH_SLOT_Color4ubv, IMMEDIATE_POS_Color4ubv));
    EXPECT_TRUE(holds(compat.t, DISPATCH_SLOT_Color4ub, IMMEDIATE_POS_Color4ub));
    EXPECT_FALSE(holds(es1.t, DISPATCH_SLOT_Color4ub, IMMEDIATE_POS_Color4ub));
}

TEST_F(InstallTest, ImmediateReplacesBuilderEntriesAndSkipsAbsentOnes) {
    table_owner compat, core;
    dispatch_install_exec_blocks(DISPATCH_API_COMPAT, 45, compat.t);
    dispatch_install_exec_blocks(DISPATCH_API_CORE, 45, core.t);
    dispatch_install_immediate_api(DISPATCH_API_COMPAT, 45, compat.t, &kSentinels);
    dispatch_install_immediate_api(DISPATCH_API_CORE, 45, core.t, &kSentinels);
    EXPECT_TRUE(holds(compat.t, DISPATCH_SLOT_EvalCoord1fv, IMMEDIATE_POS_EvalCoord1fv));
    EXPECT_TRUE(holds(core.t, DISPATCH_SLOT_VertexAttribL2dv, IMMEDIATE_POS_VertexAttribL2dv));
    EXPECT_EQ(compat.t->entry[DISPATCH_SLOT_VertexAttribL2dv], dispatch_noop_entry(DISPATCH_SLOT_VertexAttribL2dv));

    const int32_t saved = dispatch_remap_table[DISPATCH_REMAP_VertexAttrib1fARB];
    dispatch_remap_table[DISPATCH_REMAP_VertexAttrib1fARB] = -1;
    table_owner es;
    dispatch_install_immediate_api(DISPATCH_API_ES2, 20, es.t, &kSentinels);
    EXPECT_EQ(changed_slots(es.t).size(), 7u);
    dispatch_remap_table[DISPATCH_REMAP_VertexAttrib1fARB] = saved;
}

TEST_F(InstallTest, TypedPositionSetters) {
    immediate_entry_table t = kSentinels;
    immediate_set_Vertex3f(&t, RECORDER_OF(Vertex3f));
    EXPECT_EQ(t.entry[IMMEDIATE_POS_Vertex3f], reinterpret_cast<dispatch_proc>(RECORDER_OF(Vertex3f)));
    EXPECT_EQ(IMMEDIATE_POS_ArrayElement, 0u);
    EXPECT_EQ(IMMEDIATE_POS_VertexAttribL4dv, 123u);
}

}  // namespace
