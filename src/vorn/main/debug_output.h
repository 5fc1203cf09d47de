// Debug output: per-context filters, debug groups, the stored-message ring and the callback.
//
// The record lives behind the context's debug_lock. _vorn_debug_message_enabled and
// _vorn_debug_dispatch expect that lock held; the others take it themselves. The
// application's callback always runs after the lock is released.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;

enum : uint32_t {
    DEBUG_SOURCE_API = 0,
    DEBUG_SOURCE_WINDOW_SYSTEM = 1,
    DEBUG_SOURCE_SHADER_COMPILER = 2,
    DEBUG_SOURCE_THIRD_PARTY = 3,
    DEBUG_SOURCE_APPLICATION = 4,
    DEBUG_SOURCE_OTHER = 5,
    DEBUG_SOURCE_COUNT = 6,  // also "any source"
};
enum : uint32_t {
    DEBUG_TYPE_ERROR = 0,
    DEBUG_TYPE_DEPRECATED = 1,
    DEBUG_TYPE_UNDEFINED = 2,
    DEBUG_TYPE_PORTABILITY = 3,
    DEBUG_TYPE_PERFORMANCE = 4,
    DEBUG_TYPE_OTHER = 5,
    DEBUG_TYPE_MARKER = 6,
    DEBUG_TYPE_PUSH_GROUP = 7,
    DEBUG_TYPE_POP_GROUP = 8,
    DEBUG_TYPE_COUNT = 9,  // also "any type"
};
enum : uint32_t {
    DEBUG_SEVERITY_LOW = 0,
    DEBUG_SEVERITY_MEDIUM = 1,
    DEBUG_SEVERITY_HIGH = 2,
    DEBUG_SEVERITY_NOTIFICATION = 3,
    DEBUG_SEVERITY_COUNT = 4,  // also "any severity"
};

constexpr uint32_t VORN_MAX_DEBUG_LOGGED_MESSAGES = 10;
constexpr uint32_t VORN_MAX_DEBUG_GROUP_STACK_DEPTH = 64;
constexpr int32_t VORN_MAX_DEBUG_MESSAGE_LENGTH = 4096;

struct gl_debug_log_entry {
    uint32_t source;
    uint32_t type;
    uint32_t id;
    uint32_t severity;
    int32_t length;  // text length with its terminator; 0 when empty
    char *text;      // owned copy, or the shared out-of-memory text
};

struct gl_debug_id_node {
    gl_debug_id_node *prev;
    gl_debug_id_node *next;
};
struct gl_debug_id_entry {
    gl_debug_id_node link;  // first: entries and the list head share the node type
    uint32_t id;
    uint32_t mask;
};
// One (source, type) filter: ids with a mask of their own, in insertion order.
struct gl_debug_id_filter {
    gl_debug_id_node ids;  // circular list head
    uint32_t default_mask;
};
struct gl_debug_filter_level {
    gl_debug_id_filter filters[DEBUG_SOURCE_COUNT][DEBUG_TYPE_COUNT];
};

struct gl_debug_state {
    GLDEBUGPROC callback;
    const void *callback_data;
    bool sync_output;
    bool debug_output;
    gl_debug_filter_level *filter_levels[VORN_MAX_DEBUG_GROUP_STACK_DEPTH];
    gl_debug_log_entry group_entries[VORN_MAX_DEBUG_GROUP_STACK_DEPTH];
    uint32_t group_depth;
    gl_debug_log_entry log_entries[VORN_MAX_DEBUG_LOGGED_MESSAGES];
    uint32_t log_next;
    uint32_t log_count;
};

// Takes debug_lock and returns the record (created when missing) with the lock held; null,
// with the lock released, when it cannot be created.
gl_debug_state *_vorn_get_debug_state(gl_context_record *ctx);
void _vorn_release_debug_state(gl_context_record *ctx);
void _vorn_destroy_debug_state(gl_debug_state *debug);
bool _vorn_debug_message_enabled(const gl_debug_state *debug, uint32_t source, uint32_t type,
                                 uint32_t id, uint32_t severity);
// With the lock held: delivers or stores the message, releasing the lock in every case.
void _vorn_debug_dispatch(gl_context_record *ctx, uint32_t source, uint32_t type, uint32_t id,
                          uint32_t severity, int32_t length, const char *text);
void _vorn_debug_emit(gl_context_record *ctx, uint32_t source, uint32_t type, uint32_t id,
                      uint32_t severity, int32_t length, const char *text);
void _vorn_log_debug_message(gl_context_record *ctx, uint32_t *id_slot, uint32_t source,
                             uint32_t type, uint32_t severity, const char *format, ...)
    __attribute__((format(gnu_printf, 6, 7)));
void _vorn_log_compiler_message(gl_context_record *ctx, uint32_t type, uint32_t *id_slot,
                                const char *text, int32_t length);
bool _vorn_set_debug_flag(gl_context_record *ctx, GLenum pname, GLboolean value);
GLint _vorn_query_debug_int(gl_context_record *ctx, GLenum pname);
void *_vorn_query_debug_pointer(gl_context_record *ctx, GLenum pname);

// GL entry points.
void GLAPIENTRY _vorn_DebugMessageInsert(GLenum source, GLenum type, GLuint id, GLenum severity,
                                         GLsizei length, const GLchar *buf);
GLuint GLAPIENTRY _vorn_GetDebugMessageLog(GLuint count, GLsizei log_size, GLenum *sources,
                                           GLenum *types, GLuint *ids, GLenum *severities,
                                           GLsizei *lengths, GLchar *message_log);
void GLAPIENTRY _vorn_DebugMessageControl(GLenum source, GLenum type, GLenum severity,
                                          GLsizei count, const GLuint *ids, GLboolean enabled);
void GLAPIENTRY _vorn_DebugMessageCallback(GLDEBUGPROC callback, const void *user_param);
void GLAPIENTRY _vorn_PushDebugGroup(GLenum source, GLuint id, GLsizei length, const GLchar *message);
void GLAPIENTRY _vorn_PopDebugGroup(void);
