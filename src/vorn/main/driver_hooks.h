// gl_driver_hooks: the 175-slot table through which the core asks the driver side to act.
//
// The state tracker fills a zeroed table and hands it to _vorn_setup_context, which copies
// it into the context. Slots 135 and 136 are data words shared with the vertex-buffer and
// vertex-capture modules. Slots marked "never set" stay null; the core tests them before use.
// Slots called without a null test: GetString, NotifyStateChange, ClearTexSubImage,
// AttachRenderbufferToTexImage, FlushVertices, DispatchCompute.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "gl/vorn_gl.h"

// Lays out the table of function pointers by which the core reaches the driver, with two slots of
// plain data in the middle. The core validates a call and stores its state, then calls the
// matching slot with the context first, so a hook can read from the context whatever its arguments
// leave out. Objects are made and destroyed through paired hooks, and mappings, queries and
// transform feedback are opened and closed the same way. Position in the table is part of the
// contract, and the assertions at the end hold the group boundaries in place.
struct gl_context_record;
struct gl_frame_buffer;
struct gl_render_buffer;
struct gl_tex_image;
struct gl_tex_object;
struct gl_stage_program;
struct gl_glsl_program;
struct gl_shader;
struct gl_buffer;
struct gl_query;
struct gl_perf_monitor;
struct gl_array_object;
struct gl_list_record;
struct gl_sync_object;
struct gl_xfb_object;
struct gl_sampler;
struct gl_pixel_packing;

// Value of exec_primitive[0] while no glBegin is open.
constexpr uint32_t VORN_OUTSIDE_BEGIN_END = 15;
// Value of exec_primitive[1] while compiling a primitive whose mode is not known.
constexpr uint32_t VORN_PRIM_UNKNOWN = 16;
// Bits of pending_flush[0]: queued immediate-mode vertices, pending current attributes.
constexpr uint32_t VORN_FLUSH_STORED_VERTICES = 1;
// The two flags are separate bits, so both kinds of work can be pending at once, giving the value
// 3.
constexpr uint32_t VORN_FLUSH_UPDATE_CURRENT = 2;

// Stands in for slots that have no signature of their own; it takes the same eight bytes as a real
// hook, so later slots keep their places.
typedef void (*gl_hook_proc)(void);

// Member order is the slot number, and a slot's byte offset is its number times 8. Inserting,
// removing or moving a member shifts every slot after it, so code built against the old order
// would call the wrong hook.
struct gl_driver_hooks {
    // General and pixel operations (0-11).
    const GLubyte *(*GetString)(gl_context_record *ctx, GLenum name);
    void (*NotifyStateChange)(gl_context_record *ctx, uint32_t new_state);
    // Keeps Finish at slot 3, byte offset 24.
    gl_hook_proc reserved2;
    void (*Finish)(gl_context_record *ctx);
    void (*Flush)(gl_context_record *ctx);
    void (*Clear)(gl_context_record *ctx, uint32_t buffer_mask);
    void (*Accum)(gl_context_record *ctx, GLenum op, GLfloat value);
    void (*RasterPos)(gl_context_record *ctx, const GLfloat position[4]);
    // glDrawPixels passes a position already rounded to whole pixels, a nonzero size and a checked
    // format and type. If unpack has a buffer bound, pixels is an offset into it and not an
    // address.
    void (*DrawPixels)(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, const gl_pixel_packing *unpack, const void *pixels);
    void (*ReadPixels)(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, const gl_pixel_packing *pack, void *pixels);
    // The source corner comes first, then the size, then the destination. glCopyPixels hands over
    // x and y without a range check, so the source rectangle may reach outside the read
    // framebuffer.
    void (*CopyPixels)(gl_context_record *ctx, GLint src_x, GLint src_y, GLsizei width, GLsizei height,
                       GLint dst_x, GLint dst_y, GLenum type);
    // The origin has already been subtracted and floored into x and y. The hook must leave the
    // raster position alone, since glBitmap moves it after the call.
    void (*Bitmap)(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
                   const gl_pixel_packing *unpack, const GLubyte *bitmap);

