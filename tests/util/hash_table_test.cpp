// Chained hash table, name-index map and the GL error hook.
#include "util/hash_table.h"

#include <gtest/gtest.h>

#include <string>

#include "util/gl_error_hook.h"
#include "util/name_index_map.h"

namespace {

// Tests the chained hash table, the name map built on it and the error hook. Small integers cast
// to pointers stand for data and for pointer keys; they are compared and hashed but not
// dereferenced. Each table test creates its own table and destroys it at the end, and several look
// into the buckets, nodes and counters directly. A lookup reports a miss as null, so the stored
// values are kept non-zero wherever a hit must be told from a miss.
void *val(uintptr_t v) { return reinterpret_cast<void *>(v); }

hash_table *string_table(uint32_t buckets = 16) {
    return hash_table_create(buckets, hash_table_hash_string, hash_table_string_compare);
}

TEST(HashTable, BucketCountHasAFloorOf16) {
    // The floor only raises small requests: 15 becomes 16, while 100 stays 100 and is not rounded
    // to a power of two.
    for (auto [asked, got] : {std::pair{0u, 16u}, {15u, 16u}, {16u, 16u}, {100u, 100u}}) {
        hash_table *t = hash_table_create(asked, hash_table_hash_pointer, hash_table_pointers_differ);
        EXPECT_EQ(t->num_buckets, got);
        hash_table_destroy(t);
    }
}

// Insert does not look for an equal key; it puts the new node in front of the old one. Remove
// takes off just the newest, which uncovers the one below it. Use hash_table_replace where a key
// must stay unique.
TEST(HashTable, DuplicatesStackNewestFirst) {
    hash_table *t = string_table();
    hash_table_insert(t, val(1), "k");
    hash_table_insert(t, val(2), "k");
    EXPECT_EQ(hash_table_find(t, "k"), val(2));
    hash_table_remove(t, "k");
    EXPECT_EQ(hash_table_find(t, "k"), val(1));
    hash_table_remove(t, "k");
    EXPECT_EQ(hash_table_find(t, "k"), nullptr);
    hash_table_remove(t, "k");  // absent: nothing happens
    hash_table_destroy(t);
}

// A crowded table grows its buckets: every key is still found, equal keys keep their newest-first
// order across the growth, and removal and for_each see every node.
TEST(HashTable, GrowsWhenCrowdedAndKeepsEveryEntry) {
    hash_table *t = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    static char keys[5000];
    // This key goes in twice, first with 1 and then in the loop with 107. The lookups below must
    // see 107, and removing that node must uncover 1 again, even though both nodes were moved
    // between buckets by the growth.
    hash_table_insert(t, val(1), &keys[7]);
    for (uintptr_t i = 0; i < 5000; ++i) hash_table_insert(t, val(i + 100), &keys[i]);
    EXPECT_GT(t->num_buckets, 1000u);
    for (uintptr_t i = 0; i < 5000; ++i) ASSERT_EQ(hash_table_find(t, &keys[i]), val(i + 100)) << i;
    hash_table_remove(t, &keys[7]);
    EXPECT_EQ(hash_table_find(t, &keys[7]), val(1));
    size_t seen = 0;
    hash_table_for_each(t, [](const void *, void *, void *n) { ++*static_cast<size_t *>(n); }, &seen);
    // 5001 inserts less one removal.
    EXPECT_EQ(seen, 5000u);
    hash_table_clear(t);
    EXPECT_EQ(hash_table_find(t, &keys[0]), nullptr);
    hash_table_destroy(t);
}

// Removed and cleared nodes are used again: the entries inserted after them are found with
// their own data, and the entries left in place keep theirs.
TEST(HashTable, ReusedNodesKeepEntriesApart) {
    hash_table *t = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    static char keys[900];
    for (uintptr_t i = 0; i < 300; ++i) hash_table_insert(t, val(i + 1), &keys[i]);
    for (uintptr_t i = 0; i < 300; i += 2) hash_table_remove(t, &keys[i]);
    for (uintptr_t i = 300; i < 600; ++i) hash_table_insert(t, val(i + 1), &keys[i]);
    for (uintptr_t i = 0; i < 600; ++i)
        ASSERT_EQ(hash_table_find(t, &keys[i]), i < 300 && i % 2 == 0 ? nullptr : val(i + 1)) << i;
    // 300 inserted, the 150 even ones removed, 300 more inserted: 450. The data i + 1 differs for
    // each key, so a reused node that kept old contents would be noticed.
    EXPECT_EQ(t->num_entries, 450u);
    hash_table_clear(t);
    for (uintptr_t i = 600; i < 900; ++i) hash_table_insert(t, val(i + 1), &keys[i]);
    for (uintptr_t i = 0; i < 900; ++i) ASSERT_EQ(hash_table_find(t, &keys[i]), i < 600 ? nullptr : val(i + 1)) << i;
    hash_table_destroy(t);
}

// The two strings hold equal text at different addresses, which shows that the node keeps the
// first key pointer and not a copy of the text. That first string must therefore outlive its
// entry. The result is false when the key was added and true when it was already there.
TEST(HashTable, ReplaceChangesDataAndKeepsTheFirstKey) {
    hash_table *t = string_table();
    std::string first = "name", second = "name";
    EXPECT_FALSE(hash_table_replace(t, val(1), first.c_str()));
    EXPECT_TRUE(hash_table_replace(t, val(2), second.c_str()));
    hash_table_node *n = hash_table_find_node(t, "name");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->key, first.c_str());
    EXPECT_EQ(n->data, val(2));
    hash_table_destroy(t);
}

