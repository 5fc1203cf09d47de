// Debug output: the switch, default filters, per-id controls, the ring, groups and callback.
#include "vorn/main/debug_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_driver.h"
#include "vorn/main/errors.h"
#include "vorn/main/get_string.h"

namespace {

// Exercises debug output through the GL entry points and the core's own logging calls, with a
// fresh context for each test. A message has to pass the filters of the current group; it then
// goes to the callback if one is set, and otherwise into the ring, which the tests examine with
// logged() and _vorn_GetDebugMessageLog. GL errors are logged the same way, so a test that
// provokes one has to count or drain the extra entry. Output starts switched off, and enable()
// must run before messages are kept.
constexpr GLenum APP = GL_DEBUG_SOURCE_APPLICATION;
constexpr GLenum OTHER = GL_DEBUG_TYPE_OTHER;

class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override {
        test_driver_reset();
        ctx = test_create_context();
        // The GL entry points take no context argument and act on the current one, so nothing
        // below works before this succeeds.
        ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    }
    void TearDown() override { _vorn_destroy_context(ctx); }
    void insert(GLuint id, GLenum severity, const char *text = "msg") {
        // A length of -1 means that the text ends at its null character.
        _vorn_DebugMessageInsert(APP, OTHER, id, severity, -1, text);
    }
    GLint logged() { return _vorn_query_debug_int(ctx, GL_DEBUG_LOGGED_MESSAGES); }
    // A failing ASSERT leaves only this helper; the calling test carries on.
    void enable() { ASSERT_TRUE(_vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT, GL_TRUE)); }
    // Empties the ring (recorded GL errors are logged into it too).
    void drain() { _vorn_GetDebugMessageLog(16, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
    gl_context_record *ctx = nullptr;
};

TEST_F(DebugOutput, OffInAFreshContext) {
    EXPECT_EQ(_vorn_query_debug_int(ctx, GL_DEBUG_OUTPUT), 0);
    EXPECT_EQ(ctx->debug_state, nullptr);  // queries never create the record
    // High severity would pass the default filters, so the zero count below is due to the switch
    // alone.
    insert(1, GL_DEBUG_SEVERITY_HIGH);
    EXPECT_EQ(logged(), 0);
}

TEST_F(DebugOutput, DefaultFiltersPassMediumAndHigh) {
    enable();
    insert(1, GL_DEBUG_SEVERITY_LOW);
    insert(2, GL_DEBUG_SEVERITY_NOTIFICATION);
    EXPECT_EQ(logged(), 0);
    insert(3, GL_DEBUG_SEVERITY_MEDIUM, "abcd");
    EXPECT_EQ(logged(), 1);
    // The length includes the terminating null: four characters give 5.
    EXPECT_EQ(_vorn_query_debug_int(ctx, GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH), 5);
    // With a count of 0 the control applies to the whole source and type pair, and GL_DONT_CARE
    // covers all severities, so the next low message is kept.
    _vorn_DebugMessageControl(APP, OTHER, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    insert(4, GL_DEBUG_SEVERITY_LOW);
    EXPECT_EQ(logged(), 2);
}

TEST_F(DebugOutput, RingHoldsTenAndReturnsOldestFirst) {
    enable();
    // The ids run from 100 to 110. The ring is full after 109, and the eleventh message is dropped
    // instead of replacing the oldest.
    for (int i = 0; i < 11; ++i) insert(100 + i, GL_DEBUG_SEVERITY_HIGH, std::to_string(i).c_str());
    EXPECT_EQ(logged(), 10);
    GLenum sources[16], types[16], severities[16];
    GLuint ids[16];
    GLsizei lengths[16];
    char text[256];
    // Texts are written one after another, each with its own null, so reading the buffer as one
    // string shows just the first. Ten texts of 2 bytes need 20 of the 256.
    EXPECT_EQ(_vorn_GetDebugMessageLog(16, sizeof text, sources, types, ids, severities, lengths, text), 10u);
    EXPECT_EQ(ids[0], 100u);
    EXPECT_EQ(ids[9], 109u);
    EXPECT_EQ(lengths[0], 2);
    EXPECT_STREQ(text, "0");
    EXPECT_EQ(sources[0], APP);
    EXPECT_EQ(types[0], OTHER);
    EXPECT_EQ(severities[0], GLenum(GL_DEBUG_SEVERITY_HIGH));
    // Fetching removes the messages from the ring.
    EXPECT_EQ(logged(), 0);
}

TEST_F(DebugOutput, SmallBufferLeavesTheMessageStored) {
    enable();
    insert(1, GL_DEBUG_SEVERITY_HIGH, "a long message");
    char text[4];
    // The text needs 15 bytes with its null and only 4 are offered, so nothing is returned and the
    // message must not be lost.
    EXPECT_EQ(_vorn_GetDebugMessageLog(1, sizeof text, nullptr, nullptr, nullptr, nullptr, nullptr, text), 0u);
    EXPECT_EQ(logged(), 1);
    // A negative size with a buffer is an error. That error is logged behind the stored message,
    // so the next fetch still finds id 1 first.
    EXPECT_EQ(_vorn_GetDebugMessageLog(1, -1, nullptr, nullptr, nullptr, nullptr, nullptr, text), 0u);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    // Without a buffer the message is consumed and its fields reported.
    GLuint id = 0;
    EXPECT_EQ(_vorn_GetDebugMessageLog(1, 0, nullptr, nullptr, &id, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(id, 1u);
}

TEST_F(DebugOutput, PerIdControls) {
    enable();
    const GLuint id = 7;
    _vorn_DebugMessageControl(APP, OTHER, GL_DONT_CARE, 1, &id, GL_FALSE);
    insert(7, GL_DEBUG_SEVERITY_HIGH);
    EXPECT_EQ(logged(), 0);
    // Enabling again gives the id all four severities, unlike the default mask.
    _vorn_DebugMessageControl(APP, OTHER, GL_DONT_CARE, 1, &id, GL_TRUE);
    // Id 7 now passes at low severity, while id 8 still follows the default mask and is filtered
    // out, which gives a count of 1.
    insert(7, GL_DEBUG_SEVERITY_LOW);
    insert(8, GL_DEBUG_SEVERITY_LOW);
    EXPECT_EQ(logged(), 1);
    // Errors in the documented order.
    const GLuint two[2] = {1, 2};
    // A list of ids may only be combined with GL_DONT_CARE as severity.
    _vorn_DebugMessageControl(APP, OTHER, GL_DEBUG_SEVERITY_HIGH, 2, two, GL_TRUE);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_OPERATION));
    _vorn_DebugMessageControl(APP, OTHER, GL_DONT_CARE, -1, two, GL_TRUE);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    _vorn_DebugMessageControl(0x1234, OTHER, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
}

TEST_F(DebugOutput, InsertValidation) {
    enable();
    // Applications may insert only as application or third party; the API source is kept for the
    // GL itself.
    _vorn_DebugMessageInsert(GL_DEBUG_SOURCE_API, OTHER, 1, GL_DEBUG_SEVERITY_HIGH, -1, "x");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    _vorn_DebugMessageInsert(APP, GL_DEBUG_TYPE_PUSH_GROUP, 1, GL_DEBUG_SEVERITY_HIGH, -1, "x");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    // 4096 characters plus the null exceed the limit by one.
    const std::string big(4096, 'y');
    _vorn_DebugMessageInsert(APP, OTHER, 1, GL_DEBUG_SEVERITY_HIGH, -1, big.c_str());
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(logged(), 3);  // the three errors, logged as API errors
    // Asks for 16 messages, more than the ring can hold, so the length query below sees only the
    // next insert.
    drain();
    // The explicit length takes the first 4095 characters of the longer string. With the null this
    // makes 4096, the largest size accepted.
    _vorn_DebugMessageInsert(APP, OTHER, 1, GL_DEBUG_SEVERITY_HIGH, 4095, big.c_str());
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(_vorn_query_debug_int(ctx, GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH), 4096);
}

TEST_F(DebugOutput, GroupsNestAndRestoreFilters) {
    enable();
    // The default group already takes one of the 64 levels, so 63 pushes fill the stack.
    for (int i = 0; i < 63; ++i) _vorn_PushDebugGroup(APP, i, -1, "group");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(_vorn_query_debug_int(ctx, GL_DEBUG_GROUP_STACK_DEPTH), 64);  // with the default group
    _vorn_PushDebugGroup(APP, 99, -1, "one too many");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_STACK_OVERFLOW));
    for (int i = 0; i < 63; ++i) _vorn_PopDebugGroup();
    // Only the default group is left here, and it cannot be popped.
    _vorn_PopDebugGroup();
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_STACK_UNDERFLOW));

    // The overflow and underflow errors were logged and would spoil the counts below.
    drain();
    // A control inside a group changes only that group's level.
    _vorn_DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    _vorn_PushDebugGroup(APP, 1, -1, "inner");
    // The new group starts with its parent's filters, here all off, so only this pair passes
    // inside it. After the pop everything is off again and id 6 is dropped.
    _vorn_DebugMessageControl(APP, OTHER, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    insert(5, GL_DEBUG_SEVERITY_HIGH);
    EXPECT_EQ(logged(), 1);
    _vorn_PopDebugGroup();
    insert(6, GL_DEBUG_SEVERITY_HIGH);
    EXPECT_EQ(logged(), 1);
}

