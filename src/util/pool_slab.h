// Small zero-filled allocations carved out of pool blocks of one parent, for objects made by the
// hundred thousand that live exactly as long as that parent and are never freed alone.
#pragma once
#include <stdint.h>

struct pool_slab {
    char *next;      // the free end of the current block; null before the first allocation
    uint64_t left;   // bytes after next in that block
    uint64_t block;  // that block's size: blocks double from 1 KiB to 64 KiB, so that a slab
                     // used for a few objects costs little
};

// size zero-filled bytes aligned to align (a power of two up to 16) under parent, which must be
// the same for every call on one slab; null when memory is exhausted. The memory goes with
// the parent: it is never freed, resized or reparented alone.
void *pool_slab_alloc(pool_slab *slab, const void *parent, uint64_t size, uint64_t align);
// A copy of the n bytes at text with a terminating zero; null when memory is exhausted.
char *pool_slab_strndup(pool_slab *slab, const void *parent, const char *text, uint64_t n);
