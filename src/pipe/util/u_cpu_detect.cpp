// Processor identification through CPUID and XGETBV, filled once per process.
#include "pipe/util/u_cpu_detect.h"

#include <mutex>
#include <thread>

#include "util/debug_options.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VORN_CPU_X86 1
#else
#define VORN_CPU_X86 0
#endif

namespace {

// Reads one CPUID leaf. The subleaf is passed explicitly because some leaves, such as 7, select
// their contents by it. On other architectures the zeroed result reports a highest leaf of 0,
// which makes detection skip the feature leaves.
util_cpuid_regs native_cpuid(const util_cpuid_source *, uint32_t leaf, uint32_t subleaf) {
    util_cpuid_regs r{};
#if VORN_CPU_X86
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

// Joins the two 32-bit halves the instruction returns into one value. It faults if the operating
// system hasn't enabled it, so callers must check the matching CPUID bit first.
uint64_t native_xgetbv(const util_cpuid_source *, uint32_t index) {
#if VORN_CPU_X86
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
    return (uint64_t{hi} << 32) | lo;
#else
    return 0;
#endif
}

// The standard library may return 0 when the count is unknown, so nr_cpus can be 0.
int32_t native_processor_count(const util_cpuid_source *) {
    return static_cast<int32_t>(std::thread::hardware_concurrency());
}

constexpr util_cpuid_source k_native{native_cpuid, native_xgetbv, native_processor_count};

std::once_flag g_once;

// n must be below 32, as a wider shift of a 32-bit word is undefined.
constexpr bool bit(uint32_t word, uint32_t n) { return ((word >> n) & 1u) != 0; }

}  // namespace

const util_cpuid_source *util_native_cpuid_source() { return &k_native; }

// Collects everything in a local record and copies it to out at the end. Leaves are read only
// after the reported maximum shows that they exist.
void util_detect_cpu_features_from(const util_cpuid_source *src, cpu_features *out) {
    cpu_features f{};
    f.nr_cpus = src->processor_count(src);
    const util_cpuid_regs r0 = src->cpuid(src, 0, 0);
    const uint32_t max_leaf = r0.eax;
    // Fallback line size, kept unless a later leaf reports a nonzero one.
    f.cacheline = 32;
    if (max_leaf >= 1) {
        const util_cpuid_regs r1 = src->cpuid(src, 1, 0);
        const uint32_t family = (r1.eax >> 8) & 0xFu;
        f.family = static_cast<int32_t>(family == 15 ? 8 + ((r1.eax >> 20) & 0xFFu) : family);
        if (bit(r1.edx, 4)) f.flags |= CPU_FEATURE_TSC;
        if (bit(r1.edx, 23)) f.flags |= CPU_FEATURE_MMX;
        // SSE includes the extended MMX instructions, so one bit sets both flags.
        if (bit(r1.edx, 25)) f.flags |= CPU_FEATURE_SSE | CPU_FEATURE_MMX_EXT;
        if (bit(r1.edx, 26)) f.flags |= CPU_FEATURE_SSE2;
        if (bit(r1.ecx, 0)) f.flags |= CPU_FEATURE_SSE3;
        if (bit(r1.ecx, 9)) f.flags |= CPU_FEATURE_SSSE3;
        if (bit(r1.ecx, 19)) f.flags |= CPU_FEATURE_SSE4_1;
        if (bit(r1.ecx, 20)) f.flags |= CPU_FEATURE_SSE4_2;
        if (bit(r1.ecx, 23)) f.flags |= CPU_FEATURE_POPCNT;
        // AVX needs the operating system to save the upper register halves as well.
        if (bit(r1.ecx, 28) && bit(r1.ecx, 27) && (src->xgetbv(src, 0) & 6u) == 6u) {
            f.flags |= CPU_FEATURE_AVX;
            if (bit(r1.ecx, 29)) f.flags |= CPU_FEATURE_F16C;
        }
        f.flags |= CPU_FEATURE_DAZ;
        // The field counts units of 8 bytes: a value of 8 means a 64-byte line.
        const uint32_t clflush = (r1.ebx >> 8) & 0xFFu;
        if (clflush != 0) f.cacheline = clflush * 8;
    }
    // Builds on the AVX flag, not the raw CPUID bit, so AVX2 also depends on the operating system
    // check above.
    if ((f.flags & CPU_FEATURE_AVX) && max_leaf >= 7 && bit(src->cpuid(src, 7, 0).ebx, 5))
        f.flags |= CPU_FEATURE_AVX2;
    // The vendor identifier is spread over three registers, and all three must match.
    if (r0.ebx == 0x756e6547u && r0.edx == 0x49656e69u && r0.ecx == 0x6c65746eu) f.flags |= CPU_FEATURE_INTEL;
    // Extended leaves have their own maximum, independent of the basic one.
    const uint32_t max_ext = src->cpuid(src, 0x80000000u, 0).eax;
    if (max_ext >= 0x80000001u) {
        const util_cpuid_regs e = src->cpuid(src, 0x80000001u, 0);
        if (bit(e.edx, 31)) f.flags |= CPU_FEATURE_3DNOW;
        if (bit(e.edx, 30)) f.flags |= CPU_FEATURE_3DNOW_EXT;
        if (bit(e.edx, 23)) f.flags |= CPU_FEATURE_MMX;
        if (bit(e.edx, 22)) f.flags |= CPU_FEATURE_MMX_EXT;
        if ((f.flags & CPU_FEATURE_AVX) && bit(e.ecx, 11)) f.flags |= CPU_FEATURE_XOP;
    }
    if (max_ext >= 0x80000006u) {
        // This field is already in bytes, so it isn't scaled, and it overrides the earlier line
        // size.
        const uint32_t line = src->cpuid(src, 0x80000006u, 0).ecx & 0xFFu;
        if (line != 0) f.cacheline = line;
    }
    if (!(f.flags & CPU_FEATURE_SSE))
        f.flags &= ~(CPU_FEATURE_SSE2 | CPU_FEATURE_SSE3 | CPU_FEATURE_SSSE3 | CPU_FEATURE_SSE4_1);
    *out = f;
}

cpu_features util_cpu_features_record;
std::atomic<bool> util_cpu_features_ready{false};

// The first call fills the record under the once-flag; every later one returns after one load.
void util_detect_cpu_features() {
    if (util_cpu_features_ready.load(std::memory_order_acquire)) return;
    // Threads that arrive during the first fill wait here until it has finished.
    std::call_once(g_once, [] {
        util_detect_cpu_features_from(&k_native, &util_cpu_features_record);
        // Must follow the fill: the release store pairs with the acquire load, so a reader that
        // sees true also sees the complete record.
        util_cpu_features_ready.store(true, std::memory_order_release);
    });
}

bool util_nosse_option() { return debug_option_bool(debug_option::tarsine_nosse); }

// The option overrides the hardware: when it is set, the result is false whatever the processor
// reports.
bool util_sse_usable() {
    return !util_nosse_option() && (util_get_cpu_features()->flags & CPU_FEATURE_SSE) != 0;
}

bool util_sse2_usable() {
    return !util_nosse_option() && (util_get_cpu_features()->flags & CPU_FEATURE_SSE2) != 0;
}

void util_cpu_features_reset_for_testing(const util_cpuid_source *source) {
    util_detect_cpu_features();  // the once-only fill must not overwrite the test's record later
    // The ready flag stays true, so later readers get the replaced record without a new native
    // detection.
    util_detect_cpu_features_from(source, &util_cpu_features_record);
}
