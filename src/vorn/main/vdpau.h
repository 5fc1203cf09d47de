// Video-surface interop: the context's video device, the registered video and output surfaces
// whose planes are textures, and the GL_NV_vdpau_interop entry points.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;
struct open_hash_set;

// The interop is initialised when all three fields are set.
struct gl_vdpau_state {
    const void *device;            // the video library's device handle
    const void *get_proc_address;  // the video library's procedure lookup, read by the driver
    open_hash_set *surfaces;       // registered gl_vdpau_surface records, keyed by address
};

// One registered surface; its address is the handle the application holds.
struct gl_vdpau_surface {
    GLenum target;                 // GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE
    gl_tex_object *textures[4];    // counted; one for output surfaces
    GLenum access;                 // takes effect at the next map
    GLenum state;                  // GL_SURFACE_REGISTERED_NV or GL_SURFACE_MAPPED_NV
    uint8_t output;                // output surface (one texture) rather than video surface (four)
    const void *vdp_surface;       // the application's video surface
};

// Unregisters every surface (unmapping mapped ones) and clears the state: glVDPAUFiniNV's
// work, also run when the context is destroyed.
void _vorn_vdpau_finish(gl_context_record *ctx);

void GLAPIENTRY _vorn_VDPAUInitNV(const void *vdp_device, const void *get_proc_address);
void GLAPIENTRY _vorn_VDPAUFiniNV(void);
GLvdpauSurfaceNV GLAPIENTRY _vorn_VDPAURegisterVideoSurfaceNV(const void *vdp_surface, GLenum target,
                                                              GLsizei num_texture_names, const GLuint *texture_names);
GLvdpauSurfaceNV GLAPIENTRY _vorn_VDPAURegisterOutputSurfaceNV(const void *vdp_surface, GLenum target,
                                                               GLsizei num_texture_names, const GLuint *texture_names);
GLboolean GLAPIENTRY _vorn_VDPAUIsSurfaceNV(GLvdpauSurfaceNV surface);
void GLAPIENTRY _vorn_VDPAUUnregisterSurfaceNV(GLvdpauSurfaceNV surface);
void GLAPIENTRY _vorn_VDPAUGetSurfaceivNV(GLvdpauSurfaceNV surface, GLenum pname, GLsizei count, GLsizei *length,
                                          GLint *values);
void GLAPIENTRY _vorn_VDPAUSurfaceAccessNV(GLvdpauSurfaceNV surface, GLenum access);
void GLAPIENTRY _vorn_VDPAUMapSurfacesNV(GLsizei num_surfaces, const GLvdpauSurfaceNV *surfaces);
void GLAPIENTRY _vorn_VDPAUUnmapSurfacesNV(GLsizei num_surfaces, const GLvdpauSurfaceNV *surfaces);
