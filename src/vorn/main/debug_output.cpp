// Debug output: filters with copy-on-change group levels, the ring of stored messages, the
// callback, and the GL entry points of the debug-output family.
#include "vorn/main/debug_output.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"

namespace {

// These three tables are read both ways: index_of turns a GL enum into its position, and dispatch
// and the log reader turn the position back into the enum. Their order must match the DEBUG_*
// index constants, since those index the same tables.
constexpr GLenum source_enums[DEBUG_SOURCE_COUNT] = {
    GL_DEBUG_SOURCE_API, GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_SOURCE_SHADER_COMPILER,
    GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_SOURCE_OTHER,
};
constexpr GLenum type_enums[DEBUG_TYPE_COUNT] = {
    GL_DEBUG_TYPE_ERROR, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR,
    GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_TYPE_OTHER,
    GL_DEBUG_TYPE_MARKER, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_TYPE_POP_GROUP,
};
constexpr GLenum severity_enums[DEBUG_SEVERITY_COUNT] = {
    GL_DEBUG_SEVERITY_LOW, GL_DEBUG_SEVERITY_MEDIUM, GL_DEBUG_SEVERITY_HIGH,
    GL_DEBUG_SEVERITY_NOTIFICATION,
};

// One bit per severity, at the position the severity has in severity_enums.
constexpr uint32_t MASK_ALL = 0xF;
constexpr uint32_t MASK_DEFAULT = (1u << DEBUG_SEVERITY_MEDIUM) | (1u << DEBUG_SEVERITY_HIGH);

// Stored in place of a message whose copy could not be allocated; never freed.
char out_of_memory_text[] = "Debugging error: out of memory";
uint32_t out_of_memory_id = 0;

// Enum to index by linear search; a value not found gives the table size ("any").
template <size_t N>
uint32_t index_of(const GLenum (&table)[N], GLenum value) {
    for (uint32_t i = 0; i < N; ++i)
        if (table[i] == value) return i;
    return N;
}

// The list is circular with the head as its own sentinel, so an empty list is a head that points
// at itself. Because of those self-pointers a filter cannot be copied or moved bytewise;
// level_copy rebuilds the lists instead.
void filter_init(gl_debug_id_filter *f) {
    f->ids.prev = f->ids.next = &f->ids;
    f->default_mask = MASK_DEFAULT;
}

// The cast needs the link to be the first member of gl_debug_id_entry. It also lets filter_remove
// pass the result to free, as it is the address malloc returned.
gl_debug_id_entry *entry_of(gl_debug_id_node *node) { return reinterpret_cast<gl_debug_id_entry *>(node); }

void filter_remove(gl_debug_id_node *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    free(entry_of(node));
}

void filter_clear(gl_debug_id_filter *f) {
    while (f->ids.next != &f->ids) filter_remove(f->ids.next);
}

// Links the new entry just before the sentinel, which is the tail. Returns null with the list
// unchanged when memory runs out. It does not look for an existing entry with the same id; set_id
// does that first.
gl_debug_id_entry *filter_append(gl_debug_id_filter *f, uint32_t id, uint32_t mask) {
    auto *e = static_cast<gl_debug_id_entry *>(malloc(sizeof(gl_debug_id_entry)));
    if (e == nullptr) return nullptr;
    e->id = id;
    e->mask = mask;
    e->link.prev = f->ids.prev;
    e->link.next = &f->ids;
    f->ids.prev->next = &e->link;
    f->ids.prev = &e->link;
    return e;
}

gl_debug_filter_level *level_new() {
    auto *level = static_cast<gl_debug_filter_level *>(malloc(sizeof(gl_debug_filter_level)));
    if (level == nullptr) return nullptr;
    // The memory from malloc is uninitialized, so each head must be set up before anything walks
    // or clears its list.
    for (auto &row : level->filters)
        for (auto &f : row) filter_init(&f);
    return level;
}

void level_free(gl_debug_filter_level *level) {
    if (level == nullptr) return;
    for (auto &row : level->filters)
        for (auto &f : row) filter_clear(&f);
    free(level);
}

// Deep copy: the result shares no list entries with src, so either can later be changed or freed
// alone.
gl_debug_filter_level *level_copy(const gl_debug_filter_level *src) {
    gl_debug_filter_level *level = level_new();
    if (level == nullptr) return nullptr;
    for (uint32_t s = 0; s < DEBUG_SOURCE_COUNT; ++s) {
        for (uint32_t t = 0; t < DEBUG_TYPE_COUNT; ++t) {
            const gl_debug_id_filter &from = src->filters[s][t];
            gl_debug_id_filter &to = level->filters[s][t];
            to.default_mask = from.default_mask;
            for (const gl_debug_id_node *n = from.ids.next; n != &from.ids; n = n->next) {
                const auto *e = reinterpret_cast<const gl_debug_id_entry *>(n);
                if (filter_append(&to, e->id, e->mask) == nullptr) {
                    // The half-built copy can go through level_free because level_new has already
                    // made each list valid, including those not reached yet.
                    level_free(level);
                    return nullptr;
                }
            }
        }
    }
    return level;
}

gl_debug_filter_level *current_level(const gl_debug_state *d) { return d->filter_levels[d->group_depth]; }

// Before any filter change inside a group: give the current level its own copy. False when
// the copy could not be made; the level then keeps sharing its parent's filters.
bool make_level_private(gl_debug_state *d) {
    // The outermost level has no parent to share with.
    if (d->group_depth == 0) return true;
    // Sharing is shown by equal pointers in neighbouring slots, so a different pointer means an
    // earlier change in this group already made the copy.
    if (d->filter_levels[d->group_depth] != d->filter_levels[d->group_depth - 1]) return true;
    gl_debug_filter_level *copy = level_copy(d->filter_levels[d->group_depth]);
    if (copy == nullptr) return false;
    d->filter_levels[d->group_depth] = copy;
    return true;
}

// Sets one id for all severities at once. Source and type must be real indexes here, not the "any"
// value, because they index the filter array directly.
void set_id(gl_debug_state *d, uint32_t source, uint32_t type, uint32_t id, bool enabled) {
    gl_debug_id_filter *f = &current_level(d)->filters[source][type];
    const uint32_t mask = enabled ? MASK_ALL : 0;
    gl_debug_id_node *found = nullptr;
    for (gl_debug_id_node *n = f->ids.next; n != &f->ids; n = n->next)
        if (entry_of(n)->id == id) {
            found = n;
            break;
        }
    // An entry is kept only while it differs from the default. With a default of 0xF, disabling id
    // 7 adds an entry with mask 0, and enabling it again removes that entry. Searching first also
    // keeps each id in the list at most once.
    if (mask != f->default_mask) {
        if (found != nullptr) entry_of(found)->mask = mask;
        else filter_append(f, id, mask);
    } else if (found != nullptr) {
        filter_remove(found);
    }
}

// Applies a change to a block of source and type pairs. An index equal to its table size means
// "any" and widens the range to the whole table; a real index gives a range of one.
void set_many(gl_debug_state *d, uint32_t source, uint32_t type, uint32_t severity, bool enabled) {
    const uint32_t s0 = source == DEBUG_SOURCE_COUNT ? 0 : source;
    const uint32_t s1 = source == DEBUG_SOURCE_COUNT ? DEBUG_SOURCE_COUNT : source + 1;
    const uint32_t t0 = type == DEBUG_TYPE_COUNT ? 0 : type;
    const uint32_t t1 = type == DEBUG_TYPE_COUNT ? DEBUG_TYPE_COUNT : type + 1;
    for (uint32_t s = s0; s < s1; ++s) {
        for (uint32_t t = t0; t < t1; ++t) {
            gl_debug_id_filter *f = &current_level(d)->filters[s][t];
            // With no particular severity, all ids end up in the same state, so the single-id
            // entries have nothing left to override and are dropped.
            if (severity == DEBUG_SEVERITY_COUNT) {
                f->default_mask = enabled ? MASK_ALL : 0;
                filter_clear(f);
                continue;
            }
            const uint32_t bit = 1u << severity;
            f->default_mask = enabled ? (f->default_mask | bit) : (f->default_mask & ~bit);
            // One severity changes in the default and in each id entry, while the other bits stay
            // as they were. If the default is 0110 and an entry is 0111, enabling bit 0 makes both
            // 0111, and the entry is removed as redundant.
            for (gl_debug_id_node *n = f->ids.next; n != &f->ids;) {
                // Read before the entry may be freed below.
                gl_debug_id_node *next = n->next;
                gl_debug_id_entry *e = entry_of(n);
                e->mask = enabled ? (e->mask | bit) : (e->mask & ~bit);
                if (e->mask == f->default_mask) filter_remove(n);
                n = next;
            }
        }
    }
}

void entry_free_text(gl_debug_log_entry *e) {
    // The shared out-of-memory text is static storage, so it is recognized by address and must not
    // reach free.
    if (e->text != nullptr && e->text != out_of_memory_text) free(e->text);
    e->text = nullptr;
    e->length = 0;
}

// Fills an entry with a private copy of the first length characters.
void entry_store(gl_debug_log_entry *e, uint32_t source, uint32_t type, uint32_t id,
                 uint32_t severity, int32_t length, const char *text) {
    // The old text is not freed here, so the entry must be empty on the way in. The stored length
    // counts the terminator: "abc" with length 3 is stored as 4. The text itself need not be
    // terminated.
    char *copy = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
    if (copy != nullptr) {
        memcpy(copy, text, static_cast<size_t>(length));
        copy[length] = '\0';
        e->source = source;
        e->type = type;
        e->id = id;
        e->severity = severity;
        e->length = length + 1;
        e->text = copy;
        return;
    }
    // The message is replaced, not lost: the entry then reports the allocation failure with its
    // own source, type, id and severity instead of the caller's.
    e->source = DEBUG_SOURCE_OTHER;
    e->type = DEBUG_TYPE_ERROR;
    e->id = _vorn_debug_get_id(&out_of_memory_id);
    e->severity = DEBUG_SEVERITY_HIGH;
    e->length = static_cast<int32_t>(strlen(out_of_memory_text)) + 1;
    e->text = out_of_memory_text;
}

void log_store(gl_debug_state *d, uint32_t source, uint32_t type, uint32_t id, uint32_t severity,
               int32_t length, const char *text) {
    // When the ring is full the new message is dropped and the older ones stay.
    if (d->log_count == VORN_MAX_DEBUG_LOGGED_MESSAGES) return;
    // The first free slot follows the stored messages and wraps. In a ring of 10 with the oldest
    // at 8 and 3 stored, slots 8, 9 and 0 are taken and the next is 1.
    const uint32_t slot = (d->log_next + d->log_count) % VORN_MAX_DEBUG_LOGGED_MESSAGES;
    entry_store(&d->log_entries[slot], source, type, id, severity, length, text);
    ++d->log_count;
}

// The log must not be empty, or the count would wrap below zero. Freeing the text here is what
// leaves the slot ready for entry_store.
void log_remove_oldest(gl_debug_state *d) {
    entry_free_text(&d->log_entries[d->log_next]);
    --d->log_count;
    d->log_next = (d->log_next + 1) % VORN_MAX_DEBUG_LOGGED_MESSAGES;
}

gl_debug_state *debug_state_create() {
    // Zeroed memory is the starting state: output off, no callback, empty log, group depth 0, and
    // null texts that entry_free_text skips.
    auto *d = static_cast<gl_debug_state *>(calloc(1, sizeof(gl_debug_state)));
    if (d == nullptr) return nullptr;
    d->filter_levels[0] = level_new();
    if (d->filter_levels[0] == nullptr) {
        free(d);
        return nullptr;
    }
    return d;
}

// Depends on the push and pop group types coming last in the table. An unknown enum yields the
// table size, which is also past the limit, so one comparison rejects both.
bool valid_insert_type(GLenum type) {
    const uint32_t t = index_of(type_enums, type);
    return t < DEBUG_TYPE_PUSH_GROUP;
}

}  // namespace

