// Records of the vertex-input module: array views, vertex-array objects, primitives, the
// module context with its immediate-mode store.
#pragma once
#include <stdint.h>

#include "dispatch/install.h"
#include "gl/vorn_gl.h"
#include "os/os.h"
#include "vorn/vbo/context_blocks.h"

struct gl_context_record;
struct gl_xfb_object;
struct vbo_save_state;

// Attributes 0-32 are also the draw inputs; 33-44 are the twelve material values.
constexpr uint32_t VBO_ARRAY_ATTRIBS = 33;
constexpr uint32_t VBO_ATTRIBS = 45;
constexpr uint32_t VBO_ATTRIB_POS = 0;
constexpr uint32_t VBO_ATTRIB_NORMAL = 2;
constexpr uint32_t VBO_ATTRIB_COLOR0 = 3;
constexpr uint32_t VBO_ATTRIB_COLOR1 = 4;
constexpr uint32_t VBO_ATTRIB_FOG = 5;
constexpr uint32_t VBO_ATTRIB_COLOR_INDEX = 6;
constexpr uint32_t VBO_ATTRIB_EDGEFLAG = 7;
constexpr uint32_t VBO_ATTRIB_TEX0 = 8;
constexpr uint32_t VBO_ATTRIB_POINT_SIZE = 16;
constexpr uint32_t VBO_ATTRIB_GENERIC0 = 17;
constexpr uint32_t VBO_ATTRIB_MAT0 = 33;
constexpr uint64_t VBO_ATTRIB_BIT(uint32_t a) { return uint64_t{1} << a; }

// The per-attribute array description that a draw reads.
struct gl_client_array_view {
    int32_t size;
    GLenum type;
    GLenum format;
    int32_t stride;        // as the application gave it
    int32_t byte_stride;   // effective distance in bytes (0: one element for every vertex)
    uint32_t element_size;
    const uint8_t *pointer;  // address, or byte offset in a named buffer object
    uint8_t enabled, normalized, integer, doubles;
    uint32_t instance_divisor;
    gl_buffer *buffer;     // counted; the null buffer object for client memory
};

struct gl_array_attrib_format {
    int32_t size;
    GLenum type;
    GLenum format;
    int32_t user_stride;
    const uint8_t *client_pointer;
    uint64_t relative_offset;
    uint8_t enabled, normalized, integer, doubles;
    uint32_t element_size;
    uint32_t binding_index;
};

struct gl_array_buffer_binding {
    int64_t offset;
    int32_t stride;
    uint32_t instance_divisor;
    gl_buffer *buffer;  // counted, never null once the object is initialised
    uint64_t attrib_mask;
};

struct gl_array_object {
    GLuint name;
    int32_t ref_count;  // guarded by lock
    char *label;
    CRITICAL_SECTION lock;
    uint8_t buffer_only;
    uint8_t exists;
    gl_client_array_view views[VBO_ARRAY_ATTRIBS];
    gl_array_attrib_format formats[VBO_ARRAY_ATTRIBS];
    gl_array_buffer_binding bindings[VBO_ARRAY_ATTRIBS];
    uint64_t enabled_mask;
    uint64_t changed_mask;
    gl_buffer *element_buffer;  // counted
};

// Bits of vbo_draw_prim::flags beside the mode in bits 0-7.
constexpr uint32_t VBO_PRIM_MODE_MASK = 0xFF;
constexpr uint32_t VBO_PRIM_INDEXED = 0x100;
constexpr uint32_t VBO_PRIM_BEGIN = 0x200;
constexpr uint32_t VBO_PRIM_END = 0x400;
constexpr uint32_t VBO_PRIM_WEAK = 0x800;
constexpr uint32_t VBO_PRIM_INDIRECT = 0x2000;

struct vbo_draw_prim {
    uint32_t flags;
    uint32_t start;
    uint32_t count;
    int32_t base_vertex;
    uint32_t num_instances;
    uint32_t base_instance;
    uint64_t indirect_offset;
};
inline uint32_t vbo_prim_mode(const vbo_draw_prim &p) { return p.flags & VBO_PRIM_MODE_MASK; }
inline void vbo_prim_set_mode(vbo_draw_prim &p, uint32_t mode) {
    p.flags = (p.flags & ~VBO_PRIM_MODE_MASK) | (mode & VBO_PRIM_MODE_MASK);
}

