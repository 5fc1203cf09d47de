// Aligned heap blocks through the run-time library's aligned allocator.
//
// Blocks of these functions are released and resized only by these functions, never by
// the ordinary allocator, nor the reverse.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>

// alignment: a non-zero power of two. Null on exhaustion.
void *util_aligned_alloc(size_t size, uint32_t alignment);
// As util_aligned_alloc, with the first size bytes zeroed.
void *util_aligned_zalloc(size_t size, uint32_t alignment);
// A zeroed record on cache lines of its own (64-byte aligned, its size rounded up to whole
// lines): no other block shares a line with it, so threads that write their own records,
// say one context each, never write the same line. Freed with util_aligned_free.
void *util_line_zalloc(size_t size);
// Resizes to new_size with alignment 16, keeping the contents up to the smaller size. A
// null block allocates; a new size of 0 frees and gives null; on failure the old block
// stays valid. old_size is not used.
void *util_aligned_realloc(void *block, size_t old_size, size_t new_size);
void util_aligned_free(void *block);

// Whole pages straight from the system, page-aligned and zero-filled by it, with no heap lock
// taken and no fill made: the system supplies each page when it is first touched. For large
// buffers (tile buffers, render targets) of which a context may touch only part, and that
// several threads allocate at once. Null on exhaustion or for size 0.
void *util_pages_alloc(size_t size);
// Releases a block of util_pages_alloc (null does nothing).
void util_pages_free(void *block);

struct util_aligned_deleter {
    void operator()(void *p) const { util_aligned_free(p); }
};
// Owner of an aligned block.
using util_unique_aligned = std::unique_ptr<void, util_aligned_deleter>;
