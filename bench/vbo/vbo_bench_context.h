// A compatibility context for the vertex-module benchmarks: current on the calling thread,
// with a 64 x 64 framebuffer of no storage, state changes reaching the vertex module and
// every draw counted into vbo_bench_drawn_prims instead of drawn.
#pragma once
#include <stdint.h>

#include "vorn/main/context.h"

#include "vorn/vbo/vbo_context.h"

extern uint64_t vbo_bench_drawn_prims;
// The draw callback the context uses: counts the primitives.
void vbo_bench_draw_nothing(gl_context_record *, const vbo_draw_prim *, uint32_t n, const vbo_index_info *, uint8_t,
                            uint32_t, uint32_t, gl_xfb_object *, uint32_t, gl_buffer *);
// The hooks are the caller's (the state-change hook is set here); the immediate-mode table
// is installed by the caller.
gl_context_record *vbo_bench_create_context(gl_driver_hooks hooks);
