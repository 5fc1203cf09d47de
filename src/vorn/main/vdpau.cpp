// Video-surface interop: registration ties textures to a video or output surface (marking them
// immutable), mapping hands each texture image to the driver, which attaches the surface's
// memory, and unmapping detaches it.
#include "vorn/main/vdpau.h"

#include <stdlib.h>

#include "util/open_hash.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// All three fields have to be set before an entry point touches a surface. find_surface searches
// the set without a null check of its own, so its callers test this first; _vorn_VDPAUInitNV sets
// the three fields together and _vorn_vdpau_finish clears them together.
bool initialised(const gl_context_record *ctx) {
    const gl_vdpau_state &v = ctx->vdpau;
    return v.device != nullptr && v.get_proc_address != nullptr && v.surfaces != nullptr;
}

// Bounds the map and unmap loops and the release of a complete record: an output surface fills
// only textures[0], and its other three slots stay null from calloc.
uint32_t texture_count(const gl_vdpau_surface *s) { return s->output ? 1u : 4u; }

// The record of a handle, or null when the handle is none of this context's surfaces. The
// set is searched first: a handle is used as an address only once it is known to be one.
gl_vdpau_surface *find_surface(const gl_context_record *ctx, GLvdpauSurfaceNV handle) {
    // The handle is only compared as a number here; nothing is read through it before the search
    // succeeds.
    const void *key = reinterpret_cast<const void *>(handle);
    // Null and the set's deleted marker are values the set keeps for its own slots, so they are
    // turned away before the search rather than looked up as keys.
    if (key == nullptr || key == open_hash_set_deleted_marker) return nullptr;
    const open_hash_set_entry *e = open_hash_set_search(ctx->vdpau.surfaces, key);
    // The set stores keys as const pointers, but each key is the record that registration
    // allocated, so casting the const away gives back the writable record.
    return e != nullptr ? static_cast<gl_vdpau_surface *>(const_cast<void *>(e->key)) : nullptr;
}

// Makes the first count textures mutable again, drops their references and frees the record.
void release_surface(gl_context_record *ctx, gl_vdpau_surface *s, uint32_t count) {
    {
        // The scope ends before the references are dropped, so the texture lock covers only the
        // change of the flags.
        vorn_texture_lock lock(ctx);
        // Only the first count textures were marked by this registration. On a failure at index 2,
        // count is 2: textures 0 and 1 become mutable, and the flag of the texture that was
        // refused is left as it was found.
        for (uint32_t i = 0; i < count; ++i)
            if (s->textures[i] != nullptr) s->textures[i]->immutable = 0;
    }
    // All four slots can be walked whatever the count, because calloc left the unused ones null.
    // The caller must already have taken the record out of the set, or never have added it, since
    // the free ends the life of the handle.
    for (gl_tex_object *&t : s->textures) _vorn_texture_object_set_ref(&t, nullptr);
    free(s);
}

// False when an image could not be made: the textures before it are already the driver's.
bool map_surface(gl_context_record *ctx, gl_vdpau_surface *s) {
    // The index doubles as the surface number passed to the driver: 0 to 3 for a video surface, 0
    // alone for an output surface.
    for (uint32_t i = 0; i < texture_count(s); ++i) {
        // Taken anew for each texture, so the lock is released between two textures and also on
        // the early return.
        vorn_texture_lock lock(ctx);
        gl_tex_object *obj = s->textures[i];
        // Level 0 is the only level that takes part in the interop; the image is created here if
        // the texture has none yet.
        gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, s->target, 0);
        if (image == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "VDPAUMapSurfacesNV");
            return false;
        }
        // The image gives up the storage it had before the driver attaches the surface's memory to
        // it; in the other order this call would act on the newly attached memory.
        ctx->driver.FreeTextureImageBuffer(ctx, image);
        if (ctx->driver.VDPAUMapSurface != nullptr)
            ctx->driver.VDPAUMapSurface(ctx, s->target, s->access, s->output, obj, image, s->vdp_surface, i);
    }
    // Set only after the last texture has gone through, so the state never reads as mapped for a
    // surface whose loop stopped early.
    s->state = GL_SURFACE_MAPPED_NV;
    return true;
}

