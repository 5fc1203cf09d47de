// The shading quad stage, the fragment-shader variants it runs and the choice of the chain.
#include <string.h>

#include <xmmintrin.h>

#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/util/u_stipple.h"
#include "pipe/zirc/zirc_parse.h"
#include "util/unique_buf.h"

namespace {

void variant_prepare(rastello_fs_variant *v, zirc_interp *m, zirc_sampler *sampler) {
    zirc_interp_bind_program(m, v->program, sampler);
}

bool variant_run(rastello_fs_variant *v, zirc_interp *m, rastello_quad *q) {
    const float x = static_cast<float>(q->x0), y = static_cast<float>(q->y0);
    // z and w of the pixels from the position plane; x and y are the pixel positions.
    zirc_plane_lanes(*q->pos_coef, x, y, &m->quad_pos);
    _mm_store_ps(m->quad_pos.c[0].f, _mm_add_ps(_mm_set1_ps(x), _mm_setr_ps(0.0f, 1.0f, 0.0f, 1.0f)));
    _mm_store_ps(m->quad_pos.c[1].f, _mm_add_ps(_mm_set1_ps(y), _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f)));
    m->face = q->facing ? -1.0f : 1.0f;
    const uint32_t alive = zirc_interp_run(m);
    q->mask &= alive;
    if (!q->mask) return false;
    for (uint32_t k = 0; k < v->color_bound; ++k) {
        const int32_t o = v->color_output[k];
        if (o >= 0) memcpy(q->color[k], &m->outputs[o], sizeof(q->color[k]));
    }
    if (v->depth_output >= 0) memcpy(q->depth, m->outputs[v->depth_output].c[2].f, sizeof(q->depth));
    if (v->stencil_output >= 0)
        for (int l = 0; l < 4; ++l) q->stencil[l] = static_cast<uint8_t>(m->outputs[v->stencil_output].c[1].u[l]);
    return true;
}

void variant_destroy(rastello_fs_variant *v, zirc_interp *m) {
    if (m && m->tokens == v->program) zirc_interp_bind_program(m, nullptr, nullptr);
    zirc_free_tokens(v->program);
    free(v);
}

struct shade_stage {
    rastello_quad_stage base;
    rastello_quad *kept[RASTELLO_SETUP_QUADS];
};

// State changes flush the draw module first, so the constants stay the same for every batch
// between two begins.
void shade_begin(rastello_quad_stage *s) {
    rastello_context *ctx = s->ctx;
    zirc_interp_set_constants(ctx->fs_machine, ctx->const_data[PIPE_SHADER_FRAGMENT], ctx->const_size[PIPE_SHADER_FRAGMENT]);
    s->next->begin(s->next);
}

void shade_run(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    rastello_context *ctx = s->ctx;
    zirc_interp *m = ctx->fs_machine;
    rastello_fs_variant *v = ctx->fs_variant;
    if (!v || count == 0) return;
    auto *st = reinterpret_cast<shade_stage *>(s);
    zirc_interp_set_plane_coefs(m, quads[0]->coef, RASTELLO_SETUP_MAX_INPUTS);
    m->flat_color_interp = ctx->rasterizer && (ctx->rasterizer->flags & PIPE_RASTER_FLATSHADE);
    const bool stats = ctx->active_statistics_queries != 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        rastello_quad *q = quads[i];
        if (stats) ctx->stats[RASTELLO_STAT_PS_INVOCATIONS] += rastello_mask_count(q->mask);
        // The first quad always goes on: later stages take their tile and plane from it.
        if (v->run(v, m, q) || i == 0) st->kept[n++] = q;
    }
    if (n) s->next->run(s->next, st->kept, n);
}

void shade_destroy(rastello_quad_stage *s) { free(s); }

}  // namespace

rastello_fs_variant *rastello_find_fs_variant(rastello_shader *shader, bool stipple) {
    for (rastello_fs_variant *v = shader->variants; v; v = v->next)
        if (v->key_stipple == stipple) return v;
    auto *v = static_cast<rastello_fs_variant *>(util_zalloc(sizeof(rastello_fs_variant)));
    if (!v) return nullptr;
    v->prepare = variant_prepare;
    v->run = variant_run;
    v->destroy = variant_destroy;
    v->key_stipple = stipple;
    if (stipple) {
        v->program = util_add_stipple_to_fragment_shader(shader->tokens, &v->stipple_sampler_unit);
    } else {
        v->program = zirc_copy_tokens(shader->tokens);
    }
    if (!v->program) {
        free(v);
        return nullptr;
    }
    zirc_scan_shader(v->program, &v->summary);
    for (int8_t &o : v->color_output) o = -1;
    v->depth_output = v->stencil_output = -1;
    for (uint32_t i = 0; i < v->summary.output_count && i < ZIRC_SCAN_MAX_IO; ++i) {
        const uint32_t name = v->summary.output_names[i], index = v->summary.output_name_indices[i];
        if (name == ZIRC_SEMANTIC_COLOR && index < PIPE_MAX_COLOR_BUFS) {
            v->color_output[index] = int8_t(i);
            if (index >= v->color_bound) v->color_bound = uint8_t(index + 1);
        } else if (name == ZIRC_SEMANTIC_POSITION) {
            v->depth_output = int8_t(i);
        } else if (name == ZIRC_SEMANTIC_STENCIL) {
            v->stencil_output = int8_t(i);
        }
    }
    v->key_stipple = stipple;
    v->next = shader->variants;
    shader->variants = v;
    return v;
}

rastello_quad_stage *rastello_new_shade_stage(rastello_context *ctx) {
    auto *st = static_cast<shade_stage *>(util_zalloc(sizeof(shade_stage)));
    if (!st) return nullptr;
    st->base.ctx = ctx;
    st->base.begin = shade_begin;
    st->base.run = shade_run;
    st->base.destroy = shade_destroy;
    return &st->base;
}

void rastello_choose_quad_chain(rastello_context *ctx) {
    const pipe_depth_stencil_alpha_desc *dsa = ctx->depth_stencil;
    const rastello_fs_variant *v = ctx->fs_variant;
    const bool early = dsa && pipe_bits_get(dsa->depth, PIPE_DEPTH_ENABLED) && ctx->zsbuf &&
                       !pipe_bits_get(dsa->alpha, PIPE_ALPHA_ENABLED) && v && !v->summary.has_kill &&
                       !v->summary.fs_writes_depth && !v->summary.fs_writes_stencil;
    if (early) {
        ctx->depth_stage->next = ctx->shade_stage;
        ctx->shade_stage->next = ctx->blend_stage;
        ctx->first_stage = ctx->depth_stage;
    } else {
        ctx->shade_stage->next = ctx->depth_stage;
        ctx->depth_stage->next = ctx->blend_stage;
        ctx->first_stage = ctx->shade_stage;
    }
}
