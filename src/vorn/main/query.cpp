// Query objects: validation, binding points and result conversion; the driver counts.
#include "vorn/main/query.h"

#include <climits>
#include <limits>

#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/object_common.h"

namespace {

// Implements the GL query calls as checks and bookkeeping around driver hooks. Names live in the
// context's query table, and a begun query is also reachable through the binding point that its
// target and stream select. Begin fills that point and starts the driver; end clears it again, and
// results of a query still active are refused. Result reads ask the driver to wait or poll while
// the record is not ready, then convert the 64-bit value to the caller's type. Pipeline statistics
// are consecutive enums mapped to slots 0 to 9, with geometry invocations placed apart in slot 10.
uint32_t pipeline_stat_slot(GLenum target) {
    if (target == GL_GEOMETRY_SHADER_INVOCATIONS) return 10;
    return target - GL_VERTICES_SUBMITTED_ARB;
}

// Both conditions must hold: a context that is not desktop GL gets no statistics targets even when
// the extension flag is set.
bool has_pipeline_stats(const gl_context_record *ctx) {
    return vorn_is_desktop(ctx) && ctx->extensions.ARB_pipeline_statistics_query;
}

// Limits slot of each target's counter bits, in the order of gl_limits.
int32_t counter_bits(const gl_context_record *ctx, GLenum target) {
    // These indices are not those of pipeline_stat_slot: vertices submitted is entry 5 here but
    // slot 0 there. Keep the two mappings apart when adding a target.
    switch (target) {
    case GL_SAMPLES_PASSED: return ctx->limits.query_counter_bits[0];
    case GL_TIME_ELAPSED: return ctx->limits.query_counter_bits[1];
    case GL_TIMESTAMP: return ctx->limits.query_counter_bits[2];
    case GL_PRIMITIVES_GENERATED: return ctx->limits.query_counter_bits[3];
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN: return ctx->limits.query_counter_bits[4];
    case GL_VERTICES_SUBMITTED_ARB: return ctx->limits.query_counter_bits[5];
    case GL_PRIMITIVES_SUBMITTED_ARB: return ctx->limits.query_counter_bits[6];
    case GL_VERTEX_SHADER_INVOCATIONS_ARB: return ctx->limits.query_counter_bits[7];
    case GL_TESS_CONTROL_SHADER_PATCHES_ARB: return ctx->limits.query_counter_bits[8];
    case GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB: return ctx->limits.query_counter_bits[9];
    case GL_GEOMETRY_SHADER_INVOCATIONS: return ctx->limits.query_counter_bits[10];
    case GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB: return ctx->limits.query_counter_bits[11];
    case GL_FRAGMENT_SHADER_INVOCATIONS_ARB: return ctx->limits.query_counter_bits[12];
    case GL_COMPUTE_SHADER_INVOCATIONS_ARB: return ctx->limits.query_counter_bits[13];
    case GL_CLIPPING_INPUT_PRIMITIVES_ARB: return ctx->limits.query_counter_bits[14];
    case GL_CLIPPING_OUTPUT_PRIMITIVES_ARB: return ctx->limits.query_counter_bits[15];
    // The two any-samples targets have no entry and would get 0, so _vorn_GetQueryIndexediv
    // answers 1 for them without calling here.
    default: return 0;
    }
}

// The index rule shared by begin, end and the target query (all use the begin texts).
bool validate_index(gl_context_record *ctx, GLenum target, GLuint index) {
    // Only these two targets are counted per vertex stream. With max_vertex_streams at 4, indices
    // 0 to 3 pass and 4 is refused.
    if (target == GL_PRIMITIVES_GENERATED || target == GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN) {
        if (index >= static_cast<GLuint>(ctx->limits.max_vertex_streams)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glBeginQueryIndexed(index>=MaxVertexStreams)");
            return false;
        }
    } else if (index != 0) {
        // The target itself is judged later, by _vorn_query_binding_point. An unknown target
        // therefore gives GL_INVALID_ENUM with index 0, but GL_INVALID_VALUE with index 1.
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBeginQueryIndexed(index>0)");
        return false;
    }
    return true;
}

// Each caller treats null as out of memory, and must store the new record in the table under the
// same id.
gl_query *new_query(gl_context_record *ctx, GLuint id) { return ctx->driver.NewQueryObject(ctx, id); }

// Both forms reserve names and allocate the records at once. The create form also settles the
// target, while generated names stay unusable for result reads until their first begin or
// timestamp.
void gen_queries(gl_context_record *ctx, GLenum target, GLsizei n, GLuint *ids, bool dsa) {
    const char *func = dsa ? "glCreateQueries" : "glGenQueries";
    if (dsa) {
        // The target is checked before n, so a bad target together with a negative count reports
        // GL_INVALID_ENUM.
        switch (target) {
        case GL_SAMPLES_PASSED:
        case GL_ANY_SAMPLES_PASSED:
        case GL_ANY_SAMPLES_PASSED_CONSERVATIVE:
        case GL_TIME_ELAPSED:
        case GL_TIMESTAMP:
        case GL_PRIMITIVES_GENERATED:
        case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN: break;
        default:
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glCreateQueries(invalid target = %s)",
                               _vorn_lookup_enum_name(target));
            return;
        }
    }
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n < 0)", func);
        return;
    }
    if (n == 0 || ids == nullptr) return;
    gl_name_table *table = ctx->query.query_table;
    // Looks for n consecutive unused names and returns the lowest: a block starting at 12 with n =
    // 3 gives 12, 13 and 14. On 0 nothing is written to ids.
    GLuint first = _vorn_HashFindFreeKeyBlock(table, static_cast<GLuint>(n));
    if (first == 0) return;
    for (GLsizei i = 0; i < n; i++) {
        GLuint name = first + static_cast<GLuint>(i);
        gl_query *q = new_query(ctx, name);
        // Names from earlier rounds are already stored and written to ids, and they stay valid;
        // the rest of the array is left untouched.
        if (q == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", func);
            return;
        }
        // A created query counts as used from the start: glIsQuery answers true, results can be
        // read, and begin will insist on this same target.
        if (dsa) {
            q->target = target;
            q->ever_bound = 1;
        }
        ids[i] = name;
        _vorn_HashStore(table, name, q);
    }
}