struct vbo_index_info {
    uint32_t count;
    GLenum type;
    gl_buffer *buffer;   // the null buffer object for client memory
    const void *pointer; // address, or byte offset in a named buffer object
};

// The draw function; the vertex inputs come through gl_array_state::draw_inputs.
typedef void (*vbo_draw_callback)(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t nr_prims,
                                  const vbo_index_info *ib, uint8_t index_bounds_valid, uint32_t min_index,
                                  uint32_t max_index, gl_xfb_object *xfb, uint32_t stream,
                                  gl_buffer *indirect);

constexpr uint32_t VBO_STORE_SIZE = 65536;
constexpr uint32_t VBO_MAX_PRIMS = 64;
constexpr uint32_t VBO_MAX_VERTEX_WORDS = VBO_ATTRIBS * 4;  // 180
constexpr uint32_t VBO_STREAM_BUFFER_NAME = 0xAABBCCDD;
// Vertices a wrap can carry: three for the classic modes, up to seven for a triangle strip
// with adjacency.
constexpr uint32_t VBO_MAX_CARRY = 8;

struct vbo_eval_map_entry {
    const void *map;  // gl_eval_curve_map or gl_eval_surface_map
    uint32_t size;
};

// The immediate-mode part of the module context.
struct vbo_immediate_state {
    gl_context_record *ctx;
    immediate_entry_table entries;
    immediate_entry_table noop_entries;
    uint8_t validating;
    gl_buffer *store_buffer;  // counted
    uint32_t vertex_size;     // words per vertex; 0 when the layout is empty
    vbo_draw_prim prims[VBO_MAX_PRIMS];
    uint32_t prim_count;
    uint32_t *map;            // start of the writable part of the store, null while unmapped
    uint32_t *cursor;
    uint32_t used_bytes;
    uint32_t vertex[VBO_MAX_VERTEX_WORDS];
    uint32_t vert_count;
    uint32_t max_vert;
    uint32_t carry[VBO_MAX_CARRY * VBO_MAX_VERTEX_WORDS];
    uint32_t carried;
    uint8_t attr_size[VBO_ATTRIBS];
    GLenum attr_type[VBO_ATTRIBS];
    uint8_t active_size[VBO_ATTRIBS];
    uint32_t *attr_ptr[VBO_ATTRIBS];
    gl_client_array_view store_views[VBO_ARRAY_ATTRIBS];
    const gl_client_array_view *store_inputs[VBO_ARRAY_ATTRIBS];
    uint8_t eval_maps_changed;
    vbo_eval_map_entry map1[VBO_ARRAY_ATTRIBS];
    vbo_eval_map_entry map2[VBO_ARRAY_ATTRIBS];
    const gl_client_array_view *array_inputs[VBO_ARRAY_ATTRIBS];
    uint8_t recompute_inputs;
    uint32_t begin_vertices_flags;
    void *client_store;       // the 64-byte aligned client-memory store, or null
    // The attributes of the layout but the position (bit k for attribute k), and those whose
    // current value has also been written into the store's next vertex (the one at cursor)
    // since the last vertex. When the two are equal the next vertex is complete but for its
    // position and glVertex copies nothing; VBO_SLOT_UNKNOWN marks a next vertex whose words
    // are not known (cursor moved, layout changed, current values written elsewhere).
    uint64_t layout_bits;
    uint64_t slot_written;
};
constexpr uint64_t VBO_SLOT_UNKNOWN = uint64_t{1} << 63;
static_assert(VBO_ATTRIBS < 63, "the attribute bits leave bit 63 to VBO_SLOT_UNKNOWN");

struct vbo_module_context {
    gl_client_array_view current[VBO_ATTRIBS];
    uint32_t ff_map[VBO_ARRAY_ATTRIBS];
    uint32_t prog_map[VBO_ARRAY_ATTRIBS];
    vbo_immediate_state exec;
    vbo_draw_callback draw_prims;
    vbo_save_state *save;  // the display-list vertex capture (compatibility contexts)
};