struct received {
    std::vector<std::string> texts;
    std::vector<GLenum> types;
    bool nested = false;
};

void GLAPIENTRY collect(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar *message,
                        const void *user) {
    // The GL hands the user pointer back as const; the cast is valid because the object passed in
    // is not const.
    auto *r = static_cast<received *>(const_cast<void *>(user));
    // The length given to a callback leaves out the null, so it is exactly the size of the string.
    r->texts.emplace_back(message, static_cast<size_t>(length));
    r->types.push_back(type);
    // The lock is released during the callback: calling back into the GL works.
    if (r->nested) return;
    // The insert below enters this function again before it returns. The flag makes the inner call
    // stop after recording, since otherwise each marker would insert another without end.
    r->nested = true;
    _vorn_DebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_MARKER, 0,
                             GL_DEBUG_SEVERITY_NOTIFICATION, -1, "nested");
    r->nested = false;
}

TEST_F(DebugOutput, CallbackReceivesMessagesErrorsAndGroups) {
    enable();
    // Group messages and the nested marker are notifications, which the default filters hold back.
    _vorn_DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    received r;
    _vorn_DebugMessageCallback(collect, &r);
    void *fn = nullptr;
    _vorn_GetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &fn);
    EXPECT_EQ(fn, reinterpret_cast<void *>(collect));
    _vorn_DebugMessageCallback(nullptr, nullptr);
    _vorn_DebugMessageCallback(collect, &r);
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glFoo(%s)", "bar");
    // Only the first 5 characters are taken, and the pop message repeats the text of its push, so
    // both read "group".
    _vorn_PushDebugGroup(APP, 3, 5, "group text");
    _vorn_PopDebugGroup();
    // Each callback inserted a marker, which came back through the callback too.
    ASSERT_GE(r.texts.size(), 3u);
    EXPECT_EQ(r.texts[0], "GL_INVALID_ENUM in glFoo(bar)");
    EXPECT_EQ(r.types[0], GLenum(GL_DEBUG_TYPE_ERROR));
    // With a callback set, messages go to it and are not stored in the ring.
    EXPECT_EQ(logged(), 0);
    bool saw_pop = false;
    for (size_t i = 0; i < r.texts.size(); ++i)
        if (r.types[i] == GL_DEBUG_TYPE_POP_GROUP) saw_pop = r.texts[i] == "group";
    EXPECT_TRUE(saw_pop);
    // r is a local variable, so the callback is removed before it goes out of scope.
    _vorn_DebugMessageCallback(nullptr, nullptr);
}

}  // namespace