// These targets answer a yes-or-no question, so the 32-bit reads reduce whatever count is stored
// to 0 or 1.
bool query_is_32bit_boolean(const gl_query *q) {
    return q->target == GL_ANY_SAMPLES_PASSED || q->target == GL_ANY_SAMPLES_PASSED_CONSERVATIVE;
}

// The object-query frame shared by the four variants; false means an error was recorded.
// On success *out_q is the query, its result brought up to date for the pname.
bool get_query_object(gl_context_record *ctx, GLuint id, GLenum pname, const char *id_text,
                      const char *pname_text, gl_query **out_q) {
    gl_query *q = id != 0 ? _vorn_lookup_query(ctx, id) : nullptr;
    // Id 0, unknown names and generated names that were never used all end in this one error, as
    // does a query still counting. The test comes before pname is looked at.
    if (q == nullptr || q->active || !q->ever_bound) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, id_text, static_cast<int>(id));
        return false;
    }
    switch (pname) {
    case GL_QUERY_TARGET: break;
    case GL_QUERY_RESULT:
        // The caller reads q->result straight after this, so the driver has to have stored the
        // final value by the time WaitQuery returns.
        if (!q->ready) ctx->driver.WaitQuery(ctx, q);
        break;
    case GL_QUERY_RESULT_AVAILABLE:
        // This only polls: ready may still be 0 afterwards, and the caller then reports the result
        // as not available.
        if (!q->ready) ctx->driver.CheckQuery(ctx, q);
        break;
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", pname_text);
        return false;
    }
    *out_q = q;
    return true;
}

// Callback for _vorn_HashDeleteAll; user carries the context, which the driver hook needs to free
// the record.
void delete_query_cb(GLuint, void *data, void *user) {
    gl_context_record *ctx = static_cast<gl_context_record *>(user);
    ctx->driver.DeleteQuery(ctx, static_cast<gl_query *>(data));
}

}  // namespace

