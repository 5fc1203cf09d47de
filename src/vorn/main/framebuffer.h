// gl_frame_buffer and gl_render_buffer: the framebuffer record with its attachments, draw and
// read buffers, and their counted references. Window-system framebuffers are set up and sized
// here; framebuffer objects and the draw/read-buffer calls grow this code.
#pragma once
#include <atomic>
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/main/visual.h"

struct gl_context_record;
struct gl_frame_buffer;
struct gl_render_buffer;

typedef void (*gl_frame_buffer_delete_fn)(gl_frame_buffer *fb);
typedef void (*gl_render_buffer_delete_fn)(gl_render_buffer *rb);
// (Re)allocates storage of width x height; false when it cannot.
typedef bool (*gl_render_buffer_storage_fn)(gl_context_record *ctx, gl_render_buffer *rb,
                                            GLenum internal_format, GLuint width, GLuint height);

// Buffer indexes of a framebuffer's attachments.
enum gl_buffer_index : uint32_t {
    BUFFER_INDEX_FRONT_LEFT = 0,
    BUFFER_INDEX_BACK_LEFT = 1,
    BUFFER_INDEX_FRONT_RIGHT = 2,
    BUFFER_INDEX_BACK_RIGHT = 3,
    BUFFER_INDEX_DEPTH = 4,
    BUFFER_INDEX_STENCIL = 5,
    BUFFER_INDEX_ACCUM = 6,
    BUFFER_INDEX_AUX0 = 7,
    BUFFER_INDEX_COLOR0 = 8,
    BUFFER_INDEX_COUNT = 16,
    BUFFER_INDEX_NONE = 16,
};
constexpr uint32_t VORN_MAX_FB_DRAW_BUFFERS = 8;

struct gl_render_buffer {
    std::atomic<int32_t> ref_count;
    GLuint name;                  // 0 for window-system renderbuffers
    GLuint width, height, depth;
    GLuint samples;
    GLenum internal_format;
    GLenum base_format;           // GL_RGBA, GL_DEPTH_STENCIL, ...
    uint32_t format;              // vorn_format_id of the storage
    uint8_t defined;              // drawn into since its storage was made
    uint8_t software;             // storage kept by the core side, not the driver
    gl_render_buffer_delete_fn delete_fn;        // called at the last reference
    gl_render_buffer_storage_fn alloc_storage;   // resizing and storage calls
};

enum : GLenum { VORN_ATTACHMENT_NONE = GL_NONE };

struct gl_fb_attachment {
    GLenum type;  // GL_NONE or GL_RENDERBUFFER
    uint8_t complete;
    gl_render_buffer *renderbuffer;  // counted reference
};

struct gl_frame_buffer {
    GLuint name;  // 0 for window-system framebuffers
    char *label;
    std::atomic<int32_t> ref_count;
    gl_frame_buffer_delete_fn delete_fn;  // called at the last reference
    GLsizei width, height;
    GLenum status;  // GL_FRAMEBUFFER_COMPLETE when complete
    GLuint num_color_draw_buffers;  // colour buffers drawn to
    gl_visual_config visual;
    uint8_t srgb_capable;  // the colour buffers may be written with sRGB encoding

    // Drawing bounds: the framebuffer, intersected with scissor box 0 when it is enabled.
    GLint xmin, xmax, ymin, ymax;
    GLuint max_depth_value;  // largest value of the depth buffer (0 without one)
    GLfloat depth_max_f;     // the same as a float

    gl_fb_attachment attachment[BUFFER_INDEX_COUNT];

    GLenum color_draw_buffer[VORN_MAX_FB_DRAW_BUFFERS];  // GL names of the draw buffers
    uint32_t color_draw_buffer_index[VORN_MAX_FB_DRAW_BUFFERS];  // BUFFER_INDEX_NONE when none
    gl_render_buffer *color_draw_buffers[VORN_MAX_FB_DRAW_BUFFERS];  // derived, not counted
    GLenum color_read_buffer;
    uint32_t color_read_buffer_index;  // BUFFER_INDEX_NONE when none
    gl_render_buffer *color_read_renderbuffer;  // derived, not counted
};

// The process-wide incomplete-framebuffer placeholder; always visual-compatible.
extern gl_frame_buffer *_vorn_incomplete_framebuffer;

// Makes the slot refer to fb (may be null): the new reference is taken first, then the
// old one dropped, so that old and new may be the same framebuffer.
void _vorn_framebuffer_set_ref(gl_frame_buffer **slot, gl_frame_buffer *fb);
void _vorn_renderbuffer_set_ref(gl_render_buffer **slot, gl_render_buffer *rb);

// Sets up a zeroed window-system framebuffer (name 0, one reference) for the visual: draw
// and read buffer GL_BACK when double-buffered, else GL_FRONT.
void _vorn_init_window_system_framebuffer(gl_frame_buffer *fb, const gl_visual_config *visual);
// Attaches rb (counted; null detaches) as the renderbuffer of the buffer index.
void _vorn_framebuffer_attach_renderbuffer(gl_frame_buffer *fb, uint32_t index, gl_render_buffer *rb);
// Drops every attachment's renderbuffer; for delete operations.
void _vorn_framebuffer_release_attachments(gl_frame_buffer *fb);
// Re-allocates each attached renderbuffer whose size differs and sets the framebuffer size;
// GL_OUT_OF_MEMORY "Resizing framebuffer" when one cannot be re-allocated.
void _vorn_resize_window_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLuint width,
                                     GLuint height);
// The buffer indexes that a draw-buffer name of a window-system framebuffer writes, as a mask.
uint32_t _vorn_window_draw_buffer_mask(const gl_frame_buffer *fb, GLenum buffer);
// Sets the draw buffers of fb from GL names (n at most the draw-buffer limit).
void _vorn_framebuffer_set_draw_buffers(gl_frame_buffer *fb, uint32_t n, const GLenum *buffers);
// Sets the read buffer of fb from a GL name.
void _vorn_framebuffer_set_read_buffer(gl_frame_buffer *fb, GLenum buffer);
// Derived state: the draw and read renderbuffers of both framebuffers from their indexes.
void _vorn_refresh_draw_read_framebuffers(gl_context_record *ctx, gl_frame_buffer *read,
                                          gl_frame_buffer *draw);
// Derived state: the drawing bounds of fb under the context's scissor box 0.
void _vorn_update_framebuffer_bounds(gl_context_record *ctx, gl_frame_buffer *fb);
