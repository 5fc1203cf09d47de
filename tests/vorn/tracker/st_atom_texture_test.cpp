// The texture and sampler atoms on Rastello: which views and samplers a stage's program gets,
// and that unchanged textures keep their views.
#include <gtest/gtest.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"
#include "vorn/main/texture_state.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_texture.h"

#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

constexpr uint32_t swz(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 3 | b << 6 | a << 9; }

// A context whose fragment stage samples through a program of the test's making, with the
// texture and sampler atoms run by hand (the program has no code to translate).
struct sampling : st_bound_context {
    gl_context_record *ctx = st->ctx;
    gl_stage_program *fp = nullptr;

    sampling() {
        ctx->maintain_texenv_program = 0;  // the test's program stays the effective one
        fp = ctx->driver.NewProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
        _vorn_reference_program(ctx, &ctx->program.fragment.effective, fp);
    }
    ~sampling() {
        _vorn_reference_program(ctx, &ctx->program.fragment.effective, nullptr);
        _vorn_release_program(ctx, fp);
    }
    void use_units(uint32_t mask) {
        fp->samplers_used = mask;
        for (uint32_t i = 0; i < 32; ++i) fp->textures_used[i] = (mask >> i) & 1 ? 1u << TEXTURE_2D_INDEX : 0;
    }
    // A complete 2x2 texture of the internal format on the unit, enabled for fixed function.
    gl_tex_object *texture_on(uint32_t unit, GLenum internal, GLenum format, GLenum type) {
        GLuint name = 0;
        GL(GenTextures)(1, &name);
        GL(ActiveTexture)(GL_TEXTURE0 + unit);
        GL(BindTexture)(GL_TEXTURE_2D, name);
        GL(Enable)(GL_TEXTURE_2D);
        GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GL(TexImage2D)(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), 2, 2, 0, format, type, nullptr);
        GL(ActiveTexture)(GL_TEXTURE0);
        EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
        return _vorn_lookup_texture(ctx, name);
    }
    void validate() {
        _vorn_update_state(ctx);
        st_update_texture(st);
        st_update_sampler(st);
    }
    pipe_sampler_view *view(uint32_t i) const { return st->sampler_views[PIPE_SHADER_FRAGMENT][i]; }
};

