// Name-to-index map over a chained hash table; keeps its own copies of the names.
#pragma once
#include <stdint.h>

#include "util/hash_table.h"

class name_index_map {
public:
    name_index_map();
    ~name_index_map();
    name_index_map(const name_index_map &) = delete;
    name_index_map &operator=(const name_index_map &) = delete;

    // Releases every name and entry; the map stays usable.
    void clear();
    // Stores index under a copy of the name; an existing name keeps its first copy.
    // Indices 0 to 4294967294 can be stored.
    void put(uint32_t index, const char *name);
    // False when the name is absent.
    bool get(uint32_t &index, const char *name) const;

    hash_table *ht;  // null when it could not be allocated; every operation then does nothing
};

// For code that holds only a pointer; null on exhaustion.
name_index_map *name_index_map_new();
void name_index_map_delete(name_index_map *map);