// Returns the state with debug_lock held, and the caller must then release it, directly or through
// _vorn_debug_dispatch. On null the lock has already been released and must not be released again.
// The state is created on first use, under the lock, so two threads cannot both create it.
gl_debug_state *_vorn_get_debug_state(gl_context_record *ctx) {
    EnterCriticalSection(&ctx->debug_lock);
    if (ctx->debug_state == nullptr) {
        ctx->debug_state = debug_state_create();
        if (ctx->debug_state == nullptr) {
            LeaveCriticalSection(&ctx->debug_lock);
            // Only on the calling thread's own context: this may run for another thread's.
            if (ctx == vorn_current())
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "allocating debug state");
            return nullptr;
        }
    }
    return ctx->debug_state;
}

void _vorn_release_debug_state(gl_context_record *ctx) { LeaveCriticalSection(&ctx->debug_lock); }

// Takes no lock and does not clear the context's pointer; both are up to the caller. The state
// must not be null.
void _vorn_destroy_debug_state(gl_debug_state *d) {
    // Works from the top down so that a level shared by several groups is freed once, at the
    // lowest slot that holds it. With slots A, A, B, B: slot 3 equals slot 2 and is skipped, slot
    // 2 frees B, slot 1 is skipped, and A is freed after the loop.
    for (uint32_t i = d->group_depth; i > 0; --i) {
        if (d->filter_levels[i] != d->filter_levels[i - 1]) level_free(d->filter_levels[i]);
        d->filter_levels[i] = nullptr;
    }
    level_free(d->filter_levels[0]);
    for (auto &e : d->log_entries) entry_free_text(&e);
    for (auto &e : d->group_entries) entry_free_text(&e);
    free(d);
}

