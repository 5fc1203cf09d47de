// The packed attribute entries of fixed attributes, one row each, for every module that
// implements them (executed entries, list capture, list recording).
#pragma once
#include "vorn/vbo/vbo_types.h"

// X(Name, attribute, component count, normalised): glName##ui and glName##uiv.
#define VBO_PACKED_FIXED_ENTRIES(X)               \
    X(VertexP2, VBO_ATTRIB_POS, 2, false)         \
    X(VertexP3, VBO_ATTRIB_POS, 3, false)         \
    X(VertexP4, VBO_ATTRIB_POS, 4, false)         \
    X(TexCoordP1, VBO_ATTRIB_TEX0, 1, false)      \
    X(TexCoordP2, VBO_ATTRIB_TEX0, 2, false)      \
    X(TexCoordP3, VBO_ATTRIB_TEX0, 3, false)      \
    X(TexCoordP4, VBO_ATTRIB_TEX0, 4, false)      \
    X(NormalP3, VBO_ATTRIB_NORMAL, 3, true)       \
    X(ColorP3, VBO_ATTRIB_COLOR0, 3, true)        \
    X(ColorP4, VBO_ATTRIB_COLOR0, 4, true)        \
    X(SecondaryColorP3, VBO_ATTRIB_COLOR1, 3, true)
