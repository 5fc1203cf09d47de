// Performance monitors (AMD API) and performance queries (INTEL API) over one monitor table.
#include "vorn/main/perf_monitor.h"

#include <cstring>

#include "util/pool.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"

namespace {

// Serves two GL extension APIs from one table of monitor objects kept in ctx->perfmon, where an
// AMD monitor name and an INTEL query handle are keys of the same kind. A monitor holds, per
// counter group, a bit array of selected counters and a count; AMD callers pick counters one list
// at a time, while creating an INTEL query selects a whole group. Control then runs through the
// shared begin and end helpers into the driver hooks, and results can be read once the monitor has
// ended and the driver reports them ready. AMD group and counter IDs start at 0, INTEL IDs at 1.
uint32_t words_for(uint32_t bits) { return (bits + 31) / 32; }

// Shared by the AMD string getters. With no room (bufSize zero or negative) the length output is
// the full name length, so a caller can size its buffer; otherwise it is the number of characters
// that fit. For a 5-character name, bufSize 0 reports 5, bufSize 3 reports 3 and copies three
// characters without a terminator, and bufSize 8 reports 5 and adds three zeros.
void copy_name(const char *src, GLsizei bufSize, GLsizei *length, GLchar *dst) {
    size_t full = std::strlen(src);
    if (bufSize <= 0) {
        if (length != nullptr) *length = static_cast<GLsizei>(full);
        return;
    }
    size_t cap = static_cast<size_t>(bufSize);
    if (length != nullptr) *length = static_cast<GLsizei>(full < cap ? full : cap);
    // The length is stored before this test, so a null destination still gets its answer.
    if (dst == nullptr) return;
    // strncpy rules: zero-padded, unterminated when the name fills the buffer.
    size_t n = full < cap ? full : cap;
    std::memcpy(dst, src, n);
    if (n < cap) std::memset(dst + n, 0, cap - n);
}

// The INTEL form: as above, then the last byte of a non-empty buffer is always a zero.
void copy_name_terminated(const char *src, GLuint bufSize, GLchar *dst) {
    // bufSize is unsigned here, so zero is the one empty case; the test also keeps bufSize - 1
    // below from wrapping.
    if (dst == nullptr || bufSize == 0) return;
    size_t full = std::strlen(src);
    size_t n = full < bufSize ? full : bufSize;
    std::memcpy(dst, src, n);
    if (n < bufSize) std::memset(dst + n, 0, bufSize - n);
    // Overwrites the last copied character when the name fills the buffer: a 5-character name in 4
    // bytes becomes three characters and a zero. In a larger buffer this byte is already zero.
    dst[bufSize - 1] = '\0';
}

// Returns null for a name the table doesn't hold; the entry points turn that into their own GL
// error before touching the monitor.
gl_perf_monitor *lookup_monitor(gl_context_record *ctx, GLuint name) {
    return static_cast<gl_perf_monitor *>(_vorn_HashFind(ctx->perfmon.monitor_table, name));
}

// The word index is counter / 32 and the bit is counter % 32, so counter 37 is bit 5 of word 1.
// Neither index is checked here: group must be below num_groups and counter below that group's
// num_counters.
bool counter_selected(const gl_perf_monitor *m, uint32_t group, uint32_t counter) {
    return (m->active_counters[group][counter / 32] >> (counter % 32)) & 1u;
}

// Uses the same word and bit layout as counter_selected and likewise trusts its indices, so
// callers must validate them first. The per-group count and the bit array are changed together
// because they describe the same selection.
void set_counter(gl_perf_monitor *m, uint32_t group, uint32_t counter, bool enable) {
    uint32_t bit = 1u << (counter % 32);
    if (enable) {
        m->active_counts[group]++;
        m->active_counters[group][counter / 32] |= bit;
    } else {
        m->active_counts[group]--;
        m->active_counters[group][counter / 32] &= ~bit;
    }
}

// Common end of life for AMD monitors and INTEL queries. A running monitor is reset in the driver
// first, so that it isn't destroyed in the middle of counting. The table entry goes before the
// memory does: m->name is read from the object, and the table must not keep a pointer to a freed
// monitor.
void delete_monitor_name(gl_context_record *ctx, gl_perf_monitor *m) {
    if (m->active) {
        ctx->driver.ResetPerfMonitor(ctx, m);
        m->ended = 0;
    }
    _vorn_HashRemove(ctx->perfmon.monitor_table, m->name);
    _vorn_free_perf_monitor(ctx, m);
}

// Setting ended is what lets the two data getters ask the driver for results; until then they
// answer without consulting it. Callers must have checked that the monitor is active.
void end_monitor(gl_context_record *ctx, gl_perf_monitor *m) {
    ctx->driver.EndPerfMonitor(ctx, m);
    m->active = 0;
    m->ended = 1;
}

// The begin and end texts of the two APIs; the INTEL end reports a missing handle as
// GL_INVALID_OPERATION, where everything else uses GL_INVALID_VALUE.
struct monitor_texts {
    const char *begin_missing, *begin_active, *begin_refused;
    const char *end_missing, *end_inactive;
    GLenum end_missing_error;
};
constexpr monitor_texts kAmdTexts = {
    "glBeginPerfMonitorAMD(invalid monitor)", "glBeginPerfMonitor(already active)",
    "glBeginPerfMonitor(driver unable to begin monitoring)", "glEndPerfMonitorAMD(invalid monitor)",
    "glEndPerfMonitor(not active)", GL_INVALID_VALUE};
constexpr monitor_texts kIntelTexts = {
    "glBeginPerfQueryINTEL(invalid queryHandle)", "glBeginPerfQueryINTEL(already active)",
    "glBeginPerfQueryINTEL(driver unable to begin monitoring)", "glEndPerfQueryINTEL(invalid queryHandle)",
    "glEndPerfQueryINTEL(not active)", GL_INVALID_OPERATION};

// The body of both begin entry points, which differ in their texts. The driver may refuse, and
// active is set after it has accepted, so a refused monitor stays inactive and can be begun again
// later.
void begin_checked(gl_context_record *ctx, GLuint name, const monitor_texts &t) {
    gl_perf_monitor *m = lookup_monitor(ctx, name);
    if (m == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", t.begin_missing);
        return;
    }
    if (m->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", t.begin_active);
        return;
    }
    if (!ctx->driver.BeginPerfMonitor(ctx, m)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", t.begin_refused);
        return;
    }
    m->active = 1;
}

// The counterpart of begin_checked. The error code for an unknown name comes from the table of
// texts because the two APIs differ there; ending an inactive monitor is GL_INVALID_OPERATION in
// both.
void end_checked(gl_context_record *ctx, GLuint name, const monitor_texts &t) {
    gl_perf_monitor *m = lookup_monitor(ctx, name);
    if (m == nullptr) {
        _vorn_record_error(ctx, t.end_missing_error, "%s", t.end_missing);
        return;
    }
    if (!m->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", t.end_inactive);
        return;
    }
    end_monitor(ctx, m);
}

// Callback for _vorn_HashDeleteAll, with the context passed through the user pointer. It frees the
// monitor but leaves the table alone, since the table is being emptied by the walk that calls it.
void free_monitor_cb(GLuint, void *data, void *user) {
    gl_context_record *ctx = static_cast<gl_context_record *>(user);
    _vorn_free_perf_monitor(ctx, static_cast<gl_perf_monitor *>(data));
}

// Translates the AMD counter type to the INTEL data type; a percentage is reported as a float.
// Zero marks a type with no translation, and _vorn_GetPerfCounterInfoINTEL stops early on it.
GLenum intel_data_type(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_INT: return GL_PERFQUERY_COUNTER_DATA_UINT32_INTEL;
    case GL_FLOAT:
    case GL_PERCENTAGE_AMD: return GL_PERFQUERY_COUNTER_DATA_FLOAT_INTEL;
    case GL_UNSIGNED_INT64_AMD: return GL_PERFQUERY_COUNTER_DATA_UINT64_INTEL;
    default: return 0;
    }
}

}  // namespace

