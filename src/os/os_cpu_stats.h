// Processor time counters for load graphs: busy and total time of all processors (index all
// ones) or of one processor, in the platform's own units.
#pragma once
#include <stdint.h>

// False when the counters cannot be read (no such processor, no statistics).
bool os_read_cpu_stats(uint32_t index, uint64_t *busy, uint64_t *total);
// The host reads the text file "/proc/stat"; tests point it elsewhere (null: the default).
void os_set_cpu_stats_path(const char *path);
