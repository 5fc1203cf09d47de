// Framebuffer objects: completeness, attachments, draw and read buffers, the framebuffer and
// renderbuffer object calls and the lookups they share.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/main/framebuffer.h"

struct gl_context_record;
struct gl_tex_object;

// ---- completeness (fbo_complete.cpp) ----
void _vorn_framebuffer_completeness_test(gl_context_record *ctx, gl_frame_buffer *fb);
// Sets the attachment's complete flag; kind is GL_COLOR, GL_DEPTH or GL_STENCIL.
void _vorn_attachment_completeness_test(gl_context_record *ctx, GLenum kind, gl_fb_attachment *att);
bool _vorn_color_base_format_allowed(const gl_context_record *ctx, GLenum base_format);
bool _vorn_format_color_renderable(const gl_context_record *ctx, uint32_t format, GLenum internal_format);
// Logs "FBO incomplete: %s [%d]\n" to the context's debug output.
void _vorn_log_framebuffer_incomplete(gl_context_record *ctx, const char *reason, int index);

// ---- renderbuffer objects (renderbuffer.cpp) ----
// The base format of a renderbuffer internal format in this context, 0 when not renderable.
GLenum _vorn_renderbuffer_base_format(const gl_context_record *ctx, GLenum internal_format);
gl_render_buffer *_vorn_lookup_renderbuffer(gl_context_record *ctx, GLuint name);
// Records "%s(non-existent renderbuffer %u)" for a missing name or a placeholder.
gl_render_buffer *_vorn_lookup_renderbuffer_err(gl_context_record *ctx, GLuint name, const char *caller);
void _vorn_renderbuffer_storage(gl_context_record *ctx, gl_render_buffer *rb, GLenum internal_format,
                                GLsizei width, GLsizei height, GLsizei samples, const char *caller);
constexpr GLsizei VORN_SINGLE_SAMPLE_MARKER = 1000;

// ---- attachments (fbo_attach.cpp) ----
gl_fb_attachment *_vorn_framebuffer_attachment_slot(const gl_context_record *ctx, gl_frame_buffer *fb,
                                                    GLenum attachment);
gl_fb_attachment *_vorn_window_system_attachment_slot(const gl_context_record *ctx, gl_frame_buffer *fb,
                                                      GLenum attachment);
// The slot's texture image exists and its z offset names one of the image's layers.
bool _vorn_attachment_renders_to_texture(const gl_fb_attachment *att);
void _vorn_remove_attachment(gl_context_record *ctx, gl_fb_attachment *att);
// Refreshes the wrapper renderbuffer from the texture image and starts render-to-texture.
void _vorn_update_texture_wrapper(gl_context_record *ctx, gl_frame_buffer *fb, gl_fb_attachment *att);
// Detaches every slot holding the object (a renderbuffer or texture); true when any did.
bool _vorn_detach_from_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, const void *object);
void _vorn_framebuffer_renderbuffer_default(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment,
                                            gl_render_buffer *rb);
// Texture image changes of a texture that is rendered to: every framebuffer object of the
// share group holding it takes the new images and is tested again.
void _vorn_update_fbo_texture(gl_context_record *ctx, gl_tex_object *tex);
// After such a change, the context that draws or reads with the framebuffer renews its texture
// attachments (their render targets on this context's pipe); nothing when none changed.
void _vorn_renew_texture_attachments(gl_context_record *ctx, gl_frame_buffer *fb);
bool _vorn_framebuffer_textures_changed(const gl_frame_buffer *fb);

// ---- draw and read buffers (drawbuffers.cpp) ----
// Stores a validated selection; null masks are computed from the enums.
void _vorn_set_framebuffer_draw_buffers(gl_context_record *ctx, gl_frame_buffer *fb, uint32_t count,
                                        const GLenum *buffers, const uint32_t *masks);
uint32_t _vorn_supported_buffer_mask(const gl_context_record *ctx, const gl_frame_buffer *fb);
// Sets the read buffer (no validation); for make-current and the tracker.
void _vorn_set_framebuffer_read_buffer(gl_context_record *ctx, gl_frame_buffer *fb, GLenum buffer);

// ---- framebuffer objects (fbobject.cpp) ----
gl_frame_buffer *_vorn_lookup_framebuffer(gl_context_record *ctx, GLuint name);
// Records "%s(non-existent framebuffer %u)" for name 0, a missing name or a placeholder.
gl_frame_buffer *_vorn_lookup_framebuffer_err(gl_context_record *ctx, GLuint name, const char *caller);
// The bound framebuffer a target names, or null.
gl_frame_buffer *_vorn_framebuffer_for_target(const gl_context_record *ctx, GLenum target);
GLenum _vorn_framebuffer_status(gl_context_record *ctx, gl_frame_buffer *fb);

// ---- blits (blit.cpp) ----
// Two rectangles, each by two corners in any order, overlap as closed intervals.
bool _vorn_blit_regions_overlap(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1);