// Reverses map_surface texture by texture: the driver hook runs first, while the image still has
// its buffer, and the buffer is released afterwards. The callers check that the surface is mapped;
// this function does not.
void unmap_surface(gl_context_record *ctx, gl_vdpau_surface *s) {
    for (uint32_t i = 0; i < texture_count(s); ++i) {
        vorn_texture_lock lock(ctx);
        gl_tex_object *obj = s->textures[i];
        // Unlike mapping, this only looks the image up and creates nothing, so the result may be
        // null; the buffer release below is skipped in that case.
        gl_tex_image *image = _vorn_select_tex_image(obj, s->target, 0);
        if (ctx->driver.VDPAUUnmapSurface != nullptr)
            ctx->driver.VDPAUUnmapSurface(ctx, s->target, s->access, s->output, obj, image, s->vdp_surface, i);
        if (image != nullptr) ctx->driver.FreeTextureImageBuffer(ctx, image);
    }
    // From here the surface can be mapped again, given another access mode or unregistered without
    // a further unmap.
    s->state = GL_SURFACE_REGISTERED_NV;
}

// A registration failing part-way gives back what it took: the earlier textures become
// mutable again and their references are dropped.
gl_vdpau_surface *_vorn_vdpau_register_surface(gl_context_record *ctx, bool output, const void *vdp_surface, GLenum target,
                                               GLsizei count, const GLuint *names) {
    // Reported for both kinds of surface, since the video and output entry points share this path.
    const char *const caller = "VDPAURegisterSurfaceNV";
    if (!initialised(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return nullptr;
    }
    // Rectangle textures count as a valid target only when the context has the extension; any
    // other target is an enum error.
    if (target != GL_TEXTURE_2D && !(target == GL_TEXTURE_RECTANGLE && ctx->extensions.ARB_texture_rectangle)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
        return nullptr;
    }
    // The zeroed record is what makes a partial registration reversible: slots not reached yet are
    // null when release_surface walks them.
    auto *s = static_cast<gl_vdpau_surface *>(calloc(1, sizeof(gl_vdpau_surface)));
    if (s == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "out of memory in %s", caller);
        return nullptr;
    }
    s->vdp_surface = vdp_surface;
    s->target = target;
    // The access mode a surface starts with; _vorn_VDPAUSurfaceAccessNV can change it while the
    // surface is not mapped.
    s->access = GL_READ_WRITE;
    s->state = GL_SURFACE_REGISTERED_NV;
    s->output = output;
    // count has been checked by register_checked to be 1 or 4, so the index stays inside the four
    // texture slots.
    for (GLsizei i = 0; i < count; ++i) {
        gl_tex_object *obj = _vorn_lookup_texture(ctx, names[i]);
        if (obj == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture ID not found)", caller);
            // i is the number of textures already taken, which is exactly how many flags have to
            // be cleared again.
            release_surface(ctx, s, static_cast<uint32_t>(i));
            return nullptr;
        }
        const char *fault = nullptr;
        {
            // The test of the flag and its setting happen under one lock, so two registrations
            // cannot both claim the same texture. The same name given twice in one call is refused
            // as well: the second pass finds the flag set by the first.
            vorn_texture_lock lock(ctx);
            if (obj->immutable) {
                fault = "%s(texture is immutable)";
            } else {
                // A texture that was never bound has no target yet and takes the one of this call;
                // one that already has a target must match it.
                if (obj->target == 0) {
                    obj->target = target;
                    obj->target_index = _vorn_texture_target_index(ctx, target);
                }
                if (obj->target != target) fault = "%s(target mismatch)";
                else obj->immutable = 1;
            }
        }
        // Handled outside the locked scope because release_surface takes the texture lock itself.
        // The fault text is a format string whose %s receives the caller's name.
        if (fault != nullptr) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, fault, caller);
            release_surface(ctx, s, static_cast<uint32_t>(i));
            return nullptr;
        }
        // The reference keeps the texture object alive for as long as the surface is registered,
        // even if the application deletes its name meanwhile.
        _vorn_texture_object_set_ref(&s->textures[i], obj);
    }
    // The record becomes a valid handle only with this insertion, after every texture is in place.
    // If it fails, all count textures are given back.
    if (open_hash_set_add(ctx->vdpau.surfaces, s) == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "out of memory in %s", caller);
        release_surface(ctx, s, static_cast<uint32_t>(count));
        return nullptr;
    }
    return s;
}

