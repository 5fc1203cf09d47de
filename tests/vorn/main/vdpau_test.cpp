// Video-surface interop in the core: initialisation, registration and its refusals, the map
// and unmap calls reaching the driver per texture, and what finishing gives back.
#include <string>
#include <vector>

#include "texture_fixture.h"
#include "vorn/main/texstorage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/vdpau.h"

namespace {

// One driver call as the hooks saw it. The pointers are borrowed, so look through texture and
// image only while the textures still exist.
struct hook_call {
    bool map;
    GLenum target, access;
    GLboolean output;
    gl_tex_object *texture;
    gl_tex_image *image;
    const void *surface;
    GLuint index;
};
// The driver slots take plain functions with no user pointer, so the record has to be a global.
// SetUp empties it, and tests clear it again before a step they measure.
std::vector<hook_call> calls;

void record_map(gl_context_record *, GLenum target, GLenum access, GLboolean output, gl_tex_object *texture,
                gl_tex_image *image, const void *surface, GLuint index) {
    calls.push_back({true, target, access, output, texture, image, surface, index});
}
// Both hooks append to the same list and differ only in the map flag, which keeps maps and unmaps
// in the order they happened.
void record_unmap(gl_context_record *, GLenum target, GLenum access, GLboolean output, gl_tex_object *texture,
                  gl_tex_image *image, const void *surface, GLuint index) {
    calls.push_back({false, target, access, output, texture, image, surface, index});
}

class VdpauTest : public TextureStateTest {
protected:
    // The base SetUp comes first because the hooks are written into ctx. The names are only
    // generated here and have no target until a bind or a registration gives them one.
    void SetUp() override {
        TextureStateTest::SetUp();
        ctx->driver.VDPAUMapSurface = record_map;
        ctx->driver.VDPAUUnmapSurface = record_unmap;
        calls.clear();
        _vorn_GenTextures(8, names);
    }
    // ASSERT returns from this helper alone, so a failed initialisation is reported but the test
    // body continues.
    void init() {
        _vorn_VDPAUInitNV(&device, &get_proc);
        ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    }
    // Binds each name once so that it has a target.
    void bind_all(GLenum target) {
        for (GLuint n : names) _vorn_BindTexture(target, n);
        // Dropping the last binding keeps the binding point from holding on to names[7].
        _vorn_BindTexture(target, 0);
    }
    gl_tex_object *object(GLuint name) { return _vorn_lookup_texture(ctx, name); }
    // A refused query would leave n at 0 and fail the count check, so a returned state is known to
    // have been written.
    GLint surface_state(GLvdpauSurfaceNV s) {
        GLint v = 0;
        GLsizei n = 0;
        _vorn_VDPAUGetSurfaceivNV(s, GL_SURFACE_STATE_NV, 1, &n, &v);
        EXPECT_EQ(n, 1);
        return v;
    }
    // The full message text is checked along with the error code, because several refusals share
    // one code.
    void expect_error(GLenum err, const std::string &message) {
        EXPECT_EQ(error(), err);
        EXPECT_EQ(last_message(), message);
    }

