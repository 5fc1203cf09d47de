// Texture objects on Rastello: the tracker's records behind the GL names, and what they hold
// released when the last reference goes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/main/shared.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/texcompress_etc.h"
#include "vorn/main/texture_image.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_texture.h"

// Checks the tracker's texture records against the GL objects they extend: which pipe resource an
// object and its images point to, and how many references are held. Most tests bind a texture,
// upload through GL or a driver hook, then compare the records and the texels read back. The
// reference tests fill records by hand with make_resource, give_views and give_image and count
// what release gives back. Uploads may leave an image with a resource of its own, which
// st_texture_complete_storage later moves into the object's. Two upload tests run twice to cover
// the software and staging paths.
#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

// A bound context plus helpers that plant resources in texture records. ctx and pipe are borrowed
// from st, which the base class has set up by the time these initialisers run.
struct textures : st_bound_context {
    gl_context_record *ctx = st->ctx;
    pipe_context *pipe = st->pipe;

    // Returns a resource with one reference, which the caller must drop. Level 0 is size x size; a
    // cube gets 6 layers and other targets 1. A failed allocation is only recorded, so the null is
    // still returned.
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
        // Adds two references to r: one here and one from the view below. The caller keeps its
        // own.
        pipe_resource_set_ref(&obj->resource, r);
        obj->num_sampler_views = 3;
        // Zeroed, so slots 1 and 2 stay empty and releasing the views has to cope with null
        // entries. The object takes the array over; the test does not free it.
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
        // The image must be fresh, because mappings and blocks are overwritten below without
        // releasing what they held.
        EXPECT_EQ(image->resource, nullptr);
        EXPECT_EQ(image->num_mappings, 0u);
        pipe_resource_set_ref(&image->resource, r);
        // Entry 0 stays empty and entry 1 holds the mapping, so release must walk the whole array
        // and not stop at the first gap.
        image->num_mappings = 2;
        image->mappings = static_cast<st_texture_mapping *>(calloc(2, sizeof(st_texture_mapping)));
        const pipe_region box{0, 0, 0, 4, 4, 1};
        // The open mapping holds a reference of its own, so this helper adds two to r: the image's
        // and the mapping's. The level mapped is 0 whatever level the image stands for.
        image->mappings[1].real_data = pipe->map_resource(pipe, r, 0, PIPE_MAP_WRITE, &box, &image->mappings[1].mapping);
        EXPECT_NE(image->mappings[1].real_data, nullptr);
        // 64 bytes are 4 rows of 16, one row being 4 texels of 4 bytes. blocks and temp_data point
        // to the same allocation, so it must be freed once.
        image->blocks = static_cast<uint8_t *>(malloc(64));
        image->mappings[1].temp_data = image->blocks;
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

    // Lookup adds no reference, as the count of 2 below shows, so flat and cube are valid just as
    // long as something else holds them.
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
    // A third holder, beside the name and the binding. Deleting the name also unbinds it in this
    // context, so keep is then the last one.
    _vorn_texture_object_set_ref(&keep, flat);
    GL(DeleteTextures)(1, &names[0]);
    EXPECT_EQ(GL(IsTexture)(names[0]), GLboolean{GL_FALSE});
    EXPECT_EQ(t.refs(own), 3);
    EXPECT_EQ(st_tracker_texture_of(flat)->resource, shared);
    // The last reference frees the views, the image's resource and its mapping.
    _vorn_texture_object_set_ref(&keep, nullptr);
    // The image and its mapping are gone, 3 - 2 = 1, which leaves the test's reference.
    EXPECT_EQ(t.refs(own), 1);
    // From 5, the references of the 2-D object and its view are gone; the cube's image and mapping
    // still count.
    EXPECT_EQ(t.refs(shared), 1 + 2);

    // The bound cube goes at once: the binding falls back to the default object.
    GL(DeleteTextures)(1, &names[1]);
    EXPECT_EQ(t.refs(shared), 1);
    EXPECT_EQ(t.refs(faces), 1);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    // r is a copy, so the named pointers are not cleared; they must not be used after this.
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

