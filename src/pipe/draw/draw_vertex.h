// The post-transform vertex, vertex runs, primitive runs and the back end's vertex layout.
#pragma once
#include <stdint.h>
#include <string.h>

#include "pipe/p_defines.h"

// Header word of a draw_vertex: clip mask, edge flag, clip-distance flag, vertex id.
constexpr uint32_t DRAW_VERTEX_CLIPMASK = 0x3FFFu;  // bits 0-13, one per clip plane
constexpr uint32_t DRAW_VERTEX_EDGEFLAG = 1u << 14;  // the edge starting here is a boundary edge
constexpr uint32_t DRAW_VERTEX_HAVE_CLIPDIST = 1u << 15;  // user bits came from clip distances
constexpr uint32_t DRAW_VERTEX_ID_SHIFT = 16;
constexpr uint32_t DRAW_VERTEX_ID_UNSET = 0xFFFFu;  // not yet in the back end's buffer
// What the clip test writes before it looks at a vertex: mask 0, edge flag 1, no id.
constexpr uint32_t DRAW_VERTEX_HEADER_INIT = 0xFFFF4000u;

// Bytes before the first output slot; every slot is four floats.
constexpr uint32_t DRAW_VERTEX_HEADER_SIZE = 36;
constexpr uint32_t DRAW_VERTEX_SLOT_SIZE = 16;
// Shader outputs the interpreter can write, plus outputs the module may add.
constexpr uint32_t DRAW_MAX_SHADER_OUTPUTS = 80;
constexpr uint32_t DRAW_MAX_EXTRA_OUTPUTS = 10;
// The largest vertex the module can make: every scratch vertex is sized by it.
constexpr uint32_t DRAW_MAX_VERTEX_SIZE =
    DRAW_VERTEX_HEADER_SIZE + DRAW_VERTEX_SLOT_SIZE * (DRAW_MAX_SHADER_OUTPUTS + DRAW_MAX_EXTRA_OUTPUTS);

constexpr uint32_t draw_vertex_size(uint32_t slots) {
    return DRAW_VERTEX_HEADER_SIZE + DRAW_VERTEX_SLOT_SIZE * slots;
}

// The 36-byte header; output slot k follows at byte 36 + 16k (draw_vertex_slot).
struct draw_vertex {
    uint32_t header;
    float clip_pos[4];  // the clip vertex (or position) user planes are tested against
    float pre_clip_pos[4];  // the position before the viewport transform
};
static_assert(sizeof(draw_vertex) == DRAW_VERTEX_HEADER_SIZE);

inline float *draw_vertex_slot(draw_vertex *v, uint32_t slot) {
    return reinterpret_cast<float *>(reinterpret_cast<uint8_t *>(v) + DRAW_VERTEX_HEADER_SIZE +
                                     DRAW_VERTEX_SLOT_SIZE * slot);
}
inline const float *draw_vertex_slot(const draw_vertex *v, uint32_t slot) {
    return reinterpret_cast<const float *>(reinterpret_cast<const uint8_t *>(v) +
                                           DRAW_VERTEX_HEADER_SIZE + DRAW_VERTEX_SLOT_SIZE * slot);
}
inline uint32_t draw_vertex_clipmask(const draw_vertex *v) { return v->header & DRAW_VERTEX_CLIPMASK; }
inline bool draw_vertex_edgeflag(const draw_vertex *v) { return (v->header & DRAW_VERTEX_EDGEFLAG) != 0; }
inline uint32_t draw_vertex_id(const draw_vertex *v) { return v->header >> DRAW_VERTEX_ID_SHIFT; }
inline void draw_vertex_set_id(draw_vertex *v, uint32_t id) {
    v->header = (v->header & 0xFFFFu) | (id << DRAW_VERTEX_ID_SHIFT);
}
// The vertex at index i of an array with the given byte stride.
inline draw_vertex *draw_vertex_at(draw_vertex *first, uint32_t stride, uint32_t i) {
    return reinterpret_cast<draw_vertex *>(reinterpret_cast<uint8_t *>(first) + size_t{stride} * i);
}

// A run of post-transform vertices.
struct draw_vertex_info {
    draw_vertex *verts;
    uint32_t vertex_size;  // bytes
    uint32_t stride;  // bytes; equal to vertex_size
    uint32_t count;
};

// Split flags of a front-end segment: the run was cut before or after this piece.
constexpr uint32_t DRAW_SPLIT_BEFORE = 1;
constexpr uint32_t DRAW_SPLIT_AFTER = 2;

// A run of primitives over a draw_vertex_info.
struct draw_prim_info {
    uint8_t linear;  // vertices are used in order from start
    uint32_t start;
    const uint16_t *elements;  // when not linear: indices into the vertex run
    uint32_t count;  // vertices or elements
    uint32_t prim;  // pipe_prim
    uint32_t flags;  // DRAW_SPLIT_*
    const uint32_t *primitive_lengths;
    uint32_t primitive_count;
};

// Emit formats of a back-end vertex attribute.
enum draw_emit_format : uint32_t {
    EMIT_OMIT = 0,
    EMIT_1F = 1,
    EMIT_1F_PSIZE = 2,  // one float taken from the raster point size
    EMIT_2F = 3,
    EMIT_3F = 4,
    EMIT_4F = 5,
    EMIT_4UB = 6,  // R8G8B8A8_UNORM
    EMIT_4UB_BGRA = 7,  // B8G8R8A8_UNORM
};

// Attributes a back-end vertex may hold: one converter element each.
constexpr uint32_t DRAW_EMIT_MAX_ATTRIBS = 33;

// The vertex layout a vbuf_backend asks for. Attribute words: bits 0-3 interpolation mode
// (the back end's own), bits 4-7 emit format, bits 8-15 source output slot.
struct draw_emit_layout {
    uint32_t count;
    uint32_t backend_words[4];  // for the back end; the module never reads them
    uint32_t size;  // 32-bit words per vertex, set by draw_emit_layout_size
    uint32_t attrib[DRAW_EMIT_MAX_ATTRIBS];
};

constexpr uint32_t draw_emit_attrib(uint32_t interp_mode, draw_emit_format emit, uint32_t src_slot) {
    return (interp_mode & 0xFu) | ((static_cast<uint32_t>(emit) & 0xFu) << 4) | ((src_slot & 0xFFu) << 8);
}
constexpr uint32_t draw_emit_attrib_interp(uint32_t attrib) { return attrib & 0xFu; }
constexpr uint32_t draw_emit_attrib_format(uint32_t attrib) { return (attrib >> 4) & 0xFu; }
constexpr uint32_t draw_emit_attrib_src(uint32_t attrib) { return (attrib >> 8) & 0xFFu; }

// Byte size of one attribute of an emit format; formats 8 to 15 take no room.
constexpr uint32_t draw_emit_format_bytes(uint32_t emit) {
    constexpr uint8_t bytes[16] = {0, 4, 4, 8, 12, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return bytes[emit & 0xFu];
}

// Sets the layout's vertex size from its attributes.
void draw_emit_layout_size(draw_emit_layout *layout);
