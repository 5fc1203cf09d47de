// The update operations of the validation atoms that send depth-stencil, rasterizer, blend,
// framebuffer, viewport, scissor, clip, stipple, multisample and tessellation state.
#pragma once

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
void st_update_tess(st_tracker_context *st);
