// The context's new-state word: one bit per state group, consumed by the derived-state update.
#pragma once
#include <stdint.h>

// Gives the context's state groups one bit each in a 32-bit word, so several changes can be ORed
// together and tested with a single mask. DIRTY_ALL sets the two unnamed bits as well, so compare
// against it with care: the OR of the named flags is a smaller value. The unsigned base type
// leaves room for bit 31.
enum : uint32_t {
    DIRTY_MODELVIEW = 1u << 0,
    DIRTY_PROJECTION = 1u << 1,
    DIRTY_TEXTURE_MATRIX = 1u << 2,
    DIRTY_COLOR = 1u << 3,
    DIRTY_DEPTH = 1u << 4,
    DIRTY_EVAL = 1u << 5,
    DIRTY_FOG = 1u << 6,
    DIRTY_HINT = 1u << 7,
    DIRTY_LIGHT = 1u << 8,
    DIRTY_LINE = 1u << 9,
    DIRTY_PIXEL = 1u << 10,
    DIRTY_POINT = 1u << 11,
    DIRTY_POLYGON = 1u << 12,
    DIRTY_POLYGON_STIPPLE = 1u << 13,
    DIRTY_SCISSOR = 1u << 14,
    DIRTY_STENCIL = 1u << 15,
    DIRTY_TEXTURE = 1u << 16,
    DIRTY_TRANSFORM = 1u << 17,
    DIRTY_VIEWPORT = 1u << 18,
    // bit 19 unused
    DIRTY_ARRAY = 1u << 20,
    DIRTY_RENDER_MODE = 1u << 21,
    DIRTY_BUFFERS = 1u << 22,
    DIRTY_CURRENT_ATTRIB = 1u << 23,
    DIRTY_MULTISAMPLE = 1u << 24,
    DIRTY_PROGRAM_MATRIX = 1u << 25,
    DIRTY_PROGRAM = 1u << 26,
    DIRTY_PROGRAM_CONSTANTS = 1u << 27,
    DIRTY_BUFFER_OBJECT = 1u << 28,
    DIRTY_FRAG_CLAMP = 1u << 29,
    // bit 30 unused
    DIRTY_VARYING_VP_INPUTS = 1u << 31,
    DIRTY_ALL = 0xFFFFFFFFu,
};
