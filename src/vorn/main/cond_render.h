// Conditional rendering on the result of an occlusion query.
#pragma once

struct gl_context_record;

// True when rendering may proceed under the active conditional render (if any).
bool _vorn_check_conditional_render(gl_context_record *ctx);
