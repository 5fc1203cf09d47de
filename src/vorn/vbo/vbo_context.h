// The module context: creation and teardown, the immediate-mode store and its hooks.
#pragma once
#include "vorn/vbo/vbo_types.h"

// Creates the module record of a new context. False (with nothing left behind) when the
// record, the array-element state or the client-memory store cannot be allocated: the
// context cannot take vertices then, and its creation must fail.
bool vbo_context_create(gl_context_record *ctx);
// Releases the record; safe when it was never created.
void vbo_context_destroy(gl_context_record *ctx);
// Makes a buffer object (named 0xAABBCCDD) the store, replacing the client memory.
void vbo_exec_attach_stream_buffer(gl_context_record *ctx);
// The immediate-mode entry table of the context, for dispatch_install_immediate.
const immediate_entry_table *vbo_immediate_entries(const gl_context_record *ctx);

// ---- immediate-mode store (exec_store.cpp) ----
void vbo_exec_store_init(vbo_immediate_state *exec);
void vbo_exec_store_destroy(vbo_immediate_state *exec);
void vbo_exec_begin_vertices(gl_context_record *ctx);
void vbo_exec_flush_vertices(gl_context_record *ctx, uint32_t bits);
void vbo_exec_vtx_flush(vbo_immediate_state *exec, bool unmap);
void vbo_exec_close_store(vbo_immediate_state *exec);
void vbo_exec_store_full(vbo_immediate_state *exec);
uint32_t vbo_exec_carry_open_primitive(vbo_immediate_state *exec);
void vbo_exec_bind_store_inputs(gl_context_record *ctx);
void vbo_exec_map_store(vbo_immediate_state *exec);
void vbo_exec_unmap_store(vbo_immediate_state *exec);
void vbo_exec_prepare_attribute(gl_context_record *ctx, uint32_t attrib, uint32_t words, GLenum type);
void vbo_exec_grow_attribute(vbo_immediate_state *exec, uint32_t attrib, uint32_t words, GLenum type);
void vbo_exec_save_current(vbo_immediate_state *exec);
void vbo_exec_load_current(vbo_immediate_state *exec);
void vbo_exec_clear_layout(vbo_immediate_state *exec);
void vbo_exec_flush_and_reset(vbo_immediate_state *exec, bool unmap);
void vbo_exec_debug_verts(const vbo_immediate_state *exec);

// ---- entry tables (exec_entries.cpp) ----
void vbo_exec_fill_immediate_entries(vbo_immediate_state *exec);
void vbo_fill_noop_immediate_entries(immediate_entry_table *table);
// The no-op glBegin, by which the store tells whether the no-op table is installed.
void GLAPIENTRY vbo_noop_Begin(GLenum mode);

// ---- array draw inputs (draw_inputs.cpp) ----
void vbo_use_array_inputs(gl_context_record *ctx);
void vbo_rebuild_array_inputs(gl_context_record *ctx);
void vbo_exec_note_state_change(gl_context_record *ctx, uint32_t dirty);
