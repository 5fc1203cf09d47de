// gl_frame_buffer and gl_render_buffer: the framebuffer record with its sixteen attachment
// slots, draw and read buffers and derived state, the renderbuffer record, their counted
// references, window-system and user framebuffer set-up, resize, bounds and refresh.
#pragma once
#include <atomic>
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "os/os.h"
#include "vorn/main/blend.h"
#include "vorn/main/visual.h"

struct gl_context_record;
struct gl_frame_buffer;
struct gl_render_buffer;
struct gl_tex_object;
struct gl_tex_image;

typedef void (*gl_frame_buffer_delete_fn)(gl_frame_buffer *fb);
typedef void (*gl_render_buffer_delete_fn)(gl_render_buffer *rb);
// (Re)allocates storage of width x height; sets width, height and format; false when it
// cannot (the format stays VORN_FORMAT_NONE when the driver cannot store the internal format).
typedef bool (*gl_render_buffer_storage_fn)(gl_context_record *ctx, gl_render_buffer *rb,
                                            GLenum internal_format, GLuint width, GLuint height);

// Buffer indexes of a framebuffer's attachments; bit i of a buffer mask stands for index i.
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
    BUFFER_INDEX_NONE = 16,  // auxiliary buffers 1-3: a bit no framebuffer supports
};
constexpr uint32_t VORN_MAX_FB_DRAW_BUFFERS = 8;
constexpr uint32_t VORN_MAX_COLOR_ATTACHMENTS = 8;
constexpr GLuint VORN_TEXTURE_WRAPPER_NAME = 0xFFFFFFFFu;

struct gl_render_buffer {
    std::atomic<int32_t> ref_count;
    GLuint name;                  // 0 for window-system renderbuffers, 0xFFFFFFFF for texture wrappers
    GLuint width, height, depth;
    GLuint samples;
    GLenum internal_format;
    GLenum base_format;           // GL_RGBA, GL_DEPTH_STENCIL, ...
    uint32_t format;              // vorn_format_id of the storage; VORN_FORMAT_NONE without storage
    uint8_t defined;              // drawn into since its storage was made
    uint8_t software;             // storage kept by the core side, not the driver
    uint8_t purgeable;
    uint8_t attached_ever;        // storage changes then invalidate framebuffers
    uint8_t needs_end_render_to_texture;
    char *label;
    gl_tex_image *tex_image;      // the wrapped texture image, null for a plain renderbuffer
    gl_render_buffer_delete_fn delete_fn;        // called at the last reference
    gl_render_buffer_storage_fn alloc_storage;   // resizing and storage calls
};

struct gl_fb_attachment {
    GLenum type;  // GL_NONE, GL_RENDERBUFFER or GL_TEXTURE
    uint8_t complete;
    gl_render_buffer *renderbuffer;  // counted; the wrapper of a texture attachment
    gl_tex_object *texture = nullptr;  // counted; null for renderbuffer attachments
    GLuint level = 0;
    GLuint cube_face = 0;
    GLuint zoffset = 0;
    uint8_t layered = 0;
};

struct gl_frame_buffer {
    GLuint name;  // 0 for window-system framebuffers
    char *label;
    std::atomic<int32_t> ref_count;
    gl_frame_buffer_delete_fn delete_fn;  // called at the last reference
    CRITICAL_SECTION lock;  // attachment changes of user framebuffers
    GLsizei width, height;
    GLuint default_width, default_height, default_layers, default_samples;
    GLuint default_fixed_sample_locations;
    GLenum status;  // 0 not yet tested, GL_FRAMEBUFFER_COMPLETE or an incomplete code
    // An attached texture's images changed (in any context of the share group): the context
    // that draws or reads with the framebuffer renews its texture attachments.
    std::atomic<uint8_t> textures_changed;
    uint8_t has_attachments;
    gl_clamp_fb_flags color_flags;  // integer, all fixed-point, some snorm or float colour
    GLuint num_layers;               // of a layered framebuffer, else 0
    GLuint num_color_draw_buffers;   // colour buffers drawn to
    gl_visual_config visual;
    uint8_t srgb_capable;  // the colour buffers may be written with sRGB encoding

    // Drawing bounds: the framebuffer, intersected with scissor box 0 when it is enabled.
    GLint xmin, xmax, ymin, ymax;
    GLuint max_depth_value;  // largest value of the depth buffer
    GLfloat depth_max_f;     // the same as a float
    GLfloat mrd;             // minimum resolvable depth difference, 1 / depth_max_f

