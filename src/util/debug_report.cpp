// The assertion report and the start-up step that keeps error reports out of message boxes.
#include <stdlib.h>

#include "os/os.h"
#include "util/debug_log.h"

void debug_report_assertion(const char *expression, const char *file, uint32_t line,
                            const char *function) {
    debug_log_printf("%s:%u:%s: Assertion `%s' failed.\n", file, static_cast<unsigned>(line),
                     function, expression);
    abort();
}

void debug_quiet_error_boxes() {
    // SetErrorMode only reads by writing: put the mode straight back.
    UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    if ((mode & SEM_FAILCRITICALERRORS) == 0) return;
    _set_error_mode(_OUT_TO_STDERR);
    os_set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
}
