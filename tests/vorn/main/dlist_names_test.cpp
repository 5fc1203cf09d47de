// Reserved display-list names: a release's cut of the ranges (split, trimmed ends, ranges
// wholly inside), and free runs found past reserved and stored names alike.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "vorn/main/dlist_names.h"
#include "vorn/main/hash.h"

namespace {

struct names_fixture {
    gl_list_names names{};
    gl_name_table *table = _vorn_NewHashTable();
    int object = 0;  // what the table's stored names point at
    ~names_fixture() {
        list_names_free(&names);
        _vorn_DeleteHashTable(table);
    }
    GLuint reserve(GLuint count) {
        GLuint first = 1234;
        EXPECT_TRUE(list_names_reserve(&names, table, count, &first));
        return first;
    }
    // The ranges as first, last pairs.
    std::vector<std::pair<GLuint, GLuint>> ranges() const {
        std::vector<std::pair<GLuint, GLuint>> out;
        for (uint32_t i = 0; i < names.count; ++i) out.emplace_back(names.ranges[i].first, names.ranges[i].last);
        return out;
    }
};


TEST(ListNames, ReleaseCutsTheRanges) {
    struct row {
        const char *name;
        GLuint first, last;
        std::vector<std::pair<GLuint, GLuint>> left;
    };
    // Reserved before each row: 1-10, 11-20, 21-30 (three reservations).
    const row rows[] = {
        {"inside one range: split", 4, 6, {{1, 3}, {7, 10}, {11, 20}, {21, 30}}},
        {"the head of a range", 11, 15, {{1, 10}, {16, 20}, {21, 30}}},
        {"the tail of a range", 25, 30, {{1, 10}, {11, 20}, {21, 24}}},
        {"across ranges", 5, 25, {{1, 4}, {26, 30}}},
        {"whole ranges", 11, 30, {{1, 10}}},
        {"past every range", 31, 100, {{1, 10}, {11, 20}, {21, 30}}},
        {"everything", 0, 0xFFFFFFFFu, {}},
        {"one name at a range's start", 21, 21, {{1, 10}, {11, 20}, {22, 30}}},
    };
    for (const row &r : rows) {
        names_fixture f;
        ASSERT_EQ(f.reserve(10), 1u);
        ASSERT_EQ(f.reserve(10), 11u);
        ASSERT_EQ(f.reserve(10), 21u);
        ASSERT_TRUE(list_names_release(&f.names, r.first, r.last)) << r.name;
        EXPECT_EQ(f.ranges(), r.left) << r.name;
        for (GLuint name = 0; name <= 32; ++name) {
            bool want = false;
            for (const auto &[first, last] : r.left) want = want || (name >= first && name <= last);
            EXPECT_EQ(list_names_reserved(&f.names, name), want) << r.name << ", name " << name;
        }
    }
}

// Names above everything used go first; once the top of the name space is taken, the first
// run wide enough between reserved and stored names, else 0.
TEST(ListNames, FreeRunsSkipReservedAndStoredNames) {
    names_fixture f;
    EXPECT_EQ(f.reserve(0x7FFFFFFFu), 1u);
    EXPECT_EQ(f.reserve(0x7FFFFFFFu), 0x80000000u);  // ends at 0xFFFFFFFE, the last name
    EXPECT_EQ(f.reserve(1), 0u);
    EXPECT_TRUE(list_names_reserved(&f.names, 0xFFFFFFFEu));
    EXPECT_FALSE(list_names_reserved(&f.names, 0xFFFFFFFFu));
    EXPECT_FALSE(list_names_reserved(&f.names, 0));
    ASSERT_TRUE(list_names_release(&f.names, 100, 199));
    ASSERT_TRUE(list_names_release(&f.names, 0x90000000u, 0x90000FFFu));
    // A compiled list at 150 leaves 100-149 and 151-199 free.
    _vorn_HashStore(f.table, 150, &f.object);
    EXPECT_EQ(f.reserve(60), 0x90000000u);
    EXPECT_EQ(f.reserve(50), 100u);
    EXPECT_EQ(f.reserve(49), 151u);
    EXPECT_EQ(f.reserve(1), 0x9000003Cu);
    EXPECT_EQ(f.reserve(0x1000u), 0u);  // 0x1000 - 61 names are left, no run that wide
    EXPECT_TRUE(list_names_reserved(&f.names, 149));
    EXPECT_FALSE(list_names_reserved(&f.names, 150));
    EXPECT_TRUE(list_names_reserved(&f.names, 151));
}

}  // namespace