// Checks the count before anything else, so a wrong count is reported even when the interop is not
// initialised. A failed registration returns a null record, which becomes handle 0.
GLvdpauSurfaceNV register_checked(bool output, const void *vdp_surface, GLenum target, GLsizei count,
                                  const GLuint *names) {
    gl_context_record *ctx = vorn_current();
    // Both variants report a wrong count with the video-surface call's name.
    if (count != (output ? 1 : 4)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "VDPAURegisterVideoSurfaceNV");
        return 0;
    }
    return reinterpret_cast<GLvdpauSurfaceNV>(_vorn_vdpau_register_surface(ctx, output, vdp_surface, target, count, names));
}

// Every handle is checked before any surface changes; false when one fails.
bool check_map_list(gl_context_record *ctx, GLsizei n, const GLvdpauSurfaceNV *handles, bool want_mapped) {
    // An empty list passes. The first bad handle ends the check, so one call records at most one
    // error here.
    for (GLsizei i = 0; i < n; ++i) {
        const gl_vdpau_surface *s = find_surface(ctx, handles[i]);
        if (s == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "VDPAUSurfaceAccessNV");
            return false;
        }
        // Mapping asks for surfaces that are not mapped and unmapping for mapped ones; a surface
        // in the other state fails the whole list.
        if ((s->state == GL_SURFACE_MAPPED_NV) != want_mapped) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "VDPAUSurfaceAccessNV");
            return false;
        }
    }
    return true;
}

// Maps or unmaps a list of surfaces once every handle has passed.
void change_mapping(GLsizei n, const GLvdpauSurfaceNV *surfaces, bool map) {
    gl_context_record *ctx = vorn_current();
    if (!initialised(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", map ? "VDPAUMapSurfacesNV" : "VDPAUUnmapSurfacesNV");
        return;
    }
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(numSurfaces=%d)", map ? "VDPAUMapSurfacesNV" : "VDPAUUnmapSurfacesNV",
                           n);
        return;
    }
    // The wanted state is the opposite of the one requested: map = true requires each surface to
    // be unmapped now.
    if (!check_map_list(ctx, n, surfaces, !map)) return;
    for (GLsizei i = 0; i < n; ++i) {
        // The handles passed the check above and nothing in this loop removes a surface, so the
        // second lookup finds each record again.
        gl_vdpau_surface *s = find_surface(ctx, surfaces[i]);
        if (!map) unmap_surface(ctx, s);
        else if (!map_surface(ctx, s)) return;
    }
}

}  // namespace

// Does nothing but clear the state when the interop was never initialised, so context destruction
// can call it without a test.
void _vorn_vdpau_finish(gl_context_record *ctx) {
    gl_vdpau_state &v = ctx->vdpau;
    if (v.surfaces != nullptr) {
        // The records are freed while the set is being walked. That works because the keys are
        // addresses hashed by value: finding the next entry does not read the record behind a key.
        for (open_hash_set_entry *e = open_hash_set_next_entry(v.surfaces, nullptr); e != nullptr;
             e = open_hash_set_next_entry(v.surfaces, e)) {
            auto *s = static_cast<gl_vdpau_surface *>(const_cast<void *>(e->key));
            if (s->state == GL_SURFACE_MAPPED_NV) unmap_surface(ctx, s);
            release_surface(ctx, s, texture_count(s));
        }
        // The records are already gone, so no per-entry callback is passed.
        open_hash_set_destroy(v.surfaces, nullptr);
    }
    // With all three fields null again, _vorn_VDPAUInitNV accepts a new device on this context.
    v = gl_vdpau_state{};
}

void GLAPIENTRY _vorn_VDPAUInitNV(const void *vdp_device, const void *get_proc_address) {
    gl_context_record *ctx = vorn_current();
    gl_vdpau_state &v = ctx->vdpau;
    if (vdp_device == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "vdpDevice");
        return;
    }
    if (get_proc_address == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "getProcAddress");
        return;
    }
    // A second initialisation is refused until _vorn_VDPAUFiniNV has run; replacing the set here
    // would lose the surfaces registered in it.
    if (v.device != nullptr || v.get_proc_address != nullptr || v.surfaces != nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "VDPAUInitNV");
        return;
    }
    // Created before any field is written, so that running out of memory leaves the context
    // uninitialised instead of half set.
    open_hash_set *set = open_hash_set_create(fnv1a_hash_pointer);
    if (set == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "VDPAUInitNV");
        return;
    }
    v.device = vdp_device;
    v.get_proc_address = get_proc_address;
    v.surfaces = set;
}

