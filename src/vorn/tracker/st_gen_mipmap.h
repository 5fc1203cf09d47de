// glGenerateMipmap in the tracker.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_driver_hooks;
struct gl_tex_object;

// Levels generation may fill for the face of target: from level 0 up to the base image's
// chain, the maximum level and, for immutable objects, their level count.
uint32_t st_mipmap_level_count(gl_context_record *ctx, gl_tex_object *obj, GLenum target);
void st_install_mipmap_hooks(gl_driver_hooks *hooks);
