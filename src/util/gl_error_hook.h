// The hook through which the foundation utilities record GL errors on the current context.
//
// The GL core installs a function that reads the calling thread's current context and,
// when there is one, records the error there with the format and its one string argument;
// without a current context it records nothing. Until a hook is installed nothing happens.
#pragma once

typedef void (*util_gl_error_hook_fn)(unsigned error, const char *format, const char *arg);

void util_set_gl_error_hook(util_gl_error_hook_fn hook);
// Calls the installed hook, if any.
void util_record_gl_error(unsigned error, const char *format, const char *arg);
