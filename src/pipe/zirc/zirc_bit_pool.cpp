// bit_pool: the growable bit set the token builder keeps its temporaries in.
#include <cstdlib>
#include <cstring>

#include "pipe/zirc/zirc_ureg.h"

namespace {
constexpr uint32_t initial_bits = 512;

bool test_bit(const bit_pool *p, uint32_t i) { return (p->words[i / 32] >> (i % 32)) & 1u; }
}  // namespace

bit_pool *bit_pool_create() {
    auto *p = static_cast<bit_pool *>(std::calloc(1, sizeof(bit_pool)));
    if (!p) return nullptr;
    p->words = static_cast<uint32_t *>(std::calloc(initial_bits / 32, sizeof(uint32_t)));
    if (!p->words) {
        std::free(p);
        return nullptr;
    }
    p->size = initial_bits;
    return p;
}

void bit_pool_destroy(bit_pool *pool) {
    if (!pool) return;
    std::free(pool->words);
    std::free(pool);
}

bool bit_pool_reserve(bit_pool *pool, int32_t index) {
    if (index < 0) return false;
    const uint32_t i = static_cast<uint32_t>(index);
    if (i < pool->size) return true;
    uint32_t size = pool->size;
    while (size <= i) {
        if (size > 0x7FFFFFFFu) return false;  // doubling would overflow
        size *= 2;
    }
    auto *words = static_cast<uint32_t *>(std::realloc(pool->words, size / 8));
    if (!words) return false;
    std::memset(words + pool->size / 32, 0, (size - pool->size) / 8);
    pool->words = words;
    pool->size = size;
    return true;
}

int32_t bit_pool_set(bit_pool *pool, int32_t index) {
    if (!bit_pool_reserve(pool, index)) return -1;
    const uint32_t i = static_cast<uint32_t>(index);
    pool->words[i / 32] |= 1u << (i % 32);
    if (i == pool->filled) ++pool->filled;
    return index;
}

void bit_pool_clear(bit_pool *pool, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= pool->size) return;
    const uint32_t i = static_cast<uint32_t>(index);
    pool->words[i / 32] &= ~(1u << (i % 32));
    if (i < pool->filled) pool->filled = i;
}

bool bit_pool_test(bit_pool *pool, int32_t index) {
    if (index < 0) return false;
    const uint32_t i = static_cast<uint32_t>(index);
    if (i < pool->filled) return true;
    if (i >= pool->size) return false;
    const bool set = test_bit(pool, i);
    if (set && i == pool->filled) ++pool->filled;
    return set;
}

int32_t bit_pool_next_set(bit_pool *pool, int32_t index) {
    if (index < 0) index = 0;
    uint32_t i = static_cast<uint32_t>(index);
    if (i < pool->filled) return index;
    for (; i < pool->size; ++i) {
        if (test_bit(pool, i)) {
            if (i == pool->filled) ++pool->filled;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t bit_pool_add(bit_pool *pool) {
    for (uint32_t i = pool->filled;; ++i) {
        if (i >= pool->size && !bit_pool_reserve(pool, static_cast<int32_t>(i))) return -1;
        if (!test_bit(pool, i)) return bit_pool_set(pool, static_cast<int32_t>(i));
        if (i == 0x7FFFFFFFu) return -1;
    }
}
