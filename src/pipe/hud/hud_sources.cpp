// Data sources of the overlay: frame rate, processor load and pipe queries.
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "os/os.h"
#include "os/os_cpu_stats.h"
#include "pipe/hud/hud_context.h"

namespace {

// Null selects the performance counter. A replacement must also count microseconds, because the
// sampling functions compare its values directly with the pane's period.
uint64_t (*g_clock)() = nullptr;

uint64_t counter_us() {
    // Written once with a value every thread computes alike.
    static std::atomic<int64_t> frequency{0};
    int64_t f = frequency.load(std::memory_order_relaxed);
    if (f == 0) {
        LARGE_INTEGER q;
        QueryPerformanceFrequency(&q);
        // Zero in the cache means not read yet, so a failed read is stored as 1. That also keeps
        // the divisor nonzero.
        f = q.QuadPart > 0 ? int64_t(q.QuadPart) : 1;
        frequency.store(f, std::memory_order_relaxed);
    }
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return hud_ticks_to_us(uint64_t(c.QuadPart), uint64_t(f));
}

// Zeroed by calloc. As in the other records here, a last_time of 0 means no sample was taken yet,
// so the first sample only starts the interval.
struct fps_record {
    uint32_t frames;
    uint64_t last_time;
};

// The counters are running totals, so a load comes only from the difference between two readings.
// The last_ fields hold the earlier one.
struct cpu_record {
    uint32_t index;
    uint64_t last_busy, last_total, last_time;
};

// A ring of eight queries, because results arrive some frames after the drawing. The head is the
// query being recorded and the tail is the oldest one not yet read. With tail 2 and head 5,
// queries 2 to 4 await their results while 5 records. The sum and results fields gather what was
// read since the last pushed value.
struct query_record {
    pipe_context *pipe;
    uint32_t query_type, result_index, result_kind;
    pipe_query *queries[8];
    uint32_t head, tail;
    uint64_t sum, last_time;
    uint32_t results;
};

hud_graph *new_graph(const char *name) {
    hud_graph *g = static_cast<hud_graph *>(calloc(1, sizeof(hud_graph)));
    if (!g) return nullptr;
    // The structure is zeroed and the last byte is never written, so a longer name is cut but
    // stays terminated.
    strncpy(g->name, name, sizeof(g->name) - 1);
    return g;
}

}  // namespace

// Splitting the count keeps the products small. At 10,000,000 ticks a second, 25,000,003 ticks
// give 2 whole seconds, or 2,000,000, plus 5,000,003 * 1,000,000 / 10,000,000 = 500,000, together
// 2,500,000. Fractions of a microsecond are dropped.
uint64_t hud_ticks_to_us(uint64_t count, uint64_t frequency) {
    if (frequency == 0) return 0;
    // Whole seconds first, then the remainder: the counter times 10^9 overflows after about
    // 31 minutes at 10 MHz.
    return count / frequency * 1000000u + count % frequency * 1000000u / frequency;
}

// Passing null goes back to the performance counter. Records keep times from the clock that was
// set when they sampled, so choose the clock before sampling starts.
void hud_set_clock(uint64_t (*clock)()) { g_clock = clock; }

uint64_t hud_now_us() { return g_clock ? g_clock() : counter_us(); }

void hud_add_fps_graph(hud_pane *pane) {
    hud_graph *g = new_graph("fps");
    if (!g) return;
    g->source = calloc(1, sizeof(fps_record));
    if (!g->source) {
        free(g);
        return;
    }
    g->sample = hud_sample_fps;
    g->release = free;
    hud_attach_graph(pane, g);
}

// Call once per frame, since each call counts as one frame. After 60 frames in 500,500
// microseconds it pushes 60 * 1,000,000 / 500,500 = 119.88, cut to 119.
void hud_sample_fps(hud_graph *graph) {
    fps_record *r = static_cast<fps_record *>(graph->source);
    const uint64_t now = hud_now_us();
    ++r->frames;
    if (r->last_time == 0) {
        r->last_time = now;
    } else if (now >= r->last_time + graph->pane->period && now > r->last_time) {
        // A sample with no elapsed time pushes nothing rather than divide by zero.
        const double fps = double(r->frames) * 1000000.0 / double(now - r->last_time);
        r->frames = 0;
        r->last_time = now;
        hud_push_value(graph, uint64_t(fps));
    }
}

