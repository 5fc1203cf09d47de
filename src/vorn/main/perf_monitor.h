// Performance monitors and performance queries: counter groups, monitor objects, entry points.
#pragma once
#include <cstdint>
#include "gl/vorn_gl.h"

// Declares the shared data and the entry points for performance counters: a read-only catalogue of
// groups and their counters, and monitor objects that record which of those counters are selected.
// The AMD calls list the catalogue, pick counters on a named monitor, bracket the work with begin
// and end, then fetch the results; the INTEL calls work through a query id and a handle created
// from it. The context's block holds the catalogue and the table of monitors, so
// _vorn_init_perf_monitors has to succeed before monitors are used.
struct gl_context_record;
struct gl_name_table;

// The union carries no tag of its own. The type stored beside it in gl_perf_monitor_counter
// decides which member to read: u32 for GL_UNSIGNED_INT, f for GL_FLOAT and GL_PERCENTAGE_AMD, u64
// for GL_UNSIGNED_INT64_AMD.
union gl_perf_counter_value {
    uint32_t u32;
    float f;
    uint64_t u64;
};

// Both ends of the range must be filled through the union member that matches type, since a reader
// has nothing else to tell it how to interpret them.
struct gl_perf_monitor_counter {
    const char *name;  // also reported as the description
    GLenum type;       // GL_UNSIGNED_INT, GL_FLOAT, GL_PERCENTAGE_AMD or GL_UNSIGNED_INT64_AMD
    gl_perf_counter_value minimum;
    gl_perf_counter_value maximum;
};

struct gl_perf_monitor_group {
    const char *name;
    uint32_t max_active_counters;  // reported, not enforced
    // Points to num_counters consecutive records, so the pointer and the count have to be set
    // together.
    const gl_perf_monitor_counter *counters;
    uint32_t num_counters;
};

// The context's block: groups come from the driver side at creation and never change.
struct gl_perf_monitor_state {
    const gl_perf_monitor_group *groups;
    uint32_t num_groups;
    gl_name_table *monitor_table;
};

// The core's part of a monitor; the driver allocates a larger record that begins with it.
struct gl_perf_monitor {
    uint32_t name;
    uint8_t active;
    uint8_t ended;
    // Both arrays are indexed by group and so need num_groups entries. A bit set is sized by its
    // group's num_counters rounded up to whole words: 40 counters take two words, 32 take one.
    uint32_t *active_counts;     // per group, the selection count (pool block)
    uint32_t **active_counters;  // per group, a bit set of whole 32-bit words (child blocks)
};

uint32_t _vorn_perf_counter_type_size(GLenum type);
// Because the record may be larger than gl_perf_monitor, pass it on by pointer: copying the struct
// by value would lose the driver's part. Release it through _vorn_free_perf_monitor.
gl_perf_monitor *_vorn_new_perf_monitor(gl_context_record *ctx, GLuint name);
void _vorn_free_perf_monitor(gl_context_record *ctx, gl_perf_monitor *m);
uint32_t _vorn_perf_monitor_result_size(const gl_context_record *ctx, const gl_perf_monitor *m);
const gl_perf_monitor_group *_vorn_perf_group(const gl_context_record *ctx, GLuint index);
const gl_perf_monitor_counter *_vorn_perf_counter(const gl_perf_monitor_group *g, GLuint index);
bool _vorn_perf_query_id_valid(const gl_context_record *ctx, GLuint id);
// False when the name table cannot be allocated: the context cannot be used.
bool _vorn_init_perf_monitors(gl_context_record *ctx);
void _vorn_free_perf_monitors(gl_context_record *ctx);

void GLAPIENTRY _vorn_GetPerfMonitorGroupsAMD(GLint *numGroups, GLsizei groupsSize, GLuint *groups);
void GLAPIENTRY _vorn_GetPerfMonitorCountersAMD(GLuint group, GLint *numCounters,
                                                GLint *maxActiveCounters, GLsizei counterSize,
                                                GLuint *counters);
void GLAPIENTRY _vorn_GetPerfMonitorGroupStringAMD(GLuint group, GLsizei bufSize, GLsizei *length,
                                                   GLchar *groupString);
void GLAPIENTRY _vorn_GetPerfMonitorCounterStringAMD(GLuint group, GLuint counter, GLsizei bufSize,
                                                     GLsizei *length, GLchar *counterString);
void GLAPIENTRY _vorn_GetPerfMonitorCounterInfoAMD(GLuint group, GLuint counter, GLenum pname,
                                                   void *data);
void GLAPIENTRY _vorn_GenPerfMonitorsAMD(GLsizei n, GLuint *monitors);
void GLAPIENTRY _vorn_DeletePerfMonitorsAMD(GLsizei n, GLuint *monitors);
void GLAPIENTRY _vorn_SelectPerfMonitorCountersAMD(GLuint monitor, GLboolean enable, GLuint group,
                                                   GLint numCounters, GLuint *counterList);
void GLAPIENTRY _vorn_BeginPerfMonitorAMD(GLuint monitor);
void GLAPIENTRY _vorn_EndPerfMonitorAMD(GLuint monitor);
void GLAPIENTRY _vorn_GetPerfMonitorCounterDataAMD(GLuint monitor, GLenum pname, GLsizei dataSize,
                                                   GLuint *data, GLint *bytesWritten);
// Unlike the AMD interface, this one has no call to select counters: the query id given at
// creation fixes them.
void GLAPIENTRY _vorn_GetFirstPerfQueryIdINTEL(GLuint *queryId);
void GLAPIENTRY _vorn_GetNextPerfQueryIdINTEL(GLuint queryId, GLuint *nextQueryId);
void GLAPIENTRY _vorn_GetPerfQueryIdByNameINTEL(GLchar *queryName, GLuint *queryId);
void GLAPIENTRY _vorn_GetPerfQueryInfoINTEL(GLuint queryId, GLuint nameLength, GLchar *name,
                                            GLuint *dataSize, GLuint *noCounters,
                                            GLuint *noInstances, GLuint *capsMask);
void GLAPIENTRY _vorn_GetPerfCounterInfoINTEL(GLuint queryId, GLuint counterId, GLuint nameLength,
                                              GLchar *name, GLuint descLength, GLchar *desc,
                                              GLuint *offset, GLuint *dataSize, GLuint *typeEnum,
                                              GLuint *dataTypeEnum, GLuint64 *rawCounterMaxValue);
void GLAPIENTRY _vorn_CreatePerfQueryINTEL(GLuint queryId, GLuint *queryHandle);
void GLAPIENTRY _vorn_DeletePerfQueryINTEL(GLuint queryHandle);
void GLAPIENTRY _vorn_BeginPerfQueryINTEL(GLuint queryHandle);
void GLAPIENTRY _vorn_EndPerfQueryINTEL(GLuint queryHandle);
void GLAPIENTRY _vorn_GetPerfQueryDataINTEL(GLuint queryHandle, GLuint flags, GLsizei dataSize,
                                            void *data, GLuint *bytesWritten);
