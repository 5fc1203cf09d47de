// Video-surface hooks on Rastello through a double of the video library: mapped surfaces lend
// their resources to textures, every broken answer of the library is refused, and unmapping
// lets the resources go.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_cb_vdpau.h"

// Runs the video-surface entry points against a fake video library whose whole state sits in the
// global lib. vdpau_context resets lib, fills it with real driver resources and views, and hands
// get_proc_address to VDPAUInitNV, through which the tracker finds the double's functions. The
// tests then map and unmap, either through the GL entry points or by calling the driver hooks
// directly, and compare resource pointers, views and reference counts. Since lib is shared, only
// one vdpau_context may be alive at a time, and GL() needs its context to be current.
#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

// What the double answers wrongly, one fault at a time.
enum class fault { none, lookup_fails, null_procedure, null_resource, foreign_resource, null_buffer, null_planes,
                   // null_planes gives no array at all, while null_view gives a valid array whose
                   // entries are null.
                   null_view, one_layer };

// The double of the video library: device 7, one output surface (handle 1) and one video
// surface (handle 2) whose luma and chroma planes are two-layer resources.
struct video_library {
    // Read on each call into the double, so a test can switch faults without initialising the
    // interop again.
    fault broken = fault::none;
    pipe_resource *output = nullptr;
    pipe_resource *flat = nullptr;  // one layer: no second field
    // Index 0 is luma and index 1 is chroma. After set-up these views hold the only references to
    // their resources.
    pipe_sampler_view *planes[2] = {};
    pipe_sampler_view *flat_plane = nullptr;
    pipe_resource foreign{};  // made by no driver of this test
    st_vdpau_video_buffer buffer{};
} lib;

// The handles travel as pointer values. The two surface handles differ, so one passed to the wrong
// lookup is refused: output_surface(2) returns null.
constexpr uintptr_t kDevice = 7, kOutput = 1, kVideo = 2;

pipe_resource *output_surface(uint32_t surface) {
    if (surface != kOutput || lib.broken == fault::null_resource) return nullptr;
    return lib.broken == fault::foreign_resource ? &lib.foreign : lib.output;
}
// The caller gets a pointer to an array, so the substitute arrays are static and outlive the call.
pipe_sampler_view **sampler_view_planes(st_vdpau_video_buffer *) {
    static pipe_sampler_view *none[2] = {};
    static pipe_sampler_view *flat[2] = {};
    if (lib.broken == fault::null_planes) return nullptr;
    if (lib.broken == fault::null_view) return none;
    if (lib.broken == fault::one_layer) {
        // Filled again on each call, because every vdpau_context makes a new flat_plane and the
        // static array would otherwise keep the released one of an earlier test.
        flat[0] = flat[1] = lib.flat_plane;
        return flat;
    }
    return lib.planes;
}
st_vdpau_video_buffer *video_surface(uint32_t surface) {
    return surface == kVideo && lib.broken != fault::null_buffer ? &lib.buffer : nullptr;
}
// Returns 0 for success and 1 for failure, and leaves *function untouched on failure.
// null_procedure is the subtler fault: the call succeeds but the address is null, so checking the
// return value alone does not catch it.
int32_t get_proc_address(uint32_t device, uint32_t id, void **function) {
    if (device != kDevice || lib.broken == fault::lookup_fails) return 1;
    *function = lib.broken == fault::null_procedure ? nullptr
                : id == ST_VDPAU_OUTPUT_SURFACE_RESOURCE ? reinterpret_cast<void *>(output_surface)
                : id == ST_VDPAU_VIDEO_SURFACE_BUFFER   ? reinterpret_cast<void *>(video_surface)
                                                        : nullptr;
    return 0;
}

// The base class has already made and bound the context when this constructor body runs, and it is
// torn down only after this destructor body. Resources can therefore be made and released here
// while the pipe and driver exist.
struct vdpau_context : st_bound_context {
    gl_context_record *ctx = st->ctx;
    pipe_context *pipe = st->pipe;

