// The vector sampling path of views of one- to four-channel 8-bit unorm, half-float and float
// formats and of depth formats: the layouts it reads and its entry from rastello_sample_mip.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"
#include "pipe/rastello/rastello_texture.h"

// The stored layout of a view the vector path reads (rastello_sampler_view::vector_format):
// 0 for none, else a row of the path's format table.
uint8_t rastello_vector_format_of(const pipe_sampler_view *templ, const pipe_resource *resource);

// The filtered, compared (before the filters, texel by texel, with the sampler's compare mode)
// and swizzled results of a quad, as rastello_sample_mip's filters choose levels, texels and
// weights; false, with nothing written, for what the per-lane filters keep (gather, seamless
// cubes, unnormalized coordinates, anisotropic filtering, the clamp and mirror-clamp wraps,
// levels that are not stored, display targets).
OS_VECTOR_CALLS bool rastello_sample_vector(rastello_sampler_view *v, const rastello_sampler *sm, const float s[4],
                                            const float t[4], const float p[4], const float c0[4], const float c1[4],
                                            const rastello_filter_args *args, float rgba[4][4]);

// A unit's quad fetch through the vector path where its view and sampler take it for every
// quad the fetch serves (2D views, samplers without compare); false otherwise, with nothing
// set.
bool rastello_vector_quad_fetch(rastello_sampler_view *v, const rastello_sampler *sm, rastello_vector_fetch *record,
                                zirc_quad_fetch *fetch);
// A cube-map (not seamless) or 2-D array unit's fetch_dir through the vector path, where its
// view and sampler take it (with or without compare): each quad's lanes' faces or layers as the
// sampling chain finds them, then the path's quad, the chain's per-lane filters where it
// declines the lanes; false otherwise, with nothing set.
bool rastello_vector_dir_fetch(rastello_sampler_view *v, const rastello_sampler *sm, rastello_vector_fetch *record,
                               zirc_quad_fetch *fetch);
