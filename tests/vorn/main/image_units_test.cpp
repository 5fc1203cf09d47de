// Image units: the formats each API accepts, layer handling, multi-bind with failing entries,
// reset on texture deletion and the compatibility test of a bound level.
#include "texture_fixture.h"
#include "vorn/main/get_values.h"
#include "vorn/main/image_units.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texstorage.h"
#include "vorn/main/texture_object.h"

namespace {

// Binds textures to image units through the single and the multi-bind entry points, then checks
// the reported error and the state left in the context's units. Each test calls use() first, which
// sets up a context for one API and then gives it 8 image units and the image extension. Errors
// are read after the call under test, since GL holds on to an error until it is fetched. The
// textures come from the ordinary texture calls, because the rules depend on their target, format,
// level count and immutability.
class ImageUnitTest : public TextureStateTest {
protected:
    // The limit and the extension are set after make, as they are written into the context it
    // provides.
    void use(uint32_t api, uint32_t version = 0) {
        make(api, version);
        ctx->limits.max_image_units = 8;
        ctx->extensions.ARB_shader_image_load_store = 1;
    }
};

TEST_F(ImageUnitTest, FormatsFollowTheApiAndDefaults) {
    // ES comes last on purpose for the code below the loop: the immutability check at the end of
    // the test relies on the ES context still being current.
    for (const uint32_t api : {uint32_t{API_OPENGL_CORE}, uint32_t{API_OPENGLES2}}) {
        use(api, api == API_OPENGLES2 ? 31 : 0);
        const bool es = api == API_OPENGLES2;
        // The default format depends on the API, and unit 5 has not been touched by any bind.
        EXPECT_EQ(ctx->image_units[5].format, es ? GLenum{GL_R32UI} : GLenum{GL_R8});
        // ES does not list GL_RG16F among its image formats. The format is judged even though
        // texture 0 only unbinds; GL_R32F below is accepted by both APIs.
        _vorn_BindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RG16F);
        EXPECT_EQ(error(), es ? GLenum{GL_INVALID_VALUE} : GLenum{GL_NO_ERROR});
        if (es) {
            EXPECT_EQ(last_message(), "glBindImageTexture(format)");
        }
        _vorn_BindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    }
    // Each row spoils one argument and keeps the rest valid, so the message identifies the check
    // that fired. Unit 8 is the first one past the limit of 8. A bad access value gives
    // GL_INVALID_VALUE, not GL_INVALID_ENUM.
    const struct {
        GLuint unit;
        GLint level, layer;
        GLenum access;
        const char *message;
    } faults[] = {
        {8, 0, 0, GL_READ_ONLY, "glBindImageTexture(unit)"},
        {0, -1, 0, GL_READ_ONLY, "glBindImageTexture(level)"},
        {0, 0, -1, GL_READ_ONLY, "glBindImageTexture(layer)"},
        {0, 0, 0, GL_RGBA, "glBindImageTexture(access)"},
    };
    for (const auto &f : faults) {
        _vorn_BindImageTexture(f.unit, 0, f.level, GL_FALSE, f.layer, f.access, GL_R32F);
        EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE}) << f.message;
        EXPECT_EQ(last_message(), f.message);
    }
    // ES binds only immutable textures.
    _vorn_BindTexture(GL_TEXTURE_2D, 3);
    // Specified with glTexImage2D, the texture stays mutable, and GL_RGBA8 is a valid image
    // format, so only the immutability rule can refuse the bind.
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    _vorn_BindImageTexture(0, 3, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glBindImageTexture(!immutable)");
}

