// Transform-feedback objects: the record, the context block, object and state entry points.
#pragma once
#include <cstdint>
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_name_table;
struct gl_buffer;
struct gl_glsl_program;

constexpr uint32_t VORN_MAX_XFB_BUFFERS = 4;

// The core's part of an object; the driver allocates a larger record that begins with it.
struct gl_xfb_object {
    uint32_t name;
    int32_t refcount;  // creation's reference plus one while current
    char *label;
    uint8_t active;
    uint8_t paused;
    uint8_t ended_once;
    uint8_t ever_bound;
    uint32_t remaining_prims;
    gl_glsl_program *program;  // not counted
    uint32_t buffer_names[VORN_MAX_XFB_BUFFERS];
    gl_buffer *buffers[VORN_MAX_XFB_BUFFERS];  // counted
    int64_t offset[VORN_MAX_XFB_BUFFERS];
    int64_t size[VORN_MAX_XFB_BUFFERS];
    int64_t requested_size[VORN_MAX_XFB_BUFFERS];
};

struct gl_xfb_state {
    GLenum mode;
    gl_buffer *bound_buffer;  // counted
    gl_name_table *xfb_table;
    gl_xfb_object *current;   // counted
    gl_xfb_object *default_object;
};

void _vorn_reference_xfb_object(gl_context_record *ctx, gl_xfb_object **slot, gl_xfb_object *obj);
// False when the driver cannot create the default object: the context cannot be used.
bool _vorn_init_xfb(gl_context_record *ctx);
void _vorn_free_xfb(gl_context_record *ctx);
bool _vorn_program_in_use_by_xfb(gl_context_record *ctx, const gl_glsl_program *program);
// The program current for the last vertex-processing stage (geometry, tessellation
// evaluation, tessellation control, vertex), or null: the one whose outputs are captured.
gl_glsl_program *_vorn_xfb_source_program(const gl_context_record *ctx);

void GLAPIENTRY _vorn_GenTransformFeedbacks(GLsizei n, GLuint *names);
void GLAPIENTRY _vorn_CreateTransformFeedbacks(GLsizei n, GLuint *names);
void GLAPIENTRY _vorn_DeleteTransformFeedbacks(GLsizei n, const GLuint *names);
GLboolean GLAPIENTRY _vorn_IsTransformFeedback(GLuint name);
void GLAPIENTRY _vorn_BindTransformFeedback(GLenum target, GLuint name);
void GLAPIENTRY _vorn_BeginTransformFeedback(GLenum mode);
void GLAPIENTRY _vorn_EndTransformFeedback();
void GLAPIENTRY _vorn_PauseTransformFeedback();
void GLAPIENTRY _vorn_ResumeTransformFeedback();
void GLAPIENTRY _vorn_GetTransformFeedbackiv(GLuint xfb, GLenum pname, GLint *param);
void GLAPIENTRY _vorn_GetTransformFeedbacki_v(GLuint xfb, GLenum pname, GLuint index, GLint *param);
void GLAPIENTRY _vorn_GetTransformFeedbacki64_v(GLuint xfb, GLenum pname, GLuint index, GLint64 *param);
