// gl_name_table: name 1, removal, the free-name search, delete-all and for-each walks.
#include "vorn/main/hash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the name table through its free functions, using addresses inside one static array as
// stored objects, so a lookup is checked by pointer identity and nothing stored needs freeing.
// Fixture tests each start with a new table, and the teardown empties it before deleting it. The
// last test makes its own table, because it needs one that is deleted while still holding an
// entry.
int dummy[64];
void *obj(int i) { return &dummy[i]; }

class NameTable : public ::testing::Test {
protected:
    void SetUp() override { table = _vorn_NewHashTable(); ASSERT_NE(table, nullptr); }
    void TearDown() override {
        // Empties the table first, since deleting one that still has entries prints a complaint to
        // stderr.
        _vorn_HashDeleteAll(table, [](GLuint, void *, void *) {}, nullptr);
        _vorn_DeleteHashTable(table);
    }
    gl_name_table *table = nullptr;
};

TEST_F(NameTable, StoreFindRemoveAndNameOne) {
    for (GLuint n = 1; n <= 40; ++n) _vorn_HashStore(table, n, obj(n));
    EXPECT_EQ(_vorn_HashNumEntries(table), 40u);
    for (GLuint n = 1; n <= 40; ++n) EXPECT_EQ(_vorn_HashFind(table, n), obj(n)) << n;
    _vorn_HashStore(table, 7, obj(50));  // replaces
    EXPECT_EQ(_vorn_HashFind(table, 7), obj(50));
    _vorn_HashRemove(table, 1);
    _vorn_HashRemove(table, 12);
    _vorn_HashRemove(table, 999);  // never stored: ignored
    EXPECT_EQ(_vorn_HashFind(table, 1), nullptr);
    EXPECT_EQ(_vorn_HashFind(table, 12), nullptr);
    EXPECT_EQ(_vorn_HashFind(table, 0), nullptr);
    // 40 names less 1 and 12; replacing 7 and removing the absent 999 leave the count alone.
    EXPECT_EQ(_vorn_HashNumEntries(table), 38u);
}

TEST_F(NameTable, FreeKeyBlockUsesTheQuickPathAboveTheHighestName) {
    for (GLuint n = 1; n <= 10; ++n) _vorn_HashStore(table, n, obj(n));
    _vorn_HashRemove(table, 5);
    // The gap at 5 would hold one name, yet the answer is highest plus one, 10 + 1 = 11.
    EXPECT_EQ(_vorn_HashFindFreeKeyBlock(table, 1), 11u);
    EXPECT_EQ(_vorn_HashFindFreeKeyBlock(table, 3), 11u);
}

TEST_F(NameTable, FreeKeyBlockScansWhenTheNameSpaceIsUsedUp) {
    // Only 15 names lie above this one, 0xFFFFFFF1 to 0xFFFFFFFF, one short of the block of 16
    // asked for below. The gap at 3 is a single name wide.
    _vorn_HashStore(table, 0xFFFFFFF0u, obj(0));
    for (GLuint n = 1; n <= 4; ++n) _vorn_HashStore(table, n, obj(n));
    _vorn_HashRemove(table, 3);
    // 16 free names cannot be had above the highest name: the scan finds the gap from 5.
    EXPECT_EQ(_vorn_HashFindFreeKeyBlock(table, 16), 5u);
    // One name still fits above the highest name.
    EXPECT_EQ(_vorn_HashFindFreeKeyBlock(table, 1), 0xFFFFFFF1u);
}

TEST_F(NameTable, DeleteAllVisitsNameOneLastAndRefusesRemoval) {
    for (GLuint n = 1; n <= 5; ++n) _vorn_HashStore(table, n, obj(n));
    // The callback is a lambda without captures, so the table and the visit list both reach it
    // through the user pointer.
    struct walk {
        gl_name_table *table;
        std::vector<GLuint> names;
    } w{table, {}};
    testing::internal::CaptureStderr();
    _vorn_HashDeleteAll(
        table,
        [](GLuint name, void *, void *user) {
            auto *w = static_cast<walk *>(user);
            w->names.push_back(name);
            // The removal is refused with a message on stderr, and the walk still visits all five
            // names and leaves the table empty.
            _vorn_HashRemove(w->table, name);
        },
        &w);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(w.names.size(), 5u);
    EXPECT_EQ(w.names.back(), 1u);
    EXPECT_NE(err.find("_vorn_HashRemove illegally called from _vorn_HashDeleteAll callback function"),
              std::string::npos);
    EXPECT_EQ(_vorn_HashNumEntries(table), 0u);
}

TEST_F(NameTable, ForEachMayUseTheLockedOperations) {
    for (GLuint n = 1; n <= 5; ++n) _vorn_HashStore(table, n, obj(n));
    int visits = 0;
    _vorn_HashForEach(
        table,
        [](GLuint name, void *data, void *user) {
            ++*static_cast<int *>(user);
            (void)data;
        },
        &visits);
    EXPECT_EQ(visits, 5);
}

TEST(NameTableDeletion, ReportsLeftovers) {
    gl_name_table *table = _vorn_NewHashTable();
    _vorn_HashStore(table, 9, obj(9));
    testing::internal::CaptureStderr();
    _vorn_DeleteHashTable(table);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("In _vorn_DeleteHashTable, found non-freed data"), std::string::npos);
}

}  // namespace
