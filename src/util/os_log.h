// The log writer: sends the developer log's text to the debugger and to the log stream.
//
// The stream is chosen at the first call: the file named by TARSINE_LOG_FILE (opened for
// writing as a plain path), else standard error; it stays for the life of the process.
#pragma once

void os_write_log();
