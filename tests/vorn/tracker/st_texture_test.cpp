// Texture objects on Rastello: the tracker's records behind the GL names, and what they hold
// released when the last reference goes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/main/shared.h"
#include "vorn/tracker/st_cb_texture.h"

#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

struct textures : st_bound_context {
    gl_context_record *ctx = st->ctx;
    pipe_context *pipe = st->pipe;

    pipe_resource *make_resource(pipe_texture_target target, uint32_t size, uint8_t last_level) {
        pipe_resource templ{};
        templ.target = target;
        templ.format = PIPE_FORMAT_R8G8B8A8_UNORM;
        templ.width = templ.height = size;
        templ.depth = 1;
        templ.array_size = target == PIPE_TARGET_CUBE ? 6 : 1;
        templ.last_level = last_level;
        templ.bind = PIPE_BIND_SAMPLER_VIEW | PIPE_BIND_RENDER_TARGET;
        pipe_resource *r = f.driver->new_resource(f.driver, &templ);
        EXPECT_NE(r, nullptr);
        return r;
    }
    // Gives the object a resource and sampler views of it in the first of three slots.
    void give_views(st_tracker_texture *obj, pipe_resource *r) {
        pipe_resource_set_ref(&obj->resource, r);
        obj->num_sampler_views = 3;
        obj->sampler_views = static_cast<pipe_sampler_view **>(calloc(3, sizeof(pipe_sampler_view *)));
        pipe_sampler_view templ{};
        templ.target = r->target;
        templ.format = r->format;
        templ.u.tex.last_level = r->last_level;
        templ.u.tex.last_layer = static_cast<uint16_t>(r->array_size - 1);
        obj->sampler_views[0] = pipe->new_sampler_view(pipe, r, &templ);
        ASSERT_NE(obj->sampler_views[0], nullptr);
    }
    // An image of the object sharing or owning the resource, with one slice mapped and a
    // temporary buffer standing in for it.
    st_tracker_texture_image *give_image(gl_tex_object *obj, GLenum target, GLint level, pipe_resource *r) {
        gl_tex_image *core = _vorn_texture_image_obtain(ctx, obj, target, level);
        EXPECT_NE(core, nullptr);
        st_tracker_texture_image *image = st_tracker_texture_image_of(core);
        EXPECT_EQ(image->resource, nullptr);
        EXPECT_EQ(image->num_mappings, 0u);
        pipe_resource_set_ref(&image->resource, r);
        image->num_mappings = 2;
        image->mappings = static_cast<st_texture_mapping *>(calloc(2, sizeof(st_texture_mapping)));
        const pipe_region box{0, 0, 0, 4, 4, 1};
        image->mappings[1].real_data = pipe->map_resource(pipe, r, 0, PIPE_MAP_WRITE, &box, &image->mappings[1].mapping);
        EXPECT_NE(image->mappings[1].real_data, nullptr);
        image->mappings[1].temp_data = static_cast<uint8_t *>(malloc(64));
        image->mappings[1].temp_stride = 16;
        return image;
    }
    static int32_t refs(pipe_resource *r) { return pipe_reference_count(&r->reference); }
};