// Bytes taken by a counter's value in the result data. An unknown type gives 0, so in the size
// sums below it still adds its 8 leading bytes but no value bytes. A type added here needs a case
// in intel_data_type as well.
uint32_t _vorn_perf_counter_type_size(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_PERCENTAGE_AMD: return 4;
    case GL_UNSIGNED_INT64_AMD: return 8;
    default: return 0;
    }
}

// The driver allocates the object and this function adds the selection arrays, zeroed so that no
// counter starts out selected. The arrays are sized from the groups present at this moment, so the
// group table must be filled in before the first monitor is created and must not grow while
// monitors exist. The caller stores the result in the table; null means that nothing is left
// allocated.
gl_perf_monitor *_vorn_new_perf_monitor(gl_context_record *ctx, GLuint name) {
    gl_perf_monitor *m = ctx->driver.NewPerfMonitor(ctx);
    if (m == nullptr) return nullptr;
    const uint32_t groups = ctx->perfmon.num_groups;
    m->name = name;
    m->active = 0;
    // Both pointers are assigned before either is tested, so that the cleanup through
    // _vorn_free_perf_monitor finds null or a valid block in each.
    m->active_counts = static_cast<uint32_t *>(pool_zalloc_array(nullptr, sizeof(uint32_t), groups));
    m->active_counters = static_cast<uint32_t **>(pool_zalloc_array(nullptr, sizeof(uint32_t *), groups));
    bool ok = m->active_counts != nullptr && m->active_counters != nullptr;
    for (uint32_t g = 0; ok && g < groups; g++) {
        // One bit per counter, rounded up to whole words: 32 counters need one word, 33 need two.
        // A group without counters still gets one word, so a null entry can only mean a failed
        // allocation. The words are allocated with active_counters as their pool parent.
        uint32_t words = words_for(ctx->perfmon.groups[g].num_counters);
        m->active_counters[g] = static_cast<uint32_t *>(
            pool_zalloc_array(m->active_counters, sizeof(uint32_t), words > 0 ? words : 1));
        ok = m->active_counters[g] != nullptr;
    }
    if (!ok) {
        _vorn_free_perf_monitor(ctx, m);
        return nullptr;
    }
    return m;
}

