// Aligned heap blocks through the run-time library's aligned allocator.
#include "util/aligned_memory.h"

#include <stdlib.h>
#include <string.h>

#include "os/os.h"

// Wraps the aligned heap and the system's page allocator, whose blocks are not interchangeable.
void *util_aligned_alloc(size_t size, uint32_t alignment) { return _aligned_malloc(size, alignment); }

void *util_aligned_zalloc(size_t size, uint32_t alignment) {
    void *block = _aligned_malloc(size, alignment);
    if (block != nullptr) memset(block, 0, size);
    return block;
}

void *util_line_zalloc(size_t size) {
    // Without this check the rounding would wrap: SIZE_MAX + 63 becomes 62 and rounds down to 0.
    if (size > SIZE_MAX - 63) return nullptr;
    // A size of 65 becomes 128.
    return util_aligned_zalloc((size + 63) & ~size_t{63}, 64);
}

void *util_aligned_realloc(void *block, size_t old_size, size_t new_size) {
    return _aligned_realloc(block, new_size, 16);
}

void util_aligned_free(void *block) { _aligned_free(block); }

void *util_pages_alloc(size_t size) {
    if (size == 0) return nullptr;
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void util_pages_free(void *block) {
    // MEM_RELEASE requires size 0 and frees the whole reservation.
    if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}
