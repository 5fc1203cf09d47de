// A map from non-null pointers to small values in one open-addressed array: linear probing
// over a power-of-two table kept at most half full, no removal but clearing. For the passes
// that keep a fact per IR node, where a node-per-entry hash map spends most of its time in
// the allocator.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

template <typename V>
class flat_pointer_map {
public:
    // The value stored for key (not null), or null.
    const V *find(const void *key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = index_of(key);; i = (i + 1) & mask()) {
            const slot &s = slots_[i];
            if (s.key == key) return &s.value;
            if (s.key == nullptr) return nullptr;
        }
    }
    // Stores value for key (not null), replacing what was there.
    void put(const void *key, const V &value) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        for (size_t i = index_of(key);; i = (i + 1) & mask()) {
            slot &s = slots_[i];
            if (s.key == key) {
                s.value = value;
                return;
            }
            if (s.key == nullptr) {
                s.key = key;
                s.value = value;
                ++count_;
                return;
            }
        }
    }
    // Empties the map and gives its storage back, so a later small use pays only for itself.
    void clear() {
        std::vector<slot>().swap(slots_);
        count_ = 0;
    }
    bool empty() const { return count_ == 0; }

private:
    struct slot {
        const void *key = nullptr;
        V value{};
    };
    size_t mask() const { return slots_.size() - 1; }
    size_t index_of(const void *key) const {
        // Fibonacci hashing of the address: nodes allocated in a row land apart.
        const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & mask();
    }
    void grow() {
        std::vector<slot> old;
        old.swap(slots_);
        slots_.resize(old.empty() ? 64 : 2 * old.size());
        count_ = 0;
        for (const slot &s : old)
            if (s.key != nullptr) put(s.key, s.value);
    }

    std::vector<slot> slots_;
    size_t count_ = 0;
};