    // Unbound first, so the context is not current when it is destroyed.
    st_get_entry_table()->bind_context(st_get_entry_table(), nullptr, nullptr, nullptr);
    // Takes the default object, the proxy and the image with it. ctx, pipe and the two object
    // pointers dangle from here; r is still valid through the test's reference.
    t.f.destroy(t.c);
    EXPECT_EQ(t.refs(r), 1);
    pipe_resource_set_ref(&r, nullptr);
}

}  // namespace

namespace {

// GenTextures reserves a name and the first bind creates the object, so the lookup has to come
// last. The texture stays bound, so later GL calls on the target act on it until the next bind.
// The name is not returned; the object is left to the context's teardown.
st_tracker_texture *bound_texture(textures &t, GLenum target) {
    GLuint name = 0;
    GL(GenTextures)(1, &name);
    GL(BindTexture)(target, name);
    return st_tracker_texture_of(_vorn_lookup_texture(t.ctx, name));
}

TEST(TextureHelpers, TargetsAndSizesInPipeTerms) {
    struct row {
        GLenum target;
        uint32_t w, h, d;
        pipe_texture_target pipe;
        st_pipe_dims dims;
    };
    // GL puts array layers in the height or depth, pipe in array_size: a 1-D array of height 3 has
    // height 1 and 3 layers. A single cube face stands for the whole cube, 6 layers. A cube
    // array's depth is rounded up to whole cubes, so 8 becomes 12.
    const row rows[] = {
        {GL_TEXTURE_1D, 8, 1, 1, PIPE_TARGET_1D, {8, 1, 1, 1}},
        {GL_TEXTURE_1D_ARRAY, 8, 3, 1, PIPE_TARGET_1D_ARRAY, {8, 1, 1, 3}},
        {GL_TEXTURE_2D, 8, 4, 1, PIPE_TARGET_2D, {8, 4, 1, 1}},
        {GL_TEXTURE_RECTANGLE, 8, 4, 1, PIPE_TARGET_RECT, {8, 4, 1, 1}},
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 8, 8, 1, PIPE_TARGET_CUBE, {8, 8, 1, 6}},
        {GL_TEXTURE_2D_ARRAY, 8, 4, 5, PIPE_TARGET_2D_ARRAY, {8, 4, 1, 5}},
        {GL_TEXTURE_CUBE_MAP_ARRAY, 8, 8, 8, PIPE_TARGET_CUBE_ARRAY, {8, 8, 1, 12}},
        {GL_TEXTURE_3D, 8, 4, 2, PIPE_TARGET_3D, {8, 4, 2, 1}},
        {GL_TEXTURE_BUFFER, 8, 1, 1, PIPE_TARGET_BUFFER, {8, 1, 1, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.target);
        EXPECT_EQ(st_gl_target_to_pipe(r.target), r.pipe);
        const st_pipe_dims d = st_gl_dims_to_pipe(r.target, r.w, r.h, r.d);
        EXPECT_EQ(d.width, r.dims.width);
        EXPECT_EQ(d.height, r.dims.height);
        EXPECT_EQ(d.depth, r.dims.depth);
        EXPECT_EQ(d.array_size, r.dims.array_size);
    }
    // A blit covers the aspects both formats have: depth-stencil with depth leaves depth, and
    // depth with stencil leaves nothing. RGBA with RGB still gives the full colour mask.
    EXPECT_EQ(st_blit_mask_for_formats(GL_DEPTH_STENCIL, GL_DEPTH_COMPONENT), PIPE_MASK_Z);
    EXPECT_EQ(st_blit_mask_for_formats(GL_DEPTH_COMPONENT, GL_STENCIL_INDEX), 0u);
    EXPECT_EQ(st_blit_mask_for_formats(GL_DEPTH_STENCIL, GL_DEPTH_STENCIL), PIPE_MASK_ZS);
    EXPECT_EQ(st_blit_mask_for_formats(GL_RGBA, GL_RGB), PIPE_MASK_RGBA);
}

TEST(TextureHelpers, LevelCopiesNeedEqualSizesAndSlicesMapAfterTheFace) {
    textures t;
    pipe_resource *big = t.make_resource(PIPE_TARGET_2D, 16, 1);
    pipe_resource *small = t.make_resource(PIPE_TARGET_2D, 8, 0);
    // Sets the texels of a square level to one byte value. Rows are written one at a time because
    // the mapping's stride may be larger than size * 4, and unmapping comes before any copy reads
    // the level.
    auto fill = [&](pipe_resource *r, uint32_t level, uint32_t size, uint8_t value) {
        const pipe_region box{0, 0, 0, static_cast<int32_t>(size), static_cast<int32_t>(size), 1};
        pipe_mapping *m = nullptr;
        auto *p = static_cast<uint8_t *>(t.pipe->map_resource(t.pipe, r, level, PIPE_MAP_WRITE, &box, &m));
        ASSERT_NE(p, nullptr);
        for (uint32_t row = 0; row < size; ++row) memset(p + row * m->stride, value, size * 4);
        t.pipe->unmap_resource(t.pipe, m);
    };
    // Reads the last byte of texel (7, 7), the far corner of an 8x8 area, so a copy that stops
    // short is noticed. The mapping starts at the box, so p[3] is within that texel. 0xee marks a
    // failed map and matches neither fill value.
    auto corner = [&](pipe_resource *r, uint32_t level) {
        const pipe_region box{7, 7, 0, 1, 1, 1};
        pipe_mapping *m = nullptr;
        auto *p = static_cast<const uint8_t *>(t.pipe->map_resource(t.pipe, r, level, PIPE_MAP_READ, &box, &m));
        const uint8_t v = p != nullptr ? p[3] : 0xee;
        if (p != nullptr) t.pipe->unmap_resource(t.pipe, m);
        return v;
    };
    fill(small, 0, 8, 0x5a);
    fill(big, 0, 16, 0);
    fill(big, 1, 8, 0);
    st_texture_copy_levels(t.pipe, big, 0, small, 0, 0);  // 8x8 into 16x16: nothing
    EXPECT_EQ(corner(big, 0), 0);
    st_texture_copy_levels(t.pipe, big, 1, small, 0, 0);  // level 1 of 16x16 is 8x8
    EXPECT_EQ(corner(big, 1), 0x5a);
    pipe_mapping *m = nullptr;

    // Slice 0 of the -Y face (face 3) of a cube image is mapping entry 3.
    st_tracker_texture *cube = bound_texture(t, GL_TEXTURE_CUBE_MAP);
    GL(TexImage2D)(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    auto *face = st_tracker_texture_image_of(cube->base.images[3][0]);
    ASSERT_NE(face->resource, nullptr);
    EXPECT_NE(st_texture_image_map(t.st, face, PIPE_MAP_READ, 0, 0, 0, 4, 4, &m), nullptr);
    // The array grows just far enough for index face + slice = 3 + 0, which makes 4 entries.
    ASSERT_EQ(face->num_mappings, 4u);
    EXPECT_EQ(face->mappings[3].mapping, m);
    EXPECT_EQ(m->box.z, 3);
    // Takes the slice within the image, 0, and adds the face itself. m must not be used
    // afterwards.
    st_texture_image_unmap(t.st, face, 0);
    EXPECT_EQ(face->mappings[3].mapping, nullptr);
    for (pipe_resource *r : {big, small}) pipe_resource_set_ref(&r, nullptr);
}

// The object's resource is sized from the first image: a level-0 guess from images of other
// levels, a full chain when mipmaps may be sampled.
TEST(TextureStorage, FirstImageSizesTheResource) {
    textures t;
    struct row {
        GLenum internal, format;
        GLint level;
        GLsizei w, h;
        GLenum min_filter;
        bool object_resource;
        uint32_t width, height, last_level;
    };
    // In the first row a 4x4 level 2 doubles twice to a 16x16 base, whose chain 16, 8, 4, 2, 1
    // ends at level 4. 8x4 ends at level 3, but GL_LINEAR samples no mipmaps and gets one level.
    // The depth texture gets one level despite its mipmap filter.
    const row rows[] = {
        {GL_RGBA8, GL_RGBA, 2, 4, 4, GL_NEAREST_MIPMAP_LINEAR, true, 16, 16, 4},
        {GL_RGBA8, GL_RGBA, 2, 4, 1, GL_NEAREST_MIPMAP_LINEAR, false, 0, 0, 0},  // 4x1 leaves level 0 open
        {GL_RGBA8, GL_RGBA, 0, 8, 4, GL_NEAREST_MIPMAP_LINEAR, true, 8, 4, 3},
        {GL_RGBA8, GL_RGBA, 0, 8, 4, GL_LINEAR, true, 8, 4, 0},
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, 0, 8, 8, GL_NEAREST_MIPMAP_LINEAR, true, 8, 8, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.w * 100 + r.level);
        st_tracker_texture *obj = bound_texture(t, GL_TEXTURE_2D);
        // Set before TexImage2D, because the filter is consulted when the image sizes the
        // resource.
        GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(r.min_filter));
        GL(TexImage2D)(GL_TEXTURE_2D, r.level, static_cast<GLint>(r.internal), r.w, r.h, 0, r.format,
                       r.format == GL_RGBA ? GL_UNSIGNED_BYTE : GL_UNSIGNED_INT, nullptr);
        ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
        auto *image = st_tracker_texture_image_of(obj->base.images[0][r.level]);
        ASSERT_NE(image->resource, nullptr);
        if (!r.object_resource) {
            EXPECT_EQ(obj->resource, nullptr);
            EXPECT_EQ(image->resource->width, static_cast<uint32_t>(r.w));
            EXPECT_EQ(image->resource->last_level, 0);
            continue;
        }
        ASSERT_NE(obj->resource, nullptr);
        EXPECT_EQ(image->resource, obj->resource);
        EXPECT_EQ(obj->resource->width, r.width);
        EXPECT_EQ(obj->resource->height, r.height);
        EXPECT_EQ(obj->resource->last_level, r.last_level);
    }
    // A zero-sized image allocates nothing and is no error.
    st_tracker_texture *empty = bound_texture(t, GL_TEXTURE_2D);
    // The image record is still made, and images[0][0] is read below; just its resource is
    // missing.
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(empty->resource, nullptr);
    EXPECT_EQ(st_tracker_texture_image_of(empty->base.images[0][0])->resource, nullptr);
    // Immutable storage: one resource with every level, shared by every image.
    st_tracker_texture *immutable = bound_texture(t, GL_TEXTURE_2D);
    // Three levels of 8x8 are 8, 4 and 2, so last_level is 2 although a full chain would end at 3.
    GL(TexStorage2D)(GL_TEXTURE_2D, 3, GL_RGBA8, 8, 8);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    ASSERT_NE(immutable->resource, nullptr);
    EXPECT_EQ(immutable->resource->last_level, 2);
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(st_tracker_texture_image_of(immutable->base.images[0][level])->resource, immutable->resource);
}