// Reads the filters of the current group, so the caller must hold the lock. An entry for the id
// replaces the default mask entirely; the two are not combined.
bool _vorn_debug_message_enabled(const gl_debug_state *d, uint32_t source, uint32_t type,
                                 uint32_t id, uint32_t severity) {
    if (!d->debug_output) return false;
    // Besides guarding the filter array, this keeps the enum table lookups in _vorn_debug_dispatch
    // within range.
    if (source >= DEBUG_SOURCE_COUNT || type >= DEBUG_TYPE_COUNT || severity >= DEBUG_SEVERITY_COUNT)
        return false;
    const gl_debug_id_filter &f = current_level(d)->filters[source][type];
    uint32_t mask = f.default_mask;
    for (const gl_debug_id_node *n = f.ids.next; n != &f.ids; n = n->next) {
        const auto *e = reinterpret_cast<const gl_debug_id_entry *>(n);
        if (e->id == id) {
            mask = e->mask;
            break;
        }
    }
    return (mask >> severity) & 1u;
}

// Must be entered with debug_lock held and the state present; the lock is released on each path
// out. A message goes to the callback or to the log, not both.
void _vorn_debug_dispatch(gl_context_record *ctx, uint32_t source, uint32_t type, uint32_t id,
                          uint32_t severity, int32_t length, const char *text) {
    gl_debug_state *d = ctx->debug_state;
    if (!_vorn_debug_message_enabled(d, source, type, id, severity)) {
        _vorn_release_debug_state(ctx);
        return;
    }
    if (d->callback != nullptr) {
        // Function and user pointer are read together under the lock so they belong to the same
        // registration. The lock is dropped before the call, so application code does not run
        // while holding it and other threads are not kept waiting.
        GLDEBUGPROC callback = d->callback;
        const void *data = d->callback_data;
        _vorn_release_debug_state(ctx);
        callback(source_enums[source], type_enums[type], id, severity_enums[severity], length,
                 text, data);
        return;
    }
    log_store(d, source, type, id, severity, length, text);
    _vorn_release_debug_state(ctx);
}

