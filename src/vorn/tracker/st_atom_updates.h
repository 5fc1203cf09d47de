// The update operations of the validation atoms that send depth-stencil, rasterizer, blend,
// framebuffer, viewport, scissor, clip, stipple, multisample, tessellation, program,
// constant, uniform-buffer and vertex-array state.
#pragma once

#include <stdint.h>

struct gl_param_list;
struct st_tracker_context;

void st_update_depth_stencil(st_tracker_context *st);
void st_update_rasterizer(st_tracker_context *st);
void st_update_blend(st_tracker_context *st);
void st_update_framebuffer(st_tracker_context *st);
void st_update_viewport(st_tracker_context *st);
void st_update_scissor(st_tracker_context *st);
void st_update_clip(st_tracker_context *st);
void st_update_polygon_stipple(st_tracker_context *st);
void st_update_msaa(st_tracker_context *st);
void st_update_sample_shading(st_tracker_context *st);
void st_update_tess(st_tracker_context *st);
void st_update_vp(st_tracker_context *st);
void st_update_fp(st_tracker_context *st);
void st_update_gp(st_tracker_context *st);
void st_update_tcp(st_tracker_context *st);
void st_update_tep(st_tracker_context *st);
void st_update_vs_constants(st_tracker_context *st);
void st_update_fs_constants(st_tracker_context *st);
void st_update_gs_constants(st_tracker_context *st);
void st_update_tcs_constants(st_tracker_context *st);
void st_update_tes_constants(st_tracker_context *st);
void st_update_array(st_tracker_context *st);
void st_update_vertex_texture(st_tracker_context *st);
void st_update_texture(st_tracker_context *st);
void st_update_geometry_texture(st_tracker_context *st);
void st_update_tessctrl_texture(st_tracker_context *st);
void st_update_tesseval_texture(st_tracker_context *st);
void st_update_sampler(st_tracker_context *st);
void st_update_pixel_transfer(st_tracker_context *st);
void st_bind_vs_ubos(st_tracker_context *st);
void st_bind_tcs_ubos(st_tracker_context *st);
void st_bind_tes_ubos(st_tracker_context *st);
void st_bind_fs_ubos(st_tracker_context *st);
void st_bind_gs_ubos(st_tracker_context *st);
// Sends a parameter list as constant buffer 0 of a pipe stage (none for an empty list).
void st_upload_constants(st_tracker_context *st, gl_param_list *list, uint32_t stage);
// Drops the views the texture atoms hold (context destruction).
void st_release_bound_sampler_views(st_tracker_context *st);
