// The vertex capture of display-list compilation: the vertices of glBegin/glEnd pairs (and
// of draw calls) compiled into a list are gathered into shared vertex and primitive stores
// and stored as one vertex-list instruction per run; a run is replayed as immediate-mode
// calls when the list runs.
#pragma once
#include <stdint.h>

#include <atomic>

#include "dispatch/install.h"
#include "gl/vorn_gl.h"
#include "vorn/vbo/vbo_types.h"

struct gl_context_record;

constexpr uint32_t VBO_SAVE_STORE_WORDS = 8192;
constexpr uint32_t VBO_SAVE_PRIM_RECORDS = 128;
// Primitive bits the capture adds: the primitive leaves the current values alone at replay.
constexpr uint32_t VBO_PRIM_NO_CURRENT_UPDATE = 0x1000;
// Flags of the mode handed to vbo_save_notify_begin by the draw calls.
constexpr uint32_t VBO_SAVE_MODE_WEAK = 0x40;
constexpr uint32_t VBO_SAVE_MODE_NO_CURRENT = 0x80;

// 8,192 words of vertices shared by the runs of many lists; counted by the capture state
// and by each instruction that points into it.
struct vbo_save_vertex_store {
    uint32_t *words;
    uint32_t used;
    std::atomic<uint32_t> refs;
};

struct vbo_save_prim_store {
    vbo_draw_prim prims[VBO_SAVE_PRIM_RECORDS];
    uint32_t used;
    std::atomic<uint32_t> refs;
};

// The payload of a vertex-list instruction (74 nodes, 8-byte aligned).
struct vbo_save_vertex_list {
    uint8_t attr_size[VBO_ATTRIBS];
    GLenum attr_type[VBO_ATTRIBS];
    uint32_t vertex_size;
    uint32_t *current_data;  // unused: replay sets the current values itself
    uint32_t current_size;
    uint32_t buffer_offset;  // bytes from the start of the vertex store
    uint32_t vertex_count;
    uint32_t wrap_count;     // leading vertices the previous run emitted already
    uint8_t dangling;
    vbo_draw_prim *prims;
    uint32_t prim_count;
    vbo_save_vertex_store *vertex_store;
    vbo_save_prim_store *prim_store;
};
static_assert(sizeof(vbo_save_vertex_list) == 296);

struct vbo_save_state {
    gl_context_record *ctx;
    immediate_entry_table capture_entries;
    immediate_entry_table noop_entries;
    uint8_t attr_size[VBO_ATTRIBS];
    GLenum attr_type[VBO_ATTRIBS];
    uint8_t active_size[VBO_ATTRIBS];
    uint32_t vertex_size;
    uint8_t out_of_memory;
    uint32_t *run_start;
    vbo_draw_prim *run_prims;
    uint32_t prim_count;
    uint32_t prim_limit;
    vbo_save_vertex_store *vertex_store;
    vbo_save_prim_store *prim_store;
    uint32_t *write;
    uint32_t vertex[VBO_MAX_VERTEX_WORDS];
    uint32_t *attr_ptr[VBO_ATTRIBS];
    uint32_t vertex_count;
    uint32_t vertex_limit;
    uint8_t dangling;
    int32_t opcode;
    uint32_t carried_words[3 * VBO_MAX_VERTEX_WORDS];
    uint32_t carried;
    float *current_value[VBO_ATTRIBS];     // the list compile state's known values
    uint8_t *current_size[VBO_ATTRIBS];
    // Replay: the views describing a vertex list to the draw path, the inputs the draw reads,
    // and the flags of the lists being called (LIST_FLAG_DANGLING: replay as immediate calls).
    gl_client_array_view draw_views[VBO_ARRAY_ATTRIBS];
    const gl_client_array_view *draw_inputs[VBO_ARRAY_ATTRIBS];
    uint32_t replay_flags;
};

// Registers the vertex-list opcode with the context. Every context registers it, so that a
// context without a capture that shares lists can still walk, print and destroy them.
int32_t vbo_save_register_opcode(gl_context_record *ctx);
// Creates the capture of a compatibility context (registering the opcode) and installs its
// list hooks.
bool vbo_save_context_init(gl_context_record *ctx);
void vbo_save_context_destroy(gl_context_record *ctx);

// Used by the capture entry points (vbo_save_api.cpp).
vbo_save_state *vbo_save(gl_context_record *ctx);
void vbo_save_fixup_vertex(vbo_save_state *s, uint32_t attr, uint32_t size, GLenum type);
void vbo_save_emit_vertex(vbo_save_state *s);
bool vbo_save_notify_begin(gl_context_record *ctx, GLenum mode);
void vbo_save_end_primitive(vbo_save_state *s);
void vbo_save_fallback_flush(vbo_save_state *s);
void vbo_save_install_entries(gl_context_record *ctx, const immediate_entry_table *table);
void vbo_save_fill_entry_table(immediate_entry_table *table);
// The compile-time draw calls (glDrawArrays, glDrawElements, glDrawRangeElements and the two
// multi-draws), stored into the save table by its builder.
void vbo_save_install_draw_entries(dispatch_table *save);