void _vorn_debug_emit(gl_context_record *ctx, uint32_t source, uint32_t type, uint32_t id,
                      uint32_t severity, int32_t length, const char *text) {
    // A null result means the lock is not held, so there is nothing to release.
    if (_vorn_get_debug_state(ctx) == nullptr) return;
    _vorn_debug_dispatch(ctx, source, type, id, severity, length, text);
}

void _vorn_log_debug_message(gl_context_record *ctx, uint32_t *id_slot, uint32_t source,
                             uint32_t type, uint32_t severity, const char *format, ...) {
    const uint32_t id = _vorn_debug_get_id(id_slot);
    char text[VORN_MAX_MESSAGE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) {
        text[0] = '\0';
        n = 0;
    }
    // vsnprintf returns the length the full text would have had, which can exceed the buffer. The
    // clamp gives the number of characters really present before the terminator.
    if (n > static_cast<int>(VORN_MAX_MESSAGE) - 1) n = VORN_MAX_MESSAGE - 1;
    _vorn_debug_emit(ctx, source, type, id, severity, n, text);
}

// An overlong text is cut to fit the limit here, whereas _vorn_DebugMessageInsert rejects one with
// an error. A negative length means the text is null-terminated.
void _vorn_log_compiler_message(gl_context_record *ctx, uint32_t type, uint32_t *id_slot,
                                const char *text, int32_t length) {
    const uint32_t id = _vorn_debug_get_id(id_slot);
    if (length < 0) length = static_cast<int32_t>(strlen(text));
    if (length >= VORN_MAX_DEBUG_MESSAGE_LENGTH) length = VORN_MAX_DEBUG_MESSAGE_LENGTH - 1;
    _vorn_debug_emit(ctx, DEBUG_SOURCE_SHADER_COMPILER, type, id, DEBUG_SEVERITY_HIGH, length, text);
}