    // Textures (12-36).
    uint32_t (*SelectTextureFormat)(gl_context_record *ctx, GLenum target, GLint internal_format,
                                    GLenum format, GLenum type);
    // The bound on samples is not enforced, because an array parameter is just a pointer in C++;
    // the caller has to provide room for 16 entries.
    size_t (*QuerySampleCounts)(gl_context_record *ctx, GLenum target, GLenum internal_format,
                                int samples[16]);
    // One hook serves several dimensionalities, and dims tells them apart.
    void (*TexImage)(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLenum format,
                     GLenum type, const void *pixels, const gl_pixel_packing *unpack);
    void (*TexSubImage)(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLint x, GLint y,
                        GLint z, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                        GLenum type, const void *pixels, const gl_pixel_packing *unpack);
    // Unlike ReadPixels, this gets no packing argument, so an implementation has to find the pack
    // state through ctx.
    void (*GetTexSubImage)(gl_context_record *ctx, GLint x, GLint y, GLint z, GLsizei width,
                           GLsizei height, GLsizei depth, GLenum format, GLenum type, void *pixels,
                           gl_tex_image *image);
    // Neither a format nor a size comes with clear_value, so caller and driver must already agree
    // on its layout.
    void (*ClearTexSubImage)(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z,
                             GLsizei width, GLsizei height, GLsizei depth, const void *clear_value);
    void (*CopyTexSubImage)(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLint x,
                            GLint y, GLint z, gl_render_buffer *rb, GLint src_x, GLint src_y,
                            GLsizei width, GLsizei height);
    // Each end has both an image and a renderbuffer argument, so textures and renderbuffers can be
    // mixed. There is a z for each end but no depth, so copying several slices takes one call per
    // slice.
    void (*CopyImageSubData)(gl_context_record *ctx, gl_tex_image *src_image, gl_render_buffer *src_rb,
                             GLint src_x, GLint src_y, GLint src_z, gl_tex_image *dst_image,
                             gl_render_buffer *dst_rb, GLint dst_x, GLint dst_y, GLint dst_z,
                             GLsizei width, GLsizei height);
    void (*GenerateMipmap)(gl_context_record *ctx, GLenum target, gl_tex_object *texture);
    // Answers whether a texture of this size could be made, without making it. In GL a proxy that
    // does not fit is reported through zeroed proxy state, not through an error.
    GLboolean (*CheckProxyTexImage)(gl_context_record *ctx, GLenum target, GLint level,
                                    uint32_t format, GLint width, GLint height, GLint depth);
    void (*CompressedTexImage)(gl_context_record *ctx, GLuint dims, gl_tex_image *image,
                               GLsizei image_size, const void *data);
    void (*CompressedTexSubImage)(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLint x,
                                  GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth,
                                  GLenum format, GLsizei image_size, const void *data);
    void (*GetCompressedTexSubImage)(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y,
                                     GLint z, GLsizei width, GLsizei height, GLsizei depth, void *data);
    void (*BindTexture)(gl_context_record *ctx, GLuint unit, GLenum target, gl_tex_object *texture);
    // Creation goes through the driver so that it can allocate a larger record of its own behind
    // the base type; such an object has to be released by the matching delete hook.
    gl_tex_object *(*NewTextureObject)(gl_context_record *ctx, GLuint name, GLenum target);
    void (*DeleteTexture)(gl_context_record *ctx, gl_tex_object *texture);
    gl_tex_image *(*NewTextureImage)(gl_context_record *ctx);
    void (*DeleteTextureImage)(gl_context_record *ctx, gl_tex_image *image);
    GLboolean (*AllocTextureImageBuffer)(gl_context_record *ctx, gl_tex_image *image);
    void (*FreeTextureImageBuffer)(gl_context_record *ctx, gl_tex_image *image);
    // Results come back through the last two pointers. Row n of the region starts at *map_out + n
    // * *row_stride_out, so with a stride of 256 row 3 is 768 bytes in. The stride is signed,
    // which leaves room for bottom-up storage.
    void (*MapTextureImageSlice)(gl_context_record *ctx, gl_tex_image *image, GLuint slice, GLuint x,
                                 GLuint y, GLuint width, GLuint height, GLbitfield mode,
                                 GLubyte **map_out, GLint *row_stride_out);
    // Takes the slice again, so slices of one image can be mapped and unmapped independently.
    void (*UnmapTextureImageSlice)(gl_context_record *ctx, gl_tex_image *image, GLuint slice);
    // Sizes are given for the base level only; each further level halves them, never below 1. A 16
    // by 8 texture with 5 levels has 16x8, 8x4, 4x2, 2x1 and 1x1.
    GLboolean (*AllocTexStorage)(gl_context_record *ctx, gl_tex_object *texture, GLsizei levels,
                                 GLsizei width, GLsizei height, GLsizei depth);
    GLboolean (*TextureView)(gl_context_record *ctx, gl_tex_object *view, gl_tex_object *source);
    // Keeps the renderbuffer group starting at slot 37, byte offset 296.
    gl_hook_proc reserved36;