void hud_set_cpu_stats_path(const char *path) { os_set_cpu_stats_path(path); }

bool hud_read_cpu_stats(uint32_t index, uint64_t *busy, uint64_t *total) {
    return os_read_cpu_stats(index, busy, total);
}

// Probes indices upward from 0 and stops at the first that can't be read, so a gap in the
// numbering ends the count. The bound keeps HUD_ALL_CPUS itself from being probed as a processor.
uint32_t hud_count_cpus() {
    uint32_t n = 0;
    uint64_t busy, total;
    while (n < HUD_ALL_CPUS && os_read_cpu_stats(n, &busy, &total)) ++n;
    return n;
}

void hud_add_cpu_graph(hud_pane *pane, uint32_t index) {
    uint64_t busy, total;
    // A single processor is probed first, so an index that can't be read adds no graph. The total
    // over all processors is not probed.
    if (index != HUD_ALL_CPUS && !hud_read_cpu_stats(index, &busy, &total)) return;
    char name[32];
    if (index == HUD_ALL_CPUS) snprintf(name, sizeof(name), "cpu");
    else snprintf(name, sizeof(name), "cpu%u", index);
    hud_graph *g = new_graph(name);
    if (!g) return;
    cpu_record *r = static_cast<cpu_record *>(calloc(1, sizeof(cpu_record)));
    if (!r) {
        free(g);
        return;
    }
    r->index = index;
    g->source = r;
    g->sample = hud_sample_cpu;
    g->release = free;
    // The count shows whether the pane took the graph. Only then is its range set to 100, as the
    // samples are percentages.
    const uint32_t before = pane->graph_count;
    hud_attach_graph(pane, g);
    if (pane->graph_count != before) hud_set_pane_max(pane, 100);
}

// Pushes the busy share of the time between two readings. If busy grew by 30 and the total by 120,
// the value is 30 * 100 / 120 = 25.
void hud_sample_cpu(hud_graph *graph) {
    cpu_record *r = static_cast<cpu_record *>(graph->source);
    const uint64_t now = hud_now_us();
    if (r->last_time == 0) {
        r->last_time = now;
        uint64_t busy, total;
        if (hud_read_cpu_stats(r->index, &busy, &total)) {
            r->last_busy = busy;
            r->last_total = total;
        }
        return;
    }
    if (now < r->last_time + graph->pane->period) return;
    uint64_t busy, total;
    // A failed read leaves the record as it was, so the next successful one covers the longer
    // interval.
    if (!hud_read_cpu_stats(r->index, &busy, &total)) return;
    // No change of the total (or counters going back) gives no value instead of a division by 0.
    if (total > r->last_total && busy >= r->last_busy) {
        const uint64_t db = busy - r->last_busy, dt = total - r->last_total;
        const double load = double(db * 100u) / double(dt);
        hud_push_value(graph, uint64_t(load));
    }
    // The baseline moves even when no value was pushed, so counters that went back are measured
    // from their new position next time.
    r->last_busy = busy;
    r->last_total = total;
    r->last_time = now;
}

void hud_add_query_graph(hud_pane *pane, pipe_context *pipe, const char *name, uint32_t query_type,
                         uint32_t result_index, uint64_t max_value, uint32_t number_kind, uint32_t result_kind) {
    hud_graph *g = new_graph(name);
    if (!g) return;
    query_record *q = static_cast<query_record *>(calloc(1, sizeof(query_record)));
    if (!q) {
        free(g);
        return;
    }
    q->pipe = pipe;
    q->query_type = query_type;
    q->result_index = result_index;
    q->result_kind = result_kind;
    g->source = q;
    g->sample = hud_sample_query;
    g->release = hud_free_query_data;
    const uint32_t before = pane->graph_count;
    hud_attach_graph(pane, g);
    if (pane->graph_count == before) return;
    // The range only grows here, so graphs sharing the pane keep fitting. The number kind below is
    // replaced by each graph added.
    if (max_value > pane->max_value) hud_set_pane_max(pane, max_value);
    pane->number_kind = number_kind;
}

