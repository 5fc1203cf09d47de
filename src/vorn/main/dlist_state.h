// The per-context display-list state: the list being compiled, where its next instruction
// goes, the list entry table, the compile-time knowledge of current values, the list base
// and the extension-opcode table.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dispatch/install.h"
#include "gl/vorn_gl.h"

struct gl_list_record;
union gl_list_node;
struct gl_list_ext_opcodes;

constexpr uint32_t LIST_BLOCK_NODES = 256;      // nodes of a full node block (1,024 bytes)
constexpr uint32_t LIST_MAX_CALL_DEPTH = 64;    // GL_MAX_LIST_NESTING
constexpr uint32_t LIST_KNOWN_ATTRIBS = 33;     // core vertex attributes
constexpr uint32_t LIST_KNOWN_MATERIALS = 12;   // front and back material attributes
// save_primitive outside a recorded glBegin, and when unknown (after a recorded list call).
constexpr uint32_t LIST_PRIM_OUTSIDE = 15;
constexpr uint32_t LIST_PRIM_UNKNOWN = 16;

struct gl_list_compile_state {
    uint32_t list_call_depth;        // running execute_list activations
    gl_list_record *current_list;    // the list being compiled; null when none is open
    gl_list_node *current_block;     // the block receiving the next instruction
    uint32_t current_pos;            // nodes used in current_block
    immediate_entry_table entry_table;  // the one-instruction compile functions of immediate mode

    // What the list being compiled has already set: size 0 means unknown.
    uint8_t attr_size[LIST_KNOWN_ATTRIBS];
    uint8_t material_size[LIST_KNOWN_MATERIALS];
    float attr_value[LIST_KNOWN_ATTRIBS][4];
    float material_value[LIST_KNOWN_MATERIALS][4];
    uint32_t shade_model;            // the shade model last recorded, 0 when none

    uint8_t execute_flag;            // calls take effect now (outside compilation, GL_COMPILE_AND_EXECUTE)
    uint8_t compile_flag;            // a list is open and not suspended by a list call
    uint32_t list_base;              // glListBase
    uint32_t index;                  // GL_LIST_INDEX: the open list's name, 0 when none
    GLenum mode;                     // GL_LIST_MODE: the open list's mode, 0 when none

    gl_list_ext_opcodes *ext;        // owned; freed after the shared objects are released
    int32_t int_attr_opcode;         // the extension opcode of integer generic attributes, -1 when none
    // The node-block allocator (malloc); a test puts a failing one here.
    void *(*block_alloc)(size_t size);
};
