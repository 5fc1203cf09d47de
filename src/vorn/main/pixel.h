// Pixel state of a context: the pixel-transfer parameters and zoom (gl_pixel_attrib, saved
// with GL_PIXEL_MODE_BIT), the ten pixel maps, and the transfer-operation mask derived from
// them; the glPixelMap, glGetPixelMap, glPixelTransfer and glPixelZoom entry points.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_pixel_packing;

struct gl_pixel_attrib {
    GLenum read_buffer;  // read buffer of the window-system framebuffer
    float red_bias, red_scale;
    float green_bias, green_scale;
    float blue_bias, blue_scale;
    float alpha_bias, alpha_scale;
    float depth_bias, depth_scale;
    int32_t index_shift, index_offset;
    uint8_t map_color, map_stencil;
    float zoom_x, zoom_y;
};

constexpr int32_t VORN_MAX_PIXEL_MAP_TABLE = 256;

struct gl_pixel_map {
    int32_t size;  // 1..256 entries in use
    float entries[VORN_MAX_PIXEL_MAP_TABLE];
};

// The maps in their stored order.
enum : uint32_t {
    VORN_PIXEL_MAP_R_TO_R, VORN_PIXEL_MAP_G_TO_G, VORN_PIXEL_MAP_B_TO_B, VORN_PIXEL_MAP_A_TO_A,
    VORN_PIXEL_MAP_I_TO_R, VORN_PIXEL_MAP_I_TO_G, VORN_PIXEL_MAP_I_TO_B, VORN_PIXEL_MAP_I_TO_A,
    VORN_PIXEL_MAP_I_TO_I, VORN_PIXEL_MAP_S_TO_S, VORN_PIXEL_MAP_COUNT,
};

// Bits of the transfer-operation mask.
enum : uint32_t {
    TRANSFER_OP_SCALE_BIAS = 0x1,
    TRANSFER_OP_INDEX_SHIFT_OFFSET = 0x2,
    TRANSFER_OP_MAP_COLOR = 0x4,
    TRANSFER_OP_CLAMP = 0x800,  // added by callers, never in the context's mask
};

gl_pixel_map *_vorn_pixel_map_for_enum(gl_context_record *ctx, GLenum map);
void _vorn_store_pixel_map(gl_context_record *ctx, GLenum map, GLsizei mapsize, const GLfloat *values);
bool _vorn_validate_pixel_map_access(gl_context_record *ctx, const gl_pixel_packing *pack, GLsizei mapsize,
                                     GLenum type, GLsizei buf_size, const void *ptr);
void _vorn_compute_pixel_transfer_flags(gl_context_record *ctx);
void _vorn_update_pixel_state(gl_context_record *ctx, uint32_t new_state);
void _vorn_init_pixel_map(gl_pixel_map *map);
void _vorn_pixel_state_init(gl_context_record *ctx);
// The depth transfer is the identity: scale 1.0 and bias 0.0 (a NaN is not).
bool _vorn_depth_transfer_is_identity(const gl_context_record *ctx);

void GLAPIENTRY _vorn_PixelZoom(GLfloat xfactor, GLfloat yfactor);
void GLAPIENTRY _vorn_PixelTransferf(GLenum pname, GLfloat param);
void GLAPIENTRY _vorn_PixelTransferi(GLenum pname, GLint param);
void GLAPIENTRY _vorn_PixelMapfv(GLenum map, GLsizei mapsize, const GLfloat *values);
void GLAPIENTRY _vorn_PixelMapuiv(GLenum map, GLsizei mapsize, const GLuint *values);
void GLAPIENTRY _vorn_PixelMapusv(GLenum map, GLsizei mapsize, const GLushort *values);
void GLAPIENTRY _vorn_GetnPixelMapfvARB(GLenum map, GLsizei buf_size, GLfloat *values);
void GLAPIENTRY _vorn_GetnPixelMapuivARB(GLenum map, GLsizei buf_size, GLuint *values);
void GLAPIENTRY _vorn_GetnPixelMapusvARB(GLenum map, GLsizei buf_size, GLushort *values);
void GLAPIENTRY _vorn_GetPixelMapfv(GLenum map, GLfloat *values);
void GLAPIENTRY _vorn_GetPixelMapuiv(GLenum map, GLuint *values);
void GLAPIENTRY _vorn_GetPixelMapusv(GLenum map, GLushort *values);