// Returns the address of the slot for a target, or null when the context does not support it,
// which begin, end and the target query turn into GL_INVALID_ENUM. Callers store through the
// address, so it must point into ctx->query itself. GL_TIMESTAMP has no slot, as a timestamp has
// no begin and end.
gl_query **_vorn_query_binding_point(gl_context_record *ctx, GLenum target, GLuint index) {
    gl_query_state *qs = &ctx->query;
    switch (target) {
    // The three occlusion targets share one slot, so an any-samples query cannot begin while a
    // samples-passed query is running. Code that reads the slot must compare the stored target as
    // well.
    case GL_SAMPLES_PASSED:
        return ctx->extensions.ARB_occlusion_query ? &qs->current_occlusion : nullptr;
    case GL_ANY_SAMPLES_PASSED:
        return ctx->extensions.ARB_occlusion_query2 ? &qs->current_occlusion : nullptr;
    case GL_ANY_SAMPLES_PASSED_CONSERVATIVE:
        return (ctx->extensions.ARB_ES3_compatibility ||
                (ctx->api == API_OPENGLES2 && ctx->version >= 30))
                   ? &qs->current_occlusion
                   : nullptr;
    case GL_TIME_ELAPSED:
        return ctx->extensions.EXT_timer_query ? &qs->current_timer : nullptr;
    case GL_PRIMITIVES_GENERATED:
        // The second test keeps index inside the array of QUERY_MAX_STREAMS entries, whatever
        // limit the context reports.
        return ctx->extensions.EXT_transform_feedback && index < QUERY_MAX_STREAMS
                   ? &qs->primitives_generated[index]
                   : nullptr;
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN:
        return ctx->extensions.EXT_transform_feedback && index < QUERY_MAX_STREAMS
                   ? &qs->primitives_written[index]
                   : nullptr;
    case GL_VERTICES_SUBMITTED_ARB:
    case GL_PRIMITIVES_SUBMITTED_ARB:
    case GL_VERTEX_SHADER_INVOCATIONS_ARB:
    case GL_FRAGMENT_SHADER_INVOCATIONS_ARB:
    case GL_CLIPPING_INPUT_PRIMITIVES_ARB:
    case GL_CLIPPING_OUTPUT_PRIMITIVES_ARB:
        return has_pipeline_stats(ctx) ? &qs->pipeline_stats[pipeline_stat_slot(target)] : nullptr;
    case GL_TESS_CONTROL_SHADER_PATCHES_ARB:
    case GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB:
        // Tessellation statistics also need the core API; in a compatibility context these targets
        // count as unknown.
        return (ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader &&
                has_pipeline_stats(ctx))
                   ? &qs->pipeline_stats[pipeline_stat_slot(target)]
                   : nullptr;
    case GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB:
    case GL_GEOMETRY_SHADER_INVOCATIONS:
        return (vorn_has_geometry_shaders(ctx) && has_pipeline_stats(ctx))
                   ? &qs->pipeline_stats[pipeline_stat_slot(target)]
                   : nullptr;
    case GL_COMPUTE_SHADER_INVOCATIONS_ARB:
        return (vorn_has_compute_shaders(ctx) && has_pipeline_stats(ctx))
                   ? &qs->pipeline_stats[pipeline_stat_slot(target)]
                   : nullptr;
    default: return nullptr;
    }
}

gl_query *_vorn_lookup_query(gl_context_record *ctx, GLuint id) {
    return static_cast<gl_query *>(_vorn_HashFind(ctx->query.query_table, id));
}

bool _vorn_init_queries(gl_context_record *ctx) {
    ctx->query.query_table = _vorn_NewHashTable();
    ctx->query.current_occlusion = nullptr;
    // Each counter starts at 64 bits, the width of gl_query::result, and GL_QUERY_COUNTER_BITS
    // reports this value unless the limit is changed afterwards.
    for (int32_t &bits : ctx->limits.query_counter_bits) bits = 64;
    return ctx->query.query_table != nullptr;
}

void _vorn_free_queries(gl_context_record *ctx) {
    ctx->query.cond_render_query = nullptr;  // its query goes with the table below
    ctx->query.cond_render_mode = 0;
    // A context whose table allocation failed, or one already cleaned up, ends here.
    if (ctx->query.query_table == nullptr) return;
    // The records go first, through the driver: the table holds the owning pointers, and deleting
    // it alone would leak them.
    _vorn_HashDeleteAll(ctx->query.query_table, delete_query_cb, ctx);
    _vorn_DeleteHashTable(ctx->query.query_table);
    ctx->query.query_table = nullptr;
}

