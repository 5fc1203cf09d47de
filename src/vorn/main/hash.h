// gl_name_table: GL object names (unsigned 32-bit) to object pointers, with its two locks.
//
// Objects are not owned: removing a name never frees its object. Name 1 lives in its own
// slot because 1 is the table's deleted-entry marker. Single operations take the table
// lock; find-then-store sequences take it with _vorn_HashLock and use the unlocked forms.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "os/os.h"

struct open_hash_table;

struct gl_name_table {
    open_hash_table *table;  // key: the name as a pointer value, hash: the name itself
    uint32_t highest_name;   // never lowered
    CRITICAL_SECTION table_lock;
    CRITICAL_SECTION walk_lock;
    uint8_t in_delete_all;
    void *name1_object;
};

typedef void (*gl_name_table_callback)(GLuint name, void *data, void *user_data);

gl_name_table *_vorn_NewHashTable();
void _vorn_DeleteHashTable(gl_name_table *table);
void *_vorn_HashFind(gl_name_table *table, GLuint name);
void *_vorn_HashFindUnlocked(gl_name_table *table, GLuint name);
void _vorn_HashLock(gl_name_table *table);
void _vorn_HashUnlock(gl_name_table *table);
void _vorn_HashStoreUnlocked(gl_name_table *table, GLuint name, void *data);
void _vorn_HashStore(gl_name_table *table, GLuint name, void *data);
void _vorn_HashRemove(gl_name_table *table, GLuint name);
void _vorn_HashRemoveUnlocked(gl_name_table *table, GLuint name);
void _vorn_HashDeleteAll(gl_name_table *table, gl_name_table_callback callback, void *user_data);
void _vorn_HashForEach(gl_name_table *table, gl_name_table_callback callback, void *user_data);
// The same walk for a caller holding the table lock (_vorn_HashLock), so that no other thread
// stores or removes names meanwhile; the callback must not store into the table.
void _vorn_HashForEachLocked(gl_name_table *table, gl_name_table_callback callback, void *user_data);
// First name of count consecutive free names, 0 when there is none.
GLuint _vorn_HashFindFreeKeyBlock(gl_name_table *table, GLuint count);
GLuint _vorn_HashNumEntries(const gl_name_table *table);
void _vorn_HashPrint(const gl_name_table *table);
