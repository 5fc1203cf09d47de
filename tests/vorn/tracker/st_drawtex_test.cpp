// glDrawTexOES in the tracker: the vertex shaders it caches and what it binds.
#include <gtest/gtest.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "pipe/util/cso_binder.h"
#include "pipe/zirc/zirc_token.h"
#include "st_fixture.h"
#include "vorn/main/texture_object.h"
#include "vorn/tracker/st_cb_drawtex.h"

#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

TEST(DrawTex, UnitUGetsCoordinateSetUAndTheShaderIsReused) {
    st_bound_context t;
    gl_context_record *ctx = t.st->ctx;
    GLuint name = 0;
    GL(GenTextures)(1, &name);
    GL(ActiveTexture)(GL_TEXTURE1);
    GL(BindTexture)(GL_TEXTURE_2D, name);
    GL(Enable)(GL_TEXTURE_2D);
    GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GL(ActiveTexture)(GL_TEXTURE0);
    gl_tex_object *tex = _vorn_lookup_texture(ctx, name);
    const int32_t crop[4] = {0, 4, 4, -4};  // flipped vertically
    memcpy(tex->crop_rect, crop, sizeof crop);
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});

    // A first rectangle settles the state validation (it binds the programs the state asks for).
    ctx->driver.DrawTex(ctx, 4.0f, 4.0f, 1.5f, 8.0f, 8.0f);
    void *bound_before = t.st->cso->vertex_shader;
    ctx->driver.DrawTex(ctx, 4.0f, 4.0f, 1.5f, 8.0f, 8.0f);
    ASSERT_NE(t.st->drawtex_cache, nullptr);
    ASSERT_EQ(t.st->drawtex_cache->count, 1u);
    const st_drawtex_vs_cache::entry &e = t.st->drawtex_cache->entries[0];
    ASSERT_NE(e.shader, nullptr);
    ASSERT_GE(e.count, 2u);
    EXPECT_EQ(e.names[0], uint32_t{ZIRC_SEMANTIC_POSITION});
    EXPECT_EQ(e.indexes[e.count - 1], 1u);  // unit 1: coordinate set 1
    EXPECT_EQ(t.st->cso->vertex_shader, bound_before);  // the application's vertex stage is back
    ctx->driver.DrawTex(ctx, 0.0f, 0.0f, -1.0f, 4.0f, 4.0f);
    EXPECT_EQ(t.st->drawtex_cache->count, 1u);
}

// A full cache gives up its oldest shader: a new configuration never gets a null shader.
TEST(DrawTex, FullCacheEvictsTheOldestEntry) {
    st_bound_context t;
    st_drawtex_vs_cache *cache = static_cast<st_drawtex_vs_cache *>(calloc(1, sizeof(st_drawtex_vs_cache)));
    uint32_t names[2] = {ZIRC_SEMANTIC_POSITION, ZIRC_SEMANTIC_GENERIC};
    void *first = nullptr;
    for (uint32_t i = 0; i <= ST_DRAWTEX_CACHE_SIZE; ++i) {
        const uint32_t indexes[2] = {0, i};
        void *shader = st_drawtex_vs_lookup(t.st->pipe, cache, 2, names, indexes);
        ASSERT_NE(shader, nullptr);
        if (i == 0) first = shader;
    }
    EXPECT_EQ(cache->count, ST_DRAWTEX_CACHE_SIZE);
    EXPECT_NE(cache->entries[0].shader, first);
    EXPECT_EQ(cache->entries[0].indexes[1], 1u);
    for (uint32_t i = 0; i < cache->count; ++i) t.st->pipe->free_vertex_shader(t.st->pipe, cache->entries[i].shader);
    free(cache);
}

}  // namespace
