// The entry stubs' driver procedure table handed to the platform's OpenGL runtime.
#pragma once
#include <stddef.h>

#include "dispatch/dispatch_table.h"

constexpr int32_t ICD_PROC_COUNT = 336;

// Read by position by the platform runtime: count at 0, zero at 4, addresses from 8.
struct icd_proc_table_record {
    int32_t count;  // 336
    int32_t zero;
    dispatch_proc stub[ICD_PROC_COUNT];  // the stubs of slots 0-335 in slot order
};
static_assert(offsetof(icd_proc_table_record, stub) == 8);

extern const icd_proc_table_record icd_proc_table;
