// glBeginConditionalRender / glEndConditionalRender and the check that rendering may proceed.
#include "vorn/main/cond_render.h"

#include "vorn/main/enums.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

namespace {

// Remembers an occlusion query and a mode between begin and end, and lets draws ask whether its
// result allows them. The query and mode live in the context's query state, and a null query means
// no condition is active. Begin refuses to nest and end refuses to run without a begin, so one
// condition at most is in force.
bool plain_mode(GLenum mode) {
    return mode == GL_QUERY_WAIT || mode == GL_QUERY_NO_WAIT || mode == GL_QUERY_BY_REGION_WAIT ||
           mode == GL_QUERY_BY_REGION_NO_WAIT;
}

bool inverted_mode(GLenum mode) {
    return mode == GL_QUERY_WAIT_INVERTED || mode == GL_QUERY_NO_WAIT_INVERTED ||
           mode == GL_QUERY_BY_REGION_WAIT_INVERTED || mode == GL_QUERY_BY_REGION_NO_WAIT_INVERTED;
}

}  // namespace

void GLAPIENTRY _vorn_BeginConditionalRender(GLuint id, GLenum mode) {
    gl_context_record *ctx = vorn_current();
    gl_query_state *qs = &ctx->query;
    if (!ctx->extensions.NV_conditional_render || qs->cond_render_query != nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginConditionalRender()");
        return;
    }
    // Name 0 is never looked up and is reported like an unknown name.
    gl_query *q = id != 0 ? _vorn_lookup_query(ctx, id) : nullptr;
    if (q == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBeginConditionalRender(bad queryId=%u)", id);
        return;
    }
    if (!plain_mode(mode) && !(ctx->extensions.ARB_conditional_render_inverted && inverted_mode(mode))) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBeginConditionalRender(mode=%s)", enum_name(mode));
        return;
    }
    // Only occlusion queries give a result that can be tested, and one still being counted has no
    // final result.
    if ((q->target != GL_SAMPLES_PASSED && q->target != GL_ANY_SAMPLES_PASSED &&
         q->target != GL_ANY_SAMPLES_PASSED_CONSERVATIVE) ||
        q->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginConditionalRender()");
        return;
    }
    qs->cond_render_query = q;
    qs->cond_render_mode = mode;
    if (ctx->driver.BeginConditionalRender) ctx->driver.BeginConditionalRender(ctx, q, mode);
}

void GLAPIENTRY _vorn_EndConditionalRender() {
    gl_context_record *ctx = vorn_current();
    gl_query_state *qs = &ctx->query;
    // Vertices queued since the begin belong to the condition, so they are drawn before it is
    // lifted.
    vorn_flush_stored_vertices(ctx);
    if (!ctx->extensions.NV_conditional_render || qs->cond_render_query == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEndConditionalRender()");
        return;
    }
    // The driver is told while the query is still recorded; the fields are cleared afterwards.
    if (ctx->driver.EndConditionalRender) ctx->driver.EndConditionalRender(ctx, qs->cond_render_query);
    qs->cond_render_query = nullptr;
    qs->cond_render_mode = 0;
}

bool _vorn_check_conditional_render(gl_context_record *ctx) {
    gl_query *q = ctx->query.cond_render_query;
    if (q == nullptr) return true;
    const GLenum mode = ctx->query.cond_render_mode;
    if (mode < GL_QUERY_WAIT || mode > GL_QUERY_BY_REGION_NO_WAIT_INVERTED) {
        _vorn_report_implementation_error(ctx, "Bad cond render mode %s in  _vorn_check_conditional_render()",
                                          enum_name(mode));
        return true;
    }
    const bool wait = mode == GL_QUERY_WAIT || mode == GL_QUERY_BY_REGION_WAIT || mode == GL_QUERY_WAIT_INVERTED ||
                      mode == GL_QUERY_BY_REGION_WAIT_INVERTED;
    if (!q->ready) {
        if (wait) {
            ctx->driver.WaitQuery(ctx, q);
        } else {
            ctx->driver.CheckQuery(ctx, q);
            // The no-wait modes draw when the result is not known yet.
            if (!q->ready) return true;
        }
    }
    // With a result of 0 the plain modes skip the draw and the inverted ones allow it; with 5 it
    // is the other way round.
    return inverted_mode(mode) ? q->result == 0 : q->result > 0;
}
