// Memory pools: ownership tree, destructor order, resizing, reparenting and pool strings.
#include "util/pool.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "util/pool_string.h"

namespace {

// Checks the pool allocator as a tree of blocks, and the string helpers built on it. The Pool
// tests mostly build small trees with named(), whose destructor appends the block's name to this
// vector, so a free can be compared with an exact sequence of names. The vector outlives a single
// test, so the fixture empties it before each one, and some tests empty it again between two
// frees. The PoolString tests look at text and ownership instead and leave the vector alone.
std::vector<std::string> destroyed;

// A block whose user area holds its name; its destructor records that name.
void *named(const void *parent, const char *name) {
    // The name is copied without a length check, so it may have at most 15 characters plus its
    // NUL.
    auto *b = static_cast<char *>(pool_alloc(parent, 16));
    strcpy(b, name);
    // The destructor reads the name out of the block itself, so it has to run while the block's
    // memory is still readable.
    pool_set_destructor(b, [](void *p) { destroyed.emplace_back(static_cast<char *>(p)); });
    return b;
}

class Pool : public ::testing::Test {
protected:
    void SetUp() override { destroyed.clear(); }
};

TEST_F(Pool, FreeRunsDestructorsChildrenFirstNewestFirst) {
    void *parent = named(nullptr, "P");
    named(parent, "A");
    void *b = named(parent, "B");
    named(b, "B1");
    named(parent, "C");
    pool_free(parent);
    // C is the newest child and goes first; B's own child B1 goes before B, then A, and the parent
    // comes last.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"C", "B1", "B", "A", "P"}));
}

TEST_F(Pool, FreeingAChildUnlinksItAndLeavesOthersAlone) {
    void *parent = named(nullptr, "P");
    named(parent, "A");
    void *b = named(parent, "B");
    named(parent, "C");
    void *root = named(nullptr, "R");  // an unrelated root
    // B sits between C and A in the sibling list, so unlinking it has to join its two neighbours.
    // The later free then records C, A and P, with no second B.
    pool_free(b);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"B"}));
    pool_free(parent);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"B", "C", "A", "P"}));
    EXPECT_EQ(pool_parent_of(root), nullptr);
    pool_free(root);
    pool_free(nullptr);
}

TEST_F(Pool, DeepTreeFreesWithoutRecursion) {
    void *root = pool_new_context();
    void *p = root;
    // Each block becomes the only child of the one before, which makes a chain 200000 levels deep.
    for (int i = 0; i < 200000; ++i) p = pool_alloc(p, 1);
    pool_free(root);  // would exhaust the stack if freed recursively
}

TEST_F(Pool, FreshBlocksAreZeroFilled) {
    pool_owner root(pool_new_context());
    for (uint64_t size : {1u, 40u, 4096u}) {
        auto *b = static_cast<unsigned char *>(pool_zalloc(root.get(), size));
        auto *c = static_cast<unsigned char *>(pool_alloc(root.get(), size));
        // The OR is zero only if both bytes are, so pool_alloc is held to the zero fill as well as
        // pool_zalloc.
        for (uint64_t i = 0; i < size; ++i) ASSERT_EQ(b[i] | c[i], 0);
    }
}

TEST_F(Pool, ResizeKeepsChildrenAndSiblingPosition) {
    void *parent = named(nullptr, "P");
    named(parent, "A");
    void *b = named(parent, "B");
    named(parent, "C");
    void *b1 = named(b, "B1");
    // Growing from 16 bytes to 1 MiB may move the block, so b must not be used after this; the
    // child's parent link and the siblings' links have to follow to the new address.
    char *grown = static_cast<char *>(pool_resize(b, 1 << 20));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "B");
    EXPECT_EQ(pool_parent_of(b1), grown);
    EXPECT_EQ(pool_parent_of(grown), parent);
    pool_free(parent);
    // This is the order an unresized tree would give: the grown block kept its destructor and its
    // place between C and A.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"C", "B1", "B", "A", "P"}));
}

TEST_F(Pool, FailedResizeLeavesTheBlockIntact) {
    void *parent = named(nullptr, "P");
    char *b = static_cast<char *>(named(parent, "B"));
    // Adding a header to a size this close to the top would wrap to a small number, so it has to
    // be refused before the heap is asked.
    EXPECT_EQ(pool_resize(b, UINT64_MAX - 8), nullptr);
    EXPECT_EQ(pool_resize(b, uint64_t(1) << 62), nullptr);  // refused by the heap
    EXPECT_STREQ(b, "B");
    EXPECT_EQ(pool_parent_of(b), parent);
    pool_free(parent);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"B", "P"}));
}

