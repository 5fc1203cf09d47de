// glCopyImageSubData and the operand, region and format checks it is built from.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;
struct gl_tex_image;

// One side of a copy: the texture level, or the call's own wrapper of a renderbuffer.
struct copy_image_operand {
    gl_tex_object *texture;
    gl_tex_image *image;
    gl_tex_object *temporary;  // the renderbuffer's wrapper, deleted after the call
    uint32_t width, height;    // of the image with its border, or of the renderbuffer
};

// Resolves name, target and level into op; prefix ("src" or "dst") fills the messages. A
// renderbuffer operand's target becomes GL_TEXTURE_2D or GL_TEXTURE_2D_MULTISAMPLE.
bool _vorn_copy_image_operand(gl_context_record *ctx, GLuint name, GLenum *target, GLint level,
                              copy_image_operand *op, const char *prefix);
bool _vorn_copy_image_region_ok(gl_context_record *ctx, const gl_tex_image *image, GLint x, GLint y, GLint z,
                                GLsizei width, GLsizei height, GLsizei depth, const char *prefix);
bool _vorn_copy_image_formats_match(const gl_context_record *ctx, GLenum a, GLenum b);
bool _vorn_compressed_copy_class_match(const gl_context_record *ctx, GLenum compressed, GLenum other);

void GLAPIENTRY _vorn_CopyImageSubData(GLuint src_name, GLenum src_target, GLint src_level, GLint src_x, GLint src_y,
                                       GLint src_z, GLuint dst_name, GLenum dst_target, GLint dst_level, GLint dst_x,
                                       GLint dst_y, GLint dst_z, GLsizei width, GLsizei height, GLsizei depth);
