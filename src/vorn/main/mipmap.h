// Mipmap generation: glGenerate(Texture)Mipmap, the software level builder and the box filters.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;

// The 2x2 box filter of one destination row from rows a and b (b may equal a).
void do_row(GLenum type, int comps, GLint src_width, const void *a, const void *b, GLint dst_width,
            void *dst);
// The 2x2x2 filter from rows a, b of one slice and c, d of the next.
void do_row_volume(GLenum type, int comps, GLint src_width, const void *a, const void *b, const void *c,
                   const void *d, GLint dst_width, void *dst);
// The next level's size; false when no dimension shrinks.
bool _vorn_mipmap_next_size(GLenum target, GLint border, GLint w, GLint h, GLint d, GLint *nw, GLint *nh, GLint *nd);
// Builds the levels below the base level of one face (the software GenerateMipmap hook).
void _vorn_generate_mipmap_levels(gl_context_record *ctx, GLenum target, gl_tex_object *obj);

void GLAPIENTRY _vorn_GenerateMipmap(GLenum target);
void GLAPIENTRY _vorn_GenerateTextureMipmap(GLuint texture);
