// The client attribute stack's vertex-array group.
#pragma once

struct gl_context_record;

// Frees the saved entries of a context's client attribute stack (teardown).
void vbo_client_attrib_release(gl_context_record *ctx);
