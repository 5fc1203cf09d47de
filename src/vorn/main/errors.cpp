// GL error recording with folding of repeats, the core log sink and the smaller reporters.
#include "vorn/main/errors.h"

#include <stdarg.h>
#include <atomic>
#include <stdlib.h>
#include <string.h>

#include "os/os.h"
#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"
#include "vorn/main/enums.h"

#ifndef VORN_BUG_TRACKER
#define VORN_BUG_TRACKER "the project's issue tracker"
#endif

namespace {

enum class tri_state : int8_t { undecided, off, on };

os_static_lock debug_id_lock = OS_STATIC_LOCK_INIT;
// Starts at 1 because a slot holding 0 means that no id has been given out yet. debug_id_lock
// guards the increment.
uint32_t next_debug_id = 1;
uint32_t error_msg_id = 0;

// First-use decisions, taken without a lock: two threads deciding at once reach the same
// values. Atomic so that such a race is merely redundant work, not a data race.
std::atomic<tri_state> error_print_flag{tri_state::undecided};
std::atomic<tri_state> log_enabled_flag{tri_state::undecided};
std::atomic<FILE *> log_stream{nullptr};
std::atomic<int32_t> implementation_error_count{0};

// Only the variable's presence counts: VORN_DEBUG=0 switches output on as well.
bool vorn_debug_present() { return getenv("VORN_DEBUG") != nullptr; }

// Decides whether this report is printed; folds identical repeats of the pending error.
bool error_should_print(gl_context_record *ctx, GLenum error, const char *format) {
    if (error_print_flag.load(std::memory_order_relaxed) == tri_state::undecided)
        error_print_flag.store(vorn_debug_present() ? tri_state::on : tri_state::off, std::memory_order_relaxed);
    if (error_print_flag.load(std::memory_order_relaxed) == tri_state::off) return false;
    // Formats are compared by address, so repeats from one call site fold even when their
    // arguments differ. Three such errors in a row, the first still pending, print once and leave
    // the count at 2, which _vorn_flush_folded_errors later reports as "2 similar ... errors".
    if (error == ctx->error_value && format == ctx->error_debug_fmt) {
        ++ctx->error_debug_count;
        return false;
    }
    _vorn_flush_folded_errors(ctx);
    ctx->error_debug_fmt = format;
    ctx->error_debug_count = 0;
    return true;
}

// Formats into a full message buffer, cutting to 4,095 characters.
void format_cut(char (&buffer)[VORN_MAX_MESSAGE], const char *format, va_list args) {
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) buffer[0] = '\0';
}

}  // namespace

// Gives the slot a process-wide id on first use and returns the same one afterwards. The first
// load spares later calls the lock; the second test, under the lock, keeps two racing threads from
// drawing two ids for one slot.
uint32_t _vorn_debug_get_id(uint32_t *slot) {
    uint32_t id = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (id != 0) return id;
    util_scoped_lock guard(&debug_id_lock);
    if (*slot == 0) __atomic_store_n(slot, next_debug_id++, __ATOMIC_RELEASE);
    return *slot;
}

namespace {

// The log's stream (the VORN_LOG_FILE file, else stderr), chosen at the first use.
FILE *open_log() {
    if (log_enabled_flag.load(std::memory_order_acquire) == tri_state::undecided) {
        // One thread opens the log: a second opening with "w" would empty the file after
        // the first thread had written to it.
        static os_static_lock setup_lock = OS_STATIC_LOCK_INIT;
        util_scoped_lock guard(&setup_lock);
        if (log_enabled_flag.load(std::memory_order_acquire) == tri_state::undecided) {
            const char *file = getenv("VORN_LOG_FILE");
            FILE *stream = file != nullptr ? fopen(file, "w") : nullptr;
            // Relaxed is enough: the release store of log_enabled_flag that follows publishes the
            // stream to threads that load the flag with acquire. Storing the flag first could hand
            // out a null stream. A file that cannot be opened falls back to stderr.
            log_stream.store(stream != nullptr ? stream : stderr, std::memory_order_relaxed);
            log_enabled_flag.store(vorn_debug_present() ? tri_state::on : tri_state::off,
                                   std::memory_order_release);
        }
    }
    return log_stream.load(std::memory_order_relaxed);
}

}  // namespace

void _vorn_write_log(const char *prefix, const char *text, bool newline) {
    // Opens first, since the flag tested next is undecided until open_log has run.
    FILE *stream = open_log();
    if (log_enabled_flag.load(std::memory_order_acquire) == tri_state::off) return;
    fprintf(stream, "%s: %s", prefix, text);
    if (newline) fputs("\n", stream);
    fflush(stream);
    // The debugger receives the line cut to one message's length.
    char buffer[VORN_MAX_MESSAGE];
    if (snprintf(buffer, sizeof buffer, "%s: %s%s", prefix, text, newline ? "\n" : "") < 0) return;
    OutputDebugStringA(buffer);
}

// Unlike _vorn_write_log, writes whether or not VORN_DEBUG is set, and adds neither prefix nor
// newline.
void _vorn_write_info(const char *text) {
    FILE *stream = open_log();
    fputs(text, stream);
    fflush(stream);
    OutputDebugStringA(text);
}