    vdpau_context() {
        // Clears the fault and the pointers of the previous test. Its destructor has already
        // dropped those references, so overwriting them loses nothing.
        lib = video_library{};
        lib.output = make_resource(8, 4, 1, 0x11223344u);
        lib.flat = make_resource(4, 4, 1, 0);
        // Two layers stand for the two fields of a frame. Luma is 8 x 8 and chroma 4 x 4, so a
        // texture given the wrong plane also shows the wrong width.
        pipe_resource *luma = make_resource(8, 8, 2, 0x0a0b0c0du);
        pipe_resource *chroma = make_resource(4, 4, 2, 0);
        lib.planes[0] = view_of(luma);
        lib.planes[1] = view_of(chroma);
        lib.flat_plane = view_of(lib.flat);
        pipe_resource_set_ref(&luma, nullptr);  // the views hold them
        pipe_resource_set_ref(&chroma, nullptr);
        // foreign is embedded in lib, not allocated. With a count of 1, a balanced take and
        // release never reaches zero, which would try to free it.
        lib.foreign.reference = 1;
        lib.buffer.get_sampler_view_planes = sampler_view_planes;
        GL(VDPAUInitNV)(reinterpret_cast<const void *>(kDevice), reinterpret_cast<const void *>(get_proc_address));
        EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    }
    ~vdpau_context() {
        // The interop ends first, while lib still holds the resources that a surface left mapped
        // would be using.
        GL(VDPAUFiniNV)();
        for (pipe_sampler_view *&v : lib.planes) pipe_sampler_view_set_ref(&v, nullptr);
        pipe_sampler_view_set_ref(&lib.flat_plane, nullptr);
        pipe_resource_set_ref(&lib.output, nullptr);
        pipe_resource_set_ref(&lib.flat, nullptr);
    }
    // A filled 2-D resource of the given layers.
    pipe_resource *make_resource(uint32_t w, uint32_t h, uint32_t layers, uint32_t texel) {
        pipe_resource templ{};
        // Two layers need the array target; a single layer stays a plain 2-D texture.
        templ.target = layers > 1 ? PIPE_TARGET_2D_ARRAY : PIPE_TARGET_2D;
        templ.format = PIPE_FORMAT_R8G8B8A8_UNORM;
        templ.width = w;
        templ.height = h;
        templ.depth = 1;
        templ.array_size = layers;
        templ.bind = PIPE_BIND_SAMPLER_VIEW;
        pipe_resource *r = f.driver->new_resource(f.driver, &templ);
        EXPECT_NE(r, nullptr);
        for (uint32_t layer = 0; layer < layers; ++layer) {
            // The third coordinate selects the layer and the depth is 1, so each pass maps and
            // fills one layer.
            const pipe_region box{0, 0, static_cast<int32_t>(layer), static_cast<int32_t>(w), static_cast<int32_t>(h), 1};
            pipe_mapping *m = nullptr;
            auto *p = static_cast<uint8_t *>(pipe->map_resource(pipe, r, 0, PIPE_MAP_WRITE, &box, &m));
            EXPECT_NE(p, nullptr);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // Layers differ by one: luma holds 0x0a0b0c0d in layer 0 and 0x0a0b0c0e in
                    // layer 1.
                    const uint32_t v = texel + layer;
                    // Rows are stepped by the mapping's stride, which may be larger than w * 4.
                    memcpy(p + size_t{y} * m->stride + x * 4, &v, 4);
                }
            pipe->unmap_resource(pipe, m);
        }
        // The caller owns the one reference that comes with the new resource.
        return r;
    }
    pipe_sampler_view *view_of(pipe_resource *r) {
        pipe_sampler_view templ{};
        templ.target = r->target;
        templ.format = r->format;
        // The view spans all layers: 0 to 1 for the planes, 0 to 0 for the flat one. A view of a
        // single field of a two-layer plane therefore cannot be this one.
        templ.u.tex.last_layer = static_cast<uint16_t>(r->array_size - 1);
        return pipe->new_sampler_view(pipe, r, &templ);
    }
    static int32_t refs(pipe_resource *r) { return pipe_reference_count(&r->reference); }
    st_tracker_texture *texture(GLuint name) { return st_tracker_texture_of(_vorn_lookup_texture(ctx, name)); }
    // This context's view of a texture, or null.
    pipe_sampler_view *own_view(st_tracker_texture *obj) {
        // Slots can be null or belong to another context, so both are checked before a view is
        // returned.
        for (uint32_t i = 0; i < obj->num_sampler_views; ++i)
            if (obj->sampler_views[i] != nullptr && obj->sampler_views[i]->context == pipe) return obj->sampler_views[i];
        return nullptr;
    }
};