// An image that did not fit keeps its own resource until completion moves it in.
TEST(TextureStorage, CompletionMovesImagesIntoOneResource) {
    textures t;
    st_tracker_texture *obj = bound_texture(t, GL_TEXTURE_2D);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    uint32_t level0[16], level1[4];
    for (uint32_t i = 0; i < 16; ++i) level0[i] = 0xff000000u | i;
    for (uint32_t i = 0; i < 4; ++i) level1[i] = 0xff00ff00u | i;
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0);
    // No reference is taken: first stays valid while image0 holds it, and is not used after
    // completion.
    pipe_resource *first = obj->resource;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->last_level, 0);
    // Level 1 does not fit a one-level resource: the object gets a full chain, level 0 keeps
    // the old one meanwhile.
    GL(TexImage2D)(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, level1);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    auto *image0 = st_tracker_texture_image_of(obj->base.images[0][0]);
    auto *image1 = st_tracker_texture_image_of(obj->base.images[0][1]);
    ASSERT_NE(obj->resource, nullptr);
    // The chain is full although the filter is still GL_NEAREST: 4, 2, 1 ends at level 2.
    EXPECT_EQ(obj->resource->last_level, 2);
    EXPECT_EQ(image1->resource, obj->resource);
    EXPECT_EQ(image0->resource, first);

    // Makes levels 0 and 1 a complete mipmapped texture; without the maximum level of 1, the
    // missing level 2 would leave it incomplete.
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
    // Nothing is drawn here, so the test runs the two steps itself: the core rechecks completeness
    // after the parameter changes, then storage is completed.
    _vorn_test_texobj_completeness(t.ctx, &obj->base);
    ASSERT_TRUE(st_texture_complete_storage(t.ctx, &obj->base));
    EXPECT_EQ(image0->resource, obj->resource);
    uint32_t out0[16] = {}, out1[4] = {};
    // Level 0 was moved to the new resource and level 1 was already there; both must read back
    // unchanged.
    GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out0);
    GL(GetTexImage)(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, out1);
    EXPECT_EQ(memcmp(out0, level0, sizeof out0), 0);
    EXPECT_EQ(memcmp(out1, level1, sizeof out1), 0);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
}