// Runs once per frame: it ends the head query, collects finished results without waiting, picks
// the query for the next frame and starts it. Each query therefore spans the work between two
// calls.
void hud_sample_query(hud_graph *graph) {
    query_record *q = static_cast<query_record *>(graph->source);
    pipe_context *pipe = q->pipe;
    const uint64_t now = hud_now_us();
    if (q->last_time == 0) {
        q->last_time = now;
        q->queries[q->head] = pipe->new_query(pipe, pipe_query_kind(q->query_type));
    } else {
        if (q->queries[q->head]) pipe->stop_query(pipe, q->queries[q->head]);
        bool all_done = false;
        for (;;) {
            pipe_query *tail = q->queries[q->tail];
            pipe_query_value result{};
            // Passing false asks for the result without waiting. The first unfinished query ends
            // the loop, so results are taken in order.
            if (!tail || !pipe->read_query_result(pipe, tail, false, &result)) break;
            // The result words: statistics are consecutive 64-bit counters.
            uint64_t words[16];
            static_assert(sizeof(result) <= sizeof(words));
            memset(words, 0, sizeof(words));
            memcpy(words, &result, sizeof(result));
            // An index of 16 or more adds 0 but still counts as a result, which lowers an average.
            q->sum += q->result_index < 16 ? words[q->result_index] : 0;
            ++q->results;
            // The tail reached the head, so nothing is pending and the same query object is
            // started again below.
            if (q->tail == q->head) {
                all_done = true;
                break;
            }
            q->tail = (q->tail + 1) % 8;
        }
        if (!all_done) {
            const uint32_t next = (q->head + 1) % 8;
            // The ring is full. Advancing would make head and tail equal, which stands for a
            // single query in use, so the head query is replaced and its result is lost.
            if (next == q->tail) {
                fprintf(stderr, "tarsine_hud: all queries are busy after %i frames, can't add another query\n", 8);
                if (q->queries[q->head]) pipe->free_query(pipe, q->queries[q->head]);
                q->queries[q->head] = pipe->new_query(pipe, pipe_query_kind(q->query_type));
            } else {
                q->head = next;
                if (!q->queries[q->head])
                    q->queries[q->head] = pipe->new_query(pipe, pipe_query_kind(q->query_type));
            }
        }
        if (q->results && now >= q->last_time + graph->pane->period) {
            // Kind 1 pushes the total of the period, any other kind the average per result. Three
            // results adding up to 900 give 900 or 300.
            const uint64_t value = q->result_kind == 1 ? q->sum : q->sum / q->results;
            hud_push_value(graph, value);
            q->last_time = now;
            q->sum = 0;
            q->results = 0;
        }
    }
    if (q->queries[q->head]) pipe->start_query(pipe, q->queries[q->head]);
}

void hud_free_query_data(void *data) {
    query_record *q = static_cast<query_record *>(data);
    if (!q) return;
    // Sampling leaves the head query started, so it is stopped before being freed. A last_time of
    // 0 means none was ever started.
    if (q->last_time && q->queries[q->head]) q->pipe->stop_query(q->pipe, q->queries[q->head]);
    for (pipe_query *&query : q->queries)
        if (query) q->pipe->free_query(q->pipe, query);
    free(q);
}

// Finds a driver query by exact name, the first match winning. True tells that the name was found,
// not that the pane took the graph.
bool hud_add_driver_query_graph(hud_pane *pane, pipe_context *pipe, const char *name) {
    pipe_driver *driver = pipe ? pipe->driver : nullptr;
    if (!driver || !driver->enumerate_driver_queries) return false;
    // With a null description the call returns the number of queries. The loop then asks for them
    // one by one.
    const int32_t count = driver->enumerate_driver_queries(driver, 0, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        pipe_driver_query_info info{};
        if (!driver->enumerate_driver_queries(driver, uint32_t(i), &info) || !info.name) continue;
        if (strcmp(info.name, name) != 0) continue;
        // The description carries no number or result kind: plain numbers, averaged.
        hud_add_query_graph(pane, pipe, info.name, info.query_type, 0, info.max_value, 0, 0);
        return true;
    }
    return false;
}
