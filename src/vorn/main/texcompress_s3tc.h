// S3TC through the optional codec library "dxtn.dll": the per-context loader, the texel
// fetches and the compression step of the DXT stores.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;

// Sets the context's S3TC-available flag; a failed load is tried again by the next context.
void _vorn_load_dxtn_library(gl_context_record *ctx);

// Compresses width x height texels of comps (3 or 4) bytes, rows tightly packed, into
// blocks of the compressed GL format (0x83F0-0x83F3), one row of blocks per dst_row_stride.
// Without the library it warns (naming the store) and writes zero blocks, so that no stale
// memory is read back later.
void _vorn_dxt_compress_image(const char *store_name, int comps, int width, int height, const uint8_t *src,
                              GLenum gl_format, uint8_t *dst, int dst_row_stride);