// Uploads through the core's store and, when the driver converts by blitting, through a
// staging texture; both read back through the software read and the staging read.
TEST(TextureUploads, SoftwareAndStagingPathsStoreTheSameTexels) {
    for (bool blit : {false, true}) {
        SCOPED_TRACE(blit);
        textures t;
        t.st->prefer_blit_transfers = blit;
        bound_texture(t, GL_TEXTURE_2D);
        GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // The 32 bytes are distinct, so a swapped channel or moved texel cannot go unnoticed.
        const uint8_t bgra[2 * 4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        uint8_t rgba[sizeof bgra] = {}, back[sizeof bgra] = {};
        GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, back);
        ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
        // Red and blue change places: the first texel 1, 2, 3, 4 reads back as 3, 2, 1, 4. Green
        // keeps its place and is covered by the BGRA comparison below.
        for (size_t i = 0; i < sizeof bgra; i += 4) {
            EXPECT_EQ(rgba[i], bgra[i + 2]);
            EXPECT_EQ(rgba[i + 2], bgra[i]);
            EXPECT_EQ(rgba[i + 3], bgra[i + 3]);
        }
        EXPECT_EQ(memcmp(back, bgra, sizeof bgra), 0);
        // A sub-image lands at its offset.
        const uint8_t one[4] = {200, 201, 202, 203};
        GL(TexSubImage2D)(GL_TEXTURE_2D, 0, 3, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, one);
        GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, back);
        // Texel (3, 1) starts at (1 * 4 + 3) * 4 = 28, the last of the image, so the 28 bytes
        // before it must be unchanged.
        EXPECT_EQ(memcmp(back + 28, one, 4), 0);
        EXPECT_EQ(memcmp(back, bgra, 28), 0);
    }
}