TEST(VideoSurfaces, OutputSurfaceLendsItsResourceUntilUnmapped) {
    vdpau_context t;
    GLuint name = 0;
    GL(GenTextures)(1, &name);
    const GLvdpauSurfaceNV s =
        GL(VDPAURegisterOutputSurfaceNV)(reinterpret_cast<const void *>(kOutput), GL_TEXTURE_2D, 1, &name);
    ASSERT_NE(s, 0);
    // Taken after registration but before mapping, so the comparison at the end covers just what
    // mapping and unmapping did.
    const int32_t before = t.refs(lib.output);
    GL(VDPAUMapSurfacesNV)(1, &s);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    st_tracker_texture *obj = t.texture(name);
    EXPECT_EQ(obj->resource, lib.output);
    EXPECT_EQ(obj->surface_based, 1);
    const gl_tex_image *image = obj->base.images[0][0];
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->height, 4u);
    EXPECT_EQ(image->internal_format, GL_RGBA);
    // The surface's texels read back through the texture.
    GL(BindTexture)(GL_TEXTURE_2D, name);
    uint32_t texels[32] = {};
    GL(GetTexImage)(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(texels[0], 0x11223344u);
    // The last of the 8 x 4 = 32 texels. The surface has one value throughout, so the check does
    // not depend on row order.
    EXPECT_EQ(texels[31], 0x11223344u);

    GL(VDPAUUnmapSurfacesNV)(1, &s);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(obj->resource, nullptr);
    EXPECT_EQ(t.own_view(obj), nullptr);
    EXPECT_EQ(t.refs(lib.output), before);
}

// Each of the four textures takes its plane's resource and a view of its field.
TEST(VideoSurfaces, VideoSurfaceTexturesViewOneFieldOfTheirPlane) {
    vdpau_context t;
    GLuint names[4] = {};
    GL(GenTextures)(4, names);
    // Only the last texture gets a non-default swizzle, and it gets it before mapping, so the view
    // made for it has to pick up the state of the texture object.
    GL(BindTexture)(GL_TEXTURE_2D, names[3]);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
    GL(BindTexture)(GL_TEXTURE_2D, 0);
    const GLvdpauSurfaceNV s =
        GL(VDPAURegisterVideoSurfaceNV)(reinterpret_cast<const void *>(kVideo), GL_TEXTURE_2D, 4, names);
    ASSERT_NE(s, 0);
    GL(VDPAUMapSurfacesNV)(1, &s);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        st_tracker_texture *obj = t.texture(names[i]);
        // Textures 0 and 1 take luma, 2 and 3 take chroma; the low bit is the field. Texture 3 is
        // thus chroma, layer 1.
        pipe_resource *plane = lib.planes[i / 2]->texture;
        EXPECT_EQ(obj->resource, plane);
        EXPECT_EQ(obj->width0, plane->width);
        EXPECT_EQ(st_tracker_texture_image_of(obj->base.images[0][0])->resource, plane);
        const pipe_sampler_view *view = t.own_view(obj);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->texture, plane);
        EXPECT_EQ(view->u.tex.first_layer, i & 1);
        EXPECT_EQ(view->u.tex.last_layer, i & 1);
        EXPECT_EQ(view->swizzle, obj->base.packed_swizzle);
    }
    // Makes sure the swizzle comparison in the loop met at least one value other than the
    // identity.
    EXPECT_NE(t.texture(names[3])->base.packed_swizzle, VORN_SWIZZLE_IDENTITY);
    // Unregistering the mapped surface unmaps it: the planes go back to the library alone.
    GL(VDPAUUnregisterSurfaceNV)(s);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    for (GLuint n : names) EXPECT_EQ(t.texture(n)->resource, nullptr);
    // A count of 1 shows that neither the texture, its image nor its field view still holds the
    // luma plane.
    EXPECT_EQ(t.refs(lib.planes[0]->texture), 1);  // the library's view
}

