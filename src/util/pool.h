// Hierarchical memory pools: blocks that own other blocks, freed with everything below them.
//
// Every allocation is a block with a 40-byte header in front of its user area. Freeing a
// block frees its whole subtree depth first (newest child first) and runs each block's
// destructor after everything below it is gone. Fresh blocks are zero-filled. No locks:
// a pool tree is used by one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef void (*pool_destructor_fn)(void *user);

struct pool_block_header {
    pool_block_header *parent;       // null for a root
    pool_block_header *first_child;  // the newest child; null when the block owns nothing
    pool_block_header *previous;     // the sibling attached after this one; null at the head
    pool_block_header *next;         // the sibling attached before this one; null at the end
    pool_destructor_fn destructor;   // called with the user pointer before release; may be null
};
static_assert(sizeof(pool_block_header) == 40, "the user area starts 40 bytes in");

// The header of a block given by its user pointer (not null).
inline pool_block_header *pool_header_of(const void *user) {
    return static_cast<pool_block_header *>(const_cast<void *>(user)) - 1;
}

// A new empty root (a bare header); null when memory is exhausted.
void *pool_new_context();
// A zero-filled block attached as the parent's first child (a root for a null parent).
void *pool_alloc(const void *parent, uint64_t size);
void *pool_zalloc(const void *parent, uint64_t size);
// Null when size x count does not fit in 64 bits; element_size is at least 1.
void *pool_alloc_array(const void *parent, uint64_t element_size, uint32_t count);
void *pool_zalloc_array(const void *parent, uint64_t element_size, uint32_t count);
// The block at its possibly new address, links repaired; null on exhaustion (block intact).
// Bytes added at the end are not cleared.
void *pool_resize(void *block, uint64_t new_size);
// pool_alloc under the parent for a null block, else pool_resize (parent ignored).
void *pool_realloc(const void *parent, void *block, uint64_t new_size);
void *pool_realloc_array(const void *parent, void *block, uint64_t element_size, uint32_t count);
// Frees the block and its subtree; null is ignored.
void pool_free(void *block);
// Moves the block with its subtree to the front of new_parent's children (a root for null).
void pool_reparent(const void *new_parent, void *block);
// Moves every child of old_parent, in order, to the front of new_parent's child list.
void pool_move_children(const void *new_parent, void *old_parent);
// The parent's user pointer; null for a root or a null block.
void *pool_parent_of(const void *block);
void pool_set_destructor(void *block, pool_destructor_fn destructor);
// The process-wide root, created on first use and released at unload or exit. Not guarded:
// its user calls it under its own lock.
void *pool_global();

// RAII owner of a root pool context.
class pool_owner {
public:
    explicit pool_owner(void *block = nullptr) : block_(block) {}
    ~pool_owner() { pool_free(block_); }
    pool_owner(const pool_owner &) = delete;
    pool_owner &operator=(const pool_owner &) = delete;
    void *get() const { return block_; }
    void *release() {
        void *b = block_;
        block_ = nullptr;
        return b;
    }
    explicit operator bool() const { return block_ != nullptr; }

private:
    void *block_;
};
