// The log writer: the debugger output, then the log file or standard error.
#include "util/os_log.h"

#include <stdio.h>
#include <stdlib.h>

#include "os/os.h"
#include "util/debug_log.h"

namespace {

// The variable names a file to create; it is opened as a path and nothing else.
FILE *open_log_stream() {
    const char *path = getenv("TARSINE_LOG_FILE");
    if (path != nullptr && path[0] != '\0')
        if (FILE *f = fopen(path, "w")) return f;
    return stderr;
}

}  // namespace

void os_write_log() {
    static FILE *const stream = open_log_stream();  // for the life of the process
    const char *text = debug_log_text();
    OutputDebugStringA(text);
    if (GetConsoleWindow() != nullptr && !IsDebuggerPresent()) {
        fflush(stdout);
        fputs(text, stream);
        fflush(stream);
    } else if (stream != stderr) {
        fputs(text, stream);
        fflush(stream);
    }
}
