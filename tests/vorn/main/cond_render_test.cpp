// Conditional rendering: begin/end validation and the check against the query result.
#include <gtest/gtest.h>

#include "ff_fixture.h"
#include "vorn/main/cond_render.h"

namespace {

int g_waits = 0;
void wait_query(gl_context_record *, gl_query *q) {
    ++g_waits;
    q->ready = 1;
}
void check_query(gl_context_record *, gl_query *) {}

using CondRender = FFTest;

TEST_F(CondRender, BeginEndErrors) {
    ff_context c;
    _vorn_BeginConditionalRender(0, GL_QUERY_WAIT);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glBeginConditionalRender(bad queryId=0)");
    _vorn_EndConditionalRender();
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    EXPECT_EQ(c.last_message, "glEndConditionalRender()");
    gl_query q{};
    c.ctx->query.cond_render_query = &q;
    _vorn_BeginConditionalRender(0, 0);
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    EXPECT_EQ(c.last_message, "glBeginConditionalRender()");
    _vorn_EndConditionalRender();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(c.ctx->query.cond_render_query, nullptr);
}

struct check_case {
    GLenum mode;
    uint8_t ready;
    uint64_t result;
    bool proceed;
    int waits;
};

class CondRenderCheck : public FFTest, public ::testing::WithParamInterface<check_case> {};

TEST_P(CondRenderCheck, Result) {
    ff_context c;
    const check_case &k = GetParam();
    c.ctx->driver.WaitQuery = wait_query;
    c.ctx->driver.CheckQuery = check_query;
    g_waits = 0;
    gl_query q{};
    q.target = GL_SAMPLES_PASSED;
    q.ready = k.ready;
    q.result = k.result;
    c.ctx->query.cond_render_query = &q;
    c.ctx->query.cond_render_mode = k.mode;
    EXPECT_EQ(_vorn_check_conditional_render(c.ctx), k.proceed);
    EXPECT_EQ(g_waits, k.waits);
    c.ctx->query.cond_render_query = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Table, CondRenderCheck,
                         ::testing::Values(check_case{GL_QUERY_NO_WAIT, 0, 0, true, 0},
                                           check_case{GL_QUERY_WAIT, 0, 0, false, 1},
                                           check_case{GL_QUERY_BY_REGION_WAIT, 1, 3, true, 0},
                                           check_case{GL_QUERY_WAIT_INVERTED, 1, 0, true, 0},
                                           check_case{GL_QUERY_NO_WAIT_INVERTED, 1, 5, false, 0}));

}  // namespace
