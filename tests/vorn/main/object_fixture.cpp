// The fake driver side of the object hooks and the fixture that installs it.
#include "object_fixture.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vorn/main/debug_output.h"
#include "vorn/main/get_string.h"
#include "vorn/main/object_state.h"
#include "vorn/main/sync.h"

object_driver_log object_driver;

namespace {

// A shared record may meet its last reference on another thread: the count changes atomically.
void count_live(int delta) { std::atomic_ref<int>(object_driver.live).fetch_add(delta); }

template <typename T>
T *new_record() {
    count_live(1);
    return static_cast<T *>(std::calloc(1, sizeof(T)));
}
template <typename T>
void free_record(T *record) {
    count_live(-1);
    std::free(record);
}

gl_query *new_query(gl_context_record *, GLuint name) {
    gl_query *q = new_record<gl_query>();
    q->id = name;
    q->ready = 1;
    return q;
}
void delete_query(gl_context_record *, gl_query *q) {
    object_driver.events.push_back("delete");
    std::free(q->label);
    free_record(q);
}
void begin_query(gl_context_record *, gl_query *) { object_driver.events.push_back("begin"); }
void end_query(gl_context_record *, gl_query *) { object_driver.events.push_back("end"); }
void check_query(gl_context_record *, gl_query *) { object_driver.events.push_back("check"); }
void wait_query(gl_context_record *, gl_query *q) {
    object_driver.events.push_back("wait");
    q->result = object_driver.result_on_wait;
    q->ready = 1;
}

gl_sync_object *new_sync(gl_context_record *, GLenum type) {
    return type == GL_SYNC_FENCE ? new_record<gl_sync_object>() : nullptr;
}
void fence_sync(gl_context_record *, gl_sync_object *, GLenum, GLbitfield) {}
void delete_sync(gl_context_record *, gl_sync_object *s) {
    std::free(s->label);
    free_record(s);
}
void check_sync(gl_context_record *, gl_sync_object *s) {
    if (object_driver.signal_on_check) s->status |= 1;
}
void client_wait_sync(gl_context_record *, gl_sync_object *s, GLbitfield, GLuint64) {
    ++object_driver.client_wait_calls;
    if (object_driver.signal_on_wait) s->status |= 1;
}
void server_wait_sync(gl_context_record *, gl_sync_object *, GLbitfield, GLuint64) {
    ++object_driver.server_wait_calls;
}

gl_sampler *new_sampler(gl_context_record *ctx, GLuint name) {
    count_live(1);
    return _vorn_new_sampler_object(ctx, name);
}
void delete_sampler(gl_context_record *ctx, gl_sampler *s) {
    count_live(-1);
    _vorn_delete_sampler_object(ctx, s);
}

gl_xfb_object *new_xfb(gl_context_record *, GLuint name) {
    gl_xfb_object *x = new_record<gl_xfb_object>();
    x->name = name;
    x->refcount = 1;
    return x;
}
void delete_xfb(gl_context_record *, gl_xfb_object *x) {
    std::free(x->label);
    free_record(x);
}
void xfb_event(gl_context_record *, gl_xfb_object *) {}

gl_perf_monitor *new_monitor(gl_context_record *) { return new_record<gl_perf_monitor>(); }
void delete_monitor(gl_context_record *, gl_perf_monitor *m) { free_record(m); }
GLboolean begin_monitor(gl_context_record *, gl_perf_monitor *) { return object_driver.perf_begin_ok; }
void reset_monitor(gl_context_record *, gl_perf_monitor *) { object_driver.events.push_back("reset"); }
void end_monitor(gl_context_record *, gl_perf_monitor *) { object_driver.events.push_back("end"); }
GLboolean monitor_ready(gl_context_record *, gl_perf_monitor *) { return object_driver.perf_ready; }
void monitor_result(gl_context_record *, gl_perf_monitor *, GLint, GLuint *data, GLint *written) {
    data[0] = 0xabcd;
    if (written != nullptr) *written = 4;
}

void GLAPIENTRY capture_message(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar *message,
                                const void *user) {
    // Recorded errors arrive as "<error name> in <text>": keep the text.
    std::string text = message;
    const size_t at = text.find(" in ");
    if (text.rfind("GL_", 0) == 0 && at != std::string::npos) text.erase(0, at + 4);
    static_cast<std::vector<std::string> *>(const_cast<void *>(user))->push_back(text);
}

}  // namespace

void object_install_hooks(gl_driver_hooks *h) {
    h->NewQueryObject = new_query;
    h->DeleteQuery = delete_query;
    h->BeginQuery = begin_query;
    h->EndQuery = end_query;
    h->CheckQuery = check_query;
    h->WaitQuery = wait_query;
    h->NewSyncObject = new_sync;
    h->FenceSync = fence_sync;
    h->DeleteSyncObject = delete_sync;
    h->CheckSync = check_sync;
    h->ClientWaitSync = client_wait_sync;
    h->ServerWaitSync = server_wait_sync;
    h->NewSamplerObject = new_sampler;
    h->DeleteSampler = delete_sampler;
    h->NewTransformFeedback = new_xfb;
    h->DeleteTransformFeedback = delete_xfb;
    h->BeginTransformFeedback = [](gl_context_record *, GLenum, gl_xfb_object *) {};
    h->EndTransformFeedback = xfb_event;
    h->PauseTransformFeedback = xfb_event;
    h->ResumeTransformFeedback = xfb_event;
    h->NewPerfMonitor = new_monitor;
    h->DeletePerfMonitor = delete_monitor;
    h->BeginPerfMonitor = begin_monitor;
    h->ResetPerfMonitor = reset_monitor;
    h->EndPerfMonitor = end_monitor;
    h->PerfMonitorResultReady = monitor_ready;
    h->GetPerfMonitorResult = monitor_result;
    h->GetTimestamp = [](gl_context_record *) -> uint64_t { return 123456789; };
}

void ObjectTest::make(uint32_t api) {
    destroy();
    test_driver_reset();
    object_driver = object_driver_log{};
    test_context_options options;
    options.api = api;
    ctx = test_create_context(options);
    ASSERT_NE(ctx, nullptr);
    object_install_hooks(&ctx->driver);
    // The default transform-feedback object is made by the hooks just installed.
    _vorn_free_object_state(ctx);
    ASSERT_TRUE(_vorn_init_queries(ctx));
    ASSERT_TRUE(_vorn_init_xfb(ctx));
    ASSERT_TRUE(_vorn_init_perf_monitors(ctx));
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT, GL_TRUE);
    _vorn_set_debug_flag(ctx, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_TRUE);
    _vorn_DebugMessageCallback(capture_message, &captured);
}

void ObjectTest::destroy() {
    if (ctx == nullptr) return;
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(ctx);
    ctx = nullptr;
    EXPECT_EQ(object_driver.live, 0) << "driver records leaked or freed twice";
}

GLenum ObjectTest::error() { return _vorn_GetError(); }

std::vector<std::string> ObjectTest::messages() {
    std::vector<std::string> out;
    out.swap(captured);
    return out;
}

std::string ObjectTest::last_message() {
    std::string m = captured.empty() ? "" : captured.back();
    captured.clear();
    return m;
}