TEST(HashTable, ForEachMayRemoveTheNodeItIsGiven) {
    hash_table *t = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    for (uintptr_t k = 1; k <= 100; ++k) hash_table_insert(t, val(k), val(k * 8));
    struct state {
        hash_table *t;
        int visits;
    } st{t, 0};
    hash_table_for_each(
        t,
        [](const void *key, void *, void *closure) {
            auto *s = static_cast<state *>(closure);
            ++s->visits;
            // Removes the very node being visited, which is certain only because the keys are
            // distinct: with duplicates, removal by key would take the newest node. The walk must
            // have fetched the next node before making this call.
            hash_table_remove(s->t, key);
        },
        &st);
    EXPECT_EQ(st.visits, 100);
    // A chain is a ring through its bucket head, so a head whose next points to itself is an empty
    // bucket.
    for (uint32_t b = 0; b < t->num_buckets; ++b)
        EXPECT_EQ(t->buckets()[b].next, &t->buckets()[b]);
    hash_table_destroy(t);
}

TEST(HashTable, HashFunctions) {
    // The two string results lie on either side of 177573: adding 97 for the letter a gives
    // 177670, and adding -1 gives 177572.
    EXPECT_EQ(hash_table_hash_string("a"), 177670u);
    EXPECT_EQ(hash_table_hash_string("\xff"), 177572u);  // the byte counts as -1
    EXPECT_EQ(hash_table_hash_pointer(val(0x1000)), 0x200u);
    // The comparison returns 0 for equal pointers, the same sense as strcmp, so both kinds of
    // comparer can be passed to hash_table_create.
    EXPECT_EQ(hash_table_pointers_differ(val(1), val(1)), 0);
    EXPECT_EQ(hash_table_pointers_differ(val(1), val(2)), 1);
}

TEST(NameIndexMap, PutGetAndClear) {
    name_index_map map;
    uint32_t index = 77;
    EXPECT_FALSE(map.get(index, "never"));
    // Index 0 is a valid value and must not look like a missing name, so callers have to test the
    // result of get and not the index.
    map.put(0, "zero");
    ASSERT_TRUE(map.get(index, "zero"));
    EXPECT_EQ(index, 0u);
    map.put(4294967294u, "top");
    ASSERT_TRUE(map.get(index, "top"));
    EXPECT_EQ(index, 4294967294u);

    map.put(5, "name");
    const void *first_key = hash_table_find_node(map.ht, "name")->key;
    // The second put changes the index to 9 but leaves the key where it was, as the comparison of
    // addresses below shows.
    map.put(9, "name");  // one key copy stays: the first
    ASSERT_TRUE(map.get(index, "name"));
    EXPECT_EQ(index, 9u);
    EXPECT_EQ(hash_table_find_node(map.ht, "name")->key, first_key);

    map.clear();
    EXPECT_FALSE(map.get(index, "name"));
    EXPECT_FALSE(map.get(index, "zero"));
    map.put(3, "after clear");
    EXPECT_TRUE(map.get(index, "after clear"));
}

TEST(NameIndexMap, HeapForms) {
    name_index_map *m = name_index_map_new();
    ASSERT_NE(m, nullptr);
    m->put(1, "a");
    name_index_map_delete(m);
    name_index_map_delete(nullptr);
}

TEST(GlErrorHook, ForwardsToTheInstalledHook) {
    // Static, because a lambda passed as a plain hook cannot capture a local variable.
    static std::string seen;
    seen.clear();
    util_record_gl_error(0x0505, "out of memory in %s", "hash_table_insert");  // no hook yet
    util_set_gl_error_hook([](unsigned error, const char *format, const char *arg) {
        seen = std::to_string(error) + ":" + format + ":" + arg;
    });
    util_record_gl_error(0x0505, "out of memory in %s", "hash_table_insert");
    // 0x0505 is 1285 in decimal. The format arrives unexpanded with its argument beside it, so the
    // hook does the formatting.
    EXPECT_EQ(seen, "1285:out of memory in %s:hash_table_insert");
    // The hook is shared by the whole process; left installed, it would go on writing to seen in
    // later tests.
    util_set_gl_error_hook(nullptr);
}

}  // namespace