// ETC2 without driver support is stored decoded; the image keeps its blocks, which a reading
// mapping returns untouched, while texel reads see the decoded colours.
TEST(TextureUploads, Etc2KeepsItsBlocksAndSamplesDecoded) {
    textures t;
    st_tracker_texture *obj = bound_texture(t, GL_TEXTURE_2D);
    // The image is obtained and described by hand and the driver hook called directly, so the ETC2
    // format is given here and not chosen by the GL entry point.
    gl_tex_image *image = _vorn_texture_image_obtain(t.ctx, &obj->base, GL_TEXTURE_2D, 0);
    ASSERT_NE(image, nullptr);
    _vorn_init_teximage_fields(t.ctx, image, 4, 4, 1, 0, GL_COMPRESSED_RGB8_ETC2, VORN_FORMAT_ETC2_RGB8);
    const uint8_t block[8] = {0x80, 0x40, 0x20, 0x02, 0x00, 0xff, 0x12, 0x34};
    t.ctx->driver.CompressedTexImage(t.ctx, 2, image, sizeof block, block);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    ASSERT_NE(obj->resource, nullptr);
    EXPECT_EQ(obj->resource->format, PIPE_FORMAT_R8G8B8A8_UNORM);

    GLubyte *map = nullptr;
    GLint stride = 0;
    t.ctx->driver.MapTextureImageSlice(t.ctx, image, 0, 0, 0, 4, 4, GL_MAP_READ_BIT, &map, &stride);
    ASSERT_NE(map, nullptr);
    // The stride spans a row of blocks: 4 / 4 = 1 block of 8 bytes, not 4 texels of 4.
    EXPECT_EQ(stride, 8);
    EXPECT_EQ(memcmp(map, block, sizeof block), 0);
    t.ctx->driver.UnmapTextureImageSlice(t.ctx, image, 0);

    uint8_t expect[4 * 4 * 4] = {}, texels[4 * 4 * 4] = {};
    // The core's decoder supplies the expected texels, 16 bytes a row from blocks 8 bytes a row,
    // so the check is that the upload stored what this decoder gives.
    _vorn_decode_etc2_to_rgba8(expect, 16, block, 8, 4, 4, VORN_FORMAT_ETC2_RGB8);
    GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(memcmp(texels, expect, sizeof texels), 0);
    // What the resource holds is the decoded image too.
    const pipe_region box{0, 0, 0, 4, 4, 1};
    pipe_mapping *m = nullptr;
    auto *p = static_cast<const uint8_t *>(t.pipe->map_resource(t.pipe, obj->resource, 0, PIPE_MAP_READ, &box, &m));
    ASSERT_NE(p, nullptr);
    // expect is packed at 16 bytes a row while the mapping has its own stride, hence a comparison
    // per row.
    for (uint32_t row = 0; row < 4; ++row) EXPECT_EQ(memcmp(p + row * m->stride, expect + row * 16, 16), 0);
    t.pipe->unmap_resource(t.pipe, m);
}

}  // namespace