void GLAPIENTRY _vorn_GenQueries(GLsizei n, GLuint *ids) {
    // The 0 is a placeholder, as gen_queries reads the target only for the create form.
    gen_queries(vorn_current(), 0, n, ids, false);
}

void GLAPIENTRY _vorn_CreateQueries(GLenum target, GLsizei n, GLuint *ids) {
    gen_queries(vorn_current(), target, n, ids, true);
}

void GLAPIENTRY _vorn_DeleteQueries(GLsizei n, const GLuint *ids) {
    gl_context_record *ctx = vorn_current();
    // Stored vertices are flushed first, so that a query ended below still counts them.
    vorn_flush_stored_vertices(ctx);
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteQueriesARB(n < 0)");
        return;
    }
    if (ids == nullptr) return;
    for (GLsizei i = 0; i < n; i++) {
        // Zero and unknown names are skipped without an error. A name listed twice is deleted the
        // first time and unknown the second, because it has left the table.
        if (ids[i] == 0) continue;
        gl_query *q = _vorn_lookup_query(ctx, ids[i]);
        if (q == nullptr) continue;
        // Deleting a running query ends it. If its binding point kept the pointer, the next begin
        // on that target would take a freed record for an active query.
        if (q->active) {
            gl_query **binding = _vorn_query_binding_point(ctx, q->target, q->stream);
            if (binding != nullptr) *binding = nullptr;
            q->active = 0;
            ctx->driver.EndQuery(ctx, q);
        }
        // Conditional rendering must not keep reading a query that is about to be freed: it
        // ends here, the driver included, as glEndConditionalRender would end it.
        if (ctx->query.cond_render_query == q) {
            if (ctx->driver.EndConditionalRender != nullptr) ctx->driver.EndConditionalRender(ctx, q);
            ctx->query.cond_render_query = nullptr;
            ctx->query.cond_render_mode = 0;
        }
        // The name leaves the table before the record is freed, so no later lookup can return a
        // dangling pointer.
        _vorn_HashRemove(ctx->query.query_table, ids[i]);
        ctx->driver.DeleteQuery(ctx, q);
    }
}

GLboolean GLAPIENTRY _vorn_IsQuery(GLuint id) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    if (id == 0) return GL_FALSE;
    gl_query *q = _vorn_lookup_query(ctx, id);
    // A name that was generated but not yet used is reserved, not a query object, hence the
    // ever_bound test.
    return (q != nullptr && q->ever_bound) ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_BeginQuery(GLenum target, GLuint id) { _vorn_BeginQueryIndexed(target, 0, id); }

// Checks run from the binding point to the object: index, target, free slot, id, then the query's
// own state. Until they have passed, the only effects are the flush and the record made for an
// unknown name.
void GLAPIENTRY _vorn_BeginQueryIndexed(GLenum target, GLuint index, GLuint id) {
    gl_context_record *ctx = vorn_current();
    if (!validate_index(ctx, target, index)) return;
    // Vertices submitted before this call must not be counted, so they are flushed before counting
    // starts.
    vorn_flush_stored_vertices(ctx);
    gl_query **binding = _vorn_query_binding_point(ctx, target, index);
    if (binding == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBeginQuery{Indexed}(target)");
        return;
    }
    if (*binding != nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginQuery{Indexed}(target=%s is active)",
                           _vorn_lookup_enum_name(target));
        return;
    }
    if (id == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginQuery{Indexed}(id==0)");
        return;
    }
    gl_query *q = _vorn_lookup_query(ctx, id);
    if (q == nullptr) {
        // Only the compatibility API accepts a name that was never generated; its record is made
        // here on first use.
        if (ctx->api != API_OPENGL_COMPAT) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginQuery{Indexed}(non-gen name)");
            return;
        }
        q = new_query(ctx, id);
        if (q == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBeginQuery{Indexed}");
            return;
        }
        _vorn_HashStore(ctx->query.query_table, id, q);
    } else {
        // A free slot does not prove the query idle: the same id may be active on another stream
        // or target.
        if (q->active) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginQuery{Indexed}(query already active)");
            return;
        }
        // The first use settles the target: a query once begun with GL_TIME_ELAPSED cannot later
        // be begun with GL_SAMPLES_PASSED.
        if (q->ever_bound && q->target != target) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginQuery{Indexed}(target mismatch)");
            return;
        }
    }
    // The record is complete before the driver sees it. The old result is dropped, and stream is
    // kept because deletion needs it to find the binding point again.
    q->target = target;
    q->active = 1;
    q->ready = 0;
    q->result = 0;
    q->ever_bound = 1;
    q->stream = index;
    *binding = q;
    ctx->driver.BeginQuery(ctx, q);
}