// Also used on a half-built monitor, hence the null tests. The per-group words aren't freed one by
// one; they belong to active_counters and go with it. The driver's delete hook comes last because
// it disposes of the object whose fields are used here. The table entry is the caller's business.
void _vorn_free_perf_monitor(gl_context_record *ctx, gl_perf_monitor *m) {
    if (m->active_counts != nullptr) pool_free(m->active_counts);
    if (m->active_counters != nullptr) pool_free(m->active_counters);
    m->active_counts = nullptr;
    m->active_counters = nullptr;
    ctx->driver.DeletePerfMonitor(ctx, m);
}

// Walks the groups in order and adds, for each selected counter, 8 bytes plus its value size. One
// GL_UNSIGNED_INT counter and one GL_UNSIGNED_INT64_AMD counter give 12 + 16 = 28. With nothing
// selected the size is 0.
uint32_t _vorn_perf_monitor_result_size(const gl_context_record *ctx, const gl_perf_monitor *m) {
    uint32_t size = 0;
    for (uint32_t g = 0; g < ctx->perfmon.num_groups; g++) {
        const gl_perf_monitor_group &group = ctx->perfmon.groups[g];
        for (uint32_t c = 0; c < group.num_counters; c++)
            if (counter_selected(m, g, c))
                size += 8 + _vorn_perf_counter_type_size(group.counters[c].type);
    }
    return size;
}

// AMD group IDs are plain array indices, so the range test is the whole lookup. The pointer refers
// into the context's own array, not to a copy.
const gl_perf_monitor_group *_vorn_perf_group(const gl_context_record *ctx, GLuint index) {
    return index < ctx->perfmon.num_groups ? &ctx->perfmon.groups[index] : nullptr;
}

const gl_perf_monitor_counter *_vorn_perf_counter(const gl_perf_monitor_group *g, GLuint index) {
    return index < g->num_counters ? &g->counters[index] : nullptr;
}

// INTEL query IDs are the group index plus one. Subtracting first lets one unsigned comparison
// reject both ends: with 3 groups, IDs 1 to 3 pass, 4 becomes 3 and fails, and 0 wraps to the
// largest 32-bit value and fails.
bool _vorn_perf_query_id_valid(const gl_context_record *ctx, GLuint id) {
    return id - 1u < ctx->perfmon.num_groups;
}

