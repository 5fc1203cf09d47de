// Tests of processor detection from a table of identification values, and of the
// floating-point mode word it governs.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "pipe/util/u_cpu_detect.h"
#include "pipe/util/u_math.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// A processor made of a table: leaves not listed read as zero.
struct fake_cpu : util_cpuid_source {
    fake_cpu() : util_cpuid_source{cpuid, xgetbv, count} {}
    const util_cpuid_source *src() const { return this; }
    std::map<std::pair<uint32_t, uint32_t>, util_cpuid_regs> leaves;
    uint64_t xcr0 = 0;
    int xgetbv_calls = 0;

    static util_cpuid_regs cpuid(const util_cpuid_source *s, uint32_t leaf, uint32_t sub) {
        const auto *self = static_cast<const fake_cpu *>(s);
        auto it = self->leaves.find({leaf, sub});
        return it == self->leaves.end() ? util_cpuid_regs{} : it->second;
    }
    static uint64_t xgetbv(const util_cpuid_source *s, uint32_t) {
        auto *self = const_cast<fake_cpu *>(static_cast<const fake_cpu *>(s));
        ++self->xgetbv_calls;
        return self->xcr0;
    }
    static int32_t count(const util_cpuid_source *) { return 6; }
};

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

TEST(CpuDetect, FeaturesFromIdentificationLeaves) {
    // GenuineIntel, family 15 + extended 2, SSE to SSE4.2, AVX with the OS saving YMM state.
    fake_cpu intel;
    intel.leaves[{0, 0}] = {7, 0x756e6547u, 0x6c65746eu, 0x49656e69u};
    intel.leaves[{1, 0}] = {0x00200F00u, 8u << 8,
                            bit(0) | bit(9) | bit(19) | bit(20) | bit(23) | bit(27) | bit(28) | bit(29),
                            bit(4) | bit(23) | bit(25) | bit(26)};
    intel.leaves[{7, 0}] = {0, bit(5), 0, 0};
    intel.leaves[{0x80000000u, 0}] = {0x80000006u, 0, 0, 0};
    intel.leaves[{0x80000006u, 0}] = {0, 0, 128, 0};
    intel.xcr0 = 6;
    cpu_features f{};
    util_detect_cpu_features_from(intel.src(), &f);
    EXPECT_EQ(f.nr_cpus, 6);
    EXPECT_EQ(f.family, 10);  // 8 plus the extended family
    EXPECT_EQ(f.cacheline, 128u);
    const uint32_t want = CPU_FEATURE_INTEL | CPU_FEATURE_TSC | CPU_FEATURE_MMX | CPU_FEATURE_MMX_EXT |
                          CPU_FEATURE_SSE | CPU_FEATURE_SSE2 | CPU_FEATURE_SSE3 | CPU_FEATURE_SSSE3 |
                          CPU_FEATURE_SSE4_1 | CPU_FEATURE_SSE4_2 | CPU_FEATURE_POPCNT | CPU_FEATURE_AVX |
                          CPU_FEATURE_AVX2 | CPU_FEATURE_F16C | CPU_FEATURE_DAZ;
    EXPECT_EQ(f.flags, want);

    // The operating system does not save the upper halves: no AVX family at all.
    intel.xcr0 = 2;
    util_detect_cpu_features_from(intel.src(), &f);
    EXPECT_EQ(f.flags & (CPU_FEATURE_AVX | CPU_FEATURE_AVX2 | CPU_FEATURE_F16C | CPU_FEATURE_XOP), 0u);

    // Highest standard leaf 0: only the count, the default line, the vendor and the
    // extended bits; XGETBV is never executed.
    fake_cpu bare;
    bare.leaves[{0, 0}] = {0, 0x68747541u, 0x444d4163u, 0x69746e65u};
    bare.leaves[{0x80000000u, 0}] = {0x80000001u, 0, 0, 0};
    bare.leaves[{0x80000001u, 0}] = {0, 0, bit(11), bit(31) | bit(30) | bit(23) | bit(22)};
    util_detect_cpu_features_from(bare.src(), &f);
    EXPECT_EQ(f.cacheline, 32u);
    EXPECT_EQ(f.flags, CPU_FEATURE_3DNOW | CPU_FEATURE_3DNOW_EXT | CPU_FEATURE_MMX | CPU_FEATURE_MMX_EXT);
    EXPECT_EQ(bare.xgetbv_calls, 0);

    // SSE2 to SSE4.1 reported without SSE are cleared.
    fake_cpu odd;
    odd.leaves[{0, 0}] = {1, 0, 0, 0};
    odd.leaves[{1, 0}] = {0, 0, bit(0) | bit(9) | bit(19), bit(26)};
    util_detect_cpu_features_from(odd.src(), &f);
    EXPECT_EQ(f.flags, CPU_FEATURE_DAZ);
}

#if defined(__SSE__)
TEST(CpuDetect, FloatingPointModeFollowsTheDescription) {
    const uint32_t caller = _mm_getcsr();
    fake_cpu sse;
    sse.leaves[{0, 0}] = {1, 0, 0, 0};
    sse.leaves[{1, 0}] = {0, 0, 0, bit(25)};
    util_cpu_features_reset_for_testing(sse.src());
    EXPECT_EQ(util_fp_mode_read(), caller);
    const uint32_t mode = util_fp_mode_flush_denormals(caller & ~0x8040u);
    EXPECT_EQ(mode, (caller & ~0x8040u) | 0x8040u);
    EXPECT_EQ(_mm_getcsr(), mode);
    util_fp_mode_write(caller);
    EXPECT_EQ(_mm_getcsr(), caller);

    fake_cpu none;
    none.leaves[{0, 0}] = {1, 0, 0, 0};
    util_cpu_features_reset_for_testing(none.src());
    EXPECT_EQ(util_fp_mode_read(), 0u);
    EXPECT_EQ(util_fp_mode_flush_denormals(5u), 5u);
    EXPECT_EQ(_mm_getcsr(), caller);
    util_fp_mode_write(0x8040u);
    EXPECT_EQ(_mm_getcsr(), caller);
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}
#endif

}  // namespace
