// The developer log, the trace channel, the assertion report and quiet error boxes.
//
// Log text collects in one process-wide 4,096-byte buffer and goes to os_write_log when a
// newline arrives or the buffer is full.
#pragma once
#include <stdarg.h>
#include <stdint.h>

#include "util/bounded_printf.h"

inline constexpr uint32_t debug_log_buffer_size = 4096;

void debug_log_printf(const char *format, ...) UTIL_PRINTF_FORMAT(1, 2);
void debug_log_vprintf(const char *format, va_list args) UTIL_PRINTF_FORMAT(1, 0);
// The text waiting in the log buffer (read by os_write_log).
const char *debug_log_text();

// The developer trace channel: accepts a format and its arguments and produces no output.
void debug_trace(const char *format, ...) UTIL_PRINTF_FORMAT(1, 2);

// Logs "file:line:function: Assertion `expression' failed." and aborts.
[[noreturn]] void debug_report_assertion(const char *expression, const char *file, uint32_t line,
                                         const char *function);

// Keeps the run-time library's error reports out of message boxes when the process asks
// for no critical-error boxes.
void debug_quiet_error_boxes();
