// Query objects: the record, the per-context query block with its binding points, entry points.
#pragma once
#include <cstdint>
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_name_table;

// The core's part of a query; the driver allocates a larger record that begins with it.
struct gl_query {
    GLenum target;  // 0 while never used
    uint32_t id;
    char *label;
    uint64_t result;
    uint8_t active;
    uint8_t ready;
    uint8_t ever_bound;
    uint32_t stream;
};

constexpr uint32_t QUERY_MAX_STREAMS = 4;
constexpr uint32_t QUERY_PIPELINE_STAT_SLOTS = 11;
constexpr uint32_t QUERY_COUNTER_BITS_SLOTS = 16;

// The query block of the context. Binding points hold a query only while it is active and
// hold no reference: the query table owns the queries.
struct gl_query_state {
    gl_name_table *query_table;
    gl_query *current_occlusion;
    gl_query *current_timer;
    gl_query *cond_render_query;
    gl_query *primitives_generated[QUERY_MAX_STREAMS];
    gl_query *primitives_written[QUERY_MAX_STREAMS];
    gl_query *pipeline_stats[QUERY_PIPELINE_STAT_SLOTS];
    GLenum cond_render_mode;
};

gl_query **_vorn_query_binding_point(gl_context_record *ctx, GLenum target, GLuint index);
gl_query *_vorn_lookup_query(gl_context_record *ctx, GLuint id);
// False when the name table cannot be allocated: the context cannot be used.
bool _vorn_init_queries(gl_context_record *ctx);
void _vorn_free_queries(gl_context_record *ctx);

void GLAPIENTRY _vorn_GenQueries(GLsizei n, GLuint *ids);
void GLAPIENTRY _vorn_CreateQueries(GLenum target, GLsizei n, GLuint *ids);
void GLAPIENTRY _vorn_DeleteQueries(GLsizei n, const GLuint *ids);
GLboolean GLAPIENTRY _vorn_IsQuery(GLuint id);
void GLAPIENTRY _vorn_BeginQuery(GLenum target, GLuint id);
void GLAPIENTRY _vorn_BeginQueryIndexed(GLenum target, GLuint index, GLuint id);
void GLAPIENTRY _vorn_EndQuery(GLenum target);
void GLAPIENTRY _vorn_EndQueryIndexed(GLenum target, GLuint index);
void GLAPIENTRY _vorn_QueryCounter(GLuint id, GLenum target);
void GLAPIENTRY _vorn_GetQueryiv(GLenum target, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetQueryIndexediv(GLenum target, GLuint index, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetQueryObjectiv(GLuint id, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetQueryObjectuiv(GLuint id, GLenum pname, GLuint *params);
void GLAPIENTRY _vorn_GetQueryObjecti64v(GLuint id, GLenum pname, GLint64 *params);
void GLAPIENTRY _vorn_GetQueryObjectui64v(GLuint id, GLenum pname, GLuint64 *params);
void GLAPIENTRY _vorn_GetQueryBufferObjectiv(GLuint id, GLuint buffer, GLenum pname, GLintptr offset);
void GLAPIENTRY _vorn_GetQueryBufferObjectuiv(GLuint id, GLuint buffer, GLenum pname, GLintptr offset);
void GLAPIENTRY _vorn_GetQueryBufferObjecti64v(GLuint id, GLuint buffer, GLenum pname, GLintptr offset);
void GLAPIENTRY _vorn_GetQueryBufferObjectui64v(GLuint id, GLuint buffer, GLenum pname, GLintptr offset);
