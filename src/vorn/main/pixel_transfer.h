// The pixel-transfer operations, in place on rows between unpacking and packing: RGBA scale
// and bias, the colour maps and clamping; colour-index shift, offset and maps; the stencil
// shift, offset and map; depth scale and bias. They read the context's pixel state.
#pragma once
#include <stdint.h>

struct gl_context_record;

void _vorn_rgba_transfer_ops_apply(const gl_context_record *ctx, uint32_t mask, uint32_t n, float (*rgba)[4]);
void _vorn_rgba_scale_bias(uint32_t n, float (*rgba)[4], float rscale, float gscale, float bscale, float ascale,
                           float rbias, float gbias, float bbias, float abias);
void _vorn_rgba_map_lookup(const gl_context_record *ctx, uint32_t n, float (*rgba)[4]);
void _vorn_index_to_rgba_lookup(const gl_context_record *ctx, uint32_t n, const uint32_t *index, float (*rgba)[4]);
void _vorn_index_shift_offset(const gl_context_record *ctx, uint32_t n, uint32_t *indices);
void _vorn_index_transfer_ops_apply(const gl_context_record *ctx, uint32_t mask, uint32_t n, uint32_t *indices);
void _vorn_stencil_transfer_ops_apply(const gl_context_record *ctx, uint32_t n, uint8_t *stencil);
void _vorn_depth_scale_bias_float(const gl_context_record *ctx, uint32_t n, float *depth);
void _vorn_depth_scale_bias_uint(const gl_context_record *ctx, uint32_t n, uint32_t *depth);