TEST_F(Pool, ArrayOverflowIsRefusedAndExhaustionAttachesNothing) {
    void *parent = named(nullptr, "P");
    // 2^33 elements of 2^31 bytes make 2^64, which wraps to 0 in 64 bits; an unchecked product
    // would look like a tiny request.
    EXPECT_EQ(pool_alloc_array(parent, uint64_t(1) << 33, 1u << 31), nullptr);
    EXPECT_EQ(pool_zalloc_array(parent, uint64_t(1) << 33, 1u << 31), nullptr);
    EXPECT_EQ(pool_realloc_array(parent, nullptr, uint64_t(1) << 33, 1u << 31), nullptr);
    EXPECT_EQ(pool_alloc(parent, uint64_t(1) << 62), nullptr);
    EXPECT_EQ(pool_header_of(parent)->first_child, nullptr);
    pool_free(parent);
}

TEST_F(Pool, ReparentAndMoveChildren) {
    void *old_parent = named(nullptr, "O");
    void *x = named(nullptr, "X-root");
    void *y = named(old_parent, "Y");
    named(y, "Y1");
    pool_reparent(old_parent, x);  // X now the first child, ahead of Y
    void *fresh = named(nullptr, "N");
    void *z = named(fresh, "Z");
    // The moved children go ahead of those already there: X and Y before Z. With Y taken out again
    // below, freeing N records X-root, Z, N.
    pool_move_children(fresh, old_parent);
    for (void *c : {x, y, z}) EXPECT_EQ(pool_parent_of(c), fresh);
    EXPECT_EQ(pool_header_of(old_parent)->first_child, nullptr);
    pool_free(old_parent);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"O"}));
    destroyed.clear();
    pool_reparent(nullptr, y);  // a root again, with its subtree
    EXPECT_EQ(pool_parent_of(y), nullptr);
    pool_free(fresh);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"X-root", "Z", "N"}));
    destroyed.clear();
    pool_free(y);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Y1", "Y"}));
    pool_reparent(nullptr, nullptr);
}

TEST_F(Pool, GlobalRootIsStable) {
    void *g = pool_global();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(pool_global(), g);
    EXPECT_NE(pool_strdup(g, "lives until exit"), nullptr);
}

TEST(PoolString, CopiesAndAppends) {
    pool_owner root(pool_new_context());
    EXPECT_STREQ(pool_strndup(root.get(), "abc", 2), "ab");
    EXPECT_STREQ(pool_strndup(root.get(), "abc", 99), "abc");
    EXPECT_EQ(pool_strdup(root.get(), nullptr), nullptr);
    EXPECT_EQ(pool_strndup(root.get(), nullptr, 3), nullptr);
    // An empty string still gets a block holding its NUL, unlike a null source, which gives null.
    char *empty = pool_strdup(root.get(), "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');

    char *s = pool_strdup(root.get(), "ab");
    // The string is passed by address because appending may move it. The text grows from "ab" by
    // "cd", "ef" and the single "g".
    ASSERT_TRUE(pool_strcat(&s, "cd"));
    ASSERT_TRUE(pool_strncat(&s, "ef", 100));
    ASSERT_TRUE(pool_strncat(&s, "ghij", 1));
    EXPECT_STREQ(s, "abcdefg");
    const char with_nul[] = {'x', '\0', 'y'};
    ASSERT_TRUE(pool_str_append_n(&s, with_nul, 3));  // exactly n bytes, NUL included
    // Seven letters, the three appended bytes and the closing NUL make 11; memcmp is needed
    // because a string comparison would stop at the inner NUL.
    EXPECT_EQ(memcmp(s, "abcdefgx\0y", 11), 0);
    EXPECT_EQ(pool_parent_of(s), root.get());
}

TEST(PoolString, PrintfForms) {
    pool_owner root(pool_new_context());
    EXPECT_STREQ(pool_asprintf(root.get(), "[%u].%s", 3u, "field"), "[3].field");

    char *s = pool_strdup(root.get(), "abcdef");
    uint64_t offset = 2;
    // Writing starts at index 2, so "cdef" is replaced rather than kept, and the offset moves on
    // to the new end, 2 + 2 = 4.
    ASSERT_TRUE(pool_printf_at(&s, &offset, "%s", "XY"));
    EXPECT_STREQ(s, "abXY");
    EXPECT_EQ(offset, 4u);
    ASSERT_TRUE(pool_append_printf(&s, "-%d", 42));
    EXPECT_STREQ(s, "abXY-42");

    char *fresh = nullptr;
    // With a null string there is no block to take a parent from, so the result is a root that the
    // test must free itself.
    ASSERT_TRUE(pool_append_printf(&fresh, "%s", "new root"));
    EXPECT_STREQ(fresh, "new root");
    EXPECT_EQ(pool_parent_of(fresh), nullptr);
    pool_free(fresh);

    std::string long_text(10000, 'z');
    char *big = pool_asprintf(root.get(), "%s!", long_text.c_str());
    EXPECT_EQ(strlen(big), 10001u);
}

}  // namespace