TEST(TextureObjects, RecordsReleaseResourcesViewsAndMappingsAtTheLastReference) {
    textures t;
    GLuint names[2] = {};
    GL(GenTextures)(2, names);
    GL(BindTexture)(GL_TEXTURE_2D, names[0]);
    GL(BindTexture)(GL_TEXTURE_CUBE_MAP, names[1]);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});

    gl_tex_object *flat = _vorn_lookup_texture(t.ctx, names[0]);
    gl_tex_object *cube = _vorn_lookup_texture(t.ctx, names[1]);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(flat->target, GLenum{GL_TEXTURE_2D});
    EXPECT_EQ(flat->sampler.min_filter, GLenum{GL_NEAREST_MIPMAP_LINEAR});
    EXPECT_EQ(flat->refcount, 2);  // the name and the binding
    for (gl_tex_object *obj : {flat, cube}) {
        const st_tracker_texture *s = st_tracker_texture_of(obj);
        EXPECT_EQ(s->resource, nullptr);
        EXPECT_EQ(s->sampler_views, nullptr);
        EXPECT_EQ(s->num_sampler_views, 0u);
        EXPECT_EQ(s->last_level, 0u);
        EXPECT_EQ(s->surface_based, 0);
    }

    // The 2-D object: a resource, a view of it, an image with a resource of its own.
    pipe_resource *shared = t.make_resource(PIPE_TARGET_2D, 8, 3);
    pipe_resource *own = t.make_resource(PIPE_TARGET_2D, 4, 0);
    t.give_views(st_tracker_texture_of(flat), shared);
    t.give_image(flat, GL_TEXTURE_2D, 1, own);
    // The cube: its own resource, and an image of one face that shares the 2-D object's.
    pipe_resource *faces = t.make_resource(PIPE_TARGET_CUBE, 8, 0);
    t.give_views(st_tracker_texture_of(cube), faces);
    t.give_image(cube, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 2, shared);
    EXPECT_EQ(t.refs(shared), 1 + 2 + 2);  // the test, the 2-D object and its view, the cube image and its mapping
    EXPECT_EQ(t.refs(own), 1 + 1 + 1);         // the test, the image and its mapping
    EXPECT_EQ(t.refs(faces), 1 + 2);          // the test, the cube object and its view

    // Deleting a name that another holder still references keeps the record whole.
    gl_tex_object *keep = nullptr;
    _vorn_texture_object_set_ref(&keep, flat);
    GL(DeleteTextures)(1, &names[0]);
    EXPECT_EQ(GL(IsTexture)(names[0]), GLboolean{GL_FALSE});
    EXPECT_EQ(t.refs(own), 3);
    EXPECT_EQ(st_tracker_texture_of(flat)->resource, shared);
    // The last reference frees the views, the image's resource and its mapping.
    _vorn_texture_object_set_ref(&keep, nullptr);
    EXPECT_EQ(t.refs(own), 1);
    EXPECT_EQ(t.refs(shared), 1 + 2);

    // The bound cube goes at once: the binding falls back to the default object.
    GL(DeleteTextures)(1, &names[1]);
    EXPECT_EQ(t.refs(shared), 1);
    EXPECT_EQ(t.refs(faces), 1);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    for (pipe_resource *r : {shared, own, faces}) pipe_resource_set_ref(&r, nullptr);
}

TEST(TextureObjects, DefaultAndProxyObjectsAreTrackerRecordsFreedWithTheContext) {
    textures t;
    gl_tex_object *def = t.ctx->shared->default_tex[TEXTURE_2D_INDEX];
    gl_tex_object *proxy = t.ctx->texture.proxy_tex[TEXTURE_2D_INDEX];
    ASSERT_NE(def, nullptr);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(def->name, 0u);
    pipe_resource *r = t.make_resource(PIPE_TARGET_2D, 8, 0);
    t.give_views(st_tracker_texture_of(def), r);
    pipe_resource_set_ref(&st_tracker_texture_of(proxy)->resource, r);
    t.give_image(def, GL_TEXTURE_2D, 0, r);
    EXPECT_EQ(t.refs(r), 1 + 2 + 1 + 2);  // the test, the default object and its view, the proxy, the image and its mapping

    st_get_entry_table()->bind_context(st_get_entry_table(), nullptr, nullptr, nullptr);
    t.f.destroy(t.c);
    EXPECT_EQ(t.refs(r), 1);
    pipe_resource_set_ref(&r, nullptr);
}

}  // namespace

namespace {

// Until images have pipe storage, texture uploads, storage, mipmaps and read-back fail with
// GL_OUT_OF_MEMORY: nothing reaches an empty hook slot.
TEST(TextureObjects, CallsNeedingImageStorageFailCleanly) {
    textures t;
    GLuint name = 0;
    GL(GenTextures)(1, &name);
    GL(BindTexture)(GL_TEXTURE_2D, name);
    const GLubyte texels[16] = {};
    GLubyte out[16] = {};
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_OUT_OF_MEMORY});
    GL(TexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    GL(GetError)();
    GL(GenerateMipmap)(GL_TEXTURE_2D);
    GL(GetError)();
    GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    GL(GetError)();
    GLuint immutable = 0;
    GL(GenTextures)(1, &immutable);
    GL(BindTexture)(GL_TEXTURE_2D, immutable);
    GL(TexStorage2D)(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_OUT_OF_MEMORY});
    GL(DeleteTextures)(1, &name);
    GL(DeleteTextures)(1, &immutable);
}

}  // namespace
