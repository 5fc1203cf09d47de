// The update operations of the validation atoms that send framebuffer, viewport, scissor,
// clip, stipple, multisample and tessellation state.
#pragma once

struct st_tracker_context;

void st_update_framebuffer(st_tracker_context *st);
void st_update_viewport(st_tracker_context *st);
void st_update_scissor(st_tracker_context *st);
void st_update_clip(st_tracker_context *st);
void st_update_polygon_stipple(st_tracker_context *st);
void st_update_msaa(st_tracker_context *st);
void st_update_tess(st_tracker_context *st);