namespace {

TEST_F(DebugOutput, CoreMessagesTakeTheirSiteIds) {
    enable();
    // A zero id means that none has been given yet. The first message of a site stores a nonzero
    // id there and later ones use it again, so the variables are static.
    static uint32_t site_a = 0, site_b = 0;
    _vorn_log_debug_message(ctx, &site_a, DEBUG_SOURCE_API, DEBUG_TYPE_OTHER, DEBUG_SEVERITY_MEDIUM,
                            "FBO incomplete: %s [%d]\n", "missing attachment", 3);
    _vorn_log_debug_message(ctx, &site_a, DEBUG_SOURCE_API, DEBUG_TYPE_OTHER, DEBUG_SEVERITY_MEDIUM, "again");
    _vorn_log_compiler_message(ctx, DEBUG_TYPE_ERROR, &site_b, "0:1: syntax error", -1);
    EXPECT_NE(site_a, 0u);
    EXPECT_NE(site_b, 0u);
    EXPECT_NE(site_a, site_b);
    GLuint ids[3];
    GLenum sources[3];
    char text[256];
    ASSERT_EQ(_vorn_GetDebugMessageLog(3, sizeof text, sources, nullptr, ids, nullptr, nullptr, text), 3u);
    // The format is expanded before storing, and the trailing newline is kept.
    EXPECT_STREQ(text, "FBO incomplete: missing attachment [3]\n");
    EXPECT_EQ(ids[0], site_a);
    EXPECT_EQ(ids[1], site_a);
    EXPECT_EQ(ids[2], site_b);
    EXPECT_EQ(sources[2], GLenum(GL_DEBUG_SOURCE_SHADER_COMPILER));
}

}  // namespace