// Starts with an empty group list, so until groups are supplied every group lookup fails and the
// INTEL API reports that no queries are supported. False means the table couldn't be created.
bool _vorn_init_perf_monitors(gl_context_record *ctx) {
    ctx->perfmon.monitor_table = _vorn_NewHashTable();
    ctx->perfmon.groups = nullptr;
    ctx->perfmon.num_groups = 0;
    return ctx->perfmon.monitor_table != nullptr;
}

// Monitors are freed before the table that lists them, and while the driver hooks in the context
// are still usable, since each one passes through DeletePerfMonitor. Clearing the pointer makes a
// second call return at once, as does a context whose table was not created.
void _vorn_free_perf_monitors(gl_context_record *ctx) {
    if (ctx->perfmon.monitor_table == nullptr) return;
    _vorn_HashDeleteAll(ctx->perfmon.monitor_table, free_monitor_cb, ctx);
    _vorn_DeleteHashTable(ctx->perfmon.monitor_table);
    ctx->perfmon.monitor_table = nullptr;
}

// The total goes to numGroups whatever the size of the list, so a caller can ask once for the
// count and again for the IDs. With 5 groups and groupsSize 3, numGroups is 5 and the list
// receives 0, 1, 2.
void GLAPIENTRY _vorn_GetPerfMonitorGroupsAMD(GLint *numGroups, GLsizei groupsSize, GLuint *groups) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = ctx->perfmon.num_groups;
    if (numGroups != nullptr) *numGroups = static_cast<GLint>(n);
    if (groupsSize > 0 && groups != nullptr) {
        uint32_t count = static_cast<uint32_t>(groupsSize) < n ? static_cast<uint32_t>(groupsSize) : n;
        for (uint32_t i = 0; i < count; i++) groups[i] = i;
    }
}

// Each output is optional and is filled independently. numCounters holds the group's full count
// even when counterSize cuts the list short.
void GLAPIENTRY _vorn_GetPerfMonitorCountersAMD(GLuint group, GLint *numCounters,
                                                GLint *maxActiveCounters, GLsizei counterSize,
                                                GLuint *counters) {
    gl_context_record *ctx = vorn_current();
    const gl_perf_monitor_group *g = _vorn_perf_group(ctx, group);
    if (g == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfMonitorCountersAMD(invalid group)");
        return;
    }
    if (maxActiveCounters != nullptr) *maxActiveCounters = static_cast<GLint>(g->max_active_counters);
    if (numCounters != nullptr) *numCounters = static_cast<GLint>(g->num_counters);
    if (counters != nullptr && counterSize > 0) {
        uint32_t n = static_cast<uint32_t>(counterSize) < g->num_counters
                         ? static_cast<uint32_t>(counterSize)
                         : g->num_counters;
        for (uint32_t i = 0; i < n; i++) counters[i] = i;
    }
}

void GLAPIENTRY _vorn_GetPerfMonitorGroupStringAMD(GLuint group, GLsizei bufSize, GLsizei *length,
                                                   GLchar *groupString) {
    gl_context_record *ctx = vorn_current();
    const gl_perf_monitor_group *g = _vorn_perf_group(ctx, group);
    if (g == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfMonitorGroupStringAMD");
        return;
    }
    copy_name(g->name, bufSize, length, groupString);
}

void GLAPIENTRY _vorn_GetPerfMonitorCounterStringAMD(GLuint group, GLuint counter, GLsizei bufSize,
                                                     GLsizei *length, GLchar *counterString) {
    gl_context_record *ctx = vorn_current();
    const gl_perf_monitor_group *g = _vorn_perf_group(ctx, group);
    if (g == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfMonitorCounterStringAMD(invalid group)");
        return;
    }
    const gl_perf_monitor_counter *c = _vorn_perf_counter(g, counter);
    if (c == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfMonitorCounterStringAMD(invalid counter)");
        return;
    }
    copy_name(c->name, bufSize, length, counterString);
}

