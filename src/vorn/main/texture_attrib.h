// The texture group of the attribute stack (GL_TEXTURE_BIT).
#pragma once

struct gl_context_record;

// A block for the attribute stack (freed with free()), or null when out of memory.
void *_vorn_texture_attrib_save(gl_context_record *ctx);
void _vorn_texture_attrib_restore(gl_context_record *ctx, const void *data);