void GLAPIENTRY _vorn_EndQuery(GLenum target) { _vorn_EndQueryIndexed(target, 0); }

void GLAPIENTRY _vorn_EndQueryIndexed(GLenum target, GLuint index) {
    gl_context_record *ctx = vorn_current();
    if (!validate_index(ctx, target, index)) return;
    vorn_flush_stored_vertices(ctx);
    gl_query **binding = _vorn_query_binding_point(ctx, target, index);
    if (binding == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glEndQuery{Indexed}(target)");
        return;
    }
    gl_query *q = *binding;
    // Catches an end for GL_ANY_SAMPLES_PASSED while a GL_SAMPLES_PASSED query holds the shared
    // slot. The running query stays bound and active.
    if (q != nullptr && q->target != target) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glEndQuery(target=%s with active query of target %s)",
                           _vorn_lookup_enum_name(target), _vorn_lookup_enum_name(q->target));
        return;
    }
    *binding = nullptr;
    if (q == nullptr || !q->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glEndQuery{Indexed}(no matching glBeginQuery{Indexed})");
        return;
    }
    // From here on result reads are accepted; ready is still 0 from begin unless the driver sets
    // it.
    q->active = 0;
    ctx->driver.EndQuery(ctx, q);
}

// A timestamp is taken at one moment, so no binding point is read or written and other active
// queries are not disturbed.
void GLAPIENTRY _vorn_QueryCounter(GLuint id, GLenum target) {
    gl_context_record *ctx = vorn_current();
    if (target != GL_TIMESTAMP) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glQueryCounter(target)");
        return;
    }
    if (id == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glQueryCounter(id==0)");
        return;
    }
    gl_query *q = _vorn_lookup_query(ctx, id);
    if (q == nullptr) {
        q = new_query(ctx, id);
        if (q == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glQueryCounter");
            return;
        }
        _vorn_HashStore(ctx->query.query_table, id, q);
    } else if (q->target != 0 && q->target != GL_TIMESTAMP) {
        // A generated name still has target 0 and gets past this test; one already used for
        // another target cannot become a timestamp.
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glQueryCounter(id has an invalid target)");
        return;
    }
    if (q->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glQueryCounter(id is active)");
        return;
    }
    q->target = GL_TIMESTAMP;
    q->result = 0;
    q->ready = 0;
    q->ever_bound = 1;
    // Without a QueryCounter hook the driver gets EndQuery with no begin before it, and q->target,
    // set above, is what marks the call as a timestamp.
    if (ctx->driver.QueryCounter != nullptr) ctx->driver.QueryCounter(ctx, q);
    else ctx->driver.EndQuery(ctx, q);
}

void GLAPIENTRY _vorn_GetQueryiv(GLenum target, GLenum pname, GLint *params) {
    _vorn_GetQueryIndexediv(target, 0, pname, params);
}

