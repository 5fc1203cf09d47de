// Steps shared by the blitter's operations: entry checks, render-condition pause, state
// restores, quad drawing and the lazily built shaders.
#pragma once
#include <stdint.h>

#include "pipe/util/u_blitter.h"

void u_blitter_enter(u_blitter_ctx *b);
void u_blitter_leave(u_blitter_ctx *b);
void u_blitter_pause_render_condition(u_blitter_ctx *b);
void u_blitter_resume_render_condition(u_blitter_ctx *b);
void u_blitter_restore_vertex_side(u_blitter_ctx *b);
void u_blitter_restore_fragment_side(u_blitter_ctx *b);
void u_blitter_restore_sampling(u_blitter_ctx *b);
// Rebinds the saved framebuffer and drops its references.
void u_blitter_restore_framebuffer(u_blitter_ctx *b);
// Binds null geometry and tessellation shaders and no stream outputs where they exist.
void u_blitter_unbind_other_stages(u_blitter_ctx *b);
void u_blitter_place_rect(u_blitter_ctx *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          float depth);
void u_blitter_draw_quad(u_blitter_ctx *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         float depth, uint32_t instances);
void u_blitter_put_clear_color(u_blitter_ctx *b, const uint32_t *color);
void *u_blitter_get_vs_plain(u_blitter_ctx *b);
void *u_blitter_get_vs_layered(u_blitter_ctx *b);
void *u_blitter_get_vs_stream_out(u_blitter_ctx *b);
void *u_blitter_get_fs_empty(u_blitter_ctx *b);
void *u_blitter_get_fs_one_color(u_blitter_ctx *b);
void *u_blitter_get_fs_all_colors(u_blitter_ctx *b);
void *u_blitter_color_fetch_shader(u_blitter_ctx *b, pipe_format format, pipe_texture_target target,
                                   uint32_t src_samples, uint32_t dst_samples, uint32_t filter);
void *u_blitter_depth_fetch_shader(u_blitter_ctx *b, pipe_texture_target target, uint32_t samples);
void *u_blitter_depth_stencil_fetch_shader(u_blitter_ctx *b, pipe_texture_target target,
                                           uint32_t samples);
void *u_blitter_stencil_fetch_shader(u_blitter_ctx *b, pipe_texture_target target,
                                     uint32_t samples);
uint32_t u_blitter_zirc_target(pipe_texture_target target, uint32_t samples);
