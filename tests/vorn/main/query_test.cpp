// Query objects: binding points, begin/end rules, result conversion and deletion in use.
#include "object_fixture.h"
#include "vorn/main/enums.h"
#include "vorn/main/query.h"

namespace {

// Follows query objects from a generated name through begin, end and result to deletion, including
// deletion while the context still refers to them. A name becomes a query at its first use, which
// also fixes its target. The context holds the active query per binding point, and the two
// occlusion targets used here share one. The object driver of the fixture supplies results and
// records its calls, so tests can check values and order without hardware.
class QueryTest : public ObjectTest {
protected:
    GLuint gen() {
        GLuint id = 0;
        _vorn_GenQueries(1, &id);
        return id;
    }
};

TEST_F(QueryTest, SharedOcclusionBindingPoint) {
    GLuint a = gen(), b = gen();
    _vorn_BeginQuery(GL_SAMPLES_PASSED, a);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Both occlusion targets use one binding point, so b cannot start while a is active, even
    // though the targets differ.
    _vorn_BeginQuery(GL_ANY_SAMPLES_PASSED, b);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glBeginQuery{Indexed}(target=GL_ANY_SAMPLES_PASSED is active)");
    // The end call must name the target that was begun. The mismatch leaves a active, so the
    // correct end below still succeeds.
    _vorn_EndQuery(GL_ANY_SAMPLES_PASSED);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glEndQuery(target=GL_ANY_SAMPLES_PASSED with active query of target GL_SAMPLES_PASSED)");
    EXPECT_EQ(ctx->query.current_occlusion, _vorn_lookup_query(ctx, a));  // still bound
    _vorn_EndQuery(GL_SAMPLES_PASSED);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_EndQuery(GL_SAMPLES_PASSED);
    EXPECT_EQ(last_message(), "glEndQuery{Indexed}(no matching glBeginQuery{Indexed})");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(QueryTest, BeginErrorsInOrder) {
    GLuint a = gen();
    struct row {
        GLenum target;
        GLuint index, id;
        GLenum error;
        const char *message;
    };
    // The first row fails because this target takes index 0 only, the second because the index
    // selects a vertex stream and must stay below the stream limit. A timestamp is recorded by
    // glQueryCounter and cannot be begun. None of the rows starts a, so it is still unused after
    // the loop.
    const row rows[] = {
        {GL_SAMPLES_PASSED, 1, a, GL_INVALID_VALUE, "glBeginQueryIndexed(index>0)"},
        {GL_PRIMITIVES_GENERATED, 4, a, GL_INVALID_VALUE, "glBeginQueryIndexed(index>=MaxVertexStreams)"},
        {GL_TIMESTAMP, 0, a, GL_INVALID_ENUM, "glBeginQuery{Indexed}(target)"},
        {GL_SAMPLES_PASSED, 0, 0, GL_INVALID_OPERATION, "glBeginQuery{Indexed}(id==0)"},
    };
    for (const row &r : rows) {
        _vorn_BeginQueryIndexed(r.target, r.index, r.id);
        EXPECT_EQ(error(), r.error) << r.message;
        EXPECT_EQ(last_message(), r.message);
    }
    // The first begin ties a to its target for good; ending the query does not free it for another
    // one.
    _vorn_BeginQuery(GL_TIME_ELAPSED, a);
    _vorn_EndQuery(GL_TIME_ELAPSED);
    _vorn_BeginQuery(GL_SAMPLES_PASSED, a);
    EXPECT_EQ(last_message(), "glBeginQuery{Indexed}(target mismatch)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(QueryTest, UnknownNamesByApi) {
    _vorn_BeginQuery(GL_SAMPLES_PASSED, 50);  // compatibility: created on demand
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_EndQuery(GL_SAMPLES_PASSED);
    // Continues in a core context, where 50 is an unknown name again and is no longer created on
    // demand.
    make(API_OPENGL_CORE);
    _vorn_BeginQuery(GL_SAMPLES_PASSED, 50);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glBeginQuery{Indexed}(non-gen name)");
    _vorn_QueryCounter(51, GL_TIMESTAMP);  // every API
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(_vorn_IsQuery(51));
}

TEST_F(QueryTest, IsQueryNeedsAFirstUse) {
    GLuint a = gen();
    EXPECT_FALSE(_vorn_IsQuery(a));
    GLint v = 0;
    // A result can be read only from a query that has been begun and ended. This one was never
    // begun; the second read below fails because the query is still active.
    _vorn_GetQueryObjectiv(a, GL_QUERY_RESULT, &v);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glGetQueryObjectivARB(id=" + std::to_string(a) + " is invalid or active)");
    _vorn_BeginQuery(GL_SAMPLES_PASSED, a);
    EXPECT_TRUE(_vorn_IsQuery(a));
    _vorn_GetQueryObjectiv(a, GL_QUERY_RESULT, &v);  // active
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_EndQuery(GL_SAMPLES_PASSED);
}

// One raw driver result with the values expected from the two 32-bit reads. The 64-bit reads have
// no field because they must return the raw result.
struct conversion_case {
    GLenum target;
    uint64_t result;
    GLint as_int;
    GLuint as_uint;
};
// Called by GoogleTest when it prints a parameter, so a failure shows the target's name and result
// instead of raw bytes.
void PrintTo(const conversion_case &c, std::ostream *os) {
    *os << _vorn_lookup_enum_name(c.target) << " result " << c.result;
}
class QueryResult : public QueryTest, public ::testing::WithParamInterface<conversion_case> {};

TEST_P(QueryResult, ConvertsPerVariant) {
    const conversion_case &c = GetParam();
    GLuint a = gen();
    _vorn_BeginQuery(c.target, a);
    _vorn_EndQuery(c.target);
    // Has to be set before the first read, since the driver delivers the result only when a read
    // waits for it.
    object_driver.result_on_wait = c.result;
    GLint i = 0;
    GLuint u = 0;
    GLint64 i64 = 0;
    GLuint64 u64 = 0;
    _vorn_GetQueryObjectiv(a, GL_QUERY_RESULT, &i);
    _vorn_GetQueryObjectuiv(a, GL_QUERY_RESULT, &u);
    _vorn_GetQueryObjecti64v(a, GL_QUERY_RESULT, &i64);
    _vorn_GetQueryObjectui64v(a, GL_QUERY_RESULT, &u64);
    EXPECT_EQ(i, c.as_int);
    EXPECT_EQ(u, c.as_uint);
    EXPECT_EQ(static_cast<uint64_t>(i64), c.result);
    EXPECT_EQ(u64, c.result);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Large results are clamped, not cut to their low bits: 5000000000 becomes the maximum of both
// types, where truncation would give 705032704. 3000000000 exceeds only the signed maximum
// 2147483647. For the boolean target, 5 turns into 1 in the 32-bit reads.
INSTANTIATE_TEST_SUITE_P(
    Results, QueryResult,
    ::testing::Values(conversion_case{GL_SAMPLES_PASSED, 5000000000ull, 2147483647, 4294967295u},
                      conversion_case{GL_SAMPLES_PASSED, 3000000000ull, 2147483647, 3000000000u},
                      conversion_case{GL_SAMPLES_PASSED, 7, 7, 7},
                      conversion_case{GL_ANY_SAMPLES_PASSED, 5, 1, 1}),
    [](const ::testing::TestParamInfo<conversion_case> &i) {
        // Test names must be unique, and three cases share a target, so the result is appended, as
        // in GL_SAMPLES_PASSED_7.
        return std::string(_vorn_lookup_enum_name(i.param.target)) + "_" + std::to_string(i.param.result);
    });

TEST_F(QueryTest, TargetQueries) {
    GLint v = -1;
    _vorn_GetQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &v);
    EXPECT_EQ(v, 64);
    // A timestamp is never begun, so there is no current query to report and the answer is 0.
    _vorn_GetQueryiv(GL_TIMESTAMP, GL_CURRENT_QUERY, &v);
    EXPECT_EQ(v, 0);
    // A yes-or-no result needs a single bit.
    _vorn_GetQueryiv(GL_ANY_SAMPLES_PASSED, GL_QUERY_COUNTER_BITS, &v);
    EXPECT_EQ(v, 1);
    GLuint a = gen();
    _vorn_BeginQuery(GL_SAMPLES_PASSED, a);
    _vorn_GetQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &v);
    EXPECT_EQ(v, static_cast<GLint>(a));
    _vorn_GetQueryiv(GL_ANY_SAMPLES_PASSED, GL_CURRENT_QUERY, &v);
    EXPECT_EQ(v, 0);  // the shared binding holds a query of another target
    _vorn_EndQuery(GL_SAMPLES_PASSED);
    // Both calls below fail and must leave this 9 alone. GL keeps the first error until it is
    // read, so the value checked at the end belongs to the bad index.
    v = 9;
    _vorn_GetQueryIndexediv(GL_SAMPLES_PASSED, 2, GL_CURRENT_QUERY, &v);
    EXPECT_EQ(last_message(), "glBeginQueryIndexed(index>0)");
    _vorn_GetQueryiv(GL_SAMPLES_PASSED, GL_QUERY_RESULT, &v);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(QueryTest, CreateQueriesValidatesTargetFirst) {
    GLuint ids[2] = {};
    // Count and array are valid here, so the target alone causes the error; the next call has a
    // valid target and fails on the count.
    _vorn_CreateQueries(GL_VERTICES_SUBMITTED_ARB, 2, ids);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    _vorn_CreateQueries(GL_TIME_ELAPSED, -1, ids);
    EXPECT_EQ(last_message(), "glCreateQueries(n < 0)");
    _vorn_CreateQueries(GL_TIME_ELAPSED, 2, ids);
    // Created queries exist without a begin, and their target is already set and readable.
    EXPECT_TRUE(_vorn_IsQuery(ids[0]));
    EXPECT_TRUE(_vorn_IsQuery(ids[1]));
    GLint target = 0;
    _vorn_GetQueryObjectiv(ids[1], GL_QUERY_TARGET, &target);
    EXPECT_EQ(target, GL_TIME_ELAPSED);
}

TEST_F(QueryTest, DeletingAnActiveQueryEndsItFirst) {
    GLuint a = gen();
    _vorn_BeginQuery(GL_PRIMITIVES_GENERATED, a);
    // Drops the events recorded so far, so that exactly the two from the deletion remain. The
    // driver must see the end before the delete, or it would free a query that is still counting.
    object_driver.events.clear();
    _vorn_DeleteQueries(1, &a);
    EXPECT_EQ(ctx->query.primitives_generated[0], nullptr);
    ASSERT_EQ(object_driver.events.size(), 2u);
    EXPECT_EQ(object_driver.events[0], "end");
    EXPECT_EQ(object_driver.events[1], "delete");
    EXPECT_FALSE(_vorn_IsQuery(a));
}

TEST_F(QueryTest, DeletingTheConditionalRenderQueryLeavesNoDanglingPointer) {
    GLuint a = gen();
    _vorn_BeginQuery(GL_SAMPLES_PASSED, a);
    _vorn_EndQuery(GL_SAMPLES_PASSED);
    // Sets the conditional render state directly, without the GL call, to get a context pointer to
    // a query that is no longer active. Deletion has to reset pointer and mode together.
    ctx->query.cond_render_query = _vorn_lookup_query(ctx, a);
    ctx->query.cond_render_mode = GL_QUERY_WAIT;
    _vorn_DeleteQueries(1, &a);
    EXPECT_EQ(ctx->query.cond_render_query, nullptr);
    EXPECT_EQ(ctx->query.cond_render_mode, 0u);
}

TEST_F(QueryTest, QueryBufferEntriesAreRefused) {
    // The arguments are a query name, a buffer name, the property and an offset; neither object
    // exists in this test.
    _vorn_GetQueryBufferObjectui64v(1, 2, GL_QUERY_RESULT, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glGetQueryBufferObjectui64v");
}

TEST_F(QueryTest, QueriesLeftAtTeardownAreFreed) {
    GLuint ids[3];
    _vorn_GenQueries(3, ids);
    _vorn_BeginQuery(GL_SAMPLES_PASSED, ids[1]);
    // Generated names already count as live objects: only one of the three was begun, and it is
    // deliberately left active.
    EXPECT_EQ(live_objects(), 3);  // TearDown checks the rest
}

}  // namespace
