// The program lookup cache: last-hit lookups, key sizes, growth and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "vorn/main/ff_fixture.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_cache.h"

namespace {

// Fills a program cache until it grows and then empties itself, and checks that lookups compare
// whole keys. Programs come from the test driver, whose count of live objects shows when the cache
// lets go of them.
class ProgramCache : public FFTest {};

TEST_F(ProgramCache, GrowsByThreeAndClearsWhenLarge) {
    ff_context c;
    gl_program_lookup_cache *cache = _vorn_program_cache_create();
    ASSERT_NE(cache, nullptr);
    const int before = test_driver.live_objects;
    // Growth is due when an insert finds more than 1.5 entries per bucket. With 17 buckets that is
    // 25.5, so k = 25 finds 25 entries and fits, while k = 26 triples the table to 51, then 153,
    // 459 and 1377.
    for (uint32_t k = 0; k < 2067; ++k) {
        gl_stage_program *p = c.ctx->driver.NewProgram(c.ctx, GL_VERTEX_PROGRAM_ARB, 0);
        ASSERT_TRUE(_vorn_program_cache_add(c.ctx, cache, &k, sizeof k, p));
        if (k == 25) {
            EXPECT_EQ(cache->bucket_count, 17u);
        }
        if (k == 26) {
            EXPECT_EQ(cache->bucket_count, 51u);
        }
    }
    // 1,377 buckets: the insert that found more than 2,065.5 entries emptied the cache.
    EXPECT_EQ(cache->bucket_count, 1377u);
    EXPECT_EQ(cache->entry_count, 1u);
    // Clearing released the 2066 earlier programs; the last insert's program remains.
    EXPECT_EQ(test_driver.live_objects, before + 1);
    const uint32_t last = 2066;
    gl_stage_program *p = _vorn_program_cache_find(cache, &last, sizeof last);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(cache->last_hit->program, p);
    EXPECT_EQ(_vorn_program_cache_find(cache, &last, sizeof last), p);
    _vorn_program_cache_destroy(c.ctx, cache);
    EXPECT_EQ(test_driver.live_objects, before);
}

TEST_F(ProgramCache, KeysOfDifferentSizesNeverMatch) {
    ff_context c;
    gl_program_lookup_cache *cache = _vorn_program_cache_create();
    const uint8_t key[6] = {1, 2, 3, 4, 5, 6};
    gl_stage_program *p = c.ctx->driver.NewProgram(c.ctx, GL_VERTEX_PROGRAM_ARB, 0);
    ASSERT_TRUE(_vorn_program_cache_add(c.ctx, cache, key, 6, p));
    // The first four bytes agree, so the stored size has to tell the keys apart.
    EXPECT_EQ(_vorn_program_cache_find(cache, key, 4), nullptr);
    // Trailing bytes are compared though not hashed.
    const uint8_t other[6] = {1, 2, 3, 4, 5, 7};
    EXPECT_EQ(_vorn_program_cache_hash(key, 6), _vorn_program_cache_hash(other, 6));
    EXPECT_EQ(_vorn_program_cache_find(cache, other, 6), nullptr);
    EXPECT_EQ(_vorn_program_cache_find(cache, key, 6), p);
    _vorn_program_cache_destroy(c.ctx, cache);
}

}  // namespace
