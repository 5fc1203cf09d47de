// GL error recording, warnings, internal-fault reports and the core log sink.
//
// Every GL error goes through _vorn_record_error: it keeps the first error until glGetError
// reads it, prints "Vorn: User error: <code> in <text>" when VORN_DEBUG is present (folding
// identical repeats into "%d similar %s errors") and hands the text to debug output.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "gl/vorn_gl.h"

struct gl_context_record;

#define VORN_PRINTF_FORMAT(fmt, first) __attribute__((format(gnu_printf, fmt, first)))

// Size of every message buffer: a text carries at most 4,095 characters.
constexpr size_t VORN_MAX_MESSAGE = 4096;
// The version text of internal-fault reports.
#define VORN_VERSION_TEXT "11.0.7"

void _vorn_record_error(gl_context_record *ctx, GLenum error, const char *format, ...)
    VORN_PRINTF_FORMAT(3, 4);
// GL_OUT_OF_MEMORY "out of memory in %s" on the calling thread's current context (none: nothing).
void _vorn_report_out_of_memory(const char *what);
void _vorn_print_warning(gl_context_record *ctx, const char *format, ...) VORN_PRINTF_FORMAT(2, 3);
// Internal faults: always on stderr, at most 50 per process, never a GL error.
void _vorn_report_implementation_error(gl_context_record *ctx, const char *format, ...)
    VORN_PRINTF_FORMAT(2, 3);
void _vorn_log_message(const char *format, ...) VORN_PRINTF_FORMAT(1, 2);
// Developer trace print: writes nothing.
void _vorn_debug_print(gl_context_record *ctx, const char *format, ...) VORN_PRINTF_FORMAT(2, 3);
void _vorn_write_log(const char *prefix, const char *text, bool newline);
// Writes text to the log's stream (the VORN_LOG_FILE file, else stderr) and the debugger
// whether or not VORN_DEBUG is set: for prints a variable of their own asks for (VORN_INFO).
void _vorn_write_info(const char *text);
// The sink's stream; null before its first call.
FILE *_vorn_log_stream();
// Prints and clears the folded-repeat count of the context.
void _vorn_flush_folded_errors(gl_context_record *ctx);
// Stores the code as pending error when none is pending (null context: nothing).
void _vorn_set_error_if_none(gl_context_record *ctx, GLenum error);

void _vorn_init_error_state(gl_context_record *ctx);
void _vorn_free_error_state(gl_context_record *ctx);

// Fills a call-site id slot once from the process-wide counter (starting at 1); returns it.
uint32_t _vorn_debug_get_id(uint32_t *slot);

// The "Inside glBegin/glEnd" check: records GL_INVALID_OPERATION and returns true when inside.
bool vorn_check_inside_begin_end(gl_context_record *ctx);
