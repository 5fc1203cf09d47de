// The chained hash table grows, shrinks, orders and searches its nodes as the caches expect.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "pipe/util/cso_hash.h"

namespace {

// The values are mostly small integers dressed up as pointers, so the table may neither
// dereference nor free them. The template search is the exception: its values must point at real
// bytes, because find_key compares their contents.
struct HashTable : ::testing::Test {
    cso_chained_hash *h = cso_chained_hash_new();
    ~HashTable() override { cso_chained_hash_free(h); }
    void *val(uintptr_t v) { return reinterpret_cast<void *>(v); }
};

TEST_F(HashTable, FreshTableHasNoBucketsAndAnswersEmpty) {
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 0);
    EXPECT_TRUE(cso_chained_hash_iter_at_end(cso_chained_hash_find(h, 7)));
    EXPECT_TRUE(cso_chained_hash_iter_at_end(cso_chained_hash_first(h)));
    EXPECT_FALSE(cso_chained_hash_contains(h, 7));
    EXPECT_EQ(cso_chained_hash_take(h, 7), nullptr);
    EXPECT_EQ(cso_chained_hash_find_key(h, 7, "abcd", 4), nullptr);
    // An empty table hands out the end iterator. Erasing through it must be harmless, and it reads
    // as key 0 with a null value, so a caller has to use at_end to tell it from a real node with
    // key 0.
    cso_chained_hash_iter end = cso_chained_hash_first(h);
    EXPECT_TRUE(cso_chained_hash_iter_at_end(cso_chained_hash_erase(h, end)));
    EXPECT_EQ(cso_chained_hash_iter_key(end), 0u);
    EXPECT_EQ(cso_chained_hash_iter_value(end), nullptr);
    cso_chained_hash_insert(h, 7, val(1));
    // Buckets are allocated by the first insert, not by the constructor.
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 17);
}

TEST_F(HashTable, GrowsOneBitWhenFull) {
    for (uint32_t k = 0; k < 17; ++k) cso_chained_hash_insert(h, k, val(k + 1));
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 17);
    cso_chained_hash_insert(h, 17, val(18));  // count 17 = bucket count: grow first
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 37);
    for (uint32_t k = 18; k < 4097; ++k) cso_chained_hash_insert(h, k, val(k + 1));
    // Growth waits until the node count reaches the bucket count, so 4097 nodes still fit in 4099
    // buckets.
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 4099);
    EXPECT_EQ(cso_chained_hash_size(h), 4097);
    for (uint32_t k = 0; k < 4097; k += 97) 
        EXPECT_EQ(cso_chained_hash_iter_value(cso_chained_hash_find(h, k)), val(k + 1));
}

TEST_F(HashTable, EqualKeysMeetTheNewestFirstAndANewKeyGoesLast) {
    // Keys 3 and 20 share bucket 3 of 17.
    cso_chained_hash_insert(h, 3, val(1));
    cso_chained_hash_insert(h, 20, val(2));
    // A repeated key is put in front of its own run, while key 20 was appended behind the first 3.
    // The chain therefore reads 3, 1, 2 by value.
    cso_chained_hash_insert(h, 3, val(3));
    cso_chained_hash_iter it = cso_chained_hash_first(h);
    std::vector<uintptr_t> order;
    for (; !cso_chained_hash_iter_at_end(it); it = cso_chained_hash_next(it))
        order.push_back(reinterpret_cast<uintptr_t>(cso_chained_hash_iter_value(it)));
    EXPECT_EQ(order, (std::vector<uintptr_t>{3, 1, 2}));
    EXPECT_EQ(cso_chained_hash_iter_value(cso_chained_hash_find(h, 3)), val(3));
    // Taking the newest entry uncovers the older one with the same key.
    EXPECT_EQ(cso_chained_hash_take(h, 3), val(3));
    EXPECT_EQ(cso_chained_hash_iter_value(cso_chained_hash_find(h, 3)), val(1));
}

