// Processor time counters: GetSystemTimes on Windows (all processors only), the "/proc/stat"
// text on the host.
#include "os/os_cpu_stats.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"

namespace {
// Null selects "/proc/stat" in the host's reader. Only the pointer is kept, so the string must
// outlive every read that follows.
const char *g_stats_path = nullptr;
}

void os_set_cpu_stats_path(const char *path) { g_stats_path = path; }

#if OS_PLATFORM_WINDOWS
namespace {
uint64_t filetime_u64(const FILETIME &t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
}  // namespace

bool os_read_cpu_stats(uint32_t index, uint64_t *busy, uint64_t *total) {
    if (index != 0xffffffffu) return false;  // no per-processor counters here
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return false;
    // Kernel time includes the idle time.
    const uint64_t k = filetime_u64(kernel), u = filetime_u64(user), i = filetime_u64(idle);
    *total = k + u;
    *busy = *total - (i < *total ? i : *total);
    return true;
}
#else
bool os_read_cpu_stats(uint32_t index, uint64_t *busy, uint64_t *total) {
    char prefix[24];
    if (index == 0xffffffffu) snprintf(prefix, sizeof(prefix), "cpu");
    else snprintf(prefix, sizeof(prefix), "cpu%u", index);
    FILE *f = fopen(g_stats_path ? g_stats_path : "/proc/stat", "r");
    if (!f) return false;
    char line[1024];
    bool ok = false;
    const size_t plen = strlen(prefix);
    while (fgets(line, sizeof(line), f)) {
        // The blank after the prefix is what tells the names apart: "cpu" also begins "cpu0", and
        // "cpu1" begins "cpu10".
        if (strncmp(line, prefix, plen) != 0 || (line[plen] != ' ' && line[plen] != '\t')) continue;
        // The name, then up to 12 counters; at least 4 must be there.
        uint64_t counters[12];
        int n = 0;
        const char *p = line + plen;
        while (n < 12) {
            while (*p == ' ' || *p == '\t') ++p;
            // A newline, the end of the string or any other non-digit ends the list of counters.
            if (*p < '0' || *p > '9') break;
            char *end;
            counters[n++] = strtoull(p, &end, 10);
            p = end;
        }
        // For "cpu 10 2 8 80 5" n is 5, busy is 10 + 2 + 8 = 20 and total is 105. With fewer than
        // four counters the outputs stay untouched and the result is false.
        if (n >= 4) {
            *busy = counters[0] + counters[1] + counters[2];
            uint64_t sum = 0;
            for (int i = 0; i < n; ++i) sum += counters[i];
            *total = sum;
            ok = true;
        }
        // The first line with the right name settles the answer, readable or not.
        break;
    }
    fclose(f);
    return ok;
}
#endif
