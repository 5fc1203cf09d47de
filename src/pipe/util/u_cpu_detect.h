// The process-wide processor description: count, family, cache-line size, feature bits.
#pragma once
#include <stdint.h>

#include <atomic>

constexpr uint32_t CPU_FEATURE_INTEL = 1u << 0;
constexpr uint32_t CPU_FEATURE_TSC = 1u << 1;
constexpr uint32_t CPU_FEATURE_MMX = 1u << 2;
constexpr uint32_t CPU_FEATURE_MMX_EXT = 1u << 3;
constexpr uint32_t CPU_FEATURE_SSE = 1u << 4;
constexpr uint32_t CPU_FEATURE_SSE2 = 1u << 5;
constexpr uint32_t CPU_FEATURE_SSE3 = 1u << 6;
constexpr uint32_t CPU_FEATURE_SSSE3 = 1u << 7;
constexpr uint32_t CPU_FEATURE_SSE4_1 = 1u << 8;
constexpr uint32_t CPU_FEATURE_SSE4_2 = 1u << 9;
constexpr uint32_t CPU_FEATURE_POPCNT = 1u << 10;
constexpr uint32_t CPU_FEATURE_AVX = 1u << 11;
constexpr uint32_t CPU_FEATURE_AVX2 = 1u << 12;
constexpr uint32_t CPU_FEATURE_F16C = 1u << 13;
constexpr uint32_t CPU_FEATURE_3DNOW = 1u << 14;
constexpr uint32_t CPU_FEATURE_3DNOW_EXT = 1u << 15;
constexpr uint32_t CPU_FEATURE_XOP = 1u << 16;
constexpr uint32_t CPU_FEATURE_DAZ = 1u << 18;  // denormals-are-zero may be set in MXCSR

struct cpu_features {
    int32_t nr_cpus;
    int32_t family;
    uint32_t cacheline;
    uint32_t flags;
};

struct util_cpuid_regs {
    uint32_t eax, ebx, ecx, edx;
};

// Where the identification values come from: the processor itself, or a table in tests.
struct util_cpuid_source {
    util_cpuid_regs (*cpuid)(const util_cpuid_source *source, uint32_t leaf, uint32_t subleaf);
    uint64_t (*xgetbv)(const util_cpuid_source *source, uint32_t index);
    int32_t (*processor_count)(const util_cpuid_source *source);
};

// The processor's own CPUID and XGETBV; on a compiler for another architecture every leaf
// reads as zero, so no feature is reported.
const util_cpuid_source *util_native_cpuid_source();

// Fills a description from a source (pure: no process-wide state).
void util_detect_cpu_features_from(const util_cpuid_source *source, cpu_features *out);

// Fills the process-wide description once (from the native source).
void util_detect_cpu_features();

// The process-wide description and the flag, set with release order once it is complete.
// Readers on hot paths (per quad, per draw) pay one load of the flag: no once-flag, no
// thread-local state (which costs a call per access in the Windows build).
extern cpu_features util_cpu_features_record;
extern std::atomic<bool> util_cpu_features_ready;
inline const cpu_features *util_get_cpu_features() {
    if (!util_cpu_features_ready.load(std::memory_order_acquire)) util_detect_cpu_features();
    return &util_cpu_features_record;
}
// The read-once value of "TARSINE_NOSSE".
bool util_nosse_option();
bool util_sse_usable();
bool util_sse2_usable();

// Tests only: detect again from another source and replace the process-wide description.
// Not safe while another thread reads the description.
void util_cpu_features_reset_for_testing(const util_cpuid_source *source);
