// Fence syncs: validity of handles, waits, deletion during use and the parameter errors.
#include "object_fixture.h"
#include "vorn/main/sync.h"

namespace {

// Runs fence syncs through the API against a fake driver and checks results, error codes and
// message texts. The flags in object_driver decide whether a wait or a status check signals the
// fence, and its counters show which calls got as far as the driver. live_objects() tells when a
// sync is really freed, which can be later than the moment its handle stops being valid. Tests
// read error() after a refused call, so the next check starts without an old error.
class SyncTest : public ObjectTest {};

TEST_F(SyncTest, ZeroTimeoutOnUnsignalledFenceExpiresWithoutWaiting) {
    GLsync s = _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(_vorn_ClientWaitSync(s, 0, 0), static_cast<GLenum>(GL_TIMEOUT_EXPIRED));
    // The count stays at 0 because a zero timeout is only a poll and must not enter the driver's
    // wait hook.
    EXPECT_EQ(object_driver.client_wait_calls, 0);
    // A real timeout reaches the driver; it signals, so the wait is satisfied.
    object_driver.signal_on_wait = true;
    EXPECT_EQ(_vorn_ClientWaitSync(s, GL_SYNC_FLUSH_COMMANDS_BIT, 1000), static_cast<GLenum>(GL_CONDITION_SATISFIED));
    EXPECT_EQ(object_driver.client_wait_calls, 1);
    // Signalling is one-way: any later wait finds it signalled.
    EXPECT_EQ(_vorn_ClientWaitSync(s, 0, 0), static_cast<GLenum>(GL_ALREADY_SIGNALED));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_DeleteSync(s);
}

TEST_F(SyncTest, StatusAndQueries) {
    GLsync s = _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    GLint v = -1;
    GLsizei len = -1;
    // The wanted values are GLint because the query writes them through a GLint pointer.
    struct row { GLenum pname; GLint want; };
    const row rows[] = {{GL_OBJECT_TYPE, GL_SYNC_FENCE}, {GL_SYNC_CONDITION, GL_SYNC_GPU_COMMANDS_COMPLETE},
                        {GL_SYNC_STATUS, GL_UNSIGNALED}, {GL_SYNC_FLAGS, 0}};
    for (const row &r : rows) {
        _vorn_GetSynciv(s, r.pname, 1, &len, &v);
        // Prints the pname when it fails, since the rows share this one check.
        EXPECT_EQ(v, r.want) << r.pname;
        EXPECT_EQ(len, 1);
    }
    // From here the status query itself finds the fence signalled, with no wait in between. It
    // also passes a null length, which is accepted.
    object_driver.signal_on_check = true;
    _vorn_GetSynciv(s, GL_SYNC_STATUS, 1, nullptr, &v);
    EXPECT_EQ(v, GL_SIGNALED);
    // Buffer size 0 writes no value but the length.
    v = 77;
    len = 0;
    _vorn_GetSynciv(s, GL_OBJECT_TYPE, 0, &len, &v);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(len, 1);
    // A negative buffer size is refused and writes nothing.
    len = 9;
    _vorn_GetSynciv(s, GL_OBJECT_TYPE, -1, &len, &v);
    EXPECT_EQ(len, 9);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(last_message(), "glGetSynciv(bufSize < 0)");
    // An unknown pname writes nothing at all.
    len = 9;
    _vorn_GetSynciv(s, GL_TEXTURE_2D, 1, &len, &v);
    EXPECT_EQ(len, 9);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    // The pname is printed in hex without leading zeros, and this message ends in a newline that
    // the comparison includes.
    EXPECT_EQ(last_message(), "glGetSynciv(pname=0xde1)\n");
    _vorn_DeleteSync(s);
}

TEST_F(SyncTest, ParameterErrors) {
    GLsync s = _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    struct row {
        // A plain function pointer, so the lambdas capture nothing and get the fence as an
        // argument. Rows that create a sync ignore it.
        void (*call)(GLsync);
        GLenum error;
        const char *message;
    };
    const row rows[] = {
        {[](GLsync x) { EXPECT_EQ(_vorn_ClientWaitSync(x, 3, 0), static_cast<GLenum>(GL_WAIT_FAILED)); },
         GL_INVALID_VALUE, "glClientWaitSync(flags=0x3)"},
        {[](GLsync) { EXPECT_EQ(_vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 1), nullptr); },
         GL_INVALID_VALUE, "glFenceSync(flags=0x1)"},
        {[](GLsync) { EXPECT_EQ(_vorn_FenceSync(0, 0), nullptr); }, GL_INVALID_ENUM, "glFenceSync(condition=0x0)"},
        {[](GLsync x) { _vorn_WaitSync(x, 0, 0); }, GL_INVALID_VALUE, "glWaitSync(timeout=0x0)"},
        {[](GLsync x) { _vorn_WaitSync(x, 1, GL_TIMEOUT_IGNORED); }, GL_INVALID_VALUE, "glWaitSync(flags=0x1)"},
    };
    for (const row &r : rows) {
        r.call(s);
        // Read once per row, because GL keeps the first error until it is fetched and a later row
        // would otherwise see the code of an earlier one.
        EXPECT_EQ(error(), r.error) << r.message;
        EXPECT_EQ(last_message(), r.message);
    }
    _vorn_WaitSync(s, 0, GL_TIMEOUT_IGNORED);
    // A count of exactly 1 also shows that the two refused server waits in the table never reached
    // the driver.
    EXPECT_EQ(object_driver.server_wait_calls, 1);
    _vorn_DeleteSync(s);
}

