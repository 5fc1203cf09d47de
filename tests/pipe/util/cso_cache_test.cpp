// The state cache finds records by description, trims itself and frees objects through hooks.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pipe/util/cso_cache.h"

namespace {

// Hook calls in the order they happen. The hook receives no user pointer, so the log has to be
// global, and the fixture's constructor clears it to keep tests independent.
std::vector<void *> g_freed;
void record_free(pipe_context *, void *object) {
    g_freed.push_back(object);
}

// Only the first four description bytes are written here. The find test compares all 32, so it
// also relies on the remaining bytes coming out of the allocator as zero.
cso_state_record *make_raster(uint32_t word, uintptr_t object) {
    cso_state_record *r = cso_state_record_alloc(CSO_KIND_RASTERIZER);
    memcpy(cso_state_record_description(r), &word, 4);
    cso_state_record_tail *t = cso_state_record_tail_of(r, CSO_KIND_RASTERIZER);
    t->object = reinterpret_cast<void *>(object);
    t->free_hook = record_free;
    return r;
}

struct StateCache : ::testing::Test {
    cso_state_cache *cache = cso_state_cache_new();
    StateCache() { g_freed.clear(); }
    ~StateCache() override { cso_state_cache_free(cache); }
};

TEST_F(StateCache, FindsByDescriptionAndFreesEverythingAtTheEnd) {
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cso_state_cache_max_size(cache), 4096);
    // On a little-endian machine these bytes are the word 5 followed by seven zero words, matching
    // make_raster(5, ...), and their XOR gives the hash 5.
    uint8_t desc[32] = {5};
    uint32_t hash = cso_hash_key_words(desc, 32);
    cso_state_cache_insert(cache, hash, CSO_KIND_RASTERIZER, make_raster(5, 0x50));
    cso_chained_hash_iter it = cso_cache_find_template(cache, hash, CSO_KIND_RASTERIZER, desc, 32);
    ASSERT_FALSE(cso_chained_hash_iter_at_end(it));
    auto *rec = static_cast<cso_state_record *>(cso_chained_hash_iter_value(it));
    EXPECT_EQ(cso_state_record_tail_of(rec, CSO_KIND_RASTERIZER)->object, (void *)0x50);
    // The old hash is kept on purpose: the key is still present, so only the byte comparison can
    // reject the record.
    desc[1] = 1;
    EXPECT_TRUE(cso_chained_hash_iter_at_end(
        cso_cache_find_template(cache, hash, CSO_KIND_RASTERIZER, desc, 32)));
    cso_state_cache_free(cache);
    // The fixture's destructor frees the cache again, so the pointer must be null by then.
    cache = nullptr;
    EXPECT_EQ(g_freed, (std::vector<void *>{(void *)0x50}));
    cso_state_cache_free(nullptr);
}

TEST_F(StateCache, DefaultTrimFrees1025OnTheInsertAfter4097) {
    for (uint32_t i = 0; i < 4097; ++i)
        cso_state_cache_insert(cache, i, CSO_KIND_RASTERIZER, make_raster(i, i + 1));
    EXPECT_TRUE(g_freed.empty());
    // The limit is checked before the new record goes in: 4097 / 4 + (4097 - 4096) = 1024 + 1 =
    // 1025 victims, then 4097 - 1025 + 1 = 3073 remain.
    cso_state_cache_insert(cache, 5000, CSO_KIND_RASTERIZER, make_raster(5000, 5001));
    EXPECT_EQ(g_freed.size(), 1025u);
    EXPECT_EQ(cso_chained_hash_size(cache->tables[CSO_KIND_RASTERIZER]), 3073);
    // The victims are the lowest buckets: key 0 went first.
    EXPECT_EQ(g_freed.front(), (void *)1);
}

TEST_F(StateCache, SetMaxSizeTrimsEveryKindAndStopsWhenEmpty) {
    for (uint32_t i = 0; i < 10; ++i)
        cso_state_cache_insert(cache, i, CSO_KIND_RASTERIZER, make_raster(i, i + 1));
    cso_state_cache_set_max_size(cache, 1);  // 10 / 4 + 9 = 11 > 10 present
    EXPECT_EQ(g_freed.size(), 10u);
    EXPECT_EQ(cso_chained_hash_size(cache->tables[CSO_KIND_RASTERIZER]), 0);
}

// Frees the record but not the hash node, so the walk must not read the record after this returns.
void free_in_walk(void *record, void *user) {
    ++*static_cast<int *>(user);
    cso_state_record_free(static_cast<cso_state_record *>(record), CSO_KIND_RASTERIZER);
}

TEST_F(StateCache, ForEachToleratesFreeingTheRecord) {
    cso_state_cache *c = cso_state_cache_new();
    for (uint32_t i = 0; i < 40; ++i)
        cso_chained_hash_insert(c->tables[CSO_KIND_RASTERIZER], i, make_raster(i, i + 1));
    int calls = 0;
    cso_state_cache_for_each(c, CSO_KIND_RASTERIZER, free_in_walk, &calls);
    EXPECT_EQ(calls, 40);
    // The records are gone; the nodes still point at them, so empty the table by hand.
    for (auto it = cso_chained_hash_first(c->tables[CSO_KIND_RASTERIZER]);
         !cso_chained_hash_iter_at_end(it);)
        it = cso_chained_hash_erase(c->tables[CSO_KIND_RASTERIZER], it);
    // The nodes have to be gone by now, or the cache would free the same 40 records a second time.
    cso_state_cache_free(c);
}

}  // namespace
