// Release of the context's object state, in one place for teardown and failed set-up.
#include "vorn/main/object_state.h"

#include "vorn/main/context.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/eval.h"

void _vorn_free_object_state(gl_context_record *ctx) {
    _vorn_free_queries(ctx);
    _vorn_free_xfb(ctx);
    _vorn_free_perf_monitors(ctx);
    _vorn_free_sampler_bindings(ctx);
    _vorn_array_state_free(ctx);
    _vorn_evaluator_state_free(ctx);
}
