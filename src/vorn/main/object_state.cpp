// Release of the context's object state, in one place for teardown and failed set-up.
#include "vorn/main/object_state.h"

#include "vorn/main/context.h"

void _vorn_free_object_state(gl_context_record *ctx) {
    _vorn_free_queries(ctx);
    _vorn_free_xfb(ctx);
    _vorn_free_perf_monitors(ctx);
    _vorn_free_sampler_bindings(ctx);
}
