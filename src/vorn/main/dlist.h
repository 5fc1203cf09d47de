// Display lists: the list record, the 4-byte node, the instruction allocator, extension
// opcodes, list destruction and image copies, and the list API, execution and printer.
//
// A list is a chain of node blocks. An instruction is an opcode node followed by its
// argument nodes; LIST_OP_CONTINUE links blocks and LIST_OP_END_OF_LIST ends the list. The
// opcodes, their node counts and their replay come from dlist_opcodes.txt (generated
// vorn/main/dlist_opcodes.h).
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "gl/vorn_gl.h"
#include "vorn/main/dlist_opcodes.h"
#include "vorn/main/dlist_state.h"

struct gl_context_record;
struct gl_pixel_packing;

union gl_list_node {
    int32_t opcode;
    int32_t i;
    uint32_t ui;
    float f;
};
static_assert(sizeof(gl_list_node) == 4);

struct gl_list_record {
    uint32_t name;
    char *label;                   // glObjectLabel text, owned
    uint32_t flags;                // LIST_FLAG_DANGLING: a vertex list reads values from outside
    gl_list_node *head;            // first node block, never null
    // The name table holds one reference and each running execute_list one more, so a list
    // deleted by another context while it runs is freed when the run ends.
    std::atomic<uint32_t> refs;
};
constexpr uint32_t LIST_FLAG_DANGLING = 1;

// One registered extension opcode.
struct gl_list_ext_opcode_info {
    uint32_t node_count;  // opcode node included
    void (*execute)(gl_context_record *ctx, gl_list_node *args);
    void (*destroy)(gl_context_record *ctx, gl_list_node *args);
    void (*print)(gl_context_record *ctx, gl_list_node *args, FILE *f);
};
constexpr uint32_t LIST_MAX_EXT_OPCODES = 16;
struct gl_list_ext_opcodes {
    gl_list_ext_opcode_info info[LIST_MAX_EXT_OPCODES];
    uint32_t count;
};

// ---- nodes ----
inline void *list_get_ptr(const gl_list_node *n) {
    const uint64_t v = uint64_t{n[0].ui} | (uint64_t{n[1].ui} << 32);
    return reinterpret_cast<void *>(static_cast<uintptr_t>(v));
}
inline void list_set_ptr(gl_list_node *n, const void *p) {
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    n[0].ui = static_cast<uint32_t>(v);
    n[1].ui = static_cast<uint32_t>(v >> 32);
}
inline uint64_t list_get_u64(const gl_list_node *n) { return uint64_t{n[0].ui} | (uint64_t{n[1].ui} << 32); }
inline void list_set_u64(gl_list_node *n, uint64_t v) {
    n[0].ui = static_cast<uint32_t>(v);
    n[1].ui = static_cast<uint32_t>(v >> 32);
}
// A stored address handed to a GL function whatever pointer type it takes.
struct list_node_ptr {
    void *p;
    template <class T>
    operator T *() const {
        return static_cast<T *>(p);
    }
};

// Nodes of the instruction whose opcode node is n (extension opcodes from the context's table).
uint32_t list_instruction_nodes(const gl_context_record *ctx, const gl_list_node *n);

// ---- storage ----
gl_list_record *_vorn_make_list(GLuint name, uint32_t nodes);
// The list of that name with a reference taken (release with _vorn_unref_list), or null.
gl_list_record *_vorn_acquire_list(gl_context_record *ctx, GLuint name);
void _vorn_unref_list(gl_context_record *ctx, gl_list_record *list);
// Lookup of a compiled list without a reference (the list may not be replaced meanwhile).
gl_list_record *_vorn_lookup_list(gl_context_record *ctx, GLuint name);
// Whether the name is a list: compiled, or reserved by glGenLists (an empty list).
bool _vorn_is_list(gl_context_record *ctx, GLuint name);
// The list of that name, an empty record made for a reserved name that has none yet (for
// state kept on the list itself, such as its label); null when the name is no list or memory
// runs out. No reference is taken.
gl_list_record *_vorn_lookup_or_make_list(gl_context_record *ctx, GLuint name);
// The opcode node of a new instruction of `bytes` argument bytes, or null after
// GL_OUT_OF_MEMORY "Building display list".
gl_list_node *_vorn_list_alloc_instruction(gl_context_record *ctx, int32_t opcode, uint32_t bytes, bool align8);
int32_t _vorn_list_register_ext_opcode(gl_context_record *ctx, uint32_t bytes,
                                       void (*execute)(gl_context_record *, gl_list_node *),
                                       void (*destroy)(gl_context_record *, gl_list_node *),
                                       void (*print)(gl_context_record *, gl_list_node *, FILE *));
void _vorn_trim_list(gl_context_record *ctx);
// Frees the list and every block it owns; the caller has taken it out of the name table.
void _vorn_destroy_display_list(gl_context_record *ctx, gl_list_record *list);
// Removes the name from the table and drops the table's reference.
void _vorn_delete_list(gl_context_record *ctx, GLuint name);
void *_vorn_unpack_list_image(gl_context_record *ctx, GLuint dimensions, GLsizei width, GLsizei height,
                              GLsizei depth, GLenum format, GLenum type, const void *pixels,
                              const gl_pixel_packing *unpack);
// A heap copy of n bytes; null when n is negative or memory runs out.
void *list_memdup(const void *source, int64_t n);

// ---- compile state, API and execution ----
void _vorn_init_display_list_state(gl_context_record *ctx);
void _vorn_free_display_list_state(gl_context_record *ctx);
void _vorn_init_list_entry_table(immediate_entry_table *table);
// Registers the extension opcode that records integer generic attributes; every context
// registers it at the same position, so lists shared between contexts read it alike.
void _vorn_register_list_attr_opcodes(gl_context_record *ctx);
// Fills the save table: the execute entries, loop-backs and the compile functions.
void _vorn_build_save_dispatch(gl_context_record *ctx);
// The list entry table's positions without a compile function take the immediate entries.
void _vorn_fill_list_entry_gaps(immediate_entry_table *list_table, const immediate_entry_table *immediate);
void _vorn_install_list_call_entries(dispatch_table *dispatch, const immediate_entry_table *table);
int32_t translate_list_id(GLsizei i, GLenum type, const void *lists);
void execute_list(gl_context_record *ctx, GLuint list);
// Deferred compile-time error: a LIST_OP_ERROR when compiling, the error now when executing.
void _vorn_record_list_error(gl_context_record *ctx, GLenum error, const char *message);

void _vorn_print_list(gl_context_record *ctx, GLuint list);
void _vorn_print_display_list(GLuint list);
const char *list_enum_name(GLenum value);

GLuint GLAPIENTRY _vorn_GenLists(GLsizei range);
void GLAPIENTRY _vorn_DeleteLists(GLuint list, GLsizei range);
GLboolean GLAPIENTRY _vorn_IsList(GLuint list);
void GLAPIENTRY _vorn_NewList(GLuint list, GLenum mode);
void GLAPIENTRY _vorn_EndList(void);
void GLAPIENTRY _vorn_ListBase(GLuint base);
void GLAPIENTRY _vorn_CallList(GLuint list);
void GLAPIENTRY _vorn_CallLists(GLsizei n, GLenum type, const void *lists);