namespace {

// Mipmap generation builds the levels the object can hold, growing a one-level resource.
TEST(GenerateMipmap, BuildsTheLevelsTheObjectAllows) {
    textures t;
    uint32_t texels[64];
    // One colour throughout, so averaging leaves it unchanged and a texel of any level can be
    // compared with it. 64 texels fill the largest image used, 8x8.
    for (uint32_t &v : texels) v = 0xff336699u;
    // A 1x1 base has nothing below it.
    st_tracker_texture *dot = bound_texture(t, GL_TEXTURE_2D);
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    GL(GenerateMipmap)(GL_TEXTURE_2D);
    EXPECT_EQ(dot->base.images[0][1], nullptr);
    EXPECT_EQ(dot->resource->last_level, 0);

    // Immutable storage of 3 levels: levels 1 and 2, whatever the maximum level says.
    st_tracker_texture *fixed = bound_texture(t, GL_TEXTURE_2D);
    GL(TexStorage2D)(GL_TEXTURE_2D, 3, GL_RGBA8, 8, 8);
    // Far beyond the 3 stored levels; generation must stop at the storage and not try to add a
    // level 3.
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    GL(TexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    GL(GenerateMipmap)(GL_TEXTURE_2D);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(fixed->resource->last_level, 2);
    EXPECT_EQ(fixed->base.images[0][3], nullptr);
    uint32_t out[4] = {};
    GL(GetTexImage)(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, out);
    EXPECT_EQ(out[0], 0xff336699u);

    // A one-level texture grows to a full chain; its level 0 comes along.
    st_tracker_texture *grown = bound_texture(t, GL_TEXTURE_2D);
    // GL_LINEAR makes the upload allocate one level, which the assertion after it confirms, so
    // generation has to replace the resource.
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    ASSERT_EQ(grown->resource->last_level, 0);
    GL(GenerateMipmap)(GL_TEXTURE_2D);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(grown->resource->last_level, 3);
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        const gl_tex_image *image = grown->base.images[0][level];
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 8u >> level);
        // No image may stay behind in the old one-level resource, level 0 included.
        EXPECT_EQ(st_tracker_texture_image_of(grown->base.images[0][level])->resource, grown->resource);
        uint32_t level_texels[64] = {};
        GL(GetTexImage)(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, level_texels);
        EXPECT_EQ(level_texels[0], 0xff336699u);
    }
}

}  // namespace