TEST_F(SyncTest, HandlesAreValidOnlyWhileLive) {
    int on_stack = 0;
    // The address was never returned by _vorn_FenceSync. Asking about such a pointer answers false
    // and raises no error, as the check below the null case confirms.
    EXPECT_FALSE(_vorn_IsSync(reinterpret_cast<GLsync>(&on_stack)));
    EXPECT_FALSE(_vorn_IsSync(nullptr));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    GLsync s = _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    EXPECT_TRUE(_vorn_IsSync(s));
    // Deleting null is silently ignored, unlike deleting a stale handle further down.
    _vorn_DeleteSync(nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_DeleteSync(s);
    EXPECT_FALSE(_vorn_IsSync(s));
    _vorn_DeleteSync(s);  // freed: only the set lookup touches the pointer
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(last_message(), "glDeleteSync (not a valid sync object)");
    // The wait reports the dead handle twice: through its return value and through the error.
    EXPECT_EQ(_vorn_ClientWaitSync(s, 0, 0), static_cast<GLenum>(GL_WAIT_FAILED));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(SyncTest, DeleteDuringWaitFreesAfterTheWait) {
    GLsync s = _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The driver's wait deletes the handle, as another thread could.
    static GLsync pending;
    // The hook cannot capture s, so it reads the handle from this static.
    pending = s;
    ctx->driver.ClientWaitSync = [](gl_context_record *, gl_sync_object *, GLbitfield, GLuint64) {
        _vorn_DeleteSync(pending);
        // The handle is already invalid inside the wait, although the object itself has to last
        // until the wait is over.
        EXPECT_FALSE(_vorn_IsSync(pending));
    };
    EXPECT_EQ(live_objects(), 1);
    // The timeout must not be zero, or the hook would not run. The hook signals nothing, so the
    // wait expires.
    EXPECT_EQ(_vorn_ClientWaitSync(s, 0, 10), static_cast<GLenum>(GL_TIMEOUT_EXPIRED));
    EXPECT_EQ(live_objects(), 0);
}

TEST_F(SyncTest, InsideBeginEnd) {
    // Pretends that a glBegin(GL_TRIANGLES) is open by setting the field that the API check reads.
    ctx->driver.exec_primitive[0] = GL_TRIANGLES;
    EXPECT_EQ(_vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), nullptr);
    ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;  // glGetError is refused inside
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "Inside glBegin/glEnd");
}

TEST_F(SyncTest, LiveSyncsGoWithTheShareGroup) {
    // The handles are dropped on purpose, so only the share group can still release the two
    // objects.
    _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    EXPECT_EQ(live_objects(), 2);  // TearDown checks that teardown freed them
}

}  // namespace

namespace {

TEST_F(SyncTest, ASyncIsSharedByTheGroup) {
    GLsync s = _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    test_context_options options;
    options.share = ctx;
    gl_context_record *other = test_create_context(options);
    ASSERT_NE(other, nullptr);
    // test_create_context fills in its own hooks, so the ones for these tests have to go on
    // afterwards and before the context is used.
    object_install_hooks(&other->driver);
    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    EXPECT_TRUE(_vorn_IsSync(s));
    _vorn_DeleteSync(s);
    EXPECT_EQ(live_objects(), 0);
    // Unbinds the second context before destroying it, so that the current context is never a
    // destroyed one.
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(other);
    // The entry points work on the current context, so the first one is bound again to show that
    // it lost the handle too.
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    EXPECT_FALSE(_vorn_IsSync(s));
}

}  // namespace
