// gl_frame_buffer: the framebuffer record as far as the context core reads it, and its
// counted references. The framebuffer-object code grows this record.
#pragma once
#include <atomic>
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/main/visual.h"

struct gl_context_record;
struct gl_frame_buffer;

typedef void (*gl_frame_buffer_delete_fn)(gl_frame_buffer *fb);

struct gl_frame_buffer {
    GLuint name;  // 0 for window-system framebuffers
    char *label;
    std::atomic<int32_t> ref_count;
    gl_frame_buffer_delete_fn delete_fn;  // called at the last reference
    GLsizei width, height;
    GLenum status;  // GL_FRAMEBUFFER_COMPLETE when complete
    GLuint num_color_draw_buffers;  // colour buffers drawn to
    gl_visual_config visual;
};

// The process-wide incomplete-framebuffer placeholder; always visual-compatible.
extern gl_frame_buffer *_vorn_incomplete_framebuffer;

// Makes the slot refer to fb (may be null): the new reference is taken first, then the
// old one dropped, so that old and new may be the same framebuffer.
void _vorn_framebuffer_set_ref(gl_frame_buffer **slot, gl_frame_buffer *fb);