namespace {

TEST(CopyImage, OneRegionCopyBetweenImages) {
    textures t;
    uint32_t src_texels[16], dst_texels[16] = {};
    // A texel's low byte is its index, y * 4 + x, so the result shows where it came from.
    for (uint32_t i = 0; i < 16; ++i) src_texels[i] = 0xff000000u | i;
    st_tracker_texture *src = bound_texture(t, GL_TEXTURE_2D);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, src_texels);
    st_tracker_texture *dst = bound_texture(t, GL_TEXTURE_2D);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst_texels);
    // Copies 2x2 texels from (1, 1) to (0, 0). The hook is called directly, past the GL entry
    // point's checks.
    t.ctx->driver.CopyImageSubData(t.ctx, src->base.images[0][0], nullptr, 1, 1, 0, dst->base.images[0][0], nullptr,
                                   0, 0, 0, 2, 2);
    // dst was bound last, so this reads the destination and overwrites the zeros it was uploaded
    // from.
    GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst_texels);
    // Source (1, 1) is index 1 * 4 + 1 = 5, (2, 1) is 6, and (1, 2) is 9, which lands at
    // destination (0, 1), index 4. Destination (2, 0) is outside the region and keeps its 0.
    EXPECT_EQ(dst_texels[0], src_texels[5]);
    EXPECT_EQ(dst_texels[1], src_texels[6]);
    EXPECT_EQ(dst_texels[4], src_texels[9]);
    EXPECT_EQ(dst_texels[2], 0u);
}

// External images: none with the system's host; a host that has one makes the texture use
// its resource until the next glTexImage.
pipe_resource *g_external = nullptr;
// Serves as the host's image lookup. It hands out a new reference through out->texture, which the
// caller must drop, and set_ref releases what was there, so the field has to be null or a live
// resource on entry.
bool lookup(st_host *, void *image, st_egl_image *out) {
    if (image == nullptr) return false;
    pipe_resource_set_ref(&out->texture, g_external);
    out->level = out->layer = 0;
    return true;
}

TEST(ExternalImages, BindTheHostsResourceUntilTheNextTexImage) {
    textures t;
    st_tracker_texture *obj = bound_texture(t, GL_TEXTURE_2D);
    gl_tex_image *image = _vorn_texture_image_obtain(t.ctx, &obj->base, GL_TEXTURE_2D, 0);
    int handle = 0;
    // Until lookup is installed the host supplies no image, so the call must leave the object
    // untouched.
    t.ctx->driver.EGLImageTargetTexture2D(t.ctx, GL_TEXTURE_2D, &obj->base, image, &handle);
    EXPECT_EQ(obj->resource, nullptr);
    EXPECT_EQ(obj->surface_based, 0);

    g_external = t.make_resource(PIPE_TARGET_2D, 8, 0);
    t.f.host.get_egl_image = lookup;
    t.ctx->driver.EGLImageTargetTexture2D(t.ctx, GL_TEXTURE_2D, &obj->base, image, &handle);
    EXPECT_EQ(obj->resource, g_external);
    EXPECT_EQ(obj->surface_based, 1);
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->internal_format, GL_RGBA);
    EXPECT_EQ(st_tracker_texture_image_of(image)->resource, g_external);

    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(obj->surface_based, 0);
    // g_external is still alive through the test's reference, so its address cannot have been
    // reused and the pointers are comparable.
    EXPECT_NE(obj->resource, g_external);
    EXPECT_EQ(t.refs(g_external), 1);
    t.f.host.get_egl_image = nullptr;
    // g_external is global, so it is released and nulled here and does not reach later tests.
    pipe_resource_set_ref(&g_external, nullptr);
}

}  // namespace

