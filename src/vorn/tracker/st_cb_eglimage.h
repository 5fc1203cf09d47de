// glCopyImageSubData, and external images as texture and renderbuffer storage.
#pragma once

struct gl_context_record;
struct gl_driver_hooks;
struct gl_tex_object;
struct gl_tex_image;
struct pipe_surface;

// Makes the surface's resource the storage of the object and the image (the object becomes
// surface-based, its images cleared the first time).
void st_bind_surface_to_texture(gl_context_record *ctx, gl_tex_object *texture, gl_tex_image *image,
                                pipe_surface *surface);
void st_install_copy_image_hooks(gl_driver_hooks *hooks);
void st_install_egl_image_hooks(gl_driver_hooks *hooks);