TEST_F(ImageUnitTest, LayersCountOnlyForLayeredTargets) {
    use(API_OPENGL_COMPAT);
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    _vorn_BindTexture(GL_TEXTURE_2D_ARRAY, 2);
    _vorn_TexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 2, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Every row asks for layer 3. A 2D texture has no layers, so both the flag and the layer are
    // stored as 0. For the array texture the layer is stored as given, but a layered bind exposes
    // all layers and its effective layer is 0.
    const struct {
        GLuint texture;
        GLboolean layered;
        uint8_t stored_layered;
        int32_t layer, effective;
    } rows[] = {{1, GL_TRUE, 0, 0, 0}, {2, GL_FALSE, 0, 3, 3}, {2, GL_TRUE, 1, 3, 0}};
    for (const auto &r : rows) {
        _vorn_BindImageTexture(1, r.texture, 0, r.layered, 3, GL_READ_WRITE, GL_RGBA8);
        ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
        const gl_image_unit &u = ctx->image_units[1];
        EXPECT_EQ(u.layered, r.stored_layered);
        EXPECT_EQ(u.layer, r.layer);
        EXPECT_EQ(u.effective_layer, r.effective);
    }
    // The indexed queries read the unit back.
    const struct {
        GLenum pname;
        GLint value;
    } queries[] = {{GL_IMAGE_BINDING_NAME, 2}, {GL_IMAGE_BINDING_LEVEL, 0}, {GL_IMAGE_BINDING_LAYERED, 1},
                   {GL_IMAGE_BINDING_LAYER, 3}, {GL_IMAGE_BINDING_ACCESS, GL_READ_WRITE},
                   {GL_IMAGE_BINDING_FORMAT, GL_RGBA8}};
    // Unit 1 still holds the last row, texture 2 bound as layered. The layer query therefore
    // returns the requested 3, not the effective 0.
    for (const auto &q : queries) {
        GLint v = -1;
        _vorn_GetIntegeri_v(q.pname, 1, &v);
        EXPECT_EQ(v, q.value) << std::hex << q.pname;
    }
    GLint v = -1;
    // Valid indices run from 0 to 7, so 8 is the first one refused.
    _vorn_GetIntegeri_v(GL_IMAGE_BINDING_NAME, 8, &v);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    // Deleting the texture returns the unit to its defaults.
    const GLuint two = 2;
    _vorn_DeleteTextures(1, &two);
    EXPECT_EQ(ctx->image_units[1].texture, nullptr);
    EXPECT_EQ(ctx->image_units[1].format, GLenum{GL_R8});
}

TEST_F(ImageUnitTest, MultiBindSkipsFailingEntriesAndChecksTheSumIn64Bits) {
    use(API_OPENGLES2, 31);
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    // glTexStorage2D makes the texture immutable, which ES requires before it can be bound to an
    // image unit.
    _vorn_TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2);
    _vorn_BindTexture(GL_TEXTURE_2D, 3);
    _vorn_TexStorage2D(GL_TEXTURE_2D, 1, GL_R32F, 2, 2);
    const GLuint names[3] = {1, 2, 3};
    // Name 2 was never created, so entry 1 fails while entries 0 and 2 are still bound. This call
    // takes no format or access, so each unit gets the format of its texture and read-write
    // access.
    _vorn_BindImageTextures(0, 3, names);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(),
              "glBindImageTextures(textures[1]=2 is not zero or the name of an existing texture object)");
    EXPECT_EQ(ctx->image_units[0].format, GLenum{GL_RGBA8});
    EXPECT_EQ(ctx->image_units[0].access, GLenum{GL_READ_WRITE});
    EXPECT_EQ(ctx->image_units[2].format, GLenum{GL_R32F});
    EXPECT_EQ(ctx->image_units[1].texture, nullptr);
    // A null array resets to GL_R8 even in ES.
    _vorn_BindImageTextures(0, 3, nullptr);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(ctx->image_units[0].texture, nullptr);
    EXPECT_EQ(ctx->image_units[2].format, GLenum{GL_R8});
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass the limit of 8; the 64-bit sum does
    // not wrap.
    _vorn_BindImageTextures(0xFFFFFFFFu, 2, nullptr);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
}

TEST_F(ImageUnitTest, CompatibilityBySizeOrByClass) {
    use(API_OPENGL_COMPAT);
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    _vorn_TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2);
    // GL_R32F and GL_RGBA8 both take 4 bytes per texel but belong to different classes, so the
    // verdict depends only on the compatibility type, which the test writes straight into the
    // object.
    _vorn_BindImageTexture(0, 1, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    gl_tex_object *obj = _vorn_lookup_texture(ctx, 1);
    obj->image_format_compatibility_type = GL_IMAGE_FORMAT_COMPATIBILITY_BY_SIZE;
    EXPECT_TRUE(_vorn_image_unit_is_valid(ctx, &ctx->image_units[0]));
    obj->image_format_compatibility_type = GL_IMAGE_FORMAT_COMPATIBILITY_BY_CLASS;
    EXPECT_FALSE(_vorn_image_unit_is_valid(ctx, &ctx->image_units[0]));
    // The format now equals the texture's own, so what makes the unit invalid is level 1 of a
    // texture with a single level.
    _vorn_BindImageTexture(0, 1, 1, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);  // past the levels
    EXPECT_FALSE(_vorn_image_unit_is_valid(ctx, &ctx->image_units[0]));
}

}  // namespace
