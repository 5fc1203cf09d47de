// Handle map: lowest free handle first, growth, put, and the destroy callback.
#include "util/handle_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the handle map with addresses from a static array, which serve only as distinct non-null
// objects and are not read through. The fixture gives each test a new map and empties destroyed,
// the global list that record_destroy appends to; it has to be global because the callback
// receives nothing but the object. Handle 0 is the failure result throughout, and valid handles
// start at 1.
std::vector<void *> destroyed;
void record_destroy(void *o) { destroyed.push_back(o); }

int objects[64];
void *obj(int i) { return &objects[i]; }

class HandleMap : public ::testing::Test {
protected:
    void SetUp() override {
        destroyed.clear();
        map = handle_map_create();
        ASSERT_NE(map, nullptr);
    }
    // In tests that installed record_destroy this still appends to destroyed, after the checks are
    // over; SetUp empties the list for the next test.
    void TearDown() override { handle_map_destroy(map); }
    handle_map *map = nullptr;
};

TEST_F(HandleMap, HandsOutTheLowestFreeHandle) {
    EXPECT_EQ(handle_map_add(map, obj(1)), 1u);
    EXPECT_EQ(handle_map_add(map, obj(2)), 2u);
    EXPECT_EQ(handle_map_add(map, obj(3)), 3u);
    handle_map_remove(map, 2);
    EXPECT_EQ(handle_map_get(map, 2), nullptr);
    EXPECT_EQ(handle_map_add(map, obj(4)), 2u);
    // Handle 3 is still in use, so the search passes over it and gives 4.
    EXPECT_EQ(handle_map_add(map, obj(5)), 4u);
    handle_map_remove(map, 3);
    handle_map_remove(map, 1);
    // The order of removal was 3, then 1, yet 1 comes back first: the lowest free handle wins, not
    // the one freed last or first.
    EXPECT_EQ(handle_map_add(map, obj(6)), 1u);
    EXPECT_EQ(handle_map_add(map, obj(7)), 3u);
    EXPECT_EQ(handle_map_get(map, 3), obj(7));
}

TEST_F(HandleMap, GrowsByDoubling) {
    for (uint32_t i = 1; i <= 16; ++i) ASSERT_EQ(handle_map_add(map, obj(i)), i);
    EXPECT_EQ(map->capacity, 16u);
    EXPECT_EQ(handle_map_add(map, obj(17)), 17u);
    EXPECT_EQ(map->capacity, 32u);
    for (uint32_t i = 1; i <= 17; ++i) EXPECT_EQ(handle_map_get(map, i), obj(i));
}

TEST_F(HandleMap, PutUnderAGivenHandle) {
    EXPECT_EQ(handle_map_put(map, 100, obj(1)), 100u);
    // Capacity doubles until the handle fits: 16, 32, 64, 128. The handles skipped on the way stay
    // free, which is why the next add gives 1.
    EXPECT_EQ(map->capacity, 128u);
    EXPECT_EQ(handle_map_get(map, 99), nullptr);
    EXPECT_EQ(handle_map_first(map), 100u);
    EXPECT_EQ(handle_map_add(map, obj(2)), 1u);

    handle_map_set_destroy(map, record_destroy);
    EXPECT_EQ(handle_map_put(map, 100, obj(3)), 100u);
    EXPECT_EQ(destroyed, std::vector<void *>{obj(1)});
    EXPECT_EQ(handle_map_get(map, 100), obj(3));
    // Storing the object already held there keeps it alive.
    EXPECT_EQ(handle_map_put(map, 100, obj(3)), 100u);
    EXPECT_EQ(destroyed.size(), 1u);
    // A handle beyond any 32-bit capacity fails instead of growing forever.
    EXPECT_EQ(handle_map_put(map, 0x80000001u, obj(4)), 0u);
    EXPECT_EQ(handle_map_put(map, 0, obj(4)), 0u);
    EXPECT_EQ(handle_map_put(map, 5, nullptr), 0u);
}

TEST_F(HandleMap, BadHandlesAndNullsChangeNothing) {
    handle_map_set_destroy(map, record_destroy);
    EXPECT_EQ(handle_map_first(map), 0u);
    EXPECT_EQ(handle_map_add(map, nullptr), 0u);
    EXPECT_EQ(handle_map_add(nullptr, obj(1)), 0u);
    EXPECT_EQ(handle_map_get(map, 0), nullptr);
    // One past the 16 slots of a new map: a lookup out of range gives null and does not grow the
    // map.
    EXPECT_EQ(handle_map_get(map, 17), nullptr);
    EXPECT_EQ(handle_map_get(nullptr, 1), nullptr);
    handle_map_remove(map, 0);
    handle_map_remove(map, 1000);
    handle_map_remove(map, 3);  // free: nothing called, hint unchanged
    handle_map_remove(nullptr, 1);
    EXPECT_EQ(map->hint, 0u);
    EXPECT_TRUE(destroyed.empty());
    handle_map_put(map, 5, obj(5));
    EXPECT_EQ(handle_map_first(map), 5u);
    handle_map_set_destroy(nullptr, record_destroy);
    handle_map_destroy(nullptr);
}

TEST_F(HandleMap, DestroyPassesRemainingObjectsInHandleOrder) {
    handle_map_add(map, obj(1));
    handle_map_add(map, obj(2));
    handle_map_put(map, 40, obj(3));
    handle_map_remove(map, 1);  // the callback is not set yet: nothing recorded
    handle_map_set_destroy(map, record_destroy);
    handle_map_destroy(map);
    // The map is already gone; without this, TearDown would destroy it a second time.
    map = nullptr;
    EXPECT_EQ(destroyed, (std::vector<void *>{obj(2), obj(3)}));
}

}  // namespace
