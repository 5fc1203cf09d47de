// Creation and filling of gl_visual_config records.
#include "vorn/main/visual.h"

#include <stdlib.h>
#include <string.h>

// Fills a pixel-format record from bit counts, either in place or in a new heap block that the
// caller later hands back to be freed. The creating function relies on the filling one for
// validation and releases the block when it refuses.
bool _vorn_init_visual(gl_visual_config *v, bool double_buffer, bool stereo, int32_t red,
                       int32_t green, int32_t blue, int32_t alpha, int32_t depth, int32_t stencil,
                       int32_t accum_red, int32_t accum_green, int32_t accum_blue,
                       int32_t accum_alpha, int32_t samples) {
    // The casts turn a negative count into a huge one, so -1 is refused as well. The test precedes
    // all writes, so a refused record is left untouched.
    if (static_cast<uint32_t>(depth) > 32 || static_cast<uint32_t>(stencil) > 8) return false;
    v->rgb_mode = 1;
    v->double_buffer = double_buffer ? 1 : 0;
    v->stereo = stereo ? 1 : 0;
    v->red_bits = red;
    v->green_bits = green;
    v->blue_bits = blue;
    v->alpha_bits = alpha;
    v->rgb_bits = red + green + blue;
    v->index_bits = 0;
    v->depth_bits = depth;
    v->stencil_bits = stencil;
    v->accum_red_bits = accum_red;
    v->accum_green_bits = accum_green;
    v->accum_blue_bits = accum_blue;
    v->accum_alpha_bits = accum_alpha;
    // Only the red count decides whether there is an accumulation buffer.
    v->have_accum_buffer = accum_red > 0;
    v->have_depth_buffer = depth > 0;
    v->have_stencil_buffer = stencil > 0;
    v->num_aux_buffers = 0;
    v->sample_buffers = samples > 0 ? 1 : 0;
    v->samples = samples;
    return true;
}

gl_visual_config *_vorn_create_visual(bool double_buffer, bool stereo, int32_t red, int32_t green,
                                      int32_t blue, int32_t alpha, int32_t depth, int32_t stencil,
                                      int32_t accum_red, int32_t accum_green, int32_t accum_blue,
                                      int32_t accum_alpha, int32_t samples) {
    // Zeroed memory matters: the fill leaves the colour masks, level, swap_method and float_mode
    // unwritten.
    auto *v = static_cast<gl_visual_config *>(calloc(1, sizeof(gl_visual_config)));
    if (v == nullptr) return nullptr;
    if (!_vorn_init_visual(v, double_buffer, stereo, red, green, blue, alpha, depth, stencil,
                           accum_red, accum_green, accum_blue, accum_alpha, samples)) {
        free(v);
        return nullptr;
    }
    return v;
}

// A null pointer is accepted, as free ignores it.
void _vorn_destroy_visual(gl_visual_config *visual) { free(visual); }