namespace {

// A 1-D array's GL rows are its layers, on the CPU path and through the staging blit.
TEST(TextureUploads, OneDimensionalArrayRowsFillLayers) {
    for (bool blit : {false, true}) {
        SCOPED_TRACE(blit);
        textures t;
        t.st->prefer_blit_transfers = blit;
        st_tracker_texture *obj = bound_texture(t, GL_TEXTURE_1D_ARRAY);
        GL(TexParameteri)(GL_TEXTURE_1D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // layer * 40 + x * 8 + c stays distinct: a layer spans 0 to 27, less than the step of 40,
        // and the largest value, 107, fits a byte.
        uint8_t bgra[3][4][4];
        for (int layer = 0; layer < 3; ++layer)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c) bgra[layer][x][c] = static_cast<uint8_t>(layer * 40 + x * 8 + c);
        GL(TexImage2D)(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 3, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
        ASSERT_NE(obj->resource, nullptr);
        EXPECT_EQ(obj->resource->array_size, 3u);
        EXPECT_EQ(obj->resource->height, 1u);
        uint8_t back[3][4][4] = {};
        GL(GetTexImage)(GL_TEXTURE_1D_ARRAY, 0, GL_BGRA, GL_UNSIGNED_BYTE, back);
        EXPECT_EQ(memcmp(back, bgra, sizeof back), 0);
    }
}

}  // namespace

namespace {

// Copies from the window framebuffer keep GL's bottom-up rows, by blit (RGBA) and by the
// CPU copy (an RGB image stored as RGBA cannot be blitted into).
TEST(CopyTexSubImage, WindowRowsArriveBottomUpOnBothPaths) {
    textures t;
    GL(ClearColor)(1.0f, 0.0f, 0.0f, 1.0f);
    GL(Clear)(GL_COLOR_BUFFER_BIT);
    GL(Enable)(GL_SCISSOR_TEST);
    // Rows 12 to 15 counted from the bottom turn green; the rows below them stay red.
    GL(Scissor)(0, 12, 16, 4);
    GL(ClearColor)(0.0f, 1.0f, 0.0f, 1.0f);
    GL(Clear)(GL_COLOR_BUFFER_BIT);
    GL(Disable)(GL_SCISSOR_TEST);
    for (GLenum internal : {GLenum{GL_RGBA8}, GLenum{GL_RGB8}}) {
        SCOPED_TRACE(internal);
        st_tracker_texture *obj = bound_texture(t, GL_TEXTURE_2D);
        GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GL(TexImage2D)(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_render_buffer *rb = t.ctx->read_buffer->color_read_renderbuffer;
        ASSERT_NE(rb, nullptr);
        // Source rows 8..15: four red ones, then four green ones.
        t.ctx->driver.CopyTexSubImage(t.ctx, 2, obj->base.images[0][0], 0, 0, 0, rb, 4, 8, 8, 8);
        ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
        uint8_t texels[8][8][4] = {};
        GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // Texture row 0 is window row 8 and row 7 is row 15, so rows 0 to 3 are red and 4 to 7
        // green. A copy that flipped the rows would put green in row 0.
        EXPECT_EQ(texels[0][0][0], 255);
        EXPECT_EQ(texels[0][0][1], 0);
        EXPECT_EQ(texels[3][7][0], 255);
        EXPECT_EQ(texels[4][0][1], 255);
        EXPECT_EQ(texels[7][7][1], 255);
        EXPECT_EQ(texels[7][7][0], 0);
    }
}

}  // namespace
