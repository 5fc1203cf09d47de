// A processor that reports no feature at all: tests run the portable variants of code that
// is chosen by the processor's features by resetting the detection to it.
#pragma once

#include "pipe/util/u_cpu_detect.h"

inline const util_cpuid_source *featureless_cpuid_source() {
    static const util_cpuid_source source{
        [](const util_cpuid_source *, uint32_t, uint32_t) { return util_cpuid_regs{}; },
        [](const util_cpuid_source *, uint32_t) { return uint64_t{0}; },
        [](const util_cpuid_source *) { return int32_t{1}; }};
    return &source;
}
