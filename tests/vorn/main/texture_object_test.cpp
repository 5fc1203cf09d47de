// Texture objects: names, binds on units, multi-bind, deletion, completeness and placeholders.
#include "texture_fixture.h"
#include "vorn/main/format_ids.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/enable.h"
#include "vorn/main/texparam.h"
#include "vorn/main/state_update.h"

namespace {

// Follows texture objects from name to sampled state: binding on units, sharing, deletion,
// completeness and attribute restore. Most tests bind through bound(), which returns the current
// object of the active unit, then use define() to fill in image records without pixel data, and
// finally run an update that picks each unit's current texture from its enable bits. unit() reads
// the context's own unit state, so changes show at once. Enable bits and sampler fields are in
// places written directly, and an update must follow before current is read.
class TextureObjectTest : public TextureStateTest {
protected:
    gl_tex_unit &unit(uint32_t i) { return ctx->texture.units[i]; }
    // Gives the object an RGBA8 image of that size at (face target, level).
    void define(gl_tex_object *obj, GLenum target, GLint level, GLint w, GLint h, GLint d = 1) {
        gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, target, level);
        // Returns from this helper only; the calling test carries on.
        ASSERT_NE(image, nullptr);
        _vorn_init_teximage_fields(ctx, image, w, h, d, 0, GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM);
    }
    // Works on the active unit. If the bind is refused, the object returned is whatever was bound
    // there before, so a caller testing a refusal must check the error instead.
    gl_tex_object *bound(GLenum target, GLuint name) {
        _vorn_BindTexture(target, name);
        return _vorn_get_current_tex_object(ctx, target);
    }
};