// Copies with memcpy because data is an untyped pointer with no promised alignment. The caller
// must know how much is written: one GLenum for the type, and for the range a minimum and maximum
// pair of 16 bytes for 64-bit counters or 8 bytes for the others.
void GLAPIENTRY _vorn_GetPerfMonitorCounterInfoAMD(GLuint group, GLuint counter, GLenum pname,
                                                   void *data) {
    gl_context_record *ctx = vorn_current();
    const gl_perf_monitor_group *g = _vorn_perf_group(ctx, group);
    if (g == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfMonitorCounterInfoAMD(invalid group)");
        return;
    }
    const gl_perf_monitor_counter *c = _vorn_perf_counter(g, counter);
    if (c == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfMonitorCounterInfoAMD(invalid counter)");
        return;
    }
    switch (pname) {
    case GL_COUNTER_TYPE_AMD:
        if (data != nullptr) std::memcpy(data, &c->type, sizeof(GLenum));
        return;
    case GL_COUNTER_RANGE_AMD:
        if (data == nullptr) return;
        if (c->type == GL_UNSIGNED_INT64_AMD) {
            uint64_t range[2] = {c->minimum.u64, c->maximum.u64};
            std::memcpy(data, range, sizeof range);
        } else if (_vorn_perf_counter_type_size(c->type) == 4) {
            // Floats and percentages take this path too. The bounds are read as 32-bit words and
            // copied without conversion, and the caller interprets them by the counter's type.
            uint32_t range[2] = {c->minimum.u32, c->maximum.u32};
            std::memcpy(data, range, sizeof range);
        }
        // A counter type of unknown size leaves data unchanged and raises no error.
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetPerfMonitorCounterInfoAMD(pname)");
    }
}

void GLAPIENTRY _vorn_GenPerfMonitorsAMD(GLsizei n, GLuint *monitors) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGenPerfMonitorsAMD(n < 0)");
        return;
    }
    if (monitors == nullptr || n == 0) return;
    // Reserves a run of consecutive free names, with 0 meaning that no such run exists. If the run
    // starts at 7 and n is 3, the monitors are named 7, 8 and 9.
    GLuint first = _vorn_HashFindFreeKeyBlock(ctx->perfmon.monitor_table, static_cast<GLuint>(n));
    if (first == 0) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGenPerfMonitorsAMD");
        return;
    }
    for (GLsizei i = 0; i < n; i++) {
        GLuint name = first + static_cast<GLuint>(i);
        gl_perf_monitor *m = _vorn_new_perf_monitor(ctx, name);
        // A failure part way keeps the monitors already made: they are in the table and their
        // names are in the caller's array, so they can still be deleted. The rest of the array
        // isn't written.
        if (m == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGenPerfMonitorsAMD");
            return;
        }
        monitors[i] = name;
        _vorn_HashStore(ctx->perfmon.monitor_table, name, m);
    }
}

void GLAPIENTRY _vorn_DeletePerfMonitorsAMD(GLsizei n, GLuint *monitors) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeletePerfMonitorsAMD(n < 0)");
        return;
    }
    if (monitors == nullptr) return;
    for (GLsizei i = 0; i < n; i++) {
        gl_perf_monitor *m = lookup_monitor(ctx, monitors[i]);
        if (m == nullptr) {
            // One bad name doesn't stop the loop; the names after it are still deleted. A name
            // listed twice ends up here the second time, as its entry is already gone.
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeletePerfMonitorsAMD(invalid monitor)");
            continue;
        }
        delete_monitor_name(ctx, m);
    }
}

void GLAPIENTRY _vorn_SelectPerfMonitorCountersAMD(GLuint monitor, GLboolean enable, GLuint group,
                                                   GLint numCounters, GLuint *counterList) {
    gl_context_record *ctx = vorn_current();
    gl_perf_monitor *m = lookup_monitor(ctx, monitor);
    if (m == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glSelectPerfMonitorCountersAMD(invalid monitor)");
        return;
    }
    const gl_perf_monitor_group *g = _vorn_perf_group(ctx, group);
    if (g == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glSelectPerfMonitorCountersAMD(invalid group)");
        return;
    }
    if (numCounters < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glSelectPerfMonitorCountersAMD(numCounters < 0)");
        return;
    }
    // The selection changes what is counted: earlier results are discarded first.
    ctx->driver.ResetPerfMonitor(ctx, m);
    // The reset has happened by now, so a call with a null list or zero counters still discards
    // results while leaving the selection as it was.
    if (counterList == nullptr) return;
    // The whole list is checked before a bit is changed, so an invalid ID anywhere leaves the
    // selection untouched rather than half applied. This pass is also what keeps set_counter
    // within the bounds of the group's words.
    for (GLint i = 0; i < numCounters; i++) {
        if (counterList[i] >= g->num_counters) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glSelectPerfMonitorCountersAMD(invalid counter ID)");
            return;
        }
    }
    for (GLint i = 0; i < numCounters; i++) set_counter(m, group, counterList[i], enable != GL_FALSE);
}

