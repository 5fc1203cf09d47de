// Performance monitors over the driver's own queries: the counter groups built from the
// driver's list at context creation, and per monitor one pipe query per selected counter.
#include "vorn/tracker/st_cb_perfmon.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "vorn/main/context.h"
#include "vorn/main/perf_monitor.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"

namespace {

// One selected counter's pipe query, in a circular list headed by the monitor.
struct st_perfmon_counter {
    // The links form a ring through the head inside the monitor. That head is a sentinel and
    // carries no query, so loops start at head.next and end on reaching the head again.
    st_perfmon_counter *prev, *next;
    // Null only for a record whose query could not be created; such a record makes creation fail
    // and is freed with the rest.
    pipe_query *query;
    // The counter's index within its group and the group's index in the context's table, both
    // written out with each result.
    uint32_t counter, group;
};

// The base must stay first, because the GL side passes pointers to it that are cast back to this
// type. The head points at itself while there are no counters, so the struct must not be moved.
struct st_perf_monitor {
    gl_perf_monitor base;
    st_perfmon_counter head;
};

st_perf_monitor *monitor_of(gl_perf_monitor *m) { return reinterpret_cast<st_perf_monitor *>(m); }

// An empty list also means that the queries have not been created yet, or were dropped after a
// failure.
bool list_empty(const st_perf_monitor *m) { return m->head.next == &m->head; }

// Unlinks and frees from the front until only the head is left, so the monitor can be filled again
// right away. It also accepts a list that create_counters left half built.
void free_counters(gl_context_record *ctx, st_perf_monitor *m) {
    pipe_context *pipe = ctx->st_context->pipe;
    while (!list_empty(m)) {
        st_perfmon_counter *c = m->head.next;
        c->prev->next = c->next;
        c->next->prev = c->prev;
        if (c->query != nullptr) pipe->free_query(pipe, c->query);
        free(c);
    }
}

// The kind of the first driver query whose name begins with the counter's name; -1 for none.
int32_t find_query_kind(pipe_driver *driver, const char *name) {
    // With a null info the driver returns the number of its queries; with an info it fills in the
    // one at the given index.
    const int32_t n = driver->enumerate_driver_queries(driver, 0, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        pipe_driver_query_info info{};
        if (!driver->enumerate_driver_queries(driver, static_cast<uint32_t>(i), &info) || info.name == nullptr) continue;
        if (strncmp(info.name, name, strlen(name)) == 0) return static_cast<int32_t>(info.query_type);
    }
    return -1;
}

// Makes one query per selected counter and appends it to the list. On failure the records made so
// far stay linked, and the caller must call free_counters.
bool create_counters(gl_context_record *ctx, st_perf_monitor *m) {
    pipe_context *pipe = ctx->st_context->pipe;
    const gl_perf_monitor_state &state = ctx->perfmon;
    // All groups are checked against their limits before anything is allocated, so a selection
    // that is too large fails with an empty list.
    for (uint32_t g = 0; g < state.num_groups; ++g)
        if (m->base.active_counts[g] > state.groups[g].max_active_counters) return false;
    for (uint32_t g = 0; g < state.num_groups; ++g) {
        const gl_perf_monitor_group &group = state.groups[g];
        for (uint32_t c = 0; c < group.num_counters; ++c) {
            // The selection is a bit set of 32-bit words: counter 37 is bit 5 of word 1.
            if (!(m->base.active_counters[g][c / 32] & (1u << (c % 32)))) continue;
            const int32_t kind = find_query_kind(pipe->driver, group.counters[c].name);
            auto *rec = static_cast<st_perfmon_counter *>(calloc(1, sizeof(st_perfmon_counter)));
            if (rec == nullptr) return false;
            rec->query = kind >= 0 ? pipe->new_query(pipe, static_cast<pipe_query_kind>(kind)) : nullptr;
            rec->counter = c;
            rec->group = g;
            // Appended at the tail, so results come out in order of group and then counter. The
            // record is linked before its query is checked, so that the caller's cleanup also
            // finds a record without one.
            rec->prev = m->head.prev;
            rec->next = &m->head;
            m->head.prev->next = rec;
            m->head.prev = rec;
            if (rec->query == nullptr) return false;
        }
    }
    return true;
}

// Stops at the first query that will not start, leaving the earlier ones running; both callers
// then free the whole list.
bool start_counters(gl_context_record *ctx, st_perf_monitor *m) {
    pipe_context *pipe = ctx->st_context->pipe;
    for (st_perfmon_counter *c = m->head.next; c != &m->head; c = c->next)
        if (!pipe->start_query(pipe, c->query)) return false;
    return true;
}

void stop_counters(gl_context_record *ctx, st_perf_monitor *m) {
    pipe_context *pipe = ctx->st_context->pipe;
    for (st_perfmon_counter *c = m->head.next; c != &m->head; c = c->next) pipe->stop_query(pipe, c->query);
}

gl_perf_monitor *st_NewPerfMonitor(gl_context_record *) {
    auto *m = static_cast<st_perf_monitor *>(calloc(1, sizeof(st_perf_monitor)));
    if (m == nullptr) return nullptr;
    // An empty ring is a head linked to itself. The zeroed links from calloc would make list_empty
    // report false and the loops follow a null pointer.
    m->head.prev = m->head.next = &m->head;
    return &m->base;
}

void st_DeletePerfMonitor(gl_context_record *ctx, gl_perf_monitor *monitor) {
    st_perf_monitor *m = monitor_of(monitor);
    free_counters(ctx, m);
    free(m);
}

GLboolean st_BeginPerfMonitor(gl_context_record *ctx, gl_perf_monitor *monitor) {
    // Bitmaps still held in the cache were issued before the monitor began, so they are drawn now
    // and not counted.
    st_bitmap_cache_flush(ctx->st_context);
    st_perf_monitor *m = monitor_of(monitor);
    // Queries are created at the first begin and reused by later ones, until a reset or a failure
    // empties the list.
    if (list_empty(m) && !create_counters(ctx, m)) {
        free_counters(ctx, m);
        return GL_FALSE;
    }
    // A failed start drops all the queries, so the next begin builds them afresh instead of
    // reusing a partly started set.
    if (!start_counters(ctx, m)) {
        free_counters(ctx, m);
        return GL_FALSE;
    }
    return GL_TRUE;
}

void st_EndPerfMonitor(gl_context_record *ctx, gl_perf_monitor *monitor) {
    // Draws the cached bitmaps while the queries still run, so that they count toward this
    // monitor.
    st_bitmap_cache_flush(ctx->st_context);
    stop_counters(ctx, monitor_of(monitor));
}

// Discards the queries with their results. A monitor that is still active gets new, started
// queries at once, so it goes on counting from zero; an inactive one gets them at its next begin.
void st_ResetPerfMonitor(gl_context_record *ctx, gl_perf_monitor *monitor) {
    st_perf_monitor *m = monitor_of(monitor);
    // Running queries are stopped before they are freed.
    if (!monitor->ended) stop_counters(ctx, m);
    free_counters(ctx, m);
    // If the restart fails the list is left empty, and the monitor then reports no result as
    // ready.
    if (monitor->active && !(create_counters(ctx, m) && start_counters(ctx, m))) free_counters(ctx, m);
}

// Polls each query without waiting and is true only when all have a result. The values read here
// are thrown away and fetched again when the result is asked for. A monitor without queries is
// never ready.
GLboolean st_PerfMonitorResultReady(gl_context_record *ctx, gl_perf_monitor *monitor) {
    st_perf_monitor *m = monitor_of(monitor);
    if (list_empty(m)) return GL_FALSE;
    pipe_context *pipe = ctx->st_context->pipe;
    for (st_perfmon_counter *c = m->head.next; c != &m->head; c = c->next) {
        pipe_query_value v{};
        if (!pipe->read_query_result(pipe, c->query, false, &v)) return GL_FALSE;
    }
    return GL_TRUE;
}

// Writes one record per counter: group, counter, then the value in one or two words. It waits for
// each query, and leaves out counters whose result cannot be read.
void st_GetPerfMonitorResult(gl_context_record *ctx, gl_perf_monitor *monitor, GLint size, GLuint *data,
                             GLint *written) {
    st_perf_monitor *m = monitor_of(monitor);
    pipe_context *pipe = ctx->st_context->pipe;
    // Whole 32-bit words that fit in the caller's size in bytes; a negative or zero size gives
    // none, and then nothing is written to data.
    const uint32_t capacity = size > 0 ? static_cast<uint32_t>(size) / 4 : 0;
    uint32_t words = 0;
    for (st_perfmon_counter *c = m->head.next; c != &m->head; c = c->next) {
        pipe_query_value v{};
        if (!pipe->read_query_result(pipe, c->query, true, &v)) continue;
        const GLenum type = ctx->perfmon.groups[c->group].counters[c->counter].type;
        // A record takes 4 words for a 64-bit counter and 3 for the other known types. With 24
        // bytes, or 6 words, a 64-bit record fits but a following 3-word one does not, so 16 bytes
        // are reported.
        const uint32_t value_words = type == GL_UNSIGNED_INT64_AMD ? 2
                                     : type == GL_UNSIGNED_INT || type == GL_FLOAT || type == GL_PERCENTAGE_AMD ? 1
                                                                                                                : 0;
        // A record that does not fit whole is not written.
        if (words + 2 + value_words > capacity) continue;
        data[words++] = c->group;
        data[words++] = c->counter;
        if (value_words == 1) data[words++] = static_cast<GLuint>(v.u64);
        if (value_words == 2) {
            // Copied bytewise because the position in data is only sure to be aligned for 32-bit
            // words.
            memcpy(&data[words], &v.u64, sizeof v.u64);
            words += 2;
        }
    }
    if (written != nullptr) *written = static_cast<GLint>(words * 4);
}

}  // namespace