    // Only the addresses of these ints are used, as the opaque device, function and surface
    // pointers; the tests compare them and do not read the values.
    int device = 0, get_proc = 0, video = 0;
    GLuint names[8] = {};
};

TEST_F(VdpauTest, EveryCallNeedsInitialisationAndInitHappensOnce) {
    // 1 is no real surface address, so the calls must test for initialisation before they look at
    // the handle.
    GLvdpauSurfaceNV any = 1;
    const struct {
        void (*call)(GLvdpauSurfaceNV *);
        const char *message;
    } uninitialised[] = {
        {[](GLvdpauSurfaceNV *) { _vorn_VDPAUFiniNV(); }, "VDPAUFiniNV"},
        {[](GLvdpauSurfaceNV *s) { _vorn_VDPAUIsSurfaceNV(*s); }, "VDPAUIsSurfaceNV"},
        {[](GLvdpauSurfaceNV *) {
             const GLuint n[1] = {1};
             _vorn_VDPAURegisterOutputSurfaceNV(nullptr, GL_TEXTURE_2D, 1, n);
         },
         "VDPAURegisterSurfaceNV"},
        {[](GLvdpauSurfaceNV *s) { _vorn_VDPAUUnregisterSurfaceNV(*s); }, "VDPAUUnregisterSurfaceNV"},
        {[](GLvdpauSurfaceNV *s) {
             GLint v;
             _vorn_VDPAUGetSurfaceivNV(*s, GL_SURFACE_STATE_NV, 1, nullptr, &v);
         },
         "VDPAUGetSurfaceivNV"},
        {[](GLvdpauSurfaceNV *s) { _vorn_VDPAUSurfaceAccessNV(*s, GL_READ_ONLY); }, "VDPAUSurfaceAccessNV"},
        {[](GLvdpauSurfaceNV *s) { _vorn_VDPAUMapSurfacesNV(1, s); }, "VDPAUMapSurfacesNV"},
        {[](GLvdpauSurfaceNV *s) { _vorn_VDPAUUnmapSurfacesNV(1, s); }, "VDPAUUnmapSurfacesNV"},
    };
    for (const auto &c : uninitialised) {
        c.call(&any);
        expect_error(GL_INVALID_OPERATION, c.message);
    }
    // Both refusals must leave the context uninitialised, or init() below would fail as a second
    // initialisation.
    _vorn_VDPAUInitNV(nullptr, &get_proc);
    expect_error(GL_INVALID_VALUE, "vdpDevice");
    _vorn_VDPAUInitNV(&device, nullptr);
    expect_error(GL_INVALID_VALUE, "getProcAddress");
    init();
    int other = 0;
    // The refused second call must not replace the device taken first.
    _vorn_VDPAUInitNV(&other, &get_proc);
    expect_error(GL_INVALID_OPERATION, "VDPAUInitNV");
    EXPECT_EQ(ctx->vdpau.device, &device);
    _vorn_VDPAUFiniNV();
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(ctx->vdpau.surfaces, nullptr);
    _vorn_VDPAUInitNV(&other, &get_proc);  // after finishing, a new device is taken
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(ctx->vdpau.device, &other);
}

// A refused registration answers 0 and gives back the textures it had already taken.
TEST_F(VdpauTest, RefusedRegistrationsLeaveTheTexturesAsTheyWere) {
    init();
    bind_all(GL_TEXTURE_2D);
    GLuint rect = 0;
    _vorn_GenTextures(1, &rect);
    _vorn_BindTexture(GL_TEXTURE_RECTANGLE, rect);
    _vorn_BindTexture(GL_TEXTURE_RECTANGLE, 0);
    const GLuint immutable = names[7];
    _vorn_BindTexture(GL_TEXTURE_2D, immutable);
    _vorn_TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    // An output surface takes one texture and a video surface four, so the first two rows fail on
    // the count. The row with 999 fails at its third texture, after two were taken. In the
    // rectangle row rect matches and names[1] does not. In the row naming names[0] twice, the
    // first use makes it immutable, so the second is refused for that.
    const struct {
        bool output;
        GLenum target;
        std::vector<GLuint> textures;
        GLenum error;
        const char *message;
    } cases[] = {
        {true, GL_TEXTURE_2D, {names[0], names[1]}, GL_INVALID_VALUE, "VDPAURegisterVideoSurfaceNV"},
        {false, GL_TEXTURE_2D, {names[0]}, GL_INVALID_VALUE, "VDPAURegisterVideoSurfaceNV"},
        {true, GL_TEXTURE_3D, {names[0]}, GL_INVALID_ENUM, "VDPAURegisterSurfaceNV"},
        {false, GL_TEXTURE_2D, {names[0], names[1], 999, names[2]}, GL_INVALID_OPERATION,
         "VDPAURegisterSurfaceNV(texture ID not found)"},
        {false, GL_TEXTURE_RECTANGLE, {rect, names[1], names[2], names[3]}, GL_INVALID_OPERATION,
         "VDPAURegisterSurfaceNV(target mismatch)"},
        {false, GL_TEXTURE_2D, {names[0], names[1], names[0], names[2]}, GL_INVALID_OPERATION,
         "VDPAURegisterSurfaceNV(texture is immutable)"},
        {true, GL_TEXTURE_2D, {immutable}, GL_INVALID_OPERATION, "VDPAURegisterSurfaceNV(texture is immutable)"},
    };
    // Taken before the loop, so a reference leaked by a row shows up as a difference after it.
    const int32_t refs = object(names[0])->refcount;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const GLvdpauSurfaceNV s =
            c.output ? _vorn_VDPAURegisterOutputSurfaceNV(&video, c.target, GLsizei(c.textures.size()), c.textures.data())
                     : _vorn_VDPAURegisterVideoSurfaceNV(&video, c.target, GLsizei(c.textures.size()), c.textures.data());
        EXPECT_EQ(s, 0);
        expect_error(c.error, c.message);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(object(names[i])->immutable, 0) << i;
        EXPECT_EQ(object(names[0])->refcount, refs);
    }
    // Giving textures back must not clear a flag that was set before the registration.
    EXPECT_EQ(object(immutable)->immutable, 1);
}

