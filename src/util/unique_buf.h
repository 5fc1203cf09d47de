// Heap buffers with one owner: util_alloc / util_zalloc and the util_unique_buf holder.
#pragma once
#include <stddef.h>
#include <stdlib.h>

#include <memory>

// Null on exhaustion, like malloc and calloc.
inline void *util_alloc(size_t size) { return malloc(size); }
inline void *util_zalloc(size_t size) { return calloc(1, size); }

struct util_free_deleter {
    void operator()(void *p) const { free(p); }
};
// Owner of a block from util_alloc or util_zalloc; frees it on every path out of scope.
using util_unique_buf = std::unique_ptr<void, util_free_deleter>;
