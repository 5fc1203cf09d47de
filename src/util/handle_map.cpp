// Handle map: an array of object pointers indexed by handle - 1, with a lowest-free hint.
#include "util/handle_map.h"

#include <stdlib.h>

namespace {

constexpr uint32_t initial_capacity = 16;

// Makes index a valid entry; the capacity, or 0 when the array can't grow.
uint32_t handle_map_grow(handle_map *map, uint32_t index) {
    if (index < map->capacity) return map->capacity;
    // Doubled in 64 bits: an index that no 32-bit capacity reaches fails instead of looping.
    uint64_t capacity = map->capacity;
    while (capacity <= index) capacity *= 2;
    if (capacity > UINT32_MAX) return 0;
    auto *objects = static_cast<void **>(realloc(map->objects, capacity * sizeof(void *)));
    if (objects == nullptr) return 0;
    for (uint64_t i = map->capacity; i < capacity; ++i) objects[i] = nullptr;
    map->objects = objects;
    map->capacity = static_cast<uint32_t>(capacity);
    return map->capacity;
}

void handle_map_clear_entry(handle_map *map, uint32_t index) {
    void *object = map->objects[index];
    map->objects[index] = nullptr;
    if (object != nullptr && map->destroy != nullptr) map->destroy(object);
}

}  // namespace

handle_map *handle_map_create() {
    auto *map = static_cast<handle_map *>(calloc(1, sizeof(handle_map)));
    if (map == nullptr) return nullptr;
    map->objects = static_cast<void **>(calloc(initial_capacity, sizeof(void *)));
    if (map->objects == nullptr) {
        free(map);
        return nullptr;
    }
    map->capacity = initial_capacity;
    return map;
}

void handle_map_set_destroy(handle_map *map, handle_map_destroy_fn destroy) {
    if (map != nullptr) map->destroy = destroy;
}

uint32_t handle_map_add(handle_map *map, void *object) {
    if (map == nullptr || object == nullptr) return 0;
    while (map->hint < map->capacity && map->objects[map->hint] != nullptr) ++map->hint;
    uint32_t index = map->hint;
    if (index + 1u == 0) return 0;
    if (handle_map_grow(map, index) == 0) return 0;
    map->objects[index] = object;
    map->hint = index + 1;
    return index + 1;
}

uint32_t handle_map_put(handle_map *map, uint32_t handle, void *object) {
    if (handle == 0 || map == nullptr || object == nullptr) return 0;
    uint32_t index = handle - 1;
    if (handle_map_grow(map, index) == 0) return 0;
    // Storing the object already held there must not hand it to destroy.
    if (map->objects[index] != object) handle_map_clear_entry(map, index);
    map->objects[index] = object;
    return handle;
}

void *handle_map_get(const handle_map *map, uint32_t handle) {
    if (map == nullptr || handle == 0 || handle > map->capacity) return nullptr;
    return map->objects[handle - 1];
}

void handle_map_remove(handle_map *map, uint32_t handle) {
    if (map == nullptr || handle == 0 || handle > map->capacity) return;
    uint32_t index = handle - 1;
    if (map->objects[index] == nullptr) return;
    handle_map_clear_entry(map, index);
    if (index < map->hint) map->hint = index;
}

uint32_t handle_map_first(const handle_map *map) {
    for (uint32_t i = 0; i < map->capacity; ++i)
        if (map->objects[i] != nullptr) return i + 1;
    return 0;
}

void handle_map_destroy(handle_map *map) {
    if (map == nullptr) return;
    if (map->destroy != nullptr)
        for (uint32_t i = 0; i < map->capacity; ++i) handle_map_clear_entry(map, i);
    free(map->objects);
    free(map);
}
