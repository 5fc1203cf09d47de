// Tests of the passes over index data: bounds and 16-bit offsets, vector steps and tails, on
// this processor and on one reporting no features (the portable steps).
#include "draw_test_util.h"
#include "pipe/util/cpu_test_util.h"

namespace {

// count elements of the given size: base + (k * 7919) % span, the k-th replaced by a marker.
std::vector<uint8_t> elements(uint32_t size, uint32_t count, uint32_t base, uint32_t span, uint32_t at,
                              uint32_t marker) {
    std::vector<uint8_t> bytes(size_t{count} * size + 1);  // one byte more: unaligned starts
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t v = k == at ? marker : base + static_cast<uint32_t>(uint64_t{k} * 7919 % span);
        memcpy(bytes.data() + 1 + size_t{k} * size, &v, size);  // little-endian low bytes
    }
    return bytes;
}

TEST(DrawElements, BoundsAndOffsetsOfEverySizeAndLength) {
    const struct {
        uint32_t size, count, base, span, at, marker, lo, hi;
    } cases[] = {
        {4, 1000, 5000, 900, 999, 5000, 5000, 5899},                   // a tail after the vector steps
        {4, 3, 7, 2, 9, 0, 7, 8},                                      // shorter than one step
        {4, 64, 0x7FFFFFF0u, 40, 3, 0x7FFFFFF0u, 0x7FFFFFF0u, 0x80000017u},  // across the sign bit
        {4, 33, 0xFFFF0000u, 60000, 32, 0xFFFFFFFFu, 0xFFFF0000u, 0xFFFFFFFFu},
        {2, 1001, 100, 65000, 17, 0xFFFF, 100, 0xFFFF},
        {2, 40, 0x7FF0, 30, 0, 0x7FF0, 0x7FF0, 0x800D},
        {1, 77, 3, 250, 76, 0, 0, 252},
        {1, 16, 200, 56, 5, 255, 200, 255},
    };
    for (const util_cpuid_source *cpu : {util_native_cpuid_source(), featureless_cpuid_source()}) {
        util_cpu_features_reset_for_testing(cpu);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << (cpu == featureless_cpuid_source() ? "featureless, " : "") << "size " << c.size
                                            << " count " << c.count << " base " << c.base);
            const std::vector<uint8_t> bytes = elements(c.size, c.count, c.base, c.span, c.at, c.marker);
            uint32_t lo = 0, hi = 0;
            draw_element_bounds(bytes.data() + 1, c.size, c.count, &lo, &hi);
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
            if (hi - lo > 0xFFFFu) continue;
            std::vector<uint16_t> out(c.count);
            EXPECT_TRUE(draw_element_offsets(bytes.data() + 1, c.size, c.count, lo, hi - lo, out.data()));
            for (uint32_t k = 0; k < c.count; ++k)
                EXPECT_EQ(out[k], draw_read_element(bytes.data() + 1, c.size, k) - lo) << k;
            // Bounds one narrower on either side leave the smallest or the largest element outside.
            if (hi > lo) {
                EXPECT_FALSE(draw_element_offsets(bytes.data() + 1, c.size, c.count, lo + 1, hi - lo - 1, out.data()));
                EXPECT_FALSE(draw_element_offsets(bytes.data() + 1, c.size, c.count, lo, hi - lo - 1, out.data()));
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
    uint32_t lo = 0, hi = 1;
    draw_element_bounds(nullptr, 4, 0, &lo, &hi);
    EXPECT_EQ(lo, 0xFFFFFFFFu);
    EXPECT_EQ(hi, 0u);
}

}  // namespace