TEST(TextureAtoms, UsedUnitsGetViewsAndTheGapsNulls) {
    sampling s;
    gl_tex_object *a = s.texture_on(0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    gl_tex_object *b = s.texture_on(3, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    s.use_units(0x9);
    s.validate();
    ASSERT_EQ(s.st->num_sampler_views[PIPE_SHADER_FRAGMENT], 4u);
    ASSERT_NE(s.view(0), nullptr);
    EXPECT_EQ(s.view(1), nullptr);
    EXPECT_EQ(s.view(2), nullptr);
    ASSERT_NE(s.view(3), nullptr);
    EXPECT_EQ(s.view(0)->texture, st_tracker_texture_of(a)->resource);
    EXPECT_EQ(s.view(3)->texture, st_tracker_texture_of(b)->resource);
    EXPECT_EQ(s.view(0)->context, s.st->pipe);
    EXPECT_EQ(s.st->num_samplers[PIPE_SHADER_FRAGMENT], 4u);

    // Nothing changed: the same views, none made or freed.
    pipe_sampler_view *v0 = s.view(0), *v3 = s.view(3);
    const int32_t refs = pipe_reference_count(&v0->reference);
    s.validate();
    EXPECT_EQ(s.view(0), v0);
    EXPECT_EQ(s.view(3), v3);
    EXPECT_EQ(pipe_reference_count(&v0->reference), refs);

    // A swizzle change replaces the view; dropping unit 3 shrinks the list.
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    s.use_units(0x1);
    s.validate();
    EXPECT_EQ(s.st->num_sampler_views[PIPE_SHADER_FRAGMENT], 1u);
    ASSERT_NE(s.view(0), nullptr);
    EXPECT_EQ(s.view(0)->swizzle, swz(PIPE_SWIZZLE_1, PIPE_SWIZZLE_Y, PIPE_SWIZZLE_Z, PIPE_SWIZZLE_W));
    EXPECT_EQ(s.view(3), nullptr);
}

// View formats and swizzles follow the base format and the sampling mode.
TEST(TextureAtoms, ViewFormatAndSwizzleFollowTheBaseFormat) {
    sampling s;
    // Luminance stored as RGBA reads (r, r, r, 1).
    gl_tex_object *lum = s.texture_on(0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    lum->images[0][0]->base_format = GL_LUMINANCE;
    // A stencil-sampled depth-stencil texture is viewed through its stencil bits.
    gl_tex_object *zs = s.texture_on(1, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    GL(ActiveTexture)(GL_TEXTURE1);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
    // Stencil values are sampled only with nearest filtering.
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GL(ActiveTexture)(GL_TEXTURE0);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    ASSERT_NE(zs, nullptr);
    s.use_units(0x7);  // unit 2 has no texture: the placeholder
    s.validate();
    ASSERT_NE(s.view(0), nullptr);
    EXPECT_EQ(s.view(0)->swizzle, swz(PIPE_SWIZZLE_X, PIPE_SWIZZLE_X, PIPE_SWIZZLE_X, PIPE_SWIZZLE_1));
    ASSERT_NE(s.view(1), nullptr);
    EXPECT_EQ(st_tracker_texture_of(zs)->resource->format, PIPE_FORMAT_Z24_UNORM_S8_UINT);
    EXPECT_EQ(s.view(1)->format, PIPE_FORMAT_X24S8_UINT);
    ASSERT_NE(s.view(2), nullptr);
    gl_tex_object *placeholder = _vorn_get_placeholder_texture(s.ctx, TEXTURE_2D_INDEX);
    EXPECT_EQ(s.view(2)->texture, st_tracker_texture_of(placeholder)->resource);
}

TEST(SamplerAtom, DescriptionsFromTheSamplingState) {
    sampling s;
    s.texture_on(0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    GL(TexParameterf)(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 5.0f);
    GL(TexParameterf)(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 2.0f);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);  // complete with one level
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLfloat border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    GL(TexParameterfv)(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    s.use_units(0x1);
    s.validate();
    ASSERT_EQ(s.st->num_samplers[PIPE_SHADER_FRAGMENT], 1u);
    const pipe_sampler_desc &d = s.st->samplers[PIPE_SHADER_FRAGMENT][0];
    EXPECT_EQ(d.min_lod, 2.0f);
    EXPECT_EQ(d.max_lod, 5.0f);
    EXPECT_EQ(pipe_bits_get(d.word, PIPE_SAMPLER_WRAP_S), uint32_t{PIPE_TEX_WRAP_CLAMP_TO_EDGE});
    EXPECT_EQ(pipe_bits_get(d.word, PIPE_SAMPLER_WRAP_T), uint32_t{PIPE_TEX_WRAP_MIRROR_REPEAT});
    EXPECT_EQ(pipe_bits_get(d.word, PIPE_SAMPLER_MIN_FILTER), 1u);
    EXPECT_EQ(pipe_bits_get(d.word, PIPE_SAMPLER_MIP_FILTER), 2u);
    EXPECT_EQ(pipe_bits_get(d.word, PIPE_SAMPLER_MAG_FILTER), 0u);
    EXPECT_EQ(pipe_bits_get(d.word, PIPE_SAMPLER_NORMALIZED_COORDS), 1u);
    EXPECT_EQ(pipe_bits_get(d.word, PIPE_SAMPLER_COMPARE_MODE), 0u);
    float b[4];
    memcpy(b, d.border_color, sizeof b);
    EXPECT_EQ(b[0], 0.25f);
    EXPECT_EQ(b[2], 0.75f);
}

// A geometry program's samplers get views and samplers of the geometry stage, apart from the
// fragment stage's; without a geometry program they go again.
TEST(TextureAtoms, GeometryProgramGetsItsOwnStageViews) {
    sampling s;
    gl_tex_object *tex = s.texture_on(2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    s.use_units(0);
    gl_stage_program *gp = s.ctx->driver.NewProgram(s.ctx, GL_GEOMETRY_PROGRAM_NV, 0);
    ASSERT_NE(gp, nullptr);
    gp->samplers_used = 0x1;
    gp->sampler_units[0] = 2;
    gp->textures_used[2] = 1u << TEXTURE_2D_INDEX;
    _vorn_update_state(s.ctx);
    gl_stage_program **slot = &s.ctx->glsl.stage_effective[STAGE_GEOMETRY];
    _vorn_reference_program(s.ctx, slot, gp);
    st_update_geometry_texture(s.st);
    st_update_sampler(s.st);
    ASSERT_EQ(s.st->num_sampler_views[PIPE_SHADER_GEOMETRY], 1u);
    pipe_sampler_view *v = s.st->sampler_views[PIPE_SHADER_GEOMETRY][0];
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->texture, st_tracker_texture_of(tex)->resource);
    EXPECT_EQ(s.st->num_samplers[PIPE_SHADER_GEOMETRY], 1u);
    EXPECT_EQ(s.st->num_sampler_views[PIPE_SHADER_FRAGMENT], 0u);

    _vorn_reference_program(s.ctx, slot, nullptr);
    st_update_geometry_texture(s.st);
    st_update_sampler(s.st);
    EXPECT_EQ(s.st->num_sampler_views[PIPE_SHADER_GEOMETRY], 0u);
    EXPECT_EQ(s.st->sampler_views[PIPE_SHADER_GEOMETRY][0], nullptr);
    EXPECT_EQ(s.st->num_samplers[PIPE_SHADER_GEOMETRY], 0u);
    _vorn_release_program(s.ctx, gp);
}

// Contexts sharing a texture each sample it through a view of their own, and a context's
// destruction takes its views from the shared texture.
TEST(TextureAtoms, SharingContextsEachMakeTheirOwnViews) {
    sampling s;
    gl_tex_object *tex = s.texture_on(0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    s.use_units(0x1);
    s.validate();
    st_tracker_texture *obj = st_tracker_texture_of(tex);
    pipe_sampler_view *mine = s.view(0);
    ASSERT_NE(mine, nullptr);

    st_context_public *other_pub = s.f.make(s.f.request(), s.c);
    st_tracker_context *other = st_fixture::st(other_pub);
    gl_stage_program *fp = other->ctx->driver.NewProgram(other->ctx, GL_FRAGMENT_PROGRAM_ARB, 0);
    fp->samplers_used = 1;
    fp->textures_used[0] = 1u << TEXTURE_2D_INDEX;
    _vorn_reference_program(other->ctx, &other->ctx->program.fragment.effective, fp);
    _vorn_texture_object_set_ref(&other->ctx->texture.units[0].current, tex);
    st_update_texture(other);
    pipe_sampler_view *theirs = other->sampler_views[PIPE_SHADER_FRAGMENT][0];
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirs->context, other->pipe);
    EXPECT_EQ(obj->num_sampler_views, 2u);

    _vorn_texture_object_set_ref(&other->ctx->texture.units[0].current, nullptr);
    _vorn_reference_program(other->ctx, &other->ctx->program.fragment.effective, nullptr);
    _vorn_release_program(other->ctx, fp);
    s.f.destroy(other_pub);
    uint32_t live = 0;
    for (uint32_t i = 0; i < obj->num_sampler_views; ++i) {
        if (obj->sampler_views[i] == nullptr) continue;
        ++live;
        EXPECT_EQ(obj->sampler_views[i]->context, s.st->pipe);
    }
    EXPECT_EQ(live, 1u);
    s.validate();
    EXPECT_EQ(s.view(0), mine);
}

}  // namespace
