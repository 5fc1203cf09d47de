// Name-to-index map: heap copies of the names, each index stored as index + 1.
#include "util/name_index_map.h"

#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

void name_index_map_delete_key(const void *key, void *, void *) {
    free(const_cast<void *>(key));
}

}  // namespace

name_index_map::name_index_map()
    : ht(hash_table_create(16, hash_table_hash_string, hash_table_string_compare)) {}

name_index_map::~name_index_map() {
    if (ht == nullptr) return;
    hash_table_for_each(ht, name_index_map_delete_key, nullptr);
    hash_table_destroy(ht);
}

void name_index_map::clear() {
    if (ht == nullptr) return;
    hash_table_for_each(ht, name_index_map_delete_key, nullptr);
    hash_table_clear(ht);
}

void name_index_map::put(uint32_t index, const char *name) {
    if (ht == nullptr) return;
    char *copy = strdup(name);
    if (copy == nullptr) return;
    void *data = reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<uint32_t>(index + 1u)));
    if (hash_table_replace(ht, data, copy)) {
        free(copy);  // the name was present: the first copy stays the key
        return;
    }
    // A node that could not be allocated leaves the name absent and the copy unowned.
    if (hash_table_find_node(ht, copy) == nullptr) free(copy);
}

bool name_index_map::get(uint32_t &index, const char *name) const {
    if (ht == nullptr) return false;
    auto data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hash_table_find(ht, name)));
    if (data == 0) return false;
    index = data - 1u;
    return true;
}

name_index_map *name_index_map_new() { return new (std::nothrow) name_index_map; }

void name_index_map_delete(name_index_map *map) { delete map; }
