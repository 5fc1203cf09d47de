// The developer log buffer and the trace channel.
#include "util/debug_log.h"

#include <string.h>

#include "util/os_log.h"
#include "util/scoped_lock.h"

namespace {

char log_buffer[debug_log_buffer_size];
// Threads may log at the same time; the buffer is one per process.
os_static_lock log_lock = OS_STATIC_LOCK_INIT;

void write_out() {
    os_write_log();
    log_buffer[0] = '\0';
}

}  // namespace

const char *debug_log_text() { return log_buffer; }

void debug_log_vprintf(const char *format, va_list args) {
    util_scoped_lock guard(&log_lock);
    const size_t len = strlen(log_buffer);
    const size_t room = debug_log_buffer_size - len;
    int32_t n = util_bounded_vprintf(log_buffer + len, room, format, args);
    if (n < 0) {
        log_buffer[len] = '\0';  // a formatting error adds nothing
        return;
    }
    if (static_cast<size_t>(n) > room - 1) {
        write_out();  // the part that fitted goes out; the rest is lost
        return;
    }
    if (memchr(log_buffer + len, '\n', static_cast<size_t>(n)) != nullptr) write_out();
}

void debug_log_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    debug_log_vprintf(format, args);
    va_end(args);
}

void debug_trace(const char *format, ...) {}
