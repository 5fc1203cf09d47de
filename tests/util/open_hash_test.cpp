// Open-addressing set and table: growth through the size rows, deleted slots, probing.
#include "util/open_hash.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "util/pool.h"

namespace {

// Tests the open-addressing table and set, choosing hashes so that the slot of each entry can be
// worked out by hand. With identity_hash the start slot is simply the key modulo the table size,
// and the pre-hashed calls let a test name the hash directly. Keys and data are mostly integers
// cast to pointers, compared but not dereferenced. The size and the counts of live and deleted
// entries are read straight from the structure to see when it grows, rehashes or reuses a slot.
// Tables made without a parent pool are destroyed explicitly.
const void *key(uintptr_t v) { return reinterpret_cast<const void *>(v); }
void *data(uintptr_t v) { return reinterpret_cast<void *>(v); }
uint32_t identity_hash(const void *k) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(k)); }
bool equal_ptr(const void *a, const void *b) { return a == b; }

// Counts equality calls, to show where the stored hash short-cuts them.
int equality_calls = 0;
bool counting_equal(const void *a, const void *b) {
    ++equality_calls;
    return a == b;
}

TEST(OpenHash, SizeRowsArePrimeTwins) {
    auto prime = [](uint64_t n) {
        for (uint64_t d = 2; d * d <= n; ++d)
            if (n % d == 0) return false;
        return n > 1;
    };
    for (uint32_t i = 0; i < open_hash_size_rows; ++i) {
        const open_hash_size_row &r = open_hash_size_table[i];
        // The entry limits are 2, 4, 8 and so on. The shift is done in 64 bits so that it cannot
        // overflow in the late rows.
        EXPECT_EQ(r.max_entries, uint64_t(2) << i);
        EXPECT_EQ(r.rehash, r.size - 2);
        // A free slot must always be left over, because an unsuccessful search ends only when it
        // meets one. A prime size also matters: any step from 1 to size - 1 then visits every slot
        // before repeating.
        EXPECT_GT(r.size, r.max_entries);
        // The trial division is limited to the first 20 rows; the other checks cover every row.
        if (i < 20) {
            EXPECT_TRUE(prime(r.size) && prime(r.rehash)) << i;
        }
    }
}

TEST(OpenHash, TableGrowsThroughTheRows) {
    open_hash_table *t = open_hash_table_create(nullptr, identity_hash, equal_ptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, 5u);
    std::vector<uint32_t> sizes;
    for (uintptr_t k = 1; k <= 17; ++k) {
        ASSERT_NE(open_hash_table_insert(t, key(k * 7), nullptr), nullptr);
        if (sizes.empty() || sizes.back() != t->size) sizes.push_back(t->size);
    }
    // The limits 2, 4, 8 and 16 are passed by the 3rd, 5th, 9th and 17th insert, which move the
    // table from 5 slots to 7, 13, 19 and 43.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{5, 7, 13, 19, 43}));
    open_hash_table_destroy(t, nullptr);
}

// Runs random inserts and removals against a std::map that holds the expected contents. The fixed
// seed repeats the same sequence on every run, so a failure can be reproduced.
TEST(OpenHash, ChurnAcrossResizesReusesDeletedSlots) {
    open_hash_table *t = open_hash_table_create(nullptr, fnv1a_hash_pointer, equal_ptr);
    std::map<uintptr_t, uintptr_t> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; ++step) {
        uintptr_t k = 1 + rng() % 600;
        auto it = model.find(k);
        // About two steps in three insert. With only 600 possible keys many inserts hit a present
        // key and replace its data, just as the assignment to the model does.
        if (rng() % 3 != 0) {
            open_hash_table_entry *e = open_hash_table_insert(t, key(k * 16), data(k + step));
            ASSERT_NE(e, nullptr);
            model[k] = k + step;
        } else if (it != model.end()) {
            open_hash_table_entry *e = open_hash_table_search(t, key(k * 16));
            ASSERT_NE(e, nullptr);
            open_hash_table_remove_entry(t, e);
            model.erase(it);
        }
        ASSERT_EQ(t->entries, model.size());
        // Deleted slots count towards the limit together with live ones. Searches pass over both,
        // so if only live entries were counted the free slots could run out.
        ASSERT_LE(t->entries + t->deleted_entries, t->max_entries);
    }
    for (auto [k, v] : model) {
        open_hash_table_entry *e = open_hash_table_search(t, key(k * 16));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->data, data(v));
    }
    size_t seen = 0;
    // Null starts the walk, and each later call continues from the entry before it.
    for (auto *e = open_hash_table_next_entry(t, nullptr); e; e = open_hash_table_next_entry(t, e))
        ++seen;
    EXPECT_EQ(seen, model.size());
    open_hash_table_destroy(t, nullptr);
}

