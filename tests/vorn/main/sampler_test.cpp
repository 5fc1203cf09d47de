// Sampler objects: names, unit bindings with counted references, parameters and messages.
#include <cmath>

#include "object_fixture.h"
#include "vorn/main/get_values.h"
#include "vorn/main/hash.h"
#include "vorn/main/sampler.h"
#include "vorn/main/shared.h"

namespace {

// Exercises sampler objects in the share group's name table and in the texture units of a context.
// A sampler record is counted: the table holds one reference and each unit it is bound to holds
// one more, so deleting the name frees the record only once no unit has it. Parameter setters look
// the name up, validate the value, and flush and mark texture state when something changes. Two
// tests imitate a deletion by another context by editing the table and the count by hand, and the
// last one does it with a real second context.
class SamplerTest : public ObjectTest {
protected:
    GLuint gen() {
        // glGenSamplers makes the record along with the name, so the tests can look it up and set
        // parameters before any bind.
        GLuint s = 0;
        _vorn_GenSamplers(1, &s);
        return s;
    }
};

TEST_F(SamplerTest, BindSamplersBindsTheGoodNamesAndRecordsOneError) {
    GLuint s[2];
    _vorn_GenSamplers(2, s);
    // 99 names no sampler. Its unit stays empty and one error is recorded, but the entry after it
    // is still bound.
    const GLuint names[3] = {s[0], 99, s[1]};
    _vorn_BindSamplers(0, 3, names);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(ctx->sampler_bindings.unit[0], _vorn_lookup_sampler(ctx, s[0]));
    EXPECT_EQ(ctx->sampler_bindings.unit[1], nullptr);
    EXPECT_EQ(ctx->sampler_bindings.unit[2], _vorn_lookup_sampler(ctx, s[1]));
    // One reference from the name table and one from unit 0.
    EXPECT_EQ(_vorn_lookup_sampler(ctx, s[0])->refcount, 2);
    // A null array unbinds the whole range, which leaves the table's reference alone.
    _vorn_BindSamplers(0, 3, nullptr);
    EXPECT_EQ(ctx->sampler_bindings.unit[0], nullptr);
    EXPECT_EQ(_vorn_lookup_sampler(ctx, s[0])->refcount, 1);
}

TEST_F(SamplerTest, BindRangeChecksCannotWrap) {
    const GLuint name = gen();
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would look like a range within the limit.
    _vorn_BindSamplers(0xFFFFFFFFu, 2, &name);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // The first unit past the end: a range that starts at the limit has no room even for one
    // entry.
    _vorn_BindSamplers(ctx->limits.max_combined_texture_image_units, 1, &name);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_BindSamplers(1, -1, &name);  // the unsigned sum would fit
    EXPECT_EQ(last_message(), "glBindSamplers(count=-1 < 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // The single bind reports a bad unit as an invalid value, where the range form above reports
    // an invalid operation.
    _vorn_BindSampler(ctx->limits.max_combined_texture_image_units, name);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_BindSampler(0, 12345);
    EXPECT_EQ(last_message(), "glBindSampler(sampler)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(SamplerTest, DeletingABoundSamplerUnbindsEveryUnit) {
    GLuint s = gen();
    _vorn_BindSampler(0, s);
    _vorn_BindSampler(3, s);
    // The table and units 0 and 3 hold one reference each; the deletion below has to drop all
    // three for the record to be freed.
    EXPECT_EQ(_vorn_lookup_sampler(ctx, s)->refcount, 3);
    _vorn_DeleteSamplers(1, &s);
    EXPECT_EQ(ctx->sampler_bindings.unit[0], nullptr);
    EXPECT_EQ(ctx->sampler_bindings.unit[3], nullptr);
    EXPECT_FALSE(_vorn_IsSampler(s));
    EXPECT_EQ(live_objects(), 0);
}

TEST_F(SamplerTest, ASamplerStillBoundElsewhereOutlivesItsName) {
    GLuint s = gen();
    _vorn_BindSampler(1, s);
    // Fetched while the name still exists, because a lookup by name finds nothing once it is out
    // of the table.
    gl_sampler *record = _vorn_lookup_sampler(ctx, s);
    // Another context's deletion: the name goes, this unit's reference stays.
    _vorn_HashRemove(ctx->shared->sampler_objects, s);
    // Removing the entry by hand does not drop the reference it stood for, so the count is lowered
    // here and matches the one unit left.
    record->refcount--;
    EXPECT_EQ(ctx->sampler_bindings.unit[1], record);
    EXPECT_EQ(live_objects(), 1);  // freed by TearDown's unit release
}

TEST_F(SamplerTest, ParameterRules) {
    GLuint s = gen();
    test_driver.flush_vertices.clear();
    // Stands for stored vertices waiting to be drawn, so that a change of state has something to
    // flush; the record of flushes and the dirty bits were emptied to show just what the calls
    // below do.
    ctx->driver.pending_flush[0] = VORN_FLUSH_STORED_VERTICES;
    ctx->new_state = 0;
    _vorn_SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);  // unchanged
    EXPECT_EQ(ctx->new_state, 0u);
    EXPECT_TRUE(test_driver.flush_vertices.empty());
    _vorn_SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(ctx->new_state, static_cast<uint32_t>(DIRTY_TEXTURE));
    // One flush for the one real change. Vertices already stored must be drawn with the old
    // filter.
    EXPECT_EQ(test_driver.flush_vertices.size(), 1u);

    struct row {
        void (*call)(GLuint);
        GLenum error;
        const char *message;
    };
    // Lambdas without captures convert to plain function pointers, so each row can carry its own
    // call. 9987 is the value of GL_LINEAR_MIPMAP_LINEAR, which is a minification filter and no
    // use for magnification.
    const row rows[] = {
        {[](GLuint x) { _vorn_SamplerParameteri(x, GL_TEXTURE_MAG_FILTER, GL_LINEAR_MIPMAP_LINEAR); },
         GL_INVALID_ENUM, "glSamplerParameteri(param=9987)\n"},
        {[](GLuint x) { _vorn_SamplerParameterf(x, GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f); },
         GL_INVALID_VALUE, "glSamplerParameterf(param=0.500000)\n"},
        {[](GLuint x) { _vorn_SamplerParameteri(x, GL_TEXTURE_BORDER_COLOR, 0); },
         GL_INVALID_ENUM, "glSamplerParameteri(pname=GL_TEXTURE_BORDER_COLOR)\n"},
        {[](GLuint x) { _vorn_SamplerParameteri(x, GL_TEXTURE_CUBE_MAP_SEAMLESS, 2); },
         GL_INVALID_VALUE, "glSamplerParameteri(param=2)\n"},
        {[](GLuint) { _vorn_SamplerParameteri(7777, GL_TEXTURE_MIN_FILTER, GL_LINEAR); },
         GL_INVALID_VALUE, "glSamplerParameteri(sampler 7777)"},
        {[](GLuint x) { _vorn_GetSamplerParameterIiv(x, GL_TEXTURE_2D, nullptr); },
         GL_INVALID_ENUM, "glGetSamplerParameterIiv(pname=GL_TEXTURE_2D)"},
    };
    for (const row &r : rows) {
        r.call(s);
        EXPECT_EQ(error(), r.error) << r.message;
        EXPECT_EQ(last_message(), r.message);
    }
    _vorn_SamplerParameteri(s, GL_TEXTURE_CUBE_MAP_SEAMLESS, 257);  // low byte 1
    EXPECT_EQ(_vorn_lookup_sampler(ctx, s)->cube_map_seamless, 1);
    // Too large an anisotropy is lowered to the context's limit without an error, whereas 0.5 in
    // the table above was refused.
    _vorn_SamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1e9f);
    EXPECT_EQ(_vorn_lookup_sampler(ctx, s)->max_anisotropy, ctx->limits.max_texture_max_anisotropy);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SamplerTest, UnknownSamplerIsInvalidOperationInEs) {
    make(API_OPENGLES2);
    _vorn_SamplerParameteri(7, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    const GLint v[4] = {};
    // The same unknown name gives a different error here: the integer-vector setter reports an
    // invalid value where the scalar setter reports an invalid operation.
    _vorn_SamplerParameterIiv(7, GL_TEXTURE_BORDER_COLOR, v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(SamplerTest, BorderColourConversions) {
    GLuint s = gen();
    // Signed integers become floats as (2c + 1) / (2^32 - 1). The extremes give exactly 1 and -1,
    // 0 gives about 2.3e-10 and 1 about 7.0e-10, so no integer maps to zero.
    const GLint iv[4] = {2147483647, 0, -2147483647 - 1, 1};
    _vorn_SamplerParameteriv(s, GL_TEXTURE_BORDER_COLOR, iv);
    GLfloat f[4];
    _vorn_GetSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, f);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_NEAR(f[1], 2.3e-10, 1e-11);
    EXPECT_FLOAT_EQ(f[2], -1.0f);
    EXPECT_NEAR(f[3], 7.0e-10, 1e-11);
    const GLint ints[4] = {1, 2, 3, 4};
    // The integer form stores the four values without scaling, and the matching query returns them
    // bit for bit.
    _vorn_SamplerParameterIiv(s, GL_TEXTURE_BORDER_COLOR, ints);
    GLint back[4];
    _vorn_GetSamplerParameterIiv(s, GL_TEXTURE_BORDER_COLOR, back);
    for (int i = 0; i < 4; i++) EXPECT_EQ(back[i], ints[i]);
}

TEST_F(SamplerTest, FloatFieldsRoundHalfAwayFromZero) {
    GLuint s = gen();
    struct row { float lod; GLint iv; GLint iiv; };
    // The two queries differ on halves: for -2.5 the plain integer query gives -3 and the Iiv
    // query -2, and for 2.5 they give 3 and 2.
    const row rows[] = {{-2.5f, -3, -2}, {2.5f, 3, 2}, {0.4f, 0, 0}};
    for (const row &r : rows) {
        _vorn_SamplerParameterf(s, GL_TEXTURE_MIN_LOD, r.lod);
        GLint v = 0;
        _vorn_GetSamplerParameteriv(s, GL_TEXTURE_MIN_LOD, &v);
        EXPECT_EQ(v, r.iv) << r.lod;
        _vorn_GetSamplerParameterIiv(s, GL_TEXTURE_MIN_LOD, &v);
        EXPECT_EQ(v, r.iiv) << r.lod;
    }
    // Out-of-range values convert without undefined behaviour.
    _vorn_SamplerParameterf(s, GL_TEXTURE_MAX_LOD, 1e30f);
    GLint v = 0;
    _vorn_GetSamplerParameteriv(s, GL_TEXTURE_MAX_LOD, &v);
    EXPECT_EQ(v, INT32_MIN);
    // For NaN the test asks only that the query finishes without an error; the number it returns
    // is left open.
    _vorn_SamplerParameterf(s, GL_TEXTURE_MAX_LOD, NAN);
    _vorn_GetSamplerParameteriv(s, GL_TEXTURE_MAX_LOD, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SamplerTest, SamplerBindingQueryFollowsTheSharedTable) {
    GLuint s = gen();
    _vorn_BindSampler(0, s);
    GLint v = -1;
    _vorn_GetIntegerv(GL_SAMPLER_BINDING, &v);
    EXPECT_EQ(v, static_cast<GLint>(s));
    gl_sampler *record = _vorn_lookup_sampler(ctx, s);
    _vorn_HashRemove(ctx->shared->sampler_objects, s);  // deleted by another context
    record->refcount--;
    // Unit 0 still holds the record, but its name is gone from the shared table, so the query
    // answers 0 and not a name that no longer exists.
    _vorn_GetIntegerv(GL_SAMPLER_BINDING, &v);
    EXPECT_EQ(v, 0);
}

}  // namespace

namespace {

// A second context of the same share group, with the object hooks.
gl_context_record *share_context(gl_context_record *with) {
    test_context_options options;
    options.share = with;
    gl_context_record *other = test_create_context(options);
    // The hooks go in after creation, as the context has to exist first. A failed creation returns
    // null, which the caller must check; the caller also destroys the context.
    if (other != nullptr) object_install_hooks(&other->driver);
    return other;
}

TEST_F(SamplerTest, DeletedInOneContextWhileBoundInAnother) {
    GLuint s = gen();
    gl_context_record *other = share_context(ctx);
    ASSERT_NE(other, nullptr);
    // GL calls act on the current context, so each switch here decides whose units the next calls
    // change.
    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    _vorn_BindSampler(2, s);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    _vorn_DeleteSamplers(1, &s);  // the name goes; the other context's unit keeps the record
    EXPECT_EQ(live_objects(), 1);
    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    GLint v = -1;
    _vorn_GetIntegerv(GL_SAMPLER_BINDING, &v);  // unit 0 there: nothing bound
    EXPECT_EQ(v, 0);
    _vorn_BindSampler(2, 0);  // the last reference goes here
    EXPECT_EQ(live_objects(), 0);
    // The second context is released before it is destroyed, and the first is made current again
    // for the rest of the test's teardown.
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(other);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
}

}  // namespace