void GLAPIENTRY _vorn_GetQueryIndexediv(GLenum target, GLuint index, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (!validate_index(ctx, target, index)) return;
    gl_query *bound = nullptr;
    // Without a binding point the extension has to be tested here. bound stays null, so
    // GL_CURRENT_QUERY answers 0 for timestamps.
    if (target == GL_TIMESTAMP) {
        if (!ctx->extensions.ARB_timer_query) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetQueryARB(target)");
            return;
        }
    } else {
        gl_query **binding = _vorn_query_binding_point(ctx, target, index);
        if (binding == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetQuery{Indexed}iv(target)");
            return;
        }
        bound = *binding;
    }
    GLint value;
    switch (pname) {
    case GL_QUERY_COUNTER_BITS:
        value = (target == GL_ANY_SAMPLES_PASSED || target == GL_ANY_SAMPLES_PASSED_CONSERVATIVE)
                    ? 1
                    : counter_bits(ctx, target);
        break;
    case GL_CURRENT_QUERY:
        // With a GL_SAMPLES_PASSED query running, a question about GL_ANY_SAMPLES_PASSED finds it
        // in the shared slot; the target test turns the answer into 0 instead of its id.
        value = (bound != nullptr && bound->target == target) ? static_cast<GLint>(bound->id) : 0;
        break;
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetQuery{Indexed}iv(pname)");
        return;
    }
    if (params != nullptr) *params = value;
}

// The four object queries differ in their result type: the 32-bit forms clamp the result
// to their range and answer 0 or 1 for the any-samples targets; the 64-bit ones pass it on.
template <typename T>
void get_query_object_as(GLuint id, GLenum pname, T *params, const char *id_text, const char *pname_text) {
    gl_context_record *ctx = vorn_current();
    gl_query *q;
    if (!get_query_object(ctx, id, pname, id_text, pname_text, &q)) return;
    constexpr bool narrow = sizeof(T) == 4;
    // The ceiling is 2147483647 for GLint and 4294967295 for GLuint, so a count of 5000000000 is
    // clamped in both. For GLuint64 no result can exceed it.
    constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<T>::max());
    T value;
    // The any-samples rule comes before the clamp: a stored 37 reads as 1 in the 32-bit forms and
    // as 37 in the 64-bit ones.
    if (pname == GL_QUERY_TARGET) value = static_cast<T>(q->target);
    else if (pname == GL_QUERY_RESULT_AVAILABLE) value = q->ready ? 1 : 0;
    else if (narrow && query_is_32bit_boolean(q)) value = q->result != 0 ? 1 : 0;
    else value = static_cast<T>(q->result > max ? max : q->result);
    if (params != nullptr) *params = value;
}

void GLAPIENTRY _vorn_GetQueryObjectiv(GLuint id, GLenum pname, GLint *params) {
    get_query_object_as(id, pname, params, "glGetQueryObjectivARB(id=%d is invalid or active)",
                        "glGetQueryObjectivARB(pname)");
}
void GLAPIENTRY _vorn_GetQueryObjectuiv(GLuint id, GLenum pname, GLuint *params) {
    get_query_object_as(id, pname, params, "glGetQueryObjectuivARB(id=%d is invalid or active)",
                        "glGetQueryObjectuivARB(pname)");
}
// The 64-bit signed form keeps the stored bits: no clamp below 2^64.
void GLAPIENTRY _vorn_GetQueryObjecti64v(GLuint id, GLenum pname, GLint64 *params) {
    // The unsigned instantiation does the work, so a stored value above 2^63 - 1 reaches the
    // caller as a negative number instead of being clamped.
    get_query_object_as(id, pname, reinterpret_cast<GLuint64 *>(params),
                        "glGetQueryObjecti64vARB(id=%d is invalid or active)", "glGetQueryObjecti64vARB(pname)");
}
void GLAPIENTRY _vorn_GetQueryObjectui64v(GLuint id, GLenum pname, GLuint64 *params) {
    get_query_object_as(id, pname, params, "glGetQueryObjectui64vARB(id=%d is invalid or active)",
                        "glGetQueryObjectui64vARB(pname)");
}

// Query results are never written into buffer objects.
void GLAPIENTRY _vorn_GetQueryBufferObjectiv(GLuint, GLuint, GLenum, GLintptr) {
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "glGetQueryBufferObjectiv");
}
void GLAPIENTRY _vorn_GetQueryBufferObjectuiv(GLuint, GLuint, GLenum, GLintptr) {
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "glGetQueryBufferObjectuiv");
}
void GLAPIENTRY _vorn_GetQueryBufferObjecti64v(GLuint, GLuint, GLenum, GLintptr) {
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "glGetQueryBufferObjecti64v");
}
void GLAPIENTRY _vorn_GetQueryBufferObjectui64v(GLuint, GLuint, GLenum, GLintptr) {
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "glGetQueryBufferObjectui64v");
}
