// What the bytes4 quad fetch's set-up (rastello_tex_bytes4_fetch.cpp) and its kernel units
// (rastello_tex_bytes4_kernels.h, one unit for each wrap and fetch family) share: the kinds the
// kernels are built for and the entries each unit instantiates for its wrap.
#pragma once
#include <stdint.h>

#include "pipe/rastello/rastello_texture.h"

namespace rastello_bytes4_kernels {

// The wraps the kernel serves: the sampler's, with repeat over power-of-two levels apart (the
// general path takes the power-of-two repeat filters there, whose operations differ).
enum class wrap_kind { pot_repeat, repeat, edge, mirror, border };
// none: no mipmaps, the level of detail choosing between the magnification and minification
// filters; nearest_only and linear_only: no mipmaps and one filter for both, so that a quad's
// choice is known when the kernel is built and the other filter's code is left out.
enum class mip_kind { none, nearest_only, linear_only, nearest, linear };

// What a quad reads: mip_run's choices by the quad's one level of detail (implicit sampling
// gives its four lanes one), the level, the filter and the fraction of the blend with the next
// level (0: that level is not read, as the blend would give the first level's value).
struct choice {
    uint32_t level;
    bool linear;
    float f;
};

// One quad at a choice for the sample hook's chain (rastello_bytes4_quad_at): false where a lane
// needs its per-lane forms.
using quad_at_fn = bool (*)(const rastello_bytes4_fetch &, const choice &, const float *, const float *, float (*)[4]);

// The entries of wrap W's kernel units: the fetches of a layout and mip filter for a 2-D view
// (set_tex2d) or a cube map (cube) or 2-D array (set_dir), and the one-quad kernel of a layout.
template <wrap_kind W>
void set_tex2d(rastello_bytes4 layout, mip_kind m, zirc_quad_fetch *fetch);
template <wrap_kind W>
void set_dir(rastello_bytes4 layout, bool cube, mip_kind m, zirc_quad_fetch *fetch);
template <wrap_kind W>
quad_at_fn quad_at_of(rastello_bytes4 layout);

}  // namespace rastello_bytes4_kernels
