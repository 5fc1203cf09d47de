// Polygon stipple in the fragment shader: a 32 x 32 alpha texture of the pattern and a
// shader rewrite that discards fragments where the pattern bit is clear.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"
#include "pipe/zirc/zirc_token.h"

// Row i of the pattern is word i; bit 31 is column 0. Texel (j, i) is 0 where the bit is
// set and 255 elsewhere.
pipe_resource *util_new_stipple_texture(pipe_context *pipe, const uint32_t pattern[32]);
void util_fill_stipple_texture(pipe_context *pipe, pipe_resource *texture,
                               const uint32_t pattern[32]);
pipe_sampler_view *util_new_stipple_sampler_view(pipe_context *pipe, pipe_resource *texture);
void *util_new_stipple_sampler(pipe_context *pipe);

// A new program (free it with zirc_free_tokens) that first samples the stipple texture at the
// fragment's window position and discards where the pattern is clear; null when out of
// memory. The sampler unit used is stored through unit when it is given (unit 0 is used
// when it is not).
zirc_token *util_add_stipple_to_fragment_shader(const zirc_token *tokens, uint32_t *unit);