// Does not open the log: null until the first write has called open_log.
FILE *_vorn_log_stream() { return log_stream.load(std::memory_order_relaxed); }

void _vorn_flush_folded_errors(gl_context_record *ctx) {
    if (ctx->error_debug_count == 0) return;
    char buffer[VORN_MAX_MESSAGE];
    snprintf(buffer, sizeof buffer, "%d similar %s errors", ctx->error_debug_count,
             _vorn_lookup_enum_name(ctx->error_value));
    _vorn_write_log("Vorn", buffer, true);
    ctx->error_debug_count = 0;
}

// Printing, debug output and the error value are handled separately: the message may be folded,
// filtered or dropped for length, yet the error is still recorded at the end.
void _vorn_record_error(gl_context_record *ctx, GLenum error, const char *format, ...) {
    _vorn_debug_get_id(&error_msg_id);
    const bool print = error_should_print(ctx, error, format);
    bool log = false;
    {
        // The lock covers the filter query alone and is released before formatting and before
        // _vorn_debug_emit.
        util_scoped_lock guard(&ctx->debug_lock);
        if (ctx->debug_state != nullptr)
            log = _vorn_debug_message_enabled(ctx->debug_state, DEBUG_SOURCE_API, DEBUG_TYPE_ERROR,
                                              error_msg_id, DEBUG_SEVERITY_HIGH);
    }
    if (print || log) {
        char text[VORN_MAX_MESSAGE];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // A text that overflows the buffer is dropped, not cut: 4,095 characters still fit, 4,096
        // do not.
        if (n >= 0 && static_cast<size_t>(n) < sizeof text) {
            char message[VORN_MAX_MESSAGE];
            int m = snprintf(message, sizeof message, "%s in %s", _vorn_lookup_enum_name(error), text);
            if (m >= 0 && static_cast<size_t>(m) < sizeof message) {
                if (print) _vorn_write_log("Vorn: User error", message, true);
                if (log)
                    _vorn_debug_emit(ctx, DEBUG_SOURCE_API, DEBUG_TYPE_ERROR, error_msg_id,
                                     DEBUG_SEVERITY_HIGH, m, message);
            }
        }
    }
    // GL reports the first error until it is read, so later ones do not replace it. This comes
    // last because error_should_print compares against the value from before this call.
    if (ctx->error_value == GL_NO_ERROR) ctx->error_value = error;
}

void _vorn_report_out_of_memory(const char *what) {
    gl_context_record *ctx = vorn_current();
    if (ctx != nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "out of memory in %s", what);
}

// Sets the error silently, without message or debug output, and accepts a null context.
void _vorn_set_error_if_none(gl_context_record *ctx, GLenum error) {
    if (ctx != nullptr && ctx->error_value == GL_NO_ERROR) ctx->error_value = error;
}

void _vorn_print_warning(gl_context_record *ctx, const char *format, ...) {
    char buffer[VORN_MAX_MESSAGE];
    va_list args;
    va_start(args, format);
    format_cut(buffer, format, args);
    va_end(args);
    // Folded repeats are written first so that the log keeps its order.
    if (ctx != nullptr) _vorn_flush_folded_errors(ctx);
    _vorn_write_log("Vorn warning", buffer, true);
}

void _vorn_report_implementation_error(gl_context_record *ctx, const char *format, ...) {
    // Of the counter's old values, 0 to 49 pass, so 50 reports are printed at most, even from
    // racing threads. The plain load in front stops the counter from growing with each later call.
    if (implementation_error_count.load(std::memory_order_relaxed) >= 50 ||
        implementation_error_count.fetch_add(1, std::memory_order_relaxed) >= 50)
        return;
    char buffer[VORN_MAX_MESSAGE];
    va_list args;
    va_start(args, format);
    format_cut(buffer, format, args);
    va_end(args);
    fprintf(stderr, "Vorn %s implementation error: %s\n", VORN_VERSION_TEXT, buffer);
    fprintf(stderr, "Please report at %s\n", VORN_BUG_TRACKER);
}

void _vorn_log_message(const char *format, ...) {
    char buffer[VORN_MAX_MESSAGE];
    va_list args;
    va_start(args, format);
    format_cut(buffer, format, args);
    va_end(args);
    _vorn_write_log("", buffer, false);
}

void _vorn_debug_print(gl_context_record *ctx, const char *format, ...) {}

// Must run before the first _vorn_record_error on this context, which enters debug_lock.
void _vorn_init_error_state(gl_context_record *ctx) { InitializeCriticalSection(&ctx->debug_lock); }

void _vorn_free_error_state(gl_context_record *ctx) {
    if (ctx->debug_state != nullptr) {
        _vorn_destroy_debug_state(ctx->debug_state);
        ctx->debug_state = nullptr;
    }
    DeleteCriticalSection(&ctx->debug_lock);
}

// Returns true when the caller must give up; the error is then already recorded.
bool vorn_check_inside_begin_end(gl_context_record *ctx) {
    if (!vorn_inside_begin_end(ctx)) return false;
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
    return true;
}
