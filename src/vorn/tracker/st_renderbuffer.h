// st_tracker_renderbuffer: a renderbuffer with its pipe texture and surface, the window
// renderbuffers made for drawables, and the renderbuffer mapping hooks.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"
#include "vorn/main/framebuffer.h"

struct pipe_mapping;
struct st_tracker_context;

struct st_tracker_renderbuffer {
    gl_render_buffer base;  // first: the core's record
    pipe_resource *texture;  // referenced; null until storage exists
    pipe_surface *surface;   // referenced
    pipe_format format;
    pipe_mapping *mapping;   // open region mapping, or null
    uint8_t *software;       // storage of a software renderbuffer (accumulation)
    uint32_t software_stride;
    // Rendering into a texture image: the wrapper's texture is the object's resource.
    uint8_t rtt_active;
    uint8_t rtt_layered;
    int32_t rtt_face, rtt_slice;
};

inline st_tracker_renderbuffer *st_renderbuffer_of(gl_render_buffer *rb) {
    return reinterpret_cast<st_tracker_renderbuffer *>(rb);
}

// A renderbuffer's surface for drawing through st; a renderbuffer object whose surface went with
// the context that made it gets one made through st's context. Null without storage.
pipe_surface *st_renderbuffer_surface(struct st_tracker_context *st, gl_render_buffer *rb);
// Releases rb's surface when st's context made it: surfaces are freed through their context,
// and shared renderbuffers outlive it.
void st_renderbuffer_drop_context_surface(struct st_tracker_context *st, gl_render_buffer *rb);

// A window-system renderbuffer of the pipe format; software renderbuffers keep their storage
// in memory. Null when the format is unknown or memory runs out.
gl_render_buffer *st_new_renderbuffer_fb(pipe_format format, uint32_t samples, bool software);
// A renderbuffer object (or a texture wrapper) for gl_driver_hooks.NewRenderbuffer; its storage
// is a pipe texture with a surface.
gl_render_buffer *st_NewRenderbuffer(gl_context_record *ctx, GLuint name);
// The internal format of a window renderbuffer of the pipe format; 0 for formats a drawable
// cannot have.
GLenum st_window_internal_format(pipe_format format);
// The GL base format of a renderbuffer's pipe format.
GLenum st_base_format_for_pipe(pipe_format format);

void st_MapRenderbufferRegion(gl_context_record *ctx, gl_render_buffer *rb, GLuint x, GLuint y,
                              GLuint width, GLuint height, GLbitfield mode, GLubyte **map_out,
                              GLint *row_stride_out);
void st_UnmapRenderbufferRegion(gl_context_record *ctx, gl_render_buffer *rb);

// Render-to-texture hooks: the attachment's texture level and layers become the wrapper
// renderbuffer's surface, refreshed whenever the framebuffer is validated.
void st_BeginRenderToTexture(gl_context_record *ctx, gl_frame_buffer *fb, void *attachment);
void st_EndRenderToTexture(gl_context_record *ctx, gl_render_buffer *rb);
// gl_driver_hooks.CheckFramebufferSupport: GL_FRAMEBUFFER_UNSUPPORTED when the driver cannot
// draw into an attached texture in its format.
void st_CheckFramebufferSupport(gl_context_record *ctx, gl_frame_buffer *fb);
// Makes the surface of a render-to-texture renderbuffer match its texture, level and layers.
void st_rb_refresh_surface(st_tracker_context *st, st_tracker_renderbuffer *srb);