// False means only that the state could not be allocated. A pname other than these two changes
// nothing and still returns true.
bool _vorn_set_debug_flag(gl_context_record *ctx, GLenum pname, GLboolean value) {
    gl_debug_state *d = _vorn_get_debug_state(ctx);
    if (d == nullptr) return false;
    if (pname == GL_DEBUG_OUTPUT) d->debug_output = value != 0;
    else if (pname == GL_DEBUG_OUTPUT_SYNCHRONOUS) d->sync_output = value != 0;
    _vorn_release_debug_state(ctx);
    return true;
}

GLint _vorn_query_debug_int(gl_context_record *ctx, GLenum pname) {
    // Locks directly instead of calling _vorn_get_debug_state, so a query does not allocate the
    // state. Without one, the values are those a fresh state would report.
    EnterCriticalSection(&ctx->debug_lock);
    const gl_debug_state *d = ctx->debug_state;
    // The default debug group is the stack's first entry.
    GLint value = pname == GL_DEBUG_GROUP_STACK_DEPTH ? 1 : 0;
    if (d != nullptr) {
        switch (pname) {
        case GL_DEBUG_OUTPUT: value = d->debug_output; break;
        case GL_DEBUG_OUTPUT_SYNCHRONOUS: value = d->sync_output; break;
        case GL_DEBUG_LOGGED_MESSAGES: value = static_cast<GLint>(d->log_count); break;
        case GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH:
            // Includes the terminator, so it is the buffer space _vorn_GetDebugMessageLog needs
            // for that message.
            value = d->log_count > 0 ? d->log_entries[d->log_next].length : 0;
            break;
        case GL_DEBUG_GROUP_STACK_DEPTH: value = static_cast<GLint>(d->group_depth) + 1; break;
        default: break;
        }
    }
    LeaveCriticalSection(&ctx->debug_lock);
    return value;
}

void *_vorn_query_debug_pointer(gl_context_record *ctx, GLenum pname) {
    EnterCriticalSection(&ctx->debug_lock);
    const gl_debug_state *d = ctx->debug_state;
    void *value = nullptr;
    if (d != nullptr) {
        if (pname == GL_DEBUG_CALLBACK_FUNCTION) value = reinterpret_cast<void *>(d->callback);
        else if (pname == GL_DEBUG_CALLBACK_USER_PARAM) value = const_cast<void *>(d->callback_data);
    }
    LeaveCriticalSection(&ctx->debug_lock);
    return value;
}

void GLAPIENTRY _vorn_DebugMessageInsert(GLenum source, GLenum type, GLuint id, GLenum severity,
                                         GLsizei length, const GLchar *buf) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    const char *caller = "glDebugMessageInsert";
    if ((source != GL_DEBUG_SOURCE_THIRD_PARTY && source != GL_DEBUG_SOURCE_APPLICATION) ||
        !valid_insert_type(type) || index_of(severity_enums, severity) == DEBUG_SEVERITY_COUNT) {
        _vorn_record_error(ctx, GL_INVALID_ENUM,
                           "bad values passed to %s(source=0x%x, type=0x%x, severity=0x%x)", caller,
                           source, type, severity);
        return;
    }
    // A null text with a negative length has no length to take: treat it as empty.
    if (length < 0) length = buf != nullptr ? static_cast<GLsizei>(strlen(buf)) : 0;
    if (length >= VORN_MAX_DEBUG_MESSAGE_LENGTH) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "%s(length=%d, which is not less than GL_MAX_DEBUG_MESSAGE_LENGTH=%d)",
                           caller, length, VORN_MAX_DEBUG_MESSAGE_LENGTH);
        return;
    }
    // A null text may still come with a positive length, which passed the limit check above. It
    // must become 0, since the empty string passed below has no characters to copy.
    if (buf == nullptr) length = 0;
    _vorn_debug_emit(ctx, index_of(source_enums, source), index_of(type_enums, type), id,
                     index_of(severity_enums, severity), length, buf != nullptr ? buf : "");
}