void GLAPIENTRY _vorn_BeginPerfMonitorAMD(GLuint monitor) { begin_checked(vorn_current(), monitor, kAmdTexts); }
void GLAPIENTRY _vorn_EndPerfMonitorAMD(GLuint monitor) { end_checked(vorn_current(), monitor, kAmdTexts); }

// Answers three questions through one data pointer: whether results are available, how large they
// are, and the results themselves. The checks run from the monitor name to the buffer to
// readiness, and pname is looked at last.
void GLAPIENTRY _vorn_GetPerfMonitorCounterDataAMD(GLuint monitor, GLenum pname, GLsizei dataSize,
                                                   GLuint *data, GLint *bytesWritten) {
    gl_context_record *ctx = vorn_current();
    gl_perf_monitor *m = lookup_monitor(ctx, monitor);
    if (m == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfMonitorCounterDataAMD(invalid monitor)");
        return;
    }
    if (data == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetPerfMonitorCounterDataAMD(data == NULL)");
        return;
    }
    // Too small for a single GLuint, so data isn't touched; the caller sees zero bytes written and
    // no GL error.
    if (dataSize < 4) {
        if (bytesWritten != nullptr) *bytesWritten = 0;
        return;
    }
    // Until the monitor has ended and the driver is ready, the answer is one zero word whatever
    // pname asks for, which for the availability query reads as false. Testing ended first means
    // the driver isn't asked about a monitor that was not ended.
    if (!m->ended || !ctx->driver.PerfMonitorResultReady(ctx, m)) {
        *data = 0;
        if (bytesWritten != nullptr) *bytesWritten = 4;
        return;
    }
    switch (pname) {
    case GL_PERFMON_RESULT_AVAILABLE_AMD:
        *data = 1;
        if (bytesWritten != nullptr) *bytesWritten = 4;
        return;
    case GL_PERFMON_RESULT_SIZE_AMD:
        *data = _vorn_perf_monitor_result_size(ctx, m);
        if (bytesWritten != nullptr) *bytesWritten = 4;
        return;
    case GL_PERFMON_RESULT_AMD:
        // The driver fills the buffer, gets dataSize as its limit, and is handed bytesWritten as
        // the caller passed it, which may be null.
        ctx->driver.GetPerfMonitorResult(ctx, m, dataSize, data, bytesWritten);
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetPerfMonitorCounterDataAMD(pname)");
    }
}

void GLAPIENTRY _vorn_GetFirstPerfQueryIdINTEL(GLuint *queryId) {
    gl_context_record *ctx = vorn_current();
    if (queryId == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetFirstPerfQueryIdINTEL(queryId == NULL)");
        return;
    }
    // Zero is not a valid query ID, so it serves as the answer when there are no groups, alongside
    // the error.
    if (ctx->perfmon.num_groups == 0) {
        *queryId = 0;
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGetFirstPerfQueryIdINTEL(no queries supported)");
        return;
    }
    *queryId = 1;
}

// Steps through the IDs that start at _vorn_GetFirstPerfQueryIdINTEL and ends with 0. With 3
// groups, 1 gives 2, 2 gives 3, and 3 gives 0 without an error; an invalid ID also stores 0 but
// records one.
void GLAPIENTRY _vorn_GetNextPerfQueryIdINTEL(GLuint queryId, GLuint *nextQueryId) {
    gl_context_record *ctx = vorn_current();
    if (nextQueryId == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetNextPerfQueryIdINTEL(nextQueryId == NULL)");
        return;
    }
    if (!_vorn_perf_query_id_valid(ctx, queryId)) {
        *nextQueryId = 0;
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetNextPerfQueryIdINTEL(invalid query)");
        return;
    }
    *nextQueryId = queryId < ctx->perfmon.num_groups ? queryId + 1 : 0;
}

