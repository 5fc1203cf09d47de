// The intrusive doubly linked list that holds IR instructions and the compiler's other records.
//
// A list has two sentinels, one before the first node and one after the last. A walk starts
// at head_sentinel.next and stops at the first link whose next is null: the tail sentinel.
// Nodes own nothing; moving a node between lists is unlink and link again. A link is a base
// of its record, not at its start: convert with static_cast (ir_instruction::from_link), never
// through void *.
#pragma once
#include <stddef.h>

struct exec_node {
    exec_node *next = nullptr;
    exec_node *prev = nullptr;

    bool is_tail_sentinel() const { return next == nullptr; }
    bool is_head_sentinel() const { return prev == nullptr; }

    // Removes the node from its list; both links become null.
    void unlink() {
        next->prev = prev;
        prev->next = next;
        next = nullptr;
        prev = nullptr;
    }
    // Inserts x in front of this node.
    void link_before(exec_node *x) {
        x->next = this;
        x->prev = prev;
        prev->next = x;
        prev = x;
    }
    // Inserts x behind this node.
    void link_after(exec_node *x) {
        x->next = next;
        x->prev = this;
        next->prev = x;
        next = x;
    }
    // x takes this node's place; this node keeps its now stale links.
    void replace_with(exec_node *x) {
        x->prev = prev;
        x->next = next;
        prev->next = x;
        next->prev = x;
    }
};

struct exec_node_list {
    exec_node head_sentinel;  // next: the first node (or the tail sentinel); prev: null
    exec_node tail_sentinel;  // next: null; prev: the last node (or the head sentinel)

    exec_node_list() { make_empty(); }
    // The sentinels point into the header: a copied header would point into the original.
    exec_node_list(const exec_node_list &) = delete;
    exec_node_list &operator=(const exec_node_list &) = delete;

    void make_empty() {
        head_sentinel.next = &tail_sentinel;
        head_sentinel.prev = nullptr;
        tail_sentinel.next = nullptr;
        tail_sentinel.prev = &head_sentinel;
    }
    bool is_empty() const { return head_sentinel.next == &tail_sentinel; }
    exec_node *head() const { return head_sentinel.next; }
    exec_node *tail() const { return tail_sentinel.prev; }
    exec_node *first_node() const { return is_empty() ? nullptr : head_sentinel.next; }
    exec_node *last_node() const { return is_empty() ? nullptr : tail_sentinel.prev; }
    unsigned node_count() const {
        unsigned n = 0;
        for (const exec_node *node = head_sentinel.next; !node->is_tail_sentinel(); node = node->next)
            ++n;
        return n;
    }
    void append_node(exec_node *node) {
        node->next = &tail_sentinel;
        node->prev = tail_sentinel.prev;
        tail_sentinel.prev->next = node;
        tail_sentinel.prev = node;
    }
    void prepend_node(exec_node *node) {
        node->next = head_sentinel.next;
        node->prev = &head_sentinel;
        head_sentinel.next->prev = node;
        head_sentinel.next = node;
    }
    // Moves every node of source into this list, which must be empty; source ends empty.
    void take_all_nodes(exec_node_list *source) {
        if (source->is_empty()) {
            make_empty();
            return;
        }
        head_sentinel.next = source->head_sentinel.next;
        head_sentinel.prev = nullptr;
        tail_sentinel.next = nullptr;
        tail_sentinel.prev = source->tail_sentinel.prev;
        head_sentinel.next->prev = &head_sentinel;
        tail_sentinel.prev->next = &tail_sentinel;
        source->make_empty();
    }
    // Moves every node of source to the end of this list; source ends empty.
    void append_list(exec_node_list *source) {
        if (source->is_empty()) return;
        tail_sentinel.prev->next = source->head_sentinel.next;
        source->head_sentinel.next->prev = tail_sentinel.prev;
        tail_sentinel.prev = source->tail_sentinel.prev;
        tail_sentinel.prev->next = &tail_sentinel;
        source->make_empty();
    }
};

// A list header as a standalone pool block (empty destructor hook), initialised empty.
exec_node_list *exec_node_list_alloc(void *mem_ctx);

// Iteration over a list whose nodes are T (T derives from exec_node). The successor is read
// before the body sees a node, so the body may unlink or replace the node it is given.
template <typename T>
class exec_list_range {
public:
    explicit exec_list_range(const exec_node_list &list) : list_(list) {}
    class iterator {
    public:
        explicit iterator(exec_node *node) : node_(node), next_(node->next) {}
        T *operator*() const { return static_cast<T *>(node_); }
        iterator &operator++() {
            node_ = next_;
            next_ = node_->next;
            return *this;
        }
        // Only compared against end(): the tail sentinel ends the walk.
        bool operator!=(const iterator &) const { return next_ != nullptr; }

    private:
        exec_node *node_;
        exec_node *next_;
    };
    iterator begin() const { return iterator(list_.head()); }
    iterator end() const { return iterator(list_.head()); }

private:
    const exec_node_list &list_;
};
