// Draw-quad helpers, whole-resource sampler-view templates and mipmap chains built by blits.
#pragma once
#include <stdint.h>

#include "pipe/format/u_format.h"
#include "pipe/p_state.h"

struct cso_binder;

// A template showing the whole resource through the format; channels the format lacks
// (green, blue reading constant 0) read the given selector instead.
void util_sampler_view_template_fill(pipe_sampler_view *templ, const pipe_resource *resource,
                                     pipe_format format, uint32_t missing);
void util_sampler_view_template_zero(pipe_sampler_view *templ, const pipe_resource *resource,
                                     pipe_format format);
void util_sampler_view_template_one(pipe_sampler_view *templ, const pipe_resource *resource,
                                    pipe_format format);

// Vertices are attribute_count four-float attributes each.
void util_draw_quad_from_buffer(pipe_context *pipe, cso_binder *binder, pipe_resource *buffer,
                                uint32_t slot, uint32_t offset, pipe_prim mode,
                                uint32_t attribute_count);
void util_draw_user_vertices(cso_binder *binder, const void *vertices, pipe_prim mode,
                             uint32_t vertex_count, uint32_t attribute_count);
void util_draw_textured_quad(pipe_context *pipe, cso_binder *binder, uint32_t slot, float x0,
                             float y0, float x1, float y1, float z);

// Fills levels base + 1 .. last, each from the one above; false only when the driver
// cannot render the format.
bool util_make_mipmaps_by_blit(pipe_context *pipe, pipe_resource *texture, pipe_format format,
                               uint32_t base_level, uint32_t last_level, uint32_t first_layer,
                               uint32_t last_layer);
