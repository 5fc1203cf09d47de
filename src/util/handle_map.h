// Handle map: small non-zero handles for objects, the lowest free handle first.
#pragma once
#include <stdint.h>

typedef void (*handle_map_destroy_fn)(void *object);

struct handle_map {
    void **objects;  // capacity entries; null is free
    uint32_t capacity;
    uint32_t hint;  // every entry below it is occupied
    handle_map_destroy_fn destroy;
};

handle_map *handle_map_create();
void handle_map_set_destroy(handle_map *map, handle_map_destroy_fn destroy);
// The lowest free handle now holding the object; 0 for a null map or object or on exhaustion.
uint32_t handle_map_add(handle_map *map, void *object);
// Stores the object under the handle, passing a different previous occupant to destroy.
uint32_t handle_map_put(handle_map *map, uint32_t handle, void *object);
void *handle_map_get(const handle_map *map, uint32_t handle);
void handle_map_remove(handle_map *map, uint32_t handle);
// The lowest handle in use, or 0.
uint32_t handle_map_first(const handle_map *map);
void handle_map_destroy(handle_map *map);