// A linear search with an exact, case-sensitive comparison; if two groups share a name, the lower
// ID wins. When nothing matches, queryId keeps its previous value and the error is the caller's
// signal.
void GLAPIENTRY _vorn_GetPerfQueryIdByNameINTEL(GLchar *queryName, GLuint *queryId) {
    gl_context_record *ctx = vorn_current();
    if (queryName == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfQueryIdByNameINTEL(queryName == NULL)");
        return;
    }
    if (queryId == nullptr) {
        _vorn_print_warning(ctx, "glGetPerfQueryIdByNameINTEL(queryId == NULL)");
        return;
    }
    for (uint32_t g = 0; g < ctx->perfmon.num_groups; g++) {
        if (std::strcmp(ctx->perfmon.groups[g].name, queryName) == 0) {
            *queryId = g + 1;
            return;
        }
    }
    _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfQueryIdByNameINTEL(invalid query name)");
}

void GLAPIENTRY _vorn_GetPerfQueryInfoINTEL(GLuint queryId, GLuint nameLength, GLchar *name,
                                            GLuint *dataSize, GLuint *noCounters,
                                            GLuint *noInstances, GLuint *capsMask) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_perf_query_id_valid(ctx, queryId)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfQueryInfoINTEL(invalid query)");
        return;
    }
    const gl_perf_monitor_group &g = ctx->perfmon.groups[queryId - 1];
    copy_name_terminated(g.name, nameLength, name);
    if (dataSize != nullptr) {
        // Sums over all counters of the group, without a selection test, because
        // _vorn_CreatePerfQueryINTEL selects them all. A group of three GL_UNSIGNED_INT counters
        // gives 36 bytes, the same as _vorn_perf_monitor_result_size gives for a query made from
        // it.
        uint32_t size = 0;
        for (uint32_t c = 0; c < g.num_counters; c++)
            size += 8 + _vorn_perf_counter_type_size(g.counters[c].type);
        *dataSize = size;
    }
    if (noCounters != nullptr) *noCounters = g.num_counters;
    if (noInstances != nullptr) *noInstances = _vorn_HashNumEntries(ctx->perfmon.monitor_table);
    if (capsMask != nullptr) *capsMask = 0;
}

void GLAPIENTRY _vorn_GetPerfCounterInfoINTEL(GLuint queryId, GLuint counterId, GLuint nameLength,
                                              GLchar *name, GLuint descLength, GLchar *desc,
                                              GLuint *offset, GLuint *dataSize, GLuint *typeEnum,
                                              GLuint *dataTypeEnum, GLuint64 *rawCounterMaxValue) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_perf_query_id_valid(ctx, queryId)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfCounterInfoINTEL(invalid queryId)");
        return;
    }
    const gl_perf_monitor_group &g = ctx->perfmon.groups[queryId - 1];
    // Counter IDs start at 1 like query IDs, and the same unsigned wrap rejects 0.
    if (counterId - 1u >= g.num_counters) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfCounterInfoINTEL(invalid counterId)");
        return;
    }
    const uint32_t index = counterId - 1;
    const gl_perf_monitor_counter &c = g.counters[index];
    copy_name_terminated(c.name, nameLength, name);
    // The counter record supplies its name for the description as well.
    copy_name_terminated(c.name, descLength, desc);
    if (offset != nullptr) {
        // Finds where this counter's value lies in the result data: past its own 8 leading bytes
        // and past the complete entries before it. The first counter is at 8; a third one that
        // follows a 4-byte and an 8-byte counter is at 8 + 12 + 16 = 36. This must stay in step
        // with the size sums, which use the same entry layout.
        uint32_t off = 8;
        for (uint32_t i = 0; i < index; i++) off += 8 + _vorn_perf_counter_type_size(g.counters[i].type);
        *offset = off;
    }
    if (dataSize != nullptr) *dataSize = _vorn_perf_counter_type_size(c.type);
    if (typeEnum != nullptr) *typeEnum = GL_PERFQUERY_COUNTER_RAW_INTEL;
    GLenum data_type = intel_data_type(c.type);
    // For a type with no INTEL equivalent the last two outputs are left as they were, though the
    // earlier ones have been filled.
    if (data_type == 0) return;
    if (dataTypeEnum != nullptr) *dataTypeEnum = data_type;
    if (rawCounterMaxValue != nullptr) *rawCounterMaxValue = 0;
}

