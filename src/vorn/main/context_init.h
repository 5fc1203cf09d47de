// The ordered initialisation of a new context's state units, and their release.
#pragma once

struct gl_context_record;

bool _vorn_init_context_state(gl_context_record *ctx);
void _vorn_init_current_attribs(gl_context_record *ctx);
