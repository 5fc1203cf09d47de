// Creation, reference counting and destruction of the share group's objects.
#include "vorn/main/shared.h"

#include <stdlib.h>

#include "util/open_hash.h"
#include "util/scoped_lock.h"
#include "vorn/main/ati_fragment_shader.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/hash.h"
#include "vorn/main/sampler.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/sync.h"

namespace {

constexpr GLenum default_texture_targets[NUM_TEXTURE_TARGETS] = {
    GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY,
    GL_TEXTURE_BUFFER, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_EXTERNAL_OES,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D, GL_TEXTURE_1D,
};

// Every holder outside the set (contexts, saved attribute state, framebuffer attachments,
// freed earlier below) is gone when the set goes: the table holds a texture's last reference,
// and the driver's delete is the texture's own destruction (images, resource, buffer).
void delete_texture_cb(GLuint, void *data, void *user) {
    auto *ctx = static_cast<gl_context_record *>(user);
    if (ctx->driver.DeleteTexture != nullptr)
        ctx->driver.DeleteTexture(ctx, static_cast<gl_tex_object *>(data));
}
void delete_buffer_cb(GLuint, void *data, void *user) {
    auto *ctx = static_cast<gl_context_record *>(user);
    // A name only reserved holds the process-wide placeholder, which is never freed.
    if (data == _vorn_buffer_placeholder()) return;
    // Only the table's reference goes: a texture still holding the buffer frees it later.
    auto *b = static_cast<gl_buffer *>(data);
    _vorn_buffer_object_unmap_all(ctx, b);
    _vorn_buffer_object_set_ref(ctx, &b, nullptr);
}
// The table's reference of each assembly program; a name only reserved holds the process-wide
// placeholder program, which the release leaves alone.
void release_program_cb(GLuint, void *data, void *user) {
    _vorn_release_program(static_cast<gl_context_record *>(user), static_cast<gl_stage_program *>(data));
}
void delete_ati_shader_cb(GLuint, void *data, void *) {
    _vorn_delete_ati_fragment_shader(static_cast<gl_ati_fragment_shader *>(data));
}
// The table's reference of each sampler.
void release_sampler_cb(GLuint, void *data, void *user) {
    auto *sampler = static_cast<gl_sampler *>(data);
    _vorn_ref_sampler(static_cast<gl_context_record *>(user), &sampler, nullptr);
}
// The table's reference of each list; a list another context still runs dies after its run.
void delete_list_cb(GLuint, void *data, void *user) {
    _vorn_unref_list(static_cast<gl_context_record *>(user), static_cast<gl_list_record *>(data));
}
// The table's reference goes; a framebuffer or renderbuffer still bound elsewhere lives on.
void drop_framebuffer_cb(GLuint, void *data, void *) {
    auto *fb = static_cast<gl_frame_buffer *>(data);
    if (fb != _vorn_placeholder_framebuffer) _vorn_framebuffer_set_ref(&fb, nullptr);
}
void drop_renderbuffer_cb(GLuint, void *data, void *) {
    auto *rb = static_cast<gl_render_buffer *>(data);
    if (rb != _vorn_placeholder_renderbuffer) _vorn_renderbuffer_set_ref(&rb, nullptr);
}

void delete_table(gl_name_table *table, gl_name_table_callback cb, gl_context_record *ctx) {
    if (table == nullptr) return;
    _vorn_HashDeleteAll(table, cb, ctx);
    _vorn_DeleteHashTable(table);
}

}  // namespace

