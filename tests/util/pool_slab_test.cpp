// Slab allocation: alignment, zero fill, no overlap across blocks, large requests, and copies.
#include "util/pool_slab.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "util/pool.h"

namespace {

struct request {
    uint64_t size, align;
};

// Odd sizes between aligned ones, strings of one byte, and a request larger than a block's
// quarter, so that the slab moves to fresh blocks and hands out blocks of their own.
const request kRequests[] = {{1, 1}, {24, 8}, {3, 1}, {16, 16}, {7, 4}, {40, 8}, {20000, 8}, {5, 2}, {64, 16}};

TEST(PoolSlab, AlignedZeroFilledAndApartAcrossBlocks) {
    pool_owner parent(pool_new_context());
    ASSERT_TRUE(parent);
    pool_slab slab{};
    struct given {
        unsigned char *p;
        uint64_t size;
        unsigned char mark;
    };
    std::vector<given> all;
    for (int round = 0; round < 400; ++round) {
        for (const request &r : kRequests) {
            auto *p = static_cast<unsigned char *>(pool_slab_alloc(&slab, parent.get(), r.size, r.align));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % r.align, 0u) << r.size << " aligned " << r.align;
            for (uint64_t i = 0; i < r.size; ++i) ASSERT_EQ(p[i], 0) << r.size;
            const unsigned char mark = static_cast<unsigned char>(all.size() % 251 + 1);
            memset(p, mark, r.size);
            all.push_back({p, r.size, mark});
        }
    }
    // Every allocation still holds its own mark: none overlaps another.
    for (const given &g : all)
        for (uint64_t i = 0; i < g.size; ++i) ASSERT_EQ(g.p[i], g.mark);
}

TEST(PoolSlab, AFewObjectsTakeASmallBlock) {
    // A slab used for one small object does not zero-fill a large block for it.
    pool_owner parent(pool_new_context());
    pool_slab slab{};
    ASSERT_NE(pool_slab_alloc(&slab, parent.get(), 24, 8), nullptr);
    EXPECT_LE(slab.block, 1024u);
}

TEST(PoolSlab, StringCopiesEndInZero) {
    pool_owner parent(pool_new_context());
    pool_slab slab{};
    const char text[] = "identifier_with_more";
    char *a = pool_slab_strndup(&slab, parent.get(), text, 10);
    char *b = pool_slab_strndup(&slab, parent.get(), text, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a, "identifier");
    EXPECT_STREQ(b, "");
    EXPECT_EQ(pool_slab_strndup(&slab, parent.get(), text, UINT64_MAX), nullptr);
}

}  // namespace
