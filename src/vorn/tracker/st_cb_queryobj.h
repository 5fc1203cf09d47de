// Queries, sync objects, conditional render, transform feedback, barriers, the timestamp and
// sample positions: the core's objects wrapped in tracker records over pipe queries, fences,
// render conditions and stream-output targets.
#pragma once
#include <stdint.h>

#include "pipe/p_defines.h"
#include "vorn/main/query.h"
#include "vorn/main/sync.h"
#include "vorn/main/transform_feedback.h"

struct gl_driver_hooks;
struct pipe_query;
struct pipe_fence_handle;
struct pipe_stream_output_target;

constexpr uint32_t ST_QUERY_KIND_NONE = PIPE_QUERY_TYPES;

struct st_query_record {
    gl_query base;  // first: the core's view
    pipe_query *pq;
    pipe_query *pq_begin;  // start time of an emulated time-elapsed query
    uint32_t kind;         // the kind pq was made for, ST_QUERY_KIND_NONE for none
};

struct st_sync_record {
    gl_sync_object base;
    pipe_fence_handle *fence;
};

struct st_xfb_record {
    gl_xfb_object base;
    uint32_t num_targets;
    pipe_stream_output_target *targets[VORN_MAX_XFB_BUFFERS];
    // Per vertex stream, the target a draw from transform feedback takes its count from and
    // the bytes of one captured vertex in it (from the program that captured).
    pipe_stream_output_target *draw_count[VORN_MAX_XFB_BUFFERS];
    uint32_t draw_stride[VORN_MAX_XFB_BUFFERS];
};

void st_install_query_hooks(gl_driver_hooks *hooks);
