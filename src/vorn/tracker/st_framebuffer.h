// st_frame_buffer: a window-system framebuffer over a drawable, kept in step with it
// through the drawable's stamp and its own.
#pragma once
#include <stdint.h>

#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_api.h"

struct st_tracker_context;
struct gl_visual_config;

struct st_frame_buffer {
    gl_frame_buffer base;  // first: the core's window-system framebuffer
    st_drawable *drawable;  // not owned
    st_attachment_kind attachments[7];
    uint32_t attachment_count;
    int32_t stamp;  // bumped when the attachment list or a surface changes
    int32_t drawable_stamp_seen;
};

// The st_frame_buffer behind a window-system framebuffer; null for user framebuffers, the
// incomplete placeholder and null.
st_frame_buffer *st_frame_buffer_of(gl_frame_buffer *fb);

int32_t st_buffer_index_to_attachment(uint32_t index);
uint32_t st_attachment_to_buffer_index(uint32_t kind);
pipe_format pipe_format_srgb_twin(pipe_format format);
gl_visual_config st_visual_from_config(const st_buffer_config *config);

st_frame_buffer *st_frame_buffer_create(st_tracker_context *st, st_drawable *drawable);
bool st_frame_buffer_add_renderbuffer(st_frame_buffer *fb, uint32_t index);
void st_frame_buffer_update_attachments(st_frame_buffer *fb);
void st_frame_buffer_validate(st_frame_buffer *fb, st_tracker_context *st);
void st_frame_buffer_check_stamps(st_tracker_context *st, st_frame_buffer *draw, st_frame_buffer *read);
void st_validate_window_framebuffers(st_tracker_context *st);
void st_flush_front(st_tracker_context *st);
// Adds the colour renderbuffer of a buffer index (0-3) a window framebuffer lacks; true when
// it exists afterwards. False for user framebuffers.
bool st_frame_buffer_add_color_renderbuffer(st_tracker_context *st, gl_frame_buffer *fb, uint32_t index);
// gl_driver_hooks.DrawBuffers and ReadBuffer: window buffers named by the selection are made
// on demand.
void st_DrawBuffers(gl_context_record *ctx, GLsizei n, const GLenum *buffers);
void st_ReadBuffer(gl_context_record *ctx, GLenum buffer);
// A surface over the host's image, or null when the host has none; the host's texture
// reference is released.
pipe_surface *st_get_egl_image_surface(st_tracker_context *st, void *image);
// gl_driver_hooks.Viewport: window framebuffers re-fetch when the host asks for it.
void st_Viewport(gl_context_record *ctx);