// Every broken answer of the video library, and a resource of another driver, is refused
// before the texture changes.
TEST(VideoSurfaces, BrokenLibraryAnswersAreRefused) {
    vdpau_context t;
    GLuint name = 0;
    GL(GenTextures)(1, &name);
    GL(BindTexture)(GL_TEXTURE_2D, name);
    st_tracker_texture *obj = t.texture(name);
    // The hooks are called directly below, without registering a surface, so the test has to
    // provide the image itself. It starts with width 0, which is how an untouched image is
    // recognised.
    gl_tex_image *image = _vorn_texture_image_obtain(t.ctx, &obj->base, GL_TEXTURE_2D, 0);
    ASSERT_NE(image, nullptr);
    const struct {
        fault broken;
        bool output;
        // For video surfaces, index / 2 is the plane and index & 1 the field; output surfaces use
        // 0.
        GLuint index;
        uintptr_t surface;
    } cases[] = {
        {fault::none, true, 0, kVideo},  // a surface the library does not know
        {fault::lookup_fails, true, 0, kOutput},
        {fault::null_procedure, true, 0, kOutput},
        {fault::null_resource, true, 0, kOutput},
        {fault::foreign_resource, true, 0, kOutput},
        {fault::lookup_fails, false, 0, kVideo},
        {fault::null_procedure, false, 1, kVideo},
        {fault::null_buffer, false, 0, kVideo},
        {fault::null_planes, false, 2, kVideo},
        {fault::null_view, false, 3, kVideo},
        {fault::one_layer, false, 1, kVideo},  // the second field of a one-layer plane
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.broken));
        lib.broken = c.broken;
        // All rows share one texture, which works because a refused call leaves it unchanged.
        // GetError also clears the error, so each row has to raise its own.
        t.ctx->driver.VDPAUMapSurface(t.ctx, GL_TEXTURE_2D, GL_READ_WRITE, c.output, &obj->base, image,
                                      reinterpret_cast<const void *>(c.surface), c.index);
        EXPECT_EQ(GL(GetError)(), GLenum{GL_INVALID_OPERATION});
        EXPECT_EQ(obj->resource, nullptr);
        EXPECT_EQ(obj->surface_based, 0);
        EXPECT_EQ(image->width, 0u);
    }
    // The first field of the same one-layer plane is fine.
    lib.broken = fault::one_layer;
    // Index 0 asks for layer 0, which exists; index 1 in the table asked for layer 1 of a resource
    // with array_size 1.
    t.ctx->driver.VDPAUMapSurface(t.ctx, GL_TEXTURE_2D, GL_READ_WRITE, GL_FALSE, &obj->base, image,
                                  reinterpret_cast<const void *>(kVideo), 0);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(obj->resource, lib.flat);
    // Unmapped by hand, since no registered surface exists that VDPAUFiniNV could release.
    t.ctx->driver.VDPAUUnmapSurface(t.ctx, GL_TEXTURE_2D, GL_READ_WRITE, GL_FALSE, &obj->base, image,
                                    reinterpret_cast<const void *>(kVideo), 0);
    EXPECT_EQ(obj->resource, nullptr);
}

}  // namespace
