// gl_name_table on the foundation's open hash table, with the free-name search.
#include "vorn/main/hash.h"

#include <stdint.h>
#include <stdlib.h>

#include "util/open_hash.h"
#include "util/scoped_lock.h"
#include "vorn/main/errors.h"

namespace {

// The table's deleted-entry marker is the key of name 1, which therefore lives in a slot
// of its own.
const void *const DELETED_KEY = reinterpret_cast<const void *>(uintptr_t{1});
// The largest name handed out by the free-name search.
constexpr uint32_t MAX_NAME = 0xFFFFFFFEu;

const void *key_of(GLuint name) { return reinterpret_cast<const void *>(uintptr_t{name}); }
GLuint name_of(const open_hash_table_entry *e) {
    return static_cast<GLuint>(reinterpret_cast<uintptr_t>(e->key));
}

// Must yield the same number that find_entry and _vorn_HashStoreUnlocked pass as the precomputed
// hash, so that an entry is looked up under the hash it was stored with.
uint32_t name_hash(const void *key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)); }

// Callers deal with names 0 and 1 first, because their keys are the table's free and deleted
// markers and can't stand for an entry.
open_hash_table_entry *find_entry(const gl_name_table *t, GLuint name) {
    return open_hash_table_search_hashed(t->table, name, key_of(name));
}

}  // namespace

// The zeroed allocation is also the initial state: no highest name, no object for name 1, no
// delete-all in progress.
gl_name_table *_vorn_NewHashTable() {
    auto *t = static_cast<gl_name_table *>(calloc(1, sizeof(gl_name_table)));
    if (t != nullptr) {
        t->table = open_hash_table_create(nullptr, name_hash, keys_equal_pointer);
        if (t->table == nullptr) {
            free(t);
            t = nullptr;
        }
    }
    // Both allocation failures meet here, before either lock exists, so there is no lock to undo.
    if (t == nullptr) {
        _vorn_report_out_of_memory("_vorn_NewHashTable");
        return nullptr;
    }
    open_hash_table_set_deleted_key(t->table, DELETED_KEY);
    InitializeCriticalSection(&t->table_lock);
    InitializeCriticalSection(&t->walk_lock);
    return t;
}

// Leftover entries are reported, yet the table is still destroyed; their objects are left alone.
// No thread may hold or wait for either lock by now.
void _vorn_DeleteHashTable(gl_name_table *t) {
    if (open_hash_table_next_entry(t->table, nullptr) != nullptr)
        _vorn_report_implementation_error(nullptr, "In _vorn_DeleteHashTable, found non-freed data");
    open_hash_table_destroy(t->table, nullptr);
    DeleteCriticalSection(&t->table_lock);
    DeleteCriticalSection(&t->walk_lock);
    free(t);
}

// Null means either an unknown name or a name stored with null data; the two can't be told apart
// here.
void *_vorn_HashFindUnlocked(gl_name_table *t, GLuint name) {
    if (name == 1) return t->name1_object;
    if (name == 0) return nullptr;
    open_hash_table_entry *e = find_entry(t, name);
    return e != nullptr ? e->data : nullptr;
}

void *_vorn_HashFind(gl_name_table *t, GLuint name) {
    util_scoped_lock guard(&t->table_lock);
    return _vorn_HashFindUnlocked(t, name);
}

void _vorn_HashLock(gl_name_table *t) { EnterCriticalSection(&t->table_lock); }
void _vorn_HashUnlock(gl_name_table *t) { LeaveCriticalSection(&t->table_lock); }

void _vorn_HashStoreUnlocked(gl_name_table *t, GLuint name, void *data) {
    // Raised before the insertion and kept after removals, so a name above it has never been
    // passed to a store. _vorn_HashFindFreeKeyBlock relies on that.
    if (name > t->highest_name) t->highest_name = name;
    if (name == 1) {
        t->name1_object = data;
        return;
    }
    if (name == 0) return;  // name 0 is never stored: its key marks free slots
    // Replaces the data of an existing entry, else inserts (growing first as needed).
    if (open_hash_table_insert_hashed(t->table, name, key_of(name), data) == nullptr)
        _vorn_report_out_of_memory("_vorn_HashStore");
}

void _vorn_HashStore(gl_name_table *t, GLuint name, void *data) {
    util_scoped_lock guard(&t->table_lock);
    _vorn_HashStoreUnlocked(t, name, data);
}