void GLAPIENTRY _vorn_VDPAUFiniNV(void) {
    gl_context_record *ctx = vorn_current();
    if (!initialised(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "VDPAUFiniNV");
        return;
    }
    _vorn_vdpau_finish(ctx);
}

// Takes four texture names, checked in register_checked.
GLvdpauSurfaceNV GLAPIENTRY _vorn_VDPAURegisterVideoSurfaceNV(const void *vdp_surface, GLenum target,
                                                              GLsizei num_texture_names, const GLuint *texture_names) {
    return register_checked(false, vdp_surface, target, num_texture_names, texture_names);
}

// Takes one texture name; apart from that count and the output flag it follows the same path as a
// video surface.
GLvdpauSurfaceNV GLAPIENTRY _vorn_VDPAURegisterOutputSurfaceNV(const void *vdp_surface, GLenum target,
                                                               GLsizei num_texture_names, const GLuint *texture_names) {
    return register_checked(true, vdp_surface, target, num_texture_names, texture_names);
}

// An unknown handle is an answer, not an error: it gives GL_FALSE and records nothing.
GLboolean GLAPIENTRY _vorn_VDPAUIsSurfaceNV(GLvdpauSurfaceNV surface) {
    gl_context_record *ctx = vorn_current();
    if (!initialised(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "VDPAUIsSurfaceNV");
        return GL_FALSE;
    }
    return find_surface(ctx, surface) != nullptr ? GL_TRUE : GL_FALSE;
}

// A mapped surface is unmapped first, so that no texture keeps the video memory of a surface
// that is gone.
void GLAPIENTRY _vorn_VDPAUUnregisterSurfaceNV(GLvdpauSurfaceNV surface) {
    gl_context_record *ctx = vorn_current();
    if (!initialised(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "VDPAUUnregisterSurfaceNV");
        return;
    }
    // Handle 0 is silently ignored, though only once the interop is known to be initialised.
    if (surface == 0) return;
    gl_vdpau_surface *s = find_surface(ctx, surface);
    if (s == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "VDPAUUnregisterSurfaceNV");
        return;
    }
    if (s->state == GL_SURFACE_MAPPED_NV) unmap_surface(ctx, s);
    // The entry leaves the set before the record is freed, so no later lookup can return a
    // dangling address.
    open_hash_set_remove_entry(ctx->vdpau.surfaces, open_hash_set_search(ctx->vdpau.surfaces, s));
    release_surface(ctx, s, texture_count(s));
}

void GLAPIENTRY _vorn_VDPAUGetSurfaceivNV(GLvdpauSurfaceNV surface, GLenum pname, GLsizei count, GLsizei *length,
                                          GLint *values) {
    gl_context_record *ctx = vorn_current();
    const char *const caller = "VDPAUGetSurfaceivNV";
    if (!initialised(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    const gl_vdpau_surface *s = find_surface(ctx, surface);
    if (s == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return;
    }
    if (pname != GL_SURFACE_STATE_NV) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
        return;
    }
    // One value is written below, so the caller's array needs room for at least one.
    if (count < 1) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return;
    }
    values[0] = static_cast<GLint>(s->state);
    // length is optional; when given, it receives the number of values written.
    if (length != nullptr) *length = 1;
}

void GLAPIENTRY _vorn_VDPAUSurfaceAccessNV(GLvdpauSurfaceNV surface, GLenum access) {
    gl_context_record *ctx = vorn_current();
    const char *const caller = "VDPAUSurfaceAccessNV";
    if (!initialised(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    gl_vdpau_surface *s = find_surface(ctx, surface);
    if (s == nullptr || (access != GL_READ_ONLY && access != GL_WRITE_ONLY && access != GL_READ_WRITE)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", caller);
        return;
    }
    // The access mode is handed to the driver at map and again at unmap. Refusing a change while
    // mapped keeps both calls on the same value.
    if (s->state == GL_SURFACE_MAPPED_NV) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    s->access = access;
}

void GLAPIENTRY _vorn_VDPAUMapSurfacesNV(GLsizei num_surfaces, const GLvdpauSurfaceNV *surfaces) {
    change_mapping(num_surfaces, surfaces, true);
}

void GLAPIENTRY _vorn_VDPAUUnmapSurfacesNV(GLsizei num_surfaces, const GLvdpauSurfaceNV *surfaces) {
    change_mapping(num_surfaces, surfaces, false);
}