TEST_F(VdpauTest, MapAndUnmapHandEachTextureToTheDriver) {
    init();
    // Textures without a target take the surface's.
    const GLuint planes[4] = {names[0], names[1], names[2], names[3]};
    const GLvdpauSurfaceNV video_surface = _vorn_VDPAURegisterVideoSurfaceNV(&video, GL_TEXTURE_2D, 4, planes);
    ASSERT_NE(video_surface, 0) << last_message();
    EXPECT_EQ(object(names[0])->target, GLenum{GL_TEXTURE_2D});
    // A registered texture counts as immutable until the surface is given back; this is also what
    // refuses a second registration of it.
    EXPECT_EQ(object(names[3])->immutable, 1);
    int output = 0;
    const GLvdpauSurfaceNV output_surface = _vorn_VDPAURegisterOutputSurfaceNV(&output, GL_TEXTURE_2D, 1, &names[4]);
    ASSERT_NE(output_surface, 0) << last_message();
    EXPECT_EQ(_vorn_VDPAUIsSurfaceNV(video_surface), GL_TRUE);
    EXPECT_EQ(surface_state(video_surface), GL_SURFACE_REGISTERED_NV);

    _vorn_VDPAUSurfaceAccessNV(video_surface, GL_READ_ONLY);
    // Not an access value, so it is refused and GL_READ_ONLY stays in force, as the access check
    // in the loop confirms.
    _vorn_VDPAUSurfaceAccessNV(video_surface, GL_TEXTURE_2D);
    expect_error(GL_INVALID_VALUE, "VDPAUSurfaceAccessNV");
    _vorn_VDPAUMapSurfacesNV(1, &video_surface);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    ASSERT_EQ(calls.size(), 4u);
    for (GLuint i = 0; i < 4; ++i) {
        const hook_call &c = calls[i];
        EXPECT_TRUE(c.map);
        EXPECT_EQ(c.index, i);
        EXPECT_EQ(c.texture, object(planes[i]));
        // No image was specified for these textures, so the level 0 image passed to the driver had
        // to be created by the core on the way.
        EXPECT_EQ(c.image, _vorn_select_tex_image(c.texture, GL_TEXTURE_2D, 0));
        EXPECT_NE(c.image, nullptr);
        EXPECT_EQ(c.access, GLenum{GL_READ_ONLY});
        EXPECT_EQ(c.output, GL_FALSE);
        EXPECT_EQ(c.surface, &video);
    }
    EXPECT_EQ(surface_state(video_surface), GL_SURFACE_MAPPED_NV);
    _vorn_VDPAUSurfaceAccessNV(video_surface, GL_WRITE_ONLY);
    expect_error(GL_INVALID_OPERATION, "VDPAUSurfaceAccessNV");

    // A negative count is refused (it was accepted without an error).
    _vorn_VDPAUMapSurfacesNV(-1, &video_surface);
    expect_error(GL_INVALID_VALUE, "VDPAUMapSurfacesNV(numSurfaces=-1)");
    _vorn_VDPAUUnmapSurfacesNV(-1, &video_surface);
    expect_error(GL_INVALID_VALUE, "VDPAUUnmapSurfacesNV(numSurfaces=-1)");

    // One mapped surface in the list: nothing is mapped.
    const GLvdpauSurfaceNV both[2] = {output_surface, video_surface};
    // The unmapped surface stands first, so mapping while walking the list would reach the driver
    // before the mapped one is found. Unmapping the same list is refused because of that first
    // entry instead.
    _vorn_VDPAUMapSurfacesNV(2, both);
    expect_error(GL_INVALID_OPERATION, "VDPAUSurfaceAccessNV");
    _vorn_VDPAUUnmapSurfacesNV(2, both);
    expect_error(GL_INVALID_OPERATION, "VDPAUSurfaceAccessNV");
    // Still the four entries of the first map: the refused calls did not reach the driver.
    EXPECT_EQ(calls.size(), 4u);

    calls.clear();
    _vorn_VDPAUUnmapSurfacesNV(1, &video_surface);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_FALSE(calls[3].map);
    EXPECT_EQ(calls[3].index, 3u);
    EXPECT_EQ(surface_state(video_surface), GL_SURFACE_REGISTERED_NV);

    calls.clear();
    _vorn_VDPAUMapSurfacesNV(1, &output_surface);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].output, GL_TRUE);
    // No access was set for this surface, so the default GL_READ_WRITE applies.
    EXPECT_EQ(calls[0].access, GLenum{GL_READ_WRITE});
}

