// Reference assignment of pipe resources, surfaces, sampler views and stream-output targets.
//
// Every set_ref takes the new reference before dropping the old one, so that assigning an
// object to the slot that holds its last reference cannot free it. Counts change with
// interlocked operations; an object reaching 0 is freed through its owner. Null is allowed
// on either side.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

// Raw count steps. Increment of a live object; decrement answers true when it reached 0.
void pipe_reference_increment(int32_t *count);
[[nodiscard]] bool pipe_reference_decrement(int32_t *count);
int32_t pipe_reference_count(const int32_t *count);

void pipe_resource_set_ref(pipe_resource **slot, pipe_resource *resource);
void pipe_surface_set_ref(pipe_surface **slot, pipe_surface *surface);
void pipe_sampler_view_set_ref(pipe_sampler_view **slot, pipe_sampler_view *view);
void pipe_stream_output_target_set_ref(pipe_stream_output_target **slot,
                                       pipe_stream_output_target *target);