GLuint GLAPIENTRY _vorn_GetDebugMessageLog(GLuint count, GLsizei log_size, GLenum *sources,
                                           GLenum *types, GLuint *ids, GLenum *severities,
                                           GLsizei *lengths, GLchar *message_log) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return 0;
    // Without a text buffer the size has no meaning, so even a negative one is accepted.
    if (message_log == nullptr) log_size = 0;
    if (log_size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "glGetDebugMessageLog(logSize=%d : logSize must not be negative)", log_size);
        return 0;
    }
    gl_debug_state *d = _vorn_get_debug_state(ctx);
    if (d == nullptr) return 0;
    GLuint returned = 0;
    // Messages are removed as they are returned, oldest first, under one hold of the lock. Without
    // a text buffer they are still consumed.
    for (; returned < count; ++returned) {
        if (d->log_count == 0) break;
        gl_debug_log_entry *e = &d->log_entries[d->log_next];
        // A message that does not fit ends the loop and stays in the log. With 10 bytes and
        // messages of 6 and 5, the first leaves 4, the second stays, and the result is 1.
        if (message_log != nullptr && log_size < e->length) break;
        if (message_log != nullptr) {
            memcpy(message_log, e->text, static_cast<size_t>(e->length));
            message_log += e->length;
            log_size -= e->length;
        }
        if (lengths != nullptr) *lengths++ = e->length;
        if (severities != nullptr) *severities++ = severity_enums[e->severity];
        if (sources != nullptr) *sources++ = source_enums[e->source];
        if (types != nullptr) *types++ = type_enums[e->type];
        if (ids != nullptr) *ids++ = e->id;
        log_remove_oldest(d);
    }
    _vorn_release_debug_state(ctx);
    return returned;
}

void GLAPIENTRY _vorn_DebugMessageControl(GLenum source, GLenum type, GLenum severity,
                                          GLsizei count, const GLuint *ids, GLboolean enabled) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    const char *caller = "glDebugMessageControl";
    if (count < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(count=%d : count must not be negative)",
                           caller, count);
        return;
    }
    const uint32_t s = index_of(source_enums, source);
    const uint32_t t = index_of(type_enums, type);
    const uint32_t v = index_of(severity_enums, severity);
    // index_of gives the table size both for GL_DONT_CARE and for an unknown enum, so the original
    // value must be checked to tell them apart.
    if ((s == DEBUG_SOURCE_COUNT && source != GL_DONT_CARE) ||
        (t == DEBUG_TYPE_COUNT && type != GL_DONT_CARE) ||
        (v == DEBUG_SEVERITY_COUNT && severity != GL_DONT_CARE)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM,
                           "bad values passed to %s(source=0x%x, type=0x%x, severity=0x%x)", caller,
                           source, type, severity);
        return;
    }
    // Ids have meaning only within one source and type. This check also guarantees that set_id
    // gets real indexes for both.
    if (count > 0 && (severity != GL_DONT_CARE || type == GL_DONT_CARE || source == GL_DONT_CARE)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "%s(When passing an array of ids, severity must be GL_DONT_CARE, and "
                           "source and type must not be GL_DONT_CARE.",
                           caller);
        return;
    }
    gl_debug_state *d = _vorn_get_debug_state(ctx);
    if (d == nullptr) return;
    // Must come before any change: the level may still be the parent's, and editing it would alter
    // filters that should return when the group is popped.
    if (make_level_private(d)) {
        if (count > 0) {
            if (ids != nullptr)
                for (GLsizei i = 0; i < count; ++i) set_id(d, s, t, ids[i], enabled != 0);
        } else {
            set_many(d, s, t, v, enabled != 0);
        }
    }
    _vorn_release_debug_state(ctx);
}

