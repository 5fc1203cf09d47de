// The derived-state update run before drawing and other state consumers.
#pragma once
#include <stdint.h>

struct gl_context_record;

// Takes the share group's texture lock, notes a changed texture stamp, runs the update.
void _vorn_update_state(gl_context_record *ctx);
// The update for callers that already hold the texture lock.
void _vorn_update_derived_state(gl_context_record *ctx);
// The flag two-sided lighting uses (two_side_lighting).
void _vorn_update_two_side_lighting(gl_context_record *ctx);
// The drawing paths report the vertex attributes that vary per vertex.
void _vorn_set_varying_vertex_inputs(gl_context_record *ctx, uint64_t mask);
