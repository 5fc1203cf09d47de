// The flat pointer map: values by key through growth, replacement, misses and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "util/flat_pointer_map.h"

namespace {

TEST(FlatPointerMap, KeepsEveryValueThroughGrowthAndClear) {
    // Keys a node apart, as IR nodes allocated in a row are.
    std::vector<long long> nodes(5000);
    flat_pointer_map<int> map;
    EXPECT_EQ(map.find(&nodes[0]), nullptr);
    for (int i = 0; i < 5000; ++i) map.put(&nodes[i], i);
    map.put(&nodes[7], -7);  // replaced, not added
    for (int i = 0; i < 5000; ++i) {
        const int *v = map.find(&nodes[i]);
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(*v, i == 7 ? -7 : i);
    }
    long long other = 0;
    EXPECT_EQ(map.find(&other), nullptr);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find(&nodes[1]), nullptr);
    map.put(&nodes[1], 11);
    EXPECT_EQ(*map.find(&nodes[1]), 11);
}

}  // namespace