gl_shared_objects *_vorn_new_shared_objects(gl_context_record *ctx) {
    auto *set = static_cast<gl_shared_objects *>(calloc(1, sizeof(gl_shared_objects)));
    if (set == nullptr) return nullptr;
    InitializeCriticalSection(&set->lock);
    set->display_lists = _vorn_NewHashTable();
    set->tex_objects = _vorn_NewHashTable();
    set->programs = _vorn_NewHashTable();
    if (ctx->driver.NewProgram != nullptr) {
        set->default_vertex_program = ctx->driver.NewProgram(ctx, GL_VERTEX_PROGRAM_ARB, 0);
        set->default_fragment_program = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
    }
    set->ati_shaders = _vorn_NewHashTable();
    set->default_ati_shader = _vorn_new_ati_fragment_shader(0);
    set->shader_objects = _vorn_NewHashTable();
    set->buffer_objects = _vorn_NewHashTable();
    set->sampler_objects = _vorn_NewHashTable();
    if (ctx->driver.NewBufferObject != nullptr) set->null_buffer_obj = ctx->driver.NewBufferObject(ctx, 0);
    if (ctx->driver.NewTextureObject != nullptr)
        for (uint32_t i = 0; i < NUM_TEXTURE_TARGETS; ++i)
            set->default_tex[i] = ctx->driver.NewTextureObject(ctx, 0, default_texture_targets[i]);
    InitializeCriticalSection(&set->tex_mutex);
    set->texture_stamp = 0;
    set->frame_buffers = _vorn_NewHashTable();
    set->render_buffers = _vorn_NewHashTable();
    // Left null when its table cannot be allocated: glFenceSync then returns null.
    set->sync_objects = open_hash_set_create(fnv1a_hash_pointer);
    return set;
}

void _vorn_reference_shared_objects(gl_context_record *ctx, gl_shared_objects **slot,
                                    gl_shared_objects *set) {
    if (*slot == set) return;
    if (*slot != nullptr) {
        gl_shared_objects *old = *slot;
        bool last;
        {
            util_scoped_lock guard(&old->lock);
            last = --old->ref_count == 0;
        }
        if (last) _vorn_free_shared_objects(ctx, old);
        *slot = nullptr;
    }
    if (set != nullptr) {
        util_scoped_lock guard(&set->lock);
        ++set->ref_count;
        *slot = set;
    }
}

void _vorn_free_shared_objects(gl_context_record *ctx, gl_shared_objects *set) {
    for (gl_tex_object *tex : set->placeholder_tex)
        if (tex != nullptr && ctx->driver.DeleteTexture != nullptr) ctx->driver.DeleteTexture(ctx, tex);
    delete_table(set->display_lists, delete_list_cb, ctx);
    list_names_free(&set->list_names);
    // The shader-object code frees its shaders and programs and empties the table.
    if (set->shader_objects != nullptr) {
        _vorn_free_shader_objects(ctx, set->shader_objects);
        _vorn_DeleteHashTable(set->shader_objects);
    }
    delete_table(set->programs, release_program_cb, ctx);
    _vorn_release_program(ctx, set->default_vertex_program);
    _vorn_release_program(ctx, set->default_fragment_program);
    delete_table(set->ati_shaders, delete_ati_shader_cb, ctx);
    _vorn_delete_ati_fragment_shader(set->default_ati_shader);
    delete_table(set->buffer_objects, delete_buffer_cb, ctx);
    delete_table(set->frame_buffers, drop_framebuffer_cb, ctx);
    delete_table(set->render_buffers, drop_renderbuffer_cb, ctx);
    if (set->null_buffer_obj != nullptr && ctx->driver.DeleteBuffer != nullptr)
        ctx->driver.DeleteBuffer(ctx, set->null_buffer_obj);
    _vorn_free_sync_set(ctx, set);
    delete_table(set->sampler_objects, release_sampler_cb, ctx);
    if (ctx->driver.DeleteTexture != nullptr)
        for (gl_tex_object *tex : set->default_tex)
            if (tex != nullptr) ctx->driver.DeleteTexture(ctx, tex);
    delete_table(set->tex_objects, delete_texture_cb, ctx);
    DeleteCriticalSection(&set->tex_mutex);
    DeleteCriticalSection(&set->lock);
    free(set);
}