// An INTEL query is an ordinary monitor with one group fully selected. Its handle comes from the
// same name space as the AMD monitors, so the two APIs can't hand out the same live number twice.
void GLAPIENTRY _vorn_CreatePerfQueryINTEL(GLuint queryId, GLuint *queryHandle) {
    gl_context_record *ctx = vorn_current();
    if (queryHandle == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCreatePerfQueryINTEL(queryHandle == NULL)");
        return;
    }
    if (!_vorn_perf_query_id_valid(ctx, queryId)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glCreatePerfQueryINTEL(invalid queryId)");
        return;
    }
    GLuint name = _vorn_HashFindFreeKeyBlock(ctx->perfmon.monitor_table, 1);
    if (name == 0) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCreatePerfQueryINTEL");
        return;
    }
    gl_perf_monitor *m = _vorn_new_perf_monitor(ctx, name);
    if (m == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "out of memory in %s", "_vorn_CreatePerfQueryINTEL");
        return;
    }
    _vorn_HashStore(ctx->perfmon.monitor_table, name, m);
    *queryHandle = name;
    ctx->driver.ResetPerfMonitor(ctx, m);
    // Converts the 1-based ID to the group index. The selection arrays are fresh and zeroed, so
    // after the loop the group's count equals num_counters and the other groups stay empty.
    const uint32_t group = queryId - 1;
    for (uint32_t c = 0; c < ctx->perfmon.groups[group].num_counters; c++) set_counter(m, group, c, true);
}

void GLAPIENTRY _vorn_DeletePerfQueryINTEL(GLuint queryHandle) {
    gl_context_record *ctx = vorn_current();
    gl_perf_monitor *m = lookup_monitor(ctx, queryHandle);
    if (m == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeletePerfQueryINTEL(invalid queryHandle)");
        return;
    }
    delete_monitor_name(ctx, m);
}

void GLAPIENTRY _vorn_BeginPerfQueryINTEL(GLuint queryHandle) {
    begin_checked(vorn_current(), queryHandle, kIntelTexts);
}
void GLAPIENTRY _vorn_EndPerfQueryINTEL(GLuint queryHandle) { end_checked(vorn_current(), queryHandle, kIntelTexts); }

// Doesn't wait unless asked to: apart from the argument errors, missing results are reported as
// zero bytes written. The flags matter just when the driver isn't ready.
void GLAPIENTRY _vorn_GetPerfQueryDataINTEL(GLuint queryHandle, GLuint flags, GLsizei dataSize,
                                            void *data, GLuint *bytesWritten) {
    gl_context_record *ctx = vorn_current();
    if (bytesWritten == nullptr || data == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfQueryDataINTEL(bytesWritten or data is NULL)");
        return;
    }
    gl_perf_monitor *m = lookup_monitor(ctx, queryHandle);
    if (m == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetPerfQueryDataINTEL(invalid queryHandle)");
        return;
    }
    *bytesWritten = 0;
    // Zero has already been stored, so a query that was not ended, or a buffer smaller than one
    // GLuint, returns an empty result and no error.
    if (dataSize < 4 || !m->ended) return;
    // The driver reports through a GLint while the API returns a GLuint, so a local takes the
    // value. It stays 0 on the paths that fetch nothing.
    GLint written = 0;
    if (ctx->driver.PerfMonitorResultReady(ctx, m)) {
        ctx->driver.GetPerfMonitorResult(ctx, m, dataSize, static_cast<GLuint *>(data), &written);
    } else if (flags == GL_PERFQUERY_FLUSH_INTEL) {
        // Pushes pending work along without fetching anything, so this call still reports 0 bytes
        // and the caller has to ask again. Flush and Finish are optional hooks, unlike the monitor
        // hooks, which are called without a null test.
        if (ctx->driver.Flush != nullptr) ctx->driver.Flush(ctx);
    } else if (flags == GL_PERFQUERY_WAIT_INTEL) {
        if (ctx->driver.Finish != nullptr) ctx->driver.Finish(ctx);
        // Readiness is asked again after Finish instead of being assumed; if the driver still says
        // no, the caller gets 0 bytes.
        if (ctx->driver.PerfMonitorResultReady(ctx, m))
            ctx->driver.GetPerfMonitorResult(ctx, m, dataSize, static_cast<GLuint *>(data), &written);
    }
    *bytesWritten = static_cast<GLuint>(written);
}
