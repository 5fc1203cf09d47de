// Image specification and read-back through the heap store: uploads, sub-images with
// unpack state, conversions on read-back and the validation messages.
#include <string.h>

#include <vector>

#include "texture_fixture.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/texstorage.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"

namespace {

TEST_F(TextureStateTest, SubImageWithRowLengthLandsInsideTheImage) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    std::vector<GLubyte> base(64);
    for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<GLubyte>(i);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
    // A 2x2 patch taken from a client image four pixels wide.
    std::vector<GLubyte> client(4 * 2 * 4);
    for (size_t i = 0; i < client.size(); ++i) client[i] = static_cast<GLubyte>(200 + i % 50);
    _vorn_PixelStorei(GL_UNPACK_ROW_LENGTH, 4);
    _vorn_TexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, client.data());
    _vorn_PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::vector<GLubyte> expect = base;
    for (int r = 0; r < 2; ++r)
        for (int b = 0; b < 8; ++b) expect[size_t((1 + r) * 16 + 4 + b)] = client[size_t(r * 16 + b)];
    std::vector<GLubyte> out(64, 0xEE);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(out, expect);
}

TEST_F(TextureStateTest, ReadBackConvertsToTheClientFormat) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    const GLubyte lum[1] = {77};
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum);
    GLubyte rgba[4] = {};
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 77);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);
    const float texel[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 128);
    EXPECT_EQ(rgba[3], 255);
    // RGB client data into an RGBA store gets an opaque alpha.
    const GLubyte rgb[3] = {10, 20, 30};
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[2], 30);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureStateTest, ImageCallsReportTheirFaultsInOrder) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    const struct {
        GLint level, internal_format;
        GLsizei width;
        GLint border;
        GLenum format, type;
        GLenum error;
        const char *message;
    } cases[] = {
        {0, GL_RGBA8, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, "glTexImage2D(width, height or depth < 0)"},
        {-1, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, "glTexImage2D(level=-1)"},
        {0, GL_RGBA8, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE, "glTexImage2D(border=2)"},
        {0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8 + 1000, GL_INVALID_ENUM, nullptr},
        {0, GL_RGBA8, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, GL_INVALID_OPERATION, nullptr},
        {0, GL_RGBA8, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR, nullptr},
    };
    for (const auto &c : cases) {
        _vorn_TexImage2D(GL_TEXTURE_2D, c.level, c.internal_format, c.width, 4, c.border, c.format, c.type, nullptr);
        EXPECT_EQ(error(), c.error) << c.width << " " << c.level << " " << c.border;
        if (c.message != nullptr) {
            EXPECT_EQ(last_message(), c.message);
        }
    }
    // The image of the last row is 5x4: a sub-image past its right edge is refused.
    const GLubyte px[8] = {};
    _vorn_TexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(last_message(), "glTexSubImage2D(xoffset+width)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_TexSubImage2D(GL_TEXTURE_2D, 3, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(last_message(), "glTexSubImage2D(invalid texture image)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // A proxy that does not fit is cleared without an error.
    _vorn_TexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 1 << 20, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ctx->texture.proxy_tex[TEXTURE_2D_INDEX]->images[0][0]->width, 0u);
    GLubyte out[4];
    _vorn_GetnTexImageARB(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, -5, out);
    EXPECT_EQ(last_message(), "glGetnTexImageARB(out of bounds access: bufSize (0) is too small)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(TextureStateTest, CubeMapFacesUploadByNameFromConsecutiveSlices) {
    GLuint cube = 0;
    _vorn_CreateTextures(GL_TEXTURE_CUBE_MAP, 1, &cube);
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, cube);
    for (GLenum f = 0; f < 6; ++f)
        _vorn_TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLubyte faces[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    _vorn_TextureSubImage3D(cube, 0, 0, 0, 2, 1, 1, 3, GL_RGBA, GL_UNSIGNED_BYTE, faces);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    GLubyte all[6][4] = {};
    _vorn_GetTextureImage(cube, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof all, all);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(all[2][0], 1);
    EXPECT_EQ(all[3][0], 2);
    EXPECT_EQ(all[4][0], 3);
}

// What the external-image hook received.
struct egl_hook_record {
    int calls;
    GLenum target;
    gl_tex_image *image;
    bool storage_freed;
    void *handle;
} egl_hook;

void record_egl_image(gl_context_record *, GLenum target, gl_tex_object *, gl_tex_image *image, void *handle) {
    egl_hook = {egl_hook.calls + 1, target, image, false, handle};
    GLubyte *map = nullptr;
    GLint stride = 0;
    vorn_current()->driver.MapTextureImageSlice(vorn_current(), image, 0, 0, 0, 1, 1, GL_MAP_READ_BIT, &map, &stride);
    egl_hook.storage_freed = map == nullptr;
}

// The external image replaces level 0 through the driver after the image's own storage is
// released; each refusal leaves the texture and the hook alone.
TEST_F(TextureStateTest, ExternalImageTargetsReachTheDriverOnlyWhenValid) {
    int handle_storage = 0;
    void *const handle = &handle_storage;
    const struct {
        uint32_t api;
        GLenum target;
        bool null_handle, immutable;
        GLenum error;
        const char *message;  // a prefix: %p prints differently per C library
    } cases[] = {
        {API_OPENGL_COMPAT, GL_TEXTURE_2D, false, false, GL_NO_ERROR, ""},
        {API_OPENGLES2, GL_TEXTURE_EXTERNAL_OES, false, false, GL_NO_ERROR, ""},
        {API_OPENGL_COMPAT, GL_TEXTURE_EXTERNAL_OES, false, false, GL_INVALID_ENUM,
         "glEGLImageTargetTexture2D(target=36197)"},
        {API_OPENGL_COMPAT, GL_TEXTURE_3D, false, false, GL_INVALID_ENUM, "glEGLImageTargetTexture2D(target=32879)"},
        {API_OPENGL_COMPAT, GL_TEXTURE_2D, true, false, GL_INVALID_OPERATION, "glEGLImageTargetTexture2D(image="},
        {API_OPENGL_COMPAT, GL_TEXTURE_2D, false, true, GL_INVALID_OPERATION,
         "glEGLImageTargetTexture2D(texture is immutable)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << std::hex << c.target << " api " << c.api);
        make(c.api);
        ctx->driver.EGLImageTargetTexture2D = record_egl_image;
        egl_hook = {};
        const GLenum bound = c.error == GL_INVALID_ENUM ? GLenum{GL_TEXTURE_2D} : c.target;
        _vorn_BindTexture(bound, 1);
        if (c.immutable) _vorn_TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
        else if (bound == GL_TEXTURE_2D)
            _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
        gl_tex_object *obj = _vorn_get_current_tex_object(ctx, bound);
        obj->base_complete = 1;
        _vorn_EGLImageTargetTexture2DOES(c.target, c.null_handle ? nullptr : handle);
        EXPECT_EQ(error(), c.error);
        if (c.error != GL_NO_ERROR) {
            EXPECT_EQ(last_message().rfind(c.message, 0), 0u) << last_message();
            EXPECT_EQ(egl_hook.calls, 0);
            EXPECT_EQ(obj->base_complete, 1);
            continue;
        }
        EXPECT_EQ(egl_hook.calls, 1);
        EXPECT_EQ(egl_hook.target, c.target);
        EXPECT_EQ(egl_hook.handle, handle);
        EXPECT_EQ(egl_hook.image, _vorn_select_tex_image(obj, c.target, 0));
        EXPECT_TRUE(egl_hook.storage_freed);
        EXPECT_EQ(obj->base_complete, 0);
    }
}

}  // namespace
