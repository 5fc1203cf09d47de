// Slab allocation from large pool blocks.
#include "util/pool_slab.h"

#include <string.h>

#include "util/pool.h"

namespace {
constexpr uint64_t kFirstBlock = 1024;
constexpr uint64_t kBlock = 64 * 1024;
}

void *pool_slab_alloc(pool_slab *slab, const void *parent, uint64_t size, uint64_t align) {
    // A large request gets a block of its own and leaves the current block's rest in use.
    if (size > kBlock / 4) return pool_zalloc(parent, size);
    uint64_t pad = (align - (reinterpret_cast<uintptr_t>(slab->next) & (align - 1))) & (align - 1);
    if (slab->next == nullptr || pad + size > slab->left) {
        // Pool blocks are aligned for any type: a fresh one needs no padding.
        uint64_t bytes = slab->block == 0 ? kFirstBlock : slab->block < kBlock ? slab->block * 2 : kBlock;
        if (bytes < size) bytes = size;
        char *block = static_cast<char *>(pool_zalloc(parent, bytes));
        if (block == nullptr) return nullptr;
        slab->next = block;
        slab->left = bytes;
        slab->block = bytes;
        pad = 0;
    }
    char *p = slab->next + pad;
    slab->next = p + size;
    slab->left -= pad + size;
    return p;
}

char *pool_slab_strndup(pool_slab *slab, const void *parent, const char *text, uint64_t n) {
    if (n == UINT64_MAX) return nullptr;
    char *copy = static_cast<char *>(pool_slab_alloc(slab, parent, n + 1, 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}