TEST(OpenHash, ProbeStartsAtHashModSizeAndStepsByOnePlusHashModRehash) {
    // Row 0: 5 slots, rehash 3. The second hash collides with the first at its start slot.
    struct {
        uint32_t first, second;
        ptrdiff_t slot;
    } cases[] = {{0, 5, 3}, {0, 10, 2}, {4, 9, 0}, {3, 8, 1}, {2, 7, 4}};
    for (auto c : cases) {
        open_hash_table *t = open_hash_table_create(nullptr, nullptr, equal_ptr);
        ASSERT_EQ(open_hash_table_insert_hashed(t, c.first, key(100), nullptr) - t->table,
                  ptrdiff_t(c.first % 5));
        EXPECT_EQ(open_hash_table_insert_hashed(t, c.second, key(200), nullptr) - t->table, c.slot)
            << c.first << " " << c.second;
        open_hash_table_destroy(t, nullptr);
    }
}

TEST(OpenHash, SameRowRehashClearsDeletedSlots) {
    open_hash_set *s = open_hash_set_create(identity_hash);
    open_hash_set_add(s, key(10));
    open_hash_set_remove_entry(s, open_hash_set_add(s, key(11)));
    EXPECT_EQ(s->entries, 1u);
    EXPECT_EQ(s->deleted_entries, 1u);
    // One live and one deleted entry reach the limit of 2, which forces a rehash. Only one of them
    // is live, so the table stays at 5 slots and the rehash merely drops the deleted one.
    ASSERT_NE(open_hash_set_add(s, key(12)), nullptr);
    EXPECT_EQ(s->size, 5u);
    EXPECT_EQ(s->deleted_entries, 0u);
    EXPECT_EQ(s->entries, 2u);
    open_hash_set_destroy(s, nullptr);
}

TEST(OpenHash, SearchContinuesPastDeletedSlots) {
    open_hash_table *t = open_hash_table_create(nullptr, identity_hash, equal_ptr);
    // Keys 1 and 6 share start slot 1 of 5; 6 lies beyond 1 on the probe path.
    open_hash_table_insert(t, key(1), data(100));
    // Key 6 starts at slot 1, finds it taken and steps by 1 + 6 % 3 = 1, to slot 2.
    open_hash_table_entry *e6 = open_hash_table_insert(t, key(6), data(600));
    open_hash_table_entry *e1 = open_hash_table_search(t, key(1));
    // The slot is marked deleted rather than free. If it became free, the search for 6 would stop
    // there and miss an entry that is still in the table. Removal moves nothing, so e1 and e6 stay
    // valid.
    open_hash_table_remove_entry(t, e1);
    EXPECT_TRUE(open_hash_table_entry_is_deleted(t, e1));
    EXPECT_EQ(open_hash_table_search(t, key(6)), e6);
    EXPECT_EQ(open_hash_table_search(t, key(1)), nullptr);
    open_hash_table_destroy(t, nullptr);
}