void GLAPIENTRY _vorn_DebugMessageCallback(GLDEBUGPROC callback, const void *user_param) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    gl_debug_state *d = _vorn_get_debug_state(ctx);
    if (d == nullptr) return;
    // A null callback sends later messages to the log again. Messages already stored there stay
    // until they are fetched.
    d->callback = callback;
    d->callback_data = user_param;
    _vorn_release_debug_state(ctx);
}

void GLAPIENTRY _vorn_PushDebugGroup(GLenum source, GLuint id, GLsizei length, const GLchar *message) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    const char *caller = "glPushDebugGroup";
    if (source != GL_DEBUG_SOURCE_THIRD_PARTY && source != GL_DEBUG_SOURCE_APPLICATION) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "bad value passed to %s(source=0x%x)", caller, source);
        return;
    }
    if (length < 0) length = message != nullptr ? static_cast<GLsizei>(strlen(message)) : 0;
    if (length >= VORN_MAX_DEBUG_MESSAGE_LENGTH) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "%s(length=%d, which is not less than GL_MAX_DEBUG_MESSAGE_LENGTH=%d)",
                           caller, length, VORN_MAX_DEBUG_MESSAGE_LENGTH);
        return;
    }
    if (message == nullptr) {
        message = "";
        length = 0;
    }
    gl_debug_state *d = _vorn_get_debug_state(ctx);
    if (d == nullptr) return;
    // The default group takes one slot, so a limit of 4 allows 3 pushes. This keeps the write to
    // slot group_depth + 1 below within the array.
    if (d->group_depth >= VORN_MAX_DEBUG_GROUP_STACK_DEPTH - 1) {
        _vorn_release_debug_state(ctx);
        _vorn_record_error(ctx, GL_STACK_OVERFLOW, "%s", caller);
        return;
    }
    const uint32_t s = index_of(source_enums, source);
    // Kept so the matching pop can repeat the same source, id and text. It goes in at the depth
    // before the increment, which is the slot the pop reads after its decrement.
    entry_store(&d->group_entries[d->group_depth], s, DEBUG_TYPE_PUSH_GROUP, id,
                DEBUG_SEVERITY_NOTIFICATION, length, message);
    // The new group only borrows its parent's filters; make_level_private copies them at the first
    // change, so a group that changes none costs no allocation.
    d->filter_levels[d->group_depth + 1] = d->filter_levels[d->group_depth];
    ++d->group_depth;
    _vorn_debug_dispatch(ctx, s, DEBUG_TYPE_PUSH_GROUP, id, DEBUG_SEVERITY_NOTIFICATION, length, message);
}

void GLAPIENTRY _vorn_PopDebugGroup(void) {
    gl_context_record *ctx = vorn_current();
    if (ctx == nullptr) return;
    gl_debug_state *d = _vorn_get_debug_state(ctx);
    if (d == nullptr) return;
    if (d->group_depth < 1) {
        _vorn_release_debug_state(ctx);
        _vorn_record_error(ctx, GL_STACK_UNDERFLOW, "%s", "glPopDebugGroup");
        return;
    }
    // Only a level this group copied for itself is freed; a borrowed one still belongs to the
    // parent.
    if (d->filter_levels[d->group_depth] != d->filter_levels[d->group_depth - 1])
        level_free(d->filter_levels[d->group_depth]);
    d->filter_levels[d->group_depth] = nullptr;
    --d->group_depth;
    // Ownership of the text moves to this local. Dispatch releases the lock while the text is
    // still in use, and another thread may then push into the same slot. Clearing the slot also
    // keeps the text from being freed twice.
    gl_debug_log_entry popped = d->group_entries[d->group_depth];
    d->group_entries[d->group_depth] = gl_debug_log_entry{};
    // The push stored the text length plus its terminator.
    const int32_t length = popped.length > 0 ? popped.length - 1 : 0;
    // The depth has already dropped, so the message is judged by the parent's filters, the same
    // ones that applied to the push message.
    _vorn_debug_dispatch(ctx, popped.source, DEBUG_TYPE_POP_GROUP, popped.id,
                         DEBUG_SEVERITY_NOTIFICATION, length, popped.text != nullptr ? popped.text : "");
    // Can be freed now because the callback has returned or log_store has made its own copy.
    entry_free_text(&popped);
}
