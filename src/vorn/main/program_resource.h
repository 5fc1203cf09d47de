// Program resources: every operation on a linked program's resource list, and the
// interface queries built on them. Older uniform, block, attribute and subroutine queries
// answer through the same operations.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "glsl/glsl_program_object.h"

struct gl_context_record;

// The transform-feedback markers "gl_NextBuffer" and "gl_SkipComponents1" to "4".
bool _vorn_is_xfb_marker_name(const char *name);
bool _vorn_is_interface_supported(const gl_context_record *ctx, GLenum iface);
const char *_vorn_get_resource_name(const gl_program_resource *res);
uint32_t _vorn_resource_array_size(const gl_program_resource *res);
uint32_t _vorn_resource_name_length(const gl_program_resource *res);
GLuint _vorn_resource_index(const gl_glsl_program *prog, const gl_program_resource *res);
const gl_program_resource *_vorn_find_resource_by_index(const gl_glsl_program *prog, GLenum iface, GLuint index);
// array_index (may be null) receives a subscript's number; it is left alone without one.
const gl_program_resource *_vorn_find_resource_by_name(const gl_glsl_program *prog, GLenum iface, const char *name,
                                                       uint32_t *array_index);
GLint _vorn_resource_location(const gl_glsl_program *prog, const gl_program_resource *res, const char *name,
                              uint32_t array_index);
GLint _vorn_resource_location_by_name(const gl_glsl_program *prog, GLenum iface, const char *name);
// The dual-source index (0 or 1) of the fragment output the name finds, or -1 when none
// matches or the fragment stage does not write it.
GLint _vorn_resource_location_index(const gl_glsl_program *prog, const char *name);
bool _vorn_copy_resource_name(gl_context_record *ctx, const gl_glsl_program *prog, GLenum iface, GLuint index,
                              GLsizei buf_size, GLsizei *length, GLchar *name, const char *caller);
// Writes at most room values of the property and returns how many it has (0 after an error).
uint32_t _vorn_get_resource_property(gl_context_record *ctx, const gl_glsl_program *prog,
                                     const gl_program_resource *res, GLenum prop, GLint *values, uint32_t room,
                                     const char *caller);