TEST(OpenHash, ReinsertReusesTheDeletedSlotWithoutReviving) {
    open_hash_table *t = open_hash_table_create(nullptr, identity_hash, counting_equal);
    open_hash_table_entry *e1 = open_hash_table_insert(t, key(1), data(100));
    open_hash_table_remove_entry(t, e1);
    equality_calls = 0;
    // One deleted slot is below the limit of 2, so this insert causes no rehash and the old
    // address can be expected back.
    open_hash_table_entry *again = open_hash_table_insert(t, key(1), data(101));
    EXPECT_EQ(equality_calls, 0);  // the deleted slot is a place, never a match
    EXPECT_EQ(again, e1);
    EXPECT_EQ(again->data, data(101));
    EXPECT_EQ(t->deleted_entries, 0u);
    EXPECT_EQ(t->entries, 1u);
    open_hash_table_destroy(t, nullptr);
}

// The arrays hold equal text at different addresses. Inserting the second replaces the key pointer
// as well as the data, so from then on it is b that must outlive the entry. The chained table's
// replace does the opposite and keeps the first key.
TEST(OpenHash, EqualKeyReplacesInPlace) {
    open_hash_table *t = open_hash_table_create(nullptr, fnv1a_hash_string, keys_equal_string);
    char a[] = "name", b[] = "name";
    open_hash_table_entry *e = open_hash_table_insert(t, a, data(1));
    EXPECT_EQ(open_hash_table_insert(t, b, data(2)), e);
    EXPECT_EQ(e->key, b);
    EXPECT_EQ(e->data, data(2));
    EXPECT_EQ(t->entries, 1u);
    open_hash_table_destroy(t, nullptr);
}

TEST(OpenHash, SearchStopsAtAFreeStartSlotWithoutComparing) {
    open_hash_table *t = open_hash_table_create(nullptr, nullptr, counting_equal);
    open_hash_table_insert_hashed(t, 0, key(50), nullptr);  // slot 0
    equality_calls = 0;
    // Hash 2 starts at slot 2, which is free, so the search ends at once without calling the
    // equality function.
    EXPECT_EQ(open_hash_table_search_hashed(t, 2, key(51)), nullptr);
    EXPECT_EQ(equality_calls, 0);
    // Without a hash function only the pre-hashed forms work.
    EXPECT_EQ(open_hash_table_search(t, key(50)), nullptr);
    EXPECT_EQ(open_hash_table_insert(t, key(52), nullptr), nullptr);
    // Growth re-inserts with the stored hashes, never calling a hash function.
    for (uintptr_t k = 1; k <= 40; ++k)
        open_hash_table_insert_hashed(t, uint32_t(k * 3), key(k), nullptr);
    // Key 50 and the 40 new keys make 41 entries, above the limit of 32 for 43 slots, so the next
    // row with 73 slots is in use.
    EXPECT_EQ(t->size, 73u);
    for (uintptr_t k = 1; k <= 40; ++k)
        EXPECT_NE(open_hash_table_search_hashed(t, uint32_t(k * 3), key(k)), nullptr) << k;
    open_hash_table_destroy(t, nullptr);
}

TEST(OpenHash, DeletedKeyMarkerAndRefusedKeys) {
    open_hash_table *t = open_hash_table_create(nullptr, identity_hash, equal_ptr);
    // Set while the table is still empty. A slot's state is read from its key pointer, so changing
    // the marker later could make a live key equal to it or leave old deleted slots unrecognised.
    open_hash_table_set_deleted_key(t, key(1));
    open_hash_table_entry *e = open_hash_table_insert(t, key(2), nullptr);
    // Writing the marker by hand changes the slot's state but bypasses the counters that
    // open_hash_table_remove_entry keeps.
    e->key = key(1);
    EXPECT_TRUE(open_hash_table_entry_is_deleted(t, e));
    EXPECT_FALSE(open_hash_table_entry_is_present(t, e));
    // The marker cannot serve as a key, since its entry would count as deleted at once. Null is
    // refused in the same way.
    EXPECT_EQ(open_hash_table_insert(t, key(1), nullptr), nullptr);
    EXPECT_EQ(open_hash_table_insert(t, nullptr, nullptr), nullptr);
    open_hash_table_destroy(t, nullptr);
}