    gl_fb_attachment attachment[BUFFER_INDEX_COUNT];

    GLenum color_draw_buffer[VORN_MAX_FB_DRAW_BUFFERS];  // GL names of the draw buffers
    int32_t color_draw_buffer_index[VORN_MAX_FB_DRAW_BUFFERS];  // -1 when none
    gl_render_buffer *color_draw_buffers[VORN_MAX_FB_DRAW_BUFFERS];  // derived, not counted
    GLenum color_read_buffer;
    int32_t color_read_buffer_index;  // -1 when none
    gl_render_buffer *color_read_renderbuffer;  // derived, not counted
};

// Process-wide placeholders: the framebuffer and renderbuffer stored under generated but never
// bound names, and the framebuffer bound when a context has no drawable. Never freed.
extern gl_frame_buffer *_vorn_placeholder_framebuffer;
extern gl_render_buffer *_vorn_placeholder_renderbuffer;
extern gl_frame_buffer *_vorn_incomplete_framebuffer;

// Makes the slot refer to fb (may be null): the new reference is taken first, then the
// old one dropped, so that old and new may be the same framebuffer.
void _vorn_framebuffer_set_ref(gl_frame_buffer **slot, gl_frame_buffer *fb);
void _vorn_renderbuffer_set_ref(gl_render_buffer **slot, gl_render_buffer *rb);

// Sets up a window-system framebuffer (name 0, one reference) for the visual: draw and read
// buffer GL_BACK when double-buffered, else GL_FRONT.
void _vorn_init_window_system_framebuffer(gl_frame_buffer *fb, const gl_visual_config *visual);
// Sets up a user framebuffer: one reference, drawing to and reading from colour attachment 0,
// status 0 (not tested).
void _vorn_init_user_framebuffer(gl_frame_buffer *fb, GLuint name);
// The core's framebuffer and renderbuffer constructors (the tracker installs its own).
gl_frame_buffer *_vorn_user_framebuffer_new(gl_context_record *ctx, GLuint name);
void _vorn_renderbuffer_init(gl_render_buffer *rb, GLuint name);
gl_render_buffer *_vorn_renderbuffer_new_default(gl_context_record *ctx, GLuint name);
// Drops every attachment's references and the lock; for delete callbacks.
void _vorn_framebuffer_release_data(gl_frame_buffer *fb);
void _vorn_framebuffer_delete_default(gl_frame_buffer *fb);
void _vorn_renderbuffer_delete_default(gl_render_buffer *rb);
// Attaches rb (counted; null detaches) as the renderbuffer of the buffer index.
void _vorn_framebuffer_attach_renderbuffer(gl_frame_buffer *fb, uint32_t index, gl_render_buffer *rb);
void _vorn_framebuffer_detach_renderbuffer(gl_frame_buffer *fb, uint32_t index);
// Re-allocates each attached renderbuffer whose size differs and sets the framebuffer size;
// GL_OUT_OF_MEMORY "Resizing framebuffer" when one cannot be re-allocated.
void _vorn_resize_window_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLuint width,
                                     GLuint height);
// Derived state: draw/read renderbuffers of both framebuffers, completeness of user ones, and
// the effective colour clamping.
void _vorn_refresh_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb);
void _vorn_refresh_draw_read_framebuffers(gl_context_record *ctx, gl_frame_buffer *read,
                                          gl_frame_buffer *draw);
// Derived state: the drawing bounds of fb under the context's scissor box 0.
void _vorn_update_framebuffer_bounds(gl_context_record *ctx, gl_frame_buffer *fb);
// The visual of a user framebuffer from its attachments.
void _vorn_derive_framebuffer_visual(gl_context_record *ctx, gl_frame_buffer *fb);
// The depth maximum, its float and the minimum resolvable difference from the depth bits.
void _vorn_framebuffer_depth_max(gl_frame_buffer *fb);
// Depth and stencil slots hold the same renderbuffer or the same texture.
bool _vorn_depth_stencil_attachments_shared(const gl_frame_buffer *fb);
// The colour-clamping flags of a framebuffer, or null for none.
const gl_clamp_fb_flags *_vorn_framebuffer_clamp_flags(const gl_frame_buffer *fb);
// Debugging dump to stderr.
void _vorn_print_framebuffer(const gl_frame_buffer *fb);