TEST_F(TextureObjectTest, BindCreatesOutsideCoreAndTracksTheBoundMask) {
    // Name 5 was never generated; in a compatibility context the bind itself creates the object.
    gl_tex_object *obj = bound(GL_TEXTURE_2D, 5);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->name, 5u);
    // The mask has one bit per target index and marks bindings other than the default object, so
    // binding name 0 clears it again below.
    EXPECT_EQ(unit(0).bound_mask, 1u << TEXTURE_2D_INDEX);
    EXPECT_TRUE(_vorn_IsTexture(5));
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, 5);
    EXPECT_EQ(last_message(), "glBindTexture(target mismatch)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(bound(GL_TEXTURE_2D, 0), ctx->shared->default_tex[TEXTURE_2D_INDEX]);
    EXPECT_EQ(unit(0).bound_mask, 0u);
    _vorn_BindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY + 1000, 1);
    EXPECT_EQ(last_message(), "glBindTexture(target)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    // The old context and its objects are gone after this, so obj must not be used below. The core
    // profile refuses the same name that was created above by a plain bind.
    make(API_OPENGL_CORE);
    _vorn_BindTexture(GL_TEXTURE_2D, 5);
    EXPECT_EQ(last_message(), "glBindTexture(non-gen name)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(TextureObjectTest, GenNamesGetTheirTargetAndDefaultsAtTheFirstBind) {
    GLuint names[2];
    _vorn_GenTextures(2, names);
    // Generating only reserves the name; it counts as a texture once a first bind has given it a
    // target.
    EXPECT_FALSE(_vorn_IsTexture(names[0]));
    // This call takes no target and relies on the object's own, which a name that was only
    // generated does not have yet.
    _vorn_BindTextureUnit(0, names[0]);
    EXPECT_EQ(last_message(), "glBindTextureUnit(target)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    gl_tex_object *rect = bound(GL_TEXTURE_RECTANGLE, names[0]);
    EXPECT_EQ(rect->sampler.wrap_s, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(rect->sampler.min_filter, static_cast<GLenum>(GL_LINEAR));
    EXPECT_EQ(rect->target_index, int32_t{TEXTURE_RECT_INDEX});
    GLuint created = 0;
    // Unlike a generated name, a created one has its target at once, so it can go straight to a
    // unit.
    _vorn_CreateTextures(GL_TEXTURE_3D, 1, &created);
    EXPECT_TRUE(_vorn_IsTexture(created));
    _vorn_BindTextureUnit(4, created);
    EXPECT_EQ(unit(4).bindings[TEXTURE_3D_INDEX]->name, created);
    // One more than the highest unit used: binding on unit 4 gives 5.
    EXPECT_EQ(ctx->texture.units_in_use, 5);
    _vorn_BindTextureUnit(4, 0);
    EXPECT_EQ(unit(4).bindings[TEXTURE_3D_INDEX], ctx->shared->default_tex[TEXTURE_3D_INDEX]);
    // A unit past the limit is refused for name 0 as well.
    _vorn_BindTextureUnit(VORN_MAX_TEXTURE_UNITS, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_CreateTextures(GL_TEXTURE_BINDING_2D, 1, &created);
    EXPECT_EQ(last_message(), "glCreateTextures(target)");
    _vorn_GenTextures(-1, names);
    EXPECT_EQ(last_message(), "glGenTextures(n < 0)");
    error();
}

TEST_F(TextureObjectTest, BindTexturesChecksItsRangeWithoutWrapAndSkipsBadNames) {
    GLuint names[2];
    _vorn_CreateTextures(GL_TEXTURE_2D, 1, &names[0]);
    names[1] = 999;
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass a test against the unit limit. The
    // call must be refused as a whole, with unit 0 untouched.
    _vorn_BindTextures(0xFFFFFFFFu, 2, names);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(unit(0).bound_mask, 0u);
    // A bad name spoils only its own entry: names[0] still lands on unit 2 although names[1]
    // raises the error.
    _vorn_BindTextures(2, 2, names);
    EXPECT_EQ(last_message(),
              "glBindTextures(textures[1]=999 is not zero or the name of an existing texture object)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(unit(2).bindings[TEXTURE_2D_INDEX]->name, names[0]);
    _vorn_BindTextures(0, 0, nullptr);
    // A null array resets the units in the range to their default objects, here unit 2.
    _vorn_BindTextures(2, 1, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(unit(2).bindings[TEXTURE_2D_INDEX], ctx->shared->default_tex[TEXTURE_2D_INDEX]);
}

TEST_F(TextureObjectTest, DeletionUnbindsEveryUnitAndFreesAtTheLastReference) {
    GLuint name = 0;
    _vorn_GenTextures(1, &name);
    _vorn_BindTexture(GL_TEXTURE_2D, name);
    _vorn_ActiveTexture(GL_TEXTURE3);
    _vorn_BindTexture(GL_TEXTURE_2D, name);
    // The three references are the name's entry and the bindings on units 0 and 3.
    EXPECT_EQ(_vorn_lookup_texture(ctx, name)->refcount, 3);
    // Taken after both binds, so the later drop of one can only be this texture's record.
    const int live = test_driver.live_objects;
    // Unit 3 is active here, yet the binding on unit 0 has to go as well; a reference left there
    // would keep the record alive.
    _vorn_DeleteTextures(1, &name);
    EXPECT_EQ(unit(0).bindings[TEXTURE_2D_INDEX], ctx->shared->default_tex[TEXTURE_2D_INDEX]);
    EXPECT_EQ(unit(3).bound_mask, 0u);
    EXPECT_EQ(test_driver.live_objects, live - 1);
    EXPECT_FALSE(_vorn_IsTexture(name));
    _vorn_DeleteTextures(-1, &name);
    EXPECT_EQ(last_message(), "glDeleteTextures(n < 0)");
    error();
}

TEST_F(TextureObjectTest, TwoContextsShareATextureThatOneDeletesWhileTheOtherSamplesIt) {
    test_context_options options;
    options.share = ctx;
    gl_context_record *other = test_create_context(options);
    ASSERT_NE(other, nullptr);
    gl_tex_object *obj = bound(GL_TEXTURE_2D, 7);
    define(obj, GL_TEXTURE_2D, 0, 1, 1);
    // The default minification filter uses mipmaps; this one needs the base level alone.
    obj->sampler.min_filter = GL_NEAREST;
    unit(0).enabled = 1u << TEXTURE_2D_INDEX;
    _vorn_update_texture_unit_bindings(ctx);
    EXPECT_EQ(unit(0).current, obj);
    // Deletion acts through the current context, so the other one must be current first for its
    // delete to leave this context's unit bindings in place.
    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    const GLuint name = 7;
    _vorn_DeleteTextures(1, &name);
    EXPECT_EQ(_vorn_lookup_texture(other, 7), nullptr);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    // The first context still holds and samples its record.
    EXPECT_EQ(unit(0).bindings[TEXTURE_2D_INDEX], obj);
    // The name's reference is gone; what is left is the binding on unit 0 and the unit's current
    // pointer.
    EXPECT_EQ(obj->refcount, 2);
    // Unbinding and updating let go of those two references, so obj must not be touched after
    // this.
    _vorn_BindTexture(GL_TEXTURE_2D, 0);
    _vorn_update_texture_unit_bindings(ctx);
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(other);
    // Makes the first context current again, since the fixture's teardown still has to destroy it.
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
}

TEST_F(TextureObjectTest, CompletenessSeparatesBaseAndMipmapFaults) {
    gl_tex_object *tex = bound(GL_TEXTURE_2D, 1);
    // A 1x1 image is its own full mipmap chain, so level 0 alone satisfies both tests.
    define(tex, GL_TEXTURE_2D, 0, 1, 1);
    _vorn_test_texobj_completeness(ctx, tex);
    EXPECT_TRUE(tex->base_complete && tex->mipmap_complete);
    EXPECT_EQ(tex->effective_max_level, 0);

    gl_tex_object *cube = bound(GL_TEXTURE_CUBE_MAP, 2);
    // Five faces out of six: the base level is incomplete until the last face is defined below.
    for (uint32_t f = 0; f < 5; ++f) define(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, 2, 2);
    _vorn_test_texobj_completeness(ctx, cube);
    EXPECT_FALSE(cube->base_complete);
    define(cube, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 2, 2);
    // A 2x2 cube needs levels 0 and 1. With one face missing at level 1 the base stays complete
    // and only the mipmap test fails.
    for (uint32_t f = 0; f < 5; ++f) define(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 1, 1, 1);
    _vorn_test_texobj_completeness(ctx, cube);
    EXPECT_TRUE(cube->base_complete);
    EXPECT_FALSE(cube->mipmap_complete);
    EXPECT_FALSE(_vorn_cube_level_complete(cube, 1));
    EXPECT_TRUE(_vorn_cube_level_complete(cube, 0));

    gl_tex_object *layers = bound(GL_TEXTURE_1D_ARRAY, 3);
    // The height is a layer count and stays 5 at each level, while the width goes 4, 2, 1; that
    // ends the chain at level 2.
    define(layers, GL_TEXTURE_1D_ARRAY, 0, 4, 5);
    define(layers, GL_TEXTURE_1D_ARRAY, 1, 2, 5);
    define(layers, GL_TEXTURE_1D_ARRAY, 2, 1, 5);
    _vorn_test_texobj_completeness(ctx, layers);
    EXPECT_TRUE(layers->mipmap_complete);
    EXPECT_EQ(layers->effective_max_level, 2);

    // No image was defined at level 15, so the base itself is missing.
    tex->base_level = 15;
    _vorn_test_texobj_completeness(ctx, tex);
    EXPECT_FALSE(tex->base_complete);
}

TEST_F(TextureObjectTest, UnitsSampleTheLowestCompleteEnabledIndexOrStayOff) {
    gl_tex_object *tex2d = bound(GL_TEXTURE_2D, 1);
    define(tex2d, GL_TEXTURE_2D, 0, 2, 2);
    gl_tex_object *cube = bound(GL_TEXTURE_CUBE_MAP, 2);
    // At 1x1 the cube is complete with one level, and it is chosen over the 2D texture when both
    // are enabled.
    for (uint32_t f = 0; f < 6; ++f) define(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, 1, 1);
    unit(0).enabled = (1u << TEXTURE_2D_INDEX) | (1u << TEXTURE_CUBE_INDEX);
    _vorn_update_texture_unit_bindings(ctx);
    EXPECT_EQ(unit(0).current, cube);
    EXPECT_EQ(ctx->texture.highest_enabled_unit, 0);
    // Without level 1 the 2D texture is incomplete for its mipmap filter: the unit is off.
    unit(0).enabled = 1u << TEXTURE_2D_INDEX;
    _vorn_update_texture_unit_bindings(ctx);
    EXPECT_EQ(unit(0).current, nullptr);
    // With no unit sampling, the highest unit is -1, as 0 would mean unit 0.
    EXPECT_EQ(ctx->texture.highest_enabled_unit, -1);
    // An incomplete cube map gives way to the complete 2D texture of a later index.
    tex2d->sampler.min_filter = GL_NEAREST;
    cube->sampler.min_filter = GL_LINEAR_MIPMAP_LINEAR;
    cube->sampler.mag_filter = GL_LINEAR;
    cube->mipmap_complete = 0;
    // Growing the faces from 1x1 to 2x2 makes level 1 necessary, and it is not defined, so the
    // mipmap filter rules the cube out.
    for (uint32_t f = 0; f < 6; ++f) define(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, 2, 2);
    unit(0).enabled = (1u << TEXTURE_2D_INDEX) | (1u << TEXTURE_CUBE_INDEX);
    _vorn_update_texture_unit_bindings(ctx);
    EXPECT_EQ(unit(0).current, tex2d);
    unit(0).enabled = 0;
    _vorn_update_texture_unit_bindings(ctx);
    EXPECT_EQ(unit(0).current, nullptr);
    EXPECT_EQ(ctx->texture.highest_enabled_unit, -1);
}

TEST_F(TextureObjectTest, ActiveTextureSelectsTheUnitOfLaterBinds) {
    // Units count from 0, so this is the first value past the last one.
    _vorn_ActiveTexture(GL_TEXTURE0 + VORN_MAX_TEXTURE_UNITS);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    _vorn_ActiveTexture(GL_TEXTURE5);
    EXPECT_EQ(ctx->texture.active_unit, 5u);
    _vorn_BindTexture(GL_TEXTURE_2D, 9);
    EXPECT_EQ(unit(5).bindings[TEXTURE_2D_INDEX]->name, 9u);
    EXPECT_EQ(unit(0).bound_mask, 0u);
    // The client side has its own, separate limit: the number of texture coordinate units.
    _vorn_ClientActiveTexture(GL_TEXTURE0 + ctx->limits.max_texture_coord_units);
    EXPECT_EQ(last_message(), "glClientActiveTexture(texture)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST_F(TextureObjectTest, ResidencyPrioritiesAndInvalidation) {
    gl_tex_object *tex = bound(GL_TEXTURE_2D, 4);
    define(tex, GL_TEXTURE_2D, 0, 8, 8);
    const GLuint names[2] = {4, 5};
    GLboolean residences[2] = {GL_FALSE, GL_FALSE};
    // When all the textures are resident the result array is left alone, so the entry keeps the
    // GL_FALSE it started with.
    EXPECT_TRUE(_vorn_AreTexturesResident(1, names, residences));
    EXPECT_EQ(residences[0], GL_FALSE);
    // Name 5 has no texture, which makes the whole query fail.
    EXPECT_FALSE(_vorn_AreTexturesResident(2, names, residences));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    const GLclampf priorities[1] = {3.0f};
    // Priorities are clamped to the range 0 to 1, so 3.0 is stored as 1.0.
    _vorn_PrioritizeTextures(1, names, priorities);
    EXPECT_EQ(tex->priority, 1.0f);
    // The image is 8 wide: 4 + 5 = 9 is refused, while 4 + 4 = 8 in the later call just reaches
    // the edge.
    _vorn_InvalidateTexSubImage(4, 0, 4, 0, 0, 5, 8, 1);
    EXPECT_EQ(last_message(), "glInvalidateSubTexImage(xoffset+width)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_InvalidateTexSubImage(4, 0, 0, 0, 0, 4, -1, 1);
    EXPECT_EQ(last_message(), "glInvalidateTexSubImage(width, height or depth < 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_InvalidateTexSubImage(4, 0, 4, 0, 0, 4, 8, 1);
    _vorn_InvalidateTexImage(4, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_InvalidateTexImage(5, 0);
    EXPECT_EQ(last_message(), "glInvalidateTexImage(texture)");
    error();
}

}  // namespace

namespace {

TEST_F(TextureObjectTest, TargetEnablesSelectTheSampledObjectOfTheActiveUnit) {
    gl_tex_object *tex2d = bound(GL_TEXTURE_2D, 1);
    define(tex2d, GL_TEXTURE_2D, 0, 1, 1);
    gl_tex_object *cube = bound(GL_TEXTURE_CUBE_MAP, 2);
    for (uint32_t f = 0; f < 6; ++f) define(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, 1, 1);
    _vorn_Enable(GL_TEXTURE_2D);
    _vorn_Enable(GL_TEXTURE_CUBE_MAP);
    EXPECT_TRUE(_vorn_IsEnabled(GL_TEXTURE_CUBE_MAP));
    // Enable and disable only change state bits here; the sampled object is looked at after the
    // update that derives it from them.
    _vorn_update_state(ctx);
    EXPECT_EQ(unit(0).current, cube);
    _vorn_Disable(GL_TEXTURE_CUBE_MAP);
    _vorn_update_state(ctx);
    EXPECT_EQ(unit(0).current, tex2d);
    // Target enables belong to a unit, so unit 1 does not see those of unit 0. The seamless switch
    // below is kept once for the whole context.
    _vorn_ActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(_vorn_IsEnabled(GL_TEXTURE_2D));
    _vorn_Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    EXPECT_TRUE(ctx->texture.cube_map_seamless);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

TEST_F(TextureObjectTest, TextureBitRestoresEveryUnitAndTheBoundParameters) {
    gl_tex_object *a = bound(GL_TEXTURE_2D, 1);
    _vorn_ActiveTexture(GL_TEXTURE2);
    gl_tex_object *b = bound(GL_TEXTURE_3D, 2);
    _vorn_Enable(GL_TEXTURE_3D);
    // Saved at this point are active unit 2, object a on unit 0, object b on unit 2 with its 3D
    // enable, and b's filter. Each of them is changed before the pop.
    _vorn_PushAttrib(GL_TEXTURE_BIT);
    _vorn_TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    _vorn_Disable(GL_TEXTURE_3D);
    _vorn_BindTexture(GL_TEXTURE_3D, 0);
    _vorn_ActiveTexture(GL_TEXTURE0);
    // Unit 0 gets a different object, so the pop must also restore a unit that was not active when
    // the state was pushed.
    _vorn_BindTexture(GL_TEXTURE_2D, 5);
    _vorn_PopAttrib();
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ctx->texture.active_unit, 2u);
    EXPECT_EQ(unit(0).bindings[TEXTURE_2D_INDEX], a);
    EXPECT_EQ(unit(2).bindings[TEXTURE_3D_INDEX], b);
    EXPECT_EQ(unit(2).enabled, 1u << TEXTURE_3D_INDEX);
    // The parameter was changed on b itself, so restoring the binding would not be enough; the pop
    // has to write the saved value back into the object.
    EXPECT_EQ(b->sampler.min_filter, static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
    // A name deleted while saved comes back as the default object.
    _vorn_PushAttrib(GL_TEXTURE_BIT);
    const GLuint name = 2;
    _vorn_DeleteTextures(1, &name);
    _vorn_PopAttrib();
    EXPECT_EQ(unit(2).bindings[TEXTURE_3D_INDEX], ctx->shared->default_tex[TEXTURE_3D_INDEX]);
    // The default object does not count as bound, so the restored unit must not bring back the old
    // mask bit.
    EXPECT_EQ(unit(2).bound_mask, 0u);
}

}  // namespace