TEST(OpenHash, IterationRandomEntryAndDestroyCallback) {
    open_hash_set *s = open_hash_set_create(fnv1a_hash_pointer);
    EXPECT_EQ(open_hash_set_random_entry(s, nullptr), nullptr);
    open_hash_set_entry *only = open_hash_set_add(s, key(0x40));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(open_hash_set_random_entry(s, nullptr), only);
    // Adds eight more keys, so the set grows and the pointer held in only must not be used after
    // this. One removal below leaves eight live entries.
    for (uintptr_t k = 2; k <= 9; ++k) open_hash_set_add(s, key(k * 0x40));
    open_hash_set_remove_entry(s, open_hash_set_search(s, key(3 * 0x40)));
    auto pick = [](open_hash_set_entry *e) { return e->key == key(5 * 0x40); };
    EXPECT_EQ(open_hash_set_random_entry(s, pick)->key, key(5 * 0x40));
    // A predicate that accepts nothing gives null instead of searching without end.
    EXPECT_EQ(open_hash_set_random_entry(s, [](open_hash_set_entry *) { return false; }), nullptr);

    std::vector<open_hash_set_entry *> order;
    for (auto *e = open_hash_set_next_entry(s, nullptr); e; e = open_hash_set_next_entry(s, e))
        order.push_back(e);
    ASSERT_EQ(order.size(), 8u);
    // The walk goes through the slot array from front to back, so addresses rise; the order has
    // nothing to do with insertion.
    for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]);

    static int callbacks;
    callbacks = 0;
    open_hash_set_destroy(s, [](open_hash_set_entry *) { ++callbacks; });
    // The callback runs once per live entry and skips the removed one.
    EXPECT_EQ(callbacks, 8);
    open_hash_set_destroy(nullptr, nullptr);
    open_hash_set_remove_entry(nullptr, nullptr);
}

TEST(OpenHash, TableIsFreedWithItsParentPool) {
    pool_owner root(pool_new_context());
    open_hash_table *t = open_hash_table_create(root.get(), fnv1a_hash_pointer, equal_ptr);
    for (uintptr_t k = 1; k < 100; ++k) open_hash_table_insert(t, key(k), nullptr);
    EXPECT_EQ(pool_parent_of(t), root.get());
    // By now growth has replaced the slot array several times. Each new array must again be a
    // child of the table, so that freeing the root pool releases both and no destroy call is
    // needed here.
    EXPECT_EQ(pool_parent_of(t->table), t);
}

TEST(OpenHash, Fnv1a) {
    EXPECT_EQ(fnv1a_hash_string(""), 0x811c9dc5u);
    EXPECT_EQ(fnv1a_hash_string("a"), 0xe40c292cu);
    uint64_t v = 0x0102030405060708u;
    // Hashing a pointer equals hashing its eight bytes in memory. All the bytes of the value
    // differ, so a wrong byte order or a skipped byte would change the result.
    EXPECT_EQ(fnv1a_hash_8_bytes(&v), fnv1a_hash_pointer(key(static_cast<uintptr_t>(v))));
    // The first argument carries the state: hashing ab and then c from that result equals hashing
    // abc in one go, so a key can be fed in pieces.
    EXPECT_EQ(fnv1a_hash_bytes(fnv1a_hash_bytes(0x811c9dc5u, "ab", 2), "c", 1),
              fnv1a_hash_string("abc"));
    EXPECT_TRUE(keys_equal_string("x", "x"));
    EXPECT_FALSE(keys_equal_string("x", "xy"));
}

}  // namespace