// Unregistering unmaps a mapped surface and makes its textures mutable; a freed handle is
// refused without being read, as are handles that were never surfaces.
TEST_F(VdpauTest, UnregisterGivesTheTexturesBackAndForgetsTheHandle) {
    init();
    const GLuint planes[4] = {names[0], names[1], names[2], names[3]};
    ASSERT_NE(object(names[0]), nullptr);
    const int32_t refs = object(names[0])->refcount;
    const GLvdpauSurfaceNV s = _vorn_VDPAURegisterVideoSurfaceNV(&video, GL_TEXTURE_2D, 4, planes);
    ASSERT_NE(s, 0) << last_message();
    _vorn_VDPAUMapSurfacesNV(1, &s);
    calls.clear();
    // Handle 0 is accepted and does nothing.
    _vorn_VDPAUUnregisterSurfaceNV(0);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    _vorn_VDPAUUnregisterSurfaceNV(s);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_FALSE(calls[0].map);
    for (GLuint n : planes) EXPECT_EQ(object(n)->immutable, 0);
    EXPECT_EQ(object(names[0])->refcount, refs);
    _vorn_BindTexture(GL_TEXTURE_2D, names[0]);
    _vorn_TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);  // storage can be given again
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    EXPECT_EQ(_vorn_VDPAUIsSurfaceNV(s), GL_FALSE);
    _vorn_VDPAUUnregisterSurfaceNV(s);
    expect_error(GL_INVALID_VALUE, "VDPAUUnregisterSurfaceNV");
    // The address of an int holds no surface, so the handle must be looked up rather than
    // followed.
    const GLvdpauSurfaceNV stranger = reinterpret_cast<GLvdpauSurfaceNV>(&video);
    _vorn_VDPAUMapSurfacesNV(1, &stranger);
    expect_error(GL_INVALID_VALUE, "VDPAUSurfaceAccessNV");
    // The outputs may be null because the handle is refused before anything is written.
    _vorn_VDPAUGetSurfaceivNV(stranger, GL_SURFACE_STATE_NV, 1, nullptr, nullptr);
    expect_error(GL_INVALID_VALUE, "VDPAUGetSurfaceivNV");
}

// Finishing (and destroying the context) unmaps and unregisters every surface; the fixture's
// teardown checks that no texture record is left behind.
TEST_F(VdpauTest, FinishingReleasesEverySurface) {
    init();
    const GLuint planes[4] = {names[0], names[1], names[2], names[3]};
    const GLvdpauSurfaceNV mapped = _vorn_VDPAURegisterVideoSurfaceNV(&video, GL_TEXTURE_2D, 4, planes);
    // One surface address may be registered twice, giving two handles. This one stays unmapped, so
    // finishing makes no driver call for it.
    const GLvdpauSurfaceNV registered = _vorn_VDPAURegisterOutputSurfaceNV(&video, GL_TEXTURE_2D, 1, &names[4]);
    ASSERT_NE(mapped, 0);
    ASSERT_NE(registered, 0);
    _vorn_VDPAUMapSurfacesNV(1, &mapped);
    GLint v = 0;
    _vorn_VDPAUGetSurfaceivNV(mapped, GL_TEXTURE_2D, 1, nullptr, &v);
    expect_error(GL_INVALID_ENUM, "VDPAUGetSurfaceivNV");
    // A buffer of 0 values cannot hold the state, so the size is refused although the query itself
    // is valid.
    _vorn_VDPAUGetSurfaceivNV(mapped, GL_SURFACE_STATE_NV, 0, nullptr, &v);
    expect_error(GL_INVALID_VALUE, "VDPAUGetSurfaceivNV");
    calls.clear();
    _vorn_VDPAUFiniNV();
    EXPECT_EQ(calls.size(), 4u);  // the mapped surface's four textures
    for (GLuint n : {names[0], names[4]}) EXPECT_EQ(object(n)->immutable, 0);
    _vorn_DeleteTextures(8, names);

    // A context destroyed with a mapped surface whose textures were deleted by name.
    init();
    GLuint more[4];
    _vorn_GenTextures(4, more);
    const GLvdpauSurfaceNV last = _vorn_VDPAURegisterVideoSurfaceNV(&video, GL_TEXTURE_2D, 4, more);
    ASSERT_NE(last, 0);
    _vorn_VDPAUMapSurfacesNV(1, &last);
    // The surface's own references must keep the four textures alive past this delete, because
    // destroying the context still hands each one to the unmap hook.
    _vorn_DeleteTextures(4, more);
    calls.clear();
    destroy();
    EXPECT_EQ(calls.size(), 4u);
}

}  // namespace
