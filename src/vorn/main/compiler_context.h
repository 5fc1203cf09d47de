// The shading-language compiler's view of a context, filled before each call into it.
#pragma once
#include "glsl/glsl_compiler_context.h"

struct gl_context_record;

// Fills out from the context: API, version, the limits the compiler reads, the extension
// flags, and hooks that reach the context's debug output, driver and error state. out refers
// to ctx and is valid while ctx is and its limits are unchanged.
void _vorn_fill_compiler_context(gl_context_record *ctx, glsl_compiler_context *out);
