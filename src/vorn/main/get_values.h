// The state-query value descriptor, its storage types, locations and requirement codes.
#pragma once
#include <cstdint>
#include "gl/vorn_gl.h"

struct gl_context_record;

// Storage types of a descriptor; the codes are fixed (0 to 31). GETV_UINT: an unsigned 32-bit
// value (a mask), converted as its unsigned value.
enum gl_get_value_type : uint8_t {
    GETV_INVALID, GETV_INT, GETV_INT_2, GETV_INT_3, GETV_INT_4, GETV_INT_LIST, GETV_INT64,
    GETV_ENUM, GETV_ENUM_2, GETV_BOOLEAN, GETV_BIT_0, GETV_BIT_1, GETV_BIT_2, GETV_BIT_3,
    GETV_BIT_4, GETV_BIT_5, GETV_BIT_6, GETV_BIT_7, GETV_FLOAT, GETV_FLOAT_2, GETV_FLOAT_3,
    GETV_FLOAT_4, GETV_FLOATN, GETV_FLOATN_2, GETV_FLOATN_3, GETV_FLOATN_4, GETV_DOUBLEN,
    GETV_DOUBLEN_2, GETV_MATRIX, GETV_MATRIX_T, GETV_CONST, GETV_UINT,
};

// Where a value lives.
enum gl_get_value_location : uint8_t {
    LOC_BUFFER = 0,   // the current draw framebuffer
    LOC_CONTEXT = 1,
    LOC_ARRAY = 2,    // the current vertex-array object
    LOC_TEXUNIT = 3,  // the active texture unit
    LOC_CUSTOM = 4,   // computed
};

// Requirement codes; codes below 0x8000 are byte offsets of extension flags.
enum : uint32_t {
    REQ_END = 0x8000,
    REQ_VERSION_30 = 0x8001,
    REQ_VERSION_31 = 0x8002,
    REQ_VERSION_32 = 0x8003,
    REQ_SAMPLE_SHADING_GATE = 0x8004,  // desktop version 4.0 (sample shading is core there)
    REQ_DESKTOP = 0x8005,
    REQ_CORE = 0x8006,
    REQ_ES2 = 0x8007,
    REQ_ES3 = 0x8008,
    REQ_ES31 = 0x8009,
    REQ_UPDATE_BUFFERS = 0x800A,
    REQ_UPDATE_FRAG_CLAMP = 0x800B,
    REQ_DRAW_BUFFER_INDEX = 0x800C,
    REQ_TEXTURE_UNIT = 0x800D,
    REQ_CLIP_DISTANCE_INDEX = 0x800E,
    REQ_FLUSH_CURRENT = 0x800F,
    REQ_GLSL_130 = 0x8010,
    REQ_UBO_GEOMETRY = 0x8011,
    REQ_ATOMICS_GEOMETRY = 0x8012,
    REQ_IMAGES_GEOMETRY = 0x8013,
    REQ_ATOMICS_TESS = 0x8014,
    REQ_IMAGES_TESS = 0x8015,
};

struct gl_get_value_desc {
    GLenum pname;
    uint8_t location;
    uint8_t type;
    int32_t offset;  // field offset, the constant itself, or a custom routine's parameter
    const uint32_t *requirements;  // ended by REQ_END, or null
};

// Kinds of context, one hash table each.
enum gl_get_table_kind : uint32_t {
    GET_TABLE_COMPAT = 0, GET_TABLE_ES1 = 1, GET_TABLE_ES2 = 2, GET_TABLE_CORE = 3,
    GET_TABLE_ES30 = 4, GET_TABLE_ES31 = 5, GET_TABLE_KINDS = 6,
};

// The descriptor table (element 0 is the invalid dummy) and its per-kind membership masks.
extern const gl_get_value_desc *const _vorn_get_value_descs;
extern const uint8_t *const _vorn_get_value_tables;
extern const uint32_t _vorn_get_value_count;

gl_get_table_kind _vorn_get_table_kind(const gl_context_record *ctx);
// The descriptor of pname in that kind's table, or null when the table lacks it.
const gl_get_value_desc *_vorn_get_value_lookup(gl_get_table_kind kind, GLenum pname);

void GLAPIENTRY _vorn_GetBooleanv(GLenum pname, GLboolean *params);
void GLAPIENTRY _vorn_GetIntegerv(GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetInteger64v(GLenum pname, GLint64 *params);
void GLAPIENTRY _vorn_GetFloatv(GLenum pname, GLfloat *params);
void GLAPIENTRY _vorn_GetDoublev(GLenum pname, GLdouble *params);
void GLAPIENTRY _vorn_GetFixedv(GLenum pname, GLfixed *params);
void GLAPIENTRY _vorn_GetBooleani_v(GLenum pname, GLuint index, GLboolean *params);
void GLAPIENTRY _vorn_GetIntegeri_v(GLenum pname, GLuint index, GLint *params);
void GLAPIENTRY _vorn_GetInteger64i_v(GLenum pname, GLuint index, GLint64 *params);
void GLAPIENTRY _vorn_GetFloati_v(GLenum pname, GLuint index, GLfloat *params);
void GLAPIENTRY _vorn_GetDoublei_v(GLenum pname, GLuint index, GLdouble *params);