    // Renderbuffers and programs (37-46).
    void (*MapRenderbufferRegion)(gl_context_record *ctx, gl_render_buffer *rb, GLuint x, GLuint y,
                                  GLuint width, GLuint height, GLbitfield mode, GLubyte **map_out,
                                  GLint *row_stride_out);
    // Names no region, unlike the texture form, so the driver can only identify the mapping by its
    // renderbuffer.
    void (*UnmapRenderbufferRegion)(gl_context_record *ctx, gl_render_buffer *rb);
    GLboolean (*AttachRenderbufferToTexImage)(gl_context_record *ctx, gl_render_buffer *rb,
                                              gl_tex_image *image);
    void (*BindProgram)(gl_context_record *ctx, GLenum target, gl_stage_program *program);
    gl_stage_program *(*NewProgram)(gl_context_record *ctx, GLenum target, GLuint name);
    void (*DeleteProgram)(gl_context_record *ctx, gl_stage_program *program);
    // The result lets the driver turn down a program string that the core has already parsed.
    GLboolean (*NotifyProgramString)(gl_context_record *ctx, GLenum target, gl_stage_program *program);
    void (*NotifySamplerUniform)(gl_context_record *ctx, GLenum target, gl_stage_program *program);
    GLboolean (*ProgramWithinNativeLimits)(gl_context_record *ctx, GLenum target,
                                           gl_stage_program *program);
    GLboolean (*LinkProgram)(gl_context_record *ctx, gl_glsl_program *program);

