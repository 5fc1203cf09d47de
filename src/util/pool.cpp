// Memory pools: allocation, linking, freeing, resizing and the process-wide root.
#include "util/pool.h"

#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "os/os_heap.h"

namespace {

// Every allocation is one heap block, a header followed by the user area, and the headers link the
// blocks into a tree. A block is attached at the front of its parent's child list, and freeing
// first unlinks the top block and then walks what hangs below it. Public functions take and return
// user pointers, step back to the header to work on the links, and treat a null parent as a
// request for a root. Because a resize can move a block, it must also repair the pointers that
// neighbours and children hold to it.
constexpr uint64_t header_size = sizeof(pool_block_header);

// Steps over one whole header, 40 bytes, and so undoes pool_header_of.
void *user_of(pool_block_header *h) { return h + 1; }

pool_block_header *header_or_null(const void *user) {
    return user == nullptr ? nullptr : pool_header_of(user);
}

// Attaches b as p's first child; nothing when p is null.
void pool_add_child(pool_block_header *p, pool_block_header *b) {
    if (p == nullptr) return;
    // b->previous is not written here: it must already be null, as it is in a fresh zero-filled
    // block or after pool_unlink.
    b->parent = p;
    b->next = p->first_child;
    p->first_child = b;
    if (b->next != nullptr) b->next->previous = b;
}

// Detaches b from its parent and siblings; b keeps its own children.
void pool_unlink(pool_block_header *b) {
    // Siblings are reached only through a parent, so a root has no neighbours to repair.
    if (pool_block_header *p = b->parent) {
        if (p->first_child == b) p->first_child = b->next;
        if (b->previous != nullptr) b->previous->next = b->next;
        if (b->next != nullptr) b->next->previous = b->previous;
    }
    b->parent = nullptr;
    b->previous = nullptr;
    b->next = nullptr;
}

// Frees a detached subtree depth first, newest child first, each destructor after its
// subtree. Walks the tree through its own links rather than recursing, so a deep tree
// cannot exhaust the stack.
void pool_free_unlinked(pool_block_header *top) {
    pool_block_header *node = top;
    for (;;) {
        if (pool_block_header *child = node->first_child) {
            // The child leaves the list before the walk goes down, so on the way back first_child
            // names the next one still to free. With children C2 and C1 under A, the order is C2,
            // C1, A.
            node->first_child = child->next;
            node = child;
            continue;
        }
        // The way up has to be read before the node is released.
        pool_block_header *up = node == top ? nullptr : node->parent;
        if (node->destructor != nullptr) node->destructor(user_of(node));
        os_spread_free(node);
        if (up == nullptr) return;
        node = up;
    }
}

// Tests by division because the product itself could wrap: for 2^33-byte elements the limit is
// 2^31 - 1, so a count of 2^31, which would need 2^64 bytes, is refused. The zero test keeps the
// division defined and yields size 0. On false, *size is left unset.
bool array_size(uint64_t element_size, uint32_t count, uint64_t *size) {
    if (element_size != 0 && count > UINT64_MAX / element_size) return false;
    *size = element_size * count;
    return true;
}

void *pool_global_root = nullptr;

void pool_global_release() {
    void *root = pool_global_root;
    pool_global_root = nullptr;  // a second registration then finds nothing to free
    pool_free(root);
}

}  // namespace

void *pool_new_context() { return pool_alloc(nullptr, 0); }

void *pool_alloc(const void *parent, uint64_t size) {
    // Keeps header_size + size from wrapping round to a small allocation.
    if (size > SIZE_MAX - header_size) return nullptr;
    auto *h = static_cast<pool_block_header *>(os_spread_calloc(static_cast<size_t>(header_size + size)));
    if (h == nullptr) return nullptr;
    pool_add_child(header_or_null(parent), h);
    return user_of(h);
}

void *pool_zalloc(const void *parent, uint64_t size) {
    void *p = pool_alloc(parent, size);
    if (p != nullptr) memset(p, 0, static_cast<size_t>(size));
    return p;
}

void *pool_alloc_array(const void *parent, uint64_t element_size, uint32_t count) {
    uint64_t size;
    if (!array_size(element_size, count, &size)) return nullptr;
    return pool_alloc(parent, size);
}

void *pool_zalloc_array(const void *parent, uint64_t element_size, uint32_t count) {
    uint64_t size;
    if (!array_size(element_size, count, &size)) return nullptr;
    return pool_zalloc(parent, size);
}

void *pool_resize(void *block, uint64_t new_size) {
    if (new_size > SIZE_MAX - header_size) return nullptr;
    // block must not be null here; pool_realloc handles that case before calling.
    pool_block_header *old = pool_header_of(block);
    auto *h = static_cast<pool_block_header *>(os_spread_realloc(old, static_cast<size_t>(header_size + new_size)));
    if (h == nullptr) return nullptr;
    // After a move the old address is only compared, never read through.
    if (h != old) {
        // The copied header still names the neighbours; point them at the new address.
        if (h->previous != nullptr) h->previous->next = h;
        else if (h->parent != nullptr) h->parent->first_child = h;
        if (h->next != nullptr) h->next->previous = h;
    }
    // Each child stores its parent's address, so all of them are rewritten; when the block stayed
    // in place this changes nothing.
    for (pool_block_header *c = h->first_child; c != nullptr; c = c->next) c->parent = h;
    return user_of(h);
}

void *pool_realloc(const void *parent, void *block, uint64_t new_size) {
    if (block == nullptr) return pool_alloc(parent, new_size);
    return pool_resize(block, new_size);
}

void *pool_realloc_array(const void *parent, void *block, uint64_t element_size, uint32_t count) {
    uint64_t size;
    if (!array_size(element_size, count, &size)) return nullptr;
    return pool_realloc(parent, block, size);
}

void pool_free(void *block) {
    if (block == nullptr) return;
    pool_block_header *h = pool_header_of(block);
    pool_unlink(h);
    pool_free_unlinked(h);
}

void pool_reparent(const void *new_parent, void *block) {
    if (block == nullptr) return;
    pool_block_header *h = pool_header_of(block);
    // new_parent must not be the block itself or lie in its subtree, or the links would form a
    // cycle cut off from every root.
    pool_unlink(h);
    pool_add_child(header_or_null(new_parent), h);
}

void pool_move_children(const void *new_parent, void *old_parent) {
    if (old_parent == nullptr || new_parent == nullptr) return;
    pool_block_header *o = pool_header_of(old_parent);
    pool_block_header *n = pool_header_of(new_parent);
    // An empty list would leave last null below, and splicing a list into itself would make it
    // circular.
    if (o->first_child == nullptr || o == n) return;
    pool_block_header *last = nullptr;
    for (pool_block_header *c = o->first_child; c != nullptr; c = c->next) {
        c->parent = n;
        last = c;
    }
    // Joins the tail of the moved list to the old head: A, B moved onto C gives A, B, C.
    last->next = n->first_child;
    if (n->first_child != nullptr) n->first_child->previous = last;
    n->first_child = o->first_child;
    o->first_child = nullptr;
}

void *pool_parent_of(const void *block) {
    if (block == nullptr) return nullptr;
    pool_block_header *p = pool_header_of(block)->parent;
    return p == nullptr ? nullptr : user_of(p);
}

void pool_set_destructor(void *block, pool_destructor_fn destructor) {
    // Replaces any earlier destructor; null removes it. The block must not be null.
    pool_header_of(block)->destructor = destructor;
}

void *pool_global() {
    if (pool_global_root != nullptr) return pool_global_root;
    pool_global_root = pool_new_context();
    atexit(pool_global_release);
    return pool_global_root;
}
