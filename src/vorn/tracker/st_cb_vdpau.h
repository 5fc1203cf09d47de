// Video-surface hooks: a mapped video or output surface lends its resource to a texture, and
// the video library's side of that exchange as the hooks use it.
#pragma once
#include <stdint.h>

struct gl_driver_hooks;
struct pipe_resource;
struct pipe_sampler_view;

// The video library's procedure lookup, handed over by glVDPAUInitNV: it answers 0 and sets
// *function for a procedure it has.
using st_vdpau_get_proc_address_fn = int32_t (*)(uint32_t device, uint32_t id, void **function);

// A video surface's buffer. Its planes are sampler views, luma first, then chroma; each plane
// holds the two fields of an interlaced frame as layers 0 and 1.
struct st_vdpau_video_buffer {
    pipe_sampler_view **(*get_sampler_view_planes)(st_vdpau_video_buffer *buffer);
};

// Procedure ids and the functions they give.
constexpr uint32_t ST_VDPAU_VIDEO_SURFACE_BUFFER = 0x2000;
constexpr uint32_t ST_VDPAU_OUTPUT_SURFACE_RESOURCE = 0x2001;
using st_vdpau_video_surface_fn = st_vdpau_video_buffer *(*)(uint32_t surface);
using st_vdpau_output_surface_fn = pipe_resource *(*)(uint32_t surface);

void st_install_vdpau_hooks(gl_driver_hooks *hooks);