    // State-change notifications (47-87), called after the core stored the new state.
    void (*AlphaFunc)(gl_context_record *ctx, GLenum func, GLfloat ref);
    void (*BlendColor)(gl_context_record *ctx, const GLfloat color[4]);
    void (*BlendEquationSeparate)(gl_context_record *ctx, GLenum mode_rgb, GLenum mode_a);
    // The forms ending in i change one draw buffer; those without an index apply to all of them.
    void (*BlendEquationSeparatei)(gl_context_record *ctx, GLuint buffer, GLenum mode_rgb, GLenum mode_a);
    void (*BlendFuncSeparate)(gl_context_record *ctx, GLenum src_rgb, GLenum dst_rgb, GLenum src_a,
                              GLenum dst_a);
    void (*BlendFuncSeparatei)(gl_context_record *ctx, GLuint buffer, GLenum src_rgb, GLenum dst_rgb,
                               GLenum src_a, GLenum dst_a);
    void (*ClipPlane)(gl_context_record *ctx, GLenum plane, const GLfloat *equation);
    void (*ColorMask)(gl_context_record *ctx, GLboolean r, GLboolean g, GLboolean b, GLboolean a);
    void (*ColorMaskIndexed)(gl_context_record *ctx, GLuint buffer, GLboolean r, GLboolean g,
                             GLboolean b, GLboolean a);
    void (*ColorMaterial)(gl_context_record *ctx, GLenum face, GLenum mode);
    void (*CullFace)(gl_context_record *ctx, GLenum mode);
    void (*FrontFace)(gl_context_record *ctx, GLenum mode);
    void (*DepthFunc)(gl_context_record *ctx, GLenum func);
    void (*DepthMask)(gl_context_record *ctx, GLboolean flag);
    // Passes no values: the hook has to read the new range from the context, which is why the core
    // must store it before calling. Scissor and Viewport work the same way.
    void (*DepthRange)(gl_context_record *ctx);
    void (*DrawBuffer)(gl_context_record *ctx, GLenum buffer);
    void (*DrawBuffers)(gl_context_record *ctx, GLsizei n, const GLenum *buffers);
    void (*Enable)(gl_context_record *ctx, GLenum cap, GLboolean state);
    void (*Fogfv)(gl_context_record *ctx, GLenum pname, const GLfloat *params);
    void (*Hint)(gl_context_record *ctx, GLenum target, GLenum mode);
    void (*Lightfv)(gl_context_record *ctx, GLenum light, GLenum pname, const GLfloat *params);
    void (*LightModelfv)(gl_context_record *ctx, GLenum pname, const GLfloat *params);
    void (*LineStipple)(gl_context_record *ctx, GLint factor, GLushort pattern);
    void (*LineWidth)(gl_context_record *ctx, GLfloat width);
    void (*LogicOp)(gl_context_record *ctx, GLenum opcode);
    void (*PointParameterfv)(gl_context_record *ctx, GLenum pname, const GLfloat *params);
    void (*PointSize)(gl_context_record *ctx, GLfloat size);
    void (*PolygonMode)(gl_context_record *ctx, GLenum face, GLenum mode);
    // Serves the clamped and the plain call alike; in GL a clamp of 0 means no clamping.
    void (*PolygonOffset)(gl_context_record *ctx, GLfloat factor, GLfloat units, GLfloat clamp);
    // The mask is GL's 32 by 32 bit pattern, 128 bytes.
    void (*PolygonStipple)(gl_context_record *ctx, const GLubyte *mask);
    void (*ReadBuffer)(gl_context_record *ctx, GLenum buffer);
    void (*RenderMode)(gl_context_record *ctx, GLenum mode);
    void (*Scissor)(gl_context_record *ctx);
    void (*ShadeModel)(gl_context_record *ctx, GLenum mode);
    void (*StencilFuncSeparate)(gl_context_record *ctx, GLenum face, GLenum func, GLint ref, GLuint mask);
    void (*StencilMaskSeparate)(gl_context_record *ctx, GLenum face, GLuint mask);
    void (*StencilOpSeparate)(gl_context_record *ctx, GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    void (*TexGen)(gl_context_record *ctx, GLenum coord, GLenum pname, const GLfloat *params);
    void (*TexEnv)(gl_context_record *ctx, GLenum target, GLenum pname, const GLfloat *params);
    // Only the parameter's name is passed, so its new value is read from the texture object.
    void (*TexParameter)(gl_context_record *ctx, gl_tex_object *texture, GLenum pname);
    void (*Viewport)(gl_context_record *ctx);

    // Buffers, framebuffers, queries, monitors, vertex arrays and GLSL objects (88-134).
    gl_buffer *(*NewBufferObject)(gl_context_record *ctx, GLuint name);
    void (*DeleteBuffer)(gl_context_record *ctx, gl_buffer *buffer);
    // Covers both mutable and immutable storage, hence usage and storage_flags side by side. GL
    // allows null data, which leaves the contents undefined.
    GLboolean (*BufferData)(gl_context_record *ctx, GLenum target, GLsizeiptr size, const void *data,
                            GLenum usage, GLbitfield storage_flags, gl_buffer *buffer);
    void (*BufferSubData)(gl_context_record *ctx, GLintptr offset, GLsizeiptr size, const void *data,
                          gl_buffer *buffer);
    void (*GetBufferSubData)(gl_context_record *ctx, GLintptr offset, GLsizeiptr size, void *data,
                             gl_buffer *buffer);
    // Repeats a pattern of value_size bytes over the range: a size of 64 with a value_size of 16
    // writes it four times. GL requires the offset and size to be multiples of the pattern size.
    void (*ClearBufferSubData)(gl_context_record *ctx, GLintptr offset, GLsizeiptr size,
                               const void *clear_value, GLsizeiptr value_size, gl_buffer *buffer);
    // Source and destination may be the same buffer, but GL rejects overlapping ranges.
    void (*CopyBufferSubData)(gl_context_record *ctx, gl_buffer *src, gl_buffer *dst,
                              GLintptr read_offset, GLintptr write_offset, GLsizeiptr size);
    // A buffer can hold several mappings at once, and mapping_index picks one. The flush and unmap
    // hooks must be given the index used here, or they act on a different mapping.
    void *(*MapBufferRange)(gl_context_record *ctx, GLintptr offset, GLsizeiptr length,
                            GLbitfield access, gl_buffer *buffer, uint32_t mapping_index);
    void (*FlushMappedBufferRange)(gl_context_record *ctx, GLintptr offset, GLsizeiptr length,
                                   gl_buffer *buffer, uint32_t mapping_index);
    // In GL a false result means the contents were lost while mapped and have to be written again.
    GLboolean (*UnmapBuffer)(gl_context_record *ctx, gl_buffer *buffer, uint32_t mapping_index);
    GLenum (*BufferObjectPurgeable)(gl_context_record *ctx, gl_buffer *buffer, GLenum option);
    GLenum (*RenderbufferPurgeable)(gl_context_record *ctx, gl_render_buffer *rb, GLenum option);
    GLenum (*TextureObjectPurgeable)(gl_context_record *ctx, gl_tex_object *texture, GLenum option);
    GLenum (*BufferObjectUnpurgeable)(gl_context_record *ctx, gl_buffer *buffer, GLenum option);
    GLenum (*RenderbufferUnpurgeable)(gl_context_record *ctx, gl_render_buffer *rb, GLenum option);
    GLenum (*TextureObjectUnpurgeable)(gl_context_record *ctx, gl_tex_object *texture, GLenum option);
    gl_frame_buffer *(*NewFramebuffer)(gl_context_record *ctx, GLuint name);
    gl_render_buffer *(*NewRenderbuffer)(gl_context_record *ctx, GLuint name);
    // Gets both framebuffers whatever the target, so the hook can bind the pair in one go.
    void (*BindFramebuffer)(gl_context_record *ctx, GLenum target, gl_frame_buffer *draw,
                            gl_frame_buffer *read);
    void (*FramebufferRenderbuffer)(gl_context_record *ctx, gl_frame_buffer *fb, GLenum attachment,
                                    gl_render_buffer *rb);
    void (*BeginRenderToTexture)(gl_context_record *ctx, gl_frame_buffer *fb, void *attachment);
    void (*EndRenderToTexture)(gl_context_record *ctx, gl_render_buffer *rb);
    // Returns nothing, so the verdict has to be left in the framebuffer itself; glCopyPixels later
    // compares its status with GL_FRAMEBUFFER_COMPLETE.
    void (*CheckFramebufferSupport)(gl_context_record *ctx, gl_frame_buffer *fb);
    // Rectangles are given as corner pairs and not sizes, so swapped corners mirror the image:
    // source x from 0 to 4 onto destination x from 4 to 0 flips it left to right.
    void (*BlitFramebuffer)(gl_context_record *ctx, gl_frame_buffer *read, gl_frame_buffer *draw,
                            GLint src_x0, GLint src_y0, GLint src_x1, GLint src_y1, GLint dst_x0,
                            GLint dst_y0, GLint dst_x1, GLint dst_y1, GLbitfield mask, GLenum filter);
    void (*DiscardFramebuffer)(gl_context_record *ctx, GLenum target, GLsizei count,
                               const GLenum *attachments);
    gl_query *(*NewQueryObject)(gl_context_record *ctx, GLuint name);
    void (*DeleteQuery)(gl_context_record *ctx, gl_query *query);
    void (*BeginQuery)(gl_context_record *ctx, gl_query *query);
    // Records a timestamp in a single call, so it has no matching end, unlike BeginQuery and
    // EndQuery.
    void (*QueryCounter)(gl_context_record *ctx, gl_query *query);
    void (*EndQuery)(gl_context_record *ctx, gl_query *query);
    // Returns nothing, so whether the result is ready must be stored in the query. WaitQuery
    // differs in that it blocks until the result is there.
    void (*CheckQuery)(gl_context_record *ctx, gl_query *query);
    void (*WaitQuery)(gl_context_record *ctx, gl_query *query);
    gl_perf_monitor *(*NewPerfMonitor)(gl_context_record *ctx);
    void (*DeletePerfMonitor)(gl_context_record *ctx, gl_perf_monitor *monitor);
    GLboolean (*BeginPerfMonitor)(gl_context_record *ctx, gl_perf_monitor *monitor);
    void (*ResetPerfMonitor)(gl_context_record *ctx, gl_perf_monitor *monitor);
    void (*EndPerfMonitor)(gl_context_record *ctx, gl_perf_monitor *monitor);
    GLboolean (*PerfMonitorResultReady)(gl_context_record *ctx, gl_perf_monitor *monitor);
    // The buffer size goes in through size and the amount stored comes back through bytes_written,
    // so a caller can tell a short result from a full one.
    void (*GetPerfMonitorResult)(gl_context_record *ctx, gl_perf_monitor *monitor, GLint size,
                                 GLuint *data, GLint *bytes_written);
    gl_array_object *(*NewArrayObject)(gl_context_record *ctx, GLuint name);
    void (*DeleteArrayObject)(gl_context_record *ctx, gl_array_object *vao);
    void (*BindArrayObject)(gl_context_record *ctx, gl_array_object *vao);
    gl_shader *(*NewShaderObject)(gl_context_record *ctx, GLuint name, GLenum type);
    void (*DeleteShaderObject)(gl_context_record *ctx, gl_shader *shader);
    gl_glsl_program *(*NewProgramObject)(gl_context_record *ctx, GLuint name);
    void (*DeleteProgramObject)(gl_context_record *ctx, gl_glsl_program *program);
    void (*UseProgram)(gl_context_record *ctx, gl_glsl_program *program);

    // Data words (135-136): [0] immediate mode, [1] display-list compilation.
    uint32_t exec_primitive[2];
    // These four 32-bit words fill exactly two slots. In a zeroed table nothing is pending, but a
    // zero in exec_primitive[0] equals GL_POINTS and reads as an open primitive, so that word must
    // be set to 15 before it is tested.
    uint32_t pending_flush[2];

    // Vertex-buffer and vertex-capture module slots (137-145).
    void (*BeginVertices)(gl_context_record *ctx);
    void (*FlushVertices)(gl_context_record *ctx, uint32_t flags);
    void (*FlushListVertices)(gl_context_record *ctx);
    // True when the vertex capture took the primitive over (no begin instruction is stored).
    bool (*NotifyListBegin)(gl_context_record *ctx, GLenum mode);
    void (*LightingSpaceChange)(gl_context_record *ctx);
    void (*NewList)(gl_context_record *ctx, GLuint list, GLenum mode);
    void (*EndList)(gl_context_record *ctx);
    void (*EnterCallList)(gl_context_record *ctx, gl_list_record *list);
    // Is not told which list ended, so a module that needs to know, with nested calls for
    // instance, must keep track from EnterCallList on.
    void (*LeaveCallList)(gl_context_record *ctx);

    // Sync, conditional render, images, transform feedback and the rest (146-174).
    gl_sync_object *(*NewSyncObject)(gl_context_record *ctx, GLenum type);
    void (*FenceSync)(gl_context_record *ctx, gl_sync_object *sync, GLenum condition, GLbitfield flags);
    void (*DeleteSyncObject)(gl_context_record *ctx, gl_sync_object *sync);
    void (*CheckSync)(gl_context_record *ctx, gl_sync_object *sync);
    // Returns nothing, so the caller must look at the sync object to tell a signal from a timeout.
    // GL counts the timeout in nanoseconds.
    void (*ClientWaitSync)(gl_context_record *ctx, gl_sync_object *sync, GLbitfield flags, GLuint64 timeout);
    // Holds up the GL's own command processing, while ClientWaitSync blocks the calling thread.
    void (*ServerWaitSync)(gl_context_record *ctx, gl_sync_object *sync, GLbitfield flags, GLuint64 timeout);
    void (*BeginConditionalRender)(gl_context_record *ctx, gl_query *query, GLenum mode);
    void (*EndConditionalRender)(gl_context_record *ctx, gl_query *query);
    // The glDrawTex*OES path calls this with the vertex-program override set and pending state
    // already brought up to date, and clears the override afterwards.
    void (*DrawTex)(gl_context_record *ctx, GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height);
    void (*EGLImageTargetTexture2D)(gl_context_record *ctx, GLenum target, gl_tex_object *texture,
                                    gl_tex_image *image, void *image_handle);
    void (*EGLImageTargetRenderbufferStorage)(gl_context_record *ctx, gl_render_buffer *rb,
                                              void *image_handle);
    gl_xfb_object *(*NewTransformFeedback)(gl_context_record *ctx, GLuint name);
    void (*DeleteTransformFeedback)(gl_context_record *ctx, gl_xfb_object *xfb);
    void (*BeginTransformFeedback)(gl_context_record *ctx, GLenum mode, gl_xfb_object *xfb);
    void (*EndTransformFeedback)(gl_context_record *ctx, gl_xfb_object *xfb);
    void (*PauseTransformFeedback)(gl_context_record *ctx, gl_xfb_object *xfb);
    void (*ResumeTransformFeedback)(gl_context_record *ctx, gl_xfb_object *xfb);
    // Counts are per stream, since a geometry shader can send vertices to several streams.
    GLsizei (*TransformFeedbackVertexCount)(gl_context_record *ctx, gl_xfb_object *xfb, GLuint stream);
    void (*TextureBarrier)(gl_context_record *ctx);
    gl_sampler *(*NewSamplerObject)(gl_context_record *ctx, GLuint name);
    void (*DeleteSampler)(gl_context_record *ctx, gl_sampler *sampler);
    // GL timestamps are in nanoseconds, and 32 bits of those would wrap after about 4.3 seconds,
    // hence the 64-bit result.
    uint64_t (*GetTimestamp)(gl_context_record *ctx);
    void (*GetSampleLocation)(gl_context_record *ctx, gl_frame_buffer *fb, GLuint index, GLfloat out[2]);
    void (*VDPAUMapSurface)(gl_context_record *ctx, GLenum target, GLenum access, GLboolean output,
                            gl_tex_object *texture, gl_tex_image *image, const void *surface, GLuint index);
    // Takes the same arguments as the map hook, so the driver can find the surface again without
    // keeping a record of its own.
    void (*VDPAUUnmapSurface)(gl_context_record *ctx, GLenum target, GLenum access, GLboolean output,
                              gl_tex_object *texture, gl_tex_image *image, const void *surface, GLuint index);
    // GL_NO_ERROR means that no reset has happened.
    GLenum (*GetGraphicsResetStatus)(gl_context_record *ctx);
    void (*BindImageTexture)(gl_context_record *ctx, GLuint unit, gl_tex_object *texture, GLint level,
                             GLboolean layered, GLint layer, GLenum access, GLenum format);
    void (*MemoryBarrier)(gl_context_record *ctx, GLbitfield barriers);
    // Points to the group counts for x, y and z. GL defines a zero count in any of them as no
    // work, not as an error.
    void (*DispatchCompute)(gl_context_record *ctx, const GLuint num_groups[3]);
};

// Comes to 1400 bytes and holds only where pointers are eight bytes, so a 32-bit build stops here.
// It also catches a slot added or dropped.
static_assert(sizeof(gl_driver_hooks) == 175 * 8, "the hook table has 175 eight-byte slots");
// The checks from here on pin the start of a group, so a slip can be traced to the group before
// the first one that fails. Two hooks swapped inside a group pass unnoticed.
static_assert(offsetof(gl_driver_hooks, exec_primitive) == 135 * 8, "data words at slot 135");
// Also proves that the data words take exactly two slots: byte 1080 plus 16 is 1096, which is 137
// times 8.
static_assert(offsetof(gl_driver_hooks, BeginVertices) == 137 * 8, "module slots from 137");
static_assert(offsetof(gl_driver_hooks, NewSyncObject) == 146 * 8, "sync slots from 146");
static_assert(offsetof(gl_driver_hooks, NewBufferObject) == 88 * 8, "buffer slots from 88");
// Together with the check above, this fixes the notification group at 88 - 47 = 41 slots.
static_assert(offsetof(gl_driver_hooks, AlphaFunc) == 47 * 8, "notifications from 47");