TEST_F(HashTable, RehashKeepsRunsOfEqualKeysTogether) {
    // 17 x 37 x 67: every key lands in bucket 0 at each size, so runs share one chain.
    for (uint32_t i = 0; i < 40; ++i) cso_chained_hash_insert(h, (i % 5) * 42143u, val(i + 1));
    std::vector<uint32_t> keys;
    for (auto it = cso_chained_hash_first(h); !cso_chained_hash_iter_at_end(it);
         it = cso_chained_hash_next(it))
        keys.push_back(cso_chained_hash_iter_key(it));
    ASSERT_EQ(keys.size(), 40u);
    // i - i % 8 is the index where the current run of eight starts; for i = 13 it is 8.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], keys[i - i % 8]) << i;
    // Within key 0 the newest (value 36) still comes first.
    EXPECT_EQ(cso_chained_hash_iter_value(cso_chained_hash_find(h, 0)), val(36));
}

TEST_F(HashTable, TakeShrinksTwoBitsOnlyAtOneEighthAndNeverBelow17) {
    for (uint32_t k = 0; k < 18; ++k) cso_chained_hash_insert(h, k, val(k + 1));
    ASSERT_EQ(cso_chained_hash_bucket_count(h), 37);
    // Five nodes remain, one more than 37 >> 3 = 4, so the table must keep its size.
    for (uint32_t k = 0; k < 13; ++k) cso_chained_hash_take(h, k);
    EXPECT_EQ(cso_chained_hash_size(h), 5);
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 37);
    cso_chained_hash_take(h, 13);  // 4 left = 37 >> 3
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 17);
    for (uint32_t k = 14; k < 18; ++k) EXPECT_EQ(cso_chained_hash_take(h, k), val(k + 1));
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 17);
}

TEST_F(HashTable, EraseReturnsTheFollowingNodeAndNeverShrinks) {
    for (uint32_t k = 0; k < 18; ++k) cso_chained_hash_insert(h, k, val(k + 1));
    cso_chained_hash_iter it = cso_chained_hash_first(h);
    int erased = 0;
    while (!cso_chained_hash_iter_at_end(it)) {
        // The erased node is gone, so the loop can only continue from the returned iterator. As
        // erase leaves the bucket array alone, the walk's order stays valid throughout.
        it = cso_chained_hash_erase(h, it);
        ++erased;
    }
    EXPECT_EQ(erased, 18);
    EXPECT_EQ(cso_chained_hash_size(h), 0);
    EXPECT_EQ(cso_chained_hash_bucket_count(h), 37);
}

TEST_F(HashTable, TemplateSearchWalksOnPastTheKeyButNotWhenItIsAbsent) {
    // The expectations compare addresses, so these arrays must be distinct objects; the search
    // itself compares four bytes of content.
    static const char a[] = "aaaa", b[] = "bbbb", c[] = "cccc";
    cso_chained_hash_insert(h, 1, const_cast<char *>(a));
    cso_chained_hash_insert(h, 2, const_cast<char *>(b));
    cso_chained_hash_insert(h, 5, const_cast<char *>(c));
    EXPECT_EQ(cso_chained_hash_find_key(h, 1, "aaaa", 4), a);
    // Key 1 present, description not: the walk continues through keys 2 and 5.
    EXPECT_EQ(cso_chained_hash_find_key(h, 1, "cccc", 4), c);
    EXPECT_EQ(cso_chained_hash_find_key(h, 1, "dddd", 4), nullptr);
    // Key 9 has no node, so the search ends at once although a matching description sits under key
    // 1.
    EXPECT_EQ(cso_chained_hash_find_key(h, 9, "aaaa", 4), nullptr);
}

TEST(HashKeyWords, XorOfWholeWords) {
    const uint32_t w[] = {1, 2, 3};
    EXPECT_EQ(cso_hash_key_words(w, 12), 0u);
    // Three bytes hold no whole word and add nothing; six bytes hold one, so just the leading 1 is
    // hashed.
    EXPECT_EQ(cso_hash_key_words(w, 3), 0u);
    EXPECT_EQ(cso_hash_key_words(w, 6), 1u);
    uint32_t many[19];
    uint32_t x = 0;
    for (uint32_t i = 0; i < 19; ++i) x ^= many[i] = i * 2654435761u;
    EXPECT_EQ(cso_hash_key_words(many, sizeof many), x);
}

}  // namespace
