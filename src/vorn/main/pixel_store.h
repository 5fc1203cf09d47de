// Client pixel layouts: the pack, unpack and default records and glPixelStore.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

// The pack-invert pname of the GL_VORN_pack_invert extension (registry value 0x8758).
#ifndef GL_PACK_INVERT_VORN
#define GL_PACK_INVERT_VORN 0x8758
#endif

struct gl_context_record;
struct gl_buffer;

// How client memory (or a pixel buffer) lays out the pixels of one transfer.
struct gl_pixel_packing {
    int32_t alignment;  // 1, 2, 4 or 8
    int32_t row_length;  // 0: the image width
    int32_t skip_pixels;
    int32_t skip_rows;
    int32_t image_height;  // 0: the image height
    int32_t skip_images;
    bool swap_bytes;
    bool lsb_first;
    bool invert;  // pack only: rows delivered bottom-up
    int32_t compressed_block_width;  // 0 when not given
    int32_t compressed_block_height;
    int32_t compressed_block_depth;
    int32_t compressed_block_size;
    gl_buffer *buffer_obj;  // counted; the shared null buffer when no pixel buffer is bound
};

// The initial pack, unpack and default records; the pixel buffers become the null buffer.
void _vorn_reset_pixel_store_state(gl_context_record *ctx);
// Drops the three records' buffer references (context teardown).
void _vorn_free_pixel_store_state(gl_context_record *ctx);
// Compressed transfers: the skip values must be whole blocks of the record's block size.
bool _vorn_check_compressed_pixel_store(gl_context_record *ctx, GLuint dims, const gl_pixel_packing *packing,
                                        const char *caller);

void GLAPIENTRY _vorn_PixelStorei(GLenum pname, GLint param);
void GLAPIENTRY _vorn_PixelStoref(GLenum pname, GLfloat param);
