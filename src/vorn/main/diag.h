// Developer diagnostics: new-state bit print, the PPM writer, the client-image dump and the
// texture dumps.
//
// No GL entry point or environment variable reaches the writers. They write files only
// after a developer turned the dump switch on (off by default); a file name is used as
// given, opened directly and never passed to a shell or expanded.
#pragma once
#include <cstdint>
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_image;
struct gl_tex_object;

void _vorn_set_diagnostic_dumps(bool enabled);
bool _vorn_diagnostic_dumps_enabled();

// One line naming the set bits of a new-state word, through the developer trace print.
void _vorn_print_state_bits(gl_context_record *ctx, const char *msg, uint32_t state);
// Writes width x height pixels of comps bytes each as a binary PPM, taking the bytes at the
// red, green and blue component indexes; invert writes the last row first.
void write_ppm(const char *filename, const GLubyte *buffer, int width, int height, int comps, int rcomp,
               int gcomp, int bcomp, bool invert);
// Writes a client image (the formats and types the table names), always inverted.
void _vorn_dump_image(gl_context_record *ctx, const char *filename, const void *image, GLuint width,
                      GLuint height, GLenum format, GLenum type);

// Texture dumps. A written image goes to "/tmp/tex<name>.l<level>.f<face>.ppm" (first slice
// only); write modes: 0 none, 1 the first image found, 2 every image.
void _vorn_write_texture_level(gl_context_record *ctx, gl_tex_object *obj, GLuint face, GLuint level);
void _vorn_print_texture_info(gl_context_record *ctx, gl_tex_object *obj, int write_mode);
void _vorn_list_texture(gl_context_record *ctx, GLuint name, int write_mode);
void _vorn_list_textures(gl_context_record *ctx, int write_mode);
// Prints the texels of slice 0 in hex, one line per row (8-bit formats of 1 to 4 channels).
void PrintTexture(gl_context_record *ctx, gl_tex_image *image);
