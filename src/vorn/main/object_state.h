// Release of the context's object state: queries, transform feedback, monitors, samplers.
#pragma once

struct gl_context_record;

// Runs at teardown and after a failed set-up; safe on blocks whose set-up never ran.
void _vorn_free_object_state(gl_context_record *ctx);