// Walks the driver's groups and, for each, picks out the queries that carry its group number. The
// tables are handed to the context only once all is built, so a failure leaves the context
// untouched.
bool st_perfmon_init(st_tracker_context *st) {
    pipe_driver *driver = st->pipe->driver;
    if (driver->enumerate_driver_queries == nullptr || driver->enumerate_driver_query_groups == nullptr) return false;
    const int32_t num_queries = driver->enumerate_driver_queries(driver, 0, nullptr);
    const int32_t num_groups = driver->enumerate_driver_query_groups(driver, 0, nullptr);
    if (num_queries <= 0 || num_groups <= 0) return false;
    auto *groups = static_cast<gl_perf_monitor_group *>(calloc(static_cast<size_t>(num_groups), sizeof(gl_perf_monitor_group)));
    if (groups == nullptr) return false;
    // Counts the groups filled so far, which is also how many counter arrays the failure path has
    // to free.
    uint32_t made = 0;
    bool ok = true;
    for (int32_t g = 0; ok && g < num_groups; ++g) {
        pipe_driver_query_group_info gi{};
        if (!driver->enumerate_driver_query_groups(driver, static_cast<uint32_t>(g), &gi) || gi.num_queries == 0) {
            // A group that reports no queries makes the whole build fail. If the driver call fails
            // but a count was filled in, only this group is skipped.
            ok = gi.num_queries != 0;
            continue;
        }
        auto *counters = static_cast<gl_perf_monitor_counter *>(calloc(gi.num_queries, sizeof(gl_perf_monitor_counter)));
        if (counters == nullptr) {
            ok = false;
            break;
        }
        // Groups are packed without gaps, so after a skipped group the index here is lower than
        // the driver's number g.
        gl_perf_monitor_group &group = groups[made++];
        // Only the pointer is kept, here and for the counter names, so the driver's strings must
        // outlive these tables.
        group.name = gi.name;
        group.max_active_counters = gi.max_active_queries;
        group.counters = counters;
        // The second condition keeps the loop within the array, which was sized by the group's own
        // count, even if more queries claim this group.
        for (int32_t q = 0; q < num_queries && group.num_counters < gi.num_queries; ++q) {
            pipe_driver_query_info qi{};
            if (!driver->enumerate_driver_queries(driver, static_cast<uint32_t>(q), &qi) ||
                qi.group_id != static_cast<uint32_t>(g))
                continue;
            gl_perf_monitor_counter &c = counters[group.num_counters++];
            c.name = qi.name;
            // A driver maximum of zero means none was given: the integer types then use their
            // largest value and floats use -1. Percentages have a fixed maximum of 100.
            switch (qi.query_type) {
            case 0: c.type = GL_UNSIGNED_INT64_AMD; c.maximum.u64 = qi.max_value ? qi.max_value : ~uint64_t{0}; break;
            case 1:
                c.type = GL_UNSIGNED_INT;
                c.maximum.u32 = qi.max_value ? static_cast<uint32_t>(qi.max_value) : ~0u;
                break;
            case 2: c.type = GL_FLOAT; c.maximum.f = qi.max_value ? static_cast<float>(qi.max_value) : -1.0f; break;
            default: c.type = GL_PERCENTAGE_AMD; c.maximum.f = 100.0f; break;
            }
        }
    }
    // Also taken when every group was skipped, since the extension is of no use without counters.
    if (!ok || made == 0) {
        for (uint32_t g = 0; g < made; ++g) free(const_cast<gl_perf_monitor_counter *>(groups[g].counters));
        free(groups);
        return false;
    }
    st->ctx->perfmon.groups = groups;
    st->ctx->perfmon.num_groups = made;
    // Turned on last, once the tables it depends on are in place.
    st->ctx->extensions.AMD_performance_monitor = 1;
    return true;
}

// Frees the counter arrays before the group table that points at them. It does nothing if the
// tables were never built or are already released.
void st_perfmon_release(st_tracker_context *st) {
    gl_perf_monitor_state &state = st->ctx->perfmon;
    if (state.groups == nullptr) return;
    for (uint32_t g = 0; g < state.num_groups; ++g) free(const_cast<gl_perf_monitor_counter *>(state.groups[g].counters));
    free(const_cast<gl_perf_monitor_group *>(state.groups));
    state.groups = nullptr;
    state.num_groups = 0;
}

void st_install_perfmon_hooks(gl_driver_hooks *h) {
    h->NewPerfMonitor = st_NewPerfMonitor;
    h->DeletePerfMonitor = st_DeletePerfMonitor;
    h->BeginPerfMonitor = st_BeginPerfMonitor;
    h->ResetPerfMonitor = st_ResetPerfMonitor;
    h->EndPerfMonitor = st_EndPerfMonitor;
    h->PerfMonitorResultReady = st_PerfMonitorResultReady;
    h->GetPerfMonitorResult = st_GetPerfMonitorResult;
}