void _vorn_HashRemoveUnlocked(gl_name_table *t, GLuint name) {
    // The walk in _vorn_HashDeleteAll removes each entry itself once the callback returns, so
    // removals from inside the callback are refused, name 1 included.
    if (t->in_delete_all) {
        _vorn_report_implementation_error(
            nullptr, "_vorn_HashRemove illegally called from _vorn_HashDeleteAll callback function");
        return;
    }
    if (name == 1) {
        t->name1_object = nullptr;
        return;
    }
    if (name == 0) return;
    open_hash_table_entry *e = find_entry(t, name);
    if (e != nullptr) open_hash_table_remove_entry(t->table, e);
}

void _vorn_HashRemove(gl_name_table *t, GLuint name) {
    util_scoped_lock guard(&t->table_lock);
    _vorn_HashRemoveUnlocked(t, name);
}

void _vorn_HashDeleteAll(gl_name_table *t, gl_name_table_callback callback, void *user_data) {
    util_scoped_lock guard(&t->table_lock);
    t->in_delete_all = 1;
    // Walked by index: a callback's stores may rebuild the slot array.
    for (uint32_t i = 0; i < t->table->size; ++i) {
        open_hash_table_entry *e = &t->table->table[i];
        if (!open_hash_table_entry_is_present(t->table, e)) continue;
        // Copied out before the callback, since a store made there may rebuild the slot array and
        // leave e dangling. For the same reason the entry is searched again before its removal.
        const GLuint name = name_of(e);
        callback(name, e->data, user_data);
        open_hash_table_remove_entry(t->table, find_entry(t, name));
    }
    // Name 1 is outside the slot array, so the loop above can't reach it; it gets its own call,
    // last.
    if (t->name1_object != nullptr) {
        callback(1, t->name1_object, user_data);
        t->name1_object = nullptr;
    }
    t->in_delete_all = 0;
}

void _vorn_HashForEachLocked(gl_name_table *t, gl_name_table_callback callback, void *user_data) {
    // Walked by index: callbacks may store into the table, which may rebuild the slot array.
    for (uint32_t i = 0; i < t->table->size; ++i) {
        // A copy of the slot, so the name and data handed to the callback don't depend on the
        // array staying in place.
        const open_hash_table_entry e = t->table->table[i];
        if (open_hash_table_entry_is_present(t->table, &e)) callback(name_of(&e), e.data, user_data);
    }
    if (t->name1_object != nullptr) callback(1, t->name1_object, user_data);
}

// Takes walk_lock rather than table_lock: walks exclude one another, while the table lock stays
// free for the single operations.
void _vorn_HashForEach(gl_name_table *t, gl_name_table_callback callback, void *user_data) {
    util_scoped_lock guard(&t->walk_lock);
    _vorn_HashForEachLocked(t, callback, user_data);
}

// Nothing is reserved: the block stays free until the caller stores into it, and a second call
// before that returns the same names. With highest_name 5 and count 3 the answer is 6, for names 6
// to 8.
GLuint _vorn_HashFindFreeKeyBlock(gl_name_table *t, GLuint count) {
    util_scoped_lock guard(&t->table_lock);
    if (count == 0) return 0;
    // Names above the highest ever stored were never used: hand them out upward.
    if (count <= MAX_NAME && MAX_NAME - count > t->highest_name) return t->highest_name + 1;
    // Reached when too little room is left above highest_name: a first-fit scan for a gap left by
    // removed names. With 1, 2 and 4 in use and count 2, name 3 starts a run that 4 breaks, then 5
    // and 6 complete one and 5 is returned. The unlocked find is used because the lock is already
    // held.
    GLuint run_start = 1;
    GLuint run_length = 0;
    for (GLuint name = 1; name != MAX_NAME; ++name) {
        if (_vorn_HashFindUnlocked(t, name) != nullptr) {
            run_length = 0;
            run_start = name + 1;
        } else if (++run_length == count) {
            return run_start;
        }
    }
    return 0;
}

GLuint _vorn_HashNumEntries(const gl_name_table *t) {
    return t->table->entries + (t->name1_object != nullptr ? 1 : 0);
}

// Takes no lock, so the caller must keep the table from changing during the walk.
void _vorn_HashPrint(const gl_name_table *t) {
    if (t->name1_object != nullptr) _vorn_debug_print(nullptr, "%u %p\n", 1u, t->name1_object);
    for (open_hash_table_entry *e = open_hash_table_next_entry(t->table, nullptr); e != nullptr;
         e = open_hash_table_next_entry(t->table, e))
        _vorn_debug_print(nullptr, "%u %p\n", name_of(e), e->data);
}
